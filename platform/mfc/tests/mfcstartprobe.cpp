// A program on the classes' entry point (mfc_exe), for the start-up tests:
// its first argument says what InitInstance does.
//   fail <code>   InitInstance answers FALSE; ExitInstance answers <code>
//   dialog        runs its own dialog 130 modally and ends with its answer
//                 (nobody answers: the headless loop stalls and cancels)
//   quit <code>   a main window, a WM_QUIT with <code>, the message loop
//   string        ends with 0 when its own string 100 reads "probe"
#include <cstdlib>
#include <string>

#include "win/mfc.h"

namespace {

std::string arg(int index) {
  CStringA line(AfxGetApp()->m_lpCmdLine);
  std::string text = line.GetString();
  for (int i = 0; i < index; ++i) {
    size_t blank = text.find(' ');
    text = blank == std::string::npos ? "" : text.substr(blank + 1);
  }
  return text.substr(0, text.find(' '));
}

class CStartProbeApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    mode_ = arg(0);
    if (mode_ == "fail") {
      code_ = std::atoi(arg(1).c_str());
      return FALSE;
    }
    if (mode_ == "dialog") {
      CDialog dialog(130);
      code_ = static_cast<int>(dialog.DoModal());
      return FALSE;
    }
    if (mode_ == "string") {
      CString text;
      code_ = text.LoadString(100) && text == u"probe" ? 0 : 1;
      return FALSE;
    }
    if (mode_ == "quit") {
      main_.CreateEx(0, u"Static", u"probe main", WS_OVERLAPPED, RECT{0, 0, 100, 100}, nullptr, 0);
      m_pMainWnd = &main_;
      PostQuitMessage(std::atoi(arg(1).c_str()));
      return TRUE;
    }
    code_ = 99;
    return FALSE;
  }
  int ExitInstance() override {
    if (mode_ == "quit") return CWinApp::ExitInstance();
    return code_;
  }

 private:
  std::string mode_;
  int code_ = 0;
  CWnd main_;
};

CStartProbeApp theApp;

}  // namespace
