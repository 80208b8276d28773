// The exports of kemaroiu that the spooler calls without a sheet, called on
// the sample printer's installed configuration file (or through the
// spooler where it routes them): the DEVMODE merge, conversion, device
// capabilities, the pre-print check, the colour profile, printer events and
// upgrade; and the host-window classes and bounded formatting in-process.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/process.h>
#include <win/registry.h>
#include <win/spooler.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "exports/exports-internal.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "ui-test-support.h"

using namespace ui_testing;

namespace {

using SheetsFn = LONG (*)(PROPSHEETUI_INFO*, LPARAM);
using ConvertFn = BOOL (*)(LPWSTR, PDEVMODEW, PDEVMODEW, PLONG, DWORD);
using QueryFn = BOOL (*)(PDEVQUERYPRINT_INFO);
using ProfileFn = BOOL (*)(HANDLE, PDEVMODEW, ULONG, VOID*, ULONG*, ULONG*);
using EventFn = BOOL (*)(LPWSTR, INT, DWORD, LPARAM);
using UpgradeFn = BOOL (*)(DWORD, LPBYTE);

// Output buffers are filled with this byte before a call, so a byte past the permitted length that
// no longer reads 0xCD shows a write beyond it.
constexpr BYTE kGuard = 0xCD;

class ExportTest : public SamplePrinterTest {};

TEST_F(ExportTest, TheLibraryExportsTheInterfaceEntryPointsAndTheDocumentEvents) {
  HMODULE module = Config();
  ASSERT_TRUE(module);
  // The lookup goes by exported name, so a dropped or renamed entry point fails here with its name
  // in the message.
  for (const char* name : {"DllInitialize", "DrvDocumentPropertySheets", "DrvDevicePropertySheets", "PrinterProperties",
                           "DrvDocumentProperties", "DrvAdvancedDocumentProperties", "DrvPrinterEvent",
                           "DrvUpgradePrinter", "DrvConvertDevMode", "DevQueryPrintEx", "DrvDeviceCapabilities",
                           "DrvQueryColorProfile", "DrvDocumentEvent"}) {
    EXPECT_TRUE(GetProcAddress(module, name)) << name;
  }
  // The framework's internals do not leave the library.
  for (const char* name : {"MergeDocumentDevMode", "PropertySheetUiCallback", "GetUiSession"}) {
    EXPECT_FALSE(GetProcAddress(module, name)) << name;
  }
}

TEST_F(ExportTest, TheMergeWritesOnlyWhatTheCallersOutputHolds) {
  auto sheets = Export<SheetsFn>("DrvDocumentPropertySheets");
  ASSERT_TRUE(sheets);
  HANDLE printer = Open();
  std::vector<BYTE> defaults = DefaultDevmode(printer);
  // Taken from the untouched defaults, this is the count expected in the rows where the caller's
  // input must not show through.
  const short defaultCopies = Dm(defaults)->dmCopies;
  // The application's DEVMODE: public part only, or the driver's full one.
  std::vector<BYTE> publicOnly(sizeof(DEVMODEW), 0);
  // The vector is zero-filled, so dmDriverExtra is 0 and this DEVMODE declares no private part.
  // dmFields names copies alone, which makes dmCopies the one value it offers to the merge.
  Dm(publicOnly)->dmSpecVersion = DM_SPECVERSION;
  Dm(publicOnly)->dmSize = sizeof(DEVMODEW);
  Dm(publicOnly)->dmFields = DM_COPIES;
  Dm(publicOnly)->dmCopies = 7;
  std::vector<BYTE> full = defaults;
  // The flag has to go with the value: without DM_COPIES in dmFields, the 7 would be a number the
  // structure does not declare as set.
  Dm(full)->dmFields |= DM_COPIES;
  Dm(full)->dmCopies = 7;
  // capacity goes in as cbOut, the room the caller claims to have at pdmOut. written is the offset
  // from which every guard byte must survive, 0 when the output may not be touched at all.
  struct Case {
    const char* name;
    PDEVMODEW in;
    DWORD fMode;
    DWORD capacity;
    LONG result;
    DWORD cbOut;
    size_t written;  // bytes of the output the merge may touch
    short copies;
  };
  // The driver's full DEVMODE takes 1532 bytes: 220 public ones and 1312 private ones. A plain
  // copy into 1000 bytes is refused outright, whereas the update from a public-only input succeeds
  // in 220 and writes just that part.
  const Case cases[] = {
      {"size query", nullptr, 0, 1532, 1532, 1532, 0, 0},
      {"no update or copy", nullptr, DM_PROMPT, 1532, -1, 1532, 0, 0},
      {"the printer's DEVMODE", nullptr, DM_COPY, 1532, 1, 1532, 1532, defaultCopies},
      {"an output too small for it", nullptr, DM_COPY, 1000, -1, 1532, 0, 0},
      {"a public-only input: 220 bytes", Dm(publicOnly), DM_COPY | DM_UPDATE, 220, 1, 1532, 220, 7},
      {"the driver's full input merged", Dm(full), DM_COPY, 1532, 1, 1532, 1532, 7},
      {"defaults ignore the input", Dm(full), DM_COPY | DM_USER_DEFAULT, 1532, 1, 1532, 1532, defaultCopies},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At 2000 bytes the buffer is 468 longer than the full DEVMODE, so an overrun of up to that
    // length lands in guard bytes and is seen instead of damaging other memory.
    std::vector<BYTE> out(2000, kGuard);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof(header);
    header.hPrinter = printer;
    header.pdmIn = c.in;
    header.pdmOut = Dm(out);
    header.cbOut = c.capacity;
    header.fMode = c.fMode;
    // No host information is passed, since these requests show no sheet; all that the merge needs
    // travels in the header behind lParam.
    EXPECT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&header)), c.result);
    if (c.fMode == 0 || c.result < 0) EXPECT_EQ(header.cbOut, c.fMode == 0 ? c.cbOut : header.cbOut);
    // The scan starts where the permitted output ends. For the 220-byte row it covers bytes 220 to
    // 1999, and for a size query or a refusal the whole buffer. ASSERT stops at the first changed
    // byte instead of reporting hundreds.
    for (size_t i = c.written; i < out.size(); ++i) ASSERT_EQ(out[i], kGuard) << "byte " << i;
    if (c.written) {
      EXPECT_EQ(Dm(out)->dmCopies, c.copies);
      // The output must describe itself truthfully: a 220-byte result has to say 0 private bytes,
      // or a later reader would look for data behind it, and a full one says 1532 - 220 = 1312.
      EXPECT_EQ(Dm(out)->dmDriverExtra, c.written == 220 ? 0 : 1532 - sizeof(DEVMODEW));
    }
  }
  // A null lParam means there is no header to read, and the answer is the error value -1.
  EXPECT_EQ(sheets(nullptr, 0), -1);
}

