// GDI's description of the device: GDIINFO and DEVINFO of a PDEV, and the
// application-escape state that starts with them.
#include "pdev-impl.h"

#include "paper-geometry.h"
#include "renderer-helpers.h"
#include "text/device-fonts.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

namespace {

// Ids for the PDEV setting lookups. The accessor matters as well as the id: kJournalSwitch,
// kDuplexUnit and kDeviceLevel are read as LONG, kEdgeToEdge and kMarginTailSwitch through
// GetPdevEffective, and the others as SHORT.
constexpr WORD kOrientation = 7;
constexpr WORD kPaperSize = 8;
constexpr WORD kColor = 15;
constexpr WORD kResolution = 20;
constexpr WORD kColorMode = 270;
constexpr WORD kNoDeviceFonts = 292;
constexpr WORD kEdgeToEdge = 383;
constexpr WORD kDefaultFontSize = 385;
constexpr WORD kDefaultFontId = 384;
constexpr WORD kMarginTailSwitch = 387;
constexpr WORD kStreamLevelSwitch = 1332;
constexpr WORD kJournalSwitch = 1333;
constexpr WORD kDuplexUnit = 4103;
constexpr WORD kDeviceLevel = 8205;

constexpr SHORT kPortrait = 1;       // dmOrientation
constexpr SHORT kColorPrinting = 2;  // dmColor

// Inclusive bounds of the level: DeviceLevel clamps to them, and EffectiveStreamLevel falls back
// to the lower one.
constexpr DWORD kLevelLow = 0x2000000;
constexpr DWORD kLevelHigh = 0x2010000;

// Upper limits for the bytes copied to GDI, applied together with the caller's size and the size
// of the local structure.
constexpr ULONG kGdiInfoBytes = 320;
constexpr ULONG kDevInfoBytes = 312;

// a x b / q, rounded up when the first decimal of the quotient exceeds 4.
LONG Rounded(LONG a, LONG b, LONG q) {
  if (q == 0) return 0;
  // The product is formed in 64 bits because a LONG could overflow: 100000 x 30000 is already
  // 3,000,000,000.
  long long product = static_cast<long long>(a) * b;
  long long quotient = product / q;
  // Only the first decimal digit counts. 2970 x 600 / 254 leaves 7015 remainder 190, whose digit
  // is 7, so the result is 7016; a digit of 4 stays at the quotient. A negative quotient is cut
  // toward zero, since its digit never exceeds 4.
  long long decimal = (product % q) * 10 / q;
  return static_cast<LONG>(decimal > 4 ? quotient + 1 : quotient);
}

// Internal units to 1/10 mm, rounded as above.
LONG InternalToTenths(DWORD units) { return Rounded(static_cast<LONG>(units), 254, INTERNAL_UNITS_PER_INCH); }

// LDECI4 is a fixed-point number with four decimals, so 6380 stands for 0.6380.
CIECHROMA Chroma(LDECI4 x, LDECI4 y, LDECI4 luminance) {
  CIECHROMA chroma{};
  chroma.x = x;
  chroma.y = y;
  chroma.Y = luminance;
  return chroma;
}

COLORINFO DeviceColors() {
  COLORINFO info{};
  info.Red = Chroma(6380, 3350, 0);
  info.Green = Chroma(2345, 6075, 0);
  info.Blue = Chroma(1410, 932, 0);
  info.Cyan = Chroma(2000, 2450, 0);
  info.Magenta = Chroma(5210, 2100, 0);
  info.Yellow = Chroma(4750, 5100, 0);
  info.AlignmentWhite = Chroma(3127, 3290, 0);
  info.RedGamma = info.GreenGamma = info.BlueGamma = 12500;
  info.MagentaInCyanDye = 585;
  info.YellowInCyanDye = 120;
  info.CyanInMagentaDye = 0;
  info.YellowInMagentaDye = 0;
  info.CyanInYellowDye = 0;
  info.MagentaInYellowDye = 10000;
  return info;
}

// All members are in 1/10 mm and already turned to the document's orientation. The offsets run
// from the paper's upper-left corner to the printable area.
struct PageBox {
  LONG paperWidth = 0, paperHeight = 0;
  LONG printableWidth = 0, printableHeight = 0;
  LONG xOffset = 0, yOffset = 0;
};

// The page in 1/10 mm: from the model's paper record when the document
// paper has one, else from the geometry with the printable area centred.
bool DocumentPageBox(Pdev* pdev, PageBox* box) {
  const PaperGeometry& paper = pdev->documentPaper;
  if (paper.record) {
    const DddPaperRecord* record = paper.record;
    const LONG left = record->c1.x, top = record->c1.y, right = record->c2.x, bottom = record->c2.y;
    if (paper.formName[0]) {
      FormSize form{};
      // An unknown form fails the whole description; there is no fallback to the size in the
      // geometry, and FillGdiInfo then returns FALSE.
      if (GetFormSize(pdev->printer, paper.formName, 0, &form) != FORM_FOUND) return false;
      box->paperWidth = form.width;
      box->paperHeight = form.height;
    } else {
      // A paper without a form name has only its own size; the record's
      // values are those of the portrait paper.
      box->paperWidth = InternalToTenths(paper.width);
      box->paperHeight = InternalToTenths(paper.height);
      if (paper.landscape) std::swap(box->paperWidth, box->paperHeight);
    }
    // The margins and limits belong to the portrait paper, so this runs before the landscape swap.
    // The upper limit is applied first and the lower one last, so the lower one wins if they
    // conflict. A width of 2100 with margins of 50 and 50 gives 2000 before the limits.
    box->printableWidth = std::max<LONG>(std::min<LONG>(box->paperWidth - right - left, record->b2.x), record->b1.x);
    box->printableHeight =
        std::max<LONG>(std::min<LONG>(box->paperHeight - bottom - top, record->b2.y), record->b1.y);
    box->xOffset = left;
    box->yOffset = top;
    // Turns the finished portrait box: 2100 x 2970 becomes 2970 x 2100 and the two offsets change
    // places. For a paper without a form name this undoes the swap made above.
    if (paper.landscape) {
      box->xOffset = top;
      box->yOffset = left;
      std::swap(box->paperWidth, box->paperHeight);
      std::swap(box->printableWidth, box->printableHeight);
    }
    return true;
  }
  box->paperWidth = InternalToTenths(paper.width);
  box->paperHeight = InternalToTenths(paper.height);
  // An inverted area counts as empty and gives 0 instead of the difference of its edges.
  box->printableWidth = InternalToTenths(paper.right > paper.left ? paper.right - paper.left : 0);
  box->printableHeight = InternalToTenths(paper.bottom > paper.top ? paper.bottom - paper.top : 0);
  box->xOffset = (box->paperWidth - box->printableWidth) / 2;
  box->yOffset = (box->paperHeight - box->printableHeight) / 2;
  return true;
}

}  // namespace

