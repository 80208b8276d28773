// Windows: the messages of creation and destruction and their order, dead
// and forged handles, procedures that destroy their window or throw,
// classes, window data slots, relations, text in both widths, subclassing
// a predefined control, and the process default layout.
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/utf.h"

#include "ui-test-support.h"

using namespace ui_test;

namespace {

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInWindowsOrder) {
  HWND parent = top(u"parent");
  ASSERT_TRUE(parent);
  HWND kid = child(parent, 7, {5, 5, 50, 50});
  HWND grandchild = child(kid, 8, {1, 1, 10, 10});
  ASSERT_TRUE(kid && grandchild);
  EXPECT_EQ(messages_of(parent, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
  // The parent hears of its new child after the child's WM_CREATE.
  auto all = seen_copy();
  // Both are positions in the same copied log, so comparing them compares times. If the
  // notification were missing, notify would stay 0 and the check below would fail.
  size_t child_create = 0, notify = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].hwnd == kid && all[i].message == WM_CREATE) child_create = i;
    // The low word of wparam names the event and lparam carries the child's handle. Matching kid
    // keeps a notification about another window, such as the grandchild, from being taken for it.
    if (all[i].hwnd == parent && all[i].message == WM_PARENTNOTIFY && LOWORD(all[i].wparam) == WM_CREATE &&
        reinterpret_cast<HWND>(all[i].lparam) == kid)
      notify = i;
  }
  EXPECT_GT(notify, child_create);

  // Drops the creation messages, so the log read below holds only what DestroyWindow caused.
  clear_seen();
  ASSERT_TRUE(DestroyWindow(parent));
  // WM_DESTROY reaches the parent before its children; WM_NCDESTROY the
  // children before the parent.
  std::vector<std::pair<HWND, UINT>> order;
  // The log is walked directly because messages_of returns message numbers without their windows,
  // and here the order between three windows is what counts.
  for (auto& s : seen_copy()) {
    if (s.message == WM_DESTROY || s.message == WM_NCDESTROY) order.emplace_back(s.hwnd, s.message);
  }
  // WM_DESTROY runs down the tree from parent to grandchild, then WM_NCDESTROY runs back up, so a
  // window's children are finished before it is.
  const std::vector<std::pair<HWND, UINT>> expected{{parent, WM_DESTROY},       {kid, WM_DESTROY},
                                                    {grandchild, WM_DESTROY},   {grandchild, WM_NCDESTROY},
                                                    {kid, WM_NCDESTROY},        {parent, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND h : {parent, kid, grandchild}) EXPECT_FALSE(IsWindow(h));
  // Handles are never given out twice.
  HWND next = top(u"next");
  EXPECT_NE(next, parent);
  EXPECT_NE(next, kid);
  EXPECT_NE(next, grandchild);
}

TEST_F(WindowTest, DeadAndForgedHandlesFailWithInvalidWindowHandle) {
  HWND dead = top(u"dead");
  ASSERT_TRUE(DestroyWindow(dead));
  // A made-up value that no create call here returned, whereas dead was once a real handle. Both
  // must fail in the same way.
  const HWND forged = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777770));
  struct Call {
    const char* name;
    // Returns true when the call reported failure, which lets functions with different result
    // types share one loop.
    std::function<bool(HWND)> fails;
  };
  WCHAR buffer[8];
  const Call calls[] = {
      {"SendMessageW", [](HWND h) { return SendMessageW(h, WM_USER, 0, 0) == 0; }},
      {"PostMessageW", [](HWND h) { return !PostMessageW(h, WM_USER, 0, 0); }},
      {"SetWindowTextW", [](HWND h) { return !SetWindowTextW(h, u"x"); }},
      {"GetWindowTextW", [&](HWND h) { return GetWindowTextW(h, buffer, 8) == 0; }},
      {"ShowWindow", [](HWND h) { return !ShowWindow(h, SW_SHOW); }},
      {"DestroyWindow", [](HWND h) { return !DestroyWindow(h); }},
      {"GetWindowLongPtrW", [](HWND h) { return GetWindowLongPtrW(h, GWL_STYLE) == 0; }},
      {"SetTimer", [](HWND h) { return SetTimer(h, 1, 100, nullptr) == 0; }},
      {"InvalidateRect", [](HWND h) { return !InvalidateRect(h, nullptr, TRUE); }},
      {"GetDC", [](HWND h) { return GetDC(h) == nullptr; }},
  };
  for (HWND h : {dead, forged}) {
    for (const Call& c : calls) {
      // Several of these results can also be 0 on success: ShowWindow returns 0 for a window that
      // was hidden, and GetWindowTextW for an empty title. The error code is what proves the
      // refusal, so it must not be left over from the previous call.
      SetLastError(0);
      EXPECT_TRUE(c.fails(h)) << c.name;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << c.name;
    }
    EXPECT_FALSE(IsWindow(h));
  }
}

