// The control types on a real page: a property sheet of one page made from
// the test's template 7001 on the sample colour model, its dialog procedure
// the table-driven one, driven by the test driver as a person would (keys,
// typed text, clicks on the spin, the trackbar and the scroll bar). Each
// case checks the working settings after the change and that Cancel brings
// back the settings the sheet started with. The plain functions of the
// numeric edit (fixed-point texts, length units) are tables of cases.
#include <gtest/gtest.h>

#include <windows.h>

#include <win/commctrl.h>
#include <win/controls.h>
#include <win/prsht.h>

#include <functional>
#include <string>
#include <vector>

#include "defaults-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/ui-driver.h"
#include "kemaro/ui-responder.h"
#include "kemaro/clock.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"
#include "kemaro/ui/ui-utilities.h"

using namespace defaults_testing;
namespace kp = kemaro::platform;

namespace {

// The slot of the page in pageTables.slots and the index TypesPageProc hands to TableDialogProc.
// SetUp fills this slot, so both places must use the same number. The modal dialog case takes
// kIndex + 1 so that the two tables stay apart.
constexpr LONG kIndex = 40;
// Both the caption of the sheet and the name under which Run registers its steps. If the two
// differed, the steps would wait for a window that never comes.
constexpr char16_t kTitle[] = u"Control types";

// Shares the DWORD with the setting id in the tables below. SetStart, Working and the expected
// values of the cases use the bare id, for example 7 and not 7 | kBoth.
constexpr DWORD kBoth = ITEM_CODE_EVALUATE_BOTH;
const DWORD kOrientation[] = {7 | kBoth};
const DWORD kDuplex[] = {16 | kBoth};
// The order here is the order of the entries in list 1003: 7 first, 16 second, 321 last. The cases
// on moving keys and on entry texts count on it.
const DWORD kSettingList[] = {7 | kBoth, 16 | kBoth, 321 | kBoth};
const DWORD kSwitches[] = {18 | kBoth, 1295 | kBoth, 1335 | kBoth};
// Three controls show this one setting: the number field 1004, the spin 1005 and the combo box
// 1011. A value entered in one of them must therefore turn up in the others, which several cases
// check.
const DWORD kCopies[] = {12};
const DWORD kUserId[] = {5174};
const DWORD kShift[] = {274};
const DWORD kPaper[] = {8 | kBoth};

OptionListParams gMarked{
    OPTION_LIST_OPTIONS, 0, 0, OPTION_ENTRY_STATE_MARKS | OPTION_ENTRY_DOUBLE_CLICK_STEP, nullptr, {nullptr}, nullptr};
// Not constant on purpose: one case switches entryFlags for a run and puts 0 back. Whoever changes
// it must restore it, since the next case uses the same object.
OptionListParams gSettings{
    OPTION_LIST_SETTINGS, OPTION_COLUMN_TAB_STOP | OPTION_COLUMN_TAB_TEXT, 120, 0, nullptr, {nullptr}, nullptr};
OptionListParams gCheckList{OPTION_LIST_SETTINGS,
                            OPTION_COLUMN_TAB_STOP | OPTION_COLUMN_TAB_TEXT,
                            120,
                            OPTION_ENTRY_CHECK_LIST,
                            nullptr,
                            {nullptr},
                            nullptr};

// Shared by the copies edit, the identification edit and the edit of the custom combo box. A case
// that sets the scale changes it for all three until it writes 0 again.
NumericUnitRecord gPlainUnit{0, 0};
// The length of 3 is just enough for 999, the upper end of the setting's range. The range case
// raises maxChars for its run, as otherwise longer texts could not reach the range check.
NumericEditParams gCopiesEdit{NUMERIC_NUMBER, 3, nullptr, &gPlainUnit, NUMERIC_CHECK_ALWAYS};
// A numeric edit's row holds the address of this pointer and not of the parameters themselves, so
// there is one more level than in the other rows. The combo box with its own edit takes
// &gCustomEdit directly.
NumericEditSlot gCopiesSlot = &gCopiesEdit;

// The class of characters the identification field accepts. With it the text case expects "0123"
// to pass and "12a" and "1 2" to be refused.
const LONG kDigits[] = {9219, 0};
const TextCharacterClasses kDigitsOnly{kDigits, nullptr, nullptr, nullptr, 4726};
// An identification text: empty is allowed, spaces only are not.
NumericEditParams gUserIdEdit{NUMERIC_TEXT | NUMERIC_NO_BLANK_OR_ZERO_FRACTION | NUMERIC_EMPTY_OK_CUT_DECIMALS, 31,
                              &kDigitsOnly, &gPlainUnit, NUMERIC_CHECK_ALWAYS};
NumericEditSlot gUserIdSlot = &gUserIdEdit;

// A combo box of the copies whose edit takes a value of its own.
NumericEditParams gCustomEdit{NUMERIC_NUMBER, 3, nullptr, &gPlainUnit, NUMERIC_CHECK_ALWAYS};
OptionListParams gCustom{OPTION_LIST_OPTIONS, 0, 0, OPTION_ENTRY_CUSTOM_EDIT, &gCustomEdit, {nullptr}, nullptr};

UpDownParams gSpin{0};
TrackbarParams gTrack{10, 25, 0};
ScrollBarParams gBar{0, 10};

// The cases address rows by position as well as by id: [0] is 1001, [1] is 1002, [2] is 1003, [3]
// is 1009, [6] is 1006 and [9] is 1010. Add new rows at the end, or those indexes point at other
// controls. The second column must equal the length of the id array beside it, and the ids must
// exist in template 7001.
ControlDescriptor gControls[] = {
    {1001, 1, kOrientation, CONTROL_TYPE_COMBO, nullptr, &kOptionListPlain, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1002, 1, kDuplex, CONTROL_TYPE_LIST, nullptr, &gMarked, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1003, 3, kSettingList, CONTROL_TYPE_LIST, nullptr, &gSettings, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1009, 3, kSwitches, CONTROL_TYPE_LIST, nullptr, &gCheckList, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1004, 1, kCopies, CONTROL_TYPE_NUMERIC_EDIT, nullptr, &gCopiesSlot, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1005, 1, kCopies, CONTROL_TYPE_UP_DOWN, nullptr, &gSpin, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1006, 1, kUserId, CONTROL_TYPE_NUMERIC_EDIT, nullptr, &gUserIdSlot, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1007, 1, kShift, CONTROL_TYPE_TRACKBAR, nullptr, &gTrack, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1008, 1, kShift, CONTROL_TYPE_SCROLL_BAR, nullptr, &gBar, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1010, 1, kPaper, CONTROL_TYPE_COMBO, nullptr, &kOptionListPlain, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1011, 1, kCopies, CONTROL_TYPE_COMBO, nullptr, &gCustom, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
};
constexpr LONG kControlCount = sizeof gControls / sizeof gControls[0];

// A dialog procedure has four fixed parameters, so the page index and the dialog kind are bound
// here. The settings come another way, through the lParam of the page record that Run fills.
INT_PTR CALLBACK TypesPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, kIndex, UI_DIALOG_SHEET_PAGE);
}

