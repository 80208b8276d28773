// Names, values and pictures of features and options as the settings model
// and the user interface take them: option info records, value copies,
// names read straight from the file, and pictures.
#include "ddd-internal.h"

#include <string>

namespace {

// Looks up one feature, option, list or paper and gives the caller its own copies of the name,
// value and picture. DddGetOptionInfo finds the record and FillOptionInfo copies from it into an
// info record; DddOptionValueCopy takes the same path and then moves the name out.
// DddReadRecordNameAt and DddReadOptionName build no record and read the name at the stream's
// position. Output pointers are cleared before any lookup starts.
bool IsNamedKind(WORD kind) {
  switch (kind) {
    case DDD_KIND_FEATURE_OPTION:
    case DDD_KIND_FEATURE:
    case DDD_KIND_LIST_SOURCE:
    case DDD_KIND_LIST:
    case DDD_KIND_PAPER:
    case DDD_KIND_FONT:
    case DDD_KIND_OPTION_OPTION:
    case DDD_KIND_OPTION:
      return true;
    default:
      return false;
  }
}

bool HasPicture(WORD kind) {
  return kind == DDD_KIND_FEATURE_OPTION || kind == DDD_KIND_FEATURE || kind == DDD_KIND_OPTION_OPTION ||
         kind == DDD_KIND_OPTION;
}

// The two record types hold the key in different fields, so the kind decides the cast. Call it
// only after HasPicture has passed, because every kind that is not a feature is treated as an
// option record.
WORD PictureKeyOf(const DddRecord* record) {
  if (record->kind == DDD_KIND_FEATURE_OPTION || record->kind == DDD_KIND_FEATURE) {
    return static_cast<const DddFeatureRecord*>(record)->pictureKey;
  }
  return static_cast<const DddOptionRecord*>(record)->pictureKey;
}

// Fills an option info from a feature, option, list or paper record.
WORD FillOptionInfo(DddStream* model, DddStream* partner, const DddRecord* record, DddOptionInfo* info) {
  // A record without a name is no failure; info->name is then left as it was allocated.
  LPCWSTR name = DddRecordName(record);
  if (name) {
    info->name = ddd::CopyText(name, &info->nameLength);
    if (!info->name) {
      return DDD_NO_MEMORY;
    }
  }
  switch (record->kind) {
    case DDD_KIND_OPTION_OPTION:
    case DDD_KIND_OPTION: {
      // The value is duplicated because DddGetOptionInfo frees the source record as soon as this
      // function returns.
      const DddTypedValue& value = static_cast<const DddOptionRecord*>(record)->value;
      DDD_CHECK(ddd::DuplicateTypedValue(&value, &info->value));
      info->valueType = value.type;
      break;
    }
    case DDD_KIND_LIST_SOURCE:
    case DDD_KIND_LIST:
    case DDD_KIND_PAPER: {
      // Lists and papers have no typed value of their own here, so their key stands in for it: a
      // paper with key 9 yields a two-byte USHORT value of 9.
      WORD* key = static_cast<WORD*>(ddd::AllocBlock(8));
      if (!key) {
        return DDD_NO_MEMORY;
      }
      *key = record->key;
      info->value = DddTypedValue{DDD_TYPE_USHORT, sizeof(WORD), 1, key, TRUE};
      info->valueType = DDD_TYPE_USHORT;
      break;
    }
    default:
      info->valueType = 0;
      break;
  }
  if (HasPicture(record->kind)) {
    // A picture is optional. DDD_NOT_FOUND, as for a picture key of 0, still gives a usable info,
    // while any other failure ends the call.
    WORD status = DddReadPicture(model, partner, record, &info->picture);
    if (status != DDD_OK && status != DDD_NOT_FOUND) {
      return status;
    }
  }
  return DDD_OK;
}

}  // namespace

