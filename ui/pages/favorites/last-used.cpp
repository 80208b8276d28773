// The last-used settings: when a sheet closes with OK its settings go into
// favorite slot 2 (without name, comment or flag), with the paper margins
// the settings carry, so that they can be chosen again. The codes of one
// job never go with them. A slot the model fills with one of its own
// favorites is never overwritten.
#include <windows.h>

#include <cstring>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/favorites-store.h>
#include <kemaro/drvcore/margin-store.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include "favorites-list.h"
#include "kemaro/ui/ui-session.h"

#define LAST_USED_SLOT 2

namespace {

LONG NumberSetting(LPBYTE settings, LPBYTE printerData, WORD id) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, reinterpret_cast<PDEVMODEW>(settings), printerData, &type, &length, &slot) !=
      DEVICE_DATA_OK)
    return 0;
  return ReadTypedInt(type, &slot);
}

// Whether the slot holds one of the model's own favorites.
bool IsPresetSlot(UiSession* ui, const FavoritesList* list, WORD slot) {
  if (list && list->presetCount && slot < list->presetCount) return true;
  DWORD flag = 1;
  WCHAR name[FAVORITE_NAME_CHARS] = {};
  return ReadFavorite(ui->printer, nullptr, nullptr, slot, nullptr, name, nullptr, &flag, 0) && flag == 0;
}

}  // namespace

void SaveLastUsedSettings(UiSession* ui, LPBYTE settings, LPBYTE printerData, BOOL applied) {
  if (!ui) return;
  FavoritesList* list = GetFavoritesList(ui);
  if (applied && settings && ui->printer && !IsPresetSlot(ui, list, LAST_USED_SLOT)) {
    auto* copy = static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, FULL_SETTINGS_BUFFER_BYTES));
    if (copy) {
      std::memcpy(copy, settings, FULL_SETTINGS_BUFFER_BYTES);
      ClearJobOnlyCodes(copy, printerData);
      const bool stored = WriteFavorite(ui->printer, LAST_USED_SLOT, reinterpret_cast<PDEVMODEW>(copy), nullptr,
                                        nullptr, nullptr) != FALSE;
      if (stored) {
        DeleteFavoriteMargins(ui->printer, LAST_USED_SLOT);
        if (NumberSetting(copy, printerData, 387) == 1) {
          const int order = NumberSetting(copy, printerData, 7) == 2 ? MARGIN_ORDER_2 : MARGIN_ORDER_1;
          CopyFavoriteMargins(ui->printer, ui->model, NumberSetting(copy, printerData, 463) != 0, LAST_USED_SLOT,
                              order);
        }
      }
      GlobalFree(copy);
    }
  }
  FreeFavoritesList(ui);
}
