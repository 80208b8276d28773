// The window classes' core: command targets with message maps (the MFC
// macros DECLARE_MESSAGE_MAP, BEGIN_MESSAGE_MAP, END_MESSAGE_MAP and the
// ON_ entries), CWnd with the handle-to-object maps (permanent objects made
// by Attach and SubclassWindow, temporary ones made by FromHandle),
// reflection of child notifications to the child's own object, and dialog
// data exchange (CDataExchange, DDX_Control, DDX_Text, DDX_Check,
// DDX_IPAddress). Included from win/mfc.h.
#pragma once

class CWnd;
class CCmdTarget;

// ---- message map records -------------------------------------------------------------
#define afx_msg
#define AFX_MSG_CALL

// Reflected notifications are looked up in the child's own map under
// WM_REFLECT_BASE + the message that carried them.
#define WM_REFLECT_BASE 0xBC00
// Sent to a modal dialog while its loop is idle (wParam MSGF_DIALOGBOX,
// lParam the idle count); TRUE asks for more idle time.
#define WM_KICKIDLE 0x036A
#ifndef MSGF_DIALOGBOX
#define MSGF_DIALOGBOX 0
#endif
// The notification code of a menu or accelerator command (and of BN_CLICKED).
#define CN_COMMAND 0

typedef void (CCmdTarget::*AFX_PMSG)();

// How an entry's handler is called.
enum AfxSig : UINT {
  AfxSig_end = 0,
  AfxSig_vv,        // void ()
  AfxSig_vw,        // void (UINT_PTR)       OnTimer
  AfxSig_lwl,       // LRESULT (WPARAM, LPARAM)
  AfxSig_vNMHDRpl,  // void (NMHDR*, LRESULT*)
  AfxSig_bNMHDRpl,  // BOOL (NMHDR*, LRESULT*) ON_NOTIFY_REFLECT_EX
  AfxSig_bv,        // BOOL ()                 ON_CONTROL_REFLECT_EX
};

// The handler, in the member nSig names (the entry macros set that one).
union AFX_PMSG_ANY {
  AFX_PMSG vv;
  BOOL (CCmdTarget::*bv)();
  void (CWnd::*vw)(UINT_PTR);
  LRESULT (CWnd::*lwl)(WPARAM, LPARAM);
  void (CCmdTarget::*vNMHDRpl)(NMHDR*, LRESULT*);
  BOOL (CCmdTarget::*bNMHDRpl)(NMHDR*, LRESULT*);
};

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // the window message (WM_COMMAND, WM_NOTIFY, reflected forms, ...)
  UINT nCode;     // the control notification code
  UINT nID;       // the control id, or the first of a range
  UINT nLastID;   // the last of the range
  UINT_PTR nSig;  // AfxSig
  AFX_PMSG_ANY pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// What OnCmdMsg hands a WM_NOTIFY handler.
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};
struct AFX_CMDHANDLERINFO;

#define DECLARE_MESSAGE_MAP()                        \
 protected:                                          \
  static const AFX_MSGMAP* GetThisMessageMap();      \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                           \
    using ThisClass [[maybe_unused]] = theClass;                              \
    using TheBaseClass = baseClass;                                           \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                   \
  { 0, 0, 0, 0, AfxSig_end, {} }                                            \
  }                                                                         \
  ;                                                                         \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                       \
  }

#define AFX_PMSG_VV(f) {.vv = static_cast<AFX_PMSG>(&ThisClass::f)}

// Commands and control notifications (WM_COMMAND).
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(id), AfxSig_vv, AFX_PMSG_VV(memberFxn)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  {WM_COMMAND, CN_COMMAND, (UINT)(id), (UINT)(idLast), AfxSig_vv, AFX_PMSG_VV(memberFxn)},
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
  {WM_COMMAND, (UINT)(wNotifyCode), (UINT)(id), (UINT)(id), AfxSig_vv, AFX_PMSG_VV(memberFxn)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)

// Notifications (WM_NOTIFY) from a child control.
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                  \
  {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(id), (UINT)(id), AfxSig_vNMHDRpl,    \
   {.vNMHDRpl = static_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(&ThisClass::memberFxn)}},
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                    \
  {WM_NOTIFY, (UINT)(wNotifyCode), (UINT)(id), (UINT)(idLast), AfxSig_vNMHDRpl, \
   {.vNMHDRpl = static_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(&ThisClass::memberFxn)}},

