// The button, text and box control types on a real modal dialog of the
// sample colour model, driven by the test driver as a person would: the
// check box and the radio buttons change the working settings, OK and Cancel
// end the dialog (Cancel without validating), a push button opens a
// sub-dialog or a nested sheet on a copy of the settings and takes back what
// the user left there, the save dialog's answer is checked and written into
// the store-to-file settings, the defaults come back, the colour button
// draws its option's icon, and the unit pair, unit label, range label and a
// control shown by another control's value follow the settings.
#include <gtest/gtest.h>

#include <windows.h>

#include <win/commdlg.h>
#include <win/controls.h>
#include <win/files.h>
#include <win/prsht.h>
#include <win/shell.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "defaults-fixture.h"
#include "kemaro/comdlg-responder.h"
#include "kemaro/shell-driver.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/ui-driver.h"
#include "kemaro/ui-responder.h"
#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/generic-items.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"

using namespace defaults_testing;
namespace kp = kemaro::platform;

namespace {

// Added to the setting number in the code arrays below, so a row's code holds both the number and
// this evaluation flag.
constexpr DWORD kBoth = ITEM_CODE_EVALUATE_BOTH;
// Each index ties together a dialog procedure, the record that opens the dialog and its PageEntry.
// If one of the three differs, TableDialogProc is asked for another page's table.
constexpr LONG kMainIndex = 11, kDetailsIndex = 12, kMoreIndex = 13;
constexpr WORD kCollate = 18, kOrientation = 7, kTwoSided = 16, kColorDetection = 1295;
constexpr WORD kStoreName = 338, kStoreFolder = 1829, kStorePath = 1830;

// A DLGPROC has no parameter for a page index, so each dialog has a small procedure of its own
// that passes its index and its kind on to TableDialogProc. The sheet session comes in separately,
// as the creation parameter given by RunMain.
INT_PTR CALLBACK MainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return TableDialogProc(w, m, wp, lp, kMainIndex, UI_DIALOG_MODAL);
}
INT_PTR CALLBACK DetailsProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return TableDialogProc(w, m, wp, lp, kDetailsIndex, UI_DIALOG_MODAL);
}
// The page of the nested sheet uses UI_DIALOG_NESTED_PAGE where the two dialogs use
// UI_DIALOG_MODAL; its OK and Cancel belong to the sheet around it, so gMore has no rows for them.
INT_PTR CALLBACK MorePageProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return TableDialogProc(w, m, wp, lp, kMoreIndex, UI_DIALOG_NESTED_PAGE);
}

// What the probe on the check box saw: it stands for a control that
// validates (a numeric edit), and answers the validation query as told.
struct Probe {
  // Set by a test before RunMain; while it is true the probe answers 1 to UI_MSG_VALIDATE, and OK
  // leaves the dialog open.
  bool invalid = false;
  // The probe sits on control 1101 alone, so this counts validation rounds of the dialog and not
  // controls: one OK adds 1.
  int validations = 0;
  // One entry for each PSN_KILLACTIVE the control gets, holding the context's leave mode at that
  // moment. An empty vector means that the dialog never got as far as leaving its controls.
  std::vector<LONG> killActiveLeaveModes;
} gProbe;

// Wraps the normal handler of the control type and does not replace it: the type handler runs
// first for each message, so check box 1101 still shows and changes Collate while the probe
// counts. Only the answer to UI_MSG_VALIDATE is the probe's own.
LONG ProbeHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam, ControlDescriptor* control,
                  LPVOID params) {
  LONG result = CtxGetTypeHandler(context)(context, message, wParam, lParam, control, params);
  if (message == UI_MSG_VALIDATE) {
    // The type handler's result is dropped here, so gProbe.invalid alone decides whether this
    // control lets the dialog close.
    ++gProbe.validations;
    return gProbe.invalid ? 1 : 0;
  }
  // lParam is tested before it is read as an NMHDR, because the code can only be looked at through
  // that pointer. The leave mode is copied at once, since the context belongs to the current
  // message.
  if (message == WM_NOTIFY && lParam &&
      reinterpret_cast<const NMHDR*>(lParam)->code == static_cast<UINT>(PSN_KILLACTIVE))
    gProbe.killActiveLeaveModes.push_back(CtxGetLeaveMode(context));
  return result;
}

// Static 1124 is shown only while the orientation radios hold Landscape.
LinkedCondition kLandscapeOnly{1102, kOrientation, 1, 2, ITEM_NO_CONTROL};
// Lets the type handler do its work, then shows or hides the control by kLandscapeOnly. Control
// 1102 names the radio group, setting 7 must be the one that control edits, and the value must be
// 2: with Portrait (1) the text is hidden, and a click on 1103 brings it up.
LONG LandscapeOnlyHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params) {
  LONG result = CtxGetTypeHandler(context)(context, message, wParam, lParam, control, params);
  // Both messages are needed: the refresh sets the state from the current settings, and the
  // notification lets the text follow a change made while the dialog is open.
  if (message == UI_MSG_REFRESH || message == WM_NOTIFY)
    ShowItemByLinkedCondition(context, context->window, control, &kLandscapeOnly);
  return result;
}

// ---- the tables of the three dialogs ----------------------------------------------------

const DWORD kCollateCode[] = {kCollate | kBoth};
const DWORD kOrientationCode[] = {kOrientation | kBoth};
// Paper size, shown by static 1104 as the name of its current option, "A4" in the sample, and not
// as a number.
const DWORD kPaperCode[] = {8 | kBoth};
// Copies, read by RangeLabelItemHandler on static 1123, which builds "Copies (1 - 999 mm):" from
// the setting's name and limits.
const DWORD kCopiesCode[] = {12 | kBoth};
const DWORD kColorDetectionCode[] = {kColorDetection | kBoth};
const DWORD kTwoSidedCode[] = {kTwoSided | kBoth};
// Buttons and texts of codes without rules; the group box shows the state
// of 0x9003 (editing the chosen stamp needs a user stamp: none, so disabled).
const DWORD kFixed[] = {0x9012}, kDetailsCode[] = {0x9013}, kMoreCode[] = {0x9014}, kSaveCode[] = {0x9015},
            kDefaultsCode[] = {0x9016}, kGroupCode[] = {0x9003}, kUnitCode[] = {0x9020}, kUnitLabelCode[] = {0x9021},
            kDocumentCode[] = {0x901A}, kHelpCode[] = {0x901B}, kProfileCode[] = {0x901C};

