// The work file, its registry records, the record chain and record arrays.
#include "work-file.h"

#include "pdev-impl.h"

#include <kemaro/registry-key.h>
#include "registry/registry-system.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Keeps a job's data in a temporary file and notes that file in the registry, so that a later
// clean-up can find it if the job never removes it. WorkFileInit has to come first; WorkFileCreate
// then opens the file, reads, writes and seeks share one tracked position, and WorkFileDelete
// closes, deletes and unregisters it. A chain cursor on top of the file appends linked records at
// its end and later reads a page back as raw data, headers and bodies in turn. The record arrays
// stand apart: they hold fixed-size records in memory.
constexpr UINT kWriteFailedText = 5;
constexpr UINT kWarningCaption = 6;
// Used when no directory gives a temporary name.
// The fixed name MakeTempFileName falls back on.
constexpr const char16_t* kLastResortName = u"C:\\KEMARODAZ.TMP";

// Shown when there is no module or its string cannot be loaded. It must keep its %c, which
// WorkFileWriteErrorBox replaces with the drive letter.
const char16_t kBuiltInText[] =
    u"\u5370\u5237\u4f5c\u696d\u30d5\u30a1\u30a4\u30eb\u306b\u66f8\u304d\u8fbc\u3081\u307e\u305b\u3093"
    u"\u3067\u3057\u305f\u3002\n%c\u30c9\u30e9\u30a4\u30d6\u306b\u5341\u5206\u306a\u7a7a\u304d\u304c"
    u"\u3042\u308b\u304b\u3069\u3046\u304b\u78ba\u8a8d\u3057\u3066\u304f\u3060\u3055\u3044\u3002\n\n"
    u"[OK]\u3092\u62bc\u3059\u3068\u518d\u8a66\u884c\u3057\u307e\u3059\u3002\n[\u30ad\u30e3\u30f3"
    u"\u30bb\u30eb]\u3092\u62bc\u3059\u3068\u5370\u5237\u3092\u4e2d\u6b62\u3057\u307e\u3059\u3002";
const char16_t kBuiltInCaption[] = u"\u8b66\u544a";

// The caption loaded from the module, kept for the process as the driver
// always did.
WCHAR g_caption[64];

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Folds only a-z, so two paths that differ in the case of an accented letter count as different.
bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Brings a directory to the form IsOwnTempFileName compares: backslashes only and one at the end,
// so C:/TMP becomes C:\TMP\.
std::u16string WithSeparator(std::u16string directory) {
  for (char16_t& c : directory)
    if (c == u'/') c = u'\\';
  if (!directory.empty() && directory.back() != u'\\') directory += u'\\';
  return directory;
}

// The directories MakeTempFileName tries, in its order.
std::vector<std::u16string> TempDirectories() {
  std::vector<std::u16string> result;
  WCHAR buffer[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, buffer);
  // Zero means the call failed, and MAX_PATH or more means the buffer was too small and holds no
  // usable path; either way the directory is skipped. The three calls below follow the same rule.
  if (length > 0 && length < MAX_PATH) result.push_back(WithSeparator(buffer));
  UINT size = GetWindowsDirectoryW(buffer, MAX_PATH);
  if (size > 0 && size < MAX_PATH) result.push_back(WithSeparator(buffer));
  size = GetSystemDirectoryW(buffer, MAX_PATH);
  if (size > 0 && size < MAX_PATH) result.push_back(WithSeparator(buffer));
  length = GetCurrentDirectoryW(MAX_PATH, buffer);
  if (length > 0 && length < MAX_PATH) result.push_back(WithSeparator(buffer));
  return result;
}

