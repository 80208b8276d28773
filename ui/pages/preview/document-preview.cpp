// The document preview: the state read from the working settings, the
// rows chosen by the index functions, and the builder of the picture
// controls 1186, 1212 and 1534.
#include "document-preview.h"

#include <windows.h>

#include <cstring>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/setting-values.h>

#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// The steps below can just reach this limit: at most 9 rows from LayoutNormal (sheet, pages,
// colour, order of 32, three for the back, two marks) and 6 from Overlays. The overlay collector
// counts from 0 and does not see the layout's rows, so a new step means raising this limit and the
// array of 16 in BuildPreviewLayers together.
constexpr int kMaxRows = 15;

// Writes *value only when it returns 0, so a caller's default survives a skipped or failed read.
// With ignoreState the page's state is not asked.
WORD ReadSetting(PDEVMODEW settings, LPVOID printerData, HWND page, WORD id, LONG* value, bool ignoreState) {
  if (!settings) return 2;
  if (page && !ignoreState) {
    WORD state = 0;
    DWORD reason = 0;
    // When the state itself cannot be had, the setting is read as usual.
    if (GetSettingState(page, id, &state, &reason) && (state == 1 || state == 6 || state == 7)) return 1;
  }
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, settings, printerData, &type, &length, &slot) != 0) return 4;
  // The type decides the sign: a slot of 0xFFFF becomes -1 as SHORT but 65535 as WORD. A type that
  // is not a number, such as text, counts as a failed read.
  switch (type) {
    case SETTING_TYPE_BYTE: *value = static_cast<BYTE>(slot); return 0;
    case SETTING_TYPE_SHORT: *value = static_cast<SHORT>(static_cast<WORD>(slot)); return 0;
    case SETTING_TYPE_WORD: *value = static_cast<WORD>(slot); return 0;
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_INT:
    case SETTING_TYPE_DWORD:
    case SETTING_TYPE_FONTLONG: *value = static_cast<LONG>(static_cast<DWORD>(slot)); return 0;
    default: return 4;
  }
}

LPVOID PagePrinterData(HWND page) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (page && GetWindowSettingsBuffers(page, &settings, &printerData)) return printerData;
  return nullptr;
}

