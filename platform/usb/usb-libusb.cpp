// Real USB printers through libusb: the printer class's interfaces, its
// GET_DEVICE_ID request, vendor requests to the printer interface and the
// bulk OUT pipe. Each listing and each opened device has a libusb context of
// its own, so a listing always sees the devices plugged in at that moment.
#include <libusb.h>
#include <poll.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "usb/usb-devices.h"
#include "win/errors.h"

namespace kemaro::platform::usb {
namespace {

// Limits control transfers only. write_pipe submits with timeout 0, which libusb takes as no
// limit, so a bulk write ends by completion, failure or cancel.
constexpr unsigned kControlTimeoutMs = 5000;
constexpr uint8_t kPrinterClass = 7;
// bmRequestType: class request to an interface, device to host (0xA1), and
// vendor request to an interface, host to device (0x41).
constexpr uint8_t kClassInterfaceIn = 0xA1;
constexpr uint8_t kVendorInterfaceOut = 0x41;

// Maps the codes libusb functions return; run() maps the status of a submitted transfer
// separately. Codes not listed, such as a pipe or I/O error, become ERROR_GEN_FAILURE.
DWORD error_from_libusb(int code) {
  switch (code) {
    case LIBUSB_SUCCESS:
      return 0;
    case LIBUSB_ERROR_ACCESS:
    case LIBUSB_ERROR_BUSY:
      return ERROR_ACCESS_DENIED;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
      return ERROR_FILE_NOT_FOUND;
    case LIBUSB_ERROR_TIMEOUT:
      return ERROR_SEM_TIMEOUT;
    case LIBUSB_ERROR_NO_MEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case LIBUSB_ERROR_INTERRUPTED:
      return ERROR_OPERATION_ABORTED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Owns one libusb context and is shared by pointer, so libusb_exit runs only after the last device
// or connection using it is gone. When libusb_init fails, the callers put the pointer back to null
// so that the destructor skips the exit.
struct Context {
  libusb_context* context = nullptr;
  ~Context() {
    if (context) libusb_exit(context);
  }
};

// The alternate setting chosen for one interface. An out_endpoint of 0 means no bulk OUT pipe;
// describe() drops such settings before they reach a connection.
struct PrinterInterface {
  int number = 0;
  int alternate = 0;
  uint8_t out_endpoint = 0;
};

// Looks without waiting, as the poll timeout is 0, and reads nothing from the descriptor, so a
// cancel stays visible to later calls. A negative descriptor means the operation cannot be
// cancelled.
bool cancelled(int cancel_fd) {
  if (cancel_fd < 0) return false;
  pollfd fd{cancel_fd, POLLIN, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN);
}

// user_data is the `completed` flag on run()'s stack, an int because libusb's event function takes
// the same flag as an int pointer.
void LIBUSB_CALL transfer_done(libusb_transfer* transfer) { *static_cast<int*>(transfer->user_data) = 1; }

// An opened device. Each public operation holds lock_ from start to end, so transfers on one
// connection run one after another. The private helpers expect the lock to be held already and
// must not take it, since std::mutex is not recursive.
class LibusbConnection : public Connection {
 public:
  // Takes over the open handle, which must come from the given context: run() handles events on
  // that context, and a transfer of another one would never complete there.
  LibusbConnection(std::shared_ptr<Context> context, libusb_device_handle* handle,
                   std::vector<PrinterInterface> printers)
      : context_(std::move(context)), handle_(handle), printers_(std::move(printers)) {}
  // Interfaces are released while the handle is still open. The context goes last, because members
  // are destroyed after this body has closed the handle.
  ~LibusbConnection() override {
    for (int number : claimed_) libusb_release_interface(handle_, number);
    libusb_close(handle_);
  }

  DWORD open_pipe(int number) override {
    std::lock_guard guard(lock_);
    const PrinterInterface* printer = find(number);
    if (!printer) return ERROR_FILE_NOT_FOUND;
    // Lets the claim detach a bound kernel driver and the release attach it again. The result is
    // not checked; a driver that still holds the interface shows up as a failed claim.
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    if (int rc = libusb_claim_interface(handle_, number); rc != 0) return error_from_libusb(rc);
    // Noted before the alternate setting is chosen, so the destructor releases the interface even
    // when that next step fails.
    claimed_.push_back(number);
    if (printer->alternate != 0) {
      // libusb accepts this request only for a claimed interface, so it has to follow the claim.
      if (int rc = libusb_set_interface_alt_setting(handle_, number, printer->alternate); rc != 0)
        return error_from_libusb(rc);
    }
    return 0;
  }

  IoResult device_id(int number, std::span<BYTE> out) override {
    std::lock_guard guard(lock_);
    const PrinterInterface* printer = find(number);
    if (!printer) return {ERROR_FILE_NOT_FOUND, 0};
    // GET_DEVICE_ID: class request to the interface; wValue the configuration
    // index, wIndex the interface in the high byte and its alternate setting.
    // The kernel's printer driver, when bound, gives the interface up for
    // the request and gets it back afterwards.
    bool borrowed = std::find(claimed_.begin(), claimed_.end(), number) == claimed_.end();
    // An interface claimed by open_pipe is used as it is. Claiming and releasing it here would
    // take it away from the open pipe.
    if (borrowed) {
      libusb_set_auto_detach_kernel_driver(handle_, 1);
      if (int rc = libusb_claim_interface(handle_, number); rc != 0) return {error_from_libusb(rc), 0};
    }
    // The request's length field has 16 bits, so a larger buffer is offered to the device as 65535
    // bytes.
    auto length = static_cast<uint16_t>(std::min<size_t>(out.size(), 0xFFFF));
    // Interface 1 with alternate setting 2 gives the index 0x0102. The -1 means no cancel, so the
    // request ends by its reply, a failure or the timeout.
    IoResult result = control(kClassInterfaceIn, 0, 0,
                   static_cast<uint16_t>((printer->number << 8) | printer->alternate), out.data(), length, -1);
    if (borrowed) libusb_release_interface(handle_, number);
    return result;
  }

  IoResult vendor_set(int number, BYTE request, WORD value, std::span<const BYTE> data, int cancel_fd) override {
    std::lock_guard guard(lock_);
    const PrinterInterface* printer = find(number);
    if (!printer) return {ERROR_FILE_NOT_FOUND, 0};
    std::vector<BYTE> copy(data.begin(), data.end());
    IoResult result = control(kVendorInterfaceOut, request,
                              value, static_cast<uint16_t>((printer->number << 8) | printer->alternate), copy.data(),
                              static_cast<uint16_t>(std::min<size_t>(copy.size(), 0xFFFF)), cancel_fd);
    // The transfer counts only the data stage. The 3 adds the request byte and the two value bytes
    // that UsbFile::control took off the caller's input, so an input of 8 bytes with 5 of data
    // reports 8.
    if (!result.error) result.done += 3;
    return result;
  }

  // Does not claim the interface itself: open_pipe must have succeeded for this number first.
  // After a cancel or failure, `done` still tells how many bytes libusb counted as sent.
  IoResult write_pipe(int number, std::span<const BYTE> data, int cancel_fd) override {
    std::lock_guard guard(lock_);
    const PrinterInterface* printer = find(number);
    if (!printer || !printer->out_endpoint) return {ERROR_INVALID_FUNCTION, 0};
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer) return {ERROR_NOT_ENOUGH_MEMORY, 0};
    // libusb wants a writable buffer that stays in place until the transfer is over; run() returns
    // only then, so a local copy is enough.
    std::vector<BYTE> copy(data.begin(), data.end());
    libusb_fill_bulk_transfer(transfer, handle_, printer->out_endpoint, copy.data(), static_cast<int>(copy.size()),
                              nullptr, nullptr, 0);
    IoResult result = run(transfer, cancel_fd);
    libusb_free_transfer(transfer);
    return result;
  }

 private:
  // The pointer leads into printers_, which does not change after construction, so it stays valid.
  // Null means the number is not one of the printer interfaces with a bulk OUT pipe.
  const PrinterInterface* find(int number) const {
    for (const auto& printer : printers_)
      if (printer.number == number) return &printer;
    return nullptr;
  }

  // Serves both directions through one buffer holding the setup packet followed by the data.
  // `data` must have room for `length` bytes.
  IoResult control(uint8_t type, uint8_t request, uint16_t value, uint16_t index, BYTE* data, uint16_t length,
                   int cancel_fd) {
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer) return {ERROR_NOT_ENOUGH_MEMORY, 0};
    std::vector<BYTE> buffer(LIBUSB_CONTROL_SETUP_SIZE + length);
    // Must come before libusb_fill_control_transfer, which reads the length field from this packet
    // to set the size of the transfer.
    libusb_fill_control_setup(buffer.data(), type, request, value, index, length);
    // The top bit of the request type is the direction: set in 0xA1, clear in 0x41.
    bool out = !(type & LIBUSB_ENDPOINT_IN);
    if (out && length) std::copy_n(data, length, buffer.data() + LIBUSB_CONTROL_SETUP_SIZE);
    libusb_fill_control_transfer(transfer, handle_, buffer.data(), nullptr, nullptr, kControlTimeoutMs);
    IoResult result = run(transfer, cancel_fd);
    // Copies only what arrived, so a short reply leaves the rest of the caller's buffer untouched,
    // and a failed request leaves all of it so.
    if (!out && !result.error) std::copy_n(buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, result.done, data);
    libusb_free_transfer(transfer);
    return result;
  }

  // Submits `transfer` and handles events until it completes; a cancel
  // through `cancel_fd` cancels it and waits for libusb to give it back.
  IoResult run(libusb_transfer* transfer, int cancel_fd) {
    int completed = 0;
    transfer->user_data = &completed;
    transfer->callback = transfer_done;
    // After a failed submit the callback never runs, so waiting would not end. The transfer
    // remains the caller's to free.
    if (int rc = libusb_submit_transfer(transfer); rc != 0) return {error_from_libusb(rc), 0};
    bool cancelling = false;
    while (!completed) {
      // Wakes at least about every 100 ms to look at the cancel descriptor, which libusb does not
      // watch.
      timeval step{0, 100000};
      int rc = libusb_handle_events_timeout_completed(context_->context, &step, &completed);
      // Even when event handling fails, the loop must go on until the callback has run: libusb
      // still holds the transfer, its buffer and the address of `completed`. An interrupted wait
      // is simply repeated.
      if (rc != 0 && rc != LIBUSB_ERROR_INTERRUPTED && !cancelling) {
        libusb_cancel_transfer(transfer);
        cancelling = true;
      }
      // The cancel is asked for once. A transfer that finishes before it takes effect still
      // reports success.
      if (!cancelling && cancelled(cancel_fd)) {
        libusb_cancel_transfer(transfer);
        cancelling = true;
      }
    }
    IoResult result;
    // Set whatever the status, so a timed-out or cancelled transfer also reports its partial
    // count.
    result.done = static_cast<size_t>(transfer->actual_length);
    switch (transfer->status) {
      case LIBUSB_TRANSFER_COMPLETED:
        break;
      case LIBUSB_TRANSFER_CANCELLED:
        result.error = ERROR_OPERATION_ABORTED;
        break;
      case LIBUSB_TRANSFER_TIMED_OUT:
        result.error = ERROR_SEM_TIMEOUT;
        break;
      case LIBUSB_TRANSFER_NO_DEVICE:
        result.error = ERROR_FILE_NOT_FOUND;
        break;
      default:
        result.error = ERROR_GEN_FAILURE;
        break;
    }
    return result;
  }

  std::shared_ptr<Context> context_;
  libusb_device_handle* handle_;
  std::vector<PrinterInterface> printers_;
  // Holds only the claims of open_pipe; device_id gives back its borrowed claim itself.
  std::vector<int> claimed_;
  std::mutex lock_;
};

// Gives the first line without trailing blanks. A missing or unreadable attribute gives an empty
// string, which describe() takes as a reason to ask the device.
std::string sysfs_attribute(const std::string& name, const char* attribute) {
  std::ifstream in("/sys/bus/usb/devices/" + name + "/" + attribute);
  std::string value;
  if (!in || !std::getline(in, value)) return {};
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' ')) value.pop_back();
  return value;
}

