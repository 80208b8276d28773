// Edit controls driven by typing, clicking and keys: the EN_* orders, the
// text limit, undo, the style kinds and the selection messages.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "controls-test-support.h"

using namespace controls_test;
using kemaro::platform::beep_history;
using kemaro::platform::click;
using kemaro::platform::press_key;
using kemaro::platform::type_text;

namespace {

// Edit controls are created in the fixture's parent window, given the focus and driven by keys and
// messages, and both their text and the parent's notes are checked. Nearly every test follows the
// same round: act, pump so that queued input is handled, read the text, then compare the notes,
// which also clears them. Calls made by message act before they return and need no pump. One test
// installs a handler that changes the text from inside a notification, and removes it before going
// on. The last part works on a multi-line edit, where the scroll bar, the first visible line and
// the drawn pixels must agree.
class EditTest : public ControlTest {
 protected:
  // The edit gets the focus, since typed keys go to whichever window has it. The notes that this
  // causes are drained before the handle is returned.
  HWND edit(DWORD style = ES_AUTOHSCROLL, int id = 1046, const char16_t* text = u"") {
    HWND e = make(u"Edit", text, style | WS_TABSTOP, id, RECT{10, 10, 200, 30}, WS_EX_CLIENTEDGE);
    SetFocus(e);
    pump();
    notes();
    return e;
  }
  // The notes for a number of accepted edits, the update before the change each time: two edits
  // give four notes.
  std::vector<Note> changes(int id, int times) {
    std::vector<Note> out;
    for (int i = 0; i < times; ++i) {
      out.push_back(command(EN_UPDATE, id));
      out.push_back(command(EN_CHANGE, id));
    }
    return out;
  }
};

TEST_F(EditTest, EachTypedCharacterIsAnUpdateThenAChange) {
  HWND e = edit();
  type_text(u"Ab1");
  pump();
  EXPECT_EQ(text_of(e), u"Ab1");
  EXPECT_EQ(notes(), changes(1046, 3));
  // The caret goes from 3 to 2, so the backspace takes the b and leaves "A1". Moving the caret
  // gives no note.
  press_key(VK_LEFT);
  press_key(VK_BACK);  // TranslateMessage makes the backspace character
  pump();
  EXPECT_EQ(text_of(e), u"A1");
  press_key(VK_HOME);
  press_key(VK_DELETE);
  pump();
  EXPECT_EQ(text_of(e), u"1");
  // One pair for the backspace and one for Delete. Home and Left are silent.
  EXPECT_EQ(notes(), changes(1046, 2));
  // Shift stretches the selection, which typing then replaces.
  SetWindowTextW(e, u"abcdef");
  press_key(VK_HOME);
  press_key(VK_RIGHT, kemaro::platform::kShift);
  press_key(VK_RIGHT, kemaro::platform::kShift);
  pump();
  // The 9s are not expected values, so an output that was left unwritten would show.
  DWORD a = 9, b = 9;
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 2u);
  type_text(u"X");
  pump();
  // The selection 0 to 2 covers "ab", and the X takes its place.
  EXPECT_EQ(text_of(e), u"Xcdef");
}

TEST_F(EditTest, TheLimitStopsTypingAndReplaceSelButNotSetText) {
  HWND e = edit();
  SendMessageW(e, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessageW(e, EM_GETLIMITTEXT, 0, 0), 3);
  type_text(u"abcd");
  pump();
  EXPECT_EQ(text_of(e), u"abc");
  std::vector<Note> want = changes(1046, 3);
  // The fourth character is refused: it gives EN_MAXTEXT and no update or change.
  want.push_back(command(EN_MAXTEXT, 1046));
  EXPECT_EQ(notes(), want);
  // A previous text put back by the program is not cut.
  SetWindowTextW(e, u"192.168.1.100");
  EXPECT_EQ(text_of(e), u"192.168.1.100");
  // Setting the text of a single-line edit notifies too, so those notes are dropped before the
  // next comparison.
  notes();
  // From 0 to -1 selects the whole text, so the replacement starts from an empty field with room
  // for three.
  SendMessageW(e, EM_SETSEL, 0, -1);
  SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"wxyz"));
  EXPECT_EQ(text_of(e), u"wxy");
  // When a replacement is cut to fit, EN_MAXTEXT comes before the update and change of the part
  // that did go in.
  std::vector<Note> cut{command(EN_MAXTEXT, 1046)};
  for (const Note& n : changes(1046, 1)) cut.push_back(n);
  EXPECT_EQ(notes(), cut);
}

