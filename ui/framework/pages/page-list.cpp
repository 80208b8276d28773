// The page lists of the two sheets and the table of every dialog of the
// driver's sheets, flattened per sheet and turned into PROPSHEETPAGEW
// records; the 50-slot index from dialog index to control table.
//
// A page of the list takes part only when the resource module holds its
// template; a page whose template is missing is replaced by the
// framework's stand-in page of its dialog index where there is one
// (templates 3901 for page 13 and 3902 for page 5), so that each sheet
// shows its pages as they come.
#include <windows.h>
#include <win/commctrl.h>

#include <cstring>
#include <new>
#include <string>
#include <new>

#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"

// The stand-in pages' control tables, from the controls folder when it
// provides them (a weak reference: a page without table has no controls).
extern ItemTable g_StandInSettingsItems __attribute__((weak));
extern ItemTable g_StandInDeviceItems __attribute__((weak));

// The control table of each dialog index, from the page's own folder when
// it is built (weak references again: g_DialogItems<index>, and
// g_DialogItems3Mono for the monochrome colour page). A page brings its
// template, its strings and its table; the list below stays as it is.
#define DIALOG_ITEMS(index) extern ItemTable g_DialogItems##index __attribute__((weak));
// The argument is pasted into the symbol name, which is why 3Mono works here. A table that no
// linked object defines has a null address, so its entry below carries null controls.
DIALOG_ITEMS(1) DIALOG_ITEMS(2) DIALOG_ITEMS(3) DIALOG_ITEMS(3Mono) DIALOG_ITEMS(4) DIALOG_ITEMS(5) DIALOG_ITEMS(6)
DIALOG_ITEMS(8) DIALOG_ITEMS(10) DIALOG_ITEMS(11) DIALOG_ITEMS(13) DIALOG_ITEMS(14) DIALOG_ITEMS(17)
DIALOG_ITEMS(18) DIALOG_ITEMS(19) DIALOG_ITEMS(23) DIALOG_ITEMS(24) DIALOG_ITEMS(25) DIALOG_ITEMS(26)
DIALOG_ITEMS(27) DIALOG_ITEMS(28) DIALOG_ITEMS(29) DIALOG_ITEMS(40) DIALOG_ITEMS(41) DIALOG_ITEMS(46)
DIALOG_ITEMS(47)
DIALOG_ITEMS(16) DIALOG_ITEMS(22) DIALOG_ITEMS(35) DIALOG_ITEMS(36) DIALOG_ITEMS(42) DIALOG_ITEMS(43) DIALOG_ITEMS(44)
#undef DIALOG_ITEMS

// The paper page's procedure (ui/pages/paper).
INT_PTR CALLBACK PaperPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

// Every table-driven procedure passes its fixed dialog index and type to
// the dispatcher.
template <LONG Index, WORD Type>
INT_PTR CALLBACK TableProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, Index, Type);
}

// The null descriptor marks an entry that is not a tab: BuildPropSheetPages skips it, while
// BuildPageItemTables still files its controls under the dialog index.
#define SUB(index, type) const PageEntry kSub##index{index, &g_DialogItems##index, nullptr};
// Sub-dialogs: nested-sheet pages (3) and modal dialogs (4).
SUB(11, 3) SUB(14, 3) SUB(26, 3) SUB(27, 3) SUB(28, 3) SUB(29, 3)
SUB(4, 4) SUB(8, 4) SUB(10, 4) SUB(18, 4) SUB(19, 4) SUB(23, 4) SUB(24, 4) SUB(25, 4)
SUB(40, 4) SUB(41, 4) SUB(47, 4)
SUB(16, 4) SUB(22, 4) SUB(35, 4) SUB(36, 4) SUB(42, 4) SUB(43, 4) SUB(44, 4)
#undef SUB

