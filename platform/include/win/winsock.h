// Windows Sockets (versions 1.1 and 2.2) over the host's BSD sockets.
//
// The Windows names of the socket functions (socket, bind, select,
// gethostbyname, ...) are also the names of the C library's own functions.
// Exporting them from libplatform.so under those names would interpose the C
// library for the whole process, and the layer's own calls into the C library
// would land in itself. So each such function is declared here with its
// Windows name but carries the link name "ws2_32_<name>"; the system's code
// reads like the Windows code it is, and the modules area binds the Windows
// names of the Ws2_32 and WSOCK32 modules to these functions.
//
// A translation unit sees either Windows sockets or BSD sockets, never both:
// their names are the same. A unit that uses BSD sockets includes the BSD
// headers before <windows.h> (or defines KEMARO_BSD_SOCKETS); it then gets
// only the error codes and the SOCKET type from here.
#pragma once

#include "win/types.h"

#define WSAAPI
#define PASCAL

typedef UINT_PTR SOCKET;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

// ---- error codes (WSAGetLastError) ---------------------------------------
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETOOMANYREFS 10059
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAELOOP 10062
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSAENOTEMPTY 10066
#define WSAEPROCLIM 10067
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAEDISCON 10101
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004
#define WSANO_ADDRESS WSANO_DATA

#if !defined(KEMARO_BSD_SOCKETS) && !defined(_SYS_SOCKET_H) && !defined(_NETINET_IN_H) && \
    !defined(_NETDB_H) && !defined(_ARPA_INET_H)

// The C library's own fd_set, timeval and select come with almost every
// header; they are declared first so that nothing below redeclares them.
#include <sys/select.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#define KEMARO_WS_NAME(name) __asm__("ws2_32_" #name)

// u_char, u_short and u_int are the C library's (same widths as Windows).
// u_long is the C library's too; the structures below that Windows lays out
// with a 32-bit u_long use ULONG instead.

// ---- address families, socket types, protocols -----------------------------
#define AF_UNSPEC 0
#define AF_INET 2
#define AF_IPX 6
#define AF_NETBIOS 17
#define AF_INET6 23
#define PF_UNSPEC AF_UNSPEC
#define PF_INET AF_INET
#define PF_IPX AF_IPX
#define PF_INET6 AF_INET6

#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3
#define SOCK_RDM 4
#define SOCK_SEQPACKET 5

#define IPPROTO_IP 0
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define NSPROTO_IPX 1000

#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7f000001)
#define INADDR_BROADCAST ((ULONG)0xffffffff)
#define INADDR_NONE ((ULONG)0xffffffff)

// ---- socket options --------------------------------------------------------
#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_USELOOPBACK 0x0040
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_DONTLINGER ((int)(~SO_LINGER))
#define SO_EXCLUSIVEADDRUSE ((int)(~SO_REUSEADDR))
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDLOWAT 0x1003
#define SO_RCVLOWAT 0x1004
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4
#define MSG_WAITALL 0x8

#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02

#define SOMAXCONN 0x7fffffff

// ioctlsocket commands, built as Windows builds them (a 4-byte u_long).
#define IOCPARM_MASK 0x7f
#define IOC_VOID 0x20000000
#define IOC_OUT 0x40000000
#define IOC_IN 0x80000000
#define _IO(x, y) ((LONG)(IOC_VOID | ((x) << 8) | (y)))
#define _IOR(x, y, t) ((LONG)(IOC_OUT | (((LONG)sizeof(t) & IOCPARM_MASK) << 16) | ((x) << 8) | (y)))
#define _IOW(x, y, t) ((LONG)(IOC_IN | (((LONG)sizeof(t) & IOCPARM_MASK) << 16) | ((x) << 8) | (y)))
#define FIONREAD _IOR('f', 127, ULONG)
#define FIONBIO _IOW('f', 126, ULONG)
#define SIOCATMARK _IOR('s', 7, ULONG)

// ---- structures, in Windows' byte layouts ----------------------------------
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;
static_assert(sizeof(WSADATA) == 408, "WSADATA as on 64-bit Windows");

