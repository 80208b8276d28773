// CNetWareClient: the process-wide binding of the NetWare client libraries,
// made once, under its own critical section, at the first NetWare lookup
// (and tried again at each lookup until it is complete), freed when the
// resolver is unloaded. Calls through an incomplete binding answer -1.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "netware-api.h"
#include "win/mfc.h"

namespace portaddr {

// The values index kNetWareLibraries and the module array, so a new library goes before
// kNetWareLibraryCount and at the same position in that table. With five names before it, the
// count is 5.
enum NetWareLibrary { kCalwin32, kClxwin32, kPrtwin32, kLocwin32, kNetwin32, kNetWareLibraryCount };

// Every entry point bound, in binding order, with its library.
#define PORTADDR_NETWARE_EXPORTS(X)                                                                            \
  X(kCalwin32, NWCallsInit) X(kCalwin32, NWVerifyObjectPassword) X(kCalwin32, NWLoginToFileServer)            \
  X(kCalwin32, NWLogoutFromFileServer) X(kCalwin32, NWScanObject) X(kCalwin32, NWReadQueueCurrentStatus2)     \
  X(kCalwin32, NWGetObjectName) X(kCalwin32, NWReadPropertyValue)                                             \
  X(kClxwin32, NWCCOpenConnByName) X(kClxwin32, NWCCCloseConn)                                                \
  X(kPrtwin32, NWPSComAttachToPrintServer) X(kPrtwin32, NWPSComDetachFromPrintServer)                         \
  X(kPrtwin32, NWPSComGetPrintServerInfo) X(kPrtwin32, NWPSComLoginToPrintServer)                             \
  X(kPrtwin32, NWPSComGetQueuesServiced) X(kPrtwin32, NWPSComGetPrinterStatus)                                \
  X(kLocwin32, NWLlocaleconv) X(kLocwin32, NWInitUnicodeTables) X(kLocwin32, NWFreeUnicodeTables)             \
  X(kNetwin32, NWDSCreateContext) X(kNetwin32, NWDSCreateContextHandle) X(kNetwin32, NWDSSetContext)          \
  X(kNetwin32, NWDSFreeContext) X(kNetwin32, NWDSLogin) X(kNetwin32, NWDSLogout)                              \
  X(kNetwin32, NWDSAuditGetObjectID) X(kNetwin32, NWDSAuthenticate) X(kNetwin32, NWDSVerifyObjectPassword)    \
  X(kNetwin32, NWDSGetContext) X(kNetwin32, NWDSAllocBuf) X(kNetwin32, NWDSListByClassAndName)                \
  X(kNetwin32, NWDSGetObjectCount) X(kNetwin32, NWDSGetObjectName) X(kNetwin32, NWDSFreeBuf)                  \
  X(kNetwin32, NWDSComputeAttrValSize) X(kNetwin32, NWDSGetAttrName) X(kNetwin32, NWDSGetAttrVal)             \
  X(kNetwin32, NWDSInitBuf) X(kNetwin32, NWDSPutAttrName) X(kNetwin32, NWDSRead)                              \
  X(kNetwin32, NWDSGetAttrCount) X(kNetwin32, NWDSMapNameToID) X(kNetwin32, NWDSResolveName)                  \
  X(kNetwin32, NWDSReadObjectInfo) X(kNetwin32, NWIsDSServer)                                                 \
  X(kCalwin32, NWGetDefaultConnectionID) X(kCalwin32, NWGetConnectionStatus)                                  \
  X(kCalwin32, NWGetConnectionList) X(kClxwin32, NWCCGetAllConnInfo)                                          \
  X(kPrtwin32, NWPSCfgGetFirstPrintServer) X(kPrtwin32, NWPSCfgGetNextPrintServer)                            \
  X(kPrtwin32, NWPSCfgEndNextPrintServer) X(kPrtwin32, NWPSCfgGetFirstPrintQueueAttr)                         \
  X(kPrtwin32, NWPSCfgGetNextPrintQueueAttr) X(kPrtwin32, NWPSCfgEndNextPrintQueueAttr)                       \
  X(kPrtwin32, NWPSCfgGetFirstPrintQueue) X(kPrtwin32, NWPSCfgGetNextPrintQueue)                              \
  X(kPrtwin32, NWPSCfgEndNextPrintQueue) X(kPrtwin32, NWPSCfgGetFirstPrintServerAttr)                         \
  X(kPrtwin32, NWPSCfgGetNextPrintServerAttr) X(kPrtwin32, NWPSCfgEndNextPrintServerAttr)                     \
  X(kCalwin32, NWGetQueueJobList2) X(kNetwin32, NWDSGetDefNameContext)                                        \
  X(kClxwin32, NWCCGetPrimConnRef) X(kClxwin32, NWCCOpenConnByRef)                                            \
  X(kNetwin32, NWDSList) X(kNetwin32, NWDSOpenStream) X(kNetwin32, NWDSWhoAmI)

// One index for each row of PORTADDR_NETWARE_EXPORTS, in the same order as kNetWareExports, so an
// entry addresses its own slot in procs_: eNWCallsInit is 0, eNWScanObject 4 and
// eNWCCOpenConnByName 8. Reordering the list moves the table and the indices together.
enum NetWareEntry {
#define PORTADDR_NETWARE_ENTRY(library, name) e##name,
  PORTADDR_NETWARE_EXPORTS(PORTADDR_NETWARE_ENTRY)
#undef PORTADDR_NETWARE_ENTRY
      kNetWareEntryCount
};

// Owns the loaded modules and forwards typed calls to their procedures. An object starts unbound
// and becomes bound when LoadNetWareClient succeeds; nothing here sets it back. Each wrapper names
// a function pointer type and an entry that have to belong together, as the compiler cannot check
// the pair.
class CNetWareClient {
 public:
  CNetWareClient() = default;
  // A copy would release the same module handles a second time in its destructor.
  CNetWareClient(const CNetWareClient&) = delete;
  CNetWareClient& operator=(const CNetWareClient&) = delete;
  ~CNetWareClient();