std::u16string ListText(HWND box, bool combo, LRESULT at) {
  LRESULT length = SendMessageW(box, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  if (length < 0) return u"<none>";
  // The length excludes the terminating null, yet the control writes one, so the buffer is one
  // character longer. The resize after the call cuts it off again; with it left in, comparisons
  // with literals would fail.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(box, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// No selection is reported as a negative index and becomes an empty string here, so an empty
// result does not tell a missing selection from a selected empty entry.
std::u16string Selected(HWND box, bool combo) {
  LRESULT at = SendMessageW(box, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  return at < 0 ? u"" : ListText(box, combo, at);
}

// Returns the entries in the order the control keeps them, which for a sorted box is not the order
// of insertion. A negative count leaves the loop at once and gives an empty vector.
std::vector<std::u16string> Entries(HWND box, bool combo) {
  std::vector<std::u16string> out;
  LRESULT count = SendMessageW(box, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) out.push_back(ListText(box, combo, i));
  return out;
}

// Takes up to 127 characters and the null; a longer text would be cut. The longest text the cases
// read here has 31 characters.
std::u16string TextOf(HWND window) {
  WCHAR text[128] = {};
  GetWindowTextW(window, text, 128);
  return text;
}

// One sheet session on the sample printer whose page is template 7001.
class TypesSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    kp::reset_ui_driver();
    kp::reset_message_boxes();
    // Held still for the whole case and released at the end of TearDown, so that time does not
    // move on by itself while a sheet runs.
    kp::freeze_clock(true);
    start = InitSettingsSnapshot();
    working = InitSettingsSnapshot();
    ASSERT_TRUE(start && working);
    // Only the start snapshot receives the model's defaults. The working snapshot gets its
    // contents from the copy that ends SetStart, so at least one SetStart call must follow before
    // a sheet is opened.
    ASSERT_TRUE(InitDefaultSettings(printer.model(), Dm(start), start->printerData, printer.name()));
    // A start that differs from the model's defaults where the cases look.
    SetStart(12, 5);
    SetStart(274, 10);
    tables.selections = KeyedListCreate();
    tables.optionStates = KeyedListCreate();
    for (auto& list : sheet.controlData) list = KeyedListCreate();
    pageTables.optionListCache = KeyedListCreate();
    // The table and the session objects below are members of the fixture and are linked by plain
    // pointers. They stay valid while a sheet runs because Run returns before the fixture is
    // destroyed.
    table = ItemTable{gControls, kControlCount, 0, nullptr, nullptr, 0};
    pageTables.slots[kIndex] = &table;
    ui.printer = printer.handle();
    ui.model = printer.model();
    ui.mayChange = 1;
    ui.sheetMode = UI_MODE_DOCUMENT;
    ui.pageTables = &pageTables;
    ui.activePage = -1;
    // The sheet session ties the parts together: printer and tables through ui, the two snapshots,
    // and the selections. Its address is all that a page or dialog is given, so whatever a handler
    // needs must be reachable from here.
    sheet.ui = &ui;
    sheet.working = working;
    sheet.start = start;
    sheet.tables = &tables;
  }
  // The counts are read before the lists are destroyed, as they show whether closing the sheet
  // released what opening it had built. A case that ends a dialog by itself must also release its
  // records, or these checks fail there.
  void TearDown() override {
    EXPECT_EQ(KeyedListCount(pageTables.optionListCache), 0) << "every option list was released";
    EXPECT_EQ(KeyedListCount(tables.selections), 0);
    EXPECT_EQ(KeyedListCount(sheet.controlData[0]), 0) << "the numeric edits' data was freed";
    EXPECT_EQ(KeyedListCount(sheet.controlData[2]), 0) << "the icons were released";
    KeyedListDestroy(&pageTables.optionListCache);
    KeyedListDestroy(&tables.selections);
    KeyedListDestroy(&tables.optionStates);
    for (auto& list : sheet.controlData) KeyedListDestroy(&list);
    FreeSettingsSnapshot(start);
    FreeSettingsSnapshot(working);
    // The fixture never sets this member, so it is null unless the sheet made a snapshot of
    // applied settings. In that case it is freed here with the other two.
    if (sheet.applied) FreeSettingsSnapshot(sheet.applied);
    kp::reset_message_boxes();
    kp::reset_ui_driver();
    kp::freeze_clock(false);
  }

  // The settings block of a snapshot starts with the DEVMODE. The printer's own part is not
  // reached through this pointer; the calls take printerData as a separate argument.
  static PDEVMODEW Dm(SettingsSnapshot* snapshot) { return reinterpret_cast<PDEVMODEW>(snapshot->settings); }
  // A start value in the setting's own type; the working settings begin as a copy.
  void SetStart(WORD id, LONG value) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    // This call serves to learn the setting's type. The value it delivers is dropped: the slot is
    // set to 0 before the new value goes in, so a type narrower than the slot leaves no bytes of
    // the old value behind.
    ASSERT_EQ(DeviceDataGetValue(id, Dm(start), start->printerData, &type, &length, &slot), DEVICE_DATA_OK) << id;
    slot = 0;
    ASSERT_TRUE(StoreTypedValue(type, &slot, &value));
    ASSERT_TRUE(SetSettingValue(id, Dm(start), start->printerData, -1, type, &slot)) << id;
    // Copies the whole start over the working settings. Calls can follow one another, as each copy
    // includes the earlier start values, but a change made in working alone is lost. Call SetStart
    // before Run.
    ASSERT_TRUE(CopySettingsSnapshot(working, start));
  }
  // Reads the setting as a 16-bit number and extends its sign. The shift of -100 is held as 65436
  // in the low word and comes back as -100; without the SHORT cast it would not compare equal.
  LONG Working(WORD id) {
    return static_cast<LONG>(
        static_cast<SHORT>(GetSettingAs(Dm(working), working->printerData, id, SETTING_TYPE_SHORT)));
  }
  LONG Start(WORD id) {
    return static_cast<LONG>(static_cast<SHORT>(GetSettingAs(Dm(start), start->printerData, id, SETTING_TYPE_SHORT)));
  }
  // A setting without text and one with an empty text both give an empty string, so a check
  // against u"" accepts either.
  std::u16string WorkingText(WORD id) {
    auto text = reinterpret_cast<LPCWSTR>(GetSettingAs(Dm(working), working->printerData, id, SETTING_TYPE_TEXT));
    return text ? std::u16string(text) : std::u16string();
  }

  // Runs the sheet; each step runs at an idle point of its modal loop with
  // the page. The last step closes it (Cancel unless it says otherwise).
  INT_PTR Run(std::vector<std::function<void(HWND sheetWindow, HWND page)>> steps) {
    // Steps are queued before the sheet exists and run in order, one at each idle point. That is
    // why the cases send input in one step and check its effect in the next: by then the messages
    // have been handled.
    for (auto& step : steps)
      kp::on_modal_idle(kTitle, [step](HWND sheetWindow) {
        // Asked for anew in each step, because the page window is created only when the sheet runs
        // and no handle is known at the time the steps are registered.
        HWND page = reinterpret_cast<HWND>(SendMessageW(sheetWindow, PSM_GETCURRENTPAGEHWND, 0, 0));
        step(sheetWindow, page);
      });
    PROPSHEETPAGEW record{};
    record.dwSize = sizeof record;
    record.hInstance = GetModuleHandleW(nullptr);
    record.pszTemplate = MAKEINTRESOURCEW(7001);
    record.pfnDlgProc = TypesPageProc;
    // The procedure finds this pointer in the page record it gets when the page is initialised. It
    // leads to the fixture's session, from which the controls read their tables and settings.
    record.lParam = reinterpret_cast<LPARAM>(&sheet);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // The first flag says that ppsp points to page records and not to page handles; without it the
    // address of the record would be taken for a handle. The second leaves out the Apply button.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
    header.pszCaption = kTitle;
    header.nPages = 1;
    header.ppsp = &record;
    // Does not return until a step has closed the sheet; a cancelled sheet returns 0. The two
    // checks after it matter because a step that never ran would take its expectations with it and
    // the case would pass unnoticed.
    INT_PTR result = PropertySheetW(&header);
    EXPECT_EQ(kp::pending_modal_steps(), 0u) << "every step ran";
    EXPECT_TRUE(kp::stall_history().empty()) << "the sheet was closed by the steps";
    return result;
  }
  // Has the signature of a step, so it can be put at the end of a list by name. The page is not
  // needed, since the button belongs to the sheet's window.
  static void Cancel(HWND sheetWindow, HWND) { kp::click(GetDlgItem(sheetWindow, IDCANCEL)); }
  // Escape cancels the sheet where the focus is (a field keeps it).
  static void Escape(HWND, HWND) { kp::press_key(VK_ESCAPE); }

  SamplePrinter printer;
  // The fixture owns both snapshots, from SetUp to TearDown; the sheet session borrows them. The
  // controls write to working, while start is what Cancel brings back.
  SettingsSnapshot* start = nullptr;
  SettingsSnapshot* working = nullptr;
  SheetSession::SelectionTables tables{};
  PageItemTables pageTables{};
  ItemTable table{};
  UiSession ui{};
  SheetSession sheet{};
};

