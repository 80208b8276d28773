// The configuration file and the firmware files' checks, on real files in
// the test's own directory; the messages are the real boxes, recorded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "config.h"
#include "kemaro/testing.h"
#include "kemaro/ui-responder.h"
#include "romflash-test-support.h"
#include "transports.h"

namespace fs = std::filesystem;
using namespace romflash;
using romflash::testing::firmware;
using romflash::testing::write_file;
using romflash::testing::write_ini;

namespace {

std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class RomflashIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kemaro::testing::test_root() / "tool";
    fs::create_directories(dir_);
    old_ = fs::current_path();
    // Firmware files are named without a directory, both in the tests and in the FILE keys, so
    // they are found through the current directory. It belongs to the whole process, which is why
    // TearDown puts the old one back.
    fs::current_path(dir_);
    std::snprintf(config_.iniPath, sizeof config_.iniPath, "%s", (dir_ / "ROMFLASH.INI").c_str());
    kemaro::platform::reset_message_boxes();
    ResetTransportsForTesting();
  }
  void TearDown() override {
    fs::current_path(old_);
    kemaro::platform::reset_message_boxes();
  }
  void ini(const std::string& text) { write_ini(dir_ / "ROMFLASH.INI", text); }
  // The buffer is eight bytes longer than the size passed on and is filled with '#', so a changed
  // byte at size + 1 gives away an overlong write. The returned count must be the text length
  // without the terminator.
  std::string value(const char* key, const char* def = "DEF", DWORD size = 256) {
    std::vector<char> buffer(size + 8, '#');
    DWORD n = GetIniValue("UPDATE", key, def, buffer.data(), size, config_.iniPath);
    EXPECT_EQ(n, std::strlen(buffer.data()));
    EXPECT_EQ(buffer[size + 1], '#') << "wrote past the buffer";
    return buffer.data();
  }
  // The texts of the boxes shown, as "caption|text".
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const auto& box : kemaro::platform::message_box_history())
      out.push_back(narrow(box.caption) + "|" + narrow(box.text));
    return out;
  }

  fs::path dir_;
  fs::path old_;
  // Starts out with just iniPath set. A test that replaces the whole object must fill in that path
  // again before it reads a key.
  RomflashConfig config_;
};

TEST_F(RomflashIniTest, ScrambleIsItsOwnInverseAndHidesTheText) {
  std::string text = "PORT=LAN\r\nMDL=Vosk Laser Printer 4800qx\r\n" + std::string(300, 'x');
  std::string stored = text;
  ScrambleBytes(reinterpret_cast<BYTE*>(stored.data()), stored.size());
  EXPECT_EQ(stored.find("PORT"), std::string::npos);
  EXPECT_NE(stored, text);
  BYTE* plain = nullptr;
  DWORD length = 0;
  // The plain text comes back in a new block of the process heap, which the caller frees. The zero
  // checked at plain[length] is not counted in length.
  ASSERT_TRUE(UnscrambleBuffer(reinterpret_cast<const BYTE*>(stored.data()), static_cast<DWORD>(stored.size()), &plain,
                               &length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), length), text);
  EXPECT_EQ(plain[length], 0);
  HeapFree(GetProcessHeap(), 0, plain);
}

TEST_F(RomflashIniTest, ValueLookup) {
  // TIMEOUTX stands before TIMEOUT, so a lookup that compared just the beginning of a key would
  // return 5 instead of 42. The mdl line ends with a line feed alone, and the EMPTY key after it
  // must still be found at a line start.
  ini("  PORT=USB\r\n"
      "TIMEOUTX=5\r\n"
      "TIMEOUT =  42  \r\n"
      "mdl=Vosk A,Vosk B\n"
      "EMPTY=\r\n"
      "NOEQ something\r\n"
      "FILE1=first\r\n"
      "FILE1=second\r\n"
      "\x85ID=after a high byte\r\n");
  struct Case {
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"PORT", "DEF"},            // indented: not at a line start
      {"TIMEOUT", "42"},          // TIMEOUTX is another key; a blank before "=" matches
      {"MDL", "Vosk A,Vosk B"},   // keys compare without case
      {"EMPTY", ""},              // an empty value is empty, not the default
      {"NOEQ", "DEF"},            // no "=" on the line
      {"FILE1", "first"},         // the first line wins
      {"ID", "after a high byte"},  // bytes of 0x80 and above end a line
      {"MISSING", "DEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(value(c.key), c.expected);
  }
}

