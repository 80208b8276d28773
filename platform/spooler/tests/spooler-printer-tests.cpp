// Printers: access rights of OpenPrinter, what GetPrinter reports and how it
// fills a buffer, enumeration in both character forms, changing attributes,
// deleting.
#include <gtest/gtest.h>

#include <cstring>

#include "core/utf.h"
#include "kemaro/platform.h"
#include "spooler-fixture.h"
#include "win/modules.h"
#include "win/registry.h"
#include "win/spooler.h"

using namespace spooler_test;
using kemaro::platform::to_utf8;
using kemaro::platform::wide_view;

namespace {

// Checks the printer calls of the spooler against one printer, Office, which SetUp registers on
// the test driver with an output file as its port. Most checks follow a handle: it is opened with
// some set of rights, then used to read, change or delete the printer. Rights are judged by
// whether the caller is an administrator at the time of opening, so a test takes that role before
// it opens the handle. Buffers are filled in two steps, a call that fails and reports the size,
// then one that fills. A failed call is identified by GetLastError, read before another call can
// replace it.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // AddPrinterW refuses an unknown driver or port, as AddPrinterChecksItsArguments shows, so
    // both are registered before the printer.
    install_test_driver();
    add_local_port(windows_output_path("printer.prn"));
    add_printer(u"Office", windows_output_path("printer.prn"));
  }
};

// One row of the rights table: the access mask asked for, the caller's role and whether the open
// succeeds. The text in what also becomes the test's name, so it must stay unique once its
// punctuation is replaced.
struct AccessCase {
  const char* what;
  DWORD desired;
  bool admin;
  bool granted;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes.
void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.what; }

