// The tree view driven as a person would: clicks on items and on their
// buttons, double clicks, arrow keys; and by the messages an owner sends.
// Messages expand silently; a person's expanding is asked about and told.
#include <cstring>

#include "notify-test-support.h"

using kemaro::platform::click_at;
using kemaro::platform::double_click_at;
using kemaro::platform::press_key;

namespace {

using Lines = std::vector<std::string>;

// Drives a tree view with the messages an owner sends and the input a person gives, and compares
// its notifications with exact lists of text. Every test begins with fill, because the other
// helpers send to the tree_ it creates. The items go in through add, which files each handle in
// items_ under its label; describe_ reads that map backwards through name, so expected lines can
// speak of "P1.a" and not of handle values. Calls to take between actions leave each comparison
// with only the lines of the latest action.
class TreeViewTest : public commctl_test::NotifyTest {
 protected:
  void SetUp() override {
    NotifyTest::SetUp();
    describe_ = [this](const NMHDR* hdr) -> std::string {
      // The cast pointer may be read only in the TVN_ cases. NM_CLICK and NM_DBLCLK carry a plain
      // NMHDR, with no item fields behind it.
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(hdr);
      switch (hdr->code) {
        case TVN_SELCHANGINGW:
          return "TVN_SELCHANGING " + name(nm->itemOld.hItem) + "->" + name(nm->itemNew.hItem) + " by " +
                 std::to_string(nm->action);
        case TVN_SELCHANGEDW:
          return "TVN_SELCHANGED " + name(nm->itemOld.hItem) + "->" + name(nm->itemNew.hItem) + " by " +
                 std::to_string(nm->action);
        case TVN_ITEMEXPANDINGW:
          return "TVN_ITEMEXPANDING " + name(nm->itemNew.hItem) + " " + std::to_string(nm->action);
        case TVN_ITEMEXPANDEDW:
          return "TVN_ITEMEXPANDED " + name(nm->itemNew.hItem) + " " + std::to_string(nm->action);
        case TVN_DELETEITEMW: return "TVN_DELETEITEM " + name(nm->itemOld.hItem);
        case NM_CLICK: return "NM_CLICK";
        case NM_DBLCLK: return "NM_DBLCLK";
        default: return "";
      }
    };
  }
  // Searches the map by value. A null handle gives "none" and one that was not filed gives "?".
  // Entries stay in items_ after their item is deleted, which is how a TVN_DELETEITEM line can
  // still name its item.
  std::string name(HTREEITEM h) {
    for (const auto& [n, item] : items_) {
      if (item == h) return n;
    }
    return h ? "?" : "none";
  }
  HTREEITEM add(const std::string& label, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
    std::u16string text(label.begin(), label.end());
    TVINSERTSTRUCTW in{};
    in.hParent = parent;
    in.hInsertAfter = after;
    in.item.mask = TVIF_TEXT | TVIF_PARAM;
    in.item.pszText = reinterpret_cast<LPWSTR>(text.data());
    // The number of items filed so far serves as lParam: P0 gets 0, P0.a gets 1, P0.b gets 2 and
    // P1 gets 3. Tests that read lParam back depend on this order of insertion.
    in.item.lParam = static_cast<LPARAM>(items_.size());
    auto h = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
    EXPECT_NE(h, nullptr) << label;
    items_[label] = h;
    return h;
  }
  // Printers, each with its ports: "P0" with "P0.a", "P0.b", ...
  void fill(int printers, DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS) {
    tree_ = make(WC_TREEVIEWW, u"", style | WS_TABSTOP, 900, RECT{10, 10, 210, 170}, WS_EX_CLIENTEDGE);
    for (int p = 0; p < printers; ++p) {
      const std::string printer = "P" + std::to_string(p);
      HTREEITEM h = add(printer);
      add(printer + ".a", h);
      add(printer + ".b", h);
    }
    // Drops whatever was recorded while the tree was built, so that a test's first take holds only
    // its own lines.
    take();
  }
  RECT rect_of(HTREEITEM h, bool text_only) {
    RECT r{};
    // TVM_GETITEMRECT takes its input in the output buffer: the handle must lie at the start of
    // the RECT, and the answer then overwrites it.
    std::memcpy(&r, &h, sizeof h);
    EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, text_only, reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  // The default null handle is for flags that need no starting item, such as TVGN_ROOT, TVGN_CARET
  // and TVGN_FIRSTVISIBLE.
  HTREEITEM next(UINT flag, HTREEITEM h = nullptr) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, flag, reinterpret_cast<LPARAM>(h)));
  }
  UINT state(HTREEITEM h) {
    return static_cast<UINT>(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(h), 0xFFFF));
  }
  HWND tree_ = nullptr;
  std::map<std::string, HTREEITEM> items_;
};

