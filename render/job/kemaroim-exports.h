// The exports of the rendering library kemaroim, under the names GDI binds.
#pragma once

#include <windows.h>
#include <win/ddi.h>

// Declares the functions through which GDI drives the library as a printer graphics driver.
// DrvEnableDriver comes first and hands GDI the table of the other Drv functions. The DHPDEV that
// DrvEnablePDEV returns then identifies the device in later calls, and DrvEnableSurface gives that
// device the surface the drawing calls receive as a SURFOBJ. A document runs from DrvStartDoc
// through DrvStartPage and DrvSendPage for a page to DrvEndDoc. Teardown goes in reverse: surface,
// PDEV, driver. Parameter order and calling convention are fixed by the DDI, so a changed
// signature corrupts the call.
KEMARO_API BOOL WINAPI DllEntryPoint(HINSTANCE instance, DWORD reason, LPVOID reserved);

// cj is the size in bytes of the buffer at pded and limits what may be filled in. The function
// table it is made to point to must stay valid until DrvDisableDriver.
KEMARO_API BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded);
KEMARO_API VOID APIENTRY DrvDisableDriver();
KEMARO_API BOOL APIENTRY DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded);

// cjCaps and cjDevInfo bound what may be written to pdevcaps and pdi. A null result tells GDI that
// no device could be created.
KEMARO_API DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                         ULONG cjCaps, ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                         LPWSTR pwszDeviceName, HANDLE hDriver);
KEMARO_API VOID APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev);
// Both PDEVs exist during this call, so state that must survive a mode change within a document is
// carried over here, before the old one is disabled.
KEMARO_API BOOL APIENTRY DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew);
KEMARO_API VOID APIENTRY DrvDisablePDEV(DHPDEV dhpdev);
KEMARO_API HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev);
KEMARO_API VOID APIENTRY DrvDisableSurface(DHPDEV dhpdev);

KEMARO_API BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId);
KEMARO_API BOOL APIENTRY DrvStartPage(SURFOBJ* pso);
KEMARO_API BOOL APIENTRY DrvSendPage(SURFOBJ* pso);
// fl carries ED_ABORTDOC when the document is cancelled, so this call does not by itself mean that
// the job is complete.
KEMARO_API BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG fl);
KEMARO_API ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut);

KEMARO_API BOOL APIENTRY DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                   RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo,
                                   POINTL* pptlBrush, ROP4 rop4);
KEMARO_API BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                     RECTL* prclDest, POINTL* pptlSrc);
KEMARO_API BOOL APIENTRY DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                       XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                       RECTL* prclSrc, POINTL* pptlMask, ULONG iMode);
KEMARO_API BOOL APIENTRY DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                          XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                          RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                                          BRUSHOBJ* pbo, DWORD rop4);
KEMARO_API BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                       POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix);
KEMARO_API BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                     MIX mix, FLONG flOptions);
KEMARO_API BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                              BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                              POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions);
KEMARO_API BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                    RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                    MIX mix);
// Reached from inside a drawing call, when the driver asks the BRUSHOBJ for its realized brush,
// and not as a drawing step of its own.
KEMARO_API BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                         XLATEOBJ* pxlo, ULONG iHatch);

KEMARO_API PIFIMETRICS APIENTRY DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid);
KEMARO_API PVOID APIENTRY DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                                           ULONG_PTR* pid);
KEMARO_API LONG APIENTRY DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd,
                                          PVOID pv, ULONG cjSize);
KEMARO_API BOOL APIENTRY DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg,
                                               PVOID pvWidths, ULONG cGlyphs);
KEMARO_API ULONG APIENTRY DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* pfo);
