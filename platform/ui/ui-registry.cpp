// FindWindow, and the registry of top-level windows that lets another
// process of the same data root find them: one small file per window under
// $KEMARO_ROOT/ui/windows, named "<pid>-<handle>", holding its class, its
// title (UTF-8) and its last active pop-up. The few calls Windows allows
// on another process's window (ShowWindow, BringWindowToTop,
// SetForegroundWindow) travel as request files under
// $KEMARO_ROOT/ui/requests/<pid>/, which the owning thread runs the next
// time it looks at its queue.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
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

// The pid is written in decimal and the handle in hex without a prefix, so pid 1234 with handle
// 0x1a2b gives "1234-1a2b". foreign_windows parses the two halves with the same bases, so both
// must change together.
std::string entry_name(DWORD pid, HWND hwnd) {
  std::ostringstream name;
  name << pid << '-' << std::hex << reinterpret_cast<uintptr_t>(hwnd);
  return name.str();
}

// Folds ASCII letters alone; a letter such as é must match exactly.
char16_t fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool same_folded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Signal 0 delivers nothing and merely tests that the process exists. EPERM also counts as alive:
// the process is there but belongs to another user.
bool process_alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// One line per field: a line break or backslash in a title is written as
// \n or \\ so that it cannot spill into the next field.
std::string escape_line(std::u16string_view text) {
  std::string out;
  // Working byte by byte cannot split a character, since the bytes of a multi-byte UTF-8 sequence
  // are all 0x80 or above and never equal a backslash or line break.
  for (char c : to_utf8(text)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string unescape_line(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    // A backslash and the character after it are consumed as a pair, so an escaped backslash
    // followed by a plain n comes back as those two characters and not as a line break. A lone
    // backslash at the end of the line is kept.
    if (line[i] == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out += line[i];
    }
  }
  return to_utf16(out);
}

}  // namespace

void publish_top_level(const Window& w) {
  if (w.destroyed) return;
  std::u16string cls, title;
  {
    // The lock covers just the copying of the two strings; the file work below runs without it.
    UiLock lock(ui_mutex());
    cls = w.cls ? w.cls->name : std::u16string();
    title = w.text;
  }
  std::error_code ec;
  std::filesystem::create_directories(registry_dir(), ec);
  const auto path = registry_dir() / entry_name(GetCurrentProcessId(), w.handle);
  // The dot in the suffix matters: finished entry names contain none, and foreign_windows skips
  // every name that has one. The inner block closes the stream, and so flushes it, before the
  // rename.
  const auto temp = path.string() + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << escape_line(cls) << '\n' << escape_line(title) << '\n' << std::hex
        << reinterpret_cast<uintptr_t>(w.last_active_popup) << '\n';
  }
  // Readers see the old entry or the new one, never half of one.
  std::filesystem::rename(temp, path, ec);
}

void withdraw_top_level(HWND hwnd) {
  std::error_code ec;
  std::filesystem::remove(registry_dir() / entry_name(GetCurrentProcessId(), hwnd), ec);
}

// The pid and handle come from the entry's file name, the rest from its content. Handles stay
// integers because they have meaning only in the owning process; a popup of 0 means none.
struct ForeignWindow {
  DWORD pid;
  uintptr_t handle;
  std::u16string cls, title;
  uintptr_t popup = 0;
};

namespace {

// Fills the class, title and popup and leaves pid and handle to the caller. It fails only when the
// file cannot be opened, for instance because the window was withdrawn after the directory was
// listed; absent lines give empty fields.
bool read_entry(const std::filesystem::path& path, ForeignWindow& f) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string cls, title, popup;
  std::getline(in, cls);
  std::getline(in, title);
  std::getline(in, popup);
  f.cls = unescape_line(cls);
  f.title = unescape_line(title);
  // stoull throws on text that is not a number or is too large. The popup then counts as none, and
  // the class and title are still used.
  try {
    f.popup = popup.empty() ? 0 : static_cast<uintptr_t>(std::stoull(popup, nullptr, 16));
  } catch (...) {
    f.popup = 0;
  }
  return true;
}

}  // namespace

