// Direct fax jobs: the fax settings, the destination list and the deletion
// of the user interface's temporary fax file.
#include "fax-job.h"

#include <kemaro/drvcore/fax-temp-files.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/setting-values.h>

#include <cstring>
#include <initializer_list>
#include <string_view>

namespace {

constexpr WORD kCoverOn = 376, kCoverKind = 377, kCommonRecipient = 379, kCount = 380, kCoverOnly = 381;
constexpr WORD kTempFile = 374, kDeleteFile = 375;

LONGLONG Setting(PDEVMODEW settings, LPVOID data, WORD id) { return GetEffectiveSetting(settings, data, id); }

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

// The state lives in the job values of the device itself, so the functions below all work on the
// same record, count and flags.
FaxJobState* PdevFaxState(Pdev* pdev) { return reinterpret_cast<FaxJobState*>(pdev->jobValues.fax); }

void FaxReadSettings(Pdev* pdev) {
  FaxJobState* fax = PdevFaxState(pdev);
  PDEVMODEW settings = PdevDevmode(pdev);
  fax->coverOnly = Setting(settings, pdev->printerData, kCoverOnly) == 1 ? 1 : 0;
  const bool coverOn = Setting(settings, pdev->printerData, kCoverOn) == 1;
  // 0 means no cover whatever the kind setting holds; with the cover on, kind 0 gives 1 and any
  // other value gives 2.
  fax->coverKind = !coverOn ? 0 : Setting(settings, pdev->printerData, kCoverKind) != 0 ? 2 : 1;
  const LONGLONG count = Setting(settings, pdev->printerData, kCount);
  // A negative value becomes 0 here, since the cast to DWORD would turn it into a huge count.
  fax->count = count < 0 ? 0 : static_cast<DWORD>(count);
  // Needs at least two destinations: a count of 2 with the cover on, setting 379 at 0 and
  // cover-only off gives 1, while a count of 1 gives 0.
  fax->perDestination = Setting(settings, pdev->printerData, kCommonRecipient) == 0 && fax->count >= 2 && coverOn &&
                                !fax->coverOnly
                            ? 1
                            : 0;
}

int FaxLoadDestinations(Pdev* pdev, DWORD length, const BYTE* data) {
  // For other job kinds this is a success that leaves the state as it was.
  if (ModelJobControlKind(pdev->modelStream) != 2) return 0;
  // Must come before the settings are read, because freeing resets the whole state and would wipe
  // them.
  FaxFreeDestinations(pdev);
  FaxReadSettings(pdev);
  if (!data || length == 0) return -1;
  WORD count = 0;
  // ReadFaxRecord takes the record only when its length holds what its
  // count names, and copies it.
  LPBYTE record = ReadFaxRecord(nullptr, length, data, &count);
  if (!record) return -1;
  FaxJobState* fax = PdevFaxState(pdev);
  // The state owns this copy until FaxFreeDestinations releases it.
  fax->record = record;
  fax->recordCount = count;
  return 0;
}

int FaxGetDestination(Pdev* pdev, DWORD index, FaxDestination* destination, FaxRecordHeader* header) {
  const FaxJobState* fax = PdevFaxState(pdev);
  // The index must lie within both the record and the count setting: with 3 recorded destinations
  // and a count of 2, index 2 fails. The first bound also keeps the cast to WORD below lossless.
  if (!fax->record || index >= fax->recordCount || index >= fax->count) return -1;
  // Either output may be null. When the header fails, the destination may already have been filled
  // in.
  if (destination && !GetFaxDestination(fax->record, static_cast<WORD>(index), destination)) return -1;
  if (header && !GetFaxHeader(fax->record, header)) return -1;
  return 0;
}

int FaxFreeDestinations(Pdev* pdev) {
  FaxJobState* fax = PdevFaxState(pdev);
  if (fax->record) FreeFaxBuffer(fax->record);
  // The fax values belong to the list: a job without one is no fax.
  const DWORD sent = fax->sent;
  *fax = FaxJobState{};
  // The flag outlives the list, so FaxDeleteTempFile can still see it after the destinations are
  // freed.
  fax->sent = sent;
  return 0;
}

int FaxCopySettings(PDEVMODEW target, LPVOID targetData, PDEVMODEW source, LPVOID sourceData) {
  if (!target || !source) return -1;
  int result = 0;
  // A setting that fails does not stop the copy: the remaining ones are still tried and the result
  // stays -1.
  for (WORD id : {kCoverOn, kCoverKind, kCommonRecipient, kCoverOnly}) {
    const LONGLONG value = Setting(source, sourceData, id);
    if (value < 0 || SetSettingAs(target, targetData, id, SETTING_TYPE_WORD, static_cast<int>(value)) != 0) result = -1;
  }
  const LONGLONG count = Setting(source, sourceData, kCount);
  if (count < 0 || SetSettingAs(target, targetData, kCount, SETTING_TYPE_WORD, static_cast<int>(count)) != 0)
    result = -1;
  for (WORD id : {kTempFile, kDeleteFile}) {
    // Only a null text counts as a failure; an empty one is copied like any other.
    const auto text = reinterpret_cast<LPCWSTR>(GetSettingAs(source, sourceData, id, SETTING_TYPE_TEXT));
    if (!text || SetSettingAs(target, targetData, id, SETTING_TYPE_TEXT, text) != 0) result = -1;
  }
  return result;
}

bool IsFaxTempFileName(LPCWSTR path) {
  if (!path) return false;
  const std::u16string_view full(path);
  const size_t slash = full.find_last_of(u"\\/");
  const std::u16string_view name = slash == std::u16string_view::npos ? full : full.substr(slash + 1);
  // "QVF", one to four hexadecimal digits, ".tmp".
  if (name.size() < 8 || name.size() > 11) return false;
  if (Lower(name[0]) != u'q' || Lower(name[1]) != u'v' || Lower(name[2]) != u'f') return false;
  // The 7 is the three-letter prefix plus the four characters of the extension: "QVF1A.tmp" has 9
  // characters, which leaves the 2 digits "1A". The length check above keeps the subtraction from
  // wrapping.
  const std::u16string_view digits = name.substr(3, name.size() - 7);
  for (char16_t c : digits)
    if (!IsHexDigit(c)) return false;
  const std::u16string_view extension = name.substr(name.size() - 4);
  return extension[0] == u'.' && Lower(extension[1]) == u't' && Lower(extension[2]) == u'm' &&
         Lower(extension[3]) == u'p';
}

int FaxDeleteTempFile(Pdev* pdev) {
  FaxJobState* fax = PdevFaxState(pdev);
  const bool sent = fax->sent != 0;
  // Cleared before any check, so each setting of the flag allows one attempt, and a failed
  // deletion is not repeated by a second call.
  fax->sent = 0;
  if (!sent) return 0;
  const auto path = reinterpret_cast<LPCWSTR>(GetSettingAs(PdevDevmode(pdev), pdev->printerData, kDeleteFile,
                                                           SETTING_TYPE_TEXT));
  if (!path || !*path) return 0;
  // Setting 375 is any text a document's settings carry: only the user
  // interface's own direct-fax temporary file is ever deleted.
  if (!IsFaxTempFileName(path) || !IsInDriverTempDirectory(path) || !IsRegisteredFaxTempFile(path)) return 0;
  // A file that is already gone counts as success; only a failed deletion returns -1.
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return 0;
  return DeleteFileW(path) ? 0 : -1;
}
