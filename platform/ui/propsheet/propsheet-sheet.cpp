// Property sheets: PropertySheetA/W in their regular (tabs, OK, Cancel,
// Apply, Help) and wizard (Back, Next, Finish, Cancel, Help) forms, modal on
// the calling thread, and the PSM_ messages pages send their sheet.
//
// The sheet is a "#32770" dialog made from a template the sheet builds
// itself (its buttons carry Windows' ids). A page's dialog is made the
// first time the page is shown, as a child of the sheet (WS_CHILD and
// DS_CONTROL forced, caption and frame removed) with WM_INITDIALOG's lParam
// pointing to the sheet's copy of the page's record. Orders, as Windows
// sends them:
//
//   change of page   PSN_KILLACTIVE to the current page (non-zero keeps it),
//                    then the new page (made if needed) gets PSN_SETACTIVE
//   OK / Apply       PSN_KILLACTIVE to the current page, then PSN_APPLY
//                    (lParam TRUE for OK) to every made page in page order;
//                    PSNRET_INVALID shows that page and stops,
//                    PSNRET_INVALID_NOCHANGEPAGE stops; after an Apply the
//                    current page gets PSN_SETACTIVE again
//   Cancel           PSN_QUERYCANCEL to the current page (non-zero keeps the
//                    sheet), then PSN_RESET to every made page
//   Next / Back      PSN_WIZNEXT / PSN_WIZBACK (-1 stays, 0 the neighbour,
//                    else a template id), PSN_KILLACTIVE, then PSN_SETACTIVE
//                    to the target (-1 skips it in the direction of travel,
//                    a template id jumps there)
//   Finish           PSN_WIZFINISH (non-zero refuses)
//
// The sheet then closes: its window goes (pages get WM_DESTROY) and every
// page gets PSPCB_RELEASE.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "core/utf.h"
#include "text/codepage.h"
#include "ui/commctl/commctl-internal.h"
#include "ui/dialog/dialog-internal.h"
#include "ui/propsheet/propsheet-internal.h"
#include "ui/ui-modal.h"
#include "win/base.h"
#include "win/errors.h"
#include "win/resources.h"
#include "win/system-metrics.h"
#include "win/ui.h"

