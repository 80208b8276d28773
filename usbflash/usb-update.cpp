// The exports of the USB update libraries: list, open, write, cancel and
// close a USB printer, the vendor command announcing the data size, and the
// IEEE 1284 device id.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "romflash-usb.h"
#include "usb-identify.h"
#include "win/usbprint.h"

using namespace usbflash;

namespace {

#ifdef USBFLASH_WIN98
constexpr DWORD kPieceSize = 256;
#else
constexpr DWORD kPieceSize = 1024;
#endif
constexpr DWORD kVendorAnswerSize = 256;
constexpr BYTE kVendorSizeRequest = 0x10;

// One transfer at a time per process: the piece being written and the
// vendor command live here.
BYTE write_buffer[kPieceSize];
BYTE vendor_command[64];

LONG CancelFlag(TransportHandle* handle) {
  return std::atomic_ref<LONG>(handle->cancelRequested).load();
}

// The device list of the library's interface class, walked by index.
class InterfaceWalk {
 public:
  InterfaceWalk() : set_(SetupDiGetClassDevsA(&InterfaceClassGuid(), nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
  ~InterfaceWalk() {
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
  }
  InterfaceWalk(const InterfaceWalk&) = delete;
  InterfaceWalk& operator=(const InterfaceWalk&) = delete;

  bool open() const { return set_ != INVALID_HANDLE_VALUE; }
  // The next interface; false when the system reports no more.
  bool next(SP_DEVICE_INTERFACE_DATA& data) {
    data = {};
    data.cbSize = sizeof data;
    return SetupDiEnumDeviceInterfaces(set_, nullptr, &InterfaceClassGuid(), index_++, &data) != FALSE;
  }
  HDEVINFO set() const { return set_; }

 private:
  HDEVINFO set_;
  DWORD index_ = 0;
};

bool NameMatches(const char* device_name, const ModelNameNode* models) {
  std::string_view name(device_name);
  for (const ModelNameNode* node = models; node; node = node->next) {
    std::string_view model(node->name, strnlen(node->name, sizeof node->name));
    if (!model.empty() && name.find(model) != std::string_view::npos) return true;
  }
  return false;
}

char* CopyText(const char* text) {
  size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(AllocZeroed(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

void FreeRecords(PrinterInfoRecord* records, int count) {
  if (!records) return;
  for (int i = 0; i < count; ++i) {
    FreeBlock(records[i].name);
    FreeBlock(records[i].second);
    FreeBlock(records[i].version);
  }
  FreeBlock(records);
}

// Appends {name, serial, null}: a new array one longer, the old one freed.
bool Append(PrinterInfoRecord*& records, int& count, const DeviceInfo& info) {
  auto* grown = static_cast<PrinterInfoRecord*>(AllocZeroed(sizeof(PrinterInfoRecord) * (count + 1)));
  if (!grown) return false;
  if (count) std::memcpy(grown, records, sizeof(PrinterInfoRecord) * count);
  grown[count].name = CopyText(info.name);
  grown[count].second = CopyText(info.serial);
  if (!grown[count].name || !grown[count].second) {
    FreeBlock(grown[count].name);
    FreeBlock(grown[count].second);
    FreeBlock(grown);
    return false;
  }
  FreeBlock(records);
  records = grown;
  ++count;
  return true;
}

}  // namespace

KEMARO_API BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

KEMARO_API int nUsbEnumDeviceName(int kind, int printersOnly, const ModelNameNode* models, PrinterInfoRecord** records,
                                  int* count) {
  if (kind < 0 || kind > 2 || printersOnly < 0 || printersOnly > 1 || !records || !count)
    return USB_TRANSFER_INVALID_ARGUMENT;
  *records = nullptr;
  *count = 0;
  InterfaceWalk walk;
  if (!walk.open()) return USB_TRANSFER_OK;
  PrinterInfoRecord* found = nullptr;
  int found_count = 0;
  SP_DEVICE_INTERFACE_DATA data;
  while (walk.next(data)) {
    DeviceInfo info;
    ReadResult result = ReadDeviceInfo(walk.set(), &data, info);
    if (result == ReadResult::no_memory) {
      FreeRecords(found, found_count);
      return USB_TRANSFER_NO_MEMORY;
    }
    if (result == ReadResult::failed) break;  // what was found so far
    if (printersOnly == 1 && std::strcmp(info.service, "usbprint") != 0) continue;
    if (!NameMatches(info.name, models)) continue;
    if (!Append(found, found_count, info)) {
      FreeRecords(found, found_count);
      return USB_TRANSFER_NO_MEMORY;
    }
  }
  *records = found;
  *count = found_count;
  return USB_TRANSFER_OK;
}

KEMARO_API int nUsbFreeDeviceName(PrinterInfoRecord* records, int count) {
  if (!records) return count ? USB_TRANSFER_INVALID_ARGUMENT : USB_TRANSFER_OK;
  if (count < 0) return USB_TRANSFER_INVALID_ARGUMENT;
  FreeRecords(records, count);
  return USB_TRANSFER_OK;
}

KEMARO_API int nUsbOpenDevice(int kind, const UsbOpenTarget* target, TransportHandle** handle) {
  if (kind < 0 || kind > 2 || !target || !target->name || !target->second || !handle)
    return USB_TRANSFER_INVALID_ARGUMENT;
  *handle = nullptr;
  InterfaceWalk walk;
  if (!walk.open()) return USB_TRANSFER_FAILED;
  SP_DEVICE_INTERFACE_DATA data;
  while (walk.next(data)) {
    DeviceInfo info;
    ReadResult result = ReadDeviceInfo(walk.set(), &data, info);
    if (result == ReadResult::no_memory) return USB_TRANSFER_NO_MEMORY;
    if (result != ReadResult::read) continue;
    // A device without a name is never opened. Serial numbers compare
    // without case, as Windows compares instance ids: the list gives them
    // as the device path spells them (lower case), the printer's label and
    // a caller may spell them in capitals.
    if (!info.name[0] || std::strcmp(info.name, target->name) != 0 || _stricmp(info.serial, target->second) != 0)
      continue;
    char pipe_path[kFieldSize + 8];
    std::snprintf(pipe_path, sizeof pipe_path, "%s\\PIPE01", info.path);
    auto* block = static_cast<TransportHandle*>(AllocZeroed(sizeof(TransportHandle)));
    if (!block) return USB_TRANSFER_NO_MEMORY;
    // An event of the handle's own, without a name another process could
    // signal.
    block->overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!block->overlapped.hEvent) {
      FreeBlock(block);
      return USB_TRANSFER_NO_MEMORY;
    }
    // A pipe that cannot be opened still gives a handle; its first write
    // fails.
    block->pipe = CreateFileA(pipe_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    *handle = block;
    return USB_TRANSFER_OK;
  }
  return USB_TRANSFER_FAILED;
}

KEMARO_API int nUsbWriteUpdateDevice(TransportHandle* handle, const BYTE* data, DWORD length, DWORD* written) {
  if (!handle || !data || !written) return USB_TRANSFER_INVALID_ARGUMENT;
  *written = 0;
  if (length == 0) return USB_TRANSFER_OK;
  while (CancelFlag(handle) != 1) {
    if (handle->pipe == INVALID_HANDLE_VALUE) return USB_TRANSFER_FAILED;
    DWORD piece = std::min(length - *written, kPieceSize);
    std::memcpy(write_buffer, data + *written, piece);
    handle->overlapped.Offset = 0;
    handle->overlapped.OffsetHigh = 0;
    if (!WriteFile(handle->pipe, write_buffer, piece, nullptr, &handle->overlapped) &&
        GetLastError() != ERROR_IO_PENDING)
      return USB_TRANSFER_FAILED;
    // Starting the write reset the event: a cancel that came before that
    // shows in the flag, one after it in the event.
    if (CancelFlag(handle) == 1) break;
    if (WaitForSingleObject(handle->overlapped.hEvent, INFINITE) != WAIT_OBJECT_0) return USB_TRANSFER_FAILED;
    if (CancelFlag(handle) == 1) break;
    // The piece counts only when it went out whole.
    DWORD sent = 0;
    if (!GetOverlappedResult(handle->pipe, &handle->overlapped, &sent, FALSE) || sent != piece)
      return USB_TRANSFER_FAILED;
    *written += piece;
    if (*written == length) return USB_TRANSFER_OK;
  }
  return USB_TRANSFER_CANCELLED;
}

KEMARO_API int nUsbCancelUpdateDevice(TransportHandle* handle) {
  if (!handle) return USB_TRANSFER_INVALID_ARGUMENT;
  std::atomic_ref<LONG>(handle->cancelRequested).store(1);
  SetEvent(handle->overlapped.hEvent);
  return USB_TRANSFER_OK;
}

KEMARO_API int nUsbCloseDevice(TransportHandle* handle) {
  if (!handle) return USB_TRANSFER_INVALID_ARGUMENT;
  if (handle->pipe != INVALID_HANDLE_VALUE && handle->pipe) CloseHandle(handle->pipe);
  if (handle->overlapped.hEvent) CloseHandle(handle->overlapped.hEvent);
  FreeBlock(handle);
  return USB_TRANSFER_OK;
}

KEMARO_API BOOL bUsbStartUpdateDevice(TransportHandle* handle, const DWORD* size) {
  if (!handle || !size || handle->pipe == INVALID_HANDLE_VALUE) return FALSE;
  // Request 0x10, value 0, then "SIZE=<hex>" with its zero.
  vendor_command[0] = kVendorSizeRequest;
  vendor_command[1] = 0;
  vendor_command[2] = 0;
  int text = std::snprintf(reinterpret_cast<char*>(vendor_command + 3), sizeof vendor_command - 3, "SIZE=%X",
                           static_cast<unsigned>(*size));
  DWORD command_length = 3 + static_cast<DWORD>(text) + 1;
  BYTE answer[kVendorAnswerSize];
  DWORD returned = 0;
  if (!DeviceIoControl(handle->pipe, IOCTL_USBPRINT_VENDOR_SET_COMMAND, vendor_command, command_length, answer,
                       sizeof answer, &returned, &handle->overlapped) &&
      GetLastError() != ERROR_IO_PENDING)
    return FALSE;
  if (CancelFlag(handle) == 1) return FALSE;
  if (WaitForSingleObject(handle->overlapped.hEvent, INFINITE) != WAIT_OBJECT_0) return FALSE;
  if (CancelFlag(handle) == 1) return FALSE;
  // The command counts only when the device took it.
  return GetOverlappedResult(handle->pipe, &handle->overlapped, &returned, FALSE);
}

KEMARO_API BOOL bUsbEndUpdateDevice(void) { return TRUE; }

KEMARO_API BOOL bUsbGetDeviceIDFromDevice(TransportHandle* handle, char* buffer, DWORD length) {
  if (!handle || !buffer || handle->pipe == INVALID_HANDLE_VALUE) return FALSE;
  PAR_DEVICE_ID_SIZE_INFORMATION size{};
  DWORD returned = 0;
  if (!DeviceIoControl(handle->pipe, IOCTL_PAR_QUERY_DEVICE_ID_SIZE, nullptr, 0, &size, sizeof size, &returned,
                       nullptr) ||
      size.DeviceIdSize == 0)
    return FALSE;
  auto* id = static_cast<char*>(AllocZeroed(size.DeviceIdSize));
  if (!id) return FALSE;
  BOOL read = DeviceIoControl(handle->pipe, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, 0, id, size.DeviceIdSize, &returned,
                              nullptr);
  if (read && length) {
    DWORD count = std::min(size.DeviceIdSize, length);
    std::memcpy(buffer, id, count);
    // The id is the device's text: a copy cut by the buffer still ends in
    // a zero.
    if (count == length) buffer[length - 1] = '\0';
  }
  FreeBlock(id);
  return read;
}
