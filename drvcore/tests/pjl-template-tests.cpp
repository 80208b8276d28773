// Command templates: which templates of a model apply for a job's settings
// (terms, OR groups, templates of one key, setting 336), and the comparison
// of one condition.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "pjl-fixture.h"
#include "pjl-internal.h"

using namespace pjl_testing;

namespace {

class PjlTemplates : public PjlTest {};

// Builds one header for each row and compares the complete list of template lines. The expected
// lists give the order in the header as well as the choice, so a missing, extra or moved line
// fails the case.
TEST_F(PjlTemplates, WhichTemplatesApply) {
  struct Case {
    const char* what;
    // Each sNNN column is the value given to the setting of that number; title goes into setting
    // 1831.
    int s265, s296, s388, s12, s336;
    const char16_t* title;
    std::vector<std::string> lines;
  };
  // @SAME shows how templates of one key exclude each other: with 265 = 1 the header has
  // @SAME=first, with other values @SAME=second, and never both. @TERMS shows the two terms: 265 =
  // 2 together with 296 = 2 is enough, and so is 388 = 7 by itself, but 265 = 2 alone is not.
  const Case cases[] = {
      {"nothing set", 0, 0, 0, 0, 0, u"", {"@EMPTY=1", "@SAME=second", "@FLAGGED=1", "@UNFLAGGED=1"}},
      {"first alternative", 1, 0, 0, 0, 0, u"",
       {"@EMPTY=1", "@OR=1", "@SAME=first", "@FLAGGED=1", "@UNFLAGGED=1"}},
      // A false, B true: no condition ends a term, so B decides @AND.
      {"second alternative", 0, 1, 0, 0, 0, u"",
       {"@EMPTY=1", "@OR=1", "@AND=1", "@SAME=second", "@FLAGGED=1", "@UNFLAGGED=1"}},
      // A true, B false: @AND does not apply.
      {"both alternatives", 1, 1, 0, 0, 0, u"",
       {"@EMPTY=1", "@OR=1", "@AND=1", "@SAME=first", "@FLAGGED=1", "@UNFLAGGED=1"}},
      {"first term", 2, 2, 0, 0, 0, u"", {"@EMPTY=1", "@TERMS=1", "@SAME=second", "@FLAGGED=1", "@UNFLAGGED=1"}},
      {"half of the first term", 2, 0, 0, 0, 0, u"", {"@EMPTY=1", "@SAME=second", "@FLAGGED=1", "@UNFLAGGED=1"}},
      {"second term", 0, 0, 7, 0, 0, u"", {"@EMPTY=1", "@TERMS=1", "@SAME=second", "@FLAGGED=1", "@UNFLAGGED=1"}},
      {"signed compare", 0, 0, 0, -2, 0, u"",
       {"@EMPTY=1", "@SAME=second", "@SIGNED=negative", "@FLAGGED=1", "@UNFLAGGED=1"}},
      {"text compare", 0, 0, 0, 0, 0, u"Draft",
       {"@EMPTY=1", "@SAME=second", "@TEXT=1", "@FLAGGED=1", "@UNFLAGGED=1"}},
      {"text differs", 0, 0, 0, 0, 0, u"draft", {"@EMPTY=1", "@SAME=second", "@FLAGGED=1", "@UNFLAGGED=1"}},
      // Under 336 = 1 only flagged templates take part; the unflagged
      // @UNFLAGGED=1 blocks the flagged @UNFLAGGED=2 of its key.
      {"setting 336", 1, 1, 7, 0, 1, u"", {"@FLAGGED=1"}},
  };
  // The model is opened once and shared by the cases, while the job is made anew in the loop, so
  // no setting carries over from one case to the next.
  PjlModel model("PJLCOND.DDD");
  ASSERT_TRUE(model.opened());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PjlJob job;
    job.Set(265, SETTING_TYPE_WORD, c.s265);
    job.Set(296, SETTING_TYPE_WORD, c.s296);
    job.Set(388, SETTING_TYPE_WORD, c.s388);
    // Setting 12 is written as a signed type, unlike its neighbours, so that -2 can count as
    // negative and bring in @SIGNED=negative.
    job.Set(12, SETTING_TYPE_SHORT, c.s12);
    job.Set(336, SETTING_TYPE_WORD, c.s336);
    job.SetText(1831, c.title);
    const BuiltHeader built = job.Build(model);
    // A failed ASSERT leaves the whole test function, so the cases after a failing header are not
    // run.
    ASSERT_GT(built.result, 0);
    EXPECT_EQ(TemplateLines(built.bytes), c.lines);
  }
}

