// DrvEscape: the dispatcher, GDI's standard queries, the private escapes the
// user-interface library sends during a job (0x5001 to 0x5030, 0x5100) and
// the application escapes (0x1071 to 0x1078) with the JPEG pass-through.
//
// Every escape input is outside input: any application can send any code
// with any sizes on its printer DC. Each handler reads its input only within
// the size GDI hands over, and refuses a wrong size before it changes
// anything in the PDEV.
#pragma once

#include "pdev.h"

#include <cstddef>

// Escape codes.
#define ESC_QUERYESCSUPPORT 8u
#define ESC_SETCOPYCOUNT 17u
#define ESC_GETTECHNOLOGY 20u
#define ESC_APP_IDENTIFY 0x1071u
#define ESC_APP_JPEG 0x1072u
#define ESC_APP_COLOR_MODE 0x1073u
#define ESC_APP_DUPLEX_NUP 0x1074u
#define ESC_APP_DATA 0x1078u

// Results of the application escapes.
#define ESC_RESULT_UNKNOWN_FUNCTION (-2)
#define ESC_RESULT_NOT_AVAILABLE (-3)
#define ESC_RESULT_BAD_SIZE (-4)
#define ESC_RESULT_OUT_OF_RANGE (-5)
#define ESC_RESULT_NOT_NOW (-6)

// The annotation block of escapes 0x5006 (output) and 0x5007 (input).
struct AnnotationBlock {
  DWORD on;
  SHORT positions[6];
  WCHAR userText[64];
  WCHAR userHostText[32];
  WCHAR documentName[261];
  WORD pageNumber;
  WCHAR dateText[11];
  WCHAR timeText[6];
  BYTE unused[2];
};
static_assert(sizeof(AnnotationBlock) == 768, "the annotation block is 768 bytes");
static_assert(offsetof(AnnotationBlock, userText) == 16 && offsetof(AnnotationBlock, userHostText) == 144 &&
                  offsetof(AnnotationBlock, documentName) == 208 && offsetof(AnnotationBlock, pageNumber) == 730 &&
                  offsetof(AnnotationBlock, dateText) == 732 && offsetof(AnnotationBlock, timeText) == 754,
              "annotation items sit at their offsets");

// The output of escape 0x5001.
struct StampPlacement {
  DWORD front;
  DWORD behind;
  DWORD annotation;
  FLOAT behindArea[4];  // left, top, right, bottom in device dots
  FLOAT frontArea[4];
};
static_assert(sizeof(StampPlacement) == 44, "the stamp placement is 44 bytes");

// The escape override state of 0x5028 and 0x5029.
#pragma pack(push, 1)
struct EscapeOverrideState {
  DWORD enabled;
  DWORD colorOverride;
  WORD colorMode;
  BYTE unused[2];
};
#pragma pack(pop)
static_assert(sizeof(EscapeOverrideState) == 12, "the override state is 12 bytes");

// The head of a job header table as 0x5025 receives it.
struct JobHeaderTableInput {
  DWORD count;
  DWORD entrySize;
  DWORD firstEntry;   // ignored
  DWORD trailerArray;  // ignored
};
static_assert(sizeof(JobHeaderTableInput) == 16);

// The receiver's copy of a job header table: the head followed by the
// entries (each a LONG length and the ready PJL header) and the DWORD array.
struct JobHeaderTable {
  DWORD count;
  DWORD entrySize;
  BYTE* entries;
  BYTE* values;  // count DWORD values, not aligned
};

// Room of each annotation item kept by 0x5007, in bytes.
#define ANNOTATION_USER_BYTES 128
#define ANNOTATION_USER_HOST_BYTES 64
#define ANNOTATION_DOCUMENT_BYTES 522
#define ANNOTATION_DATE_BYTES 22
#define ANNOTATION_TIME_BYTES 12

