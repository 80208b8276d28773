// Number texts with the locale's characters, character classes of the
// driver's edits, and the decimals of length settings.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/option-items.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/unit-conversion.h"
#include "kemaro/ui/ui-units.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// FormatFixedPoint may fill up to this many characters, terminator included, without knowing the
// size of its output. Callers must supply a buffer at least this large.
constexpr int kNumberChars = 32;
constexpr int kValueChars = 24;

// The first character of a resource string, or `fallback` without one.
WCHAR FirstCharacter(LONG id, WCHAR fallback) {
  WCHAR text[8] = {};
  HMODULE resources = GetResourceModule();
  if (resources && LoadStringW(resources, static_cast<UINT>(id), text, 8) > 0 && text[0]) return text[0];
  return fallback;
}

// The ANSI bytes of a resource string ("" when missing).
std::string AnsiString(HMODULE resources, LONG id) {
  WCHAR text[512] = {};
  if (!resources || LoadStringW(resources, static_cast<UINT>(id), text, 512) <= 0) return {};
  LPSTR narrow = WideToCodePageAlloc(CP_ACP, text);
  if (!narrow) return {};
  std::string bytes(narrow);
  GlobalFree(narrow);
  return bytes;
}

// An empty result is ambiguous, so `ok` tells a valid empty text (true) from a null text or a
// failed conversion (false).
std::string AnsiOf(LPCWSTR text, bool* ok) {
  *ok = false;
  if (!text) return {};
  *ok = true;
  if (!*text) return {};
  LPSTR narrow = WideToCodePageAlloc(CP_ACP, text);
  if (!narrow) {
    *ok = false;
    return {};
  }
  std::string bytes(narrow);
  GlobalFree(narrow);
  return bytes;
}

bool IsLead(unsigned char byte) { return IsDBCSLeadByteEx(CP_ACP, byte) != FALSE; }

// A class list: the texts of its string ids joined with commas, read as
// hexadecimal byte values separated by commas, blanks or tabs, followed by
// four zero entries. False when a text is missing or holds anything else.
bool BuildClassList(HMODULE resources, const LONG* ids, std::vector<unsigned char>* bytes) {
  std::string joined;
  for (const LONG* id = ids; *id; ++id) {
    const std::string text = AnsiString(resources, *id);
    if (text.empty()) return false;
    // The comma keeps the last value of one text from running into the first of the next: "41" and
    // "5A" must not become 415A.
    if (!joined.empty()) joined.push_back(',');
    joined += text;
  }
  size_t i = 0;
  while (i < joined.size()) {
    const char c = joined[i];
    if (c == ',' || c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    unsigned value = 0;
    size_t digits = 0;
    // The prefix is optional, so "0x30" and "30" give the same byte. A bare "0x" fails below for
    // want of digits.
    if (c == '0' && i + 1 < joined.size() && (joined[i + 1] == 'x' || joined[i + 1] == 'X')) i += 2;
    while (i < joined.size()) {
      const char d = joined[i];
      unsigned nibble;
      if (d >= '0' && d <= '9') nibble = d - '0';
      else if (d >= 'a' && d <= 'f') nibble = d - 'a' + 10;
      else if (d >= 'A' && d <= 'F') nibble = d - 'A' + 10;
      else break;
      value = value * 16 + nibble;
      // Checking after each digit refuses "100" and also keeps a long run of digits from
      // overflowing the value.
      if (value > 0xFF) return false;
      ++digits;
      ++i;
    }
    // A character that is neither separator nor hex digit ends up here with no digits read.
    // Returning also keeps the outer loop from standing still on it.
    if (!digits) return false;
    bytes->push_back(static_cast<unsigned char>(value));
  }
  // Four zeros end each way of reading the list: a zero byte, a zero pair of bytes, or a zero pair
  // of two-byte codes. "30,39" becomes 30 39 00 00 00 00.
  bytes->insert(bytes->end(), 4, 0);
  return true;
}

// Ranges of single bytes: pairs (low, high) up to a zero pair.
bool InByteRanges(const std::vector<unsigned char>& list, unsigned char byte) {
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    if (!list[i] && !list[i + 1]) break;
    if (byte >= list[i] && byte <= list[i + 1]) return true;
  }
  return false;
}

// Single bytes up to a zero entry.
bool InByteSet(const std::vector<unsigned char>& list, unsigned char byte) {
  for (unsigned char entry : list) {
    if (!entry) break;
    if (entry == byte) return true;
  }
  return false;
}

// The high byte comes first, so 81 40 reads as 0x8140. CheckTextCharacters builds its codes in the
// same order, which the comparisons depend on.
unsigned CodeAt(const std::vector<unsigned char>& list, size_t i) { return list[i] * 256u + list[i + 1]; }

