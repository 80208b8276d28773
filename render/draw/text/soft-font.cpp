// Soft-font headers and characters (see soft-font.h). The TrueType file is
// outside input: every offset read from it is checked against the file or
// table length before use, and a damaged glyph fails alone.
#include "text/soft-font.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "pdev.h"
#include "pxl-encoder.h"

namespace {

// Builds PCL XL soft-font headers and characters from TrueType files or GDI glyph bitmaps and
// sends them through the Pxl encoder calls. For TrueType, ReadTrueTypeTables first fills an index
// of pointers into the font file, and the header, character and component builders then work from
// that index alone. The file must therefore stay mapped as long as the index is used. The Build
// functions only produce bytes, while the Download functions also write them to the printer,
// header before characters. BuildDownloadFontName supplies the name under which a header is sent.
DWORD Be32(const BYTE* p) { return (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | DWORD(p[3]); }
WORD Be16(const BYTE* p) { return WORD((p[0] << 8) | p[1]); }
void Put16(std::vector<BYTE>& out, WORD v) {
  out.push_back(BYTE(v >> 8));
  out.push_back(BYTE(v));
}
void Put32(std::vector<BYTE>& out, DWORD v) {
  Put16(out, WORD(v >> 16));
  Put16(out, WORD(v));
}

// The tables taken from a font, in the order they are recognised.
constexpr DWORD kKnownTags[kTrueTypeMaxTables] = {
    TrueTypeTag("cmap"), TrueTypeTag("cvt "), TrueTypeTag("fpgm"), TrueTypeTag("glyf"), TrueTypeTag("GSUB"),
    TrueTypeTag("head"), TrueTypeTag("hhea"), TrueTypeTag("hmtx"), TrueTypeTag("loca"), TrueTypeTag("maxp"),
    TrueTypeTag("mort"), TrueTypeTag("name"), TrueTypeTag("OS/2"), TrueTypeTag("PCLT"), TrueTypeTag("post"),
    TrueTypeTag("prep"), TrueTypeTag("vhea"), TrueTypeTag("vmtx")};

// Subtracting instead of adding keeps a huge offset or length from wrapping around and passing the
// test.
bool Inside(size_t size, size_t offset, size_t length) { return offset <= size && length <= size - offset; }

// Reads the table directory at `offset` into the index.
int ReadDirectory(const BYTE* file, size_t size, size_t offset, TrueTypeTableIndex* index) {
  if (!Inside(size, offset, 12)) return -1;
  const WORD numTables = Be16(file + offset + 4);
  if (!Inside(size, offset + 12, size_t(numTables) * 16)) return -1;
  size_t taken = 0;
  for (WORD i = 0; i < numTables && taken < kTrueTypeMaxTables; ++i) {
    const BYTE* record = file + offset + 12 + size_t(i) * 16;
    const DWORD tag = Be32(record);
    bool known = false;
    for (DWORD k : kKnownTags) known = known || k == tag;
    // Tables with other tags are passed over, and of two records with the same tag the first one
    // counts.
    if (!known || index->Find(tag)) continue;
    const DWORD tableOffset = Be32(record + 8), length = Be32(record + 12);
    if (!Inside(size, tableOffset, length)) return -1;
    index->tables[taken++] = {tag, file + tableOffset, length};
    // An empty entry is kept behind the last table taken, so `tables` needs room for one entry
    // beyond kTrueTypeMaxTables.
    index->tables[taken] = {};
  }
  const TrueTypeTableEntry* maxp = index->Find(TrueTypeTag("maxp"));
  const TrueTypeTableEntry* hhea = index->Find(TrueTypeTag("hhea"));
  const TrueTypeTableEntry* head = index->Find(TrueTypeTag("head"));
  // The minimum lengths cover the fields read next: bytes 4-5 of maxp, 34-35 of hhea and 50-51 of
  // head. A missing loca or glyf is not refused here but makes GlyphData fail later.
  if (!maxp || !hhea || !head || maxp->length < 6 || hhea->length < 36 || head->length < 52) return -1;
  index->numGlyphs = Be16(maxp->data + 4);
  index->numberOfHMetrics = Be16(hhea->data + 34);
  index->indexToLocFormat = Be16(head->data + 50);
  return 0;
}

// The "name" table's platform 3, name id 4 record of the font at `offset`
// equals faceName (UTF-16, leading '@' skipped).
bool FullNameMatches(const BYTE* file, size_t size, size_t offset, const WCHAR* faceName) {
  if (!Inside(size, offset, 12)) return false;
  const WORD numTables = Be16(file + offset + 4);
  if (!Inside(size, offset + 12, size_t(numTables) * 16)) return false;
  std::u16string face = faceName ? std::u16string(reinterpret_cast<const char16_t*>(faceName)) : std::u16string();
  // GDI puts '@' before the face name of a vertical-writing font; the name stored in the file does
  // not have it.
  if (!face.empty() && face[0] == u'@') face.erase(0, 1);
  for (WORD i = 0; i < numTables; ++i) {
    const BYTE* record = file + offset + 12 + size_t(i) * 16;
    if (Be32(record) != TrueTypeTag("name")) continue;
    const DWORD tableOffset = Be32(record + 8), length = Be32(record + 12);
    if (!Inside(size, tableOffset, length) || length < 6) return false;
    const BYTE* name = file + tableOffset;
    const WORD count = Be16(name + 2), strings = Be16(name + 4);
    if (!Inside(length, 6, size_t(count) * 12)) return false;
    for (WORD r = 0; r < count; ++r) {
      const BYTE* nr = name + 6 + size_t(r) * 12;
      if (Be16(nr) != 3 || Be16(nr + 6) != 4) continue;
      const size_t textLength = Be16(nr + 8), textOffset = size_t(strings) + Be16(nr + 10);
      if (!Inside(length, textOffset, textLength)) continue;
      std::u16string text;
      // Name strings are big-endian UTF-16, so each unit is assembled from two bytes; an odd last
      // byte is ignored.
      for (size_t c = 0; c + 1 < textLength; c += 2) text.push_back(char16_t(Be16(name + textOffset + c)));
      if (text == face) return true;
    }
    return false;
  }
  return false;
}

// The glyph's data inside "glyf", through "loca"; false when out of bounds.
bool GlyphData(const TrueTypeTableIndex& index, WORD glyph, const BYTE** data, DWORD* length) {
  const TrueTypeTableEntry* loca = index.Find(TrueTypeTag("loca"));
  const TrueTypeTableEntry* glyf = index.Find(TrueTypeTag("glyf"));
  if (!loca || !glyf || glyph >= index.numGlyphs) return false;
  DWORD start, end;
  if (index.indexToLocFormat == 0) {
    // A glyph's end is the start of the next one, so entries glyph and glyph + 1 must both exist:
    // glyph 3 needs 5 entries, or 10 bytes.
    if (size_t(glyph + 2) * 2 > loca->length) return false;
    // The short format stores offsets divided by two.
    start = DWORD(Be16(loca->data + size_t(glyph) * 2)) * 2;
    end = DWORD(Be16(loca->data + size_t(glyph) * 2 + 2)) * 2;
  } else {
    if (size_t(glyph + 2) * 4 > loca->length) return false;
    start = Be32(loca->data + size_t(glyph) * 4);
    end = Be32(loca->data + size_t(glyph) * 4 + 4);
  }
  // Equal offsets are valid and give length 0, a glyph without an outline such as a space.
  if (end < start || end > glyf->length) return false;
  *data = glyf->data + start;
  *length = end - start;
  return true;
}

// Composite glyphs may nest at depths 0 to 7; a composite met at depth 8 fails, while a simple
// glyph there is still accepted.
constexpr int kMaxCompositeDepth = 8;

// Walks the component tree depth first. `stack` holds the composites still open above the current
// glyph and serves to detect cycles; `components` collects each glyph once, a parent ahead of its
// own parts. After a failure both are left as they stand, so the caller must drop them.
int Collect(const TrueTypeTableIndex& index, WORD glyph, int depth, std::vector<WORD>& stack,
            std::vector<WORD>* components) {
  const BYTE* data = nullptr;
  DWORD length = 0;
  if (!GlyphData(index, glyph, &data, &length)) return -1;
  // The glyph starts with a signed contour count, and a negative one marks a composite. Testing
  // the sign bit of the first byte is enough.
  if (length == 0 || (data[0] & 0x80) == 0) return 0;
  if (depth >= kMaxCompositeDepth) return -1;
  stack.push_back(glyph);
  // The component records follow the contour count and the four bounding-box words, 10 bytes in
  // all.
  size_t at = 10;
  WORD flags;
  do {
    if (!Inside(length, at, 4)) return -1;
    flags = Be16(data + at);
    const WORD component = Be16(data + at + 2);
    // Flag 0x0001 makes the two arguments words instead of bytes. One of the scale forms may
    // follow, taking 2, 4 or 8 bytes: flags 0x0009 give 4 + 4 + 2 = 10 bytes for the record.
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008) at += 2;
    else if (flags & 0x0040) at += 4;
    else if (flags & 0x0080) at += 8;
    if (at > length) return -1;
    // A component that is still open would contain itself, so the glyph is refused before the
    // recursion can run in a circle.
    for (WORD open : stack)
      if (open == component) return -1;
    bool sent = false;
    for (WORD done : *components) sent = sent || done == component;
    // In a do-while loop `continue` jumps to the condition, so the more-components flag of this
    // record is still tested and the walk goes on behind it.
    if (sent) continue;
    components->push_back(component);
    if (Collect(index, component, depth + 1, stack, components) != 0) return -1;
  } while (flags & 0x0020);
  stack.pop_back();
  return 0;
}

// Adds the table up as big-endian 32-bit words modulo 2^32, with the last word filled up with
// zeros. The six bytes 00 00 00 01 80 00 give 1 + 0x80000000 = 0x80000001.
DWORD TableChecksum(const TrueTypeTableEntry& table) {
  DWORD sum = 0;
  for (DWORD i = 0; i < table.length; i += 4) {
    BYTE word[4] = {};
    std::memcpy(word, table.data + i, table.length - i < 4 ? table.length - i : 4);
    sum += Be32(word);
  }
  return sum;
}

WORD NameLength(const TextRunFont& font) { return WORD(strnlen(font.fontName, 104)); }
const BYTE* NameBytes(const TextRunFont& font) { return reinterpret_cast<const BYTE*>(font.fontName); }

int SendHeader(Pdev* pdev, const TextRunFont& font, const std::vector<BYTE>& header) {
  if (PxlBeginFontHeader(pdev, NameLength(font), NameBytes(font)) != 0) return -1;
  // The length of a piece is a WORD, so a header of 70,000 bytes goes out as 65,535 and 4,465. A
  // failed piece returns at once, without PxlEndFontHeader.
  for (size_t at = 0; at < header.size(); at += 65535) {
    const size_t piece = header.size() - at < 65535 ? header.size() - at : 65535;
    if (PxlReadFontHeader(pdev, WORD(piece), header.data() + at) != 0) return -1;
  }
  return PxlEndFontHeader(pdev) == 0 ? 0 : -1;
}

}  // namespace

