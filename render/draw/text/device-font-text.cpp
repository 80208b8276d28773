// Text in the printer's own fonts: the font is selected by its PCL XL name,
// size and symbol set, and the characters go as their Unicode codes.
#include "text/device-font-text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "brushes/brush-tables.h"
#include "controller/job-controller.h"
#include "paths/path-output.h"
#include "pdev.h"
#include "pxl-encoder.h"
#include "text/device-fonts.h"

namespace {

BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// ---- the font transform, in single precision ------------------------------------------

constexpr FLOAT kPi = 3.141592f;
constexpr FLOAT kHalfPi = 1.570796f;

// Sine for angles from 0 to two pi: the upper half is folded down by sin(x) = -sin(x - pi), which
// keeps the series argument small enough for ten terms.
FLOAT SineSeries(FLOAT x) {
  FLOAT y = x;
  bool negate = false;
  if (x > kPi) {
    y = x - kPi;
    negate = true;
  }
  FLOAT sum = 0, power = y, factorial = 1;
  for (int k = 0; k < 10; ++k) {
    sum += (k % 2 ? -1.0f : 1.0f) * power / factorial;
    power *= y * y;
    // Takes the divisor to the next odd factorial: 1, then 2 * 3 = 6, then 6 * 4 * 5 = 120.
    factorial *= static_cast<FLOAT>((2 * k + 2) * (2 * k + 3));
  }
  return negate ? -sum : sum;
}

// The cosine is the sine a quarter turn on. Angles above pi are mirrored first, so the sum stays
// within three halves of pi and SineSeries needs to fold only once.
FLOAT CosineSeries(FLOAT x) { return SineSeries((x > kPi ? 6.283184f - x : x) + kHalfPi); }

FLOAT SquareRootNewton(FLOAT x) {
  if (x <= 0) return 0;
  // The start is never below the root, so the Newton steps fall towards it, and the loop ends when
  // rounding stops the fall.
  FLOAT r = x > 1 ? x : 1;
  for (FLOAT next = (x / r + r) / 2; next < r; next = (x / r + r) / 2) r = next;
  return r;
}

FLOAT ArcTangentFraction(FLOAT x) {
  const FLOAT z = (x > 1 || x < -1) ? 1 / x : x;
  FLOAT c = 0;
  // Evaluates the continued fraction of the arctangent from its tenth level inwards. Arguments
  // beyond 1 in size go in as reciprocals, and the result is taken from a quarter turn.
  for (int n = 10; n >= 1; --n) c = static_cast<FLOAT>(n * n) * z * z / (static_cast<FLOAT>(2 * n + 1) + c);
  const FLOAT a = z / (1 + c);
  if (x > 1) return kHalfPi - a;
  if (x < -1) return -kHalfPi - a;
  return a;
}

FLOAT ArcSine(FLOAT x) {
  if (x == 1) return kHalfPi;
  if (x == -1) return -kHalfPi;
  // An argument of 1 or -1 would make this root 0, the divisor below, which is why both return
  // earlier.
  const FLOAT s = SquareRootNewton(1 - x * x);
  return s != 0 ? ArcTangentFraction(x / s) : 0;
}

FLOAT FloatHypot(FLOAT a, FLOAT b) {
  // A vector along an axis returns its length exactly, without the rounding of the root.
  if (a == 0) return b < 0 ? -b : b;
  if (b == 0) return a < 0 ? -a : a;
  const FLOAT s = a * a + b * b;
  return s == 1 ? s : SquareRootNewton(s);
}

// Whole degrees from 0 to 359, with the axes exact and other angles cut off. For (-3, 4) the
// arcsine is 53.13, so 180 - 53.13 gives 126; for (3, -4) it is -53, which becomes 307.
int VectorAngleDegrees(FLOAT a, FLOAT b) {
  if (a > 0 && b == 0) return 0;
  if (a == 0 && b > 0) return 90;
  if (a < 0 && b == 0) return 180;
  if (a == 0 && b < 0) return 270;
  if (a == 0 && b == 0) return 0;
  const FLOAT r = FloatHypot(a, b);
  const FLOAT t = ArcSine(b / r) * 180 / kPi;
  int angle = a / r < 0 ? static_cast<int>(180 - t) : static_cast<int>(t);
  if (angle < 0) angle += 360;
  return angle;
}

struct RunFont {
  SHORT angle = 0;
  FLOAT scaleX = 1, scaleY = 1, shearX = 0, shearY = 0, bold = 0;
  FLOAT size = 0;
  BYTE subMode = 0, writingMode = 0;
};

// Splits the font's transform into angle, scale, shear and size for DeviceFontTextRun. False means
// that the metrics or the transform could not be had.
bool SettleRunFont(FONTOBJ* font, RunFont* run) {
  IFIMETRICS* ifi = FONTOBJ_pifi(font);
  XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
  XFORML m{};
  if (!ifi || !xo || XFORMOBJ_iGetXform(xo, &m) == DDI_ERROR) return false;
  const FLOAT e = FloatHypot(m.eM11, m.eM12), f = FloatHypot(m.eM21, m.eM22);
  // The y parts are negated because device y grows downwards. For upright text g is 0 and h is
  // 270, so l becomes -270 + 360 = 90, the case without shear.
  const int g = VectorAngleDegrees(m.eM11, -m.eM12), h = VectorAngleDegrees(m.eM21, -m.eM22);
  int l = (g - h) % 360;
  if (l < 0) l += 360;
  run->angle = static_cast<SHORT>(g);
  run->scaleX = e;
  if (l == 0 || l == 180) {
    run->scaleY = 0;
  } else if (l == 90) {
    run->scaleY = f;
  } else if (l == 270) {
    run->scaleY = -f;
  } else {
    // The axes are not at right angles: the sine gives the height across the baseline, and the
    // cosine gives the slant as a shear relative to the width.
    run->scaleY = SineSeries(static_cast<FLOAT>(l) * 0.017453289f) * f;
    run->shearX = -CosineSeries(static_cast<FLOAT>(l) * 0.017453289f) * f / e;
  }
  run->size = static_cast<FLOAT>(ifi->fwdUnitsPerEm);
  if (run->scaleY != 0) {
    // The size takes over the vertical scale, leaving scaleY at 1 or -1. With 2048 units per em
    // and both scales 0.05, the size is 102.4 and both scales become 1.
    const FLOAT d = run->scaleY < 0 ? -run->scaleY : run->scaleY;
    run->size *= d;
    run->scaleY /= d;
    run->scaleX /= d;
  }
  // dpwszFaceName is an offset in bytes from the start of the metrics, so the addition is done on
  // a byte pointer.
  const auto* face = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName);
  if (ifi->dpwszFaceName && face[0] == u'@') run->subMode = run->writingMode = 1;
  // Added to any shear that the transform already gave, so a slanted transform and a simulated
  // italic combine.
  if (font->flFontType & FO_SIM_ITALIC) run->shearX += 0.3162f;
  run->bold = (font->flFontType & FO_SIM_BOLD) ? 0.015f : 0.0f;
  return true;
}

}  // namespace

