// Page media and paper source selection.
#include "page-media.h"

#include "paper-geometry.h"

#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/setting-values.h>

#include <cstring>
#include <utility>

namespace {

// These are setting ids for GetPdevSettingShort. The manual feed id goes to GetPdevEffective
// instead, and also serves as a feature class in DddFindFeature.
constexpr WORD kOrientation = 7;
constexpr WORD kDefaultSource = 13;
constexpr WORD kOutputPaper = 262;
constexpr WORD kSourceSetting = 265;
constexpr WORD kMediaType = 266;
constexpr WORD kManualFeedSetting = 388;

constexpr WORD kFormSource = 15;        // DMBIN_FORMSOURCE
constexpr WORD kSourceFollows = 258;    // the source setting defers to dmDefaultSource
constexpr WORD kAutomaticSource = 7;
constexpr WORD kManualSource = 4;
// The one media size code for which MediaSizeCode reports the actual width and height.
constexpr BYTE kCustomSizeCode = 'Q';

constexpr DWORD kCapabilityDefaultSource = 0x10;

// A right edge at or before the left one gives 0; the unsigned difference would otherwise wrap to
// a huge width.
WORD Width(DWORD right, DWORD left) { return InternalToTenthMmRounded(right > left ? right - left : 0); }

// The list record (source or media type) of a value, or null.
DddListRecord* FindListRecord(Pdev* pdev, WORD featureClass, WORD value) {
  void* result = nullptr;
  WORD kind = 0;
  if (DddFindFeature(FALSE, pdev->modelStream, pdev->partnerStream, featureClass, &value, &kind, &result) !=
          DDD_OK ||
      !result)
    return nullptr;
  // Only these two kinds may be read as a DddListRecord. Another kind is freed here because the
  // caller gets null and could not free it.
  if (kind != DDD_KIND_LIST_SOURCE && kind != DDD_KIND_LIST) {
    DddFreeRecord(static_cast<DddRecord*>(result), -1);
    return nullptr;
  }
  return static_cast<DddListRecord*>(result);
}

}  // namespace

WORD InternalToTenthMmRounded(DWORD units) {
  // Adding 9216, half the divisor, rounds to nearest: 110 units are 1.52 tenths, become 2.02 and
  // end as 2. The double keeps large unit counts from overflowing 32 bits in the product.
  double value = (static_cast<double>(units) * 254.0 + 9216.0) / 18432.0;
  return static_cast<WORD>(value);
}

// Fills the page in stages that build on each other: size, offsets, the edge-to-edge override,
// then margins. An orientation setting other than 1 or 2 fails with the page already partly
// filled.
int ComputeLogicalPageGeometry(Pdev* pdev, const JobOptions* options, const MarginTail* pageMargins,
                               LogicalPage* page, LONG* landscape, LONG* noMediaSizeCode) {
  if (!pdev || !options || !page || !landscape || !noMediaSizeCode) return -1;
  const PaperGeometry& paper = pdev->documentPaper;
  *page = {};
  page->paperCode = pageMargins ? pageMargins->paperCode : 0;
  page->paperWidth = InternalToTenthMmRounded(paper.width);
  page->paperHeight = InternalToTenthMmRounded(paper.height);
  page->printableWidth = Width(paper.right, paper.left);
  page->printableHeight = Width(paper.bottom, paper.top);
  *landscape = 0;
  // ComputePaperGeometry has turned a landscape document paper, so the swap restores the upright
  // sheet: 2970 x 2100 becomes 2100 x 2970 again, and the flag alone carries the orientation.
  if (paper.landscape) {
    std::swap(page->paperWidth, page->paperHeight);
    std::swap(page->printableWidth, page->printableHeight);
    *landscape = 1;
  }
  // Centres the printable area; the + 1 gives an odd tenth to the left and top. Paper 2100 with
  // printable 2015 leaves 85, so xOffset is 43 and the right margin below gets the remaining 42.
  page->xOffset = static_cast<WORD>((page->paperWidth - page->printableWidth + 1) / 2);
  page->yOffset = static_cast<WORD>((page->paperHeight - page->printableHeight + 1) / 2);
  *noMediaSizeCode = paper.record && paper.record->mediaSizeCode == 0xFFFF ? 1 : 0;

  const SHORT orientation = GetPdevSettingShort(pdev, kOrientation);
  if (orientation != 1 && orientation != 2) return -1;
  // The paper is turned only when the orientation field is flagged as set. This test goes by the
  // setting's value alone, so landscape can be 1 without a swap above.
  if (orientation == 2) *landscape = 1;

  // Must precede the margin lines: with zero offsets and the full paper as printable area, all
  // four margins come out as 0.
  if (options->edgeToEdge) {
    page->xOffset = page->yOffset = 0;
    page->printableWidth = page->paperWidth;
    page->printableHeight = page->paperHeight;
  }
  page->left = page->xOffset;
  page->top = page->yOffset;
  page->right = static_cast<WORD>(page->paperWidth - page->printableWidth - page->left);
  page->bottom = static_cast<WORD>(page->paperHeight - page->printableHeight - page->top);
  // The sent margins replace only the four margin fields; offsets and printable size stay as
  // computed above.
  if (options->marginTail && pageMargins) {
    // Margins that leave no paper between them are not taken.
    if (pageMargins->left + pageMargins->right < page->paperWidth &&
        pageMargins->top + pageMargins->bottom < page->paperHeight) {
      page->left = pageMargins->left;
      page->right = pageMargins->right;
      page->top = pageMargins->top;
      page->bottom = pageMargins->bottom;
    }
  }
  page->pageSizeFlag = 1;
  return 0;
}

