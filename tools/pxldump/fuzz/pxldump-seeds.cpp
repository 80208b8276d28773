// Writes the seed jobs of the decoder's fuzz target into the folder given as
// the last argument: a bare stream, a job with PJL header and trailer, and a
// page with an image and a text comment.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Add(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
void Add(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

Bytes Stream() {
  Bytes out;
  Add(out, ") HP-PCL XL;2;1;QVKPL2-1.0.0,WINNT-a.0,KPL2DRV-1.0.16.0\n");
  Add(out, {0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86, 0xC0, 0x00, 0xF8, 0x8F, 0x41});
  Add(out, {0xC0, 0x00, 0xF8, 0x88, 0xC0, 0x01, 0xF8, 0x82, 0x48});
  return out;
}

Bytes Page() {
  Bytes out = Stream();
  Add(out, {0xC8, 0xC0, 0x07});
  Add(out, "QVPC=01");
  Add(out, {0xF8, 0x81, 0x47});
  Add(out, {0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x01, 0xF8, 0x26, 0xC0, 0x02, 0xF8, 0x25, 0x43});
  Add(out, {0xE3, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0xF8, 0x42, 0xA0});
  Add(out, {0xC1, 0x00, 0x00, 0xF8, 0x6D, 0xC1, 0x01, 0x00, 0xF8, 0x63, 0xC0, 0x00, 0xF8, 0x65, 0xB1});
  Add(out, {0xFB, 0x04, 0x00, 0xFF, 0x00, 0xFF, 0xB2, 0x44, 0x49, 0x42});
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
    std::fprintf(stderr, "usage: pxldump_seeds DIR\n");
    return 2;
  }
  std::string dir = argv[argc - 1];
  Bytes stream = Stream();
  Add(stream, {0x49, 0x42});
  Bytes job;
  Add(job, "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\n");
  Bytes page = Page();
  job.insert(job.end(), page.begin(), page.end());
  Add(job, "\x1b%-12345X@PJL EOJ\n");
  bool ok = Write(dir + "/stream.pxl", stream) && Write(dir + "/job.pxl", job) && Write(dir + "/page.pxl", Page());
  return ok ? 0 : 1;
}
