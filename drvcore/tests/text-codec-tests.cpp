// The text codec: scramble, Base64, the UTF-16 text form, and agreement
// with kemarodm, which stores encoded texts through its tool interface.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "kemaro/devdata.h"
#include "kemaro/drvcore/text-codec.h"
#include "kemaro/platform.h"

namespace {

namespace dd = kemaro::devdata;

// An export of a library loaded through the module loader.
template <typename Function>
Function Bind(HMODULE module, const char* name) {
  // The step through void* allows the cast between unrelated function types. A missing export
  // stays null, so callers must check the result.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Base64Length counts one place more than the characters, for a terminator, so the string is cut
// back to the length the encoder reports.
std::string Encode64(std::string_view bytes) {
  std::string out(Base64Length(static_cast<int>(bytes.size())), '\0');
  int length = 0;
  EXPECT_EQ(Base64Encode(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()), out.data(),
                         &length, static_cast<int>(out.size())),
            0);
  out.resize(static_cast<size_t>(length));
  return out;
}

// Each started group of four characters can give three bytes, so 7 characters get 3 * ((7 + 3) /
// 4) = 6. Passing status means that the caller expects a failure; without it a failure fails the
// test.
std::string Decode64(std::string_view text, int* status = nullptr) {
  std::string out(3 * ((text.size() + 3) / 4), '\0');
  int length = 0;
  const int result = Base64Decode(text.data(), static_cast<int>(text.size()), reinterpret_cast<BYTE*>(out.data()),
                                  &length, static_cast<int>(out.size()));
  if (status) *status = result;
  else EXPECT_EQ(result, 0) << text;
  // After a failure the result is empty, whatever length was reported.
  out.resize(result == 0 ? static_cast<size_t>(length) : 0);
  return out;
}

// The codec allocates the result and the caller frees it with GlobalFree, so the text is copied
// first. A failed call leaves null and gives an empty string.
std::u16string Process(int mode, const char16_t* text) {
  LPWSTR result = nullptr;
  EXPECT_TRUE(TextCodecProcessText(mode, text, &result));
  if (!result) return {};
  std::u16string out(result);
  GlobalFree(result);
  return out;
}

TEST(Base64, KnownForms) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  // One, two and three bytes need two, one and no padding characters, and a fourth byte starts a
  // new group. The last case has bytes above 7F, which must not be taken as negative: FF FE 01
  // splits into 63, 63, 56 and 1.
  for (const Case& c : {Case{"A", "QQ=="}, Case{"AB", "QUI="}, Case{"ABC", "QUJD"}, Case{"ABCD", "QUJDRA=="},
                        Case{"\xff\xfe\x01", "//4B"}}) {
    EXPECT_EQ(Encode64(c.bytes), c.text);
    EXPECT_EQ(Decode64(c.text), c.bytes);
  }
  EXPECT_EQ(Base64Length(0), 1);
  // Four characters for each started group of three bytes, and one for the terminator: 1 and 3
  // bytes give 5, 4 bytes give 9. A negative size returns a status instead.
  EXPECT_EQ(Base64Length(1), 5);
  EXPECT_EQ(Base64Length(3), 5);
  EXPECT_EQ(Base64Length(4), 9);
  EXPECT_EQ(Base64Length(-1), TEXT_CODEC_NO_MEMORY);
}

TEST(Base64, WhiteSpaceIsIgnored) {
  // Without the white space this is "QUJDQUI=": ABC, then AB. White space may even stand in front
  // of the padding.
  EXPECT_EQ(Decode64(" Q U\tJ\nD\r\vQ\fUI = "), "ABCAB");
  // Tab to carriage return, and the space; the other byte values are not skipped.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(IsBase64Space(c), (c >= 9 && c <= 13) || c == 32) << c;
}

TEST(Base64, DecodingStopsAtTheGivenLength) {
  const char text[] = {'Q', 'U', 'J', 'D', 'Q', 'U', 'J', 'D'};  // no terminator
  BYTE out[3] = {};
  int length = 0;
  // Only the first group may be read. The text has no terminator to stop at, and the second group
  // would not fit into out.
  ASSERT_EQ(Base64Decode(text, 4, out, &length, 3), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::memcmp(out, "ABC", 3), 0);
}

