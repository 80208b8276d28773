// Device fonts: the catalogue of the model's font records, their
// IFIMETRICS, widths and kerning pairs, the glyph sets and GDI's queries.
//
// A metrics block comes from the model database, which is outside input:
// every offset it stores is checked against the block's length before the
// block is used, and a block that points outside itself is refused.
#include "text/device-fonts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/module-paths.h>

#include "pdev.h"

namespace {

constexpr WORD kFontRecordKind = 11;
constexpr DWORD kRecordVersion = 0x10000;
constexpr size_t kIfiBytes = sizeof(IFIMETRICS);
// The 72 bytes are a FONTSIM of three 4-byte offsets (12) and three FONTDIFFs of 20 bytes each
// (60). BuildDeviceFontRecord places them at 12, 32 and 52, so this size and those offsets must
// change together.
constexpr size_t kFontSimBytes = 72;
constexpr int kGlyphSetResourceType = 6;
constexpr int kGlyphSetResourceName = 260;

// Metrics block fields.
constexpr DWORD kVerticalRes = 10, kHorizontalRes = 12, kAscent = 14, kInternalLeading = 16,
                kExternalLeading = 18, kItalic = 20, kUnderline = 21, kStrikeOut = 22, kWeight = 23,
                kCharSet = 25, kPitchFamily = 30, kAverageWidth = 31, kMaxWidth = 33, kFirstChar = 35,
                kLastChar = 36, kDefaultChar = 37, kBreakChar = 38, kFaceOffset = 45, kEtmOffset = 59,
                kWidthOffset = 63, kKerningOffset = 71, kFontIdOffset = 79, kDbcsOffset = 83;

// Extended text metrics fields.
constexpr DWORD kEtmMinScale = 8, kEtmCapHeight = 14, kEtmXHeight = 16, kEtmLowerAscent = 18, kEtmSlant = 22,
                kEtmSuperOffset = 24, kEtmSubOffset = 26, kEtmSuperSize = 28, kEtmSubSize = 30,
                kEtmUnderlineWidth = 34, kEtmStrikeWidth = 46;

// Bounded reads: past the end of the block they give 0.
BYTE U8(const BYTE* b, DWORD length, DWORD at) { return at < length ? b[at] : 0; }
// Puts the value together low byte first, so the block needs no alignment: bytes 34 12 give
// 0x1234. The 32-bit and signed readers below build on this one and keep its order.
WORD U16(const BYTE* b, DWORD length, DWORD at) {
  return static_cast<WORD>(U8(b, length, at) | (U8(b, length, at + 1) << 8));
}
DWORD U32(const BYTE* b, DWORD length, DWORD at) {
  return U16(b, length, at) | (static_cast<DWORD>(U16(b, length, at + 2)) << 16);
}
SHORT S16(const BYTE* b, DWORD length, DWORD at) { return static_cast<SHORT>(U16(b, length, at)); }

// The number of whole entries of `size` bytes from `first` on that fit in a
// block of `length` bytes, at most `count`.
WORD EntriesInside(DWORD length, DWORD first, DWORD size, WORD count) {
  if (first >= length) return 0;
  // Division drops a partial last entry. With length 100, first 90 and size 4, ten bytes remain,
  // so 2 entries fit even when the block claims 5.
  const DWORD fit = (length - first) / size;
  return static_cast<WORD>(fit < count ? fit : count);
}

// A stored offset as a block offset; 0 stays 0 (absent). One that would
// pass the 32-bit range lies past any block.
DWORD Resolve(DWORD stored) {
  if (!stored) return 0;
  // The range test comes before the addition so that the sum can't wrap round to a small offset
  // that looks valid. The saturated value then fails the checks in Inside and TextLength.
  return stored > 0xFFFFFFFFu - kFontBlockOffsetBase ? 0xFFFFFFFFu : stored + kFontBlockOffsetBase;
}

// Whether [at, at + size) lies inside the block.
bool Inside(DWORD length, DWORD at, DWORD size) { return at <= length && size <= length - at; }

// Length of the text at `at` when it ends inside the block, else -1.
LONG TextLength(const BYTE* b, DWORD length, DWORD at) {
  if (at >= length) return -1;
  const void* end = std::memchr(b + at, 0, length - at);
  return end ? static_cast<LONG>(static_cast<const BYTE*>(end) - (b + at)) : -1;
}

// Offsets within one metrics block, as found by LocateBlock. 0 means the part is absent; after a
// successful LocateBlock, face, family and fontId are set, while the other parts may be missing.
struct Pointers {
  DWORD face = 0, family = 0, etm = 0, widths = 0, kerning = 0, fontId = 0, dbcs = 0;
  DWORD kerningCount = 0;
};

// Checks the block and finds its parts in one pass, so that later code can index the block
// directly. The fields are filled as the checks proceed: after a false return some are set and
// some are not, and none may be used.
bool LocateBlock(const BYTE* b, DWORD length, Pointers* p) {
  if (!b || length < kFontBlockHeaderBytes) return false;
  p->face = Resolve(U32(b, length, kFaceOffset));
  LONG faceLength = TextLength(b, length, p->face);
  if (!p->face || faceLength < 0) return false;
  // The family name has no stored offset of its own: it starts right after the NUL of the face
  // name. This is why the face must be measured first, and why a face name ending on the last byte
  // of the block is refused.
  p->family = p->face + static_cast<DWORD>(faceLength) + 1;
  if (TextLength(b, length, p->family) < 0) return false;
  p->etm = Resolve(U32(b, length, kEtmOffset));
  if (p->etm && !Inside(length, p->etm, kExtTextMetricsBytes)) return false;
  p->widths = Resolve(U32(b, length, kWidthOffset));
  const BYTE first = b[kFirstChar], last = b[kLastChar];
  if (last < first) return false;
  // One 2-byte width is stored for each code from first to last, both included. Codes 32 to 255
  // need 224 entries, or 448 bytes.
  if (p->widths && !Inside(length, p->widths, (last - first + 1u) * 2u)) return false;
  p->kerning = Resolve(U32(b, length, kKerningOffset));
  if (p->kerning) {
    if (!Inside(length, p->kerning, 2)) return false;
    // The kerning table is a 16-bit count followed by 4-byte pairs. The count is at most 65,535,
    // so the product stays far below the 32-bit limit.
    p->kerningCount = U16(b, length, p->kerning);
    if (!Inside(length, p->kerning + 2, p->kerningCount * 4u)) return false;
  }
  p->fontId = Resolve(U32(b, length, kFontIdOffset));
  if (!p->fontId || TextLength(b, length, p->fontId) < 0) return false;
  // Unlike the other stored offsets this one is 16 bits wide. The 16 bytes checked next cover the
  // three offsets that GlyphWidthTableOpen reads at +6, +10 and +14.
  p->dbcs = Resolve(U16(b, length, kDbcsOffset));
  if (p->dbcs && !Inside(length, p->dbcs, 16)) return false;
  return true;
}

template <typename T>
T* HeapNew(Pdev* pdev, size_t bytes) {
  // Memory comes zeroed and no constructor runs, so types made here must accept all-zero bytes as
  // their starting state. `bytes` may exceed sizeof(T): BuildDeviceFontRecord uses that to put
  // variable data behind the structure.
  return static_cast<T*>(HeapAlloc(pdev->heap, HEAP_ZERO_MEMORY, bytes));
}

void HeapRelease(Pdev* pdev, void* p) {
  if (p) HeapFree(pdev->heap, 0, p);
}

// ANSI text of the block as UTF-16, at most `units` characters and a NUL.
// A longer text is converted whole and cut: a conversion into a buffer too
// small fails after filling it, which would leave no NUL.
void AnsiToWide(const char* text, WCHAR* out, size_t units) {
  // Set first so that each early return leaves an empty string. The buffer needs room for units +
  // 1 characters.
  out[0] = 0;
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (needed <= 0) return;
  std::vector<WCHAR> wide(static_cast<size_t>(needed));
  const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), needed);
  if (n <= 0) return;
  // n counts the terminating NUL, hence n - 1. A 40-character name with units = 32 gives n = 41,
  // keeps 32 characters and puts the NUL at out[32].
  const size_t keep = std::min<size_t>(units, static_cast<size_t>(n - 1));
  std::memcpy(out, wide.data(), keep * sizeof(WCHAR));
  out[keep] = 0;
}

