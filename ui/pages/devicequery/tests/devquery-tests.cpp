// The device information query without a network: the language monitor's
// values (read by a printer on a local bidirectional port) through the real
// spooler, the rules of a small model over them, the pieces of the tray and
// paper type matching and of the conditions, the status utility started
// through the process services, and the web page link's address check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "devattr-binding.h"
#include "device-rules.h"
#include "devquery-fixture.h"
#include "kemaro/shell-driver.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/ui-utilities.h"
#include "lm-values.h"
#include "web-link.h"

namespace devquery_test {
namespace {

// ---- The language monitor's tray list -----------------------------------------

TEST(LmInputTray, IsIndexedOnlyWhenEveryRecordIsThere) {
  const LmRecord tray{{1, 3, 1, 1, 0, 2970, 2100, 1}};
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
    bool parses;
    bool indexed;
  };
  std::vector<BYTE> one = LmInputTrayBytes(1, {tray});
  // 35 bytes where one tray needs 4 + 32 = 36: the count can be read, the record can't.
  std::vector<BYTE> cut(one.begin(), one.end() - 1);
  // 32 x 0x08000001 is 0x100000020. Cut to 32 bits that is 0x20, and with the 4 bytes of the count
  // it comes to 36, exactly the size of this value. A 32-bit sum would therefore take the list for
  // complete.
  std::vector<BYTE> huge = LmInputTrayBytes(0x08000001u, {tray});  // 4 + 32 x count wraps in 32 bits
  const Case cases[] = {
      {"one full record", one, true, true},
      {"one byte short", cut, true, false},
      {"a count far beyond the value", huge, true, false},
      {"no data", LmInputTrayBytes(LM_NO_DATA, {tray}), false, false},
      {"shorter than the count", {1, 0, 0}, false, false},
      {"no trays", LmInputTrayBytes(0, {}), true, true},
  };
  for (const Case& c : cases) {
    LmInputTray parsed{};
    ASSERT_EQ(ParseLmInputTray(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &parsed) != FALSE, c.parses)
        << c.what;
    if (!c.parses) continue;
    EXPECT_EQ(parsed.indexed != FALSE, c.indexed) << c.what;
    DWORD value = 0;
    // Being indexed is not enough for a read: the list with no trays is complete at 4 bytes, but
    // index 0 is not below its count of 0. The expected result therefore asks for both conditions.
    EXPECT_EQ(LmTrayFieldAt(&parsed, 0, LM_FIELD_FEED_DIMENSION, &value) != FALSE, c.indexed && parsed.count > 0)
        << c.what;
  }
}

TEST(LmInputTray, CapacityLevelsAndTrayExtensions) {
  // The fields left out of each record are zero; the level needs only the tray number, the kind
  // and the detail.
  const std::vector<BYTE> bytes = LmInputTrayBytes(3, {{{1, 3, 1}}, {{2, 3, 0}}, {{3, 4, 0}}});
  LmInputTray tray{};
  ASSERT_TRUE(ParseLmInputTray(bytes.data(), static_cast<DWORD>(bytes.size()), &tray));
  EXPECT_EQ(LmCapacityLevel(&tray, 0), 4);  // kind 3, detail 1
  EXPECT_EQ(LmCapacityLevel(&tray, 1), 0);  // kind 3, other detail: level 3, which index 1 answers 0
  EXPECT_EQ(LmCapacityLevel(&tray, 2), 5);  // kind 4
  EXPECT_EQ(LmCapacityLevel(&tray, 7), 0);  // no such tray
  // The only record is tray number 5, while index 1 looks for number 2. The level stays 0, which
  // is not 3, so the answer is 1.
  const std::vector<BYTE> none = LmInputTrayBytes(1, {{{5, 3, 0}}});
  ASSERT_TRUE(ParseLmInputTray(none.data(), static_cast<DWORD>(none.size()), &tray));
  EXPECT_EQ(LmCapacityLevel(&tray, 1), 1) << "index 1 without a matching record";

  struct Device {
    LONG capacity;
    const char16_t* model;
    DWORD index;
    LONG level;
  };
  // The index 1 rows show both answers of the special rule: 250 sheets without "(L)" is level 3
  // and gives 0, 500 sheets is level 5 and gives 1. A capacity of 100 gives 0 at either index,
  // whatever the model name says, because the function returns before it applies that rule.
  for (const Device& d : {Device{250, u"PF-250 (L)", 0, 4}, Device{250, u"PF-250", 0, 3}, Device{250, u"PF-250", 1, 0},
                          Device{500, u"PF-500", 1, 1}, Device{500, u"PF-500", 0, 5}, Device{100, u"(L)", 1, 0},
                          Device{100, u"(L)", 0, 0}})
    EXPECT_EQ(DeviceCapacityLevel(d.capacity, d.model, d.index), d.level) << d.capacity << " " << d.index;

  struct Ex {
    DWORD count;
    LONG ex1, ex2;
  };
  // The counts 2 to 5 cover the four combinations of the two flags.
  for (const Ex& e : {Ex{2, 0, 0}, Ex{3, 1, 0}, Ex{4, 0, 1}, Ex{5, 1, 1}}) {
    EXPECT_EQ(InTrayExtension(e.count, 1), e.ex1) << e.count;
    EXPECT_EQ(InTrayExtension(e.count, 2), e.ex2) << e.count;
  }
}

TEST(LmValues, TypedValuesMustHaveTheirKindsSize) {
  LONG number = -1;
  WCHAR text[256] = {};
  // 512 bytes of 'a' are 256 units of 0x6161, so the size is right and only the missing terminator
  // can cause the refusal.
  std::vector<BYTE> full(512, 'a');  // no terminator anywhere
  struct Case {
    int kind;
    std::vector<BYTE> bytes;
    bool ok;
  };
  // Kind 6 with 510 zero bytes has a terminator in its first unit and is still refused, since the
  // size must be exactly 512. Kind 7 has no form at all.
  const Case cases[] = {
      {1, Bytes16(1), true},      {1, Bytes32(1), false},      {4, Bytes32(256), true},
      {5, Bytes16(1), false},     {6, Text512(u"Tray"), true}, {6, std::vector<BYTE>(510, 0), false},
      {6, full, false},           {7, Bytes32(1), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseLmTypedValue(c.kind, c.bytes.data(), static_cast<DWORD>(c.bytes.size()), &number, text) != FALSE,
              c.ok)
        << c.kind << " " << c.bytes.size();
  // A text needs no number pointer, so null is accepted here. The valid text is parsed again
  // because the refused one in the loop left the buffer empty.
  ASSERT_TRUE(ParseLmTypedValue(6, Text512(u"Tray").data(), 512, nullptr, text));
  EXPECT_EQ(std::u16string(text), u"Tray");
  // Code 22 is the reverse side of code 6. Code 99 is not in the table and falls back to the name
  // of code 0.
  EXPECT_EQ(std::u16string(LmMediaTypeName(22)), u"recycled(reverse)");
  EXPECT_EQ(std::u16string(LmMediaTypeName(99)), u"Anything");
}

// ---- Conditions ---------------------------------------------------------------------

DddChainedCondition Condition(WORD setting, BYTE op, WORD type, const void* constant, WORD length, BYTE connector) {
  // The condition keeps a pointer to the constant and no copy, so the constant must live until the
  // condition has been evaluated. A null constant marks the condition as having no value.
  DddChainedCondition c{};
  c.condition.settingId = setting;
  c.condition.compare = op;
  c.condition.value.type = type;
  c.condition.value.length = length;
  c.condition.value.value = const_cast<void*>(constant);
  c.condition.hasValue = constant != nullptr;
  c.connective = connector;
  return c;
}

// The result has three states: 1 when the comparison holds, 0 when it doesn't and -1 when the two
// can't be compared. A caller must not take -1 for true.
TEST(Conditions, CompareByTypeAndOperator) {
  const LONG one = 1, five = 5;
  const WORD word = 7;
  const BYTE small = 2;
  struct Case {
    DddChainedCondition condition;
    WORD resultType;
    LONG result;
    DWORD length;
    LONG expected;
  };
  // The device's value is the left operand and the condition's constant the right one: operator 3
  // with the constant 5 and the result 4 asks whether 4 < 5. The constants are the locals above,
  // to which the conditions point.
  const Case cases[] = {
      {Condition(1, 1, 1, &one, 4, 0), 1, 1, 4, 1},
      {Condition(1, 2, 1, &one, 4, 0), 1, 1, 4, 0},
      {Condition(1, 3, 1, &one, 4, 0), 1, 1, 4, -1},   // a boolean has only = and !=
      {Condition(1, 1, 1, &one, 4, 0), 4, 1, 4, -1},   // types differ
      {Condition(1, 1, 1, &one, 4, 0), 1, 1, 2, -1},   // a boolean result is 4 bytes
      {Condition(1, 3, 4, &five, 4, 0), 4, 4, 4, 1},   // 4 < 5
      {Condition(1, 6, 4, &five, 4, 0), 4, 4, 4, 0},   // 4 >= 5
      {Condition(1, 5, 3, &word, 2, 0), 3, 9, 2, 1},   // 9 > 7
      {Condition(1, 4, 8, &small, 1, 0), 8, 2, 1, 1},  // 2 <= 2
      {Condition(1, 7, 4, &five, 4, 0), 4, 5, 4, 1},   // 7 stands for =
      {Condition(1, 9, 4, &five, 4, 0), 4, 5, 4, -1},  // 9 is no operator
      {Condition(1, 0, 4, &five, 4, 0), 4, 5, 4, -1},
      {Condition(1, 1, 9, &five, 4, 0), 9, 5, 4, -1},  // no comparison for type 9
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(CompareCondition(&c.condition.condition, c.resultType, &c.result, c.length), c.expected) << i;
  }
  const char16_t* constant = u"KEMARO";
  // Lengths are in bytes and include the terminator: "KEMARO" is 7 units or 14 bytes, "KEMARO-2"
  // is 9 units or 18 bytes. Operator 2 is "not equal", so the equal text gives 0 and the longer
  // one 1.
  const DddChainedCondition text = Condition(1, 2, 6, constant, 14, 0);
  EXPECT_EQ(CompareCondition(&text.condition, 6, u"KEMARO", 14), 0);
  EXPECT_EQ(CompareCondition(&text.condition, 6, u"KEMARO-2", 18), 1);
}

TEST(Conditions, ConnectorsGroupConditions) {
  const LONG on = 1, off = 0;
  TypedSettingValue options[2] = {};
  // Setting 4097 is on and 4098 is off, both as 4-byte booleans. Every condition below draws its
  // truth from these two records.
  options[0] = {4097, 1, 4, {}};
  std::memcpy(options[0].value.bytes, &on, 4);
  options[1] = {4098, 1, 4, {}};
  std::memcpy(options[1].value.bytes, &off, 4);
  // Both helpers ask whether a setting equals 1. `yes` asks it of 4097 and holds, `no` asks it of
  // 4098 and fails, so a case can be read by its connectors alone.
  auto yes = [&](BYTE c) { return Condition(4097, 1, 1, &on, 4, c); };
  auto no = [&](BYTE c) { return Condition(4098, 1, 1, &on, 4, c); };
  struct Case {
    const char* what;
    std::vector<DddChainedCondition> conditions;
    LONG expected;
  };
  // Connector 0 joins with "and", 2 with "or", and 3 ends a group, where one group that holds is
  // enough. In {no(3), yes(0)} the first group fails and the second decides; in {yes(3), no(0)}
  // the first group already holds and the false condition after it doesn't matter.
  const Case cases[] = {
      {"none", {}, 1},
      {"one true", {yes(0)}, 1},
      {"one false", {no(0)}, 0},
      {"true and false", {yes(0), no(0)}, 0},
      {"false, then a group of its own that holds", {no(3), yes(0)}, 1},
      {"true ends at its group end", {yes(3), no(0)}, 1},
      {"true with connector 2 skips the others of 2", {yes(2), no(2), no(0)}, 1},
      {"false with connector 2 goes on", {no(2), yes(0)}, 1},
      {"a setting not in the list", {Condition(4101, 1, 1, &on, 4, 0)}, -1},
      {"a condition without a constant is false", {Condition(4097, 1, 1, nullptr, 0, 0)}, 0},
  };
  for (const Case& c : cases) {
    const LONG held = EvaluateConditions(c.conditions.data(), static_cast<WORD>(c.conditions.size()), 2, options);
    // A result that holds is checked only for being positive. False (0) and "cannot be evaluated"
    // (-1) are compared exactly, because an absent setting is a different answer from a setting
    // with the wrong value.
    if (c.expected > 0) EXPECT_GT(held, 0) << c.what;
    else EXPECT_EQ(held, c.expected) << c.what;
  }
}

// ---- Tray paper, paper type and direction ------------------------------------------------

TEST(TrayMatching, PaperSizesUserSizesAndCustomRange) {
  // Papers are given as code, short side and long side in tenths of a millimetre, so A4 is {9,
  // 2100, 2970}. The device trays below use thousandths of a millimetre, a factor of 100 larger.
  const DqPaper papers[] = {{1, 2159, 2794}, {9, 2100, 2970}, {262, 2100, 2970}};
  const WORD letterOnly[] = {1};
  const WORD both[] = {1, 9};
  const DqTray tray{1, 1480, 2100, 2970, 4318, both, 2, 1};
  const DqTray letterTray{3, 1480, 2100, 2970, 4318, letterOnly, 1, 2};
  // At 1000 x 1500 the user size is smaller than the custom range of both trays, so the code 263
  // can come only from the user entry and not from the range.
  const UserPaperEntry user[] = {{263, 1000, 1500}};
  struct Case {
    const char* what;
    LONG feed, cross;
    const DqTray* tray;
    WORD code;
  };
  // 150900 by 99100 is 1509 by 991, 9 units from the user size on each side, and matches; 151001
  // is just over 10 units from 1500 and gives 273, the code for no match. 275 is the custom size:
  // 2500 x 3300 lies within the tray's limits, 3000 x 4400 above them.
  const Case cases[] = {
      {"exactly A4 in a tray that takes it", 297000, 210000, &tray, 9},
      {"A4 in a tray that does not list it: the custom range", 210000, 297000, &letterTray, 275},
      {"within 10 units of a user size", 150900, 99100, &tray, 263},
      {"just outside the user size", 151001, 100000, &tray, 273},
      {"inside the custom range", 250000, 330000, &tray, 275},
      {"above the custom range", 300000, 440000, &tray, 273},
      {"a negative dimension", -1, 210000, &tray, 273},
  };
  for (const Case& c : cases) {
    DqDeviceTray device{};
    device.feed = c.feed;
    device.cross = c.cross;
    WORD code = 0;
    // Starting at -1 shows that the function writes both sizes itself, even for a dimension it
    // can't use.
    LONG width = -1, length = -1;
    MatchTrayPaper(&device, papers, 3, user, 1, c.tray, &code, &width, &length);
    EXPECT_EQ(code, c.code) << c.what;
    if (c.feed >= 0) {
      // The width is the shorter side whichever way the paper feeds: 297000 by 210000 and 210000
      // by 297000 both give 2100 and 2970.
      EXPECT_EQ(width, std::min(c.feed, c.cross) / 100) << c.what;
      EXPECT_EQ(length, std::max(c.feed, c.cross) / 100) << c.what;
    } else {
      // One negative dimension clears both sizes, although the other dimension was usable.
      EXPECT_EQ(width, 0);
      EXPECT_EQ(length, 0);
    }
  }
}

TEST(TrayMatching, PaperTypesByNameAndUserTypesByBracket) {
  const DqPaperType types[] = {{1, u"stationery"}, {13, u"UserType"}, {4, u"recycled"}};
  struct Case {
    const char16_t* device;
    WORD value;
    const char16_t* name;
  };
  // Names match exactly, including case, and 28 is the value for a name with no match. A user type
  // needs both brackets: "UserType(Glossy)" gives 13 and the name between them, "UserType()" gives
  // 13 without a name, and "UserType(open" counts as unknown.
  const Case cases[] = {
      {u"stationery", 1, nullptr},         {u"Stationery", 28, nullptr},  {u"recycled", 4, nullptr},
      {u"UserType(Glossy)", 13, u"Glossy"}, {u"UserType()", 13, nullptr}, {u"UserTypeX", 28, nullptr},
      {u"UserType(open", 28, nullptr},     {u"", 28, nullptr},
  };
  for (const Case& c : cases) {
    LPWSTR name = nullptr;
    EXPECT_EQ(MatchPaperType(c.device, types, 3, &name), c.value) << std::string(c.device, c.device + 0);
    if (c.name) {
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(std::u16string(name), c.name);
    } else {
      EXPECT_EQ(name, nullptr);
    }
    // The returned name is an allocation that belongs to the caller.
    if (name) GlobalFree(name);
  }
}

TEST(TrayMatching, FeedDirectionFollowsTheCapabilitySign) {
  struct Case {
    LONG direction, feed, cross;
    BOOL sign;
    WORD value;
  };
  // For direction 1 the dimensions decide: with the sign set, 2970 by 2100 gives 2 and 2100 by
  // 2970 gives 1; without it the answers swap, and a square sheet gives 2. Directions 2 and 3 need
  // no dimensions, so those rows pass zeros: 3 gives 2 with the sign and 1 without it, and 2 does
  // the reverse.
  const Case cases[] = {{1, 2970, 2100, TRUE, 2}, {1, 2100, 2970, TRUE, 1}, {1, 2100, 2970, FALSE, 2},
                        {1, 2970, 2100, FALSE, 1}, {1, 2100, 2100, FALSE, 2}, {3, 0, 0, TRUE, 2},
                        {3, 0, 0, FALSE, 1},       {2, 0, 0, FALSE, 2},       {2, 0, 0, TRUE, 1}};
  for (const Case& c : cases) {
    DqDeviceTray tray{};
    tray.direction = c.direction;
    tray.feed = c.feed;
    tray.cross = c.cross;
    EXPECT_EQ(FeedDirectionValue(&tray, c.sign), c.value) << c.direction << " " << c.feed << " " << c.sign;
  }
}

// ---- The rules of a model over the language monitor's values ------------------------------

class MonitorRules : public DeviceQueryTest {
 protected:
  void SetUp() override {
    DeviceQueryTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // checked here before the printer handle is used.
    if (HasFatalFailure()) return;
    ASSERT_NE(rules_.handle, nullptr) << "the rules model from the build";
    // Each value has the exact size of its kind: 2 bytes for the boolean, 4 for the numbers and
    // 512 for the text. The tray list is left to each test.
    SetLm(u"DuplexModule", Bytes16(1));
    SetLm(u"MemorySizeInMByte", Bytes32(256));
    SetLm(u"TonerLevel", Bytes32(77));
    SetLm(u"SysName", Text512(u"KEMARO-LM"));
  }
  // Three records are written whatever the count says, so the list is complete only for counts up
  // to 3; for 3 it is 4 + 3 x 32 = 100 bytes.
  void Trays(DWORD count) {
    SetLm(u"InputTray", LmInputTrayBytes(count, {
                                                    {{1, 3, 1, 1, 0, 2970, 2100, 1}},   // A4, stationery
                                                    {{2, 3, 0, 6, 0, 2100, 2970, 3}},   // A4, recycled
                                                    {{3, 4, 0, 99, 0, 1000, 1000, 2}},  // 100 x 100 mm
                                                }));
  }
  FileModel rules_{"DQRULES.DDD"};
};

TEST_F(MonitorRules, EachAttributeKindAndMappingGivesItsRecord) {
  Trays(3);
  DWORD firstCount = 0, secondCount = 0;
  TypedSettingValue *first = nullptr, *second = nullptr;
  // The null device makes the rules read the monitor's values through the printer handle. Both
  // lists belong to the caller and are freed at the end of the test.
  ASSERT_TRUE(MapDeviceOptions(admin_, nullptr, rules_.handle, &firstCount, &first, &secondCount, &second));

  // Apply mode 3 goes to the first list, in rule order; everything else to
  // the second.
  ASSERT_EQ(firstCount, 2u);
  EXPECT_EQ(first[0].settingId, 4103);
  EXPECT_EQ(Number(&first[0]), 1) << "kind 1 from a 2-byte value";
  EXPECT_EQ(first[1].settingId, 4097);
  EXPECT_EQ(Number(&first[1]), 1) << "exact: three trays";
  EXPECT_EQ(first[1].length, 4u);

  struct Expect {
    WORD setting;
    LONG value;
  };
  // One record each for 4357, 4358, 8209, 4359 and 4360, then three for the threshold rules 4354
  // to 4356.
  ASSERT_EQ(secondCount, 8u);
  EXPECT_EQ(second[0].settingId, 4357);
  EXPECT_EQ(Number(&second[0]), 256) << "kind 4";
  EXPECT_EQ(second[1].settingId, 4358);
  EXPECT_EQ(Number(&second[1]), 77) << "kind 5; the monitor's value has no index";
  // The type is asserted before the text is read, because the value shares its storage with the
  // numbers and a number must not be used as a pointer.
  ASSERT_EQ(second[2].settingId, 8209);
  ASSERT_EQ(second[2].valueType, DQ_TYPE_TEXT);
  EXPECT_EQ(std::u16string(second[2].value.text), u"KEMARO-LM");
  // "KEMARO-LM" is 9 units; with the terminator that makes 10 units, or 20 bytes. The stored
  // length covers the text and not the 512 bytes of the monitor's value.
  EXPECT_EQ(second[2].length, 20u) << "the text's bytes with the terminator";
  // Flag bit 3: the value read is not stored, and nothing of the records
  // before it (256, the text's pointer) shows through.
  EXPECT_EQ(second[3].settingId, 4359);
  // All eight bytes are compared, since Number() looks at no more than four and would miss a
  // remainder in the upper half.
  const BYTE zero[8] = {};
  EXPECT_EQ(std::memcmp(second[3].value.bytes, zero, 8), 0);
  EXPECT_EQ(second[4].settingId, 4360);
  EXPECT_EQ(Number(&second[4]), 1) << "a threshold rule on the monitor's values is 1";
  // Records 5, 6 and 7 hold the settings 4354, 4355 and 4356 in that order.
  for (DWORD i = 5; i < 8; ++i) {
    EXPECT_EQ(second[i].settingId, 4354 + (i - 5));
    EXPECT_EQ(Number(&second[i]), 1) << "threshold rules read nothing from the monitor";
  }
  EXPECT_EQ(Find(secondCount, second, 4353), nullptr) << "two names for a direct rule";
  EXPECT_EQ(Find(firstCount, first, 4098), nullptr) << "no equal pair";
  EXPECT_EQ(Find(firstCount, first, 4101), nullptr) << "an attribute nobody reports";
  FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, firstCount, first);
  FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, secondCount, second);
}

