// Pages whose N-up order asks for the other orientation send their images
// turned a quarter (PageRotation 90 before the image, 270 after it); other
// pages send them as they are. Printed through printer DCs of the sample
// colour printer and read back with the tree's decoder.
#include "render-fixture.h"

#include <pxl-decoder.h>

using namespace render_testing;

namespace {

constexpr WORD kColourMode = 270, kNupOrder = 326;

class ImageTurn : public ::testing::Test {
 protected:
  SettingsAccess settings_;
  SamplePrinter printer_{kColorModel};
  int jobs_ = 0;

  // One page with a photograph-like image of `size` x `size` pixels; the
  // page rotations and image starts of the job, in order.
  std::vector<std::string> Print(WORD order, int size) {
    DriverDevmode devmode(printer_);
    devmode.Set(kColourMode, SETTING_TYPE_WORD, 2);
    devmode.Set(kNupOrder, SETTING_TYPE_WORD, order);
    const fs::path out = kemaro::testing::test_root() / ("turn" + std::to_string(++jobs_) + ".pxl");
    HDC dc = CreateDCW(nullptr, printer_.name().c_str(), nullptr, devmode.dm());
    EXPECT_NE(dc, nullptr);
    if (!dc) return {};
    const std::u16string output = Wide(out.string());
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Photo";
    doc.lpszOutput = output.c_str();
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_GT(StartPage(dc), 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const int stride = (size * 3 + 3) & ~3;
    std::vector<BYTE> pixels(static_cast<size_t>(stride) * size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        BYTE* p = &pixels[static_cast<size_t>(y) * stride + x * 3];
        p[0] = static_cast<BYTE>(x * 2), p[1] = static_cast<BYTE>(y * 2), p[2] = static_cast<BYTE>(255 - x);
      }
    EXPECT_GT(StretchDIBits(dc, 200, 200, size * 4, size * 4, 0, 0, size, size, pixels.data(), &info, DIB_RGB_COLORS,
                            SRCCOPY),
              0);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const kemaro::pxl::DecodeResult decoded = kemaro::pxl::DecodeJob(bytes);
    EXPECT_TRUE(decoded.ok) << decoded.error;
    std::vector<std::string> seen;
    bool inPage = false;
    for (const std::string& line : decoded.lines) {
      const std::string item = line.substr(line.find(' ') + 1);
      if (item.rfind("BeginPage", 0) == 0) inPage = true;
      // The page's own rotation at its start is the page transform's.
      if (item.rfind("SetPageRotation", 0) == 0 && inPage && !seen.empty()) seen.push_back(item);
      if (item.rfind("BeginImage", 0) == 0) seen.push_back("BeginImage");
      if (item.rfind("SetPageRotation", 0) == 0 && inPage && seen.empty()) seen.push_back("start " + item);
    }
    return seen;
  }
};

TEST_F(ImageTurn, AnOrderForTheOtherOrientationTurnsTheImages) {
  const std::vector<std::string> turned = Print(0x0303, 100);
  ASSERT_GE(turned.size(), 3u);
  const auto image = std::find(turned.begin(), turned.end(), "BeginImage");
  ASSERT_NE(image, turned.end());
  ASSERT_NE(image, turned.begin());
  EXPECT_EQ(*(image - 1), "SetPageRotation PageAngle=90");
  ASSERT_NE(image + 1, turned.end());
  EXPECT_EQ(*(image + 1), "SetPageRotation PageAngle=270");

  // A portrait order on a portrait page, or an image of 64 pixels a side,
  // goes as it is.
  for (const auto& [order, size] : {std::pair<WORD, int>{0x0101, 100}, std::pair<WORD, int>{0x0303, 64}}) {
    const std::vector<std::string> plain = Print(order, size);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "SetPageRotation PageAngle=90"), 0) << std::hex << order;
    EXPECT_EQ(std::count(plain.begin(), plain.end(), "BeginImage"), 1) << std::hex << order;
  }
}

}  // namespace
