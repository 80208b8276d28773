// The drawing of paper-source combo and list boxes: every entry in four
// columns (the source's name, an icon of the feed direction with the loaded
// paper size, the direction, and the paper type), the column widths fitted
// to the control from the texts of every tray, so that the columns of all
// entries line up and still fit a narrow control.
#include <windows.h>
#include <win/controls.h>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/option-items.h>
#include <kemaro/drvcore/setting-values.h>

#include <cstring>
#include <vector>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/ui-utilities.h"
#include "paper-source.h"

namespace {

// Draws one entry of a paper-source box in aligned columns. PaperSourceListItemHandler hands the
// item to the owner-draw helper, which calls back through DrawSourceEntryText into
// DrawPaperSourceEntry. There the texts of all sources and trays are measured, ColumnCandidates
// turns them into three sets of widths, and FitColumns picks or blends a set to fill the control.
// Nothing is kept between entries: the columns line up because each entry measures the same texts.
// The entry's text then leads to its option value, which decides whether tray details, a paper
// type alone or nothing more is drawn.
constexpr int kTextChars = 256;
// Sizes, directions and types are three runs of ids in the same tray order, so one tray index
// added to each first id gives that tray's three settings.
constexpr WORD kTraySizeFirst = 6145;
constexpr WORD kTraySizeLast = 6159;
constexpr WORD kTrayDirectionFirst = 6160;
constexpr WORD kTrayTypeFirst = 6175;
constexpr WORD kTrayTypeLast = 6189;
constexpr WORD kUserTypeNameFirst = 6401;
constexpr LONG kSizeNone = 273;         // a tray without paper size: no icon, no direction
constexpr LONG kSizeCustom = 275;       // the custom size: its dimensions are its text
constexpr WORD kIconFeedLong = 1011;    // feed direction 1
constexpr WORD kIconFeedShort = 1012;   // any other direction
constexpr WORD kSourceTypeSetting = 453;  // the paper type of the automatic source (7)
constexpr WORD kBypassTypeSetting = 388;  // the paper type of the bypass sources (4, 260)

// Cuts text that is too long and terminates the result whenever there is room for a character. A
// null text gives an empty string, which the callers also use to clear a buffer.
void CopyText(LPWSTR out, int capacity, LPCWSTR text) {
  if (!out || capacity <= 0) return;
  int n = 0;
  if (text)
    for (; text[n] && n < capacity - 1; ++n) out[n] = text[n];
  out[n] = 0;
}

int TextLength(LPCWSTR text) {
  int n = 0;
  while (text && text[n]) ++n;
  return n;
}

bool ReadNumber(CallbackContext* context, WORD id, LONG* value) {
  return CtxReadSettingValue(context, id, value) != 0;
}

bool ReadText(CallbackContext* context, WORD id, LPWSTR out, int capacity) {
  // Cleared first, so that a false return leaves an empty string and not old contents.
  CopyText(out, capacity, nullptr);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!CtxGetSettingsBuffers(context, &settings, &printerData) || !settings) return false;
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, reinterpret_cast<PDEVMODEW>(settings), printerData, &type, &length, &slot) != 0 ||
      type != SETTING_TYPE_TEXT)
    return false;
  LPCWSTR text = nullptr;
  // For a text setting the slot holds a pointer to the characters, which is why the type is
  // checked before the slot is read this way.
  std::memcpy(&text, &slot, sizeof text);
  CopyText(out, capacity, text);
  return true;
}

// The option list of a setting for the time of one drawing: the cached one,
// or one built now and let go again afterwards.
class ListRef {
 public:
  ListRef(CallbackContext* context, WORD setting) : window_(CtxGetWindow(context)), setting_(setting) {
    list_ = FindOptionList(context, setting);
    if (!list_ && AcquireOptionList(window_, GetResourceModule(), CtxGetModelHandle(context), setting, 0, nullptr,
                                    &list_) == 0 && list_) {
      // Set only when this object acquired the list itself; a list found in the cache belongs to
      // someone else and must not be released here.
      acquired_ = true;
    }
  }
  ~ListRef() {
    if (acquired_) ReleaseOptionList(window_, setting_);
  }
  // A copy would release the same list a second time.
  ListRef(const ListRef&) = delete;
  ListRef& operator=(const ListRef&) = delete;
  OptionItemList* get() const { return list_; }

