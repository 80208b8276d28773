// The last-used settings: when a sheet closes with OK its settings go into
// favorite slot 2, the model's "last used" favorite (its settings only; the
// name, comment and flag the model gave it stay), with the paper margins the
// settings carry, so that they can be chosen again. The paper size is made
// consistent with the spooler's form first, and the codes of one job never
// go with them. A model that keeps no favorite of its own in slot 2 has a
// user's favorite there, which is never overwritten.
#include <windows.h>

#include <cstring>

#include <kemaro/drvcore/conflict-checker.h>
#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/favorites-store.h>
#include <kemaro/drvcore/margin-store.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include "favorites-list.h"
#include "kemaro/ui/conflict-resolution.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

constexpr WORD kOrientation = 7;
constexpr WORD kOwnMargins = 387;
constexpr WORD kMarginsPerUser = 463;

// Whether slot 2 is the model's own last-used favorite: the model defines
// it (options 1 to n-1 of the favorites feature are its favorites) and the
// store does not hold a user's favorite there.
bool IsLastUsedSlot(UiSession* ui) {
  WORD kind = 0, options = 0, error = 0;
  LPCWSTR name = nullptr;
  DddRecord* feature = nullptr;
  if (!ui->model || !ModelGetFeature(ui->model, FAVORITES_FEATURE, &kind, &options, &name, &feature, &error))
    return false;
  if (feature) ModelReleaseRecord(feature);
  if (options < FAVORITE_LAST_USED_SLOT + 1) return false;
  DWORD flag = 0;
  WCHAR stored[FAVORITE_NAME_CHARS] = {};
  // Not stored yet: the model's favorites are written when the sheet first
  // shows the favorites; until then slot 2 is the model's.
  if (!ReadFavorite(ui->printer, nullptr, nullptr, FAVORITE_LAST_USED_SLOT, nullptr, stored, nullptr, &flag, 0))
    return true;
  return flag == 0;
}

void StoreLastUsed(UiSession* ui, LPBYTE settings, LPBYTE printerData) {
  auto* copy = static_cast<LPBYTE>(GlobalAlloc(GMEM_FIXED, FULL_SETTINGS_BUFFER_BYTES));
  if (!copy) return;
  std::memcpy(copy, settings, FULL_SETTINGS_BUFFER_BYTES);
  ClearJobOnlyCodes(copy, printerData);
  // A spooler form that names a paper of the model becomes that paper; a
  // paper that cannot be matched is kept as it is.
  const ConflictContext conflicts{ui->model->model, ui->model->partner, reinterpret_cast<PDEVMODEW>(copy),
                                  printerData};
  ResolvePaperConflict(ui->printer, &conflicts);
  LONG own = 0, orientation = 1, perUser = 0;
  const bool read = ReadSettingLong(copy, printerData, kOwnMargins, &own) &&
                    ReadSettingLong(copy, printerData, kOrientation, &orientation) &&
                    ReadSettingLong(copy, printerData, kMarginsPerUser, &perUser);
  if (read &&
      WriteFavorite(ui->printer, FAVORITE_LAST_USED_SLOT, reinterpret_cast<PDEVMODEW>(copy), nullptr, nullptr,
                    nullptr)) {
    if (own == 1) {
      CopyFavoriteMargins(ui->printer, ui->model, perUser != 0, FAVORITE_LAST_USED_SLOT,
                          orientation == 2 ? MARGIN_ORDER_2 : MARGIN_ORDER_1);
    } else {
      DeleteFavoriteMargins(ui->printer, FAVORITE_LAST_USED_SLOT);
    }
  }
  GlobalFree(copy);
}

}  // namespace

void SaveLastUsedSettings(UiSession* ui, LPBYTE settings, LPBYTE printerData, BOOL applied) {
  if (!ui) return;
  if (applied && settings && printerData && ui->printer && ui->model && IsLastUsedSlot(ui))
    StoreLastUsed(ui, settings, printerData);
  FreeFavoritesList(ui);
}
