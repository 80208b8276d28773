// Stamps: texts the driver prints over pages. Users pick one of six built-in
// stamps or keep their own, per printer and per user, as 308-byte records in
// the printer's per-user key "Stamps" (one REG_BINARY value per stamp, named
// by the stamp's name; at most 32), with "Stamps\Others" holding "Stamp
// Version". The first open fills "Stamps" from the model's machine-wide key
// (the machine registry path followed by "Stamps" under HKEY_LOCAL_MACHINE)
// or, without one, from the built-in stamps.
//
// Registry value names match without regard to case, so stamp names do too
// wherever a name decides which value is written: a stamp cannot replace
// another (or a built-in one) by a name that differs only in case.
//
// Results are 16-bit codes (STAMP_*).
#pragma once

#include <windows.h>

struct ModelHandle;

// A stamp as stored, with the setting each field fills.
struct StampRecord {
  WCHAR name[33];   // 297: at most 32 characters
  WCHAR text[65];   // 299: at most 64 characters
  DWORD color;      // 301
  DWORD colorChoice;  // 300: the low 16 bits
  DWORD flag1287;   // bit setting 1287
  WORD frame;       // 302
  WORD position;    // 303
  DWORD flag1288;   // bit setting 1288
  LOGFONTW font;    // 304
};
static_assert(sizeof(StampRecord) == 308, "a stamp record is 308 bytes");
static_assert(offsetof(StampRecord, color) == 196 && offsetof(StampRecord, frame) == 208 &&
                  offsetof(StampRecord, flag1288) == 212 && offsetof(StampRecord, font) == 216,
              "stamp record fields sit at their offsets");

// A font of the built-in stamps: string ids of the resource module (numbers
// are read from their text as decimal integers) and fixed values.
struct StampFontDefinition {
  WORD heightId;
  WORD width;
  WORD escapementId;
  WORD orientationId;
  WORD weight;
  BYTE italic;
  BYTE underline;
  BYTE strikeOut;
  WORD charSetId;
  BYTE outPrecision;
  BYTE clipPrecision;
  BYTE quality;
  BYTE pitchAndFamily;
  WORD faceNameId;
};

struct StampDefinition {
  WORD nameId;
  WORD textId;
  DWORD color;
  DWORD colorChoice;
  DWORD flag1287;
  WORD frame;
  WORD position;
  DWORD flag1288;
  StampFontDefinition font;
};

#define BUILT_IN_STAMP_COUNT 6
#define MAX_USER_STAMPS 32
#define STAMP_VERSION_TEXT "0.01"

// Result codes.
#define STAMP_OK 1
#define STAMP_TAKEN 2          // StampExists: a built-in or stored name
#define STAMP_BUILT_IN 3       // FindStamp, DeleteStamp: a built-in name
#define STAMP_FULL 4           // 32 stamps are stored and the name is new
#define STAMP_NOT_STORED 6     // CompareStoredStamp: no stored record of the name
#define STAMP_DIFFERENT 7
#define STAMP_NO_KEY 8         // the per-user key cannot be opened or created
#define STAMP_ENUM_ERROR 9
#define STAMP_WRITE_FAILED 10
#define STAMP_DELETE_ERROR 11
#define STAMP_NO_ROOM 12       // the buffer is too small or absent
#define STAMP_NOT_FOUND 99     // no such stamp, no record place, no key path

// The default stamp and the six built-in stamps, in their order.
const StampDefinition& DefaultStampDefinition();
const StampDefinition* BuiltInStampDefinitions();

// Fills a record from a definition: an empty name or text becomes
// "Undefined"; the font through BuildStampFont.
void LoadBuiltInStamp(StampRecord* record, const StampDefinition* definition);
// A LOGFONTW from a font definition: width, weight, italic, underline,
// strike-out, precisions, quality and pitch and family copied; height,
// escapement, orientation and character set the decimal values of their
// strings; the face name its string (at most 31 characters), or "Undefined".
void BuildStampFont(LOGFONTW* font, const StampFontDefinition* definition);
// BuildStampFont of the default stamp font.
void DefaultStampFont(LOGFONTW* font);

// 1 when `name` is one of the six built-in names.
BOOL IsBuiltInStampName(LPCWSTR name);
// The six built-in names as a multi-string: with neither buffer nor count,
// `*size` gets its bytes (with the final terminator) and the result is 1;
// otherwise they are copied when `*size` is large enough (count 6, 1), else
// 12.
WORD ListBuiltInStampNames(LPWSTR buffer, WORD* count, DWORD* size);

// The per-user "Stamps" key (the caller closes it): 1, 8 when it could not
// be created, 99 without a key path.
WORD OpenUserStampKey(HKEY* key, HANDLE hPrinter, ModelHandle* model);
// The number of stored stamps: 1, 9 on an enumeration error, 99 without a
// count place, or the open result.
WORD CountUserStamps(HANDLE hPrinter, WORD* count, ModelHandle* model);
// The names in the stored records (at most 32), as a multi-string in
// enumeration order, copied while they fit; `*size` becomes the full size in
// bytes with the final terminator. 1 when all fitted, 12 when the buffer was
// too small or absent, 9 on an enumeration error; when the key cannot be
// opened, the built-in list.
WORD ListStampNames(HANDLE hPrinter, LPWSTR buffer, WORD* count, DWORD* size, ModelHandle* model);
// A stamp by name: no name gives the default stamp; `builtInOnly` the
// built-in stamp of that name, else the default. Otherwise the stored record
// of that name, or without a key the built-in stamp. 1 found, 99 not found
// or no record place, 9 enumeration error, 8 no key and not a built-in name.
WORD LoadStamp(HANDLE hPrinter, LPCWSTR name, StampRecord* record, BOOL builtInOnly, ModelHandle* model);
// 3 built-in name, 1 stored, 99 not stored or a null name, 8 no key, 9
// enumeration error.
WORD FindStamp(HANDLE hPrinter, LPCWSTR name, ModelHandle* model);
// 3 built-in name, 1 deleted, 99 not found or null name, 11 enumeration or
// deletion error, 8 no key.
WORD DeleteStamp(HANDLE hPrinter, LPCWSTR name, ModelHandle* model);
// Whether a new stamp may take the name: 1 free (also for a null name), 2
// taken (a built-in name, or a stored stamp of that name), 4 free but 32
// stamps are stored, 8 no key, 9 enumeration error.
WORD StampExists(HANDLE hPrinter, LPCWSTR name, ModelHandle* model);
// Stores the record under its own name: 1 stored, 4 refused (32 stored and
// the name is new), 10 write failed, 9 enumeration error, 8 no key, 99 no
// record or an empty name.
WORD SaveStamp(HANDLE hPrinter, const StampRecord* record, ModelHandle* model);
// Compares the record with the stored one of the same name (the font's
// quality aside): 1 equal, 7 different, 6 none stored, 9, 8, 99 as above.
WORD CompareStoredStamp(HANDLE hPrinter, const StampRecord* record, ModelHandle* model);
