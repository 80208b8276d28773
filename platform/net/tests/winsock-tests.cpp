// Windows Sockets over real loopback sockets.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Exercises the Windows Sockets calls on loopback and compares results, WSA error codes and
// structure layouts with what Windows programs expect. Sockets are mostly bound to port 0, so the
// system picks a free port and getsockname tells the test which one it was. The start-up tests
// manage WSAStartup and WSACleanup themselves, because the count of active start-ups is what they
// examine. Most others run on a fixture that holds one start-up for the length of the test, and
// the stream tests add a listening socket to it. Start-ups and clean-ups must balance, since the
// count is shared by the whole process.
sockaddr_in loopback(USHORT port = 0) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// The result points into `a`, so the address must live until the socket call returns.
const sockaddr* as_addr(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }

// The offsets are those of 64-bit Windows. Four 16-bit fields put lpVendorInfo at 8, the 8-byte
// pointer puts szDescription at 16, and its 257 characters put szSystemStatus at 273. In hostent
// two 16-bit fields at 16 and 18 are followed by padding, so the next pointer lands at 24.
TEST(WinsockLayout, StructuresHaveWindowsOffsets) {
  EXPECT_EQ(offsetof(WSADATA, lpVendorInfo), 8u);
  EXPECT_EQ(offsetof(WSADATA, szDescription), 16u);
  EXPECT_EQ(offsetof(WSADATA, szSystemStatus), 273u);
  EXPECT_EQ(offsetof(hostent, h_addrtype), 16u);
  EXPECT_EQ(offsetof(hostent, h_length), 18u);
  EXPECT_EQ(offsetof(hostent, h_addr_list), 24u);
  EXPECT_EQ(offsetof(sockaddr_in, sin_port), 2u);
  EXPECT_EQ(offsetof(sockaddr_in, sin_addr), 4u);
  EXPECT_EQ(offsetof(fd_set, fd_array), 8u);
  // The top bit of this code is set, so it is negative as a 32-bit LONG and the literal needs the
  // cast to compare equal.
  EXPECT_EQ(FIONBIO, static_cast<LONG>(0x8004667Eu));
  EXPECT_EQ(FIONREAD, 0x4004667F);
}

TEST(WinsockStartup, NegotiatesVersions) {
  struct Case {
    WORD requested;
    int result;
    WORD version;
    unsigned short max_sockets;
  };
  const Case cases[] = {
      {MAKEWORD(1, 1), 0, MAKEWORD(1, 1), 32767},   {MAKEWORD(2, 2), 0, MAKEWORD(2, 2), 0},
      {MAKEWORD(2, 0), 0, MAKEWORD(2, 0), 0},       {MAKEWORD(3, 0), 0, MAKEWORD(2, 2), 0},
      {MAKEWORD(1, 0), WSAVERNOTSUPPORTED, 0, 0},   {MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    WSADATA data;
    // Filling the structure with a pattern exposes fields that start-up leaves unwritten: an
    // untouched iMaxSockets would read 0xcccc, not the 0 expected for version 2.
    std::memset(&data, 0xcc, sizeof data);
    ASSERT_EQ(WSAStartup(c.requested, &data), c.result);
    // This is checked for refused requests too, since a caller learns from it which version it
    // could ask for instead.
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    if (c.result == 0) {
      EXPECT_EQ(data.wVersion, c.version);
      EXPECT_EQ(data.iMaxSockets, c.max_sockets);
      EXPECT_STREQ(data.szSystemStatus, "Running");
      // Cleaning up after a successful start-up brings the count back to zero, so the next case
      // negotiates afresh.
      EXPECT_EQ(WSACleanup(), 0);
    }
  }
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
}

// This holds only while no start-up is active, so it depends on the other tests in the process
// having balanced theirs.
TEST(WinsockStartup, CallsBeforeStartupFail) {
  EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  char name[64];
  EXPECT_EQ(gethostname(name, static_cast<int>(sizeof name)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  // Pure conversions need no start-up.
  EXPECT_EQ(inet_addr("127.0.0.1"), htonl(INADDR_LOOPBACK));
}

TEST(WinsockStartup, LastCleanupClosesSockets) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  // A second start-up, even for another version, raises the count to two; the socket must then
  // survive the first clean-up and not the second.
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(WSACleanup(), 0);
  sockaddr_in any = loopback();
  EXPECT_EQ(bind(s, as_addr(any), sizeof any), 0) << "one start-up is still active";
  EXPECT_EQ(WSACleanup(), 0);
  // Winsock has to be started again for the next check: without it closesocket would report
  // WSANOTINITIALISED and say nothing about the handle. WSAENOTSOCK shows that the last clean-up
  // dropped the socket and that a new start-up does not revive it.
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(WSACleanup(), 0);
}

// Fixture that keeps Winsock started around a test. Tests close their own sockets; the clean-up in
// TearDown ends the start-up that SetUp made.
class Winsock : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data_), 0); }
  void TearDown() override { WSACleanup(); }

  // Creates a UDP socket on a free loopback port and, when `where` is given, stores the address
  // with the port chosen, in network order. The caller closes the socket. The checks are EXPECT
  // because ASSERT needs a function returning void.
  SOCKET bound_udp(sockaddr_in* where = nullptr) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET);
    sockaddr_in address = loopback();
    EXPECT_EQ(bind(s, as_addr(address), sizeof address), 0);
    if (where) {
      int length = sizeof *where;
      EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(where), &length), 0);
    }
    return s;
  }

  WSADATA data_;
};

