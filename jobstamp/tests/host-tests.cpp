// The host-name string "@CNAM=" (from the computer name the platform
// answers) and the host address "@HOAD=" with the address suffix of owner
// types 4 and 255. The address comes from resolving this host's own name:
// in the test process as the platform resolves it, and in a namespace of
// its own where the host name and its hosts file are the test's.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "jobstamp-library.h"
#include "kemaro/testing.h"

namespace jobstamp_test {
namespace {

using namespace kemaro::jobstamp;

class HostString : public JobstampTest {
 protected:
  Answer HostName(DWORD owner_type, WORD flags = 0, WORD capacity = 47) {
    return CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
      return jobstamp.DHGetTJCLStringOfHostNameEx(owner_type, buffer, length, flags, error);
    }, capacity);
  }
  Answer HostAddress(WORD capacity = 28) {
    return CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
      return jobstamp.DHGetTJCLStringOfHostAddress(buffer, length, error);
    }, capacity);
  }
  Answer Owner(DWORD owner_type, const char* address) {
    return CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
      if (address)
        return jobstamp.DHGetTJCLStringOfJobOwnerFromInputWithIPA(owner_type, "bob", 9, 3, buffer, address, length,
                                                                   error);
      return jobstamp.DHGetTJCLStringOfJobOwnerFromInputA(owner_type, "bob", 9, 3, buffer, length, error);
    });
  }
};

TEST_F(HostString, ComputerNameCheckedLikeAnOwnerText) {
  const struct {
    std::u16string computer;
    UINT code_page;
    DWORD owner_type;
    WORD flags;
    WORD error;
    std::string expected;
  } cases[] = {
      {u"LOOPHOST", 1252, 32, 0, kErrorNone, "@CNAM=LOOPHOST"},
      {u"ABCDEFGHIJKLMNOPQRST", 1252, 4, 0, kErrorNone, "@CNAM=ABCDEFGHIJKLMNO"},
      {u"ABCDEFGHIJKLMNOPQRST", 1252, 32, 0, kErrorNone, "@CNAM=ABCDEFGHIJKLMNOPQRST"},
      {u"\uFF8E\uFF7D\uFF84", 932, 32, 0, kErrorNone, "@CNAM=\xCE\xBD\xC4"},
      {u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8\u3067", 932, 4, 0, kErrorNone,
       "@CNAM=\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67"},
      // Invalid: "UnknownHost" with warning 1, still a success.
      {u"BAD\tHOST", 1252, 32, 0, kErrorInvalidText, "@CNAM=UnknownHost"},
      {u"", 1252, 32, 0, kErrorInvalidText, "@CNAM=UnknownHost"},
      {u"\uFF8E\uFF7D\uFF84", 932, 32, kCharsetPrintableAscii, kErrorInvalidText, "@CNAM=UnknownHost"},
      // Not readable in 40 bytes: "UnknownHost" with warning 6.
      {std::u16string(45, u'H'), 1252, 32, 0, kErrorHostName, "@CNAM=UnknownHost"},
  };
  for (const auto& c : cases) {
    kemaro::platform::set_ansi_code_page(c.code_page);
    kemaro::platform::set_computer_name(c.computer);
    Answer answer = HostName(c.owner_type, c.flags);
    EXPECT_EQ(answer.result, 1) << c.expected;
    EXPECT_EQ(answer.error, c.error) << c.expected;
    EXPECT_EQ(answer.text, c.expected);
  }
}

TEST_F(HostString, HostNameContract) {
  // "@CNAM=LOOPHOST" is 14 bytes.
  Answer short_by_one = HostName(32, 0, 14);
  EXPECT_EQ(short_by_one.result, 0);
  EXPECT_EQ(short_by_one.error, kErrorBufferTooSmall);
  EXPECT_EQ(short_by_one.length, 15);
  EXPECT_EQ(HostName(32, 0, 15).text, "@CNAM=LOOPHOST");
  for (DWORD owner_type : {0u, 6u, 99u}) {
    Answer answer = HostName(owner_type);
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.error, kErrorInvalidArgument);
  }
}

// What the platform's Windows Sockets answer for this host's own name: the
// last address, as 8 hexadecimal digits; empty when it does not resolve.
std::string PlatformAddressHex() {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return "";
  std::string hex;
  char name[260] = {};
  if (gethostname(name, static_cast<int>(sizeof name)) == 0) {
    if (hostent* entry = gethostbyname(name)) {
      for (char** address = entry->h_addr_list; *address; ++address) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%02X%02X%02X%02X", static_cast<BYTE>((*address)[0]),
                      static_cast<BYTE>((*address)[1]), static_cast<BYTE>((*address)[2]),
                      static_cast<BYTE>((*address)[3]));
        hex = digits;
      }
    }
  }
  WSACleanup();
  return hex;
}

