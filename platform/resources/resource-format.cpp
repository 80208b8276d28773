// Writing and reading the resource container (layout in resource-format.h).
#include "resources/resource-format.h"

#include <array>
#include <cstring>

namespace kemaro::platform {
namespace {

// Each entry is the CRC of one byte value, worked out in eight steps from the low bit up with the
// reflected CRC-32 polynomial; entry 1, for example, comes out as 0x77073096.
constexpr std::array<DWORD, 256> make_crc_table() {
  std::array<DWORD, 256> table{};
  for (DWORD i = 0; i < 256; ++i) {
    DWORD c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr auto kCrcTable = make_crc_table();

constexpr size_t kChecksumAt = offsetof(ContainerHeader, checksum);

void put(std::vector<BYTE>& out, size_t at, const void* value, size_t size) {
  std::memcpy(out.data() + at, value, size);
}

DWORD align_up(DWORD value, DWORD alignment) { return (value + alignment - 1) / alignment * alignment; }

// The checksum of a container whose checksum field counts as zero.
DWORD container_crc(std::span<const BYTE> container) {
  // The checksum field lies at offset 16, so the three chained calls cover bytes 0 to 15, four
  // zeros in its place, and everything from byte 20 on, the padding included.
  const BYTE zero[4] = {};
  DWORD crc = crc32(container.first(kChecksumAt));
  crc = crc32(zero, crc);
  return crc32(container.subspan(kChecksumAt + 4), crc);
}

// Appends names to the container being built and returns the value for the entry's field. Offsets
// count from the container's start because `out` is the whole container. A number is returned as
// it is and adds no bytes; a name such as "TWO" adds 2 + 6 = 8 bytes.
struct NameWriter {
  std::vector<BYTE>& out;
  DWORD field(const ResourceId& id) {
    if (const WORD* number = std::get_if<WORD>(&id)) return *number;
    const auto& text = std::get<std::u16string>(id);
    DWORD at = static_cast<DWORD>(out.size());
    WORD count = static_cast<WORD>(text.size());
    // The resize may move the buffer, so the name is written through its offset, taken before, and
    // not through a pointer.
    out.resize(out.size() + 2 + 2 * text.size());
    put(out, at, &count, 2);
    for (size_t i = 0; i < text.size(); ++i) {
      WORD unit = text[i];
      put(out, at + 2 + 2 * i, &unit, 2);
    }
    return kNameFlag | at;
  }
};

bool fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

// Reads a type or name field, checking a string stays inside the name area.
bool read_id(std::span<const BYTE> container, DWORD field, DWORD names_at, DWORD data_at, ResourceId& id) {
  if (!(field & kNameFlag)) {
    // A field from 0x10000 to 0x7FFFFFFF is neither a number nor a flagged name and is refused.
    if (field > 0xFFFF) return false;
    id = static_cast<WORD>(field);
    return true;
  }
  DWORD at = field & ~kNameFlag;
  // `at` is compared with `data_at` before the subtraction, which would otherwise wrap around for
  // an offset behind the name area.
  if (at < names_at || at > data_at || data_at - at < 2) return false;
  WORD count;
  std::memcpy(&count, container.data() + at, 2);
  // Dividing the room left avoids an overflow: with 8 bytes up to `data_at`, (8 - 2) / 2 = 3 units
  // fit at most. An empty name is refused.
  if (count == 0 || (data_at - at - 2) / 2 < count) return false;
  std::u16string text(count, u'\0');
  for (WORD i = 0; i < count; ++i) {
    WORD unit;
    std::memcpy(&unit, container.data() + at + 2 + 2 * i, 2);
    text[i] = unit;
  }
  id = std::move(text);
  return true;
}

}  // namespace

DWORD crc32(std::span<const BYTE> bytes, DWORD crc) {
  // Inverting on entry undoes the inversion of the previous result, so a sum can be continued:
  // crc32(b, crc32(a)) equals the CRC of a followed by b.
  crc = ~crc;
  for (BYTE b : bytes) crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool looks_like_container(std::span<const BYTE> bytes) {
  return bytes.size() >= sizeof(kContainerMagic) &&
         std::memcmp(bytes.data(), kContainerMagic, sizeof(kContainerMagic)) == 0;
}

// Leaves room for the header and the entry table, appends names and then data, and fills the room
// last, when the offsets are known. One item with numeric ids and 3 data bytes has names_at 52,
// data_at 56, its data at 56 to 58 and a total size of 64.
std::vector<BYTE> build_container(std::span<const ResourceItem> items) {
  std::vector<BYTE> out(sizeof(ContainerHeader) + items.size() * sizeof(ContainerEntry));
  ContainerHeader header{};
  std::memcpy(header.magic, kContainerMagic, sizeof(kContainerMagic));
  header.version = kContainerVersion;
  header.entry_count = static_cast<DWORD>(items.size());
  header.names_at = static_cast<DWORD>(out.size());

  std::vector<ContainerEntry> entries(items.size());
  NameWriter names{out};
  for (size_t i = 0; i < items.size(); ++i) {
    entries[i].type = names.field(items[i].type);
    entries[i].name = names.field(items[i].name);
    entries[i].language = items[i].language;
  }
  header.data_at = align_up(static_cast<DWORD>(out.size()), kDataAlignment);
  out.resize(header.data_at);
  for (size_t i = 0; i < items.size(); ++i) {
    DWORD at = align_up(static_cast<DWORD>(out.size()), kDataAlignment);
    out.resize(at + items[i].data.size());
    // An empty vector may have a null data pointer, which memcpy must not get even for size 0.
    if (!items[i].data.empty()) put(out, at, items[i].data.data(), items[i].data.size());
    entries[i].data_at = at;
    entries[i].data_size = static_cast<DWORD>(items[i].data.size());
  }
  out.resize(align_up(static_cast<DWORD>(out.size()), kDataAlignment));
  header.total_size = static_cast<DWORD>(out.size());
  put(out, 0, &header, sizeof header);
  if (!entries.empty()) put(out, sizeof header, entries.data(), entries.size() * sizeof(ContainerEntry));
  header.checksum = container_crc(out);
  // The checksum goes in after the header and entries, since it covers both.
  put(out, kChecksumAt, &header.checksum, 4);
  return out;
}

std::optional<std::vector<ContainerResource>> read_container(std::span<const BYTE> bytes, std::string* error) {
  auto refuse = [&](const char* reason) -> std::optional<std::vector<ContainerResource>> {
    fail(error, reason);
    return std::nullopt;
  };
  if (bytes.size() < sizeof(ContainerHeader)) return refuse("shorter than a container header");
  if (!looks_like_container(bytes)) return refuse("not a resource container");
  ContainerHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.version != kContainerVersion) return refuse("unknown container version");
  if (header.total_size < sizeof header || header.total_size > bytes.size())
    return refuse("container size beyond the data");
  // From here on only the container's own bytes are looked at; those behind it in `bytes` are
  // ignored.
  auto container = bytes.first(header.total_size);
  if (container_crc(container) != header.checksum) return refuse("checksum mismatch");
  // Computed in 64 bits: a count of 0x10000000 gives over 0x140000000 instead of wrapping to a
  // small number. Once this check has passed, the reserve below is bounded by the container's
  // size.
  uint64_t entries_end = sizeof header + uint64_t{header.entry_count} * sizeof(ContainerEntry);
  if (entries_end > header.names_at || header.names_at > header.data_at || header.data_at > header.total_size)
    return refuse("directory areas out of order");

  std::vector<ContainerResource> resources;
  resources.reserve(header.entry_count);
  for (DWORD i = 0; i < header.entry_count; ++i) {
    ContainerEntry entry;
    std::memcpy(&entry, container.data() + sizeof header + i * sizeof entry, sizeof entry);
    ContainerResource resource;
    if (!read_id(container, entry.type, header.names_at, header.data_at, resource.type) ||
        !read_id(container, entry.name, header.names_at, header.data_at, resource.name))
      return refuse("bad resource type or name");
    // The offset is checked first, so the subtraction for the size cannot wrap. An empty resource
    // may lie right at the container's end.
    if (entry.data_at < header.data_at || entry.data_at > header.total_size ||
        entry.data_at % kDataAlignment != 0 ||
        entry.data_size > header.total_size - entry.data_at)
      return refuse("resource data out of bounds");
    resource.language = entry.language;
    resource.data = container.subspan(entry.data_at, entry.data_size);
    resources.push_back(std::move(resource));
  }
  return resources;
}

std::optional<std::vector<ContainerResource>> read_containers(std::span<const BYTE> bytes, std::string* error) {
  std::vector<ContainerResource> all;
  size_t at = 0;
  for (;;) {
    // The first container must be there; only what follows a good one may end the walk quietly.
    auto one = read_container(bytes.subspan(at), error);
    if (!one) return std::nullopt;
    all.insert(all.end(), std::make_move_iterator(one->begin()), std::make_move_iterator(one->end()));
    ContainerHeader header;
    // read_container returns only the resources, so the size is read again here. It was checked
    // there to be at least a header's size, so the walk moves forward each time.
    std::memcpy(&header, bytes.data() + at, sizeof header);
    // The next object's container starts on the next 16-byte boundary. The
    // walk ends at the end of the last container, without reading a byte
    // behind it, when no room for another header is left; other bytes after
    // it (a linker's fill) end the walk too.
    size_t next = at + (size_t{header.total_size} + 15) / 16 * 16;
    if (next >= bytes.size() || bytes.size() - next < sizeof(ContainerHeader)) break;
    if (!looks_like_container(bytes.subspan(next))) break;
    at = next;
  }
  return all;
}

}  // namespace kemaro::platform