// An `error` of 0 marks a combination that must work; its type is then read back through SO_TYPE.
// The others must fail with that code, which tells a bad family, a bad type and a protocol that
// does not fit the type apart.
TEST_F(Winsock, SocketKindsAndRefusals) {
  struct Case {
    int af, type, protocol, error;
  };
  const Case cases[] = {
      {AF_INET, SOCK_DGRAM, 0, 0},
      {AF_INET, SOCK_STREAM, IPPROTO_TCP, 0},
      {AF_IPX, SOCK_DGRAM, NSPROTO_IPX, WSAEAFNOSUPPORT},  // no IPX on this machine
      {AF_INET6, SOCK_STREAM, 0, WSAEAFNOSUPPORT},
      {AF_INET, SOCK_RAW, 0, WSAESOCKTNOSUPPORT},
      {AF_INET, SOCK_DGRAM, IPPROTO_TCP, WSAEPROTONOSUPPORT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.af << "/" << c.type << "/" << c.protocol);
    SOCKET s = socket(c.af, c.type, c.protocol);
    if (c.error == 0) {
      ASSERT_NE(s, INVALID_SOCKET);
      // The length goes in as the buffer size and comes back as the size written, so it needs a
      // variable of its own.
      int type = 0, length = sizeof type;
      EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length), 0);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(closesocket(s), 0);
    } else {
      EXPECT_EQ(s, INVALID_SOCKET);
      EXPECT_EQ(WSAGetLastError(), c.error);
    }
  }
}

