// Texts of the conflict messages: resource formats with numbered
// placeholders, setting names and value texts as the user sees them, scaled
// numbers and the lines a message lists.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "conflict-internal.h"
#include "kemaro/drvcore/ddd-file.h"
#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/option-items.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/positional-format.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/unit-conversion.h"
#include "kemaro/ui/conflict-resolution.h"

namespace {

// Serves both as the default length limit and as the size of the format buffer in
// FormatResourceText; LoadStringW cuts a longer resource to 1023 characters and a terminator.
constexpr int kDefaultTextChars = 1024;
// The paper code of a custom size.
constexpr WORD kCustomPaperCode = 262;

// Copies at most capacity - 1 characters and terminates.
void CopyText(LPWSTR out, size_t capacity, LPCWSTR text) {
  if (!out || capacity == 0) return;
  size_t n = 0;
  if (text)
    for (; text[n] && n + 1 < capacity; ++n) out[n] = text[n];
  out[n] = 0;
}

// Finds the end of the existing text within capacity and copies into what remains. With capacity
// 8, "A4" plus " 210x297" gives "A4 210x". The buffer must already hold a terminated string; if no
// terminator lies within capacity, nothing is written.
void AppendText(LPWSTR out, size_t capacity, LPCWSTR text) {
  size_t used = 0;
  while (used < capacity && out[used]) ++used;
  if (used >= capacity) return;
  CopyText(out + used, capacity - used, text);
}

// Only the first line of a name is shown.
void CutAtLineBreak(LPWSTR text) {
  for (; text && *text; ++text)
    if (*text == u'\n' || *text == u'\r') {
      *text = 0;
      return;
    }
}

// Chooses between signed and unsigned output in FormatScaledNumber. The remaining types of
// IsNumberType (WORD, DWORD, BYTE) print as unsigned.
bool IsSignedType(WORD type) {
  return type == SETTING_TYPE_LONG || type == SETTING_TYPE_SHORT || type == SETTING_TYPE_INT ||
         type == SETTING_TYPE_FONTLONG;
}

// Guards the calls that read a value as a number; a text value is a string pointer and must not
// reach them.
bool IsNumberType(WORD type) {
  switch (type) {
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_SHORT:
    case SETTING_TYPE_WORD:
    case SETTING_TYPE_INT:
    case SETTING_TYPE_DWORD:
    case SETTING_TYPE_BYTE:
    case SETTING_TYPE_FONTLONG:
      return true;
    default:
      return false;
  }
}

// The setting's own name from the model database, first line only.
bool SettingName(const ConflictContext* context, WORD settingId, LPWSTR out, size_t capacity) {
  // The null key asks for the text of the setting itself; OptionName passes a key to get the text
  // of one of its values. The returned buffer belongs to this function, so it is copied before it
  // is freed.
  LPWSTR text = nullptr;
  if (DddFeatureText(context->model, context->partner, settingId, nullptr, &text) != DDD_OK || !text) return false;
  CopyText(out, capacity, text);
  DddFreeBuffer(text);
  CutAtLineBreak(out);
  return true;
}

// The name of the option whose value is in the slot.
bool OptionName(const ConflictContext* context, WORD settingId, WORD type, LPCVOID value, LPWSTR out,
                size_t capacity) {
  // Number values of differing widths are brought into one SETTING_VALUE slot, and the lookup gets
  // a pointer to that slot. A text value is its own key, so the slot then stays unused.
  SETTING_VALUE slot = 0;
  const void* key = &slot;
  if (type == SETTING_TYPE_TEXT) {
    key = value;  // the text itself
  } else if (!StoreTypedValue(type, &slot, value)) {
    return false;
  }
  LPWSTR text = nullptr;
  if (DddFeatureText(context->model, context->partner, settingId, key, &text) != DDD_OK || !text) return false;
  CopyText(out, capacity, text);
  DddFreeBuffer(text);
  CutAtLineBreak(out);
  return true;
}

// "whole.tenths" of a user paper dimension in tenths of a millimetre.
void FormatTenths(LONG value, LPWSTR out) {
  // Negating in unsigned arithmetic keeps the lowest LONG defined, where a signed negation would
  // overflow. The sign is printed separately because the whole part may be zero: -5 gives "-0.5",
  // and 2100 gives "210.0".
  ULONG magnitude = value < 0 ? 0UL - static_cast<ULONG>(value) : static_cast<ULONG>(value);
  wsprintfW(out, value < 0 ? u"-%lu.%lu" : u"%lu.%lu", magnitude / 10, magnitude % 10);
}

// Width and length of user paper `slot` with message 703 in millimetres or
// 9247 in inches.
bool UserPaperSizeText(HMODULE module, const ConflictContext* context, WORD slot, const DWORD unitFlags[2],
                       LPWSTR out, size_t capacity) {
  LONG width = static_cast<LONG>(GetSettingAs(context->settings, context->printerData,
                                              USER_PAPER_WIDTH_SETTING(slot), SETTING_TYPE_SHORT));
  LONG length = static_cast<LONG>(GetSettingAs(context->settings, context->printerData,
                                               USER_PAPER_LENGTH_SETTING(slot), SETTING_TYPE_SHORT));
  WCHAR format[128];
  WCHAR a[32], b[32];
  // The first flag selects inches and the second, read only for inches, selects one decimal
  // instead of two. A null array means millimetres.
  bool inch = unitFlags && unitFlags[0];
  if (inch) {
    if (LoadStringW(module, IDS_PAPER_SIZE_INCH, format, 128) <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      LONG tenths = i == 0 ? width : length;
      LONG hundredths = TenthMmToHundredthInch(tenths);
      LPWSTR target = i == 0 ? a : b;
      if (unitFlags[1]) {
        // Rounds hundredths to the nearest tenth: 827 becomes (827 + 5) / 10 = 83 and prints as
        // "8.3". The other branch prints the same 827 as "8.27".
        LONG rounded = (hundredths + 5) / 10;
        wsprintfW(target, u"%ld.%ld", rounded / 10, rounded % 10);
      } else {
        wsprintfW(target, u"%ld.%02ld", hundredths / 100, hundredths % 100);
      }
    }
  } else {
    if (LoadStringW(module, IDS_PAPER_SIZE_MM, format, 128) <= 0) return false;
    FormatTenths(width, a);
    FormatTenths(length, b);
  }
  WCHAR size[256];
  wsprintfW(size, format, a, b);
  CopyText(out, capacity, size);
  return true;
}

// The custom size limits of a paper source (the list record of `listKind`
// keyed by the source, when it takes the custom paper code) with message 704:
// " (minimum width - maximum width x minimum length - maximum length mm)".
// Empty when the source takes no custom size; false when the message is
// missing.
bool SourceLimitsText(HMODULE module, const ConflictContext* context, WORD listKind, WORD source, LPWSTR out,
                      size_t capacity) {
  // The result is emptied first, so a caller can append it unconditionally after TRUE, even when
  // the source has no record or takes no custom size.
  out[0] = 0;
  DddRecord* record = nullptr;
  if (DddFindRecord(FALSE, context->model, context->partner, listKind, source, 0, &record) != DDD_OK || !record) {
    DddFreeRecord(record, -1);
    return true;
  }
  auto* list = static_cast<DddListRecord*>(record);
  bool custom = false;
  for (WORD i = 0; i < list->items.count && !custom; ++i) custom = list->items.items[i] == kCustomPaperCode;
  // Both pairs are copied out here because the record is freed on the next line, before they are
  // formatted.
  DddPair minimum = list->first, maximum = list->second;
  DddFreeRecord(record, -1);
  if (!custom) return true;
  WCHAR format[128];
  if (LoadStringW(module, IDS_SOURCE_LIMITS_MM, format, 128) <= 0) return false;
  WCHAR a[32], b[32], c[32], d[32];
  // The order of the four texts must match the placeholders of the resource: x holds the width
  // limits and y the length limits, each minimum before maximum.
  FormatTenths(minimum.x, a);
  FormatTenths(maximum.x, b);
  FormatTenths(minimum.y, c);
  FormatTenths(maximum.y, d);
  WCHAR text[256];
  wsprintfW(text, format, a, b, c, d);
  CopyText(out, capacity, text);
  return true;
}

}  // namespace