// One condition against one setting value, built by hand.
struct Condition {
  // The value is copied in, so the caller's variable need not outlive the call, but it must hold
  // at least length bytes. The given length is stored unchanged, which lets a test build a
  // condition whose length does not suit its type.
  Condition(WORD type, BYTE compare, const void* value, WORD length) {
    // EXPECT, because a constructor cannot use ASSERT. The test goes on after a failure, so the
    // copy below limits the size itself.
    EXPECT_LE(length, sizeof bytes);
    std::memcpy(bytes, value, length < sizeof bytes ? length : sizeof bytes);
    condition.compare = compare;
    condition.hasValue = TRUE;
    condition.value.type = type;
    condition.value.length = length;
    condition.value.count = 1;
    // Points into this same object. A copied Condition would still refer to the bytes of the one
    // it was copied from, so build it in place and keep it alive during the comparison.
    condition.value.value = bytes;
  }
  BYTE bytes[32] = {};
  DddCondition condition{};
};

// Stands for a setting already read from a job. Type and length are passed separately so that a
// test can make them disagree; slot carries the number in its low bytes.
pjl::SettingRead Setting(WORD type, DWORD length, ULONGLONG slot) {
  pjl::SettingRead read;
  read.type = type;
  read.length = length;
  read.slot = slot;
  return read;
}

TEST(PjlCompareCondition, KindsAndSignedness) {
  struct Case {
    WORD type;
    BYTE compare;
    LONG value;   // the condition's value
    LONG setting; // the setting's value
    int result;
  };
  // Result 1 means the condition holds and 0 that it does not. The setting stands on the left:
  // kind 3 with setting 4 and value 5 gives 1, as 4 < 5. The type alone decides the sign: -1 is
  // below 0 as INT, but as DWORD the same bits are 4294967295, giving 0. As BYTE, 0x80 is 128 and
  // so greater than 0x7F. SETTING_TYPE_LONG takes kinds 1 and 2 but refuses the ordering kind 3.
  const Case cases[] = {
      {SETTING_TYPE_WORD, 1, 5, 5, 1},      {SETTING_TYPE_WORD, 2, 5, 5, 0},
      {SETTING_TYPE_WORD, 3, 5, 4, 1},      {SETTING_TYPE_WORD, 4, 5, 5, 1},
      {SETTING_TYPE_WORD, 5, 5, 5, 0},      {SETTING_TYPE_WORD, 6, 5, 5, 1},
      {SETTING_TYPE_WORD, 7, 5, 5, 1},      {SETTING_TYPE_WORD, 12, 5, 6, 0},
      // 0xFFFF: -1 signed, 65535 unsigned
      {SETTING_TYPE_SHORT, 3, 0, -1, 1},    {SETTING_TYPE_WORD, 3, 0, 0xFFFF, 0},
      {SETTING_TYPE_INT, 3, 0, -1, 1},      {SETTING_TYPE_DWORD, 3, 0, -1, 0},
      {SETTING_TYPE_FONTLONG, 3, 0, -1, 1}, {SETTING_TYPE_BYTE, 5, 0x7F, 0x80, 1},
      {SETTING_TYPE_LONG, 1, 1, 1, 1},      {SETTING_TYPE_LONG, 2, 1, 0, 1},
      // errors
      {SETTING_TYPE_WORD, 0, 5, 5, PJL_ERROR_COMPARE_KIND},
      {SETTING_TYPE_WORD, 9, 5, 5, PJL_ERROR_COMPARE_KIND},
      {SETTING_TYPE_WORD, 13, 5, 5, PJL_ERROR_COMPARE_KIND},
      {SETTING_TYPE_LONG, 3, 1, 1, PJL_ERROR_TEXT_COMPARE},
  };
  // Bytes per type, for the types in the table. Both sides must have the size of their type, or
  // the comparison ends with PJL_ERROR_VALUE_SIZE before any result.
  auto width = [](WORD type) -> WORD {
    return type == SETTING_TYPE_SHORT || type == SETTING_TYPE_WORD ? 2 : type == SETTING_TYPE_BYTE ? 1 : 4;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " kind " << int(c.compare) << " " << c.setting
                                    << " vs " << c.value);
    const Condition condition(c.type, c.compare, &c.value, width(c.type));
    // The slot starts at zero and receives just the low bytes, so a SHORT of -1 arrives as 0xFFFF
    // with nothing above it. The comparison has to extend the sign itself.
    ULONGLONG slot = 0;
    std::memcpy(&slot, &c.setting, width(c.type));
    EXPECT_EQ(pjl::CompareConditionValue(condition.condition, Setting(c.type, width(c.type), slot), u""), c.result);
  }
}

