// Rules from device values to setting values: the option rules (record kind
// 22), the trays (kind 5) with their conditional assignments to device trays
// (kind 23), the paper table (kind 10) and the paper types (kind 19) of the
// model database. Nothing of the device's answers is trusted to be in range:
// a value that cannot be read simply produces no record.
#include "device-rules.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "../source/paper-source.h"
#include "devattr-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// Lets a record held in a RecordPtr be released on every way out of a scope, including the early
// returns and the continue statements in the loops below.
struct RecordDeleter {
  void operator()(DddRecord* record) const { DddFreeRecord(record, -1); }
};
using RecordPtr = std::unique_ptr<DddRecord, RecordDeleter>;

// Record n of a kind: 0 read, 2 past the end, anything else unreadable.
WORD ReadRecord(ModelHandle* model, WORD kind, WORD n, RecordPtr* out) {
  DddRecord* record = nullptr;
  const WORD status = DddReadRecord(FALSE, model->model, model->partner, kind, n, &record);
  out->reset(status == 0 ? record : nullptr);
  // A record handed back along with a failing status is freed here, because `out` has just been
  // set to null and nothing else would hold it.
  if (status != 0 && record) DddFreeRecord(record, -1);
  return status;
}

// A number of a given width read from a value of `length` bytes.
bool ReadNumber(WORD type, const void* value, DWORD length, LONGLONG* out, bool* isSigned) {
  if (!value) return false;
  switch (type) {
    case 2: {
      if (length < 2) return false;
      // Copied rather than read through a cast pointer, because the value may lie at an unaligned
      // address inside a record.
      SHORT v;
      std::memcpy(&v, value, 2);
      *out = v;
      *isSigned = true;
      return true;
    }
    case 3: {
      if (length < 2) return false;
      WORD v;
      std::memcpy(&v, value, 2);
      *out = v;
      *isSigned = false;
      return true;
    }
    case 1:
    case 4:
    case 10: {
      if (length < 4) return false;
      LONG v;
      std::memcpy(&v, value, 4);
      *out = v;
      *isSigned = true;
      return true;
    }
    case 5: {
      if (length < 4) return false;
      DWORD v;
      std::memcpy(&v, value, 4);
      *out = v;
      *isSigned = false;
      return true;
    }
    case 8: {
      if (length < 1) return false;
      BYTE v;
      std::memcpy(&v, value, 1);
      *out = v;
      *isSigned = false;
      return true;
    }
    default:
      return false;
  }
}

// Answers 1 or 0, or -1 for an operator it does not know, which callers pass on as "cannot be
// evaluated" and must not take for true.
LONG CompareNumbers(LONGLONG v, LONGLONG k, BYTE op) {
  switch (op) {
    case 1: return v == k;
    case 2: return v != k;
    case 3: return v < k;
    case 4: return v <= k;
    case 5: return v > k;
    case 6: return v >= k;
    // These operator codes are all evaluated as plain equality, the same as code 1.
    case 7: case 8: case 10: case 11: case 12: return v == k;
    default: return -1;
  }
}

// The width each condition type's option result must have.
LONG ResultLength(WORD type) {
  switch (type) {
    case 1: case 4: case 5: case 10: return 4;
    case 2: case 3: return 2;
    case 8: return 1;
    default: return -1;
  }
}

// The returned pointer is good until the next append, which may move the vector's storage, so the
// caller must fill the record at once.
TypedSettingValue* AppendRecord(std::vector<TypedSettingValue>* list) {
  list->push_back(TypedSettingValue{});
  return &list->back();
}

// A GlobalAlloc copy of the records (null for none); 0 on short memory.
bool ToBlock(std::vector<TypedSettingValue>& list, DWORD* count, TypedSettingValue** out) {
  *count = 0;
  *out = nullptr;
  // No block is made for an empty list. Null with count 0 is a valid result, not a failure.
  if (list.empty()) return true;
  auto* block = static_cast<TypedSettingValue*>(GlobalAlloc(GPTR, list.size() * sizeof(TypedSettingValue)));
  // On failure the list is left untouched and still owns its texts, so the caller has to release
  // them with FreeTexts.
  if (!block) return false;
  // The copy takes over the text pointers as they are; the texts themselves are not duplicated.
  std::memcpy(block, list.data(), list.size() * sizeof(TypedSettingValue));
  *count = static_cast<DWORD>(list.size());
  *out = block;
  list.clear();  // the texts now belong to the block
  return true;
}

