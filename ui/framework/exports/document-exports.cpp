// The exports through which the settings sheets are reached, the DEVMODE
// merge without a sheet, and the classification of the window that hosts a
// document sheet, which decides where its settings are stored.
#include <windows.h>
#include <win/compstui.h>
#include <win/registry.h>
#include <win/spooler.h>

#include <cstring>
#include <string>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/default-settings.h>
#include <kemaro/drvcore/devmode-convert.h>
#include <kemaro/drvcore/devmode-merge.h>
#include <kemaro/drvcore/fax-temp-files.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/os-version.h>
#include <kemaro/drvcore/record-store.h>
#include <kemaro/drvcore/settings-buffers.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/spooler-info.h>
#include <kemaro/drvcore/trace-log.h>
#include <kemaro/drvcore/user-settings-store.h>

#include "exports/exports-internal.h"
#include "kemaro/ui/ui-session.h"
#include "session/session-internal.h"
#include "job-type-dialogs.h"

namespace {

// The whole driver DEVMODE. In a session's settings buffer the extension part starts at exactly
// this offset, so the copies and the extension pointer both depend on it.
constexpr DWORD kDevmodeBytes = 1532;
// The public part alone, handed back when the caller's own DEVMODE has no driver part.
constexpr DWORD kPublicBytes = 220;
constexpr WORD kSettingSpecVersion = 2;
constexpr WORD kSettingSize = 4;
constexpr WORD kSettingDriverExtra = 5;
constexpr WORD kSettingFaxTempFile = 374;
constexpr WORD kSettingStoredPerUser = 439;
// Longest file name, without its terminating null, that may go into setting 374.
constexpr size_t kFaxTempNameChars = 128;
constexpr UINT kOwnTitleString = 751;
constexpr UINT kPrintUiTitleString = 15380;

// The built-in "Printing Preferences" titles, compared in this order.
constexpr const char16_t* kPreferencesTitles[] = {
    u"印刷設定", u"Printing Preferences", u"打印首选项", u"列印喜好設定", u"인쇄 기본 설정",
    u"Voorkeursinstellingen", u"Options d'impression", u"Druckeinstellungen", u"Preferenze stampa",
    u"Preferências de impressão", u"Preferencias de impresión", u"utskriftsinställningar",
    u"Utskriftsinnstillinger", u"Udskriftsindstillinger", u"Tulostusmääritykset", u"Настройка печати",
    u"Preferencje drukowania", u"nyomtatási beállításai", u"Preferinţe imprimare", u"Předvolby tisku",
    u"Προτιμήσεις εκτύπωσης", u"Yazdırma Tercihleri", u"تفضيلات الطباعة", u"העדפות הדפסה",
    u"Nyomtatási beállítások", u"\u200F\u200Fانخفاض مسحوق الحبر", u"Préférences de l'impression",
    u"Utskriftsinställningar för", u"utskriftsinnstillinger", u"Настройки друку", nullptr};

// Saves the last error around the trace call, because an export's caller may still want to read a
// code such as ERROR_INSUFFICIENT_BUFFER after the result was logged.
template <class... Args>
void TraceResult(LPCWSTR format, Args... args) {
  const DWORD error = GetLastError();
  TraceMessage(format, args...);
  SetLastError(error);
}

// A nonzero answer to the creation message lets the page be created; zero would keep it out of the
// sheet.
UINT CALLBACK PageCallback(HWND, UINT, PROPSHEETPAGEW*) { return 1; }

// The host's Result of a SET_RESULT call.
LRESULT HostResult(LPARAM lParam) {
  // A null pointer counts as 0, which is CPSUI_CANCEL, so a call without result data never leads
  // to a commit.
  auto* result = reinterpret_cast<SETRESULT_INFO*>(lParam);
  return result ? result->Result : 0;
}

// A new direct-fax temporary file in the user's temporary directory,
// registered as this library's own; false when none can be made or its name
// does not fit setting 374.
bool MakeFaxTempFile(HWND owner, std::u16string* path) {
  WCHAR directory[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH, directory);
  // With too small a buffer GetTempPathW returns the length it needs and no usable path, so a
  // large value is a failure just like 0.
  if (length == 0 || length >= MAX_PATH) return false;
  WCHAR name[MAX_PATH + 16] = {};
  // The unique number 0 makes Windows create the empty file to reserve its name, which is why the
  // failure paths below have to delete it.
  if (!GetTempFileNameW(directory, u"QVF", 0, name)) return false;
  if (std::char_traits<char16_t>::length(name) > kFaxTempNameChars) {
    DeleteFileW(name);
    return false;
  }
  RegisterFaxTempFile(owner, name);
  // Registration reports nothing here, so the registry of own files is asked back. A file it does
  // not know would be rejected by CommitDocument the next time the DEVMODE names it.
  if (!IsOwnFaxTempFile(name)) {
    DeleteFileW(name);
    return false;
  }
  *path = name;
  return true;
}

// Stores a closed document sheet's settings where its host says.
LONG CommitDocument(PROPSHEETUI_INFO* info, SheetSession* main, DOCUMENTPROPERTYHEADER* header, LPARAM lParam) {
  // Returns 1 once the settings are stored and -1 on any failure; info->Result is set only on
  // success.
  UiSession* ui = main->ui;
  if (!header->pdmOut) return -1;
  // The output holds 1,532 bytes only when its caller sized it for them.
  if (header->cbOut < kDevmodeBytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return -1;
  }
  auto working = reinterpret_cast<PDEVMODEW>(main->working->settings);
  // The output already holds the edited settings if a later step fails. The second copy at the end
  // adds what the steps between change in the working buffer: settings 374 and 439 and the cleared
  // codes.
  CopySettingsBuffer(header->pdmOut, working, 1);
  auto* printerInfo = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(ui->printer, 2));
  if (!printerInfo) return -1;
  // Copied before the free, because pPrinterName points into the same block.
  std::u16string name = printerInfo->pPrinterName ? printerInfo->pPrinterName : u"";
  GlobalFree(printerInfo);
  // 0 stores the settings as the printer's defaults, 1 gives them to one document, and 2 to 4
  // store them as the user's preferences.
  const WORD host = DetectHostDialog(main->parent, ui->printerName, ui->sheetMode);

  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // Full access is requested only to change the printer's defaults. The other hosts open with
  // default access, so users without administration rights can still store their settings.
  if (!OpenPrinterW(name.data(), &printer, host == 0 ? &all : nullptr)) return -1;
  LPBYTE extension = main->working->settings + kDevmodeBytes;
  const WORD extraLength = main->working->extra ? main->working->extraLength : 0;
  BOOL stored = FALSE;
  if (host == 1) {
    // A per-document sheet: the extension travels to the job in a direct-fax
    // temporary file named by setting 374. Only a file this library made and
    // registered is reused; anything else a DEVMODE names gets a new one.
    std::u16string path;
    auto named = reinterpret_cast<LPCWSTR>(GetSettingAs(working, nullptr, kSettingFaxTempFile, SETTING_TYPE_TEXT));
    if (named && IsOwnFaxTempFile(named)) {
      path = named;
    } else if (!MakeFaxTempFile(main->parent, &path)) {
      ClosePrinter(printer);
      return -1;
    }
    // The chain stops at the first failure, so the records are written only after both settings
    // are in place. The file name reaches the caller through the final copy of the working
    // DEVMODE.
    stored = SetSettingAs(working, nullptr, kSettingFaxTempFile, SETTING_TYPE_TEXT, path.c_str()) == 0 &&
             SetSettingAs(working, nullptr, kSettingStoredPerUser, SETTING_TYPE_BYTE, 1) == 0 &&
             WriteExtensionRecords(printer, path.c_str(), 1, nullptr, 0, extension, main->working->extra, extraLength);
    // Refreshed so that a later clean-up sees the file's owner.
    if (stored) RegisterFaxTempFile(main->parent, path.c_str());
  } else {
    // Defaults keep no job's codes: the secure and box codes are for the
    // job they were typed for.
    ClearJobOnlyCodes(working, main->working->printerData);
    // Setting 439 must agree with the store chosen below: 0 goes with the printer's data, 1 with
    // the user's.
    const BYTE perUser = host == 0 ? 0 : 1;
    stored = SetSettingAs(working, nullptr, kSettingStoredPerUser, SETTING_TYPE_BYTE, perUser) == 0 &&
             WriteExtensionRecords(printer, nullptr, host == 0 ? STORE_KIND_PRINTER_DATA : STORE_KIND_USER, nullptr, 0,
                                   extension, main->working->extra, extraLength);
  }
  // The user record follows only a successful store, and failing to build or write it does not
  // change the result. Document sheets write it with kind 2, like preferences.
  if (stored) {
    BYTE record[USER_SETTING_RECORD_BYTES] = {};
    if (BuildUserSettingInfo(printer, main->working->printerData, record)) {
      WriteUserSettingInfo(printer, record, host == 0 ? 3 : 2);
    }
  }
  ClosePrinter(printer);
  if (!stored) return -1;
  CopySettingsBuffer(header->pdmOut, working, 1);
  info->Result = static_cast<ULONG_PTR>(HostResult(lParam));
  return 1;
}

