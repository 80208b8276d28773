// dddc as its users run it: a good description gives the two files, a bad
// one a message with the file, line and column of the fault and no files.
#include <kemaro/testing.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The status is the raw value from pclose, not a decoded exit code, so the tests only compare it
// with zero.
struct DddcRun {
  int status;
  std::string output;
};

// Writes the description to a fixed file, runs the built program through the shell and collects
// its output. Error output is merged in, so the messages can be searched. The output directory is
// created if needed but not emptied; a test that checks for absent files has to clear it first.
DddcRun Dddc(const std::string& description, const std::string& extra = "") {
  fs::path dir = kemaro::testing::test_root() / "out";
  fs::create_directories(dir);
  fs::path file = kemaro::testing::test_root() / "model.yaml";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the program opens the file.
  std::ofstream(file) << description;
  std::string command = (kemaro::testing::bin_dir() / "dddc").string() + " " + extra + " -o " + dir.string() + " " +
                        file.string() + " 2>&1";
  DddcRun run{0, ""};
  FILE* pipe = popen(command.c_str(), "r");
  std::array<char, 256> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), n);
  // Waits for the program to end. The pipe has been read to its end by then, so the output is
  // complete.
  run.status = pclose(pipe);
  return run;
}

const std::string kHeader =
    "model-database:\n"
    "  file: T.DDD\n"
    "  version: \"T:1.0.0\"\n"
    "  model: \"Test\"\n";

// Checks both files of a description whose only paper is sent to the partner, and then fixed
// positions in the model's header.
TEST(DddcTest, GoodDescriptionWritesTheModelAndItsPartner) {
  DddcRun run = Dddc(kHeader + "partner:\n  file: T.DPF\n  version: \"T:1.0.0\"\n"
                           "papers:\n  - {code: 9, name: \"A4\", size: [2100, 2970], file: partner}\n");
  EXPECT_EQ(run.status, 0) << run.output;
  // A successful run prints nothing at all, neither results nor warnings.
  EXPECT_TRUE(run.output.empty()) << run.output;
  fs::path out = kemaro::testing::test_root() / "out";
  // ASSERT is used because the rest of the test reads the files and would be pointless without
  // them.
  ASSERT_TRUE(fs::is_regular_file(out / "T.DDD"));
  ASSERT_TRUE(fs::is_regular_file(out / "T.DPF"));
  std::ifstream model(out / "T.DDD", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(model)), std::istreambuf_iterator<char>());
  // Guards the reads below: substr throws when its start lies beyond the end of the string.
  ASSERT_GT(bytes.size(), 224u);
  EXPECT_EQ(bytes.substr(64, 7), "T:1.0.0");
  EXPECT_EQ(bytes.substr(96, 4), std::string("Test"));
  EXPECT_EQ(bytes.substr(160, 5), "T.DPF");
  // The length is given explicitly because the expected bytes begin with NULs, which would
  // otherwise end the literal at once.
  EXPECT_EQ(bytes.substr(92, 4), std::string("\0\0\x16\0", 4));  // the default file version 0x1600
}

// The description is a std::string because most cases are joined from the header and further text;
// the other two fields are literals.
struct BadCase {
  const char* what;
  std::string description;
  const char* message;  // the place and the text expected in the error line
};

