// Property sheets driven as a person would: the sheet's buttons pressed
// through the test driver in its modal loop, and every notification the
// pages get compared, in order, with Windows' order.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/utf.h"
#include "propsheet-support.h"

using namespace sheet_test;
using kemaro::platform::pump_until_idle;

namespace {

using Step = std::function<void(HWND)>;
using Lines = std::vector<std::string>;

// The id is captured by value because the step runs later, inside the sheet's modal loop. press()
// asserts that the button exists, is visible and is enabled, so each press is also a check of the
// button's state.
Step press_step(int id) {
  return [id](HWND sheet) { press(sheet, id); };
}
// Changes the page by message, without touching the tab control. click_tab below takes the mouse's
// way to the same change.
Step select_step(int index) {
  return [index](HWND sheet) { SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0); };
}
// Writes a marker into the same log as the notifications, so a table can pin down when a page was
// current as well as which one. The id comes from DWLP_USER, which page_proc fills in
// WM_INITDIALOG.
Step note_current() {
  return [](HWND sheet) { log("current " + std::to_string(page_id(current_page(sheet)))); };
}

// Page records become page handles before the sheet makes a window, in the order of the array.
// That is why these lines come ahead of the first CREATE.
const Lines kAddRefs = {"200 ADDREF", "201 ADDREF", "202 ADDREF"};
// Releases follow the last DESTROY, in page order, and include pages that were not shown.
const Lines kReleases = {"200 RELEASE", "201 RELEASE", "202 RELEASE"};

// Glues named runs such as kAddRefs and literal lines into one expected log. The comparison is
// against the whole log, so an extra notification fails a row just as a missing one does.
Lines join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One row of a table-driven run. The answers are in place before the sheet opens, the steps run
// one per idle point of its modal loop, and expected is the complete log from the first ADDREF to
// the last RELEASE. A step may change answers() while the sheet is up.
struct SheetCase {
  const char* name;
  std::map<std::pair<int, UINT>, LRESULT> answers;
  std::vector<Step> steps;
  Lines expected;
  INT_PTR result;
};

// Page 202 is handed to the sheet in each row but not shown in any, so it appears in the log with
// ADDREF and RELEASE alone.
TEST_F(SheetTest, RegularSheetNotifiesItsPagesInWindowsOrder) {
  const Lines opened = {"200 CREATE", "200 INITDIALOG", "200 SETACTIVE"};
  // The first visit to page 201. The old page has to agree to KILLACTIVE before the new one is
  // created. A later visit to a page already made logs SETACTIVE without CREATE or INITDIALOG.
  const Lines to_paper = {"200 KILLACTIVE", "201 CREATE", "201 INITDIALOG", "201 SETACTIVE"};
  // The number after APPLY is 1 for OK and 0 for the Apply button; after RESET it is 1 for the
  // close box and 0 for Cancel or Escape. Both notifications go to the pages already made, in page
  // order, while KILLACTIVE and QUERYCANCEL go to the page shown.
  const SheetCase cases[] = {
      {"Cancel at once: only the page shown hears anything",
       {},
       {press_step(IDCANCEL)},
       join({kAddRefs, opened, {"200 QUERYCANCEL", "200 RESET 0", "200 DESTROY"}, kReleases}),
       0},
      {"OK at once",
       {},
       {press_step(IDOK)},
       join({kAddRefs, opened, {"200 KILLACTIVE", "200 APPLY 1", "200 DESTROY"}, kReleases}),
       1},
      {"Enter in a page's edit is the sheet's OK",
       {},
       {[](HWND) { kemaro::platform::press_key(VK_RETURN); }},
       join({kAddRefs, opened, {"200 KILLACTIVE", "200 APPLY 1", "200 DESTROY"}, kReleases}),
       1},
      {"Escape is the sheet's Cancel",
       {},
       {[](HWND) { kemaro::platform::press_key(VK_ESCAPE); }},
       join({kAddRefs, opened, {"200 QUERYCANCEL", "200 RESET 0", "200 DESTROY"}, kReleases}),
       0},
      {"the close box is a Cancel the pages hear as one",
       {},
       {[](HWND sheet) { PostMessageW(sheet, WM_CLOSE, 0, 0); }},
       join({kAddRefs, opened, {"200 QUERYCANCEL", "200 RESET 1", "200 DESTROY"}, kReleases}),
       0},
      {"another page, a change, Apply, then Cancel: the sheet still answers 1",
       {},
       {select_step(1),
        [](HWND sheet) {
          // Changing pages is no edit, so Apply is still disabled here. The PSM_CHANGED below has
          // to enable it, or the next step's press fails on its enabled check.
          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, PSH_IDC_APPLY)));
          SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(current_page(sheet)), 0);
        },
        press_step(PSH_IDC_APPLY),
        [](HWND sheet) {
          // A successful Apply leaves nothing to apply.
          EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, PSH_IDC_APPLY)));
          // The Apply before this already fixed the sheet's result at 1, and Cancel does not take
          // it back. Cancel still asks page 201 with QUERYCANCEL and sends RESET to both made
          // pages.
          press(sheet, IDCANCEL);
        }},
       join({kAddRefs, opened, to_paper,
             {"201 KILLACTIVE", "200 APPLY 0", "201 APPLY 0", "201 SETACTIVE", "201 QUERYCANCEL", "200 RESET 0",
              "201 RESET 0", "200 DESTROY", "201 DESTROY"},
             kReleases}),
       1},
      {"a page refusing its data on OK is shown, and OK again closes",
       {{{201, PSN_APPLY}, PSNRET_INVALID}},
       {select_step(1), select_step(0), press_step(IDOK), note_current(),
        [](HWND sheet) {
          // Lifts the refusal so the second OK can succeed. The first OK asked 200 and then 201,
          // whose refusal made 201 the page shown; the second therefore starts with 201's
          // KILLACTIVE and applies page 200 once more.
          answers().clear();
          press(sheet, IDOK);
        }},
       join({kAddRefs, opened, to_paper,
             {"201 KILLACTIVE", "200 SETACTIVE", "200 KILLACTIVE", "200 APPLY 1", "201 APPLY 1", "201 SETACTIVE",
              "current 201", "201 KILLACTIVE", "200 APPLY 1", "201 APPLY 1", "200 DESTROY", "201 DESTROY"},
             kReleases}),
       1},
      {"PSNRET_INVALID_NOCHANGEPAGE stops the OK where it is",
       {{{200, PSN_APPLY}, PSNRET_INVALID_NOCHANGEPAGE}},
       {press_step(IDOK), note_current(), press_step(IDCANCEL)},
       join({kAddRefs, opened,
             {"200 KILLACTIVE", "200 APPLY 1", "current 200", "200 QUERYCANCEL", "200 RESET 0", "200 DESTROY"},
             kReleases}),
       0},
      {"a page that will not let go keeps the sheet on it",
       {{{200, PSN_KILLACTIVE}, TRUE}},
       {select_step(1), note_current(), press_step(IDOK), press_step(IDCANCEL)},
       join({kAddRefs, opened,
             {"200 KILLACTIVE", "current 200", "200 KILLACTIVE", "200 QUERYCANCEL", "200 RESET 0", "200 DESTROY"},
             kReleases}),
       0},
      {"PSN_QUERYCANCEL non-zero keeps the sheet open",
       {{{200, PSN_QUERYCANCEL}, TRUE}},
       {press_step(IDCANCEL), note_current(),
        [](HWND sheet) {
          // Without this, page 200 would refuse the second Cancel as it did the first and the
          // modal loop would go on with no step left to end it.
          answers().clear();
          press(sheet, IDCANCEL);
        }},
       join({kAddRefs, opened,
             {"200 QUERYCANCEL", "current 200", "200 QUERYCANCEL", "200 RESET 0", "200 DESTROY"}, kReleases}),
       0},
  };
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    events().clear();
    // Assigning the whole map also discards what the previous row left, so a row with no answers
    // really starts with none.
    answers() = c.answers;
    script(c.steps, u"Printer Properties");
    const INT_PTR result =
        regular({page_record(module_, 200), page_record(module_, 201), page_record(module_, 202)});
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(events(), c.expected);
    // Zero means that all the steps ran. A sheet that closed too early would leave some of them
    // waiting.
    EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);
    EXPECT_TRUE(kemaro::platform::stall_history().empty());
    // Clears the driver before the next row, so that a failed row cannot hand its remaining steps
    // to the next sheet.
    kemaro::platform::reset_ui_driver();
  }
}

