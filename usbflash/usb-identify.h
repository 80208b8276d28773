// How the USB update libraries name a device interface: its device name,
// serial number, device path and service.
#pragma once

#include <string_view>

#include "windows.h"
#include "win/setupapi.h"

namespace usbflash {

constexpr size_t kFieldSize = 256;  // each field of a device description

struct DeviceInfo {
  char name[kFieldSize];
  char serial[kFieldSize];
  char path[kFieldSize];
  char service[kFieldSize];
};

// Results of reading one interface.
enum class ReadResult {
  read,       // the four fields are set (possibly empty)
  failed,     // its device path could not be read
  no_memory,  // the work buffer could not be had
};

ReadResult GetUsbDeviceInfo(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interface_data, DeviceInfo& info);
ReadResult GetUsbDeviceInfoWin98(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interface_data, DeviceInfo& info);

// The library's variant of the two above.
ReadResult ReadDeviceInfo(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interface_data, DeviceInfo& info);
const GUID& InterfaceClassGuid();

// The instance id in a path or symbolic name: split at "#", the part
// after the first one that begins with "vid", "VID" or "Vid", up to the
// first "#" followed by "{"; empty when there is none.
void InstanceIdFromName(const char* name, char* out, size_t out_size);

int FindParentSerial(const char* instance_id, const char* hardware_prefix, char* out, size_t out_size);
void FindSerialWin98(const char* device_path, char* out, size_t out_size);

constexpr DWORD kDeviceIdBuffer = 512;  // the 1284 id request's buffer

// Copies `text` into `out`, cut so that it always ends in a zero.
void CopyCut(std::string_view text, char* out, size_t out_size);

// The model name in an IEEE 1284 device id reply as the printer class gives
// it (2-byte big-endian length, then the id): the text after ";MDL:" up to
// the next ";". False when the reply holds none.
bool ModelFromDeviceId(const BYTE* reply, size_t reply_size, char* out, size_t out_size);

// Allocation of the libraries' blocks: zero-filled local memory. Tests make
// it fail.
void* AllocZeroed(size_t size);
void FreeBlock(void* block);
void SetAllocationFailureForTests(long after);  // fail every allocation after `after` more; -1 never

}  // namespace usbflash
