/*
 * Ties addresses, dlopen handles and resource sections to the ELF objects in the process.
 * collect() turns an entry of dl_iterate_phdr into an object with its segment ranges, and the
 * lookups by address and by handle build on it. A resource section is found by name in the file's
 * section headers; its virtual address plus the load bias then gives its place in memory. Nothing
 * is kept between calls, so each lookup sees the objects loaded at that moment.
 */
#include "modules/module-elf.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "modules/mapped-file.h"
#include "resources/resource-format.h"

namespace kemaro::platform {
namespace {

struct SectionPlace {
  uint64_t address;
  uint64_t offset;
  uint64_t size;
};

// Copies with memcpy, so `at` need not be aligned. Testing what is left after `at` avoids a sum
// that could overflow: in a 100-byte file, at = 90 leaves 10 bytes, and a 64-byte header is
// refused.
template <typename T>
bool read_at(std::span<const BYTE> file, uint64_t at, T& value) {
  if (at > file.size() || file.size() - at < sizeof(T)) return false;
  std::memcpy(&value, file.data() + at, sizeof(T));
  return true;
}

// Finds the resource section by name in the section headers of a 64-bit
// little-endian ELF file; every offset is checked against the file.
std::optional<SectionPlace> find_resource_section(std::span<const BYTE> file) {
  Elf64_Ehdr header;
  if (!looks_like_elf(file) || !read_at(file, 0, header)) return std::nullopt;
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) return std::nullopt;
  // The loop below steps by sizeof(Elf64_Shdr), so another entry size is refused. The second test
  // also turns away a file without section headers, as no index is below an e_shnum of 0.
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum) return std::nullopt;
  Elf64_Shdr names;
  if (!read_at(file, header.e_shoff + uint64_t{header.e_shstrndx} * sizeof(Elf64_Shdr), names))
    return std::nullopt;
  if (names.sh_offset > file.size() || file.size() - names.sh_offset < names.sh_size) return std::nullopt;
  for (unsigned i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!read_at(file, header.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), section)) return std::nullopt;
    if (section.sh_type != SHT_PROGBITS || section.sh_name >= names.sh_size) continue;
    const char* name = reinterpret_cast<const char*>(file.data() + names.sh_offset + section.sh_name);
    size_t room = names.sh_size - section.sh_name;
    // strnlen answers `room` when no terminator lies within the name table, so strcmp only sees
    // names that end inside it.
    if (strnlen(name, room) == room || std::strcmp(name, kResourceSection) != 0) continue;
    if (section.sh_offset > file.size() || file.size() - section.sh_offset < section.sh_size) return std::nullopt;
    return SectionPlace{section.sh_addr, section.sh_offset, section.sh_size};
  }
  return std::nullopt;
}

// An object with the file-backed part of each loaded segment, in memory.
struct MappedObject {
  ElfObject object;
  std::vector<std::pair<uintptr_t, uintptr_t>> segments;  // [first, last)
};

// An empty list marks the entry as the program, which the linker reports first, so a full walk
// must start with an empty list. Later entries without a name are skipped. The answer 0 keeps the
// walk going.
int collect(dl_phdr_info* info, size_t, void* data) {
  auto* objects = static_cast<std::vector<MappedObject>*>(data);
  bool program = objects->empty();
  if (!program && info->dlpi_name[0] == '\0') return 0;
  MappedObject mapped;
  mapped.object.bias = info->dlpi_addr;
  mapped.object.program = program;
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    lowest = std::min<uintptr_t>(lowest, segment.p_vaddr);
    uintptr_t first = info->dlpi_addr + segment.p_vaddr;
    // Ends at p_filesz and not p_memsz, which leaves out the zero-filled tail that has no bytes in
    // the file.
    mapped.segments.emplace_back(first, first + segment.p_filesz);
  }
  if (lowest == UINTPTR_MAX) return 0;
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Segments are mapped by whole pages, so the lowest address is rounded down: with 4096-byte
  // pages, 0x1234 becomes 0x1000.
  mapped.object.base = info->dlpi_addr + (lowest & ~(page - 1));
  if (program) {
    std::error_code ec;
    mapped.object.path = std::filesystem::read_symlink("/proc/self/exe", ec);
  } else {
    mapped.object.path = info->dlpi_name;
  }
  objects->push_back(std::move(mapped));
  return 0;
}

