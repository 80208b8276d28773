// The controls of a page on the sample colour model: descriptor access and
// selection records as tables of cases, option lists shared by the windows
// of one session, option states from the constraints and the preset file,
// and ApplyItemChange with each of its results; the combo box type fills
// its window from the option list and turns the user's choice into a change.
#include <gtest/gtest.h>

#include <windows.h>

#include <win/controls.h>

#include <algorithm>
#include <string>
#include <vector>

#include "defaults-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/preset-config.h"
#include "kemaro/ui-driver.h"
#include "kemaro/ui-responder.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"

using namespace defaults_testing;
namespace kp = kemaro::platform;

namespace {

// Exercises the item controls on windows, sessions and buffers that the Sheet fixture wires
// together. The usual path puts settings into s, calls Activate to build the selection records and
// choose their active settings, and then reads the outcome from the records, the windows or s,
// which shares its memory with the working snapshot. Change and the combo box test follow a new
// value through to the list of changed ids. TearDown releases the records of the page windows and
// requires the shared lists to be empty, so a leaked reference fails the test that caused it.
constexpr DWORD kBoth = ITEM_CODE_EVALUATE_BOTH;
// A code is the setting id with the evaluation flags in kBoth added. FindItemSetting takes the
// bare id, such as 16, while GetItemSettingCode returns the code with its flags.
const DWORD kPaper[] = {8 | kBoth};
const DWORD kOrientation[] = {7 | kBoth};
const DWORD kDuplex[] = {16 | kBoth};
// The order matters: position 0 is the setting that activation picks here, 321, and position 1 is
// the duplex setting that kDuplex also names.
const DWORD kLayoutOrDuplex[] = {321 | kBoth, 16 | kBoth};
const DWORD kZoom[] = {306 | kBoth};
const DWORD kButton[] = {0x9001};

// The page: four combo boxes, one with two settings, a control without a
// window, and a button of a pseudo setting.
ControlDescriptor gControls[] = {
    {1001, 1, kPaper, CONTROL_TYPE_COMBO, nullptr, nullptr, 2001, ITEM_NO_STRING, nullptr},
    {1002, 1, kOrientation, CONTROL_TYPE_COMBO, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1003, 1, kDuplex, CONTROL_TYPE_COMBO, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1004, 2, kLayoutOrDuplex, CONTROL_TYPE_COMBO, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {ITEM_NO_CONTROL, 1, kZoom, CONTROL_TYPE_COMBO, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
    {1006, 1, kButton, CONTROL_TYPE_PUSH_BUTTON, nullptr, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING, nullptr},
};
constexpr LONG kControlCount = sizeof gControls / sizeof gControls[0];
// The slot that holds the table and the dialogIndex of the contexts use this one index, so a
// lookup by the context's index arrives at gControls.
constexpr LONG kPageIndex = 1;

// One sheet of the sample printer: its UI session, the main sheet session
// with the working settings, and the windows of its pages.
class Sheet : public ::testing::Test {
 protected:
  void SetUp() override {
    kp::reset_message_boxes();
    // Fills the buffers that the snapshot points to below. A fatal failure here skips the test
    // body, but TearDown still runs.
    ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
    // The snapshot borrows the memory of s. A test can therefore prepare a setting with s.Set and
    // see through s.Get what a control wrote.
    snapshot.settings = s.bytes();
    snapshot.printerData = static_cast<LPBYTE>(s.pd());
    tables.selections = KeyedListCreate();
    tables.optionStates = KeyedListCreate();
    for (auto& list : sheet.controlData) list = KeyedListCreate();
    pageTables.optionListCache = KeyedListCreate();
    table = ItemTable{gControls, kControlCount, 9999, nullptr, nullptr, 0};
    pageTables.slots[kPageIndex] = &table;
    ui.printer = printer.handle();
    ui.model = printer.model();
    ui.mayChange = 1;
    ui.pageTables = &pageTables;
    sheet.ui = &ui;
    sheet.working = &snapshot;
    sheet.tables = &tables;
    // Comes last, so that the session is fully linked before a window carries a pointer to it.
    page = MakePage();
  }
  void TearDown() override {
    for (HWND window : pages) {
      CallbackContext context = ContextOf(window);
      // Goes before DestroyWindow, because the records are looked up by the window in the context.
      // It also runs for windows that were never activated or were released by the test already,
      // so a repeated release must not lower a count twice.
      ReleaseItemSelections(&context, gControls, kControlCount);
      DestroyWindow(window);
    }
    // Counted after all windows have let go and before the lists are destroyed; a reference left
    // over by any window shows up here.
    EXPECT_EQ(KeyedListCount(pageTables.optionListCache), 0) << "every option list was released";
    EXPECT_EQ(KeyedListCount(tables.selections), 0);
    EXPECT_EQ(KeyedListCount(tables.optionStates), 0);
    KeyedListDestroy(&pageTables.optionListCache);
    KeyedListDestroy(&tables.selections);
    KeyedListDestroy(&tables.optionStates);
    for (auto& list : sheet.controlData) KeyedListDestroy(&list);
    kp::reset_message_boxes();
  }

  // A page window of the sheet with the controls' windows.
  HWND MakePage() {
    // The dialog class reserves the window bytes behind DWLP_USER, which the session lookup reads.
    // The page itself is visible because IsWindowVisible on a child also depends on its parents.
    HWND window = CreateWindowExW(0, u"#32770", u"Page", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
    EXPECT_NE(window, nullptr);
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(&sheet));
    // The boxes stand 30 apart: 1003 gets y = 10 + 2 * 30 = 70. For a child window the menu
    // argument carries the control id, which GetDlgItem looks for. The control with
    // ITEM_NO_CONTROL gets no window.
    for (LONG id : {1001, 1002, 1003, 1004})
      CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, 10,
                      10 + (id - 1001) * 30, 200, 200, window, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)),
                      nullptr, nullptr);
    // This is the label that the first descriptor, the paper control, names with 2001.
    CreateWindowExW(0, u"Static", u"label", WS_CHILD | WS_VISIBLE, 220, 10, 150, 20, window,
                    reinterpret_cast<HMENU>(static_cast<LONG_PTR>(2001)), nullptr, nullptr);
    CreateWindowExW(0, u"Button", u"Stamps", WS_CHILD | WS_VISIBLE, 10, 150, 100, 24, window,
                    reinterpret_cast<HMENU>(static_cast<LONG_PTR>(1006)), nullptr, nullptr);
    // TearDown releases and destroys the windows in this list, so a test need not clean up a
    // second page.
    pages.push_back(window);
    return window;
  }

