// Reading records: by position, by number or key through the kind indexes,
// and the typed readers that map a setting id to its feature and options.
#include "ddd-internal.h"

#include <cstring>
#include <string>

namespace {

// How a setting id maps to a record kind and key.
enum class KeySource { Id, Fixed, Caller };

struct SettingClassRow {
  WORD first;
  WORD last;
  WORD kind;
  KeySource source;
  WORD fixedKey;
};

// Rows are tested in order; the first that holds the id wins. Ids outside
// every row are features of kind 4 keyed by the id.
constexpr SettingClassRow kSettingClasses[] = {
    {1, 1, DDD_KIND_HEADER, KeySource::Id, 0},
    {259, 259, DDD_KIND_HEADER, KeySource::Id, 0},
    {274, 277, DDD_KIND_FEATURE, KeySource::Fixed, 274},
    {278, 281, DDD_KIND_FEATURE, KeySource::Fixed, 278},
    {282, 285, DDD_KIND_FEATURE, KeySource::Fixed, 282},
    {4097, 4360, DDD_KIND_FEATURE_OPTION, KeySource::Id, 0},
    {DDD_SETTING_PAPER, DDD_SETTING_PAPER, DDD_KIND_PAPER, KeySource::Caller, 0},
    {DDD_SETTING_SOURCE_LIST, DDD_SETTING_SOURCE_LIST, DDD_KIND_LIST_SOURCE, KeySource::Caller, 0},
    {DDD_SETTING_LIST, DDD_SETTING_LIST, DDD_KIND_LIST, KeySource::Caller, 0},
    {DDD_SETTING_NAMED_BYTE, DDD_SETTING_NAMED_BYTE, DDD_KIND_NAMED_BYTE, KeySource::Caller, 0},
};

bool IsFeatureKind(WORD kind) {
  return kind == DDD_KIND_FEATURE_OPTION || kind == DDD_KIND_FEATURE;
}

WORD OptionKindOf(WORD featureKind) {
  return featureKind == DDD_KIND_FEATURE_OPTION ? DDD_KIND_OPTION_OPTION : DDD_KIND_OPTION;
}

// The low `width` bytes of a typed value as a number (little-endian; a
// shorter stored value is zero-extended).
DWORD ValueNumber(const DddTypedValue& value, WORD width) {
  const BYTE* bytes = static_cast<const BYTE*>(value.value);
  WORD available = value.length < width ? value.length : width;
  DWORD number = 0;
  for (WORD i = 0; i < available; ++i) {
    number |= static_cast<DWORD>(bytes[i]) << (8 * i);
  }
  return number;
}

// Whether a model type is a number the options compare as an integer.
bool IsIntegerType(WORD type) {
  switch (type) {
    case DDD_TYPE_BOOL:
    case DDD_TYPE_SHORT:
    case DDD_TYPE_USHORT:
    case DDD_TYPE_LONG:
    case DDD_TYPE_ULONG:
    case DDD_TYPE_BYTE:
    case DDD_TYPE_DWORD:
      return true;
    default:
      return false;
  }
}

// The width an integer option is compared at.
WORD IntegerWidth(WORD type) {
  switch (type) {
    case DDD_TYPE_SHORT:
    case DDD_TYPE_USHORT:
      return 2;
    case DDD_TYPE_BYTE:
      return 1;
    default:
      return 4;
  }
}

// The low `width` bytes of the caller's value, no more than `length` of
// them read (zero-extended).
DWORD WantedNumber(const void* wanted, WORD length, WORD width) {
  const BYTE* bytes = static_cast<const BYTE*>(wanted);
  const WORD available = length < width ? length : width;
  DWORD number = 0;
  for (WORD i = 0; i < available; ++i) {
    number |= static_cast<DWORD>(bytes[i]) << (8 * i);
  }
  return number;
}

// Whole texts, neither read past its length: a prefix does not match.
bool TextsEqual(const DddTypedValue& option, const void* wanted, WORD wantedLength) {
  const auto* a = static_cast<const char16_t*>(option.value);
  const WORD aChars = option.length / 2;
  WORD i = 0;
  for (;; ++i) {
    const char16_t ca = i < aChars ? a[i] : u'\0';
    char16_t cb = u'\0';
    if (static_cast<DWORD>(i) * 2 + 2 <= wantedLength) {
      std::memcpy(&cb, static_cast<const BYTE*>(wanted) + i * 2, 2);
    }
    if (ca != cb) return false;
    if (ca == u'\0') return true;
  }
}

// The caller's value (`wantedType`, `wantedLength` bytes at `wanted`)
// against an option's value. Numbers compare at the option's width, from no
// more bytes than the caller has; a text only matches a text and a float a
// float. DDD_VALUE_SLOT is an 8-byte value slot of a number, or for a text
// option a UTF-16 text.
bool OptionValueEquals(const DddTypedValue& option, const void* wanted, WORD wantedType, WORD wantedLength) {
  if (!option.value || !wanted) {
    return false;
  }
  if (wantedType == DDD_VALUE_SLOT) {
    if (option.type == DDD_TYPE_TEXT) {
      wantedType = DDD_TYPE_TEXT;
      wantedLength = 0xFFFF;  // the caller's text, up to its terminator
    } else {
      wantedType = option.type;
      wantedLength = sizeof(ULONGLONG);
    }
  }
  if (IsIntegerType(option.type)) {
    if (!IsIntegerType(wantedType)) {
      return false;
    }
    const WORD width = IntegerWidth(option.type);
    return ValueNumber(option, width) == WantedNumber(wanted, wantedLength, width);
  }
  switch (option.type) {
    case DDD_TYPE_FLOAT: {
      if (wantedType != DDD_TYPE_FLOAT || option.length < 4 || wantedLength < 4) {
        return false;
      }
      float a = 0, b = 0;
      std::memcpy(&a, option.value, sizeof a);
      std::memcpy(&b, wanted, sizeof b);
      return a == b;
    }
    case DDD_TYPE_TEXT:
      return wantedType == DDD_TYPE_TEXT && TextsEqual(option, wanted, wantedLength);
    default:
      return false;
  }
}

}  // namespace

