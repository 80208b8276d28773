// The printer web page link of the paper page (button 3831): the status
// utility another installation may have registered for a printer on a local
// bidirectional port, else the printer's own web page at the address the
// device attribute library finds.
#include "web-link.h"

#include <win/process.h>
#include <win/registry.h>
#include <win/shell.h>
#include <win/spooler.h>

#include <cstring>
#include <string>
#include <vector>

#include "device-query.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/spooler-info.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/ui-session.h"

namespace {

constexpr WORD kAddressSetting = 8209;
constexpr WORD kModelNameSetting = 259;

bool LoadText(UINT id, std::u16string* out) {
  HMODULE resources = GetResourceModule();
  WCHAR text[STATUS_UTILITY_KEY_CHARS + 1] = {};
  if (!resources) return false;
  const int length = LoadStringW(resources, id, text, STATUS_UTILITY_KEY_CHARS + 1);
  if (length <= 0 || length > STATUS_UTILITY_KEY_CHARS - 1) return false;
  out->assign(text, static_cast<size_t>(length));
  return true;
}

bool ReadText(const CallbackContext* context, WORD setting, std::u16string* out) {
  if (!context->settings) return false;
  auto text = reinterpret_cast<LPCWSTR>(
      GetSettingAs(reinterpret_cast<PDEVMODEW>(context->settings), context->printerData, setting, SETTING_TYPE_TEXT));
  if (!text) return false;
  out->assign(text);
  return true;
}

// An absolute Windows path with a drive ("C:\...") or a POSIX one: a
// registered program is never looked for along the search path.
bool IsAbsoluteProgramPath(const std::u16string& path) {
  if (path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
      path[1] == u':' && path[2] == u'\\')
    return true;
  return !path.empty() && path[0] == u'/';
}

bool ReadUtilityPath(const std::u16string& key, const std::u16string& valueName, std::u16string* path) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  DWORD type = 0, bytes = 0;
  bool ok = RegQueryValueExW(handle, valueName.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(WCHAR) && bytes <= 4096;
  std::vector<WCHAR> buffer(bytes / sizeof(WCHAR) + 1, 0);
  if (ok)
    ok = RegQueryValueExW(handle, valueName.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()),
                          &bytes) == ERROR_SUCCESS;
  RegCloseKey(handle);
  if (!ok) return false;
  path->assign(buffer.data());
  return !path->empty();
}

}  // namespace

BOOL IsUsableDeviceAddress(LPCWSTR address) {
  if (!address || !*address) return FALSE;
  const std::u16string_view text(address);
  // Dotted IPv4.
  {
    int parts = 0, digits = 0, value = 0;
    bool ok = true;
    for (size_t i = 0; i <= text.size() && ok; ++i) {
      const char16_t c = i < text.size() ? text[i] : u'.';
      if (c >= u'0' && c <= u'9') {
        value = value * 10 + (c - u'0');
        ok = ++digits <= 3 && value <= 255;
      } else if (c == u'.') {
        ok = digits > 0 && ++parts <= 4;
        digits = 0;
        value = 0;
      } else {
        ok = false;
      }
    }
    if (ok && parts == 4) return TRUE;
  }
  // A host name. All-digit labels alone would be a malformed address.
  if (text.size() > 253) return FALSE;
  bool letter = false;
  size_t label = 0;
  char16_t previous = u'.';
  for (char16_t c : text) {
    const bool alpha = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    const bool digit = c >= u'0' && c <= u'9';
    if (c == u'.') {
      if (label == 0 || previous == u'-') return FALSE;
      label = 0;
    } else if (alpha || digit || c == u'-') {
      if (c == u'-' && label == 0) return FALSE;
      if (++label > 63) return FALSE;
      letter = letter || alpha || c == u'-';
    } else {
      return FALSE;
    }
    previous = c;
  }
  return label > 0 && previous != u'-' && letter;
}

