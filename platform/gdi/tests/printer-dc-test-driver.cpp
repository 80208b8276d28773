// A rendering library for the printer DC's tests. It logs every DDI call it
// gets (printer-dc-test.log, lines "drv ..."), writes a readable trace of
// the job to the printer with WritePrinter on the handle GDI gave
// DrvEnablePDEV, and answers as the test's settings say:
//   drv.fail.<DrvName>=1   that entry point fails
//   drv.hooks=<hex>        the HOOK_ flags of its surface (default: all it has)
// Its resolution is the DEVMODE's dmPrintQuality when set (600 otherwise),
// so that a ResetDCW shows in GetDeviceCaps.
#include <cstdio>
#include <cstring>
#include <string>

#include "printer-dc-test-log.h"
#include "win/ddi.h"
#include "win/spooler.h"

using namespace printer_dc_test;

namespace {

// Answers GDI's DDI calls by turning their arguments into lines of text, without rasterizing
// anything. DrvEnableDriver hands out the table of entry points; DrvEnablePDEV then allocates the
// per-device state that the later calls get back as a DHPDEV or reach through the surface. The
// drawing entry points build one log line from the describe helpers and only then consult the
// failure settings, so a refused call still shows in the log. Document and page calls share the
// page counter in that state and write the job trace, while DrvResetPDEV carries the counter to a
// new state. The surface is created after the PDEV and deleted before it, and DrvDisablePDEV frees
// the rest.
struct TestPdev {
  // The handle passed to DrvEnablePDEV. It is only borrowed: write_job writes through it and
  // nothing here closes it.
  HANDLE printer = nullptr;
  HDEV device = nullptr;
  HSURF surface = nullptr;
  // Created in DrvEnablePDEV and owned by this struct until DrvDisablePDEV deletes it.
  HPALETTE palette = nullptr;
  // Pixels per inch. The page size, the margins and the surface size are all computed from it, so
  // it has to be settled before GDIINFO is filled in.
  LONG dpi = 600;
  // Pages started in the current document: DrvStartDoc sets it to zero, DrvStartPage raises it and
  // DrvResetPDEV copies it to the next PDEV.
  int pages = 0;
  std::string marker;  // the DEVMODE's private part
};

// Gives null for a null surface as well as for one without a PDEV, which lets DrvStartDoc and
// DrvEscape log that case.
TestPdev* pdev_of(SURFOBJ* so) { return so ? reinterpret_cast<TestPdev*>(so->dhpdev) : nullptr; }

// Takes the full entry point name, so DrvStartPage is governed by drv.fail.DrvStartPage. Only the
// exact value 1 counts as a failure, and the setting is looked up again on each call.
bool fails(const char* name) { return setting(std::string("drv.fail.") + name) == "1"; }

// Sends the bytes of the text without a terminating zero; callers put the newline into the text
// themselves. Without a PDEV there is no handle to write to, so the call does nothing.
void write_job(TestPdev* pdev, const std::string& text) {
  if (!pdev) return;
  DWORD written = 0;
  WritePrinter(pdev->printer, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()), &written);
}

// Upper-case digits without leading zeros: 255 becomes 0xFF. DrvRealizeBrush parses this form
// back, so the 0x prefix and the base must stay as they are.
std::string hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

// Escapes this library supports: the private range of the package and an
// echo escape for the tests.
constexpr ULONG kEcho = 0x7000;
// Both ends of the range count: 0x5001 and 0x502B are supported, 0x502C is not. DrvEscape uses
// this both for QUERYESCSUPPORT and for its default answer, so the two cannot disagree.
bool supported(ULONG escape) { return (escape >= 0x5001 && escape <= 0x502B) || escape == 0x5100 || escape == kEcho; }

// A table entry: through void*, as an entry point's type is its index's.
template <typename F>
PFN entry(F f) {
  // The casts drop the signature, so the compiler cannot notice an index paired with the wrong
  // function in DrvEnableDriver's table.
  return reinterpret_cast<PFN>(reinterpret_cast<void*>(f));
}


