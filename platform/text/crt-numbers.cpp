// Numbers in text, as the Windows C run-time reads and writes them: _wtoi,
// wcstol and friends (long is 32 bits), _itow and friends.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "win/text.h"

namespace {

// Converts text to integers and back without using the host's long. Reading goes through parse,
// which collects a saturated magnitude, a sign and an end index; to_signed and to_unsigned then
// apply the result type's range, set errno and report the end. Writing goes through write_number,
// which takes a magnitude and a separate sign, prepared by signed_to_text for signed types. Output
// buffers come without a size, so the caller must supply enough room.
template <class Char>
bool is_blank(Char c) {
  return c == Char(' ') || (c >= Char('\t') && c <= Char('\r'));
}

// 99 exceeds the largest base, 36, so the terminator or any other non-digit ends parse's digit
// loop.
template <class Char>
int digit_value(Char c) {
  if (c >= Char('0') && c <= Char('9')) return static_cast<int>(c - Char('0'));
  if (c >= Char('a') && c <= Char('z')) return static_cast<int>(c - Char('a')) + 10;
  if (c >= Char('A') && c <= Char('Z')) return static_cast<int>(c - Char('A')) + 10;
  return 99;
}

struct Parsed {
  uint64_t magnitude = 0;
  bool negative = false;
  bool overflow = false;  // the magnitude passed `limit`
  bool any_digit = false;
  size_t end = 0;         // index after the number; 0 when there is none
};

// Blanks, a sign, an optional 0x for base 16 (or base 0), digits. The
// magnitude saturates at `limit`.
template <class Char>
Parsed parse(const Char* s, int base, uint64_t limit) {
  Parsed r;
  size_t i = 0;
  while (is_blank(s[i])) ++i;
  if (s[i] == Char('-') || s[i] == Char('+')) r.negative = s[i++] == Char('-');
  // The prefix counts only when a hex digit follows: in 0xg the number is the 0 and the end index
  // stops at the x. Each test guards the next, so nothing is read past the terminator.
  bool hex_prefix = s[i] == Char('0') && (s[i + 1] == Char('x') || s[i + 1] == Char('X')) && digit_value(s[i + 2]) < 16;
  // With base 0, 0x1F is read as 31, 017 as 15 and 17 as 17.
  if (base == 0) base = hex_prefix ? 16 : s[i] == Char('0') ? 8 : 10;
  if (base == 16 && hex_prefix) i += 2;
  for (; digit_value(s[i]) < base; ++i) {
    r.any_digit = true;
    uint64_t d = static_cast<uint64_t>(digit_value(s[i]));
    // Dividing the limit avoids overflow in the multiplication. With limit 2147483648, base 10 and
    // magnitude 214748364, digit 8 still fits, digit 9 does not. After an overflow the loop goes
    // on, so the end index still passes all digits.
    if (r.overflow || r.magnitude > (limit - d) / static_cast<uint64_t>(base)) {
      r.overflow = true;
      r.magnitude = limit;
    } else {
      r.magnitude = r.magnitude * static_cast<uint64_t>(base) + d;
    }
  }
  // Without digits the end pointer goes back to the very start, before blanks and sign.
  r.end = r.any_digit ? i : 0;
  return r;
}

bool valid_base(int base) { return base == 0 || (base >= 2 && base <= 36); }

// A signed result, saturated, with ERANGE on overflow.
template <class Int, class Char>
Int to_signed(const Char* s, int base, Char** end) {
  if (!s || !valid_base(base)) {
    errno = EINVAL;
    if (end) *end = const_cast<Char*>(s);
    return 0;
  }
  constexpr uint64_t max = static_cast<uint64_t>(std::numeric_limits<Int>::max());
  // The limit is one above the maximum because the minimum has that magnitude: for 32 bits,
  // -2147483648 is accepted, while 2147483648 becomes 2147483647 with ERANGE.
  Parsed r = parse(s, base, max + 1);
  if (end) *end = const_cast<Char*>(s + r.end);
  if (!r.negative && r.magnitude > max) {
    errno = ERANGE;
    return std::numeric_limits<Int>::max();
  }
  if (r.negative && (r.overflow || r.magnitude > max + 1)) {
    errno = ERANGE;
    return std::numeric_limits<Int>::min();
  }
  if (r.negative) return r.magnitude == max + 1 ? std::numeric_limits<Int>::min() : -static_cast<Int>(r.magnitude);
  return static_cast<Int>(r.magnitude);
}

template <class UInt, class Char>
UInt to_unsigned(const Char* s, int base, Char** end) {
  if (!s || !valid_base(base)) {
    errno = EINVAL;
    if (end) *end = const_cast<Char*>(s);
    return 0;
  }
  constexpr uint64_t max = std::numeric_limits<UInt>::max();
  Parsed r = parse(s, base, max);
  if (end) *end = const_cast<Char*>(s + r.end);
  if (r.overflow) {
    errno = ERANGE;
    return std::numeric_limits<UInt>::max();
  }
  UInt v = static_cast<UInt>(r.magnitude);
  // A minus sign wraps the value instead of failing: -1 gives 4294967295 for 32 bits, with errno
  // untouched.
  return r.negative ? static_cast<UInt>(0 - v) : v;
}

// Digits of a value in a radix; a minus sign only for a negative value in
// radix 10, any other radix writes the value's bits as unsigned.
template <class Char>
Char* write_number(uint64_t magnitude, bool negative, int radix, Char* buffer) {
  if (!buffer) return nullptr;
  if (radix < 2 || radix > 36) {
    *buffer = Char{};
    return buffer;
  }
  uint64_t v = magnitude;
  // The longest case is a 64-bit value in radix 2, with 64 digits.
  Char digits[72];
  size_t n = 0;
  // Digits come out lowest first and are reversed below; running at least once makes 0 print as 0.
  do {
    unsigned d = static_cast<unsigned>(v % static_cast<uint64_t>(radix));
    digits[n++] = static_cast<Char>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= static_cast<uint64_t>(radix);
  } while (v);
  size_t k = 0;
  if (negative) buffer[k++] = Char('-');
  while (n) buffer[k++] = digits[--n];
  buffer[k] = Char{};
  return buffer;
}

template <class Int, class Char>
Char* signed_to_text(Int value, Char* buffer, int radix) {
  using UInt = std::make_unsigned_t<Int>;
  bool negative = radix == 10 && value < 0;
  // Unsigned negation also handles the minimum, whose magnitude the signed type cannot hold.
  // Otherwise the cast to the same width stops sign extension: a 32-bit -10 in radix 16 is
  // fffffff6.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(static_cast<int64_t>(value))
                                : static_cast<uint64_t>(static_cast<UInt>(value));
  return write_number(magnitude, negative, radix, buffer);
}

}  // namespace

