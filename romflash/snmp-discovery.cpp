// SNMP discovery and version query of the firmware update tool.
#include "snmp-discovery.h"

#include <cstring>
#include <random>
#include <vector>

namespace romflash {

namespace {

// Asks printers for their sysDescr.0 text over UDP port 161 and turns the answers into records of
// name, source address and component version. SnmpDiscover opens one socket per request and keeps
// its id and destination in a SocketEntry. ReceiveSnmpReplies matches datagrams against those
// entries and gathers Reply items, and the model names then decide which of them become records.
// Parsing moves one position through the datagram and checks the remaining bytes before it reads.
// Records, their strings and the model list live on the process heap and are released by the free
// functions below.
struct SocketEntry {
  SOCKET socket;
  int32_t requestId;
  bool broadcast;
  ULONG destination;  // network order; the only source a unicast reply may come from
  bool answered;
};

struct Reply {
  std::string text;
  std::string source;
  ULONG sourceAddress;
  bool matched;
};

int32_t NewRequestId() {
  // A fresh random id per request, so a reply to another request, or one
  // made up by a third party who did not see the request, is not taken.
  static std::random_device device;
  static std::mt19937 generator(device());
  // Zero is left out because ParseSnmpResponse reports id 0 for a datagram whose id it could not
  // read, so such a datagram matches no request.
  std::uniform_int_distribution<int32_t> id(1, 0x7fffffff);
  return id(generator);
}

// The block is zeroed and one byte longer than the text, so the copy is terminated even for length
// 0. Null means that memory ran out; the caller frees the result.
char* HeapText(const char* bytes, size_t length) {
  char* text = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, length + 1));
  if (text && length) std::memcpy(text, bytes, length);
  return text;
}

// X.690 definite length at `pos`; false when it leaves the datagram.
bool ReadLength(const BYTE* d, int n, int& pos, int& length) {
  if (pos >= n) return false;
  BYTE first = d[pos++];
  // Below 0x80 the byte is the length itself; 0x81 and 0x82 announce one or two length bytes, high
  // byte first. 82 01 2C gives 0x012C, or 300. The indefinite form 0x80 and longer forms are
  // refused.
  if (first < 0x80) {
    length = first;
  } else if (first == 0x81) {
    if (pos + 1 > n) return false;
    length = d[pos++];
  } else if (first == 0x82) {
    if (pos + 2 > n) return false;
    length = (d[pos] << 8) | d[pos + 1];
    pos += 2;
  } else {
    return false;
  }
  return true;
}

// Enters the element at `pos` (tag and length); `length` is its content's.
bool Header(const BYTE* d, int n, int& pos, int& length, BYTE* tag = nullptr) {
  if (pos >= n) return false;
  if (tag) *tag = d[pos];
  ++pos;
  // By now pos stands behind the length bytes, so n - pos is what is left for the content: content
  // ending exactly at n passes, one byte more fails.
  return ReadLength(d, n, pos, length) && length <= n - pos;
}

bool Skip(const BYTE* d, int n, int& pos) {
  int length = 0;
  if (!Header(d, n, pos, length)) return false;
  pos += length;
  return true;
}

bool ReadInteger(const BYTE* d, int n, int& pos, int32_t& value) {
  BYTE tag = 0;
  int length = 0;
  if (!Header(d, n, pos, length, &tag) || tag != 0x02 || length < 1 || length > 4) return false;
  // Starting from all ones when the top bit is set extends the sign: the single byte FF gives
  // 0xffffffff, or -1, while 01 2C starts from 0 and gives 300.
  uint32_t v = (d[pos] & 0x80) ? 0xffffffffu : 0;
  for (int i = 0; i < length; ++i) v = (v << 8) | d[pos + i];
  value = static_cast<int32_t>(v);
  pos += length;
  return true;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Searching on behind the inserted text keeps a replacement from being searched again.
    at += to.size();
  }
  return text;
}

std::string ComponentNames(const std::string& text) {
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "NIC", "Net"), "ESS", "Controller"), "IOT", "Engine");
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(' ');
  return text.substr(begin, end - begin + 1);
}

