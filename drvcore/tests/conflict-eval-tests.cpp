// The conflict checker on the sample colour model, whose rules cover every
// kind the checker evaluates: triggers of every comparison, single and
// several values, conditions joined by AND, OR and terms, paper
// availability and custom size misfits, the paper checks of constraint
// records, list 1 records, the gating of modes 1 and 2, the check of the
// current state first, filters, the built-in rules, automatic actions, the
// verification pass and the poster fit.
#include <gtest/gtest.h>

#include <vector>

#include "defaults-fixture.h"
#include "kemaro/base-config.h"
#include "kemaro/drvcore/conflict-checker.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/stamp-store.h"
#include "store-fixture.h"

using namespace defaults_testing;

namespace {

// What a check gave.
struct Verdict {
  WORD status = 0xFFFF;
  SHORT kind = -1;
  WORD paperBits = 0;
  std::vector<WORD> fired, fired8, dependents, ids;
};

class Conflicts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
    context = {printer.model()->model, printer.model()->partner, s.dm(), s.pd()};
    // The user paper of slot 0 is the paper of the job.
    s.Set(8, 262);
    s.Set(262, 267);
  }
  void UserSize(LONG width, LONG length) {
    s.Set(5889, width);
    s.Set(5909, length);
  }

  Verdict Check(WORD id, WORD type, LONG value, WORD mode = CONFLICT_MODE_CHECK, WORD flags = 0,
                const WORD* filter = nullptr, ConflictList* incoming = nullptr) {
    SETTING_VALUE slot = 0;
    std::memcpy(&slot, &value, 4);
    return Run(id, type, &slot, mode, flags, filter, incoming);
  }
  Verdict Current(WORD id, WORD mode = CONFLICT_MODE_CHECK, WORD flags = 0) {
    return Run(id, 0, nullptr, mode, flags, nullptr, nullptr);
  }
  Verdict Run(WORD id, WORD type, LPCVOID value, WORD mode, WORD flags, const WORD* filter, ConflictList* incoming) {
    ConflictList list{};
    if (incoming) CopyConflictList(&list, incoming);
    LPWORD ids = nullptr;
    Verdict v;
    v.status = CheckConflicts(mode, stampPrinter ? stampPrinter : printer.handle(), printer.model(), &context, filter,
                              id, type, value, &list, &ids, flags);
    v.kind = list.kind;
    v.paperBits = list.paperBits;
    auto take = [](const WORD* inlineIds, const WORD* heap, WORD count, WORD room) {
      const WORD* all = ConflictIds(inlineIds, heap, count, room);
      return std::vector<WORD>(all, all + count);
    };
    v.fired = take(list.firedInline, list.firedHeap, list.firedCount, CONFLICT_FIRED_ROOM);
    v.fired8 = take(list.firedInline8, list.firedHeap8, list.firedCount8, CONFLICT_FIRED_ROOM);
    v.dependents = take(list.dependentInline, list.dependentHeap, list.dependentCount, CONFLICT_DEPENDENT_ROOM);
    for (LPWORD p = ids; p && *p; ++p) v.ids.push_back(*p);
    if (ids) GlobalFree(ids);
    ClearConflictList(&list);
    return v;
  }

  SamplePrinter printer;
  Settings s;
  ConflictContext context{};
  HANDLE stampPrinter = nullptr;
};

struct Preset {
  WORD id;
  LONG value;
};

struct KindCase {
  const char* what;
  std::vector<Preset> settings;
  WORD id, type;
  LONG value;
  WORD flags;
  SHORT kind;
  std::vector<WORD> ids;  // the conflicting ids and the changed one; empty: not checked
  WORD paperBits;         // bits that must be set
};

constexpr WORD kShort = SETTING_TYPE_SHORT, kWord = SETTING_TYPE_WORD, kLong = SETTING_TYPE_LONG,
               kByte = SETTING_TYPE_BYTE;