  bool bound() const { return bound_; }

  // The calls the lookups make; each answers -1 while the binding is not
  // complete.
  NWCCODE NWCallsInit(nptr a, nptr b) { return Call<PFN_NWCallsInit>(eNWCallsInit, a, b); }
  // The id works both ways: the lookups start it at 0xFFFFFFFF and pass back what the last call
  // stored to go on to the next object. A non-zero result ends the scan.
  NWCCODE NWScanObject(NWCONN_HANDLE conn, const nstr8* name, nuint16 type, pnuint32 id, pnstr8 found,
                       pnuint16 found_type, pnuint8 has_properties, pnuint8 flags, pnuint8 security) {
    return Call<PFN_NWScanObject>(eNWScanObject, conn, name, type, id, found, found_type, has_properties, flags,
                                  security);
  }
  // The two server arrays run in parallel; the lookup gives each QUEUE_SERVER_SLOTS entries and
  // does not read past that, even if the servers count is larger.
  NWCCODE NWReadQueueCurrentStatus2(NWCONN_HANDLE conn, nuint32 queue, pnuint32 status, pnuint32 jobs,
                                    pnuint32 servers, pnuint32 server_ids, pnuint32 server_conns) {
    return Call<PFN_NWReadQueueCurrentStatus2>(eNWReadQueueCurrentStatus2, conn, queue, status, jobs, servers,
                                               server_ids, server_conns);
  }
  // Turns a server id from the queue status into a name; the id holds for the file server it was
  // read from.
  NWCCODE NWGetObjectName(NWCONN_HANDLE conn, nuint32 id, pnstr8 name, pnuint16 type) {
    return Call<PFN_NWGetObjectName>(eNWGetObjectName, conn, id, name, type);
  }
  NWCCODE NWReadPropertyValue(NWCONN_HANDLE conn, const nstr8* object, nuint16 type, const nstr8* property,
                              nuint8 segment, pnuint8 data, pnuint8 more, pnuint8 flags) {
    return Call<PFN_NWReadPropertyValue>(eNWReadPropertyValue, conn, object, type, property, segment, data, more,
                                         flags);
  }
  NWCCODE NWGetDefaultConnectionID(pNWCONN_HANDLE conn) {
    return Call<PFN_NWGetDefaultConnectionID>(eNWGetDefaultConnectionID, conn);
  }
  // A handle opened here or by NWCCOpenConnByRef is the caller's to give back with NWCCCloseConn;
  // the lookups do not close the one from NWGetDefaultConnectionID.
  NWRCODE NWCCOpenConnByName(NWCONN_HANDLE start, const nstr8* name, nuint format, nuint open_state, nuint reserved,
                             pNWCONN_HANDLE conn) {
    return Call<PFN_NWCCOpenConnByName>(eNWCCOpenConnByName, start, name, format, open_state, reserved, conn);
  }
  NWRCODE NWCCCloseConn(NWCONN_HANDLE conn) { return Call<PFN_NWCCCloseConn>(eNWCCCloseConn, conn); }
  NWRCODE NWCCGetPrimConnRef(pnuint32 ref) { return Call<PFN_NWCCGetPrimConnRef>(eNWCCGetPrimConnRef, ref); }
  NWRCODE NWCCOpenConnByRef(nuint32 ref, nuint open_state, nuint reserved, pNWCONN_HANDLE conn) {
    return Call<PFN_NWCCOpenConnByRef>(eNWCCOpenConnByRef, ref, open_state, reserved, conn);
  }
  // Pairs with NWDSFreeContext; CNetWareLookup uses -1 for having no context.
  NWDSCCODE NWDSCreateContextHandle(NWDSContextHandle* context) {
    return Call<PFN_NWDSCreateContextHandle>(eNWDSCreateContextHandle, context);
  }
  NWDSCCODE NWDSFreeContext(NWDSContextHandle context) {
    return Call<PFN_NWDSFreeContext>(eNWDSFreeContext, context);
  }
  // The value is untyped and the key decides what it must point to: a nuint32 for DCK_FLAGS, a
  // character buffer for DCK_TREE_NAME and DCK_NAME_CONTEXT.
  NWDSCCODE NWDSGetContext(NWDSContextHandle context, nint key, nptr value) {
    return Call<PFN_NWDSGetContext>(eNWDSGetContext, context, key, value);
  }
  NWDSCCODE NWDSSetContext(NWDSContextHandle context, nint key, const void* value) {
    return Call<PFN_NWDSSetContext>(eNWDSSetContext, context, key, value);
  }
  NWDSCCODE NWDSAllocBuf(size_t size, pBuf_T* buf) { return Call<PFN_NWDSAllocBuf>(eNWDSAllocBuf, size, buf); }
  NWDSCCODE NWDSFreeBuf(pBuf_T buf) { return Call<PFN_NWDSFreeBuf>(eNWDSFreeBuf, buf); }
  // Prepares a request buffer for one operation; it has to come before NWDSPutAttrName adds names
  // to it.
  NWDSCCODE NWDSInitBuf(NWDSContextHandle context, nuint32 operation, pBuf_T buf) {
    return Call<PFN_NWDSInitBuf>(eNWDSInitBuf, context, operation, buf);
  }
  NWDSCCODE NWDSPutAttrName(NWDSContextHandle context, pBuf_T buf, const nstr8* name) {
    return Call<PFN_NWDSPutAttrName>(eNWDSPutAttrName, context, buf, name);
  }
  // With all set to 1 the lookup passes null for names; with 0, names is the request buffer that
  // lists the attributes. The iteration value goes in and out, and more rounds are needed until it
  // is NO_MORE_ITERATIONS.
  NWDSCCODE NWDSRead(NWDSContextHandle context, const nstr8* object, nuint32 info_type, nbool8 all, pBuf_T names,
                     pnint32 iteration, pBuf_T info) {
    return Call<PFN_NWDSRead>(eNWDSRead, context, object, info_type, all, names, iteration, info);
  }
  // Result buffers are read front to back: this count first, then NWDSGetAttrName for an
  // attribute, then its values.
  NWDSCCODE NWDSGetAttrCount(NWDSContextHandle context, pBuf_T buf, pnuint32 count) {
    return Call<PFN_NWDSGetAttrCount>(eNWDSGetAttrCount, context, buf, count);
  }
  NWDSCCODE NWDSGetAttrName(NWDSContextHandle context, pBuf_T buf, pnstr8 name, pnuint32 values,
                            pnuint32 syntax) {
    return Call<PFN_NWDSGetAttrName>(eNWDSGetAttrName, context, buf, name, values, syntax);
  }
  // Gives the size of the next value without consuming it, so that the caller can allocate before
  // NWDSGetAttrVal copies it out.
  NWDSCCODE NWDSComputeAttrValSize(NWDSContextHandle context, pBuf_T buf, nuint32 syntax, pnuint32 size) {
    return Call<PFN_NWDSComputeAttrValSize>(eNWDSComputeAttrValSize, context, buf, syntax, size);
  }
  NWDSCCODE NWDSGetAttrVal(NWDSContextHandle context, pBuf_T buf, nuint32 syntax, nptr value) {
    return Call<PFN_NWDSGetAttrVal>(eNWDSGetAttrVal, context, buf, syntax, value);
  }
  // Lists the objects directly under a container into buf, which is then read with
  // NWDSGetObjectCount and NWDSGetObjectName.
  NWDSCCODE NWDSList(NWDSContextHandle context, const nstr8* object, pnint32 iteration, pBuf_T buf) {
    return Call<PFN_NWDSList>(eNWDSList, context, object, iteration, buf);
  }
  NWDSCCODE NWDSGetObjectCount(NWDSContextHandle context, pBuf_T buf, pnuint32 count) {
    return Call<PFN_NWDSGetObjectCount>(eNWDSGetObjectCount, context, buf, count);
  }
  NWDSCCODE NWDSGetObjectName(NWDSContextHandle context, pBuf_T buf, pnstr8 name, pnuint32 attributes,
                              Object_Info_T* info) {
    return Call<PFN_NWDSGetObjectName>(eNWDSGetObjectName, context, buf, name, attributes, info);
  }
  NWDSCCODE NWDSWhoAmI(NWDSContextHandle context, pnstr8 name) {
    return Call<PFN_NWDSWhoAmI>(eNWDSWhoAmI, context, name);
  }
  // Starts an enumeration: the first value arrives here, the others through
  // NWPSCfgGetNextPrintQueueAttr, and NWPSCfgEndNextPrintQueueAttr ends it. For directory services
  // conn carries the context handle.
  NWCCODE NWPSCfgGetFirstPrintQueueAttr(nuint16 conn_type, nuint32 conn, const nstr8* queue, nuint16 attribute,
                                        NWPSListHandle* handle, nptr value) {
    return Call<PFN_NWPSCfgGetFirstPrintQueueAttr>(eNWPSCfgGetFirstPrintQueueAttr, conn_type, conn, queue,
                                                   attribute, handle, value);
  }
  NWCCODE NWPSCfgGetNextPrintQueueAttr(NWPSListHandle handle, nptr value) {
    return Call<PFN_NWPSCfgGetNextPrintQueueAttr>(eNWPSCfgGetNextPrintQueueAttr, handle, value);
  }
  NWCCODE NWPSCfgEndNextPrintQueueAttr(NWPSListHandle handle) {
    return Call<PFN_NWPSCfgEndNextPrintQueueAttr>(eNWPSCfgEndNextPrintQueueAttr, handle);
  }

