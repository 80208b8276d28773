// The system's metrics and parameters (GetSystemMetrics,
// SystemParametersInfo) of the layer's one plain classic look, and the
// pictures loaded from resource modules (LoadBitmap, LoadIcon, LoadImage).
#pragma once

#include "win/types.h"

// ---- GetSystemMetrics ------------------------------------------------------------
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
// Indices 18 and 19 are skipped here, and further gaps follow. Each value is part of the Windows
// interface, so the list must not be renumbered to close them.
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXMENUCHECK 71
#define SM_CYMENUCHECK 72
#define SM_CXFOCUSBORDER 83
#define SM_CYFOCUSBORDER 84
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

// ---- SystemParametersInfo ---------------------------------------------------------
#define SPI_GETICONTITLELOGFONT 0x001F
// An action code selects one request and is not a bit flag, so codes cannot be combined with "|".
#define SPI_GETNONCLIENTMETRICS 0x0029
#define SPI_GETWORKAREA 0x0030

// By Windows convention the caller sets cbSize before the request. It stays the first field
// because it tells the callee which length of the structure it was given.
typedef struct tagNONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;  // Windows Vista and later: the structure without it is XP's
} NONCLIENTMETRICSW, *PNONCLIENTMETRICSW, *LPNONCLIENTMETRICSW;

// Same field order as the wide form. Only the five fonts differ: a face name of 32 one-byte
// characters saves 32 bytes per font, and 5 * 32 = 160 = 504 - 344.
typedef struct tagNONCLIENTMETRICSA {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTA lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTA lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTA lfMenuFont;
  LOGFONTA lfStatusFont;
  LOGFONTA lfMessageFont;
  // Must stay last: it starts at offset 340, so the older, shorter structure is an exact prefix of
  // this one.
  int iPaddedBorderWidth;
} NONCLIENTMETRICSA, *PNONCLIENTMETRICSA, *LPNONCLIENTMETRICSA;

#ifdef __cplusplus
// Eleven 4-byte integers (44) plus five LOGFONTW of 92 bytes (460) give 504; the ANSI form has 44
// + 5 * 60 = 344.
static_assert(sizeof(NONCLIENTMETRICSW) == 504);
static_assert(sizeof(NONCLIENTMETRICSA) == 344);
#endif
// The structures' sizes before Windows Vista added iPaddedBorderWidth.
#define NONCLIENTMETRICSW_XP_SIZE 500
#define NONCLIENTMETRICSA_XP_SIZE 340

WINBASEAPI int WINAPI GetSystemMetrics(int nIndex);
// pvParam is untyped, so the compiler cannot catch a mismatch: the action decides what it must
// point to. For the two font-bearing actions the structure must also match the W or A form called.
WINBASEAPI BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
WINBASEAPI BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);

// ---- pictures from resources ---------------------------------------------------------
#define IMAGE_BITMAP 0
// The type passed to LoadImage also decides which kind of handle the returned HANDLE is, and so
// how it must be released.
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

// Zero, so it cannot be tested with "&"; it merely means that no other flag is asked for. The
// others are separate bits, for example LR_LOADFROMFILE | LR_CREATEDIBSECTION = 0x2010.
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_MONOCHROME 0x00000001u
#define LR_LOADFROMFILE 0x00000010u
#define LR_LOADTRANSPARENT 0x00000020u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_CREATEDIBSECTION 0x00002000u
#define LR_SHARED 0x00008000u

// A resource name may also be an integer identifier carried in the pointer's low 16 bits
// (MAKEINTRESOURCE), so it must not be read as text unchecked.
WINBASEAPI HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
WINBASEAPI HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
WINBASEAPI HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
WINBASEAPI HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
WINBASEAPI HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
WINBASEAPI HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad);

// Plain macros: they also rename any member or function called, say, LoadImage in code that
// includes this header.
#define SystemParametersInfo SystemParametersInfoW
#define LoadBitmap LoadBitmapW
#define LoadIcon LoadIconW
#define LoadImage LoadImageW
// Must keep the same W or A choice as SystemParametersInfo above, or generic code would pass a
// structure of the wrong layout.
#define NONCLIENTMETRICS NONCLIENTMETRICSW
