// The test client's netwin32: contexts, buffers, reading and listing the
// NDS objects netware.txt describes.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "nwserver.h"

using namespace nwserver;

// One buffer type plays three parts: the list of attribute names for a read, the attributes a read
// returned, or the entries a listing returned. The cursors let the NWDSGet calls walk through a
// result one item at a time.
struct Buf_T {
  struct Attribute {
    std::string name;
    nuint32 syntax = 0;
    // Each value is itself a list of fields, taken from one attr line of netware.txt. Plain text
    // uses field 0, an ACL uses fields 0 to 2.
    std::vector<std::vector<std::string>> values;
  };
  struct Entry {
    std::string name;
    nuint32 flags = 0;
    std::string object_class;
  };
  std::vector<std::string> request;  // attribute names asked for
  std::vector<Attribute> attributes;
  size_t next_attribute = 0;
  // The attribute NWDSGetAttrName returned last. The value calls work on this one, while
  // next_attribute is already one ahead.
  size_t current_attribute = 0;
  size_t next_value = 0;
  std::vector<Entry> entries;
  size_t next_entry = 0;
};

namespace {

constexpr NWDSCCODE kBadBuffer = -304;
constexpr NWDSCCODE kBadKey = -331;
constexpr NWDSCCODE kNoMoreData = -327;

std::mutex buffers_lock;
// The map owns the buffers and is keyed by their address, so a pointer from the caller can be
// checked without reading through it.
std::map<Buf_T*, std::unique_ptr<Buf_T>> buffers;

// Returns null for a null, freed or foreign pointer. The lock covers only the look-up, not the
// buffer's contents, so one buffer must not be used by two threads at once.
Buf_T* known(pBuf_T buf) {
  std::lock_guard guard(buffers_lock);
  return buffers.count(buf) ? buf : nullptr;
}

// Null means that there is no current attribute or that its values have all been read. The callers
// turn both into kNoMoreData.
const std::vector<std::string>* current_value(Buf_T& buf) {
  if (buf.current_attribute >= buf.attributes.size()) return nullptr;
  const auto& attribute = buf.attributes[buf.current_attribute];
  return buf.next_value < attribute.values.size() ? &attribute.values[buf.next_value] : nullptr;
}

// A missing field reads as empty text, so a short line in netware.txt does not lead to an access
// past the end.
std::string field(const std::vector<std::string>& value, size_t i) { return i < value.size() ? value[i] : ""; }

// The sizes here must agree with what write_value stores, because a caller allocates by this
// result. An ACL for attribute "Member" and subject "Admin" takes sizeof(Object_ACL_T) + 7 + 6
// bytes, each text with its terminator.
size_t value_size(nuint32 syntax, const std::vector<std::string>& value) {
  switch (syntax) {
    case SYN_BOOLEAN:
      return 1;
    case SYN_INTEGER:
    case SYN_COUNTER:
    case SYN_INTERVAL:
      return 4;
    case SYN_OBJECT_ACL:
      return sizeof(Object_ACL_T) + field(value, 0).size() + 1 + field(value, 1).size() + 1;
    default:
      return field(value, 0).size() + 1;
  }
}

void write_value(nuint32 syntax, const std::vector<std::string>& value, void* out) {
  auto* bytes = static_cast<char*>(out);
  switch (syntax) {
    case SYN_BOOLEAN:
      *static_cast<nuint8*>(out) = field(value, 0) == "TRUE" ? 1 : 0;
      return;
    case SYN_INTEGER:
    case SYN_COUNTER:
    case SYN_INTERVAL: {
      // Base 0 lets netware.txt give numbers in decimal or as 0x hexadecimal: "0x10" becomes 16.
      nuint32 number = static_cast<nuint32>(std::stoul(field(value, 0), nullptr, 0));
      std::memcpy(out, &number, 4);
      return;
    }
    case SYN_OBJECT_ACL: {
      std::string attribute = field(value, 0), subject = field(value, 1);
      Object_ACL_T acl{};
      // The two texts follow the structure in the same block, and the pointers lead into the
      // caller's memory. They hold only while the value stays where it was written: a copy of the
      // block would still point into the old one.
      acl.protectedAttrName = bytes + sizeof acl;
      acl.subjectName = acl.protectedAttrName + attribute.size() + 1;
      // std::stoul throws on empty text, so a missing privileges field is read as "0".
      acl.privileges = static_cast<nuint32>(std::stoul(field(value, 2).empty() ? "0" : field(value, 2), nullptr, 0));
      std::memcpy(acl.protectedAttrName, attribute.c_str(), attribute.size() + 1);
      std::memcpy(acl.subjectName, subject.c_str(), subject.size() + 1);
      std::memcpy(out, &acl, sizeof acl);
      return;
    }
    default: {
      std::string text = field(value, 0);
      std::memcpy(out, text.c_str(), text.size() + 1);
    }
  }
}

}  // namespace

