// CCmdTarget's message maps and CWnd's core: the handle-to-object maps of
// the thread, attaching and subclassing, the window procedure every
// subclassed window gets, and the routing of messages: window messages to
// the map's entry, WM_COMMAND and WM_NOTIFY first to the control's own
// object (reflection), then to the parent's command entries.
#include "mfc/mfc-module-state.h"
#include "win/mfc.h"

namespace kemaro::mfc {

// Ties window handles to CWnd objects and carries each message from the window procedure to a
// handler. SubclassWindow enters the object in the thread's permanent map and keeps the window's
// former procedure in supers. AfxWndProc looks the object up, records the message as current and
// calls WindowProc, which tries OnWndMsg and falls back to the former procedure. WM_NCDESTROY ends
// the tie. The maps belong to one thread, so an object is found only on the thread that attached
// it.
ThreadState& thread_state() {
  // The state goes when its thread ends. Objects destroyed after that (the
  // main thread's static objects, at exit) find a fresh, empty state: they
  // let their windows be, as the window system is ending too.
  thread_local ThreadState* state = nullptr;
  // Nulling the pointer after the delete lets a later call build a new state instead of using the
  // deleted one.
  struct Reaper {
    ThreadState** state;
    ~Reaper() {
      delete *state;
      *state = nullptr;
    }
  };
  thread_local Reaper reaper{&state};
  if (!state) state = new ThreadState;
  return *state;
}

ThreadState::~ThreadState() {
  // Whatever is still attached stays with its window; temporaries go.
  for (auto& [key, wnd] : temporary) {
    // With a null handle the destructor returns at once and does not reach back into the state
    // being torn down.
    wnd->m_hWnd = nullptr;
    delete wnd;
  }
  temporary.clear();
  for (auto& [handle, list] : temporary_image_lists) {
    list->m_hImageList = nullptr;
    delete list;
  }
  temporary_image_lists.clear();
}

// The key is the window together with the class, so one window can have temporary objects of
// several classes, while the same request gives the same object again. The map owns the object,
// and make must create one of the class that type names.
CWnd* temporary_window(HWND hwnd, const std::type_info& type, CWnd* (*make)()) {
  auto& state = thread_state();
  auto key = std::make_pair(hwnd, std::type_index(type));
  auto it = state.temporary.find(key);
  if (it != state.temporary.end()) return it->second;
  CWnd* wnd = make();
  wnd->m_hWnd = hwnd;
  state.temporary.emplace(key, wnd);
  return wnd;
}

bool pre_translate_tree(HWND top, MSG& msg) {
  // The walk goes from the target window upwards, and the first attached object that answers TRUE
  // takes the message. Temporary objects are not asked.
  for (HWND hwnd = msg.hwnd; hwnd; hwnd = GetParent(hwnd)) {
    if (CWnd* wnd = CWnd::FromHandlePermanent(hwnd))
      if (wnd->PreTranslateMessage(&msg)) return true;
    if (hwnd == top) break;
    // For a window without WS_CHILD, GetParent can give the owner; stopping here keeps a popup's
    // messages from its owner's objects.
    if (!(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) break;
  }
  return false;
}

}  // namespace kemaro::mfc

using kemaro::mfc::thread_state;

// ---- command targets ----------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The end marker stops the entry loop of FindMessageEntry, and the null base function in the map
  // stops its walk up the classes.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, {}}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  // The class's own map is searched before its base's, so a derived entry hides a base entry for
  // the same message.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != AfxSig_end; ++e) {
      // Only the low 16 bits of the codes are compared, because notification codes are negative
      // and arrive cut to a word: NM_CLICK, -2, arrives as 0xFFFE. The id range includes both
      // ends.
      if (e->nMessage == message && static_cast<WORD>(e->nCode) == static_cast<WORD>(code) && id >= e->nID &&
          id <= e->nLastID)
        return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO*) {
  // The high word of nCode carries the message and the low word the notification code. NM_CLICK
  // from WM_NOTIFY comes as 0x004EFFFE and splits into 0x004E and 0xFFFE. A plain command has a
  // high word of 0 and is taken as WM_COMMAND.
  UINT message = HIWORD(static_cast<DWORD>(nCode));
  if (message == 0) message = WM_COMMAND;
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, LOWORD(static_cast<DWORD>(nCode)), nID);
  if (!e) return FALSE;
  auto* notify = static_cast<AFX_NOTIFY*>(pExtra);
  LRESULT unused = 0;
  NMHDR* header = notify ? notify->pNMHDR : nullptr;
  LRESULT* result = notify && notify->pResult ? notify->pResult : &unused;
  switch (e->nSig) {
    case AfxSig_vv:
      (this->*e->pfn.vv)();
      return TRUE;
    case AfxSig_bv:
      // A handler returning BOOL decides whether the message counts as handled; FALSE lets the
      // routing go on. A void handler counts as having handled it.
      return (this->*e->pfn.bv)();
    case AfxSig_vNMHDRpl:
      (this->*e->pfn.vNMHDRpl)(header, result);
      return TRUE;
    case AfxSig_bNMHDRpl:
      return (this->*e->pfn.bNMHDRpl)(header, result);
    default:
      return FALSE;
  }
}

