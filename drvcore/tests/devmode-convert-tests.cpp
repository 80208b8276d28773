// DrvConvertDevMode's body and the conversion of DEVMODEs of the current
// layout family (versions 0x5003 on): its modes and sizes, DEVMODEs copied,
// reset or converted by their version words, the settings that moved out of
// the printer data block, DEVMODEs that lie about their length, the header
// test and the printer's converted PRINTER_INFO_2.
#include <gtest/gtest.h>

#include <vector>

#include "defaults-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/spooler-info.h"
#include "store-fixture.h"

using namespace defaults_testing;

namespace {

class Convert : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitDefaultSettings(printer.model(), current.dm(), nullptr, printer.name())); }

  // DrvConvertDevMode CDM_CONVERT into a fresh target.
  LONG Run(const DEVMODEW* source, Settings& target, DWORD mode = CDM_CONVERT) {
    DWORD size = DRIVER_DEVMODE_BYTES;
    return ConvertDevmode(printer.name(), source, target.dm(), &size, mode);
  }
  // A copy of the current defaults in a heap block of exactly `bytes`.
  std::unique_ptr<BYTE[]> Exact(DWORD bytes, WORD driverExtra) {
    auto block = std::make_unique<BYTE[]>(bytes);
    std::memcpy(block.get(), current.bytes(), std::min<DWORD>(bytes, DRIVER_DEVMODE_BYTES));
    reinterpret_cast<DEVMODEW*>(block.get())->dmDriverExtra = driverExtra;
    return block;
  }

  SamplePrinter printer;
  Settings current;
};

