// The print-time identification dialog (template 3550): at the start of a
// job the user types either a user ID with its password and an account, or
// a second kind of ID with its password. The document events open it on a
// copy of the job's settings and printer data block and take the copy over
// only on OK.
#pragma once

#include <windows.h>

struct ModelHandle;

#define PRINT_TIME_AUTH_TEMPLATE 3550

// The dialog's creation parameter (kept in DWLP_USER). The first six fields
// are the opener's; the rest is the dialog's own state while it runs.
struct PrintTimeAuthData {
  HANDLE printer;
  LPBYTE settings;     // working copy of the job's settings buffer (5,368 bytes)
  LPBYTE printerData;  // working copy of the job's printer data block (4,472 bytes)
  ModelHandle* model;
  DWORD choiceLock;    // 1: only the user ID, password and account (choice 0)
  DWORD modeFlag;      // 1 when the identification mode (setting 5163) is 0
  // Set while the dialog writes a field's text itself, so that the edit's
  // own change notification does not store it again.
  DWORD showing;
  // Set while a field's warning is up: the focus loss the message box
  // causes does not check the field a second time.
  DWORD warning;
  // The stored text of the field that has the focus as it was when the
  // field got it (the last text that passed the field's rules), put back
  // when the typed text breaks them.
  LONG acceptedControl;
  WCHAR accepted[40];
};

// The dialog procedure: ends with 1 (OK) or 0 (Cancel).
INT_PTR CALLBACK PrintTimeAuthDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the dialog modally over `owner` from the resource module: 1 OK, 0
// Cancel, -1 when it could not be shown.
INT_PTR ShowPrintTimeAuthDialog(HWND owner, PrintTimeAuthData* data);

// The settings of the user setting record that belong to one job only: the
// print-time passwords and the account. Cleared from a record before it is
// stored.
void ClearJobOnlyAuthFields(BYTE* record);