SOCKET SendSnmpRequest(const std::string& datagram, const char* address, ULONG* destination) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  auto fail = [&]() {
    closesocket(s);
    return INVALID_SOCKET;
  };
  // select may report a socket ready although recvfrom then finds nothing to read; in non-blocking
  // mode that call returns at once instead of outlasting the time limit.
  ULONG nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) return fail();
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = INADDR_ANY;
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return fail();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(161);
  if (address) {
    unsigned long a = inet_addr(address);
    if (a == INADDR_NONE) return fail();
    to.sin_addr.s_addr = static_cast<uint32_t>(a);
  } else {
    BOOL on = TRUE;
    if (setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) != 0) return fail();
    to.sin_addr.s_addr = 0xffffffffu;
  }
  *destination = to.sin_addr.s_addr;
  if (sendto(s, datagram.data(), static_cast<int>(datagram.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
      static_cast<int>(datagram.size()))
    return fail();
  return s;
}

// Collects replies until the time limit (or, when allowed, until every
// socket was answered). Every socket is watched, in groups of the 64 a
// socket set holds.
int ReceiveSnmpReplies(std::vector<SocketEntry>& sockets, DWORD timeLimitMs, bool stopWhenAllAnswered,
                       std::vector<Reply>& replies) {
  static BYTE buffer[kSnmpReceiveBuffer];
  // A limit of 0 stands for 1000 seconds, not for an immediate return.
  if (timeLimitMs == 0) timeLimitMs = 1000000;
  DWORD start = GetTickCount();
  while (true) {
    if (stopWhenAllAnswered) {
      bool all = true;
      for (const SocketEntry& e : sockets) all = all && e.answered;
      if (all) return kSnmpOk;
    }
    // The unsigned difference stays right when the tick counter wraps: start 0xFFFFFFF0 and now
    // 0x10 give 0x20, or 32 ms.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeLimitMs) return kSnmpOk;
    DWORD remaining = timeLimitMs - elapsed;
    // One group: wait for the rest of the time; several: look at each in
    // turn, a few milliseconds at a time.
    bool several = sockets.size() > 64;
    // A single group waits for all the remaining time. With several, the groups before the last
    // are polled with a zero wait and the last one waits up to 10 ms, so 130 sockets form groups
    // at 0, 64 and 128, and just the third waits.
    DWORD slice = several ? (remaining < 10 ? remaining : 10) : remaining;
    int readyGroup = -1;
    fd_set ready;
    for (size_t group = 0; group * 64 < sockets.size() && readyGroup < 0; ++group) {
      FD_ZERO(&ready);
      for (size_t i = group * 64; i < sockets.size() && i < (group + 1) * 64; ++i) FD_SET(sockets[i].socket, &ready);
      timeval wait{0, 0};
      if (!several || group * 64 + 64 >= sockets.size()) {
        wait.tv_sec = slice / 1000;
        wait.tv_usec = static_cast<long>(slice % 1000) * 1000;
      }
      int n = select(0, &ready, nullptr, nullptr, &wait);
      if (n == SOCKET_ERROR) return kSnmpWaitFailed;
      if (n > 0) readyGroup = static_cast<int>(group);
    }
    if (readyGroup < 0) {
      if (!several) return kSnmpOk;  // the wait ran out
      continue;
    }
    SocketEntry* entry = nullptr;
    for (size_t i = static_cast<size_t>(readyGroup) * 64; i < sockets.size() && i < (static_cast<size_t>(readyGroup) + 1) * 64; ++i)
      if (FD_ISSET(sockets[i].socket, &ready)) {
        entry = &sockets[i];
        break;
      }
    if (!entry) continue;
    sockaddr_in from{};
    int fromLength = sizeof from;
    int n = recvfrom(entry->socket, reinterpret_cast<char*>(buffer), sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                     &fromLength);
    if (n == SOCKET_ERROR) {
      // WSAEWOULDBLOCK means that nothing was there after all. Another error counts as an answer,
      // so that this socket does not keep the wait going until the limit.
      if (WSAGetLastError() != WSAEWOULDBLOCK) entry->answered = true;
      continue;
    }
    if (n == 0) continue;
    // Only a reply to this very request counts, and for a request sent to
    // one address only a reply from that address.
    if (!entry->broadcast && from.sin_addr.s_addr != entry->destination) continue;
    int32_t id = 0;
    char* text = nullptr;
    if (ParseSnmpResponse(buffer, n, &id, &text) == kSnmpNoMemory) return kSnmpNoMemory;
    // A reply with the right id but without a text, such as one with an error status, gets past
    // this test: it marks the socket as answered but adds no Reply.
    if (!text && id != entry->requestId) continue;
    if (text && id != entry->requestId) {
      HeapFree(GetProcessHeap(), 0, text);
      continue;
    }
    entry->answered = true;
    if (!text) continue;
    bool known = false;
    for (const Reply& r : replies) known = known || r.sourceAddress == from.sin_addr.s_addr;
    if (!known) replies.push_back({text, inet_ntoa(from.sin_addr), from.sin_addr.s_addr, false});
    HeapFree(GetProcessHeap(), 0, text);
  }
}

}  // namespace

