// FILE_ATTRIBUTE_* of a Linux file. Read-only is the absence of write
// permission; directory comes from the file type; hidden, system, archive
// and the other flags Windows keeps are kept in the extended attribute
// "user.kemaro.attributes". A file without that record is ARCHIVE, as a
// file Windows has just written.
#pragma once

#include <sys/stat.h>

#include <filesystem>

#include "win/types.h"

namespace kemaro::platform {

DWORD attributes_of(const std::filesystem::path& path, const struct stat& info);

// Whether the attributes mark the file read-only (write and delete refused
// even to root, as Windows refuses them to everyone).
bool is_read_only(const struct stat& info);

// Sets the attributes of an existing file; a Windows error code or 0.
DWORD set_attributes(const std::filesystem::path& path, DWORD attributes);

// The permission bits a new file gets for its creation attributes.
mode_t creation_mode(DWORD attributes);

}  // namespace kemaro::platform
