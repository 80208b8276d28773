// The about dialog. Its control table holds the note text (1761), the button
// that opens the model's document (1353) and the model picture (1217); the
// title (1215) and the version text (1213) are set at every paint of the
// dialog, each with a font of its own. The two fonts belong to the dialog
// that made them: two about dialogs open at once (two sheets of one
// application) never delete each other's fonts.
#include "about-dialog.h"

#include <windows.h>
#include <win/gdi-draw.h>
#include <win/prsht.h>
#include <win/ui.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "exports/exports-internal.h"
#include "kemaro/drvcore/ddd-file.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/ui-memory.h"
#include "kemaro/ui/ui-session.h"

namespace {

// Controls.
constexpr int kNote = 1761;
constexpr int kTitle = 1215;
constexpr int kVersion = 1213;

// Strings of the resource module.
constexpr UINT kVersionFormat = 490;
// Strings 491, 490 and 1815 are needed for the texts built from them. The face and points strings
// below are optional: where one is empty, the value set by InitAboutFont stays.
constexpr UINT kNoteText = 491;
constexpr UINT kNotice = 1815;
constexpr UINT kTitleFace = 5182;
constexpr UINT kTitlePoints = 5183;
constexpr UINT kBodyFace = 5185;
constexpr UINT kBodyPoints = 5186;

// Numbered tables of the model database.
constexpr WORD kProductTable = 31;
constexpr WORD kDescriptionTable = 32;
constexpr WORD kTitleTable = 38;

// Both handles stay null until the first paint with a model creates them. They are then reused by
// later paints until WM_DESTROY, because the controls keep using the handle they were given.
struct AboutFonts {
  HFONT title = nullptr;
  HFONT body = nullptr;
};

// The fonts of each open about dialog, by its window.
std::mutex gFontsLock;
// FontsOf adds an entry at the first paint with a model and AboutOnDestroy takes it out again. The
// lock covers the map itself, not the handles inside an entry.
std::map<HWND, AboutFonts> gFonts;

// `capacity` counts characters without the terminator, so the buffer is one longer and LoadStringW
// cuts longer strings to fit. A null module or a missing string gives an empty text, which callers
// read as "not there".
std::u16string LoadText(HMODULE resources, UINT id, int capacity) {
  std::u16string text(static_cast<size_t>(capacity) + 1, u'\0');
  const int n = resources ? LoadStringW(resources, id, text.data(), capacity + 1) : 0;
  // Cuts the buffer to the characters copied. Otherwise the trailing zeros would count as text in
  // empty() and in the joined about text.
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// Reads entry 0 of the table into a string of its own, so the caller has nothing to free. A null
// model, a failed read and an absent text all give an empty result.
std::u16string TableText(ModelHandle* model, WORD table) {
  if (!model || !model->model) return {};
  LPWSTR text = nullptr;
  WORD bytes = 0;
  std::u16string result;
  if (DddReadTableString(model->model, table, 0, &text, &bytes) == 0 && text) result = text;
  // Runs after a failed read as well, so a buffer handed out along with an error code is released
  // too.
  FreeIfSet(text);
  return result;
}

// AboutNoteItemHandler: the note text of string 491 once the dialog is active.
LONG AboutNoteItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                          ControlDescriptor* control, LPVOID params) {
  LONG result = 0;
  // The type handler goes first, so the note written below is the last text the control receives.
  // Its result is what the framework gets back.
  if (ControlHandler type = CtxGetTypeHandler(context)) result = type(context, message, wParam, lParam, control, params);
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // `lParam` is a pointer to a header only for WM_NOTIFY, so the message is tested before it is
  // followed. A notification without a header counts as activation.
  const bool activated = message == WM_NOTIFY && (!header || header->code == static_cast<UINT>(PSN_SETACTIVE));
  if (activated && CtxGetModelHandle(context)) {
    const std::u16string note = LoadText(GetResourceModule(), kNoteText, 128);
    if (!note.empty()) SetDlgItemTextW(CtxGetWindow(context), kNote, note.c_str());
  }
  return result;
}

// The framework's own handling of the two buttons.
PushButtonParams gOkButton{PUSH_ACTION_OK, nullptr};
DocumentReference gDocument{UI_NO_STRING};  // string 0 of model table 29
PushButtonParams gDocumentButton{PUSH_ACTION_DOCUMENT, &gDocument};
StaticTextParams gNoteParams{STATIC_TEXT_STATE, 0};
const DWORD kLeftAlone = ITEM_FLAG_READONLY_UNTOUCHED;

// The title and version controls have no row here, since AboutOnPaint fills them. A setting count
// of -1 with null codes marks rows that stand for no setting.
ControlDescriptor gAboutControls[] = {
    {kNote, -1, nullptr, CONTROL_TYPE_STATIC_TEXT, AboutNoteItemHandler, &gNoteParams, ITEM_NO_CONTROL, ITEM_NO_STRING,
     &kLeftAlone},
    {1353, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gDocumentButton, ITEM_NO_CONTROL, 9154, &kLeftAlone},
    {PICTURE_ID_MODEL, -1, nullptr, CONTROL_TYPE_NONE, PictureItemHandler, nullptr, ITEM_NO_CONTROL, ITEM_NO_STRING,
     &kLeftAlone},
    {UI_ID_OK_BUTTON, -1, nullptr, CONTROL_TYPE_PUSH_BUTTON, nullptr, &gOkButton, ITEM_NO_CONTROL, ITEM_NO_STRING,
     &kLeftAlone},
};

// Makes an empty entry for a window not yet known. The pointer outlives the lock because std::map
// does not move its nodes; it stays valid until AboutOnDestroy erases the entry.
AboutFonts* FontsOf(HWND window) {
  std::lock_guard<std::mutex> lock(gFontsLock);
  return &gFonts[window];
}

// AboutOnPaint: the title and the version text with their fonts.
void AboutOnPaint(HWND window) {
  PAINTSTRUCT paint{};
  // BeginPaint marks the window as painted, so it also runs when there is no model to show.
  // Without it WM_PAINT would be sent again and again. Both ways out pair it with EndPaint.
  HDC dc = BeginPaint(window, &paint);
  UiSession* ui = GetUiSession(window);
  ModelHandle* model = ui ? ui->model : nullptr;
  if (!model) {
    EndPaint(window, &paint);
    return;
  }
  HMODULE resources = GetResourceModule();
  const int logPixelsY = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  AboutFonts* fonts = FontsOf(window);
  // The order of the steps matters: InitAboutFont clears the whole structure, then the character
  // set and the resource strings replace single fields. A failed creation leaves the handle null,
  // so the next paint tries again.
  if (!fonts->title) {
    LOGFONTW font{};
    InitAboutFont(&font, TRUE, logPixelsY);
    UseDialogFontCharset(window, &font);
    ApplyFontStrings(resources, &font, TRUE, logPixelsY);
    fonts->title = CreateFontIndirectW(&font);
  }
  const std::u16string title = TableText(model, kTitleTable);
  if (!title.empty() && fonts->title) {
    SetDlgItemTextW(window, kTitle, title.c_str());
    // WM_SETFONT passes the handle without copying the font, so it must exist as long as the
    // control may draw with it.
    SendDlgItemMessageW(window, kTitle, WM_SETFONT, reinterpret_cast<WPARAM>(fonts->title), TRUE);
  }
  if (!fonts->body) {
    LOGFONTW font{};
    InitAboutFont(&font, FALSE, logPixelsY);
    UseDialogFontCharset(window, &font);
    ApplyFontStrings(resources, &font, FALSE, logPixelsY);
    fonts->body = CreateFontIndirectW(&font);
  }
  if (fonts->body) {
    LPWSTR text = nullptr;
    // On FALSE the control keeps the text and font it has. The allocated text is released below
    // once the control has copied it.
    if (BuildAboutText(window, model, &text) && text) {
      SetDlgItemTextW(window, kVersion, text);
      SendDlgItemMessageW(window, kVersion, WM_SETFONT, reinterpret_cast<WPARAM>(fonts->body), TRUE);
    }
    FreeIfSet(text);
  }
  EndPaint(window, &paint);
}

// AboutOnDestroy: the dialog's fonts go with it.
void AboutOnDestroy(HWND window) {
  // WM_DESTROY reaches the dialog before its child windows are destroyed, so the two controls can
  // still be told to drop the fonts. The handles are copied and the entry erased under the lock;
  // messages are sent after it is released.
  AboutFonts fonts;
  {
    std::lock_guard<std::mutex> lock(gFontsLock);
    auto it = gFonts.find(window);
    // A dialog that was never painted with a model has no entry and no fonts to delete.
    if (it == gFonts.end()) return;
    fonts = it->second;
    gFonts.erase(it);
  }
  // The statics stop using them first.
  SendDlgItemMessageW(window, kTitle, WM_SETFONT, 0, FALSE);
  SendDlgItemMessageW(window, kVersion, WM_SETFONT, 0, FALSE);
  if (fonts.title) DeleteObject(fonts.title);
  if (fonts.body) DeleteObject(fonts.body);
}

}  // namespace

