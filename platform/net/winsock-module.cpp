// The system modules Ws2_32 and WSOCK32: LoadLibrary(u"Ws2_32.dll") and
// GetProcAddress find the Windows Sockets functions by their Windows names
// and their Windows Sockets ordinals.
#include "modules/system-modules.h"
#include "windows.h"

namespace {

using kemaro::platform::system_proc;

using SelectFunction = int (*)(int, fd_set*, fd_set*, fd_set*, const timeval*);
using HostNameFunction = int (*)(char*, int);
using IoctlFunction = int (*)(SOCKET, LONG, ULONG*);

// Each row gives a name, an address and an ordinal, and the ordinal is not the row's position:
// gethostbyaddr is the 24th row but has ordinal 51. A new row therefore needs its own Windows
// number, whatever its place. The static_cast on ioctlsocket, select and gethostname fixes one
// exact signature, which picks the function where a name has several overloads.
const kemaro::platform::SystemExport winsock_exports[] = {
    {"accept", system_proc(&accept), 1},
    {"bind", system_proc(&bind), 2},
    {"closesocket", system_proc(&closesocket), 3},
    {"connect", system_proc(&connect), 4},
    {"getpeername", system_proc(&getpeername), 5},
    {"getsockname", system_proc(&getsockname), 6},
    {"getsockopt", system_proc(&getsockopt), 7},
    {"htonl", system_proc(&htonl), 8},
    {"htons", system_proc(&htons), 9},
    {"inet_addr", system_proc(&inet_addr), 10},
    {"inet_ntoa", system_proc(&inet_ntoa), 11},
    {"ioctlsocket", system_proc(static_cast<IoctlFunction>(&ioctlsocket)), 12},
    {"listen", system_proc(&listen), 13},
    {"ntohl", system_proc(&ntohl), 14},
    {"ntohs", system_proc(&ntohs), 15},
    {"recv", system_proc(&recv), 16},
    {"recvfrom", system_proc(&recvfrom), 17},
    {"select", system_proc(static_cast<SelectFunction>(&select)), 18},
    {"send", system_proc(&send), 19},
    {"sendto", system_proc(&sendto), 20},
    {"setsockopt", system_proc(&setsockopt), 21},
    {"shutdown", system_proc(&shutdown), 22},
    {"socket", system_proc(&socket), 23},
    {"gethostbyaddr", system_proc(&gethostbyaddr), 51},
    {"gethostbyname", system_proc(&gethostbyname), 52},
    {"gethostname", system_proc(static_cast<HostNameFunction>(&gethostname)), 57},
    {"WSAGetLastError", system_proc(&WSAGetLastError), 111},
    {"WSASetLastError", system_proc(&WSASetLastError), 112},
    {"WSAStartup", system_proc(&WSAStartup), 115},
    {"WSACleanup", system_proc(&WSACleanup), 116},
    {"__WSAFDIsSet", system_proc(&__WSAFDIsSet), 151},
};

// Both DLL names share the one table, so a function has the same address and ordinal whichever
// name a program loads. The object is constructed during static initialization, after
// winsock_exports, because objects of one file are initialized in the order of their definitions.
const kemaro::platform::SystemModuleRegistration winsock_module({"ws2_32.dll", "wsock32.dll"}, winsock_exports);

}  // namespace