TEST_F(WindowTest, AProcedureThatDestroysItsWindowOrThrowsLeavesTheCallerSafe) {
  // Messages other than the two special ones return false and go on to DefWindowProcW, so windows
  // can still be created and given text while this handler is installed.
  handler() = [](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg == WM_USER + 1) {
      // The window is dead after this line, but r points to a local variable of recorder_proc, so
      // the result can still be stored and returned.
      DestroyWindow(h);
      *r = 5;
      return true;
    }
    // The exception leaves through recorder_proc, which does not catch it. The lock on the message
    // log was released before the handler was called, so the log stays usable.
    if (msg == WM_USER + 2) throw std::runtime_error("procedure fault");
    return false;
  };
  HWND thrower = top(u"thrower");
  // The throw must not reach this test: SendMessageW turns it into a result of 0.
  EXPECT_EQ(SendMessageW(thrower, WM_USER + 2, 0, 0), 0);
  // Still alive and answering after the throw.
  EXPECT_TRUE(IsWindow(thrower));
  EXPECT_TRUE(SetWindowTextW(thrower, u"still here"));

  HWND doomed = top(u"doomed");
  // The sender still gets the 5 the procedure answered, even though the window was destroyed while
  // handling the message.
  EXPECT_EQ(SendMessageW(doomed, WM_USER + 1, 0, 0), 5);
  EXPECT_FALSE(IsWindow(doomed));
  // A posted message to it is refused now, and a queued one goes nowhere.
  HWND queued = top(u"queued");
  // Both posts are accepted because the window is still alive. Pumping delivers the first, which
  // destroys the window, so the second finds no target and must not show up in the log.
  ASSERT_TRUE(PostMessageW(queued, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessageW(queued, WM_USER + 3, 0, 0));
  kemaro::platform::pump_until_idle();
  EXPECT_FALSE(IsWindow(queued));
  EXPECT_TRUE(messages_of(queued, {WM_USER + 3}).empty());
}

