// The test client's calwin32: bindery objects, queues and properties of the
// server netware.txt describes.
#include <algorithm>
#include <cstring>

#include "nwserver.h"

using namespace nwserver;

namespace {

// Type 0xFFFF accepts objects of every type, and a null pattern or "*" accepts every name. The
// star is a wildcard only when it stands alone: "PR*" is compared as a literal name.
bool matches(const BinderyObject& object, const char* pattern, nuint16 type) {
  if (type != 0xFFFF && object.type != type) return false;
  return !pattern || std::strcmp(pattern, "*") == 0 || same_name(object.name, pattern);
}

const BinderyObject* by_id(const FileServer& server, nuint32 id) {
  for (const auto& object : server.objects)
    if (object.id == id) return &object;
  return nullptr;
}

}  // namespace

KEMARO_API NWCCODE NWCallsInit(nptr, nptr) { return 0; }

// The scan keeps no state between calls. The caller's objID is the cursor: 0xFFFFFFFF starts at
// the first object, and passing back the ID just returned goes on to the next match, until
// NO_SUCH_OBJECT ends the loop. With a null objID each call returns the first match again.
KEMARO_API NWCCODE NWScanObject(NWCONN_HANDLE conn, const nstr8* searchName, nuint16 searchType, pnuint32 objID,
                                pnstr8 objName, pnuint16 objType, pnuint8 hasPropertiesFlag, pnuint8 objFlags,
                                pnuint8 objSecurity) {
  auto world = load_world();
  const FileServer* server = world->server(conn);
  if (!server) return INVALID_CONNECTION;
  nuint32 after = objID ? *objID : 0xFFFFFFFFu;
  for (const auto& object : server->objects) {
    // This relies on load_world numbering objects in ascending order. After 0x01000001 the scan
    // goes on with the first match whose ID is 0x01000002 or higher.
    if (after != 0xFFFFFFFFu && object.id <= after) continue;
    if (!matches(object, searchName, searchType)) continue;
    if (objID) *objID = object.id;
    copy_out(objName, MAX_BINDERY_NAME_BYTES, object.name);
    if (objType) *objType = object.type;
    if (hasPropertiesFlag) *hasPropertiesFlag = object.has_address ? 0xFF : 0;
    if (objFlags) *objFlags = 0;
    if (objSecurity) *objSecurity = 0x31;
    return 0;
  }
  return NO_SUCH_OBJECT;
}

KEMARO_API NWCCODE NWReadQueueCurrentStatus2(NWCONN_HANDLE conn, nuint32 queueID, pnuint32 queueStatus,
                                             pnuint32 numberOfJobs, pnuint32 numberOfServers, pnuint32 serverIDlist,
                                             pnuint32 serverConnList) {
  auto world = load_world();
  const FileServer* server = world->server(conn);
  if (!server) return INVALID_CONNECTION;
  const BinderyObject* queue = by_id(*server, queueID);
  // The ID of an object that exists but has another type gets the same answer as an unknown ID.
  if (!queue || queue->type != 0x0300) return 0x89D1;  // no such queue
  nuint32 count = 0;
  // Servers are reported in the order of the queue's own list. Each name is looked up among the
  // objects of the same file server, and a name without an object there is left out and not
  // counted.
  for (const auto& name : queue->queue_servers) {
    for (const auto& object : server->objects) {
      // The slot limit is tested before the writes below, so neither of the caller's arrays gets
      // more than QUEUE_SERVER_SLOTS entries and the count reported later matches what was
      // written.
      if (!same_name(object.name, name) || count >= QUEUE_SERVER_SLOTS) continue;
      if (serverIDlist) serverIDlist[count] = object.id;
      if (serverConnList) serverConnList[count] = count + 1;
      ++count;
      break;
    }
  }
  if (queueStatus) *queueStatus = 0;
  if (numberOfJobs) *numberOfJobs = 0;
  if (numberOfServers) *numberOfServers = count;
  return 0;
}

KEMARO_API NWCCODE NWGetObjectName(NWCONN_HANDLE conn, nuint32 objID, pnstr8 objName, pnuint16 objType) {
  // The local world must outlive the pointers below: server and object both point into it.
  auto world = load_world();
  const FileServer* server = world->server(conn);
  if (!server) return INVALID_CONNECTION;
  const BinderyObject* object = by_id(*server, objID);
  if (!object) return NO_SUCH_OBJECT;
  copy_out(objName, MAX_BINDERY_NAME_BYTES, object->name);
  if (objType) *objType = object->type;
  return 0;
}

KEMARO_API NWCCODE NWReadPropertyValue(NWCONN_HANDLE conn, const nstr8* objName, nuint16 objType,
                                       const nstr8* propertyName, nuint8 segmentNum, pnuint8 segmentData,
                                       pnuint8 moreSegments, pnuint8 flags) {
  auto world = load_world();
  const FileServer* server = world->server(conn);
  if (!server) return INVALID_CONNECTION;
  // Type and name must both match, since objects of different types may share a name.
  auto object = std::find_if(server->objects.begin(), server->objects.end(), [&](const BinderyObject& o) {
    return o.type == objType && same_name(o.name, objName ? objName : "");
  });
  if (object == server->objects.end()) return NO_SUCH_OBJECT;
  // NET_ADDRESS in segment 1 is the only property there is. An object without an address, or a
  // request for segment 2, is answered like an unknown property.
  if (!propertyName || !same_name(propertyName, "NET_ADDRESS") || !object->has_address || segmentNum != 1)
    return NO_SUCH_PROPERTY;
  // The full segment is cleared first, so the caller's buffer must hold NW_PROPERTY_SEGMENT_BYTES.
  // The 12 address bytes then fill its start and the rest stays zero.
  std::memset(segmentData, 0, NW_PROPERTY_SEGMENT_BYTES);
  std::memcpy(segmentData, object->address.data(), object->address.size());
  if (moreSegments) *moreSegments = 0;
  if (flags) *flags = 0;
  return 0;
}

KEMARO_API NWCCODE NWGetDefaultConnectionID(pNWCONN_HANDLE conn) {
  auto world = load_world();
  // Handles start at 1, so 0 can stand for "no default server" here.
  NWCONN_HANDLE handle = world->default_server.empty() ? 0 : world->connection_of(world->default_server);
  if (!handle) return NO_CONNECTION_TO_SERVER;
  *conn = handle;
  return 0;
}

// Bound by the resolver, never called by it.
KEMARO_API NWCCODE NWVerifyObjectPassword() { return kUnsupported; }
KEMARO_API NWCCODE NWLoginToFileServer() { return kUnsupported; }
KEMARO_API NWCCODE NWLogoutFromFileServer() { return kUnsupported; }
KEMARO_API NWCCODE NWGetConnectionStatus() { return kUnsupported; }
KEMARO_API NWCCODE NWGetConnectionList() { return kUnsupported; }
KEMARO_API NWCCODE NWGetQueueJobList2() { return kUnsupported; }
