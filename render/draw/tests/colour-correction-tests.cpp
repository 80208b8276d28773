// The job's colour correction built from real settings of the sample colour
// printer: which tables the settings ask for, single colours, image rows
// and palettes through them (checked against the steps computed on their
// own and in the order they must run), the image series, the question about
// an unusable profile, and the calls into the colour engine library (the
// package's stand-in, and its test builds that answer errors or lack an
// entry point) placed in the printer's driver directory.
#include "../../job/tests/render-fixture.h"

#include <kemaro/ui-responder.h>

#include <array>
#include <cstdlib>

#include "bitmap/image-queue.h"
#include "colour/colour-correction.h"
#include "pdev.h"

using namespace render_testing;

namespace {

// The ids from 274 to 285 form one run of signed adjustment values, which TypeOf and Apply treat
// as a range. Ids in the run without a constant here, such as 279, are included, so a new constant
// inside it needs no change in either function.
constexpr WORD kColourMode = 270, kTargets = 273, kAllBrightness = 274, kTextBrightness = 275,
               kGraphicsBrightness = 276, kImageBrightness = 277, kAllContrast = 278, kGraphicsContrast = 280,
               kAllSaturation = 282, kGraphicsSaturation = 284, kMatching = 286, kTemperature = 287, kGamma = 288,
               kEngineMode = 291, kColourSettingsOn = 293, kBlack = 454, kUseProfile1 = 1303, kUseProfile2 = 1304,
               kSameProfile = 1305, kSeparate = 1314, kTextGrey = 1326, kGraphicsGrey = 1327, kProfile1 = 1832,
               kProfile2 = 1833;

// The type each setting is written with.
WORD TypeOf(WORD id) {
  switch (id) {
    case kTargets: return SETTING_TYPE_DWORD;
    case kBlack: return SETTING_TYPE_BYTE;
    case kUseProfile1: case kUseProfile2: case kSameProfile: case kSeparate: case kTextGrey: case kGraphicsGrey:
      return SETTING_TYPE_LONG;
    default:
      // Adjustments can be negative (image brightness is set to -20 below), hence the signed type.
      // Id 284 is written as a SHORT, while 286, just past the range, is a WORD like the other
      // selections.
      return id >= kAllBrightness && id <= 285 ? SETTING_TYPE_SHORT : SETTING_TYPE_WORD;
  }
}

struct Setting {
  WORD id;
  int value;
};

std::string Profile(const std::string& name) { return std::string(KEMARO_ICC_DIR) + "/" + name; }

using Bgr = std::array<BYTE, 3>;

// Holds one sample printer, its devmode and one correction object. A test writes settings with
// Apply, builds the object with Create and sends colours through it with Correct; Flags reads the
// settings without building anything. Create has to succeed before Correct is of use, because the
// tables and matrices belong to the object.
class ColourCorrectionTest : public ::testing::Test {
 protected:
  // Scripted answers and the box history live outside the fixture, so they are cleared before and
  // after each test. Otherwise an answer left over from one test could be taken by a question in
  // the next.
  void SetUp() override { kemaro::platform::reset_message_boxes(); }
  void TearDown() override {
    if (object_) DestroyColorCorrection(&object_);
    kemaro::platform::reset_message_boxes();
  }

  // The colour settings are in force (setting 293 = 2), colour mode 2, no
  // adjustment values (the sample model has defaults for some of them),
  // then `settings`.
  void Apply(std::initializer_list<Setting> settings) {
    devmode_.Set(kColourSettingsOn, SETTING_TYPE_WORD, 2);
    devmode_.Set(kColourMode, SETTING_TYPE_WORD, 2);
    // The zeros are written before the caller's list, so a value in the list wins. Other settings,
    // such as matching or black printing, are not reset here: a loop over cases has to start from
    // a new DriverDevmode, or the previous case would leak into the next.
    for (WORD id = kAllBrightness; id <= 285; ++id) devmode_.Set(id, SETTING_TYPE_SHORT, 0);
    for (const Setting& s : settings) devmode_.Set(s.id, TypeOf(s.id), s.value);
  }
  WORD Flags() { return ReadColorCorrectionSettings(devmode_.dm(), data(), nullptr); }
  LPVOID data() { return printerData_.data(); }

  int Create(HMODULE resources = nullptr) {
    // An earlier object is released first, so a test can change a setting and call Create again.
    // The new object then has tables built from the changed devmode.
    if (object_) DestroyColorCorrection(&object_);
    return CreateColorCorrection(&object_, devmode_.dm(), data(), resources, printer_.handle());
  }

  // One colour of `colourClass` through the object: the result and bytes.
  int Correct(const Bgr& in, Bgr* out, int colourClass, Pdev* pdev = nullptr) {
    *out = {0, 0, 0};
    // Sends a single pixel, width 1 and height 1. The output was cleared beforehand, so bytes left
    // from a former call cannot make a comparison succeed. Colour class 0 is text and 1 is
    // graphics.
    return CorrectColor(object_, nullptr, pdev, devmode_.dm(), data(), in.data(), out->data(), 1, 1, colourClass, 0);
  }

