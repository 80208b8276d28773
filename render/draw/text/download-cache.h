// The download-font cache of a PDEV: which soft fonts the printer holds on
// this page and which character code each of their glyphs got. Fonts are
// kept most recently used first; codes are given out from 0 upwards in the
// order in which glyphs are first used. Downloaded fonts live for one page.
#pragma once

#include <windows.h>
#include <win/ddi.h>

struct Pdev;

inline constexpr WORD kFixedCodeTableSize = 1024;
// A fixed-table font is full when its glyphs and a run's would pass this.
inline constexpr WORD kFixedCodeTableLimit = 1023;

struct DownloadFontEntry {
  DownloadFontEntry* next;
  char name[105];  // ANSI, at most 104 characters and a NUL
  BYTE kind;       // 1 outline, 2 bitmap
  WORD glyphCount;
  bool sized;
  WORD capacity;   // entries of `codes`
  WORD* codes;     // the fixed table below, or a sized table of its own
  WORD fixedCodes[kFixedCodeTableSize];
};

// Number of fonts and the head of the list (the PDEV's own fields).
WORD DownloadFontCount(Pdev* pdev);
DownloadFontEntry* DownloadFontList(Pdev* pdev);
DownloadFontEntry* FindDownloadFont(Pdev* pdev, const char* name);

// Puts the font at the front. 1 when it is new, 0 when it was there (it
// moves to the front), -1 when no memory could be had. A sized table has
// `capacity` entries; otherwise the fixed table of 1,024.
int AddDownloadFont(Pdev* pdev, BYTE kind, bool sized, WORD capacity, const char* name);
// True when the font is cached and its glyphs and n more would pass its
// table: 1,023 for the fixed table, the capacity for a sized one.
bool IsDownloadFontFull(Pdev* pdev, const char* name, ULONG n);
// Unlinks the font and sends RemoveFont for it; the entry goes also when the
// write fails. 0, or -1 for a font not cached or a failed write.
int EvictDownloadFont(Pdev* pdev, const char* name);
// The code of the glyph in the named font: the code it has, or the next
// free one (`isNew` set). -1 when the font is not cached or its table holds
// no free code.
LONG MapGlyphToCode(Pdev* pdev, HGLYPH glyph, const char* name, bool* isNew);
// Removes every font, least recently used first, each with RemoveFont; the
// encoder's font state is reset when the last one goes. 0, or -1 at the
// first failed write (the fonts not yet removed stay cached).
int RemoveAllDownloadFonts(Pdev* pdev);
int FlushDownloadFonts(Pdev* pdev);
// Empties the cache without sending anything.
void ResetDownloadFontCache(Pdev* pdev);