TEST_F(SheetTest, PagesAreFramelessChildrenMadeWhenFirstShown) {
  // Kept outside the step so the handle can be tested after PropertySheetW has returned, when the
  // window must be gone.
  HWND sheet_seen = nullptr;
  bool owner_disabled = false;
  script({[&](HWND sheet) {
            sheet_seen = sheet;
            owner_disabled = !IsWindowEnabled(main_);
            // For an owned top-level window GetParent gives the owner, so this checks ownership
            // and not a child relation.
            EXPECT_EQ(GetParent(sheet), main_);
            // LPWSTR points at 16-bit units here, as the u"" literals show, so the buffer is cast
            // for the call and read back as char16_t. The zero fill keeps the string terminated if
            // nothing is written.
            wchar_t title[64] = {};
            GetWindowTextW(sheet, reinterpret_cast<LPWSTR>(title), 64);
            EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(title)), u"Printer Properties");
            // Page 201 is a pop-up with a caption in its template.
            SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
            // PSM_SETCURSEL was sent, not posted, so the page change is finished by the time this
            // asks for the current page.
            HWND page = current_page(sheet);
            ASSERT_TRUE(page);
            const auto style = static_cast<DWORD>(GetWindowLongW(page, GWL_STYLE));
            EXPECT_TRUE(style & WS_CHILD);
            EXPECT_TRUE(style & DS_CONTROL);
            // The template's own frame has to be stripped before the page can be a child: with its
            // pop-up style or caption left in, it would not sit inside the sheet as a plain area.
            EXPECT_FALSE(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU));
            EXPECT_EQ(GetParent(page), sheet);
            EXPECT_TRUE(IsWindowVisible(page));
            // The first page is hidden, the third never made.
            HWND first = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_INDEXTOHWND, 0, 0));
            ASSERT_TRUE(first);
            EXPECT_FALSE(IsWindowVisible(first));
            // Index 2 is a valid page, but it has no window yet, so the answer is null. Index 0
            // above has one, because hiding a page does not destroy it.
            EXPECT_FALSE(SendMessageW(sheet, PSM_INDEXTOHWND, 2, 0));
            // Both made pages share one place inside the sheet.
            RECT a{}, b{};
            GetWindowRect(first, &a);
            GetWindowRect(page, &b);
            // Compares the top left corners alone; the pages' sizes are not required to match.
            EXPECT_EQ(a.left, b.left);
            EXPECT_EQ(a.top, b.top);
            RECT outer{};
            GetWindowRect(sheet, &outer);
            EXPECT_GE(b.left, outer.left);
            EXPECT_LE(b.right, outer.right);
            // The focus is in the page shown.
            EXPECT_TRUE(IsChild(page, GetFocus()));
            // A page may retitle its sheet.
            SendMessageW(sheet, PSM_SETTITLEW, PSH_PROPTITLE, reinterpret_cast<LPARAM>(u"Office"));
            wchar_t retitled[64] = {};
            GetWindowTextW(sheet, reinterpret_cast<LPWSTR>(retitled), 64);
            EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(retitled)), u"Office Properties");
            press(sheet, IDCANCEL);
          }},
         u"Printer Properties");
  EXPECT_EQ(regular({page_record(module_, 200), page_record(module_, 201), page_record(module_, 202)}), 0);
  EXPECT_TRUE(owner_disabled);
  // By the time the call returns the owner must be enabled again and active, or the program would
  // be left with a main window that takes no input.
  EXPECT_TRUE(IsWindowEnabled(main_));
  EXPECT_FALSE(IsWindow(sheet_seen));
  EXPECT_EQ(GetActiveWindow(), main_);
}

