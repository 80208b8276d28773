// The binding to the device data manager kemarodm.
//
// Every setting read and write of the driver goes through DeviceDataGetValue
// and DeviceDataSetValue. kemarodm is loaded from the driver directory under
// the file name in string resource 32766 of the driver library; its two
// entry points are bound by name on first use. Users are counted; the last
// one unloads it and forgets the bindings. Thread-safe: a release waits for
// calls in flight, so a call never runs into an unloaded module.
#pragma once

#include <windows.h>

// The result of a setting access (the statuses of dma_GetValue/dma_SetValue):
// 0 success, 1 id outside every range, 2 wrong type, 4 too long, 8 wrong
// length, 16 unknown id, missing buffer, refused read, kemarodm or an entry
// point missing, or a fault caught inside dma_GetValue.
#define DEVICE_DATA_OK 0
#define DEVICE_DATA_FAILED 16

// The trace line written when the call into dma_GetValue fails.
#define DMA_GETVALUE_FAULT_FORMAT u"An exception occurred in dma_GetValue. wFuncID[0x%04x]"

// Counts one user of kemarodm and loads it for the first. 1 when kemarodm
// is loaded (now or before); 0 when no instance is given or loading failed,
// and then no user is counted.
BOOL LoadDeviceDataModule(HINSTANCE hInstance);

// Drops one user; the last one unloads kemarodm and forgets both bindings.
void ReleaseDeviceDataModule();

// Reads setting `wFuncID`. `pValue` is an 8-byte value slot: the number in
// its reported width, or for a text (type 6) or record (type 9) a pointer
// into the caller's buffer (DEVMODE for place 0, DEVMODE + 1,532 for the
// extension, the printer data block otherwise). A fault inside dma_GetValue
// (a C++ exception, or an answer pointing outside its buffer) gives 16 with
// out type 1.
WORD DeviceDataGetValue(WORD wFuncID, PDEVMODEW pDevmode, LPVOID pPrinterData, PWORD pwType, PDWORD pdwLength,
                        LPVOID pValue);

// Writes setting `wFuncID`: `pValue` points to the number in the width of
// `wType`, or for a text or record to a variable holding the pointer to it.
WORD DeviceDataSetValue(WORD wFuncID, PDEVMODEW pDevmode, LPVOID pPrinterData, WORD wType, DWORD dwLength,
                        LPCVOID pValue);
