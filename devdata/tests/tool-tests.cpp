// The DMA_ functions of the tool interface: external ids, numbers, texts
// (plain, byte and encoded), fonts and the user setting record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffers.h"
#include "kemaro/platform.h"

using namespace kemaro::devdata;
using kemaro::devdata::testing::Buffers;

namespace {

// Gives each test fresh blocks and a context that points into them. The context is handed the
// DEVMODE and the printer data alone; the extension has no pointer of its own here, yet 0x9005
// writes land in the extension bytes of the same Buffers.
class ToolTest : public ::testing::Test {
 protected:
  ToolTest() {
    context_.pDevmode = b_.dm();
    context_.pPrinterData = b_.pd();
    std::strcpy(context_.szUserName, "alice");
  }
  Buffers b_;
  DMA_CONTEXT context_{};
};

// An independent decoder of the encoded texts: Base64, then the key.
std::string DecodeText(const std::u16string& encoded) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char16_t c : encoded) {
    if (c == u'=') break;
    const auto pos = alphabet.find(static_cast<char>(c));
    if (pos == std::string::npos) return "<bad>";
    // Older bits stay in the variable and drop off its top; the mask below picks the newest
    // complete byte. Four characters give 24 bits and so three bytes. For two bytes of text three
    // characters give 18 bits, and the 2 left over are discarded.
    bits = (bits << 6) | static_cast<uint32_t>(pos);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  // XOR undoes itself, so applying the four repeating key bytes again restores the text.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ kTextCodecKey[i % 4]);
  return bytes;
}

// Reads a UTF-16 field out of raw bytes up to its zero, or whole when it has none. The copy makes
// the alignment of the field irrelevant, and an odd last byte is left out.
std::u16string FieldString(const BYTE* field, std::size_t bytes) {
  std::u16string s(bytes / 2, u'\0');
  std::memcpy(s.data(), field, bytes / 2 * 2);
  return s.substr(0, s.find(u'\0'));
}

TEST_F(ToolTest, NumbersByExternalId) {
  b_.PutDm<int16_t>(78, 9);
  DWORD value = 0xFFFFFFFF;
  EXPECT_EQ(DMA_GetValue(&context_, 0x0008, &value), 1);
  EXPECT_EQ(value, 9u);

  // Kinds and errors.
  EXPECT_EQ(DMA_GetValue(&context_, 0x0020, &value), -1);
  // The code names the kind of setting that was found: -2 a text, -3 a number, -7 a font, and -1
  // an id without a setting. -10 covers unusable arguments, a missing block among them.
  EXPECT_EQ(DMA_GetValue(&context_, 0x0013, &value), -2);  // dmFormName
  EXPECT_EQ(DMA_GetValue(&context_, 0x0130, &value), -7);  // the stamp font
  EXPECT_EQ(DMA_GetValue(&context_, 0x0008, nullptr), -10);
  EXPECT_EQ(DMA_GetValue(nullptr, 0x0008, &value), -10);
  // A copy, so that the later writes still have their printer data block.
  DMA_CONTEXT no_printer = context_;
  no_printer.pPrinterData = nullptr;
  EXPECT_EQ(DMA_GetValue(&no_printer, 0x0501, &value), -10);  // 8201
  EXPECT_EQ(DMA_SetValue(&context_, 0x0013, 1), -2);
  EXPECT_EQ(DMA_SetValue(&context_, 0x0130, 1), -7);
  EXPECT_EQ(DMA_SetValue(&context_, 0x0020, 1), -1);

  // A byte setting takes the low byte; its dependent write follows (267 -> 325).
  EXPECT_EQ(DMA_SetValue(&context_, 0x010B, 0x107), 1);
  EXPECT_EQ(b_.Dm<BYTE>(308), 7);
  EXPECT_EQ(b_.Dm<BYTE>(686), 4);
  EXPECT_EQ(DMA_SetValue(&context_, 0x010B, 9), -10);  // no mapping for 9

  // A bit setting: 0x0327 is 4359 (a byte), 0x0301 the bit 4097.
  EXPECT_EQ(DMA_SetValue(&context_, 0x0301, 0x100), 1);  // low byte 0: clear
  EXPECT_EQ(b_.Pd<DWORD>(8), 0u);
  EXPECT_EQ(DMA_SetValue(&context_, 0x0301, 1), 1);
  EXPECT_EQ(b_.Pd<DWORD>(8), 1u);
  EXPECT_EQ(DMA_SetValue(&context_, 0x0327, 0x1234), 1);
  EXPECT_EQ(b_.Pd<BYTE>(4436), 0x34);
  EXPECT_EQ(DMA_GetValue(&context_, 0x0327, &value), 1);
  EXPECT_EQ(value, 0x34u);
}

