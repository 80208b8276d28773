// Window classes (the application's and the predefined ones), the window
// procedures of both widths with the translation of text messages between
// them, and DefWindowProc.
#include <algorithm>
#include <cstring>
#include <exception>
#include <set>

#include "core/utf.h"
#include "text/codepage.h"
#include "ui/ui-window.h"
#include "win/base.h"
#include "win/errors.h"

namespace kemaro::platform::ui {
namespace {

// The process-wide registry of window classes. The entries are shared, so a class found by
// lookup_class stays alive for its holder even after UnregisterClassW drops it from the vector.
// Read and change all three fields only with ui_mutex held.
struct ClassTable {
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM next_atom = 0xC000;  // the range of registered (string) atoms
  // Procedures known to take ANSI strings. A procedure missing from the set counts as wide, so
  // only the ANSI ones need recording.
  std::set<WNDPROC> ansi_procs;
};

// The table is created on first use and never destroyed, so a call made while static objects are
// torn down at exit still finds it.
ClassTable& classes() {
  static ClassTable* t = new ClassTable;
  return *t;
}

// Folds ASCII letters only and ignores the locale: u'f' becomes u'F', while an accented letter
// stays as it is and matches only itself.
char16_t fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The caller must hold ui_mutex. A name that is really an atom is compared by number, any other by
// text without regard to ASCII case. Because the instance's own classes are searched first, an
// application class hides a predefined one of the same name. With exact_instance set, the search
// ends after that first pass.
std::shared_ptr<WindowClass> find_class_locked(LPCWSTR name, HINSTANCE instance, bool exact_instance) {
  auto& t = classes();
  const bool by_atom = IS_INTRESOURCE_ATOM(name);
  auto matches = [&](const WindowClass& c) {
    return by_atom ? c.atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)) : same_name(c.name, wide_view(name));
  };
  // The application's own classes of that instance first, then the global
  // and the predefined ones.
  for (auto& c : t.classes) {
    if (!c->system && !(c->style & CS_GLOBALCLASS) && c->instance == instance && matches(*c)) return c;
  }
  if (exact_instance) return nullptr;
  for (auto& c : t.classes) {
    if ((c->system || (c->style & CS_GLOBALCLASS)) && matches(*c)) return c;
  }
  return nullptr;
}

