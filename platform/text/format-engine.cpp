// One format string walked from left to right: %[flags][width][.precision]
// [size]type, each argument read with the width Windows gives it (long is 32
// bits; I64 and ll are 64; I is a pointer's width). Text of the other width
// is converted through the ANSI code page.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "text/codepage.h"
#include "text/format.h"

namespace kemaro::platform::text {
namespace {

// Formats into a string whose length is capped by the caller. The free function run copies the
// argument list and hands it to an Engine, which copies plain characters and, for each percent
// sign, fills a Spec in parse and passes it to emit. The emit functions build a body and mostly
// share pad_and_put for the field width. Arguments can be read only once and in order, so each
// conversion must take exactly the width its Spec says, or the later ones go wrong. The style
// decides which flags, sizes and types exist.
constexpr int kMaxField = 1 << 20;  // widths and precisions beyond are cut

enum class Size { none, h, hh, l, ll, i64, i32, ptr, w };

// One parsed conversion. A precision of -1 means none was given, which differs from 0; type stays
// 0 when the format ends before a type character.
struct Spec {
  bool left = false;
  bool alt = false;
  bool zero = false;
  bool plus = false;
  bool blank = false;
  int width = 0;
  int precision = -1;
  Size size = Size::none;
  char type = 0;
};

// Serves one format call: out_ and the position in the argument list are never reset.
template <class Char>
class Engine {
 public:
  using String = std::basic_string<Char>;
  using View = std::basic_string_view<Char>;

  Engine(FormatStyle style, va_list* args, size_t max) : style_(style), args_(args), max_(max) {}

  String run(const Char* format) {
    if (!format) return out_;
    // Once the output is full, the remaining format is not parsed and its arguments are not read.
    for (const Char* p = format; *p && !full();) {
      if (*p != Char('%')) {
        put(*p++);
        continue;
      }
      ++p;
      if (!*p) break;
      Spec spec;
      p = parse(p, spec);
      // A conversion cut off by the end of the format writes nothing: abc%5 gives abc.
      if (!spec.type) break;
      // p stands just after the type, so p[-1] is the type in its full width; spec.type holds only
      // a narrow form.
      emit(spec, p[-1]);
    }
    return out_;
  }

 private:
  bool crt() const { return style_ == FormatStyle::crt; }
  bool full() const { return out_.size() >= max_; }
  void put(Char c) {
    if (!full()) out_ += c;
  }
  void put(View s) {
    for (Char c : s) put(c);
  }
  void repeat(Char c, int n) {
    for (int i = 0; i < n && !full(); ++i) put(c);
  }

  static bool digit(Char c) { return c >= Char('0') && c <= Char('9'); }

  // Cutting after each digit keeps the next multiplication within int. No digits give 0, so a lone
  // point means precision 0.
  int read_number(const Char*& p) {
    int n = 0;
    while (digit(*p)) {
      n = n * 10 + static_cast<int>(*p++ - Char('0'));
      if (n > kMaxField) n = kMaxField;
    }
    return n;
  }