// ---- drawing: each call logs the objects it got -------------------------------------

std::string fix(FIX v) {
  char text[32];
  // FIX counts sixteenths of a pixel. Whole pixels print without decimals, so 32 gives 2 while 40
  // gives 2.50. Two decimals are enough to keep neighbouring sixteenths apart: 1 gives 0.06 and 2
  // gives 0.12.
  if (v % 16 == 0)
    std::snprintf(text, sizeof text, "%d", v / 16);
  else
    std::snprintf(text, sizeof text, "%.2f", v / 16.0);
  return text;
}

std::string rect(const RECTL& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Records: flags (B begin, E end, C closed, Z Béziers) and points in pixels.
std::string describe(PATHOBJ* ppo) {
  // The enumeration is restarted first, so the whole path is described wherever an earlier reader
  // stopped. Two points (16,16) and (40,48) in a single record that begins and ends a subpath come
  // out as [BE 1,1 2.50,3].
  if (!ppo) return "none";
  std::string out;
  PATHOBJ_vEnumStart(ppo);
  PATHDATA pd{};
  BOOL more = TRUE;
  while (more) {
    // The return value tells whether more records follow, not whether this one is valid. The
    // record is therefore written out before the loop tests it; testing first would lose the last
    // one.
    more = PATHOBJ_bEnum(ppo, &pd);
    out += "[";
    if (pd.flags & PD_BEGINSUBPATH) out += "B";
    if (pd.flags & PD_ENDSUBPATH) out += "E";
    if (pd.flags & PD_CLOSEFIGURE) out += "C";
    if (pd.flags & PD_BEZIERS) out += "Z";
    for (ULONG i = 0; i < pd.count; ++i) out += " " + fix(pd.pptfx[i].x) + "," + fix(pd.pptfx[i].y);
    out += "]";
  }
  return out;
}

// DC_TRIVIAL means that nothing needs clipping, and a DC_RECT clip is fully given by its bounds,
// so only a complex region has to be enumerated.
std::string describe(CLIPOBJ* pco) {
  if (!pco) return "none";
  if (pco->iDComplexity == DC_TRIVIAL) return "trivial";
  if (pco->iDComplexity == DC_RECT) return "rect " + rect(pco->rclBounds);
  std::string out = "complex";
  CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  // The layout that CLIPOBJ_bEnum fills: a count followed by the rectangles. With room for eight,
  // a region of ten takes more than one round of the loop.
  struct {
    ULONG c;
    RECTL arcl[8];
  } rects;
  BOOL more = TRUE;
  while (more) {
    // The size is passed in bytes and limits how many rectangles one call may store. As with
    // paths, the last batch arrives together with FALSE, so it is used before the loop ends.
    more = CLIPOBJ_bEnum(pco, sizeof rects, reinterpret_cast<ULONG*>(&rects));
    for (ULONG i = 0; i < rects.c; ++i) out += " " + rect(rects.arcl[i]);
  }
  return out;
}

std::string describe(BRUSHOBJ* pbo) {
  if (!pbo) return "none";
  // An iSolidColor of 0xFFFFFFFF marks a brush that is not one solid colour; other values are the
  // device colour itself.
  if (pbo->iSolidColor != 0xFFFFFFFF) return hex(pbo->iSolidColor);
  // A pattern: realized through DrvRealizeBrush.
  auto* realized = static_cast<ULONG*>(BRUSHOBJ_pvGetRbrush(pbo));
  // The four values are read in the order in which DrvRealizeBrush stores them: width, height,
  // hatch, first colour. Change both places together. A null realization is logged rather than
  // treated as an error.
  return realized ? "pattern " + std::to_string(realized[0]) + "x" + std::to_string(realized[1]) + " hatch=" +
                        std::to_string(realized[2]) + " c0=" + hex(realized[3])
                  : "pattern unrealized";
}

// Widths and style steps are unions of a float and an integer. LA_GEOMETRIC decides which member
// is valid: the float for geometric lines, the integer for cosmetic ones. Reading the other member
// would print the bits of the wrong type.
std::string describe(const LINEATTRS* la) {
  if (!la) return "none";
  std::string out = std::string(la->fl & LA_GEOMETRIC ? "geometric" : "cosmetic");
  char width[64];
  if (la->fl & LA_GEOMETRIC)
    std::snprintf(width, sizeof width, " width=%g join=%u cap=%u", static_cast<double>(la->elWidth.e),
                  static_cast<unsigned>(la->iJoin), static_cast<unsigned>(la->iEndCap));
  else
    std::snprintf(width, sizeof width, " width=%d", la->elWidth.l);
  out += width;
  if (la->fl & LA_ALTERNATE) out += " alternate";
  if (la->fl & LA_STYLED) {
    out += " style";
    // The step lengths follow in array order, with the same choice of union member as the width. A
    // styled geometric line with steps 3 and 1.5 adds " style 3 1.5".
    for (ULONG i = 0; i < la->cstyle; ++i) {
      char step[24];
      if (la->fl & LA_GEOMETRIC)
        std::snprintf(step, sizeof step, " %g", static_cast<double>(la->pstyle[i].e));
      else
        std::snprintf(step, sizeof step, " %d", la->pstyle[i].l);
      out += step;
    }
  }
  return out;
}

// The position is optional because the stretching calls already log their source rectangle and
// pass null here.
std::string describe_source(SURFOBJ* so, const POINTL* from) {
  if (!so) return "none";
  std::string out = std::to_string(so->sizlBitmap.cx) + "x" + std::to_string(so->sizlBitmap.cy) + " bmf" +
                    std::to_string(so->iBitmapFormat);
  if (from) out += " at " + std::to_string(from->x) + "," + std::to_string(from->y);
  return out;
}

// The colour the first source pixel becomes on the device.
std::string first_pixel(SURFOBJ* so, XLATEOBJ* pxlo, const POINTL* from) {
  // A surface without directly readable bits, such as a device surface, adds nothing to the log
  // line; neither does a format the switch does not handle.
  if (!so || !so->pvScan0) return "";
  // lDelta is signed and is negative for a bottom-up bitmap, so the row offset is computed in a
  // signed type. A missing position means the top left pixel.
  const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(so->lDelta) * (from ? from->y : 0);
  LONG x = from ? from->x : 0;
  ULONG value = 0;
  switch (so->iBitmapFormat) {
    // The leftmost pixel is the highest bit of its byte. For x = 10 that is byte 1, shifted right
    // by 5.
    case BMF_1BPP: value = (row[x / 8] >> (7 - x % 8)) & 1; break;
    case BMF_8BPP: value = row[x]; break;
    // The first byte is the lowest one: bytes 0x10, 0x20, 0x30 make the value 0x302010.
    case BMF_24BPP: value = row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16; break;
    case BMF_32BPP: std::memcpy(&value, row + x * 4, 4); break;
    default: return "";
  }
  // The value goes through the colour translation when there is one, so the log shows the device's
  // colour; without a translation the raw source value is logged.
  return " pixel=" + hex(pxlo ? XLATEOBJ_iXlate(pxlo, value) : value);
}

}  // namespace