// Page 1's sub-dialogs: the margin and shift sheet (14, 29, 28), the layout
// dialog (16), the job types' detail dialogs (22, 42, 43, 44) and the
// favorites dialogs (35, 36).
const PageEntry* const kPage1Subs[] = {&kSub14, &kSub28, &kSub29, &kSub16, &kSub22,
                                       &kSub35, &kSub36, &kSub42, &kSub43, &kSub44};
// Dialogs 14, 28 and 29 are listed under page 1 too; the repeated entries share one slot each in
// BuildPageItemTables.
const PageEntry* const kPage2Subs[] = {&kSub14, &kSub28, &kSub29, &kSub10, &kSub40, &kSub41};
const PageEntry* const kPage3Subs[] = {&kSub11, &kSub26, &kSub27};
const PageEntry* const kPage17Subs[] = {&kSub18, &kSub19, &kSub25};
const PageEntry* const kPage13Subs[] = {&kSub4, &kSub8};
const PageEntry* const kPage5Subs[] = {&kSub23, &kSub24};
const PageEntry* const kPage46Subs[] = {&kSub47, &kSub23, &kSub24};

template <size_t N>
constexpr WORD CountOf(const PageEntry* const (&)[N]) {
  return static_cast<WORD>(N);
}

// With UI_NO_STRING and feature id 0, BuildPropSheetPages sets no title and the tab shows the
// caption of its dialog template.
const DialogDescriptor kPage1Dialog{520, PaperPageProc, 1, UI_NO_STRING, 0, kPage1Subs, CountOf(kPage1Subs)};
const DialogDescriptor kPage2Dialog{521, TableProc<2, 1>, 2, UI_NO_STRING, 0, kPage2Subs, CountOf(kPage2Subs)};
const DialogDescriptor kPage3Dialog{505, TableProc<3, 1>, 3, UI_NO_STRING, 0, kPage3Subs, CountOf(kPage3Subs)};
// Keeps dialog index 3 with another template and no sub-dialogs, so the monochrome page uses the
// same slot and procedure arguments as the colour page.
const DialogDescriptor kPage3MonoDialog{537, TableProc<3, 1>, 3, UI_NO_STRING, 0, nullptr, 0};
// Without a title string but with feature id 0x901E, the tab takes that feature's name from the
// model.
const DialogDescriptor kPage17Dialog{524,         TableProc<17, 1>, 17, UI_NO_STRING, 0x901E,
                                     kPage17Subs, CountOf(kPage17Subs)};
const DialogDescriptor kPage13Dialog{504, TableProc<13, 1>, 13, UI_NO_STRING, 0, kPage13Subs, CountOf(kPage13Subs)};
const DialogDescriptor kPage5Dialog{501, TableProc<5, 1>, 5, UI_NO_STRING, 0, kPage5Subs, CountOf(kPage5Subs)};
const DialogDescriptor kPage46Dialog{3580,        TableProc<46, 1>, 46, UI_NO_STRING, 0,
                                     kPage46Subs, CountOf(kPage46Subs)};
const DialogDescriptor kPage6Dialog{503, TableProc<6, 1>, 6, UI_NO_STRING, 0, nullptr, 0};

const PageEntry kPage1{1, &g_DialogItems1, &kPage1Dialog};
const PageEntry kPage2{2, &g_DialogItems2, &kPage2Dialog};
const PageEntry kPage3{3, &g_DialogItems3, &kPage3Dialog};
const PageEntry kPage3Mono{3, &g_DialogItems3Mono, &kPage3MonoDialog};
const PageEntry kPage17{17, &g_DialogItems17, &kPage17Dialog};
const PageEntry kPage13{13, &g_DialogItems13, &kPage13Dialog};
const PageEntry kPage5{5, &g_DialogItems5, &kPage5Dialog};
const PageEntry kPage46{46, &g_DialogItems46, &kPage46Dialog};
const PageEntry kPage6{6, &g_DialogItems6, &kPage6Dialog};

