// The test client's prtwin32: the users of a print queue (print-services
// attribute 34) from netware.txt's queueusers lines.
#include <cstring>
#include <map>
#include <mutex>

#include "nwserver.h"

using namespace nwserver;

namespace {

// One open enumeration: a copy of a queue's users taken when the first one is asked for, and the
// index of the user to hand out next. Because it is a copy, a later change to netware.txt does not
// alter a list already open.
struct UserList {
  std::vector<std::string> users;
  size_t next = 0;
};

// Guards both the map and the handle counter, which the three list calls below share.
std::mutex lists_lock;
std::map<NWPSListHandle, UserList> lists;
NWPSListHandle next_handle = 1;

// The record, then the name it points to, in the caller's 530 bytes.
void fill(nptr value, const std::string& user) {
  auto* bytes = static_cast<char*>(value);
  std::memset(bytes, 0, NWPS_QUEUE_ATTR_BYTES);
  // The name pointer refers to the bytes right after the record in the same buffer, so the name
  // lives only as long as the caller keeps that buffer.
  NWPSTypedName typed{bytes + sizeof(NWPSTypedName), 0};
  copy_out(typed.name, MAX_DN_BYTES, user);
  // The record is built on the stack and copied in, so nothing is assumed about the alignment of
  // the caller's buffer.
  std::memcpy(bytes, &typed, sizeof typed);
}

}  // namespace

KEMARO_API NWCCODE NWPSCfgGetFirstPrintQueueAttr(nuint16 connType, nuint32 connID, const nstr8* queueName,
                                                 nuint16 attrID, NWPSListHandle* handle, nptr attrValue) {
  // For this directory-service call the connection ID is really the handle of an open NDS context,
  // whose name context completes a relative queue name.
  Context* context = find_context(static_cast<NWDSContextHandle>(connID));
  if (connType != NWPS_DIRECTORY_SERVICE || !context || !queueName || !attrValue) return 0xFFFF;
  if (attrID != NWPS_ATTR_QUEUE_USER) return 0xFFFF;
  auto world = load_world();
  std::string dn = resolve_name(queueName, context->name_context);
  for (const auto& [queue, users] : world->queue_users) {
    // A queue listed without users is passed over, since there is no first user to return; the
    // caller then gets end-of-list, as for an unknown queue.
    if (!same_name(queue, dn) || users.empty()) continue;
    fill(attrValue, users[0]);
    std::lock_guard guard(lists_lock);
    NWPSListHandle list = next_handle++;
    // User 0 has already been returned, so the list starts at 1. With users "SOMEONE.,JDOE." this
    // call gives SOMEONE., the next call JDOE., and the one after that end-of-list.
    lists[list] = {users, 1};
    if (handle) *handle = list;
    return 0;
  }
  return NWPSE_END_OF_ATTR_LIST;
}

KEMARO_API NWCCODE NWPSCfgGetNextPrintQueueAttr(NWPSListHandle handle, nptr attrValue) {
  std::lock_guard guard(lists_lock);
  auto found = lists.find(handle);
  // An unknown or closed handle and a used-up list give the same code. A used-up list stays in the
  // map until it is ended.
  if (found == lists.end() || found->second.next >= found->second.users.size()) return NWPSE_END_OF_ATTR_LIST;
  fill(attrValue, found->second.users[found->second.next++]);
  return 0;
}

KEMARO_API NWCCODE NWPSCfgEndNextPrintQueueAttr(NWPSListHandle handle) {
  std::lock_guard guard(lists_lock);
  // Erasing a handle that is not in the map does nothing, so ending a list twice still returns 0.
  lists.erase(handle);
  return 0;
}

// Bound by the resolver, never called by it.
KEMARO_API NWCCODE NWPSComAttachToPrintServer() { return kUnsupported; }
KEMARO_API NWCCODE NWPSComDetachFromPrintServer() { return kUnsupported; }
KEMARO_API NWCCODE NWPSComGetPrintServerInfo() { return kUnsupported; }
KEMARO_API NWCCODE NWPSComLoginToPrintServer() { return kUnsupported; }
KEMARO_API NWCCODE NWPSComGetQueuesServiced() { return kUnsupported; }
KEMARO_API NWCCODE NWPSComGetPrinterStatus() { return kUnsupported; }
KEMARO_API NWCCODE NWPSCfgGetFirstPrintServer() { return kUnsupported; }
KEMARO_API NWCCODE NWPSCfgGetNextPrintServer() { return kUnsupported; }
KEMARO_API NWCCODE NWPSCfgEndNextPrintServer() { return kUnsupported; }
KEMARO_API NWCCODE NWPSCfgGetFirstPrintQueue() { return kUnsupported; }
KEMARO_API NWCCODE NWPSCfgGetNextPrintQueue() { return kUnsupported; }
KEMARO_API NWCCODE NWPSCfgEndNextPrintQueue() { return kUnsupported; }
KEMARO_API NWCCODE NWPSCfgGetFirstPrintServerAttr() { return kUnsupported; }
KEMARO_API NWCCODE NWPSCfgGetNextPrintServerAttr() { return kUnsupported; }
KEMARO_API NWCCODE NWPSCfgEndNextPrintServerAttr() { return kUnsupported; }