// Needs no landscape swap, because ComputePaperGeometry turns only the document paper. Without a
// paper record, or when its range cannot be read, sizeAccepted keeps the value the caller passed
// in.
int ComputeOutputMediaBlock(Pdev* pdev, const JobOptions* options, OutputMedia* media) {
  if (!pdev || !options || !media) return -1;
  const PaperGeometry& paper = pdev->outputPaper;
  media->paperCode = static_cast<WORD>(GetPdevSettingShort(pdev, kOutputPaper));
  media->width = InternalToTenthMmRounded(paper.width);
  media->height = InternalToTenthMmRounded(paper.height);
  media->printableWidth = Width(paper.right, paper.left);
  media->printableHeight = Width(paper.bottom, paper.top);
  media->xOffset = static_cast<WORD>((media->width - media->printableWidth + 1) / 2);
  media->yOffset = static_cast<WORD>((media->height - media->printableHeight + 1) / 2);
  media->reserved[0] = media->reserved[1] = 0;

  BYTE mode = 0;
  DddPair lower{}, upper{};
  if (paper.record && DddPaperRange(paper.record, &mode, &lower, &upper) == DDD_OK) {
    if (mode == 0) {
      media->sizeAccepted = 0;
    } else if (mode == 2) {
      // Both limits are inclusive and are compared as unsigned 16-bit tenths of a millimetre. A
      // range of 900 x 1480 to 2970 x 4200 accepts 2100 x 2970; either dimension outside it gives
      // 0.
      media->sizeAccepted = media->width >= static_cast<WORD>(lower.x) && media->width <= static_cast<WORD>(upper.x) &&
                                    media->height >= static_cast<WORD>(lower.y) &&
                                    media->height <= static_cast<WORD>(upper.y)
                                ? 1
                                : 0;
    } else {
      media->sizeAccepted = 1;
    }
  }
  if (options->edgeToEdge) {
    media->xOffset = media->yOffset = 0;
    media->printableWidth = media->width;
    media->printableHeight = media->height;
  }
  media->left = media->right = media->xOffset;
  media->top = media->bottom = media->yOffset;
  return 0;
}

// Works on state kept in options between calls, so face 0 has to come first: it stores the source
// and the usability flag that later faces read. A failed capability test is returned before
// anything is changed.
int SelectMediaSource(Pdev* pdev, JobOptions* options, const JobState* state, WORD cellsPerSheet, WORD* source) {
  if (!pdev || !options || !state || !source) return -1;
  BOOL defaultSourceFirst = FALSE;
  int status = PdevTestCapability(pdev, kCapabilityDefaultSource, &defaultSourceFirst);
  if (status != 0) return status;
  LONG mode = options->firstPageSourceMode;
  WORD chosen = 0;
  // The capability decides which setting is asked first; each can defer to the other by a special
  // value, 15 or 258. Whenever kDefaultSource supplies the source, first-page mode 1 is switched
  // off for this call.
  if (defaultSourceFirst) {
    chosen = static_cast<WORD>(GetPdevSettingShort(pdev, kDefaultSource));
    if (chosen == kFormSource)
      chosen = static_cast<WORD>(GetPdevSettingShort(pdev, kSourceSetting));
    else if (mode == 1)
      mode = 0;
  } else {
    chosen = static_cast<WORD>(GetPdevSettingShort(pdev, kSourceSetting));
    if (chosen == kSourceFollows) {
      chosen = static_cast<WORD>(GetPdevSettingShort(pdev, kDefaultSource));
      if (mode == 1) mode = 0;
    }
  }

  if (state->facesOutput == 0) {
    options->firstSourceInUse = chosen;
    // No medium is passed, so this checks the source and the media type but not whether the size
    // is accepted.
    if (mode == 1 && !IsMediaSelectionValid(pdev, nullptr, options->firstPageSource))
      options->firstSourceUnusable = 1;
  }

  // Booklets and sheets with several cells stay on the source stored at face 0, even if the
  // settings have changed since.
  if (options->booklet) {
    chosen = options->firstSourceInUse;
  } else if (cellsPerSheet > 1) {
    chosen = options->firstSourceInUse;
  }
  if (!options->booklet && mode == 1) {
    const WORD face = state->facesOutput;
    // With duplex other than 2, only face 0 takes the first-page source. With duplex 2, face 1
    // takes it too unless it was found unusable, and from face 2 on the mode is cleared.
    if (options->duplex != 2) {
      if (face == 0) chosen = options->firstPageSource;
    } else if (face == 0) {
      chosen = options->firstPageSource;
    } else if (face == 1) {
      if (!options->firstSourceUnusable) chosen = options->firstPageSource;
    } else {
      mode = 0;
    }
  }
  // Only the change from 1 to 0 is written back; another mode value survives. Once cleared, later
  // calls no longer take the first-page branch.
  options->firstPageSourceMode = mode == 0 && options->firstPageSourceMode == 1 ? 0 : options->firstPageSourceMode;
  *source = chosen;
  return 0;
}

