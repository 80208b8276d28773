// Property sheets: pages (CreatePropertySheetPageA/W,
// DestroyPropertySheetPage), sheets in their regular, nested and wizard
// forms (PropertySheetA/W), the PSM_ messages a page sends its sheet, the
// PSN_ notifications the sheet sends its pages, and the PropSheet_ macros.
// Layouts are the 64-bit ones. Included from win/commctrl.h.
#pragma once

#include <stddef.h>

#include "win/window.h"

// Declared but not defined here, so users of this header can hold a page handle but cannot look
// inside it, and the compiler tells it apart from other pointer types.
struct _PSP;
typedef struct _PSP* HPROPSHEETPAGE;

// These declarations must precede the callback types. In C, a struct first named inside a
// parameter list is local to that list, and the callbacks would then take a type unrelated to the
// records defined below.
struct _PROPSHEETPAGEA;
struct _PROPSHEETPAGEW;
typedef UINT(CALLBACK* LPFNPSPCALLBACKA)(HWND hwnd, UINT uMsg, struct _PROPSHEETPAGEA* ppsp);
typedef UINT(CALLBACK* LPFNPSPCALLBACKW)(HWND hwnd, UINT uMsg, struct _PROPSHEETPAGEW* ppsp);
typedef int(CALLBACK* PFNPROPSHEETCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam);
typedef BOOL(CALLBACK* LPFNADDPROPSHEETPAGE)(HPROPSHEETPAGE page, LPARAM lParam);

// ---- pages ---------------------------------------------------------------------------
#define PSP_DEFAULT 0x00000000
// Chooses the member of the first union in the page record: pResource, a template in memory, when
// set, and pszTemplate, a resource name or id, when clear.
#define PSP_DLGINDIRECT 0x00000001
// This bit selects hIcon in the icon union and PSP_USEICONID selects pszIcon; with neither, the
// union is not meaningful.
#define PSP_USEHICON 0x00000002
#define PSP_USEICONID 0x00000004
#define PSP_USETITLE 0x00000008
#define PSP_RTLREADING 0x00000010
#define PSP_HASHELP 0x00000020
#define PSP_USEREFPARENT 0x00000040
#define PSP_USECALLBACK 0x00000080
#define PSP_PREMATURE 0x00000400
#define PSP_HIDEHEADER 0x00000800
// The header texts lie beyond a V1 record, so this flag and the next need a dwSize of at least the
// V2 size; PSP_USEFUSIONCONTEXT likewise needs V3 for hActCtx.
#define PSP_USEHEADERTITLE 0x00001000
#define PSP_USEHEADERSUBTITLE 0x00002000
#define PSP_USEFUSIONCONTEXT 0x00004000

#define PSPCB_ADDREF 0
#define PSPCB_RELEASE 1
// The one callback reason whose return value matters on Windows: zero keeps the page from being
// created.
#define PSPCB_CREATE 2

// Differs from the W record only in the type of its text pointers. dwSize must be set first, since
// it tells the reader which of the trailing fields exist.
typedef struct _PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCSTR pszTemplate;
    const DLGTEMPLATE* pResource;
  };
  union {
    HICON hIcon;
    LPCSTR pszIcon;
  };
  LPCSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKA pfnCallback;
  UINT* pcRefParent;
  LPCSTR pszHeaderTitle;
  LPCSTR pszHeaderSubTitle;
  HANDLE hActCtx;
} PROPSHEETPAGEA, *LPPROPSHEETPAGEA;
typedef const PROPSHEETPAGEA* LPCPROPSHEETPAGEA;

typedef struct _PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCWSTR pszTemplate;
    const DLGTEMPLATE* pResource;
  };
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  HANDLE hActCtx;
} PROPSHEETPAGEW, *LPPROPSHEETPAGEW;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;

// The sizes of the page record's versions: the first ends after
// pcRefParent, the second after the header texts, the third (this one)
// after hActCtx. A caller's record may be longer: its own data follows.
#define PROPSHEETPAGEA_V1_SIZE offsetof(PROPSHEETPAGEA, pszHeaderTitle)
#define PROPSHEETPAGEW_V1_SIZE offsetof(PROPSHEETPAGEW, pszHeaderTitle)
// With 8-byte pointers V2 is 88: the 72 bytes of V1 plus the two header texts.
#define PROPSHEETPAGEA_V2_SIZE offsetof(PROPSHEETPAGEA, hActCtx)
#define PROPSHEETPAGEW_V2_SIZE offsetof(PROPSHEETPAGEW, hActCtx)
// Tied to sizeof, so a field appended to the record would silently change what V3 means; a new
// version needs V3 pinned with offsetof first.
#define PROPSHEETPAGEA_V3_SIZE sizeof(PROPSHEETPAGEA)
#define PROPSHEETPAGEW_V3_SIZE sizeof(PROPSHEETPAGEW)

