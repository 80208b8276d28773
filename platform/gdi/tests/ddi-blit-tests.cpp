// The engine's bit block transfers against the memory DC's: every raster
// operation on every bitmap format, both row orders, masks, stretching and
// drawing on a device surface through the driver's DrvCopyBits.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "gdi-test-support.h"
#include "gdi/ddi-objects.h"
#include "win/ddi.h"

using namespace gdi_test;
namespace ddi = kemaro::platform::ddi;

namespace {

// A DIB's header, colour table and bits, filled with random pixels.
struct Picture {
  // Sized for 256 colours at every depth, so one layout serves all formats; with biClrUsed left at
  // 0, a reader takes 2^bpp entries for depths up to 8.
  std::vector<BYTE> header;  // BITMAPINFO with its colour table
  std::vector<BYTE> bits;
  LONG width, height;
  WORD bpp;
  DWORD stride;
  bool top_down;

  // The palette is drawn from rng before the pixels, and the generator is shared with the caller.
  // Reordering these draws, or the pictures a test makes, therefore changes the data of everything
  // after them.
  Picture(LONG w, LONG h, WORD b, bool top, std::mt19937& rng) : width(w), height(h), bpp(b), top_down(top) {
    header.assign(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    BITMAPINFOHEADER& bi = info()->bmiHeader;
    bi.biSize = sizeof(BITMAPINFOHEADER);
    bi.biWidth = w;
    // A negative biHeight is how a DIB header says its first row in memory is the top one. The
    // member height stays positive, so size and row arithmetic never see the sign.
    bi.biHeight = top ? -h : h;
    bi.biPlanes = 1;
    bi.biBitCount = b;
    bi.biCompression = BI_RGB;
    if (b <= 8) {
      auto* table = reinterpret_cast<RGBQUAD*>(header.data() + sizeof(BITMAPINFOHEADER));
      for (int i = 0; i < (1 << b); ++i) {
        // RGBQUAD starts with blue, so c reads as 0xRRGGBB: its low byte goes to blue and its
        // third byte to red.
        const uint32_t c = rng() & 0xFFFFFF;
        table[i] = RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
      }
    }
    // Rows are padded to whole DWORDs. A width of 19 gives (19 + 31) / 32 * 4 = 4 bytes at 1 bit
    // and (456 + 31) / 32 * 4 = 60 bytes at 24 bits. The padding gets random bytes too, so a blit
    // that writes into it shows up in a comparison.
    stride = ((w * b + 31) / 32) * 4;
    bits.resize(static_cast<size_t>(stride) * h);
    for (BYTE& v : bits) v = static_cast<BYTE>(rng());
    // Pixel values outside what the format holds would not survive the
    // memory DC's colour round trip: the unused top bits stay clear.
    for (LONG y = 0; y < h; ++y) {
      BYTE* row = bits.data() + static_cast<size_t>(y) * stride;
      for (LONG x = 0; x < w; ++x) {
        // 16-bit BI_RGB pixels are 5-5-5 in little-endian order, so the unused bit is the top bit
        // of the second byte.
        if (b == 16) row[2 * x + 1] &= 0x7F;
        if (b == 32) row[4 * x + 3] = 0;
      }
    }
  }
  BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(header.data()); }
};

// A DIB section in a memory DC holding a copy of a picture.
struct Section {
  // Declaration order matters here. make() runs while bitmap is being initialised; it needs dc to
  // exist and stores into bits. If bits were declared after bitmap, its null initialiser would run
  // later and wipe the pointer.
  Dc dc{CreateCompatibleDC(nullptr)};
  BYTE* bits = nullptr;
  Object bitmap;
  HGDIOBJ old = nullptr;
  size_t size;
  explicit Section(Picture& p) : bitmap(make(p)), size(p.bits.size()) {
    std::memcpy(bits, p.bits.data(), size);
    old = SelectObject(dc, bitmap);
  }
  // Selects the former bitmap back before the members are destroyed, since GDI does not delete a
  // bitmap that is still selected into a DC.
  ~Section() { SelectObject(dc, old); }

