// The PJL trailer and the booklet attribute patch on the sample models (one
// with the quoted job-attribute form and "@PJL EOJ", one without), and the
// job owner's name from a real spooler job of the test's data root.
#include "render-fixture.h"

#include "kemaro/base-config.h"

#include "framing/pjl-trailer.h"

#include <kemaro/drvcore/ddd-file.h>
#include <kemaro/drvcore/job-user.h>

#include <pwd.h>
#include <unistd.h>

using namespace render_testing;

namespace {

class ModelStreams {
 public:
  explicit ModelStreams(const std::string& stem) {
    const std::u16string path = Wide((kemaro::testing::bin_dir() / (stem + ".DDD")).string());
    opened_ = DddOpenFiles(path.c_str(), &model_, &partner_) == DDD_OK;
    EXPECT_TRUE(opened_) << stem;
  }
  ~ModelStreams() {
    if (opened_) DddCloseFiles(&model_, &partner_);
  }
  DddStream* model() { return &model_; }

 private:
  DddStream model_{};
  DddStream partner_{};
  bool opened_ = false;
};

std::string Bytes(const BYTE* data, int length) {
  return length < 0 ? "error " + std::to_string(length) : std::string(reinterpret_cast<const char*>(data), length);
}

struct TrailerCase {
  const char* model;
  const char* whole;  // the one-block trailer
  const char* eoj;    // the EOJ part of the two-part form
  bool quoted;
};

const TrailerCase kTrailerCases[] = {
    {kColorModel, "\x1b%-12345X@PJL EOJ\n", "@PJL EOJ\n", true},
    {kMonoModel, "\x1b%-12345X@EOJO\n", "@EOJO\n", false},
};

TEST(PjlTrailerTest, TheTrailerFollowsCapabilityBit18) {
  for (const TrailerCase& c : kTrailerCases) {
    SCOPED_TRACE(c.model);
    ModelStreams streams(c.model);
    BYTE buffer[64];
    const int bound = PjlTrailerLength(streams.model());
    EXPECT_GE(bound, static_cast<int>(std::strlen(c.whole)));
    EXPECT_EQ(Bytes(buffer, WritePjlTrailer(streams.model(), buffer, bound + 1)), c.whole);
    EXPECT_EQ(Bytes(buffer, WritePjlUel(buffer, PjlUelLength() + 1)), "\x1b%-12345X");
    EXPECT_EQ(Bytes(buffer, WritePjlEoj(streams.model(), buffer, PjlEojLength(streams.model()) + 1)), c.eoj);
    // A buffer too small for the trailer gets nothing written past it.
    BYTE small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_LT(WritePjlTrailer(streams.model(), small, 6), 0);
  }
}

// A prepared header with the builder's placeholder in the middle; what
// follows the placeholder must survive the patch.
TEST(PjlTrailerTest, TheBookletCountStaysInsideItsPlaceholder) {
  for (const TrailerCase& c : kTrailerCases) {
    SCOPED_TRACE(c.model);
    ModelStreams streams(c.model);
    const size_t room = c.quoted ? 38 : 20;
    const std::string before = "@PJL SET COPIES=1\n";
    const std::string after = "\n@PJL ENTER LANGUAGE=PCLXL\n";
    std::string header = before + std::string(room, ' ') + after;
    std::vector<BYTE> bytes(header.begin(), header.end());

    EXPECT_EQ(WriteJobAttrLine(streams.model(), 12, static_cast<DWORD>(before.size()), bytes.data(),
                               static_cast<DWORD>(bytes.size())),
              1);
    const std::string line = c.quoted ? "@PJL SET JOBATTR=\"@BKTP=12\"" : "@BKTP=12";
    if (c.quoted) EXPECT_EQ(line.size(), 27u);
    const std::string expected = before + line + std::string(room - line.size(), ' ') + after;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    // The largest count still fits its placeholder.
    bytes.assign(header.begin(), header.end());
    EXPECT_EQ(WriteJobAttrLine(streams.model(), 65535, static_cast<DWORD>(before.size()), bytes.data(),
                               static_cast<DWORD>(bytes.size())),
              1);
    EXPECT_EQ(std::string(bytes.begin() + before.size() + room, bytes.end()), after);

    // Offset 0 means no placeholder: nothing is written.
    bytes.assign(header.begin(), header.end());
    EXPECT_EQ(WriteJobAttrLine(streams.model(), 12, 0, bytes.data(), static_cast<DWORD>(bytes.size())), 1);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), header);