// The record key of a path under the base key, or empty when it cannot be
// one (no base key, or longer than the record keys are allowed).
std::u16string RecordKeyOf(LPCWSTR path) {
  std::u16string base = WorkFileBaseKey();
  if (base.empty() || !path || !*path) return {};
  std::u16string name(path);
  // A backslash separates registry keys, so the path must lose its own to become a single key
  // name: C:\TMP\DAZ1.TMP is stored as C:/TMP/DAZ1.TMP. CleanupStaleTempFiles turns the slashes
  // back.
  for (char16_t& c : name)
    if (c == u'\\') c = u'/';
  std::u16string key = base + WORK_FILE_RECORD_KEY u"\\" + name;
  if (key.size() > WORK_FILE_RECORD_KEY_CHARS) return {};
  return key;
}

// Both null and INVALID_HANDLE_VALUE count as closed. A file whose write was cancelled has
// writable cleared and counts as closed too, although its handle is still held until
// WorkFileDelete.
bool IsOpen(const WorkFile* file) {
  return file && file->handle != INVALID_HANDLE_VALUE && file->handle != nullptr && file->writable;
}

}  // namespace

// ---- Names (MakeTempFileName is the channel's) ------------------------------------------------

bool IsOwnTempFileName(LPCWSTR path) {
  if (!path) return false;
  std::u16string full(path);
  for (char16_t& c : full)
    if (c == u'/') c = u'\\';
  const size_t slash = full.rfind(u'\\');
  if (slash == std::u16string::npos) return false;
  const std::u16string directory = full.substr(0, slash + 1);
  const std::u16string name = full.substr(slash + 1);
  // "DAZ", one to four hexadecimal digits, ".TMP".
  const std::u16string prefix = WORK_FILE_PREFIX;
  // With the three-letter prefix, a name has 8 to 11 characters: DAZ1.TMP is the shortest form and
  // DAZ1F2C.TMP the longest.
  if (name.size() < prefix.size() + 5 || name.size() > prefix.size() + 8) return false;
  if (!EqualNoCase(name.substr(0, prefix.size()), prefix)) return false;
  if (!EqualNoCase(name.substr(name.size() - 4), u".TMP")) return false;
  for (size_t i = prefix.size(); i < name.size() - 4; ++i) {
    const char16_t c = Upper(name[i]);
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  }
  // The directory is compared as text, not resolved, so a path with "." or ".." steps is refused.
  if (directory.find(u"\\.\\") != std::u16string::npos || directory.find(u"\\..\\") != std::u16string::npos)
    return false;
  for (const std::u16string& own : TempDirectories())
    if (EqualNoCase(own, directory)) return true;
  return EqualNoCase(full, kLastResortName);
}

// ---- Registry records --------------------------------------------------------------------------

std::u16string WorkFileBaseKey() {
  // The result ends in a backslash, so callers append the record key name directly. An empty
  // result means there is no usable base key, and the registry functions here then return -1.
  std::u16string base = GetDriverRegistryKey();
  if (base.empty()) base = WORK_FILE_DEFAULT_BASE_KEY;
  if (base.size() > WORK_FILE_BASE_KEY_CHARS) return {};
  if (base.back() != u'\\') base += u'\\';
  return base;
}

// Works in place and makes the same replacement that RecordKeyOf applies to its own copy of a
// path.
void PathToRegistryKeyName(LPWSTR path) {
  if (!path) return;
  for (; *path; ++path)
    if (*path == u'\\') *path = u'/';
}

// The records live under HKEY_LOCAL_MACHINE, which the spooler writes on
// the printing user's behalf: the writes run in the spooler's registry
// scope, whatever rights the user has.
int RegisterTempFile(LPCWSTR path) {
  const std::u16string key = RecordKeyOf(path);
  if (key.empty()) return -1;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[64];
  std::snprintf(text, sizeof text, "[%04d,%02d/%02d,%02d:%02d:%02d]", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  // The stamp is plain ASCII, so widening it character by character is exact. It has 21
  // characters; with its zero that makes 44 bytes for REG_SZ. The clean-up goes by the key's name
  // and does not read the stamp.
  std::u16string stamp(text, text + std::strlen(text));
  kemaro::platform::RegistrySystemScope system;
  kemaro::RegistryKey handle;
  if (RegCreateKeyW(HKEY_LOCAL_MACHINE, key.c_str(), handle.out()) != ERROR_SUCCESS) return -1;
  const DWORD bytes = static_cast<DWORD>((stamp.size() + 1) * sizeof(WCHAR));
  if (RegSetValueExW(handle.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(stamp.c_str()), bytes) !=
      ERROR_SUCCESS)
    return -1;
  return 0;
}

// The key is derived from the path text, so pass the same path that was registered.
int UnregisterTempFile(LPCWSTR path) {
  const std::u16string key = RecordKeyOf(path);
  if (key.empty()) return -1;
  kemaro::platform::RegistrySystemScope system;
  return RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str()) == ERROR_SUCCESS ? 0 : -1;
}

