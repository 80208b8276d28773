// Share enumeration of the LAN Manager network functions: NetShareEnum and
// NetApiBufferFree of NETAPI32 (Windows NT), and the NetShareEnum of SVRAPI
// (Windows 9x), which takes a caller's buffer and ANSI names.
//
// Both are system modules: the system loads them by name
// (LoadLibraryA("NETAPI32.DLL"), LoadLibraryA("SVRAPI.DLL")) and binds the
// functions with GetProcAddress. The shares a server offers come from the
// platform registry (docs/netapi.md). Windows does not include these
// declarations in <windows.h> either.
#pragma once

#include "win/types.h"

typedef DWORD NET_API_STATUS;
typedef WCHAR* LMSTR;
typedef const WCHAR* LMCSTR;

#define NET_API_FUNCTION

#define NERR_Success 0
#define NERR_BASE 2100
#define NERR_BufTooSmall (NERR_BASE + 23)  // 2123: not even the fixed part fits
#define NERR_NetNameNotFound (NERR_BASE + 210)

#define MAX_PREFERRED_LENGTH ((DWORD)-1)

// Share types (shi1_type).
#define STYPE_DISKTREE 0
#define STYPE_PRINTQ 1
#define STYPE_DEVICE 2
#define STYPE_IPC 3
#define STYPE_SPECIAL 0x80000000u
#define STYPE_TEMPORARY 0x40000000u

// LAN Manager 2.0 share names: at most 12 characters.
#define LM20_NMLEN 12

typedef struct _SHARE_INFO_0 {
  LMSTR shi0_netname;
} SHARE_INFO_0, *PSHARE_INFO_0, *LPSHARE_INFO_0;

typedef struct _SHARE_INFO_1 {
  LMSTR shi1_netname;
  DWORD shi1_type;
  LMSTR shi1_remark;
} SHARE_INFO_1, *PSHARE_INFO_1, *LPSHARE_INFO_1;

#ifdef __cplusplus
static_assert(sizeof(SHARE_INFO_0) == 8, "SHARE_INFO_0 as on 64-bit Windows");
static_assert(sizeof(SHARE_INFO_1) == 24, "SHARE_INFO_1 as on 64-bit Windows");
#endif

// NETAPI32. servername: NULL or "" for this computer, else "\\server" or
// "server". The buffer is allocated by the function and freed with
// NetApiBufferFree. Levels 0 and 1.
WINBASEAPI NET_API_STATUS NET_API_FUNCTION NetShareEnum(LMSTR servername, DWORD level, LPBYTE* bufptr,
                                                       DWORD prefmaxlen, LPDWORD entriesread,
                                                       LPDWORD totalentries, LPDWORD resume_handle);
WINBASEAPI NET_API_STATUS NET_API_FUNCTION NetApiBufferFree(LPVOID Buffer);

// SVRAPI (Windows 9x). The caller's buffer receives the fixed records first
// and the remarks after them. Level 1.
struct share_info_1 {
  char shi1_netname[LM20_NMLEN + 1];
  char shi1_pad1;
  unsigned short shi1_type;
  char* shi1_remark;
};
#ifdef __cplusplus
static_assert(sizeof(share_info_1) == 24, "share_info_1 with a 64-bit remark pointer");
#endif

// The type of SVRAPI's NetShareEnum, as GetProcAddress hands it out; the
// function itself has no link name of its own, since NETAPI32's takes the
// name NetShareEnum.
typedef NET_API_STATUS(APIENTRY* PFN_SVRAPI_NETSHAREENUM)(const char* pszServer, short sLevel, char* pbBuffer,
                                                           unsigned short cbBuffer, unsigned short* pcEntriesRead,
                                                           unsigned short* pcTotalAvail);