TEST_F(TreeViewTest, MessagesBuildTheTreeAndExpandItSilently) {
  fill(3);
  // Three printers with two ports each make 3 * 3 = 9 items; the count takes in the children of
  // collapsed items.
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 9);
  EXPECT_EQ(next(TVGN_ROOT), items_["P0"]);
  EXPECT_EQ(next(TVGN_NEXT, items_["P0"]), items_["P1"]);
  EXPECT_EQ(next(TVGN_CHILD, items_["P1"]), items_["P1.a"]);
  EXPECT_EQ(next(TVGN_PARENT, items_["P1.b"]), items_["P1"]);
  EXPECT_EQ(next(TVGN_PARENT, items_["P1"]), nullptr);
  EXPECT_EQ(next(TVGN_NEXTVISIBLE, items_["P0"]), items_["P1"]) << "children of a collapsed item are hidden";
  EXPECT_TRUE(SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(items_["P0"])));
  EXPECT_TRUE(take().empty()) << "TVM_EXPAND notifies nothing";
  EXPECT_EQ(next(TVGN_NEXTVISIBLE, items_["P0"]), items_["P0.a"]);
  EXPECT_TRUE(state(items_["P0"]) & TVIS_EXPANDED);
  // The text and state read back through TVM_GETITEMW.
  wchar_t text[16] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE | TVIF_PARAM;
  item.hItem = items_["P0.b"];
  item.pszText = reinterpret_cast<LPWSTR>(text);
  item.cchTextMax = 16;
  item.stateMask = TVIS_EXPANDED;
  ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"P0.b");
  EXPECT_EQ(item.lParam, 2);
  // Insertion after a given sibling, and first.
  add("P0.first", items_["P0"], TVI_FIRST);
  add("P0.mid", items_["P0"], items_["P0.a"]);
  // The children of P0 should now run P0.first, P0.a, P0.mid, P0.b; the three checks walk the
  // links that the two insertions changed.
  EXPECT_EQ(next(TVGN_CHILD, items_["P0"]), items_["P0.first"]);
  EXPECT_EQ(next(TVGN_NEXT, items_["P0.a"]), items_["P0.mid"]);
  EXPECT_EQ(next(TVGN_NEXT, items_["P0.mid"]), items_["P0.b"]);
}

