// The Novell NetWare client interface the resolver binds by name from the
// client libraries calwin32, clxwin32, prtwin32, locwin32 and netwin32:
// its types, constants, value records and the functions it calls. Declared
// here from the client's documentation; no client is part of the package.
// The test client libraries that play a NetWare server include this too.
#pragma once

#include <cstdint>

#include "win/types.h"

#define N_API

typedef uint8_t nuint8;
typedef uint16_t nuint16;
typedef uint32_t nuint32;
typedef int32_t nint32;
typedef int nint;
typedef unsigned int nuint;
typedef char nstr8;
typedef nuint8 nbool8;
typedef void* nptr;
typedef nstr8* pnstr8;
typedef nuint8* pnuint8;
typedef nuint16* pnuint16;
typedef nuint32* pnuint32;
typedef nint32* pnint32;

// Unsigned on purpose: 0x89FC is 35324 here, but would turn into -30212 in a signed 16-bit type
// and no longer equal NO_SUCH_OBJECT.
typedef nuint16 NWCCODE;    // NetWare calls
typedef nint32 NWDSCCODE;   // directory services
typedef nuint32 NWRCODE;    // client connections
// A plain number rather than a pointer, so nothing closes it automatically; handles from the
// NWCCOpenConn calls go back through NWCCCloseConn.
typedef nuint32 NWCONN_HANDLE;
typedef NWCONN_HANDLE* pNWCONN_HANDLE;
typedef nint32 NWDSContextHandle;
typedef nuint32 NWPSListHandle;

// A directory-services request or result buffer; only the client knows its
// inside.
struct Buf_T;
// Buf_T is incomplete here, so it can only be held by pointer: NWDSAllocBuf makes one and
// NWDSFreeBuf releases it.
typedef Buf_T* pBuf_T;

// ---- constants ---------------------------------------------------------------
#define NWCC_NAME_FORMAT_BIND 2
#define NWCC_OPEN_LICENSED 1
#define NWCC_RESERVED 0

#define NO_SUCH_OBJECT 0x89FC
#define NO_SUCH_PROPERTY 0x89FB
#define INVALID_CONNECTION 0x8801
#define NO_CONNECTION_TO_SERVER 0x880F
// Directory codes are negative and need the signed NWDSCCODE. Held in a 16-bit NWCCODE, -601 would
// become 64935 and never match.
#define ERR_BAD_CONTEXT (-328)
#define ERR_NO_SUCH_ENTRY (-601)
#define ERR_NO_SUCH_ATTRIBUTE (-603)
#define NWPSE_END_OF_ATTR_LIST 0x7762

// Value of the iteration handle before the first NWDSRead or NWDSList call and again after the
// last part; any other value means the call must be repeated for more.
#define NO_MORE_ITERATIONS (-1)

// Context keys and flags.
#define DCK_FLAGS 1
#define DCK_NAME_CONTEXT 3
#define DCK_TREE_NAME 11
// A bit within the DCK_FLAGS value: read the flags, OR this in and write them back, or the other
// flags are lost. With it, CN=Printer.O=Sales is given as Printer.Sales.
#define DCV_TYPELESS_NAMES 0x00000004u

// Buffer operations and information types.
#define DSV_READ 3
#define DS_ATTRIBUTE_NAMES 0
#define DS_ATTRIBUTE_VALUES 1
// A bit to test with & in Object_Info_T::objectFlags, not a value to compare: flags of 0x5 still
// mark a container.
#define DS_CONTAINER_ENTRY 0x00000004u