std::string BuildSnmpGetRequest(const char* community, int32_t requestId) {
  std::string c = community ? community : "public";
  // With 32 bytes the outer length is 0x24 + 32 = 68, still below 0x80, so the one-byte length
  // form written below holds for any community.
  if (c.size() > kSnmpMaxCommunity) c.resize(kSnmpMaxCommunity);
  const BYTE n = static_cast<BYTE>(c.size());
  std::string d;
  auto put = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) d.push_back(static_cast<char>(b));
  };
  // The request id is always four bytes long, so every length is fixed.
  put({0x30, 0x24 + n, 0x02, 0x01, 0x00, 0x04, n});
  d += c;
  // 0x1D counts the 29 bytes after it: 6 for the id, 3 each for status and index, 17 for the
  // binding list. These 31 bytes, 3 for the version and 2 + n for the community make up the outer
  // 0x24 + n.
  put({0xA0, 0x1D, 0x02, 0x04});
  uint32_t id = static_cast<uint32_t>(requestId);
  put({static_cast<int>(id >> 24), static_cast<int>((id >> 16) & 0xff), static_cast<int>((id >> 8) & 0xff),
       static_cast<int>(id & 0xff)});
  put({0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0F, 0x30, 0x0D, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x01,
       0x00, 0x06, 0x01, 0x00});
  return d;
}

int ParseSnmpResponse(const BYTE* d, int n, int32_t* requestId, char** text) {
  *text = nullptr;
  *requestId = 0;
  int pos = 0, length = 0;
  if (!Header(d, n, pos, length)) return kSnmpOk;
  if (!Skip(d, n, pos) || !Skip(d, n, pos)) return kSnmpOk;  // version, community
  BYTE tag = 0;
  if (!Header(d, n, pos, length, &tag) || tag != 0xA2) return kSnmpOk;
  int32_t id = 0, status = 0;
  if (!ReadInteger(d, n, pos, id)) return kSnmpOk;
  *requestId = id;
  // The id is handed out before the status is checked, so that an error reply can still be matched
  // to its request.
  if (!ReadInteger(d, n, pos, status) || status != 0) return kSnmpOk;
  if (!Skip(d, n, pos)) return kSnmpOk;  // error index
  if (!Header(d, n, pos, length) || !Header(d, n, pos, length)) return kSnmpOk;
  if (!Skip(d, n, pos)) return kSnmpOk;  // name
  if (!Header(d, n, pos, length)) return kSnmpOk;
  char* value = HeapText(reinterpret_cast<const char*>(d + pos), static_cast<size_t>(length));
  if (!value) return kSnmpNoMemory;
  *text = value;
  return kSnmpOk;
}

// The part behind the first '(' or, without one, the first ';' is respelled; the printer name
// before it stays as sent. "Vosk 4800;ESS 1.2,IOT 3.4" becomes "Vosk 4800(Controller 1.2,Engine
// 3.4)".
std::string NormalizeSysDescr(const std::string& s) {
  size_t paren = s.find('(');
  if (paren != std::string::npos) return s.substr(0, paren) + "(" + ComponentNames(s.substr(paren + 1));
  size_t semicolon = s.find(';');
  if (semicolon != std::string::npos) return s.substr(0, semicolon) + "(" + ComponentNames(s.substr(semicolon + 1)) + ")";
  return s;
}

// From "Vosk 4800(Controller 1.2,Engine 3.4)" module 1 takes the name "Vosk 4800" and the version
// "3.4". An index without a label, or a label missing from the list, leaves the version empty;
// without a closed pair of parentheses the whole description is the name.
void ParsePrinterInfo(const std::string& sysDescr, int moduleIndex, std::string* name, std::string* version) {
  const char* label = moduleIndex == 0 ? "Controller" : moduleIndex == 1 ? "Engine" : moduleIndex == 4 ? "Net" : nullptr;
  std::string text = NormalizeSysDescr(sysDescr);
  version->clear();
  size_t open = text.find('(');
  size_t close = open == std::string::npos ? std::string::npos : text.find(')', open + 1);
  if (close == std::string::npos) {
    *name = sysDescr;
    return;
  }
  *name = Trim(text.substr(0, open));
  std::string list = text.substr(open + 1, close - open - 1);
  if (!label) return;
  size_t at = list.find(label);
  if (at == std::string::npos) return;
  std::string rest = list.substr(at + std::strlen(label));
  *version = Trim(rest.substr(0, rest.find(',')));
}