// The result points into this index and is valid only while the index lives and is not refilled.
const TrueTypeTableEntry* TrueTypeTableIndex::Find(DWORD tag) const {
  for (size_t i = 0; i < kTrueTypeMaxTables && tables[i].tag != kTrueTypeEndTag; ++i)
    if (tables[i].tag == tag) return &tables[i];
  return nullptr;
}

// Returns the file offset of the member font whose full name matches, or -1 when the file is no
// collection or no member has that name.
long FindCollectionFont(const BYTE* file, size_t size, const WCHAR* faceName) {
  if (!file || !Inside(size, 0, 12) || Be32(file) != TrueTypeTag("ttcf")) return -1;
  const DWORD count = Be32(file + 8);
  if (!Inside(size, 12, size_t(count) * 4)) return -1;
  for (DWORD i = 0; i < count; ++i) {
    const DWORD offset = Be32(file + 12 + size_t(i) * 4);
    if (FullNameMatches(file, size, offset, faceName)) return long(offset);
  }
  return -1;
}

// The index is cleared first, so even a failed call leaves nothing of an earlier font in it. The
// face name matters only for a collection; a plain font is taken whatever its name.
int ReadTrueTypeTables(const BYTE* file, size_t size, const WCHAR* faceName, TrueTypeTableIndex* index) {
  *index = TrueTypeTableIndex{};
  if (!file || size < 12) return -1;
  index->file = file;
  index->fileSize = size;
  size_t offset = 0;
  if (Be32(file) == TrueTypeTag("ttcf")) {
    const long member = FindCollectionFont(file, size, faceName);
    if (member < 0) return -1;
    offset = size_t(member);
    index->sfntVersion = TrueTypeTag("ttcf");
  } else {
    index->sfntVersion = Be32(file);
  }
  return ReadDirectory(file, size, offset, index);
}

