// The NetWare server the test client libraries play, read from the data
// root's netware.txt, which a test writes. One line per fact, fields
// separated by "|", "#" starts a comment:
//
//   default|FS1                          the default (and primary) connection's server
//   bindery|FS1|0x0300|QUEUE1|servers=PS1,PS2
//   bindery|FS1|0x0905|PS1|address=0a0b0c0d:0a6e51010203:8060
//   bindery|FS1|0x7802|TREE________      an NDS tree advertised through SAP
//   tree|TREE                            the context's tree name at start
//   whoami|JDOE.                         what NWDSWhoAmI answers
//   nds|PRINT.ACME|Organizational Unit|container
//   attr|Q1.PRINT.ACME|Object Class|20|Queue
//   attr|Q1.PRINT.ACME|ACL|17|Status|PS1.PRINT.ACME|4     protected attribute, subject, rights
//   queueusers|DEFQ.PRINT.ACME|.ACME,JDOE.               print-services users of a queue
//
// NDS names are typeless; the server keeps them as written and finds them
// without regard to case.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "netware-api.h"
#include "win/export.h"

#define NWSERVER_API KEMARO_EXPORT

namespace nwserver {

// What the client answers for calls the resolver never makes.
constexpr nuint16 kUnsupported = 0x89FF;

struct BinderyObject {
  nuint32 id = 0;
  std::string name;
  nuint16 type = 0;
  std::vector<std::string> queue_servers;
  bool has_address = false;
  std::array<nuint8, 12> address{};
};

struct FileServer {
  std::string name;
  std::vector<BinderyObject> objects;
};

struct NdsAttribute {
  std::string name;
  nuint32 syntax = 0;
  std::vector<std::vector<std::string>> values;  // each value's fields
};

struct NdsObject {
  std::string dn;
  std::string object_class;
  bool container = false;
  std::vector<NdsAttribute> attributes;
};

struct NWSERVER_API World {
  std::string default_server;
  std::string tree;
  std::string whoami;
  std::vector<FileServer> servers;
  std::vector<NdsObject> objects;
  std::vector<std::pair<std::string, std::vector<std::string>>> queue_users;

  // Connection handles are a server's position plus one.
  const FileServer* server(NWCONN_HANDLE connection) const;
  NWCONN_HANDLE connection_of(const std::string& name) const;
  const NdsObject* object(const std::string& dn) const;
};

NWSERVER_API std::shared_ptr<const World> load_world();

NWSERVER_API bool same_name(const std::string& a, const std::string& b);

// The full typeless name of `name` seen from `context`: a leading "." names
// from the root, each trailing "." climbs one level; "" is the root.
NWSERVER_API std::string resolve_name(const std::string& name, const std::string& context);
// `dn` as seen from `context`: its relative part under it, else "." + dn.
NWSERVER_API std::string abbreviate_name(const std::string& dn, const std::string& context);
NWSERVER_API std::string parent_of(const std::string& dn);

struct Context {
  nuint32 flags = 0;
  std::string name_context = "[Root]";
  std::string tree;
};
NWSERVER_API NWDSContextHandle create_context();
NWSERVER_API bool free_context(NWDSContextHandle handle);
// Null for a handle that is not open.
NWSERVER_API Context* find_context(NWDSContextHandle handle);

// Copies `text` and its terminator into `out` of `size` bytes, cut to fit.
NWSERVER_API void copy_out(char* out, size_t size, const std::string& text);

}  // namespace nwserver
