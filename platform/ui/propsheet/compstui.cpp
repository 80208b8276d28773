// compstui.dll, the common property sheet host. CommonPropertySheetUIW
// calls the caller's PFNPROPSHEETUI with, in order:
//
//   PROPSHEETUI_REASON_INIT            lParam = the caller's lParam; the
//                                      callback adds its pages (and further
//                                      callbacks, which get their own INIT)
//   PROPSHEETUI_REASON_GET_INFO_HEADER lParam = the PROPSHEETUI_INFO_HEADER
//                                      that decides the sheet
//   (the sheet, modal, owned by the header's window)
//   PROPSHEETUI_REASON_SET_RESULT      whenever a page's code calls
//                                      CPSFUNC_SET_RESULT (synchronously;
//                                      the answer is the callback's)
//   PROPSHEETUI_REASON_DESTROY         after the sheet closed, the added
//                                      callbacks first
//
// and then hands back the root callback's PROPSHEETUI_INFO.Result. An INIT
// that fails (an answer <= 0) shows no sheet; the callback still gets its
// DESTROY, as on Windows.
#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/utf.h"
#include "modules/system-modules.h"
#include "ui/propsheet/propsheet-internal.h"
#include "win/base.h"
#include "win/compstui.h"
#include "win/errors.h"
#include "win/resources.h"

