// The model queries of the settings model and the user interface: defaults,
// features, options, names and the model's small tables.
#include <cstring>

#include "kemaro/drvcore/model-handle.h"
#include "model-internal.h"

using model_internal::ErrorOf;
using model_internal::SetError;
using model_internal::Usable;

namespace {

// Bytes a number of each setting value type is handed out with.
DWORD NumberWidth(WORD type, WORD length) {
  // Known types have a fixed width whatever the block's length. Other types use the length, capped
  // at 4 because the caller copies into a DWORD: 2 stays 2, 8 becomes 4.
  switch (type) {
    case DDD_TYPE_SHORT:
    case DDD_TYPE_USHORT:
      return 2;
    case DDD_TYPE_BYTE:
      return 1;
    case DDD_TYPE_BOOL:
    case DDD_TYPE_LONG:
    case DDD_TYPE_ULONG:
    case DDD_TYPE_DWORD:
    case DDD_TYPE_FLOAT:
      return 4;
    default:
      return length < 4 ? length : 4;
  }
}

// Frees what DddFindFeature hands out: the model name text or a record.
void FreeFound(WORD kind, void* found) {
  // With DDD_KIND_HEADER the search hands out the name text, not a header record, hence the buffer
  // release. ModelGetModelName holds a real header record and frees it as one.
  if (!found) return;
  if (kind == DDD_KIND_HEADER) {
    DddFreeBuffer(found);
  } else {
    DddFreeRecord(static_cast<DddRecord*>(found), -1);
  }
}

// Byte element 0 of a table; false when it cannot be read.
bool ReadByteTable(ModelHandle* handle, WORD table, BYTE* value) {
  // The value may stay unset on failure, so callers test the result or start from 0.
  if (!Usable(handle)) return false;
  return DddReadTableElement(handle->model, table, 1, 0, value) == DDD_OK;
}

}  // namespace

// For a text the result is a pointer the caller owns and gives back through ModelFreeValue with
// the reported type. On failure value is 0 where given, and type is not written.
BOOL ModelGetDefaultValue(ModelHandle* handle, WORD settingId, ULONG_PTR* value, WORD* type, WORD* error) {
  if (value) *value = 0;
  if (!Usable(handle) || !value || !type) {
    SetError(error, MODEL_ERROR_FAILED);
    return FALSE;
  }
  void* raw = nullptr;
  WORD rawType = 0, length = 0;
  const WORD status = DddGetFeatureDefault(handle->model, handle->partner, settingId, &raw, &rawType, &length);
  if (status != DDD_OK) {
    DddFreeBuffer(raw);
    SetError(error, ErrorOf(status));
    return FALSE;
  }
  *type = rawType;
  if (rawType == DDD_TYPE_TEXT) {
    // The text block itself is handed out.
    *value = reinterpret_cast<ULONG_PTR>(raw);
  } else {
    // A number in its width, the rest zero (the block holds at least 8
    // zero-filled bytes).
    DWORD number = 0;
    // Only the type's own bytes are copied over a zeroed DWORD, so nothing is sign-extended: a
    // short of -1 comes out as 65535. A missing block gives 0.
    if (raw) std::memcpy(&number, raw, NumberWidth(rawType, length));
    *value = number;
    DddFreeBuffer(raw);
  }
  SetError(error, MODEL_ERROR_NONE);
  return TRUE;
}

// Pairs with ModelGetDefaultValue. Numbers own no memory and succeed at once; a null text gives
// FALSE.
BOOL ModelFreeValue(ULONG_PTR value, WORD type) {
  if (type != DDD_TYPE_TEXT) return TRUE;
  if (!value) return FALSE;
  GlobalFree(reinterpret_cast<HGLOBAL>(value));
  return TRUE;
}

// The record is required because the caller has to release it with ModelReleaseRecord; the other
// outputs are optional and stay unwritten on failure.
BOOL ModelGetFeature(ModelHandle* handle, WORD settingId, WORD* listKind, WORD* optionCount, LPCWSTR* name,
                     DddRecord** feature, WORD* error) {
  if (feature) *feature = nullptr;
  if (!Usable(handle) || !feature) {
    SetError(error, MODEL_ERROR_FAILED);
    return FALSE;
  }
  WORD kind = 0;
  void* found = nullptr;
  const WORD status = DddFindFeature(TRUE, handle->model, handle->partner, settingId, nullptr, &kind, &found);
  if (status != DDD_OK) {
    SetError(error, ErrorOf(status));
    return FALSE;
  }
  // Only features carry options; the model name and the pseudo settings'
  // records are no feature.
  if (kind != DDD_KIND_FEATURE && kind != DDD_KIND_FEATURE_OPTION) {
    FreeFound(kind, found);
    SetError(error, MODEL_ERROR_NOT_FOUND);
    return FALSE;
  }
  auto* record = static_cast<DddFeatureRecord*>(found);
  if (listKind) *listKind = record->listKind;
  if (optionCount) *optionCount = record->optionKeys.count;
  // The name is the record's own pointer, not a copy: use it before the record is released.
  if (name) *name = record->name;
  *feature = record;
  SetError(error, MODEL_ERROR_NONE);
  return TRUE;
}