extern "C" {

// Reached while describe asks for a brush's realization, in the middle of building another call's
// log line. It records nothing itself, so that line is not preceded by one of its own.
KEMARO_API BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ*, SURFOBJ* psoPattern, SURFOBJ*, XLATEOBJ* pxlo,
                                ULONG iHatch) {
  // Size, hatch and the colour of the pattern's first pixel.
  auto* realized = static_cast<ULONG*>(BRUSHOBJ_pvAllocRbrush(pbo, 4 * sizeof(ULONG)));
  if (!realized) return FALSE;
  realized[0] = static_cast<ULONG>(psoPattern->sizlBitmap.cx);
  realized[1] = static_cast<ULONG>(psoPattern->sizlBitmap.cy);
  realized[2] = iHatch;
  POINTL origin{0, 0};
  std::string pixel = first_pixel(psoPattern, pxlo, &origin);
  // Skips the seven characters of " pixel=" and parses the rest, so " pixel=0xFF" gives 255; base
  // 16 accepts the 0x prefix. This depends on the exact text first_pixel returns. An empty text,
  // from a format it does not read, is stored as 0.
  realized[3] = pixel.empty() ? 0 : static_cast<ULONG>(std::stoul(pixel.substr(7), nullptr, 16));
  return TRUE;
}

