// The colour engine library as the rendering library sees it: loaded by its
// Windows name, bound by its seven entry points, converting series of
// images through real ICC profiles, refusing calls out of order and data
// files it cannot use.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <kemaro/colour-engine-api.h>

#include "engine-data.h"
#include "kemaro/testing.h"

namespace {

namespace fs = std::filesystem;

const char* const kEntryPoints[] = {"KCE_LoadKCE32",         "KCE_FreeKCE32",    "KCE_CreateParam_Begin32",
                                    "KCE_CreateParam32",     "KCE_CreateParam_End32", "KCE_DeleteParam32",
                                    "KCE_ColorConvert32"};

// Turns each byte into one UTF-16 unit without decoding, so it is right for ASCII text only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string Profile(const std::string& name) { return std::string(KEMARO_ICC_DIR) + "/" + name; }

// A data file c:\engine\<name> with `text`; its Windows path.
std::u16string DataFile(const std::string& name, const std::string& text) {
  const fs::path dir = kemaro::testing::test_root() / "drive_c" / "engine";
  fs::create_directories(dir);
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // path is returned. An existing file of that name is replaced, which lets tests write the same
  // name again and again.
  std::ofstream(dir / name, std::ios::binary) << text;
  return u"c:\\engine\\" + Wide(name);
}

// Reads the trace from the directory DataFile writes to; a trace that cannot be opened gives an
// empty string.
std::string TraceText() {
  std::ifstream in(kemaro::testing::test_root() / "drive_c" / "engine" / "kce.log");
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// One of the built libraries, bound by name.
class Engine {
 public:
  // A constructor cannot use ASSERT_NE, which returns a value-less failure from the function, so a
  // failed load is recorded with EXPECT_NE and the entry points stay null.
  explicit Engine(const char* file) {
    module_ = LoadLibraryW(Wide((kemaro::testing::bin_dir() / file).string()).c_str());
    EXPECT_NE(module_, nullptr) << file;
    if (!module_) return;
    load = reinterpret_cast<KCE_LoadKCE32_t>(GetProcAddress(module_, "KCE_LoadKCE32"));
    free = reinterpret_cast<KCE_FreeKCE32_t>(GetProcAddress(module_, "KCE_FreeKCE32"));
    begin = reinterpret_cast<KCE_CreateParam_Begin32_t>(GetProcAddress(module_, "KCE_CreateParam_Begin32"));
    param = reinterpret_cast<KCE_CreateParam32_t>(GetProcAddress(module_, "KCE_CreateParam32"));
    end = reinterpret_cast<KCE_CreateParam_End32_t>(GetProcAddress(module_, "KCE_CreateParam_End32"));
    deleteParam = reinterpret_cast<KCE_DeleteParam32_t>(GetProcAddress(module_, "KCE_DeleteParam32"));
    convert = reinterpret_cast<KCE_ColorConvert32_t>(GetProcAddress(module_, "KCE_ColorConvert32"));
  }
  // Unloads the library, after which the bound pointers must not be called. Engine is handed on by
  // reference, since the destructor of a copy would release the same module a second time.
  ~Engine() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE module() const { return module_; }

  KCE_LoadKCE32_t load = nullptr;
  KCE_FreeKCE32_t free = nullptr;
  KCE_CreateParam_Begin32_t begin = nullptr;
  KCE_CreateParam32_t param = nullptr;
  KCE_CreateParam_End32_t end = nullptr;
  KCE_DeleteParam32_t deleteParam = nullptr;
  KCE_ColorConvert32_t convert = nullptr;

 private:
  HMODULE module_ = nullptr;
};

// Pixels blue, green, red.
struct Bgr {
  // Three single bytes leave no padding, so a vector of these is a packed row of pixels and the
  // address of the first b can be passed as the image.
  BYTE b, g, r;
};

// Converts pixels as one image of one series; the engine's answers on the
// way must all be 0.
std::vector<Bgr> ConvertSeries(Engine& engine, DWORD handle, BYTE mode, const std::vector<Bgr>& pixels) {
  // The pixels must not be empty, because the address of the first one is taken below. They form a
  // single row, with their count as the width.
  std::vector<Bgr> out(pixels.size());
  const WORD width = static_cast<WORD>(pixels.size());
  // The order is fixed: begin opens the series, param shows it the image, end closes it, and only
  // then may convert run. deleteParam drops the series but leaves the handle usable, so the caller
  // still has to free it.
  EXPECT_EQ(engine.begin(handle, mode), 0);
  EXPECT_EQ(engine.param(handle, &pixels[0].b, width, 1), 0);
  EXPECT_EQ(engine.end(handle), 0);
  EXPECT_EQ(engine.convert(handle, &pixels[0].b, &out[0].b, width, 1), 0);
  EXPECT_EQ(engine.deleteParam(handle), 0);
  return out;
}

TEST(ColourEngineLibrary, ItIsFoundByItsWindowsNameWithAllSevenEntryPoints) {
  HMODULE module = LoadLibraryW(u"KCE32.DLL");
  ASSERT_NE(module, nullptr) << GetLastError();
  // The names are looked up one by one, so a missing export is reported by name.
  for (const char* name : kEntryPoints) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  FreeLibrary(module);
  // The test build without the conversion lacks exactly that name.
  Engine incomplete("kce32_incomplete.so");
  // Both sides are booleans: the lookup has to fail for KCE_ColorConvert32 and succeed for the
  // other names, so an export too few or too many fails.
  for (const char* name : kEntryPoints)
    EXPECT_EQ(GetProcAddress(incomplete.module(), name) == nullptr, std::string(name) == "KCE_ColorConvert32")
        << name;
}

// One pixel to convert and the result to expect, both in blue, green, red order. The tolerance is
// the largest difference allowed in each channel: red into Adobe RGB expects 219 with tolerance 3,
// so a red of 216 to 222 passes.
struct ConversionCase {
  const char* name;
  const char* destination;  // profile file
  BYTE mode;
  Bgr in;
  Bgr expected;
  int tolerance;
};

// sRGB primaries in Adobe RGB (1998) are the well-known (219, 0, 0),
// (142, 255, 60) and (0, 0, 250) (red, green, blue); sRGB to itself keeps
// every value.
const ConversionCase kConversions[] = {
    {"red into Adobe RGB", "compatibleWithAdobeRGB1998.icc", 2, {0, 0, 255}, {0, 0, 219}, 3},
    {"green into Adobe RGB", "compatibleWithAdobeRGB1998.icc", 2, {0, 255, 0}, {60, 255, 142}, 4},
    {"blue into Adobe RGB", "compatibleWithAdobeRGB1998.icc", 2, {255, 0, 0}, {250, 0, 0}, 4},
    {"white into Adobe RGB", "compatibleWithAdobeRGB1998.icc", 2, {255, 255, 255}, {255, 255, 255}, 1},
    {"sRGB to sRGB", "sRGB.icc", 1, {30, 140, 200}, {30, 140, 200}, 1},
    {"mid grey, perceptual", "sRGB.icc", 1, {128, 128, 128}, {128, 128, 128}, 1},
};

TEST(ColourEngineLibrary, ConvertsThroughTheProfilesOfItsDataFile) {
  Engine engine("kce32.so");
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE(c.name);
    // Every row rewrites engine.kce with its own destination and loads it anew, so each conversion
    // runs under a fresh handle.
    const DWORD handle = engine.load(DataFile("engine.kce", "destination = " + Profile(c.destination) + "\n").c_str());
    ASSERT_NE(handle, 0u);
    // A grey pixel beside the one looked at makes a series with colour.
    const std::vector<Bgr> out = ConvertSeries(engine, handle, c.mode, {c.in, {0, 0, 255}});
    // Only the first pixel is compared. The second one, {0, 0, 255}, has unequal channels and
    // keeps end from answering 1 for the white and mid grey rows, which ConvertSeries would report
    // as a failure.
    EXPECT_NEAR(out[0].b, c.expected.b, c.tolerance);
    EXPECT_NEAR(out[0].g, c.expected.g, c.tolerance);
    EXPECT_NEAR(out[0].r, c.expected.r, c.tolerance);
    EXPECT_EQ(engine.free(handle), 0);
  }
}

TEST(ColourEngineLibrary, APrinterProfileOfAnotherColourSpaceShowsWhatThePrinterCanReproduce) {
  Engine engine("kce32.so");
  const std::string cmyk = std::string(KEMARO_ICC_DIR) + "/ghostscript/default_cmyk.icc";
  // Checked first, so that a profile missing from the machine is told apart from an engine that
  // refuses it.
  ASSERT_TRUE(fs::exists(cmyk));
  const DWORD handle = engine.load(DataFile("cmyk.kce", "destination = " + cmyk + "\n").c_str());
  ASSERT_NE(handle, 0u);
  // In blue, green, red order these are white, pure blue and pure green.
  const std::vector<Bgr> out = ConvertSeries(engine, handle, 1, {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}});
  // Paper white stays near white; saturated sRGB blue and green lie outside
  // a press gamut and come back visibly duller.
  EXPECT_GE(out[0].r, 240);
  EXPECT_GE(out[0].g, 240);
  EXPECT_GE(out[0].b, 240);
  // Pure blue goes in with red and green both 0, so a sum above 30 means that other colours were
  // mixed in on the way through the press profile.
  EXPECT_GT(out[1].r + out[1].g, 30) << int(out[1].b) << "," << int(out[1].g) << "," << int(out[1].r);
  // The same for pure green, whose red and blue started at 0.
  EXPECT_GT(out[2].r + out[2].b, 30);
  engine.free(handle);
}