// The place in this array is the option index, not the value stored: 1103 is at index 1, and
// ticking it stores the value of option 1, which is 2 (Landscape). Reordering the ids would change
// what each radio stands for.
const LONG kOrientationIds[] = {1102, 1103};
// The same block is given to the rows of both radios, so that either of them knows the whole
// group. The leading count must match the id array.
RadioGroupParams kOrientationRadios{2, kOrientationIds};
// Option order again: 1301 is ticked at value 1 (off), and a click on 1302 stores 2.
const LONG kTwoSidedIds[] = {1301, 1302, 1303};
RadioGroupParams kTwoSidedRadios{3, kTwoSidedIds};
StaticTextParams kOptionText{STATIC_TEXT_OPTION, 0};
StaticTextParams kFixedText{STATIC_TEXT_STRING, 30800};
// Used by the rows of 1122 and 1123, which also have an item handler; the block itself names no
// string.
StaticTextParams kStateOnly{STATIC_TEXT_STATE, 0};
// Titled by the name of setting 1295 in the model database.
const SubDialogRecord kDetails{30702, DetailsProc, kDetailsIndex, UI_NO_STRING, kColorDetection};
// The second member of PushButtonParams is read according to the action in the first, so
// PUSH_ACTION_SUB_DIALOG has to come with a SubDialogLink. The same pairing holds for the nested
// sheet, file and document buttons below.
SubDialogLink kDetailsLink{&kDetails, 0, 0};
PushButtonParams kDetailsButton{PUSH_ACTION_SUB_DIALOG, &kDetailsLink};
const SubDialogRecord kMorePages[] = {{30703, MorePageProc, kMoreIndex, UI_NO_STRING, 0}};
// The 1 is the number of records in kMorePages and has to grow with that array.
NestedSheetLink kMoreLink{kMorePages, 1, UI_NO_STRING, 30801, 0};
PushButtonParams kMoreButton{PUSH_ACTION_NESTED_SHEET, &kMoreLink};
FileDialogSpec kSaveSpec{30802,
                         30803,
                         1,
                         8,    // name: the 8 characters of setting 338
                         127,  // folder: setting 1829
                         128,  // path: setting 1830
                         IDS_FILE_TOO_LONG,
                         0,
                         kStoreName,
                         UI_NO_STRING,
                         0,
                         30804,
                         -1,
                         30805,
                         nullptr,
                         kStoreFolder,
                         kStoreName,
                         kStorePath,
                         FILE_CHECK_NAME_LENGTH | FILE_CHECK_DIRECTORY_LENGTH | FILE_CHECK_PATH_LENGTH |
                             FILE_CHECK_STRIP_EXTENSION,
                         nullptr,
                         nullptr};
// The button's parameters as the table uses them; one test also passes them straight to
// RunFileDialog to see its result, which a click does not give back.
PushButtonParams kSaveButton{PUSH_ACTION_SAVE_FILE, &kSaveSpec};
PushButtonParams kDefaultsButton{PUSH_ACTION_DEFAULTS, nullptr};
PushButtonParams kOk{PUSH_ACTION_OK, nullptr};
PushButtonParams kCancel{PUSH_ACTION_CANCEL, nullptr};
ColorButtonParams kIcon{COLOR_BUTTON_ICON, COLOR_BUTTON_APPLY_STATE, 0};
// Not const, unlike most records here: the document test puts another string id into it before
// each dialog, and sets 30810 again at the end.
DocumentReference kDocument{30810};
PushButtonParams kDocumentButton{PUSH_ACTION_DOCUMENT, &kDocument};
PushButtonParams kHelpButton{PUSH_ACTION_HELP, nullptr};
// A colour profile: the callback accepts only names that do not start with "bad".
BOOL AcceptProfile(CallbackContext*, LPCWSTR path, WORD nameOffset, WORD) {
  // rfind with position 0 can match only at the very start, so it gives 0 for "bad.icm", which is
  // refused, and npos for "good.icm", which is accepted. The comparison begins at nameOffset, so a
  // folder whose name starts with "bad" does not matter.
  return std::u16string(path + nameOffset).rfind(u"bad", 0) != 0;
}
// Differs from kSaveSpec in three ways: it has no FILE_CHECK flags, it leaves the decision to
// AcceptProfile, and its name setting is 0, so an accepted file is kept as folder and path alone.
FileDialogSpec kProfileSpec{30807, 30808, 1, 64, 127, 128, UI_NO_STRING, 30806, 0, UI_NO_STRING, 0, UI_NO_STRING, -1,
                            UI_NO_STRING, AcceptProfile, kStoreFolder, 0, kStorePath, 0, nullptr, nullptr};
PushButtonParams kProfileButton{PUSH_ACTION_OPEN_FILE, &kProfileSpec};
// Millimetres first, inches second: 1120 is ticked while the labels say "mm", and a click on 1121
// sets DISPLAYED_UNIT_INCH.
const LONG kUnitIds[] = {1120, 1121};
UnitRadioParams kUnits{2, kUnitIds};

// Short names that keep each table row on one line; they fill the columns for a linked control and
// a string where a row has none.
constexpr LONG N = ITEM_NO_CONTROL, S = ITEM_NO_STRING;
// Tests address rows by position: gMain[7] is the save button 1108, gMain[8] the defaults button
// 1109 and gMain[15] the text 1124. A new row therefore belongs after those, or the indexes must
// be changed with it. Controls 1102, 1103 and 1110 share the orientation setting, so a click on a
// radio also changes the icon. The OK and Cancel rows edit no setting, hence the count -1 and the
// null code array.
ControlDescriptor gMain[] = {
    {1101, 1, kCollateCode, CONTROL_TYPE_CHECK_BOX, ProbeHandler, nullptr, N, S, nullptr},
    {1102, 1, kOrientationCode, CONTROL_TYPE_RADIO, nullptr, &kOrientationRadios, N, S, nullptr},
    {1103, 1, kOrientationCode, CONTROL_TYPE_RADIO, nullptr, &kOrientationRadios, N, S, nullptr},
    {1104, 1, kPaperCode, CONTROL_TYPE_STATIC_TEXT, nullptr, &kOptionText, N, S, nullptr},
    {1105, 1, kFixed, CONTROL_TYPE_STATIC_TEXT, nullptr, &kFixedText, N, S, nullptr},
    {1106, 1, kDetailsCode, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kDetailsButton, N, S, nullptr},
    {1107, 1, kMoreCode, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kMoreButton, N, S, nullptr},
    {1108, 1, kSaveCode, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kSaveButton, N, S, nullptr},
    {1109, 1, kDefaultsCode, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kDefaultsButton, N, S, nullptr},
    {1110, 1, kOrientationCode, CONTROL_TYPE_COLOUR_BUTTON, nullptr, &kIcon, N, S, nullptr},
    {1111, 1, kGroupCode, CONTROL_TYPE_GROUP, nullptr, nullptr, N, S, nullptr},
    {1120, 1, kUnitCode, CONTROL_TYPE_GROUP, UnitRadioItemHandler, &kUnits, N, S, nullptr},
    {1121, 1, kUnitCode, CONTROL_TYPE_GROUP, UnitRadioItemHandler, &kUnits, N, S, nullptr},
    {1122, 1, kUnitLabelCode, CONTROL_TYPE_STATIC_TEXT, UnitLabelItemHandler, &kStateOnly, N, S, nullptr},
    {1123, 1, kCopiesCode, CONTROL_TYPE_STATIC_TEXT, RangeLabelItemHandler, &kStateOnly, N, S, nullptr},
    {1124, 1, kFixed, CONTROL_TYPE_STATIC_TEXT, LandscapeOnlyHandler, &kFixedText, N, S, nullptr},
    {1112, 1, kDocumentCode, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kDocumentButton, N, S, nullptr},
    {1113, 1, kHelpCode, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kHelpButton, N, S, nullptr},
    {1114, 1, kProfileCode, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kProfileButton, N, S, nullptr},
    {UI_ID_OK_BUTTON, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kOk, N, S, nullptr},
    {UI_ID_CANCEL_BUTTON, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kCancel, N, S, nullptr},
};
// OK and Cancel use the same parameter blocks as in the main dialog. What differs is what they
// end: here they decide whether the copy given to the sub-dialog is taken back.
ControlDescriptor gDetails[] = {
    {1201, 1, kColorDetectionCode, CONTROL_TYPE_CHECK_BOX, nullptr, nullptr, N, S, nullptr},
    {UI_ID_OK_BUTTON, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kOk, N, S, nullptr},
    {UI_ID_CANCEL_BUTTON, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &kCancel, N, S, nullptr},
};
ControlDescriptor gMore[] = {
    {1301, 1, kTwoSidedCode, CONTROL_TYPE_RADIO, nullptr, &kTwoSidedRadios, N, S, nullptr},
    {1302, 1, kTwoSidedCode, CONTROL_TYPE_RADIO, nullptr, &kTwoSidedRadios, N, S, nullptr},
    {1303, 1, kTwoSidedCode, CONTROL_TYPE_RADIO, nullptr, &kTwoSidedRadios, N, S, nullptr},
};
// 4242 is the help context of the main dialog; the help button's test expects exactly this number
// back. The row count is computed, so adding a row needs no change here.
ItemTable gMainTable{gMain, sizeof gMain / sizeof gMain[0], 4242, nullptr, nullptr, 0};
ItemTable gDetailsTable{gDetails, sizeof gDetails / sizeof gDetails[0], 0, nullptr, nullptr, 0};
ItemTable gMoreTable{gMore, sizeof gMore / sizeof gMore[0], 0, nullptr, nullptr, 0};
const PageEntry kMainEntry{kMainIndex, &gMainTable, nullptr};
const PageEntry kDetailsEntry{kDetailsIndex, &gDetailsTable, nullptr};
const PageEntry kMoreEntry{kMoreIndex, &gMoreTable, nullptr};
// SetUp passes the length of this array as a plain 3, so a fourth entry needs that call changed as
// well.
const PageEntry* const kEntries[] = {&kMainEntry, &kDetailsEntry, &kMoreEntry};

