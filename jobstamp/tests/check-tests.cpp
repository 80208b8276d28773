// The "IsValid" exports: an owner text checked for its type's maximum and
// the character classes the flags enable.
#include "jobstamp-library.h"

namespace jobstamp_test {
namespace {

using namespace kemaro::jobstamp;

struct CheckCase {
  DWORD owner_type;
  const char* text;
  WORD flags;
  BOOL valid;
  WORD error;
};

// 31 bytes whose last two are one double-byte character, and the same
// character pushed one byte further, past type 1's maximum.
const std::string kFullWithDoubleByte = std::string(29, 'a') + "\x93\xfa";
const std::string kDoubleByteOverTheEdge = std::string(30, 'a') + "\x93\xfa";

const CheckCase kChecks[] = {
    // Maximum lengths by type: one byte more is refused.
    {4, "abcdefghijklmno", 0, 1, kErrorNone},
    {4, "abcdefghijklmnop", 0, 0, kErrorTooLong},
    {255, "abcdefghijklmnop", 0, 0, kErrorTooLong},
    {2, "abcdefghijklmnopqrstuvwx", 0, 1, kErrorNone},
    {3, "abcdefghijklmnopqrstuvwxy", 0, 0, kErrorTooLong},
    {1, "abcdefghijklmnopqrstuvwxyz01234", 0, 1, kErrorNone},
    {5, "abcdefghijklmnopqrstuvwxyz012345", 0, 1, kErrorNone},
    {32, "abcdefghijklmnopqrstuvwxyz0123456", 0, 0, kErrorTooLong},
    {1, kFullWithDoubleByte.c_str(), 0, 1, kErrorNone},
    {1, kDoubleByteOverTheEdge.c_str(), 0, 0, kErrorTooLong},
    // The length is refused before the characters are looked at.
    {4, "abcdefghijklmn\x01\x02", 0, 0, kErrorTooLong},
    // Nobody: empty, spaces, double-byte spaces of code page 932.
    {1, "", 0, 0, kErrorInvalidText},
    {1, "   ", 0, 0, kErrorInvalidText},
    {1, "\x81\x40\x81\x40", 0, 0, kErrorInvalidText},
    {1, " \x81\x40" "a", 0, 1, kErrorNone},
    {1, "", kCharsetUnchecked, 0, kErrorInvalidText},
    {1, "  ", kCharsetUnchecked, 0, kErrorInvalidText},
    // Single bytes by class.
    {1, "\xB1", kCharsetPrintableAscii, 0, kErrorInvalidText},
    {1, "\xB1", 0, 1, kErrorNone},
    {1, "\xB1", kCharsetKatakana, 1, kErrorNone},
    {1, "\xB1", kCharsetLatin, 1, kErrorNone},
    {1, "\xA0", kCharsetKatakana, 0, kErrorInvalidText},
    {1, "\xA0", kCharsetLatin, 1, kErrorNone},
    {1, "\xFF", kCharsetLatin, 1, kErrorNone},
    {1, "\xFF", kCharsetPrintableAscii, 0, kErrorInvalidText},
    {1, "\x7F", 0, 0, kErrorInvalidText},
    {1, "\x7F", kCharsetAnySingleByte, 1, kErrorNone},
    {1, "\x85", kCharsetLatin, 0, kErrorInvalidText},
    {1, "tab\there", kCharsetAnySingleByte, 0, kErrorInvalidText},
    {1, "line\r\n", 0, 0, kErrorInvalidText},
    // Double-byte characters of code page 932.
    {1, "\x93\xfa\x96\x7b", 0, 1, kErrorNone},
    {1, "\x82\xA0", kCharsetDoubleByte, 1, kErrorNone},
    {1, "\x82\x30", 0, 0, kErrorInvalidText},          // trail byte below 0x40
    {1, "\x82\xFD", 0, 0, kErrorInvalidText},          // trail byte above 0xFC
    {1, "ab\x82", 0, 0, kErrorInvalidText},            // lead byte without a trail byte
    {1, "\x82\xA0", kCharsetKatakana, 0, kErrorInvalidText},  // lead bytes seen, double bytes not enabled
    // Without the katakana and double-byte classes the text is code page
    // 1252: 0x82 0xA0 are two single bytes.
    {1, "\x82\xA0", kCharsetPrintableAscii, 0, kErrorInvalidText},
    {1, "\x82\xA0", kCharsetAnySingleByte, 1, kErrorNone},
    // The check switched off.
    {1, "tab\t\x01\x7F", kCharsetUnchecked, 1, kErrorNone},
    // Arguments.
    {32, "x", 0, 1, kErrorNone},
    {0, "x", 0, 0, kErrorInvalidArgument},
    {6, "x", 0, 0, kErrorInvalidArgument},
    {31, "x", 0, 0, kErrorInvalidArgument},
    {254, "x", 0, 0, kErrorInvalidArgument},
    {0x10001, "x", 0, 0, kErrorInvalidArgument},
    {1, nullptr, 0, 0, kErrorInvalidArgument},
};

class OwnerTextCheck : public JobstampTest {};

TEST_F(OwnerTextCheck, AnsiTextsByTypeAndFlags) {
  for (const CheckCase& c : kChecks) {
    WORD error = 0xBEEF;
    EXPECT_EQ(jobstamp.DHIsValidJobOwnerStringCodeAndLengthExA(c.owner_type, c.text, c.flags, &error), c.valid)
        << "type " << c.owner_type << " text \"" << (c.text ? c.text : "(null)") << "\" flags " << c.flags;
    EXPECT_EQ(error, c.error) << "type " << c.owner_type << " text \"" << (c.text ? c.text : "(null)") << "\"";
  }
}

// The A form checks with the default classes: printable ASCII, half-width
// katakana and double-byte characters.
TEST_F(OwnerTextCheck, PlainFormUsesTheDefaultClasses) {
  for (const CheckCase& c : kChecks) {
    if (c.flags != 0) continue;
    WORD error = 0xBEEF;
    EXPECT_EQ(jobstamp.DHIsValidJobOwnerStringCodeAndLengthA(c.owner_type, c.text, &error), c.valid);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(OwnerTextCheck, TheCodePageOfTheSystemDoesNotChangeTheCheck) {
  kemaro::platform::set_ansi_code_page(932);
  for (const CheckCase& c : kChecks) {
    if (c.flags == kCharsetUnchecked) continue;
    WORD error = 0xBEEF;
    EXPECT_EQ(jobstamp.DHIsValidJobOwnerStringCodeAndLengthExA(c.owner_type, c.text, c.flags, &error), c.valid);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(OwnerTextCheck, WideTextsAreConvertedWithTheAnsiCodePage) {
  const struct {
    UINT code_page;
    DWORD owner_type;
    const char16_t* text;
    WORD flags;
    BOOL valid;
    WORD error;
  } cases[] = {
      {1252, 4, u"abcdefghijklmno", 0, 1, kErrorNone},
      {1252, 4, u"abcdefghijklmnop", 0, 0, kErrorTooLong},
      {932, 1, u"\uFF71", 0, 1, kErrorNone},                      // half-width katakana: 0xB1
      {932, 1, u"\uFF71", kCharsetPrintableAscii, 0, kErrorInvalidText},
      {932, 4, u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8", 0, 1, kErrorNone},  // 14 bytes
      {932, 4, u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8\u3067", 0, 0, kErrorTooLong},  // 16 bytes
      {932, 1, u"\u3000\u3000", 0, 0, kErrorInvalidText},          // ideographic spaces: 0x81 0x40
      {1252, 1, u"caf\u00E9", kCharsetLatin, 1, kErrorNone},
      {1252, 1, u"", 0, 0, kErrorInvalidText},
      {1252, 9, u"x", 0, 0, kErrorInvalidArgument},
      {1252, 1, nullptr, 0, 0, kErrorInvalidArgument},
  };
  for (const auto& c : cases) {
    kemaro::platform::set_ansi_code_page(c.code_page);
    WORD error = 0xBEEF;
    EXPECT_EQ(jobstamp.DHIsValidJobOwnerStringCodeAndLengthExW(c.owner_type, c.text, c.flags, &error), c.valid)
        << "code page " << c.code_page << " type " << c.owner_type;
    EXPECT_EQ(error, c.error) << "code page " << c.code_page << " type " << c.owner_type;
    if (c.flags == 0) {
      error = 0xBEEF;
      EXPECT_EQ(jobstamp.DHIsValidJobOwnerStringCodeAndLengthW(c.owner_type, c.text, &error), c.valid);
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST_F(OwnerTextCheck, WithoutAnErrorPointerTheAnswerIsNo) {
  EXPECT_EQ(jobstamp.DHIsValidJobOwnerStringCodeAndLengthA(1, "alice", nullptr), 0);
  EXPECT_EQ(jobstamp.DHIsValidJobOwnerStringCodeAndLengthW(1, u"alice", nullptr), 0);
}

}  // namespace
}  // namespace jobstamp_test
