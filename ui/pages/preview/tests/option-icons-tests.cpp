// The option icons: the icon each picture callback answers for an option's
// value and the orientation, the icons themselves in the resource module,
// and the owner-drawn combo boxes of the paper page on both sample printers,
// read from the screen: the icon beside the text, a binding bar on the edge
// the option binds, as many pages on the sheet as the entry says.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/prsht.h>
#include <win/spooler.h>
#include <win/ui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/ui-utilities.h"
#include "paper-test-support.h"
#include "summaries.h"
#include "ui-test-support.h"

using namespace ui_testing;
using namespace paper_testing;
namespace kp = kemaro::platform;

namespace {

// The colours of the icons as make-option-icons draws them.
constexpr COLORREF kBinding = RGB(20, 30, 120), kPage = RGB(200, 215, 245), kBand = RGB(70, 110, 200),
                   kFrame = RGB(64, 64, 64);

using IconCallback = LONG (*)(LONG, const LONG*, LPBYTE, LPBYTE);

// A working DEVMODE and printer data block of the layout the callbacks read.
struct Buffers {
  std::vector<BYTE> devmode = std::vector<BYTE>(5368, 0);
  std::vector<BYTE> printerData = std::vector<BYTE>(4472, 0);
  Buffers() {
    auto* dm = reinterpret_cast<PDEVMODEW>(devmode.data());
    dm->dmSize = 220;
    dm->dmDriverExtra = 1312;
  }
  void Set(WORD id, LONG value) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(DeviceDataGetValue(id, reinterpret_cast<PDEVMODEW>(devmode.data()), printerData.data(), &type, &length,
                                 &slot),
              0)
        << id;
    ASSERT_TRUE(WriteSettingLong(devmode.data(), printerData.data(), id, type, value)) << id;
  }
};

struct IconCase {
  const char* callback;
  IconCallback icon;
  LONG orientation, pagesPerSheet, layout;  // settings 7, 295 and 321
  LONG value;
  LONG expected;
};