// ---- the maps ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (!m_hWnd) return;
  auto& state = thread_state();
  auto it = state.permanent.find(m_hWnd);
  // Only the object registered for the window may destroy it; any other object holding the same
  // handle just goes.
  if (it != state.permanent.end() && it->second == this) {
    // An object going while its window lives takes the window with it
    // (as MFC does); the window's WM_NCDESTROY finds no object any more.
    HWND hwnd = m_hWnd;
    state.permanent.erase(it);
    m_hWnd = nullptr;
    if (IsWindow(hwnd)) ::DestroyWindow(hwnd);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  if (!hWnd) return nullptr;
  auto& state = thread_state();
  auto it = state.permanent.find(hWnd);
  return it == state.permanent.end() ? nullptr : it->second;
}

// A window without an attached object gets a temporary plain CWnd, so a non-null handle gives an
// object. Use FromHandlePermanent to learn whether a real one is attached.
CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  if (CWnd* wnd = FromHandlePermanent(hWnd)) return wnd;
  return kemaro::mfc::temporary_window(hWnd, typeid(CWnd), [] { return new CWnd; });
}

void CWnd::DeleteTempMap() {
  auto& state = thread_state();
  // The map is moved out before the deletes, so a destructor that reaches the thread's state
  // cannot disturb the loop.
  auto temporary = std::move(state.temporary);
  state.temporary.clear();
  for (auto& [key, wnd] : temporary) {
    wnd->m_hWnd = nullptr;
    delete wnd;
  }
  auto lists = std::move(state.temporary_image_lists);
  state.temporary_image_lists.clear();
  for (auto& [handle, list] : lists) {
    list->m_hImageList = nullptr;
    delete list;
  }
}