// The size includes the terminator, so 256 leaves 255 characters and 16 leaves 15. The default is
// cut by the same rule: 8 leaves the seven characters of "NO_IDEN".
TEST_F(RomflashIniTest, LongValuesAreCutToTheBuffer) {
  ini("MDL=" + std::string(400, 'M') + "\r\nID=" + std::string(40, 'I') + "\r\n");
  EXPECT_EQ(value("MDL", "x", 256), std::string(255, 'M'));
  EXPECT_EQ(value("ID", "x", 16), std::string(15, 'I'));
  EXPECT_EQ(value("NONE", "NO_IDENTIFIER_AT_ALL", 8), "NO_IDEN");
}

TEST_F(RomflashIniTest, MissingOrEmptyFileGivesTheDefault) {
  // The test has not written an INI file yet at this point; the second lookup finds one of length
  // 0.
  EXPECT_EQ(value("PORT"), "DEF");
  write_file(dir_ / "ROMFLASH.INI", "");
  EXPECT_EQ(value("PORT"), "DEF");
}

TEST_F(RomflashIniTest, PortKey) {
  struct Case {
    std::string line;
    uint32_t requested;
    bool message;
  };
  // The expected numbers are sums of method bits: LAN 1, USB 2 and LPT1 4, so "usb/lan" gives 3
  // and a missing key 7. Tokens compare without case but as a whole, so a run of LANs does not
  // count as LAN.
  const Case cases[] = {
      {"", 7, false},                 // missing: every method
      {"PORT=usb/lan\r\n", 3, false},
      {"PORT=LPT1\r\n", 4, false},
      {"PORT=USB/XYZ\r\n", 2, true},  // the known token still counts
      {"PORT=\r\n", 0, true},
      {"PORT=XYZ/LANLANLANLANLANLANLANLANLANLANLANLANLANLANLANLANLANLAN\r\n", 0, true},  // a long token
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The history grows with each box, so it is emptied here to count the boxes of this case
    // alone.
    kemaro::platform::reset_message_boxes();
    ini(c.line);
    ReadPortKey(config_);
    EXPECT_EQ(config_.requestedMethods, c.requested);
    // A method may be available just when it was requested: with 3 requested, an available 4 would
    // leave 4 & ~3 = 4 and fail.
    EXPECT_EQ(config_.availableMethods & ~config_.requestedMethods, 0u);
    if (c.message)
      EXPECT_EQ(boxes(), std::vector<std::string>{"Confirm INI file|Please check PORT key in INI file."});
    else
      EXPECT_TRUE(boxes().empty());
  }
}

TEST_F(RomflashIniTest, ModelKey) {
  const std::pair<const char*, bool> cases[] = {
      {"MDL=Vosk 4800qx,Vosk 5000\r\n", true},
      {"", false},
      {"MDL=\r\n", false},
      {"MDL=NO_MDL\r\n", false},
  };
  for (const auto& [line, ok] : cases) {
    SCOPED_TRACE(line);
    kemaro::platform::reset_message_boxes();
    ini(line);
    EXPECT_EQ(ReadModelKey(config_), ok ? TRUE : FALSE);
    EXPECT_EQ(boxes().size(), ok ? 0u : 1u);
    if (!ok) EXPECT_EQ(boxes()[0], "Confirm INI file|Please check MDL key in INI file.");
  }
  // The text of the last case stays in the configuration although the key was refused.
  EXPECT_STREQ(config_.mdlText, "NO_MDL");
}

