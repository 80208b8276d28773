// DrawText: lines, word breaks, tabs, alignment in a rectangle and the '&'
// mnemonic prefix, measured with GetTextExtentPoint32W and drawn with
// ExtTextOutW, so it works on every kind of DC.
#include <algorithm>
#include <string>
#include <vector>

#include "win/errors.h"
#include "win/gdi.h"
#include "win/text.h"

namespace {

// A line as drawn: its characters, and which of them are underlined as the
// mnemonic ('&' before them).
struct Line {
  // The text after prefix removal; `underlined` holds indexes into it, so "Save &As" becomes "Save
  // As" with index 5.
  std::u16string text;
  std::vector<size_t> underlined;
};

// Removes the prefix characters: "&&" is one '&', "&x" underlines x, a lone
// '&' at the end is dropped.
Line strip_prefixes(std::u16string_view text, bool prefixes) {
  Line line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (prefixes && text[i] == u'&') {
      if (i + 1 >= text.size()) break;
      ++i;
      // Recorded before the character is appended, when the length of the text so far is exactly
      // its index.
      if (text[i] != u'&') line.underlined.push_back(line.text.size());
    }
    line.text += text[i];
  }
  return line;
}

LONG width_of(HDC hdc, std::u16string_view text) {
  SIZE size{0, 0};
  // Adjacent tabs, or one at either end of a line, produce such empty pieces.
  if (text.empty()) return 0;
  GetTextExtentPoint32W(hdc, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The width of a line with its tabs expanded to the next stop.
LONG line_width(HDC hdc, std::u16string_view text, bool tabs, LONG tab_width) {
  if (!tabs) return width_of(hdc, text);
  LONG x = 0;
  size_t start = 0;
  // Runs one step past the last character so that the piece after the final tab is measured too.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\t') {
      x += width_of(hdc, text.substr(start, i - start));
      // A tab moves to the next stop even from a stop: with stops every 40 units, 35 becomes 40
      // and 40 becomes 80.
      if (i < text.size() && tab_width > 0) x = (x / tab_width + 1) * tab_width;
      start = i + 1;
    }
  }
  return x;
}

// Breaks a paragraph into lines no wider than `width` at spaces; a word
// wider than the line stands alone.
std::vector<std::u16string> break_words(HDC hdc, const std::u16string& text, LONG width, bool tabs, LONG tab_width) {
  // Fills lines greedily: each word joins the current line if the result still fits, otherwise it
  // starts a new one. Tabs do not separate words here, but they count in the measured width.
  std::vector<std::u16string> lines;
  std::u16string current;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && text[end] != u' ') ++end;
    size_t next = end;
    while (next < text.size() && text[next] == u' ') ++next;
    const std::u16string word = text.substr(i, end - i);
    const std::u16string candidate = current.empty() ? word : current + word;
    // The spaces already in `current` count towards the width, those after the new word do not.
    // The check for an empty line lets an overlong word in, instead of pushing an empty line
    // before it.
    if (!current.empty() && line_width(hdc, candidate, tabs, tab_width) > width) {
      // Trailing spaces of a broken line are not drawn.
      while (!current.empty() && current.back() == u' ') current.pop_back();
      lines.push_back(current);
      current = word;
    } else {
      current = candidate;
    }
    current += text.substr(end, next - end);
    i = next;
  }
  while (!current.empty() && current.back() == u' ' && !lines.empty()) current.pop_back();
  // Pushed even when empty, so a blank paragraph still takes up one line.
  lines.push_back(current);
  return lines;
}

}  // namespace