// The row is the type's low word: 0x10001 leaves 1, the combo box, and 0xABCD00000000000C leaves
// 0xC, which is 12, the trackbar. Type 15 lies past the last row with a handler and must give null
// instead of reading on.
TEST(ControlTypeTable, TheLowSixteenBitsPickTheRowTypesZeroAndThreeHaveNone) {
  struct Case {
    ULONGLONG type;
    ControlHandler handler;
  } const cases[] = {
      {0, nullptr},
      {1, ComboBoxHandler},
      {2, ListBoxHandler},
      {3, nullptr},
      {4, NumericEditHandler},
      {5, RadioButtonHandler},
      {6, PushButtonHandler},
      {7, CheckBoxHandler},
      {8, ScrollBarHandler},
      {9, UpDownHandler},
      {10, StaticTextHandler},
      {11, FileNameTextHandler},
      {12, TrackbarHandler},
      {13, ColorButtonHandler},
      {14, GroupHandler},
      {15, nullptr},
      {0x10001, ComboBoxHandler},  // flags above the low 16 bits do not count
      {0xABCD00000000000CULL, TrackbarHandler},
      {0x10003, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(FindControlTypeHandler(c.type), c.handler) << std::hex << c.type;
}

// ---- the handler contract ------------------------------------------------------------------

struct Calls {
  // One entry per handler call, in order: "2:2524" for row 2 and message 2524 from Recorder, "item
  // 3" from ReplacingItem. A row without any handler leaves no entry, which is how the case sees
  // that row 1 was passed over.
  std::vector<std::string> log;
  LONG answer = 0;
  bool callDefault = false;
};
// Global because the handlers are plain functions and the rows give them no parameters. The case
// assigns a fresh record before each round; otherwise the log would grow from one round to the
// next.
Calls gCalls;

// Answers the chosen value for row 2 and 0 for any other row, so row 4 shows whether a later 0
// overwrites an earlier result.
LONG Recorder(CallbackContext* context, UINT message, WPARAM, LPARAM, ControlDescriptor* control, LPVOID) {
  gCalls.log.push_back(std::to_string(control->controlId) + ":" + std::to_string(message));
  return control->controlId == 2 ? gCalls.answer : 0;
}

// Answers 7 in place of the type's behaviour, or passes the call on to the handler stored in the
// context. The -99 stands for a context without one and equals no expected result, so that mistake
// would show.
LONG ReplacingItem(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                   LPVOID params) {
  gCalls.log.push_back("item " + std::to_string(control->controlId));
  if (!gCalls.callDefault) return 7;
  ControlHandler type = CtxGetTypeHandler(context);
  return type ? type(context, message, wParam, lParam, control, params) : -99;
}

// Owner-drawn entries are 15 pixels high, those of the picture lists 26, at
// 96 pixels per inch, scaled by the screen's vertical resolution.
TEST(OwnerDrawItems, EntryHeightsFollowTheListKindAndTheScreen) {
  // The device context is needed just for the resolution. It is given back before the next
  // assertion, because a failing assertion leaves the function at once and would keep it.
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ASSERT_GT(dpi, 0);
  struct Case {
    LONG controlId;
    LONG base;
  } const cases[] = {{1361, 15}, {1371, 15}, {1012, 26}, {1225, 26}, {1079, 26}};
  for (const Case& c : cases) {
    ControlDescriptor control{c.controlId, 0, nullptr, CONTROL_TYPE_LIST, nullptr, nullptr, ITEM_NO_CONTROL,
                              ITEM_NO_STRING, nullptr};
    // MulDiv rounds to the nearest whole number: at 120 pixels per inch, 15 gives 18.75 and so 19.
    // A plain integer division would give 18 and disagree with the expected height.
    EXPECT_EQ(GetOwnerDrawItemHeight(nullptr, &control), MulDiv(c.base, dpi, 96)) << c.controlId;
  }
}

TEST(ControlHandlers, AnItemHandlerReplacesTheTypeHandlerAndReachesItThroughTheContext) {
  CallbackContext context{};
  InitCallbackContext(&context, UI_MSG_VALIDATE, nullptr, nullptr, 1, UI_DIALOG_SHEET_PAGE);
  // A type-3 row and a type-0 row without item handler do nothing; the
  // combo box (no window) answers 0 through its type handler.
  ControlDescriptor rows[] = {
      {1, -1, nullptr, 3, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
      {2, -1, nullptr, 0, Recorder, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
      {3, -1, nullptr, CONTROL_TYPE_COMBO, ReplacingItem, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
      {4, -1, nullptr, 0, Recorder, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
  };
  // Row 2 supplies the first answer. For the validation query a 1 ends the round, so rows 3 and 4
  // are missing from the log. For the broadcast the answers are 5, 7 and 0 and the result is 7:
  // all rows are called, a later result replaces an earlier one, but the closing 0 does not.
  struct Case {
    const char* what;
    UINT message;
    LONG answer;       // of row 2
    bool callDefault;  // row 3 calls the type handler
    LONG expected;
    std::vector<std::string> log;
  } const cases[] = {
      {"the validation query stops at the first objection", UI_MSG_VALIDATE, 1, true, 1, {"2:2526"}},
      {"no objection: every row is asked", UI_MSG_VALIDATE, 0, true, 0, {"2:2526", "item 3", "4:2526"}},
      {"a broadcast answers the last result that differed",
       UI_MSG_REFRESH,
       5,
       false,
       7,
       {"2:2524", "item 3", "4:2524"}},
      {"the default behaviour through the context", UI_MSG_REFRESH, 0, true, 0, {"2:2524", "item 3", "4:2524"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCalls = Calls{};
    gCalls.answer = c.answer;
    gCalls.callDefault = c.callDefault;
    EXPECT_EQ(CallItemHandlers(&context, c.message, 0, 0, rows, 4, 0), c.expected);
    EXPECT_EQ(gCalls.log, c.log);
    EXPECT_EQ(CtxGetTypeHandler(&context), nullptr) << "the stored type handler is cleared afterwards";
  }
}

// ---- option lists ---------------------------------------------------------------------------

TEST_F(TypesSheet, ComboBoxOfOptionsAppliesAKeyedChoiceAndCancelRestoresIt) {
  // Option 1 is Portrait, the first entry. One press of Down must therefore reach the second
  // entry, Landscape, which is stored as 2.
  SetStart(7, 1);
  std::vector<std::u16string> entries;
  EXPECT_EQ(Run({
                [&](HWND, HWND page) {
                  HWND combo = GetDlgItem(page, 1001);
                  entries = Entries(combo, true);
                  EXPECT_EQ(Selected(combo, true), u"Portrait");
                  SetFocus(combo);
                  kp::press_key(VK_DOWN);
                },
                [&](HWND, HWND page) {
                  EXPECT_EQ(Working(7), 2) << "the next option is applied at once";
                  EXPECT_EQ(Selected(GetDlgItem(page, 1001), true), u"Landscape");
                  // The setting list on the page shows the new value.
                  EXPECT_EQ(ListText(GetDlgItem(page, 1003), false, 0), u"Orientation\tLandscape");
                },
                Cancel,
            }),
            0);
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"Portrait", u"Landscape"}));
  EXPECT_EQ(Working(7), 1) << "Cancel brings back the start";
}

TEST_F(TypesSheet, ListOfOptionsMarksConflictsAndMovesByKeys) {
  SetStart(16, 1);
  SetStart(4103, 0);  // no duplex unit
  // Refusing the choice puts up a message box while the sheet is running; the responder answers it
  // with OK. The refusal itself is seen in the settings and the list, not in this answer.
  kp::set_message_box_responder([](const kp::MessageBoxRecord&) { return IDOK; });
  Run({
      [&](HWND, HWND page) {
        HWND list = GetDlgItem(page, 1002);
        EXPECT_EQ(Entries(list, false), (std::vector<std::u16string>{u"Off", u"Long Edge", u"Short Edge"}));
        // Off has no mark; both two-sided options conflict with the missing unit.
        EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 0, 0), 0);
        // The item data carries the mark of an entry, with 0 for none. Comparing entries 1 and 2
        // for equality shows that both use the same icon and that it was not loaded once per
        // entry.
        EXPECT_NE(SendMessageW(list, LB_GETITEMDATA, 1, 0), 0);
        EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), SendMessageW(list, LB_GETITEMDATA, 2, 0))
            << "one cached icon for every conflict mark";
        // The owner-drawn rows show the conflict icon (red) only where it is.
        InvalidateRect(list, nullptr, TRUE);
        kp::WindowCapture picture = kp::capture_window(list);
        RECT client{}, frame{};
        GetClientRect(list, &client);
        GetWindowRect(list, &frame);
        POINT origin{0, 0};
        // Item rectangles count from the client area, the picture from the outer frame. The
        // difference between origin and frame moves one to the other: with a border 2 pixels wide,
        // client x 0 is picture x 2.
        ClientToScreen(list, &origin);
        for (int row = 0; row < 3; ++row) {
          RECT r{};
          ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r)), LB_ERR);
          int red = 0;
          // Looks at the first 24 pixels of the row, where the mark is drawn, and counts those in
          // the icon's red. Points outside the picture are skipped, as part of a row may lie
          // beyond the captured area.
          for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.left + 24 && x < r.right; ++x) {
              int px = x + origin.x - frame.left, py = y + origin.y - frame.top;
              if (px >= 0 && py >= 0 && px < picture.width && py < picture.height && picture.at(px, py) == 0xC80000u)
                ++red;
            }
          EXPECT_EQ(red > 0, row > 0) << "row " << row;
        }
        SetFocus(list);
        // End goes to Short Edge, the last entry, which conflicts with the missing unit. Home in
        // the next step aims at Off, which is already the stored option, so the setting stays at 1
        // there as well.
        kp::press_key(VK_END);
      },
      [&](HWND, HWND page) {
        // The conflict is refused: the setting and the list keep Off.
        EXPECT_EQ(Working(16), 1);
        EXPECT_EQ(Selected(GetDlgItem(page, 1002), false), u"Off");
        EXPECT_FALSE(kp::message_box_history().empty()) << "the conflict was reported";
        kp::press_key(VK_HOME);
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(16), 1);
        EXPECT_EQ(Selected(GetDlgItem(page, 1002), false), u"Off");
      },
      Cancel,
  });
}

