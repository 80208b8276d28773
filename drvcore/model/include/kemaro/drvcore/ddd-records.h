// The records of a model database (features, options, lists, papers,
// rules, command templates, device fonts, pictures, value tables), the typed
// readers above them (feature by setting id, option by number or value,
// defaults with their locale adjustments) and the accessors other parts
// call.
//
// Records are allocated by the reader (GlobalAlloc, zero-filled) and freed by
// their owner with DddFreeRecord. Texts in a record are allocated UTF-16
// texts with their byte length (characters x 2 + 2); a length of 0 in the
// file means no text (null). Raw typed values (types other than 1, 6 and 10)
// and kind 20 value tables point into the file image and are valid only
// while the stream stays loaded.
//
// "Files" below is the pair (model database stream, partner stream).
#pragma once

#include <kemaro/drvcore/ddd-file.h>

// Record kinds.
#define DDD_KIND_HEADER 1
#define DDD_KIND_FEATURE_OPTION 3     // feature of printer option settings 4097..4360
#define DDD_KIND_FEATURE 4            // feature of every other setting
#define DDD_KIND_LIST_SOURCE 5        // list, pseudo setting 0x8002 (paper sources)
#define DDD_KIND_LIST 6               // list, pseudo setting 0x8003
#define DDD_KIND_CONSTRAINT 7         // constraint records of list 0
#define DDD_KIND_CONSTRAINT8 8        // constraint records of list 1
#define DDD_KIND_CONDITIONAL_PICTURE 9
#define DDD_KIND_PAPER 10             // pseudo setting 0x8001
#define DDD_KIND_FONT 11
#define DDD_KIND_PICTURE 12
#define DDD_KIND_OPTION_OPTION 13     // option of a kind 3 feature
#define DDD_KIND_OPTION 14            // option of a kind 4 feature
#define DDD_KIND_TEMPLATE 15          // PJL command template
#define DDD_KIND_CONDITIONAL_DATA 16
#define DDD_KIND_SIZE_PAIR 17
#define DDD_KIND_DATA_BLOCK 18
#define DDD_KIND_NAMED_BYTE 19        // pseudo setting 0x800B; file version 0x200 on
#define DDD_KIND_VALUE_TABLE 20
#define DDD_KIND_VALUE_LIST 21        // named typed-value list
#define DDD_KIND_STRING_VALUES 22     // string and typed-value list record
#define DDD_KIND_CONDITION_TRIPLES 23
#define DDD_KIND_CONDITION 517        // a condition item (sub-record)
#define DDD_KIND_COPIED_BLOCK 522     // copied data block
#define DDD_KIND_OPTION_INFO 523      // DddGetOptionInfo

// Pseudo setting ids that name record kinds (DddSettingClass).
#define DDD_SETTING_PAPER 0x8001
#define DDD_SETTING_SOURCE_LIST 0x8002
#define DDD_SETTING_LIST 0x8003
#define DDD_SETTING_NAMED_BYTE 0x800B

// The head common to every record.
struct DddRecord {
  WORD key;           // from the record body
  WORD kind;
  WORD fileSelector;  // the index entry's selector (2 = model database)
  DddStream* stream;  // the stream the record was read from
  // The file version of the model database the record belongs to (for a
  // record of the partner file, its model database's): the accessors of
  // version-gated fields test it, so records of models at different versions
  // read correctly side by side.
  DWORD modelVersion;
};

template <class T>
struct DddItemArray {
  WORD count;
  T* items;
};

struct DddPair {
  SHORT x;
  SHORT y;
};

// A condition item: {uint16 first field, uint8 comparison kind, uint16
// setting id, typed value}.
struct DddCondition {
  WORD field;         // not interpreted by the reader
  BYTE compare;
  WORD settingId;
  DddTypedValue value;
  BOOL hasValue;
};

// A condition followed by its connective.
struct DddChainedCondition {
  DddCondition condition;
  BYTE connective;
};

struct DddTriple {
  WORD a;
  WORD b;
  WORD c;
};

struct DddTextItem {
  WORD length;  // byte length of the text (0: none)
  LPWSTR text;
};

