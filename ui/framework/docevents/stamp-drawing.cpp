// The stamp and the annotation line, drawn with GDI text calls on the
// application's printer DC at the end of a page. The rendering library
// says per page whether and where to draw (0x5001), keeps the annotation
// texts (0x5006/0x5007), switches its own stamp and annotation passes on
// and off (0x5003, 0x5008) and takes an overlay offset before each copy
// (0x5004).
#include "docevents-internal.h"

#include <windows.h>
#include <win/gdi-print.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/positional-format.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/stamp-transform.h"

namespace {

// Setting ids, looked up in the job's DEVMODE through Value, On, Text and Font below.
constexpr WORD kStampText = 299, kStampColour = 301, kStampFrame = 302, kStampPosition = 303, kStampFont = 304,
               kStampFillsSheet = 1288, kResolution = 20, kAnnotationFont = 357, kAnnotationColour = 373,
               kShowUser = 1296, kShowHost = 1297, kShowDocument = 1298, kShowPage = 1299, kShowDate = 1300,
               kShowTime = 1301;
// A model that reports this capability bit gets the user name alone in the host field, without the
// computer name.
constexpr DWORD kNoHostCapability = 0x2000000;
// String resource ids. The last one is the start of a run of three date formats, indexed by the
// locale's date order, so 5179 to 5181 must stay together.
constexpr UINT kPageSuffix = 5145, kTimeFormat = 5178, kDateFormats = 5179;
// Position code of a field with nothing to draw. DrawPageAnnotation also writes it over fields
// that it has already joined to an earlier line.
constexpr WORD kNotPrinted = 0xFFFF;
constexpr FLOAT kItalicSlant = 0.2679492f;  // tan 15 degrees

bool Escape(HDC dc, DWORD code, DWORD inSize, const void* in, DWORD outSize = 0, void* out = nullptr) {
  return SendPrivateEscape(dc, code, inSize, in, outSize, out);
}

// Switches one of the renderer's overlay passes.
bool Pass(HDC dc, DWORD code, DWORD on) { return Escape(dc, code, sizeof on, &on); }

LONGLONG Value(PDEVMODEW settings, WORD id) { return GetEffectiveSetting(settings, nullptr, id); }
bool On(PDEVMODEW settings, WORD id) { return Value(settings, id) == 1; }

// The setting's numeric value is itself the address of the text. Null means there is no text,
// which DrawStampOnPage checks before drawing.
LPCWSTR Text(PDEVMODEW settings, WORD id) {
  return reinterpret_cast<LPCWSTR>(GetSettingAs(settings, nullptr, id, SETTING_TYPE_TEXT));
}

// The font record of a setting (its sizes in points); false when it cannot
// be read.
bool Font(PDEVMODEW settings, WORD id, LOGFONTW* font) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  // The type is checked before the slot is used: the slot is a plain number for other types, and
  // reading it as an address would then crash.
  if (GetEffectiveSettingValue(id, settings, nullptr, &type, &length, &slot) != 0 || type != SETTING_TYPE_LOGFONT)
    return false;
  const auto* record = reinterpret_cast<const LOGFONTW*>(static_cast<ULONG_PTR>(slot));
  if (!record) return false;
  // The caller gets its own copy and can change it without touching the settings.
  std::memcpy(font, record, sizeof *font);
  return true;
}