TEST_F(TypesSheet, SettingListsShowNameAndValueAndSwitchTheirActiveSetting) {
  SetStart(18, 0);
  Run({
      [&](HWND, HWND page) {
        HWND list = GetDlgItem(page, 1003);
        std::vector<std::u16string> entries = Entries(list, false);
        ASSERT_EQ(entries.size(), 3u);
        // The first 12 characters are the name and its tab, 11 and 1, so the value after them is
        // left open. In the same way 19 characters cover "Two-sided Printing" and the tab further
        // down.
        EXPECT_EQ(entries[0].substr(0, 12), u"Orientation\t");
        EXPECT_EQ(entries[2], u"Layout\tNormal");
        EXPECT_EQ(Selected(list, false), entries[0]) << "the active setting's entry";
        SetFocus(list);
        kp::press_key(VK_DOWN);
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(GetSelectedSettingId(page, &gControls[2]), 16) << "Down moves the active setting only";
        EXPECT_EQ(Selected(GetDlgItem(page, 1003), false).substr(0, 19), u"Two-sided Printing\t");
        // The check list: Space inverts the setting of the entry.
        HWND switches = GetDlgItem(page, 1009);
        EXPECT_EQ(ListText(switches, false, 0), u"Collate\tOff");
        // Space works on the selected entry of the list with the focus. Setting 18 is the first id
        // in kSwitches and so entry 0, whose start value of 0 reads as Off.
        SetFocus(switches);
        kp::press_key(VK_SPACE);
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(18), 1) << "Space turned Collate on";
        EXPECT_EQ(ListText(GetDlgItem(page, 1009), false, 0), u"Collate\tOn");
      },
      Cancel,
  });
  EXPECT_EQ(Working(18), 0);
}

TEST_F(TypesSheet, KeysMoveTheActiveSettingOfASettingList) {
  // With three entries the path is 7, 321, 16, 7, 7, 321, 7, 16, 7. Page Down and Page Up cross
  // the whole list in one press, Right and Left act like Down and Up, and Up on the first entry
  // stays there instead of wrapping to the last.
  struct Move {
    UINT key;
    WORD active;  // after the key
  } const moves[] = {
      {VK_END, 321},  {VK_UP, 16},   {VK_HOME, 7},   {VK_UP, 7} /* outside the list: nothing */,
      {VK_NEXT, 321}, {VK_PRIOR, 7}, {VK_RIGHT, 16}, {VK_LEFT, 7},
  };
  std::vector<WORD> seen;
  std::vector<std::function<void(HWND, HWND)>> steps;
  steps.push_back([](HWND, HWND page) { SetFocus(GetDlgItem(page, 1003)); });
  for (const Move& m : moves) {
    // The key and the reading of its result are two steps, so that the list has handled the key in
    // between. The move is captured by copy and the vector by reference; the vector outlives Run.
    steps.push_back([&seen, m](HWND, HWND) { kp::press_key(m.key); });
    steps.push_back([&seen](HWND, HWND page) { seen.push_back(GetSelectedSettingId(page, &gControls[2])); });
  }
  steps.push_back(Cancel);
  Run(steps);
  ASSERT_EQ(seen.size(), sizeof moves / sizeof moves[0]);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], moves[i].active) << "move " << i;
  EXPECT_EQ(Working(7), Start(7)) << "moving changes no setting";
}

