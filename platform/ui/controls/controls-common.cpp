// What the standard controls share: their per-window state, notifications,
// colours from the parent, strings in the caller's width, and the plain
// classic painting; the registration of their procedures on the predefined
// classes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/utf.h"
#include "text/codepage.h"
#include "ui/controls/controls-internal.h"
#include "ui/ui-window.h"
#include "win/base.h"
#include "win/errors.h"
#include "win/gdi-draw.h"

namespace kemaro::platform::ui {
// Used by register_control_classes to reach the class records. The result is shared, and that
// function tests it for null before use.
std::shared_ptr<WindowClass> lookup_class(LPCWSTR name, HINSTANCE instance);
}

namespace kemaro::platform::ui::controls {

namespace {

// One map for the windows of all control kinds, so the values are type-erased. state_of casts back
// without a check, and its caller must name the type that was put in.
struct StateTable {
  std::mutex lock;
  std::map<HWND, std::shared_ptr<void>> states;
};

// Allocated once and never deleted, so a window torn down during process exit still finds a live
// table and mutex.
StateTable& table() {
  static StateTable* t = new StateTable;
  return *t;
}

}  // namespace

// Takes over the caller's reference. A second call for the same window replaces the first state.
void put_state(HWND hwnd, std::shared_ptr<void> state) {
  auto& t = table();
  std::lock_guard guard(t.lock);
  t.states[hwnd] = std::move(state);
}

// Hands out its own reference, taken under the lock, so the object outlives a drop_state that runs
// while the caller still uses it. An unknown window gives null.
std::shared_ptr<void> get_state_any(HWND hwnd) {
  auto& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.states.find(hwnd);
  return it == t.states.end() ? nullptr : it->second;
}

// Order matters here: `gone` is declared before the guard, so it is destroyed after it. A state
// destructor that comes back to this table then doesn't meet a mutex already held. Dropping an
// unknown window does nothing.
void drop_state(HWND hwnd) {
  std::shared_ptr<void> gone;  // released outside the lock
  auto& t = table();
  std::lock_guard guard(t.lock);
  auto it = t.states.find(hwnd);
  if (it == t.states.end()) return;
  gone = std::move(it->second);
  t.states.erase(it);
}

HWND parent_of(HWND hwnd) { return GetParent(hwnd); }

int control_id(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)); }

// The send is synchronous: the parent's handler has finished when this returns, and may have
// changed or destroyed the control. Id and code share one WPARAM, so only the low 16 bits of each
// arrive.
void notify_parent(HWND hwnd, int code) {
  HWND parent = parent_of(hwnd);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(control_id(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

HBRUSH control_colours(HWND hwnd, HDC hdc, UINT message) {
  HWND parent = parent_of(hwnd);
  HBRUSH brush = nullptr;
  if (parent) {
    brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(hdc),
                                                  reinterpret_cast<LPARAM>(hwnd)));
  }
  // Reached without a parent, and also when the parent answers null. The default procedure then
  // gets the same message and DC.
  if (!brush) brush = reinterpret_cast<HBRUSH>(DefWindowProcW(hwnd, message, reinterpret_cast<WPARAM>(hdc),
                                                              reinterpret_cast<LPARAM>(hwnd)));
  return brush;
}

// ---- strings -----------------------------------------------------------------------------

std::u16string message_string(LPARAM lparam) {
  if (!lparam) return {};
  if (message_unicode()) return std::u16string(wide_view(reinterpret_cast<LPCWSTR>(lparam)));
  return multibyte_to_wide(reinterpret_cast<LPCSTR>(lparam), CP_ACP);
}

// A null buffer or zero capacity writes nothing, not even the terminator. Otherwise one place is
// kept for the zero, so capacity 5 passes at most 4 characters. With SIZE_MAX the limit never
// bites and the whole text is copied.
LRESULT copy_out(std::u16string_view text, LPARAM buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  if (message_unicode()) {
    const size_t n = std::min(text.size(), capacity - 1);
    auto* out = reinterpret_cast<LPWSTR>(buffer);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
    return static_cast<LRESULT>(n);
  }
  // Converted in full before cutting, because the capacity counts bytes here and one wide
  // character may become two.
  std::string a = wide_to_multibyte(text, CP_ACP);
  size_t n = std::min(a.size(), capacity - 1);
  if (n < a.size()) {
    // Never cut a double-byte character in two.
    size_t i = 0;
    while (i < n) i += is_lead_byte(CP_ACP, static_cast<unsigned char>(a[i])) ? 2 : 1;
    // The walk steps over whole characters, so passing n means the last one straddles the cut.
    // With n = 2 and bytes A, lead, trail, i goes 1, then 3, and n drops to 1, leaving just A.
    if (i > n) n -= 1;
  }
  auto* out = reinterpret_cast<LPSTR>(buffer);
  std::memcpy(out, a.data(), n);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

// Counts as copy_out does, without the zero: UTF-16 units for a wide caller, bytes after
// conversion for the other. A buffer of this size plus one holds the full text.
LRESULT length_out(std::u16string_view text) {
  if (message_unicode()) return static_cast<LRESULT>(text.size());
  return static_cast<LRESULT>(wide_to_multibyte(text, CP_ACP).size());
}

// ---- painting ------------------------------------------------------------------------------

HFONT font_of(HWND hwnd) { return reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)); }

