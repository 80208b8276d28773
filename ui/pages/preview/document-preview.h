// The document preview of controls 1186, 1212 and 1534: a small picture of
// the printed sheet as the working settings make it, layered from the rows
// of preview-tables.h.
#pragma once

#include <windows.h>

#include "kemaro/ui/picture-controls.h"
#include "preview-tables.h"

// The values the preview (and the settings summaries) read.
struct PreviewState {
  WORD rotation;           // 294
  WORD orientation;        // 7: 1 upright, 2 sideways
  WORD sheetOrientation;   // derived
  BOOL collate;            // 18 at 1
  WORD duplex;             // 16: 1 none, 2 long edge, 3 short edge
  WORD grey;               // 270 at 1: grey pages
  WORD setting1313;
  WORD pagesPerSheet;      // 295
  WORD pageOrder;          // 264
  WORD layoutKind;         // 321: 0 normal, 1 poster, 2 booklet
  WORD tileGrid;           // 296: 514, 771, 1028
  DWORD tileMarks;         // 1285
  WCHAR stampName[34];     // 297, empty for none
  WORD setting320;
  WORD setting341;
  BYTE setting5154;
  BYTE setting445;
  WORD setting322;
  BYTE setting446;
  BYTE setting437;
  BYTE setting441;
  DWORD setting1328;
  BYTE setting332;
  BYTE setting458;
  BYTE setting339;
  DWORD setting1330;
  BYTE setting448;
  BYTE setting449;
  DWORD annotationItems;   // the first of 1296-1301 that is not 0
};

// 0 read; 1 not read (the setting's state is 1, 6 or 7: its default holds);
// 2 no buffers; 4 read failure. The state is the page's; without a page
// every setting is read.
WORD ReadPreviewSetting(PDEVMODEW settings, HWND page, WORD id, LONG* value);
// The state of the page's working settings: 0; 2 without buffers; 4 when a
// read fails.
WORD BuildPreviewState(PDEVMODEW settings, HWND page, PreviewState* state);
// The same from a settings buffer and printer data block of one's own.
WORD BuildPreviewStateFrom(PDEVMODEW settings, LPVOID printerData, HWND page, PreviewState* state);

// The preview's rows for a state, in drawing order (at most 15; `rows`
// holds 16). `modelKind2`: the model's job control kind is 2 (no collate,
// 1313 or 448 overlays). A PICTURE_* status: any failing step fails the
// whole preview (nothing is drawn), but every step runs.
WORD ChoosePreviewRows(const PreviewState& state, BOOL modelKind2, const PreviewLayerEntry** rows, int* count);

// The layers of the rows for a state, bitmaps from `module`; status 5 (and
// the layers that loaded) when a bitmap is missing.
WORD BuildPreviewLayers(HMODULE module, HWND control, const PreviewState& state, BOOL modelKind2,
                        PictureLayer** layers, HPALETTE* palette);