  SettingsAccess settings_;
  // devmode_ is constructed from printer_, and members are initialised in the order of their
  // declaration, so the printer must stay above the devmode.
  SamplePrinter printer_{kColorModel};
  DriverDevmode devmode_{printer_};
  std::vector<BYTE> printerData_ = std::vector<BYTE>(PRINTER_DATA_BLOCK_BYTES, 0);
  // Owned by the fixture: Create fills it and TearDown destroys it if it is still set. A test may
  // destroy it itself, since DestroyColorCorrection sets the pointer to null.
  ColorCorrection* object_ = nullptr;
};

// One combination of settings and the flag word it must give. Profile names are kept apart from
// the numbers because they are written with SetText.
struct FlagCase {
  const char* name;
  std::vector<Setting> settings;
  std::vector<std::pair<WORD, const char16_t*>> texts;
  WORD flags;
};

// The targets setting is a bit mask: 1 text, 2 graphics, 4 images. With separate values, text uses
// flags 0x001 (adjustment) and 0x002 (tone pair), graphics 0x004 and 0x008, images 0x010; one
// adjustment for all uses 0x020 and 0x040. 0x080 is the temperature table, 0x100 and 0x200 are the
// profiles and 0x400 the engine. Graphics contrast 5 with grey graphics in colour mode is
// therefore 0x004 + 0x008 = 0x00C, while grey mode (colour mode 1) drops the tone flag.
const FlagCase kFlagCases[] = {
    {"nothing asked", {}, {}, 0},
    {"text brightness", {{kSeparate, 1}, {kTargets, 1}, {kTextBrightness, 10}}, {}, 0x001},
    {"text brightness and grey text in colour mode",
     {{kSeparate, 1}, {kTargets, 1}, {kTextBrightness, 10}, {kTextGrey, 1}, {kColourMode, 2}}, {}, 0x003},
    {"no tone pair in grey mode",
     {{kSeparate, 1}, {kTargets, 1}, {kTextBrightness, 10}, {kTextGrey, 1}, {kColourMode, 1}}, {}, 0x001},
    {"graphics contrast with grey graphics",
     {{kSeparate, 1}, {kTargets, 2}, {kGraphicsContrast, 5}, {kGraphicsGrey, 1}, {kColourMode, 2}}, {}, 0x00C},
    {"image brightness", {{kSeparate, 1}, {kTargets, 4}, {kImageBrightness, -20}}, {}, 0x010},
    {"separate values all zero", {{kSeparate, 1}, {kTargets, 7}}, {}, 0},
    {"separate values of a target not chosen", {{kSeparate, 1}, {kTargets, 2}, {kTextBrightness, 10}}, {}, 0},
    {"one adjustment for all", {{kTargets, 1}, {kAllContrast, 7}}, {}, 0x020},
    {"one adjustment and tone for all",
     {{kTargets, 4}, {kAllSaturation, 7}, {kGraphicsGrey, 1}, {kColourMode, 0}}, {}, 0x060},
    {"one adjustment without a target", {{kTargets, 0}, {kAllBrightness, 7}}, {}, 0},
    {"6,500 K and gamma 2.2", {{kMatching, 1}, {kTemperature, 1}, {kGamma, 3}}, {}, 0x080},
    {"temperature 3 is none", {{kMatching, 1}, {kTemperature, 3}, {kGamma, 3}}, {}, 0},
    {"gamma 5 is none", {{kMatching, 1}, {kTemperature, 0}, {kGamma, 5}}, {}, 0},
    {"profile 1", {{kMatching, 2}, {kUseProfile1, 1}}, {{kProfile1, u"a.icc"}}, 0x100},
    {"profile 1 without a name", {{kMatching, 2}, {kUseProfile1, 1}}, {}, 0},
    {"profile 1 named but not used", {{kMatching, 2}}, {{kProfile1, u"a.icc"}}, 0},
    {"profile 2", {{kMatching, 2}, {kUseProfile2, 1}}, {{kProfile2, u"b.icc"}}, 0x200},
    {"profile 2 is profile 1", {{kMatching, 2}, {kUseProfile1, 1}, {kUseProfile2, 1}, {kSameProfile, 1}},
     {{kProfile1, u"a.icc"}}, 0x300},
    {"profile 2 is profile 1, which has no name", {{kMatching, 2}, {kUseProfile2, 1}, {kSameProfile, 1}},
     {{kProfile2, u"b.icc"}}, 0},
    {"profile 2 of its own without a name", {{kMatching, 2}, {kUseProfile2, 1}}, {{kProfile1, u"a.icc"}}, 0},
    {"profiles while matching is temperature", {{kMatching, 1}, {kTemperature, 5}, {kUseProfile1, 1}},
     {{kProfile1, u"a.icc"}}, 0},
    {"colour engine", {{kEngineMode, 1}}, {}, 0x400},
};

TEST_F(ColourCorrectionTest, TheSettingsDecideWhichTablesAreBuilt) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.name);
    // A new devmode drops the settings and profile names of the previous case. Apply then sets the
    // common base, and the case's own values come last so that they can override it, for example
    // colour mode 1 over the base's 2.
    devmode_ = DriverDevmode(printer_);
    Apply({});
    for (const Setting& s : c.settings) devmode_.Set(s.id, TypeOf(s.id), s.value);
    for (const auto& [id, text] : c.texts) devmode_.SetText(id, text);
    EXPECT_EQ(Flags(), c.flags);
  }
  // With the colour settings switched off (setting 293) the adjustments
  // and profiles read as zero.
  devmode_ = DriverDevmode(printer_);
  // Apply is not called here because it would write 2 into this setting and put the colour
  // settings back in force.
  devmode_.Set(kColourSettingsOn, SETTING_TYPE_WORD, 0);
  devmode_.Set(kMatching, SETTING_TYPE_WORD, 1);
  devmode_.Set(kGamma, SETTING_TYPE_WORD, 1);
  EXPECT_EQ(Flags(), 0);
}

TEST_F(ColourCorrectionTest, TemperatureTablesAreBuiltForTheChosenTemperatureAndGamma) {
  Apply({{kMatching, 1}, {kTemperature, 1}, {kGamma, 3}});
  ASSERT_EQ(Create(), 0);
  ASSERT_NE(object_->colourTable, nullptr);
  EXPECT_EQ(object_->secondTable, nullptr);
  EXPECT_EQ(object_->colourTable->kind, 0);
  EXPECT_EQ(object_->colourTable->nearWhite, 0);
  // The curve is asked for by ten times its gamma, so 22 is gamma 2.2, the value behind gamma
  // setting 3. The table must carry the same 256 entries in the curve compared here.
  const uint16_t* gamma22 = colour_engine::GammaCurve(22);
  EXPECT_TRUE(std::equal(gamma22, gamma22 + 256, object_->colourTable->curves[1]));
  Bgr out;
  EXPECT_EQ(Correct({255, 255, 255}, &out, kColourClassGraphics), kCorrectedRgb);
  EXPECT_EQ(out, (Bgr{255, 255, 255}));

  // 5,000 K: white stays white through the near-white corner, light grey is
  // tinted warm (more red than blue).
  devmode_.Set(kTemperature, SETTING_TYPE_WORD, 0);
  ASSERT_EQ(Create(), 0);
  EXPECT_EQ(object_->colourTable->nearWhite, 1);
  EXPECT_EQ(Correct({255, 255, 255}, &out, kColourClassText), kCorrectedRgb);
  EXPECT_EQ(out, (Bgr{255, 255, 255}));
  EXPECT_EQ(Correct({240, 240, 240}, &out, kColourClassText), kCorrectedRgb);
  // Bytes are in blue, green, red order, so out[2] is red and out[0] blue. A warm tint shows as
  // red above blue; the exact values are left open.
  EXPECT_GT(out[2], out[0]);

  // Temperature 3 builds nothing: colours pass unchanged.
  devmode_.Set(kTemperature, SETTING_TYPE_WORD, 3);
  ASSERT_EQ(Create(), 0);
  EXPECT_EQ(object_->colourTable, nullptr);
  EXPECT_EQ(Correct({12, 34, 56}, &out, kColourClassText), kCorrectedRgb);
  EXPECT_EQ(out, (Bgr{12, 34, 56}));
}

TEST_F(ColourCorrectionTest, TheSameProfileTwiceIsOneTableFreedOnce) {
  Apply({{kMatching, 2}, {kUseProfile1, 1}, {kUseProfile2, 1}, {kSameProfile, 1}});
  const std::u16string path(Wide(Profile("compatibleWithAdobeRGB1998.icc")));
  devmode_.SetText(kProfile1, path.c_str());
  // This name must not be used while setting 1305 makes profile 2 the same as profile 1. If it
  // were, the second table would not be the first one again, as the next checks require.
  devmode_.SetText(kProfile2, u"c:\\unused.icc");
  ASSERT_EQ(Create(), 0);
  ASSERT_NE(object_->colourTable, nullptr);
  // Both pointers refer to one table, and the storage for a second one keeps kind -1, its unused
  // state. Code that releases the tables must compare the pointers first, or it would free the
  // same table twice.
  EXPECT_EQ(object_->secondTable, object_->colourTable);
  EXPECT_EQ(object_->secondTableStorage.kind, -1);
  // A colour goes through the one table twice.
  ColorTable table;
  ASSERT_EQ(LoadIccProfile(&table, Profile("compatibleWithAdobeRGB1998.icc").c_str()), 0);
  const Bgr in{40, 160, 220};
  Bgr once, twice, out;
  ApplyColorTable(&table, in.data(), once.data(), 1);
  ApplyColorTable(&table, once.data(), twice.data(), 1);
  EXPECT_EQ(Correct(in, &out, kColourClassGraphics), kCorrectedRgb);
  EXPECT_EQ(out, twice);
  // The first call releases the object and clears the pointer; a second call finds null and
  // answers -1. TearDown then sees the null pointer and does nothing.
  EXPECT_EQ(DestroyColorCorrection(&object_), 0);
  EXPECT_EQ(object_, nullptr);
  EXPECT_EQ(DestroyColorCorrection(&object_), -1);
}

