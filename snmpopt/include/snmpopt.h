// snmpopt3: the option query library. The QTN functions find printers of the
// supported model by SNMP and read one printer's installed options by name;
// all state lives in a handle from QTNInit. The two option classes are
// exported too. Texts are ANSI; the caller's buffers have the sizes given.
#pragma once

#include <cstdint>

#include "pmc.h"
#include "win/export.h"

class CQTNHandle;

// ---- the option object's tables -------------------------------------------------
struct QTNDeviceRow {  // one hrDeviceTable row
  int32_t index;
  int32_t status;
  char description[64];
};
static_assert(sizeof(QTNDeviceRow) == 72);

struct QTNInputTrayRow {  // one prtInputTable row as the refresh keeps it
  int32_t index;          // position in the walk, from 1
  int32_t type;
  int32_t media_size;     // media size code, 10000 when none fits
  int32_t media_direction;
  int32_t max_capacity;
  int32_t level_percent;
  int32_t feed_dimension;
  int32_t cross_feed_dimension;
  char name[64];
  char model[64];
  char description[256];
  char media_type[256];
};
static_assert(sizeof(QTNInputTrayRow) == 672);

struct QTNOutputTrayRow {
  int32_t index;  // position in the walk, from 1
  int32_t type;
  int32_t offset_stacking;
};
static_assert(sizeof(QTNOutputTrayRow) == 12);

// Which byte of the flags means what.
enum QTNFlag {
  eQTNFlagDuplexModule = 0,
  eQTNFlagInTrayMSI = 2,
  eQTNFlagOffsetStacking = 3,
  eQTNFlagDevice105Running = 5,
  eQTNFlagDevice108Running = 6,
  eQTNFlagRamDisk = 11,
};

// ---- the option classes -----------------------------------------------------------
class KEMARO_EXPORT CQTNDevCommOption {
 public:
  CQTNDevCommOption();
  CQTNDevCommOption(const CQTNDevCommOption& other);
  CQTNDevCommOption& operator=(const CQTNDevCommOption& other);

  // Virtual operations in slot order.
  virtual void destroy();
  virtual void SetCommunityStr(const char* community);
  virtual NPmcResult::ECode refresh_options();
  virtual NPmcResult::ECode Init(IPmcNetworkAddress::EProtocol protocol, const char* address, uint32_t timeout_ms,
                                 uint32_t retries, uint32_t reserved);
  virtual bool is_supported_OID(const char* oid) const = 0;
  virtual NPmcResult::ECode get_option(const char* name, const char** text, uint16_t index) const;
  virtual NPmcResult::ECode get_option(const char* name, uint32_t* value, uint16_t index) const;
  virtual NPmcResult::ECode get_option(const char* name, int32_t* value, uint16_t index) const;
  virtual NPmcResult::ECode get_option(const char* name, uint16_t* flag, uint16_t index) const;
  virtual ~CQTNDevCommOption();

 protected:
  friend struct QTNOptionTable;

  void initialize_data();
  bool has_device_index(int32_t index) const;
  NPmcResult::ECode parse_version_value();
  NPmcResult::ECode refresh_paper_size_group_setting();
  void MediaDimensionToMediumSize(int32_t dimension_unit, int32_t feed_dimension, int32_t cross_feed_dimension,
                                  int32_t* size_code, int32_t* direction) const;
  void ConvertMediumLevel(int32_t capacity_unit, int32_t max_capacity, int32_t current_level, int32_t* max_out,
                          int32_t* level_out) const;

  // The eight groups of the refresh.
  NPmcResult::ECode refresh_system_attributes();
  NPmcResult::ECode refresh_device_table();
  NPmcResult::ECode refresh_input_trays();
  NPmcResult::ECode refresh_output_trays();
  NPmcResult::ECode refresh_memory_size();
  NPmcResult::ECode refresh_storage();
  NPmcResult::ECode refresh_media_paths();
  NPmcResult::ECode refresh_netware_name();
  // A new network object for one read, with community and init done; null
  // with the code when a step fails (that step logged).
  IPmcGetData* begin_read(NPmcResult::ECode* code) const;

  IPmcNetworkAddress::EProtocol m_eProtocol;
  char m_szAddress[64];
  uint16_t m_wPort;
  uint32_t m_dwTimeout;
  uint32_t m_dwRetries;
  uint32_t m_dwReserved;
  char m_szCommunity[256];
  uint8_t m_bCommunitySet;
  char m_szPrinterRomVersion[64];
  char m_szSysName[256];
  char m_szNetWareSAPUnitName[256];
  uint8_t m_abFlags[12];
  int32_t m_lMemorySize;
  int32_t m_alControllerVersion[3];
  int32_t m_lDeviceCount;
  QTNDeviceRow m_aDevices[50];
  int32_t m_lInputTrayCount;
  QTNInputTrayRow m_aInputTrays[20];
  int32_t m_lOutputTrayCount;
  QTNOutputTrayRow m_aOutputTrays[20];
};
static_assert(sizeof(CQTNDevCommOption) == 18248, "the exported layout of CQTNDevCommOption");