// On TRUE the caller owns *out and releases it with GlobalFree; on FALSE *out is null, provided
// out itself was given. A maximum of zero or less selects the default limit.
BOOL FormatResourceText(HMODULE module, LPWSTR* out, int maximum, UINT stringId, const ULONG_PTR* args,
                        int argCount) {
  if (!out) return FALSE;
  *out = nullptr;
  if (maximum <= 0) maximum = kDefaultTextChars;
  WCHAR format[kDefaultTextChars];
  if (LoadStringW(module, stringId, format, kDefaultTextChars) <= 0) return FALSE;
  // The first pass has no buffer and only measures; the second writes into an allocation of
  // exactly that length plus the terminator. Both passes need the same format and arguments.
  int length = FormatPositionalArgs(nullptr, 0, format, args, argCount);
  // An overlong text is refused, not cut. With maximum 10 the longest accepted text has 8
  // characters, so the result and its terminator always fit a buffer of maximum characters.
  if (length < 0 || length >= maximum - 1) return FALSE;
  auto text = static_cast<LPWSTR>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(length) + 1) * sizeof(WCHAR)));
  if (!text) return FALSE;
  FormatPositionalArgs(text, length + 1, format, args, argCount);
  *out = text;
  return TRUE;
}

// Writes value / divisor as text. A divisor of 0 or 1 prints the value unchanged, which also keeps
// the divisions below from dividing by zero. With integral set the fraction is dropped, not
// rounded: 19 with divisor 10 gives "1". Buffers under 24 characters are refused.
BOOL FormatScaledNumber(LONG value, WORD divisor, WORD type, BOOL integral, LPWSTR out, int capacity) {
  if (!out || capacity < 24) return FALSE;
  bool isSigned = IsSignedType(type);
  if (divisor <= 1) {
    if (isSigned)
      wsprintfW(out, u"%ld", value);
    else
      wsprintfW(out, u"%lu", static_cast<ULONG>(value));
    return TRUE;
  }
  if (integral) {
    if (isSigned)
      wsprintfW(out, u"%ld", value / divisor);
    else
      wsprintfW(out, u"%lu", static_cast<ULONG>(value) / divisor);
    return TRUE;
  }
  // The sign is taken off before dividing, so whole and fraction are both non-negative and the
  // minus survives a zero whole part: -5 with divisor 10 gives "-0.5".
  bool negative = isSigned && value < 0;
  ULONG magnitude = negative ? 0UL - static_cast<ULONG>(value) : static_cast<ULONG>(value);
  ULONG whole = magnitude / divisor;
  ULONG fraction = magnitude % divisor;
  // Zeros that pad the fraction to the divisor's digits.
  int digits = 0;
  // Counts the decimal places the divisor stands for, 2 for 100. Printing the remainder as decimal
  // digits relies on the divisor being a power of ten. For 1205 with divisor 100 the remainder 5
  // has one digit, so one zero is added and the result is "12.05" instead of "12.5".
  for (ULONG d = divisor; d > 1; d /= 10) ++digits;
  int fractionDigits = 1;
  for (ULONG f = fraction; f >= 10; f /= 10) ++fractionDigits;
  WCHAR zeros[12] = {};
  for (int i = 0; i < digits - fractionDigits && i < 10; ++i) zeros[i] = u'0';
  wsprintfW(out, negative ? u"-%lu.%s%lu" : u"%lu.%s%lu", whole, zeros, fraction);
  return TRUE;
}

