// The paper settings of each paper source.
#include <array>

#include "kemaro/drvcore/option-items.h"

namespace {

// Maps a paper source code to the five setting ids kept for that source, and a source's size
// setting back to its custom width and length settings. Both lookups scan the same five-row table
// and return FALSE with the outputs untouched when no row matches.
struct PaperSourceRow {
  WORD sourceCode;
  WORD settings[PAPER_SOURCE_SETTINGS];  // paper size (A), B, C, custom width, custom length
};

constexpr std::array<PaperSourceRow, 5> kPaperSourceSettingTable = {{
    {1, {6145, 6160, 6175, 6190, 6205}},
    {269, {6146, 6161, 6176, 6191, 6206}},
    {3, {6147, 6162, 6177, 6192, 6207}},
    {270, {6148, 6163, 6178, 6193, 6208}},
    {271, {6149, 6164, 6179, 6194, 6209}},
}};

constexpr int kSizeColumn = 0;
constexpr int kCustomWidthColumn = 3;
constexpr int kCustomLengthColumn = 4;

}  // namespace

BOOL GetPaperSourceSettingIds(WORD sourceCode, WORD ids[PAPER_SOURCE_SETTINGS]) {
  if (!ids) return FALSE;
  for (const PaperSourceRow& row : kPaperSourceSettingTable) {
    if (row.sourceCode != sourceCode) continue;
    for (int i = 0; i < PAPER_SOURCE_SETTINGS; ++i) ids[i] = row.settings[i];
    return TRUE;
  }
  return FALSE;
}

// Goes from the first column across the row: 6147 gives width 6192 and length 6207. Either output
// may be null.
BOOL GetPaperSourceCustomSizeIds(WORD settingA, PWORD widthId, PWORD lengthId) {
  for (const PaperSourceRow& row : kPaperSourceSettingTable) {
    if (row.settings[kSizeColumn] != settingA) continue;
    if (widthId) *widthId = row.settings[kCustomWidthColumn];
    if (lengthId) *lengthId = row.settings[kCustomLengthColumn];
    return TRUE;
  }
  return FALSE;
}