  // Copies mayChange and the buffer pointers at the time of the call. A test that alters
  // ui.mayChange must do so before it asks for a context; the fields not set here stay zero.
  CallbackContext ContextOf(HWND window, UINT message = WM_NOTIFY) {
    CallbackContext context{};
    context.message = message;
    context.window = window;
    context.mayChange = ui.mayChange;
    context.dialogIndex = kPageIndex;
    context.model = printer.model();
    context.settings = snapshot.settings;
    context.printerData = snapshot.printerData;
    context.dialogType = UI_DIALOG_SHEET_PAGE;
    return context;
  }

  // WM_INITDIALOG and PSN_SETACTIVE of a page.
  void Activate(HWND window) {
    // The records must exist before the page becomes active: building them leaves each without an
    // active setting, and OnPageSetActive then chooses one and reads its value. A failed assertion
    // leaves only this helper, so the calling test goes on.
    CallbackContext context = ContextOf(window, WM_INITDIALOG);
    ASSERT_TRUE(BuildItemSelections(&context, gControls, kControlCount));
    context.message = WM_NOTIFY;
    ASSERT_EQ(OnPageSetActive(&context, gControls, kControlCount, FALSE), 1);
  }

  // A change as a control asks for it.
  LONG Change(HWND window, const ControlDescriptor* item, LONG value, std::vector<WORD>* changed = nullptr) {
    CallbackContext context = ContextOf(window, WM_COMMAND);
    // Needs an activated page, since the current value comes from the selection record. Without
    // one the expectation fails and 0 is returned.
    SettingValue* current = GetSelectedSettingValue(window, item);
    EXPECT_NE(current, nullptr);
    if (!current) return 0;
    SETTING_VALUE slot = 0;
    // The new value is stored in the type of the current one, because ApplyItemChange receives a
    // bare slot without a type of its own.
    StoreTypedValue(current->valueType, &slot, &value);
    WORD* ids = nullptr;
    LONG result = ApplyItemChange(&context, item, current, &slot, &ids);
    // The ids end with a zero. They are copied out here because the list is freed before
    // returning.
    if (changed)
      for (WORD* p = ids; p && *p; ++p) changed->push_back(*p);
    // Only a successful change may hand out a list; with any other result the caller has nothing
    // to free.
    if (result != ITEM_CHANGE_CHANGED) EXPECT_EQ(ids, nullptr);
    if (ids) GlobalFree(ids);
    return result;
  }