namespace {

// The text as shown: the mnemonic marks taken out.
std::u16string without_prefix(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      // A doubled mark yields one "&" and skips its partner, while a single one vanishes, even at
      // the end of the text. "&Cut && paste" becomes "Cut & paste".
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// The font a control paints with: its own, or the default GUI font for a
// control nobody gave one.
HFONT effective(HFONT font) { return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// A DC of the calling thread for measuring text.
HDC measure_dc() {
  // Made on a thread's first measurement and deleted when the thread ends, so threads never share
  // a DC or its selected font. Users put the old font back before they return.
  thread_local struct Holder {
    HDC dc = CreateCompatibleDC(nullptr);
    ~Holder() {
      if (dc) DeleteDC(dc);
    }
  } holder;
  return holder.dc;
}

// One line drawn at the box's top left (no wrapping), clipped to the box.
void draw_run(HDC hdc, HFONT font, int x, int y, int right, int bottom, std::u16string_view text, COLORREF colour) {
  if (text.empty()) return;
  // Font, colours, background mode and alignment are all undone by the RestoreDC below, so the
  // caller's DC comes back as it was.
  const int saved = SaveDC(hdc);
  SelectObject(hdc, effective(font));
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, colour);
  // Zero is left and top alignment without the current position, which makes x, y the top left
  // corner of the text.
  SetTextAlign(hdc, 0);
  RECT clip{x, y, right, bottom};
  ExtTextOutW(hdc, x, y, ETO_CLIPPED, &clip, text.data(), static_cast<UINT>(text.size()), nullptr);
  RestoreDC(hdc, saved);
}

// Splits at newlines always, and at spaces only when `wrap` is set. Carriage returns are dropped,
// so "\r\n" counts as one break. Empty text gives one empty line, and text ending in a newline
// gives a last empty one.
std::vector<std::u16string> wrap_lines(HFONT font, std::u16string_view text, int width, bool wrap) {
  std::vector<std::u16string> lines;
  std::u16string line;
  auto flush = [&] {
    lines.push_back(line);
    line.clear();
  };
  size_t i = 0;
  // The index runs one past the end, so that the last line is flushed too.
  while (i <= text.size()) {
    if (i == text.size()) {
      flush();
      break;
    }
    char16_t c = text[i];
    if (c == u'\r') {
      ++i;
      continue;
    }
    if (c == u'\n') {
      flush();
      ++i;
      continue;
    }
    // The next word (with the spaces before it).
    size_t j = i;
    while (j < text.size() && text[j] == u' ') ++j;
    while (j < text.size() && text[j] != u' ' && text[j] != u'\n' && text[j] != u'\r') ++j;
    // Never empty: the character at i is neither a carriage return nor a newline, so j moves at
    // least one place and the loop advances.
    std::u16string_view word = text.substr(i, j - i);
    // The empty-line test keeps a word wider than the box from making a blank line before it. Such
    // a word stays whole and runs past the width.
    if (wrap && !line.empty() && text_width(font, line + std::u16string(word)) > width) {
      flush();
      size_t k = 0;
      while (k < word.size() && word[k] == u' ') ++k;
      // Spaces at the break are dropped, so the new line starts with the word itself. If "one two"
      // breaks before " two", the lines are "one" and "two".
      word.remove_prefix(k);
    }
    line += word;
    i = j;
  }
  return lines;
}

}  // namespace

// Uses the same splitter as draw_text, so the counted lines match the painted ones. It doesn't
// strip mnemonic marks: a caller that paints with kPrefix must allow for that.
std::vector<std::u16string> text_lines(HFONT font, std::u16string_view text, int width, bool wrap) {
  return wrap_lines(font, text, width, wrap);
}

int text_width(HFONT font, std::u16string_view text) {
  if (text.empty()) return 0;
  // Tabs are the callers' to place: they measure as nothing.
  std::u16string plain;
  for (char16_t c : text) {
    if (c != u'\t') plain += c;
  }
  HDC dc = measure_dc();
  HGDIOBJ old = SelectObject(dc, effective(font));
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, plain.data(), static_cast<int>(plain.size()), &size);
  // The DC is reused by later measurements, so the font must not stay selected in it, where its
  // owner couldn't delete it properly.
  SelectObject(dc, old);
  return size.cx;
}

