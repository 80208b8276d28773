// DrvDeviceCapabilities answers: without a model (fixed values), on the
// sample models (papers with the spooler's forms, extents, bins the conflict
// checker allows, resolutions, media, colour, rates, duplex, staple), and
// for a printer whose model cannot be opened.
#include <gtest/gtest.h>

#include <vector>

#include "defaults-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/device-capabilities.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "store-fixture.h"

using namespace defaults_testing;

namespace {

constexpr DWORD kNone = CAPABILITY_NONE;
constexpr DWORD kAll = CAPABILITY_MODEL_OPEN | CAPABILITY_SETTINGS_VALID | CAPABILITY_PRINTER_DATA_VALID;

struct Fixed {
  WORD index;
  DWORD answer;
};

TEST(Capabilities, WithoutAModelOrSettingsTheFixedAnswers) {
  const Fixed fixed[] = {
      {DC_COPIES, 999},     {DC_FIELDS, 0x1FF13},    {DC_SIZE, 220},      {DC_EXTRA, 1312},
      {DC_VERSION, 1280},   {DC_DRIVER, 4112},       {DC_PAPERS, kNone},  {DC_PAPERNAMES, kNone},
      {DC_PAPERSIZE, kNone}, {DC_MINEXTENT, kNone},  {DC_BINS, kNone},    {DC_BINNAMES, kNone},
      {DC_DUPLEX, kNone},   {DC_COLORDEVICE, kNone}, {DC_STAPLE, kNone},  {DC_ENUMRESOLUTIONS, kNone},
      {DC_MEDIAREADY, kNone}, {DC_PRINTRATE, kNone}, {DC_PRINTRATEPPM, kNone}, {DC_PRINTRATEUNIT, 1},
      {DC_ORIENTATION, 90}, {DC_TRUETYPE, 6},        {DC_COLLATE, 1},     {DC_FILEDEPENDENCIES, 0},
      // Indexes without a row.
      {DC_BINADJUST, kNone}, {DC_EMF_COMPLIANT, kNone}, {DC_NUP, kNone},  {0, kNone},
  };
  for (const Fixed& f : fixed)
    EXPECT_EQ(CapabilityLookup(nullptr, f.index, nullptr, 0, nullptr, nullptr, nullptr), f.answer) << f.index;
  WCHAR dependencies[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(CapabilityLookup(nullptr, DC_FILEDEPENDENCIES, dependencies, 0, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(dependencies[0], 0);
}

class SampleCapabilities : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
  }
  DWORD Ask(WORD index, LPVOID output = nullptr, DWORD flags = kAll) {
    return CapabilityLookup(printer.handle(), index, output, flags, s.dm(), s.pd(), printer.model());
  }
  SamplePrinter printer;
  Settings s;
};

TEST_F(SampleCapabilities, PapersAsTheSpoolerKnowsThem) {
  const DWORD n = Ask(DC_PAPERS);
  ASSERT_EQ(n, 32u);
  std::vector<WORD> codes(n);
  ASSERT_EQ(Ask(DC_PAPERS, codes.data()), n);
  EXPECT_EQ(codes[0], 1);   // Letter
  EXPECT_EQ(codes[4], 9);   // A4
  EXPECT_EQ(codes[7], 20);  // Envelope #10
  std::vector<WCHAR> names(n * 64);
  ASSERT_EQ(Ask(DC_PAPERNAMES, names.data()), n);
  EXPECT_EQ(std::u16string(&names[4 * 64]), u"A4");
  std::vector<POINT> sizes(n);
  ASSERT_EQ(Ask(DC_PAPERSIZE, sizes.data()), n);
  EXPECT_EQ(sizes[4].x, 2100);
  EXPECT_EQ(sizes[4].y, 2970);

  // A user paper that is no spooler form: its slot's code, size and name.
  EXPECT_EQ(codes[12], 262);
  EXPECT_EQ(std::u16string(&names[12 * 64]), u"User Paper 1");
  EXPECT_EQ(sizes[12].x, 2100);

  // Registered as a form of the user's own, it is listed by the form.
  {
    store_testing::AsAdministrator admin;
    HANDLE full = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.name()), &full, &defaults));
    std::u16string name = u"User Paper 1";
    FORM_INFO_1W form{0, name.data(), {150000, 200000}, {0, 0, 150000, 200000}};
    ASSERT_TRUE(AddFormW(full, 1, reinterpret_cast<LPBYTE>(&form)));
    ClosePrinter(full);
  }
  ASSERT_EQ(Ask(DC_PAPERS, codes.data()), n);
  ASSERT_EQ(Ask(DC_PAPERNAMES, names.data()), n);
  ASSERT_EQ(Ask(DC_PAPERSIZE, sizes.data()), n);
  EXPECT_GT(codes[12], 100);  // the user's form comes after the built-in ones
  EXPECT_EQ(std::u16string(&names[12 * 64]), u"User Paper 1 (150 x 200 mm)");
  EXPECT_EQ(sizes[12].x, 1500);
  EXPECT_EQ(sizes[12].y, 2000);
}