// Releases the texts of a list that did not reach ToBlock's end. After a successful ToBlock the
// list is empty, so calling this on it frees nothing twice.
void FreeTexts(std::vector<TypedSettingValue>& list) {
  for (auto& r : list)
    if (r.valueType == DQ_TYPE_TEXT && r.value.text) GlobalFree(r.value.text);
  list.clear();
}

// One option rule unpacked from its record for the Map...Rule functions. It lives for a single
// pass of the loop in MapDeviceOptions.
struct Rule {
  WORD applyMode;
  WORD settingId;
  WORD valueType;
  WORD valueLength;
  // Either the value kind handed to DevAttrQueryValue or DQ_KIND_MAPPED, which sends the rule
  // through its value pairs instead.
  WORD kind;
  WORD flags;
  // Passed with each device query of the rule; stays 0 unless DQ_RULE_INDEXED is set.
  WORD index;
  // Borrowed from the RecordPtr in MapDeviceOptions, so it must not be kept beyond the current
  // rule.
  const DddRecord* record;
  WORD nameCount;
};

// The rule's value pairs (an even count is required): the first pair whose
// device value `accept` takes gives the setting value; `last` takes the last
// pair when none is accepted.
template <typename Accept>
bool PickPair(const Rule& rule, Accept accept, bool last, TypedSettingValue* record) {
  WORD count = 0;
  if (DddCommandCount(rule.record, &count) != 0 || count == 0 || count % 2 != 0) return false;
  // Items count from 1: the odd item of a pair is the device value, the even one after it the
  // setting value. With four items the pairs are (1, 2) and (3, 4).
  for (WORD n = 1; n + 1 <= count; n += 2) {
    WORD deviceLength = 0, deviceType = 0, settingLength = 0, settingType = 0;
    const void* deviceValue = nullptr;
    const void* settingValue = nullptr;
    if (DddCommandItem(rule.record, n, &deviceLength, &deviceType, &deviceValue) != 0 ||
        DddCommandItem(rule.record, static_cast<WORD>(n + 1), &settingLength, &settingType, &settingValue) != 0)
      return false;
    LONGLONG device = 0;
    bool isSigned = false;
    // An unreadable device value ends the search for the whole rule; later pairs are not tried.
    if (!ReadNumber(deviceType, deviceValue, deviceLength, &device, &isSigned)) return false;
    // With six items, n = 3 gives 5 > 6, which is false, and n = 5 gives 7 > 6, so the third pair
    // is the last.
    const bool isLast = n + 2 > count;
    if (accept(device) || (last && isLast)) {
      // The setting value is stored inline in the eight bytes of the union, so a text or anything
      // longer is refused before the copy.
      if (settingType == DQ_TYPE_TEXT || !settingValue || settingLength > sizeof record->value.bytes) return false;
      std::memcpy(record->value.bytes, settingValue, settingLength);
      record->length = rule.valueType == DQ_TYPE_TEXT ? settingLength : rule.valueLength;
      return true;
    }
  }
  return false;
}

// Succeeds just when the string was read and is not null, so callers can use `*name` without a
// further check.
bool RuleName(const Rule& rule, WORD n, LPCWSTR* name) {
  return DddItemString(rule.record, n, name) == 0 && *name;
}