int OpenTrueTypeFontFile(Pdev*, FONTOBJ* pfo, const WCHAR* faceName, TrueTypeTableIndex* index) {
  ULONG size = 0;
  const BYTE* file = static_cast<const BYTE*>(FONTOBJ_pvTrueTypeFontFile(pfo, &size));
  if (!file) return -1;
  return ReadTrueTypeTables(file, size, faceName, index);
}

// Writes an 8-byte font header, a GT segment holding a reduced TrueType file, and the closing
// 0xFFFF segment of length 0. Class-one fonts leave out hhea and hmtx because BuildTrueTypeChar
// puts the metrics into each character.
std::vector<BYTE> BuildTrueTypeFontHeader(WORD characters, const TextRunFont& font, const TrueTypeTableIndex& index) {
  static constexpr DWORD kWithMetrics[] = {TrueTypeTag("cvt "), TrueTypeTag("fpgm"), TrueTypeTag("gdir"),
                                           TrueTypeTag("head"), TrueTypeTag("hhea"), TrueTypeTag("hmtx"),
                                           TrueTypeTag("maxp"), TrueTypeTag("prep")};
  static constexpr DWORD kWithoutMetrics[] = {TrueTypeTag("cvt "), TrueTypeTag("fpgm"), TrueTypeTag("gdir"),
                                              TrueTypeTag("head"), TrueTypeTag("maxp"), TrueTypeTag("prep")};
  const DWORD* list = font.charClassOne ? kWithoutMetrics : kWithMetrics;
  const size_t n = font.charClassOne ? std::size(kWithoutMetrics) : std::size(kWithMetrics);
  std::vector<const TrueTypeTableEntry*> present;
  size_t tableBytes = 0;
  for (size_t i = 0; i < n; ++i) {
    const TrueTypeTableEntry* table = list[i] == TrueTypeTag("gdir") ? nullptr : index.Find(list[i]);
    // Each table counts with its padding, 13 bytes as 16, since the segment length is written
    // before the tables themselves.
    if (table) tableBytes += (size_t(table->length) + 3) & ~size_t(3);
  }
  std::vector<BYTE> out;
  out.reserve(8 + 18 + 16 * n + tableBytes + 6);
  out.insert(out.end(), {0, 0});
  Put16(out, 590);
  out.insert(out.end(), {1, 0});
  Put16(out, characters);
  out.insert(out.end(), {'G', 'T'});
  // The segment length covers the 12-byte sfnt header, n directory records and the padded tables:
  // with 8 records, 140 bytes plus the tables.
  Put32(out, DWORD(12 + 16 * n + tableBytes));
  Put32(out, index.sfntVersion);
  // p becomes the largest power of two not above n and log its exponent. These give the
  // directory's search fields: n = 6 yields p = 4, hence 64, 2 and 32; n = 8 yields 128, 3 and 0.
  WORD p = 1, log = 0;
  while (p * 2 <= n) p *= 2, ++log;
  Put16(out, WORD(n));
  Put16(out, WORD(16 * p));
  Put16(out, log);
  Put16(out, WORD(16 * (n - p)));
  const size_t directory = out.size();
  // Room is made for all n records at once. Those of absent tables stay zero at the end, and the
  // table offsets start behind the full directory.
  out.resize(directory + 16 * n, 0);
  size_t record = directory;
  DWORD offset = DWORD(12 + 16 * n);
  for (size_t i = 0; i < n; ++i) {
    // gdir gets a record with its tag only; checksum, offset and length stay zero, as no glyph
    // data travels in the header.
    if (list[i] == TrueTypeTag("gdir")) {
      std::vector<BYTE> tag;
      Put32(tag, list[i]);
      std::memcpy(&out[record], tag.data(), 4);
      record += 16;
      continue;
    }
    const TrueTypeTableEntry* table = index.Find(list[i]);
    if (!table) continue;
    std::vector<BYTE> fields;
    Put32(fields, table->tag);
    Put32(fields, TableChecksum(*table));
    Put32(fields, offset);
    Put32(fields, table->length);
    std::memcpy(&out[record], fields.data(), 16);
    record += 16;
    present.push_back(table);
    // This rounding must match the padding added below, or the offsets of the later tables would
    // miss their data.
    offset += (table->length + 3) & ~DWORD(3);
  }
  for (const TrueTypeTableEntry* table : present) {
    // Padded from the start of the segment's sfnt data (byte 14), where the
    // table offsets count from.
    out.insert(out.end(), table->data, table->data + table->length);
    out.resize(out.size() + ((4 - table->length % 4) % 4), 0);
  }
  Put16(out, 0xFFFF);
  Put32(out, 0);
  return out;
}

