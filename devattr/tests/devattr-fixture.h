// What the tests of devattr share: the library loaded by its Windows name
// and its exports bound as the driver's user interface binds them, the
// message boxes it shows, Standard TCP/IP ports in the spooler, and the
// checks that no thread of it is left.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kemaro/devattr.h"
#include "kemaro/platform.h"
#include "kemaro/testing.h"
#include "kemaro/ui-driver.h"
#include "kemaro/ui-responder.h"

namespace devattr_test {

inline std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// The message boxes shown since the last reset, as "caption|text|flags".
inline std::vector<std::string> Boxes() {
  std::vector<std::string> boxes;
  for (const auto& box : kemaro::platform::message_box_history()) {
    char flags[16];
    std::snprintf(flags, sizeof flags, "%05X", box.flags);
    boxes.push_back(Utf8(box.caption) + "|" + Utf8(box.text) + "|" + flags);
  }
  return boxes;
}

// The threads of this process now.
inline size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Polls `done` every 10 ms for at most `limit`; true when it came true.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The exports, bound by name from devattr.dll.
struct Api {
  HMODULE module = nullptr;
  PFN_QVZADC_OpenDevice Open = nullptr;
  PFN_QVZADC_SetAttribute Set = nullptr;
  PFN_QVZADC_SelectDevice Select = nullptr;
  PFN_QVZADC_GetValueBoolean Boolean = nullptr;
  PFN_QVZADC_GetValueInteger Integer = nullptr;
  PFN_QVZADC_GetValueUInteger UInteger = nullptr;
  PFN_QVZADC_GetValueString String = nullptr;
  PFN_QVZADC_CloseDevice Close = nullptr;

  bool Load() {
    module = LoadLibraryA("devattr.dll");
    if (!module) return false;
    Bind(Open, "QVZADC_OpenDevice");
    Bind(Set, "QVZADC_SetAttribute");
    Bind(Select, "QVZADC_SelectDevice");
    Bind(Boolean, "QVZADC_GetValueBoolean");
    Bind(Integer, "QVZADC_GetValueInteger");
    Bind(UInteger, "QVZADC_GetValueUInteger");
    Bind(String, "QVZADC_GetValueString");
    Bind(Close, "QVZADC_CloseDevice");
    return Open && Set && Select && Boolean && Integer && UInteger && String && Close;
  }
  void Free() {
    if (module) FreeLibrary(module);
    module = nullptr;
  }
  template <typename F>
  void Bind(F& f, const char* name) {
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

  int Set16(void* context, const char* name, uint16_t value) { return Set(context, name, &value); }
  int Set32(void* context, const char* name, uint32_t value) { return Set(context, name, &value); }
};

// Presses Escape, as a person cancels, once the wait dialog titled `title`
// is up and idle.
inline void CancelWhenIdle(const char16_t* title) {
  kemaro::platform::on_modal_idle(title, [](HWND) { kemaro::platform::press_key(VK_ESCAPE); });
}
inline constexpr const char16_t* kProbeDialog = u"Connecting to the Printer";
inline constexpr const char16_t* kSearchDialog = u"Searching for Printers";

// The device-selection wizard: its pages by the titles its title bar shows,
// their controls, and the sheet's buttons.
inline constexpr const char16_t* kMethodPage = u"Find the Printer";
inline constexpr const char16_t* kListPage = u"Printers Found";
inline constexpr const char16_t* kAddressPage = u"Printer Address";
inline constexpr const char16_t* kSettingsDialog = u"Search Settings";

inline HWND CurrentPage(HWND sheet) {
  return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}
// Control `id` of the wizard's current page.
inline HWND PageItem(HWND sheet, int id) { return GetDlgItem(CurrentPage(sheet), id); }
inline std::string WindowText(HWND window) {
  char text[256] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}
// A click on the sheet's button (PSH_IDC_NEXT, PSH_IDC_FINISH, IDCANCEL...).
inline void Press(HWND sheet, int button) { kemaro::platform::click(GetDlgItem(sheet, button)); }
// A click into the edit, the caret to its end, and the text typed. The
// click is handled before the keys are queued, as a person waits for the
// caret before typing (after a message box the dialog has no focus, and
// keys queued with the click would reach no edit).
inline void TypeInto(HWND edit, std::u16string_view text) {
  kemaro::platform::click(edit);
  kemaro::platform::pump_until_idle();
  kemaro::platform::press_key(VK_END);
  kemaro::platform::type_text(text);
}
// Backspace `count` times in the edit, after a click and End.
inline void EraseIn(HWND edit, int count) {
  kemaro::platform::click(edit);
  kemaro::platform::pump_until_idle();
  kemaro::platform::press_key(VK_END);
  for (int i = 0; i < count; ++i) kemaro::platform::press_key(VK_BACK);
}
// The wizard cancelled as soon as it shows.
inline void CancelWizardWhenShown() {
  kemaro::platform::on_modal_idle(kMethodPage, [](HWND sheet) { Press(sheet, IDCANCEL); });
}

// A screenshot of `window` in the test's temporary directory, copied to
// $KEMARO_KEEP_SCREENSHOTS when that is set (for looking at by hand).
inline void Screenshot(HWND window, const std::string& name) {
  const auto png = std::filesystem::path(::testing::TempDir()) / name;
  EXPECT_TRUE(kemaro::platform::screenshot(window, png)) << name;
  if (const char* keep = std::getenv("KEMARO_KEEP_SCREENSHOTS"))
    std::filesystem::copy_file(png, std::filesystem::path(keep) / name,
                               std::filesystem::copy_options::overwrite_existing);
}

// A Standard TCP/IP port of the spooler whose printer is at `host`.
void AddTcpPort(const std::string& port, const std::string& host);

// Runs a test with the library loaded, the message boxes and the test
// driver reset, and a long stall grace, since a worker thread may wait for
// a device for seconds.
class DevattrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kemaro::platform::reset_message_boxes();
    kemaro::platform::reset_ui_driver();
    kemaro::platform::set_stall_grace(30000);
    ASSERT_TRUE(api_.Load()) << GetLastError();
  }
  void TearDown() override {
    for (void* context : open_) api_.Close(context);
    open_.clear();
    // Every close thread has ended once the library is gone; then no
    // worker of it runs either.
    api_.Free();
    EXPECT_TRUE(WaitUntil([] { return GetModuleHandleA("devattr.dll") == nullptr; }))
        << "a close thread still holds the library";
    kemaro::platform::reset_ui_driver();
  }

  // A context over the real libraries (or the option library `qtn`); it is
  // closed at the end of the test unless the test closes it.
  void* Open(const char* qtn = "snmpopt3.dll") {
    void* context = api_.Open("portaddr32.dll", qtn);
    EXPECT_NE(context, nullptr);
    if (context) open_.push_back(context);
    return context;
  }
  int Close(void* context) {
    std::erase(open_, context);
    return api_.Close(context);
  }

  Api api_;
  std::vector<void*> open_;
};

}  // namespace devattr_test