TEST_F(TypesSheet, ASettingListFollowsAnotherControlsChangeWithOrWithoutKeepingItsEntries) {
  for (WORD flags : {WORD{0}, WORD{OPTION_ENTRY_KEEP_ON_CHANGE}}) {
    SCOPED_TRACE(flags);
    // Each round opens a sheet of its own, so the flag is in place before the list is built. It is
    // set back to 0 right after Run and before the assertions, which could leave the function
    // early.
    gSettings.entryFlags = flags;
    SetStart(7, 1);
    std::vector<std::u16string> before, after;
    Run({
        [&](HWND, HWND page) {
          before = Entries(GetDlgItem(page, 1003), false);
          SetFocus(GetDlgItem(page, 1001));
          kp::press_key(VK_DOWN);
        },
        [&](HWND, HWND page) { after = Entries(GetDlgItem(page, 1003), false); },
        Cancel,
    });
    gSettings.entryFlags = 0;
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(before[0], u"Orientation\tPortrait");
    EXPECT_EQ(after[0], u"Orientation\tLandscape");
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
  }
}

TEST_F(TypesSheet, ADoubleClickStepsToTheNextOption) {
  SetStart(16, 1);
  // With the unit missing, Long Edge would be in conflict and refused, as in the case on marks.
  // Installed, it lets the step from option 1 to option 2 go through.
  SetStart(4103, 1);  // the duplex unit is installed
  Run({
      [&](HWND, HWND page) {
        HWND list = GetDlgItem(page, 1002);
        RECT r{};
        SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
        kp::double_click_at(list, POINT{r.left + 30, (r.top + r.bottom) / 2});
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(16), 2) << "from Off to Long Edge";
        EXPECT_EQ(Selected(GetDlgItem(page, 1002), false), u"Long Edge");
      },
      Cancel,
  });
  EXPECT_EQ(Working(16), 1);
}

TEST_F(TypesSheet, SortedComboBoxSelectsByTextAndTheSheetReleasesWhatItBuilt) {
  Run({
      [&](HWND, HWND page) {
        HWND combo = GetDlgItem(page, 1010);
        std::vector<std::u16string> entries = Entries(combo, true);
        ASSERT_GE(entries.size(), 2u);
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
        // The box sorts its entries, so the position of an entry says nothing about its option
        // index. The selection is therefore compared by text: the option index picks the item in
        // the list, and its text must be the one selected. The check for a negative index protects
        // the array access.
        const OptionItemList* list = GetOptionListOfSelection(page, &gControls[9]);
        ASSERT_NE(list, nullptr);
        LONG option = GetSelectedOptionIndex(page, &gControls[9]);
        ASSERT_GE(option, 0);
        EXPECT_EQ(Selected(combo, true), std::u16string(list->items[option].text));
      },
      Cancel,
  });
}

LONG gFillCalls = 0;
BOOL FillTwoEntries(CallbackContext* context, ControlDescriptor* control, OptionListParams*, LONG variant) {
  // Counted before the checks, so a call for another variant counts too. The case asks for at
  // least one call and not for an exact number.
  ++gFillCalls;
  HWND combo = GetDlgItem(CtxGetWindow(context), control->controlId);
  if (variant != OPTION_LIST_COMBO_BOX || !combo) return FALSE;
  // Added in the wrong order on purpose: the expected result "First", "Second" comes from the
  // sorting of the combo box. TRUE reports that the entries were supplied, FALSE that this call
  // filled nothing.
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Second"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"First"));
  return TRUE;
}

TEST_F(TypesSheet, AFillCallbackFillsTheEntriesInsteadOfTheOptionList) {
  OptionListParams own{OPTION_LIST_OPTIONS, 0, 0, OPTION_ENTRY_FILL_CALLBACK, nullptr, {nullptr}, nullptr};
  own.fill = FillTwoEntries;
  LPVOID shared = gControls[9].params;
  // Lends the shared row a local parameter block for the length of one run. The old pointer must
  // be put back before the function ends, or the row would point to an object that no longer
  // exists.
  gControls[9].params = &own;
  gFillCalls = 0;
  std::vector<std::u16string> entries;
  Run({
      [&](HWND, HWND page) { entries = Entries(GetDlgItem(page, 1010), true); },
      Cancel,
  });
  gControls[9].params = shared;
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"First", u"Second"})) << "the sorted combo box, cleared first";
  EXPECT_GE(gFillCalls, 1);
}

// The same procedure as for the page, bound to the next slot and to the modal kind. That slot is
// empty except while the modal dialog case has put its table there.
INT_PTR CALLBACK OrientationDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return TableDialogProc(window, message, wParam, lParam, kIndex + 1, UI_DIALOG_MODAL);
}

TEST_F(TypesSheet, AModalDialogsListIsFilledWhenTheDialogStarts) {
  SetStart(7, 2);
  ControlDescriptor dialogControls[] = {gControls[0]};
  ItemTable dialogTable{dialogControls, 1, 0, nullptr, nullptr, 0};
  // The table is local to this case and holds a copy of row 0. The slot is therefore cleared after
  // the dialog has ended, so that it does not point to a dead object.
  pageTables.slots[kIndex + 1] = &dialogTable;
  std::vector<std::u16string> entries;
  std::u16string selected;
  // The dialog is found by its template number, 7002, and not by a caption. Entries and selection
  // are read inside the step, as the combo box is gone once the dialog has ended.
  kp::on_modal_idle(u"#7002", [&](HWND dialog) {
    HWND combo = GetDlgItem(dialog, 1001);
    entries = Entries(combo, true);
    selected = Selected(combo, true);
    // The dialog's own end, as its buttons make it: the controls hear the
    // reset and its records go.
    CallbackContext context{};
    InitCallbackContext(&context, WM_NOTIFY, dialog, nullptr, kIndex + 1, UI_DIALOG_MODAL);
    NMHDR reset{dialog, 0, static_cast<UINT>(PSN_RESET)};
    // The controls hear the reset first, while their selection records still exist, and the
    // records are released afterwards. TearDown expects the list of selections to be empty, so
    // this step cannot be left out.
    CallItemHandlers(&context, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&reset), dialogControls, 1, 0);
    ReleaseItemSelections(&context, dialogControls, 1);
    EndDialog(dialog, IDOK);
  });
  EXPECT_EQ(DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(7002), nullptr, OrientationDialogProc,
                            reinterpret_cast<LPARAM>(&sheet)),
            IDOK);
  pageTables.slots[kIndex + 1] = nullptr;
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"Portrait", u"Landscape"}));
  EXPECT_EQ(selected, u"Landscape");
}

// ---- numeric edits and range controls -------------------------------------------------------------