TEST_F(SheetTest, ButtonsCarryWindowsIdsAndFollowTheFlags) {
  struct Case {
    const char* name;
    DWORD sheet_flags;
    DWORD first_page_flags;
    bool apply, help, help_enabled;
  };
  // Help exists if either the sheet or a page asks for it, but is enabled by the page shown. In
  // the last row PSH_HASHELP creates the button and page 200, made without PSP_HASHELP, leaves it
  // disabled.
  const Case cases[] = {
      {"plain", 0, 0, true, false, false},
      {"PSH_NOAPPLYNOW removes Apply", PSH_NOAPPLYNOW, 0, false, false, false},
      {"a page with PSP_HASHELP enables Help", 0, PSP_HASHELP, true, true, true},
      {"PSH_HASHELP shows Help, disabled for a page without help", PSH_HASHELP, 0, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events().clear();
    script({[&](HWND sheet) {
             EXPECT_TRUE(GetDlgItem(sheet, IDOK));
             EXPECT_TRUE(GetDlgItem(sheet, IDCANCEL));
             EXPECT_EQ(GetDlgItem(sheet, PSH_IDC_APPLY) != nullptr, c.apply);
             HWND help = GetDlgItem(sheet, IDHELP);
             EXPECT_EQ(help != nullptr, c.help);
             // IsWindowEnabled returns a BOOL, so it is turned into a bool before the comparison;
             // any non-zero value counts as enabled.
             if (help) EXPECT_EQ(IsWindowEnabled(help) != FALSE, c.help_enabled);
             // press() asserts an enabled button, so a disabled Help is left alone. The log is
             // searched for "200 HELP" afterwards, which must be absent in those rows.
             if (help && c.help_enabled) press(sheet, IDHELP);
           },
            press_step(IDCANCEL)},
           u"Printer Properties");
    // The page flags go to the first page alone. It is the start page, so it decides the state of
    // Help that the step sees.
    regular({page_record(module_, 200, c.first_page_flags), page_record(module_, 201)}, c.sheet_flags);
    const bool helped = std::find(events().begin(), events().end(), "200 HELP") != events().end();
    EXPECT_EQ(helped, c.help_enabled);
    kemaro::platform::reset_ui_driver();
  }
}

TEST_F(SheetTest, ResultsStartPagesAndRefusedPages) {
  // The start page is the first made.
  script({press_step(IDCANCEL)}, u"Printer Properties");
  // Start index 2 is page 202. Pages 200 and 201 are not made on the way to it, so neither gets a
  // CREATE or hears the Cancel.
  EXPECT_EQ(regular({page_record(module_, 200), page_record(module_, 201), page_record(module_, 202)}, 0, 2), 0);
  EXPECT_EQ(events(), join({kAddRefs, {"202 CREATE", "202 INITDIALOG", "202 SETACTIVE", "202 QUERYCANCEL",
                                       "202 RESET 0", "202 DESTROY"},
                            kReleases}));

  // A page whose callback refuses PSPCB_CREATE is never made: the sheet
  // stays on the page it had, which is told it is active again.
  events().clear();
  refused() = {201};
  script({select_step(1), note_current(), press_step(IDCANCEL)}, u"Printer Properties");
  EXPECT_EQ(regular({page_record(module_, 200), page_record(module_, 201)}), 0);
  // The refused page logs CREATE, because the callback was asked, but no INITDIALOG and no
  // DESTROY, as no window came of it. Its RELEASE still arrives: the page handle outlives the
  // refusal.
  EXPECT_EQ(events(), (Lines{"200 ADDREF", "201 ADDREF", "200 CREATE", "200 INITDIALOG", "200 SETACTIVE",
                             "200 KILLACTIVE", "201 CREATE", "200 SETACTIVE", "current 200", "200 QUERYCANCEL",
                             "200 RESET 0", "200 DESTROY", "200 RELEASE", "201 RELEASE"}));
  // Neither events().clear() nor the driver touches this list, so it is emptied by hand before the
  // next sheet.
  refused().clear();

  // A restart asked for by a page is the answer.
  script({[](HWND sheet) {
            // The request is remembered until the sheet closes. OK would give 1 on its own; here
            // ID_PSREBOOTSYSTEM comes back in its place.
            SendMessageW(sheet, PSM_REBOOTSYSTEM, 0, 0);
            press(sheet, IDOK);
          }},
         u"Printer Properties");
  EXPECT_EQ(regular({page_record(module_, 200)}), ID_PSREBOOTSYSTEM);

  // What cannot make a sheet fails it with -1, and the pages it made are
  // released.
  events().clear();
  // The record itself is well formed, so a page handle is made and logs ADDREF. The failure comes
  // later, when template 999 cannot be found, and the handle must then be released although no
  // sheet appeared.
  PROPSHEETPAGEW missing = page_record(module_, 999);
  EXPECT_EQ(regular({missing}), -1);
  EXPECT_EQ(events(), (Lines{"999 ADDREF", "999 RELEASE"}));
  PROPSHEETHEADERW h{};
  // Far smaller than a real header, so the size has to be rejected before the other fields are
  // trusted.
  h.dwSize = 12;
  EXPECT_EQ(PropertySheetW(&h), -1);
  EXPECT_EQ(PropertySheetW(nullptr), -1);
  // PSH_PROPSHEETPAGE is not set below, so the header's pages are read as handles. This one is not
  // null and was not returned by CreatePropertySheetPageW; both PropertySheetW and
  // DestroyPropertySheetPage must recognise that.
  HPROPSHEETPAGE forged = reinterpret_cast<HPROPSHEETPAGE>(static_cast<ULONG_PTR>(0x1234));
  h.dwSize = sizeof h;
  h.nPages = 1;
  h.phpage = &forged;
  EXPECT_EQ(PropertySheetW(&h), -1);
  EXPECT_FALSE(DestroyPropertySheetPage(forged));
  EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);
}

TEST_F(SheetTest, PagesAddedAndRemovedWhileTheSheetRuns) {
  script({[&](HWND sheet) {
            PROPSHEETPAGEW extra = page_record(module_, 202);
            // Made inside the running sheet, which is why "202 ADDREF" stands after "200
            // SETACTIVE" in the log and not with the other two at the top.
            HPROPSHEETPAGE page = CreatePropertySheetPageW(&extra);
            // Added at the end: the pages are now 200, 201, 202, so the new one has index 2.
            EXPECT_TRUE(SendMessageW(sheet, PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(page)));
            EXPECT_EQ(SendMessageW(sheet, PSM_PAGETOINDEX, 0, reinterpret_cast<LPARAM>(page)), 2);
            // Removing the page shown shows the next one first.
            EXPECT_TRUE(SendMessageW(sheet, PSM_REMOVEPAGE, 0, 0));
            log("current " + std::to_string(page_id(current_page(sheet))));
            EXPECT_EQ(SendMessageW(sheet, PSM_PAGETOINDEX, 0, reinterpret_cast<LPARAM>(page)), 1);
            // Looks the page up by template id instead of by handle; both ways must agree on index
            // 1.
            EXPECT_EQ(SendMessageW(sheet, PSM_IDTOINDEX, 0, 202), 1);
          },
          press_step(IDOK)},
         u"Printer Properties");
  EXPECT_EQ(regular({page_record(module_, 200), page_record(module_, 201)}), 1);
  // Page 202 was added but not shown, so OK sends it no APPLY and it has no DESTROY, just the
  // final RELEASE.
  EXPECT_EQ(events(), (Lines{"200 ADDREF", "201 ADDREF", "200 CREATE", "200 INITDIALOG", "200 SETACTIVE",
                             "202 ADDREF", "201 CREATE", "201 INITDIALOG", "201 SETACTIVE", "200 DESTROY",
                             "200 RELEASE", "current 201", "201 KILLACTIVE", "201 APPLY 1", "201 DESTROY",
                             "201 RELEASE", "202 RELEASE"}));
}