TEST_F(Winsock, ClosedAndForgedSocketsAreRefused) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_EQ(closesocket(s), 0);
  // Three kinds of bad handle: one already closed, a number that no call returned here, and the
  // failure value itself. No socket is opened after the close, so the first value cannot have been
  // issued again.
  for (SOCKET bad : {s, static_cast<SOCKET>(12345), INVALID_SOCKET}) {
    char byte = 0;
    EXPECT_EQ(closesocket(bad), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(recv(bad, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  }
}

TEST_F(Winsock, DatagramsCarryTheirSource) {
  sockaddr_in a_addr, b_addr;
  // Both sockets are bound, so the sender has a known port to compare with the source that
  // recvfrom reports.
  SOCKET a = bound_udp(&a_addr), b = bound_udp(&b_addr);
  EXPECT_EQ(a_addr.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_NE(a_addr.sin_port, 0);
  ASSERT_EQ(sendto(b, "hello", 5, 0, as_addr(a_addr), sizeof a_addr), 5);
  char buffer[32];
  sockaddr_in from{};
  int from_length = sizeof from;
  ASSERT_EQ(recvfrom(a, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(from_length, static_cast<int>(sizeof from));
  EXPECT_EQ(from.sin_family, AF_INET);
  EXPECT_EQ(from.sin_port, b_addr.sin_port);
  EXPECT_STREQ(inet_ntoa(from.sin_addr), "127.0.0.1");

  // A source buffer too small for sockaddr_in is refused before reading.
  int small = 8;
  // Eight bytes are fewer than the 16 of sockaddr_in. The queue is empty and the socket blocks, so
  // a check made after the receive would hang the test here.
  EXPECT_EQ(recvfrom(a, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &small), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  closesocket(a);
  closesocket(b);
}

// Ten bytes meet a buffer of four. The call fails, yet the buffer holds the first four bytes, so a
// caller that sees WSAEMSGSIZE can still use what arrived.
TEST_F(Winsock, LongDatagramFillsBufferAndFails) {
  sockaddr_in a_addr;
  SOCKET a = bound_udp(&a_addr), b = bound_udp();
  ASSERT_EQ(sendto(b, "0123456789", 10, 0, as_addr(a_addr), sizeof a_addr), 10);
  char buffer[4] = {};
  EXPECT_EQ(recv(a, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  closesocket(a);
  closesocket(b);
}

TEST_F(Winsock, UnboundSocketHasNoName) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in name;
  int length = sizeof name;
  // BSD sockets answer this call with a zero address; Windows refuses it until the socket has been
  // bound.
  EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&name), &length), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  closesocket(s);
}

TEST_F(Winsock, SecondBindOfAnAddressIsInUse) {
  sockaddr_in a_addr;
  SOCKET a = bound_udp(&a_addr);
  SOCKET b = socket(AF_INET, SOCK_DGRAM, 0);
  // The port belongs to `a`, and neither socket asked for address reuse.
  EXPECT_EQ(bind(b, as_addr(a_addr), sizeof a_addr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  sockaddr_in wrong = a_addr;
  wrong.sin_family = AF_IPX;
  // The address is still taken, so getting WSAEAFNOSUPPORT shows that the family is judged before
  // the port. The short length below likewise gives WSAEFAULT and not WSAEADDRINUSE.
  EXPECT_EQ(bind(b, as_addr(wrong), sizeof wrong), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  EXPECT_EQ(bind(b, as_addr(a_addr), 8), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  closesocket(a);
  closesocket(b);
}

TEST_F(Winsock, ReceiveTimeoutIsMillisecondsAndTimesOut) {
  SOCKET s = bound_udp();
  // Windows passes this option as a DWORD of milliseconds, where BSD sockets take a timeval.
  DWORD timeout = 150;
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout), 0);
  DWORD read_back = 0;
  int length = sizeof read_back;
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&read_back), &length), 0);
  EXPECT_EQ(read_back, 150u);
  char byte;
  auto start = Clock::now();
  EXPECT_EQ(recv(s, &byte, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  // The lower bound is 10 ms under the time-out to allow for timer rounding. The upper one catches
  // a wrong unit, such as 150 read as seconds.
  EXPECT_GE(Clock::now() - start, 140ms);
  EXPECT_LT(Clock::now() - start, 2s);
  closesocket(s);
}

TEST_F(Winsock, NonBlockingSocketWouldBlockAndCountsPendingBytes) {
  sockaddr_in a_addr;
  SOCKET a = bound_udp(&a_addr), b = bound_udp();
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(a, FIONBIO, &on), 0);
  char buffer[16];
  // Nothing has been sent yet; on a blocking socket this call would wait without end.
  EXPECT_EQ(recv(a, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  ASSERT_EQ(sendto(b, "abcdef", 6, 0, as_addr(a_addr), sizeof a_addr), 6);
  // Leaves time for the datagram to reach the queue, because the next call reports what is there
  // and does not wait.
  std::this_thread::sleep_for(20ms);
  ULONG pending = 0;
  ASSERT_EQ(ioctlsocket(a, FIONREAD, &pending), 0);
  EXPECT_EQ(pending, 6u);
  // An ioctl command that is not supported must fail and not be ignored.
  EXPECT_EQ(ioctlsocket(a, 0x1234, &pending), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  closesocket(a);
  closesocket(b);
}

TEST_F(Winsock, SelectKeepsOnlyReadySockets) {
  sockaddr_in a_addr;
  SOCKET a = bound_udp(&a_addr), quiet = bound_udp(), sender = bound_udp();
  fd_set set;
  FD_ZERO(&set);
  FD_SET(a, &set);
  FD_SET(quiet, &set);
  FD_SET(a, &set);  // added once only
  EXPECT_EQ(set.fd_count, 2u);
  timeval zero{0, 0};
  // select overwrites the sets it is given, so the test passes a copy and keeps `set` for the
  // second round.
  fd_set copy = set;
  // A zero time-out makes this a poll. Nothing is ready, so both sockets are removed and the count
  // drops to 0; a null time-out would wait for ever.
  EXPECT_EQ(select(0, &copy, nullptr, nullptr, &zero), 0);
  EXPECT_EQ(copy.fd_count, 0u);

  ASSERT_EQ(sendto(sender, "x", 1, 0, as_addr(a_addr), sizeof a_addr), 1);
  timeval wait{2, 0};
  copy = set;
  // Returns as soon as the datagram arrives; the two seconds are only a limit. The result counts
  // ready sockets, here `a` alone.
  EXPECT_EQ(select(0, &copy, nullptr, nullptr, &wait), 1);
  EXPECT_TRUE(FD_ISSET(a, &copy));
  EXPECT_FALSE(FD_ISSET(quiet, &copy));

  fd_set empty;
  FD_ZERO(&empty);
  // With no socket in any set Windows reports an error, whereas BSD select would just sleep for
  // the time-out.
  EXPECT_EQ(select(0, &empty, nullptr, nullptr, &zero), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  fd_set forged;
  FD_ZERO(&forged);
  // One handle that is not a socket fails the whole call; it is not skipped.
  FD_SET(static_cast<SOCKET>(99999), &forged);
  EXPECT_EQ(select(0, &forged, nullptr, nullptr, &zero), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);

  fd_set full;
  FD_ZERO(&full);
  // Seventy different values are offered. With FD_SETSIZE at its usual 64 the last six are dropped
  // and nothing is written past the array. The numbers are never passed to a socket call, so they
  // need not be real handles.
  for (SOCKET s = 0x5000; s < 0x5000 + 4 * 70; s += 4) FD_SET(s, &full);
  EXPECT_EQ(full.fd_count, static_cast<u_int>(FD_SETSIZE));
  closesocket(a);
  closesocket(quiet);
  closesocket(sender);
}

TEST_F(Winsock, SelectWaitsForItsTimeout) {
  SOCKET s = bound_udp();
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // The second field is in microseconds: 120000 is 120 ms, and the check below allows 10 ms for
  // timer rounding.
  timeval wait{0, 120000};
  auto start = Clock::now();
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &wait), 0);
  EXPECT_GE(Clock::now() - start, 110ms);
  closesocket(s);
}

TEST_F(Winsock, BroadcastNeedsTheOption) {
  // The receiver never reads. It is bound so that the datagrams go to a port this test owns.
  SOCKET receiver = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(receiver, as_addr(any), sizeof any), 0);
  sockaddr_in bound;
  int length = sizeof bound;
  ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&bound), &length), 0);

  // The loopback network's own broadcast address: nothing leaves the host.
  sockaddr_in target = bound;
  target.sin_addr.s_addr = inet_addr("127.255.255.255");
  SOCKET sender = socket(AF_INET, SOCK_DGRAM, 0);
  // Without SO_BROADCAST the send must fail with WSAEACCES; the same call succeeds below once the
  // option is set, so the option alone makes the difference.
  EXPECT_EQ(sendto(sender, "b", 1, 0, as_addr(target), sizeof target), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEACCES);
  BOOL on = TRUE;
  ASSERT_EQ(setsockopt(sender, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on), 0);
  BOOL read_back = FALSE;
  // The variable last held the size of an address and must be set again to the size of this
  // buffer.
  length = sizeof read_back;
  ASSERT_EQ(getsockopt(sender, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<char*>(&read_back), &length), 0);
  EXPECT_TRUE(read_back);
  EXPECT_EQ(sendto(sender, "b", 1, 0, as_addr(target), sizeof target), 1);
  closesocket(sender);
  closesocket(receiver);
}

// Three refusals with different codes: an unknown option at a known level gives WSAENOPROTOOPT, an
// unknown level WSAEINVAL, and a value shorter than the option's type WSAEFAULT.
TEST_F(Winsock, UnknownOptionsAndShortBuffersAreRefused) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  int value = 1;
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&value), sizeof value), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  EXPECT_EQ(setsockopt(s, 0x4242, SO_BROADCAST, reinterpret_cast<const char*>(&value), sizeof value), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  // Two bytes cannot hold the four-byte BOOL this option takes; reading a full value would run
  // past the length the caller gave.
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&value), 2), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  int length = 2;
  EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&value), &length), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  closesocket(s);
}

