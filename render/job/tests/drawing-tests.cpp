// Pictures printed through printer DCs of the sample colour printer and
// read back with the tree's PCL XL decoder: a photograph with JPEG image
// compression (every JPEG block decoded again with djpeg and compared with
// the picture), and large pictures placed small reduced before they are
// sent.
#include "render-fixture.h"

#include <pxl-decoder.h>

#include <cmath>
#include <cstdlib>

using namespace render_testing;

namespace {

// Each test sets a DEVMODE through SetNumber, prints a generated Picture with PrintPicture and
// gets back the raw job bytes. Decode turns those bytes into Items whose offset and size refer to
// the same byte vector, so the stream has to be kept as long as its items are used to cut data
// out. NumberAfter reads attribute values from an item's text, and DataOf with Djpeg turns an
// embedded block back into pixels. The pictures are computed from a fixed seed, so the expected
// pixels are known without reference files.
constexpr WORD kColourMode = 270, kImageCompression = 330, kDownscaleResolution = 350, kDownscale = 1302;

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A decoded item: its text, where it starts and how long it is.
struct Item {
  std::string text;
  size_t offset = 0, size = 0;
};

std::vector<Item> Decode(const Bytes& bytes) {
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(bytes);
  EXPECT_TRUE(result.ok) << "offset " << result.error_offset << ": " << result.error;
  std::vector<Item> items;
  for (const std::string& line : result.lines) {
    Item item;
    // A decoder line starts with its decimal byte offset, then a space, then the text; strtoul
    // stops at that space.
    item.offset = std::strtoul(line.c_str(), nullptr, 10);
    item.text = line.substr(line.find(' ') + 1);
    items.push_back(item);
  }
  // Sizes need a second pass because an item ends where the next one starts: offsets 10 and 14
  // give the first a size of 4. The last item runs to the end of the stream.
  for (size_t i = 0; i < items.size(); ++i)
    items[i].size = (i + 1 < items.size() ? items[i + 1].offset : bytes.size()) - items[i].offset;
  return items;
}

// The bytes of an embedded data item, its length prefix left out.
Bytes DataOf(const Bytes& stream, const Item& item) {
  // In PCL XL, tag 0xFB is followed by a one-byte length, so the data starts after 2 bytes; the
  // other form has a four-byte length and starts after 5.
  const size_t header = stream[item.offset] == 0xFB ? 2 : 5;
  return Bytes(stream.begin() + item.offset + header, stream.begin() + item.offset + item.size);
}

// Gives -1 when the key is absent. The first "key=" in the text counts, and atoi stops at the
// first character that is not a digit.
int NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key + "=");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 1);
}

// A photograph-like picture: smooth colour fields with fine grain, rows
// blue, green, red, each padded to 4 bytes.
struct Picture {
  int width, height;
  size_t stride;
  Bytes bgr;
  // The stride is rounded up to a multiple of 4: a width of 5 gives 15 + 3 = 18, masked to 16. The
  // member order matters, since bgr is sized from the stride initialised before it.
  Picture(int w, int h) : width(w), height(h), stride((static_cast<size_t>(w) * 3 + 3) & ~size_t{3}), bgr(stride * h) {
    uint32_t state = 99;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        state = state * 1664525u + 1013904223u;
        // The top byte of the generator state, 0 to 255, becomes grain from -8 to just under +8,
        // well inside the tolerance of 24 used when pixels are compared.
        const double grain = (static_cast<int>(state >> 24) - 128) / 16.0;
        const double u = static_cast<double>(x) / w, v = static_cast<double>(y) / h;
        uint8_t* p = &bgr[stride * y + 3 * x];
        p[0] = static_cast<uint8_t>(std::clamp(128 + 110 * std::cos(5 * u * v + 3 * v) + grain, 0.0, 255.0));
        p[1] = static_cast<uint8_t>(std::clamp(128 + 90 * std::sin(4 * v - 3 * u + 1) + grain, 0.0, 255.0));
        p[2] = static_cast<uint8_t>(std::clamp(128 + 100 * std::sin(6 * u + 2 * v) + grain, 0.0, 255.0));
      }
  }
};

