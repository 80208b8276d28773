// Text output (see text-output.h).
#include "text/text-output.h"

#include <cstring>
#include <vector>

#include "bitmap/blt-output.h"
#include "brushes/brush-tables.h"
#include "controller/job-controller.h"
#include "drawing-state.h"
#include "paths/path-output.h"
#include "pdev.h"
#include "pxl-encoder.h"
#include "text/device-font-match.h"
#include "text/device-font-text.h"
#include "text/device-fonts.h"
#include "text/download-cache.h"
#include "text/font-transform.h"

#include <kemaro/drvcore/ddd-file.h>

namespace {

// Model table 26, element 0: bit 29 asks for class-1 outline characters.
constexpr WORD kModelCapabilityTable = 26;
constexpr DWORD kCapabilityCharClassOne = 0x20000000u;

// dmTTOption 3 asks for device fonts in place of TrueType fonts; the
// driver's own TrueType option (setting 292, kept in step with it by the
// core library) chooses how: 2 by the printer's substitution table alone,
// 0 by the table and then the closest device font.
constexpr WORD kSettingTrueTypeOption = 17;
constexpr WORD kSettingDriverTrueType = 292;
constexpr LONG kTrueTypeSubstituteDevice = 3;
constexpr LONG kDriverTrueTypeTableOnly = 2;

const WCHAR* FaceNameOf(const IFIMETRICS* ifi) {
  if (!ifi || ifi->dpwszFaceName <= 0 || ULONG(ifi->dpwszFaceName) >= ifi->cjThis) return u"";
  return reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName);
}

void NormalizedCorners(const RECTL& r, POINTL* a, POINTL* b) {
  *a = {r.left < r.right ? r.left : r.right, r.top < r.bottom ? r.top : r.bottom};
  *b = {r.left < r.right ? r.right : r.left, r.top < r.bottom ? r.bottom : r.top};
}

// A rectangle in the brush, with no pen and the even-odd fill.
bool FillRectangles(Pdev* pdev, BRUSHOBJ* brush, POINTL* origin, MIX mix, const RECTL* rects, bool list) {
  const WORD rop = MixToRop3(mix);
  const POINTL zero{0, 0};
  if (!SelectPaintSource(pdev, kSelectBrush, origin ? origin : &zero, brush, &rop)) return false;
  if (PxlSetPenNull(pdev) != 0 || PxlSetFillMode(pdev, 1) != 0) return false;
  for (const RECTL* r = rects;; ++r) {
    if (list && r->left == 0 && r->top == 0 && r->right == 0 && r->bottom == 0) break;
    POINTL a, b;
    NormalizedCorners(*r, &a, &b);
    if (PxlRectangle(pdev, &a, &b) != 0) return false;
    if (!list) break;
  }
  return true;
}

// The text's paint for `pass`: its colour, or while a screened stamp is
// drawn the screen in that colour, the first pass darkening a quarter of
// the pixels and the second painting them (each pass of the run writes the
// text once).
int SelectTextColor(Pdev* pdev, BRUSHOBJ* foreground, MIX mix, int pass) {
  if (PxlSetRop(pdev, BYTE(MixToRop3(mix))) != 0) return 0;
  // The brush's solid colour in the surface's palette (blue in the low byte).
  const ULONG solid = foreground->iSolidColor == 0xFFFFFFFFu ? 0 : foreground->iSolidColor;
  BYTE colour[3] = {BYTE(solid), BYTE(solid >> 8), BYTE(solid >> 16)};
  if (PxlSetPatternTxMode(pdev, 0) != 0 || PxlSetSourceTxMode(pdev, 0) != 0) return 0;
  if (IsStampDrawing(pdev) && IsStampScreened(pdev)) {
    if (AnalyzeDrawnColours(pdev, colour, 1, 1, nullptr, 0, kImageTypeRgbDirect, 24) != 0) return 0;
    if (!SelectScreenPattern(pdev, kSelectBrush, colour, pass != 0)) return 0;
  } else if (!SelectSolidColour(pdev, colour, kSelectBrush, 0)) {
    return 0;
  }
  return PxlSetFillMode(pdev, 1) == 0 ? 1 : 0;
}

