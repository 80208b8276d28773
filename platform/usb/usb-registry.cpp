// The plug-and-play manager's registry entries of the USB devices:
// HKLM\SYSTEM\CurrentControlSet\Enum\USB\<hardware id>\<instance> with the
// device's symbolic name under "Device Parameters" and, for a composite
// device, the "ParentIdPrefix" of its interfaces; in the Windows 9x platform
// mode HKLM\Enum\USB\<hardware id>\<instance> with "SymbolicName" in the
// instance key itself. Entries are written when a device list is made, as
// Windows writes them when a device arrives, and stay when it leaves.
#include <cstdio>
#include <vector>

#include "kemaro/base-config.h"
#include "registry/registry-system.h"
#include "usb/usb-devices.h"
#include "win/errors.h"
#include "win/registry.h"

namespace kemaro::platform::usb {
namespace {

constexpr const char* kDeviceGuid = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
constexpr const char* kPrinterGuid = "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

class Key {
 public:
  Key(HKEY parent, const std::string& path) {
    if (RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return key_; }

  // Sets a text value unless it already holds that text.
  void set(const char* name, const std::string& text) {
    if (!key_) return;
    std::vector<char> stored(text.size() + 2);
    DWORD size = static_cast<DWORD>(stored.size());
    DWORD type = 0;
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(stored.data()), &size) == ERROR_SUCCESS &&
        type == REG_SZ && size == text.size() + 1 && std::string(stored.data()) == text)
      return;
    RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
  }

 private:
  HKEY key_ = nullptr;
};

void record_nt(const DeviceDescription& info) {
  std::string hwid = hardware_id(info);
  std::string base = "SYSTEM\\CurrentControlSet\\Enum\\USB\\";
  {
    Key instance(HKEY_LOCAL_MACHINE, base + hwid + "\\" + info.instance);
    if (info.description) instance.set("DeviceDesc", *info.description);
    if (info.location) instance.set("LocationInformation", *info.location);
    instance.set("Service", info.composite() ? std::string("usbccgp") : info.service.value_or(""));
    if (info.composite()) instance.set("ParentIdPrefix", parent_id_prefix(info));
    if (!instance.get()) return;
    Key parameters(instance.get(), "Device Parameters");
    parameters.set("SymbolicName", "\\??\\USB#" + hwid + "#" + info.instance + "#" + kDeviceGuid);
  }
  if (!info.composite()) return;
  for (int number : info.printer_interfaces) {
    char mi[16];
    std::snprintf(mi, sizeof mi, "&MI_%02d", number);
    std::string child = child_instance(info, number);
    Key instance(HKEY_LOCAL_MACHINE, base + hwid + mi + "\\" + child);
    if (!instance.get()) continue;
    instance.set("Service", info.service.value_or(""));
    Key parameters(instance.get(), "Device Parameters");
    parameters.set("SymbolicName", "\\??\\USB#" + hwid + mi + "#" + child + "#" + kPrinterGuid);
  }
}

void record_9x(const DeviceDescription& info) {
  std::string hwid = hardware_id(info);
  Key instance(HKEY_LOCAL_MACHINE, "Enum\\USB\\" + hwid + "\\" + info.instance);
  if (info.description) instance.set("DeviceDesc", *info.description);
  // The device interface's path behind the DOS device prefix.
  instance.set("SymbolicName", "\\DosDevices\\usb#" + lower(hwid) + "#" + lower(info.instance) + "#" + kDeviceGuid);
}

}  // namespace

void record_in_registry(const DeviceList& devices) {
  if (devices.empty()) return;
  bool windows_9x = os_identity().platform_id == 1;
  RegistrySystemScope as_system;
  for (const auto& device : devices) {
    const DeviceDescription& info = device->description();
    if (windows_9x) record_9x(info);
    else record_nt(info);
  }
}

}  // namespace kemaro::platform::usb