// The order here is the order in which the tabs are built. The variants kPage3Mono and kPage46 are
// not listed, since SelectPageVariant puts them in the place of kPage3 and kPage5.
const PageEntry* const kDocumentPages[] = {&kPage1, &kPage2, &kPage3, &kPage17, &kPage13};
const PageEntry* const kDevicePages[] = {&kPage5, &kPage6};
const SheetPageTable kDocumentTable{kDocumentPages, 5};
const SheetPageTable kDeviceTable{kDevicePages, 2};

// The stand-ins.
const DialogDescriptor kStandInSettingsDialog{3901, TableProc<13, 1>, 13, UI_NO_STRING, 0, nullptr, 0};
const DialogDescriptor kStandInDeviceDialog{3902, TableProc<5, 1>, 5, UI_NO_STRING, 0, nullptr, 0};
const PageEntry kStandInSettings{13, &g_StandInSettingsItems, &kStandInSettingsDialog};
const PageEntry kStandInDevice{5, &g_StandInDeviceItems, &kStandInDeviceDialog};
// The stand-in of a page, by the dialog index it stands in for.
const PageEntry* StandInFor(LONG dialogIndex) {
  switch (dialogIndex) {
    case 13:
      return &kStandInSettings;
    case 5:
    // The variant is chosen before the template is looked for, so page 5 may arrive here as 46.
    case 46:
      return &kStandInDevice;
    default:
      return nullptr;
  }
}

// Indexed by sheet kind less one: slot 0 for the device sheet, slot 1 for the document sheet. Null
// means the built-in table.
const SheetPageTable* g_override[2] = {nullptr, nullptr};

bool HasTemplate(const PageEntry* entry) {
  if (!entry || !entry->descriptor) return false;
  HMODULE module = GetResourceModule();
  return module && FindResourceW(module, MAKEINTRESOURCEW(entry->descriptor->templateId), RT_DIALOG);
}

bool Capability(const UiSession* ui, DWORD value) {
  if (!ui) return false;
  CapabilityFlags flags{{ui->capabilityWords[0], ui->capabilityWords[1]}};
  return TestCapabilityFlag(&flags, value);
}

// The model's colour type: 2 when the core's colour kind is 1 (monochrome).
WORD ModelColorType(const UiSession* ui) {
  // 0 is neither type, so without a model SelectPageVariant keeps the colour page.
  if (!ui || !ui->model) return 0;
  return GetModelColorKind(ui->model) == 1 ? 2 : 1;
}

// The pages of a sheet kind as they are shown: each page of the list (a
// registered table's pages as they are), or its stand-in while its
// template is missing.
DWORD SheetPages(WORD kind, const UiSession* ui, const PageEntry** pages, DWORD capacity) {
  // Must come first, since the kind less one indexes g_override below.
  if (kind != UI_SHEET_DEVICE && kind != UI_SHEET_DOCUMENT) return 0;
  const SheetPageTable* table = GetSheetPageTable(kind);
  DWORD count = 0;
  for (DWORD i = 0; i < table->count && count < capacity; ++i) {
    const PageEntry* entry = SelectPageVariant(table->pages[i], ui);
    // For the built-in document sheet without any templates, pages 1, 2, 3 and 17 drop out and
    // page 13 becomes kStandInSettings.
    if (g_override[kind - 1] || HasTemplate(entry)) {
      pages[count++] = entry;
    } else if (const PageEntry* standIn = entry ? StandInFor(entry->dialogIndex) : nullptr) {
      pages[count++] = standIn;
    }
  }
  return count;
}

// AllocSheetPageList and FillSheetPageList must share this limit, or their page counts could
// differ.
constexpr DWORD kMaxPages = 16;

}  // namespace

// Keeps the pointer, not a copy, so the table must outlive its use. Null brings the built-in table
// back; other kinds are ignored.
void SetSheetPageTable(WORD sheetKind, const SheetPageTable* table) {
  if (sheetKind == UI_SHEET_DEVICE || sheetKind == UI_SHEET_DOCUMENT) g_override[sheetKind - 1] = table;
}

