// Combo boxes driven as a person would: picking with the mouse, arrow keys
// open and closed, cancelling with Escape or a click outside, typing into
// the edit field, and owner drawing; every notification order is a table.
#include <cstring>

#include "controls-test-support.h"

using namespace controls_test;
using kemaro::platform::click;
using kemaro::platform::click_at;
using kemaro::platform::press_key;
using kemaro::platform::type_text;

namespace {

// Each test builds a control inside the fixture's parent window, feeds it input or messages, pumps
// until idle and compares what the parent heard with an expected row of notes. Reading the notes
// also clears the recording, so every comparison covers just the steps since the last one, and
// helpers drain it before a test begins. Some tests put a lambda in the shared handler slot to
// look at or answer messages while they are being sent. Those lambdas hold references to test
// locals, so the slot is emptied before the test returns. Indices in the expectations refer to the
// sorted order of the items.
constexpr int kId = 1013;

class ComboBoxTest : public ControlTest {
 protected:
  // CBS_SORT is added to whatever style is asked for, so the order of the texts given here is not
  // the order of the indices: the default four become A4 = 0, A5 = 1, Legal = 2, Letter = 3.
  HWND combo(DWORD style = CBS_DROPDOWNLIST, std::initializer_list<const char16_t*> texts = {u"A4", u"Letter",
                                                                                            u"Legal", u"A5"}) {
    HWND c = make(u"ComboBox", u"", style | CBS_SORT | WS_TABSTOP | WS_VSCROLL, kId, RECT{10, 10, 190, 150});
    for (const char16_t* t : texts) SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    pump();
    // Called for its side effect: it empties the recording, so a test does not see what creating
    // and filling the combo caused.
    notes();
    return c;
  }
  // The drop-down list of the combo: the shown "ComboLBox" pop-up.
  static HWND dropped_list() {
    HWND found = nullptr;
    // The drop-down is a top-level pop-up and not a child of the combo, so it is looked for among
    // the windows of this thread.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM out) {
          WCHAR name[16] = {};
          GetClassNameW(h, name, 16);
          // Closed combos keep a hidden list, so the visibility test is what makes a null result
          // mean that nothing is dropped.
          if (std::u16string_view(name) == u"ComboLBox" && IsWindowVisible(h)) *reinterpret_cast<HWND*>(out) = h;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }
  // The middle of a row in the list's client coordinates: index 1 with height 16 gives y = 24.
  // This holds only while the list's top index is 0.
  static POINT row(HWND list, int index, int height) { return POINT{20, index * height + height / 2}; }
  static std::vector<Note> order(std::initializer_list<int> codes) {
    std::vector<Note> out;
    for (int c : codes) out.push_back(command(c, kId));
    return out;
  }
};

TEST_F(ComboBoxTest, PickingWithTheMouseDropsConfirmsClosesThenChanges) {
  HWND c = combo();
  // Starting on item 0 makes the later pick of item 1 a real change. Setting it from the program
  // adds no note.
  SendMessageW(c, CB_SETCURSEL, 0, 0);
  click(c);
  pump();
  EXPECT_EQ(notes(), order({CBN_SETFOCUS, CBN_DROPDOWN}));
  EXPECT_TRUE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
  HWND list = dropped_list();
  // An assertion that ends the test, since the messages below need a real list window.
  ASSERT_NE(list, nullptr);
  const int h = static_cast<int>(SendMessageW(c, CB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), h) << "the list answers as a list box";
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
  // Neither an index nor CB_ERR (-1), so a CBN_SELENDOK that did not arrive cannot be mistaken for
  // an answer.
  LRESULT sel_in_endok = -2;
  ui_test::handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
    // Asking from inside the notification shows that the new selection is already in place when
    // CBN_SELENDOK is sent, before the list closes and before CBN_SELCHANGE.
    if (msg == WM_COMMAND && HIWORD(wp) == CBN_SELENDOK) sel_in_endok = SendMessageW(c, CB_GETCURSEL, 0, 0);
    return false;
  };
  click_at(list, row(list, 1, h));
  pump();
  EXPECT_EQ(notes(), order({CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  EXPECT_EQ(sel_in_endok, 1) << "sorted: A4, A5, Legal, Letter";
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 1);
  EXPECT_FALSE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(dropped_list(), nullptr);
  EXPECT_EQ(text_of(c), u"A5");
  // The lambda refers to locals of this test, which end with it.
  ui_test::handler() = nullptr;
}

struct CancelCase {
  const char* name;
  bool move_first;  // an arrow key while dropped before cancelling
  bool by_click_outside;
};

// Each round starts on item 1 with the list opened by F4, and must end on item 1 whichever way it
// is cancelled. The expected notes grow along with the steps, so a moved case has five and an
// unmoved one four.
TEST_F(ComboBoxTest, ACancelRestoresTheSelectionAfterClosing) {
  const CancelCase cases[] = {
      {"Escape", false, false},
      {"Escape after a move", true, false},
      {"click outside", false, true},
      {"click outside after a move", true, true},
  };
  for (const CancelCase& k : cases) {
    SCOPED_TRACE(k.name);
    HWND c = combo();
    SendMessageW(c, CB_SETCURSEL, 1, 0);
    // Focus is given and drained before the list opens, which keeps CBN_SETFOCUS out of the
    // expected row.
    SetFocus(c);
    pump();
    notes();
    press_key(VK_F4);
    pump();
    std::vector<Note> want = order({CBN_DROPDOWN});
    if (k.move_first) {
      press_key(VK_DOWN);
      pump();
      // The move from 1 to 2 takes effect at once, while the list is still open, so cancelling has
      // something to restore.
      EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 2);
      want.push_back(command(CBN_SELCHANGE, kId));
    }
    if (k.by_click_outside) {
      // The combo's rectangle ends at 190, 150, so this point is outside it on both axes.
      click_at(parent_, POINT{300, 250});
    } else {
      press_key(VK_ESCAPE);
    }
    pump();
    // The closing CBN_SELCHANGE is expected even where no arrow key moved the selection.
    for (const Note& n : order({CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_SELCHANGE})) want.push_back(n);
    EXPECT_EQ(notes(), want);
    EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 1);
    EXPECT_FALSE(SendMessageW(c, CB_GETDROPPEDSTATE, 0, 0));
    // An open list holds the mouse capture. Left behind, it would draw later clicks away from
    // their windows.
    EXPECT_EQ(GetCapture(), nullptr);
    // Every round uses the same id and place, so the old combo goes, and its last notes with it,
    // before the next is made.
    DestroyWindow(c);
    pump();
    notes();
  }
}

