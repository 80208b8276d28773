// Writes the seeds of the language monitor values' fuzz target: tray lists
// of one to five trays, one cut short, one saying "no data", and typed
// values of each kind.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Write(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> Trays(uint32_t count, uint32_t records) {
  std::vector<uint8_t> out{0};
  Put32(&out, count);
  for (uint32_t i = 0; i < records; ++i) {
    const uint32_t fields[8] = {i + 1, 3 + (i % 2), i % 2, i * 7 % 31, 0, 2970, 2100, 1 + i % 3};
    for (uint32_t f : fields) Put32(&out, f);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[argc - 1];
  for (uint32_t n = 1; n <= 5; ++n) Write(dir, "trays-" + std::to_string(n), Trays(n, n));
  std::vector<uint8_t> cut = Trays(3, 3);
  cut.resize(cut.size() - 5);
  Write(dir, "trays-cut", cut);
  Write(dir, "trays-no-data", Trays(0xFFFFFFFFu, 1));
  Write(dir, "bool", {1, 1, 0});
  Write(dir, "integer", {2, 0, 1, 0, 0});
  Write(dir, "unsigned", {3, 0xFF, 0xFF, 0xFF, 0xFF});
  std::vector<uint8_t> text{4};
  for (char c : std::string("KEMARO-LM")) {
    text.push_back(static_cast<uint8_t>(c));
    text.push_back(0);
  }
  text.resize(513, 0);
  Write(dir, "text", text);
  return 0;
}