// Never returns null: every kind other than the device one gets the document table.
const SheetPageTable* GetSheetPageTable(WORD sheetKind) {
  if (sheetKind == UI_SHEET_DEVICE) return g_override[0] ? g_override[0] : &kDeviceTable;
  return g_override[1] ? g_override[1] : &kDocumentTable;
}

// Compares addresses, not dialog indexes, so another entry with index 3 or 5 passes through
// unchanged.
const PageEntry* SelectPageVariant(const PageEntry* entry, const UiSession* ui) {
  if (!entry) return nullptr;
  if (entry == &kPage3 && ModelColorType(ui) == 2) return &kPage3Mono;
  if (entry == &kPage5 && Capability(ui, 0x2000000)) return &kPage46;
  return entry;
}

// Counts, allocates, then fills, with each page directly followed by its sub-dialogs. kPage5 and
// kPage6 give 3 + 1 = 4 entries: 5, 23, 24, 6. Goes one level deep and skips null entries. The
// caller releases the list with delete[].
const PageEntry** FlattenPageTree(const PageEntry* const* entries, DWORD count, DWORD* flattened) {
  if (flattened) *flattened = 0;
  if (!entries || !flattened) return nullptr;
  DWORD total = 0;
  for (DWORD i = 0; i < count; ++i) {
    if (!entries[i]) continue;
    total += 1 + (entries[i]->descriptor ? entries[i]->descriptor->subDialogCount : 0);
  }
  // At least one slot, so an empty tree still returns a list and null is left for bad arguments or
  // lack of memory.
  auto* list = new (std::nothrow) const PageEntry*[total ? total : 1];
  if (!list) return nullptr;
  DWORD n = 0;
  for (DWORD i = 0; i < count; ++i) {
    const PageEntry* entry = entries[i];
    if (!entry) continue;
    list[n++] = entry;
    if (!entry->descriptor) continue;
    for (WORD s = 0; s < entry->descriptor->subDialogCount; ++s) list[n++] = entry->descriptor->subDialogs[s];
  }
  *flattened = n;
  return list;
}

// Returns only a sized list with its entries unset; FillSheetPageList must fill it before it is
// read. The caller releases it with delete[].
const PageEntry** AllocSheetPageList(WORD sheetKind, const UiSession* ui, DWORD* count) {
  if (count) *count = 0;
  if (!count) return nullptr;
  const PageEntry* pages[kMaxPages];
  const DWORD n = SheetPages(sheetKind, ui, pages, kMaxPages);
  if (n == 0) return nullptr;
  DWORD total = 0;
  // Must add up as FlattenPageTree does, since FillSheetPageList reports success only for an exact
  // count.
  for (DWORD i = 0; i < n; ++i) total += 1 + (pages[i]->descriptor ? pages[i]->descriptor->subDialogCount : 0);
  auto* list = new (std::nothrow) const PageEntry*[total];
  if (list) *count = total;
  return list;
}

// Pass the kind, session and count that AllocSheetPageList worked with. A tree larger than `count`
// leaves the list untouched; a smaller one is copied but still returns FALSE.
BOOL FillSheetPageList(WORD sheetKind, const UiSession* ui, const PageEntry** list, DWORD count) {
  if (!list) return FALSE;
  const PageEntry* pages[kMaxPages];
  const DWORD n = SheetPages(sheetKind, ui, pages, kMaxPages);
  DWORD flattened = 0;
  const PageEntry** flat = FlattenPageTree(pages, n, &flattened);
  if (!flat || flattened > count) {
    delete[] flat;
    return FALSE;
  }
  for (DWORD i = 0; i < flattened; ++i) list[i] = flat[i];
  delete[] flat;
  return flattened == count;
}

