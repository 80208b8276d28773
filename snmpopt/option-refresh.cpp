// The option refresh: eight groups read from MIB-II, the Host Resources MIB,
// the Printer MIB and the maker's private MIB, each with a network object
// of its own. The first group that fails ends the refresh with its code;
// what the groups before it read stays.
#include <vector>

#include "qtn-support.h"
#include "snmpopt.h"

using namespace NPmcResult;
using namespace snmpopt;

namespace {

// Turns SNMP answers into the strings, tables and flags of the option object. Each group gets a
// connected network object from begin_read, then either fetches a single value through add_scalar
// or gives walk a list of columns and a lambda that handles one row at a time. The lambdas pick
// values by their place in the column list, so the list and the indexes have to change together.
// refresh_options empties the data first, because the groups append rows and only switch flags on.
constexpr int32_t device_running = 2;

// Adds the columns and walks them; `row` gets each row's values in the
// order of the columns and answers false to stop.
template <class RowFunction>
ECode walk(IPmcGetData& get, std::initializer_list<const char*> columns, RowFunction row) {
  // All columns are registered before the one fetch below, which fills the table for them
  // together.
  for (const char* column : columns) {
    ECode code = get.add_oid_string(column, false);
    if (code != eSuccess) {
      log_failure("pGetData->add_oid_string()", code);
      return code;
    }
  }
  ECode code = eSuccess;
  TablePtr table(pmc_create_data_table(&code));
  if (!table) return code;
  // The list must not be empty, since its first entry is read here.
  code = get.get_data(table.get(), *columns.begin());
  if (code != eSuccess) {
    log_failure("pGetData->get_data()", code);
    return code;
  }
  // The column count tells read_rows how many values make up a row; the lambdas index up to that
  // count without checking.
  code = read_rows(*table, columns.size(), row);
  if (code != eSuccess) log_failure("pDataTable->next_column()", code);
  return code;
}

// Logs a failure itself, so callers just pass the code on. The scalar flag goes to add_oid_string
// unchanged.
ECode add_scalar(IPmcGetData& get, const char* oid, bool scalar) {
  ECode code = get.add_oid_string(oid, scalar);
  if (code != eSuccess) log_failure("pGetData->add_oid_string()", code);
  return code;
}

}  // namespace

// Creates a network object and sets it up from the stored settings. The caller owns the returned
// pointer and has to wrap it in a GetDataPtr; on null, code tells why.
IPmcGetData* CQTNDevCommOption::begin_read(ECode* code) const {
  ECode result = eSuccess;
  GetDataPtr get(pmc_create_get_data(&result));
  if (!get) {
    log_failure("pmc_create_get_data()", result);
    *code = result;
    return nullptr;
  }
  // Without a community the call is left out, and the network object keeps whatever it starts
  // with.
  if (m_bCommunitySet) get->set_community(m_szCommunity);
  result = get->init(m_szAddress, m_eProtocol, m_wPort, m_dwTimeout, m_dwRetries, m_dwReserved);
  if (result != eSuccess) {
    log_failure("pGetData->init()", result);
    *code = result;
    return nullptr;
  }
  *code = eSuccess;
  // Ownership passes to the caller only here; on the failure returns above, the smart pointer
  // still holds the object and frees it.
  return get.release();
}

ECode CQTNDevCommOption::refresh_options() {
  // Clearing comes before the first read, so after a failure the groups not reached show empty
  // values, not those of an earlier refresh.
  initialize_data();
  using Group = ECode (CQTNDevCommOption::*)();
  // The order decides what a partly failed refresh leaves behind: if the input trays fail, the
  // system name and device rows are there, but the memory size is still 0.
  static constexpr Group groups[] = {
      &CQTNDevCommOption::refresh_system_attributes, &CQTNDevCommOption::refresh_device_table,
      &CQTNDevCommOption::refresh_input_trays,       &CQTNDevCommOption::refresh_output_trays,
      &CQTNDevCommOption::refresh_memory_size,       &CQTNDevCommOption::refresh_storage,
      &CQTNDevCommOption::refresh_media_paths,       &CQTNDevCommOption::refresh_netware_name,
  };
  for (Group group : groups)
    if (ECode code = (this->*group)(); code != eSuccess) return code;
  return eSuccess;
}