 private:
  HWND window_;
  WORD setting_;
  OptionItemList* list_ = nullptr;
  bool acquired_ = false;
};

// The text returned belongs to the list, so the caller must keep its ListRef alive while using it.
// An unknown value or a missing list gives null.
LPCWSTR OptionTextOf(const OptionItemList* list, LONG value) {
  for (LONG i = 0; i < ItemListCount(list); ++i) {
    OptionItem* item = ItemListGet(list, i);
    if (item && ReadTypedInt(list->valueType, &item->value) == value) return item->text;
  }
  return nullptr;
}

// A copy of the text cut at its last "(".
void CopyCut(LPCWSTR text, LPWSTR out, int capacity) {
  CopyText(out, capacity, text);
  CutAtLastParenthesis(out);
}

// DT_CALCRECT only computes the rectangle and draws nothing. The width depends on the font
// selected in the device context, so the context must be the one drawn to. DT_NOPREFIX counts an
// "&" as a plain character.
LONG MeasureText(HDC dc, LPCWSTR text) {
  RECT r{0, 0, 0, 0};
  if (!text || !*text) return 0;
  DrawTextW(dc, text, -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
  return r.right - r.left;
}

// The pixel widths of the option texts of settings first..last (cut at
// their last "(" when asked).
void MeasureOptionTexts(CallbackContext* context, HDC dc, WORD first, WORD last, bool cut, std::vector<LONG>* out) {
  for (WORD id = first; id <= last; ++id) {
    ListRef list(context, id);
    for (LONG i = 0; i < ItemListCount(list.get()); ++i) {
      LPCWSTR text = ItemListGetText(list.get(), i);
      // An entry without text adds no width, whereas an empty one would add 0 and pull down the
      // average and the narrowest value.
      if (!text) continue;
      WCHAR buffer[kTextChars];
      if (cut) {
        CopyCut(text, buffer, kTextChars);
        text = buffer;
      }
      out->push_back(MeasureText(dc, text));
    }
  }
}

LONG ScaleByDpi(HDC dc, LONG pixels) { return ScaleForScreenDpi(dc, pixels, LOGPIXELSX); }

// The paper type's text: a user type's own name when it has one, else the
// option text cut at its last "(".
void PaperTypeText(CallbackContext* context, WORD typeSetting, LPWSTR out, int capacity) {
  CopyText(out, capacity, nullptr);
  LONG type = 0;
  if (!ReadNumber(context, typeSetting, &type)) return;
  WORD nameSetting = 0;
  if (GetUserPaperTypeNameSetting(type, &nameSetting)) {
    WCHAR name[kTextChars];
    // A user type without a name of its own falls through to the option text below.
    if (ReadText(context, nameSetting, name, kTextChars) && name[0]) {
      CopyText(out, capacity, name);
      return;
    }
  }
  ListRef list(context, typeSetting);
  CopyCut(OptionTextOf(list.get(), type), out, capacity);
}

// Draws the size, direction and type of one tray to the right of its name. If the size cannot be
// read, nothing is drawn; a tray without paper still gets its size text and type, but no icon or
// direction.
void DrawTrayPaper(CallbackContext* context, HDC dc, const TraySettings& tray, LONG top, LONG sizeLeft,
                   LONG iconSize, LONG typeLeft, LONG right) {
  LONG size = 0;
  if (!ReadNumber(context, tray.size, &size)) return;
  LPCWSTR directionText = nullptr;
  // Declared at this level because directionText points into this list and is still used when the
  // size text is composed below.
  ListRef directions(context, tray.direction);
  if (size != kSizeNone) {
    LONG direction = 0;
    if (ReadNumber(context, tray.direction, &direction)) {
      directionText = OptionTextOf(directions.get(), direction);
      HMODULE module = GetResourceModule();
      HICON icon = module ? LoadIconW(module, MAKEINTRESOURCEW(direction == 1 ? kIconFeedLong : kIconFeedShort))
                          : nullptr;
      if (icon) {
        DrawIconEx(dc, sizeLeft, top, icon, iconSize, iconSize, 0, nullptr, DI_NORMAL);
        DestroyIcon(icon);
      }
    }
  }
  ListRef sizes(context, tray.size);
  WCHAR sizeText[kTextChars];
  ComposeTraySizeText(OptionTextOf(sizes.get(), size), size, directionText, sizeText, kTextChars);
  WCHAR typeText[kTextChars];
  PaperTypeText(context, tray.type, typeText, kTextChars);
  // The text starts after the icon's place even when no icon was drawn, so it lines up with the
  // other entries.
  DrawClippedText(dc, sizeLeft + iconSize, top, typeLeft, sizeText);
  DrawClippedText(dc, typeLeft, top, right, typeText);
}

// Sources that are no tray have at most a paper type. Value 7 shows it except in the cover-source
// control, and in the main combo box also not while setting 453 is 48; 4 and 260 use the bypass
// type. Other values draw nothing.
void DrawSourcePaperType(CallbackContext* context, HDC dc, LONG controlId, LONG value, LONG top, LONG typeLeft,
                         LONG right) {
  WORD setting = 0;
  if (value == 7) {
    LONG sourceType = 0;
    if (controlId == SOURCE_ID_COVER_SOURCE) return;
    if (controlId == SOURCE_ID_COMBO && ReadNumber(context, kSourceTypeSetting, &sourceType) && sourceType == 48)
      return;
    setting = kSourceTypeSetting;
  } else if (value == 4 || value == 260) {
    setting = kBypassTypeSetting;
  } else {
    return;
  }
  WCHAR text[kTextChars];
  PaperTypeText(context, setting, text, kTextChars);
  DrawClippedText(dc, typeLeft, top, right, text);
}

struct TextStats {
  LONG widest = 0, narrowest = 0, average = 0;
};

// The limit is applied after averaging, so one very long text still raises the average. Widths 40,
// 100 and 70 with a bound of 80 give widest 80, narrowest 40 and average 70. No widths give zeros.
TextStats StatsOf(const LONG* widths, LONG count, LONG bound) {
  TextStats s;
  if (!widths || count <= 0) return s;
  LONGLONG sum = 0;
  s.narrowest = widths[0];
  for (LONG i = 0; i < count; ++i) {
    s.widest = widths[i] > s.widest ? widths[i] : s.widest;
    s.narrowest = widths[i] < s.narrowest ? widths[i] : s.narrowest;
    sum += widths[i];
  }
  s.average = static_cast<LONG>(sum / count);
  auto clamp = [bound](LONG v) { return v > bound ? bound : v; };
  s.widest = clamp(s.widest);
  s.narrowest = clamp(s.narrowest);
  s.average = clamp(s.average);
  return s;
}

LONG Max(LONG a, LONG b) { return a > b ? a : b; }
LONG Min(LONG a, LONG b) { return a < b ? a : b; }

}  // namespace

