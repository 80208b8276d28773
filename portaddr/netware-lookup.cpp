/*
 * Turns a port name that denotes a NetWare queue into the address of a print server behind it.
 * GetNetWareAddressFromPort parses the name, runs Init and then takes the bindery or the NDS rule.
 * Both rules collect names tied to the queue and hand them to MatchPrintServer, which scans the
 * default connection for such a name with an acceptable address. Init has to succeed first, as it
 * sets the client and the context the rules call through. On the NDS side ReadObject leaves its
 * findings in members, which NdsRule then tests.
 */
#include "netware-lookup.h"

#include <memory>
#include <vector>

#include "netware-names.h"
#include "port-text.h"

namespace portaddr {
namespace {

constexpr nuint16 kMakerPrintServerTypes[] = {0x0905, 0xAD05};
constexpr nuint16 kPrintQueueType = 0x0300;
constexpr nuint16 kSapTreeType = 0x7802;
constexpr int kTreeNameChars = 32;
// Bounds on what a client can make the lookups loop through.
constexpr int kScanLimit = 4096;
constexpr int kIterationLimit = 256;

// A directory-services buffer for the life of the object.
class DsBuffer {
 public:
  explicit DsBuffer(CNetWareClient& client) : client_(client) {
    if (client_.NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &buf_) != 0) buf_ = nullptr;
  }
  ~DsBuffer() {
    if (buf_) client_.NWDSFreeBuf(buf_);
  }
  DsBuffer(const DsBuffer&) = delete;
  DsBuffer& operator=(const DsBuffer&) = delete;
  pBuf_T get() const { return buf_; }

 private:
  CNetWareClient& client_;
  pBuf_T buf_ = nullptr;
};

// Copies up to the first null or, if there is none, the whole size, so an unterminated field is
// not read past its end.
CStringA Terminated(const char* buffer, size_t size) {
  return CStringA(buffer, static_cast<int>(strnlen(buffer, size)));
}

}  // namespace

CNetWareLookup::~CNetWareLookup() {
  if (client_ && context_ != -1) client_->NWDSFreeContext(context_);
}

bool CNetWareLookup::ScanTrees() {
  nuint32 reference = 0;
  NWCONN_HANDLE connection = 0;
  if (client_->NWCCGetPrimConnRef(&reference) != 0 ||
      client_->NWCCOpenConnByRef(reference, NWCC_OPEN_LICENSED, NWCC_RESERVED, &connection) != 0)
    return false;
  nuint32 id = 0xFFFFFFFFu;
  for (int i = 0; i < kScanLimit; ++i) {
    char name[MAX_BINDERY_NAME_BYTES] = {};
    nuint16 type = 0;
    nuint8 has_properties = 0, flags = 0, security = 0;
    if (client_->NWScanObject(connection, "*", kSapTreeType, &id, name, &type, &has_properties, &flags, &security) != 0)
      break;
    // SAP pads a tree's name with underscores to its full width.
    CStringA tree = Terminated(name, sizeof name);
    // Cutting comes before trimming: text beyond 32 characters would keep TrimRight from reaching
    // the padding. A name such as OFFICE____ becomes OFFICE; a negative offset leaves the name
    // uncut.
    int cut = CharOffset(tree, kTreeNameChars);
    if (cut >= 0) tree = tree.Left(cut);
    tree.TrimRight('_');
    trees_.Add(tree);
  }
  client_->NWCCCloseConn(connection);
  return !trees_.IsEmpty();
}