  const Char* parse(const Char* p, Spec& spec) {
    // Flags may come in any order and repeat. In the win32 style + and blank are not flags, so %+d
    // takes + as its type and writes +d.
    for (;; ++p) {
      if (*p == Char('-'))
        spec.left = true;
      else if (*p == Char('#'))
        spec.alt = true;
      else if (*p == Char('0'))
        spec.zero = true;
      else if (crt() && *p == Char('+'))
        spec.plus = true;
      else if (crt() && *p == Char(' '))
        spec.blank = true;
      else
        break;
    }
    if (*p == Char('*')) {
      int w = va_arg(*args_, int);
      // A negative width means left alignment. INT32_MIN has no positive counterpart in int, so it
      // is replaced by the cap.
      if (w < 0) spec.left = true, w = w == INT32_MIN ? kMaxField : -w;
      spec.width = w > kMaxField ? kMaxField : w;
      ++p;
    } else {
      spec.width = read_number(p);
    }
    if (*p == Char('.')) {
      ++p;
      if (*p == Char('*')) {
        int v = va_arg(*args_, int);
        // A negative precision argument counts as none given.
        spec.precision = v < 0 ? -1 : (v > kMaxField ? kMaxField : v);
        ++p;
      } else {
        spec.precision = read_number(p);
      }
    }
    auto starts = [&](const char* s) {
      for (size_t i = 0; s[i]; ++i)
        if (p[i] != Char(s[i])) return false;
      return true;
    };
    // Longer size names are tested before their own beginnings: I64 before I, ll before l, hh
    // before h. Otherwise the rest would be taken for the type.
    if (starts("I64")) {
      spec.size = Size::i64, p += 3;
    } else if (starts("I32")) {
      spec.size = Size::i32, p += 3;
    } else if (*p == Char('I')) {
      spec.size = Size::ptr, ++p;
    } else if (starts("ll")) {
      spec.size = Size::ll, p += 2;
    } else if (*p == Char('l')) {
      spec.size = Size::l, ++p;
    } else if (crt() && starts("hh")) {
      spec.size = Size::hh, p += 2;
    } else if (*p == Char('h')) {
      spec.size = Size::h, ++p;
    } else if (*p == Char('w')) {
      spec.size = Size::w, ++p;
    } else if (crt() && (*p == Char('z') || *p == Char('t') || *p == Char('j'))) {
      spec.size = *p == Char('j') ? Size::ll : Size::ptr, ++p;
    } else if (crt() && *p == Char('L')) {
      // L changes nothing, as emit_floating reads a double in any case.
      ++p;
    }
    if (!*p) return p;
    Char t = *p++;
    // A wide character beyond ASCII must not be narrowed into a valid type: U+0164 would become
    // 0x64, the letter d.
    spec.type = t < 0x80 ? static_cast<char>(t) : '?';
    return p;
  }

  // Whether a c/C/s/S conversion reads wide text: in the wide functions
  // lower case is wide, in the narrow ones upper case; h and l/w decide
  // outright.
  bool wide_argument(const Spec& spec) const {
    if (spec.size == Size::h) return false;
    if (spec.size == Size::l || spec.size == Size::w) return true;
    bool upper = spec.type == 'C' || spec.type == 'S';
    return std::is_same_v<Char, char16_t> ? !upper : upper;
  }

  // Converts only when the output is wide; narrow output takes the bytes as they are. from_wide is
  // the mirror image.
  static String from_narrow(std::string_view s) {
    if constexpr (std::is_same_v<Char, char>)
      return String(s);
    else
      return kemaro::platform::multibyte_to_wide(s, CP_ACP);
  }

  static String from_wide(std::u16string_view s) {
    if constexpr (std::is_same_v<Char, char16_t>)
      return String(s);
    else
      return kemaro::platform::wide_to_multibyte(s, CP_ACP);
  }

  // The prefix goes before zeros but after blanks: -5 in width 4 gives -005 or two blanks and -5.
  // Left alignment wins over zero fill, and a body wider than the field is not cut.
  void pad_and_put(View body, View prefix, const Spec& spec, bool zero_fill) {
    int len = static_cast<int>(body.size() + prefix.size());
    int fill = spec.width > len ? spec.width - len : 0;
    if (spec.left) {
      put(prefix), put(body), repeat(Char(' '), fill);
    } else if (zero_fill) {
      put(prefix), repeat(Char('0'), fill), put(body);
    } else {
      repeat(Char(' '), fill), put(prefix), put(body);
    }
  }

  void emit_char(const Spec& spec) {
    int value = va_arg(*args_, int);
    // The win32 style writes nothing for a zero character, not even padding; the crt style puts it
    // in the output, where it counts towards the length.
    if (value == 0 && !crt()) return;
    String body = wide_argument(spec) ? from_wide(std::u16string(1, static_cast<char16_t>(value)))
                                      : from_narrow(std::string(1, static_cast<char>(value)));
    pad_and_put(body, {}, spec, spec.zero);
  }