// The supported model: the model check compares its sysObjectID.
class KEMARO_EXPORT CQTNTessarokuOption : public CQTNDevCommOption {
 public:
  CQTNTessarokuOption();
  CQTNTessarokuOption(const CQTNTessarokuOption& other);
  CQTNTessarokuOption& operator=(const CQTNTessarokuOption& other);

  NPmcResult::ECode Init(IPmcNetworkAddress::EProtocol protocol, const char* address, uint32_t timeout_ms,
                         uint32_t retries, uint32_t reserved) override;
  bool is_supported_OID(const char* oid) const override;
  NPmcResult::ECode get_option(const char* name, const char** text, uint16_t index) const override;
  NPmcResult::ECode get_option(const char* name, int32_t* value, uint16_t index) const override;
  NPmcResult::ECode get_option(const char* name, uint16_t* flag, uint16_t index) const override;
  using CQTNDevCommOption::get_option;
  ~CQTNTessarokuOption() override;

 protected:
  NPmcResult::ECode is_supported_device();

  char m_szDeviceSysObjectID[256];
};
static_assert(sizeof(CQTNTessarokuOption) == 18504, "the exported layout of CQTNTessarokuOption");

// ---- the QTN functions --------------------------------------------------------------
KEMARO_API int32_t QTNInit(CQTNHandle** handle);
KEMARO_API void QTNUnInit(CQTNHandle* handle);
KEMARO_API int32_t QTNCommandString(CQTNHandle* handle, const char* command, const char* value);
KEMARO_API int32_t QTNCommandInteger(CQTNHandle* handle, const char* command, int32_t* value);
KEMARO_API int32_t QTNFindDeviceSNMP(CQTNHandle* handle, const char* address, int32_t protocol, uint32_t timeout_ms,
                                     uint32_t retries, int32_t* count);
KEMARO_API int32_t QTNFindAddFilter(CQTNHandle* handle, const char* prefix);
KEMARO_API void QTNFindClearFilter(CQTNHandle* handle);
KEMARO_API void QTNFindResetPosition(CQTNHandle* handle);
KEMARO_API int16_t QTNGetDeviceNext(CQTNHandle* handle, char* address /* 32 */, char* model_name /* 64 */,
                                    char* reserved, char* sys_object_id /* 64 */);
KEMARO_API int32_t QTNInitDevice(CQTNHandle* handle, const char* address, int32_t protocol, uint32_t timeout_ms,
                                 uint32_t retries);
KEMARO_API int16_t QTNIsSupportedOID(CQTNHandle* handle, const char* oid);
KEMARO_API int32_t QTNRefreshOptions(CQTNHandle* handle);
KEMARO_API int32_t QTNGetOptionValueBoolean(CQTNHandle* handle, const char* name, uint16_t index, uint16_t* value);
KEMARO_API int32_t QTNGetOptionValueInteger(CQTNHandle* handle, const char* name, uint16_t index, int32_t* value);
KEMARO_API int32_t QTNGetOptionValueUInteger(CQTNHandle* handle, const char* name, uint16_t index, uint32_t* value);
KEMARO_API int32_t QTNGetOptionValueString(CQTNHandle* handle, const char* name, uint16_t index,
                                           char* value /* 256 */);
KEMARO_API int16_t QTNTransportAvailable(int32_t protocol);

// Device-status functions: this library never creates a device-status
// object, so each checks its arguments and answers -8. The records are the
// status object's own.
KEMARO_API int32_t QTNGetNumberOfStorageInfo(CQTNHandle* handle, int32_t* count);
KEMARO_API int32_t QTNGetNumberOfDeviceInfo(CQTNHandle* handle, int32_t* count);
KEMARO_API int32_t QTNGetNumberOfInputTrayInfo(CQTNHandle* handle, int32_t* count);
KEMARO_API int32_t QTNGetNumberOfOutputTrayInfo(CQTNHandle* handle, int32_t* count);
KEMARO_API int32_t QTNGetNumberOfTonerInfo(CQTNHandle* handle, int32_t* count);
KEMARO_API int32_t QTNGetNumberOfAlertInfo(CQTNHandle* handle, int32_t* count);
KEMARO_API int32_t QTNGetStorageInfo(CQTNHandle* handle, uint16_t index, void* record);
KEMARO_API int32_t QTNGetDeviceInfo(CQTNHandle* handle, uint16_t index, void* record);
KEMARO_API int32_t QTNGetInputTrayInfo(CQTNHandle* handle, uint16_t index, void* record);
KEMARO_API int32_t QTNGetOutputTrayInfo(CQTNHandle* handle, uint16_t index, void* record);
KEMARO_API int32_t QTNGetTonerInfo(CQTNHandle* handle, uint16_t index, void* record);
KEMARO_API int32_t QTNGetAlertInfo(CQTNHandle* handle, uint16_t index, void* record);
KEMARO_API int32_t QTNGetJobInfo(CQTNHandle* handle, uint16_t index, void* record);
KEMARO_API int32_t QTNGetPrinterInfo(CQTNHandle* handle, void* record);
KEMARO_API int32_t QTNGetNumberOfJobInfo(CQTNHandle* handle, uint32_t filter, int32_t* count);
KEMARO_API int32_t QTNGetCharSet(CQTNHandle* handle, uint32_t kind, void* value);
