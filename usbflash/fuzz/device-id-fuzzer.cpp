// libFuzzer target: the IEEE 1284 device id reply and the instance id of a
// device path, as a device or the registry may give them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "usb-identify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char model[usbflash::kFieldSize];
  usbflash::ModelFromDeviceId(data, size, model, sizeof model);
  // A short output buffer as well: the cut must stay inside it.
  char small[7];
  usbflash::ModelFromDeviceId(data, size, small, sizeof small);

  std::string name(reinterpret_cast<const char*>(data), size);
  char instance[usbflash::kFieldSize];
  usbflash::InstanceIdFromName(name.c_str(), instance, sizeof instance);
  usbflash::InstanceIdFromName(name.c_str(), small, sizeof small);
  return 0;
}