bool CNetWareLookup::Init() {
  failed_ = true;
  DWORD error = 0;
  client_ = GetNetWareClient(error);
  if (!client_) return false;
  if (client_->NWCallsInit(nullptr, nullptr) != 0) return false;
  NWDSContextHandle context = -1;
  if (client_->NWDSCreateContextHandle(&context) != 0) return false;
  // Stored once it is valid; from here on the destructor frees it, also when a later step fails.
  context_ = context;
  if (!ScanTrees()) return false;

  nuint32 flags = 0;
  NWDSCCODE got = client_->NWDSGetContext(context_, DCK_FLAGS, &flags);
  NWDSCCODE set = ERR_BAD_CONTEXT;
  // Only a bad context stops the start-up. Another error from either call is passed over, and the
  // flag is still requested along with whatever flags were read.
  if (got != ERR_BAD_CONTEXT) {
    flags |= DCV_TYPELESS_NAMES;
    set = client_->NWDSSetContext(context_, DCK_FLAGS, &flags);
  }
  if (got == ERR_BAD_CONTEXT || set == ERR_BAD_CONTEXT) {
    client_->NWDSFreeContext(context_);
    context_ = -1;
    return false;
  }
  char tree[NW_MAX_TREE_NAME_BYTES + 2] = {};
  char name_context[MAX_DN_BYTES + 2] = {};
  if (client_->NWDSGetContext(context_, DCK_TREE_NAME, tree) != 0 ||
      client_->NWDSGetContext(context_, DCK_NAME_CONTEXT, name_context) != 0)
    return false;
  tree_name_ = Terminated(tree, sizeof tree);
  name_context_ = Terminated(name_context, sizeof name_context);
  failed_ = false;
  return true;
}

// Lists the servers of each type on the default connection, passes their names to wanted and reads
// the address of those it accepts. A read error or a refused address moves on to the next server,
// so a later one can still match. The address argument is written only on success.
bool CNetWareLookup::MatchPrintServer(const NameTest& wanted, CStringA& address) {
  NWCONN_HANDLE connection = 0;
  if (client_->NWGetDefaultConnectionID(&connection) != 0) return false;  // NO_CONNECTION_TO_SERVER: none
  for (nuint16 scan_type : kMakerPrintServerTypes) {
    nuint32 id = 0xFFFFFFFFu;
    for (int i = 0; i < kScanLimit; ++i) {
      char name[MAX_BINDERY_NAME_BYTES] = {};
      nuint16 type = 0;
      nuint8 has_properties = 0, flags = 0, security = 0;
      if (client_->NWScanObject(connection, "*", scan_type, &id, name, &type, &has_properties, &flags, &security) !=
          0)
        break;
      CStringA server = Terminated(name, sizeof name);
      if (!wanted(server)) continue;
      nuint8 segment[NW_PROPERTY_SEGMENT_BYTES] = {};
      nuint8 more = 0, property_flags = 0;
      // The first type is tried even for a server found under the second; only NO_SUCH_OBJECT
      // leads to another read, while other errors skip the server.
      NWCCODE read = client_->NWReadPropertyValue(connection, server, kMakerPrintServerTypes[0], "NET_ADDRESS", 1,
                                                  segment, &more, &property_flags);
      if (read == NO_SUCH_OBJECT)
        read = client_->NWReadPropertyValue(connection, server, kMakerPrintServerTypes[1], "NET_ADDRESS", 1, segment,
                                            &more, &property_flags);
      if (read != 0) continue;
      CStringA text = FormatNetAddress(segment);
      if (PassesOuiFilter(text)) {
        address = text;
        return true;
      }
    }
  }
  return false;
}

// Asks the queue's own file server which print servers are attached to the queue, then looks for
// one of them on the default connection. These may be different connections, so names rather than
// ids carry over.
bool CNetWareLookup::BinderyRule(const CNetWareQueuePath& path, CStringA& address) {
  NWCONN_HANDLE connection = 0;
  if (client_->NWCCOpenConnByName(0, path.server, NWCC_NAME_FORMAT_BIND, NWCC_OPEN_LICENSED, NWCC_RESERVED,
                                  &connection) != 0)
    return false;
  CArray<CStringA> servers;
  CStringA queue = path.queue;
  queue.MakeUpper();
  nuint32 queue_id = 0xFFFFFFFFu;
  char found[MAX_BINDERY_NAME_BYTES] = {};
  nuint16 type = 0;
  nuint8 has_properties = 0, flags = 0, security = 0;
  if (client_->NWScanObject(connection, queue, kPrintQueueType, &queue_id, found, &type, &has_properties, &flags,
                            &security) == 0) {
    nuint32 status = 0, jobs = 0, count = 0;
    nuint32 ids[QUEUE_SERVER_SLOTS] = {}, connections[QUEUE_SERVER_SLOTS] = {};
    if (client_->NWReadQueueCurrentStatus2(connection, queue_id, &status, &jobs, &count, ids, connections) == 0) {
      // The list holds 25 servers whatever count a client reports.
      for (nuint32 i = 0; i < count && i < QUEUE_SERVER_SLOTS; ++i) {
        char name[MAX_BINDERY_NAME_BYTES] = {};
        nuint16 object_type = 0;
        if (client_->NWGetObjectName(connection, ids[i], name, &object_type) != 0) continue;
        CStringA server = Terminated(name, sizeof name);
        if (!server.IsEmpty()) servers.Add(server);
      }
    }
  }
  client_->NWCCCloseConn(connection);
  if (servers.IsEmpty()) return false;
  return MatchPrintServer(
      [&](const CStringA& name) {
        for (INT_PTR i = 0; i < servers.GetSize(); ++i)
          if (EqualNoCase(name, servers[i])) return true;
        return false;
      },
      address);
}

