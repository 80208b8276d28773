// Seeds of the port address target: ports and registry values as the port
// monitors and the tests write them, in the order the target reads them
// (FuzzedDataProvider: integers from the end, strings from the front).
#include <string>

#include "kemaro/fuzzing.h"

namespace {

// One seed: the port name and up to three values' bytes, then the choices
// read from the end (last byte first): platform, value count, and per value
// its place, "named like the port" (else the name's index), "type from the
// table" and the type's index.
std::string seed(const std::string& port, const std::string& values, const std::string& choices) {
  return port + "\\ " + values + choices;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::filesystem::path dir = argv[argc - 1];
  // Choices are read back to front.
  auto reversed = [](std::string s) { return std::string(s.rbegin(), s.rend()); };
  struct Seed {
    const char* name;
    std::string port, values, choices;
  };
  const Seed seeds[] = {
      {"standard-tcpip", "IP_192.0.2.5", std::string("192.0.2.5") + '\0' + "\\ ", reversed({0, 1, 0, 0, 0, 1, 0})},
      {"standard-hostname", "PRN_HOST", std::string("printer.invalid") + '\0' + "\\ ", reversed({0, 1, 0, 0, 1, 1, 0})},
      {"lpr", "LPR1:", std::string("10.1.2.3") + '\0' + "\\ ", reversed({0, 1, 2, 0, 2, 1, 0})},
      {"quenta-9x", "QPORT", std::string("10.9.8.7") + '\0' + "\\ ", reversed({2, 1, 4, 0, 3, 1, 0})},
      {"share", "\\\\\\\\PRN01\\\\prn01-p", std::string("0xxxx192.168.7.21") + '\0' + "\\ ",
       reversed({0, 1, 9, 0, 4, 1, 0})},
      {"user-override", "USB001", std::string("0000abcd:00a0b0c0d0e0") + '\0' + "\\ ", reversed({0, 1, 11, 1, 1, 0})},
      {"internet", "http://printer.invalid/ipp", "\\ ", reversed({0, 1, 8, 0, 7, 1, 0})},
      {"port-name", "IP_10.0.0.1", "", reversed({0, 0})},
  };
  for (const auto& s : seeds) kemaro::fuzzing::write_seed(dir, s.name, seed(s.port, s.values, s.choices));
  return 0;
}
