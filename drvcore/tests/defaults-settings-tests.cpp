// Default settings on the sample models: the version words and sizes of a
// fresh buffer, the sources in precedence (preset file, the setting's own
// source, the model database), defaults of single settings, and the checks
// of one setting's value.
#include <gtest/gtest.h>

#include "defaults-fixture.h"
#include "kemaro/base-config.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/preset-config.h"

using namespace defaults_testing;

namespace {

struct Expected {
  WORD id;
  LONG value;
};

TEST(DefaultSettings, AFreshSettingsBufferHoldsTheVersionWordsSizesAndModelDefaults) {
  SamplePrinter printer;
  Settings s;
  ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), nullptr, u"Sample Printer"));
  const Expected expected[] = {
      {2, 0x0401},  {3, 0x5010}, {4, 220},  {5, 1312},  {257, 0x5010}, {258, 0x1010}, {1793, 0x5010},
      // The model's defaults: portrait, A4 (the fifth paper option), one copy.
      {7, 1},       {8, 9},      {12, 1},   {16, 1},    {18, 1},
      // Setting 9 and 10: the length and width of the default paper.
      {9, 2970},    {10, 2100},  {22, 1},
  };
  for (const Expected& e : expected) EXPECT_EQ(s.Get(e.id), e.value) << "setting " << e.id;
  EXPECT_EQ(s.Text(1), u"Sample Printer");
  EXPECT_EQ(s.Text(19), u"A4");
  EXPECT_EQ(s.Text(259), u"Vosk Laser Printer 4800qx");
  // The fields of a default DEVMODE on Windows 2000 and later.
  EXPECT_EQ(static_cast<DWORD>(s.Get(6)) & (DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_FORMNAME),
            DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_FORMNAME);
}

TEST(DefaultSettings, APrinterDataBlockAloneGetsItsGroupsAndTheDevmodeIsLeftAlone) {
  SamplePrinter printer;
  Settings s;
  s.Set(12, 7);
  ASSERT_EQ(InitDefaultSettings(printer.model(), nullptr, s.pd(), u"Sample Printer"), TRUE);
  const Expected expected[] = {
      {8202, 4472}, {8204, 0x5010}, {8203, 0x1010},
      // User paper slots take the size of A4.
      {5889, 2100}, {5909, 2970},   {5908, 2100},  {5928, 2970},
      // The duplex unit is installed by default in the sample model.
      {4103, 1},
  };
  for (const Expected& e : expected) EXPECT_EQ(s.Get(e.id), e.value) << "setting " << e.id;
  EXPECT_EQ(s.Text(5929), u"User Paper 1");
  EXPECT_EQ(s.Text(5948), u"User Paper 20");
  EXPECT_EQ(s.Get(12), 7);
}

TEST(DefaultSettings, ThePrinterNameIsCutTo31Characters) {
  SamplePrinter printer;
  Settings s;
  const std::u16string name = u"A printer with a name of forty chars....";
  ASSERT_EQ(name.size(), 40u);
  ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), nullptr, name.c_str()));
  EXPECT_EQ(s.Text(1), name.substr(0, 31));
}

// The preset file's value wins over the setting's own default and the
// model's.
TEST(DefaultSettings, ThePresetFileWinsOverTheModelAndTheOwnSource) {
  SamplePrinter printer;
  const auto path = model_testing::WriteFile("preset.cfg",
                                             "[Vosk_Laser_Printer_4800qx]\n"
                                             "duplex.default=1\n"
                                             "ColorMode.enforced=gray\n"
                                             "ColorMode.default=color\n");
  ModelHandle* model = printer.model();
  FreePresetRules(model->presets);
  model->presets = LoadPresetConfig(u"Vosk Laser Printer 4800qx", Wide(path.string()).c_str());
  ASSERT_NE(model->presets, nullptr);

  Settings s;
  ASSERT_TRUE(InitDefaultSettings(model, s.dm(), s.pd(), u"Sample Printer"));
  EXPECT_EQ(s.Get(16), 2);   // duplex.default=1 is long edge; the model says off
  EXPECT_EQ(s.Get(270), 1);  // only the enforced rule: gray
  WORD type = 0;
  DWORD size = 0;
  SETTING_VALUE value = 0;
  ASSERT_EQ(GetSettingDefault(model, 16, &type, &size, &value), SETTING_DEFAULT_OK);
  EXPECT_EQ(ReadTypedInt(type, &value), 2);
}

