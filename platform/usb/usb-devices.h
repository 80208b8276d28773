// The USB devices the layer knows: those of the device directory in the data
// root and the real ones libusb finds. Each is described once; SetupAPI lists
// its interfaces, CreateFile opens them and the plug-and-play registry
// entries are written from the same descriptions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/file-object.h"
#include "win/types.h"

namespace kemaro::platform::usb {

// What the device answers about itself, as Windows' USB stack would see it.
struct DeviceDescription {
  uint16_t vid = 0;
  uint16_t pid = 0;
  std::string instance;     // the device instance id: its serial number, or
                            // one made from where it is plugged in
  // Registry properties; a property the device does not have is empty, one
  // it has may still be an empty text.
  std::optional<std::string> description;  // SPDRP_DEVICEDESC
  std::optional<std::string> location;     // SPDRP_LOCATION_INFORMATION
  std::optional<std::string> service;      // SPDRP_SERVICE of the printer function
  int interface_count = 1;  // more than one: a composite device
  std::vector<int> printer_interfaces;  // interface numbers of the printer class
  bool fail_detail = false;  // its interface paths cannot be read (directory fault)

  bool composite() const { return interface_count > 1; }
};

// An opened device: the transfers a printer's pipe and device path need.
// Every call may block; `cancel_fd` becomes readable when the caller gives up.
class Connection {
 public:
  virtual ~Connection() = default;
  // Claims the printer interface for the bulk pipe; a Windows error or 0.
  virtual DWORD open_pipe(int interface_number) = 0;
  // The printer class's GET_DEVICE_ID reply (length bytes and id) into `out`.
  virtual IoResult device_id(int interface_number, std::span<BYTE> out) = 0;
  // A vendor request to the interface, host to device.
  virtual IoResult vendor_set(int interface_number, BYTE request, WORD value, std::span<const BYTE> data,
                              int cancel_fd) = 0;
  // One write to the bulk OUT pipe of the interface.
  virtual IoResult write_pipe(int interface_number, std::span<const BYTE> data, int cancel_fd) = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  virtual const DeviceDescription& description() const = 0;
  // Opens the device; null with `error` set when it cannot be opened.
  virtual std::unique_ptr<Connection> open(DWORD& error) = 0;
};

using DeviceList = std::vector<std::shared_ptr<Device>>;

// Every present device in a stable order: the device directory's by name,
// then libusb's by bus and port.
DeviceList present_devices();

DeviceList directory_devices();  // $KEMARO_ROOT/usb/<name>/device.ini
DeviceList libusb_devices();

// ---- names Windows gives them -------------------------------------------

enum class InterfaceClass { printer, device };

struct InterfaceEntry {
  std::shared_ptr<Device> device;
  InterfaceClass kind = InterfaceClass::printer;
  int interface_number = -1;  // the printer interface; -1 for the device itself
  std::string path;           // \\?\usb#vid_xxxx&pid_xxxx#<instance>#{guid}, lower case
};

// The interfaces of `devices` of one class, in device order.
std::vector<InterfaceEntry> interfaces_of(const DeviceList& devices, InterfaceClass kind);

std::string hardware_id(const DeviceDescription& device);     // VID_04B8&PID_0005
std::string parent_id_prefix(const DeviceDescription& device);  // 7&1a2b3c4d&0
// The instance id of a composite device's interface: the parent's prefix
// and the interface number.
std::string child_instance(const DeviceDescription& device, int interface_number);
std::string lower(std::string text);
uint32_t stable_hash(const std::string& text);  // FNV-1a, the same on every machine
std::string upper(std::string text);

// Writes the Enum\USB registry entries of `devices` as the plug-and-play
// manager keeps them (the Windows 9x tree in the 9x platform mode).
void record_in_registry(const DeviceList& devices);

}  // namespace kemaro::platform::usb