namespace ddd {

WORD ReadSizePair(DddStream* model, DddStream* partner, WORD key, DddPair* first, DddPair* second) {
  DddRecord* record = nullptr;
  DDD_CHECK(DddFindRecord(TRUE, model, partner, DDD_KIND_SIZE_PAIR, key, 0, &record));
  auto* pair = static_cast<DddSizePairRecord*>(record);
  *first = pair->first;
  *second = pair->second;
  DddFreeRecord(record, DDD_KIND_SIZE_PAIR);
  return DDD_OK;
}

}  // namespace ddd

WORD DddReadRecordAt(BOOL full, DddStream* stream, DddStream* model, DddStream* partner, WORD kind,
                     DddRecord** record) {
  if (!record) {
    return DDD_ERROR;
  }
  *record = nullptr;
  const ddd::KindEntry* entry = kind >= 3 && kind <= 23 ? ddd::FindKind(kind) : nullptr;
  if (!entry || !entry->read || !ddd::IsOpen(stream)) {
    return DDD_ERROR;
  }
  DddRecord* r = entry->alloc();
  if (!r) {
    return DDD_NO_MEMORY;
  }
  r->kind = kind;
  r->fileSelector = stream->role;
  WORD status = entry->read(full, stream, r);
  if (status == DDD_OK && (kind == DDD_KIND_LIST_SOURCE || kind == DDD_KIND_LIST)) {
    auto* list = static_cast<DddListRecord*>(r);
    status = ddd::ReadSizePair(model, partner, list->sizeRef, &list->first, &list->second);
  }
  if (status == DDD_OK && kind == DDD_KIND_PAPER) {
    auto* paper = static_cast<DddPaperRecord*>(r);
    status = ddd::ReadSizePair(model, partner, paper->refA, &paper->a1, &paper->a2);
    if (status == DDD_OK) {
      status = ddd::ReadSizePair(model, partner, paper->refB, &paper->b1, &paper->b2);
    }
    if (status == DDD_OK) {
      status = ddd::ReadSizePair(model, partner, paper->refC, &paper->c1, &paper->c2);
    }
    if (status == DDD_OK && paper->refD != 0) {
      status = ddd::ReadSizePair(model, partner, paper->refD, &paper->d1, &paper->d2);
    }
  }
  if (status != DDD_OK) {
    DddFreeRecord(r, -1);
    return status;
  }
  *record = r;
  return DDD_OK;
}