bool Contains(const std::u16string& text, const std::u16string& pattern, size_t from, size_t* at) {
  // An empty pattern would be found in any text, so it is refused here.
  if (pattern.empty()) return false;
  const size_t found = text.find(pattern, from);
  if (found == std::u16string::npos) return false;
  if (at) *at = found;
  return true;
}

std::u16string WindowTitle(HWND window) {
  // Zeroed first, so a window without a title, or a failed call, gives an empty string. Longer
  // titles are cut to 259 characters.
  WCHAR title[260] = {};
  GetWindowTextW(window, title, 260);
  return title;
}

// The file name of a module without directory or extension.
std::u16string ModuleStem(HMODULE module) {
  // A null module yields the name of the process's executable. For example,
  // C:\WINDOWS\system32\SHELL32.dll gives SHELL32, with its case kept.
  WCHAR path[520] = {};
  if (!GetModuleFileNameW(module, path, 520)) return {};
  std::u16string name(path);
  const size_t slash = name.find_last_of(u"\\/");
  if (slash != std::u16string::npos) name = name.substr(slash + 1);
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name = name.substr(0, dot);
  return name;
}

// A language id written in hexadecimal (the registry's text); 0 when it is none.
unsigned ParseHexLanguage(LPCWSTR text) {
  // Reads up to the first character that is no hexadecimal digit: "00000411" gives 0x0411, and
  // text starting with another character gives 0.
  unsigned value = 0;
  for (LPCWSTR c = text; *c; ++c) {
    int digit = -1;
    if (*c >= u'0' && *c <= u'9') digit = *c - u'0';
    else if (*c >= u'a' && *c <= u'f') digit = *c - u'a' + 10;
    else if (*c >= u'A' && *c <= u'F') digit = *c - u'A' + 10;
    if (digit < 0) break;
    // Keeping 20 bits stops long text from overflowing, and the return drops all but the low 16:
    // "00010411" gives 0x10411 and then 0x0411.
    value = ((value << 4) | static_cast<unsigned>(digit)) & 0xFFFFF;
  }
  return value & 0xFFFF;
}

}  // namespace

