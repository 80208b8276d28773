// Jobs stored to a file (setting 336): the faces are recorded and, when the
// job ends, the job header, the first face and the trailer go to the
// printer and to FOLDER\NAME.kfd at once, unless escape 0x502B keeps the
// copy from being made. Printed through printer DCs of the sample colour
// printer and read back with the tree's decoder.
#include "render-fixture.h"

#include <pxl-decoder.h>

using namespace render_testing;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr WORD kStoreToFile = 336, kStoreName = 338, kStoreFolder = 1829;

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Items(const Bytes& bytes, bool* ok) {
  const kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(bytes);
  *ok = result.ok;
  std::vector<std::string> items;
  for (const std::string& line : result.lines) items.push_back(line.substr(line.find(' ') + 1));
  return items;
}

size_t Count(const std::vector<std::string>& items, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& item : items) n += item.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

class StoredJob : public ::testing::Test {
 protected:
  SettingsAccess settings_;
  SamplePrinter printer_{kColorModel};

  // Prints two pages (rectangles 100 and 200 dots wide) with the job
  // stored as `name` in C:\Stored; the bytes the spooler got.
  Bytes Print(const char16_t* name, const Bytes* control = nullptr) {
    DriverDevmode devmode(printer_);
    devmode.Set(kStoreToFile, SETTING_TYPE_WORD, 1);
    devmode.SetText(kStoreName, name);
    const fs::path out = kemaro::testing::test_root() / "stored.prn";
    HDC dc = CreateDCW(nullptr, printer_.name().c_str(), nullptr, devmode.dm());
    EXPECT_NE(dc, nullptr);
    if (!dc) return {};
    const std::u16string output = Wide(out.string());
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Letterhead";
    doc.lpszOutput = output.c_str();
    EXPECT_GT(StartDocW(dc, &doc), 0);
    // The folder lives in the settings extension, which comes with the
    // settings buffer of escape 0x5005.
    Bytes settings(FULL_SETTINGS_BUFFER_BYTES);
    EXPECT_EQ(ExtEscape(dc, 0x5002, 0, nullptr, static_cast<int>(settings.size()), reinterpret_cast<LPSTR>(settings.data())), 1);
    std::vector<BYTE> data(PRINTER_DATA_BLOCK_BYTES, 0);
    EXPECT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(settings.data()), data.data(), kStoreFolder, SETTING_TYPE_TEXT, u"C:\\Stored"), 0);
    EXPECT_EQ(ExtEscape(dc, 0x5005, static_cast<int>(settings.size()), reinterpret_cast<LPCSTR>(settings.data()), 0, nullptr), 1);
    if (control)
      EXPECT_EQ(ExtEscape(dc, 0x502B, static_cast<int>(control->size()), reinterpret_cast<LPCSTR>(control->data()), 0, nullptr), 1);
    for (int page = 1; page <= 2; ++page) {
      EXPECT_GT(StartPage(dc), 0);
      EXPECT_TRUE(Rectangle(dc, 100, 100, 100 + 100 * page, 300));
      EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0) << GetLastError();
    DeleteDC(dc);
    return ReadAll(out);
  }
};

TEST_F(StoredJob, TheHeaderTheFirstFaceAndTheTrailerGoToThePrinterAndTheFile) {
  const Bytes job = Print(u"form1");
  bool ok = false;
  const std::vector<std::string> items = Items(job, &ok);
  ASSERT_TRUE(ok);
  // A complete stream: the PJL header, the session, one face, the trailer.
  EXPECT_EQ(items.front(), "UEL");
  EXPECT_EQ(Count(items, "BeginSession"), 1u);
  EXPECT_EQ(Count(items, "BeginPage"), 1u);
  EXPECT_EQ(Count(items, "EndSession"), 1u);
  EXPECT_EQ(Count(items, "Rectangle BoundingBox=(100,100,199,299)"), 1u);
  EXPECT_EQ(Count(items, "Rectangle BoundingBox=(100,100,299,299)"), 0u);
  EXPECT_EQ(items.back(), "PJL @PJL EOJ");
  // The same bytes in the store file.
  const fs::path stored = kemaro::testing::test_root() / "drive_c" / "Stored" / "form1.kfd";
  ASSERT_TRUE(fs::exists(stored));
  EXPECT_EQ(ReadAll(stored), job);
}

TEST_F(StoredJob, TheInterfaceCanKeepTheCopyFromBeingMade) {
  const Bytes control = {1, 0, 0, 0};
  const Bytes job = Print(u"nocopy", &control);
  bool ok = false;
  const std::vector<std::string> items = Items(job, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Count(items, "BeginPage"), 1u);
  EXPECT_FALSE(fs::exists(kemaro::testing::test_root() / "drive_c" / "Stored" / "nocopy.kfd"));
}

}  // namespace
