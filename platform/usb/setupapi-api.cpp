// SetupAPI over the layer's USB devices: device lists by device-interface
// class, interface paths and the registry properties of each device.
#include <cstring>
#include <mutex>

#include "core/handles.h"
#include "files/file-errors.h"
#include "usb/usb-devices.h"
#include "win/errors.h"
#include "win/registry.h"
#include "win/setupapi.h"
#include "win/usbprint.h"

using namespace kemaro::platform;

namespace {

// {36FC9E60-C465-11CF-8056-444553540000}: the setup class of USB devices.
constexpr GUID kUsbSetupClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// A GUID is 4 + 2 + 2 + 8 bytes without padding, so comparing the bytes compares the fields.
bool same_guid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The object behind an HDEVINFO: a snapshot of the interfaces found when the list was made.
// Nothing here changes the entries after that, which is why callers can hold positions in it
// across calls.
class DeviceInfoSet : public KernelObject {
 public:
  GUID guid{};
  std::vector<usb::InterfaceEntry> entries;
};

// Sets the last error itself, so the entry points just return FALSE on null. The shared pointer
// they hold keeps the set, and the entries they point into, alive until the call ends.
std::shared_ptr<DeviceInfoSet> set_from(HDEVINFO set) {
  auto found = lookup_handle_as<DeviceInfoSet>(static_cast<HANDLE>(set));
  if (!found) SetLastError(ERROR_INVALID_HANDLE);
  return found;
}

// The entry a Reserved field names (its index + 1), or null.
const usb::InterfaceEntry* entry_of(const DeviceInfoSet& set, ULONG_PTR reserved) {
  // Positions are stored plus one, so that a zeroed structure names no entry. A set of three
  // entries accepts 1 to 3.
  if (reserved == 0 || reserved > set.entries.size()) return nullptr;
  return &set.entries[reserved - 1];
}

// Takes the position from 0 and stores it from 1; entry_of reads Reserved back. The values mean
// something only together with the set they came from.
void fill_devinfo(PSP_DEVINFO_DATA data, size_t index) {
  data->ClassGuid = kUsbSetupClass;
  data->DevInst = static_cast<DWORD>(index + 1);
  data->Reserved = index + 1;
}

}  // namespace

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, LPCSTR Enumerator, HWND, DWORD Flags) {
  // Failure is INVALID_HANDLE_VALUE here, not null, so callers must compare with that.
  if (!ClassGuid && !(Flags & DIGCF_ALLCLASSES)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto set = std::make_shared<DeviceInfoSet>();
  if (ClassGuid) set->guid = *ClassGuid;
  // An enumerator other than USB, in whatever case, is no error: the caller gets a valid list with
  // nothing in it.
  bool usb_enumerator = !Enumerator || usb::upper(Enumerator) == "USB";
  std::optional<usb::InterfaceClass> kind;
  if ((Flags & DIGCF_DEVICEINTERFACE) && ClassGuid && usb_enumerator) {
    if (same_guid(*ClassGuid, GUID_DEVINTERFACE_USBPRINT)) kind = usb::InterfaceClass::printer;
    if (same_guid(*ClassGuid, GUID_DEVINTERFACE_USB_DEVICE)) kind = usb::InterfaceClass::device;
  }
  // Without a known interface class the set stays empty, and its first enumeration ends with
  // ERROR_NO_MORE_ITEMS.
  if (kind) {
    usb::DeviceList devices = usb::present_devices();
    // Listing also writes the devices to the registry, so their entries can be looked up once a
    // list has been made.
    usb::record_in_registry(devices);
    set->entries = usb::interfaces_of(devices, *kind);
  }
  HANDLE handle = insert_handle(set);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
  auto set = set_from(DeviceInfoSet);
  if (!set) return FALSE;
  if (!InterfaceClassGuid) return fail_with(ERROR_INVALID_PARAMETER);
  if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
    return fail_with(ERROR_INVALID_USER_BUFFER);
  if (DeviceInfoData && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return fail_with(ERROR_INVALID_USER_BUFFER);
  // Asking for a class other than the list's own looks like the end of the list, not like a bad
  // argument.
  if (!same_guid(*InterfaceClassGuid, set->guid)) return fail_with(ERROR_NO_MORE_ITEMS);
  // With a device given, only that device's interfaces count.
  size_t seen = 0;
  for (size_t i = 0; i < set->entries.size(); ++i) {
    if (DeviceInfoData && DeviceInfoData->Reserved != i + 1) continue;
    // Counts only the entries that passed the device filter. Without a device, MemberIndex 1 skips
    // the first entry (seen 0) and stops at the second (seen 1), storing Reserved 2. With a device
    // at most one entry passes, so MemberIndex 1 already ends the list.
    if (seen++ != MemberIndex) continue;
    DeviceInterfaceData->InterfaceClassGuid = set->guid;
    DeviceInterfaceData->Flags = SPINT_ACTIVE;
    DeviceInterfaceData->Reserved = i + 1;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  return fail_with(ERROR_NO_MORE_ITEMS);
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                             DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData) {
  auto set = set_from(DeviceInfoSet);
  if (!set) return FALSE;
  if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
    return fail_with(ERROR_INVALID_USER_BUFFER);
  const usb::InterfaceEntry* entry = entry_of(*set, DeviceInterfaceData->Reserved);
  if (!entry) return fail_with(ERROR_INVALID_PARAMETER);
  // Such a device is still enumerated; its detail fails before any size is reported, so a size
  // query fails differently from the usual way.
  if (entry->device->description().fail_detail) return fail_with(ERROR_NO_SUCH_DEVICE_INTERFACE);
  if (DeviceInfoData && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return fail_with(ERROR_INVALID_USER_BUFFER);

  // The size counts from the start of the structure to the path's terminator and leaves out
  // trailing padding: with the path at offset 4, 71 characters need 4 + 71 + 1 = 76 bytes.
  DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + entry->path.size() + 1);
  if (RequiredSize) *RequiredSize = needed;
  // Filled before the buffer is checked, so a size query that ends in ERROR_INSUFFICIENT_BUFFER
  // still yields the device.
  if (DeviceInfoData) fill_devinfo(DeviceInfoData, DeviceInterfaceData->Reserved - 1);
  if (!DeviceInterfaceDetailData) {
    // No buffer and size 0 is the size query, which is answered through RequiredSize and this
    // error. No buffer with a size is a caller's mistake.
    return fail_with(DeviceInterfaceDetailDataSize ? ERROR_INVALID_USER_BUFFER : ERROR_INSUFFICIENT_BUFFER);
  }
  // cbSize holds the fixed size of the structure, not that of the caller's buffer.
  if (DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
    return fail_with(ERROR_INVALID_USER_BUFFER);
  if (DeviceInterfaceDetailDataSize < needed) return fail_with(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(DeviceInterfaceDetailData->DevicePath, entry->path.c_str(), entry->path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
  auto set = set_from(DeviceInfoSet);
  if (!set) return FALSE;
  if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return fail_with(ERROR_INVALID_USER_BUFFER);
  const usb::InterfaceEntry* entry = entry_of(*set, DeviceInfoData->Reserved);
  if (!entry) return fail_with(ERROR_INVALID_PARAMETER);
  if (!PropertyBuffer && PropertyBufferSize) return fail_with(ERROR_INVALID_USER_BUFFER);

  const usb::DeviceDescription& info = entry->device->description();
  // Only the entry for the whole device reports the composite driver; a printer interface of the
  // same device reports the service from its description.
  bool composite_device = entry->kind == usb::InterfaceClass::device && info.composite();
  DWORD type = REG_SZ;
  // Unset means the device lacks the property and the call fails; an empty string is a property
  // that exists with size 0.
  std::optional<std::string> value;
  switch (Property) {
    case SPDRP_DEVICEDESC:
      value = info.description;
      break;
    case SPDRP_SERVICE:
      value = composite_device ? std::optional<std::string>("usbccgp") : info.service;
      break;
    case SPDRP_LOCATION_INFORMATION:
      value = info.location;
      break;
    case SPDRP_HARDWAREID: {
      type = REG_MULTI_SZ;
      std::string id = "USB\\" + usb::hardware_id(info);
      // One function of a composite device adds its interface number to the id: interface 1
      // appends &MI_01.
      if (entry->kind == usb::InterfaceClass::printer && info.composite()) {
        char mi[16];
        std::snprintf(mi, sizeof mi, "&MI_%02d", entry->interface_number);
        id += mi;
      }
      // This zero ends the only string; the one pushed below ends the list, as REG_MULTI_SZ
      // requires.
      value = id + std::string(1, '\0');
      break;
    }
    default:
      break;
  }
  if (!value) return fail_with(ERROR_INVALID_DATA);
  // A text property carries its terminator, unless the device stored an
  // empty property (size 0).
  std::string bytes = *value;
  if (!bytes.empty()) bytes.push_back('\0');
  DWORD needed = static_cast<DWORD>(bytes.size());
  // Size and type go out before the length check, so a call with too short a buffer learns what to
  // allocate.
  if (RequiredSize) *RequiredSize = needed;
  if (PropertyRegDataType) *PropertyRegDataType = type;
  if (PropertyBufferSize < needed) return fail_with(ERROR_INSUFFICIENT_BUFFER);
  // An empty property may come with a null buffer, which must not reach memcpy.
  if (needed) std::memcpy(PropertyBuffer, bytes.data(), needed);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  // Only a handle that resolves to a device list gets closed; otherwise set_from has already set
  // the error.
  if (!set_from(DeviceInfoSet)) return FALSE;
  close_handle(static_cast<HANDLE>(DeviceInfoSet));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