// Pages through the object's attribute names. A failure after some were read still counts as
// success with a partial list; with none read it returns false.
bool CNetWareLookup::ReadAttributeNames(const CStringA& object, CArray<CStringA>& names) {
  DsBuffer result(*client_);
  if (!result.get()) return false;
  // The same constant starts the first read and, once the client puts it back, marks the last
  // page.
  nint32 iteration = NO_MORE_ITERATIONS;
  for (int round = 0; round < kIterationLimit; ++round) {
    if (client_->NWDSRead(context_, object, DS_ATTRIBUTE_NAMES, 1, nullptr, &iteration, result.get()) != 0)
      return !names.IsEmpty();
    nuint32 count = 0;
    if (client_->NWDSGetAttrCount(context_, result.get(), &count) != 0) return !names.IsEmpty();
    for (nuint32 i = 0; i < count && i < static_cast<nuint32>(kScanLimit); ++i) {
      char name[MAX_SCHEMA_NAME_BYTES + 2] = {};
      nuint32 values = 0, syntax = 0;
      if (client_->NWDSGetAttrName(context_, result.get(), name, &values, &syntax) != 0) break;
      names.Add(Terminated(name, sizeof name));
    }
    if (iteration == NO_MORE_ITERATIONS) break;
  }
  return true;
}

// Reads one attribute and hands over its values one by one. The result is true after a complete
// read, when the visitor stops it, or when an error comes after the first value; an earlier error
// gives false.
bool CNetWareLookup::ReadAttributeValues(const CStringA& object, const CStringA& attribute,
                                         const ValueVisitor& visit) {
  DsBuffer request(*client_), result(*client_);
  if (!request.get() || !result.get()) return false;
  if (client_->NWDSInitBuf(context_, DSV_READ, request.get()) != 0 ||
      client_->NWDSPutAttrName(context_, request.get(), attribute) != 0)
    return false;
  nint32 iteration = NO_MORE_ITERATIONS;
  // Runs on across pages, so index 0 is the first value of the whole read.
  int index = 0;
  for (int round = 0; round < kIterationLimit; ++round) {
    if (client_->NWDSRead(context_, object, DS_ATTRIBUTE_VALUES, 0, request.get(), &iteration, result.get()) != 0)
      return index > 0;
    nuint32 count = 0;
    if (client_->NWDSGetAttrCount(context_, result.get(), &count) != 0) return index > 0;
    for (nuint32 a = 0; a < count && a < static_cast<nuint32>(kScanLimit); ++a) {
      char name[MAX_SCHEMA_NAME_BYTES + 2] = {};
      nuint32 values = 0, syntax = 0;
      if (client_->NWDSGetAttrName(context_, result.get(), name, &values, &syntax) != 0) return index > 0;
      for (nuint32 v = 0; v < values && v < static_cast<nuint32>(kScanLimit); ++v) {
        // The buffer is sized from this: with 16-byte units, 20 bytes give 20 / 16 + 2 = 3 units,
        // or 48 bytes, so zeros follow the value and end a text that lacks its null.
        nuint32 size = 0;
        if (client_->NWDSComputeAttrValSize(context_, result.get(), syntax, &size) != 0) return index > 0;
        // Zero-filled and aligned for the records the value may hold.
        std::vector<std::max_align_t> value(size / sizeof(std::max_align_t) + 2);
        if (client_->NWDSGetAttrVal(context_, result.get(), syntax, value.data()) != 0) return index > 0;
        // The data lives only for this call, so a visitor has to copy what it keeps.
        if (!visit(syntax, value.data(), size, index++)) return true;
      }
    }
    if (iteration == NO_MORE_ITERATIONS) break;
  }
  return true;
}

