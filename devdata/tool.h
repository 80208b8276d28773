// Inner side of the tool interface of kemarodm (the DMA_ exports): external
// id mapping, the common start of the value, text and font functions, the
// encoding direction of the text codec and ANSI conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dma.h"

namespace kemaro::devdata {

// Results of the DMA_ functions.
enum ToolResult : LONG {
  kToolOk = 1,
  kToolUnknownId = -1,   // external id not in the map
  kToolIsText = -2,      // the setting is a text
  kToolWrongKind = -3,   // not a text (string functions) or not a font (font functions)
  kToolSizeAnswer = -5,  // size answered, or the buffer is too small
  kToolTooLong = -6,
  kToolIsFont = -7,
  kToolFailed = -10,
};

// The setting of an external id; 0 when the map has none.
uint16_t dma_MapExternalId(uint16_t external_id);

// Texts that the tool interface writes encoded and never reads back, with
// their longest ANSI text counted with its terminating zero.
struct EncodedText {
  uint16_t external_id;
  uint16_t max_length;
};
inline constexpr EncodedText kEncodedTexts[] = {
    {0x9001, 13}, {0x9002, 13}, {0x9003, 13}, {0x9004, 13},
    {0x9005, 21}, {0x9006, 13}, {0x9007, 13}, {0x9008, 13},
};
const EncodedText* FindEncodedText(uint16_t external_id);

// Setting 329 is a byte text: the tool reads and writes its raw bytes.
inline constexpr uint16_t kByteText = 329;

// The common start: map the id (-1), look the setting up in the context's
// buffers (-10). 1 when found.
struct ToolSetting {
  uint16_t id = 0;
  SettingLookup lookup;
};
LONG ToolStart(const DMA_CONTEXT* context, WORD external_id, ToolSetting* setting);

// Text codec, encoding direction (statuses 0, -1 null pointer, -2 length or
// size of 0 or below, -3 output does not fit).
int TextCodecScramble(const BYTE* input, int length, BYTE* output, int* output_length, int output_size);
int Base64Encode(const BYTE* input, int length, char* output, int* output_length, int output_size);
int Base64Length(int length);  // characters of the encoded text with its terminator; -10 for length < 0
int TextCodecEncode(const BYTE* input, int length, char* output, int* output_length, int output_size);

// UTF-16 <-> the ANSI code page.
std::string WideToAnsi(std::u16string_view text);
std::u16string AnsiToWide(std::string_view text);

// The text of a UTF-16 field up to its zero, at most the field's units.
std::u16string FieldText(const BYTE* field, uint32_t field_bytes);

// Copies a UTF-16 text into a field of `field_bytes` bytes, cut so that its
// zero always fits.
void StoreFieldText(BYTE* field, uint32_t field_bytes, std::u16string_view text);

}  // namespace kemaro::devdata
