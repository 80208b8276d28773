// File mapping over mmap: read-only views of a whole file that outlive
// their handles, writable views, and named memory shared in the process.
#include <cstring>

#include "files-test-support.h"

namespace fs = std::filesystem;
using files_test::FilesTest;
using files_test::Handle;

namespace {

// Builds mappings over files and over named memory, takes views of them and checks through the
// file or a second view where the bytes went. Control runs from a file handle to a mapping to a
// view, and the view then stands on its own until UnmapViewOfFile. Refusals are tested as null
// results with a particular last error. They cover a file handle or mapping without the needed
// access, a bad offset or range, and a size of zero with nothing to take one from.
TEST_F(FilesTest, ReadOnlyViewOutlivesItsHandles) {
  write_text(drive_ / "work/model.ddd", "DDD model data");
  // As the model database reader maps a whole file: open, size, map, view,
  // close both handles at once, read through the view.
  HANDLE file = CreateFileW(u"MODEL.DDD", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD size = GetFileSize(file, nullptr);
  EXPECT_EQ(size, 14u);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // Zero bytes means from the offset to the end of the mapping, here the whole file.
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  CloseHandle(mapping);
  CloseHandle(file);
  EXPECT_EQ(std::memcmp(view, "DDD model data", 14), 0);
  // The handles are gone, and so are their sharing records.
  Handle writer(CreateFileW(u"model.ddd", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // An exclusive open for writing succeeds although the view is still mapped, so a view does not
  // count as an opener of the file.
  EXPECT_TRUE(writer.valid());
  EXPECT_TRUE(UnmapViewOfFile(view));
  // The address was released by the call before, so a second unmap is reported as an error.
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST_F(FilesTest, WritableMappingGrowsTheFileAndWritesThrough) {
  Handle file(CreateFileW(u"grow.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  // The requested size is larger than the empty file, and creating the mapping already extends it,
  // before any view exists.
  Handle mapping(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0x20000, nullptr));
  ASSERT_NE(mapping.get(), nullptr);
  EXPECT_EQ(fs::file_size(drive_ / "work/grow.bin"), 0x20000u);
  // Offset 0x10000 is 64 KiB, the granularity that view offsets must follow.
  auto* second = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0x10000, 16));
  ASSERT_NE(second, nullptr);
  std::memcpy(second, "written", 7);
  // The flushed range starts inside the view, at neither its first byte nor a page boundary, and
  // must still be accepted.
  EXPECT_TRUE(FlushViewOfFile(second + 3, 2));
  EXPECT_EQ(read_text(drive_ / "work/grow.bin").substr(0x10000, 7), "written");
  EXPECT_TRUE(UnmapViewOfFile(second));

  // 0x1000 is not a multiple of 64 KiB. 0x30000 is aligned but lies past the 0x20000 bytes of the
  // mapping. 0x10000 plus 0x10001 bytes ends at 0x20001, one byte too far.
  struct Refused {
    DWORD access, high, low;
    SIZE_T bytes;
    DWORD error;
  } refused[] = {
      {FILE_MAP_READ, 0, 0x1000, 0, ERROR_MAPPED_ALIGNMENT},
      {FILE_MAP_READ, 0, 0x30000, 0, ERROR_ACCESS_DENIED},
      {FILE_MAP_READ, 0, 0x10000, 0x10001, ERROR_ACCESS_DENIED},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(MapViewOfFile(mapping, r.access, r.high, r.low, r.bytes), nullptr);
    EXPECT_EQ(GetLastError(), r.error);
  }
}

TEST_F(FilesTest, MappingChecksTheFileAndItsAccess) {
  Handle empty(CreateFileW(u"empty.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  // A size of 0 means the file's own size, and an empty file has none to offer.
  EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  write_text(drive_ / "work/r.bin", "abc");
  Handle reader(CreateFileW(u"r.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  // The mapping may not promise more than its file handle allows, and the view below may not ask
  // for more than its mapping allows.
  EXPECT_EQ(CreateFileMappingW(reader, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Handle mapping(CreateFileMappingW(reader, nullptr, PAGE_READONLY, 0, 0, nullptr));
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A private copy may be written without touching the file.
  auto* copy = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, 0));
  ASSERT_NE(copy, nullptr);
  copy[0] = 'X';
  EXPECT_EQ(read_text(drive_ / "work/r.bin"), "abc");
  UnmapViewOfFile(copy);
  // Without a file behind it, a mapping needs an explicit size.
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FilesTest, NamedMemoryIsSharedInsideTheProcess) {
  Handle first(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Local\\KemaroShared"));
  ASSERT_NE(first.get(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The existing memory is returned under a valid handle, and only the last error tells that it
  // was not created now. The name matches with and without the Local prefix.
  Handle second(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"KemaroShared"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  Handle opened(OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, u"KemaroShared"));
  ASSERT_NE(opened.get(), nullptr);
  auto* a = static_cast<char*>(MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* b = static_cast<char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0));
  ASSERT_TRUE(a && b);
  // Fresh named memory reads as zero.
  EXPECT_EQ(b[0], 0);
  std::strcpy(a, "shared");
  EXPECT_STREQ(b, "shared");
  UnmapViewOfFile(a);
  UnmapViewOfFile(b);
  // The name lasts as long as something holds the memory. With both views unmapped and all three
  // handles closed, opening it must fail.
  first.reset();
  second.reset();
  opened.reset();
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"KemaroShared"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
