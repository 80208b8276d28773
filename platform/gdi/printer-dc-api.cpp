// ResetDCW, and what GetDeviceCaps answers on a printer DC.
#include "gdi/printer-dc.h"
#include "win/errors.h"

using namespace kemaro::platform::gdi;

// Looks up the printer DC, takes its lock and hands lpdm to reset_printer_dc while that lock is
// held. The DEVMODE goes on as it came, null included. A handle that is no printer DC, or one
// whose DC is closed, gives null with ERROR_INVALID_HANDLE.
HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
  auto dc = find_printer_dc(hdc);
  if (!dc) {
    // Other DCs have no DEVMODE to change.
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard lock(dc->lock);
  // Another thread may close the DC between the lookup and the lock, so the flag counts only once
  // the lock is held.
  if (dc->closed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reset_printer_dc(hdc, *dc, lpdm);
}

namespace kemaro::platform::gdi {

// Device measures come straight from the driver's GDIINFO, and the rest are fixed answers. An
// index with no case here gives 0.
int printer_caps(const PrinterDc& dc, int index) {
  const GDIINFO& info = dc.gdi_info;
  switch (index) {
    case DRIVERVERSION: return static_cast<int>(info.ulVersion);
    case TECHNOLOGY: return static_cast<int>(info.ulTechnology);
    case HORZSIZE: return static_cast<int>(info.ulHorzSize);
    case VERTSIZE: return static_cast<int>(info.ulVertSize);
    case HORZRES: return static_cast<int>(info.ulHorzRes);
    case VERTRES: return static_cast<int>(info.ulVertRes);
    case BITSPIXEL: return static_cast<int>(info.cBitsPixel);
    case PLANES: return static_cast<int>(info.cPlanes);
    case NUMBRUSHES: return -1;
    case NUMPENS: return -1;
    case NUMMARKERS: return 0;
    case NUMFONTS: return static_cast<int>(dc.dev_info.cFonts);
    case NUMCOLORS: return static_cast<int>(info.ulNumColors);
    case PDEVICESIZE: return 0;
    // The engine draws every curve, line and polygon the driver does not:
    // GDI answers all of them.
    case CURVECAPS: return 0x01FF;
    case LINECAPS: return 0x00FE;
    case POLYGONALCAPS: return 0x00FF;
    case TEXTCAPS: return static_cast<int>(info.flTextCaps);
    case CLIPCAPS: return 1;  // CP_RECTANGLE
    // The blit bits are fixed, since the engine does the blits a driver leaves out. Of the
    // driver's own flRaster, the mask lets only RC_BANDING through.
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (info.flRaster & RC_BANDING);
    case ASPECTX: return static_cast<int>(info.ulAspectX);
    case ASPECTY: return static_cast<int>(info.ulAspectY);
    case ASPECTXY: return static_cast<int>(info.ulAspectXY);
    case LOGPIXELSX: return static_cast<int>(info.ulLogPixelsX);
    case LOGPIXELSY: return static_cast<int>(info.ulLogPixelsY);
    case SIZEPALETTE: return 0;
    case NUMRESERVED: return 0;
    // Depths of 24 and more answer 24, so 32 bits per pixel gives 24. Below that it is bits times
    // planes: 1 bit on 4 planes gives 4.
    case COLORRES: return info.cBitsPixel >= 24 ? 24 : static_cast<int>(info.cBitsPixel * info.cPlanes);
    case PHYSICALWIDTH: return info.szlPhysSize.cx;
    case PHYSICALHEIGHT: return info.szlPhysSize.cy;
    case PHYSICALOFFSETX: return info.ptlPhysOffset.x;
    case PHYSICALOFFSETY: return info.ptlPhysOffset.y;
    case SCALINGFACTORX: return 0;
    case SCALINGFACTORY: return 0;
    case VREFRESH: return 0;
    case DESKTOPVERTRES: return static_cast<int>(info.ulVertRes);
    case DESKTOPHORZRES: return static_cast<int>(info.ulHorzRes);
    case BLTALIGNMENT: return static_cast<int>(info.ulBltAlignment);
    case SHADEBLENDCAPS: return static_cast<int>(info.flShadeBlend);
    default: return 0;
  }
}

}  // namespace kemaro::platform::gdi