int text_height(HFONT font) {
  HDC dc = measure_dc();
  HGDIOBJ old = SelectObject(dc, effective(font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  // The fallback keeps the height positive when no metrics come back, as line positions are built
  // on it.
  return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

SIZE base_units(HFONT font) {
  static const std::u16string letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const int w = text_width(font, letters);
  // The string has 52 letters, so w / 26 is twice the average width, and adding one before halving
  // rounds to nearest. For w = 338 that is 13, then 14 / 2 = 7.
  return SIZE{(w / 26 + 1) / 2, text_height(font)};
}

// Marks are removed first, so that wrapping and alignment measure the text as it is shown. Each
// line is then placed separately, either by tab columns or by the alignment bits; tabbed lines
// start at the left whatever the alignment.
void draw_text(HDC hdc, HFONT font, const RECT& box, std::u16string_view raw, COLORREF colour, const TextStyle& style) {
  std::u16string text = (style.flags & kPrefix) ? without_prefix(raw) : std::u16string(raw);
  const int width = box.right - box.left;
  std::vector<std::u16string> lines = wrap_lines(font, text, width, style.flags & kWordWrap);
  const int line_h = text_height(font);
  int y = box.top;
  // Centres the block of lines as a whole. Two lines of 13 in a box 40 high start (40 - 26) / 2 =
  // 7 below the top.
  if (style.flags & kVCentre) y = box.top + ((box.bottom - box.top) - line_h * static_cast<int>(lines.size())) / 2;
  for (const std::u16string& line : lines) {
    if (style.flags & kTabs) {
      // Columns: each tab moves to the next stop past the text so far.
      int x = box.left;
      size_t start = 0;
      size_t stop_index = 0;
      // Goes one past the end so that the run after the last tab is drawn as well.
      for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != u'\t') continue;
        std::u16string_view run(line.data() + start, i - start);
        draw_run(hdc, font, x, y, box.right, box.bottom, run, colour);
        x += text_width(font, run);
        if (i < line.size()) {
          int next = 0;
          const int offset = x - box.left;
          // Stops that the text has already reached are passed over. With stops 50 and 100 and
          // text 60 wide, the tab goes to 100. The index isn't reset within a line, so each stop
          // serves once.
          while (style.tab_stops && stop_index < style.tab_stops->size() && (*style.tab_stops)[stop_index] <= offset)
            ++stop_index;
          if (style.tab_stops && stop_index < style.tab_stops->size()) {
            next = (*style.tab_stops)[stop_index++];
          } else {
            const int step = style.default_tab > 0 ? style.default_tab : 48;
            // Past the listed stops, the next multiple of the step strictly beyond the offset is
            // taken. With step 48, offset 60 gives 96, and offset 48 also gives 96, so a tab
            // always moves forward.
            next = (offset / step + 1) * step;
          }
          x = box.left + next;
        }
        start = i + 1;
      }
    } else {
      const int w = text_width(font, line);
      int x = box.left;
      // The low two bits hold the alignment, and kLeft is the case where neither line applies.
      if ((style.flags & 3) == kCentre) x = box.left + (width - w) / 2;
      if ((style.flags & 3) == kRight) x = box.right - w;
      draw_run(hdc, font, x, y, box.right, box.bottom, line, colour);
    }
    y += line_h;
  }
}

// Empty or inverted rectangles are skipped, so the edge painters can be given very small boxes
// without checking first.
void fill(HDC hdc, const RECT& r, HBRUSH brush) {
  if (r.right > r.left && r.bottom > r.top) FillRect(hdc, &r, brush);
}

// System colour brushes belong to the system, so nothing is deleted here, unlike the brushes made
// in frame_rect and draw_arrow.
void fill_colour(HDC hdc, const RECT& r, int sys_colour) { fill(hdc, r, GetSysColorBrush(sys_colour)); }

namespace {
// The end coordinate is exclusive, as in a RECT: x0 = 2, x1 = 5 paints pixels 2, 3 and 4. vline
// does the same downwards.
void hline(HDC hdc, int x0, int x1, int y, int colour) { fill_colour(hdc, RECT{x0, y, x1, y + 1}, colour); }
void vline(HDC hdc, int x, int y0, int y1, int colour) { fill_colour(hdc, RECT{x, y0, x + 1, y1}, colour); }
}  // namespace

// Everything lies inside `r`. The order decides the shared corners: the bottom and right lines
// come last and take the top right and bottom left pixels.
void raised_edge(HDC hdc, const RECT& r, bool pushed) {
  const int l = r.left, t = r.top, rr = r.right, b = r.bottom;
  if (pushed) {
    hline(hdc, l, rr, t, COLOR_3DDKSHADOW);
    vline(hdc, l, t, b, COLOR_3DDKSHADOW);
    hline(hdc, l + 1, rr - 1, t + 1, COLOR_BTNSHADOW);
    vline(hdc, l + 1, t + 1, b - 1, COLOR_BTNSHADOW);
    hline(hdc, l, rr, b - 1, COLOR_BTNHIGHLIGHT);
    vline(hdc, rr - 1, t, b, COLOR_BTNHIGHLIGHT);
    return;
  }
  hline(hdc, l, rr, t, COLOR_BTNHIGHLIGHT);
  vline(hdc, l, t, b, COLOR_BTNHIGHLIGHT);
  hline(hdc, l, rr, b - 1, COLOR_3DDKSHADOW);
  vline(hdc, rr - 1, t, b, COLOR_3DDKSHADOW);
  hline(hdc, l + 1, rr - 1, b - 2, COLOR_BTNSHADOW);
  vline(hdc, rr - 2, t + 1, b - 1, COLOR_BTNSHADOW);
}

// Two nested one-pixel rings, each dark at the top and left and light at the bottom and right. The
// content should be inset by 2 on each side to leave them visible.
void sunken_edge(HDC hdc, const RECT& r) {
  const int l = r.left, t = r.top, rr = r.right, b = r.bottom;
  hline(hdc, l, rr, t, COLOR_BTNSHADOW);
  vline(hdc, l, t, b, COLOR_BTNSHADOW);
  hline(hdc, l + 1, rr - 1, t + 1, COLOR_3DDKSHADOW);
  vline(hdc, l + 1, t + 1, b - 1, COLOR_3DDKSHADOW);
  hline(hdc, l, rr, b - 1, COLOR_BTNHIGHLIGHT);
  vline(hdc, rr - 1, t, b, COLOR_BTNHIGHLIGHT);
  hline(hdc, l + 1, rr - 1, b - 2, COLOR_3DLIGHT);
  vline(hdc, rr - 2, t + 1, b - 1, COLOR_3DLIGHT);
}

// A shadow frame one pixel smaller than `r`, and the same frame in highlight shifted one pixel
// right and down. Where they would cross, the highlight's inner lines stop short of the shadow.
void etched_frame(HDC hdc, const RECT& r) {
  const int l = r.left, t = r.top, rr = r.right, b = r.bottom;
  hline(hdc, l, rr - 1, t, COLOR_BTNSHADOW);
  vline(hdc, l, t, b - 1, COLOR_BTNSHADOW);
  hline(hdc, l, rr - 1, b - 2, COLOR_BTNSHADOW);
  vline(hdc, rr - 2, t, b - 1, COLOR_BTNSHADOW);
  hline(hdc, l + 1, rr - 2, t + 1, COLOR_BTNHIGHLIGHT);
  vline(hdc, l + 1, t + 1, b - 2, COLOR_BTNHIGHLIGHT);
  hline(hdc, l, rr, b - 1, COLOR_BTNHIGHLIGHT);
  vline(hdc, rr - 1, t, b, COLOR_BTNHIGHLIGHT);
}

// The border is one pixel thick and inside `r`; the interior isn't touched.
void frame_rect(HDC hdc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  fill(hdc, RECT{r.left, r.top, r.right, r.top + 1}, brush);
  fill(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, brush);
  fill(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, brush);
  fill(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, brush);
  DeleteObject(brush);
}

void draw_arrow(HDC hdc, const RECT& box, Arrow arrow, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const int size = 4;  // rows of the triangle
  for (int i = 0; i < size; ++i) {
    // Up and left start at the tip and widen, down and right start wide and narrow. The strips are
    // 2 * half + 1 pixels, so 1, 3, 5, 7 or the reverse. Centred on (8, 8), an up arrow covers
    // rows 6 to 9.
    const int half = (arrow == Arrow::up || arrow == Arrow::left) ? i : size - 1 - i;
    if (arrow == Arrow::up || arrow == Arrow::down) {
      const int y = cy - size / 2 + i;
      fill(hdc, RECT{cx - half, y, cx + half + 1, y + 1}, brush);
    } else {
      const int x = cx - size / 2 + i;
      fill(hdc, RECT{x, cy - half, x + 1, cy + half + 1}, brush);
    }
  }
  DeleteObject(brush);
}

void send_draw_item(HWND owner, HWND control, UINT type, int id, UINT item, UINT action, UINT state, HDC hdc,
                    const RECT& rc, ULONG_PTR data) {
  if (!owner) return;
  DRAWITEMSTRUCT dis{};
  dis.CtlType = type;
  dis.CtlID = static_cast<UINT>(id);
  dis.itemID = item;
  dis.itemAction = action;
  dis.itemState = state;
  dis.hwndItem = control;
  dis.hDC = hdc;
  dis.rcItem = rc;
  dis.itemData = data;
  // The owner may select its own objects and change colours or clipping. Restoring afterwards
  // keeps that out of the next item drawn on the same DC.
  const int saved = SaveDC(hdc);
  // The owner draws with the control's font selected, as it finds the DC
  // on Windows (not the DC's default font).
  if (control) {
    if (HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0))) SelectObject(hdc, font);
  }
  // The structure lives on this stack, which suffices because the send returns only after the
  // owner has handled it.
  SendMessageW(owner, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&dis));
  RestoreDC(hdc, saved);
}

