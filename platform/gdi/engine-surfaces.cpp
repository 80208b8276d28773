// Devices, surfaces and palettes of the engine: the handle tables behind
// HDEV, HSURF and the engine's HPALETTEs, and the register of live objects.
#include <cstring>
#include <map>
#include <new>

#include "gdi/ddi-engine.h"

namespace kemaro::platform::ddi {
namespace {

// The largest pixel store the engine makes for one bitmap.
constexpr uint64_t kMaxBitmapBytes = 1ull << 30;

// The driver's function table is copied in here by create_device, while pdev stays null until
// set_device_pdev delivers it.
struct Device {
  std::vector<DRVFN> functions;
  DHPDEV pdev = nullptr;
};

// Every map here is guarded by engine_mutex. Devices, surfaces and palettes draw their handles
// from the one counter, so a surface's handle value is never also a key in the device or palette
// map.
struct Tables {
  // Handle values start high and never repeat, so that a stale handle
  // finds nothing.
  uintptr_t next_handle = 0x7E000010;
  std::map<uintptr_t, Device> devices;
  std::map<uintptr_t, std::unique_ptr<Surface>> surfaces;
  std::map<uintptr_t, PaletteDesc> palettes;
  std::unordered_map<const void*, ObjectKind> objects;
  ULONG next_uniq = 1;

