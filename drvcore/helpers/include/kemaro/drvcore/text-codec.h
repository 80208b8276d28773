// The text codec: how a short secret text (a password, an account code) is
// kept in a DEVMODE, printer data or the registry without showing plainly.
//
// The bytes of the text's ANSI form are combined by exclusive or with a
// fixed 4-byte key (kemaro::devdata::kTextCodecKey, the key kemarodm uses:
// texts one component stores decode in the others), then written in Base64
// (standard alphabet, "=" padding, no line breaks). Inside the driver the
// encoded text is kept as UTF-16.
//
// The codec never logs anything: a decoded text is a secret.
#pragma once

#include <windows.h>

// Status codes of the codec.
#define TEXT_CODEC_OK 0
#define TEXT_CODEC_NULL (-1)       // a null pointer
#define TEXT_CODEC_BAD_SIZE (-2)   // a length or output size of 0 or below
#define TEXT_CODEC_NO_ROOM (-3)    // the output does not fit
#define TEXT_CODEC_NO_MEMORY (-10) // no memory, or a negative length for Base64Length

// Modes of TextCodecProcessText.
#define TEXT_CODEC_ENCODE 1
#define TEXT_CODEC_DECODE 0

// Exclusive or with the key, 4 bytes at a time; `*outputLength` = bytes
// written (all of them on success). Its own inverse. -3 when the output is
// too small (the groups that fit are written).
int TextCodecScramble(const BYTE* input, int length, BYTE* output, int* outputLength, int outputSize);

// Base64 of `length` bytes: 4 x ceil(length / 3) characters, no terminator
// written. -3 when `outputSize` is smaller than that.
int Base64Encode(const BYTE* input, int length, char* output, int* outputLength, int outputSize);

// Decodes at most `length` characters of `input` (a zero ends it sooner),
// skipping white space (characters 9-13 and 32) anywhere and stopping at
// "=" padding. The output must hold 3 x ceil(length / 4) bytes (-3
// otherwise). Characters outside the alphabet decode as 0 bits.
int Base64Decode(const char* input, int length, BYTE* output, int* outputLength, int outputSize);

// True for the white space the decoder skips: 9 to 13 and 32.
BOOL IsBase64Space(int c);

// Room for the Base64 text of `length` bytes with its terminator:
// (length + 2) / 3 x 4 + 1; -10 for a negative length.
int Base64Length(int length);

// Scramble, then Base64 into the caller's output.
int TextCodecEncode(const BYTE* input, int length, char* output, int* outputLength, int outputSize);
// Base64 decode, then unscramble into the caller's output. A text that
// decodes to no bytes gives -2.
int TextCodecDecode(const char* input, int length, BYTE* output, int* outputLength, int outputSize);

// Encodes (mode TEXT_CODEC_ENCODE) or decodes (any other mode) a UTF-16
// text through the ANSI code page. 1 with a new zero-terminated UTF-16 text
// in `*result` that the caller frees with GlobalFree; 0 (and no text) for a
// null or empty text, a failed conversion or a codec status other than 0.
BOOL TextCodecProcessText(int mode, LPCWSTR text, LPWSTR* result);
