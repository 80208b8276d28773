// CWnd's handle maps, message maps (entries, base classes, the window's own
// procedure behind them), reflection of control notifications, and CDialog
// modal and modeless, driven through the test driver.
#include "mfc-window-support.h"

using namespace mfc_test;
using kemaro::platform::click;
using kemaro::platform::on_modal_idle;
using kemaro::platform::pump_for;
using kemaro::platform::pump_until_idle;

namespace {

// A window class whose own procedure answers WM_APP + 2 with 77 and notes
// every WM_APP message it sees.
LRESULT CALLBACK plain_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The two return values separate a message that got here from one an object's map took. WM_APP +
  // 2 notes "class proc 2" and answers 77, a value no handler in the maps returns, while WM_APP +
  // 1 notes "class proc 1" and answers 0.
  if (m >= WM_APP && m <= WM_APP + 9) {
    note("class proc " + std::to_string(m - WM_APP));
    return m == WM_APP + 2 ? 77 : 0;
  }
  return DefWindowProcW(h, m, w, l);
}

HWND make_plain(HWND parent = nullptr) {
  // The registration result is ignored because several tests call this in one process. A repeat
  // registration may fail, and CreateWindowExW then uses the class already registered under that
  // name.
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = plain_proc;
  c.lpszClassName = u"MfcTestPlain";
  RegisterClassExW(&c);
  // Without a parent the style lacks WS_VISIBLE, so the window starts hidden. Tests that click or
  // type must call ShowWindow first.
  return CreateWindowExW(0, u"MfcTestPlain", u"Plain", parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW, 0, 0,
                         300, 200, parent, nullptr, nullptr, nullptr);
}

class CBaseWnd : public CWnd {
 public:
  // Handlers here both note their name and return their own number, so a test can check who ran
  // and also that the result travelled back through SendMessageW.
  afx_msg LRESULT OnApp(WPARAM w, LPARAM) {
    note("base OnApp " + std::to_string(w));
    return 10;
  }
  afx_msg LRESULT OnApp1(WPARAM, LPARAM) {
    note("base OnApp1");
    return 11;
  }
  afx_msg void OnTimer(UINT_PTR id) { note("OnTimer " + std::to_string(id)); }
  afx_msg void OnDestroy() {
    // The lookup result is turned into 1 or 0, which shows whether the permanent map still leads
    // to this object while WM_DESTROY is being handled.
    note("OnDestroy attached=" + std::to_string(FromHandlePermanent(m_hWnd) == this));
    CWnd::OnDestroy();
  }
  // This override does not delete the object, so whoever created it keeps ownership after the
  // window is gone.
  void PostNcDestroy() override { note("PostNcDestroy m_hWnd=" + std::string(m_hWnd ? "set" : "null")); }
  DECLARE_MESSAGE_MAP()
};

// WM_APP + 2 has no entry here or in the derived map, which is what lets the tests watch a message
// fall through to the window's own procedure.
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
  ON_MESSAGE(WM_APP, OnApp)
  ON_MESSAGE(WM_APP + 1, OnApp1)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
 public:
  // OnApp1 is not virtual. It takes the place of the base handler only because the derived map has
  // its own entry for the same message.
  afx_msg LRESULT OnApp1(WPARAM, LPARAM) {
    note("derived OnApp1");
    return 21;
  }
  DECLARE_MESSAGE_MAP()
};

// Lookup starts in this map and moves on to CBaseWnd's. WM_APP + 1 stops here with 21, while
// WM_APP is not found here and ends in the base entry with 10.
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
  ON_MESSAGE(WM_APP + 1, OnApp1)
END_MESSAGE_MAP()

