// The device attribute library bound by name for every single call: each
// wrapper loads the kept library path, looks its export up, calls it and
// frees the library again (the library keeps itself loaded between
// QVZADC_OpenDevice and the end of its close thread, so a context outlives
// the wrapper calls). The loader entry points come from KERNEL32.
#pragma once

#include <windows.h>

// The longest devattr path kept, in bytes without the terminator.
#define DEVATTR_PATH_MAX 259

// The first path given is kept for the process: 1 for it and for a later
// call with the same path, 0 for another path, none, or a path too long.
BOOL SetDevAttrDllName(LPCSTR path);

// Each wrapper answers the export's status, or 1 when the library or the
// export cannot be had (DevAttrOpenDevice: null).
LPVOID DevAttrOpenDevice(LPCSTR addressLibrary, LPCSTR optionLibrary);
LONG DevAttrCloseDevice(LPVOID context);
LONG DevAttrSelectDevice(LPVOID context, HWND window, LPCSTR portName, LPCSTR modelName, LPCSTR oidFilter);
LONG DevAttrSetAttribute(LPVOID context, LPCSTR name, LPCVOID value);
LONG DevAttrGetValueBoolean(LPVOID context, LPCSTR name, WORD index, DWORD* value);
LONG DevAttrGetValueInteger(LPVOID context, LPCSTR name, WORD index, LONG* value);
LONG DevAttrGetValueUInteger(LPVOID context, LPCSTR name, WORD index, DWORD* value);
// `value` holds 256 bytes.
LONG DevAttrGetValueString(LPVOID context, LPCSTR name, WORD index, LPSTR value);

// The six texts one device context is opened with (each its own block).
struct DevAttrParams {
  LPSTR portName;
  LPSTR modelName;
  LPSTR devattrPath;     // the driver directory and the model's devattr file name
  LPSTR addressLibrary;  // the port address resolver
  LPSTR optionLibrary;   // the device option query library
  LPSTR oidFilter;       // the model's object identifier filter
};

struct ModelHandle;
DevAttrParams* BuildDevAttrParams(ModelHandle* model, LPCWSTR portName, LPCWSTR modelName);
void FreeDevAttrParams(DevAttrParams* params);

// Modes of a session: read the options, or find the address only.
#define DEVATTR_MODE_OPTIONS 1
#define DEVATTR_MODE_ADDRESS 2
// Opens a device context, sets the language and mode (and in mode 2 the try
// address) and selects the device; null on any failure (the context is
// closed again).
LPVOID DevAttrOpenSession(HWND window, const DevAttrParams* params, WORD mode, LPCWSTR tryAddress);

// Attribute kinds.
#define DEVATTR_KIND_BOOLEAN 1
#define DEVATTR_KIND_INTEGER 4
#define DEVATTR_KIND_UINTEGER 5
#define DEVATTR_KIND_TEXT 6
#define DEVATTR_TEXT_CHARS 256

// Reads one attribute: with `printer` from the language monitor's printer
// data, else from the device context. `out` is a LONG for kinds 1, 4 and 5
// and a text of DEVATTR_TEXT_CHARS units for kind 6. 1 read, 0 not.
BOOL DevAttrQueryValue(int kind, HANDLE printer, LPVOID device, LPCWSTR name, WORD index, LPVOID out);
