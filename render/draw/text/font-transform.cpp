// Font transform decomposition (see font-transform.h).
#include "text/font-transform.h"

namespace {

// Splits a 2x2 font matrix into angle, scales and shear with single-precision series and
// iterations. DecomposeFontTransform measures both matrix rows with FloatHypot and
// VectorAngleDegrees, then uses the angle between them to choose the y scale and shear. The
// functions share no state.
constexpr FLOAT kPi = 3.141592f;
constexpr FLOAT kHalfPi = 1.570796f;
constexpr FLOAT kDegree = 0.017453289f;

FLOAT Absolute(FLOAT v) { return v < 0 ? -v : v; }

}  // namespace

FLOAT SineSeries(FLOAT x) {
  FLOAT y = x;
  bool negate = false;
  if (x > kPi) {
    // sin(x) = -sin(x - pi) folds angles up to 2 pi into the range where ten terms converge well.
    y = x - kPi;
    negate = true;
  }
  FLOAT sum = 0.0f;
  for (int k = 0; k < 10; ++k) {
    const int n = 2 * k + 1;
    FLOAT power = 1.0f, factorial = 1.0f;
    for (int i = 1; i <= n; ++i) {
      power *= y;
      factorial *= FLOAT(i);
    }
    const FLOAT term = power / factorial;
    sum += (k % 2) ? -term : term;
  }
  return negate ? -sum : sum;
}

FLOAT CosineSeries(FLOAT x) {
  const FLOAT folded = x > kPi ? 6.283184f - x : x;
  return SineSeries(folded + kHalfPi);
}

FLOAT SquareRootNewton(FLOAT x) {
  if (x <= 0) return 0.0f;
  // Starting at or above the root makes the steps fall: for 4 they run 4, 2.5, 2.05. The negated
  // test also ends the loop on NaN.
  FLOAT r = x > 1 ? x : 1.0f;
  for (;;) {
    const FLOAT next = (x / r + r) / 2;
    if (!(next < r)) return r;
    r = next;
  }
}

FLOAT ArcTangentFraction(FLOAT x) {
  const FLOAT z = Absolute(x) > 1 ? 1.0f / x : x;
  FLOAT c = 0.0f;
  // The continued fraction is evaluated from its innermost term outwards.
  for (int n = 10; n >= 1; --n) c = FLOAT(n * n) * z * z / (FLOAT(2 * n + 1) + c);
  const FLOAT a = z / (1.0f + c);
  if (x > 1) return kHalfPi - a;
  if (x < -1) return -kHalfPi - a;
  return a;
}

FLOAT ArcSine(FLOAT x) {
  if (x == 1.0f) return kHalfPi;
  if (x == -1.0f) return -kHalfPi;
  const FLOAT s = SquareRootNewton(1.0f - x * x);
  return s != 0 ? ArcTangentFraction(x / s) : 0.0f;
}

FLOAT FloatHypot(FLOAT a, FLOAT b) {
  if (a == 0) return Absolute(b);
  if (b == 0) return Absolute(a);
  const FLOAT s = a * a + b * b;
  return s == 1.0f ? s : SquareRootNewton(s);
}

LONG VectorAngleDegrees(FLOAT a, FLOAT b) {
  if (b == 0) return a < 0 ? 180 : 0;
  if (a == 0) return b > 0 ? 90 : 270;
  const FLOAT r = FloatHypot(a, b);
  const FLOAT t = ArcSine(b / r) * 180.0f / kPi;
  // The arcsine covers only the right half plane; a negative `a` is mirrored, so (-1, -1) gives
  // about 225.
  LONG degrees = a / r < 0 ? LONG(180.0f - t) : LONG(t);
  if (degrees < 0) degrees += 360;
  return degrees;
}

FontTransformParts DecomposeFontTransform(FLOAT m11, FLOAT m12, FLOAT m21, FLOAT m22) {
  FontTransformParts parts;
  const FLOAT e = FloatHypot(m11, m12), f = FloatHypot(m21, m22);
  parts.scaleX = e;
  const LONG g = VectorAngleDegrees(m11, -m12), h = VectorAngleDegrees(m21, -m22);
  parts.angle = SHORT(g);
  LONG l = (g - h) % 360;
  if (l < 0) l += 360;
  // An upright s, 0, 0, s has angles 0 and 270, so l is 90 and scaleY is s.
  if (l == 0 || l == 180) {
    parts.scaleY = 0.0f;
  } else if (l == 90) {
    parts.scaleY = f;
  } else if (l == 270) {
    parts.scaleY = -f;
  } else {
    parts.scaleY = SineSeries(FLOAT(l) * kDegree) * f;
    parts.shearX = e != 0 ? -CosineSeries(FLOAT(l) * kDegree) * f / e : 0.0f;
  }
  return parts;
}
