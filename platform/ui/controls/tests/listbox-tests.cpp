// List boxes: sorting, searching, text read back within its length, owner
// drawing without strings, top index and visible rows, what a click, a
// double click and keys tell the parent, and the parent's keyboard answers.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "controls-test-support.h"

using namespace controls_test;
using kemaro::platform::click_at;
using kemaro::platform::double_click_at;
using kemaro::platform::press_key;

namespace {

// List boxes are filled by message, then clicked, keyed or drawn, and the results are read back
// through the list's own messages and the parent's notes. The helpers work through messages as
// well, so they follow the list's current state instead of keeping a copy. Where the parent has to
// answer, for measuring, drawing or keys, a test puts a lambda in the shared handler slot and
// clears it at the end. The worker thread test depends on the main thread dispatching messages,
// and the tab stop test compares pixels with widths measured from the same font.
class ListBoxTest : public ControlTest {
 protected:
  // Neither pumps nor drains the notes, so a test that needs either does it itself.
  HWND list(DWORD style, int id = 1361, RECT r = RECT{10, 10, 200, 10 + 4 * 13}) {
    return make(u"ListBox", u"", style, id, r);
  }
  static std::vector<std::u16string> items(HWND lb) {
    std::vector<std::u16string> out;
    const int n = static_cast<int>(SendMessageW(lb, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // The length leaves out the ending zero, which LB_GETTEXT writes into the string's own
      // terminator place. This is only for lists that store strings.
      std::u16string t(static_cast<size_t>(SendMessageW(lb, LB_GETTEXTLEN, i, 0)), u'\0');
      SendMessageW(lb, LB_GETTEXT, i, reinterpret_cast<LPARAM>(t.data()));
      out.push_back(t);
    }
    return out;
  }
  static void add(HWND lb, std::initializer_list<const char16_t*> texts) {
    for (const char16_t* t : texts) SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  }
  // Asks the list for the row's rectangle, so the point stays right for any row height and after
  // scrolling.
  POINT row_point(HWND lb, int index) {
    RECT r{};
    SendMessageW(lb, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

TEST_F(ListBoxTest, SortedAddsFindTheirPlaceAndInsertsNeverSort) {
  HWND lb = list(LBS_SORT | LBS_HASSTRINGS);
  EXPECT_EQ(SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"letter")), 0);
  EXPECT_EQ(SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4")), 0);
  // Goes between A4 and letter, since "leg" sorts before "let" when case is ignored.
  EXPECT_EQ(SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Legal")), 1);
  EXPECT_EQ(SendMessageW(lb, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"Zeta")), 0);
  // An index of -1 appends, even though B5 would sort earlier. An index past the end, as in the
  // next call, is refused and adds nothing.
  EXPECT_EQ(SendMessageW(lb, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"B5")), 4);
  EXPECT_EQ(SendMessageW(lb, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>(u"x")), LB_ERR);
  EXPECT_EQ(items(lb), (std::vector<std::u16string>{u"Zeta", u"A4", u"Legal", u"letter", u"B5"}));
  SendMessageW(lb, LB_SETCURSEL, 3, 0);
  // The result is the number of items left. Removing A4 at 1 moves the selected "letter" from 3 to
  // 2.
  EXPECT_EQ(SendMessageW(lb, LB_DELETESTRING, 1, 0), 4);
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 2) << "the selection follows its item";
  SendMessageW(lb, LB_DELETESTRING, 2, 0);
  // Deleting the selected item leaves no selection, and does not hand it to a neighbour.
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(lb, LB_DELETESTRING, 7, 0), LB_ERR);
  SendMessageW(lb, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(lb, LB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(notes().empty()) << "the program's messages notify nothing";
}

// One search start and text with two expected indices, one for a prefix search and one for a whole
// match. LB_ERR stands for not found.
struct FindCase {
  int start;
  const char16_t* text;
  int select_string, find_exact;
};

// A search begins at the item after the start, goes round the end and looks at the start item
// last. "tray" from 3 therefore finds 0, and "Manual" from 2 comes all the way round to 2.
TEST_F(ListBoxTest, SelectStringSearchesAfterTheStartWrappingAndIgnoringCase) {
  HWND lb = list(LBS_NOTIFY);
  add(lb, {u"Tray 1", u"Tray 2", u"Manual", u"tray"});
  const FindCase cases[] = {
      {-1, u"tray", 0, 3}, {0, u"TRAY", 1, 3}, {1, u"tray", 3, 3}, {3, u"tray", 0, 3},
      {-1, u"man", 2, LB_ERR}, {-1, u"Envelope", LB_ERR, LB_ERR}, {2, u"Manual", 2, 2},
  };
  for (const FindCase& c : cases) {
    // Without a selection to begin with, a failed search must leave LB_ERR as the current one, so
    // a single expected value serves both checks.
    SendMessageW(lb, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(SendMessageW(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.text)),
              c.find_exact);
    EXPECT_EQ(SendMessageW(lb, LB_SELECTSTRING, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.text)),
              c.select_string);
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), c.select_string);
  }
  EXPECT_TRUE(notes().empty());
}

