// The UI session of one open property sheet: created from the printer (its
// converted DEVMODE merged with the caller's, its printer data block, the
// user paper sizes, the settings extension) and freed with the sheet.
#include <windows.h>
#include <win/spooler.h>

#include <cstring>
#include <new>
#include <string>

#include <kemaro/drvcore/ddd-file.h>
#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/default-settings.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/devmode-convert.h>
#include "kemaro/ui/ui-utilities.h"
#include <kemaro/drvcore/devmode-merge.h>
#include <kemaro/drvcore/fax-data.h>
#include <kemaro/drvcore/fax-temp-files.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/paper-slots.h>
#include <kemaro/drvcore/record-store.h>
#include <kemaro/drvcore/settings-buffers.h>
#include <kemaro/drvcore/spooler-info.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/user-settings-store.h>

#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "session/session-internal.h"

namespace {

// Builds the data behind one property sheet and takes it apart again. CreateUiSession fills a
// temporary snapshot in a fixed order: the printer's DEVMODE and data block, the caller's DEVMODE,
// the paper sizes of the spooler's forms, then the settings extension. CreateSheetSession copies
// that snapshot into the main sheet session. The UiSession and its main SheetSession point at each
// other, and FreeUiSession frees both when it is given the main one. The accessors at the end
// accept a null session and answer it with a neutral value.
constexpr WORD kSettingDevmodeSize = 4;
constexpr WORD kSettingFaxTempFile = 374;
constexpr WORD kSettingStoredPerUser = 439;
constexpr WORD kSetting8201 = 8201;
// Serves both as the size handed to the DEVMODE conversion and as the offset of the settings
// extension, which starts right behind these bytes in the same buffer.
constexpr DWORD kDevmodeBytes = 1532;

// The copy belongs to the caller and is freed with GlobalFree. Null means either a null text or a
// failed allocation. The terminator is copied too: "LPT1:" has 5 characters and takes 12 bytes.
LPWSTR CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  const size_t length = std::char_traits<char16_t>::length(text);
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GMEM_FIXED, (length + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
  return copy;
}

void FreeText(LPWSTR& text) {
  if (text) GlobalFree(text);
  text = nullptr;
}

// The user paper sizes of the 20 slots from the spooler's forms: 210 x 297
// mm for a slot whose form is missing.
BOOL ReadUserPaperSizes(HANDLE printer, PDEVMODEW settings, LPVOID printerData) {
  for (WORD slot = 0; slot < USER_PAPER_SLOTS; ++slot) {
    WCHAR name[USER_DEFINED_NAME_CHARS] = {};
    if (!MakeUserDefinedName(slot, name)) return FALSE;
    WORD width = 2100, length = 2970;
    DWORD needed = 0;
    // The call without a buffer only asks for the size. For a missing form needed stays 0, the
    // test below fails and the slot keeps 2100 x 2970.
    GetFormW(printer, name, 1, nullptr, 0, &needed);
    if (needed >= sizeof(FORM_INFO_1W) && needed < 4096) {
      BYTE buffer[4096];
      if (GetFormW(printer, name, 1, buffer, needed, &needed)) {
        auto* form = reinterpret_cast<FORM_INFO_1W*>(buffer);
        // The spooler counts in thousandths of a millimetre and the settings in tenths, so the
        // value is divided by 100 with rounding: 279449 gives 2794 and 279450 gives 2795.
        width = static_cast<WORD>((form->Size.cx + 50) / 100);
        length = static_cast<WORD>((form->Size.cy + 50) / 100);
      }
    }
    // A nonzero answer of DeviceDataSetValue is a failure here. One slot that cannot be stored
    // fails the whole read, and CreateUiSession gives up.
    if (DeviceDataSetValue(USER_PAPER_WIDTH_SETTING(slot), settings, printerData, SETTING_TYPE_WORD, 2, &width) ||
        DeviceDataSetValue(USER_PAPER_LENGTH_SETTING(slot), settings, printerData, SETTING_TYPE_WORD, 2, &length)) {
      return FALSE;
    }
  }
  return TRUE;
}

// The settings extension of a new session: from the direct-fax temporary
// file that setting 374 names when it is one this library made and
// registered, else from the printer's stores, else the model's defaults.
void LoadSettingsExtension(HANDLE printer, UiSession* ui, PDEVMODEW settings, LPBYTE* extra, DWORD* extraLength) {
  ClearFaxTempFiles();
  LPBYTE extension = reinterpret_cast<LPBYTE>(settings) + kDevmodeBytes;
  auto name = reinterpret_cast<LPCWSTR>(GetSettingAs(settings, nullptr, kSettingFaxTempFile, SETTING_TYPE_TEXT));
  if (name && *name) {
    // The path is tested before the file is opened, since the name may come from a foreign
    // DEVMODE. The order of the two conditions must stay.
    if (IsOwnFaxTempFile(name) &&
        LoadFaxDestinationList(printer, name, 1, &ui->fax, extension, extra, extraLength)) {
      return;
    }
    // Reached when the name was refused or its file could not be loaded. Setting 374 is
    // overwritten so that the session does not carry the name on, and the stores are tried next.
    SetSettingAs(settings, nullptr, kSettingFaxTempFile, SETTING_TYPE_TEXT, u"");
  }
  const int kind = GetSettingAs(settings, nullptr, kSettingStoredPerUser, SETTING_TYPE_BYTE) == 1
                       ? STORE_KIND_USER
                       : STORE_KIND_PRINTER_DATA;
  if (LoadFaxDestinationList(printer, nullptr, kind, &ui->fax, extension, extra, extraLength)) return;
  GetDefaultExtension(printer, extension);
}

}  // namespace