TEST(ColourEngineLibrary, AGreySeriesHasNothingToConvert) {
  Engine engine("kce32.so");
  const DWORD handle = engine.load(DataFile("engine.kce", "destination = " + Profile("sRGB.icc") + "\n").c_str());
  ASSERT_NE(handle, 0u);
  // In each of these pixels the three channels are equal, black and white included.
  const std::vector<Bgr> grey = {{0, 0, 0}, {90, 90, 90}, {255, 255, 255}};
  EXPECT_EQ(engine.begin(handle, 1), 0);
  EXPECT_EQ(engine.param(handle, &grey[0].b, 3, 1), 0);
  // An answer of 1 means there is nothing to convert; it is not an error, but the caller has to
  // skip convert.
  EXPECT_EQ(engine.end(handle), 1);
  std::vector<Bgr> out(3);
  EXPECT_EQ(engine.convert(handle, &grey[0].b, &out[0].b, 3, 1), 3) << "no conversion after an answer of 1";
  EXPECT_EQ(engine.deleteParam(handle), 0);
  // An empty series neither.
  EXPECT_EQ(engine.begin(handle, 1), 0);
  // No image was shown between begin and end, so no coloured pixel was seen and the answer is
  // again 1.
  EXPECT_EQ(engine.end(handle), 1);
  engine.deleteParam(handle);
  engine.free(handle);
}