// Every row of the callbacks' tables, with the orientations that choose
// their columns.
const IconCase kIconCases[] = {
    // Two-sided printing: upright sheets for one, four, nine or sixteen
    // upright pages, and for booklets; the sheet turns for two, six and
    // eight pages.
    {"duplex", DuplexOptionIcon, 1, 1, 0, 1, 2354},
    {"duplex", DuplexOptionIcon, 1, 1, 0, 2, 2355},
    {"duplex", DuplexOptionIcon, 1, 4, 0, 3, 2356},
    {"duplex", DuplexOptionIcon, 2, 1, 0, 1, 2405},
    {"duplex", DuplexOptionIcon, 2, 16, 0, 2, 2406},
    {"duplex", DuplexOptionIcon, 2, 9, 0, 3, 2407},
    {"duplex", DuplexOptionIcon, 1, 2, 0, 2, 2406},
    {"duplex", DuplexOptionIcon, 1, 6, 0, 3, 2407},
    {"duplex", DuplexOptionIcon, 2, 8, 0, 2, 2355},
    {"duplex", DuplexOptionIcon, 1, 2, 2, 2, 2355},
    {"duplex", DuplexOptionIcon, 1, 1, 0, 4, 0},
    {"duplex", DuplexOptionIcon, 1, 1, 0, 0, 0},
    {"duplex", DuplexOptionIcon, 3, 1, 0, 2, 0},
    // Pages per sheet.
    {"pages", NupOptionIcon, 1, 1, 0, 1, 2357},
    {"pages", NupOptionIcon, 2, 1, 0, 1, 2357},
    {"pages", NupOptionIcon, 1, 1, 0, 2, 2358},
    {"pages", NupOptionIcon, 2, 1, 0, 2, 2359},
    {"pages", NupOptionIcon, 1, 1, 0, 4, 2360},
    {"pages", NupOptionIcon, 2, 1, 0, 4, 2361},
    {"pages", NupOptionIcon, 1, 1, 0, 6, 2382},
    {"pages", NupOptionIcon, 2, 1, 0, 6, 2383},
    {"pages", NupOptionIcon, 1, 1, 0, 8, 2362},
    {"pages", NupOptionIcon, 2, 1, 0, 8, 2363},
    {"pages", NupOptionIcon, 1, 1, 0, 9, 2384},
    {"pages", NupOptionIcon, 2, 1, 0, 9, 2385},
    {"pages", NupOptionIcon, 1, 1, 0, 16, 2364},
    {"pages", NupOptionIcon, 2, 1, 0, 16, 2365},
    {"pages", NupOptionIcon, 1, 1, 0, 32, 2366},
    {"pages", NupOptionIcon, 2, 1, 0, 32, 2367},
    {"pages", NupOptionIcon, 1, 1, 0, 3, 0},
    {"pages", NupOptionIcon, 0, 1, 0, 2, 0},
    // Page order.
    {"order", Setting264OptionIcon, 1, 1, 0, 0, 0},
    {"order", Setting264OptionIcon, 1, 1, 0, 1, 2369},
    {"order", Setting264OptionIcon, 2, 1, 0, 1, 2371},
    {"order", Setting264OptionIcon, 1, 1, 0, 2, 2368},
    {"order", Setting264OptionIcon, 2, 1, 0, 2, 2370},
    {"order", Setting264OptionIcon, 1, 1, 0, 3, 2375},
    {"order", Setting264OptionIcon, 2, 1, 0, 4, 2374},
    {"order", Setting264OptionIcon, 1, 1, 0, 5, 2373},
    {"order", Setting264OptionIcon, 2, 1, 0, 6, 2372},
    {"order", Setting264OptionIcon, 1, 1, 0, 7, 0},
    // Colour mode, poster and setting 291 do not look at the orientation.
    {"colour", ColourModeOptionIcon, 1, 1, 0, 0, 2376},
    {"colour", ColourModeOptionIcon, 3, 1, 0, 1, 2377},
    {"colour", ColourModeOptionIcon, 2, 1, 0, 2, 2378},
    {"colour", ColourModeOptionIcon, 1, 1, 0, 3, 0},
    {"poster", PosterOptionIcon, 1, 1, 0, 514, 2379},
    {"poster", PosterOptionIcon, 3, 1, 0, 771, 2380},
    {"poster", PosterOptionIcon, 2, 1, 0, 1028, 2381},
    {"poster", PosterOptionIcon, 1, 1, 0, 2, 0},
    {"291", Setting291OptionIcon, 1, 1, 0, 0, 2400},
    {"291", Setting291OptionIcon, 1, 1, 0, 1, 0},
    {"291", Setting291OptionIcon, 1, 1, 0, 3, 2401},
    {"291", Setting291OptionIcon, 3, 1, 0, 4, 2402},
    {"291", Setting291OptionIcon, 1, 1, 0, 5, 2403},
    {"291", Setting291OptionIcon, 1, 1, 0, 6, 2404},
};

TEST(OptionIcons, TheCallbacksAnswerTheIconOfTheValueAndOrientation) {
  Buffers b;
  for (const IconCase& c : kIconCases) {
    b.Set(7, c.orientation);
    b.Set(295, c.pagesPerSheet);
    b.Set(321, c.layout);
    EXPECT_EQ(c.icon(295, &c.value, b.devmode.data(), b.printerData.data()), c.expected)
        << c.callback << " " << c.value << ", orientation " << c.orientation << ", " << c.pagesPerSheet
        << " pages, layout " << c.layout;
  }
  // Missing arguments give no icon.
  const LONG two = 2;
  for (IconCallback icon : {DuplexOptionIcon, NupOptionIcon, Setting264OptionIcon, ColourModeOptionIcon,
                            PosterOptionIcon, Setting291OptionIcon}) {
    EXPECT_EQ(icon(0, nullptr, b.devmode.data(), b.printerData.data()), 0);
    EXPECT_EQ(icon(0, &two, nullptr, b.printerData.data()), 0);
  }
  // The option lists the controls use call them.
  EXPECT_EQ(gDuplexOptionList.picture, &DuplexOptionIcon);
  EXPECT_EQ(gNupOptionList.picture, &NupOptionIcon);
  EXPECT_EQ(gSetting264OptionList.picture, &Setting264OptionIcon);
  EXPECT_EQ(gColourModeOptionList.picture, &ColourModeOptionIcon);
  EXPECT_EQ(gPosterOptionList.picture, &PosterOptionIcon);
  EXPECT_EQ(gSetting291OptionList.picture, &Setting291OptionIcon);
  for (const OptionListParams* list : {&gDuplexOptionList, &gNupOptionList, &gSetting264OptionList,
                                       &gColourModeOptionList, &gPosterOptionList, &gSetting291OptionList}) {
    EXPECT_EQ(list->kind, OPTION_LIST_OPTIONS);
    EXPECT_TRUE(list->entryFlags & OPTION_ENTRY_PICTURE);
  }
  for (LONG id : {1012, 1351, 1007, 1615, 1476, 1018, 1019, 1020, 1079, 1225}) EXPECT_TRUE(IsPictureControlId(id)) << id;
  EXPECT_FALSE(IsPictureControlId(1186));
}

