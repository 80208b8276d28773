// The preset file's tables: its features, switches, value names, the rules
// each switch brings, and the translation of preset values.
#include <array>

#include "preset-internal.h"

namespace {

// Holds the constant tables that drive the reading and applying of presets. The text of a feature
// or switch key becomes a preset number through kValues, or through its leading digits, and
// kValueMap then turns that number into the value stored in the setting. For example,
// "duplex.default=on" gives preset 1 for setting 16, which is stored as 2. Switches take the same
// path, except that their setting and preset number come from kSwitchRules.
constexpr std::array<PresetFeatureRow, 12> kFeatures = {{
    {u"Special1", 5153},
    {u"ColorMode", 270},
    {u"JobType", 334},
    {u"duplex", 16},
    {u"banner", 332},
    {u"staple", 320},
    {u"punch", 341},
    {u"fonttype", 1335},
    {u"font_subst", 292},
    {u"AccountMode", 5163},
    {u"popup_admin", 5164},
    {u"popup_user", 5165},
}};

constexpr std::array<PresetSwitchRow, 4> kSwitches = {{
    {u"USE_SPECIAL1", PRESET_SWITCH_USE_SPECIAL1},
    {u"MONOCOLOR_PRINT", PRESET_SWITCH_MONOCOLOR_PRINT},
    {u"SECURE_PRINT", PRESET_SWITCH_SECURE_PRINT},
    {u"LOG", PRESET_SWITCH_LOG},
}};

// The names are shared by all features and switches, and the first match wins. They give preset
// numbers, not setting values: "off" for font_subst is 0, which the map then stores as 2.
constexpr std::array<PresetNamedValue, 15> kValues = {{
    {u"on", 1},
    {u"off", 0},
    {u"true", 1},
    {u"false", 0},
    {u"auto_color", 0},
    {u"gray", 1},
    {u"color", 2},
    {u"hide", 0},
    {u"dimout", 1},
    {u"show", 2},
    {u"normal_print", 0},
    {u"secure_print", 1},
    {u"sample_print", 2},
    {u"box_print", 3},
    {u"delay_print", 4},
}};

// The enforced flag lets a switch's rule pass TranslatePresetValue in both modes; the other bit
// only tells how the setting is displayed.
constexpr WORD kEnforcedShown = PRESET_FLAG_ENFORCED | PRESET_FLAG_SHOW;
constexpr WORD kEnforcedDimmed = PRESET_FLAG_ENFORCED | PRESET_FLAG_DIMOUT;

// "LOG" brings no rule.
constexpr std::array<SwitchRuleRow, 4> kSwitchRules = {{
    {PRESET_SWITCH_USE_SPECIAL1, 5153, 1, kEnforcedShown},
    {PRESET_SWITCH_MONOCOLOR_PRINT, 270, 1, kEnforcedDimmed},
    {PRESET_SWITCH_MONOCOLOR_PRINT, 1295, 0, PRESET_FLAG_ENFORCED},
    {PRESET_SWITCH_SECURE_PRINT, 334, 1, kEnforcedDimmed},
}};

// Preset value -> setting value, per setting.
constexpr std::array<PresetValuePair, 46> kValueMap = {{
    {5153, 1, 1},  {5153, 0, 0},
    {1295, 1, 1},  {1295, 0, 0},
    {270, 0, 0},   {270, 2, 2},   {270, 1, 1},
    {334, 0, 0},   {334, 1, 1},   {334, 2, 2},   {334, 3, 3},   {334, 4, 4},
    {16, 0, 1},    {16, 1, 2},    {16, 2, 3},
    {332, 0, 0},   {332, 1, 1},   {332, 2, 2},
    {320, 0, 0},   {320, 1, 1},   {320, 2, 2},   {320, 3, 3},   {320, 4, 4},   {320, 5, 5},
    {320, 6, 6},   {320, 7, 7},   {320, 8, 8},   {320, 9, 10},  {320, 10, 9},
    {341, 0, 0},   {341, 1, 1},   {341, 2, 2},   {341, 3, 3},   {341, 4, 4},   {341, 5, 5},
    {1335, 1, 1},  {1335, 0, 0},
    {292, 0, 2},   {292, 1, 1},   {292, 2, 0},
    {5163, 0, 0},  {5163, 1, 1},
    {5164, 0, 0},  {5164, 1, 1},
    {5165, 0, 0},  {5165, 1, 1},
}};

}  // namespace

// The spans only refer to the arrays above, which live as long as the program. The extern
// declarations in the header give these const objects external linkage.
const std::span<const PresetFeatureRow> PresetFeatureTable = kFeatures;
const std::span<const PresetSwitchRow> PresetSwitchTable = kSwitches;
const std::span<const PresetNamedValue> PresetValueTable = kValues;
const std::span<const SwitchRuleRow> SwitchRuleTable = kSwitchRules;
// A preset number is accepted only if it has a row here, so pairs that map a number to itself are
// needed too. Staple presets 9 and 10 cross over, to 10 and 9.
const std::span<const PresetValuePair> PresetValueMap = kValueMap;
