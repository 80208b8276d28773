// Paper queries: the paper record an option of a paper-size setting links
// to, the default paper, and the search by code, size or name.
#include <cstdlib>
#include <string_view>

#include "kemaro/drvcore/model-handle.h"
#include "model-internal.h"

using model_internal::ErrorOf;
using model_internal::SetError;
using model_internal::Usable;

namespace {

// The paper record an option (found by value) links to, or status. The
// value is the caller's, `valueLength` bytes of model type `valueType`, or an
// 8-byte value slot (DDD_VALUE_SLOT).
WORD LinkedRecord(ModelHandle* handle, WORD settingId, const void* value, WORD valueType, WORD valueLength,
                  DddRecord** record, WORD* linkedKind) {
  *record = nullptr;
  // The search reports what it found through kind, and found stays untyped until that is known,
  // because the kind decides how the result is released.
  WORD kind = 0;
  void* found = nullptr;
  WORD status = DddFindFeatureByValue(FALSE, handle->model, handle->partner, settingId, value, valueType,
                                      valueLength, &kind, &found);
  if (status != DDD_OK) return status;
  // The search can succeed with something that is no option. A header result is a plain text block
  // and goes to DddFreeBuffer; other results are records. Either way the caller gets
  // DDD_NOT_FOUND, since only options are followed to a linked record here.
  if (kind != DDD_KIND_OPTION && kind != DDD_KIND_OPTION_OPTION) {
    if (kind == DDD_KIND_HEADER) {
      DddFreeBuffer(found);
    } else {
      DddFreeRecord(static_cast<DddRecord*>(found), -1);
    }
    return DDD_NOT_FOUND;
  }
  auto* option = static_cast<DddRecord*>(found);
  WORD recordKind = 0;
  status = DddOptionLinkedRecord(TRUE, handle->model, handle->partner, option, record, &recordKind);
  // The option is only the way to the link, so it is released before the status is looked at;
  // neither outcome can then leak it.
  DddFreeRecord(option, -1);
  // The record is cleared again on failure because ModelGetLinkedRecord returns the pointer
  // without testing the status.
  if (status != DDD_OK) {
    *record = nullptr;
    return status;
  }
  if (linkedKind) *linkedKind = recordKind;
  return DDD_OK;
}

// The default value of a setting as its raw block, with its type and length.
WORD DefaultValue(ModelHandle* handle, WORD settingId, void** value, WORD* type, WORD* length) {
  // Both callers pass the block to DddFreeBuffer on failure too, so value has to be null before
  // the call.
  return DddGetFeatureDefault(handle->model, handle->partner, settingId, value, type, length);
}

// The paper of the setting's default value (after the model's locale
// adjustments, so that the paper matches the default paper code).
WORD DefaultPaper(ModelHandle* handle, WORD settingId, DddPaperRecord** paper) {
  *paper = nullptr;
  void* value = nullptr;
  WORD type = 0, length = 0;
  WORD status = DefaultValue(handle, settingId, &value, &type, &length);
  if (status == DDD_OK) {
    // The default is looked for by its own type and length: an empty text
    // default (a 2-byte block) matches no number option.
    DddRecord* record = nullptr;
    WORD kind = 0;
    status = LinkedRecord(handle, settingId, value, type, length, &record, &kind);
    // A link that resolves to another record kind is turned into DDD_NOT_FOUND. Without this check
    // the cast below would read a foreign record as a paper.
    if (status == DDD_OK && kind != DDD_KIND_PAPER) {
      DddFreeRecord(record, -1);
      status = DDD_NOT_FOUND;
    } else if (status == DDD_OK) {
      *paper = static_cast<DddPaperRecord*>(record);
    }
  }
  // The value block is released only here because LinkedRecord searches by its bytes. A failed
  // default query also passes through this line, which is why value starts as null.
  DddFreeBuffer(value);
  return status;
}

// The tolerance includes its bound: 2100 and 2110 are near, 2100 and 2111 are not.
bool Near(int a, int b) { return std::abs(a - b) <= 10; }

}  // namespace

