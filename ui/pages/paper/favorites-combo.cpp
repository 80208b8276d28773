// The favorites combo box of the paper page (control 1013): the favorites
// in their stored order, the one the settings came from selected; choosing
// one loads its settings into the sheet, checks them against the printer
// and tells the user what had to be repaired. The combo shows a mark while
// the settings no longer equal the selected favorite.
//
// A favorite's paper margins are staged when it is chosen and written to
// the margin store when the sheet is applied, so Cancel leaves the stored
// margins as they were. The box codes (settings 5130 and 436) stay the
// job's: a favorite never brings or stores them.
#include <windows.h>
#include <win/commctrl.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include <kemaro/drvcore/favorites-store.h>
#include <kemaro/drvcore/margin-store.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include "favorites-list.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/settings-report.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"
#include "kemaro/ui/ui-utilities.h"
#include "paper-buttons.h"
#include "paper-favorites.h"
#include "paper-page.h"
#include "paper-services.h"

// Fills the favorites combo, applies the favorite that is chosen and draws the combo's entries.
// FavoritesComboItemHandler is the entry point: WM_INITDIALOG loads the list, activation and
// refresh rebuild the combo through ShowFavoritesCombo, and CBN_SELCHANGE runs ApplyFavorite.
// ApplyFavorite reads the favorite into a buffer of its own, stages its margins, has it verified,
// and then copies it over the working settings and refreshes the page. The FavoritesList of the
// session carries the state between messages: the modified mark, the selected position, the
// tooltip text and the drop-down flags. Staged margins stay in that list until PSN_APPLY writes
// them or PSN_RESET drops them.
WORD DetectHostDialog(HWND parent, LPCWSTR printerName, WORD sheetMode);

namespace {

constexpr WORD kOrientation = 7;
constexpr WORD kPerUser = 463;
constexpr WORD kDeviceName = 1;
constexpr WORD kJobOnlyCodes[] = {5130, 436};
constexpr UINT kToolFlags = 0x11;  // TTF_IDISHWND | TTF_SUBCLASS

// Set while a favorite is being applied or the defaults restored, so that
// the refresh that follows does not take the change for the user's own.
enum class Cause { None, Favorite, Defaults };
// Defaults waits here until a refresh that finds favorites consumes it or NoteDefaultsShown clears
// it. Favorite lasts just while ApplyFavorite revalidates the page.
Cause g_cause = Cause::None;

UiSession* UiOf(CallbackContext* context) { return GetUiSession(CtxGetWindow(context)); }

// Succeeds only with a non-null settings buffer. The printer data pointer is not tested, so it may
// come back null.
bool Buffers(CallbackContext* context, LPBYTE* settings, LPBYTE* printerData) {
  return CtxGetSettingsBuffers(context, settings, printerData) && *settings;
}

// A null entry or one without a comment gives an empty text. The copy goes into list->comment
// because that is the buffer the tooltip was registered with.
void ShowComment(FavoritesList* list, HWND page, const FavoriteEntry* entry) {
  const LPCWSTR comment = entry && entry->comment ? entry->comment : u"";
  lstrcpynW(list->comment, comment, FAVORITE_TEXT_CHARS);
  SetFavoritesTooltip(page, PAPER_ID_FAVORITES, list->comment);
}

// The favorite's settings as the working settings would be with it: a new
// buffer (GlobalFree), or null.
LPBYTE ReadFavoriteSettings(CallbackContext* context, FavoritesList* list, const FavoriteEntry* entry, LPWSTR name,
                            LPWSTR comment, DWORD* flag) {
  // The working settings and printer data go in as input for the read. The name, comment and flag
  // are handed out after a successful read, so on failure the caller's variables keep their
  // values, and a null pointer skips that output.
  UiSession* ui = UiOf(context);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!ui || !entry || !Buffers(context, &settings, &printerData)) return nullptr;
  auto* buffer = static_cast<LPBYTE>(GlobalAlloc(GPTR, FULL_SETTINGS_BUFFER_BYTES));
  WCHAR n[FAVORITE_NAME_CHARS] = {}, c[FAVORITE_COMMENT_CHARS] = {};
  DWORD f = 0;
  if (!buffer || !ReadFavorite(ui->printer, reinterpret_cast<PDEVMODEW>(settings), printerData,
                               static_cast<WORD>(entry->slot), reinterpret_cast<PDEVMODEW>(buffer), n, c, &f,
                               list->capacity)) {
    // A failed allocation also ends here, so the buffer is tested before it is freed.
    if (buffer) GlobalFree(buffer);
    return nullptr;
  }
  if (name) lstrcpynW(name, n, FAVORITE_NAME_CHARS);
  if (comment) lstrcpynW(comment, c, FAVORITE_COMMENT_CHARS);
  if (flag) *flag = f;
  return buffer;
}