// ---- the fixture ---------------------------------------------------------------------------

// The UI session of a sheet of the sample printer with the three dialogs in
// its page tables, and the main sheet session whose working settings the
// main dialog edits.
class ButtonDialog : public ::testing::Test {
 protected:
  // The order matters: the settings get their defaults before the snapshot points at them, and the
  // UI session gets its printer, model and page tables before the sheet session is created from
  // it. gProbe and the driver's histories are global, so they are cleared first and one test
  // cannot see another's counts.
  void SetUp() override {
    gProbe = Probe{};
    kp::reset_message_boxes();
    kp::reset_ui_driver();
    kp::reset_common_dialogs();
    kp::reset_shell_history();
    // A failed ASSERT in SetUp makes the framework skip the test body, so no test runs on
    // half-built settings.
    ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
    SettingsSnapshot start{};
    start.settings = s.bytes();
    start.printerData = static_cast<LPBYTE>(s.pd());
    ui.printer = printer.handle();
    ui.model = printer.model();
    ui.mayChange = 1;
    // Kept in the UI session, where TearDown finds both the option list cache and the tables to
    // free.
    ui.pageTables = BuildPageItemTables(kEntries, 3);
    ASSERT_NE(ui.pageTables, nullptr);
    sheet = CreateSheetSession(nullptr, &ui, &start, nullptr);
    ASSERT_NE(sheet, nullptr);
  }
  void TearDown() override {
    // Has to come before the tables are freed, because the cache hangs on them. The dialogs have
    // ended by now, so a list still in the cache is one whose user did not give it back.
    EXPECT_EQ(KeyedListCount(ui.pageTables->optionListCache), 0) << "every option list was released";
    // Freed in the reverse order of creation: the sheet session was made on top of the UI session
    // that holds the page tables. Both calls take the address of the pointer.
    FreeSheetSession(&sheet);
    FreePageItemTables(&ui.pageTables);
    kp::reset_message_boxes();
    kp::reset_ui_driver();
    kp::reset_common_dialogs();
  }

  // Runs the main dialog with the person's steps already queued.
  INT_PTR RunMain() {
    // Blocks until the dialog ends, so a test must queue its steps with OnDialog beforehand, and
    // the last of them has to click OK or Cancel. The result is 1 after OK and 2 after Cancel. The
    // sheet travels as the creation parameter, and that is how the dialog reaches the working
    // settings.
    return DialogBoxParamW(GetResourceModule(), MAKEINTRESOURCEW(30701), nullptr, MainProc,
                           reinterpret_cast<LPARAM>(sheet));
  }
  // Queues one step for the window that match names, either "#" and the template number or the
  // window's title. Tests click in one step and look at the outcome in the next, so that the
  // dialog has worked through the click in between.
  void OnDialog(std::u16string match, kp::ModalStep step) { kp::on_modal_idle(std::move(match), std::move(step)); }
  // Returns void because ASSERT needs it. A missing control ends this function alone; the step
  // that called it goes on.
  static void Click(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    ASSERT_NE(control, nullptr) << "control " << id;
    kp::click(control);
  }
  // A control that does not exist also reads as not ticked, because SendDlgItemMessageW then
  // returns 0.
  static bool Checked(HWND dialog, int id) { return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }
  static std::u16string Text(HWND dialog, int id) {
    // Zeroed, so a missing control gives an empty string; a text of more than 255 characters is
    // cut.
    WCHAR text[256] = {};
    GetDlgItemTextW(dialog, id, text, 256);
    return text;
  }

  // Reads a number from the sheet's working settings, the copy the main dialog edits, and not from
  // the fixture's s. DeviceDataGetValue reports the type in which the setting is stored and
  // ReadTypedInt decodes the slot by it. The result is the stored value, not an option index:
  // Landscape is option 1 but reads as 2.
  LONG Working(WORD id) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    EXPECT_EQ(DeviceDataGetValue(id, reinterpret_cast<PDEVMODEW>(sheet->working->settings),
                                 sheet->working->printerData, &type, &length, &slot),
              DEVICE_DATA_OK)
        << "setting " << id;
    return ReadTypedInt(type, &slot);
  }
  std::u16string WorkingText(WORD id) {
    // The text is copied into the returned string at once, so the result does not change when the
    // settings are written later.
    return reinterpret_cast<LPCWSTR>(
        GetSettingAs(reinterpret_cast<PDEVMODEW>(sheet->working->settings), sheet->working->printerData, id,
                     SETTING_TYPE_TEXT));
  }
  // The caller names the type of the value here, while SetWorkingValue looks it up. SetSettingAs
  // reports success with 0, the opposite of the BOOL functions around it.
  void SetWorking(WORD id, WORD type, int value) {
    ASSERT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(sheet->working->settings), sheet->working->printerData, id,
                           type, value),
              0);
  }

  // A number setting written in its own type.
  void SetWorkingValue(WORD id, LONG value) {
    // The value is read first only to learn the type the setting is stored in; the number read is
    // thrown away.
    auto dm = reinterpret_cast<PDEVMODEW>(sheet->working->settings);
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(DeviceDataGetValue(id, dm, sheet->working->printerData, &type, &length, &slot), DEVICE_DATA_OK);
    // Cleared so that no bytes of the old value stay beside the new one when the type is narrower
    // than the slot.
    slot = 0;
    ASSERT_TRUE(StoreTypedValue(type, &slot, &value));
    ASSERT_TRUE(SetSettingValue(id, dm, sheet->working->printerData, -1, type, &slot));
  }

  SamplePrinter printer;
  Settings s;
  UiSession ui{};
  // Null until SetUp has created the session; the helpers above read through it and can be used
  // only after that.
  SheetSession* sheet = nullptr;
};