KEMARO_API BOOL DrvStrokePath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL*,
                              LINEATTRS* plineattrs, MIX mix) {
  // Only the presence of the transform is logged, not its values. Describing the brush may call
  // back into DrvRealizeBrush before the line is recorded.
  record("drv DrvStrokePath " + describe(ppo) + " clip=" + describe(pco) + " brush=" + describe(pbo) + " " +
         describe(plineattrs) + " xform=" + (pxo ? "yes" : "no") + " mix=" + hex(mix));
  return !fails("DrvStrokePath");
}

KEMARO_API BOOL DrvFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL*, MIX mix,
                            FLONG flOptions) {
  record("drv DrvFillPath " + describe(ppo) + " clip=" + describe(pco) + " brush=" + describe(pbo) +
         " mix=" + hex(mix) + " mode=" + std::to_string(flOptions));
  return !fails("DrvFillPath");
}

// Logs the pen's brush and the fill's brush under separate names, so that a test can tell them
// apart when both are solid.
KEMARO_API BOOL DrvStrokeAndFillPath(SURFOBJ*, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                                     LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL*, MIX mix, FLONG flOptions) {
  record("drv DrvStrokeAndFillPath " + describe(ppo) + " clip=" + describe(pco) + " pen=" + describe(pboStroke) +
         " " + describe(plineattrs) + " fill=" + describe(pboFill) + " xform=" + (pxo ? "yes" : "no") +
         " mix=" + hex(mix) + " mode=" + std::to_string(flOptions));
  return !fails("DrvStrokeAndFillPath");
}

KEMARO_API BOOL DrvBitBlt(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclTrg,
                          POINTL* pptlSrc, POINTL*, BRUSHOBJ* pbo, POINTL*, ROP4 rop4) {
  // A blit without a source logs src=none and no pixel. With one, the pixel at the source point
  // shows both that the right place was passed and what the translation makes of it.
  record("drv DrvBitBlt " + rect(*prclTrg) + " src=" + describe_source(psoSrc, pptlSrc) +
         first_pixel(psoSrc, pxlo, pptlSrc) + (psoMask ? " mask" : "") + " clip=" + describe(pco) +
         " brush=" + describe(pbo) + " rop4=" + hex(rop4));
  return !fails("DrvBitBlt");
}

KEMARO_API BOOL DrvStretchBlt(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ* pxlo, COLORADJUSTMENT*,
                              POINTL*, RECTL* prclDest, RECTL* prclSrc, POINTL*, ULONG iMode) {
  // The pixel logged is the one at the top left of the source rectangle, so a source starting at
  // (4, 2) is sampled in row 2, column 4.
  POINTL from{prclSrc->left, prclSrc->top};
  record("drv DrvStretchBlt " + rect(*prclDest) + " from " + rect(*prclSrc) + " src=" +
         describe_source(psoSrc, nullptr) + first_pixel(psoSrc, pxlo, &from) + " clip=" + describe(pco) +
         " mode=" + std::to_string(iMode));
  return !fails("DrvStretchBlt");
}

KEMARO_API BOOL DrvStretchBltROP(SURFOBJ*, SURFOBJ* psoSrc, SURFOBJ*, CLIPOBJ* pco, XLATEOBJ*, COLORADJUSTMENT*,
                                 POINTL*, RECTL* prclDest, RECTL* prclSrc, POINTL*, ULONG iMode, BRUSHOBJ* pbo,
                                 DWORD rop4) {
  record("drv DrvStretchBltROP " + rect(*prclDest) + " from " + rect(*prclSrc) + " src=" +
         describe_source(psoSrc, nullptr) + " clip=" + describe(pco) + " brush=" + describe(pbo) +
         " mode=" + std::to_string(iMode) + " rop4=" + hex(rop4));
  return !fails("DrvStretchBltROP");
}