// Joins the size and the direction for one column. An ordinary size loses its last bracketed part,
// so "A4 (210 x 297 mm)" with direction "Long" becomes "A4 Long"; a custom size keeps only what is
// inside the brackets.
void ComposeTraySizeText(LPCWSTR sizeText, LONG sizeValue, LPCWSTR directionText, LPWSTR out, int capacity) {
  CopyText(out, capacity, nullptr);
  if (!out || capacity <= 0 || !sizeText) return;
  WCHAR size[kTextChars];
  if (sizeValue == kSizeCustom) {
    // Only the dimensions between the first "(" and the last ")".
    LPWSTR inner = nullptr;
    LONG length = 0;
    if (ExtractBracketedText(&inner, &length, sizeText, u'(', u')')) {
      CopyText(size, kTextChars, inner);
      // The extracted text is a global memory block that passes to this function, so it is freed
      // once copied.
      GlobalFree(inner);
    } else {
      CopyText(size, kTextChars, sizeText);
    }
  } else {
    CopyCut(sizeText, size, kTextChars);
  }
  CopyText(out, capacity, size);
  if (sizeValue == kSizeNone || !directionText) return;
  int n = TextLength(out);
  // Adds the space only if the size does not already end in one, and only if there is room for it
  // and the terminator.
  if ((n == 0 || out[n - 1] != u' ') && n < capacity - 1) {
    out[n++] = u' ';
    out[n] = 0;
  }
  CopyText(out + n, capacity - n, directionText);
}

