// Buttons and statics driven as a person would: clicks, the space bar,
// state seen from inside the parent's handlers, and what is painted.
#include "controls-test-support.h"

using namespace controls_test;
using kemaro::platform::click;
using kemaro::platform::click_at;
using kemaro::platform::press_key;

namespace {

class ButtonTest : public ControlTest {};

// One row of the click table. Where the two check fields are equal, the click must leave the state
// to the parent.
struct ClickCase {
  const char* name;
  DWORD style;
  UINT check_before;
  UINT check_seen_in_handler;  // what BM_GETCHECK answers inside BN_CLICKED
};

// The check state is read from inside the parent's BN_CLICKED handler, since reading it after the
// click could not tell whether the change came before or after the notification.
TEST_F(ButtonTest, AClickTellsTheParentAfterTheAutomaticKindsChangedState) {
  // Plain kinds keep their state and automatic kinds move on: an automatic three-state button that
  // starts checked must already be indeterminate when the parent hears.
  const ClickCase cases[] = {
      {"push button", BS_PUSHBUTTON, BST_UNCHECKED, BST_UNCHECKED},
      {"default push button", BS_DEFPUSHBUTTON, BST_UNCHECKED, BST_UNCHECKED},
      {"plain check box", BS_CHECKBOX, BST_UNCHECKED, BST_UNCHECKED},
      {"automatic check box on", BS_AUTOCHECKBOX, BST_UNCHECKED, BST_CHECKED},
      {"automatic check box off", BS_AUTOCHECKBOX, BST_CHECKED, BST_UNCHECKED},
      {"automatic three-state", BS_AUTO3STATE, BST_CHECKED, BST_INDETERMINATE},
      {"plain radio button", BS_RADIOBUTTON, BST_UNCHECKED, BST_UNCHECKED},
      {"automatic radio button", BS_AUTORADIOBUTTON, BST_UNCHECKED, BST_CHECKED},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND b = make(u"Button", u"&Label", c.style | WS_TABSTOP, 1014, RECT{10, 10, 130, 34});
    SendMessageW(b, BM_SETCHECK, c.check_before, 0);
    EXPECT_TRUE(notes().empty()) << "BM_SETCHECK sends nothing";
    // No check state is -1, so a handler that never ran fails the comparison below.
    LRESULT seen = -1;
    ui_test::handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT*) {
      // The lparam of WM_COMMAND carries the button's handle, so the handler can question the
      // sender directly.
      if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) seen = SendMessageW(reinterpret_cast<HWND>(lp), BM_GETCHECK, 0, 0);
      return false;
    };
    click(b);
    pump();
    EXPECT_EQ(notes(), (std::vector<Note>{command(BN_CLICKED, 1014)}));
    EXPECT_EQ(seen, static_cast<LRESULT>(c.check_seen_in_handler));
    EXPECT_EQ(GetFocus(), b) << "a clicked button takes the focus";
    // The handler refers to this pass's local variable and has to go before that variable does.
    ui_test::handler() = nullptr;
    DestroyWindow(b);
  }
}

