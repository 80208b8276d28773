// The list view in its report view, driven as a person would: clicks on
// rows and on their check-box state images, arrow keys, a click on a
// column title and a dragged divider. The parent writes down what it hears
// (LVN_ITEMCHANGING/CHANGED with the states, NM_CLICK with the item) and
// answers as an owner does, including the hit test an owner makes from
// GetMessagePos over "top index through one page" of item rectangles.
#include "notify-test-support.h"

using kemaro::platform::click_at;
using kemaro::platform::press_key;

namespace {

using Lines = std::vector<std::string>;

// Lower-case hex without a prefix, the form the expected lines use. A state of image 1, selected
// and focused, is 0x1000 | 2 | 1 and prints as "1003". Eight digits and the terminator fit well
// within the 16 bytes.
std::string hex(UINT v) {
  char b[16];
  snprintf(b, sizeof b, "%x", v);
  return b;
}

// A strip of `count` 13 x 13 images drawn in readable colours: a frame of
// the image's own colour around a magenta (mask colour) inside.
HBITMAP make_strip(int count) {
  // The bitmap is made compatible with the screen, not with the memory DC: a fresh memory DC holds
  // a monochrome bitmap, and a strip made from it would lose its colours. The caller owns the
  // returned bitmap.
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP strip = CreateCompatibleBitmap(screen, 13 * count, 13);
  HGDIOBJ old = SelectObject(dc, strip);
  const COLORREF colours[] = {RGB(0, 0, 255), RGB(0, 160, 0), RGB(200, 0, 0), RGB(0, 0, 0)};
  for (int n = 0; n < count; ++n) {
    HBRUSH frame = CreateSolidBrush(colours[n % 4]);
    RECT all{n * 13, 0, n * 13 + 13, 13};
    FillRect(dc, &all, frame);
    DeleteObject(frame);
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    // The frame is 3 pixels wide and leaves a 7 x 7 inside. For n = 1 the image covers x 13 to 26
    // and the magenta x 16 to 23, right edges excluded.
    RECT inside{n * 13 + 3, 3, n * 13 + 10, 10};
    FillRect(dc, &inside, magenta);
    DeleteObject(magenta);
  }
  // The strip must leave the DC before the DC goes, because a bitmap still selected elsewhere
  // cannot be used freely by the image list that takes it next.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return strip;
}

// Fixture for the report view: SetUp chooses how each notification is written down, make_list
// builds the list and empties the record, and a test then acts on it and compares what take()
// returns. Lists are made by the tests themselves, so one test can try several styles or fonts in
// turn.
class ListViewTest : public commctl_test::NotifyTest {
 protected:
  void SetUp() override {
    NotifyTest::SetUp();
    // The base handler calls this for each WM_NOTIFY of the parent. A line returned here is
    // recorded and gets the answer stored in answers_, while an empty string leaves the
    // notification unrecorded and without that answer. A code must therefore have a line here
    // before a test can refuse it.
    describe_ = [](const NMHDR* hdr) -> std::string {
      const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
      switch (hdr->code) {
        case LVN_ITEMCHANGING:
          return "LVN_ITEMCHANGING " + std::to_string(nm->iItem) + " " + hex(nm->uOldState) + "->" + hex(nm->uNewState);
        case LVN_ITEMCHANGED:
          return "LVN_ITEMCHANGED " + std::to_string(nm->iItem) + " " + hex(nm->uOldState) + "->" + hex(nm->uNewState);
        case NM_CLICK: {
          const auto* ia = reinterpret_cast<const NMITEMACTIVATE*>(hdr);
          // The row is worked out while the notification is being handled, when GetMessagePos
          // still tells where the click was. Asked after the pump has run on, it could give the
          // position of a later message.
          return "NM_CLICK " + std::to_string(ia->iItem) + " row " + std::to_string(row_under_cursor(hdr->hwndFrom));
        }
        case LVN_COLUMNCLICK: return "LVN_COLUMNCLICK " + std::to_string(nm->iSubItem);
        case LVN_DELETEALLITEMS: return "LVN_DELETEALLITEMS";
        case LVN_DELETEITEM: return "LVN_DELETEITEM " + std::to_string(nm->iItem);
        case LVN_INSERTITEM: return "LVN_INSERTITEM " + std::to_string(nm->iItem);
        case HDN_ITEMCLICKW: return "HDN_ITEMCLICK " + std::to_string(reinterpret_cast<const NMHEADERW*>(hdr)->iItem);
        case HDN_BEGINTRACKW: return "HDN_BEGINTRACK";
        case HDN_ENDTRACKW: return "HDN_ENDTRACK";
        case HDN_ITEMCHANGINGW: return "HDN_ITEMCHANGING";
        case HDN_ITEMCHANGEDW: {
          const auto* h = reinterpret_cast<const NMHEADERW*>(hdr);
          // A header notification may come without an item, so a missing pitem is written as -1
          // instead of being read through.
          return "HDN_ITEMCHANGED " + std::to_string(h->iItem) + " " + std::to_string(h->pitem ? h->pitem->cxy : -1);
        }
        default: return "";  // focus, keys, tracking moves: not followed here
      }
    };
  }

