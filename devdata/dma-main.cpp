// The library's entry point: kemarodm keeps no state, so there is nothing to
// set up or tear down.
#include "kemaro/devdata.h"

KEMARO_API BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pReserved) { return TRUE; }
