// The name, serial number, device path and service of one USB device
// interface: from the IEEE 1284 device id or a registry property, and from
// the instance id in the device path or the plug-and-play registry entries.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "usb-identify.h"
#include "win/usbprint.h"

namespace usbflash {
namespace {


// Negative means no limit. A value of n lets n more allocations succeed, after which each one
// fails until the value is set anew.
std::atomic<long> allocations_left{-1};

// Only the first byte of each field is cleared, which is enough to make them all empty strings.
// Callers take an empty name to mean that the device could not be identified.
void ClearInfo(DeviceInfo& info) {
  info.name[0] = info.serial[0] = info.path[0] = info.service[0] = '\0';
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A text registry property into a field, always terminated; size 0 gives
// an empty text. False when it cannot be read.
bool ReadProperty(HDEVINFO set, SP_DEVINFO_DATA* devinfo, DWORD property, char* out) {
  // The output must have room for kFieldSize bytes, since that size is passed on without a check.
  DWORD size = 0;
  if (!SetupDiGetDeviceRegistryPropertyA(set, devinfo, property, nullptr, reinterpret_cast<BYTE*>(out),
                                         kFieldSize, &size)) {
    out[0] = '\0';
    return false;
  }
  // Registry text may come without its terminator. For "KP-7010" a size of 8 puts the zero behind
  // the stored one and a size of 7 directly behind the text. A full field loses its last byte to
  // the terminator, so the index stays inside.
  out[std::min<DWORD>(size, kFieldSize - 1)] = '\0';
  return true;
}

// A text registry value of at most 256 bytes, always terminated. False when
// it cannot be read.
bool ReadValue(HKEY key, const char* name, char* out) {
  // Going in, this is the room in the buffer; coming back, it is the length of the value. A longer
  // value makes the query fail and leaves an empty text.
  DWORD size = kFieldSize;
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS) {
    out[0] = '\0';
    return false;
  }
  out[std::min<DWORD>(size, kFieldSize - 1)] = '\0';
  return true;
}

// The interface's device path and its device (a size call, then the
// detail).
ReadResult ReadPath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interface_data, SP_DEVINFO_DATA& devinfo, char* path) {
  DWORD needed = 0;
  // The size call is supposed to fail with ERROR_INSUFFICIENT_BUFFER; anything else gives no
  // usable size. The lower bound makes sure that the block can hold the whole structure, whose
  // cbSize is written next.
  if (SetupDiGetDeviceInterfaceDetailA(set, interface_data, nullptr, 0, &needed, nullptr) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
    return ReadResult::failed;
  auto* detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(AllocZeroed(needed));
  if (!detail) return ReadResult::no_memory;
  // Windows expects the size of the fixed structure here, not that of the allocated block, and
  // refuses the call otherwise.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  devinfo = {};
  devinfo.cbSize = sizeof devinfo;
  bool read = SetupDiGetDeviceInterfaceDetailA(set, interface_data, detail, needed, nullptr, &devinfo);
  // The search for the terminator stops at the end of the block, and the path is copied out before
  // the block is freed.
  if (read) CopyCut(std::string_view(detail->DevicePath, strnlen(detail->DevicePath, needed - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath))), path, kFieldSize);
  FreeBlock(detail);
  return read ? ReadResult::read : ReadResult::failed;
}

// The device's name from its IEEE 1284 device id (Windows Vista and later).
bool NameFromDevice(const char* path, char* name) {
  // Sharing for reading and writing lets this open succeed beside another handle that shares the
  // same way.
  HANDLE device = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return false;
  BYTE reply[kDeviceIdBuffer] = {};
  DWORD got = 0;
  BOOL asked = DeviceIoControl(device, IOCTL_USBPRINT_GET_1284_ID, nullptr, 0, reply, sizeof reply, &got, nullptr);
  CloseHandle(device);
  // Only the bytes that arrived are parsed, whatever length the id claims for itself. If the
  // request fails or there is no model, the caller treats the device as unnamed.
  return asked && ModelFromDeviceId(reply, std::min<DWORD>(got, sizeof reply), name, kFieldSize);
}

}  // namespace

void* AllocZeroed(size_t size) {
  long left = allocations_left.load();
  // A failed exchange loads the current value into left and the loop looks at it again, so threads
  // allocating at once cannot use up the same allowance twice. With a limit of 2, two calls
  // succeed and the third returns null; the counter then stays at 0.
  while (left >= 0) {
    if (left == 0) return nullptr;
    if (allocations_left.compare_exchange_weak(left, left - 1)) break;
  }
  return LocalAlloc(LPTR, size);
}