TEST_F(MonitorRules, TraysGetTheirPaperTypeAndDirectionByTheAssignments) {
  Trays(3);
  DWORD firstCount = 0, secondCount = 0, trayCount = 0;
  TypedSettingValue *first = nullptr, *second = nullptr, *trays = nullptr;
  // This has to run before the tray mapping: the first list carries 4097, and the conditions of
  // the tray assignments are evaluated against it.
  ASSERT_TRUE(MapDeviceOptions(admin_, nullptr, rules_.handle, &firstCount, &first, &secondCount, &second));
  // The same size as the third tray's 1000 x 1000 sheet, so that tray gets code 262 instead of a
  // custom size.
  const UserPaperEntry user[] = {{262, 1000, 1000}};
  ASSERT_TRUE(MapTrayMedia(admin_, nullptr, rules_.handle, 1, user, firstCount, first, &trayCount, &trays));
  // Three reported trays with six records each make 18.
  ASSERT_EQ(trayCount, 18u) << "six records a reported tray";
  // The paper type goes through two steps. Tray 2 reports code 6, which is named "recycled" and
  // has the value 4 in the model. Tray 3 reports 99, which has no name of its own and becomes
  // "Anything"; the model has no such type, so the value is 28.
  struct Expect {
    WORD setting;
    WORD value;
  };
  // Tray 3 is installed (4097 = 1): the trays 1, 2 and 3 of the model are
  // the device's 1, 2 and 3. Table 26's sign bit is set: direction 1 gives 2
  // when the feed dimension is at least the cross one, direction 3 gives 2.
  const Expect expected[] = {
      {6145, 9},   {6190, 2100}, {6205, 2970}, {6160, 2}, {6175, 1},   // A4, stationery
      {6147, 275}, {6192, 2100}, {6207, 2970}, {6162, 2}, {6177, 4},   // A4 in a Letter tray: custom
      {6146, 262}, {6191, 1000}, {6206, 1000}, {6161, 1}, {6176, 28},  // the user size; "Anything"
  };
  for (const Expect& e : expected) {
    const TypedSettingValue* record = Find(trayCount, trays, e.setting);
    // Asserted, because the lines after it dereference the record.
    ASSERT_NE(record, nullptr) << e.setting;
    EXPECT_EQ(record->valueType, DQ_TYPE_UINT16);
    EXPECT_EQ(record->length, 2u);
    EXPECT_EQ(Number(record), e.value) << e.setting;
  }
  // The sixth record of each tray is for the name of a user type. None of these media is one, so
  // the slots 5, 11 and 17 keep the setting number 0.
  for (DWORD i : {5u, 11u, 17u}) EXPECT_EQ(trays[i].settingId, 0) << "no user type name";
  // The tray list and the option lists are released with different modes, so each list needs the
  // mode that belongs to it.
  FreeTypedSettingValues(DQ_FREE_TRAYS, trayCount, trays);
  FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, firstCount, first);
  FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, secondCount, second);
}

