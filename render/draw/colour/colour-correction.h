// The colour correction the drawing layer calls before colours and rows
// reach the stream. This build carries the identity correction: colours and
// rows go out as they came, always as RGB.
#pragma once

#include <windows.h>

#include <vector>

inline constexpr int kCorrectedRgb = 1;
inline constexpr int kCorrectedGrey = 2;

// One or more colours (3 bytes each, blue, green, red) of text (class 0) or
// graphics (class 1): 1 RGB (3 bytes a colour in `out`), 2 grey (1 byte).
int CorrectColor(const BYTE* in, BYTE* out, DWORD count, int colourClass);
// The rows of a direct image or the palette of a palette image, in place:
// 1 RGB, 2 grey.
int CorrectImageRows(std::vector<BYTE>* rows, std::vector<BYTE>* palette);
// 4 while the colour engine pass is on (images are queued), 3 otherwise.
int GetColorCorrectionFlags();