 private:
  // Returns the handle for bitmap and, as a side effect, leaves the address of the section's
  // pixels in bits. That memory belongs to the DIB section and is valid as long as the bitmap is.
  HGDIOBJ make(Picture& p) {
    void* b = nullptr;
    HBITMAP h = CreateDIBSection(dc, p.info(), DIB_RGB_COLORS, &b, nullptr, 0);
    bits = static_cast<BYTE*>(b);
    return h;
  }
};

// An engine bitmap over a copy of a picture's bits, rows as the picture
// lays them out (bottom-up pictures give a negative lDelta).
struct EngBitmap {
  // The surface is created over this vector, so engine drawing lands here directly and tests
  // compare it without a read-back. It must not be resized while the surface exists.
  std::vector<BYTE> bits;
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
  explicit EngBitmap(const Picture& p) : bits(p.bits) {
    const ULONG format = p.bpp == 1    ? BMF_1BPP
                         : p.bpp == 4  ? BMF_4BPP
                         : p.bpp == 8  ? BMF_8BPP
                         : p.bpp == 16 ? BMF_16BPP
                         : p.bpp == 24 ? BMF_24BPP
                                       : BMF_32BPP;
    // The stride is passed as a positive byte count for both row orders; BMF_TOPDOWN alone tells
    // the engine which end of the memory is the top row.
    handle = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{p.width, p.height}, static_cast<LONG>(p.stride), format,
                                                     p.top_down ? BMF_TOPDOWN : 0, bits.data()));
    so = EngLockSurface(handle);
  }
  ~EngBitmap() {
    if (so) EngUnlockSurface(so);
    if (handle) EngDeleteSurface(handle);
  }
};

constexpr WORD kDepths[] = {1, 4, 8, 16, 24, 32};
// A COLORREF keeps red in its low byte, so this is 0x5CA735 as a number. The engine's palette
// calls below take the same colour with red on top, 0x35A75C; the two must be changed together.
constexpr COLORREF kBrush = RGB(0x35, 0xA7, 0x5C);

// Every ROP3, as the same byte in both halves of the ROP4, gives on an
// engine bitmap what BitBlt gives on a DIB section with the same pixels:
// for each destination format, both row orders, from a source of the same
// format and from a 24-bit one.
TEST(EngBitBlt, EveryRopOnEveryFormatMatchesTheMemoryDc) {
  std::mt19937 rng(1234);
  for (WORD depth : kDepths) {
    for (bool top_down : {true, false}) {
      // At depth 24 both entries are 24, so that format runs twice, with different pixels because
      // rng has moved on.
      for (WORD source_depth : {depth, WORD{24}}) {
        Picture dst(19, 6, depth, top_down, rng);
        // The source gets the opposite row order to the destination, so each blit also has to turn
        // the rows over.
        Picture src(17, 7, source_depth, !top_down, rng);
        // Source pixel values mean colours of the source's palette. The translation maps them to
        // the destination's values before the raster operation combines them, which matters for
        // the random colour tables up to 8 bits.
        ddi::XlatePtr xlate = ddi::make_xlate(ddi::palette_of_dib(src.info()), ddi::palette_of_dib(dst.info()));
        ddi::BrushPtr brush =
            ddi::make_solid_brush(ddi::palette_value(ddi::palette_of_dib(dst.info()), 0x35A75C), kBrush);
        Object gdi_brush(CreateSolidBrush(kBrush));
        for (int rop3 = 0; rop3 < 256; ++rop3) {
          SCOPED_TRACE(testing::Message() << depth << " bits from " << source_depth << (top_down ? " top-down" : " bottom-up")
                                          << " rop " << std::hex << rop3);
          // New copies for each operation: a blit changes its destination, and the next one must
          // start from the original pixels again.
          Section want(dst), from(src);
          SelectObject(want.dc, gdi_brush);
          // BitBlt takes the operation's index from bits 16 to 23, so 0xCC becomes 0x00CC0000. The
          // low word of named codes such as SRCCOPY is left at zero here.
          ASSERT_TRUE(BitBlt(want.dc, 3, 1, 13, 4, from.dc, 2, 2, static_cast<DWORD>(rop3) << 16));
          // Takes gdi_brush out of the DC before the DC goes at the end of this pass; the brush
          // itself is used again in the next one.
          SelectObject(want.dc, GetStockObject(WHITE_BRUSH));

          EngBitmap got(dst), source(src);
          // The engine takes edges where BitBlt takes sizes, with right and bottom exclusive: 3 +
          // 13 = 16 and 1 + 4 = 5.
          RECTL rect{3, 1, 16, 5};
          POINTL at{2, 2};
          ASSERT_TRUE(EngBitBlt(got.so, source.so, nullptr, nullptr, ddi::get(xlate), &rect, &at, nullptr,
                                ddi::get(brush), nullptr, static_cast<ROP4>(rop3 | (rop3 << 8))));
          // Compares whole buffers, so pixels around the rectangle and the row padding must have
          // stayed as they were, besides the drawn pixels being right.
          ASSERT_EQ(0, std::memcmp(want.bits, got.bits.data(), want.size));
        }
      }
    }
  }
}

