// What the property sheet tests share: pages whose procedure and callback
// log every notification they get ("201 SETACTIVE", "200 APPLY 1") and
// answer from a table a test fills, and a fixture with an owner window and
// the tests' resource module.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kemaro/clock.h"
#include "kemaro/ui-driver.h"
#include "windows.h"

namespace sheet_test {

inline std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}
inline void log(const std::string& line) { events().push_back(line); }

// Answers pages give: (template id, notification) -> DWLP_MSGRESULT.
inline std::map<std::pair<int, UINT>, LRESULT>& answers() {
  static std::map<std::pair<int, UINT>, LRESULT> a;
  return a;
}
// What a page does on a notification, beyond answering (a nested sheet,
// PSM_CHANGED, ...).
using PageAction = std::function<void(HWND page, UINT code)>;
inline PageAction& page_action() {
  static PageAction a;
  return a;
}

inline const char* notification_name(UINT code) {
  switch (code) {
    case PSN_SETACTIVE: return "SETACTIVE";
    case PSN_KILLACTIVE: return "KILLACTIVE";
    case PSN_APPLY: return "APPLY";
    case PSN_RESET: return "RESET";
    case PSN_HELP: return "HELP";
    case PSN_WIZBACK: return "WIZBACK";
    case PSN_WIZNEXT: return "WIZNEXT";
    case PSN_WIZFINISH: return "WIZFINISH";
    case PSN_QUERYCANCEL: return "QUERYCANCEL";
    default: return nullptr;
  }
}

// Each page keeps its template id (the record's lParam) in DWLP_USER.
inline int page_id(HWND page) { return static_cast<int>(GetWindowLongPtrW(page, DWLP_USER)); }

inline INT_PTR CALLBACK page_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG: {
      // lParam is the sheet's copy of the record, the caller's data after it.
      const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(l);
      SetWindowLongPtrW(h, DWLP_USER, record->lParam);
      log(std::to_string(record->lParam) + " INITDIALOG");
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const PSHNOTIFY*>(l);
      const char* name = notification_name(n->hdr.code);
      if (!name) return FALSE;
      std::string line = std::to_string(page_id(h)) + " " + name;
      if (n->hdr.code == PSN_APPLY || n->hdr.code == PSN_RESET) line += " " + std::to_string(n->lParam);
      log(line);
      if (page_action()) page_action()(h, n->hdr.code);
      auto it = answers().find({page_id(h), n->hdr.code});
      SetWindowLongPtrW(h, DWLP_MSGRESULT, it == answers().end() ? 0 : it->second);
      return TRUE;
    }
    case WM_DESTROY:
      log(std::to_string(page_id(h)) + " DESTROY");
      return FALSE;
    default:
      return FALSE;
  }
}

// Refused pages answer PSPCB_CREATE with 0.
inline std::vector<int>& refused() {
  static std::vector<int> r;
  return r;
}

inline UINT CALLBACK page_callback(HWND, UINT msg, PROPSHEETPAGEW* record) {
  const std::string id = std::to_string(record->lParam);
  switch (msg) {
    case PSPCB_ADDREF: log(id + " ADDREF"); return 1;
    case PSPCB_CREATE:
      log(id + " CREATE");
      for (int r : refused())
        if (r == record->lParam) return 0;
      return 1;
    case PSPCB_RELEASE: log(id + " RELEASE"); return 0;
    default: return 0;
  }
}

inline PROPSHEETPAGEW page_record(HINSTANCE module, int id, DWORD flags = 0) {
  PROPSHEETPAGEW p{};
  p.dwSize = sizeof p;
  p.dwFlags = PSP_USECALLBACK | flags;
  p.hInstance = module;
  p.pszTemplate = MAKEINTRESOURCEW(id);
  p.pfnDlgProc = page_proc;
  p.lParam = id;
  p.pfnCallback = page_callback;
  return p;
}

// The events from the first one equal to `from` on, without the callbacks
// that only report the pages being made.
inline std::vector<std::string> events_without(const std::vector<std::string>& skip_suffixes) {
  std::vector<std::string> out;
  for (const auto& e : events()) {
    bool skip = false;
    for (const auto& s : skip_suffixes)
      if (e.size() >= s.size() && e.compare(e.size() - s.size(), s.size(), s) == 0) skip = true;
    if (!skip) out.push_back(e);
  }
  return out;
}

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events().clear();
    answers().clear();
    refused().clear();
    page_action() = nullptr;
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(true);
    InitCommonControls();
    module_ = LoadLibraryExW(u"kmsheets.xrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(module_);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = DefWindowProcW;
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    c.lpszClassName = u"SheetOwner";
    RegisterClassExW(&c);
    main_ = CreateWindowExW(0, u"SheetOwner", u"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_TRUE(main_);
  }
  void TearDown() override {
    page_action() = nullptr;
    if (main_) DestroyWindow(main_);
    if (module_) FreeLibrary(module_);
    kemaro::platform::reset_ui_driver();
    kemaro::platform::freeze_clock(false);
  }

  // Steps run one per idle point of the sheet's modal loop.
  void script(std::vector<std::function<void(HWND)>> steps, std::u16string match = u"#32770") {
    for (auto& s : steps) kemaro::platform::on_modal_idle(match, s);
  }

  INT_PTR regular(std::vector<PROPSHEETPAGEW> pages, DWORD flags = 0, UINT start = 0, HWND owner = nullptr) {
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE | flags;
    h.hwndParent = owner ? owner : main_;
    h.hInstance = module_;
    h.pszCaption = u"Printer";
    h.nPages = static_cast<UINT>(pages.size());
    h.nStartPage = start;
    h.ppsp = pages.data();
    return PropertySheetW(&h);
  }

  HINSTANCE module_ = nullptr;
  HWND main_ = nullptr;
};

// A person's press of one of the sheet's buttons.
inline void press(HWND sheet, int id) {
  HWND b = GetDlgItem(sheet, id);
  ASSERT_TRUE(b) << id;
  ASSERT_TRUE(IsWindowVisible(b)) << id;
  ASSERT_TRUE(IsWindowEnabled(b)) << id;
  ASSERT_TRUE(kemaro::platform::click(b)) << id;
}

inline HWND current_page(HWND sheet) {
  return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

}  // namespace sheet_test