TEST_F(ButtonDialog, TheCheckBoxAndTheRadiosShowAndChangeTheirSettings) {
  // The sample's Collate lists Off (option 0) and On (option 1), default On:
  // a ticked box stands for option 0.
  ASSERT_EQ(Working(kCollate), 1);
  ASSERT_EQ(Working(kOrientation), 1);
  // portraitAtStart and landscapeAtStart begin with the opposite of what is expected, so the
  // checks after RunMain fail if the first step did not run.
  bool collateTickedAtStart = true, portraitAtStart = false, landscapeAtStart = true, landscapeTextShown = false;
  bool collateTicked = false, landscape = false;
  OnDialog(u"#30701", [&](HWND dialog) {
    collateTickedAtStart = Checked(dialog, 1101);
    portraitAtStart = Checked(dialog, 1102);
    landscapeAtStart = Checked(dialog, 1103);
    landscapeTextShown = IsWindowVisible(GetDlgItem(dialog, 1124));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1111))) << "no user stamp to edit: the group is disabled";
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1106)));
    // Both clicks are made in one step, and their effects are read in the next: Collate goes from
    // 1 to 0 and the orientation from 1 to 2.
    Click(dialog, 1101);
    Click(dialog, 1103);
  });
  OnDialog(u"#30701", [&](HWND dialog) {
    collateTicked = Checked(dialog, 1101);
    landscape = Checked(dialog, 1103) && !Checked(dialog, 1102);
    EXPECT_EQ(Working(kCollate), 0) << "cleared: option 1 (Off)";
    EXPECT_EQ(Working(kOrientation), 2) << "the second radio: option 1 (Landscape)";
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 1124))) << "shown by the orientation Landscape";
    EXPECT_EQ(Text(dialog, 1104), u"A4") << "the paper's option text";
    EXPECT_EQ(Text(dialog, 1105), u"Fixed text");
    Click(dialog, UI_ID_OK_BUTTON);
  });
  EXPECT_EQ(RunMain(), 1) << "OK ends the dialog with 1";
  EXPECT_TRUE(collateTickedAtStart) << "the default On is option 0";
  EXPECT_TRUE(portraitAtStart);
  EXPECT_FALSE(landscapeAtStart);
  EXPECT_FALSE(landscapeTextShown) << "hidden while Portrait";
  EXPECT_FALSE(collateTicked);
  EXPECT_TRUE(landscape);
  // Read once more after the dialog has gone: OK must leave the values in the working settings.
  EXPECT_EQ(Working(kCollate), 0);
  EXPECT_EQ(Working(kOrientation), 2);
  EXPECT_EQ(gProbe.validations, 1) << "OK asks every control once";
  // A step left in the queue would mean that its window never came up, and that the checks inside
  // it were silently skipped.
  EXPECT_EQ(kp::pending_modal_steps(), 0u);
}

TEST_F(ButtonDialog, OkKeepsADialogWithAnInvalidControlOpenAndCancelNeverValidates) {
  // From here on the probe refuses, so the OK of the first step cannot end the dialog, and the
  // second step finds it still open.
  gProbe.invalid = true;
  OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, UI_ID_OK_BUTTON); });
  OnDialog(u"#30701", [&](HWND dialog) {
    EXPECT_TRUE(IsWindowVisible(dialog)) << "still open after OK";
    // Exactly one query for the one OK; the count must still be 1 after Cancel.
    EXPECT_EQ(gProbe.validations, 1);
    EXPECT_TRUE(gProbe.killActiveLeaveModes.empty()) << "no PSN_KILLACTIVE while a control is invalid";
    Click(dialog, UI_ID_CANCEL_BUTTON);
  });
  EXPECT_EQ(RunMain(), 2) << "Cancel ends the dialog with 2";
  EXPECT_EQ(gProbe.validations, 1) << "Cancel sends no validation query";
  // The whole vector is compared, so this also proves that the refused OK added no entry and that
  // Cancel sent the notification once.
  EXPECT_EQ(gProbe.killActiveLeaveModes, std::vector<LONG>{PUSH_ACTION_CANCEL})
      << "the controls leave the dialog knowing it is a cancel (numeric edits skip their checks)";
}

// The sub-dialog works on a copy; what it leaves comes back whatever it answers.
TEST_F(ButtonDialog, ASubDialogEditsACopyThatComesBackWithOkAndStaysAsItWasWithCancel) {
  struct Case {
    int button;
    LONG expected;
  } const cases[] = {{UI_ID_OK_BUTTON, 1}, {UI_ID_CANCEL_BUTTON, 2}};
  const LONG start = Working(kColorDetection);
  // The tick stands for an option and not for a value: this box is clear at 1 and ticked at 0,
  // while Collate's box is ticked at 1 and clear at 0.
  ASSERT_EQ(start, 1) << "Color Detection is On (option 1): its box is clear";
  for (const Case& c : cases) {
    // The round with OK leaves 0 behind, so each round starts by writing the first value again.
    SetWorking(kColorDetection, SETTING_TYPE_LONG, start);
    bool parentDisabled = false;
    LONG parentValueWhileOpen = -1;
    OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, 1106); });
    OnDialog(u"#30702", [&](HWND details) {
      // The window above the sub-dialog is looked up both as parent and as owner, and one disabled
      // window is enough.
      parentDisabled = !IsWindowEnabled(GetParent(details)) || !IsWindowEnabled(GetWindow(details, GW_OWNER));
      EXPECT_FALSE(Checked(details, 1201));
      WCHAR title[64] = {};
      GetWindowTextW(details, title, 64);
      EXPECT_EQ(std::u16string(title), u"Color Detection") << "the title feature's name";
      Click(details, 1201);
    });
    OnDialog(u"#30702", [&](HWND details) {
      EXPECT_TRUE(Checked(details, 1201));
      // Read after the box was ticked and before the sub-dialog closes, the one moment when the
      // copy (0) and the opener's settings (still 1) differ.
      parentValueWhileOpen = Working(kColorDetection);
      Click(details, c.button);
    });
    OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, UI_ID_OK_BUTTON); });
    EXPECT_EQ(RunMain(), 1);
    EXPECT_TRUE(parentDisabled) << "modal to the opener";
    EXPECT_EQ(parentValueWhileOpen, start) << "the opener's settings do not change while the copy is edited";
    // With OK the copy's 0 arrives in the opener's settings; with Cancel they keep 1, although the
    // box had been ticked.
    EXPECT_EQ(Working(kColorDetection), c.button == UI_ID_OK_BUTTON ? 0 : start) << "button " << c.button;
    EXPECT_EQ(ui.notificationHandled, 1u) << "the main dialog's own OK ran its apply";
    // The record asks for the name of setting 1295 as the title. The number must be gone again, or
    // a later dialog could take the same caption.
    EXPECT_EQ(ui.captionFeature, 0) << "the caption feature is used once";
  }
}

