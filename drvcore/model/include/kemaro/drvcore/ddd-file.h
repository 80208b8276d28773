// The model database file (extension DDD) and its partner file: the stream
// through which both are read, the string storage, the numbered tables, the
// directory with its per-kind record indexes, and the file version gates.
//
// Both files are outside input. The whole file is copied into memory when it
// is loaded, and every read below is checked against the size of that image:
// a short, truncated or self-contradicting file gives a failed read (status
// DDD_ERROR), never a read beyond the image.
//
// Byte order: every 16- and 32-bit field is little-endian, except the file
// version in the header (offset 92), which is big-endian.
//
// Every block the reader hands out (texts, arrays, records) comes from
// GlobalAlloc, zero-filled; texts and arrays are freed with DddFreeBuffer (or
// GlobalFree), records with DddFreeRecord (ddd-records.h).
//
// One model database must not be read from two threads at once: the streams
// carry a read position and the pool its in-use flags.
#pragma once

#include <windows.h>

// Statuses of the reader (16-bit).
#define DDD_OK 0
#define DDD_ERROR 1      // bad argument, file not open, bad format, refused
#define DDD_NOT_FOUND 2  // no such key, number or table entry; past the end
#define DDD_NO_MEMORY 4

// Roles of a stream, and the file selector of a kind index entry.
#define DDD_ROLE_MODEL 2    // the model database
#define DDD_ROLE_PARTNER 1  // its partner file
#define DDD_SELECT_MODEL 2  // selector 2: the record lies in the model database;
                            // any other value: in the partner file

// Header layout (the same in the model database and the partner file).
#define DDD_HEADER_TEXT_OFFSET 0
#define DDD_HEADER_TEXT_SIZE 64
#define DDD_HEADER_VERSION_TEXT_OFFSET 64
#define DDD_HEADER_VERSION_TEXT_SIZE 24
#define DDD_HEADER_FILE_VERSION_OFFSET 92
#define DDD_HEADER_MODEL_NAME_OFFSET 96
#define DDD_HEADER_MODEL_NAME_SIZE 64
#define DDD_HEADER_PARTNER_OFFSET 160
#define DDD_HEADER_PARTNER_SIZE 64
#define DDD_TABLES_OFFSET 224
#define DDD_TABLE_COUNT 40  // tables 0..39

// Numbered tables with a meaning of their own.
#define DDD_TABLE_LENGTH 0             // uint32 L: bytes of tables 1..39
#define DDD_TABLE_PICTURE_KEY 1        // key of the model's kind 12 picture
#define DDD_TABLE_PJL_BUDGET 2         // uint32 of the PJL header builder
#define DDD_TABLE_MAX_COPIES 4
#define DDD_TABLE_COLOR_KIND 5         // 1 monochrome, 2 colour
#define DDD_TABLE_FIELD_SET 7
#define DDD_TABLE_OPTION_BITS 12       // bit n: setting 4097 + n
#define DDD_TABLE_COLOR_PROFILE 13
#define DDD_TABLE_PRINT_RATE 16        // pages per minute
#define DDD_TABLE_FILES 17             // 17..22: companion files of kinds 0..5
#define DDD_TABLE_JOB_CONTROL 23
#define DDD_TABLE_PJL_VALUE1 24
#define DDD_TABLE_PJL_VALUE2 25
#define DDD_TABLE_CAPABILITIES 26      // capability word 0
#define DDD_TABLE_DOCUMENT 29
#define DDD_TABLE_MACHINE_KEY 30       // the driver's HKEY_LOCAL_MACHINE key
#define DDD_TABLE_PRODUCT 31
#define DDD_TABLE_NOTE 32
#define DDD_TABLE_USER_KEY 33          // HKEY_CURRENT_USER base of the per-user stores
#define DDD_TABLE_RESOURCE_MODULES 35  // element 0 = module 1
#define DDD_TABLE_MORE_FILES 36        // companion files of kinds 6..13
#define DDD_TABLE_OID_FILTER 37
#define DDD_TABLE_TITLE 38
#define DDD_TABLE_CAPABILITIES2 39     // element 0: capability word 1 (0x1600 on)

// The directory: a uint32 and a uint16 the reader skips, then one 7-byte entry
// per record kind in the order of DddDirectoryKinds().
#define DDD_DIRECTORY_SKIP 6
#define DDD_DIRECTORY_ENTRY_SIZE 7
#define DDD_DIRECTORY_KINDS 21
#define DDD_INDEX_ENTRY_SIZE 7