    // A placeholder that would run past the end of the header is refused.
    bytes.assign(header.begin(), header.end());
    const DWORD late = static_cast<DWORD>(bytes.size() - room + 1);
    EXPECT_EQ(WriteJobAttrLine(streams.model(), 12, late, bytes.data(), static_cast<DWORD>(bytes.size())), 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), header);
  }
}

// The owner of a job is whoever submitted it, also when the driver runs
// under the system account; the Winlogon default user is the last resort.
class JobOwnerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kemaro::platform::reset_user_name();
    kemaro::platform::reset_administrator();
  }
  void SetDefaultUser(const char16_t* name) {
    kemaro::platform::set_administrator(true);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, WINLOGON_KEY, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, WINLOGON_DEFAULT_USER, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                             static_cast<DWORD>((std::char_traits<char16_t>::length(name) + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    kemaro::platform::reset_administrator();
  }
  SettingsAccess settings_;
};

TEST_F(JobOwnerTest, TheSubmittingUserOwnsTheJob) {
  SamplePrinter printer(kMonoModel);
  SetDefaultUser(u"console");
  // The spooler records the job's submitter (the login the job was started
  // under) ...
  const passwd* login = getpwuid(geteuid());
  ASSERT_NE(login, nullptr);
  const std::u16string submitter = Wide(login->pw_name);
  const std::u16string output = Wide((kemaro::testing::test_root() / "owner.prn").string());
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Owner"), const_cast<LPWSTR>(output.c_str()), const_cast<LPWSTR>(u"RAW")};
  const DWORD job = StartDocPrinterW(printer.handle(), 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u) << GetLastError();
  // ... and the driver runs as the system account.
  kemaro::platform::set_user_name(u"SYSTEM");
  WCHAR name[JOB_OWNER_NAME_CHARS + 1];
  ASSERT_EQ(GetJobOwnerName(printer.handle(), job, name), 0);
  EXPECT_EQ(std::u16string(name), submitter.substr(0, JOB_OWNER_NAME_CHARS));

  // Without a job: the account, unless it is the system account.
  kemaro::platform::set_user_name(u"system");
  ASSERT_EQ(GetJobOwnerName(printer.handle(), 0, name), 0);
  EXPECT_EQ(std::u16string(name), u"system") << "only the upper-case system account is replaced";
  kemaro::platform::set_user_name(u"SYSTEM");
  ASSERT_EQ(GetJobOwnerName(printer.handle(), 0, name), 0);
  EXPECT_EQ(std::u16string(name), u"console");
  AbortPrinter(printer.handle());
}

TEST_F(JobOwnerTest, NoNameAtAllIsAFailure) {
  kemaro::platform::set_user_name(u"SYSTEM");
  WCHAR name[JOB_OWNER_NAME_CHARS + 1] = {u'x'};
  EXPECT_EQ(GetJobOwnerName(nullptr, 0, name), -1);
  EXPECT_EQ(name[0], 0);
}

TEST_F(JobOwnerTest, ALongNameIsCutTo64Characters) {
  const std::u16string longName(80, u'n');
  kemaro::platform::set_user_name(longName);
  WCHAR name[JOB_OWNER_NAME_CHARS + 1];
  // The account name does not fit GetUserNameW's 65 characters; the
  // default user is then the answer.
  SetDefaultUser(std::u16string(70, u'd').c_str());
  ASSERT_EQ(GetJobOwnerName(nullptr, 0, name), 0);
  EXPECT_EQ(std::u16string(name), std::u16string(64, u'd'));
}

}  // namespace
