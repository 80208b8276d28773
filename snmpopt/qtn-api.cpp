// The QTN functions: the handle, commands, discovery, the device and its
// option values.
#include <cstdio>
#include <cstring>
#include <new>

#include "qtn-handle.h"

using namespace NPmcResult;
using namespace snmpopt;

namespace {

constexpr int32_t handle_not_allocated = 3;

// The address forms of QTNInitDevice and QTNFindDeviceSNMP: four decimal
// numbers 0 to 255 (anything after the fourth is not looked at) for IP, four
// and six two-digit hexadecimal bytes around a colon for IPX. -2 for any
// other text, a number out of range or a form that is not the protocol's.
ECode check_address(const char* address, int32_t protocol) {
  int numbers[4];
  int form = 0;
  if (std::sscanf(address, "%d.%d.%d.%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]) == 4) {
    for (int number : numbers)
      if (number < 0 || number > 255) return eInvalidArgument;
    form = IPmcNetworkAddress::eIp;
  } else {
    unsigned bytes[10];
    if (std::sscanf(address, "%2x%2x%2x%2x:%2x%2x%2x%2x%2x%2x", &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                    &bytes[4], &bytes[5], &bytes[6], &bytes[7], &bytes[8], &bytes[9]) != 10)
      return eInvalidArgument;
    form = IPmcNetworkAddress::eIpx;
  }
  return form == protocol ? eSuccess : eInvalidArgument;
}

}  // namespace

int32_t QTNInit(CQTNHandle** handle) {
  if (!handle) return eInvalidArgument;
  *handle = nullptr;
  std::unique_ptr<CQTNHandle> created(new (std::nothrow) CQTNHandle);
  if (!created) return handle_not_allocated;
  created->m_pFinder.reset(new (std::nothrow) CQTNFindDevice);
  if (!created->m_pFinder) return eOutOfMemory;
  *handle = created.release();
  return eSuccess;
}

void QTNUnInit(CQTNHandle* handle) { delete handle; }

int32_t QTNCommandString(CQTNHandle* handle, const char* command, const char* value) {
  if (!handle || !command || !value) return eInvalidArgument;
  // A community that does not fit the handle's 255 characters is refused:
  // a cut community would be another community.
  bool option = std::strcmp(command, "CmdSetCommunityGetOption") == 0;
  bool find = std::strcmp(command, "CmdSetCommunityFind") == 0;
  if (!option && !find) return eNotSupported;
  if (std::strlen(value) > 255) return eInvalidArgument;
  copy_text(option ? handle->m_szOptionCommunity : handle->m_szFindCommunity, value);
  return eSuccess;
}

int32_t QTNCommandInteger(CQTNHandle* handle, const char* command, int32_t* value) {
  if (!handle || !value) return eInvalidArgument;
  (void)command;
  return eNotSupported;  // there is no integer command
}

int32_t QTNFindDeviceSNMP(CQTNHandle* handle, const char* address, int32_t protocol, uint32_t timeout_ms,
                          uint32_t retries, int32_t* count) {
  if (!handle || !count) return eInvalidArgument;
  *count = 0;
  if (!address) {
    address = "255.255.255.255";  // broadcast, over IP whatever was asked
    protocol = IPmcNetworkAddress::eIp;
  } else {
    if (protocol != IPmcNetworkAddress::eIp && protocol != IPmcNetworkAddress::eIpx) return eNotSupported;
    if (ECode code = check_address(address, protocol); code != eSuccess) return code;
  }
  CQTNFindDevice& finder = *handle->m_pFinder;
  if (handle->m_szFindCommunity[0]) finder.set_community(handle->m_szFindCommunity);
  if (ECode code = finder.prepare(protocol, address, timeout_ms, retries); code != eSuccess) return code;
  return finder.send(known_models, count);
}

int32_t QTNFindAddFilter(CQTNHandle* handle, const char* prefix) {
  if (!handle || !prefix) return eInvalidArgument;
  // A prefix cut to the 63 characters of a slot would let other models in.
  if (std::strlen(prefix) > 63) return eInvalidArgument;
  handle->m_pFinder->add_filter(prefix);
  return eSuccess;
}

void QTNFindClearFilter(CQTNHandle* handle) {
  if (handle) handle->m_pFinder->clear_filters();
}

void QTNFindResetPosition(CQTNHandle* handle) {
  if (handle) handle->m_pFinder->reset_position();
}

int16_t QTNGetDeviceNext(CQTNHandle* handle, char* address, char* model_name, char* reserved, char* sys_object_id) {
  if (!handle || !address || !model_name || !reserved || !sys_object_id) return 0;
  return handle->m_pFinder->next_device(address, model_name, reserved, sys_object_id) ? 1 : 0;
}

int32_t QTNInitDevice(CQTNHandle* handle, const char* address, int32_t protocol, uint32_t timeout_ms,
                      uint32_t retries) {
  if (!handle || !address) return eInvalidArgument;
  if (ECode code = check_address(address, protocol); code != eSuccess) return code;
  if (handle->m_pOption) {
    handle->m_pOption->destroy();
    handle->m_pOption = nullptr;
  }
  handle->m_pOption = new (std::nothrow) CQTNTessarokuOption;
  if (!handle->m_pOption) return eOutOfMemory;
  if (handle->m_szOptionCommunity[0]) handle->m_pOption->SetCommunityStr(handle->m_szOptionCommunity);
  // The object stays whatever the result: a device of another model can
  // still be read.
  return handle->m_pOption->Init(static_cast<IPmcNetworkAddress::EProtocol>(protocol), address, timeout_ms, retries,
                                 0);
}

int16_t QTNIsSupportedOID(CQTNHandle* handle, const char* oid) {
  if (!handle) return eInvalidArgument;
  if (!handle->m_pOption) return 0;
  if (!oid || !*oid) return 1;
  return handle->m_pOption->is_supported_OID(oid) ? 1 : 0;
}

int32_t QTNRefreshOptions(CQTNHandle* handle) {
  if (!handle) return eInvalidArgument;
  if (!handle->m_pOption) return eEmptyObjectId;
  return handle->m_pOption->refresh_options();
}

int32_t QTNGetOptionValueBoolean(CQTNHandle* handle, const char* name, uint16_t index, uint16_t* value) {
  if (!handle || !name || !value) return eInvalidArgument;
  if (!handle->m_pOption) return eEmptyObjectId;
  return handle->m_pOption->get_option(name, value, index);
}

int32_t QTNGetOptionValueInteger(CQTNHandle* handle, const char* name, uint16_t index, int32_t* value) {
  if (!handle || !name || !value) return eInvalidArgument;
  if (!handle->m_pOption) return eEmptyObjectId;
  return handle->m_pOption->get_option(name, value, index);
}

int32_t QTNGetOptionValueUInteger(CQTNHandle* handle, const char* name, uint16_t index, uint32_t* value) {
  if (!handle || !name || !value) return eInvalidArgument;
  if (!handle->m_pOption) return eEmptyObjectId;
  return handle->m_pOption->get_option(name, value, index);
}

int32_t QTNGetOptionValueString(CQTNHandle* handle, const char* name, uint16_t index, char* value) {
  if (!handle || !name || !value) return eInvalidArgument;
  if (!handle->m_pOption) return eEmptyObjectId;
  const char* text = nullptr;
  ECode code = handle->m_pOption->get_option(name, &text, index);
  if (code == eSuccess) copy_text(value, 256, text);
  return code;
}

int16_t QTNTransportAvailable(int32_t protocol) {
  NPmcNetAddress::EProtocol transport;
  if (protocol == IPmcNetworkAddress::eIp)
    transport = NPmcNetAddress::eUdp;
  else if (protocol == IPmcNetworkAddress::eIpx)
    transport = NPmcNetAddress::eIpx;
  else
    return 0;
  IPmcDataGramSocket* socket = nullptr;
  if (pmc_create_data_gram_socket(transport, &socket) != eSuccess || !socket) return 0;
  socket->release();
  return 1;
}