PRINTER_INFO_2W* PrinterInfoWithDevmode(HANDLE printer, ModelHandle* model, PDEVMODEW settings, LPDWORD size) {
  if (PRINTER_INFO_2W* info = GetPrinterInfoConverted(printer, model, settings, size, nullptr)) return info;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer, 2));
  if (!info) return nullptr;
  // The model's defaults stand in only for a DEVMODE that does not exist. If the printer has one
  // and its conversion failed above, the answer is null.
  if (info->pDevMode || !info->pPrinterName ||
      ConvertDevmode(info->pPrinterName, nullptr, settings, size, CDM_DRIVER_DEFAULT) < CONVERT_DEVMODE_CONVERTED) {
    GlobalFree(info);
    return nullptr;
  }
  // pDevMode now points at the caller's buffer, outside the info block. GlobalFree of the info
  // does not free it, and the buffer must live as long as pDevMode is used.
  info->pDevMode = settings;
  return info;
}

BOOL IsOwnFaxTempFile(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  const size_t length = std::char_traits<char16_t>::length(path);
  // Walks back to the last separator of either kind, so that only the file name is compared. For
  // C:\Temp\qvf12.tmp start becomes 8 and the name is qvf12.tmp.
  size_t start = length;
  while (start > 0 && path[start - 1] != u'\\' && path[start - 1] != u'/') --start;
  const LPCWSTR name = path + start;
  const auto upper = [](WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c; };
  // The length is tested first, so that a name of fewer than three characters is not read past its
  // end. The prefix matches in either case.
  if (length - start < 3 || upper(name[0]) != u'Q' || upper(name[1]) != u'V' || upper(name[2]) != u'F') return FALSE;
  return IsInDriverTempDirectory(path) && IsRegisteredFaxTempFile(path);
}