// Rebuilds the combo and decides whether the modified mark is due. It returns FALSE when the
// control, the list or the settings are missing, and TRUE otherwise, also for an empty list. The
// message matters only when it is UI_MSG_REFRESH, which is how a change made by the user is
// noticed.
BOOL ShowFavoritesCombo(CallbackContext* context, UINT message) {
  HWND page = CtxGetWindow(context);
  HWND combo = GetDlgItem(page, PAPER_ID_FAVORITES);
  FavoritesList* list = GetFavoritesList(UiOf(context));
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!combo || !list || !Buffers(context, &settings, &printerData)) return FALSE;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const LONG count = FavoriteCount(list);
  // With no favorites the combo stays empty, and the mark, the stored position and g_cause are
  // left as they are.
  if (count == 0) return TRUE;
  LONG position = -1;
  // A refresh with no cause noted is the user's own change and sets the mark at once. With
  // Cause::Favorite the mark is left to ApplyFavorite, and with Cause::Defaults the defaults
  // favorite is selected unmarked.
  if (message == UI_MSG_REFRESH) {
    if (g_cause == Cause::Defaults) {
      // The combo is still empty here, so what counts is the position written to the settings; the
      // visible selection is made further down, after the entries are added.
      SelectDefaultsFavorite(page, settings, list, PAPER_ID_FAVORITES, 0, &position);
      g_cause = Cause::None;
    } else if (g_cause == Cause::None) {
      list->modified = 1;
    }
  }
  LONG stored = 0;
  CtxReadSettingValue(context, FAVORITE_POSITION_SETTING, &stored);
  // A position outside the list falls back to the defaults favorite: with 3 favorites, 0 to 2 are
  // valid and a stored 3 is replaced. Passing list->modified keeps the mark as it was.
  if (stored < 0 || stored >= count) SelectDefaultsFavorite(page, settings, list, PAPER_ID_FAVORITES, list->modified,
                                                            &position);
  // Read again because SelectDefaultsFavorite may just have rewritten the setting.
  CtxReadSettingValue(context, FAVORITE_POSITION_SETTING, &stored);
  const FavoriteEntry* selected = FavoriteAt(list, stored);
  // The comparison is made only while the mark is off, since it can set the mark but not clear it.
  // A favorite that cannot be read counts as different.
  if (!list->modified && selected) {
    LPBYTE favorite = ReadFavoriteSettings(context, list, selected, nullptr, nullptr, nullptr);
    if (!favorite || !CompareSettingsBuffers(reinterpret_cast<PDEVMODEW>(favorite), reinterpret_cast<PDEVMODEW>(settings),
                                             printerData)) {
      list->modified = 1;
    }
    if (favorite) GlobalFree(favorite);
  }
  for (LONG i = 0; i < count; ++i) {
    FavoriteEntry* entry = FavoriteAt(list, i);
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry->name));
    // The item data points at the list's own entry, so the combo must be refilled when the entries
    // are rebuilt.
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, at, reinterpret_cast<LPARAM>(entry));
  }
  // The list position serves as the combo index here, in ApplyFavorite and in DrawFavoriteEntry,
  // so the combo must keep the order of the list.
  SendMessageW(combo, CB_SETCURSEL, stored, 0);
  list->selected = stored;
  ShowComment(list, page, selected);
  return TRUE;
}