TEST(DddcTest, BadDescriptionsAreReportedWithTheirPlace) {
  // Each case has one fault and expects its line and column, both counted from 1. For a table
  // entry the place is that of the value: in \"  4: lots\" it starts in column 6, in \"  41: 1\"
  // in column 7, although there the key is at fault. Limits are tested just past the edge, such as
  // 33 pixels against 32 or 64 bytes against 63. The syntax case leaves the wording after
  // \"error:\" open.
  const BadCase cases[] = {
      {"unknown top-level key", kHeader + "featurs: []\n", ":5:1: error: unknown key \"featurs\""},
      {"no model database", "tables: {}\n", ":1:1: error: missing \"model-database\""},
      {"version text without numbers", "model-database:\n  file: T.DDD\n  version: \"T:1.0\"\n",
       ":3:12: error: a version text is \"prefix:a.b.c\" with three numbers"},
      {"version number too large", "model-database:\n  file: T.DDD\n  version: \"T:256.0.0\"\n",
       ":3:12: error: a version number lies above 255"},
      {"model database file name", "model-database:\n  file: T.DDX\n  version: \"T:1.0.0\"\n",
       ":2:9: error: a model database file's name ends in .DDD"},
      {"model name too long for the header",
       "model-database:\n  file: T.DDD\n  version: \"T:1.0.0\"\n  model: \"" + std::string(64, 'M') + "\"\n",
       ":4:10: error: the text takes 64 bytes; the header field holds 63"},
      {"not a number", kHeader + "tables:\n  4: lots\n", ":6:6: error: expected a number, not \"lots\""},
      {"number out of range", kHeader + "tables:\n  5: 300\n", ":6:6: error: the number 300 lies outside"},
      {"table number", kHeader + "tables:\n  41: 1\n", ":6:7: error: the number 41 lies outside 1..39"},
      {"unknown size pair", kHeader + "papers:\n  - {code: 9, size: 7}\n",
       ":6:21: error: no size pair with the key 7 is described"},
      {"default above the option count",
       kHeader + "features:\n  - setting: 7\n    type: int16\n    default: 3\n    options: [{value: 1}]\n",
       ":8:14: error: the default option number is above the option count"},
      {"value without a type", kHeader + "features:\n  - setting: 7\n    options: [{value: 1}]\n",
       ":7:23: error: the value's type is not given"},
      {"unknown constraint label",
       kHeader + "features:\n  - setting: 7\n    type: int16\n    options: [{value: 1, constraints: [nope]}]\n",
       ":8:40: error: no constraint of kind 7 is labelled \"nope\""},
      {"second name in an old file",
       "model-database:\n  file: T.DDD\n  version: \"T:1.0.0\"\n  file-version: 0x300\n"
       "features:\n  - {setting: 7, name2: \"x\"}\n",
       ":6:25: error: a second name needs file version 0x400 or later"},
      {"two records with one key", kHeader + "papers:\n  - {code: 9, size: [1, 2]}\n  - {code: 9, size: [1, 2]}\n",
       ":7:5: error: a record of kind 10 with the key 9 is already described on line 6"},
      {"record in a missing partner", kHeader + "papers:\n  - {code: 9, size: [1, 2], file: partner}\n",
       ":6:35: error: the description has no partner file"},
      {"text outside the code page", kHeader + "tables:\n  13: \"\xe6\x97\xa5\"\n",
       ":6:7: error: the text \"\xe6\x97\xa5\" cannot be written in code page 1252"},
      {"odd hexadecimal", kHeader + "tables:\n  13: {hex: \"ABC\"}\n",
       ":6:13: error: hexadecimal bytes come in pairs of digits"},
      {"pixel not in the palette",
       kHeader + "data-blocks:\n  - key: 1\n    icon:\n      palette: {\"#\": \"#000000\"}\n      rows: [\"#x\"]\n",
       ":9:13: error: the character \"x\" is not in the palette"},
      {"icon too large",
       kHeader + "data-blocks:\n  - key: 1\n    icon:\n      palette: {\"#\": \"#000000\"}\n      rows: [\"" +
           std::string(33, '#') + "\"]\n",
       ":9:13: error: a picture here is 1 to 32 pixels wide and high"},
      {"YAML syntax", kHeader + "tables: [\n", ":6:1: error:"},
  };
  for (const BadCase& c : cases) {
    // Removes what an earlier run left behind; otherwise an old T.DDD would make the check for a
    // missing file fail.
    fs::remove_all(kemaro::testing::test_root() / "out");
    DddcRun run = Dddc(c.description);
    // EXPECT rather than ASSERT lets the loop go on, so one run shows all failing cases; `what`
    // tells them apart.
    EXPECT_NE(run.status, 0) << c.what;
    // The file name is joined directly to the place, so the two must stand together in the output.
    // Searching for the text allows a directory in front of the name and other text around it.
    EXPECT_NE(run.output.find(std::string("model.yaml") + c.message), std::string::npos)
        << c.what << ": " << run.output;
    EXPECT_FALSE(fs::exists(kemaro::testing::test_root() / "out" / "T.DDD")) << c.what;
  }
}

// A second name is an error when the description itself asks for version 0x300, as a case above
// shows. When the version comes from the command line instead, the same kind of field must not
// stop the run. Only the status is checked here, not the bytes written.
TEST(DddcTest, FileVersionOverrideDropsTheFieldsTheVersionLacks) {
  std::string description = kHeader + "features:\n  - {setting: 7, name2: \"x\"}\n";
  EXPECT_EQ(Dddc(description, "--file-version 0x300").status, 0);
  // The same description with a version that has the field, so the option itself is shown to work
  // in both situations.
  EXPECT_EQ(Dddc(description, "--file-version 0x400").status, 0);
}

}  // namespace
