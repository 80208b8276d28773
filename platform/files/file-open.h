// Opening files as CreateFile does: access, sharing, dispositions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "files/file-object.h"
#include "files/path-map.h"

namespace kemaro::platform {

struct OpenRequest {
  DWORD access = 0;       // GENERIC_* / FILE_* access rights
  DWORD share = 0;        // FILE_SHARE_*
  DWORD disposition = 0;  // CREATE_NEW ... TRUNCATE_EXISTING
  DWORD flags = 0;        // FILE_FLAG_* | FILE_ATTRIBUTE_*
};

struct OpenResult {
  std::shared_ptr<FileObject> file;  // null on failure
  DWORD error = 0;                   // the failure, or ERROR_ALREADY_EXISTS
                                     // for CREATE_ALWAYS/OPEN_ALWAYS of an
                                     // existing file
};

// The share rights (read 1, write 2, delete 4) an access mask asks for.
DWORD rights_from_access(DWORD access, DWORD flags);

OpenResult open_mapped(const MappedPath& target, const OpenRequest& request);

// Opens a Windows path (devices and the device namespace included).
OpenResult open_windows_path(std::u16string_view path, const OpenRequest& request);

// A device namespace that another area serves (`\\.\<prefix>...` and
// `\\?\<prefix>...`, prefix without regard to case). The opener gets the
// name after `\\.\` and returns the object or sets `error`.
using DeviceOpener = std::function<std::shared_ptr<FileObject>(std::u16string_view name, const OpenRequest& request,
                                                               DWORD& error)>;
KEMARO_EXPORT void register_device_opener(std::u16string prefix, DeviceOpener opener);

}  // namespace kemaro::platform
