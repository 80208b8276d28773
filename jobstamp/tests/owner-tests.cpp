// The job-owner string "@JOAU=" from a given owner text: the marker of each
// owner type, the Ascii85 forms, the kind code character, the cut at a
// character boundary and the fallback for an invalid text.
#include <set>

#include "jobstamp-library.h"

namespace jobstamp_test {
namespace {

using namespace kemaro::jobstamp;

struct OwnerCase {
  DWORD owner_type;
  std::string text;
  WORD user_kind;
  WORD client_kind;
  const char* address;  // the WithIP forms when set
  WORD flags;
  UINT code_page;
  BOOL result;
  WORD error;
  std::string expected;
};

const std::string k30 = std::string(30, 'a');
const std::string k14 = std::string(14, 'a');
const char* const kNoAddress = nullptr;

const OwnerCase kOwnerCases[] = {
    // The marker by type: plain, Ascii85, kind code and Ascii85, bare.
    {1, "alice", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=@alice"},
    {5, "alice", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=alice"},
    {2, "alice", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=$@;KXfAH"},
    {3, "alice", 1, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=# @;KXfAH"},
    {3, "A", 100, 11, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=#r5l"},
    {3, "A", 9, 3, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=#95l"},
    // Ascii85: full groups, a last group of 1 to 3 bytes, high bytes.
    {2, "x", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=$GQ"},
    {2, "xy", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=$G^0"},
    {2, "xyz", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=$G^4T"},
    {2, "wxyz", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=$GBeCZ"},
    {2, "\xff\xff\xff\xff", 0, 0, kNoAddress, kCharsetAnySingleByte, 1252, 1, kErrorNone, "@JOAU=$s8W-!"},
    {2, "abcdefghijklmnopqrstuvwx", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone,
     "@JOAU=$@:E_WAS,RgBkhF\"D/O92EH6,BF`qtR"},
    {3, "\x93\xfa\x96\x7b", 1, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=# PPUSl"},
    // A text that is only too long is used cut; the builder's error is 0.
    {2, "abcdefghijklmnopqrstuvwxy", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone,
     "@JOAU=$@:E_WAS,RgBkhF\"D/O92EH6,BF`qtR"},
    {1, k30 + "bc", 0, 0, kNoAddress, kCharsetPrintableAscii, 1252, 1, kErrorNone, "@JOAU=@" + k30 + "b"},
    // The cut never splits a double-byte character, whatever the system's
    // code page; with the check off it follows the system's code page.
    {1, k30 + "\x93\xfa", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=@" + k30},
    {1, k30 + "\x93\xfa", 0, 0, kNoAddress, 0, 932, 1, kErrorNone, "@JOAU=@" + k30},
    {1, k30 + "\x93\xfa", 0, 0, kNoAddress, kCharsetUnchecked, 932, 1, kErrorNone, "@JOAU=@" + k30},
    {1, k30 + "\x93\xfa", 0, 0, kNoAddress, kCharsetUnchecked, 1252, 1, kErrorNone, "@JOAU=@" + k30 + "\x93"},
    {5, k30 + "\x93\xfa\x96\x7b", 0, 0, kNoAddress, 0, 932, 1, kErrorNone, "@JOAU=" + k30 + "\x93\xfa"},
    {4, k14 + "\x93\xfa", 9, 3, "", 0, 932, 1, kErrorNone, "@JOAU=#9@:<SQ@:<SQ@:<SQ@:9"},
    // Invalid texts give way to "UnknownUser".
    {1, "", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=@UnknownUser"},
    {1, "    ", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=@UnknownUser"},
    {1, "\x81\x40", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=@UnknownUser"},
    {1, "tab\there", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=@UnknownUser"},
    {1, "bad\x82\x30", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=@UnknownUser"},
    {1, "ab\x82", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=@UnknownUser"},
    {1, "\xB1", 0, 0, kNoAddress, kCharsetPrintableAscii, 1252, 1, kErrorNone, "@JOAU=@UnknownUser"},
    {1, "\xB1", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=@\xB1"},
    {5, "x\x1b%-12345X", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=UnknownUser"},
    {2, "line\n", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=$<GlSiDg-)!F(K@"},
    // A double quote is printable ASCII: it stays, for the job header to deal with.
    {1, "say \"hi\"", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, "@JOAU=@say \"hi\""},
    // The address suffix of types 4 and 255: a caller's text as given.
    {4, "bob", 9, 3, "~7F000001", 0, 1252, 1, kErrorNone, "@JOAU=#9@W,_)2b#JT0JG18"},
    {255, "bob", 9, 3, "~7F000001", 0, 1252, 1, kErrorNone, "@JOAU=#9@W,_)2b#JT0JG18"},
    {4, "", 9, 3, "~7F000001", 0, 1252, 1, kErrorNone, "@JOAU=#9<GlSiDg-)!F(KB@2b#JT0JG18"},
    {1, "bob", 0, 0, "~7F000001", 0, 1252, 1, kErrorNone, "@JOAU=@bob"},
    {3, "bob", 1, 0, "~7F000001", 0, 1252, 1, kErrorNone, "@JOAU=# @W,]"},
    // An address text that makes the text longer than the 24 bytes the
    // encoding takes is refused rather than sent as an empty owner.
    {4, "bob", 9, 3, "~0123456789ABCDEFGHIJKLMN", 0, 1252, 0, kErrorInvalidArgument, ""},
    // Owner types without an owner string.
    {32, "alice", 0, 0, kNoAddress, 0, 1252, 0, kErrorInvalidArgument, ""},
    {0, "alice", 0, 0, kNoAddress, 0, 1252, 0, kErrorInvalidArgument, ""},
    {6, "alice", 0, 0, kNoAddress, 0, 1252, 0, kErrorInvalidArgument, ""},
    {0x10001, "alice", 0, 0, kNoAddress, 0, 1252, 0, kErrorInvalidArgument, ""},
};

class OwnerString : public JobstampTest {
 protected:
  Answer FromInput(const OwnerCase& c, WORD capacity = kCapacity) {
    return CallBuilder(
        [&](LPSTR buffer, LPWORD length, LPWORD error) {
          if (c.address)
            return jobstamp.DHGetTJCLStringOfJobOwnerFromInputWithIPExA(c.owner_type, c.text.c_str(), c.user_kind,
                                                                         c.client_kind, buffer, c.address, length,
                                                                         c.flags, error);
          return jobstamp.DHGetTJCLStringOfJobOwnerFromInputExA(c.owner_type, c.text.c_str(), c.user_kind,
                                                                 c.client_kind, buffer, length, c.flags, error);
        },
        capacity);
  }
};

TEST_F(OwnerString, FromInputByTypeTextAndFlags) {
  for (const OwnerCase& c : kOwnerCases) {
    kemaro::platform::set_ansi_code_page(c.code_page);
    Answer answer = FromInput(c);
    EXPECT_EQ(answer.result, c.result) << "type " << c.owner_type << " text \"" << c.text << "\"";
    EXPECT_EQ(answer.error, c.error) << "type " << c.owner_type << " text \"" << c.text << "\"";
    EXPECT_EQ(answer.text, c.expected) << "type " << c.owner_type << " text \"" << c.text << "\"";
  }
}

// The forms without flags or address pass the defaults.
TEST_F(OwnerString, PlainFormsPassTheDefaults) {
  for (const OwnerCase& c : kOwnerCases) {
    if (c.flags != 0) continue;
    kemaro::platform::set_ansi_code_page(c.code_page);
    Answer expected = FromInput(c);
    Answer answer;
    if (c.address) {
      answer = CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
        return jobstamp.DHGetTJCLStringOfJobOwnerFromInputWithIPA(c.owner_type, c.text.c_str(), c.user_kind,
                                                                   c.client_kind, buffer, c.address, length, error);
      });
    } else {
      answer = CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
        return jobstamp.DHGetTJCLStringOfJobOwnerFromInputA(c.owner_type, c.text.c_str(), c.user_kind,
                                                             c.client_kind, buffer, length, error);
      });
    }
    EXPECT_EQ(answer.result, expected.result) << c.text;
    EXPECT_EQ(answer.error, expected.error) << c.text;
    EXPECT_EQ(answer.text, expected.text) << c.text;
  }
}

// The character after "#": 32 + 7 x client class + user class.
TEST_F(OwnerString, KindCodeCharacterByUserAndClientClass) {
  const struct {
    WORD user_kind;
    WORD client_kind;
    char expected;
  } cases[] = {
      // User classes, client class 0.
      {1, 0, ' '}, {2, 0, '!'}, {3, 0, '"'}, {4, 0, '"'}, {5, 0, '#'}, {8, 0, '#'},
      {0, 0, '$'}, {9, 0, '$'}, {99, 0, '$'}, {101, 0, '$'}, {0xFFFF, 0, '$'}, {100, 0, '%'},
      // Client classes, user class 0.
      {1, 1, '\''}, {1, 2, '.'}, {1, 3, '5'}, {1, 4, '<'}, {1, 5, 'C'}, {1, 6, 'J'}, {1, 7, 'Q'},
      {1, 8, 'X'}, {1, 9, '_'}, {1, 10, 'f'}, {1, 11, 'm'}, {1, 12, 'm'}, {1, 0xFFFF, 'm'},
      // The corners of the table.
      {100, 11, 'r'}, {9, 3, '9'},
  };
  for (const auto& c : cases) {
    OwnerCase owner{3, "A", c.user_kind, c.client_kind, kNoAddress, 0, 1252, 1, kErrorNone, ""};
    Answer answer = FromInput(owner);
    EXPECT_EQ(answer.text, std::string("@JOAU=#") + c.expected + "5l")
        << "user kind " << c.user_kind << " client kind " << c.client_kind;
  }

  // The 6 user classes and 12 client classes give 72 characters, from the
  // space to "r".
  std::set<char> seen;
  for (WORD user_kind : {1, 2, 3, 5, 0, 100})
    for (WORD client_kind = 0; client_kind <= 11; ++client_kind) {
      OwnerCase owner{3, "A", user_kind, client_kind, kNoAddress, 0, 1252, 1, kErrorNone, ""};
      Answer answer = FromInput(owner);
      ASSERT_EQ(answer.text.size(), 10u);
      seen.insert(answer.text[7]);
    }
  EXPECT_EQ(seen.size(), 72u);
  EXPECT_EQ(*seen.begin(), ' ');
  EXPECT_EQ(*seen.rbegin(), 'r');
}

TEST_F(OwnerString, ShortBufferGivesTheSizeNeeded) {
  OwnerCase owner{1, "alice", 0, 0, kNoAddress, 0, 1252, 1, kErrorNone, ""};
  // "@JOAU=@alice" is 12 bytes.
  Answer short_by_one = FromInput(owner, 12);
  EXPECT_EQ(short_by_one.result, 0);
  EXPECT_EQ(short_by_one.error, kErrorBufferTooSmall);
  EXPECT_EQ(short_by_one.length, 13);
  Answer fits = FromInput(owner, 13);
  EXPECT_EQ(fits.result, 1);
  EXPECT_EQ(fits.text, "@JOAU=@alice");
  // The job header gives 47 bytes: the longest owner strings fit.
  for (const OwnerCase& longest : {OwnerCase{5, std::string(32, 'z'), 0, 0, kNoAddress, 0, 1252, 1, 0, ""},
                                   OwnerCase{3, std::string(24, 'z'), 0, 0, kNoAddress, 0, 1252, 1, 0, ""}}) {
    Answer answer = FromInput(longest, 47);
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.length, 38);
  }
}

TEST_F(OwnerString, MissingArgumentsAreRefused) {
  char buffer[64];
  WORD length = sizeof buffer;
  WORD error = 0xBEEF;
  EXPECT_EQ(jobstamp.DHGetTJCLStringOfJobOwnerFromInputA(1, nullptr, 0, 0, buffer, &length, &error), 0);
  EXPECT_EQ(error, kErrorInvalidArgument);
  error = 0xBEEF;
  EXPECT_EQ(jobstamp.DHGetTJCLStringOfJobOwnerFromInputA(1, "alice", 0, 0, nullptr, &length, &error), 0);
  EXPECT_EQ(error, kErrorInvalidArgument);
  error = 0xBEEF;
  EXPECT_EQ(jobstamp.DHGetTJCLStringOfJobOwnerFromInputA(1, "alice", 0, 0, buffer, nullptr, &error), 0);
  EXPECT_EQ(error, kErrorInvalidArgument);
  EXPECT_EQ(jobstamp.DHGetTJCLStringOfJobOwnerFromInputA(1, "alice", 0, 0, buffer, &length, nullptr), 0);
  error = 0xBEEF;
  EXPECT_EQ(jobstamp.DHGetTJCLStringOfJobOwnerFromInputW(1, nullptr, 0, 0, buffer, &length, &error), 0);
  EXPECT_EQ(error, kErrorInvalidArgument);
  EXPECT_EQ(length, sizeof buffer);
}

TEST_F(OwnerString, WideTextsAreConvertedWithTheAnsiCodePage) {
  const struct {
    UINT code_page;
    DWORD owner_type;
    const char16_t* text;
    WORD flags;
    std::string expected;
  } cases[] = {
      {1252, 1, u"alice", 0, "@JOAU=@alice"},
      {1252, 1, u"caf\u00E9", kCharsetLatin, "@JOAU=@caf\xE9"},
      {932, 3, u"\u65E5\u672C", 0, "@JOAU=# PPUSl"},
      {932, 1, u"\uFF71", 0, "@JOAU=@\xB1"},
      {932, 1, u"\uFF71", kCharsetPrintableAscii, "@JOAU=@UnknownUser"},
      {932, 1, u"\u3000", 0, "@JOAU=@UnknownUser"},
  };
  for (const auto& c : cases) {
    kemaro::platform::set_ansi_code_page(c.code_page);
    Answer ex = CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
      return jobstamp.DHGetTJCLStringOfJobOwnerFromInputExW(c.owner_type, c.text, 1, 0, buffer, length, c.flags,
                                                             error);
    });
    EXPECT_EQ(ex.result, 1);
    EXPECT_EQ(ex.error, kErrorNone);
    EXPECT_EQ(ex.text, c.expected);
    if (c.flags != 0) continue;
    Answer plain = CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
      return jobstamp.DHGetTJCLStringOfJobOwnerFromInputW(c.owner_type, c.text, 1, 0, buffer, length, error);
    });
    EXPECT_EQ(plain.text, c.expected);
  }
}

}  // namespace
}  // namespace jobstamp_test
