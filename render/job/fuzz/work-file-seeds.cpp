// Writes the seeds of the work file's fuzz target into the folder given as
// the last argument: record names as a crashed job or another program could
// have left them, and recorded pages with and without typed records.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Mode 0: a record name (UTF-16, low byte first).
Bytes Name(const std::u16string& name) {
  Bytes out{0};
  for (char16_t c : name) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

void Put32(Bytes& out, int32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}
void Put16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Mode 1: a page index entry {start, end, first record} and the file bytes.
Bytes Page(bool records) {
  Bytes file;
  for (char c : std::string("raw")) file.push_back(static_cast<uint8_t>(c));
  int32_t first = -1;
  if (records) {
    first = static_cast<int32_t>(file.size());
    Put16(file, 3);
    Put16(file, 24);
    Put32(file, 8 + 24 + 4);
    for (int i = 0; i < 24; ++i) file.push_back(0);
    for (char c : std::string("more")) file.push_back(static_cast<uint8_t>(c));
    Put16(file, 1);
    Put16(file, 0);
    Put32(file, 0);
  }
  Bytes out{1};
  Put32(out, 0);
  Put32(out, static_cast<int32_t>(file.size()));
  Put32(out, first);
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: render_work_file_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[argc - 1];
  const std::vector<std::pair<std::string, Bytes>> seeds = {
      {"own-name", Name(u"Z:/tmp/DAZ1F.TMP")},
      {"foreign-name", Name(u"C:/keep/precious.txt")},
      {"climbing-name", Name(u"C:/keep/../keep/DAZ1.TMP")},
      {"raw-page", Page(false)},
      {"page-with-records", Page(true)},
  };
  for (const auto& [name, bytes] : seeds)
    if (!Write(dir + "/" + name, bytes)) return 1;
  return 0;
}
