// MessageBoxW and MessageBoxA: the style and the owner are checked as
// Windows checks them, then the box is shown as a window, recorded and
// answered by the responder.
#include "core/utf.h"
#include "text/codepage.h"
#include "ui/ui-responder.h"
#include "win/errors.h"
#include "win/ui.h"
#include "win/window.h"

namespace kemaro::platform {
int show_message_box_window(MessageBoxRecord box);
}

using namespace kemaro::platform;

namespace {

// Icons MessageBox accepts (MB_USERICON belongs to MessageBoxIndirect).
constexpr UINT kIcons[] = {0, MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK};

bool valid_style(UINT flags) {
  if (message_box_buttons(flags).empty()) return false;
  bool icon_known = false;
  for (UINT icon : kIcons) icon_known = icon_known || (flags & MB_ICONMASK) == icon;
  return icon_known && (flags & MB_MODEMASK) != MB_MODEMASK;
}

int show(HWND owner, std::u16string text, const char16_t* caption, UINT flags) {
  if (!valid_style(flags)) {
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
    return 0;
  }
  // A box for a window that does not exist is refused.
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  MessageBoxRecord box;
  box.owner = owner;
  box.text = std::move(text);
  box.caption = caption ? std::u16string(caption) : std::u16string(u"Error");
  box.flags = flags;
  return show_message_box_window(std::move(box));
}

}  // namespace

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  return show(hWnd, std::u16string(wide_view(lpText)), lpCaption, uType);
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  std::u16string text = lpText ? multibyte_to_wide(lpText, CP_ACP) : std::u16string();
  if (!lpCaption) return show(hWnd, std::move(text), nullptr, uType);
  std::u16string caption = multibyte_to_wide(lpCaption, CP_ACP);
  return show(hWnd, std::move(text), caption.c_str(), uType);
}