int DownloadKindOf(Pdev* pdev, FONTOBJ* font) {
  const LONGLONG asBitmap = GetPdevEffective(pdev, kSettingTrueTypeAsBitmap);
  return (font->flFontType & FO_TYPE_TRUETYPE) && asBitmap <= 0 ? kRunOutline : kRunBitmap;
}

// The device font that replaces a TrueType font: the printer's substitution
// table alone when setting 292 says so, else the table and then the
// automatic choice. 0 with *index the device font (-1: none), -1 when the
// matching fails. A printer without device fonts has nothing to substitute:
// its text is downloaded rather than lost.
int FindSubstituteDeviceFont(Pdev* pdev, FONTOBJ* font, LONG* index) {
  *index = -1;
  if (!(font->flFontType & FO_TYPE_TRUETYPE) || !pdev->fontSubstitution || pdev->deviceFontCount == 0) return 0;
  const WCHAR* face = FaceNameOf(FONTOBJ_pifi(font));
  if (GetPdevSettingLong(pdev, kSettingDriverTrueType) == kDriverTrueTypeTableOnly) {
    const int found = MatchDeviceFontByName(pdev, font, face, index);
    if (found == kDeviceFontMatch) return 0;
    *index = -1;
    return found == kDeviceFontNoMatch ? 0 : -1;
  }
  if (MatchDeviceFont(pdev, font, face, index) == kDeviceFontMatch) return 0;
  *index = -1;
  return -1;
}

// Kind of the run before the font is looked at closely, with the device
// font of kind 0 in *deviceFont; -1 fails the run.
int SelectDeviceFontForRun(Pdev* pdev, FONTOBJ* font, STROBJ* text, LONG* deviceFont) {
  *deviceFont = -1;
  const int downloadKind = DownloadKindOf(pdev, font);
  if (text->flAccel & SO_GLYPHINDEX_TEXTOUT) return downloadKind;
  // Device FONTOBJs are printed by DeviceFontTextOut before runs are cut.
  if (font->flFontType & FO_TYPE_DEVICE) return -1;
  if (GetPdevSettingLong(pdev, kSettingTrueTypeOption) == kTrueTypeSubstituteDevice) {
    if (FindSubstituteDeviceFont(pdev, font, deviceFont) != 0) return -1;
    if (*deviceFont >= 0) return kRunDeviceFont;
  }
  return downloadKind;
}

// A TrueType run given a substitute keeps it only when the device font has
// every character: each converted on its own to the ANSI code page and
// looked up in the font's width table. Otherwise the run is downloaded.
int CheckSubstitutedCharacters(Pdev* pdev, FONTOBJ* font, LONG deviceFont, const WCHAR* text, ULONG count) {
  const int downloadKind = DownloadKindOf(pdev, font);
  char pclName[16];
  WORD symbolSet = 0;
  BYTE* block = nullptr;
  DWORD length = 0;
  if (!ReadDeviceFontRecord(pdev, WORD(deviceFont + 1), pclName, &symbolSet, &block, &length)) return downloadKind;
  GlyphWidthReader widths{};
  int kind = kRunDeviceFont;
  if (!GlyphWidthTableOpen(block, length, &widths)) kind = downloadKind;
  const UINT codePage = GetACP();
  for (ULONG i = 0; kind == kRunDeviceFont && i < count; ++i) {
    char bytes[2] = {};
    const int n = WideCharToMultiByte(codePage, 0, text + i, 1, bytes, 2, nullptr, nullptr);
    if (n <= 0 || (n == 1 && bytes[0] == '?' && text[i] != u'?')) {
      kind = downloadKind;
      break;
    }
    const DWORD code = n == 1 ? BYTE(bytes[0]) : DWORD(BYTE(bytes[0])) * 256 + BYTE(bytes[1]);
    const LONG width = GlyphWidthLookup(&widths, code);
    if (width == 0 || width == -1) kind = downloadKind;
  }
  if (block) HeapFree(pdev->heap, 0, block);
  return kind;
}