TEST_F(ToolTest, ReadingTexts) {
  std::memcpy(b_.devmode_bytes() + 102, u"A4", 6);  // dmFormName, 32 characters
  DWORD length = 0;
  // No buffer and a length of 0 together ask for the size: the call answers -5 and stores the room
  // needed, here 64 bytes of field / 2 = 32.
  EXPECT_EQ(DMA_GetStringData(&context_, 0x0013, nullptr, &length), -5);
  EXPECT_EQ(length, 32u);
  char text[64];
  // Room is measured against the field, not the text: "A4" would need 3 bytes, but 31 is still
  // less than the 32 of the field.
  length = 31;
  EXPECT_EQ(DMA_GetStringData(&context_, 0x0013, text, &length), -5);
  length = 32;
  EXPECT_EQ(DMA_GetStringData(&context_, 0x0013, text, &length), 1);
  EXPECT_STREQ(text, "A4");

  EXPECT_EQ(DMA_GetStringData(&context_, 0x0008, text, &length), -3);  // a number
  EXPECT_EQ(DMA_GetStringData(&context_, 0x0130, text, &length), -7);  // a font
  EXPECT_EQ(DMA_GetStringData(&context_, 0x0020, text, &length), -1);
  EXPECT_EQ(DMA_GetStringData(&context_, 0x0013, nullptr, nullptr), -10);
  // A length without a buffer is no size question, hence -10 and not -5.
  length = 5;
  EXPECT_EQ(DMA_GetStringData(&context_, 0x0013, nullptr, &length), -10);

  // Encoded texts answer their maximum and are never read.
  length = 0;
  EXPECT_EQ(DMA_GetStringData(&context_, 0x9001, nullptr, &length), -5);
  // 13 is 12 characters and the zero. In Base64 12 bytes become 16 characters, which with a zero
  // fill the 34-byte field; for 0x9005 20 bytes become 28, which fill 58.
  EXPECT_EQ(length, 13u);
  length = 0;
  EXPECT_EQ(DMA_GetStringData(&context_, 0x9005, nullptr, &length), -5);
  EXPECT_EQ(length, 21u);
  length = 64;
  EXPECT_EQ(DMA_GetStringData(&context_, 0x9001, text, &length), -10);
}

TEST_F(ToolTest, ReadingAnUnterminatedTextStopsAtTheField) {
  for (std::size_t i = 0; i < 32; ++i) b_.PutDm<char16_t>(102 + 2 * i, u'Z');
  b_.PutDm<char16_t>(166, u'!');  // dmLogPixels behind the field
  char text[64];
  // A filler other than zero, so the text ends at 32 only if the call writes the zero itself.
  std::memset(text, 'q', sizeof text);
  DWORD length = sizeof text;
  EXPECT_EQ(DMA_GetStringData(&context_, 0x0013, text, &length), 1);
  EXPECT_EQ(std::string(text), std::string(32, 'Z'));
  // A buffer of the field's characters cannot hold those 32 and the zero.
  length = 32;
  EXPECT_EQ(DMA_GetStringData(&context_, 0x0013, text, &length), -5);
  EXPECT_EQ(length, 33u);
}

TEST_F(ToolTest, ByteText) {
  const WORD k329 = 0x0149;
  DWORD length = 0;
  EXPECT_EQ(DMA_GetStringData(&context_, k329, nullptr, &length), -5);
  EXPECT_EQ(length, 49u);
  // Byte texts have no zero terminator: the 49 values 1 to 49 fill the field to its last byte, and
  // the length alone says how much is copied.
  std::string raw(49, '\0');
  for (int i = 0; i < 49; ++i) raw[i] = static_cast<char>(i + 1);
  EXPECT_EQ(DMA_SetStringData(&context_, k329, raw.data(), 50), -6);
  EXPECT_EQ(DMA_SetStringData(&context_, k329, raw.data(), 49), 1);
  EXPECT_EQ(std::memcmp(b_.devmode_bytes() + 693, raw.data(), 49), 0);
  char back[49];
  length = 48;
  EXPECT_EQ(DMA_GetStringData(&context_, k329, back, &length), -5);
  length = 49;
  EXPECT_EQ(DMA_GetStringData(&context_, k329, back, &length), 1);
  EXPECT_EQ(std::memcmp(back, raw.data(), 49), 0);
  // A shorter length copies only that many bytes and clears the rest.
  EXPECT_EQ(DMA_SetStringData(&context_, k329, "abc", 3), 1);
  EXPECT_EQ(std::memcmp(b_.devmode_bytes() + 693, "abc", 3), 0);
  EXPECT_EQ(b_.devmode_bytes()[693 + 3], 0);
  EXPECT_EQ(b_.devmode_bytes()[693 + 48], 0);
  EXPECT_EQ(b_.devmode_bytes()[693 + 49], 0) << "nothing past the field";
}

