/*
 * Converts text between UTF-16 and the process's ANSI code page, and whole DEVMODE structures
 * between their wide and ANSI forms. A DEVMODE is converted in pieces: the device name, the fields
 * up to the form name, the form name, the fields after it, then the driver's private bytes, copied
 * untouched. The pieces are put together in a zeroed local structure, whose sizes are corrected
 * before it is copied to the output. Unusable input gives an empty result rather than an error.
 */
#include "spooler/spooler-text.h"

#include <algorithm>
#include <cstring>

#include "win/text.h"

namespace kemaro::platform::spooler {
namespace {

// Where the parts of the public DEVMODE lie in each form: the two names
// differ in width, everything between and after them is the same.
constexpr size_t kWideNames = offsetof(DEVMODEW, dmSpecVersion);       // 64
constexpr size_t kAnsiNames = offsetof(DEVMODEA, dmSpecVersion);       // 32
constexpr size_t kWideForm = offsetof(DEVMODEW, dmFormName);           // 102
constexpr size_t kAnsiForm = offsetof(DEVMODEA, dmFormName);           // 70
constexpr size_t kWideAfterForm = offsetof(DEVMODEW, dmLogPixels);     // 166
constexpr size_t kAnsiAfterForm = offsetof(DEVMODEA, dmLogPixels);     // 102

// `units` is the size of both fields, in WCHARs on one side and bytes on the other. A name that
// fills its field without a zero is read up to `units`; the result is cut to units - 1 so that the
// zeroed last byte ends it.
void name_to_ansi(const WCHAR* wide, BYTE* ansi, size_t units) {
  std::u16string_view text(wide, units);
  text = text.substr(0, std::min(text.find(u'\0'), units));
  std::string converted = to_ansi(text);
  std::memset(ansi, 0, units);
  std::memcpy(ansi, converted.data(), std::min(converted.size(), units - 1));
}

// The reverse of name_to_ansi, with the same cut: at most 31 characters of a 32-unit field, then a
// zero.
void name_to_wide(const BYTE* ansi, WCHAR* wide, size_t units) {
  std::string_view text(reinterpret_cast<const char*>(ansi), units);
  text = text.substr(0, std::min(text.find('\0'), units));
  std::u16string converted = from_ansi(text);
  std::memset(wide, 0, units * sizeof(WCHAR));
  std::memcpy(wide, converted.data(), std::min(converted.size(), units - 1) * sizeof(WCHAR));
}

}  // namespace

std::string to_ansi(std::u16string_view text) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  int length = static_cast<int>(text.size());
  // The first call asks for the size, the second fills it. With an explicit length the count has
  // no terminator, so `out` holds just the text.
  int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), needed, nullptr, nullptr);
  return out;
}

std::u16string from_ansi(std::string_view text) {
  if (text.empty()) return {};
  int length = static_cast<int>(text.size());
  int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string out(static_cast<size_t>(needed), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), needed);
  return out;
}

// Keeps null apart from empty: null gives nullopt, "" gives an empty string.
std::optional<std::u16string> from_ansi(const char* text) {
  if (!text) return std::nullopt;
  return from_ansi(std::string_view(text));
}

// Public part plus driver data, as the structure itself states them; null counts as 0. The sum is
// a size_t because two WORDs together can exceed one.
size_t devmode_size(const DEVMODEW* devmode) {
  return devmode ? size_t{devmode->dmSize} + devmode->dmDriverExtra : 0;
}

size_t devmode_size(const DEVMODEA* devmode) {
  return devmode ? size_t{devmode->dmSize} + devmode->dmDriverExtra : 0;
}