size_t WideLength(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

bool IsDoubleByteCharSet(BYTE charSet) {
  return charSet == SHIFTJIS_CHARSET || charSet == HANGUL_CHARSET || charSet == GB2312_CHARSET ||
         charSet == CHINESEBIG5_CHARSET;
}

// Used to turn the single-byte codes of kerning pairs into Unicode. The IFIMETRICS character
// fields are converted with 1252 instead and then overridden for SHIFTJIS.
UINT CodePageOfCharSet(BYTE charSet) {
  switch (charSet) {
    case SHIFTJIS_CHARSET: return 932;
    case HANGUL_CHARSET: return 949;
    case GB2312_CHARSET: return 936;
    case CHINESEBIG5_CHARSET: return 950;
    case EASTEUROPE_CHARSET: return 1250;
    case RUSSIAN_CHARSET: return 1251;
    default: return 1252;  // ANSI, DEFAULT and SYMBOL count as ANSI
  }
}

WCHAR ByteToUnicode(BYTE c, UINT codePage) {
  WCHAR w = 0;
  const char in = static_cast<char>(c);
  // A byte that can't be converted by itself keeps its own value as the character, so callers get
  // a result without an error path.
  return MultiByteToWideChar(codePage, 0, &in, 1, &w, 1) == 1 ? w : static_cast<WCHAR>(c);
}

// Rounds the length of a name field: (2n + 5) down to a multiple of 4.
DWORD NameBytes(size_t n) { return static_cast<DWORD>((2 * n + 5) & ~size_t{3}); }

// ---- process-wide glyph sets ---------------------------------------------------------------

FD_GLYPHSET* g_sharedGlyphSet = nullptr;
// Like the shared set above, created on first demand, used by all PDEVs and kept until
// FreeGlyphSets. Both pointers are guarded by GlyphSetMutex.
FD_GLYPHSET* g_shiftJisGlyphSet = nullptr;

}  // namespace

// ---- blocks and records --------------------------------------------------------------------

bool DeviceFontBlockIsSound(const BYTE* block, DWORD length) {
  // The located offsets are thrown away here; code that needs them runs LocateBlock again on its
  // own copy of the block.
  Pointers p;
  return LocateBlock(block, length, &p);
}

// Resolves the width tables once so that lookups needn't decode the header again. The reader keeps
// a pointer to the block and doesn't own it, so the block must outlive the reader. TRUE means the
// reader is set up, not that the block has any widths.
BOOL GlyphWidthTableOpen(const BYTE* block, DWORD length, GlyphWidthReader* reader) {
  if (!reader) return FALSE;
  *reader = GlyphWidthReader{};
  if (!block) return FALSE;
  reader->block = block;
  reader->length = length;
  reader->firstChar = U8(block, length, kFirstChar);
  reader->lastChar = U8(block, length, kLastChar);
  reader->widthTable = Resolve(U32(block, length, kWidthOffset));
  const DWORD dbcs = Resolve(U16(block, length, kDbcsOffset));
  // The double-byte header leads to three optional tables: ranges sharing one width, ranges with a
  // width array each, and a list of single codes with their widths. Each is absent when its offset
  // is 0, and its count then stays 0.
  if (dbcs) {
    reader->rangeWidths = Resolve(U16(block, length, dbcs + 6));
    reader->rangeArrays = Resolve(U16(block, length, dbcs + 10));
    reader->pairList = Resolve(U16(block, length, dbcs + 14));
    // A count is kept to the entries that lie inside the block: entries past
    // its end hold no widths, and a count of 65,535 made every lookup of a
    // code outside the single-byte table walk them all.
    if (reader->rangeWidths)
      reader->rangeWidthCount = EntriesInside(length, reader->rangeWidths + 2, 6, U16(block, length, reader->rangeWidths));
    // This table has its count at +4 and its 8-byte entries from +6, whereas the other two start
    // with the count and have entries from +2.
    if (reader->rangeArrays)
      reader->rangeArrayCount =
          EntriesInside(length, reader->rangeArrays + 6, 8, U16(block, length, reader->rangeArrays + 4));
    if (reader->pairList)
      reader->pairCount = EntriesInside(length, reader->pairList + 2, 4, U16(block, length, reader->pairList));
  }
  return TRUE;
}

// Tries the single-byte table, then the code list, the shared-width ranges and the ranges with
// arrays; the first hit wins. -1 means no width is known, which differs from a stored width of 0.
LONG GlyphWidthLookup(const GlyphWidthReader* r, DWORD code) {
  if (!r || !r->block) return -1;
  const BYTE* b = r->block;
  const DWORD n = r->length;
  if (code >= r->firstChar && code <= r->lastChar) {
    // A code within first..last belongs to the single-byte table alone. Without that table the
    // answer is -1, and the double-byte tables are not tried.
    if (!r->widthTable) return -1;
    // Entries are indexed from the first character: with firstChar 32, code 65 is read 66 bytes
    // into the table.
    return U16(b, n, r->widthTable + (code - r->firstChar) * 2);
  }
  if (r->pairList) {
    // The binary search relies on the list being sorted by ascending code. The bounds are signed
    // because high becomes -1 for an empty list or when the search runs off the lower end.
    LONG low = 0, high = static_cast<LONG>(r->pairCount) - 1;
    while (low <= high) {
      const LONG mid = (low + high) / 2;
      const DWORD at = r->pairList + 2 + static_cast<DWORD>(mid) * 4;
      const WORD c = U16(b, n, at);
      if (c == code) return U16(b, n, at + 2);
      if (c < code)
        low = mid + 1;
      else
        high = mid - 1;
    }
  }
  if (r->rangeWidths) {
    for (DWORD i = 0; i < r->rangeWidthCount; ++i) {
      const DWORD at = r->rangeWidths + 2 + i * 6;
      // Both ends of a range are inclusive. If ranges overlap, the earlier entry decides.
      if (U16(b, n, at) <= code && code <= U16(b, n, at + 2)) return U16(b, n, at + 4);
    }
  }
  if (r->rangeArrays) {
    for (DWORD i = 0; i < r->rangeArrayCount; ++i) {
      const DWORD at = r->rangeArrays + 6 + i * 8;
      const WORD first = U16(b, n, at);
      if (first <= code && code <= U16(b, n, at + 2)) {
        // The array offset is 32 bits wide and is resolved here at lookup, not when the reader is
        // opened. The bounded read covers an array that runs past the block, giving 0.
        const DWORD array = Resolve(U32(b, n, at + 4));
        return array ? U16(b, n, array + (code - first) * 2) : -1;
      }
    }
  }
  return -1;
}

