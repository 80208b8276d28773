// The device option object: where the printer is, how to reach it, and the
// life cycle of its option data.
#include <cstdio>
#include <cstring>

#include "qtn-support.h"
#include "snmpopt.h"

using namespace NPmcResult;
using snmpopt::copy_text;

// Keeps one device's connection settings next to the option data read from it. Init stores the
// address, protocol, port and timing that begin_read hands to a new network object for each read,
// so it has to succeed before a refresh. initialize_data empties only the option data, which lets
// refresh_options start over without losing the connection or the community.
CQTNDevCommOption::CQTNDevCommOption()
    : m_eProtocol(IPmcNetworkAddress::eIp),
      m_szAddress{},
      m_wPort(0),
      m_dwTimeout(0),
      m_dwRetries(0),
      m_dwReserved(0),
      m_szCommunity{},
      m_bCommunitySet(0) {
  initialize_data();
}

CQTNDevCommOption::CQTNDevCommOption(const CQTNDevCommOption& other) = default;
CQTNDevCommOption& CQTNDevCommOption::operator=(const CQTNDevCommOption& other) = default;
CQTNDevCommOption::~CQTNDevCommOption() = default;

// The object must come from new, and no pointer to it may be used afterwards.
void CQTNDevCommOption::destroy() { delete this; }

void CQTNDevCommOption::SetCommunityStr(const char* community) {
  copy_text(m_szCommunity, community);
  m_bCommunitySet = 1;
}

ECode CQTNDevCommOption::Init(IPmcNetworkAddress::EProtocol protocol, const char* address, uint32_t timeout_ms,
                              uint32_t retries, uint32_t reserved) {
  // An address that does not fit its 63 characters is refused, not cut: a
  // cut address would name another device.
  if (!address || std::strlen(address) >= sizeof m_szAddress) return eInvalidArgument;
  copy_text(m_szAddress, address);
  m_eProtocol = protocol;
  if (protocol != IPmcNetworkAddress::eIp && protocol != IPmcNetworkAddress::eIpx) return eInvalidArgument;
  // 161 is the standard SNMP port over UDP; 36879 (hex 900F) is the IPX socket for SNMP.
  m_wPort = protocol == IPmcNetworkAddress::eIp ? 161 : 36879;
  m_dwTimeout = timeout_ms;
  m_dwRetries = retries;
  m_dwReserved = reserved;
  return eSuccess;
}

void CQTNDevCommOption::initialize_data() {
  m_szPrinterRomVersion[0] = '\0';
  m_szSysName[0] = '\0';
  m_szNetWareSAPUnitName[0] = '\0';
  // The refresh only ever sets flags to 1, so a feature the device has lost would stay on without
  // this.
  std::memset(m_abFlags, 0, sizeof m_abFlags);
  m_lMemorySize = 0;
  std::memset(m_alControllerVersion, 0, sizeof m_alControllerVersion);
  m_lDeviceCount = 0;
  std::memset(m_aDevices, 0, sizeof m_aDevices);
  m_lInputTrayCount = 0;
  std::memset(m_aInputTrays, 0, sizeof m_aInputTrays);
  m_lOutputTrayCount = 0;
  std::memset(m_aOutputTrays, 0, sizeof m_aOutputTrays);
}

// Searches the stored rows only, so a device that came after the 50th is not found.
bool CQTNDevCommOption::has_device_index(int32_t index) const {
  for (int32_t i = 0; i < m_lDeviceCount; ++i)
    if (m_aDevices[i].index == index) return true;
  return false;
}

ECode CQTNDevCommOption::parse_version_value() {
  int major = 0, minor = 0, build = 0;
  // The result counts converted numbers: "Printer Controller v3.21.0 - Processor" gives 3, 21 and
  // 0, while a text ending after "v3.21" gives 2 and fails. On failure the stored version keeps
  // its old numbers.
  if (std::sscanf(m_szPrinterRomVersion, "Printer Controller v%d.%d.%d - Processor", &major, &minor, &build) != 3) {
    pmc_log_write("QTN", NPmcLogging::eError, "%s %d", "invalid PrinterROMVersion format", -1);
    return eFailure;
  }
  m_alControllerVersion[0] = major;
  m_alControllerVersion[1] = minor;
  m_alControllerVersion[2] = build;
  return eSuccess;
}

ECode CQTNDevCommOption::refresh_paper_size_group_setting() {
  ECode code = eSuccess;
  // begin_read hands over ownership; on null the cause is already logged and in code.
  snmpopt::GetDataPtr get(begin_read(&code));
  if (!get) return code;
  for (const char* oid : {"1.3.6.1.4.1.55317.8.53.13.2.1.6.1.1.1", "1.3.6.1.4.1.55317.8.53.13.2.1.6.1.1.2"}) {
    code = get->add_oid_string(oid, false);
    if (code != eSuccess) {
      snmpopt::log_failure("pGetData->add_oid_string()", code);
      return code;
    }
  }
  int32_t values[2] = {};
  code = get->get_integers(values, 2);  // the values are not kept
  if (code != eSuccess) snmpopt::log_failure("pGetData->get_data()", code);
  return code;
}
