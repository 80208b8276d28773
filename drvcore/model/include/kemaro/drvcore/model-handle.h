// The model handle: the opened model database of a printer, its partner
// file and the rules of its preset file, and the queries the settings model,
// the user interface and the rendering library ask of it.
//
// Every query that takes an `error` out-parameter writes a query error code
// (MODEL_ERROR_*): the reader's status 2 becomes 2, 4 becomes 3, any other
// failure 1. Texts and blocks handed out come from GlobalAlloc and are freed
// with GlobalFree (or DddFreeBuffer) unless a release function is named.
//
// A handle is used by one thread at a time.
#pragma once

#include <windows.h>

#include <kemaro/drvcore/ddd-records.h>

struct PresetRuleList;

// Allocated zero-filled; owned by whoever opened it.
struct ModelHandle {
  DddStream* model;          // the model database stream
  DddStream* partner;        // the partner stream (empty for a model without one)
  PresetRuleList* presets;   // the preset file's rules, or null
  // Set for a handle of ModelHandleFromStreams: its streams are copies that
  // share the files of the rendering library's own streams, so ModelClose
  // leaves those files alone.
  BOOL borrowed;
};

// Query error codes.
#define MODEL_ERROR_NONE 0
#define MODEL_ERROR_FAILED 1     // bad argument, unreadable record, no handle
#define MODEL_ERROR_NOT_FOUND 2  // no feature, option or paper
#define MODEL_ERROR_NO_MEMORY 3

// ---- Handle -------------------------------------------------------------------

// A handle with two empty stream objects, or null (nothing left allocated).
ModelHandle* ModelHandleAlloc();

// Frees the two stream objects, the preset rule list and the handle; does
// not close the files.
void ModelHandleFree(ModelHandle* handle);

// The driver's data file path (DRIVER_INFO_2), in a new block, or null.
LPWSTR GetDriverDataFile(HANDLE hPrinter);

// Opens the printer's model: its data file (a model database, extension
// DDD), the partner file and the preset rules. Null when the data file
// cannot be found, has another extension or cannot be read, and when a
// feature of the model has options of different value types.
ModelHandle* ModelOpen(HANDLE hPrinter);

// Closes both files and frees the handle: 1 when both files were open, else
// 0 (a model without a partner file gives 0). Null: 0.
BOOL ModelClose(ModelHandle* handle);

// A new handle whose streams are copies of the given ones: they share the
// file images and the string pool with the originals. Released with
// ModelHandleFree only, never with ModelClose; its preset rule list stays
// empty. Null for a null model stream or no memory.
ModelHandle* ModelHandleFromStreams(const DddStream* model, const DddStream* partner);

// ---- Values and features ----------------------------------------------------------

// The model default of a setting (DddGetFeatureDefault with its locale
// adjustments). A text (type 6) is an allocated LPWSTR in `*value`, freed
// with ModelFreeValue; any other value is a 32-bit number (byte and 16-bit
// values in its low bits). Failure: 0 with `*value` 0 and the error code.
BOOL ModelGetDefaultValue(ModelHandle* handle, WORD settingId, ULONG_PTR* value, WORD* type, WORD* error);

// 1 when type 6 and the text was freed, or when the type is not 6; 0 for a
// null value of type 6.
BOOL ModelFreeValue(ULONG_PTR value, WORD type);

// The feature record of a setting (full read): its list kind, option count
// and name (pointing into the record). Release the record with
// ModelReleaseRecord.
BOOL ModelGetFeature(ModelHandle* handle, WORD settingId, WORD* listKind, WORD* optionCount, LPCWSTR* name,
                     DddRecord** feature, WORD* error);

// Option info of option c of the setting (c = 0: the feature itself).
BOOL ModelGetOption(ModelHandle* handle, WORD settingId, WORD c, DddOptionInfo** info, WORD* error);

// Frees `*info` and empties the pointer: 1 when released or already null.
BOOL ModelReleaseOption(DddOptionInfo** info);

// The parts of an option info; each output may be null. `*value` points at
// the value (for type 6 the text itself), or is null when there is none;
// `*picture` is the option's packed DIB block, or null.
BOOL ModelOptionInfo(const DddOptionInfo* info, const void** value, LPCWSTR* name, WORD* valueType,
                     const DddDataBlock** picture);

// 1 when the model has a record for the setting and value (for a feature:
// an option with an equal value). `value` points at the value as the
// options are compared, by their own type: an 8-byte value slot holding a
// number in its low bytes is right for every number type; for type 6 it is
// the text itself. The same holds for the other queries taking a value.
BOOL ModelHasOptionValue(ModelHandle* handle, WORD settingId, const void* value);

// Table 4 (0 when absent).
WORD ModelMaxCopies(ModelHandle* handle);

// 1 when the record was freed by its own kind, else 0.
BOOL ModelReleaseRecord(DddRecord* record);

// A copy of the header's model name, or null with error 1, 2 or 3.
LPWSTR ModelGetModelName(ModelHandle* handle, WORD* error);

// Colour kind (table 5): 0xFFFF for 0 or absent, 2 colour, 1 any other.
#define MODEL_COLOR_UNKNOWN 0xFFFF
#define MODEL_COLOR_MONO 1
#define MODEL_COLOR_COLOR 2
WORD ModelColorKind(ModelHandle* handle);

