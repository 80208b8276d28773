// Writes the seeds of the device-font fuzz target into the folder given as
// the last argument: the metrics block of every font record of the model
// databases given before it (first byte 0), and the glyph-set resource of
// the resource module given with --resources (first byte 1).
#include <windows.h>
#include <win/ddi.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <kemaro/drvcore/ddd-file.h>
#include <kemaro/drvcore/ddd-records.h>

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void Write(const std::string& dir, const std::string& name, unsigned char mode, const BYTE* data, size_t size) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.put(static_cast<char>(mode));
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[argc - 1];
  int written = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--resources" && i + 2 < argc) {
      const std::u16string path = Wide(argv[++i]);
      HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      ULONG size = 0;
      const void* image = module ? EngFindResource(module, 260, 6, &size) : nullptr;
      if (image) Write(dir, "glyph-set", 1, static_cast<const BYTE*>(image), size), ++written;
      if (module) FreeLibrary(module);
      continue;
    }
    DddStream model{}, partner{};
    if (DddOpenFiles(Wide(arg).c_str(), &model, &partner) != 0) continue;
    for (WORD n = 1;; ++n) {
      DddRecord* raw = nullptr;
      if (DddReadRecord(TRUE, &model, &partner, 11, n, &raw) != 0 || !raw) break;
      auto* font = reinterpret_cast<DddFontRecord*>(raw);
      const std::string stem = arg.substr(arg.find_last_of('/') + 1);
      if (font->data) Write(dir, stem + "-font-" + std::to_string(n), 0, font->data, font->dataLength), ++written;
      DddFreeRecord(raw, 11);
    }
    DddCloseFiles(&model, &partner);
  }
  std::printf("%d seeds\n", written);
  return written ? 0 : 1;
}