KEMARO_API NWDSCCODE NWDSCreateContextHandle(NWDSContextHandle* newHandle) {
  if (!newHandle) return -1;
  *newHandle = create_context();
  return 0;
}

KEMARO_API NWDSCCODE NWDSFreeContext(NWDSContextHandle context) { return free_context(context) ? 0 : ERR_BAD_CONTEXT; }

// The caller's memory must fit the key: a nuint32 for the flags, MAX_DN_BYTES for the name context
// and NW_MAX_TREE_NAME_BYTES for the tree name.
KEMARO_API NWDSCCODE NWDSGetContext(NWDSContextHandle handle, nint key, nptr value) {
  Context* context = find_context(handle);
  if (!context) return ERR_BAD_CONTEXT;
  switch (key) {
    case DCK_FLAGS:
      *static_cast<nuint32*>(value) = context->flags;
      return 0;
    case DCK_NAME_CONTEXT:
      copy_out(static_cast<char*>(value), MAX_DN_BYTES, context->name_context);
      return 0;
    case DCK_TREE_NAME:
      copy_out(static_cast<char*>(value), NW_MAX_TREE_NAME_BYTES, context->tree);
      return 0;
    default:
      return kBadKey;
  }
}

KEMARO_API NWDSCCODE NWDSSetContext(NWDSContextHandle handle, nint key, const void* value) {
  Context* context = find_context(handle);
  if (!context) return ERR_BAD_CONTEXT;
  switch (key) {
    case DCK_FLAGS:
      context->flags = *static_cast<const nuint32*>(value);
      return 0;
    case DCK_NAME_CONTEXT:
      // Later reads and listings with this handle resolve and shorten their names against this
      // context.
      context->name_context = static_cast<const char*>(value);
      return 0;
    case DCK_TREE_NAME:
      // Only the stored text changes. NWDSRead and NWDSList go on taking their objects from
      // netware.txt, whatever tree is named here.
      context->tree = static_cast<const char*>(value);
      return 0;
    default:
      return kBadKey;
  }
}

// The requested size is ignored because the vectors in Buf_T grow as needed. The map takes
// ownership, and the caller's pointer stays good until NWDSFreeBuf.
KEMARO_API NWDSCCODE NWDSAllocBuf(size_t, pBuf_T* buf) {
  if (!buf) return -1;
  auto created = std::make_unique<Buf_T>();
  *buf = created.get();
  std::lock_guard guard(buffers_lock);
  buffers[*buf] = std::move(created);
  return 0;
}

KEMARO_API NWDSCCODE NWDSFreeBuf(pBuf_T buf) {
  std::lock_guard guard(buffers_lock);
  // Erasing the entry destroys the buffer. A second call with the same pointer finds no entry and
  // gets kBadBuffer.
  return buffers.erase(buf) == 1 ? 0 : kBadBuffer;
}

KEMARO_API NWDSCCODE NWDSInitBuf(NWDSContextHandle, nuint32 operation, pBuf_T buf) {
  // DSV_READ is the only operation accepted. The reset below also drops names from an earlier
  // request, which NWDSPutAttrName would otherwise add to.
  if (!known(buf) || operation != DSV_READ) return kBadBuffer;
  *buf = Buf_T{};
  return 0;
}

KEMARO_API NWDSCCODE NWDSPutAttrName(NWDSContextHandle, pBuf_T buf, const nstr8* attrName) {
  if (!known(buf) || !attrName) return kBadBuffer;
  buf->request.emplace_back(attrName);
  return 0;
}

