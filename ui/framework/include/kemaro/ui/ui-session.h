// The UI session: the state of one open property sheet of the user
// interface library, and the settings snapshots and sheet sessions that the
// sheet's pages and sub-dialogs edit. The driver core reads and fills a few
// members (the fax data, the TrueType font list) and the framework's unit
// services read the capability words and the measurement system.
#pragma once

#include <windows.h>
#include <win/compstui.h>

#include "kemaro/ui/keyed-list.h"

struct ModelHandle;
struct PageItemTables;

// Texts A and B of the session's fax data, in characters with the
// terminator: text A holds at most 40 characters; text B fills the rest of
// the fax record's header (offsets 100 to 1,442).
#define UI_FAX_TEXT_A_CHARS 41
#define UI_FAX_TEXT_B_CHARS 671
#define UI_FAX_DESTINATION_BYTES 742

// The fax data of a session: two texts and the destinations, each an
// allocated 742-byte copy (GlobalAlloc) that the list owns, the last one
// added at the front.
struct UiFaxData {
  WCHAR textA[UI_FAX_TEXT_A_CHARS];
  WCHAR textB[UI_FAX_TEXT_B_CHARS];
  KeyedList* destinations;
};

// One TrueType font of the list, in the order of enumeration.
struct TrueTypeFontNode {
  TrueTypeFontNode* next;
  LPWSTR name;      // allocated full font name
  WORD substitute;  // the font substitution dialog's choice: 0 none, n printer font n - 1
};

// Printer font names of the font substitution dialog, 33 units each.
#define UI_PRINTER_FONT_NAME_CHARS 33

// The TrueType font list of a session, with the font substitution table and
// the printer font names that are freed with it.
struct TrueTypeFontList {
  HDC dc;                    // the device context of the enumeration
  WORD count;
  TrueTypeFontNode* first;
  DWORD status;              // 1 while names could be added; cleared when one could not
  WORD totalBytes;           // bytes of the names with their terminators
  LPWSTR substitutionTable;  // font substitution list (multi-string), freed with FreeIfSet
  WORD printerFontCount;
  LPWSTR printerFontNames;   // printerFontCount x UI_PRINTER_FONT_NAME_CHARS units
};

// Sizes of the two buffers every snapshot holds.
#define UI_SETTINGS_BUFFER_BYTES 5368
#define UI_PRINTER_DATA_BYTES 4472
#define UI_SESSION_TEXT_CHARS 128
#define UI_HELP_FILE_CHARS 260

// Sheet kinds of the property-sheet callback.
#define UI_SHEET_DEVICE 1
#define UI_SHEET_DOCUMENT 2

// Sheet modes: bit 0x20 one document, 0x10 defaults; low bits 1 document, 2 device.
#define UI_MODE_DOCUMENT 0x21
#define UI_MODE_DOCUMENT_DEFAULTS 0x11
#define UI_MODE_DEVICE 0x12

// One set of settings that a sheet edits. Valid when both buffers are present.
struct SettingsSnapshot {
  LPBYTE settings;     // owned, 5,368 bytes: the driver DEVMODE (1,532) and the settings extension
  LPBYTE printerData;  // owned, 4,472 bytes
  WORD extraLength;
  LPBYTE extra;        // owned TMBINFO payload of the stored extension records, or null
};

struct UiSession;
struct StampFontList;  // ui-utilities.h

// The settings one sheet or open sub-dialog edits; DWLP_USER of each of its windows.
struct SheetSession {
  UiSession* ui;  // not owned
  SettingsSnapshot* working;
  SettingsSnapshot* start;
  SettingsSnapshot* applied;  // empty (invalid) until the first commit
  HWND parent;                // the opener; for the main session the property sheet window
  KeyedList* controlData[3];  // per-control data of kinds 0, 1 and 2
  // The selection table (one record per control and window) and the
  // option-state table (one list per setting).
  struct SelectionTables {
    KeyedList* selections;
    KeyedList* optionStates;
  }* tables;
};

// One per-control record of the session: a control's device context or
// GDI objects, deleted with the record.
struct ControlRecord {
  LONG controlId;
  HGDIOBJ first;   // a device context or a GDI object
  HGDIOBJ second;
  LONG value1;
  LONG value2;
  ControlRecord* next;
  HWND window;
};

// The settings check's report: at most two texts, shown once.
struct SettingsReport {
  LPWSTR texts[2];
};

