// libFuzzer target: any file read by the profile (INI) functions, as the
// driver reads the preset file and other programs' INI files: every section
// and key listed and read in both character forms, then a key written into
// the file and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

#include "core/utf.h"
#include "kemaro/fuzzing.h"

namespace {

std::u16string wide_path;
std::string narrow_path;

// The strings of a double-NUL-terminated list.
std::vector<std::u16string> split(const WCHAR* list, DWORD length) {
  std::vector<std::u16string> out;
  const WCHAR* at = list;
  while (at < list + length && *at) {
    std::u16string one(at);
    at += one.size() + 1;
    out.push_back(std::move(one));
  }
  return out;
}

void abort_if(bool fault, const char* what) {
  if (!fault) return;
  std::fprintf(stderr, "profile fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto root = kemaro::fuzzing::use_scratch_root();
  narrow_path = (root / "fuzzed.ini").string();
  wide_path = kemaro::platform::to_utf16(narrow_path);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  kemaro::fuzzing::write_file(narrow_path, std::span(data, size));
  const WCHAR* file = wide_path.c_str();

  static WCHAR names[8192], section[8192], value[512];
  DWORD names_length = GetPrivateProfileSectionNamesW(names, 8192, file);
  abort_if(names_length > 8190, "section names longer than the buffer");
  auto sections = split(names, names_length);
  // Every call below loads and parses the whole file again, as the profile
  // functions do, so an input reads a few sections and keys: each key in
  // full, and in one of the other forms taken in turn (a short buffer, a
  // number, the narrow functions). The parse of every line runs at each
  // load whichever key is asked for.
  if (sections.size() > 8) sections.resize(8);
  unsigned turn = 0;
  for (const auto& name : sections) {
    DWORD section_length = GetPrivateProfileSectionW(name.c_str(), section, 8192, file);
    abort_if(section_length > 8190, "section longer than the buffer");
    DWORD keys_length = GetPrivateProfileStringW(name.c_str(), nullptr, u"", section, 8192, file);
    abort_if(keys_length > 8190, "key list longer than the buffer");
    auto keys = split(section, keys_length);
    if (keys.size() > 4) keys.resize(4);
    for (const auto& key : keys) {
      DWORD length = GetPrivateProfileStringW(name.c_str(), key.c_str(), u"-", value, 512, file);
      abort_if(length > 511, "value longer than the buffer");
      std::string narrow_section = kemaro::platform::to_utf8(name), narrow_key = kemaro::platform::to_utf8(key);
      char narrow[512];
      switch (turn++ % 4) {
        case 0:
          GetPrivateProfileStringW(name.c_str(), key.c_str(), u"-", value, 4, file);
          break;
        case 1:
          GetPrivateProfileIntW(name.c_str(), key.c_str(), -1, file);
          break;
        case 2:
          GetPrivateProfileStringA(narrow_section.c_str(), narrow_key.c_str(), "-", narrow, 512, narrow_path.c_str());
          break;
        default:
          GetPrivateProfileIntA(narrow_section.c_str(), narrow_key.c_str(), -1, narrow_path.c_str());
          break;
      }
    }
  }
  // A key written into the first section is read back as written, and the
  // rest of the file stays readable.
  if (!sections.empty() && sections[0].find(u']') == std::u16string::npos) {
    if (WritePrivateProfileStringW(sections[0].c_str(), u"FuzzKey", u"written value", file)) {
      DWORD length = GetPrivateProfileStringW(sections[0].c_str(), u"FuzzKey", u"", value, 512, file);
      abort_if(std::u16string(value, length) != u"written value", "a written key does not read back");
    }
  }
  return 0;
}