  uintptr_t take_handle() {
    const uintptr_t h = next_handle;
    next_handle += 4;
    return h;
  }
};

// The tables are allocated once and never deleted, so they can still be used while other static
// objects are being destroyed at exit.
Tables& tables() {
  static Tables* t = new Tables();
  return *t;
}

uintptr_t key(const void* h) { return reinterpret_cast<uintptr_t>(h); }

// Call with engine_mutex held. The pointer stays good until the surface's entry is erased: the map
// holds a unique_ptr, so adding or removing other surfaces doesn't move this one.
Surface* find_surface(HSURF hsurf) {
  auto& t = tables();
  auto it = t.surfaces.find(key(hsurf));
  return it == t.surfaces.end() ? nullptr : it->second.get();
}

// Call with engine_mutex held; enter_object locks it a second time, which the recursive mutex
// permits. Moving the unique_ptr into the map leaves the Surface where it is on the heap, so the
// address registered just before stays right.
HSURF enter_surface(std::unique_ptr<Surface> surface) {
  auto& t = tables();
  const uintptr_t h = t.take_handle();
  surface->so.hsurf = reinterpret_cast<HSURF>(h);
  surface->so.iUniq = t.next_uniq++;
  enter_object(&surface->so, ObjectKind::surface);
  t.surfaces.emplace(h, std::move(surface));
  return reinterpret_cast<HSURF>(h);
}

// Shifts the mask down until its lowest set bit is bit 0, so 0x7C00 gives 0x1F. A zero mask gives
// 0, and a mask with a gap keeps it: 0x0500 gives 5.
uint32_t channel_max(FLONG mask) {
  while (mask && !(mask & 1)) mask >>= 1;
  return mask;
}

}  // namespace

std::recursive_mutex& engine_mutex() {
  static std::recursive_mutex* m = new std::recursive_mutex();
  return *m;
}

// Entering an address again replaces its kind.
void enter_object(const void* record, ObjectKind kind) {
  EngineLock lock(engine_mutex());
  tables().objects[record] = kind;
}

void leave_object(const void* record) {
  EngineLock lock(engine_mutex());
  tables().objects.erase(record);
}

// Only the address is compared and the record is never read, so a pointer to freed or foreign
// memory can be asked about. A record entered under another kind answers false.
bool is_object(const void* record, ObjectKind kind) {
  EngineLock lock(engine_mutex());
  auto& objects = tables().objects;
  auto it = objects.find(record);
  return it != objects.end() && it->second == kind;
}

// ---- devices ----------------------------------------------------------------
HDEV create_device(const DRVFN* functions, ULONG count) {
  EngineLock lock(engine_mutex());
  Device device;
  if (functions) device.functions.assign(functions, functions + count);
  auto& t = tables();
  const uintptr_t h = t.take_handle();
  t.devices.emplace(h, std::move(device));
  return reinterpret_cast<HDEV>(h);
}

// EngAssociateSurface copies the pdev into the surface, so surfaces associated before this call
// hold the earlier value; the loop brings them up to date. An unknown device is ignored.
void set_device_pdev(HDEV hdev, DHPDEV dhpdev) {
  EngineLock lock(engine_mutex());
  auto& t = tables();
  auto it = t.devices.find(key(hdev));
  if (it == t.devices.end()) return;
  it->second.pdev = dhpdev;
  for (auto& [h, surface] : t.surfaces)
    if (surface->so.hdev == hdev) surface->so.dhpdev = dhpdev;
}

DHPDEV device_pdev(HDEV hdev) {
  EngineLock lock(engine_mutex());
  auto it = tables().devices.find(key(hdev));
  return it == tables().devices.end() ? nullptr : it->second.pdev;
}

// Null means either an unknown device or a function the driver did not list. If an index is listed
// twice, the first entry wins.
PFN device_function(HDEV hdev, ULONG index) {
  EngineLock lock(engine_mutex());
  auto it = tables().devices.find(key(hdev));
  if (it == tables().devices.end()) return nullptr;
  for (const DRVFN& fn : it->second.functions)
    if (fn.iFunc == index) return fn.pfn;
  return nullptr;
}

// Surfaces associated with the device keep its handle value. As values are not reused, device_pdev
// and device_function then answer null for it.
void delete_device(HDEV hdev) {
  EngineLock lock(engine_mutex());
  tables().devices.erase(key(hdev));
}

FLONG surface_hooks(HSURF hsurf) {
  EngineLock lock(engine_mutex());
  Surface* s = find_surface(hsurf);
  return s ? s->hooks : 0;
}

HDEV surface_device(HSURF hsurf) {
  EngineLock lock(engine_mutex());
  Surface* s = find_surface(hsurf);
  return s ? s->so.hdev : nullptr;
}

Surface* surface_of(SURFOBJ* pso) { return object_of<Surface>(pso, ObjectKind::surface); }

// 0 marks a format without a fixed pixel size, and EngCreateBitmap refuses such formats on that
// answer.
WORD format_bpp(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

ULONG format_of_bpp(WORD bpp) {
  switch (bpp) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    default: return 0;
  }
}

// ---- palettes ------------------------------------------------------------------
gdi::PixelFormat pixel_format(const PaletteDesc& palette) {
  gdi::PixelFormat f;
  switch (palette.mode) {
    case PAL_INDEXED:
      f.bpp = 8;
      // Entries keep red in the low byte while RGBQUAD begins with blue, so the bytes are taken
      // from the top down: 0x000080FF becomes blue 0, green 0x80, red 0xFF.
      for (ULONG e : palette.entries)
        f.colours.push_back(RGBQUAD{static_cast<BYTE>(e >> 16), static_cast<BYTE>(e >> 8), static_cast<BYTE>(e), 0});
      break;
    case PAL_BITFIELDS:
      f.bpp = 32;
      f.masks[0] = palette.red;
      f.masks[1] = palette.green;
      f.masks[2] = palette.blue;
      break;
    case PAL_RGB:
      f.bpp = 32;
      f.masks[0] = 0x000000FF;
      f.masks[1] = 0x0000FF00;
      f.masks[2] = 0x00FF0000;
      break;
    default:  // PAL_BGR
      f.bpp = 24;
      break;
  }
  return f;
}

// Only the fields the mode uses are compared. For indexed palettes the number and order of the
// entries count too; for the modes without masks or entries the mode alone decides.
bool same_palette(const PaletteDesc& a, const PaletteDesc& b) {
  if (a.mode != b.mode) return false;
  if (a.mode == PAL_INDEXED) return a.entries == b.entries;
  if (a.mode == PAL_BITFIELDS) return a.red == b.red && a.green == b.green && a.blue == b.blue;
  return true;
}

// An indexed entry has red and blue swapped to give 0xRRGGBB: 0x000080FF, with red 0xFF and green
// 0x80, comes back as 0xFF8000. An index past the table gives 0, black.
uint32_t palette_colour(const PaletteDesc& palette, ULONG value) {
  if (palette.mode == PAL_INDEXED) {
    if (value >= palette.entries.size()) return 0;
    const ULONG e = palette.entries[value];
    return ((e & 0xFF) << 16) | (e & 0xFF00) | ((e >> 16) & 0xFF);
  }
  return gdi::native_to_rgb(pixel_format(palette), value);
}

// For an indexed palette each call builds the whole colour table again in pixel_format, so the
// cost grows with the number of entries; keep that in mind before calling it per pixel.
ULONG palette_value(const PaletteDesc& palette, uint32_t rgb) {
  return gdi::rgb_to_native(pixel_format(palette), rgb & 0xFFFFFF);
}

PaletteDesc palette_of_format(ULONG bitmap_format) {
  PaletteDesc p;
  auto indexed = [&](const std::vector<RGBQUAD>& table) {
    p.mode = PAL_INDEXED;
    for (const RGBQUAD& q : table)
      p.entries.push_back(q.rgbRed | (q.rgbGreen << 8) | (static_cast<ULONG>(q.rgbBlue) << 16));
  };
  switch (bitmap_format) {
    case BMF_1BPP: indexed(gdi::mono_table()); break;
    case BMF_4BPP: indexed(gdi::vga_table()); break;
    case BMF_8BPP: indexed(gdi::default_256_table()); break;
    // Five bits a channel: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4.
    case BMF_16BPP:
      p.mode = PAL_BITFIELDS;
      p.red = 0x7C00;
      p.green = 0x03E0;
      p.blue = 0x001F;
      break;
    default: p.mode = PAL_BGR; break;
  }
  return p;
}

// The colour table or masks are read from the memory behind the header, with no length to check
// against, so info must point at a complete DIB header and table. Null gives a default
// PaletteDesc.
PaletteDesc palette_of_dib(const BITMAPINFO* info) {
  PaletteDesc p;
  if (!info) return p;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // The core header has to be told apart first, because its fields are narrower and lie at other
  // offsets. Its table is made of three-byte entries and has no count, so it is taken as full: 4
  // bits mean 16 entries.
  if (h.biSize == sizeof(BITMAPCOREHEADER)) {
    const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(info);
    if (core->bcBitCount > 8) return palette_of_format(format_of_bpp(core->bcBitCount));
    p.mode = PAL_INDEXED;
    const auto* t = reinterpret_cast<const RGBTRIPLE*>(reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPCOREHEADER));
    for (UINT i = 0; i < (1u << core->bcBitCount); ++i)
      p.entries.push_back(t[i].rgbtRed | (t[i].rgbtGreen << 8) | (static_cast<ULONG>(t[i].rgbtBlue) << 16));
    return p;
  }
  if (h.biBitCount <= 8) {
    p.mode = PAL_INDEXED;
    // A count of 0 stands for the full table, and a larger count is cut to what the depth can
    // address: at 8 bits, 0 and 300 both give 256, while 20 gives 20.
    const UINT n = h.biClrUsed ? std::min<UINT>(h.biClrUsed, 1u << h.biBitCount) : (1u << h.biBitCount);
    const auto* t = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
    for (UINT i = 0; i < n; ++i)
      p.entries.push_back(t[i].rgbRed | (t[i].rgbGreen << 8) | (static_cast<ULONG>(t[i].rgbBlue) << 16));
    return p;
  }
  if (h.biCompression == BI_BITFIELDS) {
    const auto* masks = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
    p.mode = PAL_BITFIELDS;
    // Headers of 52 bytes or more hold the masks inside themselves at offset 40, so stepping over
    // biSize would miss them. With a 40-byte header they follow it, which is the same offset.
    if (h.biSize >= 52) masks = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(info) + 40);
    p.red = masks[0];
    p.green = masks[1];
    p.blue = masks[2];
    return p;
  }
  return palette_of_format(format_of_bpp(h.biBitCount));
}