// Both RegisterClassEx functions and register_predefined_class end here. It takes the class by
// value, gives it the next atom and returns that atom, or returns 0 with the last error set and
// the table unchanged.
ATOM register_class(WindowClass cls) {
  // An empty name is also how the callers pass on a class name given as an atom, so such a
  // registration is refused here.
  if (!cls.proc || cls.name.empty() || cls.wnd_extra < 0 || cls.class_extra.size() > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The predefined classes must be in place before the first application class.
  // register_predefined_class sets system, and that flag keeps its own call to this function from
  // starting the predefined registration over again. The call comes before the lock is taken,
  // since registering those classes locks ui_mutex itself.
  if (!cls.system) register_system_classes();
  UiLock lock(ui_mutex());
  auto& t = classes();
  for (auto& c : t.classes) {
    // A clash needs the same name and either the same instance or CS_GLOBALCLASS on one of the
    // two. Two instances may therefore each own a local "RomFlashWnd", and a predefined entry
    // never blocks an application class of its name. The test and the insertion below share one
    // lock, so two threads cannot both add the same class.
    if (same_name(c->name, cls.name) && !c->system &&
        (c->instance == cls.instance || ((c->style | cls.style) & CS_GLOBALCLASS))) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  cls.atom = t.next_atom++;
  if (!cls.unicode) t.ansi_procs.insert(cls.proc);
  auto entry = std::make_shared<WindowClass>(std::move(cls));
  t.classes.push_back(entry);
  return entry->atom;
}

std::u16string wide_of(LPCSTR text) { return text ? multibyte_to_wide(text, CP_ACP) : std::u16string(); }

}  // namespace

// Only the fields copied here are taken from the structure; the instance is left out because
// find_class_locked finds a system class whatever instance is asked for.
ATOM register_predefined_class(const WNDCLASSEXW& c) {
  WindowClass cls;
  cls.name = wide_view(c.lpszClassName);
  cls.style = c.style;
  cls.proc = c.lpfnWndProc;
  cls.wnd_extra = c.cbWndExtra;
  cls.background = c.hbrBackground;
  cls.system = true;
  return register_class(std::move(cls));
}

// Searches in the order own instance, global and predefined, then classes registered with a null
// instance. A global class therefore wins over a null-instance one of the same name. The lock is
// released on return, and the shared pointer is what keeps the result valid after that.
std::shared_ptr<WindowClass> lookup_class(LPCWSTR name, HINSTANCE instance) {
  if (!name) return nullptr;
  UiLock lock(ui_mutex());
  auto c = find_class_locked(name, instance, false);
  // A class registered without an instance serves every instance.
  if (!c && instance) c = find_class_locked(name, nullptr, false);
  return c;
}

// Records the width of a procedure that did not come in through class registration. A wide one
// needs no entry, because proc_is_ansi takes absence to mean wide.
void note_proc_width(WNDPROC proc, bool unicode) {
  if (!proc) return;
  UiLock lock(ui_mutex());
  if (unicode) return;
  classes().ansi_procs.insert(proc);
}

bool proc_is_ansi(WNDPROC proc) {
  UiLock lock(ui_mutex());
  return classes().ansi_procs.count(proc) != 0;
}

// ---- calling procedures ------------------------------------------------------------

namespace {

// The width in which the message being handled reached the procedure: the
// caller's, or the procedure's own once a text message was translated. The
// controls read it for the messages whose strings they translate themselves.
thread_local bool t_message_unicode = true;

// Sets the thread's message width for one call and puts the earlier value back. Calls nest: a
// procedure handling a wide message may send an ANSI one, and must see its own width again when
// that returns.
struct WidthScope {
  bool saved;
  explicit WidthScope(bool unicode) : saved(t_message_unicode) { t_message_unicode = unicode; }
  ~WidthScope() { t_message_unicode = saved; }
};

// The last step of every path through call_proc. The unicode argument is the width of the strings
// as they are handed over now, which after a translation is no longer the caller's.
LRESULT guarded(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool unicode) {
  WidthScope width(unicode);
  // A procedure that throws is not unwound through the layer: the message
  // answers 0 and the fault is logged.
  try {
    return proc(hwnd, msg, wparam, lparam);
  } catch (const std::exception& e) {
    ui_log("window procedure threw on message " + std::to_string(msg) + ": " + e.what());
  } catch (...) {
    ui_log("window procedure threw on message " + std::to_string(msg));
  }
  return 0;
}

}  // namespace

// Holds for the current thread and the innermost call running on it; outside any procedure call it
// is true.
bool message_unicode() { return t_message_unicode; }

// Delivers a message from a caller of one width to a procedure of the other. Equal widths go
// straight through. Otherwise the text is converted on the way in, on the way out, or both, and
// lengths are restated in the caller's units. The converted copies are locals of this function, so
// a procedure must not keep a pointer to them after it returns.
LRESULT call_proc(WNDPROC proc, bool proc_unicode, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool unicode) {
  if (!proc) return 0;
  if (proc_unicode == unicode) return guarded(proc, hwnd, msg, wparam, lparam, unicode);
  switch (msg) {
    case WM_SETTEXT: {
      // A null text has nothing to convert and stays null, so the procedure can still tell it from
      // an empty string.
      if (!lparam) return guarded(proc, hwnd, msg, wparam, 0, proc_unicode);
      if (unicode) {  // wide caller, ANSI procedure
        std::string a = wide_to_multibyte(wide_view(reinterpret_cast<LPCWSTR>(lparam)), CP_ACP);
        return guarded(proc, hwnd, msg, wparam, reinterpret_cast<LPARAM>(a.c_str()), proc_unicode);
      }
      std::u16string w = wide_of(reinterpret_cast<LPCSTR>(lparam));
      return guarded(proc, hwnd, msg, wparam, reinterpret_cast<LPARAM>(w.c_str()), proc_unicode);
    }
    case WM_GETTEXT: {
      // The capacity counts the caller's characters including the terminator. Zero is turned away
      // first, since capacity - 1 below would wrap round to a huge value.
      const size_t capacity = wparam;
      if (!lparam || capacity == 0) return 0;
      if (unicode) {
        // Allows two bytes for each wide character and one for the terminator: a caller with room
        // for 10 characters gives a buffer of 21 bytes. It starts zeroed, so a procedure that
        // writes nothing yields an empty text. The text is measured after conversion, and the
        // count the procedure returns is not used.
        std::string buffer(capacity * 2 + 1, '\0');
        guarded(proc, hwnd, msg, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), proc_unicode);
        std::u16string w = wide_of(buffer.c_str());
        const size_t n = std::min(w.size(), capacity - 1);
        std::copy_n(w.data(), n, reinterpret_cast<LPWSTR>(lparam));
        reinterpret_cast<LPWSTR>(lparam)[n] = 0;
        return static_cast<LRESULT>(n);
      }
      std::u16string buffer(capacity + 1, u'\0');
      guarded(proc, hwnd, msg, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), proc_unicode);
      std::string a = wide_to_multibyte(wide_view(buffer.c_str()), CP_ACP);
      size_t n = std::min(a.size(), capacity - 1);
      // Never cut a double-byte character in two.
      if (n < a.size()) {
        // A trail byte cannot be told from a single byte by itself, so the walk starts at the
        // beginning of the text. With two double-byte characters and n = 3, i goes 0, 2, 4; it has
        // passed n, so n drops to 2 and the half character is left out.
        size_t i = 0;
        while (i < n) i += is_lead_byte(CP_ACP, static_cast<unsigned char>(a[i])) ? 2 : 1;
        if (i > n) n -= 1;
      }
      std::memcpy(reinterpret_cast<LPSTR>(lparam), a.data(), n);
      reinterpret_cast<LPSTR>(lparam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      // The length in the caller's characters, counted from the text itself.
      const LRESULT other = guarded(proc, hwnd, msg, wparam, lparam, proc_unicode);
      // Zero needs no conversion, and a negative answer must not reach the cast to size_t below,
      // where it would become an enormous buffer size.
      if (other <= 0) return other;
      // The procedure now gets a WM_GETTEXT as well, because its own count does not convert by a
      // fixed factor. Two double-byte characters give 4 from an ANSI procedure, and the wide
      // caller is told 2.
      if (unicode) {
        std::string buffer(static_cast<size_t>(other) + 1, '\0');
        guarded(proc, hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), proc_unicode);
        return static_cast<LRESULT>(wide_of(buffer.c_str()).size());
      }
      std::u16string buffer(static_cast<size_t>(other) + 1, u'\0');
      guarded(proc, hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), proc_unicode);
      return static_cast<LRESULT>(wide_to_multibyte(wide_view(buffer.c_str()), CP_ACP).size());
    }
    case WM_NCCREATE:
    case WM_CREATE: {
      if (!lparam) return guarded(proc, hwnd, msg, wparam, lparam, proc_unicode);
      if (unicode) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
        CREATESTRUCTA a;
        // The A and W structures have the same layout and differ only in the type of their two
        // string pointers. A bytewise copy therefore carries over every other field, and the two
        // pointers are replaced afterwards.
        std::memcpy(&a, cs, sizeof a);
        std::string name = cs->lpszName ? wide_to_multibyte(wide_view(cs->lpszName), CP_ACP) : std::string();
        std::string cls;
        // A class given as an atom is a small number in the pointer's place. Reading it as text
        // would access an invalid address, so it is passed on unchanged.
        if (!IS_INTRESOURCE_ATOM(cs->lpszClass)) {
          cls = wide_to_multibyte(wide_view(cs->lpszClass), CP_ACP);
          a.lpszClass = cls.c_str();
        } else {
          a.lpszClass = reinterpret_cast<LPCSTR>(cs->lpszClass);
        }
        // A window created without a name must still show a null name, not the empty string made
        // above.
        a.lpszName = cs->lpszName ? name.c_str() : nullptr;
        return guarded(proc, hwnd, msg, wparam, reinterpret_cast<LPARAM>(&a), proc_unicode);
      }
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lparam);
      CREATESTRUCTW w;
      std::memcpy(&w, cs, sizeof w);
      std::u16string name = wide_of(cs->lpszName);
      std::u16string cls;
      if (!IS_INTRESOURCE_ATOM(cs->lpszClass)) {
        cls = wide_of(cs->lpszClass);
        w.lpszClass = cls.c_str();
      } else {
        w.lpszClass = reinterpret_cast<LPCWSTR>(cs->lpszClass);
      }
      w.lpszName = cs->lpszName ? name.c_str() : nullptr;
      return guarded(proc, hwnd, msg, wparam, reinterpret_cast<LPARAM>(&w), proc_unicode);
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
      if (unicode) {
        std::string a = wide_to_multibyte(std::u16string(1, static_cast<char16_t>(wparam)), CP_ACP);
        // A double-byte character reaches an ANSI procedure as two WM_CHARs.
        LRESULT r = 0;
        // The cast through unsigned char keeps bytes from 0x80 up positive: where char is signed,
        // 0xE9 would otherwise arrive as a sign-extended value. The result is that of the last
        // byte sent, or 0 if the conversion gave none.
        for (char c : a) r = guarded(proc, hwnd, msg, static_cast<unsigned char>(c), lparam, proc_unicode);
        return r;
      }
      const char byte = static_cast<char>(wparam & 0xFF);
      std::u16string w = multibyte_to_wide(std::string_view(&byte, 1), CP_ACP);
      return guarded(proc, hwnd, msg, w.empty() ? 0 : w[0], lparam, proc_unicode);
    }
    default:
      // Nothing is translated here, so the caller's width is passed on, not the procedure's. A
      // control that handles a string message of its own learns from message_unicode how to read
      // it.
      return guarded(proc, hwnd, msg, wparam, lparam, unicode);
  }
}

