// romflash: sends firmware update files to printers over the network, USB or
// the parallel port. Started in a folder holding ROMFLASH.INI and the
// firmware files; everything happens inside InitInstance.
#include <cstring>

#include "config.h"
#include "win/mfc.h"
#include "wizard.h"

namespace {

class CRomflashApp : public CWinApp, public romflash::RomflashConfig {
 public:
  BOOL InitInstance() override {
    if (!SingleInstance()) return FALSE;
    if (!CheckIniFile()) return FALSE;
    ReadPortKey();
    if (requestedMethods == 0) return FALSE;
    if (!ReadModelKey() || !ReadFileKeys() || !CheckIdKey()) return FALSE;
    ReadTimeoutKey();
    romflash::RunUpdateWizard(*this);
    return FALSE;
  }

  BOOL CheckIniFile() {
    HANDLE file =
        CreateFileA("ROMFLASH.INI", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      romflash::ShowMessage(nullptr, 130, romflash::LoadText(131), MB_OK);
      return FALSE;
    }
    CloseHandle(file);
    char directory[512] = {};
    DWORD n = GetCurrentDirectoryA(sizeof directory, directory);
    if (n == 0 || n >= sizeof directory) directory[0] = '\0';
    std::snprintf(iniPath, sizeof iniPath, "%s\\ROMFLASH.INI", directory);
    return TRUE;
  }
  uint32_t ReadPortKey() { return romflash::ReadPortKey(*this); }
  BOOL ReadModelKey() { return romflash::ReadModelKey(*this); }
  BOOL ReadFileKeys() { return romflash::ReadFileKeys(*this); }
  BOOL CheckIdKey() { return romflash::CheckIdKey(*this); }
  BOOL ReadTimeoutKey() { return romflash::ReadTimeoutKey(*this); }

 private:
  // One tool at a time: a second start brings the running one to the front.
  BOOL SingleInstance() {
    std::string title = romflash::LoadText(167);
    HWND running = FindWindowA(nullptr, title.c_str());
    if (!running) return TRUE;
    romflash::ShowMessage(nullptr, 128, romflash::LoadText(127), MB_OK);
    HWND popup = GetLastActivePopup(running);
    BringWindowToTop(running);
    if (popup) BringWindowToTop(popup);
    ShowWindow(running, SW_SHOWNORMAL);
    SetForegroundWindow(popup ? popup : running);
    return FALSE;
  }
};

CRomflashApp theApp;

}  // namespace
