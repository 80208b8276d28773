// The exported factories of netcore3.
#include "data-table.h"
#include "datagram-socket.h"
#include "requests.h"

using namespace NPmcResult;

// Connects the exported functions to the classes that do the work. Each factory gives a new object
// that the caller ends with release, or null and an error code.
IPmcGetData* pmc_create_get_data(ECode* code) { return netcore::create_get_data(code); }

IPmcFindDeviceSnmp* pmc_create_find_device_snmp(ECode* code) { return netcore::create_find_device(code); }

ECode pmc_create_data_gram_socket(NPmcNetAddress::EProtocol protocol, IPmcDataGramSocket** socket) {
  if (!socket) return eInvalidArgument;
  *socket = nullptr;
  std::unique_ptr<netcore::DatagramSocket> opened;
  ECode result = netcore::DatagramSocket::open(protocol, opened);
  // Ownership passes from the unique_ptr to the caller here; on failure the output stays null.
  if (result == eSuccess) *socket = opened.release();
  return result;
}

IPmcDataTable* pmc_create_data_table(ECode* code) {
  auto* table = new (std::nothrow) netcore::DataTable;
  netcore::set_code(code, table ? eSuccess : eOutOfMemory);
  return table;
}