// ---- sheets --------------------------------------------------------------------------
#define PSH_DEFAULT 0x00000000
#define PSH_PROPTITLE 0x00000001
#define PSH_USEHICON 0x00000002
#define PSH_USEICONID 0x00000004
// When set, the header's ppsp points at page records; when clear, phpage points at handles already
// made by CreatePropertySheetPage. nPages counts the entries in both cases.
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_WIZARDHASFINISH 0x00000010
#define PSH_WIZARD 0x00000020
// Selects pStartPage, a page's name, over nStartPage, a zero-based index, in the start page union.
#define PSH_USEPSTARTPAGE 0x00000040
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_MODELESS 0x00000400
#define PSH_RTLREADING 0x00000800
#define PSH_WIZARDCONTEXTHELP 0x00001000
#define PSH_NOCONTEXTHELP 0x02000000

#define PSCB_INITIALIZED 1
// Despite the higher number this arrives before PSCB_INITIALIZED: no window exists yet, and lParam
// points at the sheet's dialog template, which the callback may alter.
#define PSCB_PRECREATE 2

typedef struct _PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCSTR pszIcon;
  };
  LPCSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEA ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
  union {
    HBITMAP hbmWatermark;
    LPCSTR pszbmWatermark;
  };
  HPALETTE hplWatermark;
  union {
    HBITMAP hbmHeader;
    LPCSTR pszbmHeader;
  };
} PROPSHEETHEADERA, *LPPROPSHEETHEADERA;
typedef const PROPSHEETHEADERA* LPCPROPSHEETHEADERA;

typedef struct _PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCWSTR pszIcon;
  };
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEW ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
  // From here on the fields lie past the 72-byte V1 header. Code that reads a caller's header must
  // check dwSize before touching them.
  union {
    HBITMAP hbmWatermark;
    LPCWSTR pszbmWatermark;
  };
  HPALETTE hplWatermark;
  union {
    HBITMAP hbmHeader;
    LPCWSTR pszbmHeader;
  };
} PROPSHEETHEADERW, *LPPROPSHEETHEADERW;
typedef const PROPSHEETHEADERW* LPCPROPSHEETHEADERW;

#define PROPSHEETHEADERA_V1_SIZE offsetof(PROPSHEETHEADERA, hbmWatermark)
#define PROPSHEETHEADERW_V1_SIZE offsetof(PROPSHEETHEADERW, hbmWatermark)

// ---- notifications (WM_NOTIFY to a page) ---------------------------------------------
#define PSN_FIRST (0U - 200U)
// The codes count down from an unsigned wraparound to match NMHDR's unsigned code: PSN_APPLY is 0
// - 200 - 2, or 4294967094, which reads as -202 when signed.
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)
#define PSN_WIZBACK (PSN_FIRST - 6)
#define PSN_WIZNEXT (PSN_FIRST - 7)
#define PSN_WIZFINISH (PSN_FIRST - 8)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)

// A page gives these answers through DWLP_MSGRESULT and returns TRUE from its dialog procedure;
// returning the value directly does not carry it to the sheet.
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2
#define PSNRET_MESSAGEHANDLED 3

// hdr must stay first: the lParam of WM_NOTIFY is read as an NMHDR to find the code, then as this
// record. For PSN_APPLY, lParam tells OK (TRUE) from Apply (FALSE).
typedef struct _PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

// ---- messages to the sheet -----------------------------------------------------------
#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_REMOVEPAGE (WM_USER + 102)
#define PSM_ADDPAGE (WM_USER + 103)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_RESTARTWINDOWS (WM_USER + 105)
#define PSM_REBOOTSYSTEM (WM_USER + 106)
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_QUERYSIBLINGS (WM_USER + 108)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
// The number alone tells the sheet how to read the text, so the ANSI and wide forms have separate
// messages, 111 and 120 above WM_USER.
#define PSM_SETTITLEA (WM_USER + 111)
#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_SETCURSELID (WM_USER + 114)
#define PSM_SETFINISHTEXTA (WM_USER + 115)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_ISDIALOGMESSAGE (WM_USER + 117)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_INSERTPAGE (WM_USER + 119)
#define PSM_SETTITLEW (WM_USER + 120)
#define PSM_SETFINISHTEXTW (WM_USER + 121)
#define PSM_INDEXTOHWND (WM_USER + 129)
#define PSM_HWNDTOINDEX (WM_USER + 130)
#define PSM_PAGETOINDEX (WM_USER + 131)
#define PSM_INDEXTOPAGE (WM_USER + 132)
#define PSM_IDTOINDEX (WM_USER + 133)
#define PSM_INDEXTOID (WM_USER + 134)
#define PSM_GETRESULT (WM_USER + 135)

// These are bits to be combined, for example back and finish as 5. The PSBTN_ values are plain
// indexes, so finish is 4 here but 2 there.
#define PSWIZB_BACK 0x00000001
#define PSWIZB_NEXT 0x00000002
#define PSWIZB_FINISH 0x00000004
#define PSWIZB_DISABLEDFINISH 0x00000008

#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