TEST_F(Conflicts, EveryKindOfRuleFires) {
  const KindCase cases[] = {
      // Conditions of the options of a feature.
      {"duplex without the unit", {{4103, 0}}, 16, kShort, 2, 0, 2, {4103, 16}, 0},
      {"duplex with the unit", {{4103, 1}}, 16, kShort, 2, 0, 0, {}, 0},
      {"envelopes of a value table", {{8, 9}, {16, 2}, {320, 0}}, 8, kShort, 20, 0, 2, {16, 8}, 0},
      {"an envelope on two sides while stapling", {{8, 9}, {16, 2}, {320, 1}}, 8, kShort, 20, 0, 2, {16, 320, 8}, 0},
      // A small paper conflicts with stapling, not with the paper change.
      {"a small paper while stapling", {{8, 9}, {320, 1}}, 8, kShort, 11, 0, 2, {320, 8}, 0},
      {"a small paper without stapling", {{8, 9}, {320, 0}}, 8, kShort, 11, 0, 0, {}, 0},
      {"a tray that is not installed", {{4097, 0}}, 13, kShort, 269, 0, 6, {4097, 13}, 0},
      {"a booklet on one side", {{16, 1}}, 321, kWord, 2, 0, 3, {16, 321}, 0},
      // Triggers by comparison on a range (the feature's own rules: flags 1).
      {"zoom above 200% for a poster", {{321, 1}}, 263, kWord, 250, 1, 10, {321, 263}, 0},
      {"zoom above 250% without the disk", {{321, 1}, {4104, 0}}, 263, kWord, 260, 1, 1, {}, 0},
      {"zoom below 50% for a booklet", {{321, 2}}, 263, kWord, 40, 1, 11, {}, 0},
      {"zoom of 300% with pages per sheet", {{295, 2}, {4104, 1}}, 263, kWord, 300, 1, 12, {295, 263}, 0},
      {"zoom of 30% on thin paper", {{24, 258}}, 263, kWord, 30, 1, 13, {}, 0},
      {"zoom of 31% on thin paper", {{24, 258}}, 263, kWord, 31, 1, 0, {}, 0},
      // OR: either layout.
      {"zoom with a poster", {{321, 1}}, 1281, kLong, 1, 0, 5, {321, 1281}, 0},
      {"zoom with a booklet", {{321, 2}}, 1281, kLong, 1, 0, 5, {321, 1281}, 0},
      {"zoom alone", {{321, 0}}, 1281, kLong, 1, 0, 0, {}, 0},
      // Paper checks of records: source B (with its switch), C, the bypass
      // tray for paper A, the large capacity tray for paper B.
      {"a cover too small for the bypass tray", {{389, 4}, {332, 1}, {1313, 1}, {5889, 800}, {5909, 1000}}, 389,
       kWord, 4, 0, 7, {}, PAPER_BIT_389 | PAPER_BIT_8},
      {"the same without the switch of source B", {{389, 4}, {332, 1}, {1313, 0}, {5889, 800}, {5909, 1000}}, 389,
       kWord, 4, 0, 0, {}, 0},
      {"an insert too small for tray 1", {{332, 1}, {5889, 1000}, {5909, 1500}}, 333, kWord, 1, 0, 14, {},
       PAPER_BIT_333},
      {"the same without inserts", {{332, 0}, {5889, 1000}, {5909, 1500}}, 333, kWord, 1, 0, 0, {}, 0},
      {"an insert too small for the bypass tray", {{407, 4}, {5889, 800}, {5909, 1000}}, 410, kWord, 262, 0, 8, {},
       PAPER_BIT_410 | PAPER_BIT_407},
      {"a cover too large for the large capacity tray", {{408, 264}, {5889, 2500}, {5909, 3000}}, 411, kWord, 262,
       0, 15, {}, PAPER_BIT_411 | PAPER_BIT_408},
      // Too small for both trays: the more serious kind (15) stays, the
      // paper bits of both checks are set.
      {"a cover too small for both trays", {{266, 1}, {5889, 800}, {5909, 1000}}, 411, kWord, 262, 0, 15, {},
       PAPER_BIT_411 | PAPER_BIT_266},
      // Paper availability (comparison 9): tray 2's size limits.
      {"a custom size beyond tray 2", {{5889, 2500}, {5909, 3000}}, 333, kWord, 3, 0, 2, {}, PAPER_BIT_262},
      {"a custom size within tray 2", {{5889, 2000}, {5909, 2500}}, 333, kWord, 3, 0, 0, {}, 0},
      // Paper checks of the paper code; feed ranges of 2000 x 1200.
      {"fed portrait only", {{5889, 2000}, {5909, 1200}}, 440, kByte, 1, 0, 0, {}, 0},
      {"fed landscape only", {{5889, 2000}, {5909, 1200}}, 440, kByte, 2, 0, 9, {}, PAPER_BIT_8},
      {"fed either way", {{5889, 2000}, {5909, 1200}}, 440, kByte, 3, 0, 0, {}, 0},
      {"fed neither way", {{5889, 800}, {5909, 800}}, 440, kByte, 3, 0, 4, {}, PAPER_BIT_8},
      {"a custom size beyond the source and the papers", {{5889, 800}, {5909, 1000}}, 440, kByte, 4, 0, 2, {},
       PAPER_BIT_8 | PAPER_BIT_13},
      {"a custom size within them", {{5889, 2000}, {5909, 2500}}, 440, kByte, 4, 0, 0, {}, 0},
      {"a custom size too small for the output tray", {{266, 1}, {5889, 800}, {5909, 1000}}, 440, kByte, 5, 0, 2,
       {}, PAPER_BIT_266},
      // Custom size misfits of conditions: 1600 x 1000 against the source's
      // 900 x 1480 to 2970 x 4318 (and tray 1's 1480 x 2100 for source B).
      {"misfit (7)", {{332, 1}, {5889, 1600}, {5909, 1000}}, 440, kByte, 6, 0, 2, {332, 440}, 0},
      {"misfit of source B (8)", {{332, 1}, {5889, 1600}, {5909, 1000}}, 440, kByte, 7, 0, 2, {}, PAPER_BIT_389},
      {"misfit (10)", {{332, 1}, {5889, 1600}, {5909, 1000}}, 440, kByte, 8, 0, 2, {}, 0},
      {"fits turned (11)", {{332, 1}, {5889, 1600}, {5909, 1000}}, 440, kByte, 9, 0, 0, {}, 0},
      {"fits turned (12)", {{332, 1}, {5889, 1600}, {5909, 1000}}, 440, kByte, 10, 0, 0, {}, 0},
      {"fits neither way (12)", {{332, 1}, {5889, 800}, {5909, 800}}, 440, kByte, 10, 0, 2, {}, 0},
      {"no misfit without a cover", {{332, 0}, {5889, 1600}, {5909, 1000}}, 440, kByte, 6, 0, 0, {}, 0},
      // Terms (connective 3): either one fires, both give all their ids.
      {"the first term", {{4101, 0}, {4103, 1}}, 440, kByte, 11, 0, 2, {4101, 440}, 0},
      {"the second term", {{4101, 1}, {4103, 0}}, 440, kByte, 11, 0, 2, {4103, 440}, 0},
      {"both terms", {{4101, 0}, {4103, 0}}, 440, kByte, 11, 0, 2, {4101, 4103, 440}, 0},
      {"neither term", {{4101, 1}, {4103, 1}}, 440, kByte, 11, 0, 0, {}, 0},
      // A trigger of several values with comparison 1: only the new value.
      {"a listed value", {{336, 1}}, 440, kByte, 2, 1, 2, {336, 440}, 0},
      {"a value not listed", {{336, 1}}, 440, kByte, 4, 1, 0, {}, 0},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
    s.Set(8, 262);
    s.Set(262, 267);
    for (const Preset& p : c.settings) s.Set(p.id, p.value);
    Verdict v = Check(c.id, c.type, c.value, CONFLICT_MODE_CHECK, c.flags);
    ASSERT_EQ(v.status, CONFLICT_OK);
    EXPECT_EQ(v.kind, c.kind);
    if (!c.ids.empty()) {
      EXPECT_EQ(v.ids, c.ids);
    }
    EXPECT_EQ(v.paperBits & c.paperBits, c.paperBits) << std::hex << v.paperBits;
  }
}

