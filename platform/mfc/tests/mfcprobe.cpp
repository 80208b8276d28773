// A regular library for the tests: its application object notes what runs
// in a file of the data root ("init", "exit", ...), refuses to load when
// $MFCPROBE_REFUSE is set (after showing its string 101), and it starts
// worker threads that wait for a named event.
#include <win/mfc.h>

#include <cstdlib>
#include <fstream>

#include "kemaro/platform.h"

namespace {

void note(const char* what) { std::ofstream(kemaro::platform::data_root() / "mfcprobe.log", std::ios::app) << what << "\n"; }

class CProbeApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    note("init");
    if (std::getenv("MFCPROBE_REFUSE")) {
      AfxMessageBox(101);
      return FALSE;
    }
    return TRUE;
  }
  int ExitInstance() override {
    note("exit");
    return 0;
  }
};

CProbeApp theApp;

UINT wait_for_release(LPVOID) {
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, u"mfcprobe-release");
  if (release) {
    WaitForSingleObject(release, INFINITE);
    CloseHandle(release);
  }
  note("worker done");
  return 5;
}

}  // namespace

// Starts a worker that ends once the event "mfcprobe-release" is set.
KEMARO_API BOOL StartProbeWorker() { return AfxBeginThread(&wait_for_release, nullptr) != nullptr; }

KEMARO_API const WCHAR* ProbeAppName() { return AfxGetAppName(); }
