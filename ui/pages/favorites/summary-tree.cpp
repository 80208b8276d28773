// The settings summary of the manage-favorites dialog (tree view 1759):
// headings, groups and one line per setting, "name : value". A line starts
// with "*" when the favorite's value differs from the model's default, and
// every item above such a line is expanded, so the user sees at once what
// the favorite changes. The tree is a static nested table of setting ids;
// a few nodes take their children from the settings or the model.
#include <windows.h>
#include <win/commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/favorites-store.h>
#include <kemaro/drvcore/margin-store.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/option-items.h>
#include <kemaro/drvcore/os-version.h>
#include <kemaro/drvcore/paper-forms.h>
#include <kemaro/drvcore/paper-slots.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>
#include <kemaro/drvcore/stamp-store.h>
#include <kemaro/drvcore/text-codec.h>

#include "favorites-dialogs.h"
#include "favorites-list.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-units.h"
#include "kemaro/ui/ui-utilities.h"

namespace {

// One node of the table: a heading (setting 0) shows its label string; a
// group (setting and children) the feature name of its setting; a leaf one
// value line, named by its label when it has one. A table ends with label -3.
struct SummaryNode {
  LONG label;
  WORD setting;
  const SummaryNode* children;
};

constexpr LONG kEnd = -3;
#define END {kEnd, 0, nullptr}
#define LEAF(id) {0, id, nullptr}
#define HEADING(label, children) {label, 0, children}
#define GROUP(id, children) {0, id, children}

constexpr LONG kStampHeading = 5121;
constexpr LONG kMarginsHeading = 5133;
constexpr WORD kStampName = 297;
constexpr WORD kSecureCode = 5130;
constexpr WORD kCapabilityGroup = 36874;

const SummaryNode k267[] = {{5134, 267, nullptr}, LEAF(1283), LEAF(268), LEAF(269), END};
const SummaryNode k36881[] = {LEAF(382), LEAF(459), LEAF(460), LEAF(461), END};
const SummaryNode kMargins[] = {LEAF(387), HEADING(kMarginsHeading, nullptr), END};
const SummaryNode k36880[] = {GROUP(267, k267), GROUP(36881, k36881), HEADING(5110, kMargins), END};
const SummaryNode k36891[] = {LEAF(321), LEAF(437), LEAF(294), LEAF(1330), END};
const SummaryNode kPaper[] = {LEAF(334),  LEAF(8),   LEAF(7),  LEAF(262), LEAF(12),   LEAF(1281),
                              LEAF(263),  LEAF(16),  LEAF(270), LEAF(295), LEAF(264), LEAF(1337),
                              GROUP(36880, k36880), GROUP(36891, k36891), END};

const SummaryNode k36898[] = {LEAF(388), LEAF(438), END};
const SummaryNode k36899[] = {LEAF(453), END};
const SummaryNode k36874[] = {LEAF(332), LEAF(333), LEAF(388), END};
const SummaryNode k36882[] = {LEAF(1313), LEAF(441), LEAF(389), LEAF(388), END};
const SummaryNode k5147[] = {LEAF(8), LEAF(7), END};
const SummaryNode k5148[] = {LEAF(327), LEAF(328), END};
const SummaryNode k36868[] = {HEADING(5147, k5147), HEADING(5148, k5148), LEAF(437), LEAF(342),
                              LEAF(343), LEAF(445), LEAF(1329), END};
const SummaryNode kSource[] = {LEAF(265), GROUP(36898, k36898), GROUP(36899, k36899), GROUP(36874, k36874),
                               GROUP(36882, k36882), LEAF(444), LEAF(331), LEAF(18), LEAF(320), LEAF(341),
                               LEAF(445), LEAF(448), LEAF(449), LEAF(450), GROUP(36868, k36868), END};

const SummaryNode k5130[] = {LEAF(274), LEAF(278), LEAF(282), END};
const SummaryNode k5127[] = {LEAF(275), LEAF(279), LEAF(283), END};
const SummaryNode k5128[] = {LEAF(276), LEAF(280), LEAF(284), END};
const SummaryNode k5129[] = {LEAF(277), LEAF(281), LEAF(285), END};
const SummaryNode k5117[] = {LEAF(1314), HEADING(5130, k5130), HEADING(5127, k5127), HEADING(5128, k5128),
                             HEADING(5129, k5129), END};
const SummaryNode k5123[] = {LEAF(401), LEAF(402), LEAF(403), END};
const SummaryNode k5124[] = {LEAF(392), LEAF(393), LEAF(394), END};
const SummaryNode k5125[] = {LEAF(395), LEAF(396), LEAF(397), END};
const SummaryNode k5126[] = {LEAF(398), LEAF(399), LEAF(400), END};
const SummaryNode k5118[] = {LEAF(1315), HEADING(5123, k5123), HEADING(5124, k5124), HEADING(5125, k5125),
                             HEADING(5126, k5126), END};
const SummaryNode k5119[] = {LEAF(286), LEAF(287), LEAF(288), LEAF(1832), LEAF(1833), END};
const SummaryNode kColour[] = {LEAF(270), LEAF(1289), LEAF(271), LEAF(293), LEAF(390), LEAF(23), LEAF(291),
                               HEADING(5117, k5117), HEADING(5118, k5118), HEADING(5119, k5119), END};
const SummaryNode kColourMono[] = {LEAF(271), LEAF(1314), HEADING(5130, k5130), HEADING(5127, k5127),
                                   HEADING(5128, k5128), HEADING(5129, k5129), END};

const SummaryNode k5132[] = {LEAF(301), END};
const SummaryNode k5121[] = {LEAF(297), LEAF(299), {5131, 305, nullptr}, LEAF(306), LEAF(307), LEAF(308),
                             LEAF(300), HEADING(5132, k5132), LEAF(1287), LEAF(302), LEAF(303), LEAF(1288),
                             LEAF(311), END};
const SummaryNode k5122[] = {LEAF(1296), LEAF(1297), LEAF(1298), LEAF(1299), LEAF(1300), LEAF(1301),
                             LEAF(351),  LEAF(352),  LEAF(353),  LEAF(354),  LEAF(355),  LEAF(356),
                             {5131, 358, nullptr}, LEAF(359), LEAF(360), LEAF(361), LEAF(373), END};
const SummaryNode k36894[] = {HEADING(kStampHeading, k5121), LEAF(1286), LEAF(336), LEAF(1829), LEAF(338),
                              LEAF(339), LEAF(340), HEADING(5122, k5122), END};

const SummaryNode k5177[] = {LEAF(457), LEAF(1332), LEAF(1324), LEAF(11),   LEAF(1333), LEAF(1331), LEAF(1336),
                             LEAF(1341), LEAF(8206), LEAF(440), LEAF(1321), LEAF(1854), LEAF(1342), LEAF(1318),
                             LEAF(1316), LEAF(455), LEAF(454), LEAF(1293), LEAF(1294), LEAF(1302), LEAF(330),
                             LEAF(1319), LEAF(443), LEAF(345), LEAF(1325), LEAF(386), END};
const SummaryNode k5106[] = {LEAF(292), LEAF(1335), LEAF(384), LEAF(385), END};
const SummaryNode kOther[] = {LEAF(1334), LEAF(1320), LEAF(458), LEAF(5146), LEAF(5147), LEAF(456),
                              HEADING(5177, k5177), HEADING(5106, k5106), END};

const SummaryNode kTop[] = {HEADING(5102, kPaper), HEADING(5103, kSource), HEADING(5104, kColour),
                            GROUP(36894, k36894), HEADING(5120, kOther), END};

// Children chosen by a value or by the model.
const SummaryNode k321Poster[] = {LEAF(296), LEAF(1285), END};
const SummaryNode k321Booklet[] = {LEAF(322), LEAF(446), LEAF(323), LEAF(1291), LEAF(1292), LEAF(324), LEAF(1328),
                                   END};
const SummaryNode k334Secure[] = {LEAF(5129), LEAF(kSecureCode), LEAF(335), LEAF(1831), END};
const SummaryNode k334Sample[] = {LEAF(5129), LEAF(335), LEAF(1831), END};
const SummaryNode k334Box[] = {LEAF(451), LEAF(452), LEAF(335), LEAF(1831), END};
const SummaryNode k5136[] = {LEAF(410), LEAF(414), LEAF(412), END};
const SummaryNode k5137[] = {LEAF(411), LEAF(447), LEAF(413), END};
const SummaryNode k36874Mode1[] = {LEAF(404), LEAF(407), LEAF(405), LEAF(408), LEAF(406), LEAF(409), LEAF(1834),
                                   HEADING(5136, k5136), HEADING(5137, k5137), END};
const SummaryNode k9260[] = {LEAF(447), END};
const SummaryNode k36874Mode2[] = {LEAF(404), LEAF(1340), LEAF(407), LEAF(405), LEAF(408), LEAF(406),
                                   LEAF(409), LEAF(1834), HEADING(9260, k9260), END};

#undef END
#undef LEAF
#undef HEADING
#undef GROUP

struct Builder {
  HWND tree;
  ModelHandle* model;
  UiSession* ui;
  PDEVMODEW settings;
  LPVOID printerData;
  WORD slot;
  WORD unit;  // the measurement system: 1 shows lengths in inches
};

struct Line {
  std::u16string text;
  bool differs = false;
};

// Results of a leaf's line.
constexpr int kShow = 1;
constexpr int kLeaveOut = 3;

bool ReadValue(const Builder& b, WORD id, WORD* type, SETTING_VALUE* value) {
  DWORD length = 0;
  *value = 0;
  return DeviceDataGetValue(id, b.settings, b.printerData, type, &length, value) == DEVICE_DATA_OK;
}

LONG Number(const Builder& b, WORD id) {
  WORD type = 0;
  SETTING_VALUE value = 0;
  return ReadValue(b, id, &type, &value) ? ReadTypedInt(type, &value) : 0;
}

std::u16string TextOf(WORD type, const SETTING_VALUE& value) {
  if (type != SETTING_TYPE_TEXT) return u"";
  auto text = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(value));
  return text ? text : u"";
}