TEST_F(SheetTest, PagesInsertedBeforeAnIndexOrAfterAPage) {
  std::vector<int> order;
  script({[&](HWND sheet) {
            PROPSHEETPAGEW first = page_record(module_, 202);
            PROPSHEETPAGEW second = page_record(module_, 3001);
            HPROPSHEETPAGE at_front = CreatePropertySheetPageW(&first);
            // A wParam of 0 means "before index 0". The list goes from 200, 201 to 202, 200, 201.
            EXPECT_TRUE(SendMessageW(sheet, PSM_INSERTPAGE, 0, reinterpret_cast<LPARAM>(at_front)));
            HPROPSHEETPAGE after_it = CreatePropertySheetPageW(&second);
            // Here wParam is a page handle instead of an index, and the new page goes right after
            // that page: 202, 3001, 200, 201.
            EXPECT_TRUE(SendMessageW(sheet, PSM_INSERTPAGE, reinterpret_cast<WPARAM>(at_front),
                                     reinterpret_cast<LPARAM>(after_it)));
            // The page shown stays shown, at its new index.
            EXPECT_EQ(SendMessageW(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(current_page(sheet)), 0), 2);
            // The tab control keeps its own selection, so it has to be shifted along with the page
            // list. Page 200 was index 0 and is now 2 in both.
            EXPECT_EQ(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETCURSEL, 0, 0), 2);
            // Reads the order back while the sheet is alive; the comparison waits until it has
            // closed.
            for (int i = 0; i < 4; ++i) order.push_back(static_cast<int>(SendMessageW(sheet, PSM_INDEXTOID, i, 0)));
          },
          press_step(IDCANCEL)},
         u"Printer Properties");
  EXPECT_EQ(regular({page_record(module_, 200), page_record(module_, 201)}), 0);
  EXPECT_EQ(order, (std::vector<int>{202, 3001, 200, 201}));
}

TEST_F(SheetTest, NestedSheetFromAPageIsOwnedByTheOuterSheet) {
  // A value that is neither of the usual 0 and 1 nor the failure answer -1, so the check below
  // also shows that the nested call was made.
  INT_PTR inner_result = -5;
  bool outer_disabled = false;
  HWND outer_sheet = nullptr;
  script({[&](HWND sheet) {
            outer_sheet = sheet;
            HWND page = current_page(sheet);
            PROPSHEETPAGEW inner_page = page_record(module_, 202);
            PROPSHEETHEADERW h{};
            h.dwSize = sizeof h;
            h.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
            // The parent given is the page, a child window. The nested sheet must climb to the
            // top-level window above it, so that the whole outer sheet is disabled and owns the
            // new one.
            h.hwndParent = page;
            h.pszCaption = u"Finishing options";
            h.nPages = 1;
            h.ppsp = &inner_page;
            // Queued before PropertySheetW because that call does not return until the nested
            // sheet closes. Matching on its caption keeps the step away from the outer sheet,
            // whose title is "Printer Properties".
            kemaro::platform::on_modal_idle(u"Finishing options", [&](HWND inner) {
              outer_disabled = !IsWindowEnabled(sheet);
              EXPECT_EQ(GetParent(inner), sheet);
              // The inner page tells the outer sheet it changed something.
              SendMessageW(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(current_page(inner)), 0);
              press(inner, IDOK);
            });
            inner_result = PropertySheetW(&h);
            EXPECT_TRUE(IsWindowEnabled(sheet));
            // The PSM_CHANGED above named a window that is no page of the outer sheet, yet the
            // outer sheet's Apply must be enabled by it.
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, PSH_IDC_APPLY)));
          },
          press_step(IDCANCEL)},
         u"Printer Properties");
  EXPECT_EQ(regular({page_record(module_, 200)}), 0);
  EXPECT_EQ(inner_result, 1);
  EXPECT_TRUE(outer_disabled);
  // The nested sheet's whole life lies between the outer page's SETACTIVE and QUERYCANCEL. The
  // outer page hears no KILLACTIVE when the nested sheet opens and no SETACTIVE when it closes.
  EXPECT_EQ(events(), (Lines{"200 ADDREF", "200 CREATE", "200 INITDIALOG", "200 SETACTIVE", "202 ADDREF",
                             "202 CREATE", "202 INITDIALOG", "202 SETACTIVE", "202 KILLACTIVE", "202 APPLY 1",
                             "202 DESTROY", "202 RELEASE", "200 QUERYCANCEL", "200 RESET 0", "200 DESTROY",
                             "200 RELEASE"}));
}

// ---- wizards ---------------------------------------------------------------------------------

const Lines kWizardAddRefs = {"3001 ADDREF", "3002 ADDREF", "3003 ADDREF", "3004 ADDREF"};
const Lines kWizardReleases = {"3001 RELEASE", "3002 RELEASE", "3003 RELEASE", "3004 RELEASE"};

// Runs the four wizard pages from 3001 and returns what PropertySheetW answers. The vector has to
// live until then, since the header points into it. The caption set here is not what the title bar
// shows: the tests find the current page's caption there.
INT_PTR run_wizard(HINSTANCE module, HWND owner, DWORD extra_flags = 0) {
  std::vector<PROPSHEETPAGEW> pages;
  for (int id : {3001, 3002, 3003, 3004}) pages.push_back(page_record(module, id));
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | extra_flags;
  h.hwndParent = owner;
  h.hInstance = module;
  h.pszCaption = u"FW UpdateTool";
  h.nPages = static_cast<UINT>(pages.size());
  h.ppsp = pages.data();
  return PropertySheetW(&h);
}