// An icon of the resource module drawn onto white: its pixels.
struct IconPixels {
  int w = 0, h = 0;
  std::vector<COLORREF> px;
  COLORREF At(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
};

IconPixels DrawIcon(HMODULE module, LONG id, COLORREF background) {
  IconPixels out;
  HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
  if (!icon) return out;
  ICONINFO info{};
  BITMAP colour{};
  if (GetIconInfo(icon, &info)) {
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof colour, &colour);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  out.w = colour.bmWidth;
  out.h = info.hbmColor ? colour.bmHeight : colour.bmHeight / 2;
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = out.w;
  bi.bmiHeader.biHeight = -out.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP surface = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, surface);
  RECT all{0, 0, out.w, out.h};
  HBRUSH brush = CreateSolidBrush(background);
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) out.px.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
  SelectObject(dc, old);
  DeleteObject(surface);
  DeleteDC(dc);
  DestroyIcon(icon);
  return out;
}

TEST(OptionIcons, EveryIconTheCallbacksNameIsInTheResourceModule) {
  const std::u16string path = WidePath(kemaro::sample::ProgramDirectory() / "kemaroir.xrs");
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module) << GetLastError();
  std::vector<LONG> ids;
  for (const IconCase& c : kIconCases)
    if (c.expected && std::find(ids.begin(), ids.end(), c.expected) == ids.end()) ids.push_back(c.expected);
  EXPECT_EQ(ids.size(), 40u) << "icons 2354-2385 and 2400-2407";
  for (LONG id : ids) {
    // Drawn on two backgrounds: the icon's own pixels stay, its transparent
    // ones show the background.
    const IconPixels onWhite = DrawIcon(module, id, RGB(255, 255, 255));
    const IconPixels onGreen = DrawIcon(module, id, RGB(0, 255, 0));
    ASSERT_EQ(onWhite.w, 24) << id;
    ASSERT_EQ(onWhite.h, 24) << id;
    int own = 0, through = 0;
    for (size_t i = 0; i < onWhite.px.size(); ++i) {
      if (onWhite.px[i] == onGreen.px[i]) ++own;
      else if (onGreen.px[i] == RGB(0, 255, 0) && onWhite.px[i] == RGB(255, 255, 255)) ++through;
    }
    EXPECT_EQ(own + through, 576) << id << ": every pixel is the icon's or the background's";
    EXPECT_GT(own, 150) << id;
  }
  // The duplex icons put the binding on the edge they bind: the long edge
  // of an upright sheet is its left edge, the short edge its top edge; a
  // sideways sheet the other way round.
  struct Edge {
    LONG id;
    char edge;  // 'L' left, 'T' top, '-' none
  };
  for (const Edge& e : {Edge{2354, '-'}, Edge{2355, 'L'}, Edge{2356, 'T'}, Edge{2405, '-'}, Edge{2406, 'T'},
                        Edge{2407, 'L'}}) {
    const IconPixels p = DrawIcon(module, e.id, RGB(255, 255, 255));
    int x0 = 99, y0 = 99, x1 = -1, y1 = -1;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x)
        if (p.At(x, y) == kBinding) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    char edge = '-';
    if (x1 >= 0) edge = (y1 - y0) > (x1 - x0) ? 'L' : 'T';
    EXPECT_EQ(edge, e.edge) << e.id;
  }
  FreeLibrary(module);
}