TEST_F(ComboBoxTest, ArrowKeysMoveTheSelectionOpenOrClosed) {
  HWND c = combo();
  SendMessageW(c, CB_SETCURSEL, 0, 0);
  SetFocus(c);
  pump();
  notes();
  // Closed: each move is confirmed and changed.
  press_key(VK_DOWN);
  press_key(VK_DOWN);
  pump();
  // Two moves, 0 to 1 to 2, each with its own confirm and change pair.
  EXPECT_EQ(notes(), order({CBN_SELENDOK, CBN_SELCHANGE, CBN_SELENDOK, CBN_SELCHANGE}));
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 2);
  press_key(VK_END);
  press_key(VK_DOWN);  // at the end: nothing moves
  pump();
  // End goes from 2 to 3, the last item, and gives the single pair. The Down after it adds
  // nothing.
  EXPECT_EQ(notes(), order({CBN_SELENDOK, CBN_SELCHANGE}));
  // Dropped: one change per move, Enter confirms and closes.
  press_key(VK_F4);
  press_key(VK_UP);
  press_key(VK_UP);
  press_key(VK_RETURN);
  pump();
  // The two Ups go from 3 to 1 and report themselves, so Enter adds the confirm and the close but
  // no further CBN_SELCHANGE, unlike a pick with the mouse.
  EXPECT_EQ(notes(), order({CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 1);
  // The program's selections notify nothing.
  SendMessageW(c, CB_SETCURSEL, 3, 0);
  // A start of -1 searches from the first item. The match is by prefix and ignores case, so "le"
  // stops at Legal (2) before Letter (3).
  EXPECT_EQ(SendMessageW(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"le")), 2);
  EXPECT_EQ(SendMessageW(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"B5")), CB_ERR);
  // The failed search for B5 left the selection where the previous one had put it.
  EXPECT_EQ(SendMessageW(c, CB_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(notes().empty());
}

TEST_F(ComboBoxTest, TheDropDownNotificationComesBeforeTheListOpensSoItMayBeRefilled) {
  HWND c = combo(CBS_DROPDOWNLIST, {u"old"});
  // Starts as true so that the false expected below can come only from the handler having run.
  bool dropped_inside = true;
  ui_test::handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT*) {
    if (msg != WM_COMMAND || HIWORD(wp) != CBN_DROPDOWN) return false;
    // For a control's WM_COMMAND the lParam is the control's window.
    HWND h = reinterpret_cast<HWND>(lp);
    dropped_inside = SendMessageW(h, CB_GETDROPPEDSTATE, 0, 0) != 0;
    SendMessageW(h, CB_RESETCONTENT, 0, 0);
    for (const char16_t* t : {u"one", u"two", u"three"}) SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    // The combo sorts, so the new order is one, three, two, and index 2 is "two".
    SendMessageW(h, CB_SETCURSEL, 2, 0);
    return false;
  };
  click(c);
  pump();
  EXPECT_FALSE(dropped_inside);
  HWND list = dropped_list();
  ASSERT_NE(list, nullptr);
  RECT r;
  GetClientRect(list, &r);
  const int h = static_cast<int>(SendMessageW(c, CB_GETITEMHEIGHT, 0, 0));
  // Three rows and not one: the height of the list is settled after the handler returns.
  EXPECT_EQ(r.bottom, 3 * h) << "the list opens with the new items";
  ui_test::handler() = nullptr;
  // Closes the list so that no pop-up is still open when the test ends.
  press_key(VK_ESCAPE);
  pump();
}

