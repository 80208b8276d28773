// A USB printer played by umockdev for the tests of the layer's libusb path
// and of the libraries above it: its sysfs entry and descriptors, the
// printer class's GET_DEVICE_ID reply, vendor requests and the bulk OUT
// pipe, every transfer recorded. The test program runs with umockdev's
// preload library (see the tests' CMakeLists.txt).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kemaro::testing {

struct EmulatedInterface {
  uint8_t interface_class = 7;  // 7: printer
  uint8_t subclass = 1;
  uint8_t protocol = 2;
};

struct EmulatedPrinterSpec {
  uint16_t vid = 0x0d2f;
  uint16_t pid = 0x1001;
  std::string manufacturer = "Kemaro";
  std::string product = "Kemaro KP-7010";
  std::string serial = "KP7010A1";  // empty: none
  std::string device_id = "MFG:Kemaro;MDL:KP-7010 PCL XL;CMD:PJL,PCLXL;CLS:PRINTER;";
  std::vector<EmulatedInterface> interfaces = {EmulatedInterface{}};
  // Faults of the bulk OUT pipe, by the number of the write (from 1): a
  // stall, half the bytes taken, or a write held until the host cancels it.
  int fail_bulk_write = 0;
  int short_bulk_write = 0;
  int hold_bulk_write = 0;
  int bus = 1;
  int address = 2;
  std::string port = "1";  // sysfs name <bus>-<port>
};

struct ControlRecord {
  uint8_t request_type = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint16_t index = 0;
  std::vector<uint8_t> data;  // what the host sent
};

struct BulkRecord {
  uint8_t endpoint = 0;
  std::vector<uint8_t> data;
};

class EmulatedPrinter {
 public:
  // Adds the printer to a testbed of its own (one per test).
  explicit EmulatedPrinter(EmulatedPrinterSpec spec = {});
  ~EmulatedPrinter();
  EmulatedPrinter(const EmulatedPrinter&) = delete;
  EmulatedPrinter& operator=(const EmulatedPrinter&) = delete;

  // A second device on the same testbed.
  void add(const EmulatedPrinterSpec& spec);

  std::vector<ControlRecord> controls() const;  // vendor and class requests
  std::vector<BulkRecord> bulk_writes() const;
  std::vector<uint8_t> pipe_bytes() const;      // every bulk OUT byte in order
  bool holding() const;                         // a held write waits for its cancel

  // Whether this process runs with umockdev's preload library.
  static bool available();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kemaro::testing
