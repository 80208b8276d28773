// The USB printing class: its device-interface class and the control codes
// its driver answers on a printer's device path and on its pipe, and the
// IEEE 1284 device id requests of the parallel port that the layer answers
// on USB printers as well.
#pragma once

#include "win/ioctl.h"
#include "win/types.h"

// {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}: the printer interfaces of USB
// printers.
inline constexpr GUID GUID_DEVINTERFACE_USBPRINT = {0x28D78FAD, 0x5A12, 0x11D1,
                                                     {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

#define USBPRINT_IOCTL_INDEX 0x0000

#define IOCTL_USBPRINT_GET_LPT_STATUS \
  CTL_CODE(FILE_DEVICE_UNKNOWN, USBPRINT_IOCTL_INDEX + 12, METHOD_BUFFERED, FILE_ANY_ACCESS)
// Output: the printer's device id as the printer class answers it, a 2-byte
// big-endian length (counting itself) and the id text, not terminated.
#define IOCTL_USBPRINT_GET_1284_ID \
  CTL_CODE(FILE_DEVICE_UNKNOWN, USBPRINT_IOCTL_INDEX + 13, METHOD_BUFFERED, FILE_ANY_ACCESS)
// Input: byte 0 the vendor request, bytes 1 and 2 its value (most
// significant byte first), then the data sent with it.
#define IOCTL_USBPRINT_VENDOR_SET_COMMAND \
  CTL_CODE(FILE_DEVICE_UNKNOWN, USBPRINT_IOCTL_INDEX + 14, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_USBPRINT_VENDOR_GET_COMMAND \
  CTL_CODE(FILE_DEVICE_UNKNOWN, USBPRINT_IOCTL_INDEX + 15, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_USBPRINT_SOFT_RESET \
  CTL_CODE(FILE_DEVICE_UNKNOWN, USBPRINT_IOCTL_INDEX + 16, METHOD_BUFFERED, FILE_ANY_ACCESS)

// The device id as text with its terminator; its size first.
#define IOCTL_PAR_QUERY_DEVICE_ID CTL_CODE(FILE_DEVICE_PARALLEL_PORT, 3, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define IOCTL_PAR_QUERY_DEVICE_ID_SIZE CTL_CODE(FILE_DEVICE_PARALLEL_PORT, 4, METHOD_BUFFERED, FILE_ANY_ACCESS)

typedef struct _PAR_DEVICE_ID_SIZE_INFORMATION {
  ULONG DeviceIdSize;  // bytes of the id and its terminator
} PAR_DEVICE_ID_SIZE_INFORMATION, *PPAR_DEVICE_ID_SIZE_INFORMATION;

#ifdef __cplusplus
static_assert(IOCTL_USBPRINT_GET_1284_ID == 0x220034);
static_assert(IOCTL_USBPRINT_VENDOR_SET_COMMAND == 0x220038);
static_assert(IOCTL_PAR_QUERY_DEVICE_ID == 0x16000C);
static_assert(IOCTL_PAR_QUERY_DEVICE_ID_SIZE == 0x160010);
static_assert(sizeof(PAR_DEVICE_ID_SIZE_INFORMATION) == 4);
#endif
