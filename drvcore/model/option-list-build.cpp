// Filling an option item list: its head from the setting's own choices or
// the model's feature, and its items from the model's options or a fixed
// table.
#include <cstring>
#include <string>

#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/option-items.h"

namespace {

// The item count of each fixed-choice list kind; 0 for a kind that is not
// one (the descriptor's own count for the list of texts).
struct FixedKindRow {
  WORD kind;
  LONG count;  // -1: the descriptor's count
};
constexpr FixedKindRow kFixedKinds[] = {
    {OPTION_LIST_ON_OFF, 2}, {OPTION_LIST_STRINGS, -1}, {OPTION_LIST_SINGLE, 1},
    {OPTION_LIST_RANGE, 3},  {OPTION_LIST_TEXT, 3},
};

LONG FixedCount(const FixedChoiceList& fixed) {
  for (const FixedKindRow& row : kFixedKinds)
    if (row.kind == fixed.listKind) return row.count < 0 ? fixed.count : row.count;
  return 0;
}

LPWSTR CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  const size_t length = std::char_traits<char16_t>::length(text);
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
  return copy;
}

// Frees the items of a list (not the list) and forgets them.
void DropItems(OptionItemList* list, LONG built) {
  for (LONG i = 0; i < built; ++i) {
    OptionItem& item = list->items[i];
    if (item.text) GlobalFree(item.text);
    if (item.icon) DestroyIcon(item.icon);
    if (item.palette) DeleteObject(item.palette);
    if (list->valueType == SETTING_TYPE_TEXT && list->listKind != OPTION_LIST_TEXT && item.value)
      GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<ULONG_PTR>(item.value)));
  }
  GlobalFree(list->items);
  list->items = nullptr;
}

bool AllocItems(OptionItemList* list) {
  if (list->items || list->count < 0) return false;
  if (list->count == 0) return true;
  list->items = static_cast<OptionItem*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(list->count) * sizeof(OptionItem)));
  return list->items != nullptr;
}

// The value type of the feature's options (that of its first option).
WORD FirstOptionType(ModelHandle* handle, WORD settingId) {
  DddOptionInfo* info = nullptr;
  WORD error = 0, type = 0;
  if (ModelGetOption(handle, settingId, 1, &info, &error)) ModelOptionInfo(info, nullptr, nullptr, &type, nullptr);
  ModelReleaseOption(&info);
  return type;
}

}  // namespace

int ItemListFillHead(ModelHandle* handle, WORD settingId, LPVOID settings, OptionItemList* list,
                     const OptionListSource* source, LPVOID value, LPVOID context) {
  if (!list) return 0;
  list->settingId = settingId;
  if (source && source->fixed) {
    const LONG count = FixedCount(*source->fixed);
    if (count <= 0) return 0;
    list->listKind = source->fixed->listKind;
    list->valueType = source->fixed->valueType;
    list->count = count;
    // The list's name is the model's feature name when the model has one.
    WORD listKind = 0, options = 0, error = 0;
    LPCWSTR name = nullptr;
    DddRecord* feature = nullptr;
    if (handle && ModelGetFeature(handle, settingId, &listKind, &options, &name, &feature, &error)) {
      if (name && !list->text) list->text = CopyText(name);
      ModelReleaseRecord(feature);
    }
    return 1;
  }
  if (source && source->function) {
    OptionListRequest request{list, settings, value, context, 0};
    const int result = source->function(handle, OPTION_FUNCTION_HEAD, settingId, &request);
    return result;
  }
  WORD listKind = 0, options = 0, error = 0;
  LPCWSTR name = nullptr;
  DddRecord* feature = nullptr;
  if (!ModelGetFeature(handle, settingId, &listKind, &options, &name, &feature, &error)) return 0;
  LPWSTR text = name ? CopyText(name) : nullptr;
  ModelReleaseRecord(feature);
  if (name && !text) return 0;
  if (list->text) GlobalFree(list->text);
  list->text = text;
  list->listKind = listKind;
  list->count = options;
  list->valueType = options ? FirstOptionType(handle, settingId) : 0;
  return 1;
}

