// The MD5 message digest of RFC 1321, for the printer id.
#pragma once

#include <windows.h>

struct MD5_CTX {
  DWORD state[4];    // A, B, C, D
  DWORD count[2];    // bits hashed so far, low word first
  BYTE buffer[64];   // the block being filled
};

void MD5Init(MD5_CTX* context);
// Hashes `length` more bytes.
void MD5Update(MD5_CTX* context, const BYTE* input, DWORD length);
// Pads, appends the bit length and writes the 16-byte digest (A, B, C, D,
// each little-endian); the context is cleared afterwards.
void MD5Final(MD5_CTX* context, BYTE digest[16]);
// One 64-byte block into the state.
void MD5Transform(DWORD state[4], const BYTE block[64]);