TEST_F(EditTest, WithoutAutoHScrollASingleLineTakesWhatItsWidthShows) {
  const struct {
    DWORD style;
    bool maxed;
  } cases[] = {{0, true}, {ES_AUTOHSCROLL, false}};
  for (const auto& c : cases) {
    // Made without the helper because the field has to be narrow: 60 pixels cannot show forty W's.
    HWND e = make(u"Edit", u"", c.style, 1700, RECT{10, 10, 70, 30});
    SetFocus(e);
    pump();
    notes();
    type_text(std::u16string(40, u'W'));
    pump();
    const std::u16string now = text_of(e);
    if (c.maxed) {
      // How many letters fit depends on the font, so only loose bounds are checked.
      EXPECT_GT(now.size(), 2u);
      EXPECT_LT(now.size(), 40u);
    } else {
      EXPECT_EQ(now.size(), 40u);
    }
    auto got = notes();
    // Compared as a yes or no, since the number of refusals also depends on how many letters
    // fitted.
    EXPECT_EQ(std::count(got.begin(), got.end(), command(EN_MAXTEXT, 1700)) > 0, c.maxed) << c.style;
    // The program's own text is not cut.
    SetWindowTextW(e, std::u16string(40, u'W').c_str());
    EXPECT_EQ(text_of(e).size(), 40u);
    DestroyWindow(e);
  }
}

TEST_F(EditTest, SetTextOnASingleLineNotifiesSoAHandlerThatPutsTextBackReenters) {
  HWND e = edit();
  // The parent keeps at most four characters by putting the previous
  // text back from inside EN_CHANGE.
  std::u16string kept;
  // The depth counts handler calls that are still running, and the deepest value keeps the largest
  // count seen.
  int depth = 0, deepest = 0;
  ui_test::handler() = [&](HWND, UINT msg, WPARAM wp, LPARAM lp, LRESULT*) {
    if (msg != WM_COMMAND || HIWORD(wp) != EN_CHANGE) return false;
    ++depth;
    deepest = std::max(deepest, depth);
    HWND h = reinterpret_cast<HWND>(lp);
    std::u16string now = text_of(h);
    if (now.size() > 4) {
      // EN_CHANGE is sent before this call returns, so the handler runs again inside itself. After
      // the 5 is typed, the outer run sees five characters and puts "1234" back. The inner run
      // sees four, stores them and ends the recursion, which makes the depth 2.
      SetWindowTextW(h, kept.c_str());
    } else {
      // Only texts of at most four characters are kept, which is why putting one back cannot start
      // another round.
      kept = now;
    }
    --depth;
    return false;
  };
  type_text(u"12345");
  pump();
  EXPECT_EQ(text_of(e), u"1234");
  EXPECT_EQ(deepest, 2);
  // Removed before the text is set again, so the next check sees just the control's own notes.
  ui_test::handler() = nullptr;
  notes();
  SetWindowTextW(e, u"x");
  EXPECT_EQ(notes(), changes(1046, 1));
  HWND multi = make(u"Edit", u"", ES_MULTILINE | ES_READONLY, 1023, RECT{10, 40, 200, 100});
  notes();
  SetWindowTextW(multi, u"Printing\r\npage 2");
  EXPECT_TRUE(notes().empty()) << "a multi-line edit does not report WM_SETTEXT";
  EXPECT_EQ(SendMessageW(multi, EM_GETLINECOUNT, 0, 0), 2);
  // "Printing" is eight characters and the line break two, so the second line starts at 10.
  EXPECT_EQ(SendMessageW(multi, EM_LINEINDEX, 1, 0), 10);
  // EM_LINELENGTH takes a character index and not a line number. Character 10 is on the second
  // line, and "page 2" has six characters.
  EXPECT_EQ(SendMessageW(multi, EM_LINELENGTH, 10, 0), 6);
}

// One style with what is typed, the text expected afterwards and whether a refused key beeps.
struct KindCase {
  const char* name;
  DWORD style;
  const char16_t* typed;
  const char16_t* shown;
  bool beeps;
};