// Reads at most 127 characters and the terminator; a longer caption would come back cut.
std::u16string caption_of(HWND w) {
  wchar_t text[128] = {};
  GetWindowTextW(w, reinterpret_cast<LPWSTR>(text), 128);
  return std::u16string(reinterpret_cast<char16_t*>(text));
}

Step note_caption() {
  return [](HWND sheet) { log("caption " + kemaro::platform::to_utf8(caption_of(sheet))); };
}

TEST_F(SheetTest, WizardWalksItsPagesInWindowsOrder) {
  // The last page asks for Finish as wizards do, by the posted macro.
  auto finish_on_last = [](HWND page, UINT code) {
    // GetParent gives the sheet. The macro posts its message, so the buttons change after the
    // activation is over and not in the middle of it. The id is known by now because INITDIALOG
    // precedes the first SETACTIVE.
    if (code == PSN_SETACTIVE && page_id(page) == 3004)
      PropSheet_SetWizButtons(GetParent(page), PSWIZB_BACK | PSWIZB_FINISH);
  };
  // Next sends WIZNEXT first and KILLACTIVE only if the answer lets the page go, so the answer -1
  // leaves no KILLACTIVE in the log. A page that skips itself has been made all the same and later
  // gets RESET and DESTROY. In the jump row 3003 is made before 3002: RESET follows page order
  // (3001, 3002, 3003), DESTROY the order of creation (3001, 3003, 3002).
  const SheetCase cases[] = {
      {"Next to the end, then Finish",
       {},
       {note_caption(), press_step(PSH_IDC_NEXT), press_step(PSH_IDC_NEXT), note_caption(),
        press_step(PSH_IDC_NEXT),
        [](HWND sheet) {
          // Finish has taken Next's place.
          EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, PSH_IDC_NEXT)));
          // Finish closes the wizard with WIZFINISH alone: the last page gets no KILLACTIVE and no
          // page gets APPLY. The result is 1, as for OK.
          press(sheet, PSH_IDC_FINISH);
        }},
       join({kWizardAddRefs,
             {"3001 CREATE", "3001 INITDIALOG", "3001 SETACTIVE", "caption romflash", "3001 WIZNEXT",
              "3001 KILLACTIVE", "3002 CREATE", "3002 INITDIALOG", "3002 SETACTIVE", "3002 WIZNEXT",
              "3002 KILLACTIVE", "3003 CREATE", "3003 INITDIALOG", "3003 SETACTIVE", "caption Searching",
              "3003 WIZNEXT", "3003 KILLACTIVE", "3004 CREATE", "3004 INITDIALOG", "3004 SETACTIVE",
              "3004 WIZFINISH", "3001 DESTROY", "3002 DESTROY", "3003 DESTROY", "3004 DESTROY"},
             kWizardReleases}),
       1},
      {"a page skips itself going forward and backward",
       {{{3003, PSN_SETACTIVE}, -1}},
       {press_step(PSH_IDC_NEXT), press_step(PSH_IDC_NEXT), note_current(), press_step(PSH_IDC_BACK),
        note_current(), press_step(IDCANCEL)},
       join({kWizardAddRefs,
             {"3001 CREATE", "3001 INITDIALOG", "3001 SETACTIVE", "3001 WIZNEXT", "3001 KILLACTIVE", "3002 CREATE",
              "3002 INITDIALOG", "3002 SETACTIVE", "3002 WIZNEXT", "3002 KILLACTIVE", "3003 CREATE",
              "3003 INITDIALOG", "3003 SETACTIVE", "3004 CREATE", "3004 INITDIALOG", "3004 SETACTIVE",
              "current 3004", "3004 WIZBACK", "3004 KILLACTIVE", "3003 SETACTIVE", "3002 SETACTIVE",
              "current 3002", "3002 QUERYCANCEL", "3001 RESET 0", "3002 RESET 0", "3003 RESET 0", "3004 RESET 0",
              "3001 DESTROY", "3002 DESTROY", "3003 DESTROY", "3004 DESTROY"},
             kWizardReleases}),
       0},
      {"Next jumps to a template id, and that page sends the wizard back one",
       {{{3001, PSN_WIZNEXT}, 3003}, {{3003, PSN_SETACTIVE}, 3002}},
       {press_step(PSH_IDC_NEXT), note_current(), note_caption(), press_step(IDCANCEL)},
       join({kWizardAddRefs,
             {"3001 CREATE", "3001 INITDIALOG", "3001 SETACTIVE", "3001 WIZNEXT", "3001 KILLACTIVE", "3003 CREATE",
              "3003 INITDIALOG", "3003 SETACTIVE", "3002 CREATE", "3002 INITDIALOG", "3002 SETACTIVE",
              "current 3002", "caption romflash", "3002 QUERYCANCEL", "3001 RESET 0", "3002 RESET 0",
              "3003 RESET 0", "3001 DESTROY", "3003 DESTROY", "3002 DESTROY"},
             kWizardReleases}),
       0},
      {"WIZNEXT -1 stays; WIZFINISH non-zero refuses the finish",
       {{{3001, PSN_WIZNEXT}, -1}, {{3001, PSN_WIZFINISH}, 1}},
       {press_step(PSH_IDC_NEXT),
        [](HWND sheet) { PropSheet_SetWizButtons(sheet, PSWIZB_NEXT | PSWIZB_FINISH); },
        press_step(PSH_IDC_FINISH), note_current(), press_step(IDCANCEL)},
       join({kWizardAddRefs,
             {"3001 CREATE", "3001 INITDIALOG", "3001 SETACTIVE", "3001 WIZNEXT", "3001 WIZFINISH", "current 3001",
              "3001 QUERYCANCEL", "3001 RESET 0", "3001 DESTROY"},
             kWizardReleases}),
       0},
  };
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    events().clear();
    answers() = c.answers;
    page_action() = finish_on_last;
    // No title is given, so the steps match the dialog class. A wizard's title changes with its
    // page and could not serve for a whole run.
    script(c.steps);
    EXPECT_EQ(run_wizard(module_, main_), c.result);
    EXPECT_EQ(events(), c.expected);
    EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);
    kemaro::platform::reset_ui_driver();
  }
}