// Each record names a file. A record whose file is gone, or a file of this
// driver that is not held by a running job and can be deleted, loses its
// record. A record naming anything that is not one of this driver's
// temporary files loses its record too, but its file is left alone: the
// registry is no proof of who made a file.
int CleanupStaleTempFiles() {
  const std::u16string base = WorkFileBaseKey();
  if (base.empty()) return -1;
  const std::u16string parent = base + WORK_FILE_RECORD_KEY;
  kemaro::platform::RegistrySystemScope system;
  kemaro::RegistryKey records;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, parent.c_str(), 0, KEY_READ, records.out()) != ERROR_SUCCESS) return -1;
  DWORD index = 0;
  for (;;) {
    WCHAR name[256];
    DWORD chars = 256;
    const LONG status = RegEnumKeyExW(records.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return 0;
    if (status != ERROR_SUCCESS) return -1;
    std::u16string path(name, chars);
    for (char16_t& c : path)
      if (c == u'/') c = u'\\';
    bool drop = false;
    if (!IsOwnTempFileName(path.c_str())) {
      drop = true;
    } else {
      // WorkFileCreate opens its file with no sharing, so this open fails while a job still holds
      // the file. A successful open means the file can be tried for deletion; the handle is closed
      // first because it does not share delete access.
      HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        // Gone, or held without sharing by a running job: only the record
        // of a missing file is stale.
        const DWORD error = GetLastError();
        drop = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
      } else {
        CloseHandle(handle);
        drop = DeleteFileW(path.c_str()) != FALSE;
      }
    }
    if (drop) {
      if (RegDeleteKeyW(records.get(), name) != ERROR_SUCCESS) return -1;
      // Deleting a key shifts the enumeration, so it starts again from 0; going on with the next
      // index could skip a record. Kept records are then looked at again, but each restart follows
      // a deletion, so the loop ends.
      index = 0;
    } else {
      ++index;
    }
  }
}

// ---- The work file -----------------------------------------------------------------------------

int WorkFileInit(WorkFile* file, int clean, HMODULE module) {
  // Only sets the fields and closes nothing: on an open file the handle would be lost, so
  // WorkFileDelete closes it before calling this. The clean-up runs only when clean is exactly 1.
  if (!file) return -1;
  if (clean == 1) CleanupStaleTempFiles();
  file->module = module;
  file->handle = INVALID_HANDLE_VALUE;
  std::memset(file->name, 0, sizeof file->name);
  file->size = 0;
  file->position = 0;
  file->writable = 0;
  return 0;
}

int WorkFileCreate(WorkFile* file) {
  if (!file) return -1;
  // Reads the handle and name, so the structure must have been through WorkFileInit. A leftover
  // name without a handle also triggers the deletion.
  if ((file->handle != INVALID_HANDLE_VALUE && file->handle != nullptr) || file->name[0]) WorkFileDelete(file);
  WCHAR name[MAX_PATH] = {};
  MakeTempFileName(name);
  if (!name[0]) return -1;
  // CREATE_ALWAYS is needed because the temporary file already exists when its name is returned.
  // The share mode of 0 is what lets CleanupStaleTempFiles recognise a file in use.
  HANDLE handle =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // GetTempFileNameW made the file; it is not left behind.
    if (IsOwnTempFileName(name)) DeleteFileW(name);
    file->name[0] = 0;
    return -1;
  }
  lstrcpynW(file->name, name, MAX_PATH);
  file->handle = handle;
  // A record that cannot be written leaves the file usable; only the
  // clean-up after a crash loses it.
  RegisterTempFile(file->name);
  file->size = 0;
  file->position = 0;
  file->writable = 1;
  return 0;
}