// Ranges of two-byte codes: (low, high) up to a zero pair.
bool InCodeRanges(const std::vector<unsigned char>& list, unsigned code) {
  // Each range takes four bytes, two per code. The bound keeps CodeAt inside the list when its
  // length is not a multiple of four.
  for (size_t i = 0; i + 3 < list.size(); i += 4) {
    const unsigned low = CodeAt(list, i), high = CodeAt(list, i + 2);
    if (!low && !high) break;
    if (code >= low && code <= high) return true;
  }
  return false;
}

bool InCodeSet(const std::vector<unsigned char>& list, unsigned code) {
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    const unsigned entry = CodeAt(list, i);
    if (!entry) break;
    if (entry == code) return true;
  }
  return false;
}

// The result fits 32 bits up to 9 decimals (1,000,000,000); a tenth would overflow. Both callers
// refuse more than 9 before they get here.
ULONG PowerOfTen(WORD decimals) {
  ULONG power = 1;
  for (WORD i = 0; i < decimals; ++i) power *= 10;
  return power;
}

}  // namespace

// The text is judged as bytes of the ANSI code page: sign and decimal character are dealt with
// first, then what is left is tested against the class lists. A null list sets no restriction,
// while a list that cannot be built refuses the text.
BOOL CheckTextCharacters(LPCWSTR text, const LONG* allowedSingle, const LONG* allowedDouble,
                         const LONG* forbiddenSingle, const LONG* forbiddenDouble, DWORD flags, WORD decimals) {
  bool ok = false;
  std::string bytes = AnsiOf(text, &ok);
  if (!ok) return FALSE;
  if (bytes.empty()) return (flags & UI_TEXT_ALLOW_EMPTY) ? TRUE : FALSE;
  HMODULE resources = GetResourceModule();

  if (flags & (UI_TEXT_SIGNED | UI_TEXT_DECIMAL)) {
    const std::string minus = AnsiString(resources, UI_STRING_MINUS_SIGN);
    const std::string plus = AnsiString(resources, UI_STRING_PLUS_SIGN);
    const std::string point = AnsiString(resources, UI_STRING_DECIMAL_CHARACTER);
    const char minusChar = minus.empty() ? '-' : minus[0];
    const char plusChar = plus.empty() ? '+' : plus[0];
    const char pointChar = point.empty() ? '.' : point[0];
    // Refusing wins over skipping. With neither flag the sign stays in the text and must pass the
    // class lists like other characters.
    if ((flags & UI_TEXT_SIGNED) && (bytes[0] == minusChar || bytes[0] == plusChar)) {
      if (flags & UI_TEXT_REFUSE_SIGN) return FALSE;
      if (flags & UI_TEXT_SKIP_SIGN) bytes.erase(0, 1);
    }
    if (flags & UI_TEXT_DECIMAL) {
      // For "1,25" with a decimal comma, the position is 1 and 4 - 1 - 1 = 2 digits follow. The
      // character is then erased, so a class of digits need not list it.
      const size_t at = bytes.find(pointChar);
      if (at != std::string::npos) {
        if (bytes.find(pointChar, at + 1) != std::string::npos) return FALSE;
        // UI_TEXT_ALLOW_EMPTY also lifts the limit on decimals, besides its effect on an empty
        // text.
        if (bytes.size() - at - 1 > decimals && !(flags & UI_TEXT_ALLOW_EMPTY)) return FALSE;
        bytes.erase(at, 1);
      }
    }
    // A lone sign or decimal character leaves nothing, and that is refused even where an empty
    // text is allowed.
    if (bytes.empty()) return FALSE;
  }

  std::vector<unsigned char> single, wide, noSingle, noWide;
  if (allowedSingle && !BuildClassList(resources, allowedSingle, &single)) return FALSE;
  if (allowedDouble && !BuildClassList(resources, allowedDouble, &wide)) return FALSE;
  if (forbiddenSingle && !BuildClassList(resources, forbiddenSingle, &noSingle)) return FALSE;
  if (forbiddenDouble && !BuildClassList(resources, forbiddenDouble, &noWide)) return FALSE;

  // The double-byte space of the locale.
  const std::string wideSpace = AnsiString(resources, UI_STRING_WIDE_SPACE);
  // A resource text that is not exactly two bytes gives 0, which turns off the count of
  // double-byte blanks.
  const unsigned wideSpaceCode = wideSpace.size() == 2
                                     ? static_cast<unsigned char>(wideSpace[0]) * 256u +
                                           static_cast<unsigned char>(wideSpace[1])
                                     : 0;
  // This counts bytes and not characters, so that it can be compared with the size of the text. A
  // double-byte blank therefore adds 2.
  size_t spaces = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    // A pair is judged as one code and its trail byte is skipped, so a trail byte that equals a
    // forbidden single byte does no harm. A lead byte at the very end has no partner and is judged
    // as a single byte.
    if (IsLead(byte) && i + 1 < bytes.size()) {
      const unsigned code = byte * 256u + static_cast<unsigned char>(bytes[i + 1]);
      if (allowedDouble && !InCodeRanges(wide, code)) return FALSE;
      if (forbiddenDouble && InCodeSet(noWide, code)) return FALSE;
      if (wideSpaceCode && code == wideSpaceCode) spaces += 2;
      ++i;
      continue;
    }
    if (allowedSingle && !InByteRanges(single, byte)) return FALSE;
    if (forbiddenSingle && InByteSet(noSingle, byte)) return FALSE;
    if (byte == ' ') ++spaces;
  }
  if ((flags & UI_TEXT_NOT_ALL_BLANK) && spaces == bytes.size()) return FALSE;
  return TRUE;
}

