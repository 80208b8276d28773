// The control wrappers on a real dialog's controls: each member reaches its
// control with the message and the packing of its arguments that the
// control understands, read back through the control itself.
#include "mfc-window-support.h"

using namespace mfc_test;

namespace {

// Each test gets a modeless dialog made from template 130, and binds wrapper objects to the
// controls that the template created. TearDown goes in reverse: the dialog first, then the owner
// object lets go of its handle, and the base class destroys the owner window last.
class ControlsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    owner_object_.Attach(owner_);
    ASSERT_TRUE(dialog_.Create(130, &owner_object_));
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    owner_object_.Detach();
    WindowTest::TearDown();
  }
  template <class T>
  void bind(T& control, int id) {
    ASSERT_TRUE(control.SubclassDlgItem(id, &dialog_));
  }
  CWnd owner_object_;
  CDialog dialog_;
};

TEST_F(ControlsTest, ProgressBarRangesPositionsAndSteps) {
  CProgressCtrl bar;
  bind(bar, 1004);
  int low = 0, high = 0;
  bar.SetRange(5, 200);
  bar.GetRange(low, high);
  EXPECT_EQ(low, 5);
  EXPECT_EQ(high, 200);
  bar.SetRange32(-100, 1000000);
  bar.GetRange(low, high);
  EXPECT_EQ(low, -100) << "a 32-bit range keeps its sign";
  EXPECT_EQ(high, 1000000);
  // The first SetRange lifted the position from 0 to 5, and the wider range set afterwards left it
  // there.
  EXPECT_EQ(bar.SetPos(10), 5) << "the previous position (the first range's low end)";
  EXPECT_EQ(bar.SetStep(250), 10) << "the previous step";
  // StepIt and OffsetPos answer the position before the move: 10 + 250 gives 260, then 260 + 40
  // gives 300, far below the upper limit of 1000000.
  EXPECT_EQ(bar.StepIt(), 10);
  EXPECT_EQ(bar.GetPos(), 260);
  EXPECT_EQ(bar.OffsetPos(40), 260);
  EXPECT_EQ(bar.GetPos(), 300);
}

TEST_F(ControlsTest, IpAddressFieldsInTheirOrder) {
  CIPAddressCtrl address;
  bind(address, 1005);
  address.SetAddress(192, 168, 0, 10);
  DWORD value = 0;
  // The answer is the number of fields that are filled in: 4 here, and 0 once the address has been
  // cleared.
  EXPECT_EQ(address.GetAddress(value), 4);
  EXPECT_EQ(value, static_cast<DWORD>(MAKEIPADDRESS(192, 168, 0, 10)));
  BYTE a = 0, b = 0, c = 0, d = 0;
  address.GetAddress(a, b, c, d);
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{192, 168, 0, 10}));
  // The first field sits in the highest byte, so 0x0A000001 splits into 0x0A, 0, 0 and 1, which
  // reads 10.0.0.1.
  address.SetAddress(0x0A000001);
  address.GetAddress(a, b, c, d);
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{10, 0, 0, 1}));
  address.ClearAddress();
  EXPECT_TRUE(address.IsBlank());
  EXPECT_EQ(address.GetAddress(value), 0);
}

TEST_F(ControlsTest, EditLimitSelectionAndPasswordCharacter) {
  CEdit edit;
  bind(edit, 1001);
  edit.LimitText(3);
  EXPECT_EQ(edit.GetLimitText(), 3u);
  // Typed text names no target window, so the edit needs the focus first. With the limit at 3, the
  // "d" of "abcd" is dropped.
  edit.SetFocus();
  kemaro::platform::type_text(u"abcd");
  kemaro::platform::pump_until_idle();
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, u"abc");
  // The end is exclusive: 1 to 2 selects just the "b" of "abc".
  edit.SetSel(1, 2);
  int start = -1, end = -1;
  edit.GetSel(start, end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 2);
  edit.SetPasswordChar(u'#');
  EXPECT_EQ(edit.GetPasswordChar(), u'#');
  EXPECT_TRUE(edit.GetStyle() & ES_PASSWORD);
  edit.GetWindowText(text);
  EXPECT_EQ(text, u"abc") << "the program reads the real text";
  edit.SetPasswordChar(0);
  EXPECT_FALSE(edit.GetStyle() & ES_PASSWORD);
}