struct UiSession {
  LPWSTR printerName;  // owned
  HANDLE printer;      // the caller's handle, not owned
  DWORD setting8201Default;
  ModelHandle* model;  // owned
  DWORD applied;       // 1 once the host was told CPSUI_OK
  PFNCOMPROPSHEET hostCallback;
  HANDLE hostSheet;
  LONG_PTR* pageHandles;  // owned, pageCount entries
  DWORD pageCount;
  DWORD mayChange;
  // Page state: each member is read only by its page.
  LPVOID documentPage3;
  LPVOID userPaperSizes;
  LPVOID previewRecord;
  WNDPROC savedProcedures[4];
  DWORD stampWords[2];
  TrueTypeFontList* fontList;
  SettingsReport* report;  // owned
  WNDPROC stampSavedProcedure;
  DWORD changeGuard;       // 1 while a control change is applied
  LPWSTR portName;         // owned
  WORD sheetMode;
  // The model's two capability words (table 26 and element 0 of table 39).
  DWORD capabilityWords[2];
  LPWSTR registryPath;  // owned
  LPVOID documentPage2;
  WORD displayedUnit;
  // 0 metric, 1 U.S.
  WORD measurementSystem;
  WCHAR helpFile[UI_HELP_FILE_CHARS];
  DWORD notificationHandled;
  DWORD warningsShown;
  PageItemTables* pageTables;  // owned
  LPVOID favorites;            // owned by the favorites code
  LONG activePage;
  ControlRecord* controlRecords;  // owned
  LPVOID pictureTooltips;
  WORD captionFeature;
  LPWSTR* pageTitles;  // owned, null-terminated
  HWND tooltips[2];    // [0] sheet pages, [1] the other dialogs
  WCHAR sessionText[UI_SESSION_TEXT_CHARS];
  LPVOID summaryIcons;
  UiFaxData fax;
  SheetSession* mainSession;  // the sheet's own session, freed with the UI session
  // The stamp page's font families (a StampFontList) while the page is
  // active; the page frees it when it is left, the session at the latest.
  StampFontList* stampFonts;
  // The stamp dialogs: the stamp name the new-stamp dialog opened with
  // (owned, 33 characters, only while that dialog is open), the bold and
  // italic fonts of the style check boxes (while a stamp or annotation
  // dialog is active) and the page's edit flag (set when one of them opens).
  LPWSTR stampNameBuffer;
  HFONT stampStyleFonts[2];
  DWORD stampPageEdit;
};

// Snapshots.
SettingsSnapshot* InitSettingsSnapshot();  // both buffers allocated and zeroed, or null
void FreeSettingsSnapshot(SettingsSnapshot* snapshot);
BOOL IsSettingsSnapshotValid(const SettingsSnapshot* snapshot);
// target := source (5,368 and 4,472 bytes, a new copy of the extra block); 0 on failure.
BOOL CopySettingsSnapshot(SettingsSnapshot* target, const SettingsSnapshot* source);
void FreeSheetSnapshots(SheetSession* session);

// Sessions.
SheetSession* CreateUiSession(HANDLE printer, const DEVMODEW* devmodeIn, DWORD fMode);
void FreeUiSession(SheetSession* mainSession);
SheetSession* CreateSheetSession(HWND parent, UiSession* ui, const SettingsSnapshot* start,
                                 const SettingsSnapshot* parentApplied);
void FreeSheetSession(SheetSession** session);
// working := applied when that is valid and toStart is 0, else working := start.
BOOL RevertSheetSettings(SheetSession* session, BOOL toStart);
// applied := working (allocated on first use); 0 on failure.
BOOL CommitSheetSettings(SheetSession* session);

// Window accessors: any window of the sheet or of its dialogs.
SheetSession* GetSheetSession(HWND window);
UiSession* GetUiSession(HWND window);
BOOL GetWindowSettingsBuffers(HWND window, LPBYTE* settings, LPBYTE* printerData);
BOOL GetWindowSavedSettingsBuffers(HWND window, LPBYTE* settings, LPBYTE* printerData);

// UI session accessors: each takes the session, or null (then 0 or null).
ModelHandle* GetModelHandle(const UiSession* ui);
LPCWSTR GetHelpFileName(const UiSession* ui);
BOOL LoadModelCapabilities(UiSession* ui);
const DWORD* GetModelCapabilities(const UiSession* ui);
WORD ReadMeasurementSystem(UiSession* ui);
WORD GetMeasurementSystem(const UiSession* ui);
void ResetDisplayedUnit(UiSession* ui);
void SetDisplayedUnit(UiSession* ui, WORD unit);
WORD GetCaptionFeature(const UiSession* ui);
void SetCaptionFeature(UiSession* ui, WORD feature);
HWND GetTooltipWindow(const UiSession* ui, WORD dialogType);
void SetTooltipWindow(UiSession* ui, WORD dialogType, HWND tooltip);
LPCWSTR GetSessionText(const UiSession* ui);
BOOL SetSessionText(UiSession* ui, LPCWSTR text);  // refused when its ANSI form is 128 bytes or more
DWORD GetNotificationHandled(const UiSession* ui);
void SetNotificationHandled(UiSession* ui, DWORD handled);
LONG GetActivePageIndex(const UiSession* ui);
PageItemTables* GetPageItemTablesIndex(const UiSession* ui);
KeyedList* GetOptionListCache(const UiSession* ui);
ControlRecord* FindControlRecord(UiSession* ui, HWND control);
ControlRecord* AddControlRecord(UiSession* ui, HWND control, LONG controlId);
BOOL RemoveControlRecord(UiSession* ui, HWND control);
LPWSTR ReadPortName(const UiSession* ui);  // an owned copy; FreePortName
void FreePortName(LPWSTR name);

// The property-sheet callback body of both sheet exports; kind UI_SHEET_*.
LONG PropertySheetUiCallback(WORD kind, PROPSHEETUI_INFO* info, LPARAM lParam, LPVOID header,
                             LPFNPSPCALLBACKW pageCallback);
// Runs compstui's CommonPropertySheetUIW; -1 when it cannot be reached.
LONG CallCommonPropertySheetUI(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, LPDWORD result);
// Every paper of the model as a spooler form; 0 when adding one failed.
BOOL RegisterCustomForms(HANDLE printer, ModelHandle* model);