TEST_F(Convert, ModesAndSizes) {
  Settings target;
  DWORD size = 1000;
  SetLastError(0);
  EXPECT_EQ(ConvertDevmode(printer.name(), current.dm(), target.dm(), &size, CDM_CONVERT), CONVERT_DEVMODE_TOO_SMALL);
  EXPECT_EQ(size, 1532u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  size = 1532;
  EXPECT_EQ(ConvertDevmode(printer.name(), current.dm(), target.dm(), &size, CDM_CONVERT351), CONVERT_DEVMODE_FAILED);
  SetLastError(0);
  EXPECT_EQ(ConvertDevmode(printer.name(), current.dm(), target.dm(), nullptr, CDM_CONVERT), CONVERT_DEVMODE_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(ConvertDevmode(u"No Such Printer", current.dm(), target.dm(), &size, CDM_CONVERT),
            CONVERT_DEVMODE_FAILED);
  EXPECT_EQ(ConvertDevmode(printer.name(), nullptr, target.dm(), &size, CDM_CONVERT), CONVERT_DEVMODE_FAILED);
  // A larger target answers the size the DEVMODE has.
  size = 5000;
  EXPECT_EQ(ConvertDevmode(printer.name(), current.dm(), target.dm(), &size, CDM_CONVERT), CONVERT_DEVMODE_COPIED);
  EXPECT_EQ(size, 1532u);
}

TEST_F(Convert, TheDriversDefaults) {
  Settings target;
  EXPECT_EQ(Run(nullptr, target, CDM_DRIVER_DEFAULT), CONVERT_DEVMODE_DEFAULTS);
  EXPECT_EQ(target.Get(258), 0x1010);
  EXPECT_EQ(target.Get(8), 9);
  EXPECT_EQ(target.Text(19), u"A4");
  EXPECT_EQ(target.Text(1), std::u16string(printer.name()));
}

struct HeaderCase {
  const char* what;
  WORD id;
  LONG value;
  LONG result;
};

TEST_F(Convert, TheVersionWordsDecide) {
  const HeaderCase cases[] = {
      {"the current DEVMODE", 0, 0, CONVERT_DEVMODE_COPIED},
      {"another public size", 4, 212, CONVERT_DEVMODE_DEFAULTS},
      {"another specification version", 2, 0x0400, CONVERT_DEVMODE_DEFAULTS},
      {"a newer signature", 258, 0x1011, CONVERT_DEVMODE_DEFAULTS},
      {"the same signature of another version", 257, 0x500F, CONVERT_DEVMODE_DEFAULTS},
      {"no private part", 5, 0, CONVERT_DEVMODE_DEFAULTS},
      {"a private part too short for the model name", 5, 68, CONVERT_DEVMODE_DEFAULTS},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    Settings source;
    std::memcpy(source.bytes(), current.bytes(), DRIVER_DEVMODE_BYTES);
    source.Set(263, 123);
    if (c.id) source.Set(c.id, c.value);
    Settings target;
    ASSERT_EQ(Run(source.dm(), target), c.result);
    // 263 (the zoom) of the defaults is the model's 100.
    EXPECT_EQ(target.Get(263), c.result == CONVERT_DEVMODE_COPIED ? 123 : 100);
    EXPECT_EQ(target.Get(257), 0x5010);
    EXPECT_EQ(target.Get(4), 220);
  }
  // Another model's DEVMODE (its model name differs) gives the defaults;
  // the name compares without case.
  Settings other;
  std::memcpy(other.bytes(), current.bytes(), DRIVER_DEVMODE_BYTES);
  other.SetText(259, u"Vosk Laser Printer 4200dn");
  Settings target;
  EXPECT_EQ(Run(other.dm(), target), CONVERT_DEVMODE_DEFAULTS);
  other.SetText(259, u"VOSK LASER PRINTER 4800QX");
  EXPECT_EQ(Run(other.dm(), target), CONVERT_DEVMODE_COPIED);
}

TEST_F(Convert, ADevmodeOfVersion0x5004KeepsItsSettingsAndGainsTheMovedOnes) {
  Settings block;
  ASSERT_TRUE(InitDefaultSettings(printer.model(), nullptr, block.pd(), printer.name()));
  const struct {
    WORD from;
    WORD to;
    LONG value;
  } moved[] = {{5651, 456, 1}, {5652, 457, 1}, {5649, 1332, 1}, {5648, 1333, 1}, {5650, 1334, 1}};
  for (const auto& m : moved) block.Set(m.from, m.value);
  {
    store_testing::AsAdministrator admin;
    HANDLE full = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.name()), &full, &defaults));
    ASSERT_TRUE(WritePrinterDataValue(full, block.pd(), PRINTER_DATA_BLOCK_BYTES, PRINTER_VALUE_PRINTER_DATA));
    ClosePrinter(full);
  }

  Settings source;
  std::memcpy(source.bytes(), current.bytes(), DRIVER_DEVMODE_BYTES);
  source.Set(257, 0x5004);
  source.Set(258, 0x1004);
  source.Set(263, 123);
  source.Set(12, 7);
  source.Set(1308, 1);
  source.Set(1311, 1);
  source.Set(1306, 0);
  source.Set(1309, 1);
  Settings target;
  ASSERT_EQ(Run(source.dm(), target), CONVERT_DEVMODE_CONVERTED);
  EXPECT_EQ(target.Get(263), 123);
  EXPECT_EQ(target.Get(12), 7);
  EXPECT_EQ(target.Get(257), 0x5010);
  EXPECT_EQ(target.Get(258), 0x1010);
  EXPECT_EQ(target.Get(454), 3);
  EXPECT_EQ(target.Get(455), 2);
  for (const auto& m : moved) EXPECT_EQ(target.Get(m.to), m.value) << "setting " << m.to;

  // Version 0x5005 takes nothing from the printer.
  source.Set(257, 0x5005);
  ASSERT_EQ(Run(source.dm(), target), CONVERT_DEVMODE_CONVERTED);
  EXPECT_EQ(target.Get(1333), 0);
}

