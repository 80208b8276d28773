// libFuzzer target: the text codec's decoder, over the encoded secrets other
// components store in DEVMODEs, printer data and the registry: Base64 with
// white space and padding anywhere, into outputs of every size, through the
// byte, ANSI and UTF-16 forms. What decodes must encode back to a text that
// decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <windows.h>

#include "kemaro/drvcore/text-codec.h"
#include "kemaro/fuzzing.h"

namespace {

void fault(const char* what) {
  std::fprintf(stderr, "text codec fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kemaro::fuzzing::use_scratch_root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  // The first byte: how much room the caller gives, against what the
  // decoder asks for (3 x ceil(length / 4)).
  int length = static_cast<int>(size - 1);
  int needed = 3 * ((length + 3) / 4);
  int room = needed - (data[0] % 8) + ((data[0] & 0x80) ? 8 : 0);
  if (room < 1) room = 1;
  // The text exactly as long as it is (no terminator), the output exactly
  // as large as the caller says.
  auto text = std::make_unique<char[]>(length ? length : 1);
  std::memcpy(text.get(), data + 1, length);
  auto output = std::make_unique<BYTE[]>(room);
  int written = 0;
  int status = Base64Decode(text.get(), length, output.get(), &written, room);
  if (status == TEXT_CODEC_OK && (written < 0 || written > room)) fault("Base64Decode wrote beyond its output");

  written = 0;
  status = TextCodecDecode(text.get(), length, output.get(), &written, room);
  if (status == TEXT_CODEC_OK) {
    if (written <= 0 || written > room) fault("TextCodecDecode wrote beyond its output");
    // Encoding the decoded bytes gives a text that decodes to them again.
    int encodedRoom = Base64Length(written);
    auto encoded = std::make_unique<char[]>(encodedRoom);
    int encodedLength = 0;
    if (TextCodecEncode(output.get(), written, encoded.get(), &encodedLength, encodedRoom) != TEXT_CODEC_OK)
      fault("decoded bytes do not encode");
    auto again = std::make_unique<BYTE[]>(3 * ((encodedLength + 3) / 4));
    int againLength = 0;
    if (TextCodecDecode(encoded.get(), encodedLength, again.get(), &againLength, 3 * ((encodedLength + 3) / 4)) !=
            TEXT_CODEC_OK ||
        againLength != written || std::memcmp(again.get(), output.get(), written) != 0)
      fault("an encoded text does not decode to its bytes");
  }

  // The UTF-16 form the driver keeps: the input's bytes as characters.
  std::u16string wide(data + 1, data + size);
  LPWSTR result = nullptr;
  if (TextCodecProcessText(TEXT_CODEC_DECODE, wide.c_str(), &result) && result) GlobalFree(result);
  std::u16string units(length / 2, u'\0');
  std::memcpy(units.data(), data + 1, units.size() * 2);
  result = nullptr;
  if (TextCodecProcessText(TEXT_CODEC_DECODE, units.c_str(), &result) && result) GlobalFree(result);
  return 0;
}