int DownloadFontHeader(Pdev* pdev, int kind, const TextRunFont& run, const TrueTypeTableIndex& index, ULONG n) {
  if (IsDownloadFontFull(pdev, run.fontName, n)) {
    EvictDownloadFont(pdev, run.fontName);
    PxlResetFontState(pdev);
  }
  const bool sized = n >= kFixedCodeTableSize;
  ULONG capacity = kFixedCodeTableSize;
  if (sized) capacity = kind == kRunOutline ? index.numGlyphs : n;
  if (capacity == 0 || capacity > 0xFFFF) return -1;
  const int added = AddDownloadFont(pdev, BYTE(kind), sized, WORD(capacity), run.fontName);
  if (added < 0) return -1;
  if (added == 0) return 0;
  return kind == kRunBitmap ? DownloadBitmapFontHeader(pdev, WORD(capacity), run)
                            : DownloadTrueTypeFontHeader(pdev, WORD(capacity), run, index);
}

int DownloadGlyphs(Pdev* pdev, int kind, FONTOBJ* font, const TextRunFont& run, const TrueTypeTableIndex& index,
                   GLYPHPOS* glyphs, ULONG count, std::vector<WORD>* codes) {
  bool opened = false;
  const WORD nameLength = WORD(strnlen(run.fontName, 104));
  for (ULONG i = 0; i < count; ++i) {
    bool isNew = false;
    const LONG code = MapGlyphToCode(pdev, HGLYPH((*codes)[i]), run.fontName, &isNew);
    if (code < 0) return -1;
    if (isNew) {
      if (!opened) {
        if (PxlBeginChar(pdev, nameLength, reinterpret_cast<const BYTE*>(run.fontName)) != 0) return -1;
        opened = true;
      }
      int sent;
      if (kind == kRunOutline) {
        sent = DownloadTrueTypeGlyph(pdev, (*codes)[i], WORD(code), run, index);
      } else if (glyphs[i].pgdf && glyphs[i].pgdf->pgb) {
        sent = DownloadBitmapGlyph(pdev, font, glyphs[i], WORD(code), run);
      } else {
        GLYPHDATA* data = nullptr;
        HGLYPH handle = glyphs[i].hg;
        if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, reinterpret_cast<PVOID*>(&data)) != 1 || !data)
          return -1;
        GLYPHPOS withBits = glyphs[i];
        withBits.pgdf = &data->gdf;
        sent = DownloadBitmapGlyph(pdev, font, withBits, WORD(code), run);
      }
      if (sent != 0) {
        // The character run is closed, so that the stream stays readable for
        // what the page draws next.
        PxlEndChar(pdev);
        return -1;
      }
    }
    (*codes)[i] = WORD(code);
  }
  if (opened && PxlEndChar(pdev) != 0) return -1;
  return 0;
}

int EmitTextRun(Pdev* pdev, const TextRunFont& run, GLYPHPOS* glyphs, ULONG count, STROBJ* text,
                const std::vector<WORD>& codes) {
  if (count > 0xFFFF) return -1;
  if (PxlSetCharBoldValue(pdev, run.charBoldValue) != 0) return -1;
  if (PxlSetCharShear(pdev, run.charShearX, run.charShearY) != 0) return -1;
  if (PxlSetCharScale(pdev, run.charScaleX, run.charScaleY) != 0) return -1;
  if (PxlSetCharSubMode(pdev, 1, &run.charSubMode) != 0) return -1;
  if (PxlSetCharAttributes(pdev, run.writingMode) != 0) return -1;
  if (PxlSetFont(pdev, WORD(strnlen(run.fontName, 104)), reinterpret_cast<const BYTE*>(run.fontName), run.charSize,
                 run.symbolSet) != 0)
    return -1;
  if (PxlSetCursor(pdev, &glyphs[0].ptl) != 0) return -1;
  if (PxlSetCharAngle(pdev, run.charAngle) != 0) return -1;
  const RunSpacing spacing = ComputeRunSpacing(glyphs, count, text->ulCharInc, text->flAccel);
  return PxlText(pdev, WORD(count), codes.data(), spacing.x, spacing.y, spacing.xSteps.data(),
                 spacing.ySteps.data()) == 0
             ? 0
             : -1;
}

}  // namespace