TEST_F(SheetTest, WizardButtonsFollowSetWizButtonsOnceTheQueueRuns) {
  struct Case {
    DWORD buttons;
    bool back_enabled, next_shown, next_enabled, finish_shown, finish_enabled;
  };
  // Back is there in each row and just enabled or disabled. Next and Finish share one place:
  // without a finish flag Next is shown, disabled if PSWIZB_NEXT is missing, and with one Finish
  // replaces it. PSWIZB_DISABLEDFINISH shows Finish but leaves it disabled.
  const Case cases[] = {
      {PSWIZB_NEXT, false, true, true, false, false},
      {PSWIZB_BACK | PSWIZB_NEXT, true, true, true, false, false},
      {PSWIZB_BACK, true, true, false, false, false},
      {PSWIZB_BACK | PSWIZB_FINISH, true, false, false, true, true},
      {PSWIZB_DISABLEDFINISH, false, false, false, true, false},
  };
  script({[&](HWND sheet) {
    // A single-instance check finds the wizard by its page's caption.
    EXPECT_EQ(FindWindowW(nullptr, u"romflash"), sheet);
    // A wizard has no tabs, so asking for the tab control must give null.
    EXPECT_FALSE(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.buttons);
      PropSheet_SetWizButtons(sheet, c.buttons);
      // PropSheet_SetWizButtons posts its message. Until the queue has run, the buttons still show
      // the previous row's state.
      pump_until_idle();
      HWND back = GetDlgItem(sheet, PSH_IDC_BACK), next = GetDlgItem(sheet, PSH_IDC_NEXT);
      HWND finish = GetDlgItem(sheet, PSH_IDC_FINISH);
      EXPECT_EQ(IsWindowEnabled(back) != FALSE, c.back_enabled);
      EXPECT_EQ(IsWindowVisible(next) != FALSE, c.next_shown);
      // Whether a hidden button is enabled is left open; the state is compared for a visible one.
      if (c.next_shown) EXPECT_EQ(IsWindowEnabled(next) != FALSE, c.next_enabled);
      EXPECT_EQ(IsWindowVisible(finish) != FALSE, c.finish_shown);
      if (c.finish_shown) EXPECT_EQ(IsWindowEnabled(finish) != FALSE, c.finish_enabled);
    }
    // A finish text shows Finish with it and hides Back and Next.
    SendMessageW(sheet, PSM_SETFINISHTEXTW, 0, reinterpret_cast<LPARAM>(u"OK"));
    HWND finish = GetDlgItem(sheet, PSH_IDC_FINISH);
    EXPECT_EQ(caption_of(finish), u"OK");
    EXPECT_TRUE(IsWindowVisible(finish));
    EXPECT_TRUE(IsWindowEnabled(finish));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, PSH_IDC_BACK)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, PSH_IDC_NEXT)));
    // Cancel hidden by the program is still pressed by PSM_PRESSBUTTON.
    ShowWindow(GetDlgItem(sheet, IDCANCEL), SW_HIDE);
    // press() would fail on the hidden button, so the message is the way to test this. It also
    // ends the wizard, with the result 0 of a Cancel.
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  }});
  EXPECT_EQ(run_wizard(module_, main_), 0);
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
}

TEST_F(SheetTest, WizardPagesAddedAtRunTimeFollowInPageOrder) {
  script({[&](HWND sheet) {
            PROPSHEETPAGEW extra = page_record(module_, 202);
            // Index 3 is page 3004, which has no window yet: it logs RELEASE at once, with no
            // DESTROY. The page added next takes its place at the end.
            SendMessageW(sheet, PSM_REMOVEPAGE, 3, 0);
            PropSheet_AddPage(sheet, CreatePropertySheetPageW(&extra));
            // Goes straight to index 2, page 3003, so page 3002 is not made. Next then has to
            // follow the live list 3001, 3002, 3003, 202 and arrive at page 202.
            SendMessageW(sheet, PSM_SETCURSEL, 2, 0);
          },
          note_current(), press_step(PSH_IDC_NEXT), note_current(), note_caption(), press_step(IDCANCEL)});
  EXPECT_EQ(run_wizard(module_, main_), 0);
  EXPECT_EQ(events(), join({kWizardAddRefs,
                            {"3001 CREATE", "3001 INITDIALOG", "3001 SETACTIVE", "3004 RELEASE", "202 ADDREF",
                             "3001 KILLACTIVE", "3003 CREATE", "3003 INITDIALOG", "3003 SETACTIVE", "current 3003",
                             "3003 WIZNEXT", "3003 KILLACTIVE", "202 CREATE", "202 INITDIALOG", "202 SETACTIVE",
                             "current 202", "caption Finishing", "202 QUERYCANCEL", "3001 RESET 0", "3003 RESET 0",
                             "202 RESET 0", "3001 DESTROY", "3003 DESTROY", "202 DESTROY", "3001 RELEASE",
                             "3002 RELEASE", "3003 RELEASE", "202 RELEASE"}}));
}

// ---- ANSI pages from a memory copy of their template -----------------------------------------

struct AnsiPage {
  // Must stay the first member: the sheet hands the page a pointer to the record, and
  // ansi_page_proc casts it to the whole AnsiPage.
  PROPSHEETPAGEA record;
  int caller_data;  // travels with the sheet's copy of the record
};

// Unlike page_proc it returns FALSE for WM_NOTIFY, so no answer is set and the sheet goes on with
// its default, here letting the finish through.
INT_PTR CALLBACK ansi_page_proc(HWND h, UINT msg, WPARAM, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    const auto* page = reinterpret_cast<const AnsiPage*>(l);
    log("ansi INITDIALOG " + std::to_string(page->record.lParam) + " data " + std::to_string(page->caller_data));
    return TRUE;
  }
  if (msg == WM_NOTIFY) {
    const auto* n = reinterpret_cast<const PSHNOTIFY*>(l);
    if (const char* name = notification_name(n->hdr.code)) log(std::string("ansi ") + name);
    if (n->hdr.code == PSN_WIZFINISH) {
      // The title bar shows the page's own title.
      char title[64] = {};
      // WIZFINISH comes while the sheet still exists, so its title can be read here; after
      // PropertySheetA returns there would be no window to ask.
      GetWindowTextA(GetParent(h), title, sizeof title);
      log(std::string("ansi caption ") + title);
    }
  }
  return FALSE;
}