// Hands out a copy, so the caller can go on using it after the lock is released even if the
// palette is deleted. On failure out is left as it was.
bool palette_of(HPALETTE hpal, PaletteDesc& out) {
  EngineLock lock(engine_mutex());
  auto it = tables().palettes.find(key(hpal));
  if (it == tables().palettes.end()) return false;
  out = it->second;
  return true;
}

}  // namespace kemaro::platform::ddi

using namespace kemaro::platform::ddi;

HSURF APIENTRY EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (sizl.cx <= 0 || sizl.cy <= 0 || (iFormatCompat < BMF_1BPP || iFormatCompat > BMF_PNG)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EngineLock lock(engine_mutex());
  auto surface = std::make_unique<Surface>();
  surface->so.dhsurf = dhsurf;
  surface->so.sizlBitmap = sizl;
  surface->so.iBitmapFormat = iFormatCompat;
  surface->so.iType = STYPE_DEVICE;
  return enter_surface(std::move(surface));
}

HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  const WORD bpp = format_bpp(iFormat);
  if (sizl.cx <= 0 || sizl.cy <= 0 || bpp == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // tight is the bytes a row really needs, aligned the same rounded up to a DWORD. Ten pixels at
  // 24 bits are 240 bits: 30 bytes tight, 32 aligned.
  const uint64_t tight = (static_cast<uint64_t>(sizl.cx) * bpp + 7) / 8;
  const uint64_t aligned = (static_cast<uint64_t>(sizl.cx) * bpp + 31) / 32 * 4;
  uint64_t stride = aligned;
  // Widened before the sign is changed, since negating the lowest LONG would overflow in 32 bits.
  const uint64_t asked = lWidth < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(lWidth)) : lWidth;
  if (pvBits) {
    // Caller's memory: its rows are lWidth bytes apart and must hold a row.
    if (asked < tight) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    stride = asked;
  } else if (asked >= tight) {
    // For the engine's own store a wider row is honoured, but an lWidth of 0 or one too small for
    // a row is passed over and the aligned stride stays.
    stride = asked;
  }
  const uint64_t bytes = stride * static_cast<uint64_t>(sizl.cy);
  // The stride is checked as well as the total because it must fit, with either sign, in lDelta.
  if (bytes > kMaxBitmapBytes || stride > 0x7FFFFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto surface = std::make_unique<Surface>();
  BYTE* bits = static_cast<BYTE*>(pvBits);
  if (!bits) {
    // Only memory made here goes into own. With the caller's pvBits it stays empty, so deleting
    // the surface leaves those bits alone.
    surface->own.reset(new (std::nothrow) BYTE[bytes]);
    if (!surface->own) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    std::memset(surface->own.get(), 0, bytes);
    bits = surface->own.get();
  }
  const bool top_down = (fl & BMF_TOPDOWN) != 0;
  SURFOBJ& so = surface->so;
  so.sizlBitmap = sizl;
  so.cjBits = static_cast<ULONG>(bytes);
  so.pvBits = bits;
  // pvScan0 is the top row of the picture and lDelta the step to the next one down. Bottom-up with
  // a stride of 32 and 4 rows, it is bits + 96 with a step of -32, while pvBits stays the lowest
  // address.
  so.pvScan0 = top_down ? bits : bits + stride * (sizl.cy - 1);
  so.lDelta = top_down ? static_cast<LONG>(stride) : -static_cast<LONG>(stride);
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE | BMF_USERMEM));
  // Locked only now, so that allocating and clearing a large store doesn't hold up other threads.
  EngineLock lock(engine_mutex());
  return reinterpret_cast<HBITMAP>(enter_surface(std::move(surface)));
}

