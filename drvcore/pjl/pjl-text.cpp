// The PJL writer and its text primitives: the UEL, the line end, texts in
// the writer's mode (UTF-8 or the ANSI code page), and the cleaning of
// outside texts.
#include <cstring>
#include <memory>

#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/os-version.h"
#include "kemaro/drvcore/pjl-header.h"
#include "pjl-internal.h"

namespace {

constexpr char kUel[] = "\x1b%-12345X";
// The array's closing zero is not part of the sequence, hence the minus one.
static_assert(sizeof kUel - 1 == PJL_UEL_BYTES);

// Capability bit 39 (second capability word): UTF-8 header text.
constexpr DWORD kCapUtf8Text = 0xFFFF0027;

// The conversion helpers' blocks and the one from GlobalAlloc must go back through GlobalFree, not
// delete.
struct GlobalBlockFree {
  void operator()(void* block) const { GlobalFree(block); }
};
using NarrowBlock = std::unique_ptr<char, GlobalBlockFree>;

bool IsControlCharacter(WCHAR c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

namespace pjl {

// Every append ends here. It keeps length below capacity and a zero at buffer[length], and changes
// nothing when the piece does not fit. With capacity 10 and length 4, at most 5 bytes fit, leaving
// the zero at index 9. Testing length against capacity first keeps the unsigned subtraction from
// wrapping.
int AppendBytes(PjlWriter* writer, const char* bytes, size_t count) {
  if (!writer || !writer->buffer) return PJL_ERROR_NULL_BUFFER;
  // The piece and the zero after it must fit what is left.
  if (writer->length >= writer->capacity || count > writer->capacity - writer->length - 1) return PJL_ERROR_NO_ROOM;
  if (count > 0) std::memcpy(writer->buffer + writer->length, bytes, count);
  writer->length += static_cast<DWORD>(count);
  writer->buffer[writer->length] = 0;
  return static_cast<int>(count);
}

// Drops what was appended after an earlier length, as WriteTemplateLine does for a failed quoted
// line. It can only shorten; a longer length is ignored.
void Rewind(PjlWriter* writer, DWORD length) {
  if (!writer || !writer->buffer || length > writer->length) return;
  writer->length = length;
  if (length < writer->capacity) writer->buffer[length] = 0;
}

UINT TextCodePage(const PjlWriter* writer) { return PjlUsesUtf8(writer) ? CP_UTF8 : CP_ACP; }

int AppendCutText(PjlWriter* writer, LPCWSTR text, DWORD maxBytes) {
  if (!writer || !writer->buffer) return PJL_ERROR_NULL_BUFFER;
  if (!text) return 0;
  // One byte more than the limit leaves room for the zero, and GPTR clears the block.
  NarrowBlock block(static_cast<char*>(GlobalAlloc(GPTR, maxBytes + 1)));
  if (!block) return PJL_ERROR_NO_MEMORY;
  // As many whole characters as fit in maxBytes.
  const int written = WideToMultiByteCp(TextCodePage(writer), text, block.get(), static_cast<int>(maxBytes + 1));
  // Nothing converted is an error only if there was text to convert.
  if (written <= 0) return *text ? PJL_ERROR_NO_MEMORY : 0;
  return AppendBytes(writer, block.get(), std::strlen(block.get()));
}

// Takes the text by value because the cleaning works in place; the caller's string stays as it
// was.
int AppendCleanText(PjlWriter* writer, std::u16string text, bool quoted) {
  PjlCleanText(text.data(), quoted);
  return PjlAppendText(writer, text.c_str());
}

}  // namespace pjl

// A null buffer gets capacity 0, and later appends report PJL_ERROR_NULL_BUFFER. Otherwise the
// buffer starts as an empty zero-terminated string.
void PjlWriterInit(PjlWriter* writer, BYTE* buffer, DWORD capacity, BOOL utf8) {
  if (!writer) return;
  writer->buffer = buffer;
  writer->capacity = buffer ? capacity : 0;
  writer->length = 0;
  writer->utf8 = utf8 ? PJL_TEXT_UTF8 : PJL_TEXT_ANSI;
  if (buffer && capacity > 0) buffer[0] = 0;
}

// Affects only texts appended from now on; bytes already in the buffer keep their encoding.
void SetPjlUtf8Mode(PjlWriter* writer, BOOL mode) {
  if (writer) writer->utf8 = mode ? PJL_TEXT_UTF8 : PJL_TEXT_ANSI;
}

BOOL PjlUsesUtf8(const PjlWriter* writer) { return writer && writer->utf8 ? PJL_TEXT_UTF8 : PJL_TEXT_ANSI; }

// UTF-8 needs a readable system version other than Windows 95 and the model's capability bit;
// whatever else is found gives ANSI.
BOOL PjlModelUsesUtf8(DddStream* model) {
  WORD version = 0;
  if (GetOsVersionCode(&version) != 1 || version == OS_VERSION_WIN95) return PJL_TEXT_ANSI;
  return ModelHasCapability(model, kCapUtf8Text) ? PJL_TEXT_UTF8 : PJL_TEXT_ANSI;
}

int PjlWriteUel(PjlWriter* writer) { return pjl::AppendBytes(writer, kUel, PJL_UEL_BYTES); }

// The line end is a single line feed without a carriage return. The result counts one character,
// but the buffer needs two for the zero.
int PjlLineEnd(LPWSTR buffer, DWORD chars) {
  if (!buffer) return PJL_ERROR_NULL_BUFFER;
  if (chars < 2) return PJL_ERROR_NO_ROOM;
  buffer[0] = u'\n';
  buffer[1] = 0;
  return 1;
}

int PjlAppendText(PjlWriter* writer, LPCWSTR text) {
  if (!writer || !writer->buffer) return PJL_ERROR_NULL_BUFFER;
  // An empty text still goes through AppendBytes, so a full buffer is reported here as well.
  if (!text || !*text) return pjl::AppendBytes(writer, "", 0);
  NarrowBlock narrow(PjlUsesUtf8(writer) ? WideToUtf8Alloc(text, nullptr) : WideToCodePageAlloc(CP_ACP, text));
  if (!narrow) return PJL_ERROR_NO_MEMORY;
  return pjl::AppendBytes(writer, narrow.get(), std::strlen(narrow.get()));
}

int PjlAppendAnsiText(PjlWriter* writer, LPCSTR text) {
  if (!writer || !writer->buffer) return PJL_ERROR_NULL_BUFFER;
  if (!text || !*text) return pjl::AppendBytes(writer, "", 0);
  // In ANSI mode the bytes are already in the writer's encoding and go out without conversion.
  if (!PjlUsesUtf8(writer)) return pjl::AppendBytes(writer, text, std::strlen(text));
  NarrowBlock utf8(AnsiToUtf8Alloc(text, nullptr));
  if (!utf8) return PJL_ERROR_NO_MEMORY;
  return pjl::AppendBytes(writer, utf8.get(), std::strlen(utf8.get()));
}

// If the value fails, the keyword is already in the buffer and counted in length. A caller that
// wants all or nothing must note the length before and call Rewind.
int PjlAppendPair(PjlWriter* writer, LPCWSTR keyword, LPCWSTR value) {
  const int first = PjlAppendText(writer, keyword);
  if (first < 0) return first;
  const int second = PjlAppendText(writer, value);
  if (second < 0) return second;
  return first + second;
}

// Replaces one character by one character, so the length never changes and a string's own buffer
// can be cleaned in place. Quotes become apostrophes only when the text will stand inside quotes.
void PjlCleanText(LPWSTR text, BOOL quoted) {
  if (!text) return;
  for (; *text; ++text) {
    if (IsControlCharacter(*text))
      *text = u' ';
    else if (quoted && *text == u'"')
      *text = u'\'';
  }
}
