// The exports the spooler calls without a sheet: printer events, driver
// upgrade, DEVMODE conversion, the pre-print DEVMODE check, device
// capabilities and the colour profile query; and the store step of the
// device sheet.
#include <windows.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/spooler.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include <kemaro/drvcore/ddd-file.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/device-capabilities.h>
#include <kemaro/drvcore/devmode-convert.h>
#include <kemaro/drvcore/devmode-merge.h>
#include <kemaro/drvcore/font-substitution.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/printer-data-chunks.h>
#include <kemaro/drvcore/printer-id.h>
#include <kemaro/drvcore/record-store.h>
#include <kemaro/drvcore/settings-buffers.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/spooler-info.h>
#include <kemaro/drvcore/trace-log.h>
#include <kemaro/drvcore/user-settings-store.h>

#include "exports/exports-internal.h"
#include "kemaro/ui/ui-session.h"
#include "session/session-internal.h"

namespace {

// Bytes of the zeroed buffer that InitPrinterPrivateData passes to the extension read, default and
// write calls.
constexpr DWORD kExtensionBytes = 3836;
constexpr DWORD kCommandBytes = 260;

// Puts the thread's last error back after tracing, so the caller of an export still sees the code
// set before it, such as ERROR_INSUFFICIENT_BUFFER from DrvQueryColorProfile.
template <class... Args>
void TraceResult(LPCWSTR format, Args... args) {
  const DWORD error = GetLastError();
  TraceMessage(format, args...);
  SetLastError(error);
}

// Returns null when the name is null or the open fails; otherwise the caller owns the handle and
// must call ClosePrinter. The null test matters because OpenPrinterW takes a null name to mean the
// local print server.
HANDLE OpenAll(LPCWSTR name) {
  if (!name) return nullptr;
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  return OpenPrinterW(const_cast<LPWSTR>(name), &printer, &all) ? printer : nullptr;
}

// An id that can be read is kept. A new one is made and stored only after a failed read, so
// repeated events do not change the printer's id.
void EnsureId(HANDLE printer) {
  BYTE id[PRINTER_ID_BYTES] = {};
  if (!ReadPrinterId(printer, id) && MakePrinterId(printer, id)) WritePrinterId(printer, id);
}

// The driver's start command under its HKEY_LOCAL_MACHINE key (string 0 of
// model table 30), value "CreateProcess", at most 260 bytes.
bool ReadStartCommand(ModelHandle* model, std::u16string* command) {
  LPWSTR keyPath = nullptr;
  WORD byteLength = 0;
  if (DddReadTableString(model->model, 30, 0, &keyPath, &byteLength) != 0 || !keyPath) return false;
  HKEY key = nullptr;
  const bool open = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS;
  // Released before the open is tested, so the failure path does not leak it.
  GlobalFree(keyPath);
  if (!open) return false;
  // The query may fill at most kCommandBytes, so the last two bytes stay zero. A longer value
  // makes the query fail instead of being cut.
  BYTE data[kCommandBytes + 2] = {};
  DWORD size = kCommandBytes, type = 0;
  const LONG status = RegQueryValueExW(key, u"CreateProcess", nullptr, &type, data, &size);
  RegCloseKey(key);
  // A REG_EXPAND_SZ text is taken as stored, without expanding its variables. The size is in bytes
  // and is halved for characters: 260 bytes give 130 characters, stored terminators included.
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size > kCommandBytes) return false;
  *command = std::u16string(reinterpret_cast<const char16_t*>(data), size / 2);
  while (!command->empty() && command->back() == 0) command->pop_back();
  // A value made only of terminators is empty by now and counts as no command.
  return !command->empty();
}

// Needs a drive letter, a colon and a separator, or a leading slash: "C:\a.exe" passes, while
// "C:a.exe", which depends on the drive's current directory, does not.
bool IsAbsoluteProgramPath(const std::u16string& path) {
  if (path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
      path[1] == u':' && (path[2] == u'\\' || path[2] == u'/')) {
    return true;
  }
  return !path.empty() && path[0] == u'/';
}