// Without a value it writes the setting's name, otherwise the value as the user sees it. The value
// must have the setting's own type: a pointer to the number, or the string itself for text. out
// must hold CONFLICT_TEXT_CHARS characters. After FALSE it may still contain partial text, so
// callers must not show it.
BOOL FormatConflictText(BOOL withLimits, HMODULE module, const ConflictContext* context, LPWSTR out, WORD settingId,
                        LPCVOID value, const DWORD unitFlags[2]) {
  if (!context || !out) return FALSE;
  out[0] = 0;
  constexpr size_t kCapacity = CONFLICT_TEXT_CHARS;
  if (!value) {
    if (!SettingName(context, settingId, out, kCapacity)) return FALSE;
    if (settingId == 327 || settingId == 328) {
      WCHAR suffix[64];
      // A missing suffix resource is tolerated and leaves the bare name.
      if (LoadStringW(module, IDS_NAME_SUFFIX_NO_VALUE, suffix, 64) > 0) AppendText(out, kCapacity, suffix);
    }
    return TRUE;
  }
  // The value's type is the setting's own.
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE current = 0;
  // This call is made for the type only; the current value it returns is not used, since the text
  // describes the value passed in.
  if (DeviceDataGetValue(settingId, context->settings, context->printerData, &type, &length, &current) !=
      DEVICE_DATA_OK)
    return FALSE;
  // Must stay ahead of the switch and the option lookup, so that no later branch can copy the
  // text. The mask has a fixed length and does not reveal how long the text is.
  if (IsPasswordLikeSetting(settingId)) {
    // A password-like text is never written into a message.
    CopyText(out, kCapacity, u"********");
    return TRUE;
  }
  switch (settingId) {
    case 12:
    case 263:
    case 274: case 275: case 276: case 277: case 278: case 279:
    case 280: case 281: case 282: case 283: case 284: case 285:
    case 323:
      if (!IsNumberType(type)) return FALSE;
      return FormatScaledNumber(ReadTypedInt(type, value), 1, type, TRUE, out, kCapacity);
    // These two settings are held in tenths: 15 prints as "1.5".
    case 268:
    case 269:
      if (!IsNumberType(type)) return FALSE;
      return FormatScaledNumber(ReadTypedInt(type, value), 10, type, FALSE, out, kCapacity);
    case 5129: {
      LPCWSTR text = type == SETTING_TYPE_TEXT ? static_cast<LPCWSTR>(value) : nullptr;
      if (text && *text) {
        CopyText(out, kCapacity, text);
        CutAtLineBreak(out);
        return TRUE;
      }
      // An empty or non-text value gets a resource text in place of a blank.
      return LoadStringW(module, IDS_EMPTY_ID_TEXT, out, kCapacity) > 0;
    }
    case 8:
    case 262: {
      WORD code = ReadTypedShort(type, value);
      WORD slot = UserPaperSlot(code);
      // User papers are named by the settings, not the model database, so they are built here from
      // name and size. Code 267 under setting 262 is excepted and, like the ordinary papers, falls
      // through to the option lookup.
      if (slot != USER_PAPER_NO_SLOT && !(settingId == 262 && code == 267)) {
        LPCWSTR name = reinterpret_cast<LPCWSTR>(
            GetSettingAs(context->settings, context->printerData, USER_PAPER_NAME_SETTING(slot), SETTING_TYPE_TEXT));
        CopyText(out, kCapacity, name ? name : u"");
        CutAtLineBreak(out);
        WCHAR size[128];
        // If the size cannot be formatted, the name alone still counts as success.
        if (UserPaperSizeText(module, context, slot, unitFlags, size, 128)) {
          AppendText(out, kCapacity, u" ");
          AppendText(out, kCapacity, size);
        }
        return TRUE;
      }
      break;
    }
    default:
      break;
  }
  if (!OptionName(context, settingId, type, value, out, kCapacity)) return FALSE;
  // A paper source is followed by the custom sizes it takes.
  WORD listKind = 0;
  WORD source = IsNumberType(type) ? ReadTypedShort(type, value) : 0;
  // Selects the record list in which the source's limits are kept. Value 15 of setting 13 and
  // value 258 of setting 265 get no limits; listKind then stays 0 and the option name is final.
  if ((settingId == 13 && source != 15) || (settingId == 265 && source != 258) || settingId == 389)
    listKind = DDD_KIND_LIST_SOURCE;
  else if (settingId == 266)
    listKind = DDD_KIND_LIST;
  if (withLimits && listKind && IsNumberType(type)) {
    WCHAR limits[CONFLICT_TEXT_CHARS];
    if (!SourceLimitsText(module, context, listKind, source, limits, CONFLICT_TEXT_CHARS)) return FALSE;
    AppendText(out, kCapacity, limits);
  }
  return TRUE;
}