  // The owner's hit test: the message position in client coordinates,
  // against the rectangles of the rows from the top index through a page.
  static int row_under_cursor(HWND list) {
    // The position is in screen coordinates and packed as two signed halves. The GET_X/Y macros
    // keep the sign, which LOWORD and HIWORD would lose on a monitor left of or above the primary
    // one.
    const DWORD pos = GetMessagePos();
    POINT pt{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    ScreenToClient(list, &pt);
    const int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    const int page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // The page counts whole rows only, so the loop runs one index further to reach a row cut off
    // at the bottom. The count stops it in a list shorter than its page: with 4 items, i ends at 3
    // whatever the page is.
    for (int i = top; i <= top + page && i < count; ++i) {
      RECT r{};
      // LVM_GETITEMRECT reads the wanted part from the left field before it overwrites the
      // rectangle, so this must be set anew for each row.
      r.left = LVIR_BOUNDS;
      SendMessageW(list, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
      // PtInRect leaves out the right and bottom edges, so a point on the border of two rows
      // belongs to the lower one and is never found twice.
      if (PtInRect(&r, pt)) return i;
    }
    return -1;
  }

  // The owner's list: five columns, items with a state image each.
  HWND make_list(DWORD ex = 0, int items = 4) {
    HWND list = make(WC_LISTVIEWW, u"", LVS_REPORT | LVS_SHOWSELALWAYS | WS_TABSTOP, 1000, RECT{10, 10, 390, 210},
                     WS_EX_CLIENTEDGE);
    // The columns add up to 486 pixels in a window 380 wide. The first is just wide enough for the
    // 13-pixel state image, which puts the names from x = 16 on; the clicks and the divider drags
    // count on these numbers.
    const int widths[] = {16, 100, 170, 120, 80};
    const char16_t* titles[] = {u"", u"Name", u"Model", u"Port", u"State"};
    for (int c = 0; c < 5; ++c) {
      LVCOLUMNW col{};
      col.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
      col.cx = widths[c];
      col.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(titles[c]));
      col.iSubItem = c;
      EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col)), c);
    }
    // The style goes in before the state images, because the standard control makes a state image
    // list of its own for LVS_EX_CHECKBOXES. The strip set afterwards is then the one in use.
    if (ex) SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
    images_ = ImageList_Create(13, 13, ILC_MASK | ILC_COLOR24, 4, 0);
    HBITMAP strip = make_strip(4);
    ImageList_Remove(images_, -1);
    // Adding to an emptied list gives index 0 for the first of the four images cut from the
    // 52-pixel strip. The image list copies the pixels, which is why the strip can be deleted
    // right after.
    EXPECT_EQ(ImageList_AddMasked(images_, strip, RGB(255, 0, 255)), 0);
    DeleteObject(strip);
    ImageList_SetBkColor(images_, GetSysColor(COLOR_WINDOW));
    // Without LVS_SHAREIMAGELISTS the list view owns the images from here on and destroys them
    // with itself, so images_ must not be used or destroyed once the window is gone.
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(images_));
    for (int i = 0; i < items; ++i) {
      // The letter simply counts up from 'A', and in the longer lists it runs past 'Z': item 39
      // ends in 'h'. The tests read back only the name of item 0.
      std::u16string name = u"Printer " + std::u16string(1, static_cast<char16_t>(u'A' + i));
      LVITEMW item{};
      item.mask = LVIF_TEXT | LVIF_STATE;
      item.iItem = i;
      item.pszText = reinterpret_cast<LPWSTR>(name.data());
      item.state = INDEXTOSTATEIMAGEMASK(1);
      item.stateMask = LVIS_STATEIMAGEMASK;
      EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) >= 0, true);
      LVITEMW sub{};
      sub.iSubItem = 2;
      sub.pszText = const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(u"PCL XL"));
      SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&sub));
    }
    // Building the list notifies as well. Emptying the record here lets a test compare only what
    // its own actions cause.
    take();
    return list;
  }
  static RECT item_rect(HWND list, int i, int code) {
    RECT r{};
    r.left = code;
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  static UINT state_image(HWND list, int i) {
    // The state image index sits in bits 12 to 15, so 0x2000 comes back as 2. Zero means no state
    // image.
    return static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK)) >> 12;
  }
  HIMAGELIST images_ = nullptr;
};