// Reads one font record and hands out a copy of its metrics block on the PDEV's heap, which the
// caller must release. pclName and symbolSet are in-out: when the record has fewer than two
// attributes they keep the caller's values, so the caller must fill them beforehand.
int ReadDeviceFontRecord(Pdev* pdev, WORD recordNumber, char pclName[16], WORD* symbolSet, BYTE** block,
                         DWORD* length) {
  if (block) *block = nullptr;
  if (length) *length = 0;
  // block and length are required, while pclName and symbolSet may be null.
  if (!pdev || !pdev->modelStream || !block || !length) return 0;
  DddRecord* raw = nullptr;
  if (DddReadRecord(TRUE, pdev->modelStream, pdev->partnerStream, kFontRecordKind, recordNumber, &raw) != 0 ||
      !raw)
    return 0;
  auto* record = reinterpret_cast<DddFontRecord*>(raw);
  int result = 0;
  // The check comes before the copy, so a block returned from here can be located again without
  // failing.
  if (record->data && DeviceFontBlockIsSound(record->data, record->dataLength)) {
    BYTE* copy = HeapNew<BYTE>(pdev, record->dataLength);
    if (copy) {
      std::memcpy(copy, record->data, record->dataLength);
      *block = copy;
      *length = record->dataLength;
      result = 1;
      if (record->attributes.count > 1) {
        const DddValueItem& name = record->attributes.items[0];
        if (pclName && name.type == DDD_TYPE_TEXT && name.owned) {
          LPCWSTR text = nullptr;
          // The slot holds the pointer to the text, not the text itself; it is copied out
          // bytewise.
          std::memcpy(&text, name.slot, sizeof text);
          if (text) {
            char ansi[64] = {};
            // The buffer starts zeroed and its last byte is withheld from the conversion, so
            // strlen finds an end even when the name is too long and the call fails.
            WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi - 1, nullptr, nullptr);
            std::memset(pclName, 0, 16);
            // Sixteen bytes with no room for a NUL: a name of 16 or more characters fills the
            // field completely. Users must add their own terminator, as MakeDeviceFontDescriptor
            // does.
            std::memcpy(pclName, ansi, std::min<size_t>(16, std::strlen(ansi)));
          }
        }
        const DddValueItem& set = record->attributes.items[1];
        WORD value = 0;
        if (set.type == DDD_TYPE_USHORT) std::memcpy(&value, set.slot, sizeof value);
        // A value of 0, or an attribute of another type, selects the default symbol set.
        if (symbolSet) *symbolSet = value ? value : kDefaultDeviceSymbolSet;
      }
    }
  }
  DddFreeRecord(raw, kFontRecordKind);
  return result;
}

