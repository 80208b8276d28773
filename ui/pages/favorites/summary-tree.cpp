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
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include "favorites-dialogs.h"
#include "favorites-list.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/ui-session.h"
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
const SummaryNode k36880[] = {GROUP(267, k267), END};
const SummaryNode k36881[] = {LEAF(382), LEAF(459), LEAF(460), LEAF(461), END};
const SummaryNode kMargins[] = {LEAF(387), HEADING(kMarginsHeading, nullptr), END};
const SummaryNode kMarginsGroup[] = {HEADING(5110, kMargins), END};
const SummaryNode k36891[] = {LEAF(321), LEAF(437), LEAF(294), LEAF(1330), END};
const SummaryNode kPaper[] = {LEAF(334), LEAF(8),    LEAF(7),    LEAF(262), LEAF(12),
                              LEAF(1281), LEAF(263), LEAF(16),   LEAF(270), LEAF(295),
                              LEAF(264), LEAF(1337), GROUP(36880, k36880), GROUP(36881, k36881),
                              HEADING(5110, kMargins), GROUP(36891, k36891), END};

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
};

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

std::u16string LoadText(LONG id) {
  WCHAR text[256] = {};
  return LoadStringW(GetResourceModule(), id, text, 256) > 0 ? std::u16string(text) : std::u16string();
}

// The feature name of a setting without its line feeds; false for none or
// one that starts with "!" (such features stay out of the tree).
bool FeatureName(const Builder& b, WORD id, std::u16string* name, WORD* kind) {
  WORD listKind = 0, options = 0, error = 0;
  LPCWSTR text = nullptr;
  DddRecord* record = nullptr;
  if (!ModelGetFeature(b.model, id, &listKind, &options, &text, &record, &error)) return false;
  std::u16string value = text ? text : u"";
  if (record) ModelReleaseRecord(record);
  if (value.empty() || value[0] == u'!') return false;
  const size_t feed = value.find(u'\n');
  if (feed != std::u16string::npos) value.resize(feed);
  std::u16string clean;
  for (char16_t c : value) {
    if (c != u'\r') clean.push_back(c);
  }
  *name = clean;
  if (kind) *kind = listKind;
  return true;
}

// Whether the value differs from the model's default.
bool Differs(const Builder& b, WORD id, WORD type, const SETTING_VALUE& value) {
  ULONG_PTR fallback = 0;
  WORD defaultType = 0, error = 0;
  if (!ModelGetDefaultValue(b.model, id, &fallback, &defaultType, &error)) return false;
  SETTING_VALUE base = fallback;
  return CompareTypedValues(type, &value, &base) != 0;
}

// The name of the option whose value is the setting's, before its last
// carriage return.
std::u16string OptionName(const Builder& b, WORD id, WORD type, const SETTING_VALUE& value) {
  WORD listKind = 0, options = 0, error = 0;
  LPCWSTR text = nullptr;
  DddRecord* record = nullptr;
  if (!ModelGetFeature(b.model, id, &listKind, &options, &text, &record, &error)) return u"";
  if (record) ModelReleaseRecord(record);
  for (WORD i = 1; i <= options; ++i) {
    DddOptionInfo* info = nullptr;
    if (!ModelGetOption(b.model, id, i, &info, &error)) continue;
    const void* optionValue = nullptr;
    LPCWSTR name = nullptr;
    WORD valueType = 0;
    std::u16string found;
    bool match = false;
    if (ModelOptionInfo(info, &optionValue, &name, &valueType, nullptr) && optionValue && name) {
      match = ReadTypedInt(valueType, optionValue) == ReadTypedInt(type, &value);
      found = name;
    }
    ModelReleaseOption(&info);
    if (match) {
      const size_t cr = found.rfind(u'\r');
      if (cr != std::u16string::npos) found.resize(cr);
      return found;
    }
  }
  return u"";
}

// The line of a leaf: 1 shown (text and difference out), 3 left out.
int GenericLine(const Builder& b, const SummaryNode& node, std::u16string* line, bool* differs) {
  WORD type = 0;
  SETTING_VALUE value = 0;
  if (!ReadValue(b, node.setting, &type, &value)) return 3;
  std::u16string name;
  WORD kind = 0;
  if (!FeatureName(b, node.setting, &name, &kind)) return 3;
  if (node.label > 0) {
    const std::u16string label = LoadText(node.label);
    if (!label.empty()) name = label;
  }
  std::u16string shown;
  switch (kind) {
    case 1:
    case 2:
      if (node.setting == 306 || node.setting == 359) {
        const std::string digits = std::to_string(ReadTypedInt(type, &value));
        shown.assign(digits.begin(), digits.end());
      } else
        shown = OptionName(b, node.setting, type, value);
      break;
    case 4: {
      const std::string digits = std::to_string(ReadTypedInt(type, &value));
      shown.assign(digits.begin(), digits.end());
      break;
    }
    case 6: {
      auto text = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(value));
      shown = text ? text : u"";
      // The secure code is never shown: only as many marks as it has characters.
      if (node.setting == kSecureCode) shown.assign(shown.size(), u'*');
      break;
    }
    default:
      return 3;
  }
  *differs = Differs(b, node.setting, type, value);
  *line = (*differs ? u"*" : u"") + name + u" : " + shown;
  return 1;
}

HTREEITEM Insert(HWND tree, HTREEITEM parent, const std::u16string& text) {
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<LPWSTR>(text.c_str());
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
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

void BuildLevel(const Builder& b, const SummaryNode* table, HTREEITEM parent, bool* anyDiffers) {
  for (const SummaryNode* node = table; node && node->label != kEnd; ++node) {
    std::u16string line;
    bool differs = false;
    if (node->setting == 0) {
      if (node->label == kStampHeading) {
        auto name = reinterpret_cast<LPCWSTR>(GetSettingAs(b.settings, b.printerData, kStampName, SETTING_TYPE_TEXT));
        if (!name || !*name) continue;
      }
      if (node->label == kMarginsHeading) continue;  // the margins come with the paper margin switch
      line = LoadText(node->label);
      if (line.empty()) continue;
    } else if (node->children || node->setting == kCapabilityGroup) {
      if (!FeatureName(b, node->setting, &line, nullptr)) continue;
    } else if (GenericLine(b, *node, &line, &differs) != 1) {
      continue;
    }
    HTREEITEM item = Insert(b.tree, parent, line);
    if (!item) continue;
    bool below = false;
    if (const SummaryNode* children = ChosenChildren(b, *node)) BuildLevel(b, children, item, &below);
    if (below) SendMessageW(b.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    if (below || differs) *anyDiffers = true;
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
  const Builder b{tree, model, ui, reinterpret_cast<PDEVMODEW>(list->settings), printerData};
  bool differs = false;
  BuildLevel(b, kTop, TVI_ROOT, &differs);
  const LRESULT first = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  if (first) SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, first);
  return TRUE;
}
