// NetWare print queue resolution: the IPX address of the print server that
// services a bindery or NDS queue, from its NET_ADDRESS property, for print
// servers with the maker's network interfaces only.
#pragma once

#include <functional>

#include "netware-client.h"
#include "netware-path.h"
#include "win/mfc.h"

namespace portaddr {

class CNetWareLookup {
 public:
  CNetWareLookup() = default;
  CNetWareLookup(const CNetWareLookup&) = delete;
  CNetWareLookup& operator=(const CNetWareLookup&) = delete;
  ~CNetWareLookup();

  // The binding, the client's start-up, a context handle, the NDS trees
  // seen through SAP, typeless names, the context's tree and name context.
  bool Init();

  bool BinderyRule(const CNetWareQueuePath& path, CStringA& address);
  bool NdsRule(const CNetWareQueuePath& path, CStringA& address);

  // The name (a user, group or container, relative to the context) is the
  // current user, a container of it, or a group it is a member of.
  bool IsCurrentUser(const CStringA& name);

  bool failed() const { return failed_; }
  const CArray<CStringA>& trees() const { return trees_; }

 private:
  using NameTest = std::function<bool(const CStringA& print_server)>;
  // The print servers of the default connection (the maker's two types)
  // that pass `wanted`; the first whose address passes the filter.
  bool MatchPrintServer(const NameTest& wanted, CStringA& address);
  bool ScanTrees();
  // The attribute names of an object, and the values of one of them.
  bool ReadAttributeNames(const CStringA& object, CArray<CStringA>& names);
  using ValueVisitor = std::function<bool(nuint32 syntax, const void* value, size_t size, int index)>;
  bool ReadAttributeValues(const CStringA& object, const CStringA& attribute, const ValueVisitor& visit);
  CArray<CStringA> ReadValueTexts(const CStringA& object, const char* attribute);
  void ReadObject(const CStringA& object);
  void ReadDefaultQueue(const CStringA& queue);

  CNetWareClient* client_ = nullptr;
  NWDSContextHandle context_ = -1;
  bool failed_ = true;
  CStringA tree_name_;
  CStringA name_context_;
  CStringA context_text_;  // the context set for the lookup
  CStringA class_;
  CStringA server_;
  bool allowed_ = false;
  CArray<CStringA> trees_;
  CArray<CStringA> devices_;
};

// 0 found, -3 for a null or empty name, -4 otherwise. The address text is
// emptied first.
int GetNetWareAddressFromPort(const char* port_name, CStringA& address);

}  // namespace portaddr