// The job's colour mode decides unless it is 0; then the page's mode does, where 0 and 1 both give
// code 1. An unknown page mode fails before beginPageColor is touched.
int PageColorCode(Pdev* pdev, LONG* code) {
  if (!pdev || !code) return -1;
  const LONG jobMode = pdev->jobOptions.colorMode;
  if (jobMode == 2) *code = 2;
  else if (jobMode == 1) *code = 1;
  else if (jobMode != 0) *code = 3;
  else {
    const DWORD pageMode = pdev->jobState.pageColorMode;
    if (pageMode == 0 || pageMode == 1) *code = 1;
    else if (pageMode == 2) *code = 2;
    else return -1;
  }
  pdev->jobState.beginPageColor = 2;
  return 0;
}

int InsertedSheetColorCode(Pdev* pdev, LONG* code) {
  if (!pdev || !code) return -1;
  *code = pdev->jobOptions.colorMode != 0 ? 3 : 1;
  // This depends on the level alone, not on the code just chosen.
  pdev->jobState.beginPageColor = pdev->jobOptions.level < 0x1020000 ? 1 : 0;
  return 0;
}

int LookupMediaSourceCode(DddStream* model, DddStream* partner, WORD source, BYTE* code) {
  if (!model || !code) return -1;
  void* result = nullptr;
  WORD kind = 0;
  if (DddFindFeature(FALSE, model, partner, DDD_SETTING_SOURCE_LIST, &source, &kind, &result) != DDD_OK || !result)
    return -1;
  WORD device = 0;
  WORD status = DddListDeviceCode(static_cast<DddRecord*>(result), &device);
  // Freed before the status is tested, so success and failure both release the record.
  DddFreeRecord(static_cast<DddRecord*>(result), -1);
  if (status != DDD_OK) return -1;
  *code = static_cast<BYTE>(device & 0xFF);
  return 0;
}

int LookupMediaSource(Pdev* pdev, WORD source, BYTE* code) {
  if (!pdev || !code) return -1;
  if (LookupMediaSourceCode(pdev->modelStream, pdev->partnerStream, source, code) != 0) return -1;
  // Remembers the source setting itself, not the device code returned, and only after the lookup
  // has succeeded.
  pdev->jobState.beginPageSource = source;
  return 0;
}

// A fixed paper is named by its code alone and gets 0 x 0, unless the code is 'Q'. A paper with a
// size range has no single size to imply, so it must have 'Q' or the call fails. The outputs are
// written even then.
int MediaSizeCode(const OutputMedia* media, const DddPaperRecord* paper, BYTE* code, DWORD* width, DWORD* height) {
  if (!media || !paper || !code || !width || !height) return -1;
  *code = static_cast<BYTE>(paper->mediaSizeCode & 0xFF);
  *width = media->width;
  *height = media->height;
  const bool fixed = paper->a1.x == paper->a2.x && paper->a1.y == paper->a2.y;
  if (fixed) {
    if (*code != kCustomSizeCode) *width = *height = 0;
    return 0;
  }
  return *code == kCustomSizeCode ? 0 : -1;
}