TEST_F(RomflashIniTest, FirmwareFileHeader) {
  write_file("both.bin", "@PJL COMMENT VERSION:MCUFIRM=2.05\r\n@PJL COMMENT VERSION:RELEASE=01.10.02\r\n"
                         "@PJL ENTER LANGUAGE=DOWNLOAD\r\nKM4800QX 0001\r\n");
  write_file("nocr.bin", "@PJL COMMENT VERSION:NICAPPL=" + std::string(70, '9') +
                             "\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\nKMNET\r\n");
  // One V more than the 63 that are kept, and a token of 20 characters of which 16 are kept, so
  // both limits are passed in one file.
  write_file("long.bin", "@PJL COMMENT VERSION:BOOT=" + std::string(64, 'V') +
                             "\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\n0123456789ABCDEFGHIJ");
  write_file("short.bin", "@PJL COMMENT VERSION:FEEDER=1\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\nKM");
  write_file("end.bin", "@PJL COMMENT VERSION:BOOT=3\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\n");
  // The length is given because a string built from the literal alone would end at the zero byte.
  // It adds up to 33 for the version line, 1 for the zero, 30 for the DOWNLOAD line and 2 for
  // "KM".
  write_file("zero.bin", std::string("@PJL COMMENT VERSION:DUPLEXER=1\r\n\0@PJL ENTER LANGUAGE=DOWNLOAD\r\nKM", 66));
  struct Case {
    const char* file;
    bool ok;
    int module;
    std::string version;
    std::string token;
  };
  const Case cases[] = {
      {"both.bin", true, 0, "01.10.02", "KM4800QX"},    // table order: RELEASE first
      {"nocr.bin", true, 4, "", "KMNET\r\n"},           // no CR within 65 bytes: no version
      {"long.bin", true, 6, std::string(63, 'V'), "0123456789ABCDEF"},  // cut, terminated
      {"short.bin", true, 5, "1", "KM"},                // the token ends with the file
      {"zero.bin", false, 7, "1", ""},                  // the DOWNLOAD line lies after a zero byte
      {"end.bin", true, 6, "3", ""},                    // the file ends with the DOWNLOAD line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string data = romflash::testing::read_file(c.file);
    FirmwareFileRecord record{};
    record.moduleIndex = kUnknownModule;
    // ParseDownloadId runs after a successful ParseVersionComment. In zero.bin the second call is
    // the one that fails, so module and version are already filled in and are compared even though
    // ok is false.
    BOOL ok = ParseVersionComment(reinterpret_cast<const BYTE*>(data.data()), data.size(), &record) &&
              ParseDownloadId(reinterpret_cast<const BYTE*>(data.data()), data.size(), &record);
    EXPECT_EQ(ok != FALSE, c.ok);
    EXPECT_EQ(record.moduleIndex, c.module);
    EXPECT_EQ(record.versionText, c.version);
    if (c.ok) EXPECT_EQ(record.modelToken, c.token);
  }
}