bool IsDeviceFontObject(const FONTOBJ* font) { return font && (font->flFontType & FO_TYPE_DEVICE) != 0; }

// Finds the exposed face's font in the full device-font table by its fontId, since the two are
// numbered separately; -1 if either lookup fails.
LONG DeviceFontIndexOfFace(Pdev* pdev, ULONG face) {
  DeviceFontRecord* record = ExposedDeviceFont(pdev, face);
  if (!record) return -1;
  for (DWORD i = 0; i < pdev->deviceFontCount; ++i)
    if (DeviceFontAt(pdev, static_cast<LONG>(i))->fontId == record->fontId) return static_cast<LONG>(i);
  return -1;
}

// Changes the codes in place. For Shift-JIS the no-break space becomes a space and the yen sign
// becomes 5C, its place in that set; symbol fonts drop the F000 base, so F041 becomes 0041.
void FixDeviceFontCodes(const DeviceFontDescriptor* device, WORD* codes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    WORD& c = codes[i];
    if (device->charSet == SHIFTJIS_CHARSET) {
      if (c == 0x00A0) c = 0x0020;
      if (c == 0x00A5) c = 0x005C;
    } else if (device->charSet == SYMBOL_CHARSET && c >= 0xF000 && c <= 0xF0FF) {
      c = static_cast<WORD>(c - 0xF000);
    }
  }
}