WORD DddReadPicture(DddStream* model, DddStream* partner, const DddRecord* record, DddDataBlock** picture) {
  if (!picture) {
    return DDD_ERROR;
  }
  *picture = nullptr;
  if (!record || !HasPicture(record->kind)) {
    return DDD_ERROR;
  }
  WORD key = PictureKeyOf(record);
  if (key == 0) {
    return DDD_NOT_FOUND;
  }
  DddRecord* found = nullptr;
  // With c as 0 the data block is looked up by its key, in the model or its partner.
  DDD_CHECK(DddFindRecord(TRUE, model, partner, DDD_KIND_DATA_BLOCK, key, 0, &found));
  auto* block = static_cast<DddDataBlockRecord*>(found);
  DddDataBlock* copy = ddd::AllocRecord<DddDataBlock>(DDD_KIND_COPIED_BLOCK);
  if (!copy) {
    DddFreeRecord(found, DDD_KIND_DATA_BLOCK);
    return DDD_NO_MEMORY;
  }
  copy->key = block->key;
  copy->stream = block->stream;
  copy->modelVersion = block->modelVersion;
  copy->fileSelector = block->fileSelector;
  copy->length = block->length;
  copy->data = block->data;  // the copy takes over the block's data
  // Without this, freeing the block record on the next line would also free the bytes the copy now
  // points to.
  block->data = nullptr;
  DddFreeRecord(found, DDD_KIND_DATA_BLOCK);
  *picture = copy;
  return DDD_OK;
}

// Ownership of the info passes to the caller, who releases it with DddFreeRecord. Nothing is
// handed out on failure.
WORD DddGetOptionInfo(DddStream* model, DddStream* partner, WORD settingId, WORD c, DddOptionInfo** info) {
  if (!info) {
    return DDD_ERROR;
  }
  *info = nullptr;
  DddRecord* record = nullptr;
  WORD kind = 0;
  // A c above 0 picks an option of a feature, or record number c for lists and papers. With c 0
  // and no value passed, a feature setting yields the feature record itself.
  if (c > 0) {
    DDD_CHECK(DddGetOption(FALSE, model, partner, settingId, c, &kind, &record));
  } else {
    void* result = nullptr;
    DDD_CHECK(DddFindFeature(FALSE, model, partner, settingId, nullptr, &kind, &result));
    if (kind == DDD_KIND_HEADER) {
      // The model name stands for settings 1 and 259.
      DddOptionInfo* named = ddd::AllocRecord<DddOptionInfo>(DDD_KIND_OPTION_INFO);
      if (!named) {
        GlobalFree(result);
        return DDD_NO_MEMORY;
      }
      named->key = settingId;
      // The result is a bare text here, not a record, so the info takes it over without another
      // copy.
      named->name = static_cast<LPWSTR>(result);
      size_t bytes = (std::char_traits<char16_t>::length(named->name) + 1) * sizeof(WCHAR);
      // The length is in bytes with the terminator: a name of 3 characters gives (3 + 1) * 2 = 8.
      // Sizes too big for a WORD are capped at 0xFFFF, so 70000 is stored as 65535.
      named->nameLength = static_cast<WORD>(bytes <= 0xFFFF ? bytes : 0xFFFF);
      *info = named;
      return DDD_OK;
    }
    record = static_cast<DddRecord*>(result);
  }
  DddOptionInfo* made = ddd::AllocRecord<DddOptionInfo>(DDD_KIND_OPTION_INFO);
  if (!made) {
    DddFreeRecord(record, -1);
    return DDD_NO_MEMORY;
  }
  made->key = record->key;
  made->stream = record->stream;
  made->modelVersion = record->modelVersion;
  made->fileSelector = record->fileSelector;
  WORD status = FillOptionInfo(model, partner, record, made);
  // The info holds its own copies by now, so the record goes on success and failure alike; -1
  // accepts whatever kind it has.
  DddFreeRecord(record, -1);
  if (status != DDD_OK) {
    DddFreeRecord(made, DDD_KIND_OPTION_INFO);
    return status;
  }
  *info = made;
  return DDD_OK;
}