TEST_F(ButtonDialog, ANestedSheetClosedWithCancelLeavesTheSettingsAsTheyWere) {
  struct Case {
    int button;
    LONG expected;
  } const cases[] = {{IDOK, 2}, {IDCANCEL, 1}};
  for (const Case& c : cases) {
    // Both rounds start at 1 (off), so the 2 left by the OK round cannot pass for a result of the
    // Cancel round.
    SetWorking(kTwoSided, SETTING_TYPE_SHORT, 1);
    bool offShown = false;
    OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, 1107); });
    OnDialog(u"More Settings", [&](HWND nested) {
      // The radios are children of the current page, not of the sheet window, so the page must be
      // asked for first. OK and Cancel are on the sheet itself, which is why the next step clicks
      // those through nested.
      HWND page = reinterpret_cast<HWND>(SendMessageW(nested, PSM_GETCURRENTPAGEHWND, 0, 0));
      ASSERT_NE(page, nullptr);
      offShown = Checked(page, 1301);
      Click(page, 1302);
    });
    OnDialog(u"More Settings", [&](HWND nested) {
      HWND page = reinterpret_cast<HWND>(SendMessageW(nested, PSM_GETCURRENTPAGEHWND, 0, 0));
      EXPECT_TRUE(Checked(page, 1302));
      Click(nested, c.button);
    });
    OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, UI_ID_OK_BUTTON); });
    EXPECT_EQ(RunMain(), 1);
    EXPECT_TRUE(offShown) << "the page shows the current value";
    EXPECT_EQ(Working(kTwoSided), c.expected) << "button " << c.button;
  }
}

// Without the duplex unit, two-sided printing conflicts: declining the
// conflict's question keeps the stored value, and every radio of the
// setting shows it again.
TEST_F(ButtonDialog, ARefusedRadioChangeShowsTheStoredValueAgain) {
  // Value 0 takes the duplex unit away and so creates the conflict. SetWorkingValue is used
  // because the test need not know this setting's type.
  SetWorkingValue(4103, 0);
  SetWorking(kTwoSided, SETTING_TYPE_SHORT, 1);
  kp::set_message_box_responder([](const kp::MessageBoxRecord& box) {
    // The low four bits of the flags hold the set of buttons. A yes/no question is answered No, a
    // plain message OK and anything else Cancel, so no conflict question is accepted.
    UINT buttons = box.flags & 0xF;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDNO : buttons == MB_OK ? IDOK : IDCANCEL;
  });
  // Both begin with the opposite of the expected result, so a step that did not run cannot pass.
  bool offAgain = false, longEdge = true;
  OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, 1107); });
  OnDialog(u"More Settings", [&](HWND nested) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(nested, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_NE(page, nullptr);
    Click(page, 1302);
  });
  OnDialog(u"More Settings", [&](HWND nested) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(nested, PSM_GETCURRENTPAGEHWND, 0, 0));
    offAgain = Checked(page, 1301);
    longEdge = Checked(page, 1302);
    // The sheet is closed with OK on purpose: if the refused value had stayed in the copy, it
    // would now come back to the opener and the last check would find 2.
    Click(nested, IDOK);
  });
  OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, UI_ID_OK_BUTTON); });
  EXPECT_EQ(RunMain(), 1);
  EXPECT_FALSE(kp::message_box_history().empty()) << "the conflict was put to the user";
  EXPECT_TRUE(offAgain);
  EXPECT_FALSE(longEdge);
  EXPECT_EQ(Working(kTwoSided), 1);
}

// The store-to-file copy's folder, name (without extension) and path.
TEST_F(ButtonDialog, TheSaveDialogRefusesATooLongNameOpensAgainAndWritesTheAnswer) {
  WCHAR temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  std::u16string folder = std::u16string(temp) + u"prints";
  // The result is not looked at, since the folder may be there from an earlier run.
  CreateDirectoryW(folder.c_str(), nullptr);
  // The answers are used in order. "toolongname" has 11 characters, over the limit of 8, and is
  // refused. "short.prn" has 9 with its extension but 5 without, and it passes, so the limit
  // applies to the name with its extension stripped.
  kp::script_common_dialog_answers({kp::CommonDialogAnswer::file(folder + u"\\toolongname.prn"),
                                    kp::CommonDialogAnswer::file(folder + u"\\short.prn")});
  // One click is enough for both file dialogs: the second opening happens inside the button's own
  // handling and not through another step.
  OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, 1108); });
  OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, UI_ID_OK_BUTTON); });
  EXPECT_EQ(RunMain(), 1);

  auto dialogs = kp::common_dialog_history();
  ASSERT_EQ(dialogs.size(), 2u) << "opened again after the refusal";
  EXPECT_EQ(dialogs[0].kind, kp::CommonDialogRecord::Kind::save);
  EXPECT_EQ(dialogs[0].title, u"Save the Printer File");
  // Masked, so the default flags must all be set while further flags are allowed.
  EXPECT_EQ(dialogs[0].flags & FILE_DIALOG_DEFAULT_FLAGS, static_cast<DWORD>(FILE_DIALOG_DEFAULT_FLAGS));
  auto boxes = kp::message_box_history();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Printer Settings");
  // The numbers come from kSaveSpec: 127 for the folder, 63 as half of it rounded down for
  // double-byte characters, and 8 for the name.
  EXPECT_NE(boxes[0].text.find(u"up to 127 characters (63 double-byte characters), the file name up to 8"),
            std::u16string::npos)
      << std::string(boxes[0].text.begin(), boxes[0].text.end());
  // The three settings keep the same answer in different forms: the name without ".prn", the
  // folder with its closing backslash, and the path complete with the extension.
  EXPECT_EQ(WorkingText(kStoreName), u"short");
  EXPECT_EQ(WorkingText(kStoreFolder), folder + u"\\");
  EXPECT_EQ(WorkingText(kStorePath), folder + u"\\short.prn");
}