TEST_F(Conflicts, ListsDependentsAndConflictingIds) {
  s.Set(4103, 0);
  Verdict v = Check(16, kShort, 2);
  ASSERT_EQ(v.kind, 2);
  EXPECT_EQ(v.fired, std::vector<WORD>{1});  // duplex-unit, the first record
  EXPECT_TRUE(v.fired8.empty());
  EXPECT_NE(std::find(v.dependents.begin(), v.dependents.end(), 4103), v.dependents.end());
  // Two records of an option fire: both are listed.
  UserSize(800, 1000);
  Verdict two = Check(440, kByte, 4);
  EXPECT_EQ(two.fired.size(), 2u);
  // A record with conditions and a paper check lists the paper settings the
  // check reads among the dependents (records without conditions fire
  // before any are collected).
  s.Set(332, 1);
  Verdict cover = Check(389, kWord, 4);
  for (WORD id : {332, 262, 8, 389})
    EXPECT_NE(std::find(cover.dependents.begin(), cover.dependents.end(), id), cover.dependents.end()) << id;
  EXPECT_TRUE(two.dependents.empty());
}

TEST_F(Conflicts, AListOneRecordFiresWhenItsTriggerDoesNotHoldYet) {
  s.Set(332, 1);
  s.Set(389, 1);
  Verdict change = Check(389, kWord, 4);
  EXPECT_EQ(change.kind, 7);
  EXPECT_EQ(change.fired8.size(), 1u);
  // Already the bypass tray: nothing changes.
  s.Set(389, 4);
  Verdict same = Check(389, kWord, 4);
  EXPECT_TRUE(same.fired8.empty());
  EXPECT_EQ(same.kind, 0);
}