#define DEFAULT_MESSAGE_LEN 4096
#define MAX_DN_CHARS 256
// Two bytes for each character and for the terminator: 2 * (256 + 1) = 514.
#define MAX_DN_BYTES (2 * (MAX_DN_CHARS + 1))
#define MAX_SCHEMA_NAME_CHARS 32
#define MAX_SCHEMA_NAME_BYTES (2 * (MAX_SCHEMA_NAME_CHARS + 1))
#define NW_MAX_TREE_NAME_BYTES 66
// Bindery object and property names.
#define MAX_BINDERY_NAME_BYTES 48
// NWReadPropertyValue fills one whole segment per call, so segmentData needs all 128 bytes even
// for a short value.
#define NW_PROPERTY_SEGMENT_BYTES 128
// Entries needed in each of the two server arrays of NWReadQueueCurrentStatus2, 25 * 4 = 100 bytes
// apiece.
#define QUEUE_SERVER_SLOTS 25

// Print services.
#define NWPS_DIRECTORY_SERVICE 0
#define NWPS_ATTR_QUEUE_USER 34
#define NWPS_QUEUE_ATTR_BYTES 530  // MAX_DN_BYTES + sizeof(NWPSTypedName)

// Attribute syntaxes.
enum NetWareSyntax : nuint32 {
  // The syntax that NWDSGetAttrName reports decides which record NWDSGetAttrVal writes; reading
  // the buffer as another record would take lengths or text for pointers.
  SYN_UNKNOWN = 0,
  SYN_DIST_NAME = 1,
  SYN_CE_STRING = 2,
  SYN_CI_STRING = 3,
  SYN_PR_STRING = 4,
  SYN_NU_STRING = 5,
  SYN_CI_LIST = 6,
  SYN_BOOLEAN = 7,
  SYN_INTEGER = 8,
  SYN_OCTET_STRING = 9,
  SYN_TEL_NUMBER = 10,
  SYN_FAX_NUMBER = 11,
  SYN_NET_ADDRESS = 12,
  SYN_OCTET_LIST = 13,
  SYN_EMAIL_ADDRESS = 14,
  SYN_PATH = 15,
  SYN_REPLICA_POINTER = 16,
  SYN_OBJECT_ACL = 17,
  SYN_PO_ADDRESS = 18,
  SYN_TIMESTAMP = 19,
  SYN_CLASS_NAME = 20,
  SYN_STREAM = 21,
  SYN_COUNTER = 22,
  SYN_BACK_LINK = 23,
  SYN_TIME = 24,
  SYN_TYPED_NAME = 25,
  SYN_HOLD = 26,
  SYN_INTERVAL = 27,
};

// ---- records -------------------------------------------------------------------
struct Object_Info_T {
  nuint32 objectFlags;
  nuint32 subordinateCount;
  int64_t modificationTime;
  // 66 + 2 = 68 bytes, which brings the fields to 84; the 8-byte alignment of modificationTime
  // pads the record to 88.
  char baseClass[MAX_SCHEMA_NAME_BYTES + 2];
};

// Attribute values as NWDSGetAttrVal writes them: the record first, the
// texts it points to after it in the same buffer.
struct Octet_String_T {
  // Counts bytes; the data may contain zeros and has no terminator to rely on.
  nuint32 length;
  pnuint8 data;
};
// addressType says how to read the bytes. An IPX address has 4 network, 6 node and 2 socket bytes,
// so addressLength must be checked before they are picked out.
struct Net_Address_T {
  nuint32 addressType;
  nuint32 addressLength;
  pnuint8 address;
};
struct Ci_List_T {
  // Null ends the list; the nodes lie in the value's buffer and are not freed singly.
  Ci_List_T* next;
  pnstr8 s;
};
struct Bit_String_T {
  // Bits, not bytes: 10 bits occupy (10 + 7) / 8 = 2 bytes.
  nuint32 numOfBits;
  pnuint8 data;
};
struct Fax_Number_T {
  pnstr8 telephoneNumber;
  Bit_String_T parameters;
};
struct EMail_Address_T {
  nuint32 type;
  pnstr8 address;
};
struct Path_T {
  nuint32 nameSpaceType;
  pnstr8 volumeName;
  pnstr8 path;
};
struct Replica_Pointer_T {
  pnstr8 serverName;
  nint32 replicaType;
  nint32 replicaNumber;
  nuint32 count;
  // Declared with one element but holds count of them. With 8-byte pointers an element is 16
  // bytes, so a count of 3 reaches 32 bytes past sizeof; size the buffer with
  // NWDSComputeAttrValSize.
  Net_Address_T replicaAddressHint[1];
};
struct Object_ACL_T {
  pnstr8 protectedAttrName;
  pnstr8 subjectName;
  nuint32 privileges;
};
struct Back_Link_T {
  nuint32 remoteID;
  pnstr8 objectName;
};
struct Typed_Name_T {
  pnstr8 objectName;
  nuint32 level;
  nuint32 interval;
};
struct Hold_T {
  nuint32 amount;
  pnstr8 objectName;
};
typedef pnstr8 Postal_Address_T[6];

