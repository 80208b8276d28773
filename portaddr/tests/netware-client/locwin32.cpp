// The test client's locwin32: bound by the resolver, never called by it.
#include "nwserver.h"

KEMARO_API NWCCODE NWLlocaleconv() { return nwserver::kUnsupported; }
KEMARO_API NWCCODE NWInitUnicodeTables() { return nwserver::kUnsupported; }
KEMARO_API NWCCODE NWFreeUnicodeTables() { return nwserver::kUnsupported; }
