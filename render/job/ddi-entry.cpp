// The exports of kemaroim. Each writes its trace entry line, calls its
// implementation, writes its result line and returns the result unchanged.
#include "kemaroim-exports.h"

#include "driver-enable.h"
#include "pdev-impl.h"

#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/trace-log.h>

#include <cstdint>

namespace {

// Pointer results are traced through the 32-bit "0x%08X" conversion.
DWORD Low32(const void* pointer) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer)); }

// A DHPDEV is the Pdev's own address, as DrvEnablePDEV hands it out. The cast looks nothing up and
// checks nothing, so a null handle reaches the implementation as a null Pdev.
Pdev* AsPdev(DHPDEV dhpdev) { return reinterpret_cast<Pdev*>(dhpdev); }

// The result line; writing it leaves the caller the error the entry point
// set.
template <class... Args>
void TraceResult(LPCWSTR format, Args... args) {
  // The error is read before the trace call and put back after it, so whatever the logging does to
  // the thread's last error stays hidden from GDI. A call placed above this read could replace the
  // value that is meant to survive.
  const DWORD error = GetLastError();
  TraceMessage(format, args...);
  SetLastError(error);
}

}  // namespace

// ---- Module entry ----------------------------------------------------------------------------

KEMARO_API BOOL WINAPI DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  // Only process attach and detach do any work; thread notifications reach the default branch. The
  // loader lock is held during these calls, so nothing added here may wait for another thread or
  // load libraries freely.
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // The instance is kept for EnableDriverImpl, which passes it to InitModulePaths again when
      // the driver is enabled a second time within the same load.
      RememberModuleInstance(instance);
      InitModulePaths(instance, nullptr);
      break;
    case DLL_PROCESS_DETACH:
      // DisableDriverImpl makes this same call, so it can run twice in one load: once when the
      // driver is disabled and once more here.
      ForceUnloadResourceModule();
      break;
    default:
      break;
  }
  // The loader looks at this value only on process attach, where FALSE would fail the load. It is
  // TRUE whatever happened above.
  return TRUE;
}

// The module loader runs a library's DllMain; it is the entry point.
KEMARO_API BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return DllEntryPoint(instance, reason, reserved);
}

// ---- Driver ------------------------------------------------------------------------------------

KEMARO_API BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  // A refusal comes back as FALSE with ERROR_BAD_DRIVER_LEVEL set, for instance when cj is below
  // 16. On success pded points at the static function table through which GDI reaches the drawing,
  // page and font entries below.
  TraceEnter(u"DrvEnableDriver");
  BOOL result = EnableDriverImpl(iEngineVersion, cj, pded);
  TraceResult(u"DrvEnableDriver RetValue = %d", result);
  return result;
}

// The function table has no slot for this entry point, nor for DrvEnableDriver and
// DrvQueryDriverInfo; these three are reached by their export names, which therefore must not
// change.
KEMARO_API VOID APIENTRY DrvDisableDriver() {
  TraceEnter(u"DrvDisableDriver");
  DisableDriverImpl();
  TraceResult(u"DrvDisableDriver");
}

// Works as the usual size query: with cbBuf 0 the implementation stores 4 in pcbNeeded and returns
// FALSE with ERROR_INSUFFICIENT_BUFFER, and a second call with 4 bytes receives the DWORD 1. A
// mode other than DRVQUERY_USERMODE fails before pcbNeeded is written.
KEMARO_API BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  TraceEnter(u"DrvQueryDriverInfo");
  BOOL result = QueryDriverInfoImpl(dwMode, pBuffer, cbBuf, pcbNeeded);
  TraceResult(u"DrvQueryDriverInfo RetValue = %d", result);
  return result;
}

// ---- PDEV --------------------------------------------------------------------------------------

KEMARO_API DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                         ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                         LPWSTR pwszDeviceName, HANDLE hDriver) {
  // The reset comes before TraceEnter so that the entry line of this call is already written under
  // the reset configuration. No other entry point resets it.
  ResetTraceConfig();
  TraceEnter(u"DrvEnablePDEV");
  Pdev* pdev = EnablePdevImpl(pdm, pwszLogAddress, cPat, phsurfPatterns, cjCaps, pdevcaps, cjDevInfo, pdi, hdev,
                              pwszDeviceName, hDriver);
  // Only the trace shortens the pointer: on a 64-bit build 0x000001F2A0B0C0D0 is logged as
  // 0xA0B0C0D0, while GDI gets the full value. Failure shows as 0x00000000.
  TraceResult(u"DrvEnablePDEV RetValue = 0x%08X", Low32(pdev));
  // From here on GDI passes this address back as dhpdev, and AsPdev turns it into a Pdev again.
  // The object must therefore stay at the same address until DrvDisablePDEV.
  return reinterpret_cast<DHPDEV>(pdev);
}