// Has the same frame as the TrueType header, but its single BR segment carries just the two
// resolutions, 4 bytes.
std::vector<BYTE> BuildBitmapFontHeader(WORD characters, const TextRunFont& font) {
  std::vector<BYTE> out = {0, 0};
  Put16(out, 309);
  out.insert(out.end(), {254, 0});
  Put16(out, characters);
  out.insert(out.end(), {'B', 'R'});
  Put32(out, 4);
  Put16(out, font.xResolution);
  Put16(out, font.yResolution);
  Put16(out, 0xFFFF);
  Put32(out, 0);
  return out;
}

int BuildTrueTypeChar(const TrueTypeTableIndex& index, WORD glyph, bool classOne, std::vector<BYTE>* data) {
  const BYTE* glyphData = nullptr;
  DWORD length = 0;
  if (!GlyphData(index, glyph, &glyphData, &length)) return -1;
  // Counts format, class, size word and glyph id, and for class one also the side bearing and
  // advance.
  const size_t headerSize = classOne ? 10 : 6;
  // The size field leaves out the two bytes before it and must fit a WORD. A glyph of 100 bytes
  // gives 104, or 108 in class one.
  if (headerSize + length - 2 > 0xFFFF) return -1;
  data->clear();
  data->insert(data->end(), {1, BYTE(classOne ? 1 : 0)});
  Put16(*data, WORD(headerSize + length - 2));
  if (classOne) {
    const TrueTypeTableEntry* hmtx = index.Find(TrueTypeTag("hmtx"));
    const WORD n = index.numberOfHMetrics;
    WORD lsb = 0, advance = 0;
    // A missing or short hmtx does not fail the character; values that cannot be read stay 0.
    auto inside = [&](size_t at) { return hmtx && Inside(hmtx->length, at, 2); };
    if (n == 0) {
      if (inside(0) && inside(2)) advance = Be16(hmtx->data), lsb = Be16(hmtx->data + 2);
    } else if (glyph >= n && n != index.numGlyphs) {
      // Glyphs beyond the n full entries share the last advance and have only a side bearing of
      // their own. With n = 3, glyph 5 takes its advance from byte 8 and its bearing from 12 + 2 *
      // 2 = 16.
      const size_t adv = size_t(n - 1) * 4, side = size_t(n) * 4 + size_t(glyph - n) * 2;
      if (inside(adv)) advance = Be16(hmtx->data + adv);
      if (inside(side)) lsb = Be16(hmtx->data + side);
    } else {
      const size_t at = size_t(glyph) * 4;
      if (inside(at) && inside(at + 2)) advance = Be16(hmtx->data + at), lsb = Be16(hmtx->data + at + 2);
    }
    // The order turns round here: hmtx stores the advance first, the character the side bearing.
    Put16(*data, lsb);
    Put16(*data, advance);
  }
  Put16(*data, glyph);
  data->insert(data->end(), glyphData, glyphData + length);
  return 0;
}