TEST_F(TypesSheet, NumberFieldAppliesTypedAndSpunValuesAndRefusesBadText) {
  std::vector<kp::MessageBoxRecord> boxes;
  Run({
      [&](HWND, HWND page) {
        HWND edit = GetDlgItem(page, 1004);
        EXPECT_EQ(TextOf(edit), u"5");
        SetFocus(edit);
        // Selects the whole text, so the typed digits replace the old value. Without it "25" would
        // be joined to the 5 already there.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        kp::type_text(u"25");
        kp::press_key(VK_TAB);
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(12), 25) << "applied when the field lost the focus";
        // The up arrow of the spin: one more.
        HWND spin = GetDlgItem(page, 1005);
        RECT r{};
        GetClientRect(spin, &r);
        // Two pixels below the top edge is inside the upper arrow. The spin shares setting 12 with
        // the number field, so the 25 just applied becomes 26 in both.
        kp::click_at(spin, POINT{r.right / 2, 2});
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(12), 26);
        EXPECT_EQ(TextOf(GetDlgItem(page, 1004)), u"26");
        HWND edit = GetDlgItem(page, 1004);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        kp::type_text(u"1x");
        kp::press_key(VK_TAB);
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(12), 26) << "a text that is no number is refused";
        EXPECT_EQ(TextOf(GetDlgItem(page, 1004)), u"26") << "the field shows the stored value again";
        // Copied before the closing step, so the count covers what the typing caused: one message
        // for "1x" and none for the two accepted changes.
        boxes = kp::message_box_history();
      },
      Cancel,
  });
  EXPECT_EQ(Working(12), 5);
  // The refused text is taken as one above the maximum: the range's message.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"999"), std::u16string::npos)
      << std::string(boxes[0].text.begin(), boxes[0].text.end());
}

TEST_F(TypesSheet, NumberFieldKeepsToTheSettingsRange) {
  kp::set_message_box_responder([](const kp::MessageBoxRecord&) { return IDOK; });
  // The cases run in one sheet and build on each other, so stored is also the value the next case
  // starts from. After 999 the text 1000 is refused and 999 stays; after 7 both 4294967296 and the
  // empty text leave 7. The large number is 2 to the power of 32 and would become 0 if it were cut
  // to 32 bits.
  struct Case {
    const char16_t* typed;
    LONG stored;  // afterwards
    bool message;
  } const cases[] = {
      {u"999", 999, false}, {u"1000", 999, true}, {u"1", 1, false},         {u"0", 1, true}, {u"-3", 1, true},
      {u"+7", 1, true},     {u"7", 7, false},     {u"4294967296", 7, true}, {u"", 7, true},
  };
  // Room for every text of the cases: the range decides, not the field's length.
  const LONG maxChars = gCopiesEdit.maxChars;
  // Ten characters are what the longest text, 4294967296, needs. With the usual 3 the field would
  // cut it and a different number would be checked.
  gCopiesEdit.maxChars = 10;
  std::vector<std::function<void(HWND, HWND)>> steps;
  std::vector<LONG> stored;
  std::vector<size_t> boxes;
  std::vector<std::u16string> shown;
  for (const Case& c : cases) {
    steps.push_back([c](HWND, HWND page) {
      HWND edit = GetDlgItem(page, 1004);
      SetFocus(edit);
      SendMessageW(edit, EM_SETSEL, 0, -1);
      // Typing an empty text sends no keys and would leave the selected value in place, so the
      // field is emptied with Delete instead.
      if (*c.typed)
        kp::type_text(c.typed);
      else
        kp::press_key(VK_DELETE);
      kp::press_key(VK_TAB);
    });
    steps.push_back([&](HWND, HWND page) {
      stored.push_back(Working(12));
      // The history grows over the whole sheet. What counts for a case is the rise since the case
      // before it, which is why the loop after the run carries the earlier size along.
      boxes.push_back(kp::message_box_history().size());
      shown.push_back(TextOf(GetDlgItem(page, 1004)));
    });
  }
  steps.push_back(Cancel);
  Run(steps);
  gCopiesEdit.maxChars = maxChars;
  ASSERT_EQ(stored.size(), sizeof cases / sizeof cases[0]);
  size_t before = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].typed, cases[i].typed + std::char_traits<char16_t>::length(cases[i].typed)));
    EXPECT_EQ(stored[i], cases[i].stored);
    EXPECT_EQ(boxes[i] > before, cases[i].message) << "the range's message";
    const std::string number = std::to_string(cases[i].stored);
    EXPECT_EQ(shown[i], std::u16string(number.begin(), number.end())) << "the field shows what the settings hold";
    before = boxes[i];
  }
}

TEST_F(TypesSheet, TextFieldChecksByItsFlagsAndClasses) {
  struct Case {
    const char16_t* text;
    WORD flags;
    LONG expected;
  } const cases[] = {
      {u"", NUMERIC_TEXT, NUMERIC_READ_INVALID},
      {u"", NUMERIC_TEXT | NUMERIC_EMPTY_OK_CUT_DECIMALS, NUMERIC_READ_VALID},
      {u"0123", NUMERIC_TEXT, NUMERIC_READ_VALID},
      {u"12a", NUMERIC_TEXT, NUMERIC_READ_INVALID},
      {u"1 2", NUMERIC_TEXT, NUMERIC_READ_INVALID},                               // a blank is no digit of the class
      {u"12345678901234567890123456789012", NUMERIC_TEXT, NUMERIC_READ_INVALID},  // 32: more than the 31 bytes
  };
  std::vector<LONG> got;
  const WORD flags = gUserIdEdit.flags;
  const LONG maxChars = gUserIdEdit.maxChars;
  Run({
      [&](HWND, HWND page) {
        // The reading function is called directly here and not from the dialog procedure, so the
        // case fills in the model and the working settings that the check consults.
        CallbackContext context{};
        InitCallbackContext(&context, UI_MSG_VALIDATE, page, GetParent(page), kIndex, UI_DIALOG_SHEET_PAGE);
        context.mayChange = 1;
        context.model = printer.model();
        context.settings = working->settings;
        context.printerData = working->printerData;
        HWND edit = GetDlgItem(page, 1006);
        // Raised above 32, so the case with 32 digits arrives whole and is refused for the
        // setting's 31 bytes and not for the field's length. The text buffer of 41 holds 40
        // characters and the null.
        gUserIdEdit.maxChars = 40;
        SendMessageW(edit, EM_LIMITTEXT, 40, 0);
        for (const Case& c : cases) {
          gUserIdEdit.flags = c.flags;
          SetWindowTextW(edit, c.text);
          WCHAR text[41] = {};
          got.push_back(ReadNumericEditValue(&context, &gControls[6], nullptr, text, &gUserIdEdit, TRUE));
          // Without the check every text is taken.
          EXPECT_EQ(ReadNumericEditValue(&context, &gControls[6], nullptr, text, &gUserIdEdit, FALSE),
                    NUMERIC_READ_VALID);
        }
        // The field's own flags come back first and the text is emptied second. Under those flags
        // an empty text is allowed, so the field is in a valid state again when Escape closes the
        // sheet.
        gUserIdEdit.flags = flags;
        gUserIdEdit.maxChars = maxChars;
        SetWindowTextW(edit, u"");
      },
      Escape,
  });
  ASSERT_EQ(got.size(), sizeof cases / sizeof cases[0]);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].expected) << "case " << i;
}

TEST_F(TypesSheet, ATextFieldRefusesAKeystrokeThatWouldPassItsByteLimit) {
  // More characters than the setting's 31 bytes may hold: the range limits.
  const LONG maxChars = gUserIdEdit.maxChars;
  gUserIdEdit.maxChars = 40;
  // Exactly as many digits as fit. The extra one is an 8 among sevens, so the comparison also
  // shows that the last keystroke was dropped and not an earlier one.
  const std::u16string full(31, u'7');
  Run({
      [&](HWND, HWND page) {
        SetFocus(GetDlgItem(page, 1006));
        kp::type_text(full + u"8");
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(WorkingText(5174), full);
        EXPECT_EQ(TextOf(GetDlgItem(page, 1006)), full) << "the last keystroke was taken back";
      },
      Escape,
  });
  gUserIdEdit.maxChars = maxChars;
}

