/*
 * Loads two libraries at run time and forwards calls to their exports, giving a failure value when
 * the library or the export is not there. The base class settles the path once, in its
 * constructor, and does the loading and freeing; the derived classes add the locking and hold the
 * bound addresses. The option library binds its exports together on loading and is called outside
 * its lock, through a copy of the addresses. The address resolver binds each export at its first
 * use and is called with a process-wide lock held. In both, the addresses are forgotten before the
 * library is freed.
 */
#include "bound-library.h"

#include <cstring>

#include "devattr-module.h"

namespace devattr {

// ---- CBoundLibrary --------------------------------------------------------------

CBoundLibrary::CBoundLibrary(const char* file_name) {
  // Returning here leaves the path empty, and LoadLocked answers false for an empty path.
  if (!file_name) return;
  const size_t name_length = std::strlen(file_name);
  if (name_length >= 2 && file_name[1] == ':') {
    // A name of 260 characters or more has no room for its terminator and leaves the path empty.
    if (name_length < MAX_PATH) std::memcpy(m_szPath, file_name, name_length + 1);
    return;
  }
  // Nothing is put between directory and name, so the directory has to end with its own separator.
  const char* directory = ModuleDirectory();
  const size_t directory_length = std::strlen(directory);
  if (directory_length + name_length + 1 >= MAX_PATH) return;  // the empty path: never loads
  std::memcpy(m_szPath, directory, directory_length);
  std::memcpy(m_szPath + directory_length, file_name, name_length + 1);
}

// By now the derived part is gone and the call to ResetEntryPoints reaches the base's empty one.
// The derived destructors therefore unload first, under their locks, and this call then finds no
// module.
CBoundLibrary::~CBoundLibrary() { UnloadLocked(); }

bool CBoundLibrary::Load() { return LoadLocked(); }

// The caller holds whatever lock the binding has; the base has none. A failed load leaves
// `m_hModule` null, so the next call tries again.
bool CBoundLibrary::LoadLocked() {
  if (m_hModule) return true;
  if (!m_szPath[0]) return false;
  // The flag makes the search for the library's own dependencies start in its directory instead of
  // the program's.
  m_hModule = LoadLibraryExA(m_szPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ResetEntryPoints();
  return m_hModule != nullptr;
}

void CBoundLibrary::Unload() { UnloadLocked(); }

void CBoundLibrary::UnloadLocked() {
  if (!m_hModule) return;
  // Cleared while the library is still mapped, so that no entry point outlives the code it leads
  // to.
  ResetEntryPoints();
  FreeLibrary(m_hModule);
  m_hModule = nullptr;
}

FARPROC CBoundLibrary::Bind(const char* name) const { return m_hModule ? GetProcAddress(m_hModule, name) : nullptr; }

// ---- CQTNLibrary ----------------------------------------------------------------

namespace {

// Leaves the section on every way out of a scope, early returns included. It cannot be copied,
// since a copy would leave the section twice.
struct SectionGuard {
  explicit SectionGuard(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  ~SectionGuard() { LeaveCriticalSection(section_); }
  SectionGuard(const SectionGuard&) = delete;
  SectionGuard& operator=(const SectionGuard&) = delete;
  CRITICAL_SECTION* section_;
};

// The function type is taken from `entry`, so the field's declaration must match the export
// exactly; the casts switch off any check by the compiler.
template <typename Function>
void BindAs(Function& entry, FARPROC address) {
  entry = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

}  // namespace

CQTNLibrary::CQTNLibrary(const char* file_name) : CBoundLibrary(file_name) { InitializeCriticalSection(&m_lock); }

CQTNLibrary::~CQTNLibrary() {
  {
    // The inner scope releases the section before it is deleted. No other thread may still be
    // using the binding at this point.
    SectionGuard guard(&m_lock);
    UnloadLocked();
  }
  DeleteCriticalSection(&m_lock);
}

bool CQTNLibrary::Load() {
  SectionGuard guard(&m_lock);
  if (IsLoaded()) return true;
  // LoadLocked has just cleared the entry points and binds none itself, so the lines below must
  // follow it under the same lock. An export the library lacks stays null and does not make the
  // load fail.
  if (!LoadLocked()) return false;
  EntryPoints& e = m_entries;
  BindAs(e.QTNInit, Bind("QTNInit"));
  BindAs(e.QTNUnInit, Bind("QTNUnInit"));
  BindAs(e.QTNFindDeviceSNMP, Bind("QTNFindDeviceSNMP"));
  BindAs(e.QTNFindAddFilter, Bind("QTNFindAddFilter"));
  BindAs(e.QTNFindClearFilter, Bind("QTNFindClearFilter"));
  BindAs(e.QTNGetDeviceNext, Bind("QTNGetDeviceNext"));
  BindAs(e.QTNInitDevice, Bind("QTNInitDevice"));
  BindAs(e.QTNIsSupportedOID, Bind("QTNIsSupportedOID"));
  BindAs(e.QTNRefreshOptions, Bind("QTNRefreshOptions"));
  BindAs(e.QTNGetOptionValueBoolean, Bind("QTNGetOptionValueBoolean"));
  BindAs(e.QTNGetOptionValueInteger, Bind("QTNGetOptionValueInteger"));
  BindAs(e.QTNGetOptionValueUInteger, Bind("QTNGetOptionValueUInteger"));
  BindAs(e.QTNGetOptionValueString, Bind("QTNGetOptionValueString"));
  BindAs(e.QTNTransportAvailable, Bind("QTNTransportAvailable"));
  BindAs(e.QTNCommandString, Bind("QTNCommandString"));
  return true;
}

void CQTNLibrary::ResetEntryPoints() { m_entries = EntryPoints{}; }

// Load takes the lock and gives it back before the copy is made under it again. The wrappers call
// through the copy with no lock held, so a slow network query does not hold up another thread, but
// the library must stay loaded until the call returns.
CQTNLibrary::EntryPoints CQTNLibrary::Entries() {
  if (!Load()) return EntryPoints{};
  SectionGuard guard(&m_lock);
  return m_entries;
}

int32_t CQTNLibrary::QTNInit(CQTNHandle** handle) {
  auto entry = Entries().QTNInit;
  return entry ? entry(handle) : -1;
}

void CQTNLibrary::QTNUnInit(CQTNHandle* handle) {
  if (auto entry = Entries().QTNUnInit) entry(handle);
}

int32_t CQTNLibrary::QTNFindDeviceSNMP(CQTNHandle* handle, const char* address, int32_t protocol,
                                       uint32_t timeout_ms, uint32_t retries, int32_t* count) {
  // Without the entry point nothing is written to `count`; the wrappers below treat their output
  // arguments the same way, so callers must test the result before using them.
  auto entry = Entries().QTNFindDeviceSNMP;
  return entry ? entry(handle, address, protocol, timeout_ms, retries, count) : -1;
}

int32_t CQTNLibrary::QTNFindAddFilter(CQTNHandle* handle, const char* prefix) {
  auto entry = Entries().QTNFindAddFilter;
  return entry ? entry(handle, prefix) : -1;
}

void CQTNLibrary::QTNFindClearFilter(CQTNHandle* handle) {
  if (auto entry = Entries().QTNFindClearFilter) entry(handle);
}

bool CQTNLibrary::QTNGetDeviceNext(CQTNHandle* handle, char* address, char* model_name, char* reserved,
                                   char* sys_object_id) {
  auto entry = Entries().QTNGetDeviceNext;
  return entry && entry(handle, address, model_name, reserved, sys_object_id) != 0;
}

int32_t CQTNLibrary::QTNInitDevice(CQTNHandle* handle, const char* address, int32_t protocol, uint32_t timeout_ms,
                                   uint32_t retries) {
  auto entry = Entries().QTNInitDevice;
  return entry ? entry(handle, address, protocol, timeout_ms, retries) : -1;
}

bool CQTNLibrary::QTNIsSupportedOID(CQTNHandle* handle, const char* oid) {
  auto entry = Entries().QTNIsSupportedOID;
  // Only an answer of 1 proves the device; -2 (no handle) and 0 do not.
  return entry && entry(handle, oid) == 1;
}

int32_t CQTNLibrary::QTNRefreshOptions(CQTNHandle* handle) {
  auto entry = Entries().QTNRefreshOptions;
  return entry ? entry(handle) : -1;
}

int32_t CQTNLibrary::QTNGetOptionValueBoolean(CQTNHandle* handle, const char* name, uint16_t index,
                                              uint16_t* value) {
  auto entry = Entries().QTNGetOptionValueBoolean;
  return entry ? entry(handle, name, index, value) : -1;
}

int32_t CQTNLibrary::QTNGetOptionValueInteger(CQTNHandle* handle, const char* name, uint16_t index, int32_t* value) {
  auto entry = Entries().QTNGetOptionValueInteger;
  return entry ? entry(handle, name, index, value) : -1;
}

int32_t CQTNLibrary::QTNGetOptionValueUInteger(CQTNHandle* handle, const char* name, uint16_t index,
                                               uint32_t* value) {
  auto entry = Entries().QTNGetOptionValueUInteger;
  return entry ? entry(handle, name, index, value) : -1;
}

int32_t CQTNLibrary::QTNGetOptionValueString(CQTNHandle* handle, const char* name, uint16_t index, char* value) {
  // No buffer size goes to the library, so `value` must have room for the longest string it can
  // write.
  auto entry = Entries().QTNGetOptionValueString;
  return entry ? entry(handle, name, index, value) : -1;
}

bool CQTNLibrary::QTNTransportAvailable(int32_t protocol) {
  auto entry = Entries().QTNTransportAvailable;
  return entry && entry(protocol) != 0;
}

int32_t CQTNLibrary::QTNCommandString(CQTNHandle* handle, const char* command, const char* value,
                                      const uint32_t* size) {
  auto entry = Entries().QTNCommandString;
  return entry ? entry(handle, command, value) : -1;
}

// ---- CAddressLibrary ------------------------------------------------------------

CRITICAL_SECTION* AddressLock() {
  // Made when the library is loaded, before any binding can exist, and never
  // deleted while it is loaded: bindings of several contexts, and a close
  // thread with a user-interface thread, always meet in the same section.
  struct Lock {
    Lock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
  };
  // Built once, by the first call, even if several threads arrive together; the constant below
  // makes that call during loading.
  static Lock lock;
  return &lock.section;
}

namespace {
// The lock exists from the library's load on, not from the first binding.
[[maybe_unused]] CRITICAL_SECTION* const g_address_lock_at_load = AddressLock();
}  // namespace

// Not simply the kind plus one: kind 2 becomes 4, while kind 3 stays 3.
int ProtocolOfAddressKind(int kind) {
  switch (kind) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    default: return 0;
  }
}

// The result is dropped because Call tries the load again whenever the library is missing.
CAddressLibrary::CAddressLibrary(const char* file_name) : CBoundLibrary(file_name) { Load(); }

// Has to happen here: the base destructor would free the library without the lock and without
// waiting for its threads.
CAddressLibrary::~CAddressLibrary() { Unload(); }

bool CAddressLibrary::Load() {
  SectionGuard guard(AddressLock());
  return LoadLocked();
}

void CAddressLibrary::ResetEntryPoints() {
  // Called with the address lock held (Load, Unload); the section is
  // recursive, so taking it again is harmless.
  SectionGuard guard(AddressLock());
  m_pfnGetAddressFromPort = nullptr;
  m_pfnGetIPAddressFromPort = nullptr;
  m_pfnWaitForRunningThreads = nullptr;
}

void CAddressLibrary::Unload() {
  SectionGuard guard(AddressLock());
  if (!IsLoaded()) return;
  // The resolver's abandoned lookups run its code: wait for them first.
  m_pfnWaitForRunningThreads = reinterpret_cast<Wait>(reinterpret_cast<void*>(Bind("WaitForRunningThreads")));
  // The lock stays held during the wait, so lookups through other bindings stand still until it
  // ends. A resolver without this export is freed at once.
  if (m_pfnWaitForRunningThreads) m_pfnWaitForRunningThreads();
  UnloadLocked();
}

// `entry` names the member that caches the export called `name`, so one body serves both lookups.
// The address is emptied first, and a failure before the lookup leaves it empty.
int CAddressLibrary::Call(Lookup CAddressLibrary::*entry, const char* name, const char* port, char* address) {
  if (address) address[0] = '\0';
  // Held through the lookup itself: only one runs at a time in the process, and no Unload can free
  // the code under it.
  SectionGuard guard(AddressLock());
  if (!LoadLocked()) return 0;
  if (!(this->*entry)) this->*entry = reinterpret_cast<Lookup>(reinterpret_cast<void*>(Bind(name)));
  if (!(this->*entry) || !address) return 0;
  int kind = (this->*entry)(port ? port : "", address);
  // Written whatever the lookup answered, so `address` must really have 260 bytes.
  address[MAX_PATH - 1] = '\0';
  return ProtocolOfAddressKind(kind);
}

int CAddressLibrary::GetAddressFromPort(const char* port, char* address) {
  return Call(&CAddressLibrary::m_pfnGetAddressFromPort, "GetAddressFromPort", port, address);
}

int CAddressLibrary::GetIPAddressFromPort(const char* port, char* address) {
  int protocol = Call(&CAddressLibrary::m_pfnGetIPAddressFromPort, "GetIPAddressFromPort", port, address);
  // Any other protocol turns into 0, but the text the lookup wrote stays in `address`; callers go
  // by the result, not by the text.
  return protocol == 1 ? 1 : 0;
}

}  // namespace devattr