ItemTable g_DialogItems8 = {gAboutControls, sizeof gAboutControls / sizeof gAboutControls[0], 9999, nullptr, nullptr,
                            0};

void InitAboutFont(LOGFONTW* font, BOOL title, int logPixelsY) {
  if (!font) return;
  *font = LOGFONTW{};
  font->lfHeight = 12;
  font->lfWeight = FW_NORMAL;
  font->lfCharSet = 0;
  const std::u16string face = u"Arial";
  std::memcpy(font->lfFaceName, face.c_str(), (face.size() + 1) * sizeof(WCHAR));
  if (title) {
    // A negative height asks for a character height without the internal leading: points times
    // dots per inch over 72. 18 points at 96 dpi give -24, and 9 points at 120 dpi give -15.
    font->lfHeight = -MulDiv(18, logPixelsY, 72);
    font->lfWeight = FW_BOLD;
  } else {
    font->lfHeight = -MulDiv(9, logPixelsY, 72);
  }
}

void ApplyFontStrings(HMODULE resources, LOGFONTW* font, BOOL title, int logPixelsY) {
  if (!font) return;
  // At most LF_FACESIZE - 1 characters are loaded, which leaves room for the terminator in
  // lfFaceName.
  const std::u16string face = LoadText(resources, title ? kTitleFace : kBodyFace, LF_FACESIZE - 1);
  if (!face.empty()) {
    // Clearing the field first removes the rest of a longer earlier name and supplies the
    // terminator, which the copy below leaves out.
    std::memset(font->lfFaceName, 0, sizeof font->lfFaceName);
    std::memcpy(font->lfFaceName, face.c_str(), face.size() * sizeof(WCHAR));
  }
  const std::u16string points = LoadText(resources, title ? kTitlePoints : kBodyPoints, 15);
  if (!points.empty()) {
    LONG value = 0;
    // Reads the leading digits: "16" gives 16 and "12pt" gives 12. Stopping once the value passes
    // 1000 keeps a long row of digits from overflowing.
    for (char16_t c : points) {
      if (c < u'0' || c > u'9') break;
      value = value * 10 + (c - u'0');
      if (value > 1000) break;
    }
    // No leading digit, zero or a value above 1000 leaves the height as it was. An accepted 16 at
    // 96 dpi gives -21.
    if (value > 0 && value <= 1000) font->lfHeight = -MulDiv(value, logPixelsY, 72);
  }
}