TEST_F(Winsock, CloseWakesABlockedReceive) {
  SOCKET s = bound_udp();
  int result = 0, error = 0;
  // The error is fetched inside the thread because the last error is kept per thread; the main
  // thread would see its own.
  std::thread reader([&] {
    char byte;
    result = recv(s, &byte, 1, 0);
    error = WSAGetLastError();
  });
  // Gives the reader time to block in recv, so that the close meets a waiting call and not one
  // still to come.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(closesocket(s), 0);
  // If the close did not wake the reader, the test would hang here. The join also makes `result`
  // and `error` readable without a race.
  reader.join();
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_EQ(error, WSAEINTR);
}

// Adds a listening TCP socket on a free loopback port to the started Winsock, so a test can
// connect at once.
class WinsockStream : public Winsock {
 protected:
  void SetUp() override {
    // Start-up has to come first, or the socket call below fails with WSANOTINITIALISED.
    Winsock::SetUp();
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback();
    ASSERT_EQ(bind(listener_, as_addr(address), sizeof address), 0);
    ASSERT_EQ(listen(listener_, SOMAXCONN), 0);
    int length = sizeof address_;
    ASSERT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &length), 0);
  }
  void TearDown() override {
    // Closes the listener while Winsock is still started. When a test has closed it already, the
    // value is INVALID_SOCKET and the call merely fails.
    closesocket(listener_);
    Winsock::TearDown();
  }
  SOCKET listener_ = INVALID_SOCKET;
  // The listener's address as getsockname gave it, with the real port in network order, ready to
  // pass to connect.
  sockaddr_in address_{};
};

