// The "Edit" class: single-line and multi-line edit controls with a
// selection and caret, a text limit for what the user types or EM_REPLACESEL
// inserts, one-level undo of the last edit, read-only, password, number-only
// and upper/lower case kinds, and the EN_* notifications in Windows' order
// (EN_MAXTEXT when an insertion is cut, then EN_UPDATE, then EN_CHANGE).
#include <algorithm>

#include "ui/controls/controls-internal.h"
#include "ui/ui-window.h"
#include "win/gdi-draw.h"

namespace kemaro::platform::ui::controls {

namespace {

// EM_GETLIMITTEXT reports this until EM_LIMITTEXT sets another value. It bounds insertions only:
// set_text and the creation text do not look at it.
constexpr size_t kDefaultLimit = 32767;
// The limits that EM_LIMITTEXT with 0 selects, one for each kind of edit.
constexpr size_t kLimitSingleMax = 0x7FFFFFFE;
constexpr size_t kLimitMultiMax = 0xFFFFFFFF;

// The beep of a refused key (MessageBeep's MB_OK sound).
constexpr UINT kBeep = 0;

// The kind of the last edit, which replace_selection compares with the next one to decide whether
// both belong to one undo step. Moving the caret, setting a selection, undoing and losing the
// focus all put it back to none, so what is typed afterwards starts a new step.
enum class Run { none, typing, deleting };

// Everything one edit control remembers between messages. Positions are indices into text in
// UTF-16 units, and a line break counts as two of them. Read-only, number-only and case are not
// kept here: they are read from the window style each time.
struct EditState {
  std::u16string text;
  // The selection lies between these two in either order, and equal values mean a bare caret. The
  // anchor stays put while Shift or the mouse stretches the selection, and the caret is the end
  // that moves. Both must stay within text.size().
  size_t anchor = 0, caret = 0;
  size_t limit = kDefaultLimit;
  // The one level of undo: the text and selection before the last edit.
  bool can_undo = false;
  // After an undo this holds the text that was undone, because undo swaps the two rather than
  // copying.
  std::u16string undo_text;
  size_t undo_anchor = 0, undo_caret = 0;
  Run run = Run::none;
  size_t run_caret = 0;  // where the current run of typing left the caret
  bool modified = false;
  bool focused = false;
  // True while the left button is held after a click in the text, so that mouse moves stretch the
  // selection.
  bool tracking = false;
  // Zero shows the text itself; any other value is drawn in place of each character.
  char16_t password = 0;
  HFONT font = nullptr;
  size_t first_visible = 0;  // single-line: the first character shown
  size_t top_line = 0;       // multi-line: the first line shown (as drawn, wrapped)
  int left_margin = 1, right_margin = 1;
  HWND combo = nullptr;  // the combo box this edit is the field of
};

bool multiline(HWND hwnd) { return style_of(hwnd) & ES_MULTILINE; }

// Use these two wherever a range is needed, since a selection made leftwards has its caret before
// its anchor.
size_t sel_start(const EditState& s) { return std::min(s.anchor, s.caret); }
size_t sel_end(const EditState& s) { return std::max(s.anchor, s.caret); }

void redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Applies ES_UPPERCASE or ES_LOWERCASE to ASCII and Latin-1 letters, one unit for one, so lengths
// and positions do not change. For example 0xE9 becomes 0xC9 in upper case. 0xF7 and 0xD7, the
// division and multiplication signs, sit inside the letter ranges and are left out. If both styles
// are set, upper case wins.
std::u16string cased(HWND hwnd, std::u16string text) {
  const DWORD style = style_of(hwnd);
  if (style & ES_UPPERCASE) {
    for (char16_t& c : text) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c = static_cast<char16_t>(c - 0x20);
    }
  } else if (style & ES_LOWERCASE) {
    for (char16_t& c : text) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      else if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c = static_cast<char16_t>(c + 0x20);
    }
  }
  return text;
}

// The window's own text follows the control's, so that the window system's
// text functions and the test driver's tree see it.
void sync_window_text(HWND hwnd, const EditState& s) {
  // This goes straight to DefWindowProcW because a WM_SETTEXT sent to the window would arrive in
  // edit_proc, where set_text would reset the caret and the undo step and call this function
  // again.
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.text.c_str()));
}

// The result has as many units as the text passed in, so an index into the real text is also right
// for the masked one. Measuring must go through here too, or the caret of a password edit would
// not line up with what is drawn.
std::u16string shown_text(const EditState& s, std::u16string_view text) {
  if (!s.password) return std::u16string(text);
  return std::u16string(text.size(), s.password);
}

// Painting, hit testing and EM_POSFROMCHAR all take their left edge from here, so they have to
// change together.
int text_left(const EditState& s) { return s.left_margin + 1; }

// ---- the lines of a multi-line edit as drawn -------------------------------------------------

bool wraps(HWND hwnd) { return !(style_of(hwnd) & (ES_AUTOHSCROLL | WS_HSCROLL)); }