TEST_F(ListViewTest, ColumnWidthsComeBackAsSetThroughTheListAndItsHeader) {
  HWND list = make_list();
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 5);
  const int widths[] = {16, 100, 170, 120, 80};
  for (int c = 0; c < 5; ++c) {
    // Each width is asked twice, from the list and from the header's own item, so the two cannot
    // drift apart unnoticed.
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, c, 0), widths[c]);
    HDITEMW hi{};
    hi.mask = HDI_WIDTH;
    ASSERT_TRUE(SendMessageW(header, HDM_GETITEMW, c, reinterpret_cast<LPARAM>(&hi)));
    EXPECT_EQ(hi.cxy, widths[c]);
  }
  // The texts come back per item and sub-item, in both widths.
  wchar_t wide[32] = {};
  LVITEMW get{};
  get.iSubItem = 2;
  get.pszText = reinterpret_cast<LPWSTR>(wide);
  get.cchTextMax = 32;
  // The answer is the number of characters copied without the terminator: 6 for "PCL XL" here and
  // 9 for "Printer A" below. The buffer size passed in does count the terminator.
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&get)), 6);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"PCL XL");
  char narrow[32] = {};
  LVITEMA geta{};
  geta.pszText = narrow;
  geta.cchTextMax = 32;
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&geta)), 9);
  EXPECT_STREQ(narrow, "Printer A");
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 4);
  EXPECT_EQ(state_image(list, 3), 1u);
}