TEST_F(ColourCorrectionTest, TwoProfilesApplyInTheirOrder) {
  Apply({{kMatching, 2}, {kUseProfile1, 1}, {kUseProfile2, 1}, {kSameProfile, 0}});
  const std::u16string first(Wide(Profile("compatibleWithAdobeRGB1998.icc")));
  const std::u16string second(Wide(Profile("sRGB.icc")));
  devmode_.SetText(kProfile1, first.c_str());
  devmode_.SetText(kProfile2, second.c_str());
  ASSERT_EQ(Create(), 0);
  ASSERT_NE(object_->secondTable, nullptr);
  EXPECT_NE(object_->secondTable, object_->colourTable);
  ColorTable a, b;
  ASSERT_EQ(LoadIccProfile(&a, Profile("compatibleWithAdobeRGB1998.icc").c_str()), 0);
  ASSERT_EQ(LoadIccProfile(&b, Profile("sRGB.icc").c_str()), 0);
  for (const Bgr& in : {Bgr{40, 160, 220}, Bgr{250, 10, 90}, Bgr{0, 0, 0}}) {
    Bgr mid, expected, wrongOrder, out;
    ApplyColorTable(&a, in.data(), mid.data(), 1);
    ApplyColorTable(&b, mid.data(), expected.data(), 1);
    // The same two tables in the reverse order. mid is reused, which is possible only because
    // expected has already been computed from its first content.
    ApplyColorTable(&b, in.data(), mid.data(), 1);
    ApplyColorTable(&a, mid.data(), wrongOrder.data(), 1);
    EXPECT_EQ(Correct(in, &out, kColourClassText), kCorrectedRgb);
    EXPECT_EQ(out, expected);
    // Black is left out of this check because both orders may give the same result for it, which
    // would say nothing about the order.
    if (in != Bgr{0, 0, 0}) EXPECT_NE(out, wrongOrder) << "the profiles must apply first, then second";
  }
}

// The grey of a pixel as the single-colour grey conversion computes it.
BYTE Grey(const Bgr& p) {
  // The weights 85, 86 and 85 add up to 256, so equal channels would come out unchanged from the
  // formula too: 90 gives 23,040 >> 8 = 90. These are not the weights used for image rows, which
  // are 28, 151 and 77.
  if (p[0] == p[1] && p[1] == p[2]) return p[0];
  return static_cast<BYTE>(((p[0] + p[2]) * 85 + p[1] * 86) >> 8);
}

// The tone pair of (a, b), computed from its definition.
BYTE Tone(int a, int b, BYTE v) {
  // a is the brightness value and b the saturation value of the class, as the cases below pass
  // them. b scales around white: the offset (1 - factor) x 255 brings 255 back to 255 when a is 0,
  // and a then shifts the result by half its value.
  const double factor = 1 + b * 0.003;
  const int32_t f = static_cast<int32_t>(factor * 65536);
  const int32_t o = static_cast<int32_t>((a * 0.5 + (1 - factor) * 255) * 65536);
  // Fixed point with 16 fraction bits. For Tone(20, 30, 100), f is 71,434 and the offset is
  // -12.95, which the division cuts towards zero to -12. The product 100 x 257 x 17,858 shifted by
  // 22 is 109, so the result is 97. A right shift of the offset would give -13 and a result one
  // lower. With a and b both 0, v comes back unchanged.
  const long long value = o / 65536 + ((static_cast<long long>(v) * 257 * (f >> 2)) >> 22);
  // Strong settings leave the byte range, so the value is limited before the cast. Without this a
  // negative result would wrap to a bright grey.
  return static_cast<BYTE>(std::clamp<long long>(value, 0, 255));
}

// One colour, the class it is sent as and what must come back. Result 1 is RGB and 2 is grey; for
// grey a single byte is written, so out is given with its first element alone.
struct SingleCase {
  const char* name;
  std::vector<Setting> settings;
  int colourClass;
  Bgr in;
  int result;
  Bgr out;  // for a grey result only out[0]
};

// The black setting is a bit mask: 1 for text, 2 for graphics, 3 for both. It turns a pixel black
// unless it is exactly white, which is why {254, 255, 255} becomes {0, 0, 0}. Grey conversion
// comes before it: a grey of 200 becomes level 200 and then 0, and the result is still reported as
// grey.
const SingleCase kSingleCases[] = {
    {"no setting copies", {}, 1, {10, 20, 30}, 1, {10, 20, 30}},
    {"grey graphics of a grey colour", {{kGraphicsGrey, 1}, {kColourMode, 2}}, 1, {90, 90, 90}, 2, {90}},
    {"grey graphics of a colour stays RGB", {{kGraphicsGrey, 1}, {kColourMode, 2}}, 1, {10, 20, 30}, 1, {10, 20, 30}},
    {"grey text option leaves graphics", {{kTextGrey, 1}, {kColourMode, 2}}, 1, {90, 90, 90}, 1, {90, 90, 90}},
    {"grey with its tone pair",
     {{kGraphicsGrey, 1}, {kColourMode, 2}, {kSeparate, 1}, {kTargets, 2}, {kGraphicsBrightness, 20},
      {kGraphicsSaturation, 30}},
     1, {100, 100, 100}, 2, {Tone(20, 30, 100)}},
    {"black graphics", {{kColourMode, 1}, {kBlack, 2}}, 1, {10, 20, 30}, 1, {0, 0, 0}},
    {"black graphics keeps white", {{kColourMode, 1}, {kBlack, 2}}, 1, {255, 255, 255}, 1, {255, 255, 255}},
    {"black graphics leaves text", {{kColourMode, 1}, {kBlack, 2}}, 0, {10, 20, 30}, 1, {10, 20, 30}},
    {"black text", {{kColourMode, 1}, {kBlack, 1}}, 0, {10, 20, 30}, 1, {0, 0, 0}},
    {"black for both, text", {{kColourMode, 1}, {kBlack, 3}}, 0, {254, 255, 255}, 1, {0, 0, 0}},
    // The black step on a grey level: white stays white, the rest is black.
    {"grey and black, grey", {{kGraphicsGrey, 1}, {kColourMode, 1}, {kBlack, 2}}, 1, {200, 200, 200}, 2, {0}},
    {"grey and black, white", {{kGraphicsGrey, 1}, {kColourMode, 1}, {kBlack, 2}}, 1, {255, 255, 255}, 2, {255}},
    {"grey and black in grey mode", {{kGraphicsGrey, 1}, {kColourMode, 1}, {kBlack, 3}}, 1, {7, 7, 7}, 2, {0}},
    // Black printing is a setting of grey mode only.
    {"black in colour mode is off", {{kColourMode, 2}, {kBlack, 3}}, 1, {10, 20, 30}, 1, {10, 20, 30}},
};

TEST_F(ColourCorrectionTest, SingleColoursGoThroughGreyTonePairAndBlackAsComputed) {
  for (const SingleCase& c : kSingleCases) {
    SCOPED_TRACE(c.name);
    devmode_ = DriverDevmode(printer_);
    Apply({});
    for (const Setting& s : c.settings) devmode_.Set(s.id, TypeOf(s.id), s.value);
    ASSERT_EQ(Create(), 0);
    Bgr out;
    ASSERT_EQ(Correct(c.in, &out, c.colourClass), c.result);
    // After a grey result only the first byte has a meaning, so the other two are not compared.
    if (c.result == kCorrectedGrey)
      EXPECT_EQ(out[0], c.out[0]);
    else
      EXPECT_EQ(out, c.out);
  }
}

