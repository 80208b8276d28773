// The preset file: sections, keys, value names, switches and value maps,
// read from real INI files and applied to real settings buffers.
#include <gtest/gtest.h>

#include "core-fixture.h"
#include "kemaro/drvcore/preset-config.h"
#include "model-fixture.h"
#include "preset-internal.h"

using namespace model_testing;

namespace {

// Setting ids the rules are looked up by. In these tests kMonoDetail and kSpecial1 get their rules
// from switches only, while kJobType is reached both by its own key and by SECURE_PRINT.
constexpr WORD kColorMode = 270, kDuplex = 16, kStaple = 320, kMonoDetail = 1295, kSpecial1 = 5153;
constexpr WORD kJobType = 334, kFontSubst = 292;

// The rules of a preset file of the given lines, for the model `model`.
class Preset {
 public:
  // Writes the section header and the lines to a file and loads it for the model. A test whose
  // text brings its own headers passes an empty `section`.
  Preset(const std::string& lines, const char16_t* model = u"Vosk Laser Printer 4800qx",
         const std::string& section = "[Vosk_Laser_Printer_4800qx]\n") {
    path_ = WindowsPath(WriteFile("VK4800QX.cfg", section + lines));
    list_ = LoadPresetConfig(model, path_.c_str());
  }
  // The object owns the rule list and frees it here. Copying is deleted because two copies would
  // free the same list.
  ~Preset() { FreePresetRules(list_); }
  Preset(const Preset&) = delete;
  Preset& operator=(const Preset&) = delete;

  const PresetRuleList* list() const { return list_; }
  WORD flags(WORD id) const {
    // Starts from a value no row expects, so a call that left the output unwritten would not pass
    // for "no flags".
    WORD flags = 0xFFFF;
    GetPresetFlags(id, list_, &flags);
    return flags;
  }
  // The preset value as a 16-bit setting, or -1 when there is none.
  int value(WORD id) const {
    SETTING_VALUE slot = 0;
    // The cast to SHORT drops the upper bits of the slot. A preset value of -1 could not be told
    // from a missing one, so the rows use -1 for "none" only.
    return GetPresetValue(id, list_, &slot, SETTING_TYPE_SHORT) ? static_cast<SHORT>(slot) : -1;
  }