namespace kemaro::platform::ui::propsheet {
namespace {

// A node of the host's tree: a callback with the pages and callbacks it
// added, or one page.
struct Node {
  // Null for the root alone, which is how CPSFUNC_DELETE_HCOMPROPSHEET recognises the one node it
  // must refuse.
  Node* parent = nullptr;
  // Null on a page node; owner_of climbs past nodes without a callback.
  PFNPROPSHEETUI callback = nullptr;
  // The callback gets a pointer to this same record for every reason, so a Result it stores in one
  // call is still there in the next.
  PROPSHEETUI_INFO info{};
  // Null on callback nodes, and cleared on page nodes just before the sheet opens, when the sheet
  // takes over the pages.
  HPROPSHEETPAGE page = nullptr;
  // Node addresses serve as the handles given to callbacks. Holding the nodes through unique_ptr
  // keeps those addresses stable while the vector grows.
  std::vector<std::unique_ptr<Node>> children;
  // True from a successful INIT until DESTROY is sent. It gates SET_RESULT and keeps DESTROY from
  // being sent twice.
  bool initialised = false;
};

// The addresses of the nodes that may currently be used as handles. A handle is looked up here
// before it is dereferenced.
struct Nodes {
  std::mutex lock;
  std::set<const Node*> live;
};
Nodes& nodes() {
  // Allocated once and never freed, so the table stays usable while static destructors run.
  static auto* n = new Nodes;
  return *n;
}

void enlist(const Node* node) {
  std::lock_guard guard(nodes().lock);
  nodes().live.insert(node);
}
void delist(const Node* node) {
  std::lock_guard guard(nodes().lock);
  nodes().live.erase(node);
}
// Compares the handle as a bare address, so a stale or foreign value yields null without being
// read. The lock covers the lookup only.
Node* checked(HANDLE handle) {
  std::lock_guard guard(nodes().lock);
  auto* node = static_cast<Node*>(handle);
  return nodes().live.count(node) ? node : nullptr;
}

// The callback node a handle belongs to (a page belongs to its adder).
Node* owner_of(Node* node) {
  while (node && !node->callback) node = node->parent;
  return node;
}

LONG_PTR CALLBACK host_function(HANDLE handle, UINT function, LPARAM lparam1, LPARAM lparam2);

// Changes Reason and leaves the rest of the info record as the callback last left it.
LONG call(Node& node, WORD reason, LPARAM lparam) {
  node.info.Reason = reason;
  return node.callback(&node.info, lparam);
}

// The child is enlisted before it is returned, because a callback node's INIT already passes the
// child's own handle back to host_function.
Node* add_child(Node& parent) {
  parent.children.push_back(std::make_unique<Node>());
  Node* child = parent.children.back().get();
  child->parent = &parent;
  enlist(child);
  return child;
}

// Delists the whole subtree and destroys the pages it still holds, then frees it. It sends no
// DESTROY, so destroy_tree has to run first for initialised callbacks.
void remove_child(Node& parent, Node* child) {
  auto it = std::find_if(parent.children.begin(), parent.children.end(),
                         [&](const std::unique_ptr<Node>& c) { return c.get() == child; });
  if (it == parent.children.end()) return;
  std::vector<Node*> stack{child};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    delist(n);
    // The handle may already have been destroyed elsewhere, hence the check against the live
    // pages.
    if (n->page && page_alive(n->page)) DestroyPropertySheetPage(n->page);
    for (auto& c : n->children) stack.push_back(c.get());
  }
  parent.children.erase(it);
}

// Resets the whole record, so Result starts at zero. The node's own address becomes hComPropSheet,
// the handle the callback passes to host_function.
void prepare(Node& node, LPARAM init) {
  node.info = PROPSHEETUI_INFO{};
  node.info.cbSize = sizeof(PROPSHEETUI_INFO);
  node.info.Version = PROPSHEETUI_INFO_VERSION;
  node.info.Flags = PSUIINFO_UNICODE;
  node.info.hComPropSheet = &node;
  node.info.pfnComPropSheet = host_function;
  node.info.lParamInit = init;
}

// INIT of a callback node; false when it fails (it then got its DESTROY).
bool initialise(Node& node, LPARAM init) {
  prepare(node, init);
  const LONG answer = call(node, PROPSHEETUI_REASON_INIT, init);
  node.initialised = answer > 0;
  // Sent directly because initialised is false here, and destroy_tree skips such a node.
  if (!node.initialised) call(node, PROPSHEETUI_REASON_DESTROY, 0);
  return node.initialised;
}

// Walks depth first in the order things were added. This order is the page order of the sheet and
// the basis of the start page index, so both must use this function.
void collect_pages(const Node& node, std::vector<HPROPSHEETPAGE>& out) {
  for (const auto& child : node.children) {
    if (child->page) out.push_back(child->page);
    collect_pages(*child, out);
  }
}

// Counts the pages below the node, not the node itself, so a page's handle gives 0.
size_t count_pages(const Node& node) {
  std::vector<HPROPSHEETPAGE> pages;
  collect_pages(node, pages);
  return pages.size();
}

// DESTROY to every initialised callback, the added ones first.
void destroy_tree(Node& node, LPARAM closed_ok) {
  for (auto& child : node.children) destroy_tree(*child, closed_ok);
  if (node.callback && node.initialised) {
    // Cleared before the call, so a SET_RESULT or a deletion made from inside the DESTROY handler
    // does not reach this callback again.
    node.initialised = false;
    call(node, PROPSHEETUI_REASON_DESTROY, closed_ok);
  }
}

// REASON_SET_RESULT to the callback owning `target`, then up the tree: each
// parent hears its child's result.
LONG_PTR set_result(Node* target, LRESULT result) {
  Node* owner = owner_of(target);
  if (!owner || !owner->initialised) return 0;
  SETRESULT_INFO info{};
  info.cbSize = sizeof info;
  // The callback sees which page or callback the result was set for, not its own handle.
  info.hSetResult = target;
  info.Result = result;
  const LONG answer = call(*owner, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&info));
  if (Node* above = owner_of(owner->parent)) {
    if (above->initialised) {
      SETRESULT_INFO up{};
      up.cbSize = sizeof up;
      up.hSetResult = owner;
      // The callback above hears the Result the owner now holds, which the owner may have just
      // changed, rather than the raw value. Its answer is dropped.
      up.Result = static_cast<LRESULT>(owner->info.Result);
      call(*above, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&up));
    }
  }
  return answer;
}

// An index into the collect_pages order, or -1 when no start page was chosen.
thread_local int start_index = -1;  // CPSFUNC_SET_HSTARTPAGE of the sheet being built