// Writes a number setting in the type kemarodm reports for it.
void SetNumber(DriverDevmode& devmode, WORD id, int value) {
  std::vector<BYTE> data(PRINTER_DATA_BLOCK_BYTES, 0);
  WORD type = 0;
  DWORD length = 0;
  BYTE slot[8] = {};
  // Only the reported type is wanted here; the value read into data is dropped.
  EXPECT_EQ(DeviceDataGetValue(id, devmode.dm(), data.data(), &type, &length, slot), DEVICE_DATA_OK) << id;
  devmode.Set(id, type, value);
}

class KemaroimDrawing : public ::testing::Test {
 protected:
  // Prints the picture at (x, y) in w x h dots on one page; the job's bytes.
  Bytes PrintPicture(const SamplePrinter& printer, DriverDevmode& devmode, const Picture& picture, int x, int y, int w,
                     int h) {
    const fs::path out = kemaro::testing::test_root() / ("drawing" + std::to_string(++count_) + ".prn");
    HDC dc = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode.dm());
    EXPECT_NE(dc, nullptr) << GetLastError();
    // The ASSERT macros need a function returning void, so a failed DC is recorded with EXPECT and
    // left by hand.
    if (!dc) return {};
    // DOCINFOW only holds a pointer to this text, so the string has to outlive the StartDocW call.
    const std::u16string output = Wide(out.string());
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Photograph";
    doc.lpszOutput = output.c_str();
    EXPECT_GT(StartDocW(dc, &doc), 0) << GetLastError();
    EXPECT_GT(StartPage(dc), 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // top down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    EXPECT_NE(StretchDIBits(dc, x, y, w, h, 0, 0, picture.width, picture.height, picture.bgr.data(), &info,
                            DIB_RGB_COLORS, SRCCOPY),
              0)
        << GetLastError();
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    // The copy is named after the test alone, so a test that prints several jobs keeps only the
    // last.
    if (const char* keep = std::getenv("KEMARO_KEEP_JOBS"); keep && fs::exists(out))
      fs::copy_file(out, fs::path(keep) / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                           ".prn"),
                    fs::copy_options::overwrite_existing);
    return fs::exists(out) ? ReadFile(out) : Bytes{};
  }

  SettingsAccess settings_;
  int count_ = 0;
};

// One decoded picture: width, height and pixels red, green, blue.
struct Decoded {
  int width = 0, height = 0;
  Bytes rgb;
};

// A failed run or an unexpected format gives an empty picture of width 0, which the caller's size
// checks then report.
Decoded Djpeg(const Bytes& jpeg, const std::string& stem) {
  const fs::path in = kemaro::testing::test_root() / (stem + ".jpg");
  const fs::path out = kemaro::testing::test_root() / (stem + ".pnm");
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // djpeg opens it.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  const std::string command =
      std::string("timeout 30 ") + KEMARO_DJPEG + " -pnm -outfile '" + out.string() + "' '" + in.string() + "'";
  Decoded picture;
  if (std::system(command.c_str()) != 0) return picture;
  std::ifstream decoded(out, std::ios::binary);
  std::string magic;
  int maximum = 0;
  decoded >> magic >> picture.width >> picture.height >> maximum;
  // P6 is the binary colour format; a greyscale result would be P5 and is refused.
  if (magic != "P6") return Decoded{};
  // Exactly one whitespace byte separates the header from the pixels, and the extraction above
  // leaves it unread.
  decoded.get();
  picture.rgb.resize(3 * static_cast<size_t>(picture.width) * picture.height);
  decoded.read(reinterpret_cast<char*>(picture.rgb.data()), picture.rgb.size());
  return picture;
}