namespace kemaro::platform::ui::propsheet {
namespace {


// All measures here are dialog units: sheet_template lays the sheet out in them, and pixels only
// appear once the window exists and place_pages has mapped the page area. Three buttons in a
// regular sheet take 3 * 50 + 2 * 4 = 158 units.
constexpr int kButtonWidth = 50, kButtonHeight = 14, kGap = 4, kMargin = 4;
constexpr int kLineId = 12326;  // the wizard's line above its buttons

// One entry per page, in page order, which is also the order of the tabs. Inserting and removing
// shift the entries, so code that has let a page's procedure run finds an entry again by its
// handle or window, not by a remembered index.
struct Page {
  HPROPSHEETPAGE page = nullptr;
  HWND hwnd = nullptr;
  bool changed = false;
  // Set when the page could not be made. make_page then answers false at once, so a page that
  // declined is not asked a second time.
  bool refused = false;
};

// The state of one running sheet. run_sheet holds a reference, the table holds another, and
// sheet_proc takes one for each message, so the object outlives calls that are still unwinding
// when the sheet ends.
struct Sheet {
  HWND hwnd = nullptr;
  bool unicode = true;
  bool wizard = false;
  DWORD flags = 0;
  HINSTANCE instance = nullptr;
  std::vector<Page> pages;
  // -1 until the first page is shown, and again when the shown page is removed with no other to
  // replace it. Insertions and removals before it move it along, so it keeps naming the same page.
  int current = -1;
  HWND tab = nullptr;
  // Holds two things in turn: sheet_template stores just the top left corner in dialog units, then
  // place_pages replaces it with the full rectangle in client pixels. make_page relies on the
  // second form.
  RECT page_rect{};
  // Set by end_sheet while the window still exists. Page procedures can end the sheet from inside
  // a notification, which is why callers test this after notify.
  bool ended = false;
  // Set by OK, Apply or Finish and not cleared afterwards, so a Cancel that follows a successful
  // Apply still makes the sheet return 1.
  bool applied = false;
  INT_PTR restart = 0;  // ID_PSRESTARTWINDOWS / ID_PSREBOOTSYSTEM asked for
  // Once PSM_SETFINISHTEXT has set this, wizard_buttons no longer matters: Finish stays the one
  // navigation button shown.
  bool finish_text = false;
  DWORD wizard_buttons = PSWIZB_BACK | PSWIZB_NEXT;
  bool cancelled = false;
  bool failed = false;
};

// The lock covers the map alone. A Sheet's own fields need none, because a window's messages are
// handled on the thread that made it, which is also the thread running run_sheet.
struct SheetTable {
  std::mutex lock;
  std::map<HWND, std::shared_ptr<Sheet>> all;
};

SheetTable& sheets() {
  // Allocated and not freed, so the table still exists while static objects are being destroyed at
  // exit.
  static auto* table = new SheetTable;
  return *table;
}

// Hands out a counted reference, so the Sheet stays valid after the lock is dropped and even after
// run_sheet erases the entry. A window that is not registered gives null, which is the case while
// create_dialog is still making the sheet.
std::shared_ptr<Sheet> sheet_of(HWND hwnd) {
  std::lock_guard guard(sheets().lock);
  auto it = sheets().all.find(hwnd);
  return it == sheets().all.end() ? nullptr : it->second;
}

// ---- notifications --------------------------------------------------------------------

LRESULT notify(Sheet& s, int index, UINT code, LPARAM lparam = 0) {
  // No such page, or a page without a window, answers 0. For PSN_KILLACTIVE and PSN_QUERYCANCEL 0
  // means consent, so a page that was never made cannot hold up the sheet.
  if (index < 0 || index >= static_cast<int>(s.pages.size())) return 0;
  HWND page = s.pages[static_cast<size_t>(index)].hwnd;
  if (!page || !IsWindow(page)) return 0;
  // The record can live on the stack because SendMessageW returns only after the page has
  // answered. The page must not keep the pointer.
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s.hwnd;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lparam;
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// ---- layout and buttons -----------------------------------------------------------------

HWND button(Sheet& s, int id) { return GetDlgItem(s.hwnd, id); }

// SW_SHOWNA shows the button without activating anything. Null is accepted because a regular sheet
// has no wizard buttons and a wizard has no Apply, so GetDlgItem finds nothing for them.
void show(HWND w, bool on) {
  if (w) ShowWindow(w, on ? SW_SHOWNA : SW_HIDE);
}
void enable(HWND w, bool on) {
  if (w) EnableWindow(w, on ? TRUE : FALSE);
}

void set_default(Sheet& s, int id) {
  SendMessageW(s.hwnd, DM_SETDEFID, static_cast<WPARAM>(id), 0);
}

// The wizard's buttons after PSM_SETWIZBUTTONS or PSM_SETFINISHTEXT.
void update_wizard_buttons(Sheet& s) {
  if (!s.wizard) return;
  HWND back = button(s, PSH_IDC_BACK), next = button(s, PSH_IDC_NEXT), finish = button(s, PSH_IDC_FINISH);
  // A finish text ends the navigation: Back and Next disappear, and Finish is usable whatever
  // PSM_SETWIZBUTTONS last said.
  if (s.finish_text) {
    show(back, false);
    show(next, false);
    show(finish, true);
    enable(finish, true);
    set_default(s, PSH_IDC_FINISH);
    return;
  }
  const DWORD b = s.wizard_buttons;
  enable(back, b & PSWIZB_BACK);
  // Either flag brings Finish in, but only PSWIZB_FINISH makes it usable in Next's place. With
  // PSWIZB_BACK | PSWIZB_DISABLEDFINISH the user sees Back enabled, no Next, and a grey Finish.
  const bool finish_instead = b & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
  if (s.flags & PSH_WIZARDHASFINISH) {
    show(next, true);
    enable(next, b & PSWIZB_NEXT);
    show(finish, true);
    // Where the wizard shows Finish beside Next, it is usable by default and only
    // PSWIZB_DISABLEDFINISH greys it; PSWIZB_FINISH is not needed.
    enable(finish, !(b & PSWIZB_DISABLEDFINISH));
  } else if (finish_instead) {
    // Finish takes the place of Next.
    show(next, false);
    show(finish, true);
    enable(finish, b & PSWIZB_FINISH);
  } else {
    show(finish, false);
    show(next, true);
    enable(next, b & PSWIZB_NEXT);
  }
  const bool next_usable = IsWindowVisible(next) && IsWindowEnabled(next);
  set_default(s, next_usable ? PSH_IDC_NEXT : PSH_IDC_FINISH);
}

// PSH_HASHELP on the sheet only makes the button exist. Whether it is usable depends on the shown
// page's PSP_HASHELP, so show_page calls this after each change.
void update_help(Sheet& s) {
  if (s.current < 0) return;
  enable(button(s, IDHELP), s.pages[static_cast<size_t>(s.current)].page->flags() & PSP_HASHELP);
}

// Apply is usable while at least one page is marked changed. One page withdrawing its change must
// not grey the button for another, hence the pass over all of them.
void update_apply(Sheet& s) {
  bool any = false;
  for (const Page& p : s.pages) any = any || p.changed;
  enable(button(s, PSH_IDC_APPLY), any);
}

// ---- pages --------------------------------------------------------------------------------

bool make_page(Sheet& s, int index) {
  Page& p = s.pages[static_cast<size_t>(index)];
  if (p.hwnd) return true;
  if (p.refused) return false;
  // The handle identifies the page after create_dialog has returned. The index passed in may by
  // then belong to another page.
  HPROPSHEETPAGE page = p.page;
  // The page is asked before its template is read, so a page that declines costs no further work.
  if (!page_may_create(page)) {
    p.refused = true;
    return false;
  }
  auto parsed = page_template(page);
  if (!parsed) {
    p.refused = true;
    return false;
  }
  // A page is a frameless child of the sheet, placed by the sheet.
  parsed->style &= ~static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_SYSMENU |
                                       WS_THICKFRAME | DS_MODALFRAME | DS_CENTER | WS_VISIBLE | WS_DISABLED);
  // WS_CHILD puts the page inside the sheet, and DS_CONTROL lets the Tab key move through its
  // controls as if they were the sheet's. With WS_VISIBLE removed above, the page stays hidden
  // until it is sized, has heard PSN_SETACTIVE and reaches show_page.
  parsed->style |= WS_CHILD | DS_CONTROL;
  parsed->ex_style &= ~static_cast<DWORD>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE |
                                          WS_EX_STATICEDGE);
  parsed->x = parsed->y = 0;
  PROPSHEETPAGEW* record = page->wide();
  const std::u16string label =
      page->template_id ? u"#" + to_utf16(std::to_string(page->template_id)) : page->template_name;
  // WM_INITDIALOG's lParam is the sheet's copy of the record.
  HWND hwnd = create_dialog(record->hInstance, *parsed, s.hwnd, record->pfnDlgProc,
                            reinterpret_cast<LPARAM>(page->record.data()), page->unicode, false, label);
  if (!hwnd || !IsWindow(s.hwnd)) {
    p.refused = true;
    return false;
  }
  // The sheet may have lost or reordered pages while the page's procedure ran.
  auto it = std::find_if(s.pages.begin(), s.pages.end(), [&](const Page& q) { return q.page == page; });
  // The page was taken off the sheet during its own creation. No entry would own the new window
  // any more, so it is destroyed here.
  if (it == s.pages.end()) {
    DestroyWindow(hwnd);
    return false;
  }
  it->hwnd = hwnd;
  // The template's own size is dropped: a page smaller than the largest one still fills the whole
  // area. No repaint is asked for, since the page is hidden.
  MoveWindow(hwnd, s.page_rect.left, s.page_rect.top, s.page_rect.right - s.page_rect.left,
             s.page_rect.bottom - s.page_rect.top, FALSE);
  return true;
}

// Gives the focus to the page's first tab stop. The choice is recorded in saved_focus even when
// the sheet is not active; the focus itself moves only when it is, so a page change in the
// background does not pull the user away from another window.
void focus_page(Sheet& s) {
  if (s.current < 0) return;
  HWND page = s.pages[static_cast<size_t>(s.current)].hwnd;
  HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
  if (!first) return;
  if (auto info = dialog_info(s.hwnd)) info->saved_focus = first;
  if (GetActiveWindow() == s.hwnd) set_dialog_focus(s.hwnd, first);
}

// Shows page `index` (already made and told PSN_SETACTIVE) in place of the
// current one.
void show_page(Sheet& s, int index) {
  // A page's procedure may have removed pages meanwhile.
  if (index < 0 || index >= static_cast<int>(s.pages.size()) || !s.pages[static_cast<size_t>(index)].hwnd) return;
  const int old = s.current;
  // The index moves before the windows do, so a message sent while they are shown or hidden
  // already finds the new page as the current one. The new page is shown before the old one is
  // hidden, which avoids an empty sheet in between.
  s.current = index;
  HWND page = s.pages[static_cast<size_t>(index)].hwnd;
  ShowWindow(page, SW_SHOWNA);
  if (old >= 0 && old != index && old < static_cast<int>(s.pages.size())) {
    if (HWND before = s.pages[static_cast<size_t>(old)].hwnd) ShowWindow(before, SW_HIDE);
  }
  // TCM_SETCURSEL raises no TCN_SELCHANGE, so keeping the tab in step does not start another
  // change of page.
  if (s.tab) SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (s.wizard) {
    // The title bar shows the page's title, as Windows' wizards do.
    SetWindowTextW(s.hwnd, page_label(s.pages[static_cast<size_t>(index)].page).c_str());
  }
  update_help(s);
  focus_page(s);
}

// A regular sheet's change of page: the current page may refuse to go.
bool change_page(Sheet& s, int to, bool ask_current) {
  // Passing ask_current as false is for callers with nothing to ask: the tab control, whose
  // TCN_SELCHANGING has already asked, and the first page of a new sheet. Choosing the page
  // already shown succeeds without any notification.
  if (to < 0 || to >= static_cast<int>(s.pages.size())) return false;
  if (to == s.current) return true;
  if (ask_current && s.current >= 0 && notify(s, s.current, PSN_KILLACTIVE) != 0) return false;
  if (!make_page(s, to)) {
    // The current page has been told it is losing its place, yet it stays. PSN_SETACTIVE puts it
    // back in charge.
    if (s.current >= 0) notify(s, s.current, PSN_SETACTIVE);
    return false;
  }
  // The answer is ignored: only wizards let a page pass the turn on, through arrive.
  notify(s, to, PSN_SETACTIVE);
  if (s.ended || !IsWindow(s.hwnd)) return false;
  show_page(s, to);
  return true;
}

// The page whose template has id `id` (or whose memory template is at that
// address), -1 when none has.
int index_of_id(Sheet& s, LRESULT id) {
  // The first match in page order wins. A page whose template_id is 0 cannot be found by number,
  // only by the address of its memory template.
  for (size_t i = 0; i < s.pages.size(); ++i) {
    HPROPSHEETPAGE page = s.pages[i].page;
    if (page->template_id && static_cast<LRESULT>(page->template_id) == id) return static_cast<int>(i);
    if (page->memory_template && reinterpret_cast<LRESULT>(page->wide()->pResource) == id)
      return static_cast<int>(i);
  }
  return -1;
}

// A wizard's arrival at `target`: the page may skip itself (-1, onwards in
// the direction of travel) or send the wizard to another page (its id).
bool arrive(Sheet& s, int target, int direction) {
  const int count = static_cast<int>(s.pages.size());
  // The limit stops pages that keep sending the wizard to each other: with 3 pages at most 7
  // arrivals are tried. Running off either end also stops the loop, and then nothing is shown and
  // the current page remains.
  for (int tries = 0; tries <= 2 * count && target >= 0 && target < count; ++tries) {
    // A page that cannot be made is passed over just as if it had answered -1.
    if (!make_page(s, target)) {
      target += direction;
      continue;
    }
    const LRESULT answer = notify(s, target, PSN_SETACTIVE);
    if (s.ended || !IsWindow(s.hwnd)) return false;
    // A page is shown only after it has accepted, so the pages skipped on the way do not flash up.
    if (answer == 0) {
      show_page(s, target);
      return true;
    }
    if (answer == -1) {
      target += direction;
      continue;
    }
    // Travelling forward to page 1, an answer naming page 4's id makes 4 the next target, while an
    // id no page has leads on to page 2. The direction is kept after a jump, so a skip at page 4
    // goes on to 5.
    const int jump = index_of_id(s, answer);
    target = jump >= 0 ? jump : target + direction;
  }
  return false;
}

void end_sheet(Sheet& s) {
  s.ended = true;
  if (auto info = existing_dialog_info(s.hwnd)) {
    // The owner is enabled before the sheet is hidden. Windows cannot activate a disabled window,
    // so in the other order the activation could go to another application.
    if (info->disabled_owner && IsWindow(info->disabled_owner)) EnableWindow(info->disabled_owner, TRUE);
    // Cleared so that run_sheet's own clean-up does not enable the owner a second time.
    info->disabled_owner = nullptr;
  }
  // The window is only hidden here. Page and sheet procedures may still be on the stack, so
  // run_sheet destroys it once the loop has returned.
  ShowWindow(s.hwnd, SW_HIDE);
}

void wizard_step(Sheet& s, int direction) {
  if (s.current < 0) return;
  const LRESULT answer = notify(s, s.current, direction > 0 ? PSN_WIZNEXT : PSN_WIZBACK);
  if (answer == -1 || s.ended) return;
  int target = s.current + direction;
  // Unlike in arrive, an unknown id gives -1 here and the wizard simply stays.
  if (answer != 0) target = index_of_id(s, answer);
  // Checked before PSN_KILLACTIVE, so a step with nowhere to go does not disturb the page. On the
  // last of 3 pages, Next answered with 0 gives target 3 and ends here.
  if (target < 0 || target >= static_cast<int>(s.pages.size())) return;
  if (notify(s, s.current, PSN_KILLACTIVE) != 0) return;
  // No page took over although the current one has heard PSN_KILLACTIVE, so it is told that it is
  // active again.
  if (!arrive(s, target, direction) && s.current >= 0 && !s.ended) notify(s, s.current, PSN_SETACTIVE);
}

// OK and Apply. True when every page accepted.
bool apply(Sheet& s, bool closing) {
  // The current page validates its input first. If it refuses, no page has stored anything yet.
  if (s.current >= 0 && notify(s, s.current, PSN_KILLACTIVE) != 0) return false;
  for (size_t i = 0; i < s.pages.size(); ++i) {
    // A page that was never shown has no window and no edits, so it has nothing to apply.
    if (!s.pages[i].hwnd) continue;
    const LRESULT answer = notify(s, static_cast<int>(i), PSN_APPLY, closing ? TRUE : FALSE);
    if (s.ended) return false;
    // Pages before the refusing one have already applied and nothing is rolled back. If page 1 of
    // 0, 1 and 2 refuses, page 0 has stored its values and page 2 hears nothing; the changed flags
    // stay, so a later Apply goes through them all again.
    if (answer == PSNRET_INVALID) {
      const int index = static_cast<int>(i);
      if (index != s.current) {
        notify(s, index, PSN_SETACTIVE);
        show_page(s, index);
      }
      return false;
    }
    if (answer == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  // Cleared only after all made pages have accepted, which then greys the Apply button.
  for (Page& p : s.pages) p.changed = false;
  s.applied = true;
  update_apply(s);
  return true;
}

// A refusal leaves the sheet open on the page apply chose.
void press_ok(Sheet& s) {
  if (apply(s, true)) end_sheet(s);
}

void press_apply(Sheet& s) {
  // apply sent PSN_KILLACTIVE, but after an Apply the page stays on screen and has to be made
  // active again.
  if (apply(s, false) && s.current >= 0) notify(s, s.current, PSN_SETACTIVE);
}

// Only the current page can veto. The value of from_close travels as PSN_RESET's lParam, so pages
// can tell the close box (TRUE) from the Cancel button (FALSE).
void press_cancel(Sheet& s, bool from_close) {
  if (s.current >= 0 && notify(s, s.current, PSN_QUERYCANCEL) != 0) return;
  for (size_t i = 0; i < s.pages.size(); ++i)
    if (s.pages[i].hwnd) notify(s, static_cast<int>(i), PSN_RESET, from_close ? TRUE : FALSE);
  s.cancelled = true;
  end_sheet(s);
}

void press_finish(Sheet& s) {
  if (s.current >= 0 && notify(s, s.current, PSN_WIZFINISH) != 0) return;
  // Finish sends no PSN_APPLY, so the success that makes the sheet return 1 is recorded here
  // directly.
  s.applied = true;
  end_sheet(s);
}

void press_help(Sheet& s) {
  if (s.current >= 0) notify(s, s.current, PSN_HELP);
}

// The common route for real clicks, keyboard commands and PSM_PRESSBUTTON. Ids of other controls,
// such as the tab control or the wizard's line, fall through without effect.
void press(Sheet& s, int id) {
  switch (id) {
    case IDOK: press_ok(s); break;
    case IDCANCEL: press_cancel(s, false); break;
    case PSH_IDC_APPLY: press_apply(s); break;
    case IDHELP: press_help(s); break;
    case PSH_IDC_BACK: wizard_step(s, -1); break;
    case PSH_IDC_NEXT: wizard_step(s, +1); break;
    case PSH_IDC_FINISH: press_finish(s); break;
    default: break;
  }
}

// The handle is only compared, not read through, so a dead or foreign handle gives -1.
int index_of_page(Sheet& s, HPROPSHEETPAGE page) {
  for (size_t i = 0; i < s.pages.size(); ++i)
    if (s.pages[i].page == page) return static_cast<int>(i);
  return -1;
}

int index_of_hwnd(Sheet& s, HWND hwnd) {
  for (size_t i = 0; i < s.pages.size(); ++i)
    if (hwnd && s.pages[i].hwnd == hwnd) return static_cast<int>(i);
  return -1;
}

void insert_tab(Sheet& s, int index) {
  if (!s.tab) return;
  // The entry must already be in the page list, since the label is read from it. The local string
  // keeps pszText valid while the message is handled.
  std::u16string label = page_label(s.pages[static_cast<size_t>(index)].page);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = label.data();
  SendMessageW(s.tab, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// On success the sheet owns the page and releases it at the end; on false the handle remains the
// caller's. The page's window is not made until it is first shown.
bool add_page(Sheet& s, HPROPSHEETPAGE page) {
  if (!page_alive(page) || index_of_page(s, page) >= 0) return false;
  s.pages.push_back(Page{page});
  insert_tab(s, static_cast<int>(s.pages.size()) - 1);
  return true;
}

// PSM_INSERTPAGE: before the page at an index, or after a page given by
// its handle.
bool insert_page(Sheet& s, WPARAM where, HPROPSHEETPAGE page) {
  if (!page_alive(page) || index_of_page(s, page) >= 0) return false;
  int index = static_cast<int>(s.pages.size());
  // One parameter carries either an index or a handle, so it is tested as a live handle first.
  // With 3 pages, 1 inserts at position 1, the handle of the last page gives position 3, and 9
  // matches neither and appends at 3.
  const int after = page_alive(reinterpret_cast<HPROPSHEETPAGE>(where))
                        ? index_of_page(s, reinterpret_cast<HPROPSHEETPAGE>(where))
                        : -2;
  if (after >= 0) {
    index = after + 1;
  } else if (where < s.pages.size()) {
    index = static_cast<int>(where);
  }
  s.pages.insert(s.pages.begin() + index, Page{page});
  // With page 1 shown, inserting at 1 pushes it to 2. Without this step the index would name the
  // newcomer, which has not been made.
  if (s.current >= index) ++s.current;
  insert_tab(s, index);
  if (s.tab && s.current >= 0) SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.current), 0);
  return true;
}

bool remove_page(Sheet& s, int index) {
  if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
  if (index == s.current) {
    // Another page is shown first: the next one, else the one before.
    const int count = static_cast<int>(s.pages.size());
    int other = index + 1 < count ? index + 1 : index - 1;
    // A neighbour is made and shown before the removal so that the sheet does not go blank. The
    // page being removed is not asked with PSN_KILLACTIVE, as it has no say in this.
    if (other >= 0) {
      if (make_page(s, other)) {
        notify(s, other, PSN_SETACTIVE);
        show_page(s, other);
      }
    }
    if (s.current == index) s.current = -1;
  }
  // The entry is copied and erased before its window is destroyed, so messages sent from the
  // page's WM_DESTROY already see a list without it.
  Page gone = s.pages[static_cast<size_t>(index)];
  s.pages.erase(s.pages.begin() + index);
  // When page 1 is removed while page 2 is shown, the shown page becomes index 1.
  if (s.current > index) --s.current;
  if (s.tab) SendMessageW(s.tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
  if (s.tab && s.current >= 0) SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.current), 0);
  // The window goes before the handle. Its procedure was given a pointer into the handle's record
  // and may still read it during WM_DESTROY.
  if (gone.hwnd && IsWindow(gone.hwnd)) DestroyWindow(gone.hwnd);
  DestroyPropertySheetPage(gone.page);
  // The removed page may have been the only changed one, in which case Apply must turn grey.
  update_apply(s);
  return true;
}

// The argument is a pointer or a string resource id of the sheet's module. A resource text longer
// than 511 characters is cut, and a null argument or missing resource gives an empty string.
std::u16string text_arg(Sheet& s, LPARAM text, bool unicode) {
  if (!text) return {};
  if (IS_INTRESOURCE(text)) {
    WCHAR buffer[512] = {};
    const int n = LoadStringW(s.instance, static_cast<UINT>(text), buffer, 512);
    return n > 0 ? std::u16string(buffer, static_cast<size_t>(n)) : std::u16string();
  }
  if (unicode) return std::u16string(wide_view(reinterpret_cast<const WCHAR*>(text)));
  return multibyte_to_wide(reinterpret_cast<const char*>(text), CP_ACP);
}

// With prop_title, "Disk" becomes "Disk Properties".
std::u16string caption_for(const std::u16string& text, bool prop_title) {
  return prop_title ? text + u" Properties" : text;
}

// The answer of a sheet message, as DefDlgProc hands it back.
INT_PTR answer(HWND hwnd, LRESULT value) {
  // A dialog procedure's return value mainly says whether it handled the message, so the real
  // result goes through DWLP_MSGRESULT. Returning 0 directly would count as unhandled and let the
  // default processing run.
  SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, value);
  return TRUE;
}

INT_PTR CALLBACK sheet_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) return FALSE;  // the sheet focuses its page itself
  // This reference keeps the Sheet alive until the message is finished, whatever the pages do
  // meanwhile. Messages that arrive before run_sheet registers the window find no Sheet and get
  // the default treatment.
  auto holder = sheet_of(hwnd);
  if (!holder) return FALSE;
  Sheet& s = *holder;
  switch (msg) {
    case WM_CLOSE: {
      // The close box is a Cancel the pages hear as such (PSN_RESET lParam
      // TRUE); a sheet whose Cancel is disabled does not close.
      HWND cancel = button(s, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return answer(hwnd, 0);
      press_cancel(s, true);
      return answer(hwnd, 0);
    }
    case WM_COMMAND:
      // BN_CLICKED is 0, so a bare WM_COMMAND carrying just an id, such as the IDCANCEL sent by
      // the modal loop or by Esc, counts as a click.
      if (HIWORD(wparam) == BN_CLICKED || lparam == 0) {
        press(s, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lparam);
      if (!hdr || !s.tab || hdr->hwndFrom != s.tab) return FALSE;
      if (hdr->code == TCN_SELCHANGING) {
        // TRUE keeps the tab where it is.
        const bool keep = s.current >= 0 && notify(s, s.current, PSN_KILLACTIVE) != 0;
        return answer(hwnd, keep ? TRUE : FALSE);
      }
      if (hdr->code == TCN_SELCHANGE) {
        const int to = static_cast<int>(SendMessageW(s.tab, TCM_GETCURSEL, 0, 0));
        // The tab control has already moved its selection. If the page could not be shown, it is
        // set back to the one still visible.
        if (!change_page(s, to, false) && s.current >= 0)
          SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.current), 0);
        return answer(hwnd, 0);
      }
      return FALSE;
    }
    case PSM_SETCURSEL:
    case PSM_SETCURSELID: {
      int to = -1;
      if (msg == PSM_SETCURSELID) {
        to = index_of_id(s, lparam);
      } else if (lparam) {
        to = index_of_page(s, reinterpret_cast<HPROPSHEETPAGE>(lparam));
      } else {
        to = static_cast<int>(wparam);
      }
      if (to < 0 || to >= static_cast<int>(s.pages.size())) return answer(hwnd, FALSE);
      if (!s.wizard) return answer(hwnd, change_page(s, to, true));
      if (to == s.current) return answer(hwnd, TRUE);
      if (s.current >= 0 && notify(s, s.current, PSN_KILLACTIVE) != 0) return answer(hwnd, FALSE);
      // The direction follows the jump, so skipped pages lead further away from the page being
      // left: going from 3 to 1, a page 1 that skips itself passes the turn to 0.
      return answer(hwnd, arrive(s, to, to >= s.current ? 1 : -1));
    }
    case PSM_ADDPAGE:
      return answer(hwnd, add_page(s, reinterpret_cast<HPROPSHEETPAGE>(lparam)));
    case PSM_INSERTPAGE:
      return answer(hwnd, insert_page(s, wparam, reinterpret_cast<HPROPSHEETPAGE>(lparam)));
    case PSM_REMOVEPAGE: {
      int index = lparam ? index_of_page(s, reinterpret_cast<HPROPSHEETPAGE>(lparam)) : static_cast<int>(wparam);
      return answer(hwnd, remove_page(s, index));
    }
    // The flag lasts until this page sends PSM_UNCHANGED or an apply succeeds. Repeating the
    // message changes nothing.
    case PSM_CHANGED: {
      const int index = index_of_hwnd(s, reinterpret_cast<HWND>(wparam));
      if (index >= 0) s.pages[static_cast<size_t>(index)].changed = true;
      enable(button(s, PSH_IDC_APPLY), true);
      return answer(hwnd, 0);
    }
    case PSM_UNCHANGED: {
      const int index = index_of_hwnd(s, reinterpret_cast<HWND>(wparam));
      if (index >= 0) s.pages[static_cast<size_t>(index)].changed = false;
      update_apply(s);
      return answer(hwnd, 0);
    }
    case PSM_APPLY:
      press_apply(s);
      return answer(hwnd, TRUE);
    case PSM_RESTARTWINDOWS:
      // ID_PSRESTARTWINDOWS is 2 and ID_PSREBOOTSYSTEM is 3, so taking the larger value keeps an
      // earlier request for a reboot from being lowered to a restart.
      s.restart = std::max<INT_PTR>(s.restart, ID_PSRESTARTWINDOWS);
      return answer(hwnd, 0);
    case PSM_REBOOTSYSTEM:
      s.restart = ID_PSREBOOTSYSTEM;
      return answer(hwnd, 0);
    // For changes that can no longer be undone. Greying Cancel also blocks the close box, since
    // WM_CLOSE checks that button.
    case PSM_CANCELTOCLOSE:
      SetWindowTextW(button(s, IDOK), u"Close");
      enable(button(s, IDCANCEL), false);
      return answer(hwnd, 0);
    case PSM_QUERYSIBLINGS:
      for (const Page& p : s.pages) {
        if (!p.hwnd) continue;
        // The first page with a non-zero answer ends the round, and its answer becomes the result.
        // Pages without a window are passed over.
        if (LRESULT r = SendMessageW(p.hwnd, PSM_QUERYSIBLINGS, wparam, lparam)) return answer(hwnd, r);
      }
      return answer(hwnd, 0);
    case PSM_SETTITLEW:
    case PSM_SETTITLEA:
      SetWindowTextW(hwnd, caption_for(text_arg(s, lparam, msg == PSM_SETTITLEW), wparam & PSH_PROPTITLE).c_str());
      return answer(hwnd, 0);
    case PSM_SETWIZBUTTONS:
      s.wizard_buttons = static_cast<DWORD>(lparam);
      update_wizard_buttons(s);
      return answer(hwnd, 0);
    case PSM_SETFINISHTEXTW:
    case PSM_SETFINISHTEXTA:
      SetWindowTextW(button(s, PSH_IDC_FINISH), text_arg(s, lparam, msg == PSM_SETFINISHTEXTW).c_str());
      s.finish_text = true;
      update_wizard_buttons(s);
      return answer(hwnd, 0);
    case PSM_PRESSBUTTON: {
      // The order is that of the PSBTN_ values, which index this table: PSBTN_OK is 3 and picks
      // IDOK. The values are unsigned, so the upper bound is the only check needed.
      static const int kIds[] = {PSH_IDC_BACK, PSH_IDC_NEXT,  PSH_IDC_FINISH, IDOK,
                                 PSH_IDC_APPLY, IDCANCEL, IDHELP};
      if (wparam <= PSBTN_HELP) press(s, kIds[wparam]);
      return answer(hwnd, 0);
    }
    case PSM_GETTABCONTROL:
      return answer(hwnd, reinterpret_cast<LRESULT>(s.tab));
    case PSM_GETCURRENTPAGEHWND:
      // Once the sheet has ended the answer is 0, although the page windows exist until run_sheet
      // destroys them.
      if (s.ended || s.current < 0) return answer(hwnd, 0);
      return answer(hwnd, reinterpret_cast<LRESULT>(s.pages[static_cast<size_t>(s.current)].hwnd));
    case PSM_ISDIALOGMESSAGE:
      return answer(hwnd, lparam && IsDialogMessageW(hwnd, reinterpret_cast<MSG*>(lparam)));
    case PSM_INDEXTOHWND:
      return answer(hwnd, wparam < s.pages.size() ? reinterpret_cast<LRESULT>(s.pages[wparam].hwnd) : 0);
    case PSM_HWNDTOINDEX:
      return answer(hwnd, index_of_hwnd(s, reinterpret_cast<HWND>(wparam)));
    case PSM_INDEXTOPAGE:
      return answer(hwnd, wparam < s.pages.size() ? reinterpret_cast<LRESULT>(s.pages[wparam].page) : 0);
    case PSM_PAGETOINDEX:
      return answer(hwnd, index_of_page(s, reinterpret_cast<HPROPSHEETPAGE>(lparam)));
    case PSM_IDTOINDEX:
      return answer(hwnd, index_of_id(s, lparam));
    case PSM_INDEXTOID:
      if (wparam >= s.pages.size()) return answer(hwnd, 0);
      return answer(hwnd, s.pages[wparam].page->template_id);
    case PSM_GETRESULT:
      // -1 means the sheet is still open. Afterwards the value follows the same precedence as
      // run_sheet's result, a requested restart before applied.
      if (!s.ended) return answer(hwnd, -1);
      return answer(hwnd, s.restart ? s.restart : (s.applied ? 1 : 0));
    default:
      return FALSE;
  }
}

