// The built-in stamps and the default stamp font, from the resource module.
#include <cstring>

#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/stamp-store.h"
#include "kemaro/drvcore/unit-conversion.h"

namespace {

// The id of a string that holds the character set number, not the number itself; every font in
// this file shares it.
constexpr WORD kCharSetId = 1790;
constexpr BYTE kQuality = 2;
constexpr WCHAR kUndefined[] = u"Undefined";

// Height, escapement, orientation, character set and face name are given as string ids and looked
// up when the font is built. The width, the weight and the other fields are plain values.
constexpr StampFontDefinition Font(WORD heightId, WORD escapementId, WORD orientationId, WORD weight, WORD faceId) {
  return {heightId, 0, escapementId, orientationId, weight, 0, 0, 0, kCharSetId, 0, 0, kQuality, 0, faceId};
}

// The default stamp, then built-in stamps 1 to 6: name and text ids, the
// values at 196, 200, 204, 208, 210 and 212, and the font.
constexpr StampDefinition kDefaultStamp{1791, 1792, 0x33FF, 1, 1, 0, 0x0202, 0, Font(5149, 5158, 5159, 700, 1793)};
// The order here is the order in which ListBuiltInStampNames returns the names and in which name
// searches try them.
constexpr StampDefinition kBuiltInStamps[BUILT_IN_STAMP_COUNT] = {
    {1794, 1795, 0x33FF, 1, 1, 2, 0x0202, 0, Font(5150, 5160, 5161, 0, 1796)},
    {1797, 1798, 0x33FF, 1, 0, 1, 0x0301, 0, Font(5151, 5162, 5163, 700, 1799)},
    {1800, 1801, 0x33FF, 1, 0, 1, 0x0301, 0, Font(5152, 5164, 5165, 700, 1802)},
    {1803, 1804, 0x33FF, 1, 0, 1, 0x0301, 0, Font(5153, 5166, 5167, 700, 1805)},
    {1806, 1807, 0x33FF, 1, 1, 0, 0x0202, 0, Font(5154, 5168, 5169, 0, 1808)},
    {1809, 1810, 0x33FF, 1, 1, 0, 0x0202, 0, Font(5155, 5170, 5171, 0, 1811)},
};
constexpr StampFontDefinition kDefaultStampFont{5156, 0, 5172, 5173, 400, 0, 0, 0, kCharSetId, 0, 0, kQuality, 0, 1812};

// String `id` into `capacity` characters; an empty text when it is missing.
void LoadText(WORD id, WCHAR* text, int capacity) {
  // Cleared first so that the text is a valid empty string even when there is no resource module.
  text[0] = 0;
  HMODULE module = GetResourceModule();
  if (module && LoadStringW(module, id, text, capacity) <= 0) text[0] = 0;
}

LONG LoadNumber(WORD id) {
  // Twelve characters hold the longest 32-bit number, "-2147483648", which is 11 characters and
  // the terminator.
  WCHAR text[12];
  LoadText(id, text, 12);
  return ParseInt(text);
}

// Guarantees a text that is not empty, so a missing resource string cannot give a stamp or a font
// an empty name.
void TextOrUndefined(WORD id, WCHAR* field, int capacity) {
  LoadText(id, field, capacity);
  if (!field[0]) lstrcpynW(field, kUndefined, capacity);
}

}  // namespace

const StampDefinition& DefaultStampDefinition() { return kDefaultStamp; }

const StampDefinition* BuiltInStampDefinitions() { return kBuiltInStamps; }

void BuildStampFont(LOGFONTW* font, const StampFontDefinition* definition) {
  if (!font || !definition) return;
  // Clears the whole structure so that the characters behind a short face name are zero too.
  std::memset(font, 0, sizeof(*font));
  font->lfHeight = LoadNumber(definition->heightId);
  font->lfWidth = definition->width;
  font->lfEscapement = LoadNumber(definition->escapementId);
  font->lfOrientation = LoadNumber(definition->orientationId);
  font->lfWeight = definition->weight;
  font->lfItalic = definition->italic;
  font->lfUnderline = definition->underline;
  font->lfStrikeOut = definition->strikeOut;
  // LOGFONTW keeps the character set in one byte, so only the low 8 bits of the loaded number are
  // used.
  font->lfCharSet = static_cast<BYTE>(LoadNumber(definition->charSetId));
  font->lfOutPrecision = definition->outPrecision;
  font->lfClipPrecision = definition->clipPrecision;
  font->lfQuality = definition->quality;
  font->lfPitchAndFamily = definition->pitchAndFamily;
  TextOrUndefined(definition->faceNameId, font->lfFaceName, 32);
}

void DefaultStampFont(LOGFONTW* font) { BuildStampFont(font, &kDefaultStampFont); }

void LoadBuiltInStamp(StampRecord* record, const StampDefinition* definition) {
  if (!record || !definition) return;
  // Stamp records are written to the registry as raw bytes, so the space behind short texts must
  // be zeroed rather than hold leftover stack data.
  std::memset(record, 0, sizeof(*record));
  // The capacities 33 and 65 include the terminator: names have up to 32 characters, texts up to
  // 64.
  TextOrUndefined(definition->nameId, record->name, 33);
  TextOrUndefined(definition->textId, record->text, 65);
  record->color = definition->color;
  record->colorChoice = definition->colorChoice;
  record->flag1287 = definition->flag1287;
  record->frame = definition->frame;
  record->position = definition->position;
  record->flag1288 = definition->flag1288;
  BuildStampFont(&record->font, &definition->font);
}

// Compares with the names as the resource module gives them now, without regard to case. A
// built-in stamp whose name string is missing answers to "Undefined".
BOOL IsBuiltInStampName(LPCWSTR name) {
  if (!name) return FALSE;
  for (const StampDefinition& definition : kBuiltInStamps) {
    WCHAR builtIn[33];
    TextOrUndefined(definition.nameId, builtIn, 33);
    if (lstrcmpiW(builtIn, name) == 0) return TRUE;
  }
  return FALSE;
}

// Writes the names one after another, each with its terminator, and one more 0 at the end. Names
// "A" and "BC" would need (2 + 3 + 1) * 2 = 12 bytes.
WORD ListBuiltInStampNames(LPWSTR buffer, WORD* count, DWORD* size) {
  if (!size) return STAMP_NO_ROOM;
  WCHAR names[BUILT_IN_STAMP_COUNT][33];
  DWORD bytes = sizeof(WCHAR);  // the final terminator
  for (int i = 0; i < BUILT_IN_STAMP_COUNT; ++i) {
    TextOrUndefined(kBuiltInStamps[i].nameId, names[i], 33);
    bytes += (lstrlenW(names[i]) + 1) * sizeof(WCHAR);
  }
  // Passing neither buffer nor count asks for the size alone. With only one of them the call ends
  // in STAMP_NO_ROOM and leaves the size unchanged.
  if (!buffer && !count) {
    *size = bytes;
    return STAMP_OK;
  }
  if (!buffer || !count || *size < bytes) return STAMP_NO_ROOM;
  LPWSTR at = buffer;
  for (const auto& name : names) {
    const int length = lstrlenW(name);
    std::memcpy(at, name, (length + 1) * sizeof(WCHAR));
    at += length + 1;
  }
  *at = 0;
  *count = BUILT_IN_STAMP_COUNT;
  *size = bytes;
  return STAMP_OK;
}