WORD DddReadRecord(BOOL full, DddStream* model, DddStream* partner, WORD kind, WORD n, DddRecord** record) {
  if (!record) {
    return DDD_ERROR;
  }
  *record = nullptr;
  if (n == 0) {
    return DDD_ERROR;
  }
  WORD selector = 0;
  DddStream* stream = nullptr;
  DDD_CHECK(DddLocateRecord(FALSE, model, partner, kind, n, &selector, &stream));
  DDD_CHECK(DddReadRecordAt(full, stream, model, partner, kind, record));
  (*record)->fileSelector = selector;
  return DDD_OK;
}

WORD DddFindRecord(BOOL full, DddStream* model, DddStream* partner, WORD kind, WORD key, WORD c,
                   DddRecord** record) {
  if (!record) {
    return DDD_ERROR;
  }
  *record = nullptr;
  WORD selector = 0;
  DddStream* stream = nullptr;
  WORD readKind = kind;
  if (c == 0) {
    DDD_CHECK(DddLocateRecord(TRUE, model, partner, kind, key, &selector, &stream));
  } else {
    if (!IsFeatureKind(kind)) {
      return DDD_ERROR;
    }
    DDD_CHECK(DddLocateOption(model, partner, kind, key, c, &selector, &stream));
    readKind = OptionKindOf(kind);
  }
  DDD_CHECK(DddReadRecordAt(full, stream, model, partner, readKind, record));
  (*record)->fileSelector = selector;
  return DDD_OK;
}

void DddSettingClass(WORD settingId, WORD callerKey, WORD* kind, WORD* key) {
  for (const SettingClassRow& row : kSettingClasses) {
    if (settingId >= row.first && settingId <= row.last) {
      *kind = row.kind;
      *key = row.source == KeySource::Id ? settingId : row.source == KeySource::Fixed ? row.fixedKey : callerKey;
      return;
    }
  }
  *kind = DDD_KIND_FEATURE;
  *key = settingId;
}

WORD DddFeatureOptionAt(BOOL full, DddStream* model, DddStream* partner, const DddRecord* feature,
                        BOOL useDefault, WORD c, WORD* kind, DddRecord** option) {
  if (!option) {
    return DDD_ERROR;
  }
  *option = nullptr;
  if (!feature || !IsFeatureKind(feature->kind)) {
    return DDD_ERROR;
  }
  auto* f = static_cast<const DddFeatureRecord*>(feature);
  WORD n = useDefault ? f->defaultOption : c;
  if (n == 0) {
    return DDD_ERROR;
  }
  if (n > f->optionKeys.count) {
    return DDD_NOT_FOUND;
  }
  WORD optionKind = OptionKindOf(f->kind);
  DDD_CHECK(DddReadRecord(full, model, partner, optionKind, f->optionKeys.items[n - 1], option));
  if (kind) {
    *kind = optionKind;
  }
  return DDD_OK;
}

WORD DddFindOptionByValue(BOOL full, DddStream* model, DddStream* partner, const DddRecord* feature,
                          const void* value, WORD valueType, WORD valueLength, WORD* kind, DddRecord** option) {
  if (!option) {
    return DDD_ERROR;
  }
  *option = nullptr;
  if (!feature || !IsFeatureKind(feature->kind) || !value) {
    return DDD_ERROR;
  }
  auto* f = static_cast<const DddFeatureRecord*>(feature);
  WORD optionKind = OptionKindOf(f->kind);
  for (WORD n = 0; n < f->optionKeys.count; ++n) {
    DddRecord* candidate = nullptr;
    DDD_CHECK(DddReadRecord(full, model, partner, optionKind, f->optionKeys.items[n], &candidate));
    if (OptionValueEquals(static_cast<DddOptionRecord*>(candidate)->value, value, valueType, valueLength)) {
      *option = candidate;
      if (kind) {
        *kind = optionKind;
      }
      return DDD_OK;
    }
    DddFreeRecord(candidate, optionKind);
  }
  return DDD_NOT_FOUND;
}