TEST_F(Conflicts, ModesGateTheirRecords) {
  // Zoom of 300% with pages per sheet is skipped in the verification mode.
  s.Set(295, 2);
  s.Set(4104, 1);
  EXPECT_EQ(Check(263, kWord, 300, CONFLICT_MODE_CHECK, 1).kind, 12);
  EXPECT_EQ(Check(263, kWord, 300, CONFLICT_MODE_VERIFY, 1).kind, 0);
  // Thin paper at 30% is skipped when the current state is checked first.
  s.Set(24, 258);
  s.Set(263, 100);
  EXPECT_EQ(Check(263, kWord, 30, CONFLICT_MODE_CHECK, 1).kind, 13);
  EXPECT_EQ(Check(263, kWord, 30, CONFLICT_MODE_CURRENT_FIRST, 1).kind, 0);
  // Mode 3 runs the built-in rules only.
  s.Set(4103, 0);
  EXPECT_EQ(Check(16, kShort, 2, CONFLICT_MODE_BUILTIN).kind, 0);
}

TEST_F(Conflicts, WhenTheCurrentStateIsAlreadyInConflictTheNewValueIsNotJudged) {
  s.Set(263, 300);
  s.Set(4104, 0);
  // As it stands: zoom above 250% without the disk (kind 1).
  Verdict current = Current(263, CONFLICT_MODE_CURRENT_FIRST, 1);
  ASSERT_EQ(current.kind, 1);
  s.Set(321, 1);
  Verdict v = Check(263, kWord, 260, CONFLICT_MODE_CURRENT_FIRST, 1);
  EXPECT_EQ(v.status, CONFLICT_OK);
  EXPECT_EQ(v.kind, 0);
  EXPECT_FALSE(v.fired.empty());
  EXPECT_TRUE(v.ids.empty());
  // Without the conflict, the new value is judged (a poster above 200%).
  s.Set(4104, 1);
  EXPECT_EQ(Check(263, kWord, 260, CONFLICT_MODE_CURRENT_FIRST, 1).kind, 10);
}

