// The test client's clxwin32: connections to the servers netware.txt names.
#include "nwserver.h"

using namespace nwserver;

KEMARO_API NWRCODE NWCCOpenConnByName(NWCONN_HANDLE, const nstr8* name, nuint nameFormat, nuint, nuint,
                                      pNWCONN_HANDLE pConnHandle) {
  if (!name || nameFormat != NWCC_NAME_FORMAT_BIND || !pConnHandle) return INVALID_CONNECTION;
  // Nothing is really opened. The handle is the server's position in netware.txt, counted from 1,
  // so it fits later calls as long as the order of servers in the file stays the same.
  NWCONN_HANDLE handle = load_world()->connection_of(name);
  if (!handle) return NO_CONNECTION_TO_SERVER;
  *pConnHandle = handle;
  return 0;
}

KEMARO_API NWRCODE NWCCCloseConn(NWCONN_HANDLE connHandle) {
  // No open connections are tracked, so closing the same handle twice succeeds both times.
  return load_world()->server(connHandle) ? 0 : INVALID_CONNECTION;
}

// The reference is the same number as the connection handle, which is why NWCCOpenConnByRef can
// hand it back unchanged.
KEMARO_API NWRCODE NWCCGetPrimConnRef(pnuint32 connRef) {
  auto world = load_world();
  NWCONN_HANDLE handle = world->default_server.empty() ? 0 : world->connection_of(world->default_server);
  if (!handle) return NO_CONNECTION_TO_SERVER;
  *connRef = handle;
  return 0;
}

KEMARO_API NWRCODE NWCCOpenConnByRef(nuint32 connRef, nuint, nuint, pNWCONN_HANDLE pConnHandle) {
  if (!load_world()->server(connRef)) return INVALID_CONNECTION;
  *pConnHandle = connRef;
  return 0;
}

KEMARO_API NWRCODE NWCCGetAllConnInfo() { return kUnsupported; }