  void emit_string(const Spec& spec) {
    const void* arg = va_arg(*args_, const void*);
    // A precision bounds how far the argument is read: it need not be
    // terminated within it.
    size_t bound = spec.precision >= 0 ? static_cast<size_t>(spec.precision) : SIZE_MAX;
    String body;
    if (!arg) {
      body = from_narrow("(null)");
    } else if (wide_argument(spec)) {
      auto s = static_cast<const char16_t*>(arg);
      size_t n = 0;
      while (n < bound && s[n]) ++n;
      body = from_wide({s, n});
    } else {
      auto s = static_cast<const char*>(arg);
      size_t n = 0;
      while (n < bound && s[n]) ++n;
      body = from_narrow({s, n});
    }
    // Converted text can be longer than what was read, so the precision is applied again to the
    // output. It also cuts the substitute for null: %.3s gives (nu.
    if (spec.precision >= 0 && body.size() > static_cast<size_t>(spec.precision)) body.resize(spec.precision);
    pad_and_put(body, {}, spec, spec.zero);
  }

  static String digits(uint64_t value, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    String s;
    do {
      s.insert(s.begin(), Char(set[value % base]));
      value /= base;
    } while (value);
    return s;
  }

  void emit_integer(const Spec& spec) {
    const bool is_signed = spec.type == 'd' || spec.type == 'i';
    uint64_t magnitude = 0;
    bool negative = false;
    if (is_signed) {
      int64_t v;
      // The default case takes 32 bits for l, I32, w and no size at all, as a Windows long is no
      // wider than an int.
      switch (spec.size) {
        case Size::i64:
        case Size::ll:
          v = va_arg(*args_, long long);
          break;
        case Size::ptr:
          v = va_arg(*args_, intptr_t);
          break;
        case Size::h:
          // Short values arrive promoted to int; the cast drops the upper bits, so 70000 prints as
          // 4464.
          v = static_cast<short>(va_arg(*args_, int));
          break;
        case Size::hh:
          v = static_cast<signed char>(va_arg(*args_, int));
          break;
        default:
          v = va_arg(*args_, int);
      }
      negative = v < 0;
      // Negating as unsigned also works for the smallest 64-bit value.
      magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    } else {
      switch (spec.size) {
        case Size::i64:
        case Size::ll:
          magnitude = va_arg(*args_, unsigned long long);
          break;
        case Size::ptr:
          magnitude = va_arg(*args_, uintptr_t);
          break;
        case Size::h:
          magnitude = static_cast<unsigned short>(va_arg(*args_, unsigned));
          break;
        case Size::hh:
          magnitude = static_cast<unsigned char>(va_arg(*args_, unsigned));
          break;
        default:
          magnitude = va_arg(*args_, unsigned);
      }
    }
    const bool hex = spec.type == 'x' || spec.type == 'X';
    const unsigned base = hex ? 16 : spec.type == 'o' ? 8 : 10;
    String body = digits(magnitude, base, spec.type == 'X');
    // wsprintf prints at least one digit; the C run-time prints none for 0
    // with precision 0.
    if (crt() && spec.precision == 0 && magnitude == 0) body.clear();
    if (spec.precision > 0 && body.size() < static_cast<size_t>(spec.precision))
      body.insert(0, spec.precision - body.size(), Char('0'));
    String prefix;
    if (negative)
      prefix = Char('-');
    else if (is_signed && spec.plus)
      prefix = Char('+');
    else if (is_signed && spec.blank)
      prefix = Char(' ');
    // The 0x belongs to the prefix, so zero fill goes after it: %#06x of 255 gives 0x00ff.
    if (spec.alt && hex && magnitude != 0) prefix += from_narrow(spec.type == 'X' ? "0X" : "0x");
    // For octal the mark is a leading digit, added only if there is none; this also turns the body
    // emptied by precision 0 back into 0.
    if (spec.alt && base == 8 && (body.empty() || body[0] != Char('0'))) body.insert(body.begin(), Char('0'));
    // In the crt style a precision switches the 0 flag off: %05.3d of 7 gives two blanks and 007,
    // in the win32 style 00007.
    bool zero_fill = spec.zero && !(crt() && spec.precision >= 0);
    pad_and_put(body, prefix, spec, zero_fill);
  }