// The glyph itself is not in the list, which stays empty for a simple glyph. On -1 it may hold
// part of the components.
int CollectTrueTypeComponents(const TrueTypeTableIndex& index, WORD glyph, std::vector<WORD>* components) {
  components->clear();
  std::vector<WORD> stack;
  return Collect(index, glyph, 0, stack, components);
}

BoldMargins BitmapBoldMargins(FLOAT charSize, WORD xResolution, bool xpOrLater) {
  if (xpOrLater) return {};
  // p is the character size in hundredths of a point: 100 pixels at 600 dpi give 1200. A
  // resolution of 0 counts as 72.
  const long p = long(charSize) * 7200 / (xResolution ? xResolution : 72);
  if (p < 650) return {};
  if (p < 1500) return {0, 1, 1, 0};
  if (p < 2100) return {1, 1, 1, 1};
  if (p < 2500) return {1, 2, 2, 1};
  if (p < 2900) return {2, 2, 2, 2};
  // From 29 points the total t grows by one for every further 6 points, and the halves take up an
  // odd t: 2900 gives 5, split into 2 and 3.
  const int t = int((p - 2900) / 600 + 5);
  return {t / 2, t - t / 2, t - t / 2, t / 2};
}

// Thickens a one-bit glyph by OR-ing shifted copies of it into a larger bitmap, moved along the
// edges of the margin rectangle and finally unshifted. With zero margins the edge loops do not run
// and the result equals the source.
std::vector<BYTE> EmboldenGlyphBitmap(const BYTE* rows, LONG cx, LONG cy, const BoldMargins& m) {
  const LONG width = cx + m.left + m.right, height = cy + m.top + m.bottom;
  // Rows are padded to whole bytes, so 10 pixels take 2 bytes.
  const size_t sourceStride = size_t(cx + 7) / 8, stride = size_t(width + 7) / 8;
  std::vector<BYTE> out(stride * size_t(height), 0);
  auto stamp = [&](int x, int y) {
    for (LONG sy = 0; sy < cy; ++sy)
      for (LONG sx = 0; sx < cx; ++sx) {
        if (!(rows[size_t(sy) * sourceStride + size_t(sx) / 8] & (0x80 >> (sx % 8)))) continue;
        // Adding the left and top margins keeps the target from going negative, as x and y never
        // go below their negatives; the right and bottom margins bound the other side.
        const LONG dx = sx + m.left + x, dy = sy + m.top + y;
        out[size_t(dy) * stride + size_t(dx) / 8] |= BYTE(0x80 >> (dx % 8));
      }
  };
  for (int x = -m.left; x <= m.right - 1; ++x) stamp(x, -m.top);
  for (int y = -m.top; y <= m.bottom - 1; ++y) stamp(-m.left, y);
  for (int x = m.right; x >= -m.left + 1; --x) stamp(x, m.bottom);
  for (int y = m.bottom; y >= -m.top + 1; --y) stamp(m.right, y);
  stamp(0, 0);
  return out;
}