WORD DddFindFeature(BOOL full, DddStream* model, DddStream* partner, WORD settingId, const void* value,
                    WORD* kind, void** result) {
  return DddFindFeatureByValue(full, model, partner, settingId, value, DDD_VALUE_SLOT, sizeof(ULONGLONG), kind,
                               result);
}

WORD DddFindFeatureByValue(BOOL full, DddStream* model, DddStream* partner, WORD settingId, const void* value,
                           WORD valueType, WORD valueLength, WORD* kind, void** result) {
  if (!result) {
    return DDD_ERROR;
  }
  *result = nullptr;
  WORD callerKey = 0;
  WORD classKind = 0, key = 0;
  DddSettingClass(settingId, 0, &classKind, &key);
  if (!IsFeatureKind(classKind) && classKind != DDD_KIND_HEADER && value) {
    std::memcpy(&callerKey, value, sizeof callerKey);
    DddSettingClass(settingId, callerKey, &classKind, &key);
  }
  if (classKind == DDD_KIND_HEADER) {
    DddHeaderRecord* header = nullptr;
    DDD_CHECK(DddReadHeader(model, &header));
    LPWSTR name = ddd::CopyText(header->modelName, nullptr);
    DddFreeRecord(header, DDD_KIND_HEADER);
    if (!name) {
      return DDD_NO_MEMORY;
    }
    *result = name;
    if (kind) {
      *kind = DDD_KIND_HEADER;
    }
    return DDD_OK;
  }
  DddRecord* record = nullptr;
  DDD_CHECK(DddFindRecord(full, model, partner, classKind, key, 0, &record));
  if (IsFeatureKind(classKind) && value) {
    DddRecord* option = nullptr;
    WORD optionKind = 0;
    WORD status = DddFindOptionByValue(full, model, partner, record, value, valueType, valueLength, &optionKind,
                                       &option);
    DddFreeRecord(record, classKind);
    DDD_CHECK(status);
    record = option;
    classKind = optionKind;
  }
  *result = record;
  if (kind) {
    *kind = classKind;
  }
  return DDD_OK;
}

WORD DddGetOption(BOOL full, DddStream* model, DddStream* partner, WORD settingId, WORD c, WORD* kind,
                  DddRecord** record) {
  if (!record) {
    return DDD_ERROR;
  }
  *record = nullptr;
  if (c == 0) {
    return DDD_ERROR;
  }
  WORD classKind = 0, key = 0;
  DddSettingClass(settingId, 0, &classKind, &key);
  if (IsFeatureKind(classKind)) {
    DDD_CHECK(DddFindRecord(full, model, partner, classKind, key, c, record));
    if (kind) {
      *kind = OptionKindOf(classKind);
    }
    return DDD_OK;
  }
  if (classKind == DDD_KIND_LIST_SOURCE || classKind == DDD_KIND_LIST || classKind == DDD_KIND_PAPER) {
    DDD_CHECK(DddReadRecord(full, model, partner, classKind, c, record));
    if (kind) {
      *kind = classKind;
    }
    return DDD_OK;
  }
  return DDD_NOT_FOUND;
}

WORD DddOptionLinkedRecord(BOOL full, DddStream* model, DddStream* partner, const DddRecord* option,
                           DddRecord** record, WORD* kind) {
  if (!record) {
    return DDD_ERROR;
  }
  *record = nullptr;
  if (!option || (option->kind != DDD_KIND_OPTION_OPTION && option->kind != DDD_KIND_OPTION)) {
    return DDD_ERROR;
  }
  auto* o = static_cast<const DddOptionRecord*>(option);
  if (o->linkedKind == 0) {
    return DDD_NOT_FOUND;
  }
  DDD_CHECK(DddFindRecord(full, model, partner, o->linkedKind, o->linkedKey, 0, record));
  if (kind) {
    *kind = o->linkedKind;
  }
  return DDD_OK;
}

