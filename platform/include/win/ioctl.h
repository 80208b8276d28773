// Device I/O control: DeviceIoControl and the layout of its control codes.
// The codes of the devices the layer serves are declared with those devices
// (win/usbprint.h).
#pragma once

#include "win/types.h"
#include "win/files.h"

// A control code: device type, access, function and transfer method.
#define CTL_CODE(DeviceType, Function, Method, Access) \
  (((DWORD)(DeviceType) << 16) | ((DWORD)(Access) << 14) | ((DWORD)(Function) << 2) | (DWORD)(Method))

#define METHOD_BUFFERED 0
#define METHOD_IN_DIRECT 1
#define METHOD_OUT_DIRECT 2
#define METHOD_NEITHER 3

#define FILE_ANY_ACCESS 0
#define FILE_READ_ACCESS 0x0001
#define FILE_WRITE_ACCESS 0x0002

#define FILE_DEVICE_PARALLEL_PORT 0x00000016
#define FILE_DEVICE_UNKNOWN 0x00000022

// Sends a control code to a device. With an OVERLAPPED on a handle opened
// for overlapped I/O the request may answer ERROR_IO_PENDING and complete
// through the OVERLAPPED's event; without one it runs to its end.
WINBASEAPI BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                       LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                       LPOVERLAPPED lpOverlapped);
