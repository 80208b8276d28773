// CAddrResApp: the resolver's application object. Loading the library
// starts Windows Sockets 1.1 and creates the process-wide locks; unloading
// it frees the NetWare client and the locks.
#include "host-lookup.h"
#include "netware-client.h"
#include "portaddr-strings.h"
#include "win/mfc.h"

namespace {

class CAddrResApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    portaddr::InitRunningThreadLock();
    portaddr::InitNetWareClientLock();
    if (!AfxSocketInit()) {
      AfxMessageBox(IDS_SOCKET_INIT_FAILED, MB_OK);
      return FALSE;
    }
    return TRUE;
  }

  int ExitInstance() override {
    portaddr::FreeNetWareClient();
    portaddr::DeleteRunningThreadLock();
    return 0;
  }
};

CAddrResApp theApp;

}  // namespace