// A typed-value item: a text (type 6) is kept as a pointer in the slot
// (owned); any other value is copied into the slot (types 1 and 10 as 4
// bytes). Values longer than the slot are refused by the reader.
struct DddValueItem {
  WORD type;
  WORD length;
  BYTE slot[8];
  BOOL owned;
};

// An item of a named typed-value list (kind 21).
struct DddIdValueItem {
  WORD id;
  DddValueItem value;
};

// Kind 1: the header.
struct DddHeaderRecord : DddRecord {
  LPWSTR text;          // offset 0
  LPWSTR versionText;   // offset 64
  LPWSTR modelName;     // offset 96
  BYTE versionA;
  BYTE versionB;
  WORD versionC;
  DWORD packedVersion;  // DddPackVersion(a, b, c)
  DWORD fileVersion;    // offset 92
};

// Kinds 3 and 4.
struct DddFeatureRecord : DddRecord {
  WORD nameLength;
  LPWSTR name;
  BYTE listKind;
  WORD defaultOption;  // 1-based
  WORD paperLimitKey;  // kind 17, 0 = none
  DddItemArray<WORD> optionKeys;
  DddItemArray<WORD> constraints;   // numbers of kind 7 records
  DddItemArray<WORD> constraints8;  // numbers of kind 8 records
  WORD pictureKey;                  // kind 18, 0 = none
  WORD name2Length;                 // from 0x400
  LPWSTR name2;
};

// Kinds 13 and 14.
struct DddOptionRecord : DddRecord {
  WORD nameLength;
  LPWSTR name;
  WORD linkedKind;  // 0 = none
  WORD linkedKey;
  WORD paperLimitKey;
  DddItemArray<WORD> constraints;   // full read only
  DddItemArray<WORD> constraints8;  // full read only
  DddTypedValue value;
  WORD pictureKey;
};

// Kinds 5 and 6.
struct DddListRecord : DddRecord {
  WORD nameLength;
  LPWSTR name;
  WORD sizeRef;     // kind 17
  WORD deviceCode;  // kind 5: low byte = PCL XL MediaSource
  DddItemArray<WORD> items;
  DddItemArray<WORD> values;
  BYTE support;     // from 0x200
  WORD name2Length; // from 0x400
  LPWSTR name2;
  DddPair first;    // copied from the kind 17 record
  DddPair second;
};

// Kinds 7 and 8.
struct DddConstraintRecord : DddRecord {
  DddCondition trigger;
  WORD flags;
  WORD nameLength;
  LPWSTR name;  // the message text
  DddItemArray<DddChainedCondition> conditions;
  DddItemArray<DddCondition> actions;
};

// Kind 9.
struct DddConditionalPictureRecord : DddRecord {
  DddItemArray<DddChainedCondition> conditions;
  DddTriple triple;  // a, b: position; c: key of a kind 12 picture
};

// Kind 10; sizes in tenths of a millimetre.
struct DddPaperRecord : DddRecord {
  WORD nameLength;
  LPWSTR name;
  WORD byteValue;
  WORD refA, refB, refC;
  WORD mediaSizeCode;
  WORD valueF;
  BYTE rangeMode;  // from 0x200
  WORD refD;       // from 0x200, 0 = none
  WORD valueG;     // from 0x500
  DddPair a1, a2;  // smallest and largest paper size
  DddPair b1, b2;  // smallest and largest printable extent
  DddPair c1, c2;  // (left, top) and (right, bottom) margins
  DddPair d1, d2;  // size range bounds (when refD is not 0)
};

// Kind 11.
struct DddFontRecord : DddRecord {
  WORD nameLength;
  LPWSTR name;
  WORD name2Length;
  LPWSTR name2;
  DddItemArray<DddTextItem> strings;   // first string list
  DddItemArray<DddTextItem> strings2;  // second string list
  DWORD dataLength;                    // font data block (full read only)
  BYTE* data;
  WORD valueH;                              // from 0x100
  DddItemArray<DddValueItem> attributes;    // from 0x400
};