void AppendQuotedArgument(LPCWSTR argument, LPWSTR* line, size_t* length, size_t capacity, BOOL* fits) {
  std::u16string out(u"\"");
  size_t backslashes = 0;
  for (const WCHAR* p = argument; *p; ++p) {
    if (*p == u'\\') {
      ++backslashes;
      continue;
    }
    if (*p == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
      out.push_back(u'"');
    } else {
      out.append(backslashes, u'\\');
      out.push_back(*p);
    }
    backslashes = 0;
  }
  out.append(backslashes * 2, u'\\');
  out.push_back(u'"');
  const size_t separator = *length ? 1 : 0;
  if (*length + separator + out.size() + 1 > capacity) {
    *fits = FALSE;
    return;
  }
  if (separator) (*line)[(*length)++] = u' ';
  std::memcpy(*line + *length, out.data(), out.size() * sizeof(WCHAR));
  *length += out.size();
  (*line)[*length] = 0;
}

BOOL LaunchStatusUtility(CallbackContext* context) {
  if (!context) return FALSE;
  UiSession* ui = GetUiSession(context->window);
  if (!ui || !ui->printer) return FALSE;
  ModelHandle* model = ui->model ? ui->model : context->model;

  std::u16string printerName;
  if (auto* info = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(ui->printer, 2))) {
    if (info->pPrinterName) printerName = info->pPrinterName;
    GlobalFree(info);
  }
  WORD error = 0;
  LPWSTR modelName = model ? ModelGetModelName(model, &error) : nullptr;
  if (printerName.empty() || !modelName) {
    if (modelName) GlobalFree(modelName);
    return FALSE;
  }
  std::u16string modelText(modelName);
  GlobalFree(modelName);

  std::u16string key, separator, valueName;
  if (!LoadText(IDS_STATUS_UTILITY_KEY, &key) || !LoadText(IDS_STATUS_UTILITY_SEPARATOR, &separator) ||
      !LoadText(IDS_STATUS_UTILITY_VALUE, &valueName))
    return FALSE;
  // The model's key path is held in 100 code units: a longer one is refused.
  const std::u16string modelKey = key + separator + modelText;
  if (modelKey.size() >= STATUS_UTILITY_KEY_CHARS) return FALSE;
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, modelKey.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return FALSE;
  RegCloseKey(handle);

  std::u16string path;
  if (!ReadUtilityPath(key, valueName, &path) || !IsAbsoluteProgramPath(path)) return FALSE;

  // The command line from an argument vector: the program and "/L:" with
  // the printer name as one argument, whatever blanks or quotes the name
  // holds. It is held in the path's length plus 100 code units.
  const size_t capacity = path.size() + STATUS_UTILITY_EXTRA_CHARS;
  std::vector<WCHAR> line(capacity, 0);
  LPWSTR cursor = line.data();
  size_t length = 0;
  BOOL fits = TRUE;
  AppendQuotedArgument(path.c_str(), &cursor, &length, capacity, &fits);
  const std::u16string argument = u"/L:" + printerName;
  if (fits) AppendQuotedArgument(argument.c_str(), &cursor, &length, capacity, &fits);
  if (!fits) return FALSE;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return FALSE;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return TRUE;
}

BOOL OpenPrinterWebPage(CallbackContext* context) {
  if (!context) return FALSE;
  UiSession* ui = GetUiSession(context->window);
  if (!ui) return FALSE;
  if (ui->printer && IsLocalBidiPort(ui->printer) && LaunchStatusUtility(context)) return TRUE;

  std::u16string tryAddress, modelName;
  if (!ReadText(context, kAddressSetting, &tryAddress) || !ReadText(context, kModelNameSetting, &modelName))
    return FALSE;
  ModelHandle* model = context->model ? context->model : ui->model;
  WCHAR address[256] = {};
  if (!QueryDeviceNetworkAddress(context->window, model, ui->portName, modelName.c_str(), tryAddress.c_str(),
                                 address))
    return FALSE;
  // The address comes from the network: only an IPv4 address or a host name
  // goes into the URL, so that it cannot change what is opened.
  if (!IsUsableDeviceAddress(address)) return FALSE;
  const std::u16string url = u"http://" + std::u16string(address) + u"/";
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(context->window, u"open", url.c_str(), nullptr, u"", SW_SHOW));
  return result > 32;
}
