// The graphic objects, image lists and control wrappers: each member is the
// control's message (or the image list function) it stands for.
#include "mfc/mfc-module-state.h"
#include "win/mfc.h"

using kemaro::mfc::thread_state;

// ---- graphic objects ---------------------------------------------------------------------------

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
  // An object that already holds a handle refuses a new one, as overwriting it would lose the only
  // record of the old handle. A null handle is refused too, which lets callers pass a failed load
  // straight in and get FALSE.
  if (m_hObject || !hObject) return FALSE;
  m_hObject = hObject;
  return TRUE;
}

// Gives up the handle without deleting it; from here on the caller is responsible for it.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach runs first, so the wrapper is already empty when the system deletes the object and no
  // stale handle stays behind, even if the deletion fails.
  return ::DeleteObject(Detach());
}

// The numeric id is packed into a pointer-sized value, the form in which the resource functions
// accept an id in place of a name.
BOOL CBitmap::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCEW(nIDResource)); }

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName) {
  // Checked before loading: Attach would also refuse, but by then a new bitmap would exist with
  // nobody holding its handle.
  if (m_hObject) return FALSE;
  return Attach(::LoadBitmapW(AfxGetResourceHandle(), lpszResourceName));
}

// The result is the number of bytes written to the structure, or 0 on failure, not a plain TRUE or
// FALSE.
int CBitmap::GetBitmap(BITMAP* pBitMap) const { return ::GetObjectW(m_hObject, sizeof(BITMAP), pBitMap); }

// ---- image lists ---------------------------------------------------------------------------------

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
  // Creating over an existing list would leak it; call DeleteImageList or Detach first.
  if (m_hImageList) return FALSE;
  m_hImageList = ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
  return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  // As with the graphic objects, the member is cleared before the list is destroyed, so a second
  // call finds null and returns FALSE.
  return ImageList_Destroy(Detach());
}

BOOL CImageList::Attach(HIMAGELIST hImageList) {
  if (m_hImageList || !hImageList) return FALSE;
  m_hImageList = hImageList;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return list;
}

// Returns a wrapper for a handle that has no CImageList at hand. Wrappers are kept in a map of the
// calling thread, so asking twice for the same handle on one thread gives the same object. The map
// keeps the pointer, so callers must not delete it.
CImageList* CImageList::FromHandle(HIMAGELIST hImageList) {
  if (!hImageList) return nullptr;
  auto& lists = thread_state().temporary_image_lists;
  auto it = lists.find(hImageList);
  if (it != lists.end()) return it->second;
  auto* list = new CImageList;
  // The handle is set directly, and the entry is stored under it so that the next lookup finds
  // this wrapper.
  list->m_hImageList = hImageList;
  lists.emplace(hImageList, list);
  return list;
}

// Pixels of colour crMask become the transparent part. A bitmap wider than one image adds several,
// and the result is the index of the first, or -1 on failure.
int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
  if (!pbmImage) return -1;
  return ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(pbmImage->m_hObject), crMask);
}

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask) {
  if (!pbmImage) return -1;
  // Without a mask bitmap a null handle is passed on; the mask is optional for this function.
  return ImageList_Add(m_hImageList, static_cast<HBITMAP>(pbmImage->m_hObject),
                       pbmMask ? static_cast<HBITMAP>(pbmMask->m_hObject) : nullptr);
}

// Index -1 tells ImageList_ReplaceIcon to append the icon instead of replacing an existing image.
int CImageList::Add(HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, -1, hIcon); }
BOOL CImageList::Remove(int nImage) { return ImageList_Remove(m_hImageList, nImage); }
COLORREF CImageList::SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
COLORREF CImageList::GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
BOOL CImageList::Draw(HDC hdc, int nImage, POINT pt, UINT nStyle) {
  return ImageList_Draw(m_hImageList, nImage, hdc, pt.x, pt.y, nStyle);
}