// A ROP4 with two different halves takes its low byte where the mask is 1
// and its high byte where it is 0: each pixel equals one of two memory-DC
// blits, chosen by the mask.
TEST(EngBitBlt, MaskChoosesBetweenTheTwoRopsOfARop4) {
  std::mt19937 rng(99);
  // Each pair is the operation for mask 1, then for mask 0. 0xAA keeps the destination, so {0xCC,
  // 0xAA} is a plain masked copy and {0xAA, 0xCC} the same with the mask's sense swapped.
  const std::pair<int, int> rops[] = {{0xCC, 0xAA}, {0xF0, 0x66}, {0x5A, 0x00}, {0xAA, 0xCC}, {0xB8, 0xE2}};
  // Depths of whole bytes per pixel, because the check below picks and compares single pixels by
  // byte address.
  for (WORD depth : {WORD{8}, WORD{24}}) {
    Picture dst(16, 5, depth, false, rng);
    Picture src(16, 5, depth, true, rng);
    Picture mask(16, 5, 1, true, rng);
    ddi::XlatePtr xlate = ddi::make_xlate(ddi::palette_of_dib(src.info()), ddi::palette_of_dib(dst.info()));
    ddi::BrushPtr brush = ddi::make_solid_brush(ddi::palette_value(ddi::palette_of_dib(dst.info()), 0x35A75C), kBrush);
    Object gdi_brush(CreateSolidBrush(kBrush));
    for (auto [fore, back] : rops) {
      SCOPED_TRACE(testing::Message() << depth << " bits fore " << std::hex << fore << " back " << back);
      // The two expected results start from the same destination pixels. Each gets one of the
      // operations over the full area, and the mask later decides which of them a pixel is
      // compared with.
      Section with_fore(dst), with_back(dst), from(src);
      SelectObject(with_fore.dc, gdi_brush);
      SelectObject(with_back.dc, gdi_brush);
      BitBlt(with_fore.dc, 0, 0, 16, 5, from.dc, 0, 0, static_cast<DWORD>(fore) << 16);
      BitBlt(with_back.dc, 0, 0, 16, 5, from.dc, 0, 0, static_cast<DWORD>(back) << 16);
      SelectObject(with_fore.dc, GetStockObject(WHITE_BRUSH));
      SelectObject(with_back.dc, GetStockObject(WHITE_BRUSH));

      EngBitmap got(dst), source(src), m(mask);
      RECTL rect{0, 0, 16, 5};
      POINTL at{0, 0};
      // For {0xCC, 0xAA} the ROP4 is 0xAACC. The same point serves as source origin and mask
      // origin, so source, mask and destination line up pixel for pixel.
      ASSERT_TRUE(EngBitBlt(got.so, source.so, m.so, nullptr, ddi::get(xlate), &rect, &at, &at, ddi::get(brush),
                            nullptr, static_cast<ROP4>(fore | (back << 8))));
      const size_t px = depth / 8;
      for (LONG y = 0; y < 5; ++y) {
        for (LONG x = 0; x < 16; ++x) {
          // y counts rows in memory: the bottom-up destination keeps the
          // picture's last row first; the mask is top-down.
          const LONG picture_row = 4 - y;
          // In a 1-bit row the leftmost pixel is the highest bit: x = 10 lies in byte 1 and is
          // shifted down by 7 - 2 = 5. Memory row y = 0 of the destination looks up mask row 4.
          const bool one = (mask.bits[picture_row * mask.stride + x / 8] >> (7 - x % 8)) & 1;
          const BYTE* want = (one ? with_fore.bits : with_back.bits) + y * dst.stride + x * px;
          ASSERT_EQ(0, std::memcmp(want, got.bits.data() + y * dst.stride + x * px, px)) << x << "," << y;
        }
      }
    }
  }
}