// The sets run from widest (0) to narrowest (2), and the first whose sum fits decides. If the
// widest fits, it is stretched to the full width; if none fits, the narrowest is shrunk in
// proportion. MulDiv rounds each column, so the sum can differ from the total by a few pixels.
void FitColumns(const SourceColumnCandidates* candidates, LONG total, LONG widths[4]) {
  for (int c = 0; c < 4; ++c) widths[c] = 0;
  if (!candidates || total <= 0) return;
  LONG sums[3] = {};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 4; ++c) sums[k] += candidates->width[c][k];
  for (int k = 0; k < 3; ++k) {
    if (sums[k] > total) continue;
    for (int c = 0; c < 4; ++c) {
      const LONG own = candidates->width[c][k];
      if (k == 0) {
        // With a sum of 200 and a total of 300, a column of 50 grows to 75.
        widths[c] = sums[0] > 0 ? MulDiv(own, total, sums[0]) : 0;
      } else {
        // Between this set and the wider one before it, by the room left.
        const LONG wider = candidates->width[c][k - 1];
        // Positive here, because the wider set was passed over for exceeding the total. With sums
        // of 360 and 240 and a total of 300, half the difference is added: a column of 60 whose
        // wider width is 90 becomes 75.
        const LONG span = sums[k - 1] - sums[k];
        widths[c] = own + (span > 0 ? MulDiv(wider - own, total - sums[k], span) : 0);
      }
    }
    return;
  }
  for (int c = 0; c < 4; ++c) widths[c] = sums[2] > 0 ? MulDiv(candidates->width[c][2], total, sums[2]) : 0;
}

// Builds the three sets for FitColumns. Mostly a share of the total is the lower limit and a text
// width can raise it, with less generous figures from set to set. The name column keeps its widest
// text in the first two sets, so names are shortened last.
void ColumnCandidates(const SourceColumnTexts* texts, LONG total, LONG scaled14, LONG scaled20, LONG scaled16,
                      BOOL combo, SourceColumnCandidates* out) {
  // The direction column is given a width only in set 0; in the other two it stays at the zero
  // written here.
  std::memset(out, 0, sizeof *out);
  // No text width counts for more than half the control, so one long text cannot crowd out the
  // other columns.
  const LONG bound = total / 2;
  const TextStats a = StatsOf(texts->widths[0], texts->counts[0], bound);
  const TextStats b = StatsOf(texts->widths[1], texts->counts[1], bound);
  const TextStats c = StatsOf(texts->widths[2], texts->counts[2], bound);
  const TextStats d = StatsOf(texts->widths[3], texts->counts[3], bound);
  const LONG extraA = combo ? scaled20 : 0;
  const LONG extraD = combo ? scaled16 : 0;
  out->width[0][0] = Max(total / 4, a.widest) + extraA;
  out->width[0][1] = Max(total / 5, a.widest) + extraA;
  out->width[0][2] = Max(total / 6, a.average) + extraA;
  out->width[1][0] = Max(total / 4, b.widest) + scaled14;
  out->width[1][1] = Max(total / 6, b.average) + scaled14;
  out->width[1][2] = Max(total / 8, b.narrowest) + scaled14;
  // Here the sixth is an upper limit, not a lower one as in the other columns.
  out->width[2][0] = Min(c.widest, total / 6);
  out->width[3][0] = Max(total / 4, d.widest) + extraD;
  out->width[3][1] = Max(total / 6, d.average) + extraD;
  out->width[3][2] = Max(total / 8, d.narrowest) + extraD;
}

