// The job-owner block and its job information record.
#include "kemaro/drvcore/job-owner-block.h"

#include <cstring>
#include <string>

#include "job-owner-internal.h"
#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/spooler-info.h"
#include "kemaro/drvcore/setting-ids.h"

namespace job_owner {

namespace {

// String ids by library: the user interface's kemaroir.xrs, the rendering
// library's own resources.
constexpr FaxStringIds kStringIds[2] = {
    {5139, 5140, 5141, 5142, 5143, 5144},
    {7, 8, 9, 10, 11, 12},
};

}  // namespace

// Every value except JOB_OWNER_STRINGS_RENDERER selects the user interface ids, so an unknown
// `stringSet` can never index past the two rows.
const FaxStringIds& StringIds(WORD stringSet) {
  return kStringIds[stringSet == JOB_OWNER_STRINGS_RENDERER ? 1 : 0];
}

// Text and LOGFONT settings are refused because their slot does not hold a plain number. `*value`
// is written only on success, so NumberOr can put its fallback in place of anything unreadable.
bool ReadNumber(const JobOwnerContext* context, WORD settingId, LONG* value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(settingId, context->settings, context->printerData, &type, &length, &slot) !=
          DEVICE_DATA_OK ||
      type == SETTING_TYPE_TEXT || type == SETTING_TYPE_LOGFONT)
    return false;
  *value = ReadTypedInt(type, &slot);
  return true;
}

LPCWSTR ReadText(const JobOwnerContext* context, WORD settingId) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(settingId, context->settings, context->printerData, &type, &length, &slot) !=
          DEVICE_DATA_OK ||
      type != SETTING_TYPE_TEXT)
    return nullptr;
  return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(slot));
}

void ToAnsi(LPCWSTR text, LPSTR out, int size) {
  // The terminator is written before the null check, so a null text leaves an empty string. `out`
  // therefore needs room for at least one byte.
  out[0] = 0;
  if (text) WideToMultiByteCp(CP_ACP, text, out, size);
}

}  // namespace job_owner

using namespace job_owner;

namespace {

constexpr WCHAR kUnknownUser[] = u"UnknownUser";
constexpr WCHAR kSystemAccount[] = u"SYSTEM";
constexpr int kSystemRetries = 3;

// How the job text of a job kind is made.
enum class JobText { None, FileName, OptionText, BoxText };

// The job kinds outside fax, in the order they are tested: setting 336
// first, then the values of setting 334.
struct JobKindRow {
  WORD settingId;
  LONG value;
  WORD code;
  JobText text;
  // When set, FillJobOwnerBlock also copies settings 451 and 452 into the record; only the row for
  // code 5 sets it.
  bool takesSettings451And452;
};
// The order of the rows decides ties: with setting 336 = 1 and setting 334 = 3 the first row
// matches, so the job gets code 8 and the box text is never built.
constexpr JobKindRow kJobKinds[] = {
    {336, 1, 8, JobText::FileName, false},  {334, 1, 3, JobText::OptionText, false},
    {334, 2, 4, JobText::OptionText, false}, {334, 3, 9, JobText::BoxText, false},
    {334, 4, 5, JobText::OptionText, true},
};
// Kept outside the table because its id and value are placeholders that must not be compared with
// a setting.
constexpr JobKindRow kOtherJobKind{0, 0, 0, JobText::OptionText, false};
constexpr WORD kFaxKind = 1;
constexpr WORD kFaxKind1800 = 6;

LONG NumberOr(const JobOwnerContext* context, WORD settingId, LONG fallback) {
  LONG value = 0;
  return ReadNumber(context, settingId, &value) ? value : fallback;
}

const JobKindRow& JobKindOf(const JobOwnerContext* context) {
  for (const JobKindRow& row : kJobKinds)
    if (NumberOr(context, row.settingId, -1) == row.value) return row;
  return kOtherJobKind;
}

// The option text of a setting's current value from the model, cut at its
// first carriage return.
bool OptionText(const JobOwnerContext* context, WORD settingId, const void* value, std::u16string& text) {
  if (!context->model) return false;
  LPWSTR name = nullptr;
  if (DddFeatureText(context->model->model, context->model->partner, settingId, value, &name) != DDD_OK || !name)
    return false;
  // The returned name is a separate global allocation owned by this function; it is copied into
  // `text` first so that it can be freed on the one path where it exists.
  text = name;
  GlobalFree(name);
  const size_t cr = text.find(u'\r');
  if (cr != std::u16string::npos) text.resize(cr);
  return true;
}

bool IsSystemAccount(LPCWSTR name) { return std::u16string_view(name) == kSystemAccount; }

}  // namespace

