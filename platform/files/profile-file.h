// The INI file behind a profile call: where it is, how its text is encoded,
// reading it (parsed once per change of the file) and changing it under a
// file lock, so that two processes writing one file do not lose each
// other's keys. A change is written to a temporary file beside it and
// renamed over it, so that a crash or a full disk never leaves half a file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "files/profile-document.h"
#include "win/types.h"

namespace kemaro::platform {

// The Linux path of a profile file name: a bare name ("kemaro.ini") lies in
// the Windows directory, null means win.ini there; anything else is a
// Windows path. nullopt with the last error set.
std::optional<std::filesystem::path> profile_path(const WCHAR* file_name);

// The file's document; an empty one when the file does not exist (`exists`
// false then). nullopt with the last error set when it cannot be read.
// Documents are kept per path and used again while the file is the same
// one (device and inode), with the same size and modification time, read
// in the same ANSI code page; a file changed within the last seconds has
// its bytes read again and compared, since a change in the same tick of
// the file system's clock would not show in its time.
struct LoadedProfile {
  std::shared_ptr<const ProfileDocument> document;
  bool exists = false;
};
std::optional<LoadedProfile> load_profile(const std::filesystem::path& path);

// Reads the file, lets `change` edit the document and writes it back in the
// encoding it had (a new file in the ANSI code page). A change that alters
// nothing leaves the file alone and creates none. A Windows error code or 0.
DWORD update_profile(const std::filesystem::path& path, const std::function<void(ProfileDocument&)>& change);

// Text encodings the profile functions read: the ANSI code page, or
// UTF-16 (either order) or UTF-8 marked by their byte-order marks.
enum class ProfileEncoding { ansi, utf16le, utf16be, utf8 };
std::u16string decode_profile(std::string_view bytes, ProfileEncoding& encoding);
std::string encode_profile(std::u16string_view text, ProfileEncoding encoding);

}  // namespace kemaro::platform