// File versions and what they switch on.
#define DDD_VERSION_FONT_VALUE 0x100       // kind 11 value H
#define DDD_VERSION_SUPPORT_BYTE 0x200     // kinds 5/6 support byte, kind 10 range, kind 19
#define DDD_VERSION_KIND21 0x300           // kind 21 accessors
#define DDD_VERSION_SECOND_NAME 0x400      // second names, kind 11 attribute list
#define DDD_VERSION_TRAILING_VALUE 0x500   // trailing uint16 of kinds 10 and 15
#define DDD_VERSION_KIND22_VALUE 0x1000    // kind 22 value V
#define DDD_VERSION_TABLE39 0x1600         // table 39 (second capability word)

// The text slots of a pool; a slot buffer holds at least this many bytes.
#define DDD_STRING_SLOTS 4
#define DDD_STRING_SLOT_MIN 1024
// Resource strings are loaded with at most this many characters.
#define DDD_RESOURCE_STRING_CHARS 511
// The partner path is joined in a buffer of this many UTF-16 units.
#define DDD_PARTNER_PATH_CHARS 264
// A resource module path (driver directory + name) has at most this many
// characters.
#define DDD_MODULE_PATH_CHARS 259

struct DddStringSlot {
  DWORD capacity;  // bytes of the buffer
  BYTE* buffer;
  BOOL inUse;
};

// Created with the model database's stream and shared with its partner.
struct DddStringPool {
  DddStringSlot slots[DDD_STRING_SLOTS];
  BOOL resourceRefsEnabled;  // 1 at creation; 0 once module 1 failed to load
  HMODULE resourceModule1;   // loaded on first use, freed with the pool
};

// The stream object of one open file. Zero-filled means empty; the owner
// (the model handle, or the rendering DLL's PDEV) allocates it.
struct DddStream {
  const void* openMarker;   // non-null while a file is loaded
  BYTE* image;              // the whole file
  DWORD imageSize;
  DWORD position;           // offset of the next read
  WORD role;                // DDD_ROLE_MODEL or DDD_ROLE_PARTNER
  DWORD fileVersion;        // from the file's own header
  DddStream* modelStream;   // partner only: the model database's stream
  DddStringPool* pool;      // shared: the partner uses the model database's pool
  BOOL poolOwner;           // 1 for the stream that created the pool
};
// The rendering DLL keeps its two streams in 72-byte blocks of its PDEV.
static_assert(sizeof(DddStream) <= 72, "DddStream must fit the PDEV's stream blocks");

// --- Files ---------------------------------------------------------------

// Opens the model database at `path` (its extension must be DDD, any case)
// into `model` and, when its header names one, the partner file in the same
// directory into `partner`. Both are empty objects owned by the caller.
// Nothing stays open on failure.
WORD DddOpenFiles(LPCWSTR path, DddStream* model, DddStream* partner);

// Closes the partner, then the model database: 1 when either was not open,
// else 0.
WORD DddCloseFiles(DddStream* model, DddStream* partner);

// Copies the whole file into a new block (position 0). With `model` null a
// new string pool is created (the stream becomes the model database); else
// the stream is linked to `model` and shares its pool.
WORD DddLoadFile(LPCWSTR path, DddStream* stream, DddStream* model);

// Frees the image and empties the stream: 1 when it was not open, else 0.
// The pool owner also frees the pool (its slot buffers and resource module 1).
WORD DddCloseFile(DddStream* stream);

// The file version of the model database a stream belongs to: its own for
// the model database, the model database's for its partner file, 0 for null.
// Version-gated fields of records are answered by it (each record keeps it
// as `modelVersion`), so every open model is read at its own version.
DWORD DddModelFileVersion(const DddStream* stream);

// a << 24 | b << 16 | c.
DWORD DddPackVersion(DWORD a, DWORD b, DWORD c);

// Parses a header version text ("prefix:a.b.c"; a, b <= 255, c <= 65535):
// 1 with the triple, 0 for a text without a colon, a missing number or a
// number out of range.
BOOL DddParseVersionText(LPCWSTR text, BYTE* a, BYTE* b, WORD* c);

// True for a plain file name: not empty, no directory separators, no drive
// colon, not "." or "..". Names that the model database gives (partner file,
// resource modules, companion files) must pass before they are joined to the
// driver directory.
BOOL DddIsPlainFileName(LPCWSTR name);

// --- Primitives ------------------------------------------------------------

// Mode 1 moves the position by `value`, any other mode sets it to `value`.
// A position outside 0..image size is refused (status 1, position unchanged).
WORD DddSeek(DddStream* stream, int mode, LONG value);

// Copies `n` bytes from the position and advances it. n = 0, a null
// destination or fewer than n bytes left: status 1 (nothing copied).
WORD DddRead(DddStream* stream, void* destination, DWORD n);

// Little-endian reads at the position.
WORD DddReadByte(DddStream* stream, BYTE* value);
WORD DddReadWord(DddStream* stream, WORD* value);
WORD DddReadDword(DddStream* stream, DWORD* value);

// --- Tables ----------------------------------------------------------------