TEST(Base64, Statuses) {
  BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  char text[16] = {};
  int length = 0;
  EXPECT_EQ(Base64Encode(nullptr, 1, text, &length, 16), TEXT_CODEC_NULL);
  EXPECT_EQ(Base64Encode(bytes, 1, nullptr, &length, 16), TEXT_CODEC_NULL);
  EXPECT_EQ(Base64Encode(bytes, 1, text, nullptr, 16), TEXT_CODEC_NULL);
  EXPECT_EQ(Base64Encode(bytes, 0, text, &length, 16), TEXT_CODEC_BAD_SIZE);
  EXPECT_EQ(Base64Encode(bytes, 1, text, &length, 0), TEXT_CODEC_BAD_SIZE);
  // Four bytes give eight characters, so 7 is one short. 8 is enough: the encoder asks for no room
  // for a terminator, although Base64Length counts one.
  EXPECT_EQ(Base64Encode(bytes, 4, text, &length, 7), TEXT_CODEC_NO_ROOM);
  EXPECT_EQ(Base64Encode(bytes, 4, text, &length, 8), 0);
  EXPECT_EQ(Base64Decode("QUJD", 4, bytes, &length, 2), TEXT_CODEC_NO_ROOM);
  EXPECT_EQ(Base64Decode("QUJD", -4, bytes, &length, 8), TEXT_CODEC_BAD_SIZE);
}

TEST(Scramble, KeyAndInverse) {
  const BYTE text[6] = {'s', 'e', 'c', 'r', 'e', 't'};
  BYTE once[6] = {}, twice[6] = {};
  int length = 0;
  ASSERT_EQ(TextCodecScramble(text, 6, once, &length, 6), 0);
  EXPECT_EQ(length, 6);
  // The key repeats every four bytes, counted from the start of the text. XOR with the same key
  // restores the text, so one function serves both directions.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(once[i], text[i] ^ dd::kTextCodecKey[i % 4]);
  ASSERT_EQ(TextCodecScramble(once, 6, twice, &length, 6), 0);
  EXPECT_EQ(std::memcmp(twice, text, 6), 0);

  // A group that does not fit stops the scramble; the groups before it stay.
  ASSERT_EQ(TextCodecScramble(text, 6, once, &length, 5), TEXT_CODEC_NO_ROOM);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(TextCodecScramble(text, 0, once, &length, 6), TEXT_CODEC_BAD_SIZE);
  EXPECT_EQ(TextCodecScramble(nullptr, 6, once, &length, 6), TEXT_CODEC_NULL);
}

TEST(TextCodec, ByteLevelRoundTrip) {
  const std::string secret = "account-0042";
  char text[32] = {};
  int length = 0;
  ASSERT_EQ(TextCodecEncode(reinterpret_cast<const BYTE*>(secret.data()), static_cast<int>(secret.size()), text,
                            &length, sizeof text),
            0);
  // Twelve bytes are four whole groups of three, so there is no padding.
  EXPECT_EQ(length, 16);
  BYTE back[32] = {};
  int backLength = 0;
  ASSERT_EQ(TextCodecDecode(text, length, back, &backLength, sizeof back), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), static_cast<size_t>(backLength)), secret);
  // Only white space and padding decodes to nothing, which the scramble refuses.
  EXPECT_EQ(TextCodecDecode(" \t==", 4, back, &backLength, sizeof back), TEXT_CODEC_BAD_SIZE);
}

TEST(TextCodec, TextRoundTrip) {
  // At one byte a character the lengths 6, 1, 10, 9 and 20 leave 0, 1 and 2 bytes in the last
  // group, so each form of padding occurs.
  for (const char16_t* text : {u"secret", u"a", u"p@ss w0rd!", u"café 1252", u"0123456789abcdefghij"}) {
    const std::u16string encoded = Process(TEXT_CODEC_ENCODE, text);
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(Process(TEXT_CODEC_DECODE, encoded.c_str()), text);
  }
}

// The stored form is shared by both driver libraries, kemarodm and the
// settings already stored: these outputs must never change.
TEST(TextCodec, KnownOutputs) {
  EXPECT_EQ(Process(TEXT_CODEC_ENCODE, u"secret"), u"KVn1kz9I");
  EXPECT_EQ(Process(TEXT_CODEC_ENCODE, u"pin-4711"), u"KlX4zG4Lp9A=");
  // One byte: 41 is scrambled to 1B, which Base64 writes as "Gw==".
  EXPECT_EQ(Process(TEXT_CODEC_ENCODE, u"A"), u"Gw==");
  EXPECT_EQ(Process(TEXT_CODEC_DECODE, u"KVn1kz9I"), u"secret");
}

