// The record kinds of a model database: for each kind the in-memory record,
// the reader of its body (field order, widths and version gates of the file
// that holds it) and its release routine, in one table.
#include "ddd-internal.h"

namespace {

using namespace ddd;

// Turns the bytes of a record body into an in-memory record and later frees what that record owns.
// The table ties each kind to an allocator, a reader and a release routine, and FindKind is the
// way to it. DddReadRecordAt allocates, sets the kind and runs the reader, which consumes fields
// strictly in file order, so one wrong width shifts everything after it. When a reader fails it
// returns at once and leaves the record half filled; DddFreeRecord then cleans up, which relies on
// unread pointers being null.
bool HasVersion(const DddStream* stream, DWORD version) {
  return stream->fileVersion >= version;
}

// Every body starts with a uint32 the reader skips and the uint16 key.
WORD ReadHead(DddStream* stream, DddRecord* record) {
  record->stream = stream;
  record->modelVersion = DddModelFileVersion(stream);
  // These 4 bytes and the 2 of the key are the 6 that SkipHeadAndName and DddReadRecordNameAt pass
  // over, so the three must change together.
  DDD_CHECK(Skip(stream, 4));
  return DddReadWord(stream, &record->key);
}

WORD ReadPairField(DddStream* stream, DddPair* pair) {
  WORD x = 0, y = 0;
  DDD_CHECK(DddReadWord(stream, &x));
  DDD_CHECK(DddReadWord(stream, &y));
  // The file stores the numbers unsigned and the cast brings back the sign: 0xFFFF becomes -1.
  pair->x = static_cast<SHORT>(x);
  pair->y = static_cast<SHORT>(y);
  return DDD_OK;
}

// A block of `length` bytes at the position, copied; the position passes it.
WORD CopyBytes(DddStream* stream, DWORD length, BYTE** data) {
  *data = nullptr;
  // Checked before anything is allocated, so a length that runs past the end of the image costs no
  // memory and reads nothing outside it.
  if (length > Remaining(stream)) {
    return DDD_ERROR;
  }
  // An empty block is a success with null data, so callers must go by the length.
  if (length == 0) {
    return DDD_OK;
  }
  *data = static_cast<BYTE*>(CopyBlock(stream->image + stream->position, length, length));
  if (!*data) {
    return DDD_NO_MEMORY;
  }
  return Skip(stream, length);
}

// Kind 11 string lists: a uint16 count, count uint16 lengths, then the
// count stored strings.
WORD ReadStringList(DddStream* stream, DddItemArray<DddTextItem>* list) {
  *list = DddItemArray<DddTextItem>{};
  WORD count = 0;
  DDD_CHECK(DddReadWord(stream, &count));
  // The lengths alone need two bytes each, so a count of 100 is refused when fewer than 200 bytes
  // remain, before the array is allocated.
  if (static_cast<DWORD>(count) * 2 > Remaining(stream)) {
    return DDD_ERROR;
  }
  if (count == 0) {
    return DDD_OK;
  }
  list->items = static_cast<DddTextItem*>(AllocBlock(sizeof(DddTextItem) * count));
  if (!list->items) {
    return DDD_NO_MEMORY;
  }
  // The count is set before the texts are read, so that after a failure in either loop
  // ReleaseTextArray still reaches the texts already stored.
  list->count = count;
  for (WORD i = 0; i < count; ++i) {
    DDD_CHECK(DddReadWord(stream, &list->items[i].length));
  }
  for (WORD i = 0; i < count; ++i) {
    // The field first holds the stored length and then receives the length DddReadString reports,
    // so the stored one moves to a local.
    WORD stored = list->items[i].length;
    list->items[i].length = 0;
    // An empty string takes up no bytes in the file, so the next string starts at the same
    // position.
    if (stored == 0) {
      continue;
    }
    DDD_CHECK(DddReadString(stream, stored, &list->items[i].text, &list->items[i].length));
  }
  return DDD_OK;
}

// --- Readers ---------------------------------------------------------------

WORD ReadFeature(BOOL, DddStream* stream, DddRecord* base) {
  // Both feature kinds share this layout. PeekFeatureOptions walks the same fields up to the
  // option keys, so a change in that part must be made there too.
  auto* r = static_cast<DddFeatureRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadNameField(stream, &r->nameLength, &r->name));
  DDD_CHECK(DddReadByte(stream, &r->listKind));
  DDD_CHECK(DddReadWord(stream, &r->defaultOption));
  DDD_CHECK(DddReadWord(stream, &r->paperLimitKey));
  // The entries serve as record numbers: DddFeatureOptionAt passes entry n - 1 as the number to
  // DddReadRecord, which refuses 0.
  DDD_CHECK(ReadValueArray(stream, &r->optionKeys));
  DDD_CHECK(ReadValueArray(stream, &r->constraints));
  DDD_CHECK(ReadValueArray(stream, &r->constraints8));
  DDD_CHECK(DddReadWord(stream, &r->pictureKey));
  // The second name is the last field, so for an older file the reader simply ends before it.
  if (HasVersion(stream, DDD_VERSION_SECOND_NAME)) {
    DDD_CHECK(ReadNameField(stream, &r->name2Length, &r->name2));
  }
  return DDD_OK;
}