// Index 0 in a descriptor means there is no such string, so the device is not asked. A failed read
// also gives an empty string.
std::string string_descriptor(libusb_device_handle* handle, uint8_t index) {
  if (!handle || !index) return {};
  unsigned char text[256];
  int count = libusb_get_string_descriptor_ascii(handle, index, text, sizeof text);
  return count > 0 ? std::string(reinterpret_cast<char*>(text), static_cast<size_t>(count)) : std::string();
}

// Windows takes a serial number as the instance id only when every
// character is printable and none is a comma.
bool usable_serial(const std::string& serial) {
  if (serial.empty()) return false;
  for (unsigned char c : serial)
    if (c <= 0x20 || c >= 0x7F || c == ',') return false;
  return true;
}

// A device found by a listing. describe() must have returned true before the other methods are of
// use, as it fills info_, printers_ and key_.
class LibusbDevice : public Device {
 public:
  LibusbDevice(std::shared_ptr<Context> context, libusb_device* device) : context_(std::move(context)), device_(device) {
    // A reference of its own keeps the device valid after libusb_devices frees the list.
    libusb_ref_device(device_);
  }
  ~LibusbDevice() override { libusb_unref_device(device_); }

  // Reads what Windows would know of the device; false for a device that
  // is no printer candidate at all (a hub, unreadable descriptors).
  bool describe() {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device_, &descriptor) != 0) return false;
    if (descriptor.bDeviceClass == LIBUSB_CLASS_HUB) return false;
    info_.vid = descriptor.idVendor;
    info_.pid = descriptor.idProduct;

    libusb_config_descriptor* config = nullptr;
    // A device that is not configured has no active configuration; its first one is read instead.
    if (libusb_get_active_config_descriptor(device_, &config) != 0 &&
        libusb_get_config_descriptor(device_, 0, &config) != 0)
      return false;
    info_.interface_count = config->bNumInterfaces;
    uint8_t first_class = 0;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
      const libusb_interface& interface = config->interface[i];
      for (int a = 0; a < interface.num_altsetting; ++a) {
        const libusb_interface_descriptor& setting = interface.altsetting[a];
        if (i == 0 && a == 0) first_class = setting.bInterfaceClass;
        if (setting.bInterfaceClass != kPrinterClass) continue;
        // Takes the first alternate setting with a bulk OUT endpoint and then leaves the
        // interface, so each interface is entered at most once.
        PrinterInterface printer{setting.bInterfaceNumber, setting.bAlternateSetting, 0};
        for (int e = 0; e < setting.bNumEndpoints; ++e) {
          const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
          // The low two bits of the attributes hold the transfer type, and the top bit of the
          // address the direction: 0x02 is an OUT endpoint, 0x82 an IN one.
          bool bulk = (endpoint.bmAttributes & 0x03) == LIBUSB_TRANSFER_TYPE_BULK;
          if (bulk && !(endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN)) {
            printer.out_endpoint = endpoint.bEndpointAddress;
            break;
          }
        }
        if (!printer.out_endpoint) continue;  // another alternate setting may have one
        printers_.push_back(printer);
        info_.printer_interfaces.push_back(printer.number);
        break;
      }
    }
    libusb_free_config_descriptor(config);

    // Strings from sysfs, as the kernel read them at plug-in; else from the
    // device itself.
    uint8_t ports[8];
    int depth = libusb_get_port_numbers(device_, ports, sizeof ports);
    std::string name = std::to_string(libusb_get_bus_number(device_)) + "-";
    // Builds the name sysfs uses: bus 1, port 2, then port 4 of the hub there gives "1-2.4".
    for (int i = 0; i < depth; ++i) name += (i ? "." : "") + std::to_string(ports[i]);
    std::string serial = sysfs_attribute(name, "serial");
    std::string product = sysfs_attribute(name, "product");
    if ((serial.empty() && descriptor.iSerialNumber) || (product.empty() && descriptor.iProduct)) {
      libusb_device_handle* handle = nullptr;
      // Opening may be refused for lack of rights. The device is listed all the same, with the
      // strings left empty.
      if (libusb_open(device_, &handle) == 0) {
        if (serial.empty()) serial = string_descriptor(handle, descriptor.iSerialNumber);
        if (product.empty()) product = string_descriptor(handle, descriptor.iProduct);
        libusb_close(handle);
      }
    }
    if (usable_serial(serial)) {
      info_.instance = serial;
    } else {
      char made[32];
      // Depends only on where the device is plugged in, so the same port gives the same id in
      // every listing. For "1-2.4" the id ends in "&4".
      std::snprintf(made, sizeof made, "5&%08x&0&%d", stable_hash(name), depth ? ports[depth - 1] : 0);
      info_.instance = made;
    }
    bool printer = !printers_.empty();
    info_.description = !product.empty() ? product : (printer ? "USB Printing Support" : "USB Device");
    if (!product.empty()) info_.location = product;
    key_ = name;
    // A printer interface decides before the class of the first interface, so a device with
    // storage first and a printer second is still "usbprint".
    if (printer) info_.service = "usbprint";
    else if (first_class == LIBUSB_CLASS_MASS_STORAGE) info_.service = "USBSTOR";
    else if (first_class == LIBUSB_CLASS_HID) info_.service = "HidUsb";
    return true;
  }

  const DeviceDescription& description() const override { return info_; }
  const std::string& key() const { return key_; }  // bus-port.port..., where it is plugged in

  std::unique_ptr<Connection> open(DWORD& error) override {
    // A context of the connection's own: its events are handled by the
    // thread that transfers, whatever else runs.
    auto context = std::make_shared<Context>();
    if (libusb_init(&context->context) != 0) {
      context->context = nullptr;
      error = ERROR_GEN_FAILURE;
      return nullptr;
    }
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context->context, &list);
    libusb_device* match = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
      // Device pointers belong to the context that listed them, so the device is found again by
      // bus and address. One that was replugged has normally got a new address and ends as
      // ERROR_FILE_NOT_FOUND.
      if (libusb_get_bus_number(list[i]) == libusb_get_bus_number(device_) &&
          libusb_get_device_address(list[i]) == libusb_get_device_address(device_))
        match = list[i];
    }
    libusb_device_handle* handle = nullptr;
    int rc = match ? libusb_open(match, &handle) : LIBUSB_ERROR_NO_DEVICE;
    // Only after the open, since this drops the list's references; the open handle keeps its own.
    if (count >= 0) libusb_free_device_list(list, 1);
    if (rc != 0) {
      error = error_from_libusb(rc);
      return nullptr;
    }
    return std::make_unique<LibusbConnection>(std::move(context), handle, printers_);
  }

 private:
  std::shared_ptr<Context> context_;
  libusb_device* device_;
  DeviceDescription info_;
  std::vector<PrinterInterface> printers_;
  std::string key_;
};

}  // namespace

DeviceList libusb_devices() {
  DeviceList devices;
  auto context = std::make_shared<Context>();
  if (libusb_init(&context->context) != 0) {
    context->context = nullptr;
    return devices;  // no USB on this machine (no usbfs): no real devices
  }
  libusb_device** list = nullptr;
  ssize_t count = libusb_get_device_list(context->context, &list);
  if (count < 0) return devices;
  std::vector<std::shared_ptr<LibusbDevice>> found;
  for (ssize_t i = 0; i < count; ++i) {
    auto device = std::make_shared<LibusbDevice>(context, list[i]);
    if (device->describe()) found.push_back(std::move(device));
  }
  libusb_free_device_list(list, 1);
  // Compares the keys as text, so "1-10" comes before "1-2". The order does not depend on how
  // libusb lists the devices.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a->key() < b->key();
  });
  for (auto& device : found) devices.push_back(device);
  return devices;
}

}  // namespace kemaro::platform::usb