TEST_F(WindowTest, HandleMapsTellPermanentFromTemporaryObjects) {
  HWND hwnd = make_plain();
  ASSERT_TRUE(hwnd);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
  // The pointer belongs to the temporary map, so the test never deletes it.
  CWnd* temporary = CWnd::FromHandle(hwnd);
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(temporary->m_hWnd, hwnd);
  EXPECT_EQ(CWnd::FromHandle(hwnd), temporary) << "one temporary object per window";
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);

  CWnd first, second;
  ASSERT_TRUE(first.Attach(hwnd));
  EXPECT_EQ(CWnd::FromHandle(hwnd), &first) << "a permanent object wins over the temporary one";
  EXPECT_FALSE(second.Attach(hwnd)) << "one object per window";
  // The returned handle also shows that the refused second Attach left the first object's hold
  // intact. Detaching is needed before the next step, since the handle must be free for another
  // object to attach.
  EXPECT_EQ(first.Detach(), hwnd);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
  EXPECT_EQ(first.m_hWnd, nullptr);

  // An object that goes while attached takes its window with it.
  {
    // The inner scope makes the destructor run before the IsWindow check below.
    CWnd holder;
    ASSERT_TRUE(holder.Attach(hwnd));
  }
  EXPECT_FALSE(IsWindow(hwnd));
  // Temporary objects stay valid until the map is emptied, even for a dead window.
  EXPECT_FALSE(IsWindow(temporary->m_hWnd));
}

TEST_F(WindowTest, SubclassedWindowGoesThroughItsMapTheBaseMapsAndThenItsOwnProcedure) {
  HWND hwnd = make_plain();
  ASSERT_TRUE(hwnd);
  auto* wnd = new CDerivedWnd;
  ASSERT_TRUE(wnd->SubclassWindow(hwnd));
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), wnd);

  // The 5 is the wParam, which comes back in the journal as "base OnApp 5".
  EXPECT_EQ(SendMessageW(hwnd, WM_APP, 5, 0), 10) << "the base class's entry";
  EXPECT_EQ(SendMessageW(hwnd, WM_APP + 1, 0, 0), 21) << "the derived entry hides the base's";
  EXPECT_EQ(SendMessageW(hwnd, WM_APP + 2, 0, 0), 77) << "no entry: the window's own procedure";
  // "class proc 0" and "class proc 1" are absent, so a message taken by a map entry does not also
  // reach the window's procedure.
  EXPECT_EQ(journal(), (std::vector<std::string>{"base OnApp 5", "derived OnApp1", "class proc 2"}));

  journal().clear();
  // With a 100 ms period, ticks fall due at 100 and 200 ms and the third only at 300, so pumping
  // for 250 ms gives two notes. Changing either number changes the expected journal.
  wnd->SetTimer(3, 100);
  pump_for(250);
  wnd->KillTimer(3);
  EXPECT_EQ(journal(), (std::vector<std::string>{"OnTimer 3", "OnTimer 3"}));

  // Unsubclassed, the window is its own again.
  journal().clear();
  EXPECT_EQ(wnd->UnsubclassWindow(), hwnd);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
  // The same message answered 10 while the window was subclassed. Now plain_proc answers it with
  // 0.
  EXPECT_EQ(SendMessageW(hwnd, WM_APP, 0, 0), 0);
  EXPECT_EQ(journal(), (std::vector<std::string>{"class proc 0"}));

  // Subclassed again and destroyed: OnDestroy while attached, then the
  // object lets go before PostNcDestroy.
  journal().clear();
  ASSERT_TRUE(wnd->SubclassWindow(hwnd));
  // The window is destroyed through its handle, not through the object, so the object has to learn
  // of it from the messages alone.
  DestroyWindow(hwnd);
  EXPECT_EQ(wnd->m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
  EXPECT_EQ(journal(), (std::vector<std::string>{"OnDestroy attached=1", "PostNcDestroy m_hWnd=null"}));
  delete wnd;
}

TEST_F(WindowTest, DetachedWindowStillReachesItsOwnProcedure) {
  HWND hwnd = make_plain();
  CDerivedWnd wnd;
  ASSERT_TRUE(wnd.SubclassWindow(hwnd));
  // Unlike UnsubclassWindow above, Detach is only asked to part object and handle. The sends below
  // check that messages still find plain_proc afterwards.
  EXPECT_EQ(wnd.Detach(), hwnd);
  EXPECT_EQ(SendMessageW(hwnd, WM_APP + 2, 0, 0), 77);
  EXPECT_EQ(SendMessageW(hwnd, WM_APP + 1, 0, 0), 0) << "the object's map is no longer asked";
  EXPECT_EQ(journal(), (std::vector<std::string>{"class proc 2", "class proc 1"}));
  // The object no longer holds the handle, so its destructor will not destroy the window and the
  // test has to.
  DestroyWindow(hwnd);
}