// Five pages get six zeroed pointers; the extra one stays null and ends the walk in
// FreePageTitles.
BOOL AllocPageTitles(UiSession* ui, DWORD count) {
  if (!ui) return FALSE;
  // Frees the titles of an earlier build, so records from that build must no longer be in use.
  FreePageTitles(ui);
  ui->pageTitles = static_cast<LPWSTR*>(GlobalAlloc(GPTR, (count + 1) * sizeof(LPWSTR)));
  return ui->pageTitles != nullptr;
}

// Stops at the first null, so the titles must lie in the array without gaps.
void FreePageTitles(UiSession* ui) {
  if (!ui || !ui->pageTitles) return;
  for (LPWSTR* title = ui->pageTitles; *title; ++title) GlobalFree(*title);
  GlobalFree(ui->pageTitles);
  ui->pageTitles = nullptr;
}

// Turns only entries with a descriptor into records: page 1 with its ten sub-dialogs is eleven
// entries but one record. The records belong to the caller, who releases them with delete[]; the
// copied titles belong to the session, which must keep them while the records are used.
PROPSHEETPAGEW* BuildPropSheetPages(const PageEntry* const* list, UiSession* ui, DWORD count, DWORD* pages) {
  if (pages) *pages = 0;
  if (!list || !pages) return nullptr;
  DWORD n = 0;
  for (DWORD i = 0; i < count; ++i) n += list[i] && list[i]->descriptor ? 1 : 0;
  if (n == 0) return nullptr;
  auto* records = new (std::nothrow) PROPSHEETPAGEW[n]();
  if (!records) return nullptr;
  if (ui && !AllocPageTitles(ui, n)) {
    delete[] records;
    return nullptr;
  }
  DWORD page = 0, titles = 0;
  for (DWORD i = 0; i < count; ++i) {
    const DialogDescriptor* d = list[i] ? list[i]->descriptor : nullptr;
    if (!d) continue;
    PROPSHEETPAGEW& record = records[page++];
    record.dwSize = sizeof(PROPSHEETPAGEW);
    record.dwFlags = PSP_HASHELP;
    record.pszTemplate = MAKEINTRESOURCEW(d->templateId);
    record.pfnDlgProc = d->procedure;
    if (d->titleStringId != UI_NO_STRING) {
      record.dwFlags |= PSP_USETITLE;
      record.pszTitle = MAKEINTRESOURCEW(d->titleStringId);
    } else if (d->titleFeatureId && ui && ui->model) {
      WORD kind = 0, options = 0, error = 0;
      LPCWSTR name = nullptr;
      DddRecord* feature = nullptr;
      if (ModelGetFeature(ui->model, static_cast<WORD>(d->titleFeatureId), &kind, &options, &name, &feature, &error) &&
          name) {
        const size_t length = std::char_traits<char16_t>::length(name);
        // The record gets a copy of its own because the feature record is released below. If this
        // fails, the page keeps its template's caption.
        auto* copy = static_cast<LPWSTR>(GlobalAlloc(GMEM_FIXED, (length + 1) * sizeof(WCHAR)));
        if (copy) {
          std::memcpy(copy, name, (length + 1) * sizeof(WCHAR));
          // Counted apart from `page`, because pages without a copied title must leave no gap.
          // With all five document pages shown, page 17 is the fourth record but its title goes
          // into slot 0.
          ui->pageTitles[titles++] = copy;
          record.dwFlags |= PSP_USETITLE;
          record.pszTitle = copy;
        }
      }
      if (feature) ModelReleaseRecord(feature);
    }
  }
  *pages = n;
  return records;
}

PageItemTables* BuildPageItemTables(const PageEntry* const* list, DWORD count) {
  auto* tables = static_cast<PageItemTables*>(GlobalAlloc(GPTR, sizeof(PageItemTables)));
  if (!tables) return nullptr;
  tables->optionListCache = KeyedListCreate();
  if (!tables->optionListCache) {
    GlobalFree(tables);
    return nullptr;
  }
  for (DWORD i = 0; list && i < count; ++i) {
    const PageEntry* entry = list[i];
    if (!entry || entry->dialogIndex < 0 || entry->dialogIndex >= UI_DIALOG_SLOTS) continue;
    // The first entry with controls wins. A null weak table leaves the slot open for a later entry
    // with the same index.
    if (!tables->slots[entry->dialogIndex]) tables->slots[entry->dialogIndex] = entry->controls;
  }
  return tables;
}

