// Printer ports: which ports exist, what each one is, and where a job sent
// to it goes.
//
//   Standard TCP/IP ports  keys under Monitors\Standard TCP/IP Port\Ports,
//                          with the values Windows' monitor keeps
//                          ("IPAddress", "HostName", "PortNumber", ...)
//   local ports            LPT1:-LPT3:, COM1:-COM4:, FILE: always; others
//                          (file paths, NUL:) as values of
//                          SOFTWARE\Microsoft\Windows NT\CurrentVersion\Ports
//   USB ports              USB001, USB002, ... (the USB monitor's names)
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace kemaro::platform::spooler {

struct TcpPortConfig {
  std::u16string host_name;
  std::u16string ip_address;
  DWORD port_number = 9100;
  DWORD protocol = 1;  // PROTOCOL_RAWTCP_TYPE
  DWORD version = 1;
  std::u16string snmp_community = u"public";
  DWORD snmp_enabled = 0;
  DWORD snmp_index = 1;
  std::u16string queue;
  DWORD double_spool = 0;
};

std::optional<TcpPortConfig> read_tcp_port(std::u16string_view name);
LONG write_tcp_port(std::u16string_view name, const TcpPortConfig& config);
LONG delete_tcp_port(std::u16string_view name);

LONG add_local_port(std::u16string_view name);
LONG delete_local_port(std::u16string_view name);

// Whether a printer may be put on the port.
bool port_exists(std::u16string_view name);

struct PortEntry {
  std::u16string name;
  std::u16string monitor;
  std::u16string description;
  DWORD type = 0;  // PORT_TYPE_*
};
std::vector<PortEntry> all_ports();

// Whether a local port name is one the local port monitor can deliver to (a
// device, a file path, FILE: or NUL:).
bool valid_local_port_name(std::u16string_view name);

// Where a job goes.
struct DeliveryTarget {
  enum Kind { Tcp, File, Device } kind = File;
  std::filesystem::path path;  // File and Device
  std::string host;            // Tcp: address or host name, UTF-8
  uint16_t port = 9100;        // Tcp
  std::u16string description;  // for messages: "IP_10.0.0.5 (10.0.0.5:9100)"
};

// The target for a job on `port`; a non-empty `output_file` (the document's
// pOutputFile) replaces the port. nullopt with `error` set when the port
// cannot take jobs.
std::optional<DeliveryTarget> delivery_target(std::u16string_view port, std::u16string_view output_file,
                                              DWORD& error);

}  // namespace kemaro::platform::spooler