  std::u16string ComboText(HWND window, LONG id) {
    HWND box = GetDlgItem(window, id);
    LRESULT at = SendMessageW(box, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers -1 when nothing is selected, and that must not be passed on as an
    // index.
    if (at < 0) return u"";
    WCHAR text[256] = {};
    SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return text;
  }

  // The sessions, tables and snapshot refer to one another by address, so they live side by side
  // in the fixture. Each test gets a new fixture and thus starts from fresh ones.
  SamplePrinter printer;
  Settings s;
  SettingsSnapshot snapshot{};
  SheetSession::SelectionTables tables{};
  PageItemTables pageTables{};
  ItemTable table{};
  UiSession ui{};
  SheetSession sheet{};
  HWND page = nullptr;
  std::vector<HWND> pages;
};

TEST(ItemDescriptors, AccessToTheirFields) {
  // Claims three settings but has no code array. The count must then be -1 rather than 3, so that
  // nobody walks a null array.
  const ControlDescriptor noCodes{1, 3, nullptr, CONTROL_TYPE_LIST, nullptr, nullptr, ITEM_NO_CONTROL, -3, nullptr};
  const ControlDescriptor& two = gControls[3];
  struct Case {
    const char* what;
    LONG got;
    LONG expected;
  } const cases[] = {
      {"control id", GetItemControlId(&two), 1004},
      {"no descriptor: id", GetItemControlId(nullptr), 0},
      {"setting count", GetItemSettingCount(&two), 2},
      {"no codes: count", GetItemSettingCount(&noCodes), -1},
      {"no descriptor: count", GetItemSettingCount(nullptr), -1},
      {"code 1", static_cast<LONG>(*GetItemSettingCode(&two, 1)), static_cast<LONG>(16 | kBoth)},
      {"code past the end", GetItemSettingCode(&two, 2) != nullptr, 0},
      {"code before the start", GetItemSettingCode(&two, -1) != nullptr, 0},
      {"type", static_cast<LONG>(GetItemControlType(&two)), CONTROL_TYPE_COMBO},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  // Starts at 9 so that both writes can be seen: 16 is found at position 1, and the failed search
  // for 8 stores 0. Position 0 is also a valid hit, so callers must test the return value.
  LONG position = 9;
  EXPECT_TRUE(FindItemSetting(&two, 16, &position));
  EXPECT_EQ(position, 1);
  EXPECT_FALSE(FindItemSetting(&two, 8, &position));
  EXPECT_EQ(position, 0) << "absent: position 0";
  const ItemTable table{gControls, kControlCount, 0, nullptr, nullptr, 0};
  EXPECT_EQ(GetItemAt(&table, 2), &gControls[2]);
  EXPECT_EQ(GetItemAt(&table, kControlCount), nullptr);
  EXPECT_EQ(FindItemInTable(gControls, kControlCount, 1003), &gControls[2]);
  EXPECT_EQ(FindItemInTable(gControls, kControlCount, 4242), nullptr);
}

// Ten digits do not settle the range by themselves: 4294967295 fits an unsigned target and is
// stored with all bits set, which reads as -1 in a LONG, while 4294967296 is refused. A minus sign
// is allowed for an unsigned target only if the value is zero.
TEST(ParseInt32Text, SignsDigitsAndTheTargetsRange) {
  struct Case {
    const char* text;
    BOOL unsignedTarget;
    BOOL ok;
    LONG value;
  } const cases[] = {
      {"0", FALSE, TRUE, 0},
      {"+17", FALSE, TRUE, 17},
      {"-2147483648", FALSE, TRUE, static_cast<LONG>(0x80000000u)},
      {"2147483647", FALSE, TRUE, 2147483647},
      {"2147483648", FALSE, FALSE, 0},  // beyond a signed target
      {"4294967295", TRUE, TRUE, -1},    // all 32 bits of an unsigned target
      {"4294967296", TRUE, FALSE, 0},
      {"9999999999", TRUE, FALSE, 0},
      {"-1", TRUE, FALSE, 0},            // negative for an unsigned target
      {"-0", TRUE, TRUE, 0},
      {"12345678901", FALSE, FALSE, 0},  // eleven digits
      {"", FALSE, FALSE, 0},
      {"-", FALSE, FALSE, 0},
      {"12a", FALSE, FALSE, 0},
      {" 12", FALSE, FALSE, 0},
  };
  for (const Case& c : cases) {
    // A start value that no case expects, so a parser that reports success without storing
    // anything is caught. After a failure the value is not checked.
    LONG value = 12345;
    EXPECT_EQ(ParseInt32Text(c.text, &value, c.unsignedTarget), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(value, c.value) << c.text;
  }
  LONG value = 0;
  EXPECT_FALSE(ParseInt32Text(nullptr, &value, FALSE));
}

TEST_F(Sheet, SelectionRecordsBeforeAndAfterActivation) {
  const ControlDescriptor& paper = gControls[0];
  const ControlDescriptor& two = gControls[3];
  // Without records: a control of one code shows it, others show none.
  EXPECT_EQ(GetItemSelection(page, &paper), 0);
  EXPECT_EQ(GetItemSelection(page, &two), -1);
  EXPECT_EQ(GetSelectedSettingValue(page, &two), nullptr);

  CallbackContext context = ContextOf(page, WM_INITDIALOG);
  ASSERT_TRUE(BuildItemSelections(&context, gControls, kControlCount));
  // A second record for the same window and control is not made; 2 reports the one that
  // BuildItemSelections left.
  EXPECT_EQ(CreateItemSelection(page, &paper, tables.selections), 2) << "present already";
  // Right after the build a record exists but no setting of the control is chosen yet. This is the
  // state between WM_INITDIALOG and PSN_SETACTIVE.
  EXPECT_EQ(GetItemSelection(page, &two), ITEM_NO_ACTIVE);
  context.message = WM_NOTIFY;
  ASSERT_EQ(OnPageSetActive(&context, gControls, kControlCount, FALSE), 1);
  EXPECT_EQ(ui.activePage, kPageIndex);

  struct Case {
    const ControlDescriptor* item;
    // The last control has the codes 321 and 16 and starts with the first of them, although 16 is
    // active in the third control at the same time.
    WORD activeId;
  } const cases[] = {{&gControls[0], 8}, {&gControls[1], 7}, {&gControls[2], 16}, {&gControls[3], 321}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item->controlId);
    EXPECT_EQ(GetSelectedSettingId(page, c.item), c.activeId);
    SettingValue* value = GetSelectedSettingValue(page, c.item);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(GetSettingValueId(value), c.activeId);
    EXPECT_EQ(ReadTypedInt(value->valueType, &value->value), s.Get(c.activeId)) << "the working value was read";
    // The option index is that of the current value.
    const OptionItemList* list = GetOptionListOfSelection(page, c.item);
    ASSERT_NE(list, nullptr);
    // The option index is a position in the list, not the setting's value. Reading the value back
    // from that position must give the working value again.
    LONG option = GetSelectedOptionIndex(page, c.item);
    ASSERT_GE(option, 0);
    EXPECT_EQ(ReadTypedInt(list->valueType, &list->items[option].value), s.Get(c.activeId));
  }
  // The second argument is a position among the control's codes: with two codes, 1 selects setting
  // 16 and 2 is out of range.
  EXPECT_TRUE(SetItemSelection(page, &two, 1));
  EXPECT_EQ(GetSelectedSettingId(page, &two), 16);
  EXPECT_FALSE(SetItemSelection(page, &two, 2));
  EXPECT_EQ(GetItemOptionIndexAt(page, &two, 5), -1);
  // The combo box shows the current paper, its label the setting's name.
  EXPECT_FALSE(ComboText(page, 1001).empty());
  WCHAR label[64] = {};
  GetWindowTextW(GetDlgItem(page, 2001), label, 64);
  EXPECT_EQ(std::u16string(label).back(), u':') << "the name with the label suffix";
}

TEST_F(Sheet, TwoWindowsShareOneOptionListUntilTheLastLetsGo) {
  Activate(page);
  OptionItemList* first = FindWindowOptionList(page, 8);
  ASSERT_NE(first, nullptr);
  HWND second = MakePage();
  Activate(second);
  // The same pointer, not merely equal contents: the second activation finds the list in the
  // session's cache and adds a reference.
  EXPECT_EQ(FindWindowOptionList(second, 8), first) << "one list for the session";
  auto entry = static_cast<OptionListCacheEntry*>(KeyedListFind(pageTables.optionListCache, 8, 0));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->references, 2);
  CallbackContext context = ContextOf(second);
  ReleaseItemSelections(&context, gControls, kControlCount);
  // The entry can still be read because the first window holds a reference. TearDown drops that
  // one and then expects the cache to be empty.
  EXPECT_EQ(entry->references, 1);
  EXPECT_EQ(FindWindowOptionList(page, 8), first);
  EXPECT_EQ(GetItemSelectionRecord(second, &gControls[0]), nullptr);
  EXPECT_NE(GetItemSelectionRecord(page, &gControls[0]), nullptr) << "the other window keeps its records";
}

TEST_F(Sheet, StatesComeFromTheConstraintsAndThePresetFile) {
  // Set before Activate, so that the option states are worked out with the unit missing.
  s.Set(4103, 0);  // no duplex unit: two-sided is not possible
  Activate(page);
  const OptionItemList* duplex = FindWindowOptionList(page, 16);
  ASSERT_NE(duplex, nullptr);
  // States are asked for by list position, so the option with value 2 is searched first instead of
  // assuming that value and position agree.
  LONG twoSided = -1;
  for (LONG i = 0; i < duplex->count; ++i)
    if (ReadTypedInt(duplex->valueType, &duplex->items[i].value) == 2) twoSided = i;
  ASSERT_GE(twoSided, 0);
  // Starts with a value that neither check expects, so a call that returns TRUE without writing
  // the state would fail.
  WORD state = 0xFFFF;
  ASSERT_TRUE(GetOptionStateInfo(page, 16, twoSided, &state, nullptr));
  EXPECT_EQ(state, 2) << "long-edge duplex conflicts with the missing unit";
  ASSERT_TRUE(GetSettingState(page, 16, &state, nullptr));
  // The conflict belongs to one option only. The setting as a whole keeps state 0, so the user can
  // still choose among the others.
  EXPECT_EQ(state, 0);

  // A preset rule that hides the setting wins over the constraints.
  PresetRule rules[] = {{16, 0, PRESET_FLAG_HIDE}, {7, 0, PRESET_FLAG_DIMOUT}};
  PresetRuleList presets{2, 0, rules, nullptr};
  PresetRuleList* saved = printer.model()->presets;
  // The rules live on this test's stack, so the model's own list must be back before the body ends
  // and TearDown uses the model again. Until then only EXPECT checks are used, since a failing
  // ASSERT would return without restoring it.
  printer.model()->presets = &presets;
  EXPECT_TRUE(GetSettingState(page, 16, &state, nullptr));
  EXPECT_EQ(state, ITEM_STATE_HIDDEN);
  EXPECT_TRUE(GetSettingState(page, 7, &state, nullptr));
  EXPECT_EQ(state, ITEM_STATE_DISABLED);
  CallbackContext context = ContextOf(page);
  // The records exist already, so activating again is enough to bring the windows in line with the
  // new rules; BuildItemSelections is not repeated.
  EXPECT_EQ(OnPageSetActive(&context, gControls, kControlCount, FALSE), 1);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1003))) << "hidden";
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 1002)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1002))) << "shown disabled";
  printer.model()->presets = saved;
  EXPECT_FALSE(GetSettingState(page, 999, &state, nullptr)) << "no state list, no state";
}

