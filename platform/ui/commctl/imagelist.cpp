// Image lists: rows of equally sized images, each with an optional mask,
// drawn into any DC. The pictures are copied in when added (the caller
// keeps its bitmaps), so a list holds no GDI objects of its own. Handles
// are checked against the lists alive, so a destroyed or forged handle
// fails instead of reaching freed memory.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "ui/commctl/commctl-internal.h"

// Pixels come in through GetPixel and go out through SetPixel, so drawing here is per-pixel
// copying. An added bitmap is read into BitmapPixels, add_strip cuts that into Image entries of
// the list's cx by cy, and draw later writes one entry to the target DC. Functions taking an
// existing list, apart from ImageList_Destroy, first pass the handle through valid(), which looks
// it up in the set that ImageList_Create fills and ImageList_Destroy takes from. An Image holds cx
// * cy entries and draw indexes them with the list's current cx, so the size and the stored images
// must change together.
struct _IMAGELIST {
  int cx = 0, cy = 0;
  UINT flags = 0;
  int grow = 4;
  // With CLR_NONE the target's own pixels stay where an image is clear.
  COLORREF bk = CLR_NONE;
  struct Image {
    std::vector<COLORREF> pixels;  // cx * cy, rows top down
    std::vector<uint8_t> clear;    // 1 where the mask lets the background show
  };
  std::vector<Image> images;
};

namespace {

std::mutex& lists_lock() {
  static std::mutex m;
  return m;
}
// Allocated once and not freed, so no static destructor takes the set away from code still running
// at exit.
std::set<HIMAGELIST>& lists() {
  static auto* s = new std::set<HIMAGELIST>;
  return *s;
}

// The list behind a handle, or null (checked under the lock: a list is
// only ever used by its thread of windows, so the pointer stays valid).
HIMAGELIST valid(HIMAGELIST h) {
  std::lock_guard guard(lists_lock());
  return lists().count(h) ? h : nullptr;
}

// Reads a bitmap's pixels through a memory DC.
struct BitmapPixels {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  // Fails for a null handle, one GetObjectW cannot describe, an empty size, or more than
  // 16,777,216 pixels; 4096 by 4096 is exactly that and still passes. width and height may already
  // be set when it fails, so use them only after true.
  bool read(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return false;
    width = info.bmWidth;
    height = std::abs(info.bmHeight);
    // A picture this large is no image strip; refuse it rather than read it.
    if (static_cast<long long>(width) * height > 16 * 1024 * 1024) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    HGDIOBJ old = SelectObject(dc, bitmap);
    pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      // Keeping the low 24 bits leaves red, green and blue, so a pixel compares directly with the
      // masked key colour in add_strip.
      for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = GetPixel(dc, x, y) & 0xFFFFFF;
    }
    // The bitmap belongs to the caller and must leave this DC before the DC goes: GDI lets a
    // bitmap be selected into one DC at a time.
    SelectObject(dc, old);
    DeleteDC(dc);
    return true;
  }
  COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Cuts a strip into images of the list's size, answering the first index.
int add_strip(HIMAGELIST list, const BitmapPixels& image, const BitmapPixels* mask, bool use_colour,
              COLORREF mask_colour) {
  // -1 means nothing was added: the strip must hold at least one whole image. Rows below the
  // list's cy are ignored.
  if (list->cx <= 0 || image.width < list->cx || image.height < list->cy) return -1;
  // Columns left over at the right are dropped: a strip 50 wide in a 16-wide list gives 50 / 16 =
  // 3 images and leaves 2 columns out.
  const int count = image.width / list->cx;
  const int first = static_cast<int>(list->images.size());
  for (int n = 0; n < count; ++n) {
    _IMAGELIST::Image img;
    img.pixels.resize(static_cast<size_t>(list->cx) * list->cy);
    img.clear.assign(img.pixels.size(), 0);
    for (int y = 0; y < list->cy; ++y) {
      for (int x = 0; x < list->cx; ++x) {
        const int sx = n * list->cx + x;
        const COLORREF c = image.at(sx, y);
        const size_t i = static_cast<size_t>(y) * list->cx + x;
        img.pixels[i] = c;
        // A key colour takes precedence over a mask. Otherwise a non-zero mask pixel makes the
        // image clear there, and pixels the mask does not reach stay opaque from the zero fill
        // above.
        if (use_colour) img.clear[i] = c == (mask_colour & 0xFFFFFF);
        else if (mask && sx < mask->width && y < mask->height) img.clear[i] = mask->at(sx, y) != 0;
      }
    }
    list->images.push_back(std::move(img));
  }
  return first;
}

// Mixes the three colour bytes separately in whole numbers, rounding down. With a byte of 200 in
// a, 0 in b and 25 percent of b: (200 * 75 + 0 * 25) / 100 = 150.
COLORREF blend(COLORREF a, COLORREF b, int percent_b) {
  auto mix = [&](int shift) {
    const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    return static_cast<COLORREF>((ca * (100 - percent_b) + cb * percent_b) / 100) << shift;
  };
  return mix(0) | mix(8) | mix(16);
}

// Shared by ImageList_Draw and ImageList_DrawEx. Answers false, drawing nothing, for a null list,
// an index out of range or a null DC.
bool draw(HIMAGELIST list, int i, HDC hdc, int x, int y, int dx, int dy, COLORREF bk, COLORREF fg, UINT style) {
  if (!list || i < 0 || i >= static_cast<int>(list->images.size()) || !hdc) return false;
  const auto& img = list->images[static_cast<size_t>(i)];
  // Zero or less means the full size and anything larger is cut to it: the image is cropped from
  // its top left corner, not stretched.
  const int w = dx > 0 ? std::min(dx, list->cx) : list->cx;
  const int h = dy > 0 ? std::min(dy, list->cy) : list->cy;
  const bool masked = list->flags & ILC_MASK;
  // The list's own colour is filled in first, so that ILD_TRANSPARENT can still override it on the
  // next line.
  if (bk == CLR_DEFAULT) bk = list->bk;
  if (style & ILD_TRANSPARENT) bk = CLR_NONE;
  int percent = 0;
  if (style & ILD_BLEND50) percent = 50;
  else if (style & ILD_BLEND25) percent = 25;
  if (fg == CLR_DEFAULT || fg == CLR_NONE) fg = GetSysColor(COLOR_HIGHLIGHT);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      // The stored rows are list->cx long even when fewer columns are drawn, so the step is cx and
      // not w.
      const size_t k = static_cast<size_t>(row) * list->cx + col;
      const bool clear = masked && img.clear[k];
      // Draws the mask itself, white where clear and black where opaque; a list without ILC_MASK
      // comes out all black.
      if (style & ILD_MASK) {
        SetPixel(hdc, x + col, y + row, clear ? RGB(255, 255, 255) : RGB(0, 0, 0));
        continue;
      }
      COLORREF c = img.pixels[k];
      // Clear pixels show the background or are skipped, and take no part in the blend.
      if (clear) {
        if (bk == CLR_NONE) continue;
        c = bk;
      } else if (percent) {
        c = blend(c, fg, percent);
      }
      SetPixel(hdc, x + col, y + row, c);
    }
  }
  return true;
}

}  // namespace