// The user paper slots take the size of A4, looked for in the model with a
// whole value slot: over the mono sample whose third paper option holds a
// 32-bit value (a model the printer's open refuses, read here straight from
// its files) no more than the slot is read.
TEST(DefaultSettings, UserPaperSizesReadTheModelWithAWholeValueSlot) {
  model_testing::OpenModel mixed(model_testing::Fixture("mixed-paper", "VK4200DN.DDD"));
  ASSERT_EQ(mixed.status(), DDD_OK);
  const Expected expected[] = {{USER_PAPER_WIDTH_SETTING(0), 2100}, {USER_PAPER_LENGTH_SETTING(19), 2970}};
  for (const Expected& e : expected) {
    WORD type = 0;
    DWORD size = 0;
    SETTING_VALUE value = 0;
    ASSERT_EQ(GetSettingDefault(mixed.get(), e.id, &type, &size, &value), SETTING_DEFAULT_OK) << e.id;
    EXPECT_EQ(ReadTypedInt(type, &value), e.value) << e.id;
  }
  // The default paper is looked for by the default's own type and length.
  WORD width = 0, length = 0, error = 0;
  EXPECT_TRUE(ModelGetDefaultPaperSize(mixed.get(), 8, &width, &length, &error));
}

// A whole buffer's defaults read the model's A4 size once for all 20 user
// paper slots: each slot still holds what its own default gives.
TEST(DefaultSettings, EveryUserPaperSlotOfAWholeBufferHoldsItsOwnDefault) {
  for (const char* stem : {"VK4800QX", "VK4200DN"}) {
    SamplePrinter printer(stem, std::u16string(u"Printer ") + Wide(stem));
    Settings s;
    ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), u"Sample Printer")) << stem;
    for (WORD slot = 0; slot < USER_PAPER_SLOTS; ++slot) {
      for (WORD id : {WORD(USER_PAPER_WIDTH_SETTING(slot)), WORD(USER_PAPER_LENGTH_SETTING(slot))}) {
        WORD type = 0;
        DWORD size = 0;
        SETTING_VALUE value = 0;
        ASSERT_EQ(GetSettingDefault(printer.model(), id, &type, &size, &value), SETTING_DEFAULT_OK) << id;
        EXPECT_EQ(s.Get(id), ReadTypedInt(type, &value)) << stem << " setting " << id;
        EXPECT_EQ(s.Get(id), id < USER_PAPER_LENGTH_SETTING(0) ? 2100 : 2970) << stem << " setting " << id;
      }
    }
  }
}

TEST(DefaultSettings, OneSettingsDefault) {
  SamplePrinter printer;
  ModelHandle* model = printer.model();
  WORD type = 0;
  DWORD size = 0;
  SETTING_VALUE value = 0;
  // The model's default.
  ASSERT_EQ(GetSettingDefault(model, 7, &type, &size, &value), SETTING_DEFAULT_OK);
  EXPECT_EQ(ReadTypedInt(type, &value), 1);
  // The setting's own text, freed by FreeSettingDefault.
  ASSERT_EQ(GetSettingDefault(model, 259, &type, &size, &value), SETTING_DEFAULT_OK);
  EXPECT_EQ(type, SETTING_TYPE_TEXT);
  EXPECT_EQ(std::u16string(reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(value))), u"Vosk Laser Printer 4800qx");
  FreeSettingDefault(259, &value, type);
  EXPECT_EQ(value, 0u);
  // A setting the model has no feature for has no default; one without a
  // descriptor fails.
  EXPECT_EQ(GetSettingDefault(model, 323, &type, &size, &value), SETTING_DEFAULT_NONE);
  EXPECT_EQ(GetSettingDefault(model, 20, &type, &size, &value), SETTING_DEFAULT_FAILED);
}

TEST(DefaultSettings, ApplyingADefaultThatDoesNotExistLeavesTheSetting) {
  SamplePrinter printer;
  Settings s;
  s.Set(323, 77);
  EXPECT_TRUE(ApplySettingDefault(printer.model(), s.dm(), 323, s.pd()));
  EXPECT_EQ(s.Get(323), 77);
  s.Set(7, 2);
  EXPECT_TRUE(ApplySettingDefault(printer.model(), s.dm(), 7, s.pd()));
  EXPECT_EQ(s.Get(7), 1);
}

