// Bit block transfers onto a printer DC (the gdi area's BitBlt, StretchBlt,
// PatBlt and FillRect hand a printer DC's calls here).
#pragma once

#include <optional>
#include <vector>

#include "gdi/gdi-brush.h"
#include "gdi/printer-dc.h"

namespace kemaro::platform::gdi {

// BitBlt / StretchBlt / PatBlt onto a printer DC: nullopt when `hdc` is no
// printer DC.
std::optional<BOOL> printer_bitblt(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs,
                                   DWORD rop);
std::optional<BOOL> printer_fill_rect(HDC hdc, const RECT& rect, HBRUSH hbr);

// With the DC's lock held.
BOOL printer_patblt(PrinterDc& dc, int x, int y, int w, int h, DWORD rop, const Brush* brush);
BOOL printer_fill_region(PrinterDc& dc, const std::vector<RECTL>& rects, const Brush* brush);
BOOL printer_blit_from_dc(PrinterDc& dc, int x, int y, int w, int h, HDC hdc_src, int xs, int ys, int ws, int hs,
                          DWORD rop);
int printer_blit_dib(PrinterDc& dc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, const void* bits,
                     const BITMAPINFO* info, UINT usage, DWORD rop);

}  // namespace kemaro::platform::gdi
