// The resolver's text, name and registry rules on their own, from the rules
// library the deliverable is built from.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "kemaro/platform.h"
#include "netware-client.h"
#include "netware-lookup.h"
#include "netware-names.h"
#include "netware-path.h"
#include "port-text.h"
#include "registry-values.h"

namespace portaddr {
namespace {

// Checks the text, port-name, queue-path and registry rules one function at a time, mostly with
// tables of literal inputs and expected results. A loop calls the rule for each row and streams
// the input, or the syntax number, into the message, so a failure names its row. Tests that need
// double-byte text set code page 932 before their first call. The registry tests share a fixture
// that stores one value, which the reader under test then has to turn into milliseconds. The
// client tests expect a machine without a NetWare client.
TEST(IsDottedQuad, Table) {
  struct Case {
    const char* text;
    bool dotted;
  };
  const Case cases[] = {
      {"192.168.0.1", true}, {"010.000.000.005", true}, {"999.999.999.999", true}, {"1..2.3", true},
      {"...", true},         {"300.1.1.1", true},       {"1.2.3", false},        {"1.2.3.4.5", false},
      {"1234.1.1.1", false}, {"", false},               {"1.2.3.a", false},      {" 1.2.3.4", false},
      {"1.2.3.4:80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDottedQuad(c.text), c.dotted) << c.text;
  EXPECT_FALSE(IsDottedQuad(nullptr));
}

TEST(IsDottedQuad, DoubleByteDigitsAreNoDigits) {
  kemaro::platform::set_ansi_code_page(932);
  // In code page 932 the byte 0x82 leads a two-byte character, so the last group holds one
  // character that is no ASCII digit.
  EXPECT_FALSE(IsDottedQuad("1.2.3.\x82\x54"));  // a full-width digit
}

TEST(IsResolvablePortName, Table) {
  struct Case {
    const char* name;
    bool resolvable;
  };
  // A local port is "LPT" or "COM", one character of whatever kind, and a colon in fifth place, so
  // "LPT10:" and "LPT1" pass. "FILE:" is matched as a prefix, but the two product port names only
  // as whole names: "Ruxa Port 2" passes. Case is ignored, and a backslash in the name lifts these
  // exclusions.
  const Case cases[] = {
      {"LPT1:", false},      {"lpt9:", false},         {"COM1:", false},     {"com2:", false},
      {"LPTx:", false},      {"FILE:", false},         {"file:", false},     {"FILE:x", false},
      {"LPT10:", true},      {"LPT1", true},           {"COM", true},        {"NUL:", true},
      {"\\\\s\\LPT1:", true}, {"Ruxa Port", false},    {"RUXA PORT", false}, {"Velmoria Port", false},
      {"Ruxa Port 2", true}, {"\\\\x\\Ruxa Port", true}, {"IP_10.0.0.1", true}, {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsResolvablePortName(c.name), c.resolvable) << c.name;
  EXPECT_FALSE(IsResolvablePortName(nullptr));
}

TEST(IsResolvablePortName, CountsDoubleByteCharacters) {
  kemaro::platform::set_ansi_code_page(932);
  // "LPT" + one double-byte character + ":": the fifth character is the colon.
  EXPECT_FALSE(IsResolvablePortName("LPT\x95\x5C:"));
  // The double-byte character's trail byte is a backslash, yet the name has
  // none: the local-port test still applies to "LPT9:".
  EXPECT_TRUE(IsResolvablePortName("LPT\x95\x5C" "9:"));
  // The byte 0x5C is here the second half of a character, so a plain byte search would wrongly
  // report a backslash.
  EXPECT_FALSE(HasChar("A\x95\x5C", '\\'));
  // The literal is split because a hex escape takes in every hex digit that follows, and "B" is
  // one. The text is four bytes long but three characters.
  EXPECT_EQ(CharCount("A\x95\x5C" "B"), 3);
  // Character 2 is "B". It begins after one single byte and one byte pair, hence offset 3.
  EXPECT_EQ(CharOffset("A\x95\x5C" "B", 2), 3);
}

TEST(CopyText, NeverCutsADoubleByteCharacter) {
  kemaro::platform::set_ansi_code_page(932);
  char out[8];
  // A limit of 3 has room for "AB" and only half of the last character, so that character is
  // dropped whole.
  CopyText(out, "AB\x95\x5C", 3);
  EXPECT_STREQ(out, "AB");
  // The limit does not count the terminator: 4 gives four characters plus the null, five bytes in
  // all.
  CopyText(out, "ABCDEF", 4);
  EXPECT_STREQ(out, "ABCD");
}

TEST(CNetWareQueuePath, Table) {
  struct Case {
    const char* port;
    bool valid;
    bool bindery;
    const char* server;
    const char* queue;
    const char* context;
  };
  // Two parts name a bindery server and its queue. With more parts the first is the tree and the
  // containers are turned round, so "O\\OU" becomes "OU.O". In the form with a leading dot the
  // queue ends at the next dot and the rest is the context, where an empty rest stands for
  // "[Root]".
  const Case cases[] = {
      {"\\\\SRV\\QUEUE1", true, true, "SRV", "QUEUE1", ""},
      {"\\\\TREE\\O\\QUEUE1", true, false, "TREE", "QUEUE1", "O"},
      {"\\\\TREE\\O\\OU\\QUEUE", true, false, "TREE", "QUEUE", "OU.O"},
      {"\\\\TREE\\.QUEUE.OU.O", true, false, "TREE", "QUEUE", "OU.O"},
      {"\\\\TREE\\.QUEUE.", true, false, "TREE", "QUEUE", "[Root]"},
      {"\\\\TREE\\QUEUE.X", false},
      {"\\\\TREE\\.QUEUE", false},
      {"\\\\TREE\\..OU", false},
      {"\\\\\\TREE\\QUEUE", false},
      {"\\\\TREE", false},
      {"\\\\TREE\\", false},
      {"\\\\", false},
      {"\\TREE\\QUEUE", false},
      {"TREE\\QUEUE", false},
      {"\\\\TREE\\O\\\\QUEUE", false},
  };
  for (const Case& c : cases) {
    CNetWareQueuePath path;
    EXPECT_EQ(path.Parse(c.port), c.valid) << c.port;
    // The return value and the field have to agree, for accepted and rejected ports alike.
    EXPECT_EQ(path.valid, c.valid) << c.port;
    // Rows of rejected ports leave the server, queue and context pointers null, so they must not
    // reach the comparisons below.
    if (!c.valid) continue;
    EXPECT_EQ(path.bindery, c.bindery) << c.port;
    EXPECT_EQ(path.server, c.server) << c.port;
    EXPECT_EQ(path.queue, c.queue) << c.port;
    EXPECT_EQ(path.context, c.context) << c.port;
  }
}

TEST(ComposeName, Table) {
  struct Case {
    const char* name;
    const char* context;
    const char* composed;
  };
  // Each trailing dot of the name removes one leading part of the context. "JDOE.." drops PRINT
  // and SALES from "PRINT.SALES.ACME" and leaves "JDOE.ACME". Surplus dots do no harm, and
  // "[Root]" or an empty context adds nothing.
  const Case cases[] = {
      {"JDOE", "SALES.ACME", "JDOE.SALES.ACME"},
      {"JDOE.", "PRINT.SALES.ACME", "JDOE.SALES.ACME"},
      {".", "PRINT.SALES.ACME", ".SALES.ACME"},
      {"JDOE..", "PRINT.SALES.ACME", "JDOE.ACME"},
      {"JDOE...", "PRINT.SALES.ACME", "JDOE"},
      {"JDOE....", "PRINT.SALES.ACME", "JDOE"},
      {"JDOE", "[Root]", "JDOE"},
      {"JDOE.", "", "JDOE"},
  };
  for (const Case& c : cases) EXPECT_EQ(ComposeName(c.name, c.context), c.composed) << c.name << " / " << c.context;
}

TEST(NetAddress, TextAndFilter) {
  // The first four bytes become the part before the colon and the next six the part after it. The
  // last two do not appear in the text.
  const nuint8 value[12] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0A, 0x6E, 0x51, 0x01, 0x02, 0x03, 0x80, 0x60};
  CStringA text = FormatNetAddress(value);
  EXPECT_EQ(text, "0a0b0c0d:0a6e51010203");
  EXPECT_TRUE(PassesOuiFilter(text));
  // The accepted prefix after the colon is in upper case here, whereas FormatNetAddress writes
  // lower case.
  EXPECT_TRUE(PassesOuiFilter("00000001:50768A000001"));
  EXPECT_FALSE(PassesOuiFilter("00000001:00005e000001"));
  EXPECT_FALSE(PassesOuiFilter("short"));
}

TEST(AttributeValueText, BySyntax) {
  nuint8 yes = 1;
  // The number is above the signed 32-bit maximum, so a signed conversion would print it as
  // negative.
  nuint32 number = 4000000000u;
  nuint8 bytes[] = {0xAB, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  // The length is 3, yet the expected text shows only the first data byte.
  Octet_String_T octets{3, bytes};
  Net_Address_T address{0, 10, bytes};
  // It shares the ten-byte buffer but declares two bytes. The expected zeros show that bytes
  // beyond the declared length are not printed.
  Net_Address_T short_address{1, 2, bytes};
  char mail[] = "a@b", volume[] = "SYS", path_text[] = "PUBLIC", server[] = "FS1", name[] = "PS1";
  EMail_Address_T email{2, mail};
  Path_T path{4, volume, path_text};
  Replica_Pointer_T replica{server, 1, 2, 3, {}};
  char entry_rights[] = "[Entry Rights]", sms_rights[] = "[SMS Rights]", status[] = "Status", subject[] = "ADMIN";
  // The rights letters depend on the attribute name as well as on the bits, so each of the three
  // kinds of name has its own mask and expected letters.
  Object_ACL_T entry_acl{entry_rights, subject, 0x1F}, sms_acl{sms_rights, subject, 0x21}, status_acl{status, subject, 0x2C};
  char line[] = "x";
  pnstr8 postal[6] = {line, line, line, line, line, line};
  // The expected 0x50 is the code of "P": only the first character of the name is printed, as a
  // number.
  Typed_Name_T typed{name, 5, 6};
  Hold_T hold{7, name};
  Back_Link_T link{9, name};
  char telephone[] = "555";
  Fax_Number_T fax{telephone, {}};
  Ci_List_T list{nullptr, name};
  char text[] = "QUEUE1";

  struct Case {
    nuint32 syntax;
    const void* value;
    size_t size;
    const char* text;
  };
  // The size matters too: three bytes of "QUEUE1" give "QUE", and an integer of two bytes gives an
  // empty text. The octet list needs no value at all, since its text is fixed.
  const Case cases[] = {
      {SYN_BOOLEAN, &yes, 1, "TRUE"},
      {SYN_INTEGER, &number, 4, "4000000000"},
      {SYN_COUNTER, &number, 4, "4000000000"},
      {SYN_INTERVAL, &number, 4, "4000000000"},
      {SYN_OCTET_STRING, &octets, sizeof octets, "Length: 0x3, Data: 0xab"},
      {SYN_NET_ADDRESS, &address, sizeof address,
       "Address Type:0, Address Length:10, Address:AB010203:040506070809"},
      {SYN_NET_ADDRESS, &short_address, sizeof short_address,
       "Address Type:1, Address Length:2, Address:AB010000:000000000000"},
      {SYN_OCTET_LIST, nullptr, 0, "Because the syntax SYN_OCTET_LIST is a linked list, it is not shown here"},
      {SYN_EMAIL_ADDRESS, &email, sizeof email, "2, a@b"},
      {SYN_BACK_LINK, &link, sizeof link, "9, PS1"},
      {SYN_PATH, &path, sizeof path, "Name Space Type: 4, SYS:PUBLIC"},
      {SYN_REPLICA_POINTER, &replica, sizeof replica,
       "serverName: FS1, replicaType: 1, replicaNumber: 2, count: 3, Replica_Pointer_T.Net_Address_T not shown"},
      {SYN_OBJECT_ACL, &entry_acl, sizeof entry_acl, "[Entry Rights] [BADRS] ADMIN"},
      {SYN_OBJECT_ACL, &sms_acl, sizeof sms_acl, "[SMS Rights] [SA] ADMIN"},
      {SYN_OBJECT_ACL, &status_acl, sizeof status_acl, "Status [WAS] ADMIN"},
      {SYN_PO_ADDRESS, postal, sizeof postal, "x, x, x, x, x, x"},
      {SYN_TIMESTAMP, &number, 4, ""},
      {SYN_STREAM, &number, 4, ""},
      {SYN_TIME, &number, 4, ""},
      {SYN_TYPED_NAME, &typed, sizeof typed, "0x50, 0x5, 0x6"},
      {SYN_HOLD, &hold, sizeof hold, "PS1, 7"},
      {SYN_FAX_NUMBER, &fax, sizeof fax, "555"},
      {SYN_CI_LIST, &list, sizeof list, "PS1"},
      {SYN_DIST_NAME, text, sizeof text, "QUEUE1"},
      {SYN_CLASS_NAME, text, 3, "QUE"},
      {0, text, sizeof text, "Unrecognized Sytax"},
      {28, text, sizeof text, "Unrecognized Sytax"},
      {SYN_INTEGER, &number, 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AttributeValueText(c.syntax, c.value, c.size), c.text) << c.syntax;
}

TEST(GetNetWareAddressFromPort, Results) {
  InitNetWareClientLock();
  // The old text shows that a failing call clears the result.
  CStringA address("stale");
  EXPECT_EQ(GetNetWareAddressFromPort(nullptr, address), -3);
  EXPECT_EQ(address, "");
  EXPECT_EQ(GetNetWareAddressFromPort("", address), -3);
  EXPECT_EQ(GetNetWareAddressFromPort("\\\\TREE\\QUEUE.X", address), -4);
  // This path parses as a bindery queue, so the -4 comes from the absent client and not from the
  // parser as in the call before.
  EXPECT_EQ(GetNetWareAddressFromPort("\\\\SRV\\QUEUE", address), -4) << "no client on this machine";
  FreeNetWareClient();
}

TEST(CNetWareClient, AnUnboundClientAnswersMinusOne) {
  CNetWareClient client;
  EXPECT_FALSE(client.bound());
  EXPECT_EQ(client.NWCallsInit(nullptr, nullptr), static_cast<NWCCODE>(-1));
  NWDSContextHandle context = 0;
  EXPECT_EQ(client.NWDSCreateContextHandle(&context), -1);
  // Starting from 0 proves that the failing load sets the error code itself.
  DWORD error = 0;
  EXPECT_FALSE(LoadNetWareClient(client, error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

class AddrResSeconds : public ::testing::Test {
 protected:
  // Creating a key below HKEY_LOCAL_MACHINE normally takes administrator rights.
  void SetUp() override { kemaro::platform::set_administrator(true); }
  // Type and size are passed on unchecked, so a test can store a value whose size does not fit its
  // type. The function returns void because ASSERT_EQ leaves it with a plain return.
  void set(DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAddrResKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "GetIPAddress Timeout", 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }
};

TEST_F(AddrResSeconds, SecondsBecomeMilliseconds) {
  // The default is already in milliseconds and comes back unchanged. Only a stored value is
  // multiplied by 1000.
  EXPECT_EQ(ReadAddrResSeconds("GetIPAddress Timeout", 5000), 5000u) << "no key";
  DWORD two = 2;
  set(REG_DWORD, &two, 4);
  EXPECT_EQ(ReadAddrResSeconds("GetIPAddress Timeout", 5000), 2000u);
  // A stored zero is a real setting and must not fall back to the default.
  DWORD zero = 0;
  set(REG_DWORD, &zero, 4);
  EXPECT_EQ(ReadAddrResSeconds("GetIPAddress Timeout", 5000), 0u);
  // Times 1000 this exceeds 32 bits. The result stops one below INFINITE, which Windows waits
  // would take as no timeout.
  DWORD huge = 0xFFFFFFF0u;
  set(REG_DWORD, &huge, 4);
  EXPECT_EQ(ReadAddrResSeconds("GetIPAddress Timeout", 5000), INFINITE - 1) << "no wrap-around";
}

TEST_F(AddrResSeconds, OtherTypesLeaveTheDefault) {
  set(REG_SZ, "2", 2);
  EXPECT_EQ(ReadAddrResSeconds("GetIPAddress Timeout", 5000), 5000u);
  WORD two = 2;
  set(REG_DWORD, &two, 2);
  // The default differs from the one used above, so the result must come from this call's own
  // argument.
  EXPECT_EQ(ReadAddrResSeconds("GetIPAddress Timeout", 3000), 3000u) << "a 2-byte REG_DWORD";
}

}  // namespace
}  // namespace portaddr
