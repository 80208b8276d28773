/*
 * Loads the five client libraries, resolves the listed entry points and keeps the result in one
 * process-wide object. InitNetWareClientLock has to run first; until then GetNetWareClient fails
 * with ERROR_INVALID_FUNCTION. GetNetWareClient creates the client under the lock and calls
 * LoadNetWareClient while it is unbound, so a failed attempt is repeated at the next call. A
 * client is either wholly bound or left untouched, which lets its calls test a single flag.
 */
#include "netware-client.h"

#include <memory>

namespace portaddr {
namespace {

// The order follows NetWareLibrary, whose values index this table and the loaded modules.
constexpr const char* kNetWareLibraries[kNetWareLibraryCount] = {"calwin32.dll", "clxwin32.dll", "prtwin32.dll",
                                                                  "locwin32.dll", "netwin32.dll"};

struct NetWareExport {
  NetWareLibrary library;
  const char* name;
};

constexpr NetWareExport kNetWareExports[] = {
#define PORTADDR_NETWARE_ROW(library, name) {library, #name},
    PORTADDR_NETWARE_EXPORTS(PORTADDR_NETWARE_ROW)
#undef PORTADDR_NETWARE_ROW
};
static_assert(std::size(kNetWareExports) == kNetWareEntryCount);
static_assert(kNetWareEntryCount == 68, "every name of the binding list");

struct NetWareBinding {
  CCriticalSection lock;
  std::unique_ptr<CNetWareClient> client;
};
std::unique_ptr<NetWareBinding> binding;

}  // namespace

CNetWareClient::~CNetWareClient() {
  for (HMODULE module : modules_)
    if (module) FreeLibrary(module);
}

bool LoadNetWareClient(CNetWareClient& client, DWORD& error) {
  error = ERROR_SUCCESS;
  bool complete = true;
  // Each library is tried, in order; all must load.
  std::array<HMODULE, kNetWareLibraryCount> modules{};
  for (size_t i = 0; i < modules.size(); ++i) {
    modules[i] = LoadLibraryA(kNetWareLibraries[i]);
    if (!modules[i] && complete) {
      // Read at once, before a later load can overwrite the thread's error; only the first miss is
      // kept.
      error = GetLastError();
      complete = false;
    }
  }
  std::array<FARPROC, kNetWareEntryCount> procs{};
  for (size_t i = 0; complete && i < procs.size(); ++i) {
    procs[i] = GetProcAddress(modules[kNetWareExports[i].library], kNetWareExports[i].name);
    if (!procs[i]) {
      error = GetLastError();
      complete = false;
    }
  }
  if (!complete) {
    // Freed again, so that the next attempt starts from nothing.
    for (HMODULE module : modules)
      if (module) FreeLibrary(module);
    return false;
  }
  // Reached with all modules and procedures non-null; ownership of the modules passes to the
  // client.
  client.modules_ = modules;
  client.procs_ = procs;
  client.bound_ = true;
  return true;
}

void InitNetWareClientLock() { binding = std::make_unique<NetWareBinding>(); }

void FreeNetWareClient() { binding.reset(); }

CNetWareClient* GetNetWareClient(DWORD& error) {
  error = ERROR_SUCCESS;
  if (!binding) {
    error = ERROR_INVALID_FUNCTION;
    return nullptr;
  }
  CSingleLock hold(&binding->lock, TRUE);
  if (!binding->client) binding->client = std::make_unique<CNetWareClient>();
  if (!binding->client->bound() && !LoadNetWareClient(*binding->client, error)) return nullptr;
  return binding->client.get();
}

}  // namespace portaddr
