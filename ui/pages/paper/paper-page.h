// The paper page of the document sheet (dialog index 1, template 520) and
// its layout dialog (dialog index 16, template 529): their control tables,
// procedures and the page's own item handlers, and the output scale the
// zoom edit and the output-size summary show.
#pragma once

#include <windows.h>

struct CallbackContext;
struct ControlDescriptor;
struct ItemTable;
struct ModelHandle;

#define PAPER_PAGE_INDEX 1
#define PAPER_PAGE_TEMPLATE 520
#define LAYOUT_DIALOG_INDEX 16
#define LAYOUT_DIALOG_TEMPLATE 529

// Controls of the paper page.
#define PAPER_ID_MANUAL_ZOOM 1184
#define PAPER_ID_ZOOM 1010
#define PAPER_ID_COPIES 1011
#define PAPER_ID_COPIES_SPIN 1029
#define PAPER_ID_PAPER 1006
#define PAPER_ID_PAPER_LABEL 1174
#define PAPER_ID_PORTRAIT 3836
#define PAPER_ID_LANDSCAPE 3837
#define PAPER_ID_ORIENTATION_GROUP 3835
#define PAPER_ID_OUTPUT_PAPER 1008
#define PAPER_ID_PAGES_PER_SHEET 1351
#define PAPER_ID_LAYOUT_KIND 1007
#define PAPER_ID_DUPLEX 1012
#define PAPER_ID_LAYOUT_BUTTON 1352
#define PAPER_ID_COLOUR_MODE 1615
#define PAPER_ID_FAVORITES 1013
#define PAPER_ID_SAVE_FAVORITE 1355
#define PAPER_ID_MANAGE_FAVORITES 1356
#define PAPER_ID_JOB_TYPE 1699
#define PAPER_ID_MARGINS_BUTTON 1354
#define PAPER_ID_WEB_PAGE 3831
#define PAPER_ID_OUTPUT_SUMMARY 3838
#define PAPER_ID_JOB_DETAILS 3833
#define PAPER_ID_DEFAULTS 1090
#define PAPER_ID_PREVIEW 1186

// Controls of the layout dialog that its page entry shows or hides.
#define LAYOUT_ID_MODE_TEXT 1519
#define LAYOUT_ID_FILE_TEXT 1777

// Strings.
#define IDS_LAYOUT_POSTER 438
#define IDS_LAYOUT_BOOKLET 439
#define IDS_LAYOUT_SHEETS 1814

// The tables (the page list's weak references).
extern ItemTable g_DialogItems1;
extern ItemTable g_DialogItems16;

INT_PTR CALLBACK PaperPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK LayoutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The percentage by which the document is scaled onto the output paper:
// 1 done, 0 a setting or paper record is missing.
BOOL ComputeOutputScale(CallbackContext* context, LONG* percentage);
// The same over plain buffers (what ComputeOutputScale reads through its context).
BOOL ComputeOutputScaleOf(ModelHandle* model, PDEVMODEW settings, LPVOID printerData, LONG* percentage);
// The fit scale from paper `source` to paper `target` with the working
// settings' margins, shift and poster grid: 1 done, 0 no result.
BOOL ComputeFitScale(ModelHandle* model, PDEVMODEW settings, LPVOID printerData, LONG source, LONG target,
                     WORD paperType, LONG* percentage);

// The layout class of setting 321 (1 poster, 2 booklet, else 0) and
// whether a control of the layout dialog is shown for it.
LONG LayoutClass(LONG layoutMode);
BOOL LayoutControlShown(LONG controlId, LONG layoutClass);

// Item handlers of the paper page.
LONG ZoomEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                         ControlDescriptor* control, LPVOID params);
LONG CopiesEditItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           ControlDescriptor* control, LPVOID params);
LONG PaperSizeComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params);
LONG ConstrainedComboItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 ControlDescriptor* control, LPVOID params);
LONG JobTypeDetailsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params);
LONG PaperPageDefaultsItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  ControlDescriptor* control, LPVOID params);
LONG LayoutDialogNotifyItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   ControlDescriptor* control, LPVOID params);

// The job-type detail dialog button's descriptor for a job type (setting
// 334): the row whose parameter block opens that type's dialog, or null
// for a type without one.
const ControlDescriptor* JobTypeButtonDescriptor(LONG jobType);