// Input too short to reach dmFormName, by its real length or by its dmSize, gives an empty vector.
std::vector<BYTE> devmode_to_ansi(std::span<const BYTE> wide) {
  if (wide.size() < kWideForm) return {};
  DEVMODEW source{};
  // The span may be shorter or longer than the structure; fields it doesn't reach stay zero.
  std::memcpy(&source, wide.data(), std::min(wide.size(), sizeof source));
  if (source.dmSize < kWideForm) return {};
  size_t public_size = std::min<size_t>(source.dmSize, sizeof(DEVMODEW));
  // Driver bytes are limited to those present: 230 bytes with a dmSize of 220 and a dmDriverExtra
  // of 50 give 10.
  size_t extra = std::min<size_t>(source.dmDriverExtra, wide.size() > source.dmSize ? wide.size() - source.dmSize : 0);
  // A DEVMODE from before dmFormName has one name less to narrow.
  size_t narrowed = public_size >= kWideAfterForm ? 2 * CCHDEVICENAME : CCHDEVICENAME;
  // Each name shrinks from 64 bytes to 32. A dmSize of 220 becomes 220 - 64 = 156, and one of 102,
  // which ends before the form name, becomes 102 - 32 = 70.
  size_t ansi_public = public_size - narrowed;
  std::vector<BYTE> out(ansi_public + extra, 0);
  DEVMODEA target{};
  name_to_ansi(source.dmDeviceName, target.dmDeviceName, CCHDEVICENAME);
  std::memcpy(reinterpret_cast<BYTE*>(&target) + kAnsiNames, reinterpret_cast<BYTE*>(&source) + kWideNames,
              std::min(public_size, kWideForm) - kWideNames);
  if (public_size >= kWideAfterForm) {
    name_to_ansi(source.dmFormName, target.dmFormName, CCHFORMNAME);
    std::memcpy(reinterpret_cast<BYTE*>(&target) + kAnsiAfterForm, reinterpret_cast<BYTE*>(&source) + kWideAfterForm,
                public_size - kWideAfterForm);
  }
  // Must come after the copies above, which bring the wide form's dmSize and dmDriverExtra along
  // with the fields between the names.
  target.dmSize = static_cast<WORD>(ansi_public);
  target.dmDriverExtra = static_cast<WORD>(extra);
  std::memcpy(out.data(), &target, ansi_public);
  // Driver data starts at the source's own dmSize, which may be larger than the structure known
  // here, so public_size would be the wrong offset.
  if (extra) std::memcpy(out.data() + ansi_public, wide.data() + source.dmSize, extra);
  return out;
}

// There is no length to check against, so the caller's memory must really hold dmSize plus
// dmDriverExtra bytes. Null, or a dmSize below 70, gives an empty vector.
std::vector<BYTE> devmode_to_wide(const DEVMODEA* ansi) {
  if (!ansi || ansi->dmSize < kAnsiForm) return {};
  const DEVMODEA& source = *ansi;
  size_t public_size = std::min<size_t>(source.dmSize, sizeof(DEVMODEA));
  size_t widened = public_size >= kAnsiAfterForm ? 2 * CCHDEVICENAME : CCHDEVICENAME;
  // The mirror of the narrowing: 156 + 64 = 220 with both names, 70 + 32 = 102 with the device
  // name alone.
  size_t wide_public = public_size + widened;
  std::vector<BYTE> out(wide_public + source.dmDriverExtra, 0);
  DEVMODEW target{};
  DEVMODEA copy{};
  // Copies no further than dmSize, since an older, shorter structure may end there; the rest of
  // `copy` stays zero.
  std::memcpy(&copy, &source, public_size);
  name_to_wide(copy.dmDeviceName, target.dmDeviceName, CCHDEVICENAME);
  std::memcpy(reinterpret_cast<BYTE*>(&target) + kWideNames, reinterpret_cast<BYTE*>(&copy) + kAnsiNames,
              std::min(public_size, kAnsiForm) - kAnsiNames);
  if (public_size >= kAnsiAfterForm) {
    name_to_wide(copy.dmFormName, target.dmFormName, CCHFORMNAME);
    std::memcpy(reinterpret_cast<BYTE*>(&target) + kWideAfterForm, reinterpret_cast<BYTE*>(&copy) + kAnsiAfterForm,
                public_size - kAnsiAfterForm);
  }
  target.dmSize = static_cast<WORD>(wide_public);
  target.dmDriverExtra = source.dmDriverExtra;
  std::memcpy(out.data(), &target, wide_public);
  if (source.dmDriverExtra) {
    std::memcpy(out.data() + wide_public, reinterpret_cast<const BYTE*>(ansi) + source.dmSize, source.dmDriverExtra);
  }
  return out;
}

// Returns a copy with the device name replaced and its size unchanged. A buffer too short to hold
// that field comes back as it was.
std::vector<BYTE> devmode_for_printer(std::span<const BYTE> devmode, std::u16string_view printer) {
  std::vector<BYTE> copy(devmode.begin(), devmode.end());
  if (copy.size() < sizeof(DEVMODEW::dmDeviceName)) return copy;
  WCHAR name[CCHDEVICENAME] = {};
  // A printer name of 40 characters keeps its first 31. The whole field is then overwritten, so
  // nothing of a longer old name remains.
  std::memcpy(name, printer.data(), std::min<size_t>(printer.size(), CCHDEVICENAME - 1) * sizeof(WCHAR));
  std::memcpy(copy.data(), name, sizeof name);
  return copy;
}

}  // namespace kemaro::platform::spooler