// The thresholds are tested from the highest down, so the first match decides: 600 dpi gives 7,
// 300 gives 5 and 150 gives 3. The result is a code for ulHTPatternSize, not a width in pixels.
ULONG HalftonePatternSize(ULONG dpi) {
  if (dpi >= 2400) return 15;
  if (dpi >= 1800) return 13;
  if (dpi >= 1200) return 11;
  if (dpi >= 900) return 9;
  if (dpi >= 400) return 7;
  if (dpi >= 180) return 5;
  return 3;
}

// Everything is built in a local GDIINFO and copied at the end, so a failure leaves the caller's
// buffer untouched. The tail may be null; the margins then come from the page box alone.
BOOL FillGdiInfo(Pdev* pdev, const MarginTail* tail, ULONG size, void* out) {
  if (!pdev || !out) return FALSE;
  GDIINFO info{};
  const LONG dpi = GetPdevSettingShort(pdev, kResolution);

  PageBox box;
  if (!DocumentPageBox(pdev, &box)) return FALSE;
  // Edge-to-edge is settled before the margin tail, so a matching tail still replaces the
  // full-page area.
  if (GetPdevEffective(pdev, kEdgeToEdge) == 1) {
    box.xOffset = box.yOffset = 0;
    box.printableWidth = box.paperWidth;
    box.printableHeight = box.paperHeight;
  }
  // The tail counts only for the paper it was made for. The cast puts its code in the signed form
  // of the setting, so codes from 0x8000 up compare equal too.
  if (tail && GetPdevEffective(pdev, kMarginTailSwitch) == 1 &&
      static_cast<SHORT>(tail->paperCode) == GetPdevSettingShort(pdev, kPaperSize)) {
    if (GetPdevSettingShort(pdev, kOrientation) == kPortrait) {
      box.xOffset = tail->left;
      box.yOffset = tail->top;
      box.printableWidth = box.paperWidth - tail->right - tail->left;
      box.printableHeight = box.paperHeight - tail->bottom - tail->top;
    } else {
      // The box is already landscape while the tail's margins are portrait ones. With left 30, top
      // 40, right 50, bottom 60 on 2970 x 2100, the offset is (60, 30) and the area 2870 x 2020.
      box.xOffset = tail->bottom;
      box.yOffset = tail->left;
      box.printableWidth = box.paperWidth - tail->top - tail->bottom;
      box.printableHeight = box.paperHeight - tail->right - tail->left;
    }
  }

  const LONG scale = GetPdevScale(pdev);
  const bool color = GetPdevSettingShort(pdev, kColor) == kColorPrinting;
  info.ulVersion = 0x400;
  info.ulTechnology = DT_RASPRINTER;
  // GDI expects millimetres here. With a scale of 100, 2000 tenths give 200; a scale of 0 gives 0
  // through Rounded.
  info.ulHorzSize = static_cast<ULONG>(Rounded(box.printableWidth, 10, scale));
  info.ulVertSize = static_cast<ULONG>(Rounded(box.printableHeight, 10, scale));
  // An inch is 254 tenths of a millimetre, so 2000 tenths at 600 dpi give 4724 pixels.
  info.ulHorzRes = static_cast<ULONG>(Rounded(box.printableWidth, dpi, 254));
  info.ulVertRes = static_cast<ULONG>(Rounded(box.printableHeight, dpi, 254));
  info.cBitsPixel = color ? 24 : 1;
  info.cPlanes = 1;
  info.ulNumColors = color ? 16 : 2;
  info.flRaster = 0;
  info.ulLogPixelsX = info.ulLogPixelsY = pdev->logicalResolution;
  info.flTextCaps = 0x19F7;
  info.ulDACRed = info.ulDACGreen = info.ulDACBlue = 0;
  info.ulAspectX = info.ulAspectY = static_cast<ULONG>(dpi);
  // The diagonal of a square pixel, with 1.414 for the root of two in integer arithmetic: 600
  // gives 848.
  info.ulAspectXY = static_cast<ULONG>(dpi * 1414 / 1000);
  info.xStyleStep = info.yStyleStep = 1;
  info.denStyleStep = static_cast<ULONG>(dpi / 25);
  info.ptlPhysOffset.x = Rounded(dpi, box.xOffset, 254);
  info.ptlPhysOffset.y = Rounded(dpi, box.yOffset, 254);
  info.szlPhysSize.cx = Rounded(dpi, box.paperWidth, 254);
  info.szlPhysSize.cy = Rounded(dpi, box.paperHeight, 254);
  info.ciDevice = DeviceColors();
  info.ulDevicePelsDPI = 0;
  info.ulPrimaryOrder = 0;
  info.ulHTPatternSize = HalftonePatternSize(static_cast<ULONG>(dpi));
  info.ulHTOutputFormat = color && GetPdevSettingShort(pdev, kColorMode) != 1 ? HT_FORMAT_4BPP : HT_FORMAT_1BPP;
  info.flHTFlags = HT_FLAG_HAS_BLACK_DYE;

  // Filling GDIINFO also resets the application-escape state. The result is not looked at, so a
  // failure there does not fail this call.
  InitEscapeState(pdev);

  // The smallest of the three sizes is copied, so a caller with a shorter structure gets only its
  // leading part.
  std::memcpy(out, &info, std::min<size_t>({size, kGdiInfoBytes, sizeof info}));
  return TRUE;
}

