// The resources of one module, read from its container, and the lookup by
// type, name and language that FindResource and LoadString share. An HRSRC is
// the address of one entry of a live directory; handles are checked against
// the live directories before use, so a stale or forged HRSRC is refused.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "resources/resource-format.h"
#include "win/types.h"

namespace kemaro::platform {

class ResourceDirectory : public std::enable_shared_from_this<ResourceDirectory> {
 public:
  // Reads the container in `bytes` (which `keep_alive` keeps readable, when
  // given). nullopt and `error` for a damaged container.
  static std::shared_ptr<ResourceDirectory> open(std::span<const BYTE> bytes, HMODULE owner,
                                                 std::shared_ptr<const void> keep_alive,
                                                 std::string* error = nullptr);
  // A directory of resources read before (spans into the bytes `keep_alive`
  // keeps readable).
  static std::shared_ptr<ResourceDirectory> adopt(std::vector<ContainerResource> entries, HMODULE owner,
                                                  std::shared_ptr<const void> keep_alive);
  ~ResourceDirectory();
  ResourceDirectory(const ResourceDirectory&) = delete;
  ResourceDirectory& operator=(const ResourceDirectory&) = delete;

  // Windows' choice of language: the language asked for; then its primary
  // language with SUBLANG_NEUTRAL and SUBLANG_DEFAULT; then LANG_NEUTRAL; for
  // a neutral request also the user's default language and U.S. English; at
  // last the first language the module has. Sets ERROR_RESOURCE_TYPE_NOT_FOUND
  // or ERROR_RESOURCE_NAME_NOT_FOUND when nothing fits.
  const ContainerResource* find(const ResourceId& type, const ResourceId& name, WORD language) const;

  std::span<const ContainerResource> entries() const { return entries_; }
  HMODULE owner() const { return owner_; }

 private:
  ResourceDirectory() = default;
  std::vector<ContainerResource> entries_;
  // The entries with a number for type and name, by both numbers
  // (type << 16 | name), in entry order, and the number types: every
  // LoadString looks its block up by numbers, and a module has thousands
  // of entries to walk.
  std::unordered_map<DWORD, std::vector<const ContainerResource*>> by_numbers_;
  std::unordered_set<WORD> number_types_;
  HMODULE owner_ = nullptr;
  std::shared_ptr<const void> keep_alive_;
};

// The directory an HRSRC belongs to (with the entry), or null when the handle
// is none of a live directory's entries.
std::shared_ptr<const ResourceDirectory> directory_of(HRSRC resource, const ContainerResource** entry);

// The bytes from `address` to the end of the live resource it lies in (a
// pointer LockResource gave, or one into such data), or nullopt when it lies
// in none. Lets a reader of memory that came from a resource stay inside it.
std::optional<std::span<const BYTE>> resource_bytes_from(const void* address);

// The name of the live resource of `type` whose data begins exactly at
// `address` (a pointer LockResource gave), or nullopt when none does.
std::optional<ResourceId> resource_name_at(const void* address, const ResourceId& type);

// A resource type or name as the Windows functions take it: an integer
// resource, "#123", or a name (upper-cased). nullopt for null or "" names.
std::optional<ResourceId> resource_id(LPCWSTR name);
std::optional<ResourceId> resource_id(LPCSTR name);

bool same_id(const ResourceId& a, const ResourceId& b);

}  // namespace kemaro::platform