BOOL ClipTextToWidth(HDC dc, LONG width, LPCWSTR text, LPWSTR out, int capacity) {
  if (!dc || !out || capacity <= 0) return FALSE;
  CopyText(out, capacity, nullptr);
  if (!text) return FALSE;
  WCHAR ellipsis[9] = {};
  HMODULE module = GetResourceModule();
  if (!module || LoadStringW(module, IDS_ELLIPSIS, ellipsis, 9) <= 0) CopyText(ellipsis, 9, u"...");
  WCHAR kept[256];
  CopyText(kept, 256, text);
  int length = TextLength(kept);
  // Room for 255 kept characters, an ellipsis of up to 8 and the terminator.
  WCHAR shown[256 + 9];
  CopyText(shown, 256 + 9, kept);
  auto measure = [dc](LPCWSTR t) {
    RECT r{0, 0, 0, 9999};
    DrawTextW(dc, t, -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    return r.right - r.left;
  };
  // Takes one character off the end at a time and measures again with the ellipsis added, so
  // "Drawer" is tried as "Drawe...", then "Draw...". At length 0 the ellipsis alone remains, even
  // if it is wider than the column.
  while (length > 0 && measure(shown) > width) {
    kept[--length] = 0;
    CopyText(shown, 256 + 9, kept);
    const int n = TextLength(shown);
    CopyText(shown + n, 256 + 9 - n, ellipsis);
  }
  if (length == 0 && measure(shown) > width) CopyText(shown, 256 + 9, ellipsis);
  CopyText(out, capacity, shown);
  return TRUE;
}

// An empty or negative column draws nothing. The text is shortened to the width beforehand, so
// DrawTextW itself runs without clipping, and the tall rectangle sets no limit to the height.
BOOL DrawClippedText(HDC dc, LONG left, LONG top, LONG right, LPCWSTR text) {
  if (!dc || !text || right <= left) return FALSE;
  WCHAR shown[256 + 9];
  if (!ClipTextToWidth(dc, right - left, text, shown, 256 + 9)) return FALSE;
  RECT r{left, top, right, top + 9999};
  DrawTextW(dc, shown, -1, &r, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
  return TRUE;
}

// Returns 0 if nothing was drawn and 1 once the name is out, even when the entry matches no option
// and the other columns stay empty. The position x, y applies to the name; the columns are counted
// from the item's left edge.
LONG DrawPaperSourceEntry(CallbackContext* context, ControlDescriptor* control, const DRAWITEMSTRUCT* item, LONG kind,
                          LONG x, LONG y) {
  if (!context || !control || !item || !item->hDC || !item->hwndItem) return 0;
  // Windows passes an itemID of -1 when the box is empty and only the focus is to be drawn.
  if (static_cast<LONG>(item->itemID) < 0) return 0;
  // The entry's text; one longer than the buffer is not taken.
  const UINT lengthMessage = kind == 1 ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  const UINT textMessage = kind == 1 ? CB_GETLBTEXT : LB_GETTEXT;
  const LRESULT length = SendMessageW(item->hwndItem, lengthMessage, item->itemID, 0);
  // At most 255 characters fit beside the terminator; a negative length is the control's error
  // value.
  if (length < 0 || length >= kTextChars) return 0;
  WCHAR entry[kTextChars] = {};
  if (SendMessageW(item->hwndItem, textMessage, item->itemID, reinterpret_cast<LPARAM>(entry)) < 0) return 0;

  HDC dc = item->hDC;
  RECT client{};
  GetClientRect(item->hwndItem, &client);
  const LONG total = client.right - client.left;
  // Serves twice: as the extra width of the size column and as the side of the square icon drawn
  // in it.
  const LONG gap = ScaleByDpi(dc, 14);

  // Every text of each column, so that all entries get the same columns.
  std::vector<LONG> widths[4];
  {
    ListRef sources(context, SETTING_PAPER_SOURCE);
    for (LONG i = 0; i < ItemListCount(sources.get()); ++i)
      widths[0].push_back(MeasureText(dc, ItemListGetText(sources.get(), i)));
  }
  MeasureOptionTexts(context, dc, kTraySizeFirst, kTraySizeLast, true, &widths[1]);
  // The first tray's direction setting alone supplies the direction texts, while sizes and types
  // are measured over all their ids.
  MeasureOptionTexts(context, dc, kTrayDirectionFirst, kTrayDirectionFirst, false, &widths[2]);
  MeasureOptionTexts(context, dc, kTrayTypeFirst, kTrayTypeLast, true, &widths[3]);
  SourceColumnTexts texts{};
  for (int c = 0; c < 4; ++c) {
    texts.widths[c] = widths[c].empty() ? nullptr : widths[c].data();
    texts.counts[c] = static_cast<LONG>(widths[c].size());
  }
  SourceColumnCandidates candidates;
  ColumnCandidates(&texts, total, gap, ScaleByDpi(dc, 20), ScaleByDpi(dc, 16), kind == 1, &candidates);
  LONG column[4];
  FitColumns(&candidates, total, column);
  const LONG origin = item->rcItem.left;
  const LONG a = origin + column[0];
  // The size and direction columns are used as one, since DrawTrayPaper writes both in a single
  // text.
  const LONG typeLeft = a + column[1] + column[2];
  const LONG right = origin + total;
  const LONG top = y;

  DrawClippedText(dc, x, top, a, entry);

  // The option of the control's setting this entry shows.
  const DWORD* code = GetItemSettingCode(control, 0);
  const WORD setting = code ? ITEM_CODE_SETTING(*code) : SETTING_PAPER_SOURCE;
  ListRef options(context, setting);
  // The option is found by its displayed text, so the box must hold the same texts as the option
  // list.
  OptionItem* option = ItemListFind(options.get(), entry);
  if (!option || !options.get()) return 1;
  const LONG value = ReadTypedInt(options.get()->valueType, &option->value);
  TraySettings tray{};
  if (GetTraySettings(value, &tray))
    DrawTrayPaper(context, dc, tray, top, a, gap, typeLeft, right);
  else
    DrawSourcePaperType(context, dc, GetItemControlId(control), value, top, typeLeft, right);
  return 1;
}

namespace {

// Adapts the owner-draw callback to DrawPaperSourceEntry: the combo type becomes kind 1, any other
// kind 0, which chooses between the CB_ and LB_ messages.
BOOL DrawSourceEntryText(CallbackContext* context, DRAWITEMSTRUCT* item, ControlDescriptor* control, LPCWSTR,
                         const RECT* textRect) {
  if (!item || !textRect) return FALSE;
  const LONG kind = GetItemControlType(control) == CONTROL_TYPE_COMBO ? 1 : 0;
  return DrawPaperSourceEntry(context, control, item, kind, textRect->left, textRect->top) == 1;
}

}  // namespace

LONG PaperSourceListItemHandler(CallbackContext* context, DRAWITEMSTRUCT* item, ControlDescriptor* control,
                                OptionListParams* params, LONG kind) {
  if (!item) return 0;
  return OwnerDrawListEntry(context, item, control, params, kind, DrawSourceEntryText);
}

// The ids end with a 0, so an empty list gives FALSE. The range 6145 to 6189 covers the size,
// direction and type runs together.
BOOL IsTrayRelatedChange(const WORD* ids) {
  if (!ids) return FALSE;
  for (; *ids; ++ids) {
    const WORD id = *ids;
    if ((id >= 4097 && id <= 4360) || (id >= 6145 && id <= 6189) || (id >= 6401 && id <= 6410)) return TRUE;
  }
  return FALSE;
}

// Types 13 to 17 map in order to settings 6401 to 6405, so type 15 gives 6403. A null pointer is
// allowed when only the answer is wanted.
BOOL GetUserPaperTypeNameSetting(LONG paperType, WORD* setting) {
  if (paperType < 13 || paperType > 17) return FALSE;
  if (setting) *setting = static_cast<WORD>(kUserTypeNameFirst + (paperType - 13));
  return TRUE;
}

// The position in the table is the tray index, so its order must match the setting ids. Source 3
// stands at index 2 and gives size 6147, direction 6162 and type 6177. For a source that is no
// tray, the output is left untouched.
BOOL GetTraySettings(LONG source, TraySettings* tray) {
  static const LONG kTraySources[] = {1, 269, 3, 270, 271};
  for (WORD k = 0; k < 5; ++k) {
    if (kTraySources[k] != source) continue;
    if (tray) *tray = TraySettings{static_cast<WORD>(kTraySizeFirst + k), static_cast<WORD>(kTrayDirectionFirst + k),
                                   static_cast<WORD>(kTrayTypeFirst + k)};
    return TRUE;
  }
  return FALSE;
}