// Builds everything GDI asks about one font in a single allocation: the record, the IFIMETRICS
// with its names and FONTSIM, the kerning pairs, then a copy of the metrics block. Parts refer to
// each other by offset, and releasing the record frees them all. Returns null for an unsound block
// or when memory runs out.
DeviceFontRecord* BuildDeviceFontRecord(Pdev* pdev, const BYTE* b, DWORD length) {
  Pointers p;
  if (!pdev || !LocateBlock(b, length, &p)) return nullptr;
  const char* face = reinterpret_cast<const char*>(b + p.face);
  const char* family = reinterpret_cast<const char*>(b + p.family);
  WCHAR faceName[33], familyName[33];
  AnsiToWide(face, faceName, 32);
  AnsiToWide(family, familyName, 32);
  const size_t n = WideLength(faceName), m = WideLength(familyName);

  // NameBytes leaves room for the NUL and keeps what follows on a multiple of 4: 7 characters need
  // 16 bytes and get 16, 8 characters need 18 and get 20.
  const DWORD ifiSize = static_cast<DWORD>(kIfiBytes) + NameBytes(n) + NameBytes(m) + kFontSimBytes;
  // Six bytes per FD_KERNINGPAIR, plus six for the all-zero pair that ends the list.
  const DWORD kernBytes = p.kerning ? 6 * p.kerningCount + 6 : 0;
  // Rounded up to a multiple of 8 so that the IFIMETRICS behind the header is aligned.
  const DWORD headerBytes = (sizeof(DeviceFontRecord) + 7) & ~7u;
  const DWORD total = headerBytes + ifiSize + kernBytes + length;
  auto* record = HeapNew<DeviceFontRecord>(pdev, total);
  if (!record) return nullptr;
  record->version = kRecordVersion;
  record->totalSize = total;
  record->ifiOffset = headerBytes;
  // The block stores the font id as hexadecimal text: "1F" becomes 31. MakeDeviceFontDescriptor
  // and FindDeviceFontIndex parse it the same way, which is needed for ids to match.
  record->fontId = static_cast<DWORD>(std::strtoul(reinterpret_cast<const char*>(b + p.fontId), nullptr, 16));
  // Without extended metrics the zeroed array stays as it is, and the E16 reads below all give 0.
  if (p.etm) std::memcpy(record->extTextMetrics, b + p.etm, kExtTextMetricsBytes);
  const BYTE* etm = record->extTextMetrics;
  auto E16 = [&](DWORD at) { return static_cast<SHORT>(etm[at] | (etm[at + 1] << 8)); };

  const BYTE charSet = b[kCharSet];
  const BYTE pitchFamily = b[kPitchFamily];
  // In the block a low nibble of 0 means fixed pitch. This is translated to GDI's FIXED_PITCH and
  // VARIABLE_PITCH bits further down, while the family nibble is kept.
  const bool fixedPitch = (pitchFamily & 0x0F) == 0;
  const bool dbcs = IsDoubleByteCharSet(charSet);
  const BYTE first = b[kFirstChar], last = b[kLastChar];
  const SHORT maxWidth = S16(b, length, kMaxWidth);

  // Widths of the codes 0 to 255.
  if (p.widths) {
    // The default character is stored relative to the first one, so it indexes the width table
    // directly. chDefaultChar adds `first` back for the same reason.
    const SHORT fallback = S16(b, length, p.widths + static_cast<DWORD>(b[kDefaultChar]) * 2);
    const WORD defaultWidth = static_cast<WORD>(std::max<SHORT>(fallback, 0));
    for (WORD& w : record->codeWidths) w = defaultWidth;
    // The counter is wider than a byte on purpose: with last = 255 a BYTE counter would wrap to 0
    // and the loop would not end. Negative widths become 0.
    for (DWORD c = first; c <= last; ++c)
      record->codeWidths[c] = static_cast<WORD>(std::max<SHORT>(S16(b, length, p.widths + (c - first) * 2), 0));
  } else {
    // With no width table, codes get the maximum width, or half of it in a double-byte set, where
    // the codes 0 to 255 are taken as half-width: 1000 gives 500.
    const WORD w = static_cast<WORD>(std::max<SHORT>(dbcs ? maxWidth / 2 : maxWidth, 0));
    for (WORD& cw : record->codeWidths) cw = w;
  }

  // IFIMETRICS.
  BYTE* base = reinterpret_cast<BYTE*>(record);
  IFIMETRICS* ifi = reinterpret_cast<IFIMETRICS*>(base + record->ifiOffset);
  ifi->cjThis = ifiSize;
  ifi->dpwszFaceName = static_cast<PTRDIFF>(kIfiBytes);
  std::memcpy(reinterpret_cast<BYTE*>(ifi) + ifi->dpwszFaceName, faceName, (n + 1) * sizeof(WCHAR));
  ifi->dpwszFamilyName = static_cast<PTRDIFF>(kIfiBytes + NameBytes(n));
  std::memcpy(reinterpret_cast<BYTE*>(ifi) + ifi->dpwszFamilyName, familyName, (m + 1) * sizeof(WCHAR));
  // Both offsets point at the NUL that ends the family name, so style and unique name read as
  // empty strings without needing space of their own.
  ifi->dpwszStyleName = ifi->dpwszUniqueName = static_cast<PTRDIFF>(ifi->dpwszFamilyName + m * sizeof(WCHAR));
  ifi->dpFontSim = static_cast<PTRDIFF>(kIfiBytes + NameBytes(n) + NameBytes(m));
  ifi->lItalicAngle = E16(kEtmSlant);
  ifi->jWinCharSet = charSet;
  ifi->jWinPitchAndFamily = static_cast<BYTE>((pitchFamily & 0xF0) | (fixedPitch ? FIXED_PITCH : VARIABLE_PITCH));
  const WORD weight = U16(b, length, kWeight);
  // A weight outside 1 to 1000 is replaced by 400, the normal weight. The PANOSE weight and the
  // simulated weights are derived from this result.
  ifi->usWinWeight = (weight == 0 || weight > 1000) ? 400 : weight;
  ifi->flInfo = FM_INFO_ARB_XFORMS | FM_INFO_NOT_CONTIGUOUS | FM_INFO_RIGHT_HANDED;
  if (fixedPitch) {
    ifi->flInfo |= dbcs ? (FM_INFO_OPTICALLY_FIXED_PITCH | FM_INFO_DBCS_FIXED_PITCH)
                        : (FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH);
  }
  if (b[kUnderline]) ifi->fsSelection |= FM_SEL_UNDERSCORE;
  if (b[kStrikeOut]) ifi->fsSelection |= FM_SEL_STRIKEOUT;
  ifi->fsType = 2;
  ifi->fwdUnitsPerEm = 1000;
  ifi->fwdLowestPPEm = E16(kEtmMinScale);
  const SHORT ascent = S16(b, length, kAscent);
  const SHORT internalLeading = S16(b, length, kInternalLeading);
  const SHORT externalLeading = S16(b, length, kExternalLeading);
  ifi->fwdWinAscender = ifi->fwdMacAscender = ifi->fwdTypoAscender = ascent;
  // Chosen so that ascender plus descender equals the em of 1000 plus the internal leading: ascent
  // 800 and leading 100 give 300, a total of 1100. The Win field keeps it positive, the Mac and
  // Typo fields negative.
  const SHORT descender = static_cast<SHORT>(internalLeading - ascent + 1000);
  ifi->fwdWinDescender = descender;
  ifi->fwdMacDescender = ifi->fwdTypoDescender = static_cast<SHORT>(-descender);
  ifi->fwdMacLineGap = ifi->fwdTypoLineGap = std::max<SHORT>(0, static_cast<SHORT>(externalLeading - internalLeading));
  SHORT average = S16(b, length, kAverageWidth);
  if (average == 0) {
    DWORD sum = 0, count = 0;
    for (DWORD c = first; c <= last; ++c, ++count) sum += record->codeWidths[c];
    // Mean width of first..last, rounded to nearest by adding half the count: a sum of 1001 over 2
    // codes gives 501. It needs codeWidths, which must therefore be filled before this point.
    average = count ? static_cast<SHORT>((sum + count / 2) / count) : 0;
  }
  ifi->fwdAveCharWidth = average;
  // Kept at or above the average, so a block without a maximum width still gets a usable one.
  ifi->fwdMaxCharInc = std::max(maxWidth, average);
  ifi->fwdCapHeight = E16(kEtmCapHeight);
  ifi->fwdXHeight = E16(kEtmXHeight);
  ifi->fwdSubscriptYSize = E16(kEtmSubSize);
  ifi->fwdSubscriptYOffset = E16(kEtmSubOffset);
  ifi->fwdSuperscriptYSize = E16(kEtmSuperSize);
  ifi->fwdSuperscriptYOffset = E16(kEtmSuperOffset);
  ifi->fwdUnderscoreSize = E16(kEtmUnderlineWidth);
  // Half the line width below the baseline, as a negative number: a width of 50 gives -25.
  ifi->fwdUnderscorePosition = static_cast<SHORT>(-(E16(kEtmUnderlineWidth) / 2));
  ifi->fwdStrikeoutSize = E16(kEtmStrikeWidth);
  const SHORT lowerAscent = E16(kEtmLowerAscent);
  // Two scales apply, split at 880: a value of 900 gives 225, a value of 500 gives 250.
  ifi->fwdStrikeoutPosition = static_cast<SHORT>(lowerAscent > 880 ? lowerAscent / 4 : lowerAscent / 2);
  ifi->chFirstChar = first;
  ifi->chLastChar = last;
  ifi->chDefaultChar = static_cast<BYTE>(b[kDefaultChar] + first);
  ifi->chBreakChar = static_cast<BYTE>(b[kBreakChar] + first);
  ifi->wcDefaultChar = ByteToUnicode(ifi->chDefaultChar, 1252);
  ifi->wcBreakChar = ByteToUnicode(ifi->chBreakChar, 1252);
  // The smallest and largest characters have to be searched for because code page 1252 doesn't
  // rise with the byte value: byte 0x80 is U+20AC, while 0xFF is U+00FF.
  WCHAR lowest = 0xFFFF, highest = 0;
  for (int c = 0; c < 256; ++c) {
    const WCHAR w = ByteToUnicode(static_cast<BYTE>(c), 1252);
    lowest = std::min(lowest, w);
    highest = std::max(highest, w);
  }
  ifi->wcFirstChar = lowest;
  ifi->wcLastChar = highest;
  // Replaces the values computed through code page 1252, so this must come after them. Byte 0xA5
  // is the half-width middle dot U+FF65 in Shift-JIS, and U+FFE5 is the full-width yen sign.
  if (charSet == SHIFTJIS_CHARSET) {
    ifi->chBreakChar = 0x20;
    ifi->wcBreakChar = 0x20;
    ifi->chDefaultChar = 0xA5;
    ifi->wcDefaultChar = 0xFF65;
    ifi->wcFirstChar = 0;
    ifi->wcLastChar = 0xFFE5;
  }
  ifi->ptlBaseline = {1, 0};
  ifi->ptlAspect = {U16(b, length, kHorizontalRes), U16(b, length, kVerticalRes)};
  ifi->ptlCaret = ifi->lItalicAngle == 0 ? POINTL{0, 1} : POINTL{1, 2};
  // Uses an upward y axis: top is the ascender and bottom the negative descender.
  // DeviceFontQueryFontData depends on these signs for the ink box and the leading.
  ifi->rclFontBox = {0, ifi->fwdTypoAscender, ifi->fwdMaxCharInc, ifi->fwdTypoDescender};
  std::memcpy(ifi->achVendId, "Unkn", 4);
  ifi->cKerningPairs = p.kerningCount;
  const int familyClass = pitchFamily >> 4;
  PANOSE& panose = ifi->panose;
  switch (familyClass) {
    case 0:
    case 1: break;
    case 2: panose.bSerifStyle = 11; break;  // PAN_SERIF_NORMAL_SANS
    case 3: panose.bProportion = 3; break;    // PAN_PROP_MODERN
    case 4: panose.bFamilyType = 3; break;    // PAN_FAMILY_SCRIPT
    case 5: panose.bFamilyType = 4; break;    // PAN_FAMILY_DECORATIVE
    default:
      panose.bFamilyType = 1;
      panose.bSerifStyle = 1;
      break;
  }
  // Weight 400 gives 5 and 700 gives 8. This must precede the FONTSIM code, which copies the value
  // into each simulation.
  panose.bWeight = static_cast<BYTE>(ifi->usWinWeight / 100 + 1);
  // Family 3 keeps the proportion set in the switch; for other families it follows from the pitch.
  if (familyClass != 3) panose.bProportion = fixedPitch ? 9 : 0;  // PAN_PROP_MONOSPACED

  // FONTSIM and its three FONTDIFFs.
  BYTE* simBase = reinterpret_cast<BYTE*>(ifi) + ifi->dpFontSim;
  auto* sim = reinterpret_cast<FONTSIM*>(simBase);
  sim->dpBold = 12;
  sim->dpItalic = 32;
  sim->dpBoldItalic = 52;
  // The values of the unsimulated font, from which the three variants are derived. They are read
  // from the IFIMETRICS, so that must be complete by now.
  FONTDIFF plain{};
  plain.bWeight = panose.bWeight;
  plain.usWinWeight = ifi->usWinWeight;
  plain.fsSelection = static_cast<FSHORT>(ifi->fsSelection);
  plain.fwdAveCharWidth = ifi->fwdAveCharWidth;
  plain.fwdMaxCharInc = ifi->fwdMaxCharInc;
  plain.ptlCaret = ifi->ptlCaret;
  FONTDIFF bold = plain, italic = plain;
  // Simulated bold is one PANOSE step and 300 weight units heavier, 400 becoming 700, and one unit
  // wider in average and maximum width.
  bold.bWeight = static_cast<BYTE>(bold.bWeight + 1);
  bold.usWinWeight = static_cast<USHORT>(bold.usWinWeight + 300);
  bold.fsSelection = static_cast<FSHORT>(bold.fsSelection | FM_SEL_BOLD);
  bold.fwdAveCharWidth = static_cast<FWORD>(bold.fwdAveCharWidth + 1);
  bold.fwdMaxCharInc = static_cast<FWORD>(bold.fwdMaxCharInc + 1);
  italic.fsSelection = static_cast<FSHORT>(italic.fsSelection | FM_SEL_ITALIC);
  italic.ptlCaret = {1, 3};
  // Copied from bold after its changes, so it inherits the heavier weight and wider advances and
  // then needs just the italic bit and caret.
  FONTDIFF boldItalic = bold;
  boldItalic.fsSelection = static_cast<FSHORT>(boldItalic.fsSelection | FM_SEL_ITALIC);
  boldItalic.ptlCaret = {1, 3};
  std::memcpy(simBase + sim->dpBold, &bold, sizeof bold);
  std::memcpy(simBase + sim->dpItalic, &italic, sizeof italic);
  std::memcpy(simBase + sim->dpBoldItalic, &boldItalic, sizeof boldItalic);

  DWORD written = headerBytes + ifiSize;
  // Kerning pairs, ended by an all-zero pair.
  if (p.kerning) {
    record->kerningCount = p.kerningCount;
    record->kerningOffset = written;
    auto* pairs = reinterpret_cast<FD_KERNINGPAIR*>(base + written);
    const UINT codePage = CodePageOfCharSet(charSet);
    for (DWORD i = 0; i < p.kerningCount; ++i) {
      // Each stored pair is two single-byte codes followed by a signed 16-bit amount. LocateBlock
      // has checked the whole table, so the two codes are read directly.
      const DWORD at = p.kerning + 2 + i * 4;
      pairs[i].wcFirst = ByteToUnicode(b[at], codePage);
      pairs[i].wcSecond = ByteToUnicode(b[at + 1], codePage);
      pairs[i].fwdKern = S16(b, length, at + 2);
    }
    pairs[p.kerningCount] = FD_KERNINGPAIR{};
    written += kernBytes;
  }
  // The metrics block copy and its width reader.
  record->blockLength = length;
  record->blockOffset = written;
  std::memcpy(base + written, b, length);
  written += length;
  // Opened on the record's own copy, not on `b`: the reader keeps the pointer, and
  // LoadDeviceFontCatalog releases the original right after this function returns.
  record->widthsUsable = GlyphWidthTableOpen(base + record->blockOffset, length, &record->widths);
  // Compares the bytes laid out with the size computed at the start. A part added to one side but
  // not the other makes the build fail here.
  if (written != total) {
    HeapRelease(pdev, record);
    return nullptr;
  }
  return record;
}

