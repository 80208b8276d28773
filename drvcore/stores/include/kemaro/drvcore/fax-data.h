// Fax data: the DFAX001 record with its 742-byte destinations (read from a
// buffer or from the printer data value "FaxSendList", its header and
// destinations taken out, packed from and unpacked into the user
// interface's destination list), and the fax job attribute line of one
// destination. The temporary files of direct fax jobs are in
// fax-temp-files.h.
#pragma once

#include <windows.h>

#include "kemaro/drvcore/record-store.h"

struct UiFaxData;

// The header of a DFAX001 record, 1,442 bytes.
struct FaxRecordHeader {
  WCHAR tag[8];        // "DFAX001" and a terminator
  WORD count;          // destinations that follow
  WCHAR textA[41];     // text A of the user interface's fax data
  WCHAR textB[671];    // text B, then zero up to the end of the header
};
static_assert(sizeof(FaxRecordHeader) == FAX_RECORD_HEADER_BYTES, "DFAX001 header is 1,442 bytes");

// One destination, 742 bytes; texts are UTF-16 with a terminator in their
// fields (a text that fills its field is read no further).
struct FaxDestination {
  WORD kind;               // 1: the number is sent quoted and alone
  WCHAR number[129];       // fax number
  WORD prefixKind;         // 2 first prefix, 1 second prefix, other values none
  WCHAR recipient[124];    // recipient text (the job-owner block uses it)
  WORD item3Selector;      // 0, 1 or 2
  WORD itemSelector;       // 1 adds item 4, 2 adds item 1
  WORD item4Number;        // written as 4 decimal digits
  WCHAR item4Text[9];
  WORD item1Number;        // 4 decimal digits
  WORD item1Flag;          // 1 writes "1", anything else "0"
  WCHAR item1Codes[60];    // comma-separated items of 1 or 2 characters
  WCHAR item5Text[21];
  WCHAR item6Text[21];
};
static_assert(sizeof(FaxDestination) == FAX_DESTINATION_BYTES, "a destination is 742 bytes");
static_assert(offsetof(FaxDestination, prefixKind) == 260 && offsetof(FaxDestination, recipient) == 262 &&
                  offsetof(FaxDestination, item3Selector) == 510 && offsetof(FaxDestination, item4Text) == 516 &&
                  offsetof(FaxDestination, item1Codes) == 538 && offsetof(FaxDestination, item5Text) == 658 &&
                  offsetof(FaxDestination, item6Text) == 700,
              "destination fields sit at their offsets");

// The dialling prefixes of a job, read from its settings by the header
// builder: the first prefix (setting 5141, at most 5 characters) with its
// flag (5142), the second (5143) with its flag (5144), and the flag for no
// prefix (5145).
struct FaxDialContext {
  WCHAR firstPrefix[6];
  DWORD firstPrefixFlag;
  WCHAR secondPrefix[6];
  DWORD secondPrefixFlag;
  DWORD noPrefixFlag;
};

// Forms of the attribute line.
#define FAX_LINE_PLAIN 1    // "@FANU=", texts as they are
#define FAX_LINE_ENCODED 2  // "@FAEN=", the texts of items 4 and 6 through the text codec
// "@PJL SET JOBATTR=" and the two double quotes of the wrapper.
#define FAX_LINE_WRAPPER_CHARS 19
// Limits of a line's value, in characters: number, prefix and items 1 to 4
// (braces included, texts counted in their plain length); items 5 and 6.
#define FAX_LINE_FIRST_PART_MAX 128
#define FAX_LINE_ITEMS_5_6_MAX 46
#define FAX_CODE_LIST_MAX 80

// Reads the chunked printer data value "FaxSendList" ("FaxSendListSize"):
// 1 with a new block and its length; 0 when the size value is missing or 0,
// names too many chunks or a chunk does not read.
BOOL ReadFaxSendList(HANDLE hPrinter, LPBYTE* buffer, LPDWORD length);

// A new copy of `source` (`length` bytes, at least 1,442), or without a
// source of "FaxSendList", accepted only when its first string is exactly
// "DFAX001" and its length holds the destinations its count names (at most
// 86); `*count` gets that count. Null otherwise. FreeFaxBuffer frees it
// (null allowed) and returns 1.
LPBYTE ReadFaxRecord(HANDLE hPrinter, DWORD length, const BYTE* source, WORD* count);
BOOL FreeFaxBuffer(LPBYTE record);