// Leaves *value untouched when the read fails, so the caller's initial value acts as the default.
// Only the low byte of the setting is kept.
bool ReadByteSetting(PDEVMODEW devmode, LPVOID block, WORD id, BYTE* value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, devmode, block, &type, &length, &slot) != 0) return false;
  *value = static_cast<BYTE>(slot);
  return true;
}

// The flag tells a failed read from a setting whose value is 0.
ULONG_PTR ReadSetting(PDEVMODEW devmode, LPVOID block, WORD id, bool* ok) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  *ok = DeviceDataGetValue(id, devmode, block, &type, &length, &slot) == 0;
  return static_cast<ULONG_PTR>(slot);
}

}  // namespace

// For "C:\a\b.exe" in quotes followed by /q, the closing quote is at index 11 and the program is
// the 10 characters from index 1. The program is written before the path test, so use it only when
// the result is TRUE.
BOOL ParseInitializeCommand(LPCWSTR text, std::u16string* program) {
  if (!text || !program) return FALSE;
  const std::u16string command(text);
  // Only "<absolute path>" followed by nothing or a blank and arguments.
  if (command.size() < 3 || command[0] != u'"') return FALSE;
  const size_t close = command.find(u'"', 1);
  // A closing quote at index 1 means an empty program name.
  if (close == std::u16string::npos || close == 1) return FALSE;
  // Text glued to the closing quote is refused, since the program name would then not end where
  // the quotes do.
  if (close + 1 < command.size() && command[close + 1] != u' ' && command[close + 1] != u'\t') return FALSE;
  *program = command.substr(1, close - 1);
  return IsAbsoluteProgramPath(*program);
}

BOOL StartInitializeCommand(LPCWSTR text) {
  std::u16string program;
  if (!ParseInitializeCommand(text, &program)) return FALSE;
  // CreateProcessW may write into its command line, so it gets a modifiable copy. The full text
  // goes there, while the parsed program is passed as the application name, which avoids a path
  // search or a split at blanks.
  std::u16string line = text;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                      &startup, &process)) {
    return FALSE;
  }
  // Closing the handles does not end the process; nothing here waits for it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return TRUE;
}

// With full set, loads and saves the printer data block, then the extension records, then ensures
// the font substitution table. Each step runs only if the ones before it succeeded.
BOOL InitPrinterPrivateData(HANDLE printer, ModelHandle* model, BOOL full) {
  if (!printer || !model) return FALSE;
  if (!full) {
    EnsureFontSubTable(printer, model);
    return TRUE;
  }
  LPVOID block = GlobalAlloc(GPTR, UI_PRINTER_DATA_BYTES);
  LPVOID extension = GlobalAlloc(GPTR, kExtensionBytes);
  LPBYTE payload = nullptr;
  DWORD payloadLength = 0;
  BOOL ok = block && extension && LoadPrinterDataBlock(printer, block, model) && SavePrinterDataBlock(printer, block, TRUE);
  // Records that can be read are written back with their payload; the defaults are used only when
  // that read fails.
  if (ok && !ReadExtensionRecords(printer, nullptr, STORE_KIND_PRINTER_DATA, nullptr, extension, &payload,
                                  &payloadLength)) {
    ok = GetDefaultExtension(printer, extension);
  }
  if (ok) {
    ok = WriteExtensionRecords(printer, nullptr, STORE_KIND_PRINTER_DATA, nullptr, 0, extension, payload,
                               payloadLength);
  }
  if (ok) ok = EnsureFontSubTable(printer, model);
  // All three buffers are released here whichever step failed, so the steps above must not return
  // early.
  if (payload) GlobalFree(payload);
  if (block) GlobalFree(block);
  if (extension) GlobalFree(extension);
  return ok;
}