TEST_F(MonitorRules, WithoutTrayThreeAndWithoutItsRecord) {
  struct Case {
    const char* what;
    DWORD count;
    WORD setting;  // expected to be filled
    WORD absent;   // expected not to be
  };
  // Two trays: 4097 = 0, so tray 2 of the model is device tray 3, which is
  // not reported. Four trays: no pair for 4097, the condition cannot be
  // evaluated and no tray is assigned.
  for (const Case& c : {Case{"two trays", 2, 6145, 6147}, Case{"four trays", 4, 0, 6145}}) {
    SCOPED_TRACE(c.what);
    std::vector<LmRecord> records = {{{1, 3, 1, 1, 0, 2970, 2100, 1}}, {{2, 3, 0, 6, 0, 2100, 2970, 3}},
                                     {{3, 3, 0, 6, 0, 2100, 2970, 3}}, {{4, 3, 0, 6, 0, 2100, 2970, 3}}};
    // The number of records follows the count, which keeps the list indexed. What is tested is the
    // assignment of trays and not a short list.
    records.resize(c.count);
    SetLm(u"InputTray", LmInputTrayBytes(c.count, records));
    DWORD firstCount = 0, secondCount = 0, trayCount = 0;
    TypedSettingValue *first = nullptr, *second = nullptr, *trays = nullptr;
    ASSERT_TRUE(MapDeviceOptions(admin_, nullptr, rules_.handle, &firstCount, &first, &secondCount, &second));
    ASSERT_TRUE(MapTrayMedia(admin_, nullptr, rules_.handle, 0, nullptr, firstCount, first, &trayCount, &trays));
    // The size of the list follows the trays the device reports, not those that were assigned: two
    // trays give 12 records and four give 24, even when no tray of the model uses them.
    EXPECT_EQ(trayCount, 6 * c.count);
    // A setting of 0 means that no filled record is expected. It must not be looked up, because
    // Find would match the first unused slot, whose setting number is 0.
    if (c.setting) EXPECT_NE(Find(trayCount, trays, c.setting), nullptr);
    EXPECT_EQ(Find(trayCount, trays, c.absent), nullptr);
    FreeTypedSettingValues(DQ_FREE_TRAYS, trayCount, trays);
    FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, firstCount, first);
    FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, secondCount, second);
  }
}

