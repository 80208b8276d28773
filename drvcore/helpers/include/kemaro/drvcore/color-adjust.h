// Colour helpers of the colour adjustment: grey conversion of pixel rows,
// the brightness / saturation / contrast matrix and its application.
//
// Pixels are 3 bytes in the order blue, green, red, packed without padding.
#pragma once

#include <windows.h>

// Twelve 16.16 fixed-point values: the 3 x 3 matrix row by row (rows give
// red, green, blue; columns take red, green, blue), then the offset once per
// output channel (only its integer part is used).
struct ColorAdjustMatrix {
  LONG entries[9];
  LONG offsets[3];
};
static_assert(sizeof(ColorAdjustMatrix) == 48);

// The range of each adjustment value.
#define COLOR_ADJUST_MIN (-100)
#define COLOR_ADJUST_MAX 100

// One grey byte per pixel for `rows` x `width` pixels: the byte itself for a
// pixel whose three bytes are equal, else ((b + r) x 85 + g x 86) >> 8.
// Nothing for a null row.
void RgbRowToGrey(const BYTE* pixels, BYTE* grey, DWORD width, DWORD rows);

// The matrix for brightness `brightness` (shifts every channel by up to +-50
// levels), saturation `saturation` (scales the colour away from or towards
// grey) and contrast `contrast` (scales the grey part about white), each
// clamped to -100..100. 0, or -1 for a null matrix place.
int BuildColorAdjustMatrix(ColorAdjustMatrix* matrix, SHORT brightness, SHORT saturation, SHORT contrast);

// Adjusts `count` pixels from `pixels` into `output` (they may be the same
// row); without a matrix copies them; nothing when either row is null.
void ApplyColorAdjust(const ColorAdjustMatrix* matrix, const BYTE* pixels, BYTE* output, DWORD count);