// ---- making the sheet -------------------------------------------------------------------

DialogItem button_item(int id, const char16_t* text, int x, int y, DWORD extra) {
  DialogItem item;
  item.id = static_cast<DWORD>(id);
  item.window_class = kButtonAtom;
  item.text = std::u16string(text);
  // Without WS_VISIBLE in `extra` the button starts hidden, as Finish does when it shares Next's
  // place.
  item.style = WS_CHILD | WS_TABSTOP | extra;
  item.x = static_cast<short>(x);
  item.y = static_cast<short>(y);
  item.cx = kButtonWidth;
  item.cy = kButtonHeight;
  return item;
}

// A dialog whose template names an unregistered class cannot be created, so the sheet is built
// without the tab control when this is false, and s.tab stays null.
bool tab_class_exists() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  return GetClassInfoExW(nullptr, reinterpret_cast<LPCWSTR>(WC_TABCONTROLW), &info) != FALSE;
}

// The sheet's template: the largest page's size, the tab control (regular
// sheets), and the buttons in Windows' order with Windows' ids.
DialogTemplate sheet_template(Sheet& s, int page_cx, int page_cy, bool help) {
  DialogTemplate t;
  // WS_VISIBLE is left out: the sheet appears only from the modal loop, when its first page is in
  // place. WS_EX_CONTROLPARENT below lets keyboard navigation enter the page's child dialog.
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER;
  t.ex_style = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
  t.has_font = true;
  t.point_size = 8;
  t.weight = 400;
  t.face = u"MS Shell Dlg";
  if (!s.wizard) {
    // The tab control surrounds the page with margins and leaves height for the row of tabs: a
    // page of 200 by 100 gives 208 by 130.
    const int tab_cx = page_cx + 2 * kMargin, tab_cy = page_cy + 4 * kMargin + kButtonHeight;
    if (tab_class_exists()) {
      DialogItem tab;
      tab.id = PSH_IDC_TAB;
      tab.window_class = std::u16string(WC_TABCONTROLW);
      tab.text = std::u16string();
      tab.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS;
      tab.x = kMargin;
      tab.y = kMargin;
      tab.cx = static_cast<short>(tab_cx);
      tab.cy = static_cast<short>(tab_cy);
      t.items.push_back(tab);
    }
    const bool apply = !(s.flags & PSH_NOAPPLYNOW);
    const int count = 2 + (apply ? 1 : 0) + (help ? 1 : 0);
    const int row_cx = count * kButtonWidth + (count - 1) * kGap;
    // The wider of the tab control and the button row decides. For that page with OK, Cancel and
    // Apply it is max(216, 166) = 216; the row starts at 216 - 4 - 158 = 54, which puts the
    // buttons at 54, 108 and 162.
    t.cx = static_cast<short>(std::max(tab_cx + 2 * kMargin, row_cx + 2 * kMargin));
    const int y = kMargin + tab_cy + kMargin;
    t.cy = static_cast<short>(y + kButtonHeight + kMargin);
    int x = t.cx - kMargin - row_cx;
    t.items.push_back(button_item(IDOK, u"OK", x, y, WS_VISIBLE | BS_DEFPUSHBUTTON));
    x += kButtonWidth + kGap;
    t.items.push_back(button_item(IDCANCEL, u"Cancel", x, y, WS_VISIBLE));
    x += kButtonWidth + kGap;
    if (apply) {
      // Starts disabled because no page has reported a change yet.
      t.items.push_back(button_item(PSH_IDC_APPLY, u"&Apply", x, y, WS_VISIBLE | WS_DISABLED));
      x += kButtonWidth + kGap;
    }
    if (help) t.items.push_back(button_item(IDHELP, u"Help", x, y, WS_VISIBLE | WS_DISABLED));
    // Only the corner, here 8 and 23, is set; place_pages adds the size. It serves as a fallback
    // when there is no tab control to report its display area.
    s.page_rect = RECT{kMargin * 2, kMargin + 3 * kMargin + kButtonHeight / 2, 0, 0};
  } else {
    const bool own_finish = s.flags & PSH_WIZARDHASFINISH;
    const int count = 3 + (own_finish ? 1 : 0) + (help ? 1 : 0);
    // Back and Next stand side by side without a gap, and Cancel is set apart by a double one. For
    // a 200 wide page and three buttons the row is 162 and the sheet 208, so Back is at 42, Next
    // at 92 and Cancel at 150.
    const int row_cx = count * kButtonWidth + (count - 1) * kGap + kGap;
    t.cx = static_cast<short>(std::max(page_cx + 2 * kMargin, row_cx + 2 * kMargin));
    const int line_y = kMargin + page_cy + kMargin;
    const int y = line_y + 2 * kMargin;
    t.cy = static_cast<short>(y + kButtonHeight + kMargin + 2);
    DialogItem line;
    line.id = kLineId;
    line.window_class = kStaticAtom;
    line.text = std::u16string();
    line.style = WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ;
    line.x = kMargin;
    line.y = static_cast<short>(line_y);
    line.cx = static_cast<short>(t.cx - 2 * kMargin);
    line.cy = 1;
    t.items.push_back(line);
    int x = t.cx - kMargin - row_cx;
    t.items.push_back(button_item(PSH_IDC_BACK, u"< &Back", x, y, WS_VISIBLE));
    x += kButtonWidth;
    t.items.push_back(button_item(PSH_IDC_NEXT, u"&Next >", x, y, WS_VISIBLE | BS_DEFPUSHBUTTON));
    // Finish takes Next's place unless the wizard always shows it.
    const int finish_x = own_finish ? x + kButtonWidth + kGap : x;
    // When it shares Next's position Finish is made hidden, and update_wizard_buttons shows one of
    // the two at a time.
    t.items.push_back(button_item(PSH_IDC_FINISH, u"Finish", finish_x, y, own_finish ? WS_VISIBLE : 0));
    x = (own_finish ? finish_x : x) + kButtonWidth + 2 * kGap;
    t.items.push_back(button_item(IDCANCEL, u"Cancel", x, y, WS_VISIBLE));
    x += kButtonWidth + kGap;
    if (help) t.items.push_back(button_item(IDHELP, u"Help", x, y, WS_VISIBLE | WS_DISABLED));
    s.page_rect = RECT{kMargin, kMargin, 0, 0};
  }
  t.title = std::u16string();
  return t;
}