typedef struct in_addr {
  union {
    struct {
      UCHAR s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      USHORT s_w1, s_w2;
    } S_un_w;
    ULONG S_addr;
  } S_un;
} IN_ADDR, *PIN_ADDR, *LPIN_ADDR;
#define s_addr S_un.S_addr
#define s_host S_un.S_un_b.s_b2
#define s_net S_un.S_un_b.s_b1
#define s_imp S_un.S_un_w.s_w2
#define s_impno S_un.S_un_b.s_b4
#define s_lh S_un.S_un_b.s_b3
static_assert(sizeof(IN_ADDR) == 4, "in_addr as on Windows");

typedef struct sockaddr {
  USHORT sa_family;
  CHAR sa_data[14];
} SOCKADDR, *PSOCKADDR, *LPSOCKADDR;
static_assert(sizeof(SOCKADDR) == 16, "sockaddr as on Windows");

typedef struct sockaddr_in {
  SHORT sin_family;
  USHORT sin_port;
  struct in_addr sin_addr;
  CHAR sin_zero[8];
} SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;
static_assert(sizeof(SOCKADDR_IN) == 16, "sockaddr_in as on Windows");

typedef struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
} HOSTENT, *PHOSTENT, *LPHOSTENT;
#define h_addr h_addr_list[0]
static_assert(sizeof(HOSTENT) == 32, "hostent as on 64-bit Windows");

typedef struct linger {
  USHORT l_onoff;
  USHORT l_linger;
} LINGER, *PLINGER, *LPLINGER;

// fd_set holds SOCKET values, not descriptor bits: a count and an array of
// at most FD_SETSIZE sockets. The C library has its own fd_set, so the
// Windows one is a type of its own that the name fd_set stands for.
#undef FD_SETSIZE
#define FD_SETSIZE 64
typedef struct kemaro_ws_fd_set {
  u_int fd_count;
  SOCKET fd_array[FD_SETSIZE];
} kemaro_ws_fd_set;
static_assert(sizeof(kemaro_ws_fd_set) == 520, "fd_set as on 64-bit Windows");
#define fd_set kemaro_ws_fd_set
typedef kemaro_ws_fd_set FD_SET, *PFD_SET, *LPFD_SET;

// Winsock 2.2 exports this for FD_ISSET.
WINBASEAPI int WSAAPI __WSAFDIsSet(SOCKET fd, fd_set* set);

// Adds a socket once, as long as the set has room (more are dropped).
inline void kemaro_ws_fd_add(SOCKET fd, fd_set* set) {
  for (u_int i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == fd) return;
  if (set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = fd;
}
inline void kemaro_ws_fd_remove(SOCKET fd, fd_set* set) {
  for (u_int i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] == fd) {
      for (u_int j = i + 1; j < set->fd_count; ++j) set->fd_array[j - 1] = set->fd_array[j];
      --set->fd_count;
      return;
    }
  }
}
#undef FD_SET
#undef FD_CLR
#undef FD_ZERO
#undef FD_ISSET
#define FD_SET(fd, set) kemaro_ws_fd_add((SOCKET)(fd), (fd_set*)(set))
#define FD_CLR(fd, set) kemaro_ws_fd_remove((SOCKET)(fd), (fd_set*)(set))
#define FD_ZERO(set) (((fd_set*)(set))->fd_count = 0)
#define FD_ISSET(fd, set) __WSAFDIsSet((SOCKET)(fd), (fd_set*)(set))

// timeval is the C library's struct (seconds and microseconds), used by name.

// ---- start-up and errors -----------------------------------------------------
WINBASEAPI int WSAAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
WINBASEAPI int WSAAPI WSACleanup(void);
WINBASEAPI int WSAAPI WSAGetLastError(void);
WINBASEAPI void WSAAPI WSASetLastError(int iError);

