/*
 * Parses the resource directory of a module file and shares the immutable result among loads of
 * the same version. module_file_contents() looks the identity up in a list ordered by last use,
 * and on a miss reads the bytes and puts the result in front. Resources are stored as offsets, so
 * they outlive the mapping they were read from; resources_in() turns them into spans over the
 * caller's mapping. One mutex guards the list and the read count.
 */
#include "modules/module-file-cache.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <utility>

#include "modules/module-elf.h"

namespace kemaro::platform {
namespace {

struct Kept {
  std::mutex lock;
  // Most recently used first.
  std::list<std::pair<FileIdentity, std::shared_ptr<const ModuleFileContents>>> files;
  unsigned long reads = 0;
};

Kept& kept() {
  static auto* k = new Kept;  // outlives static destructors: exit handlers free libraries
  return *k;
}

std::optional<std::vector<ModuleFileResource>> relative(std::optional<std::vector<ContainerResource>> resources,
                                                        std::span<const BYTE> file) {
  if (!resources) return std::nullopt;
  std::vector<ModuleFileResource> out;
  out.reserve(resources->size());
  for (auto& resource : *resources) {
    ModuleFileResource r;
    r.type = std::move(resource.type);
    r.name = std::move(resource.name);
    r.language = resource.language;
    // Counted from the start of the whole file even when the containers came from an ELF section:
    // data 32 bytes into a section at offset 4096 gets data_at 4128.
    r.data_at = static_cast<size_t>(resource.data.data() - file.data());
    r.data_size = resource.data.size();
    out.push_back(std::move(r));
  }
  return out;
}

std::shared_ptr<const ModuleFileContents> read_contents(std::span<const BYTE> bytes) {
  auto contents = std::make_shared<ModuleFileContents>();
  if (looks_like_container(bytes)) {
    contents->resources = relative(read_containers(bytes), bytes);
    // A damaged container behind a sound first one: the module loads, and
    // has no resources.
    contents->loadable = contents->resources || read_container(bytes);
  } else if (looks_like_elf(bytes)) {
    contents->loadable = true;
    if (auto section = resource_section_in_file(bytes)) contents->resources = relative(read_containers(*section), bytes);
  }
  return contents;
}

}  // namespace

std::shared_ptr<const ModuleFileContents> module_file_contents(const MappedFile& file) {
  auto& k = kept();
  if (file.settled()) {
    std::lock_guard guard(k.lock);
    auto it = std::find_if(k.files.begin(), k.files.end(),
                           [&](const auto& entry) { return entry.first == file.identity(); });
    if (it != k.files.end()) {
      // Moves the node to the front without copying it, so `it` stays valid for the return.
      k.files.splice(k.files.begin(), k.files, it);
      return it->second;
    }
  }
  // Parsing runs without the lock, so two threads may both read the same version. The erase below
  // then drops the earlier entry, which keeps one per identity.
  auto contents = read_contents(file.bytes());
  std::lock_guard guard(k.lock);
  ++k.reads;
  if (file.settled()) {
    std::erase_if(k.files, [&](const auto& entry) { return entry.first == file.identity(); });
    k.files.emplace_front(file.identity(), contents);
    // The 17th version pushes out the one unused for longest; callers that still hold its contents
    // keep them alive through their shared_ptr.
    if (k.files.size() > kKeptModuleFiles) k.files.pop_back();
  }
  return contents;
}

// `file` must be the same version that `contents` was read from. The spans borrow from its mapping
// and must not outlive it.
std::vector<ContainerResource> resources_in(const ModuleFileContents& contents, const MappedFile& file) {
  std::vector<ContainerResource> out;
  if (!contents.resources) return out;
  const auto bytes = file.bytes();
  out.reserve(contents.resources->size());
  for (const auto& resource : *contents.resources) {
    ContainerResource r;
    r.type = resource.type;
    r.name = resource.name;
    r.language = resource.language;
    // The identity includes the size, so every place lies inside the file.
    r.data = bytes.subspan(resource.data_at, resource.data_size);
    out.push_back(std::move(r));
  }
  return out;
}

unsigned long module_file_reads() {
  auto& k = kept();
  std::lock_guard guard(k.lock);
  return k.reads;
}

}  // namespace kemaro::platform
