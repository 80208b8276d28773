// The QTN functions: the handle, commands, discovery, the device and its
// option values.
#include <cctype>
#include <cstring>
#include <new>

#include "qtn-handle.h"

using namespace NPmcResult;
using namespace snmpopt;

namespace {

// Offers the library as plain functions around a CQTNHandle, which QTNInit creates and QTNUnInit
// frees. For discovery, set a community and filters if wanted, call QTNFindDeviceSNMP, then take
// the matches one by one with QTNGetDeviceNext. For option values, call QTNInitDevice, then
// QTNRefreshOptions, then the QTNGetOptionValue functions. The functions check their arguments
// before they pass the work to the finder or the option object held by the handle.
constexpr int32_t handle_not_allocated = 3;

// The address forms of QTNInitDevice and QTNFindDeviceSNMP, read exactly:
// for IP four decimal numbers 0 to 255 of one to three digits between dots;
// for IPX eight hexadecimal digits, a colon and twelve hexadecimal digits.
// Nothing may come before or after. -2 for any other text, a number out of
// range or a form that is not the protocol's.
bool is_ip_text(const char* text) {
  for (int field = 0; field < 4; ++field) {
    // At the end of the text this fails on the terminator and returns, so the pointer never runs
    // past it.
    if (field > 0 && *text++ != '.') return false;
    int digits = 0, number = 0;
    while (*text >= '0' && *text <= '9' && digits < 3) {
      number = number * 10 + (*text++ - '0');
      ++digits;
    }
    if (digits == 0 || number > 255) return false;
  }
  return *text == '\0';
}

// Moves the caller's pointer past the digits it accepts. The terminator is no hexadecimal digit,
// so a short text ends the loop in time; the cast is needed because isxdigit is undefined for
// negative char values.
bool hex_digits(const char*& text, int count) {
  for (int i = 0; i < count; ++i, ++text)
    if (!std::isxdigit(static_cast<unsigned char>(*text))) return false;
  return true;
}

bool is_ipx_text(const char* text) {
  // The order matters, as each step continues where the one before stopped.
  // "0000002A:00A0C9112233" passes.
  return hex_digits(text, 8) && *text++ == ':' && hex_digits(text, 12) && *text == '\0';
}

ECode check_address(const char* address, int32_t protocol) {
  int form = 0;
  if (is_ip_text(address)) {
    form = IPmcNetworkAddress::eIp;
  } else if (is_ipx_text(address)) {
    form = IPmcNetworkAddress::eIpx;
  } else {
    return eInvalidArgument;
  }
  // The form comes from the text alone, so an IP address passed with the IPX protocol is refused,
  // and so is a protocol value that is neither.
  return form == protocol ? eSuccess : eInvalidArgument;
}

}  // namespace

int32_t QTNInit(CQTNHandle** handle) {
  if (!handle) return eInvalidArgument;
  *handle = nullptr;
  std::unique_ptr<CQTNHandle> created(new (std::nothrow) CQTNHandle);
  // This answer is a plain 3 and not one of the ECode values.
  if (!created) return handle_not_allocated;
  created->m_pFinder.reset(new (std::nothrow) CQTNFindDevice);
  // The unique_ptr frees the half-built handle here, and the caller's pointer stays null.
  if (!created->m_pFinder) return eOutOfMemory;
  *handle = created.release();
  return eSuccess;
}

// A null handle is fine for delete. The handle's destructor also destroys the option object and
// the finder with its results.
void QTNUnInit(CQTNHandle* handle) { delete handle; }

int32_t QTNCommandString(CQTNHandle* handle, const char* command, const char* value) {
  if (!handle || !command || !value) return eInvalidArgument;
  // A community that does not fit the handle's 255 characters is refused:
  // a cut community would be another community.
  bool option = std::strcmp(command, "CmdSetCommunityGetOption") == 0;
  bool find = std::strcmp(command, "CmdSetCommunityFind") == 0;
  // Tested before the length, so an unknown command gives eNotSupported even with an overlong
  // value.
  if (!option && !find) return eNotSupported;
  if (std::strlen(value) > 255) return eInvalidArgument;
  // The text is only kept in the handle. It reaches a device at the next QTNInitDevice, or a
  // search at the next QTNFindDeviceSNMP.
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
  // Drops the results of the previous search, so a failure from here on leaves QTNGetDeviceNext
  // with nothing old to return.
  if (ECode code = finder.prepare(protocol, address, timeout_ms, retries); code != eSuccess) return code;
  return finder.send(known_models, count);
}

int32_t QTNFindAddFilter(CQTNHandle* handle, const char* prefix) {
  if (!handle || !prefix) return eInvalidArgument;
  // A prefix cut to the 63 characters of a slot would let other models in.
  if (std::strlen(prefix) > 63) return eInvalidArgument;
  // An empty prefix has no effect, because a slot starting with the terminator counts as free.
  handle->m_pFinder->add_filter(prefix);
  return eSuccess;
}

void QTNFindClearFilter(CQTNHandle* handle) {
  if (handle) handle->m_pFinder->clear_filters();
}

void QTNFindResetPosition(CQTNHandle* handle) {
  if (handle) handle->m_pFinder->reset_position();
}

// Answers 1 for each record and 0 at the end or for a null argument. The buffers need 32 bytes for
// the address, 64 each for model name and object ID, and at least 1 for reserved.
int16_t QTNGetDeviceNext(CQTNHandle* handle, char* address, char* model_name, char* reserved, char* sys_object_id) {
  if (!handle || !address || !model_name || !reserved || !sys_object_id) return 0;
  return handle->m_pFinder->next_device(address, model_name, reserved, sys_object_id) ? 1 : 0;
}

int32_t QTNInitDevice(CQTNHandle* handle, const char* address, int32_t protocol, uint32_t timeout_ms,
                      uint32_t retries) {
  if (!handle || !address) return eInvalidArgument;
  // Checked before the old object is destroyed, so a malformed address leaves the current device
  // in use.
  if (ECode code = check_address(address, protocol); code != eSuccess) return code;
  if (handle->m_pOption) {
    handle->m_pOption->destroy();
    // Cleared so that the handle does not keep a pointer to a destroyed object, which its
    // destructor would destroy again.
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
  // Without an OID the question is just whether a device object exists.
  if (!oid || !*oid) return 1;
  return handle->m_pOption->is_supported_OID(oid) ? 1 : 0;
}

int32_t QTNRefreshOptions(CQTNHandle* handle) {
  if (!handle) return eInvalidArgument;
  // No device has been set up by QTNInitDevice yet.
  if (!handle->m_pOption) return eEmptyObjectId;
  return handle->m_pOption->refresh_options();
}

int32_t QTNGetOptionValueBoolean(CQTNHandle* handle, const char* name, uint16_t index, uint16_t* value) {
  if (!handle || !name || !value) return eInvalidArgument;
  if (!handle->m_pOption) return eEmptyObjectId;
  // The type of value selects the get_option overload: uint16_t here, int32_t, uint32_t or text in
  // the functions below.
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
  // The caller's buffer must hold 256 bytes: up to 255 characters and the terminator. On failure
  // it is not written.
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
  // Availability is found by trying: a socket of that kind is created and released at once, and
  // nothing is sent.
  IPmcDataGramSocket* socket = nullptr;
  if (pmc_create_data_gram_socket(transport, &socket) != eSuccess || !socket) return 0;
  socket->release();
  return 1;
}
