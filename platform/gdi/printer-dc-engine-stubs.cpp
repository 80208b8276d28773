// Stand-ins for the engine services the printer DC needs, until the DDI
// engine's own definitions are linked in: every definition here is weak, so
// the engine's replace them.
#include <map>

#include "gdi/ddi-objects.h"

namespace {
// Each handle given out here is the address of a small heap record, cast to the handle type, so it
// stays good until the matching delete call frees it. A device record holds the driver's PDEV, and
// a surface record holds a SURFOBJ with its hook flags. The device must have its PDEV before a
// surface is associated with it, since EngAssociateSurface copies the PDEV into the surface.
struct StubDevice {
  DHPDEV pdev = nullptr;
};
struct StubSurface {
  SURFOBJ so{};
  FLONG hooks = 0;
};
}  // namespace

namespace kemaro::platform::ddi {
__attribute__((weak)) HDEV create_device(const DRVFN*, ULONG) { return reinterpret_cast<HDEV>(new StubDevice); }
__attribute__((weak)) void set_device_pdev(HDEV hdev, DHPDEV dhpdev) {
  reinterpret_cast<StubDevice*>(hdev)->pdev = dhpdev;
}
__attribute__((weak)) DHPDEV device_pdev(HDEV hdev) { return reinterpret_cast<StubDevice*>(hdev)->pdev; }
__attribute__((weak)) void delete_device(HDEV hdev) { delete reinterpret_cast<StubDevice*>(hdev); }
__attribute__((weak)) FLONG surface_hooks(HSURF hsurf) {
  return hsurf ? reinterpret_cast<StubSurface*>(hsurf)->hooks : 0;
}
}  // namespace kemaro::platform::ddi

extern "C" {
__attribute__((weak)) HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG format) {
  auto* surface = new StubSurface;
  surface->so.dhsurf = dhsurf;
  // The record's own address serves as the handle, so casting an HSURF back gives the record.
  surface->so.hsurf = reinterpret_cast<HSURF>(surface);
  surface->so.sizlBitmap = sizl;
  surface->so.iBitmapFormat = format;
  surface->so.iType = STYPE_DEVICE;
  return surface->so.hsurf;
}
__attribute__((weak)) BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG hooks) {
  auto* surface = reinterpret_cast<StubSurface*>(hsurf);
  surface->so.hdev = hdev;
  // Copied once: a later set_device_pdev does not reach this surface.
  surface->so.dhpdev = kemaro::platform::ddi::device_pdev(hdev);
  surface->hooks = hooks;
  return TRUE;
}
__attribute__((weak)) BOOL APIENTRY EngDeleteSurface(HSURF hsurf) {
  delete reinterpret_cast<StubSurface*>(hsurf);
  return TRUE;
}
// The SURFOBJ sits inside the record. Locking counts nothing, and the pointer dies with
// EngDeleteSurface.
__attribute__((weak)) SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf) {
  return hsurf ? &reinterpret_cast<StubSurface*>(hsurf)->so : nullptr;
}
__attribute__((weak)) VOID APIENTRY EngUnlockSurface(SURFOBJ*) {}
__attribute__((weak)) HPALETTE APIENTRY EngCreatePalette(ULONG, ULONG, ULONG*, FLONG, FLONG, FLONG) {
  // The colours are not kept; the int just gives each palette a distinct handle to delete.
  return reinterpret_cast<HPALETTE>(new int);
}
__attribute__((weak)) BOOL APIENTRY EngDeletePalette(HPALETTE hpal) {
  delete reinterpret_cast<int*>(hpal);
  return TRUE;
}
}
