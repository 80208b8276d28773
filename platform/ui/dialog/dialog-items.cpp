// Controls of a dialog by id and by order: texts and numbers, check marks,
// the tab order (the z-order of the controls, descending into children that
// are control parents, such as pages) and groups (WS_GROUP starts one), and
// dialog units.
#include <climits>
#include <string>
#include <vector>

#include "core/utf.h"
#include "text/codepage.h"
#include "ui/dialog/dialog-internal.h"
#include "ui/ui-window.h"
#include "win/base.h"
#include "win/errors.h"

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

namespace {

DWORD style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
DWORD ex_style_of(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)); }

bool usable(HWND hwnd) { return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }

// The dialog's items in tab order; a shown, enabled child that is a control
// parent gives its own items in its place.
void collect(HWND parent, std::vector<HWND>& out) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if ((ex_style_of(child) & WS_EX_CONTROLPARENT) && usable(child)) {
      collect(child, out);
    } else {
      out.push_back(child);
    }
  }
}

bool tab_stop(HWND hwnd) { return (style_of(hwnd) & WS_TABSTOP) && usable(hwnd); }

}  // namespace

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!find_window(hDlg)) return nullptr;
  if (hCtl && hCtl != hDlg && !IsChild(hDlg, hCtl)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<HWND> items;
  collect(hDlg, items);
  if (items.empty()) return nullptr;
  const auto n = static_cast<long>(items.size());
  long at = -1;
  for (long i = 0; i < n; ++i) {
    if (items[i] == hCtl) at = i;
  }
  if (at < 0) {
    // No control (or the dialog): the first tab stop, or the last one.
    for (long k = 0; k < n; ++k) {
      HWND h = items[bPrevious ? n - 1 - k : k];
      if (tab_stop(h)) return h;
    }
    return nullptr;
  }
  for (long k = 1; k <= n; ++k) {
    const long i = ((at + (bPrevious ? -k : k)) % n + n) % n;
    if (tab_stop(items[i])) return items[i];
  }
  return hCtl;
}

HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!find_window(hDlg)) return nullptr;
  if (hCtl && !IsChild(hDlg, hCtl)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HWND parent = hCtl ? GetParent(hCtl) : hDlg;
  std::vector<HWND> siblings;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) siblings.push_back(child);
  if (siblings.empty()) return nullptr;
  if (!hCtl) hCtl = siblings.front();
  long at = 0;
  const auto n = static_cast<long>(siblings.size());
  for (long i = 0; i < n; ++i) {
    if (siblings[i] == hCtl) at = i;
  }
  // The group: from the nearest WS_GROUP at or before the control up to the
  // next WS_GROUP.
  long start = at;
  while (start > 0 && !(style_of(siblings[start]) & WS_GROUP)) --start;
  long end = at + 1;
  while (end < n && !(style_of(siblings[end]) & WS_GROUP)) ++end;
  const long size = end - start;
  for (long k = 1; k < size; ++k) {
    const long offset = ((at - start + (bPrevious ? -k : k)) % size + size) % size;
    HWND h = siblings[start + offset];
    if (usable(h)) return h;
  }
  return hCtl;
}

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SetWindowTextA(item, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  if (!item) {
    if (lpString && cchMax > 0) lpString[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(item, lpString, cchMax));
}

BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
  const std::string text = bSigned ? std::to_string(static_cast<int>(uValue)) : std::to_string(uValue);
  const std::u16string wide = to_utf16(text);
  return SetDlgItemTextW(hDlg, nIDDlgItem, wide.c_str());
}

UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
  if (lpTranslated) *lpTranslated = FALSE;
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  if (!item) return 0;
  const int length = GetWindowTextLengthW(item);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(item, text.data(), length + 1)));
  // Leading blanks are skipped, then an optional sign (signed only) and the
  // decimal digits; translation stops at the first other character.
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (bSigned && i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  unsigned long long value = 0;
  size_t digits = 0;
  const unsigned long long limit = bSigned ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
    value = value * 10 + static_cast<unsigned>(text[i] - u'0');
    if (value > limit) return 0;  // overflow: not translated
  }
  if (!digits) return 0;
  if (lpTranslated) *lpTranslated = TRUE;
  if (negative) return static_cast<UINT>(-static_cast<long long>(value));
  return static_cast<UINT>(value);
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  if (!item) return 0;
  return static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0));
}

BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  if (!find_window(hDlg)) return FALSE;
  // Every button whose id lies in the range is checked or cleared; nothing
  // is notified.
  for (HWND child = GetWindow(hDlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    if (id < nIDFirstButton || id > nIDLastButton) continue;
    SendMessageW(child, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  if (!lpRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!find_window(hDlg)) return FALSE;
  auto info = existing_dialog_info(hDlg);
  if (!info) {
    // Only a dialog knows its units.
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  lpRect->left = MulDiv(lpRect->left, info->base_x, 4);
  lpRect->right = MulDiv(lpRect->right, info->base_x, 4);
  lpRect->top = MulDiv(lpRect->top, info->base_y, 8);
  lpRect->bottom = MulDiv(lpRect->bottom, info->base_y, 8);
  return TRUE;
}
