// The interface of the USB update libraries romflash2k and romflash98: list
// the USB printers whose name holds one of the caller's model names, open
// one by name and serial number, write update data to its pipe, cancel a
// write from another thread, close. The firmware update tool binds these by
// name.
#pragma once

#include "windows.h"

#ifdef __cplusplus
#include <cstddef>
#endif

// The caller's list of model names (owned by the caller).
typedef struct ModelNameNode {
  char name[256];  // zero-terminated model name
  struct ModelNameNode* next;
} ModelNameNode;

// One listed device; the array and its strings belong to the library that
// made them and are given back with nUsbFreeDeviceName.
typedef struct PrinterInfoRecord {
  char* name;     // device name
  char* second;   // USB serial number (the device's instance id)
  char* version;  // always null from these libraries
} PrinterInfoRecord;

// What nUsbOpenDevice is given: a record whose first two fields are the
// device name and the serial number (a PrinterInfoRecord will do).
typedef struct UsbOpenTarget {
  const char* name;
  const char* second;
} UsbOpenTarget;

// The device handle block, made by nUsbOpenDevice, freed by nUsbCloseDevice.
typedef struct TransportHandle {
  LONG transportIndex;   // the caller's: left 0 by the library
  LONG cancelRequested;  // 1 after nUsbCancelUpdateDevice
  HANDLE pipe;           // the printer pipe (INVALID_HANDLE_VALUE when it could not be opened)
  OVERLAPPED overlapped; // every write and the vendor command; hEvent is the handle's own event
} TransportHandle;

#ifdef __cplusplus
static_assert(sizeof(ModelNameNode) == 264);
static_assert(sizeof(PrinterInfoRecord) == 24);
static_assert(sizeof(UsbOpenTarget) == 16);
static_assert(offsetof(TransportHandle, pipe) == 8);
static_assert(offsetof(TransportHandle, overlapped) == 16);
static_assert(sizeof(TransportHandle) == 48);
#endif

// Results of the exports whose names begin with n.
#define USB_TRANSFER_OK 0
#define USB_TRANSFER_CANCELLED 2
#define USB_TRANSFER_INVALID_ARGUMENT 3
#define USB_TRANSFER_FAILED 4  // device not found, or a write failed
#define USB_TRANSFER_NO_MEMORY 5

KEMARO_API int nUsbEnumDeviceName(int kind, int printersOnly, const ModelNameNode* models, PrinterInfoRecord** records,
                                  int* count);
KEMARO_API int nUsbFreeDeviceName(PrinterInfoRecord* records, int count);
KEMARO_API int nUsbOpenDevice(int kind, const UsbOpenTarget* target, TransportHandle** handle);
KEMARO_API int nUsbWriteUpdateDevice(TransportHandle* handle, const BYTE* data, DWORD length, DWORD* written);
KEMARO_API int nUsbCancelUpdateDevice(TransportHandle* handle);
KEMARO_API int nUsbCloseDevice(TransportHandle* handle);
KEMARO_API BOOL bUsbStartUpdateDevice(TransportHandle* handle, const DWORD* size);
KEMARO_API BOOL bUsbEndUpdateDevice(void);
KEMARO_API BOOL bUsbGetDeviceIDFromDevice(TransportHandle* handle, char* buffer, DWORD length);
