// The detail dialogs of the job types (setting 334) that ask for more: each
// a modal dialog of the framework's tables (dialog type 4) that the paper
// page opens from button 3833, or at once on choosing the job type on
// models that say so.
//
//   job type 1: dialog 22, template 533  (user text, secure code, job name)
//   job type 2: dialog 42, template 3340 (user text, job name)
//   job type 3: dialog 44, template 3400 (box number, box code, job name)
//   job type 4: dialog 43, template 3377 (print time: hour and minute)
#pragma once

#include <windows.h>

struct ItemTable;

#define JOB_TYPE_DIALOG_USER 22
#define JOB_TYPE_DIALOG_USER_TEMPLATE 533
#define JOB_TYPE_DIALOG_PROOF 42
#define JOB_TYPE_DIALOG_PROOF_TEMPLATE 3340
#define JOB_TYPE_DIALOG_TIMED 43
#define JOB_TYPE_DIALOG_TIMED_TEMPLATE 3377
#define JOB_TYPE_DIALOG_BOX 44
#define JOB_TYPE_DIALOG_BOX_TEMPLATE 3400

// The control tables (the page list's g_DialogItems<index>).
extern ItemTable g_DialogItems22;
extern ItemTable g_DialogItems42;
extern ItemTable g_DialogItems43;
extern ItemTable g_DialogItems44;

// The dialog procedures: the framework's table-driven dispatch with the
// dialog's index and dialog type 4.
INT_PTR CALLBACK JobTypeDialog22Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK JobTypeDialog42Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK JobTypeDialog43Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK JobTypeDialog44Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The job type's detail dialog: its dialog index, template and procedure
// (false for a job type without details).
struct JobTypeDialogInfo {
  LONG dialogIndex;
  WORD templateId;
  DLGPROC procedure;
  DWORD helpContext;
};
bool GetJobTypeDialog(LONG jobType, JobTypeDialogInfo* info);

// The codes of a job (the secure code 5130 and the box code 436, and their
// encoded forms 5159 and 1858) belong to that job alone: settings that are
// stored as defaults (per user, for the printer, in a favorite) are cleared
// of them first. 1 when every one was cleared (or the settings have none).
BOOL ClearJobOnlyCodes(PDEVMODEW settings, LPVOID printerData);