// From the device into a bitmap: the page cannot be read back, the bitmap
// is made white. Into the device: the pixels that are not white are counted.
KEMARO_API BOOL DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ*, RECTL* prclDest,
                            POINTL* pptlSrc) {
  // The type of the source surface tells the direction: anything but a bitmap is the device.
  if (psoSrc->iType != STYPE_BITMAP) {
    record("drv DrvCopyBits from device " + rect(*prclDest));
    return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
  }
  size_t marked = 0;
  for (LONG y = 0; y < prclDest->bottom - prclDest->top; ++y) {
    // The rectangle is in destination coordinates, so the source is walked from its own start
    // point over the destination's width and height. The signed stride keeps bottom-up bitmaps
    // right.
    const BYTE* row = static_cast<const BYTE*>(psoSrc->pvScan0) + static_cast<ptrdiff_t>(psoSrc->lDelta) * (pptlSrc->y + y);
    for (LONG x = 0; x < prclDest->right - prclDest->left; ++x) {
      const int bytes = psoSrc->iBitmapFormat == BMF_32BPP ? 4 : psoSrc->iBitmapFormat == BMF_24BPP ? 3 : 0;
      if (!bytes) continue;
      const BYTE* p = row + (pptlSrc->x + x) * bytes;
      // A pixel is marked when any of its three colour bytes is not 0xFF. The fourth byte of a
      // 32-bit pixel is ignored, since it carries no colour.
      if (p[0] != 0xFF || p[1] != 0xFF || p[2] != 0xFF) ++marked;
    }
  }
  // Only whether something was marked is logged, as 1 or 0, so a test does not depend on the exact
  // number of pixels drawn.
  record("drv DrvCopyBits to device " + rect(*prclDest) + " marked=" + std::to_string(marked > 0 ? 1 : 0) +
         " clip=" + describe(pco));
  return TRUE;
}

KEMARO_API BOOL DrvTextOut(SURFOBJ*, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                           BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL*, MIX mix) {
  std::string glyphs;
  STROBJ_vEnumStart(pstro);
  ULONG count = 0;
  GLYPHPOS* pos = nullptr;
  BOOL more = TRUE;
  size_t shown = 0;
  while (more) {
    // Glyphs may come in several batches, and FALSE comes with the last one, so the batch is
    // handled before the loop tests the result.
    more = STROBJ_bEnum(pstro, &count, &pos);
    // The counter runs on across batches, so the log holds the first three positions of the whole
    // string, not three for each batch.
    for (ULONG i = 0; i < count; ++i, ++shown)
      if (shown < 3) glyphs += " " + std::to_string(pos[i].ptl.x) + "," + std::to_string(pos[i].ptl.y);
  }
  ULONG file_size = 0;
  // The font file is asked for only when the font says it is TrueType, and the answer is yes only
  // if the file is there and not empty. The order of the conditions matters, as the size is set by
  // the call before it.
  const bool truetype = pfo && (pfo->flFontType & FO_TYPE_TRUETYPE) && FONTOBJ_pvTrueTypeFontFile(pfo, &file_size) &&
                        file_size > 0;
  IFIMETRICS* ifi = pfo ? FONTOBJ_pifi(pfo) : nullptr;
  // The text is copied by its glyph count, so it need not end in a zero. The temporary string
  // lives until the whole expression is done, which keeps its c_str() valid while narrow reads it.
  record("drv DrvTextOut text=" + narrow(pstro->pwszOrg ? std::u16string(pstro->pwszOrg, pstro->cGlyphs).c_str()
                                                         : u"") +
         " glyphs=" + std::to_string(pstro->cGlyphs) + glyphs + " truetype=" + (truetype ? "yes" : "no") +
         " ifi=" + (ifi ? "yes" : "no") + " clip=" + describe(pco) + " fore=" + describe(pboFore) +
         " opaque=" + (prclOpaque ? rect(*prclOpaque) + " " + describe(pboOpaque) : std::string("none")) +
         (prclExtra ? " extra" : "") + " mix=" + hex(mix));
  return !fails("DrvTextOut");
}

}  // extern "C"

