// Paper margins: the orders of the callers, the printer's table, the
// per-user values with their machine-wide defaults, clearing and look-up.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "core-fixture.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/user-key.h"
#include "store-fixture.h"

using store_testing::AsAdministrator;
using store_testing::SampleModel;
using store_testing::TestPrinter;

namespace {

using Margins = std::array<LONG, 4>;
// The tests that fill the machine-wide defaults create their key at this path with "Paper Margin"
// appended, so the two spellings must change together. The path ends in a backslash.
constexpr char16_t kMachinePath[] = u"SOFTWARE\\Kemaro\\Vosk Laser Printer 4800qx\\";

// Order 1 swaps the last two of the stored values and order 2 swaps the first pair with the
// second. Both swaps undo themselves, so the way back must give 10, 20, 30, 40 again.
TEST(MarginOrder, ConvertsBothWaysForEachKind) {
  struct {
    int order;
    Margins caller;  // for the stored 10, 20, 30, 40
  } const cases[] = {{MARGIN_ORDER_1, {10, 20, 40, 30}}, {MARGIN_ORDER_2, {30, 40, 10, 20}}};
  for (const auto& c : cases) {
    Margins stored{10, 20, 30, 40}, caller{};
    ASSERT_EQ(ConvertMarginOrder(MARGIN_TO_CALLER, c.order, stored.data(), caller.data()), MARGIN_OK);
    EXPECT_EQ(caller, c.caller) << c.order;
    Margins back{};
    // The stored values stay the third argument and the caller's the fourth in both directions.
    // The direction decides which of the two is written, so here the output is the third argument.
    ASSERT_EQ(ConvertMarginOrder(MARGIN_TO_STORED, c.order, back.data(), caller.data()), MARGIN_OK);
    EXPECT_EQ(back, (Margins{10, 20, 30, 40})) << c.order;
  }
  Margins a{}, b{};
  // A kind or direction of 3, or an order of 0, is reported as a bad argument rather than taken as
  // some default order.
  EXPECT_EQ(ConvertMarginOrder(MARGIN_TO_CALLER, 3, a.data(), b.data()), MARGIN_BAD_ARGUMENT);
  EXPECT_EQ(ConvertMarginOrder(3, MARGIN_ORDER_1, a.data(), b.data()), MARGIN_BAD_ARGUMENT);
  EXPECT_EQ(GetDefaultMarginsOrdered(a.data(), 0), MARGIN_BAD_ARGUMENT);
}

// The printer is given a model because the per-user margin key cannot be opened without one, as
// the last test of this group shows.
class PaperMargins : public ::testing::Test {
 protected:
  // A failed look-up is recorded but does not end the test. The margins start as zeros, so a
  // look-up that wrote nothing also shows up in the caller's comparison with its expected values.
  Margins Lookup(WORD code, const PaperMarginTable* table, BOOL perUserFirst, int order) {
    Margins margins{};
    EXPECT_EQ(LookupPaperMargins(printer_.handle(), code, margins.data(), kMachinePath, table, perUserFirst, order),
              MARGIN_OK);
    return margins;
  }
  TestPrinter printer_{u"Sample", SampleModel("VK4800QX")};
};

// The four default margins are equal, so the order of the caller cannot change them. A printer
// without a stored table still yields a table object with a count of 0, which the caller has to
// free.
TEST_F(PaperMargins, APaperWithoutEntriesHasTheDefaultsInEveryOrder) {
  PaperMarginTable* table = ReadMarginTable(printer_.handle());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 0u);
  for (int order : {MARGIN_ORDER_1, MARGIN_ORDER_2})
    for (BOOL perUser : {FALSE, TRUE}) EXPECT_EQ(Lookup(9, table, perUser, order), (Margins{46, 46, 46, 46}));
  // An empty table is refused rather than saved, and the refusal leaves it with the caller, who
  // frees it on the next line.
  EXPECT_EQ(SaveMarginTable(printer_.handle(), table), MARGIN_BAD_ARGUMENT);
  EXPECT_EQ(FreeMarginTable(table), MARGIN_OK);
  EXPECT_EQ(FreeMarginTable(nullptr), MARGIN_NOT_FOUND);
}