TEST_F(MonitorRules, AShortOrMissingTrayListFailsTheTrayMapping) {
  std::vector<BYTE> bytes = LmInputTrayBytes(3, {{{1, 3, 1, 1, 0, 2970, 2100, 1}}, {{2}}, {{3}}});
  // 96 bytes remain of 100, while the count still says 3.
  bytes.resize(bytes.size() - 4);  // the last record is cut
  SetLm(u"InputTray", bytes);
  LONG count = 0;
  // The number of trays is still answered, since the count itself is there even though the records
  // can't be used.
  EXPECT_TRUE(DevAttrQueryValue(DEVATTR_KIND_INTEGER, admin_, nullptr, u"NumberOfInputTray", 0, &count));
  EXPECT_EQ(count, 3);
  LONG feed = 0;
  // Index 0 is refused although its own record is complete: one cut record makes the whole list
  // unreadable.
  EXPECT_FALSE(DevAttrQueryValue(DEVATTR_KIND_INTEGER, admin_, nullptr, u"InputTrayMediaDimFeedDirChosen", 0, &feed))
      << "no record is read from a list shorter than its count says";
  DWORD trayCount = 99;
  TypedSettingValue* trays = nullptr;
  EXPECT_FALSE(MapTrayMedia(admin_, nullptr, rules_.handle, 0, nullptr, 0, nullptr, &trayCount, &trays));
  // With "no data" as its count the list isn't parsed at all, so it gives no tray count either.
  SetLm(u"InputTray", LmInputTrayBytes(LM_NO_DATA, {}));
  EXPECT_FALSE(MapTrayMedia(admin_, nullptr, rules_.handle, 0, nullptr, 0, nullptr, &trayCount, &trays));
}