// Takes one device value over as the setting value without a lookup. The record may be partly
// filled when the answer is false, so the caller must then drop it.
bool MapDirectRule(HANDLE printer, LPVOID device, const Rule& rule, TypedSettingValue* record) {
  LPCWSTR name = nullptr;
  if (rule.nameCount != 1 || !RuleName(rule, 1, &name)) return false;
  record->settingId = rule.settingId;
  record->valueType = rule.valueType;
  if (rule.kind == DEVATTR_KIND_TEXT) {
    // DevAttrQueryValue is given no buffer size, so the block has to hold DEVATTR_TEXT_CHARS
    // characters whatever the device's text turns out to be.
    auto* text = static_cast<LPWSTR>(GlobalAlloc(GPTR, DEVATTR_TEXT_CHARS * sizeof(WCHAR)));
    if (!text) return false;
    if (!DevAttrQueryValue(rule.kind, printer, device, name, rule.index, text)) {
      GlobalFree(text);
      return false;
    }
    // This is reached after a successful query, so even a rule that ignores the value yields a
    // record only when the device answered.
    if (rule.flags & DQ_RULE_NO_VALUE) {
      // The value read is not stored: the record carries a zeroed value,
      // for a text setting the empty text (never a pointer left from
      // another record, nor none at all).
      text[0] = 0;
      if (rule.valueType != DQ_TYPE_TEXT) {
        GlobalFree(text);
        record->length = rule.valueLength;
        return true;
      }
      record->value.text = text;
      record->length = sizeof(WCHAR);
      return true;
    }
    record->value.text = text;
    // The length is in bytes and includes the terminator: a text of 4 characters gives (4 + 1) * 2
    // = 10.
    record->length = static_cast<DWORD>((lstrlenW(text) + 1) * sizeof(WCHAR));
    // The record's text pointer is stale after this branch. That does no harm as long as a false
    // answer makes the caller discard the record, as MapDeviceOptions does.
    if (rule.valueType != DQ_TYPE_TEXT) {
      // A text read for a number setting cannot be its value.
      GlobalFree(text);
      return false;
    }
    return true;
  }
  LONG value = 0;
  if (!DevAttrQueryValue(rule.kind, printer, device, name, rule.index, &value)) return false;
  // All four bytes are copied, and `length` says how many count. With length 2 the low half is
  // used, so a device value of 1 still reads as 1. Without the copy the record keeps its zeroed
  // value.
  if (!(rule.flags & DQ_RULE_NO_VALUE)) std::memcpy(record->value.bytes, &value, sizeof value);
  record->length = rule.valueLength;
  return true;
}

// Packs three device numbers into one and looks for the first pair whose device value is greater.
// Because the first hit wins, the pairs work as thresholds when they are in ascending order.
bool MapThresholdRule(HANDLE printer, LPVOID device, const Rule& rule, TypedSettingValue* record) {
  record->settingId = rule.settingId;
  record->valueType = rule.valueType;
  // On the language monitor path no value is asked and no pair is consulted; the setting simply
  // becomes 1.
  if (printer) {
    const LONG one = 1;
    std::memcpy(record->value.bytes, &one, sizeof one);
    record->length = rule.valueLength;
    return true;
  }
  if (rule.nameCount != 3) return false;
  LONGLONG packed = 0;
  for (WORD n = 1; n <= 3; ++n) {
    LPCWSTR name = nullptr;
    LONG value = 0;
    if (!RuleName(rule, n, &name) || !DevAttrQueryValue(DEVATTR_KIND_INTEGER, nullptr, device, name, rule.index, &value))
      return false;
    // Widened before multiplying so that a large first number cannot overflow 32 bits. The values
    // 2, 5 and 3 pack to 131072 + 1280 + 3 = 132355.
    if (n == 1) packed = static_cast<LONGLONG>(value) * 65536;
    if (n == 2) packed += static_cast<LONGLONG>(value) * 256;
    if (n == 3) packed += value;
  }
  // For 132355, a pair with device value 131072 is passed over and one with 196608 is taken. If no
  // threshold is greater, the last pair serves as the fallback.
  return PickPair(rule, [&](LONGLONG d) { return d > packed; }, true, record);
}

// Looks one device integer up in the pairs by equality.
bool MapExactRule(HANDLE printer, LPVOID device, const Rule& rule, TypedSettingValue* record) {
  LPCWSTR name = nullptr;
  LONG value = 0;
  if (rule.nameCount != 1 || !RuleName(rule, 1, &name) ||
      !DevAttrQueryValue(DEVATTR_KIND_INTEGER, printer, device, name, rule.index, &value))
    return false;
  record->settingId = rule.settingId;
  record->valueType = rule.valueType;
  // There is no fallback to the last pair, so a device value that is not listed produces no record
  // and the setting stays out of the result.
  return PickPair(rule, [&](LONGLONG d) { return d == value; }, false, record);
}

}  // namespace

// ---- Conditions -----------------------------------------------------------------

