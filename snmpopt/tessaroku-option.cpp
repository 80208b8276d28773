// The option object of the supported model: Init ends with the model check
// by sysObjectID.
#include <cstring>

#include "qtn-support.h"
#include "snmpopt.h"

using namespace NPmcResult;
using namespace snmpopt;

// An empty m_szDeviceSysObjectID means that no identifier has been read; is_supported_OID tests
// its first character for that.
CQTNTessarokuOption::CQTNTessarokuOption() : m_szDeviceSysObjectID{} {}
CQTNTessarokuOption::CQTNTessarokuOption(const CQTNTessarokuOption& other) = default;
CQTNTessarokuOption& CQTNTessarokuOption::operator=(const CQTNTessarokuOption& other) = default;
CQTNTessarokuOption::~CQTNTessarokuOption() = default;

ECode CQTNTessarokuOption::Init(IPmcNetworkAddress::EProtocol protocol, const char* address, uint32_t timeout_ms,
                                uint32_t retries, uint32_t reserved) {
  ECode code = CQTNDevCommOption::Init(protocol, address, timeout_ms, retries, reserved);
  // The model check sends a request, so it runs only once the base class has accepted and stored
  // the connection data.
  return code == eSuccess ? is_supported_device() : code;
}

ECode CQTNTessarokuOption::is_supported_device() {
  ECode code = eSuccess;
  GetDataPtr get(begin_read(&code));
  if (!get) return code;
  code = get->add_oid_string("1.3.6.1.2.1.1.2", true);
  if (code != eSuccess) {
    log_failure("pGetData->add_oid_string()", code);
    return code;
  }
  char text[256];
  code = get->get_string(text);
  if (code != eSuccess) return code;
  // The identifier is stored before it is compared, so a device of another model keeps its own one
  // for is_supported_OID although Init answers eInvalidArgument.
  copy_text(m_szDeviceSysObjectID, text);
  // The whole text has to match: an identifier that continues the supported one with a further arc
  // is refused, while is_supported_OID works with prefixes.
  return std::strcmp(text, supported_sys_object_id) == 0 ? eSuccess : eInvalidArgument;
}

bool CQTNTessarokuOption::is_supported_OID(const char* oid) const {
  // A null prefix asks for nothing and fits even before a read.
  if (!oid) return true;
  if (!m_szDeviceSysObjectID[0]) return !*oid;  // nothing read: only the empty text fits
  return oid_prefix_matches(m_szDeviceSysObjectID, oid);
}

ECode CQTNTessarokuOption::get_option(const char* name, const char** text, uint16_t index) const {
  // Null pointers are answered here, before the name is looked up, so they give eInvalidArgument
  // even for an unknown name.
  if (!name || !text) return eInvalidArgument;
  return CQTNDevCommOption::get_option(name, text, index);
}

ECode CQTNTessarokuOption::get_option(const char* name, int32_t* value, uint16_t index) const {
  if (!name || !value) return eInvalidArgument;
  return CQTNDevCommOption::get_option(name, value, index);
}

ECode CQTNTessarokuOption::get_option(const char* name, uint16_t* flag, uint16_t index) const {
  if (!name || !flag) return eInvalidArgument;
  return CQTNDevCommOption::get_option(name, flag, index);
}
