// The output scale of the paper page over the sample models' paper records:
// a fixed output size, a manual zoom, the fit of one paper's usable area
// onto another's, edge-to-edge papers, the margin shift and posters.
#include <gtest/gtest.h>

#include <windows.h>

#include "defaults-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "favorites-list.h"
#include "paper-page.h"

using namespace defaults_testing;

namespace {

struct ScaleCase {
  const char* what;
  std::vector<std::pair<WORD, LONG>> settings;
  BOOL done;
  LONG scale;
};

// A4 is 2100 x 2970 with a printable area of 2016 x 2886 and margins of 42
// on every edge; A5 is 1480 x 2100 (1396 x 2016); A3 2970 x 4200 (2886 x 4116).
const ScaleCase kCases[] = {
    {"a fixed output size prints at 100 whatever the zoom says", {{262, 267}, {1281, 1}, {263, 250}}, TRUE, 100},
    {"a manual zoom is the zoom", {{8, 9}, {262, 11}, {1281, 1}, {263, 250}}, TRUE, 250},
    {"the same paper fits at 100", {{8, 9}, {262, 9}, {1281, 0}}, TRUE, 100},
    // 1396 / 2016 = 69.2 %, 2016 / 2886 = 69.9 %: the smaller, rounded.
    {"A4 onto A5", {{8, 9}, {262, 11}, {1281, 0}}, TRUE, 69},
    // 2886 / 2016 = 143.2 %, 4116 / 2886 = 142.6 %.
    {"A4 onto A3", {{8, 9}, {262, 8}, {1281, 0}}, TRUE, 143},
    // Edge to edge the whole sheets: 1480 / 2100 = 70.5 %, 2100 / 2970 = 70.7 %.
    {"edge to edge uses the whole papers", {{8, 9}, {262, 11}, {1281, 0}, {383, 1}}, TRUE, 70},
    // A shift of 10 mm from the left edge leaves 2100 - 42 - 100 = 1958 of A4's width.
    {"the margin shift narrows the output paper", {{8, 9}, {262, 9}, {1281, 0}, {1283, 1}, {267, 1}, {268, 100}},
     TRUE, 97},
    // A shift no larger than the margin changes nothing.
    {"a shift inside the margin", {{8, 9}, {262, 9}, {1281, 0}, {1283, 1}, {267, 1}, {268, 40}}, TRUE, 100},
    {"a shift with its switch off", {{8, 9}, {262, 9}, {1281, 0}, {1283, 0}, {267, 1}, {268, 100}}, TRUE, 100},
    {"a poster of 3 x 3 on the same paper", {{8, 9}, {262, 9}, {1281, 0}, {321, 1}, {296, 0x0303}}, TRUE, 300},
    {"a poster of 2 wide, 3 high", {{8, 9}, {262, 9}, {1281, 0}, {321, 1}, {296, 0x0302}}, TRUE, 200},
    {"an output paper the model has not", {{8, 9}, {262, 123}, {1281, 0}}, FALSE, 0},
};

TEST(OutputScale, FixedSizeZoomFitShiftAndPoster) {
  SamplePrinter printer;
  for (const ScaleCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Settings s;
    ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
    for (auto [id, value] : c.settings) s.Set(id, value);
    LONG scale = -1;
    EXPECT_EQ(ComputeOutputScaleOf(printer.model(), s.dm(), s.pd(), &scale), c.done);
    if (c.done) EXPECT_EQ(scale, c.scale);
  }
}

TEST(OutputScale, MissingInputsGiveNoScale) {
  SamplePrinter printer;
  Settings s;
  ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
  LONG scale = -1;
  EXPECT_FALSE(ComputeOutputScaleOf(printer.model(), nullptr, s.pd(), &scale));
  EXPECT_FALSE(ComputeOutputScaleOf(printer.model(), s.dm(), s.pd(), nullptr));
  s.Set(262, 9);
  s.Set(1281, 0);
  EXPECT_FALSE(ComputeOutputScaleOf(nullptr, s.dm(), s.pd(), &scale)) << "no model, no paper records";
  EXPECT_FALSE(ComputeOutputScale(nullptr, &scale));
}

// A user paper's usable area is its own size less the record's margins,
// kept within the record's printable range.
TEST(OutputScale, AUserPaperUsesItsOwnSize) {
  SamplePrinter printer;
  Settings s;
  ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
  // User paper 1 (262) as large as A4.
  s.Set(5889, 2100);
  s.Set(5909, 2970);
  LONG scale = -1;
  ASSERT_TRUE(ComputeFitScale(printer.model(), s.dm(), s.pd(), 262, 9, SETTING_TYPE_WORD, &scale));
  EXPECT_EQ(scale, 100);
  // Half as wide and as long: double the scale.
  s.Set(5889, 1050);
  s.Set(5909, 1485);
  ASSERT_TRUE(ComputeFitScale(printer.model(), s.dm(), s.pd(), 262, 9, SETTING_TYPE_WORD, &scale));
  EXPECT_EQ(scale, (2016 * 1000 / (1050 - 84) + 5) / 10 < (2886 * 1000 / (1485 - 84) + 5) / 10
                       ? (2016 * 1000 / (1050 - 84) + 5) / 10
                       : (2886 * 1000 / (1485 - 84) + 5) / 10);
}

// The names of a favorite's margin values are read from the registry, where
// any program may have written them.
TEST(FavoriteMargins, ValueNamesArePaperCodesInDecimal) {
  struct Case {
    const char16_t* name;
    BOOL ok;
    WORD code;
  } const cases[] = {
      {u"9", TRUE, 9},     {u"65535", TRUE, 65535}, {u"0009", TRUE, 9}, {u"65536", FALSE, 0},
      {u"99999999999", FALSE, 0}, {u"", FALSE, 0}, {u"9a", FALSE, 0},   {u"-9", FALSE, 0},
      {u" 9", FALSE, 0},
  };
  for (const Case& c : cases) {
    WORD code = 7;
    EXPECT_EQ(ParseMarginValueName(c.name, &code), c.ok);
    if (c.ok) EXPECT_EQ(code, c.code);
  }
  WORD code = 0;
  EXPECT_FALSE(ParseMarginValueName(nullptr, &code));
}

TEST(LayoutDialog, ControlsOfEachLayoutKind) {
  struct Case {
    LONG mode;
    LONG layoutClass;
    LONG control;
    BOOL shown;
  } const cases[] = {
      {0, 0, LAYOUT_ID_MODE_TEXT, FALSE}, {1, 1, LAYOUT_ID_MODE_TEXT, TRUE}, {2, 2, LAYOUT_ID_MODE_TEXT, TRUE},
      {1, 1, 1498, FALSE},                {2, 2, 1498, TRUE},                {1, 1, LAYOUT_ID_FILE_TEXT, FALSE},
      {2, 2, LAYOUT_ID_FILE_TEXT, TRUE},  {7, 0, 1504, FALSE},               {0, 0, 1476, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.mode << ", control " << c.control);
    EXPECT_EQ(LayoutClass(c.mode), c.layoutClass);
    EXPECT_EQ(LayoutControlShown(c.control, c.layoutClass), c.shown);
  }
}

}  // namespace
