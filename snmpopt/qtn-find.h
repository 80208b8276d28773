// The discovery finder: a sysObjectID GetRequest to the broadcast address
// (or one address); every reply naming a known model that passes the
// caller's filters becomes a device record.
#pragma once

#include <memory>

#include "qtn-support.h"

namespace snmpopt {

struct QTNFoundDevice {
  char sys_object_id[64];
  char model_name[64];
  char address[32];
  std::unique_ptr<QTNFoundDevice> next;
};

struct QTNResultList {
  int32_t count = 0;
  int32_t position = 0;
  std::unique_ptr<QTNFoundDevice> first;
};

class CQTNFindDevice {
 public:
  CQTNFindDevice();
  virtual ~CQTNFindDevice();
  CQTNFindDevice(const CQTNFindDevice&) = delete;
  CQTNFindDevice& operator=(const CQTNFindDevice&) = delete;

  void set_community(const char* community) { copy_text(m_szCommunity, community); }
  // Into the first empty of the 50 slots; with none empty nothing happens.
  void add_filter(const char* prefix);
  void clear_filters();
  void reset_position();
  NPmcResult::ECode prepare(int32_t protocol, const char* address, uint32_t timeout_ms, uint32_t retries);
  NPmcResult::ECode send(const QTNKnownModel* models, int32_t* count);
  bool next_device(char* address, char* model_name, char* reserved, char* sys_object_id);

 private:
  void free_results();
  bool passes_filters(const char* sys_object_id) const;

  FinderPtr m_pFindDeviceSnmp;
  std::unique_ptr<QTNResultList> m_pResults;
  char m_aszFilters[50][64];
  const QTNKnownModel* m_pModels = nullptr;
  char m_szCommunity[256];
};

}  // namespace snmpopt