std::u16string Decimal(LONG value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string LoadText(LONG id) {
  WCHAR text[256] = {};
  return LoadStringW(GetResourceModule(), id, text, 256) > 0 ? std::u16string(text) : std::u16string();
}

// The feature's name (up to its first line feed) and list kind; false for
// a setting the model has no feature for.
bool RawFeatureName(const Builder& b, WORD id, std::u16string* name, WORD* kind, WORD* options = nullptr) {
  WORD listKind = 0, count = 0, error = 0;
  LPCWSTR text = nullptr;
  DddRecord* record = nullptr;
  if (!ModelGetFeature(b.model, id, &listKind, &count, &text, &record, &error)) return false;
  std::u16string value = text ? text : u"";
  if (record) ModelReleaseRecord(record);
  if (name) *name = value;
  if (kind) *kind = listKind;
  if (options) *options = count;
  return true;
}

// The model default of a setting as a slot of the setting's type: a text
// default is copied out (and freed), a number is its low bits.
bool DefaultValue(const Builder& b, WORD id, SETTING_VALUE* value, std::u16string* text) {
  ULONG_PTR fallback = 0;
  WORD type = 0, error = 0;
  if (!ModelGetDefaultValue(b.model, id, &fallback, &type, &error)) return false;
  if (type == SETTING_TYPE_TEXT) {
    if (text) *text = fallback ? reinterpret_cast<LPCWSTR>(fallback) : u"";
    ModelFreeValue(fallback, type);
    *value = 0;
    return true;
  }
  *value = fallback;
  return true;
}

// Whether the value differs from the model's default (a setting without a
// default never counts as changed).
bool Differs(const Builder& b, WORD id, WORD type, const SETTING_VALUE& value) {
  SETTING_VALUE base = 0;
  std::u16string text;
  if (!DefaultValue(b, id, &base, &text)) return false;
  if (type == SETTING_TYPE_TEXT) return TextOf(type, value) != text;
  const SHORT order = CompareTypedValues(type, &value, &base);
  return order == 1 || order == -1;
}

bool SettingDiffers(const Builder& b, WORD id) {
  WORD type = 0;
  SETTING_VALUE value = 0;
  return ReadValue(b, id, &type, &value) && Differs(b, id, type, value);
}

std::u16string Marked(bool differs, const std::u16string& name, const std::u16string& value) {
  return (differs ? u"*" : u"") + name + u" : " + value;
}

std::u16string BeforeLastReturn(std::u16string text) {
  const size_t cr = text.rfind(u'\r');
  if (cr != std::u16string::npos) text.resize(cr);
  return text;
}

// The name of option `index` of the feature and its value as a number.
bool OptionAt(const Builder& b, WORD id, WORD index, std::u16string* name, LONG* value) {
  DddOptionInfo* info = nullptr;
  WORD error = 0;
  if (!ModelGetOption(b.model, id, index, &info, &error)) return false;
  const void* optionValue = nullptr;
  LPCWSTR text = nullptr;
  WORD valueType = 0;
  const bool read = ModelOptionInfo(info, &optionValue, &text, &valueType, nullptr) && text;
  if (read) {
    *name = text;
    *value = optionValue && valueType != SETTING_TYPE_TEXT ? ReadTypedInt(valueType, optionValue) : 0;
  }
  ModelReleaseOption(&info);
  return read;
}

// The name of the option whose value is the setting's, before its last
// carriage return; empty when no option has the value.
std::u16string OptionName(const Builder& b, WORD id, WORD options, WORD type, const SETTING_VALUE& value) {
  const LONG wanted = ReadTypedInt(type, &value);
  for (WORD i = 1; i <= options; ++i) {
    std::u16string name;
    LONG optionValue = 0;
    if (OptionAt(b, id, i, &name, &optionValue) && optionValue == wanted) return BeforeLastReturn(name);
  }
  return u"";
}

// A number in the unit the user reads it in: a length (a setting
// GetSettingDecimals knows: 268, 269, 324, 460, 461 and the margins
// 1825-1828 among the tree's) turns from millimetres into 0.01 inch for the
// U.S. measurement system; each with the decimals of its unit.
std::u16string DisplayedNumberText(const Builder& b, WORD id, LONG shown) {
  WORD decimals = 0;
  if (b.unit == 1 && GetSettingDecimals(id, UI_UNIT_INCHES, &decimals))
    shown = ToInchUnits(shown, id);
  else
    GetSettingDecimals(id, UI_UNIT_MILLIMETRES, &decimals);
  LPWSTR text = nullptr;
  std::u16string result;
  if (FormatSettingNumber(&text, decimals, TRUE, SETTING_TYPE_LONG, &shown) && text) result = text;
  if (text) GlobalFree(text);
  return result;
}

// A number setting in its displayed form: scaled settings as the edits
// show them, lengths in the user's unit.
std::u16string NumberText(const Builder& b, WORD id, WORD type, const SETTING_VALUE& value) {
  LONG shown = 0;
  if (!ScaleSettingValue(SCALE_TO_DISPLAYED, id, type, &value, &shown)) shown = ReadTypedInt(type, &value);
  return DisplayedNumberText(b, id, shown);
}

// "name : value" of a setting by its feature's kind, with "*" when the
// value differs from the model's default.
int GenericSummaryLine(const Builder& b, const SummaryNode& node, WORD type, const SETTING_VALUE& value, Line* line) {
  std::u16string name;
  WORD kind = 0, options = 0;
  if (!RawFeatureName(b, node.setting, &name, &kind, &options)) return kLeaveOut;
  if (!name.empty() && name[0] == u'!') return kLeaveOut;
  const size_t feed = name.find(u'\n');
  if (feed != std::u16string::npos) name.resize(feed);
  if (!name.empty() && name.back() == u'\r') name.pop_back();
  if (node.label > 0) {
    const std::u16string label = LoadText(node.label);
    if (!label.empty()) name = label;
  }
  std::u16string shown;
  switch (kind) {
    case 1:
    case 2:
      if (node.setting == 306 || node.setting == 359) {
        shown = Decimal(ReadTypedInt(type, &value));
      } else if (node.setting == 385) {
        WCHAR fixed[32] = {};
        if (FormatFixedPoint(fixed, 1, TRUE, 0x40, ReadTypedInt(type, &value))) shown = fixed;
      } else {
        shown = OptionName(b, node.setting, options, type, value);
      }
      break;
    case 3: {
      LONG unused = 0;
      if (OptionAt(b, node.setting, 1, &shown, &unused)) shown = BeforeLastReturn(shown);
      break;
    }
    case 4:
      shown = NumberText(b, node.setting, type, value);
      break;
    case 6:
      shown = TextOf(type, value);
      break;
    default:
      return kLeaveOut;
  }
  line->differs = Differs(b, node.setting, type, value);
  line->text = Marked(line->differs, name, shown);
  return kShow;
}

// The feature's name as the tree shows it: none for a name that starts
// with "!" (such features stay out of the tree), else without line feeds.
bool FeatureNameForTree(std::u16string* name) {
  if (!name || name->empty() || (*name)[0] == u'!') return false;
  std::u16string clean;
  for (char16_t c : *name)
    if (c != u'\n' && c != u'\r') clean.push_back(c);
  *name = clean;
  return true;
}

bool TreeFeatureName(const Builder& b, WORD id, std::u16string* name) {
  return RawFeatureName(b, id, name, nullptr) && FeatureNameForTree(name);
}

HTREEITEM Insert(HWND tree, HTREEITEM parent, const std::u16string& text) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<LPWSTR>(text.c_str());
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

void Expand(HWND tree, HTREEITEM item) {
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
}

// The name and size of a user paper ("name width x length" in the units
// the session shows sizes in); empty when its settings cannot be read.
std::u16string UserPaperText(const Builder& b, LONG code) {
  const SETTING_VALUE value = static_cast<WORD>(code);
  PaperDescription paper{};
  WCHAR name[USER_DEFINED_NAME_CHARS] = {};
  if (!ReadUserPaperSize(b.settings, b.printerData, &value, SETTING_TYPE_WORD, &paper, name)) return u"";
  DWORD flags[2] = {};
  GetUnitModeFlags(b.ui, flags);
  const UnitSelector units{static_cast<BOOL>(flags[0]), static_cast<BOOL>(flags[1])};
  const PaperSizeText size{paper.width, paper.length, name};
  LPWSTR text = FormatPaperSizeText(GetResourceModule(), b.settings, b.printerData, &size, &units);
  std::u16string result = text ? text : u"";
  if (text) GlobalFree(text);
  return result;
}

// Settings 8 and 262 naming a user paper show its name and size.
int PaperSizeLine(const Builder& b, const SummaryNode& node, WORD type, const SETTING_VALUE& value, Line* line) {
  std::u16string name;
  if (!TreeFeatureName(b, node.setting, &name)) return kLeaveOut;
  const std::u16string size = UserPaperText(b, ReadTypedInt(type, &value));
  if (size.empty()) return kLeaveOut;
  line->differs = Differs(b, node.setting, type, value);
  line->text = Marked(line->differs, name, size);
  return kShow;
}

// The stamp colour (red, green and blue in its three low bytes): the "R"
// and "G" lines go in under the parent, the "B" line is the leaf's own.
int ColourComponentLines(const Builder& b, HTREEITEM parent, WORD id, WORD type, const SETTING_VALUE& value,
                         Line* line) {
  const DWORD colour = ReadTypedUInt(type, &value);
  SETTING_VALUE base = 0;
  const bool hasDefault = DefaultValue(b, id, &base, nullptr);
  const DWORD standard = static_cast<DWORD>(base);
  const char16_t* names[3] = {u"R", u"G", u"B"};
  bool any = false;
  for (int i = 0; i < 3; ++i) {
    const DWORD component = (colour >> (8 * i)) & 0xFF;
    const bool differs = hasDefault && component != ((standard >> (8 * i)) & 0xFF);
    const std::u16string text = Marked(differs, names[i], Decimal(static_cast<LONG>(component)));
    if (i < 2) {
      if (!Insert(b.tree, parent, text)) return 0;
      any = any || differs;
    } else {
      line->text = text;
      line->differs = differs || any;
    }
  }
  return kShow;
}

// The stamp text (305) and the annotation font (358), named by the node's
// label, marked when they differ from the built-in stamp's text and the
// default stamp font's face name.
int StampTextLine(const Builder& b, const SummaryNode& node, WORD type, const SETTING_VALUE& value, Line* line) {
  const std::u16string text = TextOf(type, value);
  std::u16string standard;
  if (node.setting == 305) {
    StampRecord stamp{};
    LoadBuiltInStamp(&stamp, &DefaultStampDefinition());
    standard = stamp.text;
  } else {
    LOGFONTW font{};
    DefaultStampFont(&font);
    standard = font.lfFaceName;
  }
  line->differs = text != standard;
  line->text = Marked(line->differs, LoadText(node.label > 0 ? node.label : 5131), text);
  return kShow;
}

// The source profile's file (1832): named by its switch 1303, "(None)"
// while the switch is off.
int LinkedTextLine(const Builder& b, WORD type, const SETTING_VALUE& value, Line* line) {
  std::u16string name;
  WORD switchType = 0;
  SETTING_VALUE on = 0;
  if (!TreeFeatureName(b, 1303, &name) || !ReadValue(b, 1303, &switchType, &on)) return kLeaveOut;
  line->differs = Differs(b, 1303, switchType, on);
  line->text = Marked(line->differs, name, ReadTypedInt(switchType, &on) == 0 ? LoadText(79) : TextOf(type, value));
  return kShow;
}

// The printer profile's file (1833): named by its switch 1304; the
// printer's own profile (1305) comes first, then the file while 1304 is on.
int LinkedSwitchTextLine(const Builder& b, WORD type, const SETTING_VALUE& value, Line* line) {
  std::u16string name;
  if (!TreeFeatureName(b, 1304, &name)) return kLeaveOut;
  WORD ownType = 0, switchType = 0;
  SETTING_VALUE own = 0, on = 0;
  if (!ReadValue(b, 1305, &ownType, &own) || !ReadValue(b, 1304, &switchType, &on)) return kLeaveOut;
  line->differs = Differs(b, 1305, ownType, own);
  std::u16string shown;
  if (ReadTypedInt(ownType, &own) != 0)
    shown = LoadText(80);
  else if (ReadTypedInt(switchType, &on) != 0)
    shown = TextOf(type, value);
  else
    shown = LoadText(79);
  line->text = Marked(line->differs, name, shown);
  return kShow;
}

}  // namespace

