// Option values by name: the table of option names with their getter kind,
// whether they are indexed by input tray, and how each is answered.
#include <cstring>
#include <iterator>

#include "snmpopt.h"

using namespace NPmcResult;

// Answers option queries by looking a name up in one constant table and calling the reader
// function stored in its row. Each get_option overload checks its pointers; the text, integer and
// boolean ones then pass their own kind to the shared search, which also checks the tray index,
// and call the reader only on success. Values come from the members of the option object as they
// stand, so a query does no network traffic.
enum class Getter { boolean, integer, text };

// The option class names this struct as a friend, which is what lets the readers below use its
// protected members.
struct QTNOptionTable {
  using Option = CQTNDevCommOption;
  struct Row {
    const char* name;
    Getter getter;
    // When false, the caller's index is ignored, whatever its value.
    bool indexed;
    // The row's getter kind decides which of these three pointers is called, so that one must be
    // set. Rows are filled by position: earlier unused pointers need an explicit nullptr, later
    // ones default to null.
    bool (*flag)(const Option&);
    int32_t (*number)(const Option&, uint16_t);
    const char* (*text)(const Option&, uint16_t);
  };
  // Does no range check of its own; it relies on find having compared the index with the tray
  // count.
  static const QTNInputTrayRow& tray(const Option& o, uint16_t i) { return o.m_aInputTrays[i]; }

  // The readers capture nothing, so they convert to plain function pointers. Memory size in
  // megabytes is an integer division that drops the remainder: 1536 KB reads as 1.
  static constexpr Row rows[] = {
      {"RamDisk", Getter::boolean, false, [](const Option& o) { return o.m_abFlags[eQTNFlagRamDisk] != 0; }},
      {"DuplexModule", Getter::boolean, false,
       [](const Option& o) { return o.m_abFlags[eQTNFlagDuplexModule] != 0; }},
      {"InTrayMSI", Getter::boolean, false, [](const Option& o) { return o.m_abFlags[eQTNFlagInTrayMSI] != 0; }},
      {"MemorySizeInKByte", Getter::integer, false, nullptr, [](const Option& o, uint16_t) { return o.m_lMemorySize; }},
      {"MemorySizeInMByte", Getter::integer, false, nullptr,
       [](const Option& o, uint16_t) { return o.m_lMemorySize / 1024; }},
      {"NumberOfInputTray", Getter::integer, false, nullptr,
       [](const Option& o, uint16_t) { return o.m_lInputTrayCount; }},
      {"InputTrayIndex", Getter::integer, true, nullptr, [](const Option& o, uint16_t i) { return tray(o, i).index; }},
      {"InputTrayType", Getter::integer, true, nullptr, [](const Option& o, uint16_t i) { return tray(o, i).type; }},
      {"InputTrayMediaSize", Getter::integer, true, nullptr,
       [](const Option& o, uint16_t i) { return tray(o, i).media_size; }},
      {"InputTrayMediaDirection", Getter::integer, true, nullptr,
       [](const Option& o, uint16_t i) { return tray(o, i).media_direction; }},
      {"InputTrayMaxCapacityInSheets", Getter::integer, true, nullptr,
       [](const Option& o, uint16_t i) { return tray(o, i).max_capacity; }},
      {"InputTrayCurrentLevelInPercent", Getter::integer, true, nullptr,
       [](const Option& o, uint16_t i) { return tray(o, i).level_percent; }},
      {"InputTrayMediaDimFeedDirChosen", Getter::integer, true, nullptr,
       [](const Option& o, uint16_t i) { return tray(o, i).feed_dimension; }},
      {"InputTrayMediaDimXFeedDirChosen", Getter::integer, true, nullptr,
       [](const Option& o, uint16_t i) { return tray(o, i).cross_feed_dimension; }},
      {"PrinterRomVersion", Getter::text, false, nullptr, nullptr,
       [](const Option& o, uint16_t) -> const char* { return o.m_szPrinterRomVersion; }},
      {"SysName", Getter::text, false, nullptr, nullptr,
       [](const Option& o, uint16_t) -> const char* { return o.m_szSysName; }},
      {"NetWareSAPUnitName", Getter::text, false, nullptr, nullptr,
       [](const Option& o, uint16_t) -> const char* { return o.m_szNetWareSAPUnitName; }},
      {"InputTrayName", Getter::text, true, nullptr, nullptr,
       [](const Option& o, uint16_t i) -> const char* { return tray(o, i).name; }},
      {"InputTrayModelName", Getter::text, true, nullptr, nullptr,
       [](const Option& o, uint16_t i) -> const char* { return tray(o, i).model; }},
      {"InputTrayDescription", Getter::text, true, nullptr, nullptr,
       [](const Option& o, uint16_t i) -> const char* { return tray(o, i).description; }},
      {"InputTrayMediaType", Getter::text, true, nullptr, nullptr,
       [](const Option& o, uint16_t i) -> const char* { return tray(o, i).media_type; }},
  };

  // The row of `name` for `getter`; -5 for a name that is not one of its
  // names, -11 for a tray index outside the rows.
  static ECode find(const Option& option, const char* name, Getter getter, uint16_t index, const Row*& found) {
    // Names match exactly, including case. A known name asked for with the wrong kind is skipped
    // like an unknown one, so "SysName" as an integer ends in eNotSupported.
    for (const auto& row : rows) {
      if (row.getter != getter || std::strcmp(row.name, name) != 0) continue;
      // Indexes count from 0: with two trays, 0 and 1 pass and 2 is refused. With no trays every
      // index is refused.
      if (row.indexed && index >= option.m_lInputTrayCount) return eIndexOutOfRange;
      found = &row;
      return eSuccess;
    }
    return eNotSupported;
  }
};

// Hands out a pointer into this object, not a copy: the text must not be used after the object is
// gone, and it changes when the member behind it does.
ECode CQTNDevCommOption::get_option(const char* name, const char** text, uint16_t index) const {
  if (!name || !text) return eInvalidArgument;
  const QTNOptionTable::Row* row = nullptr;
  ECode code = QTNOptionTable::find(*this, name, Getter::text, index, row);
  // On failure row is still null and the caller's value stays unchanged.
  if (code == eSuccess) *text = row->text(*this, index);
  return code;
}

// Valid pointers still get eNotSupported, and the value is not written.
ECode CQTNDevCommOption::get_option(const char* name, uint32_t* value, uint16_t) const {
  if (!name || !value) return eInvalidArgument;
  return eNotSupported;  // no option has an unsigned value
}

ECode CQTNDevCommOption::get_option(const char* name, int32_t* value, uint16_t index) const {
  if (!name || !value) return eInvalidArgument;
  const QTNOptionTable::Row* row = nullptr;
  ECode code = QTNOptionTable::find(*this, name, Getter::integer, index, row);
  if (code == eSuccess) *value = row->number(*this, index);
  return code;
}

// The flag is written as exactly 1 or 0, whatever nonzero byte the object holds.
ECode CQTNDevCommOption::get_option(const char* name, uint16_t* flag, uint16_t index) const {
  if (!name || !flag) return eInvalidArgument;
  const QTNOptionTable::Row* row = nullptr;
  ECode code = QTNOptionTable::find(*this, name, Getter::boolean, index, row);
  if (code == eSuccess) *flag = row->flag(*this) ? 1 : 0;
  return code;
}