// ---- standard controls ---------------------------------------------------------------------------

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // WS_CHILD is added here, as in the other Create members below, so callers need to give only the
  // remaining styles. WS_VISIBLE is not added, so a caller who wants the control shown at once
  // must pass it.
  return CreateEx(0, u"Static", lpszText, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
HICON CStatic::SetIcon(HICON hIcon) {
  // The result is the icon that was set before, or null if there was none.
  return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
}
HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON, 0, 0)); }
HBITMAP CStatic::SetBitmap(HBITMAP hBitmap) {
  // STM_SETIMAGE serves several image kinds: wParam names the kind and lParam carries the handle.
  // The previous image's handle comes back.
  return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, u"Button", lpszCaption, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
void CButton::SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(bHighlight)); }
// The low 16 bits of the window style hold the button's own BS_ styles; the high 16 bits hold the
// general WS_ styles and are masked off.
UINT CButton::GetButtonStyle() const { return static_cast<UINT>(GetStyle() & 0xFFFF); }
void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) {
  // Only the low word is sent, so WS_ bits in nStyle are dropped. bRedraw travels in lParam and
  // asks for an immediate repaint.
  SendMessage(BM_SETSTYLE, nStyle & 0xFFFF, static_cast<LPARAM>(bRedraw));
}

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, u"Edit", u"", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
void CEdit::LimitText(int nChars) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nChars)); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
// Selects from nStartChar up to, but not including, nEndChar. The pair 0 and -1 selects the whole
// text, and a start of -1 removes the selection.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
  SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), static_cast<LPARAM>(nEndChar));
  // EM_SETSEL alone does not scroll, so the caret needs its own message to come into view.
  if (!bNoScroll) SendMessage(EM_SCROLLCARET);
}
void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll) {
  // Each half is widened through short to keep its sign. For 0xFFFF0000 the low word gives start 0
  // and the high word 0xFFFF gives end -1, which selects everything; without the short it would be
  // 65535.
  SetSel(static_cast<int>(static_cast<short>(LOWORD(dwSelection))), static_cast<int>(static_cast<short>(HIWORD(dwSelection))),
         bNoScroll);
}
void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  DWORD start = 0, end = 0;
  // The positions come back through the two pointers at full 32-bit width, which the packed return
  // value of EM_GETSEL cannot offer.
  SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  nStartChar = static_cast<int>(start);
  nEndChar = static_cast<int>(end);
}
// Packs the start into the low word and the end into the high word, so it suits only positions
// that fit in 16 bits; use the two-reference form for longer text.
DWORD CEdit::GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
void CEdit::SetPasswordChar(TCHAR ch) { SendMessage(EM_SETPASSWORDCHAR, static_cast<WPARAM>(ch)); }
TCHAR CEdit::GetPasswordChar() const { return static_cast<TCHAR>(SendMessage(EM_GETPASSWORDCHAR)); }
void CEdit::ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo) {
  // With nothing selected, the text is inserted at the caret. bCanUndo decides whether the user
  // can undo the replacement.
  SendMessage(EM_REPLACESEL, static_cast<WPARAM>(bCanUndo), reinterpret_cast<LPARAM>(lpszNewText));
}
BOOL CEdit::SetReadOnly(BOOL bReadOnly) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly)); }
int CEdit::GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }

// ---- common controls ---------------------------------------------------------------------------

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, PROGRESS_CLASSW, u"", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
void CProgressCtrl::SetRange(short nLower, short nUpper) {
  // Both limits share one lParam, lower in the low word and upper in the high word, so each has 16
  // bits. SetRange32 sends them in separate parameters.
  SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(nLower), static_cast<WORD>(nUpper)));
}
void CProgressCtrl::SetRange32(int nLower, int nUpper) {
  SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), static_cast<LPARAM>(nUpper));
}
void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  PBRANGE range{};
  // The FALSE in wParam affects only which limit the message returns, and that is ignored here;
  // both limits are read from the structure.
  SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  nLower = range.iLow;
  nUpper = range.iHigh;
}
// The result is the position before the change, not the new one; OffsetPos and StepIt report the
// old position in the same way.
int CProgressCtrl::SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
int CProgressCtrl::GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
int CProgressCtrl::OffsetPos(int nPos) {
  return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos)));
}
// Sets the amount by which StepIt advances and returns the previous step.
int CProgressCtrl::SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep))); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }

BOOL CIPAddressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, WC_IPADDRESSW, u"", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}
void CIPAddressCtrl::SetAddress(DWORD dwAddress) { SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(dwAddress)); }
void CIPAddressCtrl::SetAddress(BYTE nField0, BYTE nField1, BYTE nField2, BYTE nField3) {
  // The first field goes into the highest byte: 192, 168, 0, 1 becomes 0xC0A80001. This is host
  // order, so a socket address needs htonl first.
  SetAddress(static_cast<DWORD>(MAKEIPADDRESS(nField0, nField1, nField2, nField3)));
}
int CIPAddressCtrl::GetAddress(DWORD& dwAddress) const {
  // Returns how many of the four fields are filled in; the address itself goes to dwAddress. A
  // result below 4 means the user has left something blank.
  return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&dwAddress)));
}
int CIPAddressCtrl::GetAddress(BYTE& nField0, BYTE& nField1, BYTE& nField2, BYTE& nField3) const {
  // Starts at zero so the fields below have defined values even if the message writes nothing.
  DWORD address = 0;
  int fields = GetAddress(address);
  // Undoes the packing of SetAddress, highest byte first: 0xC0A80001 yields 192, 168, 0, 1.
  nField0 = static_cast<BYTE>(FIRST_IPADDRESS(address));
  nField1 = static_cast<BYTE>(SECOND_IPADDRESS(address));
  nField2 = static_cast<BYTE>(THIRD_IPADDRESS(address));
  nField3 = static_cast<BYTE>(FOURTH_IPADDRESS(address));
  return fields;
}
void CIPAddressCtrl::ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
BOOL CIPAddressCtrl::IsBlank() const { return static_cast<BOOL>(SendMessage(IPM_ISBLANK)); }

int CHeaderCtrl::GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
BOOL CHeaderCtrl::GetItem(int nPos, HDITEMW* pHeaderItem) const {
  // The caller sets the structure's mask beforehand to say which members to fetch, and supplies a
  // buffer when it asks for text.
  return static_cast<BOOL>(SendMessage(HDM_GETITEMW, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)));
}
BOOL CHeaderCtrl::SetItem(int nPos, HDITEMW* pHeaderItem) {
  return static_cast<BOOL>(SendMessage(HDM_SETITEMW, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)));
}

// ---- list control ---------------------------------------------------------------------------------

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CreateEx(0, WC_LISTVIEWW, u"", dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

// Fills a column description from separate arguments and hands it to the overload below. A width
// or subitem of -1 means "not given": its mask bit stays clear, so the control ignores that
// member.
int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_FMT;
  column.fmt = nFormat;
  // The structure has one non-const text pointer for both reading and writing; inserting only
  // reads it, hence the cast.
  column.pszText = const_cast<LPWSTR>(lpszColumnHeading);
  if (nWidth != -1) {
    column.mask |= LVCF_WIDTH;
    column.cx = nWidth;
  }
  if (nSubItem != -1) {
    column.mask |= LVCF_SUBITEM;
    column.iSubItem = nSubItem;
  }
  return InsertColumn(nCol, &column);
}

int CListCtrl::InsertColumn(int nCol, const LVCOLUMNW* pColumn) {
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)));
}
BOOL CListCtrl::DeleteColumn(int nCol) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol))); }
BOOL CListCtrl::SetColumnWidth(int nCol, int cx) {
  // The width travels in the low word, so only 16 bits of cx are sent: the special value -1 (fit
  // to contents) goes out as 0xFFFF.
  return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0)));
}
int CListCtrl::GetColumnWidth(int nCol) const {
  return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol)));
}