// Notifications reflected to the control that sent them: the control's own
// map handles them before its parent's (which then no longer sees them;
// the _EX forms answer FALSE to let the parent see them too).
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                    \
  {WM_NOTIFY + WM_REFLECT_BASE, (UINT)(wNotifyCode), 0, 0, AfxSig_vNMHDRpl,           \
   {.vNMHDRpl = static_cast<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(&ThisClass::memberFxn)}},
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                 \
  {WM_NOTIFY + WM_REFLECT_BASE, (UINT)(wNotifyCode), 0, 0, AfxSig_bNMHDRpl,           \
   {.bNMHDRpl = static_cast<BOOL (CCmdTarget::*)(NMHDR*, LRESULT*)>(&ThisClass::memberFxn)}},
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
  {WM_COMMAND + WM_REFLECT_BASE, (UINT)(wNotifyCode), 0, 0, AfxSig_vv, AFX_PMSG_VV(memberFxn)},
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn)           \
  {WM_COMMAND + WM_REFLECT_BASE, (UINT)(wNotifyCode), 0, 0, AfxSig_bv, \
   {.bv = static_cast<BOOL (CCmdTarget::*)()>(&ThisClass::memberFxn)}},

// Window messages.
#define ON_MESSAGE(message, memberFxn)                 \
  {(UINT)(message), 0, 0, 0, AfxSig_lwl,               \
   {.lwl = static_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(&ThisClass::memberFxn)}},
#define ON_WM_TIMER() \
  {WM_TIMER, 0, 0, 0, AfxSig_vw, {.vw = static_cast<void (CWnd::*)(UINT_PTR)>(&ThisClass::OnTimer)}},
#define ON_WM_DESTROY() \
  {WM_DESTROY, 0, 0, 0, AfxSig_vv, {.vv = static_cast<AFX_PMSG>(static_cast<void (CWnd::*)()>(&ThisClass::OnDestroy))}},
#define ON_WM_NCDESTROY() \
  {WM_NCDESTROY, 0, 0, 0, AfxSig_vv, {.vv = static_cast<AFX_PMSG>(static_cast<void (CWnd::*)()>(&ThisClass::OnNcDestroy))}},
#define ON_WM_CLOSE() \
  {WM_CLOSE, 0, 0, 0, AfxSig_vv, {.vv = static_cast<AFX_PMSG>(static_cast<void (CWnd::*)()>(&ThisClass::OnClose))}},
#define ON_WM_PAINT() \
  {WM_PAINT, 0, 0, 0, AfxSig_vv, {.vv = static_cast<AFX_PMSG>(static_cast<void (CWnd::*)()>(&ThisClass::OnPaint))}},

// ---- command targets -------------------------------------------------------------------
class CCmdTarget : public CObject {
 public:
  // Looks the command or notification up in the maps, from this class's
  // up through its bases, and calls the first handler that matches. nCode
  // is MAKELONG(notification code, message), message 0 meaning WM_COMMAND.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // The first entry of the maps for message, code and id; nullptr when none.
  const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code, UINT id) const;
};

// ---- dialog data exchange ------------------------------------------------------------
class CException : public CObject {
 public:
  void Delete() { delete this; }
};
// Thrown (as a pointer, as MFC throws) when a data exchange fails.
class CUserException : public CException {};
[[noreturn]] void AfxThrowUserException();

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  // The control `nIDC` of the dialog; a missing control fails the exchange.
  HWND PrepareCtrl(int nIDC);
  HWND PrepareEditCtrl(int nIDC) { return PrepareCtrl(nIDC); }
  [[noreturn]] void Fail();

  BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
  CWnd* m_pDlgWnd;
  HWND m_idLastControl = nullptr;
};

// Binds `rControl` to the dialog's control `nIDC` the first time (it
// subclasses the control, so its message map and reflected notifications
// apply from then on).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
void DDX_IPAddress(CDataExchange* pDX, int nIDC, DWORD& value);

