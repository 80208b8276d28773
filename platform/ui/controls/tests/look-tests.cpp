// What the controls paint: every kind on one window, legible in the plain
// classic style. The picture is written to the test's data root (and to
// $KEMARO_CONTROLS_SHOT when set, for a person to look at).
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "controls-test-support.h"

using namespace controls_test;

namespace {

// Puts real controls on the fixture's parent window, lets them paint and judges the result by
// pixels or by the messages the parent receives. The first and last tests create and fill
// controls, pump the queue, capture a picture and count dark pixels in a control's rectangle. The
// middle test takes no picture: it installs a handler in the shared ui_test::handler() and records
// which colour requests arrive. In each case pumping must come before the check, because painting
// is done through messages.
class LookTest : public ControlTest {};

// Dark pixels (text) inside a rectangle of the capture.
int dark_pixels(const kemaro::platform::WindowCapture& shot, RECT r) {
  int n = 0;
  // The rectangle is cut to the capture, so one partly outside is counted in part and one wholly
  // outside gives 0. Right and bottom are exclusive.
  for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(shot.height, r.bottom); ++y) {
    for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(shot.width, r.right); ++x) {
      const uint32_t p = shot.at(x, y);
      // All three channels must be below 0x60, so black counts, but mid grey 0x808080 and dark
      // blue 0x000080 do not.
      if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++n;
    }
  }
  return n;
}

