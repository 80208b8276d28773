// Run-time bindings of the two libraries the device attribute library uses:
// the port address resolver and the option query library. Both are loaded by
// path and their exports bound by name; neither is linked.
#pragma once

#include <cstdint>

#include <windows.h>

// The option query library's handle, opaque here (declared as that library
// declares it, so bound calls have its exact function types).
class CQTNHandle;

namespace devattr {

// A library loaded by path. The path is the name unchanged when its second
// character is ':', else the library's own directory followed by the name,
// else (260 characters or more) empty, and then it never loads.
class CBoundLibrary {
 public:
  explicit CBoundLibrary(const char* file_name);
  virtual ~CBoundLibrary();
  // Loads the library when it is not loaded (a failed load is tried again
  // at the next use) and binds its entry points; true when loaded.
  virtual bool Load();
  virtual void Reserved() {}
  // Forgets the bound entry points (the base has none).
  virtual void ResetEntryPoints() {}

  void Unload();
  bool IsLoaded() const { return m_hModule != nullptr; }
  const char* Path() const { return m_szPath; }

 protected:
  // Loads and binds under the caller's lock; Load and the bindings' own
  // locks call it.
  bool LoadLocked();
  void UnloadLocked();
  FARPROC Bind(const char* name) const;

  HMODULE m_hModule = nullptr;
  char m_szPath[MAX_PATH] = "";
};

// The option query library. Every entry point is bound as soon as the
// library loads, under the binding's lock, and each wrapper returns its own
// call's result, so a worker thread and the caller's thread may use one
// binding at once. A library that cannot be loaded, or an entry point it
// lacks, gives the wrapper's failure value.
class CQTNLibrary : public CBoundLibrary {
 public:
  explicit CQTNLibrary(const char* file_name);
  ~CQTNLibrary() override;
  bool Load() override;
  void ResetEntryPoints() override;

  int32_t QTNInit(CQTNHandle** handle);                                     // -1 on failure
  void QTNUnInit(CQTNHandle* handle);                                        // nothing on failure
  int32_t QTNFindDeviceSNMP(CQTNHandle* handle, const char* address, int32_t protocol, uint32_t timeout_ms,
                            uint32_t retries, int32_t* count);               // -1
  int32_t QTNFindAddFilter(CQTNHandle* handle, const char* prefix);          // -1
  void QTNFindClearFilter(CQTNHandle* handle);
  // address 32 bytes, model name, reserved and sysObjectID 256 bytes each.
  bool QTNGetDeviceNext(CQTNHandle* handle, char* address, char* model_name, char* reserved,
                        char* sys_object_id);                                // false
  int32_t QTNInitDevice(CQTNHandle* handle, const char* address, int32_t protocol, uint32_t timeout_ms,
                        uint32_t retries);                                   // -1
  // False when the library cannot be loaded and when it lacks the entry:
  // a device is never taken as supported without the check.
  bool QTNIsSupportedOID(CQTNHandle* handle, const char* oid);
  int32_t QTNRefreshOptions(CQTNHandle* handle);                             // -1
  int32_t QTNGetOptionValueBoolean(CQTNHandle* handle, const char* name, uint16_t index, uint16_t* value);
  int32_t QTNGetOptionValueInteger(CQTNHandle* handle, const char* name, uint16_t index, int32_t* value);
  int32_t QTNGetOptionValueUInteger(CQTNHandle* handle, const char* name, uint16_t index, uint32_t* value);
  int32_t QTNGetOptionValueString(CQTNHandle* handle, const char* name, uint16_t index, char* value);
  bool QTNTransportAvailable(int32_t protocol);                             // false
  // The library takes the handle, the command and the value; the size of
  // the value buffer is the caller's and is not passed on.
  int32_t QTNCommandString(CQTNHandle* handle, const char* command, const char* value, const uint32_t* size);

 private:
  struct EntryPoints {
    int32_t (*QTNInit)(CQTNHandle**);
    void (*QTNUnInit)(CQTNHandle*);
    int32_t (*QTNFindDeviceSNMP)(CQTNHandle*, const char*, int32_t, uint32_t, uint32_t, int32_t*);
    int32_t (*QTNFindAddFilter)(CQTNHandle*, const char*);
    void (*QTNFindClearFilter)(CQTNHandle*);
    int16_t (*QTNGetDeviceNext)(CQTNHandle*, char*, char*, char*, char*);
    int32_t (*QTNInitDevice)(CQTNHandle*, const char*, int32_t, uint32_t, uint32_t);
    int16_t (*QTNIsSupportedOID)(CQTNHandle*, const char*);
    int32_t (*QTNRefreshOptions)(CQTNHandle*);
    int32_t (*QTNGetOptionValueBoolean)(CQTNHandle*, const char*, uint16_t, uint16_t*);
    int32_t (*QTNGetOptionValueInteger)(CQTNHandle*, const char*, uint16_t, int32_t*);
    int32_t (*QTNGetOptionValueUInteger)(CQTNHandle*, const char*, uint16_t, uint32_t*);
    int32_t (*QTNGetOptionValueString)(CQTNHandle*, const char*, uint16_t, char*);
    int16_t (*QTNTransportAvailable)(int32_t);
    int32_t (*QTNCommandString)(CQTNHandle*, const char*, const char*);
  };
  // A copy of the entry points, the library loaded first; NULL members
  // where the library lacks one, all NULL when it does not load.
  EntryPoints Entries();

  CRITICAL_SECTION m_lock;
  EntryPoints m_entries{};
};

// Protocol values the address binding gives for an address kind of the
// resolver: 0 (IPv4) 1, 1 (IPX) 2, 2 (NetWare IPX) 4, 3 3, anything else 0
// (no address). Only 1 and 2 are protocols of the option query library.
int ProtocolOfAddressKind(int kind);

// The port address resolver. Every call into it, the forgetting of its
// entry points and the wait for its lookup threads run under one lock of
// the process, which exists for as long as the library is loaded.
class CAddressLibrary : public CBoundLibrary {
 public:
  explicit CAddressLibrary(const char* file_name);  // loads the library at once
  ~CAddressLibrary() override;
  bool Load() override;
  void ResetEntryPoints() override;
  // Waits for the resolver's lookup threads, then frees it.
  void Unload();

  // The address behind `port` in `address` (260 bytes) and its protocol
  // value; 0 without the library or the entry point.
  int GetAddressFromPort(const char* port, char* address);
  // The same for IPv4 only: 1 or 0.
  int GetIPAddressFromPort(const char* port, char* address);

 private:
  using Lookup = int (*)(const char*, char*);
  using Wait = int (*)();
  int Call(Lookup CAddressLibrary::*entry, const char* name, const char* port, char* address);

  Lookup m_pfnGetAddressFromPort = nullptr;
  Lookup m_pfnGetIPAddressFromPort = nullptr;
  Wait m_pfnWaitForRunningThreads = nullptr;
};

// The process's address lock (for tests: it is one and the same object for
// every binding).
CRITICAL_SECTION* AddressLock();

}  // namespace devattr
