// Activation contexts. This system has no side-by-side assemblies, so a
// context changes nothing (class lookup and library loading ignore it); what
// is kept is what callers can observe: contexts are counted references, each
// thread has its own stack of activations with cookies, and deactivation
// must come in the reverse order of activation.
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "core/utf.h"
#include "files/ansi-text.h"
#include "files/path-map.h"
#include "modules/system-modules.h"
#include "win/base.h"
#include "win/process.h"

namespace kemaro::platform {

namespace {

// Implements the activation context calls as bookkeeping. Creation checks the request and enters a
// counted object in one process-wide set; a handle is the object's address. Activating pushes the
// handle with a new cookie on the calling thread's stack and takes a reference; deactivating finds
// the cookie, pops the stack and gives the reference back. The set and the counts are guarded by
// contexts_lock(), while the stacks are per thread and need no lock.
struct ActivationContext {
  int references = 1;
};

// Allocated and never deleted, like the set below, so both still work while static objects are
// destroyed at exit.
std::mutex& contexts_lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::set<ActivationContext*>& live_contexts() {
  static auto* s = new std::set<ActivationContext*>;
  return *s;
}

struct Activation {
  HANDLE context;
  ULONG_PTR cookie;
};
thread_local std::vector<Activation> activations;
// Shared by all threads, so a cookie from one thread is not found on the stack of another.
std::atomic<ULONG_PTR> next_cookie{0x1000};

// Compares the address with the set without reading through it, so a null or unknown handle gives
// null. The caller must hold contexts_lock().
ActivationContext* live(HANDLE handle) {
  auto* context = static_cast<ActivationContext*>(handle);
  return live_contexts().count(context) ? context : nullptr;
}

void add_reference(HANDLE handle) {
  // The mutex is not recursive, so callers must not already hold it.
  std::lock_guard guard(contexts_lock());
  if (auto* c = live(handle)) ++c->references;
}

// The offset just past lpSource: a record must reach it.
constexpr ULONG kMinimumSize = offsetof(ACTCTXW, lpSource) + sizeof(LPCWSTR);

HANDLE create_context(ULONG size, DWORD flags, std::optional<std::u16string> source, HMODULE module) {
  if (size < kMinimumSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const bool from_module = (flags & ACTCTX_FLAG_HMODULE_VALID) != 0;
  if (!from_module) {
    // A manifest named by file must be there.
    if (!source || source->empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    auto path = map_windows_path(*source);
    struct stat st{};
    if (!path || stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  } else if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto* context = new ActivationContext;
  std::lock_guard guard(contexts_lock());
  live_contexts().insert(context);
  return context;
}

}  // namespace

}  // namespace kemaro::platform

using namespace kemaro::platform;

HANDLE WINAPI CreateActCtxW(PCACTCTXW pActCtx) {
  if (!pActCtx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::optional<std::u16string> source;
  if (pActCtx->cbSize >= kMinimumSize && pActCtx->lpSource) source = std::u16string(wide_view(pActCtx->lpSource));
  // This field lies beyond the minimum size and is read only if cbSize covers it; a shorter record
  // counts as having no module.
  HMODULE module = pActCtx->cbSize >= offsetof(ACTCTXW, hModule) + sizeof(HMODULE) ? pActCtx->hModule : nullptr;
  return create_context(pActCtx->cbSize, pActCtx->dwFlags, source, module);
}

HANDLE WINAPI CreateActCtxA(PCACTCTXA pActCtx) {
  if (!pActCtx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::optional<std::u16string> source;
  if (pActCtx->cbSize >= kMinimumSize) source = ansi_in(pActCtx->lpSource);
  HMODULE module = pActCtx->cbSize >= offsetof(ACTCTXA, hModule) + sizeof(HMODULE) ? pActCtx->hModule : nullptr;
  return create_context(pActCtx->cbSize, pActCtx->dwFlags, source, module);
}

void WINAPI AddRefActCtx(HANDLE hActCtx) { add_reference(hActCtx); }

void WINAPI ReleaseActCtx(HANDLE hActCtx) {
  std::lock_guard guard(contexts_lock());
  if (auto* c = live(hActCtx); c && --c->references == 0) {
    // Taken out before the delete, so the set holds no pointer to a deleted object.
    live_contexts().erase(c);
    delete c;
  }
}

BOOL WINAPI ActivateActCtx(HANDLE hActCtx, ULONG_PTR* lpCookie) {
  if (!lpCookie) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hActCtx && hActCtx != INVALID_HANDLE_VALUE) {
    std::lock_guard guard(contexts_lock());
    if (!live(hActCtx)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The activation has its own reference: the creator may release the handle while the context
    // is still active.
    ++static_cast<ActivationContext*>(hActCtx)->references;
  } else {
    hActCtx = nullptr;  // the process default
  }
  ULONG_PTR cookie = next_cookie++;
  activations.push_back({hActCtx, cookie});
  *lpCookie = cookie;
  return TRUE;
}

BOOL WINAPI DeactivateActCtx(DWORD dwFlags, ULONG_PTR ulCookie) {
  // Searches from the newest down. The index ends one past the match, and 0 means the cookie is
  // not on this thread's stack.
  size_t index = activations.size();
  while (index > 0 && activations[index - 1].cookie != ulCookie) --index;
  if (index == 0) {
    SetLastError(ERROR_SXS_INVALID_DEACTIVATION);
    return FALSE;
  }
  // Only the newest activation may end, unless the caller forces the end of
  // every newer one with it.
  if (index != activations.size() && !(dwFlags & DEACTIVATE_ACTCTX_FLAG_FORCE_EARLY_DEACTIVATION)) {
    SetLastError(ERROR_SXS_EARLY_DEACTIVATION);
    return FALSE;
  }
  // Pops the match and everything above it. With three activations and the oldest forced to end,
  // index is 1, so sizes 3, 2 and 1 each pop one; without force, index equals the size and one is
  // popped.
  while (activations.size() >= index) {
    HANDLE context = activations.back().context;
    activations.pop_back();
    if (context) ReleaseActCtx(context);
  }
  return TRUE;
}

BOOL WINAPI GetCurrentActCtx(HANDLE* lphActCtx) {
  if (!lphActCtx) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE current = activations.empty() ? nullptr : activations.back().context;
  // The caller gets a reference of its own and has to release it; the process default is null and
  // has none.
  if (current) add_reference(current);
  *lphActCtx = current;
  return TRUE;
}

namespace {
const SystemExport kActivationExports[] = {
    {"CreateActCtxW", system_proc(&CreateActCtxW)},   {"CreateActCtxA", system_proc(&CreateActCtxA)},
    {"ActivateActCtx", system_proc(&ActivateActCtx)}, {"DeactivateActCtx", system_proc(&DeactivateActCtx)},
    {"ReleaseActCtx", system_proc(&ReleaseActCtx)},   {"AddRefActCtx", system_proc(&AddRefActCtx)},
    {"GetCurrentActCtx", system_proc(&GetCurrentActCtx)},
};
// Must follow the table: objects at namespace scope in one source file are initialised in the
// order of their definitions.
const SystemModuleRegistration kActivation({"kernel32.dll"}, kActivationExports, true);
}  // namespace
