// Opening and closing a model database with its partner file, the header,
// the version text and the process-wide file version.
#include "ddd-internal.h"

#include <kemaro/drvcore/codepage-helpers.h>

#include <cstring>
#include <string>

namespace {

// The file version of the most recently opened model database.

bool EqualsIgnoringCase(LPCWSTR text, const char* ascii) {
  for (; *ascii; ++text, ++ascii) {
    WCHAR c = *text;
    if (c >= u'a' && c <= u'z') {
      c = static_cast<WCHAR>(c - u'a' + u'A');
    }
    if (c != static_cast<WCHAR>(*ascii)) {
      return false;
    }
  }
  return *text == 0;
}

bool HasModelExtension(LPCWSTR path) {
  LPCWSTR dot = nullptr;
  for (LPCWSTR p = path; *p; ++p) {
    if (*p == u'.') {
      dot = p;
    }
  }
  return dot && EqualsIgnoringCase(dot + 1, "DDD");
}

// A header text field as UTF-16: the bytes up to the first NUL inside the
// field (a field without one ends at the field's end).
LPWSTR ReadHeaderText(const DddStream* stream, DWORD offset, DWORD size) {
  char field[DDD_HEADER_TEXT_SIZE + 1] = {};
  std::memcpy(field, stream->image + offset, size);
  return CodePageToWideAlloc(CP_ACP, field, nullptr);
}

// ((b0 x 256 + b1) x 256 + b2) x 256 + b3, each byte taken as signed.
DWORD ReadFileVersion(const DddStream* stream) {
  const BYTE* bytes = stream->image + DDD_HEADER_FILE_VERSION_OFFSET;
  LONGLONG value = 0;
  for (int i = 0; i < 4; ++i) {
    value = value * 256 + static_cast<signed char>(bytes[i]);
  }
  return static_cast<DWORD>(value);
}

// Reads one decimal number of at most `limit` and the separator after it.
bool ParseNumber(LPCWSTR& p, DWORD limit, DWORD* value) {
  if (*p < u'0' || *p > u'9') {
    return false;
  }
  DWORD number = 0;
  while (*p >= u'0' && *p <= u'9') {
    number = number * 10 + static_cast<DWORD>(*p - u'0');
    if (number > limit) {
      return false;
    }
    ++p;
  }
  if (*p) {
    ++p;  // one non-digit separator
  }
  *value = number;
  return true;
}

// The directory part of `path`: up to and including its last separator
// (a backslash, or the slash that Linux paths and tests use).
size_t DirectoryLength(LPCWSTR path) {
  size_t length = 0;
  for (size_t i = 0; path[i]; ++i) {
    if (path[i] == u'\\' || path[i] == u'/') {
      length = i + 1;
    }
  }
  return length;
}

WORD OpenPartner(LPCWSTR modelPath, DddStream* model, DddStream* partner) {
  LPWSTR name = ReadHeaderText(model, DDD_HEADER_PARTNER_OFFSET, DDD_HEADER_PARTNER_SIZE);
  if (!name) {
    return DDD_NO_MEMORY;
  }
  partner->role = DDD_ROLE_PARTNER;
  if (!*name) {
    GlobalFree(name);
    return DDD_OK;
  }
  // The name comes from the file: it must name a file of the model's own
  // directory, and the joined path must fit its buffer.
  WORD status = DDD_ERROR;
  if (DddIsPlainFileName(name)) {
    std::u16string path(modelPath, DirectoryLength(modelPath));
    path += name;
    if (path.size() < DDD_PARTNER_PATH_CHARS) {
      status = DddLoadFile(path.c_str(), partner, model);
    }
  }
  GlobalFree(name);
  if (status != DDD_OK) {
    return status;
  }
  partner->role = DDD_ROLE_PARTNER;
  DddHeaderRecord* header = nullptr;
  status = DddReadHeader(partner, &header);
  if (status != DDD_OK) {
    DddCloseFile(partner);
    return status;
  }
  partner->fileVersion = header->fileVersion;
  DddFreeRecord(header, DDD_KIND_HEADER);
  return DDD_OK;
}

}  // namespace

DWORD DddModelFileVersion(const DddStream* stream) {
  if (!stream) {
    return 0;
  }
  if (stream->role == DDD_ROLE_PARTNER && stream->modelStream) {
    return stream->modelStream->fileVersion;
  }
  return stream->fileVersion;
}

