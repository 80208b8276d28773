// The resource container: the byte image `rescomp` writes, both as a
// resource module file (`kemaroir.xrs`) and embedded in a library or program
// (section ".kemaro.rsrc"). It is a directory of (type, name, language) ->
// bytes. All numbers are little-endian.
//
//   offset 0   ContainerHeader (32 bytes)
//   32         entry_count x ContainerEntry (20 bytes each)
//   names_at   name area: each name a WORD count and that many UTF-16 units
//              (upper case, as Windows keeps resource names)
//   data_at    data area: each resource's bytes, starting on 8-byte bounds
//              from the start of the container
//
// A type or name field below 0x10000 is a numeric id; with bit 31 set its low
// 31 bits are the offset of a name in the name area (from the container's
// start). `checksum` is the CRC-32 of the whole container with the checksum
// field read as zero. A reader checks every offset and the checksum before it
// trusts any of it; see docs/resources.md.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "win/types.h"

namespace kemaro::platform {

inline constexpr char kContainerMagic[8] = {'K', 'E', 'M', 'A', 'R', 'S', 'R', 'C'};
inline constexpr DWORD kContainerVersion = 1;
inline constexpr DWORD kNameFlag = 0x80000000u;
// Resource data inside the container starts on this boundary, so that
// DWORD-aligned templates stay aligned in memory.
inline constexpr DWORD kDataAlignment = 8;
// The ELF section that carries a library's or program's own resources.
inline constexpr char kResourceSection[] = ".kemaro.rsrc";

#pragma pack(push, 1)
struct ContainerHeader {
  char magic[8];
  DWORD version;
  DWORD total_size;
  DWORD checksum;
  DWORD entry_count;
  DWORD names_at;
  DWORD data_at;
};
struct ContainerEntry {
  DWORD type;
  DWORD name;
  WORD language;
  WORD reserved;
  DWORD data_at;
  DWORD data_size;
};
#pragma pack(pop)
static_assert(sizeof(ContainerHeader) == 32);
static_assert(sizeof(ContainerEntry) == 20);

// A resource type or name: a number or an upper-case string.
using ResourceId = std::variant<WORD, std::u16string>;

// One resource as the writer takes it.
struct ResourceItem {
  ResourceId type;
  ResourceId name;
  WORD language = 0;
  std::vector<BYTE> data;
};

// One resource as a reader finds it: `data` points into the container.
struct ContainerResource {
  ResourceId type;
  ResourceId name;
  WORD language = 0;
  std::span<const BYTE> data;
};

// Builds a container. Items keep their order; (type, name, language) must be
// unique (the compiler checks this before).
KEMARO_EXPORT std::vector<BYTE> build_container(std::span<const ResourceItem> items);

// Reads a container that lies in `bytes` (the span may be longer than the
// container). On a damaged container gives nullopt and a reason in `error`.
KEMARO_EXPORT std::optional<std::vector<ContainerResource>> read_container(std::span<const BYTE> bytes,
                                                                         std::string* error = nullptr);

// Reads the containers that follow each other in `bytes`, each starting on
// a 16-byte boundary (a library built from several objects that each carry
// resources has them back to back in its section). Any damaged one fails all.
KEMARO_EXPORT std::optional<std::vector<ContainerResource>> read_containers(std::span<const BYTE> bytes,
                                                                          std::string* error = nullptr);

// Whether `bytes` starts like a container (magic only; read_container decides).
KEMARO_EXPORT bool looks_like_container(std::span<const BYTE> bytes);

KEMARO_EXPORT DWORD crc32(std::span<const BYTE> bytes, DWORD crc = 0);

}  // namespace kemaro::platform