LONG CompareCondition(const DddCondition* condition, WORD resultType, const void* value, DWORD length) {
  if (!condition || !condition->hasValue) return -1;
  const WORD type = condition->value.type;
  // Types must be identical; nothing is converted. A type 2 constant against a type 3 result is an
  // error even if both hold the same number.
  if (type != resultType) return -1;
  const BYTE op = condition->compare;
  if (type == DQ_TYPE_TEXT) {
    // Texts can be tested for equal (1) and unequal (2); there is no ordering for them.
    if (op != 1 && op != 2) return -1;
    auto constant = static_cast<LPCWSTR>(condition->value.value);
    auto result = static_cast<LPCWSTR>(value);
    if (!constant || !result) return -1;
    // Compares the contents code unit by code unit, so upper and lower case count as different.
    const bool equal = std::u16string_view(constant) == std::u16string_view(result);
    return op == 1 ? equal : !equal;
  }
  const LONG width = ResultLength(type);
  // The option's length must match the type's width exactly, while the constant below merely has
  // to be long enough. A type 1 result therefore needs 4 bytes.
  if (width < 0 || static_cast<DWORD>(width) != length) return -1;
  LONGLONG v = 0, k = 0;
  bool vs = false, ks = false;
  if (!ReadNumber(type, value, length, &v, &vs) ||
      !ReadNumber(type, condition->value.value, condition->value.length, &k, &ks))
    return -1;
  if (type == DQ_TYPE_BOOL && op != 1 && op != 2) return -1;
  return CompareNumbers(v, k, op);
}

// Connective 2 joins alternatives, 3 or 4 closes a group, and any other value requires the next
// condition too. The first group that holds decides the answer. With A(1) B(3) C(4) and A false,
// the walk jumps past B and tries C on its own.
LONG EvaluateConditions(const DddChainedCondition* conditions, WORD count, DWORD optionCount,
                        const TypedSettingValue* options) {
  LONG held = 0;
  bool lastFalse = false;
  WORD i = 0;
  while (i < count) {
    const DddChainedCondition& c = conditions[i];
    const BYTE connector = c.connective;
    LONG result = 0;
    // A condition without a value counts as false here; CompareCondition would report it as an
    // error.
    if (c.condition.hasValue) {
      const TypedSettingValue* option = nullptr;
      for (DWORD k = 0; k < optionCount && !option; ++k)
        if (options[k].settingId == c.condition.settingId) option = &options[k];
      // A condition on a setting the device gave no option for makes the whole chain unanswerable,
      // which is different from false.
      if (!option) return -1;
      const void* value = option->valueType == DQ_TYPE_TEXT ? static_cast<const void*>(option->value.text)
                                                            : static_cast<const void*>(option->value.bytes);
      result = CompareCondition(&c.condition, option->valueType, value, option->length);
      if (result < 0) return result;
    }
    if (result) {
      lastFalse = false;
      ++held;
      if (connector == 3 || connector == 4) return 1;
      if (connector == 2) {
        // One alternative held, so the rest of its run is skipped. In A(2) B(2) C(1) D(3) with A
        // true, `j` stops at C and D is evaluated next. Had C closed the group, the answer would
        // be 1 at once.
        if (i + 1 >= count) break;
        WORD j = static_cast<WORD>(i + 1);
        while (j + 1 < count && conditions[j].connective == 2) ++j;
        if (conditions[j].connective == 3 || conditions[j].connective == 4) return 1;
        i = static_cast<WORD>(j + 1);
        continue;
      }
      ++i;
      continue;
    }
    lastFalse = true;
    // The group has failed unless an alternative follows, so the count is cleared and the walk
    // goes on behind the next closing connective. The search starts at the failed condition
    // itself, since it may be the one that closes the group.
    if (connector != 2) {
      WORD j = i;
      while (j < count && conditions[j].connective != 3 && conditions[j].connective != 4) ++j;
      held = 0;
      i = j < count ? static_cast<WORD>(j + 1) : static_cast<WORD>(i + 1);
      continue;
    }
    ++i;
  }
  // With no conditions at all neither variable changes and the answer is 1, so an unconditional
  // record applies.
  return (lastFalse || held != 0) ? held : 1;
}

// ---- Trays ----------------------------------------------------------------------