#define ID_PSRESTARTWINDOWS 0x2
// Evaluates to 3 and contains the restart bit, so a test for restart by mask also matches a
// reboot; compare for equality to tell them apart.
#define ID_PSREBOOTSYSTEM (ID_PSRESTARTWINDOWS | 0x1)

// The sheet's own child windows.
#ifndef IDHELP
#define IDHELP 9
#endif
#define PSH_IDC_TAB 12320
#define PSH_IDC_APPLY 12321
#define PSH_IDC_BACK 12323
#define PSH_IDC_NEXT 12324
#define PSH_IDC_FINISH 12325

// Takes the page before the index, while PropSheet_RemovePage takes the index first. In both
// messages the index travels in WPARAM and the page in LPARAM.
#define PropSheet_SetCurSel(hDlg, hpage, index) \
  SendMessageW(hDlg, PSM_SETCURSEL, (WPARAM)(index), (LPARAM)(hpage))
#define PropSheet_RemovePage(hDlg, index, hpage) \
  SendMessageW(hDlg, PSM_REMOVEPAGE, (WPARAM)(index), (LPARAM)(hpage))
#define PropSheet_AddPage(hDlg, hpage) SendMessageW(hDlg, PSM_ADDPAGE, 0, (LPARAM)(hpage))
#define PropSheet_Changed(hDlg, hwnd) SendMessageW(hDlg, PSM_CHANGED, (WPARAM)(hwnd), 0)
#define PropSheet_UnChanged(hDlg, hwnd) SendMessageW(hDlg, PSM_UNCHANGED, (WPARAM)(hwnd), 0)
#define PropSheet_Apply(hDlg) SendMessageW(hDlg, PSM_APPLY, 0, 0)
#define PropSheet_CancelToClose(hDlg) PostMessageW(hDlg, PSM_CANCELTOCLOSE, 0, 0)
// Sends the wide message whatever the build's character set, so the text must be WCHAR; ANSI
// callers send PSM_SETTITLEA themselves. PropSheet_SetFinishText follows the same rule.
#define PropSheet_SetTitle(hDlg, wStyle, lpszText) \
  SendMessageW(hDlg, PSM_SETTITLEW, (WPARAM)(wStyle), (LPARAM)(lpszText))
// Posted, not sent: the call returns before the buttons change, and its result says only whether
// the message was queued. This lets a page call it while handling PSN_SETACTIVE.
#define PropSheet_SetWizButtons(hDlg, dwFlags) PostMessageW(hDlg, PSM_SETWIZBUTTONS, 0, (LPARAM)(dwFlags))
#define PropSheet_PressButton(hDlg, iButton) PostMessageW(hDlg, PSM_PRESSBUTTON, (WPARAM)(iButton), 0)
#define PropSheet_SetFinishText(hDlg, lpszText) SendMessageW(hDlg, PSM_SETFINISHTEXTW, 0, (LPARAM)(lpszText))
#define PropSheet_GetTabControl(hDlg) (HWND) SendMessageW(hDlg, PSM_GETTABCONTROL, 0, 0)
#define PropSheet_GetCurrentPageHwnd(hDlg) (HWND) SendMessageW(hDlg, PSM_GETCURRENTPAGEHWND, 0, 0)
// For the message loop of a modeless sheet: a nonzero answer means the message was handled and
// must not be translated or dispatched again.
#define PropSheet_IsDialogMessage(hDlg, pMsg) (BOOL) SendMessageW(hDlg, PSM_ISDIALOGMESSAGE, 0, (LPARAM)(pMsg))
#define PropSheet_GetResult(hDlg) SendMessageW(hDlg, PSM_GETRESULT, 0, 0)

WINBASEAPI HPROPSHEETPAGE WINAPI CreatePropertySheetPageA(LPCPROPSHEETPAGEA constPropSheetPagePointer);
WINBASEAPI HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer);
// Only for pages that never reached a sheet; a sheet destroys the pages it was given, so calling
// this on them would free them twice.
WINBASEAPI BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page);
WINBASEAPI INT_PTR WINAPI PropertySheetA(LPCPROPSHEETHEADERA header);
// The result is pointer-sized because a modeless sheet answers its window handle; a modal one
// answers a small status, with -1 for failure.
WINBASEAPI INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header);

#ifdef __cplusplus
static_assert(sizeof(PROPSHEETPAGEW) == 96);
static_assert(sizeof(PROPSHEETPAGEA) == 96);
static_assert(PROPSHEETPAGEW_V1_SIZE == 72);
static_assert(offsetof(PROPSHEETPAGEW, lParam) == 48);
static_assert(sizeof(PROPSHEETHEADERW) == 96);
static_assert(sizeof(PROPSHEETHEADERA) == 96);
static_assert(PROPSHEETHEADERW_V1_SIZE == 72);
// nPages ends at 44, but the start page union holds a pointer and is aligned to 8, which puts
// nStartPage at 48 although it is itself a 4-byte value.
static_assert(offsetof(PROPSHEETHEADERW, nStartPage) == 48);
static_assert(sizeof(PSHNOTIFY) == 32);
#endif
