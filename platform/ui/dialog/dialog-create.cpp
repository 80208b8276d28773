// Making dialogs from templates: CreateDialog*, DialogBox* (with the owner
// disabled and the modal loop of the window system, so the test driver's
// steps and stall rule apply to dialogs too) and EndDialog.
//
// Order of creation, as Windows makes a dialog: the dialog window (hidden),
// its procedure in DWLP_DLGPROC, WM_SETFONT to it when the template names a
// font, then each control in template order (which is the z-order and the
// tab order) each followed by WM_SETFONT, then WM_INITDIALOG with the
// caller's parameter (TRUE focuses the first tab stop), then the dialog is
// shown when its template says WS_VISIBLE; a modal dialog is shown anyway
// once its loop first finds nothing to do.
#include <map>
#include <mutex>

#include "core/utf.h"
#include "resources/resource-directory.h"
#include "text/codepage.h"
#include "ui/dialog/dialog-internal.h"
#include "ui/ui-modal.h"
#include "ui/ui-window.h"
#include "win/base.h"
#include "win/errors.h"
#include "win/gdi-fonts.h"
#include "win/resources.h"
#include "win/text.h"
#include "win/ui.h"

namespace kemaro::platform::ui {

void note_proc_width(WNDPROC proc, bool unicode);

namespace {

struct DialogTable {
  std::mutex lock;
  std::map<HWND, std::shared_ptr<DialogInfo>> all;
};

DialogTable& dialogs() {
  static auto* table = new DialogTable;  // outlives static destructors
  return *table;
}

// The longest template read from memory that is not inside a resource: the
// reader stops where the template's own structure ends, this only keeps a
// damaged one from walking far.
constexpr size_t kMemoryTemplateLimit = 1u << 20;

const char16_t* predefined_class(WORD atom) {
  switch (atom) {
    case kButtonAtom: return u"Button";
    case kEditAtom: return u"Edit";
    case kStaticAtom: return u"Static";
    case kListBoxAtom: return u"ListBox";
    case kScrollBarAtom: return u"ScrollBar";
    case kComboBoxAtom: return u"ComboBox";
    default: return nullptr;
  }
}

RECT to_pixels(const BaseUnits& units, short x, short y, short cx, short cy) {
  RECT r;
  r.left = MulDiv(x, units.x, 4);
  r.top = MulDiv(y, units.y, 8);
  r.right = r.left + MulDiv(cx, units.x, 4);
  r.bottom = r.top + MulDiv(cy, units.y, 8);
  return r;
}

HFONT template_font(const DialogTemplate& dialog) {
  LOGFONTW lf{};
  // The point size at the screen's 96 pixels an inch; 0x7FFF asks for the
  // message font, which is the same 8-point dialog face here.
  const int points = dialog.point_size == 0x7FFF ? 8 : dialog.point_size;
  lf.lfHeight = -MulDiv(points, 96, 72);
  lf.lfWeight = dialog.extended ? dialog.weight : FW_NORMAL;
  lf.lfItalic = dialog.extended ? (dialog.italic ? 1 : 0) : 0;
  lf.lfCharSet = dialog.extended ? dialog.charset : DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const size_t n = std::min(dialog.face.size(), static_cast<size_t>(LF_FACESIZE - 1));
  std::copy_n(dialog.face.data(), n, lf.lfFaceName);
  lf.lfFaceName[n] = 0;
  return CreateFontIndirectW(&lf);
}

void fail_with(DWORD error) { SetLastError(error); }

}  // namespace

std::shared_ptr<DialogInfo> existing_dialog_info(HWND dialog) {
  auto& t = dialogs();
  std::lock_guard guard(t.lock);
  auto it = t.all.find(dialog);
  return it == t.all.end() ? nullptr : it->second;
}

std::shared_ptr<DialogInfo> dialog_info(HWND dialog) {
  if (!find_window_quiet(dialog)) return nullptr;
  auto& t = dialogs();
  std::lock_guard guard(t.lock);
  auto& slot = t.all[dialog];
  if (!slot) {
    slot = std::make_shared<DialogInfo>();
    const BaseUnits units = system_base_units();
    slot->base_x = units.x;
    slot->base_y = units.y;
  }
  return slot;
}

void forget_dialog_info(HWND dialog) {
  std::shared_ptr<DialogInfo> info;
  {
    auto& t = dialogs();
    std::lock_guard guard(t.lock);
    auto it = t.all.find(dialog);
    if (it == t.all.end()) return;
    info = std::move(it->second);
    t.all.erase(it);
  }
  if (info->own_font && info->font) DeleteObject(info->font);
}

std::u16string template_label(LPCWSTR name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name)) return u"#" + to_utf16(std::to_string(reinterpret_cast<ULONG_PTR>(name) & 0xFFFF));
  return std::u16string(wide_view(name));
}

