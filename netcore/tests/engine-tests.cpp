// The request engine against agents on loopback: gets, walks, discovery,
// time-outs and resends, and the replies that must not count.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "data-table.h"
#include "fake-agent.h"
#include "kemaro/testing.h"
#include "requests.h"

namespace netcore {
namespace {

using namespace NPmcResult;
using testing::FakeAgent;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The interfaces are given back with release() and not deleted. One overload per interface lets a
// single deleter serve all the pointer types below.
struct ReleaseGet {
  void operator()(IPmcGetData* g) const { g->release(); }
  void operator()(IPmcFindDeviceSnmp* f) const { f->release(); }
  void operator()(IPmcDataTable* t) const { t->release(); }
  void operator()(IPmcValue* v) const { v->release(); }
  void operator()(IPmcString* s) const { s->release(); }
};
using GetPtr = std::unique_ptr<IPmcGetData, ReleaseGet>;
using FindPtr = std::unique_ptr<IPmcFindDeviceSnmp, ReleaseGet>;
using TablePtr = std::unique_ptr<IPmcDataTable, ReleaseGet>;
using ValueRef = std::unique_ptr<IPmcValue, ReleaseGet>;

const Oid sys_name{1, 3, 6, 1, 2, 1, 1, 5, 0};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed init is
// recorded and the test goes on.
GetPtr get_for(const FakeAgent& agent, uint32_t timeout_ms = 1000, uint32_t retries = 0) {
  GetPtr get(create_get_data(nullptr));
  EXPECT_EQ(get->init("127.0.0.1", IPmcNetworkAddress::eIp, agent.port(), timeout_ms, retries, 0), eSuccess);
  return get;
}

// The name is added without its final 0 and with true as the second argument; the request the
// agent saw must carry the full sys_name, ending in 0.
TEST(GetData, ReadsAScalarAsItsInstanceZero) {
  FakeAgent agent;
  agent.set_handler(FakeAgent::serve({{sys_name, testing::string_binding(sys_name, "PRINTER-7")}}));
  GetPtr get = get_for(agent);
  ASSERT_EQ(get->add_oid_string("1.3.6.1.2.1.1.5", true), eSuccess);
  char text[256];
  ASSERT_EQ(get->get_string(text), eSuccess);
  EXPECT_STREQ(text, "PRINTER-7");
  ASSERT_EQ(agent.requests().size(), 1u);
  EXPECT_EQ(agent.requests()[0].community, "public");
  EXPECT_EQ(agent.requests()[0].pdu_type, ber::get_request);
  EXPECT_EQ(agent.requests()[0].bindings[0].name, sys_name);
}

// get_string is given no size, so the limit of 256 has to be its own. The text of 300 is cut to
// 255 characters and a terminator.
TEST(GetData, LongStringsNeverPassThe256Bytes) {
  FakeAgent agent;
  std::string long_text(300, 'n');
  agent.set_handler(FakeAgent::serve({{sys_name, testing::string_binding(sys_name, long_text)}}));
  GetPtr get = get_for(agent);
  get->add_oid_string("1.3.6.1.2.1.1.5.0", false);
  char text[260];
  // The buffer is four bytes longer than allowed and filled with '#', so a write past index 255
  // would show in the loop at the end.
  std::memset(text, '#', sizeof text);
  ASSERT_EQ(get->get_string(text), eSuccess);
  EXPECT_EQ(std::strlen(text), 255u);
  for (size_t i = 256; i < sizeof text; ++i) EXPECT_EQ(text[i], '#') << i;
}

// The objects are added as 2 and then 1, against their numeric order, so a result sorted by name
// would swap the two values.
TEST(GetData, IntegersInTheOrderAdded) {
  FakeAgent agent;
  Oid a{1, 3, 6, 1, 4, 1, 55317, 1, 0}, b{1, 3, 6, 1, 4, 1, 55317, 2, 0};
  agent.set_handler(FakeAgent::serve({{a, testing::integer_binding(a, -7)}, {b, testing::integer_binding(b, 131072)}}));
  GetPtr get = get_for(agent);
  get->add_oid_string("1.3.6.1.4.1.55317.2.0", false);
  get->add_oid_string("1.3.6.1.4.1.55317.1.0", false);
  int32_t values[2] = {};
  ASSERT_EQ(get->get_integers(values, 2), eSuccess);
  EXPECT_EQ(values[0], 131072);
  EXPECT_EQ(values[1], -7);
  // The count has to agree with the number of objects added: 3 is refused for two objects, and so
  // is get_integer, which stands for exactly one.
  EXPECT_EQ(get->get_integers(values, 3), eInvalidArgument);
  int32_t one = 0;
  EXPECT_EQ(get->get_integer(&one), eInvalidArgument) << "two objects are added";
}

// The agent serves no objects, so it answers with an error status. That status must come back as
// the result, not as a time-out or a malformed reply.
TEST(GetData, AgentErrorStatusPassesOn) {
  FakeAgent agent;
  agent.set_handler(FakeAgent::serve({}));
  GetPtr get = get_for(agent);
  get->add_oid_string("1.3.6.1.2.1.1.5", true);
  int32_t value = 0;
  EXPECT_EQ(get->get_integer(&value), eSnmpNoSuchName);
}

// Two resends at 150 ms make three waits, 450 ms in all. The bound is 440 ms because remaining_ms
// rounds down and each wait may end slightly early.
TEST(GetData, SilentAgentTimesOutAfterTheResends) {
  FakeAgent agent;  // never answers
  GetPtr get = get_for(agent, 150, 2);
  get->add_oid_string("1.3.6.1.2.1.1.5", true);
  char text[256];
  auto start = Clock::now();
  EXPECT_EQ(get->get_string(text), eTimeout);
  EXPECT_GE(Clock::now() - start, 440ms);
  auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 3u) << "sent once and resent twice";
  EXPECT_EQ(requests[0].request_id, requests[2].request_id) << "a resend is the same request";
  // The next request has an id of its own.
  get->get_string(text);
  // requests is a copy made before the second call, so its first entry still belongs to the first
  // call while back() is the newest request.
  EXPECT_NE(agent.requests().back().request_id, requests[0].request_id);
}

// Three datagrams that must not count are sent ahead of the right one, each with its own text
// where it has one, so accepting one too early shows up in the final comparison.
TEST(GetData, RepliesThatDoNotMatchAreIgnored) {
  FakeAgent agent;
  agent.set_handler([](FakeAgent& a, const SnmpMessage& request, const sockaddr_in& from) {
    SnmpMessage wrong_id = request;
    // Only the id differs here; sender, type and version would all match.
    wrong_id.request_id = request.request_id + 1;
    a.send(from, testing::response_to(wrong_id, {testing::string_binding(sys_name, "wrong id")}));
    a.send_from_other_port(from, testing::response_to(request, {testing::string_binding(sys_name, "wrong port")}));
    SnmpMessage as_request = request;  // a request, not a response, with the right id
    std::vector<uint8_t> echoed;
    // Comes from the right port with the right id, so the PDU type is the one thing that rules it
    // out.
    encode_request(ber::get_request, "public", request.request_id, {sys_name}, echoed);
    a.send(from, echoed);
    a.send(from, testing::response_to(request, {testing::string_binding(sys_name, "the answer")}));
  });
  GetPtr get = get_for(agent);
  get->add_oid_string("1.3.6.1.2.1.1.5", true);
  char text[256];
  ASSERT_EQ(get->get_string(text), eSuccess);
  EXPECT_STREQ(text, "the answer");
}

// The reply is well formed and has the right id, but its port is not the agent's. The result is
// eTimeout and not eMalformedReply, since strangers' datagrams leave no mark in exchange.
TEST(GetData, OnlyWrongPortRepliesMeanTimeout) {
  FakeAgent agent;
  agent.set_handler([](FakeAgent& a, const SnmpMessage& request, const sockaddr_in& from) {
    a.send_from_other_port(from, testing::response_to(request, {testing::string_binding(sys_name, "x")}));
  });
  GetPtr get = get_for(agent, 200, 0);
  get->add_oid_string("1.3.6.1.2.1.1.5", true);
  char text[256];
  EXPECT_EQ(get->get_string(text), eTimeout);
}

// The cases fail at different depths. Garbage and a cut datagram are refused in the header, so the
// engine waits out the 200 ms; a bad body ends the exchange at once; the last two decode and are
// refused only when the value is read.
TEST(GetData, MalformedRepliesGiveAnErrorCode) {
  struct Case {
    const char* name;
    std::function<ber::Bytes(const SnmpMessage&)> reply;
    ECode result;
  };
  const Case cases[] = {
      {"garbage", [](const SnmpMessage&) { return ber::Bytes{0x30, 0x50, 0x02, 0x01}; }, eMalformedReply},
      {"truncated",
       [](const SnmpMessage& r) {
         ber::Bytes whole = testing::response_to(r, {testing::string_binding(sys_name, "abc")});
         // The outer length now claims three octets more than arrived, so decoding already stops
         // at the first element.
         whole.resize(whole.size() - 3);
         return whole;
       },
       eMalformedReply},
      {"lying value length",
       [](const SnmpMessage& r) {
         ber::Bytes whole = testing::response_to(r, {testing::string_binding(sys_name, "abc")});
         // The reply ends with the length octet 3 and "abc", so the fourth octet from the end is
         // that length. 0x7F makes it claim 127 octets where three are left.
         whole[whole.size() - 4] = 0x7F;
         return whole;
       },
       eMalformedReply},
      {"integer of nine bytes",
       [](const SnmpMessage& r) {
         // Nine octets with true lengths all round: decode_message accepts them, and it is reading
         // them as an integer that has to fail.
         return testing::response_to(r, {VarBind{sys_name, ber::integer, ber::Bytes(9, 0x01)}});
       },
       eMalformedReply},
      {"no bindings", [](const SnmpMessage& r) { return testing::response_to(r, {}); }, eMalformedReply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAgent agent;
    auto make_reply = c.reply;
    agent.set_handler([make_reply](FakeAgent& a, const SnmpMessage& request, const sockaddr_in& from) {
      a.send(from, make_reply(request));
    });
    GetPtr get = get_for(agent, 200, 0);
    get->add_oid_string("1.3.6.1.2.1.1.5", true);
    int32_t value = 0;
    EXPECT_EQ(get->get_integer(&value), c.result);
  }
}

// Set before init and still in force afterwards: the request that reaches the agent has to carry
// it.
TEST(GetData, CommunityIsASetting) {
  FakeAgent agent;
  agent.set_handler(FakeAgent::serve({{sys_name, testing::string_binding(sys_name, "x")}}));
  GetPtr get(create_get_data(nullptr));
  ASSERT_EQ(get->set_community("kemaro-private"), eSuccess);
  ASSERT_EQ(get->init("127.0.0.1", IPmcNetworkAddress::eIp, agent.port(), 500, 0, 0), eSuccess);
  get->add_oid_string("1.3.6.1.2.1.1.5", true);
  char text[256];
  ASSERT_EQ(get->get_string(text), eSuccess);
  EXPECT_EQ(agent.requests()[0].community, "kemaro-private");
  EXPECT_EQ(get->set_community(nullptr), eInvalidArgument);
  // One character over the limit of 255 that check_community allows.
  EXPECT_EQ(get->set_community(std::string(256, 'c').c_str()), eInvalidArgument);
}

// Goes through the refusals one by one; none of them needs an agent to answer.
TEST(GetData, ArgumentsAndAddressForms) {
  GetPtr get(create_get_data(nullptr));
  char text[256];
  int32_t value;
  EXPECT_EQ(get->add_oid_string("1.3.6.1.2.1.1.5", true), eSuccess);
  // An object has been added, so the code can only be about the missing init; it is the one
  // exchange returns when no socket is open.
  EXPECT_EQ(get->get_string(text), eEmptyObjectId) << "before init";
  struct Case {
    const char* address;
    IPmcNetworkAddress::EProtocol protocol;
    ECode result;
  };
  // Each address form is tried under both protocols. The IPX text under eIpx passes the address
  // check and fails only when the socket is opened, hence eSocket and not eInvalidArgument.
  const Case cases[] = {
      {"127.0.0.1", IPmcNetworkAddress::eIp, eSuccess},
      {"127.0.0.256", IPmcNetworkAddress::eIp, eInvalidArgument},
      {"127.0.0.1x", IPmcNetworkAddress::eIp, eInvalidArgument},
      {"0000abcd:00a0c9123456", IPmcNetworkAddress::eIp, eInvalidArgument},
      {"127.0.0.1", IPmcNetworkAddress::eIpx, eInvalidArgument},
      {"0000abcd:00a0c9123456", IPmcNetworkAddress::eIpx, eSocket},  // no IPX on this machine
      {nullptr, IPmcNetworkAddress::eIp, eInvalidArgument},
      {"127.0.0.1", static_cast<IPmcNetworkAddress::EProtocol>(3), eInvalidArgument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "(null)");
    // A new object for each case, so an earlier successful init cannot hide a later failure.
    GetPtr fresh(create_get_data(nullptr));
    EXPECT_EQ(fresh->init(c.address, c.protocol, 36879, 100, 0, 0), c.result);
  }
  // Empty text has a code of its own, apart from malformed text such as "1.3..6" or a first arc of
  // 7.
  EXPECT_EQ(get->add_oid_string("", false), eEmptyObjectId);
  EXPECT_EQ(get->add_oid_string("1.3..6", false), eInvalidArgument);
  EXPECT_EQ(get->add_oid_string("7.1", false), eInvalidArgument);
  EXPECT_EQ(get->add_oid_string(nullptr, false), eInvalidArgument);
  EXPECT_EQ(get->get_string(nullptr), eInvalidArgument);
  EXPECT_EQ(get->get_integer(nullptr), eInvalidArgument);
  EXPECT_EQ(get->get_data(nullptr, "1.3"), eInvalidArgument);
  (void)value;
}

// A table of three columns and four rows, with the third column missing
// in row 3, then an object after the table.
std::map<Oid, VarBind> printer_table() {
  // A map ordered by name, which for arcs compared number by number is also the order in which
  // GetNext moves through an agent.
  std::map<Oid, VarBind> objects;
  Oid entry{1, 3, 6, 1, 2, 1, 43, 8, 2, 1};
  for (uint32_t row = 1; row <= 4; ++row) {
    // Names are entry, column, 1, row: column 13 in row 1 is 1.3.6.1.2.1.43.8.2.1.13.1.1. Column
    // comes before row, so all rows of one column lie next to each other.
    auto name = [&](uint32_t column) {
      Oid n = entry;
      n.push_back(column);
      n.push_back(1);
      n.push_back(row);
      return n;
    };
    // row + 3 keeps the value different from the row number: rows 1 to 4 hold 4 to 7.
    objects[name(2)] = testing::integer_binding(name(2), static_cast<int32_t>(row + 3));
    objects[name(13)] = testing::string_binding(name(13), "Tray " + std::to_string(row));
    if (row != 3) objects[name(21)] = testing::string_binding(name(21), "plain");
  }
  // 43.9 sorts behind all of 43.8, so a step past the last cell lands on a real object and the
  // walk has to notice that it has left the column.
  Oid after{1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 2, 1, 1};
  objects[after] = testing::integer_binding(after, 99);
  return objects;
}

// The three lists run in parallel: one index means the same column in each.
struct Row {
  std::vector<std::string> texts;
  std::vector<uint32_t> types;
  std::vector<std::string> names;
};

// Copies everything out, so the rows outlive the table's objects. Each name and value from
// next_column is released here, while the item and its row are used in place.
std::vector<Row> read_rows(IPmcDataTable& table) {
  std::vector<Row> rows;
  // The position from begin is moved by next and handed back with end; at returns null once it is
  // past the last item, which ends the loop.
  auto position = table.begin(nullptr);
  while (IPmcTableItem* item = table.at(position)) {
    Row row;
    IPmcVarBindRow* columns = item->as_row();
    IPmcObjectId* name = nullptr;
    IPmcValue* value = nullptr;
    while (columns->next_column(&name, &value) == eSuccess) {
      IPmcString* text = value->as_string(nullptr);
      // A value without text still adds an empty string, otherwise texts would fall out of step
      // with types and names.
      row.texts.push_back(text && text->text() ? text->text() : "");
      if (text) text->release();
      row.types.push_back(value->type());
      row.names.push_back(name->text());
      value->release();
      name->release();
    }
    rows.push_back(row);
    table.next(position);
  }
  table.end(position);
  return rows;
}

// The second argument of get_data names the column that decides where the walk stops. A hole in
// another column neither ends the walk nor shortens the row.
TEST(GetData, WalkEndsAtTheEndOfTheFirstColumn) {
  FakeAgent agent;
  agent.set_handler(FakeAgent::serve(printer_table()));
  GetPtr get = get_for(agent);
  for (const char* column : {"1.3.6.1.2.1.43.8.2.1.2", "1.3.6.1.2.1.43.8.2.1.13", "1.3.6.1.2.1.43.8.2.1.21"})
    ASSERT_EQ(get->add_oid_string(column, false), eSuccess);
  TablePtr table(new DataTable);
  ASSERT_EQ(get->get_data(table.get(), "1.3.6.1.2.1.43.8.2.1.2"), eSuccess);
  auto rows = read_rows(*table);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].texts, (std::vector<std::string>{"4", "Tray 1", "plain"}));
  EXPECT_EQ(rows[0].names[1], "1.3.6.1.2.1.43.8.2.1.13.1.1");
  // The agent's next object for this column belongs to row 4, so using it unchecked would put row
  // 4's value in row 3.
  EXPECT_EQ(rows[2].types[2], uint32_t{IPmcValue::eTagNull}) << "row 3 has no media type";
  EXPECT_EQ(rows[3].texts, (std::vector<std::string>{"7", "Tray 4", "plain"}));
  EXPECT_EQ(agent.requests().size(), 5u) << "four rows and the answer that leaves the column";
}