TEST_F(WindowTest, ClassesAreRegisteredOnceAndFoundByNameOrAtom) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = recorder_proc;
  c.lpszClassName = kRecorder;
  SetLastError(0);
  // The fixture's SetUp has already registered this name, so this second registration must fail.
  EXPECT_EQ(RegisterClassExW(&c), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  // The result is used as the class atom, and the lower-case spelling must still find the class
  // registered as "Recorder".
  const ATOM atom = static_cast<ATOM>(GetClassInfoExW(nullptr, u"recorder", &info));  // names fold case
  ASSERT_NE(atom, 0);
  EXPECT_EQ(info.lpfnWndProc, recorder_proc);
  // MAKEINTATOM passes the atom in the place of the name pointer, so the class is found by number
  // here. The name read back below shows that it is the same class.
  HWND by_atom = CreateWindowExW(0, MAKEINTATOM(atom), u"by atom", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
  ASSERT_TRUE(by_atom);
  WCHAR name[32];
  // The result counts the characters without the terminator: "Recorder" has 8.
  EXPECT_EQ(GetClassNameW(by_atom, name, 32), 8);
  EXPECT_EQ(std::u16string(name), u"Recorder");

  // The predefined classes exist without registration.
  for (const char16_t* predefined : {u"Button", u"Static", u"Edit", u"ListBox", u"ComboBox", u"ScrollBar", u"#32770"}) {
    EXPECT_TRUE(GetClassInfoExW(nullptr, predefined, &info)) << kemaro::platform::to_utf8(predefined);
  }
  // A class with windows cannot go.
  SetLastError(0);
  // by_atom is still open at this point, which is what makes the call fail. It must not be
  // destroyed any earlier.
  EXPECT_FALSE(UnregisterClassW(kRecorder, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(by_atom);
}

TEST_F(WindowTest, WindowDataSlotsKeepWhatIsStored) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x5000));
  HWND dialog = CreateWindowExW(0, u"#32770", u"dialog", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, instance, nullptr);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(GetWindowLongPtrW(dialog, GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(instance));
  struct Slot {
    int index;
    LONG_PTR value;
  };
  // The dialog class calls what DWLP_DLGPROC holds, so that slot gets a
  // real (empty) dialog procedure.
  DLGPROC quiet = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
  // Positive indexes are byte offsets into the window's extra bytes, negative ones name fixed
  // window data. Each index appears once, so the previous value returned below is the initial 0.
  const Slot slots[] = {{DWLP_MSGRESULT, 11},
                        {DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(quiet)},
                        {DWLP_USER, 33},
                        {GWLP_USERDATA, 44},
                        {GWLP_ID, 55}};
  for (const Slot& s : slots) {
    EXPECT_EQ(SetWindowLongPtrW(dialog, s.index, s.value), 0) << s.index;
    EXPECT_EQ(GetWindowLongPtrW(dialog, s.index), s.value) << s.index;
  }
  // Past the window's extra bytes (a dialog has 30).
  for (int bad : {24, 30, -100}) {
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(dialog, bad), 0) << bad;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX)) << bad;
  }
  // Style changes are announced.
  clear_seen();
  HWND recorder = top(u"styled", WS_POPUP);
  // Creating the window logs messages of its own, so the log is emptied again just before the
  // style change.
  clear_seen();
  // The call returns the style from before the change, so the old value must lack WS_BORDER while
  // a fresh read has it.
  const LONG_PTR old = SetWindowLongPtrW(recorder, GWL_STYLE, WS_POPUP | WS_BORDER);
  EXPECT_EQ(old & WS_BORDER, 0);
  EXPECT_EQ(GetWindowLongPtrW(recorder, GWL_STYLE) & WS_BORDER, WS_BORDER);
  EXPECT_EQ(messages_of(recorder, {WM_STYLECHANGING, WM_STYLECHANGED}),
            (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
}

TEST_F(WindowTest, ParentsOwnersAndAncestors) {
  HWND main = top(u"main");
  HWND popup = top(u"popup", WS_POPUP, {0, 0, 50, 50}, main);
  HWND overlapped = top(u"owned overlapped", WS_OVERLAPPED, {0, 0, 50, 50}, main);
  HWND page = child(popup, 520, {0, 0, 20, 20});
  // control lies in page, which lies in popup, so popup becomes the owner of nested.
  HWND control = child(page, 1006, {0, 0, 5, 5});
  // Asking a child to own a window gives the ownership to its top-level window.
  HWND nested = top(u"nested", WS_POPUP, {0, 0, 10, 10}, control);
  struct Case {
    HWND window;
    HWND parent;
    HWND root;
    HWND root_owner;
  };
  // GetParent gives the owner for a WS_POPUP window but null for an owned overlapped one. GA_ROOT
  // climbs through parents only, while GA_ROOTOWNER also follows owners: control goes by page to
  // popup as its root, then to main. nested is its own root, and reaches main through popup.
  const Case cases[] = {
      {main, nullptr, main, main},           {popup, main, popup, main},     {overlapped, nullptr, overlapped, main},
      {page, popup, popup, main},            {control, page, popup, main},   {nested, popup, nested, main},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetParent(c.window), c.parent);
    EXPECT_EQ(GetAncestor(c.window, GA_ROOT), c.root);
    EXPECT_EQ(GetAncestor(c.window, GA_ROOTOWNER), c.root_owner);
  }
  EXPECT_EQ(GetWindow(popup, GW_OWNER), main);
  EXPECT_EQ(GetAncestor(main, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetDlgItem(popup, 520), page);
  EXPECT_EQ(GetDlgItem(page, 1006), control);
  EXPECT_EQ(GetDlgCtrlID(control), 1006);
  EXPECT_TRUE(IsChild(popup, control));
  // IsChild follows parents and not owners. control is below popup, but main merely owns popup.
  EXPECT_FALSE(IsChild(main, control));
  // The path is read one control id at a time: 520 finds page in popup, then 1006 finds control in
  // page.
  EXPECT_EQ(kemaro::platform::find_control(popup, "520/1006"), control);
  // Destroying the owner takes its owned windows with it.
  DestroyWindow(main);
  // Only main was destroyed. popup goes because main owns it, control because it is inside popup,
  // and nested because popup owns it.
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_FALSE(IsWindow(control));
  EXPECT_FALSE(IsWindow(nested));
}

char ansi_seen[64];
UINT ansi_char = 0;
// The class is registered with the A function, so WM_SETTEXT brings char text here, and the rest
// must go to DefWindowProcA so the text is read in the same width. The copy is cut to the 64 bytes
// of ansi_seen.
LRESULT CALLBACK ansi_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_SETTEXT && l) std::snprintf(ansi_seen, sizeof ansi_seen, "%s", reinterpret_cast<const char*>(l));
  if (msg == WM_CHAR) ansi_char = static_cast<UINT>(w);
  return DefWindowProcA(h, msg, w, l);
}