// Walks one handle through wrong and right calls. The answers seen are 2 for an unknown handle, 3
// for a call out of order, 4 for a bad image argument and 5 for a mode that is not accepted.
TEST(ColourEngineLibrary, CallsOutOfOrderAndBadArgumentsAreRefused) {
  Engine engine("kce32.so");
  const DWORD handle = engine.load(DataFile("engine.kce", "destination = " + Profile("sRGB.icc") + "\n").c_str());
  ASSERT_NE(handle, 0u);
  // The channels differ, so this pixel alone makes a series with colour and end can answer 0
  // below.
  const Bgr pixel{1, 2, 3};
  Bgr out{};
  EXPECT_EQ(engine.param(handle, &pixel.b, 1, 1), 3) << "an image before the series began";
  EXPECT_EQ(engine.end(handle), 3);
  EXPECT_EQ(engine.convert(handle, &pixel.b, &out.b, 1, 1), 3);
  // A refused mode leaves the handle usable, as the begin on the next line shows.
  for (BYTE mode : {0, 5, 255}) EXPECT_EQ(engine.begin(handle, mode), 5) << int(mode);
  EXPECT_EQ(engine.begin(handle, 4), 0);
  // A refused image does not spoil the series: after a null pointer and a zero width, the good
  // image is still taken and end answers 0.
  EXPECT_EQ(engine.param(handle, nullptr, 1, 1), 4);
  EXPECT_EQ(engine.param(handle, &pixel.b, 0, 1), 4);
  EXPECT_EQ(engine.param(handle, &pixel.b, 1, 1), 0);
  EXPECT_EQ(engine.end(handle), 0);
  EXPECT_EQ(engine.param(handle, &pixel.b, 1, 1), 3) << "an image after the series ended";
  // The series has ended with 0, so the order is right here and only the missing output buffer is
  // at fault.
  EXPECT_EQ(engine.convert(handle, &pixel.b, nullptr, 1, 1), 4);
  EXPECT_EQ(engine.deleteParam(handle), 0);
  EXPECT_EQ(engine.free(handle), 0);
  // A handle the engine did not give, or gave back already.
  for (DWORD unknown : {0u, handle, handle + 1}) {
    // The second value was freed just above, so this covers use after free and a double free; 0 is
    // what a failed load gives.
    EXPECT_EQ(engine.begin(unknown, 1), 2);
    EXPECT_EQ(engine.free(unknown), 2);
  }
}

