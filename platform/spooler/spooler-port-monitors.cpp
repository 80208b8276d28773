// EnumPortsW, and XcvDataW: the configuration channel of a port monitor
// (OpenPrinter(",XcvMonitor Standard TCP/IP Port") or ",XcvMonitor Local
// Port"). Adding and deleting ports need a handle opened with
// SERVER_ACCESS_ADMINISTER. XcvDataW answers TRUE once the monitor has the
// request and reports the monitor's own result through pdwStatus.
#include <cstring>

#include "core/utf.h"
#include "files/name-case.h"
#include "spooler/spooler-internal.h"
#include "spooler/spooler-pack.h"
#include "spooler/spooler-ports.h"
#include "win/spooler.h"

using namespace kemaro::platform;
using namespace kemaro::platform::spooler;

namespace {

// The arguments of one XcvDataW call, passed on without copying: the handle, the input and the
// output all belong to the caller's side, so a command must not keep the request after it returns.
struct XcvRequest {
  const SpoolerHandle& handle;
  std::span<const BYTE> input;
  PBYTE output;
  DWORD output_size;
  PDWORD output_needed;
};

using XcvCommand = DWORD (*)(const XcvRequest&);

struct XcvEntry {
  std::u16string_view monitor;
  std::u16string_view command;
  XcvCommand run;
};

// A fixed-width text of a monitor's record, up to its first 0.
std::u16string fixed_text(const WCHAR* text, size_t width) {
  std::u16string_view view(text, width);
  // A field filled to its full width has no terminator; find then gives npos, and the minimum with
  // width keeps the whole field.
  return std::u16string(view.substr(0, std::min(view.find(u'\0'), width)));
}

// The text a Local Port request carries: a port name with its terminator.
std::optional<std::u16string> input_text(std::span<const BYTE> input) {
  if (input.size() < sizeof(WCHAR)) return std::nullopt;
  // Whole characters only: 7 bytes of input give 3 characters, and the odd byte is ignored.
  // Copying also avoids reading WCHARs through a byte pointer that may not be aligned for them.
  std::u16string text(input.size() / sizeof(WCHAR), u'\0');
  std::memcpy(text.data(), input.data(), text.size() * sizeof(WCHAR));
  auto end = text.find(u'\0');
  // A text without a terminator inside the given bytes is refused rather than cut at the end of
  // the input.
  if (end == std::u16string::npos) return std::nullopt;
  text.resize(end);
  return text;
}

bool may_administer(const SpoolerHandle& handle) { return handle.access & SERVER_ACCESS_ADMINISTER; }

// Reads the record of each printer in turn until one matches, ignoring case. A printer whose
// record does not load is passed over and does not hold the port.
bool port_in_use(std::u16string_view port) {
  for (const auto& name : printer_names()) {
    auto printer = load_printer(name);
    if (printer && equal_nocase(printer->port, port)) return true;
  }
  return false;
}

bool is_dotted_quad(const std::u16string& text) {
  unsigned parts[4];
  char tail;
  std::string narrow = to_utf8(text);
  if (std::sscanf(narrow.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) {
    return false;
  }
  for (unsigned part : parts) {
    if (part > 255) return false;
  }
  return true;
}

// Nothing is written until the rights, the record's size, its fields and the name's absence have
// been checked; the result of write_tcp_port then becomes the monitor's status.
DWORD tcp_add_port(const XcvRequest& request) {
  if (!may_administer(request.handle)) return ERROR_ACCESS_DENIED;
  if (request.input.size() < sizeof(PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
  PORT_DATA_1 data;
  // Copied into a local record because the caller's bytes need not be aligned for PORT_DATA_1.
  std::memcpy(&data, request.input.data(), sizeof data);
  std::u16string name = fixed_text(data.sztPortName, MAX_PORTNAME_LEN);
  std::u16string host = fixed_text(data.sztHostAddress, MAX_NETWORKNAME_LEN);
  if (name.empty() || name.find(u'\\') != std::u16string::npos || host.empty()) return ERROR_INVALID_PARAMETER;
  if (data.dwProtocol != PROTOCOL_RAWTCP_TYPE) return ERROR_NOT_SUPPORTED;
  if (data.dwPortNumber > 65535) return ERROR_INVALID_PARAMETER;
  if (port_exists(name)) return ERROR_ALREADY_EXISTS;
  TcpPortConfig config;
  // The monitor keeps an address as IPAddress and a name as HostName.
  (is_dotted_quad(host) ? config.ip_address : config.host_name) = host;
  // A zero in the port number, version or SNMP index means "not given" and is replaced: port 0 is
  // stored as 9100, port 515 stays 515.
  config.port_number = data.dwPortNumber ? data.dwPortNumber : 9100;
  config.protocol = data.dwProtocol;
  config.version = data.dwVersion ? data.dwVersion : 1;
  std::u16string community = fixed_text(data.sztSNMPCommunity, MAX_SNMP_COMMUNITY_STR_LEN);
  // An empty community leaves the value TcpPortConfig starts with.
  if (!community.empty()) config.snmp_community = community;
  config.snmp_enabled = data.dwSNMPEnabled;
  config.snmp_index = data.dwSNMPDevIndex ? data.dwSNMPDevIndex : 1;
  config.queue = fixed_text(data.sztQueue, MAX_QUEUENAME_LEN);
  config.double_spool = data.dwDoubleSpool;
  return static_cast<DWORD>(write_tcp_port(name, config));
}

DWORD tcp_delete_port(const XcvRequest& request) {
  if (!may_administer(request.handle)) return ERROR_ACCESS_DENIED;
  if (request.input.size() < sizeof(DELETE_PORT_DATA_1)) return ERROR_INVALID_PARAMETER;
  DELETE_PORT_DATA_1 data;
  std::memcpy(&data, request.input.data(), sizeof data);
  std::u16string name = fixed_text(data.psztPortName, MAX_PORTNAME_LEN);
  // Existence is checked before use, so a name that is no TCP port gives ERROR_UNKNOWN_PORT even
  // when a printer still names it.
  if (!read_tcp_port(name)) return ERROR_UNKNOWN_PORT;
  if (port_in_use(name)) return ERROR_BUSY;
  return static_cast<DWORD>(delete_tcp_port(name));
}

DWORD tcp_monitor_ui(const XcvRequest& request) {
  static constexpr char16_t kUi[] = u"tcpmonui.dll";
  // Counts bytes with the terminator: 12 characters and the 0 make 26.
  DWORD needed = sizeof kUi;
  // Stored before the size check, so a call without an output buffer learns how much to allocate.
  if (request.output_needed) *request.output_needed = needed;
  if (!request.output || request.output_size < needed) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(request.output, kUi, needed);
  return ERROR_SUCCESS;
}

DWORD local_add_port(const XcvRequest& request) {
  if (!may_administer(request.handle)) return ERROR_ACCESS_DENIED;
  auto name = input_text(request.input);
  if (!name) return ERROR_INVALID_PARAMETER;
  if (!valid_local_port_name(*name)) return ERROR_INVALID_NAME;
  if (port_exists(*name)) return ERROR_ALREADY_EXISTS;
  return static_cast<DWORD>(add_local_port(*name));
}

// Here use is checked first: a port named by some printer gives ERROR_BUSY whether or not it is a
// local port. A missing one is noticed only by the deletion itself, whose ERROR_FILE_NOT_FOUND is
// turned into the error the TCP monitor gives.
DWORD local_delete_port(const XcvRequest& request) {
  if (!may_administer(request.handle)) return ERROR_ACCESS_DENIED;
  auto name = input_text(request.input);
  if (!name) return ERROR_INVALID_PARAMETER;
  if (port_in_use(*name)) return ERROR_BUSY;
  LONG status = delete_local_port(*name);
  return status == ERROR_FILE_NOT_FOUND ? ERROR_UNKNOWN_PORT : static_cast<DWORD>(status);
}

// Judges the name alone, without asking for administer rights or looking whether such a port
// exists.
DWORD local_port_is_valid(const XcvRequest& request) {
  auto name = input_text(request.input);
  if (!name) return ERROR_INVALID_PARAMETER;
  return valid_local_port_name(*name) ? ERROR_SUCCESS : ERROR_INVALID_NAME;
}

// AddPort and DeletePort occur once per monitor, so a row is chosen by monitor and command
// together. A new command needs only a function of type XcvCommand and a row.
constexpr XcvEntry kXcvCommands[] = {
    {u"Standard TCP/IP Port", u"AddPort", tcp_add_port},
    {u"Standard TCP/IP Port", u"DeletePort", tcp_delete_port},
    {u"Standard TCP/IP Port", u"MonitorUI", tcp_monitor_ui},
    {u"Local Port", u"AddPort", local_add_port},
    {u"Local Port", u"DeletePort", local_delete_port},
    {u"Local Port", u"PortIsValid", local_port_is_valid},
};

// 0 stands for an unsupported level, which EnumPortsW turns into ERROR_INVALID_LEVEL.
size_t port_info_size(DWORD level) {
  return level == 1 ? sizeof(PORT_INFO_1W) : level == 2 ? sizeof(PORT_INFO_2W) : 0;
}

}  // namespace

BOOL WINAPI XcvDataW(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
                     DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
  auto object = find_handle(hXcv);
  if (!object) return FALSE;
  if (object->kind != HandleKind::Monitor) return fail(ERROR_INVALID_HANDLE);
  if (!pszDataName || !pdwStatus || (!pInputData && cbInputData)) return fail(ERROR_INVALID_PARAMETER);
  // Cleared up front because most commands have no output and leave it alone; only MonitorUI sets
  // it.
  if (pcbOutputNeeded) *pcbOutputNeeded = 0;
  std::u16string_view command = wide_view(pszDataName);
  for (const auto& entry : kXcvCommands) {
    // Both comparisons are exact, so "addport" finds no row and ends in ERROR_INVALID_PARAMETER
    // through pdwStatus.
    if (entry.monitor != object->monitor || entry.command != command) continue;
    XcvRequest request{*object, std::span<const BYTE>(pInputData, cbInputData), pOutputData, cbOutputData,
                       pcbOutputNeeded};
    *pdwStatus = entry.run(request);
    return TRUE;
  }
  *pdwStatus = ERROR_INVALID_PARAMETER;
  return TRUE;
}

BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (pName && *pName) return fail(ERROR_INVALID_NAME);
  size_t fixed = port_info_size(Level);
  if (!fixed) return fail(ERROR_INVALID_LEVEL);
  if (!pcReturned) return fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  // The list is read once, so the measuring and the writing pass of pack_into see the same ports.
  auto ports = all_ports();
  BOOL ok = pack_into(pPort, cbBuf, pcbNeeded, fixed * ports.size(), [&](Packer& packer) {
    for (size_t i = 0; i < ports.size(); ++i) {
      if (Level == 1) {
        packer.record<PORT_INFO_1W>(i)->pName = packer.text(ports[i].name);
        continue;
      }
      auto* info = packer.record<PORT_INFO_2W>(i);
      info->pPortName = packer.text(ports[i].name);
      info->pMonitorName = packer.text(ports[i].monitor);
      info->pDescription = packer.text(ports[i].description);
      info->fPortType = ports[i].type;
      info->Reserved = 0;
    }
  });
  // The count stays 0 on failure, so a caller that got only the needed size does not read records
  // that were not written.
  if (ok) *pcReturned = static_cast<DWORD>(ports.size());
  return ok;
}