// With full false the option comes without its constraint lists, which is enough for its name,
// value and picture. SkipToOptionValue repeats this layout up to the value and must stay in step
// with it.
WORD ReadOption(BOOL full, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddOptionRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadNameField(stream, &r->nameLength, &r->name));
  DDD_CHECK(DddReadWord(stream, &r->linkedKind));
  DDD_CHECK(DddReadWord(stream, &r->linkedKey));
  DDD_CHECK(DddReadWord(stream, &r->paperLimitKey));
  if (full) {
    DDD_CHECK(ReadValueArray(stream, &r->constraints));
    DDD_CHECK(ReadValueArray(stream, &r->constraints8));
  } else {
    // The arrays still have to be passed over, because the typed value and the picture key lie
    // behind them.
    DDD_CHECK(SkipArray(stream));
    DDD_CHECK(SkipArray(stream));
  }
  DDD_CHECK(DddReadTypedValue(stream, &r->value));
  return DddReadWord(stream, &r->pictureKey);
}

// The reader stores only sizeRef. DddReadRecordAt afterwards looks up the size pair with that key
// and fills first and second, and the read fails if that lookup does.
WORD ReadList(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddListRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadNameField(stream, &r->nameLength, &r->name));
  DDD_CHECK(DddReadWord(stream, &r->sizeRef));
  DDD_CHECK(DddReadWord(stream, &r->deviceCode));
  DDD_CHECK(ReadValueArray(stream, &r->items));
  DDD_CHECK(ReadValueArray(stream, &r->values));
  // Reading this byte from an older file would take it from whatever follows the record and shift
  // the rest.
  if (HasVersion(stream, DDD_VERSION_SUPPORT_BYTE)) {
    DDD_CHECK(DddReadByte(stream, &r->support));
  }
  if (HasVersion(stream, DDD_VERSION_SECOND_NAME)) {
    DDD_CHECK(ReadNameField(stream, &r->name2Length, &r->name2));
  }
  return DDD_OK;
}

// Serves both constraint kinds, whose bodies are laid out alike. The trigger, the name and both
// arrays may own memory, and ReleaseConstraint frees them.
WORD ReadConstraint(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddConstraintRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadCondition(stream, &r->trigger));
  DDD_CHECK(DddReadWord(stream, &r->flags));
  DDD_CHECK(ReadNameField(stream, &r->nameLength, &r->name));
  DDD_CHECK(ReadChainedArray(stream, &r->conditions));
  return ReadConditionArray(stream, &r->actions);
}

WORD ReadConditionalPicture(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddConditionalPictureRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadChainedArray(stream, &r->conditions));
  return ReadTriple(stream, &r->triple);
}

