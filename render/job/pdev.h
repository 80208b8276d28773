// The rendering library's per-device record (PDEV) and the records it holds:
// the two paper geometries, the job options, the layout, the job state and
// the application-escape state.
//
// A PDEV is 18,304 bytes taken from a private heap of its own and zeroed; its
// first and second-to-last 32-bit words hold the signature "ZJPX". Every
// entry point tests the signature before it touches anything else.
#pragma once

#include <windows.h>
#include <win/ddi.h>

#include <cstddef>

#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/settings-buffers.h>

// "ZJPX" read as a little-endian 32-bit word.
#define PDEV_SIGNATURE 0x58504A5Au
#define PDEV_BYTES 18304u
#define PDEV_HEAP_INITIAL 8192u
#define MODEL_STREAM_BYTES 72u

// Internal length unit: 1/18432 inch.
#define INTERNAL_UNITS_PER_INCH 18432

// DDI state flags of the PDEV.
#define DDI_DOCUMENT_STARTED 0x4u
#define DDI_DOCUMENT_FAILED 0x8u
#define DDI_PAGE_IN_DOCUMENT 0x4000u
#define DDI_INSIDE_PAGE 0x8000u
#define DDI_DOCUMENT_CARRIED_OVER 0x100000u
#define DDI_FLAGS_CARRIED_OVER 0x1094104u

// Job flags (first word of the job-state block).
#define JOB_DOCUMENT_STARTED 0x1u
#define JOB_HEADER_WRITTEN 0x2u
#define JOB_SHEET_SET_UP 0x4u
#define JOB_PAGE_BEGUN 0x8u
#define JOB_PAGE_SETUP_PENDING 0x40u
#define JOB_ABORTED 0x8000u

// The device margin tail behind a 1,532-byte driver DEVMODE: paper code,
// then the left, right, top and bottom margins in 1/10 mm.
#define MARGIN_TAIL_DRIVER_EXTRA 1322u  // 1,532 - 220 + 10
#define PLAIN_DRIVER_EXTRA 1312u        // 1,532 - 220
struct MarginTail {
  WORD paperCode;
  WORD left;
  WORD right;
  WORD top;
  WORD bottom;
};
static_assert(sizeof(MarginTail) == 10);

// One paper: its size and printable rectangle in internal units from the
// paper's top-left corner, and the model's paper record it came from.
struct PaperGeometry {
  WCHAR formName[32];
  DWORD left;
  DWORD top;
  DWORD right;
  DWORD bottom;
  DWORD width;
  DWORD height;
  DWORD landscape;    // 1 after the geometry was turned for landscape
  DWORD substituted;  // 1 when the output paper is the model's default paper
  DddPaperRecord* record;  // owned; null when none
};

// The job's settings as the controller reads them at DrvStartDoc and at the
// first page (1,352 bytes).
struct JobOptions {
  DWORD level;
  WORD osMajor;
  WORD osMinor;
  LONG colorMode;  // 0 automatic, 1 mono, 2 colour
  DWORD automaticColor;
  LONG colorDetection;
  WORD detectionValue;
  LONG detectionFlag;
  WORD duplex;  // 1 simplex, 2 duplex
  WORD nup;
  DWORD skipEmptyPages;
  DWORD reserved1;
  LONG poster;
  WORD posterColumns;
  WORD posterRows;
  DWORD posterOverlap;
  LONG booklet;
  LONG bookletKind;
  WORD bookletValue;
  DWORD reserved2;
  LONG firstSourceUnusable;
  LONG bookletHeaderAtEnd;
  LONG stampInFront;
  LONG stampBehind;
  DWORD stampValue;
  DWORD stampScreened;
  LONG outputFollowsDocument;
  LONG pageSizeFlag;
  DWORD reserved3[2];
  DWORD jobCommentValues[2];
  LONG storeToFile;
  DWORD resetGraphicsPerPage;
  LONG firstPageSourceMode;  // 0 none, 1 first page from another source, 2 inserted first sheet
  LONG imageShift;
  SHORT imageShiftValues[6];
  DWORD layoutFlag;
  WORD nupOrders[2];
  DWORD edgeToEdge;
  DWORD marginTail;
  WORD copies;
  DWORD driverCopies;
  LONG driverCollation;
  LONG forcedDriverCopies;
  WORD firstPageSource;
  WORD firstSourceInUse;
  LONG orientationComment;
  WORD optionWord;
  LONG storeToFileControl;
  DWORD capability40000;
  DWORD collate;
  DWORD value1320;
  LONG value334;
  LONG value1313;
  WCHAR documentName[260];
  WCHAR outputName[260];
  HANDLE printer;
  ULONGLONG value;
  LONG insertedEndSheet;
  WORD insertedEndSource;
  LONG insertedSheets;
  WORD insertedSheetsSource;
  WORD insertedSheetNumbers[20];
};
#define JOB_OPTIONS_BYTES 1352u
static_assert(sizeof(JobOptions) <= JOB_OPTIONS_BYTES, "the job options must fit their 1,352 bytes");