TEST_F(Conflicts, ASettingWithoutRulesLeavesTheListAsItCame) {
  ConflictList incoming{};
  incoming.kind = 2;
  AddConflictId(4103, CONFLICT_DEPENDENT_ROOM, incoming.dependentInline, &incoming.dependentHeap,
                &incoming.dependentCount);
  Verdict v = Check(323, SETTING_TYPE_BYTE, 5, CONFLICT_MODE_CHECK, 0, nullptr, &incoming);
  EXPECT_EQ(v.status, CONFLICT_OK);
  EXPECT_EQ(v.kind, 2);
  EXPECT_EQ(v.dependents, std::vector<WORD>{4103});
  EXPECT_TRUE(v.ids.empty());

  // A filter the setting and the dependents miss: no rule either.
  s.Set(4103, 0);
  const WORD other[] = {5000, 0};
  Verdict filtered = Check(16, kShort, 2, CONFLICT_MODE_CHECK, 0, other, &incoming);
  EXPECT_EQ(filtered.kind, 2);
  EXPECT_TRUE(filtered.fired.empty());
  // A filter holding one of the incoming dependents lets the check run.
  const WORD dependent[] = {4103, 0};
  EXPECT_EQ(Check(16, kShort, 2, CONFLICT_MODE_CHECK, 0, dependent, &incoming).fired.size(), 1u);
  const WORD own[] = {16, 0};
  EXPECT_EQ(Check(16, kShort, 2, CONFLICT_MODE_CHECK, 0, own).kind, 2);
  ClearConflictList(&incoming);
  EXPECT_EQ(CheckConflicts(0, nullptr, nullptr, nullptr, nullptr, 16, kShort, nullptr, nullptr, nullptr, 0),
            CONFLICT_FAILED);
}

TEST_F(Conflicts, BuiltInRules) {
  const WORD three = 3;
  EXPECT_EQ(Check(293, kWord, three).kind, 0);
  kemaro::platform::OsIdentity win95;
  win95.platform_id = 1;
  win95.major = 4;
  win95.minor = 0;
  kemaro::platform::set_os_identity(win95);
  EXPECT_EQ(Check(293, kWord, 3).kind, 1);
  EXPECT_EQ(Check(293, kWord, 2).kind, 0);
  kemaro::platform::reset_os_identity();

  s.SetText(297, u"Draft");
  Verdict poster = Check(321, kWord, 1);
  EXPECT_EQ(poster.kind, 3);
  EXPECT_EQ(poster.ids, (std::vector<WORD>{297, 321}));
  s.SetText(297, u"");
  EXPECT_EQ(Check(321, kWord, 1).kind, 0);
  EXPECT_EQ(Check(1284, kLong, 1).kind, 6);

  // A stamp needs the stamp layout off and a stamp named.
  s.Set(321, 1);
  s.SetText(297, u"Draft");
  Verdict stamp = Current(1286);
  EXPECT_EQ(stamp.kind, 1);
  EXPECT_EQ(stamp.ids, (std::vector<WORD>{296, 297, 1286}));
  EXPECT_EQ(Check(1286, kLong, 1).kind, 0);
  s.Set(321, 0);
  EXPECT_EQ(Current(0x9002).kind, 0);
  EXPECT_EQ(Current(1333).kind, 0);
}

