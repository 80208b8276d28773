// A printer interface DLL for the printer DC's tests. It answers
// DocumentPropertiesW with a small DEVMODE, and logs every document event
// GDI raises (printer-dc-test.log), answering as the test's settings say:
//   ui.answer.<EVENT>=n     the answer to that event (default 1)
//   ui.devmode=1            CREATEDCPRE / RESETDCPRE hand back a DEVMODE of
//                           their own (marker "FROMUI", 5 copies)
//   ui.enddocpre=addpage    ENDDOCPRE adds a page with StartPage / EndPage
//   ui.sleep_ms=n           every event waits that long (threads tests)
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "printer-dc-test-log.h"
#include "win/gdi-print.h"
#include "win/gdi.h"
#include "win/spooler.h"

using namespace printer_dc_test;

namespace {

constexpr WORD kDriverExtra = 16;
constexpr DWORD kDevModeSize = sizeof(DEVMODEW) + kDriverExtra;

const char* event_name(int event) {
  static const char* const names[] = {"?",        "CREATEDCPRE", "CREATEDCPOST", "RESETDCPRE", "RESETDCPOST",
                                      "STARTDOCPRE", "STARTPAGE",   "ENDPAGE",      "ENDDOCPRE",  "ABORTDOC",
                                      "DELETEDC", "ESCAPE",      "ENDDOCPOST",   "STARTDOCPOST"};
  return event >= 1 && event <= 13 ? names[event] : "?";
}

// A DEVMODE of this driver: the public part and 16 bytes of its own that
// start with `marker`.
DEVMODEW* make_devmode(const char* marker, short copies) {
  auto* dm = static_cast<DEVMODEW*>(std::calloc(1, kDevModeSize));
  std::memcpy(dm->dmDeviceName, u"Test", 4 * sizeof(WCHAR));
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = kDriverExtra;
  dm->dmFields = DM_COPIES | DM_ORIENTATION;
  dm->dmOrientation = 1;
  dm->dmCopies = copies;
  std::strncpy(reinterpret_cast<char*>(dm) + sizeof(DEVMODEW), marker, kDriverExtra - 1);
  return dm;
}

}  // namespace

KEMARO_API LONG DrvDocumentPropertySheets(struct _PROPSHEETUI_INFO* info, LPARAM lParam) {
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam);
  if (info || !header) return -1;
  if (header->fMode == 0 || !header->pdmOut) {
    header->cbOut = kDevModeSize;
    return static_cast<LONG>(kDevModeSize);
  }
  if (header->cbOut < kDevModeSize) return -1;
  DEVMODEW* dm = make_devmode("DEFAULT", 1);
  std::memcpy(header->pdmOut, dm, kDevModeSize);
  std::free(dm);
  return 1;
}

KEMARO_API int DrvDocumentEvent(HANDLE hPrinter, HDC hdc, int iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                PVOID pvOut) {
  const std::string name = event_name(iEsc);
  auto settings = read_settings();
  if (auto it = settings.find("ui.sleep_ms"); it != settings.end())
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(it->second.c_str())));
  int answer = 1;
  if (auto it = settings.find("ui.answer." + name); it != settings.end()) answer = std::atoi(it->second.c_str());

  std::string line = "ui " + name + (hdc ? " dc" : " nodc") + (hPrinter ? "" : " noprinter");
  switch (iEsc) {
    case DOCUMENTEVENT_CREATEDCPRE: {
      auto* in = static_cast<DOCEVENT_CREATEDCPRE*>(pvIn);
      line += " cb=" + std::to_string(cbIn) + " device=" + narrow(in->pszDevice) + " pdm=" +
              (in->pdm ? std::to_string(in->pdm->dmCopies) : std::string("none")) + " ic=" + std::to_string(in->bIC);
      if (settings["ui.devmode"] == "1" && answer == 1 && cbOut >= sizeof(PDEVMODEW))
        *static_cast<PDEVMODEW*>(pvOut) = make_devmode("FROMUI", 5);
      break;
    }
    case DOCUMENTEVENT_RESETDCPRE: {
      auto* in = *static_cast<PDEVMODEW*>(pvIn);
      line += " pdm=" + (in ? std::to_string(in->dmCopies) : std::string("none"));
      if (settings["ui.devmode"] == "1" && answer == 1 && cbOut >= sizeof(PDEVMODEW))
        *static_cast<PDEVMODEW*>(pvOut) = make_devmode("FROMUI", 6);
      break;
    }
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_RESETDCPOST: {
      // The DEVMODE handed out at the PRE event comes back to be freed.
      PDEVMODEW given = pvIn ? *static_cast<PDEVMODEW*>(pvIn) : nullptr;
      line += given ? " freed" : " none";
      std::free(given);
      break;
    }
    case DOCUMENTEVENT_STARTDOCPRE: {
      auto* info = *static_cast<DOCINFOW**>(pvIn);
      line += " doc=" + narrow(info ? info->lpszDocName : nullptr);
      break;
    }
    case DOCUMENTEVENT_STARTDOCPOST:
      line += " job=" + std::string(*static_cast<DWORD*>(pvIn) ? "yes" : "no");
      break;
    case DOCUMENTEVENT_ESCAPE: {
      auto* in = static_cast<DOCEVENT_ESCAPE*>(pvIn);
      char text[96];
      std::snprintf(text, sizeof text, " esc=0x%X in=%d out=%u", static_cast<unsigned>(in->iEscape), in->cjInput,
                    static_cast<unsigned>(cbOut));
      line += text;
      break;
    }
    default:
      break;
  }
  record(line);
  if (iEsc == DOCUMENTEVENT_ENDDOCPRE && settings["ui.enddocpre"] == "addpage") {
    // As the interface DLL does for a stamp on an added page: a page of its
    // own, started and ended from inside the event.
    int started = StartPage(hdc);
    int ended = EndPage(hdc);
    record("ui added page start=" + std::to_string(started > 0) + " end=" + std::to_string(ended > 0));
  }
  return answer;
}