BOOL FillDevInfo(Pdev* pdev, ULONG size, DEVINFO* out) {
  if (!pdev || !out) return FALSE;
  DEVINFO info{};
  info.flGraphicsCaps = GetPdevSettingLong(pdev, kJournalSwitch) != 0 ? 0x11F : 0x211F;
  // Without exposed fonts the three default LOGFONTs stay zeroed.
  if (pdev->exposedFontCount != 0) {
    const LONG dpi = GetPdevSettingShort(pdev, kResolution);
    const LONG points = static_cast<WORD>(GetPdevSettingShort(pdev, kDefaultFontSize));
    LOGFONTW font{};
    // The size setting is in tenths of a point, 720 to the inch: 120 at 600 dpi gives -100. The
    // minus sign asks GDI for character height, not cell height.
    font.lfHeight = -(dpi * points) / 720;
    font.lfWeight = 0;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfPitchAndFamily = 0;
    // The default font (setting 384) names a device font by its font id.
    const DWORD defaultId = static_cast<WORD>(GetPdevSettingShort(pdev, kDefaultFontId));
    // Id 0 means no default font. If no descriptor is found, the face name stays empty and the
    // weight 0.
    const DeviceFontDescriptor* named = defaultId ? DeviceFontAt(pdev, FindDeviceFontIndex(pdev, defaultId)) : nullptr;
    if (named) {
      // A device font's face may hold 32 characters; the LOGFONT keeps 31 and its end.
      CopyWideBounded(font.lfFaceName, named->faceName, LF_FACESIZE);
      font.lfCharSet = named->charSet;
      font.lfPitchAndFamily = named->pitchAndFamily;
      font.lfWeight = 400;
    }
    info.lfDefaultFont = font;
    // Both ANSI fonts start as copies of the default font, so they share its height and weight.
    LOGFONTW variable = font;
    // The size includes the terminator, so the name ends correctly even over a longer device font
    // name.
    std::memcpy(variable.lfFaceName, u"Helvetica", sizeof u"Helvetica");
    variable.lfPitchAndFamily = 0x22;
    variable.lfCharSet = ANSI_CHARSET;
    info.lfAnsiVarFont = variable;
    LOGFONTW fixed = font;
    std::memcpy(fixed.lfFaceName, u"Courier", sizeof u"Courier");
    fixed.lfPitchAndFamily = 0x31;
    fixed.lfCharSet = ANSI_CHARSET;
    info.lfAnsiFixFont = fixed;
  }
  // The switch hides the fonts from the count only; the LOGFONTs above are filled regardless.
  info.cFonts = GetPdevSettingShort(pdev, kNoDeviceFonts) == 1 ? 0 : pdev->exposedFontCount;
  info.iDitherFormat = BMF_24BPP;
  info.cxDither = info.cyDither = 0;
  info.flGraphicsCaps2 = 0;
  // A repeated call replaces the palette, so the old one is deleted first. If creation fails, the
  // PDEV holds a null palette and the caller's buffer is unchanged.
  if (pdev->palette) EngDeletePalette(pdev->palette);
  pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  if (!pdev->palette) return FALSE;
  info.hpalDefault = pdev->palette;
  std::memcpy(out, &info, std::min<size_t>({size, kDevInfoBytes, sizeof info}));
  return TRUE;
}

