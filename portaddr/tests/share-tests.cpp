// The print-share rule: a port "\\server\share" of a print server that
// publishes its address in its IPC$ share's remark, through NETAPI32 on NT
// and SVRAPI on Windows 9x, from shares configured in the platform registry.
#include "resolver-fixture.h"
#include "win/netapi.h"

namespace portaddr_test {
namespace {

// Writes print servers and their shares into the platform registry and checks which address the
// resolver reads from them for a given port. Each table row sets the Windows version, gives both
// servers the same IPC$ remark, and then asks for one port through two entry points that must
// agree. The host list is installed empty beforehand. A last test asks for a server that has no
// shares.
void share(const std::string& server, const std::string& name, DWORD type, const std::string& remark) {
  std::string key = "SOFTWARE\\Kemaro\\Network\\Servers\\" + server + "\\Shares\\" + name;
  write(machine(key, "Remark", remark));
  // The length 4 is given explicitly because the bytes of a small DWORD include zeros, at which a
  // plain string would end.
  write({HKEY_LOCAL_MACHINE, key, "Type", REG_DWORD, std::string(reinterpret_cast<const char*>(&type), 4), false});
}

struct ShareCase {
  const char* title;
  Os os;
  const char* port;
  const char* remark;  // of PRN01's and PRINTSERVER7's IPC$ share
  Answer expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShareCase.
void PrintTo(const ShareCase& c, std::ostream* out) { *out << c.title; }


const ShareCase kCases[] = {
    {"short server name and its -P share", Os::NT5, "\\\\PRN01\\prn01-p", "0xxxx192.168.7.21", {0, "192.168.7.21"}},
    {"share of another name", Os::NT5, "\\\\PRN01\\laser", "0xxxx192.168.7.21", {4, ""}},
    {"three backslashes", Os::NT5, "\\\\\\PRN01\\prn01-p", "0xxxx192.168.7.21", {4, ""}},
    {"no share name", Os::NT5, "\\\\PRN01\\", "0xxxx192.168.7.21", {4, ""}},
    {"long server name, shortened share", Os::NT5, "\\\\PRINTSERVER7\\PRINTSERV-P", "0abcd10.20.30.40",
     {0, "10.20.30.40"}},
    {"long server name, share of another server", Os::NT5, "\\\\PRINTSERVER7\\PRINTER-P", "0abcd10.20.30.40",
     {4, ""}},
    {"remark not beginning with 0", Os::NT5, "\\\\PRN01\\PRN01-P", "1xxxx192.168.7.21", {4, ""}},
    {"remark without a dotted quad", Os::NT5, "\\\\PRN01\\PRN01-P", "0xxxxprinter", {4, ""}},
    {"remark too short", Os::NT5, "\\\\PRN01\\PRN01-P", "0xxxx", {4, ""}},
    {"windows 9x through svrapi", Os::Win9x, "\\\\PRN01\\prn01-p", "0xxxx192.168.7.21", {0, "192.168.7.21"}},
    {"nt 4", Os::NT4, "\\\\PRN01\\prn01-p", "0xxxx192.168.7.21", {0, "192.168.7.21"}},
};

class ShareRule : public ResolverTest, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(ShareRule, FindsTheRemarksAddress) {
  const ShareCase& rule = GetParam();
  HostNames hosts;
  hosts.install({});
  set_os(rule.os);
  for (const char* server : {"PRN01", "PRINTSERVER7"}) {
    share(server, "IPC$", STYPE_IPC, rule.remark);
    // Its remark is well formed, so reading the wrong share would show up as 10.9.9.9.
    share(server, "PRINTER", STYPE_PRINTQ, "0xxxx10.9.9.9");  // not the IPC share
  }
  EXPECT_EQ(address(rule.port), rule.expected);
  EXPECT_EQ(ip_address(rule.port), rule.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ShareRule, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  // Test names may hold only letters, digits and underscores: "nt 4" becomes "nt_4". Titles must
  // stay distinct after this. The cast is needed because isalnum is undefined for negative values.
  for (char c : std::string(info.param.title)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

TEST_F(ResolverTest, ShareOfAServerNotOnTheNetwork) {
  HostNames hosts;
  hosts.install({});
  // The share name fits the rule for its server, so the failure is due to the server itself.
  EXPECT_EQ(address("\\\\NOWHERE\\NOWHERE-P"), (Answer{4, ""}));
}

}  // namespace
}  // namespace portaddr_test