BOOL CWnd::Attach(HWND hWndNew) {
  if (!hWndNew || m_hWnd || !IsWindow(hWndNew)) return FALSE;
  auto& state = thread_state();
  if (state.permanent.count(hWndNew)) return FALSE;  // one object per window
  state.permanent[hWndNew] = this;
  m_hWnd = hWndNew;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd) {
    auto& state = thread_state();
    auto it = state.permanent.find(hwnd);
    // The entry may belong to another object, as when a temporary one holds the same handle, and
    // must then stay.
    if (it != state.permanent.end() && it->second == this) state.permanent.erase(it);
  }
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  // Attached before the procedure is exchanged, so that AfxWndProc finds the object from its first
  // message on.
  if (!Attach(hWnd)) return FALSE;
  auto old = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  if (!old) {
    // Another thread's window, or one that went meanwhile.
    Detach();
    return FALSE;
  }
  // A window whose earlier object was only detached still runs AfxWndProc. Saving that as the
  // former procedure would make AfxWndProc call itself without end, so the real one is fetched
  // from supers.
  if (old != &AfxWndProc) {
    m_pfnSuper = old;
    thread_state().supers[hWnd] = old;
  } else {
    auto& supers = thread_state().supers;
    auto it = supers.find(hWnd);
    m_pfnSuper = it == supers.end() ? nullptr : it->second;
  }
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
  if (!pParent || !pParent->m_hWnd) return FALSE;
  HWND control = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
  return control ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  // The former procedure goes back before the object lets go, so the window lives on without
  // AfxWndProc and the object can be attached again.
  if (m_pfnSuper) SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  thread_state().supers.erase(m_hWnd);
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
  if (m_hWnd) return FALSE;
  HWND parent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
  // The rectangle holds edges, while the call wants a size: left 10 and right 110 give a width of
  // 100. For a child window nID is the control id; for other windows the same argument is a menu
  // handle.
  HWND hwnd = CreateWindowExW(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, parent,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), AfxGetInstanceHandle(), lpParam);
  if (!hwnd) return FALSE;
  // The object joins only after creation, so messages sent during it, WM_CREATE among them, go to
  // the class's own procedure and not to this object's map.
  if (!SubclassWindow(hwnd)) {
    ::DestroyWindow(hwnd);
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID) {
  return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  // Kept in a local because WM_NCDESTROY arrives during the call and can clear m_hWnd. A
  // PostNcDestroy override may even delete the object, so afterwards its address is only compared
  // until the map shows it is still attached.
  HWND hwnd = m_hWnd;
  BOOL done = ::DestroyWindow(hwnd);
  // A window that was only attached (not subclassed) hears nothing of its
  // end: the object lets go of it here.
  if (done && FromHandlePermanent(hwnd) == this) Detach();
  return done;
}

// ---- the procedure --------------------------------------------------------------------

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
  auto& state = thread_state();
  CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
  if (!wnd) {
    // The object let go (Detach without UnsubclassWindow): the window's
    // own procedure still answers.
    auto it = state.supers.find(hWnd);
    WNDPROC super = it == state.supers.end() ? nullptr : it->second;
    // This is the window's last message. The entry must go, since Windows may reuse the handle
    // value for another window.
    if (nMsg == WM_NCDESTROY) state.supers.erase(hWnd);
    return super ? CallWindowProcW(super, hWnd, nMsg, wParam, lParam) : DefWindowProcW(hWnd, nMsg, wParam, lParam);
  }
  // A handler may send messages that enter this procedure again. Restoring the outer message
  // afterwards keeps Default() and GetCurrentMessage() right for the rest of that handler.
  struct Current {
    MSG saved;
    explicit Current(const MSG& now) : saved(thread_state().current) { thread_state().current = now; }
    ~Current() { thread_state().current = saved; }
  };
  MSG now{};
  now.hwnd = hWnd;
  now.message = nMsg;
  now.wParam = wParam;
  now.lParam = lParam;
  Current current(now);
  LRESULT result = wnd->WindowProc(nMsg, wParam, lParam);
  // The object may have been deleted by its handler, so wnd is not dereferenced until the map
  // confirms that it is still attached.
  if (nMsg == WM_NCDESTROY) {
    // A handler that did not pass WM_NCDESTROY on to CWnd::OnNcDestroy:
    // the object still lets go of the window that is gone.
    if (CWnd* still = CWnd::FromHandlePermanent(hWnd); still == wnd) {
      wnd->m_pfnSuper = nullptr;
      wnd->Detach();
      wnd->PostNcDestroy();
    }
    state.supers.erase(hWnd);
  }
  return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // CallWindowProcW is required, as the saved value may be a special handle and not an address
  // that can be called directly.
  if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // The arguments are those the window received, so changes a handler makes to its own parameters
  // do not reach the default processing.
  const MSG& m = thread_state().current;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

