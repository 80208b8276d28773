// Painting: a window of its own class paints, is captured and written as a
// PNG; WM_ERASEBKGND comes first for a newly shown window; parents paint
// before children, children are clipped to their place, a child's erase
// sees its parent's pixels; ValidateRect and WM_SETREDRAW.
#include <cairo.h>

#include "kemaro/testing.h"
#include "ui-test-support.h"

using namespace ui_test;
using kemaro::platform::capture_window;
using kemaro::platform::pump_until_idle;

namespace {

constexpr COLORREF kRed = RGB(0xE0, 0x10, 0x10);
constexpr COLORREF kBlue = RGB(0x10, 0x20, 0xC0);

uint32_t rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Paints a red square at (10,10)-(40,40) of its client area over the class
// background, and a blue one far outside the client area (which the clip
// must keep off the frame and the neighbours).
bool paint_squares(HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
  if (msg != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  HBRUSH red = CreateSolidBrush(kRed), blue = CreateSolidBrush(kBlue);
  RECT square{10, 10, 40, 40}, outside{-50, -50, 500, 5};
  FillRect(dc, &square, red);
  if (GetDlgCtrlID(h) == 0) FillRect(dc, &outside, blue);
  DeleteObject(red);
  DeleteObject(blue);
  EndPaint(h, &ps);
  *r = 0;
  return true;
}

TEST_F(WindowTest, AWindowOfItsOwnClassPaintsAndIsCapturedAsAPng) {
  handler() = paint_squares;
  HWND w = top(u"Painted", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {30, 30, 230, 180});
  ASSERT_TRUE(w);
  pump_until_idle();
  // Background first, then the painting.
  EXPECT_EQ(messages_of(w, {WM_ERASEBKGND, WM_PAINT}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));

  auto shot = capture_window(w);
  ASSERT_EQ(shot.width, 200);
  ASSERT_EQ(shot.height, 150);
  POINT client{0, 0};
  ClientToScreen(w, &client);
  const int cx = client.x - 30, cy = client.y - 30;  // client origin inside the picture
  struct Probe {
    int x, y;
    COLORREF colour;
  };
  const Probe probes[] = {
      {cx + 10, cy + 10, kRed},                         // the square's first pixel
      {cx + 39, cy + 39, kRed},                         // its last
      {cx + 40, cy + 40, GetSysColor(COLOR_WINDOW)},    // right and bottom edges are excluded
      {cx + 100, cy + 2, kBlue},                        // the outside rectangle, inside the client
      {cx + 100, cy + 60, GetSysColor(COLOR_WINDOW)},   // background
      {cx + 5, cy - 5, GetSysColor(COLOR_ACTIVECAPTION)},  // the caption was not painted over
      {1, 1, GetSysColor(COLOR_BTNFACE)},               // nor the frame
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(shot.at(p.x, p.y), rgb(p.colour)) << p.x << "," << p.y;
  }
  const auto png = kemaro::testing::test_root() / "painted.png";
  ASSERT_TRUE(kemaro::platform::screenshot(w, png));
  // The PNG holds the same pixels.
  cairo_surface_t* read = cairo_image_surface_create_from_png(png.string().c_str());
  ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(read), 200);
  const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(read) +
                                                      cairo_image_surface_get_stride(read) * (cy + 20));
  EXPECT_EQ(row[cx + 20] & 0xFFFFFF, rgb(kRed));
  cairo_surface_destroy(read);
}

TEST_F(WindowTest, ParentsPaintFirstAndChildrenAreClippedToTheirPlace) {
  handler() = paint_squares;
  HWND parent = top(u"parent", WS_POPUP | WS_VISIBLE, {0, 0, 120, 120});
  // A child whose square would spill past its 25x25 client area.
  HWND kid = child(parent, 5, {50, 50, 75, 75});
  ASSERT_TRUE(kid);
  pump_until_idle();
  std::vector<HWND> painters;
  for (auto& s : seen_copy()) {
    if (s.message == WM_PAINT) painters.push_back(s.hwnd);
  }
  EXPECT_EQ(painters, (std::vector<HWND>{parent, kid}));
  auto shot = capture_window(parent);
  EXPECT_EQ(shot.at(60, 60), rgb(kRed));                      // child (10,10) is parent (60,60)
  EXPECT_EQ(shot.at(74, 74), rgb(kRed));                      // inside the child
  EXPECT_EQ(shot.at(76, 76), rgb(GetSysColor(COLOR_WINDOW)));  // clipped at the child's edge
  // The capture of the child is its own rectangle.
  auto part = capture_window(kid);
  ASSERT_EQ(part.width, 25);
  EXPECT_EQ(part.at(10, 10), rgb(kRed));
  EXPECT_EQ(part.at(5, 5), rgb(GetSysColor(COLOR_WINDOW)));
}