// ---- reflection ----------------------------------------------------------------------------

class CParentWnd : public CWnd {
 public:
  afx_msg void OnClicked() { note("parent BN_CLICKED"); }
  afx_msg void OnUpdate() { note("parent EN_UPDATE"); }
  afx_msg void OnChange() { note("parent EN_CHANGE"); }
  DECLARE_MESSAGE_MAP()
};

// Entries match on control ID and notification code together. The controls created in the tests
// must therefore use 100 for the button and 101 for the edit.
BEGIN_MESSAGE_MAP(CParentWnd, CWnd)
  ON_BN_CLICKED(100, OnClicked)
  ON_EN_UPDATE(101, OnUpdate)
  ON_EN_CHANGE(101, OnChange)
END_MESSAGE_MAP()

class CReflectButton : public CButton {
 public:
  afx_msg void OnReflected() { note("button takes BN_CLICKED"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectButton, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, OnReflected)
END_MESSAGE_MAP()

class CPeekButton : public CButton {
 public:
  // The return value decides whether the notification goes on: FALSE passes it to the parent's
  // entry, TRUE would end it here.
  afx_msg BOOL OnReflected() {
    note("button sees BN_CLICKED");
    return FALSE;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPeekButton, CButton)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnReflected)
END_MESSAGE_MAP()

TEST_F(WindowTest, ControlNotificationsGoToTheControlsObjectFirst) {
  struct Case {
    const char* name;
    // A plain function pointer needs the exact return type, which is why the lambdas building
    // derived buttons cast to CButton*.
    CButton* (*make)();
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a plain control: the parent's entry", [] { return new CButton; }, {"parent BN_CLICKED"}},
      {"ON_CONTROL_REFLECT: the control takes it", [] { return static_cast<CButton*>(new CReflectButton); },
       {"button takes BN_CLICKED"}},
      {"ON_CONTROL_REFLECT_EX answering FALSE: both, the control first",
       [] { return static_cast<CButton*>(new CPeekButton); }, {"button sees BN_CLICKED", "parent BN_CLICKED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal().clear();
    HWND top = make_plain();
    CParentWnd parent;
    ASSERT_TRUE(parent.SubclassWindow(top));
    ShowWindow(top, SW_SHOW);
    CButton* button = c.make();
    ASSERT_TRUE(button->Create(u"Press", WS_VISIBLE | BS_PUSHBUTTON, RECT{10, 10, 110, 40}, &parent, 100));
    click(button->m_hWnd);
    pump_until_idle();
    EXPECT_EQ(journal(), c.expected);
    // Destroying the parent takes the child window with it. This comes before the delete so that
    // the button's object is seen to lose its handle by itself.
    parent.DestroyWindow();
    EXPECT_EQ(button->m_hWnd, nullptr) << "the child's object let go with its window";
    delete button;
  }
}

TEST_F(WindowTest, EditNotificationsReachTheParentsEntriesInTheEditsOrder) {
  HWND top = make_plain();
  CParentWnd parent;
  ASSERT_TRUE(parent.SubclassWindow(top));
  ShowWindow(top, SW_SHOW);
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, RECT{10, 10, 200, 30}, &parent, 101));
  // The limit must be set before typing. Of "ab" only the "a" fits, which gives one EN_UPDATE and
  // one EN_CHANGE.
  edit.LimitText(1);
  edit.SetFocus();
  kemaro::platform::type_text(u"ab");
  pump_until_idle();
  // The second character is over the limit: nothing changes, nothing is told.
  EXPECT_EQ(journal(), (std::vector<std::string>{"parent EN_UPDATE", "parent EN_CHANGE"}));
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, u"a");
}

// ---- dialogs ---------------------------------------------------------------------------------

class CModalTestDlg : public CDialog {
 public:
  // Template 120 has to supply the title "Modal test", the edit 1001 and the OK and Cancel buttons
  // that the cases rely on.
  explicit CModalTestDlg(CWnd* parent) : CDialog(120, parent) {}
  BOOL OnInitDialog() override {
    // The base call runs the data exchange that puts the member into the edit, so the dialog opens
    // showing "start".
    CDialog::OnInitDialog();
    note("OnInitDialog attached=" + std::to_string(FromHandlePermanent(m_hWnd) == this));
    if (end_at_once) EndDialog(7);
    return TRUE;
  }
  // The same line serves both directions. It fills the edit at initialisation and reads it back on
  // OK; cancelling skips the second pass, so name stays "start".
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 1001, name); }
  afx_msg LRESULT OnKickIdle(WPARAM, LPARAM) {
    ++kicks;
    // FALSE tells the modal loop that there is no more idle work for now.
    return FALSE;
  }
  void PostNcDestroy() override { note("PostNcDestroy"); }

  CString name = u"start";
  bool end_at_once = false;
  int kicks = 0;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CModalTestDlg, CDialog)
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