TEST_F(SheetTest, AnsiWizardWithAPageFromAMemoryTemplate) {
  HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(3002), RT_DIALOG);
  ASSERT_TRUE(found);
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module_, found)));
  // A private copy of the resource bytes, which the test can overwrite and free; the bytes from
  // LockResource belong to the module.
  std::vector<BYTE> copy(bytes, bytes + SizeofResource(module_, found));

  AnsiPage page{};
  // The size of the whole AnsiPage, not of the record, tells the sheet to copy caller_data too.
  // With sizeof page.record the 4242 would not reach WM_INITDIALOG.
  page.record.dwSize = sizeof page;
  // PSP_DLGINDIRECT makes pResource the template in place of a resource name. PSP_USECALLBACK is
  // absent, so this page logs no ADDREF or RELEASE.
  page.record.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
  page.record.hInstance = module_;
  page.record.pResource = reinterpret_cast<const DLGTEMPLATE*>(copy.data());
  page.record.pszTitle = "Network address";
  page.record.pfnDlgProc = ansi_page_proc;
  page.record.lParam = 77;
  page.caller_data = 4242;
  HPROPSHEETPAGE handle = CreatePropertySheetPageA(&page.record);
  ASSERT_TRUE(handle);
  // The page keeps its own copy of the template.
  std::fill(copy.begin(), copy.end(), 0);
  // The template is first zeroed, then given back, before the sheet exists. A page that had kept
  // the pointer would find no usable template when it is made.
  copy.clear();
  copy.shrink_to_fit();

  PROPSHEETHEADERA h{};
  h.dwSize = sizeof h;
  // Without PSH_PROPSHEETPAGE the header takes ready handles from phpage. PSH_USEICONID does the
  // same kind of choice for the icon: pszIcon is a resource id, not an icon handle.
  h.dwFlags = PSH_WIZARD | PSH_USEICONID;
  h.hwndParent = main_;
  h.hInstance = module_;
  h.pszIcon = MAKEINTRESOURCEA(2001);
  h.pszCaption = "FW UpdateTool";
  h.nPages = 1;
  h.phpage = &handle;
  script({[](HWND sheet) {
    // Control 3201 can come from nowhere but the copied template, so finding it shows that the
    // page was built from the bytes wiped above.
    HWND edit = GetDlgItem(current_page(sheet), 3201);
    ASSERT_TRUE(edit);
    // Finishes by message although nothing here has set PSWIZB_FINISH; the page still gets
    // WIZFINISH and the wizard returns 1.
    PropSheet_PressButton(sheet, PSBTN_FINISH);
  }});
  EXPECT_EQ(PropertySheetA(&h), 1);
  EXPECT_EQ(events(), (Lines{"ansi INITDIALOG 77 data 4242", "ansi SETACTIVE", "ansi WIZFINISH",
                             "ansi caption Network address"}));
  // The sheet owned the page handle and destroyed it.
  EXPECT_FALSE(DestroyPropertySheetPage(handle));
}

// ---- the look --------------------------------------------------------------------------------

TEST_F(SheetTest, ScreenshotsOfARegularSheetAndAWizardPage) {
  // Both variables may be unset. The sheet is then still opened and captured and its size checked,
  // but no picture is written.
  const char* root = std::getenv("KEMARO_ROOT");
  const char* extra = std::getenv("KEMARO_PROPSHEET_SHOTS");
  auto shoot = [&](HWND sheet, const char* name) {
    // Lets pending messages run first, so the capture shows the window after they have been
    // handled.
    pump_until_idle();
    auto shot = kemaro::platform::capture_window(sheet);
    EXPECT_GT(shot.width, 200);
    EXPECT_GT(shot.height, 150);
    // Saving under the first directory must succeed; the result for the extra one below is
    // ignored.
    if (root) EXPECT_TRUE(kemaro::platform::screenshot(sheet, std::filesystem::path(root) / name));
    if (extra) kemaro::platform::screenshot(sheet, std::filesystem::path(extra) / name);
  };
  script({select_step(1), [&](HWND sheet) { shoot(sheet, "propsheet.png"); }, select_step(2),
          [&](HWND sheet) {
            EXPECT_TRUE(GetDlgItem(current_page(sheet), 1203));
            shoot(sheet, "propsheet-finishing.png");
          },
          press_step(IDCANCEL)},
         u"Printer Properties");
  regular({page_record(module_, 200, PSP_HASHELP), page_record(module_, 201), page_record(module_, 202)});
  // The buttons are set in a step of their own and the picture is taken in the next. Page 3001 is
  // the first page, so Back is off and Next on.
  script({[&](HWND sheet) {
            PropSheet_SetWizButtons(sheet, PSWIZB_NEXT);
          },
          [&](HWND sheet) { shoot(sheet, "wizard.png"); }, press_step(IDCANCEL)});
  run_wizard(module_, main_);
}

}  // namespace