TEST(ColourEngineLibrary, DataFilesItCannotUseGiveNoHandle) {
  Engine engine("kce32.so");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no destination", "source = " + Profile("sRGB.icc") + "\n"},
      {"a profile that is not there", "destination = missing.icc\n"},
      {"an unknown key", "destination = " + Profile("sRGB.icc") + "\ncolour = blue\n"},
      {"a line without =", "destination " + Profile("sRGB.icc") + "\n"},
      {"a text file as profile", "destination = engine-text.kce\n"},
      {"a grey source profile", "source = " + Profile("Gray.icc") + "\ndestination = " + Profile("sRGB.icc") + "\n"},
  };
  // Written before the loop because one row names it as its profile. Without it that row would
  // fail for a missing file and not for its content.
  DataFile("engine-text.kce", "this is not an ICC profile\n");
  // Each row overwrites bad.kce; a load that gives 0 leaves no handle to free.
  for (const auto& c : cases) EXPECT_EQ(engine.load(DataFile("bad.kce", c.text).c_str()), 0u) << c.name;
  // A data file that does not exist, then no name at all.
  EXPECT_EQ(engine.load(u"c:\\engine\\none.kce"), 0u);
  EXPECT_EQ(engine.load(nullptr), 0u);
}

TEST(ColourEngineLibrary, NamesWithoutADirectoryLieBesideTheDataFileAndTheTraceListsEveryCall) {
  const fs::path dir = kemaro::testing::test_root() / "drive_c" / "engine";
  fs::create_directories(dir);
  // copy_file without an overwrite option throws when the target exists, so this needs a data root
  // that holds no printer.icc yet.
  fs::copy_file(Profile("sRGB.icc"), dir / "printer.icc");
  Engine engine("kce32.so");
  // Neither printer.icc nor kce.log has a drive or a slash, so both are looked for beside
  // engine.kce.
  const DWORD handle = engine.load(DataFile("engine.kce", "# the printer\ndestination = printer.icc\ntrace = kce.log\n").c_str());
  ASSERT_NE(handle, 0u);
  ConvertSeries(engine, handle, 2, {{1, 2, 3}, {200, 100, 50}});
  // Freed before the trace is read, because the expected text ends with the line for this call.
  engine.free(handle);
  // The whole text is compared, so an extra, missing or reordered call fails. The size 2x1 is the
  // two pixels given to ConvertSeries in one row.
  EXPECT_EQ(TraceText(),
            "KCE_LoadKCE32 c:\\engine\\engine.kce\n"
            "KCE_CreateParam_Begin32 2 -> 0\n"
            "KCE_CreateParam32 2x1 -> 0\n"
            "KCE_CreateParam_End32 -> 0\n"
            "KCE_ColorConvert32 2x1 -> 0\n"
            "KCE_DeleteParam32\n"
            "KCE_FreeKCE32\n");
}

