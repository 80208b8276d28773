// The catalogue of code pages: what GetCPInfoEx answers for each, where its
// mapping comes from, and the few places where Windows' table is not glibc's.
#include "text/codepage-table.h"

namespace kemaro::platform::text {
namespace {

using K = CodePageKind;
constexpr ByteRange kNone{0, 0};

// id, kind, glibc converter, OEM code page beside it, name, Unicode default,
// lead-byte ranges, trail-byte ranges.
constexpr CodePageRow kRows[] = {
    {1252, K::single_byte, "CP1252", 437, "1252  (ANSI - Latin I)", u'?', {}, {}},
    {1250, K::single_byte, "CP1250", 852, "1250  (ANSI - Central Europe)", u'?', {}, {}},
    {1251, K::single_byte, "CP1251", 866, "1251  (ANSI - Cyrillic)", u'?', {}, {}},
    {437, K::single_byte, "IBM437", 437, "437   (OEM - United States)", u'?', {}, {}},
    {850, K::single_byte, "IBM850", 850, "850   (OEM - Multilingual Latin I)", u'?', {}, {}},
    {852, K::single_byte, "IBM852", 852, "852   (OEM - Latin II)", u'?', {}, {}},
    {866, K::single_byte, "IBM866", 866, "866   (OEM - Russian)", u'?', {}, {}},
    {20127, K::single_byte, "ASCII", 437, "20127 (US-ASCII)", u'?', {}, {}},
    {28591, K::single_byte, "ISO-8859-1", 850, "28591 (ISO 8859-1 Latin I)", u'?', {}, {}},
    {932, K::double_byte, "CP932", 932, "932   (ANSI/OEM - Japanese Shift-JIS)", u'\x30FB',
     {{{0x81, 0x9F}, {0xE0, 0xFC}}},
     {{{0x40, 0x7E}, {0x80, 0xFC}, kNone}}},
    {936, K::double_byte, "CP936", 936, "936   (ANSI/OEM - Simplified Chinese GBK)", u'\x30FB',
     {{{0x81, 0xFE}, kNone}},
     {{{0x40, 0x7E}, {0x80, 0xFE}, kNone}}},
    {949, K::double_byte, "CP949", 949, "949   (ANSI/OEM - Korean)", u'\x30FB',
     {{{0x81, 0xFE}, kNone}},
     {{{0x41, 0x5A}, {0x61, 0x7A}, {0x81, 0xFE}}}},
    {950, K::double_byte, "CP950", 950, "950   (ANSI/OEM - Traditional Chinese Big5)", u'\x30FB',
     {{{0x81, 0xFE}, kNone}},
     {{{0x40, 0x7E}, {0xA1, 0xFE}, kNone}}},
    {CP_UTF8, K::utf8, nullptr, 437, "65001 (UTF-8)", u'\xFFFD', {}, {}},
    {CP_SYMBOL, K::symbol, nullptr, 437, "42    (Symbol)", u'?', {}, {}},
};

// Windows' tables where glibc's converter differs or has no answer.
constexpr ByteFix kFixes[] = {
    // 1252 and 1250/1251: the bytes without a character map to the C1
    // control of the same value, so every byte round-trips.
    {1252, 0x81, u'\x0081'},
    {1252, 0x8D, u'\x008D'},
    {1252, 0x8F, u'\x008F'},
    {1252, 0x90, u'\x0090'},
    {1252, 0x9D, u'\x009D'},
    {1250, 0x81, u'\x0081'},
    {1250, 0x83, u'\x0083'},
    {1250, 0x88, u'\x0088'},
    {1250, 0x90, u'\x0090'},
    {1250, 0x98, u'\x0098'},
    {1251, 0x98, u'\x0098'},
    // 932: the single bytes outside Shift-JIS map to the control 0x80 and
    // to private-use characters.
    {932, 0x80, u'\x0080'},
    {932, 0xA0, u'\xF8F0'},
    {932, 0xFD, u'\xF8F1'},
    {932, 0xFE, u'\xF8F2'},
    {932, 0xFF, u'\xF8F3'},
    // 932: where Windows' Shift-JIS differs from JIS X 0208 (a converter
    // following JIS gives yen sign, overline, wave dash, double vertical
    // line, minus sign, cent, pound and not signs, em dash). Stated here so
    // that the answer does not depend on which table glibc ships.
    {932, 0x5C, u'\x005C'},
    {932, 0x7E, u'\x007E'},
    {932, 0x815C, u'\x2015'},
    {932, 0x815F, u'\xFF3C'},
    {932, 0x8160, u'\xFF5E'},
    {932, 0x8161, u'\x2225'},
    {932, 0x817C, u'\xFF0D'},
    {932, 0x8191, u'\xFFE0'},
    {932, 0x8192, u'\xFFE1'},
    {932, 0x81CA, u'\xFFE2'},
};

// Windows' best-fit answers for the JIS forms of the characters above.
constexpr BestFit kBestFits[] = {
    {932, u'\x00A5', 0x5C},   {932, u'\x203E', 0x7E},   {932, u'\x2014', 0x815C},
    {932, u'\x301C', 0x8160}, {932, u'\x2016', 0x8161}, {932, u'\x2212', 0x817C},
    {932, u'\x00A2', 0x8191}, {932, u'\x00A3', 0x8192}, {932, u'\x00AC', 0x81CA},
};

}  // namespace

std::span<const CodePageRow> code_page_rows() { return kRows; }
std::span<const ByteFix> byte_fixes() { return kFixes; }
std::span<const BestFit> best_fits() { return kBestFits; }

}  // namespace kemaro::platform::text