namespace {
// The list kind of text edit features, whose options are the text's length
// limits (numbers) and its default text.
constexpr BYTE kTextEditListKind = 6;

// The value type of option record `n` of `optionKind`, read as ReadOption
// reads the record but passing over its name instead of decoding it: the
// record reads whole exactly when this succeeds and its name decodes.
// Decoding a name (a resource string, or the code page's conversion) is
// most of a record's reading, and a model open checks every option.
WORD PeekOptionType(DddStream* model, DddStream* partner, WORD optionKind, WORD n, WORD* type) {
  if (n == 0) {
    return DDD_ERROR;
  }
  DddStream* stream = nullptr;
  DDD_CHECK(DddLocateRecord(FALSE, model, partner, optionKind, n, nullptr, &stream));
  if (!ddd::IsOpen(stream)) {
    return DDD_ERROR;
  }
  // The typed value and the picture key follow the part passed over.
  DDD_CHECK(ddd::SkipToOptionValue(stream));
  DddTypedValue value{};
  DDD_CHECK(DddReadTypedValue(stream, &value));
  *type = value.type;
  DddReleaseTypedValue(&value);
  WORD pictureKey = 0;
  return DddReadWord(stream, &pictureKey);
}

// A feature record's list kind and option keys, read as ReadFeature reads
// them but passing over the name; the rest of the record is not read.
WORD PeekFeatureOptions(DddStream* model, DddStream* partner, WORD featureKind, WORD n, BYTE* listKind,
                        DddItemArray<WORD>* optionKeys) {
  DddStream* stream = nullptr;
  DDD_CHECK(DddLocateRecord(FALSE, model, partner, featureKind, n, nullptr, &stream));
  if (!ddd::IsOpen(stream)) {
    return DDD_ERROR;
  }
  DDD_CHECK(ddd::SkipHeadAndName(stream));
  DDD_CHECK(DddReadByte(stream, listKind));
  DDD_CHECK(ddd::Skip(stream, 4));  // the default option and the paper-limit key
  return ddd::ReadValueArray(stream, optionKeys);
}
}  // namespace

WORD DddCheckOptionTypes(DddStream* model, DddStream* partner) {
  for (WORD featureKind : {DDD_KIND_FEATURE_OPTION, DDD_KIND_FEATURE}) {
    const WORD features = DddCountEntries(model, featureKind);
    for (WORD n = 1; n <= features; ++n) {
      // The feature's list kind and option keys, its name passed over; it
      // counts only if it also reads whole, which is asked only when its
      // options are found mixed (an unreadable feature fails when used).
      DddItemArray<WORD> optionKeys{};
      BYTE listKind = 0;
      if (PeekFeatureOptions(model, partner, featureKind, n, &listKind, &optionKeys) != DDD_OK) {
        continue;
      }
      if (listKind == kTextEditListKind) {
        // A text edit feature: the shortest and longest length, then the
        // default text.
        ddd::ReleaseValueArray(&optionKeys);
        continue;
      }
      const WORD optionKind = OptionKindOf(featureKind);
      WORD firstType = 0;
      bool mixed = false;
      for (WORD c = 0; c < optionKeys.count && !mixed; ++c) {
        // An unreadable option is passed over, as is one without a value.
        // One of the type found before changes nothing whether its name
        // reads or not; any other counts only when the whole record reads.
        const WORD key = optionKeys.items[c];
        WORD type = 0;
        if (PeekOptionType(model, partner, optionKind, key, &type) != DDD_OK || type == 0 ||
            type == firstType) {
          continue;
        }
        DddRecord* option = nullptr;
        if (DddReadRecord(FALSE, model, partner, optionKind, key, &option) != DDD_OK) {
          continue;
        }
        DddFreeRecord(option, optionKind);
        if (firstType == 0) {
          firstType = type;
        } else {
          mixed = true;
        }
      }
      ddd::ReleaseValueArray(&optionKeys);
      if (mixed) {
        DddRecord* record = nullptr;
        if (DddReadRecord(FALSE, model, partner, featureKind, n, &record) != DDD_OK) {
          continue;
        }
        DddFreeRecord(record, featureKind);
        return DDD_ERROR;
      }
    }
  }
  return DDD_OK;
}