TEST_F(ListViewTest, AClickOnARowSelectsItOnThePressAndTellsTheClickOnTheRelease) {
  struct Case {
    const char* name;
    DWORD ex;
    bool on_state_image;
    Lines want;
    UINT image_after;
  };
  // Item 1 gets selected and focused (state 3); its state image stays
  // unless the list itself has check boxes.
  const Case cases[] = {
      {"the name, with full-row selection", LVS_EX_FULLROWSELECT, false,
       {"LVN_ITEMCHANGING 1 1000->1003", "LVN_ITEMCHANGED 1 1000->1003", "NM_CLICK 1 row 1"}, 1},
      // Without it only the first column is the item; the owner's own hit
      // test still finds the row from the click's position.
      {"the name, without full-row selection", 0, false, {"NM_CLICK -1 row 1"}, 1},
      {"the state image, no check boxes: the owner toggles it", 0, true,
       {"LVN_ITEMCHANGING 1 1000->1003", "LVN_ITEMCHANGED 1 1000->1003", "NM_CLICK 1 row 1"}, 1},
      {"the state image of a check-box list", LVS_EX_CHECKBOXES, true,
       {"LVN_ITEMCHANGING 1 1000->2000", "LVN_ITEMCHANGED 1 1000->2000", "NM_CLICK 1 row 1"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh list, since the lines depend on the states before the click: a row
    // already selected and focused would have no change to 1003 to report.
    HWND list = make_list(c.ex);
    const RECT icon = item_rect(list, 1, LVIR_ICON);
    const RECT row = item_rect(list, 1, LVIR_BOUNDS);
    // x = 46 lies in the name column, which runs from 16 to 116, and so outside the 16-pixel first
    // column. That is what separates the cases with and without full-row selection. The y comes
    // from the row's bounds, so both kinds of click hit item 1.
    click_at(list, c.on_state_image ? commctl_test::centre(icon) : POINT{16 + 30, commctl_test::centre(row).y});
    EXPECT_EQ(take(), c.want);
    EXPECT_EQ(state_image(list, 1), c.image_after);
    DestroyWindow(list);
    // Destroying the list can notify too; what it says is dropped here so that the next case
    // starts with an empty record.
    take();
  }
}

TEST_F(ListViewTest, ASecondClickMovesTheSelectionAndAClickBesideTheRowsLetsItGo) {
  HWND list = make_list(LVS_EX_FULLROWSELECT);
  const RECT row0 = item_rect(list, 0, LVIR_LABEL), row2 = item_rect(list, 2, LVIR_LABEL);
  click_at(list, POINT{row0.left + 20, commctl_test::centre(row0).y});
  take();
  click_at(list, POINT{row2.left + 20, commctl_test::centre(row2).y});
  // The old row gives up its selection and its focus in two separate steps, 1003 to 1001 to 1000,
  // before the new row gains both in one. NM_CLICK closes the sequence once the states have
  // settled.
  EXPECT_EQ(take(), (Lines{"LVN_ITEMCHANGING 0 1003->1001", "LVN_ITEMCHANGED 0 1003->1001",
                           "LVN_ITEMCHANGING 0 1001->1000", "LVN_ITEMCHANGED 0 1001->1000",
                           "LVN_ITEMCHANGING 2 1000->1003", "LVN_ITEMCHANGED 2 1000->1003", "NM_CLICK 2 row 2"}));
  // A search starting at -1 looks from before the first item, so item 0 would be found as well if
  // it were still selected.
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  // Below the last row: nothing is hit and the selection goes.
  click_at(list, POINT{60, 180});
  // Only the selected bit goes: item 2 ends at 1001 and keeps the focus. Both the control and the
  // owner's hit test report -1 for the click.
  EXPECT_EQ(take(), (Lines{"LVN_ITEMCHANGING 2 1003->1001", "LVN_ITEMCHANGED 2 1003->1001", "NM_CLICK -1 row -1"}));
  // A parent refusing the change keeps the state as it was.
  answers_[LVN_ITEMCHANGING] = TRUE;
  // Nothing is selected after the click on the empty area, so a count of 0 below shows that the
  // press on row 0 changed nothing once the parent had answered TRUE.
  click_at(list, POINT{row0.left + 20, commctl_test::centre(row0).y});
  take();
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(ListViewTest, RowsFollowTheFontHeightAndTheOwnersHitTestFindsTheRowClicked) {
  struct Case {
    const char* name;
    int font_height;
  };
  const Case cases[] = {{"the dialog font", -11}, {"a large font", -24}};
  // Starting at 0, the first font only has to give rows of some height, and the second has to give
  // taller ones than the first.
  int previous_height = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = make_list(LVS_EX_FULLROWSELECT, 30);
    HFONT font = CreateFontW(c.font_height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
                             reinterpret_cast<LPCWSTR>(u"MS Shell Dlg"));
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    const RECT r0 = item_rect(list, 0, LVIR_BOUNDS), r1 = item_rect(list, 1, LVIR_BOUNDS);
    const int h = r0.bottom - r0.top;
    EXPECT_EQ(r1.top, r0.bottom);
    EXPECT_GT(h, previous_height);
    previous_height = h;
    RECT client, header;
    GetClientRect(list, &client);
    GetWindowRect(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), &header);
    // The header's rectangle is in screen coordinates and the row's in client coordinates. Only
    // the header's height is used, so the two can be compared without converting.
    EXPECT_EQ(r0.top, header.bottom - header.top) << "the first row starts under the header";
    // The division rounds down, so a row that shows only in part does not count towards the page.
    EXPECT_EQ(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0), (client.bottom - r0.top) / h);
    // Scrolled down with the keys, the owner's hit test still finds the row.
    SetFocus(list);
    // The key goes to the window with the focus, and End moves to item 29. With the last whole row
    // at the bottom, top index and page then add up to 30.
    press_key(VK_END);
    pump();
    const int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    EXPECT_GT(top, 0);
    EXPECT_EQ(top + SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0), 30) << "the last item shows at the bottom";
    take();
    // The row after the top one is taken so that an answer which forgot either the scroll offset
    // or the row's place on the page would give another index.
    const RECT target = item_rect(list, top + 1, LVIR_LABEL);
    click_at(list, POINT{target.left + 10, commctl_test::centre(target).y});
    const Lines heard = take();
    ASSERT_FALSE(heard.empty());
    // Only the last line is compared, since End has left item 29 selected and its changes come
    // before the click.
    EXPECT_EQ(heard.back(), "NM_CLICK " + std::to_string(top + 1) + " row " + std::to_string(top + 1));
    LVHITTESTINFO hit{};
    hit.pt = POINT{target.left + 10, commctl_test::centre(target).y};
    EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), top + 1);
    EXPECT_EQ(hit.flags, static_cast<UINT>(LVHT_ONITEMLABEL));
    // FALSE asks for the whole row to be in view, so showing item 0 brings the top index back to
    // 0.
    SendMessageW(list, LVM_ENSUREVISIBLE, 0, FALSE);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
    DestroyWindow(list);
    // The font goes after the window, because WM_SETFONT does not hand it over and the list draws
    // with it until it is destroyed.
    DeleteObject(font);
    take();
  }
}