const MSG* CWnd::GetCurrentMessage() { return &thread_state().current; }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  LRESULT result = 0;
  if (message == WM_COMMAND) {
    // An unhandled command returns FALSE, and WindowProc then gives it to the former procedure.
    if (!OnCommand(wParam, lParam)) return FALSE;
    if (pResult) *pResult = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || !header->hwndFrom || !OnNotify(wParam, lParam, &result)) return FALSE;
    if (pResult) *pResult = result;
    return TRUE;
  }
  // Window messages carry neither code nor id, so their entries are looked up with 0 for both.
  const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0);
  if (!e) return FALSE;
  switch (e->nSig) {
    case AfxSig_vv:
      (this->*e->pfn.vv)();
      break;
    case AfxSig_vw:
      (this->*e->pfn.vw)(static_cast<UINT_PTR>(wParam));
      break;
    case AfxSig_lwl:
      result = (this->*e->pfn.lwl)(wParam, lParam);
      break;
    default:
      return FALSE;
  }
  if (pResult) *pResult = result;
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  int code = HIWORD(wParam);
  auto control = reinterpret_cast<HWND>(lParam);
  // A control's notification goes to the control's own object first.
  if (control && control != m_hWnd) {
    // Only an attached object can have reflection entries of its own, so no temporary object is
    // made for the control.
    if (CWnd* child = FromHandlePermanent(control))
      if (child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return FALSE;
  if (header->hwndFrom && header->hwndFrom != m_hWnd) {
    if (CWnd* child = FromHandlePermanent(header->hwndFrom))
      if (child->OnChildNotify(WM_NOTIFY, wParam, lParam, pResult)) return TRUE;
  }
  AFX_NOTIFY notify{pResult, header};
  return OnCmdMsg(static_cast<UINT>(header->idFrom), static_cast<int>(MAKELONG(header->code, WM_NOTIFY)), &notify,
                  nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  switch (message) {
    case WM_COMMAND: {
      int code = HIWORD(wParam);
      // Reflected entries are filed under WM_REFLECT_BASE plus the message with id 0. A control
      // can thus handle its own notifications without knowing its id, and they do not mix with
      // commands from its children.
      if (!OnCmdMsg(0, static_cast<int>(MAKELONG(code, WM_REFLECT_BASE + WM_COMMAND)), nullptr, nullptr)) return FALSE;
      if (pResult) *pResult = 1;
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (!header) return FALSE;
      LRESULT unused = 0;
      AFX_NOTIFY notify{pResult ? pResult : &unused, header};
      return OnCmdMsg(0, static_cast<int>(MAKELONG(header->code, WM_REFLECT_BASE + WM_NOTIFY)), &notify, nullptr);
    }
    default:
      return FALSE;
  }
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
  CWnd* child = FromHandlePermanent(hWndChild);
  if (!child) return FALSE;
  // Reads the message the thread is handling now, so this works only while the parent is inside
  // its handler for that message.
  const MSG& m = thread_state().current;
  return child->OnChildNotify(m.message, m.wParam, m.lParam, pResult);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

void CWnd::PostNcDestroy() {}

void CWnd::OnNcDestroy() {
  HWND hwnd = m_hWnd;
  // The window's own procedure sees its WM_NCDESTROY, then the object lets go.
  Default();
  if (hwnd && FromHandlePermanent(hwnd) == this) {
    // If another procedure was put over AfxWndProc later, it must stay in place, so the former one
    // is restored only when AfxWndProc is still on top.
    if (m_pfnSuper && reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == &AfxWndProc)
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    Detach();
    // Comes last, since an override may delete the object here.
    PostNcDestroy();
  }
}

void CWnd::OnDestroy() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnClose() { Default(); }
// Default processing also validates the update region; without it Windows would keep producing
// WM_PAINT.
void CWnd::OnPaint() { Default(); }

// ---- modal loops -------------------------------------------------------------------------

BOOL CWnd::ContinueModal() { return (m_nFlags & WF_CONTINUEMODAL) != 0; }

void CWnd::EndModalLoop(int nResult) {
  m_nModalResult = nResult;
  // A second call replaces the result but posts nothing more, as the flag is already down.
  if (m_nFlags & WF_CONTINUEMODAL) {
    m_nFlags &= ~WF_CONTINUEMODAL;
    // Wakes the loop, which looks at the flag after each message.
    if (m_hWnd) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
  }
}

CWnd* AfxGetMainWnd() {
  CWinApp* app = AfxGetApp();
  return app ? app->m_pMainWnd : nullptr;
}
