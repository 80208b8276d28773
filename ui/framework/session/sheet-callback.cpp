// The property-sheet callback of both sheet exports: it builds the UI
// session and the pages on PROPSHEETUI_REASON_INIT, answers the header
// request and frees everything on PROPSHEETUI_REASON_DESTROY; and the start
// of the property-sheet host for the exports that show a sheet themselves.
#include <windows.h>

#include <new>
#include <win/compstui.h>
#include <win/spooler.h>

#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>

#include "kemaro/ui/page-list.h"
#include "kemaro/ui/settings-report.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"
#include "session/session-internal.h"

namespace {

constexpr WORD kIconId = 64082;

// Frees what a failed INIT built; the pages the host took are the host's.
LONG FailInit(SheetSession* main, const PageEntry** list, PROPSHEETPAGEW* records) {
  delete[] list;
  delete[] records;
  FreeUiSession(main);
  return -1;
}

LONG Init(WORD kind, PROPSHEETUI_INFO* info, LPVOID header, LPFNPSPCALLBACKW pageCallback) {
  SheetSession* main = nullptr;
  HANDLE printer = nullptr;
  if (kind == UI_SHEET_DOCUMENT) {
    auto* document = static_cast<DOCUMENTPROPERTYHEADER*>(header);
    printer = document->hPrinter;
    main = CreateUiSession(printer, document->pdmIn, document->fMode);
  } else if (kind == UI_SHEET_DEVICE) {
    printer = static_cast<DEVICEPROPERTYHEADER*>(header)->hPrinter;
    main = CreateUiSession(printer, nullptr, 0);
  }
  if (!main) return -1;
  UiSession* ui = main->ui;
  if (!ui->model) ui->model = ModelOpen(printer);
  if (!ui->model) return FailInit(main, nullptr, nullptr);
  ui->hostCallback = info->pfnComPropSheet;
  ui->hostSheet = info->hComPropSheet;
  if (kind == UI_SHEET_DOCUMENT) {
    const DWORD fMode = static_cast<DOCUMENTPROPERTYHEADER*>(header)->fMode;
    ui->sheetMode = (fMode & DM_USER_DEFAULT) ? UI_MODE_DOCUMENT_DEFAULTS : UI_MODE_DOCUMENT;
    ui->mayChange = (fMode & DM_NOPERMISSION) ? 0 : 1;
  } else {
    ui->sheetMode = UI_MODE_DEVICE;
    ui->mayChange = (static_cast<DEVICEPROPERTYHEADER*>(header)->Flags & DPS_NOPERMISSION) ? 0 : 1;
  }
  if (!LoadModelCapabilities(ui)) return FailInit(main, nullptr, nullptr);
  ReadMeasurementSystem(ui);
  ResetDisplayedUnit(ui);

  DWORD count = 0;
  const PageEntry** list = AllocSheetPageList(kind, ui, &count);
  if (!list || !FillSheetPageList(kind, ui, list, count)) return FailInit(main, list, nullptr);
  DWORD pages = 0;
  PROPSHEETPAGEW* records = BuildPropSheetPages(list, ui, count, &pages);
  if (!records) return FailInit(main, list, nullptr);
  ui->pageHandles = new (std::nothrow) LONG_PTR[pages]();
  if (!ui->pageHandles) return FailInit(main, list, records);
  ui->pageCount = pages;
  bool added = true;
  for (DWORD i = 0; i < pages && added; ++i) {
    PROPSHEETPAGEW& record = records[i];
    record.dwSize = sizeof(PROPSHEETPAGEW);
    record.dwFlags |= PSP_USECALLBACK;
    record.hInstance = GetResourceModule();
    record.lParam = reinterpret_cast<LPARAM>(main);
    record.pfnCallback = pageCallback;
    HPROPSHEETPAGE page = CreatePropertySheetPageW(&record);
    if (!page) {
      added = false;
      break;
    }
    ui->pageHandles[i] = ui->hostCallback(ui->hostSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                          reinterpret_cast<LPARAM>(page), 0);
    if (!ui->pageHandles[i]) {
      // A page the host refused stays the caller's to destroy.
      DestroyPropertySheetPage(page);
      added = false;
    }
  }
  if (!added) return FailInit(main, list, records);
  LoadHelpFileName(ui);
  ui->pageTables = BuildPageItemTables(list, count);
  if (!ui->pageTables) return FailInit(main, list, records);
  delete[] list;
  delete[] records;
  DWORD unitFlags[2] = {};
  GetUnitModeFlags(ui, unitFlags);
  // The settings that entered the sheet are checked against the model; what
  // the check changed is shown once, at the sheet's first background erase.
  // A check that fails leaves the settings as they came and the sheet opens.
  SettingsSnapshot* working = main->working;
  if (IsSettingsSnapshotValid(working)) {
    FreeVerifyReport(&ui->report);
    VerifySettings(GetResourceModule(), ui->printer, ui->model, working->settings, working->printerData, TRUE,
                   VERIFY_CONFLICTS | VERIFY_SIZE_RULES, (ui->sheetMode & 1) ? TRUE : FALSE,
                   VERIFY_MESSAGE_SHEET_START, unitFlags, nullptr, &ui->report);
  }
  info->UserData = reinterpret_cast<ULONG_PTR>(main);
  info->Result = 0;
  return 1;
}

}  // namespace

// The favorites pages' saving of the last-used settings (ui/pages/favorites).
void SaveLastUsedSettings(UiSession* ui, LPBYTE settings, LPBYTE printerData, BOOL applied);

LONG PropertySheetUiCallback(WORD kind, PROPSHEETUI_INFO* info, LPARAM lParam, LPVOID header,
                             LPFNPSPCALLBACKW pageCallback) {
  if (!info) return -1;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      if (!header) return -1;
      return Init(kind, info, header, pageCallback);
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* infoHeader = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      if (!infoHeader || !header) return -1;
      infoHeader->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      infoHeader->hInst = GetResourceModule();
      infoHeader->IconID = kIconId;
      infoHeader->pTitle = kind == UI_SHEET_DOCUMENT ? static_cast<DOCUMENTPROPERTYHEADER*>(header)->pszPrinterName
                                                     : static_cast<DEVICEPROPERTYHEADER*>(header)->pszPrinterName;
      if (!infoHeader->pTitle && info->UserData) {
        infoHeader->pTitle = reinterpret_cast<SheetSession*>(info->UserData)->ui->printerName;
      }
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: {
      auto* main = reinterpret_cast<SheetSession*>(info->UserData);
      if (!main) return -1;
      // The last-used settings go into favorite slot 2 (the favorites
      // pages bring the store) and the favorites list goes; the page item
      // tables go with the session.
      {
        const bool ok = main->ui && main->ui->applied;
        SettingsSnapshot* used = IsSettingsSnapshotValid(main->applied) ? main->applied : main->working;
        SaveLastUsedSettings(main->ui, used ? used->settings : nullptr, used ? used->printerData : nullptr, ok);
      }
      FreeUiSession(main);
      info->UserData = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      if (!info->UserData) return -1;
      info->Result = 0;
      return 0;
    default:
      return -1;
  }
}

LONG CallCommonPropertySheetUI(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, LPDWORD result) {
  HMODULE host = LoadLibraryW(u"compstui.dll");
  if (!host) return -1;
  auto run = reinterpret_cast<LONG (*)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD)>(
      GetProcAddress(host, "CommonPropertySheetUIW"));
  LONG answer = run ? run(owner, callback, lParam, result) : -1;
  FreeLibrary(host);
  return answer;
}