namespace {

}  // namespace

extern "C" {

KEMARO_API DHPDEV DrvEnablePDEV(DEVMODEW* pdm, LPWSTR, ULONG cPat, HSURF* phsurfPatterns, ULONG cjCaps,
                                ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev, LPWSTR pwszDeviceName,
                                HANDLE hDriver) {
  auto* pdev = new TestPdev;
  pdev->printer = hDriver;
  pdev->device = hdev;
  std::string devmode = "none";
  if (pdm) {
    // The private part starts right after the dmSize bytes of the public part. The length is
    // limited by dmDriverExtra, so text that fills the private part without a terminating zero is
    // not read past its end.
    pdev->marker = std::string(reinterpret_cast<const char*>(pdm) + pdm->dmSize,
                               strnlen(reinterpret_cast<const char*>(pdm) + pdm->dmSize, pdm->dmDriverExtra));
    // Only a positive dmPrintQuality is a resolution; negative values name a quality level, and
    // for those the 600 stays.
    if ((pdm->dmFields & DM_PRINTQUALITY) && pdm->dmPrintQuality > 0) pdev->dpi = pdm->dmPrintQuality;
    devmode = pdev->marker + " copies=" + std::to_string(pdm->dmCopies) +
              " size=" + std::to_string(pdm->dmSize + pdm->dmDriverExtra);
  }
  record("drv DrvEnablePDEV devmode=" + devmode + " device=" + narrow(pwszDeviceName) +
         " printer=" + (hDriver ? "yes" : "no") + " patterns=" + std::to_string(cPat) +
         " caps=" + std::to_string(cjCaps) + " devinfo=" + std::to_string(cjDevInfo));
  if (fails("DrvEnablePDEV")) {
    // A null result gives GDI no PDEV to disable later, so the state has to be freed here.
    delete pdev;
    return nullptr;
  }
  for (ULONG i = 0; i < cPat; ++i) phsurfPatterns[i] = nullptr;
  // Letter paper (8.5 x 11 in) with a quarter-inch margin.
  GDIINFO info{};
  info.ulVersion = 0x400;
  info.ulTechnology = DT_RASPRINTER;
  info.ulHorzSize = 203;
  info.ulVertSize = 266;
  info.ulHorzRes = static_cast<ULONG>(pdev->dpi * 8);
  // 10.5 inches, multiplied before dividing: 600 * 21 / 2 is 6300, whereas 21 / 2 taken first
  // would lose the half inch.
  info.ulVertRes = static_cast<ULONG>(pdev->dpi * 21 / 2);
  info.cBitsPixel = 24;
  info.cPlanes = 1;
  info.ulNumColors = 16;
  info.ulLogPixelsX = info.ulLogPixelsY = static_cast<ULONG>(pdev->dpi);
  info.flTextCaps = 0x19F7;
  info.ulAspectX = info.ulAspectY = static_cast<ULONG>(pdev->dpi);
  info.ulAspectXY = static_cast<ULONG>(pdev->dpi * 1414 / 1000);
  // At 600 dpi the offset is 150 pixels and the sheet 5100 x 6600. Less the margin on both sides
  // that leaves 4800 x 6300, the resolution reported above. Change these together.
  info.ptlPhysOffset = {pdev->dpi / 4, pdev->dpi / 4};
  info.szlPhysSize = {pdev->dpi * 17 / 2, pdev->dpi * 11};
  // The caller states how large its buffer is, and a smaller one receives only the front part of
  // the structure. The same holds for DEVINFO below.
  std::memcpy(pdevcaps, &info, std::min<size_t>(cjCaps, sizeof info));
  DEVINFO dev{};
  dev.flGraphicsCaps = 0x11F;
  dev.cFonts = 0;
  dev.iDitherFormat = BMF_24BPP;
  pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  dev.hpalDefault = pdev->palette;
  std::memcpy(pdi, &dev, std::min<size_t>(cjDevInfo, sizeof dev));
  return reinterpret_cast<DHPDEV>(pdev);
}

KEMARO_API VOID DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  auto* pdev = reinterpret_cast<TestPdev*>(dhpdev);
  record(std::string("drv DrvCompletePDEV same-device=") + (pdev->device == hdev ? "yes" : "no"));
  // The handle given here is the one DrvEnableSurface associates the surface with.
  pdev->device = hdev;
}