// The index functions. Each returns the new index, or -1 for a value
// outside its list (the step fails).
int O(const PreviewState& s, int i) {
  // Each index function adds one digit to the index, so the innermost call is the most significant
  // and the nesting order must match the row order of the table. Each passes a negative i on, so a
  // failure anywhere in the nest reaches Collector::Add as -1.
  if (i < 0 || (s.orientation != 1 && s.orientation != 2)) return -1;
  return 2 * i + (s.orientation == 2);
}
// Rotation 0 gives bit 0 in both orientations; rotation 1 sets the bit when sideways, rotation 2
// when upright.
int R(const PreviewState& s, int i) {
  if (i < 0 || s.rotation > 2) return -1;
  return 2 * i + ((s.rotation == 1 && s.orientation == 2) || (s.rotation == 2 && s.orientation == 1));
}
// A page order of 0 is no order at all: the model offers no page order
// (setting 264 keeps its default), and the pages print in reading order,
// which the preview shows as the first order of the list (1 for two pages,
// 3, across then down, for more).
int N(const PreviewState& s, int i) {
  if (i < 0) return -1;
  // One page adds no digit, two pages add one of 2, the larger counts one of 4. With i = 2 and
  // order 5 the result is 4 * 2 + 5 - 3 = 10. An order from the other list, such as 3 with two
  // pages, fails.
  switch (s.pagesPerSheet) {
    case 1: return i;
    case 2: {
      const WORD order = s.pageOrder == 0 ? 1 : s.pageOrder;
      if (order != 1 && order != 2) return -1;
      return 2 * i + (order == 2);
    }
    case 4: case 6: case 8: case 9: case 16: case 32: {
      const WORD order = s.pageOrder == 0 ? 3 : s.pageOrder;
      if (order < 3 || order > 6) return -1;
      return 4 * i + order - 3;
    }
    default: return -1;
  }
}
int B(const PreviewState& s, int i) {
  if (i < 0) return -1;
  const bool single = s.pagesPerSheet == 1;
  int bit = 0;
  // 0 and 3 fix the bit. 1 and 2 are opposites that depend on the rotation, or on the orientation
  // when the rotation is 0. A single page ignores the rotation: sideways, value 1 gives 1 and
  // value 2 gives 0.
  switch (s.setting437) {
    case 0: bit = 0; break;
    case 3: bit = 1; break;
    case 1: bit = (!single && s.rotation == 2) || ((single || s.rotation == 0) && s.orientation == 2); break;
    case 2: bit = (!single && s.rotation == 1) || ((single || s.rotation == 0) && s.orientation == 1); break;
    default: return -1;
  }
  return 2 * i + bit;
}
int F(const PreviewState& s, int i) {
  if (i < 0) return -1;
  // The duplex edge and the sheet orientation together choose which values of 341 and 320 set the
  // bit; 320 at 6 sets it in both groups. Duplex 2 on sheet 1 with 320 at 5 turns i = 1 into 3.
  const WORD d = s.duplex, so = s.sheetOrientation;
  if ((d == 2 && so == 1) || (d == 3 && so == 2))
    return 2 * i + (s.setting341 == 3 || (s.setting320 >= 4 && s.setting320 <= 6));
  if ((d == 2 && so == 2) || (d == 3 && so == 1))
    return 2 * i + (s.setting341 == 4 || (s.setting320 >= 6 && s.setting320 <= 8));
  return -1;
}
int S(const PreviewState& s, int i) {
  if (i < 0 || s.setting322 > 1) return -1;
  return 2 * i + s.setting322;
}
int T(const PreviewState& s, int i) {
  if (i < 0) return -1;
  switch (s.tileGrid) {
    case 514: return 3 * i;
    case 771: return 3 * i + 1;
    case 1028: return 3 * i + 2;
    default: return -1;
  }
}
// Six and nine pages give -1 here, as does a single page, so callers sort those out first.
int PageClass(WORD pages) {
  switch (pages) {
    case 2: return 0;
    case 4: return 1;
    case 8: return 2;
    case 16: return 3;
    case 32: return 4;
    default: return -1;
  }
}
// Six and nine pages a sheet have tables of their own: k = 0 and 1.
bool SixOrNine(WORD pages) { return pages == 6 || pages == 9; }
// Anything but 9 gives 0, so this is only meaningful once the count is known to be 6 or 9.
int SixNineClass(WORD pages) { return pages == 9 ? 1 : 0; }

// Writes into the caller's array and keeps only pointers to the table rows. The first failure
// stays in status while later steps go on adding, which is why the layout functions ignore the
// result of Add.
struct Collector {
  const PreviewLayerEntry** rows;
  int count = 0;
  WORD status = PICTURE_OK;
  // Adds the row (a row whose bitmap is 0 adds nothing); false when the
  // index failed.
  bool Add(int table, int index) {
    const PreviewLayerEntry* row = PreviewRow(table, index);
    if (!row) {
      if (status == PICTURE_OK) status = PICTURE_BAD_ARGUMENT;
      return false;
    }
    if (row->bitmap && count < kMaxRows) rows[count++] = row;
    return true;
  }
};

