// The property sheet host: the reasons a PFNPROPSHEETUI callback hears and
// their order, the header deciding the sheet, CPSFUNC_SET_RESULT answered
// synchronously, and the result handed back.
#include "core/utf.h"
#include "propsheet-support.h"
#include "win/compstui.h"

using namespace sheet_test;

namespace {

using Lines = std::vector<std::string>;

// One run's settings and what host_callback leaves behind, reached through lParamInit. The tests
// set the flags and the module; the callback fills info and page during INIT.
struct HostScript {
  HINSTANCE module = nullptr;
  bool refuse_page = false;   // INIT adds a forged page handle
  bool fail_init = false;     // INIT answers -1 after adding a page
  WORD header_flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
  // Set at the end of a successful INIT, so null means there is no host to call; the PSN_APPLY
  // action tests it.
  PROPSHEETUI_INFO* info = nullptr;
  LONG_PTR page = 0;
};
HostScript* script_now = nullptr;

// Positive answers let the host go on and negative ones fail the run. SET_RESULT differs: its
// return value travels back to whoever called CPSFUNC_SET_RESULT.
LONG CALLBACK host_callback(PROPSHEETUI_INFO* info, LPARAM lparam) {
  HostScript& s = *reinterpret_cast<HostScript*>(info->lParamInit);
  log("reason " + std::to_string(info->Reason));
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      EXPECT_EQ(lparam, info->lParamInit);
      EXPECT_EQ(info->cbSize, sizeof(PROPSHEETUI_INFO));
      HPROPSHEETPAGE page = nullptr;
      if (s.refuse_page) {
        // Not null, so a plain null check would let it through; the host has to answer 0, logged
        // as "added 0".
        page = reinterpret_cast<HPROPSHEETPAGE>(static_cast<ULONG_PTR>(0x4242));
      } else {
        PROPSHEETPAGEW record = page_record(s.module, 200);
        page = CreatePropertySheetPageW(&record);
      }
      s.page = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                     reinterpret_cast<LPARAM>(page), 0);
      log("added " + std::to_string(s.page != 0));
      // With fail_init the page is already in the host when -1 goes back, so the host must release
      // it: the log ends "reason 2", "200 RELEASE".
      if (!s.page || s.fail_init) return -1;
      s.info = info;
      info->UserData = 1;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lparam);
      // The host's defaults: its owner and a "Properties" title.
      EXPECT_EQ(header->Flags, PSUIHDRF_PROPTITLE);
      // Replaces the default flags instead of adding to them, so header_flags must carry
      // PSUIHDRF_PROPTITLE again to get "Office Properties".
      header->Flags = s.header_flags;
      header->pTitle = const_cast<LPWSTR>(u"Office");
      header->hInst = s.module;
      header->IconID = 64082;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* result = reinterpret_cast<SETRESULT_INFO*>(lparam);
      log("set result " + std::to_string(result->Result) +
          (reinterpret_cast<LONG_PTR>(result->hSetResult) == s.page ? " for the page" : ""));
      // For OK this is CPSUI_OK, logged as "set result 1", and the test expects the same value in
      // the caller's DWORD. The 7 returned below surfaces as "host answered 7".
      info->Result = static_cast<ULONG_PTR>(result->Result);
      return 7;
    }
    case PROPSHEETUI_REASON_DESTROY:
      return info->UserData ? 1 : -1;
    default:
      return -1;
  }
}

class HostTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    host_.module = module_;
    script_now = &host_;
    // Page 200's PSN_APPLY is where a driver's page tells the host OK.
    page_action() = [this](HWND, UINT code) {
      if (code != PSN_APPLY || !host_.info) return;
      // The callback runs inside this call: "set result 1 for the page" is logged before "host
      // answered 7", and both before the page's DESTROY.
      const LONG_PTR answer =
          host_.info->pfnComPropSheet(host_.info->hComPropSheet, CPSFUNC_SET_RESULT, host_.page, CPSUI_OK);
      log("host answered " + std::to_string(answer));
    };
  }
  // Passes host_ by address, the pointer host_callback casts lParamInit back to.
  LONG run(DWORD* result) {
    return CommonPropertySheetUIW(main_, host_callback, reinterpret_cast<LPARAM>(&host_), result);
  }
  HostScript host_;
};