// ---- The whole query on a local bidirectional port ---------------------------------------

TEST_F(DeviceQueryTest, LocalPortsAreTheLptAndUsbPortsWithBidirectionalSupport) {
  struct Case {
    const char16_t* port;
    bool bidi;
    bool local;
  };
  // Both conditions are needed: USB001 without bidirectional support is not local, and neither are
  // COM1: and FILE: with it.
  for (const Case& c : {Case{u"LPT1:", true, true}, Case{u"LPT3:", true, true}, Case{u"USB001", true, true},
                        Case{u"USB001", false, false}, Case{u"COM1:", true, false}, Case{u"FILE:", true, false}}) {
    ASSERT_TRUE(SetPort(c.port, c.bidi)) << std::string(c.port, c.port + 4);
    EXPECT_EQ(IsLocalBidiPort(admin_) != FALSE, c.local) << std::string(c.port, c.port + 4) << " " << c.bidi;
  }
}

TEST_F(DeviceQueryTest, ABidirectionalUsbPrinterIsQueriedFromItsMonitorWithoutDevattr) {
  ASSERT_TRUE(SetPort(u"USB001", true));
  SetLm(u"DuplexModule", Bytes16(1));
  SetLm(u"NumberOfInputTray", Bytes32(3));
  // The second tray is 2794 by 2159, which is Letter fed the other way round; the order of the
  // sides must not change the paper code. 15 is the code for an envelope.
  SetLm(u"InputTray", LmInputTrayBytes(3, {{{1, 3, 1, 1, 0, 2970, 2100, 1}},
                                           {{2, 3, 0, 6, 0, 2794, 2159, 1}},
                                           {{3, 4, 0, 15, 0, 2200, 1100, 1}}}));
  DeviceQueryResult* result = QueryDeviceInformation(window_, main_->ui->model, u"USB001",
                                                     u"Vosk Laser Printer 4800qx", 0, nullptr);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->address, nullptr) << "no address from a local port";
  // This has to be checked before the second half of the test, which sends the same printer
  // through devattr.
  EXPECT_EQ(GetModuleHandleA("devattr.dll"), nullptr) << "the monitor's values need no device library";
  const TypedSettingValue* duplex = Find(result->optionCount, result->options, 4103);
  ASSERT_NE(duplex, nullptr);
  EXPECT_EQ(Number(duplex), 1);
  const TypedSettingValue* tray3 = Find(result->optionCount, result->options, 4097);
  ASSERT_NE(tray3, nullptr);
  // The sample model maps three inputs to 0, while the small rules model maps three trays to 1.
  // The meaning of the count lies in the model's rules and not in the query.
  EXPECT_EQ(Number(tray3), 0) << "three inputs: tray 3 is not installed";
  // The sample model: Tray 1 is device tray 1 (A4), Tray 2 device tray 2
  // (Letter); paper types by the printer's names.
  const TypedSettingValue* size1 = Find(result->trayCount, result->trays, 6145);
  const TypedSettingValue* size2 = Find(result->trayCount, result->trays, 6147);
  const TypedSettingValue* type2 = Find(result->trayCount, result->trays, 6177);
  ASSERT_TRUE(size1 && size2 && type2);
  EXPECT_EQ(Number(size1), 9);
  EXPECT_EQ(Number(size2), 1);
  EXPECT_EQ(Number(type2), 4) << "\"recycled\"";
  FreeDeviceQueryResult(result);

  // The same printer with bidirectional support off goes to devattr, which
  // finds no address for a USB port: the query fails.
  ASSERT_TRUE(SetPort(u"USB001", false));
  // The handler is registered before the query because the wizard is modal: the query returns only
  // after the sheet has been closed, and here Cancel closes it.
  kemaro::platform::on_modal_idle(u"Find the Printer", [](HWND sheet) {
    kemaro::platform::click(GetDlgItem(sheet, IDCANCEL));
  });
  EXPECT_EQ(QueryDeviceInformation(window_, main_->ui->model, u"USB001", u"Vosk Laser Printer 4800qx", 0, nullptr),
            nullptr);
}