TEST_F(ButtonDialog, ACancelledOrFailedFileDialogWritesNothing) {
  struct Case {
    kp::CommonDialogAnswer answer;
    LONG result;
  } const cases[] = {{kp::CommonDialogAnswer::cancel(), FILE_DIALOG_CANCELLED},
                     {kp::CommonDialogAnswer::failure(CDERR_INITIALIZATION), FILE_DIALOG_FAILED}};
  for (const Case& c : cases) {
    kp::script_common_dialog_answers({c.answer});
    LONG result = 0;
    OnDialog(u"#30701", [&](HWND dialog) {
      // The context is built by hand because the test calls RunFileDialog itself. It gets the
      // model and the sheet's working settings, so a wrong write would land where WorkingText
      // looks below.
      CallbackContext context{};
      InitCallbackContext(&context, WM_COMMAND, dialog, nullptr, kMainIndex, UI_DIALOG_MODAL);
      context.model = ui.model;
      context.settings = sheet->working->settings;
      context.printerData = sheet->working->printerData;
      // The descriptor is the row of save button 1108. The return value tells a cancelled dialog
      // from one that failed, though neither may write anything.
      result = RunFileDialog(dialog, &context, &gMain[7], &kSaveButton);
      Click(dialog, UI_ID_CANCEL_BUTTON);
    });
    EXPECT_EQ(RunMain(), 2);
    EXPECT_EQ(result, c.result);
    // The store-to-file texts are empty by default, so empty here means untouched.
    EXPECT_EQ(WorkingText(kStoreName), u"");
    EXPECT_EQ(WorkingText(kStorePath), u"");
  }
}

TEST_F(ButtonDialog, RestoringTheDefaultsBringsThemBackAndReportsNothingWhenTheyAreThere) {
  // The starting values -1 and 9 are not among the expected results, so they show whether the
  // lambda filled the structure.
  struct Seen {
    LONG result = -1;
    DWORD pending = 9;
  } already, changed;
  // Calls the restore function on a context of its own, to read the command result and the pending
  // flag that a click would not show. It can run at any step while the dialog is open.
  auto restore = [&](HWND dialog, Seen* seen) {
    CallbackContext context{};
    InitCallbackContext(&context, WM_COMMAND, dialog, nullptr, kMainIndex, UI_DIALOG_MODAL);
    context.model = ui.model;
    context.mayChange = 1;
    context.settings = sheet->working->settings;
    context.printerData = sheet->working->printerData;
    EXPECT_TRUE(RestoreDefaultSettings(&context, &gMain[8]));
    seen->result = CtxGetCommandResult(&context);
    seen->pending = CtxGetPendingFlag(&context);
    // Clears what the restore recorded in this local context, after the result and the flag have
    // been read from it.
    CtxSetChanges(&context, 0, nullptr, nullptr);
  };
  // Nothing has been changed yet, so this restore finds the defaults in place: the result is 1 and
  // the pending flag 0.
  OnDialog(u"#30701", [&](HWND dialog) { restore(dialog, &already); });
  OnDialog(u"#30701", [&](HWND dialog) {
    Click(dialog, 1101);
    Click(dialog, 1103);
    // The displayed unit is kept in the UI session and not in the settings, so it tests that the
    // restore reaches further than the settings themselves.
    Click(dialog, 1121);
  });
  OnDialog(u"#30701", [&](HWND dialog) {
    EXPECT_EQ(Working(kOrientation), 2);
    EXPECT_EQ(ui.displayedUnit, DISPLAYED_UNIT_INCH);
    // Here the real button is used, after the checks have shown that the clicks of the step before
    // took effect.
    Click(dialog, 1109);
  });
  OnDialog(u"#30701", [&](HWND dialog) {
    EXPECT_TRUE(Checked(dialog, 1102)) << "the radios show the default again";
    EXPECT_TRUE(Checked(dialog, 1101)) << "collate is On again";
    EXPECT_TRUE(Checked(dialog, 1120)) << "the displayed unit is the measurement system's again";
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 1109)) << "the focus returns to the button";
    restore(dialog, &changed);
    Click(dialog, UI_ID_CANCEL_BUTTON);
  });
  EXPECT_EQ(RunMain(), 2);
  EXPECT_EQ(already.result, 1);
  EXPECT_EQ(already.pending, 0u) << "nothing to report";
  // Cancel ended the dialog, yet these are the defaults: the restore had already written them to
  // the working settings.
  EXPECT_EQ(Working(kOrientation), 1);
  EXPECT_EQ(Working(kCollate), 1);
  EXPECT_EQ(ui.displayedUnit, 0);
}

TEST_F(ButtonDialog, TheUnitPairSwitchesTheDisplayedUnitAndTheLabelsFollow) {
  std::u16string before, after, rangeBefore;
  OnDialog(u"#30701", [&](HWND dialog) {
    before = Text(dialog, 1122);
    rangeBefore = Text(dialog, 1123);
    EXPECT_TRUE(Checked(dialog, 1120));
    // The texts are read before this click and again in the next step, since the labels change
    // only in answer to it.
    Click(dialog, 1121);
  });
  OnDialog(u"#30701", [&](HWND dialog) {
    after = Text(dialog, 1122);
    EXPECT_TRUE(Checked(dialog, 1121));
    EXPECT_FALSE(Checked(dialog, 1120));
    Click(dialog, UI_ID_CANCEL_BUTTON);
  });
  EXPECT_EQ(RunMain(), 2);
  EXPECT_EQ(before, u"mm");
  EXPECT_EQ(after, u"inch");
  // The unit stays at inches although the dialog was cancelled: it belongs to the UI session,
  // which Cancel does not set back.
  EXPECT_EQ(ui.displayedUnit, DISPLAYED_UNIT_INCH);
  EXPECT_EQ(rangeBefore, u"Copies (1 - 999 mm):") << "the name, its range and the label suffix";
}