// The logical page of the layout record, 16-bit values in 1/10 mm.
struct LogicalPage {
  WORD paperCode;
  WORD paperWidth;
  WORD paperHeight;
  WORD printableWidth;
  WORD printableHeight;
  WORD xOffset;
  WORD yOffset;
  WORD reserved[2];
  WORD left;
  WORD right;
  WORD top;
  WORD bottom;
  DWORD pageSizeFlag;
};
static_assert(sizeof(LogicalPage) == 32);

// The output media block (the first 32 bytes of the output media record).
struct OutputMedia {
  WORD paperCode;
  WORD width;
  WORD height;
  WORD printableWidth;
  WORD printableHeight;
  WORD xOffset;
  WORD yOffset;
  WORD reserved[2];
  WORD left;
  WORD right;
  WORD top;
  WORD bottom;
  DWORD sizeAccepted;
};
static_assert(sizeof(OutputMedia) == 32);

// The job's layout (172 bytes); imposition fills the rest.
struct LayoutRecord {
  LogicalPage page;
  OutputMedia media;
  BYTE imposition[108];
};
static_assert(sizeof(LayoutRecord) == 172);

// The job-state block (140 bytes, zeroed at DrvStartDoc).
struct JobState {
  DWORD jobFlags;
  WORD recording;
  DWORD pageColorMode;
  DWORD stampPass;
  DWORD annotationPass;
  WORD sheetsCompleted;
  WORD facesOutput;
  WORD pagesEnded;
  WORD cellsUsed;
  WORD sheetFaces;
  WORD mediaSource;
  WORD beginPageSource;
  DWORD beginPageColor;
  DWORD pageHasContent;
  BYTE rest[96];
};
static_assert(sizeof(JobState) == 140);

// The 80-byte block of job values.
struct JobValues {
  DWORD jobControl;  // 1 when the model's job control kind is 2
  BYTE fax[76];
};
static_assert(sizeof(JobValues) == 80);

// The application-escape state (68 bytes).
struct AppEscapeState {
  DWORD enabled;
  DWORD level;
  DWORD duplexUnit;
  DWORD colorModel;
  WORD transferCounter;
  WORD transferId;
  DWORD transferTotal;
  DWORD transferReceived;
  SHORT overrides[7];
  DWORD colorOverride;
  DWORD saved;
  WORD savedValues[7];
};
static_assert(sizeof(AppEscapeState) == 68);

// The room left for the drawing layer's job-time data, so that the PDEV
// keeps its 18,304 bytes.
inline constexpr size_t kPdevDrawingBytes = 2352;

struct Pdev {
  DWORD signature;
  alignas(8) BYTE settings[FULL_SETTINGS_BUFFER_BYTES];
  BYTE* printerData;
  HANDLE heap;
  HANDLE printer;
  DWORD logicalResolution;
  DWORD copies;
  HDEV hdev;
  HSURF surface;
  HPALETTE palette;
  DWORD ddiFlags;
  PaperGeometry documentPaper;
  PaperGeometry outputPaper;
  DddStream* modelStream;
  DddStream* partnerStream;
  // Device fonts.
  void* exposedFonts;
  DWORD exposedFontCount;
  void* deviceFonts;
  DWORD deviceFontCount;
  LPWSTR fontSubstitution;  // GlobalAlloc block
  void* outputChannel;
  JobOptions jobOptions;
  BYTE jobOptionsRest[JOB_OPTIONS_BYTES - sizeof(JobOptions)];
  LayoutRecord layout;
  JobState jobState;
  JobValues jobValues;
  DWORD jobStartMarker;
  AppEscapeState escapeState;
  // Per-job objects.
  void* transformTracker;
  void* colorCorrection;
  void* imageWork;
  void* rotationBuffer;
  void* moduleSlots[2];
  void* jobHeaderTable;
  void* escapeData;
  alignas(8) BYTE settingsSnapshot[FULL_SETTINGS_BUFFER_BYTES];
  // Job-time data of the drawing layer.
  BYTE graphicsStateCache[2968];
  WORD downloadFontCount;
  void* downloadFontList;
  BYTE drawing[kPdevDrawingBytes];
  DWORD signature2;
  DWORD tail;
};
static_assert(sizeof(Pdev) == PDEV_BYTES, "a PDEV is 18,304 bytes");
static_assert(offsetof(Pdev, signature2) == PDEV_BYTES - 8, "the second signature is the second-to-last word");

inline PDEVMODEW PdevDevmode(Pdev* pdev) { return reinterpret_cast<PDEVMODEW>(pdev->settings); }

// ---- PDEV services ----------------------------------------------------------------

bool IsValidPdev(const Pdev* pdev);
LONG GetPdevSettingLong(Pdev* pdev, WORD settingId);
SHORT GetPdevSettingShort(Pdev* pdev, WORD settingId);
LPCWSTR GetPdevSettingString(Pdev* pdev, WORD settingId);
// dmScale in per cent; a scale that is not positive counts as 100, so that
// no size is divided by zero.
LONG GetPdevScale(Pdev* pdev);
// The effective value of a setting (switched-off settings read 0), or -1.
LONGLONG GetPdevEffective(Pdev* pdev, WORD settingId);

// ---- Locks of the driver ------------------------------------------------------------

void EnterModelDatabaseLock();
void LeaveModelDatabaseLock();