// ---- sockets -----------------------------------------------------------------
WINBASEAPI SOCKET WSAAPI socket(int af, int type, int protocol) KEMARO_WS_NAME(socket);
WINBASEAPI int WSAAPI closesocket(SOCKET s);
WINBASEAPI int WSAAPI bind(SOCKET s, const struct sockaddr* name, int namelen) KEMARO_WS_NAME(bind);
WINBASEAPI int WSAAPI connect(SOCKET s, const struct sockaddr* name, int namelen) KEMARO_WS_NAME(connect);
WINBASEAPI int WSAAPI listen(SOCKET s, int backlog) KEMARO_WS_NAME(listen);
WINBASEAPI SOCKET WSAAPI accept(SOCKET s, struct sockaddr* addr, int* addrlen) KEMARO_WS_NAME(accept);
WINBASEAPI int WSAAPI send(SOCKET s, const char* buf, int len, int flags) KEMARO_WS_NAME(send);
WINBASEAPI int WSAAPI recv(SOCKET s, char* buf, int len, int flags) KEMARO_WS_NAME(recv);
WINBASEAPI int WSAAPI sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to,
                             int tolen) KEMARO_WS_NAME(sendto);
WINBASEAPI int WSAAPI recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from,
                               int* fromlen) KEMARO_WS_NAME(recvfrom);
WINBASEAPI int WSAAPI shutdown(SOCKET s, int how) KEMARO_WS_NAME(shutdown);
WINBASEAPI int WSAAPI getsockname(SOCKET s, struct sockaddr* name, int* namelen) KEMARO_WS_NAME(getsockname);
WINBASEAPI int WSAAPI getpeername(SOCKET s, struct sockaddr* name, int* namelen) KEMARO_WS_NAME(getpeername);
WINBASEAPI int WSAAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen)
    KEMARO_WS_NAME(setsockopt);
WINBASEAPI int WSAAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen)
    KEMARO_WS_NAME(getsockopt);
WINBASEAPI int WSAAPI ioctlsocket(SOCKET s, LONG cmd, ULONG* argp);

// select and gethostname overload the C library's functions of the same name
// (declared by headers every unit includes), so these two have C++ linkage;
// their link names are still "ws2_32_select" and "ws2_32_gethostname".
KEMARO_EXPORT int WSAAPI select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                                const struct timeval* timeout) KEMARO_WS_NAME(select);
KEMARO_EXPORT int WSAAPI gethostname(char* name, int namelen) KEMARO_WS_NAME(gethostname);

// ---- names and addresses -------------------------------------------------------
// The host entry and the text of inet_ntoa live in a buffer of the calling
// thread, valid until the thread's next call of the same kind.
WINBASEAPI struct hostent* WSAAPI gethostbyname(const char* name) KEMARO_WS_NAME(gethostbyname);
WINBASEAPI struct hostent* WSAAPI gethostbyaddr(const char* addr, int len, int type) KEMARO_WS_NAME(gethostbyaddr);
WINBASEAPI ULONG WSAAPI inet_addr(const char* cp) KEMARO_WS_NAME(inet_addr);
WINBASEAPI char* WSAAPI inet_ntoa(struct in_addr in) KEMARO_WS_NAME(inet_ntoa);
WINBASEAPI USHORT WSAAPI htons(USHORT hostshort) KEMARO_WS_NAME(htons);
WINBASEAPI USHORT WSAAPI ntohs(USHORT netshort) KEMARO_WS_NAME(ntohs);
WINBASEAPI ULONG WSAAPI htonl(ULONG hostlong) KEMARO_WS_NAME(htonl);
WINBASEAPI ULONG WSAAPI ntohl(ULONG netlong) KEMARO_WS_NAME(ntohl);

#ifdef __cplusplus
// Code that declares its flag as u_long (the C library's, 64 bits wide here)
// reaches the Windows function through this overload.
inline int ioctlsocket(SOCKET s, LONG cmd, u_long* argp) {
  if (!argp) return ioctlsocket(s, cmd, static_cast<ULONG*>(nullptr));
  ULONG value = static_cast<ULONG>(*argp);
  int result = ioctlsocket(s, cmd, &value);
  *argp = value;
  return result;
}
#endif

#endif  // Windows sockets for this unit