// The numbers joined by ",": zeros before the first value are passed over,
// the list ends at the first zero after a value.
std::u16string FormatNumberList(const WORD* numbers, size_t count) {
  std::u16string list;
  bool started = false;
  for (size_t i = 0; i < count; ++i) {
    if (!numbers[i]) {
      if (started) break;
      continue;
    }
    if (started) list += u",";
    list += Decimal(numbers[i]);
    started = true;
  }
  return list;
}

namespace {

// The twenty numbers of settings 1834 to 1853 as one list.
int NumberListLine(const Builder& b, WORD type, const SETTING_VALUE& value, Line* line) {
  std::u16string name;
  if (!TreeFeatureName(b, 1834, &name)) return kLeaveOut;
  WORD numbers[20] = {};
  for (WORD i = 0; i < 20; ++i) {
    WORD t = 0;
    SETTING_VALUE v = 0;
    if (!ReadValue(b, static_cast<WORD>(1834 + i), &t, &v)) return kLeaveOut;
    numbers[i] = static_cast<WORD>(ReadTypedUInt(t, &v));
  }
  line->differs = Differs(b, 1834, type, value);
  line->text = Marked(line->differs, name, FormatNumberList(numbers, 20));
  return kShow;
}

// The secure code shows only as many "*" as it has characters.
int MaskedTextLine(const Builder& b, const SummaryNode& node, WORD type, const SETTING_VALUE& value, Line* line) {
  std::u16string code = TextOf(type, value);
  if (TestModelCapability(b.ui, 0x40000000)) {
    WORD encodedType = 0;
    SETTING_VALUE encoded = 0;
    code.clear();
    LPWSTR decoded = nullptr;
    if (ReadValue(b, 5159, &encodedType, &encoded) &&
        TextCodecProcessText(2, TextOf(encodedType, encoded).c_str(), &decoded) && decoded)
      code = decoded;
    if (decoded) GlobalFree(decoded);
  }
  std::u16string masked(code.size(), u'*');
  SETTING_VALUE maskedValue = reinterpret_cast<ULONG_PTR>(masked.c_str());
  return GenericSummaryLine(b, node, SETTING_TYPE_TEXT, maskedValue, line);
}

// The line of a leaf: kShow with the text and whether it differs,
// kLeaveOut for a line the tree does not show, 0 when it failed.
int SummaryLineText(const Builder& b, HTREEITEM parent, const SummaryNode& node, Line* line) {
  WORD type = 0;
  SETTING_VALUE value = 0;
  if (!ReadValue(b, node.setting, &type, &value)) return kLeaveOut;
  switch (node.setting) {
    case 8:
    case 262:
      if (IsUserPaperCode(static_cast<WORD>(ReadTypedInt(type, &value))))
        return PaperSizeLine(b, node, type, value, line);
      break;
    case 11:
      // Without the scaling switch the scale is the model's own.
      if (Number(b, 1324) == 0) {
        SETTING_VALUE standard = 0;
        if (DefaultValue(b, 11, &standard, nullptr)) value = standard;
      }
      break;
    case 23:
      if (GetOsBuildClass(nullptr) != 1) return kLeaveOut;
      break;
    case 301:
      return ColourComponentLines(b, parent, node.setting, type, value, line);
    case 303:
      if (Number(b, 1288) != 0) return kLeaveOut;
      break;
    case 305:
    case 358:
      return StampTextLine(b, node, type, value, line);
    case 1832:
      return LinkedTextLine(b, type, value, line);
    case 1833:
      return LinkedSwitchTextLine(b, type, value, line);
    case 1834:
      return NumberListLine(b, type, value, line);
    case kSecureCode:
      return MaskedTextLine(b, node, type, value, line);
    default:
      break;
  }
  return GenericSummaryLine(b, node, type, value, line);
}

// A paper's margin: "*" when it differs from the model's default of the
// margin setting.
std::u16string MarginLine(const Builder& b, WORD id, LONG margin, bool* differs) {
  std::u16string name;
  if (!TreeFeatureName(b, id, &name)) name = Decimal(id);
  SETTING_VALUE standard = 0;
  *differs = DefaultValue(b, id, &standard, nullptr) && static_cast<LONG>(standard) != margin;
  return Marked(*differs, name, DisplayedNumberText(b, id, margin));
}

// The favorite's own paper margins: under heading 5133 one line per paper
// of the model, with its four margins under it. Only for a favorite whose
// margin switch 387 is not the default.
bool SummaryMarginsSubtree(const Builder& b, HTREEITEM parent) {
  if (!SettingDiffers(b, 387)) return false;
  HTREEITEM heading = Insert(b.tree, parent, LoadText(kMarginsHeading));
  if (!heading) return false;
  const int order = Number(b, 7) == 2 ? MARGIN_ORDER_2 : MARGIN_ORDER_1;
  LONG standard[4] = {};
  if (GetDefaultMarginsOrdered(standard, order) != MARGIN_OK) return false;
  HKEY key = nullptr;
  if (!OpenFavoriteMarginKey(b.ui->printer, &key, b.slot)) return false;
  // The margins in the order the margin sheet shows them: left, top, right, bottom.
  const WORD ids[4] = {1825, 1827, 1826, 1828};
  const int shown[4] = {0, 2, 1, 3};  // left, right, top, bottom
  WORD papers = 0;
  bool any = false;
  if (RawFeatureName(b, 8, nullptr, nullptr, &papers)) {
    for (WORD i = 1; i <= papers; ++i) {
      std::u16string name;
      LONG code = 0;
      if (!OptionAt(b, 8, i, &name, &code)) continue;
      name = BeforeLastReturn(name);
      if (IsUserPaperCode(static_cast<WORD>(code))) {
        const std::u16string size = UserPaperText(b, code);
        if (!size.empty()) name = size;
      }
      LONG margins[4] = {};
      const std::u16string valueName = Decimal(code);
      if (!ReadRegistryValue(key, valueName.c_str(), order, margins)) std::memcpy(margins, standard, sizeof margins);
      HTREEITEM paper = Insert(b.tree, heading, name);
      if (!paper) continue;
      bool paperDiffers = false;
      for (int n : shown) {
        bool differs = false;
        Insert(b.tree, paper, MarginLine(b, ids[n], margins[n], &differs));
        paperDiffers = paperDiffers || differs;
      }
      if (paperDiffers) Expand(b.tree, paper);
      any = any || paperDiffers;
    }
  }
  RegCloseKey(key);
  if (any) Expand(b.tree, heading);
  return any;
}

const SummaryNode* ChosenChildren(const Builder& b, const SummaryNode& node) {
  if (node.setting == 321 && !node.label) {
    const LONG value = Number(b, 321);
    return value == 1 ? k321Poster : value == 2 ? k321Booklet : nullptr;
  }
  if (node.setting == 334 && !node.label) {
    const LONG value = Number(b, 334);
    return value == 1 ? k334Secure : value == 2 ? k334Sample : (value == 3 || value == 4) ? k334Box : nullptr;
  }
  if (node.setting == kCapabilityGroup) {
    LONG mode = 0;
    GetModelCapabilityMode(b.ui, &mode);
    return mode == 1 ? k36874Mode1 : mode == 2 ? k36874Mode2 : k36874;
  }
  if (node.setting == 0 && node.label == 5104 && GetModelColorType(b.model) == 2) return kColourMono;
  return node.children;
}

// Fills one level of the tree under `parent`; `anyDiffers` is set when a
// line at or below this level differs from the model's default.
void BuildSummaryLevel(const Builder& b, const SummaryNode* table, HTREEITEM parent, bool* anyDiffers) {
  for (const SummaryNode* node = table; node && node->label != kEnd; ++node) {
    Line line;
    if (node->setting == 0) {
      if (node->label == kStampHeading) {
        WORD type = 0;
        SETTING_VALUE name = 0;
        if (!ReadValue(b, kStampName, &type, &name) || TextOf(type, name).empty()) continue;
      }
      if (node->label == kMarginsHeading) {
        if (SummaryMarginsSubtree(b, parent)) *anyDiffers = true;
        continue;
      }
      line.text = LoadText(node->label);
      if (line.text.empty()) continue;
    } else if (node->children || node->setting == kCapabilityGroup) {
      if (!TreeFeatureName(b, node->setting, &line.text)) continue;
    } else if (SummaryLineText(b, parent, *node, &line) != kShow) {
      continue;
    }
    HTREEITEM item = Insert(b.tree, parent, line.text);
    if (!item) continue;
    bool below = false;
    if (const SummaryNode* children = ChosenChildren(b, *node)) BuildSummaryLevel(b, children, item, &below);
    if (below) Expand(b.tree, item);
    if (below || line.differs) *anyDiffers = true;
  }
}

}  // namespace

