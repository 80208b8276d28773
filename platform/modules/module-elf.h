// What the loader asks of ELF objects: which objects the process has mapped,
// where each begins (its HMODULE), and where the resource section of a
// library or program lies, in memory or in a file mapped as data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "win/types.h"

namespace kemaro::platform {

struct ElfObject {
  std::filesystem::path path;  // as the dynamic linker knows it; the program's real path for the program
  uintptr_t base = 0;          // first mapped byte (the ELF header): the HMODULE
  uintptr_t bias = 0;          // load bias added to the object's virtual addresses
  bool program = false;
};

// Every object mapped in the process, the program first.
std::vector<ElfObject> elf_objects();

// The object containing `address`.
std::optional<ElfObject> elf_object_containing(const void* address);

// The object a dlopen handle stands for.
std::optional<ElfObject> elf_object_of(void* dl_handle);

// The resource section of a mapped object, read from the section headers of
// its file and checked to lie inside a loaded segment. nullopt without one.
std::optional<std::span<const BYTE>> resource_section_in_memory(const ElfObject& object);

// The resource section inside the bytes of an ELF file mapped as data.
std::optional<std::span<const BYTE>> resource_section_in_file(std::span<const BYTE> file);

bool looks_like_elf(std::span<const BYTE> bytes);

}  // namespace kemaro::platform