// Both cases must succeed with no rows, though they get there differently: in the first nothing
// follows the name, in the second the agent answers with an object from another table.
TEST(GetData, WalkOfATableTheAgentLacksIsEmpty) {
  FakeAgent agent;
  agent.set_handler(FakeAgent::serve(printer_table()));
  GetPtr get = get_for(agent);
  get->add_oid_string("1.3.6.1.2.1.43.13.4.1.9", false);  // after the last object: end of the view
  TablePtr table(new DataTable);
  ASSERT_EQ(get->get_data(table.get(), "1.3.6.1.2.1.43.13.4.1.9"), eSuccess);
  EXPECT_EQ(table->at(table->begin(nullptr)), nullptr);
  GetPtr other = get_for(agent);
  other->add_oid_string("1.3.6.1.2.1.25.3.2.1.1", false);  // before the printer table
  TablePtr none(new DataTable);
  ASSERT_EQ(other->get_data(none.get(), "1.3.6.1.2.1.25.3.2.1.1"), eSuccess);
  EXPECT_EQ(none->size(), 0u);
}

// The first answer is a valid row; the second repeats it. Without the check on order the walk
// would collect the same row again and again up to walk_row_limit.
TEST(GetData, WalkThatDoesNotMoveForwardFails) {
  FakeAgent agent;
  Oid column{1, 3, 6, 1, 2, 1, 25, 2, 3, 1, 1};
  agent.set_handler([column](FakeAgent& a, const SnmpMessage& request, const sockaddr_in& from) {
    Oid same = column;
    same.push_back(1);  // always the first row
    a.send(from, testing::response_to(request, {testing::integer_binding(same, 1)}));
  });
  GetPtr get = get_for(agent);
  get->add_oid_string("1.3.6.1.2.1.25.2.3.1.1", false);
  TablePtr table(new DataTable);
  EXPECT_EQ(get->get_data(table.get(), "1.3.6.1.2.1.25.2.3.1.1"), eWalkOutOfOrder);
}

