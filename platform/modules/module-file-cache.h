// What the loader reads of a module file mapped as a resource image or as
// data: whether it may be loaded, and its resource directory. Reading it
// checks the container's checksum over the whole file and copies every
// name, so it is done once for each version of a file (FileIdentity) and
// kept for the next load of the same version: the driver loads its resource
// modules for a single string again and again. A file changed since, or
// changed too recently to tell (MappedFile::settled), is read anew.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modules/mapped-file.h"
#include "resources/resource-format.h"

namespace kemaro::platform {

// One resource, where it lies from the start of the file.
struct ModuleFileResource {
  ResourceId type;
  ResourceId name;
  WORD language = 0;
  size_t data_at = 0;
  size_t data_size = 0;
};

struct ModuleFileContents {
  // A resource container whose first directory is sound, or an ELF file.
  bool loadable = false;
  // The resources of every container (nullopt: none, or one is damaged).
  std::optional<std::vector<ModuleFileResource>> resources;
};

// The contents of `file`, read now or taken from an earlier read of the same
// version of it.
std::shared_ptr<const ModuleFileContents> module_file_contents(const MappedFile& file);

// The resources as the reader hands them out: spans into `file`'s bytes.
std::vector<ContainerResource> resources_in(const ModuleFileContents& contents, const MappedFile& file);

// How many versions of files are kept (the most recently used ones).
inline constexpr size_t kKeptModuleFiles = 16;

// Reads done so far (not taken from what was kept): for tests.
KEMARO_EXPORT unsigned long module_file_reads();

}  // namespace kemaro::platform