namespace {

// A person's click on the tab of page `index`.
Step click_tab(int index) {
  // Goes through the tab control as a mouse would, so the control's own selection and its notice
  // to the sheet are part of the test. The rectangle is in the tab control's coordinates and the
  // click lands in its middle: a tab from 40 to 100 is hit at 70.
  return [index](HWND sheet) {
    HWND tab = PropSheet_GetTabControl(sheet);
    ASSERT_TRUE(tab);
    RECT r{};
    ASSERT_TRUE(SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
    ASSERT_TRUE(kemaro::platform::click_at(tab, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  };
}

// Logs the tab control's selection separately from the current page, since the two are kept apart
// and could disagree.
Step note_tab() {
  return [](HWND sheet) {
    log("tab " + std::to_string(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETCURSEL, 0, 0)));
  };
}

TEST_F(SheetTest, ClickingATabChangesThePageUnlessThePageKeepsIt) {
  // In the second row the click on tab 1 is refused by page 200, so the selection has to end at
  // "tab 0". Page 201 logs no CREATE, because the refusal comes before the new page is made.
  const SheetCase cases[] = {
      {"a click on the third tab",
       {},
       {click_tab(2), note_current(), note_tab(), click_tab(0), note_current(), press_step(IDCANCEL)},
       join({kAddRefs,
             {"200 CREATE", "200 INITDIALOG", "200 SETACTIVE", "200 KILLACTIVE", "202 CREATE", "202 INITDIALOG",
              "202 SETACTIVE", "current 202", "tab 2", "202 KILLACTIVE", "200 SETACTIVE", "current 200",
              "200 QUERYCANCEL", "200 RESET 0", "202 RESET 0", "200 DESTROY", "202 DESTROY"},
             kReleases}),
       0},
      {"a page that keeps the focus keeps its tab too",
       {{{200, PSN_KILLACTIVE}, TRUE}},
       {click_tab(1), note_current(), note_tab(), press_step(IDCANCEL)},
       join({kAddRefs,
             {"200 CREATE", "200 INITDIALOG", "200 SETACTIVE", "200 KILLACTIVE", "current 200", "tab 0",
              "200 QUERYCANCEL", "200 RESET 0", "200 DESTROY"},
             kReleases}),
       0},
  };
  for (const SheetCase& c : cases) {
    SCOPED_TRACE(c.name);
    events().clear();
    answers() = c.answers;
    script(c.steps, u"Printer Properties");
    EXPECT_EQ(regular({page_record(module_, 200), page_record(module_, 201), page_record(module_, 202)}),
              c.result);
    EXPECT_EQ(events(), c.expected);
    EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);
    kemaro::platform::reset_ui_driver();
  }
}

TEST_F(SheetTest, TabsCarryThePagesTitles) {
  script({[](HWND sheet) {
            HWND tab = PropSheet_GetTabControl(sheet);
            ASSERT_TRUE(tab);
            EXPECT_EQ(GetDlgCtrlID(tab), PSH_IDC_TAB);
            // An assertion and not an expectation, as the loop below reads exactly three items.
            ASSERT_EQ(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0), 3);
            std::vector<std::u16string> labels;
            for (int i = 0; i < 3; ++i) {
              char16_t text[64] = {};
              TCITEMW item{};
              item.mask = TCIF_TEXT;
              item.pszText = reinterpret_cast<LPWSTR>(text);
              // The limit counts the terminator, so up to 63 characters of a label fit.
              item.cchTextMax = 64;
              SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
              labels.emplace_back(text);
            }
            // The template's caption, a PSP_USETITLE string, a title by string id.
            EXPECT_EQ(labels, (std::vector<std::u16string>{u"General", u"Sheet two", u"Layout page"}));
            // The page lies inside the tab control's display area.
            RECT tab_r{}, page_r{};
            GetWindowRect(tab, &tab_r);
            GetWindowRect(current_page(sheet), &page_r);
            // Strictly below the tab control's top, because the row of tabs lies between. The
            // other three edges may touch.
            EXPECT_GT(page_r.top, tab_r.top);
            EXPECT_LE(page_r.bottom, tab_r.bottom);
            EXPECT_GE(page_r.left, tab_r.left);
            EXPECT_LE(page_r.right, tab_r.right);
          },
          press_step(IDCANCEL)},
         u"Printer Properties");
  PROPSHEETPAGEW two = page_record(module_, 201, PSP_USETITLE);
  two.pszTitle = u"Sheet two";
  PROPSHEETPAGEW three = page_record(module_, 202, PSP_USETITLE);
  // A string id in place of a pointer; the text comes from the string table of the record's
  // module, and the tab reads "Layout page".
  three.pszTitle = MAKEINTRESOURCEW(11);
  regular({page_record(module_, 200), two, three});
}

}  // namespace

namespace {

TEST_F(SheetTest, TheSheetNeedsNoInitCommonControlsForItsTabs) {
  // SetUp has called InitCommonControls, so the class is removed again here. The assertion also
  // proves it was registered, and the sheet then has to register it itself to get its tabs.
  ASSERT_TRUE(UnregisterClassW(WC_TABCONTROLW, nullptr));
  bool tabs = false;
  script({[&](HWND sheet) {
            tabs = PropSheet_GetTabControl(sheet) != nullptr;
            press(sheet, IDCANCEL);
          }},
         u"Printer Properties");
  EXPECT_EQ(regular({page_record(module_, 200), page_record(module_, 201)}), 0);
  EXPECT_TRUE(tabs);
}

}  // namespace

namespace {

// Called twice for a sheet. PSCB_PRECREATE comes with a null window and the template in lparam;
// PSCB_INITIALIZED comes once the window exists.
int CALLBACK sheet_callback(HWND hwnd, UINT msg, LPARAM lparam) {
  if (msg == PSCB_PRECREATE) {
    auto* head = reinterpret_cast<DLGTEMPLATE*>(lparam);
    log("PRECREATE " + std::to_string(hwnd == nullptr) + " " + std::to_string((head->style & DS_CONTEXTHELP) != 0));
    // Changing the template works at this point because the window is made from it afterwards. The
    // line above logs the state before the change, so "PRECREATE 1 0" means no window yet and no
    // help style yet.
    head->style |= DS_CONTEXTHELP;
    head->dwExtendedStyle |= WS_EX_CONTEXTHELP;
  }
  if (msg == PSCB_INITIALIZED) log("INITIALIZED " + std::to_string(IsWindow(hwnd) != FALSE));
  return 0;
}

TEST_F(SheetTest, TheSheetCallbackShapesTheSheetBeforeItIsMade) {
  DWORD ex_style = 0;
  script({[&](HWND sheet) {
            // Read while the sheet is up, as the style cannot be asked of a destroyed window.
            ex_style = static_cast<DWORD>(GetWindowLongW(sheet, GWL_EXSTYLE));
            press(sheet, IDCANCEL);
          }},
         u"Printer Properties");
  std::vector<PROPSHEETPAGEW> pages = {page_record(module_, 200)};
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  // Built by hand because regular() has no way to pass a sheet callback; PSH_USECALLBACK is what
  // makes pfnCallback count.
  h.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE | PSH_USECALLBACK;
  h.hwndParent = main_;
  h.hInstance = module_;
  h.pszCaption = u"Printer";
  h.nPages = 1;
  h.ppsp = pages.data();
  h.pfnCallback = sheet_callback;
  EXPECT_EQ(PropertySheetW(&h), 0);
  EXPECT_TRUE(ex_style & WS_EX_CONTEXTHELP);
  // Both sheet callbacks come after the page handles are made and before the first page window, so
  // a callback can shape the sheet before a page is in it.
  EXPECT_EQ(events(), (Lines{"200 ADDREF", "PRECREATE 1 0", "INITIALIZED 1", "200 CREATE", "200 INITDIALOG",
                             "200 SETACTIVE", "200 QUERYCANCEL", "200 RESET 0", "200 DESTROY", "200 RELEASE"}));
}

}  // namespace