SheetSession* CreateUiSession(HANDLE printer, const DEVMODEW* devmodeIn, DWORD) {
  ModelHandle* model = ModelOpen(printer);
  if (!model) return nullptr;
  // This snapshot lives on the stack and its settings come from AllocSettingsBuffer, so the
  // cleanup below frees its parts one by one instead of calling FreeSettingsSnapshot.
  SettingsSnapshot snapshot{};
  snapshot.settings = reinterpret_cast<LPBYTE>(AllocSettingsBuffer(0));
  snapshot.printerData = static_cast<LPBYTE>(GlobalAlloc(GPTR, UI_PRINTER_DATA_BYTES));
  UiSession* ui = nullptr;
  SheetSession* main = nullptr;
  PRINTER_INFO_2W* info = nullptr;
  LPWSTR registryPath = nullptr;
  DWORD extraLength = 0;
  auto settings = reinterpret_cast<PDEVMODEW>(snapshot.settings);
  // The loop runs once; break jumps to the shared cleanup, which frees whatever is still held at
  // that point.
  do {
    if (!snapshot.settings || !snapshot.printerData) break;
    DWORD size = kDevmodeBytes;
    info = PrinterInfoWithDevmode(printer, model, settings, &size);
    if (!info) break;
    if (!LoadPrinterDataBlock(printer, snapshot.printerData, model)) break;
    // A caller's DEVMODE that fails the check of setting 4 is passed over and the printer's
    // settings stand. One that passes the check but cannot be merged ends the creation.
    if (devmodeIn &&
        CheckSettingValue(model, kSettingDevmodeSize, const_cast<PDEVMODEW>(devmodeIn), snapshot.printerData, 2) &&
        !MergePublicDevmode(model, settings, devmodeIn, snapshot.printerData, printer, 2)) {
      break;
    }
    // The forms are registered before the sizes are read, so that a user paper just added is
    // found. The result is ignored, because ReadUserPaperSizes has a default size for a missing
    // form.
    RegisterCustomForms(printer, model);
    if (!ReadUserPaperSizes(printer, settings, snapshot.printerData)) break;
    DWORD default8201 = 0;
    WORD type = 0;
    DWORD valueSize = 0;
    SETTING_VALUE value = 0;
    if (GetSettingDefault(model, kSetting8201, &type, &valueSize, &value) == SETTING_DEFAULT_OK) {
      if (type == SETTING_TYPE_LONG) default8201 = static_cast<DWORD>(value);
      // The value is released whatever its type was, but only a LONG is taken over; otherwise the
      // default stays 0.
      FreeSettingDefault(kSetting8201, &value, type);
    }
    WORD byteLength = 0;
    DddReadTableString(model->model, 30, 0, &registryPath, &byteLength);
    // This handle served only the steps above. Null keeps the cleanup from closing it twice, and
    // ui->model is still null on return, so the sheet callback opens its own.
    ModelClose(model);
    model = nullptr;

    ui = new (std::nothrow) UiSession{};
    if (!ui) break;
    ui->printer = printer;
    ui->setting8201Default = default8201;
    ui->printerName = CopyText(info->pPrinterName);
    // A null port name is replaced before the copy, because the check below takes a null portName
    // for a failed allocation.
    ui->portName = CopyText(info->pPortName ? info->pPortName : u"");
    ui->registryPath = registryPath;
    // The session owns the path from here on; without this line the cleanup would free it as well.
    registryPath = nullptr;
    ui->activePage = -1;
    ui->fax.destinations = KeyedListCreate();
    if (!ui->printerName || !ui->portName || !ui->fax.destinations) break;

    LoadSettingsExtension(printer, ui, settings, &snapshot.extra, &extraLength);
    // The snapshot keeps the length in a WORD, so larger values are capped: 70000 becomes 65535,
    // and that many bytes are copied into the sheet session.
    snapshot.extraLength = static_cast<WORD>(extraLength > 0xFFFF ? 0xFFFF : extraLength);
    if (GetSettingAs(settings, nullptr, kSettingStoredPerUser, SETTING_TYPE_BYTE) == 0) {
      BYTE record[USER_SETTING_RECORD_BYTES] = {};
      if (ReadUserSettingInfo(printer, record, STORE_KIND_USER)) {
        ApplyUserSettingInfo(printer, snapshot.printerData, record, STORE_KIND_USER);
      }
    }
    // The sheet session gets its own copies, so the temporary buffers are freed below on success
    // too.
    main = CreateSheetSession(nullptr, ui, &snapshot, nullptr);
    if (main) ui->mainSession = main;
  } while (false);

  if (model) ModelClose(model);
  if (info) GlobalFree(info);
  if (registryPath) GlobalFree(registryPath);
  if (snapshot.settings) FreeSettingsBuffer(snapshot.settings);
  if (snapshot.printerData) GlobalFree(snapshot.printerData);
  if (snapshot.extra) GlobalFree(snapshot.extra);
  // CreateSheetSession does not free ui when it fails, so the record is freed here with no main
  // session attached.
  if (!main && ui) {
    ui->mainSession = nullptr;
    FreeUiSessionRecord(ui);
  }
  return main;
}