class OpenPrinterAccess : public PrinterTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(OpenPrinterAccess, GrantsWhatTheCallerMayHave) {
  const AccessCase& c = GetParam();
  // The role has to hold during OpenPrinterW, so the guard lives to the end of the test.
  AsAdministrator who(c.admin);
  std::u16string name(u"Office");
  // Datatype and DEVMODE stay null, which leaves the access mask as the one thing that can decide
  // the result.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, c.desired};
  HANDLE handle = nullptr;
  // Cleared so that an error left over from the setup cannot pass for the denial expected below.
  SetLastError(ERROR_SUCCESS);
  BOOL ok = OpenPrinterW(name.data(), &handle, &defaults);
  EXPECT_EQ(ok != FALSE, c.granted);
  if (c.granted) {
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(ClosePrinter(handle));
  } else {
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
}

// A plain user gets use, read and generic write access, and a mask of 0 also opens. Administer and
// delete rights are refused, and so are the two masks that include them, PRINTER_ALL_ACCESS and
// GENERIC_ALL. The same administer and all-access masks succeed for an administrator.
INSTANTIATE_TEST_SUITE_P(Rights, OpenPrinterAccess,
                         ::testing::Values(AccessCase{"use/user", PRINTER_ACCESS_USE, false, true},
                                           AccessCase{"default/user", 0, false, true},
                                           AccessCase{"read/user", GENERIC_READ, false, true},
                                           AccessCase{"all/user", PRINTER_ALL_ACCESS, false, false},
                                           AccessCase{"administer/user", PRINTER_ACCESS_ADMINISTER, false, false},
                                           AccessCase{"generic-all/user", GENERIC_ALL, false, false},
                                           AccessCase{"generic-write/user", GENERIC_WRITE, false, true},
                                           AccessCase{"delete/user", DELETE, false, false},
                                           AccessCase{"all/admin", PRINTER_ALL_ACCESS, true, true},
                                           AccessCase{"administer/admin", PRINTER_ACCESS_ADMINISTER, true, true}),
                         [](const auto& info) {
                           std::string name = info.param.what;
                           // GoogleTest accepts letters, digits and underscores in these names, so
                           // "generic-all/user" becomes "generic_all_user". The cast matters
                           // because isalnum is undefined for negative char values.
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST_F(PrinterTest, OpenRefusesUnknownNamesAndMissingArguments) {
  std::u16string unknown(u"Nowhere");
  // Starts as a non-null value, so the null found after the failed open proves that the call
  // itself cleared it.
  HANDLE handle = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenPrinterW(unknown.data(), &handle, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(handle, nullptr);
  std::u16string office(u"office");  // names match without regard to case
  EXPECT_TRUE(OpenPrinterW(office.data(), &handle, nullptr));
  ClosePrinter(handle);
  // The name is good here; the missing place for the handle is what gets refused.
  EXPECT_FALSE(OpenPrinterW(office.data(), nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Name and access are both acceptable, so the refusal can come from the datatype alone.
  std::u16string emf(u"NT EMF 1.008");
  PRINTER_DEFAULTSW defaults{emf.data(), nullptr, PRINTER_ACCESS_USE};
  EXPECT_FALSE(OpenPrinterW(office.data(), &handle, &defaults));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
  // A value that no open returned must be turned down with an error, not followed as a pointer.
  EXPECT_FALSE(ClosePrinter(reinterpret_cast<HANDLE>(0x12345678)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(PrinterTest, GetPrinterLevel2AsksForItsSizeAndPacksStringsAtTheEnd) {
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  DWORD needed = 0;
  // The size query: with no buffer the call fails, but still stores the number of bytes it wants
  // in needed.
  EXPECT_FALSE(GetPrinterW(printer, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The size covers the strings and the DEVMODE behind the structure, so it must exceed the bare
  // structure.
  ASSERT_GT(needed, sizeof(PRINTER_INFO_2W));
  DWORD again = 0;
  // One byte short is the tightest failing case. It must report the same full size again, not the
  // missing remainder.
  std::vector<BYTE> small(needed - 1);
  EXPECT_FALSE(GetPrinterW(printer, 2, small.data(), needed - 1, &again));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(again, needed);

  // A larger buffer than needed: the strings sit at its end.
  std::vector<BYTE> buffer(needed + 100, 0xCC);
  // The buffer's size was fixed before this call, so it does not matter that needed is written
  // again.
  ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  EXPECT_EQ(to_utf8(wide_view(info->pPrinterName)), "Office");
  EXPECT_EQ(to_utf8(wide_view(info->pDriverName)), to_utf8(kDriver));
  EXPECT_EQ(info->pPortName, windows_output_path("printer.prn"));
  EXPECT_EQ(to_utf8(wide_view(info->pDatatype)), "RAW");
  EXPECT_EQ(to_utf8(wide_view(info->pPrintProcessor)), "winprint");
  EXPECT_EQ(info->pServerName, nullptr);
  EXPECT_TRUE(info->Attributes & PRINTER_ATTRIBUTE_LOCAL);
  auto* begin = reinterpret_cast<BYTE*>(info->pPrinterName);
  // If S bytes of strings and DEVMODE follow the structure, the buffer holds
  // sizeof(PRINTER_INFO_2W) + S + 100 bytes. Packed against the end, that data starts about 100
  // bytes after the structure; packed right behind it, it would start at once and fail here. The 8
  // leaves room for alignment.
  EXPECT_GE(begin, buffer.data() + 100 + sizeof(PRINTER_INFO_2W) - 8);
  EXPECT_LE(begin, buffer.data() + buffer.size());
  // The default DEVMODE came from the driver, named after the printer.
  ASSERT_NE(info->pDevMode, nullptr);
  // The DEVMODE shares the tail with strings of any length, so its start has to be aligned
  // separately.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(info->pDevMode) % 8, 0u);
  // The driver's private bytes, which follow the public part of the DEVMODE and are not counted in
  // dmSize.
  EXPECT_EQ(info->pDevMode->dmDriverExtra, 16);
  EXPECT_EQ(to_utf8(wide_view(info->pDevMode->dmDeviceName)), "Office");
  ClosePrinter(printer);
}

// The printer's record is its registry key's values, found by name without
// regard to case, as the registry finds a value: ones an administrator wrote
// by hand in another case, or changed, read as the spooler's own.
TEST_F(PrinterTest, GetPrinterReadsTheRecordsValuesWhateverTheirCase) {
  // The administrator's role covers just the registry writes. It is reset before the printer is
  // opened, so the reading is done through a handle with plain use access.
  kemaro::platform::set_administrator(true);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office", 0,
                          KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  const std::u16string location = u"Second floor";
  // The registry counts bytes and includes the terminating null: "Second floor" has 12 characters,
  // so (12 + 1) * 2 = 26 bytes.
  ASSERT_EQ(RegSetValueExW(key, u"LOCATION", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                           static_cast<DWORD>((location.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  const DWORD priority = 77;
  // Value names match without regard to case, so writing "priority" beside an existing "Priority"
  // would hit that same value. Deleting it first lets the new one be created in its own spelling.
  // The result is not checked, so a value that was absent is no failure.
  RegDeleteValueW(key, u"Priority");
  ASSERT_EQ(RegSetValueExW(key, u"priority", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&priority), sizeof priority),
            ERROR_SUCCESS);
  RegCloseKey(key);
  kemaro::platform::reset_administrator();

  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  std::vector<BYTE> buffer(8192);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  ASSERT_NE(info->pLocation, nullptr);
  EXPECT_EQ(to_utf8(wide_view(info->pLocation)), "Second floor");
  EXPECT_EQ(info->Priority, 77u);
  // A value this test did not touch must still be read along with the rewritten ones.
  EXPECT_EQ(to_utf8(wide_view(info->pDriverName)), to_utf8(kDriver));
  ClosePrinter(printer);
}

TEST_F(PrinterTest, GetPrinterLevels1And4And5) {
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  // The three levels share this buffer, and their strings lie inside it, so each result is checked
  // before the next call overwrites it.
  std::vector<BYTE> buffer(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer, 1, buffer.data(), 4096, &needed));
  auto* one = reinterpret_cast<PRINTER_INFO_1W*>(buffer.data());
  EXPECT_EQ(to_utf8(wide_view(one->pName)), "Office");
  // Three parts joined by commas; the third is empty for this printer, which leaves the comma at
  // the end.
  EXPECT_EQ(to_utf8(wide_view(one->pDescription)), "Office," + to_utf8(kDriver) + ",");
  ASSERT_TRUE(GetPrinterW(printer, 4, buffer.data(), 4096, &needed));
  EXPECT_EQ(to_utf8(wide_view(reinterpret_cast<PRINTER_INFO_4W*>(buffer.data())->pPrinterName)), "Office");
  ASSERT_TRUE(GetPrinterW(printer, 5, buffer.data(), 4096, &needed));
  auto* five = reinterpret_cast<PRINTER_INFO_5W*>(buffer.data());
  EXPECT_EQ(five->pPortName, windows_output_path("printer.prn"));
  EXPECT_EQ(five->DeviceNotSelectedTimeout, 15000u);
  // The buffer is the one that was large enough before, so the refusal is about the level and not
  // the size.
  EXPECT_FALSE(GetPrinterW(printer, 3, buffer.data(), 4096, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  ClosePrinter(printer);
}

TEST_F(PrinterTest, EnumPrintersListsLocalPrintersSortedAndSizesTheBuffer) {
  // Added after Office but expected before it, which tells sorting by name from order of creation.
  add_printer(u"Annex", windows_output_path("printer.prn"));
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(needed);
  // The buffer has exactly the size reported. Passing needed both as the size and as the place for
  // the result works because the size is passed by value.
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(), needed,
                            &needed, &count));
  ASSERT_EQ(count, 2u);
  // The structures form an array at the start of the buffer, with their strings elsewhere in it,
  // so they can be indexed directly.
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  EXPECT_EQ(to_utf8(wide_view(info[0].pPrinterName)), "Annex");
  EXPECT_EQ(to_utf8(wide_view(info[1].pPrinterName)), "Office");
  // Connections alone: none, and that is success without a buffer.
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count));
  // The count was 2 from the call before, so 0 shows that it is written even when nothing is
  // listed.
  EXPECT_EQ(count, 0u);
}

TEST_F(PrinterTest, SetPrinterChangesBidiOnlyWithAdministerAccess) {
  HANDLE user = open_printer(u"Office", PRINTER_ACCESS_USE);
  std::vector<BYTE> buffer(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(user, 2, buffer.data(), 4096, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  // Changes the caller's copy alone; the printer keeps its attributes until SetPrinterW accepts
  // the record.
  info->Attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
  EXPECT_FALSE(SetPrinterW(user, 2, buffer.data(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ClosePrinter(user);

  // Taken after the first handle was opened and closed, so that handle had a plain user's rights.
  // A new one is opened below because access belongs to the handle.
  AsAdministrator admin;
  HANDLE printer = open_printer(u"Office", PRINTER_ALL_ACCESS);
  // Hands in the very record that was refused above. Its pointers lead into buffer, which
  // therefore must stay alive and unchanged.
  EXPECT_TRUE(SetPrinterW(printer, 2, buffer.data(), 0)) << GetLastError();
  std::vector<BYTE> after(4096);
  ASSERT_TRUE(GetPrinterW(printer, 2, after.data(), 4096, &needed));
  EXPECT_TRUE(reinterpret_cast<PRINTER_INFO_2W*>(after.data())->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI);
  // Another port must exist; another name is not a rename.
  std::u16string nowhere(u"LPT9:");
  // The rest of the record was accepted a moment ago, so the port is the sole reason for the
  // failure that follows.
  info->pPortName = nowhere.data();
  EXPECT_FALSE(SetPrinterW(printer, 2, buffer.data(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PORT));
  ClosePrinter(printer);
}

// The firmware tool's bidirectional switch goes through the ANSI calls.
TEST_F(PrinterTest, AnsiCallsSwitchBidiOffAndOn) {
  {
    // The wide calls switch the attribute on first, so that the ANSI calls below have something to
    // find and to switch off.
    AsAdministrator admin;
    add_printer(u"Usb Printer", u"USB001");
    HANDLE printer = open_printer(u"Usb Printer", PRINTER_ALL_ACCESS);
    std::vector<BYTE> buffer(4096);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), 4096, &needed));
    reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->Attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
    ASSERT_TRUE(SetPrinterW(printer, 2, buffer.data(), 0));
    ClosePrinter(printer);
  }
  AsAdministrator admin;
  DWORD needed = 0, count = 0;
  // Called for the size alone; its failure is expected, and the second call is the one that is
  // checked.
  EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, buffer.data(), needed,
                            &needed, &count));
  auto* printers = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
  PRINTER_INFO_2A* usb = nullptr;
  for (DWORD i = 0; i < count; ++i) {
    // Points into buffer rather than at a copy, so buffer has to outlive the SetPrinterA call that
    // takes this record.
    if (std::strstr(printers[i].pPortName, "USB")) usb = &printers[i];
  }
  ASSERT_NE(usb, nullptr);
  EXPECT_STREQ(usb->pPrinterName, "Usb Printer");
  ASSERT_TRUE(usb->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI);
  ASSERT_NE(usb->pDevMode, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(usb->pDevMode->dmDeviceName), "Usb Printer");
  // The device and form names take 32 characters each, one byte instead of two in the ANSI form.
  // The public part therefore shrinks by 64 bytes, from 220 to 156, while the driver's 16 private
  // bytes keep their size.
  EXPECT_EQ(usb->pDevMode->dmSize, sizeof(DEVMODEA));
  EXPECT_EQ(usb->pDevMode->dmDriverExtra, 16);

  usb->Attributes &= ~PRINTER_ATTRIBUTE_ENABLE_BIDI;
  // Administer access is enough to change attributes; the full mask is not needed.
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  HANDLE handle = nullptr;
  ASSERT_TRUE(OpenPrinterA(usb->pPrinterName, &handle, &defaults));
  // The whole enumerated record goes back with one bit cleared, so its names, port and DEVMODE are
  // converted from ANSI again on the way in.
  ASSERT_TRUE(SetPrinterA(handle, 2, reinterpret_cast<LPBYTE>(usb), 0)) << GetLastError();
  std::vector<BYTE> after(4096);
  ASSERT_TRUE(GetPrinterA(handle, 2, after.data(), 4096, &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2A*>(after.data());
  EXPECT_FALSE(info->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI);
  EXPECT_STREQ(info->pPortName, "USB001");
  EXPECT_EQ(info->pDevMode->dmDriverExtra, 16);  // the DEVMODE survived the round trip
  ClosePrinter(handle);
}

TEST_F(PrinterTest, AddPrinterChecksItsArguments) {
  AsAdministrator admin;
  std::u16string port(windows_output_path("printer.prn")), driver(kDriver), processor(u"winprint");
  // Each row spoils one argument and keeps the others valid, so the expected error has a single
  // cause. "OFFICE" is there because a name that differs just in case is a duplicate.
  struct Case {
    std::u16string name;
    std::u16string port;
    std::u16string driver;
    DWORD error;
  } cases[] = {
      {u"Office", port, driver, ERROR_PRINTER_ALREADY_EXISTS},
      {u"OFFICE", port, driver, ERROR_PRINTER_ALREADY_EXISTS},
      {u"Bad,Name", port, driver, ERROR_INVALID_PRINTER_NAME},
      {u"Bad\\Name", port, driver, ERROR_INVALID_PRINTER_NAME},
      {u"", port, driver, ERROR_INVALID_PRINTER_NAME},
      {u"New", u"NOPORT:", driver, ERROR_UNKNOWN_PORT},
      {u"New", port, u"No Such Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
  };
  // The reference is not const because the structure's members are pointers to writable
  // characters, which data() gives for a non-const string.
  for (auto& c : cases) {
    PRINTER_INFO_2W info{};
    info.pPrinterName = c.name.data();
    info.pPortName = c.port.data();
    info.pDriverName = c.driver.data();
    info.pPrintProcessor = processor.data();
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr) << to_utf8(c.name);
    EXPECT_EQ(GetLastError(), c.error) << to_utf8(c.name);
  }
  // Overrides the administrator's role taken at the top for the rest of the test. Name, port and
  // driver are all acceptable, so what remains to refuse is the caller.
  AsAdministrator user(false);
  std::u16string name(u"By User");
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(PrinterTest, DeletePrinterNeedsDeleteRightsAndRemovesIt) {
  // Opened as a plain user and kept open across the deletion, to see what an older handle reports
  // afterwards.
  HANDLE user = open_printer(u"Office", PRINTER_ACCESS_USE);
  EXPECT_FALSE(DeletePrinter(user));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  {
    AsAdministrator admin;
    HANDLE printer = open_printer(u"Office", PRINTER_ALL_ACCESS);
    EXPECT_TRUE(DeletePrinter(printer));
    // Deleting a printer does not close the handle it was deleted through, so that is still the
    // caller's task.
    ClosePrinter(printer);
  }
  // The handle of the user outlives the printer and says so.
  DWORD needed = 0;
  // With no buffer this would normally ask for space; the deletion is reported instead, so it is
  // checked before the size.
  EXPECT_FALSE(GetPrinterW(user, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DELETED));
  ClosePrinter(user);
  std::u16string name(u"Office");
  HANDLE gone = nullptr;
  EXPECT_FALSE(OpenPrinterW(name.data(), &gone, nullptr));
}

TEST_F(PrinterTest, DefaultPrinterIsTheUsersChoice) {
  WCHAR buffer[64];
  DWORD size = 64;
  // Fails while the user has not chosen a printer; adding Office did not make it the default.
  EXPECT_FALSE(GetDefaultPrinterW(buffer, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(SetDefaultPrinterW(u"Office"));
  // The size counts characters, not bytes. "Office" needs 6 and its null, so 2 is too small and
  // the call writes back 7, which the next call passes on as it stands.
  size = 2;
  EXPECT_FALSE(GetDefaultPrinterW(buffer, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 7u);
  ASSERT_TRUE(GetDefaultPrinterW(buffer, &size));
  EXPECT_EQ(to_utf8(wide_view(buffer)), "Office");
  EXPECT_FALSE(SetDefaultPrinterW(u"Nowhere"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  std::vector<BYTE> info(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterW(printer, 4, info.data(), 4096, &needed));
  // Also shows that the refused choice of "Nowhere" above left Office as the default.
  EXPECT_TRUE(reinterpret_cast<PRINTER_INFO_4W*>(info.data())->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
  ClosePrinter(printer);
}

TEST(SpoolerModule, IsLoadedByItsWindowsName) {
  HMODULE winspool = LoadLibraryW(u"WINSPOOL.DRV");
  ASSERT_NE(winspool, nullptr) << GetLastError();
  // Looking the function up by name must give the same address as linking to it, so both kinds of
  // caller share one implementation. The casts bring two different function pointer types to one
  // that can be compared.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(winspool, "OpenPrinterW")), reinterpret_cast<void*>(&OpenPrinterW));
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(winspool, "WritePrinter")), reinterpret_cast<void*>(&WritePrinter));
  EXPECT_TRUE(FreeLibrary(winspool));
}

}  // namespace