// Every colour of a grid through grey conversion, tone pair and black,
// against the same formulas computed here.
TEST_F(ColourCorrectionTest, AGridOfColoursMatchesTheFormulas) {
  // Both a tone pair and a matrix are built for graphics, so the loop can show which of the two a
  // colour takes. With brightness -35 and saturation 60, grey 100 gives 118 - 63 = 55, while grey
  // 0 would be negative and is limited to 0.
  Apply({{kGraphicsGrey, 1}, {kColourMode, 2}, {kSeparate, 1}, {kTargets, 2}, {kGraphicsBrightness, -35},
         {kGraphicsSaturation, 60}});
  ASSERT_EQ(Create(), 0);
  ASSERT_NE(object_->graphicsTone, nullptr);
  ASSERT_NE(object_->graphicsMatrix, nullptr);
  for (int v = 0; v < 256; v += 5) {
    // The first colour is grey. The second never is, because v and 255 - v cannot be equal for a
    // whole number v, so each step exercises both branches.
    for (const Bgr& in : {Bgr{BYTE(v), BYTE(v), BYTE(v)}, Bgr{BYTE(v), BYTE(255 - v), BYTE(v / 2)}}) {
      Bgr out;
      const int result = Correct(in, &out, kColourClassGraphics);
      if (in[0] == in[1] && in[1] == in[2]) {
        // Grey: converted and toned, the matrix is not applied.
        ASSERT_EQ(result, kCorrectedGrey);
        EXPECT_EQ(out[0], Tone(-35, 60, Grey(in))) << v;
      } else {
        ASSERT_EQ(result, kCorrectedRgb);
        Bgr expected;
        ApplyColorAdjust(object_->graphicsMatrix, in.data(), expected.data(), 1);
        EXPECT_EQ(out, expected) << v;
      }
    }
  }
  // Several colours at once are tested together: one that is not grey
  // keeps them all RGB.
  const BYTE pair[6] = {50, 50, 50, 1, 2, 3};
  BYTE out[6];
  EXPECT_EQ(CorrectColor(object_, nullptr, nullptr, devmode_.dm(), data(), pair, out, 2, 1, 1, 0), kCorrectedRgb);
}

TEST_F(ColourCorrectionTest, AdjustmentMatricesTakeBrightnessContrastAndSaturationOfTheirClass) {
  struct MatrixCase {
    const char* name;
    std::vector<Setting> settings;
    int colourClass;
    SHORT brightness, saturation, contrast;  // of the matrix expected; all 0: none
  } cases[] = {
      {"graphics brightness", {{kSeparate, 1}, {kTargets, 2}, {kGraphicsBrightness, 30}}, 1, 30, 0, 0},
      {"graphics contrast", {{kSeparate, 1}, {kTargets, 2}, {kGraphicsContrast, 40}}, 1, 0, 0, 40},
      {"graphics saturation", {{kSeparate, 1}, {kTargets, 2}, {kGraphicsSaturation, -50}}, 1, 0, -50, 0},
      {"graphics values leave text", {{kSeparate, 1}, {kTargets, 2}, {kGraphicsBrightness, 30}}, 0, 0, 0, 0},
      {"one for all, text", {{kTargets, 1}, {kAllBrightness, 10}, {kAllContrast, -20}, {kAllSaturation, 30}}, 0, 10,
       30, -20},
      {"one for all, graphics", {{kTargets, 1}, {kAllBrightness, 10}, {kAllContrast, -20}, {kAllSaturation, 30}}, 1,
       10, 30, -20},
      {"grey mode still adjusts", {{kColourMode, 1}, {kSeparate, 1}, {kTargets, 2}, {kGraphicsBrightness, 30}}, 1, 30,
       0, 0},
      {"grey mode with black does not", {{kColourMode, 1}, {kBlack, 1}, {kTargets, 1}, {kAllBrightness, 30}}, 1, 30,
       0, 0},
  };
  // The expected matrix is built directly from the three numbers of the case.
  // BuildColorAdjustMatrix takes brightness, saturation and contrast in that order, which differs
  // from the order of the setting ids.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devmode_ = DriverDevmode(printer_);
    Apply({});
    for (const Setting& s : c.settings) devmode_.Set(s.id, TypeOf(s.id), s.value);
    ASSERT_EQ(Create(), 0);
    for (const Bgr& in : {Bgr{30, 140, 210}, Bgr{200, 20, 60}}) {
      // Expected starts as the input, so a case whose three values are all 0 demands that the
      // colour passes unchanged, as for text when only graphics are adjusted.
      Bgr expected = in, out;
      if (c.brightness || c.saturation || c.contrast) {
        ColorAdjustMatrix matrix;
        ASSERT_EQ(BuildColorAdjustMatrix(&matrix, c.brightness, c.saturation, c.contrast), 0);
        ApplyColorAdjust(&matrix, in.data(), expected.data(), 1);
      }
      ASSERT_EQ(Correct(in, &out, c.colourClass), kCorrectedRgb);
      EXPECT_EQ(out, expected);
    }
  }
}

TEST_F(ColourCorrectionTest, TheTableComesBeforeTheMatrix) {
  Apply({{kMatching, 1}, {kTemperature, 2}, {kGamma, 1}, {kSeparate, 1}, {kTargets, 1}, {kTextBrightness, 40}});
  ASSERT_EQ(Create(), 0);
  ColorTable table;
  // The settings are indexes, while this function takes kelvins and ten times the gamma:
  // temperature 2 is 9,300 K and gamma 1 is 1.4.
  ASSERT_EQ(BuildTemperatureTable(&table, 9300, 14), 0);
  ColorAdjustMatrix matrix;
  ASSERT_EQ(BuildColorAdjustMatrix(&matrix, 40, 0, 0), 0);
  // The matrix works on the output of the table. Both steps round to bytes, so the intermediate
  // result is kept in bytes here as well.
  for (const Bgr& in : {Bgr{30, 140, 210}, Bgr{200, 20, 60}, Bgr{128, 128, 128}}) {
    Bgr mid, expected, out;
    ApplyColorTable(&table, in.data(), mid.data(), 1);
    ApplyColorAdjust(&matrix, mid.data(), expected.data(), 1);
    ASSERT_EQ(Correct(in, &out, kColourClassText), kCorrectedRgb);
    EXPECT_EQ(out, expected);
  }
}

TEST_F(ColourCorrectionTest, WhileTheStampIsDrawnNothingIsCorrected) {
  Apply({{kMatching, 1}, {kTemperature, 0}, {kGamma, 0}});
  ASSERT_EQ(Create(), 0);
  // The Pdev is a zeroed buffer, so both stamp fields start at 0 and the first colour is
  // corrected. That first call proves that the table changes this colour; without it the unchanged
  // colour further down would prove nothing.
  std::vector<BYTE> pdevBytes(sizeof(Pdev), 0);
  Pdev* pdev = reinterpret_cast<Pdev*>(pdevBytes.data());
  Bgr out;
  ASSERT_EQ(Correct({10, 20, 30}, &out, kColourClassText, pdev), kCorrectedRgb);
  EXPECT_NE(out, (Bgr{10, 20, 30}));
  // textCallFlags tells which steps the last text call used. It is worked out again for each call:
  // the table flag is set here and gone once the stamp is being drawn.
  EXPECT_EQ(object_->textCallFlags, kCallTable);
  pdev->jobState.stampPass = 1;
  pdev->jobOptions.stampInFront = 1;
  ASSERT_EQ(Correct({10, 20, 30}, &out, kColourClassText, pdev), kCorrectedRgb);
  EXPECT_EQ(out, (Bgr{10, 20, 30}));
  EXPECT_EQ(object_->textCallFlags, 0);
}