void UseDialogFontCharset(HWND dialog, LOGFONTW* font) {
  if (!dialog || !font) return;
  auto current = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  LOGFONTW own{};
  // A dialog that answers no font uses the system font; the character set then stays as the caller
  // prepared it.
  if (!current || GetObjectW(current, sizeof own, &own) == 0) return;
  switch (own.lfCharSet) {
    case 128:  // Japanese
    case 129:  // Korean
    case 134:  // simplified Chinese
    case 136:  // traditional Chinese
      break;
    default:
      font->lfCharSet = own.lfCharSet;
      break;
  }
}

BOOL BuildAboutText(HWND dialog, ModelHandle* model, LPWSTR* text) {
  if (!text) return FALSE;
  *text = nullptr;
  HMODULE resources = GetResourceModule();
  const std::u16string product = TableText(model, kProductTable);
  // A null model also ends here, since TableText gives it an empty product name.
  if (product.empty()) return FALSE;
  // FormatDriverVersion: the driver's version numbers and the version word
  // of the opened model database.
  const std::u16string format = LoadText(resources, kVersionFormat, 128);
  if (format.empty()) return FALSE;
  WCHAR version[160] = {};
  const DWORD word = model && model->model ? model->model->fileVersion : 0;
  wsprintfW(version, format.c_str(), 1, 0, 16, 0, word);
  std::u16string versionText(version);
  UiSession* ui = GetUiSession(dialog);
  // An unrecognised host window adds a full stop, as in "(model data 1600).", before the line
  // break that follows the version.
  if (DetectHostDialog(dialog, ui ? ui->printerName : nullptr, ui ? ui->sheetMode : 0) == HOST_UNRECOGNISED)
    versionText += u'.';
  const std::u16string notice = LoadText(resources, kNotice, 256);
  const std::u16string description = TableText(model, kDescriptionTable);
  // The text is built whole or not at all; `*text` is still null on this way out.
  if (notice.empty() || description.empty()) return FALSE;
  const std::u16string all = product + u" " + versionText + u"\n" + notice + u"\n\n" + description;
  auto* out = static_cast<LPWSTR>(GlobalAlloc(GPTR, (all.size() + 1) * sizeof(WCHAR)));
  if (!out) return FALSE;
  std::memcpy(out, all.c_str(), (all.size() + 1) * sizeof(WCHAR));
  *text = out;
  return TRUE;
}

// WM_PAINT is answered here in full and does not reach the framework. WM_DESTROY goes on to it
// after the fonts are released.
INT_PTR CALLBACK AboutDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    AboutOnPaint(window);
    return TRUE;
  }
  if (message == WM_DESTROY) AboutOnDestroy(window);
  return TableDialogProc(window, message, wParam, lParam, ABOUT_DIALOG_INDEX, UI_DIALOG_MODAL);
}