// Blocks must come from AllocZeroed, as LocalFree is the partner of LocalAlloc. Null is allowed.
void FreeBlock(void* block) {
  if (block) LocalFree(block);
}

// Pass a negative number to lift the limit again.
void SetAllocationFailureForTests(long after) { allocations_left.store(after); }

// Walks the device keys and their instance keys under Enum\USB. The parent is the instance whose
// ParentIdPrefix occurs in the child's instance id, and its serial is taken from its SymbolicName.
// Returns 1 when found, otherwise 0 with an empty output.
int FindParentSerial(const char* instance_id, const char* hardware_prefix, char* out, size_t out_size) {
  CopyCut({}, out, out_size);
  HKEY usb = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\USB", 0, KEY_READ, &usb) != ERROR_SUCCESS)
    return 0;
  int found = 0;
  char device_name[kFieldSize];
  for (DWORD i = 0; !found; ++i) {
    DWORD length = kFieldSize;
    LONG rc = RegEnumKeyExA(usb, i, device_name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // An entry that cannot be read is skipped; only the end of the list stops the walk.
    if (rc != ERROR_SUCCESS) continue;
    // Only the key name is put into lower case, so the caller must pass hardware_prefix in lower
    // case already.
    if (Lower(device_name).find(hardware_prefix) == std::string::npos) continue;
    HKEY device = nullptr;
    if (RegOpenKeyExA(usb, device_name, 0, KEY_READ, &device) != ERROR_SUCCESS) continue;
    char instance_name[kFieldSize];
    for (DWORD j = 0; !found; ++j) {
      DWORD instance_length = kFieldSize;
      rc = RegEnumKeyExA(device, j, instance_name, &instance_length, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc != ERROR_SUCCESS) continue;
      HKEY instance = nullptr;
      if (RegOpenKeyExA(device, instance_name, 0, KEY_READ, &instance) != ERROR_SUCCESS) continue;
      char prefix[kFieldSize];
      // An empty prefix is in every instance id; it names no parent.
      if (ReadValue(instance, "ParentIdPrefix", prefix) && prefix[0] && std::strstr(instance_id, prefix)) {
        HKEY parameters = nullptr;
        if (RegOpenKeyExA(instance, "Device Parameters", 0, KEY_READ, &parameters) == ERROR_SUCCESS) {
          char symbolic[kFieldSize];
          if (ReadValue(parameters, "SymbolicName", symbolic)) {
            InstanceIdFromName(symbolic, out, out_size);
            // Ends both loops through their conditions, not by a break, so the open keys are still
            // closed on the way out.
            found = 1;
          }
          RegCloseKey(parameters);
        }
      }
      RegCloseKey(instance);
    }
    RegCloseKey(device);
  }
  RegCloseKey(usb);
  return found;
}

// Finds the instance key whose SymbolicName belongs to the device path and returns the name of
// that key. The output stays empty if none fits.
void FindSerialWin98(const char* device_path, char* out, size_t out_size) {
  CopyCut({}, out, out_size);
  HKEY usb = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Enum\\USB", 0, KEY_READ, &usb) != ERROR_SUCCESS) return;
  size_t path_length = std::strlen(device_path);
  bool found = false;
  char device_name[kFieldSize];
  for (DWORD i = 0; !found; ++i) {
    DWORD length = kFieldSize;
    LONG rc = RegEnumKeyExA(usb, i, device_name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    HKEY device = nullptr;
    if (RegOpenKeyExA(usb, device_name, 0, KEY_READ, &device) != ERROR_SUCCESS) continue;
    char instance_name[kFieldSize];
    for (DWORD j = 0; !found; ++j) {
      DWORD instance_length = kFieldSize;
      rc = RegEnumKeyExA(device, j, instance_name, &instance_length, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc != ERROR_SUCCESS) continue;
      HKEY instance = nullptr;
      if (RegOpenKeyExA(device, instance_name, 0, KEY_READ, &instance) != ERROR_SUCCESS) continue;
      char symbolic[kFieldSize];
      if (ReadValue(instance, "SymbolicName", symbolic)) {
        // The name without its 12-character prefix and 4-character end,
        // against the path from its fifth character; a name too short to
        // have both is none of ours.
        size_t length_of_name = std::strlen(symbolic);
        if (length_of_name >= 16) {
          // A name of 60 characters leaves 44 to compare, so the path needs at least 48. The
          // length check keeps the comparison inside the path, which may go on behind the compared
          // part.
          size_t compared = length_of_name - 16;
          if (path_length >= 4 + compared && strncasecmp(symbolic + 12, device_path + 4, compared) == 0) {
            // The serial is the key's own name and not a piece of the path, so it keeps the
            // registry's spelling.
            CopyCut(instance_name, out, out_size);
            found = true;
          }
        }
      }
      RegCloseKey(instance);
    }
    RegCloseKey(device);
  }
  RegCloseKey(usb);
}

// An error result means that the path could not be read or memory ran out. A device without a
// usable name still gives ReadResult::read, but with all fields empty, so callers have to look at
// the name too.
ReadResult GetUsbDeviceInfo(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interface_data, DeviceInfo& info) {
  ClearInfo(info);
  SP_DEVINFO_DATA devinfo{};
  char path[kFieldSize];
  if (ReadResult result = ReadPath(set, interface_data, devinfo, path); result != ReadResult::read) return result;

  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  bool named = false;
  if (GetVersionExA(&version)) {
    // The release is asked for on each call. From version 6 the name comes from the device itself,
    // before that from its location text; if the version is unknown, the device stays unnamed.
    if (version.dwMajorVersion >= 6) named = NameFromDevice(path, info.name);
    else named = ReadProperty(set, &devinfo, SPDRP_LOCATION_INFORMATION, info.name);
  }
  if (!named) {
    ClearInfo(info);
    return ReadResult::read;
  }
  // The result is ignored on purpose of the field's rule: an unreadable service becomes an empty
  // text and the device is still reported.
  ReadProperty(set, &devinfo, SPDRP_SERVICE, info.service);
  CopyCut(path, info.path, kFieldSize);

  char instance[kFieldSize];
  InstanceIdFromName(path, instance, sizeof instance);
  // Without an instance id the serial stays empty, while name and path are kept.
  if (instance[0]) {
    // The hardware id: the part of the path that begins with "vid".
    std::string_view text(path);
    size_t start = 0;
    std::string hardware;
    for (;;) {
      size_t end = text.find('#', start);
      std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
      if (part.starts_with("vid") || part.starts_with("VID") || part.starts_with("Vid")) {
        // Lower case is needed twice: for finding "&mi_" below and for the comparison in
        // FindParentSerial.
        hardware = Lower(part);
        break;
      }
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    // For "vid_0d2f&pid_2002&mi_01" the parent is searched with "vid_0d2f&pid_2002". If no parent
    // is found, the serial stays empty and does not fall back to the child's instance id.
    size_t mi = hardware.find("&mi_");
    if (mi != std::string::npos) FindParentSerial(instance, hardware.substr(0, mi).c_str(), info.serial, kFieldSize);
    else CopyCut(instance, info.serial, kFieldSize);
  }
  return ReadResult::read;
}

ReadResult GetUsbDeviceInfoWin98(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interface_data, DeviceInfo& info) {
  ClearInfo(info);
  SP_DEVINFO_DATA devinfo{};
  char path[kFieldSize];
  if (ReadResult result = ReadPath(set, interface_data, devinfo, path); result != ReadResult::read) return result;
  if (!ReadProperty(set, &devinfo, SPDRP_DEVICEDESC, info.name)) {
    ClearInfo(info);
    return ReadResult::read;
  }
  // The service is fixed and not read from the registry, so a filter on it lets every device named
  // here pass.
  CopyCut("usbprint", info.service, kFieldSize);
  CopyCut(path, info.path, kFieldSize);
  FindSerialWin98(path, info.serial, kFieldSize);
  return ReadResult::read;
}

#ifdef USBFLASH_WIN98
// The build decides which reader and interface class a library gets, so the calling code is the
// same for both.
ReadResult ReadDeviceInfo(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interface_data, DeviceInfo& info) {
  return GetUsbDeviceInfoWin98(set, interface_data, info);
}
// This class covers USB devices in general and not just printers, so the choice among them rests
// on the name.
const GUID& InterfaceClassGuid() { return GUID_DEVINTERFACE_USB_DEVICE; }
#else
ReadResult ReadDeviceInfo(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interface_data, DeviceInfo& info) {
  return GetUsbDeviceInfo(set, interface_data, info);
}
const GUID& InterfaceClassGuid() { return GUID_DEVINTERFACE_USBPRINT; }
#endif

}  // namespace usbflash
