// The Color dialog: 48 basic colours and the caller's 16 custom colours as
// swatches; fully open (CC_FULLOPEN, or after "Define Custom Colors >>") it
// adds the Red, Green and Blue fields, a sample of the colour and "Add to
// Custom Colors". OK gives back the colour and the custom colours.
#include <algorithm>
#include <array>

#include "ui/comdlg/comdlg-internal.h"
#include "ui/dialog/template-builder.h"
#include "win/commdlg.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/gdi-text.h"
#include "win/ui.h"

namespace kemaro::platform::comdlg {

namespace {

using ui::DialogTemplateBuilder;
using ui::ItemClass;

// Control ids of Windows' colour dialog template.
constexpr WORD kRed = 706, kGreen = 707, kBlue = 708, kSample = 709, kAdd = 712, kDefine = 719;
// Swatch ids run from 0x2000 to 0x202F and from 0x2100 to 0x210F. The custom range must stay above
// the basic one, because choose_swatch tells them apart by id >= kCustomFirst. No swatch has id 0,
// which leaves 0 free to mean none selected.
constexpr WORD kBasicFirst = 0x2000, kCustomFirst = 0x2100;
constexpr int kBasicCount = 48, kCustomCount = 16;
// Dialog units: the narrow dialog and the fully open one.
constexpr short kNarrow = 150, kWide = 300, kHeight = 188;

// Six rows of eight: light, pure, dark and grey tones of the usual hues.
constexpr std::array<COLORREF, kBasicCount> kBasic = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

// State of one dialog, held on the stack of run_colour_dialog while the modal call runs; the
// window keeps a pointer to it in DWLP_USER. The custom colours are a working copy, so the
// caller's array and rgbResult change only on OK.
struct ColourDialog {
  CHOOSECOLORW* cc = nullptr;
  COLORREF current = 0;
  std::array<COLORREF, kCustomCount> custom{};
  int next_custom = 0;   // the slot "Add to Custom Colors" fills
  WORD selected = 0;     // the swatch drawn as chosen
  bool updating = false;  // the fields are being set from the colour
  // Set by open_fully and not cleared again: the dialog does not fold back.
  bool open = false;
};

// Ids outside both swatch ranges, such as the sample, show the current colour.
COLORREF swatch_colour(const ColourDialog& d, WORD id) {
  if (id >= kBasicFirst && id < kBasicFirst + kBasicCount) return kBasic[id - kBasicFirst];
  if (id >= kCustomFirst && id < kCustomFirst + kCustomCount) return d.custom[id - kCustomFirst];
  return d.current;
}

// Writing a field sends EN_CHANGE, which leads to read_fields. Without the updating flag, going
// from black to RGB(255, 128, 0) would fail: after red is written, the other fields still read 0,
// current becomes RGB(255, 0, 0), and green is then written as 0.
void show_fields(HWND dlg, ColourDialog& d) {
  d.updating = true;
  SetDlgItemInt(dlg, kRed, GetRValue(d.current), FALSE);
  SetDlgItemInt(dlg, kGreen, GetGValue(d.current), FALSE);
  SetDlgItemInt(dlg, kBlue, GetBValue(d.current), FALSE);
  d.updating = false;
  InvalidateRect(GetDlgItem(dlg, kSample), nullptr, TRUE);
}

// Widens the window and shows the controls that the template created hidden. Dialog units are
// turned into pixels first, and the frame is added afterwards, since the template size is that of
// the client area.
void open_fully(HWND dlg, ColourDialog& d) {
  d.open = true;
  RECT r{0, 0, kWide, kHeight};
  MapDialogRect(dlg, &r);
  RECT frame = r;
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dlg, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(dlg, GWL_EXSTYLE)));
  SetWindowPos(dlg, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
  // The label of each colour field has the id of the field plus 100.
  for (int id : {int{kRed}, int{kGreen}, int{kBlue}, int{kSample}, int{kAdd}, kRed + 100, kGreen + 100, kBlue + 100})
    ShowWindow(GetDlgItem(dlg, id), SW_SHOW);
  EnableWindow(GetDlgItem(dlg, kDefine), FALSE);
}

// The colour from the three fields, each kept within 0..255.
void read_fields(HWND dlg, ColourDialog& d) {
  // The change came from this code and not from the user, so current is already right.
  if (d.updating) return;
  int values[3];
  const WORD ids[3] = {kRed, kGreen, kBlue};
  for (int i = 0; i < 3; ++i) {
    BOOL ok = FALSE;
    UINT v = GetDlgItemInt(dlg, ids[i], &ok, FALSE);
    // Three digits allow up to 999. The field is rewritten as 255 under the updating flag, so that
    // the EN_CHANGE this causes does not start a second read.
    if (ok && v > 255) {
      d.updating = true;
      SetDlgItemInt(dlg, ids[i], 255, FALSE);
      d.updating = false;
      v = 255;
    }
    // An empty field fails to parse and counts as 0.
    values[i] = ok ? static_cast<int>(v) : 0;
  }
  d.current = RGB(values[0], values[1], values[2]);
  d.selected = 0;
  InvalidateRect(GetDlgItem(dlg, kSample), nullptr, TRUE);
}

// Paints a swatch or the sample from the state alone, so changing a colour only takes an
// InvalidateRect on its control.
void draw_item(const DRAWITEMSTRUCT& item, const ColourDialog& d) {
  RECT r = item.rcItem;
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  FillRect(item.hDC, &r, face);
  DeleteObject(face);
  // Leaves a margin of two pixels round a swatch, where the selection frame below is drawn. The
  // sample is never selected and fills its whole area.
  if (item.CtlID != kSample) InflateRect(&r, -2, -2);
  HBRUSH colour = CreateSolidBrush(swatch_colour(d, static_cast<WORD>(item.CtlID)));
  FillRect(item.hDC, &r, colour);
  DeleteObject(colour);
  HBRUSH edge = CreateSolidBrush(RGB(64, 64, 64));
  FrameRect(item.hDC, &r, edge);
  DeleteObject(edge);
  if (item.CtlID == d.selected) {
    RECT mark = item.rcItem;
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FrameRect(item.hDC, &mark, black);
    DeleteObject(black);
  }
  if (item.itemState & ODS_FOCUS) {
    RECT focus = item.rcItem;
    DrawFocusRect(item.hDC, &focus);
  }
}

// Makes a swatch the current colour. current has to be set before show_fields, which copies it
// into the fields and repaints the sample.
void choose_swatch(HWND dlg, ColourDialog& d, WORD id) {
  WORD old = d.selected;
  d.selected = id;
  d.current = swatch_colour(d, id);
  // Choosing a custom swatch also aims "Add to Custom Colors" at it: id 0x2105 makes slot 5 the
  // next to be filled.
  if (id >= kCustomFirst) d.next_custom = id - kCustomFirst;
  if (old) InvalidateRect(GetDlgItem(dlg, old), nullptr, TRUE);
  InvalidateRect(GetDlgItem(dlg, id), nullptr, TRUE);
  show_fields(dlg, d);
}

// Messages can arrive before WM_INITDIALOG has stored the state pointer, so d may be null; the
// drawing and command cases test for that.
INT_PTR CALLBACK colour_dialog_proc(HWND dlg, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* d = reinterpret_cast<ColourDialog*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      d = reinterpret_cast<ColourDialog*>(lparam);
      SetWindowLongPtrW(dlg, DWLP_USER, lparam);
      for (WORD id : {kRed, kGreen, kBlue}) SendDlgItemMessageW(dlg, id, EM_LIMITTEXT, 3, 0);
      show_fields(dlg, *d);
      // Runs on after a match, so the last equal colour wins. RGB(64, 0, 64) stands at index 38
      // and 46 and selects id 0x202E; black, at index 40, selects 0x2028.
      for (int i = 0; i < kBasicCount; ++i)
        if (kBasic[i] == d->current) d->selected = static_cast<WORD>(kBasicFirst + i);
      // Checked before CC_PREVENTFULLOPEN, so a caller that sets both flags gets the open dialog.
      // The second flag only blocks opening it later through the button.
      if (d->cc->Flags & CC_FULLOPEN) open_fully(dlg, *d);
      if (d->cc->Flags & CC_PREVENTFULLOPEN) EnableWindow(GetDlgItem(dlg, kDefine), FALSE);
      // Posted and not sent, so the prepared answers run from the message loop once initialisation
      // is over.
      if (pending_common_dialog_answers()) PostMessageW(dlg, kRunScript, 0, 0);
      return TRUE;
    }
    case kRunScript: {
      // With no answer left the dialog stays open for the user.
      auto answer = next_answer();
      if (!answer) return TRUE;
      if (answer->kind == CommonDialogAnswer::Kind::fail) {
        // Errors travel as negative end codes, which run_colour_dialog turns back into positive
        // ones. An answer without an error number becomes CDERR_DIALOGFAILURE.
        EndDialog(dlg, -static_cast<INT_PTR>(answer->error ? answer->error : CDERR_DIALOGFAILURE));
      } else if (answer->kind == CommonDialogAnswer::Kind::cancel) {
        SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
      } else {
        // The answer takes the same route as a user: open the dialog, fill the fields, press the
        // buttons. Each field written sends EN_CHANGE, so read_fields has put the whole colour
        // into current after the third. If CC_PREVENTFULLOPEN blocks the opening, the hidden
        // fields still exist and still work.
        if (!d->open) SendMessageW(dlg, WM_COMMAND, kDefine, 0);
        SetDlgItemInt(dlg, kRed, GetRValue(answer->colour), FALSE);
        SetDlgItemInt(dlg, kGreen, GetGValue(answer->colour), FALSE);
        SetDlgItemInt(dlg, kBlue, GetBValue(answer->colour), FALSE);
        // Must come before IDOK, which copies the custom colours to the caller and ends the
        // dialog.
        if (answer->add_to_custom) SendMessageW(dlg, WM_COMMAND, kAdd, 0);
        SendMessageW(dlg, WM_COMMAND, IDOK, 0);
      }
      return TRUE;
    }
    case WM_DRAWITEM:
      if (d) draw_item(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam), *d);
      return TRUE;
    case WM_COMMAND: {
      if (!d) return FALSE;
      const WORD id = LOWORD(wparam), code = HIWORD(wparam);
      if (id == IDOK) {
        // The only place that writes to the caller's structure and array.
        d->cc->rgbResult = d->current;
        std::copy(d->custom.begin(), d->custom.end(), d->cc->lpCustColors);
        EndDialog(dlg, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        // Ends with 0, so changes to the custom colours are dropped with the working copy.
        EndDialog(dlg, 0);
        return TRUE;
      }
      // Tests the flag again, since the command can also be sent while the button is disabled, as
      // the script does.
      if (id == kDefine && !d->open && !(d->cc->Flags & CC_PREVENTFULLOPEN)) {
        open_fully(dlg, *d);
        SetFocus(GetDlgItem(dlg, kRed));
        return TRUE;
      }
      if (id == kAdd) {
        d->custom[static_cast<size_t>(d->next_custom)] = d->current;
        InvalidateRect(GetDlgItem(dlg, kCustomFirst + d->next_custom), nullptr, TRUE);
        // Wraps from slot 15 to slot 0, so further additions overwrite the oldest position in
        // turn.
        d->next_custom = (d->next_custom + 1) % kCustomCount;
        return TRUE;
      }
      if ((id == kRed || id == kGreen || id == kBlue) && code == EN_CHANGE) {
        read_fields(dlg, *d);
        return TRUE;
      }
      if (((id >= kBasicFirst && id < kBasicFirst + kBasicCount) ||
           (id >= kCustomFirst && id < kCustomFirst + kCustomCount)) &&
          (code == BN_CLICKED || code == BN_DOUBLECLICKED)) {
        choose_swatch(dlg, *d, id);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

}  // namespace

// Checks the caller's structure, builds the template in memory, runs the dialog modally and
// translates its end code. Each return goes through finish, which sets the extended error and
// records the outcome, refused calls included.
BOOL run_colour_dialog(CHOOSECOLORW* cc) {
  CommonDialogRecord record;
  record.kind = CommonDialogRecord::Kind::colour;
  auto finish = [&](BOOL result, DWORD error) {
    set_extended_error(error);
    record.result = result;
    record.error = error;
    comdlg::record(record);
    return result;
  };
  // The null test has to precede the size test, which reads the structure.
  if (!cc) return finish(FALSE, CDERR_INITIALIZATION);
  if (cc->lStructSize != sizeof(CHOOSECOLORW)) return finish(FALSE, CDERR_STRUCTSIZE);
  if (!cc->lpCustColors) return finish(FALSE, CDERR_INITIALIZATION);
  record.owner = cc->hwndOwner;
  record.flags = cc->Flags;
  record.title = u"Color";

  ColourDialog d;
  d.cc = cc;
  // The mask drops the top byte, which would otherwise keep the colour from matching a basic
  // swatch. Without CC_RGBINIT the dialog starts from black.
  d.current = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0xFFFFFF) : RGB(0, 0, 0);
  // The caller's array must hold 16 entries; no count is passed along with it.
  std::copy(cc->lpCustColors, cc->lpCustColors + kCustomCount, d.custom.begin());

  // Created at the narrow width of 150 units. The fully open part starts at x = 156, outside the
  // window until open_fully widens it.
  DialogTemplateBuilder t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, kNarrow, kHeight, u"Color");
  t.add(ItemClass::static_text, 0xFFFF, u"&Basic colors:", SS_LEFT | WS_VISIBLE, 4, 4, 140, 9);
  // Eight to a row, 18 units apart across and 14 down: swatch 10 is in column 2 of row 1, at x =
  // 40, y = 28. Only the first has WS_TABSTOP and WS_GROUP, so Tab enters the block once and the
  // arrow keys move within it.
  for (int i = 0; i < kBasicCount; ++i)
    t.add(ItemClass::button, static_cast<WORD>(kBasicFirst + i), u"", BS_OWNERDRAW | WS_VISIBLE | (i == 0 ? WS_TABSTOP | WS_GROUP : 0),
          static_cast<short>(4 + (i % 8) * 18), static_cast<short>(14 + (i / 8) * 14), 16, 12);
  t.add(ItemClass::static_text, 0xFFFF, u"&Custom colors:", SS_LEFT | WS_VISIBLE, 4, 102, 140, 9);
  // The same grid from y = 112. WS_GROUP on its first swatch also ends the group of basic colours.
  for (int i = 0; i < kCustomCount; ++i)
    t.add(ItemClass::button, static_cast<WORD>(kCustomFirst + i), u"", BS_OWNERDRAW | WS_VISIBLE | (i == 0 ? WS_TABSTOP | WS_GROUP : 0),
          static_cast<short>(4 + (i % 8) * 18), static_cast<short>(112 + (i / 8) * 14), 16, 12);
  t.add(ItemClass::button, kDefine, u"&Define Custom Colors >>", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 4,
        146, 140, 14);
  t.add(ItemClass::button, IDOK, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE | WS_GROUP, 4, 166, 44, 14);
  t.add(ItemClass::button, IDCANCEL, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 52, 166, 44, 14);
  // The fully open part, hidden until asked for.
  t.add(ItemClass::static_text, kSample, u"", SS_OWNERDRAW, 156, 14, 138, 60);
  // Each label comes directly before its field, because a mnemonic on a static control moves the
  // focus to the next control that can take it.
  t.add(ItemClass::static_text, kRed + 100, u"&Red:", SS_RIGHT, 156, 86, 40, 9);
  t.add(ItemClass::edit, kRed, u"", ES_NUMBER | WS_BORDER | WS_TABSTOP | WS_GROUP, 200, 84, 30, 12);
  t.add(ItemClass::static_text, kGreen + 100, u"&Green:", SS_RIGHT, 156, 104, 40, 9);
  t.add(ItemClass::edit, kGreen, u"", ES_NUMBER | WS_BORDER | WS_TABSTOP, 200, 102, 30, 12);
  t.add(ItemClass::static_text, kBlue + 100, u"Bl&ue:", SS_RIGHT, 156, 122, 40, 9);
  t.add(ItemClass::edit, kBlue, u"", ES_NUMBER | WS_BORDER | WS_TABSTOP, 200, 120, 30, 12);
  t.add(ItemClass::button, kAdd, u"&Add to Custom Colors", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 156, 146, 138, 14);

  // Returns only when the dialog has ended, so the pointer to the local state stays valid for as
  // long as the window uses it.
  INT_PTR ended = DialogBoxIndirectParamW(nullptr, t.get(), cc->hwndOwner, colour_dialog_proc,
                                          reinterpret_cast<LPARAM>(&d));
  if (ended == 1) {
    record.colour = cc->rgbResult;
    return finish(TRUE, 0);
  }
  // Cancelling also returns FALSE, but with error 0, which lets the caller tell it from a failure.
  if (ended == 0) return finish(FALSE, 0);
  // -1 means that the dialog could not be created, so it becomes the general failure code.
  // Anything lower is an error negated by the script: -2 gives 2.
  return finish(FALSE, ended < -1 ? static_cast<DWORD>(-ended) : CDERR_DIALOGFAILURE);
}

}  // namespace kemaro::platform::comdlg

BOOL WINAPI ChooseColorW(LPCHOOSECOLORW lpcc) { return kemaro::platform::comdlg::run_colour_dialog(lpcc); }
