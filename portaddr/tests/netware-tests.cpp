// NetWare print queues through the test client libraries, which play the
// server the test describes; without the client every NetWare lookup gives
// no address.
#include "resolver-fixture.h"

namespace portaddr_test {
namespace {

namespace fs = std::filesystem;

// Installs the test client where Windows keeps system libraries, in this
// test's own data root.
void install_netware_client() {
  // The test root stands for the file system the loader sees, so the libraries go under its
  // drive_c and not into a real system directory.
  fs::path system = kemaro::testing::test_root() / "drive_c" / "WINDOWS" / "system32";
  fs::create_directories(system);
  for (const char* library : {"calwin32", "clxwin32", "prtwin32", "locwin32", "netwin32"})
    fs::copy_file(fs::path(NETWARE_CLIENT_DIR) / (std::string(library) + ".so"),
                  system / (std::string(library) + ".so"));
}

// Opening the stream truncates the file, so each call replaces the whole server description. The
// temporary stream is closed at the end of the statement, before a lookup can read the file.
void describe_server(const std::string& text) {
  std::ofstream(kemaro::testing::test_root() / "netware.txt") << text;
}

// A bindery queue on FS1 served by two print servers: PS1's interface is
// not the maker's, PS2's is.
const char* kBindery = R"(default|FS1
bindery|FS1|0x7802|SALES_TREE______________________
bindery|FS1|0x0300|QUEUE1|servers=PS1,PS2
bindery|FS1|0x0905|PS1|address=0a0b0c0d:00005e010203:8060
bindery|FS1|0xAD05|PS2|address=0a0b0c0e:50768a040506:8060
bindery|FS1|0x0905|PS3|address=0a0b0c0f:0a6e51070809:8060
)";

// An NDS queue in PRINT.SALES.ACME of the tree SALES_TREE. The print server
// has write rights on the queue's status; JDOE (in SALES.ACME) may use it
// through the container named in its User values.
const char* kNds = R"(default|FS1
bindery|FS1|0x7802|SALES_TREE______________________
bindery|FS1|0x0905|PS1|address=0a0b0c0d:0a6e51010203:8060
bindery|FS1|0x0905|PS2|address=0a0b0c0e:50768a040506:8060
tree|OTHER_TREE
whoami|JDOE.
nds|PRINT.SALES.ACME|Organizational Unit|container
nds|SUB.PRINT.SALES.ACME|Organizational Unit|container
nds|QUEUE1.PRINT.SALES.ACME|Queue
attr|QUEUE1.PRINT.SALES.ACME|Object Class|20|Queue
attr|QUEUE1.PRINT.SALES.ACME|ACL|17|[Entry Rights]|ADMIN.ACME|31
attr|QUEUE1.PRINT.SALES.ACME|ACL|17|Status|PS1.PRINT.SALES.ACME|4
attr|QUEUE1.PRINT.SALES.ACME|User|1|.
nds|QUEUE2.PRINT.SALES.ACME|Queue
attr|QUEUE2.PRINT.SALES.ACME|Object Class|20|Queue
attr|QUEUE2.PRINT.SALES.ACME|Server|1|PS1
attr|QUEUE2.PRINT.SALES.ACME|User|1|OTHERS.
nds|QUEUE3.PRINT.SALES.ACME|Queue
attr|QUEUE3.PRINT.SALES.ACME|Object Class|20|Queue
attr|QUEUE3.PRINT.SALES.ACME|Server|1|PS1
attr|QUEUE3.PRINT.SALES.ACME|User|1|PRINTUSERS
nds|PRINTUSERS.PRINT.SALES.ACME|Group
attr|PRINTUSERS.PRINT.SALES.ACME|Member|1|JDOE.
nds|PRN1.PRINT.SALES.ACME|Printer
attr|PRN1.PRINT.SALES.ACME|Object Class|20|Printer
attr|PRN1.PRINT.SALES.ACME|Server|1|NOSUCH
attr|PRN1.PRINT.SALES.ACME|Default Queue|1|DEFQ
nds|DEFQ.PRINT.SALES.ACME|Queue
attr|DEFQ.PRINT.SALES.ACME|Device|1|PS2.PRINT.SALES.ACME
queueusers|DEFQ.PRINT.SALES.ACME|SOMEONE.,JDOE.
nds|VOL1.PRINT.SALES.ACME|Volume
attr|VOL1.PRINT.SALES.ACME|Object Class|20|Volume
attr|VOL1.PRINT.SALES.ACME|Server|1|PS1
attr|VOL1.PRINT.SALES.ACME|User|1|.
)";

// One row of the table: the full netware.txt text, the port name to look up and the answer. Kind 2
// comes with "network:node" text, kind 4 with an empty text.
struct QueueCase {
  const char* title;
  const char* server;
  const char* port;
  Answer expected;
};
// GoogleTest finds this by argument type and prints the title for a failing row instead of the raw
// bytes of the struct.
void PrintTo(const QueueCase& c, std::ostream* out) { *out << c.title; }


