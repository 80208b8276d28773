// The paper checks of the conflict checker: the paper settings as the
// change leaves them, paper sizes, the size limits of paper sources and of
// custom sizes, and the feed orientation ranges of user paper sizes.
#include "conflict-internal.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/setting-ids.h"

namespace conflict {
namespace {

// A paper code looked for among the items of a list record; the 262 in kCheckDependents is a
// setting id instead.
constexpr WORD kCustomPaperCode = 262;
constexpr WORD kPaperCodeUsesSetting8 = 267;
// As the value of setting 265 this stands for no source of its own: CollectPaperSettings may
// replace it with the default source setting.
constexpr WORD kSourceFromSetting13 = 258;

// The size limits a paper check reads: the list record kind (5 source
// lists, 6 the other lists), what keys it, which paper is measured, the
// switch that must be on, and the bits the check reports.
enum class Key { SourceA, SourceB, SourceC, SourceD, Fixed4, Fixed264 };
enum class Paper { Code, PaperA, PaperB };
enum class Switch { None, SourceB, SourceC };

// One row drives one run of CheckPaperSourceSize. The PAPER_CHECK_SOURCE_B row, for example, fires
// only while setting 1313 is nonzero, looks up the limits by the value of setting 389 and measures
// the output paper against them.
struct SourceCheck {
  WORD paperKind;
  WORD listKind;
  Key key;
  Paper paper;
  Switch needs;
  WORD bitMask;
  WORD trayValue;  // 407-409 whose value this is add their bits (0: none)
};

constexpr SourceCheck kSourceChecks[] = {
    {PAPER_CHECK_SOURCE_A, DDD_KIND_LIST_SOURCE, Key::SourceA, Paper::Code, Switch::None, 0x0F, 0},
    {PAPER_CHECK_SOURCE_B, DDD_KIND_LIST_SOURCE, Key::SourceB, Paper::Code, Switch::SourceB, 0x13, 0},
    {PAPER_CHECK_SOURCE_D, DDD_KIND_LIST, Key::SourceD, Paper::Code, Switch::None, 0x23, 0},
    {PAPER_CHECK_PAPER_A_KEY4, DDD_KIND_LIST_SOURCE, Key::Fixed4, Paper::PaperA, Switch::None, 0x40, 4},
    {PAPER_CHECK_PAPER_B_KEY264, DDD_KIND_LIST_SOURCE, Key::Fixed264, Paper::PaperB, Switch::None, 0x80, 264},
    {PAPER_CHECK_PAPER_B_SOURCE_D, DDD_KIND_LIST, Key::SourceD, Paper::PaperB, Switch::None, 0xA0, 0},
    {PAPER_CHECK_PAPER_A_SOURCE_D, DDD_KIND_LIST, Key::SourceD, Paper::PaperA, Switch::None, 0x60, 0},
    {PAPER_CHECK_SOURCE_C, DDD_KIND_LIST_SOURCE, Key::SourceC, Paper::Code, Switch::SourceC, 0x803, 0},
};

// The paper settings each paper check kind reads, for the dependents.
struct CheckDependents {
  WORD paperKind;
  // Each list ends with 0, so a row has space for four ids at most.
  WORD ids[5];
};
constexpr CheckDependents kCheckDependents[] = {
    {PAPER_CHECK_SOURCE_A, {262, 8, 265, 13, 0}},    {PAPER_CHECK_SOURCE_B, {262, 8, 389, 0}},
    {PAPER_CHECK_SOURCE_D, {262, 8, 266, 0}},        {PAPER_CHECK_PAPER_A_KEY4, {410, 0}},
    {PAPER_CHECK_PAPER_B_KEY264, {411, 0}},          {PAPER_CHECK_PAPER_B_SOURCE_D, {411, 266, 0}},
    {PAPER_CHECK_PAPER_A_SOURCE_D, {410, 266, 0}},   {PAPER_CHECK_SOURCE_C, {262, 8, 333, 0}},
};

// The bits of settings 407, 408 and 409.
constexpr struct {
  WORD id;
  WORD bit;
} kTrays[] = {{407, PAPER_BIT_407}, {408, PAPER_BIT_408}, {409, PAPER_BIT_409}};

// Limits of a list record: its two size pairs, when it lists the custom
// paper code among its items.
enum class Limits { Found, NoCustomCode, NoRecord };

// The pairs are written only for Found. The two callers treat the other results differently:
// CheckPaperSourceSize takes missing limits as no conflict, CheckCustomSizeForCondition as a
// misfit.
Limits ReadListLimits(const CheckRun& run, WORD listKind, WORD key, DddPair* minimum, DddPair* maximum) {
  DddRecord* record = nullptr;
  if (DddFindRecord(FALSE, run.context->model, run.context->partner, listKind, key, 0, &record) != DDD_OK) {
    DddFreeRecord(record, -1);
    return Limits::NoRecord;
  }
  Limits result = Limits::NoCustomCode;
  auto* list = static_cast<DddListRecord*>(record);
  for (WORD i = 0; i < list->items.count; ++i) {
    if (list->items.items[i] != kCustomPaperCode) continue;
    *minimum = list->first;
    *maximum = list->second;
    result = Limits::Found;
    break;
  }
  DddFreeRecord(record, -1);
  return result;
}

// The limits are inclusive, and one side out of range is enough. With a minimum x of 1000, a width
// of 1000 is inside and 999 is outside.
bool Outside(SHORT w, SHORT l, const DddPair& minimum, const DddPair& maximum) {
  return w < minimum.x || w > maximum.x || l < minimum.y || l > maximum.y;
}

// The size of a paper code as the checks measure it.
bool PaperSize(const CheckRun& run, WORD code, SHORT* w, SHORT* l) {
  return ConflictPaperSize(run.context, code, w, l) != FALSE;
}

WORD CodeBits(const PaperSettings& paper) { return paper.paperBits; }

// Collects the settings, picks the list key and the paper to measure from the table row, then
// fires when that paper lies outside the list's limits. `bits` is written only when the check
// fires.
int CheckPaperSourceSize(const CheckRun& run, const SourceCheck& check, WORD* bits) {
  PaperSettings paper;
  // All the paper settings are read before the switch is looked at, so one unreadable setting
  // gives kCannotTell even for a check whose switch is off.
  if (CollectPaperSettings(run, &paper) != CONFLICT_OK) return kCannotTell;
  if (check.needs == Switch::SourceB && paper.sourceBSwitch == 0) return kDoesNotHold;
  if (check.needs == Switch::SourceC && paper.sourceCSwitch == 0) return kDoesNotHold;
  WORD key = 0;
  switch (check.key) {
    case Key::SourceA: key = paper.sourceA; break;
    case Key::SourceB: key = paper.sourceB; break;
    case Key::SourceC: key = paper.sourceC; break;
    case Key::SourceD: key = paper.sourceD; break;
    case Key::Fixed4: key = 4; break;
    case Key::Fixed264: key = 264; break;
  }
  WORD code = check.paper == Paper::Code ? paper.paperCode : check.paper == Paper::PaperA ? paper.paperA : paper.paperB;
  DddPair minimum{}, maximum{};
  // A source whose list does not name the custom paper code gives no limits:
  // nothing to measure against, so the check does not fire.
  if (ReadListLimits(run, check.listKind, key, &minimum, &maximum) != Limits::Found) return kDoesNotHold;
  // The size is needed only once limits exist, so a paper of unknown size gives kCannotTell here
  // but does not matter for a source without limits.
  SHORT w = 0, l = 0;
  if (!PaperSize(run, code, &w, &l)) return kCannotTell;
  if (!Outside(w, l, minimum, maximum)) return kDoesNotHold;

  // Most of these bits are joined in unconditionally; the row's mask then keeps those that concern
  // this check. The paper code and source A bits vary, since each names the setting the value
  // finally came from.
  WORD read = static_cast<WORD>(CodeBits(paper) | paper.sourceABits | PAPER_BIT_389 | PAPER_BIT_266 | PAPER_BIT_410 |
                                PAPER_BIT_411 | PAPER_BIT_333);
  *bits = read & check.bitMask;
  if (check.trayValue) {
    for (const auto& tray : kTrays) {
      DWORD value = 0;
      // A tray setting that cannot be read just adds no bit; the check has already fired and its
      // answer stays.
      if (ReadChangeOrNumber(run, tray.id, &value) && value == check.trayValue) *bits |= tray.bit;
    }
  }
  return kHolds;
}

// A user paper size, or false for other codes.
bool UserPaperSize(const CheckRun& run, WORD code, SHORT* w, SHORT* l) {
  return IsUserPaperCode(code) && PaperSize(run, code, w, l);
}

int CheckPaperSizeLimits(const CheckRun& run, WORD* bits) {
  PaperSettings paper;
  if (CollectPaperSettings(run, &paper) != CONFLICT_OK) return kCannotTell;
  SHORT w = 0, l = 0;
  // Tested apart from UserPaperSize, which returns false both for other codes and for an
  // unreadable size. Only the second case is kCannotTell.
  if (!IsUserPaperCode(paper.paperCode)) return kDoesNotHold;
  if (!UserPaperSize(run, paper.paperCode, &w, &l)) return kCannotTell;
  DddRecord* record = nullptr;
  if (DddFindRecord(FALSE, run.context->model, run.context->partner, DDD_KIND_PAPER, paper.paperCode, 0, &record) !=
      DDD_OK) {
    DddFreeRecord(record, -1);
    return kDoesNotHold;  // no record: never
  }
  auto* size = static_cast<DddPaperRecord*>(record);
  // The record's a1 and a2 serve as the smallest and largest size allowed for this user paper.
  bool outside = Outside(w, l, size->a1, size->a2);
  DddFreeRecord(record, -1);
  if (!outside) return kDoesNotHold;
  *bits = CodeBits(paper);
  return kHolds;
}

int CheckFeedOrientationRange(const CheckRun& run, WORD paperKind, WORD* bits) {
  PaperSettings paper;
  if (CollectPaperSettings(run, &paper) != CONFLICT_OK) return kCannotTell;
  if (!IsUserPaperCode(paper.paperCode)) return kDoesNotHold;
  SHORT w = 0, l = 0;
  if (!UserPaperSize(run, paper.paperCode, &w, &l)) return kCannotTell;
  // A size matches `a` as it stands and `b` with its sides swapped. 1200 x 2000 matches only `a`,
  // because 1200 is below 1397; 2000 x 1200 matches only `b`; 2100 x 2970 matches both, so none of
  // the three kinds fires; 900 x 2000 matches neither.
  bool a = 1000 <= w && w <= 3048 && 1397 <= l && l <= 4318;
  bool b = 1000 <= l && l <= 3048 && 1397 <= w && w <= 4318;
  bool fires = paperKind == PAPER_CHECK_FEED_A_ONLY   ? (a && !b)
               : paperKind == PAPER_CHECK_FEED_B_ONLY ? (b && !a)
                                                      : (!a && !b);
  if (!fires) return kDoesNotHold;
  *bits = CodeBits(paper);
  return kHolds;
}

}  // namespace

// Fills the struct for all the paper checks, with the change's value taking precedence over the
// stored one. After a failure the struct is only partly filled and must not be used.
WORD CollectPaperSettings(const CheckRun& run, PaperSettings* paper) {
  *paper = PaperSettings{};
  DWORD value = 0;
  if (!ReadChangeOrNumber(run, kSettingOutputPaperSize, &value)) return 2;
  paper->paperCode = static_cast<WORD>(value);
  paper->paperBits = PAPER_BIT_262;
  // The indirection is followed once, and the bit is replaced rather than added, so that a
  // conflict names the setting that really supplied the code.
  if (paper->paperCode == kPaperCodeUsesSetting8) {
    if (!ReadChangeOrNumber(run, kSettingPaperSize, &value)) return 2;
    paper->paperCode = static_cast<WORD>(value);
    paper->paperBits = PAPER_BIT_8;
  }

  if (!ReadChangeOrNumber(run, 265, &value)) return 2;
  paper->sourceA = static_cast<WORD>(value);
  paper->sourceABits = PAPER_BIT_265;
  DWORD words[2] = {};
  DddCapabilityWords(run.context->model, words);
  // Without this capability, source 258 is resolved through the default source setting and the bit
  // moves along with it. With the capability, 258 itself stays as the key for the limits.
  if (!DddTestCapability(words, 0xFFFF0004) && paper->sourceA == kSourceFromSetting13) {
    if (!ReadChangeOrNumber(run, kSettingDefaultSource, &value)) return 2;
    paper->sourceA = static_cast<WORD>(value);
    paper->sourceABits = PAPER_BIT_13;
  }

  // Each entry fills exactly one of the two targets. Codes and sources are cut to 16 bits, while
  // the switches keep the full DWORD for the test against 0.
  struct Read {
    WORD id;
    WORD* word;
    DWORD* dword;
  };
  const Read reads[] = {
      {389, &paper->sourceB, nullptr}, {1313, nullptr, &paper->sourceBSwitch}, {333, &paper->sourceC, nullptr},
      {332, nullptr, &paper->sourceCSwitch}, {266, &paper->sourceD, nullptr}, {410, &paper->paperA, nullptr},
      {411, &paper->paperB, nullptr},
  };
  for (const Read& read : reads) {
    if (!ReadChangeOrNumber(run, read.id, &value)) return 2;
    if (read.word) *read.word = static_cast<WORD>(value);
    if (read.dword) *read.dword = value;
  }
  return CONFLICT_OK;
}

// Tries the table of source checks first, then the size and feed checks. The bits are cleared
// here, so an answer other than kHolds leaves them 0, and an unknown kind simply does not hold.
int CheckRecordPaper(const CheckRun& run, WORD paperKind, WORD* bits) {
  *bits = 0;
  for (const SourceCheck& check : kSourceChecks)
    if (check.paperKind == paperKind) return CheckPaperSourceSize(run, check, bits);
  switch (paperKind) {
    case PAPER_CHECK_SIZE_LIMITS:
      return CheckPaperSizeLimits(run, bits);
    case PAPER_CHECK_FEED_A_ONLY:
    case PAPER_CHECK_FEED_B_ONLY:
    case PAPER_CHECK_FEED_NEITHER:
      return CheckFeedOrientationRange(run, paperKind, bits);
    default:
      return kDoesNotHold;
  }
}

// Unlike CheckRecordPaper, this adds to `bits` without clearing it, so the caller must set it up
// beforehand. A key without a size pair record sets no limits and the condition does not hold.
int CheckCustomSizeLimits(const CheckRun& run, WORD key, WORD* bits) {
  PaperSettings paper;
  if (CollectPaperSettings(run, &paper) != CONFLICT_OK) return kCannotTell;
  if (!IsUserPaperCode(paper.paperCode)) return kDoesNotHold;
  SHORT w = 0, l = 0;
  if (!UserPaperSize(run, paper.paperCode, &w, &l)) return kCannotTell;
  DddRecord* record = nullptr;
  if (DddFindRecord(FALSE, run.context->model, run.context->partner, DDD_KIND_SIZE_PAIR, key, 0, &record) != DDD_OK) {
    DddFreeRecord(record, -1);
    return kDoesNotHold;
  }
  auto* limits = static_cast<DddSizePairRecord*>(record);
  bool outside = Outside(w, l, limits->first, limits->second);
  DddFreeRecord(record, -1);
  if (!outside) return kDoesNotHold;
  *bits |= PAPER_BIT_262;
  return kHolds;
}

int CheckCustomSizeForCondition(const CheckRun& run, BYTE kind, WORD* bits) {
  PaperSettings paper;
  if (CollectPaperSettings(run, &paper) != CONFLICT_OK) return kCannotTell;
  if (!IsUserPaperCode(paper.paperCode)) return kDoesNotHold;
  SHORT w = 0, l = 0;
  if (!UserPaperSize(run, paper.paperCode, &w, &l)) return kCannotTell;
  // Only kind 8 measures against source B; the other kinds use source A.
  WORD key = kind == kCompareEqualCustomSizeSourceB ? paper.sourceB : paper.sourceA;
  DddPair minimum{}, maximum{};
  bool misfit;
  if (ReadListLimits(run, DDD_KIND_LIST_SOURCE, key, &minimum, &maximum) != Limits::Found) {
    misfit = true;  // a source that cannot take custom sizes
  } else if (kind == kCompareEqualCustomSizeTurned) {
    // Take limits of 900 to 1500 by 1800 to 2500 and a paper of 1000 x 2000. As it stands it fits,
    // so kind 7 does not hold; turned, 2000 exceeds 1500, so kind 11 holds; kind 12 does not, as
    // one orientation fits.
    misfit = Outside(l, w, minimum, maximum);
  } else if (kind == kCompareEqualCustomSizeEitherWay) {
    misfit = Outside(w, l, minimum, maximum) && Outside(l, w, minimum, maximum);
  } else {
    misfit = Outside(w, l, minimum, maximum);
  }
  if (!misfit) return kDoesNotHold;
  WORD read = static_cast<WORD>(CodeBits(paper) | paper.sourceABits | PAPER_BIT_389);
  *bits |= read & (kind == kCompareEqualCustomSizeSourceB ? 0x13 : 0x0F);
  return kHolds;
}

// The result points into a constant table and must not be freed. The size limit and feed kinds
// have no row and give null.
const WORD* PaperCheckDependents(WORD paperKind) {
  for (const CheckDependents& entry : kCheckDependents)
    if (entry.paperKind == paperKind) return entry.ids;
  return nullptr;
}

}  // namespace conflict