int WorkFileDelete(WorkFile* file) {
  if (!file) return -1;
  bool failed = false;
  // The handle must be closed first, since a file opened without sharing cannot be deleted while
  // it is open.
  if (file->handle != INVALID_HANDLE_VALUE && file->handle != nullptr) {
    if (!CloseHandle(file->handle)) failed = true;
  }
  file->handle = INVALID_HANDLE_VALUE;
  if (file->name[0]) {
    // When the deletion fails the registry record is kept, so a later clean-up can try again. The
    // structure is reset in both cases and only the return value tells of the failure.
    if (DeleteFileW(file->name))
      UnregisterTempFile(file->name);
    else
      failed = true;
  }
  WorkFileInit(file, 0, file->module);
  return failed ? -1 : 0;
}

// Returns 1 or -1 and not 0, so callers must compare the result; a plain truth test would take -1
// for open.
int WorkFileIsOpen(const WorkFile* file) { return IsOpen(file) ? 1 : -1; }

int WorkFileWriteErrorBox(const WorkFile* file) {
  if (!file) return IDCANCEL;
  WCHAR drive = u' ';
  if (file->name[0] && file->name[1] == u':') drive = Upper(file->name[0]);
  WCHAR format[512] = {};
  if (!file->module || LoadStringW(file->module, kWriteFailedText, format, 512) <= 0) lstrcpynW(format, kBuiltInText, 512);
  // The message holds one %c for the drive letter; anything else is text.
  std::u16string text;
  // The drive letter is put in by hand instead of through a formatting call, so a loaded string
  // with other percent signs cannot ask for arguments that do not exist. For a file on D: each %c
  // becomes "D"; a name without a drive letter gives a space.
  for (const WCHAR* p = format; *p; ++p) {
    if (p[0] == u'%' && p[1] == u'c') {
      text += drive;
      ++p;
    } else {
      text += *p;
    }
  }
  LPCWSTR caption = kBuiltInCaption;
  if (file->module && LoadStringW(file->module, kWarningCaption, g_caption, 64) > 0) caption = g_caption;
  return MessageBoxW(GetActiveWindow(), text.c_str(), caption, MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

// Writes at the current position and returns count, or -1. On an error or a short write the user
// is asked, and OK goes on behind the bytes already written: if 1000 of 4096 arrived, the next
// attempt writes the remaining 3096.
int WorkFileWrite(WorkFile* file, const void* bytes, DWORD count) {
  if (!IsOpen(file) || (!bytes && count > 0)) return -1;
  if (count == 0) return 0;
  // Positions are 32-bit (the records link by them): a write that would
  // carry the file past 2 GB fails, and the job with it, instead of
  // wrapping the position round to a negative one.
  if (static_cast<LONGLONG>(file->position) + count > std::numeric_limits<LONG>::max()) return -1;
  const BYTE* data = static_cast<const BYTE*>(bytes);
  DWORD total = 0;
  for (;;) {
    DWORD written = 0;
    const BOOL ok = WriteFile(file->handle, data + total, count - total, &written, nullptr);
    if (written > count - total) written = count - total;
    total += written;
    file->position += static_cast<LONG>(written);
    // Only a write beyond the old end enlarges the size; patching a link inside the file leaves it
    // alone.
    if (file->position > file->size) file->size = file->position;
    if (ok && total == count) return static_cast<int>(total);
    if (WorkFileWriteErrorBox(file) != IDOK) {
      // From here IsOpen is false, so later reads, writes and seeks fail at once instead of
      // showing the box again.
      file->writable = 0;
      return -1;
    }
    // Puts the system's file pointer back in step with the tracked position before the retry.
    if (SetFilePointer(file->handle, file->position, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return -1;
  }
}

int WorkFileRead(WorkFile* file, void* buffer, DWORD count) {
  if (!IsOpen(file) || (!buffer && count > 0)) return -1;
  // The whole range must lie inside the file: with size 100 and position 90, a request for 20
  // bytes fails instead of returning 10.
  if (static_cast<LONGLONG>(file->position) + count > file->size) return -1;
  if (count == 0) return 0;
  DWORD read = 0;
  if (!ReadFile(file->handle, buffer, count, &read, nullptr)) return -1;
  file->position += static_cast<LONG>(read);
  return static_cast<int>(read);
}

int WorkFileSeek(WorkFile* file, LONG position) {
  // A position equal to the size is allowed, because appending starts there.
  if (!IsOpen(file) || position < 0 || position > file->size) return -1;
  const DWORD moved = SetFilePointer(file->handle, position, nullptr, FILE_BEGIN);
  // Positions stay below 2 GB, so the value 0xFFFFFFFF can only be the error and needs no
  // GetLastError check.
  if (moved == INVALID_SET_FILE_POINTER) return -1;
  file->position = static_cast<LONG>(moved);
  return file->position;
}

int WorkFileSeekEnd(WorkFile* file) {
  if (!IsOpen(file)) return -1;
  return WorkFileSeek(file, file->size);
}

int WorkFileSize(const WorkFile* file) { return IsOpen(file) ? file->size : -1; }

// ---- Record chain ------------------------------------------------------------------------------

int RecordChainInit(RecordChainCursor* chain) {
  if (!chain) return -1;
  chain->state = RECORD_CHAIN_IDLE;
  // -1 stands for "no position", since 0 is a valid file offset.
  chain->first = chain->previous = chain->next = chain->end = -1;
  chain->readPosition = 0;
  return 0;
}

int RecordChainBeginWrite(RecordChainCursor* chain, WorkFile* file) {
  if (!chain || chain->state != RECORD_CHAIN_IDLE) return -1;
  // Writing starts at the end of the file, whatever position an earlier read or seek left.
  const int end = WorkFileSeekEnd(file);
  if (end < 0) return -1;
  chain->state = RECORD_CHAIN_WRITING;
  chain->first = chain->previous = -1;
  chain->end = end;
  return 0;
}

// Adds a header and body at the end of the file and links the record before it to the new one. The
// distance is counted from header to header, so raw data written between two appends is covered by
// it.
int RecordChainAppend(RecordChainCursor* chain, WorkFile* file, WORD type, WORD length, const void* body) {
  if (!chain || chain->state != RECORD_CHAIN_WRITING || (length > 0 && !body)) return -1;
  const int p = WorkFileSize(file);
  if (p < 0) return -1;
  if (chain->first < 0) {
    chain->first = p;
  } else {
    // The new record's place is known only now, so the earlier header is patched, 4 bytes in,
    // behind its type and length. With the previous record at 100 and the new one at 150, the
    // value 50 is written at 104.
    const LONG distance = p - chain->previous;
    if (WorkFileSeek(file, chain->previous + 4) < 0 || WorkFileWrite(file, &distance, sizeof distance) < 0)
      return -1;
  }
  // The patch moved the position into the middle of the file; without this seek the header would
  // overwrite existing data.
  if (WorkFileSeek(file, p) < 0) return -1;
  chain->previous = p;
  // A link of 0 marks the last record; the next append, if there is one, replaces it.
  PageRecordHeader header{type, length, 0};
  if (WorkFileWrite(file, &header, sizeof header) < 0) return -1;
  if (length > 0 && WorkFileWrite(file, body, length) < 0) return -1;
  return WorkFileSize(file) == p + static_cast<int>(sizeof header) + length ? 0 : -1;
}

// Returns the offset of the first record, or -1 when none was appended. RecordChainBeginRead takes
// a negative firstRecord as a page without records.
LONG RecordChainEndWrite(RecordChainCursor* chain, WorkFile* file) {
  if (!chain || chain->state != RECORD_CHAIN_WRITING) return -1;
  chain->state = RECORD_CHAIN_IDLE;
  return chain->first;
}

int RecordChainBeginRead(RecordChainCursor* chain, WorkFile* file, const PageIndexEntry* page) {
  if (!chain || !page || chain->state != RECORD_CHAIN_IDLE) return -1;
  // The index entry is checked against the file before use, so that later reads stay between the
  // page's start and end.
  if (page->start < 0 || page->end < page->start || WorkFileSize(file) < page->end) return -1;
  if (page->firstRecord >= 0 && (page->firstRecord < page->start || page->firstRecord > page->end)) return -1;
  chain->state = RECORD_CHAIN_READING;
  chain->readPosition = page->start;
  chain->end = page->end;
  chain->first = page->firstRecord;
  // next is where raw data stops: at the first record, or at the page end when there is none.
  chain->next = page->firstRecord >= 0 ? page->firstRecord : page->end;
  return WorkFileSeek(file, page->start) < 0 ? -1 : 0;
}

// Returns the raw data before the next record in pieces of at most maximum bytes, and 0 once that
// record or the page end is reached. Then it is the turn of RecordChainReadHeader.
int RecordChainReadData(RecordChainCursor* chain, WorkFile* file, DWORD maximum, void* buffer) {
  if (!chain || chain->state != RECORD_CHAIN_READING) return -1;
  if (chain->readPosition > chain->end || chain->readPosition > chain->next) return -1;
  DWORD available = static_cast<DWORD>(chain->next - chain->readPosition);
  if (available > maximum) available = maximum;
  if (available == 0) return 0;
  // Each read seeks first because the chain keeps its own position, and other users of the file
  // may have moved the shared one.
  if (WorkFileSeek(file, chain->readPosition) < 0) return -1;
  const int read = WorkFileRead(file, buffer, available);
  if (read != static_cast<int>(available)) return -1;
  chain->readPosition += read;
  return read;
}

int RecordChainReadHeader(RecordChainCursor* chain, WorkFile* file, PageRecordHeader* header) {
  if (!chain || !header || chain->state != RECORD_CHAIN_READING) return -1;
  // Raw data before the record, and an unread body of the last one, must be consumed first;
  // otherwise these bytes would be taken for a header.
  if (chain->readPosition != chain->next) return -1;
  if (chain->readPosition >= chain->end) return PAGE_RECORD_PAGE_END;
  if (chain->readPosition + static_cast<LONG>(sizeof *header) > chain->end) return -1;
  if (WorkFileSeek(file, chain->readPosition) < 0 ||
      WorkFileRead(file, header, sizeof *header) != static_cast<int>(sizeof *header))
    return -1;
  const LONG at = chain->readPosition;
  chain->readPosition += sizeof *header;
  if (header->next == 0) {
    // Behind the last record, data may follow its body up to the page end; RecordChainReadData
    // returns it before the page end is reported.
    chain->next = chain->end;
  } else {
    // A damaged link that points backwards or past the page would make the
    // reader loop or leave the page: it ends the page instead.
    const LONGLONG next = static_cast<LONGLONG>(at) + header->next;
    // The link must at least clear this record's own header and body. A record at 100 with link 50
    // puts the next at 150, which may not lie beyond the page end.
    if (header->next < static_cast<LONG>(sizeof *header) + header->length || next > chain->end) return -1;
    chain->next = static_cast<LONG>(next);
  }
  // This also covers the last record, whose body must fit before the page end.
  if (chain->readPosition + header->length > chain->next) return -1;
  return 0;
}

int RecordChainReadBody(RecordChainCursor* chain, WorkFile* file, DWORD length, void* buffer) {
  if (!chain || chain->state != RECORD_CHAIN_READING) return -1;
  // The limit is the next record, not the header's length, so a body can be read in several parts,
  // and the caller must keep to the length the header gave.
  if (chain->readPosition + static_cast<LONGLONG>(length) > chain->next) return -1;
  if (length == 0) return 0;
  if (WorkFileSeek(file, chain->readPosition) < 0) return -1;
  const int read = WorkFileRead(file, buffer, length);
  if (read != static_cast<int>(length)) return -1;
  chain->readPosition += read;
  return 0;
}

int RecordChainEndRead(RecordChainCursor* chain) {
  if (!chain || chain->state != RECORD_CHAIN_READING) return -1;
  chain->state = RECORD_CHAIN_IDLE;
  return 0;
}

// ---- Record arrays -----------------------------------------------------------------------------

int RecordArrayInit(RecordArray* array) {
  // Needed before RecordArrayCreate, which frees whatever block pointer it finds in the structure.
  if (!array) return -1;
  std::memset(array, 0, sizeof *array);
  return 0;
}

// The first capacity is one step. The old block is freed beforehand, so a failed allocation leaves
// an empty array and not the earlier contents.
int RecordArrayCreate(RecordArray* array, WORD recordSize, WORD step) {
  if (!array || recordSize == 0 || step == 0) return -1;
  RecordArrayFree(array);
  array->block = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(recordSize) * step));
  if (!array->block) return -1;
  array->capacity = step;
  array->recordSize = recordSize;
  array->step = step;
  return 0;
}

int RecordArrayGrow(RecordArray* array) {
  if (!array || !array->block) return -1;
  const DWORD capacity = static_cast<DWORD>(array->capacity) + array->step;
  // With a step of 1000, growing from 65000 would need 66000, above 65535, and fails with the
  // array unchanged.
  if (capacity > 0xFFFF) return -1;  // the capacity is a 16-bit count
  auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(array->recordSize) * capacity));
  if (!block) return -1;
  // Records keep their index, and the added ones are zero from GPTR. The old block is freed only
  // after the copy, so a failed allocation loses nothing.
  std::memcpy(block, array->block, static_cast<size_t>(array->recordSize) * array->capacity);
  GlobalFree(array->block);
  array->block = block;
  array->capacity = static_cast<WORD>(capacity);
  return 0;
}