// WS_GROUP on the first and last buttons makes two groups: A4, Letter, Duplex and Legal in one,
// Portrait alone in the other.
TEST_F(ButtonTest, AnAutomaticRadioButtonClearsOnlyTheOthersOfItsGroupBeforeTheParentHears) {
  HWND a = make(u"Button", u"A4", BS_AUTORADIOBUTTON | WS_GROUP, 3552, RECT{10, 10, 100, 30});
  HWND b = make(u"Button", u"Letter", BS_AUTORADIOBUTTON, 3553, RECT{10, 30, 100, 50});
  HWND check = make(u"Button", u"Duplex", BS_AUTOCHECKBOX, 3554, RECT{10, 50, 100, 70});
  HWND c = make(u"Button", u"Legal", BS_AUTORADIOBUTTON, 3555, RECT{10, 70, 100, 90});
  HWND other = make(u"Button", u"Portrait", BS_AUTORADIOBUTTON | WS_GROUP, 3556, RECT{10, 90, 100, 110});
  SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
  // Duplex is a check box inside the first group and Portrait a radio button outside it; both
  // start checked to show that the clearing touches neither.
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  std::vector<LRESULT> inside;
  ui_test::handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
    if (msg == WM_COMMAND && HIWORD(wp) == BN_CLICKED) {
      // Takes all five states at the moment of notification, in the order of creation.
      for (HWND h : {a, b, check, c, other}) inside.push_back(SendMessageW(h, BM_GETCHECK, 0, 0));
    }
    return false;
  };
  click(c);
  pump();
  EXPECT_EQ(notes(), (std::vector<Note>{command(BN_CLICKED, 3555)}));
  // Clicking Legal turns A4 from 1 to 0 and Letter stays 0. Duplex keeps its 1, Legal is now 1,
  // and Portrait in the next group keeps its 1.
  EXPECT_EQ(inside, (std::vector<LRESULT>{0, 0, 1, 1, 1}));
  // The checked radio button is the tab stop of its group.
  EXPECT_TRUE(GetWindowLongPtrW(c, GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongPtrW(a, GWL_STYLE) & WS_TABSTOP);
}