TEST_F(EditTest, TheStyleKindsFilterWhatIsTyped) {
  const KindCase cases[] = {
      {"number only", ES_NUMBER, u"1a2", u"12", true},
      {"upper case", ES_UPPERCASE, u"Abc", u"ABC", false},
      {"lower case", ES_LOWERCASE, u"AbC", u"abc", false},
      {"read-only", ES_READONLY, u"ab", u"", true},
      {"password", ES_PASSWORD, u"pw", u"pw", false},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The beep history is read only as empty or not, so a beep from an earlier case must not carry
    // over.
    kemaro::platform::reset_ui_driver();
    // Scrolling sideways is added so that the width of the field refuses nothing and only the
    // style under test does.
    HWND e = edit(c.style | ES_AUTOHSCROLL, 1700);
    type_text(c.typed);
    pump();
    // The password case reads back the typed letters: the style changes what is drawn and not what
    // is stored.
    EXPECT_EQ(text_of(e), c.shown);
    EXPECT_EQ(!beep_history().empty(), c.beeps);
    DestroyWindow(e);
  }
  HWND upper = edit(ES_UPPERCASE, 1701);
  // The upper-case style converts text set by the program as well as typed text.
  SetWindowTextW(upper, u"set text");
  EXPECT_EQ(text_of(upper), u"SET TEXT");
}

TEST_F(EditTest, ReadOnlyAndPasswordChangeTheStyleAsGwlStyleShowsIt) {
  HWND e = edit();
  EXPECT_TRUE(SendMessageW(e, EM_SETREADONLY, TRUE, 0));
  // The message has to show up in the window style, where a program may look for it.
  EXPECT_TRUE(GetWindowLongPtrW(e, GWL_STYLE) & ES_READONLY);
  type_text(u"x");
  pump();
  EXPECT_EQ(text_of(e), u"");
  SendMessageW(e, EM_SETREADONLY, FALSE, 0);
  EXPECT_FALSE(GetWindowLongPtrW(e, GWL_STYLE) & ES_READONLY);
  type_text(u"pin");
  pump();
  // Setting a password character turns the style bit on, and setting zero turns it off again.
  SendMessageW(e, EM_SETPASSWORDCHAR, '*', 0);
  EXPECT_TRUE(GetWindowLongPtrW(e, GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), '*');
  EXPECT_EQ(text_of(e), u"pin") << "the program still reads the real text";
  SendMessageW(e, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_FALSE(GetWindowLongPtrW(e, GWL_STYLE) & ES_PASSWORD);
  EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), 0);
}

TEST_F(EditTest, UndoTakesBackTheLastEditAndSetTextEmptiesIt) {
  HWND e = edit();
  EXPECT_FALSE(SendMessageW(e, EM_CANUNDO, 0, 0));
  type_text(u"abc");
  pump();
  EXPECT_TRUE(SendMessageW(e, EM_CANUNDO, 0, 0));
  notes();
  EXPECT_TRUE(SendMessageW(e, EM_UNDO, 0, 0));
  EXPECT_EQ(text_of(e), u"") << "a run of typing is one edit";
  // Undoing is itself an edit for the parent, one pair however many characters it takes back.
  EXPECT_EQ(notes(), changes(1046, 1));
  SendMessageW(e, EM_UNDO, 0, 0);
  EXPECT_EQ(text_of(e), u"abc") << "undoing the undo puts it back";
  press_key(VK_BACK);
  pump();
  // Takes back the backspace alone, since the undo before it ended the run of typing.
  SendMessageW(e, EM_UNDO, 0, 0);
  EXPECT_EQ(text_of(e), u"abc");
  SetWindowTextW(e, u"fresh");
  EXPECT_FALSE(SendMessageW(e, EM_CANUNDO, 0, 0));
  EXPECT_FALSE(SendMessageW(e, EM_UNDO, 0, 0));
  EXPECT_EQ(text_of(e), u"fresh");
  // The TRUE asks for the replacement to be undoable, which gives the next message something to
  // empty.
  SendMessageW(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u">"));
  EXPECT_TRUE(SendMessageW(e, EM_CANUNDO, 0, 0));
  SendMessageW(e, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_FALSE(SendMessageW(e, EM_CANUNDO, 0, 0));
}

struct SelCase {
  int start, end;
  DWORD want_start, want_end;
};