// Kind 12.
struct DddPictureRecord : DddRecord {
  BYTE format;  // 1 or 2
  WORD valueP;
  WORD valueQ;
  DWORD dibLength;  // full read only: the packed DIB without its file header
  BYTE* dib;
};

// Kind 15.
struct DddTemplateRecord : DddRecord {
  WORD settingId;  // 0 = none
  DddItemArray<DddChainedCondition> conditions;
  WORD textLength;
  LPWSTR text;
  WORD text2Length;
  LPWSTR text2;
  WORD flags;  // from 0x500
};

// Kind 16.
struct DddConditionalDataRecord : DddRecord {
  DddItemArray<DddChainedCondition> conditions;
  BYTE value1;
  BYTE value2;
  WORD dataLength;
  BYTE* data;  // copied
};

// Kind 17.
struct DddSizePairRecord : DddRecord {
  DddPair first;
  DddPair second;
};

// Kind 18.
struct DddDataBlockRecord : DddRecord {
  WORD length;
  BYTE* data;  // copied
};

// Kind 19.
struct DddNamedByteRecord : DddRecord {
  WORD nameLength;
  LPWSTR name;
  BYTE value;
  WORD name2Length;  // from 0x400
  LPWSTR name2;
};

// Kind 20: the elements point into the file image.
struct DddValueTableRecord : DddRecord {
  WORD value;
  BYTE elementType;
  WORD elementSize;
  WORD count;
  const BYTE* elements;
};

// Kind 21.
struct DddValueListRecord : DddRecord {
  WORD nameLength;
  LPWSTR name;
  DddItemArray<DddIdValueItem> items;
};

// Kind 22.
struct DddStringValuesRecord : DddRecord {
  WORD value1;
  WORD value2;
  BYTE valueType;
  WORD valueLength;  // 4 when the type is 1
  BYTE value3;
  WORD versioned;    // honoured from 0x1000
  WORD value5;
  DddItemArray<DddTextItem> texts;
  DddItemArray<DddValueItem> values;
};

// Kind 23.
struct DddConditionTriplesRecord : DddRecord {
  DddItemArray<DddChainedCondition> conditions;
  DddItemArray<DddTriple> triples;
};

// Kind 522: a copied data block (a packed DIB for pictures).
struct DddDataBlock : DddRecord {
  WORD length;
  BYTE* data;
};

// Kind 523: DddGetOptionInfo.
struct DddOptionInfo : DddRecord {
  WORD nameLength;
  LPWSTR name;
  DddTypedValue value;  // always owned (a copy)
  WORD valueType;       // option: its type; list or paper: 3; feature: 0
  DddDataBlock* picture;
};

// --- Record access -----------------------------------------------------------

// The header of the file in `stream` (model database or partner file): its
// three texts, the version triple and the file version. A version text that
// does not parse is status 1.
WORD DddReadHeader(DddStream* stream, DddHeaderRecord** header);

// Reads the record body at the stream's position. `full` matters for kinds
// 11, 12, 13 and 14 only. Kinds outside 3..23: status 1.
WORD DddReadRecordAt(BOOL full, DddStream* stream, DddStream* model, DddStream* partner, WORD kind,
                     DddRecord** record);

// The n-th record of a kind (1-based; n = 0: status 1; past the end: 2).
WORD DddReadRecord(BOOL full, DddStream* model, DddStream* partner, WORD kind, WORD n, DddRecord** record);

// c = 0: the record of that kind and key; c > 0 (kinds 3 and 4 only): the
// c-th option of that feature.
WORD DddFindRecord(BOOL full, DddStream* model, DddStream* partner, WORD kind, WORD key, WORD c,
                   DddRecord** record);

// The kind and key of a setting id's record; 0 for `callerKey` when none.
void DddSettingClass(WORD settingId, WORD callerKey, WORD* kind, WORD* key);