std::u16string memory_template_label(const void* bytes) {
  if (!bytes) return {};
  auto name = resource_name_at(bytes, ResourceId{static_cast<WORD>(5)});  // RT_DIALOG
  if (!name) return {};
  if (const WORD* id = std::get_if<WORD>(&*name)) return u"#" + to_utf16(std::to_string(*id));
  return std::get<std::u16string>(*name);
}

std::optional<DialogTemplate> load_dialog_template(HINSTANCE instance, LPCWSTR name) {
  HRSRC resource = FindResourceW(instance, name, RT_DIALOG);
  if (!resource) return std::nullopt;  // FindResource set the error
  HGLOBAL loaded = LoadResource(instance, resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(instance, resource);
  if (!bytes) {
    fail_with(ERROR_RESOURCE_DATA_NOT_FOUND);
    return std::nullopt;
  }
  auto parsed = parse_dialog_template({static_cast<const BYTE*>(bytes), size});
  if (!parsed) fail_with(ERROR_INVALID_DATA);
  return parsed;
}

std::optional<DialogTemplate> read_memory_template(const void* bytes) {
  if (!bytes) {
    fail_with(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  std::span<const BYTE> span;
  if (auto inside = resource_bytes_from(bytes)) {
    span = *inside;
  } else {
    span = std::span<const BYTE>(static_cast<const BYTE*>(bytes), kMemoryTemplateLimit);
  }
  auto parsed = parse_dialog_template(span);
  if (!parsed) fail_with(ERROR_INVALID_DATA);
  return parsed;
}

HWND create_dialog(HINSTANCE instance, const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param,
                   bool unicode, bool modal, const std::u16string& template_name) {
  if (owner && !IsWindow(owner)) {
    fail_with(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The font and its base units first: the dialog's size is in its units.
  HFONT font = dialog.has_font ? template_font(dialog) : nullptr;
  const BaseUnits units = font ? font_base_units(font) : system_base_units();

  DWORD style = dialog.style;
  DWORD ex_style = dialog.ex_style;
  if (style & DS_MODALFRAME) ex_style |= WS_EX_DLGMODALFRAME;
  if (style & DS_CONTROL) {
    // A dialog made to sit inside another (a page): no frame of its own,
    // and its controls join the parent's tab order.
    style &= ~static_cast<DWORD>(WS_CAPTION | WS_SYSMENU);
    ex_style |= WS_EX_CONTROLPARENT;
  }
  const bool child = style & WS_CHILD;
  const bool visible = style & WS_VISIBLE;
  style &= ~static_cast<DWORD>(WS_VISIBLE);

  RECT client = to_pixels(units, dialog.x, dialog.y, dialog.cx, dialog.cy);
  RECT frame{0, 0, client.right - client.left, client.bottom - client.top};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  int width = frame.right - frame.left, height = frame.bottom - frame.top;
  if (!child) {
    // A pop-up is never made larger than the screen and its frame, as
    // Windows keeps a window within its largest tracking size; a template's
    // size is outside input, and the layer keeps a picture of each window.
    RECT screen{};
    GetWindowRect(GetDesktopWindow(), &screen);
    const int most_w = (screen.right - screen.left) + 2 * 8, most_h = (screen.bottom - screen.top) + 2 * 8;
    if (width > most_w) width = most_w;
    if (height > most_h) height = most_h;
  }
  POINT at{client.left, client.top};
  if (style & DS_CENTER) {
    RECT around{};
    if (owner && !child) {
      GetWindowRect(owner, &around);
    } else if (child && owner) {
      GetClientRect(owner, &around);
    } else {
      GetWindowRect(GetDesktopWindow(), &around);
    }
    at.x = around.left + ((around.right - around.left) - width) / 2;
    at.y = around.top + ((around.bottom - around.top) - height) / 2;
    if (child) at = POINT{at.x - around.left, at.y - around.top};
  } else if (owner && !child && !(style & DS_ABSALIGN)) {
    // The template's position is in the owner's client coordinates.
    ClientToScreen(owner, &at);
  }

  std::u16string class_name;
  LPCWSTR class_arg = u"#32770";
  if (const auto* ordinal = std::get_if<WORD>(&dialog.window_class)) {
    if (*ordinal) class_arg = MAKEINTATOM(*ordinal);
  } else {
    class_name = std::get<std::u16string>(dialog.window_class);
    class_arg = class_name.c_str();
  }

  HWND hwnd = CreateWindowExW(ex_style, class_arg, dialog.title.c_str(), style, at.x, at.y, width, height, owner,
                              nullptr, instance, reinterpret_cast<LPVOID>(param));
  if (!hwnd) {
    if (font) DeleteObject(font);
    return nullptr;
  }
  auto info = dialog_info(hwnd);
  if (!info) {
    // Its own procedure destroyed it already.
    if (font) DeleteObject(font);
    fail_with(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  info->font = font;
  info->own_font = font != nullptr;
  info->base_x = units.x;
  info->base_y = units.y;
  info->modal = modal;
  if (auto w = find_window_quiet(hwnd)) {
    UiLock lock(ui_mutex());
    w->template_name = template_name;
    w->instance = instance;
  }
  if (proc) note_proc_width(reinterpret_cast<WNDPROC>(proc), unicode);
  SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (font) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);

  for (const DialogItem& item : dialog.items) {
    if (!IsWindow(hwnd)) return nullptr;
    std::u16string item_class;
    LPCWSTR item_class_arg = nullptr;
    if (const auto* atom = std::get_if<WORD>(&item.window_class)) {
      item_class_arg = predefined_class(*atom);
      if (!item_class_arg) item_class_arg = MAKEINTATOM(*atom);
    } else {
      item_class = std::get<std::u16string>(item.window_class);
      item_class_arg = item_class.c_str();
    }
    // An ordinal text (a static's icon id) reaches the control as Windows
    // hands it over: 0xFFFF and the ordinal.
    std::u16string text;
    if (const auto* ordinal = std::get_if<WORD>(&item.text)) {
      if (*ordinal) text = std::u16string{char16_t{0xFFFF}, static_cast<char16_t>(*ordinal)};
    } else {
      text = std::get<std::u16string>(item.text);
    }
    const RECT r = to_pixels(units, item.x, item.y, item.cx, item.cy);
    const DWORD item_style = (item.style | WS_CHILD) & ~static_cast<DWORD>(WS_POPUP);
    HWND control = CreateWindowExW(item.ex_style | WS_EX_NOPARENTNOTIFY, item_class_arg, text.c_str(), item_style,
                                   r.left, r.top, r.right - r.left, r.bottom - r.top, hwnd,
                                   reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(item.id)), instance,
                                   item.creation_data.empty() ? nullptr
                                                              : const_cast<BYTE*>(item.creation_data.data()));
    if (!control) {
      if (style & DS_NOFAILCREATE) continue;
      const DWORD error = GetLastError();
      DestroyWindow(hwnd);
      SetLastError(error ? error : ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!info->def_id && (dialog_code(control) & DLGC_DEFPUSHBUTTON)) info->def_id = static_cast<WORD>(item.id);
  }
  if (!IsWindow(hwnd)) return nullptr;

  HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
  const LRESULT focus_first = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(hwnd)) return nullptr;
  if (focus_first) {
    // The procedure may have made other controls since; the first tab stop
    // is asked again, as Windows does.
    first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    if (first) {
      info->saved_focus = first;
      if (visible) {
        // Focusing waits for the dialog to be shown and active otherwise.
        set_dialog_focus(hwnd, first);
      } else if (dialog_code(first) & DLGC_HASSETSEL) {
        SendMessageW(first, EM_SETSEL, 0, -1);
      }
    }
  } else if (HWND focus = GetFocus(); focus && IsChild(hwnd, focus)) {
    // The procedure set the focus itself.
    info->saved_focus = focus;
  }
  if (visible) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    if (!IsWindow(hwnd)) return nullptr;
    if (info->saved_focus && IsWindow(info->saved_focus) && GetFocus() != info->saved_focus &&
        GetActiveWindow() == hwnd)
      SetFocus(info->saved_focus);
  }
  return hwnd;
}

namespace {

INT_PTR run_modal(HINSTANCE instance, const std::optional<DialogTemplate>& dialog, HWND owner, DLGPROC proc,
                  LPARAM param, bool unicode, const std::u16string& label) {
  if (!dialog) return -1;
  // A child window given as owner stands for its top-level window.
  HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (owner && !top) return -1;
  HWND hwnd = create_dialog(instance, *dialog, top, proc, param, unicode, true, label);
  if (!hwnd) return -1;
  auto info = existing_dialog_info(hwnd);
  if (!info) return -1;
  if (top && IsWindowEnabled(top) && !info->ended) {
    EnableWindow(top, FALSE);
    info->disabled_owner = top;
  }
  const bool ended_well = run_modal_loop(
      hwnd, [&] { return info->ended || !IsWindow(hwnd); }, nullptr,
      [&](MSG& m) { return IsDialogMessageW(hwnd, &m) != FALSE; },
      [&] {
        // A modal dialog is shown whatever its template says, once its loop
        // has nothing else to do.
        if (!info->ended && IsWindow(hwnd) && !IsWindowVisible(hwnd)) {
          ShowWindow(hwnd, SW_SHOWNORMAL);
          if (info->saved_focus && IsWindow(info->saved_focus) && GetActiveWindow() == hwnd)
            set_dialog_focus(hwnd, info->saved_focus);
        }
      });
  INT_PTR result = info->ended ? info->result : 0;
  if (!info->ended && !ended_well) {
    // Its cancel path did not end it: it ends as cancelled.
    result = IDCANCEL;
  }
  if (info->disabled_owner) {
    if (IsWindow(info->disabled_owner)) EnableWindow(info->disabled_owner, TRUE);
    info->disabled_owner = nullptr;
  }
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  if (top && IsWindow(top) && IsWindowVisible(top) && !GetActiveWindow()) SetActiveWindow(top);
  return result;
}

// The ANSI forms take an ANSI name; a string name is converted.
std::u16string wide_name(LPCSTR name) {
  return multibyte_to_wide(name, CP_ACP);
}

}  // namespace

}  // namespace kemaro::platform::ui

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  return run_modal(hInstance, load_dialog_template(hInstance, lpTemplateName), hWndParent, lpDialogFunc, dwInitParam,
                   true, template_label(lpTemplateName));
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  if (IS_INTRESOURCE(lpTemplateName)) {
    auto name = reinterpret_cast<LPCWSTR>(lpTemplateName);
    return run_modal(hInstance, load_dialog_template(hInstance, name), hWndParent, lpDialogFunc, dwInitParam, false,
                     template_label(name));
  }
  const std::u16string name = wide_name(lpTemplateName);
  return run_modal(hInstance, load_dialog_template(hInstance, name.c_str()), hWndParent, lpDialogFunc, dwInitParam,
                   false, name);
}

INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return run_modal(hInstance, read_memory_template(hDialogTemplate), hWndParent, lpDialogFunc, dwInitParam, true,
                   memory_template_label(hDialogTemplate));
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  return run_modal(hInstance, read_memory_template(hDialogTemplate), hWndParent, lpDialogFunc, dwInitParam, false,
                   memory_template_label(hDialogTemplate));
}

HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  auto dialog = load_dialog_template(hInstance, lpTemplateName);
  if (!dialog) return nullptr;
  return create_dialog(hInstance, *dialog, hWndParent, lpDialogFunc, dwInitParam, true, false,
                       template_label(lpTemplateName));
}

HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  std::u16string name;
  LPCWSTR wide = reinterpret_cast<LPCWSTR>(lpTemplateName);
  if (!IS_INTRESOURCE(lpTemplateName)) {
    name = wide_name(lpTemplateName);
    wide = name.c_str();
  }
  auto dialog = load_dialog_template(hInstance, wide);
  if (!dialog) return nullptr;
  return create_dialog(hInstance, *dialog, hWndParent, lpDialogFunc, dwInitParam, false, false, template_label(wide));
}

HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  auto dialog = read_memory_template(lpTemplate);
  if (!dialog) return nullptr;
  return create_dialog(hInstance, *dialog, hWndParent, lpDialogFunc, dwInitParam, true, false,
                       memory_template_label(lpTemplate));
}

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  auto dialog = read_memory_template(lpTemplate);
  if (!dialog) return nullptr;
  return create_dialog(hInstance, *dialog, hWndParent, lpDialogFunc, dwInitParam, false, false,
                       memory_template_label(lpTemplate));
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  if (!find_window(hDlg)) return FALSE;
  auto info = dialog_info(hDlg);
  if (!info) return FALSE;
  info->ended = true;
  info->result = nResult;
  // The owner comes back first, so that hiding the dialog can activate it.
  if (info->disabled_owner) {
    if (IsWindow(info->disabled_owner)) EnableWindow(info->disabled_owner, TRUE);
    info->disabled_owner = nullptr;
  }
  // The loop looks at the mark after the current message.
  ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}
