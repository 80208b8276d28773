// Command templates: the key of a template and its suppression, the
// evaluation of its condition list, and the line of a regular template.
#include <cstring>
#include <string_view>

#include "pjl-internal.h"

namespace {

using pjl::HeaderBuild;
using pjl::TemplateKeyState;
using pjl::TemplateView;

constexpr BYTE kConnectiveOr = 2;
constexpr BYTE kFlagSetting336 = 0x01;
constexpr WORD kTemplateFlagTakesPart = 0x0001;

bool EndsTerm(BYTE connective) { return connective == 3 || connective == 4; }

// ---- keys ----------------------------------------------------------------------

enum class KeyField { Command, Attribute };

struct TemplateKey {
  KeyField field = KeyField::Command;
  std::u16string text;
  bool contains = false;  // matches when the recorded attribute key contains it
  bool valid = true;      // false: a JOBATTR template whose second text has no "="
};

bool IsJobAttrTemplate(const HeaderBuild& build, const TemplateView& view) {
  return build.Quoted() && view.settingId == 0 && view.hasText2 && view.text == pjl::kJobAttrCommand;
}

TemplateKey KeyOf(const HeaderBuild& build, const TemplateView& view) {
  TemplateKey key;
  if (!build.Quoted() || !view.hasText2) {
    key.text = view.text;
  } else if (view.settingId != 0) {
    key.field = KeyField::Attribute;
    key.text = view.text2;
  } else if (view.text == pjl::kJobAttrCommand) {
    // The attribute name: the second text up to and including its first
    // "=", without a leading double quote.
    key.field = KeyField::Attribute;
    key.contains = true;
    const size_t equals = view.text2.find(u'=');
    if (equals == std::u16string::npos) {
      key.valid = false;
    } else {
      const size_t start = view.text2[0] == u'"' ? 1 : 0;
      key.text = view.text2.substr(start, equals + 1 - start);
    }
  } else {
    key.text = view.text;
  }
  return key;
}

WCHAR* FieldOf(TemplateKeyState& state, KeyField field) {
  return field == KeyField::Command ? state.key : state.attributeKey;
}

bool Matches(TemplateKeyState& state, const TemplateKey& key) {
  if (!key.valid) return false;
  const std::u16string_view recorded(FieldOf(state, key.field));
  if (key.contains) return recorded.find(key.text) != std::u16string_view::npos;
  return recorded == key.text;
}

// A key of 128 characters or more is recorded as an empty key.
void Record(TemplateKeyState& state, const TemplateKey& key) {
  WCHAR* field = FieldOf(state, key.field);
  if (!key.valid || key.text.size() >= PJL_KEYWORD_CHARS) {
    field[0] = 0;
    return;
  }
  std::memcpy(field, key.text.data(), key.text.size() * sizeof(WCHAR));
  field[key.text.size()] = 0;
}

// ---- conditions --------------------------------------------------------------------

// The comparison kinds of the ordered types.
enum class Relation { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Unknown };

struct CompareKindRow {
  BYTE kind;
  Relation relation;
};
constexpr CompareKindRow kCompareKinds[] = {
    {1, Relation::Equal},   {2, Relation::NotEqual},     {3, Relation::Less},  {4, Relation::LessOrEqual},
    {5, Relation::Greater}, {6, Relation::GreaterOrEqual}, {7, Relation::Equal}, {8, Relation::Equal},
    {10, Relation::Equal},  {11, Relation::Equal},       {12, Relation::Equal},
};

Relation RelationOf(BYTE kind) {
  for (const CompareKindRow& row : kCompareKinds)
    if (row.kind == kind) return row.relation;
  return Relation::Unknown;
}

template <typename T>
bool Holds(Relation relation, T s, T v) {
  switch (relation) {
    case Relation::Equal: return s == v;
    case Relation::NotEqual: return s != v;
    case Relation::Less: return s < v;
    case Relation::LessOrEqual: return s <= v;
    case Relation::Greater: return s > v;
    case Relation::GreaterOrEqual: return s >= v;
    default: return false;
  }
}

// Bytes of a value of an ordered type; 0 for other types.
DWORD OrderedSize(WORD type) {
  switch (type) {
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_INT:
    case SETTING_TYPE_DWORD:
    case SETTING_TYPE_FONTLONG:
      return 4;
    case SETTING_TYPE_SHORT:
    case SETTING_TYPE_WORD:
      return 2;
    case SETTING_TYPE_BYTE:
      return 1;
    default:
      return 0;
  }
}

// The low `size` bytes as a number of the type's signedness.
LONGLONG NumberOf(WORD type, const void* bytes, DWORD size) {
  BYTE raw[4] = {};
  std::memcpy(raw, bytes, size);
  switch (type) {
    case SETTING_TYPE_SHORT: {
      int16_t v;
      std::memcpy(&v, raw, sizeof v);
      return v;
    }
    case SETTING_TYPE_WORD: {
      uint16_t v;
      std::memcpy(&v, raw, sizeof v);
      return v;
    }
    case SETTING_TYPE_BYTE:
      return raw[0];
    case SETTING_TYPE_INT:
    case SETTING_TYPE_FONTLONG: {
      int32_t v;
      std::memcpy(&v, raw, sizeof v);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, raw, sizeof v);
      return v;
    }
  }
}