// ---- the catalogue ----------------------------------------------------------------------

namespace {

int CALLBACK CollectTrueTypeFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM context) {
  // GDI may report fonts of other kinds, so the type bit is tested. Returning 1 keeps the
  // enumeration going.
  if (type & TRUETYPE_FONTTYPE) reinterpret_cast<std::vector<std::u16string>*>(context)->emplace_back(font->lfFaceName);
  return 1;
}

std::vector<std::u16string> InstalledTrueTypeFamilies() {
  std::vector<std::u16string> names;
  // An information context of the display: listing its fonts needs none of
  // the screen's pixels, which a DC of the screen brings up to date.
  HDC dc = CreateICW(u"DISPLAY", nullptr, nullptr, nullptr);
  // With no device context the list is empty, and LoadDeviceFontCatalog then treats no family as
  // installed.
  if (!dc) return names;
  EnumFontFamiliesW(dc, nullptr, CollectTrueTypeFamily, reinterpret_cast<LPARAM>(&names));
  DeleteDC(dc);
  return names;
}

// Fills one entry of the full table. The block must already have passed LocateBlock, as one from
// ReadDeviceFontRecord has; the result isn't tested again here.
void MakeDeviceFontDescriptor(const BYTE* b, DWORD length, const char pclName[16], WORD symbolSet,
                              DeviceFontDescriptor* d) {
  Pointers p;
  LocateBlock(b, length, &p);
  *d = DeviceFontDescriptor{};
  AnsiToWide(reinterpret_cast<const char*>(b + p.face), d->faceName, 32);
  std::memcpy(d->pclName, pclName, 16);
  // The source is 16 bytes without a guaranteed NUL, so the seventeenth byte ends the string.
  d->pclName[16] = 0;
  d->symbolSet = symbolSet;
  d->fontId = static_cast<DWORD>(std::strtoul(reinterpret_cast<const char*>(b + p.fontId), nullptr, 16));
  d->pitchAndFamily = b[kPitchFamily];
  d->charSet = b[kCharSet];
  d->weight = U16(b, length, kWeight);
  d->italic = b[kItalic];
}

}  // namespace

// The exposed table holds separately allocated records, which go first, then the table; the full
// table is one array. Pointers and counts are cleared, so a second call does nothing. Pointers
// given out by the query functions into these records become invalid.
void FreeDeviceFontCatalog(Pdev* pdev) {
  if (!pdev) return;
  auto** exposed = static_cast<DeviceFontRecord**>(pdev->exposedFonts);
  if (exposed) {
    // Entries may be null: a failed build is counted as well, and HeapRelease ignores it.
    for (DWORD i = 0; i < pdev->exposedFontCount; ++i) HeapRelease(pdev, exposed[i]);
    HeapRelease(pdev, exposed);
  }
  HeapRelease(pdev, pdev->deviceFonts);
  pdev->exposedFonts = nullptr;
  pdev->deviceFonts = nullptr;
  pdev->exposedFontCount = 0;
  pdev->deviceFontCount = 0;
}

