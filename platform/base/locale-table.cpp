/*
 * Maps a Windows LCID to one row of a fixed table, and hands out the whole table as a span. A
 * lookup first looks for an exact match; only an id without a sublanguage gets a second pass,
 * which settles for the first row of that language. Row order therefore decides part of the
 * result, so a new row for a listed language belongs after that language's default. The table is
 * constant and has static storage, so returned pointers and spans stay valid for the whole run and
 * concurrent calls need no lock.
 */
#include "base/locale-table.h"

namespace kemaro::platform {
namespace {

// Formats as Windows XP gives them for each locale. U+00A0 is the
// no-break space that several European locales group digits with. The
// first row of a language is its default for a bare language name.
constexpr LocaleRow kLocales[] = {
    // lcid  lang country English language English country code meas paper decimal thousand short date ANSI OEM
    {0x0409, "en", "US", "English", "United States", 1, 1, 1, u".", u",", u"M/d/yyyy", 1252, 437},
    {0x0809, "en", "GB", "English", "United Kingdom", 44, 0, 9, u".", u",", u"dd/MM/yyyy", 1252, 850},
    {0x1009, "en", "CA", "English", "Canada", 2, 0, 1, u".", u",", u"dd/MM/yyyy", 1252, 850},
    {0x0C09, "en", "AU", "English", "Australia", 61, 0, 9, u".", u",", u"d/MM/yyyy", 1252, 850},
    {0x1409, "en", "NZ", "English", "New Zealand", 64, 0, 9, u".", u",", u"d/MM/yyyy", 1252, 850},
    {0x1809, "en", "IE", "English", "Ireland", 353, 0, 9, u".", u",", u"dd/MM/yyyy", 1252, 850},
    {0x1C09, "en", "ZA", "English", "South Africa", 27, 0, 9, u".", u",", u"yyyy/MM/dd", 1252, 437},
    {0x3409, "en", "PH", "English", "Philippines", 63, 1, 1, u".", u",", u"M/d/yyyy", 1252, 437},
    {0x4009, "en", "IN", "English", "India", 91, 0, 9, u".", u",", u"dd-MM-yyyy", 1252, 437},
    {0x4809, "en", "SG", "English", "Singapore", 65, 0, 9, u".", u",", u"d/M/yyyy", 1252, 437},
    {0x0411, "ja", "JP", "Japanese", "Japan", 81, 0, 9, u".", u",", u"yyyy/MM/dd", 932, 932},
    {0x0804, "zh", "CN", "Chinese", "People's Republic of China", 86, 0, 9, u".", u",", u"yyyy-M-d", 936, 936},
    {0x0404, "zh", "TW", "Chinese", "Taiwan", 886, 0, 9, u".", u",", u"yyyy/M/d", 950, 950},
    {0x0C04, "zh", "HK", "Chinese", "Hong Kong S.A.R.", 852, 0, 9, u".", u",", u"d/M/yyyy", 950, 950},
    {0x0412, "ko", "KR", "Korean", "Korea", 82, 0, 9, u".", u",", u"yyyy-MM-dd", 949, 949},
    {0x0407, "de", "DE", "German", "Germany", 49, 0, 9, u",", u".", u"dd.MM.yyyy", 1252, 850},
    {0x0C07, "de", "AT", "German", "Austria", 43, 0, 9, u",", u".", u"dd.MM.yyyy", 1252, 850},
    {0x0807, "de", "CH", "German", "Switzerland", 41, 0, 9, u".", u"'", u"dd.MM.yyyy", 1252, 850},
    {0x040C, "fr", "FR", "French", "France", 33, 0, 9, u",", u"\u00A0", u"dd/MM/yyyy", 1252, 850},
    {0x080C, "fr", "BE", "French", "Belgium", 32, 0, 9, u",", u".", u"d/MM/yyyy", 1252, 850},
    {0x0C0C, "fr", "CA", "French", "Canada", 2, 0, 1, u",", u"\u00A0", u"yyyy-MM-dd", 1252, 850},
    {0x100C, "fr", "CH", "French", "Switzerland", 41, 0, 9, u".", u"'", u"dd.MM.yyyy", 1252, 850},
    {0x0410, "it", "IT", "Italian", "Italy", 39, 0, 9, u",", u".", u"dd/MM/yyyy", 1252, 850},
    {0x0810, "it", "CH", "Italian", "Switzerland", 41, 0, 9, u".", u"'", u"dd.MM.yyyy", 1252, 850},
    {0x0C0A, "es", "ES", "Spanish", "Spain", 34, 0, 9, u",", u".", u"dd/MM/yyyy", 1252, 850},
    {0x080A, "es", "MX", "Spanish", "Mexico", 52, 0, 1, u".", u",", u"dd/MM/yyyy", 1252, 850},
    {0x2C0A, "es", "AR", "Spanish", "Argentina", 54, 0, 9, u",", u".", u"dd/MM/yyyy", 1252, 850},
    {0x340A, "es", "CL", "Spanish", "Chile", 56, 0, 1, u",", u".", u"dd-MM-yyyy", 1252, 850},
    {0x240A, "es", "CO", "Spanish", "Colombia", 57, 0, 1, u",", u".", u"dd/MM/yyyy", 1252, 850},
    {0x280A, "es", "PE", "Spanish", "Peru", 51, 0, 9, u".", u",", u"dd/MM/yyyy", 1252, 850},
    {0x200A, "es", "VE", "Spanish", "Venezuela", 58, 0, 1, u",", u".", u"dd/MM/yyyy", 1252, 850},
    {0x0416, "pt", "BR", "Portuguese", "Brazil", 55, 0, 9, u",", u".", u"dd/MM/yyyy", 1252, 850},
    {0x0816, "pt", "PT", "Portuguese", "Portugal", 351, 0, 9, u",", u".", u"dd-MM-yyyy", 1252, 850},
    {0x0413, "nl", "NL", "Dutch", "Netherlands", 31, 0, 9, u",", u".", u"d-M-yyyy", 1252, 850},
    {0x0813, "nl", "BE", "Dutch", "Belgium", 32, 0, 9, u",", u".", u"d/MM/yyyy", 1252, 850},
    {0x0406, "da", "DK", "Danish", "Denmark", 45, 0, 9, u",", u".", u"dd-MM-yyyy", 1252, 850},
    {0x041D, "sv", "SE", "Swedish", "Sweden", 46, 0, 9, u",", u"\u00A0", u"yyyy-MM-dd", 1252, 850},
    {0x0414, "nb", "NO", "Norwegian", "Norway", 47, 0, 9, u",", u"\u00A0", u"dd.MM.yyyy", 1252, 850},
    {0x040B, "fi", "FI", "Finnish", "Finland", 358, 0, 9, u",", u"\u00A0", u"d.M.yyyy", 1252, 850},
    {0x0415, "pl", "PL", "Polish", "Poland", 48, 0, 9, u",", u"\u00A0", u"yyyy-MM-dd", 1250, 852},
    {0x0405, "cs", "CZ", "Czech", "Czech Republic", 420, 0, 9, u",", u"\u00A0", u"d.M.yyyy", 1250, 852},
    {0x040E, "hu", "HU", "Hungarian", "Hungary", 36, 0, 9, u",", u"\u00A0", u"yyyy. MM. dd.", 1250, 852},
    {0x0418, "ro", "RO", "Romanian", "Romania", 40, 0, 9, u",", u".", u"dd.MM.yyyy", 1250, 852},
    {0x0419, "ru", "RU", "Russian", "Russia", 7, 0, 9, u",", u"\u00A0", u"dd.MM.yyyy", 1251, 866},
    {0x0402, "bg", "BG", "Bulgarian", "Bulgaria", 359, 0, 9, u",", u"\u00A0", u"dd.M.yyyy", 1251, 866},
    {0x0408, "el", "GR", "Greek", "Greece", 30, 0, 9, u",", u".", u"d/M/yyyy", 1253, 737},
    {0x041F, "tr", "TR", "Turkish", "Turkey", 90, 0, 9, u",", u".", u"dd.MM.yyyy", 1254, 857},
    {0x0C01, "ar", "EG", "Arabic", "Egypt", 20, 0, 9, u".", u",", u"dd/MM/yyyy", 1256, 720},
    {0x1801, "ar", "MA", "Arabic", "Morocco", 212, 0, 9, u",", u".", u"dd-MM-yyyy", 1256, 720},
    {0x040D, "he", "IL", "Hebrew", "Israel", 972, 0, 9, u".", u",", u"dd/MM/yyyy", 1255, 862},
    {0x041E, "th", "TH", "Thai", "Thailand", 66, 0, 9, u".", u",", u"d/M/yyyy", 874, 874},
    {0x043E, "ms", "MY", "Malay", "Malaysia", 60, 0, 9, u".", u",", u"dd/MM/yyyy", 1252, 850},
    {0x007F, "iv", "IV", "Invariant Language", "Invariant Country", 1, 0, 9, u".", u",", u"MM/dd/yyyy", 1252, 437},
};

}  // namespace

// The span views the array itself, in table order, so a search by language alone that stops at its
// first hit gets the same default row as find_locale. The invariant row ("iv", "IV") is included
// at the end, which matters to a caller that wants real countries only.
std::span<const LocaleRow> locale_rows() { return kLocales; }

// Tries the full language id first, then the bare language. An id that names a sublanguage the
// table lacks is not replaced by a relative: 0x2009 has English in its low bits but sublanguage 8,
// so the result is null and not the en-US row. The caller has to handle that null.
const LocaleRow* find_locale(LCID lcid) {
  // The low 16 bits are the language id and the sort id sits above them, so 0x00010407 is looked
  // up as 0x0407, the row for Germany.
  WORD language = static_cast<WORD>(lcid & 0xFFFF);
  // Iterating by reference matters here: the address returned is that of the table's element,
  // where a by-value loop variable would leave the caller with a dangling pointer.
  for (const auto& row : kLocales) {
    if (row.lcid == language) return &row;
  }
  // A neutral sublanguage (MAKELANGID(lang, SUBLANG_NEUTRAL)) stands for
  // the language's default locale.
  if ((language >> 10) == 0) {
    // A language id keeps the primary language in its low 10 bits and the sublanguage in the 6
    // above. For 0x0009 the shift gives 0, and the first row whose low 10 bits are 9 is 0x0409, so
    // bare English means en-US. Likewise 0x0004 finds 0x0804 (zh-CN) ahead of the Taiwan and Hong
    // Kong rows.
    for (const auto& row : kLocales) {
      // The invariant id 0x007F also has a zero sublanguage, but the exact pass above has already
      // answered it.
      if ((row.lcid & 0x3FF) == language && row.lcid != 0x007F) return &row;
    }
  }
  // Ids such as 0x0400 (LOCALE_USER_DEFAULT) end here too: their sublanguage is not zero and no
  // row carries them.
  return nullptr;
}

}  // namespace kemaro::platform