// The refs are keys of size pairs that DddReadRecordAt resolves once the body is read. A, B and C
// must be found, while D is looked up only when it is not 0.
WORD ReadPaper(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddPaperRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadNameField(stream, &r->nameLength, &r->name));
  BYTE value = 0;
  DDD_CHECK(DddReadByte(stream, &value));
  r->byteValue = value;
  DDD_CHECK(DddReadWord(stream, &r->refA));
  DDD_CHECK(DddReadWord(stream, &r->refB));
  DDD_CHECK(DddReadWord(stream, &r->refC));
  DDD_CHECK(DddReadWord(stream, &r->mediaSizeCode));
  DDD_CHECK(DddReadWord(stream, &r->valueF));
  // The two fields came in together, so one gate covers both; the trailing value has a gate of its
  // own.
  if (HasVersion(stream, DDD_VERSION_SUPPORT_BYTE)) {
    DDD_CHECK(DddReadByte(stream, &r->rangeMode));
    DDD_CHECK(DddReadWord(stream, &r->refD));
  }
  if (HasVersion(stream, DDD_VERSION_TRAILING_VALUE)) {
    DDD_CHECK(DddReadWord(stream, &r->valueG));
  }
  return DDD_OK;
}

// With full false the font data is passed over but the fields behind it are still read, so the
// record lacks only the data and its length.
WORD ReadFont(BOOL full, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddFontRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadNameField(stream, &r->nameLength, &r->name));
  DDD_CHECK(ReadNameField(stream, &r->name2Length, &r->name2));
  DDD_CHECK(ReadStringList(stream, &r->strings));
  DDD_CHECK(ReadStringList(stream, &r->strings2));
  // A block with its own uint16 length, passed over unread.
  WORD skipped = 0;
  DDD_CHECK(DddReadWord(stream, &skipped));
  DDD_CHECK(Skip(stream, skipped));
  DWORD length = 0;
  DDD_CHECK(DddReadDword(stream, &length));
  if (full) {
    // The block is allocated at the size that is copied.
    DDD_CHECK(CopyBytes(stream, length, &r->data));
    r->dataLength = length;
  } else {
    DDD_CHECK(Skip(stream, length));
  }
  if (HasVersion(stream, DDD_VERSION_FONT_VALUE)) {
    DDD_CHECK(DddReadWord(stream, &r->valueH));
  }
  if (HasVersion(stream, DDD_VERSION_SECOND_NAME)) {
    WORD count = 0;
    DDD_CHECK(DddReadWord(stream, &count));
    // The bound counts three bytes for each item. ReadValueList uses five, as a uint16 id stands
    // before each of its values.
    if (static_cast<DWORD>(count) * 3 > Remaining(stream)) {
      return DDD_ERROR;
    }
    if (count > 0) {
      r->attributes.items = static_cast<DddValueItem*>(AllocBlock(sizeof(DddValueItem) * count));
      if (!r->attributes.items) {
        return DDD_NO_MEMORY;
      }
      for (WORD i = 0; i < count; ++i) {
        DDD_CHECK(ReadValueItem(stream, &r->attributes.items[i]));
        // The count grows only after an item has been read, so a failure at item 4 leaves a count
        // of 3 and the release stops there.
        r->attributes.count = static_cast<WORD>(i + 1);
      }
    }
  }
  return DDD_OK;
}

// With full false only the fields in front of the image are read, and neither the format nor the
// image is checked.
WORD ReadPicture(BOOL full, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddPictureRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(DddReadByte(stream, &r->format));
  DDD_CHECK(DddReadWord(stream, &r->valueP));
  DDD_CHECK(DddReadWord(stream, &r->valueQ));
  WORD skipped = 0;
  DDD_CHECK(DddReadWord(stream, &skipped));
  DDD_CHECK(Skip(stream, skipped));
  if (!full) {
    return DDD_OK;
  }
  if (r->format != 1 && r->format != 2) {
    return DDD_ERROR;
  }
  // A bitmap file: its 14-byte file header is passed over, the packed DIB
  // after it is kept (allocated at the size that is copied).
  constexpr DWORD kFileHeader = 14;
  DWORD length = 0;
  DDD_CHECK(DddReadDword(stream, &length));
  // There must be at least one byte after the file header. This also keeps the subtraction below
  // from wrapping: 15 leaves 1 byte, while 14 is refused.
  if (length <= kFileHeader) {
    return DDD_ERROR;
  }
  DDD_CHECK(Skip(stream, kFileHeader));
  // CopyBytes checks the rest against the end of the image; with a length of 1078, 1064 bytes are
  // kept.
  DDD_CHECK(CopyBytes(stream, length - kFileHeader, &r->dib));
  r->dibLength = length - kFileHeader;
  return DDD_OK;
}