TEST_F(PaperMargins, TheTableIsChangedEntryByEntryAndSavedWhole) {
  PaperMarginTable* table = ReadMarginTable(printer_.handle());
  const Margins a4{1, 2, 3, 4}, letter{5, 6, 7, 8};
  ASSERT_EQ(PutMarginTableEntry(printer_.handle(), table, 9, a4.data()), MARGIN_OK);
  ASSERT_EQ(SetMarginTableEntry(printer_.handle(), 1, letter.data(), table, MARGIN_ORDER_2), MARGIN_OK);
  const Margins changed{9, 9, 9, 9};
  // Putting a code that is already in the table replaces its margins. Three calls with the codes
  // 9, 1 and 9 therefore leave a count of 2.
  ASSERT_EQ(PutMarginTableEntry(printer_.handle(), table, 9, changed.data()), MARGIN_OK);
  EXPECT_EQ(table->count, 2u);
  ASSERT_EQ(SaveMarginTable(printer_.handle(), table), MARGIN_OK);
  FreeMarginTable(table);

  // An entry takes 20 bytes in the stored value, so the two entries make 40.
  EXPECT_EQ(printer_.Data(u"PaperMarginArray1").size(), 40u);
  table = ReadMarginTable(printer_.handle());
  ASSERT_EQ(table->count, 2u);
  Margins read{};
  ASSERT_EQ(GetMarginEntry(printer_.handle(), table, 9, read.data()), MARGIN_OK);
  EXPECT_EQ(read, changed);
  // The letter margins were set in order 2 and are read in order 2, so the two conversions cancel
  // out and 5, 6, 7, 8 come back unchanged.
  ASSERT_EQ(GetTableMargins(printer_.handle(), 1, read.data(), table, MARGIN_ORDER_2), MARGIN_OK);
  EXPECT_EQ(read, letter);
  EXPECT_EQ(GetMarginEntry(printer_.handle(), table, 5, read.data()), MARGIN_NOT_FOUND);
  // Codes compare as 16-bit values.
  EXPECT_EQ(GetMarginEntry(printer_.handle(), table, static_cast<WORD>(0x10009), read.data()), MARGIN_OK);
  // Per-user values are asked for first, but this user has none for code 9, so the table's entry
  // is used before the defaults of 46.
  EXPECT_EQ(Lookup(9, table, TRUE, MARGIN_ORDER_1), (Margins{9, 9, 9, 9}));
  FreeMarginTable(table);

  // With FALSE the printer's own table is cleared, not the per-user key. The size value must be
  // gone as well.
  EXPECT_EQ(ClearMargins(printer_.handle(), FALSE, kMachinePath), MARGIN_OK);
  EXPECT_FALSE(printer_.HasData(u"PaperMarginArraySize"));
}

// 45 bytes hold two entries of 20 and a rest of 5. The rest is dropped, and byteLength reports the
// 40 bytes in use instead of the stored length.
TEST_F(PaperMargins, AStoredTableOfAnOddLengthKeepsItsWholeEntries) {
  BYTE value[45] = {};
  value[0] = 9;
  value[4] = 7;
  value[20] = 1;
  ASSERT_TRUE(WritePrinterDataValue(printer_.handle(), value, sizeof(value), PRINTER_VALUE_PAPER_MARGIN_ARRAY));
  PaperMarginTable* table = ReadMarginTable(printer_.handle());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->count, 2u);
  EXPECT_EQ(table->byteLength, 40u);
  FreeMarginTable(table);
}