int text_box_width(HWND hwnd, const EditState& s) {
  RECT client;
  GetClientRect(hwnd, &client);
  return client.right - s.right_margin - text_left(s);
}

// Counts rows after wrapping, with at least one for empty text. Given only the text before a
// position, the count less one is the row that position is on, which is how scroll_to_caret finds
// the caret's row.
size_t drawn_lines(HWND hwnd, const EditState& s, std::u16string_view text) {
  return std::max<size_t>(1, text_lines(s.font, shown_text(s, text), text_box_width(hwnd, s), wraps(hwnd)).size());
}

size_t visible_lines(HWND hwnd, const EditState& s) {
  RECT client;
  GetClientRect(hwnd, &client);
  // Only whole lines count: a client height of 97 with 16-pixel lines gives 96 / 16 = 6. The
  // result is at least 1, so a tiny window still pages by a line, and the inner max keeps a zero
  // text height from dividing by zero.
  return static_cast<size_t>(std::max(1, static_cast<int>(client.bottom - 1) / std::max(1, text_height(s.font))));
}

// The largest top line that still fills the window: 30 lines with 6 visible give 24. The
// comparison comes before the subtraction because the values are unsigned and 3 - 6 would wrap
// round to a huge number.
size_t highest_top(HWND hwnd, const EditState& s) {
  const size_t lines = drawn_lines(hwnd, s, s.text), visible = visible_lines(hwnd, s);
  return lines > visible ? lines - visible : 0;
}