TEST_F(WindowTest, AChildErasingSeesItsParentsFreshPixels) {
  COLORREF under = CLR_INVALID;
  HWND kid = nullptr;
  handler() = [&](HWND h, UINT msg, WPARAM wparam, LPARAM, LRESULT* r) {
    if (msg == WM_ERASEBKGND && h == kid) {
      under = GetPixel(reinterpret_cast<HDC>(wparam), 1, 1);
      *r = 1;
      return true;
    }
    return paint_squares(h, msg, wparam, 0, r);
  };
  HWND parent = top(u"parent", WS_POPUP, {0, 0, 120, 120});
  kid = child(parent, 5, {15, 15, 40, 40});
  ShowWindow(parent, SW_SHOW);
  pump_until_idle();
  EXPECT_EQ(under, kRed);  // the parent's square at (16,16)
}

TEST_F(WindowTest, UpdateAreasGrowAndAreValidatedOrIgnored) {
  HWND w = top(u"areas", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  pump_until_idle();
  RECT a{10, 10, 20, 20}, b{50, 60, 70, 80}, u;
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.bottom, 80);
  ValidateRect(w, nullptr);
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
  // With redraw off nothing is invalidated; hidden windows get no WM_PAINT.
  SendMessageW(w, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(w, nullptr, TRUE);
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
  SendMessageW(w, WM_SETREDRAW, TRUE, 0);
  ShowWindow(w, SW_HIDE);
  InvalidateRect(w, nullptr, TRUE);
  clear_seen();
  pump_until_idle();
  EXPECT_TRUE(messages_of(w, {WM_PAINT}).empty());
  // UpdateWindow paints at once, without the queue.
  ShowWindow(w, SW_SHOWNA);
  clear_seen();
  UpdateWindow(w);
  EXPECT_EQ(messages_of(w, {WM_PAINT}).size(), 1u);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(WindowTest, AChildBetweenTwoInvalidatedPlacesPaintsAgainOverTheParentsErase) {
  // The parent's update area is one rectangle: invalidating two places far
  // apart makes it cover the child between them, which the parent's erase
  // paints over; that child must paint itself again.
  handler() = paint_squares;
  HWND parent = top(u"row", WS_POPUP | WS_VISIBLE, {0, 0, 160, 60});
  const RECT places[] = {{10, 10, 40, 40}, {60, 10, 90, 40}, {110, 10, 140, 40}};
  // The middle one has a border, which the parent's erase covers as well.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(child(parent, 10 + i, places[i], WS_CHILD | WS_VISIBLE | (i == 1 ? WS_BORDER : 0)));
  pump_until_idle();
  auto shot = capture_window(parent);
  ASSERT_EQ(shot.at(75, 25), rgb(kRed));  // the middle child's square
  ASSERT_EQ(shot.at(60, 25), rgb(GetSysColor(COLOR_WINDOWFRAME)));
  RECT left = places[0], right = places[2];
  InvalidateRect(parent, &left, TRUE);
  InvalidateRect(parent, &right, TRUE);
  pump_until_idle();
  shot = capture_window(parent);
  EXPECT_EQ(shot.at(25, 25), rgb(kRed));
  EXPECT_EQ(shot.at(75, 25), rgb(kRed));
  EXPECT_EQ(shot.at(60, 25), rgb(GetSysColor(COLOR_WINDOWFRAME)));  // its border
  EXPECT_EQ(shot.at(125, 25), rgb(kRed));
  EXPECT_EQ(shot.at(50, 25), rgb(GetSysColor(COLOR_WINDOW)));  // the parent between them
}

TEST_F(WindowTest, ThePaintOfAProcedureWithoutBeginPaintEndsAndTheScreenShowsTheWindowsOnTop) {
  handler() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    *r = 0;
    return msg == WM_PAINT;  // answered, never validated
  };
  HWND lazy = top(u"lazy", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50});
  EXPECT_LT(pump_until_idle(), 10);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, lazy, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  handler() = paint_squares;
  HWND below = top(u"below", WS_POPUP | WS_VISIBLE, {100, 100, 200, 200});
  HWND above = top(u"above", WS_POPUP | WS_VISIBLE, {150, 150, 250, 250});
  pump_until_idle();
  (void)below;
  (void)above;
  auto screen = capture_window(GetDesktopWindow());
  ASSERT_EQ(screen.width, 1920);
  EXPECT_EQ(screen.at(115, 115), rgb(kRed));                       // below's square
  EXPECT_EQ(screen.at(165, 165), rgb(kRed));                       // above's square, over below
  EXPECT_EQ(screen.at(155, 155), rgb(GetSysColor(COLOR_WINDOW)));  // above covers below's background
  EXPECT_EQ(screen.at(600, 600), rgb(GetSysColor(COLOR_BACKGROUND)));
}

}  // namespace