// A print-services name value (the users of a queue): the record, then the
// name it points to, in one NWPS_QUEUE_ATTR_BYTES buffer.
struct NWPSTypedName {
  // Points into the same buffer, so copying the record alone leaves the name tied to the old
  // buffer's lifetime.
  pnstr8 name;
  nuint16 type;
};
// Holds with 8-byte pointers: 8 + 2 + 6 bytes of padding make 16, and 16 + 514 = 530. With 4-byte
// pointers the sum is 522 and the build stops.
static_assert(sizeof(NWPSTypedName) + MAX_DN_BYTES == NWPS_QUEUE_ATTR_BYTES);

// ---- functions the resolver calls ----------------------------------------------------
typedef NWCCODE(N_API* PFN_NWCallsInit)(nptr reserved1, nptr reserved2);
// objID is both input and output: a scan starts with 0xFFFFFFFF, passes back the last ID each time
// and ends at NO_SUCH_OBJECT.
typedef NWCCODE(N_API* PFN_NWScanObject)(NWCONN_HANDLE conn, const nstr8* searchName, nuint16 searchType,
                                          pnuint32 objID, pnstr8 objName, pnuint16 objType,
                                          pnuint8 hasPropertiesFlag, pnuint8 objFlags, pnuint8 objSecurity);
typedef NWCCODE(N_API* PFN_NWReadQueueCurrentStatus2)(NWCONN_HANDLE conn, nuint32 queueID, pnuint32 queueStatus,
                                                       pnuint32 numberOfJobs, pnuint32 numberOfServers,
                                                       pnuint32 serverIDlist, pnuint32 serverConnList);
typedef NWCCODE(N_API* PFN_NWGetObjectName)(NWCONN_HANDLE conn, nuint32 objID, pnstr8 objName, pnuint16 objType);
// Segments are numbered from 1; the caller raises segmentNum while moreSegments comes back
// non-zero.
typedef NWCCODE(N_API* PFN_NWReadPropertyValue)(NWCONN_HANDLE conn, const nstr8* objName, nuint16 objType,
                                                 const nstr8* propertyName, nuint8 segmentNum, pnuint8 segmentData,
                                                 pnuint8 moreSegments, pnuint8 flags);
typedef NWCCODE(N_API* PFN_NWGetDefaultConnectionID)(pNWCONN_HANDLE conn);
typedef NWRCODE(N_API* PFN_NWCCOpenConnByName)(NWCONN_HANDLE startConnHandle, const nstr8* name, nuint nameFormat,
                                                nuint openState, nuint tranType, pNWCONN_HANDLE pConnHandle);
typedef NWRCODE(N_API* PFN_NWCCCloseConn)(NWCONN_HANDLE connHandle);
typedef NWRCODE(N_API* PFN_NWCCGetPrimConnRef)(pnuint32 connRef);
// Takes the reference from NWCCGetPrimConnRef, which is not itself a handle and cannot be used as
// one.
typedef NWRCODE(N_API* PFN_NWCCOpenConnByRef)(nuint32 connRef, nuint openState, nuint reserved,
                                               pNWCONN_HANDLE pConnHandle);