// The stamp name (298) and stamp font name (305) give their default and
// their option lists; a value check of either (modes 2 and 16) is refused
// without taking the check's request for a list request.
TEST(DefaultSettings, NameSettingsRefuseValueChecksWithoutReadingAList) {
  SamplePrinter printer;
  Settings s;
  ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), u"Sample Printer"));
  for (WORD id : {WORD{298}, WORD{305}}) {
    s.SetText(id, u"Confidential");
    for (WORD mode : {WORD{DEFAULT_MODE_CHECK}, WORD{DEFAULT_MODE_MERGE_CHECK}}) {
      EXPECT_FALSE(CheckSettingValue(printer.model(), id, s.dm(), s.pd(), mode)) << id << " in mode " << mode;
    }
  }
}

struct CheckCase {
  WORD id;
  LONG value;
  WORD mode;
  BOOL accepted;
};

TEST(DefaultSettings, TheChecksOfOneValue) {
  SamplePrinter printer;
  const CheckCase cases[] = {
      {4, 220, 2, TRUE},    {4, 212, 2, TRUE},    {4, 1532, 2, TRUE},    {4, 221, 2, FALSE},
      {5, 1312, 2, TRUE},   {5, 1311, 2, FALSE},  {2, 0x0401, 2, TRUE},  {2, 0x0400, 2, FALSE},
      {258, 0x1010, 2, TRUE}, {258, 0x1011, 2, FALSE},
      // Copies: mode 2 up to the model's 999, never 0; mode 16 any positive.
      {12, 0, 2, FALSE},    {12, 1, 2, TRUE},     {12, 999, 2, TRUE},    {12, 1000, 2, FALSE},
      {12, 1000, 16, TRUE}, {12, -1, 16, FALSE},  {12, 0, 16, FALSE},
      {7, 2, 2, TRUE},      {7, 3, 2, FALSE},     {11, 0, 16, FALSE},    {11, 50, 16, TRUE},
      // Duplex: the model's options in mode 2, 1 to 3 in mode 16.
      {16, 2, 2, TRUE},     {16, 4, 2, FALSE},    {16, 3, 16, TRUE},     {16, 4, 16, FALSE},
      {17, 4, 2, TRUE},     {17, 5, 2, FALSE},    {18, 1, 2, TRUE},      {18, 2, 2, FALSE},
      {13, 269, 2, TRUE},   {13, 2, 2, FALSE},    {13, 2, 16, TRUE},     {13, 0, 16, FALSE},
      {22, 4, 2, TRUE},     {22, 5, 2, FALSE},    {24, 12345, 16, TRUE}, {24, 12345, 2, FALSE},
  };
  for (const CheckCase& c : cases) {
    Settings s;
    s.Set(c.id, c.value);
    EXPECT_EQ(CheckSettingValue(printer.model(), c.id, s.dm(), s.pd(), c.mode), c.accepted)
        << "setting " << c.id << " = " << c.value << " in mode " << c.mode;
  }
  Settings s;
  ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), u"Sample Printer"));
  EXPECT_TRUE(CheckSettingValue(printer.model(), 259, s.dm(), s.pd(), 2));
  s.SetText(259, u"VOSK LASER PRINTER 4800QX");  // the model name compares without case
  EXPECT_TRUE(CheckSettingValue(printer.model(), 259, s.dm(), s.pd(), 2));
  s.SetText(259, u"Another Model");
  EXPECT_FALSE(CheckSettingValue(printer.model(), 259, s.dm(), s.pd(), 2));
}

// On Windows 95 and NT 4 any ICM method is taken.
TEST(DefaultSettings, IcmChecksFollowTheOs) {
  SamplePrinter printer;
  Settings s;
  s.Set(22, 9);
  EXPECT_FALSE(CheckSettingValue(printer.model(), 22, s.dm(), s.pd(), 2));
  kemaro::platform::OsIdentity nt4;
  nt4.major = 4;
  nt4.minor = 0;
  kemaro::platform::set_os_identity(nt4);
  EXPECT_TRUE(CheckSettingValue(printer.model(), 22, s.dm(), s.pd(), 2));
  kemaro::platform::reset_os_identity();
}

}  // namespace
