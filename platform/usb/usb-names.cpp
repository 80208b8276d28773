// The names Windows gives USB devices and their interfaces: hardware ids,
// instance ids, parent id prefixes and device-interface paths.
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <cstdio>

#include "kemaro/usb-config.h"
#include "usb/usb-devices.h"

namespace kemaro::platform::usb {
namespace {

// Both ids end device paths and are kept in lower case, because open_usb lowers the requested name
// and compares it exactly.
constexpr const char* kPrinterGuid = "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
constexpr const char* kDeviceGuid = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

}  // namespace

// FNV-1a: a stable number for the parts of an id Windows makes up.
uint32_t stable_hash(const std::string& text) {
  // Relies on 32-bit unsigned wrap-around. Any change here changes the made-up instance ids and
  // parent prefixes.
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Pads each number to four upper-case hex digits: 0x12 and 0xAB give "VID_0012&PID_00AB".
std::string hardware_id(const DeviceDescription& device) {
  char text[32];
  std::snprintf(text, sizeof text, "VID_%04X&PID_%04X", device.vid, device.pid);
  return text;
}

// Hashing the instance too gives two devices of the same model different prefixes.
std::string parent_id_prefix(const DeviceDescription& device) {
  char text[32];
  std::snprintf(text, sizeof text, "7&%08x&0", stable_hash(hardware_id(device) + "\\" + device.instance));
  return text;
}

std::string child_instance(const DeviceDescription& device, int interface_number) {
  char text[16];
  std::snprintf(text, sizeof text, "&%04d", interface_number);
  return parent_id_prefix(device) + text;
}

// Gives one entry per device for the device class, with interface number -1, but one per printer
// interface otherwise, so a device without any yields none there.
std::vector<InterfaceEntry> interfaces_of(const DeviceList& devices, InterfaceClass kind) {
  std::vector<InterfaceEntry> entries;
  for (const auto& device : devices) {
    const DeviceDescription& info = device->description();
    std::string base = "\\\\?\\usb#" + lower(hardware_id(info));
    if (kind == InterfaceClass::device) {
      entries.push_back({device, kind, -1, base + "#" + lower(info.instance) + "#" + kDeviceGuid});
      continue;
    }
    for (int number : info.printer_interfaces) {
      std::string path;
      // In a composite device each interface has a path of its own: interface 1 adds "&mi_01" and
      // uses an instance ending in "&0001". Otherwise the device's own instance is used.
      if (info.composite()) {
        char mi[16];
        std::snprintf(mi, sizeof mi, "&mi_%02d", number);
        path = base + mi + "#" + lower(child_instance(info, number)) + "#" + kPrinterGuid;
      } else {
        path = base + "#" + lower(info.instance) + "#" + kPrinterGuid;
      }
      entries.push_back({device, kind, number, path});
    }
  }
  return entries;
}

// Directory devices come first. libusb is not touched at all when real devices are switched off.
DeviceList present_devices() {
  DeviceList devices = directory_devices();
  if (real_usb_devices())
    for (auto& device : libusb_devices()) devices.push_back(std::move(device));
  return devices;
}

}  // namespace kemaro::platform::usb

namespace kemaro::platform {
namespace {
std::atomic<int> real_devices_override{-1};  // -1: from the environment
}

// An override wins over the environment. Without one, only the exact value "0" switches real
// devices off; an unset variable leaves them on.
bool real_usb_devices() {
  int listed = real_devices_override.load();
  if (listed >= 0) return listed != 0;
  const char* setting = std::getenv("KEMARO_USB_REAL");
  return !(setting && std::string_view(setting) == "0");
}

void set_real_usb_devices(bool listed) { real_devices_override.store(listed ? 1 : 0); }
void reset_real_usb_devices() { real_devices_override.store(-1); }

}  // namespace kemaro::platform