// Loads the chosen favorite into the working settings: 1 applied, 0 not.
BOOL ApplyFavorite(CallbackContext* context, FavoritesList* list) {
  HWND page = CtxGetWindow(context);
  UiSession* ui = UiOf(context);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!ui || !list || !Buffers(context, &settings, &printerData)) return FALSE;
  list->modified = 0;
  const LONG position = static_cast<LONG>(SendDlgItemMessageW(page, PAPER_ID_FAVORITES, CB_GETCURSEL, 0, 0));
  const FavoriteEntry* entry = FavoriteAt(list, position);
  WCHAR name[FAVORITE_NAME_CHARS] = {}, comment[FAVORITE_COMMENT_CHARS] = {};
  DWORD flag = 0;
  LPBYTE favorite = ReadFavoriteSettings(context, list, entry, name, comment, &flag);
  // ReadFavoriteSettings gives null for a null entry as well, so entry can be dereferenced from
  // here on.
  if (!favorite) return FALSE;
  auto* working = reinterpret_cast<PDEVMODEW>(settings);
  auto* loaded = reinterpret_cast<PDEVMODEW>(favorite);
  // The printer's name and the job's box codes stay the sheet's.
  for (WORD id : {kDeviceName, kJobOnlyCodes[0], kJobOnlyCodes[1]}) {
    auto text = reinterpret_cast<LPCWSTR>(GetSettingAs(working, printerData, id, SETTING_TYPE_TEXT));
    // A setting without text is written as an empty string, so the favorite's own value does not
    // get through. Texts are cut at 79 characters.
    WCHAR copy[80] = {};
    if (text) lstrcpynW(copy, text, 80);
    SetSettingAs(loaded, printerData, id, SETTING_TYPE_TEXT, copy);
  }
  // The favorite is checked in its own buffer and becomes the working
  // settings only once it is accepted: a favorite that cannot be applied
  // leaves the sheet's settings, and what its controls show, as they were.
  struct Release {
    LPBYTE buffer;
    // Runs on every return below, the successful one included, so nothing else in this function
    // may free the favorite.
    ~Release() { GlobalFree(buffer); }
  } release{favorite};

  // The favorite's margins wait for the apply.
  if (ReadFavoriteMarginCount(ui->printer, static_cast<WORD>(entry->slot)) > 0) {
    LONG orientation = 1;
    CtxReadSettingValue(context, kOrientation, &orientation);
    // A nonzero answer selects the per-user store. The same choice is written into the favorite
    // below, so that setting 463 agrees with where the margins will go.
    const BOOL perUser =
        DetectHostDialog(ui->mainSession ? ui->mainSession->parent : nullptr, ui->printerName, ui->sheetMode) != 0;
    if (!StageFavoriteMargins(list, ui->printer, static_cast<WORD>(entry->slot), perUser,
                              orientation == 2 ? MARGIN_ORDER_2 : MARGIN_ORDER_1)) {
      return FALSE;
    }
    // Written to the favorite's buffer, so the flag reaches the working settings only if the
    // favorite is accepted.
    WriteSettingLong(favorite, printerData, kPerUser, SETTING_TYPE_BYTE, perUser ? 1 : 0);
  } else {
    // Without this, applying the sheet would write the margins of a favorite chosen earlier.
    DropStagedMargins(list);
  }

  // What the printer could not take as stored.
  DWORD units[2] = {};
  GetUnitModeFlags(ui, units);
  SettingsReport* report = nullptr;
  if (!VerifySettings(GetResourceModule(), ui->printer, ui->model, favorite, printerData, FALSE, VERIFY_CONFLICTS,
                      TRUE, VERIFY_MESSAGE_PLAIN, units, page, &report)) {
    DropStagedMargins(list);
    return FALSE;
  }
  LONG status = 0;
  LPCWSTR lines = report ? GetVerifyReportText(report, 0, &status) : nullptr;
  if (lines && *lines) {
    WCHAR title[64] = {};
    LoadStringW(GetResourceModule(), IDS_FAVORITES_TITLE, title, 64);
    LPWSTR text = nullptr;
    // A nonzero flag lets the user have the repaired version stored, so the box offers OK and
    // Cancel. With flag 0 the box only informs.
    const bool own = flag != 0;
    const BOOL made = own ? LoadFormattedString(page, &text, 2048, IDS_FAVORITE_REPAIRED_ASK, static_cast<LPCWSTR>(title),
                                                static_cast<LPCWSTR>(name), lines, static_cast<LPCWSTR>(name))
                          : LoadFormattedString(page, &text, 2048, IDS_FAVORITE_REPAIRED, static_cast<LPCWSTR>(title),
                                                static_cast<LPCWSTR>(name), lines);
    // The lines came from the report, so it is freed only now that they are formatted into the
    // message.
    FreeVerifyReport(&report);
    // If the message cannot be built, the favorite is refused instead of being applied with silent
    // repairs.
    if (!made) {
      DropStagedMargins(list);
      return FALSE;
    }
    const int answer = ShowStringMessageBox(page, IDS_FAVORITE_CAPTION, nullptr,
                                            own ? MB_OKCANCEL | MB_ICONINFORMATION : MB_OK | MB_ICONWARNING,
                                            UI_NO_STRING, text);
    GlobalFree(text);
    // Whatever the answer, the repaired settings go into the sheet below. OK also stores them in
    // the favorite's slot; otherwise the stored favorite stays different from the sheet, hence the
    // modified mark.
    if (own && answer == IDOK) {
      // The repaired favorite is stored without the job's own codes.
      auto* copy = static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, FULL_SETTINGS_BUFFER_BYTES));
      if (copy) {
        // A copy is cleared because the favorite's buffer still has to bring the job's codes back
        // to the sheet.
        std::memcpy(copy, favorite, FULL_SETTINGS_BUFFER_BYTES);
        ClearJobOnlyCodes(copy, printerData);
        WriteFavorite(ui->printer, static_cast<WORD>(entry->slot), reinterpret_cast<PDEVMODEW>(copy), nullptr,
                      nullptr, nullptr);
        GlobalFree(copy);
      }
    } else {
      list->modified = 1;
    }
  } else if (report) {
    FreeVerifyReport(&report);
  }

  // From here on the sheet has changed; each failure return lies above this line.
  std::memcpy(settings, favorite, FULL_SETTINGS_BUFFER_BYTES);
  // Must follow the copy, which has just overwritten the position with the one in the favorite's
  // buffer.
  WriteSettingLong(settings, printerData, FAVORITE_POSITION_SETTING, SETTING_TYPE_BYTE, position);
  list->selected = position;
  ShowComment(list, page, entry);
  // Every control shows the favorite's settings.
  ControlDescriptor* controls = nullptr;
  LONG count = 0;
  if (GetPageItemTable(page, PAPER_PAGE_INDEX, &controls, &count)) {
    // Room for the page's settings, the position, setting 463 and one last element that GPTR
    // leaves at zero to end the list.
    auto* changed = static_cast<WORD*>(GlobalAlloc(GPTR, (PAPER_PAGE_SETTING_COUNT + 3) * sizeof(WORD)));
    if (changed) {
      for (LONG i = 0; i < PAPER_PAGE_SETTING_COUNT; ++i) changed[i] = kPaperPageSettingIds[i];
      changed[PAPER_PAGE_SETTING_COUNT] = FAVORITE_POSITION_SETTING;
      changed[PAPER_PAGE_SETTING_COUNT + 1] = kPerUser;
      // The refresh below can run ShowFavoritesCombo, whose comparison may set the mark, so the
      // value decided above is kept and put back.
      const bool modified = list->modified != 0;
      g_cause = Cause::Favorite;
      ReadPageItemSettings(context, controls, count);
      RevalidatePage(context, controls, count, changed);
      g_cause = Cause::None;
      list->modified = modified;
      GlobalFree(changed);
    }
  }
  CtxSetPendingFlag(context, 0);
  // Message 0 is no refresh, so this call does not count as a change by the user. Its comparison
  // can still set the mark.
  ShowFavoritesCombo(context, 0);
  return TRUE;
}

}  // namespace