TEST_F(EditTest, SetSelOrdersAndClampsItsEnds) {
  HWND e = edit(ES_AUTOHSCROLL, 1046, u"");
  SetWindowTextW(e, u"0123456789");
  notes();
  // The text has ten characters. An end of -1 means the end of the text, reversed ends are
  // swapped, so 5, 2 becomes 2, 5, and an end of 99 is cut to 10.
  const SelCase cases[] = {
      {0, -1, 0, 10}, {5, 2, 2, 5}, {3, 3, 3, 3}, {4, 99, 4, 10}, {-1, 0, 4, 4} /* -1: caret stays, nothing selected */,
  };
  SendMessageW(e, EM_SETSEL, 1, 4);
  for (const SelCase& c : cases) {
    // Puts the caret at 4 first, so that a start of -1 has a known place to collapse to: 4, 4.
    if (c.start == -1) SendMessageW(e, EM_SETSEL, 2, 4);
    SendMessageW(e, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
    DWORD a = 0, b = 0;
    const LRESULT packed = SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, c.want_start) << c.start << "," << c.end;
    EXPECT_EQ(b, c.want_end) << c.start << "," << c.end;
    // The same two ends also come back packed in the result, the start in the low word and the end
    // in the high word.
    EXPECT_EQ(packed, MAKELONG(a, b));
  }
  EXPECT_TRUE(notes().empty()) << "selecting changes no text";
  // Typing replaces the selection.
  SendMessageW(e, EM_SETSEL, 2, 8);
  type_text(u"-");
  pump();
  // The selection 2 to 8 covers "234567", which the dash replaces.
  EXPECT_EQ(text_of(e), u"01-89");
}

TEST_F(EditTest, FocusMovesWithClicksAndEachEditSaysSo) {
  HWND a = edit(ES_AUTOHSCROLL, 1001);
  HWND b = make(u"Edit", u"", ES_AUTOHSCROLL, 1002, RECT{10, 40, 200, 60}, WS_EX_CLIENTEDGE);
  notes();
  click(b);
  pump();
  EXPECT_EQ(GetFocus(), b);
  // The edit that loses the focus reports before the one that gains it.
  EXPECT_EQ(notes(), (std::vector<Note>{command(EN_KILLFOCUS, 1001), command(EN_SETFOCUS, 1002)}));
  click(a);
  pump();
  EXPECT_EQ(notes(), (std::vector<Note>{command(EN_KILLFOCUS, 1002), command(EN_SETFOCUS, 1001)}));
}

TEST_F(EditTest, TextMessagesOfBothWidthsAreBoundedByTheCallersBuffer) {
  HWND e = edit();
  SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("public"));
  EXPECT_EQ(text_of(e), u"public");
  EXPECT_FALSE(SendMessageW(e, EM_CANUNDO, 0, 0)) << "EM_REPLACESEL without undo";
  char narrow[4] = {};
  EXPECT_EQ(GetWindowTextA(e, narrow, 4), 3);
  EXPECT_STREQ(narrow, "pub");
  // The x in the second place shows whether the ending zero was written: a size of 2 leaves room
  // for one character and that zero.
  char16_t wide[2] = {u'x', u'x'};
  EXPECT_EQ(SendMessageW(e, WM_GETTEXT, 2, reinterpret_cast<LPARAM>(wide)), 1);
  EXPECT_EQ(std::u16string(wide), u"p");
  // EM_GETLINE: the size in the buffer's first word, no zero added.
  char16_t line[8] = {};
  // This word is the capacity going in and is overwritten by the first character coming out.
  line[0] = 4;
  EXPECT_EQ(SendMessageW(e, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line)), 4);
  // Built with an explicit length because EM_GETLINE adds no ending zero.
  EXPECT_EQ(std::u16string(line, 4), u"publ");
}