 private:
  friend bool LoadNetWareClient(CNetWareClient& client, DWORD& error);

  // Calls the procedure in the entry's slot as a Function. The argument types are deduced from the
  // wrapper's parameters, and the result type follows from Function, so each wrapper keeps its own
  // return type.
  template <typename Function, typename... Args>
  std::invoke_result_t<Function, Args...> Call(NetWareEntry entry, Args... args) {
    using Result = std::invoke_result_t<Function, Args...>;
    // The slots are null while unbound, so the test must precede the call. The lookups compare
    // results with 0, which makes -1 an ordinary failure.
    if (!bound_) return static_cast<Result>(-1);
    // Goes through void* because FARPROC and Function are unrelated function pointer types; the
    // signature and calling convention come from Function alone.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(procs_[entry]))(args...);
  }

  // Null until bound, so the destructor of an unbound client frees nothing.
  std::array<HMODULE, kNetWareLibraryCount> modules_{};
  std::array<FARPROC, kNetWareEntryCount> procs_{};
  bool bound_ = false;
};

// Loads the five libraries and binds every entry point; false with the
// GetLastError of the first miss. What was loaded of an incomplete binding
// is freed again.
bool LoadNetWareClient(CNetWareClient& client, DWORD& error);

// The binding, created (with its critical section's first use) on the first
// call and completed when it can be; null when it is not complete.
CNetWareClient* GetNetWareClient(DWORD& error);

// The binding's critical section lives from the loading of the resolver to
// its unloading; freeing it frees the client libraries.
void InitNetWareClientLock();
// Pointers from GetNetWareClient dangle after this, and a CNetWareLookup calls through its pointer
// when destroyed, so lookups have to be gone first.
void FreeNetWareClient();

}  // namespace portaddr
