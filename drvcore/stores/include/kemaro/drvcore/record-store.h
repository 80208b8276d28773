// The store of a settings extension: its records NDEV001 (the extension),
// TMBINFO (a payload the user interface keeps with its session) and the
// optional DFAX001 (the fax destinations), kept in a file, in printer data
// (store kind 2) or in the printer's per-user registry key (store kind 3).
//
// | place  | layout                                                            |
// |--------|-------------------------------------------------------------------|
// | file   | NDEV001, TMBINFO, then DFAX001 when there is one                  |
// | kind 2 | chunked "N_Dev" = NDEV001 + DFAX001; chunked "TMBInfo" = TMBINFO   |
// | kind 3 | per-user "N_Dev"/"N_DevSize" and "TMBInfo"/"TMBInfoSize", whole    |
//
// A file is read or written only when it is a direct-fax temporary file the
// driver registered itself (RegisterFaxTempFile): its name travels in the
// DEVMODE (setting 374), which documents and applications hand in, so a
// name there is never taken on trust.
//
// Results: 1 success, 0 failure; every block handed out is a zero-filled
// GlobalAlloc block that the caller frees with GlobalFree.
#pragma once

#include <windows.h>

#define STORE_KIND_PRINTER_DATA 2
#define STORE_KIND_USER 3

#define NDEV_RECORD_HEADER_BYTES 24
#define NDEV_RECORD_VERSION 0x5010
#define TMB_RECORD_HEADER_BYTES 20
#define TMB_PAYLOAD_MAX_BYTES 65535
#define RECORD_TAG_BYTES 16
#define FAX_RECORD_HEADER_BYTES 1442
#define FAX_DESTINATION_BYTES 742
// A fax record's length travels as a 16-bit byte count: at most 86
// destinations (65,254 bytes).
#define FAX_RECORD_MAX_DESTINATIONS 86

// Writes the extension (3,836 bytes) with the payload (`payloadLength`
// bytes, at most 65,535; none with a null payload) and the fax record
// (`faxRecordLength` bytes, which must be 1,442 + 742 x its count; none with
// a null record). With a file path the file must exist and be registered: it
// is truncated and written whole. Without one, `storeKind` 2 or 3 places the
// records with the printer; the NDEV001 value is not undone when the
// TMBINFO value fails.
BOOL WriteExtensionRecords(HANDLE hPrinter, LPCWSTR filePath, int storeKind, LPCVOID faxRecord,
                           WORD faxRecordLength, LPCVOID extension, LPCVOID payload, DWORD payloadLength);

// Reads the records into `extension` (the caller's 3,836 bytes). The fax
// record and the payload are handed out only when their out places are
// given (`*faxRecord` null when none is stored); the payload needs the
// length place too. A record of an older NDEV version is laid over the
// printer's default extension when it comes from the printer, and refused
// from a file. On failure every output is cleared.
BOOL ReadExtensionRecords(HANDLE hPrinter, LPCWSTR filePath, int storeKind, LPBYTE* faxRecord, LPVOID extension,
                          LPBYTE* payload, LPDWORD payloadLength);

// Fills the caller's 3,836-byte buffer with the default settings extension
// of the printer's model.
BOOL GetDefaultExtension(HANDLE hPrinter, LPVOID extension);

// The record parsers over a cursor into a record image: each checks its tag
// and that the record fits the bytes that remain, and moves the cursor past
// it. ParseNdevRecord needs the printer for an older version; ParseTmbRecord
// hands out a copy of a non-empty payload (null for an empty one);
// ParseFaxRecord takes the rest of the image, which must be exactly the
// record, and hands out a copy.
BOOL ParseNdevRecord(const BYTE** cursor, DWORD* remaining, LPVOID extension, HANDLE hPrinter);
BOOL ParseTmbRecord(const BYTE** cursor, DWORD* remaining, LPBYTE* payload, DWORD* payloadLength);
BOOL ParseFaxRecord(const BYTE** cursor, DWORD* remaining, LPBYTE* faxRecord);

// The store kind 3 form of a sized value: the value (REG_BINARY) and its
// size value (REG_DWORD) in the printer's per-user key. The value is written
// before its size value, and read only when its stored length equals the
// size value, so that a write that stopped half way reads as missing.
BOOL WriteUserSizedValue(HANDLE hPrinter, LPCVOID data, DWORD length, LPCWSTR valueName, LPCWSTR sizeName);
BOOL ReadUserSizedValue(HANDLE hPrinter, LPBYTE* buffer, LPDWORD length, LPCWSTR valueName, LPCWSTR sizeName);