int SnmpDiscover(int, int, const ModelNameNode* models, const char* community, int destinations,
                 const char* const* addresses, int addressCount, int moduleIndex, DWORD timeLimitMs,
                 PrinterInfoRecord** records, int* count) {
  *records = nullptr;
  *count = 0;
  std::vector<SocketEntry> sockets;
  bool broadcastSent = false;
  auto send = [&](const char* address) {
    int32_t id = NewRequestId();
    ULONG destination = 0;
    SOCKET s = SendSnmpRequest(BuildSnmpGetRequest(community, id), address, &destination);
    if (s == INVALID_SOCKET) return;  // dropped silently
    sockets.push_back({s, id, address == nullptr, destination, false});
    if (!address) broadcastSent = true;
  };
  if (destinations & kSnmpBroadcast) send(nullptr);
  if ((destinations & kSnmpAddresses) && addresses)
    for (int i = 0; i < addressCount; ++i)
      if (addresses[i]) send(addresses[i]);
  if (sockets.empty()) return kSnmpOk;

  std::vector<Reply> replies;
  // How many printers answer a broadcast is not known beforehand, so the full time is used then;
  // with addresses alone the wait ends once all sockets are answered.
  int result = ReceiveSnmpReplies(sockets, timeLimitMs, !broadcastSent, replies);
  // Closed before the result is looked at, so that a failed wait leaves no socket open.
  for (SocketEntry& e : sockets) closesocket(e.socket);
  if (result != kSnmpOk) return result;

  std::vector<Reply*> kept;
  for (Reply& r : replies) {
    // An empty model name is skipped because find would report it in any text. A null list keeps
    // no reply.
    for (const ModelNameNode* m = models; m && !r.matched; m = m->next)
      if (m->name[0] && r.text.find(m->name) != std::string::npos) r.matched = true;
    if (r.matched) kept.push_back(&r);
  }
  if (kept.empty()) return kSnmpOk;
  // Zeroed, so that the fields not yet filled are null when a string below cannot be allocated,
  // and FreePrinterInfoArray can release the partly filled array.
  auto* array = static_cast<PrinterInfoRecord*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PrinterInfoRecord) * kept.size()));
  if (!array) return kSnmpNoMemory;
  for (size_t i = 0; i < kept.size(); ++i) {
    std::string name, version;
    ParsePrinterInfo(kept[i]->text, moduleIndex, &name, &version);
    array[i].name = HeapText(name.data(), name.size());
    array[i].second = HeapText(kept[i]->source.data(), kept[i]->source.size());
    array[i].version = HeapText(version.data(), version.size());
    if (!array[i].name || !array[i].second || !array[i].version) {
      FreePrinterInfoArray(array, static_cast<int>(kept.size()));
      return kSnmpNoMemory;
    }
  }
  *records = array;
  *count = static_cast<int>(kept.size());
  return kSnmpOk;
}

int SnmpDiscoverPrinters(const ModelNameNode* models, const char* community, int destinations,
                         const char* const* addresses, int addressCount, int moduleIndex, DWORD timeLimitMs,
                         PrinterInfoRecord** records, int* count) {
  return SnmpDiscover(2, 1, models, community, destinations, addresses, addressCount, moduleIndex, timeLimitMs, records,
                      count);
}

int FreePrinterInfoArray(PrinterInfoRecord* records, int count) {
  if (!records || count == 0) return 3;
  for (int i = 0; i < count; ++i) {
    if (records[i].name) HeapFree(GetProcessHeap(), 0, records[i].name);
    if (records[i].second) HeapFree(GetProcessHeap(), 0, records[i].second);
    if (records[i].version) HeapFree(GetProcessHeap(), 0, records[i].version);
  }
  HeapFree(GetProcessHeap(), 0, records);
  return 0;
}

ModelNameNode* BuildModelNameList(const char* mdlText) {
  ModelNameNode* head = nullptr;
  ModelNameNode** tail = &head;
  std::string text = mdlText ? mdlText : "";
  size_t start = 0;
  // start equals the size after a trailing comma; that empty last piece is dropped like the middle
  // one of "A,,B".
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string name = Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!name.empty()) {
      auto* node = static_cast<ModelNameNode*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ModelNameNode)));
      // When memory runs out, the names read so far are returned; the zeroed nodes keep that
      // shorter list terminated.
      if (!node) break;
      std::snprintf(node->name, sizeof node->name, "%s", name.c_str());
      *tail = node;
      tail = &node->next;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return head;
}

void FreeModelNameList(ModelNameNode* list) {
  while (list) {
    ModelNameNode* next = list->next;
    HeapFree(GetProcessHeap(), 0, list);
    list = next;
  }
}

}  // namespace romflash