void MatchTrayPaper(const DqDeviceTray* device, const DqPaper* papers, DWORD paperCount,
                    const UserPaperEntry* userPapers, DWORD userPaperCount, const DqTray* tray, WORD* code,
                    LONG* width, LONG* length) {
  // A negative dimension means there is no usable size, so the code is unknown and both sides are
  // 0.
  if (device->feed < 0 || device->cross < 0) {
    *code = DQ_PAPER_UNKNOWN;
    *width = 0;
    *length = 0;
    return;
  }
  // The sides are sorted so that the match does not depend on how the paper lies. Feed 297000 and
  // cross 210000 give short side 210000 and long side 297000, reported as width 2100 and length
  // 2970.
  const LONG shortSide = device->feed < device->cross ? device->feed : device->cross;
  const LONG longSide = device->feed < device->cross ? device->cross : device->feed;
  *width = shortSide / 100;
  *length = longSide / 100;
  for (DWORD i = 0; i < paperCount; ++i) {
    const DqPaper& paper = papers[i];
    // User paper codes in the model's table are passed over; those sizes are matched from
    // `userPapers` below.
    if (IsUserPaperCode(paper.code)) continue;
    // The table's size is scaled up in 64 bits rather than the device's scaled down, which keeps
    // the comparison exact: 210050 does not match 2100.
    if (static_cast<LONGLONG>(paper.width) * 100 == shortSide && static_cast<LONGLONG>(paper.length) * 100 == longSide) {
      for (WORD k = 0; tray && k < tray->paperCount; ++k) {
        if (tray->papers[k] == paper.code) {
          *code = paper.code;
          return;
        }
      }
      // The first table paper of this size settles the table search. If the tray does not list it,
      // the user papers are tried next.
      break;
    }
  }
  for (DWORD i = 0; userPapers && i < userPaperCount; ++i) {
    const LONGLONG w = static_cast<LONGLONG>(userPapers[i].width) * 100;
    const LONGLONG l = static_cast<LONGLONG>(userPapers[i].height) * 100;
    // User sizes match within 1000 device units, which is 10 table units or 1 mm, on each side. A
    // width of 1000 accepts short sides from 99000 to 101000. The reported width and length remain
    // the device's own.
    if (w >= shortSide - 1000 && w <= shortSide + 1000 && l >= longSide - 1000 && l <= longSide + 1000) {
      *code = userPapers[i].code;
      return;
    }
  }
  // The limits are inclusive. Without a model tray there is no range to test, so the paper is
  // unknown.
  const bool inRange = tray && *width >= tray->minWidth && *width <= tray->maxWidth && *length >= tray->minLength &&
                       *length <= tray->maxLength;
  *code = inRange ? DQ_PAPER_CUSTOM : DQ_PAPER_UNKNOWN;
}

WORD MatchPaperType(LPCWSTR mediaType, const DqPaperType* types, DWORD typeCount, LPWSTR* name) {
  // Cleared first, so the caller finds null and has nothing to free whichever return is taken.
  if (name) *name = nullptr;
  if (!mediaType) return DQ_PAPER_TYPE_OTHER;
  const std::u16string_view device(mediaType);
  for (DWORD i = 0; i < typeCount; ++i) {
    if (!types[i].name) continue;
    const std::u16string_view entry(types[i].name);
    const WORD value = types[i].value;
    // Ordinary types must equal the device's name in full. Types 13 to 17 match by prefix instead,
    // since the device appends the user's name in brackets.
    if (value < 13 || value > 17) {
      if (device == entry) return value;
      continue;
    }
    // For an entry "Custom", the device name "Custom(Glossy)" matches and yields "Glossy". A bare
    // "Custom" does not, because an opening bracket must follow the prefix directly.
    if (device.size() > entry.size() && device.substr(0, entry.size()) == entry && device[entry.size()] == u'(') {
      LPWSTR inside = nullptr;
      LONG insideLength = 0;
      if (!ExtractBracketedText(&inside, &insideLength, mediaType, u'(', u')')) return DQ_PAPER_TYPE_OTHER;
      // Empty brackets still give the type value, just without a name. A name that is handed out
      // belongs to the caller; otherwise the block is freed here.
      if (insideLength > 0 && name) {
        *name = inside;
      } else if (inside) {
        GlobalFree(inside);
      }
      return value;
    }
  }
  return DQ_PAPER_TYPE_OTHER;
}

WORD FeedDirectionValue(const DqDeviceTray* device, BOOL signSet) {
  // With direction 1 the shape of the paper decides, and the sign bit reverses the test. Feed
  // 297000 and cross 210000 give 2 with the bit set and 1 without; equal sides give 2 either way.
  if (device->direction == 1) {
    if (signSet) return device->feed >= device->cross ? 2 : 1;
    return device->feed <= device->cross ? 2 : 1;
  }
  // For other directions the device's code decides: 3 stands for value 2 when the sign bit is set,
  // 2 does when it is not, and the rest give 1.
  return device->direction == (signSet ? 3 : 2) ? 2 : 1;
}

