// The output channel: buffering, flushing by mode, the spooler and
// store-to-file destinations and the remembered write failure.
#include "output/output-channel.h"

#include <windows.h>

#include <cstring>

#include <kemaro/drvcore/file-helpers.h>

namespace {

// The first failure of a job is the one worth reporting.
void MarkFailed(OutputChannel* channel, DWORD error) {
  if (!channel->writeFailed) {
    channel->writeFailed = TRUE;
    // A code of 0 would read as "no error" beside a set writeFailed. It does occur: SendBytes
    // clears the last error, and a printer write that is merely short leaves it at 0.
    channel->writeError = error ? error : ERROR_WRITE_FAULT;
  }
}

// The write-failure box of the store-to-file copy: TRUE when the user chose
// OK (write again), FALSE for Cancel or when the texts cannot be prepared.
bool AskRetryFileWrite(OutputChannel* channel) {
  constexpr int kCaptionChars = 32;
  constexpr int kTextChars = 512;
  auto* caption = static_cast<WCHAR*>(GlobalAlloc(GPTR, kCaptionChars * sizeof(WCHAR)));
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, kTextChars * sizeof(WCHAR)));
  bool retry = false;
  // If either buffer could not be allocated, no box is shown and retry stays false, which the
  // caller treats like Cancel.
  if (caption && text) {
    LoadStringW(channel->resourceModule, 6, caption, kCaptionChars);
    LoadStringW(channel->resourceModule, channel->messageId, text, kTextChars);
    int answer = MessageBoxW(GetActiveWindow(), text, caption, MB_SETFOREGROUND | MB_ICONINFORMATION | MB_OKCANCEL);
    retry = answer == IDOK;
  }
  if (caption) GlobalFree(caption);
  if (text) GlobalFree(text);
  return retry;
}

// Writes the whole block to the store-to-file copy. Each failed or short
// write asks the user; OK goes on with the bytes not yet written (bytes that
// reached the file are never written twice), Cancel fails.
bool WriteStoreFile(OutputChannel* channel, const BYTE* bytes, DWORD length) {
  // With 1,000 bytes of which the first write takes 600, the user is asked once, and OK continues
  // with the 400 bytes from offset 600. An empty block succeeds without touching the file.
  while (length > 0) {
    DWORD written = 0;
    BOOL ok = RawFileWrite(channel->storeFile, bytes, length, &written);
    // length is unsigned, so subtracting a larger count would wrap to a huge remainder.
    if (written > length) written = length;
    bytes += written;
    length -= written;
    if (ok && length == 0) return true;
    // The error is read before the message box, whose own calls may replace it. A call that
    // succeeds but writes too little sets no error, so it is recorded as a full disk.
    DWORD error = ok ? ERROR_DISK_FULL : GetLastError();
    if (!AskRetryFileWrite(channel)) {
      MarkFailed(channel, error);
      return false;
    }
  }
  return true;
}

// Sends bytes to the destinations of the current mode.
bool SendBytes(OutputChannel* channel, const BYTE* bytes, DWORD length) {
  bool ok = true;
  switch (channel->mode) {
    case OUTPUT_RECORDING:
      if (PageStoreAppendData(channel, length, bytes) != 0) {
        MarkFailed(channel, GetLastError());
        ok = false;
      }
      break;
    case OUTPUT_SPOOLER:
    case OUTPUT_SPOOLER_AND_FILE: {
      DWORD written = 0;
      // Clears what an earlier call left behind, so that a short write without an error of its own
      // is not recorded under an unrelated code.
      SetLastError(0);
      if (!WriteRawPrinter(channel->destination, bytes, length, &written) || written != length) {
        MarkFailed(channel, GetLastError());
        ok = false;
      }
      // The file copy gets the bytes even when the printer write just failed. The two destinations
      // fail independently, and either failure makes the result false.
      if (channel->mode == OUTPUT_SPOOLER_AND_FILE && !WriteStoreFile(channel, bytes, length)) ok = false;
      break;
    }
    case OUTPUT_FILE:
      if (!WriteStoreFile(channel, bytes, length)) ok = false;
      break;
    default:
      ok = false;
      break;
  }
  return ok;
}

}  // namespace

// ---- Raw spooler and file primitives ----------------------------------------