LONG_PTR CALLBACK host_function(HANDLE handle, UINT function, LPARAM lparam1, LPARAM lparam2) {
  Node* node = checked(handle);
  if (!node) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Adding through a page's handle puts the new node beside that page, under the callback that
  // added it.
  Node* adder = owner_of(node);
  switch (function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE:
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      if (!adder) return 0;
      HPROPSHEETPAGE page = function == CPSFUNC_ADD_HPROPSHEETPAGE
                                ? reinterpret_cast<HPROPSHEETPAGE>(lparam1)
                                : CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(lparam1));
      // Catches both a failed creation, which gives null, and a caller's handle that names no live
      // page.
      if (!page_alive(page)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      Node* child = add_child(*adder);
      child->page = page;
      return reinterpret_cast<LONG_PTR>(child);
    }
    case CPSFUNC_ADD_PFNPROPSHEETUIW: {
      auto callback = reinterpret_cast<PFNPROPSHEETUI>(lparam1);
      if (!adder || !callback) return 0;
      Node* child = add_child(*adder);
      // Must be set before initialise, which calls it at once.
      child->callback = callback;
      if (!initialise(*child, lparam2)) {
        // Pages the callback added before its INIT failed are destroyed along with its node.
        remove_child(*adder, child);
        return 0;
      }
      return reinterpret_cast<LONG_PTR>(child);
    }
    case CPSFUNC_DELETE_HCOMPROPSHEET: {
      Node* target = checked(reinterpret_cast<HANDLE>(lparam1));
      if (!target || !target->parent) return 0;
      // Runs while the nodes are still enlisted, so the callbacks can use their handles during
      // DESTROY.
      destroy_tree(*target, 0);
      remove_child(*target->parent, target);
      return 1;
    }
    case CPSFUNC_SET_HSTARTPAGE: {
      Node* target = checked(reinterpret_cast<HANDLE>(lparam1));
      if (!target || !target->page) return 0;
      // The index counts across the whole tree, not within one callback. If the root adds page A
      // and then a callback that adds B and C, choosing C stores 2.
      Node* root = target;
      while (root->parent) root = root->parent;
      std::vector<HPROPSHEETPAGE> pages;
      collect_pages(*root, pages);
      auto it = std::find(pages.begin(), pages.end(), target->page);
      if (it == pages.end()) return 0;
      start_index = static_cast<int>(it - pages.begin());
      return 1;
    }
    case CPSFUNC_GET_PAGECOUNT:
      return static_cast<LONG_PTR>(count_pages(*node));
    case CPSFUNC_SET_RESULT: {
      Node* target = checked(reinterpret_cast<HANDLE>(lparam1));
      // A zero or unknown lparam1 means the result is set for the calling handle itself.
      return set_result(target ? target : node, static_cast<LRESULT>(lparam2));
    }
    default:
      SetLastError(ERROR_NOT_SUPPORTED);
      return 0;
  }
}

// The title is either a string or a string resource id in hInst. A missing title or a failed load
// gives an empty caption.
std::u16string title_of(const PROPSHEETUI_INFO_HEADER& header) {
  if (!header.pTitle) return {};
  if (IS_INTRESOURCE(header.pTitle)) {
    WCHAR buffer[512] = {};
    const int n =
        LoadStringW(header.hInst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(header.pTitle)), buffer, 512);
    return n > 0 ? std::u16string(buffer, static_cast<size_t>(n)) : std::u16string();
  }
  return std::u16string(wide_view(header.pTitle));
}

}  // namespace
}  // namespace kemaro::platform::ui::propsheet

using namespace kemaro::platform;
using namespace kemaro::platform::ui::propsheet;

LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult) {
  if (!pfnPropSheetUI) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  if (hWndOwner && !IsWindow(hWndOwner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ERR_CPSUI_GETLASTERROR;
  }
  auto root = std::make_unique<Node>();
  root->callback = pfnPropSheetUI;
  enlist(root.get());
  // Delists every remaining node on each way out of the function. Declared after root, it is
  // destroyed first, while the nodes it walks still exist.
  struct Forget {
    Node* root;
    ~Forget() {
      std::vector<Node*> stack{root};
      while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        delist(n);
        for (auto& c : n->children) stack.push_back(c.get());
      }
    }
  } forget{root.get()};
  // A callback may open another sheet on this thread, so the outer sheet's choice is saved here
  // and put back on both ways out below.
  const int saved_start = start_index;
  start_index = -1;

  if (!initialise(*root, lParam)) {
    // Pages the failed callback added are not shown.
    std::vector<HPROPSHEETPAGE> pages;
    // Forget only delists nodes, so the pages have to be destroyed here.
    collect_pages(*root, pages);
    for (HPROPSHEETPAGE p : pages)
      if (page_alive(p)) DestroyPropertySheetPage(p);
    start_index = saved_start;
    // The return value sends the caller to GetLastError, so an error is supplied when the callback
    // left none.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_CANCELLED);
    return ERR_CPSUI_GETLASTERROR;
  }

  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof header;
  header.Flags = PSUIHDRF_PROPTITLE;  // the host's default
  header.hWndParent = hWndOwner;
  // The answer is not used; a callback that ignores this reason gets the defaults set above.
  call(*root, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));

  // Collected after GET_INFO_HEADER, so pages added during that call are included.
  std::vector<HPROPSHEETPAGE> pages;
  collect_pages(*root, pages);
  LONG answer = 1;
  INT_PTR sheet = 0;
  if (pages.empty()) {
    // No sheet is shown, but DESTROY and the result still follow below.
    answer = ERR_CPSUI_NO_PROPSHEETPAGE;
  } else {
    std::u16string caption = title_of(header);
    if (!(header.Flags & PSUIHDRF_EXACT_PTITLE)) {
      // A title "Printing" becomes "Printing Default"; PSUIHDRF_EXACT_PTITLE suppresses the
      // suffix.
      if (header.Flags & PSUIHDRF_DEFTITLE) caption += u" Default";
    }
    PROPSHEETHEADERW sheet_header{};
    sheet_header.dwSize = sizeof sheet_header;
    sheet_header.dwFlags = 0;
    if (header.Flags & PSUIHDRF_NOAPPLYNOW) sheet_header.dwFlags |= PSH_NOAPPLYNOW;
    if ((header.Flags & PSUIHDRF_PROPTITLE) && !(header.Flags & PSUIHDRF_EXACT_PTITLE))
      sheet_header.dwFlags |= PSH_PROPTITLE;
    // An icon handle takes precedence over an icon resource id.
    if (header.Flags & PSUIHDRF_USEHICON) {
      sheet_header.dwFlags |= PSH_USEHICON;
      sheet_header.hIcon = header.hIcon;
    } else if (header.IconID && header.hInst) {
      sheet_header.dwFlags |= PSH_USEICONID;
      sheet_header.pszIcon = MAKEINTRESOURCEW(header.IconID);
    }
    // The callback may have replaced hWndParent; a value that is not a window falls back to the
    // caller's owner.
    sheet_header.hwndParent = header.hWndParent && IsWindow(header.hWndParent) ? header.hWndParent : hWndOwner;
    sheet_header.hInstance = header.hInst;
    sheet_header.pszCaption = caption.c_str();
    sheet_header.nPages = static_cast<UINT>(pages.size());
    sheet_header.nStartPage = start_index >= 0 ? static_cast<UINT>(start_index) : 0;
    sheet_header.phpage = pages.data();
    // The sheet owns the pages from here and releases them when it closes.
    for (auto& child : root->children) child->page = nullptr;
    // With the nodes' page fields cleared, deleting a node while the sheet is open cannot destroy
    // a page the sheet will release. The handles live on in the pages vector.
    std::vector<Node*> stack;
    for (auto& child : root->children) stack.push_back(child.get());
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      n->page = nullptr;
      for (auto& c : n->children) stack.push_back(c.get());
    }
    // Blocks until the sheet closes. A positive value means changes were accepted, zero a cancel,
    // a negative one a failure.
    sheet = PropertySheetW(&sheet_header);
    if (sheet < 0) answer = ERR_CPSUI_GETLASTERROR;
  }
  // DESTROY carries 1 only for an accepted sheet, and 0 for a cancel, a failure or a sheet without
  // pages.
  destroy_tree(*root, sheet > 0 ? 1 : 0);
  start_index = saved_start;
  // Read after DESTROY, so a callback can still set its Result there.
  if (pResult) *pResult = static_cast<DWORD>(root->info.Result);
  return answer;
}

namespace {
const kemaro::platform::SystemExport kHostExports[] = {
    {"CommonPropertySheetUIW", kemaro::platform::system_proc(&CommonPropertySheetUIW), 0},
};
const kemaro::platform::SystemModuleRegistration kHost({"compstui.dll"}, kHostExports);
}  // namespace