// Works in two stages. The first reads all font records, checks them and picks the exposed ones;
// the second allocates the tables and reads the chosen records again. Any previous catalogue is
// released at the start, so after a failure the PDEV has no device fonts.
int LoadDeviceFontCatalog(Pdev* pdev) {
  if (!pdev || !pdev->modelStream) return 0;
  FreeDeviceFontCatalog(pdev);
  // The records, and which of them are exposed.
  std::vector<WORD> all, exposed;
  const std::vector<std::u16string> installed = InstalledTrueTypeFamilies();
  char previousFamily[80] = {};
  // Record numbers start at 1. The loop also ends if the 16-bit number wraps to 0.
  for (WORD r = 1; r != 0; ++r) {
    DddRecord* raw = nullptr;
    const WORD status = DddReadRecord(TRUE, pdev->modelStream, pdev->partnerStream, kFontRecordKind, r, &raw);
    // Status 2 marks the end of the records. Any other non-zero status abandons the load, before
    // any table has been allocated.
    if (status == 2) break;
    if (status != 0 || !raw) return 0;
    auto* record = reinterpret_cast<DddFontRecord*>(raw);
    all.push_back(r);
    Pointers p;
    const bool sound = record->data && LocateBlock(record->data, record->dataLength, &p);
    if (!sound) {
      DddFreeRecord(raw, kFontRecordKind);
      return 0;  // a damaged record leaves the PDEV without device fonts
    }
    const char* family = reinterpret_cast<const char*>(record->data + p.family);
    // Compared with the directly preceding record, so a run of records of one family counts once,
    // through its first record. A family that returns after another one counts as new again.
    const bool newFamily = std::strncmp(family, previousFamily, sizeof previousFamily - 1) != 0;
    // Copies at most 79 characters; the last byte of the zeroed buffer is never written and stays
    // the terminator.
    std::strncpy(previousFamily, family, sizeof previousFamily - 1);
    LPCWSTR name = DddRecordName(raw);
    bool installedFamily = false;
    for (const auto& n : installed)
      if (name && n == std::u16string_view(name)) installedFamily = true;
    // A font whose record name matches an installed TrueType family isn't exposed, but it stays in
    // the full table. The later records of its run are then skipped too, since they don't start a
    // new family.
    if (newFamily && !installedFamily) exposed.push_back(r);
    DddFreeRecord(raw, kFontRecordKind);
  }
  if (all.empty()) return 0;

  // The extra entry keeps the size above zero when no font is exposed and leaves a null at the end
  // of the table.
  auto** exposedTable = HeapNew<DeviceFontRecord*>(pdev, sizeof(DeviceFontRecord*) * (exposed.size() + 1));
  auto* fullTable = HeapNew<DeviceFontDescriptor>(pdev, sizeof(DeviceFontDescriptor) * all.size());
  bool failed = !exposedTable || !fullTable;
  // Attached to the PDEV before being filled, so that FreeDeviceFontCatalog can clean up a
  // half-built catalogue.
  pdev->exposedFonts = exposedTable;
  pdev->deviceFonts = fullTable;
  char pclName[16];
  // Starting values for ReadDeviceFontRecord, which leaves them alone for a record without the
  // attributes. Such a record therefore takes what the records before it left here.
  std::memcpy(pclName, "Courier         ", 16);
  WORD symbolSet = kDefaultDeviceSymbolSet;
  for (size_t i = 0; !failed && i < exposed.size(); ++i) {
    BYTE* block = nullptr;
    DWORD length = 0;
    if (!ReadDeviceFontRecord(pdev, exposed[i], pclName, &symbolSet, &block, &length)) {
      failed = true;
      break;
    }
    exposedTable[i] = BuildDeviceFontRecord(pdev, block, length);
    HeapRelease(pdev, block);
    if (!exposedTable[i]) failed = true;
    // Raised with each entry so that a failure further on still releases the records built so far.
    pdev->exposedFontCount = static_cast<DWORD>(i + 1);
  }
  // Reset so that the second pass doesn't start with the name and symbol set left by the last
  // exposed font.
  std::memcpy(pclName, "Courier         ", 16);
  symbolSet = kDefaultDeviceSymbolSet;
  for (size_t i = 0; !failed && i < all.size(); ++i) {
    BYTE* block = nullptr;
    DWORD length = 0;
    if (!ReadDeviceFontRecord(pdev, all[i], pclName, &symbolSet, &block, &length)) {
      failed = true;
      break;
    }
    MakeDeviceFontDescriptor(block, length, pclName, symbolSet, &fullTable[i]);
    HeapRelease(pdev, block);
  }
  if (failed) {
    FreeDeviceFontCatalog(pdev);
    return 0;
  }
  // Set last, after the table is complete. Until then DeviceFontAt refuses every index.
  pdev->deviceFontCount = static_cast<DWORD>(all.size());
  return 1;
}

DeviceFontRecord* ExposedDeviceFont(Pdev* pdev, ULONG face) {
  // Faces count from 1 and the table from 0. Face 0 must be refused before the subtraction, which
  // would otherwise wrap.
  if (!pdev || !pdev->exposedFonts || face == 0 || face > pdev->exposedFontCount) return nullptr;
  return static_cast<DeviceFontRecord**>(pdev->exposedFonts)[face - 1];
}

const DeviceFontDescriptor* DeviceFontAt(Pdev* pdev, LONG index) {
  // The index is signed, so the -1 that FindDeviceFontIndex gives for "not found" can be passed in
  // and yields null.
  if (!pdev || !pdev->deviceFonts || index < 0 || static_cast<DWORD>(index) >= pdev->deviceFontCount) return nullptr;
  return &static_cast<const DeviceFontDescriptor*>(pdev->deviceFonts)[index];
}

// Searches the model's records for the font id. Record i + 1 corresponds to index i of the full
// table, because LoadDeviceFontCatalog takes the records in order without gaps. The first match
// wins.
LONG FindDeviceFontIndex(Pdev* pdev, DWORD fontId) {
  if (!pdev || pdev->deviceFontCount == 0) return -1;
  for (DWORD i = 0; i < pdev->deviceFontCount; ++i) {
    DddRecord* raw = nullptr;
    if (DddReadRecord(TRUE, pdev->modelStream, pdev->partnerStream, kFontRecordKind, static_cast<WORD>(i + 1),
                      &raw) != 0 ||
        !raw)
      return -1;
    auto* record = reinterpret_cast<DddFontRecord*>(raw);
    Pointers p;
    // -2 means "keep looking", which leaves -1 free for an unreadable record. The result is held
    // back until the record has been freed.
    LONG found = -2;
    if (!record->data || !LocateBlock(record->data, record->dataLength, &p)) {
      found = -1;  // unreadable: no font rather than the first one
    } else if (std::strtoul(reinterpret_cast<const char*>(record->data + p.fontId), nullptr, 16) == fontId) {
      found = static_cast<LONG>(i);
    }
    DddFreeRecord(raw, kFontRecordKind);
    if (found != -2) return found;
  }
  return -1;
}

// ---- glyph sets ----------------------------------------------------------------------------

std::mutex& GlyphSetMutex() {
  static std::mutex m;
  return m;
}

