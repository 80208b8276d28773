// Every rule of the resolver through its exports: a table of port names and
// registry contents, on Windows 2000 and later, NT 4 and Windows 9x, with
// the address kind and text each gives.
#include "resolver-fixture.h"

namespace portaddr_test {
namespace {

const std::vector<std::pair<std::string, std::string>> kHosts = {
    {"192.0.2.50", "printer.test"}, {"192.0.2.51", "other.test"}, {"192.0.2.52", "lpr.test"},
    {"192.0.2.53", "ipp.test"},     {"192.0.2.54", "override.test"},
};

// These four are bare monitor names for port_value, which puts the Monitors path before them and
// "\Ports\" plus the port name after them.
const std::string kStandard = "Standard TCP/IP Port";
const std::string kHp = "HP Standard TCP/IP Port";
const std::string kLpr = "LPR Port";
const std::string kCanon = "Canon LPR Port";
// A full key path ending in a backslash, because the port name is appended as a subkey that holds
// a DeviceIP value.
const std::string kQuenta = std::string(kMonitors) + "Quenta TCP/IP Port\\Port Names\\";
// No trailing backslash here: the ports are values of this one key, each named like its port, and
// not subkeys.
const std::string kBrand = std::string(kMonitors) + "ZJ TCP/IP DPU Port\\Ports";
// The port's whole URL is appended as the subkey name, slashes included. The cases give that key
// an empty default value, since the address is expected from the URL itself.
const std::string kInternet = "SYSTEM\\CurrentControlSet\\Control\\Print\\Providers\\Internet Print Provider\\Ports\\";
// Like the brand key, these two hold one value per port, named like the port. They differ by
// system: the first is expected to count on NT and the second on Windows 9x, and a case below
// checks that 9x ignores the NT key.
const std::string kMakerNT = std::string(kMonitors) + "?p?u Relaypath Port\\Ports";
const std::string kMaker9x = std::string(kMonitors) + "QV Relaypath Port\\Ports";

// One row: the system to imitate, the port name, the registry values to write beforehand and the
// answer. Kind 0 is an IPv4 text, 1 an IPX text taken from the registry, and 4 no address, with an
// empty text.
struct RuleCase {
  const char* title;
  Os os;
  const char* port;
  std::vector<Value> values;
  Answer expected;
};
// Makes GoogleTest show the row's title when a case fails.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.title; }


// Changes the type of a value built by port_value. The write helper adds a terminator only to
// REG_SZ and REG_EXPAND_SZ, so multi-string and binary rows must carry their zero bytes in the
// data, with an explicit length because a plain literal would stop at its first zero. The
// two-string row has 8+1+8+1+1 = 19 bytes.
Value typed(Value value, DWORD type, bool terminate = true) {
  value.type = type;
  value.terminate = terminate;
  return value;
}

// Port names that no rule knows end in ".invalid": the last rules look the
// name up as a host, and such a name is unknown at once.
const RuleCase kCases[] = {
    // Standard TCP/IP: "IPAddress" as a dotted quad, else "HostName".
    {"standard address", Os::NT5, "p1.invalid", {port_value(kStandard, "p1.invalid", "IPAddress", "10.0.0.5")},
     {0, "10.0.0.5"}},
    {"standard address kept as stored", Os::NT5, "p1.invalid",
     {port_value(kStandard, "p1.invalid", "IPAddress", "010.000.000.005")}, {0, "010.000.000.005"}},
    {"standard groups are not range-checked", Os::NT5, "p1.invalid",
     {port_value(kStandard, "p1.invalid", "IPAddress", "300..1.999")}, {0, "300..1.999"}},
    {"standard empty address uses the host name", Os::NT5, "p1.invalid",
     {port_value(kStandard, "p1.invalid", "IPAddress", ""), port_value(kStandard, "p1.invalid", "HostName", "printer.test")},
     {0, "192.0.2.50"}},
    {"standard address holding a name goes on to HostName", Os::NT5, "p1.invalid",
     {port_value(kStandard, "p1.invalid", "IPAddress", "printer.test"),
      port_value(kStandard, "p1.invalid", "HostName", "other.test")},
     {0, "192.0.2.51"}},
    {"standard two dots are no address", Os::NT5, "p1.invalid",
     {port_value(kStandard, "p1.invalid", "IPAddress", "10.0.5")}, {4, ""}},
    {"standard four dots are no address", Os::NT5, "p1.invalid",
     {port_value(kStandard, "p1.invalid", "IPAddress", "10.0.0.5.1")}, {4, ""}},
    {"standard host name dotted quad", Os::NT5, "p1.invalid",
     {port_value(kStandard, "p1.invalid", "HostName", "10.9.8.7")}, {0, "10.9.8.7"}},
    {"hp standard", Os::NT5, "p1.invalid", {port_value(kHp, "p1.invalid", "HostName", "printer.test")},
     {0, "192.0.2.50"}},
    {"lpr address", Os::NT5, "p1.invalid", {port_value(kLpr, "p1.invalid", "Server Name", "10.1.1.1")},
     {0, "10.1.1.1"}},
    {"lpr host name", Os::NT5, "p1.invalid", {port_value(kLpr, "p1.invalid", "Server Name", "lpr.test")},
     {0, "192.0.2.52"}},
    {"lpr naming a local port is never looked up", Os::NT5, "p1.invalid",
     {port_value(kLpr, "p1.invalid", "Server Name", "LPT1:")}, {4, ""}},
    {"canon lpr is not read on NT", Os::NT5, "p1.invalid",
     {port_value(kCanon, "p1.invalid", "Server Name", "10.1.1.2")}, {4, ""}},
    {"quenta", Os::NT5, "p1.invalid", {machine(kQuenta + "p1.invalid", "DeviceIP", "10.2.2.2")}, {0, "10.2.2.2"}},
    {"brand value named like the port", Os::NT5, "p1.invalid", {machine(kBrand, "p1.invalid", "printer.test")},
     {0, "192.0.2.50"}},
    {"internet provider address", Os::NT5, "http://192.0.2.9/printers/laser/.printer",
     {machine(kInternet + "http://192.0.2.9/printers/laser/.printer", "", "")}, {0, "192.0.2.9"}},
    {"internet provider host", Os::NT5, "HTTP://ipp.test", {machine(kInternet + "HTTP://ipp.test", "", "")},
     {0, "192.0.2.53"}},
    {"internet provider port number", Os::NT5, "http://10.1.1.1:631/ipp",
     {machine(kInternet + "http://10.1.1.1:631/ipp", "", "")}, {4, ""}},
    {"internet provider needs its key", Os::NT5, "http://192.0.2.9/x", {}, {4, ""}},
    {"internet provider needs http", Os::NT5, "https://192.0.2.9/x", {machine(kInternet + "https://192.0.2.9/x", "", "")},
     {4, ""}},
    {"port name up to its colon", Os::NT5, "192.0.2.77:9100", {}, {0, "192.0.2.77"}},
    {"port name as a host", Os::NT5, "printer.test", {}, {0, "192.0.2.50"}},
    {"IP_ port name", Os::NT5, "IP_192.0.2.78", {}, {0, "192.0.2.78"}},
    {"ip_ is case-sensitive", Os::NT5, "ip_192.0.2.78", {}, {4, ""}},

    // Order of the chain on Windows 2000 and later, and on NT 4.
    {"standard before lpr", Os::NT5, "p1.invalid",
     {port_value(kLpr, "p1.invalid", "Server Name", "10.0.0.2"),
      port_value(kStandard, "p1.invalid", "IPAddress", "10.0.0.1")},
     {0, "10.0.0.1"}},
    {"lpr before quenta before hp before brand", Os::NT5, "p1.invalid",
     {machine(kBrand, "p1.invalid", "10.0.0.4"), port_value(kHp, "p1.invalid", "IPAddress", "10.0.0.3"),
      machine(kQuenta + "p1.invalid", "DeviceIP", "10.0.0.2"), port_value(kLpr, "p1.invalid", "Server Name", "10.0.0.1")},
     {0, "10.0.0.1"}},
    {"quenta before hp", Os::NT5, "p1.invalid",
     {port_value(kHp, "p1.invalid", "IPAddress", "10.0.0.3"), machine(kQuenta + "p1.invalid", "DeviceIP", "10.0.0.2")},
     {0, "10.0.0.2"}},
    {"nt4 has no standard tcp/ip rule", Os::NT4, "p1.invalid",
     {port_value(kStandard, "p1.invalid", "IPAddress", "10.0.0.1"), port_value(kHp, "p1.invalid", "IPAddress", "10.0.0.3")},
     {0, "10.0.0.3"}},
    {"nt4 has no internet provider rule", Os::NT4, "http://192.0.2.9/x", {machine(kInternet + "http://192.0.2.9/x", "", "")},
     {4, ""}},
    {"nt4 port name rule", Os::NT4, "IP_192.0.2.78", {}, {0, "192.0.2.78"}},

    // Windows 9x: Quenta, brand, Canon LPR, HP; no Standard TCP/IP, LPR,
    // Internet Print Provider or port-name rules.
    {"9x canon lpr", Os::Win9x, "p1.invalid", {port_value(kCanon, "p1.invalid", "Server Name", "lpr.test")},
     {0, "192.0.2.52"}},
    {"9x brand before canon before hp", Os::Win9x, "p1.invalid",
     {port_value(kHp, "p1.invalid", "IPAddress", "10.0.0.3"), port_value(kCanon, "p1.invalid", "Server Name", "10.0.0.2"),
      machine(kBrand, "p1.invalid", "10.0.0.1")},
     {0, "10.0.0.1"}},
    {"9x quenta first", Os::Win9x, "p1.invalid",
     {machine(kBrand, "p1.invalid", "10.0.0.1"), machine(kQuenta + "p1.invalid", "DeviceIP", "10.0.0.9")},
     {0, "10.0.0.9"}},
    {"9x reads no standard tcp/ip", Os::Win9x, "p1.invalid",
     {port_value(kStandard, "p1.invalid", "IPAddress", "10.0.0.1")}, {4, ""}},
    {"9x reads no lpr", Os::Win9x, "p1.invalid", {port_value(kLpr, "p1.invalid", "Server Name", "10.0.0.1")}, {4, ""}},
    {"9x has no port name rule", Os::Win9x, "IP_192.0.2.78", {}, {4, ""}},

    // Port names that are never resolved.
    {"LPT1: is local", Os::NT5, "LPT1:", {port_value(kStandard, "LPT1:", "IPAddress", "10.0.0.1")}, {4, ""}},
    {"com2: is local", Os::NT5, "com2:", {port_value(kStandard, "com2:", "IPAddress", "10.0.0.1")}, {4, ""}},
    {"FILE: is local", Os::NT5, "FILE:", {port_value(kStandard, "FILE:", "IPAddress", "10.0.0.1")}, {4, ""}},
    {"LPT10: is an ordinary name", Os::NT5, "LPT10:", {port_value(kStandard, "LPT10:", "IPAddress", "10.0.0.1")},
     {0, "10.0.0.1"}},
    {"LPT1 without colon is an ordinary name", Os::NT5, "LPT1", {port_value(kStandard, "LPT1", "IPAddress", "10.0.0.1")},
     {0, "10.0.0.1"}},
    {"virtual port", Os::NT5, "Ruxa Port", {port_value(kStandard, "Ruxa Port", "IPAddress", "10.0.0.1")}, {4, ""}},
    {"virtual port in other case", Os::NT5, "rUXA pORT", {port_value(kStandard, "rUXA pORT", "IPAddress", "10.0.0.1")},
     {4, ""}},
    {"the other virtual port", Os::NT5, "Velmoria Port", {}, {4, ""}},

    // The maker's direct-print port.
    {"nt direct-print port carries no address", Os::NT5, "p1.invalid",
     {machine(kMakerNT, "p1.invalid", "anything"), port_value(kStandard, "p1.invalid", "IPAddress", "10.0.0.1")},
     {4, ""}},
    {"9x direct-print port is node-network", Os::Win9x, "p1.invalid",
     {machine(kMaker9x, "p1.invalid", "0000f4a01b2c-0a6e0001")}, {1, "0a6e0001:0000f4a01b2c"}},
    {"9x direct-print value without a dash", Os::Win9x, "p1.invalid",
     {machine(kMaker9x, "p1.invalid", "0000f4a01b2c"), machine(kBrand, "p1.invalid", "10.0.0.1")}, {0, "10.0.0.1"}},
    {"9x reads not the nt direct-print key", Os::Win9x, "p1.invalid", {machine(kMakerNT, "p1.invalid", "a-b")},
     {4, ""}},

    // The per-user override, last.
    {"override dotted quad", Os::NT5, "p1.invalid", {user("p1.invalid", "10.5.5.5")}, {0, "10.5.5.5"}},
    {"override ipx text unchanged", Os::NT5, "p1.invalid", {user("p1.invalid", "0a6e0001:0000f4a01b2c")},
     {1, "0a6e0001:0000f4a01b2c"}},
    {"override host name", Os::NT5, "p1.invalid", {user("p1.invalid", "override.test")}, {0, "192.0.2.54"}},
    {"override beginning with a colon is a host name", Os::NT5, "p1.invalid", {user("p1.invalid", ":override")},
     {4, ""}},
    {"override comes after the monitors", Os::NT5, "p1.invalid",
     {user("p1.invalid", "10.5.5.5"), port_value(kStandard, "p1.invalid", "IPAddress", "10.0.0.1")}, {0, "10.0.0.1"}},

    // The string value rule.
    {"expand string is not expanded", Os::NT5, "p1.invalid",
     {typed(port_value(kStandard, "p1.invalid", "IPAddress", "10.0.0.1"), REG_EXPAND_SZ)}, {0, "10.0.0.1"}},
    {"multi string gives its first string", Os::NT5, "p1.invalid",
     {typed(port_value(kStandard, "p1.invalid", "IPAddress", std::string("10.0.0.1\0" "10.0.0.2\0\0", 19)),
            REG_MULTI_SZ, false)},
     {0, "10.0.0.1"}},
    {"multi string without its terminators", Os::NT5, "p1.invalid",
     {typed(port_value(kStandard, "p1.invalid", "IPAddress", std::string("10.0.0.1", 8)), REG_MULTI_SZ, false)},
     {4, ""}},
    {"string without its terminator", Os::NT5, "p1.invalid",
     {typed(port_value(kStandard, "p1.invalid", "IPAddress", "10.0.0.1"), REG_SZ, false)}, {4, ""}},
    {"binary is no string", Os::NT5, "p1.invalid",
     {typed(port_value(kStandard, "p1.invalid", "IPAddress", std::string("10.0.0.1\0", 9)), REG_BINARY, false)},
     {4, ""}},
    {"longer than 260 bytes", Os::NT5, "p1.invalid",
     {port_value(kStandard, "p1.invalid", "HostName", std::string(255, 'a') + ".test")}, {4, ""}},
};

// Each row runs as a test of its own, with the library loaded anew by SetUp and the system
// identity put back by TearDown.
class PortRules : public ResolverTest, public ::testing::WithParamInterface<RuleCase> {};

// Rows about order write the lower-ranked value first in most cases, so an answer cannot come
// merely from the order of writing. Some expected texts show how little is checked: "300..1.999"
// passes as an address since it has three dots, while "10.0.5" and "10.0.0.5.1" do not. The
// overlong host name has 255+5 characters, and its terminator makes 261 bytes, one over the limit
// of 260.
TEST_P(PortRules, GiveTheKindAndText) {
  const RuleCase& rule = GetParam();
  // The lookup hook keeps a pointer to this object. It is local to the test, so its destructor
  // removes the hook before TearDown unloads the library.
  HostNames hosts;
  hosts.install(kHosts);
  // The identity is set before the lookup because it decides which rules apply. Os::NT5 leaves the
  // default identity unchanged.
  set_os(rule.os);
  for (const Value& value : rule.values) write(value);
  // For the 9x direct-print row, the stored "0000f4a01b2c-0a6e0001" is node then network; the
  // answer swaps the halves and joins them with a colon, giving "0a6e0001:0000f4a01b2c".
  EXPECT_EQ(address(rule.port), rule.expected);
}

// Turns a title into a legal test name by replacing each character that is not a letter or digit
// with "_". Two titles that differ only in punctuation would collide, as "quenta before hp" and
// "quenta-before-hp" would.
INSTANTIATE_TEST_SUITE_P(Table, PortRules, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (char c : std::string(info.param.title)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

// The table shows that such ports give no address from the general export; this test covers all
// three exports and also proves that no host name was looked up.
TEST_F(ResolverTest, LocalPortsNeverReachTheRules) {
  HostNames hosts;
  hosts.install(kHosts);
  for (const char* port : {"LPT1:", "com2:", "FILE:", "Ruxa Port"}) {
    // The port is streamed into the message because the loop would otherwise not show which name
    // failed.
    EXPECT_EQ(address(port), (Answer{4, ""})) << port;
    EXPECT_EQ(ip_address(port), (Answer{4, ""})) << port;
    EXPECT_EQ(ipx_address(port), (Answer{4, ""})) << port;
  }
  // Checked after the loop, so a single lookup from any of the twelve calls fails the test.
  EXPECT_TRUE(hosts.seen().empty());
}

TEST_F(ResolverTest, IPAddressLookupNeverGivesIPX) {
  HostNames hosts;
  hosts.install(kHosts);
  // Windows 9x is needed because only there does the direct-print value give an IPX address; on NT
  // the same port type carries none.
  set_os(Os::Win9x);
  write(machine(kMaker9x, "p1.invalid", "0000f4a01b2c-0a6e0001"));
  // The override holds the same IPX text as the direct-print value, so the IP lookup has to pass
  // over both sources, not just the first.
  write(user("p1.invalid", "0a6e0001:0000f4a01b2c"));
  EXPECT_EQ(ip_address("p1.invalid"), (Answer{4, ""}));
  EXPECT_EQ(ipx_address("p1.invalid"), (Answer{1, "0a6e0001:0000f4a01b2c"}));
  // With an IPv4 source added, the IP lookup succeeds although the IPX values are still there, so
  // they are skipped and do not end the search.
  write(machine(kBrand, "p1.invalid", "10.0.0.1"));
  EXPECT_EQ(ip_address("p1.invalid"), (Answer{0, "10.0.0.1"}));
}

TEST_F(ResolverTest, IPXAddressLookupNeverGivesIPv4) {
  HostNames hosts;
  hosts.install(kHosts);
  // No system is set here, so the default identity applies and the Standard TCP/IP rule is in
  // force.
  write(port_value(kStandard, "p1.invalid", "IPAddress", "10.0.0.1"));
  write(user("p1.invalid", "10.5.5.5"));
  EXPECT_EQ(ipx_address("p1.invalid"), (Answer{4, ""}));
  // Shows that the values were written correctly and can be read, so the kind 4 above comes from
  // the kind of lookup and not from a missing value.
  EXPECT_EQ(ip_address("p1.invalid"), (Answer{0, "10.0.0.1"}));
  // The value's content does not matter here: with this key naming the port, the IPX lookup must
  // still end without an address.
  write(machine(kMakerNT, "p1.invalid", "x"));
  EXPECT_EQ(ipx_address("p1.invalid"), (Answer{4, ""})) << "the NT direct-print port carries no address";
}

TEST_F(ResolverTest, IPPortNameIsFirstLookedUpWhole) {
  HostNames hosts;
  hosts.install(kHosts);
  EXPECT_EQ(address("IP_192.0.2.78"), (Answer{0, "192.0.2.78"}));
  // The full name is tried as a host and is unknown; then the part after "IP_" is taken as it
  // stands. Being a dotted quad, it needs no lookup, so the list holds one entry and not two.
  EXPECT_EQ(hosts.seen(), std::vector<std::string>{"IP_192.0.2.78"});
}

TEST_F(ResolverTest, MonitorValuesNamingLocalPortsAreNeverLookedUp) {
  HostNames hosts;
  hosts.install(kHosts);
  write(port_value(kLpr, "p1.invalid", "Server Name", "LPT1:"));
  // In the registry this reads srv\share. Together with "LPT1:" it gives two monitor values that
  // are present but must not be treated as host names.
  write(machine(kBrand, "p1.invalid", "srv\\share"));
  EXPECT_EQ(address("p1.invalid"), (Answer{4, ""}));
  // The one recorded lookup comes from the last rules, which try the port name itself after the
  // monitor values have given nothing.
  EXPECT_EQ(hosts.seen(), std::vector<std::string>{"p1.invalid"}) << "only the port name itself";
}

TEST_F(ResolverTest, BadArgumentsGiveNoAddress) {
  // Filled beforehand so that the check after the first call proves the buffer is emptied, and not
  // just left as it was.
  char buffer[kPortAddressBufferBytes] = "stale";
  EXPECT_EQ(get_address_(nullptr, buffer), 4);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(get_address_("", buffer), 4);
  // A null buffer must be refused with the same kind 4, even though the port name itself is a
  // usable one.
  EXPECT_EQ(get_address_("p1.invalid", nullptr), 4);
  EXPECT_EQ(get_ip_address_(nullptr, buffer), 4);
  EXPECT_EQ(get_ipx_address_(nullptr, buffer), 4);
  EXPECT_EQ(get_ipx_address_("", buffer), 4);
}

TEST_F(ResolverTest, LongestTextFitsTheCallersBuffer) {
  HostNames hosts;
  hosts.install(kHosts);
  // 9 characters of network and colon plus 250 make 259; with the terminator that is 260 bytes,
  // exactly the limit that the overlong row in the table exceeds by one.
  std::string ipx = "0a6e0001:" + std::string(250, 'f');  // 259 characters: the longest registry text
  write(user("p1.invalid", ipx));
  // The call helper fills the buffer with "x" first, so a missing terminator or a cut text would
  // make the comparison fail.
  EXPECT_EQ(address("p1.invalid"), (Answer{1, ipx}));
}

}  // namespace
}  // namespace portaddr_test