TEST(PjlCompareCondition, TypesSizesAndTexts) {
  const WORD five = 5;
  const Condition word(SETTING_TYPE_WORD, 1, &five, 2);
  // Both sides are two bytes wide and hold 5, yet SHORT against WORD is an error: the types must
  // be the same, not merely compatible.
  EXPECT_EQ(pjl::CompareConditionValue(word.condition, Setting(SETTING_TYPE_SHORT, 2, 5), u""),
            PJL_ERROR_CONDITION_TYPE);
  EXPECT_EQ(pjl::CompareConditionValue(word.condition, Setting(SETTING_TYPE_WORD, 4, 5), u""),
            PJL_ERROR_VALUE_SIZE);
  // Here the condition's length is wrong, where the check above had a wrong length in the setting;
  // both give the same error.
  const Condition wide(SETTING_TYPE_WORD, 1, &five, 1);
  EXPECT_EQ(pjl::CompareConditionValue(wide.condition, Setting(SETTING_TYPE_WORD, 2, 5), u""), PJL_ERROR_VALUE_SIZE);
  // The types agree, but this type cannot be compared at all. The lengths 2 and 92 differ as well,
  // and the type error is the one reported.
  const Condition font(SETTING_TYPE_LOGFONT, 1, &five, 2);
  EXPECT_EQ(pjl::CompareConditionValue(font.condition, Setting(SETTING_TYPE_LOGFONT, 92, 0), u""),
            PJL_ERROR_VALUE_TYPE);

  const char16_t draft[] = u"Draft";
  struct Case {
    BYTE compare;
    const char16_t* setting;
    int result;
  };
  // Texts must match exactly: case and a trailing space both count. Kind 3 is an error even for
  // equal texts, since texts have no order here.
  const Case cases[] = {
      {1, u"Draft", 1}, {1, u"draft", 0}, {1, u"Draft ", 0}, {2, u"Final", 1},
      {2, u"Draft", 0}, {3, u"Draft", PJL_ERROR_TEXT_COMPARE},
  };
  for (const Case& c : cases) {
    // sizeof includes the ending zero, so the length is 12 bytes for five characters. The
    // setting's text comes in through the last argument, and its length and slot stay 0.
    const Condition text(SETTING_TYPE_TEXT, c.compare, draft, sizeof draft);
    EXPECT_EQ(pjl::CompareConditionValue(text.condition, Setting(SETTING_TYPE_TEXT, 0, 0), c.setting), c.result);
  }
}

TEST(PjlDelayedPrintTime, NextOccurrence) {
  struct Case {
    SYSTEMTIME now;  // year, month, day of week, day, hour, minute
    BYTE hour, minute;
    const char16_t* text;
  };
  // The day of the week is 0 in all rows, whatever the date, so the result may not depend on it. A
  // time equal to now still counts as today; at 07:00 a 06:30 start moves from the 14th to the
  // 15th. Month, day, hour and minute are padded to two digits.
  const Case cases[] = {
      {{2024, 3, 0, 14, 7, 0, 0, 0}, 6, 30, u"2024:03:15:06:30"},   // passed today: tomorrow
      {{2024, 3, 0, 14, 6, 30, 0, 0}, 6, 30, u"2024:03:14:06:30"},  // not later: today
      {{2024, 3, 0, 14, 6, 29, 59, 0}, 6, 30, u"2024:03:14:06:30"},
      {{2024, 2, 0, 29, 23, 0, 0, 0}, 1, 5, u"2024:03:01:01:05"},   // leap day to March
      {{2023, 12, 0, 31, 12, 0, 0, 0}, 8, 0, u"2024:01:01:08:00"},  // to the next year
  };
  for (const Case& c : cases) {
    std::u16string text;
    // The current time is an argument, not read from the clock, which keeps the expected dates
    // fixed.
    ASSERT_TRUE(pjl::FormatDelayedPrintTime(c.now, c.hour, c.minute, &text));
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