// The record's header (1,442 bytes): 1, or 0 for a null record.
BOOL GetFaxHeader(const BYTE* record, FaxRecordHeader* header);
// Destination `index`: 1, or 0 for a null record or an index not below the
// count.
BOOL GetFaxDestination(const BYTE* record, WORD index, FaxDestination* destination);

// The text in the ANSI code page in a new block: 1 with its byte length
// without terminator. FaxTextToWide: the ANSI text in a new UTF-16 block, 1
// with its character count including the terminator.
BOOL FaxTextToAnsi(LPCWSTR text, LPSTR* ansi, int* length);
BOOL FaxTextToWide(LPCSTR text, LPWSTR* wide, int* length);

// The fax job attribute line of one destination (ANSI, ending in carriage
// return and line feed): "@FANU=" (mode 1) or "@FAEN=" (mode 2) and the
// value, inside "@PJL SET JOBATTR=\"...\"" with the wrapper. 1 with the line
// in `buffer` (`bufferSize` bytes) and its length in `*length`; without a
// buffer, 1 with the length of the value's first part (number, prefix and
// items 1 to 4). 0 on failure: `*length` -1 when a limit of the value was
// passed, 0 when the buffer is too small or the line cannot be made (a null
// argument, an unknown mode, a bad code list, an unknown item 3 selector).
BOOL BuildFaxAttrLine(int mode, const FaxDestination* destination, const FaxDialContext* context, DWORD bufferSize,
                      BOOL withWrapper, BOOL alreadyEncoded, LPSTR buffer, LONG* length);

// The steps of the line, over a zero-terminated UTF-16 text of `capacity`
// units; each gives 0 when the result does not fit.
// "{" + item number + text + "}" appended.
BOOL AppendFaxItem(int item, LPCWSTR text, LPWSTR output, DWORD capacity);
// Each comma-separated item of 1 or 2 characters padded on the left with
// "0" to 4 characters, joined ("1,23" gives "00010023"); a trailing comma
// is allowed, any other item length (an empty item between commas too)
// fails, and so does a result longer than 80 characters.
BOOL FormatFaxCodeList(LPCWSTR list, LPWSTR output, DWORD capacity);
// Items 4 and 6 of the encoded form: the destination's text encoded (or,
// when it is already encoded, as it is) in the item; `*plainLength` gets the
// item's length counted with the plain text.
BOOL BuildFaxItem4Encoded(const FaxDestination* destination, BOOL alreadyEncoded, LPWSTR output, DWORD capacity,
                          DWORD* plainLength);
BOOL BuildFaxItem6Encoded(const FaxDestination* destination, BOOL alreadyEncoded, LPWSTR output, DWORD capacity,
                          DWORD* plainLength);

// Writes the record: tag, count, texts A and B of the session's fax data,
// then `count` destinations walked from the list's front (the last one
// added) and written from the last walked to the first, so that the record
// holds them in the order they were added. `record` is the caller's
// 1,442 + 742 x count bytes. 0 when the list is shorter than the count.
BOOL PackFaxRecord(WORD count, const UiFaxData* fax, BYTE* record);
// Copies texts A and B into the session's fax data and pushes a new
// 742-byte copy of each destination, in record order, onto the front of its
// list (key 0, subkey 0xFFFF). 0 at the first failure.
BOOL UnpackFaxRecord(const BYTE* record, UiFaxData* fax);

// Packs the session's destinations (when fax data are given; more than 86
// are refused) and stores the extension records with them
// (WriteExtensionRecords). Needs a printer handle or a file path, and the
// extension.
BOOL WriteFaxRecord(HANDLE hPrinter, LPCWSTR filePath, int storeKind, const UiFaxData* fax, LPCVOID extension,
                    LPCVOID payload, DWORD payloadLength);
// Reads the extension records (ReadExtensionRecords) and, when fax data are
// given and the records hold a fax record, unpacks it into them.
BOOL LoadFaxDestinationList(HANDLE hPrinter, LPCWSTR filePath, int storeKind, UiFaxData* fax, LPVOID extension,
                            LPBYTE* payload, LPDWORD payloadLength);
