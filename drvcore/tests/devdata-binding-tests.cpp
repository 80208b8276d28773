// The binding to kemarodm inside a library linked like the driver
// libraries: use counts, missing modules and entry points, the guard around
// dma_GetValue, and offsets turned into pointers.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "driver-copy.h"
#include "kemaro/devdata.h"

using namespace drvcore_testing;

namespace {

// Answer of one read. The status starts at neither 0 nor 16, the two answers the tests tell apart,
// and the type and length start at 0.
struct Read {
  WORD status = 0xFFFF;
  WORD type = 0;
  DWORD length = 0;
  // Holds either a plain number or a pointer, by the returned type; at 64 bits a pointer fits, and
  // the offset test casts it back.
  ULONGLONG value = 0;
};

// Zeroed memory for both places a setting can live. Text and record values point into it, so it
// must outlive any Read taken from it.
class Buffers {
 public:
  PDEVMODEW dm() { return reinterpret_cast<PDEVMODEW>(settings_.data()); }
  BYTE* settings() { return settings_.data(); }
  BYTE* printer() { return printer_.data(); }

 private:
  // Larger than the DEVMODE alone: the extension follows it at kDevmodeBytes, which is where
  // setting 1795 is found. The alignment matters because these bytes are accessed as a DEVMODE.
  alignas(8) std::array<BYTE, kemaro::devdata::kSettingsBufferBytes> settings_{};
  alignas(8) std::array<BYTE, kemaro::devdata::kPrinterDataBytes> printer_{};
};

Read Get(const TestDriverApi& api, WORD id, Buffers& buffers) {
  Read r;
  r.status = api.deviceDataGetValue(id, buffers.dm(), buffers.printer(), &r.type, &r.length, &r.value);
  return r;
}

// Writes a signed 16-bit setting (dmCopies, 12).
WORD SetWord(const TestDriverApi& api, WORD id, SHORT value, Buffers& buffers) {
  // Type 2 goes with a length of 2 bytes, the size of a SHORT, and the value is passed by address.
  return api.deviceDataSetValue(id, buffers.dm(), buffers.printer(), 2, 2, &value);
}

// GetModuleHandleW takes no reference, so asking does not keep the module loaded. It answers for
// the whole process, not for one driver copy.
bool DeviceDataLoaded() { return GetModuleHandleW(u"kemarodm.dll") != nullptr; }

class DeviceDataBinding : public ::testing::Test {
 protected:
  fs::path Dir() const { return kemaro::testing::test_root() / "drv"; }
};

// Use counts: the first load loads, the last release unloads.
TEST_F(DeviceDataBinding, CountsUsersAndUnloadsWithTheLast) {
  DriverCopy driver(Dir(), DeviceData::Real);
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  driver.InitPaths();
  Buffers buffers;

  struct Step {
    const char* what;
    bool load;  // else release
    BOOL result;
    bool loaded_after;
  };
  // The users after each row are 1, 2, 1, 0, 0, 1, 0. The release without users must leave the
  // count at 0: were it to drop to -1, the next load would only bring it back to 0.
  const Step steps[] = {
      {"first load", true, TRUE, true},
      {"second load", true, TRUE, true},
      {"first release", false, TRUE, true},
      {"last release", false, TRUE, false},
      {"release without users", false, TRUE, false},
      {"load again", true, TRUE, true},
      {"release again", false, TRUE, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.load)
      EXPECT_EQ(api.loadDeviceDataModule(api.instance), step.result);
    else
      api.releaseDeviceDataModule();
    // The module's presence and the statuses of a write and a read must agree after each step, so
    // a stale entry point would show even with a correct count.
    EXPECT_EQ(DeviceDataLoaded(), step.loaded_after);
    EXPECT_EQ(SetWord(api, 12, 3, buffers), step.loaded_after ? 0 : 16);
    EXPECT_EQ(Get(api, 12, buffers).status, step.loaded_after ? 0 : 16)
        << "after the last release no call reaches the unloaded module";
  }
  api.freeResourceModule();
}

TEST_F(DeviceDataBinding, MissingModuleGives16AndCountsNoUser) {
  DriverCopy driver(Dir(), DeviceData::None);
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  driver.InitPaths();
  Buffers buffers;

  EXPECT_FALSE(api.loadDeviceDataModule(api.instance));
  EXPECT_FALSE(api.loadDeviceDataModule(api.instance)) << "a failed load never turns into success";
  EXPECT_EQ(Get(api, 12, buffers).status, 16);
  EXPECT_EQ(SetWord(api, 12, 1, buffers), 16);
  EXPECT_FALSE(api.loadDeviceDataModule(nullptr)) << "no instance";

  // Once kemarodm is there, one load and one release are a whole life: the
  // failed loads left no user behind.
  fs::copy_file(kemaro::testing::bin_dir() / "kemarodm.so", Dir() / "kemarodm.so");
  // The file arrives while the driver stays loaded, so an earlier failure must not be remembered.
  // Had the two failed loads with an instance each left a user, the count would be 3 here and
  // still 2 after the release, and the module would stay.
  EXPECT_TRUE(api.loadDeviceDataModule(api.instance));
  EXPECT_EQ(SetWord(api, 12, 2, buffers), 0);
  api.releaseDeviceDataModule();
  EXPECT_FALSE(DeviceDataLoaded());
  EXPECT_EQ(Get(api, 12, buffers).status, 16);
  api.freeResourceModule();
}

TEST_F(DeviceDataBinding, MissingEntryPointGives16) {
  DriverCopy driver(Dir(), DeviceData::Fake);  // the fake has no dma_SetValue
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  driver.InitPaths();
  // Loading succeeds although an entry point is absent; the gap shows when that function is
  // called.
  ASSERT_TRUE(api.loadDeviceDataModule(api.instance));
  Buffers buffers;
  EXPECT_EQ(SetWord(api, 12, 1, buffers), 16);
  EXPECT_EQ(SetWord(api, 12, 1, buffers), 16) << "tried again, still missing";
  // One missing entry point must not disable the other. The 12 cannot come from the buffers, which
  // are zeroed and were never written, as both writes failed.
  Read r = Get(api, 12, buffers);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.value, 12u);
  api.releaseDeviceDataModule();
  api.freeResourceModule();
}