TEST_F(ColourCorrectionTest, SizesAndArgumentsOutsideTheLimitsAreRefused) {
  Apply({{kColourMode, 1}, {kBlack, 3}});
  ASSERT_EQ(Create(), 0);
  BYTE in[3] = {1, 2, 3}, out[3];
  // 65,536 is the first size that no longer fits in 16 bits, and it answers -5 for width and
  // height alike. The buffers hold one pixel, so the refusal must come before any row is read.
  // Null buffers and an unknown colour class answer -1.
  EXPECT_EQ(CorrectColor(object_, nullptr, nullptr, devmode_.dm(), data(), in, out, 65536, 1, 0, 0), -5);
  EXPECT_EQ(CorrectColor(object_, nullptr, nullptr, devmode_.dm(), data(), in, out, 1, 65536, 0, 0), -5);
  EXPECT_EQ(CorrectColor(object_, nullptr, nullptr, devmode_.dm(), data(), nullptr, out, 1, 1, 0, 0), -1);
  EXPECT_EQ(CorrectColor(object_, nullptr, nullptr, devmode_.dm(), data(), in, out, 1, 1, 2, 0), -1);
  EXPECT_EQ(CorrectImageRows(object_, in, out, 65536, 1, nullptr, nullptr, 0, kCorrectionRgbDirect, 24, FALSE), -5);
  // Direct RGB rows cannot have 8 bits per pixel, and a palette cannot belong to a 24-bit image.
  // An 8-bit index reaches 256 entries at most, so 257 is refused.
  EXPECT_EQ(CorrectImageRows(object_, in, out, 1, 1, nullptr, nullptr, 0, kCorrectionRgbDirect, 8, FALSE), -1);
  EXPECT_EQ(CorrectImageRows(object_, nullptr, nullptr, 1, 1, in, out, 1, kCorrectionRgbPalette, 24, FALSE), -1);
  EXPECT_EQ(CorrectImageRows(object_, nullptr, nullptr, 1, 1, in, out, 257, kCorrectionRgbPalette, 8, FALSE), -1);
  EXPECT_EQ(CreateColorCorrection(nullptr, devmode_.dm(), data(), nullptr, nullptr), -1);
  EXPECT_EQ(GetColorCorrectionFlags(static_cast<ColorCorrection*>(nullptr)), -1);
}

// ---- Images ---------------------------------------------------------------------------------

TEST_F(ColourCorrectionTest, ImageRowsTakeTheImageMatrixTablesAndGrey) {
  Apply({{kColourMode, 1}, {kMatching, 1}, {kTemperature, 0}, {kGamma, 2}, {kSeparate, 1}, {kTargets, 4},
         {kImageBrightness, -25}});
  ASSERT_EQ(Create(), 0);
  // CorrectBltColors has to come before CorrectImageRows: it reads the devmode and leaves the
  // steps for this image in imagePassFlags, while CorrectImageRows gets no devmode and relies on
  // those flags.
  ASSERT_EQ(CorrectBltColors(object_, nullptr, devmode_.dm(), data(), nullptr, nullptr, 4, 2, 24, 2, 0xCC, 3, nullptr),
            0);
  EXPECT_EQ(object_->imagePassFlags, kPassMatrix | kPassTable | kPassGrey);
  // Eight pixels in two rows. A row is 4 x 3 = 12 bytes, already a multiple of 4, so padding plays
  // no part. The values wrap around at 256 and so spread over the byte range.
  std::vector<BYTE> rows(4 * 2 * 3);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<BYTE>(i * 37 + 11);
  // Expected: table, then matrix, then (151 g + 28 b + 77 r) >> 8.
  ColorTable table;
  ASSERT_EQ(BuildTemperatureTable(&table, 5000, 18), 0);
  ColorAdjustMatrix matrix;
  ASSERT_EQ(BuildColorAdjustMatrix(&matrix, -25, 0, 0), 0);
  std::vector<BYTE> expected(rows.size());
  ApplyColorTable(&table, rows.data(), expected.data(), 8);
  // The matrix is applied in place, so expected holds the finished RGB values. They are used for
  // the grey check and again for the colour mode check further down.
  ApplyColorAdjust(&matrix, expected.data(), expected.data(), 8);
  std::vector<BYTE> out(rows.size());
  ASSERT_EQ(CorrectImageRows(object_, rows.data(), out.data(), 4, 2, nullptr, nullptr, 0, kCorrectionRgbDirect, 24,
                             FALSE),
            kCorrectedGrey);
  // The grey result has one byte per pixel, so only the first 8 of the 24 output bytes are
  // compared. The weights 151, 28 and 77 add up to 256 and keep white at 255.
  for (size_t p = 0; p < 8; ++p)
    EXPECT_EQ(out[p], (expected[3 * p + 1] * 151 + expected[3 * p] * 28 + expected[3 * p + 2] * 77) >> 8) << p;

  // In colour mode the rows stay RGB; the graphics colours are untouched
  // by the image adjustment.
  devmode_.Set(kColourMode, SETTING_TYPE_WORD, 2);
  // The object is not created again. The new colour mode takes effect because CorrectBltColors
  // reads the devmode on each call, while the table and matrix remain those built before.
  ASSERT_EQ(CorrectBltColors(object_, nullptr, devmode_.dm(), data(), nullptr, nullptr, 4, 2, 24, 2, 0xCC, 3, nullptr),
            0);
  ASSERT_EQ(CorrectImageRows(object_, rows.data(), out.data(), 4, 2, nullptr, nullptr, 0, kCorrectionRgbDirect, 24,
                             FALSE),
            kCorrectedRgb);
  EXPECT_EQ(out, expected);
  Bgr colour;
  ASSERT_EQ(Correct({30, 140, 210}, &colour, kColourClassGraphics), kCorrectedRgb);
  // Graphics take the temperature table but no matrix, since the only adjustment is for images
  // (target 4). The first three bytes of expected are overwritten here, so it no longer holds the
  // image.
  ApplyColorTable(&table, Bgr{30, 140, 210}.data(), expected.data(), 1);
  EXPECT_EQ(colour, (Bgr{expected[0], expected[1], expected[2]}));
}

TEST_F(ColourCorrectionTest, APaletteImageWithTheGreyFlagGetsAPaletteOfOneByteAnEntry) {
  Apply({});
  ASSERT_EQ(Create(), 0);
  ASSERT_EQ(CorrectBltColors(object_, nullptr, devmode_.dm(), data(), nullptr, nullptr, 8, 8, 1, 2, 0xCC, 3, nullptr),
            0);
  const BYTE palette[6] = {0, 0, 0, 255, 255, 255};
  BYTE out[6] = {};
  // Only the palette is converted, so the row pointers may be null. The last argument asks for
  // grey although the devmode is in colour mode.
  EXPECT_EQ(CorrectImageRows(object_, nullptr, nullptr, 8, 8, palette, out, 2, kCorrectionRgbPalette, 1, TRUE),
            kCorrectedGrey);
  EXPECT_EQ(out[0], 0);
  // With one byte per entry, out[1] is the second entry, white. If entries still took three bytes,
  // this would be the green of black, which is 0.
  EXPECT_EQ(out[1], 255);
  // Without the flag the palette is copied.
  EXPECT_EQ(CorrectImageRows(object_, nullptr, nullptr, 8, 8, palette, out, 2, kCorrectionRgbPalette, 1, FALSE),
            kCorrectedRgb);
  EXPECT_EQ(std::vector<BYTE>(out, out + 6), std::vector<BYTE>(palette, palette + 6));
  // The grey flag of one image does not stay for the next.
  EXPECT_EQ(object_->imagePassFlags & kPassGrey, 0);
}

// One image as it is announced to the series check, with the answer it must get. The answer
// depends on the images before it, so the order of the list matters.
struct Band {
  int bits;
  LONG width, height;
  BYTE rop3;
  int expected;
};