// What the escapes keep beyond the named fields of the PDEV, in one block
// the PDEV's `escapeData` points to (created by the first escape that needs
// it, freed with the PDEV; a running job carries it into the PDEV of a
// ResetDC).
struct EscapeStore {
  // The annotation store: each item null until a 0x5007 carries it.
  BOOL annotationStore;
  BYTE* userText;
  BYTE* userHostText;
  BYTE* documentName;
  BYTE* dateText;
  BYTE* timeText;
  // The application data block of 0x502D, 0x502E and 0x1078.
  BYTE* appData;
  DWORD appDataLength;
  // 0x502C, 0x502F and 0x5030: kept for other callers, read by nobody.
  BYTE* block502C;
  BYTE* block502F;
  DWORD block502FLength;
  BYTE value5030[8];
  // Page margins of 0x5010 (paper code, left, right, top, bottom in 1/10 mm).
  BOOL hasPageMargins;
  MarginTail pageMargins;
};

// ---- The dispatcher ------------------------------------------------------------------------------

// The body of DrvEscape.
ULONG EscapeDispatch(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out);

// ---- The store -------------------------------------------------------------------------------------

// The PDEV's escape store, created when `create` is set (null when it cannot
// be).
EscapeStore* PdevEscapeStore(Pdev* pdev, bool create);
// Frees the store and everything in it (the PDEV going away).
void FreeEscapeStore(Pdev* pdev);
// The job end: the application data block and the job header table go.
void ReleaseEscapeJobData(Pdev* pdev);
// The page margins 0x5010 stored, or null.
const MarginTail* EscapePageMargins(Pdev* pdev);
// The job header table of 0x5025, or null.
const JobHeaderTable* EscapeJobHeaderTable(Pdev* pdev);
// Entry `index` of the table: its PJL bytes and length and its DWORD value;
// FALSE when there is no such entry.
BOOL GetJobHeaderEntry(Pdev* pdev, DWORD index, const BYTE** bytes, DWORD* length, DWORD* value);

// ---- Application escapes ----------------------------------------------------------------------------

// One row of the capability table (0x1071 sub-function 3).
struct AppEscapeRow {
  WORD id;
  WORD function;
  DWORD minimumLevel;
  DWORD flags;
  DWORD a;
  DWORD b;
};
static_assert(sizeof(AppEscapeRow) == 20);

// The 18-byte answer of 0x1071 sub-function 3.
#pragma pack(push, 1)
struct AppEscapeAnswer {
  DWORD size;
  WORD function;
  DWORD flags;
  DWORD a;
  DWORD b;
};
#pragma pack(pop)
static_assert(sizeof(AppEscapeAnswer) == 18);

// 0 with the row, -1 when the escape is not offered.
int AppEscapeLookup(Pdev* pdev, WORD id, AppEscapeRow* row);

LONG EscIdentify(Pdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out);
LONG EscJpegPassThrough(Pdev* pdev, ULONG inSize, const BYTE* in);
LONG EscColorModeOverride(Pdev* pdev, ULONG inSize, const BYTE* in);
LONG EscDuplexNupOverride(Pdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out);
LONG EscStoreAppData(Pdev* pdev, ULONG inSize, const BYTE* in);

// The overrides of 0x1073 and 0x1074 over the settings at the first page,
// and the user's values back at the end of the document: 0 on success.
int ApplyEscapeOverrides(PDEVMODEW settings, LPVOID printerData, AppEscapeState* state);
int RestoreOverriddenSettings(PDEVMODEW settings, LPVOID printerData, AppEscapeState* state);

// ---- JPEG pass-through ------------------------------------------------------------------------------

// The chunk step of a JPEG transfer: the transfer id, or 0 when the chunk
// does not fit the open transfer.
WORD AppEscapeChunkStep(AppEscapeState* state, DWORD total, DWORD offset, DWORD length, WORD id);

// Scans JPEG markers up to the first frame header: 0 with the frame's
// component count, else non-zero.
int JpegScanMarkers(const BYTE* data, DWORD length, int* components);

// Largest embedded data block of one chunk's image data.
#define JPEG_DATA_BLOCK_MAX 0xFF00u

// Ends the image of a JPEG transfer still open (the page ends): the rest of
// its declared data as zeros, then EndImage. 0, or -1.
int EscapeFinishOpenImage(Pdev* pdev);