TEST_F(TreeViewTest, HandlesStayValidUntilTheirItemIsDeleted) {
  fill(2);
  HTREEITEM kept = items_["P1.a"];
  HTREEITEM gone = items_["P0"];
  EXPECT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(gone)));
  // Children are reported before their parent and the last child first, so the owner hears of P0
  // only after its ports. Of 6 items 3 remain.
  EXPECT_EQ(take(), (Lines{"TVN_DELETEITEM P0.b", "TVN_DELETEITEM P0.a", "TVN_DELETEITEM P0"}));
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(next(TVGN_PARENT, kept), items_["P1"]) << "other handles still work";
  TVITEMW item{};
  item.mask = TVIF_HANDLE | TVIF_PARAM;
  item.hItem = gone;
  EXPECT_FALSE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) << "a deleted handle";
  item.hItem = reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(0x1234));
  EXPECT_FALSE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) << "a forged handle";
  HTREEITEM fresh = add("P2");
  EXPECT_NE(fresh, gone) << "a handle is not given out again";
  // TVI_ROOT is no item's handle; deleting it empties the tree, here P1 with its two ports and the
  // new P2.
  EXPECT_TRUE(SendMessageW(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(SendMessageW(tree_, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(next(TVGN_ROOT), nullptr);
}

TEST_F(TreeViewTest, FirstVisibleScrollsTheItemToTheTop) {
  fill(20);
  const int page = static_cast<int>(SendMessageW(tree_, TVM_GETVISIBLECOUNT, 0, 0));
  // The 20 collapsed printers must overflow the view, or there would be nothing to scroll and the
  // checks below would mean nothing.
  ASSERT_GT(page, 3);
  ASSERT_LT(page, 20);
  EXPECT_EQ(next(TVGN_FIRSTVISIBLE), items_["P0"]);
  EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(items_["P5"])));
  EXPECT_EQ(next(TVGN_FIRSTVISIBLE), items_["P5"]);
  const RECT r = rect_of(items_["P5"], false);
  EXPECT_EQ(r.top, 0) << "the item is the top row";
  EXPECT_TRUE(take().empty()) << "scrolling selects nothing";
  EXPECT_EQ(next(TVGN_CARET), nullptr);
  // An item inside a collapsed one: its parent opens and it goes on top.
  EXPECT_TRUE(SendMessageW(tree_, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(items_["P7.b"])));
  EXPECT_EQ(next(TVGN_FIRSTVISIBLE), items_["P7.b"]);
  EXPECT_TRUE(state(items_["P7"]) & TVIS_EXPANDED);
}

TEST_F(TreeViewTest, APersonClicksSelectsAndExpands) {
  fill(3);
  // One action and the exact notifications it must cause, order included. A line too many fails
  // the step just as a missing one does.
  struct Step {
    const char* name;
    std::function<void()> act;
    Lines want;
  };
  const RECT p1 = rect_of(items_["P1"], true);
  const POINT p1_label = commctl_test::centre(p1);
  // Integer division makes 19 / 2 equal 9, so the point lies 10 pixels left of the label: with
  // p1.left at 50 it is x = 40. Both points are worked out once and stay right because P0, the
  // only item above P1, is never expanded here.
  const POINT p1_button{p1.left - 19 / 2 - 1, p1_label.y};
  const std::string mouse = std::to_string(TVC_BYMOUSE), keys = std::to_string(TVC_BYKEYBOARD);
  const std::string open = std::to_string(TVE_EXPAND), shut = std::to_string(TVE_COLLAPSE);
  // The steps build on each other and cannot be reordered. The double click expands only because
  // the step before it collapsed P1, and it reports no selection change because P1 is already
  // selected. press_key names no window, so the key steps rely on the earlier clicks having given
  // the tree the focus.
  const Step steps[] = {
      {"click on a label selects", [&] { click_at(tree_, p1_label); },
       {"TVN_SELCHANGING none->P1 by " + mouse, "TVN_SELCHANGED none->P1 by " + mouse, "NM_CLICK"}},
      {"click on the button expands", [&] { click_at(tree_, p1_button); },
       {"TVN_ITEMEXPANDING P1 " + open, "TVN_ITEMEXPANDED P1 " + open, "NM_CLICK"}},
      {"down goes into the children", [&] { press_key(VK_DOWN); },
       {"TVN_SELCHANGING P1->P1.a by " + keys, "TVN_SELCHANGED P1->P1.a by " + keys}},
      {"left goes to the parent", [&] { press_key(VK_LEFT); },
       {"TVN_SELCHANGING P1.a->P1 by " + keys, "TVN_SELCHANGED P1.a->P1 by " + keys}},
      {"left again collapses", [&] { press_key(VK_LEFT); },
       {"TVN_ITEMEXPANDING P1 " + shut, "TVN_ITEMEXPANDED P1 " + shut}},
      {"a double click toggles", [&] { double_click_at(tree_, p1_label); },
       {"NM_CLICK", "NM_DBLCLK", "TVN_ITEMEXPANDING P1 " + open, "TVN_ITEMEXPANDED P1 " + open}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(take(), step.want);
  }
  // A refused change keeps what was.
  answers_[TVN_SELCHANGINGW] = TRUE;
  // Answering TRUE to the "-ING" notifications vetoes the change. The click on P0 would otherwise
  // move the selection, and the one on P1's button would collapse P1, which the double click left
  // open.
  answers_[TVN_ITEMEXPANDINGW] = TRUE;
  click_at(tree_, commctl_test::centre(rect_of(items_["P0"], true)));
  click_at(tree_, p1_button);
  // Only the resulting state is checked from here, so the lines of the refused attempts are
  // dropped.
  take();
  EXPECT_EQ(next(TVGN_CARET), items_["P1"]);
  EXPECT_TRUE(state(items_["P1"]) & TVIS_EXPANDED);
}

TEST_F(TreeViewTest, CollapsingMovesAHiddenSelectionUp) {
  fill(2);
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items_["P0.b"]));
  const std::string unknown = std::to_string(TVC_UNKNOWN);
  // The selection was set by a message, so the action is TVC_UNKNOWN. P0 opens to show P0.b, yet
  // no expanding line appears, as the exact list proves.
  EXPECT_EQ(take(), (Lines{"TVN_SELCHANGING none->P0.b by " + unknown, "TVN_SELCHANGED none->P0.b by " + unknown}));
  EXPECT_TRUE(state(items_["P0"]) & TVIS_EXPANDED) << "selecting shows the item";
  SendMessageW(tree_, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(items_["P0"]));
  // Collapsing by message is silent too, but the selection it moves from the hidden P0.b to P0 is
  // reported like any other change.
  EXPECT_EQ(take(), (Lines{"TVN_SELCHANGING P0.b->P0 by " + unknown, "TVN_SELCHANGED P0.b->P0 by " + unknown}));
  EXPECT_EQ(next(TVGN_CARET), items_["P0"]);
  TVHITTESTINFO hit{};
  // With P0 collapsed P1 has moved up, so its rectangle is asked for afresh before the point is
  // tested.
  hit.pt = commctl_test::centre(rect_of(items_["P1"], true));
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))),
            items_["P1"]);
  EXPECT_EQ(hit.flags, static_cast<UINT>(TVHT_ONITEMLABEL));
}

}  // namespace