// _wtoi and _wtol saturate at the limits of 32 bits, _wtoi64 of 64 bits.
int _wtoi(const WCHAR* str) { return str ? to_signed<int32_t, WCHAR>(str, 10, nullptr) : 0; }
LONG _wtol(const WCHAR* str) { return str ? to_signed<int32_t, WCHAR>(str, 10, nullptr) : 0; }
// Null returns 0 here, before to_signed could set errno to EINVAL.
LONGLONG _wtoi64(const WCHAR* str) { return str ? to_signed<int64_t, WCHAR>(str, 10, nullptr) : 0; }

LONG wcstol(const WCHAR* str, WCHAR** end, int base) { return to_signed<int32_t, WCHAR>(str, base, end); }

ULONG wcstoul(const WCHAR* str, WCHAR** end, int base) { return to_unsigned<uint32_t, WCHAR>(str, base, end); }

WCHAR* _itow(int value, WCHAR* buffer, int radix) { return signed_to_text<int32_t>(value, buffer, radix); }
WCHAR* _ltow(LONG value, WCHAR* buffer, int radix) { return signed_to_text<int32_t>(value, buffer, radix); }
WCHAR* _ultow(ULONG value, WCHAR* buffer, int radix) { return write_number<WCHAR>(value, false, radix, buffer); }
WCHAR* _i64tow(LONGLONG value, WCHAR* buffer, int radix) { return signed_to_text<int64_t>(value, buffer, radix); }
WCHAR* _ui64tow(ULONGLONG value, WCHAR* buffer, int radix) { return write_number<WCHAR>(value, false, radix, buffer); }

char* _itoa(int value, char* buffer, int radix) { return signed_to_text<int32_t>(value, buffer, radix); }
char* _ltoa(LONG value, char* buffer, int radix) { return signed_to_text<int32_t>(value, buffer, radix); }
char* _ultoa(ULONG value, char* buffer, int radix) { return write_number<char>(value, false, radix, buffer); }
char* _i64toa(LONGLONG value, char* buffer, int radix) { return signed_to_text<int64_t>(value, buffer, radix); }
char* _ui64toa(ULONGLONG value, char* buffer, int radix) { return write_number<char>(value, false, radix, buffer); }
