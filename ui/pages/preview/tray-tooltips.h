// Tooltips over the trays of the printer picture (control 1187 on the paper
// page and page 2): one tool per paper source of the model, over the
// source's rectangle in the picture, telling the paper loaded there.
#pragma once

#include <windows.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/ui-session.h"

struct ModelHandle;

#define PICTURE_TOOLTIP_ROWS 13
#define PICTURE_TOOLTIP_CHARS 128

struct PictureTooltips {
  HWND tooltip;
  DWORD mask;  // the paper sources the model has
  WCHAR texts[PICTURE_TOOLTIP_ROWS][PICTURE_TOOLTIP_CHARS];
};
static_assert(sizeof(PictureTooltips) == 3344, "the tooltip record");

PictureTooltips* GetPictureTooltips(const UiSession* ui);
void SetPictureTooltips(UiSession* ui, PictureTooltips* tips);
void FreePictureTooltips(UiSession* ui);

// The mask bit of a paper-source value (0 for a source without a tool).
DWORD PictureTooltipMaskBit(WORD source);
// The tools' mask of the model's paper sources.
DWORD PictureTooltipMask(ModelHandle* model);

BOOL CreatePictureTooltips(HWND page);
BOOL AddPictureTooltipTools(HWND page);
BOOL RefreshPictureTooltips(CallbackContext* context, HWND page);

// The text of a tray's tool: the size's option text and the direction's,
// or by the model's rule for that size in that source the size setting's
// first option. 1 built.
BOOL TrayTooltipText(ModelHandle* model, LPBYTE settings, LPBYTE printerData, WORD source, WORD sizeSetting,
                     WORD directionSetting, LPWSTR out, int capacity);
// 1: the size setting's first option; 2 or 3: size and direction.
int TrayTextRule(ModelHandle* model, WORD source, LONG size, LONG direction);

// The picture rectangle of a feature's option for the value: the size pair
// the option links to. 0 when the model has none.
BOOL PictureFeatureRect(ModelHandle* model, WORD feature, LONG value, RECT* rect);

// The item handler of control 1187: the tray tooltips, then the picture.
LONG PrinterPictureItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               ControlDescriptor* control, LPVOID params);