BOOL APIENTRY EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  EngineLock lock(engine_mutex());
  Surface* s = find_surface(hsurf);
  auto& t = tables();
  auto device = t.devices.find(key(hdev));
  if (!s || device == t.devices.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  s->so.hdev = hdev;
  s->so.dhpdev = device->second.pdev;
  s->hooks = flHooks & HOOK_FLAGS;
  return TRUE;
}

BOOL APIENTRY EngDeleteSurface(HSURF hsurf) {
  EngineLock lock(engine_mutex());
  auto& t = tables();
  auto it = t.surfaces.find(key(hsurf));
  if (it == t.surfaces.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Must come before the erase, which frees the surface whose address is passed. Otherwise
  // is_object would go on accepting that address.
  leave_object(&it->second->so);
  t.surfaces.erase(it);
  return TRUE;
}

// Returns the table's own record without counting locks, so the pointer lasts until
// EngDeleteSurface and EngUnlockSurface has nothing to undo.
SURFOBJ* APIENTRY EngLockSurface(HSURF hsurf) {
  EngineLock lock(engine_mutex());
  Surface* s = find_surface(hsurf);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &s->so;
}

VOID APIENTRY EngUnlockSurface(SURFOBJ*) {}

BOOL APIENTRY EngMarkBandingSurface(HSURF hsurf) {
  EngineLock lock(engine_mutex());
  return find_surface(hsurf) ? TRUE : FALSE;
}

HPALETTE APIENTRY EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                   FLONG flBlue) {
  PaletteDesc p;
  p.mode = iMode;
  switch (iMode) {
    case PAL_INDEXED:
      if (cColors == 0 || cColors > 65536 || !pulColors) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      p.entries.reserve(cColors);
      // The top byte is dropped, so same_palette compares colours alone.
      for (ULONG i = 0; i < cColors; ++i) p.entries.push_back(pulColors[i] & 0xFFFFFF);
      break;
    case PAL_BITFIELDS: {
      // Each mask one run of bits, none overlapping another.
      const FLONG masks[3] = {flRed, flGreen, flBlue};
      for (FLONG m : masks) {
        const uint32_t run = channel_max(m);
        // A single run plus one shares no bit with itself: 0x1F & 0x20 is 0. A mask with a gap
        // fails: 5 & 6 is 4.
        if (!m || (run & (run + 1)) != 0) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return nullptr;
        }
      }
      if ((flRed & flGreen) || (flRed & flBlue) || (flGreen & flBlue)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      p.red = flRed;
      p.green = flGreen;
      p.blue = flBlue;
      break;
    }
    case PAL_RGB:
    case PAL_BGR:
    case PAL_CMYK:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  EngineLock lock(engine_mutex());
  auto& t = tables();
  const uintptr_t h = t.take_handle();
  t.palettes.emplace(h, std::move(p));
  return reinterpret_cast<HPALETTE>(h);
}

BOOL APIENTRY EngDeletePalette(HPALETTE hpal) {
  EngineLock lock(engine_mutex());
  if (tables().palettes.erase(key(hpal)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// A null pulColors asks for the count. Masks are given all three or not at all, whereas a short
// buffer gets as many entries as fit. Modes without either return 0 but still report the mode.
ULONG APIENTRY EngQueryPalette(HPALETTE hpal, ULONG* piMode, ULONG cColors, ULONG* pulColors) {
  PaletteDesc p;
  if (!palette_of(hpal, p)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (piMode) *piMode = p.mode;
  if (p.mode == PAL_BITFIELDS) {
    if (pulColors && cColors >= 3) {
      pulColors[0] = p.red;
      pulColors[1] = p.green;
      pulColors[2] = p.blue;
      return 3;
    }
    return pulColors ? 0 : 3;
  }
  if (!pulColors) return static_cast<ULONG>(p.entries.size());
  const ULONG n = std::min<ULONG>(cColors, static_cast<ULONG>(p.entries.size()));
  for (ULONG i = 0; i < n; ++i) pulColors[i] = p.entries[i];
  return n;
}
