// The INI file behind a profile call: where it is, how its text is encoded,
// reading it and changing it in place under a file lock, so that two
// processes writing one file do not lose each other's keys.
#pragma once

#include <filesystem>
#include <functional>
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
struct LoadedProfile {
  ProfileDocument document;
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
