// The settings extension records in a registered file, in printer data and
// in the per-user key: round trips, versions, damaged records and the files
// the store refuses to touch.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/fax-temp-files.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/printer-data-chunks.h"
#include "kemaro/drvcore/record-store.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/drvcore/user-key.h"
#include "store-fixture.h"

using store_testing::Pattern;
using store_testing::SampleModel;
using store_testing::TestPrinter;

namespace {

// The version word has its low byte first, so 0x10 followed by 0x50 reads as 0x5010. The other
// bytes follow the seed, so tests with different seeds do not share their contents.
std::vector<BYTE> Extension(BYTE seed) {
  std::vector<BYTE> extension = Pattern(SETTINGS_EXTENSION_BYTES, seed);
  extension[0] = 0x10;  // the extension's version word, 0x5010
  extension[1] = 0x50;
  return extension;
}

// A DFAX001 record with `count` destinations, `missing` bytes short.
std::vector<BYTE> FaxRecord(WORD count, size_t missing = 0) {
  std::vector<BYTE> record = Pattern(FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * count, 9);
  // Seven letters and the terminating zero make eight 16-bit units, which is why 16 bytes are
  // copied and the destination count starts at offset 16.
  const char16_t tag[8] = u"DFAX001";
  std::memcpy(record.data(), tag, 16);
  record[16] = static_cast<BYTE>(count);
  record[17] = static_cast<BYTE>(count >> 8);
  // The record is cut after its count was written, so a short record still claims all its
  // destinations.
  record.resize(record.size() - missing);
  return record;
}

// A temporary file the driver made and registered, as the user interface
// does for a direct fax job.
std::u16string RegisteredTempFile() {
  WCHAR directory[MAX_PATH + 1], path[MAX_PATH + 1];
  EXPECT_GT(GetTempPathW(MAX_PATH + 1, directory), 0u);
  // With a unique number of 0 the call also creates the file. That matters because the store does
  // not write to a file that is missing.
  EXPECT_NE(GetTempFileNameW(directory, u"QVF", 0, path), 0u);
  RegisterFaxTempFile(nullptr, path);
  return path;
}

// Keeps the directory of the given path up to and including its last backslash. Without a
// backslash rfind gives npos, which plus 1 is 0, so the name stands alone.
std::u16string NewFileName(const std::u16string& near, const char16_t* name) {
  return near.substr(0, near.rfind(u'\\') + 1) + name;
}

bool FileExists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A place is either a file, passed by its path with kind 0, or a null path with the kind choosing
// between printer data and the per-user key.
struct Place {
  const char* what;
  bool file;
  int kind;
};

// A fax record with 0 destinations still has its header and must come back, so it is a different
// case from having no fax record.
struct Contents {
  const char* what;
  WORD destinations;  // 0xFFFF: no fax record
  DWORD payload;
};

class ExtensionRecords : public ::testing::TestWithParam<std::tuple<Place, Contents>> {};

// Writes one set of records and reads it back twice, first with places for the fax record and the
// payload and then without them. The second read must succeed even when the store holds those
// records.
TEST_P(ExtensionRecords, ComeBackAsTheyWereWritten) {
  const auto& [place, contents] = GetParam();
  // The per-user key takes its base path from the model.
  TestPrinter printer(u"Sample", SampleModel("VK4800QX"));
  const std::u16string file = place.file ? RegisteredTempFile() : std::u16string();
  const LPCWSTR path = place.file ? file.c_str() : nullptr;
  const std::vector<BYTE> extension = Extension(1);
  const std::vector<BYTE> payload = Pattern(contents.payload, 2);
  const std::vector<BYTE> fax = contents.destinations == 0xFFFF ? std::vector<BYTE>() : FaxRecord(contents.destinations);

  // A record that is absent is passed as a null pointer with a length of 0, since a pointer with
  // no length is refused. The fax length is a WORD, so the record must stay below 65536 bytes.
  ASSERT_TRUE(WriteExtensionRecords(printer.handle(), path, place.kind, fax.empty() ? nullptr : fax.data(),
                                    static_cast<WORD>(fax.size()), extension.data(),
                                    payload.empty() ? nullptr : payload.data(), contents.payload));

  std::vector<BYTE> read(SETTINGS_EXTENSION_BYTES);
  LPBYTE faxRead = nullptr, payloadRead = nullptr;
  // Starting at 99 shows that a payload length of 0 was set by the call and not left over.
  DWORD payloadLength = 99;
  ASSERT_TRUE(ReadExtensionRecords(printer.handle(), path, place.kind, &faxRead, read.data(), &payloadRead,
                                   &payloadLength));
  EXPECT_EQ(read, extension);
  ASSERT_EQ(payloadLength, contents.payload);
  if (contents.payload) {
    ASSERT_NE(payloadRead, nullptr);
    EXPECT_EQ(std::memcmp(payloadRead, payload.data(), contents.payload), 0);
  } else {
    EXPECT_EQ(payloadRead, nullptr);
  }
  if (fax.empty()) {
    EXPECT_EQ(faxRead, nullptr);
  } else {
    ASSERT_NE(faxRead, nullptr);
    EXPECT_EQ(std::memcmp(faxRead, fax.data(), fax.size()), 0);
  }
  // The fax record and the payload come back in memory the caller owns and releases with
  // GlobalFree. The extension goes into the caller's own buffer.
  if (faxRead) GlobalFree(faxRead);
  if (payloadRead) GlobalFree(payloadRead);

  // Without out places the extension alone is read.
  std::vector<BYTE> alone(SETTINGS_EXTENSION_BYTES);
  EXPECT_TRUE(ReadExtensionRecords(printer.handle(), path, place.kind, nullptr, alone.data(), nullptr, nullptr));
  EXPECT_EQ(alone, extension);
}

// Three places times four contents give twelve tests. The payload of 65535 bytes is the longest
// the store takes, as the refusal of 65536 further down shows.
INSTANTIATE_TEST_SUITE_P(
    Places, ExtensionRecords,
    ::testing::Combine(::testing::Values(Place{"file", true, 0}, Place{"printer data", false, STORE_KIND_PRINTER_DATA},
                                         Place{"per user", false, STORE_KIND_USER}),
                       ::testing::Values(Contents{"extension only", 0xFFFF, 0}, Contents{"payload", 0xFFFF, 700},
                                         Contents{"fax without destinations", 0, 10},
                                         Contents{"86 destinations and a large payload", 86, 65535})),
    [](const ::testing::TestParamInfo<std::tuple<Place, Contents>>& info) {
      // GoogleTest allows just letters, digits and underscores in these names, so "per user
      // payload" becomes "per_user_payload". Two names that differ in nothing but punctuation
      // would collide.
      std::string name = std::string(std::get<0>(info.param).what) + " " + std::get<1>(info.param).what;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// In order: no extension, a payload or a fax record with a length of 0, a fax record shorter than
// its count, a payload one byte too long, an unknown kind without a path, and no printer.
TEST(ExtensionRecordStore, RefusesWhatCannotBeStored) {
  TestPrinter printer;
  const std::vector<BYTE> extension = Extension(3);
  // Longer than the 65536 bytes claimed below, so the length passed there stays within the buffer.
  const std::vector<BYTE> payload = Pattern(70000);
  const std::vector<BYTE> fax = FaxRecord(2);
  const std::vector<BYTE> shortFax = FaxRecord(2, 1);
  HANDLE h = printer.handle();
  EXPECT_FALSE(WriteExtensionRecords(h, nullptr, STORE_KIND_PRINTER_DATA, nullptr, 0, nullptr, nullptr, 0));
  EXPECT_FALSE(WriteExtensionRecords(h, nullptr, STORE_KIND_PRINTER_DATA, nullptr, 0, extension.data(),
                                     payload.data(), 0));
  EXPECT_FALSE(WriteExtensionRecords(h, nullptr, STORE_KIND_PRINTER_DATA, fax.data(), 0, extension.data(), nullptr, 0));
  // The length passed is the true one, but the record's count of 2 calls for one byte more.
  EXPECT_FALSE(WriteExtensionRecords(h, nullptr, STORE_KIND_PRINTER_DATA, shortFax.data(),
                                     static_cast<WORD>(shortFax.size()), extension.data(), nullptr, 0));
  EXPECT_FALSE(WriteExtensionRecords(h, nullptr, STORE_KIND_PRINTER_DATA, nullptr, 0, extension.data(),
                                     payload.data(), 65536));
  EXPECT_FALSE(WriteExtensionRecords(h, nullptr, 1, nullptr, 0, extension.data(), nullptr, 0));
  EXPECT_FALSE(WriteExtensionRecords(nullptr, nullptr, STORE_KIND_PRINTER_DATA, nullptr, 0, extension.data(),
                                     nullptr, 0));
  std::vector<BYTE> read(SETTINGS_EXTENSION_BYTES);
  EXPECT_FALSE(ReadExtensionRecords(h, nullptr, 4, nullptr, read.data(), nullptr, nullptr));
}

// Stores a printer-data NDEV value of the given version and data length.
void StoreNdev(TestPrinter& printer, DWORD version, DWORD length, size_t extra = 0) {
  // The value starts with the 16-byte tag, the version at offset 16, the data length at 20 and the
  // data at 24. Extra bytes after the data stay zero and are not counted in the length.
  std::vector<BYTE> value(24 + length + extra);
  const char16_t tag[8] = u"NDEV001";
  std::memcpy(value.data(), tag, 16);
  std::memcpy(value.data() + 16, &version, 4);
  std::memcpy(value.data() + 20, &length, 4);
  for (DWORD i = 0; i < length; ++i) value[24 + i] = 0xA5;
  // A failed assertion leaves this helper but not the test that called it, so the caller carries
  // on without a stored value.
  ASSERT_TRUE(WriteChunkedPrinterData(printer.handle(), value.data(), static_cast<DWORD>(value.size()), u"N_Dev",
                                      u"N_DevSize"));
}

TEST(ExtensionRecordVersions, ANewerVersionIsRefused) {
  TestPrinter printer;
  // The data has its full length, so the version, one above the current 0x5010, is the sole reason
  // to refuse it.
  StoreNdev(printer, 0x5011, SETTINGS_EXTENSION_BYTES);
  std::vector<BYTE> read(SETTINGS_EXTENSION_BYTES);
  EXPECT_FALSE(ReadExtensionRecords(printer.handle(), nullptr, STORE_KIND_PRINTER_DATA, nullptr, read.data(),
                                    nullptr, nullptr));
}

TEST(ExtensionRecordVersions, ARecordLongerThanItsValueIsRefused) {
  TestPrinter printer;
  std::vector<BYTE> value(24 + 100);
  const char16_t tag[8] = u"NDEV001";
  std::memcpy(value.data(), tag, 16);
  // Adding the 24 header bytes to this length in 32 bits wraps round to 8, which would seem to fit
  // into the 124 bytes stored. The length has to be compared with what is left after the header
  // instead.
  const DWORD version = 0x5010, length = 0xFFFFFFF0;
  std::memcpy(value.data() + 16, &version, 4);
  std::memcpy(value.data() + 20, &length, 4);
  ASSERT_TRUE(WriteChunkedPrinterData(printer.handle(), value.data(), 124, u"N_Dev", u"N_DevSize"));
  std::vector<BYTE> read(SETTINGS_EXTENSION_BYTES);
  EXPECT_FALSE(ReadExtensionRecords(printer.handle(), nullptr, STORE_KIND_PRINTER_DATA, nullptr, read.data(),
                                    nullptr, nullptr));
}

// The ten old bytes replace the start of the model's default extension and the rest keeps its
// defaults. The version word is then brought up to 0x5010, so the stored 0xA5 bytes show up at
// offsets 2 to 9 alone.
TEST(ExtensionRecordVersions, AnOlderVersionFromThePrinterIsLaidOverTheDefaults) {
  TestPrinter printer(u"Sample", SampleModel("VK4800QX"));
  StoreNdev(printer, 0x500F, 10);
  // The record is the 16-byte tag and four zero bytes. It reads as having no payload, so the
  // payload comes back null with a length of 0.
  const std::vector<BYTE> tmb = [] {
    std::vector<BYTE> record(20);
    const char16_t tag[8] = u"TMBINFO";
    std::memcpy(record.data(), tag, 16);
    return record;
  }();
  ASSERT_TRUE(WriteChunkedPrinterData(printer.handle(), tmb.data(), 20, u"TMBInfo", u"TMBInfoSize"));

  std::vector<BYTE> defaults(SETTINGS_EXTENSION_BYTES);
  ASSERT_TRUE(GetDefaultExtension(printer.handle(), defaults.data()));
  EXPECT_EQ(defaults[0] | defaults[1] << 8, 0x5010);

  // The fill of 0xEE makes any byte the read does not set stand out in the comparison with the
  // defaults.
  std::vector<BYTE> read(SETTINGS_EXTENSION_BYTES, 0xEE);
  LPBYTE payload = nullptr;
  DWORD payloadLength = 0;
  ASSERT_TRUE(ReadExtensionRecords(printer.handle(), nullptr, STORE_KIND_PRINTER_DATA, nullptr, read.data(), &payload,
                                   &payloadLength));
  EXPECT_EQ(read[0] | read[1] << 8, 0x5010);
  for (int i = 2; i < 10; ++i) EXPECT_EQ(read[i], 0xA5) << i;
  EXPECT_TRUE(std::equal(read.begin() + 10, read.end(), defaults.begin() + 10));
  EXPECT_EQ(payload, nullptr);
  EXPECT_EQ(payloadLength, 0u);
}

// The same old record that printer data accepts is refused when it comes from a file, although the
// printer has a model to take defaults from.
TEST(ExtensionRecordVersions, AnOlderVersionFromAFileIsRefused) {
  TestPrinter printer(u"Sample", SampleModel("VK4800QX"));
  const std::u16string file = RegisteredTempFile();
  // The image holds 24 header bytes, 10 bytes of data and the 20-byte TMBINFO record, which
  // therefore starts at offset 34.
  std::vector<BYTE> image(24 + 10 + 20);
  const char16_t ndev[8] = u"NDEV001", tmb[8] = u"TMBINFO";
  const DWORD version = 0x500F, length = 10;
  std::memcpy(image.data(), ndev, 16);
  std::memcpy(image.data() + 16, &version, 4);
  std::memcpy(image.data() + 20, &length, 4);
  std::memcpy(image.data() + 34, tmb, 16);
  // TRUNCATE_EXISTING relies on the temporary file having been created already. The handle shares
  // with nobody, so it has to be closed before the store can open the file.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(handle, image.data(), static_cast<DWORD>(image.size()), &written, nullptr);
  CloseHandle(handle);
  std::vector<BYTE> read(SETTINGS_EXTENSION_BYTES);
  EXPECT_FALSE(ReadExtensionRecords(printer.handle(), file.c_str(), STORE_KIND_PRINTER_DATA, nullptr, read.data(),
                                    nullptr, nullptr));
}

// The extension itself is still complete, yet the read fails as a whole rather than returning it
// without the damaged fax record.
TEST(ExtensionRecordFiles, AFaxRecordOneByteShortFailsTheWholeRead) {
  TestPrinter printer;
  const std::vector<BYTE> extension = Extension(4);
  const std::vector<BYTE> payload = Pattern(30);
  const std::vector<BYTE> fax = FaxRecord(3);
  ASSERT_TRUE(WriteExtensionRecords(printer.handle(), nullptr, STORE_KIND_PRINTER_DATA, fax.data(),
                                    static_cast<WORD>(fax.size()), extension.data(), payload.data(), 30));
  // Take the last byte off the stored N_Dev value.
  LPBYTE stored = nullptr;
  DWORD length = 0;
  ASSERT_TRUE(ReadChunkedPrinterData(printer.handle(), &stored, &length, u"N_Dev", u"N_DevSize"));
  // The size value is rewritten together with the shortened data, so the two agree and the chunk
  // reader accepts them. The failure then has to come from checking the records.
  ASSERT_TRUE(WriteChunkedPrinterData(printer.handle(), stored, length - 1, u"N_Dev", u"N_DevSize"));
  GlobalFree(stored);

  std::vector<BYTE> read(SETTINGS_EXTENSION_BYTES);
  // These start values show that a failed read resets its out places to null and 0. A caller can
  // then test the pointers before freeing them, whatever they held earlier.
  LPBYTE faxRead = reinterpret_cast<LPBYTE>(1), payloadRead = reinterpret_cast<LPBYTE>(1);
  DWORD payloadLength = 5;
  EXPECT_FALSE(ReadExtensionRecords(printer.handle(), nullptr, STORE_KIND_PRINTER_DATA, &faxRead, read.data(),
                                    &payloadRead, &payloadLength));
  EXPECT_EQ(faxRead, nullptr);
  EXPECT_EQ(payloadRead, nullptr);
  EXPECT_EQ(payloadLength, 0u);
}

TEST(ExtensionRecordFiles, AMissingFileIsNeitherWrittenNorMade) {
  TestPrinter printer;
  const std::u16string registered = RegisteredTempFile();
  const std::u16string missing = NewFileName(registered, u"QVFMISSING.TMP");
  // The missing name is registered too, so the refusal is due to the absent file and not to the
  // registration. The first file merely supplies the directory.
  RegisterFaxTempFile(nullptr, missing.c_str());
  const std::vector<BYTE> extension = Extension(5);
  EXPECT_FALSE(WriteExtensionRecords(printer.handle(), missing.c_str(), 0, nullptr, 0, extension.data(), nullptr, 0));
  EXPECT_FALSE(FileExists(missing));
}

TEST(ExtensionRecordFiles, AFileTheDriverDidNotRegisterIsNotTouched) {
  TestPrinter printer;
  // A file named by a document's DEVMODE, not one the driver made.
  const std::filesystem::path foreign = kemaro::testing::test_root() / "drive_c" / "important.txt";
  std::filesystem::create_directories(foreign.parent_path());
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the store is asked to write to it.
  std::ofstream(foreign) << "keep me";
  const std::u16string path = u"c:\\important.txt";
  // Checks that the Windows path leads to the file just made under the test root. Otherwise the
  // store could refuse it for being missing and the test would prove nothing.
  ASSERT_TRUE(FileExists(path));
  const std::vector<BYTE> extension = Extension(6);
  EXPECT_FALSE(WriteExtensionRecords(printer.handle(), path.c_str(), 0, nullptr, 0, extension.data(), nullptr, 0));
  std::vector<BYTE> read(SETTINGS_EXTENSION_BYTES);
  EXPECT_FALSE(ReadExtensionRecords(printer.handle(), path.c_str(), 0, nullptr, read.data(), nullptr, nullptr));
  // The file is read back directly, because a refused write must also not have truncated or
  // emptied it.
  std::ifstream in(foreign);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

TEST(UserSizedValues, AValueWithoutAMatchingSizeReadsAsMissing) {
  TestPrinter printer(u"Sample", SampleModel("VK4800QX"));
  const std::vector<BYTE> value = Pattern(1000);
  ASSERT_TRUE(WriteUserSizedValue(printer.handle(), value.data(), 1000, u"N_Dev", u"N_DevSize"));
  LPBYTE read = nullptr;
  DWORD length = 0;
  ASSERT_TRUE(ReadUserSizedValue(printer.handle(), &read, &length, u"N_Dev", u"N_DevSize"));
  EXPECT_EQ(length, 1000u);
  EXPECT_EQ(std::memcmp(read, value.data(), 1000), 0);
  GlobalFree(read);

  // A longer value written after the size value, as a write that stopped
  // before its size value leaves it.
  const std::vector<BYTE> longer = Pattern(1200, 7);
  // This writes N_Dev alone, so N_DevSize still says 1000 while the value has 1200 bytes. The
  // reader wants the two to be equal and does not return the first 1000 bytes as if they were
  // whole.
  ASSERT_TRUE(WriteUserValue(printer.handle(), longer.data(), 1200, REG_BINARY, nullptr, u"N_Dev"));
  // The earlier buffer was freed above, so the pointer is cleared first. The check below then
  // shows that a failed read hands out no memory.
  read = nullptr;
  EXPECT_FALSE(ReadUserSizedValue(printer.handle(), &read, &length, u"N_Dev", u"N_DevSize"));
  EXPECT_EQ(read, nullptr);
}

}  // namespace
