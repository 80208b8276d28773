// The control-type table: every descriptor's control type gives it its
// default handler. Rows are compared by the low 16 bits of the type in row
// order; types 0 and 3 have no row, so their controls do nothing unless
// their descriptor names an item handler.
#include <windows.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/ui-utilities.h"

const ControlTypeRow kControlTypeTable[14] = {
    {CONTROL_TYPE_COMBO, ComboBoxHandler},
    {CONTROL_TYPE_LIST, ListBoxHandler},
    {CONTROL_TYPE_NUMERIC_EDIT, NumericEditHandler},
    {CONTROL_TYPE_RADIO, RadioButtonHandler},
    {CONTROL_TYPE_PUSH_BUTTON, PushButtonHandler},
    {CONTROL_TYPE_CHECK_BOX, CheckBoxHandler},
    {CONTROL_TYPE_SCROLL_BAR, ScrollBarHandler},
    {CONTROL_TYPE_UP_DOWN, UpDownHandler},
    {CONTROL_TYPE_STATIC_TEXT, StaticTextHandler},
    {CONTROL_TYPE_FILE_NAME, FileNameTextHandler},
    {CONTROL_TYPE_TRACKBAR, TrackbarHandler},
    {CONTROL_TYPE_COLOUR_BUTTON, ColorButtonHandler},
    {CONTROL_TYPE_GROUP, GroupHandler},
    {0, nullptr},
};

ControlHandler FindControlTypeHandler(ULONGLONG controlType) {
  const WORD wanted = static_cast<WORD>(controlType & 0xFFFFu);
  for (const ControlTypeRow* row = kControlTypeTable; row->handler; ++row)
    if (static_cast<WORD>(row->type & 0xFFFFu) == wanted) return row->handler;
  return nullptr;
}

namespace {

// The list controls whose entries carry a picture beside their text.
bool IsPictureListControl(LONG controlId) {
  static constexpr LONG kPictureLists[] = {1012, 1351, 1007, 1615, 1476, 1018, 1019, 1020, 1079, 1225};
  for (LONG id : kPictureLists)
    if (id == controlId) return true;
  return false;
}

}  // namespace

// Entries are 15 pixels high, 26 in the picture lists, at 96 pixels per
// inch; the screen's vertical resolution scales them.
LONG GetOwnerDrawItemHeight(HWND window, ControlDescriptor* control) {
  (void)window;
  const LONG base = control && IsPictureListControl(control->controlId) ? 26 : 15;
  HDC screen = GetDC(nullptr);
  if (!screen) return base;
  const LONG height = ScaleForScreenDpi(screen, base, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return height > 0 ? height : base;
}