// A printer's name may itself contain the pattern, so then one hit in the title proves nothing and
// a second is required. With the printer "Lab Printing Preferences", the title "Lab Printing
// Preferences" fails, while "Lab Printing Preferences Printing Preferences" matches at 4 and again
// at 25. The comparison is case-sensitive.
BOOL TitleHasPattern(LPCWSTR title, LPCWSTR pattern, LPCWSTR printerName) {
  if (!title || !pattern || !*pattern) return FALSE;
  const std::u16string text(title), what(pattern);
  size_t first = 0;
  if (!Contains(text, what, 0, &first)) return FALSE;
  if (printerName && Contains(printerName, what, 0, nullptr)) {
    return Contains(text, what, first + 1, nullptr);
  }
  return TRUE;
}

// Reads the title from the system's own printui resources, in the user's interface language if the
// registry names one. If the library or string for that language cannot be loaded, it returns
// FALSE and does not turn to the system directory.
BOOL LoadPrintUiPreferencesTitle(LPWSTR buffer, DWORD capacity) {
  if (!buffer || capacity == 0) return FALSE;
  std::u16string path;
  HKEY key = nullptr;
  WCHAR language[261] = {};
  // One character is held back from the registry call, so a value stored without a terminating
  // null still ends in a zero.
  DWORD size = sizeof(language) - sizeof(WCHAR), type = 0;
  bool mui = false;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    mui = RegQueryValueExW(key, u"MultiUILanguageID", nullptr, &type, reinterpret_cast<LPBYTE>(language), &size) ==
              ERROR_SUCCESS &&
          (type == REG_SZ || type == REG_EXPAND_SZ);
    RegCloseKey(key);
  }
  WCHAR directory[MAX_PATH] = {};
  if (mui) {
    if (!GetWindowsDirectoryW(directory, MAX_PATH)) return FALSE;
    // The id has at most 16 bits, so four digits always suffice: 0x0411 leads to the directory
    // MUI\Fallback\0411.
    const unsigned id = ParseHexLanguage(language);
    WCHAR hex[8] = {};
    wsprintfW(hex, u"%04x", id);
    path = std::u16string(directory) + u"\\MUI\\Fallback\\" + hex + u"\\printui.dll.mui";
  } else {
    if (!GetSystemDirectoryW(directory, MAX_PATH)) return FALSE;
    path = std::u16string(directory) + u"\\printui.dll";
  }
  HMODULE library = LoadLibraryW(path.c_str());
  if (!library) return FALSE;
  WCHAR text[260] = {};
  const int length = LoadStringW(library, kPrintUiTitleString, text, 260);
  FreeLibrary(library);
  if (length <= 0) return FALSE;
  // Cuts the title to capacity - 1 characters and always terminates it.
  lstrcpynW(buffer, text, static_cast<int>(capacity));
  return TRUE;
}

