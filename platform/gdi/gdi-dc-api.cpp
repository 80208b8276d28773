// CreateDCW for the display, memory DCs, and the state a DC keeps.
#include <string_view>

#include "gdi/gdi-dc.h"
#include "gdi/gdi-device-caps.h"
#include "gdi/printer-dc.h"

using namespace kemaro::platform::gdi;

namespace {

// Driver names are compared without regard to case, as Windows does.
bool is_display(LPCWSTR name) {
  if (!name) return false;
  constexpr std::u16string_view kDisplay = u"DISPLAY";
  size_t i = 0;
  for (; name[i] && i < kDisplay.size(); ++i) {
    WCHAR c = name[i];
    if (c >= u'a' && c <= u'z') c = static_cast<WCHAR>(c - u'a' + u'A');
    if (c != kDisplay[i]) return false;
  }
  return i == kDisplay.size() && !name[i];
}

template <typename F>
auto with_dc(HDC hdc, auto failure, F&& f) {
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return static_cast<decltype(f(*dc))>(failure);
  return f(*dc);
}

}  // namespace

namespace {

// "DISPLAY" as the driver, or as the device with no driver, is the display.
bool names_display(LPCWSTR driver, LPCWSTR device) {
  return is_display(driver) || (driver == nullptr && is_display(device));
}

}  // namespace

HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
  // Any other name is a spooler printer's.
  if (!names_display(pwszDriver, pwszDevice)) return create_printer_dc(pwszDriver, pwszDevice, pdm, false);
  GdiLock lock(gdi_mutex());
  if (!screen_bitmap()) return nullptr;
  return static_cast<HDC>(insert_object(make_dc(Kind::dc)));
}

HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
  // An information context of the display is a display DC.
  if (names_display(pszDriver, pszDevice)) return CreateDCW(pszDriver, pszDevice, pszPort, pdm);
  return create_printer_dc(pszDriver, pszDevice, pdm, true);
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  GdiLock lock(gdi_mutex());
  // NULL means the screen; any other DC must be one of ours.
  if (hdc && !lookup_as<DeviceContext>(hdc)) return nullptr;
  return static_cast<HDC>(insert_object(make_dc(Kind::memory_dc)));
}

BOOL WINAPI DeleteDC(HDC hdc) {
  // A printer DC first ends its work with its libraries, outside the lock.
  if (auto printer = find_printer_dc(hdc)) return delete_printer_dc(hdc, printer);
  GdiLock lock(gdi_mutex());
  auto dc = lookup_as<DeviceContext>(hdc);
  if (!dc) return FALSE;
  // What was selected is free again; the caller still owns it.
  reselect(dc->bitmap, std::shared_ptr<Bitmap>());
  reselect(dc->brush, std::shared_ptr<Brush>());
  reselect(dc->palette, std::shared_ptr<Palette>());
  reselect(dc->pen, std::shared_ptr<GdiObject>());
  reselect(dc->font, std::shared_ptr<GdiObject>());
  remove_object(hdc);
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  // Memory DCs answer for the display they are compatible with, printer
  // DCs from their driver's description.
  return with_dc(hdc, 0, [&](DeviceContext& dc) {
    if (auto* printer = dynamic_cast<PrinterDc*>(&dc)) return printer_caps(*printer, index);
    return display_caps(index);
  });
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  return with_dc(hdc, CLR_INVALID, [&](DeviceContext& dc) {
    const COLORREF old = dc.text_colour;
    dc.text_colour = color & 0x00FFFFFF;
    return old;
  });
}

COLORREF WINAPI GetTextColor(HDC hdc) {
  return with_dc(hdc, CLR_INVALID, [&](DeviceContext& dc) { return dc.text_colour; });
}

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
  return with_dc(hdc, CLR_INVALID, [&](DeviceContext& dc) {
    const COLORREF old = dc.bk_colour;
    dc.bk_colour = color & 0x00FFFFFF;
    return old;
  });
}

COLORREF WINAPI GetBkColor(HDC hdc) {
  return with_dc(hdc, CLR_INVALID, [&](DeviceContext& dc) { return dc.bk_colour; });
}

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
  return with_dc(hdc, 0, [&](DeviceContext& dc) {
    if (mode < BLACKONWHITE || mode > HALFTONE) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const int old = dc.stretch_mode;
    dc.stretch_mode = mode;
    return old;
  });
}

int WINAPI GetStretchBltMode(HDC hdc) {
  return with_dc(hdc, 0, [&](DeviceContext& dc) { return dc.stretch_mode; });
}