TEST_F(ComboBoxTest, ADropDownWithAnEditReportsTypingAndKeepsItsLimit) {
  HWND c = combo(CBS_DROPDOWN | CBS_AUTOHSCROLL, {u"public", u"private"});
  // The edit field is a child window of the combo with the id 1001.
  HWND edit = GetDlgItem(c, 1001);
  ASSERT_NE(edit, nullptr);
  SendMessageW(c, CB_LIMITTEXT, 6, 0);
  click(edit);
  pump();
  EXPECT_EQ(GetFocus(), edit);
  // The focus is in the child edit, yet the parent hears of it from the combo, under the combo's
  // id.
  EXPECT_EQ(notes(), order({CBN_SETFOCUS}));
  type_text(u"community");
  pump();
  EXPECT_EQ(text_of(c), u"commun");
  std::vector<Note> want;
  // Of the nine letters typed the limit lets six in, and each of those gives an update and a
  // change. The three refused ones give nothing.
  for (int i = 0; i < 6; ++i) {
    want.push_back(command(CBN_EDITUPDATE, kId));
    want.push_back(command(CBN_EDITCHANGE, kId));
  }
  EXPECT_EQ(notes(), want);
  // A selection puts its text in the field without edit notifications.
  SendMessageW(c, CB_SETCURSEL, 0, 0);
  // "private" sorts first and has seven characters, one over the limit of six, so the limit holds
  // for typing and not for a selection.
  EXPECT_EQ(text_of(c), u"private");
  SetWindowTextW(c, u"typed");
  EXPECT_EQ(text_of(c), u"typed");
  EXPECT_TRUE(notes().empty());
  // Leaving the combo tells the parent once.
  HWND other = make(u"Button", u"OK", BS_PUSHBUTTON, 1, RECT{200, 10, 260, 30});
  click(other);
  pump();
  EXPECT_EQ(notes(), (std::vector<Note>{command(CBN_KILLFOCUS, kId), command(BN_CLICKED, 1)}));
}