using namespace conflict;

// A code with a user slot takes its size from that slot's width and length settings; any other
// code takes it from its paper record. The outputs are written only when TRUE is returned.
BOOL ConflictPaperSize(const ConflictContext* context, WORD paperCode, PSHORT width, PSHORT length) {
  if (!context || !width || !length) return FALSE;
  WORD slot = UserPaperSlot(paperCode);
  if (slot != USER_PAPER_NO_SLOT) {
    DWORD w = 0, l = 0;
    if (!ReadNumber(context, USER_PAPER_WIDTH_SETTING(slot), &w) || !ReadNumber(context, USER_PAPER_LENGTH_SETTING(slot), &l))
      return FALSE;
    *width = static_cast<SHORT>(w);
    *length = static_cast<SHORT>(l);
    return TRUE;
  }
  DddRecord* record = nullptr;
  if (DddFindRecord(FALSE, context->model, context->partner, DDD_KIND_PAPER, paperCode, 0, &record) != DDD_OK) {
    DddFreeRecord(record, -1);
    return FALSE;
  }
  // The pair is read out before the record is freed, and a record without a size makes the call
  // return FALSE.
  const DddPair* size = DddPaperSize(record);
  BOOL found = size != nullptr;
  if (size) {
    *width = size->x;
    *length = size->y;
  }
  DddFreeRecord(record, -1);
  return found;
}