TEST_F(TypesSheet, HiddenOptionsAndSettingsLeaveTheListsEmpty) {
  Run({
      [&](HWND, HWND page) {
        CallbackContext context{};
        InitCallbackContext(&context, UI_MSG_CANCEL, page, GetParent(page), kIndex, UI_DIALOG_SHEET_PAGE);
        context.mayChange = 1;
        context.model = printer.model();
        context.settings = working->settings;
        context.printerData = working->printerData;
        const OptionItemList* duplex = GetOptionListOfSelection(page, &gControls[1]);
        ASSERT_NE(duplex, nullptr);
        for (LONG i = 0; i < duplex->count; ++i) SetOptionState(page, 16, i, ITEM_STATE_HIDDEN);
        // The handler is called directly with the cancel message, which makes it build the list
        // again from the present states. Hiding an option changes the state alone; the entries on
        // screen follow with this rebuild.
        ListBoxHandler(&context, UI_MSG_CANCEL, 0, 0, &gControls[1], gControls[1].params);
        EXPECT_TRUE(Entries(GetDlgItem(page, 1002), false).empty());
        // Two settings of the setting list hidden: the third alone stays
        // (setting 16 is one the sample model's preset file always shows).
        for (WORD id : {7, 321}) EXPECT_TRUE(SetSettingState(page, id, ITEM_STATE_HIDDEN)) << id;
        ListBoxHandler(&context, UI_MSG_CANCEL, 0, 0, &gControls[2], gControls[2].params);
        EXPECT_EQ(Entries(GetDlgItem(page, 1003), false), (std::vector<std::u16string>{u"Two-sided Printing\tOff"}));
        // All of them hidden: the list says so.
        for (WORD id : {18, 1295, 1335}) EXPECT_TRUE(SetSettingState(page, id, ITEM_STATE_HIDDEN)) << id;
        ListBoxHandler(&context, UI_MSG_CANCEL, 0, 0, &gControls[3], gControls[3].params);
        EXPECT_EQ(Entries(GetDlgItem(page, 1009), false), (std::vector<std::u16string>{u"(No settings)"}));
        // A combo box does not take list-box keys.
        EXPECT_EQ(ComboBoxHandler(&context, WM_VKEYTOITEM, VK_DOWN, 0, &gControls[0], gControls[0].params), -2);
      },
      Cancel,
  });
}

TEST_F(TypesSheet, TheConflictMessageFindsTheNumericEditOfTheSetting) {
  // The expected kind adds up from two properties: 1 for a scale and 2 for a length, so a scaled
  // length is 3. A setting that no numeric edit shows, here 18, gives 4, and the function still
  // returns TRUE.
  struct Case {
    const char* what;
    WORD flags;
    LONG scale;
    WORD setting;
    WORD kind;
  } const cases[] = {
      {"a plain number", NUMERIC_NUMBER, 0, 12, 0},
      {"a scaled number", NUMERIC_NUMBER, 1, 12, 1},
      {"a length in the displayed unit", NUMERIC_NUMBER | NUMERIC_LENGTH, 0, 12, 2},
      {"a scaled length", NUMERIC_NUMBER | NUMERIC_LENGTH, 1, 12, 3},
      {"a setting no edit shows", NUMERIC_NUMBER, 0, 18, 4},
  };
  std::vector<WORD> kinds;
  Run({
      [&](HWND, HWND page) {
        // Flags and scale belong to shared objects of the page in use. They are put back in the
        // same step, before the sheet handles further messages with them.
        const WORD flags = gCopiesEdit.flags;
        for (const Case& c : cases) {
          gCopiesEdit.flags = c.flags;
          gPlainUnit.scale = c.scale;
          DWORD valueId = 99;
          WORD kind = 0;
          EXPECT_TRUE(FindConflictSourceItem(page, 0, c.setting, &valueId, &kind));
          kinds.push_back(kind);
        }
        gCopiesEdit.flags = flags;
        gPlainUnit.scale = 0;
      },
      Cancel,
  });
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i], cases[i].kind) << cases[i].what;
}

TEST_F(TypesSheet, TextFieldIsAppliedAsTypedAndItsCharactersAreCheckedWhenLeft) {
  std::vector<kp::MessageBoxRecord> boxes;
  Run({
      [&](HWND, HWND page) {
        HWND edit = GetDlgItem(page, 1006);
        SetFocus(edit);
        // Stays in the field, unlike the number field's case, which has to leave it before a value
        // is stored. The next step thus sees the text applied while the focus is still there; the
        // check of the characters comes with the Tab after the "a".
        kp::type_text(u"123");
      },
      [&](HWND, HWND) {
        EXPECT_EQ(WorkingText(5174), u"123") << "each keystroke is applied";
        kp::type_text(u"a");
        kp::press_key(VK_TAB);
      },
      [&](HWND, HWND page) {
        boxes = kp::message_box_history();
        EXPECT_EQ(GetFocus(), GetDlgItem(page, 1006)) << "the focus went back to the field";
      },
      Escape,
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Enter digits only.");
  EXPECT_EQ(boxes[0].caption, u"Printer Settings");
  EXPECT_EQ(WorkingText(5174), u"") << "Cancel brings back the empty start";
}

TEST_F(TypesSheet, TrackbarKeysAndVerticalScrollBarArrowsChangeTheValue) {
  Run({
      [&](HWND, HWND page) {
        HWND track = GetDlgItem(page, 1007);
        // Start value 10 from SetUp and the setting's own range of -100 to 100. Right adds one and
        // gives 11; End goes to the upper limit.
        EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 10);
        EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMIN, 0, 0), -100);
        EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMAX, 0, 0), 100);
        SetFocus(track);
        kp::press_key(VK_RIGHT);
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(274), 11);
        kp::press_key(VK_END);
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(274), 100) << "End, followed by the end of the track";
        // Orientation 0: the top arrow of the bar goes up in value. From the
        // maximum nothing changes; first step down with the bottom arrow.
        HWND bar = GetDlgItem(page, 1008);
        RECT r{};
        GetClientRect(bar, &r);
        kp::click_at(bar, POINT{r.right / 2, r.bottom - 2});
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(274), 99) << "the bottom arrow lowers the value";
        HWND bar = GetDlgItem(page, 1008);
        RECT r{};
        GetClientRect(bar, &r);
        // The first click goes from 99 to 100 and the second finds the maximum already reached.
        // The value must stay at 100 and not run past it.
        kp::click_at(bar, POINT{r.right / 2, 2});
        kp::click_at(bar, POINT{r.right / 2, 2});
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(274), 100) << "the top arrow raises it, up to the maximum";
        EXPECT_EQ(SendMessageW(GetDlgItem(page, 1007), TBM_GETPOS, 0, 0), 100) << "the trackbar follows";
      },
      Cancel,
  });
  EXPECT_EQ(Working(274), 10);
}