ECode CQTNDevCommOption::refresh_system_attributes() {
  ECode code = eSuccess;
  GetDataPtr get(begin_read(&code));
  if (!get) return code;
  // This is sysName, given without its instance number and therefore marked as a scalar.
  if ((code = add_scalar(*get, "1.3.6.1.2.1.1.5", true)) != eSuccess) return code;
  char text[256];
  code = get->get_string(text);
  if (code == eSuccess) copy_text(m_szSysName, text);
  return code;
}

ECode CQTNDevCommOption::refresh_device_table() {
  ECode code = eSuccess;
  GetDataPtr get(begin_read(&code));
  if (!get) return code;
  // The columns are hrDeviceIndex, hrDeviceDescr and hrDeviceStatus, found in values[0], values[1]
  // and values[2].
  return walk(*get, {"1.3.6.1.2.1.25.3.2.1.1", "1.3.6.1.2.1.25.3.2.1.3", "1.3.6.1.2.1.25.3.2.1.5"},
              [this](std::vector<ValuePtr>& values) {
                int32_t index = value_integer(*values[0]);
                int32_t status = value_integer(*values[2]);
                char description[256];
                value_text(*values[1], description, sizeof description);
                // The count never passes 50, so it is also a valid bound for loops over m_aDevices
                // such as the one in has_device_index.
                if (m_lDeviceCount < 50) {
                  QTNDeviceRow& row = m_aDevices[m_lDeviceCount++];
                  row.index = index;
                  row.status = status;
                  copy_text(row.description, description);
                }
                // Past the 50 stored rows these still count.
                if (index == 2) copy_text(m_szPrinterRomVersion, description);
                // The device must be present and running. Any other state, such as 3 (warning) or
                // 5 (down), leaves the flag at 0.
                if (index == 105 && status == device_running) m_abFlags[eQTNFlagDevice105Running] = 1;
                if (index == 108 && status == device_running) m_abFlags[eQTNFlagDevice108Running] = 1;
                return true;
              });
}

ECode CQTNDevCommOption::refresh_input_trays() {
  ECode code = eSuccess;
  GetDataPtr get(begin_read(&code));
  if (!get) return code;
  int32_t position = 0;
  return walk(*get,
              {"1.3.6.1.2.1.43.8.2.1.2", "1.3.6.1.2.1.43.8.2.1.3", "1.3.6.1.2.1.43.8.2.1.6",
               "1.3.6.1.2.1.43.8.2.1.7", "1.3.6.1.2.1.43.8.2.1.8", "1.3.6.1.2.1.43.8.2.1.9",
               "1.3.6.1.2.1.43.8.2.1.10", "1.3.6.1.2.1.43.8.2.1.13", "1.3.6.1.2.1.43.8.2.1.15",
               "1.3.6.1.2.1.43.8.2.1.18", "1.3.6.1.2.1.43.8.2.1.21"},
              [this, &position](std::vector<ValuePtr>& values) {
                // Counted before the limit below, so trays are numbered from 1 in walk order,
                // whatever index the device itself gives them.
                ++position;
                int32_t type = value_integer(*values[0]);
                if (type == 5) m_abFlags[eQTNFlagInTrayMSI] = 1;  // sheet feed manual
                // Returning true keeps the walk going: a manual feed tray in 21st place is not
                // stored but has already set its flag above.
                if (m_lInputTrayCount >= 20) return true;
                QTNInputTrayRow& row = m_aInputTrays[m_lInputTrayCount++];
                row.index = position;
                row.type = type;
                row.feed_dimension = value_integer(*values[2]);
                row.cross_feed_dimension = value_integer(*values[3]);
                // These two values stand in the row unless the conversion below replaces them.
                row.media_size = 10000;
                row.media_direction = 1;
                MediaDimensionToMediumSize(value_integer(*values[1]), row.feed_dimension, row.cross_feed_dimension,
                                           &row.media_size, &row.media_direction);
                int32_t unit = value_integer(*values[4]);
                // Both start at -1 for the same reason. The MIB allows negative levels, for
                // example -3 for at least one sheet left, so the raw numbers go to
                // ConvertMediumLevel and are not used as a percentage directly.
                row.max_capacity = -1;
                row.level_percent = -1;
                ConvertMediumLevel(unit, value_integer(*values[5]), value_integer(*values[6]), &row.max_capacity,
                                   &row.level_percent);
                value_text(*values[7], row.name, sizeof row.name);
                value_text(*values[8], row.model, sizeof row.model);
                value_text(*values[9], row.description, sizeof row.description);
                value_text(*values[10], row.media_type, sizeof row.media_type);
                return true;
              });
}