// The pages' area in the sheet's pixels.
void place_pages(Sheet& s, int page_cx, int page_cy) {
  // Needs the finished window, because dialog units depend on its font. It overwrites the corner
  // it reads with pixels, so it may run only once per sheet.
  RECT r{s.page_rect.left, s.page_rect.top, s.page_rect.left + page_cx, s.page_rect.top + page_cy};
  MapDialogRect(s.hwnd, &r);
  if (s.tab) {
    // The tab control's display area, as it reports it.
    RECT tab{};
    GetWindowRect(s.tab, &tab);
    MapWindowPoints(nullptr, s.hwnd, reinterpret_cast<POINT*>(&tab), 2);
    RECT display = tab;
    // FALSE asks for the conversion from the control's outer rectangle to the area inside the
    // tabs. An empty result is discarded and the computed rectangle stands.
    SendMessageW(s.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    if (display.right > display.left && display.bottom > display.top) r = display;
  }
  s.page_rect = r;
}

// The handles belong to the sheet, so they are destroyed with it. Emptying the list means a second
// call would release nothing twice.
void release_pages(Sheet& s) {
  for (Page& p : s.pages) DestroyPropertySheetPage(p.page);
  s.pages.clear();
}

// The common form that PropertySheetA and PropertySheetW reduce their headers to, with texts
// already wide, so that run_sheet needs no knowledge of either layout.
struct Header {
  DWORD flags = 0;
  HWND parent = nullptr;
  HINSTANCE instance = nullptr;
  std::u16string caption;
  HICON icon = nullptr;
  // Used only when start_name is empty.
  int start = 0;
  std::u16string start_name;  // PSH_USEPSTARTPAGE with a name
  PFNPROPSHEETCALLBACK callback = nullptr;
};

// Builds, runs and tears down one sheet. It takes over the page handles, and its failing exits
// release them too. The order matters: measure the pages, create the window, register it, fill it,
// show the start page, and only then disable the owner and enter the loop.
INT_PTR run_sheet(const Header& h, std::vector<HPROPSHEETPAGE> pages, bool unicode) {
  // The sheet's tab control and the pages' common controls exist whether
  // or not the caller initialised the common controls, as on Windows.
  register_common_control_classes();
  auto holder = std::make_shared<Sheet>();
  Sheet& s = *holder;
  s.unicode = unicode;
  s.flags = h.flags;
  s.wizard = h.flags & PSH_WIZARD;
  s.instance = h.instance;
  for (HPROPSHEETPAGE p : pages) s.pages.push_back(Page{p});
  if (s.pages.empty()) return -1;
  if (h.parent && !IsWindow(h.parent)) {
    release_pages(s);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }

  // The largest page decides the pages' area (in the sheet's dialog units).
  int page_cx = 0, page_cy = 0;
  bool help = (h.flags & PSH_HASHELP) != 0;
  for (const Page& p : s.pages) {
    // Width and height are taken separately, so pages of 200 by 80 and 150 by 120 need an area of
    // 200 by 120. A page without a readable template is left out here and refused later by
    // make_page; the sheet fails only if no page gives a size.
    if (auto t = page_template(p.page)) {
      page_cx = std::max<int>(page_cx, t->cx);
      page_cy = std::max<int>(page_cy, t->cy);
    }
    help = help || (p.page->flags() & PSP_HASHELP);
  }
  if (page_cx <= 0 || page_cy <= 0) {
    release_pages(s);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }

  // The owner is the top-level window, since disabling just a child would leave the rest of its
  // window usable.
  HWND top = h.parent ? GetAncestor(h.parent, GA_ROOT) : nullptr;
  DialogTemplate t = sheet_template(s, page_cx, page_cy, help);
  // A wizard starts without a title because show_page sets it from each page.
  t.title = s.wizard ? std::u16string() : caption_for(h.caption, h.flags & PSH_PROPTITLE);
  if (h.callback) {
    // The callback may change the sheet's styles before it is made: it is
    // handed the head of the sheet's template.
    DLGTEMPLATE head{};
    head.style = t.style;
    head.dwExtendedStyle = t.ex_style;
    head.cdit = static_cast<WORD>(t.items.size());
    head.x = t.x;
    head.y = t.y;
    head.cx = t.cx;
    head.cy = t.cy;
    h.callback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(&head));
    // Only the styles are taken back; changes to the size or position in the head have no effect.
    // DS_SETFONT is put back because the template carries a font.
    t.style = head.style | DS_SETFONT;
    t.ex_style = head.dwExtendedStyle;
  }
  HWND hwnd = create_dialog(h.instance, t, top, sheet_proc, 0, true, true, u"");
  if (!hwnd) {
    release_pages(s);
    return -1;
  }
  s.hwnd = hwnd;
  {
    std::lock_guard guard(sheets().lock);
    // From here sheet_proc can find its Sheet. This must precede the callback and the first page,
    // both of which may send PSM_ messages.
    sheets().all[hwnd] = holder;
  }
  s.tab = s.wizard ? nullptr : GetDlgItem(hwnd, PSH_IDC_TAB);
  place_pages(s, page_cx, page_cy);
  // Comes before PSCB_INITIALIZED: pages the callback adds get their tabs from add_page or
  // insert_page, and would get a second one if this loop ran later.
  for (int i = 0; i < static_cast<int>(s.pages.size()); ++i) insert_tab(s, i);
  if (h.icon) {
    SendMessageW(hwnd, WM_SETICON, 0, reinterpret_cast<LPARAM>(h.icon));
    SendMessageW(hwnd, WM_SETICON, 1, reinterpret_cast<LPARAM>(h.icon));
  }
  if (h.callback) h.callback(hwnd, PSCB_INITIALIZED, 0);

  int start = h.start;
  if (!h.start_name.empty()) {
    // When several pages carry the name, the last one is taken; when none does, the first page
    // opens.
    start = 0;
    for (size_t i = 0; i < s.pages.size(); ++i)
      if (page_label(s.pages[i].page) == h.start_name) start = static_cast<int>(i);
  }
  if (start < 0 || start >= static_cast<int>(s.pages.size())) start = 0;
  bool shown = false;
  if (s.wizard) {
    update_wizard_buttons(s);
    shown = arrive(s, start, +1);
  } else {
    shown = change_page(s, start, false);
  }
  // A page that ended the sheet during its PSN_SETACTIVE is not a failure, and the sheet returns
  // its normal result.
  if (!shown && !s.ended) {
    // The start page cannot be shown: the sheet fails.
    s.failed = true;
  }

  auto info = existing_dialog_info(hwnd);
  // An owner that is already disabled, perhaps by another modal window, is left alone and not
  // recorded, so that closing this sheet does not enable it too early.
  if (!s.failed && !s.ended && info && top && IsWindowEnabled(top)) {
    EnableWindow(top, FALSE);
    info->disabled_owner = top;
  }
  if (!s.failed) {
    run_modal_loop(
        hwnd, [&] { return s.ended || !IsWindow(hwnd); },
        [&] {
          // Takes the same way as the Cancel button, so the current page hears PSN_QUERYCANCEL and
          // the made pages PSN_RESET.
          if (IsWindow(hwnd)) SendMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
        },
        [&](MSG& m) { return IsDialogMessageW(hwnd, &m) != FALSE; },
        [&] {
          // The first showing. The sheet was not active when show_page ran, so the focus is set
          // again now that it can take effect.
          if (!s.ended && IsWindow(hwnd) && !IsWindowVisible(hwnd)) {
            ShowWindow(hwnd, SW_SHOWNORMAL);
            focus_page(s);
          }
        });
  }
  // end_sheet has usually done this already. It remains for a window that was destroyed without
  // going through end_sheet, whose owner would otherwise stay disabled.
  if (info && info->disabled_owner) {
    if (IsWindow(info->disabled_owner)) EnableWindow(info->disabled_owner, TRUE);
    info->disabled_owner = nullptr;
  }
  // The window goes while the table entry and the page handles still exist, because the pages'
  // WM_DESTROY handlers may still message the sheet or read their records.
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  {
    std::lock_guard guard(sheets().lock);
    sheets().all.erase(hwnd);
  }
  release_pages(s);
  if (top && IsWindow(top) && IsWindowVisible(top) && !GetActiveWindow()) SetActiveWindow(top);
  if (s.failed) return -1;
  // A requested restart or reboot outranks the rest, even if the user cancelled afterwards.
  if (s.restart) return s.restart;
  return s.applied ? 1 : 0;
}

