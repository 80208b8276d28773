// The options page's device query (button 1749): asks the printer which
// options are installed and what paper its trays hold, stores what it
// answered in the working settings and shows the printer's address.
#include <windows.h>
#include <win/controls.h>
#include <win/ui.h>

#include <vector>

#include <kemaro/drvcore/setting-values.h>

#include "../devicequery/device-query.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/generic-items.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "device-pages.h"

namespace {

// Handles a click on the query button by gathering input from the working settings, asking the
// printer, and writing the answer back by two routes. StoreChecked passes numeric options through
// ApplyItemChange, while StoreDirect writes the address, trays and direct options straight into
// the buffers. Both turn a record into a value slot with SlotOf. The checked options go first,
// then the buffers are fetched again for the direct values, and only then are the lists, the page
// and the address edit brought up to date. The query result must stay allocated until all of that
// is done.
constexpr LONG kAddressEdit = 1750;
constexpr WORD kModelName = 259;

// The value slot of a result record: a text as its pointer, a number in
// the low bytes.
SETTING_VALUE SlotOf(const TypedSettingValue& record) {
  SETTING_VALUE slot = 0;
  if (record.valueType == DQ_TYPE_TEXT) {
    // The slot carries the address of the record's own text, not a copy, so it is usable only
    // while the query result exists.
    slot = static_cast<SETTING_VALUE>(reinterpret_cast<ULONG_PTR>(record.value.text));
  } else {
    // The copy takes as many bytes as the slot has, so both sizes must agree. On a little-endian
    // machine the bytes 03 00 00 and so on give the slot value 3.
    static_assert(sizeof(slot) == sizeof(record.value.bytes));
    __builtin_memcpy(&slot, record.value.bytes, sizeof(slot));
  }
  return slot;
}

void StoreDirect(LPBYTE settings, LPBYTE printerData, const TypedSettingValue* records, DWORD count) {
  // A null list stores nothing, whatever its count says.
  for (DWORD i = 0; records && i < count; ++i) {
    const TypedSettingValue& record = records[i];
    if (record.settingId == 0 || (record.valueType == DQ_TYPE_TEXT && !record.value.text)) continue;
    SETTING_VALUE slot = SlotOf(record);
    SetSettingValue(record.settingId, reinterpret_cast<PDEVMODEW>(settings), printerData,
                    record.valueType == DQ_TYPE_TEXT ? -1 : static_cast<LONG>(record.length), record.valueType, &slot);
  }
}

// A value of the first list goes through the conflict-aware change path,
// with the setting's current value as the old value.
void StoreChecked(CallbackContext* context, ControlDescriptor* control, LPBYTE settings, LPBYTE printerData,
                  const TypedSettingValue* records, DWORD count) {
  for (DWORD i = 0; records && i < count; ++i) {
    const TypedSettingValue& record = records[i];
    // Texts are skipped because the old value below is built from a LONG.
    if (record.settingId == 0 || record.valueType == DQ_TYPE_TEXT) continue;
    SettingValue old{};
    old.settingId = record.settingId;
    old.valueType = record.valueType;
    old.size = record.length;
    LONG current = 0;
    // Without a readable current value there is no old value to hand over, so the record is
    // dropped.
    if (!ReadSettingLong(settings, printerData, record.settingId, &current)) continue;
    StoreTypedValue(record.valueType, &old.value, &current);
    SETTING_VALUE wanted = SlotOf(record);
    // Reset for each record, so a list freed in one pass is not freed again in the next.
    WORD* changed = nullptr;
    ApplyItemChange(context, control, &old, &wanted, &changed);
    if (changed) GlobalFree(changed);
  }
}

}  // namespace

LONG GetDeviceInformationItemHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     ControlDescriptor* control, LPVOID params) {
  ControlHandler type = CtxGetTypeHandler(context);
  const LONG answer = type ? type(context, message, wParam, lParam, control, params) : 0;
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return answer;
  HWND window = CtxGetWindow(context);
  UiSession* ui = GetUiSession(window);
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!ui || !CtxGetSettingsBuffers(context, &settings, &printerData) || !settings || !printerData) return answer;

  // Only the edit is emptied here. The stored address stays until a result arrives.
  SetDlgItemTextW(window, kAddressEdit, u"");
  auto* modelName = reinterpret_cast<LPCWSTR>(
      GetSettingAs(reinterpret_cast<PDEVMODEW>(settings), printerData, kModelName, SETTING_TYPE_TEXT));
  DWORD slots = 0;
  // With no buffers given, this call only yields the number of slots.
  GetUserPaperEntry(&slots, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::vector<UserPaperEntry> papers;
  for (DWORD slot = 1; slot <= slots && slot <= DQ_USER_PAPER_SLOTS; ++slot) {
    // The call takes the slot number by pointer, so it gets a copy and the loop counter stays
    // untouched.
    DWORD n = slot;
    UserPaperEntry entry{};
    // Slots that fail are left out, so an index is not a slot number: if slot 2 of 3 fails, slot 3
    // lands at index 1.
    if (GetUserPaperEntry(&n, settings, printerData, &entry.code, &entry.width, &entry.height, nullptr))
      papers.push_back(entry);
  }
  DeviceQueryResult* result = QueryDeviceInformation(window, ui->model, ui->portName, modelName,
                                                     static_cast<DWORD>(papers.size()), papers.data());
  if (!result) return answer;  // nothing changes; the address stays empty

  const TypedSettingValue* address = result->address;
  if (address && address->settingId == SETTING_DEVICE_ADDRESS && address->valueType == DQ_TYPE_TEXT &&
      address->value.text) {
    StoreDirect(settings, printerData, address, 1);
  } else {
    static const char16_t kEmpty[] = u"";
    // Without a usable address in the answer, an empty text replaces the one from an earlier
    // query.
    SETTING_VALUE slot = static_cast<SETTING_VALUE>(reinterpret_cast<ULONG_PTR>(kEmpty));
    SetSettingValue(SETTING_DEVICE_ADDRESS, reinterpret_cast<PDEVMODEW>(settings), printerData, -1, SETTING_TYPE_TEXT,
                    &slot);
  }
  StoreChecked(context, control, settings, printerData, result->options, result->optionCount);
  // The change path may have replaced the working buffers' contents; the
  // direct values go into the same buffers.
  CtxGetSettingsBuffers(context, &settings, &printerData);
  // Written after the checked options, so the printer's own tray values win over anything the
  // change path set for the same settings.
  StoreDirect(settings, printerData, result->trays, result->trayCount);
  StoreDirect(settings, printerData, result->directOptions, result->directCount);

  // Read back from the settings, so the edit shows what was actually stored.
  auto* shown = reinterpret_cast<LPCWSTR>(
      GetSettingAs(reinterpret_cast<PDEVMODEW>(settings), printerData, SETTING_DEVICE_ADDRESS, SETTING_TYPE_TEXT));
  for (WORD setting = 6145; setting <= 6159; ++setting)
    RefreshOptionList(window, CtxGetPageIndex(context), setting);
  CtxSetChanges(context, 1, nullptr, control);
  ControlDescriptor* controls = nullptr;
  LONG count = 0;
  if (GetPageItemTable(window, CtxGetPageIndex(context), &controls, &count)) {
    // The list holds just a 0, which the store loops above also treat as no setting.
    WORD none[] = {0};
    RevalidatePage(context, controls, count, none);
  }
  CtxSetPendingFlag(context, 0);
  SetDlgItemTextW(window, kAddressEdit, shown ? shown : u"");
  // Slots built from text records point into the result, so it is released last.
  FreeDeviceQueryResult(result);
  return answer;
}