ECode CQTNDevCommOption::refresh_output_trays() {
  ECode code = eSuccess;
  GetDataPtr get(begin_read(&code));
  if (!get) return code;
  int32_t position = 0;
  return walk(*get, {"1.3.6.1.2.1.43.9.2.1.2", "1.3.6.1.2.1.43.9.2.1.7", "1.3.6.1.2.1.43.9.2.1.24"},
              [this, &position](std::vector<ValuePtr>& values) {
                ++position;
                // The stacking state is the third column, hence values[2]; taking out a column
                // before it would shift this index.
                int32_t stacking = value_integer(*values[2]);
                if (stacking == 3) m_abFlags[eQTNFlagOffsetStacking] = 1;  // on
                if (m_lOutputTrayCount < 20) {
                  QTNOutputTrayRow& row = m_aOutputTrays[m_lOutputTrayCount++];
                  row.index = position;
                  row.type = value_integer(*values[0]);
                  row.offset_stacking = stacking;
                }
                return true;
              });
}

ECode CQTNDevCommOption::refresh_memory_size() {
  ECode code = eSuccess;
  GetDataPtr get(begin_read(&code));
  if (!get) return code;
  // This is hrMemorySize, which the MIB defines in kilobytes; the number is stored without
  // conversion.
  if ((code = add_scalar(*get, "1.3.6.1.2.1.25.2.2", true)) != eSuccess) return code;
  int32_t kilobytes = 0;
  code = get->get_integer(&kilobytes);
  if (code != eSuccess) {
    log_failure("pGetData->get_data()", code);
    return code;
  }
  m_lMemorySize = kilobytes;
  return eSuccess;
}

ECode CQTNDevCommOption::refresh_storage() {
  ECode code = eSuccess;
  GetDataPtr get(begin_read(&code));
  if (!get) return code;
  return walk(*get, {"1.3.6.1.2.1.25.2.3.1.1"}, [this](std::vector<ValuePtr>& values) {
    // The column is hrStorageIndex, so this looks for the storage entry numbered 2. Once it is
    // found the flag is settled and false ends the walk.
    if (value_integer(*values[0]) != 2) return true;
    m_abFlags[eQTNFlagRamDisk] = 1;
    return false;
  });
}

ECode CQTNDevCommOption::refresh_media_paths() {
  ECode code = eSuccess;
  GetDataPtr get(begin_read(&code));
  if (!get) return code;
  // prtMediaPathType is checked for every path, since a device can list simplex paths next to
  // duplex ones.
  return walk(*get, {"1.3.6.1.2.1.43.13.4.1.9"}, [this](std::vector<ValuePtr>& values) {
    int32_t type = value_integer(*values[0]);
    if (type == 3 || type == 4) m_abFlags[eQTNFlagDuplexModule] = 1;  // long- or short-edge duplex
    return true;
  });
}

ECode CQTNDevCommOption::refresh_netware_name() {
  ECode code = eSuccess;
  GetDataPtr get(begin_read(&code));
  if (!get) return code;
  if ((code = add_scalar(*get, "1.3.6.1.4.1.55317.8.64.4.2.1.7.2.19159104", false)) != eSuccess) return code;
  char text[256];
  code = get->get_string(text);
  // Returning before the copy leaves the name empty, as initialize_data set it.
  if (code != eSuccess) {
    log_failure("pGetData->get_data()", code);
    return code;
  }
  copy_text(m_szNetWareSAPUnitName, text);
  return eSuccess;
}