CArray<CStringA> CNetWareLookup::ReadValueTexts(const CStringA& object, const char* attribute) {
  CArray<CStringA> texts;
  ReadAttributeValues(object, attribute, [&](nuint32 syntax, const void* value, size_t size, int) {
    texts.Add(AttributeValueText(syntax, value, size));
    return true;
  });
  return texts;
}

// Both names go through ComposeName with context_text_, so that must be set first, as NdsRule
// does. A match is the user itself, a trailing part of the user's name, or a direct entry of the
// object's Member attribute; nested groups are not followed.
bool CNetWareLookup::IsCurrentUser(const CStringA& name) {
  CStringA composed = ComposeName(name, context_text_);
  char me[MAX_DN_BYTES + 2] = {};
  if (client_->NWDSWhoAmI(context_, me) != 0) return false;
  CStringA user = ComposeName(Terminated(me, sizeof me), context_text_);
  if (EqualNoCase(composed, user)) return true;
  // A container of the user: the end of the user's name.
  if (composed.GetLength() <= user.GetLength() && EndsWithNoCase(user, composed)) return true;
  CArray<CStringA> members = ReadValueTexts(name, "Member");
  for (INT_PTR i = 0; i < members.GetSize(); ++i)
    if (EqualNoCase(ComposeName(members[i], context_text_), user)) return true;
  return false;
}

void CNetWareLookup::ReadDefaultQueue(const CStringA& queue) {
  // Devices already found win; the queue's own are taken only if there are none so far.
  if (devices_.IsEmpty()) devices_.Append(ReadValueTexts(queue, "Device"));
  if (allowed_) return;
  // The queue's users through print services, one name each.
  std::vector<std::max_align_t> value(NWPS_QUEUE_ATTR_BYTES / sizeof(std::max_align_t) + 1);
  auto user_of = [&]() -> CStringA {
    const auto* typed = reinterpret_cast<const NWPSTypedName*>(value.data());
    if (!typed->name) return CStringA();
    return Terminated(typed->name, MAX_DN_BYTES);
  };
  NWPSListHandle handle = 0;
  if (client_->NWPSCfgGetFirstPrintQueueAttr(NWPS_DIRECTORY_SERVICE, static_cast<nuint32>(context_), queue,
                                             NWPS_ATTR_QUEUE_USER, &handle, value.data()) != 0)
    return;
  for (int i = 0; i < kScanLimit && !allowed_; ++i) {
    if (IsCurrentUser(user_of())) {
      allowed_ = true;
      break;
    }
    // Clears the former record, so that no old name pointer or text remains if the next call fills
    // only part.
    std::fill(value.begin(), value.end(), std::max_align_t{});
    if (client_->NWPSCfgGetNextPrintQueueAttr(handle, value.data()) != 0) break;
  }
  client_->NWPSCfgEndNextPrintQueueAttr(handle);
}

// Walks the object's attributes and leaves class, server, permission and devices in members, reset
// first so that nothing of an earlier object remains. A failed name read leaves them empty, which
// NdsRule rejects.
void CNetWareLookup::ReadObject(const CStringA& object) {
  class_.Empty();
  server_.Empty();
  allowed_ = false;
  devices_.RemoveAll();
  CArray<CStringA> attributes;
  if (!ReadAttributeNames(object, attributes)) return;
  for (INT_PTR a = 0; a < attributes.GetSize(); ++a) {
    const CStringA& attribute = attributes[a];
    bool stop = false;
    ReadAttributeValues(object, attribute, [&](nuint32 syntax, const void* value, size_t size, int index) {
      CStringA text = AttributeValueText(syntax, value, size);
      if (attribute.CompareNoCase("Object Class") == 0) {
        if (index == 0) {
          class_ = text;
          stop = class_ != "Queue" && class_ != "Printer";
        }
        return !stop;
      }
      if (syntax == SYN_OBJECT_ACL && size >= sizeof(Object_ACL_T)) {
        // A print server has write rights on the queue's status.
        const auto& acl = *static_cast<const Object_ACL_T*>(value);
        // Fills server_ only while it is empty, and the Server attribute below overwrites it, so a
        // non-empty Server value wins in whichever order the two arrive.
        if (server_.IsEmpty() && AclRightsText(acl) == "Status [W]" && acl.subjectName)
          server_ = Terminated(acl.subjectName, MAX_DN_BYTES);
      } else if (attribute.CompareNoCase("Server") == 0) {
        if (index == 0) server_ = text;
      } else if (attribute.CompareNoCase("User") == 0) {
        if (!allowed_ && IsCurrentUser(text)) allowed_ = true;
      } else if (attribute.CompareNoCase("Device") == 0) {
        devices_.Add(text);
      } else if (attribute.CompareNoCase("Default Queue") == 0) {
        // This nested read uses its own buffers, so the outer result stays valid. It can change
        // the devices and permission but not the class or server.
        ReadDefaultQueue(text);
      }
      return true;
    });
    if (stop) break;
  }
}