// Table 7 as a byte, -1 when it cannot be read.
int ModelFieldSetSelector(ModelHandle* handle);

// Job control kind (table 23): 1 for 0 or absent, 2 for 1, 0 otherwise.
// Kind 2 means the job header carries the TJCL job attributes and the fax
// destination lines.
WORD ModelJobControlKind(DddStream* model);

// ---- Capability flags -----------------------------------------------------------------

// Word 0 is table 26; word 1 is element 0 of table 39, read only from file
// version 0x1600 on when the table has an element (else 0).
struct CapabilityFlags {
  DWORD words[2];
};

// A capability value 0xFFFF00nn names bit nn (0..31 of word 0, 32..63 of
// word 1); any other value is a mask tested against word 0.
#define MODEL_CAPABILITY_BIT(n) (0xFFFF0000u | (n))

BOOL ModelGetCapabilityFlags(DddStream* model, CapabilityFlags* flags);
BOOL TestCapabilityFlag(const CapabilityFlags* flags, DWORD value);
// TestCapabilityFlag on freshly read flags; 0 for a null stream.
BOOL ModelHasCapability(DddStream* model, DWORD value);

// ---- Companion files and registry paths --------------------------------------------------

// Companion file kinds: 0..5 element 0 of tables 17..22, 6..13 elements 0..7
// of table 36.
#define MODEL_FILE_COLOR_DATA 1       // handed to the colour engine
#define MODEL_FILE_USER_MODE_DRIVER 2 // printer data "SPLUserModePrinterDriver"
#define MODEL_FILE_JOB_OWNER 3        // jobstamp32
#define MODEL_FILE_COLOR_ENGINE 4
#define MODEL_FILE_DEVICE_ATTRIBUTES 6  // devattr
#define MODEL_FILE_PORT_RESOLVER 7      // portaddr32
#define MODEL_FILE_OPTION_QUERY 8       // snmpopt3

// The file name (no directory) of a companion file kind, in a new text.
// Another kind is status 1; a name that is not a plain file name (it holds
// a directory, a drive or "..") is status 1 too, so that the callers'
// joined paths stay inside the driver directory.
WORD DddReadFileName(DddStream* model, WORD kind, LPWSTR* text);

// which 0: table 30 (the driver's key under HKEY_LOCAL_MACHINE); which 1:
// table 33 (the per-user stores' base under HKEY_CURRENT_USER); another
// value is status 1.
#define MODEL_REGISTRY_MACHINE_KEY 0
#define MODEL_REGISTRY_USER_BASE 1
WORD DddReadRegistryPath(DddStream* model, WORD which, LPWSTR* text);

// ---- Papers ------------------------------------------------------------------------------

// In: mode 1 the paper code; mode 2 width and length; mode 3 a paper name.
#define PAPER_QUERY_CODE 1
#define PAPER_QUERY_SIZE 2
#define PAPER_QUERY_NAME 3
struct PaperQuery {
  WORD paperCode;
  WORD width;   // tenths of a millimetre
  WORD length;
  LPCWSTR name;
};

// Out: the key, the smallest size pair (A1) and a copy of the name.
struct PaperMatch {
  WORD paperCode;
  WORD width;
  WORD length;
  LPWSTR name;  // freed by FreePaperMatch
};

// A default value in a new block (DddGetFeatureDefault's), freed by the
// caller with GlobalFree.
BOOL ModelGetDefaultRaw(ModelHandle* handle, WORD settingId, void** value, WORD* error);

// The record that the setting's option with that value links to (for paper
// sizes the paper record), or null. The caller frees it (ModelReleaseRecord).
// `value` is an 8-byte value slot (zero-filled past the number), or for a
// feature of texts a UTF-16 text, as for DddFindFeature.
DddRecord* ModelGetLinkedRecord(ModelHandle* handle, WORD settingId, const void* value, WORD* linkedKind,
                                WORD* error);

// A1 and A2 of the paper that the option with that value links to; any
// output may be null.
BOOL ModelGetPaperSize(ModelHandle* handle, WORD settingId, const void* value, WORD* width1, WORD* length1,
                       WORD* width2, WORD* length2, WORD* error);

// A1 of the paper that the setting's default option links to.
BOOL ModelGetDefaultPaperSize(ModelHandle* handle, WORD settingId, WORD* width, WORD* length, WORD* error);

// A copy of that paper's name, or null.
LPWSTR ModelGetDefaultPaperName(ModelHandle* handle, WORD settingId, WORD* error);

// Walks the options of the setting's feature in order and compares each
// option's paper with the query; the first match fills `match`. 1 found, 0
// not found (error 2) or failure.
BOOL ModelFindPaper(ModelHandle* handle, WORD settingId, WORD mode, const PaperQuery* query, PaperMatch* match,
                    WORD* error);

// 1 when two sizes are the same within 10 units (1 mm) in each dimension,
// compared crosswise when their orientations differ (or one is square).
BOOL PaperSizeMatches(int width1, int length1, int width2, int length2);

void FreePaperMatch(PaperMatch* match);