// Each case leaves out one thing its operation needs. The call must fail with
// ERROR_INVALID_PARAMETER, and after all four the bitmap must still hold its first pixels.
TEST(EngBitBlt, RefusesWhatItCannotDraw) {
  std::mt19937 rng(5);
  Picture dst(8, 8, 24, true, rng);
  EngBitmap got(dst);
  RECTL rect{0, 0, 8, 8};
  POINTL at{0, 0};
  struct Case {
    const char* name;
    bool source, rect, brush;
    ROP4 rop;
  };
  const Case cases[] = {{"no rectangle", true, false, true, 0xCCCC},
                        {"source ROP without a source", false, true, true, 0xCCCC},
                        {"pattern ROP without a brush", true, true, false, 0xF0F0},
                        {"two ROPs without a mask", true, true, true, 0xAACC}};
  ddi::BrushPtr brush = ddi::make_solid_brush(0x123456, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the code the previous case set, so that it cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(EngBitBlt(got.so, c.source ? got.so : nullptr, nullptr, nullptr, nullptr, c.rect ? &rect : nullptr,
                           &at, nullptr, c.brush ? ddi::get(brush) : nullptr, nullptr, c.rop));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(0, std::memcmp(got.bits.data(), dst.bits.data(), dst.bits.size()));
}

// Copying within one bitmap reads the source before it is overwritten, in
// both directions of overlap.
TEST(EngCopyBits, OverlappingCopyWithinOneBitmap) {
  for (LONG shift : {2, -2}) {
    SCOPED_TRACE(shift);
    std::vector<BYTE> row(16);
    for (int i = 0; i < 16; ++i) row[i] = static_cast<BYTE>(i + 1);
    HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{16, 1}, 16, BMF_8BPP, BMF_TOPDOWN, row.data()));
    SURFOBJ* so = EngLockSurface(h);
    // With shift 2 the pixels 4 to 11 go to 6 to 13. A plain left-to-right copy would overwrite
    // pixel 6 with 5 and then read that 5 for pixel 8, where 7 belongs; shift -2 overlaps the
    // other way round.
    RECTL rect{4 + shift, 0, 12 + shift, 1};
    POINTL at{4, 0};
    ASSERT_TRUE(EngCopyBits(so, so, nullptr, nullptr, &rect, &at));
    // Every byte started as its index plus one, so source pixel 4 + i was 5 + i before the copy.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(row[4 + shift + i], 5 + i);
    EngUnlockSurface(so);
    EngDeleteSurface(h);
  }
}

// Only the clip's rectangles change.
TEST(EngBitBlt, DrawsInsideTheClipOnly) {
  std::vector<BYTE> bits(8 * 8, 0);
  HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 8}, 8, BMF_8BPP, BMF_TOPDOWN, bits.data()));
  SURFOBJ* so = EngLockSurface(h);
  ddi::ClipPtr clip = ddi::make_clip({RECTL{1, 1, 3, 3}, RECTL{5, 4, 7, 8}});
  ddi::BrushPtr brush = ddi::make_solid_brush(7, 0);
  RECTL rect{0, 0, 8, 8};
  // 0xF0 copies the brush and reads no source, so source, translation and source point may be
  // null. The rectangle covers the bitmap, leaving the clip as the limit.
  ASSERT_TRUE(EngBitBlt(so, nullptr, nullptr, ddi::get(clip), nullptr, &rect, nullptr, nullptr, ddi::get(brush),
                        nullptr, 0xF0F0));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = (x >= 1 && x < 3 && y >= 1 && y < 3) || (x >= 5 && x < 7 && y >= 4);
      EXPECT_EQ(bits[y * 8 + x], inside ? 7 : 0) << x << "," << y;
    }
  EngDeleteSurface(h);
}