// ---- windows ---------------------------------------------------------------------------
// Window state bits of m_nFlags.
#define WF_CONTINUEMODAL 0x0001  // the modal loop goes on
#define WF_MODALLOOP 0x0002      // inside a modal loop
// RunModalLoop's flags.
#define MLF_NOIDLEMSG 0x0001   // no WM_ENTERIDLE to the parent
#define MLF_NOKICKIDLE 0x0002  // no WM_KICKIDLE to the window
#define MLF_SHOWONIDLE 0x0004  // shows the window when the loop first idles

// A window object. Objects made by Attach or SubclassWindow are permanent:
// FromHandle answers them until the window's WM_NCDESTROY, which detaches
// them (m_hWnd becomes NULL) and calls PostNcDestroy. FromHandle on a window
// without one makes a temporary object, deleted when the thread's outermost
// modal loop next idles (or the thread ends): never keep its pointer.
class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }
  BOOL operator==(const CWnd& other) const { return other.m_hWnd == m_hWnd; }

  // ---- the handle maps ----
  static CWnd* FromHandle(HWND hWnd);
  static CWnd* FromHandlePermanent(HWND hWnd);
  static void DeleteTempMap();
  BOOL Attach(HWND hWndNew);
  HWND Detach();
  // Attaches and routes the window's messages through the object: its
  // procedure is replaced, the old one kept for DefWindowProc.
  BOOL SubclassWindow(HWND hWnd);
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
  HWND UnsubclassWindow();

  // A window of any class, attached when CreateWindowEx returns (the
  // messages of its creation go to the class procedure alone).
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID);
  virtual BOOL DestroyWindow();

  // ---- messages ----
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual void PostNcDestroy();
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // A notification of this control, handed over by its parent before the
  // parent's own map sees it; TRUE when it was taken.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  static BOOL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = nullptr);
  // The default processing of the message being handled.
  LRESULT Default();
  static const MSG* GetCurrentMessage();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

  // ---- modal loops ----
  int RunModalLoop(DWORD dwFlags = 0);
  virtual BOOL ContinueModal();
  virtual void EndModalLoop(int nResult);

  // ---- data exchange ----
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  virtual void DoDataExchange(CDataExchange* pDX);

  // ---- children and text ----
  CWnd* GetDlgItem(int nID) const;
  void GetDlgItem(int nID, HWND* phWnd) const;
  int GetDlgCtrlID() const;
  void SetDlgItemText(int nID, LPCTSTR lpszString);
  int GetDlgItemText(int nID, CString& rString) const;
  void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
  UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
  void SetWindowText(LPCTSTR lpszString);
  void GetWindowText(CString& rString) const;
  int GetWindowTextLength() const;
  void CheckDlgButton(int nIDButton, UINT nCheck);
  UINT IsDlgButtonChecked(int nIDButton) const;
  void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
  // The id of the checked radio button among the ids first..last; 0 when none.
  int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;
  CWnd* GetParent() const;
  CWnd* GetTopLevelParent() const;
  CWnd* GetLastActivePopup() const;

  // ---- state ----
  BOOL ShowWindow(int nCmdShow);
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL IsWindowVisible() const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  BOOL SetForegroundWindow();
  void BringWindowToTop();
  static CWnd* FindWindow(LPCTSTR lpszClassName, LPCTSTR lpszWindowName);
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);

  // ---- timers ----
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
  BOOL KillTimer(UINT_PTR nIDEvent);

  // ---- geometry and painting ----
  void GetClientRect(LPRECT lpRect) const;
  void GetWindowRect(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const;
  void ClientToScreen(LPPOINT lpPoint) const;
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  void Invalidate(BOOL bErase = TRUE);
  void UpdateWindow();

  int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = MB_OK);

  // ---- default handlers (each passes the message on) ----
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnClose();
  afx_msg void OnPaint();

  HWND m_hWnd = nullptr;

 protected:
  WNDPROC m_pfnSuper = nullptr;  // the procedure SubclassWindow replaced
  UINT m_nFlags = 0;             // WF_ bits
  int m_nModalResult = -1;

  DECLARE_MESSAGE_MAP()

 private:
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
};

// The procedure of every subclassed window: the window's object handles
// the message (WindowProc), the message being handled kept for Default.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

CWnd* AfxGetMainWnd();