// Each output is optional and may be null. The name is moved out of a temporary info, while the
// value is copied from it.
WORD DddOptionValueCopy(DddStream* model, DddStream* partner, WORD settingId, WORD c, LPWSTR* name,
                        void** value, WORD* type, WORD* length) {
  if (name) {
    *name = nullptr;
  }
  if (value) {
    *value = nullptr;
  }
  if (type) {
    *type = 0;
  }
  if (length) {
    *length = 0;
  }
  DddOptionInfo* info = nullptr;
  DDD_CHECK(DddGetOptionInfo(model, partner, settingId, c, &info));
  WORD status = DDD_OK;
  if (value) {
    status = ddd::CopyValue(&info->value, value, length);
  }
  if (status == DDD_OK) {
    if (name) {
      *name = info->name;  // handed over
      // Clearing the pointer keeps the release of the info below from freeing the text the caller
      // now owns.
      info->name = nullptr;
    }
    if (type) {
      *type = info->valueType;
    }
  } else if (value) {
    ddd::FreeAndClear(*value);
  }
  DddFreeRecord(info, DDD_KIND_OPTION_INFO);
  return status;
}

WORD DddReadRecordNameAt(DddStream* stream, WORD kind, LPWSTR* text) {
  if (!text) {
    return DDD_ERROR;
  }
  *text = nullptr;
  if (!IsNamedKind(kind)) {
    return DDD_ERROR;
  }
  // The stream must stand at the start of a record body. The 6 bytes are the uint32 and the uint16
  // key that ReadHead takes, and the name length follows.
  DDD_CHECK(ddd::Skip(stream, 6));
  WORD length = 0;
  DDD_CHECK(DddReadWord(stream, &length));
  if (length == 0) {
    return DDD_NOT_FOUND;
  }
  return DddReadString(stream, length, text, nullptr);
}

WORD DddReadOptionName(DddStream* model, DddStream* partner, WORD featureKind, WORD featureKey, WORD c,
                       LPWSTR* text) {
  if (!text) {
    return DDD_ERROR;
  }
  *text = nullptr;
  DddStream* stream = nullptr;
  DDD_CHECK(DddLocateOption(model, partner, featureKind, featureKey, c, nullptr, &stream));
  // The kind only has to pass the name check in DddReadRecordNameAt; c 0 means the feature's own
  // name, otherwise the option kind that belongs to the feature kind.
  WORD kind = c == 0 ? featureKind
                     : (featureKind == DDD_KIND_FEATURE_OPTION ? DDD_KIND_OPTION_OPTION : DDD_KIND_OPTION);
  return DddReadRecordNameAt(stream, kind, text);
}

WORD DddFeatureText(DddStream* model, DddStream* partner, WORD settingId, const void* value, LPWSTR* text) {
  if (!text) {
    return DDD_ERROR;
  }
  *text = nullptr;
  void* result = nullptr;
  WORD kind = 0;
  // For a feature setting, a null value finds the feature and a value finds the option that
  // matches it, so the text is the name of one or the other.
  DDD_CHECK(DddFindFeature(FALSE, model, partner, settingId, value, &kind, &result));
  // This test must come before the cast below, since a header result is plain text that passes to
  // the caller as it is.
  if (kind == DDD_KIND_HEADER) {
    *text = static_cast<LPWSTR>(result);
    return DDD_OK;
  }
  auto* record = static_cast<DddRecord*>(result);
  WORD status = DDD_OK;
  if (!IsNamedKind(record->kind)) {
    status = DDD_ERROR;
  } else if (!DddRecordName(record)) {
    status = DDD_NOT_FOUND;
  } else {
    *text = ddd::CopyText(DddRecordName(record), nullptr);
    status = *text ? DDD_OK : DDD_NO_MEMORY;
  }
  DddFreeRecord(record, -1);
  return status;
}