TEST_F(ButtonTest, NothingIsSentForDisabledButtonsProgrammaticChecksOrAReleaseOutside) {
  HWND b = make(u"Button", u"OK", BS_AUTOCHECKBOX, 1092, RECT{10, 10, 100, 34});
  EnableWindow(b, FALSE);
  // A disabled button must ignore both the mouse and BM_CLICK, and its check must not move either.
  click(b);
  pump();
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EnableWindow(b, TRUE);
  SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(notes().empty());
  // Pressed inside, released outside: no click.
  RECT r;
  GetClientRect(b, &r);
  // Separate messages are posted because click() would not allow a release elsewhere. The move and
  // the release lie 30 pixels beyond the right edge.
  PostMessageW(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageW(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.right + 30, 5));
  PostMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(r.right + 30, 5));
  pump();
  EXPECT_TRUE(notes().empty());
  // Still the state set by BM_SETCHECK above; a completed click would have turned it off.
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  // BM_CLICK and the space bar click an enabled button.
  SendMessageW(b, BM_CLICK, 0, 0);
  SetFocus(b);
  press_key(VK_SPACE);
  pump();
  EXPECT_EQ(notes(), (std::vector<Note>{command(BN_CLICKED, 1092), command(BN_CLICKED, 1092)}));
  // Two clicks take the box from checked to unchecked and back, so the state alone proves nothing.
  // The two notes above show that both clicks counted.
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// The codes are compared whole, so an extra flag fails as surely as a missing one.
TEST_F(ButtonTest, TheKindsAnswerTheDialogCodesAndBmSetStyleMovesTheDefault) {
  HWND push = make(u"Button", u"Apply", BS_PUSHBUTTON, 1, RECT{0, 0, 50, 20});
  HWND def = make(u"Button", u"OK", BS_DEFPUSHBUTTON, 2, RECT{0, 20, 50, 40});
  HWND radio = make(u"Button", u"R", BS_AUTORADIOBUTTON, 3, RECT{0, 40, 50, 60});
  HWND group = make(u"Button", u"Paper", BS_GROUPBOX, 4, RECT{0, 60, 50, 80});
  EXPECT_EQ(SendMessageW(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  EXPECT_EQ(SendMessageW(def, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  EXPECT_EQ(SendMessageW(radio, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
  EXPECT_EQ(SendMessageW(group, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  // Moves the default from one button to the other as a dialog does: the old one becomes plain,
  // then the new one becomes the default.
  SendMessageW(def, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SendMessageW(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(GetWindowLongPtrW(push, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongPtrW(def, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  // BM_SETSTYLE may replace only the button's type; window styles such as WS_VISIBLE must survive
  // it.
  EXPECT_TRUE(GetWindowLongPtrW(def, GWL_STYLE) & WS_VISIBLE);
  // A group box is state only: a click does nothing.
  click(group);
  pump();
  EXPECT_TRUE(notes().empty());
}

// The size passed includes the terminator, while the answer does not count it.
TEST_F(ButtonTest, TextIsCutToTheCallersBufferInBothWidths) {
  HWND b = make(u"Button", u"Cancel", BS_PUSHBUTTON, 2, RECT{0, 0, 80, 24});
  // Filled with x so that the terminator can only have come from the call. Room for 4 gives "Can"
  // and the answer 3.
  char16_t wide[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(SendMessageW(b, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(wide)), 3);
  EXPECT_EQ(std::u16string(wide), u"Can");
  char narrow[3] = {'x', 'x', 'x'};
  // The ANSI path follows the same rule in bytes: room for 3 gives "Ca" and 2.
  EXPECT_EQ(SendMessageA(b, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(narrow)), 2);
  EXPECT_STREQ(narrow, "Ca");
  // With no room at all nothing is copied, not even a terminator, and the answer is 0.
  EXPECT_EQ(SendMessageW(b, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(wide)), 0);
  EXPECT_EQ(SendMessageA(b, WM_GETTEXTLENGTH, 0, 0), 6);
}

TEST_F(ButtonTest, AnOwnerDrawnButtonAsksItsParentToDrawIt) {
  std::vector<DRAWITEMSTRUCT> draws;
  ui_test::handler() = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
    if (msg != WM_DRAWITEM) return false;
    // The structure is copied because the sender's own is only good during the message.
    draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
    *r = TRUE;
    // True together with a value in *r answers the message; false, as above, leaves it to the
    // usual handling.
    return true;
  };
  HWND b = make(u"Button", u"", BS_OWNERDRAW, 1301, RECT{10, 10, 60, 40});
  pump();
  // Has to stop the test here, because back() on an empty vector is undefined.
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().CtlType, static_cast<UINT>(ODT_BUTTON));
  EXPECT_EQ(draws.back().CtlID, 1301u);
  EXPECT_EQ(draws.back().itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
  EXPECT_EQ(draws.back().hwndItem, b);
  // The rectangle is in the button's client coordinates: 10 to 60 across gives 50, and 10 to 40
  // down gives 30.
  EXPECT_EQ(draws.back().rcItem.right, 50);
  EXPECT_EQ(draws.back().rcItem.bottom, 30);
  // Emptied so that the check after the click proves a fresh drawing request and not the first one
  // again.
  draws.clear();
  click(b);
  pump();
  EXPECT_EQ(notes(), (std::vector<Note>{command(BN_CLICKED, 1301)}));
  ASSERT_FALSE(draws.empty());
  ui_test::handler() = nullptr;
}

TEST_F(ButtonTest, EveryControlClassServesAnsiCallers) {
  // The last two names repeat classes in another case, since class names must match whatever their
  // case.
  const char* classes[] = {"Button", "Static", "Edit", "ListBox", "ComboBox", "ScrollBar", "button", "EDIT"};
  for (const char* name : classes) {
    WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    EXPECT_NE(GetClassInfoExA(nullptr, name, &info), FALSE) << name;
    EXPECT_NE(info.lpfnWndProc, nullptr) << name;
    HWND h = CreateWindowExA(0, name, "Text", WS_CHILD | WS_VISIBLE, 0, 0, 120, 24, parent_,
                             reinterpret_cast<HMENU>(9), nullptr, nullptr);
    ASSERT_NE(h, nullptr) << name;
    WNDCLASSEXW wide{};
    wide.cbSize = sizeof wide;
    WCHAR cls[16] = {};
    // The class name is read back from the window, and its wide registration must hold the same
    // procedure as the window made through the ANSI call.
    GetClassNameW(h, cls, 16);
    EXPECT_TRUE(GetClassInfoExW(nullptr, cls, &wide));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC)), wide.lpfnWndProc) << name;
    DestroyWindow(h);
  }
  HWND e = CreateWindowExA(0, "Edit", "caf\xe9", WS_CHILD, 0, 0, 120, 24, parent_, nullptr, nullptr, nullptr);
  char back[8] = {};
  // The byte above 0x7F must come back as the same single byte, so four are counted, without the
  // terminator.
  EXPECT_EQ(GetWindowTextA(e, back, 8), 4);
  EXPECT_STREQ(back, "caf\xe9");
}

// Group boxes and plain statics are transparent to hit tests, as their
// HTTRANSPARENT answer makes them on Windows: a point on a check box inside
// a group box is the check box's, a point on the group box or a label alone
// is the parent's; a static with SS_NOTIFY keeps its point.
TEST_F(ButtonTest, GroupBoxesAndPlainStaticsLetThePointThroughToWhatIsBelow) {
  HWND group = make(u"Button", u"Paper", BS_GROUPBOX, 1, RECT{10, 10, 210, 110});
  HWND check = make(u"Button", u"Duplex", BS_AUTOCHECKBOX, 2, RECT{20, 40, 120, 60});
  HWND label = make(u"Static", u"Copies:", SS_LEFT, 3, RECT{220, 10, 300, 30});
  HWND notify = make(u"Static", u"Help", SS_LEFT | SS_NOTIFY, 4, RECT{220, 40, 300, 60});
  auto at = [&](int x, int y) {
    POINT p{x, y};
    // WindowFromPoint works in screen coordinates, while the points below are given in the
    // parent's client area.
    ClientToScreen(parent_, &p);
    return WindowFromPoint(p);
  };
  // (30, 50) lies in both the group box and the check box, (150, 90) in the group box alone, (230,
  // 20) on the plain label and (230, 50) on the notifying one.
  EXPECT_EQ(at(30, 50), check);
  EXPECT_EQ(at(150, 90), parent_);
  EXPECT_EQ(at(230, 20), parent_);
  EXPECT_EQ(at(230, 50), notify);
  for (HWND h : {group, check, label, notify}) DestroyWindow(h);
}

class StaticTest : public ControlTest {};

// Makes a 32 by 32 icon of one colour. The caller owns it and must call DestroyIcon.
HICON make_icon(COLORREF colour) {
  // One bit per pixel makes 128 bytes. Zero bits in the mask let the colour show at every pixel.
  BYTE mask[32 * 32 / 8] = {};
  // The value goes into the bitmap unchanged, so here 0x00FF0000 is red, the reverse of the usual
  // COLORREF order.
  std::vector<DWORD> pixels(32 * 32, colour);
  HBITMAP m = CreateBitmap(32, 32, 1, 1, mask);
  HBITMAP c = CreateBitmap(32, 32, 1, 32, pixels.data());
  ICONINFO info{TRUE, 0, 0, m, c};
  HICON icon = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so the originals can go at once.
  DeleteObject(m);
  DeleteObject(c);
  return icon;
}

TEST_F(StaticTest, StmSetIconAnswersThePreviousIconAndShowsTheNewOne) {
  HWND s = make(u"Static", u"", SS_ICON, 1199, RECT{10, 10, 60, 60});
  HICON red = make_icon(0x00FF0000), blue = make_icon(0x000000FF);
  // The static was made with empty text and so holds no icon yet; the first answer is 0.
  EXPECT_EQ(SendMessageW(s, STM_SETICON, reinterpret_cast<WPARAM>(red), 0), 0);
  EXPECT_EQ(SendMessageW(s, STM_SETICON, reinterpret_cast<WPARAM>(blue), 0), reinterpret_cast<LRESULT>(red));
  EXPECT_EQ(SendMessageW(s, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(blue));
  RECT r;
  GetClientRect(s, &r);
  // The window was made 50 wide and shrinks to the icon's 32.
  EXPECT_EQ(r.right, 32) << "an icon static takes the icon's size";
  auto shot = kemaro::platform::capture_window(s);
  ASSERT_EQ(shot.width, 32);
  EXPECT_EQ(shot.at(16, 16), 0x000000FFu);
  EXPECT_TRUE(notes().empty());
  DestroyWindow(s);
  // The icons still belong to the test, which destroys them once the window that shows them is
  // gone.
  DestroyIcon(red);
  DestroyIcon(blue);
}

TEST_F(StaticTest, APictureStaticLoadsThePictureItsOrdinalTextNamesFromItsModule) {
  // Opened as a data file, since only its resources are needed.
  HMODULE module = LoadLibraryExW(u"controlspictures.xrs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  // A template's ordinal text: 0xFFFF and the resource id.
  const char16_t icon_name[] = {0xFFFF, 163, 0};
  const char16_t bitmap_name[] = {0xFFFF, 374, 0};
  // Made 5 by 5 on purpose, so that the sizes checked below can only come from the pictures.
  HWND icon = CreateWindowExW(0, u"Static", icon_name, WS_CHILD | WS_VISIBLE | SS_ICON, 10, 10, 5, 5, parent_,
                              reinterpret_cast<HMENU>(1040), module, nullptr);
  HWND bitmap = CreateWindowExW(0, u"Static", bitmap_name, WS_CHILD | WS_VISIBLE | SS_BITMAP, 60, 10, 5, 5, parent_,
                                reinterpret_cast<HMENU>(1041), module, nullptr);
  // Empty text names no picture: the window is made all the same, with no icon.
  HWND missing = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_ICON, 100, 10, 5, 5, parent_,
                                 reinterpret_cast<HMENU>(1042), module, nullptr);
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(SendMessageW(icon, STM_GETICON, 0, 0), 0);
  EXPECT_EQ(text_of(icon), u"") << "the name is not the text";
  EXPECT_NE(SendMessageW(bitmap, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  EXPECT_EQ(SendMessageW(missing, STM_GETICON, 0, 0), 0);
  RECT r;
  GetClientRect(icon, &r);
  // LoadIconW scales to the system icon size, while the bitmap below keeps its own 8 by 4.
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXICON));
  GetClientRect(bitmap, &r);
  EXPECT_EQ(r.right, 8);
  EXPECT_EQ(r.bottom, 4);
  auto shot = kemaro::platform::capture_window(icon);
  EXPECT_EQ(shot.at(shot.width / 2, shot.height / 2), 0x00A000u);
  auto bits = kemaro::platform::capture_window(bitmap);
  // One pixel from each half of the bitmap: red on the left at x = 1, blue on the right at x = 6.
  EXPECT_EQ(bits.at(1, 1), 0xFF0000u);
  EXPECT_EQ(bits.at(6, 1), 0x0000FFu);
  DestroyWindow(icon);
  DestroyWindow(bitmap);
  FreeLibrary(module);
}

TEST_F(StaticTest, OnlyANotifyingStaticReportsClicksAndTheParentColoursIt) {
  HWND plain = make(u"Static", u"Label", SS_LEFT, 1519, RECT{10, 10, 100, 30});
  HWND notifying = make(u"Static", u"Link", SS_LEFT | SS_NOTIFY, 1777, RECT{10, 40, 100, 60});
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  int asked = 0;
  ui_test::handler() = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
    // The lparam names the static being painted, so only the plain label gets the yellow brush.
    if (msg != WM_CTLCOLORSTATIC || reinterpret_cast<HWND>(lp) != plain) return false;
    ++asked;
    *r = reinterpret_cast<LRESULT>(yellow);
    return true;
  };
  click(plain);
  click(notifying);
  // A double click arrives as a press followed by a double-click message. With the single click
  // before it, that makes two STN_CLICKED and one STN_DBLCLK, and nothing from the plain label.
  kemaro::platform::double_click_at(notifying, POINT{5, 5});
  pump();
  EXPECT_EQ(notes(), (std::vector<Note>{command(STN_CLICKED, 1777), command(STN_CLICKED, 1777),
                                        command(STN_DBLCLK, 1777)}));
  auto shot = kemaro::platform::capture_window(plain);
  EXPECT_GT(asked, 0);
  // Sampled near the bottom right corner, away from the left-aligned text, so it sees only the
  // parent's brush.
  EXPECT_EQ(shot.at(shot.width - 2, shot.height - 2), 0x00FFFF00u);
  // New text repaints the label.
  SetWindowTextW(plain, u"Changed");
  EXPECT_EQ(text_of(plain), u"Changed");
  ui_test::handler() = nullptr;
  // The handler that hands out the brush is removed first, so no later paint can receive a deleted
  // one.
  DeleteObject(yellow);
}

}  // namespace
