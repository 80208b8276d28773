// Helpers of the option query library: fixed-width text copies, the log
// line of a failing network call, object identifier prefixes, the known
// models, and owners for the network library's objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pmc.h"

namespace snmpopt {

// Copies at most size - 1 characters and a NUL (longer texts are cut).
void copy_text(char* target, size_t size, const char* text);

template <size_t N>
void copy_text(char (&target)[N], const char* text) {
  copy_text(target, N, text);
}

// Logs a failing call of the network library: tag "QTN", level 1, the name
// of the call and its code.
void log_failure(const char* call, int32_t code);

// True when `prefix` is empty, or `value` begins with it and the match ends
// at an arc boundary ("1.3.6.1.4.1.5510" does not match "1.3.6.1.4.1.55108").
bool oid_prefix_matches(const char* value, const char* prefix);

// The known models: {sysObjectID, model name} rows ended by a row without
// a name.
struct QTNKnownModel {
  const char* sys_object_id;
  const char* model_name;
};
extern const QTNKnownModel known_models[];
// The supported model (the first row).
inline constexpr const char* supported_sys_object_id = "1.3.6.1.4.1.55108.10898.10.1";

struct ReleaseNet {
  void operator()(IPmcGetData* object) const { object->release(); }
  void operator()(IPmcFindDeviceSnmp* object) const { object->release(); }
  void operator()(IPmcDataTable* object) const { object->release(); }
  void operator()(IPmcValue* object) const { object->release(); }
  void operator()(IPmcString* object) const { object->release(); }
};
using GetDataPtr = std::unique_ptr<IPmcGetData, ReleaseNet>;
using FinderPtr = std::unique_ptr<IPmcFindDeviceSnmp, ReleaseNet>;
using TablePtr = std::unique_ptr<IPmcDataTable, ReleaseNet>;
using ValuePtr = std::unique_ptr<IPmcValue, ReleaseNet>;
using StringPtr = std::unique_ptr<IPmcString, ReleaseNet>;

// Reads the rows of a walked table: `row` gets each row's `columns` values
// in order and answers false to stop. A row with fewer values, or an item
// that is no row, makes the table partial: eMalformedReply, never a
// complete table (the rows before it have been handed over).
template <class RowFunction>
NPmcResult::ECode read_rows(IPmcDataTable& table, size_t columns, RowFunction row) {
  NPmcResult::ECode code = NPmcResult::eSuccess;
  IPmcDataTable::Position position = table.begin(&code);
  if (code != NPmcResult::eSuccess) return code;
  NPmcResult::ECode result = NPmcResult::eSuccess;
  while (IPmcTableItem* item = table.at(position)) {
    IPmcVarBindRow* columns_of_row = item->as_row();
    if (!columns_of_row) {
      result = NPmcResult::eMalformedReply;
      break;
    }
    std::vector<ValuePtr> values;
    for (size_t i = 0; i < columns; ++i) {
      IPmcValue* value = nullptr;
      if (columns_of_row->next_column(nullptr, &value) != NPmcResult::eSuccess || !value) break;
      values.emplace_back(value);
    }
    if (values.size() != columns) {
      result = NPmcResult::eMalformedReply;
      break;
    }
    if (!row(values)) break;
    table.next(position);
  }
  table.end(position);
  return result;
}

// The text form of a value ("" when it has none).
void value_text(const IPmcValue& value, char* target, size_t size);
int32_t value_integer(const IPmcValue& value);

}  // namespace snmpopt