TEST_F(RomflashIniTest, FileKeys) {
  write_file("ctl.bin", firmware("RELEASE", "01.10.02", "KM4800QX"));
  write_file("net.bin", firmware("NICAPPL", "3.01", "XX"));
  write_file("nohead.bin", "just data");
  write_file("empty.bin", "");
  // The file exists, so its case below fails because of the name and not because the file is
  // missing.
  write_file("dot.bin.", firmware("RELEASE", "1", "KM"));
  struct Case {
    std::string lines;
    bool ok;
    int count;
  };
  const Case cases[] = {
      {"FILE1=ctl.bin\r\nFILE3=net.bin\r\n", true, 1},   // the list ends at the first gap
      {"FILE1=ctl.bin,ON\r\nFILE2=net.bin\r\n", true, 2},
      {"FILE1=ctl.bin,on\r\n", false, 0},                // the suffix is case-sensitive
      {"FILE1=ctl.bin,ON \r\n", true, 1},                // the value's own trailing blanks go
      {"FILE1=ctl.bin ,ON\r\n", false, 0},               // a name ending in a blank
      {"FILE1=dot.bin.\r\n", false, 0},                  // a name ending in a dot
      {"FILE1=missing.bin\r\n", false, 0},
      {"FILE1=empty.bin\r\n", false, 0},
      {"FILE1=nohead.bin\r\n", false, 0},
      {"FILE2=ctl.bin\r\n", false, 0},                   // FILE1 is required
      {"FILE1=ctl.bin\r\nFILE2=NO_FILE\r\nFILE3=net.bin\r\n", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    kemaro::platform::reset_message_boxes();
    // Records and count of the case before must not remain, as a refused list would otherwise be
    // hard to tell from an old one. This clears iniPath too, so it is set again.
    config_ = RomflashConfig{};
    std::snprintf(config_.iniPath, sizeof config_.iniPath, "%s", (dir_ / "ROMFLASH.INI").c_str());
    ini(c.lines);
    EXPECT_EQ(ReadFileKeys(config_) != FALSE, c.ok);
    if (c.ok) {
      EXPECT_EQ(config_.fileCount, c.count);
      EXPECT_TRUE(boxes().empty());
    } else {
      EXPECT_EQ(boxes(), std::vector<std::string>{"Confirm INI file|Please check File key in INI file."});
    }
  }
  // The loop compares counts, so one good list is read again to look into its records. The RELEASE
  // file is to have its model id checked; the NICAPPL file is not, but polls the version instead.
  ini("FILE1=ctl.bin,ON\r\nFILE2=net.bin\r\n");
  config_ = RomflashConfig{};
  std::snprintf(config_.iniPath, sizeof config_.iniPath, "%s", (dir_ / "ROMFLASH.INI").c_str());
  ASSERT_TRUE(ReadFileKeys(config_));
  EXPECT_STREQ(config_.fileRecords[0].filePath, "ctl.bin");
  EXPECT_EQ(config_.fileRecords[0].onMarked, 1);
  EXPECT_EQ(config_.fileRecords[0].checksModelId, 1);
  EXPECT_EQ(config_.fileRecords[1].moduleIndex, 4);
  EXPECT_EQ(config_.fileRecords[1].pollsVersion, 1);
  EXPECT_EQ(config_.fileRecords[1].checksModelId, 0);
  EXPECT_STREQ(config_.fileRecords[1].versionText, "3.01");
}

TEST_F(RomflashIniTest, IdKey) {
  write_file("ctl.bin", firmware("RELEASE", "1", "KM4800QX"));
  // Its token does not begin with KM48, so the accepted case with this file shows that the token
  // is left unchecked for NICBOOT.
  write_file("net.bin", firmware("NICBOOT", "1", "OTHER"));
  struct Case {
    const char* lines;
    bool ok;
  };
  const Case cases[] = {
      {"FILE1=ctl.bin\r\nID=KM48\r\n", true},
      {"FILE1=ctl.bin\r\nID=KM49\r\n", false},
      {"FILE1=ctl.bin\r\nID=km48\r\n", false},        // case-sensitive
      {"FILE1=net.bin\r\nID=KM48\r\n", true},         // NICBOOT does not check the token
      {"FILE1=net.bin\r\n", false},                   // ID is always required
      {"FILE1=net.bin\r\nID=NO_ID\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    kemaro::platform::reset_message_boxes();
    config_ = RomflashConfig{};
    std::snprintf(config_.iniPath, sizeof config_.iniPath, "%s", (dir_ / "ROMFLASH.INI").c_str());
    ini(c.lines);
    // CheckIdKey compares the ID with the tokens of the records, so the files must be read first.
    // The ID needs to be just the beginning of a token: KM48 fits KM4800QX.
    ASSERT_TRUE(ReadFileKeys(config_));
    EXPECT_EQ(CheckIdKey(config_) != FALSE, c.ok);
    EXPECT_EQ(boxes().size(), c.ok ? 0u : 1u);
    if (!c.ok) EXPECT_EQ(boxes()[0], "Confirm INI file|Please check ID key in INI file.");
  }
}

TEST_F(RomflashIniTest, TimeoutKey) {
  // Leading digits count and the rest is ignored, so "45s" gives 45. No digits, zero or a negative
  // number give the default of 300, and a number too large is held at kMaxTimeoutSeconds.
  const std::pair<const char*, uint32_t> cases[] = {
      {"", 300}, {"TIMEOUT=\r\n", 300}, {"TIMEOUT=0\r\n", 300}, {"TIMEOUT=x5\r\n", 300}, {"TIMEOUT=45s\r\n", 45},
      {"TIMEOUT=99999999999999\r\n", kMaxTimeoutSeconds}, {"TIMEOUT=-5\r\n", 300},
  };
  for (const auto& [line, seconds] : cases) {
    SCOPED_TRACE(line);
    ini(line);
    // config_ is kept from case to case, so the default must be written over the earlier value:
    // the last case has to come back from kMaxTimeoutSeconds to 300.
    ReadTimeoutKey(config_);
    EXPECT_EQ(config_.timeoutSeconds, seconds);
  }
}

}  // namespace