// On TRUE the caller holds the info, reads it through ModelOptionInfo and gives it back with
// ModelReleaseOption.
BOOL ModelGetOption(ModelHandle* handle, WORD settingId, WORD c, DddOptionInfo** info, WORD* error) {
  if (info) *info = nullptr;
  if (!Usable(handle) || !info) {
    SetError(error, MODEL_ERROR_FAILED);
    return FALSE;
  }
  const WORD status = DddGetOptionInfo(handle->model, handle->partner, settingId, c, info);
  SetError(error, ErrorOf(status));
  if (status != DDD_OK) {
    *info = nullptr;
    return FALSE;
  }
  return TRUE;
}

// Takes the address of the pointer so that it can clear it; a repeated call then frees nothing and
// still returns TRUE.
BOOL ModelReleaseOption(DddOptionInfo** info) {
  if (!info) return FALSE;
  if (*info) DddFreeRecord(*info, DDD_KIND_OPTION_INFO);
  *info = nullptr;
  return TRUE;
}

// Hands out the pointers stored in the info without copying, so they are to be used before
// ModelReleaseOption. The kind test refuses a record of another layout.
BOOL ModelOptionInfo(const DddOptionInfo* info, const void** value, LPCWSTR* name, WORD* valueType,
                     const DddDataBlock** picture) {
  if (!info || info->kind != DDD_KIND_OPTION_INFO) return FALSE;
  if (value) *value = info->value.value;
  if (name) *name = info->name;
  if (valueType) *valueType = info->valueType;
  if (picture) *picture = info->picture;
  return TRUE;
}

// Searches just to learn whether something is found and releases it at once. FALSE covers both a
// missing value and a failed read, as no error is reported.
BOOL ModelHasOptionValue(ModelHandle* handle, WORD settingId, const void* value) {
  if (!Usable(handle)) return FALSE;
  WORD kind = 0;
  void* found = nullptr;
  if (DddFindFeature(FALSE, handle->model, handle->partner, settingId, value, &kind, &found) != DDD_OK) {
    return FALSE;
  }
  FreeFound(kind, found);
  return TRUE;
}

// A result of 0 also stands for a handle without an open model, so callers cannot take it as a
// real limit.
WORD ModelMaxCopies(ModelHandle* handle) {
  if (!Usable(handle)) return 0;
  return static_cast<WORD>(DddReadItemValue(handle->model, DDD_TABLE_MAX_COPIES, 2, 0));
}

BOOL ModelReleaseRecord(DddRecord* record) { return record ? DddFreeRecord(record, -1) : FALSE; }

LPWSTR ModelGetModelName(ModelHandle* handle, WORD* error) {
  if (!Usable(handle)) {
    SetError(error, MODEL_ERROR_FAILED);
    return nullptr;
  }
  DddHeaderRecord* header = nullptr;
  const WORD status = DddReadHeader(handle->model, &header);
  if (status != DDD_OK) {
    SetError(error, ErrorOf(status));
    return nullptr;
  }
  LPWSTR name = header->modelName ? model_internal::CopyText(header->modelName) : nullptr;
  // Remembered before the header is freed, because a null copy has two causes: the model has no
  // name (not found), or it has one that could not be copied (no memory).
  const bool hadName = header->modelName != nullptr;
  DddFreeRecord(header, DDD_KIND_HEADER);
  SetError(error, name ? MODEL_ERROR_NONE : hadName ? MODEL_ERROR_NO_MEMORY : MODEL_ERROR_NOT_FOUND);
  return name;
}

// An unreadable table and a stored 0 both count as unknown. 2 is colour, and any other value, such
// as 1 or 3, is mono.
WORD ModelColorKind(ModelHandle* handle) {
  BYTE kind = 0;
  if (!ReadByteTable(handle, DDD_TABLE_COLOR_KIND, &kind) || kind == 0) return MODEL_COLOR_UNKNOWN;
  return kind == 2 ? MODEL_COLOR_COLOR : MODEL_COLOR_MONO;
}

// Returns an int so that -1 for an unreadable table stays apart from the byte values 0 to 255.
int ModelFieldSetSelector(ModelHandle* handle) {
  BYTE selector = 0;
  return ReadByteTable(handle, DDD_TABLE_FIELD_SET, &selector) ? selector : -1;
}

// Maps the stored byte to another numbering: 0 or unreadable gives 1, 1 gives 2, and anything
// higher gives 0. It takes the bare stream, so it needs no model handle.
WORD ModelJobControlKind(DddStream* model) {
  BYTE kind = 0;
  if (!model || DddReadTableElement(model, DDD_TABLE_JOB_CONTROL, 1, 0, &kind) != DDD_OK || kind == 0) return 1;
  return kind == 1 ? 2 : 0;
}

BOOL ModelGetCapabilityFlags(DddStream* model, CapabilityFlags* flags) {
  if (!flags) return FALSE;
  // Cleared before the model is tested, so a caller that ignores FALSE finds no capability set.
  flags->words[0] = flags->words[1] = 0;
  if (!model) return FALSE;
  DddCapabilityWords(model, flags->words);
  return TRUE;
}

BOOL TestCapabilityFlag(const CapabilityFlags* flags, DWORD value) {
  return flags && DddTestCapability(flags->words, value);
}

// Reads the words anew on each call. To test several values, fetch them once with
// ModelGetCapabilityFlags and use TestCapabilityFlag.
BOOL ModelHasCapability(DddStream* model, DWORD value) {
  CapabilityFlags flags;
  if (!ModelGetCapabilityFlags(model, &flags)) return FALSE;
  return TestCapabilityFlag(&flags, value);
}