TEST_F(TypesSheet, DraggingTheTrackbarsThumbAppliesWhereItIsLetGo) {
  Run({
      [&](HWND, HWND page) {
        HWND track = GetDlgItem(page, 1007);
        RECT thumb{}, channel{};
        // Both rectangles are in the trackbar's client coordinates, which the drag takes as they
        // are. Keeping y at the middle of the thumb makes the movement purely horizontal, and the
        // left end of the channel stands for the minimum.
        SendMessageW(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        SendMessageW(track, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
        const LONG y = (thumb.top + thumb.bottom) / 2;
        kp::drag(track, POINT{(thumb.left + thumb.right) / 2, y}, POINT{channel.left, y});
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(274), -100) << "the thumb left at the channel's start";
        EXPECT_EQ(SendMessageW(GetDlgItem(page, 1007), TBM_GETPOS, 0, 0), -100);
      },
      Cancel,
  });
  EXPECT_EQ(Working(274), 10);
}

TEST_F(TypesSheet, AComboBoxsOwnValueIsCheckedAndAppliedWhenItLosesTheFocus) {
  kp::set_message_box_responder([](const kp::MessageBoxRecord&) { return IDOK; });
  std::u16string shown;
  Run({
      [&](HWND, HWND page) {
        HWND combo = GetDlgItem(page, 1011);
        shown = TextOf(combo);
        SetFocus(combo);
        // Selects the whole edit text: the low word is the start, 0, and the high word the end,
        // where -1 means to the last character. The typed number then replaces the old one.
        SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        kp::type_text(u"42");
        kp::press_key(VK_TAB);
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(12), 42) << "the value typed into the combo box";
        EXPECT_EQ(TextOf(GetDlgItem(page, 1004)), u"42") << "the number field follows";
        HWND combo = GetDlgItem(page, 1011);
        SetFocus(combo);
        SendMessageW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        // The range starts at 1, so 0 is refused. The box must go back to the stored 42, not to
        // the 5 the sheet opened with.
        kp::type_text(u"0");
        kp::press_key(VK_TAB);
      },
      [&](HWND, HWND page) {
        EXPECT_EQ(Working(12), 42) << "below the range: refused";
        EXPECT_EQ(TextOf(GetDlgItem(page, 1011)), u"42") << "the combo box shows the stored value again";
      },
      Cancel,
  });
  EXPECT_EQ(shown, u"5");
  EXPECT_EQ(Working(12), 5);
}

// ---- plain functions ----------------------------------------------------------------------

TEST(NumericText, FixedPointRule) {
  // The value is the number times ten for each decimal: "12.3" with 1 decimal is 123, "12" with 2
  // is 1200. Surplus decimals are refused, or cut with the flag, so "1.25" gives 12. Forcing
  // halves turns the first decimal into 0 or 5 and leaves the second: "1.37" gives 107 and "1.87"
  // gives 157. "214748364.7" is the largest LONG; one tenth more is refused.
  struct Case {
    const char* text;
    LONG decimals;
    WORD flags;
    bool valid;
    LONG value;
  } const cases[] = {
      {"12.3", 1, 0, true, 123},
      {"-0.5", 1, 0, true, -5},
      {"12", 2, 0, true, 1200},
      {"12.", 1, 0, true, 120},
      {"1.25", 1, 0, false, 0},
      {"1.25", 1, NUMERIC_EMPTY_OK_CUT_DECIMALS, true, 12},
      {".5", 1, 0, false, 0},
      {"-", 1, 0, false, 0},
      {"1.2.3", 2, 0, false, 0},
      {"1.-2", 2, 0, false, 0},
      {"+1.2", 1, 0, false, 0},
      {"1.37", 2, NUMERIC_FORCE_HALF, true, 107},
      {"1.87", 2, NUMERIC_FORCE_HALF, true, 157},
      {"1.5", 2, NUMERIC_FORCE_HALF, true, 150},
      {"99999999999.0", 1, 0, false, 0},
      {"214748364.7", 1, 0, true, 2147483647},
      {"214748364.8", 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    LONG value = -1;
    // The BOOL is compared with FALSE so that any nonzero answer counts as valid. The value is
    // looked at for valid texts only; what a refused text leaves in it is not part of the rule.
    EXPECT_EQ(ParseFixedPointText(c.text, c.decimals, c.flags, &value) != FALSE, c.valid) << c.text;
    if (c.valid) EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST_F(TypesSheet, LengthsInTheDisplayedUnit) {
  HWND window =
      CreateWindowExW(0, u"#32770", u"Page", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // A page keeps its sheet session in this slot, so a bare window of the dialog class can stand in
  // for one. Through it the function reaches ui, where each case sets the displayed unit.
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(&sheet));
  // Inches divide by 2.54: 25 gives 9.84 and so 10 tenths, 2100 gives 826.77 and so 827. Back
  // again, 827 times 2.54 is 2100.58 and becomes 2101, so the round trip is not exact. For 0x70000
  // + 254 the high word is ignored and 254 gives 100.
  struct Case {
    const char* what;
    WORD unit;
    WORD id;
    LONG direction;
    LONG in;
    BOOL length;
    LONG out;
    LONG decimals;
    bool fixed;
  } const cases[] = {
      {"mm passes unchanged", UI_UNIT_MILLIMETRES, 268, NUMERIC_TO_DISPLAYED, 12, TRUE, 12, 0, false},
      {"inches: tenths, 1 decimal", UI_UNIT_INCHES, 268, NUMERIC_TO_DISPLAYED, 25, TRUE, 10, 1, true},
      {"inches clamp at 1.9", UI_UNIT_INCHES, 269, NUMERIC_TO_DISPLAYED, 90, TRUE, 19, 1, true},
      {"inches clamp at -1.9, sign kept", UI_UNIT_INCHES, 324, NUMERIC_TO_DISPLAYED, -90, TRUE, -19, 1, true},
      {"whole value, half up", UI_UNIT_INCHES, 460, NUMERIC_TO_DISPLAYED, 2100, TRUE, 827, 2, false},
      {"whole value back", UI_UNIT_INCHES, 461, NUMERIC_TO_STORED, 827, TRUE, 2101, 2, false},
      {"negative half up keeps its sign", UI_UNIT_INCHES, 460, NUMERIC_TO_DISPLAYED, -2100, TRUE, -827, 2, false},
      {"mm: 1 decimal", UI_UNIT_MILLIMETRES, 460, NUMERIC_TO_DISPLAYED, 2100, TRUE, 2100, 1, false},
      {"low word only", UI_UNIT_INCHES, 1826, NUMERIC_TO_DISPLAYED, 0x70000 + 254, TRUE, 100, 2, false},
      {"not a length", UI_UNIT_INCHES, 12, NUMERIC_TO_DISPLAYED, 77, FALSE, 77, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.displayedUnit = c.unit;
    // None of the lengths expects 5 decimals, so a 5 left at the end shows that the record was not
    // touched. That is what the row for setting 12 checks, together with FALSE and an unchanged
    // value.
    NumericUnitRecord unit{5, 0};
    NumericEditParams params{static_cast<WORD>(NUMERIC_NUMBER | (c.unit ? 0 : NUMERIC_FIXED_POINT)), 8, nullptr, &unit,
                             0};
    LONG out = 0;
    EXPECT_EQ(PrepareNumericEditFormat(window, c.direction, c.id, SETTING_TYPE_LONG, c.in, &out, &params), c.length);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(unit.decimals, c.decimals);
    // The fixed column is meaningful for these three settings. For the other rows the flag is not
    // examined, and the false in their lines says nothing about it.
    if (c.id == 268 || c.id == 269 || c.id == 324)
      EXPECT_EQ((params.flags & NUMERIC_FIXED_POINT) != 0, c.fixed) << "fixed point in inches only";
  }
  DestroyWindow(window);
}

}  // namespace
