// Typed values: sizes, widening reads, stores and comparisons by setting
// value type.
#include <cstring>

#include "kemaro/drvcore/setting-values.h"

namespace {

// Sizes, reads, stores and compares setting values given as a type code and a pointer to their
// bytes. Load copies the bytes out, so a value may lie at any address. A number's slot holds the
// number itself; a text's slot holds a pointer, which TextOfSlot fetches. For a type they do not
// handle, the readers answer 0 and the comparison answers 2.
template <class T>
T Load(LPCVOID value) {
  T v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

const WCHAR* TextOfSlot(LPCVOID slot) { return reinterpret_cast<const WCHAR*>(Load<ULONG_PTR>(slot)); }

template <class T>
SHORT Compare(T a, T b) {
  return a == b ? 0 : (a > b ? 1 : -1);
}

// Texts are read unit by unit without assuming alignment: a text field may
// start at an odd offset of its buffer (setting 329).
WCHAR UnitAt(const WCHAR* text, size_t i) { return Load<WCHAR>(reinterpret_cast<const BYTE*>(text) + 2 * i); }

size_t TextUnits(const WCHAR* text) {
  size_t n = 0;
  while (UnitAt(text, n) != 0) ++n;
  return n;
}

// Compares by code unit, so case counts: "Ab" against "A" differs at unit 1, 'b' against 0, and
// gives 1. A null text gives 2, even against another null.
SHORT CompareTexts(const WCHAR* a, const WCHAR* b) {
  if (!a || !b) return 2;
  for (size_t i = 0;; ++i) {
    const WCHAR unitA = UnitAt(a, i);
    const WCHAR unitB = UnitAt(b, i);
    if (unitA != unitB) return unitA > unitB ? 1 : -1;
    if (unitA == 0) return 0;
  }
}

}  // namespace

DWORD SettingValueSize(LPCVOID slot, WORD type, LONG knownSize) {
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
    case SETTING_TYPE_LOGFONT:
      return 92;
    case SETTING_TYPE_TEXT: {
      // knownSize counts for texts only; -1 asks for a measurement, which gives 2 for an empty
      // text and 0 for a null one.
      if (knownSize != -1) return static_cast<DWORD>(knownSize);
      const WCHAR* text = slot ? TextOfSlot(slot) : nullptr;
      return text ? static_cast<DWORD>(2 * TextUnits(text) + 2) : 0;
    }
    default:
      return 0;
  }
}

WORD ReadTypedShort(WORD type, LPCVOID value) {
  if (!value) return 0;
  switch (type) {
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_SHORT:
    case SETTING_TYPE_WORD:
    case SETTING_TYPE_INT:
    case SETTING_TYPE_DWORD:
    case SETTING_TYPE_FONTLONG:
      // Keeps the low word of a four-byte value: 0x00012345 gives 0x2345.
      return Load<WORD>(value);
    case SETTING_TYPE_BYTE:
      return Load<BYTE>(value);
    default:
      return 0;
  }
}

LONG ReadTypedInt(WORD type, LPCVOID value) {
  if (!value) return 0;
  switch (type) {
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_INT:
    case SETTING_TYPE_DWORD:
    case SETTING_TYPE_FONTLONG:
      return Load<LONG>(value);
    case SETTING_TYPE_SHORT:
      // Sign-extended, while a WORD is not: the bytes FF FF give -1 here and 65535 as a WORD.
      return Load<SHORT>(value);
    case SETTING_TYPE_WORD:
      return Load<WORD>(value);
    case SETTING_TYPE_BYTE:
      return Load<BYTE>(value);
    default:
      return 0;
  }
}

DWORD ReadTypedUInt(WORD type, LPCVOID value) { return static_cast<DWORD>(ReadTypedInt(type, value)); }

BOOL StoreTypedValue(WORD type, LPVOID slot, LPCVOID source) {
  if (!slot || !source) return FALSE;
  auto* bytes = static_cast<BYTE*>(slot);
  switch (type) {
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_INT:
    case SETTING_TYPE_DWORD:
    case SETTING_TYPE_FONTLONG:
      std::memcpy(bytes, source, 4);
      return TRUE;
    case SETTING_TYPE_SHORT:
    case SETTING_TYPE_WORD:
      // The upper bytes are cleared so the slot can be read as four bytes. It therefore needs room
      // for four even with a WORD or BYTE, and the source must not lie inside it.
      std::memset(bytes, 0, 4);
      std::memcpy(bytes, source, 2);
      return TRUE;
    case SETTING_TYPE_BYTE:
      std::memset(bytes, 0, 4);
      std::memcpy(bytes, source, 1);
      return TRUE;
    case SETTING_TYPE_TEXT: {
      // Here source is the text itself; only its address is stored, so the text must outlive the
      // slot.
      const ULONG_PTR pointer = reinterpret_cast<ULONG_PTR>(source);
      std::memcpy(bytes, &pointer, sizeof pointer);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

SHORT CompareTypedValues(WORD type, LPCVOID slotA, LPCVOID slotB) {
  if (!slotA || !slotB) return 2;
  switch (type) {
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_INT:
    case SETTING_TYPE_FONTLONG:
      return Compare(Load<LONG>(slotA), Load<LONG>(slotB));
    // DWORDs need their own unsigned compare: 0x80000000 is above 1 here but below it as a LONG.
    case SETTING_TYPE_DWORD:
      return Compare(Load<DWORD>(slotA), Load<DWORD>(slotB));
    case SETTING_TYPE_SHORT:
      return Compare(Load<SHORT>(slotA), Load<SHORT>(slotB));
    case SETTING_TYPE_WORD:
      return Compare(Load<WORD>(slotA), Load<WORD>(slotB));
    case SETTING_TYPE_BYTE:
      return Compare(Load<BYTE>(slotA), Load<BYTE>(slotB));
    case SETTING_TYPE_TEXT:
      return CompareTexts(TextOfSlot(slotA), TextOfSlot(slotB));
    default:
      return 2;
  }
}