TEST_F(HostString, AddressOfThisHostAsThePlatformResolvesIt) {
  const std::string hex = PlatformAddressHex();
  Answer answer = HostAddress();
  if (hex.empty()) {
    EXPECT_EQ(answer.result, 0);
    EXPECT_EQ(answer.error, kErrorHostLookup);
    return;
  }
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.error, kErrorNone);
  EXPECT_EQ(answer.text, "@HOAD=I" + hex);
  // Types 4 and 255 append "~" and the same digits to the owner text.
  for (DWORD owner_type : {4u, 255u}) {
    Answer looked_up = Owner(owner_type, nullptr);
    Answer given = Owner(owner_type, ("~" + hex).c_str());
    EXPECT_EQ(looked_up.result, 1);
    EXPECT_EQ(looked_up.text, given.text);
  }
  // The lookup ends its own use of Windows Sockets: this process has none
  // started afterwards.
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(HostString, AddressContract) {
  if (PlatformAddressHex().empty()) GTEST_SKIP() << "this host's name does not resolve";
  // "@HOAD=I" and 8 digits: 15 bytes.
  Answer short_by_one = HostAddress(15);
  EXPECT_EQ(short_by_one.result, 0);
  EXPECT_EQ(short_by_one.error, kErrorBufferTooSmall);
  EXPECT_EQ(short_by_one.length, 16);
  EXPECT_EQ(HostAddress(16).result, 1);
  WORD length = 28;
  WORD error = 0xBEEF;
  EXPECT_EQ(jobstamp.DHGetTJCLStringOfHostAddress(nullptr, &length, &error), 0);
  EXPECT_EQ(error, kErrorInvalidArgument);
}

// ---- in a namespace of its own ------------------------------------------------
// The probe runs in new user, UTS and mount namespaces: its host name is
// set there, and the hosts file, the name-service switch ("files" only) and
// host.conf are bind-mounted over the system's inside it alone.

struct ProbeLine {
  BOOL result = -1;
  WORD error = 0xBEEF;
  std::string text;
};

bool NamespacesAvailable() {
  return std::system("unshare -r -u -m true >/dev/null 2>&1") == 0;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

std::map<std::string, ProbeLine> RunProbe(const std::string& host_name, const std::string& hosts) {
  const auto root = kemaro::testing::test_root();
  WriteFile(root / "hosts", hosts);
  WriteFile(root / "nsswitch.conf", "hosts: files\n");
  WriteFile(root / "host.conf", "multi on\n");
  const std::string script =
      "hostname '" + host_name + "' && mount --bind \"$0\"/hosts /etc/hosts && "
      "mount --bind \"$0\"/nsswitch.conf /etc/nsswitch.conf && "
      "{ [ ! -e /etc/host.conf ] || mount --bind \"$0\"/host.conf /etc/host.conf; } && exec \"$1\"";
  const std::string command = "unshare -r -u -m sh -c '" + script + "' '" + root.string() + "' '" +
                              (kemaro::testing::bin_dir() / "jobstamp-host-probe").string() + "'";
  std::map<std::string, ProbeLine> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::istringstream fields(text);
    std::string call;
    int result = -1;
    unsigned error = 0xBEEF;
    fields >> call >> result >> error;
    ProbeLine& probe = lines[call];
    probe.result = result;
    probe.error = static_cast<WORD>(error);
    fields.get();  // the blank before the string
    std::getline(fields, probe.text);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return lines;
}

TEST(HostAddressInNamespace, LastAddressOfTheHostEntry) {
  if (!NamespacesAvailable()) GTEST_SKIP() << "unshare cannot make user namespaces here";
  auto lines = RunProbe("jobstamp-loop", "127.0.0.2 jobstamp-loop\n127.0.1.3 jobstamp-loop\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines["address"].result, 1);
  EXPECT_EQ(lines["address"].error, kErrorNone);
  EXPECT_EQ(lines["address"].text, "@HOAD=I7F000103");
  // "bob~7F000103" in Ascii85 behind "#" and the kind code character.
  for (const char* call : {"owner4", "owner255"}) {
    EXPECT_EQ(lines[call].result, 1) << call;
    EXPECT_EQ(lines[call].error, kErrorNone) << call;
    EXPECT_EQ(lines[call].text, "@JOAU=#9@W,_)2b#JT0JP7;") << call;
  }
}

TEST(HostAddressInNamespace, HostNameThatDoesNotResolve) {
  if (!NamespacesAvailable()) GTEST_SKIP() << "unshare cannot make user namespaces here";
  auto lines = RunProbe("jobstamp-nowhere", "127.0.0.2 jobstamp-loop\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines["address"].result, 0);
  EXPECT_EQ(lines["address"].error, kErrorHostLookup);
  // Type 4 goes on with 8 spaces: "bob~        "; type 255 fails.
  EXPECT_EQ(lines["owner4"].result, 1);
  EXPECT_EQ(lines["owner4"].error, kErrorNone);
  EXPECT_EQ(lines["owner4"].text, "@JOAU=#9@W,_)+<VdL+<VdL");
  EXPECT_EQ(lines["owner255"].result, 0);
  EXPECT_EQ(lines["owner255"].error, kErrorHostLookup);
}

}  // namespace
}  // namespace jobstamp_test
