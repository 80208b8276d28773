// The output channel: every byte the rendering library produces for the
// printer (the PJL header, the PCL XL stream, the trailer) goes through one
// channel per PDEV. Small writes are collected in a 2,048-byte buffer and
// sent, by the channel's mode, to the spooler job GDI opened (WritePrinter on
// the printer handle GDI gave the driver), to a second raw job on the same
// printer, into the work file where pages are recorded for imposition, or to
// the spooler and a store-to-file copy at once.
//
// The driver never starts or ends GDI's spooler job: it only writes to it.
// Only the second raw job of a fax broadcast is opened and closed here.
//
// A failed write (a full disk, a closed connection, a job the spooler no
// longer has) makes that write return -1 and is remembered by the channel
// (OutputWriteFailed), so that a job whose bytes were lost is never reported
// as printed, even when the failing bytes were only flushed at its end.
#pragma once

#include <windows.h>

#include "pdev.h"

// Channel modes.
enum : WORD {
  OUTPUT_CLOSED = 0,
  OUTPUT_SPOOLER = 1,    // the PDEV's printer handle, or a second raw job
  OUTPUT_RECORDING = 2,  // into the work file
  OUTPUT_FILE = 3,
  OUTPUT_SPOOLER_AND_FILE = 4,  // spooler and a store-to-file copy
};

inline constexpr DWORD kOutputBufferBytes = 2048;
// The most one WritePrinter call is given.
inline constexpr DWORD kWritePrinterChunk = 1000000;

// RawFileOpen flags.
inline constexpr DWORD RAW_FILE_CREATE_ALWAYS = 1;
inline constexpr DWORD RAW_FILE_READ_ONLY = 2;

// One recorded page's entry (116 bytes): its media, a value, the colour-usage
// record and the page's colour mode.
struct PageEntry {
  OutputMedia media;
  DWORD value;
  BYTE colorUsage[76];
  DWORD colorMode;
};
static_assert(sizeof(PageEntry) == 116);

// One recorded page's place in the work file (12 bytes).
struct PageIndexEntry {
  LONG start;
  LONG end;
  LONG firstRecord;  // -1: the page has no typed record
};
static_assert(sizeof(PageIndexEntry) == 12);

// The work file and the record cursor of the page store belong to the work
// file code; the channel holds them.
struct WorkFile;
struct RecordChainCursor;

struct OutputChannel {
  WORD mode;
  HANDLE destination;  // printer handle of modes 1 and 4, null when closed
  WORD firstPage;
  WORD pageCount;
  // Page entries (116 bytes each) and page index entries (12 bytes each).
  PageEntry* entries;
  WORD entryCapacity;
  PageIndexEntry* index;
  WORD indexCapacity;
  WORD growthStep;
  DWORD buffered;
  BYTE buffer[kOutputBufferBytes];
  WorkFile* workFile;
  HMODULE resourceModule;
  HANDLE storeFile;  // INVALID_HANDLE_VALUE when none
  UINT messageId;    // string shown when a write to the file fails
  RecordChainCursor* recordCursor;
  // Remembered failure: set by every failed spooler, file or work-file write
  // and kept until the channel is bound to a printer again.
  BOOL writeFailed;
  DWORD writeError;  // the Windows error of the first failure
  // The page recording of the job: its first page and the pages recorded.
  WORD recordingFirstPage;
  WORD recordingPageCount;
};

// ---- Channel level (0 success, -1 failure unless said otherwise) ----------

OutputChannel* OutputCreate(HMODULE resourceModule);
void OutputDestroy(OutputChannel* channel);
int OutputReset(OutputChannel* channel);
int OutputRelease(OutputChannel* channel);
int OutputAttachPrinter(OutputChannel* channel, HANDLE printer, LPCWSTR outputName, LPCWSTR documentName,
                        ULONGLONG value);
int OutputAttachSecondJob(OutputChannel* channel, HANDLE printer, LPCWSTR outputName, LPCWSTR documentName,
                          ULONGLONG value);
BOOL OutputHasPrinter(const OutputChannel* channel);
// The length, 0 for length 0, or -1.
LONG OutputWrite(OutputChannel* channel, DWORD length, const void* bytes);
int OutputFlush(OutputChannel* channel);
int OutputSetMode(OutputChannel* channel, WORD mode);
int OutputCloseSpooler(OutputChannel* channel, BOOL success);
int OutputCloseSecondJob(OutputChannel* channel, BOOL success);
int OutputFileOpen(OutputChannel* channel, LPCWSTR path, LONG* position, DWORD createFlags);
int OutputFileClose(OutputChannel* channel, LONG* position);
int OutputFileOpenAlongside(OutputChannel* channel, LPCWSTR path);
int OutputFileStop(OutputChannel* channel);
// TRUE once any write of the channel failed since it was bound to a printer.
BOOL OutputWriteFailed(const OutputChannel* channel);
DWORD OutputWriteError(const OutputChannel* channel);