// The order of the steps is the drawing order: the sheet lies at the bottom and the marks come on
// top of the pages.
void LayoutNormal(const PreviewState& s, Collector& c) {
  const int so = s.sheetOrientation;
  // 0. The sheet.
  c.Add(PV_SHEET, (so == 1 || so == 2) ? so - 1 : -1);
  // 1. The pages.
  switch (s.pagesPerSheet) {
    case 1: c.Add(PV_PAGES_1, B(s, O(s, 0))); break;
    // Sideways, order 2, rotation 0 and setting 437 at 0 run O = 1, N = 3, R = 6, B = 12, so row
    // 12 is taken.
    case 2: c.Add(PV_PAGES_2, B(s, R(s, N(s, O(s, 0))))); break;
    case 4: case 8: case 16: {
      const int k = s.pagesPerSheet == 4 ? 0 : s.pagesPerSheet == 8 ? 1 : 2;
      c.Add(PV_PAGES_4_16, B(s, R(s, N(s, O(s, k)))));
      break;
    }
    case 6: case 9: c.Add(PV_PAGES_6_9, B(s, R(s, N(s, O(s, SixNineClass(s.pagesPerSheet)))))); break;
    // The page order is left out of this index; for 32 pages it has a layer of its own in step 3.
    case 32: c.Add(PV_PAGES_32, B(s, R(s, O(s, 0)))); break;
    // The index -1 is there to record the failure for an unknown page count.
    default: c.Add(PV_PAGES_1, -1); break;
  }
  // 2. Colour pages.
  if (s.grey != 1) {
    if (s.pagesPerSheet == 1)
      c.Add(PV_COLOUR_PAGES_1, B(s, O(s, 0)));
    else if (SixOrNine(s.pagesPerSheet))
      c.Add(PV_COLOUR_PAGES_6_9, B(s, R(s, O(s, SixNineClass(s.pagesPerSheet)))));
    else
      c.Add(PV_COLOUR_PAGES_N, B(s, R(s, O(s, PageClass(s.pagesPerSheet)))));
  }
  // 3. The order of 32 pages.
  if (s.pagesPerSheet == 32) c.Add(PV_PAGES_32_EXTRA, B(s, R(s, N(s, O(s, 0)))));
  // 4.-6. The back face.
  if (s.duplex != 1) {
    if (s.duplex != 2 && s.duplex != 3) {
      c.Add(PV_BACK_PAGES_1, -1);
    } else {
      // The duplex edge is the leading digit, over five page classes or over the two of six and
      // nine: short edge with 8 pages gives 5 * 1 + 2 = 7, with 9 pages 2 * 1 + 1 = 3.
      const int k = s.duplex == 3 ? 1 : 0;
      const bool single = s.pagesPerSheet == 1, sixNine = SixOrNine(s.pagesPerSheet);
      const int pc = PageClass(s.pagesPerSheet);
      int index = 0, pages = PV_BACK_PAGES_N, colour = PV_COLOUR_BACK_PAGES_N;
      if (single) {
        index = B(s, F(s, O(s, k)));
        pages = PV_BACK_PAGES_1, colour = PV_COLOUR_BACK_PAGES_1;
      } else if (sixNine) {
        index = B(s, R(s, F(s, O(s, 2 * k + SixNineClass(s.pagesPerSheet)))));
        pages = PV_BACK_PAGES_6_9, colour = PV_COLOUR_BACK_PAGES_6_9;
      } else {
        index = B(s, R(s, F(s, O(s, pc < 0 ? -1 : 5 * k + pc))));
      }
      // The page and colour tables of a pair are read with one index, so their rows must stay in
      // the same order.
      c.Add(pages, index);
      if (s.grey != 1) c.Add(colour, index);
      c.Add(PV_BACK_SHEET, (so == 1 || so == 2) ? F(s, 2 * k + (so == 2)) : -1);
    }
  }
  // 7. Staples.
  if (s.setting320 != 0) {
    int m = -1;
    // Eleven values fall on nine marks, each with a row per sheet orientation: 3 to 8 become 2 to
    // 7, so 5 on sheet 2 gives 2 * 4 + 1 = 9. Values 9 and 10 share the marks of 2 and 1 and also
    // bring the extra overlay.
    switch (s.setting320) {
      case 1: case 10: m = 0; break;
      case 2: case 9: m = 1; break;
      case 11: m = 8; break;
      default:
        if (s.setting320 >= 3 && s.setting320 <= 8) m = s.setting320 - 1;
        break;
    }
    c.Add(PV_MARK_320, m < 0 ? -1 : 2 * m + (so == 2));
  }
  // 8. Punch holes.
  if (s.setting341 != 0) {
    int m = -1;
    if (s.setting341 == 1 || s.setting341 == 5) m = 0;
    else if (s.setting341 >= 2 && s.setting341 <= 4) m = s.setting341 - 1;
    int cc = -1;
    // Three rows for each mark: setting 5154 at 1 takes the third whatever 445 says, otherwise 445
    // picks the first or second. With 341 at 3, 5154 at 0 and 445 at 1, cc is 3 * 2 + 1 = 7, and
    // row 14 on sheet 1.
    if (m >= 0) {
      if (s.setting5154 == 1) cc = 3 * m + 2;
      else if (s.setting5154 == 0 && s.setting445 <= 1) cc = 3 * m + (s.setting445 == 1);
    }
    c.Add(PV_MARK_341, cc < 0 ? -1 : 2 * cc + (so == 2));
  }
}

