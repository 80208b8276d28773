// The device information query: asks the printer (through the device
// attribute library `devattr`, bound by name for every call) or, on a local
// bidirectional port, the port's language monitor (printer data values named
// "LM_" + attribute) which options are installed and which paper lies in
// each input tray, and turns the values into setting values by the model
// database's rules (record kinds 22, 5, 23, 10 and 19). Also the printer web
// page link and the status utility of the paper page's button 3831.
//
// Everything runs on the calling (UI) thread. Results, texts and arrays come
// from GlobalAlloc and are freed with the functions named below.
#pragma once

#include <windows.h>

struct ModelHandle;
struct CallbackContext;

// ---- Result records -------------------------------------------------------

// Setting value types the query produces (as the settings use them).
#define DQ_TYPE_BOOL 1
#define DQ_TYPE_INT16 2
#define DQ_TYPE_UINT16 3
#define DQ_TYPE_INT32 4
#define DQ_TYPE_UINT32 5
#define DQ_TYPE_TEXT 6

// One setting value: for type 6 `value.text` is an owned UTF-16 text and
// `length` its byte length with the terminator; any other type lies in the
// low bytes of `value.bytes` (`length` bytes). A record with setting 0 is
// empty and is passed over.
struct TypedSettingValue {
  WORD settingId;
  WORD valueType;
  DWORD length;
  union {
    BYTE bytes[8];
    LPWSTR text;
    LONG number;
  } value;
};
static_assert(sizeof(TypedSettingValue) == 16, "TypedSettingValue is 16 bytes");

// What one query found. `address` is setting 8209 (type 6, the address
// text), null on a local bidirectional port. `options` are the values of
// rules of apply mode 3 (to be applied through the conflict checker);
// `trays` six records per reported tray (size, width, length, feed
// direction, paper type and, for a user paper type, its name; unused ones
// have setting 0); `directOptions` the values of every other rule (written
// directly).
struct DeviceQueryResult {
  TypedSettingValue* address;
  DWORD optionCount;
  TypedSettingValue* options;
  DWORD trayCount;
  TypedSettingValue* trays;
  DWORD directCount;
  TypedSettingValue* directOptions;
};

// Kinds of FreeTypedSettingValues: 0 and 2 free the texts of type 6 records
// with the array; any other kind only the array.
#define DQ_FREE_WITH_TEXTS 0
#define DQ_FREE_ARRAY_ONLY 1
#define DQ_FREE_TRAYS 2
void FreeTypedSettingValues(LONG kind, DWORD count, TypedSettingValue* records);
// Frees the address text, the arrays and every text in them, and the result.
void FreeDeviceQueryResult(DeviceQueryResult* result);

// ---- User paper sizes -----------------------------------------------------

#define DQ_USER_PAPER_SLOTS 20
#define DQ_USER_PAPER_NAME_CHARS 33

// One user paper size as the tray matching takes it (tenths of a
// millimetre).
struct UserPaperEntry {
  WORD code;
  LONG width;
  LONG height;
};

// `*slot` 0 with no outputs: `*slot` becomes 20, answer 1. Slots 1 to 20:
// the slot's paper code and its width, height and name (name: at least
// DQ_USER_PAPER_NAME_CHARS characters, may be null) from the settings
// buffer and printer data block; 1 when all three read.
BOOL GetUserPaperEntry(DWORD* slot, LPBYTE settings, LPBYTE printerData, WORD* code, LONG* width, LONG* height,
                       LPWSTR name);

// ---- Trays ----------------------------------------------------------------

// The five trays' settings by paper source value (1, 269, 3, 270, 271 are
// trays 0 to 4): paper size 6145 + k, feed direction 6160 + k, paper type
// 6175 + k, width 6190 + k, length 6205 + k. 0 for any other source.
struct TrayPictureIds {
  WORD source;
  WORD size;
  WORD direction;
  WORD type;
  WORD width;
  WORD length;
};
BOOL GetPaperSourcePictureIds(LONG source, TrayPictureIds* ids);

// ---- The query ------------------------------------------------------------

// 1 when the printer's port is LPT1:, LPT2:, LPT3: or starts with "USB" and
// its bidirectional support (PRINTER_ATTRIBUTE_ENABLE_BIDI) is on.
BOOL IsLocalBidiPort(HANDLE printer);

// Asks the device of `window`'s sheet. Null when devattr (or one of its
// exports) is missing, the device cannot be selected, or a value list
// cannot be made; the caller then changes nothing.
DeviceQueryResult* QueryDeviceInformation(HWND window, ModelHandle* model, LPCWSTR portName, LPCWSTR modelName,
                                          DWORD userPaperCount, const UserPaperEntry* userPapers);

// The printer's network address (mode 2: address only) into `address` (256
// characters); `tryAddress` (from setting 8209) is tried when the port gives
// none. 1 when an address was read.
BOOL QueryDeviceNetworkAddress(HWND window, ModelHandle* model, LPCWSTR portName, LPCWSTR modelName,
                               LPCWSTR tryAddress, LPWSTR address);

// Rules from device values: the two option lists (counts and arrays out;
// both empty without rules) and the tray records. `printer` non-null: the
// language monitor's values; else `device`, a devattr context. 0 on failure.
BOOL MapDeviceOptions(HANDLE printer, LPVOID device, ModelHandle* model, DWORD* optionCount,
                      TypedSettingValue** options, DWORD* directCount, TypedSettingValue** directOptions);
BOOL MapTrayMedia(HANDLE printer, LPVOID device, ModelHandle* model, DWORD userPaperCount,
                  const UserPaperEntry* userPapers, DWORD optionCount, const TypedSettingValue* options,
                  DWORD* trayCount, TypedSettingValue** trays);

// ---- Printer web page link ------------------------------------------------

// Button 3831 of the paper page: the status utility on a local
// bidirectional port, else the printer's web page "http://<address>/" in
// the default browser. 1 opened or started, 0 not.
BOOL OpenPrinterWebPage(CallbackContext* context);
// Starts the registered status utility with the arguments "/L:" and the
// printer name (one argument). 1 started, 0 not (no utility registered).
BOOL LaunchStatusUtility(CallbackContext* context);