// ---- the combo boxes of the paper page ----------------------------------------------------

// What a window shows, as COLORREF pixels.
struct Screen {
  int w = 0, h = 0;
  std::vector<COLORREF> px;
  COLORREF At(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
};

Screen Capture(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  kp::pump_until_idle();
  const kp::WindowCapture capture = kp::capture_window(window);
  Screen shot;
  shot.w = capture.width;
  shot.h = capture.height;
  for (int y = 0; y < shot.h; ++y)
    for (int x = 0; x < shot.w; ++x) {
      // The capture holds 0x00RRGGBB.
      const uint32_t c = capture.at(x, y);
      shot.px.push_back(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
    }
  return shot;
}

struct Area {
  int x0, y0, x1, y1;  // inclusive
};

// The bounds of the pixels of a colour inside an area (x1 < 0: none).
Area Bounds(const Screen& s, Area a, COLORREF colour) {
  Area out{1 << 20, 1 << 20, -1, -1};
  for (int y = std::max(0, a.y0); y <= std::min(a.y1, s.h - 1); ++y)
    for (int x = std::max(0, a.x0); x <= std::min(a.x1, s.w - 1); ++x)
      if (s.At(x, y) == colour)
        out.x0 = std::min(out.x0, x), out.y0 = std::min(out.y0, y), out.x1 = std::max(out.x1, x),
        out.y1 = std::max(out.y1, y);
  return out;
}

// The pages of an N-up icon: areas of page colour (with their band) apart
// from one another.
int CountPages(const Screen& s, Area a) {
  auto onPage = [&](int x, int y) { return s.At(x, y) == kPage || s.At(x, y) == kBand; };
  std::vector<bool> seen(s.px.size());
  int pages = 0;
  for (int y = std::max(0, a.y0); y <= std::min(a.y1, s.h - 1); ++y)
    for (int x = std::max(0, a.x0); x <= std::min(a.x1, s.w - 1); ++x) {
      if (seen[static_cast<size_t>(y * s.w + x)] || !onPage(x, y)) continue;
      ++pages;
      std::vector<std::pair<int, int>> stack{{x, y}};
      seen[static_cast<size_t>(y * s.w + x)] = true;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        const int next[4][2] = {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}};
        for (auto& n : next) {
          if (n[0] < a.x0 || n[0] > a.x1 || n[1] < a.y0 || n[1] > a.y1 || n[0] >= s.w || n[1] >= s.h) continue;
          const size_t i = static_cast<size_t>(n[1] * s.w + n[0]);
          if (!seen[i] && onPage(n[0], n[1])) seen[i] = true, stack.push_back({n[0], n[1]});
        }
      }
    }
  return pages;
}

std::u16string EntryText(HWND combo, LRESULT n) {
  WCHAR text[128] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(text));
  return text;
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

HWND OpenList(HWND combo) {
  if (!kp::click(combo)) return nullptr;
  kp::pump_until_idle();
  HWND dropped = nullptr;
  EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        WCHAR name[32] = {};
        GetClassNameW(window, name, 32);
        if (std::u16string(name) != u"ComboLBox" || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&dropped));
  return dropped;
}

void CloseList() {
  kp::press_key(VK_ESCAPE);
  kp::pump_until_idle();
}

HWND PaperPage(HWND sheet) {
  HWND tabs = PropSheet_GetTabControl(sheet);
  const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  for (int n = 0; n < count; ++n) {
    WCHAR caption[64] = {};
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = caption;
    tab.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, n, reinterpret_cast<LPARAM>(&tab));
    if (std::u16string(caption) != u"Paper") continue;
    RECT item{};
    SendMessageW(tabs, TCM_GETITEMRECT, n, reinterpret_cast<LPARAM>(&item));
    kp::click_at(tabs, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
    kp::pump_until_idle();
    return PropSheet_GetCurrentPageHwnd(sheet);
  }
  return nullptr;
}

class OptionIconSheetTest : public PaperModelTest {};