void LayoutPoster(const PreviewState& s, Collector& c) {
  // Grey and colour tiles share one table, grey first. In colour, upright, with grid 771 and
  // setting 437 at 0: O = 2, T = 7, B = 14.
  c.Add(PV_TILES, B(s, T(s, O(s, s.grey == 1 ? 0 : 1))));
  if (s.tileMarks != 0) c.Add(PV_TILE_MARKS, T(s, O(s, 0)));
}

void LayoutBooklet(const PreviewState& s, Collector& c) {
  if (s.setting446 != 0) c.Add(PV_KIND2_STEP0, S(s, O(s, 0)));
  // This step needs both settings, while the last one below needs 1328 alone.
  if (s.setting446 != 0 && s.setting1328 != 0) c.Add(PV_KIND2_STEP1, S(s, O(s, 0)));
  c.Add(PV_KIND2_STEP2, S(s, O(s, 0)));
  c.Add(PV_KIND2_STEP3, B(s, S(s, O(s, 0))));
  if (s.grey != 1) c.Add(PV_KIND2_STEP4, B(s, S(s, O(s, 0))));
  if (s.setting1328 != 0) c.Add(PV_KIND2_STEP5, S(s, O(s, 0)));
}

void Overlays(const PreviewState& s, BOOL modelKind2, Collector& c) {
  // 0. Orientation.
  {
    const int o = O(s, 0);
    c.Add(PV_OVERLAY_437, (o < 0 || s.setting437 > 3) ? -1 : 4 * o + s.setting437);
  }
  // 1. Collation.
  if (!modelKind2) c.Add(PV_COLLATE, s.collate ? 1 : 0);
  // 2. Setting 1313 with 441, 332 and 458.
  if (!modelKind2) {
    // Setting 441 counts only when 1313 is not 0. With m = 1, 332 at 2 and 458 at 1 the row is 2 *
    // (3 + 2) + 1 = 11. A 458 of 2, its default in the state, shares the row of 0.
    const int m = s.setting1313 == 0 ? 0 : (s.setting441 == 1 ? 2 : 1);
    int row = -1;
    if (s.setting332 <= 2 && s.setting458 <= 2) row = 2 * (3 * m + s.setting332) + (s.setting458 == 1);
    c.Add(PV_OVERLAY_1313, row);
  }
  // 3. Stamp and annotations.
  {
    // Stamp counts 1 and annotations 2; setting 339 is the last digit, so both with 339 at 1 give
    // row 7. The row is looked up even when neither is set.
    const int d = (s.annotationItems != 0 ? 2 : 0) + (s.stampName[0] != 0 ? 1 : 0);
    c.Add(PV_STAMP_OVERLAY, 2 * d + (s.setting339 == 1));
  }
  // 4. The extra overlay.
  if (s.setting1330 != 0 || s.setting320 == 9 || s.setting320 == 10 || s.setting341 == 5)
    c.Add(PV_EXTRA_OVERLAY, O(s, 0));
  // 5. Setting 448 with 449.
  if (!modelKind2 && s.setting448 != 0) {
    const bool ok = s.setting448 >= 1 && s.setting448 <= 4 && s.setting449 <= 1;
    c.Add(PV_OVERLAY_448, ok ? 2 * (s.setting448 - 1) + s.setting449 : -1);
  }
}

}  // namespace

WORD ReadPreviewSetting(PDEVMODEW settings, HWND page, WORD id, LONG* value) {
  if (!value) return 2;
  return ReadSetting(settings, PagePrinterData(page), page, id, value, false);
}