TEST_F(Conflicts, StampRulesCountAndFindTheUsersStamps) {
  store_testing::AsAdministrator admin;
  HANDLE full = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.name()), &full, &defaults));
  stampPrinter = full;

  // The store starts with the six built-in stamps.
  s.Set(321, 0);
  EXPECT_EQ(Current(0x9001).kind, 0);
  StampRecord record{};
  LoadStamp(full, nullptr, &record, TRUE, printer.model());
  for (int i = 0; i < 25; ++i) {
    std::u16string name = u"Stamp " + std::u16string(1, static_cast<char16_t>(u'A' + i));
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name.c_str(), name.size() * 2);
    ASSERT_EQ(SaveStamp(full, &record, printer.model()), STAMP_OK);
  }
  EXPECT_EQ(Current(0x9001).kind, 0);  // 31 stamps
  std::u16string last = u"Stamp Last";
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, last.c_str(), last.size() * 2);
  ASSERT_EQ(SaveStamp(full, &record, printer.model()), STAMP_OK);
  Verdict full32 = Current(0x9001);
  EXPECT_EQ(full32.kind, 8);
  EXPECT_EQ(full32.ids, (std::vector<WORD>{297, 0x9001}));
  s.Set(321, 1);
  Verdict poster = Current(0x9001);
  EXPECT_EQ(poster.kind, 1);
  EXPECT_EQ(poster.ids, (std::vector<WORD>{296, 0x9001}));

  // Editing the chosen stamp needs a stamp of the user's own.
  s.Set(321, 0);
  s.SetText(297, u"Stamp A");
  EXPECT_EQ(Current(0x9003).kind, 0);
  s.SetText(297, u"");
  Verdict none = Current(0x9003);
  EXPECT_EQ(none.kind, 1);
  EXPECT_EQ(none.ids, (std::vector<WORD>{296, 297, 0x9003}));
  s.SetText(297, u"No Such Stamp");
  EXPECT_EQ(Current(0x9003).kind, 1);
  ClosePrinter(full);
  stampPrinter = nullptr;
}

TEST_F(Conflicts, AutomaticActions) {
  // Each fired constraint's actions, with the defaults they stand for.
  struct ActionCase {
    WORD record;
    WORD id;
    LONG expected;
  };
  const ActionCase cases[] = {
      {6, 16, 3},    // booklet-duplex: two-sided, short edge
      {8, 263, 100},  // zoom-booklet: -32768, the zoom's default
      {23, 8, 9},    // custom-paper-range: -32767, the default paper size
  };
  for (const ActionCase& c : cases) {
    DddRecord* record = nullptr;
    ASSERT_EQ(DddReadRecord(TRUE, context.model, context.partner, DDD_KIND_CONSTRAINT, c.record, &record), DDD_OK);
    ConflictIdSet changed{};
    EXPECT_EQ(ApplyConstraintActions(&context, static_cast<DddConstraintRecord*>(record), &changed),
              CONFLICT_ACTIONS_WRITTEN);
    EXPECT_EQ(s.Get(c.id), c.expected) << "record " << c.record;
    EXPECT_TRUE(ConflictSetHas(&changed, c.id));
    FreeConflictSet(&changed);
    DddFreeRecord(record, -1);
  }
  // A record without actions.
  DddRecord* record = nullptr;
  ASSERT_EQ(DddReadRecord(TRUE, context.model, context.partner, DDD_KIND_CONSTRAINT, 4, &record), DDD_OK);
  EXPECT_EQ(ApplyConstraintActions(&context, static_cast<DddConstraintRecord*>(record), nullptr),
            CONFLICT_ACTIONS_NONE);
  DddFreeRecord(record, -1);
}

TEST_F(Conflicts, TheVerificationPassRepairsTheSettings) {
  s.Set(8, 20);   // an envelope
  s.Set(16, 2);   // on both sides
  s.Set(4103, 1);
  s.Set(7, 2);
  ConflictIdSet changed{};
  ASSERT_EQ(ApplyAllConstraintActions(&context, &changed), CONFLICT_OK);
  EXPECT_EQ(s.Get(16), 1);
  EXPECT_TRUE(ConflictSetHas(&changed, 16));
  EXPECT_EQ(s.Get(7), 2);  // judged as the other orientation, written back
  FreeConflictSet(&changed);

  // Nothing to repair: nothing changed.
  ConflictIdSet none{};
  ASSERT_EQ(ApplyAllConstraintActions(&context, &none), CONFLICT_OK);
  EXPECT_FALSE(ConflictSetHas(&none, 16));
  FreeConflictSet(&none);
}