TEST_F(ColourCorrectionTest, ImageSeriesAreFollowedByTheirSignature) {
  ImageQueue* queue = nullptr;
  ASSERT_EQ(QueueCreate(&queue), 0);
  const Band bands[] = {
      {24, 100, 10, 0xCC, kSeriesNew},       // a new series
      {24, 100, 20, 0xCC, kSeriesContinues},  // equal width, another height
      {24, 100, 5, 0xCC, kSeriesContinues},   // the width alone counts now
      {24, 60, 5, 0xCC, kSeriesNew},          // another width and height
      {24, 70, 5, 0xCC, kSeriesContinues},    // equal height
      {24, 70, 6, 0xCC, kSeriesNew},          // the height alone counted
      {32, 70, 6, 0xCC, kSeriesNew},          // other bits per pixel
      {8, 70, 6, 0xCC, kSeriesNotTaken},      // palette images do not take part
      {32, 70, 6, 0xCC, kSeriesNew},          // ...and ended the series
      {32, 70, 6, 0x66, kSeriesNotTaken},     // nor do other ROPs
      {16, 70, 6, 0xCC, kSeriesNew},
  };
  // One queue carries the signature from image to image. After 100 x 10 and 100 x 20 only the
  // width is left to compare, so 60 x 5 starts a new series even though its height equals that of
  // the 100 x 5 before it. In the same way 70 x 6 is new after 70 x 5, because by then only the
  // height counted.
  for (const Band& band : bands) {
    SCOPED_TRACE(std::to_string(band.bits) + " " + std::to_string(band.width) + "x" + std::to_string(band.height));
    EXPECT_EQ(CheckImageSeries(queue, band.bits, band.width, band.height, 2, band.rop3, 3), band.expected);
  }
  EXPECT_EQ(CheckImageSeries(queue, 24, 70, 6, 1, 0xCC, 3), kSeriesNotTaken) << "kind 1 (no source)";
  EXPECT_EQ(CheckImageSeries(nullptr, 24, 70, 6, 2, 0xCC, 3), -1);
  BYTE raw[20];
  ASSERT_EQ(LoadQueueSignature(queue, raw), 0);
  // The refused image of kind 1 above left the queue without a series, so the whole 20-byte
  // signature reads as zero. The call with a null queue had nothing to change.
  EXPECT_EQ(std::vector<BYTE>(raw, raw + 20), std::vector<BYTE>(20, 0)) << "an image that does not take part clears it";
  QueueDestroy(&queue);
}

// ---- The unusable profile ---------------------------------------------------------------------