TEST_F(Sheet, ValueRangesOfControls) {
  Activate(page);
  CallbackContext context = ContextOf(page);
  LONG low = -1, high = -1;
  // This control has no window, so its range, 7 to 600, is found from the descriptor and its
  // setting alone.
  EXPECT_TRUE(GetItemValueRange(&context, &gControls[4], &low, &high));
  EXPECT_EQ(low, 7);
  EXPECT_EQ(high, 600);
  low = high = -1;
  // TRUE does not mean that a range was stored: for this control low keeps its -1. A caller has to
  // set both bounds before the call to tell the two cases apart.
  EXPECT_TRUE(GetItemValueRange(&context, &gControls[0], &low, &high)) << "a combo box without a range";
  EXPECT_EQ(low, -1);
}

TEST_F(Sheet, ApplyItemChangeResults) {
  // A starting point without conflict: duplex value 1, layout 0 and the duplex unit present. The
  // later change of the layout to 2 is what brings up the question.
  s.Set(16, 1);
  s.Set(321, 0);
  s.Set(4103, 1);
  Activate(page);
  const ControlDescriptor& duplex = gControls[2];
  const ControlDescriptor& layout = gControls[3];

  // The current value: unchanged, nothing written.
  EXPECT_EQ(Change(page, &duplex, 1), ITEM_CHANGE_UNCHANGED);
  // A value that is no option of the list.
  EXPECT_EQ(Change(page, &duplex, 77), ITEM_CHANGE_ERROR);
  EXPECT_EQ(s.Get(16), 1);
  // A change while another one is being applied.
  ui.changeGuard = 1;
  // The guard keeps one change from starting inside another. The test raised it itself, so it also
  // has to clear it.
  EXPECT_EQ(Change(page, &duplex, 2), ITEM_CHANGE_REFUSED);
  ui.changeGuard = 0;
  // A setting the preset file enforces.
  PresetRule rules[] = {{16, 1, PRESET_FLAG_ENFORCED}};
  PresetRuleList presets{1, 0, rules, nullptr};
  PresetRuleList* saved = printer.model()->presets;
  printer.model()->presets = &presets;
  EXPECT_EQ(Change(page, &duplex, 2), ITEM_CHANGE_REFUSED);
  printer.model()->presets = saved;
  EXPECT_EQ(s.Get(16), 1);

  // A conflict the user declines: refused; one the user accepts: changed,
  // with the further settings the model changed.
  kp::script_message_box_answers({IDCANCEL});
  EXPECT_EQ(Change(page, &layout, 2), ITEM_CHANGE_REFUSED);
  EXPECT_EQ(s.Get(321), 0);
  // A guard left standing after a refusal would make the next change fail as well, even though the
  // user accepts it.
  EXPECT_EQ(ui.changeGuard, 0u) << "the guard is cleared on every way out";
  kp::script_message_box_answers({IDOK});
  std::vector<WORD> changed;
  EXPECT_EQ(Change(page, &layout, 2, &changed), ITEM_CHANGE_CHANGED);
  EXPECT_EQ(s.Get(321), 2);
  EXPECT_EQ(s.Get(16), 3);
  // The setting the user changed comes first, then the one that had to follow: duplex went from 1
  // to 3 to suit the new layout.
  EXPECT_EQ(changed, (std::vector<WORD>{321, 16}));
  // One box for each of the two layout changes, so the unchanged, invalid, guarded and enforced
  // attempts before them asked the user nothing.
  EXPECT_EQ(kp::message_box_history().size(), 2u);

  // Arguments.
  CallbackContext context = ContextOf(page);
  WORD* ids = nullptr;
  SETTING_VALUE slot = 2;
  EXPECT_EQ(ApplyItemChange(&context, &duplex, nullptr, &slot, &ids), ITEM_CHANGE_ERROR);
  // The current value here is a valid one, so the error can only come from the null context.
  EXPECT_EQ(ApplyItemChange(nullptr, &duplex, GetSelectedSettingValue(page, &duplex), &slot, &ids), ITEM_CHANGE_ERROR);
}