// Returns TRUE for every event, even when a step fails. Adding a connection only sets the driver
// name; initialising also needs the model.
KEMARO_API BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, INT event, DWORD, LPARAM) {
  TraceEnter(u"DrvPrinterEvent");
  if (event == PRINTER_EVENT_ADD_CONNECTION || event == PRINTER_EVENT_INITIALIZE) {
    if (HANDLE printer = OpenAll(printerName)) {
      if (event == PRINTER_EVENT_ADD_CONNECTION) {
        SetUserModeDriverName(printer);
      } else if (ModelHandle* model = ModelOpen(printer)) {
        SetUserModeDriverName(printer);
        EnsureId(printer);
        // The results of these steps are not tested, so one failure does not keep the later ones
        // from running. The start command comes last, after the id, private data and forms have
        // been handled.
        InitPrinterPrivateData(printer, model, TRUE);
        RegisterCustomForms(printer, model);
        std::u16string command;
        if (ReadStartCommand(model, &command)) StartInitializeCommand(command.c_str());
        ModelClose(model);
      }
      ClosePrinter(printer);
    }
  }
  TraceResult(u"DrvPrinterEvent");
  return TRUE;
}

KEMARO_API BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info) {
  TraceEnter(u"DrvUpgradePrinter");
  BOOL result = FALSE;
  HANDLE printer = nullptr;
  // The printer is opened inside the condition, after the level and pointer tests, because info
  // may be read as a level 1 record only then. A failed open also ends as ERROR_INVALID_PARAMETER.
  if (level != 1 || !info || !(printer = OpenAll(reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(info)->pPrinterName))) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else {
    if (ModelHandle* model = ModelOpen(printer)) {
      EnsureId(printer);
      RegisterCustomForms(printer, model);
      // Only this step decides the export's result; the id and the forms do not affect it.
      result = InitPrinterPrivateData(printer, model, TRUE);
      ModelClose(model);
    }
    ClosePrinter(printer);
  }
  TraceResult(u"DrvUpgradePrinter RetValue = %d", result);
  return result;
}

KEMARO_API BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, PLONG needed,
                                         DWORD mode) {
  TraceEnter(u"DrvConvertDevMode");
  BOOL result = FALSE;
  if (printerName && needed) {
    const LONG r = ConvertDevmode(printerName, in, out, reinterpret_cast<LPDWORD>(needed), mode);
    // Any code other than these two counts as success.
    result = r != CONVERT_DEVMODE_TOO_SMALL && r != CONVERT_DEVMODE_FAILED;
  }
  TraceResult(u"DrvConvertDevMode RetValue = %d", result);
  return result;
}

// Builds the whole text first and cuts it only when copying, so *needed does not depend on the
// capacity. With "%d" and 42, *needed is 3; a capacity of 2 stores "4" and returns 1. Arguments
// must match the format in type and order, as nothing checks them.
DWORD FormatBoundedText(HMODULE module, LPWSTR buffer, DWORD capacity, DWORD* needed, LPCWSTR format, ...) {
  std::u16string text;
  va_list args;
  va_start(args, format);
  for (LPCWSTR c = format; c && *c; ++c) {
    // A percent sign at the very end is copied as it is.
    if (*c != u'%' || !c[1]) {
      text += *c;
      continue;
    }
    ++c;
    // The longest number, -2147483648, takes 12 characters with its terminator.
    WCHAR number[16] = {};
    switch (*c) {
      case u'!': {
        const UINT id = va_arg(args, UINT);
        // Zeroed, so a missing string or a null module adds nothing. At most 256 characters of a
        // resource are used.
        WCHAR resource[257] = {};
        if (module) LoadStringW(module, id, resource, 257);
        text += resource;
        break;
      }
      case u's': {
        LPCWSTR s = va_arg(args, LPCWSTR);
        text += s ? s : u" ";
        break;
      }
      case u'c':
        text += static_cast<WCHAR>(va_arg(args, int));
        break;
      case u'd':
        wsprintfW(number, u"%d", va_arg(args, int));
        text += number;
        break;
      case u'u':
        wsprintfW(number, u"%u", va_arg(args, unsigned));
        text += number;
        break;
      case u'x':
        wsprintfW(number, u"%x", va_arg(args, unsigned));
        text += number;
        break;
      case u'X':
        wsprintfW(number, u"%X", va_arg(args, unsigned));
        text += number;
        break;
      default:
        // An unknown letter stands for itself and takes no argument, so "%%" gives one percent
        // sign.
        text += *c;
        break;
    }
  }
  va_end(args);
  // Set before the buffer test, so a call without a buffer still learns the size.
  if (needed) *needed = static_cast<DWORD>(text.size() + 1);
  if (!buffer || capacity == 0) return 0;
  // Capacity is at least 1 here, so the subtraction cannot wrap.
  const DWORD written = static_cast<DWORD>(text.size() < capacity - 1 ? text.size() : capacity - 1);
  std::memcpy(buffer, text.data(), written * sizeof(WCHAR));
  buffer[written] = 0;
  return written;
}

