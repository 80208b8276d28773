// Locale answers: the user locale (from the environment or set by a test),
// GetLocaleInfo over the locale table, and the language and locale ids.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "base/locale-table.h"
#include "core/utf.h"
#include "kemaro/base-config.h"
#include "text/codepage.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

// Guards locale_override. It is not recursive, so nothing called while it is held may call
// user_locale() again.
std::mutex locale_lock;
std::optional<LCID> locale_override;

std::u16string ascii(const char* text) { return to_utf16(text); }

std::u16string number(unsigned value) { return ascii(std::to_string(value).c_str()); }

// LOCALE_IDATE: 0 month-day-year, 1 day-month-year, 2 year-month-day.
unsigned date_order(const LocaleRow& row) {
  // The first field letter decides: "dd.MM.yyyy" meets d first and gives 1. A format with none of
  // the three letters falls through to 0.
  for (const char16_t* c = row.short_date; *c; ++c) {
    if (*c == u'M') return 0;
    if (*c == u'd') return 1;
    if (*c == u'y') return 2;
  }
  return 0;
}

// LOCALE_SDATE: what stands between the first two fields of the short date.
std::u16string date_separator(const LocaleRow& row) {
  std::u16string_view format = row.short_date;
  // Skips the run of the first field's letter, then takes everything up to the next field letter.
  // For "yyyy-MM-dd" start is 4 and end is 5, which gives "-"; a separator of several characters
  // comes back whole. The format must hold more than its first letter, because substr throws when
  // start is npos.
  size_t start = format.find_first_not_of(format.substr(0, 1));
  size_t end = format.find_first_of(u"Mdy", start);
  return std::u16string(format.substr(start, end - start));
}

std::u16string hex4(unsigned value) {
  char text[8];
  // The mask keeps the result at exactly four digits, so it fits the buffer: 0x0409 becomes
  // "0409".
  std::snprintf(text, sizeof(text), "%04x", value & 0xFFFF);
  return ascii(text);
}

// One row of the answer table. The type is stored without flag bits, and the answer is always
// text; locale_answer parses that text again when a number is wanted.
struct LocaleField {
  LCTYPE type;
  bool numeric;  // answers LOCALE_RETURN_NUMBER
  std::u16string (*answer)(const LocaleRow&);
};

// What GetLocaleInfo answers, type by type.
const LocaleField kFields[] = {
    {LOCALE_ILANGUAGE, true, [](const LocaleRow& r) { return hex4(r.lcid); }},
    {LOCALE_IDEFAULTLANGUAGE, true, [](const LocaleRow& r) { return hex4(r.lcid); }},
    {LOCALE_SLANGUAGE, false,
     [](const LocaleRow& r) { return ascii(r.english_language) + u" (" + ascii(r.english_country) + u")"; }},
    {LOCALE_SENGLANGUAGE, false, [](const LocaleRow& r) { return ascii(r.english_language); }},
    {LOCALE_ICOUNTRY, true, [](const LocaleRow& r) { return number(r.country_code); }},
    {LOCALE_IDEFAULTCOUNTRY, true, [](const LocaleRow& r) { return number(r.country_code); }},
    {LOCALE_SCOUNTRY, false, [](const LocaleRow& r) { return ascii(r.english_country); }},
    {LOCALE_SENGCOUNTRY, false, [](const LocaleRow& r) { return ascii(r.english_country); }},
    {LOCALE_IDEFAULTCODEPAGE, true, [](const LocaleRow& r) { return number(r.oem_code_page); }},
    {LOCALE_IDEFAULTANSICODEPAGE, true, [](const LocaleRow& r) { return number(r.ansi_code_page); }},
    {LOCALE_IMEASURE, true, [](const LocaleRow& r) { return number(r.measure); }},
    {LOCALE_IPAPERSIZE, true, [](const LocaleRow& r) { return number(r.paper); }},
    {LOCALE_SDECIMAL, false, [](const LocaleRow& r) { return std::u16string(r.decimal); }},
    {LOCALE_STHOUSAND, false, [](const LocaleRow& r) { return std::u16string(r.thousand); }},
    {LOCALE_SGROUPING, false, [](const LocaleRow&) { return std::u16string(u"3;0"); }},
    {LOCALE_IDIGITS, true, [](const LocaleRow&) { return std::u16string(u"2"); }},
    {LOCALE_ILZERO, true, [](const LocaleRow&) { return std::u16string(u"1"); }},
    {LOCALE_SLIST, false,
     [](const LocaleRow& r) { return std::u16string(std::u16string_view(r.decimal) == u"," ? u";" : u","); }},
    {LOCALE_SSHORTDATE, false, [](const LocaleRow& r) { return std::u16string(r.short_date); }},
    {LOCALE_IDATE, true, [](const LocaleRow& r) { return number(date_order(r)); }},
    {LOCALE_SDATE, false, date_separator},
    {LOCALE_SISO639LANGNAME, false, [](const LocaleRow& r) { return ascii(r.language); }},
    {LOCALE_SISO3166CTRYNAME, false, [](const LocaleRow& r) { return ascii(r.country); }},
    {LOCALE_SNAME, false,
     [](const LocaleRow& r) { return r.lcid == 0x007F ? std::u16string() : ascii(r.language) + u"-" + ascii(r.country); }},
};