std::vector<BYTE> BuildBitmapChar(const GLYPHBITS& bits, const BoldMargins& m) {
  const LONG cx = bits.sizlBitmap.cx, cy = bits.sizlBitmap.cy;
  const bool bold = m.left || m.top || m.right || m.bottom;
  std::vector<BYTE> out = {0, 0};
  Put16(out, WORD(SHORT(bits.ptlOrigin.x - m.left)));
  // GDI's y axis points down and the character's top offset counts upwards, hence the changed
  // sign: an origin y of -20 with a top margin of 1 gives 21.
  Put16(out, WORD(SHORT(m.top - bits.ptlOrigin.y)));
  Put16(out, WORD(cx + m.left + m.right));
  Put16(out, WORD(cy + m.top + m.bottom));
  if (bold) {
    std::vector<BYTE> image = EmboldenGlyphBitmap(bits.aj, cx, cy, m);
    out.insert(out.end(), image.begin(), image.end());
  } else {
    out.insert(out.end(), bits.aj, bits.aj + size_t(cx + 7) / 8 * size_t(cy));
  }
  return out;
}

int DownloadTrueTypeFontHeader(Pdev* pdev, WORD characters, const TextRunFont& font, const TrueTypeTableIndex& index) {
  return SendHeader(pdev, font, BuildTrueTypeFontHeader(characters, font, index));
}

int DownloadBitmapFontHeader(Pdev* pdev, WORD characters, const TextRunFont& font) {
  return SendHeader(pdev, font, BuildBitmapFontHeader(characters, font));
}