// Four datagrams answer one request: two from one port, one from another port and one with a
// foreign id. Two rows must remain, since a sender is address and port together.
TEST(FindDevice, CollectsEveryReplyOncePerSender) {
  FakeAgent agent;
  Oid object_id{1, 3, 6, 1, 2, 1, 1, 2, 0};
  agent.set_handler([object_id](FakeAgent& a, const SnmpMessage& request, const sockaddr_in& from) {
    VarBind answer{object_id, ber::object_id, {}};
    // A binding holds bare content octets, so the identifier is encoded without tag and length,
    // which the response builder adds.
    ber::encode_oid(std::vector<uint32_t>{1, 3, 6, 1, 4, 1, 55108, 10898, 10, 1}, answer.value);
    a.send(from, testing::response_to(request, {answer}));
    a.send(from, testing::response_to(request, {answer}));  // the same sender twice
    a.send_from_other_port(from, testing::response_to(request, {answer}));  // a second sender
    SnmpMessage stale = request;
    // Flipping bits with a mask other than 0 is certain to give a different id.
    stale.request_id ^= 0x5555;
    a.send(from, testing::response_to(stale, {answer}));
  });
  FindPtr find(create_find_device(nullptr));
  ASSERT_EQ(find->init("127.0.0.1", IPmcNetworkAddress::eIp, agent.port(), 300, 0, 0), eSuccess);
  ASSERT_EQ(find->add_oid_string("1.3.6.1.2.1.1.2"), eSuccess);
  IPmcDataTable* replies = nullptr;
  auto start = Clock::now();
  ASSERT_EQ(find->send_broad_cast(&replies), eSuccess);
  // The replies arrive early, yet the call must last for the whole time-out, because more senders
  // could still answer. The bound is 10 ms below the 300 ms for rounding.
  EXPECT_GE(Clock::now() - start, 290ms) << "replies are collected until the time-out";
  // Takes ownership at once, so the table is released even when a later ASSERT leaves the test.
  TablePtr owner(replies);
  ASSERT_EQ(replies->size(), 2u);
  auto position = replies->begin(nullptr);
  IPmcSnmpResponse* first = replies->at(position)->as_response();
  ASSERT_NE(first, nullptr);
  IPmcString* address = first->source()->address_value()->address_text();
  EXPECT_STREQ(address->text(), "127.0.0.1");
  IPmcValue* value = nullptr;
  // The name is not wanted here, and null is accepted in its place.
  ASSERT_EQ(first->bindings()->next_column(nullptr, &value), eSuccess);
  IPmcString* text = value->as_string(nullptr);
  EXPECT_STREQ(text->text(), "1.3.6.1.4.1.55108.10898.10.1");
  text->release();
  value->release();
  // Two steps lead past both rows, so at has to return null.
  replies->next(position);
  replies->next(position);
  EXPECT_EQ(replies->at(position), nullptr);
}

