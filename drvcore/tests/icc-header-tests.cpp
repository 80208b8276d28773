// The ICC profile header check, on profile files written by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kemaro/drvcore/icc-header.h"
#include "kemaro/testing.h"

namespace {

// Builds small ICC headers, writes them to disk and compares the code CheckIccProfile returns with
// the expected one. A Profile row gives four header fields, a file size and the result;
// WriteProfile puts the fields into a zeroed buffer of that size. The rows share one file name, so
// each has to be written just before it is checked.
struct Profile {
  const char* deviceClass;  // offset 12
  const char* colorSpace;   // offset 16
  const char* pcs;          // offset 20
  const char* signature;    // offset 36
  size_t size;
  int expected;
};

// Writes a profile header to c:\icc\test.icc.
void WriteProfile(const Profile& p) {
  std::vector<char> bytes(p.size, 0);
  auto put = [&](size_t offset, const char* text) {
    // A field that does not fit whole is left out, which keeps short sizes within the buffer: the
    // signature at 36 needs at least 40 bytes.
    if (offset + 4 <= bytes.size()) std::memcpy(bytes.data() + offset, text, 4);
  };
  put(12, p.deviceClass);
  put(16, p.colorSpace);
  put(20, p.pcs);
  put(36, p.signature);
  const auto dir = kemaro::testing::test_root() / "drive_c" / "icc";
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // check opens it.
  std::ofstream(dir / "test.icc", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(CheckIccProfile, HeaderFields) {
  // Sizes 131 and 132 with equal fields pin the shortest accepted file. The GRAY row shows that an
  // unsuitable colour space is also reported as a wrong class.
  const Profile cases[] = {
      {"mntr", "RGB ", "XYZ ", "acsp", 132, ICC_PROFILE_OK},
      {"scnr", "RGB ", "Lab ", "acsp", 560, ICC_PROFILE_OK},
      {"mntr", "RGB ", "XYZ ", "acsp", 131, ICC_PROFILE_TOO_SHORT},
      {"mntr", "RGB ", "XYZ ", "ascp", 132, ICC_PROFILE_NO_SIGNATURE},
      {"prtr", "CMYK", "Lab ", "acsp", 132, ICC_PROFILE_WRONG_CLASS},
      {"prtr", "RGB ", "XYZ ", "acsp", 132, ICC_PROFILE_WRONG_CLASS},
      {"mntr", "RGB ", "Luv ", "acsp", 132, ICC_PROFILE_WRONG_PCS},
      {"prtr", "RGB ", "Luv ", "acsp", 132, ICC_PROFILE_WRONG_PCS},  // the connection space is tested first
      {"mntr", "GRAY", "XYZ ", "acsp", 132, ICC_PROFILE_WRONG_CLASS},
  };
  for (const Profile& p : cases) {
    WriteProfile(p);
    EXPECT_EQ(CheckIccProfile("c:\\icc\\test.icc"), p.expected)
        << p.deviceClass << " " << p.colorSpace << " " << p.pcs << " " << p.signature << " " << p.size;
  }
}

TEST(CheckIccProfile, MissingFileOrPath) {
  EXPECT_EQ(CheckIccProfile("c:\\icc\\missing.icc"), ICC_PROFILE_CANNOT_OPEN);
  EXPECT_EQ(CheckIccProfile(nullptr), ICC_PROFILE_NO_PATH);
}

}  // namespace
