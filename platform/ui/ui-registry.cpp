// FindWindow, and the registry of top-level windows that lets another
// process of the same data root find them: one small file per window under
// $KEMARO_ROOT/ui/windows, named "<pid>-<handle>", holding its class and
// title in UTF-8.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/utf.h"
#include "kemaro/platform.h"
#include "text/codepage.h"
#include "ui/ui-window.h"
#include "win/base.h"

namespace kemaro::platform::ui {
namespace {

std::filesystem::path registry_dir() { return data_root() / "ui" / "windows"; }

std::string entry_name(DWORD pid, HWND hwnd) {
  std::ostringstream name;
  name << pid << '-' << std::hex << reinterpret_cast<uintptr_t>(hwnd);
  return name.str();
}

char16_t fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool same_folded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool process_alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void publish_top_level(const Window& w) {
  if (w.destroyed) return;
  std::u16string cls, title;
  {
    UiLock lock(ui_mutex());
    cls = w.cls ? w.cls->name : std::u16string();
    title = w.text;
  }
  std::error_code ec;
  std::filesystem::create_directories(registry_dir(), ec);
  const auto path = registry_dir() / entry_name(GetCurrentProcessId(), w.handle);
  const auto temp = path.string() + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << to_utf8(cls) << '\n' << to_utf8(title) << '\n';
  }
  // Readers see the old entry or the new one, never half of one.
  std::filesystem::rename(temp, path, ec);
}

void withdraw_top_level(HWND hwnd) {
  std::error_code ec;
  std::filesystem::remove(registry_dir() / entry_name(GetCurrentProcessId(), hwnd), ec);
}

struct ForeignWindow {
  DWORD pid;
  uintptr_t handle;
  std::u16string cls, title;
};

// Top-level windows of other live processes of this data root.
std::vector<ForeignWindow> foreign_windows() {
  std::vector<ForeignWindow> out;
  std::error_code ec;
  for (auto& entry : std::filesystem::directory_iterator(registry_dir(), ec)) {
    const std::string name = entry.path().filename().string();
    const size_t dash = name.find('-');
    if (dash == std::string::npos || name.find('.') != std::string::npos) continue;
    ForeignWindow f{};
    try {
      f.pid = static_cast<DWORD>(std::stoul(name.substr(0, dash)));
      f.handle = static_cast<uintptr_t>(std::stoull(name.substr(dash + 1), nullptr, 16));
    } catch (...) {
      continue;
    }
    if (f.pid == GetCurrentProcessId()) continue;
    if (!process_alive(static_cast<pid_t>(f.pid))) {
      // The process ended without withdrawing its windows.
      std::filesystem::remove(entry.path(), ec);
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::string cls, title;
    std::getline(in, cls);
    std::getline(in, title);
    f.cls = to_utf16(cls);
    f.title = to_utf16(title);
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace kemaro::platform::ui

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

namespace kemaro::platform::ui {
HWND foreign_proxy(const ForeignWindow& f);
std::vector<HWND>& top_level_z_order();
}

namespace {

bool class_matches(const std::shared_ptr<Window>& w, LPCWSTR cls) {
  if (!cls) return true;
  if (IS_INTRESOURCE_ATOM(cls)) return w->cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(cls));
  return same_folded(w->cls->name, wide_view(cls));
}

HWND find_local(HWND parent, HWND after, LPCWSTR cls, LPCWSTR title) {
  std::vector<HWND> list;
  {
    UiLock lock(ui_mutex());
    if (parent && parent != GetDesktopWindow()) {
      auto p = find_window_quiet(parent);
      if (!p) return nullptr;
      list = p->children;
    } else {
      for (HWND h : top_level_z_order()) list.push_back(h);
    }
  }
  bool started = after == nullptr;
  for (HWND h : list) {
    if (!started) {
      started = h == after;
      continue;
    }
    auto w = find_window_quiet(h);
    if (!w || !class_matches(w, cls)) continue;
    if (title) {
      UiLock lock(ui_mutex());
      if (w->text != wide_view(title)) continue;
    }
    return h;
  }
  return nullptr;
}

}  // namespace

HWND WINAPI FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass, LPCWSTR lpszWindow) {
  return find_local(hWndParent, hWndChildAfter, lpszClass, lpszWindow);
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
  if (HWND h = find_local(nullptr, nullptr, lpClassName, lpWindowName)) return h;
  // Then the windows of the other processes of this data root.
  for (const ForeignWindow& f : foreign_windows()) {
    if (lpClassName && (IS_INTRESOURCE_ATOM(lpClassName) || !same_folded(f.cls, wide_view(lpClassName)))) continue;
    if (lpWindowName && f.title != wide_view(lpWindowName)) continue;
    return foreign_proxy(f);
  }
  SetLastError(ERROR_SUCCESS);
  return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  std::u16string cls, title;
  LPCWSTR wcls = reinterpret_cast<LPCWSTR>(lpClassName);
  if (lpClassName && !IS_INTRESOURCE_ATOM(lpClassName)) {
    cls = multibyte_to_wide(lpClassName, CP_ACP);
    wcls = cls.c_str();
  }
  if (lpWindowName) title = multibyte_to_wide(lpWindowName, CP_ACP);
  return FindWindowW(wcls, lpWindowName ? title.c_str() : nullptr);
}

namespace kemaro::platform::ui {
// Until calls on foreign windows are forwarded, a window of another process
// is found but answers nothing: it shows as found (non-NULL) only.
HWND foreign_proxy(const ForeignWindow& f) {
  (void)f;
  return nullptr;
}
}  // namespace kemaro::platform::ui