// The initial count only reserves room, at most 256 entries; the new list still has no images. The
// handle becomes usable once it is in the set, so that is done last.
HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto* list = new _IMAGELIST;
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  list->grow = std::max(cGrow, 1);
  list->images.reserve(static_cast<size_t>(std::clamp(cInitial, 0, 256)));
  std::lock_guard guard(lists_lock());
  lists().insert(list);
  return list;
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST himl) {
  {
    std::lock_guard guard(lists_lock());
    // Leaving the set decides who deletes: a second call with the same handle finds nothing to
    // erase and answers FALSE.
    if (!lists().erase(himl)) return FALSE;
  }
  delete himl;
  return TRUE;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST himl) {
  HIMAGELIST list = valid(himl);
  return list ? static_cast<int>(list->images.size()) : 0;
}

// Shrinking drops images from the end; growing appends opaque black ones, to be filled in with
// ImageList_Replace.
BOOL WINAPI ImageList_SetImageCount(HIMAGELIST himl, UINT uNewCount) {
  HIMAGELIST list = valid(himl);
  if (!list || uNewCount > 65536) return FALSE;
  _IMAGELIST::Image blank;
  blank.pixels.assign(static_cast<size_t>(list->cx) * list->cy, 0);
  blank.clear.assign(blank.pixels.size(), 0);
  list->images.resize(uNewCount, blank);
  return TRUE;
}

int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask) {
  HIMAGELIST list = valid(himl);
  BitmapPixels image, mask;
  if (!list || !image.read(hbmImage)) return -1;
  // A mask that cannot be read is treated as none, and the images are still added, fully opaque.
  const bool have_mask = hbmMask && mask.read(hbmMask);
  return add_strip(list, image, have_mask ? &mask : nullptr, false, 0);
}

int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask) {
  HIMAGELIST list = valid(himl);
  BitmapPixels image;
  if (!list || !image.read(hbmImage)) return -1;
  return add_strip(list, image, nullptr, true, crMask);
}