// The colour button paints the button face and the current option's icon
// (the sample's orientation pictures) at its top left corner.
TEST_F(ButtonDialog, TheColourButtonDrawsTheIconOfTheCurrentOption) {
  kp::WindowCapture portrait, landscape;
  int width = 0, height = 0;
  OnDialog(u"#30701", [&](HWND dialog) {
    HWND button = GetDlgItem(dialog, 1110);
    RECT client{};
    GetClientRect(button, &client);
    width = client.right;
    height = client.bottom;
    // Taken before the click on Landscape, so the two captures differ only by the current option.
    portrait = kp::capture_window(button);
    // The pictures are written only when this environment variable names a folder; a normal run
    // leaves no files.
    if (const char* directory = std::getenv("KEMARO_UI_SCREENSHOTS"))
      kp::screenshot(dialog, std::filesystem::path(directory) / "colour-button-portrait.png");
    Click(dialog, 1103);
  });
  OnDialog(u"#30701", [&](HWND dialog) {
    landscape = kp::capture_window(GetDlgItem(dialog, 1110));
    if (const char* directory = std::getenv("KEMARO_UI_SCREENSHOTS"))
      kp::screenshot(dialog, std::filesystem::path(directory) / "colour-button-landscape.png");
    Click(dialog, UI_ID_CANCEL_BUTTON);
  });
  EXPECT_EQ(RunMain(), 2);
  // The button must have the system's icon size in pixels, whatever size the dialog template gave
  // it.
  EXPECT_EQ(width, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(height, GetSystemMetrics(SM_CYICON));
  ASSERT_GT(portrait.width, 0);
  // Equal widths are needed before the captures are compared pixel by pixel with the same
  // coordinates.
  ASSERT_EQ(portrait.width, landscape.width);
  // The 16 x 16 pictures scaled onto the icon: their black frames differ.
  auto dark = [](const kp::WindowCapture& c, int x, int y) { return (c.at(x, y) & 0xFFFFFF) == 0; };
  int differing = 0, darkPortrait = 0;
  for (int y = 0; y < portrait.height; ++y)
    for (int x = 0; x < portrait.width; ++x) {
      // dark() masks off the top byte, so a pixel counts as black by its three colour bytes alone.
      if (dark(portrait, x, y)) ++darkPortrait;
      if (portrait.at(x, y) != landscape.at(x, y)) ++differing;
    }
  // The limit of 20 pixels is far below a whole frame, so the way the picture is scaled does not
  // decide the test, while a button without a picture still fails.
  EXPECT_GT(darkPortrait, 20) << "the picture's frame is drawn";
  EXPECT_GT(differing, 20) << "another option, another icon";
}

// Only an existing document of the kinds the driver ships goes to the shell;
// a program, a shortcut or a missing file is never handed over.
TEST_F(ButtonDialog, ADocumentButtonOpensOnlyAnExistingDocumentOfAKnownKind) {
  // A folder left by an earlier run is accepted; any other failure ends the test, because the
  // files below could not be made.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\KemaroDocs", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  // The four names cover a known kind, a program, an extension in capitals, and a shortcut whose
  // name contains ".pdf" but does not end with it.
  for (const char16_t* name : {u"guide.pdf", u"setup.exe", u"readme.TXT", u"guide.pdf.lnk"}) {
    std::u16string path = std::u16string(u"C:\\KemaroDocs\\") + name;
    // CREATE_ALWAYS makes the files new and empty on each run; the button is judged by name and
    // existence, so no content is needed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  struct Case {
    LONG stringId;
    bool opened;
  } const cases[] = {{30810, true}, {30811, false}, {30812, false}, {30813, true}, {30814, false}};
  for (const Case& c : cases) {
    kp::reset_shell_history();
    // Must be set before RunMain, as the button reads its block when it is clicked.
    kDocument.pathStringId = c.stringId;
    OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, 1112); });
    OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, UI_ID_CANCEL_BUTTON); });
    EXPECT_EQ(RunMain(), 2);
    auto opened = kp::shell_execute_history();
    // ASSERT and not EXPECT, because opened[0] is read next and an empty list would have no such
    // element.
    ASSERT_EQ(opened.size(), c.opened ? 1u : 0u) << "string " << c.stringId;
    if (c.opened) {
      EXPECT_EQ(opened[0].operation, u"open");
      EXPECT_EQ(opened[0].owner, nullptr);
      EXPECT_EQ(opened[0].show, SW_SHOW);
    }
  }
  // The block is shared by the table of all tests in this fixture, so the first string is put
  // back.
  kDocument.pathStringId = 30810;
}

TEST_F(ButtonDialog, TheHelpButtonShowsTheDialogsHelpTopic) {
  // The help file is taken from the UI session, so it must be there before the button is clicked;
  // its name comes back unchanged in the history, marked as HTML help.
  lstrcpyW(ui.helpFile, u"C:\\Drivers\\kemaro.chm");
  OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, 1113); });
  OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, UI_ID_CANCEL_BUTTON); });
  EXPECT_EQ(RunMain(), 2);
  auto help = kp::help_history();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_TRUE(help[0].html);
  EXPECT_EQ(help[0].file, u"C:\\Drivers\\kemaro.chm");
  EXPECT_EQ(help[0].data, 4242u) << "the dialog's help context";
}

// The open dialog starts in the folder the directory setting holds; the
// callback refuses a file, its message is shown and the dialog opens again.
TEST_F(ButtonDialog, TheOpenDialogStartsInTheStoredFolderAndTheCallbackCanRefuseAFile) {
  WCHAR temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  std::u16string folder = std::u16string(temp) + u"profiles";
  CreateDirectoryW(folder.c_str(), nullptr);
  // Stored without a closing backslash, and the dialog must start in exactly this folder. After
  // the choice the setting holds the folder with the backslash, so the last check also shows that
  // it was written again.
  ASSERT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(sheet->working->settings), sheet->working->printerData,
                         kStoreFolder, SETTING_TYPE_TEXT, folder.c_str()),
            0);
  kp::script_common_dialog_answers({kp::CommonDialogAnswer::file(folder + u"\\bad.icm"),
                                    kp::CommonDialogAnswer::file(folder + u"\\good.icm")});
  OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, 1114); });
  OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, UI_ID_OK_BUTTON); });
  EXPECT_EQ(RunMain(), 1);
  auto dialogs = kp::common_dialog_history();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].kind, kp::CommonDialogRecord::Kind::open);
  EXPECT_EQ(dialogs[0].initial_directory, folder);
  auto boxes = kp::message_box_history();
  ASSERT_EQ(boxes.size(), 1u);
  // The first answer, "bad.icm", is refused by AcceptProfile, and this one message separates the
  // two dialogs.
  EXPECT_EQ(boxes[0].text, u"This file is not a colour profile of the printer.");
  EXPECT_EQ(WorkingText(kStorePath), folder + u"\\good.icm");
  EXPECT_EQ(WorkingText(kStoreFolder), folder + u"\\");
}

TEST_F(ButtonDialog, ALinkedConditionLooksAtTheLinkedControlsSettingAndValue) {
  struct Case {
    // The third member tells whether the value counts. With 0 the right control and setting are
    // enough; with 1 the fourth member must also equal the current value, here 1 (Portrait), so 1
    // gives visible and 2 gives hidden.
    LinkedCondition condition;
    BOOL ok;
    BOOL visible;
  } const cases[] = {
      {{1102, kOrientation, 0, 0, N}, TRUE, TRUE},
      {{1102, kOrientation, 1, 1, N}, TRUE, TRUE},
      {{1102, kOrientation, 1, 2, N}, TRUE, FALSE},
      {{1102, 8, 0, 0, N}, TRUE, FALSE},  // another setting: invisible whatever the value
      {{4711, kOrientation, 0, 0, N}, FALSE, FALSE},
  };
  OnDialog(u"#30701", [&](HWND dialog) {
    CallbackContext context{};
    InitCallbackContext(&context, UI_MSG_REFRESH, dialog, nullptr, kMainIndex, UI_DIALOG_MODAL);
    for (const Case& c : cases) {
      // Neither TRUE nor FALSE, so an answer that was not written is noticed.
      BOOL visible = -1;
      EXPECT_EQ(TestLinkedItemCondition(&context, dialog, &gMain[15], &c.condition, &visible), c.ok)
          << c.condition.linkedControlId << "/" << c.condition.settingId;
      // The return value says whether the condition could be tested at all. Control 4711 is not in
      // the table, so that case gives FALSE, and its visibility is not looked at.
      if (c.ok) EXPECT_EQ(visible, c.visible) << c.condition.settingId << " value " << c.condition.value;
    }
    Click(dialog, UI_ID_CANCEL_BUTTON);
  });
  EXPECT_EQ(RunMain(), 2);
}