BOOL WriteRawPrinter(HANDLE printer, const void* bytes, DWORD length, DWORD* written) {
  // Sends the data in pieces of at most kWritePrinterChunk: 2,500,000 bytes go out as two pieces
  // of 1,000,000 and one of 500,000. The count is set only at the end, so on FALSE it is 0 even if
  // earlier pieces were accepted, and a caller cannot resume from it.
  if (written) *written = 0;
  if (!printer) return FALSE;
  if (length == 0) return TRUE;
  if (!bytes) return FALSE;
  auto* data = static_cast<BYTE*>(const_cast<void*>(bytes));
  DWORD total = 0;
  // The comparison is strict, so the last piece is never empty: exactly 1,000,000 bytes skip the
  // loop and go out in the final call.
  while (length - total > kWritePrinterChunk) {
    DWORD done = 0;
    if (!WritePrinter(printer, data + total, kWritePrinterChunk, &done) || done < kWritePrinterChunk) return FALSE;
    total += done;
  }
  DWORD done = 0;
  // A short final piece still returns TRUE with the smaller total, while a short piece in the loop
  // returns FALSE. Callers therefore have to compare the count with the length, as SendBytes does.
  if (!WritePrinter(printer, data + total, length - total, &done)) return FALSE;
  total += done;
  if (written) *written = total;
  return TRUE;
}

