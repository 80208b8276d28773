// Picture controls: static controls of the pages and dialogs whose picture
// follows the working settings. Every picture control's row names the one
// item handler PictureItemHandler, which subclasses the control with
// PictureWndProc; at every paint the control's builder makes a list of
// layers (a bitmap at a position each) that is drawn in list order over a
// background, off-screen with magenta as the transparent colour or directly.
//
// The stamp preview (controls 1451 and 1453) has its own window procedure
// and uses the background capture and invalidation of this file.
#pragma once

#include <windows.h>

#include "kemaro/ui/callback-context.h"

struct ControlDescriptor;

// ---- layers -------------------------------------------------------------------

// One layer: a bitmap at (x, y) pixels from the control's top left corner.
// A picture is an array of layers ended by a row whose bitmap is null; the
// array and its bitmaps live for one paint (FreePictureLayers).
struct PictureLayer {
  HBITMAP bitmap;
  LONG x;
  LONG y;
};

// Builder and drawing status.
#define PICTURE_OK 0
#define PICTURE_BAD_ARGUMENT 1  // also: no picture for these values
#define PICTURE_NO_MEMORY 2
#define PICTURE_SETTING_FAILED 3
#define PICTURE_MODEL_FAILED 4
#define PICTURE_NO_RESOURCE 5
#define PICTURE_GDI_FAILED 6

// The transparent colour of off-screen layers.
#define PICTURE_COLOR_KEY RGB(255, 0, 255)
// Background colours of DrawPictureLayers: 0 the captured background (else
// the button face), PICTURE_BACKGROUND_PATTERN the pattern of bitmap 374.
#define PICTURE_BACKGROUND_CAPTURED 0x000000
#define PICTURE_BACKGROUND_PATTERN 0x808000
#define PICTURE_PATTERN_BITMAP 374

// Picture control ids.
#define PICTURE_ID_FIXED_1 1105
#define PICTURE_ID_FIXED_2 1761
#define PICTURE_ID_FIXED_3 1762
#define PICTURE_ID_PREVIEW_1 1186
#define PICTURE_ID_PREVIEW_2 1212
#define PICTURE_ID_PREVIEW_3 1534
#define PICTURE_ID_PRINTER 1187
#define PICTURE_ID_DEVICE_PRINTER 1310
#define PICTURE_ID_MODEL 1217
#define PICTURE_ID_COLOR_SAMPLE 1282
#define PICTURE_ID_COLOR_MODE 1285
// Icon controls the picture item handler fills (not subclassed).
#define PICTURE_ID_POSITION_ICON_1 1199
#define PICTURE_ID_POSITION_ICON_2 1205
#define PICTURE_ID_OPTION_ICON_1 1508
#define PICTURE_ID_OPTION_ICON_2 1531

// Deletes every bitmap up to the terminator and frees the array (GlobalFree).
void FreePictureLayers(PictureLayer* layers);

// A new layer list of `capacity` rows plus the terminator (zeroed), or null.
PictureLayer* AllocPictureLayers(LONG capacity);

// ---- builders -----------------------------------------------------------------
// Each: resource module, control window, page window, control id, working
// DEVMODE and printer data block; the layer list and the palette out (both
// owned by the caller, either may come back null); a PICTURE_* status.

typedef WORD (*PictureBuilder)(HMODULE module, HWND control, HWND page, LONG controlId, PDEVMODEW settings,
                               LPVOID printerData, PictureLayer** layers, HPALETTE* palette);

// The bitmap the control's row names (first 32-bit value of its parameter
// block), one layer at (0, 0).
WORD BuildFixedPicture(HMODULE module, HWND control, HWND page, LONG controlId, PDEVMODEW settings,
                       LPVOID printerData, PictureLayer** layers, HPALETTE* palette);
// The picture of the colour mode (settings 270, 271, 390, 293), one opaque layer.
WORD BuildColorModePicture(HMODULE module, HWND control, HWND page, LONG controlId, PDEVMODEW settings,
                           LPVOID printerData, PictureLayer** layers, HPALETTE* palette);
// The bitmap id BuildColorModePicture shows for these values, or 0 (no row).
WORD ColorModePictureId(LONG mode270, LONG mode271, LONG mode390, LONG mode293);

// The printer with its installed options (controls 1187, 1310), the model
// picture of the about dialog (1217), the colour sample (1282) and the
// document preview (1186, 1212, 1534); each comes with its own page folder.
WORD BuildPrinterPicture(HMODULE module, HWND control, HWND page, LONG controlId, PDEVMODEW settings,
                         LPVOID printerData, PictureLayer** layers, HPALETTE* palette);
