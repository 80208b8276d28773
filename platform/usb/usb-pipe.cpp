// CreateFile on a USB printer's device path (its IEEE 1284 id and vendor
// requests) and on the path + "\PIPE01" (the bulk OUT pipe), and the
// DeviceIoControl codes of the USB printing class.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/utf.h"
#include "files/file-errors.h"
#include "files/file-open.h"
#include "files/file-overlapped.h"
#include "usb/usb-devices.h"
#include "win/errors.h"
#include "win/ioctl.h"
#include "win/usbprint.h"

namespace kemaro::platform::usb {
namespace {

// The largest GET_DEVICE_ID reply asked for: one page with the setup
// packet, the most Linux's usbfs takes in one control transfer.
constexpr size_t kLargestDeviceId = 4096 - 8;

// An open handle to a device path or its pipe. The base class gets -1 as its descriptor, since all
// traffic goes through connection_. Writes need the pipe form, while control codes work on both.
// An interface number of -1 means the device has no printer interface.
class UsbFile : public FileObject {
 public:
  UsbFile(std::unique_ptr<Connection> connection, int interface_number, bool pipe, Options options)
      : FileObject(-1, std::move(options)),
        connection_(std::move(connection)),
        interface_number_(interface_number),
        pipe_(pipe) {}

  IoResult read(std::span<BYTE>, std::optional<uint64_t>, int) override { return {ERROR_INVALID_FUNCTION, 0}; }

  IoResult write(std::span<const BYTE> data, std::optional<uint64_t>, int cancel_fd) override {
    if (!pipe_) return {ERROR_INVALID_FUNCTION, 0};
    return connection_->write_pipe(interface_number_, data, cancel_fd);
  }

  // One control code; `out` is the caller's output buffer.
  IoResult control(DWORD code, const std::vector<BYTE>& in, std::span<BYTE> out, int cancel_fd) {
    if (interface_number_ < 0) return {ERROR_INVALID_FUNCTION, 0};
    switch (code) {
      case IOCTL_USBPRINT_GET_1284_ID:
        if (out.empty()) return {ERROR_INSUFFICIENT_BUFFER, 0};
        // Hands over the raw reply with its two length bytes in front, unlike the PAR codes below,
        // which return only the text.
        return connection_->device_id(interface_number_, out);
      case IOCTL_USBPRINT_VENDOR_SET_COMMAND: {
        // The input is the request byte, the value with its high byte first, then the data: 02 01
        // 05 AA sends request 2 with value 0x0105 and one data byte.
        if (in.size() < 3) return {ERROR_INVALID_PARAMETER, 0};
        WORD value = static_cast<WORD>((in[1] << 8) | in[2]);
        return connection_->vendor_set(interface_number_, in[0], value, std::span(in).subspan(3), cancel_fd);
      }
      case IOCTL_PAR_QUERY_DEVICE_ID_SIZE:
      case IOCTL_PAR_QUERY_DEVICE_ID: {
        std::string id;
        // Both codes ask the device afresh, so a size query stores nothing for the text query that
        // follows.
        if (DWORD error = device_id_text(id)) return {error, 0};
        if (code == IOCTL_PAR_QUERY_DEVICE_ID_SIZE) {
          if (out.size() < sizeof(PAR_DEVICE_ID_SIZE_INFORMATION)) return {ERROR_INSUFFICIENT_BUFFER, 0};
          PAR_DEVICE_ID_SIZE_INFORMATION size{static_cast<ULONG>(id.size() + 1)};
          std::memcpy(out.data(), &size, sizeof size);
          return {0, sizeof size};
        }
        // The text goes out with its closing zero or not at all; a buffer too small is left
        // untouched.
        if (out.size() < id.size() + 1) return {ERROR_INSUFFICIENT_BUFFER, 0};
        std::memcpy(out.data(), id.c_str(), id.size() + 1);
        return {0, id.size() + 1};
      }
      default:
        return {ERROR_INVALID_FUNCTION, 0};
    }
  }

 private:
  // The id text of the printer class's reply: no longer than its length
  // field and the bytes that came say, and cut at a zero byte.
  DWORD device_id_text(std::string& id) {
    std::vector<BYTE> reply(kLargestDeviceId);
    IoResult result = connection_->device_id(interface_number_, reply);
    if (result.error) return result.error;
    if (result.done < 2) return ERROR_GEN_FAILURE;
    // The length is big-endian and counts its own two bytes: 00 34 claims 52, so 50 bytes of text.
    // If only 30 bytes came, the text is 28 long. A claim below 2 gives an empty text instead of
    // wrapping around.
    size_t claimed = (static_cast<size_t>(reply[0]) << 8) | reply[1];
    size_t length = std::min(claimed < 2 ? 0 : claimed - 2, result.done - 2);
    id.assign(reinterpret_cast<const char*>(reply.data() + 2), length);
    id.resize(std::strlen(id.c_str()));
    return 0;
  }

