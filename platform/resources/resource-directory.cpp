/*
 * Indexes the resources of a module and answers lookups by type, name and language, and by
 * address. A directory is built from parsed entries, then registered in a process-wide list under
 * a lock, and its destructor takes it out again. An HRSRC is the address of an entry, so the
 * entries must not move or change while the directory lives. The lookups by handle or data address
 * search the registered directories, holding the lock throughout.
 */
#include "resources/resource-directory.h"

#include <algorithm>
#include <mutex>

#include "files/name-case.h"
#include "resources/resource-text.h"
#include "win/errors.h"
#include "win/resources.h"

namespace kemaro::platform {
namespace {

// Every directory alive in the process, to check HRSRC values against.
struct LiveDirectories {
  std::mutex lock;
  std::vector<ResourceDirectory*> all;
};

LiveDirectories& live() {
  static auto* directories = new LiveDirectories;  // outlives static destructors
  return *directories;
}

// Text without a leading # is folded to upper case; empty text and malformed numbers give nullopt.
std::optional<ResourceId> id_from_text(std::u16string text) {
  if (text.empty()) return std::nullopt;
  if (text[0] == u'#') {
    // "#123" is the integer resource 123.
    DWORD value = 0;
    // At most five digits pass, so the sum stays within 99,999 and cannot overflow; "#70000" gets
    // this far and is refused by the 0xFFFF check.
    if (text.size() == 1 || text.size() > 6) return std::nullopt;
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
      value = value * 10 + (text[i] - u'0');
    }
    if (value > 0xFFFF) return std::nullopt;
    return ResourceId{static_cast<WORD>(value)};
  }
  return ResourceId{upper_case(text)};
}

}  // namespace

// Names match without regard to case, whatever case the compiler stored.
bool same_id(const ResourceId& a, const ResourceId& b) {
  const auto* text_a = std::get_if<std::u16string>(&a);
  const auto* text_b = std::get_if<std::u16string>(&b);
  if (text_a && text_b) return equal_nocase(*text_a, *text_b);
  // Two numbers compare by value; a number and a text are unequal, even 5 and "5".
  return a == b;
}

// Null is tested first, since IS_INTRESOURCE would take it for the integer 0. The pointer value 5
// and the text "#5" both give the number 5.
std::optional<ResourceId> resource_id(LPCWSTR name) {
  if (!name) return std::nullopt;
  if (IS_INTRESOURCE(name)) return ResourceId{static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))};
  return id_from_text(std::u16string(name));
}

std::optional<ResourceId> resource_id(LPCSTR name) {
  if (!name) return std::nullopt;
  if (IS_INTRESOURCE(name)) return ResourceId{static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))};
  return id_from_text(ansi_to_wide(name));
}

std::shared_ptr<ResourceDirectory> ResourceDirectory::open(std::span<const BYTE> bytes, HMODULE owner,
                                                           std::shared_ptr<const void> keep_alive,
                                                           std::string* error) {
  auto resources = read_containers(bytes, error);
  if (!resources) return nullptr;
  return adopt(std::move(*resources), owner, std::move(keep_alive));
}

// Takes over the entries and holds keep_alive for as long as the directory lives, as the entries'
// data are spans that own nothing. The index stores pointers into entries_, so it is built after
// the move.
std::shared_ptr<ResourceDirectory> ResourceDirectory::adopt(std::vector<ContainerResource> entries, HMODULE owner,
                                                            std::shared_ptr<const void> keep_alive) {
  std::shared_ptr<ResourceDirectory> directory(new ResourceDirectory);
  directory->entries_ = std::move(entries);
  for (const auto& entry : directory->entries_) {
    const auto* type = std::get_if<WORD>(&entry.type);
    if (!type) continue;
    // Recorded even when the name is a text, so that find() can tell a missing name from a missing
    // type. Type 5 with name 101 gets the index key 0x00050065.
    directory->number_types_.insert(*type);
    if (const auto* name = std::get_if<WORD>(&entry.name))
      directory->by_numbers_[DWORD{*type} << 16 | *name].push_back(&entry);
  }
  directory->owner_ = owner;
  directory->keep_alive_ = std::move(keep_alive);
  auto& l = live();
  std::lock_guard guard(l.lock);
  // Registered last, so a search on another thread meets only a filled directory.
  l.all.push_back(directory.get());
  return directory;
}

// This body runs before the members are destroyed, so waiting for the lock keeps the entries
// intact until a running search ends.
ResourceDirectory::~ResourceDirectory() {
  auto& l = live();
  std::lock_guard guard(l.lock);
  std::erase(l.all, this);
}