// Opens a second, independent handle to the same printer by looking up its name, then starts a raw
// document and a page on it. The returned handle belongs to the caller and is ended with
// CloseRawPrinterJob, or with AbortPrinter and ClosePrinter.
HANDLE OpenRawPrinterJob(HANDLE printer, LPCWSTR outputName, LPCWSTR documentName, ULONGLONG value) {
  (void)outputName;
  (void)value;
  WCHAR name[256] = {};
  WCHAR document[260] = {};
  DWORD needed = 0;
  // Called without a buffer only to learn the size. The call is expected to fail, so needed is
  // tested and not the result.
  GetPrinterW(printer, 1, nullptr, 0, &needed);
  if (needed == 0) return nullptr;
  auto* info = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (!info) return nullptr;
  bool named = false;
  if (GetPrinterW(printer, 1, info, needed, &needed)) {
    auto* level1 = reinterpret_cast<PRINTER_INFO_1W*>(info);
    if (level1->pName) {
      // pName points into the info block, so the name is copied out before that block is freed.
      lstrcpynW(name, level1->pName, 256);
      named = name[0] != 0;
    }
  }
  GlobalFree(info);
  if (!named) return nullptr;
  if (documentName) lstrcpynW(document, documentName, 260);
  HANDLE job = nullptr;
  if (!OpenPrinterW(name, &job, nullptr) || !job) return nullptr;
  DOC_INFO_1W doc = {};
  doc.pDocName = document;
  doc.pOutputFile = nullptr;
  // The RAW data type makes the spooler pass the bytes on without interpreting them.
  doc.pDatatype = const_cast<LPWSTR>(u"RAW");
  // A job the spooler would not start is no job: writes to it would all fail
  // and the caller would report a destination that was never opened.
  if (StartDocPrinterW(job, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
    ClosePrinter(job);
    return nullptr;
  }
  if (!StartPagePrinter(job)) {
    // The document has already started here, so it is aborted before the handle is closed and no
    // empty job is left in the queue.
    AbortPrinter(job);
    ClosePrinter(job);
    return nullptr;
  }
  return job;
}

// Undoes OpenRawPrinterJob in reverse order. The three calls run whatever the earlier ones
// returned, so the handle is released even if the page or document could not be ended; the result
// is TRUE only if all three worked.
BOOL CloseRawPrinterJob(HANDLE printer) {
  BOOL page = EndPagePrinter(printer);
  BOOL doc = EndDocPrinter(printer);
  BOOL closed = ClosePrinter(printer);
  return page && doc && closed;
}

BOOL IsHandleSet(HANDLE handle) { return handle != nullptr; }

// Returns the caller's handle itself, not a duplicate. A channel bound through it does not own the
// handle and must not close it.
HANDLE PassPrinterHandle(HANDLE printer) { return printer; }

// Share mode 0 keeps others from opening the file while this handle is open. Without
// RAW_FILE_CREATE_ALWAYS existing content is kept, and a missing file is created, even with
// RAW_FILE_READ_ONLY.
HANDLE RawFileOpen(LPCWSTR path, DWORD flags) {
  if (!path) return INVALID_HANDLE_VALUE;
  DWORD access = (flags & RAW_FILE_READ_ONLY) ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
  DWORD disposition = (flags & RAW_FILE_CREATE_ALWAYS) ? CREATE_ALWAYS : OPEN_ALWAYS;
  return CreateFileW(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL RawFileClose(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  return CloseHandle(file);
}

// At the end of the file the result is TRUE with a count of 0, so a caller has to look at the
// count to notice it.
BOOL RawFileRead(HANDLE file, void* buffer, DWORD length, DWORD* count) {
  if (count) *count = 0;
  if (length == 0) return TRUE;
  if (!buffer) return FALSE;
  DWORD done = 0;
  BOOL ok = ReadFile(file, buffer, length, &done, nullptr);
  if (count) *count = ok ? done : 0;
  return ok;
}

BOOL RawFileWrite(HANDLE file, const void* buffer, DWORD length, DWORD* count) {
  if (count) *count = 0;
  if (length == 0) return TRUE;
  if (!buffer) return FALSE;
  DWORD done = 0;
  BOOL ok = WriteFile(file, buffer, length, &done, nullptr);
  // The bytes that reached the file are counted also when the write failed
  // part way, so that a retry goes on after them instead of writing them
  // twice.
  if (count) *count = done;
  return ok;
}

// offset counts from the start of the file. With no high part given it is a signed 32-bit value,
// so a negative offset fails and positions from 2 GB up cannot be reached.
LONG RawFileSeek(HANDLE file, LONG offset) {
  DWORD position = SetFilePointer(file, offset, nullptr, FILE_BEGIN);
  if (position == INVALID_SET_FILE_POINTER) return -1;
  return static_cast<LONG>(position);
}

// ---- Channel level ----------------------------------------------------------

OutputChannel* OutputCreate(HMODULE resourceModule) {
  // GPTR zeroes the block, so the pointers, counts and failure fields not set below start as null
  // or 0.
  auto* channel = static_cast<OutputChannel*>(GlobalAlloc(GPTR, sizeof(OutputChannel)));
  if (!channel) return nullptr;
  channel->resourceModule = resourceModule;
  // The empty value of this field is INVALID_HANDLE_VALUE and not null. OutputDestroy would
  // otherwise try to close a file that was never opened.
  channel->storeFile = INVALID_HANDLE_VALUE;
  channel->mode = OUTPUT_CLOSED;
  PageStoreSetUp(channel, FALSE);
  return channel;
}

void OutputDestroy(OutputChannel* channel) {
  if (!channel) return;
  // The release and the page store shutdown still work on the channel, so both come before the
  // block is freed.
  OutputRelease(channel);
  PageStoreShutdown(channel);
  if (channel->storeFile != INVALID_HANDLE_VALUE) RawFileClose(channel->storeFile);
  GlobalFree(channel);
}

BOOL OutputHasPrinter(const OutputChannel* channel) { return channel && IsHandleSet(channel->destination); }

BOOL OutputWriteFailed(const OutputChannel* channel) { return channel && channel->writeFailed; }

DWORD OutputWriteError(const OutputChannel* channel) { return channel ? channel->writeError : 0; }

// Binds the channel to a handle it does not own and starts with a clean failure record. Bytes
// still buffered are dropped, not sent, so an earlier job must be closed first. A null printer
// leaves the channel closed and gives -1.
int OutputAttachPrinter(OutputChannel* channel, HANDLE printer, LPCWSTR outputName, LPCWSTR documentName,
                        ULONGLONG value) {
  (void)outputName;
  (void)documentName;
  (void)value;
  if (!channel) return -1;
  PageStoreSetUp(channel, TRUE);
  channel->destination = PassPrinterHandle(printer);
  channel->buffered = 0;
  channel->writeFailed = FALSE;
  channel->writeError = 0;
  if (!channel->destination) {
    channel->mode = OUTPUT_CLOSED;
    return -1;
  }
  channel->mode = OUTPUT_SPOOLER;
  return 0;
}

// Unlike OutputAttachPrinter, this opens a job of its own, so the destination has to be closed
// through OutputCloseSecondJob. It also clears the remembered failure, so the result of the
// previous job must be read before this call.
int OutputAttachSecondJob(OutputChannel* channel, HANDLE printer, LPCWSTR outputName, LPCWSTR documentName,
                          ULONGLONG value) {
  if (!channel) return -1;
  channel->buffered = 0;
  channel->writeFailed = FALSE;
  channel->writeError = 0;
  channel->destination = OpenRawPrinterJob(printer, outputName, documentName, value);
  if (!channel->destination) {
    channel->mode = OUTPUT_CLOSED;
    return -1;
  }
  channel->mode = OUTPUT_SPOOLER;
  return 0;
}

int OutputFlush(OutputChannel* channel) {
  if (!channel || channel->mode == OUTPUT_CLOSED) return -1;
  if (channel->buffered == 0) return 0;
  bool ok = SendBytes(channel, channel->buffer, channel->buffered);
  // The buffer is emptied even when sending failed. The bytes are not tried again; the -1 and the
  // channel's remembered failure are what is left of them.
  channel->buffered = 0;
  return ok ? 0 : -1;
}

LONG OutputWrite(OutputChannel* channel, DWORD length, const void* bytes) {
  if (!channel || channel->mode == OUTPUT_CLOSED) return -1;
  if (length == 0) return 0;
  if (!bytes) return -1;
  // With 2,000 bytes buffered, 48 more fit exactly and stay in the buffer; 49 do not, so the 2,000
  // are flushed and the 49 are sent directly. The subtraction relies on buffered never exceeding
  // kOutputBufferBytes.
  if (length <= kOutputBufferBytes - channel->buffered) {
    std::memcpy(channel->buffer + channel->buffered, bytes, length);
    channel->buffered += length;
    return static_cast<LONG>(length);
  }
  // The older bytes must leave first, or the new block would overtake them in the stream. If this
  // flush fails the new block is still sent, but the result is -1.
  bool ok = OutputFlush(channel) == 0;
  // A write that does not fit is not split: it goes to the destination whole.
  if (!SendBytes(channel, static_cast<const BYTE*>(bytes), length)) ok = false;
  return ok ? static_cast<LONG>(length) : -1;
}

int OutputSetMode(OutputChannel* channel, WORD mode) {
  if (!channel || channel->mode > OUTPUT_SPOOLER_AND_FILE || mode > OUTPUT_SPOOLER_AND_FILE) return -1;
  // Flushes under the old mode, so the bytes reach the destination they were written for. The mode
  // changes even if the flush fails.
  int result = channel->buffered ? OutputFlush(channel) : 0;
  channel->buffered = 0;
  channel->mode = mode;
  return result;
}

int OutputCloseSpooler(OutputChannel* channel, BOOL success) {
  (void)success;
  if (!channel) return -1;
  int result = channel->buffered ? OutputFlush(channel) : 0;
  if (!IsHandleSet(channel->destination)) result = -1;
  // Only the reference is dropped. The handle is GDI's, and GDI ends the job and closes it.
  channel->destination = nullptr;
  channel->buffered = 0;
  channel->mode = OUTPUT_CLOSED;
  return result;
}

int OutputCloseSecondJob(OutputChannel* channel, BOOL success) {
  if (!channel) return -1;
  // Buffered bytes are flushed only for a job that is to be delivered; for an aborted one they are
  // discarded below.
  int result = channel->buffered && success ? OutputFlush(channel) : 0;
  if (!IsHandleSet(channel->destination)) {
    result = -1;
  } else if (!success) {
    // A job whose bytes are incomplete is dropped, never delivered.
    AbortPrinter(channel->destination);
    ClosePrinter(channel->destination);
    result = -1;
  } else if (!CloseRawPrinterJob(channel->destination)) {
    result = -1;
  }
  channel->destination = nullptr;
  channel->buffered = 0;
  channel->mode = OUTPUT_CLOSED;
  return result;
}

// On success the channel writes to the file alone. Nothing is flushed here, so a caller has to
// empty the buffer first, as OutputFileOpenAlongside does, or bytes meant for the printer would
// end up in the file.
int OutputFileOpen(OutputChannel* channel, LPCWSTR path, LONG* position, DWORD createFlags) {
  if (!channel) return -1;
  HANDLE file = RawFileOpen(path, createFlags);
  if (file == INVALID_HANDLE_VALUE) return -1;
  DWORD end = SeekFileEnd(file, 0);
  if (end == INVALID_SET_FILE_POINTER) {
    RawFileClose(file);
    return -1;
  }
  if (position) *position = static_cast<LONG>(end);
  channel->storeFile = file;
  channel->mode = OUTPUT_FILE;
  return 0;
}

int OutputFileClose(OutputChannel* channel, LONG* position) {
  if (!channel) return -1;
  // Flushed while the mode still names the file; after the switch to OUTPUT_SPOOLER the bytes
  // would miss it.
  int result = channel->buffered ? OutputFlush(channel) : 0;
  channel->buffered = 0;
  DWORD end = SeekFileEnd(channel->storeFile, 0);
  if (end == INVALID_SET_FILE_POINTER) result = -1;
  if (position) *position = end == INVALID_SET_FILE_POINTER ? -1 : static_cast<LONG>(end);
  channel->mode = OUTPUT_SPOOLER;
  if (!RawFileClose(channel->storeFile)) result = -1;
  channel->storeFile = INVALID_HANDLE_VALUE;
  return result;
}

int OutputFileOpenAlongside(OutputChannel* channel, LPCWSTR path) {
  if (!channel || channel->mode != OUTPUT_SPOOLER) return -1;
  // What was written before the copy begins goes to the printer alone, so the file starts with the
  // next bytes.
  if (OutputFlush(channel) != 0) return -1;
  LONG position = 0;
  if (OutputFileOpen(channel, path, &position, RAW_FILE_CREATE_ALWAYS) != 0) return -1;
  // OutputFileOpen has just set OUTPUT_FILE, which would cut off the printer, so the combined mode
  // has to be set after it.
  channel->mode = OUTPUT_SPOOLER_AND_FILE;
  return 0;
}

int OutputFileStop(OutputChannel* channel) {
  if (!channel) return -1;
  // This flush still reaches both destinations. OutputFileClose then finds an empty buffer and
  // only has to close the file. With no file open the result is -1.
  int result = channel->buffered ? OutputFlush(channel) : 0;
  channel->mode = OUTPUT_SPOOLER;
  if (OutputFileClose(channel, nullptr) != 0) result = -1;
  return result;
}

// ---- Temporary names and folders -------------------------------------------------

int MakeTempFileName(WCHAR* buffer) {
  static const WCHAR kPrefix[] = u"DAZ";
  WCHAR folder[MAX_PATH] = {};
  // With a unique number of 0, GetTempFileNameW creates the file, so success also shows that the
  // folder can be written to. If it fails, the next folder is tried.
  if (GetTempPathW(MAX_PATH, folder) && GetTempFileNameW(folder, kPrefix, 0, buffer)) return 1;
  if (GetWindowsDirectoryW(folder, MAX_PATH) && GetTempFileNameW(folder, kPrefix, 0, buffer)) return 1;
  if (GetSystemDirectoryW(folder, MAX_PATH) && GetTempFileNameW(folder, kPrefix, 0, buffer)) return 1;
  if (GetCurrentDirectoryW(MAX_PATH, folder) && GetTempFileNameW(folder, kPrefix, 0, buffer)) return 1;
  lstrcpynW(buffer, u"C:\\KEMARODAZ.TMP", MAX_PATH);
  return 1;
}

int CreateOneDirectory(HMODULE resourceModule, LPCWSTR path) {
  if (CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  WCHAR text[512] = {};
  LoadStringW(resourceModule, 2, text, 512);
  int answer = MessageBoxW(GetActiveWindow(), text, u"警告", MB_SETFOREGROUND | MB_ICONWARNING | MB_OKCANCEL);
  return answer == IDOK ? -1 : -2;
}

namespace {
bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/' || c == u'\u00A5'; }
}  // namespace

// "C:\a\b" creates "C:\a" at the separator and "C:\a\b" after the loop. For "\\srv\share\x" the
// separators after srv and share use up the two skipped components, and only the last level is
// created; "\\srv\share" alone creates nothing.
int CreateDirectoryPath(HMODULE resourceModule, LPCWSTR path) {
  if (!path || !path[0]) return 0;
  size_t length = 0;
  while (path[length]) ++length;
  WCHAR* prefix = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (!prefix) return -1;
  // Components not to create: the separator after a drive ("C:\"), and on a
  // network path (leading separator) the server and the share.
  size_t start = 0;
  int skipComponents = 0;
  if (length >= 2 && path[1] == u':') {
    start = 2;
    if (start < length && IsSeparator(path[start])) ++start;
  } else if (IsSeparator(path[0])) {
    while (start < length && IsSeparator(path[start])) ++start;
    skipComponents = 2;
  }
  int result = 0;
  // Parents come before children, and the first level that fails ends the loop with its result.
  for (size_t i = start; i < length && result == 0; ++i) {
    if (!IsSeparator(path[i])) continue;
    if (i > 0 && IsSeparator(path[i - 1])) continue;  // an empty component
    if (skipComponents > 0) {
      --skipComponents;
      continue;
    }
    std::memcpy(prefix, path, i * sizeof(WCHAR));
    prefix[i] = 0;
    result = CreateOneDirectory(resourceModule, prefix);
  }
  // A path ending in a separator had its last level created in the loop. A bare drive such as
  // "C:\" has length equal to start, so nothing is created for it.
  if (result == 0 && !IsSeparator(path[length - 1]) && skipComponents == 0 && length > start)
    result = CreateOneDirectory(resourceModule, path);
  GlobalFree(prefix);
  return result;
}
