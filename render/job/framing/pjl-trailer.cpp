// The PJL trailer, the booklet attribute patch, the job owner's name and the
// spooler job id.
#include "pjl-trailer.h"

#include <kemaro/drvcore/job-user.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/pjl-header.h>
#include <kemaro/registry-key.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSlack = 5;  // the bound's margin over the texts
constexpr DWORD kUelTextChars = 8;  // "%-12345X"

// The same capability bit picks the EOJ wording and the form of the booklet attribute, so a length
// function and its writer must be given the same model or the bound may not fit the text.
bool Quoted(DddStream* model) { return ModelHasCapability(model, PJL_CAPABILITY_EOJ) != FALSE; }

LPCWSTR EojText(DddStream* model) { return Quoted(model) ? PJL_EOJ_TEXT : PJL_EOJO_TEXT; }

// The EOJ text and the line end, appended to the writer.
int AppendEoj(DddStream* model, PjlWriter* writer) {
  WCHAR lineEnd[4];
  const int end = PjlLineEnd(lineEnd, 4);
  if (end < 0) return end;
  const int text = PjlAppendText(writer, EojText(model));
  if (text < 0) return text;
  const int line = PjlAppendText(writer, lineEnd);
  if (line < 0) return line;
  return text + line;
}

bool IsSystemAccount(LPCWSTR name) { return lstrcmpW(name, u"SYSTEM") == 0; }

// Copies at most 64 characters of `source` and the zero.
void CopyName(LPWSTR name, LPCWSTR source) {
  // `name` needs room for 65 characters: after a full 64-character copy the zero lands at index
  // 64.
  int i = 0;
  for (; i < JOB_OWNER_NAME_CHARS && source[i]; ++i) name[i] = source[i];
  name[i] = 0;
}

// The submitting user of the spooler job: 1 found, 0 not there, -1 out of
// memory.
int OwnerOfJob(HANDLE printer, DWORD jobId, LPWSTR name) {
  if (!printer || jobId == 0) return 0;
  DWORD needed = 0;
  // The call with an empty buffer is expected to fail; it is made for `needed`. An unknown job
  // leaves `needed` at 0, and the next test turns that into "not there".
  GetJobW(printer, jobId, 1, nullptr, 0, &needed);
  if (needed < sizeof(JOB_INFO_1W)) return 0;
  auto* info = static_cast<JOB_INFO_1W*>(GlobalAlloc(GPTR, needed));
  if (!info) return -1;
  int found = 0;
  if (GetJobW(printer, jobId, 1, reinterpret_cast<LPBYTE>(info), needed, &needed) && info->pUserName &&
      info->pUserName[0] && !IsSystemAccount(info->pUserName)) {
    // `pUserName` points into the block itself, so the name has to be copied out before
    // `GlobalFree`.
    CopyName(name, info->pUserName);
    found = 1;
  }
  GlobalFree(info);
  return found;
}

// The Winlogon default user: 1 found, 0 not there, -1 out of memory.
int DefaultUser(LPWSTR name) {
  kemaro::RegistryKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, WINLOGON_KEY, 0, KEY_READ, key.out()) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key.get(), WINLOGON_DEFAULT_USER, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ)
    return 0;
  // Room for a terminator the stored text may lack.
  auto* value = static_cast<LPWSTR>(GlobalAlloc(GPTR, bytes + 2 * sizeof(WCHAR)));
  if (!value) return -1;
  int found = 0;
  // `bytes` still holds the size from the first query, not the larger allocation, so the
  // zero-filled tail stays behind the text as its terminator. A value that has grown in between
  // fails here and counts as not found.
  if (RegQueryValueExW(key.get(), WINLOGON_DEFAULT_USER, nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes) ==
          ERROR_SUCCESS &&
      value[0]) {
    CopyName(name, value);
    found = 1;
  }
  GlobalFree(value);
  return found;
}

}  // namespace

int PjlTrailerLength(DddStream* model) {
  // One byte for the escape character, eight for the visible UEL text, the EOJ text, one for the
  // line end, then the slack. With "@PJL EOJ" that is 1 + 8 + 8 + 1 + 5 = 23, with "@EOJO" 20. A
  // line end of more than one character is paid for by the slack.
  return 1 + static_cast<int>(kUelTextChars) + static_cast<int>(lstrlenW(EojText(model))) + 1 + kSlack;
}

int WritePjlTrailer(DddStream* model, BYTE* buffer, DWORD capacity) {
  if (!buffer) return PJL_ERROR_NULL_BUFFER;
  PjlWriter writer;
  PjlWriterInit(&writer, buffer, capacity, PjlModelUsesUtf8(model));
  const int uel = PjlWriteUel(&writer);
  if (uel < 0) return uel;
  const int eoj = AppendEoj(model, &writer);
  if (eoj < 0) return eoj;
  return uel + eoj;
}

