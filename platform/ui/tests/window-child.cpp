// A second process for the cross-process window tests: it makes a hidden
// top-level window titled "romflash" with an owned pop-up that was active
// last, then pumps its messages for at most ten seconds, writing to the
// file named by its argument each call another process made on its windows.
#include <cstdio>
#include <string>

#include "windows.h"

namespace {

FILE* out = nullptr;

LRESULT CALLBACK proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg != WM_SHOWWINDOW && msg != WM_ACTIVATE) return DefWindowProcW(h, msg, w, l);
  WCHAR title[32] = {};
  GetWindowTextW(h, title, 32);
  std::string name;
  for (WCHAR* c = title; *c; ++c) name += static_cast<char>(*c);
  if (msg == WM_SHOWWINDOW && w) std::fprintf(out, "shown %s\n", name.c_str());
  if (msg == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE) std::fprintf(out, "active %s\n", name.c_str());
  std::fflush(out);
  return DefWindowProcW(h, msg, w, l);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  out = std::fopen(argv[1], "a");
  if (!out) return 2;
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = proc;
  c.lpszClassName = u"RomFlashWnd";
  RegisterClassExW(&c);
  HWND main = CreateWindowExW(0, u"RomFlashWnd", u"romflash", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
  HWND popup = CreateWindowExW(0, u"RomFlashWnd", u"Progress", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 100, 60,
                               main, nullptr, nullptr, nullptr);
  if (!main || !popup) return 3;
  // Something else is active now; the pop-up stays its owner's last active one.
  HWND other = CreateWindowExW(0, u"RomFlashWnd", u"other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  (void)other;
  // A title with a line break and a backslash in it.
  CreateWindowExW(0, u"RomFlashWnd", u"two\nlines \\n", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  std::fprintf(out, "ready\n");
  std::fflush(out);
  const DWORD start = GetTickCount();
  MSG m;
  while (GetTickCount() - start < 10000) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) return 0;
      DispatchMessageW(&m);
    }
    Sleep(5);
  }
  return 0;
}