// Takes the procedure and its width together under the lock, so a change made meanwhile cannot
// pair one procedure with the width of another. This lock is released before the call, because a
// procedure may run for long and send messages itself. A destroyed window answers 0 without being
// called.
LRESULT call_window(const std::shared_ptr<Window>& window, UINT msg, WPARAM wparam, LPARAM lparam, bool unicode) {
  WNDPROC proc;
  bool proc_unicode;
  {
    UiLock lock(ui_mutex());
    if (window->destroyed) return 0;
    proc = window->proc;
    proc_unicode = window->unicode;
  }
  return call_proc(proc, proc_unicode, window->handle, msg, wparam, lparam, unicode);
}

}  // namespace kemaro::platform::ui

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

// ---- registration ----------------------------------------------------------------------

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* c) {
  // cbSize tells which structure the caller filled in; any other size is refused before further
  // fields are read.
  if (!c || c->cbSize != sizeof(WNDCLASSEXW) || !c->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass cls;
  cls.name = IS_INTRESOURCE_ATOM(c->lpszClassName) ? std::u16string() : std::u16string(wide_view(c->lpszClassName));
  cls.style = c->style;
  cls.proc = c->lpfnWndProc;
  cls.unicode = true;
  cls.wnd_extra = c->cbWndExtra;
  // A negative count of class bytes is treated as none, while a negative count of window bytes is
  // refused by register_class. The bytes start at zero.
  cls.class_extra.assign(static_cast<size_t>(std::max(0, c->cbClsExtra)), 0);
  cls.instance = c->hInstance;
  cls.icon = c->hIcon;
  cls.icon_small = c->hIconSm;
  cls.cursor = c->hCursor;
  cls.background = c->hbrBackground;
  if (c->lpszMenuName && !IS_INTRESOURCE_ATOM(c->lpszMenuName)) cls.menu_name = wide_view(c->lpszMenuName);
  return register_class(std::move(cls));
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* c) {
  if (!c || c->cbSize != sizeof(WNDCLASSEXA) || !c->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass cls;
  cls.name = IS_INTRESOURCE_ATOM(c->lpszClassName) ? std::u16string() : wide_of(c->lpszClassName);
  cls.style = c->style;
  cls.proc = c->lpfnWndProc;
  // Makes register_class enter the procedure in ansi_procs, where CallWindowProcW and
  // CallWindowProcA later look up its width. The name itself is stored wide, so classes of both
  // widths share one namespace.
  cls.unicode = false;
  cls.wnd_extra = c->cbWndExtra;
  cls.class_extra.assign(static_cast<size_t>(std::max(0, c->cbClsExtra)), 0);
  cls.instance = c->hInstance;
  cls.icon = c->hIcon;
  cls.icon_small = c->hIconSm;
  cls.cursor = c->hCursor;
  cls.background = c->hbrBackground;
  if (c->lpszMenuName && !IS_INTRESOURCE_ATOM(c->lpszMenuName)) cls.menu_name = wide_of(c->lpszMenuName);
  return register_class(std::move(cls));
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* c) {
  if (!c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The values are given by position and must follow the field order of WNDCLASSEXW. The last one,
  // the small icon, has no counterpart in the older structure and is null. A missing class name is
  // caught by RegisterClassExW.
  WNDCLASSEXW ex{sizeof ex,       c->style,         c->lpfnWndProc,   c->cbClsExtra,  c->cbWndExtra,     c->hInstance,
                 c->hIcon,        c->hCursor,       c->hbrBackground, c->lpszMenuName, c->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* c) {
  if (!c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex{sizeof ex,       c->style,         c->lpfnWndProc,   c->cbClsExtra,  c->cbWndExtra,     c->hInstance,
                 c->hIcon,        c->hCursor,       c->hbrBackground, c->lpszMenuName, c->lpszClassName, nullptr};
  return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  if (!lpClassName) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  UiLock lock(ui_mutex());
  auto& t = classes();
  for (auto it = t.classes.begin(); it != t.classes.end(); ++it) {
    auto& c = *it;
    const bool match = IS_INTRESOURCE_ATOM(lpClassName)
                           ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(lpClassName))
                           : same_name(c->name, wide_view(lpClassName));
    // An entry that matches by name but belongs to another instance is passed over and the search
    // goes on, since the caller's own class may come later. Predefined classes are passed over
    // too, so trying to remove one ends in ERROR_CLASS_DOES_NOT_EXIST.
    if (!match || c->system || (c->instance != hInstance && !(c->style & CS_GLOBALCLASS))) continue;
    if (c->windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    // Erasing invalidates both the iterator and the reference c, so the function must return
    // without touching them again.
    t.classes.erase(it);
    return TRUE;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  // A null name also takes this branch, being a pointer value below the atom limit, and gets its
  // error from UnregisterClassW.
  if (IS_INTRESOURCE_ATOM(lpClassName)) return UnregisterClassW(reinterpret_cast<LPCWSTR>(lpClassName), hInstance);
  std::u16string name = wide_of(lpClassName);
  return UnregisterClassW(name.c_str(), hInstance);
}

BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
  if (!lpwcx || !lpszClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Lets a program ask about a predefined class before it has registered any of its own.
  register_system_classes();
  auto c = lookup_class(lpszClass, hInstance);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // lookup_class has already given up its lock. Another thread may unregister the class in
  // between, but c still owns it; the lock guards the fields against a concurrent
  // SetClassLongPtrW.
  UiLock lock(ui_mutex());
  lpwcx->style = c->style;
  lpwcx->lpfnWndProc = c->proc;
  lpwcx->cbClsExtra = static_cast<int>(c->class_extra.size());
  lpwcx->cbWndExtra = c->wnd_extra;
  lpwcx->hInstance = c->system ? nullptr : c->instance;
  lpwcx->hIcon = c->icon;
  lpwcx->hCursor = c->cursor;
  lpwcx->hbrBackground = c->background;
  lpwcx->lpszMenuName = nullptr;
  lpwcx->lpszClassName = lpszClass;
  lpwcx->hIconSm = c->icon_small;
  // GetClassInfoEx answers with the class atom.
  return c->atom;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE hInstance, LPCSTR lpszClass, LPWNDCLASSEXA lpwcx) {
  if (!lpwcx || !lpszClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = IS_INTRESOURCE_ATOM(lpszClass) ? std::u16string() : wide_of(lpszClass);
  WNDCLASSEXW w{};
  w.cbSize = sizeof w;
  BOOL ok = GetClassInfoExW(hInstance, IS_INTRESOURCE_ATOM(lpszClass) ? reinterpret_cast<LPCWSTR>(lpszClass) : name.c_str(), &w);
  if (!ok) return FALSE;
  lpwcx->style = w.style;
  lpwcx->lpfnWndProc = w.lpfnWndProc;
  lpwcx->cbClsExtra = w.cbClsExtra;
  lpwcx->cbWndExtra = w.cbWndExtra;
  lpwcx->hInstance = w.hInstance;
  lpwcx->hIcon = w.hIcon;
  lpwcx->hCursor = w.hCursor;
  lpwcx->hbrBackground = w.hbrBackground;
  lpwcx->lpszMenuName = nullptr;
  // Returns the caller's own pointer. The name in w may point into the local wide string, which is
  // gone after the return.
  lpwcx->lpszClassName = lpszClass;
  lpwcx->hIconSm = w.hIconSm;
  return ok;
}

BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
  if (!lpWndClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WNDCLASSEXW w{};
  w.cbSize = sizeof w;
  BOOL ok = GetClassInfoExW(hInstance, lpClassName, &w);
  if (!ok) return FALSE;
  *lpWndClass = WNDCLASSW{w.style, w.lpfnWndProc, w.cbClsExtra, w.cbWndExtra, w.hInstance, w.hIcon, w.hCursor,
                          w.hbrBackground, w.lpszMenuName, w.lpszClassName};
  return ok;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  auto w = find_window(hWnd);
  if (!w || !lpClassName || nMaxCount <= 0) return 0;
  const std::u16string& name = w->cls->name;
  // nMaxCount includes the terminator: with 5, "RomFlashWnd" is cut to "RomF" and the result is 4.
  // With 1, only the terminator is written and the result is 0.
  const size_t n = std::min(name.size(), static_cast<size_t>(nMaxCount - 1));
  std::copy_n(name.data(), n, lpClassName);
  lpClassName[n] = 0;
  return static_cast<int>(n);
}

int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
  auto w = find_window(hWnd);
  if (!w || !lpClassName || nMaxCount <= 0) return 0;
  std::string name = wide_to_multibyte(w->cls->name, CP_ACP);
  const size_t n = std::min(name.size(), static_cast<size_t>(nMaxCount - 1));
  std::memcpy(lpClassName, name.data(), n);
  lpClassName[n] = 0;
  return static_cast<int>(n);
}

// Named class values have negative indexes; an index from 0 up is a byte offset into the class's
// extra bytes. A result of 0 may be a real value, and a bad index is told apart by
// ERROR_INVALID_INDEX.
ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex) {
  auto w = find_window(hWnd);
  if (!w) return 0;
  UiLock lock(ui_mutex());
  auto& c = *w->cls;
  switch (nIndex) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c.icon_small);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.wnd_extra);
    case GCL_CBCLSEXTRA: return c.class_extra.size();
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    case GCW_ATOM: return c.atom;
    default: break;
  }
  // The whole value must fit. With 16 extra bytes and an 8-byte LONG_PTR, offset 8 is the last
  // valid one. The sign is tested first, because a negative index cast to size_t could wrap round
  // in the sum.
  if (nIndex < 0 || static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > c.class_extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  ULONG_PTR v;
  // Copied bytewise because the offset need not be aligned for a pointer-sized read.
  std::memcpy(&v, c.class_extra.data() + nIndex, sizeof v);
  return v;
}

// Changes the class object that its windows share and returns the earlier value. The old value is
// read and the new one written under one lock, so no other change made under that lock can slip in
// between.
ULONG_PTR WINAPI SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  auto w = find_window(hWnd);
  if (!w) return 0;
  UiLock lock(ui_mutex());
  auto& c = *w->cls;
  ULONG_PTR old = 0;
  switch (nIndex) {
    case GCLP_HBRBACKGROUND:
      old = reinterpret_cast<ULONG_PTR>(c.background);
      c.background = reinterpret_cast<HBRUSH>(dwNewLong);
      return old;
    case GCLP_HCURSOR:
      old = reinterpret_cast<ULONG_PTR>(c.cursor);
      c.cursor = reinterpret_cast<HCURSOR>(dwNewLong);
      return old;
    case GCLP_HICON:
      old = reinterpret_cast<ULONG_PTR>(c.icon);
      c.icon = reinterpret_cast<HICON>(dwNewLong);
      return old;
    case GCLP_WNDPROC:
      old = reinterpret_cast<ULONG_PTR>(c.proc);
      // Windows that already exist are not redirected by this: call_window uses the procedure
      // stored in the window, not the one in the class.
      c.proc = reinterpret_cast<WNDPROC>(dwNewLong);
      c.unicode = true;
      return old;
    case GCL_STYLE:
      old = c.style;
      c.style = static_cast<UINT>(dwNewLong);
      return old;
    default:
      break;
  }
  if (nIndex < 0 || static_cast<size_t>(nIndex) + sizeof(LONG_PTR) > c.class_extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  std::memcpy(&old, c.class_extra.data() + nIndex, sizeof old);
  std::memcpy(c.class_extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
  return old;
}

// ---- procedures ----------------------------------------------------------------------

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!lpPrevWndFunc) return 0;
  return call_proc(lpPrevWndFunc, !proc_is_ansi(lpPrevWndFunc), hWnd, Msg, wParam, lParam, true);
}

LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!lpPrevWndFunc) return 0;
  return call_proc(lpPrevWndFunc, !proc_is_ansi(lpPrevWndFunc), hWnd, Msg, wParam, lParam, false);
}