TEST_F(ListViewTest, StatesSetByMessagesNotifyAndReadBack) {
  HWND list = make_list();
  LVITEMW st{};
  st.state = INDEXTOSTATEIMAGEMASK(2);
  st.stateMask = LVIS_STATEIMAGEMASK;
  // Only bits in stateMask change, so the image goes from 1 to 2 and nothing else of item 3 moves.
  EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&st)));
  EXPECT_EQ(take(), (Lines{"LVN_ITEMCHANGING 3 1000->2000", "LVN_ITEMCHANGED 3 1000->2000"}));
  EXPECT_EQ(state_image(list, 3), 2u);
  st.state = LVIS_SELECTED;
  st.stateMask = LVIS_SELECTED;
  // An index of -1 means all items at once. The list has no LVS_SINGLESEL, so all four can be
  // selected together.
  EXPECT_TRUE(SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&st)));
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 4);
  take();
  // The answer holds just the bits asked for, here 0x2002: selecting everything has left the image
  // set earlier in place.
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMSTATE, 3, LVIS_SELECTED | LVIS_STATEIMAGEMASK),
            static_cast<LRESULT>(LVIS_SELECTED | INDEXTOSTATEIMAGEMASK(2)));
  EXPECT_FALSE(SendMessageW(list, LVM_SETITEMSTATE, 9, reinterpret_cast<LPARAM>(&st)));
  EXPECT_TRUE(SendMessageW(list, LVM_DELETEALLITEMS, 0, 0));
  // The parent answers 0 to LVN_DELETEALLITEMS, and that is why one LVN_DELETEITEM per item
  // follows. An answer of TRUE would suppress them.
  EXPECT_EQ(take(), (Lines{"LVN_DELETEALLITEMS", "LVN_DELETEITEM 0", "LVN_DELETEITEM 1", "LVN_DELETEITEM 2",
                           "LVN_DELETEITEM 3"}));
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListViewTest, TheHeaderTellsClicksAndDraggedWidthsThroughTheList) {
  HWND list = make_list();
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  RECT title{};
  ASSERT_TRUE(SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&title)));
  click_at(header, commctl_test::centre(title));
  EXPECT_EQ(take(), (Lines{"HDN_ITEMCLICK 1", "LVN_COLUMNCLICK 1"}));
  // Drag the divider after "Name" 30 pixels to the right.
  const int y = commctl_test::centre(title).y;
  // The divider stands at the right edge of column 1, x = 116, and is let go at 146, so the width
  // grows from 100 to 130. The new width is told after the end of the drag, as the next lines
  // expect.
  kemaro::platform::drag(header, POINT{title.right, y}, POINT{title.right + 30, y});
  EXPECT_EQ(take(), (Lines{"HDN_BEGINTRACK", "HDN_ENDTRACK", "HDN_ITEMCHANGING", "HDN_ITEMCHANGED 1 130"}));
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 130);
  const RECT sub = [&] {
    RECT r{};
    // LVM_GETSUBITEMRECT takes its input through the rectangle: top holds the sub-item and left
    // the part wanted. The item itself goes in wParam.
    r.top = 2;
    r.left = LVIR_BOUNDS;
    SendMessageW(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }();
  EXPECT_EQ(sub.left, 16 + 130) << "the next column moved along";
  // A parent refusing the drag keeps the width.
  answers_[HDN_BEGINTRACKW] = TRUE;
  // The drag has to start where the divider stands now, at 146. Grabbed at its old place, it would
  // begin no tracking and the refusal would go untested.
  kemaro::platform::drag(header, POINT{16 + 130, y}, POINT{16 + 200, y});
  EXPECT_EQ(take(), (Lines{"HDN_BEGINTRACK"}));
  EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0), 130);
}