// Silence is a normal outcome of a search, so it gives eSuccess and an empty table, where a single
// get reports eTimeout. A missing object is still an error, found before anything is collected.
TEST(FindDevice, NoReplyIsAnEmptyList) {
  FakeAgent agent;
  FindPtr find(create_find_device(nullptr));
  ASSERT_EQ(find->init("127.0.0.1", IPmcNetworkAddress::eIp, agent.port(), 100, 0, 0), eSuccess);
  IPmcDataTable* replies = nullptr;
  EXPECT_EQ(find->send_broad_cast(&replies), eEmptyObjectId) << "no object added";
  find->add_oid_string("1.3.6.1.2.1.1.2");
  ASSERT_EQ(find->send_broad_cast(&replies), eSuccess);
  TablePtr owner(replies);
  EXPECT_EQ(replies->size(), 0u);
  EXPECT_EQ(find->send_broad_cast(nullptr), eInvalidArgument);
}

// A failed open must leave the pointer empty, as SnmpEngine takes a socket that is set to be an
// open one.
TEST(DatagramSockets, UdpWorksAndIpxIsRefused) {
  std::unique_ptr<DatagramSocket> ipx;
  EXPECT_EQ(DatagramSocket::open(NPmcNetAddress::eIpx, ipx), eSocket);
  EXPECT_FALSE(ipx);
  std::unique_ptr<DatagramSocket> udp;
  ASSERT_EQ(DatagramSocket::open(NPmcNetAddress::eUdp, udp), eSuccess);
  FakeAgent agent;
  // Seven octets that are no SNMP message: they must go out, and the agent must not answer them,
  // so the receive below runs into its 50 ms time-out.
  ASSERT_EQ(udp->send_to("127.0.0.1", agent.port(), "no snmp", 7), eSuccess);
  EXPECT_EQ(udp->send_to("127.0.0.1.5", agent.port(), "x", 1), eInvalidArgument);
  char buffer[16];
  uint32_t received = 0;
  EXPECT_EQ(udp->receive_from(buffer, sizeof buffer, 50, &received, nullptr, nullptr), eTimeout);
}