BOOL FormatFixedPoint(LPWSTR out, WORD decimals, BOOL signFlag, DWORD flags, LONG value) {
  if (!out || !(flags & UI_TEXT_DECIMAL) || decimals > 9) return FALSE;
  const WCHAR minus = FirstCharacter(UI_STRING_MINUS_SIGN, u'-');
  const WCHAR point = FirstCharacter(UI_STRING_DECIMAL_CHARACTER, u'.');
  bool negative = false;
  // Without the sign flag the 32 bits are read as unsigned: -5 becomes 4294967291, written with
  // one decimal as 429496729.1.
  ULONGLONG magnitude = static_cast<DWORD>(value);
  if (signFlag && value < 0) {
    negative = true;
    // The value is widened before it is negated, because -2147483648 has no positive counterpart
    // in 32 bits.
    magnitude = static_cast<ULONGLONG>(-static_cast<LONGLONG>(value));
  }
  const ULONG power = PowerOfTen(decimals);
  const ULONGLONG whole = magnitude / power;
  const ULONGLONG fraction = magnitude % power;
  char narrow[kNumberChars] = {};
  // In this function UI_TEXT_NOT_ALL_BLANK drops a fraction of zero: with two decimals 1200
  // becomes "12", while 1205 keeps its fraction.
  if (decimals == 0 || ((flags & UI_TEXT_NOT_ALL_BLANK) && fraction == 0)) {
    std::snprintf(narrow, sizeof narrow, "%llu", static_cast<unsigned long long>(whole));
  } else {
    // The fraction is padded to the full number of decimals, so 7 with two decimals gives 0.07 and
    // not 0.7. The point is a placeholder that the copy below replaces with the locale's
    // character.
    std::snprintf(narrow, sizeof narrow, "%llu.%0*llu", static_cast<unsigned long long>(whole),
                  static_cast<int>(decimals), static_cast<unsigned long long>(fraction));
  }
  int at = 0;
  if (negative) out[at++] = minus;
  for (const char* p = narrow; *p && at < kNumberChars - 1; ++p) out[at++] = *p == '.' ? point : *p;
  out[at] = 0;
  return TRUE;
}

// On success the caller owns the text and releases it with GlobalFree; on failure after the
// argument check the output is null. With decimals the text uses the locale's characters, without
// them FormatSettingValue writes it and signFlag plays no part.
BOOL FormatSettingNumber(LPWSTR* out, WORD decimals, BOOL signFlag, WORD valueType, const void* value) {
  if (!out || !value) return FALSE;
  *out = nullptr;
  if (decimals) {
    LPWSTR text = static_cast<LPWSTR>(GlobalAlloc(GPTR, kNumberChars * sizeof(WCHAR)));
    if (!text) return FALSE;
    // The value in the width of its type (a 16-bit value is sign-extended).
    const LONG number = ReadTypedInt(valueType, value);
    if (!FormatFixedPoint(text, decimals, signFlag, UI_TEXT_DECIMAL, number)) {
      GlobalFree(text);
      return FALSE;
    }
    *out = text;
    return TRUE;
  }
  LPWSTR text = static_cast<LPWSTR>(GlobalAlloc(GPTR, kValueChars * sizeof(WCHAR)));
  if (!text) return FALSE;
  if (!FormatSettingValue(valueType, value, text, kValueChars)) {
    GlobalFree(text);
    return FALSE;
  }
  *out = text;
  return TRUE;
}