void FreeUiSessionRecord(UiSession* ui) {
  if (!ui) return;
  if (ui->model) ModelClose(ui->model);
  FreeText(ui->printerName);
  FreeText(ui->portName);
  FreeText(ui->registryPath);
  delete[] ui->pageHandles;
  if (ui->report) {
    for (LPWSTR& text : ui->report->texts) FreeText(text);
    GlobalFree(ui->report);
  }
  // The next pointer is saved before the record is freed. The two GDI objects of a record belong
  // to it and go first.
  while (ui->controlRecords) {
    ControlRecord* next = ui->controlRecords->next;
    if (ui->controlRecords->first) DeleteObject(ui->controlRecords->first);
    if (ui->controlRecords->second) DeleteObject(ui->controlRecords->second);
    GlobalFree(ui->controlRecords);
    ui->controlRecords = next;
  }
  FreeStampFontList(ui->stampFonts);
  FreePageTitles(ui);
  // The summary icons and the printer picture's tray tooltips of the pages
  // (blocks of GlobalAlloc).
  if (ui->summaryIcons) GlobalFree(ui->summaryIcons);
  if (ui->pictureTooltips) GlobalFree(ui->pictureTooltips);
  ui->summaryIcons = ui->pictureTooltips = nullptr;
  FreePageItemTables(&ui->pageTables);
  // The fax destinations are copies the list owns.
  if (ui->fax.destinations) {
    // KeyedListFirst does not write next for an empty list, so it has to start as null.
    KeyedListNode* next = nullptr;
    for (LPVOID data = KeyedListFirst(ui->fax.destinations, &next); data;
         data = next ? KeyedListNext(next, &next) : nullptr) {
      // Only the data is freed during the walk; the nodes must last until KeyedListDestroy,
      // because next points at one of them.
      GlobalFree(data);
    }
    KeyedListDestroy(&ui->fax.destinations);
  }
  // The pointer is taken out before ui is deleted. FreeSheetSession does not read the session's ui
  // and accepts a null main.
  SheetSession* main = ui->mainSession;
  delete ui;
  FreeSheetSession(&main);
}

void FreeUiSession(SheetSession* mainSession) {
  if (!mainSession) return;
  // Only the main session takes the UI session down with it. The session of a sub-dialog shares
  // the same ui, which has to survive, so just its own record is freed.
  if (mainSession->ui && mainSession->ui->mainSession == mainSession) {
    FreeUiSessionRecord(mainSession->ui);
    return;
  }
  FreeSheetSession(&mainSession);
}

// ---- Forms -------------------------------------------------------------------------------------