// Does nothing until the page's activation has registered the tooltip. The combo's window handle
// is the tool's id, as kToolFlags demands, and must match the one used in AddTooltipTool.
void SetFavoritesTooltip(HWND page, LONG controlId, LPCWSTR text) {
  FavoritesList* list = GetFavoritesList(GetUiSession(page));
  HWND combo = GetDlgItem(page, controlId);
  if (!list || !list->tooltip || !combo) return;
  UpdateTooltipText(kToolFlags, list->tooltip, reinterpret_cast<UINT_PTR>(combo), page, text);
}

// Looks for the entry in FAVORITE_DEFAULTS_SLOT and makes it the selected one in the combo, the
// settings and the list, with the mark the caller gives. Without such an entry it returns FALSE
// and changes nothing.
BOOL SelectDefaultsFavorite(HWND page, LPBYTE settings, FavoritesList* list, LONG controlId, DWORD modified,
                            LONG* position) {
  if (!list) return FALSE;
  SheetSession* session = GetSheetSession(page);
  for (LONG i = 0; i < FavoriteCount(list); ++i) {
    FavoriteEntry* entry = FavoriteAt(list, i);
    if (entry->slot != FAVORITE_DEFAULTS_SLOT) continue;
    SendDlgItemMessageW(page, controlId, CB_SETCURSEL, i, 0);
    WriteSettingLong(settings, session && session->working ? session->working->printerData : nullptr,
                     FAVORITE_POSITION_SETTING, SETTING_TYPE_BYTE, i);
    list->modified = modified;
    list->selected = i;
    if (position) *position = i;
    ShowComment(list, page, entry);
    return TRUE;
  }
  return FALSE;
}