TEST_F(Sheet, AChoiceInTheComboBoxChangesTheSettingAndRefreshesThePage) {
  s.Set(7, 1);
  Activate(page);
  HWND box = GetDlgItem(page, 1002);
  ASSERT_GE(SendMessageW(box, CB_GETCOUNT, 0, 0), 2);
  // The user picks another orientation: the combo box notifies its dialog,
  // whose dispatch hands the command to the control's type handler.
  LRESULT current = SendMessageW(box, CB_GETCURSEL, 0, 0);
  LRESULT other = current == 0 ? 1 : 0;
  // CB_SETCURSEL sends no notification to the parent, so the test calls the type handler itself
  // with the command that a user's choice would produce.
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(other), 0);
  CallbackContext context = ContextOf(page, WM_COMMAND);
  ControlHandler handler = FindControlTypeHandler(CONTROL_TYPE_COMBO);
  ASSERT_NE(handler, nullptr);
  handler(&context, WM_COMMAND, MAKEWPARAM(1002, CBN_SELENDOK), reinterpret_cast<LPARAM>(box), &gControls[1],
          nullptr);
  ASSERT_EQ(context.pending, 1u);
  ASSERT_NE(context.changed, nullptr);
  EXPECT_EQ(s.Get(7), 2);
  std::vector<WORD> changed;
  for (WORD* p = context.changed; *p; ++p) changed.push_back(*p);
  // Checks that these ids are among the changed ones without fixing their order or ruling out
  // others.
  for (WORD id : {7, 267, 320, 341}) EXPECT_NE(std::find(changed.begin(), changed.end(), id), changed.end()) << id;
  EXPECT_EQ(RevalidatePage(&context, gControls, kControlCount, context.changed), 1);
  // Setting the selection by hand had already moved the box to this entry, so the check shows that
  // the refresh did not move it back.
  EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), other) << "the refreshed page shows the new orientation";
  // The list in the context belongs to whoever made the call. The pointer is cleared so that the
  // calls below cannot reach freed memory through the context.
  GlobalFree(context.changed);
  context.changed = nullptr;

  // Only the labels of the changed settings are composed again.
  HWND label = GetDlgItem(page, 2001);
  // A marker text shows whether the label is written again. It belongs to the paper control,
  // setting 8: a list with only 7 must leave it alone, and one with 8 must replace it.
  SetWindowTextW(label, u"untouched");
  WORD orientationOnly[] = {7, 0};
  EXPECT_EQ(RevalidatePage(&context, gControls, kControlCount, orientationOnly), 1);
  WCHAR text[64] = {};
  GetWindowTextW(label, text, 64);
  EXPECT_EQ(std::u16string(text), u"untouched");
  WORD paper[] = {8, 0};
  EXPECT_EQ(RevalidatePage(&context, gControls, kControlCount, paper), 1);
  GetWindowTextW(label, text, 64);
  EXPECT_NE(std::u16string(text), u"untouched");
}