// Bits that change how an answer is delivered, not which one is meant. They are stripped before
// the table search; LOCALE_NOUSEROVERRIDE is accepted and has no further effect here.
constexpr LCTYPE kTypeFlags = LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER;

LCID locale_from_environment() {
  // LC_ALL wins over LANG. A variable that is set but empty counts as unset, while a non-empty one
  // ends the search even if its name matches no row, since the parser then gives 0x0409 itself.
  for (const char* variable : {"LC_ALL", "LANG"}) {
    if (const char* value = std::getenv(variable); value && *value) return locale_from_posix_name(value);
  }
  return 0x0409;
}

const LocaleRow* resolve_locale(LCID locale) {
  // The ids that mean "the default" are replaced by the current user locale; other ids are looked
  // up as given. The result is null when the table has no such locale, which callers must check.
  switch (locale) {
    case LOCALE_NEUTRAL:
    case LOCALE_USER_DEFAULT:
    case LOCALE_SYSTEM_DEFAULT:
    case 0x0C00:  // LOCALE_CUSTOM_DEFAULT
      locale = user_locale();
      break;
    default:
      break;
  }
  return find_locale(locale);
}

// Carries one result to both the W and A functions. When number is set they deliver its raw bytes
// and ignore text.
struct Answer {
  std::u16string text;
  std::optional<DWORD> number;  // set for LOCALE_RETURN_NUMBER
  UINT code_page;               // for the A form
};

// The answer for (locale, type), or nothing with the last error set.
std::optional<Answer> locale_answer(LCID locale, LCTYPE type) {
  const LocaleRow* row = resolve_locale(locale);
  if (!row) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  LCTYPE base = type & ~kTypeFlags;
  for (const auto& field : kFields) {
    if (field.type != base) continue;
    // The row's own ANSI code page serves the A form unless the caller asks for CP_ACP.
    Answer answer{field.answer(*row), std::nullopt, (type & LOCALE_USE_CP_ACP) ? CP_ACP : row->ansi_code_page};
    if (type & LOCALE_RETURN_NUMBER) {
      // A textual type asked for as a number leaves the loop and fails with ERROR_INVALID_FLAGS,
      // just as an unknown type does.
      if (!field.numeric) break;
      // The two language ids are written in hexadecimal: "0409" must parse to 0x0409 = 1033, where
      // radix 10 would give 409.
      int radix = base == LOCALE_ILANGUAGE || base == LOCALE_IDEFAULTLANGUAGE ? 16 : 10;
      answer.number = static_cast<DWORD>(std::strtoul(to_utf8(answer.text).c_str(), nullptr, radix));
    }
    return answer;
  }
  SetLastError(ERROR_INVALID_FLAGS);
  return std::nullopt;
}