// A fault inside dma_GetValue is contained: status 16, out type 1, and the
// bare fault line in the trace log (bit 0 alone writes only that line).
TEST_F(DeviceDataBinding, FaultInsideGetValueIsCaughtAndLogged) {
  DriverCopy driver(Dir(), DeviceData::Fake);
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  driver.WriteSwitch("0x1");
  driver.InitPaths();
  ASSERT_TRUE(api.loadDeviceDataModule(api.instance));
  Buffers buffers;

  struct Case {
    WORD id;
    const char* what;
    // Log text this case must add; empty when status 16 comes back without a fault line. The id is
    // printed as four lower-case hex digits, 0x0BAD as 0x0bad.
    std::string line;
  };
  const Case cases[] = {
      {0x0BAD, "a C++ exception", "An exception occurred in dma_GetValue. wFuncID[0x0bad]\r\n"},
      {0x0B0B, "a text outside the DEVMODE", ""},
  };
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r;
    // Preset to the text type, so the 1 expected below proves that the failing call wrote the type
    // itself.
    r.type = 6;
    r.status = api.deviceDataGetValue(c.id, buffers.dm(), buffers.printer(), &r.type, &r.length, &r.value);
    EXPECT_EQ(r.status, 16);
    EXPECT_EQ(r.type, 1);
    expected += c.line;
  }
  EXPECT_EQ(Get(api, 7, buffers).status, 0) << "the next call works";
  // The whole file is compared, so the refused text and the successful read of setting 7 must have
  // logged nothing.
  EXPECT_EQ(ReadFile(LogDirectory() / "DDI_UM_TRACE_LOG.txt"), expected);
  api.releaseDeviceDataModule();
  api.freeResourceModule();
}