// Returns 1 for a sheet opened for a document, 2 to 4 when the title marks a preferences window
// (own resource, built-in list, printui text), and 0 otherwise. CommitDocument picks the store
// from this, so a new value needs a branch there too.
WORD DetectHostDialog(HWND parent, LPCWSTR printerName, WORD sheetMode) {
  std::u16string title;
  HWND top = parent;
  // Climbs to the topmost window while keeping the title of the last window below it. If parent is
  // itself the topmost one, the title stays empty, no pattern matches, and only 0 or 1 can result.
  for (HWND window = parent; window;) {
    HWND above = GetParent(window);
    if (!above) {
      top = window;
      break;
    }
    title = WindowTitle(window);
    window = above;
  }
  // From XP on, bit 0x10 of the sheet mode decides whether this can be anything but a document
  // sheet. Earlier systems are judged by the module that owns the topmost window, which must be
  // SHELL32.
  if (IsXpOrLater()) {
    if (!(sheetMode & 0x10)) return 1;
  } else {
    if (!top) return 1;
    auto instance = reinterpret_cast<HMODULE>(GetWindowLongPtrW(top, GWLP_HINSTANCE));
    if (ModuleStem(instance) != u"SHELL32") return 1;
  }
  WCHAR pattern[261] = {};
  HMODULE resources = GetResourceModule();
  if (resources && LoadStringW(resources, kOwnTitleString, pattern, 260) > 0 &&
      TitleHasPattern(title.c_str(), pattern, printerName)) {
    return 2;
  }
  for (const char16_t* const* builtIn = kPreferencesTitles; *builtIn; ++builtIn) {
    if (TitleHasPattern(title.c_str(), *builtIn, printerName)) return 3;
  }
  // Tried last, since it reads the registry and loads a library.
  if (LoadPrintUiPreferencesTitle(pattern, 260) && TitleHasPattern(title.c_str(), pattern, printerName)) return 4;
  return 0;
}