RunSpacing ComputeRunSpacing(const GLYPHPOS* glyphs, ULONG count, ULONG charInc, FLONG accel) {
  RunSpacing s;
  if (count == 0) return s;
  if (count == 1) {
    s.x = true;
    s.xSteps = {0};
    return s;
  }
  std::vector<SHORT> dx(count, 0), dy(count, 0);
  if (charInc != 0) {
    const SHORT step = SHORT(accel & SO_REVERSED ? -LONG(charInc) : LONG(charInc));
    for (ULONG i = 0; i + 1 < count; ++i) dx[i] = step;
    if (accel & SO_HORIZONTAL) {
      s.x = true;
      s.xSteps = std::move(dx);
    } else {
      s.y = true;
      s.ySteps = std::move(dx);
    }
    return s;
  }
  bool xDiffers = false, yDiffers = false;
  for (ULONG i = 0; i < count; ++i) {
    xDiffers = xDiffers || glyphs[i].ptl.x != glyphs[0].ptl.x;
    yDiffers = yDiffers || glyphs[i].ptl.y != glyphs[0].ptl.y;
  }
  for (ULONG i = 0; i + 1 < count; ++i) {
    dx[i] = SHORT(glyphs[i + 1].ptl.x - glyphs[i].ptl.x);
    dy[i] = SHORT(glyphs[i + 1].ptl.y - glyphs[i].ptl.y);
  }
  if (!xDiffers) {
    // All on one vertical line: y steps alone, and only when y moves.
    if (yDiffers) {
      s.y = true;
      s.ySteps = std::move(dy);
    }
    return s;
  }
  s.x = true;
  s.xSteps = std::move(dx);
  if (yDiffers) {
    s.y = true;
    s.ySteps = std::move(dy);
  }
  return s;
}

bool FontTransformYDown(FONTOBJ* font, FLOAT* m11, FLOAT* m12, FLOAT* m21, FLOAT* m22) {
  XFORMOBJ* transform = FONTOBJ_pxoGetXform(font);
  if (!transform) return false;
  XFORML x{};
  if (XFORMOBJ_iGetXform(transform, &x) == DDI_ERROR) return false;
  *m11 = x.eM11;
  *m12 = x.eM12;
  *m21 = -x.eM21;
  *m22 = -x.eM22;
  return true;
}

int SelectTrueTypeFontForRun(Pdev* pdev, FONTOBJ* font, int* kind, TextRunFont* run, TrueTypeTableIndex* index) {
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  FLOAT m11, m12, m21, m22;
  if (!ifi || !FontTransformYDown(font, &m11, &m12, &m21, &m22)) return -1;
  const FontTransformParts parts = DecomposeFontTransform(m11, m12, m21, m22);
  run->charAngle = parts.angle;
  run->charScaleX = parts.scaleX;
  run->charScaleY = parts.scaleY;
  run->charShearX = parts.shearX;
  run->charShearY = 0.0f;
  run->charSize = FLOAT(ifi->fwdUnitsPerEm);
  if (run->charScaleY != 0) {
    const FLOAT d = run->charScaleY < 0 ? -run->charScaleY : run->charScaleY;
    run->charSize *= d;
    run->charScaleY /= d;
    run->charScaleX /= d;
  }
  const WCHAR* face = FaceNameOf(ifi);
  const bool vertical = face[0] == u'@';
  if (*kind == kRunOutline) {
    // A font whose file GDI cannot give, that lacks its core tables or
    // whose outlines are not TrueType glyph programs ("glyf", "loca") goes
    // as bitmaps.
    if (vertical || OpenTrueTypeFontFile(pdev, font, face, index) != 0 ||
        !index->Find(TrueTypeTag("glyf")) || !index->Find(TrueTypeTag("loca")))
      *kind = kRunBitmap;
  }
  if (*kind == kRunOutline || *kind == kRunBitmap) {
    const bool bold = *kind == kRunOutline ? (ifi->fsSelection & FM_SEL_BOLD) != 0
                                           : (font->flFontType & FO_SIM_BOLD) != 0;
    const bool italic = *kind == kRunOutline ? (ifi->fsSelection & FM_SEL_ITALIC) != 0
                                             : (font->flFontType & FO_SIM_ITALIC) != 0;
    if (BuildDownloadFontName(*kind, face, bold, italic, ULONG(font->iTTUniq), run) != 0) return -1;
  }
  run->charSubMode = run->writingMode = vertical ? 1 : 0;
  if (*kind == kRunBitmap) {
    run->charShearX = run->charShearY = 0.0f;
    run->charBoldValue = 0.0f;
  } else {
    if (font->flFontType & FO_SIM_ITALIC) run->charShearX += 0.3162f;
    run->charBoldValue = (font->flFontType & FO_SIM_BOLD) ? 0.015f : 0.0f;
  }
  PrepareDrawingState(pdev);
  LONG x = GetPdevSettingLong(pdev, kSettingXResolution), y = GetPdevSettingLong(pdev, kSettingYResolution);
  if (x <= 0) x = PdevDrawing(pdev)->resolution;
  if (y <= 0) y = x;
  run->xResolution = WORD(x);
  run->yResolution = WORD(y);
  run->charClassOne =
      pdev->modelStream && (DddReadItemValue(pdev->modelStream, kModelCapabilityTable, 4, 0) & kCapabilityCharClassOne);
  return 0;
}

