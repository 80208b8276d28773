// Drawing through window DCs: into the window's pixels, clipped to what is
// visible of it, read back through the screen DC.
#include <gtest/gtest.h>

#include <vector>

#include "gdi-test-support.h"
#include "kemaro/ui-driver.h"

using namespace gdi_test;

namespace {

constexpr COLORREF kRed = RGB(0xFF, 0, 0);

class GdiWindowDrawing : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GdiDrawingTest";
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    RegisterClassW(&wc);
    parent = CreateWindowExW(0, u"GdiDrawingTest", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 120, 80,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    child = CreateWindowExW(0, u"GdiDrawingTest", u"", WS_CHILD | WS_VISIBLE, 10, 10, 40, 30, parent, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(child, nullptr);
    // The first painting is over before the tests draw.
    kemaro::platform::pump_until_idle();
  }
  void TearDown() override { DestroyWindow(parent); }
  HWND parent = nullptr, child = nullptr;
};

TEST_F(GdiWindowDrawing, AWindowDcDrawsAroundItsClippedChildrenAndTheScreenShowsIt) {
  HDC dc = GetDC(parent);
  ASSERT_NE(dc, nullptr);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old_brush = SelectObject(dc, red);
  SelectObject(dc, GetStockObject(NULL_PEN));
  // Drawn past its edges: only the client area changes.
  ASSERT_TRUE(Rectangle(dc, -20, -20, 200, 200));
  SelectObject(dc, old_brush);
  ReleaseDC(parent, dc);
  DeleteObject(red);

  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, 100 + 2, 100 + 2), kRed);
  EXPECT_EQ(GetPixel(screen, 100 + 119, 100 + 79), kRed);
  EXPECT_NE(GetPixel(screen, 100 + 20, 100 + 20), kRed) << "the child is left out (WS_CLIPCHILDREN)";
  EXPECT_NE(GetPixel(screen, 100 + 121, 100 + 40), kRed);
  ReleaseDC(nullptr, screen);
}

// Windows reaching past the screen's edges are composed with the part that
// lies on the screen, each pixel at its place.
TEST_F(GdiWindowDrawing, WindowsPastTheScreensEdgesShowTheirVisiblePart) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  ASSERT_GT(width, 200);
  ASSERT_GT(height, 200);
  struct Case {
    int x, y;
    COLORREF colour;
  };
  const Case cases[] = {{-50, -30, RGB(0, 0x80, 0)}, {width - 60, height - 40, RGB(0, 0, 0x80)}};
  std::vector<HWND> windows;
  for (const Case& c : cases) {
    HWND w = CreateWindowExW(0, u"GdiDrawingTest", u"", WS_POPUP | WS_VISIBLE, c.x, c.y, 120, 80, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    windows.push_back(w);
    kemaro::platform::pump_until_idle();
    HDC dc = GetDC(w);
    HBRUSH brush = CreateSolidBrush(c.colour);
    RECT all{0, 0, 120, 80};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(w, dc);
  }
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  // The first window's pixel (50, 30) is the screen's corner; its last
  // column and row lie at 69 and 49.
  EXPECT_EQ(GetPixel(screen, 0, 0), cases[0].colour);
  EXPECT_EQ(GetPixel(screen, 69, 49), cases[0].colour);
  EXPECT_NE(GetPixel(screen, 70, 10), cases[0].colour);
  EXPECT_NE(GetPixel(screen, 10, 50), cases[0].colour);
  // The second one is cut at the right and bottom edges.
  EXPECT_EQ(GetPixel(screen, width - 60, height - 40), cases[1].colour);
  EXPECT_EQ(GetPixel(screen, width - 1, height - 1), cases[1].colour);
  EXPECT_NE(GetPixel(screen, width - 61, height - 1), cases[1].colour);
  ReleaseDC(nullptr, screen);
  for (HWND w : windows) DestroyWindow(w);
}

TEST_F(GdiWindowDrawing, TextInAChildLandsAtItsClientCorner) {
  HDC dc = GetDC(child);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0, 0, 0xFF));
  SIZE s{};
  GetTextExtentPoint32W(dc, u"Tab", 3, &s);
  ASSERT_TRUE(TextOutW(dc, 0, 0, u"Tab", 3));
  ReleaseDC(child, dc);
  HDC screen = GetDC(nullptr);
  // The opaque box of the text starts at the child's corner (110, 110).
  EXPECT_EQ(GetPixel(screen, 110, 110), RGB(0, 0, 0xFF));
  EXPECT_EQ(GetPixel(screen, 110 + s.cx - 1, 110 + s.cy - 1), RGB(0, 0, 0xFF));
  EXPECT_NE(GetPixel(screen, 110 + s.cx, 110), RGB(0, 0, 0xFF));
  EXPECT_NE(GetPixel(screen, 109, 110), RGB(0, 0, 0xFF));
  ReleaseDC(nullptr, screen);
}

TEST_F(GdiWindowDrawing, AFontSelectedIntoAReleasedDcCanBeDeleted) {
  LOGFONTW lf{};
  lf.lfHeight = -12;
  HFONT font = CreateFontIndirectW(&lf);
  HPEN pen = CreatePen(PS_SOLID, 2, kRed);
  HDC dc = GetDC(parent);
  SelectObject(dc, font);
  SelectObject(dc, pen);
  EXPECT_FALSE(DeleteObject(font)) << "still selected";
  ReleaseDC(parent, dc);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_TRUE(DeleteObject(pen));
}

}  // namespace