TEST_F(WinsockStream, ConnectAcceptSendReceive) {
  SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
  // One thread can connect and then accept: the system completes the connection from the listen
  // queue before accept is called.
  ASSERT_EQ(connect(client, as_addr(address_), sizeof address_), 0);
  sockaddr_in peer{};
  int length = sizeof peer;
  SOCKET server = accept(listener_, reinterpret_cast<sockaddr*>(&peer), &length);
  ASSERT_NE(server, INVALID_SOCKET);
  EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  ASSERT_EQ(send(client, "job data", 8, 0), 8);
  char buffer[16];
  ASSERT_EQ(recv(server, buffer, sizeof buffer, 0), 8);
  EXPECT_EQ(std::string(buffer, 8), "job data");
  // Ends the client's sending side only. The server has read the eight bytes, so its next receive
  // returns 0, the end of the stream.
  ASSERT_EQ(shutdown(client, SD_SEND), 0);
  EXPECT_EQ(recv(server, buffer, sizeof buffer, 0), 0);
  closesocket(client);
  // Sending to a connection the peer closed fails instead of raising SIGPIPE.
  std::this_thread::sleep_for(50ms);
  int failures = 0;
  // The first send may still succeed, because the reset from the closed peer comes back only after
  // data has reached it. Up to ten tries, 10 ms apart, let that happen, and the loop stops at the
  // first failure.
  for (int i = 0; i < 10 && failures == 0; ++i) {
    if (send(server, "xxxxxxxx", 8, 0) == SOCKET_ERROR) ++failures;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(failures, 1);
  closesocket(server);
}

TEST_F(WinsockStream, RefusedConnectionIsReported) {
  sockaddr_in closed = address_;
  // With the listener gone nobody listens on its port, which gives an address that refuses
  // connections.
  closesocket(listener_);
  // Keeps TearDown from closing the old handle value, which a later socket could have been given.
  listener_ = INVALID_SOCKET;
  SOCKET blocking = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(connect(blocking, as_addr(closed), sizeof closed), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  closesocket(blocking);

  // Non-blocking: the failure shows in exceptfds and in SO_ERROR.
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  int result = connect(s, as_addr(closed), sizeof closed);
  // Saved before any other socket call can replace the last error.
  int error = WSAGetLastError();
  ASSERT_EQ(result, SOCKET_ERROR);
  // A refusal on loopback can be known at once or only after the call returns, so both outcomes
  // are accepted.
  if (error == WSAEWOULDBLOCK) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait{2, 0};
    // The socket is in both sets but counts once. BSD systems also mark a failed connect as
    // writable; Windows reports it in exceptfds alone, so `writable` must come back empty.
    EXPECT_EQ(select(0, nullptr, &writable, &failed, &wait), 1);
    EXPECT_EQ(writable.fd_count, 0u);
    EXPECT_TRUE(FD_ISSET(s, &failed));
    int so_error = 0, length = sizeof so_error;
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &length), 0);
    EXPECT_EQ(so_error, WSAECONNREFUSED);
  } else {
    EXPECT_EQ(error, WSAECONNREFUSED);
  }
  closesocket(s);
}

