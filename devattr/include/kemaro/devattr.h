// devattr: the device attribute library. Through it the driver's user
// interface learns which printer stands behind a printer port and which
// options that printer has installed. A caller opens a device context, sets
// attributes, selects the device of a port, reads option values of the
// selected device and closes the context. Texts are ANSI.
//
// Callers load the library by name (LoadLibraryA("devattr.dll")) and bind
// these exports with GetProcAddress.
#pragma once

#include "win/types.h"

// The result of every export.
enum QVZADCStatus : int {
  kQVZADCSuccess = 0,
  kQVZADCFailure = 1,           // general error
  kQVZADCInvalidArgument = 2,   // a required pointer is NULL, or the context is not live
  kQVZADCNotSupported = 3,      // an unknown attribute name, or an option the device does not have
  kQVZADCCancelled = 4,         // a wait was cancelled by the user
  kQVZADCNoTransport = 5,       // no usable network transport
  kQVZADCOutOfMemory = 6,
  kQVZADCNoDevice = 7,          // no device is selected
};

// Attribute names of QVZADC_SetAttribute, with what the value points to.
#define QVZADC_ATTR_LANGID "_QVZADC_LangId"                      // 16-bit language id
#define QVZADC_ATTR_WIZARD_TIME_LIMIT "_QVZADC_WizardTimeLimit"  // 32-bit seconds, 0: no limit
#define QVZADC_ATTR_FIND_TIMEOUT "_QVZADC_FindTimeout"           // 32-bit seconds
#define QVZADC_ATTR_FIND_RETRIES "_QVZADC_FindRetries"           // 32-bit count
#define QVZADC_ATTR_DEVICE_TIMEOUT "_QVZADC_DeviceTimeout"       // 32-bit seconds
#define QVZADC_ATTR_DEVICE_RETRIES "_QVZADC_DeviceRetries"       // 32-bit count
#define QVZADC_ATTR_MODE "_QVZADC_Mode"                          // 16-bit: 1 read options, 2 address only
#define QVZADC_ATTR_TRY_ADDRESS "_QVZADC_EWSTryAddress"          // text, at most 31 characters kept
#define QVZADC_ATTR_COMMUNITY "_QVZADC_Community"                // text, at most 32 characters kept

// Names QVZADC_GetValueString answers itself; every other name is an option
// name of the option query library.
#define QVZADC_VALUE_NETWORK_ADDRESS "_QVZADC_NetworkAddress"  // the selected device's address
#define QVZADC_VALUE_DEVICE_NAME "_QVZADC_DeviceName"          // the selected device's name
// QVZADC_ATTR_COMMUNITY: the community in use

constexpr size_t kQVZADCStringBytes = 256;  // the out buffer of QVZADC_GetValueString

KEMARO_API void* QVZADC_OpenDevice(const char* addressLibraryName, const char* optionLibraryName);
KEMARO_API int QVZADC_SetAttribute(void* context, const char* name, const void* value);
KEMARO_API int QVZADC_SelectDevice(void* context, HWND parent, const char* portName, const char* modelName,
                                   const char* oidFilter);
KEMARO_API int QVZADC_GetValueBoolean(void* context, const char* name, unsigned index, bool* out);
KEMARO_API int QVZADC_GetValueInteger(void* context, const char* name, unsigned index, LONG* out);
KEMARO_API int QVZADC_GetValueUInteger(void* context, const char* name, unsigned index, ULONG* out);
KEMARO_API int QVZADC_GetValueString(void* context, const char* name, unsigned index, char* out /* 256 */);
KEMARO_API int QVZADC_CloseDevice(void* context);

typedef void* (*PFN_QVZADC_OpenDevice)(const char*, const char*);
typedef int (*PFN_QVZADC_SetAttribute)(void*, const char*, const void*);
typedef int (*PFN_QVZADC_SelectDevice)(void*, HWND, const char*, const char*, const char*);
typedef int (*PFN_QVZADC_GetValueBoolean)(void*, const char*, unsigned, bool*);
typedef int (*PFN_QVZADC_GetValueInteger)(void*, const char*, unsigned, LONG*);
typedef int (*PFN_QVZADC_GetValueUInteger)(void*, const char*, unsigned, ULONG*);
typedef int (*PFN_QVZADC_GetValueString)(void*, const char*, unsigned, char*);
typedef int (*PFN_QVZADC_CloseDevice)(void*);