// Builds one line from a setting's name and its current value. TRUE with an empty out means the
// setting is not to be listed, so callers must check the text as well as the result.
BOOL FormatSettingValueLine(LPWSTR out, size_t capacity, HMODULE module, const ConflictContext* context,
                            WORD settingId, UINT messageId, const DWORD unitFlags[2]) {
  if (!out || capacity == 0) return FALSE;
  out[0] = 0;
  WCHAR name[CONFLICT_TEXT_CHARS];
  if (!SettingName(context, settingId, name, CONFLICT_TEXT_CHARS)) return FALSE;
  if (name[0] == u'!') return TRUE;  // a setting of the model's own, never listed
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  WCHAR value[CONFLICT_TEXT_CHARS] = {};
  if (DeviceDataGetValue(settingId, context->settings, context->printerData, &type, &length, &slot) ==
      DEVICE_DATA_OK) {
    // For a text type the slot holds the string's address, so its content is passed on; for a
    // number the slot's own address is passed.
    LPCVOID current = type == SETTING_TYPE_TEXT ? reinterpret_cast<LPCVOID>(static_cast<ULONG_PTR>(slot))
                                                : static_cast<LPCVOID>(&slot);
    // A value that cannot be formatted is cleared, which discards partial text, and the line is
    // still built with the name alone.
    if (!current || !FormatConflictText(FALSE, module, context, value, settingId, current, unitFlags)) value[0] = 0;
  }
  // This message takes its two texts through wsprintfW in the order name, value; any other message
  // goes through the numbered placeholders of FormatResourceText.
  if (messageId == IDS_SETTING_LINE) {
    WCHAR format[128];
    if (LoadStringW(module, IDS_SETTING_LINE, format, 128) <= 0) return FALSE;
    WCHAR line[2 * CONFLICT_TEXT_CHARS + 128];
    wsprintfW(line, format, name, value);
    CopyText(out, capacity, line);
    return TRUE;
  }
  LPWSTR text = nullptr;
  const ULONG_PTR args[] = {reinterpret_cast<ULONG_PTR>(name), reinterpret_cast<ULONG_PTR>(value)};
  // Passing capacity as the maximum makes an overlong line fail here, so the copy below does not
  // cut it.
  if (!FormatResourceText(module, &text, static_cast<int>(capacity), messageId, args, 2)) return FALSE;
  CopyText(out, capacity, text);
  GlobalFree(text);
  return TRUE;
}

// out must hold CONFLICT_LINE_CHARS characters, as no size is passed in. The empty line after TRUE
// applies here too.
BOOL FormatConflictLine(LPWSTR out, HMODULE module, const ConflictContext* context, WORD settingId,
                        const DWORD unitFlags[2]) {
  return FormatSettingValueLine(out, CONFLICT_LINE_CHARS, module, context, settingId, IDS_CONFLICT_LINE, unitFlags);
}

// A setting missing from this list has its value written out by FormatConflictText, so any new
// secret text must be added here.
BOOL IsPasswordLikeSetting(WORD settingId) {
  // The texts stored through the text codec: the passwords of the user ID
  // and the second ID and the other secret texts of the identification.
  switch (settingId) {
    case 5159:
    case 5160:
    case 5161:
    case 5175:
    case 5181:
    case 5182:
    case 5185:
      return TRUE;
    default:
      return FALSE;
  }
}