// DEVMODEs a document or application may hand in: each sized as it says,
// with contents that do not hold what they promise.
std::vector<std::vector<BYTE>> HostileDevmodes(const std::vector<BYTE>& valid) {
  std::vector<std::vector<BYTE>> list;
  // Copies as much of the valid DEVMODE as fits, leaves the rest zero and then lets edit spoil the
  // copy. Starting from valid data means each entry is wrong just where its edit makes it so.
  auto make = [&](size_t bytes, auto edit) {
    std::vector<BYTE> d(bytes, 0);
    std::memcpy(d.data(), valid.data(), std::min(bytes, valid.size()));
    edit(reinterpret_cast<PDEVMODEW>(d.data()), d);
    list.push_back(d);
  };
  // A dmSize of 40 ends inside dmDeviceName, which alone takes 64 bytes, so dmFields and the
  // values it announces lie outside the declared size.
  make(sizeof(DEVMODEW), [](PDEVMODEW d, auto&) { d->dmDriverExtra = 0; d->dmSize = 40; });  // shorter than its fields
  make(sizeof(DEVMODEW), [](PDEVMODEW d, auto&) { d->dmDriverExtra = 0; d->dmSpecVersion = 0x999; });
  // The sizes agree with each other, 220 + 16 = 236 bytes, but the private part stops after 16 of
  // the 1312 bytes the driver's own has.
  make(sizeof(DEVMODEW) + 16, [](PDEVMODEW d, auto&) { d->dmDriverExtra = 16; });  // a cut private part
  make(1532, [](PDEVMODEW d, auto& bytes) {  // the private part all noise
    // A fixed formula instead of random bytes makes a failure repeatable. The first private byte,
    // at i = 220, is 8151 cut to a byte, which is 0xD7; as 37 is odd, the pattern runs through all
    // 256 values.
    for (size_t i = sizeof(DEVMODEW); i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 37 + 11);
    // With every bit set, each public member claims to be valid, including the negative paper size
    // and copy count below.
    d->dmFields = 0xFFFFFFFF;
    d->dmPaperSize = -5;
    d->dmCopies = -32768;
  });
  // Here the private part stays as the driver wrote it; the version and a paper code of 30000 are
  // what do not fit.
  make(1532, [](PDEVMODEW d, auto&) { d->dmDriverVersion = 0x0001; d->dmFields = DM_PAPERSIZE; d->dmPaperSize = 30000; });
  return list;
}