// The entries of the duplex and pages-per-sheet boxes carry their option's
// icon before the text, in the closed box and in its open list, and follow
// the orientation.
TEST_P(OptionIconSheetTest, TheComboEntriesShowTheirOptionIcons) {
  std::u16string name(GetParam().printer);
  HANDLE printer = OpenModel();
  std::vector<BYTE> out(1532, 0);
  bool looked = false;
  kp::on_modal_idle(name + u" Printing Preferences", [&](HWND sheet) {
    HWND page = PaperPage(sheet);
    ASSERT_TRUE(page);
    HWND duplex = GetDlgItem(page, 1012), pages = GetDlgItem(page, 1351);
    ASSERT_TRUE(duplex && pages);
    HDC screen = GetDC(nullptr);
    const int scale = GetDeviceCaps(screen, LOGPIXELSX);
    const LONG itemHeight = MulDiv(26, GetDeviceCaps(screen, LOGPIXELSY), 96);
    ReleaseDC(nullptr, screen);
    auto px = [&](int v) { return MulDiv(v, scale, 96); };
    for (HWND box : {duplex, pages}) {
      EXPECT_TRUE(GetWindowLongW(box, GWL_STYLE) & CBS_OWNERDRAWFIXED);
      EXPECT_EQ(SendMessageW(box, CB_GETITEMHEIGHT, 0, 0), itemHeight) << "the entries of a picture list";
    }
    // The icon column (4 to 28 pixels from the entry's left, within the
    // box's border) and the text after it (from 31).
    const Area icon{0, 0, px(30), 1 << 20};

    // The closed duplex box: "Off", a single sheet.
    Screen closed = Capture(duplex);
    MaybeScreenshot(sheet, Shot("paper-page-option-icons"));
    EXPECT_GE(Bounds(closed, icon, kFrame).x1, 0) << "the sheet of the icon is drawn";
    EXPECT_LT(Bounds(closed, icon, kBinding).x1, 0) << "one-sided: no binding";
    {
      // No text reaches into the icon's column: the text starts after it.
      const Area text = Bounds(closed, Area{px(2), 3, closed.w - px(20), closed.h - 4}, RGB(0, 0, 0));
      ASSERT_GE(text.x1, 0) << "the entry's text";
      EXPECT_GE(text.x0, px(31)) << "the text moves right of the icon";
    }

    // The open list of the duplex box: each entry with its icon; an upright
    // sheet binds its long edge on the left and its short edge on top.
    auto bindings = [&](const char* what) {
      HWND list = OpenList(duplex);
      EXPECT_TRUE(list) << what;
      if (!list) return std::string("?");
      const Screen shot = Capture(list);
      MaybeScreenshot(list, Shot(what));
      std::string edges;
      const LRESULT count = SendMessageW(duplex, CB_GETCOUNT, 0, 0);
      for (LRESULT n = 0; n < count; ++n) {
        const int top = static_cast<int>(n) * itemHeight;
        const Area row{icon.x0, top, icon.x1, top + itemHeight - 1};
        EXPECT_GE(Bounds(shot, row, kFrame).x1, 0) << what << ": the icon of " << Narrow(EntryText(duplex, n));
        const Area bar = Bounds(shot, row, kBinding);
        if (!edges.empty()) edges += ",";
        edges += Narrow(EntryText(duplex, n)) + ":";
        if (bar.x1 < 0) edges += "-";
        else edges += (bar.y1 - bar.y0) > (bar.x1 - bar.x0) ? "L" : "T";
      }
      CloseList();
      return edges;
    };
    EXPECT_EQ(bindings("duplex-list-portrait"), "Off:-,Long Edge:L,Short Edge:T");
    // Landscape pages lie on a sideways sheet: the long edge is on top.
    ASSERT_TRUE(kp::click(GetDlgItem(page, 3837)));
    kp::pump_until_idle();
    EXPECT_EQ(bindings("duplex-list-landscape"), "Off:-,Long Edge:T,Short Edge:L");
    ASSERT_TRUE(kp::click(GetDlgItem(page, 3836)));
    kp::pump_until_idle();

    // The pages-per-sheet list: as many pages on each icon's sheet as the
    // entry says.
    HWND list = OpenList(pages);
    ASSERT_TRUE(list);
    const Screen shot = Capture(list);
    MaybeScreenshot(list, Shot("pages-per-sheet-list"));
    const LRESULT count = SendMessageW(pages, CB_GETCOUNT, 0, 0);
    EXPECT_GE(count, 3);
    for (LRESULT n = 0; n < count; ++n) {
      const std::u16string entry = EntryText(pages, n);
      const int top = static_cast<int>(n) * itemHeight;
      const Area row{icon.x0, top, icon.x1, top + itemHeight - 1};
      EXPECT_EQ(CountPages(shot, row), std::stoi(Narrow(entry))) << Narrow(entry) << " pages per sheet";
      // The sheet turns for two, six and eight pages of upright pages.
      const Area sheetArea = Bounds(shot, row, kFrame);
      const bool sideways = sheetArea.x1 - sheetArea.x0 > sheetArea.y1 - sheetArea.y0;
      const int number = std::stoi(Narrow(entry));
      EXPECT_EQ(sideways, number == 2 || number == 6 || number == 8) << Narrow(entry);
    }
    CloseList();
    looked = true;
    ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDCANCEL)));
  });
  DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_TRUE(looked);
}