// DEVMODEs whose dmSize and dmDriverExtra promise more than they hold, each
// in a heap block of exactly the bytes it declares: the conversion reads
// nothing past them and gives the defaults.
TEST_F(Convert, DevmodesShorterThanTheirVersionPromiseGiveDefaults) {
  struct ShortCase {
    const char* what;
    WORD driverExtra;
    WORD version;
    WORD signature;
  };
  const ShortCase cases[] = {
      {"the current version with a short private part", 100, 0x5010, 0x1010},
      {"version 0x5004 without setting 350", 400, 0x5004, 0x1004},
      {"version 0x5004 without its moved bits", 69, 0x5004, 0x1004},
      {"a family 1 DEVMODE of its header only", 69, 0x4004, 0x1000},
      {"a family 2 DEVMODE cut short", 1312, 0x5001, 0x1000},
  };
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DWORD bytes = 220u + c.driverExtra;
    auto block = Exact(bytes, c.driverExtra);
    auto* dm = reinterpret_cast<DEVMODEW*>(block.get());
    std::memcpy(block.get() + 220, &c.version, 2);
    std::memcpy(block.get() + 222, &c.signature, 2);
    (void)dm;
    Settings target;
    EXPECT_EQ(Run(reinterpret_cast<DEVMODEW*>(block.get()), target), CONVERT_DEVMODE_DEFAULTS);
    EXPECT_EQ(target.Get(257), 0x5010);
  }
  // Not even a private part: the version words are not read.
  auto bare = std::make_unique<BYTE[]>(220);
  std::memcpy(bare.get(), current.bytes(), 220);
  reinterpret_cast<DEVMODEW*>(bare.get())->dmDriverExtra = 0;
  Settings target;
  EXPECT_EQ(Run(reinterpret_cast<DEVMODEW*>(bare.get()), target), CONVERT_DEVMODE_DEFAULTS);
  // The caller's buffer bounds a DEVMODE it knows the size of.
  EXPECT_EQ(ConvertDevmodeVersion(current.dm(), target.dm(), printer.name(), printer.model(), 900),
            CONVERT_VERSION_DEFAULTS);
  // A buffer that ends before the size fields (its size words lie beyond
  // it): only its own bytes are read, and the defaults come back. Under the
  // address sanitizer a read past the 66 bytes is a report.
  const DWORD cut = 66;
  auto stub = std::make_unique<BYTE[]>(cut);
  std::memcpy(stub.get(), current.bytes(), cut);
  Settings fromStub;
  EXPECT_EQ(ConvertDevmodeVersion(reinterpret_cast<DEVMODEW*>(stub.get()), fromStub.dm(), printer.name(),
                                  printer.model(), cut),
            CONVERT_VERSION_DEFAULTS);
  EXPECT_EQ(fromStub.Get(257), 0x5010);
}

TEST_F(Convert, TheHeaderTestOfDevQueryPrintEx) {
  EXPECT_TRUE(ValidateDevmodeHeader(current.dm()));
  Settings bad;
  std::memcpy(bad.bytes(), current.bytes(), DRIVER_DEVMODE_BYTES);
  bad.Set(258, 0x1000);
  EXPECT_FALSE(ValidateDevmodeHeader(bad.dm()));
  bad.Set(258, 0x1010);
  bad.Set(5, 1000);
  EXPECT_FALSE(ValidateDevmodeHeader(bad.dm()));
  auto shortOne = std::make_unique<BYTE[]>(222);
  std::memcpy(shortOne.get(), current.bytes(), 222);
  reinterpret_cast<DEVMODEW*>(shortOne.get())->dmDriverExtra = 2;
  EXPECT_FALSE(ValidateDevmodeHeader(reinterpret_cast<DEVMODEW*>(shortOne.get())));
  EXPECT_FALSE(ValidateDevmodeHeader(nullptr));
}

TEST_F(Convert, ThePrintersInfoWithItsDevmodeConverted) {
  // The printer's DEVMODE as the spooler keeps it.
  current.Set(263, 77);
  {
    store_testing::AsAdministrator admin;
    HANDLE full = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.name()), &full, &defaults));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(GetPrinterInfo(full, 2));
    ASSERT_NE(info, nullptr);
    info->pDevMode = current.dm();
    EXPECT_TRUE(SetPrinterW(full, 2, reinterpret_cast<LPBYTE>(info), 0)) << GetLastError();
    GlobalFree(info);
    ClosePrinter(full);
  }
  Settings buffer;
  DWORD size = DRIVER_DEVMODE_BYTES;
  LONG flag = 0;
  auto* info = GetPrinterInfoConverted(printer.handle(), printer.model(), buffer.dm(), &size, &flag);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->pDevMode, buffer.dm());
  EXPECT_EQ(flag, CONVERT_DEVMODE_COPIED);
  EXPECT_EQ(buffer.Get(263), 77);
  EXPECT_EQ(std::u16string(info->pPrinterName), std::u16string(printer.name()));
  GlobalFree(info);
  EXPECT_EQ(GetPrinterInfoConverted(printer.handle(), printer.model(), nullptr, &size, &flag), nullptr);
}

}  // namespace