TEST_F(ListBoxTest, TextIsReadBackWithinItsLengthInBothWidths) {
  HWND lb = list(0);
  SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Kemaro 5100"));
  SendMessageW(lb, LB_SETITEMDATA, 0, 42);
  EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 0, 0), 11);
  char narrow[12];
  // The x's make the comparison fail unless the call writes the ending zero. Eleven characters and
  // the zero fill the twelve bytes.
  std::memset(narrow, 'x', sizeof narrow);
  EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(narrow)), 11);
  EXPECT_STREQ(narrow, "Kemaro 5100");
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 0, 0), 42);
  EXPECT_EQ(SendMessageW(lb, LB_GETTEXTLEN, 1, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(lb, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(narrow)), LB_ERR);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 3, 0), LB_ERR);
}

TEST_F(ListBoxTest, AnOwnerDrawnListWithoutStringsKeepsDataAndIsMeasuredWhileMade) {
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
  std::vector<DELETEITEMSTRUCT> deleted;
  ui_test::handler() = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
    if (msg == WM_MEASUREITEM) {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
      // Copied, because the structure belongs to the sender and is gone once the message returns.
      measured.push_back(*m);
      m->itemHeight = 20;
      *r = TRUE;
      return true;
    }
    if (msg == WM_DRAWITEM) drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lp));
    if (msg == WM_DELETEITEM) deleted.push_back(*reinterpret_cast<DELETEITEMSTRUCT*>(lp));
    return false;
  };
  // The handler has to be in place already: a list with fixed-height rows asks for that height
  // once, while it is being made.
  HWND lb = list(LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT, 1707, RECT{10, 10, 150, 90});
  ASSERT_EQ(measured.size(), 1u);
  EXPECT_EQ(measured[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
  EXPECT_EQ(measured[0].CtlID, 1707u);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0), 20);
  // Without LBS_HASSTRINGS the lParam is not read as text: the value itself becomes the item.
  SendMessageW(lb, LB_ADDSTRING, 0, 0x1111);
  SendMessageW(lb, LB_INSERTSTRING, 0, 0x2222);
  ULONG_PTR data = 0;
  // The "text" of such an item is its data value, so the length is the size of that value.
  EXPECT_EQ(SendMessageW(lb, LB_GETTEXTLEN, 0, 0), static_cast<LRESULT>(sizeof(ULONG_PTR)));
  SendMessageW(lb, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(&data));
  EXPECT_EQ(data, 0x2222u) << "the item is its data";
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 1, 0), 0x1111);
  // The search compares data values here. The insert at 0 has moved 0x1111 to index 1.
  EXPECT_EQ(SendMessageW(lb, LB_FINDSTRING, static_cast<WPARAM>(-1), 0x1111), 1);
  SendMessageW(lb, LB_SETCURSEL, 1, 0);
  pump();
  ASSERT_GE(drawn.size(), 2u);
  // A reference into the vector, which another drawing message could move by growing it, so it is
  // read before the list is changed again.
  const DRAWITEMSTRUCT& second = drawn[drawn.size() - 1];
  EXPECT_EQ(second.itemID, 1u);
  EXPECT_EQ(second.itemData, 0x1111u);
  EXPECT_EQ(second.itemState & ODS_SELECTED, static_cast<UINT>(ODS_SELECTED));
  // Row 1 at 20 pixels a row runs from 20 to 40.
  EXPECT_EQ(second.rcItem.top, 20);
  EXPECT_EQ(second.rcItem.bottom, 40);
  EXPECT_EQ(second.hwndItem, lb);
  SendMessageW(lb, LB_DELETESTRING, 0, 0);
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].itemData, 0x2222u);
  // The index the item had when it was deleted, before the others moved up.
  EXPECT_EQ(deleted[0].itemID, 0u);
  ui_test::handler() = nullptr;
}