int DeviceFontTextRun(Pdev* pdev, LONG deviceFont, FONTOBJ* font, STROBJ* str, ULONG count, const GLYPHPOS* glyphs,
                      const WCHAR* text) {
  const DeviceFontDescriptor* device = DeviceFontAt(pdev, deviceFont);
  if (!device || !font || !str) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // An empty run succeeds before glyphs and text are checked, so both may be null then.
  if (count == 0) return 1;
  // The count is sent as a WORD, so a longer run would be cut short by the cast.
  if (!glyphs || !text || count > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The character codes, fixed up for the font's character set.
  std::vector<WORD> codes(text, text + count);
  FixDeviceFontCodes(device, codes.data(), codes.size());
  RunFont run;
  if (!SettleRunFont(font, &run)) return 0;

  // Spacing from the fixed pitch or the glyph positions (the last step 0).
  std::vector<SHORT> dx, dy;
  bool sendX = false, sendY = false;
  if (count == 1) {
    dx.assign(1, 0);
    sendX = true;
  } else if (str->ulCharInc != 0) {
    // ulCharInc is unsigned, so it is converted before the sign is turned for reversed text.
    const LONG step = (str->flAccel & SO_REVERSED) ? -static_cast<LONG>(str->ulCharInc) : static_cast<LONG>(str->ulCharInc);
    std::vector<SHORT>& steps = (str->flAccel & SO_HORIZONTAL) ? dx : dy;
    steps.assign(count, static_cast<SHORT>(step));
    steps.back() = 0;
    ((str->flAccel & SO_HORIZONTAL) ? sendX : sendY) = true;
  } else {
    // An axis is sent only if some glyph leaves the first one's coordinate. For x at 100, 112 and
    // 130 on one line, dx is 12, 18, 0 and no dy is sent.
    bool xDiffers = false, yDiffers = false;
    for (ULONG i = 1; i < count; ++i) {
      if (glyphs[i].ptl.x != glyphs[0].ptl.x) xDiffers = true;
      if (glyphs[i].ptl.y != glyphs[0].ptl.y) yDiffers = true;
    }
    dx.assign(count, 0);
    dy.assign(count, 0);
    for (ULONG i = 0; i + 1 < count; ++i) {
      dx[i] = static_cast<SHORT>(glyphs[i + 1].ptl.x - glyphs[i].ptl.x);
      dy[i] = static_cast<SHORT>(glyphs[i + 1].ptl.y - glyphs[i].ptl.y);
    }
    sendX = xDiffers;
    sendY = yDiffers;
  }

  const BYTE subMode[1] = {run.subMode};
  // The name may fill all 16 bytes without a null, so the length is bounded.
  const WORD nameLength = static_cast<WORD>(strnlen(device->pclName, 16));
  const POINTL cursor = glyphs[0].ptl;
  // The calls run in this order and stop at the first failure, so no text is sent with a half-set
  // font.
  if (PxlSetCharBoldValue(pdev, run.bold) != 0 || PxlSetCharShear(pdev, run.shearX, run.shearY) != 0 ||
      PxlSetCharScale(pdev, run.scaleX, run.scaleY) != 0 || PxlSetCharSubMode(pdev, 1, subMode) != 0 ||
      PxlSetCharAttributes(pdev, run.writingMode) != 0 ||
      PxlSetFont(pdev, nameLength, reinterpret_cast<const BYTE*>(device->pclName), run.size, device->symbolSet) != 0 ||
      PxlSetCursor(pdev, &cursor) != 0 || PxlSetCharAngle(pdev, run.angle) != 0)
    return 0;
  return PxlText(pdev, static_cast<WORD>(count), codes.data(), sendX, sendY, sendX ? dx.data() : nullptr,
                 sendY ? dy.data() : nullptr) == 0
             ? 1
             : 0;
}

// Draws in painting order: the opaque background, the text on top of it, then the extra
// rectangles. The checks come first, so a refused call sends nothing to the printer.
BOOL DeviceFontTextOut(SURFOBJ* surface, STROBJ* str, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                       BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix) {
  Pdev* pdev = surface ? reinterpret_cast<Pdev*>(surface->dhpdev) : nullptr;
  if (!surface || !str || !font || !foreground || !IsValidPdev(pdev)) return Refuse();
  if (!IsDeviceFontObject(font)) return Refuse();
  const LONG deviceFont = DeviceFontIndexOfFace(pdev, font->iFace);
  if (deviceFont < 0) return Refuse();
  if (pdev->ddiFlags & DDI_DOCUMENT_FAILED) return FALSE;
  // Outside a page there is nothing to print on.
  if (!(pdev->ddiFlags & DDI_INSIDE_PAGE)) return TRUE;
  if (JobEnsurePage(pdev) != 0) return FALSE;
  if (!EmitClip(pdev, clip, nullptr, &str->rclBkGround)) return FALSE;
  const POINTL origin = brushOrigin ? *brushOrigin : POINTL{0, 0};
  const WORD rop = MixToRop3(mix);

  auto fillRectangle = [&](BRUSHOBJ* brush, const RECTL& r) {
    if (!SelectPaintSource(pdev, kSelectBrush, &origin, brush, &rop) || PxlSetPenNull(pdev) != 0 ||
        PxlSetFillMode(pdev, 1) != 0)
      return false;
    // The corners are put in order, so a rectangle given with its edges swapped is still filled.
    const POINTL a{std::min(r.left, r.right), std::min(r.top, r.bottom)};
    const POINTL b{std::max(r.left, r.right), std::max(r.top, r.bottom)};
    return PxlRectangle(pdev, &a, &b) == 0;
  };
  if (opaque && opaqueBrush && !fillRectangle(opaqueBrush, *opaque)) return FALSE;

  // The text colour: the foreground brush with the mix's ROP.
  if (!SelectPaintSource(pdev, kSelectBrush, &origin, foreground, &rop) || PxlSetPatternTxMode(pdev, 0) != 0 ||
      PxlSetSourceTxMode(pdev, 0) != 0 || PxlSetFillMode(pdev, 1) != 0)
    return FALSE;

  const WCHAR* text = str->pwszOrg;
  // With pgp set, all glyph positions are at hand and the string goes as one run; otherwise they
  // are enumerated in batches.
  if (str->pgp) {
    if (!DeviceFontTextRun(pdev, deviceFont, font, str, str->cGlyphs, str->pgp, text)) return FALSE;
  } else {
    STROBJ_vEnumStart(str);
    ULONG done = 0;
    BOOL more = TRUE;
    while (more) {
      ULONG count = 0;
      GLYPHPOS* glyphs = nullptr;
      // The last batch comes together with a result of FALSE, so its glyphs must be drawn before
      // the loop tests more.
      more = STROBJ_bEnum(str, &count, &glyphs);
      // Keeps done at or below cGlyphs, so the subtraction cannot wrap and text + done stays
      // within the string. After a batch of 100, the next one reads its codes from text + 100.
      if (count > str->cGlyphs - done) return Refuse();
      if (count && !DeviceFontTextRun(pdev, deviceFont, font, str, count, glyphs, text ? text + done : nullptr))
        return FALSE;
      done += count;
    }
  }
  if (extra) {
    // The list has no count; a rectangle with all four edges 0 ends it.
    for (const RECTL* r = extra; r->left || r->top || r->right || r->bottom; ++r)
      if (!fillRectangle(foreground, *r)) return FALSE;
  }
  return TRUE;
}