TEST_F(WindowTest, TextCrossesBetweenAnsiWindowsAndWideCallers) {
  WNDCLASSEXA c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = ansi_proc;
  c.lpszClassName = "AnsiWindow";
  ASSERT_TRUE(RegisterClassExA(&c));
  // \xE9 is é in code page 1252, so the wide read below must return four characters ending in
  // U+00E9.
  HWND w = CreateWindowExA(0, "AnsiWindow", "caf\xE9", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  EXPECT_FALSE(IsWindowUnicode(w));
  WCHAR wide[16];
  EXPECT_EQ(GetWindowTextW(w, wide, 16), 4);
  EXPECT_EQ(std::u16string(wide), u"café");

  ASSERT_TRUE(SetWindowTextW(w, u"Größe"));
  // The literal is split because e is a hexadecimal digit: written in one piece, the escape would
  // take it in as \xDFe.
  EXPECT_STREQ(ansi_seen, "Gr\xF6\xDF" "e");  // the procedure saw code page 1252
  char narrow[16];
  EXPECT_EQ(GetWindowTextA(w, narrow, 16), 5);
  EXPECT_EQ(GetWindowTextLengthW(w), 5);
  // A buffer too small keeps what fits and ends it.
  EXPECT_EQ(GetWindowTextW(w, wide, 3), 2);
  EXPECT_EQ(std::u16string(wide), u"Gr");

  // Single characters are converted as well as strings: the wide é must arrive as the one byte
  // 0xE9.
  SendMessageW(w, WM_CHAR, u'é', 0);
  EXPECT_EQ(ansi_char, 0xE9u);

  // A wide window reached by an ANSI caller.
  HWND wide_window = top(u"wide");
  ASSERT_TRUE(SetWindowTextA(wide_window, "na\xEFve"));
  EXPECT_EQ(GetWindowTextW(wide_window, wide, 16), 5);
  EXPECT_EQ(std::u16string(wide), u"naïve");
}

int subclass_calls = 0;
WNDPROC kept = nullptr;
// Counts the message, then hands it on to the procedure that was there before. kept must be set
// before the label receives its next message, or there is nothing to chain to.
LRESULT CALLBACK subclass_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  ++subclass_calls;
  return CallWindowProcW(kept, h, msg, w, l);
}

TEST_F(WindowTest, SubclassingAPredefinedControlChainsToTheClassProcedure) {
  HWND parent = top(u"host", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND label = CreateWindowExW(0, u"Static", u"label", WS_CHILD | WS_VISIBLE, 10, 10, 40, 20, parent, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(label);
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"Static", &info));
  // SetWindowLongPtrW returns the procedure it replaces. It is kept both for chaining and for
  // restoring it later.
  kept = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclass_proc)));
  EXPECT_EQ(kept, info.lpfnWndProc);
  // Starts the count afresh, so the single call expected below belongs to the SetWindowTextW that
  // follows.
  subclass_calls = 0;
  ASSERT_TRUE(SetWindowTextW(label, u"changed"));
  EXPECT_EQ(subclass_calls, 1);
  WCHAR text[16];
  GetWindowTextW(label, text, 16);
  EXPECT_EQ(std::u16string(text), u"changed");  // the class kept the text
  // Putting the kept procedure back ends the subclass.
  EXPECT_EQ(SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kept)),
            reinterpret_cast<LONG_PTR>(subclass_proc));
  subclass_calls = 0;
  SetWindowTextW(label, u"again");
  EXPECT_EQ(subclass_calls, 0);
}

