// The program start: AfxWinMain runs the program's application object, and
// the application's message loop (Run) for programs whose InitInstance
// answers TRUE.
#include "mfc/mfc-module-state.h"
#include "win/mfc.h"

using kemaro::mfc::module_state;

namespace {

// One message: FALSE for WM_QUIT (kept in `current`).
BOOL pump_one(CWinApp* app, MSG& current) {
  MSG msg{};
  BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
  if (got == -1) return TRUE;
  current = msg;
  if (!got) return FALSE;
  bool taken = app ? app->PreTranslateMessage(&msg)
                   : msg.hwnd && kemaro::mfc::pre_translate_tree(::GetAncestor(msg.hwnd, GA_ROOT), msg);
  if (!taken) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return TRUE;
}

}  // namespace

BOOL CWinApp::PumpMessage() { return pump_one(this, m_msgCur); }

BOOL AfxPumpMessage() {
  if (CWinApp* app = AfxGetApp()) return app->PumpMessage();
  MSG current{};
  return pump_one(nullptr, current);
}

int CWinApp::Run() {
  MSG peek{};
  for (;;) {
    // Idle: the temporary window objects go before the loop waits.
    if (!::PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) CWnd::DeleteTempMap();
    if (!PumpMessage()) break;
  }
  return ExitInstance();
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg) {
  HWND top = pMsg && pMsg->hwnd ? ::GetAncestor(pMsg->hwnd, GA_ROOT) : nullptr;
  return pMsg && pMsg->hwnd && kemaro::mfc::pre_translate_tree(top, *pMsg);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const { return LoadIcon(MAKEINTRESOURCEW(nIDResource)); }
HICON CWinApp::LoadIcon(LPCTSTR lpszResourceName) const {
  return ::LoadIconW(AfxGetResourceHandle(), lpszResourceName);
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow) {
  auto& state = module_state();
  CWinApp* app = state.app;
  if (!app) return -1;
  state.instance = hInstance ? hInstance : kemaro::mfc::this_module();
  app->m_hInstance = state.instance;
  app->m_lpCmdLine = lpCmdLine;
  app->m_nCmdShow = nCmdShow;
  AfxGetAppName();
  int code;
  if (!app->InitInstance()) {
    // A dialog program ends here: its main window (if any is left) goes
    // and ExitInstance gives the exit code.
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    code = app->ExitInstance();
  } else {
    code = app->Run();
  }
  CWnd::DeleteTempMap();
  kemaro::mfc::terminate_sockets(state);
  return code;
}

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd) {
  return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nShowCmd);
}