// The 400 x 300 picture is drawn at twice its size, 800 x 600 dots, yet its own 400 pixels per row
// are expected in the stream, so scaling is left to the printer.
TEST_F(KemaroimDrawing, APhotographWithJpegCompressionGoesOutInJpegBlocksThatDecodeToThePicture) {
  SamplePrinter printer(kColorModel);
  DriverDevmode devmode(printer);
  SetNumber(devmode, kColourMode, 2);
  SetNumber(devmode, kImageCompression, 2);
  const Picture picture(400, 300);
  const Bytes stream = PrintPicture(printer, devmode, picture, 120, 240, 800, 600);
  ASSERT_FALSE(stream.empty());
  const std::vector<Item> items = Decode(stream);
  int jpegBlocks = 0, rowsCovered = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].text.rfind("ReadImage", 0) != 0) continue;
    ASSERT_NE(items[i].text.find("CompressMode=2"), std::string::npos)
        << "every block of the photograph is JPEG: " << items[i].text;
    // The image the block belongs to.
    size_t begin = i;
    while (begin > 0 && items[begin].text.rfind("BeginImage", 0) != 0) --begin;
    // SourceWidth stands on the BeginImage item, found by walking back from the block; the block's
    // own row count comes from ReadImage.
    const int width = NumberAfter(items[begin].text, "SourceWidth");
    const int height = NumberAfter(items[begin].text, "SourceHeight");
    // The JPEG data is the item right after ReadImage, so one has to exist before it is indexed.
    ASSERT_LT(i + 1, items.size());
    const Decoded decoded = Djpeg(DataOf(stream, items[i + 1]), "block" + std::to_string(jpegBlocks));
    ASSERT_EQ(decoded.width, width) << "djpeg read block " << jpegBlocks;
    ASSERT_EQ(decoded.height, NumberAfter(items[i].text, "BlockHeight"));
    ASSERT_EQ(width, picture.width) << "the picture is sent at its own size";
    // The cursor of the image places it where it was drawn; the block's
    // first row is the picture's row at its offset.
    const int firstRow = rowsCovered;
    // Nine points per block are compared: columns 3, 200 and 396 in the first, middle and last
    // rows.
    for (int y : {0, decoded.height / 2, decoded.height - 1})
      for (int x : {3, width / 2, width - 4}) {
        const uint8_t* source = &picture.bgr[picture.stride * (firstRow + y) + 3 * x];
        const uint8_t* got = &decoded.rgb[3 * (static_cast<size_t>(y) * width + x)];
        // The source is stored blue first and the decoded picture red first, hence the crossed
        // indexes. JPEG is lossy, so values only need to be close.
        EXPECT_NEAR(got[0], source[2], 24) << "red at " << x << "," << firstRow + y;
        EXPECT_NEAR(got[1], source[1], 24) << "green at " << x << "," << firstRow + y;
        EXPECT_NEAR(got[2], source[0], 24) << "blue at " << x << "," << firstRow + y;
      }
    // Blocks are taken to follow each other from the top: after one of 128 rows, row 0 of the next
    // is compared with picture row 128.
    rowsCovered += decoded.height;
    ++jpegBlocks;
    (void)height;
  }
  EXPECT_GE(jpegBlocks, 1);
  EXPECT_EQ(rowsCovered, picture.height) << "the blocks together carry every row";
}

// Both cases squeeze 1200 pixels into 600 dots. The destination size must stay 600 x 50 either
// way; only the number of pixels sent may change.
TEST_F(KemaroimDrawing, LargePicturesPlacedSmallAreReducedWhenTheSettingAsksForIt) {
  struct Case {
    const char* name;
    int downscale;    // setting 1302
    int resolution;   // setting 350
    int sentWidth;    // SourceWidth of the image
  } cases[] = {
      {"reduced to 150 dpi", 1, 150, 150},   // 600 dots at 600 dpi is one inch: 150 pixels
      {"downscaling off", 0, 150, 1200},
  };
  for (const Case& c : cases) {
    SamplePrinter printer(kColorModel, Wide(std::string("Reduce ") + c.name));
    DriverDevmode devmode(printer);
    SetNumber(devmode, kColourMode, 2);
    // Setting 330 is 0 here and 2 in the JPEG test; this test looks only at the image header, not
    // at its data.
    SetNumber(devmode, kImageCompression, 0);
    SetNumber(devmode, kDownscale, c.downscale);
    SetNumber(devmode, kDownscaleResolution, c.resolution);
    const Picture picture(1200, 100);
    const Bytes stream = PrintPicture(printer, devmode, picture, 0, 0, 600, 50);
    const std::vector<Item> items = Decode(stream);
    const auto begin = std::find_if(items.begin(), items.end(),
                                    [](const Item& item) { return item.text.rfind("BeginImage", 0) == 0; });
    // Stops before the iterator is dereferenced when the job holds no image, which also covers an
    // empty job.
    ASSERT_NE(begin, items.end()) << c.name;
    EXPECT_EQ(NumberAfter(begin->text, "SourceWidth"), c.sentWidth) << c.name << ": " << begin->text;
    EXPECT_NE(begin->text.find("DestinationSize=(600,50)"), std::string::npos) << c.name << ": " << begin->text;
  }
}

}  // namespace