// Positions the stream at table t (at its stored count when it has one).
WORD DddTableSeek(DddStream* stream, WORD table);

// Copies element i of table t (s bytes, which must be the table's fixed
// element size) into `destination`. An index at or beyond the count copies
// the first element; an empty table is status 2.
WORD DddReadTableElement(DddStream* stream, WORD table, WORD elementSize, WORD index, void* destination);

// The element as a 32-bit value (little-endian, zero-extended); 0 on any
// failure.
DWORD DddReadItemValue(DddStream* stream, WORD table, WORD elementSize, WORD index);

// The whole table in a new block of count x s bytes.
WORD DddReadTableArray(DddStream* stream, WORD table, WORD elementSize, WORD* count, void** array);

// Element i of a table of stored strings, decoded (DddReadString). An index
// at or beyond the count is status 1.
WORD DddReadTableString(DddStream* stream, WORD table, WORD index, LPWSTR* text, WORD* byteLength);

// DddReadTableString's text, or null.
LPWSTR DddGetTableString(DddStream* stream, WORD table, WORD index);

// The count of table t (fixed or stored); 0 when the table is not found.
WORD DddTableCount(DddStream* stream, WORD table);

// --- Directory and kind indexes -------------------------------------------

// The kinds of the directory, in its fixed order (DDD_DIRECTORY_KINDS).
const WORD* DddDirectoryKinds();

// N of kind k's index; 0 when k has no index or it cannot be read.
WORD DddCountEntries(DddStream* stream, WORD kind);

// Leaves the position at the count of the kind's index. A kind outside the
// directory is status 2.
WORD DddSeekKindIndex(DddStream* stream, WORD kind);

// Finds a record through the model database's kind index, by key (`byKey`
// non-zero: the first entry with that key) or by number (1-based), and
// positions the selected stream at the record body. `*selector` (may be
// null) gets the entry's file selector, `*selected` (may be null) the
// stream. A record in the partner file when no partner is open: status 1.
WORD DddLocateRecord(BOOL byKey, DddStream* model, DddStream* partner, WORD kind, WORD keyOrNumber,
                     WORD* selector, DddStream** selected);

// c = 0: locates the feature of kind 3 or 4 with that key. Else reads the
// c-th option key of that feature and locates the option record (kind 13 for
// feature kind 3, 14 for kind 4) by number = that key. c above the option
// count: status 2.
WORD DddLocateOption(DddStream* model, DddStream* partner, WORD featureKind, WORD featureKey, WORD c,
                     WORD* selector, DddStream** selected);

// --- Stored strings ----------------------------------------------------------

// Decodes the n bytes at the position as a stored string (complemented ANSI
// text or a resource string reference through table 35) into a new UTF-16
// text; `*byteLength` = characters x 2 + 2. n = 0 is status 1.
WORD DddReadString(DddStream* stream, WORD n, LPWSTR* text, WORD* byteLength);

// Reads a uint16 length and, unless it is 0 (no text: null, length 0), the
// stored string of that length.
WORD DddReadName(DddStream* stream, LPWSTR* text, WORD* byteLength);

// A free slot of the stream's pool with room for at least max(n, 1024)
// bytes (marked in use), null when all slots are in use or memory ran out.
// DddReleaseStringSlot gives it back.
BYTE* DddTakeStringSlot(DddStream* stream, DWORD n);
void DddReleaseStringSlot(DddStream* stream, BYTE* slot);

// --- Typed values ------------------------------------------------------------

// Setting value types (and the extra types the reader knows).
#define DDD_TYPE_BOOL 1
#define DDD_TYPE_SHORT 2
#define DDD_TYPE_USHORT 3
#define DDD_TYPE_LONG 4
#define DDD_TYPE_ULONG 5
#define DDD_TYPE_TEXT 6
#define DDD_TYPE_FLOAT 7
#define DDD_TYPE_BYTE 8
#define DDD_TYPE_LOGFONT 9
#define DDD_TYPE_DWORD 10
#define DDD_TYPE_TABLE 128  // a reference to a kind 20 value table

// A typed value in memory. `value` is null for no value; it is allocated
// (`owned` 1) for types 1, 6 and 10 and points into the file image for any
// other type (valid only while the stream stays loaded). `count` is the
// number of elements: 1 for a plain value, the element count of an expanded
// value table, 0 without a value.
struct DddTypedValue {
  WORD type;
  WORD length;
  WORD count;
  void* value;
  BOOL owned;
};

// Reads {uint8 type, uint16 length, data} at the position.
WORD DddReadTypedValue(DddStream* stream, DddTypedValue* value);

// Frees an owned value and empties the typed value.
void DddReleaseTypedValue(DddTypedValue* value);

// Frees a block of the reader when it is not null: 1 when freed.
BOOL DddFreeBuffer(void* block);