// Builds the result from the printer's settings with the caller's DEVMODE merged in, and returns 1
// when pdmOut was filled, the needed size for a query, or -1.
LONG MergeDocumentDevMode(DOCUMENTPROPERTYHEADER* header) {
  if (!header) return -1;
  // cbOut is both input and output, so the caller's capacity has to be read before the field is
  // overwritten with the needed size.
  const DWORD capacity = header->cbOut;
  header->cbOut = kDevmodeBytes;
  if (header->fMode == 0 || !header->pdmOut) return static_cast<LONG>(kDevmodeBytes);
  if (!(header->fMode & (DM_UPDATE | DM_COPY))) return -1;
  ModelHandle* model = ModelOpen(header->hPrinter);
  if (!model) return -1;
  PDEVMODEW devmode = AllocSettingsBuffer(1);
  LPVOID block = GlobalAlloc(GPTR, UI_PRINTER_DATA_BYTES);
  PRINTER_INFO_2W* info = nullptr;
  LONG result = -1;
  // A loop that runs once: each break leaves result at -1 and still reaches the common clean-up
  // below.
  do {
    if (!devmode || !block) break;
    DWORD size = kDevmodeBytes;
    info = PrinterInfoWithDevmode(header->hPrinter, model, devmode, &size);
    if (!info) break;
    if (!LoadPrinterDataBlock(header->hPrinter, block, model)) break;
    PDEVMODEW in = header->pdmIn;
    // The merge is skipped, not failed, when there is no input DEVMODE, when DM_USER_DEFAULT is
    // set or when its size setting does not pass the check; the output then holds the printer's
    // settings. Only a merge that was tried and failed ends the call.
    if (in && !(header->fMode & DM_USER_DEFAULT) && CheckSettingValue(model, kSettingSize, in, block, 2) &&
        !MergePublicDevmode(model, devmode, in, block, header->hPrinter, 2)) {
      break;
    }
    DWORD length = kDevmodeBytes;
    // A caller whose DEVMODE has a valid version and size but a driver part of 0 bytes knows only
    // the public fields, so it gets 220 bytes back instead of 1,532.
    if (in && CheckSettingValue(model, kSettingSpecVersion, in, block, 2) &&
        CheckSettingValue(model, kSettingSize, in, block, 2)) {
      WORD type = 0;
      DWORD valueLength = 0;
      SETTING_VALUE extra = 1;
      if (DeviceDataGetValue(kSettingDriverExtra, in, nullptr, &type, &valueLength, &extra) == 0 &&
          static_cast<WORD>(extra) == 0) {
        length = kPublicBytes;
      }
    }
    // A DEVMODE is outside input, and so is the size of the caller's
    // output: nothing is written past what the caller said it holds.
    if (capacity < length) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      header->cbOut = length;
      break;
    }
    std::memcpy(header->pdmOut, devmode, length);
    // The copied header still states the full driver part; it is set to 0 so that nobody reads
    // past the 220 bytes delivered.
    if (length == kPublicBytes) {
      WORD zero = 0;
      DeviceDataSetValue(kSettingDriverExtra, header->pdmOut, nullptr, SETTING_TYPE_WORD, 2, &zero);
    }
    result = 1;
  } while (false);
  if (info) GlobalFree(info);
  if (devmode) FreeSettingsBuffer(devmode);
  if (block) GlobalFree(block);
  ModelClose(model);
  return result;
}

// Serves both document property exports: DM_PROMPT opens the sheet and returns its result,
// anything else merges without a window.
LONG DocumentPropertiesCore(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in,
                            DWORD fMode) {
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof(header);
  header.hPrinter = printer;
  header.pszPrinterName = deviceName;
  header.pdmIn = in;
  header.pdmOut = out;
  // These exports get no output size from their caller, so a non-null out is taken to hold the
  // full 1,532 bytes.
  header.cbOut = out ? kDevmodeBytes : 0;
  header.fMode = fMode;
  if (fMode & DM_PROMPT) {
    DWORD result = 0;
    if (CallCommonPropertySheetUI(window, DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result) < 0) {
      return -1;
    }
    return static_cast<LONG>(result);
  }
  return MergeDocumentDevMode(&header);
}