KEMARO_API NWDSCCODE NWDSRead(NWDSContextHandle handle, const nstr8* object, nuint32 infoType, nbool8 allAttrs,
                              pBuf_T attrNames, pnint32 iterationHandle, pBuf_T objectInfo) {
  Context* context = find_context(handle);
  if (!context) return ERR_BAD_CONTEXT;
  if (!known(objectInfo) || !object) return kBadBuffer;
  auto world = load_world();
  const NdsObject* found = world->object(resolve_name(object, context->name_context));
  if (!found) return ERR_NO_SUCH_ENTRY;
  // The answer is built apart and moved into objectInfo at the end, so an error leaves the
  // caller's buffer as it was. The move also sets all its cursors back to the start.
  Buf_T result;
  for (const auto& attribute : found->attributes) {
    bool wanted = allAttrs != 0;
    // Without allAttrs the names in attrNames decide, compared regardless of case. If that buffer
    // is unknown or empty, nothing is wanted and the call ends in ERR_NO_SUCH_ATTRIBUTE.
    if (!wanted && known(attrNames))
      for (const auto& name : attrNames->request) wanted = wanted || same_name(name, attribute.name);
    if (!wanted) continue;
    Buf_T::Attribute copy{attribute.name, attribute.syntax, {}};
    // Any other infoType returns names and syntaxes only, so NWDSGetAttrName then reports zero
    // values.
    if (infoType == DS_ATTRIBUTE_VALUES) copy.values = attribute.values;
    result.attributes.push_back(std::move(copy));
  }
  if (result.attributes.empty()) return ERR_NO_SUCH_ATTRIBUTE;
  *objectInfo = std::move(result);
  // The whole answer fits in one buffer, so a caller's loop over the iteration handle ends after
  // one round.
  if (iterationHandle) *iterationHandle = NO_MORE_ITERATIONS;
  return 0;
}

KEMARO_API NWDSCCODE NWDSGetAttrCount(NWDSContextHandle, pBuf_T buf, pnuint32 attrCount) {
  if (!known(buf) || !attrCount) return kBadBuffer;
  *attrCount = static_cast<nuint32>(buf->attributes.size());
  // Counting also rewinds, so a caller can walk the attributes again by asking for the count once
  // more.
  buf->next_attribute = 0;
  return 0;
}

KEMARO_API NWDSCCODE NWDSGetAttrName(NWDSContextHandle, pBuf_T buf, pnstr8 attrName, pnuint32 attrValCount,
                                     pnuint32 syntaxID) {
  if (!known(buf)) return kBadBuffer;
  if (buf->next_attribute >= buf->attributes.size()) return kNoMoreData;
  const auto& attribute = buf->attributes[buf->next_attribute];
  copy_out(attrName, MAX_SCHEMA_NAME_BYTES, attribute.name);
  if (attrValCount) *attrValCount = static_cast<nuint32>(attribute.values.size());
  if (syntaxID) *syntaxID = attribute.syntax;
  // The attribute just returned becomes the current one and the cursor moves on: after the first
  // call current is 0 and next is 1. Values left unread in the previous attribute are skipped.
  buf->current_attribute = buf->next_attribute++;
  buf->next_value = 0;
  return 0;
}

KEMARO_API NWDSCCODE NWDSComputeAttrValSize(NWDSContextHandle, pBuf_T buf, nuint32 syntaxID, pnuint32 attrValSize) {
  if (!known(buf) || !attrValSize) return kBadBuffer;
  // The value cursor stays put, so the size belongs to the value the next NWDSGetAttrVal writes.
  // Both calls go by the caller's syntaxID, not the stored one, and must be given the same.
  const auto* value = current_value(*buf);
  if (!value) return kNoMoreData;
  *attrValSize = static_cast<nuint32>(value_size(syntaxID, *value));
  return 0;
}

KEMARO_API NWDSCCODE NWDSGetAttrVal(NWDSContextHandle, pBuf_T buf, nuint32 syntaxID, nptr attrVal) {
  if (!known(buf) || !attrVal) return kBadBuffer;
  const auto* value = current_value(*buf);
  if (!value) return kNoMoreData;
  write_value(syntaxID, *value, attrVal);
  ++buf->next_value;
  return 0;
}