TEST_F(LookTest, EveryKindPaintsItsTextAndFrames) {
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  struct Item {
    const char16_t* cls;
    const char16_t* text;
    DWORD style;
    RECT r;
    DWORD ex = 0;
  };
  // Later steps address these rows by position as made[n], for example 7 for the list box and 10
  // and 11 for the scroll bars. Inserting or moving a row means renumbering them.
  const Item items[] = {
      {u"Button", u"Paper", BS_GROUPBOX, {8, 4, 190, 96}},
      {u"Button", u"&A4", BS_AUTORADIOBUTTON | WS_GROUP, {16, 22, 100, 38}},
      {u"Button", u"Letter", BS_AUTORADIOBUTTON, {16, 40, 100, 56}},
      {u"Button", u"Duplex", BS_AUTOCHECKBOX, {16, 64, 120, 80}},
      {u"Static", u"Copies:", SS_LEFT, {200, 10, 260, 24}},
      {u"Edit", u"12", ES_AUTOHSCROLL | ES_NUMBER, {262, 6, 380, 26}, WS_EX_CLIENTEDGE},
      {u"Edit", u"secret", ES_PASSWORD | ES_AUTOHSCROLL, {262, 32, 380, 52}, WS_EX_CLIENTEDGE},
      {u"ListBox", u"", LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, {8, 104, 190, 190}, WS_EX_CLIENTEDGE},
      {u"ComboBox", u"", CBS_DROPDOWNLIST, {200, 64, 380, 200}},
      {u"ComboBox", u"", CBS_DROPDOWN | CBS_AUTOHSCROLL, {200, 96, 380, 200}},
      {u"ScrollBar", u"", SBS_HORZ, {200, 130, 380, 147}},
      {u"ScrollBar", u"", SBS_VERT, {360, 154, 377, 250}},
      {u"Edit", u"Status: printing page 2 of 5\r\nThe printer is ready.", ES_MULTILINE | ES_READONLY,
       {8, 198, 350, 240}, WS_EX_CLIENTEDGE},
      {u"Button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, {200, 160, 275, 183}},
      {u"Button", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, {280, 160, 355, 183}},
  };
  std::vector<HWND> made;
  int id = 100;
  for (const Item& it : items) {
    HWND h = make(it.cls, it.text, it.style, id++, it.r, it.ex);
    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    made.push_back(h);
  }
  SendMessageW(made[1], BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(made[3], BM_SETCHECK, BST_CHECKED, 0);
  // The stop is in dialog units, not pixels, and works only because the list box has
  // LBS_USETABSTOPS.
  const INT stops[] = {60};
  SendMessageW(made[7], LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
  for (const char16_t* t : {u"HP LaserJet\tReady", u"Kemaro 5100\tPrinting", u"Office\tOffline"})
    SendMessageW(made[7], LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessageW(made[7], LB_SETCURSEL, 1, 0);
  for (const char16_t* t : {u"A4", u"Letter", u"Legal"}) {
    SendMessageW(made[8], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessageW(made[9], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  SendMessageW(made[8], CB_SETCURSEL, 1, 0);
  SendMessageW(made[9], CB_SETCURSEL, 2, 0);
  // With range 0..100 and page 20 the highest position is 100 - 20 + 1 = 81, so 40 is kept as
  // given.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 20, 40, 0};
  SetScrollInfo(made[10], SB_CTL, &si, TRUE);
  SetScrollInfo(made[11], SB_CTL, &si, TRUE);
  SetFocus(made[5]);
  pump();
  auto shot = kemaro::platform::capture_window(parent_);
  ASSERT_GT(shot.width, 0);
  const char* root = std::getenv("KEMARO_ROOT");
  if (root) EXPECT_TRUE(kemaro::platform::screenshot(parent_, std::filesystem::path(root) / "controls.png"));
  if (const char* extra = std::getenv("KEMARO_CONTROLS_SHOT")) kemaro::platform::screenshot(parent_, extra);
  // Each control with a text shows dark text pixels inside itself.
  for (size_t i : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u, 13u, 14u}) {
    RECT r;
    GetWindowRect(made[i], &r);
    POINT p{r.left, r.top};
    ScreenToClient(parent_, &p);
    RECT client_origin{0, 0, 0, 0};
    GetWindowRect(parent_, &client_origin);
    POINT c{0, 0};
    ClientToScreen(parent_, &c);
    // The capture starts at the window's outer corner, but p is in client coordinates, so the
    // frame and caption are added back. A window at (100, 100) whose client area starts at (108,
    // 131) gives dx 8 and dy 31.
    const int dx = c.x - client_origin.left, dy = c.y - client_origin.top;
    RECT in_shot{p.x + dx, p.y + dy, p.x + dx + (r.right - r.left), p.y + dy + (r.bottom - r.top)};
    EXPECT_GT(dark_pixels(shot, in_shot), 10) << "control " << i;
  }
}

TEST_F(LookTest, EachKindAsksItsParentForItsColoursWhenPainted) {
  const struct {
    const char16_t* cls;
    DWORD style;
    UINT asked;
  } cases[] = {
      {u"Button", BS_PUSHBUTTON, WM_CTLCOLORBTN},         {u"Button", BS_AUTOCHECKBOX, WM_CTLCOLORSTATIC},
      {u"Button", BS_AUTORADIOBUTTON, WM_CTLCOLORSTATIC}, {u"Button", BS_GROUPBOX, WM_CTLCOLORSTATIC},
      {u"Static", SS_LEFT, WM_CTLCOLORSTATIC},            {u"Edit", ES_AUTOHSCROLL, WM_CTLCOLOREDIT},
      {u"Edit", ES_READONLY, WM_CTLCOLORSTATIC},          {u"ListBox", 0, WM_CTLCOLORLISTBOX},
      {u"ScrollBar", SBS_HORZ, WM_CTLCOLORSCROLLBAR},     {u"ComboBox", CBS_DROPDOWNLIST, WM_CTLCOLORLISTBOX},
      {u"ComboBox", CBS_DROPDOWN, WM_CTLCOLOREDIT},
  };
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  for (const auto& c : cases) {
    std::vector<UINT> asked;
    // Installed before the control is made, so requests sent during creation are recorded too.
    ui_test::handler() = [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
      if (msg < WM_CTLCOLORMSGBOX || msg > WM_CTLCOLORSTATIC) return false;
      asked.push_back(msg);
      *r = reinterpret_cast<LRESULT>(green);
      return true;
    };
    HWND h = make(c.cls, u"x", c.style, 7, RECT{10, 10, 150, 34});
    pump();
    // The handler refers to this pass's vector, so it is removed before that goes out of scope.
    ui_test::handler() = nullptr;
    // Other requests may arrive as well; only the expected one must be among them. The label takes
    // four characters, the length of the shortest class name, "Edit".
    EXPECT_NE(std::find(asked.begin(), asked.end(), c.asked), asked.end()) << std::string(c.cls, c.cls + 4) << " "
                                                                          << c.style;
    DestroyWindow(h);
  }
  // Every pass hands out this brush, so it is freed only after the last control is gone.
  DeleteObject(green);
}

TEST_F(LookTest, AnOpenDropDownListShowsItsRowsUnderTheCombo) {
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HWND c = make(u"ComboBox", u"", CBS_DROPDOWNLIST | WS_VSCROLL, 1008, RECT{20, 20, 200, 200});
  SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  for (const char16_t* t : {u"Tray 1", u"Tray 2", u"Manual feed", u"Envelope"})
    SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessageW(c, CB_SETCURSEL, 2, 0);
  kemaro::platform::click(c);
  pump();
  RECT combo_rect, list_rect{};
  GetWindowRect(c, &combo_rect);
  SendMessageW(c, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list_rect));
  // The open list is a window of its own reaching beyond the combo, so the whole desktop is
  // captured and screen coordinates index it directly.
  auto screen = kemaro::platform::capture_window(GetDesktopWindow());
  if (const char* extra = std::getenv("KEMARO_CONTROLS_DROPPED_SHOT"))
    kemaro::platform::screenshot(GetDesktopWindow(), extra);
  // Starts at the combo's bottom edge, keeping the closed box's own text out of the count.
  RECT rows{combo_rect.left, combo_rect.bottom, combo_rect.right, list_rect.bottom};
  EXPECT_GT(dark_pixels(screen, rows), 40);
  // The highlighted row is the selection.
  const int h = static_cast<int>(SendMessageW(c, CB_GETITEMHEIGHT, 0, 0));
  const uint32_t highlight = GetSysColor(COLOR_HIGHLIGHT);
  // GetSysColor has red in the low byte, the capture has blue there, so the two are swapped:
  // 0xD77800 becomes 0x0078D7.
  const uint32_t rgb = ((highlight & 0xFF) << 16) | (highlight & 0xFF00) | ((highlight >> 16) & 0xFF);
  // Samples the middle of row 2, near the right edge and past the text: 1 for the border, two
  // rows, then half a row. With h = 13 that is 33 pixels below the combo.
  EXPECT_EQ(screen.at(combo_rect.right - 6, combo_rect.bottom + 1 + 2 * h + h / 2), rgb);
  kemaro::platform::press_key(VK_ESCAPE);
  pump();
}

}  // namespace