// Reads [sign]digits[point digits] into an integer scaled by the decimals, the reverse of
// FormatFixedPoint. The output changes only on success.
BOOL ParseFixedPoint(LPCWSTR text, WORD decimals, LONG* value) {
  if (!text || !value || decimals > 9) return FALSE;
  const WCHAR minus = FirstCharacter(UI_STRING_MINUS_SIGN, u'-');
  const WCHAR plus = FirstCharacter(UI_STRING_PLUS_SIGN, u'+');
  const WCHAR point = FirstCharacter(UI_STRING_DECIMAL_CHARACTER, u'.');
  LPCWSTR p = text;
  bool negative = false;
  if (*p == minus || *p == plus) {
    negative = *p == minus;
    ++p;
  }
  ULONGLONG whole = 0, fraction = 0;
  int wholeDigits = 0, fractionDigits = 0;
  // roundUp looks at one digit only, the first beyond the decimals. With two decimals "12,055"
  // gives 1206, but "12,0549" gives 1205 because the 9 is not considered.
  bool roundUp = false, seenPoint = false;
  for (; *p; ++p) {
    if (*p == point && !seenPoint) {
      seenPoint = true;
      continue;
    }
    // A second decimal character also lands here and refuses the text, as do blanks and grouping
    // characters.
    if (*p < u'0' || *p > u'9') return FALSE;
    const unsigned digit = *p - u'0';
    if (!seenPoint) {
      whole = whole * 10 + digit;
      // The limit is applied digit by digit, so a long text cannot overflow. It also keeps the
      // later product with at most 10^9 within 64 bits.
      if (whole > 0xFFFFFFFFULL) return FALSE;
      ++wholeDigits;
    } else if (fractionDigits < decimals) {
      fraction = fraction * 10 + digit;
      ++fractionDigits;
    } else if (fractionDigits++ == decimals) {
      roundUp = digit >= 5;  // the first digit beyond the decimals rounds half up
    }
  }
  // One digit on either side is enough: ",5" and "5," pass, while an empty text, a lone sign or a
  // lone point does not.
  if (!wholeDigits && !fractionDigits) return FALSE;
  // Missing decimals count as zeros: "12,5" with two decimals turns its fraction 5 into 50, giving
  // 1250.
  for (int i = fractionDigits; i < decimals; ++i) fraction *= 10;
  // Rounding is added to the scaled total, so a carry reaches the whole part: "0,995" with two
  // decimals is 99 + 1 = 100.
  ULONGLONG magnitude = whole * PowerOfTen(decimals) + fraction + (roundUp ? 1 : 0);
  // The negative side reaches one further, which lets -2147483648 be read back.
  if (negative ? magnitude > 2147483648ULL : magnitude > 2147483647ULL) return FALSE;
  *value = negative ? static_cast<LONG>(-static_cast<LONGLONG>(magnitude)) : static_cast<LONG>(magnitude);
  return TRUE;
}

// ---- Lengths ---------------------------------------------------------------

namespace {

// These lengths show tenths in millimetres and hundredths in inches. The ids must stay apart from
// those of IsWholeLength, because GetSettingDecimals asks this test first.
bool IsOneDecimalLength(WORD id) {
  return id == 460 || id == 461 || (id >= 1825 && id <= 1828) || IsUserPaperSettingId(id);
}
bool IsWholeLength(WORD id) { return id == 268 || id == 269 || id == 324; }

}  // namespace

// FALSE with 0 decimals means that the setting is not a length; the output is written in that case
// too. Only a null pointer leaves nothing written.
BOOL GetSettingDecimals(WORD settingId, WORD displayedUnit, WORD* decimals) {
  if (!decimals) return FALSE;
  const bool inches = displayedUnit == UI_UNIT_INCHES;
  if (IsOneDecimalLength(settingId)) {
    *decimals = inches ? 2 : 1;
    return TRUE;
  }
  if (IsWholeLength(settingId)) {
    *decimals = inches ? 1 : 0;
    return TRUE;
  }
  *decimals = 0;
  return FALSE;
}

// Stored lengths are tenths of a millimetre and are shown in hundredths of an inch when inches are
// chosen: 254 becomes 100. Otherwise the number passes unchanged.
LONG LengthToDisplayed(LONG tenthMm, WORD, WORD displayedUnit) {
  const bool inches = displayedUnit == UI_UNIT_INCHES;
  return inches ? TenthMmToHundredthInch(tenthMm) : tenthMm;
}

// This reverses LengthToDisplayed, 850 giving 2159, but only to the precision of the display: a
// stored 1 shows as 0 inches and cannot be recovered.
LONG LengthFromDisplayed(LONG displayed, WORD, WORD displayedUnit) {
  const bool inches = displayedUnit == UI_UNIT_INCHES;
  return inches ? FromInchUnits(displayed) : displayed;
}