// Copies `units` (terminator included) to the caller's buffer with
// Windows' rules: size 0 asks for the size, a short buffer fails.
template <typename Unit>
int deliver(const Unit* units, int count, Unit* buffer, int capacity) {
  // A null buffer is accepted only together with size 0, the size query.
  if (capacity < 0 || (capacity > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (capacity == 0) return count;
  // Nothing is copied when the buffer is short, so the caller never gets a cut-off answer.
  if (capacity < count) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(units, units + count, buffer);
  return count;
}

}  // namespace

LCID locale_from_posix_name(std::string_view name) {
  // Drops the encoding and modifier before splitting at the underscore: "de_AT.UTF-8@euro" becomes
  // "de_AT", then "de" and "AT". Without an underscore the country stays empty.
  name = name.substr(0, name.find_first_of(".@"));
  std::string language(name.substr(0, name.find('_')));
  std::string country(name.find('_') == std::string_view::npos ? std::string_view() : name.substr(name.find('_') + 1));
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Older names of two languages.
  if (language == "no" || language == "nn") language = "nb";
  if (language == "iw") language = "he";
  const LocaleRow* first_of_language = nullptr;
  for (const auto& row : locale_rows()) {
    // Row 0x007F, the invariant locale, is skipped so that no environment name can select it.
    if (row.lcid == 0x007F || language != row.language) continue;
    if (country == row.country) return row.lcid;
    // Remembered in case no row has the country. The first row of a language is therefore its
    // default, and the table's order matters.
    if (!first_of_language) first_of_language = &row;
  }
  return first_of_language ? first_of_language->lcid : 0x0409;
}

LCID user_locale() {
  std::lock_guard guard(locale_lock);
  // Without an override the environment is read again on each call, so a changed variable takes
  // effect at the next one.
  return locale_override ? *locale_override : locale_from_environment();
}

void set_user_locale(LCID locale) {
  std::lock_guard guard(locale_lock);
  // Stored without a check against the table; an id that has no row shows up later as a failed
  // lookup in GetLocaleInfo.
  locale_override = locale;
}

void reset_user_locale() {
  std::lock_guard guard(locale_lock);
  locale_override.reset();
}

}  // namespace kemaro::platform

using namespace kemaro::platform;

int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  auto answer = locale_answer(Locale, LCType);
  if (!answer) return 0;
  if (answer->number) {
    // The number is written as a DWORD into two WCHARs.
    WCHAR units[2];
    std::memcpy(units, &*answer->number, sizeof(units));
    // Returns 2, the count in WCHARs, with no terminator. A size query gives the same 2.
    return deliver(units, 2, lpLCData, cchData);
  }
  return deliver(answer->text.c_str(), static_cast<int>(answer->text.size() + 1), lpLCData, cchData);
}

int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  auto answer = locale_answer(Locale, LCType);
  if (!answer) return 0;
  if (answer->number) {
    char bytes[sizeof(DWORD)];
    std::memcpy(bytes, &*answer->number, sizeof(bytes));
    // The A form counts bytes, so a number takes 4 where the W form reports 2.
    return deliver(bytes, static_cast<int>(sizeof(bytes)), lpLCData, cchData);
  }
  // Converted before measuring, because the size reported is in bytes of the target code page and
  // may differ from the UTF-16 length.
  std::string text = wide_to_multibyte(answer->text, answer->code_page);
  return deliver(text.c_str(), static_cast<int>(text.size() + 1), lpLCData, cchData);
}

// The id is looked up as given, without the replacement of default ids that GetLocaleInfo does.
// The flags are ignored.
BOOL WINAPI IsValidLocale(LCID Locale, DWORD) { return find_locale(Locale) ? TRUE : FALSE; }

LANGID WINAPI GetUserDefaultLangID(void) { return LANGIDFROMLCID(user_locale()); }

LANGID WINAPI GetSystemDefaultLangID(void) { return LANGIDFROMLCID(user_locale()); }

LANGID WINAPI GetUserDefaultUILanguage(void) { return LANGIDFROMLCID(user_locale()); }

LANGID WINAPI GetSystemDefaultUILanguage(void) { return LANGIDFROMLCID(user_locale()); }

LCID WINAPI GetUserDefaultLCID(void) { return user_locale(); }

LCID WINAPI GetSystemDefaultLCID(void) { return user_locale(); }

LCID WINAPI GetThreadLocale(void) { return user_locale(); }
