// The pages and dialogs of the driver's sheets as static tables: each dialog
// has a dialog index (1 to 49), a template of the resource module, a dialog
// procedure and a control table. The sheet's page list is flattened (each
// page followed by its sub-dialogs) and turned into PROPSHEETPAGEW records;
// the page item tables map a dialog index to its control table.
#pragma once

#include <windows.h>
#include <win/commctrl.h>

#include "kemaro/ui/keyed-list.h"

struct ItemTable;          // the control table of one dialog (controls header)
struct ControlDescriptor;  // one control (controls header)
struct UiSession;

#define UI_DIALOG_SLOTS 50
#define UI_NO_STRING (-3)     // string id -3: none
#define UI_NO_DIALOG (-4)     // dialog index -4: a record that names none

// Dialog types.
#define UI_DIALOG_SHEET_PAGE 1
#define UI_DIALOG_NESTED_PAGE 3
#define UI_DIALOG_MODAL 4

struct PageEntry;

// A page of a sheet.
struct DialogDescriptor {
  ULONGLONG templateId;
  DLGPROC procedure;
  LONG dialogIndex;
  LONG titleStringId;       // UI_NO_STRING = none
  ULONGLONG titleFeatureId; // 0 = none; the model feature of this id names the page
  const PageEntry* const* subDialogs;
  WORD subDialogCount;
};

// One dialog that has a control table.
struct PageEntry {
  LONG dialogIndex;
  ItemTable* controls;
  const DialogDescriptor* descriptor;  // sheet pages only; null for sub-dialogs
};

// The 32-byte record of a sub-dialog inside a push button's parameter block.
struct SubDialogRecord {
  ULONGLONG templateId;
  DLGPROC procedure;
  LONG dialogIndex;     // UI_NO_DIALOG when the record names none
  LONG titleStringId;   // UI_NO_STRING none
  ULONGLONG titleFeatureId;
};
static_assert(sizeof(SubDialogRecord) == 32);

// One per UI session: dialog index -> control table, and the option-list
// cache (a keyed list by setting id) shared by all windows of the session.
struct PageItemTables {
  ItemTable* slots[UI_DIALOG_SLOTS];
  KeyedList* optionListCache;
};

// The variant of a page the model uses (monochrome page 3, page 46 for 5).
const PageEntry* SelectPageVariant(const PageEntry* entry, const UiSession* ui);
// Each entry followed by its direct sub-dialogs; a new array (delete[]), count out.
const PageEntry** FlattenPageTree(const PageEntry* const* entries, DWORD count, DWORD* flattened);
const PageEntry** AllocSheetPageList(WORD sheetKind, const UiSession* ui, DWORD* count);
BOOL FillSheetPageList(WORD sheetKind, const UiSession* ui, const PageEntry** list, DWORD count);
// PROPSHEETPAGEW records of the entries that are sheet pages (delete[]).
PROPSHEETPAGEW* BuildPropSheetPages(const PageEntry* const* list, UiSession* ui, DWORD count, DWORD* pages);
PageItemTables* BuildPageItemTables(const PageEntry* const* list, DWORD count);
void FreePageItemTables(PageItemTables** tables);
BOOL AllocPageTitles(UiSession* ui, DWORD count);
void FreePageTitles(UiSession* ui);

// Index access by any window of the sheet; an index above 49 gives nothing.
ItemTable* GetPageItemTableOf(HWND window, LONG dialogIndex);
ControlDescriptor* GetPageItems(HWND window, LONG dialogIndex);
LONG GetPageItemCount(HWND window, LONG dialogIndex);  // -1 when there is none
BOOL GetPageItemTable(HWND window, LONG dialogIndex, ControlDescriptor** controls, LONG* count);

// The driver's help file: an owned copy of pHelpFile (GetPrinterDriverW level 3), or null.
LPWSTR GetDriverHelpFile(HANDLE printer);
BOOL LoadHelpFileName(UiSession* ui);

// The page lists the sheets are built from. Until the real pages are
// registered, the framework's own small page table stands in.
struct SheetPageTable {
  const PageEntry* const* pages;
  DWORD count;
};
// Replaces the page list of a sheet kind (1 device, 2 document); null restores the built-in one.
void SetSheetPageTable(WORD sheetKind, const SheetPageTable* table);
const SheetPageTable* GetSheetPageTable(WORD sheetKind);