int RecordArrayCapacity(const RecordArray* array) { return array ? array->capacity : -1; }
int RecordArrayRecordSize(const RecordArray* array) { return array ? array->recordSize : -1; }

int RecordArrayPut(RecordArray* array, DWORD index, const void* record) {
  // The bound is the capacity, as the array does not count the records in use, and it does not
  // grow here; the caller calls RecordArrayGrow first.
  if (!array || !array->block || !record || index >= array->capacity) return -1;
  std::memcpy(array->block + static_cast<size_t>(index) * array->recordSize, record, array->recordSize);
  return 0;
}

// A record that was never put reads as zeros and still returns 0, so success does not show that it
// was stored.
int RecordArrayGet(const RecordArray* array, DWORD index, void* record) {
  if (!array || !array->block || !record || index >= array->capacity) return -1;
  std::memcpy(record, array->block + static_cast<size_t>(index) * array->recordSize, array->recordSize);
  return 0;
}

int RecordArrayFill(RecordArray* array, DWORD index, BYTE value) {
  if (!array || !array->block || index >= array->capacity) return -1;
  // The value is repeated in every byte: 0xFF turns each 16-bit field into 0xFFFF.
  std::memset(array->block + static_cast<size_t>(index) * array->recordSize, value, array->recordSize);
  return 0;
}

int RecordArrayFree(RecordArray* array) {
  if (!array) return -1;
  if (array->block) GlobalFree(array->block);
  // Clearing the pointer makes a second call harmless and leaves the array ready for
  // RecordArrayCreate.
  std::memset(array, 0, sizeof *array);
  return 0;
}
