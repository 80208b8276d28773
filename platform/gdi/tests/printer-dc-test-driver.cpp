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

struct TestPdev {
  HANDLE printer = nullptr;
  HDEV device = nullptr;
  HSURF surface = nullptr;
  HPALETTE palette = nullptr;
  LONG dpi = 600;
  int pages = 0;
  std::string marker;  // the DEVMODE's private part
};

TestPdev* pdev_of(SURFOBJ* so) { return so ? reinterpret_cast<TestPdev*>(so->dhpdev) : nullptr; }

bool fails(const char* name) { return setting(std::string("drv.fail.") + name) == "1"; }

void write_job(TestPdev* pdev, const std::string& text) {
  if (!pdev) return;
  DWORD written = 0;
  WritePrinter(pdev->printer, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()), &written);
}

std::string hex(ULONG value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

// Escapes this library supports: the private range of the package and an
// echo escape for the tests.
constexpr ULONG kEcho = 0x7000;
bool supported(ULONG escape) { return (escape >= 0x5001 && escape <= 0x502B) || escape == 0x5100 || escape == kEcho; }

// A table entry: through void*, as an entry point's type is its index's.
template <typename F>
PFN entry(F f) {
  return reinterpret_cast<PFN>(reinterpret_cast<void*>(f));
}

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
    pdev->marker = std::string(reinterpret_cast<const char*>(pdm) + pdm->dmSize,
                               strnlen(reinterpret_cast<const char*>(pdm) + pdm->dmSize, pdm->dmDriverExtra));
    if ((pdm->dmFields & DM_PRINTQUALITY) && pdm->dmPrintQuality > 0) pdev->dpi = pdm->dmPrintQuality;
    devmode = pdev->marker + " copies=" + std::to_string(pdm->dmCopies) +
              " size=" + std::to_string(pdm->dmSize + pdm->dmDriverExtra);
  }
  record("drv DrvEnablePDEV devmode=" + devmode + " device=" + narrow(pwszDeviceName) +
         " printer=" + (hDriver ? "yes" : "no") + " patterns=" + std::to_string(cPat) +
         " caps=" + std::to_string(cjCaps) + " devinfo=" + std::to_string(cjDevInfo));
  if (fails("DrvEnablePDEV")) {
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
  info.ulVertRes = static_cast<ULONG>(pdev->dpi * 21 / 2);
  info.cBitsPixel = 24;
  info.cPlanes = 1;
  info.ulNumColors = 16;
  info.ulLogPixelsX = info.ulLogPixelsY = static_cast<ULONG>(pdev->dpi);
  info.flTextCaps = 0x19F7;
  info.ulAspectX = info.ulAspectY = static_cast<ULONG>(pdev->dpi);
  info.ulAspectXY = static_cast<ULONG>(pdev->dpi * 1414 / 1000);
  info.ptlPhysOffset = {pdev->dpi / 4, pdev->dpi / 4};
  info.szlPhysSize = {pdev->dpi * 17 / 2, pdev->dpi * 11};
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
  pdev->device = hdev;
}

KEMARO_API HSURF DrvEnableSurface(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<TestPdev*>(dhpdev);
  record("drv DrvEnableSurface");
  if (fails("DrvEnableSurface")) return nullptr;
  SIZEL size{pdev->dpi * 8, pdev->dpi * 21 / 2};
  pdev->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), size, BMF_24BPP);
  std::string hooks = setting("drv.hooks");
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
  new_pdev->pages = old_pdev->pages;  // the job goes on in the new PDEV
  return TRUE;
}

KEMARO_API BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  record("drv DrvStartDoc doc=" + narrow(pwszDocName) + " job=" + (dwJobId ? "yes" : "no") +
         " pdev=" + (pdev_of(pso) ? "yes" : "no"));
  if (fails("DrvStartDoc")) return FALSE;
  pdev_of(pso)->pages = 0;
  write_job(pdev_of(pso), "doc " + narrow(pwszDocName) + "\n");
  return TRUE;
}

KEMARO_API BOOL DrvStartPage(SURFOBJ* pso) {
  record("drv DrvStartPage");
  if (fails("DrvStartPage")) return FALSE;
  TestPdev* pdev = pdev_of(pso);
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
  if (!(fl & ED_ABORTDOC)) write_job(pdev_of(pso), "end\n");
  return TRUE;
}

KEMARO_API ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  std::string line = "drv DrvEscape " + hex(iEsc) + " in=" + std::to_string(cjIn) + " out=" + std::to_string(cjOut);
  if (iEsc == QUERYESCSUPPORT && cjIn >= 4) line += " asked=" + hex(*static_cast<ULONG*>(pvIn));
  record(line + (pdev_of(pso) ? "" : " nopdev"));
  if (iEsc == QUERYESCSUPPORT) return cjIn >= 4 && supported(*static_cast<ULONG*>(pvIn)) ? 1 : 0;
  if (iEsc == kEcho) {
    // The input, reversed, into the output; the answer tells both sizes.
    auto* in = static_cast<const BYTE*>(pvIn);
    auto* out = static_cast<BYTE*>(pvOut);
    for (ULONG i = 0; i < cjOut && i < cjIn; ++i) out[i] = in[cjIn - 1 - i];
    return cjIn * 1000 + cjOut;
  }
  return supported(iEsc) ? 1 : 0;
}

KEMARO_API VOID DrvDisableDriver() { record("drv DrvDisableDriver"); }

KEMARO_API BOOL DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  record("drv DrvEnableDriver version=" + hex(iEngineVersion) + " size=" + std::to_string(cj));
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
  };
  pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  pded->c = sizeof table / sizeof table[0];
  pded->pdrvfn = table;
  return TRUE;
}

}  // extern "C"