// The record of a setting id: for ids 1 and 259 a copy of the model name
// (`*kind` = 1, `*result` an allocated LPWSTR); for features (kinds 3, 4)
// with a value the option whose value equals `*value` (kind 13 or 14), or
// without a value the feature; other kinds the record with the class key.
// `value` points at an 8-byte value slot (SETTING_VALUE, zero-filled past
// the number) of a number, or at a UTF-16 text for a feature of texts.
WORD DddFindFeature(BOOL full, DddStream* model, DddStream* partner, WORD settingId, const void* value,
                    WORD* kind, void** result);

// The caller's value type for an 8-byte value slot (see DddFindFeature).
#define DDD_VALUE_SLOT 0xFFFF

// DddFindFeature with a value of the caller's model type (DDD_TYPE_) and
// length in bytes: no more than `valueLength` bytes of it are read, numbers
// match options of number types at the option's width, texts only texts and
// floats only floats.
WORD DddFindFeatureByValue(BOOL full, DddStream* model, DddStream* partner, WORD settingId, const void* value,
                           WORD valueType, WORD valueLength, WORD* kind, void** result);

// Option c of the setting's feature (kind 13 or 14), or for settings of the
// classes 5, 6 and 10 the c-th record of that kind. c = 0: status 1.
WORD DddGetOption(BOOL full, DddStream* model, DddStream* partner, WORD settingId, WORD c, WORD* kind,
                  DddRecord** record);

// Option c of a feature record, or its default option when `useDefault`.
WORD DddFeatureOptionAt(BOOL full, DddStream* model, DddStream* partner, const DddRecord* feature,
                        BOOL useDefault, WORD c, WORD* kind, DddRecord** option);

// The first option of the feature whose typed value equals the caller's
// value of type `valueType` (a DDD_TYPE_ or DDD_VALUE_SLOT) and
// `valueLength` bytes.
WORD DddFindOptionByValue(BOOL full, DddStream* model, DddStream* partner, const DddRecord* feature,
                          const void* value, WORD valueType, WORD valueLength, WORD* kind, DddRecord** option);

// Status 1 when a feature's options hold values of different types (an
// option's value is taken as its feature's one type by the settings), else
// 0. Text edit features (list kind 6: two length limits and the default
// text) are left out. ModelOpen refuses such a model.
WORD DddCheckOptionTypes(DddStream* model, DddStream* partner);

// DddCheckOptionTypes, answered from a verdict kept for byte-equal files
// when there is one (the last few checked; none is kept for a check that
// read a name from a module).
WORD DddCheckOptionTypesKept(DddStream* model, DddStream* partner);

// The record an option (kind 13 or 14) links to.
WORD DddOptionLinkedRecord(BOOL full, DddStream* model, DddStream* partner, const DddRecord* option,
                           DddRecord** record, WORD* kind);

// A kind 522 copy of the picture (kind 18 data block) of a feature or option:
// 2 when the picture key is 0; records of other kinds: 1.
WORD DddReadPicture(DddStream* model, DddStream* partner, const DddRecord* record, DddDataBlock** picture);

// Option info for option c of the setting (c = 0: the feature itself).
WORD DddGetOptionInfo(DddStream* model, DddStream* partner, WORD settingId, WORD c, DddOptionInfo** info);

// The name and a copy of the value of option c (`*length` may be null).
WORD DddOptionValueCopy(DddStream* model, DddStream* partner, WORD settingId, WORD c, LPWSTR* name,
                        void** value, WORD* type, WORD* length);

// The name of option c of a feature (c = 0: the feature's own name), read
// without reading whole records.
WORD DddReadOptionName(DddStream* model, DddStream* partner, WORD featureKind, WORD featureKey, WORD c,
                       LPWSTR* text);

// The name of the record at the stream's position (kinds 3..6, 10, 11, 13,
// 14); a zero length is status 2.
WORD DddReadRecordNameAt(DddStream* stream, WORD kind, LPWSTR* text);

// A copy of the name of the record DddFindFeature gives.
WORD DddFeatureText(DddStream* model, DddStream* partner, WORD settingId, const void* value, LPWSTR* text);

// --- Defaults ----------------------------------------------------------------

