// Writes docs/settings-layout.md from the settings table: every range, every
// id row with its bytes and the ids that share them, the bit words and the
// external id map. Run with no argument it prints to stdout; with a path it
// writes that file.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "layout-footprint.h"

using namespace kemaro::devdata;

namespace {

struct Note {
  uint16_t id;
  const char* text;
};

constexpr Note kNotes[] = {
#define KEMARO_SETTING(id, stored, reported, offset, length, note) {id, note},
#include "kemaro/settings-table.def"
};

const char* NoteOf(uint16_t id) {
  for (const Note& n : kNotes)
    if (n.id == id) return n.text;
  return "";
}

const char* PlaceName(int16_t place) {
  switch (place) {
    case kPlaceDevmode:
      return "DEVMODE";
    case kPlaceExtension:
      return "settings extension";
    default:
      return "printer data block";
  }
}

const char* TypeName(int type) {
  switch (type) {
    case kTypeSame:
      return "-";
    case kTypeLong:
      return "1 (32-bit)";
    case kTypeShort:
      return "2 (signed 16-bit)";
    case kTypeWord:
      return "3 (16-bit)";
    case kTypeInt:
      return "4 (32-bit)";
    case kTypeDword:
      return "5 (unsigned 32-bit)";
    case kTypeText:
      return "6 (text)";
    case kTypeByte:
      return "8 (byte)";
    case kTypeLogFont:
      return "9 (LOGFONTW)";
    case kTypeFontLong:
      return "10 (font 32-bit)";
  }
  return "?";
}

int16_t PlaceOf(const SettingRow& row) {
  for (const SettingRange& range : kSettingRanges)
    if (&row >= kSettingRows.data() + range.begin && &row < kSettingRows.data() + range.begin + range.count)
      return range.place;
  return -1;
}

std::string Bytes(const Footprint& f) {
  std::ostringstream out;
  for (int i = 0; i < f.count; ++i) {
    if (i) out << ", ";
    if (f.spans[i].end - f.spans[i].begin == 1)
      out << f.spans[i].begin;
    else
      out << f.spans[i].begin << "-" << f.spans[i].end - 1;
  }
  return out.str();
}

// The other ids of the same place that read any of the row's bytes, with
// runs of consecutive ids written first-last.
std::string SharedWith(const SettingRow& row) {
  const Footprint mine = FootprintOf(row);
  const int16_t place = PlaceOf(row);
  std::vector<uint16_t> ids;
  for (const SettingRow& other : kSettingRows)
    if (&other != &row && PlaceOf(other) == place && Overlap(mine, FootprintOf(other))) ids.push_back(other.id);
  std::sort(ids.begin(), ids.end());
  std::ostringstream out;
  for (std::size_t i = 0; i < ids.size();) {
    std::size_t j = i;
    while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
    out << (i ? ", " : "") << ids[i];
    if (j > i) out << "-" << ids[j];
    i = j + 1;
  }
  return out.str();
}

void WriteDocument(std::ostream& out) {
  out << "# Settings layout\n\n"
         "Generated from `devdata/include/kemaro/settings-table.def` by `settings-layout-doc`\n"
         "(`cmake --build <build dir> --target settings-layout-md`); do not edit by hand.\n\n"
         "Every setting id lives in one place: the driver DEVMODE (1,532 bytes: the public\n"
         "DEVMODE 0-219 and the private part 220-1531), the settings extension (3,836 bytes,\n"
         "following the DEVMODE in the 5,368-byte settings buffer) or the printer data block\n"
         "(4,472 bytes). Offsets count from the start of that buffer. Types: 1, 4, 5 and 10 are\n"
         "32-bit, 2 and 3 16-bit, 8 a byte, 6 a UTF-16 text in a field of the given length,\n"
         "9 a 92-byte LOGFONTW record; the reported type is the one callers read and write\n"
         "(- for the stored type). \"Bytes\" are the bytes the setting reads and writes; ids\n"
         "listed under \"shares\" read the same bytes on purpose.\n\n";

  out << "## Ranges\n\n"
         "The lookup searches the ranges in this order; an id inside a range but not among its\n"
         "rows answers 16, an id outside every range 1.\n\n"
         "| row | place | ids | rows |\n|---|---|---|---|\n";
  for (std::size_t r = 0; r < kSettingRanges.size(); ++r) {
    const SettingRange& range = kSettingRanges[r];
    out << "| " << r << " | " << PlaceName(range.place) << " | " << range.first << "-" << range.last << " | "
        << range.count << " |\n";
  }

  for (std::size_t r = 0; r < kSettingRanges.size(); ++r) {
    const SettingRange& range = kSettingRanges[r];
    out << "\n## Range " << r << ": " << PlaceName(range.place) << ", ids " << range.first << "-" << range.last
        << "\n\n"
           "| id | bytes | stored | reported | length | shares | note |\n|---|---|---|---|---|---|---|\n";
    for (const SettingRow& row : RangeRows(range)) {
      out << "| " << row.id << " | " << Bytes(FootprintOf(row)) << " | " << TypeName(row.stored) << " | "
          << TypeName(row.reported) << " | " << (row.length ? std::to_string(row.length) : std::string("-"))
          << " | " << SharedWith(row) << " | " << NoteOf(row.id) << " |\n";
    }
  }

  out << "\n## Bit settings\n\n"
         "Each id is one bit of a 32-bit word: bit (id - first id). Setting 1284 reads 1 when\n"
         "its bit is clear.\n\n"
         "| ids | place | word at |\n|---|---|---|\n";
  for (const BitWord& word : kBitWords)
    out << "| " << word.first << "-" << word.last << " | " << PlaceName(word.place) << " | " << word.offset
        << " |\n";

  out << "\n## External ids of the tool interface\n\n"
         "External ids (hexadecimal) and the settings they name, run by run. List 12 names the\n"
         "texts the tool interface writes encoded and never reads back.\n\n"
         "| list | external ids | settings |\n|---|---|---|\n";
  std::size_t i = 0;
  while (i < kExternalIds.size()) {
    std::size_t j = i;
    while (j + 1 < kExternalIds.size() && kExternalIds[j + 1].list == kExternalIds[i].list &&
           kExternalIds[j + 1].external == kExternalIds[j].external + 1 &&
           kExternalIds[j + 1].setting == kExternalIds[j].setting + 1)
      ++j;
    char ids[32];
    if (i == j)
      std::snprintf(ids, sizeof ids, "0x%03X", kExternalIds[i].external);
    else
      std::snprintf(ids, sizeof ids, "0x%03X-0x%03X", kExternalIds[i].external, kExternalIds[j].external);
    out << "| " << int{kExternalIds[i].list} << " | " << ids << " | " << kExternalIds[i].setting;
    if (j > i) out << "-" << kExternalIds[j].setting;
    out << " |\n";
    i = j + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::ostringstream text;
  WriteDocument(text);
  if (argc < 2) {
    std::cout << text.str();
    return 0;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << text.str();
  if (!file) {
    std::cerr << "settings-layout-doc: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