// The conditions come before the two texts in the file, and the flags word closes the body only in
// files new enough to have it.
WORD ReadTemplate(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddTemplateRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(DddReadWord(stream, &r->settingId));
  DDD_CHECK(ReadChainedArray(stream, &r->conditions));
  DDD_CHECK(ReadNameField(stream, &r->textLength, &r->text));
  DDD_CHECK(ReadNameField(stream, &r->text2Length, &r->text2));
  if (HasVersion(stream, DDD_VERSION_TRAILING_VALUE)) {
    DDD_CHECK(DddReadWord(stream, &r->flags));
  }
  return DDD_OK;
}

// The length is a uint16, so the data is at most 65535 bytes; with length 0 the data pointer stays
// null.
WORD ReadConditionalData(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddConditionalDataRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadChainedArray(stream, &r->conditions));
  DDD_CHECK(DddReadByte(stream, &r->value1));
  DDD_CHECK(DddReadByte(stream, &r->value2));
  DDD_CHECK(DddReadWord(stream, &r->dataLength));
  return CopyBytes(stream, r->dataLength, &r->data);
}

// Four signed 16-bit numbers follow the head and are held in the record itself, so there is
// nothing for a release routine to free.
WORD ReadSizePairBody(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddSizePairRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadPairField(stream, &r->first));
  return ReadPairField(stream, &r->second);
}

// The record owns a copy of the bytes. DddReadPicture may take that copy over, and then sets data
// to null before it frees the record.
WORD ReadDataBlock(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddDataBlockRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(DddReadWord(stream, &r->length));
  return CopyBytes(stream, r->length, &r->data);
}

WORD ReadNamedByte(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddNamedByteRecord*>(base);
  // The whole kind is refused for older files, before the stream has moved.
  if (!HasVersion(stream, DDD_VERSION_SUPPORT_BYTE)) {
    return DDD_ERROR;
  }
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadNameField(stream, &r->nameLength, &r->name));
  DDD_CHECK(DddReadByte(stream, &r->value));
  if (HasVersion(stream, DDD_VERSION_SECOND_NAME)) {
    DDD_CHECK(ReadNameField(stream, &r->name2Length, &r->name2));
  }
  return DDD_OK;
}

// Unlike the other readers of raw bytes, this one copies nothing; the record refers to the loaded
// file.
WORD ReadValueTable(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddValueTableRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(DddReadWord(stream, &r->value));
  DDD_CHECK(DddReadByte(stream, &r->elementType));
  DDD_CHECK(DddReadWord(stream, &r->elementSize));
  DDD_CHECK(Skip(stream, 4));
  DDD_CHECK(DddReadWord(stream, &r->count));
  // The product cannot overflow: 65535 * 65535 is 4294836225, which still fits a DWORD. Ten
  // elements of 4 bytes give 40.
  DWORD bytes = static_cast<DWORD>(r->elementSize) * r->count;
  if (bytes > Remaining(stream)) {
    return DDD_ERROR;
  }
  // The pointer leads into the stream's image, so it is valid only as long as the image is, and
  // ReleaseNothing leaves it alone.
  r->elements = stream->image + stream->position;
  return Skip(stream, bytes);
}