KEMARO_API LONG WINAPI DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  TraceEnter(u"DrvDocumentPropertySheets");
  LONG result = -1;
  // Without sheet information lParam is the header itself, and the call is a plain merge with no
  // window.
  if (!info) {
    if (lParam) result = MergeDocumentDevMode(reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam));
  } else if (auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit)) {
    // The low ten bits are the primary language, 1 for Arabic and 13 for Hebrew: 0x0401 and 0x040D
    // both qualify. Layout 1 mirrors windows created afterwards in the whole process, so it is set
    // before the sheet is built.
    const WORD primary = GetUserDefaultLangID() & 0x3FF;
    if (primary == 1 || primary == 13) SetProcessDefaultLayout(1);
    result = PropertySheetUiCallback(UI_SHEET_DOCUMENT, info, lParam, header, PageCallback);
    // Only a SET_RESULT that the shared callback answered with 0 is finished here; its other
    // answers go back to the host unchanged.
    if (result == 0 && info->Reason == PROPSHEETUI_REASON_SET_RESULT) {
      auto* main = reinterpret_cast<SheetSession*>(info->UserData);
      if (!main) {
        result = -1;
      } else if (HostResult(lParam) == CPSUI_OK && (header->fMode & (DM_UPDATE | DM_COPY))) {
        result = CommitDocument(info, main, header, lParam);
      } else {
        info->Result = static_cast<ULONG_PTR>(HostResult(lParam));
        result = 1;
      }
    }
  }
  TraceResult(u"DrvDocumentPropertySheets RetValue = %ld", result);
  return result;
}

KEMARO_API LONG WINAPI DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam) {
  TraceEnter(u"DrvDevicePropertySheets");
  LONG result = -1;
  if (info && info->lParamInit) {
    result = PropertySheetUiCallback(UI_SHEET_DEVICE, info, lParam, reinterpret_cast<LPVOID>(info->lParamInit),
                                     PageCallback);
    if (result == 0 && info->Reason == PROPSHEETUI_REASON_SET_RESULT) {
      auto* main = reinterpret_cast<SheetSession*>(info->UserData);
      // A failed save is reported as -1 and leaves info->Result untouched.
      if (main && SaveDeviceSheetResult(main)) {
        info->Result = static_cast<ULONG_PTR>(HostResult(lParam));
        result = 1;
      } else {
        result = -1;
      }
    }
  }
  TraceResult(u"DrvDevicePropertySheets RetValue = %ld", result);
  return result;
}

KEMARO_API BOOL WINAPI PrinterProperties(HWND window, HANDLE printer) {
  TraceEnter(u"PrinterProperties");
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof(header);
  header.hPrinter = printer;
  DWORD permission = 1;
  // Writing a small value tests whether the caller may change the printer; if it fails, the sheet
  // opens with DPS_NOPERMISSION.
  header.Flags = SetPrinterDataW(printer, const_cast<LPWSTR>(u"Permission"), REG_DWORD,
                                 reinterpret_cast<LPBYTE>(&permission), sizeof(permission)) == ERROR_SUCCESS
                     ? 0
                     : DPS_NOPERMISSION;
  DWORD result = 0;
  // TRUE needs both a sheet that could be shown and a positive result from it.
  const BOOL ok =
      CallCommonPropertySheetUI(window, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), &result) >= 0 &&
      static_cast<LONG>(result) > 0;
  TraceResult(u"PrinterProperties RetValue = %d", ok);
  return ok;
}

KEMARO_API LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, PWSTR deviceName, PDEVMODEW out,
                                             PDEVMODEW in, DWORD fMode) {
  TraceEnter(u"DrvDocumentProperties");
  // With no mode or no output buffer the call is a size query, and this value is the answer.
  LONG result = static_cast<LONG>(SettingsBufferSize(1));
  if (fMode != 0 && out) {
    const LONG r = DocumentPropertiesCore(window, printer, deviceName, out, in, fMode);
    // Turns the internal result into the dialog codes this export returns: positive becomes IDOK,
    // 0 becomes IDCANCEL, and a negative error passes through.
    result = r > 0 ? IDOK : r == 0 ? IDCANCEL : r;
  }
  TraceResult(u"DrvDocumentProperties RetValue = %ld", result);
  return result;
}

KEMARO_API BOOL WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, PWSTR deviceName, PDEVMODEW out,
                                                     PDEVMODEW in) {
  TraceEnter(u"DrvAdvancedDocumentProperties");
  // DM_PROMPT is always set, so a call with an output buffer goes through the sheet and never
  // through the plain merge.
  const LONG value = out ? DocumentPropertiesCore(window, printer, deviceName, out, in,
                                                  DM_ADVANCED | DM_PROMPT | DM_COPY)
                         : static_cast<LONG>(SettingsBufferSize(1));
  TraceResult(u"DrvAdvancedDocumentProperties RetValue = %ld", value);
  return value > 0;
}
