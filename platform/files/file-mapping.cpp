// File mapping over mmap: CreateFileMapping (of a file, or of memory when
// the file is INVALID_HANDLE_VALUE), named mappings shared inside the
// process, MapViewOfFile / UnmapViewOfFile / FlushViewOfFile.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/handles.h"
#include "core/utf.h"
#include "files/file-errors.h"
#include "files/file-object.h"
#include "win/errors.h"
#include "win/files.h"

using namespace kemaro::platform;

namespace {

// Views start on this boundary, as Windows' allocation granularity.
constexpr uint64_t kAllocationGranularity = 0x10000;

// Says what a view of a mapping created with page protection `page` may do. A row sets at most one
// of `writable` and `copy_on_write`: with the first, stores reach the file; with the second, they
// stay in private pages.
struct Protection {
  DWORD page;
  bool writable;
  bool copy_on_write;
  bool executable;
};

constexpr Protection kProtections[] = {
    {PAGE_READONLY, false, false, false},        {PAGE_READWRITE, true, false, false},
    {PAGE_WRITECOPY, false, true, false},        {PAGE_EXECUTE_READ, false, false, true},
    {PAGE_EXECUTE_READWRITE, true, false, true}, {PAGE_EXECUTE_WRITECOPY, false, true, true},
};

// What a mapping handle refers to: it owns a descriptor and keeps the size fixed at creation.
// Handles and views share it through shared_ptr, and the descriptor closes when the last of them
// lets go.
class MappingObject : public KernelObject {
 public:
  MappingObject(int fd, uint64_t size, Protection protection) : fd_(fd), size_(size), protection_(protection) {}
  ~MappingObject() override { close(fd_); }
  MappingObject(const MappingObject&) = delete;
  MappingObject& operator=(const MappingObject&) = delete;

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  const Protection& protection() const { return protection_; }

