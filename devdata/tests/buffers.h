// Test fixture: a full settings buffer (DEVMODE and extension) and a printer
// data block, with typed access to their bytes and short forms of the two
// entry points.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "kemaro/devdata.h"

namespace kemaro::devdata::testing {

struct Read {
  WORD status = 0xFFFF;
  WORD type = 0;
  DWORD length = 0;
  uint64_t value = 0;
  SHORT place = -1;
};

class Buffers {
 public:
  PDEVMODEW dm() { return reinterpret_cast<PDEVMODEW>(settings_.data()); }
  LPVOID pd() { return printer_.data(); }
  BYTE* devmode_bytes() { return settings_.data(); }
  BYTE* extension_bytes() { return settings_.data() + kDevmodeBytes; }
  BYTE* printer_bytes() { return printer_.data(); }

  template <class T>
  T At(const BYTE* base, std::size_t offset) const {
    T v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
  }
  template <class T>
  T Dm(std::size_t offset) {
    return At<T>(devmode_bytes(), offset);
  }
  template <class T>
  T Pd(std::size_t offset) {
    return At<T>(printer_bytes(), offset);
  }
  template <class T>
  void PutDm(std::size_t offset, T v) {
    std::memcpy(devmode_bytes() + offset, &v, sizeof v);
  }
  template <class T>
  void PutPd(std::size_t offset, T v) {
    std::memcpy(printer_bytes() + offset, &v, sizeof v);
  }

  // Reads with both buffers; `fill` pre-sets the value slot to show how many
  // bytes the read writes.
  Read Get(WORD id, uint64_t fill = 0) { return GetFrom(id, dm(), pd(), fill); }
  static Read GetFrom(WORD id, PDEVMODEW devmode, LPVOID printer_data, uint64_t fill = 0) {
    Read r;
    r.value = fill;
    r.status = dma_GetValue(id, devmode, printer_data, &r.type, &r.length, &r.value, &r.place);
    return r;
  }

  template <class T>
  WORD Set(WORD id, WORD type, DWORD length, T value) {
    return dma_SetValue(id, dm(), pd(), type, length, &value);
  }
  WORD SetText(WORD id, const char16_t* text, DWORD length) {
    const WCHAR* pointer = text;
    return dma_SetValue(id, dm(), pd(), kTypeText, length, &pointer);
  }

 private:
  alignas(8) std::array<BYTE, kSettingsBufferBytes> settings_{};
  alignas(8) std::array<BYTE, kPrinterDataBytes> printer_{};
};

}  // namespace kemaro::devdata::testing