int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  // A null text is accepted only with a count of zero; a negative count means that the text ends
  // at its terminator.
  if (!lprc || (!lpchText && cchText != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view text;
  if (cchText < 0)
    text = std::u16string_view(lpchText);
  else if (cchText > 0)
    text = std::u16string_view(lpchText, static_cast<size_t>(cchText));
  TEXTMETRICW tm;
  if (!GetTextMetricsW(hdc, &tm)) return 0;
  const LONG line_height = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  const bool tabs = (format & DT_EXPANDTABS) != 0;
  // With DT_TABSTOP, bits 8 to 15 of the format give the stop distance in average characters, at
  // least 1. For an average width of 7, a distance of 4 gives 28 units and the default of 8 gives
  // 56.
  const LONG tab_width = tm.tmAveCharWidth * ((format & DT_TABSTOP) ? std::max<UINT>(1, (format >> 8) & 0xFF) : 8);
  const bool prefixes = !(format & DT_NOPREFIX);
  const RECT box = *lprc;

  // Paragraphs at line breaks (unless single-line), then word breaks.
  std::vector<std::u16string> raw;
  // Line breaks are removed without a space in their place: "a\r\nb" becomes "ab".
  if (format & DT_SINGLELINE) {
    std::u16string one;
    for (char16_t c : text)
      if (c != u'\r' && c != u'\n') one += c;
    raw.push_back(one);
  } else {
    std::u16string current;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\r' || text[i] == u'\n') {
        raw.push_back(current);
        current.clear();
        // A CR LF pair is one break, so its second half is skipped.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      } else {
        current += text[i];
      }
    }
    raw.push_back(current);
  }
  std::vector<Line> lines;
  for (const std::u16string& paragraph : raw) {
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
      // Break the text as drawn (without its prefixes), keeping the marks.
      const Line whole = strip_prefixes(paragraph, prefixes);
      size_t offset = 0;
      for (const std::u16string& piece : break_words(hdc, whole.text, box.right - box.left, tabs, tab_width)) {
        // break_words drops spaces at the breaks, so each piece is located again in the whole
        // text. Searching from the end of the previous piece keeps repeated words apart. For "one
        // two" the second search starts at 3 and finds 4, and a mark at 4 becomes 0 within its
        // piece.
        const size_t at = whole.text.find(piece, offset);
        const size_t start = at == std::u16string::npos ? offset : at;
        Line line{piece, {}};
        for (size_t u : whole.underlined)
          if (u >= start && u < start + piece.size()) line.underlined.push_back(u - start);
        offset = start + piece.size();
        lines.push_back(std::move(line));
      }
    } else {
      lines.push_back(strip_prefixes(paragraph, prefixes));
    }
  }
  // The splitting above yields one empty paragraph even for empty text; clearing it makes the
  // height zero.
  if (text.empty()) lines.clear();

  LONG widest = 0;
  for (const Line& line : lines) widest = std::max(widest, line_width(hdc, line.text, tabs, tab_width));
  const LONG height = static_cast<LONG>(lines.size()) * line_height;
  // Measuring only: the right and bottom edges are moved to fit the text, and the function returns
  // before the DC is changed or drawn on.
  if (format & DT_CALCRECT) {
    lprc->right = lprc->left + widest;
    lprc->bottom = lprc->top + (lines.empty() ? 0 : height);
    return lines.empty() ? 0 : height;
  }

  LONG top = box.top;
  // Only single-line text is placed vertically. A 16-unit line centred in a box 40 high starts 12
  // below its top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top = box.top + ((box.bottom - box.top) - line_height) / 2;
    else if (format & DT_BOTTOM)
      top = box.bottom - line_height;
  }
  // Drawn from the top-left of each line, whatever the DC's alignment.
  const UINT align = SetTextAlign(hdc, TA_LEFT | TA_TOP);
  const UINT clip = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
  // Created at the first underline needed, shared by the later ones and deleted after the loop.
  HBRUSH underline = nullptr;
  LONG y = top;
  for (const Line& line : lines) {
    const LONG w = line_width(hdc, line.text, tabs, tab_width);
    LONG x = box.left;
    if (format & DT_CENTER)
      x = box.left + ((box.right - box.left) - w) / 2;
    else if (format & DT_RIGHT)
      x = box.right - w;
    // DT_PREFIXONLY skips the text but still draws the underlines; DT_HIDEPREFIX below does the
    // reverse.
    if (!(format & DT_PREFIXONLY)) {
      // Tab-separated pieces start at their stops.
      LONG pen = 0;
      size_t start = 0;
      const std::u16string_view all(line.text);
      for (size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || (tabs && all[i] == u'\t')) {
          const std::u16string_view piece = all.substr(start, i - start);
          if (!piece.empty())
            ExtTextOutW(hdc, x + pen, y, clip, &box, reinterpret_cast<LPCWSTR>(piece.data()),
                        static_cast<UINT>(piece.size()), nullptr);
          pen += width_of(hdc, piece);
          // The same step as in line_width, which the alignment and the underlines rely on;
          // changing one without the other would move the text away from its marks.
          if (i < all.size() && tab_width > 0) pen = (pen / tab_width + 1) * tab_width;
          start = i + 1;
        }
      }
    }
    if (!(format & DT_HIDEPREFIX)) {
      for (size_t u : line.underlined) {
        if (u >= line.text.size()) continue;
        if (!underline) underline = CreateSolidBrush(GetTextColor(hdc));
        const std::u16string_view all(line.text);
        // The bar spans the difference between the widths measured before and after the marked
        // character, so tabs ahead of it are taken into account.
        const LONG from = x + line_width(hdc, all.substr(0, u), tabs, tab_width);
        const LONG to = x + line_width(hdc, all.substr(0, u + 1), tabs, tab_width);
        RECT bar{from, y + tm.tmAscent + 1, to, y + tm.tmAscent + 2};
        // The ETO_CLIPPED flag affects only ExtTextOutW, so the bar is cut to the box by hand
        // before FillRect. A bar wholly outside ends up empty or inverted and is skipped.
        if (clip) {
          bar.left = std::max(bar.left, box.left);
          bar.right = std::min(bar.right, box.right);
          bar.top = std::max(bar.top, box.top);
          bar.bottom = std::min(bar.bottom, box.bottom);
        }
        if (bar.right > bar.left && bar.bottom > bar.top) FillRect(hdc, &bar, underline);
      }
    }
    y += line_height;
  }
  if (underline) DeleteObject(underline);
  SetTextAlign(hdc, align);
  // Measured from the top of the box to the end of the text: an offset of 12 and a height of 16
  // return 28.
  if (format & (DT_VCENTER | DT_BOTTOM)) return (top - box.top) + height;
  return height;
}

int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  if (!lprc || (!lpchText && cchText != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string w;
  if (lpchText && cchText != 0) {
    // The first call only counts the characters, the second fills the buffer sized from that
    // count.
    const int n = MultiByteToWideChar(CP_ACP, 0, lpchText, cchText, nullptr, 0);
    if (n > 0) {
      w.resize(static_cast<size_t>(n));
      MultiByteToWideChar(CP_ACP, 0, lpchText, cchText, reinterpret_cast<LPWSTR>(w.data()), n);
      // With a negative count the conversion includes the terminator, which would otherwise be
      // passed on as a character to draw.
      if (cchText < 0 && !w.empty() && w.back() == u'\0') w.pop_back();
    }
  }
  // The explicit length keeps any embedded zero in the text, and a failed conversion is handled as
  // empty text.
  return DrawTextW(hdc, reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()), lprc, format);
}