// The header's pages: made from the records (PSH_PROPSHEETPAGE), or the
// handles given, which the sheet then owns.
template <typename PageRecord>
bool collect_pages(DWORD flags, UINT count, const void* pages, bool unicode, std::vector<HPROPSHEETPAGE>& out) {
  if (!pages || count == 0 || count > 1024) return false;
  if (flags & PSH_PROPSHEETPAGE) {
    const BYTE* at = static_cast<const BYTE*>(pages);
    for (UINT i = 0; i < count; ++i) {
      const auto* record = reinterpret_cast<const PageRecord*>(at);
      HPROPSHEETPAGE page = unicode ? CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(record))
                                    : CreatePropertySheetPageA(reinterpret_cast<LPCPROPSHEETPAGEA>(record));
      // All or nothing: the pages made so far are released, and the caller receives an empty list.
      if (!page) {
        for (HPROPSHEETPAGE made : out) DestroyPropertySheetPage(made);
        out.clear();
        return false;
      }
      out.push_back(page);
      // Each record states its own size, and records of different structure versions may be mixed,
      // so the step is dwSize and not sizeof.
      at += record->dwSize;
    }
    return true;
  }
  const auto* handles = static_cast<const HPROPSHEETPAGE*>(pages);
  for (UINT i = 0; i < count; ++i) {
    if (!page_alive(handles[i])) {
      // Passing handles hands them over even when the call fails, so one dead handle causes the
      // remaining live ones to be destroyed.
      for (UINT j = 0; j < count; ++j)
        if (page_alive(handles[j])) DestroyPropertySheetPage(handles[j]);
      out.clear();
      return false;
    }
    out.push_back(handles[i]);
  }
  return true;
}

