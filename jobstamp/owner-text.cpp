// Owner texts: the maximum length of each owner type, the character classes
// the character-set flags enable, the check that walks a text character by
// character, and the cut at a character boundary.
#include <array>

#include "jobstamp-internal.h"
#include "kemaro/jobstamp.h"

namespace kemaro::jobstamp {
namespace {

struct OwnerTypeRule {
  DWORD owner_type;
  size_t maximum;  // bytes
};

constexpr std::array kOwnerTypes{
    OwnerTypeRule{1, 31}, OwnerTypeRule{2, 24},  OwnerTypeRule{3, 24}, OwnerTypeRule{4, 15},
    OwnerTypeRule{255, 15}, OwnerTypeRule{5, 32}, OwnerTypeRule{32, 32},
};

// Single bytes each flag allows.
struct SingleByteClass {
  WORD flag;
  BYTE low;
  BYTE high;
};

constexpr std::array kSingleByteClasses{
    SingleByteClass{kCharsetPrintableAscii, 0x20, 0x7E},
    SingleByteClass{kCharsetLatin, 0x20, 0x7E},
    SingleByteClass{kCharsetLatin, 0xA0, 0xFF},
    SingleByteClass{kCharsetAnySingleByte, 0x20, 0xFF},
    SingleByteClass{kCharsetKatakana, 0xA1, 0xDF},
};

bool SingleByteAllowed(WORD flags, BYTE byte) {
  for (const SingleByteClass& range : kSingleByteClasses)
    if ((flags & range.flag) && byte >= range.low && byte <= range.high) return true;
  return false;
}

// A double-byte character of code page 932 as the printer takes it.
bool DoubleByteAllowed(WORD flags, BYTE lead, BYTE trail) {
  if (!(flags & kCharsetDoubleByte)) return false;
  bool lead_ok = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  return lead_ok && trail >= 0x40 && trail <= 0xFC;
}

bool IsSpace(std::string_view character, UINT code_page) {
  if (character.size() == 1) return character[0] == ' ';
  return code_page == 932 && static_cast<BYTE>(character[0]) == 0x81 && static_cast<BYTE>(character[1]) == 0x40;
}

// The bytes of the character starting at `at`: two for a lead byte with a
// byte after it, else one (a lead byte at the very end stands alone).
size_t CharacterWidth(std::string_view text, size_t at, UINT code_page) {
  if (at + 1 < text.size() && IsDBCSLeadByteEx(code_page, static_cast<BYTE>(text[at]))) return 2;
  return 1;
}

}  // namespace

std::optional<size_t> OwnerTypeMaximum(DWORD owner_type) {
  for (const OwnerTypeRule& rule : kOwnerTypes)
    if (rule.owner_type == owner_type) return rule.maximum;
  return std::nullopt;
}

UINT OwnerTextCodePage(WORD charset_flags) {
  WORD flags = charset_flags == 0 ? kCharsetDefault : charset_flags;
  if (flags == kCharsetUnchecked) return GetACP();
  return (flags & (kCharsetKatakana | kCharsetDoubleByte)) ? 932 : 1252;
}

std::string_view TruncateOwnerText(std::string_view text, size_t maximum, UINT code_page) {
  size_t end = 0;
  while (end < text.size()) {
    size_t width = CharacterWidth(text, end, code_page);
    if (end + width > maximum) break;
    end += width;
  }
  return text.substr(0, end);
}

bool ValidateJobOwnerString(DWORD owner_type, const char* text, std::string& output, WORD charset_flags,
                            WORD& error) {
  error = kErrorNone;
  std::optional<size_t> maximum = OwnerTypeMaximum(owner_type);
  if (!text || !maximum) {
    error = kErrorInvalidArgument;
    return false;
  }
  const WORD flags = charset_flags == 0 ? kCharsetDefault : charset_flags;
  const bool checked = flags != kCharsetUnchecked;
  const UINT code_page = OwnerTextCodePage(flags);
  const std::string_view whole(text);

  // The walk stops at the first character that reaches beyond the maximum;
  // what lies after it is cut off unseen.
  size_t end = 0;
  bool blank = true;
  while (end < whole.size()) {
    const BYTE byte = static_cast<BYTE>(whole[end]);
    const bool lead = IsDBCSLeadByteEx(code_page, byte);
    const size_t width = CharacterWidth(whole, end, code_page);
    if (end + width > *maximum) break;
    if (checked) {
      // A lead byte at the end of the text has no trail byte: the NUL is
      // below every trail range, so the character is refused.
      bool allowed = lead ? width == 2 && DoubleByteAllowed(flags, byte, static_cast<BYTE>(whole[end + 1]))
                          : SingleByteAllowed(flags, byte);
      if (!allowed) {
        error = kErrorInvalidText;
        return false;
      }
    }
    if (!IsSpace(whole.substr(end, width), code_page)) blank = false;
    end += width;
  }
  // An empty text and one of spaces only name nobody, whatever the flags.
  if (blank) {
    error = kErrorInvalidText;
    return false;
  }
  output.assign(whole.substr(0, end));
  if (end < whole.size()) error = kErrorTooLong;
  return true;
}

}  // namespace kemaro::jobstamp