TEST_F(ListBoxTest, TheTopIndexIsClampedSoThatTheLastPageIsFull) {
  // Five pixels more than four rows of 13, so that the list has something to trim.
  HWND lb = list(0, 1361, RECT{10, 10, 200, 10 + 4 * 13 + 5});
  const int h = static_cast<int>(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0));
  RECT client;
  GetClientRect(lb, &client);
  EXPECT_EQ(client.bottom % h, 0) << "the height is made a whole number of rows";
  const int visible = client.bottom / h;
  for (int i = 0; i < 10; ++i) add(lb, {u"row"});
  // With four visible rows the highest top index is 6, so 9 is accepted but ends at 6. The values
  // 10 and -1 are refused and leave the top where it was, which is why these cases follow the 9.
  const struct {
    int wanted, top, result;
  } cases[] = {{0, 0, LB_OKAY}, {3, 3, LB_OKAY}, {9, 10 - visible, LB_OKAY}, {10, 10 - visible, LB_ERR},
               {-1, 10 - visible, LB_ERR}};
  for (const auto& c : cases) {
    EXPECT_EQ(SendMessageW(lb, LB_SETTOPINDEX, static_cast<WPARAM>(c.wanted), 0), c.result) << c.wanted;
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), c.top) << c.wanted;
  }
  SendMessageW(lb, LB_SETTOPINDEX, 0, 0);
  SendMessageW(lb, LB_SETCURSEL, 8, 0);
  // The list scrolls just far enough: with four visible rows the top becomes 5 and item 8 is the
  // bottom row.
  EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 8 - visible + 1) << "the selection is scrolled into view";
  RECT row{};
  SendMessageW(lb, LB_GETITEMRECT, 8, reinterpret_cast<LPARAM>(&row));
  EXPECT_EQ(row.top, (visible - 1) * h);
}

TEST_F(ListBoxTest, ANewFontGivesTheRowsItsHeightAndTheListWholeRows) {
  HWND lb = list(0, 1361, RECT{10, 10, 200, 160});
  LOGFONTW lf{};
  // A negative height asks for the size of the characters without the extra space above them, so
  // the row height cannot be taken from this number.
  lf.lfHeight = -19;
  std::u16string face = u"DejaVu Sans";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  HFONT big = CreateFontIndirectW(&lf);
  SendMessageW(lb, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, big);
  // The expected height comes from the font's own metrics.
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The font must not stay selected in a device context, or it could not be deleted below.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0), tm.tmHeight);
  RECT client;
  GetClientRect(lb, &client);
  EXPECT_EQ(client.bottom % tm.tmHeight, 0);
  EXPECT_EQ(SendMessageW(lb, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(big));
  // The list only borrows the font, so the window goes first and the font after it.
  DestroyWindow(lb);
  DeleteObject(big);
}