// ---- The two mappings ---------------------------------------------------------------

BOOL MapDeviceOptions(HANDLE printer, LPVOID device, ModelHandle* model, DWORD* optionCount,
                      TypedSettingValue** options, DWORD* directCount, TypedSettingValue** directOptions) {
  // The outputs are written at the very end, so after a FALSE they still hold whatever the caller
  // put there.
  if (!model || !model->model || !optionCount || !options || !directCount || !directOptions) return FALSE;
  std::vector<TypedSettingValue> first, second;
  // Records count from 1. Besides the end status, the loop stops when the 16-bit number wraps from
  // 65535 to 0.
  for (WORD n = 1; n != 0; ++n) {
    RecordPtr record;
    const WORD status = ReadRecord(model, DDD_KIND_STRING_VALUES, n, &record);
    if (status == 2) break;
    if (status != 0) continue;  // a rule that cannot be read is passed over
    const auto* r = static_cast<const DddStringValuesRecord*>(record.get());
    Rule rule{};
    if (DddRecordVersionedValue(record.get(), &rule.flags) != 0) continue;
    rule.applyMode = r->value1;
    rule.settingId = r->value2;
    rule.valueType = r->valueType;
    rule.valueLength = r->valueLength;
    rule.kind = r->value3;
    rule.record = record.get();
    rule.nameCount = r->texts.count;
    rule.index = 0;
    if (rule.flags & DQ_RULE_INDEXED) rule.index = r->value5;
    // Zeroed afresh for each rule, because rules that store no value rely on the bytes being 0.
    TypedSettingValue produced{};
    bool made = false;
    // A mapped rule goes by its flags, and the threshold flag wins if both are set. One with
    // neither flag produces nothing.
    if (rule.kind != DQ_KIND_MAPPED) made = MapDirectRule(printer, device, rule, &produced);
    else if (rule.flags & DQ_RULE_THRESHOLD) made = MapThresholdRule(printer, device, rule, &produced);
    else if (rule.flags & DQ_RULE_EXACT) made = MapExactRule(printer, device, rule, &produced);
    if (!made) continue;
    *AppendRecord(rule.applyMode == DQ_APPLY_THROUGH_CONFLICTS ? &first : &second) = produced;
  }
  TypedSettingValue* firstBlock = nullptr;
  TypedSettingValue* secondBlock = nullptr;
  DWORD firstCount = 0, secondCount = 0;
  // If the first block fails, both lists still own their texts; if the second fails, the first
  // list's texts are already in `firstBlock`. Releasing both lists and that block covers either
  // case without freeing a text twice.
  if (!ToBlock(first, &firstCount, &firstBlock) || !ToBlock(second, &secondCount, &secondBlock)) {
    FreeTexts(first);
    FreeTexts(second);
    FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, firstCount, firstBlock);
    return FALSE;
  }
  *optionCount = firstCount;
  *options = firstBlock;
  *directCount = secondCount;
  *directOptions = secondBlock;
  return TRUE;
}