WORD ReadValueList(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddValueListRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadNameField(stream, &r->nameLength, &r->name));
  DDD_CHECK(Skip(stream, 4));
  WORD count = 0;
  DDD_CHECK(DddReadWord(stream, &count));
  if (static_cast<DWORD>(count) * 5 > Remaining(stream)) {
    return DDD_ERROR;
  }
  // An empty list is valid and gets no array, which ReleaseValueList allows for.
  if (count == 0) {
    return DDD_OK;
  }
  r->items.items = static_cast<DddIdValueItem*>(AllocBlock(sizeof(DddIdValueItem) * count));
  if (!r->items.items) {
    return DDD_NO_MEMORY;
  }
  for (WORD i = 0; i < count; ++i) {
    DDD_CHECK(DddReadWord(stream, &r->items.items[i].id));
    DDD_CHECK(ReadValueItem(stream, &r->items.items[i].value));
    // Counting finished items only keeps the release away from entries that were never read.
    r->items.count = static_cast<WORD>(i + 1);
  }
  return DDD_OK;
}

WORD ReadStringValues(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddStringValuesRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(DddReadWord(stream, &r->value1));
  DDD_CHECK(DddReadWord(stream, &r->value2));
  DDD_CHECK(DddReadByte(stream, &r->valueType));
  DDD_CHECK(DddReadWord(stream, &r->valueLength));
  // A BOOL counts as 4 bytes whatever the file says, so a stored length of 1 becomes 4.
  if (r->valueType == DDD_TYPE_BOOL) {
    r->valueLength = 4;
  }
  DDD_CHECK(DddReadByte(stream, &r->value3));
  DDD_CHECK(DddReadWord(stream, &r->versioned));
  DDD_CHECK(DddReadWord(stream, &r->value5));
  DDD_CHECK(ReadTextArray(stream, &r->texts));
  return ReadValueItemArray(stream, &r->values);
}

// Both arrays are owned by the record, and a failure in the second leaves the first for
// ReleaseConditionTriples.
WORD ReadConditionTriples(BOOL, DddStream* stream, DddRecord* base) {
  auto* r = static_cast<DddConditionTriplesRecord*>(base);
  DDD_CHECK(ReadHead(stream, r));
  DDD_CHECK(ReadChainedArray(stream, &r->conditions));
  return ReadTripleArray(stream, &r->triples);
}

// --- Release routines ----------------------------------------------------------

void ReleaseHeader(DddRecord* base) {
  // The release routines free only what a record points to; DddFreeRecord frees the record itself
  // afterwards.
  auto* r = static_cast<DddHeaderRecord*>(base);
  FreeAndClear(r->text);
  FreeAndClear(r->versionText);
  FreeAndClear(r->modelName);
}

void ReleaseFeature(DddRecord* base) {
  auto* r = static_cast<DddFeatureRecord*>(base);
  FreeAndClear(r->name);
  FreeAndClear(r->name2);
  ReleaseValueArray(&r->optionKeys);
  ReleaseValueArray(&r->constraints);
  ReleaseValueArray(&r->constraints8);
}

// An option read with full false has had no constraints read into it, so this relies on the arrays
// being empty from allocation.
void ReleaseOption(DddRecord* base) {
  auto* r = static_cast<DddOptionRecord*>(base);
  FreeAndClear(r->name);
  ReleaseValueArray(&r->constraints);
  ReleaseValueArray(&r->constraints8);
  DddReleaseTypedValue(&r->value);
}

void ReleaseList(DddRecord* base) {
  auto* r = static_cast<DddListRecord*>(base);
  FreeAndClear(r->name);
  FreeAndClear(r->name2);
  ReleaseValueArray(&r->items);
  ReleaseValueArray(&r->values);
}

void ReleaseConstraint(DddRecord* base) {
  auto* r = static_cast<DddConstraintRecord*>(base);
  ReleaseCondition(&r->trigger);
  FreeAndClear(r->name);
  ReleaseChainedArray(&r->conditions);
  ReleaseConditionArray(&r->actions);
}

void ReleaseConditionalPicture(DddRecord* base) {
  ReleaseChainedArray(&static_cast<DddConditionalPictureRecord*>(base)->conditions);
}

void ReleasePaper(DddRecord* base) {
  FreeAndClear(static_cast<DddPaperRecord*>(base)->name);
}

void ReleaseFont(DddRecord* base) {
  auto* r = static_cast<DddFontRecord*>(base);
  FreeAndClear(r->name);
  FreeAndClear(r->name2);
  ReleaseTextArray(&r->strings);
  ReleaseTextArray(&r->strings2);
  FreeAndClear(r->data);
  ReleaseValueItemArray(&r->attributes);
}