BOOL RegisterCustomForms(HANDLE printer, ModelHandle* model) {
  if (!printer || !model) return FALSE;
  BOOL result = TRUE;
  // Paper records are read from 1 upward and the first one that cannot be read ends the loop, so
  // papers behind a gap in the numbers are not reached.
  for (WORD n = 1; n < 1000; ++n) {
    DddRecord* record = nullptr;
    if (DddReadRecord(TRUE, model->model, model->partner, DDD_KIND_PAPER, n, &record) != 0 || !record) break;
    const WORD code = DddPaperValue(record);
    const bool user = IsUserPaperCode(code);
    WCHAR name[USER_DEFINED_NAME_CHARS] = {};
    LPCWSTR formName = nullptr;
    if (user) {
      if (MakeUserDefinedName(UserPaperSlot(code), name)) formName = name;
    } else {
      formName = DddRecordName(record);
    }
    // A paper code of a built-in form is always present.
    const bool builtIn = !user && code >= 1 && code <= 118;
    if (formName && *formName && !builtIn) {
      DWORD needed = 0;
      // Without a buffer the call fails even for an existing form, but then with
      // ERROR_INSUFFICIENT_BUFFER. An existing form is left as it is, so a size changed in the
      // spooler is kept.
      const bool present = GetFormW(printer, const_cast<LPWSTR>(formName), 1, nullptr, 0, &needed) ||
                           GetLastError() == ERROR_INSUFFICIENT_BUFFER;
      if (!present) {
        FORM_INFO_1W form{};
        form.Flags = 0;
        form.pName = const_cast<LPWSTR>(formName);
        const DddPair* size = DddPaperSize(record);
        DddPair leftTop{}, rightBottom{};
        DddPaperMargins(record, &leftTop, &rightBottom);
        if (user || !size) {
          // A user paper starts at 210 x 297 mm, in thousandths of a millimetre.
          // ReadUserPaperSizes reads it back as 2100 x 2970.
          form.Size = {210000, 297000};
        } else {
          form.Size = {static_cast<LONG>(size->x) * 100, static_cast<LONG>(size->y) * 100};
        }
        form.ImageableArea.left = leftTop.x * 100;
        form.ImageableArea.top = rightBottom.y * 100;
        form.ImageableArea.right = form.Size.cx - rightBottom.x * 100;
        form.ImageableArea.bottom = form.Size.cy - leftTop.y * 100;
        // A model whose margins do not leave an area inside the paper gets
        // the whole paper rather than a form the spooler refuses.
        if (form.ImageableArea.left < 0 || form.ImageableArea.top < 0 ||
            form.ImageableArea.right <= form.ImageableArea.left ||
            form.ImageableArea.bottom <= form.ImageableArea.top || form.ImageableArea.right > form.Size.cx ||
            form.ImageableArea.bottom > form.Size.cy) {
          form.ImageableArea = {0, 0, form.Size.cx, form.Size.cy};
        }
        // A form that turns out to exist already counts as success. Another failure is only
        // remembered in the result, and the remaining papers are still tried.
        if (!AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form)) && GetLastError() != ERROR_FILE_EXISTS) {
          result = FALSE;
        }
      }
    }
    // Freed last, because the name, size and margins of the form are read from the record.
    DddFreeRecord(record, -1);
  }
  return result;
}

// ---- Accessors ---------------------------------------------------------------------------------

ModelHandle* GetModelHandle(const UiSession* ui) { return ui ? ui->model : nullptr; }
LPCWSTR GetHelpFileName(const UiSession* ui) { return ui ? ui->helpFile : nullptr; }

// Needs an open ui->model and must run before ReadMeasurementSystem, which tests the words stored
// here.
BOOL LoadModelCapabilities(UiSession* ui) {
  if (!ui || !ui->model) return FALSE;
  CapabilityFlags flags{};
  if (!ModelGetCapabilityFlags(ui->model->model, &flags)) return FALSE;
  ui->capabilityWords[0] = flags.words[0];
  ui->capabilityWords[1] = flags.words[1];
  return TRUE;
}

const DWORD* GetModelCapabilities(const UiSession* ui) { return ui ? ui->capabilityWords : nullptr; }

WORD ReadMeasurementSystem(UiSession* ui) {
  if (!ui) return 0;
  ui->measurementSystem = 0;
  CapabilityFlags flags{{ui->capabilityWords[0], ui->capabilityWords[1]}};
  WCHAR text[8] = {};
  // Without capability bit 0x800000 the locale is not asked and the result stays 0. With it,
  // LOCALE_IMEASURE answers "1" for the U.S. system and "0" for metric.
  if (TestCapabilityFlag(&flags, 0x800000) && GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, text, 8) > 0) {
    ui->measurementSystem = text[0] == u'1' ? 1 : 0;
  }
  return ui->measurementSystem;
}