TEST_F(ExportTest, HostileDevmodesAreMergedConvertedAndAnsweredWithoutHarm) {
  auto convert = Export<ConvertFn>("DrvConvertDevMode");
  ASSERT_TRUE(convert);
  HANDLE printer = Open();
  std::u16string name(kPrinter);
  const std::vector<BYTE> valid = DefaultDevmode(printer);
  const DWORD papers = DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
  // The failure value -1 is 0xFFFFFFFF as a DWORD and would pass the test for more than zero
  // below, so it is excluded first.
  ASSERT_NE(papers, static_cast<DWORD>(-1));
  ASSERT_GT(papers, 0u);
  int n = 0;
  for (auto& hostile : HostileDevmodes(valid)) {
    SCOPED_TRACE("DEVMODE " + std::to_string(n++));
    // DocumentPropertiesW has no parameter for the output's size, so the buffer must hold the
    // driver's whole DEVMODE of 1532 bytes.
    std::vector<BYTE> out(1532, 0);
    const LONG merged = DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), Dm(hostile),
                                            DM_IN_BUFFER | DM_OUT_BUFFER);
    // A bad input may be repaired and merged or refused with a negative value; both pass. Zero or
    // IDCANCEL would not, as no dialog was asked for.
    EXPECT_TRUE(merged == IDOK || merged < 0) << merged;
    if (merged == IDOK) EXPECT_EQ(Dm(out)->dmSize, sizeof(DEVMODEW));
    std::vector<BYTE> converted(1532, 0);
    LONG size = 1532;
    // The result is left untested, so a conversion and a refusal both pass; the call has to come
    // back without a fault.
    convert(name.data(), Dm(hostile), Dm(converted), &size, CDM_CONVERT);
    // The capabilities of a hostile DEVMODE are those of the printer, or
    // refused; never a different list.
    const DWORD count = DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, nullptr, Dm(hostile));
    EXPECT_TRUE(count == papers || count == static_cast<DWORD>(-1)) << count;
    // Eight spare WORDs behind the expected list act as guards: if the DEVMODE made the driver
    // write more codes than the count it gave, the first extra one would replace an 0xEEEE.
    std::vector<WORD> codes(papers + 8, 0xEEEE);
    DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(codes.data()), Dm(hostile));
    for (size_t i = papers; i < codes.size(); ++i) EXPECT_EQ(codes[i], 0xEEEE) << "past the list";
  }
}

TEST_F(ExportTest, ConversionAnswersForTheBufferItIsGiven) {
  auto convert = Export<ConvertFn>("DrvConvertDevMode");
  ASSERT_TRUE(convert);
  std::u16string name(kPrinter);
  // 1532 bytes may be written, which leaves 68 guard bytes behind a successful conversion.
  std::vector<BYTE> out(1600, kGuard);
  // size is the capacity going in and needed the value expected back in the same variable.
  // withSize false passes a null pointer instead, so needed is not checked for that row.
  struct Case {
    const char* name;
    LPWSTR printer;
    LONG size;
    bool withSize;
    BOOL result;
    LONG needed;
  };
  // The needed size comes back on refusals too: the row with 100 bytes returns FALSE and 1532, so
  // a caller can allocate that much and ask again.
  const Case cases[] = {
      {"driver defaults", name.data(), 1532, true, TRUE, 1532},
      {"a buffer too small", name.data(), 100, true, FALSE, 1532},
      {"no printer name", nullptr, 1532, true, FALSE, 1532},
      {"no size", name.data(), 0, false, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled for every row, because the first one leaves 1532 converted bytes that the refusals
    // after it would otherwise be blamed for.
    std::fill(out.begin(), out.end(), kGuard);
    LONG size = c.size;
    EXPECT_EQ(convert(c.printer, nullptr, Dm(out), c.withSize ? &size : nullptr, CDM_DRIVER_DEFAULT), c.result);
    if (c.withSize) EXPECT_EQ(size, c.needed);
    if (c.result) EXPECT_EQ(Dm(out)->dmSize, sizeof(DEVMODEW));
    // A refused conversion may not leave a partial DEVMODE behind, so the scan then covers the
    // buffer from byte 0.
    const size_t untouched = c.result ? 1532 : 0;
    for (size_t i = untouched; i < out.size(); ++i) ASSERT_EQ(out[i], kGuard) << "byte " << i;
  }
}

TEST_F(ExportTest, DeviceCapabilitiesComeFromTheModelThroughTheSpooler) {
  std::u16string name(kPrinter);
  const DWORD papers = DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
  ASSERT_GT(papers, 0u);
  // The upper bound also catches the failure value 0xFFFFFFFF before it is used as a vector size.
  ASSERT_LT(papers, 200u);
  std::vector<WORD> codes(papers);
  EXPECT_EQ(DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(codes.data()), nullptr),
            papers);
  // A4 (9) is among the sample model's papers; the names match the codes.
  EXPECT_NE(std::find(codes.begin(), codes.end(), 9), codes.end());
  // DC_PAPERNAMES fills fixed slots of 64 characters, one for each paper, and returns the number
  // of names, not of characters.
  std::vector<WCHAR> names(papers * 64);
  EXPECT_EQ(DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERNAMES, names.data(), nullptr), papers);
  EXPECT_NE(names[0], 0);
  EXPECT_GE(DeviceCapabilitiesW(name.c_str(), nullptr, DC_COPIES, nullptr, nullptr), 1u);
}