WORD BuildModelPicture(HMODULE module, HWND control, HWND page, LONG controlId, PDEVMODEW settings,
                       LPVOID printerData, PictureLayer** layers, HPALETTE* palette);
WORD BuildColorSamplePicture(HMODULE module, HWND control, HWND page, LONG controlId, PDEVMODEW settings,
                             LPVOID printerData, PictureLayer** layers, HPALETTE* palette);
WORD BuildDocumentPreview(HMODULE module, HWND control, HWND page, LONG controlId, PDEVMODEW settings,
                          LPVOID printerData, PictureLayer** layers, HPALETTE* palette);

// The builder of a control id, or null.
PictureBuilder FindPictureBuilder(LONG controlId);

// ---- bitmaps ------------------------------------------------------------------

// A logical palette (version 0x300) of a DIB's colour table, or null.
HPALETTE CreateDibPalette(const BITMAPINFOHEADER* header);
// Bitmap `id` of the module; a 256-colour DIB goes through the picture
// palette (made from it when *palette is null). *status PICTURE_*.
HBITMAP LoadPictureBitmap(HMODULE module, HWND control, WORD id, HPALETTE* palette, WORD* status);
// A bitmap of a DIB in memory (header, colour table, bits) of `size` bytes:
// a DIB whose header, colour table or bits do not fit in them is refused
// (status PICTURE_BAD_ARGUMENT).
HBITMAP CreateBitmapFromDib(HWND control, const BITMAPINFOHEADER* dib, DWORD size, HPALETTE* palette, WORD* status);
// 1 when a DIB of `size` bytes holds its header, colour table and bits.
BOOL IsCompleteDib(const BITMAPINFOHEADER* dib, DWORD size);

// ---- drawing ------------------------------------------------------------------

// Draws the layers into `rect` of `dc`: off-screen (colour key) or directly
// (SRCCOPY), over the background when `background` is set. A right-to-left
// DC mirrors the layers' positions (not the bitmaps).
WORD DrawPictureLayers(HDC dc, const RECT* rect, const PictureLayer* layers, HPALETTE palette, BOOL offscreen,
                       BOOL background, COLORREF backgroundColor);
// The same for a DC that is not the control's own (a memory DC): the
// captured background is the control's.
WORD DrawControlPictureLayers(HWND control, HDC dc, const RECT* rect, const PictureLayer* layers, HPALETTE palette,
                              BOOL offscreen, BOOL background, COLORREF backgroundColor);
// The same on the control's own DC and client rectangle.
WORD PaintPictureLayers(HWND control, const PictureLayer* layers, HPALETTE palette, BOOL offscreen,
                        BOOL background, COLORREF backgroundColor);

// Invalidates a picture control of the page (see the re-capture mark).
void InvalidatePicture(HWND page, LONG controlId);
// Keeps a copy of what the screen shows under the control (once per record).
WORD CapturePictureBackground(HWND control, BOOL recapture);

// Sets the icon of controls 1199, 1205, 1508 and 1531 from the settings.
WORD SetPositionIcon(HMODULE module, HWND page, PDEVMODEW settings, LONG controlId);
// The icon id SetPositionIcon sets, or 0 (none for these values).
WORD PositionIconId(LONG controlId, LONG setting437, LONG setting267, LONG setting1291, LONG setting322);

// ---- the item handler and the window procedure --------------------------------

LONG PictureItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID params);
LRESULT CALLBACK PictureWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the stamp preview -------------------------------------------------------------

#define STAMP_PREVIEW_ID_PAGE 1451
#define STAMP_PREVIEW_ID_DIALOG 1453
#define STAMP_PREVIEW_PORTRAIT_BITMAP 530
#define STAMP_PREVIEW_LANDSCAPE_BITMAP 529

// The 16 colours of the preview: the seven fixed colour choices, the stamp
// colour (301), then those eight lightened halfway to white; all grey for
// a grey preview. `textColor` the PALETTERGB of entry 7, or 15 with 1287 on.
BOOL BuildStampPreviewColors(PDEVMODEW settings, LPVOID printerData, BOOL grey, COLORREF colors[16],
                             COLORREF* textColor);
// Draws the small page with the stamp of the settings into `dc` (a DC of
// the client size): what the preview control shows. 1 drawn, 0 nothing.
BOOL DrawStampPreview(HMODULE module, HWND control, HDC dc, const RECT* client, PDEVMODEW settings,
                      LPVOID printerData, BOOL grey, COLORREF backgroundColor);

LONG StampPreviewItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             ControlDescriptor* control, LPVOID params);
LRESULT CALLBACK StampPreviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