WORD GetMeasurementSystem(const UiSession* ui) { return ui ? ui->measurementSystem : 0; }
// Call it after ReadMeasurementSystem, whose result it copies. SetDisplayedUnit changes only the
// displayed unit, so this brings the measured one back.
void ResetDisplayedUnit(UiSession* ui) {
  if (ui) ui->displayedUnit = ui->measurementSystem;
}
void SetDisplayedUnit(UiSession* ui, WORD unit) {
  if (ui) ui->displayedUnit = unit;
}
WORD GetCaptionFeature(const UiSession* ui) { return ui ? ui->captionFeature : 0; }
void SetCaptionFeature(UiSession* ui, WORD feature) {
  if (ui) ui->captionFeature = feature;
}
HWND GetTooltipWindow(const UiSession* ui, WORD dialogType) {
  // There are two slots: 0 for sheet pages and 1 shared by the other dialog types.
  // SetTooltipWindow picks the slot in the same way.
  return ui ? ui->tooltips[dialogType == UI_DIALOG_SHEET_PAGE ? 0 : 1] : nullptr;
}
void SetTooltipWindow(UiSession* ui, WORD dialogType, HWND tooltip) {
  if (ui) ui->tooltips[dialogType == UI_DIALOG_SHEET_PAGE ? 0 : 1] = tooltip;
}
LPCWSTR GetSessionText(const UiSession* ui) { return ui ? ui->sessionText : nullptr; }

BOOL SetSessionText(UiSession* ui, LPCWSTR text) {
  if (!ui || !text) return FALSE;
  // Measures the text in the ANSI code page, where a character can take more than one byte, so a
  // text may be refused although its character count would fit.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0 || bytes > UI_SESSION_TEXT_CHARS) return FALSE;  // the terminator counts: under 128 bytes
  const size_t length = std::char_traits<char16_t>::length(text);
  if (length >= UI_SESSION_TEXT_CHARS) return FALSE;
  std::memcpy(ui->sessionText, text, (length + 1) * sizeof(WCHAR));
  return TRUE;
}

DWORD GetNotificationHandled(const UiSession* ui) { return ui ? ui->notificationHandled : 0; }
void SetNotificationHandled(UiSession* ui, DWORD handled) {
  if (ui) ui->notificationHandled = handled;
}
// -1 stands for a null session as well as for no active page, the value CreateUiSession sets.
LONG GetActivePageIndex(const UiSession* ui) { return ui ? ui->activePage : -1; }
PageItemTables* GetPageItemTablesIndex(const UiSession* ui) { return ui ? ui->pageTables : nullptr; }
KeyedList* GetOptionListCache(const UiSession* ui) {
  return ui && ui->pageTables ? ui->pageTables->optionListCache : nullptr;
}

ControlRecord* FindControlRecord(UiSession* ui, HWND control) {
  if (!ui || !control) return nullptr;
  for (ControlRecord* record = ui->controlRecords; record; record = record->next) {
    if (record->window == control) return record;
  }
  return nullptr;
}

ControlRecord* AddControlRecord(UiSession* ui, HWND control, LONG controlId) {
  if (!ui || !control) return nullptr;
  auto* record = static_cast<ControlRecord*>(GlobalAlloc(GPTR, sizeof(ControlRecord)));
  if (!record) return nullptr;
  record->controlId = controlId;
  record->window = control;
  // New records go to the head, so with two records for one window the newer is found and removed
  // first.
  record->next = ui->controlRecords;
  ui->controlRecords = record;
  return record;
}

BOOL RemoveControlRecord(UiSession* ui, HWND control) {
  if (!ui || !control) return FALSE;
  // Walks over the links rather than the records, so that removing the head needs no special case.
  for (ControlRecord** link = &ui->controlRecords; *link; link = &(*link)->next) {
    if ((*link)->window == control) {
      ControlRecord* record = *link;
      *link = record->next;
      if (record->first) DeleteObject(record->first);
      if (record->second) DeleteObject(record->second);
      GlobalFree(record);
      return TRUE;
    }
  }
  return FALSE;
}

// Returns a copy that the caller releases with FreePortName, so it stays usable after the session
// is gone.
LPWSTR ReadPortName(const UiSession* ui) { return ui ? CopyText(ui->portName) : nullptr; }
void FreePortName(LPWSTR name) {
  if (name) GlobalFree(name);
}