TEST_F(PaperMargins, PerUserValuesComeFirstWhenAskedAndStartFromTheMachineKey) {
  {
    // The block ends the administrator's rights before the margins are read, so the calls below
    // run as an ordinary user.
    AsAdministrator admin;
    HKEY machine = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kemaro\\Vosk Laser Printer 4800qx\\Paper Margin", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine, nullptr),
              ERROR_SUCCESS);
    const UserMarginValue a5{11, {50, 51, 52, 53}};
    // The value's name is the paper code in decimal, and the code is repeated inside the value in
    // front of its four margins.
    RegSetValueExW(machine, u"11", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&a5), sizeof(a5));
    RegCloseKey(machine);
  }
  Margins read{};
  // Nothing was written for this user yet, so the margins of code 11 can only have come from the
  // machine key.
  ASSERT_EQ(ReadUserMargins(printer_.handle(), kMachinePath, 11, read.data()), MARGIN_OK);
  EXPECT_EQ(read, (Margins{50, 51, 52, 53}));
  EXPECT_EQ(ReadUserMargins(printer_.handle(), kMachinePath, 9, read.data()), MARGIN_NO_VALUE);

  const Margins mine{60, 61, 62, 63};
  ASSERT_EQ(WriteUserMargins(printer_.handle(), kMachinePath, 9, mine.data(), MARGIN_ORDER_1), MARGIN_OK);
  ASSERT_EQ(ReadUserMarginsOrdered(printer_.handle(), kMachinePath, 9, read.data(), MARGIN_ORDER_1), MARGIN_OK);
  EXPECT_EQ(read, mine);
  // The plain read shows the stored order: 60, 61, 62, 63 written in order 1 are kept as 60, 61,
  // 63, 62.
  ASSERT_EQ(ReadUserMargins(printer_.handle(), kMachinePath, 9, read.data()), MARGIN_OK);
  EXPECT_EQ(read, (Margins{60, 61, 63, 62}));

  PaperMarginTable* table = ReadMarginTable(printer_.handle());
  const Margins printerWide{1, 1, 1, 1};
  // This entry is never saved. The look-up takes the printer's margins from the table it is
  // handed.
  PutMarginTableEntry(printer_.handle(), table, 9, printerWide.data());
  EXPECT_EQ(Lookup(9, table, TRUE, MARGIN_ORDER_1), mine);
  EXPECT_EQ(Lookup(9, table, FALSE, MARGIN_ORDER_1), printerWide);
  FreeMarginTable(table);
}

TEST_F(PaperMargins, ClearingPerUserLeavesAnEmptyKeyThatIsNotRefilled) {
  {
    AsAdministrator admin;
    HKEY machine = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kemaro\\Vosk Laser Printer 4800qx\\Paper Margin", 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &machine, nullptr);
    const UserMarginValue a5{11, {50, 51, 52, 53}};
    RegSetValueExW(machine, u"11", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&a5), sizeof(a5));
    RegCloseKey(machine);
  }
  // No per-user key was opened before this call, so the clearing itself has to leave the empty key
  // behind. That key is what keeps the machine's value for code 11 from being copied in again.
  EXPECT_EQ(ClearMargins(printer_.handle(), TRUE, kMachinePath), MARGIN_OK);
  WCHAR path[USER_KEY_PATH_CHARS];
  ASSERT_TRUE(GetMarginKeyPath(printer_.handle(), path));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS);
  // The start value of 99 shows that the 0 expected below was written by the query.
  DWORD values = 99;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  EXPECT_EQ(values, 0u);
  Margins read{};
  EXPECT_EQ(ReadUserMargins(printer_.handle(), kMachinePath, 11, read.data()), MARGIN_NO_VALUE);

  HKEY opened = nullptr;
  LPWSTR copy = nullptr;
  // The caller gets both an open key and a copy of its path, and has to release the two
  // separately.
  ASSERT_EQ(OpenUserMarginKey(printer_.handle(), kMachinePath, &opened, &copy), MARGIN_OK);
  EXPECT_EQ(std::u16string(copy), std::u16string(path));
  GlobalFree(copy);
  RegCloseKey(opened);
}

// Without a model the per-user calls answer MARGIN_NOT_FOUND, which differs from the
// MARGIN_NO_VALUE of a key that lacks the code. The look-up treats this as no error and falls
// through to 46, even with a null path and a null table.
TEST(PaperMarginsWithoutModel, HaveNoPerUserKey) {
  TestPrinter printer;
  HKEY key = nullptr;
  EXPECT_EQ(OpenUserMarginKey(printer.handle(), nullptr, &key, nullptr), MARGIN_NOT_FOUND);
  Margins margins{};
  EXPECT_EQ(ReadUserMargins(printer.handle(), nullptr, 9, margins.data()), MARGIN_NOT_FOUND);
  EXPECT_EQ(LookupPaperMargins(printer.handle(), 9, margins.data(), nullptr, nullptr, TRUE, MARGIN_ORDER_2),
            MARGIN_OK);
  EXPECT_EQ(margins, (Margins{46, 46, 46, 46}));
}

}  // namespace