TEST_F(ExportTest, ThePrePrintCheckRefusesABrokenDevmodeWithABoundedMessage) {
  auto query = Export<QueryFn>("DevQueryPrintEx");
  ASSERT_TRUE(query);
  HANDLE printer = Open();
  std::vector<BYTE> valid = DefaultDevmode(printer);
  std::vector<BYTE> broken = valid;
  // Two faults at once: a specification version that does not exist and a dmSize too small to
  // reach even the version field.
  Dm(broken)->dmSpecVersion = 0x0999;
  Dm(broken)->dmSize = 12;
  // The array has 16 characters but the call is told of 10, so text[10] is the first one it may
  // not touch.
  WCHAR text[16];
  std::fill(std::begin(text), std::end(text), u'#');
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof(info);
  info.hPrinter = printer;
  info.pszErrorStr = text;
  info.cchErrorStr = 10;
  EXPECT_FALSE(query(nullptr));
  EXPECT_TRUE(query(&info));  // no DEVMODE
  info.pDevMode = Dm(valid);
  EXPECT_TRUE(query(&info));
  info.pDevMode = Dm(broken);
  EXPECT_FALSE(query(&info));
  // Nine characters and the terminator make up the 10 allowed: the message is cut but still ends
  // properly.
  EXPECT_EQ(std::u16string(text), u"Invalid D");
  EXPECT_EQ(text[10], u'#');
  // cchNeeded speaks of the whole message, not of the cut one, so the caller can see that 10 was
  // too small.
  EXPECT_EQ(info.cchNeeded, 27u);
}

TEST_F(ExportTest, TheColourProfileQueryTouchesNothingItCannotAnswer) {
  auto profile = Export<ProfileFn>("DrvQueryColorProfile");
  ASSERT_TRUE(profile);
  HANDLE printer = Open();
  std::vector<BYTE> devmode = DefaultDevmode(printer);
  BYTE buffer[600];
  std::fill(std::begin(buffer), std::end(buffer), kGuard);
  // Two bytes have room for a terminator and nothing else, so no profile name can fit.
  ULONG size = 2, type = 0;
  // A query mode of 1 is refused before the outputs are used: the size stays 2 and the buffer
  // keeps its guard bytes.
  EXPECT_FALSE(profile(printer, Dm(devmode), 1, buffer, &size, &type));
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(buffer[0], kGuard);
  if (profile(printer, Dm(devmode), 0, buffer, &size, &type)) {
    FAIL() << "two bytes cannot hold a profile name";
  }
  // Any other error ends the test here without failing it; a size worth retrying with comes just
  // with ERROR_INSUFFICIENT_BUFFER.
  if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    EXPECT_GT(size, 2u);
    EXPECT_EQ(buffer[0], kGuard);
    // The reported size goes back in as the capacity of the 600-byte buffer, so it must not exceed
    // it. The retry then proves that the size asked for is enough.
    ASSERT_LE(size, sizeof(buffer));
    EXPECT_TRUE(profile(printer, Dm(devmode), 0, buffer, &size, &type));
    EXPECT_EQ(type, 2u);
  }
}

