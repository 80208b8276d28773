// The default sources of the settings: fixed values and the default
// functions that give a default (mode 1), check a value (modes 2 and 16)
// and describe an option list (modes 4 and 8), and the table that gives each
// setting id its source.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "default-internal.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devmode-merge.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/os-version.h"
#include "kemaro/drvcore/paper-slots.h"

namespace {

// Finds the source of a setting's default, value check and option list, and holds the functions
// behind those sources. DefaultSourceOf maps a setting id to its source through a sorted table,
// and the source's flags tell callers which of the jobs it takes on. One function serves several
// jobs, chosen by mode, and the mode also decides what the request pointer points to: a
// DefaultRequest, a ValueCheckRequest or an OptionListRequest. A function therefore has to test
// the mode before it casts. Default texts are returned in GlobalAlloc blocks that the receiver
// frees.
constexpr WORD kDriverVersion = 0x5010;
constexpr WORD kLayoutSignature = 0x1010;
constexpr WORD kSpecVersion = 0x0401;
constexpr WORD kPublicBytes = 220;
// Comes to 1312. The sizes 220 and 1532 are written out again in DevmodeSize, and 220 in
// kPublicBytes, so a change of layout has to touch all of them.
constexpr WORD kDriverExtra = 1532 - 220;
constexpr WORD kBlockBytes = 4472;
constexpr WORD kNameChars = 31;   // texts of 64-byte fields: 31 characters and a zero
constexpr WORD kNameField = 64;
constexpr WORD kA4 = 9;
constexpr WORD kStampNoneString = 426;

// ---- small helpers ---------------------------------------------------------------

void GiveNumber(DefaultRequest* request, WORD type, DWORD value) {
  *request->value = 0;
  // Only the low two bytes are copied for 16-bit types; the slot was zeroed first, so the rest of
  // it is zero. The value 0x0401 as a WORD leaves the bytes 01 04 followed by zeros.
  std::memcpy(request->value, &value, type == SETTING_TYPE_SHORT || type == SETTING_TYPE_WORD ? 2 : 4);
  *request->type = type;
  *request->size = SettingValueSize(request->value, type, -1);
}

// A text cut to `chars` characters in a zero-filled block of `fieldBytes`.
bool GiveText(DefaultRequest* request, LPCWSTR text, WORD chars, WORD fieldBytes) {
  // The terminator comes from the zero fill, so `chars` must leave room for it: 31 characters take
  // 62 of 64 bytes. A null text gives an empty field. The block passes to the receiver of the
  // default, who frees it with GlobalFree.
  auto* block = static_cast<LPWSTR>(GlobalAlloc(GPTR, fieldBytes));
  if (!block) return false;
  for (WORD i = 0; text && i < chars && text[i]; ++i) block[i] = text[i];
  *request->value = reinterpret_cast<ULONG_PTR>(block);
  *request->type = SETTING_TYPE_TEXT;
  *request->size = fieldBytes;
  return true;
}

LONG CheckedNumber(LPVOID request) {
  auto* check = static_cast<ValueCheckRequest*>(request);
  return ReadTypedInt(SETTING_TYPE_INT, check->value);
}

// The value as the setting's 16-bit field holds it.
SHORT CheckedShort(LPVOID request) {
  // Copies just the low two bytes of the slot, whatever the rest holds, and reads them as signed:
  // 0xFFFF becomes -1.
  SHORT v;
  std::memcpy(&v, static_cast<ValueCheckRequest*>(request)->value, sizeof v);
  return v;
}

// Both check modes hand over a ValueCheckRequest, so a function may cast to it once this is true.
bool IsCheck(WORD mode) { return mode == DEFAULT_MODE_CHECK || mode == DEFAULT_MODE_MERGE_CHECK; }

// Folds only the letters a to z; other characters must match exactly. Texts that agree in the
// first `chars` characters count as equal, even if they differ later.
bool CaseBlindEqual(LPCWSTR a, LPCWSTR b, size_t chars) {
  for (size_t i = 0; i < chars; ++i) {
    WCHAR x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<WCHAR>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<WCHAR>(y - 32);
    if (x != y) return false;
    // Both texts end here, since x equals y. Stopping keeps the loop from reading past the
    // terminators.
    if (!x) return true;
  }
  return true;
}

// A setting that only a fixed number may hold.
template <WORD Value, WORD Type = SETTING_TYPE_WORD>
BOOL FixedNumber(ModelHandle*, WORD mode, WORD, LPVOID request) {
  if (mode == DEFAULT_MODE_GIVE) {
    GiveNumber(static_cast<DefaultRequest*>(request), Type, Value);
    return TRUE;
  }
  // The cast back to WORD matters for values from 0x8000 up: a negative SHORT would be widened to
  // a negative int and never equal Value.
  if (IsCheck(mode)) return static_cast<WORD>(CheckedShort(request)) == Value;
  return FALSE;
}

// A setting whose default is the model's and whose value must lie in a range.
template <SHORT Low, SHORT High>
BOOL RangeCheck(ModelHandle*, WORD mode, WORD, LPVOID request) {
  // Answers no to the give mode, so a source using this must not claim to give a default. Both
  // bounds are inside the range, and the comparison is signed.
  if (!IsCheck(mode)) return FALSE;
  SHORT v = CheckedShort(request);
  return v >= Low && v <= High;
}

// ---- the default functions ----------------------------------------------------------

BOOL DeviceName(ModelHandle*, WORD mode, WORD, LPVOID request) {
  if (mode != DEFAULT_MODE_GIVE) return FALSE;  // no check: 0
  auto* give = static_cast<DefaultRequest*>(request);
  // A longer printer name is cut to 31 characters. GetSettingDefault passes no printer name, and
  // the result is then an empty text.
  return GiveText(give, give->printerName, kNameChars, kNameField);
}

BOOL DevmodeSize(ModelHandle*, WORD mode, WORD, LPVOID request) {
  if (mode == DEFAULT_MODE_GIVE) {
    GiveNumber(static_cast<DefaultRequest*>(request), SETTING_TYPE_WORD, kPublicBytes);
    return TRUE;
  }
  if (!IsCheck(mode)) return FALSE;
  WORD v = static_cast<WORD>(CheckedShort(request));
  // Wider than the default: besides the 220 given above, a size of 212 and the full 1532 are
  // accepted.
  return v == 220 || v == 212 || v == 1532;
}

BOOL FieldMask(ModelHandle* model, WORD mode, WORD, LPVOID request) {
  if (mode != DEFAULT_MODE_GIVE) return FALSE;
  DWORD mask = 0;
  if (!GetDevmodeFieldMask(model, &mask, FIELD_SELECT_DEFAULT)) return FALSE;
  GiveNumber(static_cast<DefaultRequest*>(request), SETTING_TYPE_DWORD, mask);
  return TRUE;
}

// 9 and 10: the length and width of the paper of setting 8's default option.
BOOL DefaultPaperSize(ModelHandle* model, WORD mode, WORD settingId, LPVOID request) {
  if (mode != DEFAULT_MODE_GIVE) return FALSE;
  WORD width = 0, length = 0, error = 0;
  // One call gives both measures; setting 9 takes the length and setting 10 the width.
  if (!ModelGetDefaultPaperSize(model, 8, &width, &length, &error)) return FALSE;
  GiveNumber(static_cast<DefaultRequest*>(request), SETTING_TYPE_SHORT, settingId == 9 ? length : width);
  return TRUE;
}

BOOL Scale(ModelHandle*, WORD mode, WORD, LPVOID request) { return IsCheck(mode) && CheckedShort(request) > 0; }

// 12: one copy; at most the model's maximum. Its list is a range.
BOOL Copies(ModelHandle* model, WORD mode, WORD, LPVOID request) {
  switch (mode) {
    case DEFAULT_MODE_GIVE:
      GiveNumber(static_cast<DefaultRequest*>(request), SETTING_TYPE_SHORT, 1);
      return TRUE;
    case DEFAULT_MODE_CHECK: {
      SHORT v = CheckedShort(request);
      return v != 0 && v <= static_cast<SHORT>(ModelMaxCopies(model));
    }
    case DEFAULT_MODE_MERGE_CHECK:
      // The merge does not ask for the model's maximum, so a count above it passes here.
      return CheckedShort(request) > 0;
    case DEFAULT_MODE_LIST_HEAD: {
      auto* list = static_cast<OptionListRequest*>(request)->list;
      list->listKind = OPTION_LIST_RANGE;
      list->valueType = SETTING_TYPE_SHORT;
      // A range list has exactly three items, filled in by the item mode below.
      list->count = 3;
      return TRUE;
    }
    case DEFAULT_MODE_LIST_ITEM: {
      auto* items = static_cast<OptionListRequest*>(request);
      // Minimum, maximum, step.
      const SHORT values[3] = {1, static_cast<SHORT>(ModelMaxCopies(model)), 1};
      // The items are still null while only the head has been built, so that has to be tested as
      // well as the index.
      if (items->index < 0 || items->index > 2 || !items->list->items) return FALSE;
      OptionItem& item = items->list->items[items->index];
      // The copy below fills two bytes; the rest of the slot has to be cleared first.
      item.value = 0;
      std::memcpy(&item.value, &values[items->index], sizeof(SHORT));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// 13: the model's; in the merge any positive source.
BOOL DefaultSourceCheck(ModelHandle* model, WORD mode, WORD settingId, LPVOID request) {
  if (mode == DEFAULT_MODE_MERGE_CHECK) return CheckedShort(request) > 0;
  if (mode == DEFAULT_MODE_CHECK)
    return ModelHasOptionValue(model, settingId, static_cast<ValueCheckRequest*>(request)->value);
  return FALSE;
}

// 15: colour when the default of setting 345 is 1.
BOOL Color(ModelHandle* model, WORD mode, WORD, LPVOID request) {
  // The default of 345 is fetched the way any caller gets it, so a preset file value for 345
  // decides this default too.
  if (mode == DEFAULT_MODE_GIVE) {
    WORD type = 0;
    DWORD size = 0;
    SETTING_VALUE value = 0;
    int found = GetSettingDefault(model, 345, &type, &size, &value);
    // Gives 1 when the default of 345 is 1, and 2 in every other case, including when 345 has no
    // default or reading it fails.
    DWORD colour = found == SETTING_DEFAULT_OK && ReadTypedUInt(type, &value) == 1 ? 1 : 2;
    // Freed only after the number was read, and only when a default was found; for number types
    // this does nothing.
    if (found == SETTING_DEFAULT_OK) FreeSettingDefault(345, &value, type);
    GiveNumber(static_cast<DefaultRequest*>(request), SETTING_TYPE_SHORT, colour);
    return TRUE;
  }
  return RangeCheck<1, 2>(model, mode, 15, request);
}

// 16: the model's; in the merge simplex, long or short edge.
BOOL Duplex(ModelHandle* model, WORD mode, WORD settingId, LPVOID request) {
  if (mode == DEFAULT_MODE_MERGE_CHECK) return RangeCheck<1, 3>(model, mode, settingId, request);
  if (mode == DEFAULT_MODE_CHECK)
    return ModelHasOptionValue(model, settingId, static_cast<ValueCheckRequest*>(request)->value);
  return FALSE;
}

BOOL FormName(ModelHandle* model, WORD mode, WORD, LPVOID request) {
  if (mode != DEFAULT_MODE_GIVE) return FALSE;
  WORD error = 0;
  LPWSTR name = ModelGetDefaultPaperName(model, 8, &error);
  if (!name) return FALSE;
  // Copied into a block of the full field size, because the model's text is only as long as the
  // name. The model's block is then freed here, whether or not the copy succeeded.
  bool given = GiveText(static_cast<DefaultRequest*>(request), name, kNameChars, kNameField);
  GlobalFree(name);
  return given;
}

// 22 and 23: any value on Windows 95 and NT 4, else 1 to 4.
BOOL IcmCheck(WORD mode, LPVOID request) {
  if (!IsCheck(mode)) return FALSE;
  WORD os = 0;
  // When the system version cannot be read, the stricter range check below applies.
  if (GetOsVersionCode(&os) == 1 && (os == OS_VERSION_WIN95 || os == OS_VERSION_NT4)) return TRUE;
  LONG v = CheckedNumber(request);
  return v >= 1 && v <= 4;
}

BOOL IcmMethod(ModelHandle*, WORD mode, WORD, LPVOID request) {
  if (mode == DEFAULT_MODE_GIVE) {
    GiveNumber(static_cast<DefaultRequest*>(request), SETTING_TYPE_DWORD, 1);
    return TRUE;
  }
  return IcmCheck(mode, request);
}

// Gives no default of its own; its source carries only the check flag, so the default comes from
// the model.
BOOL IcmIntent(ModelHandle*, WORD mode, WORD, LPVOID request) { return IcmCheck(mode, request); }

// 24 and 25: the model's values; the merge takes any value.
BOOL MediaOrDither(ModelHandle* model, WORD mode, WORD settingId, LPVOID request) {
  if (mode == DEFAULT_MODE_MERGE_CHECK) return TRUE;
  if (mode == DEFAULT_MODE_CHECK)
    return ModelHasOptionValue(model, settingId, static_cast<ValueCheckRequest*>(request)->value);
  return FALSE;
}

BOOL ModelName(ModelHandle* model, WORD mode, WORD, LPVOID request) {
  WORD error = 0;
  LPWSTR name = ModelGetModelName(model, &error);
  if (!name) return FALSE;
  BOOL answer = FALSE;
  if (mode == DEFAULT_MODE_GIVE) {
    answer = GiveText(static_cast<DefaultRequest*>(request), name, kNameChars, kNameField);
  } else if (IsCheck(mode)) {
    LPCWSTR text;
    // The slot of a text setting holds a pointer to the text, so the pointer is copied out, not
    // characters.
    std::memcpy(&text, static_cast<ValueCheckRequest*>(request)->value, sizeof text);
    // Compared over 31 characters because the default given above is cut to that length; a longer
    // model name would otherwise not match its own default.
    answer = text && CaseBlindEqual(text, name, kNameChars);
  }
  GlobalFree(name);
  return answer;
}

// An empty text of the field's size; no check.
template <WORD FieldBytes>
BOOL EmptyText(ModelHandle*, WORD mode, WORD, LPVOID request) {
  if (mode != DEFAULT_MODE_GIVE) return FALSE;
  return GiveText(static_cast<DefaultRequest*>(request), nullptr, 0, FieldBytes);
}

// The i-th name of a multi-string, or null.
LPCWSTR NthName(LPCWSTR names, LONG index) {
  if (!names || index < 0) return nullptr;
  // Each name ends in a zero and an empty name ends the whole. In "A", "BC", end, index 1 skips
  // two characters and returns "BC", while index 2 meets the end and returns null.
  for (; *names; names += std::char_traits<char16_t>::length(names) + 1)
    if (index-- == 0) return names;
  return nullptr;
}

// Counts by asking for name 0, 1, 2 and so on until there is none, so null and an empty
// multi-string both give 0.
LONG CountNames(LPCWSTR names) {
  LONG n = 0;
  while (NthName(names, n)) ++n;
  return n;
}

LPWSTR CopyText(LPCWSTR text) {
  size_t chars = std::char_traits<char16_t>::length(text);
  // The zero fill supplies the terminator, which the copy below leaves out. The text itself must
  // not be null.
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, (chars + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text, chars * sizeof(WCHAR));
  return copy;
}

// An item whose value and text are a copy of `text`.
bool TextItem(OptionItem& item, LPCWSTR text) {
  // Value and shown text are separate blocks, so that either can be replaced or freed without
  // touching the other. If one allocation fails the other is released and the item stays as it
  // was.
  LPWSTR value = CopyText(text);
  LPWSTR shown = CopyText(text);
  if (!value || !shown) {
    if (value) GlobalFree(value);
    if (shown) GlobalFree(shown);
    return false;
  }
  item.value = reinterpret_cast<ULONG_PTR>(value);
  item.text = shown;
  return true;
}

// A list of names: item 0 "no stamp" (string 426) for 298, then the names.
BOOL NameList(ModelHandle* model, WORD mode, WORD settingId, LPVOID request, bool withNone) {
  if (mode == DEFAULT_MODE_GIVE) return EmptyText<kNameField>(model, mode, settingId, request);
  // Only the list modes hand over an option list request; a value check
  // (modes 2 and 16) hands over a smaller request, and a name is not checked
  // against a list.
  if (mode != DEFAULT_MODE_LIST_HEAD && mode != DEFAULT_MODE_LIST_ITEM) return FALSE;
  auto* list = static_cast<OptionListRequest*>(request);
  LPCWSTR names = static_cast<LPCWSTR>(list ? list->context : nullptr);
  // Shifts the names by one when the "no stamp" item leads the list: with it, item 1 is name 0;
  // without it, item 0 is.
  LONG first = withNone ? 1 : 0;
  if (mode == DEFAULT_MODE_LIST_HEAD) {
    list->list->listKind = OPTION_LIST_STRINGS;
    list->list->valueType = SETTING_TYPE_TEXT;
    // With the "no stamp" item the count is at least 1, even when there are no names.
    list->list->count = first + CountNames(names);
    return TRUE;
  }
  if (!list->list->items || list->index < 0 || list->index >= list->list->count)
    return FALSE;
  OptionItem& item = list->list->items[list->index];
  if (withNone && list->index == 0) {
    // Cleared first, so that a string that cannot be loaded gives an empty text instead of stack
    // contents.
    WCHAR none[64] = {};
    LoadStringW(GetResourceModule(), kStampNoneString, none, 64);
    return TextItem(item, none);
  }
  LPCWSTR name = NthName(names, list->index - first);
  return name && TextItem(item, name);
}

BOOL StampNames(ModelHandle* model, WORD mode, WORD settingId, LPVOID request) {
  // Answered before NameList is called, because the empty text here takes 66 bytes and NameList
  // would give one of 64.
  if (mode == DEFAULT_MODE_GIVE) return EmptyText<66>(model, mode, settingId, request);
  return NameList(model, mode, settingId, request, true);
}

BOOL FaceNames(ModelHandle* model, WORD mode, WORD settingId, LPVOID request) {
  return NameList(model, mode, settingId, request, false);
}

}  // namespace

BOOL FaceNameList(ModelHandle* model, WORD mode, WORD settingId, LPVOID request) {
  // The give mode is refused here, since NameList would answer it with an empty name. A function
  // that builds on this one has to give its default itself.
  if (mode != DEFAULT_MODE_LIST_HEAD && mode != DEFAULT_MODE_LIST_ITEM) return FALSE;
  return NameList(model, mode, settingId, request, false);
}

namespace {

// The size of the paper that value 9 (A4) of setting 8 links to.
BOOL A4Size(ModelHandle* model, WORD* width, WORD* length) {
  const SETTING_VALUE a4 = kA4;  // a whole value slot: the model reads it at its option's width
  WORD error = 0;
  return ModelGetPaperSize(model, 8, &a4, width, length, nullptr, nullptr, &error);
}

// 5889-5928: the width and length of the A4 paper (read once for a whole
// buffer, see UserPaperSizeScope).
BOOL UserPaperDefaultSize(ModelHandle* model, WORD mode, WORD settingId, LPVOID request) {
  if (mode != DEFAULT_MODE_GIVE) return FALSE;
  WORD width = 0, length = 0;
  UserPaperSizeScope* scope = UserPaperSizeScope::Current();
  // A scope is used only for its own model, since another model's A4 paper may be recorded with a
  // different size. Without a matching scope the model is read directly, so a single default works
  // outside InitDefaultSettings too.
  if (!(scope && scope->model() == model ? scope->Size(&width, &length) : A4Size(model, &width, &length)))
    return FALSE;
  // The widths come first in the id order: 5908 is the last slot's width and 5909 the first slot's
  // length.
  GiveNumber(static_cast<DefaultRequest*>(request), SETTING_TYPE_WORD,
             settingId < USER_PAPER_LENGTH_SETTING(0) ? width : length);
  return TRUE;
}

BOOL UserPaperDefaultName(ModelHandle*, WORD mode, WORD settingId, LPVOID request) {
  if (mode != DEFAULT_MODE_GIVE) return FALSE;
  WCHAR name[USER_DEFINED_NAME_CHARS] = {};
  // The slot number is the distance from the first name setting, so 5929 is slot 0 and 5948 is
  // slot 19.
  if (!MakeUserDefinedName(static_cast<WORD>(settingId - USER_PAPER_NAME_SETTING(0)), name)) return FALSE;
  return GiveText(static_cast<DefaultRequest*>(request), name, kNameChars, kNameField);
}

// ---- the sources -------------------------------------------------------------------

constexpr FixedValueRecord kDriverVersionValue{FIXED_VALUE_HOLDS_VALUE, SETTING_TYPE_WORD, kDriverVersion, 0,
                                               nullptr};
constexpr FixedValueRecord kBlockSizeValue{FIXED_VALUE_HOLDS_VALUE, SETTING_TYPE_WORD, kBlockBytes, 0, nullptr};

// Sources give their default and check values; only those whose function
// describes a list give the option list (the others' lists come from the
// model's feature).
constexpr WORD kGives = DEFAULT_SOURCE_GIVES_DEFAULT;
// A source with this flag alone has its function left out of DEFAULT_MODE_CHECK and out of lists;
// the model gives the default.
constexpr WORD kChecks = DEFAULT_SOURCE_CHECKS;
constexpr WORD kOwn = DEFAULT_SOURCE_GIVES_DEFAULT | DEFAULT_SOURCE_CHECKS;
constexpr WORD kOwnWithList = DEFAULT_SOURCE_ALL;

constexpr DefaultSource kDeviceName{nullptr, DeviceName, kOwn};
constexpr DefaultSource kSpecVersionSource{nullptr, FixedNumber<kSpecVersion>, kOwn};
constexpr DefaultSource kDriverVersionSource{&kDriverVersionValue, nullptr, kGives};
constexpr DefaultSource kSizeSource{nullptr, DevmodeSize, kOwn};
constexpr DefaultSource kExtraSource{nullptr, FixedNumber<kDriverExtra>, kOwn};
constexpr DefaultSource kFieldsSource{nullptr, FieldMask, kOwn};
constexpr DefaultSource kOrientationSource{nullptr, RangeCheck<1, 2>, kChecks};
constexpr DefaultSource kPaperLengthSource{nullptr, DefaultPaperSize, kOwn};
constexpr DefaultSource kPaperWidthSource{nullptr, DefaultPaperSize, kOwn};
constexpr DefaultSource kScaleSource{nullptr, Scale, kChecks};
constexpr DefaultSource kCopiesSource{nullptr, Copies, kOwnWithList};
// With no flags, the default comes from the model and CheckSettingValue sends DEFAULT_MODE_CHECK
// straight to the model's options. The function is there for the merge check, which does not
// depend on the flag. The same holds for kDuplexSource.
constexpr DefaultSource kDefaultSourceSource{nullptr, DefaultSourceCheck, 0};
constexpr DefaultSource kColorSource{nullptr, Color, kOwn};
constexpr DefaultSource kDuplexSource{nullptr, Duplex, 0};
constexpr DefaultSource kTrueTypeSource{nullptr, RangeCheck<1, 4>, kChecks};
constexpr DefaultSource kCollateSource{nullptr, RangeCheck<0, 1>, kChecks};
constexpr DefaultSource kFormNameSource{nullptr, FormName, kOwn};
constexpr DefaultSource kIcmMethodSource{nullptr, IcmMethod, kOwn};
constexpr DefaultSource kIcmIntentSource{nullptr, IcmIntent, kChecks};
constexpr DefaultSource kMediaTypeSource{nullptr, MediaOrDither, kChecks};
constexpr DefaultSource kDitherTypeSource{nullptr, MediaOrDither, kChecks};
constexpr DefaultSource kSignatureSource{nullptr, FixedNumber<kLayoutSignature>, kOwn};
constexpr DefaultSource kBlockSignatureSource{nullptr, FixedNumber<kLayoutSignature>, kOwn};
constexpr DefaultSource kModelNameSource{nullptr, ModelName, kOwn};
constexpr DefaultSource kStampNameSource{nullptr, StampNames, kOwnWithList};
constexpr DefaultSource kStampFaceSource{nullptr, FaceNames, kOwnWithList};
constexpr DefaultSource kAnnotationFontSource{nullptr, DefaultAnnotationFont, kOwn};
constexpr DefaultSource kAnnotationFaceSource{nullptr, DefaultAnnotationFaceName, kOwnWithList};
constexpr DefaultSource kUserWidthSource{nullptr, UserPaperDefaultSize, kOwn};
constexpr DefaultSource kUserLengthSource{nullptr, UserPaperDefaultSize, kOwn};
constexpr DefaultSource kUserNameSource{nullptr, UserPaperDefaultName, kOwn};
constexpr DefaultSource kBlockSizeSource{&kBlockSizeValue, nullptr, kGives};

// Which source each setting id has; ids not listed take the model's default
// and the model's checks.
struct SourceRow {
  // Both ends belong to the range; a single setting has the same id in first and last.
  WORD first;
  WORD last;
  const DefaultSource* source;
};

// A new row must go in at its place by id, or the static_assert below stops the build. Several
// rows may share one source, as the driver version rows do.
constexpr SourceRow kSourceRows[] = {
    {1, 1, &kDeviceName},
    {2, 2, &kSpecVersionSource},
    {3, 3, &kDriverVersionSource},
    {4, 4, &kSizeSource},
    {5, 5, &kExtraSource},
    {6, 6, &kFieldsSource},
    {7, 7, &kOrientationSource},
    {9, 9, &kPaperLengthSource},
    {10, 10, &kPaperWidthSource},
    {11, 11, &kScaleSource},
    {12, 12, &kCopiesSource},
    {13, 13, &kDefaultSourceSource},
    {15, 15, &kColorSource},
    {16, 16, &kDuplexSource},
    {17, 17, &kTrueTypeSource},
    {18, 18, &kCollateSource},
    {19, 19, &kFormNameSource},
    {22, 22, &kIcmMethodSource},
    {23, 23, &kIcmIntentSource},
    {24, 24, &kMediaTypeSource},
    {25, 25, &kDitherTypeSource},
    {257, 257, &kDriverVersionSource},
    {258, 258, &kSignatureSource},
    {259, 259, &kModelNameSource},
    {298, 298, &kStampNameSource},
    {305, 305, &kStampFaceSource},
    {357, 357, &kAnnotationFontSource},
    {358, 358, &kAnnotationFaceSource},
    {1793, 1793, &kDriverVersionSource},
    {5889, 5908, &kUserWidthSource},
    {5909, 5928, &kUserLengthSource},
    {5929, 5948, &kUserNameSource},
    {8202, 8202, &kBlockSizeSource},
    {8203, 8203, &kBlockSignatureSource},
    {8204, 8204, &kDriverVersionSource},
};

// Looked up by a binary search: in order, none overlapping.
constexpr bool SourceRowsAreInOrder() {
  for (std::size_t i = 0; i < std::size(kSourceRows); ++i) {
    if (kSourceRows[i].first > kSourceRows[i].last) return false;
    // Equality is refused as well, because the last id belongs to its row: 5908 followed by 5909
    // is accepted, 5908 followed by 5908 is not.
    if (i > 0 && kSourceRows[i].first <= kSourceRows[i - 1].last) return false;
  }
  return true;
}
static_assert(SourceRowsAreInOrder());

}  // namespace

const DefaultSource* DefaultSourceOf(const SettingDescriptor* descriptor) {
  if (!descriptor) return nullptr;
  // A source set in the descriptor itself goes before the table.
  if (descriptor->source) return descriptor->source;
  // Every default and check asks here, several times a setting.
  const SourceRow* after = std::upper_bound(std::begin(kSourceRows), std::end(kSourceRows), descriptor->id,
                                            [](WORD id, const SourceRow& row) { return id < row.first; });
  // The id is below the first row, so there is no row before this place to look at.
  if (after == std::begin(kSourceRows)) return nullptr;
  const SourceRow& row = after[-1];
  // The row found is the last one starting at or below the id, which may still end before it. Id
  // 5900 lands in 5889 to 5908 and gets the width source; id 8 lands on the row of 7, lies beyond
  // its end and gets null.
  return descriptor->id <= row.last ? row.source : nullptr;
}

BOOL DefaultSourceListOf(const DefaultSource* source, OptionListSource* list) {
  if (!list) return FALSE;
  *list = OptionListSource{};
  // The list was emptied just before, so a caller such as BuildListHead can ignore the answer and
  // test the two members.
  if (!source || !(source->flags & DEFAULT_SOURCE_GIVES_LIST)) return FALSE;
  if (source->fixed && (source->fixed->flags & FIXED_VALUE_HOLDS_LIST)) list->fixed = source->fixed->list;
  list->function = source->function;
  return list->fixed || list->function;
}

namespace {
// One per thread, so scopes on different threads do not see each other and no lock is needed.
thread_local UserPaperSizeScope* innermostPaperScope = nullptr;
}  // namespace

// Remembers the scope that was current and takes its place. The model is not read until Size is
// called.
UserPaperSizeScope::UserPaperSizeScope(ModelHandle* model) : model_(model), outer_(innermostPaperScope) {
  innermostPaperScope = this;
}

// Puts the outer scope back, which is right only if scopes end in the reverse order of their
// creation and on the same thread, as local variables do.
UserPaperSizeScope::~UserPaperSizeScope() { innermostPaperScope = outer_; }

UserPaperSizeScope* UserPaperSizeScope::Current() { return innermostPaperScope; }

BOOL UserPaperSizeScope::Size(WORD* width, WORD* length) {
  if (!read_) {
    found_ = A4Size(model_, &width_, &length_);
    // Set whether or not the size was found, so a model without an A4 size is also asked only once
    // and each later call repeats the failure.
    read_ = true;
  }
  *width = width_;
  *length = length_;
  return found_;
}
