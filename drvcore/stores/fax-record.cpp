// The DFAX001 fax record: reading, taking apart, packing and unpacking.
#include <cstring>
#include <vector>

#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/drvcore/fax-data.h"
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/ui/keyed-list.h"
#include "kemaro/ui/ui-session.h"

namespace {

// Turns a fax job's two texts and its destination list into one flat record and back. The record
// is a header, opening with a tag and a destination count, followed by fixed-size destination
// blocks. ReadFaxRecord checks tag, count and length before it hands out a copy; GetFaxDestination
// and UnpackFaxRecord take no length and rely on the count alone. WriteFaxRecord packs a job and
// passes the bytes to WriteExtensionRecords, and LoadFaxDestinationList takes the way back.
constexpr WCHAR kFaxTag[] = u"DFAX001";
constexpr ULONGLONG kDestinationKey = 0;
constexpr ULONGLONG kDestinationSubkey = 0xFFFF;

// The count follows the tag's 8 two-byte units, hence offset 16. It is put together low byte
// first, so the record needs no alignment: bytes 03 00 give 3.
WORD RecordCount(const BYTE* record) { return static_cast<WORD>(record[16] | record[17] << 8); }

DWORD RecordBytes(WORD count) { return FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * DWORD{count}; }

// The first string of the record is exactly "DFAX001".
bool HasFaxTag(const BYTE* record) {
  // The array size includes the terminator, so 8 units are compared and a longer string such as
  // "DFAX0012" fails on the last one.
  for (size_t i = 0; i < sizeof(kFaxTag) / sizeof(WCHAR); ++i) {
    const WCHAR unit = static_cast<WCHAR>(record[2 * i] | record[2 * i + 1] << 8);
    if (unit != kFaxTag[i]) return false;
  }
  return true;
}

// Copies a text into a field of `units` units, cut and terminated.
void CopyText(WCHAR* field, size_t units, const WCHAR* text, size_t textUnits) {
  size_t n = 0;
  // The last unit stays free for the terminator: "abcdef" in a field of 4 becomes "abc". The
  // source needs no terminator of its own, since textUnits bounds the reading.
  while (n + 1 < units && n < textUnits && text[n]) {
    field[n] = text[n];
    ++n;
  }
  for (; n < units; ++n) field[n] = 0;
}

}  // namespace

BOOL ReadFaxSendList(HANDLE hPrinter, LPBYTE* buffer, LPDWORD length) {
  if (!buffer || !length) return FALSE;
  LPBYTE read = nullptr;
  DWORD size = 0;
  if (!ReadChunkedPrinterData(hPrinter, &read, &size, u"FaxSendList", u"FaxSendListSize")) return FALSE;
  // An empty value counts as a failure. Its buffer is freed here because the caller's pointers are
  // set only on success.
  if (size == 0) {
    GlobalFree(read);
    return FALSE;
  }
  *buffer = read;
  *length = size;
  return TRUE;
}

// The caller frees the returned copy with FreeFaxBuffer. With a source, length is its size in
// bytes; without one, the printer's stored list is read and its size replaces length. On a null
// result count is left untouched.
LPBYTE ReadFaxRecord(HANDLE hPrinter, DWORD length, const BYTE* source, WORD* count) {
  LPBYTE stored = nullptr;
  if (!source) {
    if (!ReadFaxSendList(hPrinter, &stored, &length)) return nullptr;
    source = stored;
  }
  LPBYTE copy = nullptr;
  // The length test has to come first, because HasFaxTag and RecordCount read header bytes without
  // checking.
  if (length >= FAX_RECORD_HEADER_BYTES && HasFaxTag(source)) {
    const WORD destinations = RecordCount(source);
    // The record must hold every destination its count names.
    if (destinations <= FAX_RECORD_MAX_DESTINATIONS && length >= RecordBytes(destinations)) {
      copy = static_cast<LPBYTE>(GlobalAlloc(GPTR, length));
      if (copy) {
        std::memcpy(copy, source, length);
        if (count) *count = destinations;
      }
    }
  }
  // Only the buffer read here is freed; a source passed in stays the caller's.
  if (stored) GlobalFree(stored);
  return copy;
}

BOOL FreeFaxBuffer(LPBYTE record) {
  if (record) GlobalFree(record);
  return TRUE;
}

BOOL GetFaxHeader(const BYTE* record, FaxRecordHeader* header) {
  if (!record || !header) return FALSE;
  std::memcpy(header, record, sizeof(*header));
  return TRUE;
}

// The index counts from 0, so a record of 3 destinations answers 0 to 2 and an empty one none.
BOOL GetFaxDestination(const BYTE* record, WORD index, FaxDestination* destination) {
  if (!record || !destination || index >= RecordCount(record)) return FALSE;
  std::memcpy(destination, record + FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * DWORD{index},
              sizeof(*destination));
  return TRUE;
}

BOOL FaxTextToAnsi(LPCWSTR text, LPSTR* ansi, int* length) { return WideToMultiByteAlloc(text, ansi, length, CP_ACP); }