std::u16string ConditionText(const DddTypedValue& value) {
  std::u16string text;
  const BYTE* bytes = static_cast<const BYTE*>(value.value);
  for (DWORD offset = 0; bytes && offset + 1 < value.length; offset += 2) {
    WCHAR unit;
    std::memcpy(&unit, bytes + offset, sizeof unit);
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// The single value a condition holds; false for none.
bool HasSingleValue(const DddCondition& condition) {
  return condition.hasValue && condition.value.value != nullptr;
}

}  // namespace

namespace pjl {

TemplateView ViewTemplate(const DddTemplateRecord* record) {
  TemplateView view;
  view.record = record;
  view.settingId = record->settingId;
  view.hasText = record->text != nullptr;
  view.hasText2 = record->text2 != nullptr;
  if (view.hasText) view.text = record->text;
  if (view.hasText2) view.text2 = record->text2;
  // The model's texts are outside input too: no control character of theirs
  // reaches the header.
  PjlCleanText(view.text.data(), FALSE);
  PjlCleanText(view.text2.data(), FALSE);
  return view;
}

bool HeaderBuild::Has(DWORD capability) const { return TestCapabilityFlag(&capabilities, capability) != 0; }

int IsTemplateSuppressed(HeaderBuild& build, const TemplateView& view) {
  const TemplateKey key = KeyOf(build, view);
  if (Matches(build.keys, key) && build.keys.applied == 1) return 1;
  if (!(build.keys.flags & kFlagSetting336)) return 0;
  // Under setting 336 = 1 only templates flagged to take part are evaluated;
  // the others block their key as if they had applied.
  WORD flags = 0;
  if (DddRecordVersionedValue(view.record, &flags) == DDD_OK && (flags & kTemplateFlagTakesPart)) return 0;
  Record(build.keys, key);
  build.keys.applied = 1;
  return 1;
}

int CompareConditionValue(const DddCondition& condition, const SettingRead& setting,
                          const std::u16string& settingText) {
  const WORD type = condition.value.type;
  if (type != setting.type) return PJL_ERROR_CONDITION_TYPE;
  if (type == SETTING_TYPE_TEXT) {
    if (condition.compare != 1 && condition.compare != 2) return PJL_ERROR_TEXT_COMPARE;
    const bool equal = ConditionText(condition.value) == settingText;
    return (condition.compare == 1) == equal ? 1 : 0;
  }
  const DWORD size = OrderedSize(type);
  if (size == 0) return PJL_ERROR_VALUE_TYPE;
  if (condition.value.length != size || setting.length != size) return PJL_ERROR_VALUE_SIZE;
  if (type == SETTING_TYPE_LONG && condition.compare != 1 && condition.compare != 2) return PJL_ERROR_TEXT_COMPARE;
  const Relation relation = RelationOf(condition.compare);
  if (relation == Relation::Unknown) return PJL_ERROR_COMPARE_KIND;
  const LONGLONG s = NumberOf(type, &setting.slot, size);
  const LONGLONG v = NumberOf(type, condition.value.value, size);
  return Holds(relation, s, v) ? 1 : 0;
}

int EvaluateTemplateConditions(HeaderBuild& build, const TemplateView& view) {
  const DddItemArray<DddChainedCondition>& list = view.record->conditions;
  const size_t n = list.items ? list.count : 0;
  int result = 1;  // an empty list applies
  if (n > 0) {
    int c = 0;
    size_t i = 0;
    while (i < n) {
      const DddChainedCondition& item = list.items[i];
      bool truth = false;
      if (HasSingleValue(item.condition)) {
        SettingRead read;
        if (const int status = ReadSetting(build, item.condition.settingId, &read); status < 0) return status;
        std::u16string text;
        if (read.type == SETTING_TYPE_TEXT && !ReadText(build, item.condition.settingId, &text))
          return PJL_ERROR_SETTING_READ;
        const int compared = CompareConditionValue(item.condition, read, text);
        if (compared < 0) return compared;
        truth = compared > 0;
      }
      const BYTE connective = item.connective;
      if (truth) {
        ++c;
        if (EndsTerm(connective)) break;
        if (connective == kConnectiveOr) {
          // The group holds: skip its other alternatives and its last
          // condition.
          size_t last = i + 1;
          while (last < n && list.items[last].connective == kConnectiveOr) ++last;
          if (last >= n || EndsTerm(list.items[last].connective)) break;
          i = last + 1;
        } else {
          ++i;
        }
      } else if (connective == kConnectiveOr) {
        ++i;  // the next alternative of the group
      } else {
        // The term fails: go on after its end, or with the next condition
        // when no condition ends a term.
        c = 0;
        size_t end = i;
        while (end < n && !EndsTerm(list.items[end].connective)) ++end;
        i = end < n ? end + 1 : i + 1;
      }
    }
    result = c;
  }

  const TemplateKey key = KeyOf(build, view);
  if (IsJobAttrTemplate(build, view) && !key.valid) {
    build.keys.applied = 0;
    return PJL_ERROR_ATTRIBUTE_NAME;
  }
  Record(build.keys, key);
  build.keys.applied = result > 0 ? 1 : 0;
  return result;
}

int WriteTemplateLine(HeaderBuild& build, const TemplateView& view) {
  if (!view.hasText) return PJL_ERROR_NO_COMMAND_TEXT;
  if (view.settingId == 0) {
    if (!view.hasText2) return PJL_ERROR_NO_SECOND_TEXT;
    return PjlAppendPair(&build.out, view.text.c_str(), view.text2.c_str());
  }
  if (!build.Quoted()) return WriteTemplateValue(build, view.settingId, view.text);

  // Quoted form: keyword, value, closing double quote -- or nothing at all.
  std::u16string keyword = view.text;
  bool closing = false;
  if (view.hasText2) {
    keyword += u'"';
    keyword += view.text2;
    closing = true;
  } else {
    SettingRead read;
    if (ReadSetting(build, view.settingId, &read) == 0 && read.type == SETTING_TYPE_TEXT) {
      keyword += u'"';
      closing = true;
    }
  }
  if (keyword.size() >= PJL_KEYWORD_CHARS) return 0;

  const DWORD start = build.out.length;
  int written = WriteTemplateValue(build, view.settingId, keyword);
  // A buffer that is too small, or memory that ran out, is not a template's
  // fault: the header fails rather than silently losing the line.
  if (written == PJL_ERROR_NO_ROOM || written == PJL_ERROR_NO_MEMORY) return written;
  if (written <= 0) {
    Rewind(&build.out, start);
    return 0;
  }
  if (closing) {
    const int quote = PjlAppendText(&build.out, u"\"");
    if (quote < 0) return quote;
    written += quote;
  }
  return written;
}

}  // namespace pjl