TEST_F(ExportTest, TheInstallInitializedThePrinterAndOtherEventsDoNothing) {
  // Full access is needed because the test deletes one of the printer's stored values further
  // down.
  HANDLE printer = Open(PRINTER_ALL_ACCESS);
  for (const char16_t* value : {u"PRNID", u"SPLUserModePrinterDriver", u"PrinterDataSize", u"N_DevSize"}) {
    DWORD type = 0, needed = 0;
    // With no buffer the call cannot deliver the data, but it reports the bytes needed; a nonzero
    // count shows that the value exists.
    GetPrinterDataW(printer, const_cast<LPWSTR>(value), &type, nullptr, 0, &needed);
    EXPECT_GT(needed, 0u) << std::string(value, value + std::char_traits<char16_t>::length(value));
  }
  auto event = Export<EventFn>("DrvPrinterEvent");
  ASSERT_TRUE(event);
  std::u16string name(kPrinter);
  // Removing the value makes an initialization visible: had one of the three events below
  // performed it, PRNID would be back and the lookup after the loop would find it.
  ASSERT_EQ(DeletePrinterDataW(printer, const_cast<LPWSTR>(u"PRNID")), ERROR_SUCCESS);
  for (INT other : {PRINTER_EVENT_DELETE_CONNECTION, PRINTER_EVENT_DELETE, PRINTER_EVENT_CACHE_REFRESH}) {
    EXPECT_TRUE(event(name.data(), other, 0, 0));
  }
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"PRNID"), &type, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  // The same call with the INITIALIZE event does write PRNID again, 16 bytes long, without showing
  // any interface.
  EXPECT_TRUE(event(name.data(), PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0));
  needed = 0;
  GetPrinterDataW(printer, const_cast<LPWSTR>(u"PRNID"), &type, nullptr, 0, &needed);
  EXPECT_EQ(needed, 16u);
  // A printer that is not there: the event still answers TRUE.
  EXPECT_TRUE(event(const_cast<LPWSTR>(u"No Such Printer"), PRINTER_EVENT_INITIALIZE, 0, 0));
}