TEST_F(ListBoxTest, OnlyANotifyingListTellsOfClicksAndDoubleClicks) {
  HWND quiet = list(0, 1046, RECT{10, 10, 100, 62});
  HWND loud = list(LBS_NOTIFY, 1361, RECT{110, 10, 200, 62});
  for (HWND lb : {quiet, loud}) add(lb, {u"one", u"two", u"three"});
  click_at(quiet, row_point(quiet, 1));
  pump();
  // Without LBS_NOTIFY the click still selects. It is just not reported.
  EXPECT_EQ(SendMessageW(quiet, LB_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(notes().empty());
  click_at(loud, row_point(loud, 2));
  pump();
  EXPECT_EQ(SendMessageW(loud, LB_GETCURSEL, 0, 0), 2);
  // Only the second list speaks. The first one loses the focus in silence.
  EXPECT_EQ(notes(), (std::vector<Note>{command(LBN_SETFOCUS, 1361), command(LBN_SELCHANGE, 1361)}));
  double_click_at(loud, row_point(loud, 0));
  pump();
  // The first click of the pair moves the selection from 2 to 0 and reports it, then the double
  // click follows. The focus was already here.
  EXPECT_EQ(notes(), (std::vector<Note>{command(LBN_SELCHANGE, 1361), command(LBN_DBLCLK, 1361)}));
  press_key(VK_DOWN);
  pump();
  EXPECT_EQ(SendMessageW(loud, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(notes(), (std::vector<Note>{command(LBN_SELCHANGE, 1361)}));
  press_key(VK_HOME);
  press_key(VK_HOME);
  pump();
  // The first Home goes from 1 to 0, and the second finds nothing to change.
  EXPECT_EQ(notes(), (std::vector<Note>{command(LBN_SELCHANGE, 1361)})) << "no change, no notification";
  SendMessageW(loud, LB_SETCURSEL, 2, 0);
  EXPECT_TRUE(notes().empty());
}

TEST_F(ListBoxTest, ThePartentsKeyboardAnswerDecidesWhatAKeyDoes) {
  HWND lb = list(LBS_NOTIFY | LBS_WANTKEYBOARDINPUT, 1361, RECT{10, 10, 100, 100});
  for (int i = 0; i < 6; ++i) add(lb, {u"item"});
  SendMessageW(lb, LB_SETCURSEL, 1, 0);
  SetFocus(lb);
  pump();
  // An answer of -2 means the parent has dealt with the key, -1 asks for the usual action, and an
  // index asks for the usual action starting from that item. The cases run on from each other: 1
  // stays 1, then Down gives 2, then Down from 4 gives 5.
  const struct {
    LRESULT answer;
    int selected_after;
  } cases[] = {{-2, 1}, {-1, 2}, {4, 5}};
  for (const auto& c : cases) {
    std::vector<std::pair<WORD, WORD>> asked;
    // Set anew each round, since it refers to that round's list of questions and its answer.
    ui_test::handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT* r) {
      if (msg != WM_VKEYTOITEM || reinterpret_cast<HWND>(lp) != lb) return false;
      asked.emplace_back(LOWORD(wp), HIWORD(wp));
      *r = c.answer;
      return true;
    };
    // Read before the key is pressed, because the question carries the caret from before the move.
    const int before = static_cast<int>(SendMessageW(lb, LB_GETCURSEL, 0, 0));
    press_key(VK_DOWN);
    pump();
    ASSERT_EQ(asked.size(), 1u) << c.answer;
    EXPECT_EQ(asked[0].first, VK_DOWN);
    EXPECT_EQ(asked[0].second, before) << "the caret travels in the high word";
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), c.selected_after) << c.answer;
  }
  ui_test::handler() = nullptr;
}

TEST_F(ListBoxTest, AWorkerThreadFillsTheListThroughItsOwnersQueue) {
  HWND lb = list(0);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      const std::u16string text = u"job " + std::u16string(1, static_cast<char16_t>(u'1' + i));
      // A message to another thread's window waits until that thread has handled it, so the text
      // need only live until this call returns.
      const LRESULT index = SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      // The index comes from the add itself, so the data goes to the right item.
      SendMessageW(lb, LB_SETITEMDATA, static_cast<WPARAM>(index), 100 + i);
    }
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The main thread must keep taking messages, since the worker's calls are answered from here and
  // waiting in join alone would block both. The time limit ends the loop if the worker never
  // finishes.
  while (!done && std::chrono::steady_clock::now() < until) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Joined before the assertion, because returning with the thread still joinable would end the
  // program.
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(items(lb), (std::vector<std::u16string>{u"job 1", u"job 2", u"job 3"}));
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 2, 0), 102);
}

TEST_F(ListBoxTest, TabStopsInDialogUnitsAlignTheColumns) {
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HWND lb = list(LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, 1361, RECT{0, 0, 300, 40});
  // The font is set before the tab stops, as dialog units are measured in the font's own letter
  // width.
  SendMessageW(lb, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  const INT stops[] = {70, 120};
  EXPECT_TRUE(SendMessageW(lb, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
  SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a\tb\tc"));
  pump();
  auto shot = kemaro::platform::capture_window(lb);
  // The base width of the font gives the stops' pixels.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE letters{};
  GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The average width of the 52 letters, rounded: a total of 312 gives 12, and (12 + 1) / 2 gives
  // 6.
  const int base = (letters.cx / 26 + 1) / 2;
  // Where ink starts after each stop.
  auto first_ink_from = [&](int x0) {
    // Goes column by column, so the result is the leftmost dark pixel in the first 13 rows. A
    // blank area gives -1, which fails the lower bound below.
    for (int x = x0; x < shot.width; ++x) {
      for (int y = 0; y < 13; ++y) {
        if ((shot.at(x, y) & 0xFF) < 0x80) return x;
      }
    }
    return -1;
  };
  for (int du : stops) {
    // With a base of 6, stop 70 is 105 pixels and lands at 107, and stop 120 is 180 and lands at
    // 182.
    const int x = 2 + MulDiv(du, base, 4);  // rows start two pixels in
    // Starts six pixels early so that text placed before its stop is caught too.
    const int ink = first_ink_from(x - 6);
    EXPECT_GE(ink, x - 1) << du;
    // A few pixels are allowed, since a letter's ink need not start exactly where its cell does.
    EXPECT_LE(ink, x + 3) << du;
  }
}

}  // namespace