TEST_F(ButtonDialog, AnOptionListBuiltAgainKeepsItsReferencesAndGetsNewStates) {
  OnDialog(u"#30701", [&](HWND dialog) {
    OptionItemList* before = FindWindowOptionList(dialog, kOrientation);
    ASSERT_NE(before, nullptr);
    // Saved before the refresh, because the list behind the old pointer must not be relied on once
    // it has been built again.
    LONG count = before->count;
    EXPECT_TRUE(RefreshOptionList(dialog, kMainIndex, kOrientation));
    // Looked up again for the same reason. The new list and the state list must both have as many
    // entries as the old one.
    OptionItemList* after = FindWindowOptionList(dialog, kOrientation);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->count, count);
    OptionStateEntry* states = GetOptionStateList(dialog, kOrientation);
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(states->count, count);
    // No row of these tables edits setting 296, so there is no list to build again and the call
    // reports FALSE.
    EXPECT_FALSE(RefreshOptionList(dialog, kMainIndex, 296)) << "no list of this setting in the session";
    // Lets the controls draw on the new list and its states before the click in the same step.
    // TearDown then checks that the rebuilt list is released like any other.
    SendMessageW(dialog, UI_MSG_REFRESH, 0, 0);
    Click(dialog, 1103);
  });
  OnDialog(u"#30701", [&](HWND dialog) { Click(dialog, UI_ID_OK_BUTTON); });
  EXPECT_EQ(RunMain(), 1);
  EXPECT_EQ(Working(kOrientation), 2) << "the radios work on the new list";
}

// ---- functions on their own ---------------------------------------------------------------

TEST(ExpandDirectoryTokens, EachTokenBecomesItsDirectoryAndEndsTheText) {
  WCHAR system[MAX_PATH] = {};
  // The expected texts are built from this machine's own system directory, so the test does not
  // depend on where Windows is installed.
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::u16string sys(system);
  struct Case {
    const char16_t* text;
    bool ok;
    std::u16string expected;
  } const cases[] = {
      {u"%SYSTEM%", true, sys},
      {u"%ICM%", true, sys + u"\\Spool\\Drivers\\Color"},
      {u"%DRIVER%", true, sys + u"\\Spool\\Drivers\\x64\\3"},
      {u"C:\\Out\\%DRIVER%\\ignored", true, u"C:\\Out\\" + sys + u"\\Spool\\Drivers\\x64\\3"},
      {u"C:\\Plain\\Folder", true, u"C:\\Plain\\Folder"},
      {u"%WINDIR%", false, u""},
      {u"%%", false, u""},
      {u"%SYSTEM", false, u""},
      {u"%system%", false, u""},
  };
  for (const Case& c : cases) {
    // Starts null, so the failing cases can check that no buffer was handed out.
    LPWSTR expanded = nullptr;
    EXPECT_EQ(ExpandDirectoryTokens(c.text, &expanded) != FALSE, c.ok) << std::string(c.text, c.text + 8);
    if (c.ok) {
      ASSERT_NE(expanded, nullptr);
      EXPECT_EQ(std::u16string(expanded), c.expected);
    } else {
      EXPECT_EQ(expanded, nullptr);
    }
    // The text is allocated for the caller, who must release it with GlobalFree.
    if (expanded) GlobalFree(expanded);
  }
  LPWSTR none = nullptr;
  // A null text is refused like an unknown token.
  EXPECT_FALSE(ExpandDirectoryTokens(nullptr, &none));
}

TEST(CloneStaticTextParams, OnlyAFixedStringBlockIsCopiedWithItsNewString) {
  const StaticTextParams fixed{STATIC_TEXT_STRING, 30800};
  StaticTextParams* copy = nullptr;
  ASSERT_TRUE(CloneStaticTextParams(&fixed, 30801, &copy));
  EXPECT_EQ(copy->kind, STATIC_TEXT_STRING);
  EXPECT_EQ(copy->stringId, 30801);
  EXPECT_EQ(fixed.stringId, 30800) << "the original block is left alone";
  // The copy is owned by the caller and has its own release function; the block it was made from
  // lives on the stack here and is not touched by it.
  FreeStaticTextParams(copy);
  for (SHORT kind : {STATIC_TEXT_OPTION, STATIC_TEXT_STATE}) {
    const StaticTextParams other{kind, 30800};
    // A dummy that is not null, so the check below proves that a refusal clears the output pointer
    // and does not just leave it alone. The dummy is never read through.
    StaticTextParams* none = reinterpret_cast<StaticTextParams*>(1);
    EXPECT_FALSE(CloneStaticTextParams(&other, 30801, &none)) << kind;
    EXPECT_EQ(none, nullptr);
  }
}

// A user paper's range in inches is rounded to tenths when the model says so
// (capability bit 35), each bound by itself.
TEST_F(ButtonDialog, RangesOfUserPaperSizesInInchesAreRoundedToTenthsEachByItself) {
  // The bounds 986 and 3561 are tenths of a millimetre for setting 5889: 98.6 and 356.1 mm.
  // Divided by 254 they give 3.88 and 14.02 inches, and rounded to tenths 3.90 and 14.00, still
  // printed with two decimals. Setting 12 is no length, so its numbers appear as they are, with 0
  // decimals.
  struct Case {
    WORD setting;
    WORD unit;
    bool roundTenths;
    const char16_t* expected;
    LONG decimals;
  } const cases[] = {
      {5889, DISPLAYED_UNIT_INCH, true, u" (3.90 - 14.00 inch)", 2},
      {5889, DISPLAYED_UNIT_INCH, false, u" (3.88 - 14.02 inch)", 2},
      {5889, DISPLAYED_UNIT_MM, true, u" (98.6 - 356.1 mm)", 1},
      {12, DISPLAYED_UNIT_MM, false, u" (986 - 3561 mm)", 0},
  };
  // The dialog class is used because its windows have the extra bytes that DWLP_USER addresses.
  // The window is not shown and serves only to carry the session.
  HWND window = CreateWindowExW(0, u"#32770", u"Range", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  // FormatDimensionRange gets no session as a parameter, only the window, so the sheet is attached
  // to it here.
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  for (const Case& c : cases) {
    ui.measurementSystem = 1;
    ui.capabilityWords[0] = 0;
    // The words have 32 bits each, so capability 34 is bit 2 of the second word and 35 is bit 3.
    // Bit 34 is set in all cases, so the two inch cases differ by bit 35 alone.
    ui.capabilityWords[1] = (1u << 2) | (c.roundTenths ? 1u << 3 : 0u);  // bits 34 and 35
    WCHAR text[64] = {};
    // Starts at -1, which is no possible count of decimals, so the check below shows that the
    // function has set it.
    LONG decimals = -1;
    ASSERT_TRUE(FormatDimensionRange(window, c.setting, 986, 3561, c.unit, &decimals, text, 64)) << c.setting;
    EXPECT_EQ(std::u16string(text), c.expected) << c.setting << " unit " << c.unit;
    EXPECT_EQ(decimals, c.decimals);
  }
  DestroyWindow(window);
}

}  // namespace