TEST_F(ToolTest, WritingTexts) {
  // The length includes the zero: 6 letters and 1.
  EXPECT_EQ(DMA_SetStringData(&context_, 0x0013, "Letter", 7), 1);
  EXPECT_EQ(FieldString(b_.devmode_bytes() + 102, 64), u"Letter");
  EXPECT_EQ(DMA_SetStringData(&context_, 0x0013, "x", 33), -6);
  EXPECT_EQ(DMA_SetStringData(&context_, 0x0013, std::string(31, 'y').c_str(), 32), 1);
  // 32 characters leave no room for the zero in a 32-character field, whereas the 31 before fit.
  EXPECT_EQ(DMA_SetStringData(&context_, 0x0013, std::string(32, 'y').c_str(), 32), -6);
  EXPECT_EQ(DMA_SetStringData(&context_, 0x0013, nullptr, 5), -10);
  EXPECT_EQ(DMA_SetStringData(&context_, 0x0008, "1", 2), -3);
  EXPECT_EQ(DMA_SetStringData(&context_, 0x0130, "1", 2), -7);
  EXPECT_EQ(DMA_SetStringData(&context_, 0x0020, "1", 2), -1);
  // A printer data text through its own external id (5121).
  EXPECT_EQ(DMA_SetStringData(&context_, 0x0401, "owner", 6), 1);
  EXPECT_EQ(FieldString(b_.printer_bytes() + 18, 66), u"owner");
}