// GDI calls this once the device is installed, and hdev is its own handle for it, the one Eng
// functions expect. There is no result, so the closing trace line carries no value.
KEMARO_API VOID APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  TraceEnter(u"DrvCompletePDEV");
  CompletePdevImpl(AsPdev(dhpdev), hdev);
  TraceResult(u"DrvCompletePDEV");
}

// GDI calls this when an application resets its device context, while both PDEVs exist, so that
// state can move from the old one to the new. The order of the two arguments decides the
// direction.
KEMARO_API BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  TraceEnter(u"DrvResetPDEV");
  BOOL result = ResetPdevImpl(AsPdev(dhpdevOld), AsPdev(dhpdevNew));
  TraceResult(u"DrvResetPDEV RetValue = %d", result);
  return result;
}

// The last call for a PDEV: GDI has disabled its surface by now and does not use the handle
// afterwards.
KEMARO_API VOID APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
  TraceEnter(u"DrvDisablePDEV");
  DisablePdevImpl(AsPdev(dhpdev));
  TraceResult(u"DrvDisablePDEV");
}

// An HSURF is a handle and zero means failure. Like the pointer results it is traced by its low 32
// bits only and returned whole.
KEMARO_API HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
  TraceEnter(u"DrvEnableSurface");
  HSURF surface = EnableSurfaceImpl(AsPdev(dhpdev));
  TraceResult(u"DrvEnableSurface RetValue = 0x%08X", Low32(surface));
  return surface;
}

// Counterpart of DrvEnableSurface, called before DrvDisablePDEV, so the Pdev behind the handle
// still exists here.
KEMARO_API VOID APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
  TraceEnter(u"DrvDisableSurface");
  DisableSurfaceImpl(AsPdev(dhpdev));
  TraceResult(u"DrvDisableSurface");
}

// ---- Document and pages ------------------------------------------------------------------------

KEMARO_API BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  // From here to DrvEndDoc the calls carry a SURFOBJ instead of a DHPDEV, so AsPdev plays no part
  // and the implementation has to find the PDEV through the surface.
  TraceEnter(u"DrvStartDoc");
  BOOL result = StartDocImpl(pso, pwszDocName, dwJobId);
  TraceResult(u"DrvStartDoc RetValue = %d", result);
  return result;
}

KEMARO_API BOOL APIENTRY DrvStartPage(SURFOBJ* pso) {
  TraceEnter(u"DrvStartPage");
  BOOL result = StartPageImpl(pso);
  TraceResult(u"DrvStartPage RetValue = %d", result);
  return result;
}

// GDI calls this when a page's drawing is complete; DrvStartPage opens the next one.
KEMARO_API BOOL APIENTRY DrvSendPage(SURFOBJ* pso) {
  TraceEnter(u"DrvSendPage");
  BOOL result = SendPageImpl(pso);
  TraceResult(u"DrvSendPage RetValue = %d", result);
  return result;
}

// GDI also ends a cancelled job through this call and then sets ED_ABORTDOC in fl, so the flags
// have to reach the implementation unchanged.
KEMARO_API BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG fl) {
  TraceEnter(u"DrvEndDoc");
  BOOL result = EndDocImpl(pso, fl);
  TraceResult(u"DrvEndDoc RetValue = %d", result);
  return result;
}

KEMARO_API ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  TraceEnter(u"DrvEscape");
  ULONG result = EscapeDispatch(pso, iEsc, cjIn, pvIn, cjOut, pvOut);
  // The cast makes negative status values readable: 0xFFFFFFFF is traced as -1. The caller still
  // receives the unsigned result.
  TraceResult(u"DrvEscape RetValue = %ld", static_cast<LONG>(result));
  return result;
}

// ---- Drawing -----------------------------------------------------------------------------------