// On TRUE the caller owns the block. Type and length are dropped, so the caller must already know
// how to read it; ModelGetDefaultValue is the variant that reports the type.
BOOL ModelGetDefaultRaw(ModelHandle* handle, WORD settingId, void** value, WORD* error) {
  if (value) *value = nullptr;
  if (!Usable(handle) || !value) {
    SetError(error, MODEL_ERROR_FAILED);
    return FALSE;
  }
  WORD type = 0, length = 0;
  const WORD status = DefaultValue(handle, settingId, value, &type, &length);
  SetError(error, ErrorOf(status));
  if (status != DDD_OK) {
    DddFreeBuffer(*value);
    *value = nullptr;
    return FALSE;
  }
  return TRUE;
}

// The value must point to a full 8-byte value slot, not to a bare number of the setting's width.
// The caller owns the returned record and releases it with ModelReleaseRecord; null means failure,
// with the reason in error.
DddRecord* ModelGetLinkedRecord(ModelHandle* handle, WORD settingId, const void* value, WORD* linkedKind,
                                WORD* error) {
  if (!Usable(handle) || !value) {
    SetError(error, MODEL_ERROR_FAILED);
    return nullptr;
  }
  DddRecord* record = nullptr;
  const WORD status = LinkedRecord(handle, settingId, value, DDD_VALUE_SLOT, sizeof(ULONGLONG), &record, linkedKind);
  SetError(error, ErrorOf(status));
  return record;
}

// Each output may be null, and none is written on failure. The first pair comes from the paper's
// a1, the second from a2.
BOOL ModelGetPaperSize(ModelHandle* handle, WORD settingId, const void* value, WORD* width1, WORD* length1,
                       WORD* width2, WORD* length2, WORD* error) {
  WORD kind = 0;
  DddRecord* record = ModelGetLinkedRecord(handle, settingId, value, &kind, error);
  if (!record) return FALSE;
  if (kind != DDD_KIND_PAPER) {
    DddFreeRecord(record, -1);
    // ModelGetLinkedRecord has already set the error to none for a link of another kind, so it
    // must be overwritten here.
    SetError(error, MODEL_ERROR_NOT_FOUND);
    return FALSE;
  }
  auto* paper = static_cast<DddPaperRecord*>(record);
  if (width1) *width1 = static_cast<WORD>(paper->a1.x);
  if (length1) *length1 = static_cast<WORD>(paper->a1.y);
  if (width2) *width2 = static_cast<WORD>(paper->a2.x);
  if (length2) *length2 = static_cast<WORD>(paper->a2.y);
  DddFreeRecord(record, -1);
  return TRUE;
}

// Works from the setting's own default instead of a given value and reports only the a1 size.
// Width and length stay untouched on failure, so callers must test the result.
BOOL ModelGetDefaultPaperSize(ModelHandle* handle, WORD settingId, WORD* width, WORD* length, WORD* error) {
  if (!Usable(handle)) {
    SetError(error, MODEL_ERROR_FAILED);
    return FALSE;
  }
  DddPaperRecord* paper = nullptr;
  const WORD status = DefaultPaper(handle, settingId, &paper);
  SetError(error, ErrorOf(status));
  // DefaultPaper leaves paper null on failure, so there is nothing to release.
  if (status != DDD_OK) return FALSE;
  if (width) *width = static_cast<WORD>(paper->a1.x);
  if (length) *length = static_cast<WORD>(paper->a1.y);
  DddFreeRecord(paper, -1);
  return TRUE;
}

LPWSTR ModelGetDefaultPaperName(ModelHandle* handle, WORD settingId, WORD* error) {
  if (!Usable(handle)) {
    SetError(error, MODEL_ERROR_FAILED);
    return nullptr;
  }
  DddPaperRecord* paper = nullptr;
  const WORD status = DefaultPaper(handle, settingId, &paper);
  SetError(error, ErrorOf(status));
  if (status != DDD_OK) return nullptr;
  // A paper without a name gives an empty text, so a null result stands for an error alone. The
  // copy is made before the record is released, and the caller frees it with GlobalFree.
  LPWSTR name = model_internal::CopyText(paper->name ? paper->name : u"");
  if (!name) SetError(error, MODEL_ERROR_NO_MEMORY);
  DddFreeRecord(paper, -1);
  return name;
}