// Texts and records come back as pointers into the buffer of their place.
TEST_F(DeviceDataBinding, OffsetsBecomePointersIntoTheCallersBuffers) {
  DriverCopy driver(Dir(), DeviceData::Real);
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  driver.InitPaths();
  ASSERT_TRUE(api.loadDeviceDataModule(api.instance));
  Buffers buffers;

  struct Case {
    WORD id;
    const char* place;
    BYTE* base;
    size_t offset;
    WORD type;
  };
  // Each expected address is base plus offset: the text of 1795 lies 4 bytes into the extension,
  // hence at kDevmodeBytes + 4 in the settings buffer.
  const Case cases[] = {
      {297, "DEVMODE", buffers.settings(), 382, 6},
      {304, "DEVMODE record", buffers.settings(), 588, 9},
      {1795, "extension", buffers.settings() + kemaro::devdata::kDevmodeBytes, 4, 6},
      {5121, "printer data block", buffers.printer(), 18, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    // Texts (type 6) are written first; the record is just read, which is enough to check its
    // address.
    if (c.type == 6) {
      const WCHAR* text = u"Draft";
      // A text is passed as the address of its pointer, and the length counts the ending zero: (5
      // + 1) * 2 = 12 bytes.
      ASSERT_EQ(api.deviceDataSetValue(c.id, buffers.dm(), buffers.printer(), 6, 12, &text), 0);
    }
    Read r = Get(api, c.id, buffers);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(reinterpret_cast<BYTE*>(r.value), c.base + c.offset);
    if (c.type == 6) {
      EXPECT_EQ(r.length, 12u);
      EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(r.value)), u"Draft");
    }
  }
  // A number stays a number.
  ASSERT_EQ(SetWord(api, 12, 7, buffers), 0);
  Read copies = Get(api, 12, buffers);
  EXPECT_EQ(copies.value, 7u);
  api.releaseDeviceDataModule();
  api.freeResourceModule();
}

// Threads of one process share the counts: loads and releases from several
// threads balance out, and readers never run into an unloaded module.
TEST_F(DeviceDataBinding, ThreadsShareTheCounts) {
  DriverCopy driver(Dir(), DeviceData::Real);
  ASSERT_TRUE(driver.loaded());
  const TestDriverApi& api = driver.api();
  driver.InitPaths();

  std::atomic<bool> stop{false};
  // Threads count surprises here, and the test thread checks the sum after joining them.
  std::atomic<int> unexpected{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 2; ++t)
    readers.emplace_back([&] {
      // Each reader has its own buffers, so the binding is what the threads share.
      Buffers buffers;
      while (!stop) {
        WORD status = Get(api, 12, buffers).status;
        // Both 0 and 16 are right, since a read may fall between a last release and the next load.
        if (status != 0 && status != 16) ++unexpected;
      }
    });
  std::vector<std::thread> users;
  for (int t = 0; t < 4; ++t)
    users.emplace_back([&] {
      // Four threads make 100 loads and 100 releases in all. Each load must succeed, even when
      // another thread has just unloaded the module.
      for (int i = 0; i < 25; ++i) {
        if (!api.loadDeviceDataModule(api.instance)) ++unexpected;
        api.releaseDeviceDataModule();
      }
    });
  // The users are joined before the readers are stopped, so reads go on throughout the loading and
  // unloading.
  for (auto& user : users) user.join();
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(unexpected, 0);
  EXPECT_FALSE(DeviceDataLoaded()) << "every load was released";
  Buffers buffers;
  EXPECT_EQ(Get(api, 12, buffers).status, 16);
  api.freeResourceModule();
}

// Two libraries linking the core keep their own bindings.
TEST_F(DeviceDataBinding, EachLibraryHasItsOwnBinding) {
  // Separate directories, with kemarodm in the first one alone.
  DriverCopy first(Dir() / "one", DeviceData::Real);
  DriverCopy second(Dir() / "two", DeviceData::None);
  ASSERT_TRUE(first.loaded() && second.loaded());
  first.InitPaths();
  second.InitPaths();
  EXPECT_TRUE(first.api().loadDeviceDataModule(first.api().instance));
  EXPECT_FALSE(second.api().loadDeviceDataModule(second.api().instance));
  Buffers buffers;
  EXPECT_EQ(Get(first.api(), 12, buffers).status, 0);
  // The module is in the process by now, loaded through the first library, yet the second must
  // still answer 16.
  EXPECT_EQ(Get(second.api(), 12, buffers).status, 16);
  first.api().releaseDeviceDataModule();
  first.api().freeResourceModule();
  second.api().freeResourceModule();
}

}  // namespace