TEST(ColourEngineLibrary, TheTestBuildAnswersWhatItsDataFileAsks) {
  Engine scripted("kce32_scripted.so");
  const std::string base = "destination = " + Profile("sRGB.icc") + "\n";
  // The pixel below has colour, so the engine's own answer would be 0; a 7 can only come from the
  // data file.
  DWORD handle = scripted.load(DataFile("s.kce", base + "answer.KCE_CreateParam_End32 = 7\n").c_str());
  ASSERT_NE(handle, 0u);
  const Bgr pixel{1, 2, 3};
  EXPECT_EQ(scripted.begin(handle, 1), 0);
  EXPECT_EQ(scripted.param(handle, &pixel.b, 1, 1), 0);
  EXPECT_EQ(scripted.end(handle), 7);
  scripted.free(handle);
  // A scripted 0 from the load is the same as a refused file, though the profile is good.
  EXPECT_EQ(scripted.load(DataFile("s.kce", base + "answer.KCE_LoadKCE32 = 0\n").c_str()), 0u);
  // The release build takes no orders from its data file.
  Engine release("kce32.so");
  handle = release.load(DataFile("s.kce", base + "answer.KCE_CreateParam_Begin32 = 9\n").c_str());
  ASSERT_NE(handle, 0u);
  // The answer line is still read as valid, since the load gave a handle, but the 9 has no effect.
  EXPECT_EQ(release.begin(handle, 1), 0);
  release.free(handle);
}

// The text is a std::string so that it can carry a zero byte. The last three fields are compared
// only for a file that is to be read.
struct DataCase {
  const char* name;
  std::string text;
  bool read;
  const char* source;
  const char* destination;
  const char* trace;
};

// The zero byte row passes its length, because a plain literal would stop at the zero:
// "destination = " is 14 bytes, and a, zero, b and newline make 18. The 259 and 260 byte rows
// stand on either side of the length limit.
const DataCase kDataCases[] = {
    {"destination alone", "destination = p.icc", true, "", "p.icc", ""},
    {"comments, blank lines, CR LF", "# x\r\n\r\n  source=a.icc  \r\ndestination= b.icc\r\n", true, "a.icc", "b.icc", ""},
    {"trace", "trace = t.log\ndestination = b.icc\n", true, "", "b.icc", "t.log"},
    {"the last of a key counts", "destination = a\ndestination = b\n", true, "", "b", ""},
    {"empty", "", false, "", "", ""},
    {"an empty value", "destination =\n", false, "", "", ""},
    {"a zero byte", std::string("destination = a\0b\n", 18), false, "", "", ""},
    {"a value of 260 bytes", "destination = " + std::string(260, 'a') + "\n", false, "", "", ""},
    {"a value of 259 bytes", "destination = " + std::string(259, 'a') + "\n", true, "", "", ""},
    {"an answer that is not a number", "destination = a\nanswer.KCE_FreeKCE32 = -1\n", false, "", "", ""},
};

TEST(ColourEngineData, LinesAreReadOrTheFileIsRefused) {
  for (const DataCase& c : kDataCases) {
    SCOPED_TRACE(c.name);
    colour_engine_data::EngineData data;
    ASSERT_EQ(colour_engine_data::ParseEngineData(c.text.data(), c.text.size(), &data), c.read);
    // A refused file may leave data partly filled: the row with the answer -1 has already stored
    // destination "a". The 259 byte row leaves its destination column empty, so it is checked for
    // the return value only.
    if (!c.read || std::string(c.name) == "a value of 259 bytes") continue;
    EXPECT_EQ(data.source, c.source);
    EXPECT_EQ(data.destination, c.destination);
    EXPECT_EQ(data.trace, c.trace);
  }
  // There is no slash here; the colon as second character is enough.
  EXPECT_TRUE(colour_engine_data::HasDirectory("c:x.icc"));
  EXPECT_TRUE(colour_engine_data::HasDirectory("a\\x.icc"));
  EXPECT_TRUE(colour_engine_data::HasDirectory("/usr/x.icc"));
  EXPECT_FALSE(colour_engine_data::HasDirectory("x.icc"));
}

}  // namespace
