// Paper region and country values of the user's locale.
#include "kemaro/drvcore/locale-region.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "locale-country.h"

namespace drvcore {

namespace {

// Countries with their locale defaults; the rest have 0 and 0. In ascending
// order of country code.
constexpr CountryRow kCountryTable[] = {
    {1, 4, 0},   {2, 4, 0},   {7, 0, 0},    {20, 0, 0},  {27, 0, 0},  {30, 0, 0},  {31, 0, 0},  {32, 0, 0},
    {33, 0, 0},  {34, 0, 0},  {36, 0, 0},   {39, 0, 0},  {40, 0, 0},  {41, 0, 0},  {43, 0, 0},  {44, 0, 0},
    {45, 0, 0},  {46, 0, 0},  {47, 0, 0},   {48, 0, 0},  {49, 0, 0},  {51, 3, 0},  {52, 3, 0},  {54, 3, 0},
    {55, 3, 0},  {56, 3, 0},  {57, 3, 0},   {58, 3, 0},  {60, 2, 0},  {61, 0, 0},  {63, 2, 0},  {64, 0, 0},
    {65, 2, 0},  {66, 2, 0},  {81, 1, 0},   {82, 2, 0},  {86, 2, 1},  {90, 0, 0},  {91, 0, 0},  {212, 0, 0},
    {351, 0, 0}, {353, 0, 0}, {358, 0, 0},  {359, 0, 0}, {420, 0, 0}, {852, 2, 1}, {886, 2, 0},
};
// Adding or removing a row must change this count too, or the build stops.
static_assert(std::size(kCountryTable) == 47);
// Equal neighbours would pass this test, so it proves the order but not that the codes are unique.
static_assert(std::is_sorted(std::begin(kCountryTable), std::end(kCountryTable),
                             [](const CountryRow& a, const CountryRow& b) { return a.country < b.country; }));

// LOCALE_ICOUNTRY is read into this many characters.
constexpr int kCountryChars = 260;

// A remembered answer: -1 until the first one is computed. Every thread
// computes the same answer, so a race only computes it twice.
template <typename Compute>
int Remembered(std::atomic<int>& cell, Compute compute) {
  int value = cell.load(std::memory_order_acquire);
  // The computed answer must be 0 or above: a negative one would look like an empty cell and be
  // computed again on the next call. The regions (1, 2) and the byte values (0 to 255) leave -1
  // free as the marker.
  if (value < 0) {
    value = compute();
    cell.store(value, std::memory_order_release);
  }
  return value;
}

BYTE CountryValue(bool second) {
  const std::optional<int> country = ReadUserCountry();
  if (!country) return COUNTRY_VALUE_UNREADABLE;
  const CountryRow* row = FindCountryRow(*country);
  // An unlisted country gives the same 0 that many rows hold, so a caller cannot tell the two
  // apart.
  if (!row) return 0;
  return second ? row->valueB : row->valueA;
}

}  // namespace

std::optional<int> ReadUserCountry() {
  WCHAR text[kCountryChars] = {};
  // The country arrives as decimal text, such as "49", hence the conversion below; a return of 0
  // means the call failed.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, kCountryChars) == 0) return std::nullopt;
  return _wtoi(text);
}

WORD PaperRegionOf(std::optional<int> country) {
  if (!country) return PAPER_REGION_OTHER;
  const int c = *country;
  // Both ranges include their ends: 59 and 599 are Letter, 60 and 600 are not. The country table
  // plays no part, so 53 counts as Letter though it has no row.
  const bool letter = c == 1 || c == 2 || (c >= 50 && c <= 59) || (c >= 500 && c <= 599);
  return letter ? PAPER_REGION_LETTER : PAPER_REGION_OTHER;
}

const CountryRow* FindCountryRow(int country) {
  for (const CountryRow& row : kCountryTable)
    if (row.country == country) return &row;
  // A found row points into the constant table and stays valid for the whole process; the caller
  // must test for null.
  return nullptr;
}

}  // namespace drvcore

WORD GetPaperRegion(DWORD flag) {
  // Answered ahead of the cache, so a call with 0 neither reads the locale nor fills the cell.
  if (flag == 0) return PAPER_REGION_OTHER;
  // A later change of the user's locale goes unnoticed once this is filled, and the answer for an
  // unreadable locale is kept just the same.
  static std::atomic<int> region{-1};
  return static_cast<WORD>(drvcore::Remembered(region, [] { return drvcore::PaperRegionOf(drvcore::ReadUserCountry()); }));
}

BYTE GetCountryValueA() {
  static std::atomic<int> value{-1};
  return static_cast<BYTE>(drvcore::Remembered(value, [] { return int{drvcore::CountryValue(false)}; }));
}

BYTE GetCountryValueB() {
  // This cell is separate from the one for value A, so each function reads the locale for itself
  // on first use. For country 86 this one ends up as 1 and the other as 2.
  static std::atomic<int> value{-1};
  return static_cast<BYTE>(drvcore::Remembered(value, [] { return int{drvcore::CountryValue(true)}; }));
}