INSTANTIATE_TEST_SUITE_P(BothModels, OptionIconSheetTest, ::testing::ValuesIn(kPaperModels), PaperModelName);

// The colour page of the colour model: the colour mode's box and the
// colour engine's list carry their icons too.
class ColourOptionIconTest : public SamplePrinterTest {};

TEST_F(ColourOptionIconTest, TheColourModeAndEngineShowTheirIcons) {
  std::u16string name(kPrinter);
  HANDLE printer = Open();
  std::vector<BYTE> out(1532, 0);
  bool looked = false;
  kp::on_modal_idle(name + u" Printing Preferences", [&](HWND sheet) {
    HWND tabs = PropSheet_GetTabControl(sheet);
    const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    HWND page = nullptr;
    for (int n = 0; n < count && !page; ++n) {
      WCHAR caption[64] = {};
      TCITEMW tab{};
      tab.mask = TCIF_TEXT;
      tab.pszText = caption;
      tab.cchTextMax = 64;
      SendMessageW(tabs, TCM_GETITEMW, n, reinterpret_cast<LPARAM>(&tab));
      if (std::u16string(caption) != u"Color") continue;
      RECT item{};
      SendMessageW(tabs, TCM_GETITEMRECT, n, reinterpret_cast<LPARAM>(&item));
      kp::click_at(tabs, POINT{(item.left + item.right) / 2, (item.top + item.bottom) / 2});
      kp::pump_until_idle();
      page = PropSheet_GetCurrentPageHwnd(sheet);
    }
    ASSERT_TRUE(page);
    MaybeScreenshot(sheet, "VK4800QX-colour-page-option-icons.png");
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    const Area icon{0, 0, MulDiv(30, dpi, 96), 1 << 20};
    // "Auto Color": colour squares beside grey ones.
    HWND mode = GetDlgItem(page, 1079);
    ASSERT_TRUE(mode);
    const Screen closed = Capture(mode);
    EXPECT_GE(Bounds(closed, icon, RGB(220, 40, 40)).x1, 0) << "the red square of the automatic colour mode";
    EXPECT_GE(Bounds(closed, icon, RGB(100, 100, 100)).x1, 0) << "and its grey square";
    // The colour engine's list: "Driver" shows the computer's screen.
    HWND engine = GetDlgItem(page, 1225);
    ASSERT_TRUE(engine);
    const Screen list = Capture(engine);
    const LONG height = static_cast<LONG>(SendMessageW(engine, LB_GETITEMHEIGHT, 0, 0));
    const LRESULT driver =
        SendMessageW(engine, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Driver"));
    ASSERT_GE(driver, 0);
    const LRESULT top = SendMessageW(engine, LB_GETTOPINDEX, 0, 0);
    const int y0 = static_cast<int>((driver - top) * height);
    EXPECT_GE(Bounds(list, Area{icon.x0, y0, icon.x1, y0 + static_cast<int>(height) - 1}, RGB(30, 90, 220)).x1, 0)
        << "the screen of the driver's own colour work";
    looked = true;
    ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDCANCEL)));
  });
  DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_TRUE(looked);
}

}  // namespace
