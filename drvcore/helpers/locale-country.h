// The country table and the uncached answers behind locale-region.h.
#pragma once

#include <windows.h>

#include <optional>

namespace drvcore {

struct CountryRow {
  WORD country;  // LOCALE_ICOUNTRY number
  BYTE valueA;
  BYTE valueB;
};

// The user default locale's LOCALE_ICOUNTRY as a number; none when it cannot
// be read.
std::optional<int> ReadUserCountry();

WORD PaperRegionOf(std::optional<int> country);
// The table's row of a country (the first equal code), or none.
const CountryRow* FindCountryRow(int country);

}  // namespace drvcore
