// The namespace of named events, mutexes and semaphores. One namespace per
// process, as a session's namespace on Windows: "Local\" names the same
// object as the bare name. A name resolves for as long as its object
// exists, held by a handle or by anyone else (a waiter, say).
#include <mutex>
#include <unordered_map>

#include "base/sync-objects.h"
#include "core/utf.h"
#include "text/codepage.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

struct Namespace {
  std::mutex lock;
  std::unordered_map<std::u16string, std::weak_ptr<Waitable>> objects;
};

Namespace& names() {
  static Namespace space;
  return space;
}

// The key a name is kept under; nothing when the name is unusable.
std::optional<std::u16string> name_key(std::u16string_view name) {
  constexpr std::u16string_view kLocal = u"Local\\";
  if (name.substr(0, kLocal.size()) == kLocal) name.remove_prefix(kLocal.size());
  if (name.size() > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::nullopt;
  }
  return std::u16string(name);
}

}  // namespace

HANDLE create_named_handle(const WCHAR* name, const MakeWaitable& make,
                           bool (*is_type)(const std::shared_ptr<Waitable>&)) {
  if (!name || !*name) {
    HANDLE handle = insert_handle(make());
    SetLastError(ERROR_SUCCESS);
    return handle;
  }
  auto key = name_key(wide_view(name));
  if (!key) return nullptr;
  auto& space = names();
  std::lock_guard guard(space.lock);
  auto& slot = space.objects[*key];
  if (auto existing = slot.lock()) {
    if (!is_type(existing)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE handle = insert_handle(existing);
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  auto object = make();
  slot = object;
  HANDLE handle = insert_handle(object);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE open_named_handle(const WCHAR* name, bool (*is_type)(const std::shared_ptr<Waitable>&)) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto key = name_key(wide_view(name));
  if (!key) return nullptr;
  auto& space = names();
  std::lock_guard guard(space.lock);
  auto found = space.objects.find(*key);
  std::shared_ptr<Waitable> existing = found == space.objects.end() ? nullptr : found->second.lock();
  if (!existing) {
    if (found != space.objects.end()) space.objects.erase(found);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (!is_type(existing)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return insert_handle(existing);
}

std::u16string wide_name(const char* name) { return name ? multibyte_to_wide(name, CP_ACP) : std::u16string(); }

}  // namespace kemaro::platform