void ReleasePicture(DddRecord* base) {
  FreeAndClear(static_cast<DddPictureRecord*>(base)->dib);
}

void ReleaseTemplate(DddRecord* base) {
  auto* r = static_cast<DddTemplateRecord*>(base);
  ReleaseChainedArray(&r->conditions);
  FreeAndClear(r->text);
  FreeAndClear(r->text2);
}

void ReleaseConditionalData(DddRecord* base) {
  auto* r = static_cast<DddConditionalDataRecord*>(base);
  ReleaseChainedArray(&r->conditions);
  FreeAndClear(r->data);
}

// Lets every table entry have a release routine, so DddFreeRecord can call it without a null test.
void ReleaseNothing(DddRecord*) {}

void ReleaseDataBlock(DddRecord* base) {
  FreeAndClear(static_cast<DddDataBlockRecord*>(base)->data);
}

void ReleaseNamedByte(DddRecord* base) {
  auto* r = static_cast<DddNamedByteRecord*>(base);
  FreeAndClear(r->name);
  FreeAndClear(r->name2);
}

void ReleaseValueList(DddRecord* base) {
  auto* r = static_cast<DddValueListRecord*>(base);
  FreeAndClear(r->name);
  // The items are pairs of id and value, so ReleaseValueItemArray does not fit and the values are
  // released one by one before their array.
  for (WORD i = 0; r->items.items && i < r->items.count; ++i) {
    ReleaseValueItem(&r->items.items[i].value);
  }
  FreeAndClear(r->items.items);
  r->items.count = 0;
}

void ReleaseStringValues(DddRecord* base) {
  auto* r = static_cast<DddStringValuesRecord*>(base);
  ReleaseTextArray(&r->texts);
  ReleaseValueItemArray(&r->values);
}

void ReleaseConditionTriples(DddRecord* base) {
  auto* r = static_cast<DddConditionTriplesRecord*>(base);
  ReleaseChainedArray(&r->conditions);
  ReleaseTripleArray(&r->triples);
}

// Frees the bytes that DddReadPicture moved here from a data block record.
void ReleaseCopiedBlock(DddRecord* base) {
  FreeAndClear(static_cast<DddDataBlock*>(base)->data);
}

void ReleaseOptionInfo(DddRecord* base) {
  auto* r = static_cast<DddOptionInfo*>(base);
  FreeAndClear(r->name);
  DddReleaseTypedValue(&r->value);
  // The picture is a record of its own, so it goes through DddFreeRecord, which frees both its
  // bytes and the block itself.
  if (r->picture) {
    DddFreeRecord(r->picture, DDD_KIND_COPIED_BLOCK);
    r->picture = nullptr;
  }
}

// One instance serves all kinds that share a record type, so it cannot know the kind and passes 0.
// DddReadRecordAt sets the real one, which DddFreeRecord needs to find the release routine.
template <class T>
DddRecord* Alloc() {
  return AllocRecord<T>(0);
}