BOOL ShowSettingsSummaryTree(CallbackContext* context, HWND dialog, ModelHandle* model, LPBYTE settings, WORD slot,
                             LONG treeId) {
  UiSession* ui = GetUiSession(dialog);
  FavoritesList* list = GetFavoritesList(ui);
  HWND tree = GetDlgItem(dialog, treeId);
  LPBYTE current = nullptr, printerData = nullptr;
  if (!ui || !list || !tree || !model || !CtxGetSettingsBuffers(context, &current, &printerData) || !current)
    return FALSE;
  if (!list->settings) list->settings = static_cast<LPBYTE>(GlobalAlloc(GPTR, FULL_SETTINGS_BUFFER_BYTES));
  if (!list->settings) return FALSE;
  if (settings) {
    std::memcpy(list->settings, settings, FULL_SETTINGS_BUFFER_BYTES);
  } else {
    WCHAR name[FAVORITE_NAME_CHARS] = {}, comment[FAVORITE_COMMENT_CHARS] = {};
    DWORD flag = 0;
    if (!ReadFavorite(ui->printer, reinterpret_cast<PDEVMODEW>(current), printerData, slot,
                      reinterpret_cast<PDEVMODEW>(list->settings), name, comment, &flag, list->capacity))
      return FALSE;
  }
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  const Builder b{tree, model, ui, reinterpret_cast<PDEVMODEW>(list->settings), printerData, slot,
                  GetMeasurementSystem(ui)};
  bool differs = false;
  BuildSummaryLevel(b, kTop, TVI_ROOT, &differs);
  const LRESULT first = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  if (first) SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, first);
  return TRUE;
}
