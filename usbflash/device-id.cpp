// The texts a USB device gives the libraries to parse: the IEEE 1284 device
// id reply and the instance id inside a device path or symbolic name. Both
// are outside input: every length is checked against what came.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "usb-identify.h"

namespace usbflash {

// Copies `text` into `out`, cut so that it always ends in a zero.
void CopyCut(std::string_view text, char* out, size_t out_size) {
  if (!out_size) return;
  size_t count = std::min(text.size(), out_size - 1);
  if (count) std::memcpy(out, text.data(), count);
  out[count] = '\0';
}

bool ModelFromDeviceId(const BYTE* reply, size_t reply_size, char* out, size_t out_size) {
  CopyCut({}, out, out_size);
  if (reply_size < 2) return false;
  // The length the device claims counts its two bytes; it is believed only
  // as far as the bytes that came and the buffer go.
  size_t claimed = (static_cast<size_t>(reply[0]) << 8) | reply[1];
  size_t length = std::min({claimed < 2 ? size_t{0} : claimed - 2, reply_size - 2, size_t{kDeviceIdBuffer - 2}});
  std::string_view id(reinterpret_cast<const char*>(reply + 2), length);
  id = id.substr(0, id.find('\0'));
  size_t mdl = id.find(";MDL:");
  if (mdl == std::string_view::npos) return false;
  std::string_view model = id.substr(mdl + 5);
  CopyCut(model.substr(0, model.find(';')), out, out_size);
  return true;
}

void InstanceIdFromName(const char* name, char* out, size_t out_size) {
  CopyCut({}, out, out_size);
  std::string_view text(name);
  size_t start = 0;
  for (;;) {
    size_t end = text.find('#', start);
    std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.starts_with("vid") || part.starts_with("VID") || part.starts_with("Vid")) {
      if (end == std::string_view::npos) return;
      size_t close = text.find("#{", end + 1);
      if (close == std::string_view::npos) return;
      CopyCut(text.substr(end + 1, close - end - 1), out, out_size);
      return;
    }
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

}  // namespace usbflash
