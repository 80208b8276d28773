// Comparing a setting's value with the values a rule lists, and the
// listed values of a typed value of the model database.
#include <cstring>

#include "conflict-internal.h"
#include "kemaro/drvcore/conflict-checker.h"

namespace {

// How a value type compares.
enum class Order { Signed, Unsigned, Exact, None };

struct TypeRow {
  WORD type;
  WORD width;  // bytes of one value; 0 for a text
  Order order;
};
// A float has a width but no order, so it can be counted and copied yet not compared.
// DDD_TYPE_DWORD compares signed, unlike DDD_TYPE_ULONG: the bytes FF FF FF FF are -1 for the
// first and 4294967295 for the second.
constexpr TypeRow kTypes[] = {
    {DDD_TYPE_BOOL, 4, Order::Exact},  {DDD_TYPE_SHORT, 2, Order::Signed},  {DDD_TYPE_USHORT, 2, Order::Unsigned},
    {DDD_TYPE_LONG, 4, Order::Signed}, {DDD_TYPE_ULONG, 4, Order::Unsigned}, {DDD_TYPE_TEXT, 0, Order::Exact},
    {DDD_TYPE_FLOAT, 4, Order::None},  {DDD_TYPE_BYTE, 1, Order::Unsigned},  {DDD_TYPE_DWORD, 4, Order::Signed},
};

const TypeRow* FindType(WORD type) {
  for (const TypeRow& row : kTypes)
    if (row.type == type) return &row;
  return nullptr;
}

// Widening to 64 bits lets signed and unsigned values share one comparison. The bytes FF FF give
// -1 for a signed 16-bit type and 65535 for an unsigned one. A text must not come here: its width
// 0 would take the 4-byte branch.
LONGLONG ReadNumber(const TypeRow& row, const BYTE* bytes) {
  switch (row.width) {
    case 1:
      return bytes[0];
    case 2: {
      WORD w;
      std::memcpy(&w, bytes, 2);
      return row.order == Order::Signed ? static_cast<LONGLONG>(static_cast<SHORT>(w)) : w;
    }
    default: {
      DWORD d;
      std::memcpy(&d, bytes, 4);
      return row.order == Order::Signed ? static_cast<LONGLONG>(static_cast<LONG>(d)) : d;
    }
  }
}

bool TextsEqual(LPCWSTR a, LPCWSTR b) {
  while (*a && *a == *b) ++a, ++b;
  // Both pointers stand at the first difference or at the common end; "ab" and "abc" stop at the
  // terminator and 'c', so they differ.
  return *a == *b;
}

}  // namespace

// A 0 means either a text or an unknown type, so a caller that accepts texts must tell them apart
// itself.
WORD RuleValueWidth(WORD type) {
  const TypeRow* row = FindType(type);
  return row ? row->width : 0;
}

// An expanded value table lists `count` elements of `length` bytes; any
// other number lists as many values of its type's width as its bytes hold
// (three 16-bit values in 6 bytes); a text is one value.
WORD RuleValueCount(const DddTypedValue* value) {
  if (!value || !value->value) return 0;
  if (value->type == DDD_TYPE_TEXT) return 1;
  if (value->count > 1) return value->length ? value->count : 0;
  WORD width = RuleValueWidth(value->type);
  // Leftover bytes are ignored: 7 bytes of 16-bit values count as 3.
  return width ? static_cast<WORD>(value->length / width) : 0;
}

LPCVOID RuleValueAt(const DddTypedValue* value, WORD index) {
  if (index >= RuleValueCount(value)) return nullptr;
  if (value->type == DDD_TYPE_TEXT) return value->value;
  // Index 2 lies 4 bytes in for packed 16-bit values, but 16 bytes in for an expanded table with
  // 8-byte elements.
  size_t stride = value->count > 1 ? value->length : RuleValueWidth(value->type);
  return static_cast<const BYTE*>(value->value) + index * stride;
}

WORD CompareRuleValue(WORD kind, WORD settingType, LPCVOID settingValue, WORD valueType, LPCVOID value) {
  if (!settingValue || !value) return RULE_COMPARE_MISSING;
  const TypeRow* row = FindType(valueType);
  if (!row || row->order == Order::None) return RULE_COMPARE_UNKNOWN_TYPE;
  // Nothing is converted: a signed 16-bit 5 against an unsigned 16-bit 5 ends here, not in a
  // match.
  if (settingType != valueType) return RULE_COMPARE_TYPE_DIFFERS;

  if (row->order == Order::Exact) {
    bool equal;
    if (valueType == DDD_TYPE_TEXT) {
      LPCWSTR text;
      // The setting side points to a slot that holds a text pointer, while the rule side is the
      // text itself.
      std::memcpy(&text, settingValue, sizeof text);
      if (!text) return RULE_COMPARE_MISSING;
      equal = TextsEqual(text, static_cast<LPCWSTR>(value));
    } else {
      // The four bytes are compared as they are, so 1 and 2 differ although both are nonzero.
      equal = std::memcmp(settingValue, value, 4) == 0;
    }
    if (kind == conflict::kCompareEqual) return equal ? RULE_COMPARE_TRUE : RULE_COMPARE_FALSE;
    if (kind == conflict::kCompareNotEqual) return equal ? RULE_COMPARE_FALSE : RULE_COMPARE_TRUE;
    return RULE_COMPARE_INVALID_KIND;
  }

  LONGLONG s = ReadNumber(*row, static_cast<const BYTE*>(settingValue));
  LONGLONG v = ReadNumber(*row, static_cast<const BYTE*>(value));
  bool holds;
  switch (kind) {
    case conflict::kCompareEqual:
    // The custom size kinds test plain equality here; EvaluateConstraintCondition goes on to the
    // size check once one of them holds.
    case conflict::kCompareEqualCustomSize:
    case conflict::kCompareEqualCustomSizeSourceB:
    case conflict::kCompareEqualCustomSizeAlso:
    case conflict::kCompareEqualCustomSizeTurned:
    case conflict::kCompareEqualCustomSizeEitherWay: holds = s == v; break;
    case conflict::kCompareNotEqual: holds = s != v; break;
    case conflict::kCompareLess: holds = s < v; break;
    case conflict::kCompareAtMost: holds = s <= v; break;
    case conflict::kCompareGreater: holds = s > v; break;
    case conflict::kCompareAtLeast: holds = s >= v; break;
    default: return RULE_COMPARE_INVALID_KIND;
  }
  return holds ? RULE_COMPARE_TRUE : RULE_COMPARE_FALSE;
}