TEST_F(ToolTest, EncodedTexts) {
  struct Case {
    WORD external;
    std::size_t offset;  // in the printer data block, or the extension for 0x9005
    bool extension;
    const char* text;
    // Size of the text with its zero as the caller claims it; it may be larger than the text
    // needs, as 13 is for "pw".
    DWORD length;
    LONG result;
  };
  const Case kCases[] = {
      {0x9005, 3732, true, "20-character secret", 21, 1},
      {0x9005, 3732, true, "x", 22, -6},
      {0x9005, 3732, true, "the twenty-one chars!", 21, -6},  // no room for its zero
      {0x9001, 3052, false, "pass12345678", 13, 1},
      {0x9004, 4070, false, "pw", 13, 1},
      {0x9008, 4394, false, "toolong-13chr", 13, -6},
      {0x9002, 3086, false, "", 13, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Buffers b;
    DMA_CONTEXT context{};
    context.pDevmode = b.dm();
    context.pPrinterData = b.pd();
    BYTE* field = (c.extension ? b.extension_bytes() : b.printer_bytes()) + c.offset;
    // Leftover bytes that are not zero: after the empty text the field must read as empty, which
    // it does only if the call stores a zero.
    std::memset(field, 0x11, 8);
    EXPECT_EQ(DMA_SetStringData(&context, c.external, c.text, c.length), c.result);
    if (c.result != 1) continue;
    // 58 and 34 are the field sizes in bytes, room for 28 and 16 characters and a zero.
    const std::u16string stored = FieldString(field, c.extension ? 58 : 34);
    const std::size_t n = std::strlen(c.text);
    // Base64 gives 4 characters for each started group of 3 bytes: 12 bytes give 14 / 3 * 4 = 16,
    // 2 give 4 and 0 give 0.
    EXPECT_EQ(stored.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(DecodeText(stored), c.text);
  }
  // The 20-character text of the extension becomes 28 Base64 characters.
  DMA_SetStringData(&context_, 0x9005, "01234567890123456789", 21);
  EXPECT_EQ(FieldString(b_.extension_bytes() + 3732, 58).size(), 28u);
}

TEST_F(ToolTest, Fonts) {
  LOGFONTA in{};
  in.lfHeight = -70000;  // low 16 bits 0xEEE90 -> 0xEE90, as signed -4464
  // Height and width are cut to their low 16 bits, so this one is stored as 0x2345.
  in.lfWidth = 0x00012345;
  in.lfEscapement = 900;
  in.lfOrientation = 900;
  in.lfWeight = 700;
  in.lfItalic = 1;
  in.lfCharSet = 128;
  in.lfPitchAndFamily = 0x31;
  std::strcpy(in.lfFaceName, "Courier New");
  // 60 is the size of LOGFONTA, and writing takes exactly that: one byte more is -6, one less -10.
  EXPECT_EQ(DMA_SetLogFontData(&context_, 0x0130, &in, 61), -6);
  EXPECT_EQ(DMA_SetLogFontData(&context_, 0x0130, &in, 59), -10);
  EXPECT_EQ(DMA_SetLogFontData(&context_, 0x0130, nullptr, 60), -10);
  EXPECT_EQ(DMA_SetLogFontData(&context_, 0x0131, &in, 60), -2);  // 305, its face name text
  EXPECT_EQ(DMA_SetLogFontData(&context_, 0x0008, &in, 60), -3);
  EXPECT_EQ(DMA_SetLogFontData(&context_, 0x0130, &in, 60), 1);

  // The record at 588 is a LOGFONTW, so the offsets are 588 plus those of its members: weight at
  // 16, italic at 20, character set at 23, face name at 28.
  EXPECT_EQ(b_.Dm<LONG>(588), -4464);
  EXPECT_EQ(b_.Dm<LONG>(592), 0x2345);
  EXPECT_EQ(b_.Dm<LONG>(604), 700);
  EXPECT_EQ(b_.Dm<BYTE>(608), 1);
  EXPECT_EQ(b_.Dm<BYTE>(611), 128);
  EXPECT_EQ(FieldString(b_.devmode_bytes() + 616, 64), u"Courier New");

  DWORD size = 0;
  EXPECT_EQ(DMA_GetLogFontData(&context_, 0x0130, nullptr, &size), -5);
  EXPECT_EQ(size, 60u);
  size = 4;
  EXPECT_EQ(DMA_GetLogFontData(&context_, 0x0130, nullptr, &size), -10);
  LOGFONTA out;
  size = 59;
  EXPECT_EQ(DMA_GetLogFontData(&context_, 0x0130, &out, &size), -5);
  EXPECT_EQ(DMA_GetLogFontData(&context_, 0x0131, &out, &size), -2);
  EXPECT_EQ(DMA_GetLogFontData(&context_, 0x0008, &out, &size), -3);
  size = 60;
  EXPECT_EQ(DMA_GetLogFontData(&context_, 0x0130, &out, &size), 1);
  EXPECT_EQ(out.lfHeight, -4464);
  EXPECT_EQ(out.lfEscapement, 900);
  EXPECT_EQ(out.lfPitchAndFamily, 0x31);
  EXPECT_STREQ(out.lfFaceName, "Courier New");

  // A face name that fills its 32 bytes without a zero keeps 31 characters.
  std::memset(in.lfFaceName, 'F', sizeof in.lfFaceName);
  EXPECT_EQ(DMA_SetLogFontData(&context_, 0x0165, &in, 60), 1);  // 357
  EXPECT_EQ(FieldString(b_.devmode_bytes() + 844, 64), std::u16string(31, u'F'));
  // An unterminated face in the record reads back cut to 31 bytes and a zero.
  for (int i = 0; i < 32; ++i) b_.PutDm<char16_t>(844 + 2 * i, u'G');
  size = 60;
  EXPECT_EQ(DMA_GetLogFontData(&context_, 0x0165, &out, &size), 1);
  EXPECT_EQ(std::string(out.lfFaceName), std::string(31, 'G'));
}

// The ANSI code page of the process for one test.
class AnsiCodePage {
 public:
  // The old page is read in the initializer, before the body replaces it. The destructor puts it
  // back even when a fatal check leaves the test early, so later tests keep their code page.
  explicit AnsiCodePage(unsigned code_page) : old_(kemaro::platform::ansi_code_page()) {
    kemaro::platform::set_ansi_code_page(code_page);
  }
  ~AnsiCodePage() { kemaro::platform::set_ansi_code_page(old_); }

 private:
  unsigned old_;
};

// In a double-byte code page a text may need more bytes than its field has
// characters: it is given whole to a buffer that holds it, and a face name is
// cut between characters.
TEST_F(ToolTest, DoubleByteTexts) {
  AnsiCodePage japanese(932);
  const std::u16string hiragana(20, u'\u3042');  // 0x82 0xA0 in code page 932
  std::memcpy(b_.devmode_bytes() + 102, hiragana.c_str(), (hiragana.size() + 1) * 2);
  char text[64];
  DWORD length = 32;
  EXPECT_EQ(DMA_GetStringData(&context_, 0x0013, text, &length), -5);
  // 20 characters of 2 bytes and the zero; the field's 32 is not enough here.
  EXPECT_EQ(length, 41u);
  length = sizeof text;
  EXPECT_EQ(DMA_GetStringData(&context_, 0x0013, text, &length), 1);
  ASSERT_EQ(std::strlen(text), 40u);
  EXPECT_EQ(static_cast<BYTE>(text[0]), 0x82);
  EXPECT_EQ(static_cast<BYTE>(text[1]), 0xA0);

  // Back: the 40 bytes are 20 characters, which fit the 32-character field.
  std::memset(b_.devmode_bytes() + 102, 0, 64);
  EXPECT_EQ(DMA_SetStringData(&context_, 0x0013, text, 32), 1);
  EXPECT_EQ(FieldString(b_.devmode_bytes() + 102, 64), hiragana);

  // A face name of 20 such characters keeps the 15 that fit 31 bytes.
  std::memcpy(b_.devmode_bytes() + 616, hiragana.c_str(), (hiragana.size() + 1) * 2);
  LOGFONTA font;
  DWORD size = sizeof font;
  EXPECT_EQ(DMA_GetLogFontData(&context_, 0x0130, &font, &size), 1);
  // 31 / 2 gives 15 whole characters, 30 bytes; the byte at 28 read below begins the last of them.
  EXPECT_EQ(std::strlen(font.lfFaceName), 30u);
  EXPECT_EQ(static_cast<BYTE>(font.lfFaceName[28]), 0x82);
}

// A record of zeros apart from the version in its first two bytes, so fields a test does not fill
// are empty texts or 0.
std::vector<BYTE> Block(WORD version, std::size_t size) {
  std::vector<BYTE> block(size);
  std::memcpy(block.data(), &version, sizeof version);
  return block;
}

// Copies the zero as well and does not check the size: the offset plus the text must lie inside
// the block.
void PutText(std::vector<BYTE>& block, std::size_t offset, const char16_t* text) {
  std::memcpy(block.data() + offset, text, (std::char_traits<char16_t>::length(text) + 1) * 2);
}

TEST_F(ToolTest, UserSettingRecordIsFilledFromThePrinterData) {
  // The record has its own field order: 8203 goes from offset 4 of the printer data to 2 of the
  // record, 8204 from 2 to 4.
  b_.PutPd<WORD>(4, 0x1010);     // 8203
  b_.PutPd<WORD>(2, 0x5010);     // 8204
  b_.PutPd<WORD>(1188, 115);     // 5137
  b_.PutPd<WORD>(1244, 7);       // 5146
  std::memcpy(b_.printer_bytes() + 1134, u"box", 8);        // 5129
  std::memcpy(b_.printer_bytes() + 3052, u"ZW5jb2Rl", 18);  // 5159, kept encoded
  b_.PutPd<DWORD>(3992, 1);      // 5171
  b_.PutPd<BYTE>(4437, 1);       // 5186

  DWORD size = 0;
  EXPECT_EQ(DMA_GetUserSettingInfo(&context_, nullptr, &size), -5);
  EXPECT_EQ(size, 980u);
  size = 5;
  EXPECT_EQ(DMA_GetUserSettingInfo(&context_, nullptr, &size), -10);
  // The filler shows whether bytes outside the field lists are cleared, such as those at 72
  // between the user name and the text of 5129.
  std::vector<BYTE> record(980, 0xCC);
  size = 979;
  EXPECT_EQ(DMA_GetUserSettingInfo(&context_, record.data(), &size), -5);
  size = 980;
  EXPECT_EQ(DMA_GetUserSettingInfo(&context_, record.data(), &size), 1);

  auto word = [&](std::size_t o) { return static_cast<WORD>(record[o] | record[o + 1] << 8); };
  EXPECT_EQ(word(0), 3);
  EXPECT_EQ(word(2), 0x1010);
  EXPECT_EQ(word(4), 0x5010);
  EXPECT_EQ(word(6), 115);
  EXPECT_EQ(FieldString(record.data() + 8, 64), u"alice");
  EXPECT_EQ(word(72), 0) << "bytes outside the field lists stay clear";
  EXPECT_EQ(FieldString(record.data() + 74, 50), u"box");
  EXPECT_EQ(word(134), 7);
  EXPECT_EQ(FieldString(record.data() + 394, 34), u"ZW5jb2Rl");
  EXPECT_EQ(record[632], 1);
  EXPECT_EQ(record[978], 1);

  DMA_CONTEXT no_printer = context_;
  no_printer.pPrinterData = nullptr;
  EXPECT_EQ(DMA_GetUserSettingInfo(&no_printer, record.data(), &size), -10);
}

TEST_F(ToolTest, UserSettingRecordIsWrittenBack) {
  std::vector<BYTE> v3 = Block(3, 980);
  PutText(v3, 74, u"box 1");      // 5129
  v3[134] = 9;                    // 5146
  PutText(v3, 432, u"Mode one");  // 5150
  v3[628] = 1;                    // 5169
  v3[978] = 1;                    // 5186
  v3[2] = 0x99;                   // 8203 is not written back
  EXPECT_EQ(DMA_SetUserSettingInfo(&context_, v3.data()), 1);
  EXPECT_EQ(FieldString(b_.printer_bytes() + 1134, 50), u"box 1");
  EXPECT_EQ(b_.Pd<WORD>(1244), 9);
  EXPECT_EQ(FieldString(b_.printer_bytes() + 1536, 66), u"Mode one");
  EXPECT_EQ(b_.Pd<DWORD>(3984), 1u);
  EXPECT_EQ(b_.Pd<BYTE>(4437), 1);
  // The printer data started at zero, so 0x99 would show here had 8203 been written.
  EXPECT_EQ(b_.Pd<WORD>(4), 0);

  EXPECT_EQ(DMA_SetUserSettingInfo(&context_, nullptr), -10);
  EXPECT_EQ(DMA_SetUserSettingInfo(nullptr, v3.data()), -10);
}

TEST_F(ToolTest, UnknownRecordVersionWritesNothing) {
  std::vector<BYTE> v4 = Block(4, 980);
  PutText(v4, 74, u"never");
  // The whole block is compared, not just the field at 74, so a partial write anywhere in it is
  // noticed.
  const std::vector<BYTE> before(b_.printer_bytes(), b_.printer_bytes() + kPrinterDataBytes);
  EXPECT_EQ(DMA_SetUserSettingInfo(&context_, v4.data()), -10);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), b_.printer_bytes()));
}

