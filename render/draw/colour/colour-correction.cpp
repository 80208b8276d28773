// The identity colour correction.
#include "colour/colour-correction.h"

#include <cstring>

int CorrectColor(const BYTE* in, BYTE* out, DWORD count, int) {
  if (!in || !out) return -1;
  std::memmove(out, in, 3 * static_cast<size_t>(count));
  return kCorrectedRgb;
}

int CorrectImageRows(std::vector<BYTE>*, std::vector<BYTE>*) { return kCorrectedRgb; }

int GetColorCorrectionFlags() { return 3; }