KEMARO_API HSURF DrvEnableSurface(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<TestPdev*>(dhpdev);
  record("drv DrvEnableSurface");
  if (fails("DrvEnableSurface")) return nullptr;
  // Must agree with the horizontal and vertical resolution in GDIINFO: 4800 x 6300 at 600 dpi.
  SIZEL size{pdev->dpi * 8, pdev->dpi * 21 / 2};
  pdev->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP);
  std::string hooks = setting("drv.hooks");
  // An empty setting hooks everything listed here, while an explicit 0 hooks nothing. The value is
  // read as hexadecimal, with or without 0x.
  FLONG flags = hooks.empty() ? (HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                                 HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP)
                              : static_cast<FLONG>(std::stoul(hooks, nullptr, 16));
  EngAssociateSurface(pdev->surface, pdev->device, flags);
  return pdev->surface;
}

KEMARO_API VOID DrvDisableSurface(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<TestPdev*>(dhpdev);
  record("drv DrvDisableSurface");
  EngDeleteSurface(pdev->surface);
  // Cleared so that the state does not keep a handle to the deleted surface.
  pdev->surface = nullptr;
}

KEMARO_API VOID DrvDisablePDEV(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<TestPdev*>(dhpdev);
  record("drv DrvDisablePDEV");
  if (pdev->palette) EngDeletePalette(pdev->palette);
  delete pdev;
}

KEMARO_API BOOL DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  auto* old_pdev = reinterpret_cast<TestPdev*>(dhpdevOld);
  auto* new_pdev = reinterpret_cast<TestPdev*>(dhpdevNew);
  record("drv DrvResetPDEV " + old_pdev->marker + " -> " + new_pdev->marker);
  if (fails("DrvResetPDEV")) return FALSE;
  // After two pages in the old PDEV the next DrvStartPage writes page 3, now with the new
  // resolution. On failure the count is not carried over.
  new_pdev->pages = old_pdev->pages;  // the job goes on in the new PDEV
  return TRUE;
}

KEMARO_API BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  record("drv DrvStartDoc doc=" + narrow(pwszDocName) + " job=" + (dwJobId ? "yes" : "no") +
         " pdev=" + (pdev_of(pso) ? "yes" : "no"));
  if (fails("DrvStartDoc")) return FALSE;
  // Numbering starts again with each document, so a second job on the same DC begins at page 1.
  pdev_of(pso)->pages = 0;
  write_job(pdev_of(pso), "doc " + narrow(pwszDocName) + "\n");
  return TRUE;
}

KEMARO_API BOOL DrvStartPage(SURFOBJ* pso) {
  record("drv DrvStartPage");
  if (fails("DrvStartPage")) return FALSE;
  TestPdev* pdev = pdev_of(pso);
  // The counter is raised before it is written, so the first page reads "page 1 at 600". A start
  // that fails returns earlier and uses up no number.
  write_job(pdev, "page " + std::to_string(++pdev->pages) + " at " + std::to_string(pdev->dpi) + "\n");
  return TRUE;
}

KEMARO_API BOOL DrvSendPage(SURFOBJ* pso) {
  record("drv DrvSendPage");
  if (fails("DrvSendPage")) return FALSE;
  write_job(pdev_of(pso), "sent " + std::to_string(pdev_of(pso)->pages) + "\n");
  return TRUE;
}