namespace {

// The model's tables for one MapTrayMedia call. Some entries point into records, so those records
// are kept beside them and freed together with the tables.
struct ModelTables {
  std::vector<DqPaper> papers;
  // Owns the names that `types` points to.
  std::vector<RecordPtr> typeRecords;
  std::vector<DqPaperType> types;
  // Owns the paper lists that the `papers` pointers in `trays` refer to.
  std::vector<RecordPtr> trayRecords;
  std::vector<DqTray> trays;
};

bool LoadPaperTables(ModelHandle* model, ModelTables* t) {
  for (WORD n = 1; n != 0; ++n) {
    RecordPtr record;
    const WORD status = ReadRecord(model, DDD_KIND_PAPER, n, &record);
    if (status == 2) break;
    // Unlike an option rule, an unreadable paper or type record fails the whole load, and
    // MapTrayMedia then reports no trays.
    if (status != 0) return false;
    const DddPair* size = DddPaperSize(record.get());
    if (!size) return false;
    t->papers.push_back({record->key, size->x, size->y});
  }
  for (WORD n = 1; n != 0; ++n) {
    RecordPtr record;
    const WORD status = ReadRecord(model, DDD_KIND_NAMED_BYTE, n, &record);
    if (status == 2) break;
    if (status != 0) return false;
    const auto* r = static_cast<const DddNamedByteRecord*>(record.get());
    t->types.push_back({r->value, r->name});
    // Moving the RecordPtr does not move the record itself, so the name pointer stored just before
    // stays valid.
    t->typeRecords.push_back(std::move(record));
  }
  // Both tables must have at least one entry; an empty one counts as failure.
  return !t->papers.empty() && !t->types.empty();
}

// The tray records, each with the device tray the first assignment record
// whose conditions hold gives it.
bool LoadTrayRecords(ModelHandle* model, DWORD optionCount, const TypedSettingValue* options, ModelTables* t) {
  // Read once up front, since the list is walked again for each tray.
  std::vector<RecordPtr> assignments;
  bool assignmentsEnd = false;  // an unreadable record ends every walk there
  for (WORD n = 1; n != 0 && !assignmentsEnd; ++n) {
    RecordPtr record;
    const WORD status = ReadRecord(model, DDD_KIND_CONDITION_TRIPLES, n, &record);
    if (status == 2) break;
    if (status != 0) {
      assignmentsEnd = true;
      break;
    }
    assignments.push_back(std::move(record));
  }
  for (WORD n = 1; n != 0; ++n) {
    RecordPtr record;
    const WORD status = ReadRecord(model, DDD_KIND_LIST_SOURCE, n, &record);
    if (status == 2) break;
    if (status != 0) return false;
    const auto* r = static_cast<const DddListRecord*>(record.get());
    DqTray tray{};
    tray.value = r->key;
    tray.minWidth = r->first.x;
    tray.minLength = r->first.y;
    tray.maxWidth = r->second.x;
    tray.maxLength = r->second.y;
    // Borrowed from the record, which is therefore kept in `trayRecords` below.
    tray.papers = r->items.items;
    tray.paperCount = r->items.count;
    for (const RecordPtr& a : assignments) {
      const auto* assignment = static_cast<const DddConditionTriplesRecord*>(a.get());
      const LONG held = EvaluateConditions(assignment->conditions.items, assignment->conditions.count, optionCount,
                                           options);
      // Conditions that cannot be evaluated end the walk for this tray. Later assignments are not
      // tried, and its device index stays 0, meaning unassigned.
      if (held < 0) break;
      if (held == 0) continue;
      bool named = false;
      for (WORD k = 0; k < assignment->triples.count && !named; ++k) {
        // In a triple, `a` is the paper source value and `b` the device tray index. For tray value
        // 1, a triple with a = 1 and b = 2 assigns device tray 2.
        if (assignment->triples.items[k].a == tray.value) {
          tray.deviceIndex = assignment->triples.items[k].b;
          named = true;
        }
      }
      // A record that holds but does not name this tray is not final; the next assignment is
      // tried.
      if (named) break;
    }
    t->trays.push_back(tray);
    t->trayRecords.push_back(std::move(record));
  }
  return true;
}

bool ReadDeviceTrays(HANDLE printer, LPVOID device, std::vector<DqDeviceTray>* trays) {
  LONG count = 0;
  // The count is limited to 0xFFFF because the position is passed to each query as a 16-bit index.
  if (!DevAttrQueryValue(DEVATTR_KIND_INTEGER, printer, device, u"NumberOfInputTray", 0, &count) || count < 0 ||
      count > 0xFFFF)
    return false;
  for (LONG i = 0; i < count; ++i) {
    DqDeviceTray tray{};
    const WORD index = static_cast<WORD>(i);
    // The position `i` merely addresses the query; the index the device answers is what
    // MapTrayMedia matches against the model's trays. One value that cannot be read fails the
    // whole list.
    if (!DevAttrQueryValue(DEVATTR_KIND_INTEGER, printer, device, u"InputTrayIndex", index, &tray.index) ||
        !DevAttrQueryValue(DEVATTR_KIND_INTEGER, printer, device, u"InputTrayMediaDirection", index, &tray.direction) ||
        !DevAttrQueryValue(DEVATTR_KIND_INTEGER, printer, device, u"InputTrayMediaDimFeedDirChosen", index,
                           &tray.feed) ||
        !DevAttrQueryValue(DEVATTR_KIND_INTEGER, printer, device, u"InputTrayMediaDimXFeedDirChosen", index,
                           &tray.cross) ||
        !DevAttrQueryValue(DEVATTR_KIND_TEXT, printer, device, u"InputTrayMediaType", index, tray.mediaType))
      return false;
    if (printer) {
      // The monitor reports in the paper table's unit; the device in 1/100 of it.
      tray.feed = static_cast<LONG>(static_cast<LONGLONG>(tray.feed) * 100);
      tray.cross = static_cast<LONG>(static_cast<LONGLONG>(tray.cross) * 100);
    }
    trays->push_back(tray);
  }
  return true;
}

// Writes the low two bytes of the value and relies on the record having been zeroed before.
void SetNumberRecord(TypedSettingValue* record, WORD setting, WORD value) {
  record->settingId = setting;
  record->valueType = DQ_TYPE_UINT16;
  record->length = 2;
  std::memcpy(record->value.bytes, &value, sizeof value);
}

}  // namespace