// Walks the setting's options in order and stops at the first paper that fits. On TRUE the match
// owns a copy of the name, which FreePaperMatch releases.
BOOL ModelFindPaper(ModelHandle* handle, WORD settingId, WORD mode, const PaperQuery* query, PaperMatch* match,
                    WORD* error) {
  // The name is demanded only in name mode, where the comparison below builds a string view from
  // it without testing for null.
  if (!Usable(handle) || !query || !match || mode < PAPER_QUERY_CODE || mode > PAPER_QUERY_NAME ||
      (mode == PAPER_QUERY_NAME && !query->name)) {
    SetError(error, MODEL_ERROR_FAILED);
    return FALSE;
  }
  WORD count = 0;
  DddRecord* feature = nullptr;
  // The feature is needed only for its option count, which is copied out, so the record can be
  // released at once.
  if (!ModelGetFeature(handle, settingId, nullptr, &count, nullptr, &feature, error)) return FALSE;
  ModelReleaseRecord(feature);

  // Options are numbered from 1: a count of 3 visits 1, 2 and 3. A count of 0 skips the loop and
  // ends as not found.
  for (WORD c = 1; c <= count; ++c) {
    WORD kind = 0;
    DddRecord* option = nullptr;
    WORD status = DddGetOption(FALSE, handle->model, handle->partner, settingId, c, &kind, &option);
    // An option that cannot be read ends the whole search with its error, unlike one that merely
    // links to no paper.
    if (status != DDD_OK) {
      SetError(error, ErrorOf(status));
      return FALSE;
    }
    DddRecord* linked = nullptr;
    WORD linkedKind = 0;
    status = DddOptionLinkedRecord(TRUE, handle->model, handle->partner, option, &linked, &linkedKind);
    DddFreeRecord(option, -1);
    // An option that stands for no paper is passed over.
    if (status != DDD_OK || linkedKind != DDD_KIND_PAPER) {
      if (linked) DddFreeRecord(linked, -1);
      // Running out of memory says nothing about the option. Passing over it could report a paper
      // as not found although it exists.
      if (status == DDD_NO_MEMORY) {
        SetError(error, MODEL_ERROR_NO_MEMORY);
        return FALSE;
      }
      continue;
    }
    auto* paper = static_cast<DddPaperRecord*>(linked);
    bool found = false;
    switch (mode) {
      case PAPER_QUERY_CODE:
        found = paper->key == query->paperCode;
        break;
      case PAPER_QUERY_SIZE:
        // The first size within tolerance wins, not the closest: a query of 2100 x 2970 takes a
        // 2105 x 2970 paper if that option comes before the exact one.
        found = PaperSizeMatches(query->width, query->length, paper->a1.x, paper->a1.y);
        break;
      default:
        // The comparison is exact and case-sensitive. A paper without a name never matches, not
        // even an empty query name.
        found = paper->name && std::u16string_view(paper->name) == std::u16string_view(query->name);
        break;
    }
    if (found) {
      match->paperCode = paper->key;
      match->width = static_cast<WORD>(paper->a1.x);
      match->length = static_cast<WORD>(paper->a1.y);
      match->name = model_internal::CopyText(paper->name ? paper->name : u"");
      DddFreeRecord(linked, -1);
      // Code and size are already written at this point, so after a FALSE result the match must
      // not be used.
      if (!match->name) {
        SetError(error, MODEL_ERROR_NO_MEMORY);
        return FALSE;
      }
      SetError(error, MODEL_ERROR_NONE);
      return TRUE;
    }
    DddFreeRecord(linked, -1);
  }
  SetError(error, MODEL_ERROR_NOT_FOUND);
  return FALSE;
}

// Sizes of the same orientation are compared side by side, others crosswise, so a turned sheet
// matches: 2100 x 2970 against 2970 x 2100 compares 2100 with 2100 and 2970 with 2970. A square
// size also takes the crosswise path, where its equal sides make the order irrelevant.
BOOL PaperSizeMatches(int width1, int length1, int width2, int length2) {
  const bool portrait = width1 < length1 && width2 < length2;
  const bool landscape = width1 > length1 && width2 > length2;
  if (portrait || landscape) return Near(width1, width2) && Near(length1, length2);
  return Near(width1, length2) && Near(length1, width2);
}

// Releases only the name, and clears it so that a second call does nothing. The match structure
// itself stays with the caller.
void FreePaperMatch(PaperMatch* match) {
  if (!match) return;
  if (match->name) GlobalFree(match->name);
  match->name = nullptr;
}