TEST_F(Sheet, ReadOnlySheetsShowEveryControlDisabled) {
  // Must come before Activate, whose contexts copy this field.
  ui.mayChange = 0;
  // Created before the activation, so that it is present when the controls are disabled. The user
  // must still be able to close a sheet that allows no changes.
  CreateWindowExW(0, u"Button", u"OK", WS_CHILD | WS_VISIBLE, 300, 250, 40, 20, page,
                  reinterpret_cast<HMENU>(static_cast<LONG_PTR>(UI_ID_OK_BUTTON)), nullptr, nullptr);
  Activate(page);
  for (LONG id : {1001, 1002, 1003, 1004}) {
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, id))) << id;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
  }
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, UI_ID_OK_BUTTON)));
}

TEST_F(Sheet, RestoringDefaults) {
  struct Case {
    const char* what;
    BYTE passwordProtected;
    WORD id;
    LONG changed;  // set first
    // -1 stands for the default that InitDefaultSettings produced, which is read in the loop;
    // other values are expected as they are.
    LONG expected;
  } const cases[] = {
      {"the model's default", 0, 16, 2, -1},
      {"a protected printer's resolution", 1, 20, 300, 600},
      {"a protected printer's second resolution", 1, 21, 300, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from fresh defaults, so the protection and the value of the case before do
    // not carry over. The default is read before the setting is overwritten.
    ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
    LONG modelDefault = s.Get(c.id);
    s.Set(5186, c.passwordProtected);
    s.Set(c.id, c.changed);
    // The page was never activated here: restoring works on the buffers passed in and needs no
    // selection records.
    EXPECT_TRUE(RestoreSettingDefault(page, printer.model(), s.dm(), c.id, s.pd()));
    EXPECT_EQ(s.Get(c.id), c.expected < 0 ? modelDefault : c.expected);
  }
  // The protection switches themselves count as restored and stay.
  s.Set(5186, 1);
  // TRUE here does not mean that the value changed: the switch is still 1 afterwards.
  EXPECT_TRUE(RestoreSettingDefault(page, printer.model(), s.dm(), 5186, s.pd()));
  EXPECT_EQ(s.Get(5186), 1);
  EXPECT_FALSE(RestoreSettingDefault(page, nullptr, s.dm(), 16, s.pd()));
}

TEST_F(Sheet, ControlDataByKind) {
  int data = 0;
  // The results differ: 0 for a new entry, 2 for one already present and -1 for a kind outside the
  // range.
  EXPECT_EQ(AddControlData(page, 1, 1001, 5, &data), 0);
  EXPECT_EQ(AddControlData(page, 1, 1001, 5, &data), 2);
  EXPECT_EQ(AddControlData(page, 3, 1001, 5, &data), -1) << "kinds are 0, 1 and 2";
  // The list keeps the address and hands the same pointer back, so the object has to outlive its
  // entry. A lookup under another kind does not find it, even with equal ids.
  EXPECT_EQ(FindControlData(page, 1, 1001, 5), &data);
  EXPECT_EQ(FindControlData(page, 0, 1001, 5), nullptr);
  EXPECT_TRUE(RemoveControlData(page, 1, 1001, 5));
  EXPECT_FALSE(RemoveControlData(page, 1, 1001, 5));
}

}  // namespace
