// Soft fonts downloaded to the printer: the reading of the TrueType file GDI
// maps for a FONTOBJ, the outline (GT) and bitmap (BR) font headers, and the
// outline and bitmap characters, sent through the encoder's font operators.
// Every multi-byte field written or read here is big-endian.
#pragma once

#include <windows.h>
#include <win/ddi.h>

#include <cstddef>
#include <vector>

struct Pdev;

// The font of one text run, as text output settles it.
struct TextRunFont {
  SHORT charAngle = 0;
  FLOAT charScaleX = 1.0f, charScaleY = 1.0f;
  FLOAT charShearX = 0.0f, charShearY = 0.0f;
  FLOAT charBoldValue = 0.0f;
  BYTE charSubMode = 0, writingMode = 0;
  char fontName[105] = {};  // ANSI, at most 104 characters and a NUL
  FLOAT charSize = 0.0f;    // device pixels
  WORD symbolSet = 0;
  // What the printer takes, read from the model and the settings for the run:
  // outline characters of class 1 (metrics in the character, "hhea" and
  // "hmtx" left out of the header) and the device resolution.
  bool charClassOne = false;
  WORD xResolution = 0, yResolution = 0;
};

constexpr DWORD kTrueTypeEndTag = 0xFFFFFFFFu;
constexpr size_t kTrueTypeMaxTables = 18;

struct TrueTypeTableEntry {
  DWORD tag = kTrueTypeEndTag;
  const BYTE* data = nullptr;
  DWORD length = 0;
};

struct TrueTypeTableIndex {
  DWORD sfntVersion = 0;
  const BYTE* file = nullptr;
  size_t fileSize = 0;
  WORD numGlyphs = 0, numberOfHMetrics = 0, indexToLocFormat = 0;
  TrueTypeTableEntry tables[kTrueTypeMaxTables + 1];  // ended by kTrueTypeEndTag
  const TrueTypeTableEntry* Find(DWORD tag) const;
};

constexpr DWORD TrueTypeTag(const char (&t)[5]) {
  return (DWORD(BYTE(t[0])) << 24) | (DWORD(BYTE(t[1])) << 16) | (DWORD(BYTE(t[2])) << 8) | DWORD(BYTE(t[3]));
}

// Reads the table directory of a TrueType file (or of the member of a
// collection whose full name is faceName, a leading '@' skipped). Every table
// must lie inside the file. 0, or -1 when the file is damaged, the member is
// not found or "maxp", "hhea" or "head" is missing.
int ReadTrueTypeTables(const BYTE* file, size_t size, const WCHAR* faceName, TrueTypeTableIndex* index);
// The offset of the collection member named faceName; -1 when none is.
long FindCollectionFont(const BYTE* file, size_t size, const WCHAR* faceName);
int OpenTrueTypeFontFile(Pdev* pdev, FONTOBJ* pfo, const WCHAR* faceName, TrueTypeTableIndex* index);

// The header bytes (with the GT or BR segment and the null segment).
std::vector<BYTE> BuildTrueTypeFontHeader(WORD characters, const TextRunFont& font, const TrueTypeTableIndex& index);
std::vector<BYTE> BuildBitmapFontHeader(WORD characters, const TextRunFont& font);

// One outline character's data (without its components); -1 when the glyph
// lies outside "loca" or "glyf" or they are missing.
int BuildTrueTypeChar(const TrueTypeTableIndex& index, WORD glyph, bool classOne, std::vector<BYTE>* data);
// The components a composite glyph needs, depth first, each once, at most
// 8 levels deep; -1 for a damaged or self-referencing glyph.
int CollectTrueTypeComponents(const TrueTypeTableIndex& index, WORD glyph, std::vector<WORD>* components);

struct BoldMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
};
BoldMargins BitmapBoldMargins(FLOAT charSize, WORD xResolution, bool xpOrLater);
// ORs the glyph image (cx by cy, rows of (cx + 7) / 8 bytes) into a
// (cx + left + right) by (cy + top + bottom) image along the margins' edges.
std::vector<BYTE> EmboldenGlyphBitmap(const BYTE* rows, LONG cx, LONG cy, const BoldMargins& margins);
// The bitmap character bytes for a glyph image, emboldened when margins are set.
std::vector<BYTE> BuildBitmapChar(const GLYPHBITS& bits, const BoldMargins& margins);

int DownloadTrueTypeFontHeader(Pdev* pdev, WORD characters, const TextRunFont& font, const TrueTypeTableIndex& index);
int DownloadBitmapFontHeader(Pdev* pdev, WORD characters, const TextRunFont& font);
// Sends the glyph with charCode and then its components with code 0xFFFF.
int DownloadTrueTypeGlyph(Pdev* pdev, WORD glyph, WORD charCode, const TextRunFont& font,
                          const TrueTypeTableIndex& index);
int DownloadBitmapGlyph(Pdev* pdev, FONTOBJ* pfo, const GLYPHPOS& glyph, WORD charCode, const TextRunFont& font);

// The PCL XL name of a downloaded font: the face (converted to ANSI), ":OL"
// for an outline font (kind 1) or the size, angle and x scale with ":BM" for
// a bitmap font (kind 2), ":B" / ":I" for bold / italic, and ":" with the
// font's unique id in hexadecimal. The face is cut so that face and suffixes
// fit the 104 characters of the field. Sets the run's symbol set; a bitmap
// font's run then has angle 0 and x scale 1 (its glyphs come rotated and
// scaled). -1 for another kind.
int BuildDownloadFontName(int kind, const WCHAR* faceName, bool bold, bool italic, ULONG ttUniq, TextRunFont* font);
