// How the header builder reads the job's settings, and the owner text check
// of the user name.
#include <cstring>

#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "pjl-internal.h"

namespace {

// Setting 329 holds its text as ANSI bytes, so ReadText converts it by code page instead of
// copying UTF-16 units as it does for other settings.
constexpr WORD kByteTextSetting = 329;
constexpr DWORD kByteTextBytes = 49;
constexpr DWORD kOwnerTextMaxBytes = 255;
constexpr WORD kStatusOutsideRanges = 1;

// Lists the types ReadNumber accepts. A text must stay out: its slot holds a pointer, which would
// otherwise be returned as a number.
bool IsNumberType(WORD type) {
  switch (type) {
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_SHORT:
    case SETTING_TYPE_WORD:
    case SETTING_TYPE_INT:
    case SETTING_TYPE_DWORD:
    case SETTING_TYPE_BYTE:
    case SETTING_TYPE_FONTLONG:
      return true;
    default:
      return false;
  }
}

// The text pointer a text read leaves in its slot.
const BYTE* TextPointer(const pjl::SettingRead& read) {
  const BYTE* pointer = nullptr;
  // The slot holds the pointer itself, so its bytes are copied out rather than the slot being read
  // as a number.
  std::memcpy(&pointer, &read.slot, sizeof pointer);
  return pointer;
}

}  // namespace

namespace pjl {

// Clears the result first, so a failed read leaves no values of an earlier one. Returns 0 on
// success and otherwise one of two error codes, which keep an id outside the known ranges apart
// from other failures.
int ReadSetting(const HeaderBuild& build, WORD id, SettingRead* read) {
  *read = SettingRead{};
  const JobHeaderContext* context = build.context;
  const WORD status =
      DeviceDataGetValue(id, context->settings, context->printerData, &read->type, &read->length, &read->slot);
  if (status == DEVICE_DATA_OK) return 0;
  return status == kStatusOutsideRanges ? PJL_ERROR_UNKNOWN_SETTING : PJL_ERROR_SETTING_READ;
}

// Leaves *value untouched on failure, so callers must test the result or set a default first. A
// setting of a type that is not a number counts as a failure too.
bool ReadNumber(const HeaderBuild& build, WORD id, DWORD* value) {
  SettingRead read;
  if (ReadSetting(build, id, &read) != 0 || !IsNumberType(read.type)) return false;
  *value = ReadTypedUInt(read.type, &read.slot);
  return true;
}

DWORD NumberOr(const HeaderBuild& build, WORD id, DWORD fallback) {
  DWORD value = 0;
  return ReadNumber(build, id, &value) ? value : fallback;
}

LONGLONG Effective(const HeaderBuild& build, WORD id) {
  return GetEffectiveSetting(build.context->settings, build.context->printerData, id);
}

bool ReadNarrowText329(const HeaderBuild& build, std::string* text) {
  SettingRead read;
  if (ReadSetting(build, kByteTextSetting, &read) != 0 || read.type != SETTING_TYPE_TEXT) return false;
  const BYTE* bytes = TextPointer(read);
  if (!bytes) return false;
  // The field's bytes up to their zero, never beyond the field.
  const DWORD limit = read.length < kByteTextBytes ? read.length : kByteTextBytes;
  // A reported length of 60 with no zero gives 49 bytes; a length of 10 with a zero at index 4
  // gives 4.
  const void* zero = std::memchr(bytes, 0, limit);
  const size_t length = zero ? static_cast<const BYTE*>(zero) - bytes : limit;
  text->assign(reinterpret_cast<const char*>(bytes), length);
  return true;
}

// An empty text is a success with an empty result, while false means that the read or the
// conversion failed. Callers such as WriteNumberText treat the two differently.
bool ReadText(const HeaderBuild& build, WORD id, std::u16string* text) {
  text->clear();
  if (id == kByteTextSetting) {
    std::string narrow;
    if (!ReadNarrowText329(build, &narrow)) return false;
    if (narrow.empty()) return true;
    LPWSTR wide = CodePageToWideAlloc(CP_ACP, narrow.c_str(), nullptr);
    if (!wide) return false;
    text->assign(wide);
    GlobalFree(wide);
    return true;
  }
  SettingRead read;
  if (ReadSetting(build, id, &read) != 0 || read.type != SETTING_TYPE_TEXT) return false;
  const BYTE* bytes = TextPointer(read);
  if (!bytes) return false;
  // The text may lie at an odd offset: copy unit by unit, up to its zero or
  // the length the read reported.
  for (DWORD offset = 0; offset + 1 < read.length; offset += 2) {
    WCHAR unit;
    std::memcpy(&unit, bytes + offset, sizeof unit);
    if (unit == 0) break;
    text->push_back(unit);
  }
  return true;
}

// Checks every character, including those past the limit, and only then cuts. On false, *ansi is
// left empty and the caller must supply its own name.
bool ValidateOwnerText(LPCWSTR text, std::string* ansi) {
  ansi->clear();
  if (!text || !*text) return false;
  LPSTR narrow = WideToCodePageAlloc(CP_ACP, text);
  if (!narrow) return false;
  const std::string bytes(narrow);
  GlobalFree(narrow);

  const UINT codePage = GetACP();
  size_t cut = 0;  // end of the last whole character within the limit
  bool onlySpaces = true;
  for (size_t i = 0; i < bytes.size();) {
    const BYTE lead = static_cast<BYTE>(bytes[i]);
    size_t width = 1;
    if (IsDBCSLeadByteEx(codePage, lead)) {
      // A lead byte at the very end has no trail byte, so the text is refused.
      if (i + 1 >= bytes.size()) return false;
      const BYTE trail = static_cast<BYTE>(bytes[i + 1]);
      if (lead < 0x81 || lead > 0xFC || trail < 0x40 || trail > 0xFC) return false;
      if (!(lead == 0x81 && trail == 0x40)) onlySpaces = false;  // 0x8140: the double-byte space
      width = 2;
    } else {
      if (!((lead >= 0x20 && lead <= 0x7E) || (lead >= 0xA1 && lead <= 0xDF))) return false;
      if (lead != 0x20) onlySpaces = false;
    }
    // With i at 254, a double-byte character would end at 256, so the cut stays at 254 and the
    // character is dropped whole.
    if (i + width <= kOwnerTextMaxBytes) cut = i + width;
    i += width;
  }
  if (onlySpaces) return false;
  ansi->assign(bytes, 0, cut);
  return true;
}

// Widens each byte unchanged, which is correct for ASCII only; ANSI text needs a code page
// conversion. Null gives an empty text.
std::u16string Widen(const char* ascii) {
  std::u16string wide;
  for (; ascii && *ascii; ++ascii) wide.push_back(static_cast<unsigned char>(*ascii));
  return wide;
}

}  // namespace pjl
