// Setting ids of older favorites files, from the external id map of the
// setting table (the same rows kemarodm's tool interface uses).
#include "kemaro/drvcore/legacy-ids.h"

#include <kemaro/devdata.h>

namespace {

// Lists 0 to 11 number settings; list 12 (encoded texts) is not a list of
// older ids.
constexpr uint8_t kLastLegacyList = 11;

// The ids that favorites of settings version 0x5002 keep.
struct IdRun {
  WORD first;
  WORD last;
};
constexpr IdRun kIdentityIds5002[] = {
    {448, 450},
    {1281, 1330},
};

bool KeepsOwnId(WORD id) {
  for (const IdRun& run : kIdentityIds5002)
    if (id >= run.first && id <= run.last) return true;
  return false;
}

}  // namespace

BOOL MapLegacyId(WORD legacyId, LPWORD settingId, WORD settingsVersion) {
  if (!settingId) return FALSE;
  if (settingsVersion == SETTINGS_VERSION_5002 && KeepsOwnId(legacyId)) {
    *settingId = legacyId;
    return TRUE;
  }
  for (const auto& row : kemaro::devdata::kExternalIds) {
    if (row.list <= kLastLegacyList && row.external == legacyId) {
      *settingId = row.setting;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL MapCurrentIdToLegacy(WORD settingId, LPWORD legacyId) {
  if (!legacyId) return FALSE;
  for (const auto& row : kemaro::devdata::kExternalIds) {
    if (row.list <= kLastLegacyList && row.setting == settingId) {
      *legacyId = row.external;
      return TRUE;
    }
  }
  return FALSE;
}
