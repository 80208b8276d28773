// The work file: a temporary file that holds the pages recorded for
// imposition (and the image queue's and JPEG destination's data), its
// registry record under the driver's machine key, the clean-up of records
// left by jobs that ended without deleting their file, the record chain that
// links the typed records of one recorded page, and the fixed-size record
// arrays of the page store.
//
// Results: 0 or a count on success, -1 on failure, unless said otherwise.
#pragma once

#include <windows.h>

#include <string>

// The page index entry and the temporary file name come with the channel's
// interface.
#include "output/output-channel.h"

// The name prefix of the work files; the clean-up deletes nothing else.
#define WORK_FILE_PREFIX u"DAZ"
// The base key before a model database names its own.
#define WORK_FILE_DEFAULT_BASE_KEY u"Software\\Tarvo Quenta\\QV KTR Printer Driver\\"
#define WORK_FILE_RECORD_KEY u"TempFile"
// The base key holds at most 127 characters; a whole record key
// (base, "TempFile\" and the file path) at most 263.
#define WORK_FILE_BASE_KEY_CHARS 127
#define WORK_FILE_RECORD_KEY_CHARS 263

struct WorkFile {
  HMODULE module;   // kemaroir.xrs for the message texts, or null
  HANDLE handle;    // INVALID_HANDLE_VALUE when closed
  WCHAR name[MAX_PATH];
  LONG size;        // the largest end position written so far
  LONG position;
  DWORD writable;   // 1 after a create; 0 after the user cancelled a failed write
};

int WorkFileInit(WorkFile* file, int clean, HMODULE module);
int WorkFileCreate(WorkFile* file);
int WorkFileDelete(WorkFile* file);
int WorkFileIsOpen(const WorkFile* file);
int WorkFileWrite(WorkFile* file, const void* bytes, DWORD count);
int WorkFileRead(WorkFile* file, void* buffer, DWORD count);
int WorkFileSeek(WorkFile* file, LONG position);
int WorkFileSeekEnd(WorkFile* file);
int WorkFileSize(const WorkFile* file);
// Asks the user whether to retry a write that failed: IDOK or IDCANCEL.
int WorkFileWriteErrorBox(const WorkFile* file);

// MakeTempFileName (the channel's): a fresh
// temporary file name with the work-file prefix (the file is made empty by
// GetTempFileNameW): the temporary directory, else the Windows, system or
// current directory, else a fixed name on drive C. Returns 1.
// Whether `path` names a work file of this driver: a name of the prefix,
// hexadecimal digits and ".TMP" in one of the directories MakeTempFileName
// uses. Only such files are ever deleted by the clean-up.
bool IsOwnTempFileName(LPCWSTR path);

// ---- Registry records --------------------------------------------------------------------

// The base key of the records: the model's machine key that DrvEnablePDEV
// keeps (SetDriverRegistryKey), else the default; empty when the key is
// longer than its 127 characters (no record is then written).
std::u16string WorkFileBaseKey();
void PathToRegistryKeyName(LPWSTR path);
int RegisterTempFile(LPCWSTR path);
int UnregisterTempFile(LPCWSTR path);
int CleanupStaleTempFiles();

// ---- Page store records ------------------------------------------------------------------

#define PAGE_RECORD_BEGIN_PAGE 0
#define PAGE_RECORD_END_PAGE 1
#define PAGE_RECORD_SHEET_MARK 2
#define PAGE_RECORD_TRANSFORM 3
// RecordChainReadHeader at the end of the page.
#define PAGE_RECORD_PAGE_END 3

#pragma pack(push, 1)
struct PageRecordHeader {
  WORD type;
  WORD length;
  LONG next;  // distance to the next record's header; 0 for the page's last
};
#pragma pack(pop)
static_assert(sizeof(PageRecordHeader) == 8);

struct BeginPageRecord {
  BYTE colorKind;
  BYTE mediaSource;
  BYTE mediaSize;  // 'Q' for a custom size
  BYTE unused1;
  FLOAT customWidth;
  FLOAT customHeight;
  BYTE outputMedia[32];
  WORD mediaSourceInUse;
  WORD unused2;
  LONG beginPageColor;
};
static_assert(sizeof(BeginPageRecord) == 52);
static_assert(offsetof(BeginPageRecord, outputMedia) == 12 && offsetof(BeginPageRecord, mediaSourceInUse) == 44 &&
              offsetof(BeginPageRecord, beginPageColor) == 48);

#define RECORD_CHAIN_IDLE 0
#define RECORD_CHAIN_READING 1
#define RECORD_CHAIN_WRITING 2

struct RecordChainCursor {
  LONG state;
  LONG first;
  LONG previous;
  LONG next;
  LONG readPosition;
  LONG end;
};

int RecordChainInit(RecordChainCursor* chain);
int RecordChainBeginWrite(RecordChainCursor* chain, WorkFile* file);
int RecordChainAppend(RecordChainCursor* chain, WorkFile* file, WORD type, WORD length, const void* body);
// The first record's position (-1 when the page has none), or -1 when not
// writing.
LONG RecordChainEndWrite(RecordChainCursor* chain, WorkFile* file);
int RecordChainBeginRead(RecordChainCursor* chain, WorkFile* file, const PageIndexEntry* page);
int RecordChainReadData(RecordChainCursor* chain, WorkFile* file, DWORD maximum, void* buffer);
// 0, PAGE_RECORD_PAGE_END at the page's end, or -1.
int RecordChainReadHeader(RecordChainCursor* chain, WorkFile* file, PageRecordHeader* header);
int RecordChainReadBody(RecordChainCursor* chain, WorkFile* file, DWORD length, void* buffer);
int RecordChainEndRead(RecordChainCursor* chain);

// ---- Record arrays -----------------------------------------------------------------------

struct RecordArray {
  WORD capacity;
  WORD recordSize;
  WORD step;
  BYTE* block;  // GlobalAlloc, zero-initialised
};

int RecordArrayInit(RecordArray* array);
int RecordArrayCreate(RecordArray* array, WORD recordSize, WORD step);
int RecordArrayGrow(RecordArray* array);
int RecordArrayCapacity(const RecordArray* array);
int RecordArrayRecordSize(const RecordArray* array);
int RecordArrayPut(RecordArray* array, DWORD index, const void* record);
int RecordArrayGet(const RecordArray* array, DWORD index, void* record);
int RecordArrayFill(RecordArray* array, DWORD index, BYTE value);
int RecordArrayFree(RecordArray* array);
