// Dialogs (CDialog: modal with DoModal, modeless with Create), property
// pages (CPropertyPage) and property sheets with their wizard mode
// (CPropertySheet), over the platform's dialog manager and PropertySheetW.
// Included from win/mfc.h.
#pragma once

// What a wizard sheet's DoModal answers when Finish closed it, and the
// wizard buttons' command ids.
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025

// A dialog made from a template of the module's resources (RT_DIALOG). Its
// object is attached when the dialog's WM_INITDIALOG arrives and detached
// at its WM_NCDESTROY.
class CDialog : public CWnd {
 public:
  CDialog();
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);

  // Modal: the dialog is made (CreateDialogIndirectParam) owned by the
  // parent's top-level window, which is disabled while the modal loop
  // runs; the loop shows the dialog when it first idles. The answer is
  // what EndDialog was given, -1 when the dialog could not be made.
  virtual INT_PTR DoModal();
  // Modeless: the dialog is made and, when its template says WS_VISIBLE,
  // shown; DestroyWindow ends it.
  BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  BOOL CreateIndirect(LPCDLGTEMPLATEW lpDialogTemplate, CWnd* pParentWnd = nullptr, HINSTANCE hInst = nullptr);
  void EndDialog(int nResult);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL PreTranslateMessage(MSG* pMsg) override;

  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* pWndCtrl);
  void SetDefID(UINT nID);
  DWORD GetDefID() const;

  LPCTSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  // Dialog procedure of the classes' dialogs: attaches the object at
  // WM_INITDIALOG (lParam the object) and runs OnInitDialog.
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  // The window that owns a modal dialog: the parent's (or the main
  // window's) top-level window, or its last active pop-up.
  HWND PreModal();
  BOOL CreateFromTemplate(LPCTSTR lpszTemplateName, CWnd* pParentWnd);
  // Attaches at WM_INITDIALOG: the object's procedure goes in front of
  // the dialog manager's.
  void AttachDialog(HWND hWnd);

  DECLARE_MESSAGE_MAP()
};

class CPropertySheet;

// A page of a property sheet, made from the template `nIDTemplate` when the
// sheet first shows it. The sheet's notifications become the virtual
// handlers, their answers going back to the sheet (also in DWLP_MSGRESULT):
//   PSN_SETACTIVE   OnSetActive        FALSE -> -1 (the page is skipped)
//   PSN_KILLACTIVE  OnKillActive       FALSE keeps the page
//   PSN_WIZNEXT     OnWizardNext       0 next page, -1 stay, a template id
//   PSN_WIZBACK     OnWizardBack       the same backwards
//   PSN_WIZFINISH   OnWizardFinish     FALSE keeps the wizard open
//   PSN_APPLY       OnApply (-> OnOK)  FALSE keeps the sheet open
//   PSN_QUERYCANCEL OnQueryCancel      FALSE keeps the sheet open
//   PSN_RESET       OnReset (-> OnCancel), sent to every page that was made
class CPropertyPage : public CDialog {
 public:
  CPropertyPage();
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0, DWORD dwSize = sizeof(PROPSHEETPAGEW));
  explicit CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption = 0, DWORD dwSize = sizeof(PROPSHEETPAGEW));
  void Construct(UINT nIDTemplate, UINT nIDCaption = 0);

  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  virtual BOOL OnApply();
  virtual void OnReset();
  void OnOK() override;
  void OnCancel() override;
  virtual BOOL OnQueryCancel();
  virtual LRESULT OnWizardBack();
  virtual LRESULT OnWizardNext();
  virtual BOOL OnWizardFinish();

  void SetModified(BOOL bChanged = TRUE);
  void CancelToClose();
  // The sheet this page is shown in (its parent window's object).
  CPropertySheet* GetParentSheet() const;

  PROPSHEETPAGEW m_psp{};

 protected:
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  static INT_PTR CALLBACK PageDialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

 private:
  friend class CPropertySheet;
  CString title_;
};

// A property sheet, regular or (SetWizardMode) a wizard. Pages are added
// and removed before and while it runs; DoModal answers IDOK or IDCANCEL,
// a wizard ID_WIZFINISH or IDCANCEL, and -1 when the sheet cannot be made.
// The object is attached to the sheet's window from its making (before the
// first page is shown, when OnInitDialog runs) to its WM_NCDESTROY.
class CPropertySheet : public CWnd {
 public:
  CPropertySheet();
  explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  void Construct(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);

  void AddPage(CPropertyPage* pPage);
  void RemovePage(CPropertyPage* pPage);
  void RemovePage(int nPage);
  int GetPageCount() const;
  CPropertyPage* GetPage(int nPage) const;
  int GetPageIndex(CPropertyPage* pPage) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int nPage);
  BOOL SetActivePage(CPropertyPage* pPage);

  void SetWizardMode();
  BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
  // Posted, as PropSheet_SetWizButtons is: it takes effect when the queue runs.
  void SetWizardButtons(DWORD dwFlags);
  void SetFinishText(LPCTSTR lpszText);
  // Posted: the button acts when the queue runs (PSBTN_CANCEL cancels the
  // sheet: every page that was made hears OnReset).
  BOOL PressButton(int nButton);
  void SetTitle(LPCTSTR lpszText, UINT nStyle = 0);

  virtual INT_PTR DoModal();
  // Runs once the sheet's window exists, before the first page is shown.
  virtual BOOL OnInitDialog();
  BOOL PreTranslateMessage(MSG* pMsg) override;

  PROPSHEETHEADERW m_psh{};
  CWnd* m_pParentWnd = nullptr;

 protected:
  static int CALLBACK SheetCallback(HWND hWnd, UINT message, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  HPROPSHEETPAGE make_page(CPropertyPage* page);
  std::vector<CPropertyPage*> pages_;
  CString caption_;
};