KEMARO_API BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO info) {
  TraceEnter(u"DevQueryPrintEx");
  BOOL result = FALSE;
  if (info) {
    // A job without a DEVMODE passes, as there is nothing to check.
    result = !info->pDevMode || ValidateDevmodeHeader(info->pDevMode);
    if (!result) {
      // Without an error buffer the capacity is passed as 0, yet cchNeeded is still filled: 27 for
      // this 26-character text.
      FormatBoundedText(nullptr, info->pszErrorStr, info->pszErrorStr ? info->cchErrorStr : 0, &info->cchNeeded,
                        u"Invalid DEVMODE structure.");
    }
  }
  TraceResult(u"DevQueryPrintEx RetValue = %d", result);
  return result;
}

// The lookup runs even when the model or a buffer is not available; the flags tell it which inputs
// hold valid data.
KEMARO_API DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, PWSTR, WORD index, VOID* output, PDEVMODEW devmode) {
  TraceEnter(u"DrvDeviceCapabilities");
  ModelHandle* model = ModelOpen(printer);
  DWORD flags = model ? CAPABILITY_MODEL_OPEN : 0;
  PDEVMODEW settings = AllocSettingsBuffer(0);
  LPVOID block = GlobalAlloc(GPTR, UI_PRINTER_DATA_BYTES);
  if (model && settings && block) {
    DWORD size = SettingsBufferSize(0);
    PRINTER_INFO_2W* info = PrinterInfoWithDevmode(printer, model, settings, &size);
    if (info) {
      // The returned record only signals success and is freed at once.
      GlobalFree(info);
      // Without a caller DEVMODE there is nothing to merge. A failed merge leaves both valid flags
      // off, although the printer data was loaded.
      if (LoadPrinterDataBlock(printer, block, model) &&
          (!devmode || MergePublicDevmode(model, settings, devmode, block, printer, 16))) {
        flags |= CAPABILITY_SETTINGS_VALID | CAPABILITY_PRINTER_DATA_VALID;
      }
    }
  }
  const DWORD result = CapabilityLookup(printer, index, output, flags, settings, block, model);
  if (settings) FreeSettingsBuffer(settings);
  if (block) GlobalFree(block);
  if (model) ModelClose(model);
  TraceResult(u"DrvDeviceCapabilities RetValue = 0x%08lX", result);
  return result;
}

KEMARO_API BOOL WINAPI DrvQueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, VOID* profile,
                                            ULONG* size, ULONG* type) {
  TraceEnter(u"DrvQueryColorProfile");
  BOOL result = FALSE;
  if (printer && devmode && profile && size && type && queryMode == 0) {
    if (ModelHandle* model = ModelOpen(printer)) {
      LPWSTR name = nullptr;
      WORD byteLength = 0;
      if (DddReadTableString(model->model, 13, 0, &name, &byteLength) == 0 && name) {
        // The size is in bytes and includes the terminator: an 8-character name needs 18. When the
        // buffer is too small, *size receives this figure; on success it is left as passed.
        const ULONG bytes = static_cast<ULONG>((std::char_traits<char16_t>::length(name) + 1) * sizeof(WCHAR));
        if (*size < bytes) {
          *size = bytes;
          SetLastError(ERROR_INSUFFICIENT_BUFFER);
        } else {
          std::memcpy(profile, name, bytes);
          *type = 2;
          result = TRUE;
        }
        GlobalFree(name);
      }
      ModelClose(model);
    }
  }
  TraceResult(u"DrvQueryColorProfile RetValue = %d", result);
  return result;
}

