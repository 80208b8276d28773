// The application object, the module state and AfxMessageBox.
#include <string>

#include "mfc/mfc-module-state.h"
#include "win/mfc.h"

namespace kemaro::mfc {

ModuleState& module_state() {
  // Built on first use, so a CWinApp constructed during static initialisation finds the state
  // ready, whatever order the translation units start in.
  static ModuleState state;
  return state;
}

HMODULE this_module() {
  HMODULE module = nullptr;
  // The address of a function in this binary selects the module that contains it. The reference
  // count is left alone, so no FreeLibrary is owed; if the lookup fails, the result stays null.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&module_state), &module);
  return module;
}

}  // namespace kemaro::mfc

using kemaro::mfc::module_state;

CWinApp::CWinApp(LPCTSTR app_name) {
  if (app_name) {
    name_ = app_name;
    m_pszAppName = name_.c_str();
  }
  m_bAutoDelete = FALSE;
  module_state().app = this;
}

CWinApp::~CWinApp() {
  auto& state = module_state();
  // A CWinApp constructed later may have taken the slot, and its registration must survive this
  // destructor.
  if (state.app == this) state.app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
// After WM_QUIT, wParam carries the exit code: PostQuitMessage(3) makes this return 3.
int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

CWinApp* AfxGetApp() { return module_state().app; }

HINSTANCE AfxGetInstanceHandle() {
  auto& state = module_state();
  return state.instance ? state.instance : kemaro::mfc::this_module();
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

LPCTSTR AfxGetAppName() {
  CWinApp* app = AfxGetApp();
  if (!app) return u"";
  if (!app->m_pszAppName) {
    WCHAR path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(AfxGetInstanceHandle(), path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off; the name is then left empty instead of
    // being taken from a partial path.
    std::u16string name(path, length < MAX_PATH ? length : 0);
    if (size_t slash = name.find_last_of(u"\\/"); slash != std::u16string::npos) name.erase(0, slash + 1);
    // C:\Apps\Tool.exe ends up as Tool. A dot in first position is kept, so a name such as .tool
    // does not become empty.
    if (size_t dot = name.rfind(u'.'); dot != std::u16string::npos && dot > 0) name.erase(dot);
    app->name_ = name;
    // The pointer refers to the buffer of name_, so name_ must not change without this being set
    // again.
    app->m_pszAppName = app->name_.c_str();
  }
  return app->m_pszAppName;
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) { return MessageBoxW(nullptr, text, AfxGetAppName(), type); }

int AfxMessageBox(UINT prompt_id, UINT type, UINT) {
  CString text;
  text.LoadString(prompt_id);
  return AfxMessageBox(text.GetString(), type);
}