// A pattern brush repeats its pattern from the brush origin, translated to
// the destination's values.
TEST(EngBitBlt, PatternBrushTilesFromTheBrushOrigin) {
  // The row width passed below is 2 bytes, so the pattern's rows start at bytes 0 and 2. The top
  // bit of byte 0 is its upper left pixel.
  BYTE pattern_bits[4] = {0x80, 0, 0, 0};  // 2 x 2, 1 bit: only (0, 0) set
  HSURF ph = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{2, 2}, 2, BMF_1BPP, BMF_TOPDOWN, pattern_bits));
  SURFOBJ* pattern = EngLockSurface(ph);
  // Bit 0 stands for black and bit 1 for white, so the set pattern pixel must arrive as three 0xFF
  // bytes in the 24-bit bitmap.
  ddi::PaletteDesc mono{PAL_INDEXED, {0x000000, 0xFFFFFF}};
  ddi::PaletteDesc rgb{PAL_BGR, {}};
  ddi::XlatePtr xlate = ddi::make_xlate(mono, rgb);
  ddi::BrushPtr brush = ddi::make_pattern_brush(nullptr, nullptr, pattern, nullptr, ddi::get(xlate), HS_DDI_MAX);
  std::vector<BYTE> bits(4 * 3 * 4, 0x11);
  HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 4}, 12, BMF_24BPP, BMF_TOPDOWN, bits.data()));
  SURFOBJ* so = EngLockSurface(h);
  RECTL rect{0, 0, 4, 4};
  // Moves the pattern one pixel right: its pixel (0, 0) lands on x = 1 and repeats at x = 3, while
  // x = 0 wraps round to the pattern's second column.
  POINTL origin{1, 0};
  ASSERT_TRUE(EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, ddi::get(brush), &origin,
                        0xF0F0));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Rows with odd y use the pattern's empty row. Black and white have equal channels, so the
      // first byte of each pixel is enough to tell them apart; the 0x11 fill matches neither.
      const BYTE want = (x % 2 == 1 && y % 2 == 0) ? 0xFF : 0x00;
      EXPECT_EQ(bits[y * 12 + x * 3], want) << x << "," << y;
    }
  EXPECT_EQ(BRUSHOBJ_pvGetRbrush(ddi::get(brush)), nullptr);  // no driver to realize it
  EngDeleteSurface(h);
  EngDeleteSurface(ph);
}

// Stretching: whole-pixel enlargement repeats pixels, inverted rectangles
// mirror, shrinking under BLACKONWHITE keeps the AND of the dropped pixels.
TEST(EngStretchBlt, ScalesMirrorsAndCombinesAsTheModeSays) {
  BYTE src_bits[4] = {1, 2, 3, 4};  // 4 x 1, 8 bits
  HSURF sh = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 1}, 4, BMF_8BPP, BMF_TOPDOWN, src_bits));
  SURFOBJ* src = EngLockSurface(sh);
  struct Case {
    const char* name;
    RECTL dest;
    RECTL source;
    ULONG mode;
    // The whole destination row after the call; pixels beyond the target rectangle keep the zero
    // they started with.
    std::vector<BYTE> want;
  };
  // In the mirrored case left is 4 and right is 0, so destination pixel 0 takes source pixel 3,
  // the value 4. Halving merges pixels in pairs: OR gives 1 | 2 = 3 and 3 | 4 = 7, while
  // COLORONCOLOR keeps the first of each pair.
  const Case cases[] = {
      {"double", {0, 0, 8, 1}, {0, 0, 4, 1}, COLORONCOLOR, {1, 1, 2, 2, 3, 3, 4, 4}},
      {"mirrored", {4, 0, 0, 1}, {0, 0, 4, 1}, COLORONCOLOR, {4, 3, 2, 1, 0, 0, 0, 0}},
      {"halved, AND", {0, 0, 2, 1}, {0, 0, 4, 1}, BLACKONWHITE, {1 & 2, 3 & 4, 0, 0, 0, 0, 0, 0}},
      {"halved, OR", {0, 0, 2, 1}, {0, 0, 4, 1}, WHITEONBLACK, {1 | 2, 3 | 4, 0, 0, 0, 0, 0, 0}},
      {"halved, nearest", {0, 0, 2, 1}, {0, 0, 4, 1}, COLORONCOLOR, {1, 3, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> bits(8, 0);
    HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 1}, 8, BMF_8BPP, BMF_TOPDOWN, bits.data()));
    SURFOBJ* so = EngLockSurface(h);
    RECTL dest = c.dest, source = c.source;
    ASSERT_TRUE(EngStretchBlt(so, src, nullptr, nullptr, nullptr, nullptr, nullptr, &dest, &source, nullptr, c.mode));
    EXPECT_EQ(bits, c.want);
    EngDeleteSurface(h);
  }
  EngDeleteSurface(sh);
}

// ---- a device surface -------------------------------------------------------
// A driver that keeps its page in a bitmap of its own and hooks DrvCopyBits.
struct FakeDevice {
  // The members are static because copy_bits is called through a bare function pointer, with no
  // object to carry its state.
  static inline std::vector<BYTE> page;
  static inline SURFOBJ* page_so = nullptr;
  static inline int reads = 0, writes = 0;
  static inline RECTL last_write{};

