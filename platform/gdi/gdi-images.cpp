// Pictures from resource modules: LoadBitmap (a packed DIB becomes a
// bitmap of the screen's format), LoadIcon and LoadImage (the icon of a
// group that best fits the size asked for, scaled to it). A resource is
// outside input: every size it claims is checked against the resource's
// own size before its bytes are read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "gdi/gdi-dib-format.h"
#include "gdi/gdi-objects.h"
#include "win/errors.h"
#include "win/gdi.h"
#include "win/modules.h"
#include "win/text.h"

using namespace kemaro::platform::gdi;

namespace {

struct ResourceBytes {
  const BYTE* data = nullptr;
  DWORD size = 0;
};

bool find(HINSTANCE module, LPCWSTR name, LPCWSTR type, ResourceBytes& out) {
  HRSRC info = FindResourceW(module, name, type);
  if (!info) return false;
  HGLOBAL loaded = LoadResource(module, info);
  out.data = static_cast<const BYTE*>(LockResource(loaded));
  out.size = SizeofResource(module, info);
  if (!out.data) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

// A packed DIB held in a buffer of `size` bytes: its header, colour table
// and `rows` rows of pixels must all lie inside.
struct PackedPicture {
  std::vector<BYTE> header;  // the header and colour table, aligned
  DibLayout layout;
  const BYTE* bits = nullptr;
  size_t bits_size = 0;
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(header.data()); }
};

bool read_packed(const BYTE* data, size_t size, bool icon, PackedPicture& out) {
  DWORD header_size = 0;
  if (size < sizeof(DWORD)) return false;
  std::memcpy(&header_size, data, sizeof header_size);
  if (header_size != sizeof(BITMAPCOREHEADER) && (header_size < sizeof(BITMAPINFOHEADER) || header_size > 124))
    return false;
  if (header_size > size) return false;
  // Room for the largest colour table, zeroed, so the parser never reads
  // past the copy.
  out.header.assign(header_size + 256 * sizeof(RGBQUAD) + 3 * sizeof(DWORD), 0);
  std::memcpy(out.header.data(), data, std::min<size_t>(size, out.header.size()));
  if (icon) {
    // An icon image's header counts the colour rows and the mask rows.
    if (header_size == sizeof(BITMAPCOREHEADER)) {
      BITMAPCOREHEADER core;
      std::memcpy(&core, out.header.data(), sizeof core);
      core.bcHeight = static_cast<WORD>(core.bcHeight / 2);
      std::memcpy(out.header.data(), &core, sizeof core);
    } else {
      auto* h = reinterpret_cast<BITMAPINFOHEADER*>(out.header.data());
      h->biHeight /= 2;
      h->biSizeImage = 0;
    }
  }
  if (!parse_dib(out.info(), out.layout)) return false;
  const DibLayout& l = out.layout;
  const size_t entry = l.core ? 3 : 4;
  const size_t masks = l.compression == BI_BITFIELDS && header_size == sizeof(BITMAPINFOHEADER) ? 12 : 0;
  const uint64_t table_end = uint64_t{header_size} + masks + uint64_t{l.colour_count} * entry;
  const uint64_t image = l.image_bytes;
  const uint64_t mask = icon ? uint64_t{((static_cast<uint32_t>(l.width) + 31) / 32) * 4} * l.height : 0;
  if (table_end > size || image > size - table_end || mask > size - table_end - image) return false;
  out.bits = data + table_end;
  out.bits_size = static_cast<size_t>(image);
  return true;
}

struct Dc {
  HDC h;
  explicit Dc(HDC dc) : h(dc) {}
  ~Dc() {
    if (h) DeleteDC(h);
  }
};

// A copy of `source` at cx x cy (colour or monochrome as the source is).
HBITMAP scaled(HBITMAP source, int width, int height, int cx, int cy, bool mono) {
  if (cx == width && cy == height) return source;
  Dc screen(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  HBITMAP result = mono ? CreateBitmap(cx, cy, 1, 1, nullptr) : CreateCompatibleBitmap(screen.h, cx, cy);
  if (!result) return source;
  Dc from(CreateCompatibleDC(nullptr)), to(CreateCompatibleDC(nullptr));
  HGDIOBJ old_from = SelectObject(from.h, source), old_to = SelectObject(to.h, result);
  SetStretchBltMode(to.h, COLORONCOLOR);
  StretchBlt(to.h, 0, 0, cx, cy, from.h, 0, 0, width, height, SRCCOPY);
  SelectObject(from.h, old_from);
  SelectObject(to.h, old_to);
  DeleteObject(source);
  return result;
}

HBITMAP bitmap_from(const PackedPicture& picture, bool dib_section) {
  Dc screen(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr));
  if (dib_section) {
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(screen.h, picture.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (b && bits) std::memcpy(bits, picture.bits, picture.bits_size);
    return b;
  }
  // A device-dependent bitmap of the screen's format.
  return CreateDIBitmap(screen.h, &picture.info()->bmiHeader, CBM_INIT, picture.bits, picture.info(), DIB_RGB_COLORS);
}

HBITMAP load_bitmap(HINSTANCE module, LPCWSTR name, int cx, int cy, UINT flags) {
  ResourceBytes res;
  if (!find(module, name, RT_BITMAP, res)) return nullptr;
  PackedPicture picture;
  if (!read_packed(res.data, res.size, false, picture)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  HBITMAP b = bitmap_from(picture, (flags & LR_CREATEDIBSECTION) != 0);
  if (!b || (flags & LR_CREATEDIBSECTION)) return b;
  const int w = picture.layout.width, h = picture.layout.height;
  return scaled(b, w, h, cx > 0 ? cx : w, cy > 0 ? cy : h, false);
}

HICON load_icon(HINSTANCE module, LPCWSTR name, int cx, int cy, UINT flags) {
  ResourceBytes group;
  if (!find(module, name, RT_GROUP_ICON, group)) return nullptr;
  GRPICONDIR dir;
  if (group.size < sizeof dir) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::memcpy(&dir, group.data, sizeof dir);
  const size_t count = std::min<size_t>(dir.idCount, (group.size - sizeof dir) / sizeof(GRPICONDIRENTRY));
  if (count == 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<GRPICONDIRENTRY> entries(count);
  std::memcpy(entries.data(), group.data + sizeof dir, count * sizeof(GRPICONDIRENTRY));
  auto side = [](BYTE v) { return v == 0 ? 256 : static_cast<int>(v); };
  // No size asked: the default icon size with LR_DEFAULTSIZE, else the
  // first image's own size.
  if (cx == 0) cx = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : side(entries[0].bWidth);
  if (cy == 0) cy = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : side(entries[0].bHeight);
  // The nearest size, then the most colours.
  const GRPICONDIRENTRY* best = &entries[0];
  long best_score = std::numeric_limits<long>::max();
  for (const auto& e : entries) {
    const long score = (std::labs(side(e.bWidth) - cx) + std::labs(side(e.bHeight) - cy)) * 64 - e.wBitCount;
    if (score < best_score) {
      best_score = score;
      best = &e;
    }
  }
  ResourceBytes image;
  if (!find(module, MAKEINTRESOURCEW(best->nId), RT_ICON, image)) return nullptr;
  PackedPicture picture;
  if (!read_packed(image.data, image.size, true, picture)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const int w = picture.layout.width, h = picture.layout.height;
  HBITMAP colour = bitmap_from(picture, false);
  // The AND mask follows the colour rows, bottom-up, rows DWORD-aligned;
  // a device-dependent bitmap keeps rows top-down, WORD-aligned.
  const size_t source_stride = ((static_cast<size_t>(w) + 31) / 32) * 4, stride = ((static_cast<size_t>(w) + 15) / 16) * 2;
  std::vector<BYTE> and_bits(stride * h);
  const BYTE* mask = picture.bits + picture.bits_size;
  for (int y = 0; y < h; ++y) {
    const int from = picture.layout.top_down ? y : h - 1 - y;
    std::memcpy(and_bits.data() + stride * y, mask + source_stride * from, stride);
  }
  HBITMAP and_mask = CreateBitmap(w, h, 1, 1, and_bits.data());
  if (!colour || !and_mask) {
    if (colour) DeleteObject(colour);
    if (and_mask) DeleteObject(and_mask);
    return nullptr;
  }
  colour = scaled(colour, w, h, cx, cy, false);
  and_mask = scaled(and_mask, w, h, cx, cy, true);
  ICONINFO info{TRUE, 0, 0, and_mask, colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(and_mask);
  return icon;
}

std::u16string widen_name(LPCSTR name, LPCWSTR& out) {
  // An ordinal stays an ordinal.
  if (reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF) {
    out = reinterpret_cast<LPCWSTR>(name);
    return {};
  }
  const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  std::u16string w(n > 0 ? static_cast<size_t>(n) : 1, u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, name, -1, reinterpret_cast<LPWSTR>(w.data()), n);
  out = nullptr;
  return w;
}

}  // namespace

HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  if (fuLoad & LR_LOADFROMFILE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (type) {
    case IMAGE_BITMAP: return load_bitmap(hInst, name, cx, cy, fuLoad);
    case IMAGE_ICON: return load_icon(hInst, name, cx, cy, fuLoad);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  LPCWSTR wide = nullptr;
  std::u16string text = widen_name(name, wide);
  return LoadImageW(hInst, wide ? wide : reinterpret_cast<LPCWSTR>(text.c_str()), type, cx, cy, fuLoad);
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
  return static_cast<HBITMAP>(LoadImageA(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  return static_cast<HICON>(LoadImageA(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}