// The capacity leaves out the terminator, hence the extra element. A string that cannot be loaded
// comes back empty, so a missing page suffix just leaves the bare number.
std::u16string LoadText(UINT id, int capacity) {
  std::u16string text(static_cast<size_t>(capacity) + 1, u'\0');
  const int n = LoadStringW(GetResourceModule(), id, text.data(), capacity + 1);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// Here the capacity includes the terminator: 261 keeps up to 260 characters. It must be at least
// 1, as capacity - 1 would wrap around at zero.
void CopyField(WCHAR* field, size_t capacity, const std::u16string& text) {
  const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(field, text.data(), n * sizeof(WCHAR));
  field[n] = 0;
}

// A device coordinate from a float: the areas come from the renderer, so a
// value out of range or not a number is held to a range in which the sums
// of three coordinates still fit a LONG.
LONG ToLong(FLOAT value) {
  // The limit is 2^29 - 1. Three such values add up to 1610612733, still below the LONG maximum of
  // 2147483647.
  constexpr FLOAT kLimit = 536870911.0f;
  // NaN is the one value that differs from itself. It has to be caught first, since both range
  // tests below are false for it and the cast would be undefined.
  if (!(value == value)) return 0;
  if (value >= kLimit) return 536870911;
  if (value <= -kLimit) return -536870911;
  return static_cast<LONG>(value);
}

}  // namespace

// Limits a text by its length in ANSI bytes, not in wide characters, and hands it back as wide
// text. The output needs room for limit + 1 characters, and the return value is the ANSI byte
// count. Null text or a limit of zero or less gives an empty output.
int FitTextToAnsiChars(LPCWSTR text, LPWSTR output, int limit) {
  if (!output) return 0;
  output[0] = 0;
  if (!text || limit <= 0) return 0;
  if (limit > 1023) limit = 1023;
  char ansi[1025] = {};
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, limit + 1, nullptr, nullptr);
  if (bytes <= 0) {
    // The text is longer than the room: keep what fits.
    bytes = limit + 1;
  }
  ansi[limit] = 0;
  // A multi-byte character cut at the end would turn into a stray one.
  int length = static_cast<int>(std::strlen(ansi));
  // The length is passed explicitly, so the conversion writes no terminator; the line after the
  // loop adds it.
  int chars = MultiByteToWideChar(CP_ACP, 0, ansi, length, output, limit);
  while (chars <= 0 && length > 0) chars = MultiByteToWideChar(CP_ACP, 0, ansi, --length, output, limit);
  output[chars > 0 ? chars : 0] = 0;
  return length;
}

// Gives the frame of one copy relative to the area's origin; DrawStampText adds that origin
// afterwards. Frame 1 yields four rotated corners, frame 2 the bounding rectangle of a circle in
// the first two, and other values return FALSE.
BOOL ComputeRotatedCorners(const StampTransform* transform, WORD frame, const StampPoint* origin,
                           const StampSize* box, FLOAT pen, LONG copy, POINT corners[4]) {
  const FLOAT half = pen / 2;
  if (frame == 1) {
    // The corners are inset by half the pen, because GDI centres the stroke on the line. A box 100
    // wide at 0 with a pen of 6 runs from 3 to 97, so the outer edge of the stroke meets the box.
    const StampPoint local[4] = {{origin->x + half, origin->y + half},
                                 {origin->x + half + box->width - pen, origin->y + half},
                                 {origin->x + half + box->width - pen, origin->y + half + box->height - pen},
                                 {origin->x + half, origin->y + half + box->height - pen}};
    for (int i = 0; i < 4; ++i) {
      StampPoint out{};
      if (TransformStampPoint(transform, &local[i], copy, &out) != 0) return FALSE;
      corners[i] = {ToLong(out.x), ToLong(out.y)};
    }
    return TRUE;
  }
  if (frame == 2) {
    // A circle looks the same at each angle, so just its centre is transformed and the rectangle
    // is built upright around it.
    const StampPoint centre{origin->x + box->width / 2, origin->y + box->height / 2};
    StampPoint out{};
    if (TransformStampPoint(transform, &centre, copy, &out) != 0) return FALSE;
    corners[0] = {ToLong(out.x - box->width / 2 + half), ToLong(out.y - box->height / 2 + half)};
    corners[1] = {ToLong(out.x + box->width / 2 - half), ToLong(out.y + box->height / 2 - half)};
    // The spare corners are filled too, as the caller shifts all four before drawing.
    corners[2] = corners[1];
    corners[3] = corners[0];
    return TRUE;
  }
  return FALSE;
}