WORD BuildPreviewStateFrom(PDEVMODEW settings, LPVOID printerData, HWND page, PreviewState* state) {
  if (!settings || !state) return 2;
  // The state is built in a local copy and handed over at the end, so a failed read leaves the
  // caller's state as it was. Defaults other than 0 are set first because a skipped setting keeps
  // what stands here.
  PreviewState s{};
  s.orientation = 1;
  s.sheetOrientation = 1;
  s.duplex = 1;
  s.pagesPerSheet = 1;
  s.tileGrid = 514;
  s.setting458 = 2;
  struct Field {
    WORD id;
    void* target;
    // Must match the size of the target member: a width too large would write over the member next
    // to it.
    int width;  // 1, 2 or 4 bytes
  };
  // Read into a local because the state keeps only whether the value is exactly 1.
  LONG collate = 0;
  const Field fields[] = {
      {294, &s.rotation, 2},     {7, &s.orientation, 2},    {18, &collate, 4},         {16, &s.duplex, 2},
      {1313, &s.setting1313, 2}, {295, &s.pagesPerSheet, 2}, {264, &s.pageOrder, 2},   {321, &s.layoutKind, 2},
      {296, &s.tileGrid, 2},     {1285, &s.tileMarks, 4},   {320, &s.setting320, 2},   {341, &s.setting341, 2},
      {5154, &s.setting5154, 1}, {445, &s.setting445, 1},   {322, &s.setting322, 2},   {446, &s.setting446, 1},
      {437, &s.setting437, 1},   {441, &s.setting441, 1},   {1328, &s.setting1328, 4}, {332, &s.setting332, 1},
      {458, &s.setting458, 1},   {339, &s.setting339, 1},   {1330, &s.setting1330, 4}, {448, &s.setting448, 1},
      {449, &s.setting449, 1},
  };
  for (const Field& f : fields) {
    LONG v = 0;
    if (f.target == &collate) v = 0;
    const WORD r = ReadSetting(settings, printerData, page, f.id, &v, false);
    if (r == 1) continue;
    if (r != 0) return r;
    if (f.width == 1) *static_cast<BYTE*>(f.target) = static_cast<BYTE>(v);
    else if (f.width == 2) *static_cast<WORD*>(f.target) = static_cast<WORD>(v);
    else *static_cast<DWORD*>(f.target) = static_cast<DWORD>(v);
  }
  s.collate = collate == 1;
  // The stamp name (a text of the DEVMODE).
  {
    // The same state test as in ReadSetting, repeated because that function refuses text values.
    bool skip = false;
    if (page) {
      WORD st = 0;
      DWORD reason = 0;
      skip = GetSettingState(page, 297, &st, &reason) && (st == 1 || st == 6 || st == 7);
    }
    if (!skip) {
      WORD type = 0;
      DWORD length = 0;
      SETTING_VALUE slot = 0;
      if (DeviceDataGetValue(297, settings, printerData, &type, &length, &slot) != 0) return 4;
      // For a text the slot holds a pointer to it. At most 33 characters are copied, leaving room
      // for the closing zero; a slot of another type leaves the name empty without an error.
      const auto* text = reinterpret_cast<const WCHAR*>(static_cast<ULONG_PTR>(slot));
      if (type == SETTING_TYPE_TEXT && text) {
        size_t n = 0;
        while (n + 1 < sizeof s.stampName / sizeof s.stampName[0] && text[n]) {
          s.stampName[n] = text[n];
          ++n;
        }
        s.stampName[n] = 0;
      }
    }
  }
  // The first annotation item that is set.
  for (WORD id = 1296; id <= 1301; ++id) {
    LONG v = 0;
    const WORD r = ReadSetting(settings, printerData, page, id, &v, false);
    if (r == 1) continue;
    if (r != 0) return r;
    // The search ends here, so items after the first one set are not read and cannot fail the
    // preview.
    if (v != 0) {
      s.annotationItems = static_cast<DWORD>(v);
      break;
    }
  }
  // Grey is read whatever its state.
  {
    LONG v = 0;
    const WORD r = ReadSetting(settings, printerData, page, 270, &v, true);
    if (r != 0) return r;
    s.grey = static_cast<WORD>(v);
  }
  const bool square = PreviewSquareLayout(s.pagesPerSheet);
  // Always 1 or 2, as the layout steps need. Upright pages give 2 unless the layout is square;
  // sideways pages give 2 only when it is.
  s.sheetOrientation = ((s.orientation == 1 && !square) || (s.orientation != 1 && square)) ? 2 : 1;
  *state = s;
  return 0;
}