BOOL PublishDsProperties(HANDLE printer, LPVOID printerData) {
  if (!printer || !printerData) return FALSE;
  BYTE duplex = 0, stapler = 0, staplerB = 0, finisher = 0;
  // The results are ignored on purpose of the zero defaults: a setting that cannot be read counts
  // as 0.
  ReadByteSetting(nullptr, printerData, 4103, &duplex);
  ReadByteSetting(nullptr, printerData, 4101, &stapler);
  ReadByteSetting(nullptr, printerData, 4116, &staplerB);
  ReadByteSetting(nullptr, printerData, 5134, &finisher);
  BYTE duplexValue = duplex ? 1 : 0;
  // Stapling needs either stapler setting to be nonzero and the finisher setting to be exactly 1;
  // a stapler of 1 with a finisher of 2 publishes 0.
  BYTE staplingValue = (stapler || staplerB) && finisher == 1 ? 1 : 0;
  const bool a = SetPrinterDataExW(printer, u"DsDriver", u"printDuplexSupported", REG_BINARY, &duplexValue, 1) ==
                 ERROR_SUCCESS;
  const bool b = SetPrinterDataExW(printer, u"DsDriver", u"printStaplingSupported", REG_BINARY, &staplingValue, 1) ==
                 ERROR_SUCCESS;
  // Both values are written before the results are combined, so a failure of the first does not
  // skip the second.
  return a && b;
}

// Returns FALSE only when the session or its working snapshot is unusable. After that it returns
// TRUE, whatever the store calls give.
BOOL SaveDeviceSheetResult(SheetSession* main) {
  if (!main || !main->ui || !IsSettingsSnapshotValid(main->working)) return FALSE;
  UiSession* ui = main->ui;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(ui->printer, 2));
  if (!info) {
    PublishDsProperties(ui->printer, main->working->printerData);
    return TRUE;
  }
  // The name lies in the info record, so the open must come before the free.
  HANDLE own = OpenAll(info->pPrinterName);
  GlobalFree(info);
  // Falls back to the session's handle when the printer cannot be opened with full access.
  HANDLE printer = own ? own : ui->printer;
  auto devmode = reinterpret_cast<PDEVMODEW>(main->working->settings);
  LPVOID working = main->working->printerData;
  LPVOID stored = nullptr;
  DWORD length = 0;
  bool newer = false;
  // A stored block shorter than the current size is not compared, so it cannot block the save.
  if (ReadPrinterDataValue(printer, &length, PRINTER_VALUE_PRINTER_DATA, &stored, 0, FALSE) && stored &&
      length >= UI_PRINTER_DATA_BYTES) {
    bool storedOk = false, workingOk = false;
    const ULONG_PTR storedValue = ReadSetting(devmode, stored, 8203, &storedOk);
    const ULONG_PTR workingValue = ReadSetting(devmode, working, 8203, &workingOk);
    // Both reads must succeed for the stored block to count as newer. Stored 3 against working 2
    // skips the save; equal values are saved again.
    newer = storedOk && workingOk && storedValue > workingValue;
  }
  if (stored) GlobalFree(stored);
  // A block stored by a newer layout is not overwritten by this one.
  if (!newer) {
    BYTE record[USER_SETTING_RECORD_BYTES] = {};
    if (BuildUserSettingInfo(printer, working, record)) WriteUserSettingInfo(printer, record, 1);
    SavePrinterDataBlock(printer, working, ui->mayChange);
    PublishDsProperties(ui->printer, working);
  }
  // Only the handle opened here is closed; the session's handle stays open.
  if (own) ClosePrinter(own);
  return TRUE;
}
