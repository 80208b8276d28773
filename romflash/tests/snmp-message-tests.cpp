// The SNMP datagrams of discovery: the request's bytes, the reply decoder's
// bounds, and the splitting of a description into name and version.
#include <gtest/gtest.h>

#include "fake-snmp-agent.h"
#include "snmp-discovery.h"

using namespace romflash;
using romflash::testing::snmp_response;

namespace {

// A BER integer: tag 2, length 4, then 0x12345678, the request id the decoder must hand back.
const std::string kId = std::string("\x02\x04\x12\x34\x56\x78", 6);

// Builds a BER octet string. Lengths below 0x80 take one byte; longer ones get the 0x81 prefix and
// one length byte, so 200 becomes 04 81 c8. This holds up to 255.
std::string value(size_t n, char fill) {
  std::string v = "\x04";
  if (n < 0x80) {
    v += static_cast<char>(n);
  } else {
    v += '\x81';
    v += static_cast<char>(n);
  }
  return v + std::string(n, fill);
}

TEST(RomflashSnmpMessage, GetRequestForSysDescr) {
  std::string d = BuildSnmpGetRequest(nullptr, 0x12345678);
  // The explicit sizes are needed because the bytes contain zeros. 7 + 6 + 31 = 44 bytes, which is
  // the outer length 0x2a (42) plus its two header bytes.
  const std::string expected = std::string("\x30\x2a\x02\x01\x00\x04\x06", 7) + "public" +
                               std::string("\xa0\x1d\x02\x04\x12\x34\x56\x78\x02\x01\x00\x02\x01\x00\x30\x0f\x30\x0d"
                                           "\x06\x08\x2b\x06\x01\x02\x01\x01\x01\x00\x06\x01\x00",
                                           31);
  EXPECT_EQ(d, expected);
  // Null stands for "public", but an empty community is sent as empty: 44 - 6 = 38 bytes. The next
  // line shows that 50 characters are cut to 32.
  EXPECT_EQ(BuildSnmpGetRequest("", 1).size(), 38u);
  EXPECT_EQ(BuildSnmpGetRequest(std::string(50, 'c').c_str(), 1).size(), 38u + 32u);
}

TEST(RomflashSnmpMessage, ResponseDecoding) {
  struct Case {
    const char* name;
    std::string datagram;
    bool text;
    std::string expected;
  };
  std::string good = snmp_response(kId, 0, value(10, 'a'));
  std::string overrun = good;
  // The datagram ends with the length byte and ten characters, so the length is 11 from the end;
  // 40 claims 30 bytes more than there are.
  overrun[overrun.size() - 11] = 40;  // value length past the end
  std::string not_response = good;
  // Skips the outer header (2), the version (3) and the community with its header (2 + 6) to reach
  // the PDU tag at offset 13.
  not_response[2 + 3 + 8] = '\xa0';   // a GetRequest, not a GetResponse
  const Case cases[] = {
      {"short value", good, true, std::string(10, 'a')},
      {"200-byte value in the 0x81 form", snmp_response(kId, 0, value(200, 'b')), true, std::string(200, 'b')},
      {"noSuchName", snmp_response(kId, 2, value(10, 'a')), false, ""},
      {"value past the end", overrun, false, ""},
      {"not a GetResponse", not_response, false, ""},
      {"cut in the middle", good.substr(0, 20), false, ""},
      {"empty", "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t id = 0;
    char* text = nullptr;
    // Malformed datagrams return kSnmpOk as well; a text that stays null is the sign that nothing
    // usable was found.
    EXPECT_EQ(ParseSnmpResponse(reinterpret_cast<const BYTE*>(c.datagram.data()), static_cast<int>(c.datagram.size()),
                                &id, &text),
              kSnmpOk);
    EXPECT_EQ(text != nullptr, c.text);
    if (text) {
      EXPECT_EQ(std::string(text), c.expected);
      EXPECT_EQ(id, 0x12345678);
      // The decoder allocates the text on the process heap and the caller frees it.
      HeapFree(GetProcessHeap(), 0, text);
    }
  }
}

TEST(RomflashSnmpMessage, NameAndVersionFromTheDescription) {
  struct Case {
    std::string descr;
    int row;
    std::string name, version;
  };
  const std::string example = "Vosk Laser Printer 4800qx;ESS 01.10.02,IOT 2.05,NIC 3.01";
  // Row 0 selects the ESS version, row 1 the IOT one and row 4 the NIC one. The name loses its
  // outer spaces, and text after the closing parenthesis is dropped.
  const Case cases[] = {
      {example, 0, "Vosk Laser Printer 4800qx", "01.10.02"},
      {example, 1, "Vosk Laser Printer 4800qx", "2.05"},
      {example, 4, "Vosk Laser Printer 4800qx", "3.01"},
      {example, 2, "Vosk Laser Printer 4800qx", ""},  // no component for this row
      {" Vosk 5000 (ESS 1.2, NIC 7.0) extra", 4, "Vosk 5000", "7.0"},
      {"Vosk 5000 (IOT 3.3", 1, "Vosk 5000 (IOT 3.3", ""},  // no ")": the whole text
      {"Plain printer", 0, "Plain printer", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descr);
    std::string name, version;
    ParsePrinterInfo(c.descr, c.row, &name, &version);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(version, c.version);
  }
  EXPECT_EQ(NormalizeSysDescr(example), "Vosk Laser Printer 4800qx(Controller 01.10.02,Engine 2.05,Net 3.01)");
  // Just the component inside the parentheses is renamed; the same letters in the name stay.
  EXPECT_EQ(NormalizeSysDescr("NIC box (NIC 1)"), "NIC box (Net 1)");
}

TEST(RomflashSnmpMessage, ModelNamesOfTheMdlKey) {
  // Blank entries, here the second and the one after the last comma, produce no node, and names
  // are trimmed.
  ModelNameNode* list = BuildModelNameList(" Vosk 4800qx, ,Vosk 5000 ,");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->name, "Vosk 4800qx");
  ASSERT_NE(list->next, nullptr);
  EXPECT_STREQ(list->next->name, "Vosk 5000");
  EXPECT_EQ(list->next->next, nullptr);
  FreeModelNameList(list);
  // A null array is accepted and the count comes back unchanged.
  EXPECT_EQ(FreePrinterInfoArray(nullptr, 3), 3);
}

}  // namespace