// Draws one text, with its frame if wanted, at each copy position that the transform yields.
// Returns 1 when everything was drawn and -1 otherwise; copies drawn before a failure stay on the
// page.
int DrawStampText(HDC dc, const StampPlacement* placement, LONG resolution, WORD position, const LOGFONTW* font,
                  LPCWSTR text, COLORREF colour, WORD frame, BOOL useStampArea) {
  if (!dc || !placement || !font || !text || resolution <= 0) return -1;
  const int saved = SaveDC(dc);
  if (!saved) return -1;
  // The application may have left its own mapping, origin, alignment or clipping on the DC. These
  // calls make one unit one device pixel, put the text's upper left corner at the given point and
  // lift the clipping; RestoreDC brings the old state back.
  SetMapMode(dc, MM_TEXT);
  SetTextAlign(dc, TA_LEFT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetBkMode(dc, TRANSPARENT);
  SelectClipRgn(dc, nullptr);

  LOGFONTW scaled = *font;
  // Points become device pixels: 12 points at 600 dpi give 12 * 600 / 72 = 100. The negative sign
  // makes GDI take it as character height, without the internal leading.
  scaled.lfHeight = -MulDiv(font->lfHeight < 0 ? -font->lfHeight : font->lfHeight, resolution, 72);
  scaled.lfWidth = -MulDiv(font->lfWidth < 0 ? -font->lfWidth : font->lfWidth, resolution, 72);
  HFONT hfont = CreateFontIndirectW(&scaled);
  HPEN pen = nullptr;
  HGDIOBJ oldFont = nullptr, oldPen = nullptr, oldBrush = nullptr;
  int result = -1;
  // The loop runs once; a break from it leads to the shared clean-up below with result still -1.
  do {
    if (!hfont) break;
    oldFont = SelectObject(dc, hfont);
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_NOCLIP);
    StampSize textBox{static_cast<FLOAT>(r.right - r.left), static_cast<FLOAT>(r.bottom - r.top)};
    // Slanted glyphs lean past the measured width: a text 100 high gets about 27 more.
    if (font->lfItalic) textBox.width += textBox.height * kItalicSlant;
    // An area is two opposite corners in either order. {900, 700, 100, 200} becomes origin (100,
    // 200) and size 800 by 500.
    const FLOAT* a = useStampArea ? placement->stampArea : placement->annotationArea;
    const StampSize area{std::fabs(a[2] - a[0]), std::fabs(a[3] - a[1])};
    const StampPoint areaOrigin{a[0] < a[2] ? a[0] : a[2], a[1] < a[3] ? a[1] : a[3]};

    StampSize box = textBox;
    FLOAT penWidth = 0;
    if (frame == 1 || frame == 2) {
      const FLOAT height = static_cast<FLOAT>(scaled.lfHeight < 0 ? -scaled.lfHeight : scaled.lfHeight);
      // The pen follows the scaled font height: at 100 pixels it is 6 wide, or 7 when the weight
      // is exactly FW_BOLD.
      penWidth = (font->lfWeight == FW_BOLD ? 0.07f : 0.06f) * height;
      if (frame == 1) {
        // A text of 400 by 100 with a pen of 6 gets a box of 486 by 126.
        box = {textBox.width * 1.2f + penWidth, textBox.height * 1.2f + penWidth};
      } else {
        // The circle must enclose the text's corners, so its diameter starts from the diagonal:
        // 300 by 400 with a pen of 6 gives 500 + 12 = 512.
        const FLOAT d = std::sqrt(textBox.width * textBox.width + textBox.height * textBox.height) + 2 * penWidth;
        box = {d, d};
      }
      pen = CreatePen(PS_SOLID, static_cast<int>(penWidth + 0.5f), colour);
      if (!pen) break;
      oldPen = SelectObject(dc, pen);
      // The frame is drawn after the text, so a filled shape would cover it.
      oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    } else {
      // Unknown frame values count as no frame, which lets the loop below test for nonzero alone.
      frame = 0;
    }
    // The text sits centred in its box.
    const StampPoint textOrigin{(box.width - textBox.width) / 2, (box.height - textBox.height) / 2};
    StampTransform transform{};
    // lfEscapement is in tenths of a degree and the transform takes whole degrees: 455 becomes 45.
    const LONG copies = SetupStampTransform(&area, &box, static_cast<SHORT>(font->lfEscapement / 10),
                                            frame == 2 ? STAMP_ROTATE_ABOUT_CENTRE : STAMP_ROTATE_ABOUT_CORNER,
                                            position, &transform);
    if (copies <= 0) break;
    SetTextColor(dc, colour);
    SetROP2(dc, R2_COPYPEN);
    // Copy 0 without the area origin is the reference from which the tile offsets are measured.
    StampPoint first{};
    if (TransformStampPoint(&transform, &textOrigin, 0, &first) != 0) break;
    const StampPoint zero{0, 0};
    StampPoint boxFirst{};
    if (TransformStampPoint(&transform, &zero, 0, &boxFirst) != 0) break;
    bool failed = false;
    for (LONG i = 0; i < copies && !failed; ++i) {
      StampPoint at{};
      if (TransformStampPoint(&transform, &textOrigin, i, &at) != 0) {
        failed = true;
        break;
      }
      at.x += areaOrigin.x;
      at.y += areaOrigin.y;
      LONG offset[2] = {0, 0};
      bool sent = false;
      // Tiles report their distance from copy 0. With first.x 50, area origin 100 and a tile at
      // 650, at.x is 750 and the offset 600, so the text goes out at 150, just as for copy 0. A
      // single annotation reports its whole position and is drawn at 0, 0. A stamp in its own area
      // sends no offset.
      if (position == STAMP_PLACE_TILES) {
        offset[0] = ToLong(at.x - areaOrigin.x - first.x);
        offset[1] = ToLong(at.y - areaOrigin.y - first.y);
        sent = true;
      } else if (!useStampArea) {
        offset[0] = ToLong(at.x);
        offset[1] = ToLong(at.y);
        sent = true;
      }
      // The offset has to reach the renderer before the output it applies to.
      if (sent && !Escape(dc, KESC_DRAWING_OFFSET, sizeof offset, offset)) {
        failed = true;
        break;
      }
      LONG x = ToLong(at.x), y = ToLong(at.y);
      if (!useStampArea) x -= offset[0], y -= offset[1];
      if (!TextOutW(dc, x, y, text, lstrlenW(text))) {
        failed = true;
        break;
      }
      if (frame) {
        POINT corners[4];
        if (!ComputeRotatedCorners(&transform, frame, &zero, &box, penWidth, i, corners)) {
          failed = true;
          break;
        }
        for (POINT& p : corners) {
          // The same shift as for the text, so that the frame stays around it.
          p.x += ToLong(areaOrigin.x);
          p.y += ToLong(areaOrigin.y);
          if (!useStampArea) p.x -= offset[0], p.y -= offset[1];
        }
        const BOOL drawn = frame == 1 ? Polygon(dc, corners, 4)
                                      : Ellipse(dc, corners[0].x, corners[0].y, corners[1].x, corners[1].y);
        if (!drawn) failed = true;
      }
    }
    if (!failed) result = 1;
  } while (false);
  // The old objects go back first, because GDI does not delete a pen or font that is still
  // selected into a DC.
  if (oldBrush) SelectObject(dc, oldBrush);
  if (oldPen) SelectObject(dc, oldPen);
  if (oldFont) SelectObject(dc, oldFont);
  if (pen) DeleteObject(pen);
  if (hfont) DeleteObject(hfont);
  RestoreDC(dc, saved);
  return result;
}