BOOL MapTrayMedia(HANDLE printer, LPVOID device, ModelHandle* model, DWORD userPaperCount,
                  const UserPaperEntry* userPapers, DWORD optionCount, const TypedSettingValue* options,
                  DWORD* trayCount, TypedSettingValue** trays) {
  if (!model || !model->model || !trayCount || !trays) return FALSE;
  ModelTables tables;
  // The model is read before the device is asked, so a model that lacks its tables costs no device
  // queries.
  if (!LoadPaperTables(model, &tables) || !LoadTrayRecords(model, optionCount, options, &tables)) return FALSE;
  std::vector<DqDeviceTray> deviceTrays;
  if (!ReadDeviceTrays(printer, device, &deviceTrays)) return FALSE;

  const BOOL signSet = (DddReadItemValue(model->model, 26, 4, 0) & 0x80000000u) != 0;
  const size_t count = deviceTrays.size() * 6;
  TypedSettingValue* records = nullptr;
  // A device that reports no trays is a success with count 0 and a null array.
  if (count) {
    // The zeroed memory matters: setting 0 marks a record as empty, so slots that are not filled
    // below are passed over by the reader.
    records = static_cast<TypedSettingValue*>(GlobalAlloc(GPTR, count * sizeof(TypedSettingValue)));
    if (!records) return FALSE;
  }
  for (size_t d = 0; d < deviceTrays.size(); ++d) {
    const DqDeviceTray& deviceTray = deviceTrays[d];
    const DqTray* tray = nullptr;
    // The first model tray assigned to this device index wins. Index 0 is left out because it
    // would match every tray without an assignment.
    for (const DqTray& t : tables.trays)
      if (deviceTray.index != 0 && t.deviceIndex == deviceTray.index) {
        tray = &t;
        break;
      }
    TrayPictureIds ids{};
    // The six records of an unmatched tray stay empty but keep their place, so the positions of
    // the following trays do not shift.
    if (!tray || !GetPaperSourcePictureIds(tray->value, &ids)) continue;
    WORD code = 0;
    LONG width = 0, length = 0;
    MatchTrayPaper(&deviceTray, tables.papers.data(), static_cast<DWORD>(tables.papers.size()), userPapers,
                   userPaperCount, tray, &code, &width, &length);
    LPWSTR typeName = nullptr;
    const WORD type = MatchPaperType(deviceTray.mediaType, tables.types.data(), static_cast<DWORD>(tables.types.size()),
                                     &typeName);
    // Each device tray has a fixed group of six; the third one (d = 2) starts at record 12.
    TypedSettingValue* out = records + d * 6;
    SetNumberRecord(&out[0], ids.size, code);
    SetNumberRecord(&out[1], ids.width, static_cast<WORD>(width));
    SetNumberRecord(&out[2], ids.length, static_cast<WORD>(length));
    SetNumberRecord(&out[3], ids.direction, FeedDirectionValue(&deviceTray, signSet));
    SetNumberRecord(&out[4], ids.type, type);
    WORD nameSetting = 0;
    // The name goes into the sixth record, which then owns the block. If the type has no name
    // setting, nothing would own it, so it is freed instead.
    if (typeName && GetUserPaperTypeNameSetting(type, &nameSetting)) {
      out[5].settingId = nameSetting;
      out[5].valueType = DQ_TYPE_TEXT;
      out[5].length = static_cast<DWORD>((lstrlenW(typeName) + 1) * sizeof(WCHAR));
      out[5].value.text = typeName;
    } else if (typeName) {
      GlobalFree(typeName);
    }
  }
  *trayCount = static_cast<DWORD>(count);
  *trays = records;
  return TRUE;
}