TEST_F(ColourCorrectionTest, AnUnusableProfileAsksWhetherToGoOnWithoutIt) {
  // Cancel stops the creation with a code that tells the profiles apart, -3 for the first and -4
  // for the second. OK lets the creation succeed without the profile that failed.
  const struct {
    const char* name;
    bool secondProfile;
    int answer;
    int result;
  } cases[] = {
      {"profile 1, OK", false, IDOK, 0},
      {"profile 1, Cancel", false, IDCANCEL, -3},
      {"profile 2, OK", true, IDOK, 0},
      {"profile 2, Cancel", true, IDCANCEL, -4},
  };
  const fs::path damaged = kemaro::testing::test_root() / "damaged.icc";
  {
    std::ifstream in(Profile("sRGB.icc"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() / 2);  // cut through its tags
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::u16string damagedName = Wide(damaged.string());
  const std::u16string good = Wide(Profile("sRGB.icc"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kemaro::platform::reset_message_boxes();
    devmode_ = DriverDevmode(printer_);
    Apply({{kMatching, 2}});
    if (c.secondProfile) {
      // Profile 1 is usable here, so only one question may appear and it must concern profile 2.
      // Setting 1305 has to be 0, or the damaged name would never be used.
      Apply({{kMatching, 2}, {kUseProfile1, 1}, {kUseProfile2, 1}, {kSameProfile, 0}});
      devmode_.SetText(kProfile1, good.c_str());
      devmode_.SetText(kProfile2, damagedName.c_str());
    } else {
      Apply({{kMatching, 2}, {kUseProfile1, 1}});
      devmode_.SetText(kProfile1, damagedName.c_str());
    }
    // The answer must be scripted before Create, because the question is asked and answered inside
    // that call.
    kemaro::platform::script_message_box_answers({c.answer});
    EXPECT_EQ(Create(), c.result);
    const auto boxes = kemaro::platform::message_box_history();
    ASSERT_EQ(boxes.size(), 1u);
    // No resource module was passed, so the Japanese texts appear. The caption means "Warning";
    // the message says that the ICC profile cannot be used and that printing goes on without
    // colour correction. Here the profile is not named.
    EXPECT_EQ(boxes[0].caption, u"警告");
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
    EXPECT_EQ(boxes[0].default_answer, IDOK);
    EXPECT_EQ(boxes[0].text, u"ICCプロファイルが使用できません。\n色補正を実施せず印刷処理を続行します。");
    if (c.result != 0) {
      EXPECT_EQ(object_, nullptr);
      continue;
    }
    ASSERT_NE(object_, nullptr);
    // Printing goes on without the damaged profile.
    EXPECT_EQ(c.secondProfile ? object_->secondTable : object_->colourTable, nullptr);
    if (c.secondProfile) EXPECT_NE(object_->colourTable, nullptr);
  }
}

TEST_F(ColourCorrectionTest, TheQuestionNamesTheProfileWithTheResourceModulesText) {
  Apply({{kMatching, 2}, {kUseProfile1, 1}});
  devmode_.SetText(kProfile1, u"c:\\profiles\\missing.icc");
  kemaro::platform::script_message_box_answers({IDOK});
  // With a module the text comes from its resources and includes the profile's path. The file does
  // not exist here, so a missing profile leads to the same question as a damaged one.
  ASSERT_EQ(Create(GetResourceModule()), 0);
  const auto boxes = kemaro::platform::message_box_history();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"The ICC profile \"c:\\profiles\\missing.icc\" cannot be used.\n"
                           u"Printing goes on without colour correction.");
}

// ---- The colour engine library ----------------------------------------------------------------

// The engine and its data file in the printer's driver directory, as the
// model names them (kce32.dll, VK4800QX.kce).
void InstallEngine(const char* build, const std::string& extra = "") {
  // Must run before Create, which loads the engine. Whichever build is chosen, its copy is named
  // kce32.so, so a later call replaces the earlier build. The data file is written anew each time:
  // it names the destination profile and the trace log that EngineCalls reads, and extra can add
  // scripted answers.
  const fs::path dir = SamplePrinter::DriverDirectory();
  fs::create_directories(dir);
  fs::copy_file(kemaro::testing::bin_dir() / build, dir / "kce32.so", fs::copy_options::overwrite_existing);
  std::ofstream(dir / "VK4800QX.kce") << "destination = " << Profile("compatibleWithAdobeRGB1998.icc")
                                      << "\ntrace = kce.log\n"
                                      << extra;
}

std::vector<std::string> EngineCalls() {
  // Returns the logged calls in order, or an empty list if there is no log. The load line also
  // carries the path of the data file, which depends on the machine, so it is shortened to the
  // function's name.
  std::vector<std::string> lines;
  std::ifstream in(SamplePrinter::DriverDirectory() / "kce.log");
  std::string line;
  while (std::getline(in, line)) lines.push_back(line.rfind("KCE_LoadKCE32 ", 0) == 0 ? "KCE_LoadKCE32" : line);
  return lines;
}

std::vector<std::string> Calls(std::initializer_list<const char*> calls) {
  return std::vector<std::string>(calls.begin(), calls.end());
}

// The callback is a plain function with no place for a context, so it counts in a global. SetUp of
// the engine fixture sets it back to 0.
int flushes = 0;
// Records that the queue should be flushed and reports success without converting or removing
// anything. The tests call CorrectQueuedImage themselves when they want the images processed.
int CountFlush(Pdev*, int pass) {
  EXPECT_EQ(pass, 1);
  ++flushes;
  return 0;
}

// Queues `images` colour images of `width` x `height` (24 bits).
void QueueImages(ImageQueue* queue, int images, WORD width, WORD height) {
  // The images are pure red with rows packed without padding, which suits the width of 4 used here
  // (12 bytes a row). An ASSERT in a helper like this leaves only the helper, so the calling test
  // goes on after a failure.
  for (int i = 0; i < images; ++i) {
    ImageQueueItem* item = QueueAppend(queue);
    ASSERT_NE(item, nullptr);
    ImageHeader header{};
    header.width = width;
    header.height = height;
    header.colourType = 4;
    header.dataBytes = 3u * width * height;
    ASSERT_EQ(ItemSetHeader(item, &header), 0);
    HGLOBAL rows = GlobalAlloc(GMEM_MOVEABLE, header.dataBytes);
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(rows));
    for (DWORD p = 0; p < header.dataBytes; p += 3) {
      bytes[p] = 0;        // blue
      bytes[p + 1] = 0;    // green
      bytes[p + 2] = 255;  // red
    }
    // The item receives both the memory handle and its locked pointer. The block is neither
    // unlocked nor freed here, as the item keeps using it.
    ASSERT_EQ(ItemSetRows(item, bytes, rows), 0);
  }
}

std::vector<BYTE> FirstRows(ImageQueue* queue) {
  BYTE* rows = nullptr;
  // Copies the pixels of the first queued image so that they can still be compared after a flush
  // has changed them in place. The queue must not be empty, since the first item is used without a
  // check.
  EXPECT_EQ(ItemLockRows(queue->first, &rows, nullptr), 0);
  std::vector<BYTE> copy(rows, rows + queue->first->header.dataBytes);
  GlobalUnlock(queue->first->rows);
  // The lock was released on the line before, so the pointer kept in the item must go too.
  // Otherwise the next user of the item would find an address that is no longer locked.
  queue->first->lockedRows = nullptr;
  return copy;
}

// Adds an image queue to the colour fixture. Tests install an engine build first, then create the
// object and start a series, since a missing library leaves the object without an engine handle.
class ColourEngineCalls : public ColourCorrectionTest {
 protected:
  void SetUp() override {
    ColourCorrectionTest::SetUp();
    flushes = 0;
    ASSERT_EQ(QueueCreate(&queue_), 0);
  }
  void TearDown() override {
    QueueDestroy(&queue_);
    ColourCorrectionTest::TearDown();
  }
  // Creates the object with the engine on and starts a series.
  void StartSeries() {
    Apply({{kEngineMode, 2}});
    ASSERT_EQ(Create(), 0);
    ASSERT_NE(object_->engineHandle, 0u);
    // Announces a 24-bit image of 4 x 2, which starts the series. State 4 afterwards means that
    // images are collected for the engine; state 3, seen in other tests, means that they are not.
    // The queued images have the same size as the announced one.
    ASSERT_EQ(CorrectBltColors(object_, queue_, devmode_.dm(), data(), nullptr, nullptr, 4, 2, 24, 2, 0xCC, 3,
                               CountFlush),
              0);
    EXPECT_EQ(flushes, 1) << "a new series flushes what was queued before";
    EXPECT_EQ(GetColorCorrectionFlags(object_), 4);
    QueueImages(queue_, 2, 4, 2);
  }
  ImageQueue* queue_ = nullptr;
};

TEST_F(ColourEngineCalls, ASeriesIsAnalysedThenConvertedImageByImage) {
  InstallEngine("kce32.so");
  StartSeries();
  // The engine first sees both images, so that its parameters cover the whole series, and only
  // then converts them one by one. The log at the end of the test shows this order: begin, two
  // analyses, end, two conversions.
  ASSERT_EQ(CorrectQueuedImage(object_, queue_, 1), 0);
  // sRGB red in the engine's Adobe RGB profile.
  const std::vector<BYTE> rows = FirstRows(queue_);
  // Pure red needs less red in the wider Adobe RGB space, so 255 becomes about 219 while blue and
  // green stay near 0. The tolerance allows for rounding in the profile calculation.
  EXPECT_NEAR(rows[2], 219, 3);
  EXPECT_LE(rows[0], 3);
  EXPECT_LE(rows[1], 3);
  EXPECT_EQ(GetColorCorrectionFlags(object_), 4) << "the series goes on";
  // An image that does not take part flushes and ends the series.
  ASSERT_EQ(CorrectBltColors(object_, queue_, devmode_.dm(), data(), nullptr, nullptr, 4, 2, 8, 2, 0xCC, 3, CountFlush),
            0);
  EXPECT_EQ(flushes, 2);
  EXPECT_EQ(GetColorCorrectionFlags(object_), 3);
  // The object is destroyed before the log is read, because releasing the engine adds the last two
  // entries: one more KCE_DeleteParam32 and KCE_FreeKCE32.
  ASSERT_EQ(DestroyColorCorrection(&object_), 0);
  EXPECT_EQ(EngineCalls(), Calls({"KCE_LoadKCE32", "KCE_CreateParam_Begin32 2 -> 0", "KCE_CreateParam32 4x2 -> 0",
                                  "KCE_CreateParam32 4x2 -> 0", "KCE_CreateParam_End32 -> 0",
                                  "KCE_ColorConvert32 4x2 -> 0", "KCE_ColorConvert32 4x2 -> 0", "KCE_DeleteParam32",
                                  "KCE_DeleteParam32", "KCE_FreeKCE32"}));
}

TEST_F(ColourEngineCalls, TheEngineGetsTheFullPathOfItsDataFile) {
  InstallEngine("kce32.so");
  Apply({{kEngineMode, 1}});
  ASSERT_EQ(Create(), 0);
  ASSERT_NE(object_->engineHandle, 0u);
  // The log is read directly, as EngineCalls would cut off the path that matters here. Either form
  // of the driver directory is accepted, but the name of the data file must be at its end.
  std::ifstream in(SamplePrinter::DriverDirectory() / "kce.log");
  std::string first;
  std::getline(in, first);
  EXPECT_TRUE(first.rfind("KCE_LoadKCE32 ", 0) == 0) << first;
  EXPECT_TRUE(first.ends_with("\\spool\\DRIVERS\\x64\\3\\VK4800QX.kce") || first.ends_with("/VK4800QX.kce")) << first;
}

// One scripted answer and what the flush makes of it. The answers text is appended to the engine's
// data file; engineStaysOn tells whether the object still collects images afterwards.
struct EngineAnswerCase {
  const char* name;
  const char* answers;
  int result;
  bool engineStaysOn;
  std::vector<std::string> calls;  // after KCE_LoadKCE32, up to the destruction
};

// Answer 1 from the end of the analysis is no failure: the flush returns 0 but the engine pass is
// switched off. Other answers that are not zero give -6 and leave it on. Parameters are released
// once the series has begun, so a refused begin is the only case without KCE_DeleteParam32. For
// 65,536, or 0x10000, the low 16 bits are 0 and the flush goes through.
const EngineAnswerCase kAnswerCases[] = {
    {"the series cannot begin", "answer.KCE_CreateParam_Begin32 = 9\n", -6, true,
     {"KCE_CreateParam_Begin32 2 -> 9"}},
    {"an image is refused", "answer.KCE_CreateParam32 = 3\n", -6, true,
     {"KCE_CreateParam_Begin32 2 -> 0", "KCE_CreateParam32 4x2 -> 3", "KCE_DeleteParam32"}},
    {"nothing to convert", "answer.KCE_CreateParam_End32 = 1\n", 0, false,
     {"KCE_CreateParam_Begin32 2 -> 0", "KCE_CreateParam32 4x2 -> 0", "KCE_CreateParam32 4x2 -> 0",
      "KCE_CreateParam_End32 -> 1", "KCE_DeleteParam32"}},
    {"the analysis fails", "answer.KCE_CreateParam_End32 = 2\n", -6, true,
     {"KCE_CreateParam_Begin32 2 -> 0", "KCE_CreateParam32 4x2 -> 0", "KCE_CreateParam32 4x2 -> 0",
      "KCE_CreateParam_End32 -> 2", "KCE_DeleteParam32"}},
    {"a conversion fails", "answer.KCE_ColorConvert32 = 7\n", -6, true,
     {"KCE_CreateParam_Begin32 2 -> 0", "KCE_CreateParam32 4x2 -> 0", "KCE_CreateParam32 4x2 -> 0",
      "KCE_CreateParam_End32 -> 0", "KCE_ColorConvert32 4x2 -> 7", "KCE_DeleteParam32"}},
    // Only the low 16 bits of an answer count.
    {"an answer of 0x10000 is 0", "answer.KCE_CreateParam_Begin32 = 65536\n", 0, true,
     {"KCE_CreateParam_Begin32 2 -> 65536", "KCE_CreateParam32 4x2 -> 0", "KCE_CreateParam32 4x2 -> 0",
      "KCE_CreateParam_End32 -> 0", "KCE_ColorConvert32 4x2 -> 0", "KCE_ColorConvert32 4x2 -> 0",
      "KCE_DeleteParam32"}},
};

TEST_F(ColourEngineCalls, EngineAnswersOtherThanZeroFailTheFlush) {
  for (const EngineAnswerCase& c : kAnswerCases) {
    SCOPED_TRACE(c.name);
    // The log and the queue outlive a single case. Without clearing both, calls and images of the
    // previous case would be mixed into this one.
    fs::remove(SamplePrinter::DriverDirectory() / "kce.log");
    QueueClear(queue_);
    InstallEngine("kce32_scripted.so", c.answers);
    StartSeries();
    const std::vector<BYTE> before = FirstRows(queue_);
    EXPECT_EQ(CorrectQueuedImage(object_, queue_, 1), c.result);
    EXPECT_EQ(GetColorCorrectionFlags(object_), c.engineStaysOn ? 4 : 3);
    // The rows must be the same bytes as before, even when the conversion itself was called and
    // failed. A failed flush therefore leaves the first image in its original colours.
    if (c.result != 0 || !c.engineStaysOn) EXPECT_EQ(FirstRows(queue_), before) << "no image was converted";
    ASSERT_EQ(DestroyColorCorrection(&object_), 0);
    std::vector<std::string> expected = {"KCE_LoadKCE32"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    // These two calls come from destroying the object, not from the flush, so they are added here
    // and not listed in the cases.
    expected.insert(expected.end(), {"KCE_DeleteParam32", "KCE_FreeKCE32"});
    EXPECT_EQ(EngineCalls(), expected);
  }
}

TEST_F(ColourEngineCalls, AFlushWithoutTheEngineCallsNothing) {
  InstallEngine("kce32.so");
  StartSeries();
  // Pass 0 turns the engine pass off first; with no table either there is
  // nothing to do.
  ASSERT_EQ(CorrectQueuedImage(object_, queue_, 0), 0);
  EXPECT_EQ(GetColorCorrectionFlags(object_), 3);
  // The red of the queued image is still 255, so it reached neither the engine nor a table.
  EXPECT_EQ(FirstRows(queue_)[2], 255);
  QueueClear(queue_);
  EXPECT_EQ(CorrectQueuedImage(object_, queue_, 1), 0) << "an empty queue";
  ASSERT_EQ(DestroyColorCorrection(&object_), 0);
  EXPECT_EQ(EngineCalls(), Calls({"KCE_LoadKCE32", "KCE_DeleteParam32", "KCE_FreeKCE32"}));
}

TEST_F(ColourEngineCalls, WithoutAUsableEngineTheJobHasNone) {
  const struct {
    const char* name;
    const char* build;  // null: no library at all
    const char* answers;
    bool loaded;  // KCE_LoadKCE32 was called
  } cases[] = {
      {"no library", nullptr, "", false},
      {"a library without KCE_ColorConvert32", "kce32_incomplete.so", "", false},
      {"the engine gives no handle", "kce32_scripted.so", "answer.KCE_LoadKCE32 = 0\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left its library in the directory, and the case without a build
    // depends on finding none.
    fs::remove(SamplePrinter::DriverDirectory() / "kce32.so");
    fs::remove(SamplePrinter::DriverDirectory() / "kce.log");
    if (c.build) InstallEngine(c.build, c.answers);
    Apply({{kEngineMode, 1}});
    ASSERT_EQ(Create(), 0);
    EXPECT_EQ(object_->engineHandle, 0u);
    // The flag records what the settings asked for and stays set although no engine could be
    // loaded. Code that wants to call the engine has to look at engineHandle, which is 0 here.
    EXPECT_EQ(object_->settingsFlags & kCcEngine, kCcEngine);
    ASSERT_EQ(CorrectBltColors(object_, queue_, devmode_.dm(), data(), nullptr, nullptr, 4, 2, 24, 2, 0xCC, 3,
                               CountFlush),
              0);
    EXPECT_EQ(GetColorCorrectionFlags(object_), 3) << "images are not queued";
    // Without an engine no series is formed, so the callback is not called even for an image that
    // would otherwise start one.
    EXPECT_EQ(flushes, 0);
    ASSERT_EQ(DestroyColorCorrection(&object_), 0);
    EXPECT_TRUE(EngineCalls().empty()) << ::testing::PrintToString(EngineCalls());
  }
}

TEST_F(ColourEngineCalls, QueuedImagesTakeTheTablesBeforeTheEngineAndTheMatrixAfter) {
  InstallEngine("kce32.so");
  Apply({{kEngineMode, 1}, {kMatching, 1}, {kTemperature, 2}, {kGamma, 3}, {kSeparate, 1}, {kTargets, 4},
         {kImageBrightness, 50}});
  ASSERT_EQ(Create(), 0);
  ASSERT_EQ(CorrectBltColors(object_, queue_, devmode_.dm(), data(), nullptr, nullptr, 4, 2, 24, 2, 0xCC, 3,
                             CountFlush),
            0);
  QueueImages(queue_, 1, 4, 2);
  // The flush converts the queued rows in place, so the original pixels have to be copied before
  // it.
  const std::vector<BYTE> original = FirstRows(queue_);
  ASSERT_EQ(CorrectQueuedImage(object_, queue_, 1), 0);
  // Computed here: temperature table, the engine (called directly on the
  // same library), then the image matrix.
  std::vector<BYTE> expected(original.size()), converted(original.size());
  // The object's own table and matrix are used, so this test is about the order of the steps and
  // not about the content of the tables. The engine analyses and converts the pixels that the
  // temperature table has already changed, and the matrix then works on the engine's output.
  ApplyColorTable(object_->colourTable, original.data(), expected.data(), 8);
  ASSERT_EQ(object_->engine.begin(object_->engineHandle, 1), 0);
  ASSERT_EQ(object_->engine.param(object_->engineHandle, expected.data(), 4, 2), 0);
  ASSERT_EQ(object_->engine.end(object_->engineHandle), 0);
  ASSERT_EQ(object_->engine.convert(object_->engineHandle, expected.data(), converted.data(), 4, 2), 0);
  // Closes the series opened by begin above, so that its parameters are released before the object
  // is destroyed in TearDown.
  object_->engine.deleteParam(object_->engineHandle);
  ApplyColorAdjust(object_->imageMatrix, converted.data(), converted.data(), 8);
  EXPECT_EQ(FirstRows(queue_), converted);
}

}  // namespace