// ---- Page store bookkeeping -------------------------------------------------

// Sets the work file object up for a job (clean: first remove the stale work
// files of jobs that ended without their clean-up); PageStoreShutdown deletes
// the work file and frees what the page store holds.
void PageStoreSetUp(OutputChannel* channel, BOOL clean);
void PageStoreShutdown(OutputChannel* channel);

int PageStoreOpen(OutputChannel* channel, WORD firstPage, WORD entrySize, WORD capacity);
int PageStoreClose(OutputChannel* channel);
BOOL PageStoreIsOpen(OutputChannel* channel);
int PageStoreBeginPage(OutputChannel* channel, WORD page);
int PageStoreEndPage(OutputChannel* channel);
int PageStoreSetPageInfo(OutputChannel* channel, WORD page, WORD entrySize, const void* entry);
int PageStoreGetPageInfo(OutputChannel* channel, WORD page, WORD entrySize, void* entry);
int PageStoreAppendData(OutputChannel* channel, DWORD length, const void* bytes);
int PageStoreSeekPage(OutputChannel* channel, WORD page);
// Bytes read (0 for length 0) or -1.
LONG PageStoreReadData(OutputChannel* channel, DWORD length, void* buffer);
// header: the 8-byte record header of the work file's record format.
int PageStoreReadRecordHeader(OutputChannel* channel, void* header);
int PageStoreReadRecordBody(OutputChannel* channel, WORD length, void* body);
int PageStoreWriteRecord(OutputChannel* channel, WORD type, WORD length, const void* body);

// ---- PDEV level -------------------------------------------------------------

OutputChannel* PdevOutputChannel(Pdev* pdev);
int OutputOpenForJob(Pdev* pdev);
int OutputCloseForJob(Pdev* pdev);
int OutputStartJob(Pdev* pdev, HANDLE printer, LPCWSTR outputName, LPCWSTR documentName, ULONGLONG value);
// Unbinds the GDI job's handle after flushing what is buffered. -1 when that
// flush failed or any earlier write of the job had failed.
int OutputEndJob(Pdev* pdev, BOOL success);
// Only after the job header was written; 0 or -1.
int OutputWriteIfOpen(Pdev* pdev, DWORD length, const void* bytes);
int OutputOpenSecondJob(Pdev* pdev, HANDLE printer, LPCWSTR outputName, LPCWSTR documentName,
                        ULONGLONG value);
int OutputCloseJobByKind(Pdev* pdev, BOOL success);
int OutputCloseFile(Pdev* pdev);
int OutputOpenStoreFile(Pdev* pdev);
int PageRecordingBegin(Pdev* pdev, WORD firstPage, WORD capacity);
int PageRecordingStartPage(Pdev* pdev, WORD page, LONG colorMode, WORD kinds, DWORD a, DWORD b, DWORD c);
int PageRecordingEndPage(Pdev* pdev, WORD page);
int PageRecordingEndPageIfActive(Pdev* pdev, WORD page);
int PageRecordingEnd(Pdev* pdev);
int PageStoreSetPageMedia(Pdev* pdev, const OutputMedia* media, DWORD value, WORD page);
int PageStoreGetPageMedia(Pdev* pdev, OutputMedia* media, DWORD* value, WORD page);

// ---- Raw spooler and file primitives ----------------------------------------

BOOL WriteRawPrinter(HANDLE printer, const void* bytes, DWORD length, DWORD* written);
HANDLE OpenRawPrinterJob(HANDLE printer, LPCWSTR outputName, LPCWSTR documentName, ULONGLONG value);
BOOL CloseRawPrinterJob(HANDLE printer);
BOOL IsHandleSet(HANDLE handle);
HANDLE PassPrinterHandle(HANDLE printer);
HANDLE RawFileOpen(LPCWSTR path, DWORD flags);
BOOL RawFileClose(HANDLE file);
BOOL RawFileRead(HANDLE file, void* buffer, DWORD length, DWORD* count);
BOOL RawFileWrite(HANDLE file, const void* buffer, DWORD length, DWORD* count);
LONG RawFileSeek(HANDLE file, LONG offset);
// buffer: 260 characters. Always 1.
int MakeTempFileName(WCHAR* buffer);
// Creates every missing level of a folder path ("\", "/" and U+00A5 separate
// levels); 0, -1 when the user chose OK on a failure, -2 for Cancel.
int CreateDirectoryPath(HMODULE resourceModule, LPCWSTR path);
int CreateOneDirectory(HMODULE resourceModule, LPCWSTR path);