std::vector<MappedObject> mapped_objects() {
  std::vector<MappedObject> objects;
  dl_iterate_phdr(collect, &objects);
  return objects;
}

}  // namespace

std::vector<ElfObject> elf_objects() {
  std::vector<ElfObject> objects;
  for (auto& mapped : mapped_objects()) objects.push_back(std::move(mapped.object));
  return objects;
}

std::optional<ElfObject> elf_object_containing(const void* address) {
  // Only the object whose loaded segments hold the address is described
  // (a thread start and every GetModuleHandleEx by address ask this).
  struct Search {
    uintptr_t at;
    bool first = true;
    std::optional<ElfObject> found;
  } search{reinterpret_cast<uintptr_t>(address)};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t size, void* data) {
        auto* search = static_cast<Search*>(data);
        const bool program = search->first;
        search->first = false;
        if (!program && info->dlpi_name[0] == '\0') return 0;
        bool holds = false;
        for (int i = 0; i < info->dlpi_phnum && !holds; ++i) {
          const auto& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD) continue;
          const uintptr_t first = info->dlpi_addr + segment.p_vaddr;
          holds = search->at >= first && search->at < first + segment.p_filesz;
        }
        if (!holds) return 0;
        std::vector<MappedObject> one;
        if (!program) one.emplace_back();  // collect() takes an empty list for the program
        collect(info, size, &one);
        // A loaded segment held the address, so collect() has surely appended an entry, and back()
        // is that object and not the placeholder. The 1 returned next ends the walk.
        search->found = std::move(one.back().object);
        return 1;
      },
      &search);
  return search.found;
}

// Matches on the load bias and then on the name, because objects can share a bias of 0. The
// program's name is empty in the link map while its path here comes from /proc, so for it the
// names are not compared.
std::optional<ElfObject> elf_object_of(void* dl_handle) {
  link_map* map = nullptr;
  if (!dl_handle || dlinfo(dl_handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return std::nullopt;
  bool program = !map->l_name || map->l_name[0] == '\0';
  for (auto& mapped : mapped_objects()) {
    if (mapped.object.bias != map->l_addr || mapped.object.program != program) continue;
    if (!program && mapped.object.path != map->l_name) continue;
    return std::move(mapped.object);
  }
  return std::nullopt;
}

// The file is mapped only to learn the section's address and is released on return. The span
// points into the loaded object, so it is valid only while that object stays loaded.
std::optional<std::span<const BYTE>> resource_section_in_memory(const ElfObject& object) {
  auto file = MappedFile::open(object.path);
  if (!file) return std::nullopt;
  auto place = find_resource_section(file->bytes());
  if (!place) return std::nullopt;
  uintptr_t first = object.bias + place->address;
  for (auto& mapped : mapped_objects()) {
    if (mapped.object.base != object.base) continue;
    // `first` is tested against the segment's end before the subtraction, which therefore cannot
    // wrap. In a segment from 0x1000 to 0x3000, a section at 0x2800 may be at most 0x800 bytes
    // long.
    for (auto [segment_first, segment_last] : mapped.segments)
      if (first >= segment_first && first <= segment_last && place->size <= segment_last - first)
        return std::span<const BYTE>(reinterpret_cast<const BYTE*>(first), place->size);
  }
  return std::nullopt;
}

// find_resource_section() has checked offset and size against these same bytes, as subspan
// requires. The result borrows from `file`.
std::optional<std::span<const BYTE>> resource_section_in_file(std::span<const BYTE> file) {
  auto place = find_resource_section(file);
  if (!place) return std::nullopt;
  return file.subspan(place->offset, place->size);
}

bool looks_like_elf(std::span<const BYTE> bytes) {
  return bytes.size() >= SELFMAG && std::memcmp(bytes.data(), ELFMAG, SELFMAG) == 0;
}

}  // namespace kemaro::platform
