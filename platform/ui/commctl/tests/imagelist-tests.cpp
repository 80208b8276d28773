// Image lists made from bitmaps drawn at run time, as an owner loads its
// check images: masked by a colour, emptied and refilled, drawn over a
// background, destroyed (also twice, and through a forged handle).
#include <gtest/gtest.h>

#include "windows.h"

namespace {

COLORREF pixel(HDC dc, int x, int y) { return GetPixel(dc, x, y) & 0xFFFFFF; }

// A strip of two 4 x 4 images: image 0 red with a magenta centre, image 1 blue.
HBITMAP strip(HDC dc) {
  // The bitmap is made from the caller's DC and not from the memory DC, which starts with a
  // monochrome bitmap and would yield another one.
  HBITMAP bm = CreateCompatibleBitmap(dc, 8, 4);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bm);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool centre = x >= 1 && x <= 2 && y >= 1 && y <= 2;
      SetPixel(mem, x, y, x < 4 ? (centre ? RGB(255, 0, 255) : RGB(255, 0, 0)) : RGB(0, 0, 255));
    }
  }
  // A bitmap can be selected into only one DC at a time, so it is released before it is returned.
  // The caller owns it and deletes it.
  SelectObject(mem, old);
  DeleteDC(mem);
  return bm;
}

// The initialisers run in the order of declaration and each builds on the ones before, so the
// members must not be reordered. The destructor takes the bitmap out of the DC before deleting
// either.
struct Target {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(dc, bm);
  Target() { clear(); }
  void clear() {
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT all{0, 0, 16, 16};
    FillRect(dc, &all, green);
    DeleteObject(green);
  }
  ~Target() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
};

TEST(ImageList, MaskedImagesShowTheBackgroundWhereTheMaskColourWas) {
  Target t;
  HIMAGELIST list = ImageList_Create(4, 4, ILC_MASK | ILC_COLOR24, 2, 0);
  ASSERT_NE(list, nullptr);
  HBITMAP bm = strip(t.screen);
  // The answer is the index of the first image added. The 8 pixel wide strip is cut into images of
  // 4, so one call adds two.
  EXPECT_EQ(ImageList_AddMasked(list, bm, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(cy, 4);
  struct Case {
    const char* name;
    COLORREF bk;
    UINT style;
    COLORREF centre;
  };
  // The background colour and the drawing style decide together what the masked centre shows; the
  // red frame and the area outside must come out the same in each row.
  const Case cases[] = {
      {"no background: the target shows through", CLR_NONE, ILD_NORMAL, RGB(0, 255, 0)},
      {"a background colour fills the masked part", RGB(255, 255, 255), ILD_NORMAL, RGB(255, 255, 255)},
      {"transparent drawing ignores the background", RGB(255, 255, 255), ILD_TRANSPARENT, RGB(0, 255, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.clear();
    ImageList_SetBkColor(list, c.bk);
    EXPECT_TRUE(ImageList_Draw(list, 0, t.dc, 2, 2, c.style));
    EXPECT_EQ(pixel(t.dc, 2, 2), RGB(255, 0, 0)) << "the frame";
    // Drawn at (2, 2), the image covers 2 to 5 both ways, so (4, 4) is its own pixel (2, 2),
    // inside the magenta centre.
    EXPECT_EQ(pixel(t.dc, 4, 4), c.centre) << "the masked centre";
    EXPECT_EQ(pixel(t.dc, 7, 7), RGB(0, 255, 0)) << "outside the image";
  }
  EXPECT_EQ(ImageList_SetBkColor(list, CLR_NONE), RGB(255, 255, 255)) << "answers the previous colour";
  EXPECT_TRUE(ImageList_Draw(list, 1, t.dc, 0, 0, ILD_NORMAL));
  EXPECT_EQ(pixel(t.dc, 1, 1), RGB(0, 0, 255));
  EXPECT_FALSE(ImageList_Draw(list, 2, t.dc, 0, 0, ILD_NORMAL)) << "no third image";
  // Emptied before loading again, as an owner reloads its images.
  EXPECT_TRUE(ImageList_Remove(list, -1));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  // Numbering starts at 0 again after emptying, and the same bitmap can be added a second time
  // because the list keeps its own copy.
  EXPECT_EQ(ImageList_AddMasked(list, bm, RGB(255, 0, 255)), 0);
  EXPECT_TRUE(ImageList_Remove(list, 0));
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  EXPECT_FALSE(ImageList_Remove(list, 5));
  DeleteObject(bm);
  EXPECT_TRUE(ImageList_Destroy(list));
}

TEST(ImageList, WithoutAMaskTheImageIsOpaque) {
  Target t;
  // Without ILC_MASK there is nowhere to record the mask colour, so the magenta stays an ordinary
  // colour and is drawn even with ILD_TRANSPARENT.
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24, 2, 0);
  HBITMAP bm = strip(t.screen);
  EXPECT_EQ(ImageList_AddMasked(list, bm, RGB(255, 0, 255)), 0);
  EXPECT_TRUE(ImageList_Draw(list, 0, t.dc, 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(pixel(t.dc, 1, 1), RGB(255, 0, 255));
  DeleteObject(bm);
  ImageList_Destroy(list);
}

TEST(ImageList, ADestroyedOrForgedHandleReachesNothing) {
  HIMAGELIST a = ImageList_Create(13, 13, ILC_MASK, 1, 1);
  ASSERT_TRUE(ImageList_Destroy(a));
  EXPECT_FALSE(ImageList_Destroy(a)) << "destroyed twice";
  // The second list has the same size and flags as the destroyed one, which would make a reused
  // handle most likely to show.
  HIMAGELIST b = ImageList_Create(13, 13, ILC_MASK, 1, 1);
  EXPECT_NE(a, b) << "a handle is never given out again";
  EXPECT_FALSE(ImageList_Destroy(a));
  EXPECT_EQ(ImageList_GetImageCount(b), 0);
  EXPECT_TRUE(ImageList_SetImageCount(b, 3));
  EXPECT_EQ(ImageList_GetImageCount(b), 3) << "the second list is untouched";
  auto forged = reinterpret_cast<HIMAGELIST>(static_cast<uintptr_t>(0x1234));
  EXPECT_EQ(ImageList_GetImageCount(forged), 0);
  // Failure looks different per function: -1 for an index, 0 for a count, FALSE or a null handle
  // elsewhere.
  EXPECT_EQ(ImageList_AddMasked(forged, nullptr, 0), -1);
  EXPECT_FALSE(ImageList_Draw(forged, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(ImageList_Create(0, 13, ILC_MASK, 1, 1), nullptr);
  EXPECT_TRUE(ImageList_Destroy(b));
}

}  // namespace