TEST_F(Conflicts, PosterFit) {
  // A4 onto A4 in 2 x 2 tiles: the zoom decides.
  s.Set(8, 9);
  s.Set(262, 267);
  s.Set(321, 1);
  s.Set(1281, 1);
  s.Set(296, 0x0202);
  struct FitCase {
    LONG zoom;
    WORD verdict;
  };
  const FitCase cases[] = {{250, POSTER_TOO_SMALL}, {100, POSTER_TOO_LARGE}, {150, POSTER_FITS}, {200, POSTER_FITS}};
  for (const FitCase& c : cases) {
    s.Set(263, c.zoom);
    ConflictIdSet related{};
    EXPECT_EQ(CheckPosterFit(&context, nullptr, &related), c.verdict) << c.zoom;
    EXPECT_EQ(related.count, c.verdict == POSTER_FITS ? 0 : 5);
    FreeConflictSet(&related);
  }
  // The changed setting is not among the related ones.
  const WORD zoom = 250;
  SettingChange change{263, kWord, &zoom};
  ConflictIdSet related{};
  EXPECT_EQ(CheckPosterFit(&context, &change, &related), POSTER_TOO_SMALL);
  EXPECT_FALSE(ConflictSetHas(&related, 263));
  EXPECT_EQ(related.count, 4);
  FreeConflictSet(&related);
  // Not a poster, or no zoom: it fits.
  s.Set(1281, 0);
  EXPECT_EQ(CheckPosterFit(&context, nullptr, nullptr), POSTER_FITS);
}

// Posters whose tiles differ across and down: one of the two overlaps (or
// shortfalls) decides "too small" on its own, "too large" needs both.
TEST_F(Conflicts, AsymmetricPosters) {
  s.Set(8, 9);  // A4 onto A4: the tiles alone against the zoom
  s.Set(262, 267);
  s.Set(321, 1);
  s.Set(1281, 1);
  struct Case {
    const char* what;
    WORD tiles;  // columns << 8 | rows
    LONG zoom;
    WORD verdict;
  };
  const Case cases[] = {
      {"one column short, rows enough", 0x0102, 150, POSTER_TOO_SMALL},
      {"one row short, columns enough", 0x0201, 150, POSTER_TOO_SMALL},
      {"a column too many, rows exact", 0x0301, 100, POSTER_FITS},
      {"a row too many, columns exact", 0x0103, 100, POSTER_FITS},
      {"columns and rows too many", 0x0303, 100, POSTER_TOO_LARGE},
      {"two columns exact, one row exact", 0x0201, 100, POSTER_FITS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.Set(296, c.tiles);
    s.Set(263, c.zoom);
    ConflictIdSet related{};
    EXPECT_EQ(CheckPosterFit(&context, nullptr, &related), c.verdict);
    EXPECT_EQ(ConflictSetHas(&related, 296), c.verdict != POSTER_FITS);
    FreeConflictSet(&related);
  }
}

// A setting id outside every range of the settings: it cannot be read or
// written, a check of it finds no rule, and a rule condition on it does not
// hold.
TEST_F(Conflicts, AnIdOutsideEveryRange) {
  const WORD outside = 0x7777;
  const WORD one = 1;
  EXPECT_EQ(ConflictCompareValue(&context, outside, DDD_TYPE_USHORT, &one), 1);
  SettingChange change{outside, kWord, &one};
  EXPECT_EQ(ConflictSetValue(&context, &change), 1);
  Verdict v = Check(outside, kWord, 1);
  EXPECT_EQ(v.status, CONFLICT_OK);
  EXPECT_TRUE(v.fired.empty());
  EXPECT_TRUE(v.fired8.empty());
  EXPECT_TRUE(v.ids.empty());
}

TEST_F(Conflicts, PaperSizes) {
  UserSize(1234, 2345);
  SHORT w = 0, l = 0;
  ASSERT_TRUE(ConflictPaperSize(&context, 262, &w, &l));
  EXPECT_EQ(w, 1234);
  EXPECT_EQ(l, 2345);
  ASSERT_TRUE(ConflictPaperSize(&context, 9, &w, &l));
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
  EXPECT_FALSE(ConflictPaperSize(&context, 5000, &w, &l));
}

}  // namespace