TEST_F(WindowTest, TheProcessDefaultLayoutMirrorsWindowsMadeAfterIt) {
  // Made before the default changes, to show that an existing window keeps its layout.
  HWND before = top(u"before");
  ASSERT_TRUE(SetProcessDefaultLayout(LAYOUT_RTL));
  DWORD layout = 0;
  ASSERT_TRUE(GetProcessDefaultLayout(&layout));
  EXPECT_EQ(layout, static_cast<DWORD>(LAYOUT_RTL));
  HWND after = top(u"after");
  HWND kid = child(after, 1, {0, 0, 10, 10});
  EXPECT_EQ(GetWindowLongPtrW(before, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  EXPECT_EQ(GetWindowLongPtrW(after, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL);
  EXPECT_EQ(GetWindowLongPtrW(kid, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL);
  // The window's mirroring must also reach the DC handed out for it, without a call to SetLayout.
  HDC dc = GetDC(kid);
  EXPECT_EQ(GetLayout(dc), static_cast<DWORD>(LAYOUT_RTL));
  ReleaseDC(kid, dc);
  // The layout belongs to the process, not to a window, so leaving it set would mirror windows
  // that later tests create.
  SetProcessDefaultLayout(0);
  EXPECT_FALSE(SetProcessDefaultLayout(0x100));
}

TEST_F(WindowTest, AMirroredWindowCountsFromTheRightAndMirrorsItsBitmaps) {
  HWND w = CreateWindowExW(WS_EX_LAYOUTRTL, kRecorder, u"mirrored", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  kemaro::platform::pump_until_idle();
  // A bitmap 30 wide, red on its left half and blue on its right.
  HDC dc = GetDC(w);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP picture = CreateCompatibleBitmap(dc, 30, 10);
  // The object that was selected before is kept, because picture has to be taken out of the DC
  // again before it can be deleted.
  HGDIOBJ old = SelectObject(mem, picture);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT left{0, 0, 15, 10}, right{15, 0, 30, 10};
  FillRect(mem, &left, red);
  FillRect(mem, &right, blue);
  struct Case {
    DWORD layout;
    COLORREF at_60, at_89;
  };
  // At x 10 of a 100-wide mirrored client the picture lands on 60..89,
  // mirrored unless the DC preserves bitmap orientation.
  const Case cases[] = {{LAYOUT_RTL, RGB(0, 0, 255), RGB(255, 0, 0)},
                        {LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED, RGB(255, 0, 0), RGB(0, 0, 255)}};
  for (const Case& c : cases) {
    SetLayout(dc, c.layout);
    // Both rounds cover the same 60 to 89, so the second overwrites the first completely and no
    // repaint is needed between them.
    ASSERT_TRUE(BitBlt(dc, 10, 0, 30, 10, mem, 0, 0, SRCCOPY));
    auto shot = kemaro::platform::capture_window(w);
    auto rgb = [](COLORREF x) { return (GetRValue(x) << 16u) | (GetGValue(x) << 8u) | GetBValue(x); };
    EXPECT_EQ(shot.at(60, 5), rgb(c.at_60)) << c.layout;
    EXPECT_EQ(shot.at(89, 5), rgb(c.at_89)) << c.layout;
    // Pixels 59 and 90 are the direct neighbours of the picture. Background there shows that it is
    // neither shifted nor too wide.
    EXPECT_EQ(shot.at(59, 5), rgb(GetSysColor(COLOR_WINDOW))) << c.layout;
    EXPECT_EQ(shot.at(90, 5), rgb(GetSysColor(COLOR_WINDOW))) << c.layout;
  }
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(mem, old);
  DeleteObject(picture);
  DeleteObject(red);
  DeleteObject(blue);
  DeleteDC(mem);
  ReleaseDC(w, dc);
  // Children are placed from the right edge, and points map mirrored.
  HWND kid = child(w, 1, {10, 5, 30, 15});
  RECT r;
  GetWindowRect(kid, &r);
  EXPECT_EQ(r.left, 70);
  EXPECT_EQ(r.right, 90);
  POINT p{10, 0};
  ClientToScreen(w, &p);
  // Points map as edges, 100 - 10 = 90, whereas the pixel column at logical 10 is 89.
  EXPECT_EQ(p.x, 90);
  ScreenToClient(w, &p);
  EXPECT_EQ(p.x, 10);
}

// Two 16 x 16 icons of one colour each, as a program makes its own.
HICON solid_icon(BYTE shade) {
  // The mask takes one bit per pixel, 32 bytes, all zero so that no pixel is masked out. The
  // colours take four bytes per pixel, 1024 bytes, with shade in every channel.
  std::vector<BYTE> and_mask(16 * 16 / 8, 0), colour(16 * 16 * 4, shade);
  return CreateIcon(nullptr, 16, 16, 1, 32, and_mask.data(), colour.data());
}

TEST_F(WindowTest, SetIconKeepsABigAndASmallIconThatGetIconAnswers) {
  HICON big = solid_icon(0x40), small = solid_icon(0x80), other = solid_icon(0xC0);
  ASSERT_TRUE(big && small && other);
  // The class's icon is the class's: a window without icons of its own
  // answers 0, as Windows documents (GetClassLongPtr answers the class's).
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  // DefWindowProcW is the window procedure itself, so the answers to WM_SETICON and WM_GETICON
  // come from the default handling.
  c.lpfnWndProc = DefWindowProcW;
  c.hIcon = other;
  c.lpszClassName = u"IconClass";
  ASSERT_TRUE(RegisterClassExW(&c));
  HWND w = CreateWindowExW(0, u"IconClass", u"icons", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_TRUE(w);
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(w, GCLP_HICON)), other);
  auto get = [&](WPARAM which) { return reinterpret_cast<HICON>(SendMessageW(w, WM_GETICON, which, 0)); };
  auto set = [&](WPARAM which, HICON icon) {
    return reinterpret_cast<HICON>(SendMessageW(w, WM_SETICON, which, reinterpret_cast<LPARAM>(icon)));
  };
  struct Step {
    const char* what;
    WPARAM which;
    HICON icon;
    HICON previous;                        // what WM_SETICON answers
    HICON answer_big, answer_small, answer_small2;  // WM_GETICON afterwards
  };
  // The rows build on each other, each starting from the icons the previous one left, so their
  // order matters. ICON_SMALL2 answers the small icon if there is one and otherwise the big one:
  // after the small icon is taken away it falls back to other.
  const Step steps[] = {
      {"a big icon alone stands for the small one only in ICON_SMALL2", ICON_BIG, big, nullptr, big, nullptr, big},
      {"a small icon of its own", ICON_SMALL, small, nullptr, big, small, small},
      {"a new big icon answers the one it replaces", ICON_BIG, other, big, other, small, small},
      {"a type that is none changes nothing", 7, big, nullptr, other, small, small},
      {"the small icon taken away", ICON_SMALL, nullptr, small, other, nullptr, other},
      {"the big one too", ICON_BIG, nullptr, other, nullptr, nullptr, nullptr},
  };
  // Checked before the first step: the class has an icon, but it must not be given out as the
  // window's own.
  EXPECT_EQ(get(ICON_BIG), nullptr);
  EXPECT_EQ(get(ICON_SMALL2), nullptr);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(set(s.which, s.icon), s.previous);
    EXPECT_EQ(get(ICON_BIG), s.answer_big);
    EXPECT_EQ(get(ICON_SMALL), s.answer_small);
    EXPECT_EQ(get(ICON_SMALL2), s.answer_small2);
    // 3 is none of the icon types, so it answers null whatever icons are set.
    EXPECT_EQ(get(3), nullptr);
  }
  // Each window has its own icons.
  HWND second = CreateWindowExW(0, u"IconClass", u"second", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  set(ICON_BIG, big);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(second, WM_GETICON, ICON_BIG, 0)), nullptr);
  // Both windows must go before the class, since a class with windows cannot be unregistered. The
  // icons come last because the class and w refer to them until then.
  DestroyWindow(second);
  DestroyWindow(w);
  UnregisterClassW(u"IconClass", nullptr);
  for (HICON i : {big, small, other}) DestroyIcon(i);
}

}  // namespace