// The default option's value of a setting of class 3 or 4 (else 1), found
// without reading whole records. The value is a new block of at least 8
// zero-filled bytes (a text for type 6); `*length` (may be null) its length.
WORD DddReadDefaultValue(DddStream* model, DddStream* partner, WORD settingId, void** value, WORD* type,
                         WORD* length);

// DddReadDefaultValue with the model's locale adjustments (paper region for
// settings 8 and 1824, country values for 4356 and 4358).
WORD DddGetFeatureDefault(DddStream* model, DddStream* partner, WORD settingId, void** value, WORD* type,
                          WORD* length);

// The two capability words: table 26, and element 0 of table 39 for file
// versions 0x1600 and later (else 0).
void DddCapabilityWords(DddStream* model, DWORD words[2]);

// A capability value 0xFFFF00nn names bit nn of the two words; any other
// value is a mask tested against word 0.
BOOL DddTestCapability(const DWORD words[2], DWORD value);

// --- Accessors (each checks the record's kind) ---------------------------------

LPCWSTR DddRecordName(const DddRecord* record);
const DddPair* DddListFirstPair(const DddRecord* record);
const DddPair* DddListSecondPair(const DddRecord* record);
WORD DddListItem(const DddRecord* record, WORD n, WORD* item);
WORD DddListValue(const DddRecord* record, WORD n, WORD* value);
WORD DddListDeviceCode(const DddRecord* record, WORD* code);
WORD DddListFlag(const DddRecord* record, BYTE* flag);
const DddPair* DddPaperSize(const DddRecord* record);             // A1
const DddPair* DddPaperArea(const DddRecord* record);             // A2
const DddPair* DddPaperPrintableArea(const DddRecord* record);    // B1
const DddPair* DddPaperPrintableLimit(const DddRecord* record);   // B2
WORD DddPaperMargins(const DddRecord* record, DddPair* leftTop, DddPair* rightBottom);
WORD DddPaperValue(const DddRecord* record);
WORD DddPaperRange(const DddRecord* record, BYTE* mode, DddPair* lower, DddPair* upper);
WORD DddRecordVersionedValue(const DddRecord* record, WORD* value);
WORD DddFontListString(const DddRecord* record, WORD n, LPCWSTR* text);
const BYTE* DddRecordLink(const DddRecord* record);
DWORD DddFontRecordSize(const DddRecord* record);
WORD DddCommandCount(const DddRecord* record, WORD* count);
WORD DddCommandItem(const DddRecord* record, WORD n, WORD* length, WORD* type, const void** value);
LPCWSTR DddTemplateText(const DddRecord* record);
LPCWSTR DddTemplateText2(const DddRecord* record);
WORD DddReadByteField(const DddRecord* record, BYTE* value);
WORD DddKind21Count(const DddRecord* record, WORD* count);
WORD DddKind21Item(const DddRecord* record, WORD n, WORD* id, WORD* length, WORD* type, const void** value);
WORD DddItemString(const DddRecord* record, WORD n, LPCWSTR* text);

// The position (triple a, b) of a kind 9 record and its kind 12 picture
// (full read; free it with DddFreeRecord).
WORD DddReadLinkedRecords(DddStream* model, DddStream* partner, const DddRecord* record, SHORT* x, SHORT* y,
                          DddPictureRecord** picture);

// Values P and Q and the kind 12 picture named by table 1.
WORD DddReadPair(DddStream* model, DddStream* partner, SHORT* p, SHORT* q, DddPictureRecord** picture);

// --- Other services ------------------------------------------------------------

// For ids 4097..4128 the mask 1 << (id - 4097), else 0.
DWORD DddSettingBit(WORD settingId);

// 0 when the id lies in 4097..4360, has a bit and that bit is set in table
// 12; 1 otherwise.
WORD DddOptionBitClear(DddStream* model, DddStream* partner, WORD settingId);

// Expands a typed value of type 128 (a reference to a kind 20 value table).
WORD DddExpandTableValue(DddStream* model, DddTypedValue* value);

// Frees a record with the release routine of `kind` (-1: the kind stored in
// the record): 1 when freed; 0 for null or a record of another kind.
BOOL DddFreeRecord(DddRecord* record, int kind);