TEST(TextCodec, DoubleByteAnsiCodePage) {
  // Set before encoding, because the text is turned into bytes of the ANSI code page. Ten bytes
  // start four groups of three, which gives 16 characters.
  kemaro::platform::set_ansi_code_page(932);
  const std::u16string encoded = Process(TEXT_CODEC_ENCODE, u"パスワード");
  EXPECT_EQ(encoded.size(), 16u);  // ten bytes of Shift-JIS
  EXPECT_EQ(Process(TEXT_CODEC_DECODE, encoded.c_str()), u"パスワード");
}

TEST(TextCodec, NothingForEmptyOrBrokenInput) {
  // Starts as something other than null, to show that a failed call clears it and leaves nothing
  // to free.
  LPWSTR result = reinterpret_cast<LPWSTR>(1);
  EXPECT_FALSE(TextCodecProcessText(TEXT_CODEC_ENCODE, u"", &result));
  EXPECT_EQ(result, nullptr);
  EXPECT_FALSE(TextCodecProcessText(TEXT_CODEC_DECODE, nullptr, &result));
  EXPECT_FALSE(TextCodecProcessText(TEXT_CODEC_DECODE, u"  ", &result));
  EXPECT_FALSE(TextCodecProcessText(TEXT_CODEC_ENCODE, u"x", nullptr));
}

// An encoded text that is not a multiple of four characters can decode to
// as many bytes as its room holds: the result is still a whole, terminated
// text. "QUJDQUI" gives 41 42 43 41, unscrambled 1B 7E D5 A0 (code page 1252).
TEST(TextCodec, UnpaddedTextFillsItsRoom) {
  EXPECT_EQ(Decode64("QUJDQUI"), "ABCA");
  // In code page 1252 these four bytes have the same numbers as their characters.
  EXPECT_EQ(Process(TEXT_CODEC_DECODE, u"QUJDQUI"), u"\x1b~\u00d5\u00a0");
}

// kemarodm's tool interface writes setting 5159 (external id 0x9001)
// encoded; the driver's codec reads it, and encodes the same text alike.
TEST(TextCodec, AgreesWithKemarodm) {
  HMODULE module = LoadLibraryW(u"kemarodm.dll");
  ASSERT_NE(module, nullptr) << GetLastError();
  auto setString = Bind<LONG (*)(const DMA_CONTEXT*, WORD, LPCSTR, DWORD)>(module, "DMA_SetStringData");
  auto getValue = Bind<PFN_dma_GetValue>(module, "dma_GetValue");
  ASSERT_TRUE(setString && getValue);

  std::vector<BYTE> settings(dd::kSettingsBufferBytes), printerData(dd::kPrinterDataBytes);
  DMA_CONTEXT context{};
  context.pDevmode = reinterpret_cast<PDEVMODEW>(settings.data());
  context.pPrinterData = printerData.data();
  // Nine bytes: the eight characters and the terminator.
  ASSERT_EQ(setString(&context, 0x9001, "pin-4711", 9), 1);

  BYTE slot[8] = {};
  WORD type = 0;
  DWORD length = 0;
  SHORT place = 0;
  ASSERT_EQ(getValue(5159, context.pDevmode, printerData.data(), &type, &length, slot, &place), 0);
  ASSERT_EQ(type, dd::kTypeText);
  uint64_t offset = 0;
  // For a text the slot holds an offset into the printer data and not a pointer, so it is added to
  // the start of the block below.
  std::memcpy(&offset, slot, sizeof offset);
  const auto* stored = reinterpret_cast<const char16_t*>(printerData.data() + offset);

  // Checked both ways: decoding alone would also accept a different encoding of the same text.
  EXPECT_EQ(Process(TEXT_CODEC_DECODE, stored), u"pin-4711");
  EXPECT_EQ(Process(TEXT_CODEC_ENCODE, u"pin-4711"), std::u16string(stored));
  FreeLibrary(module);
}

}  // namespace
