// The USB update libraries as the firmware update tool binds them: loaded by
// name, exports resolved by name, with the variant's own facts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kemaro/base-config.h"
#include "romflash-usb.h"
#include "windows.h"

namespace usbflash_testing {

struct Variant {
  const char* library;
  DWORD piece;        // largest write piece
  bool windows_9x;    // its serial numbers come from the 9x registry tree
};

inline const Variant kVariants[] = {
    {"ROMFLASH2K.dll", 1024, false},
    {"ROMFLASH98.dll", 256, true},
};

inline void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.library; }

inline std::string VariantName(const ::testing::TestParamInfo<Variant>& info) {
  return info.param.windows_9x ? "romflash98" : "romflash2k";
}

struct Library {
  HMODULE module = nullptr;
  decltype(&nUsbEnumDeviceName) Enum = nullptr;
  decltype(&nUsbFreeDeviceName) Free = nullptr;
  decltype(&nUsbOpenDevice) Open = nullptr;
  decltype(&nUsbWriteUpdateDevice) Write = nullptr;
  decltype(&nUsbCancelUpdateDevice) Cancel = nullptr;
  decltype(&nUsbCloseDevice) Close = nullptr;
  decltype(&bUsbStartUpdateDevice) Start = nullptr;
  decltype(&bUsbEndUpdateDevice) End = nullptr;
  decltype(&bUsbGetDeviceIDFromDevice) GetId = nullptr;

  template <typename F>
  void bind(F& function, const char* name) {
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    ASSERT_NE(function, nullptr) << name;
  }
  void load(const char* name) {
    module = LoadLibraryA(name);
    ASSERT_NE(module, nullptr) << name;
    bind(Enum, "nUsbEnumDeviceName");
    bind(Free, "nUsbFreeDeviceName");
    bind(Open, "nUsbOpenDevice");
    bind(Write, "nUsbWriteUpdateDevice");
    bind(Cancel, "nUsbCancelUpdateDevice");
    bind(Close, "nUsbCloseDevice");
    bind(Start, "bUsbStartUpdateDevice");
    bind(End, "bUsbEndUpdateDevice");
    bind(GetId, "bUsbGetDeviceIDFromDevice");
  }
  ~Library() {
    if (module) FreeLibrary(module);
  }
};

// The OS the variant runs on: Windows 98, or Windows 7 (names from the 1284
// id) unless a test picks another NT release.
inline void RunOn(const Variant& variant, DWORD nt_major = 6, DWORD nt_minor = 1) {
  kemaro::platform::OsIdentity os;
  if (variant.windows_9x) {
    os.major = 4;
    os.minor = 10;
    os.build = 2222;
    os.platform_id = 1;
  } else {
    os.major = nt_major;
    os.minor = nt_minor;
  }
  kemaro::platform::set_os_identity(os);
}

// Names and serial numbers of a listing, freed through the library.
struct Listing {
  int result = -1;
  std::vector<std::pair<std::string, std::string>> devices;
};

inline Listing List(const Library& library, const std::vector<std::string>& models, int printers_only = 1) {
  std::vector<ModelNameNode> nodes(models.size());
  for (size_t i = 0; i < models.size(); ++i) {
    std::snprintf(nodes[i].name, sizeof nodes[i].name, "%s", models[i].c_str());
    nodes[i].next = i + 1 < models.size() ? &nodes[i + 1] : nullptr;
  }
  Listing listing;
  PrinterInfoRecord* records = nullptr;
  int count = -1;
  listing.result = library.Enum(1, printers_only, nodes.empty() ? nullptr : nodes.data(), &records, &count);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(records[i].version, nullptr);
    listing.devices.emplace_back(records[i].name, records[i].second);
  }
  EXPECT_EQ(library.Free(records, count), 0);
  return listing;
}

}  // namespace usbflash_testing