  std::unique_ptr<Connection> connection_;
  int interface_number_;
  bool pipe_;
};

// "\PIPE" and a number.
bool is_pipe_suffix(std::string_view suffix) {
  // Needs at least one digit: "\PIPE01" passes, "\PIPE" does not. The number itself is not used,
  // so each one leads to the same bulk OUT pipe.
  if (suffix.size() < 6 || lower(std::string(suffix.substr(0, 5))) != "\\pipe") return false;
  return std::all_of(suffix.begin() + 5, suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Makes a new device list for each open and compares the lowered name with the paths interfaces_of
// builds. On failure it returns null with `error` set.
std::shared_ptr<FileObject> open_usb(std::u16string_view name, const OpenRequest& request, DWORD& error) {
  std::string text = to_utf8(name);
  // The first backslash parts the device path from the pipe suffix. Without one, `cut` is npos and
  // the whole text is the path.
  size_t cut = text.find('\\');
  std::string path = "\\\\?\\" + lower(text.substr(0, cut));
  std::string suffix = cut == std::string::npos ? std::string() : text.substr(cut);
  bool pipe = !suffix.empty();
  if (pipe && !is_pipe_suffix(suffix)) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  DeviceList devices = present_devices();
  for (InterfaceClass kind : {InterfaceClass::printer, InterfaceClass::device}) {
    for (const auto& entry : interfaces_of(devices, kind)) {
      if (entry.path != path) continue;
      int number = entry.interface_number;
      const auto& printers = entry.device->description().printer_interfaces;
      // A path of the device class names no interface, so the first printer interface serves it.
      if (number < 0 && !printers.empty()) number = printers.front();
      if (pipe && number < 0) {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
      }
      auto connection = entry.device->open(error);
      if (!connection) return nullptr;
      if (pipe) {
        // Only the pipe form claims the interface for as long as the handle lives. If that fails,
        // leaving the function closes the connection.
        if (DWORD failed = connection->open_pipe(number)) {
          error = failed;
          return nullptr;
        }
      }
      FileObject::Options options;
      options.rights = rights_from_access(request.access, request.flags) & 3;
      options.flags = request.flags & FILE_FLAG_OVERLAPPED;
      options.device = true;
      options.stream = true;
      return std::make_shared<UsbFile>(std::move(connection), number, pipe, std::move(options));
    }
  }
  error = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

// Initialising this constant registers the opener as a side effect; the comma expression only
// supplies the value.
const bool registered = (register_device_opener(u"usb#", open_usb), true);

}  // namespace
}  // namespace kemaro::platform::usb

using namespace kemaro::platform;

BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                            LPOVERLAPPED lpOverlapped) {
  if (lpBytesReturned) *lpBytesReturned = 0;
  auto file = file_from_handle(hDevice);
  if (!file) return FALSE;
  auto usb_file = std::dynamic_pointer_cast<usb::UsbFile>(file);
  if (!usb_file) return fail_with(ERROR_INVALID_FUNCTION);
  // A null buffer is accepted only with size 0, so the copy and the span below never cover memory
  // behind a null pointer.
  if ((!lpInBuffer && nInBufferSize) || (!lpOutBuffer && nOutBufferSize)) return fail_with(ERROR_NOACCESS);
  // METHOD_BUFFERED: the input is taken at the call.
  std::vector<BYTE> in(static_cast<BYTE*>(lpInBuffer), static_cast<BYTE*>(lpInBuffer) + nInBufferSize);
  // Unlike the input, the output is not copied. The caller's buffer must stay valid until an
  // overlapped request has completed.
  std::span<BYTE> out(static_cast<BYTE*>(lpOutBuffer), nOutBufferSize);

  // Runs in the background only when the handle was opened as overlapped and an OVERLAPPED is
  // given; otherwise the request finishes within this call.
  if (lpOverlapped && usb_file->overlapped()) {
    begin_overlapped(lpOverlapped);
    usb::UsbFile* raw = usb_file.get();  // the queue belongs to the object and is joined before it goes
    DWORD error = usb_file->pending().start(lpOverlapped, [raw, dwIoControlCode, in = std::move(in), out](int cancel_fd) {
      return raw->control(dwIoControlCode, in, out, cancel_fd);
    });
    // The request was not queued, so nothing else would complete the OVERLAPPED; it is finished
    // here with the error.
    if (error) {
      complete_overlapped(lpOverlapped, lpOverlapped->hEvent, IoResult{error, 0});
      return fail_with(error);
    }
    return fail_with(ERROR_IO_PENDING);
  }
  IoResult result = usb_file->control(dwIoControlCode, in, out, -1);
  // A request that ran within the call still fills in a given OVERLAPPED, so the caller finds the
  // result there as well.
  if (lpOverlapped) complete_overlapped(lpOverlapped, lpOverlapped->hEvent, result);
  // Set on failure too, so a partial count reaches the caller.
  if (lpBytesReturned) *lpBytesReturned = static_cast<DWORD>(result.done);
  return result.error ? fail_with(result.error) : TRUE;
}