  // Serves both directions, told apart by the source's type. A device source means the engine
  // wants the page's pixels in a bitmap of its own; otherwise the engine delivers finished pixels
  // for the page. The device surface stands for the page, so page_so replaces it in the call.
  static BOOL copy_bits(SURFOBJ* dst, SURFOBJ* src, CLIPOBJ* pco, XLATEOBJ* xlo, RECTL* rect, POINTL* at) {
    if (src->iType == STYPE_DEVICE) {
      ++reads;
      return EngCopyBits(dst, page_so, nullptr, xlo, rect, at);
    }
    ++writes;
    last_write = *rect;
    return EngCopyBits(page_so, src, pco, xlo, rect, at);
  }
};

TEST(EngBitBlt, DrawsOnADeviceSurfaceThroughTheDriversCopyBits) {
  FakeDevice::page.assign(8 * 3 * 4, 0x40);
  HSURF ph = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{8, 4}, 24, BMF_24BPP, BMF_TOPDOWN, FakeDevice::page.data()));
  FakeDevice::page_so = EngLockSurface(ph);
  // The table stores entry points as the generic PFN; the index says which type to call them by.
  // The cast goes through void* because the two function types are unrelated.
  DRVFN fns[] = {{INDEX_DrvCopyBits, reinterpret_cast<PFN>(reinterpret_cast<void*>(&FakeDevice::copy_bits))}};
  HDEV hdev = ddi::create_device(fns, 1);
  ddi::set_device_pdev(hdev, reinterpret_cast<DHPDEV>(0x1234));
  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{8, 4}, BMF_24BPP);
  // Hooks are flags on the surface, separate from the device's table. HOOK_BITBLT is set although
  // the table holds no DrvBitBlt, and calling EngBitBlt directly still draws through DrvCopyBits.
  ASSERT_TRUE(EngAssociateSurface(device, hdev, HOOK_BITBLT | HOOK_COPYBITS));
  EXPECT_EQ(ddi::surface_hooks(device), HOOK_BITBLT | HOOK_COPYBITS);
  SURFOBJ* so = EngLockSurface(device);
  EXPECT_EQ(so->iType, STYPE_DEVICE);
  EXPECT_EQ(so->dhpdev, reinterpret_cast<DHPDEV>(0x1234));

  // Inverting reads the device's pixels first; a pattern copy does not.
  ddi::ClipPtr clip = ddi::make_clip({RECTL{2, 1, 6, 3}});
  RECTL rect{0, 0, 8, 4};
  // 0x55 inverts the destination and uses neither source nor brush. The engine has to fetch the
  // old pixels through the driver, change them and send them back: one read and one write for the
  // single clip rectangle.
  ASSERT_TRUE(EngBitBlt(so, nullptr, nullptr, ddi::get(clip), nullptr, &rect, nullptr, nullptr, nullptr, nullptr,
                        0x5555));
  EXPECT_EQ(FakeDevice::reads, 1);
  EXPECT_EQ(FakeDevice::writes, 1);
  // The driver was handed the clip's extent, 2 to 6, although the call asked for 0 to 8.
  EXPECT_EQ(FakeDevice::last_write.left, 2);
  EXPECT_EQ(FakeDevice::last_write.right, 6);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
      // Inverting 0x40 gives 0xBF. A page row is 8 * 3 = 24 bytes.
      EXPECT_EQ(FakeDevice::page[y * 24 + x * 3], inside ? 0xBF : 0x40) << x << "," << y;
    }
  ddi::BrushPtr brush = ddi::make_solid_brush(0x000000, 0);
  ASSERT_TRUE(EngBitBlt(so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, ddi::get(brush), nullptr,
                        0xF0F0));
  // Still the one read from the inversion: a pattern copy does not depend on what was on the page.
  EXPECT_EQ(FakeDevice::reads, 1);
  EXPECT_EQ(FakeDevice::page[3 * 24 + 7 * 3], 0);

  // A device without DrvCopyBits cannot be drawn on by the engine.
  HDEV bare = ddi::create_device(nullptr, 0);
  HSURF other = EngCreateDeviceSurface(nullptr, SIZEL{8, 4}, BMF_24BPP);
  ASSERT_TRUE(EngAssociateSurface(other, bare, 0));
  SetLastError(0);
  EXPECT_FALSE(EngBitBlt(EngLockSurface(other), nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr,
                         ddi::get(brush), nullptr, 0xF0F0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Surfaces are deleted before the devices they were associated with.
  EngDeleteSurface(other);
  EngDeleteSurface(device);
  EngDeleteSurface(ph);
  ddi::delete_device(bare);
  ddi::delete_device(hdev);
}

TEST(EngCreateBitmap, RowsLieAsTheFlagsSay) {
  struct Case {
    const char* name;
    ULONG format;
    LONG width;
    FLONG flags;
    LONG stride;  // the lDelta expected
  };
  // Strides are rounded up to 4 bytes: 9 pixels at 4 bits need 5 bytes and take 8, and 3 pixels at
  // 24 bits need 9 and take 12. Without BMF_TOPDOWN the sign is negative, as the next row down
  // lies lower in memory.
  const Case cases[] = {{"1 bit bottom-up", BMF_1BPP, 9, 0, -4},   {"4 bits top-down", BMF_4BPP, 9, BMF_TOPDOWN, 8},
                        {"8 bits", BMF_8BPP, 5, 0, -8},            {"16 bits", BMF_16BPP, 3, BMF_TOPDOWN, 8},
                        {"24 bits", BMF_24BPP, 3, 0, -12},         {"32 bits", BMF_32BPP, 3, BMF_TOPDOWN, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A zero row width and null bits leave the stride and the pixel memory to the engine.
    HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{c.width, 3}, 0, c.format, c.flags, nullptr));
    ASSERT_NE(h, nullptr);
    SURFOBJ* so = EngLockSurface(h);
    EXPECT_EQ(so->lDelta, c.stride);
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    EXPECT_EQ(so->cjBits, static_cast<ULONG>(3 * std::abs(c.stride)));
    auto* first = static_cast<BYTE*>(so->pvBits);
    // pvBits is the lowest address and pvScan0 the picture's top row. Bottom-up with a stride of
    // -4, the top of three rows is the last in memory, at first + 8.
    EXPECT_EQ(static_cast<BYTE*>(so->pvScan0), c.stride > 0 ? first : first + 2 * -c.stride);
    EXPECT_EQ(static_cast<BYTE*>(so->pvScan0)[0], 0);
    EXPECT_TRUE(EngDeleteSurface(h));
    EXPECT_EQ(EngLockSurface(h), nullptr);  // gone
  }
  SetLastError(0);
  EXPECT_EQ(EngCreateBitmap(SIZEL{0, 3}, 0, BMF_8BPP, 0, nullptr), nullptr);
  EXPECT_EQ(EngCreateBitmap(SIZEL{3, 3}, 0, BMF_JPEG, 0, nullptr), nullptr);
  BYTE small[4];
  EXPECT_EQ(EngCreateBitmap(SIZEL{3, 1}, 2, BMF_8BPP, 0, small), nullptr);  // a row needs 3 bytes
  // 65536 * 4 bytes times 65536 rows is 2^34, more than the 32-bit cjBits can hold; computed in 32
  // bits the size would wrap to 0.
  EXPECT_EQ(EngCreateBitmap(SIZEL{65536, 65536}, 0, BMF_32BPP, 0, nullptr), nullptr);
  EXPECT_FALSE(EngDeleteSurface(reinterpret_cast<HSURF>(0x99)));
}

TEST(EngEraseSurface, FillsTheRectangleInsideTheBitmap) {
  std::vector<BYTE> bits(4 * 4 * 2, 0);
  HSURF h = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 4}, 8, BMF_16BPP, 0, bits.data()));
  SURFOBJ* so = EngLockSurface(h);
  // Reaches past the 4 x 4 bitmap on purpose: the fill has to stop at column and row 4 instead of
  // running on to 9.
  RECTL rect{2, 2, 9, 9};
  ASSERT_TRUE(EngEraseSurface(so, &rect, 0xFFFFFFFF));
  // Bottom-up: the picture's row 2 is the second row in memory.
  for (int mem_row = 0; mem_row < 4; ++mem_row)
    for (int x = 0; x < 4; ++x) {
      // Picture rows 2 and 3 lie in memory rows 1 and 0.
      const bool inside = mem_row <= 1 && x >= 2;
      EXPECT_EQ(bits[mem_row * 8 + x * 2], inside ? 0xFF : 0) << mem_row << "," << x;
    }
  EngDeleteSurface(h);
}

}  // namespace
