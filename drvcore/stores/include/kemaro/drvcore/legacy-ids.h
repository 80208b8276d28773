// Setting ids of older favorites files.
//
// Favorites written by older versions number their settings by the external
// ids of lists 0 to 11 of kemarodm's external id map; favorites of settings
// version 0x5002 keep the ids 448-450 and 1281-1330 as they are.
#pragma once

#include <windows.h>

#define SETTINGS_VERSION_5002 0x5002

// The setting id of an older id in a file of `settingsVersion`: 1 with the
// id, 0 when there is none (or `settingId` is null).
BOOL MapLegacyId(WORD legacyId, LPWORD settingId, WORD settingsVersion);

// The older id a setting is written under (the first row of the lists that
// names it): 1 with the id, 0 when there is none.
BOOL MapCurrentIdToLegacy(WORD settingId, LPWORD legacyId);
