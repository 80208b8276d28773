// The names a shared library exports, for the tests that check a
// deliverable's exports: the defined symbols of its dynamic symbol table,
// read from the ELF file itself.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace kemaro::testing {

struct ExportOptions {
  // Leaves out the symbols the linker puts into every shared object
  // (_init, _fini, _edata, _end, __bss_start).
  bool without_linker_symbols = true;
  // Gives C++ names in their demangled form ("Class::member(int)").
  bool demangled = false;
};

// The defined symbols of the library's dynamic symbol table (global and
// weak ones; undefined imports are left out). Empty when the file cannot be
// read or is not a 64-bit little-endian ELF file; the test fails then.
std::set<std::string> exported_names(const std::filesystem::path& library, ExportOptions options = {});

}  // namespace kemaro::testing