typedef NWDSCCODE(N_API* PFN_NWDSCreateContextHandle)(NWDSContextHandle* newHandle);
typedef NWDSCCODE(N_API* PFN_NWDSFreeContext)(NWDSContextHandle context);
// The key decides what value must point to, a nuint32 for DCK_FLAGS but a text buffer for names;
// the void pointer hides a mismatch from the compiler.
typedef NWDSCCODE(N_API* PFN_NWDSGetContext)(NWDSContextHandle context, nint key, nptr value);
typedef NWDSCCODE(N_API* PFN_NWDSSetContext)(NWDSContextHandle context, nint key, const void* value);
typedef NWDSCCODE(N_API* PFN_NWDSAllocBuf)(size_t size, pBuf_T* buf);
typedef NWDSCCODE(N_API* PFN_NWDSFreeBuf)(pBuf_T buf);
// Prepares a request buffer, so it comes before NWDSPutAttrName, with the operation the buffer is
// for, such as DSV_READ.
typedef NWDSCCODE(N_API* PFN_NWDSInitBuf)(NWDSContextHandle context, nuint32 operation, pBuf_T buf);
typedef NWDSCCODE(N_API* PFN_NWDSPutAttrName)(NWDSContextHandle context, pBuf_T buf, const nstr8* attrName);
typedef NWDSCCODE(N_API* PFN_NWDSRead)(NWDSContextHandle context, const nstr8* object, nuint32 infoType,
                                        nbool8 allAttrs, pBuf_T attrNames, pnint32 iterationHandle,
                                        pBuf_T objectInfo);
// Results are read strictly in sequence: the count, then each attribute's name, then all its
// values. The buffer keeps the position, so an unread value would be taken for the next attribute.
typedef NWDSCCODE(N_API* PFN_NWDSGetAttrCount)(NWDSContextHandle context, pBuf_T buf, pnuint32 attrCount);
typedef NWDSCCODE(N_API* PFN_NWDSGetAttrName)(NWDSContextHandle context, pBuf_T buf, pnstr8 attrName,
                                               pnuint32 attrValCount, pnuint32 syntaxID);
typedef NWDSCCODE(N_API* PFN_NWDSComputeAttrValSize)(NWDSContextHandle context, pBuf_T buf, nuint32 syntaxID,
                                                      pnuint32 attrValSize);
typedef NWDSCCODE(N_API* PFN_NWDSGetAttrVal)(NWDSContextHandle context, pBuf_T buf, nuint32 syntaxID,
                                              nptr attrVal);
typedef NWDSCCODE(N_API* PFN_NWDSList)(NWDSContextHandle context, const nstr8* object, pnint32 iterationHandle,
                                        pBuf_T subordinates);
// Call once per NWDSList result, before calling NWDSGetObjectName that many times.
typedef NWDSCCODE(N_API* PFN_NWDSGetObjectCount)(NWDSContextHandle context, pBuf_T buf, pnuint32 objectCount);
typedef NWDSCCODE(N_API* PFN_NWDSGetObjectName)(NWDSContextHandle context, pBuf_T buf, pnstr8 objectName,
                                                 pnuint32 attrCount, Object_Info_T* objectInfo);
typedef NWDSCCODE(N_API* PFN_NWDSWhoAmI)(NWDSContextHandle context, pnstr8 objectName);
// Opens a list that NWPSCfgGetNextPrintQueueAttr continues until NWPSE_END_OF_ATTR_LIST.
// NWPSCfgEndNextPrintQueueAttr releases the handle, also when the caller stops early.
typedef NWCCODE(N_API* PFN_NWPSCfgGetFirstPrintQueueAttr)(nuint16 connType, nuint32 connID, const nstr8* queueName,
                                                           nuint16 attrID, NWPSListHandle* handle, nptr attrValue);
typedef NWCCODE(N_API* PFN_NWPSCfgGetNextPrintQueueAttr)(NWPSListHandle handle, nptr attrValue);
typedef NWCCODE(N_API* PFN_NWPSCfgEndNextPrintQueueAttr)(NWPSListHandle handle);