// Older records carry only some fields; the others keep what the printer
// data block holds.
TEST_F(ToolTest, OlderRecordsKeepTheFieldsTheyDoNotCarry) {
  std::memcpy(b_.printer_bytes() + 4004, u"user-id", 16);  // 5174, not in a version 1 or 2 record
  b_.PutPd<DWORD>(4000, 1);                                  // 5173

  // Offsets depend on the version: 5150 is at 72 here and at 432 in a version 3 record, 5129 at
  // 164 and not 74, 5146 at 224 and not 134.
  std::vector<BYTE> v1 = Block(1, 484);
  PutText(v1, 72, u"from v1");  // 5150
  PutText(v1, 164, u"box");     // 5129
  v1[224] = 3;                  // 5146
  EXPECT_EQ(DMA_SetUserSettingInfo(&context_, v1.data()), 1);
  EXPECT_EQ(FieldString(b_.printer_bytes() + 1536, 66), u"from v1");
  EXPECT_EQ(FieldString(b_.printer_bytes() + 1134, 50), u"box");
  EXPECT_EQ(b_.Pd<WORD>(1244), 3);
  EXPECT_EQ(FieldString(b_.printer_bytes() + 4004, 66), u"user-id");
  EXPECT_EQ(b_.Pd<DWORD>(4000), 1u);

  // Written over the result of the version 1 record, which the checks below rely on: 5150 is
  // carried by version 2 and empty in this block, so "from v1" is cleared, while 5174 stays.
  std::vector<BYTE> v2 = Block(2, 556);
  PutText(v2, 498, u"v2 text");  // 5148
  EXPECT_EQ(DMA_SetUserSettingInfo(&context_, v2.data()), 1);
  EXPECT_EQ(FieldString(b_.printer_bytes() + 1508, 26), u"v2 text");
  EXPECT_EQ(FieldString(b_.printer_bytes() + 1536, 66), u"") << "5150 lies inside the 556 bytes";
  EXPECT_EQ(FieldString(b_.printer_bytes() + 4004, 66), u"user-id");
}

}  // namespace