// Converts tenths to whole units, 2100 to 210.0. An output paper without a record fails inside
// MediaSizeCode.
int MediaSizeForBeginPage(Pdev* pdev, const OutputMedia* media, BYTE* code, float* width, float* height) {
  if (!pdev || !media || !code || !width || !height) return -1;
  DWORD w = 0, h = 0;
  if (MediaSizeCode(media, pdev->outputPaper.record, code, &w, &h) != 0) return -1;
  *width = static_cast<float>(w) / 10.0f;
  *height = static_cast<float>(h) / 10.0f;
  return 0;
}

int MediaRotationRule(Pdev* pdev, WORD source, WORD paper) {
  if (!pdev) return 0;
  DddListRecord* record = FindListRecord(pdev, DDD_SETTING_SOURCE_LIST, source);
  if (!record) return 0;
  // The source's papers with a rule each; a paper without one has no rule.
  int rule = 0;
  for (WORD i = 0; i < record->items.count; ++i) {
    if (record->items.items[i] != paper) continue;
    // The two lists run in parallel, so the paper's position selects its rule. The values list may
    // be shorter, hence the bound; the first match ends the search.
    if (i < record->values.count) rule = record->values.items[i];
    break;
  }
  DddFreeRecord(record, -1);
  return rule;
}

// Lenient: a missing record or an unreadable flag counts as supported, and only a flag read as 0
// refuses the value.
bool IsMediaFeatureSupported(Pdev* pdev, WORD value, WORD featureClass) {
  if (!pdev) return false;
  DddListRecord* record = FindListRecord(pdev, featureClass, value);
  if (!record) return true;
  BYTE support = 0;
  bool supported = DddListFlag(record, &support) != DDD_OK || support != 0;
  DddFreeRecord(record, -1);
  return supported;
}

// Source 0 skips the source tests and the automatic source is judged by size alone. Size is
// checked only when a medium is given. The media type test at the end applies to every source that
// gets that far.
bool IsMediaSelectionValid(Pdev* pdev, const OutputMedia* media, WORD source) {
  if (!pdev) return false;
  if (source == kAutomaticSource) {
    if (media && !media->sizeAccepted) return false;
  } else if (source != 0) {
    if (!IsMediaFeatureSupported(pdev, source, DDD_SETTING_SOURCE_LIST)) return false;
    if (source == kManualSource) {
      if (media && !media->sizeAccepted) return false;
      // The manual feed must be allowed by the model's record of the manual
      // feed setting, or by the source's own support byte.
      LONGLONG manual = GetPdevEffective(pdev, kManualFeedSetting);
      // A negative result is looked up as value 0.
      WORD value = static_cast<WORD>(manual < 0 ? 0 : manual);
      void* result = nullptr;
      WORD kind = 0;
      bool allowed = true;
      if (DddFindFeature(FALSE, pdev->modelStream, pdev->partnerStream, kManualFeedSetting, &value, &kind, &result) ==
              DDD_OK &&
          result) {
        BYTE byte = 0;
        // Byte 1 allows manual feed outright. Otherwise the source's own flag decides, and here a
        // missing record or unreadable flag means no, the reverse of IsMediaFeatureSupported. If
        // the setting has no record at all, feeding stays allowed.
        if (DddReadByteField(static_cast<DddRecord*>(result), &byte) == DDD_OK && byte != 1) {
          DddListRecord* list = FindListRecord(pdev, DDD_SETTING_SOURCE_LIST, source);
          BYTE support = 0;
          allowed = list && DddListFlag(list, &support) == DDD_OK && support != 0;
          if (list) DddFreeRecord(list, -1);
        }
        DddFreeRecord(static_cast<DddRecord*>(result), -1);
      }
      if (!allowed) return false;
    }
  }
  const WORD mediaType = static_cast<WORD>(GetPdevSettingShort(pdev, kMediaType));
  if (mediaType != 0 && !IsMediaFeatureSupported(pdev, mediaType, DDD_SETTING_LIST)) return false;
  return true;
}

// Returns -1 with the result untouched when the model's flags cannot be read, so callers must
// check the status first.
int PdevTestCapability(Pdev* pdev, DWORD flag, BOOL* result) {
  if (!pdev || !result) return -1;
  CapabilityFlags flags{};
  if (!ModelGetCapabilityFlags(pdev->modelStream, &flags)) return -1;
  *result = TestCapabilityFlag(&flags, flag);
  return 0;
}

bool MediaDiffers(const OutputMedia* a, const OutputMedia* b) { return !MediaSame(a, b); }

// Only paper code and size count; margins and printable area may differ. A null on either side is
// never the same, so MediaDiffers is true even for two nulls.
bool MediaSame(const OutputMedia* a, const OutputMedia* b) {
  if (!a || !b) return false;
  return a->paperCode == b->paperCode && a->width == b->width && a->height == b->height;
}