BOOL ItemListFillModelItems(ModelHandle* handle, OptionItemList* list, HINSTANCE instance) {
  if (!handle || !list || !AllocItems(list)) return FALSE;
  for (LONG i = 0; i < list->count; ++i) {
    DddOptionInfo* info = nullptr;
    WORD error = 0;
    const void* value = nullptr;
    LPCWSTR name = nullptr;
    WORD type = 0;
    const DddDataBlock* picture = nullptr;
    if (!ModelGetOption(handle, list->settingId, static_cast<WORD>(i + 1), &info, &error) ||
        !ModelOptionInfo(info, &value, &name, &type, &picture)) {
      ModelReleaseOption(&info);
      DropItems(list, i);
      return FALSE;
    }
    OptionItem& item = list->items[i];
    if (i == 0) list->valueType = type;
    item.text = CopyText(name ? name : u"");
    bool ok = item.text != nullptr;
    // Only a text list owns text values (ItemListFree releases them); a text
    // option in a list of numbers, such as the third item of a text length
    // range, is left without a value.
    const bool ownsTexts = list->valueType == SETTING_TYPE_TEXT && list->listKind != OPTION_LIST_TEXT;
    if (ok && value && type == SETTING_TYPE_TEXT) {
      if (ownsTexts) {
        LPWSTR copy = CopyText(static_cast<LPCWSTR>(value));
        item.value = reinterpret_cast<ULONG_PTR>(copy);
        ok = copy != nullptr;
      }
    } else if (ok && value && !ownsTexts) {
      // The number in its own width, at most the 8 bytes of the slot.
      const WORD length = info->value.length < sizeof(item.value) ? info->value.length : sizeof(item.value);
      std::memcpy(&item.value, value, length);
    }
    if (ok && picture && picture->data) IconFromDib(instance, picture->data, picture->length, &item.icon, &item.palette);
    ModelReleaseOption(&info);
    if (!ok) {
      DropItems(list, i + 1);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL ItemListFillFixedItems(OptionItemList* list, const FixedChoiceList* fixed, HMODULE module, UINT baseId) {
  if (!list || !fixed || list->count != FixedCount(*fixed) || list->count <= 0) return FALSE;
  // A fixed table holds numbers: a text setting lists only a length range.
  if (fixed->valueType == SETTING_TYPE_TEXT && fixed->listKind != OPTION_LIST_TEXT) return FALSE;
  if ((fixed->listKind == OPTION_LIST_RANGE || fixed->listKind == OPTION_LIST_TEXT) && !fixed->values) return FALSE;
  if (!AllocItems(list)) return FALSE;
  auto value_at = [&](LONG i) -> LONG { return fixed->values ? fixed->values[i] : i; };
  for (LONG i = 0; i < list->count; ++i) {
    OptionItem& item = list->items[i];
    LONG value = 0;
    bool hasValue = true;
    switch (fixed->listKind) {
      case OPTION_LIST_ON_OFF:
        value = i == 0 ? 1 : 0;
        break;
      case OPTION_LIST_RANGE:
        value = fixed->values[i == 0 ? 1 : i == 1 ? 0 : 2];
        break;
      case OPTION_LIST_TEXT:
        hasValue = i < 2;
        if (hasValue) value = fixed->values[i == 0 ? 1 : 0];
        break;
      default:
        value = value_at(i);
        break;
    }
    if (hasValue) StoreTypedValue(fixed->valueType == SETTING_TYPE_TEXT ? SETTING_TYPE_SHORT : fixed->valueType,
                                  &item.value, &value);
    const bool texts = fixed->stringIds && fixed->listKind != OPTION_LIST_RANGE && fixed->listKind != OPTION_LIST_TEXT;
    if (texts && module) {
      WCHAR text[256];
      if (LoadStringW(module, baseId + fixed->stringIds[i], text, 256) > 0) item.text = CopyText(text);
      if (!item.text) {
        DropItems(list, i + 1);
        return FALSE;
      }
    }
  }
  return TRUE;
}
