// The decomposition of a font transform into the printer's character angle,
// scale and shear, and the small single-precision maths it is built on.
// The results are the printer driver's own: fixed iteration counts, not the
// C library's functions, so that every build prints the same values.
#pragma once

#include <windows.h>
#include <win/ddi.h>

FLOAT SineSeries(FLOAT x);
FLOAT CosineSeries(FLOAT x);
FLOAT SquareRootNewton(FLOAT x);
FLOAT ArcTangentFraction(FLOAT x);
FLOAT ArcSine(FLOAT x);
FLOAT FloatHypot(FLOAT a, FLOAT b);
// A whole number of degrees, 0 to 359.
LONG VectorAngleDegrees(FLOAT a, FLOAT b);
// (IntegerHypot, the integer length of a vector, is the device fonts' own:
// text/device-fonts.h.)

struct FontTransformParts {
  SHORT angle = 0;  // whole degrees, 0 to 359
  FLOAT scaleX = 0.0f, scaleY = 0.0f, shearX = 0.0f;
};
// Angle, scales and shear of a font transform whose y axis points down the
// glyph (an upright unrotated font of s pixels an em unit is s, 0, 0, s).
FontTransformParts DecomposeFontTransform(FLOAT m11, FLOAT m12, FLOAT m21, FLOAT m22);