BOOL AlwaysOne() { return TRUE; }

BOOL JobOwnerInfoHook(int* result, LPVOID callerData, const JobOwnerInfo* info) { return TRUE; }

BOOL LoadAnsiString(HMODULE module, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return FALSE;
  buffer[0] = 0;
  if (!module) return FALSE;
  WCHAR text[512];
  // LoadStringW returns 0 for a missing string as well as for an empty one, so both report
  // failure, with `buffer` already holding an empty text.
  if (LoadStringW(module, id, text, 512) <= 0) return FALSE;
  ToAnsi(text, buffer, size);
  return TRUE;
}

BOOL GetOwnerUserName(const JobOwnerContext* context, LPSTR userName) {
  if (!context || !userName) return FALSE;
  constexpr int kBytes = sizeof(JobOwnerBlock::userName);
  LONG source = NumberOr(context, 5127, 0);
  LPCWSTR chosen = nullptr;
  if (source == 1 || source == 4)
    chosen = ReadText(context, 5121);
  else if (source == 5 || source == 6)
    chosen = ReadText(context, 5150);
  // An empty context name counts as absent, while an empty text read from setting 5121 or 5150 is
  // still a choice and gives an empty user name.
  if (!chosen && context->userName && *context->userName) chosen = context->userName;
  if (chosen) {
    ToAnsi(chosen, userName, kBytes);
    return TRUE;
  }

  WCHAR account[65];
  bool known = false;
  // One first call plus kSystemRetries repeats makes at most four calls, with a pause before each
  // repeat only. A failed call ends the loop at once; just the system account is worth asking
  // again.
  for (int attempt = 0; attempt <= kSystemRetries; ++attempt) {
    if (attempt > 0) Sleep(1);
    // GetUserNameW overwrites `size` with the length it wrote, so the full capacity has to be set
    // again for each attempt.
    DWORD size = 65;
    known = GetUserNameW(account, &size) != FALSE;
    if (!known || !IsSystemAccount(account)) break;
  }
  // `known` is tested first because `account` has no defined content after a failed call.
  ToAnsi(known && !IsSystemAccount(account) ? account : kUnknownUser, userName, kBytes);
  return TRUE;
}

BOOL GetJobPrinterAndPort(const JobOwnerContext* context, LPSTR printerName, LPSTR portName) {
  if (!context || !printerName || !portName) return FALSE;
  printerName[0] = portName[0] = 0;
  PRINTER_INFO_2W* info = nullptr;
  // The spooler is asked only when at least one name is null. A name that is given but empty is
  // taken as it is and does not cause the query.
  if (!context->printerName || !context->portName)
    info = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(context->hPrinter, 2));
  ToAnsi(context->printerName ? context->printerName : info ? info->pPrinterName : nullptr, printerName,
         sizeof(JobOwnerBlock::printerName));
  ToAnsi(context->portName ? context->portName : info ? info->pPortName : nullptr, portName,
         sizeof(JobOwnerBlock::portName));
  // The fallback names are read through pointers in `info`, so it may be freed only after both
  // conversions.
  if (info) GlobalFree(info);
  return TRUE;
}

BOOL BuildJobTypeText(const JobOwnerContext* context, LPSTR text) {
  if (!context || !text) return FALSE;
  text[0] = 0;
  LONG value = 0;
  if (!ReadNumber(context, 266, &value)) return FALSE;
  // Going through DWORD keeps a negative number from being sign-extended: -1 becomes 0xFFFFFFFF.
  SETTING_VALUE slot = static_cast<DWORD>(value);
  std::u16string option;
  if (!OptionText(context, 266, &slot, option)) return FALSE;
  ToAnsi(option.c_str(), text, sizeof(JobOwnerBlock::jobText));
  return TRUE;
}