TEST_F(WindowTest, ModalDialogRunsItsLoopAndAnswersWhatEndedIt) {
  struct Case {
    const char* name;
    // The function is tested for emptiness before use, so a null step registers no script at all.
    std::function<void(HWND)> step;  // none: nobody answers
    bool end_at_once;
    INT_PTR result;
    const char16_t* name_after;
  };
  const Case cases[] = {
      {"typed name and OK",
       [](HWND) {
         // The expected name is "abc" and not a mix with "start", so the case depends on the edit
         // having the focus with its text selected when the dialog opens.
         kemaro::platform::type_text(u"abc");
         pump_until_idle();
         click(GetDlgItem(kemaro::platform::find_top_level(u"Modal test"), IDOK));
       },
       false, IDOK, u"abc"},
      {"Escape cancels and keeps the member", [](HWND) { kemaro::platform::press_key(VK_ESCAPE); }, false, IDCANCEL,
       u"start"},
      {"the Cancel button", [](HWND dlg) { click(GetDlgItem(dlg, IDCANCEL)); }, false, IDCANCEL, u"start"},
      {"nobody answers: the stalled loop cancels", nullptr, false, IDCANCEL, u"start"},
      {"EndDialog in OnInitDialog: no loop runs", nullptr, true, 7, u"start"},
  };
  CWnd owner;
  // The object only borrows the fixture's window. It must be detached at the end, or its
  // destructor would destroy owner_.
  ASSERT_TRUE(owner.Attach(owner_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal().clear();
    // Driver state must not carry over between cases: the case nobody answers leaves one stall in
    // the history, and the one after it expects none.
    kemaro::platform::reset_ui_driver();
    CModalTestDlg dialog(&owner);
    dialog.end_at_once = c.end_at_once;
    HWND seen = nullptr;
    // The script has to be registered before DoModal, which does not return until the dialog has
    // ended.
    if (c.step)
      on_modal_idle(u"Modal test", [&](HWND dlg) {
        seen = dlg;
        EXPECT_EQ(CWnd::FromHandlePermanent(dlg), &dialog);
        EXPECT_TRUE(IsWindowVisible(dlg)) << "shown when the loop first idled";
        EXPECT_FALSE(IsWindowEnabled(owner_)) << "the owner is disabled while the dialog runs";
        EXPECT_GT(dialog.kicks, 0) << "WM_KICKIDLE came before the script";
        EXPECT_EQ(GetParent(dlg), owner_);
        c.step(dlg);
      });
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.name, c.name_after);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    if (seen) {
      EXPECT_FALSE(IsWindow(seen));
    }
    EXPECT_EQ(journal(), (std::vector<std::string>{"OnInitDialog attached=1", "PostNcDestroy"}));
    // The condition groups as (step or end_at_once), so 1 is expected only for the case with
    // neither.
    EXPECT_EQ(kemaro::platform::stall_history().size(), c.step || c.end_at_once ? 0u : 1u);
    if (c.end_at_once) {
      EXPECT_EQ(dialog.kicks, 0);
    }
  }
  owner.Detach();
}

TEST_F(WindowTest, DialogWithoutItsTemplateFailsWithoutAWindow) {
  CDialog modal(4242);
  EXPECT_EQ(modal.DoModal(), -1);
  CDialog modeless;
  EXPECT_FALSE(modeless.Create(4242));
  EXPECT_EQ(modeless.m_hWnd, nullptr);
}

