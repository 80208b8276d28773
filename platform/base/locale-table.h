// The locales the layer knows, one row each, with the answers
// GetLocaleInfo gives for them.
#pragma once

#include <span>

#include "win/types.h"

namespace kemaro::platform {

struct LocaleRow {
  LCID lcid;
  const char* language;        // ISO 639 (LOCALE_SISO639LANGNAME)
  const char* country;         // ISO 3166 (LOCALE_SISO3166CTRYNAME)
  const char* english_language;
  const char* english_country;
  unsigned country_code;       // LOCALE_ICOUNTRY: the international dialling code
  unsigned measure;            // LOCALE_IMEASURE: 0 metric, 1 U.S.
  unsigned paper;              // LOCALE_IPAPERSIZE: 1 Letter, 9 A4
  const char16_t* decimal;     // LOCALE_SDECIMAL
  const char16_t* thousand;    // LOCALE_STHOUSAND
  const char16_t* short_date;  // LOCALE_SSHORTDATE; LOCALE_IDATE and LOCALE_SDATE follow from it
  unsigned ansi_code_page;     // LOCALE_IDEFAULTANSICODEPAGE
  unsigned oem_code_page;      // LOCALE_IDEFAULTCODEPAGE
};

std::span<const LocaleRow> locale_rows();

// The row of an LCID (its sort bits ignored); a neutral sublanguage finds
// the language's first row. Null when the locale is unknown.
const LocaleRow* find_locale(LCID lcid);

}  // namespace kemaro::platform