 private:
  std::u16string path_;
  PresetRuleList* list_ = nullptr;
};

TEST(PresetConfig, EdgeCasesOfTheFile) {
  struct Row {
    const char* name;
    const char* lines;
    WORD setting;
    WORD flags;
    int value;
  };
  // The value column holds the setting's own numbering, not the file's. Duplex is shifted by one,
  // so 0, 1 and 2 in the file become 1, 2 and 3. A duplex of 7 has no counterpart, which leaves
  // the enforced flag without a value. An empty text counts as 0 and therefore gives duplex 1.
  const Row rows[] = {
      {"the enforced key wins over the default key", "ColorMode.enforced=gray\nColorMode.default=color\n", kColorMode,
       PRESET_FLAG_ENFORCED, 1},
      {"duplex 1 is the setting's 2", "duplex.default=1\n", kDuplex, PRESET_FLAG_DEFAULT, 2},
      {"staple 9 is the setting's 10", "staple.enforced=9\n", kStaple, PRESET_FLAG_ENFORCED, 10},
      {"font substitution maps backwards", "font_subst.default=0\n", kFontSubst, PRESET_FLAG_DEFAULT, 2},
      {"job type by name", "JobType.enforced=Box_Print\n", kJobType, PRESET_FLAG_ENFORCED, 3},
      {"a switch wins over the feature", "MONOCOLOR_PRINT=on\nColorMode.enforced=color\nColorMode.display=show\n",
       kColorMode, PRESET_FLAG_ENFORCED | PRESET_FLAG_DIMOUT, 1},
      {"the switch brings its second rule", "MONOCOLOR_PRINT=on\n", kMonoDetail, PRESET_FLAG_ENFORCED, 0},
      {"yes is no switch value", "MONOCOLOR_PRINT=yes\n", kColorMode, 0, -1},
      {"special switch is shown", "USE_SPECIAL1=true\n", kSpecial1, PRESET_FLAG_ENFORCED | PRESET_FLAG_SHOW, 1},
      {"NODATA is absent", "duplex.default=NODATA\nduplex.display=NODATA\n", kDuplex, 0, -1},
      {"a value without translation has no value", "duplex.enforced=7\n", kDuplex, PRESET_FLAG_ENFORCED, -1},
      {"display alone gives no value", "staple.display=HIDE\n", kStaple, PRESET_FLAG_HIDE, -1},
      {"display by any case", "staple.display=DimOut\n", kStaple, PRESET_FLAG_DIMOUT, -1},
      {"unknown display texts are ignored", "staple.display=blink\n", kStaple, 0, -1},
      {"an empty value reads as 0", "duplex.enforced=\n", kDuplex, PRESET_FLAG_ENFORCED, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Preset preset(row.lines);
    // A readable file gives a list even when none of its lines produces a rule, as in the NODATA
    // row.
    ASSERT_NE(preset.list(), nullptr);
    EXPECT_EQ(preset.flags(row.setting), row.flags);
    EXPECT_EQ(preset.value(row.setting), row.value);
  }
}

TEST(PresetConfig, TheSectionIsTheModelNameWithBlanksSlashesAndDashesReplaced) {
  // The blank, the slash and the dash of the model name each become an underscore. Finding the 2,
  // which reads back as 3, proves that the section was matched.
  Preset preset("duplex.default=2\n", u"Model A/B-2", "[Model_A_B_2]\n");
  EXPECT_EQ(preset.value(kDuplex), 3);
}

TEST(PresetConfig, AModelWithoutKeysOfItsOwnReadsTheDefaultSection) {
  struct Row {
    const char* name;
    const char* text;
    int duplex;
  };
  // What decides is whether the model's section has keys, not whether it exists: an empty one
  // still falls back to [default], while a single key of its own keeps [default] out. With neither
  // section there is a list but no duplex value.
  const Row rows[] = {
      {"no section", "[default]\nduplex.default=2\n", 3},
      {"an empty section", "[Vosk_Laser_Printer_4800qx]\n[default]\nduplex.default=2\n", 3},
      {"a section of its own", "[Vosk_Laser_Printer_4800qx]\nduplex.default=0\n[default]\nduplex.default=2\n", 1},
      {"only another model's section", "[Other_Model]\nduplex.default=2\n", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Preset preset(row.text, u"Vosk Laser Printer 4800qx", "");
    ASSERT_NE(preset.list(), nullptr);
    EXPECT_EQ(preset.value(kDuplex), row.duplex);
  }
}

TEST(PresetConfig, RulesAndSwitchesAreKeptInReverseReadingOrder) {
  // The file names duplex before ColorMode and SECURE_PRINT before USE_SPECIAL1, the reverse of
  // the tables. Lines are looked up in table order, so the order in the file has no influence on
  // the result.
  Preset preset("duplex.default=1\nColorMode.enforced=gray\nSECURE_PRINT=1\nUSE_SPECIAL1=0\n");
  const PresetRuleList* list = preset.list();
  ASSERT_NE(list, nullptr);
  // Table order: ColorMode before duplex; USE_SPECIAL1 before SECURE_PRINT.
  ASSERT_EQ(list->ruleCount, 2);
  // ColorMode is read first and so ends up last. Code that walks the list from the front meets the
  // last rule read first.
  EXPECT_EQ(list->rules[0].settingId, kDuplex);
  EXPECT_EQ(list->rules[1].settingId, kColorMode);
  ASSERT_EQ(list->switchCount, 2);
  EXPECT_EQ(list->switches[0].number, PRESET_SWITCH_SECURE_PRINT);
  EXPECT_EQ(list->switches[0].value, 1);
  EXPECT_EQ(list->switches[1].number, PRESET_SWITCH_USE_SPECIAL1);
  // A switch set to 0 is still recorded, with its value, although it adds no rule.
  EXPECT_EQ(list->switches[1].value, 0);
  // A switch that is off brings nothing.
  EXPECT_EQ(preset.flags(kSpecial1), 0);
  // The file has no JobType line; both flags come from SECURE_PRINT being on.
  EXPECT_EQ(preset.flags(kJobType), PRESET_FLAG_ENFORCED | PRESET_FLAG_DIMOUT);
}

TEST(PresetConfig, ValueTexts) {
  struct Row {
    const char16_t* text;
    LONG value;
  };
  // Known words match in any case. Other texts give the number made by their leading digits: "12x"
  // stops at the x and yields 12, while "x12" and "-3" start with no digit and yield 0. A number
  // too large for a LONG is held at 0x7FFFFFFF instead of wrapping.
  const Row rows[] = {{u"on", 1},        {u"OFF", 0},      {u"True", 1},       {u"auto_color", 0},
                      {u"color", 2},     {u"show", 2},     {u"delay_print", 4}, {u"12x", 12},
                      {u"x12", 0},       {u"", 0},         {u"-3", 0},          {u"007", 7},
                      {u"99999999999999", 0x7FFFFFFF}};
  for (const Row& row : rows) EXPECT_EQ(ParsePresetValue(row.text, PresetValueTable), row.value) << Narrow(row.text);
}

TEST(PresetConfig, MissingFilesAndListsGiveNothing) {
  const std::u16string missing = WindowsPath(kemaro::testing::test_root() / "NONE.cfg");
  EXPECT_EQ(LoadPresetConfig(u"Vosk Laser Printer 4800qx", missing.c_str()), nullptr);
  // A directory exists under its path but cannot be read as a preset file, so it must give null
  // just as a missing file does.
  std::filesystem::create_directory(kemaro::testing::test_root() / "DIR.cfg");
  const std::u16string directory = WindowsPath(kemaro::testing::test_root() / "DIR.cfg");
  EXPECT_EQ(LoadPresetConfig(u"Vosk Laser Printer 4800qx", directory.c_str()), nullptr);
  EXPECT_EQ(LoadPresetConfig(nullptr, missing.c_str()), nullptr);

  WORD flags = 0xFFFF;
  EXPECT_FALSE(GetPresetFlags(kDuplex, nullptr, &flags));
  // The flags are cleared even though the call fails, so a caller that ignores the result sees no
  // flags.
  EXPECT_EQ(flags, 0);
  SETTING_VALUE slot = 0;
  EXPECT_FALSE(GetPresetValue(kDuplex, nullptr, &slot, SETTING_TYPE_SHORT));
  EXPECT_FALSE(ApplyPresetRules(nullptr, nullptr, nullptr, PRESET_APPLY_ENFORCED));
  EXPECT_TRUE(FreePresetRules(nullptr));
}

TEST(PresetConfig, AppliedRulesWriteTheSettingsInTheirOwnTypes) {
  Preset preset("duplex.enforced=2\nstaple.default=3\nMONOCOLOR_PRINT=on\nColorMode.enforced=color\n");
  drvcore_testing::Buffers buffers;
  // Each starting value differs from the one its rule would write, so an unchanged setting shows
  // that its rule was not applied.
  buffers.Set(kDuplex, SETTING_TYPE_SHORT, 1);
  buffers.Set(kColorMode, SETTING_TYPE_WORD, 2);
  buffers.Set(kStaple, SETTING_TYPE_WORD, 0);
  buffers.Set(kMonoDetail, SETTING_TYPE_LONG, 1);

  // Mode 1: only the enforced rules; the switch's rules come last and win.
  ASSERT_TRUE(ApplyPresetRules(preset.list(), buffers.dm(), buffers.pd(), PRESET_APPLY_ENFORCED));
  EXPECT_EQ(GetSettingAs(buffers.dm(), buffers.pd(), kDuplex, SETTING_TYPE_SHORT), 3u);
  // The feature's own rule asks for color, which is 2; the switch's rule is written after it and
  // leaves 1.
  EXPECT_EQ(GetSettingAs(buffers.dm(), buffers.pd(), kColorMode, SETTING_TYPE_WORD), 1u);
  EXPECT_EQ(GetSettingAs(buffers.dm(), buffers.pd(), kMonoDetail, SETTING_TYPE_LONG), 0u);
  // The staple rule is a default, not an enforced one, so this mode leaves the starting 0 in
  // place.
  EXPECT_EQ(GetSettingAs(buffers.dm(), buffers.pd(), kStaple, SETTING_TYPE_WORD), 0u);
  // Mode 0 takes the defaults too.
  ASSERT_TRUE(ApplyPresetRules(preset.list(), buffers.dm(), buffers.pd(), PRESET_APPLY_DEFAULTS));
  EXPECT_EQ(GetSettingAs(buffers.dm(), buffers.pd(), kStaple, SETTING_TYPE_WORD), 3u);
  // Without the buffers the settings are left alone, and nothing faults.
  EXPECT_TRUE(ApplyPresetRules(preset.list(), nullptr, nullptr, PRESET_APPLY_ENFORCED));
}

}  // namespace