// Top-level windows of other live processes of this data root.
std::vector<ForeignWindow> foreign_windows() {
  std::vector<ForeignWindow> out;
  std::error_code ec;
  // If the directory cannot be opened, as before any window was published, the iterator starts at
  // its end and the result is empty.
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
    // This process's own windows are left out because FindWindowW has already searched them
    // through find_local.
    if (f.pid == GetCurrentProcessId()) continue;
    if (!process_alive(static_cast<pid_t>(f.pid))) {
      // The process ended without withdrawing its windows.
      std::filesystem::remove(entry.path(), ec);
      continue;
    }
    if (read_entry(entry.path(), f)) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace kemaro::platform::ui

using namespace kemaro::platform;
using namespace kemaro::platform::ui;

namespace kemaro::platform::ui {
std::vector<HWND>& top_level_z_order();
}

namespace {

bool class_matches(const std::shared_ptr<Window>& w, LPCWSTR cls) {
  if (!cls) return true;
  // An atom is a small number carried in the pointer, so this test must come before anything reads
  // the pointer as a string.
  if (IS_INTRESOURCE_ATOM(cls)) return w->cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(cls));
  return same_folded(w->cls->name, wide_view(cls));
}

// A null or desktop parent means the top-level windows in z-order; any other parent means its
// direct children. The handles are copied under the lock and matched afterwards, so one that no
// longer resolves is skipped.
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
      // The window given as after is itself passed over, so a caller can hand back the last result
      // to get the next match. If it is not in the list, the search never starts and the answer is
      // null.
      started = h == after;
      continue;
    }
    auto w = find_window_quiet(h);
    if (!w || !class_matches(w, cls)) continue;
    if (title) {
      UiLock lock(ui_mutex());
      // Unlike the class name, the title must match exactly, case included.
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
    // A class given as an atom matches no foreign window, since the registry records class names
    // and not atoms.
    if (lpClassName && (IS_INTRESOURCE_ATOM(lpClassName) || !same_folded(f.cls, wide_view(lpClassName)))) continue;
    if (lpWindowName && f.title != wide_view(lpWindowName)) continue;
    // The raw handle could denote something else in this process, so the caller gets a local proxy
    // built from the pid and handle.
    return foreign_proxy(f.pid, f.handle, f.cls, f.title);
  }
  SetLastError(ERROR_SUCCESS);
  return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  std::u16string cls, title;
  LPCWSTR wcls = reinterpret_cast<LPCWSTR>(lpClassName);
  // An atom passes through unconverted. For a string, cls owns the converted text and must outlive
  // the call below.
  if (lpClassName && !IS_INTRESOURCE_ATOM(lpClassName)) {
    cls = multibyte_to_wide(lpClassName, CP_ACP);
    wcls = cls.c_str();
  }
  if (lpWindowName) title = multibyte_to_wide(lpWindowName, CP_ACP);
  // Null stays null, which accepts any title, whereas an empty string matches only an empty title.
  return FindWindowW(wcls, lpWindowName ? title.c_str() : nullptr);
}

namespace kemaro::platform::ui {

// Both tests are needed: a process that ended abruptly can leave its entry behind, and a live
// process can have withdrawn this window.
bool foreign_alive(const Window& w) {
  std::error_code ec;
  return process_alive(static_cast<pid_t>(w.foreign_pid)) &&
         std::filesystem::exists(registry_dir() / entry_name(w.foreign_pid, reinterpret_cast<HWND>(w.foreign_handle)), ec);
}

// Follows the popup recorded in the window's entry to the popup's own entry, which supplies the
// class and title for its proxy. If either step fails, the window itself is the answer.
HWND foreign_last_active_popup(const Window& w) {
  ForeignWindow f{};
  if (!read_entry(registry_dir() / entry_name(w.foreign_pid, reinterpret_cast<HWND>(w.foreign_handle)), f) ||
      !f.popup)
    return w.handle;
  ForeignWindow popup{};
  const auto path = registry_dir() / entry_name(w.foreign_pid, reinterpret_cast<HWND>(f.popup));
  if (!read_entry(path, popup)) return w.handle;
  return foreign_proxy(w.foreign_pid, f.popup, popup.cls, popup.title);
}

namespace {

std::filesystem::path requests_dir(DWORD pid) { return data_root() / "ui" / "requests" / std::to_string(pid); }

// Several processes may write into one request directory, so names join the sender's pid with this
// count: the third request of process 1200 is "1200-3". It is atomic because any thread may send.
std::atomic<unsigned> request_number{0};

}  // namespace

// True means that the request file was put in place, not that the owner has acted on it.
bool forward_to_owner(const Window& w, const char* verb, int argument) {
  std::error_code ec;
  const auto dir = requests_dir(w.foreign_pid);
  std::filesystem::create_directories(dir, ec);
  const std::string name = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++request_number);
  const auto temp = dir / (name + ".new");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // The switch back to decimal is needed because the reader takes the argument as decimal:
    // showing handle 0x1a2b with argument 10 is written "show 1a2b 10".
    out << verb << ' ' << std::hex << w.foreign_handle << std::dec << ' ' << argument << '\n';
  }
  std::filesystem::rename(temp, dir / name, ec);
  return !ec;
}

void serve_foreign_requests(const std::shared_ptr<Queue>& queue) {
  // A look at the directory at most every 20 ms of real time per thread.
  thread_local auto last = std::chrono::steady_clock::time_point{};
  const auto now = std::chrono::steady_clock::now();
  if (now - last < std::chrono::milliseconds(20)) return;
  last = now;
  std::error_code ec;
  const auto dir = requests_dir(GetCurrentProcessId());
  if (!std::filesystem::exists(dir, ec)) return;
  for (auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".new") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string verb;
    std::string handle_text;
    int argument = 0;
    in >> verb >> handle_text >> argument;
    uintptr_t handle = 0;
    try {
      handle = static_cast<uintptr_t>(std::stoull(handle_text, nullptr, 16));
    } catch (...) {
      // A request without a readable handle is deleted, or it would be parsed again at every look.
      std::filesystem::remove(entry.path(), ec);
      continue;
    }
    HWND hwnd = reinterpret_cast<HWND>(handle);
    auto w = find_window_quiet(hwnd);
    if (w && w->queue != queue) continue;  // its own thread will run it
    // The file goes before the call is made, so a nested look at the queue during that call cannot
    // run the request twice. Requests for windows that no longer exist are dropped here too.
    std::filesystem::remove(entry.path(), ec);
    if (!w || (w->style & WS_CHILD)) continue;
    // Only the calls Windows lets another process make.
    if (verb == "show") {
      // The argument is the show command; the other two verbs ignore it, and an unknown verb is
      // consumed without effect.
      ShowWindow(hwnd, argument);
    } else if (verb == "top") {
      BringWindowToTop(hwnd);
    } else if (verb == "foreground") {
      SetForegroundWindow(hwnd);
    }
  }
}

}  // namespace kemaro::platform::ui