DWORD DddPackVersion(DWORD a, DWORD b, DWORD c) {
  return (a << 24) + (b << 16) + c;
}

BOOL DddParseVersionText(LPCWSTR text, BYTE* a, BYTE* b, WORD* c) {
  if (!text) {
    return FALSE;
  }
  LPCWSTR p = text;
  while (*p && *p != u':') {
    ++p;
  }
  if (*p != u':') {
    return FALSE;
  }
  ++p;
  DWORD va = 0, vb = 0, vc = 0;
  if (!ParseNumber(p, 255, &va) || !ParseNumber(p, 255, &vb) || !ParseNumber(p, 65535, &vc)) {
    return FALSE;
  }
  *a = static_cast<BYTE>(va);
  *b = static_cast<BYTE>(vb);
  *c = static_cast<WORD>(vc);
  return TRUE;
}

BOOL DddIsPlainFileName(LPCWSTR name) {
  if (!name || !*name) {
    return FALSE;
  }
  for (LPCWSTR p = name; *p; ++p) {
    if (*p == u'\\' || *p == u'/' || *p == u':') {
      return FALSE;
    }
  }
  return !EqualsIgnoringCase(name, ".") && !EqualsIgnoringCase(name, "..");
}

WORD DddReadHeader(DddStream* stream, DddHeaderRecord** header) {
  if (!header) {
    return DDD_ERROR;
  }
  *header = nullptr;
  if (!ddd::IsOpen(stream) || stream->imageSize < DDD_TABLES_OFFSET) {
    return DDD_ERROR;
  }
  DddHeaderRecord* record = ddd::AllocRecord<DddHeaderRecord>(DDD_KIND_HEADER);
  if (!record) {
    return DDD_NO_MEMORY;
  }
  record->stream = stream;
  record->modelVersion = DddModelFileVersion(stream);
  record->fileSelector = stream->role;
  record->text = ReadHeaderText(stream, DDD_HEADER_TEXT_OFFSET, DDD_HEADER_TEXT_SIZE);
  record->versionText = ReadHeaderText(stream, DDD_HEADER_VERSION_TEXT_OFFSET, DDD_HEADER_VERSION_TEXT_SIZE);
  record->modelName = ReadHeaderText(stream, DDD_HEADER_MODEL_NAME_OFFSET, DDD_HEADER_MODEL_NAME_SIZE);
  if (!record->text || !record->versionText || !record->modelName) {
    DddFreeRecord(record, DDD_KIND_HEADER);
    return DDD_NO_MEMORY;
  }
  if (!DddParseVersionText(record->versionText, &record->versionA, &record->versionB, &record->versionC)) {
    DddFreeRecord(record, DDD_KIND_HEADER);
    return DDD_ERROR;
  }
  record->packedVersion = DddPackVersion(record->versionA, record->versionB, record->versionC);
  record->fileVersion = ReadFileVersion(stream);
  *header = record;
  return DDD_OK;
}

WORD DddOpenFiles(LPCWSTR path, DddStream* model, DddStream* partner) {
  if (!path || !model || !partner || model->openMarker || partner->openMarker || !HasModelExtension(path)) {
    return DDD_ERROR;
  }
  DDD_CHECK(DddLoadFile(path, model, nullptr));
  model->role = DDD_ROLE_MODEL;
  DddHeaderRecord* header = nullptr;
  WORD status = DddReadHeader(model, &header);
  if (status != DDD_OK) {
    DddCloseFile(model);
    return status == DDD_NO_MEMORY ? DDD_NO_MEMORY : DDD_ERROR;
  }
  model->fileVersion = header->fileVersion;
  DddFreeRecord(header, DDD_KIND_HEADER);
  status = OpenPartner(path, model, partner);
  if (status != DDD_OK) {
    DddCloseFile(partner);
    DddCloseFile(model);
    return status == DDD_NO_MEMORY ? DDD_NO_MEMORY : DDD_ERROR;
  }
  partner->role = DDD_ROLE_PARTNER;
  return DDD_OK;
}

WORD DddCloseFiles(DddStream* model, DddStream* partner) {
  WORD partnerResult = DddCloseFile(partner);
  WORD modelResult = DddCloseFile(model);
  return partnerResult || modelResult ? 1 : 0;
}