class CModelessDlg : public CDialog {
 public:
  explicit CModelessDlg(bool* gone) : gone_(gone) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    note("OnInitDialog");
    return TRUE;
  }
  afx_msg void OnDestroy() {
    note("OnDestroy");
    CDialog::OnDestroy();
  }
  // The flag lives outside the object and is set first, because no member may be touched after the
  // delete. The dialog must therefore be allocated with new, and the flag must outlive it.
  void PostNcDestroy() override {
    *gone_ = true;
    delete this;
  }
  DECLARE_MESSAGE_MAP()

 private:
  bool* gone_;
};
BEGIN_MESSAGE_MAP(CModelessDlg, CDialog)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST_F(WindowTest, ModelessDialogLivesUntilDestroyWindowAndMayDeleteItself) {
  bool gone = false;
  auto* dialog = new CModelessDlg(&gone);
  CWnd owner;
  ASSERT_TRUE(owner.Attach(owner_));
  ASSERT_TRUE(dialog->Create(104, &owner));
  // The handle is copied now because the dialog pointer dangles once DestroyWindow has returned.
  HWND hwnd = dialog->m_hWnd;
  EXPECT_TRUE(IsWindowVisible(hwnd)) << "its template is WS_VISIBLE";
  EXPECT_TRUE(IsWindowEnabled(owner_)) << "a modeless dialog leaves its owner alone";
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), dialog);
  CWnd* bar = dialog->GetDlgItem(1003);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->m_hWnd, GetDlgItem(hwnd, 1003));
  EXPECT_EQ(CWnd::FromHandlePermanent(bar->m_hWnd), nullptr) << "a temporary object";
  EXPECT_EQ(dialog->GetDlgItem(9999), nullptr);
  EXPECT_TRUE(dialog->DestroyWindow());
  EXPECT_TRUE(gone);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(journal(), (std::vector<std::string>{"OnInitDialog", "OnDestroy"}));
  owner.Detach();
}

class CKeyDlg : public CDialog {
 public:
  void OnCancel() override {
    note("OnCancel");
    // The base handler calls EndDialog, which for a modeless dialog hides the window but does not
    // destroy it.
    CDialog::OnCancel();
  }
  afx_msg LRESULT OnApp(WPARAM, LPARAM) {
    note("WM_APP");
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CKeyDlg, CDialog)
  ON_MESSAGE(WM_APP, OnApp)
END_MESSAGE_MAP()

TEST_F(WindowTest, PumpedMessagesGiveModelessDialogsTheirKeys) {
  CKeyDlg dialog;
  ASSERT_TRUE(dialog.Create(120));
  dialog.ShowWindow(SW_SHOW);
  // Escape goes to the focused window, so a child is given the focus to prove that the key still
  // becomes the dialog's Cancel.
  dialog.GetDlgItem(1001)->SetFocus();
  dialog.PostMessage(WM_APP);
  kemaro::platform::press_key(VK_ESCAPE);
  // The key reaches the focused edit; the dialog's PreTranslateMessage
  // (IsDialogMessage) makes it the dialog's Cancel.
  MSG peek{};
  // AfxPumpMessage waits when the queue is empty, so it is called only after a peek finds a
  // message, which PM_NOREMOVE leaves in place. The bound of 1000 keeps a queue that never drains
  // from hanging the test.
  for (int i = 0; i < 1000 && PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE); ++i) ASSERT_TRUE(AfxPumpMessage());
  EXPECT_EQ(journal(), (std::vector<std::string>{"WM_APP", "OnCancel"}));
  EXPECT_FALSE(dialog.IsWindowVisible()) << "EndDialog hides a modeless dialog";
  PostQuitMessage(4);
  EXPECT_FALSE(AfxPumpMessage()) << "WM_QUIT";
  EXPECT_EQ(AfxGetApp()->m_msgCur.wParam, 4u);
  // The application object is shared, so the quit message is cleared from it before other code can
  // read it.
  AfxGetApp()->m_msgCur = MSG{};
  dialog.DestroyWindow();
}

}  // namespace