TEST_F(WinsockStream, NonBlockingConnectCompletes) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  int result = connect(s, as_addr(address_), sizeof address_);
  // Loopback may finish the connection within the call. If it does not, the socket turns writable
  // once connected, with no accept needed on the other side.
  if (result == SOCKET_ERROR) {
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s, &writable);
    timeval wait{2, 0};
    EXPECT_EQ(select(0, nullptr, &writable, nullptr, &wait), 1);
  }
  // A repeated connect on a connected socket answers WSAEISCONN.
  EXPECT_EQ(connect(s, as_addr(address_), sizeof address_), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEISCONN);
  closesocket(s);
}

TEST_F(Winsock, HostNamesResolve) {
  hostent* local = gethostbyname("localhost");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->h_addrtype, AF_INET);
  EXPECT_EQ(local->h_length, 4);
  ASSERT_NE(local->h_addr_list[0], nullptr);
  in_addr first;
  // The entry's storage may be reused by the next look-up on this thread, so the address is copied
  // out first. h_addr is the first element of h_addr_list.
  std::memcpy(&first, local->h_addr, 4);
  EXPECT_STREQ(inet_ntoa(first), "127.0.0.1");

  // A dotted address is answered from its own text: the name is the literal and the list holds
  // that one address, then null.
  hostent* literal = gethostbyname("10.1.2.3");
  ASSERT_NE(literal, nullptr);
  EXPECT_STREQ(literal->h_name, "10.1.2.3");
  std::memcpy(&first, literal->h_addr_list[0], 4);
  EXPECT_EQ(first.s_addr, inet_addr("10.1.2.3"));
  EXPECT_EQ(literal->h_addr_list[1], nullptr);

  // An IPv6 literal is an address without IPv4 data, so the code is WSANO_DATA and not
  // WSAHOST_NOT_FOUND.
  EXPECT_EQ(gethostbyname("::1"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSANO_DATA);

  char name[256];
  ASSERT_EQ(gethostname(name, static_cast<int>(sizeof name)), 0);
  EXPECT_GT(std::strlen(name), 0u);
  // One byte has room for the terminator alone, so a name that is not empty cannot fit.
  char tiny[1];
  EXPECT_EQ(gethostname(tiny, 1), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  // A null name asks for the local host.
  hostent* own = gethostbyname(nullptr);
  ASSERT_NE(own, nullptr);

  // The address is handed over as four raw bytes in network order; the second call below passes
  // the same bytes and differs in the family alone.
  ULONG address = htonl(INADDR_LOOPBACK);
  hostent* reverse = gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_INET);
  ASSERT_NE(reverse, nullptr);
  EXPECT_GT(std::strlen(reverse->h_name), 0u);
  EXPECT_EQ(gethostbyaddr(reinterpret_cast<const char*>(&address), 4, AF_IPX), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST_F(Winsock, HostEntryBelongsToItsThread) {
  hostent* mine = gethostbyname("127.0.0.1");
  hostent* theirs = nullptr;
  // The thread has ended when the pointers are compared, so `theirs` is used for its value and
  // never followed. The name check then shows that the other look-up left this thread's entry
  // alone.
  std::thread([&] { theirs = gethostbyname("10.0.0.1"); }).join();
  EXPECT_NE(mine, theirs);
  EXPECT_STREQ(mine->h_name, "127.0.0.1");
}

// The host-address lookup as the job-owner library does it: Ws2_32 bound by
// name, every function through GetProcAddress.
TEST(WinsockModule, LookupThroughTheSystemModule) {
  using Startup = int (*)(WORD, LPWSADATA);
  using Cleanup = int (*)();
  using HostName = int (*)(char*, int);
  using ByName = hostent* (*)(const char*);
  using ToText = char* (*)(in_addr);
  // The u prefix gives 16-bit characters, as the wide Windows calls expect, whatever size wchar_t
  // has on the host.
  HMODULE module = LoadLibraryW(u"Ws2_32.dll");
  ASSERT_NE(module, nullptr);
  auto startup = reinterpret_cast<Startup>(GetProcAddress(module, "WSAStartup"));
  auto cleanup = reinterpret_cast<Cleanup>(GetProcAddress(module, "WSACleanup"));
  auto host_name = reinterpret_cast<HostName>(GetProcAddress(module, "gethostname"));
  auto by_name = reinterpret_cast<ByName>(GetProcAddress(module, "gethostbyname"));
  auto to_text = reinterpret_cast<ToText>(GetProcAddress(module, "inet_ntoa"));
  ASSERT_TRUE(startup && cleanup && host_name && by_name && to_text);
  // MAKEINTRESOURCEA packs a number into the name argument, which GetProcAddress then takes as an
  // ordinal. Programs that import socket by ordinal 23 must get the same function as those that
  // use its name.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(23)), GetProcAddress(module, "socket"));
  WSADATA data;
  ASSERT_EQ(startup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  char name[260];
  ASSERT_EQ(host_name(name, sizeof name), 0);
  hostent* entry = by_name(name);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->h_addr_list[0], nullptr);
  in_addr address;
  std::memcpy(&address, entry->h_addr_list[0], 4);
  // Turning the address into text and back must give the same network-order value.
  EXPECT_EQ(inet_addr(to_text(address)), address.s_addr);
  EXPECT_EQ(cleanup(), 0);
  EXPECT_TRUE(FreeLibrary(module));
  // LoadLibrary adds .dll to a name that has no extension.
  HMODULE old = LoadLibraryA("WSOCK32");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(GetProcAddress(old, "closesocket"), reinterpret_cast<FARPROC>(GetProcAddress(module, "closesocket")));
  FreeLibrary(old);
}

TEST(WinsockAddresses, InetAddrReadsEveryForm) {
  struct Case {
    const char* text;
    ULONG host_order;
  };
  // The last part fills the bytes left over: in 10.1.260 the 260 is 0x0104 and covers two, giving
  // 10.1.1.4. A leading 0x means hexadecimal and a leading 0 octal, so 017 is 15. A blank ends the
  // address, and what follows is ignored.
  const Case cases[] = {
      {"1.2.3.4", 0x01020304},      {"127.0.0.1", 0x7f000001},     {"0x7f.1", 0x7f000001},
      {"10.1.260", 0x0a010104},     {"3232235777", 0xc0a80101},    {"017.1.1.1", 0x0f010101},
      {"1.2.3.4 trailer", 0x01020304}, {"255.255.255.255", INADDR_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(inet_addr(c.text), htonl(c.host_order));
  }
  // Among these, 256 does not fit its byte, 08 has a digit that octal lacks, and the x follows the
  // address with no blank between.
  for (const char* bad : {"", "256.1.1.1", "1.2.3.4x", "1.2.3.4.5", "a.b.c.d", "1..2", "08.1.1.1", ".1.2.3"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(inet_addr(bad), INADDR_NONE);
  }
  EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
  in_addr a;
  a.s_addr = inet_addr("192.0.2.17");
  EXPECT_STREQ(inet_ntoa(a), "192.0.2.17");
  // The address is in network order, so its first byte in memory is the first number of the text.
  EXPECT_EQ(a.S_un.S_un_b.s_b1, 192);
  // Fixed values show that the bytes really are swapped on a little-endian machine; a round trip
  // alone would also pass if neither function did anything.
  EXPECT_EQ(htons(0x1234), 0x3412);
  EXPECT_EQ(ntohl(htonl(0x01020304)), 0x01020304u);
  EXPECT_EQ(htonl(0x01020304), 0x04030201u);
}

}  // namespace
