// Device fonts: the printer's own fonts, listed by the model database's
// font records (kind 11). Each record carries a metrics block (the printer
// font metrics header without its 60-byte text field, offsets counted from
// byte 6), and typed values with the font's PCL XL name and symbol set.
// The catalogue built at DrvEnablePDEV answers GDI's font queries.
#pragma once

#include <windows.h>
#include <win/ddi.h>

#include <mutex>

struct Pdev;

// Offsets inside the metrics block.
inline constexpr DWORD kFontBlockOffsetBase = 6;
inline constexpr DWORD kFontBlockHeaderBytes = 87;
inline constexpr DWORD kExtTextMetricsBytes = 52;
inline constexpr WORD kDefaultDeviceSymbolSet = 590;

// One device font of the full table, in record order.
struct DeviceFontDescriptor {
  WCHAR faceName[33];
  char pclName[17];  // at most 16 characters and a NUL
  WORD symbolSet;
  DWORD fontId;
  BYTE pitchAndFamily;
  BYTE charSet;
  WORD weight;
  BYTE italic;
};

// The width reader over a metrics block: the single-byte width table and the
// three double-byte tables. Offsets are block offsets (0: absent).
struct GlyphWidthReader {
  const BYTE* block;
  DWORD length;
  BYTE firstChar, lastChar;
  DWORD widthTable;
  DWORD rangeWidths;
  WORD rangeWidthCount;
  DWORD rangeArrays;
  WORD rangeArrayCount;
  DWORD pairList;
  WORD pairCount;
};

// One exposed font, one block on the PDEV heap; the IFIMETRICS, the kerning
// pairs and the copy of the metrics block follow at their offsets.
struct DeviceFontRecord {
  DWORD version;  // 0x10000
  DWORD totalSize;
  DWORD ifiOffset;
  DWORD kerningCount;
  DWORD kerningOffset;  // 0: none
  DWORD blockLength;
  DWORD blockOffset;  // 0: none
  DWORD fontId;
  BYTE extTextMetrics[kExtTextMetricsBytes];
  BOOL widthsUsable;
  GlyphWidthReader widths;
  WORD codeWidths[256];
};

inline IFIMETRICS* DeviceFontIfi(DeviceFontRecord* record) {
  return reinterpret_cast<IFIMETRICS*>(reinterpret_cast<BYTE*>(record) + record->ifiOffset);
}
inline FD_KERNINGPAIR* DeviceFontKerningPairs(DeviceFontRecord* record) {
  return record->kerningOffset
             ? reinterpret_cast<FD_KERNINGPAIR*>(reinterpret_cast<BYTE*>(record) + record->kerningOffset)
             : nullptr;
}

// Whether every offset of the block (face and family names, extended text
// metrics, width table, kerning pairs, font id, double-byte tables) lies
// inside its length, with its texts terminated there.
bool DeviceFontBlockIsSound(const BYTE* block, DWORD length);

// The record's metrics block copied onto the PDEV heap (*block, *length);
// the PCL XL name (16 bytes, not terminated) and symbol set updated from the
// record's typed values when it has them. 1, or 0 when the record cannot be
// read, its block is damaged, or no memory.
int ReadDeviceFontRecord(Pdev* pdev, WORD recordNumber, char pclName[16], WORD* symbolSet, BYTE** block,
                         DWORD* length);
// The exposed-font record built from a sound block, on the PDEV heap; null
// when the block is damaged or no memory.
DeviceFontRecord* BuildDeviceFontRecord(Pdev* pdev, const BYTE* block, DWORD length);

// Width reader; FALSE only without a block.
BOOL GlyphWidthTableOpen(const BYTE* block, DWORD length, GlyphWidthReader* reader);
// The width (1,000 units to the em) of a code: single-byte codes from the
// width table, double-byte codes (lead * 256 + trail) from the pair list,
// the range widths and the range arrays. -1 when unknown.
LONG GlyphWidthLookup(const GlyphWidthReader* reader, DWORD code);

// Builds the full and exposed tables of the PDEV. 1, or 0 (no device fonts).
int LoadDeviceFontCatalog(Pdev* pdev);
// Frees both tables (they are on the PDEV heap).
void FreeDeviceFontCatalog(Pdev* pdev);

// The exposed font of a 1-based index, or null.
DeviceFontRecord* ExposedDeviceFont(Pdev* pdev, ULONG face);
// The device font of a 0-based index of the full table, or null.
const DeviceFontDescriptor* DeviceFontAt(Pdev* pdev, LONG index);

// 0-based index of the device font with that font id in the full table;
// -1 when there are no device fonts, none has it, or a record on the way
// cannot be read.
LONG FindDeviceFontIndex(Pdev* pdev, DWORD fontId);

// The glyph set of an exposed font: the shared set of 256 codes, or for a
// SHIFTJIS font the set from the resource module (type 6, name 260),
// loaded on first use. Callers hold the glyph-set lock.
FD_GLYPHSET* GetFontGlyphSet(Pdev* pdev, ULONG face);
// The glyph-set lock (process-wide).
std::mutex& GlyphSetMutex();
// The process-wide glyph sets (DrvEnableDriver / DrvDisableDriver).
BOOL BuildSharedGlyphSet();
void FreeGlyphSets();
// A copy of an FD_GLYPHSET image (a resource) with its run arrays
// relocated: the HGLYPH arrays follow the runs back to back. Null when the
// image does not hold what its runs claim. Free with EngFreeMem.
FD_GLYPHSET* RelocateGlyphSetImage(const BYTE* image, ULONG size);

// The query entry points.
PIFIMETRICS DeviceFontQueryFont(Pdev* pdev, ULONG face, ULONG_PTR* id);
PVOID DeviceFontQueryFontTree(Pdev* pdev, ULONG face, ULONG mode, ULONG_PTR* id);
LONG DeviceFontQueryFontData(Pdev* pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data, PVOID buffer,
                             ULONG size);
BOOL DeviceFontQueryAdvanceWidths(Pdev* pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths,
                                  ULONG count);

// The smallest r with r * r >= a * a + b * b.
LONG IntegerHypot(LONG a, LONG b);
