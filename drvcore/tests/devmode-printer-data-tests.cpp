// Printer data blocks: converting them by their version words (copied,
// reset, converted from version 0x5000 on, upgraded from older layouts with
// their user paper slots), loading and storing a printer's block with the
// user's own fields, the user-mode driver name, and GetUpgradedPrinterData.
#include <gtest/gtest.h>

#include "defaults-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/user-settings-store.h"
#include "store-fixture.h"

using namespace defaults_testing;

namespace {

class PrinterData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitDefaultSettings(printer.model(), nullptr, current.pd(), u"DummyName"));
  }
  // The printer opened with full access as an administrator.
  struct Full {
    store_testing::AsAdministrator admin;
    HANDLE handle = nullptr;
    explicit Full(LPCWSTR name) {
      PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
      EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &handle, &defaults));
    }
    ~Full() {
      if (handle) ClosePrinter(handle);
    }
  };
  int Convert(const Settings& source, Settings& target) {
    return ConvertPrinterDataBlock(source.pd(), target.pd(), printer.model());
  }
  SamplePrinter printer;
  Settings current;
};

struct BlockCase {
  const char* what;
  WORD id;
  LONG value;
  int result;
};

TEST_F(PrinterData, BlocksByTheirVersionWords) {
  const BlockCase cases[] = {
      {"the current block", 0, 0, CONVERT_VERSION_COPIED},
      {"another version of the current signature", 8204, 0x500F, CONVERT_VERSION_DEFAULTS},
      {"a newer signature", 8203, 0x1011, CONVERT_VERSION_DEFAULTS},
      {"another model family", 5137, 0x4200, CONVERT_VERSION_DEFAULTS},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    Settings source;
    std::memcpy(source.pd(), current.pd(), PRINTER_DATA_BLOCK_BYTES);
    source.Set(5146, 42);
    if (c.id) source.Set(c.id, c.value);
    Settings target;
    ASSERT_EQ(Convert(source, target), c.result);
    EXPECT_EQ(target.Get(5146), c.result == CONVERT_VERSION_COPIED ? 42 : 0);
    EXPECT_EQ(target.Get(8204), 0x5010);
  }
}

TEST_F(PrinterData, BlocksOfAnOlderSignatureFromVersion0x5000On) {
  Settings source;
  std::memcpy(source.pd(), current.pd(), PRINTER_DATA_BLOCK_BYTES);
  source.Set(8203, 0x1008);
  source.Set(8204, 0x5002);
  source.Set(5146, 42);
  source.Set(5158, 0);
  Settings target;
  ASSERT_EQ(Convert(source, target), CONVERT_VERSION_CONVERTED);
  EXPECT_EQ(target.Get(5146), 42);
  EXPECT_EQ(target.Get(8203), 0x1010);
  EXPECT_EQ(target.Get(8204), 0x5010);
  EXPECT_EQ(target.Get(8202), 4472);
  // A block that says it is larger than today's cannot be taken whole.
  source.Set(8202, 5000);
  ASSERT_EQ(Convert(source, target), CONVERT_VERSION_DEFAULTS);
  EXPECT_EQ(target.Get(5146), 0);
}

// An old block: its size, its version words, and raw bytes at the places
// the old layouts had them.
struct OldBlock {
  BYTE bytes[PRINTER_DATA_BLOCK_BYTES] = {};
  // Blocks from version 0x4003 on carry the model family (5137, at byte
  // 1188 in every layout); older ones are taken to be of the model.
  OldBlock(WORD version, WORD size, WORD family = 0x4800) {
    Put(0, size);        // 8202
    Put(2, version);     // 8204
    Put(4, 0x1000);      // 8203
    Put(1188, family);
  }
  void Put(size_t offset, WORD value) { std::memcpy(bytes + offset, &value, 2); }
  void PutName(size_t offset, const std::u16string& name) { std::memcpy(bytes + offset, name.c_str(), name.size() * 2); }
};