TEST_F(SampleCapabilities, ExtentsOverAllPapers) {
  const DWORD minimum = Ask(DC_MINEXTENT);
  const DWORD maximum = Ask(DC_MAXEXTENT);
  // Widths and lengths are taken apart: the narrowest is Envelope Monarch,
  // the shortest the postcard; the widest and longest A3.
  EXPECT_EQ(minimum & 0xFFFF, 984u);
  EXPECT_EQ(minimum >> 16, 1480u);
  EXPECT_EQ(maximum & 0xFFFF, 2970u);
  EXPECT_EQ(maximum >> 16, 4200u);
}

TEST_F(SampleCapabilities, BinsAreTheSourcesTheSettingsMayUse) {
  // Tray 3 is not installed: the conflict checker refuses it.
  s.Set(4097, 0);
  std::vector<WORD> bins(8);
  ASSERT_EQ(Ask(DC_BINS, bins.data()), 4u);
  EXPECT_EQ(bins[0], 7);
  EXPECT_EQ(bins[1], 1);
  EXPECT_EQ(bins[2], 3);
  EXPECT_EQ(bins[3], 4);
  s.Set(4097, 1);
  ASSERT_EQ(Ask(DC_BINS, bins.data()), 5u);
  EXPECT_EQ(bins[3], 269);
  std::vector<WCHAR> names(5 * 24, u'#');
  ASSERT_EQ(Ask(DC_BINNAMES, names.data()), 5u);
  EXPECT_EQ(std::u16string(&names[0]), u"Automatically Select");
  EXPECT_EQ(std::u16string(&names[3 * 24]), u"Tray 3 (optional)");
}

TEST_F(SampleCapabilities, SingleAnswers) {
  std::vector<LONG> resolutions(4);
  ASSERT_EQ(Ask(DC_ENUMRESOLUTIONS, resolutions.data()), 2u);
  EXPECT_EQ(resolutions[0], 600);
  EXPECT_EQ(resolutions[1], 600);
  EXPECT_EQ(resolutions[2], 1200);
  EXPECT_EQ(resolutions[3], 1200);
  std::vector<WCHAR> media(32 * 64);
  ASSERT_EQ(Ask(DC_MEDIAREADY, media.data()), 32u);
  EXPECT_EQ(std::u16string(&media[64]), u"Legal");

  const Fixed answers[] = {
      {DC_COPIES, 999},      {DC_COLORDEVICE, 1}, {DC_PRINTRATE, 48}, {DC_PRINTRATEPPM, 48},
      {DC_PRINTRATEUNIT, 1}, {DC_VERSION, 0x0401}, {DC_DRIVER, 0x1010}, {DC_SIZE, 220},
      {DC_EXTRA, 1312},      {DC_DUPLEX, 1},       {DC_STAPLE, 0},
  };
  for (const Fixed& f : answers) EXPECT_EQ(Ask(f.index), f.answer) << f.index;
  EXPECT_EQ(Ask(DC_FIELDS), static_cast<DWORD>(s.Get(6)));

  s.Set(4103, 0);
  EXPECT_EQ(Ask(DC_DUPLEX), 0u);
  s.Set(4101, 1);
  s.Set(5134, 1);
  EXPECT_EQ(Ask(DC_STAPLE), 1u);
  // Answers that need the settings refuse without them.
  EXPECT_EQ(Ask(DC_DUPLEX, nullptr, CAPABILITY_MODEL_OPEN), kNone);
  EXPECT_EQ(Ask(DC_PAPERS, nullptr, CAPABILITY_MODEL_OPEN), kNone);
  // The field mask of the model without settings.
  EXPECT_NE(Ask(DC_FIELDS, nullptr, CAPABILITY_MODEL_OPEN), kNone);
}

TEST(Capabilities, TheMonochromeModel) {
  SamplePrinter printer("VK4200DN", u"Mono Printer");
  Settings s;
  ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name()));
  EXPECT_EQ(CapabilityLookup(printer.handle(), DC_COLORDEVICE, nullptr, kAll, s.dm(), s.pd(), printer.model()), 0u);
  EXPECT_EQ(CapabilityLookup(printer.handle(), DC_PRINTRATE, nullptr, kAll, s.dm(), s.pd(), printer.model()), 42u);
}

TEST(Capabilities, APrinterWhoseModelCannotBeOpened) {
  store_testing::TestPrinter printer(u"Broken Printer");
  ModelHandle* model = ModelOpen(printer.handle());
  EXPECT_EQ(model, nullptr);
  // The export then answers without model and settings.
  EXPECT_EQ(CapabilityLookup(printer.handle(), DC_COPIES, nullptr, 0, nullptr, nullptr, model), 999u);
  EXPECT_EQ(CapabilityLookup(printer.handle(), DC_PAPERS, nullptr, 0, nullptr, nullptr, model), kNone);
  // A caller that claims a model it does not have gets no answer from it.
  EXPECT_EQ(CapabilityLookup(printer.handle(), DC_COLORDEVICE, nullptr, kAll, nullptr, nullptr, nullptr), kNone);
}

}  // namespace