// To be called before the refresh that follows restoring the defaults; otherwise that refresh
// would set the modified mark.
void NoteDefaultsRestored() { g_cause = Cause::Defaults; }
void NoteDefaultsShown() { g_cause = Cause::None; }

// Returns 1 when the entry was drawn and 0 when there was nothing to draw. Item id -1 means an
// empty combo, and an action that concerns the focus alone is skipped.
LONG DrawFavoriteEntry(CallbackContext* context, HWND page, const DRAWITEMSTRUCT* item) {
  FavoritesList* list = GetFavoritesList(GetUiSession(page));
  if (!list || !item || item->itemID == static_cast<UINT>(-1)) return 0;
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return 0;
  const FavoriteEntry* entry = FavoriteAt(list, static_cast<LONG>(item->itemID));
  if (!entry) return 0;
  WCHAR text[FAVORITE_TEXT_CHARS] = {};
  // Only the closed combo's field shows the mark; the entries in the dropped list show the plain
  // name.
  if ((item->itemState & ODS_COMBOBOXEDIT) && list->modified) {
    LoadStringW(GetResourceModule(), IDS_FAVORITE_MODIFIED, text, 32);
  }
  AppendTextBounded(text, entry->name, FAVORITE_TEXT_CHARS);
  // Mark and name share this limit, so the mark takes room from a long name.
  TruncateToAnsiBytes(32, text);
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  FillRect(item->hDC, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  SetBkMode(item->hDC, TRANSPARENT);
  // The combo's own font, as its other entries are drawn.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(item->hwndItem, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(item->hDC, font) : nullptr;
  SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT box = item->rcItem;
  // The entry's icon: the preset's own, or the one of the user's favorites.
  HPALETTE palette = nullptr;
  // Entries with a flag share the icon at index presetCount, the others use their slot. With
  // presetCount 6, a flagged entry asks for icon 6 and the preset in slot 2 for icon 2.
  HICON icon = FavoriteIcon(GetModelHandle(GetUiSession(page)),
                            static_cast<WORD>(entry->flag ? list->presetCount : entry->slot), &palette);
  const int height = box.bottom - box.top;
  if (icon) {
    // At most 16 pixels, centred: a row 20 high gives a 16 pixel icon 2 pixels down, a row 12 high
    // a 12 pixel icon at the top.
    const int size = height < 16 ? height : 16;
    DrawIconEx(item->hDC, box.left + 2, box.top + (height - size) / 2, icon, size, size, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
  }
  if (palette) DeleteObject(palette);
  // The icon starts at 2 and is at most 16 wide, so text at 22 leaves a gap of at least 4 pixels.
  box.left += icon ? 22 : 2;
  DrawTextW(item->hDC, text, -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The device context is lent for the drawing, so its former font goes back in.
  if (old) SelectObject(item->hDC, old);
  return 1;
}

LONG FavoritesComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor*, LPVOID) {
  HWND page = CtxGetWindow(context);
  UiSession* ui = UiOf(context);
  FavoritesList* list = GetFavoritesList(ui);
  switch (message) {
    case WM_INITDIALOG: {
      LPBYTE settings = nullptr, printerData = nullptr;
      if (Buffers(context, &settings, &printerData)) LoadFavoritesList(ui, settings, printerData);
      return 0;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // A WM_NOTIFY without a header is treated as the page's activation.
      const UINT code = header ? header->code : static_cast<UINT>(PSN_SETACTIVE);
      if (!list) return 0;
      if (code == static_cast<UINT>(PSN_SETACTIVE)) {
        // The tool is registered once. If that fails, list->tooltip stays null and the next
        // activation tries again.
        if (!list->tooltip) {
          HWND tooltip = GetTooltipWindow(ui, UI_DIALOG_SHEET_PAGE);
          if (!tooltip) {
            tooltip = CreateTooltipWindow(page, 0);
            SetTooltipWindow(ui, UI_DIALOG_SHEET_PAGE, tooltip);
          }
          if (tooltip && AddTooltipTool(kToolFlags, tooltip,
                                        reinterpret_cast<UINT_PTR>(GetDlgItem(page, PAPER_ID_FAVORITES)), page,
                                        list->comment)) {
            list->tooltip = tooltip;
          }
        }
        list->dropDown = list->cancel = list->ignore = 0;
        ShowFavoritesCombo(context, message);
      } else if (code == static_cast<UINT>(PSN_APPLY)) {
        // The margins of the favorite chosen are the user's now.
        WriteStagedMargins(list, ui->printer, ui->registryPath);
      } else if (code == static_cast<UINT>(PSN_RESET)) {
        DropStagedMargins(list);
      }
      return 0;
    }
    case UI_MSG_REFRESH:
      ShowFavoritesCombo(context, message);
      return 0;
    case WM_COMMAND:
      if (!list) return 0;
      switch (HIWORD(wParam)) {
        case CBN_SELCHANGE:
          // A change that follows a cancelled drop-down is skipped once: CBN_DROPDOWN sets
          // dropDown, CBN_SELENDCANCEL sets cancel, CBN_CLOSEUP turns both into ignore, and this
          // case consumes it.
          if (!list->ignore) ApplyFavorite(context, list);
          list->ignore = 0;
          break;
        case CBN_DROPDOWN:
          list->dropDown = 1;
          // Clears an ignore left by a cancel that no selection change followed, which would
          // otherwise swallow the next real choice.
          list->cancel = list->ignore = 0;
          break;
        case CBN_SELENDCANCEL:
          list->cancel = 1;
          break;
        case CBN_CLOSEUP:
          if (list->dropDown && list->cancel) list->ignore = 1;
          list->dropDown = list->cancel = 0;
          break;
        default:
          break;
      }
      return 0;
    case WM_DRAWITEM:
      return DrawFavoriteEntry(context, page, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    default:
      return 0;
  }
}