// ---- Application-escape state -------------------------------------------------------------

DWORD DeviceLevel(Pdev* pdev) {
  // The conversion to unsigned comes before the clamp, so a negative setting ends at kLevelHigh
  // and 0 at kLevelLow.
  DWORD level = static_cast<DWORD>(GetPdevSettingLong(pdev, kDeviceLevel));
  return std::clamp(level, kLevelLow, kLevelHigh);
}

// DeviceLevel's result is always within the range, so for InitEscapeState the switch alone
// decides.
DWORD EffectiveStreamLevel(Pdev* pdev, DWORD level) {
  if (level >= kLevelLow && level <= kLevelHigh && GetPdevSettingShort(pdev, kStreamLevelSwitch) != 0) return level;
  return kLevelLow;
}

void AppEscapeStateReset(AppEscapeState* state, DWORD level, DWORD duplexUnit, DWORD colorModel) {
  state->enabled = 0;
  state->level = level;
  state->duplexUnit = duplexUnit;
  state->colorModel = colorModel;
  // The overrides start at -1 while the fields around them start at 0, so zeroing the structure
  // would not equal this reset.
  for (SHORT& word : state->overrides) word = -1;
  state->colorOverride = 0;
  state->saved = 0;
}

int InitEscapeState(Pdev* pdev) {
  const DWORD level = EffectiveStreamLevel(pdev, DeviceLevel(pdev));
  const DWORD duplexUnit = static_cast<DWORD>(GetPdevSettingLong(pdev, kDuplexUnit));
  const DWORD mode = DddReadItemValue(pdev->modelStream, DDD_TABLE_COLOR_KIND, 1, 0);
  // Returning before the reset leaves the previous escape state in place.
  if (mode == 0xFF) return -1;
  AppEscapeStateReset(&pdev->escapeState, level, duplexUnit, mode == 2 ? 1 : 0);
  return 0;
}

// ---- Work-file registry key ----------------------------------------------------------------

namespace {
// Several PDEVs may be created at once on different threads.
std::mutex g_driverKeyLock;
std::u16string g_driverKey;
}

// The key is shared by the whole process and the last caller wins. Null keeps the present key; an
// empty string clears it.
void SetDriverRegistryKey(LPCWSTR key) {
  if (!key) return;
  std::lock_guard guard(g_driverKeyLock);
  g_driverKey = key;
}

// Returns a copy made while the lock is held; a reference could be read while another thread
// assigns the key.
std::u16string GetDriverRegistryKey() {
  std::lock_guard guard(g_driverKeyLock);
  return g_driverKey;
}
