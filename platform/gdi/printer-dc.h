// The printer device context: a DC on a spooler printer that drives the
// printer's rendering library (its driver file) through the DDI, as GDI
// does, and raises the document events of its printer interface DLL (its
// configuration file).
//
// Locking: a printer DC's calls into the driver and the interface DLL run
// under the DC's own recursive lock, never under the area's lock, so that
// the libraries may call GDI again (the interface DLL starts a page from
// inside ENDDOCPRE, the driver calls the engine) and DCs of other threads go
// on meanwhile. The area's lock is taken only for short looks at the
// objects selected into the DC.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gdi/ddi-objects.h"
#include "gdi/gdi-dc.h"
#include "win/gdi-draw.h"
#include "win/ddi.h"
#include "win/gdi-print.h"
#include "win/modules.h"

namespace kemaro::platform::gdi {

// The DDI entry points by the index GDI knows them by (INDEX_ numbers).
using DdiFunction = PFN;
inline constexpr ULONG kDdiIndexes = 128;

// A rendering library loaded for printer DCs: one per driver file, shared by
// every DC that uses it, disabled (DrvDisableDriver) and freed when the last
// of them goes.
struct RenderingLibrary {
  std::u16string path;
  HMODULE module = nullptr;
  std::array<DdiFunction, kDdiIndexes> functions{};
  std::vector<DRVFN> table;  // the driver's DRVFN table, for the engine's devices
  int users = 0;

  template <typename F>
  F get(ULONG index) const {
    // Through void*: an entry point has the type its index says.
    return index < kDdiIndexes ? reinterpret_cast<F>(reinterpret_cast<void*>(functions[index])) : nullptr;
  }
};

// A device font of the DC's driver, as DrvQueryFont describes it.
struct DeviceFace {
  ULONG index = 0;        // the driver's 1-based iFace
  std::vector<BYTE> ifi;  // a copy of its IFIMETRICS with the names
  std::u16string face, family;
};

class PrinterDc : public DeviceContext {
 public:
  PrinterDc() : DeviceContext(Kind::dc) {}

  // Serialises the DC's calls into its libraries (see above).
  std::recursive_mutex lock;

  bool information_only = false;  // made by CreateICW: no documents, no drawing
  std::u16string printer_name;
  HANDLE printer = nullptr;  // GDI's spooler handle: hDriver of the PDEV, hPrinter of the events
  std::shared_ptr<RenderingLibrary> driver;
  HMODULE ui_module = nullptr;
  PFN_DrvDocumentEvent document_event = nullptr;

  // The DEVMODE the PDEV was enabled with (the driver may change it).
  std::vector<BYTE> devmode;
  DHPDEV pdev = nullptr;
  HDEV device = nullptr;  // GDI's side of the PDEV, for the engine
  HSURF surface = nullptr;
  SURFOBJ* surface_object = nullptr;  // the surface, locked while the DC has it
  GDIINFO gdi_info{};
  DEVINFO dev_info{};

  enum class State { idle, document, page } state = State::idle;
  DWORD job = 0;
  bool job_failed = false;  // a page call failed: EndDoc ends the job as aborted
  bool closed = false;      // DeleteDC ran: every later call fails

  // Drawing: the path BeginPath is building (the drawing state and the
  // states SaveDC kept are DeviceContext's).
  bool path_open = false;   // between BeginPath and EndPath
  bool path_ready = false;  // EndPath closed it: StrokePath and FillPath take it
  bool path_move_pending = true;  // the next line starts a new figure
  std::vector<ddi::PathFigure> path;

  // The driver's device fonts (DEVINFO cFonts of them), asked for on first
  // use and again after a new PDEV.
  std::vector<DeviceFace> device_faces;
  bool device_faces_loaded = false;

  template <typename F>
  F ddi(ULONG index) const {
    return driver ? driver->get<F>(index) : nullptr;
  }

  // Raises a document event in the interface DLL: its answer, or
  // DOCUMENTEVENT_UNSUPPORTED when the DLL has no DrvDocumentEvent.
  int event(HDC hdc, int code, ULONG cb_in, PVOID in, ULONG cb_out, PVOID out);
};

// The printer DC behind a handle, or null (any other DC or handle).
std::shared_ptr<PrinterDc> find_printer_dc(HDC hdc);

// CreateDCW / CreateICW for a spooler printer; null with the last error set.
HDC create_printer_dc(LPCWSTR driver, LPCWSTR device, const DEVMODEW* devmode, bool information_only);
// DeleteDC of a printer DC.
BOOL delete_printer_dc(HDC hdc, const std::shared_ptr<PrinterDc>& dc);
// ResetDCW of a printer DC (its lock held): hdc, or null when the event or
// the driver refused, the DC keeping its old PDEV.
HDC reset_printer_dc(HDC hdc, PrinterDc& dc, const DEVMODEW* devmode);
// Ends the running document as aborted (its lock held): ABORTDOC,
// DrvEndDoc(ED_ABORTDOC), the spooler job deleted.
void abort_document(HDC hdc, PrinterDc& dc);
// GetDeviceCaps of a printer DC: from its GDIINFO and DEVINFO.
int printer_caps(const PrinterDc& dc, int index);

}  // namespace kemaro::platform::gdi