// A multi-line edit with a vertical bar (the favorites' comment fields):
// typing past its last visible line scrolls its lines to keep the caret in
// view, its own bar shows where the lines are (disabled while they fit),
// and the bar's arrows, track and ends scroll the lines.
TEST_F(EditTest, AMultiLineEditScrollsItsLinesAndItsBarFollows) {
  HWND e = make(u"Edit", u"", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP, 1047,
                RECT{10, 10, 200, 70}, WS_EX_CLIENTEDGE);
  SetFocus(e);
  pump();
  // Reads the bar as minimum, maximum, page and position. The maximum is the index of the last
  // line, so one line gives 0 and ten lines give 9.
  auto bar = [&] {
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_TRUE(GetScrollInfo(e, SB_VERT, &si));
    return std::vector<int>{si.nMin, si.nMax, static_cast<int>(si.nPage), si.nPos};
  };
  auto first = [&] { return static_cast<int>(SendMessageW(e, EM_GETFIRSTVISIBLELINE, 0, 0)); };
  RECT client;
  GetClientRect(e, &client);
  EXPECT_TRUE(GetWindowLongPtrW(e, GWL_STYLE) & WS_VSCROLL) << "the bar stays while the lines fit";
  type_text(u"line 1");
  pump();
  const std::vector<int> fits = bar();
  EXPECT_EQ(fits[0], 0);
  EXPECT_EQ(fits[1], 0) << "one line";
  EXPECT_EQ(first(), 0);
  for (int n = 2; n <= 10; ++n) {
    press_key(VK_RETURN);
    const std::string line = "line " + std::to_string(n);
    type_text(std::u16string(line.begin(), line.end()));
  }
  pump();
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 10);
  const int visible = bar()[2];  // the page: the lines the client area shows
  ASSERT_GE(visible, 2);
  // The scrolling checks below need some lines out of view, and this makes sure of it.
  ASSERT_LT(visible, 10);
  // With three visible lines the first shown is 7, followed by 8 and 9.
  EXPECT_EQ(first(), 10 - visible) << "the caret's line, the last, is the last shown";
  EXPECT_EQ(bar(), (std::vector<int>{0, 9, visible, 10 - visible}));
  // The last line is drawn at the bottom of the shown lines: the pixel row of
  // its caret position holds text.
  const LRESULT caret = SendMessageW(e, EM_POSFROMCHAR, static_cast<WPARAM>(GetWindowTextLengthW(e) - 1), 0);
  // Read as signed, because a position scrolled above the view is negative.
  const int caret_y = static_cast<SHORT>(HIWORD(caret));
  EXPECT_GE(caret_y, 0);
  EXPECT_LT(caret_y, client.bottom);
  // The capture covers the whole window with its two-pixel edge, so client positions are shifted
  // by two when its pixels are read.
  const auto shot = kemaro::platform::capture_window(e);
  int dark = 0;
  for (int y = caret_y; y < std::min<int>(caret_y + 12, shot.height); ++y)
    for (int x = 0; x < client.right; ++x)
      if ((shot.at(x + 2, y + 2) & 0xFF) < 0x60) ++dark;
  EXPECT_GT(dark, 10) << "the last line's text";
  const int x = client.right + 8;  // in the bar, in client coordinates
  const struct {
    const char* name;
    POINT at;
    int first;
  } clicks[] = {
      {"the up arrow", {x, 4}, 9 - visible},
      {"the track above the thumb", {x, 18}, std::max(0, 9 - 2 * visible)},
      {"the down arrow", {x, client.bottom - 4}, std::max(0, 9 - 2 * visible) + 1},
  };
  for (const auto& c : clicks) {
    kemaro::platform::click_at(e, c.at);
    pump();
    EXPECT_EQ(first(), c.first) << c.name;
    // The bar's position must move together with the lines.
    EXPECT_EQ(bar()[3], c.first) << c.name;
  }
  SendMessageW(e, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(first(), 0);
  SendMessageW(e, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(first(), 10 - visible);
  EXPECT_TRUE(SendMessageW(e, EM_LINESCROLL, 0, -100));
  EXPECT_EQ(first(), 0) << "scrolled no further than the first line";
  // New text starts at its first line again.
  SetWindowTextW(e, u"short");
  EXPECT_EQ(first(), 0);
  EXPECT_EQ(bar()[1], 0);
  // With this variable set, a picture is saved in the directory it names. The block checks
  // nothing.
  if (const char* shots = std::getenv("KEMARO_CONTROLS_SHOTS")) {
    SendMessageW(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix"));
    SendMessageW(e, WM_VSCROLL, SB_BOTTOM, 0);
    kemaro::platform::screenshot(parent_, std::filesystem::path(shots) / "edit-scrolled.png");
  }
}

}  // namespace