// Expected addresses drop the socket: PS2's 0a0b0c0e:50768a040506:8060 becomes
// "0a0b0c0e:50768a040506". In the NDS rows a trailing dot climbs one level, so the User value "."
// on QUEUE1.PRINT.SALES.ACME means SALES.ACME, which holds JDOE, while QUEUE2's "OTHERS." names
// something else in SALES.ACME and gives no address. PRN1's own Server value, NOSUCH, has no
// bindery entry; its answer comes from DEFQ, whose Device is PS2 and whose queueusers line lists
// JDOE.
const QueueCase kCases[] = {
    {"bindery queue: the print server with the maker's interface", kBindery, "\\\\FS1\\queue1",
     {2, "0a0b0c0e:50768a040506"}},
    {"bindery queue of another server", kBindery, "\\\\FS2\\QUEUE1", {4, ""}},
    {"bindery queue that does not exist", kBindery, "\\\\FS1\\QUEUE9", {4, ""}},
    {"nds queue, server from its status rights, user by container", kNds, "\\\\SALES_TREE\\.QUEUE1.PRINT.SALES.ACME",
     {2, "0a0b0c0d:0a6e51010203"}},
    {"nds queue written with backslashes", kNds, "\\\\SALES_TREE\\ACME\\SALES\\PRINT\\QUEUE1",
     {2, "0a0b0c0d:0a6e51010203"}},
    {"nds queue the user may not use", kNds, "\\\\SALES_TREE\\.QUEUE2.PRINT.SALES.ACME", {4, ""}},
    {"nds queue the user may use as a group member", kNds, "\\\\SALES_TREE\\.queue3.print.sales.acme",
     {2, "0a0b0c0d:0a6e51010203"}},
    {"nds printer through its default queue's devices and users", kNds, "\\\\SALES_TREE\\.PRN1.PRINT.SALES.ACME",
     {2, "0a0b0c0e:50768a040506"}},
    {"nds object of another class", kNds, "\\\\SALES_TREE\\.VOL1.PRINT.SALES.ACME", {4, ""}},
    {"nds container is not a queue", kNds, "\\\\SALES_TREE\\.SUB.PRINT.SALES.ACME", {4, ""}},
    {"nds name with a dot not first", kNds, "\\\\SALES_TREE\\QUEUE1.PRINT", {4, ""}},
};

class NetWareQueues : public ResolverTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(NetWareQueues, GiveThePrintServersAddress) {
  const QueueCase& queue = GetParam();
  HostNames hosts;
  // An empty host list makes every host name unknown at once, so an expected kind 4 cannot turn
  // into an address through a host lookup.
  hosts.install({});
  install_netware_client();
  describe_server(queue.server);
  // The IPX-only export and the general export must agree on each row.
  EXPECT_EQ(ipx_address(queue.port), queue.expected);
  EXPECT_EQ(address(queue.port), queue.expected);
}

// Test names may hold only letters, digits and underscores, so each other character becomes "_":
// "nds queue the user may not use" turns into "nds_queue_the_user_may_not_use". Titles must stay
// distinct after this change. The cast is needed because isalnum is undefined for negative char
// values.
INSTANTIATE_TEST_SUITE_P(Table, NetWareQueues, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (char c : std::string(info.param.title)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

TEST_F(ResolverTest, WithoutTheNetWareClientNoQueueResolves) {
  HostNames hosts;
  hosts.install({});
  // The server is fully described, so the only thing lacking for the first two lookups is the
  // client libraries.
  describe_server(kBindery);
  EXPECT_EQ(ipx_address("\\\\FS1\\QUEUE1"), (Answer{4, ""}));
  EXPECT_EQ(address("\\\\FS1\\QUEUE1"), (Answer{4, ""}));
  // Installed later, the client is bound at the next lookup.
  install_netware_client();
  // The same loaded portaddr32 answers here, so an earlier failure to find the client must not be
  // remembered.
  EXPECT_EQ(ipx_address("\\\\FS1\\QUEUE1"), (Answer{2, "0a0b0c0e:50768a040506"}));
}

TEST_F(ResolverTest, NetWareNeedsATreeSeenThroughSap) {
  HostNames hosts;
  hosts.install({});
  install_netware_client();
  std::string no_trees = kBindery;
  // Cuts the tree's whole line: the count runs from the start of the line to its newline, plus 1
  // to take the newline too. The queue and its print servers stay, so the missing tree alone
  // accounts for kind 4.
  no_trees.erase(no_trees.find("bindery|FS1|0x7802"), no_trees.find('\n', no_trees.find("0x7802")) -
                                                          no_trees.find("bindery|FS1|0x7802") + 1);
  describe_server(no_trees);
  EXPECT_EQ(ipx_address("\\\\FS1\\QUEUE1"), (Answer{4, ""}));
}

TEST_F(ResolverTest, NetWareAddressComesBeforeTheOverride) {
  HostNames hosts;
  hosts.install({});
  install_netware_client();
  describe_server(kBindery);
  // The override is written for a queue that NetWare can resolve, and the NetWare address still
  // wins.
  write(user("\\\\FS1\\QUEUE1", "10.5.5.5"));
  EXPECT_EQ(address("\\\\FS1\\QUEUE1"), (Answer{2, "0a0b0c0e:50768a040506"}));
  // QUEUE9 is not on the server, so it has no address until its own override is written; the next
  // lookup then sees that override without a reload.
  EXPECT_EQ(address("\\\\FS1\\QUEUE9"), (Answer{4, ""}));
  write(user("\\\\FS1\\QUEUE9", "10.5.5.5"));
  EXPECT_EQ(address("\\\\FS1\\QUEUE9"), (Answer{0, "10.5.5.5"}));
}

}  // namespace
}  // namespace portaddr_test