  // Writes all digits of a pointer, 16 on a 64-bit platform, in upper case; precision and the 0
  // flag have no effect.
  void emit_pointer(const Spec& spec) {
    auto value = reinterpret_cast<uintptr_t>(va_arg(*args_, void*));
    String body = digits(value, 16, true);
    body.insert(0, sizeof(void*) * 2 - body.size(), Char('0'));
    pad_and_put(body, {}, spec, false);
  }

  void emit_floating(const Spec& spec) {
    double value = va_arg(*args_, double);
    // Rebuilds the conversion as a narrow format for the host's snprintf, with width and precision
    // passed as arguments.
    std::string f = "%";
    if (spec.left) f += '-';
    if (spec.alt) f += '#';
    if (spec.zero) f += '0';
    if (spec.plus) f += '+';
    if (spec.blank) f += ' ';
    f += "*.*";
    f += spec.type;
    // For a and A, -1 tells snprintf that no precision was given, so it writes as many digits as
    // the exact value needs; the other types get 6.
    int precision = spec.precision < 0 ? (spec.type == 'a' || spec.type == 'A' ? -1 : 6) : spec.precision;
    int n = std::snprintf(nullptr, 0, f.c_str(), spec.width, precision, value);
    if (n <= 0) return;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), f.c_str(), spec.width, precision, value);
    text.resize(n);
    // snprintf has already applied the width, so the text bypasses pad_and_put.
    put(from_narrow(text));
  }

  void emit(const Spec& spec, Char type) {
    switch (spec.type) {
      case 'c':
      case 'C':
        return emit_char(spec);
      case 's':
      case 'S':
        return emit_string(spec);
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
        return emit_integer(spec);
      case 'p':
        return emit_pointer(spec);
      default:
        break;
    }
    // These types exist only in the crt style. In the win32 style %f writes the letter f and reads
    // no argument.
    if (crt()) {
      switch (spec.type) {
        case 'o':
          return emit_integer(spec);
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
          return emit_floating(spec);
        case 'n':
          // Writing through %n is refused, as the Windows run-time does by
          // default; its argument is skipped.
          (void)va_arg(*args_, void*);
          return;
        default:
          break;
      }
    }
    // "%%" and any character without meaning as a type: the character.
    put(type);
  }

  FormatStyle style_;
  // Points to the list owned by the free function run, so that every helper advances the same one.
  va_list* args_;
  size_t max_;
  String out_;
};

template <class Char>
std::basic_string<Char> run(FormatStyle style, const Char* format, va_list args, size_t max_chars) {
  va_list copy;
  // The copy leaves the caller's list where it was and gives a real va_list object to point to; as
  // a parameter, a va_list may have decayed to a pointer.
  va_copy(copy, args);
  Engine<Char> engine(style, &copy, max_chars);
  auto result = engine.run(format);
  va_end(copy);
  return result;
}

}  // namespace

// The result does not say whether it was cut. A caller that must know passes a limit one above
// what it can accept and compares the length.
std::u16string format(FormatStyle style, const char16_t* format, va_list args, size_t max_chars) {
  return run(style, format, args, max_chars);
}

std::string format(FormatStyle style, const char* format, va_list args, size_t max_chars) {
  return run(style, format, args, max_chars);
}

}  // namespace kemaro::platform::text