TEST_F(ExportTest, TheInitializeCommandRunsOnlyFromAnAbsoluteQuotedProgramPath) {
  // The event does not hand back a process, so a file written by the command serves as evidence
  // that it ran.
  const std::filesystem::path marker = kemaro::platform::data_root() / "started.txt";
  const std::string command = "\"/bin/sh\" -c \"echo started > " + marker.string() + "\"";
  // Each char is widened on its own, which is right for ASCII text and therefore relies on a data
  // root with an ASCII path.
  const std::u16string wide(command.begin(), command.end());
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kemaro\\Vosk Laser Printer 4800qx", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size of a REG_SZ is given in bytes and includes the terminator, hence one character more,
  // times two.
  ASSERT_EQ(RegSetValueExW(key, u"CreateProcess", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                           static_cast<DWORD>((wide.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  auto event = Export<EventFn>("DrvPrinterEvent");
  ASSERT_TRUE(event);
  std::u16string name(kPrinter);
  EXPECT_TRUE(event(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
  // The event can return before the shell has written the file, so it is polled up to 100 times at
  // 50 ms, about five seconds at most, and the loop ends as soon as it appears.
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(std::filesystem::exists(marker)) << "the command was started";
  // The forms the command may not take; none is started.
  for (const char16_t* refused : {u"/bin/sh -c true", u"\"sh\" -c true", u"\"bin\\sh\" -c true", u"\"/bin/sh\"x",
                                  u"\"\" /bin/sh", u"\"/bin/sh"}) {
    // In order: no quotes, a bare name, a relative path, text directly after the closing quote, an
    // empty path and a missing closing quote. Any of them would leave it open which program is
    // meant.
    EXPECT_FALSE(StartInitializeCommand(refused)) << std::string(refused, refused + std::char_traits<char16_t>::length(refused));
  }
  // The accepted form without arguments, to show that the refusals above come from the form of the
  // command and not from starting programs as such.
  EXPECT_TRUE(StartInitializeCommand(u"\"/bin/true\""));
}

TEST_F(ExportTest, UpgradeNeedsLevelOneAndAPrinterItMayChange) {
  auto upgrade = Export<UpgradeFn>("DrvUpgradePrinter");
  ASSERT_TRUE(upgrade);
  std::u16string name(kPrinter), missing(u"No Such Printer");
  DRIVER_UPGRADE_INFO_1 info{name.data(), nullptr};
  DRIVER_UPGRADE_INFO_1 none{missing.data(), nullptr};
  // Cleared so that the error read after the next call cannot be a leftover from an earlier one.
  SetLastError(0);
  EXPECT_FALSE(upgrade(2, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(upgrade(1, nullptr));
  EXPECT_FALSE(upgrade(1, reinterpret_cast<LPBYTE>(&none)));
  EXPECT_TRUE(upgrade(1, reinterpret_cast<LPBYTE>(&info)));
  // The same call succeeded on the line before, so the refusal that follows can come from nothing
  // but the lost administrator right.
  kemaro::platform::set_administrator(false);
  EXPECT_FALSE(upgrade(1, reinterpret_cast<LPBYTE>(&info)));
}

// ---- in-process ------------------------------------------------------------------------------------

TEST(HostDialogTest, TheTitleBelowTheTopLevelWindowDecidesWhereSettingsGo) {
  struct Case {
    const char* name;
    const char16_t* title;  // of the sheet, owned by an application window
    const char16_t* printer;
    WORD mode;
    WORD host;
  };
  // In the two Lab rows the printer's own name contains the phrase looked for. One occurrence is
  // explained by the name and decides nothing, giving 0; with two, one is left over as the
  // dialog's own wording, giving 3.
  const Case cases[] = {
      {"a document of an application", u"Kemaro Sample Printer Printing Preferences", u"Kemaro", 0x21, 1},
      {"Windows' preferences title", u"Kemaro Printing Preferences", u"Kemaro", 0x11, 3},
      {"a German one", u"Druckeinstellungen für Kemaro", u"Kemaro", 0x11, 3},
      {"the driver's own defaults title", u"Kemaro Printing Defaults", u"Kemaro", 0x11, 2},
      {"the printer named like the title: once is not enough", u"Printing Preferences Lab", u"Printing Preferences Lab",
       0x11, 0},
      {"... twice is", u"Printing Preferences Lab Printing Preferences", u"Printing Preferences Lab", 0x11, 3},
      {"an unknown title", u"Settings of Kemaro", u"Kemaro", 0x11, 0},
  };
  // Stands for the application's top-level window. The sheets below are popups owned by it, and
  // their titles are the ones judged.
  HWND owner = CreateWindowExW(0, u"#32770", u"Application", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_TRUE(owner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND sheet = CreateWindowExW(0, u"#32770", c.title, WS_POPUP, 0, 0, 100, 100, owner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(DetectHostDialog(sheet, c.printer, c.mode), c.host);
    DestroyWindow(sheet);
  }
  // A sheet without owner has no title that counts.
  HWND lone = CreateWindowExW(0, u"#32770", u"Kemaro Printing Preferences", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr);
  EXPECT_EQ(DetectHostDialog(lone, u"Kemaro", 0x11), 0);
  // With mode 0x21 the answer is 1 even without a window, so the title is not needed in that mode.
  EXPECT_EQ(DetectHostDialog(nullptr, u"Kemaro", 0x21), 1);
  DestroyWindow(lone);
  DestroyWindow(owner);
}

TEST(BoundedTextTest, FormatsIntoTheBufferItIsGivenAndCountsTheWhole) {
  struct Case {
    const char* name;
    DWORD capacity;
    std::u16string expected;
  };
  // The full text has 18 characters, 19 with its terminator. The null string and the unknown %q
  // together add one space and the letter q to the format's own two spaces. A capacity of 6 keeps
  // five characters and the terminator, a capacity of 1 just the terminator.
  const Case cases[] = {{"room for all", 64, u"A 7 -3 ff FF x   q"}, {"cut", 6, u"A 7 -"}, {"one", 1, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One element more than the largest capacity, so that buffer[c.capacity] is a valid guard
    // position even for 64.
    WCHAR buffer[65];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    DWORD needed = 0;
    FormatBoundedText(nullptr, buffer, c.capacity, &needed, u"%s %u %d %x %X %c %s %q", u"A", 7u, -3, 255u, 255u,
                      u'x', static_cast<LPCWSTR>(nullptr));
    EXPECT_EQ(std::u16string(buffer), c.expected);
    EXPECT_EQ(buffer[c.capacity], u'#');
    // The count is the same in every row because it describes the whole text, whatever part of it
    // was stored.
    EXPECT_EQ(needed, 19u);
  }
}

}  // namespace