BOOL BuildBoxJobText(const JobOwnerContext* context, LPSTR text) {
  if (!context || !text) return FALSE;
  text[0] = 0;
  std::u16string feature;
  // The null value asks for the name of the feature itself, not for one of its options; the
  // setting's own text is added further down.
  if (!OptionText(context, 435, nullptr, feature)) return FALSE;
  WCHAR separator[64];
  if (!context->resourceModule ||
      LoadStringW(context->resourceModule, StringIds(context->stringSet).boxSeparator, separator, 64) <= 0)
    return FALSE;
  LPCWSTR box = ReadText(context, 435);
  if (!box) return FALSE;
  // For example, feature "Box", separator ": " and value "Sales" give "Box: Sales". The cut to 80
  // bytes is applied to the joined text, so a long value loses its end first.
  const std::u16string whole = feature + separator + box;
  ToAnsi(whole.c_str(), text, sizeof(JobOwnerBlock::jobText));
  return TRUE;
}

// Both outputs are cleared first, and the record's pointers are set only at the very end. After a
// failure they are all still null, although the block and `jobKind` may be partly filled.
BOOL FillJobOwnerBlock(const JobOwnerContext* context, JobOwnerBlock* block, JobOwnerInfo* info) {
  if (!context || !block || !info) return FALSE;
  std::memset(block, 0, sizeof(*block));
  std::memset(info, 0, sizeof(*info));

  GetJobPrinterAndPort(context, block->printerName, block->portName);
  GetOwnerUserName(context, block->userName);
  ToAnsi(context->documentName, block->documentName, sizeof(block->documentName));

  // An unreadable setting 381 counts as 0, so the fax flag alone then makes it a fax job. With the
  // flag set and 381 = 1 the job goes through the ordinary job kinds instead.
  const bool fax = context->faxFlag && NumberOr(context, 381, 0) != 1;
  bool hasJobText = false;
  if (fax) {
    info->jobKind = NumberOr(context, 1800, 0) == 1 ? kFaxKind1800 : kFaxKind;
    if (!BuildFaxDestTexts(context->resourceModule, context->stringSet, context->faxRecord,
                           context->destinationIndex, context->destinationCount, block->faxRecipient,
                           block->faxNumber))
      return FALSE;
  } else {
    const JobKindRow& kind = JobKindOf(context);
    info->jobKind = kind.code;
    switch (kind.text) {
      case JobText::FileName: {
        LPCWSTR file = ReadText(context, 338);
        if (!file) return FALSE;
        ToAnsi(file, block->jobText, sizeof(block->jobText));
        break;
      }
      case JobText::OptionText:
        if (!BuildJobTypeText(context, block->jobText)) return FALSE;
        break;
      case JobText::BoxText:
        if (!BuildBoxJobText(context, block->jobText)) return FALSE;
        break;
      case JobText::None:
        break;
    }
    hasJobText = true;
    if (kind.code != 8) info->nupFlag = NumberOr(context, kSettingNupOrder, 0) != 0 ? 1 : 0;
    if (kind.takesSettings451And452) {
      // Only the low byte is kept: 255 stays 255, but 256 would arrive as 0. An unreadable setting
      // also gives 0.
      info->setting451 = static_cast<BYTE>(NumberOr(context, 451, 0));
      info->setting452 = static_cast<BYTE>(NumberOr(context, 452, 0));
    }
  }

  // This is the caller's flag unchanged, not the `fax` decision above. With setting 381 = 1 it can
  // be nonzero while both fax pointers are null.
  info->faxFlag = context->faxFlag;
  info->portName = block->portName;
  info->documentName = block->documentName;
  info->jobText = hasJobText ? block->jobText : nullptr;
  info->printerName = block->printerName;
  info->userName = block->userName;
  info->zeroField = block->zero;
  info->faxRecipient = fax ? block->faxRecipient : nullptr;
  info->faxNumber = fax ? block->faxNumber : nullptr;
  return TRUE;
}

int BuildJobOwnerBlock(const JobOwnerContext* context, LPVOID callerData) {
  if (!context || !callerData) return 0;
  // GPTR returns fixed, zeroed memory, so the handle is itself the pointer and can be passed
  // straight to GlobalFree.
  auto* block = static_cast<JobOwnerBlock*>(GlobalAlloc(GPTR, sizeof(JobOwnerBlock)));
  if (!block) return 0;
  JobOwnerInfo info;
  int result = 0;
  // The record points into `block`, so the hook has to run before the block is freed and must not
  // keep those pointers. Its return value is ignored; only what it stores in `result` reaches the
  // caller.
  if (FillJobOwnerBlock(context, block, &info)) JobOwnerInfoHook(&result, callerData, &info);
  GlobalFree(block);
  return result;
}
