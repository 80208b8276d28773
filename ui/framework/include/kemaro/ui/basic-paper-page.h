// The document sheet's paper page until the full paper page is built: a
// page of the framework's own tables with the paper size (setting 8) and
// the orientation (setting 7) as option-list controls. Its dialog index is
// the paper page's (1) and its template the paper page's (520), so the full
// page replaces this entry, its table and its template as a whole.
#pragma once

#include <windows.h>

struct PageEntry;

#define BASIC_PAPER_PAGE_INDEX 1
#define BASIC_PAPER_PAGE_TEMPLATE 520
// Control ids of the page.
#define BASIC_PAPER_ID_PAPER 1001
#define BASIC_PAPER_ID_ORIENTATION 1002
#define BASIC_PAPER_ID_PAPER_LABEL 1011
#define BASIC_PAPER_ID_ORIENTATION_LABEL 1012

extern const PageEntry kBasicPaperPage;

INT_PTR CALLBACK BasicPaperPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