BOOL FaxTextToWide(LPCSTR text, LPWSTR* wide, int* length) { return MultiByteToWideAlloc(text, wide, length, CP_ACP); }

// The caller provides RecordBytes(count) bytes at record. Too short a list fails before any of
// them is written.
BOOL PackFaxRecord(WORD count, const UiFaxData* fax, BYTE* record) {
  if (!fax || !record) return FALSE;
  // The nodes are collected first because the record runs in the opposite order: for count 3 the
  // walk gives C, B, A, and slot 0 takes walked[2], which is A.
  std::vector<const BYTE*> walked;
  KeyedListNode* next = nullptr;
  for (LPVOID data = KeyedListFirst(fax->destinations, &next); data && walked.size() < count;
       data = KeyedListNext(next, &next))
    walked.push_back(static_cast<const BYTE*>(data));
  if (walked.size() < count) return FALSE;

  std::memset(record, 0, RecordBytes(count));
  FaxRecordHeader header{};
  CopyText(header.tag, 8, kFaxTag, 8);
  header.count = count;
  CopyText(header.textA, sizeof(header.textA) / sizeof(WCHAR), fax->textA, UI_FAX_TEXT_A_CHARS);
  CopyText(header.textB, sizeof(header.textB) / sizeof(WCHAR), fax->textB, UI_FAX_TEXT_B_CHARS);
  std::memcpy(record, &header, sizeof(header));
  // The front of the list is the destination added last.
  for (WORD i = 0; i < count; ++i)
    std::memcpy(record + FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * DWORD{i}, walked[count - 1 - i],
                FAX_DESTINATION_BYTES);
  return TRUE;
}

// A failure midway leaves the texts and the destinations added so far in fax.
BOOL UnpackFaxRecord(const BYTE* record, UiFaxData* fax) {
  if (!record || !fax) return FALSE;
  FaxRecordHeader header;
  std::memcpy(&header, record, sizeof(header));
  CopyText(fax->textA, UI_FAX_TEXT_A_CHARS, header.textA, sizeof(header.textA) / sizeof(WCHAR));
  CopyText(fax->textB, UI_FAX_TEXT_B_CHARS, header.textB, sizeof(header.textB) / sizeof(WCHAR));
  // An existing list is added to, not emptied.
  if (!fax->destinations) fax->destinations = KeyedListCreate();
  if (!fax->destinations) return FALSE;
  // Pushing to the front in record order rebuilds the list as it was packed: A, B, C ends as C, B,
  // A.
  for (WORD i = 0; i < header.count; ++i) {
    auto* copy = static_cast<LPBYTE>(GlobalAlloc(GPTR, FAX_DESTINATION_BYTES));
    if (!copy) return FALSE;
    std::memcpy(copy, record + FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * DWORD{i}, FAX_DESTINATION_BYTES);
    // The list takes over the copy only when the push succeeds.
    if (!KeyedListPushFront(fax->destinations, kDestinationKey, kDestinationSubkey, copy)) {
      GlobalFree(copy);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL WriteFaxRecord(HANDLE hPrinter, LPCWSTR filePath, int storeKind, const UiFaxData* fax, LPCVOID extension,
                    LPCVOID payload, DWORD payloadLength) {
  if ((!hPrinter && !(filePath && *filePath)) || !extension) return FALSE;
  std::vector<BYTE> record;
  if (fax) {
    const LONG count = KeyedListCount(fax->destinations);
    if (count < 0 || count > FAX_RECORD_MAX_DESTINATIONS) return FALSE;
    record.resize(RecordBytes(static_cast<WORD>(count)));
    if (!PackFaxRecord(static_cast<WORD>(count), fax, record.data())) return FALSE;
  }
  // The size travels as a WORD, so a higher destination limit must keep RecordBytes within 65,535.
  // Without fax data a null record of size 0 is passed.
  return WriteExtensionRecords(hPrinter, filePath, storeKind, record.empty() ? nullptr : record.data(),
                               static_cast<WORD>(record.size()), extension, payload, payloadLength);
}

BOOL LoadFaxDestinationList(HANDLE hPrinter, LPCWSTR filePath, int storeKind, UiFaxData* fax, LPVOID extension,
                            LPBYTE* payload, LPDWORD payloadLength) {
  LPBYTE record = nullptr;
  if (!ReadExtensionRecords(hPrinter, filePath, storeKind, fax ? &record : nullptr, extension, payload,
                            payloadLength))
    return FALSE;
  BOOL unpacked = TRUE;
  if (fax && record) unpacked = UnpackFaxRecord(record, fax);
  FreeFaxBuffer(record);
  // A caller that gets FALSE must not be left holding a payload, so the one already read is
  // released and its length cleared.
  if (!unpacked && payload && *payload) {
    GlobalFree(*payload);
    *payload = nullptr;
    if (payloadLength) *payloadLength = 0;
  }
  return unpacked;
}