// A negative index appends, otherwise the index must exist. The image is built in a temporary
// list, so a failure leaves the target as it was.
int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon) {
  HIMAGELIST list = valid(himl);
  ICONINFO info{};
  if (!list || !hicon || !GetIconInfo(hicon, &info)) return -1;
  BitmapPixels image, mask;
  // An icon without a colour bitmap takes its pixels from the mask bitmap.
  const bool ok = image.read(info.hbmColor ? info.hbmColor : info.hbmMask);
  const bool have_mask = info.hbmMask && mask.read(info.hbmMask);
  int answer = -1;
  if (ok && image.width >= list->cx && image.height >= list->cy) {
    _IMAGELIST list_of_one;
    list_of_one.cx = list->cx;
    list_of_one.cy = list->cy;
    BitmapPixels one = image;
    one.width = std::min(image.width, list->cx);  // an icon is one image, however wide
    one.pixels.clear();
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < one.width; ++x) one.pixels.push_back(image.at(x, y));
    if (add_strip(&list_of_one, one, have_mask ? &mask : nullptr, false, 0) == 0) {
      if (i < 0) {
        list->images.push_back(std::move(list_of_one.images[0]));
        answer = static_cast<int>(list->images.size()) - 1;
      } else if (i < static_cast<int>(list->images.size())) {
        list->images[static_cast<size_t>(i)] = std::move(list_of_one.images[0]);
        answer = i;
      }
    }
  }
  // GetIconInfo makes new bitmaps that its caller owns, so both are deleted whether or not the
  // image was taken.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return answer;
}

BOOL WINAPI ImageList_Replace(HIMAGELIST himl, int i, HBITMAP hbmImage, HBITMAP hbmMask) {
  HIMAGELIST list = valid(himl);
  if (!list || i < 0 || i >= static_cast<int>(list->images.size())) return FALSE;
  BitmapPixels image, mask;
  if (!image.read(hbmImage)) return FALSE;
  const bool have_mask = hbmMask && mask.read(hbmMask);
  _IMAGELIST one;
  one.cx = list->cx;
  one.cy = list->cy;
  // The temporary list is empty, so success answers index 0. A wider strip may yield several
  // images; the first is used.
  if (add_strip(&one, image, have_mask ? &mask : nullptr, false, 0) != 0) return FALSE;
  list->images[static_cast<size_t>(i)] = std::move(one.images[0]);
  return TRUE;
}

BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int i) {
  HIMAGELIST list = valid(himl);
  if (!list) return FALSE;
  if (i == -1) {
    list->images.clear();
    return TRUE;
  }
  if (i < 0 || i >= static_cast<int>(list->images.size())) return FALSE;
  // Later images move down by one, so indexes above i that a caller has kept now name the next
  // image.
  list->images.erase(list->images.begin() + i);
  return TRUE;
}

COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk) {
  HIMAGELIST list = valid(himl);
  // CLR_NONE here can mean a bad handle or a list that really has no background colour.
  if (!list) return CLR_NONE;
  const COLORREF old = list->bk;
  list->bk = clrBk;
  return old;
}

COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl) {
  HIMAGELIST list = valid(himl);
  return list ? list->bk : CLR_NONE;
}

BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle) {
  return draw(valid(himl), i, hdcDst, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, fStyle) ? TRUE : FALSE;
}

BOOL WINAPI ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx, int dy, COLORREF rgbBk,
                             COLORREF rgbFg, UINT fStyle) {
  return draw(valid(himl), i, hdcDst, x, y, dx, dy, rgbBk, rgbFg, fStyle) ? TRUE : FALSE;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  HIMAGELIST list = valid(himl);
  if (!list || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

BOOL WINAPI ImageList_SetIconSize(HIMAGELIST himl, int cx, int cy) {
  HIMAGELIST list = valid(himl);
  if (!list || cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return FALSE;
  list->cx = cx;
  list->cy = cy;
  // The stored arrays fit the old size; kept, draw would step through them with the wrong row
  // length. They go even when the size is unchanged.
  list->images.clear();  // as on Windows, a new size empties the list
  return TRUE;
}

BOOL WINAPI ImageList_GetImageInfo(HIMAGELIST himl, int i, IMAGEINFO* pImageInfo) {
  HIMAGELIST list = valid(himl);
  if (!list || !pImageInfo || i < 0 || i >= static_cast<int>(list->images.size())) return FALSE;
  // The list keeps no bitmaps of its own; the rectangle is that of the
  // image within a strip of all of them.
  *pImageInfo = IMAGEINFO{};
  // For index 2 in a 16-wide list this is 32 to 48 across. The bitmap handles stay null.
  pImageInfo->rcImage = RECT{i * list->cx, 0, (i + 1) * list->cx, list->cy};
  return TRUE;
}