// A multi-line edit with WS_VSCROLL shows where its lines are in its own bar
// (disabled while they all fit, as Windows keeps the bar of an edit).
void update_vertical_bar(HWND hwnd, const EditState& s) {
  if (!multiline(hwnd) || !(style_of(hwnd) & WS_VSCROLL)) return;
  const size_t lines = drawn_lines(hwnd, s, s.text);
  // The range is inclusive, hence lines - 1. With 30 lines and a page of 6 the bar stops its thumb
  // at 29 - 6 + 1 = 24, the same value as highest_top.
  SCROLLINFO si{sizeof si, SIF_ALL | SIF_DISABLENOSCROLL, 0, static_cast<int>(lines) - 1,
                static_cast<UINT>(visible_lines(hwnd, s)), static_cast<int>(s.top_line), 0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void scroll_to_line(HWND hwnd, EditState& s, long long top) {
  s.top_line = static_cast<size_t>(std::clamp<long long>(top, 0, static_cast<long long>(highest_top(hwnd, s))));
  update_vertical_bar(hwnd, s);
}

// Keeps the caret inside the visible part: the characters of a single line,
// the lines of a multi-line edit that scrolls (ES_AUTOVSCROLL, WS_VSCROLL).
void scroll_to_caret(HWND hwnd, EditState& s) {
  if (multiline(hwnd)) {
    if (!(style_of(hwnd) & (ES_AUTOVSCROLL | WS_VSCROLL))) return;
    const size_t line = drawn_lines(hwnd, s, std::u16string_view(s.text).substr(0, s.caret)) - 1;
    const size_t visible = visible_lines(hwnd, s);
    long long top = static_cast<long long>(s.top_line);
    if (line < s.top_line) top = static_cast<long long>(line);
    else if (line >= s.top_line + visible) top = static_cast<long long>(line - visible + 1);
    scroll_to_line(hwnd, s, top);
    return;
  }
  RECT client;
  GetClientRect(hwnd, &client);
  // The final 1 leaves a pixel column for the caret, which is drawn just after the text before it.
  // The max keeps the width positive in a very narrow window.
  const int width = std::max<int>(1, client.right - text_left(s) - s.right_margin - 1);
  if (s.caret < s.first_visible) s.first_visible = s.caret;
  // Drops characters from the left until the stretch from the first visible one to the caret fits.
  // The loop ends at the latest when both are equal, even if a single character is wider than the
  // window.
  while (s.first_visible < s.caret &&
         text_width(s.font, shown_text(s, std::u16string_view(s.text).substr(s.first_visible,
                                                                             s.caret - s.first_visible))) > width) {
    ++s.first_visible;
  }
  if (s.first_visible > s.text.size()) s.first_visible = s.text.size();
}

void notify_change(HWND hwnd) {
  notify_parent(hwnd, EN_UPDATE);
  notify_parent(hwnd, EN_CHANGE);
}

// Must run before the text or the selection is changed, as it takes both as they stand. It
// overwrites the previous step, so only one level exists.
void remember_undo(EditState& s) {
  s.can_undo = true;
  s.undo_text = s.text;
  s.undo_anchor = s.anchor;
  s.undo_caret = s.caret;
}

// Replaces the selection with `insert`, as the user or EM_REPLACESEL does:
// within the limit (what does not fit is dropped and the parent hears
// EN_MAXTEXT), with undo, and with the change notifications.
void replace_selection(HWND hwnd, const std::shared_ptr<EditState>& sp, std::u16string insert, bool undoable,
                       Run run) {
  // The callers hold a shared pointer to the state, so it outlives a parent that destroys the
  // window while handling one of the notifications below.
  EditState& s = *sp;
  insert = cased(hwnd, std::move(insert));
  if (!multiline(hwnd)) {
    // A single line keeps no line breaks: the insertion ends at the first.
    const size_t cut = insert.find_first_of(u"\r\n");
    if (cut != std::u16string::npos) insert.resize(cut);
  }
  const size_t start = sel_start(s), end = sel_end(s);
  const size_t kept = s.text.size() - (end - start);
  // With a limit of 10, 8 characters of text and 3 of them selected, 5 are kept and 5 may come in.
  // Text from WM_SETTEXT can already be longer than the limit; the comparison then gives no room
  // instead of wrapping below zero.
  const size_t room = s.limit > kept ? s.limit - kept : 0;
  bool maxed = false;
  if (insert.size() > room) {
    insert.resize(room);
    maxed = true;
  }
  if (!multiline(hwnd) && !(style_of(hwnd) & ES_AUTOHSCROLL)) {
    // Without ES_AUTOHSCROLL a single line holds what its width shows.
    RECT client;
    GetClientRect(hwnd, &client);
    const int width = client.right - text_left(s) - s.right_margin - 1;
    // Measures the whole text as it would be after the insertion, masked if it is a password,
    // because the characters on both sides of the selection take up width too.
    auto fits = [&](const std::u16string& part) {
      std::u16string result = s.text;
      result.replace(start, end - start, part);
      return text_width(s.font, shown_text(s, result)) <= width;
    };
    // Shortens the insertion from its end until the result fits, possibly to nothing. Text that
    // was already too wide is not shortened; only the new part is.
    while (!insert.empty() && !fits(insert)) {
      insert.pop_back();
      maxed = true;
    }
  }
  if (maxed) notify_parent(hwnd, EN_MAXTEXT);
  // Nothing to insert and nothing to delete: the undo step, the modified flag and the change
  // notifications are left alone. If a selection exists, it is still deleted even when the
  // insertion was cut to nothing.
  if (insert.empty() && start == end) {
    return;
  }
  if (undoable) {
    // Typing joins the current undo step only if the last edit was of the same kind, the caret is
    // still where that edit left it and no selection is being replaced. Typing a, b and c in a row
    // saves the state once, before a, so one undo removes all three.
    const bool continues = run != Run::none && s.run == run && s.caret == s.run_caret && start == end;
    if (!continues) remember_undo(s);
  }
  s.text.replace(start, end - start, insert);
  s.caret = s.anchor = start + insert.size();
  s.run = run;
  s.run_caret = s.caret;
  s.modified = true;
  scroll_to_caret(hwnd, s);
  // The window text is brought up to date before notify_change, because a parent that asks for the
  // text in its EN_UPDATE or EN_CHANGE handler gets it from there.
  sync_window_text(hwnd, s);
  redraw(hwnd);
  notify_change(hwnd);
}

// Replaces the whole content for WM_SETTEXT. Unlike replace_selection it applies neither the limit
// nor the single-line cut at a line break, and it discards the undo step and clears the modified
// flag, as this is a new starting point and not an edit.
void set_text(HWND hwnd, const std::shared_ptr<EditState>& sp, std::u16string text) {
  EditState& s = *sp;
  s.text = cased(hwnd, std::move(text));
  s.anchor = s.caret = 0;
  s.first_visible = 0;
  s.top_line = 0;
  // Comes after the text and top_line are set, since the bar is computed from both.
  update_vertical_bar(hwnd, s);
  s.can_undo = false;
  s.undo_text.clear();
  s.run = Run::none;
  s.modified = false;
  sync_window_text(hwnd, s);
  redraw(hwnd);
  // A single-line edit reports the change; a multi-line one does not.
  if (!multiline(hwnd)) notify_change(hwnd);
}

// Exchanges the current text and selection with the saved ones and leaves can_undo set, so a
// second undo brings the edit back: from "abc" with "ab" saved, the first gives "ab" and the next
// "abc". Callers check can_undo first.
void undo(HWND hwnd, const std::shared_ptr<EditState>& sp) {
  EditState& s = *sp;
  std::swap(s.text, s.undo_text);
  const size_t a = s.anchor, c = s.caret;
  // The saved positions are clamped to the text now in place, so they cannot point past its end.
  s.anchor = std::min(s.undo_anchor, s.text.size());
  s.caret = std::min(s.undo_caret, s.text.size());
  s.undo_anchor = a;
  s.undo_caret = c;
  s.run = Run::none;
  s.modified = true;
  scroll_to_caret(hwnd, s);
  sync_window_text(hwnd, s);
  redraw(hwnd);
  notify_change(hwnd);
}

void set_selection(HWND hwnd, EditState& s, int start, int end) {
  const size_t n = s.text.size();
  // A start of -1 removes the selection and leaves the caret where it is; the end is then ignored.
  // Otherwise a negative value means the end of the text, so 0 and -1 select everything, and
  // larger values are clamped to the length.
  if (start == -1) {
    s.anchor = s.caret;
  } else {
    s.anchor = start < 0 ? n : std::min(static_cast<size_t>(start), n);
    s.caret = end < 0 ? n : std::min(static_cast<size_t>(end), n);
  }
  s.run = Run::none;
  scroll_to_caret(hwnd, s);
  redraw(hwnd);
}

// ---- lines (hard breaks "\r\n") -----------------------------------------------------------

std::vector<size_t> line_starts(const std::u16string& text) {
  // There is at least one line, even in empty text. Only the line feed starts a new one:
  // "ab\r\ncd" gives 0 and 4, and text that ends in a break has an empty last line.
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') starts.push_back(i + 1);
  }
  return starts;
}

size_t line_of(const std::u16string& text, size_t pos) {
  auto starts = line_starts(text);
  size_t line = 0;
  while (line + 1 < starts.size() && starts[line + 1] <= pos) ++line;
  return line;
}

size_t line_length(const std::u16string& text, size_t line) {
  auto starts = line_starts(text);
  if (line >= starts.size()) return 0;
  size_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
  while (end > starts[line] && (text[end - 1] == u'\n' || text[end - 1] == u'\r')) --end;
  return end - starts[line];
}

// ---- painting --------------------------------------------------------------------------

void paint(HWND hwnd, EditState& s, HDC hdc) {
  const DWORD style = style_of(hwnd);
  RECT client;
  GetClientRect(hwnd, &client);
  const bool enabled = IsWindowEnabled(hwnd);
  const bool read_only = style & ES_READONLY;
  // Read-only and disabled edits are coloured as statics, as Windows does.
  HBRUSH brush = control_colours(hwnd, hdc, (read_only || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  fill(hdc, client, brush);
  // Read after control_colours, so that a text colour set on the device context while the parent
  // answers the colour message is the one used. Disabled text is grey whatever was set.
  const COLORREF colour = enabled ? GetTextColor(hdc) : GetSysColor(COLOR_GRAYTEXT);
  const int line_h = text_height(s.font);
  const bool show_selection = s.focused || (style & ES_NOHIDESEL);
  if (!multiline(hwnd)) {
    const int top = std::max<int>(0, (client.bottom - line_h) / 2);
    int x = text_left(s);
    const std::u16string shown = shown_text(s, s.text);
    const size_t first = std::min(s.first_visible, shown.size());
    // Clips the selection to what is scrolled into view. With the first visible character at 5, a
    // selection of 2 to 8 is drawn as 5 to 8, and one of 1 to 3 becomes empty.
    const size_t a = std::max(sel_start(s), first), b = std::max(sel_end(s), first);
    // Draws one stretch of the line and moves x past it, so the stretches must be drawn from left
    // to right: before, inside and after the selection.
    auto segment = [&](size_t from, size_t to, bool selected) {
      if (to <= from) return;
      std::u16string_view part(shown.data() + from, to - from);
      const int w = text_width(s.font, part);
      RECT box{x, top, std::min<LONG>(x + w + 2, client.right), top + line_h};
      if (selected) fill_colour(hdc, RECT{x, top, std::min<LONG>(x + w, client.right), top + line_h}, COLOR_HIGHLIGHT);
      draw_text(hdc, s.font, RECT{x, top, client.right, top + line_h}, part,
                selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : colour);
      (void)box;
      x += w;
    };
    const bool sel = show_selection && a != b;
    segment(first, sel ? a : shown.size(), false);
    if (sel) {
      segment(a, b, true);
      segment(b, shown.size(), false);
    }
    // The caret is a one-pixel bar that this function draws itself, so each caret move needs a
    // redraw. It is left out while a selection is shown.
    if (s.focused && !sel) {
      const int cx = text_left(s) + text_width(s.font, std::u16string_view(shown).substr(first, s.caret - first));
      fill_colour(hdc, RECT{cx, top, cx + 1, top + line_h}, COLOR_WINDOWTEXT);
    }
    return;
  }
  // Multi-line: the lines, word-wrapped unless the edit scrolls sideways.
  RECT box{text_left(s), 1 - static_cast<int>(s.top_line) * line_h, client.right - s.right_margin, client.bottom};
  const bool wrap = !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
  draw_text(hdc, s.font, box, shown_text(s, s.text), colour, TextStyle{wrap ? static_cast<unsigned>(kWordWrap) : 0u});
  // The caret's row is found from the hard breaks, which match the drawn rows only when nothing
  // wraps.
  if (s.focused && !wrap) {
    const size_t line = line_of(s.text, s.caret);
    const size_t start = line_starts(s.text)[line];
    const int cx = box.left + text_width(s.font, shown_text(s, std::u16string_view(s.text).substr(start, s.caret - start)));
    const int cy = box.top + static_cast<int>(line) * line_h;
    fill_colour(hdc, RECT{cx, cy, cx + 1, cy + line_h}, COLOR_WINDOWTEXT);
  }
}

// Turns a client point into the nearest gap between characters. A character is passed once x lies
// beyond its middle: with the text starting at 2 and characters 8 wide, the first middle is 6, so
// x = 6 gives the gap before it and x = 7 the gap after.
size_t char_from_x(HWND hwnd, EditState& s, int x, int y) {
  if (multiline(hwnd)) {
    const int line_h = std::max(1, text_height(s.font));
    auto starts = line_starts(s.text);
    size_t line = static_cast<size_t>(std::max(0, (y - 1) / line_h)) + s.top_line;
    // A point below the last line means the end of the text.
    if (line >= starts.size()) return s.text.size();
    const size_t start = starts[line], length = line_length(s.text, line);
    size_t i = 0;
    while (i < length && text_left(s) + text_width(s.font, shown_text(s, std::u16string_view(s.text).substr(start, i + 1))) -
                                 text_width(s.font, shown_text(s, std::u16string_view(s.text).substr(start + i, 1))) / 2 <
                             x)
      ++i;
    return start + i;
  }
  const size_t first = std::min(s.first_visible, s.text.size());
  size_t i = first;
  while (i < s.text.size()) {
    const int before = text_width(s.font, shown_text(s, std::u16string_view(s.text).substr(first, i - first)));
    const int w = text_width(s.font, shown_text(s, std::u16string_view(s.text).substr(i, 1)));
    if (text_left(s) + before + w / 2 >= x) break;
    ++i;
  }
  return i;
}

// Moves the caret; with Shift held the selection stretches from its anchor.
void move_caret(HWND hwnd, EditState& s, size_t to) {
  s.caret = std::min(to, s.text.size());
  if (!(GetKeyState(VK_SHIFT) & 0x8000)) s.anchor = s.caret;
  s.run = Run::none;
  scroll_to_caret(hwnd, s);
  redraw(hwnd);
}

void key_down(HWND hwnd, const std::shared_ptr<EditState>& sp, WPARAM vk) {
  EditState& s = *sp;
  const size_t n = s.text.size();
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an existing selection collapses to its left end and the caret takes no
      // further step. Otherwise the caret moves by one character, with "\r\n" counted as one so
      // that it does not stop inside a break. VK_RIGHT mirrors this.
      if (s.anchor != s.caret && !(GetKeyState(VK_SHIFT) & 0x8000)) move_caret(hwnd, s, sel_start(s));
      else if (s.caret > 0) move_caret(hwnd, s, s.caret - ((s.caret >= 2 && s.text[s.caret - 1] == u'\n' && s.text[s.caret - 2] == u'\r') ? 2 : 1));
      break;
    case VK_RIGHT:
      if (s.anchor != s.caret && !(GetKeyState(VK_SHIFT) & 0x8000)) move_caret(hwnd, s, sel_end(s));
      else if (s.caret < n) move_caret(hwnd, s, s.caret + ((s.text[s.caret] == u'\r' && s.caret + 1 < n && s.text[s.caret + 1] == u'\n') ? 2 : 1));
      break;
    case VK_HOME:
      move_caret(hwnd, s, multiline(hwnd) ? line_starts(s.text)[line_of(s.text, s.caret)] : 0);
      break;
    case VK_END:
      if (multiline(hwnd)) {
        const size_t line = line_of(s.text, s.caret);
        move_caret(hwnd, s, line_starts(s.text)[line] + line_length(s.text, line));
      } else {
        move_caret(hwnd, s, n);
      }
      break;
    case VK_UP:
    case VK_DOWN: {
      if (!multiline(hwnd)) {
        // A single line has nothing above or below, so Up acts as Left and Down as Right.
        key_down(hwnd, sp, vk == VK_UP ? VK_LEFT : VK_RIGHT);
        break;
      }
      const size_t line = line_of(s.text, s.caret);
      auto starts = line_starts(s.text);
      const size_t column = s.caret - starts[line];
      if (vk == VK_UP && line == 0) break;
      if (vk == VK_DOWN && line + 1 >= starts.size()) break;
      const size_t target = vk == VK_UP ? line - 1 : line + 1;
      // Keeps the column, counted in characters, and cuts it to the target line: from column 10
      // onto a line of 4 characters the caret lands at its end. The shorter column is not
      // remembered as a wish to go back to 10.
      move_caret(hwnd, s, starts[target] + std::min(column, line_length(s.text, target)));
      break;
    }
    case VK_DELETE:
      if (style_of(hwnd) & ES_READONLY) {
        MessageBeep(kBeep);
        break;
      }
      // With no selection, the character after the caret is selected first, a whole "\r\n" if
      // there is one, so that replace_selection with empty text does both kinds of deletion. At
      // the end of the text nothing happens.
      if (s.anchor == s.caret) {
        if (s.caret >= n) break;
        s.caret += (s.text[s.caret] == u'\r' && s.caret + 1 < n && s.text[s.caret + 1] == u'\n') ? 2 : 1;
      }
      replace_selection(hwnd, sp, u"", true, Run::deleting);
      break;
    default:
      break;
  }
}

// Handles WM_CHAR, where control keys arrive as codes below 32. The order matters: selecting
// everything is allowed in a read-only edit, and the read-only check after the switch guards
// everything that changes the text.
void typed(HWND hwnd, const std::shared_ptr<EditState>& sp, char16_t c) {
  EditState& s = *sp;
  const DWORD style = style_of(hwnd);
  switch (c) {
    case 1:  // Ctrl+A
      set_selection(hwnd, s, 0, -1);
      return;
    case 26:  // Ctrl+Z
      if (s.can_undo && !(style & ES_READONLY)) undo(hwnd, sp);
      return;
    case 3:
    case 22:
    case 24:  // Ctrl+C, Ctrl+V, Ctrl+X: the layer has no clipboard
      return;
    default:
      break;
  }
  if (style & ES_READONLY) {
    MessageBeep(kBeep);
    return;
  }
  if (c == 8) {  // Backspace
    if (s.anchor == s.caret) {
      if (s.caret == 0) return;
      s.anchor = s.caret - ((s.caret >= 2 && s.text[s.caret - 1] == u'\n' && s.text[s.caret - 2] == u'\r') ? 2 : 1);
      std::swap(s.anchor, s.caret);
      // The deleted range is [caret, anchor): replace_selection takes it.
    }
    replace_selection(hwnd, sp, u"", true, Run::deleting);
    return;
  }
  if (c == u'\r' || c == u'\n') {
    // Enter is stored as the two-character break that the line functions expect. Run::none makes
    // it an undo step of its own.
    if (multiline(hwnd)) replace_selection(hwnd, sp, u"\r\n", true, Run::none);
    return;
  }
  if (c == u'\t') {
    if (multiline(hwnd)) replace_selection(hwnd, sp, u"\t", true, Run::typing);
    return;
  }
  if (c < 32) return;
  // ES_NUMBER filters typed characters only. WM_SETTEXT and EM_REPLACESEL do not pass through here
  // and can bring in others.
  if ((style & ES_NUMBER) && !(c >= u'0' && c <= u'9')) {
    MessageBeep(kBeep);
    return;
  }
  replace_selection(hwnd, sp, std::u16string(1, c), true, Run::typing);
}

}  // namespace

// The window procedure. It creates the state at WM_NCCREATE, drops it at WM_NCDESTROY and in
// between translates messages into calls of the helpers above.
LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto s = std::make_shared<EditState>();
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
    if (cs && (cs->style & ES_PASSWORD)) s->password = u'*';
    // The name given at creation can be a resource ordinal instead of a pointer to text, and must
    // not be read as a string then.
    if (cs && cs->lpszName && !IS_INTRESOURCE_ATOM(cs->lpszName)) {
      s->text = std::u16string(reinterpret_cast<const char16_t*>(cs->lpszName));
    }
    put_state(hwnd, s);
    const LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
    // DefWindowProcW has just handled the name as it was given, so the window text is written
    // again after the case conversion.
    s->text = cased(hwnd, s->text);
    sync_window_text(hwnd, *s);
    return r;
  }
  auto s = state_of<EditState>(hwnd);
  // Windows sends some messages before WM_NCCREATE, and none may rely on the state after
  // WM_NCDESTROY. The local shared pointer keeps the state alive until this call returns.
  if (!s) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_NCDESTROY:
      drop_state(hwnd);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_GETDLGCODE: {
      // Tells the dialog manager to leave characters and arrow keys to the edit, and to select its
      // text when the user tabs to it.
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      const MSG* m = reinterpret_cast<const MSG*>(lparam);
      if (multiline(hwnd) && m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN &&
          (style_of(hwnd) & ES_WANTRETURN))
        code |= DLGC_WANTMESSAGE;
      // The field of a combo box whose list is open lets the list have
      // Enter and Escape.
      if (s->combo && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE) &&
          SendMessageW(s->combo, CB_GETDROPPEDSTATE, 0, 0))
        code |= DLGC_WANTMESSAGE;
      return code;
    }
    // Reports the background as erased, because paint fills the whole client area itself; erasing
    // first would only flicker.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A caller may pass its own device context in wParam; BeginPaint and EndPaint are then both
      // skipped.
      HDC hdc = wparam ? reinterpret_cast<HDC>(wparam) : BeginPaint(hwnd, &ps);
      paint(hwnd, *s, hdc);
      if (!wparam) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      paint(hwnd, *s, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_SETTEXT:
      set_text(hwnd, s, lparam ? std::u16string(reinterpret_cast<const char16_t*>(lparam)) : std::u16string());
      return TRUE;
    case WM_CREATE:
      update_vertical_bar(hwnd, *s);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_SIZE:
      // Another size wraps and shows other lines.
      if (multiline(hwnd)) scroll_to_line(hwnd, *s, static_cast<long long>(s->top_line));
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wparam);
      // A new font changes the line height and the wrapping, so the top line is clamped again and
      // the bar updated.
      if (multiline(hwnd)) scroll_to_line(hwnd, *s, static_cast<long long>(s->top_line));
      if (LOWORD(lparam)) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE:
      redraw(hwnd);
      return 0;
    case WM_SETFOCUS:
      s->focused = true;
      redraw(hwnd);
      notify_parent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s->focused = false;
      s->run = Run::none;
      if (s->tracking) {
        // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED back to this window before
        // it returns.
        s->tracking = false;
        ReleaseCapture();
      }
      redraw(hwnd);
      notify_parent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(hwnd)) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      const size_t at = char_from_x(hwnd, *s, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      // A double click selects the whole text and does not start a drag.
      if (msg == WM_LBUTTONDBLCLK) {
        set_selection(hwnd, *s, 0, -1);
        return 0;
      }
      move_caret(hwnd, *s, at);
      s->tracking = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s->tracking) {
        // Only the caret follows the mouse; the anchor stays where the button went down. Scrolling
        // to the caret lets a drag past the edge reach text out of view.
        s->caret = char_from_x(hwnd, *s, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        scroll_to_caret(hwnd, *s);
        redraw(hwnd);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s->tracking) {
        s->tracking = false;
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      s->tracking = false;
      return 0;
    case WM_KEYDOWN:
      // In a combo box these keys belong to the list, so the combo gets them and the edit does not
      // act on them. Left, Right, Home, End and Delete still edit the field.
      if (s->combo && (wparam == VK_F4 || wparam == VK_UP || wparam == VK_DOWN || wparam == VK_PRIOR ||
                       wparam == VK_NEXT || wparam == VK_RETURN || wparam == VK_ESCAPE)) {
        return SendMessageW(s->combo, msg, wparam, lparam);
      }
      key_down(hwnd, s, wparam);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_CHAR:
      typed(hwnd, s, static_cast<char16_t>(wparam));
      return 0;
    case EM_GETSEL: {
      const size_t a = sel_start(*s), b = sel_end(*s);
      if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(a);
      if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(b);
      // The packed result has 16 bits for each end, so larger positions are returned only through
      // the two optional pointers.
      if (a > 0xFFFF || b > 0xFFFF) return -1;
      return MAKELONG(a, b);
    }
    case EM_SETSEL:
      set_selection(hwnd, *s, static_cast<int>(wparam), static_cast<int>(lparam));
      return 0;
    case EM_REPLACESEL:
      replace_selection(hwnd, s, message_string(lparam), wparam != 0, Run::none);
      return 0;
    case EM_LIMITTEXT: {
      // Only later insertions are bound by the new limit; text that is already longer stays.
      size_t limit = static_cast<size_t>(static_cast<UINT>(wparam));
      if (limit == 0) limit = multiline(hwnd) ? kLimitMultiMax : kLimitSingleMax;
      s->limit = limit;
      return 0;
    }
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s->limit);
    case EM_CANUNDO:
      return s->can_undo ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO:
      if (!s->can_undo) return FALSE;
      undo(hwnd, s);
      return TRUE;
    case EM_EMPTYUNDOBUFFER:
      s->can_undo = false;
      s->undo_text.clear();
      s->run = Run::none;
      return 0;
    case EM_SETREADONLY: {
      const DWORD style = style_of(hwnd);
      // The style bit is the only record of the read-only state, and key_down, typed and paint
      // read it afresh, so changing it takes effect at once.
      const DWORD wanted = wparam ? (style | ES_READONLY) : (style & ~static_cast<DWORD>(ES_READONLY));
      if (wanted != style) SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wanted));
      redraw(hwnd);
      return TRUE;
    }
    case EM_SETPASSWORDCHAR: {
      if (multiline(hwnd)) return 0;
      s->password = static_cast<char16_t>(wparam);
      const DWORD style = style_of(hwnd);
      const DWORD wanted = s->password ? (style | ES_PASSWORD) : (style & ~static_cast<DWORD>(ES_PASSWORD));
      if (wanted != style) SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wanted));
      redraw(hwnd);
      return 0;
    }
    case EM_GETPASSWORDCHAR:
      return s->password;
    case EM_GETMODIFY:
      return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s->modified = wparam != 0;
      return 0;
    case EM_GETLINECOUNT:
      return multiline(hwnd) ? static_cast<LRESULT>(line_starts(s->text).size()) : 1;
    case EM_LINEINDEX: {
      auto starts = line_starts(s->text);
      const int line = static_cast<int>(wparam);
      // A negative line means the line of the caret.
      const size_t index = line < 0 ? line_of(s->text, s->caret) : static_cast<size_t>(line);
      if (index >= starts.size()) return -1;
      return static_cast<LRESULT>(starts[index]);
    }
    case EM_LINEFROMCHAR: {
      const int pos = static_cast<int>(wparam);
      return static_cast<LRESULT>(line_of(s->text, pos < 0 ? s->caret : static_cast<size_t>(pos)));
    }
    case EM_LINELENGTH: {
      const int pos = static_cast<int>(wparam);
      if (pos < 0) return static_cast<LRESULT>(line_length(s->text, line_of(s->text, s->caret)));
      return static_cast<LRESULT>(line_length(s->text, line_of(s->text, static_cast<size_t>(pos))));
    }
    case EM_GETLINE: {
      // The buffer's first WORD holds its size in characters; no zero is added.
      if (!lparam) return 0;
      // A single-line edit ignores the line number and returns its only line.
      const size_t line = multiline(hwnd) ? static_cast<size_t>(wparam) : 0;
      auto starts = line_starts(s->text);
      if (line >= starts.size()) return 0;
      const size_t capacity = message_unicode() ? *reinterpret_cast<const WORD*>(lparam)
                                                : *reinterpret_cast<const WORD*>(lparam);
      std::u16string text = s->text.substr(starts[line], line_length(s->text, line));
      if (message_unicode()) {
        const size_t n = std::min(text.size(), capacity);
        std::copy_n(text.data(), n, reinterpret_cast<LPWSTR>(lparam));
        return static_cast<LRESULT>(n);
      }
      std::u16string w = text;
      std::vector<char> a(capacity + 2, 0);
      const LRESULT n = copy_out(w, reinterpret_cast<LPARAM>(a.data()), capacity + 1);
      std::copy_n(a.data(), static_cast<size_t>(n), reinterpret_cast<LPSTR>(lparam));
      return n;
    }
    case EM_GETFIRSTVISIBLELINE:
      return static_cast<LRESULT>(multiline(hwnd) ? s->top_line : s->first_visible);
    case EM_LINESCROLL:
      if (!multiline(hwnd)) return FALSE;
      // Only the vertical amount in lParam is used. It is read as signed, so negative values
      // scroll up, and scroll_to_line clamps the result.
      scroll_to_line(hwnd, *s, static_cast<long long>(s->top_line) + static_cast<int>(lparam));
      redraw(hwnd);
      return TRUE;
    case WM_VSCROLL: {
      // The edit's own bar (lParam 0): lines, pages, the dragged thumb, the ends.
      if (!multiline(hwnd)) return 0;
      const long long top = static_cast<long long>(s->top_line);
      const long long page = static_cast<long long>(visible_lines(hwnd, *s));
      long long to = top;
      switch (LOWORD(wparam)) {
        case SB_LINEUP: to = top - 1; break;
        case SB_LINEDOWN: to = top + 1; break;
        case SB_PAGEUP: to = top - page; break;
        case SB_PAGEDOWN: to = top + page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: to = HIWORD(wparam); break;
        case SB_TOP: to = 0; break;
        case SB_BOTTOM: to = static_cast<long long>(highest_top(hwnd, *s)); break;
        default: return 0;
      }
      if (to != top) {
        scroll_to_line(hwnd, *s, to);
        redraw(hwnd);
      }
      return 0;
    }
    case EM_SCROLLCARET:
      scroll_to_caret(hwnd, *s);
      redraw(hwnd);
      return TRUE;
    case EM_SETMARGINS:
      // Bit 1 selects the left margin and bit 2 the right, so one can be set without touching the
      // other.
      if (wparam & 1) s->left_margin = LOWORD(lparam);
      if (wparam & 2) s->right_margin = HIWORD(lparam);
      redraw(hwnd);
      return 0;
    case EM_GETMARGINS:
      return MAKELONG(s->left_margin, s->right_margin);
    case EM_POSFROMCHAR: {
      const size_t pos = std::min(static_cast<size_t>(wparam), s->text.size());
      if (multiline(hwnd)) {
        const size_t line = line_of(s->text, pos);
        const size_t start = line_starts(s->text)[line];
        const int x = text_left(*s) + text_width(s->font, shown_text(*s, std::u16string_view(s->text).substr(start, pos - start)));
        return MAKELONG(x, 1 + (static_cast<int>(line) - static_cast<int>(s->top_line)) * text_height(s->font));
      }
      // A character scrolled off to the left is reported at the left edge of the text, since the
      // measured stretch is then empty.
      const size_t first = std::min(s->first_visible, pos);
      return MAKELONG(text_left(*s) + text_width(s->font, shown_text(*s, std::u16string_view(s->text).substr(first, pos - first))), 0);
    }
    case EM_CHARFROMPOS: {
      const size_t at = char_from_x(hwnd, *s, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return MAKELONG(at, line_of(s->text, at));
    }
    case WM_CLEAR:
      if (style_of(hwnd) & ES_READONLY) return 0;
      replace_selection(hwnd, s, u"", true, Run::none);
      return 0;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

// Links the field to its combo box, which makes WM_KEYDOWN and WM_GETDLGCODE treat the list's keys
// specially. Does nothing if the window has no edit state.
void attach_edit_to_combo(HWND edit, HWND combo) {
  if (auto s = state_of<EditState>(edit)) s->combo = combo;
}

}  // namespace kemaro::platform::ui::controls
