// Named setting ids: kSetting<name> for each KEMARO_NAME row of
// kemaro/settings-table.def, the one table of the settings layout. Each
// named id is checked at compile time to have its row in the table.
#pragma once

#include <windows.h>

enum SettingId : WORD {
#define KEMARO_NAME(id, name) kSetting##name = id,
#include "kemaro/settings-table.def"
};

namespace setting_ids_detail {

inline constexpr WORD kTableIds[] = {
#define KEMARO_SETTING(id, stored, reported, offset, length, note) id,
#include "kemaro/settings-table.def"
};

constexpr bool InTable(WORD id) {
  for (WORD tableId : kTableIds)
    if (tableId == id) return true;
  return false;
}

#define KEMARO_NAME(id, name) static_assert(InTable(id), "setting " #name " has no row in settings-table.def");
#include "kemaro/settings-table.def"

}  // namespace setting_ids_detail
