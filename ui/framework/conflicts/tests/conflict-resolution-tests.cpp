// Conflict resolution on the sample colour model: the handling flags of the
// settings, scaled numbers, the built-in ranges, and changes that conflict,
// resolved through real message boxes whose buttons a responder picks after
// finding the box window, as a person would; a refused change and a failure
// in the middle both leave the working settings as they were.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "defaults-fixture.h"
#include "kemaro/drvcore/conflict-checker.h"
#include "kemaro/drvcore/ddd-file.h"
#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/paper-forms.h"
#include "kemaro/drvcore/setting-values.h"
#include "store-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/ui-driver.h"
#include "kemaro/ui-responder.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/ui-session.h"

using namespace defaults_testing;
namespace kp = kemaro::platform;

namespace {

// Copies a zero-terminated id list into a vector. A null list gives an empty vector, so Handle can
// pass on the pointer it got whether or not a list came back.
std::vector<WORD> Ids(const WORD* ids) {
  std::vector<WORD> out;
  for (; ids && *ids; ++ids) out.push_back(*ids);
  return out;
}

// Lets a test ask for one id without fixing the order of the list or what else is in it.
bool Contains(const std::vector<WORD>& ids, WORD id) {
  for (WORD each : ids)
    if (each == id) return true;
  return false;
}

// A dialog window of a sheet: DWLP_USER holds its sheet session, whose UI
// session carries the printer and the units.
class ConflictSheet : public ::testing::Test {
 protected:
  // The ASSERT macros end SetUp at the first failure, but GoogleTest still calls TearDown after
  // that, so list and window may still be null there. The settings get their defaults first, and
  // the tests then change single values on top of them.
  void SetUp() override {
    kp::reset_message_boxes();
    ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
    ui.printer = printer.handle();
    ui.model = printer.model();
    ui.measurementSystem = 0;
    sheet.ui = &ui;
    window = CreateWindowExW(0, u"#32770", u"Page", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(window, nullptr);
    // The window keeps a bare pointer to a member of the fixture. TearDown destroys the window
    // while sheet and ui still exist, so the pointer does not outlive its target.
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(&sheet));
    list = AllocConflictList();
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override {
    FreeConflictList(list);
    DestroyWindow(window);
    kp::reset_message_boxes();
  }

  // Answers every box by pressing `button` in the box window itself; records
  // what each box offered.
  void Answer(int button) {
    // The responder captures the fixture and appends to offered, so it must not run once the
    // fixture is gone. It returns a value, which is why it uses EXPECT: the ASSERT macros work
    // only in functions that return void.
    kp::set_message_box_responder([this, button](const kp::MessageBoxRecord& box) {
      HWND shown = kp::find_top_level(box.caption, u"#32770");
      EXPECT_NE(shown, nullptr) << "the box is on the screen while it waits";
      // A failed EXPECT does not stop the responder, so without this return the lookups below
      // would run on a null window. 0 is not the id of a button.
      if (!shown) return 0;
      // Notes whether the box has a Cancel button, one entry per box found and in the order shown.
      // The tests read the entries by index.
      offered.push_back(GetDlgItem(shown, IDCANCEL) != nullptr);
      EXPECT_NE(GetDlgItem(shown, button), nullptr) << "the box has the button";
      return button;
    });
  }

  // The verdict of the checker for a change, as a control change gets it.
  void Check(WORD id, WORD type, LONG value) {
    // One list serves the whole test. It is emptied before a check so that conflicts found for an
    // earlier change are not resolved together with this one.
    ClearConflictList(list);
    // Zeroed first so that no bytes of an earlier, wider value remain beside a narrower one such
    // as a WORD or SHORT.
    slot = 0;
    ASSERT_TRUE(StoreTypedValue(type, &slot, &value));
    ConflictContext context{printer.model()->model, printer.model()->partner, s.dm(), s.pd()};
    ASSERT_EQ(CheckConflicts(CONFLICT_MODE_CHECK, printer.handle(), printer.model(), &context, nullptr, id, type,
                             &slot, list, nullptr, 0),
              CONFLICT_OK);
  }

  // Runs the checker and then the resolution on the same slot and list, so HandleSettingConflict
  // sees exactly the value that was checked. The ids handed out are copied before their block is
  // released, and the caller gets a plain vector that needs no freeing.
  WORD Handle(WORD id, WORD type, LONG value, std::vector<WORD>* changedOut = nullptr) {
    Check(id, type, value);
    WORD* changed = nullptr;
    WORD result = HandleSettingConflict(window, printer.handle(), CONFLICT_FROM_CONTROL, printer.model(), s.dm(), s.pd(),
                                        id, type, &slot, &changed, list);
    if (changedOut) *changedOut = Ids(changed);
    // The id list belongs to a completed change. A refusal or a failure has to leave the pointer
    // null, since a caller would otherwise have a block to free.
    if (result != RESOLVE_DONE) EXPECT_EQ(changed, nullptr);
    if (changed) GlobalFree(changed);
    return result;
  }

  // A copy of both buffers, to see that nothing changed.
  std::vector<BYTE> Snapshot() const {
    std::vector<BYTE> all(s.bytes(), s.bytes() + FULL_SETTINGS_BUFFER_BYTES);
    auto pd = static_cast<const BYTE*>(s.pd());
    all.insert(all.end(), pd, pd + PRINTER_DATA_BLOCK_BYTES);
    return all;
  }

  SamplePrinter printer;
  Settings s;
  UiSession ui{};
  SheetSession sheet{};
  HWND window = nullptr;
  ConflictList* list = nullptr;
  // Holds the value of the change. It is a member and not a local of Check because Handle passes
  // its address on after Check has returned.
  SETTING_VALUE slot = 0;
  // Belongs to the fixture and not to the message box history, so kp::reset_message_boxes leaves
  // it alone. A test that wants to count afresh has to clear it.
  std::vector<bool> offered;
};

// The flags can depend on whether the change carries a value: setting 296 gives 0x44 with one and
// 0x24 without, and setting 7 gives 0x84 and 0x1. Setting 16 gives 0x4 both ways.
TEST(ConflictHandlingFlags, RowsOfTheTableAndTheDefault) {
  struct Case {
    WORD id;
    BOOL hasValue;
    WORD flags;
  } const cases[] = {
      {12, TRUE, 0xC},     {263, TRUE, 0x8},   {272, TRUE, 0x10}, {296, TRUE, 0x44}, {296, FALSE, 0x24},
      {321, TRUE, 0x64},   {8, TRUE, 0x44},    {7, TRUE, 0x84},   {7, FALSE, 0x1},   {295, TRUE, 0x84},
      {16, TRUE, 0x4},     {16, FALSE, 0x4},   {36865, FALSE, 0x10},
  };
  for (const Case& c : cases) EXPECT_EQ(ConflictHandlingFlags(c.id, c.hasValue), c.flags) << c.id;
}

// The numeric edit a conflict names decides how its range is shown: a
// scaled value in its displayed form, a length in inches when they are
// displayed, both for a scaled length; a plain number or no edit as stored.
TEST(ConflictSource, TheEditsKindGivesTheRangesForm) {
  struct Case {
    WORD kind;
    WORD flags;
  } const cases[] = {
      {0, 0},
      {1, CONFLICT_RECORD_DISPLAY_FORM},
      {2, CONFLICT_RECORD_INCHES},
      {3, CONFLICT_RECORD_DISPLAY_FORM | CONFLICT_RECORD_INCHES},
      {4, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ConflictRecordFlagsOfSource(c.kind), c.flags) << c.kind;
}

// The divisor sets the number of decimals: 1205 by 100 is 12 with remainder 5, padded to "12.05".
// For -5 by 10 the whole part is 0 and has no sign of its own, so the minus must be written
// separately to get "-0.5". The integral flag drops the decimals, 600 by 10 giving "60", and a
// DWORD is read without sign, so -1 becomes 4294967295.
TEST(FormatScaledNumber, DivisorsSignsAndPadding) {
  struct Case {
    LONG value;
    WORD divisor;
    WORD type;
    BOOL integral;
    const char16_t* text;
  } const cases[] = {
      {1205, 100, SETTING_TYPE_LONG, FALSE, u"12.05"}, {1200, 100, SETTING_TYPE_LONG, FALSE, u"12.00"},
      {-15, 10, SETTING_TYPE_SHORT, FALSE, u"-1.5"},   {-5, 10, SETTING_TYPE_SHORT, FALSE, u"-0.5"},
      {105, 100, SETTING_TYPE_WORD, FALSE, u"1.05"},   {7, 1, SETTING_TYPE_WORD, FALSE, u"7"},
      {-7, 1, SETTING_TYPE_LONG, FALSE, u"-7"},        {600, 10, SETTING_TYPE_LONG, TRUE, u"60"},
      {-1, 1, SETTING_TYPE_DWORD, FALSE, u"4294967295"},
  };
  for (const Case& c : cases) {
    WCHAR out[32] = {};
    ASSERT_TRUE(FormatScaledNumber(c.value, c.divisor, c.type, c.integral, out, 32));
    EXPECT_EQ(std::u16string(out), c.text) << c.value << " / " << c.divisor;
  }
  // The text "1" would fit into four characters, yet the call refuses the buffer. Callers have to
  // offer more room than the number itself takes; the other cases use 32.
  WCHAR tiny[4];
  EXPECT_FALSE(FormatScaledNumber(1, 1, SETTING_TYPE_LONG, FALSE, tiny, 4));
}

// Both ends belong to the range: 7 and -900 are accepted, while 6, 601 and 901 are asked about.
// For setting 310 the stored number is ten times the one shown, so 901 stands for 90.1 and lies
// outside the -90 to 90 that the record reports with divisor 10.
TEST_F(ConflictSheet, BuiltInRangesFillTheMessageRecord) {
  ConflictContext context{printer.model()->model, printer.model()->partner, s.dm(), s.pd()};
  struct Case {
    WORD id;
    LONG value;
    WORD result;
    LONG minimum, maximum;
    WORD divisor;
  } const cases[] = {
      {306, 601, RESOLVE_ASK, 7, 600, 1}, {306, 7, RESOLVE_ACCEPT, 0, 0, 0},  {306, 6, RESOLVE_ASK, 7, 600, 1},
      {385, 45, RESOLVE_ASK, 5, 24, 1},   {359, 24, RESOLVE_ACCEPT, 0, 0, 0}, {310, 901, RESOLVE_ASK, -90, 90, 10},
      {310, -900, RESOLVE_ACCEPT, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ConflictMessageRecord record{};
    record.controlFlags = CONFLICT_RECORD_BUILTIN_RANGES;
    // The change carries a pointer to its value and the case table is const, so the call gets a
    // local copy.
    LONG value = c.value;
    SettingChange change{c.id, SETTING_TYPE_LONG, &value};
    WORD kind = 0;
    EXPECT_EQ(CheckValueRange(&context, &change, &record, &kind), c.result) << c.id << " = " << c.value;
    // The zeros in the rows that expect RESOLVE_ACCEPT are fillers. The record is examined only
    // when the user would be asked.
    if (c.result != RESOLVE_ASK) continue;
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(record.minimum, c.minimum);
    EXPECT_EQ(record.maximum, c.maximum);
    EXPECT_EQ(record.divisor, c.divisor);
    EXPECT_EQ(record.integral, 1u);
    EXPECT_EQ(std::u16string(record.text), c.id == 310 ? u"Angle (degrees)" : u"Value");
  }
  // No value: nothing to check.
  SettingChange none{306, SETTING_TYPE_LONG, nullptr};
  ConflictMessageRecord record{};
  WORD kind = 0;
  EXPECT_EQ(CheckValueRange(&context, &none, &record, &kind), RESOLVE_REFUSED);
}

// A booklet printed on one side: the model changes the duplex setting with
// it. The user is asked once; OK makes both changes, Cancel neither.
TEST_F(ConflictSheet, AConflictWithAutomaticChangesAsksAndBothAnswersHold) {
  // Setting 16 at 1 is the "Off" in the expected text, and 321 at 2 is "Booklet". The starting
  // values matter because the test expects 16 to move from 1 to 3 as a side effect.
  s.Set(16, 1);
  s.Set(321, 0);
  // Taken after the two Set calls, so a difference can come only from the handling of the change.
  const std::vector<BYTE> before = Snapshot();

  Answer(IDCANCEL);
  EXPECT_EQ(Handle(321, SETTING_TYPE_WORD, 2), RESOLVE_REFUSED);
  EXPECT_EQ(Snapshot(), before) << "declined: the working settings are as they were";
  ASSERT_EQ(kp::message_box_history().size(), 1u);

  // Clears the history so that the single box counted below is the one answered with OK. The entry
  // in offered from the cancelled round stays, which is why two are expected there.
  kp::reset_message_boxes();
  Answer(IDOK);
  std::vector<WORD> changed;
  EXPECT_EQ(Handle(321, SETTING_TYPE_WORD, 2, &changed), RESOLVE_DONE);
  EXPECT_EQ(s.Get(321), 2);
  EXPECT_EQ(s.Get(16), 3) << "the constraint's action: two-sided, short edge";
  EXPECT_TRUE(Contains(changed, 321));
  EXPECT_TRUE(Contains(changed, 16));
  auto boxes = kp::message_box_history();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Printer Settings");
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
  EXPECT_NE(boxes[0].text.find(u"These settings will be changed:"), std::u16string::npos) << "the change lines";
  // The first block lists the settings in the way with their present values, the second the
  // settings to be changed with their new values. Setting 16 therefore appears twice, as "Off" and
  // as "Short Edge".
  EXPECT_EQ(boxes[0].text,
            u"Layout cannot be set to \"Booklet\" together with these settings:\n\tTwo-sided Printing: Off\n\n"
            u"These settings will be changed:\n\tTwo-sided Printing: Short Edge\n\nDo you want to continue?");
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_TRUE(offered[0] && offered[1]) << "both boxes offered Cancel";
  EXPECT_EQ(boxes[0].owner, window);
}

TEST_F(ConflictSheet, AConflictWithoutARemedyIsShownAndRefused) {
  s.Set(4103, 0);  // no duplex unit
  s.Set(16, 1);
  const std::vector<BYTE> before = Snapshot();
  // OK is the button of this box, but pressing it just acknowledges the message. The change is
  // refused all the same, because there is no set of other changes that would make it possible.
  Answer(IDOK);
  EXPECT_EQ(Handle(16, SETTING_TYPE_SHORT, 2), RESOLVE_REFUSED);
  EXPECT_EQ(Snapshot(), before);
  auto boxes = kp::message_box_history();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  EXPECT_NE(boxes[0].text.find(u"together with these settings:"), std::u16string::npos) << boxes[0].text.size();
}

TEST_F(ConflictSheet, AChangeWithoutConflictIsWrittenWithoutAsking) {
  // With 4103 at 1 the same change of setting 16 from 1 to 2 goes through that the test before
  // sees refused with 4103 at 0.
  s.Set(4103, 1);
  s.Set(16, 1);
  std::vector<WORD> changed;
  EXPECT_EQ(Handle(16, SETTING_TYPE_SHORT, 2, &changed), RESOLVE_DONE);
  EXPECT_EQ(s.Get(16), 2);
  EXPECT_EQ(changed, std::vector<WORD>{16});
  EXPECT_TRUE(kp::message_box_history().empty());
  // The current value again: nothing to do.
  EXPECT_EQ(Handle(16, SETTING_TYPE_SHORT, 2), RESOLVE_REFUSED);
}

// A change of setting 7 can alter settings the caller did not name. The returned list has to
// contain 267, 320 and 341 besides 7, so that the caller knows what else to refresh.
TEST_F(ConflictSheet, TheOrientationRederivesThePageOrders) {
  s.Set(7, 1);
  std::vector<WORD> changed;
  ASSERT_EQ(Handle(7, SETTING_TYPE_SHORT, 2, &changed), RESOLVE_DONE);
  EXPECT_EQ(s.Get(7), 2);
  for (WORD id : {7, 267, 320, 341}) EXPECT_TRUE(Contains(changed, id)) << id;
}

TEST_F(ConflictSheet, AFailureInTheMiddleLeavesTheSettingsAsTheyWere) {
  // The page order cannot be mapped: the orientation is written into the
  // copy first, then deriving the N-up order fails.
  s.Set(7, 1);
  // This value makes the later step fail, after the first write has been made. Without it the
  // change of setting 7 from 1 to 2 succeeds, as the test before shows.
  s.Set(325, 77);
  const std::vector<BYTE> before = Snapshot();
  // RESOLVE_FAILED marks an error, as opposed to RESOLVE_REFUSED, which the other tests get when
  // the user declines or there is nothing to do.
  EXPECT_EQ(Handle(7, SETTING_TYPE_SHORT, 2), RESOLVE_FAILED);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(s.Get(7), 1);
}

TEST_F(ConflictSheet, WithoutASessionNoBoxIsShownAndTheChangeIsRefused) {
  // Takes the session away from the window. The change is the booklet one that normally needs a
  // question, so the handling cannot finish without a box and has to fail before writing.
  SetWindowLongPtrW(window, DWLP_USER, 0);
  s.Set(16, 1);
  s.Set(321, 0);
  const std::vector<BYTE> before = Snapshot();
  EXPECT_EQ(Handle(321, SETTING_TYPE_WORD, 2), RESOLVE_FAILED);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(kp::message_box_history().empty());
}

// Setting a value that is already held normally ends with RESOLVE_REFUSED and no list. Setting 263
// is the exception: it comes back as done, with itself as the one changed id.
TEST_F(ConflictSheet, TheZoomRunsItsRuleEvenAtItsCurrentValue) {
  s.Set(263, 100);
  std::vector<WORD> changed;
  EXPECT_EQ(Handle(263, SETTING_TYPE_WORD, 100, &changed), RESOLVE_DONE) << "no early answer for setting 263";
  EXPECT_EQ(changed, std::vector<WORD>{263});
  s.Set(16, 1);
  EXPECT_EQ(Handle(16, SETTING_TYPE_SHORT, 1), RESOLVE_REFUSED) << "other settings: nothing to do";
}

TEST_F(ConflictSheet, ManyRepairsComeBackInAGrownList) {
  ConflictContext context{printer.model()->model, printer.model()->partner, s.dm(), s.pd()};
  // Values and ids are paired by index: 16 gets 1, 295 gets 2, and so on up to 7, which gets 2.
  // The resolved entries keep pointers into this array, so it has to live until
  // ApplyResolvedValues has returned.
  LONG values[7] = {1, 2, 1, 0, 1, 0, 2};
  const WORD ids[7] = {16, 295, 18, 321, 12, 1281, 7};
  ResolvedValue resolved[7];
  for (int i = 0; i < 7; ++i) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    // Read only for the type of the setting, so that the new value is applied in the form the
    // setting is stored in. The present value that comes back in the local slot is not used.
    ASSERT_EQ(DeviceDataGetValue(ids[i], s.dm(), s.pd(), &type, &length, &slot), DEVICE_DATA_OK);
    resolved[i] = {ids[i], type, &values[i]};
  }
  LONG zoom = 150;
  SettingChange change{263, SETTING_TYPE_WORD, &zoom};
  ChangedIdList changed{};
  EXPECT_EQ(ApplyResolvedValues(&context, &change, 7, resolved, &changed, list), RESOLVE_DONE);
  // The count is the change itself plus seven repairs. The ids come in the order of application,
  // the requested 263 first and then the repairs as they were passed in.
  ASSERT_EQ(changed.count, 8);
  EXPECT_NE(changed.heap, nullptr) << "beyond the five inline ids";
  // ChangedIds gives the start of the ids wherever they are kept, so the reader need not choose
  // between the inline array and the heap block. They are copied out before FreeChangedIds below.
  std::vector<WORD> got(ChangedIds(&changed), ChangedIds(&changed) + changed.count);
  EXPECT_EQ(got, (std::vector<WORD>{263, 16, 295, 18, 321, 12, 1281, 7}));
  EXPECT_EQ(s.Get(263), 150);
  EXPECT_EQ(s.Get(295), 2);
  FreeChangedIds(&changed);
}

TEST_F(ConflictSheet, AFullStampStoreIsToldOnceAndChangesNothing) {
  const std::vector<BYTE> before = Snapshot();
  ConflictContext context{printer.model()->model, printer.model()->partner, s.dm(), s.pd()};
  // The change has an id but neither a type nor a value, so there is nothing to write into the
  // settings. The call is expected to show its one message and answer with RESOLVE_ACCEPT_MARK.
  SettingChange change{0x9001, 0, nullptr};
  Answer(IDOK);
  EXPECT_EQ(AskConflictResolution(window, printer.handle(), &context, &change, list, 3, nullptr, nullptr),
            RESOLVE_ACCEPT_MARK);
  auto boxes = kp::message_box_history();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  EXPECT_NE(boxes[0].text.find(u"32 stamps"), std::u16string::npos);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ConflictSheet, ArgumentsAreRequired) {
  // A non-null dummy that must not be read or freed. The calls differ in what is lacking: the
  // window, the place for the list, and last the id together with its value.
  WORD* changed = reinterpret_cast<WORD*>(1);
  WORD value = 2;
  EXPECT_EQ(HandleSettingConflict(nullptr, printer.handle(), 0, printer.model(), s.dm(), s.pd(), 16,
                                  SETTING_TYPE_SHORT, &value, &changed, list),
            RESOLVE_FAILED);
  EXPECT_EQ(HandleSettingConflict(window, printer.handle(), 0, printer.model(), s.dm(), s.pd(), 16,
                                  SETTING_TYPE_SHORT, &value, nullptr, list),
            RESOLVE_FAILED);
  EXPECT_EQ(HandleSettingConflict(window, printer.handle(), 0, printer.model(), s.dm(), s.pd(), 0, 0, nullptr,
                                  &changed, list),
            RESOLVE_FAILED);
}

// ---- verification, the settings list and the poster summary ----------------------

class ConflictVerify : public ConflictSheet {
 protected:
  // The context leads to the fixture's own working buffers. This is why s.Get sees a repair that
  // CheckAndResolve made through it.
  ConflictContext Context() { return {printer.model()->model, printer.model()->partner, s.dm(), s.pd()}; }
  // A null value asks for the name of the setting itself and not of one of its options. The text
  // is copied before its buffer is freed and cut at the first line break; without a break it stays
  // whole.
  std::u16string Name(WORD id) {
    LPWSTR text = nullptr;
    EXPECT_EQ(DddFeatureText(printer.model()->model, printer.model()->partner, id, nullptr, &text), DDD_OK);
    std::u16string name = text ? text : u"";
    DddFreeBuffer(text);
    return name.substr(0, name.find_first_of(u"\r\n"));
  }
  // Takes the text a call handed out and frees its block.
  std::u16string Take(LPWSTR text, SIZE_T* bytes = nullptr) {
    std::u16string out = text ? text : u"";
    // The size has to be read while the block still exists, so this comes before GlobalFree.
    if (bytes) *bytes = text ? GlobalSize(text) : 0;
    if (text) GlobalFree(text);
    return out;
  }
  // With these units the lengths in the texts are expected in millimetres, as the limits of the
  // paper sources below show.
  const DWORD units[2] = {0, 0};
};

TEST_F(ConflictVerify, SummaryTellsWhetherThePosterFits) {
  // A4 onto A4 in 2 x 2 tiles: the zoom decides.
  s.Set(8, 9);
  s.Set(262, 267);
  s.Set(321, 1);
  s.Set(1281, 1);
  // One byte for each direction: 0x0202 is 2 by 2 tiles.
  s.Set(296, 0x0202);
  struct Case {
    LONG zoom;
    WORD result;
    const char16_t* lead;
  };
  const Case cases[] = {{250, RESOLVE_ASK, u"The poster is too small for the paper:"},
                        {100, RESOLVE_ASK, u"The poster is too large for the paper:"},
                        {150, RESOLVE_NOTHING, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    s.Set(263, c.zoom);
    ConflictContext context = Context();
    // Starts as a non-null dummy, so the null expected when the poster fits must have been stored
    // by the call itself.
    LPWSTR text = reinterpret_cast<LPWSTR>(1);
    ASSERT_EQ(ConflictSummary(GetResourceModule(), printer.model(), &context, units, &text), c.result);
    SIZE_T bytes = 0;
    std::u16string got = Take(text, &bytes);
    if (!c.lead) {
      // Take received the pointer by value, so the variable still shows what ConflictSummary
      // stored.
      EXPECT_EQ(text, nullptr);
      continue;
    }
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the lead.
    EXPECT_EQ(got.rfind(c.lead, 0), 0u) << std::string(got.begin(), got.end());
    EXPECT_NE(got.find(u"\n\t" + Name(296) + u": "), std::u16string::npos) << "the tiles are listed";
    EXPECT_NE(got.find(u"\n\t" + Name(263) + u": "), std::u16string::npos) << "and so is the zoom";
    // The block has a fixed size whatever the length of the text, and callers may count on that
    // much room.
    EXPECT_EQ(bytes, static_cast<SIZE_T>(CONFLICT_SUMMARY_BYTES));
  }
  // Not a poster: nothing to report.
  s.Set(1281, 0);
  ConflictContext context = Context();
  LPWSTR text = nullptr;
  EXPECT_EQ(ConflictSummary(GetResourceModule(), printer.model(), &context, units, &text), RESOLVE_NOTHING);
  EXPECT_EQ(ConflictSummary(GetResourceModule(), printer.model(), nullptr, units, &text), RESOLVE_FAILED);
  EXPECT_EQ(ConflictSummary(GetResourceModule(), printer.model(), &context, units, nullptr), RESOLVE_FAILED);
  EXPECT_TRUE(kp::message_box_history().empty()) << "a summary shows no box";
}

TEST_F(ConflictVerify, SettingsListIsAskedWithOkAndCancel) {
  const WORD ids[] = {16, 7};
  struct Case {
    int button;
    WORD result;
  };
  for (const Case& c : {Case{IDOK, 0}, Case{IDCANCEL, RESOLVE_CANCELLED}}) {
    SCOPED_TRACE(c.button);
    kp::reset_message_boxes();
    // The box history is reset separately. Without this the second round would find two entries
    // and the expected count of one would fail.
    offered.clear();
    Answer(c.button);
    ConflictContext context = Context();
    EXPECT_EQ(ConflictCheckNode(window, &context, ids, 2), c.result);
    auto boxes = kp::message_box_history();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Printer Settings");
    EXPECT_EQ(boxes[0].text.rfind(u"Check these settings:", 0), 0u);
    EXPECT_NE(boxes[0].text.find(u"\n\t" + Name(16) + u": "), std::u16string::npos);
    EXPECT_NE(boxes[0].text.find(u"\n\t" + Name(7) + u": "), std::u16string::npos);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0]) << "the box offers Cancel";
  }
  // Without a session there are no units to show: no box, a failure.
  kp::reset_message_boxes();
  // A window of the same class, but with nothing stored under DWLP_USER.
  HWND bare = CreateWindowExW(0, u"#32770", u"Bare", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                              nullptr);
  ConflictContext context = Context();
  EXPECT_EQ(ConflictCheckNode(bare, &context, ids, 2), RESOLVE_FAILED);
  DestroyWindow(bare);
  EXPECT_EQ(ConflictCheckNode(window, &context, nullptr, 2), RESOLVE_FAILED);
  EXPECT_EQ(ConflictCheckNode(window, nullptr, ids, 2), RESOLVE_FAILED);
  EXPECT_TRUE(kp::message_box_history().empty());
}

TEST_F(ConflictVerify, VerificationRepairsAndReportsTheChanges) {
  struct Case {
    const char* what;
    int messageId;
    const char16_t* lead;
  };
  // A message id puts a heading before the lines. CHECK_PLAIN_LINES leaves it out, so the text
  // starts directly with the line break and tab of the first change.
  const Case cases[] = {{"formatted", IDS_FORCED_CHANGES, u"These settings were changed:\n\t"},
                        {"plain lines", CHECK_PLAIN_LINES, u"\n\t"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again in each round, because the round before has already repaired setting 16 to 1.
    s.Set(8, 20);  // an envelope
    s.Set(16, 2);  // on both sides
    s.Set(4103, 1);
    ConflictContext context = Context();
    LPWSTR text = nullptr;
    ASSERT_EQ(CheckAndResolve(FALSE, GetResourceModule(), printer.handle(), &context, c.messageId, units, &text),
              RESOLVE_DONE);
    SIZE_T bytes = 0;
    std::u16string got = Take(text, &bytes);
    EXPECT_EQ(s.Get(16), 1) << "one-sided on an envelope";
    EXPECT_EQ(got.rfind(c.lead, 0), 0u) << std::string(got.begin(), got.end());
    EXPECT_NE(got.find(u"\n\t" + Name(16) + u": "), std::u16string::npos);
    if (c.messageId == CHECK_PLAIN_LINES) EXPECT_EQ(bytes, static_cast<SIZE_T>(CHECK_PLAIN_LINES_BYTES));
    // Once repaired, a second pass has nothing to report.
    text = nullptr;
    EXPECT_EQ(CheckAndResolve(FALSE, GetResourceModule(), printer.handle(), &context, c.messageId, units, &text),
              RESOLVE_REFUSED);
    EXPECT_EQ(text, nullptr);
  }
  EXPECT_TRUE(kp::message_box_history().empty()) << "the verification shows no box";
}

TEST_F(ConflictVerify, JobIdentificationNeedsItsText) {
  struct Case {
    LONG mode;
    const char16_t* id;
    LONG after;
    WORD result;
  };
  // Modes 1 and 2 without a text are switched to 0 and reported. Mode 1 with a text, mode 3 and
  // mode 0 stay as they are, and RESOLVE_REFUSED then says that nothing was changed.
  const Case cases[] = {{1, u"", 0, RESOLVE_DONE},
                        {2, u"", 0, RESOLVE_DONE},
                        {1, u"Accounting", 1, RESOLVE_REFUSED},
                        {3, u"", 3, RESOLVE_REFUSED},
                        {0, u"", 0, RESOLVE_REFUSED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    s.SetText(5129, c.id);
    s.Set(334, c.mode);
    ConflictContext context = Context();
    LPWSTR text = nullptr;
    EXPECT_EQ(CheckAndResolve(FALSE, GetResourceModule(), printer.handle(), &context, CHECK_PLAIN_LINES, units, &text),
              c.result);
    std::u16string got = Take(text);
    EXPECT_EQ(s.Get(334), c.after);
    if (c.result == RESOLVE_DONE) EXPECT_NE(got.find(u"\n\t" + Name(334) + u": "), std::u16string::npos);
  }
}

TEST_F(ConflictVerify, APaperTheModelDoesNotOfferFallsBackToItsDefault) {
  // Read before it is overwritten: this is the paper SetUp filled in as the default, and the
  // fallback has to come back to it.
  const LONG defaultPaper = s.Get(8);
  ASSERT_NE(defaultPaper, 0);
  s.Set(8, 0x7777);
  ConflictContext context = Context();
  LPWSTR text = nullptr;
  // Without the paper step the code stays.
  CheckAndResolve(FALSE, GetResourceModule(), printer.handle(), &context, CHECK_PLAIN_LINES, units, &text);
  Take(text);
  EXPECT_EQ(s.Get(8), 0x7777);
  text = nullptr;
  EXPECT_EQ(CheckAndResolve(TRUE, GetResourceModule(), printer.handle(), &context, CHECK_PLAIN_LINES, units, &text),
            RESOLVE_DONE);
  std::u16string got = Take(text);
  EXPECT_EQ(s.Get(8), defaultPaper);
  EXPECT_NE(got.find(u"\n\t" + Name(8) + u": "), std::u16string::npos);
  // A paper the model offers is kept.
  text = nullptr;
  EXPECT_EQ(CheckAndResolve(TRUE, GetResourceModule(), printer.handle(), &context, CHECK_PLAIN_LINES, units, &text),
            RESOLVE_REFUSED);
  EXPECT_EQ(s.Get(8), defaultPaper);
  EXPECT_EQ(CheckAndResolve(TRUE, GetResourceModule(), printer.handle(), nullptr, CHECK_PLAIN_LINES, units, &text),
            RESOLVE_FAILED);
}

// A source's name in a conflict text is followed by the custom sizes it
// takes, read from the model's list record of the source.
TEST_F(ConflictVerify, SourceNamesCarryTheirCustomSizeLimits) {
  struct Case {
    WORD setting;
    WORD listKind;
  };
  // Counts the sources that showed limits. Without the check at the end the test would also pass
  // if no source had any.
  int withLimits = 0;
  for (const Case& c : {Case{13, DDD_KIND_LIST_SOURCE}, Case{265, DDD_KIND_LIST_SOURCE},
                        Case{389, DDD_KIND_LIST_SOURCE}, Case{266, DDD_KIND_LIST}}) {
    // Tries the numbers from 1 to 299 and skips those that have no text in this model, so the test
    // needs no list of the model's sources.
    for (WORD source = 1; source < 300; ++source) {
      // The automatic choice of a source names no limits of its own.
      bool automatic = (c.setting == 13 && source == 15) || (c.setting == 265 && source == 258);
      SETTING_VALUE value = source;
      LPWSTR option = nullptr;
      if (DddFeatureText(printer.model()->model, printer.model()->partner, c.setting, &value, &option) != DDD_OK)
        continue;  // not an option of this model
      std::u16string name = option;
      DddFreeBuffer(option);
      name = name.substr(0, name.find_first_of(u"\r\n"));
      std::u16string limits;
      // Stays null for the automatic choice, where the lookup is skipped, and is then handed to
      // DddFreeRecord as null.
      DddRecord* record = nullptr;
      if (!automatic && DddFindRecord(FALSE, printer.model()->model, printer.model()->partner, c.listKind, source, 0,
                                      &record) == DDD_OK) {
        auto* list = static_cast<DddListRecord*>(record);
        for (WORD i = 0; i < list->items.count; ++i)
          if (list->items.items[i] == 262) {
            // Writes tenths of a millimetre with one decimal: 1485 becomes "148.5" and 2100
            // becomes "210.0".
            auto mm = [](SHORT tenths) {
              std::string t = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
              return std::u16string(t.begin(), t.end());
            };
            // An entry 262 in the list marks a source that takes custom sizes; first holds the
            // smallest and second the largest. With first 900 by 1480 and second 2970 by 4320 the
            // text is " (90.0 - 297.0 x 148.0 - 432.0 mm)".
            limits = u" (" + mm(list->first.x) + u" - " + mm(list->second.x) + u" x " + mm(list->first.y) + u" - " +
                     mm(list->second.y) + u" mm)";
          }
      }
      DddFreeRecord(record, -1);
      SCOPED_TRACE(testing::Message() << c.setting << " = " << source);
      ConflictContext context = Context();
      WCHAR text[256];  // the room FormatConflictText fills
      ASSERT_TRUE(FormatConflictText(TRUE, GetResourceModule(), &context, text, c.setting, &value, units));
      EXPECT_EQ(std::u16string(text), name + limits);
      ASSERT_TRUE(FormatConflictText(FALSE, GetResourceModule(), &context, text, c.setting, &value, units));
      EXPECT_EQ(std::u16string(text), name) << "no limits without the flag";
      if (!limits.empty()) ++withLimits;
    }
  }
  EXPECT_GT(withLimits, 0) << "the sample model has sources that take custom sizes";
}

// The paper of the settings as a spooler form the model knows: built-in
// forms the model has stay, a form of the user's is matched to the model's
// paper of that name, other forms are reported.
TEST_F(ConflictVerify, PaperIsMatchedToTheModelsPapersByFormName) {
  // The model's paper named like the user's form (no built-in form has
  // that name).
  LONG paperCode = 0;
  // Walks the options of setting 8 by position until the name is found or the call reports no
  // further one. The code is read out before the buffers are freed, and it need not equal the
  // position.
  for (WORD c = 1; c < 400 && !paperCode; ++c) {
    LPWSTR name = nullptr;
    void* value = nullptr;
    WORD type = 0;
    if (DddOptionValueCopy(printer.model()->model, printer.model()->partner, 8, c, &name, &value, &type, nullptr) !=
        DDD_OK)
      break;
    if (name && std::u16string(name) == u"Postcard") paperCode = ReadTypedInt(type, value);
    DddFreeBuffer(name);
    DddFreeBuffer(value);
  }
  ASSERT_NE(paperCode, 0) << "the sample model has the paper";
  {
    // Adding a form needs more rights than the rest of the test. The block keeps them, and the
    // handle opened with full access, to this one step.
    store_testing::AsAdministrator admin;
    HANDLE full = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.name()), &full, &defaults));
    WCHAR formName[] = u"Postcard";
    // The spooler takes sizes in thousandths of a millimetre, so this is 100 by 148 mm, printable
    // to the edges. The flags value 0 makes it a user form.
    FORM_INFO_1W form{0, formName, {100000, 148000}, {0, 0, 100000, 148000}};
    ASSERT_TRUE(AddFormW(full, 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
    ClosePrinter(full);
  }
  FORM_INFO_1W* forms = nullptr;
  DWORD needed = 0, count = 0;
  ASSERT_EQ(EnumSpoolerForms(printer.handle(), &forms, &needed, &count), FORMS_OK);
  GlobalFree(forms);
  // A form's code is its position counted from one, so the last form has the count as its code:
  // with 120 forms it would be 120.
  const LONG userForm = static_cast<LONG>(count);  // the user's form comes last
  // If the two codes were equal, the test could not tell a matched paper from one left alone.
  ASSERT_NE(userForm, paperCode);

  struct Case {
    const char* what;
    LONG code;
    WORD result;
    LONG after;
  };
  // Only the user's form has its code rewritten. In the other rows the code stays, so a caller has
  // to look at the result to tell a paper that fits from one without a match.
  const Case cases[] = {{"built in and the model's", 9, 0, 9},
                        {"the user's form", userForm, 0, paperCode},
                        {"built in, no paper of its name", 2, PAPER_NO_MATCH, 2},
                        {"no form at all", 0x7777, RESOLVE_FAILED, 0x7777}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.Set(8, c.code);
    ConflictContext context = Context();
    EXPECT_EQ(ResolvePaperConflict(printer.handle(), &context), c.result);
    EXPECT_EQ(s.Get(8), c.after);
  }
  EXPECT_EQ(ResolvePaperConflict(printer.handle(), nullptr), RESOLVE_FAILED);

  // The verification reports the matched paper as a change.
  s.Set(8, userForm);
  ConflictContext context = Context();
  LPWSTR text = nullptr;
  EXPECT_EQ(CheckAndResolve(TRUE, GetResourceModule(), printer.handle(), &context, CHECK_PLAIN_LINES, units, &text),
            RESOLVE_DONE);
  std::u16string got = Take(text);
  EXPECT_EQ(s.Get(8), paperCode);
  EXPECT_NE(got.find(u"\n\t" + Name(8) + u": Postcard"), std::u16string::npos)
      << std::string(got.begin(), got.end());
}

}  // namespace