int DrawStampOnPage(HDC dc, PDEVMODEW settings, const StampPlacement* placement) {
  if (!Pass(dc, KESC_STAMP_PASS, 1)) return -1;
  int result = -1;
  LOGFONTW font{};
  LPCWSTR text = Text(settings, kStampText);
  if (text && Font(settings, kStampFont, &font)) {
    // Filling the sheet overrides the user's position and also moves the stamp from the stamp area
    // to the annotation area.
    const bool fillsSheet = On(settings, kStampFillsSheet);
    const WORD position = fillsSheet ? STAMP_PLACE_TILES : static_cast<WORD>(Value(settings, kStampPosition));
    result = DrawStampText(dc, placement, static_cast<LONG>(Value(settings, kResolution)), position, &font, text,
                           static_cast<COLORREF>(Value(settings, kStampColour)),
                           static_cast<WORD>(Value(settings, kStampFrame)), fillsSheet ? FALSE : TRUE);
  }
  // The pass goes off on every path, so that the rest of the page is not
  // taken for stamp drawing.
  if (!Pass(dc, KESC_STAMP_PASS, 0)) result = -1;
  return result;
}

// Returns 1 also when there is nothing to draw, so -1 is left for real failures.
int DrawPageAnnotation(HDC dc, PDEVMODEW settings, const StampPlacement* placement) {
  AnnotationBlock block{};
  if (!Escape(dc, KESC_GET_ANNOTATION, 0, nullptr, sizeof block, &block)) return -1;
  if (block.on == 0) return 1;
  // The renderer names a position for every field it has one for; a field
  // is printed only when the user switched it on, so that a job whose
  // annotation fields are all off carries no annotation line.
  static constexpr WORD kSwitches[6] = {kShowUser, kShowHost, kShowDocument, kShowPage, kShowDate, kShowTime};
  bool any = false;
  for (int field = 0; field < 6; ++field) {
    if (!On(settings, kSwitches[field])) block.positions[field] = kNotPrinted;
    any = any || block.positions[field] != kNotPrinted;
  }
  if (!any) return 1;
  if (!Pass(dc, KESC_ANNOTATION_PASS, 1)) return -1;
  int result = 1;
  LOGFONTW font{};
  // A missing font sets the result instead of returning, as the pass is already on and must still
  // be switched off below.
  if (!Font(settings, kAnnotationFont, &font)) result = -1;
  const LONG resolution = static_cast<LONG>(Value(settings, kResolution));
  const auto colour = static_cast<COLORREF>(Value(settings, kAnnotationColour));
  const std::u16string suffix = LoadText(kPageSuffix, 20);
  // The block comes back from the renderer, so each text is ended at its last element before it is
  // read as a string.
  block.userText[63] = block.userHostText[31] = block.documentName[260] = 0;
  block.dateText[10] = block.timeText[6] = 0;
  // Field numbers follow the order of kSwitches and of block.positions.
  auto fieldText = [&](int field) -> std::u16string {
    switch (field) {
      case 0: return block.userText;
      case 1: return block.userHostText;
      case 2: return block.documentName;
      case 3: {
        // Room enough: a sign and ten digits, a suffix of up to 20 characters and the terminator
        // make 32.
        WCHAR number[48] = {};
        wsprintfW(number, u"%d%s", static_cast<int>(block.pageNumber), suffix.c_str());
        return number;
      }
      case 4: return block.dateText;
      default: return block.timeText;
    }
  };
  for (int field = 0; field < 6 && result == 1; ++field) {
    const WORD code = block.positions[field];
    if (code == kNotPrinted) continue;
    std::u16string line = fieldText(field);
    // Fields that share a position become one line: user "ann" and document "report" at the same
    // code print as "ann : report".
    for (int later = field + 1; later < 6; ++later) {
      if (block.positions[later] != code) continue;
      const std::u16string more = fieldText(later);
      // An empty host text is left out together with its separator; other empty fields still add
      // the separator.
      if (!(later == 1 && more.empty())) line += u" : " + more;
      // Marks the field as done, or the outer loop would draw it a second time over the joined
      // line.
      block.positions[later] = kNotPrinted;
    }
    if (DrawStampText(dc, placement, resolution, code, &font, line.c_str(), colour, 0, FALSE) != 1) result = -1;
  }
  // Off again on every path, as for the stamp pass.
  if (!Pass(dc, KESC_ANNOTATION_PASS, 0)) result = -1;
  return result;
}