TEST_F(ControlsTest, ButtonsAndRadioGroups) {
  CButton keep;
  bind(keep, 1002);
  keep.SetCheck(BST_CHECKED);
  EXPECT_EQ(dialog_.IsDlgButtonChecked(1002), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(keep.GetCheck(), BST_CHECKED);
  EXPECT_EQ(dialog_.GetCheckedRadioButton(1010, 1012), 0) << "none checked yet";
  dialog_.CheckRadioButton(1010, 1012, 1011);
  EXPECT_EQ(dialog_.GetCheckedRadioButton(1010, 1012), 1011);
  // Nothing here unchecks 1011, so the group itself has to move the check when 1012 is clicked.
  kemaro::platform::click(GetDlgItem(dialog_.m_hWnd, 1012));
  kemaro::platform::pump_until_idle();
  EXPECT_EQ(dialog_.GetCheckedRadioButton(1010, 1012), 1012);
}

TEST_F(ControlsTest, StaticIconBitmapAndImageList) {
  CStatic icon;
  bind(icon, 1003);
  // Kept because SetIcon hands back the icon it replaces, which must be this one.
  HICON from_template = icon.GetIcon();
  EXPECT_NE(from_template, nullptr) << "the template's icon 163";
  HICON loaded = AfxGetApp()->LoadIcon(163);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(icon.SetIcon(loaded), from_template) << "the previous icon";
  EXPECT_EQ(icon.GetIcon(), loaded);

  CBitmap missing;
  EXPECT_FALSE(missing.LoadBitmap(4242));
  CImageList images;
  ASSERT_TRUE(images.Create(13, 13, ILC_COLOR24 | ILC_MASK, 4, 0));
  int index = 0;
  for (UINT id : {10301u, 10307u, 10308u, 10309u}) {
    // A fresh object for each pass, because a CBitmap that already holds a bitmap refuses to load
    // another.
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(id));
    EXPECT_FALSE(bitmap.LoadBitmap(id)) << "an object holds one bitmap";
    BITMAP info{};
    ASSERT_TRUE(bitmap.GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 13);
    // Add answers the new image's index, 0 to 3 over the four passes. Magenta is the colour that
    // the mask turns transparent.
    EXPECT_EQ(images.Add(&bitmap, RGB(255, 0, 255)), index++);
  }
  EXPECT_EQ(images.GetImageCount(), 4);
  images.SetBkColor(RGB(1, 2, 3));
  EXPECT_EQ(images.GetBkColor(), RGB(1, 2, 3));
  EXPECT_TRUE(images.Remove(1));
  EXPECT_EQ(images.GetImageCount(), 3);
  // An index of -1 removes all the images but keeps the list itself.
  EXPECT_TRUE(images.Remove(-1));
  EXPECT_EQ(images.GetImageCount(), 0);
  // Copied beforehand, so that the list can still be asked about after its object has dropped the
  // handle.
  HIMAGELIST handle = images.m_hImageList;
  images.DeleteImageList();
  EXPECT_EQ(ImageList_GetImageCount(handle), 0) << "destroyed with its object";
}

TEST_F(ControlsTest, ListColumnsItemsStatesAndHeader) {
  CListCtrl list;
  bind(list, 1006);
  EXPECT_EQ(list.InsertColumn(0, u"Printer", LVCFMT_LEFT, 90), 0);
  EXPECT_EQ(list.InsertColumn(1, u"Address", LVCFMT_LEFT, 110), 1);
  EXPECT_EQ(list.InsertItem(0, u"LP-1"), 0);
  // Inserting at 0 moves "LP-1" down to row 1, which is why the lines below address it there.
  EXPECT_EQ(list.InsertItem(0, u"LP-0"), 0) << "inserted before";
  EXPECT_TRUE(list.SetItemText(1, 1, u"192.168.0.7"));
  EXPECT_EQ(list.GetItemText(1, 0), u"LP-1");
  EXPECT_EQ(list.GetItemText(1, 1), u"192.168.0.7");
  // The state image number is stored one-based in bits 12 to 15 of the item state, so 3 becomes
  // 0x3000. The mask confines the change to those bits.
  EXPECT_TRUE(list.SetItemState(1, INDEXTOSTATEIMAGEMASK(3), LVIS_STATEIMAGEMASK));
  EXPECT_EQ(list.GetItemState(1, LVIS_STATEIMAGEMASK), static_cast<UINT>(INDEXTOSTATEIMAGEMASK(3)));
  EXPECT_TRUE(list.SetItemData(0, 77));
  EXPECT_EQ(list.GetItemData(0), 77u);

  CHeaderCtrl* header = list.GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetItemCount(), 2);
  HDITEMW item{};
  // The mask names the fields that GetItem is to fill in; here that is the width alone.
  item.mask = HDI_WIDTH;
  ASSERT_TRUE(header->GetItem(1, &item));
  EXPECT_EQ(item.cxy, 110);
  EXPECT_EQ(list.GetColumnWidth(0), 90);

  RECT first{}, second{};
  ASSERT_TRUE(list.GetItemRect(0, &first, LVIR_BOUNDS));
  ASSERT_TRUE(list.GetItemRect(1, &second, LVIR_BOUNDS));
  EXPECT_EQ(second.top, first.bottom) << "rows one under the other";
  EXPECT_EQ(list.GetTopIndex(), 0);
  EXPECT_GT(list.GetCountPerPage(), 0);

  CImageList a, b;
  ASSERT_TRUE(a.Create(13, 13, ILC_COLOR24, 1, 0));
  ASSERT_TRUE(b.Create(13, 13, ILC_COLOR24, 1, 0));
  EXPECT_EQ(list.SetImageList(&a, LVSIL_STATE), nullptr) << "no list before";
  // The previous list may come back in a temporary wrapper object, so the handles are compared and
  // not the object pointers.
  CImageList* previous = list.SetImageList(&b, LVSIL_STATE);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(previous->m_hImageList, a.m_hImageList);
  EXPECT_EQ(list.GetImageList(LVSIL_STATE)->m_hImageList, b.m_hImageList);
  // Unhooks b before it goes out of scope, so that the control is not left with the handle of a
  // destroyed list.
  list.SetImageList(nullptr, LVSIL_STATE);
  // Deletes the temporary wrappers, so `previous` must not be used from here on. The image list
  // behind it belongs to `a` and has to survive.
  CWnd::DeleteTempMap();
  EXPECT_EQ(a.GetImageCount(), 0) << "the temporary object left the list alone";
  EXPECT_NE(a.m_hImageList, nullptr);

  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
}

}  // namespace