// The structure is filled with the proposed size before sending, so an owner that ignores the
// message leaves the height as proposed. A width the owner sets isn't passed back.
UINT send_measure_item(HWND owner, UINT type, int id, UINT item, UINT width, UINT height, ULONG_PTR data) {
  if (!owner) return height;
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = type;
  mis.CtlID = static_cast<UINT>(id);
  mis.itemID = item;
  mis.itemWidth = width;
  mis.itemHeight = height;
  mis.itemData = data;
  SendMessageW(owner, WM_MEASUREITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&mis));
  return mis.itemHeight;
}

void register_control_classes() {
  struct Entry {
    const char16_t* name;
    WNDPROC proc;
  };
  const Entry entries[] = {
      {u"Button", button_proc},       {u"Static", static_proc},         {u"Edit", edit_proc},
      {u"ListBox", listbox_proc},     {u"ComboBox", combobox_proc},     {u"ComboLBox", combolbox_proc},
      {u"ScrollBar", scrollbar_proc},
  };
  for (const Entry& e : entries) {
    auto cls = lookup_class(reinterpret_cast<LPCWSTR>(e.name), nullptr);
    // A class that isn't found is skipped, and the others still get their procedures.
    if (!cls) continue;
    // Taken after the lookup and released at the end of each round, so the procedure and its width
    // flag change together under the lock.
    UiLock lock(ui_mutex());
    cls->proc = e.proc;
    cls->unicode = true;
  }
}

}  // namespace kemaro::platform::ui::controls