KEMARO_API BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                                   POINTL* pptlBrush, ROP4 rop4) {
  TraceEnter(u"DrvBitBlt");
  BOOL result = BitBltImpl(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
  TraceResult(u"DrvBitBlt RetValue = %d", result);
  return result;
}

KEMARO_API BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                     RECTL* prclDest, POINTL* pptlSrc) {
  TraceEnter(u"DrvCopyBits");
  BOOL result = CopyBitsImpl(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
  TraceResult(u"DrvCopyBits RetValue = %d", result);
  return result;
}

KEMARO_API BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                       XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                       RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  TraceEnter(u"DrvStretchBlt");
  BOOL result =
      StretchBltImpl(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
  TraceResult(u"DrvStretchBlt RetValue = %d", result);
  return result;
}

KEMARO_API BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                          XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                          RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                                          BRUSHOBJ* pbo, DWORD rop4) {
  TraceEnter(u"DrvStretchBltROP");
  // Starting from FALSE lets a rejected call run on to the common result line, so every entry line
  // in the trace keeps its partner.
  BOOL result = FALSE;
  // The source rectangle is dereferenced just below and so has to be present. The other pointers
  // go to BltCore as GDI gave them, null or not.
  if (!psoDest || !prclSrc) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else {
    // BltCore takes a source point besides the source rectangle, and this is the rectangle's
    // upper-left corner: {10, 20, 110, 70} gives (10, 20). It is a local variable, so its address
    // is good only until BltCore returns.
    POINTL sourcePoint{prclSrc->left, prclSrc->top};
    result = BltCore(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, &sourcePoint, pptlMask, pbo, pptlHTOrg,
                     static_cast<ROP4>(rop4));
  }
  TraceResult(u"DrvStretchBltROP RetValue = %d", result);
  return result;
}

KEMARO_API BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                       POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  TraceEnter(u"DrvStrokePath");
  BOOL result = StrokePathImpl(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
  TraceResult(u"DrvStrokePath RetValue = %d", result);
  return result;
}

KEMARO_API BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                     MIX mix, FLONG flOptions) {
  TraceEnter(u"DrvFillPath");
  BOOL result = FillPathImpl(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
  TraceResult(u"DrvFillPath RetValue = %d", result);
  return result;
}

// One brush origin serves both the stroke and the fill brush, whereas the separate stroke and fill
// entry points each receive their own.
KEMARO_API BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                              BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                              POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
  TraceEnter(u"DrvStrokeAndFillPath");
  BOOL result =
      StrokeAndFillPathImpl(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
  TraceResult(u"DrvStrokeAndFillPath RetValue = %d", result);
  return result;
}

KEMARO_API BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                    RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                    MIX mix) {
  TraceEnter(u"DrvTextOut");
  BOOL result = TextOutImpl(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  TraceResult(u"DrvTextOut RetValue = %d", result);
  return result;
}

// GDI calls this from inside BRUSHOBJ_pvGetRbrush, so its two trace lines can stand between the
// entry and result lines of the drawing call that asked for the brush.
KEMARO_API BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                         XLATEOBJ* pxlo, ULONG iHatch) {
  TraceEnter(u"DrvRealizeBrush");
  BOOL result = RealizeBrushImpl(pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch);
  TraceResult(u"DrvRealizeBrush RetValue = %d", result);
  return result;
}

// ---- Fonts -------------------------------------------------------------------------------------

KEMARO_API PIFIMETRICS APIENTRY DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) {
  // The font entry points pass dhpdev on as the raw handle, without AsPdev; their implementations
  // are declared to take it that way.
  TraceEnter(u"DrvQueryFont");
  PIFIMETRICS result = QueryFontImpl(dhpdev, iFile, iFace, pid);
  TraceResult(u"DrvQueryFont RetValue = 0x%08X", Low32(result));
  return result;
}

KEMARO_API PVOID APIENTRY DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                                           ULONG_PTR* pid) {
  TraceEnter(u"DrvQueryFontTree");
  PVOID result = QueryFontTreeImpl(dhpdev, iFile, iFace, iMode, pid);
  TraceResult(u"DrvQueryFontTree RetValue = 0x%08X", Low32(result));
  return result;
}

// The result is a signed byte count or status, which is why it is traced with %ld and no cast;
// GDI's error value FD_ERROR has all bits set and appears as -1.
KEMARO_API LONG APIENTRY DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd,
                                          PVOID pv, ULONG cjSize) {
  TraceEnter(u"DrvQueryFontData");
  LONG result = QueryFontDataImpl(dhpdev, pfo, iMode, hg, pgd, pv, cjSize);
  TraceResult(u"DrvQueryFontData RetValue = %ld", result);
  return result;
}

KEMARO_API BOOL APIENTRY DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg,
                                               PVOID pvWidths, ULONG cGlyphs) {
  TraceEnter(u"DrvQueryAdvanceWidths");
  BOOL result = QueryAdvanceWidthsImpl(dhpdev, pfo, iMode, phg, pvWidths, cGlyphs);
  TraceResult(u"DrvQueryAdvanceWidths RetValue = %d", result);
  return result;
}

KEMARO_API ULONG APIENTRY DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo) {
  TraceEnter(u"DrvGetGlyphMode");
  // The one entry point without an implementation call: the answer is the same for any PDEV and
  // font, and neither argument is read. FO_GLYPHBITS asks GDI to cache glyphs as bitmaps.
  ULONG result = FO_GLYPHBITS;
  TraceResult(u"DrvGetGlyphMode RetValue = %ld", static_cast<LONG>(result));
  return result;
}