WORD BuildPreviewState(PDEVMODEW settings, HWND page, PreviewState* state) {
  return BuildPreviewStateFrom(settings, PagePrinterData(page), page, state);
}

WORD ChoosePreviewRows(const PreviewState& state, BOOL modelKind2, const PreviewLayerEntry** rows, int* count) {
  if (!rows || !count) return PICTURE_BAD_ARGUMENT;
  Collector layout{rows};
  WORD layoutStatus = PICTURE_OK;
  switch (state.layoutKind) {
    case 0: LayoutNormal(state, layout); layoutStatus = layout.status; break;
    case 1: LayoutPoster(state, layout); layoutStatus = layout.status; break;
    case 2: LayoutBooklet(state, layout); layoutStatus = layout.status; break;
    // An unknown layout kind adds no rows, but the overlays below are still chosen.
    default: layoutStatus = PICTURE_SETTING_FAILED; break;
  }
  // The overlays go in right behind the layout's rows, so they are drawn over them.
  Collector overlays{rows + layout.count};
  Overlays(state, modelKind2, overlays);
  // Both collectors share the one list of at most 15 rows.
  if (layout.count + overlays.count > kMaxRows) overlays.count = kMaxRows - layout.count;
  *count = layout.count + overlays.count;
  // When both parts fail, the overlays' status is the one returned. Rows and count are filled in
  // even then.
  if (overlays.status != PICTURE_OK) return overlays.status;
  return layoutStatus;
}

WORD BuildDocumentPreview(HMODULE module, HWND control, HWND page, LONG, PDEVMODEW settings, LPVOID printerData,
                          PictureLayer** layers, HPALETTE* palette) {
  if (!layers || !palette) return PICTURE_BAD_ARGUMENT;
  *layers = nullptr;
  PreviewState state{};
  // A printer data block passed in is used as it is; without one, the block of the page is looked
  // up.
  const WORD read = printerData ? BuildPreviewStateFrom(settings, printerData, page, &state)
                                : BuildPreviewState(settings, page, &state);
  if (read != 0) return read == 2 ? PICTURE_BAD_ARGUMENT : (read == 4 || read == 5) ? PICTURE_SETTING_FAILED
                                                                                    : PICTURE_GDI_FAILED;
  // Stays FALSE without a page, session or model, so collation and the 1313 and 448 overlays are
  // then included.
  BOOL kind2 = FALSE;
  if (UiSession* ui = page ? GetUiSession(page) : nullptr)
    if (ModelHandle* model = GetModelHandle(ui)) kind2 = ModelHeaderByte23IsTwo(model->model);
  return BuildPreviewLayers(module, control, state, kind2, layers, palette);
}

WORD BuildPreviewLayers(HMODULE module, HWND control, const PreviewState& state, BOOL modelKind2,
                        PictureLayer** layers, HPALETTE* palette) {
  if (!layers || !palette) return PICTURE_BAD_ARGUMENT;
  *layers = nullptr;
  const PreviewLayerEntry* rows[16] = {};
  int count = 0;
  const WORD status = ChoosePreviewRows(state, modelKind2, rows, &count);
  // Returns before any bitmap is loaded, with *layers still null.
  if (status != PICTURE_OK) return status;
  PictureLayer* list = AllocPictureLayers(count);
  if (!list) return PICTURE_NO_MEMORY;
  WORD result = PICTURE_OK;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    WORD loaded = PICTURE_OK;
    // One palette pointer serves all the loads, so the layers share a single palette.
    HBITMAP bitmap = LoadPictureBitmap(module, control, static_cast<WORD>(rows[i]->bitmap), palette, &loaded);
    if (!bitmap) {
      // A picture with a missing bitmap is not drawn (the caller sees the status).
      result = PICTURE_NO_RESOURCE;
      continue;
    }
    // n moves only for bitmaps that loaded, so the list has no gaps: if the second of three is
    // missing, the third takes its place.
    list[n++] = PictureLayer{bitmap, rows[i]->x, rows[i]->y};
  }
  *layers = list;
  return result;
}