int TextOutRun(Pdev* pdev, BRUSHOBJ* foreground, ULONG count, GLYPHPOS* glyphs, FONTOBJ* font, STROBJ* text,
               const WCHAR* unicode, MIX mix, int pass) {
  if (count == 0) return 1;
  if (!unicode || !glyphs) return 0;
  if (!SelectTextColor(pdev, foreground, mix, pass)) return 0;
  std::vector<WORD> codes(unicode, unicode + count);
  LONG deviceFont = -1;
  int kind = SelectDeviceFontForRun(pdev, font, text, &deviceFont);
  if (kind < 0) return 0;
  if (kind == kRunDeviceFont) kind = CheckSubstitutedCharacters(pdev, font, deviceFont, unicode, count);
  TextRunFont run;
  TrueTypeTableIndex index;
  if (SelectTrueTypeFontForRun(pdev, font, &kind, &run, &index) != 0) return 0;
  if (kind == kRunDeviceFont) {
    // The TrueType font's transform and simulations with the device font's
    // PCL XL name and symbol set, and the characters' Unicode codes.
    const DeviceFontDescriptor* device = DeviceFontAt(pdev, deviceFont);
    if (!device) return 0;
    std::memset(run.fontName, 0, sizeof run.fontName);
    std::memcpy(run.fontName, device->pclName, strnlen(device->pclName, 16));
    run.symbolSet = device->symbolSet;
    FixDeviceFontCodes(device, codes.data(), codes.size());
    return EmitTextRun(pdev, run, glyphs, count, text, codes) == 0 ? 1 : 0;
  }
  for (ULONG i = 0; i < count; ++i) codes[i] = WORD(glyphs[i].hg);
  if (DownloadFontHeader(pdev, kind, run, index, count) != 0) return 0;
  if (DownloadGlyphs(pdev, kind, font, run, index, glyphs, count, &codes) != 0) return 0;
  return EmitTextRun(pdev, run, glyphs, count, text, codes) == 0 ? 1 : 0;
}

BOOL DrawTextRuns(Pdev* pdev, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                  BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* origin, MIX mix) {
  if (!IsOverlayDrawingInFront(pdev)) {
    RECTL bounds = text->rclBkGround;
    if (opaque) bounds = *opaque;
    if (!EmitClip(pdev, IsStampDrawing(pdev) ? nullptr : clip, nullptr, &bounds)) return FALSE;
  }
  if (opaque && !FillRectangles(pdev, opaqueBrush, origin, mix, opaque, false)) return FALSE;
  const int passes = IsStampDrawing(pdev) && IsStampScreened(pdev) ? 2 : 1;
  if (text->pgp) {
    for (int pass = 0; pass < passes; ++pass)
      if (!TextOutRun(pdev, foreground, text->cGlyphs, text->pgp, font, text, text->pwszOrg, mix, pass)) return FALSE;
  } else {
    STROBJ_vEnumStart(text);
    ULONG done = 0;
    BOOL more;
    do {
      ULONG count = 0;
      GLYPHPOS* batch = nullptr;
      more = STROBJ_bEnum(text, &count, &batch);
      if (count == 0) continue;
      // The batch's characters follow those of the batches before it.
      if (done + count > text->cGlyphs) return FALSE;
      const WCHAR* unicode = text->pwszOrg ? text->pwszOrg + done : nullptr;
      for (int pass = 0; pass < passes; ++pass)
        if (!TextOutRun(pdev, foreground, count, batch, font, text, unicode, mix, pass)) return FALSE;
      done += count;
    } while (more);
  }
  if (extra && !FillRectangles(pdev, foreground, origin, mix, extra, true)) return FALSE;
  return TRUE;
}