 private:
  int fd_;
  uint64_t size_;
  Protection protection_;
};

// `length` is recorded because munmap needs it and UnmapViewOfFile is given only the address.
struct View {
  size_t length;
  std::shared_ptr<MappingObject> mapping;  // a view keeps its mapping alive
};

// `lock` guards both maps. `named` holds weak pointers, so a name does not keep its mapping alive.
// `views` is ordered by base address, which lets FlushViewOfFile find the view around an inner
// address.
struct MappingState {
  std::mutex lock;
  std::unordered_map<std::u16string, std::weak_ptr<MappingObject>> named;
  std::map<uintptr_t, View> views;
};

// Allocated once and never deleted, so the maps stay usable while static objects are destroyed at
// exit.
MappingState& state() {
  static MappingState* s = new MappingState;
  return *s;
}

// "Local\" and "Global\" name the one namespace of this process.
std::u16string object_name(LPCWSTR name) {
  std::u16string text(wide_view(name));
  // One prefix is removed, with an exact comparison: "Global\Cache" and "Cache" both give "Cache",
  // while "global\Cache" stays as it is.
  for (std::u16string_view prefix : {u"Local\\", u"Global\\"}) {
    if (text.compare(0, prefix.size(), prefix) == 0) return text.substr(prefix.size());
  }
  return text;
}

// The null result also serves MapViewOfFile, which returns an address rather than a handle.
HANDLE fail_handle(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// Only the low byte is compared, so section flags above it do not matter: PAGE_READWRITE |
// SEC_COMMIT is 0x08000004 and matches the row for 0x04. Null means an unsupported protection.
const Protection* protection_for(DWORD protect) {
  for (const auto& row : kProtections) {
    if (row.page == (protect & 0xFF)) return &row;
  }
  return nullptr;
}

// The descriptor and size a new mapping works on.
std::optional<std::pair<int, uint64_t>> mapping_source(HANDLE file_handle, const Protection& protection,
                                                       uint64_t size) {
  if (file_handle == INVALID_HANDLE_VALUE) {
    // Memory has no length of its own to default to, so a size is required here.
    if (size == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return std::nullopt;
    }
    // A memfd gives plain memory a descriptor, so views of it are mapped by the same code as views
    // of a file. ftruncate extends it with zero bytes.
    int fd = memfd_create("kemaro-mapping", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
      SetLastError(error_from_errno(errno));
      if (fd >= 0) close(fd);
      return std::nullopt;
    }
    return std::make_pair(fd, size);
  }
  auto file = file_from_handle(file_handle);
  if (!file) return std::nullopt;
  // Read access is needed even to map for writing. Copy-on-write does not need write access, since
  // its stores do not reach the file.
  if (!file->can_read() || (protection.writable && !file->can_write())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  struct stat info {};
  if (file->stream() || file->directory() || fstat(file->fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  uint64_t file_size = static_cast<uint64_t>(info.st_size);
  // Size 0 means the whole file, so an empty file still has nothing to map and is refused below.
  if (size == 0) size = file_size;
  if (size == 0) {
    SetLastError(ERROR_FILE_INVALID);
    return std::nullopt;
  }
  if (size > file_size) {
    // Only a writable mapping may grow its file.
    if (!protection.writable) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return std::nullopt;
    }
    // A 4096-byte file mapped PAGE_READWRITE with size 10000 is 10000 bytes long from here on.
    if (ftruncate(file->fd(), static_cast<off_t>(size)) != 0) {
      SetLastError(error_from_errno(errno));
      return std::nullopt;
    }
  }
  // The mapping keeps its own descriptor: the file handle may be closed
  // while the mapping and its views live on.
  int fd = fcntl(file->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(error_from_errno(errno));
    return std::nullopt;
  }
  return std::make_pair(fd, size);
}

}  // namespace

HANDLE WINAPI CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                                 DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  const Protection* protection = protection_for(flProtect);
  if (!protection) return fail_handle(ERROR_INVALID_PARAMETER);
  uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  auto& s = state();
  // Held from the name lookup until the new mapping is registered; otherwise two threads creating
  // the same name could each make their own mapping.
  std::unique_lock guard(s.lock);
  std::u16string name = lpName ? object_name(lpName) : std::u16string();
  if (!name.empty()) {
    auto it = s.named.find(name);
    if (it != s.named.end()) {
      // When the name is in use, the existing mapping is returned and the file and size passed in
      // are ignored. An expired entry falls through and is overwritten below.
      if (auto existing = it->second.lock()) {
        guard.unlock();
        HANDLE handle = insert_handle(std::move(existing));
        // Set after insert_handle so that nothing done there can replace it.
        SetLastError(ERROR_ALREADY_EXISTS);
        return handle;
      }
    }
  }
  auto source = mapping_source(hFile, *protection, size);
  if (!source) return nullptr;
  auto mapping = std::make_shared<MappingObject>(source->first, source->second, *protection);
  if (!name.empty()) s.named[name] = mapping;
  guard.unlock();
  HANDLE handle = insert_handle(std::move(mapping));
  // Both outcomes return a valid handle, so the last error is how a caller tells a new mapping
  // from an existing one.
  SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE WINAPI OpenFileMappingW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName) {
  if (!lpName) return fail_handle(ERROR_INVALID_PARAMETER);
  auto& s = state();
  std::unique_lock guard(s.lock);
  auto it = s.named.find(object_name(lpName));
  // An expired entry gives null here and is reported like an unknown name.
  std::shared_ptr<MappingObject> mapping = it == s.named.end() ? nullptr : it->second.lock();
  guard.unlock();
  if (!mapping) return fail_handle(ERROR_FILE_NOT_FOUND);
  if ((dwDesiredAccess & FILE_MAP_WRITE) && !mapping->protection().writable) return fail_handle(ERROR_ACCESS_DENIED);
  return insert_handle(std::move(mapping));
}

LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                            DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  auto mapping = lookup_handle_as<MappingObject>(hFileMappingObject);
  if (!mapping) return fail_handle(ERROR_INVALID_HANDLE);
  uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  // mmap itself asks only for page alignment; this is the stricter Windows rule. Offset 0x18000 is
  // refused, 0x20000 is accepted.
  if (offset % kAllocationGranularity) return fail_handle(ERROR_MAPPED_ALIGNMENT);
  if (offset >= mapping->size()) return fail_handle(ERROR_ACCESS_DENIED);
  // Length 0 maps the rest: size 0x30000 at offset 0x20000 gives 0x10000. The check above keeps
  // the subtraction from wrapping.
  uint64_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : mapping->size() - offset;
  // Compared with the remainder, because offset + length could overflow.
  if (length > mapping->size() - offset) return fail_handle(ERROR_ACCESS_DENIED);

  const Protection& protection = mapping->protection();
  // FILE_MAP_COPY alone asks for a private copy; within FILE_MAP_ALL_ACCESS
  // the same bit is only the right to query the mapping.
  bool copy = (dwDesiredAccess & ~FILE_MAP_EXECUTE) == FILE_MAP_COPY;
  bool write = (dwDesiredAccess & FILE_MAP_WRITE) && !copy;
  if (!(dwDesiredAccess & (FILE_MAP_READ | FILE_MAP_WRITE | FILE_MAP_COPY))) return fail_handle(ERROR_INVALID_PARAMETER);
  if (write && !protection.writable) return fail_handle(ERROR_ACCESS_DENIED);
  int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
  // Execution needs both the request and a mapping created with an executable protection.
  if ((dwDesiredAccess & FILE_MAP_EXECUTE) && protection.executable) prot |= PROT_EXEC;
  // MAP_PRIVATE keeps stores out of the file; MAP_SHARED lets other views of the mapping see them.
  int flags = (copy || protection.copy_on_write) ? MAP_PRIVATE : MAP_SHARED;
  if (protection.copy_on_write && (dwDesiredAccess & FILE_MAP_WRITE)) prot |= PROT_WRITE;
  void* base = mmap(nullptr, length, prot, flags, mapping->fd(), static_cast<off_t>(offset));
  if (base == MAP_FAILED) return fail_handle(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : error_from_errno(errno));
  auto& s = state();
  std::lock_guard guard(s.lock);
  // The record takes over the reference, so the view stays valid after the mapping handle is
  // closed.
  s.views[reinterpret_cast<uintptr_t>(base)] = View{static_cast<size_t>(length), std::move(mapping)};
  return base;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
  // Declared outside the lock scope so that the mapping reference, perhaps the last one, is
  // dropped after munmap and without the lock.
  View view;
  {
    auto& s = state();
    std::lock_guard guard(s.lock);
    // Only the exact base address of a view is accepted, not an address inside it.
    auto it = s.views.find(reinterpret_cast<uintptr_t>(lpBaseAddress));
    if (it == s.views.end()) return fail_with(ERROR_INVALID_ADDRESS);
    view = std::move(it->second);
    // Erased before munmap: once the range is free, another thread may map a view at the same
    // address, and its new record must not be the one removed.
    s.views.erase(it);
  }
  munmap(const_cast<void*>(lpBaseAddress), view.length);
  return TRUE;
}

BOOL WINAPI FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush) {
  auto address = reinterpret_cast<uintptr_t>(lpBaseAddress);
  uintptr_t start = 0;
  size_t length = 0;
  {
    auto& s = state();
    std::lock_guard guard(s.lock);
    // Finds the first view above the address, so the one before it is the only candidate. With
    // views at 0x10000 and 0x50000, address 0x12000 finds the second and steps back to the first.
    auto it = s.views.upper_bound(address);
    if (it == s.views.begin()) return fail_with(ERROR_INVALID_ADDRESS);
    --it;
    if (address >= it->first + it->second.length) return fail_with(ERROR_INVALID_ADDRESS);
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // msync needs a page-aligned start. With 4096-byte pages, 0x100 bytes at 0x12345 become start
    // 0x12000 and length 0x445, which still reaches the requested end.
    start = address & ~(page - 1);
    size_t end = it->first + it->second.length;
    size_t wanted_end = dwNumberOfBytesToFlush ? std::min<size_t>(end, address + dwNumberOfBytesToFlush) : end;
    length = wanted_end - start;
    // Runs under the lock because UnmapViewOfFile must take it before unmapping, so the range
    // cannot disappear during the flush.
    if (msync(reinterpret_cast<void*>(start), length, MS_SYNC) != 0) return fail_with_errno(errno);
  }
  return TRUE;
}