TEST_F(ListViewTest, ArrowKeysMoveTheSelectionAndSpaceTogglesOnlyCheckBoxes) {
  struct Case {
    const char* name;
    DWORD ex;
    UINT image_after_space;
  };
  const Case cases[] = {{"plain", 0, 1}, {"check boxes", LVS_EX_CHECKBOXES, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND list = make_list(c.ex);
    SetFocus(list);
    press_key(VK_DOWN);  // nothing focused yet: the first item
    press_key(VK_DOWN);
    pump();
    // The first Down lands on item 0 and the second on item 1; selection and focus must have moved
    // there together, since Space acts on that item.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 1);
    press_key(VK_SPACE);
    pump();
    EXPECT_EQ(state_image(list, 1), c.image_after_space);
    DestroyWindow(list);
    take();
  }
}

// More rows than fit: the list shows its vertical bar in its frame, and a
// person scrolls it with the mouse: the arrows by a row, the track by a
// page, the thumb dragged to the end shows the last page.
TEST_F(ListViewTest, ThePersonScrollsALongListWithItsBar) {
  HWND list = make_list(0, 40);
  // The style bit was not asked for in make_list; the list sets it itself when its 40 rows do not
  // fit.
  ASSERT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL);
  RECT client{};
  GetClientRect(list, &client);
  // The window is 380 wide, the client edge takes 2 pixels on each side, and the bar lies outside
  // the client area.
  EXPECT_EQ(client.right, 380 - 4 - GetSystemMetrics(SM_CXVSCROLL));
  const int page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
  // The steps below need a page of several rows and a list longer than one page; the thumb's
  // formula divides by 40 - page.
  ASSERT_GT(page, 2);
  ASSERT_LT(page, 40);
  auto top = [&] { return static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0)); };
  // To the right of the client area, and so on the bar, though still given in client coordinates.
  const int x = client.right + 8;
  // The y values choose the bar's parts: 5 above the bottom is the down arrow, 30 above it the
  // track below the thumb, and 5 below the top the up arrow. The top index goes 0, 1, 1 + page,
  // and back to page.
  click_at(list, POINT{x, client.bottom - 5});
  pump();
  EXPECT_EQ(top(), 1);
  click_at(list, POINT{x, client.bottom - 30});
  pump();
  EXPECT_EQ(top(), 1 + page);
  click_at(list, POINT{x, 5});
  pump();
  EXPECT_EQ(top(), page);
  // The thumb stands where the top row says; dragged far down it ends at
  // the last page.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  EXPECT_EQ(si.nPos, page);
  EXPECT_EQ(si.nMax, 39);
  const int track = client.bottom - 2 * GetSystemMetrics(SM_CYVSCROLL);
  // The thumb's length is its share of the track, at least 8 pixels, and its offset the share of
  // the remaining travel. With a page of 10 and a track of 160, the thumb is 40 long, the travel
  // 120, and top row 10 puts it 120 * 10 / 30 = 40 pixels below the arrow.
  const int thumb = GetSystemMetrics(SM_CYVSCROLL) + (track - std::max(8, track * page / 40)) * page / (40 - page);
  // The press lands 2 pixels inside the thumb so that it grabs the thumb and not the track.
  // Released below the window, it must stop at the last top index, 40 - page.
  kemaro::platform::drag(list, POINT{x, thumb + 2}, POINT{x, client.bottom + 50});
  pump();
  EXPECT_EQ(top(), 40 - page);
  EXPECT_TRUE(take().empty()) << "the bar is no row: nothing is selected or clicked";
}

}  // namespace