HICON header_icon(DWORD flags, HINSTANCE instance, const void* icon, bool unicode) {
  // The header keeps the icon's handle and its resource name in the same field; the flags tell
  // which it is. Without either flag, or with no name, the sheet gets no icon.
  if (flags & PSH_USEHICON) return static_cast<HICON>(const_cast<void*>(icon));
  if (!(flags & PSH_USEICONID) || !icon) return nullptr;
  // A numeric id needs no conversion, so only a name given in the ANSI form goes on to the code
  // page step.
  if (IS_INTRESOURCE(icon) || unicode) return LoadIconW(instance, static_cast<LPCWSTR>(icon));
  std::u16string name = multibyte_to_wide(static_cast<const char*>(icon), CP_ACP);
  return LoadIconW(instance, name.c_str());
}

}  // namespace
}  // namespace kemaro::platform::ui::propsheet

using namespace kemaro::platform;
using namespace kemaro::platform::ui::propsheet;

INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header) {
  // The smallest accepted size is that of the first structure version, so callers built with the
  // shorter header still work.
  if (!header || header->dwSize < PROPSHEETHEADERW_V1_SIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // Refused before collect_pages, so the page handles have not been taken over and remain the
  // caller's.
  if (header->dwFlags & PSH_MODELESS) {
    // Only modal sheets are made.
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
  std::vector<HPROPSHEETPAGE> pages;
  if (!collect_pages<PROPSHEETPAGEW>(header->dwFlags, header->nPages, header->ppsp, true, pages)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Header h;
  h.flags = header->dwFlags;
  h.parent = header->hwndParent;
  h.instance = header->hInstance;
  // A pfnCallback without PSH_USECALLBACK is ignored, as the field may then be unset.
  h.callback = (header->dwFlags & PSH_USECALLBACK) ? header->pfnCallback : nullptr;
  if (header->pszCaption) {
    if (IS_INTRESOURCE(header->pszCaption)) {
      WCHAR buffer[512] = {};
      const int n = LoadStringW(header->hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(header->pszCaption)),
                                buffer, 512);
      if (n > 0) h.caption.assign(buffer, static_cast<size_t>(n));
    } else {
      h.caption = std::u16string(wide_view(header->pszCaption));
    }
  }
  h.icon = header_icon(header->dwFlags, header->hInstance, header->hIcon, true);
  // nStartPage and pStartPage share storage, so the flag decides which of them may be read.
  if (header->dwFlags & PSH_USEPSTARTPAGE) {
    if (header->pStartPage && !IS_INTRESOURCE(header->pStartPage)) h.start_name = wide_view(header->pStartPage);
  } else {
    h.start = static_cast<int>(header->nStartPage);
  }
  return run_sheet(h, std::move(pages), true);
}

// Takes the same steps as PropertySheetW. The caption, the start page's name and the icon's name
// are converted from CP_ACP here, and from then on the sheet works with wide text.
INT_PTR WINAPI PropertySheetA(LPCPROPSHEETHEADERA header) {
  if (!header || header->dwSize < PROPSHEETHEADERA_V1_SIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (header->dwFlags & PSH_MODELESS) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
  std::vector<HPROPSHEETPAGE> pages;
  if (!collect_pages<PROPSHEETPAGEA>(header->dwFlags, header->nPages, header->ppsp, false, pages)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Header h;
  h.flags = header->dwFlags;
  h.parent = header->hwndParent;
  h.instance = header->hInstance;
  h.callback = (header->dwFlags & PSH_USECALLBACK) ? header->pfnCallback : nullptr;
  if (header->pszCaption) {
    // A resource id has no encoding, so it is loaded as wide text directly and needs no
    // conversion.
    if (IS_INTRESOURCE(header->pszCaption)) {
      WCHAR buffer[512] = {};
      const int n = LoadStringW(header->hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(header->pszCaption)),
                                buffer, 512);
      if (n > 0) h.caption.assign(buffer, static_cast<size_t>(n));
    } else {
      h.caption = multibyte_to_wide(header->pszCaption, CP_ACP);
    }
  }
  h.icon = header_icon(header->dwFlags, header->hInstance, header->hIcon, false);
  if (header->dwFlags & PSH_USEPSTARTPAGE) {
    if (header->pStartPage && !IS_INTRESOURCE(header->pStartPage))
      h.start_name = multibyte_to_wide(header->pStartPage, CP_ACP);
  } else {
    h.start = static_cast<int>(header->nStartPage);
  }
  return run_sheet(h, std::move(pages), false);
}