// Prepares the texts that DrawPageAnnotation prints. Positions and page number stay zero here. A
// null documentName leaves that field empty, and a null model is treated as one without the
// capability bit.
BOOL FillAnnotationBlock(AnnotationBlock* block, HANDLE printer, HDC dc, PDEVMODEW settings, LPVOID printerData,
                         LPCWSTR documentName, ModelHandle* model) {
  (void)printer;
  (void)dc;
  (void)printerData;
  std::memset(block, 0, sizeof *block);
  WCHAR user[257] = {};
  bool haveUser = false;
  // The user name is fetched on first use and then shared by the user and host fields.
  auto userName = [&]() -> LPCWSTR {
    if (!haveUser) GetDocumentUserName(user, 257);
    haveUser = true;
    return user;
  };
  const bool showUser = On(settings, kShowUser), showHost = On(settings, kShowHost),
             showDocument = On(settings, kShowDocument), showDate = On(settings, kShowDate),
             showTime = On(settings, kShowTime);
  if (showUser) FitTextToAnsiChars(userName(), block->userText, 63);
  if (showHost) {
    std::u16string host = userName();
    if (!model || !ModelHasCapability(model->model, kNoHostCapability)) {
      WCHAR computer[512] = {};
      // The room left in 512 after the user name and the backslash: 508 for "ann".
      DWORD size = 512 - static_cast<DWORD>(host.size()) - 1;
      host += u'\\';
      host += GetComputerNameW(computer, &size) ? std::u16string(computer) : std::u16string(u"UnkownHost");
    }
    // The user name comes first, so when the text is too long the computer name is what gets cut.
    FitTextToAnsiChars(host.c_str(), block->userHostText, 31);
  }
  if (showDocument && documentName) CopyField(block->documentName, 261, documentName);
  SYSTEMTIME now{};
  if (showDate || showTime) GetLocalTime(&now);
  if (showDate) {
    WCHAR order[4] = {};
    // Order 2, year-month-day, stands in when the locale's order cannot be read or is not 0 to 2.
    int which = 2;
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE, order, 4) > 0 && order[0] >= u'0' && order[0] <= u'2')
      which = order[0] - u'0';
    const std::u16string format = LoadText(kDateFormats + which, 12);
    WCHAR month[8] = {}, day[8] = {};
    wsprintfW(month, u"%02d", static_cast<int>(now.wMonth));
    wsprintfW(day, u"%02d", static_cast<int>(now.wDay));
    // Year, month and day are passed in this sequence for all three formats, so the printed order
    // has to come from the format string. Month and day are ready-made strings to keep the leading
    // zero, as in "07".
    FormatPositional(block->dateText, 11, format.c_str(), static_cast<int>(now.wYear), static_cast<LPCWSTR>(month),
                     static_cast<LPCWSTR>(day));
  }
  if (showTime) {
    const std::u16string format = LoadText(kTimeFormat, 10);
    WCHAR time[16] = {};
    WCHAR hour[8] = {}, minute[8] = {};
    wsprintfW(hour, u"%02d", static_cast<int>(now.wHour));
    wsprintfW(minute, u"%02d", static_cast<int>(now.wMinute));
    FormatPositional(time, 16, format.c_str(), static_cast<LPCWSTR>(hour), static_cast<LPCWSTR>(minute));
    // Cuts the time to the six characters that timeText holds besides its terminator.
    time[6] = 0;
    CopyField(block->timeText, 7, time);
  }
  // The page switch counts here although no page text is stored: DrawPageAnnotation builds it per
  // page and gives up early when this flag is 0.
  block->on = (showDate || showTime || showUser || showHost || showDocument || On(settings, kShowPage)) ? 1 : 0;
  return TRUE;
}