// Kinds the reader knows; kinds without a body reader (the header, the
// copied block and the option info) are made by their own functions.
const KindEntry kKinds[] = {
    {DDD_KIND_HEADER, Alloc<DddHeaderRecord>, nullptr, ReleaseHeader},
    {DDD_KIND_FEATURE_OPTION, Alloc<DddFeatureRecord>, ReadFeature, ReleaseFeature},
    {DDD_KIND_FEATURE, Alloc<DddFeatureRecord>, ReadFeature, ReleaseFeature},
    {DDD_KIND_LIST_SOURCE, Alloc<DddListRecord>, ReadList, ReleaseList},
    {DDD_KIND_LIST, Alloc<DddListRecord>, ReadList, ReleaseList},
    {DDD_KIND_CONSTRAINT, Alloc<DddConstraintRecord>, ReadConstraint, ReleaseConstraint},
    {DDD_KIND_CONSTRAINT8, Alloc<DddConstraintRecord>, ReadConstraint, ReleaseConstraint},
    {DDD_KIND_CONDITIONAL_PICTURE, Alloc<DddConditionalPictureRecord>, ReadConditionalPicture,
     ReleaseConditionalPicture},
    {DDD_KIND_PAPER, Alloc<DddPaperRecord>, ReadPaper, ReleasePaper},
    {DDD_KIND_FONT, Alloc<DddFontRecord>, ReadFont, ReleaseFont},
    {DDD_KIND_PICTURE, Alloc<DddPictureRecord>, ReadPicture, ReleasePicture},
    {DDD_KIND_OPTION_OPTION, Alloc<DddOptionRecord>, ReadOption, ReleaseOption},
    {DDD_KIND_OPTION, Alloc<DddOptionRecord>, ReadOption, ReleaseOption},
    {DDD_KIND_TEMPLATE, Alloc<DddTemplateRecord>, ReadTemplate, ReleaseTemplate},
    {DDD_KIND_CONDITIONAL_DATA, Alloc<DddConditionalDataRecord>, ReadConditionalData, ReleaseConditionalData},
    {DDD_KIND_SIZE_PAIR, Alloc<DddSizePairRecord>, ReadSizePairBody, ReleaseNothing},
    {DDD_KIND_DATA_BLOCK, Alloc<DddDataBlockRecord>, ReadDataBlock, ReleaseDataBlock},
    {DDD_KIND_NAMED_BYTE, Alloc<DddNamedByteRecord>, ReadNamedByte, ReleaseNamedByte},
    {DDD_KIND_VALUE_TABLE, Alloc<DddValueTableRecord>, ReadValueTable, ReleaseNothing},
    {DDD_KIND_VALUE_LIST, Alloc<DddValueListRecord>, ReadValueList, ReleaseValueList},
    {DDD_KIND_STRING_VALUES, Alloc<DddStringValuesRecord>, ReadStringValues, ReleaseStringValues},
    {DDD_KIND_CONDITION_TRIPLES, Alloc<DddConditionTriplesRecord>, ReadConditionTriples, ReleaseConditionTriples},
    {DDD_KIND_COPIED_BLOCK, Alloc<DddDataBlock>, nullptr, ReleaseCopiedBlock},
    {DDD_KIND_OPTION_INFO, Alloc<DddOptionInfo>, nullptr, ReleaseOptionInfo},
};

}  // namespace

namespace ddd {

// Leaves the position just behind the name without decoding it: a name of 10 bytes moves it by 6 +
// 2 + 10 = 18.
WORD SkipHeadAndName(DddStream* stream) {
  WORD nameLength = 0;
  DDD_CHECK(Skip(stream, 6));
  DDD_CHECK(DddReadWord(stream, &nameLength));
  return Skip(stream, nameLength);
}

// Call it with the position at the start of an option body; DddReadTypedValue can follow directly,
// as in PeekOptionType.
WORD SkipToOptionValue(DddStream* stream) {
  DDD_CHECK(SkipHeadAndName(stream));
  DDD_CHECK(Skip(stream, 6));  // the link kind and key, the paper-limit key
  DDD_CHECK(SkipArray(stream));
  return SkipArray(stream);
}

// Returns null for a kind that is not in the table. An entry may be found and still have a null
// reader, so test read before calling it.
const KindEntry* FindKind(WORD kind) {
  for (const KindEntry& entry : kKinds) {
    if (entry.kind == kind) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace ddd

// Frees a record and all it owns. Pass the expected kind, or -1 to accept any. On FALSE nothing
// was freed, so the record still belongs to the caller.
BOOL DddFreeRecord(DddRecord* record, int kind) {
  if (!record) {
    return FALSE;
  }
  if (kind != -1 && kind != record->kind) {
    return FALSE;  // the release routine of another kind does nothing
  }
  const ddd::KindEntry* entry = ddd::FindKind(record->kind);
  if (!entry) {
    return FALSE;
  }
  // The owned memory must go first, since the routine finds it through fields of the record that
  // the next line frees.
  entry->release(record);
  GlobalFree(record);
  return TRUE;
}