BOOL BuildSharedGlyphSet() {
  // Covers the 256 characters of the ANSI code page and is built once. No lock is taken here, so
  // the caller must hold GlyphSetMutex once several threads can get here.
  if (!g_sharedGlyphSet) g_sharedGlyphSet = EngComputeGlyphSet(0, 0, 256);
  return g_sharedGlyphSet != nullptr;
}

void FreeGlyphSets() {
  // The mutex isn't recursive, so a caller must not already hold it. Glyph set pointers handed out
  // earlier are invalid afterwards.
  std::lock_guard guard(GlyphSetMutex());
  if (g_shiftJisGlyphSet) EngFreeMem(g_shiftJisGlyphSet);
  if (g_sharedGlyphSet) EngFreeMem(g_sharedGlyphSet);
  g_shiftJisGlyphSet = g_sharedGlyphSet = nullptr;
}

// Turns a stored glyph set image into a usable one. The image holds the header, the runs, then the
// glyph handles of all runs one after another; the handle pointers stored in the runs mean nothing
// in this process and are rebuilt. The result is freed with EngFreeMem.
FD_GLYPHSET* RelocateGlyphSetImage(const BYTE* image, ULONG size) {
  constexpr ULONG kHeader = offsetof(FD_GLYPHSET, awcrun);
  if (!image || size < kHeader) return nullptr;
  FD_GLYPHSET head;
  std::memcpy(&head, image, kHeader);
  // Dividing the available size avoids an overflow that multiplying an arbitrary run count could
  // cause.
  if (head.cRuns == 0 || head.cRuns > (size - kHeader) / sizeof(WCRUN)) return nullptr;
  const ULONG runsEnd = kHeader + head.cRuns * static_cast<ULONG>(sizeof(WCRUN));
  // Summed in 64 bits, so that many large runs can't wrap the total and pass the size check below.
  ULONGLONG handles = 0;
  for (ULONG i = 0; i < head.cRuns; ++i) {
    WCRUN run;
    std::memcpy(&run, image + kHeader + i * sizeof(WCRUN), sizeof run);
    handles += run.cGlyphs;
  }
  if (handles * sizeof(HGLYPH) > size - runsEnd) return nullptr;
  const ULONG total = runsEnd + static_cast<ULONG>(handles * sizeof(HGLYPH));
  auto* copy = static_cast<FD_GLYPHSET*>(EngAllocMem(FL_ZERO_MEMORY, total, 0));
  if (!copy) return nullptr;
  std::memcpy(copy, image, total);
  copy->cjThis = total;
  auto* array = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(copy) + runsEnd);
  for (ULONG i = 0; i < head.cRuns; ++i) {
    // Each run's handles begin where the previous run's end: if the first run has 95 glyphs, the
    // second starts 95 handles on.
    copy->awcrun[i].phg = array;
    array += copy->awcrun[i].cGlyphs;
  }
  return copy;
}

// The caller must hold GlyphSetMutex, as DeviceFontQueryFontTree does, because the sets are
// created here on first use. The result is shared and must not be freed by the caller.
FD_GLYPHSET* GetFontGlyphSet(Pdev* pdev, ULONG face) {
  DeviceFontRecord* record = ExposedDeviceFont(pdev, face);
  if (!record) return nullptr;
  if (DeviceFontIfi(record)->jWinCharSet != SHIFTJIS_CHARSET) {
    BuildSharedGlyphSet();
    return g_sharedGlyphSet;
  }
  // After a failed load the pointer stays null, so the next query tries again.
  if (!g_shiftJisGlyphSet) {
    HMODULE module = GetResourceModule();
    ULONG size = 0;
    const void* image = module ? EngFindResource(module, kGlyphSetResourceName, kGlyphSetResourceType, &size) : nullptr;
    if (image) g_shiftJisGlyphSet = RelocateGlyphSetImage(static_cast<const BYTE*>(image), size);
  }
  return g_shiftJisGlyphSet;
}

// ---- queries -------------------------------------------------------------------------------

LONG IntegerHypot(LONG a, LONG b) {
  // Widened before negating, since the lowest LONG has no positive counterpart in 32 bits.
  const LONGLONG x = a < 0 ? -static_cast<LONGLONG>(a) : a;
  const LONGLONG y = b < 0 ? -static_cast<LONGLONG>(b) : b;
  if (x == 0) return static_cast<LONG>(y);
  if (y == 0) return static_cast<LONG>(x);
  LONGLONG r = std::max(x, y);
  const LONGLONG small = std::min(x, y);
  LONGLONG s = 0;
  // Raises r from the longer side until r² reaches a² + b², so the root is rounded up. s tracks r²
  // minus the square of the longer side, growing by 2r + 1 per step. For 3 and 4: r = 4, then s =
  // 9 meets 9 at r = 5. For 1 and 1 the result is 2.
  while (s < small * small) {
    s += 2 * r + 1;
    ++r;
  }
  return static_cast<LONG>(r);
}

namespace {

BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// A FIX has 4 fraction bits, so this rounds to whole device units: 100 becomes 96, 104 becomes
// 112.
FIX Rounded(LONGLONG v) { return static_cast<FIX>((v + 8) & ~LONGLONG{15}); }

LONG GlyphWidth(DeviceFontRecord* record, HGLYPH glyph) {
  // The low 16 bits of the glyph handle are the code to look up. A code without a width falls back
  // to the font's average.
  const DWORD code = static_cast<DWORD>(glyph & 0xFFFF);
  LONG w = record->widthsUsable ? GlyphWidthLookup(&record->widths, code) : -1;
  if (w == -1) w = DeviceFontIfi(record)->fwdAveCharWidth;
  return w;
}

bool Transform(XFORMOBJ* xo, ULONG mode, LONG x, LONG y, POINTL* out) {
  POINTL in{x, y};
  return XFORMOBJ_bApplyXform(xo, mode, 1, &in, out) != FALSE;
}

}  // namespace

