// Discovery: prepare, send and collect.
#include "qtn-find.h"

#include <cstring>

using namespace NPmcResult;

namespace snmpopt {

// Runs an SNMP search and keeps the matching devices in a linked list that is read one record at a
// time. prepare builds a new network object and an empty list, send needs both and fills the list,
// and next_device reads it from a stored position. The community has to be set before prepare,
// which passes it on. Filters and community live outside the list and last across searches.
CQTNFindDevice::CQTNFindDevice() : m_aszFilters{}, m_szCommunity{} {}

CQTNFindDevice::~CQTNFindDevice() { free_results(); }

void CQTNFindDevice::free_results() {
  // Records are freed one by one, not by recursion down the chain.
  if (!m_pResults) return;
  std::unique_ptr<QTNFoundDevice> record = std::move(m_pResults->first);
  while (record) record = std::move(record->next);
  m_pResults.reset();
}

void CQTNFindDevice::add_filter(const char* prefix) {
  for (auto& slot : m_aszFilters) {
    if (!slot[0]) {
      copy_text(slot, prefix);
      return;
    }
  }
}

void CQTNFindDevice::clear_filters() {
  // Emptying every slot matters: passes_filters takes an empty first slot to mean there is no
  // filter.
  for (auto& slot : m_aszFilters) slot[0] = '\0';
}

void CQTNFindDevice::reset_position() {
  if (m_pResults) m_pResults->position = 0;
}

ECode CQTNFindDevice::prepare(int32_t protocol, const char* address, uint32_t timeout_ms, uint32_t retries) {
  // Dropped first, so a failed prepare leaves no results of an earlier search.
  m_pFindDeviceSnmp.reset();
  free_results();
  ECode code = eSuccess;
  m_pFindDeviceSnmp.reset(pmc_create_find_device_snmp(&code));
  if (!m_pFindDeviceSnmp) {
    log_failure("pmc_create_find_device_snmp()", code);
    return code;
  }
  if (m_szCommunity[0]) m_pFindDeviceSnmp->set_community(m_szCommunity);
  uint16_t port = protocol == IPmcNetworkAddress::eIp ? 161 : 36879;
  code = m_pFindDeviceSnmp->init(address, static_cast<IPmcNetworkAddress::EProtocol>(protocol), port, timeout_ms,
                                 retries, 0);
  if (code != eSuccess) {
    log_failure("m_pFindDeviceSnmp->init()", code);
    return code;
  }
  // Created last: after a failed init the list is still null, and send refuses to run.
  m_pResults = std::make_unique<QTNResultList>();
  return eSuccess;
}

bool CQTNFindDevice::passes_filters(const char* sys_object_id) const {
  // add_filter fills from the front, so the first slot alone shows whether there are filters. A
  // filter ending in 55317.8 accepts an ID going on with 55317.8.53 but not 55317.80, since a dot
  // or the end must follow.
  if (!m_aszFilters[0][0]) return true;  // no filter: every known model
  for (const auto& slot : m_aszFilters)
    if (slot[0] && oid_prefix_matches(sys_object_id, slot)) return true;
  return false;
}

ECode CQTNFindDevice::send(const QTNKnownModel* models, int32_t* count) {
  *count = 0;
  m_pModels = models;
  if (!m_pFindDeviceSnmp || !m_pResults) return eEmptyObjectId;
  ECode code = m_pFindDeviceSnmp->add_oid_string("1.3.6.1.2.1.1.2");
  if (code != eSuccess) {
    log_failure("m_pFindDeviceSnmp->add_oid_string()", code);
    return code;
  }
  IPmcDataTable* received = nullptr;
  code = m_pFindDeviceSnmp->send_broad_cast(&received);
  if (code != eSuccess) {
    log_failure("m_pFindDeviceSnmp->send_broad_cast()", code);
    return code;
  }
  // Takes ownership, so every return below frees the table.
  TablePtr replies(received);
  IPmcDataTable::Position position = replies->begin(&code);
  if (code != eSuccess) {
    replies->end(position);
    return code;
  }
  while (IPmcTableItem* item = replies->at(position)) {
    // Advanced before the item is examined; otherwise a continue below would meet the same item
    // again.
    replies->next(position);
    IPmcSnmpResponse* reply = item->as_response();
    if (!reply) continue;
    char address[256] = {}, sys_object_id[256] = {};
    IPmcNetworkAddress* source = reply->source();
    IPmcNetworkAddress* holder = source ? source->address_value() : nullptr;
    IPmcString* address_text = holder ? holder->address_text() : nullptr;
    copy_text(address, address_text ? address_text->text() : nullptr);
    IPmcValue* value = nullptr;
    if (!reply->bindings() || reply->bindings()->next_column(nullptr, &value) != eSuccess) continue;
    // Frees the value on each path, including the continue for unknown models.
    ValuePtr owned(value);
    value_text(*owned, sys_object_id, sizeof sys_object_id);

    // The table ends with a null model_name, which stops the search for an unknown ID.
    const QTNKnownModel* model = models;
    while (model->model_name && std::strcmp(model->sys_object_id, sys_object_id) != 0) ++model;
    if (!model->model_name || !passes_filters(sys_object_id)) continue;

    auto record = std::make_unique<QTNFoundDevice>();
    copy_text(record->address, address);
    copy_text(record->model_name, model->model_name);
    copy_text(record->sys_object_id, sys_object_id);
    // The old front must move into next before first is overwritten. As a result next_device
    // returns the last stored reply first.
    record->next = std::move(m_pResults->first);  // each record goes to the front
    m_pResults->first = std::move(record);
    ++m_pResults->count;
  }
  replies->end(position);
  *count = m_pResults->count;
  return eSuccess;
}

bool CQTNFindDevice::next_device(char* address, char* model_name, char* reserved, char* sys_object_id) {
  if (!m_pResults || m_pResults->position >= m_pResults->count) return false;
  QTNFoundDevice* record = m_pResults->first.get();
  // Walks from the front on each call: with 3 records and position 2 it takes two steps to the
  // third, and the call after that returns false.
  for (int32_t i = 0; record && i < m_pResults->position; ++i) record = record->next.get();
  if (!record) return false;
  copy_text(address, 32, record->address);
  copy_text(model_name, 64, record->model_name);
  reserved[0] = '\0';
  copy_text(sys_object_id, 64, record->sys_object_id);
  ++m_pResults->position;
  return true;
}

}  // namespace snmpopt
