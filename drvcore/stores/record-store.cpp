// The settings extension records in a file, in printer data or in the
// printer's per-user key.
#include "kemaro/drvcore/record-store.h"

#include <cstring>
#include <vector>

#include "kemaro/drvcore/fax-temp-files.h"
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/settings-buffers.h"

namespace {

// The record tags: the name in UTF-16 and one 0 unit, compared whole.
struct RecordTag {
  WCHAR units[RECORD_TAG_BYTES / 2];
};
constexpr RecordTag kNdevTag{{u'N', u'D', u'E', u'V', u'0', u'0', u'1', 0}};
constexpr RecordTag kTmbTag{{u'T', u'M', u'B', u'I', u'N', u'F', u'O', 0}};
constexpr RecordTag kFaxTag{{u'D', u'F', u'A', u'X', u'0', u'0', u'1', 0}};

// The values of the printer-side places.
constexpr WCHAR kNdevValue[] = u"N_Dev";
constexpr WCHAR kNdevSize[] = u"N_DevSize";
constexpr WCHAR kTmbValue[] = u"TMBInfo";
constexpr WCHAR kTmbSize[] = u"TMBInfoSize";

// The largest record file the store reads: NDEV001 with its extension,
// TMBINFO with its largest payload and DFAX001 with 86 destinations.
constexpr DWORD kMaxRecordFileBytes = NDEV_RECORD_HEADER_BYTES + SETTINGS_EXTENSION_BYTES + TMB_RECORD_HEADER_BYTES +
                                      TMB_PAYLOAD_MAX_BYTES + FAX_RECORD_HEADER_BYTES +
                                      FAX_DESTINATION_BYTES * FAX_RECORD_MAX_DESTINATIONS;

// Reads RECORD_TAG_BYTES bytes without a length check, so callers test the remaining length first.
// Each unit is put together from two bytes, low byte first, which also works at an unaligned
// address.
bool TagMatches(const BYTE* bytes, const RecordTag& tag) {
  for (int i = 0; i < RECORD_TAG_BYTES / 2; ++i) {
    const WCHAR unit = static_cast<WCHAR>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (unit != tag.units[i]) return false;
  }
  return true;
}

void PutTag(std::vector<BYTE>& out, const RecordTag& tag) {
  for (WCHAR unit : tag.units) {
    out.push_back(static_cast<BYTE>(unit & 0xFF));
    out.push_back(static_cast<BYTE>(unit >> 8));
  }
}

// Lowest byte first, the order GetDword reads: 0x01020304 is stored as 04 03 02 01.
void PutDword(std::vector<BYTE>& out, DWORD value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The length test matters for an empty payload, where TmbImage passes a null pointer and a length
// of 0.
void PutBytes(std::vector<BYTE>& out, LPCVOID data, DWORD length) {
  const auto* bytes = static_cast<const BYTE*>(data);
  if (length) out.insert(out.end(), bytes, bytes + length);
}

// Each byte is widened to DWORD before its shift; as a plain int, a top byte of 0x80 or more would
// be shifted into the sign bit.
DWORD GetDword(const BYTE* p) { return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24; }

// The fax record's length agrees with its destination count and fits the
// 16-bit byte count the store carries.
bool FaxRecordLengthMatches(const BYTE* record, DWORD length) {
  if (length < FAX_RECORD_HEADER_BYTES || !TagMatches(record, kFaxTag)) return false;
  // The destination count is the 16-bit value behind the tag, low byte first. The length must
  // match it exactly, so neither a cut record nor one with extra bytes behind it passes.
  const DWORD count = record[16] | record[17] << 8;
  return count <= FAX_RECORD_MAX_DESTINATIONS && length == FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * count;
}

// Layout: the tag, the version at 16, the extension length at 20, then the extension. The length
// covers the extension alone, so a reader that skips that many bytes lands on the start of the fax
// record.
std::vector<BYTE> NdevImage(LPCVOID extension, LPCVOID faxRecord, WORD faxRecordLength) {
  std::vector<BYTE> image;
  PutTag(image, kNdevTag);
  PutDword(image, NDEV_RECORD_VERSION);
  PutDword(image, SETTINGS_EXTENSION_BYTES);
  PutBytes(image, extension, SETTINGS_EXTENSION_BYTES);
  if (faxRecord) PutBytes(image, faxRecord, faxRecordLength);
  return image;
}

// Without a payload this still yields a header with length 0, which ParseTmbRecord accepts as a
// valid record with nothing in it.
std::vector<BYTE> TmbImage(LPCVOID payload, DWORD payloadLength) {
  std::vector<BYTE> image;
  PutTag(image, kTmbTag);
  PutDword(image, payloadLength);
  PutBytes(image, payload, payloadLength);
  return image;
}

// Owns the handle from CreateFileW and closes it on every return path. Copying is deleted because
// two owners would close the same handle twice.
class File {
 public:
  explicit File(HANDLE handle) : handle_(handle) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (valid()) CloseHandle(handle_);
  }
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; both are treated as no file.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

BOOL WriteRecordFile(LPCWSTR path, LPCVOID faxRecord, WORD faxRecordLength, LPCVOID extension, LPCVOID payload,
                     DWORD payloadLength) {
  // Only a path registered as a fax temp file is written. TRUNCATE_EXISTING also means that the
  // file must already be there; it is never created here.
  if (!IsRegisteredFaxTempFile(path)) return FALSE;
  File file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return FALSE;
  // No fax record is passed here because in a file it goes last, behind TMBINFO. In the
  // printer-side value it follows NDEV001 directly.
  std::vector<BYTE> image = NdevImage(extension, nullptr, 0);
  const std::vector<BYTE> tmb = TmbImage(payload, payloadLength);
  image.insert(image.end(), tmb.begin(), tmb.end());
  if (faxRecord) PutBytes(image, faxRecord, faxRecordLength);
  DWORD written = 0;
  return WriteFile(file.get(), image.data(), static_cast<DWORD>(image.size()), &written, nullptr) &&
         written == image.size();
}

BOOL ReadRecordFile(LPCWSTR path, std::vector<BYTE>& image) {
  if (!IsRegisteredFaxTempFile(path)) return FALSE;
  File file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return FALSE;
  DWORD high = 0;
  const DWORD size = GetFileSize(file.get(), &high);
  // The size is checked before the buffer is made, so an oversized file costs no memory. A nonzero
  // high part means 4 GB or more, whatever the low part says.
  if (size == INVALID_FILE_SIZE || high != 0 || size > kMaxRecordFileBytes) return FALSE;
  image.resize(size);
  DWORD read = 0;
  // An empty file counts as read; ParseNdevRecord then turns it down because there is no header.
  return size == 0 || (ReadFile(file.get(), image.data(), size, &read, nullptr) && read == size);
}

// Reads a printer-side value of store kind 2 (chunked) or 3 (per user).
BOOL ReadPlacedValue(HANDLE hPrinter, int storeKind, LPCWSTR valueName, LPCWSTR sizeName, std::vector<BYTE>& image) {
  LPBYTE buffer = nullptr;
  DWORD length = 0;
  // Stays FALSE for a store kind that is neither of the two, so such a kind fails without touching
  // the printer.
  BOOL read = FALSE;
  if (storeKind == STORE_KIND_PRINTER_DATA)
    read = ReadChunkedPrinterData(hPrinter, &buffer, &length, valueName, sizeName);
  else if (storeKind == STORE_KIND_USER)
    read = ReadUserSizedValue(hPrinter, &buffer, &length, valueName, sizeName);
  if (!read) return FALSE;
  // The bytes move into the vector so that the global buffer can be freed here and callers have
  // nothing to release.
  image.assign(buffer, buffer + length);
  GlobalFree(buffer);
  return TRUE;
}

BOOL WritePlacedValue(HANDLE hPrinter, int storeKind, const std::vector<BYTE>& image, LPCWSTR valueName,
                      LPCWSTR sizeName) {
  const DWORD length = static_cast<DWORD>(image.size());
  if (storeKind == STORE_KIND_PRINTER_DATA)
    return WriteChunkedPrinterData(hPrinter, image.data(), length, valueName, sizeName);
  if (storeKind == STORE_KIND_USER) return WriteUserSizedValue(hPrinter, image.data(), length, valueName, sizeName);
  return FALSE;
}

// The NDEV001 record with the DFAX001 record behind it as "N_Dev", and the
// TMBINFO record as "TMBInfo".
BOOL WriteNdevValue(HANDLE hPrinter, int storeKind, LPCVOID extension, LPCVOID faxRecord, WORD faxRecordLength) {
  return WritePlacedValue(hPrinter, storeKind, NdevImage(extension, faxRecord, faxRecordLength), kNdevValue,
                          kNdevSize);
}

BOOL WriteTmbValue(HANDLE hPrinter, int storeKind, LPCVOID payload, DWORD payloadLength) {
  return WritePlacedValue(hPrinter, storeKind, TmbImage(payload, payloadLength), kTmbValue, kTmbSize);
}

// A read can fail after it has handed out a buffer, for example when a file's TMBINFO record was
// good but its fax record was not. This frees such buffers, so a failed read leaves the caller
// nothing to free.
void ClearOutputs(LPBYTE* faxRecord, LPBYTE* payload, LPDWORD payloadLength) {
  if (faxRecord) {
    if (*faxRecord) GlobalFree(*faxRecord);
    *faxRecord = nullptr;
  }
  if (payload) {
    if (*payload) GlobalFree(*payload);
    *payload = nullptr;
  }
  if (payloadLength) *payloadLength = 0;
}

// Walks one cursor through the file in the order WriteRecordFile uses: NDEV001, TMBINFO, then the
// optional fax record.
BOOL ReadFromFile(LPCWSTR path, LPBYTE* faxRecord, LPVOID extension, LPBYTE* payload, LPDWORD payloadLength) {
  std::vector<BYTE> image;
  if (!ReadRecordFile(path, image)) return FALSE;
  const BYTE* cursor = image.data();
  DWORD remaining = static_cast<DWORD>(image.size());
  // With no printer given there are no defaults to lay an older extension over, so a file is
  // accepted only with the current record version.
  if (!ParseNdevRecord(&cursor, &remaining, extension, nullptr)) return FALSE;
  LPBYTE tmb = nullptr;
  DWORD tmbLength = 0;
  // TMBINFO is parsed even when the caller does not want the payload, because the cursor has to
  // get past it to reach the fax record. The unwanted copy is freed below.
  if (!ParseTmbRecord(&cursor, &remaining, &tmb, &tmbLength)) return FALSE;
  if (payload) {
    *payload = tmb;
    *payloadLength = tmbLength;
  } else if (tmb) {
    GlobalFree(tmb);
  }
  // A file that ends after TMBINFO is still a success; the fax output then stays null.
  if (faxRecord && remaining > 0) return ParseFaxRecord(&cursor, &remaining, faxRecord);
  return TRUE;
}

BOOL ReadFromPrinter(HANDLE hPrinter, int storeKind, LPBYTE* faxRecord, LPVOID extension, LPBYTE* payload,
                     LPDWORD payloadLength) {
  std::vector<BYTE> ndev;
  if (!ReadPlacedValue(hPrinter, storeKind, kNdevValue, kNdevSize, ndev)) return FALSE;
  const BYTE* cursor = ndev.data();
  DWORD remaining = static_cast<DWORD>(ndev.size());
  if (!ParseNdevRecord(&cursor, &remaining, extension, hPrinter)) return FALSE;
  // The fax record sits in the same value as NDEV001, so it is parsed before the cursor is moved
  // to the second value.
  if (faxRecord && remaining > 0 && !ParseFaxRecord(&cursor, &remaining, faxRecord)) return FALSE;
  // "TMBInfo" is read only on request, so a caller that passes no payload pointer does not depend
  // on that value being there.
  if (!payload) return TRUE;
  std::vector<BYTE> tmb;
  if (!ReadPlacedValue(hPrinter, storeKind, kTmbValue, kTmbSize, tmb)) return FALSE;
  cursor = tmb.data();
  remaining = static_cast<DWORD>(tmb.size());
  return ParseTmbRecord(&cursor, &remaining, payload, payloadLength);
}

}  // namespace

// Fills the extension and moves the cursor behind the record. The cursor and the remaining count
// change only on success, while the extension may hold defaults or record bytes after a later
// failure in the caller.
BOOL ParseNdevRecord(const BYTE** cursor, DWORD* remaining, LPVOID extension, HANDLE hPrinter) {
  if (!cursor || !*cursor || !remaining || !extension) return FALSE;
  const BYTE* record = *cursor;
  if (*remaining < NDEV_RECORD_HEADER_BYTES || !TagMatches(record, kNdevTag)) return FALSE;
  const DWORD version = GetDword(record + 16);
  const DWORD length = GetDword(record + 20);
  // The length is compared with what is left after the header. Adding the header to it instead
  // could wrap: a length of 0xFFFFFFFF would come out small and pass.
  if (version > NDEV_RECORD_VERSION || length > *remaining - NDEV_RECORD_HEADER_BYTES) return FALSE;
  if (version < NDEV_RECORD_VERSION) {
    // An older extension is laid over the current defaults.
    if (!hPrinter || !GetDefaultExtension(hPrinter, extension)) return FALSE;
  }
  // A longer extension is cut to the current size, but the cursor still moves by the full stored
  // length, so the next record is found.
  const DWORD copied = length < SETTINGS_EXTENSION_BYTES ? length : SETTINGS_EXTENSION_BYTES;
  std::memcpy(extension, record + NDEV_RECORD_HEADER_BYTES, copied);
  // The first two bytes of the extension hold its version. The copy may just have brought in an
  // older number, so the current one is put back after it.
  const WORD current = NDEV_RECORD_VERSION;
  std::memcpy(extension, &current, sizeof(current));
  *cursor += NDEV_RECORD_HEADER_BYTES + length;
  *remaining -= NDEV_RECORD_HEADER_BYTES + length;
  return TRUE;
}

// Hands out a GlobalAlloc copy that the caller frees with GlobalFree. Outputs and cursor are set
// only after all checks and the allocation have passed. A length of 0 succeeds with a null
// payload.
BOOL ParseTmbRecord(const BYTE** cursor, DWORD* remaining, LPBYTE* payload, DWORD* payloadLength) {
  if (!cursor || !*cursor || !remaining || !payload || !payloadLength) return FALSE;
  const BYTE* record = *cursor;
  if (*remaining < TMB_RECORD_HEADER_BYTES || !TagMatches(record, kTmbTag)) return FALSE;
  const DWORD length = GetDword(record + 16);
  if (length > TMB_PAYLOAD_MAX_BYTES || length > *remaining - TMB_RECORD_HEADER_BYTES) return FALSE;
  LPBYTE copy = nullptr;
  if (length) {
    copy = static_cast<LPBYTE>(GlobalAlloc(GPTR, length));
    if (!copy) return FALSE;
    std::memcpy(copy, record + TMB_RECORD_HEADER_BYTES, length);
  }
  *payload = copy;
  *payloadLength = length;
  *cursor += TMB_RECORD_HEADER_BYTES + length;
  *remaining -= TMB_RECORD_HEADER_BYTES + length;
  return TRUE;
}

BOOL ParseFaxRecord(const BYTE** cursor, DWORD* remaining, LPBYTE* faxRecord) {
  if (!cursor || !*cursor || !remaining || !faxRecord) return FALSE;
  // The whole rest of the buffer is taken as the fax record, so it must be the last one in its
  // file or value.
  if (!FaxRecordLengthMatches(*cursor, *remaining)) return FALSE;
  auto* copy = static_cast<LPBYTE>(GlobalAlloc(GPTR, *remaining));
  if (!copy) return FALSE;
  std::memcpy(copy, *cursor, *remaining);
  *faxRecord = copy;
  *cursor += *remaining;
  *remaining = 0;
  return TRUE;
}

// All arguments are checked before anything is written. A file path that is not empty takes
// precedence, and the printer and store kind are then ignored.
BOOL WriteExtensionRecords(HANDLE hPrinter, LPCWSTR filePath, int storeKind, LPCVOID faxRecord,
                           WORD faxRecordLength, LPCVOID extension, LPCVOID payload, DWORD payloadLength) {
  if (!extension) return FALSE;
  if (faxRecord && !FaxRecordLengthMatches(static_cast<const BYTE*>(faxRecord), faxRecordLength)) return FALSE;
  if (payload && payloadLength == 0) return FALSE;
  // A length without a payload is dropped to 0, while a payload with length 0 was refused above;
  // from here on the two agree.
  if (!payload) payloadLength = 0;
  if (payloadLength > TMB_PAYLOAD_MAX_BYTES) return FALSE;

  if (filePath && *filePath) return WriteRecordFile(filePath, faxRecord, faxRecordLength, extension, payload, payloadLength);
  if (!hPrinter) return FALSE;
  if (storeKind != STORE_KIND_PRINTER_DATA && storeKind != STORE_KIND_USER) return FALSE;
  if (!WriteNdevValue(hPrinter, storeKind, extension, faxRecord, faxRecordLength)) return FALSE;
  // Written even without a payload: ReadFromPrinter fails when a payload is asked for and
  // "TMBInfo" is missing, and an earlier payload must not stay behind.
  return WriteTmbValue(hPrinter, storeKind, payload, payloadLength);
}

BOOL ReadExtensionRecords(HANDLE hPrinter, LPCWSTR filePath, int storeKind, LPBYTE* faxRecord, LPVOID extension,
                          LPBYTE* payload, LPDWORD payloadLength) {
  // The outputs are overwritten without being freed, so a caller must not pass in pointers that
  // still own memory. It also ensures that ClearOutputs frees only what this call allocated.
  if (faxRecord) *faxRecord = nullptr;
  if (payload) *payload = nullptr;
  if (payloadLength) *payloadLength = 0;
  // A payload pointer needs its length pointer, because the readers write both together.
  if (!extension || (payload && !payloadLength)) return FALSE;

  BOOL read = FALSE;
  if (filePath && *filePath)
    read = ReadFromFile(filePath, faxRecord, extension, payload, payloadLength);
  else if (hPrinter)
    read = ReadFromPrinter(hPrinter, storeKind, faxRecord, extension, payload, payloadLength);
  if (!read) ClearOutputs(faxRecord, payload, payloadLength);
  return read;
}
