// What the user's locale (its LOCALE_ICOUNTRY number) says about paper and
// locale defaults. Each answer is computed once and kept for the process.
#pragma once

#include <windows.h>

#define PAPER_REGION_LETTER 1  // the Americas: Letter-sized paper
#define PAPER_REGION_OTHER 2   // A4 and the other ISO sizes

// The answer of the country values when the locale cannot be read.
#define COUNTRY_VALUE_UNREADABLE 254

// PAPER_REGION_LETTER for the countries 1, 2, 50-59 and 500-599, else
// PAPER_REGION_OTHER (also when the locale cannot be read, and at once when
// `flag` is 0).
WORD GetPaperRegion(DWORD flag);

// Value A (the locale default of setting 4356) and value B (of setting 4358)
// of the user locale's country: 0 for a country not in the country table,
// COUNTRY_VALUE_UNREADABLE when the locale cannot be read.
BYTE GetCountryValueA();
BYTE GetCountryValueB();