int CListCtrl::InsertItem(const LVITEMW* pItem) {
  // Returns the index the item really got, or -1 on failure. In a sorted list it can differ from
  // the requested one, so use the result in later calls.
  return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
}
int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
  // Only the text bit is set, so the zeros for state, image and lParam are placeholders that the
  // control does not read.
  return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0);
}
int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}
int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam) {
  // All the fields are filled, but nMask decides which count. The subitem stays 0, as an insertion
  // has to; further columns are filled with SetItemText.
  LVITEMW item{};
  item.mask = nMask;
  item.iItem = nItem;
  item.pszText = const_cast<LPWSTR>(lpszItem);
  item.state = nState;
  item.stateMask = nStateMask;
  item.iImage = nImage;
  item.lParam = lParam;
  return InsertItem(&item);
}
BOOL CListCtrl::DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem))); }
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
int CListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
  LVITEMW item{};
  // The item index goes in wParam, so the structure needs only the subitem and the text; this
  // message does not look at the mask.
  item.iSubItem = nSubItem;
  item.pszText = const_cast<LPWSTR>(lpszText);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // Grows the buffer until the text fits.
  for (int size = 256;; size *= 2) {
    std::u16string buffer(static_cast<size_t>(size), u'\0');
    LVITEMW item{};
    item.iSubItem = nSubItem;
    item.pszText = buffer.data();
    item.cchTextMax = size;
    int length = static_cast<int>(
        SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
    // A length of size - 1 may mean the text was cut off, so 255 characters in the first buffer of
    // 256 lead to another try with 512. At 1 << 20 characters the loop stops and returns what it
    // has, possibly shortened, so it always ends.
    if (length < size - 1 || size >= (1 << 20)) return CString(buffer.c_str());
  }
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEMW item{};
  item.state = nState;
  // Only the bits in stateMask change. To clear a state, pass its bit in nMask and 0 in nState:
  // LVIS_SELECTED with 0 deselects. An item index of -1 applies the change to every item.
  item.stateMask = nMask;
  return SetItemState(nItem, &item);
}
BOOL CListCtrl::SetItemState(int nItem, LVITEMW* pItem) {
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pItem)));
}
UINT CListCtrl::GetItemState(int nItem, UINT nMask) const {
  // The result holds only the state bits asked for in nMask.
  return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nMask)));
}
BOOL CListCtrl::GetItem(LVITEMW* pItem) const {
  // The item and subitem are named inside the structure, not in wParam, so the caller fills them
  // and the mask before the call.
  return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
}
BOOL CListCtrl::SetItem(const LVITEMW* pItem) {
  return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(pItem)));
}
BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  LVITEMW item{};
  // With just this bit in the mask, the item's text, image and state stay as they are.
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  item.lParam = static_cast<LPARAM>(dwData);
  return SetItem(&item);
}
DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  // A failed lookup gives 0, which looks the same as a stored value of 0.
  return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}
int CListCtrl::GetNextItem(int nItem, int nFlags) const {
  // The search begins after nItem, so -1 starts at the top and includes item 0. To visit each
  // selected item, pass the last result back with LVNI_SELECTED until -1 comes back.
  return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  // A null pImageList sends a null handle, which takes the current list off the control. The reply
  // is the handle of the list used before.
  auto previous = reinterpret_cast<HIMAGELIST>(SendMessage(
      LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
      reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr)));
  // The previous list comes back as the thread's shared wrapper for its handle, not necessarily
  // the CImageList object that was once passed in; with no previous list the result is null.
  return CImageList::FromHandle(previous);
}
CImageList* CListCtrl::GetImageList(int nImageListType) const {
  return CImageList::FromHandle(
      reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(nImageListType))));
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
  if (!lpRect) return FALSE;
  // The rectangle is input as well as output: left carries the code for the wanted part
  // (LVIR_BOUNDS, for example) and is overwritten by the answer.
  lpRect->left = static_cast<LONG>(nCode);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}
BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, RECT& ref) const {
  // As in GetItemRect, the request travels in the rectangle: top holds the subitem, counted from
  // 1, and left the wanted area. Both must be set before every call, as the answer replaces them.
  ref.top = iSubItem;
  ref.left = nArea;
  return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(&ref)));
}
int CListCtrl::GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
int CListCtrl::GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK) {
  // With bPartialOK set, an item that is already partly visible causes no scrolling.
  return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOK));
}
CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  // The header is a child window that the list creates itself, so its handle is asked for and then
  // wrapped as a CHeaderCtrl.
  return kemaro::mfc::window_as<CHeaderCtrl>(reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)));
}
DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle) {
  // The mask in wParam is 0, which means that all extended styles are replaced. To add one,
  // combine it with GetExtendedStyle first. The previous styles are returned.
  return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
}
DWORD CListCtrl::GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
int CListCtrl::HitTest(POINT pt, UINT* pFlags) const {
  LVHITTESTINFO info{};
  info.pt = pt;
  // The point is in client coordinates of the list. The result is -1 when no item lies there, and
  // the flags then still tell where the point fell.
  int item = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (pFlags) *pFlags = info.flags;
  return item;
}
