// Texts of option items: paper sizes in millimetres or inches, the custom
// size of a paper source, setting values, and fixed-choice texts by string
// id.
#include <cstring>
#include <string>

#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/option-items.h"
#include "kemaro/drvcore/positional-format.h"
#include "kemaro/drvcore/unit-conversion.h"

namespace {

// A size text and the blank before it fit in this many characters beside
// the name (with the terminator).
constexpr int kSizeTextChars = 65;
// Format strings are read into at most this many characters.
constexpr int kFormatChars = 256;

// The text with its terminator into a buffer of `capacity` characters; null
// (and an empty buffer) when it does not fit whole.
LPWSTR CopyWhole(LPCWSTR text, LPWSTR buffer, size_t capacity) {
  const size_t length = std::char_traits<char16_t>::length(text);
  if (length >= capacity) {
    buffer[0] = 0;
    return nullptr;
  }
  std::memcpy(buffer, text, (length + 1) * sizeof(WCHAR));
  return buffer;
}

// One dimension as its number text: hundredths of an inch with two
// decimals or tenths, or whole millimetres.
void DimensionText(WORD tenthMm, const UnitSelector& units, WCHAR (&out)[16]) {
  if (units.inch) {
    DWORD whole = 0, fraction = 0;
    SplitDecimal(units.oneDecimal, static_cast<DWORD>(TenthMmToHundredthInch(tenthMm)), &whole, &fraction);
    wsprintfW(out, units.oneDecimal ? u"%u.%u" : u"%u.%02u", whole, fraction);
  } else {
    wsprintfW(out, u"%u", static_cast<UINT>(tenthMm / 10));
  }
}

DWORD ReadNumberSetting(WORD settingId, PDEVMODEW settings, LPVOID printerData, bool* ok) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE value = 0;
  *ok = DeviceDataGetValue(settingId, settings, printerData, &type, &length, &value) == DEVICE_DATA_OK &&
        type != SETTING_TYPE_TEXT && type != SETTING_TYPE_LOGFONT;
  return *ok ? ReadTypedUInt(type, &value) : 0;
}

}  // namespace

LPWSTR FormatPaperSizeText(HMODULE module, LPVOID settings, LPVOID printerData, const PaperSizeText* paper,
                           const UnitSelector* units) {
  if (!module || !settings || !printerData || !paper || !paper->name || !units) return nullptr;
  WCHAR format[kFormatChars];
  if (LoadStringW(module, units->inch ? IDS_PAPER_SIZE_INCH : IDS_PAPER_SIZE_MM, format, kFormatChars) <= 0)
    return nullptr;
  WCHAR width[16], length[16];
  DimensionText(paper->width, *units, width);
  DimensionText(paper->length, *units, length);
  // The size text fits its room beside the name: a longer format is cut.
  WCHAR size[kSizeTextChars - 1];
  FormatPositional(size, kSizeTextChars - 1, format, static_cast<LPCWSTR>(width), static_cast<LPCWSTR>(length));

  const size_t nameLength = std::char_traits<char16_t>::length(paper->name);
  const size_t sizeLength = std::char_traits<char16_t>::length(size);
  auto* text = static_cast<LPWSTR>(GlobalAlloc(GPTR, (nameLength + kSizeTextChars) * sizeof(WCHAR)));
  if (!text) return nullptr;
  std::memcpy(text, paper->name, nameLength * sizeof(WCHAR));
  text[nameLength] = u' ';
  std::memcpy(text + nameLength + 1, size, (sizeLength + 1) * sizeof(WCHAR));
  return text;
}

BOOL ItemListCustomSizeText(HMODULE module, WORD settingId, OptionItemList* list, PDEVMODEW settings,
                            LPVOID printerData, const UnitSelector* units) {
  WORD widthId = 0, lengthId = 0;
  if (!list || !GetPaperSourceCustomSizeIds(settingId, &widthId, &lengthId)) return TRUE;
  OptionItem* custom = nullptr;
  for (LONG i = 0; list->items && i < list->count && !custom; ++i)
    if (static_cast<WORD>(list->items[i].value) == PAPER_CODE_CUSTOM) custom = &list->items[i];
  if (!custom) return TRUE;
  bool widthOk = false, lengthOk = false;
  const DWORD width = ReadNumberSetting(widthId, settings, printerData, &widthOk);
  const DWORD length = ReadNumberSetting(lengthId, settings, printerData, &lengthOk);
  if (!widthOk || !lengthOk) return FALSE;
  // The size alone after a blank: the paper part of the text is empty.
  const PaperSizeText size{static_cast<WORD>(width), static_cast<WORD>(length), u""};
  LPWSTR text = FormatPaperSizeText(module, settings, printerData, &size, units);
  if (!text) return FALSE;
  if (custom->text) GlobalFree(custom->text);
  custom->text = text;
  return TRUE;
}

LPWSTR FormatSettingValue(WORD type, const void* value, LPWSTR buffer, size_t capacity) {
  if (!buffer || !value || capacity == 0) return nullptr;
  buffer[0] = 0;
  // Numbers are formatted into a cell of their own first, so that a short
  // buffer gets no cut number.
  WCHAR number[16];
  LONG number32;
  SHORT number16;
  WORD unsigned16;
  BYTE number8;
  switch (type) {
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_FONTLONG:
      std::memcpy(&number32, value, 4);
      wsprintfW(number, u"%d", number32);
      break;
    case SETTING_TYPE_SHORT:
      std::memcpy(&number16, value, 2);
      wsprintfW(number, u"%d", static_cast<int>(number16));
      break;
    case SETTING_TYPE_WORD:
      std::memcpy(&unsigned16, value, 2);
      wsprintfW(number, u"%d", static_cast<int>(unsigned16));
      break;
    case SETTING_TYPE_INT:
    case SETTING_TYPE_DWORD:
      std::memcpy(&number32, value, 4);
      wsprintfW(number, u"%ld", number32);
      break;
    case SETTING_TYPE_BYTE:
      std::memcpy(&number8, value, 1);
      wsprintfW(number, u"%d", static_cast<int>(number8));
      break;
    case SETTING_TYPE_TEXT:
      return CopyWhole(static_cast<LPCWSTR>(value), buffer, capacity);
    default:
      return nullptr;
  }
  return CopyWhole(number, buffer, capacity);
}

BOOL LoadItemText(UINT stringIdOffset, LPCWSTR valuePointer, const void* valueSource, WORD valueType,
                  ItemTextContext* context) {
  if (!context) return FALSE;
  context->valueCell = 0;
  if (valueSource) StoreTypedValue(valueType, &context->valueCell, valueType == SETTING_TYPE_TEXT
                                                                       ? *static_cast<const LPCWSTR*>(valueSource)
                                                                       : valueSource);
  context->value = &context->valueCell;
  context->valueType = valueType;
  if (stringIdOffset != 0) {
    if (LoadStringW(context->module, stringIdOffset + context->baseId, context->textBuffer,
                    ITEM_TEXT_CHARS) <= 0)
      return FALSE;
    context->text = context->textBuffer;
  } else if (valuePointer) {
    context->text = valuePointer;
  }
  return TRUE;
}