int DownloadTrueTypeGlyph(Pdev* pdev, WORD glyph, WORD charCode, const TextRunFont& font,
                          const TrueTypeTableIndex& index) {
  std::vector<WORD> components;
  // Runs before anything is sent, so a damaged or circular composite fails without leaving part of
  // it in the printer.
  if (CollectTrueTypeComponents(index, glyph, &components) != 0) return -1;
  std::vector<BYTE> data;
  if (BuildTrueTypeChar(index, glyph, font.charClassOne, &data) != 0) return -1;
  if (PxlReadChar(pdev, charCode, DWORD(data.size()), data.data()) != 0) return -1;
  for (WORD component : components) {
    if (BuildTrueTypeChar(index, component, font.charClassOne, &data) != 0) return -1;
    // Components get 0xFFFF instead of a character code, since the text never shows them directly;
    // the composite refers to them by the glyph id in their data.
    if (PxlReadChar(pdev, 0xFFFF, DWORD(data.size()), data.data()) != 0) return -1;
  }
  return 0;
}

int DownloadBitmapGlyph(Pdev* pdev, FONTOBJ* pfo, const GLYPHPOS& glyph, WORD charCode, const TextRunFont& font) {
  // GDI may hand over a glyph position without its bitmap; there is nothing to send then.
  if (!glyph.pgdf || !glyph.pgdf->pgb) return -1;
  // The platform is a Windows XP or later one: bold simulation adds no margins.
  const bool bold = pfo && (pfo->flFontType & FO_SIM_BOLD);
  const BoldMargins margins = bold ? BitmapBoldMargins(font.charSize, font.xResolution, true) : BoldMargins{};
  std::vector<BYTE> data = BuildBitmapChar(*glyph.pgdf->pgb, margins);
  return PxlReadChar(pdev, charCode, DWORD(data.size()), data.data()) == 0 ? 0 : -1;
}

int BuildDownloadFontName(int kind, const WCHAR* faceName, bool bold, bool italic, ULONG ttUniq, TextRunFont* font) {
  if (kind != 1 && kind != 2) return -1;
  char face[105] = {};
  ULONG converted = 0;
  size_t units = 0;
  while (faceName && faceName[units]) ++units;
  // At most 104 bytes are converted, leaving the last byte of `face` for the NUL. A null face name
  // has 0 units and gives a name that is the suffix alone.
  EngUnicodeToMultiByteN(face, 104, &converted, const_cast<WCHAR*>(faceName), ULONG(units * sizeof(WCHAR)));
  face[converted < 104 ? converted : 104] = '\0';
  char suffix[80];
  if (kind == 1) {
    // An outline name carries no size, angle or scale, so one downloaded font serves them all.
    std::snprintf(suffix, sizeof suffix, ":OL%s%s:%lX", bold ? ":B" : "", italic ? ":I" : "", static_cast<unsigned long>(ttUniq));
    font->symbolSet = 590;
  } else {
    DWORD size, scale;
    // The bit patterns of the floats go into the name, so sizes that differ at all get different
    // fonts; 1.0f appears as 3F800000.
    std::memcpy(&size, &font->charSize, 4);
    std::memcpy(&scale, &font->charScaleX, 4);
    std::snprintf(suffix, sizeof suffix, ":%08lX:%04X:%08lX:BM%s%s:%lX", static_cast<unsigned long>(size),
                  unsigned(font->charAngle), static_cast<unsigned long>(scale), bold ? ":B" : "", italic ? ":I" : "",
                  static_cast<unsigned long>(ttUniq));
    font->symbolSet = 309;
    // Angle and scale may be reset only now, after the suffix has recorded them.
    font->charAngle = 0;
    font->charScaleX = 1.0f;
  }
  const size_t suffixLength = std::strlen(suffix);
  // The face name is cut rather than the suffix, which tells the variants apart. The 8 characters
  // of ":OL:B:1F" leave 96 for the face; with the NUL, fontName must hold 105 bytes.
  const size_t faceLength = std::strlen(face) < 104 - suffixLength ? std::strlen(face) : 104 - suffixLength;
  std::memcpy(font->fontName, face, faceLength);
  std::memcpy(font->fontName + faceLength, suffix, suffixLength + 1);
  return 0;
}