KEMARO_API BOOL DrvEndDoc(SURFOBJ* pso, FLONG fl) {
  record("drv DrvEndDoc flags=" + std::to_string(fl));
  if (fails("DrvEndDoc")) return FALSE;
  // An aborted document gets no end line, which is how the trace tells it from a finished one.
  if (!(fl & ED_ABORTDOC)) write_job(pdev_of(pso), "end\n");
  return TRUE;
}

KEMARO_API ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  std::string line = "drv DrvEscape " + hex(iEsc) + " in=" + std::to_string(cjIn) + " out=" + std::to_string(cjOut);
  // The escape being asked about is read only if the input holds its four bytes; the answer below
  // makes the same check and says 0 for shorter input.
  if (iEsc == QUERYESCSUPPORT && cjIn >= 4) line += " asked=" + hex(*static_cast<ULONG*>(pvIn));
  record(line + (pdev_of(pso) ? "" : " nopdev"));
  if (iEsc == QUERYESCSUPPORT) return cjIn >= 4 && supported(*static_cast<ULONG*>(pvIn)) ? 1 : 0;
  if (iEsc == kEcho) {
    // The input, reversed, into the output; the answer tells both sizes.
    auto* in = static_cast<const BYTE*>(pvIn);
    auto* out = static_cast<BYTE*>(pvOut);
    // Stops at the shorter of the two buffers. Input "abc" with two bytes of output gives "cb",
    // and the result is 3 * 1000 + 2 = 3002.
    for (ULONG i = 0; i < cjOut && i < cjIn; ++i) out[i] = in[cjIn - 1 - i];
    return cjIn * 1000 + cjOut;
  }
  return supported(iEsc) ? 1 : 0;
}

KEMARO_API VOID DrvDisableDriver() { record("drv DrvDisableDriver"); }

KEMARO_API BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  record("drv DrvEnableDriver version=" + hex(iEngineVersion) + " size=" + std::to_string(cj));
  // Refuses an engine older than the NT4 interface, or a structure too small for the fields
  // written below, before touching it.
  if (fails("DrvEnableDriver") || iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA))
    return FALSE;
  // DrvDisableDriver stays outside the table, as an export only.
  static DRVFN table[] = {
      {INDEX_DrvEnablePDEV, entry(DrvEnablePDEV)},
      {INDEX_DrvCompletePDEV, entry(DrvCompletePDEV)},
      {INDEX_DrvResetPDEV, entry(DrvResetPDEV)},
      {INDEX_DrvDisablePDEV, entry(DrvDisablePDEV)},
      {INDEX_DrvEnableSurface, entry(DrvEnableSurface)},
      {INDEX_DrvDisableSurface, entry(DrvDisableSurface)},
      {INDEX_DrvStartDoc, entry(DrvStartDoc)},
      {INDEX_DrvStartPage, entry(DrvStartPage)},
      {INDEX_DrvSendPage, entry(DrvSendPage)},
      {INDEX_DrvEndDoc, entry(DrvEndDoc)},
      {INDEX_DrvEscape, entry(DrvEscape)},
      {INDEX_DrvRealizeBrush, entry(DrvRealizeBrush)},
      {INDEX_DrvStrokePath, entry(DrvStrokePath)},
      {INDEX_DrvFillPath, entry(DrvFillPath)},
      {INDEX_DrvStrokeAndFillPath, entry(DrvStrokeAndFillPath)},
      {INDEX_DrvBitBlt, entry(DrvBitBlt)},
      {INDEX_DrvStretchBlt, entry(DrvStretchBlt)},
      {INDEX_DrvStretchBltROP, entry(DrvStretchBltROP)},
      {INDEX_DrvCopyBits, entry(DrvCopyBits)},
      {INDEX_DrvTextOut, entry(DrvTextOut)},
  };
  // The table is static because GDI uses it after this call has returned. Each entry carries its
  // own index, so the order is free, and the count follows from the array when an entry is added.
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  pded->c = sizeof table / sizeof table[0];
  pded->pdrvfn = table;
  return TRUE;
}

}  // extern "C"