TEST_F(ComboBoxTest, AnOwnerDrawnComboIsMeasuredTwiceAndDrawsItsFieldAsTheComboEdit) {
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
  // Set before the window is made, because the measuring happens during creation.
  ui_test::handler() = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
    if (msg == WM_MEASUREITEM) {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      measured.push_back(*m);
      // Two different heights let the checks below tell the field (id -1) from the list rows.
      m->itemHeight = m->itemID == static_cast<UINT>(-1) ? 18 : 16;
      *r = TRUE;
      return true;
    }
    if (msg == WM_DRAWITEM) drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
    return false;
  };
  // Made directly, since the helper would add items and the field is first to be drawn empty.
  HWND c = make(u"ComboBox", u"", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, kId, RECT{10, 10, 190, 150});
  ASSERT_EQ(measured.size(), 2u);
  EXPECT_EQ(measured[0].itemID, static_cast<UINT>(-1));
  EXPECT_EQ(measured[1].itemID, 0u);
  EXPECT_EQ(measured[0].CtlType, static_cast<UINT>(ODT_COMBOBOX));
  EXPECT_EQ(SendMessageW(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 18);
  EXPECT_EQ(SendMessageW(c, CB_GETITEMHEIGHT, 0, 0), 16);
  pump();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().itemID, static_cast<UINT>(-1)) << "an empty field";
  EXPECT_TRUE(drawn.back().itemState & ODS_COMBOBOXEDIT);
  SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"4715 Duplex"));
  SendMessageW(c, CB_SETCURSEL, 0, 0);
  // Drops earlier drawing, so what is checked next was painted by the pump that follows.
  drawn.clear();
  pump();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().itemID, 0u);
  EXPECT_EQ(drawn.back().hwndItem, c);
  EXPECT_EQ(drawn.back().CtlType, static_cast<UINT>(ODT_COMBOBOX));
  ui_test::handler() = nullptr;
}

TEST_F(ComboBoxTest, WhileTheListIsOpenEnterAndEscapeAreTheCombosNotTheDialogs) {
  for (DWORD style : {static_cast<DWORD>(CBS_DROPDOWNLIST), static_cast<DWORD>(CBS_DROPDOWN)}) {
    HWND c = combo(style);
    // With an edit field the focus, and so the keys, belong to the child edit. Without one they go
    // to the combo itself.
    HWND keys = style == CBS_DROPDOWN ? GetDlgItem(c, 1001) : c;  // the window a dialog asks
    auto wants = [&](UINT vk) {
      // The dialog code is asked for with the key message attached, as a dialog does before it
      // takes a key for itself.
      MSG m{keys, WM_KEYDOWN, vk, 0, 0, {}, 0};
      return (SendMessageW(keys, WM_GETDLGCODE, vk, reinterpret_cast<LPARAM>(&m)) & DLGC_WANTMESSAGE) != 0;
    };
    EXPECT_FALSE(wants(VK_ESCAPE)) << style;
    EXPECT_FALSE(wants(VK_RETURN)) << style;
    SendMessageW(c, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(wants(VK_ESCAPE)) << style;
    EXPECT_TRUE(wants(VK_RETURN)) << style;
    // Tab stays with the dialog even while the list is open.
    EXPECT_FALSE(wants(VK_TAB)) << style;
    SendMessageW(c, CB_SHOWDROPDOWN, FALSE, 0);
    // Closing by message reports the close alone, with neither a confirm nor a cancel.
    EXPECT_EQ(notes(), order({CBN_DROPDOWN, CBN_CLOSEUP}));
    DestroyWindow(c);
  }
}

TEST_F(ComboBoxTest, ItemTextIsReadBackWithinItsLengthInBothWidths) {
  HWND c = combo(CBS_DROPDOWNLIST, {});
  SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Tray 2"));
  EXPECT_EQ(SendMessageW(c, CB_SETITEMDATA, 0, 7), TRUE);
  EXPECT_EQ(SendMessageA(c, CB_GETLBTEXTLEN, 0, 0), 6);
  char narrow[7];
  // Filled with x so that the string comparison holds only if the call writes the ending zero
  // itself. Six characters and that zero fill the buffer exactly.
  std::memset(narrow, 'x', sizeof narrow);
  EXPECT_EQ(SendMessageA(c, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(narrow)), 6);
  EXPECT_STREQ(narrow, "Tray 2");
  EXPECT_EQ(SendMessageW(c, CB_GETITEMDATA, 0, 0), 7);
  // Index 1 is one past the only item.
  EXPECT_EQ(SendMessageW(c, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(narrow)), CB_ERR);
  EXPECT_EQ(SendMessageW(c, CB_GETLBTEXTLEN, 1, 0), CB_ERR);
  SendMessageW(c, CB_SETCURSEL, 0, 0);
  char16_t cut[4];
  // The size given counts the ending zero, so 4 leaves room for three characters.
  EXPECT_EQ(SendMessageW(c, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(cut)), 3);
  EXPECT_EQ(std::u16string(cut), u"Tra");
  EXPECT_TRUE(SendMessageW(c, CB_SETMINVISIBLE, 7, 0));
  EXPECT_EQ(SendMessageW(c, CB_GETMINVISIBLE, 0, 0), 7);
}

}  // namespace