KEMARO_API NWDSCCODE NWDSList(NWDSContextHandle handle, const nstr8* object, pnint32 iterationHandle,
                              pBuf_T subordinates) {
  Context* context = find_context(handle);
  if (!context) return ERR_BAD_CONTEXT;
  if (!known(subordinates) || !object) return kBadBuffer;
  auto world = load_world();
  std::string parent = resolve_name(object, context->name_context);
  // The root resolves to an empty name and needs no object of its own in netware.txt. Any other
  // parent must exist.
  if (!parent.empty() && !world->object(parent)) return ERR_NO_SUCH_ENTRY;
  Buf_T result;
  for (const auto& entry : world->objects) {
    // Only direct children are listed, not deeper levels. The second test matters for an entry
    // with an empty name, which would otherwise count as its own child.
    if (!same_name(parent_of(entry.dn), parent) || same_name(entry.dn, parent)) continue;
    // Names are given relative to the context: "LP1.Sales.Acme" is listed as "LP1.Sales" in
    // context "Acme". Passed back with the same context, they resolve to the same entry.
    result.entries.push_back({abbreviate_name(entry.dn, context->name_context),
                              entry.container ? DS_CONTAINER_ENTRY : 0u, entry.object_class});
  }
  *subordinates = std::move(result);
  if (iterationHandle) *iterationHandle = NO_MORE_ITERATIONS;
  return 0;
}

KEMARO_API NWDSCCODE NWDSGetObjectCount(NWDSContextHandle, pBuf_T buf, pnuint32 objectCount) {
  if (!known(buf) || !objectCount) return kBadBuffer;
  *objectCount = static_cast<nuint32>(buf->entries.size());
  // As with the attributes, asking for the count starts the walk over the entries again.
  buf->next_entry = 0;
  return 0;
}

KEMARO_API NWDSCCODE NWDSGetObjectName(NWDSContextHandle, pBuf_T buf, pnstr8 objectName, pnuint32 attrCount,
                                       Object_Info_T* objectInfo) {
  if (!known(buf)) return kBadBuffer;
  // Reading past the last entry gives kNoMoreData and leaves the output untouched.
  if (buf->next_entry >= buf->entries.size()) return kNoMoreData;
  const auto& entry = buf->entries[buf->next_entry++];
  copy_out(objectName, MAX_DN_BYTES, entry.name);
  if (attrCount) *attrCount = 0;
  if (objectInfo) {
    *objectInfo = Object_Info_T{};
    objectInfo->objectFlags = entry.flags;
    copy_out(objectInfo->baseClass, sizeof objectInfo->baseClass, entry.object_class);
  }
  return 0;
}

KEMARO_API NWDSCCODE NWDSWhoAmI(NWDSContextHandle handle, pnstr8 objectName) {
  if (!find_context(handle)) return ERR_BAD_CONTEXT;
  auto world = load_world();
  if (world->whoami.empty()) return ERR_NO_SUCH_ENTRY;
  // The name goes out as netware.txt gives it, not shortened to the context.
  copy_out(objectName, MAX_DN_BYTES, world->whoami);
  return 0;
}

// Bound by the resolver, never called by it.
KEMARO_API NWDSCCODE NWDSCreateContext() { return -1; }
KEMARO_API NWDSCCODE NWDSLogin() { return -1; }
KEMARO_API NWDSCCODE NWDSLogout() { return -1; }
KEMARO_API NWDSCCODE NWDSAuditGetObjectID() { return -1; }
KEMARO_API NWDSCCODE NWDSAuthenticate() { return -1; }
KEMARO_API NWDSCCODE NWDSVerifyObjectPassword() { return -1; }
KEMARO_API NWDSCCODE NWDSListByClassAndName() { return -1; }
KEMARO_API NWDSCCODE NWDSMapNameToID() { return -1; }
KEMARO_API NWDSCCODE NWDSResolveName() { return -1; }
KEMARO_API NWDSCCODE NWDSReadObjectInfo() { return -1; }
KEMARO_API NWDSCCODE NWIsDSServer() { return 0; }
KEMARO_API NWDSCCODE NWDSGetDefNameContext() { return -1; }
KEMARO_API NWDSCCODE NWDSOpenStream() { return -1; }