TEST_F(HostTest, ReasonsArriveInOrderAndTheResultComesBack) {
  struct Case {
    const char* name;
    int button;
    DWORD result;
    Lines expected;
  };
  const Case cases[] = {
      {"OK", IDOK, CPSUI_OK,
       {"reason 0", "200 ADDREF", "added 1", "reason 1", "200 CREATE", "200 INITDIALOG", "200 SETACTIVE",
        "200 KILLACTIVE", "200 APPLY 1", "reason 3", "set result 1 for the page", "host answered 7", "200 DESTROY",
        "200 RELEASE", "reason 2"}},
      {"Cancel", IDCANCEL, CPSUI_CANCEL,
       {"reason 0", "200 ADDREF", "added 1", "reason 1", "200 CREATE", "200 INITDIALOG", "200 SETACTIVE",
        "200 QUERYCANCEL", "200 RESET 0", "200 DESTROY", "200 RELEASE", "reason 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events().clear();
    // Drops the pointer the previous run stored, which belonged to a call that has returned.
    host_.info = nullptr;
    // Starts true, so the EXPECT_FALSE below also fails if the step did not run.
    bool apply = true;
    std::u16string title;
    script({[&](HWND sheet) {
             apply = GetDlgItem(sheet, PSH_IDC_APPLY) != nullptr;
             EXPECT_FALSE(IsWindowEnabled(main_));
             press(sheet, c.button);
           }},
           u"Office Properties");
    DWORD result = 99;
    EXPECT_GT(run(&result), 0);
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(apply);  // PSUIHDRF_NOAPPLYNOW
    EXPECT_EQ(events(), c.expected);
    EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);
    kemaro::platform::reset_ui_driver();
  }
}

TEST_F(HostTest, AFailedInitShowsNoSheetAndDestroyIsHarmless) {
  struct Case {
    const char* name;
    bool refuse_page, fail_init;
    Lines expected;
  };
  const Case cases[] = {
      {"the host refuses a page that is no page", true, false, {"reason 0", "added 0", "reason 2"}},
      {"the callback fails INIT after adding a page", false, true,
       {"reason 0", "200 ADDREF", "added 1", "reason 2", "200 RELEASE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events().clear();
    host_.refuse_page = c.refuse_page;
    host_.fail_init = c.fail_init;
    DWORD result = 99;
    EXPECT_LT(run(&result), 0);
    // A failed call leaves the caller's DWORD as it was, here the 99 put in above.
    EXPECT_EQ(result, 99u);
    EXPECT_EQ(events(), c.expected);
    EXPECT_TRUE(kemaro::platform::stall_history().empty());
  }
  EXPECT_LT(CommonPropertySheetUIW(main_, nullptr, 0, nullptr), 0);
}

TEST_F(HostTest, TheHeaderTitlesTheSheet) {
  struct Case {
    WORD flags;
    std::u16string title;
  };
  // No row has PSUIHDRF_NOAPPLYNOW, so Apply must exist in all three. The second row shows
  // PSUIHDRF_EXACT_PTITLE winning over PSUIHDRF_PROPTITLE.
  const Case cases[] = {
      {PSUIHDRF_PROPTITLE, u"Office Properties"},
      {PSUIHDRF_EXACT_PTITLE | PSUIHDRF_PROPTITLE, u"Office"},
      {PSUIHDRF_DEFTITLE | PSUIHDRF_PROPTITLE, u"Office Default Properties"},
  };
  for (const Case& c : cases) {
    host_.header_flags = c.flags;
    bool found = false;
    // The step waits for a window matching the title, so found stays false unless the header
    // produced it.
    kemaro::platform::on_modal_idle(c.title, [&](HWND sheet) {
      found = true;
      EXPECT_TRUE(GetDlgItem(sheet, PSH_IDC_APPLY));
      press(sheet, IDCANCEL);
    });
    DWORD result = 0;
    EXPECT_GT(run(&result), 0);
    EXPECT_TRUE(found) << kemaro::platform::to_utf8(c.title);
    kemaro::platform::reset_ui_driver();
  }
}

}  // namespace
