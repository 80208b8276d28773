// BuildOptionList: the option item list of a setting, from its default
// source's own choices or the model's feature, with the user paper names
// and sizes in paper lists.
#include <cstring>

#include "default-internal.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/paper-slots.h"

namespace {

// Builds a setting's option list in two stages. BuildListHead allocates the list and has its kind,
// value type and count filled in; BuildOptionList then adds the items from the source's fixed
// list, the source's function or the model. Paper lists afterwards get the names and sizes of the
// user paper slots and the custom size text. A failure at any stage frees the list, so the caller
// receives a complete list or null.
constexpr DWORD kMaxUserPaperItems = 20;

bool IsPaperList(WORD settingId) {
  return settingId == 8 || settingId == 262 || settingId == 1824 || (settingId >= 6145 && settingId <= 6154);
}

// Items of a source function: item i from mode 8.
bool FillFunctionItems(ModelHandle* model, OptionItemList* list, const OptionListSource& source, LPVOID settings,
                       LPVOID value, LPVOID names) {
  // A negative count is the mark BuildListHead starts with, so no head was filled in. A count of
  // zero is a valid empty list and leaves the items null.
  if (list->count < 0) return false;
  if (list->count == 0) return true;
  // Zero-filled, so that when item i fails, the entries after it hold no stray pointers for the
  // caller's cleanup.
  list->items = static_cast<OptionItem*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(list->count) * sizeof(OptionItem)));
  if (!list->items) return false;
  for (LONG i = 0; i < list->count; ++i) {
    OptionListRequest request{list, settings, value, names, i};
    if (source.function(model, OPTION_FUNCTION_ITEM, list->settingId, &request) != 1) return false;
  }
  return true;
}

// An item whose value is a user paper code shows its slot's name and size.
bool AddUserPaperTexts(HMODULE resources, OptionItemList* list, PDEVMODEW settings, LPVOID printerData,
                       const UnitSelector* units) {
  DWORD changed = 0;
  // The limit counts replaced texts, not items, so ordinary papers in between do not use it up.
  for (LONG i = 0; i < list->count && changed < kMaxUserPaperItems; ++i) {
    OptionItem& item = list->items[i];
    WORD code = ReadTypedShort(list->valueType, &item.value);
    WORD slot = UserPaperSlot(code);
    if (slot == USER_PAPER_NO_SLOT) continue;
    LONG width = GetEffectiveSetting(settings, printerData, USER_PAPER_WIDTH_SETTING(slot));
    LONG length = GetEffectiveSetting(settings, printerData, USER_PAPER_LENGTH_SETTING(slot));
    WORD type = 0;
    DWORD size = 0;
    SETTING_VALUE name = 0;
    // Negative results are refused before the casts below, which would turn -1 into a size of
    // 65535.
    if (width < 0 || length < 0 ||
        DeviceDataGetValue(USER_PAPER_NAME_SETTING(slot), settings, printerData, &type, &size, &name) != DEVICE_DATA_OK ||
        type != SETTING_TYPE_TEXT)
      return false;
    PaperSizeText paper{static_cast<WORD>(width), static_cast<WORD>(length),
                        reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(name))};
    LPWSTR text = FormatPaperSizeText(resources, settings, printerData, &paper, units);
    if (!text) return false;
    // The old text goes only once the new one exists, so a failure leaves the item with a valid
    // text.
    if (item.text) GlobalFree(item.text);
    item.text = text;
    ++changed;
  }
  return true;
}

}  // namespace

OptionItemList* BuildListHead(ModelHandle* model, WORD settingId, LPVOID value, LPVOID names, PDEVMODEW settings,
                              OptionListSource* source) {
  const SettingDescriptor* descriptor = FindSettingDescriptor(settingId);
  if (!descriptor) return nullptr;
  auto* list = static_cast<OptionItemList*>(GlobalAlloc(GPTR, sizeof(OptionItemList)));
  if (!list) return nullptr;
  list->count = -1;
  DefaultSourceListOf(DefaultSourceOf(descriptor), source);
  // A source that describes no list is passed as null, which leaves the head to the model's
  // feature.
  const OptionListSource* own = source->fixed || source->function ? source : nullptr;
  if (ItemListFillHead(model, settingId, settings, list, own, value, names) != 1) {
    ItemListFree(list);
    return nullptr;
  }
  return list;
}

OptionItemList* BuildOptionList(HANDLE printer, ModelHandle* model, WORD settingId, HMODULE resources,
                                LPVOID value, LPVOID names, PDEVMODEW settings, LPVOID printerData,
                                const UnitSelector* units) {
  LPWSTR stampNames = nullptr;
  if (settingId == 298) {
    stampNames = ReadStampNames(printer, model);
    if (!stampNames) return nullptr;
    // For 298 the stored stamp names replace whatever names the caller passed.
    names = stampNames;
  }
  OptionListSource source{};
  OptionItemList* list = BuildListHead(model, settingId, value, names, settings, &source);
  bool ok = list != nullptr;
  if (ok) {
    // The fixed list is tried first because a source may fill in both members.
    if (source.fixed)
      ok = ItemListFillFixedItems(list, source.fixed, resources, 0) != FALSE;
    else if (source.function)
      ok = FillFunctionItems(model, list, source, settings, value, names);
    else
      ok = ItemListFillModelItems(model, list, GetModuleInstance()) != FALSE;
  }
  if (ok && IsPaperList(settingId)) {
    ok = AddUserPaperTexts(resources, list, settings, printerData, units) &&
         ItemListCustomSizeText(resources, settingId, list, settings, printerData, units) != FALSE;
  }
  // Can be freed here because TextItem gives each item its own copies of the names.
  if (stampNames) GlobalFree(stampNames);
  if (!ok && list) {
    ItemListFree(list);
    list = nullptr;
  }
  return list;
}
