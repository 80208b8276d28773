// Reads the dynamic symbol table of an ELF shared object.
#include "kemaro/exports.h"

#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace kemaro::testing {
namespace {

template <class T>
bool read_at(const std::vector<char>& image, size_t offset, T* out) {
  // The offset is checked first, so the subtraction cannot wrap. With 100 bytes and offset 90, 10
  // remain, too few for a 24-byte symbol.
  if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
  // Copied rather than cast, since an offset in the file need not be aligned for T.
  std::memcpy(out, image.data() + offset, sizeof(T));
  return true;
}

std::string demangle(const std::string& name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  // A plain C name does not demangle and is returned as it stands.
  if (status != 0 || !text) return name;
  std::string result(text);
  // __cxa_demangle allocates its result with malloc, so free must release it.
  std::free(text);
  return result;
}

}  // namespace

std::set<std::string> exported_names(const std::filesystem::path& library, ExportOptions options) {
  std::set<std::string> names;
  std::ifstream file(library, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header{};
  if (!read_at(image, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
    ADD_FAILURE() << library << " is not a 64-bit ELF file";
    return names;
  }
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr symbols{};
    if (!read_at(image, header.e_shoff + i * header.e_shentsize, &symbols)) break;
    // The entry size check also keeps the loop below moving: it steps by sh_entsize, and 0 would
    // never end.
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize < sizeof(Elf64_Sym)) continue;
    Elf64_Shdr strings{};
    // sh_link of a symbol table is the index of the section holding its names.
    if (!read_at(image, header.e_shoff + symbols.sh_link * header.e_shentsize, &strings)) break;
    for (size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += symbols.sh_entsize) {
      Elf64_Sym symbol{};
      if (!read_at(image, symbols.sh_offset + at, &symbol)) break;
      const unsigned binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      if (symbol.st_name >= strings.sh_size) continue;
      const char* begin = image.data() + strings.sh_offset + symbol.st_name;
      const size_t room = strings.sh_size - symbol.st_name;
      std::string name(begin, strnlen(begin, room));
      if (name.empty()) continue;
      // The set keeps one entry where several symbols share a name, as the variants of one
      // constructor do once demangled.
      names.insert(options.demangled ? demangle(name) : name);
    }
  }
  if (options.without_linker_symbols) {
    // Erased by exact name, so a library's own symbol that merely begins like one of these stays.
    for (const char* linker : {"_init", "_fini", "_edata", "_end", "__bss_start"}) names.erase(linker);
  }
  return names;
}

}  // namespace kemaro::testing