int PjlUelLength() { return static_cast<int>(kUelTextChars) + 1 + kSlack; }

int WritePjlUel(BYTE* buffer, DWORD capacity) {
  if (!buffer) return PJL_ERROR_NULL_BUFFER;
  PjlWriter writer;
  // The UEL consists of ASCII characters, so no model is needed to choose an encoding.
  PjlWriterInit(&writer, buffer, capacity, PJL_TEXT_ANSI);
  return PjlWriteUel(&writer);
}

int PjlEojLength(DddStream* model) { return 1 + static_cast<int>(lstrlenW(EojText(model))) + kSlack; }

int WritePjlEoj(DddStream* model, BYTE* buffer, DWORD capacity) {
  if (!buffer) return PJL_ERROR_NULL_BUFFER;
  PjlWriter writer;
  PjlWriterInit(&writer, buffer, capacity, PjlModelUsesUtf8(model));
  return AppendEoj(model, &writer);
}

int WriteJobAttrLine(DddStream* model, WORD number, DWORD offset, BYTE* buffer, DWORD length) {
  // Offset 0 stands for "no placeholder" and is tested before the buffer, so it succeeds even with
  // a null buffer.
  if (offset == 0) return 1;
  if (!buffer) return 0;
  const bool quoted = Quoted(model);
  const DWORD room = quoted ? PJL_BOOKLET_ROOM_QUOTED : PJL_BOOKLET_ROOM_BARE;
  // The first test keeps the unsigned subtraction from wrapping. With offset 100 and length 130,
  // 30 bytes remain: enough for the bare form (20), too few for the quoted one (38).
  if (offset >= length || length - offset < room) return 0;

  constexpr DWORD kBlockBytes = 40;
  auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, kBlockBytes + 1));
  if (!block) return 0;
  DWORD written = 0;
  if (quoted) {
    char text[kBlockBytes + 1];
    // For 12 this gives @PJL SET JOBATTR="@BKTP=12", 27 bytes; the largest WORD has five digits
    // and gives 30, still below the quoted room of 38.
    const int n = std::snprintf(text, sizeof text, PJL_JOBATTR_KEYWORD "\"@BKTP=%hu\"", number);
    if (n > 0) {
      written = static_cast<DWORD>(n) < kBlockBytes ? static_cast<DWORD>(n) : kBlockBytes;
      std::memcpy(block, text, written);
    }
  } else {
    WCHAR digits[8];
    char narrow[8];
    // A WORD has at most five digits, so eight places hold them and the zero. They are widened
    // because the writer takes wide text.
    std::snprintf(narrow, sizeof narrow, "%hu", number);
    for (int i = 0; i < 8; ++i) digits[i] = static_cast<unsigned char>(narrow[i]);
    PjlWriter writer;
    PjlWriterInit(&writer, block, kBlockBytes, PjlModelUsesUtf8(model));
    const int n = PjlAppendPair(&writer, PJL_BOOKLET_KEYWORD, digits);
    if (n > 0) written = static_cast<DWORD>(n);
  }
  // The text replaces the placeholder's first bytes; nothing beyond the
  // placeholder is touched.
  if (written > room) written = room;
  std::memcpy(buffer + offset, block, written);
  GlobalFree(block);
  return 1;
}

int GetJobOwnerName(HANDLE printer, DWORD jobId, LPWSTR name) {
  if (!name) return -1;
  name[0] = 0;
  // Only 0 lets the search go on; running out of memory ends it with -1. A job submitted by the
  // system account counts as 0 and falls through to the account name.
  const int job = OwnerOfJob(printer, jobId, name);
  if (job != 0) return job > 0 ? 0 : -1;

  WCHAR account[JOB_OWNER_NAME_CHARS + 1] = {};
  // The size includes the zero. An account name above 64 characters makes `GetUserNameW` fail, and
  // the Winlogon name is tried next.
  DWORD chars = JOB_OWNER_NAME_CHARS + 1;
  if (GetUserNameW(account, &chars) && account[0] && !IsSystemAccount(account)) {
    CopyName(name, account);
    return 0;
  }
  const int fallback = DefaultUser(name);
  if (fallback > 0) return 0;
  name[0] = 0;
  return -1;
}

int StoreSpoolerJobId(SpoolerJobIdPair* pair, DWORD jobId) {
  if (!pair) return -1;
  pair->jobId = jobId;
  // A new job starts without an owner block; `BuildHeader` fills this in when it builds one.
  pair->companion = 0;
  return 0;
}