TEST_F(DeviceQueryTest, ATooShortMonitorValueFailsTheQuery) {
  ASSERT_TRUE(SetPort(u"LPT1:", true));
  // The list built here serves only for its size of 36 bytes, all of which are then 0x02. The
  // count reads as 33686018 trays, far more than one record can satisfy, so the list is not
  // indexed and the query fails.
  SetLm(u"InputTray", std::vector<BYTE>(LmInputTrayBytes(2, {{{1}}}).size(), 0x02));  // count 0x02020202
  EXPECT_EQ(QueryDeviceInformation(window_, main_->ui->model, u"LPT1:", u"Vosk Laser Printer 4800qx", 0, nullptr),
            nullptr);
}

TEST_F(DeviceQueryTest, UserPaperEntriesComeFromTheSettings) {
  DWORD slot = 0;
  // Without settings and outputs the call only reports the number of entries in `slot`.
  ASSERT_TRUE(GetUserPaperEntry(&slot, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(slot, 20u);
  // Widths start at 5889 and heights at 5909, 20 settings each. Entry numbers count from 1, so an
  // offset of 5 is entry 6.
  ASSERT_TRUE(WriteSettingLong(Settings(), PrinterData(), 5889 + 5, SETTING_TYPE_WORD, 1234));
  ASSERT_TRUE(WriteSettingLong(Settings(), PrinterData(), 5909 + 5, SETTING_TYPE_WORD, 2345));
  // The first entry, the first one after the jump in the codes, and the last.
  for (DWORD n : {1u, 6u, 20u}) {
    slot = n;
    WORD code = 0;
    LONG width = 0, height = 0;
    WCHAR name[DQ_USER_PAPER_NAME_CHARS] = {};
    ASSERT_TRUE(GetUserPaperEntry(&slot, Settings(), PrinterData(), &code, &width, &height, name)) << n;
    // The codes run in two blocks: entries 1 to 5 are 262 to 266, and entries 6 to 20 are 287 to
    // 301.
    EXPECT_EQ(code, n <= 5 ? 261 + n : 281 + n) << n;
    if (n == 6) {
      EXPECT_EQ(width, 1234);
      EXPECT_EQ(height, 2345);
    }
  }
  // One past the last entry, so the call must fail instead of reading a setting that belongs to
  // something else.
  slot = 21;
  WORD code = 0;
  EXPECT_FALSE(GetUserPaperEntry(&slot, Settings(), PrinterData(), &code, nullptr, nullptr, nullptr));
}

// ---- The status utility and the web page link ----------------------------------------------------

class StatusUtility : public DeviceQueryTest {
 protected:
  void SetUp() override {
    DeviceQueryTest::SetUp();
    if (HasFatalFailure()) return;
    kemaro::platform::reset_shell_history();
    // The space in the file name is intended: the program's path must survive the command line
    // just as the printer name does.
    program_ = std::filesystem::path(::testing::TempDir()) / "status utility.sh";
    // The stream is a temporary, so the script is written and closed at the end of this statement,
    // before its permissions are set and before it is started.
    std::ofstream(program_) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    context_.window = window_;
    context_.model = main_->ui->model;
    context_.settings = Settings();
    context_.printerData = PrinterData();
  }
  // Writes the program path and, on request, the key of the model. Calling it again is fine,
  // because RegCreateKeyExW opens a key that already exists and the value is simply written anew.
  void Register(bool modelKey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kemaro\\Status Utility", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The program is registered as a Windows path on drive Z: with backslashes, while the test
    // file itself has a Unix path.
    const std::u16string path = u"Z:" + Backslashed(program_.string());
    // The size is in bytes and includes the terminator, as REG_SZ data needs.
    RegSetValueExW(key, u"Program", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * 2));
    RegCloseKey(key);
    if (modelKey) {
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                u"SOFTWARE\\Kemaro\\Status Utility\\Models\\Vosk Laser Printer 4800qx", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(key);
    }
  }
  static std::u16string Backslashed(const std::string& path) {
    std::u16string out;
    // Each byte becomes one UTF-16 unit, so the path must be plain ASCII.
    for (char c : path) out.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
    return out;
  }
  std::filesystem::path program_;
  CallbackContext context_{};
};

TEST_F(StatusUtility, StartsWithThePrinterNameAsOneArgument) {
  ASSERT_TRUE(SetPort(u"USB001", true));
  Register(true);
  EXPECT_TRUE(OpenPrinterWebPage(&context_));
  const auto processes = kemaro::platform::process_history();
  ASSERT_EQ(processes.size(), 1u);
  EXPECT_EQ(processes[0].error, 0u);
  EXPECT_EQ(processes[0].program, program_.string());
  // The printer name contains two spaces, yet the program receives one argument after its own
  // name. Without quoting, the name would arrive as three.
  ASSERT_EQ(processes[0].argv.size(), 2u);
  EXPECT_EQ(processes[0].argv[1], "/L:Kemaro Sample Printer");
  // A started utility takes the place of the web page, so the shell must not have opened anything.
  EXPECT_TRUE(kemaro::platform::shell_execute_history().empty());
}

TEST_F(StatusUtility, IsNotStartedWithoutItsModelKeyOrWithARelativePath) {
  ASSERT_TRUE(SetPort(u"USB001", true));
  Register(false);
  EXPECT_FALSE(LaunchStatusUtility(&context_)) << "no key for the model";
  // Registers everything correctly first, so that in the second attempt only the relative path can
  // be the reason for the refusal.
  Register(true);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kemaro\\Status Utility", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  const std::u16string relative = u"status.sh";
  RegSetValueExW(key, u"Program", 0, REG_SZ, reinterpret_cast<const BYTE*>(relative.c_str()),
                 static_cast<DWORD>((relative.size() + 1) * 2));
  RegCloseKey(key);
  EXPECT_FALSE(LaunchStatusUtility(&context_)) << "a program looked for along the search path";
  // The history is checked once for both attempts, so neither may have started a process.
  EXPECT_TRUE(kemaro::platform::process_history().empty());
}

TEST_F(StatusUtility, AKeyPathLongerThanItsBufferIsRefused) {
  ASSERT_TRUE(SetPort(u"USB001", true));
  Register(true);
  FileModel longName("DQLONG.DDD");
  ASSERT_NE(longName.handle, nullptr);
  // The fixed part is 38 units and the model name 63, which makes 101. The key is really created
  // below, so the refusal can't be put down to a missing key.
  const std::u16string key = u"SOFTWARE\\Kemaro\\Status Utility\\Models\\"
                             u"Vosk Laser Printer with a name that overflows the status key 63";
  ASSERT_GE(key.size(), 100u);
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(handle);
  // The session is given the model with the long name just for this call. It must get its own
  // model back before the test ends, since `longName` closes its handle on leaving this function,
  // before TearDown frees the session.
  ModelHandle* own = main_->ui->model;
  main_->ui->model = longName.handle;
  EXPECT_FALSE(LaunchStatusUtility(&context_));
  main_->ui->model = own;
  EXPECT_TRUE(kemaro::platform::process_history().empty());
}

TEST(WebLink, OnlyAnIpv4AddressOrAHostNameGoesIntoTheUrl) {
  struct Case {
    const char16_t* address;
    bool usable;
  };
  const Case cases[] = {
      {u"127.0.0.1", true},        {u"198.51.100.2", true},      {u"printer-1.example", true},
      {u"kemaro", true},           {u"256.1.1.1", false},        {u"1.2.3", false},
      {u"1.2.3.4.5", false},       {u"", false},                 {u"a b", false},
      {u"host/../x", false},       {u"evil.example/x?y", false}, {u"-bad.example", false},
      {u"bad-.example", false},    {u"x..y", false},             {u"00000000:FFFFFFFFFFFF", false},
      {u"javascript:alert(1)", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsUsableDeviceAddress(c.address) != FALSE, c.usable) << std::string(c.address, c.address + 3);
}

TEST(WebLink, QuotedArgumentsSplitBackAsTheyWere) {
  // The hard cases of the Windows quoting rules: spaces, quotes inside the argument, a backslash
  // at the end, which would otherwise escape the closing quote, and backslashes directly before a
  // quote, which have to be doubled.
  for (const char16_t* argument : {u"/L:Kemaro Sample Printer", u"/L:a \"quoted\" name", u"C:\\path with\\",
                                   u"/L:back\\\\\"slash"}) {
    WCHAR line[256] = {};
    LPWSTR cursor = line;
    size_t length = 0;
    BOOL fits = TRUE;
    // A program name goes first because CommandLineToArgvW splits the first argument by simpler
    // rules, without backslash escapes. The argument under test must therefore come second.
    AppendQuotedArgument(u"prog", &cursor, &length, 256, &fits);
    AppendQuotedArgument(argument, &cursor, &length, 256, &fits);
    ASSERT_TRUE(fits);
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line, &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::u16string(argv[1]), argument);
    // The array and its strings are one block, so a single LocalFree releases them all.
    LocalFree(argv);
  }
  // Eight units can't hold the 15 characters of the argument, let alone its quotes and terminator.
  // The call must clear `fits` and leave the line empty, not start it with a cut argument.
  WCHAR line[8] = {};
  LPWSTR cursor = line;
  size_t length = 0;
  BOOL fits = TRUE;
  AppendQuotedArgument(u"too long for it", &cursor, &length, 8, &fits);
  EXPECT_FALSE(fits);
  EXPECT_EQ(line[0], 0);
}

}  // namespace
}  // namespace devquery_test