// Five calls, but only the first may leave a line: two have bad arguments, one comes after the
// path is gone.
TEST(LogSink, WritesOneLinePerCall) {
  auto path = kemaro::testing::test_root() / "pmc.log";
  kemaro::testing::ScopedEnv log_to("PMC_LOG", path.string());
  EXPECT_EQ(pmc_log_write("QTN", NPmcLogging::eError, "%s %d", "pGetData->init()", -100), eSuccess);
  EXPECT_EQ(pmc_log_write(nullptr, NPmcLogging::eError, "x"), eInvalidArgument);
  EXPECT_EQ(pmc_log_write("QTN", static_cast<NPmcLogging::ELogLevel>(9), "x"), eInvalidArgument);
  // With the variable unset the call still succeeds and its text is dropped.
  kemaro::testing::ScopedEnv no_log("PMC_LOG", std::nullopt);
  EXPECT_EQ(pmc_log_write("QTN", NPmcLogging::eError, "dropped"), eSuccess);
  std::ifstream file(path);
  std::string line, rest;
  ASSERT_TRUE(std::getline(file, line));
  // Looks for the part after the time stamp, which differs from run to run. The 1 is eError
  // written as a number.
  EXPECT_NE(line.find("[QTN] 1 pGetData->init() -100"), std::string::npos) << line;
  // A second line would mean that a refused or dropped call had written to the file after all.
  EXPECT_FALSE(std::getline(file, rest));
}

}  // namespace
}  // namespace netcore