TEST_F(PrinterData, VeryOldBlocksCarryTheirUserPaperSlots) {
  // From version 0x4005 on: slots 0-9 of 34 bytes from byte 1608.
  OldBlock newer(0x4005, 3000);
  for (WORD i = 0; i < 10; ++i) {
    newer.Put(1608 + 34 * i, static_cast<WORD>(1000 + i));
    newer.Put(1610 + 34 * i, static_cast<WORD>(2000 + i));
    newer.PutName(1612 + 34 * i, u"Slot " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
  }
  Settings target;
  ASSERT_EQ(ConvertPrinterDataBlock(newer.bytes, target.pd(), printer.model()), CONVERT_VERSION_CONVERTED);
  for (WORD i = 0; i < 10; ++i) {
    EXPECT_EQ(target.Get(5889 + i), 1000 + i);
    EXPECT_EQ(target.Get(5909 + i), 2000 + i);
    EXPECT_EQ(target.Text(5929 + i), u"Slot " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
  }
  EXPECT_EQ(target.Get(8204), 0x5010);
  EXPECT_EQ(target.Get(8202), 4472);
  // Of another model family: defaults.
  OldBlock foreign(0x4005, 3000, 0x4200);
  ASSERT_EQ(ConvertPrinterDataBlock(foreign.bytes, target.pd(), printer.model()), CONVERT_VERSION_DEFAULTS);
  // Versions below 0x4003 do not say; they are taken to be of the model.
  OldBlock ancient(0x3000, 1200, 0x4200);
  ASSERT_EQ(ConvertPrinterDataBlock(ancient.bytes, target.pd(), printer.model()), CONVERT_VERSION_CONVERTED);

  // Before 0x4005: slots 0-4 in three arrays from byte 896.
  OldBlock older(0x4004, 1200);
  for (WORD i = 0; i < 5; ++i) {
    older.Put(896 + 2 * i, static_cast<WORD>(1500 + i));
    older.Put(906 + 2 * i, static_cast<WORD>(2500 + i));
    older.PutName(916 + 30 * i, u"Old " + std::u16string(1, static_cast<char16_t>(u'1' + i)));
  }
  ASSERT_EQ(ConvertPrinterDataBlock(older.bytes, target.pd(), printer.model()), CONVERT_VERSION_CONVERTED);
  for (WORD i = 0; i < 5; ++i) {
    EXPECT_EQ(target.Get(5889 + i), 1500 + i);
    EXPECT_EQ(target.Get(5909 + i), 2500 + i);
    EXPECT_EQ(target.Text(5929 + i), u"Old " + std::u16string(1, static_cast<char16_t>(u'1' + i)));
  }
}

TEST_F(PrinterData, LoadingWithoutAStoredBlockGivesDefaults) {
  Settings block;
  ASSERT_TRUE(LoadPrinterDataBlock(printer.handle(), block.pd(), printer.model()));
  EXPECT_EQ(block.Get(8202), 4472);
  EXPECT_EQ(block.Get(8204), 0x5010);
  EXPECT_EQ(block.Get(4103), 1);
}

// Saving keeps the user's own fields in the user's record and the default
// ones in the printer's value; loading brings the user's back.
TEST_F(PrinterData, TheUsersOwnFieldsStayWithTheUser) {
  Full full(printer.name());
  Settings block;
  std::memcpy(block.pd(), current.pd(), PRINTER_DATA_BLOCK_BYTES);
  block.SetText(5129, u"Accounting");
  block.Set(4101, 1);
  ASSERT_TRUE(SavePrinterDataBlock(full.handle, block.pd(), TRUE));
  EXPECT_EQ(block.Text(5129), u"Accounting");

  // The printer's value holds the default user fields.
  Settings stored;
  DWORD length = 0;
  LPVOID into = stored.pd();
  ASSERT_TRUE(ReadPrinterDataValue(full.handle, &length, PRINTER_VALUE_PRINTER_DATA, &into, PRINTER_DATA_BLOCK_BYTES,
                                   TRUE));
  EXPECT_EQ(stored.Text(5129), u"");
  EXPECT_EQ(stored.Get(4101), 1);

  Settings loaded;
  ASSERT_TRUE(LoadPrinterDataBlock(full.handle, loaded.pd(), printer.model()));
  EXPECT_EQ(loaded.Text(5129), u"Accounting");
  EXPECT_EQ(loaded.Get(4101), 1);

  // Another user sees the printer's fields with the defaults of their own.
  store_testing::AsUser other(u"someone-else");
  Settings theirs;
  ASSERT_TRUE(LoadPrinterDataBlock(full.handle, theirs.pd(), printer.model()));
  EXPECT_EQ(theirs.Text(5129), u"");
  EXPECT_EQ(theirs.Get(4101), 1);
  // Without the store flag nothing is stored.
  EXPECT_FALSE(SavePrinterDataBlock(full.handle, block.pd(), FALSE));
}

TEST_F(PrinterData, AStoredOldBlockIsConvertedOnLoad) {
  Full full(printer.name());
  Settings old;
  std::memcpy(old.pd(), current.pd(), PRINTER_DATA_BLOCK_BYTES);
  old.Set(8203, 0x1008);
  old.Set(8204, 0x5001);
  old.Set(4101, 1);
  ASSERT_TRUE(WritePrinterDataValue(full.handle, old.pd(), PRINTER_DATA_BLOCK_BYTES, PRINTER_VALUE_PRINTER_DATA));
  Settings loaded;
  ASSERT_TRUE(LoadPrinterDataBlock(full.handle, loaded.pd(), printer.model()));
  EXPECT_EQ(loaded.Get(8203), 0x1010);
  EXPECT_EQ(loaded.Get(8204), 0x5010);
  EXPECT_EQ(loaded.Get(4101), 1);
}

TEST_F(PrinterData, TheUserModeDriverName) {
  Full full(printer.name());
  ASSERT_TRUE(SetUserModeDriverName(full.handle));
  DWORD type = 0, needed = 0;
  WCHAR name[64] = {};
  ASSERT_EQ(GetPrinterDataW(full.handle, const_cast<LPWSTR>(u"SPLUserModePrinterDriver"), &type,
                            reinterpret_cast<LPBYTE>(name), sizeof name, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::u16string(name, needed / 2), u"kemaroim.dll");
}

TEST_F(PrinterData, GetUpgradedPrinterDataSizes) {
  Full full(printer.name());
  DWORD size = 0;
  EXPECT_FALSE(GetUpgradedPrinterData(full.handle, nullptr, nullptr));
  EXPECT_TRUE(GetUpgradedPrinterData(full.handle, nullptr, &size));
  EXPECT_EQ(size, 4472u);
  size = 5;
  EXPECT_FALSE(GetUpgradedPrinterData(full.handle, nullptr, &size));

  auto small = std::make_unique<BYTE[]>(4471);
  std::memset(small.get(), 0xCD, 4471);
  size = 4471;
  EXPECT_FALSE(GetUpgradedPrinterData(full.handle, small.get(), &size));
  for (DWORD i = 0; i < 4471; ++i) ASSERT_EQ(small[i], 0xCD) << "byte " << i;

  Settings block;
  size = 4472;
  ASSERT_TRUE(GetUpgradedPrinterData(full.handle, static_cast<LPBYTE>(block.pd()), &size));
  EXPECT_EQ(block.Get(8202), 4472);
  EXPECT_EQ(block.Get(8203), 0x1010);
}

}  // namespace