// Gathers the entries that match type and name in stored order, then picks one by language. On
// failure it returns null and sets the last error.
const ContainerResource* ResourceDirectory::find(const ResourceId& type, const ResourceId& name,
                                                 WORD language) const {
  bool type_seen = false;
  std::vector<const ContainerResource*> candidates;
  const auto* type_number = std::get_if<WORD>(&type);
  const auto* name_number = std::get_if<WORD>(&name);
  if (type_number && name_number) {
    // A number matches only a number, so the index holds all there is.
    type_seen = number_types_.contains(*type_number);
    if (auto found = by_numbers_.find(DWORD{*type_number} << 16 | *name_number); found != by_numbers_.end())
      candidates = found->second;
  } else {
    for (const auto& entry : entries_) {
      if (!same_id(entry.type, type)) continue;
      type_seen = true;
      if (same_id(entry.name, name)) candidates.push_back(&entry);
    }
  }
  if (candidates.empty()) {
    SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  auto with = [&](WORD wanted) -> const ContainerResource* {
    for (auto* entry : candidates)
      if (entry->language == wanted) return entry;
    return nullptr;
  };
  // The first language present wins, so repeats in the list do no harm. 0x0C07 tries 0x0C07,
  // 0x0007, 0x0407, then 0; a neutral request tries the user's language before neutral and
  // English.
  std::vector<WORD> order{language};
  WORD primary = PRIMARYLANGID(language);
  if (primary != LANG_NEUTRAL) {
    order.push_back(MAKELANGID(primary, SUBLANG_NEUTRAL));
    order.push_back(MAKELANGID(primary, SUBLANG_DEFAULT));
    order.push_back(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  } else {
    WORD user = user_default_language();
    order.push_back(user);
    order.push_back(MAKELANGID(PRIMARYLANGID(user), SUBLANG_NEUTRAL));
    order.push_back(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    order.push_back(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    order.push_back(MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL));
  }
  for (WORD wanted : order)
    if (auto* entry = with(wanted)) return entry;
  // No preferred language is present, but candidates is not empty here, so the first stored one
  // serves.
  return candidates.front();
}

// Checks the handle as a plain number against each entry array, including that it falls on an
// entry boundary, without dereferencing it. The returned pointer keeps the directory, and so
// *entry, alive; on null, *entry is left unset.
std::shared_ptr<const ResourceDirectory> directory_of(HRSRC resource, const ContainerResource** entry) {
  auto* address = reinterpret_cast<const ContainerResource*>(resource);
  auto& l = live();
  std::lock_guard guard(l.lock);
  for (ResourceDirectory* directory : l.all) {
    auto entries = directory->entries();
    if (entries.empty()) continue;
    auto first = reinterpret_cast<uintptr_t>(entries.data());
    auto at = reinterpret_cast<uintptr_t>(address);
    if (at < first || at >= first + entries.size_bytes() || (at - first) % sizeof(ContainerResource) != 0)
      continue;
    // The last reference may already be gone while the destructor waits for this lock; lock() then
    // yields null rather than reviving the directory.
    auto owner = directory->weak_from_this().lock();
    if (!owner) return nullptr;  // being destroyed
    if (entry) *entry = address;
    return owner;
  }
  return nullptr;
}

// Accepts an address inside a resource too: 40 bytes into a 100-byte resource gives the remaining
// 60. The span does not keep the directory alive.
std::optional<std::span<const BYTE>> resource_bytes_from(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  auto& l = live();
  std::lock_guard guard(l.lock);
  for (ResourceDirectory* directory : l.all) {
    for (const auto& entry : directory->entries()) {
      const auto first = reinterpret_cast<uintptr_t>(entry.data.data());
      if (at >= first && at < first + entry.data.size()) return entry.data.subspan(at - first);
    }
  }
  return std::nullopt;
}

// Unlike resource_bytes_from, this needs the exact start of the data. Empty entries are skipped
// because their pointer identifies no bytes.
std::optional<ResourceId> resource_name_at(const void* address, const ResourceId& type) {
  auto& l = live();
  std::lock_guard guard(l.lock);
  for (ResourceDirectory* directory : l.all) {
    for (const auto& entry : directory->entries()) {
      if (!entry.data.empty() && entry.data.data() == address && same_id(entry.type, type)) return entry.name;
    }
  }
  return std::nullopt;
}

}  // namespace kemaro::platform