// Returns a pointer into the catalogue's record, not a copy; it stays valid until
// FreeDeviceFontCatalog.
PIFIMETRICS DeviceFontQueryFont(Pdev* pdev, ULONG face, ULONG_PTR* id) {
  if (id) *id = 0;
  DeviceFontRecord* record = ExposedDeviceFont(pdev, face);
  if (!record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return DeviceFontIfi(record);
}

PVOID DeviceFontQueryFontTree(Pdev* pdev, ULONG face, ULONG mode, ULONG_PTR* id) {
  if (id) *id = 0;
  DeviceFontRecord* record = ExposedDeviceFont(pdev, face);
  if (!record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (mode == QFT_KERNPAIRS) return DeviceFontKerningPairs(record);
  if (mode == QFT_GLYPHSET) {
    // Held while the set is looked up or created, so two threads can't both build it.
    std::lock_guard guard(GlyphSetMutex());
    return GetFontGlyphSet(pdev, face);
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

BOOL DeviceFontQueryAdvanceWidths(Pdev* pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths,
                                  ULONG count) {
  if (!font || !glyphs || !widths || mode > QAW_GETEASYWIDTHS) return Refuse();
  DeviceFontRecord* record = ExposedDeviceFont(pdev, font->iFace);
  if (!record) return Refuse();
  if (count == 0) return TRUE;
  XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
  POINTL v{};
  // Transforming 4096 units instead of 1 keeps 12 extra bits of precision, which the shift below
  // removes. At half a device unit per font unit s is 32768, and a width of 600 gives 4800, which
  // is 300 device units in FIX.
  if (!xo || !Transform(xo, XF_LTOFX, 4096, 0, &v)) return Refuse();
  // The vector's length is used, so the widths are distances along the baseline and don't depend
  // on the text's rotation.
  const LONGLONG s = IntegerHypot(v.x, v.y);
  auto* out = static_cast<USHORT*>(widths);
  for (ULONG i = 0; i < count; ++i) {
    const LONGLONG w = GlyphWidth(record, glyphs[i]);
    out[i] = static_cast<USHORT>(Rounded((s * w) >> 12));
  }
  return TRUE;
}

LONG DeviceFontQueryFontData(Pdev* pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data, PVOID buffer,
                             ULONG size) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DeviceFontRecord* record = ExposedDeviceFont(pdev, font->iFace);
  if (!record) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<LONG>(FD_ERROR);
  }
  XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
  if (!xo) return static_cast<LONG>(FD_ERROR);
  IFIMETRICS* ifi = DeviceFontIfi(record);
  if (mode == QFD_GLYPHANDBITMAP) {
    if (!data) return 0;
    const LONGLONG w = GlyphWidth(record, glyph);
    POINTL top{}, bottom{}, v{};
    if (!Transform(xo, XF_LTOFX, 0, ifi->rclFontBox.top, &top) ||
        !Transform(xo, XF_LTOFX, 0, ifi->rclFontBox.bottom, &bottom) || !Transform(xo, XF_LTOFX, 4096, 0, &v))
      return static_cast<LONG>(FD_ERROR);
    LONGLONG inkTop = IntegerHypot(top.x, top.y), inkBottom = IntegerHypot(bottom.x, bottom.y);
    // IntegerHypot loses the sign, so it is put back from the font box: a bottom below the
    // baseline stays negative.
    if (ifi->rclFontBox.top < 0) inkTop = -inkTop;
    if (ifi->rclFontBox.bottom < 0) inkBottom = -inkBottom;
    *data = GLYPHDATA{};
    data->fxInkTop = Rounded(inkTop);
    data->fxInkBottom = Rounded(inkBottom);
    // The advance also serves as the right edge of the ink, with the left edge at 0: the glyph is
    // reported as filling its whole advance.
    data->fxD = data->fxAB = Rounded((w * IntegerHypot(v.x, v.y)) >> 12);
    data->fxA = 0;
    // The target has 36 fraction bits and a FIX has 4, hence the shift by 32.
    data->ptqD.x.QuadPart = static_cast<LONGLONG>(Rounded((w * v.x) >> 12)) << 32;
    data->ptqD.y.QuadPart = static_cast<LONGLONG>(Rounded((w * v.y) >> 12)) << 32;
    data->hg = glyph;
    return 0;
  }
  if (mode != QFD_MAXEXTENTS) return static_cast<LONG>(FD_ERROR);
  // A missing or too small buffer isn't an error: the needed size is returned so the caller can
  // allocate it.
  if (!buffer || size < sizeof(FD_DEVICEMETRICS)) return static_cast<LONG>(sizeof(FD_DEVICEMETRICS));
  auto* m = static_cast<FD_DEVICEMETRICS*>(buffer);
  *m = FD_DEVICEMETRICS{};
  const LONG em = ifi->fwdUnitsPerEm;
  POINTL base{}, side{};
  // The side vector uses -em because device y grows downward, so it points up from the baseline.
  if (!Transform(xo, XF_LTOFX, em, 0, &base) || !Transform(xo, XF_LTOFX, 0, -em, &side))
    return static_cast<LONG>(FD_ERROR);
  const LONG baseLength = IntegerHypot(base.x, base.y), sideLength = IntegerHypot(side.x, side.y);
  m->flRealizedType = 0;
  // Divided by its length to get a unit vector. A transform that collapses to zero length leaves
  // the zeros in place instead of dividing by 0.
  if (baseLength) m->pteBase = {static_cast<FLOAT>(base.x) / baseLength, static_cast<FLOAT>(base.y) / baseLength};
  if (sideLength) m->pteSide = {static_cast<FLOAT>(side.x) / sideLength, static_cast<FLOAT>(side.y) / sideLength};
  const LONG h = sideLength / 16;
  // Kept at 1 or more because it is a divisor in the next line.
  const LONG yRes = std::max<LONG>(1, GetPdevSettingShort(pdev, 21));
  // Em height in points: 100 device units at 600 per inch give 12.
  const LONG points = MulDiv(h, 72, yRes);
  LONG leading;
  if (ifi->jWinPitchAndFamily & 0x10)
    leading = 2;
  else if (ifi->jWinPitchAndFamily & 0x20)
    leading = (points > 12 && points < 14) ? 3 : points >= 14 ? 4 : 2;
  else
    leading = MulDiv(points, 196, em);
  // The part of the font box beyond the em, in device units: a top of 800 and a bottom of -300
  // exceed 1000 by 100, which gives 10 at an em height of 100.
  const LONG internal = std::max<LONG>(0, MulDiv(ifi->rclFontBox.top - ifi->rclFontBox.bottom - em, h, em));
  const bool fixed = (ifi->jWinPitchAndFamily & 3) == FIXED_PITCH;
  const bool dbcsFixed = (ifi->flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0;
  if (fixed || dbcsFixed) {
    // The leading goes from points to device units, loses the internal leading and becomes a FIX:
    // 2 points at 600 per inch are 17, less 10 leaves 7, stored as 112.
    m->lNonLinearExtLeading = std::max<LONG>(0, (MulDiv(leading, yRes, 72) - internal) * 16);
    m->lNonLinearIntLeading = 0;
  } else {
    m->lNonLinearIntLeading = internal * 16;
  }
  POINTL maxInc{};
  Transform(xo, XF_LTOL, ifi->fwdMaxCharInc, 0, &maxInc);
  m->cxMax = static_cast<ULONG>(IntegerHypot(maxInc.x, maxInc.y));
  // Non-zero tells GDI that all glyphs have this one advance, so it is set just for constant-width
  // fonts. Double-byte fixed fonts lack that flag and give 0.
  m->lD = (ifi->flInfo & FM_INFO_CONSTANT_WIDTH) ? static_cast<LONG>(m->cxMax) : 0;
  POINTL ascender{}, descender{};
  Transform(xo, XF_LTOFX, 0, ifi->rclFontBox.top, &ascender);
  LONG f = std::abs(ifi->rclFontBox.bottom);
  // With a negative bottom this comes to em minus top, so ascender and descender together make
  // exactly one em: for 800 and -300 the descender is 200 instead of 300.
  if (fixed && !dbcsFixed) f = std::max<LONG>(0, f + em + ifi->rclFontBox.bottom - ifi->rclFontBox.top);
  Transform(xo, XF_LTOFX, 0, f, &descender);
  m->fxMaxAscender = Rounded(IntegerHypot(ascender.x, ascender.y));
  m->fxMaxDescender = Rounded(IntegerHypot(descender.x, descender.y));
  // Font positions count upward and device y downward, hence the sign change: an underline at -25
  // is passed on as 25, below the baseline.
  Transform(xo, XF_LTOL, 0, -ifi->fwdUnderscorePosition, &m->ptlUnderline1);
  Transform(xo, XF_LTOL, 0, -ifi->fwdStrikeoutPosition, &m->ptlStrikeOut);
  Transform(xo, XF_LTOL, 0, ifi->fwdUnderscoreSize, &m->ptlULThickness);
  Transform(xo, XF_LTOL, 0, ifi->fwdUnderscoreSize, &m->ptlSOThickness);
  return static_cast<LONG>(sizeof(FD_DEVICEMETRICS));
}