// Points the context at the path's tree and container, finds the queue's object by listing that
// container, then requires a Queue or Printer class, permission for the current user and a known
// server before matching.
bool CNetWareLookup::NdsRule(const CNetWareQueuePath& path, CStringA& address) {
  if (client_->NWDSSetContext(context_, DCK_TREE_NAME, path.server.GetString()) != 0 ||
      client_->NWDSSetContext(context_, DCK_NAME_CONTEXT, path.context.GetString()) != 0)
    return false;
  context_text_ = path.context;
  // The context itself, named from the root.
  CStringA container = path.context.CompareNoCase("[Root]") == 0 ? path.context : "." + path.context;
  DsBuffer list(*client_);
  if (!list.get()) return false;
  CStringA queue_object;
  nint32 iteration = NO_MORE_ITERATIONS;
  for (int round = 0; round < kIterationLimit && queue_object.IsEmpty(); ++round) {
    // The container is absolute, as .sales.org for the context sales.org, because a relative name
    // would be resolved under the context just set.
    if (client_->NWDSList(context_, container, &iteration, list.get()) != 0) return false;
    nuint32 count = 0;
    if (client_->NWDSGetObjectCount(context_, list.get(), &count) != 0) return false;
    for (nuint32 i = 0; i < count && i < static_cast<nuint32>(kScanLimit); ++i) {
      char name[MAX_DN_BYTES + 2] = {};
      nuint32 attributes = 0;
      Object_Info_T info{};
      if (client_->NWDSGetObjectName(context_, list.get(), name, &attributes, &info) != 0) return false;
      // A container may bear the queue's name, but it is not a queue.
      if (info.objectFlags & DS_CONTAINER_ENTRY) continue;
      CStringA entry = Terminated(name, sizeof name);
      if (EqualNoCase(entry, path.queue)) {
        queue_object = entry;
        break;
      }
    }
    if (iteration == NO_MORE_ITERATIONS) break;
  }
  if (queue_object.IsEmpty()) return false;

  ReadObject(queue_object);
  if ((class_ != "Queue" && class_ != "Printer") || !allowed_ || server_.IsEmpty()) return false;
  // The scan reports bare server names, so the NDS name is cut down to its first component.
  CStringA short_name = FirstComponent(ComposeName(server_, context_text_));
  return MatchPrintServer(
      [&](const CStringA& name) {
        if (EqualNoCase(name, short_name)) return true;
        for (INT_PTR i = 0; i < devices_.GetSize(); ++i)
          if (EqualNoCase(name, FirstComponent(devices_[i]))) return true;
        return false;
      },
      address);
}

int GetNetWareAddressFromPort(const char* port_name, CStringA& address) {
  address.Empty();
  if (!port_name || !*port_name) return -3;
  CNetWareQueuePath path;
  if (!path.Parse(port_name)) return -4;
  CNetWareLookup lookup;
  if (!lookup.Init()) return -4;
  // A local result keeps address empty on failure.
  CStringA found;
  bool ok = path.bindery ? lookup.BinderyRule(path, found) : lookup.NdsRule(path, found);
  if (!ok) return -4;
  address = found;
  return 0;
}

}  // namespace portaddr
