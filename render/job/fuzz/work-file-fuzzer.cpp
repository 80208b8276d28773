// libFuzzer target of the work file's readers.
//
// Mode 0: the input is the name of a stale work-file record, as another
// job or program may have left it in the registry. The clean-up must never
// delete a file that is not one of this driver's temporary files: a
// precious file (the name's own target too, when it is no temporary file of
// the driver) must survive it.
//
// Mode 1: the input is a page index entry and the bytes of a work file. The
// record chain must read the page without leaving it, and end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "kemaro/fuzzing.h"

#include "pdev-impl.h"
#include "registry/registry-system.h"
#include "store/work-file.h"

namespace {

constexpr const char16_t* kBase = u"SOFTWARE\\Kemaro\\Fuzz\\";
constexpr const char16_t* kPrecious = u"C:\\keep\\precious.txt";

void Fail(const char* what) {
  std::fprintf(stderr, "work file fuzzer: %s\n", what);
  std::abort();
}

void StaleRecord(const uint8_t* data, size_t size) {
  std::u16string name;
  for (size_t i = 0; i + 1 < size; i += 2) name += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  if (name.empty() || name.size() > 255) return;
  CreateDirectoryW(u"C:\\keep", nullptr);
  HANDLE file = CreateFileW(kPrecious, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  CloseHandle(file);
  std::u16string target = name;
  for (char16_t& c : target)
    if (c == u'/') c = u'\\';
  const bool targetExisted = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
  const bool own = IsOwnTempFileName(target.c_str());
  HKEY key = nullptr;
  const std::u16string path = std::u16string(kBase) + u"TempFile\\" + name;
  {
    // Left as a job's record is written: in the spooler's scope.
    kemaro::platform::RegistrySystemScope system;
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE, path.c_str(), &key) != ERROR_SUCCESS) return;
  }
  RegCloseKey(key);
  CleanupStaleTempFiles();
  if (GetFileAttributesW(kPrecious) == INVALID_FILE_ATTRIBUTES) Fail("the clean-up deleted a file not its own");
  if (targetExisted && !own && GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
    Fail("the clean-up deleted the file a foreign record names");
  kemaro::platform::RegistrySystemScope system;
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

int32_t Get32(const uint8_t* data) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(data[i]) << (8 * i);
  return static_cast<int32_t>(value);
}

void RecordedPage(const uint8_t* data, size_t size) {
  if (size < 12) return;
  PageIndexEntry page{Get32(data), Get32(data + 4), Get32(data + 8)};
  WorkFile file{};
  WorkFileInit(&file, 0, nullptr);
  if (WorkFileCreate(&file) != 0) return;
  if (size > 12 && WorkFileWrite(&file, data + 12, static_cast<DWORD>(size - 12)) < 0) {
    WorkFileDelete(&file);
    return;
  }
  RecordChainCursor chain{};
  RecordChainInit(&chain);
  if (RecordChainBeginRead(&chain, &file, &page) == 0) {
    uint8_t buffer[256];
    // Every step either moves forward inside the page or ends the read.
    for (size_t steps = 0;; ++steps) {
      if (steps > size + 2) Fail("the record chain does not end");
      const int read = RecordChainReadData(&chain, &file, sizeof buffer, buffer);
      if (read < 0) break;
      if (chain.readPosition > page.end) Fail("raw data read past the page");
      PageRecordHeader header{};
      const int status = RecordChainReadHeader(&chain, &file, &header);
      if (status != 0) break;
      if (chain.next > page.end || chain.readPosition > chain.next) Fail("a record leads out of the page");
      if (header.length > sizeof buffer) break;
      if (RecordChainReadBody(&chain, &file, header.length, buffer) != 0) break;
    }
    RecordChainEndRead(&chain);
  }
  WorkFileDelete(&file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kemaro::fuzzing::use_scratch_root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const bool ready = [] {
    SetDriverRegistryKey(kBase);
    return true;
  }();
  (void)ready;
  if (data[0] == 0)
    StaleRecord(data + 1, size - 1);
  else
    RecordedPage(data + 1, size - 1);
  return 0;
}