// KeyedListDestroy frees nodes only, so the cached lists and entries go first.
void FreePageItemTables(PageItemTables** tables) {
  if (!tables || !*tables) return;
  PageItemTables* t = *tables;
  KeyedListNode* next = nullptr;
  // `next` starts null because KeyedListFirst leaves it alone on an empty list. Freeing an entry
  // does not touch its node, so the walk can go on.
  for (LPVOID data = KeyedListFirst(t->optionListCache, &next); data;
       data = next ? KeyedListNext(next, &next) : nullptr) {
    auto* entry = static_cast<OptionListCacheEntry*>(data);
    if (entry->list) ItemListFree(entry->list);
    GlobalFree(entry);
  }
  KeyedListDestroy(&t->optionListCache);
  GlobalFree(t);
  *tables = nullptr;
}

ItemTable* GetPageItemTableOf(HWND window, LONG dialogIndex) {
  if (dialogIndex < 0 || dialogIndex >= UI_DIALOG_SLOTS) return nullptr;
  UiSession* ui = GetUiSession(window);
  return ui && ui->pageTables ? ui->pageTables->slots[dialogIndex] : nullptr;
}

// Hands out the page table's own array, not a copy, so a change is seen by every other reader of
// that table.
ControlDescriptor* GetPageItems(HWND window, LONG dialogIndex) {
  ItemTable* table = GetPageItemTableOf(window, dialogIndex);
  return table ? table->controls : nullptr;
}

LONG GetPageItemCount(HWND window, LONG dialogIndex) {
  ItemTable* table = GetPageItemTableOf(window, dialogIndex);
  return table ? table->count : -1;
}

// Writes null and 0 when there is no table, unlike the -1 of GetPageItemCount.
BOOL GetPageItemTable(HWND window, LONG dialogIndex, ControlDescriptor** controls, LONG* count) {
  ItemTable* table = GetPageItemTableOf(window, dialogIndex);
  if (controls) *controls = table ? table->controls : nullptr;
  if (count) *count = table ? table->count : 0;
  return table && table->controls && table->count > 0;
}

LPWSTR GetDriverHelpFile(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return nullptr;
  auto* buffer = static_cast<LPBYTE>(GlobalAlloc(GPTR, needed));
  if (!buffer) return nullptr;
  LPWSTR copy = nullptr;
  if (GetPrinterDriverW(printer, nullptr, 3, buffer, needed, &needed)) {
    // Points into the buffer, so the text is copied before the buffer is freed.
    LPCWSTR help = reinterpret_cast<DRIVER_INFO_3W*>(buffer)->pHelpFile;
    if (help) {
      const size_t length = std::char_traits<char16_t>::length(help);
      copy = static_cast<LPWSTR>(GlobalAlloc(GMEM_FIXED, (length + 1) * sizeof(WCHAR)));
      if (copy) std::memcpy(copy, help, (length + 1) * sizeof(WCHAR));
    }
  }
  GlobalFree(buffer);
  return copy;
}

BOOL LoadHelpFileName(UiSession* ui) {
  if (!ui) return FALSE;
  // Cleared first, so a FALSE return leaves an empty name.
  ui->helpFile[0] = 0;
  LPWSTR help = GetDriverHelpFile(ui->printer);
  if (!help) return FALSE;
  const size_t length = std::char_traits<char16_t>::length(help);
  // Strictly less, to leave room for the terminator; a longer path is dropped rather than cut
  // short.
  const bool fits = length < UI_HELP_FILE_CHARS;
  if (fits) std::memcpy(ui->helpFile, help, (length + 1) * sizeof(WCHAR));
  GlobalFree(help);
  return fits;
}
