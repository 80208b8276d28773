// The job options: what a job needs of the settings, read at DrvStartDoc and
// again when the stream opens.
#include "job-controller.h"

#include "page-media.h"

#include <kemaro/drvcore/setting-values.h>

#include <cstring>

namespace {

// Capability bits and masks of the model.
constexpr DWORD kCapInsertedSheets = MODEL_CAPABILITY_BIT(38);
constexpr DWORD kCapBookletHeaderAtEnd = 0x4000000;
constexpr DWORD kCapDriverCollation = 0x10000;
constexpr DWORD kCapEoj = 0x40000;

LONGLONG Value(Pdev* pdev, WORD id) { return GetPdevEffective(pdev, id); }
// Only the value 1 counts as on; 0, 2 or anything else reads as off.
bool On(Pdev* pdev, WORD id) { return Value(pdev, id) == 1; }
WORD Word(Pdev* pdev, WORD id) { return static_cast<WORD>(GetPdevSettingShort(pdev, id)); }

// A missing string and an empty one both count as not set.
bool TextSet(Pdev* pdev, WORD id) {
  LPCWSTR text = GetPdevSettingString(pdev, id);
  return text && text[0];
}

}  // namespace

// JobOptionsRead writes fields such as stampInFront, imageShift and insertedEndSheet only when
// their setting is on and never clears them, so the zeroes from here are what "off" means.
int ResetJobOptions(JobOptions* options) {
  if (!options) return -1;
  std::memset(options, 0, sizeof *options);
  return 0;
}

int ResetLayoutRecord(LayoutRecord* layout) {
  if (!layout) return -1;
  std::memset(layout, 0, sizeof *layout);
  return 0;
}

int ResetJobStateBlock(JobState* state) {
  if (!state) return -1;
  std::memset(state, 0, sizeof *state);
  return 0;
}

// Values go straight into the caller's block as they are read, so an answer of -1 leaves it partly
// filled.
int JobOptionsRead(Pdev* pdev, JobOptions* o, DWORD level, const CapabilityFlags* flags) {
  if (!pdev || !o || !flags) return -1;
  auto capability = [flags](DWORD value) { return TestCapabilityFlag(flags, value) != FALSE; };

  o->level = level;
  OSVERSIONINFOW version{};
  // GetVersionExW fails unless the size is filled in first; on failure both version fields keep
  // what they held.
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version)) {
    o->osMajor = static_cast<WORD>(version.dwMajorVersion);
    o->osMinor = static_cast<WORD>(version.dwMinorVersion);
  }

  // Read before the colour mode, because setting value 3 below depends on it.
  o->automaticColor = On(pdev, 1289) ? 1 : 0;
  switch (Value(pdev, 270)) {
    case 0: o->colorMode = 0; break;
    case 1: o->colorMode = 1; break;
    case 2: o->colorMode = 2; break;
    case 3: o->colorMode = o->automaticColor ? 0 : 2; break;
    default: return -1;
  }
  // Tests the mode just derived, not the raw setting: value 3 with automatic colour became 0 and
  // qualifies, value 3 without it became 2 and does not.
  o->colorDetection = On(pdev, 1295) && Value(pdev, 5153) == 1 && o->colorMode == 0 ? 1 : 0;
  if (o->colorDetection) {
    // The low byte is the value and bits 8 to 11 must hold 0 or 1. 0x123 gives value 0x23 with the
    // flag set; 0x223 fails the job.
    const LONGLONG detection = Value(pdev, 5126);
    o->detectionValue = static_cast<WORD>(detection & 0xFF);
    const LONGLONG high = (detection >> 8) & 0xF;
    if (high != 0 && high != 1) return -1;
    o->detectionFlag = high != 0 ? 1 : 0;
  }

  switch (Value(pdev, 16)) {
    case 1: o->duplex = 1; break;
    case 2:
    case 3: o->duplex = 2; break;
    default: return -1;
  }
  const LONGLONG nup = Value(pdev, 295);
  if (nup != 1 && nup != 2 && nup != 4 && nup != 6 && nup != 8 && nup != 9 && nup != 16 && nup != 32) return -1;
  o->nup = static_cast<WORD>(nup);
  o->skipEmptyPages = On(pdev, 1334) ? 1 : 0;

  const LONGLONG layout = Value(pdev, 321);
  if (layout != 0 && layout != 1 && layout != 2) return -1;
  // Poster and booklet come from the same setting, so a job never has both.
  o->poster = layout == 1 ? 1 : 0;
  if (o->poster) {
    // The grid as columns | rows << 8, or (as the sample models list it)
    // the number of tiles a side.
    switch (Value(pdev, 296)) {
      case 0x202: case 2: o->posterColumns = o->posterRows = 2; break;
      case 0x303: case 3: o->posterColumns = o->posterRows = 3; break;
      case 0x404: case 4: o->posterColumns = o->posterRows = 4; break;
      default: return -1;
    }
    o->posterOverlap = On(pdev, 1285) ? 1 : 0;
  }
  o->booklet = layout == 2 ? 1 : 0;
  // Checked even when the layout is not a booklet, so an unlisted kind fails any job.
  const LONGLONG bookletKind = Value(pdev, 446);
  if (bookletKind < 0 || bookletKind > 2) return -1;
  o->bookletKind = static_cast<LONG>(bookletKind);
  if (bookletKind == 1) o->bookletValue = static_cast<WORD>(Value(pdev, 5158));
  if (bookletKind == 2) o->bookletValue = Word(pdev, 323);
  o->bookletHeaderAtEnd = capability(kCapBookletHeaderAtEnd) && bookletKind == 1 && On(pdev, 1328) ? 1 : 0;

  // A stamp needs both texts; setting 1288 then picks exactly one of front and behind.
  if (TextSet(pdev, 297) && TextSet(pdev, 299)) {
    if (On(pdev, 1288))
      o->stampInFront = 1;
    else
      o->stampBehind = 1;
  }
  o->stampValue = On(pdev, 1286) ? 1 : 0;
  o->stampScreened = On(pdev, 1287) ? 1 : 0;

  // A poster does not count as imposed, so it keeps the page size flag.
  const bool imposed = nup > 1 || o->booklet;
  o->outputFollowsDocument = !imposed && Value(pdev, 262) == 267 ? 1 : 0;
  o->pageSizeFlag = imposed ? 0 : 1;

  if (level >= 0x2000000) {
    o->jobCommentValues[0] = On(pdev, 1293) ? 1 : 0;
    o->jobCommentValues[1] = On(pdev, 1294) ? 1 : 0;
  } else {
    // All ones stands apart from 0 and 1, the off and on of higher levels.
    o->jobCommentValues[0] = o->jobCommentValues[1] = 0xFFFFFFFFu;
  }
  o->storeToFile = On(pdev, 336) ? 1 : 0;
  o->resetGraphicsPerPage = On(pdev, 339) ? 1 : 0;

  const bool insertedSheets = capability(kCapInsertedSheets);
  // With inserted sheets on, setting 332 is neither read nor checked. Otherwise its mode 2 drops
  // to 0 below level 0x1020000, while modes 0 and 1 pass at any level.
  if (insertedSheets && On(pdev, 404)) {
    o->firstPageSourceMode = On(pdev, 1340) ? 1 : 2;
  } else {
    const LONGLONG mode = Value(pdev, 332);
    if (mode < 0 || mode > 2) return -1;
    o->firstPageSourceMode = mode == 2 && level < 0x1020000 ? 0 : static_cast<LONG>(mode);
  }

  // Six switches from 1296 pair with six values from 351: for i = 2, switch 1298 admits value 353.
  // One switch on is enough to set imageShift, and a value whose switch is off becomes -1.
  for (WORD i = 0; i < 6; ++i) {
    if (On(pdev, static_cast<WORD>(1296 + i))) {
      o->imageShift = 1;
      o->imageShiftValues[i] = GetPdevSettingShort(pdev, static_cast<WORD>(351 + i));
    } else {
      o->imageShiftValues[i] = -1;
    }
  }
  o->layoutFlag = 1;
  o->nupOrders[0] = Word(pdev, 326);
  o->nupOrders[1] = Word(pdev, 344);
  o->edgeToEdge = On(pdev, 383) ? 1 : 0;
  o->marginTail = On(pdev, 387) ? 1 : 0;
  o->copies = Word(pdev, 12);
  o->collate = Value(pdev, 18) == 1 ? 1 : 0;
  // With setting 1341 on, both 4123 and 4099 must also be 0. Three collated copies on a capable
  // model give 1 with 1341 off, but 0 with 1341 on and 4123 at 5.
  o->driverCollation = o->copies != 1 && capability(kCapDriverCollation) &&
                               (!On(pdev, 1341) || (Value(pdev, 4123) == 0 && Value(pdev, 4099) == 0)) &&
                               o->collate
                           ? 1
                           : 0;
  o->forcedDriverCopies = On(pdev, 1312) ? 1 : 0;
  // The forced setting turns this on even for a single copy or an uncollated job.
  o->driverCopies = o->driverCollation || o->forcedDriverCopies ? 1 : 0;
  o->firstPageSource = insertedSheets && On(pdev, 404) ? Word(pdev, 407) : Word(pdev, 333);
  // Relies on storeToFile having been read above.
  o->orientationComment = Value(pdev, 5149) == 1 && !o->storeToFile ? 1 : 0;
  o->capability40000 = capability(kCapEoj) ? 1 : 0;
  o->value1320 = On(pdev, 1320) ? 1 : 0;
  const LONGLONG v334 = Value(pdev, 334);
  // Out of range falls back to 0 here instead of failing the job.
  o->value334 = v334 >= 1 && v334 <= 3 ? static_cast<LONG>(v334) : 0;
  // 0 is off; when on, 1 means setting 441 is zero and 2 that it is not.
  o->value1313 = On(pdev, 1313) ? (Value(pdev, 441) != 0 ? 2 : 1) : 0;
  if (insertedSheets && On(pdev, 405)) {
    o->insertedEndSheet = 1;
    o->insertedEndSource = Word(pdev, 408);
  }
  if (insertedSheets && On(pdev, 406)) {
    o->insertedSheets = 1;
    o->insertedSheetsSource = Word(pdev, 409);
    // The twenty numbers come from consecutive settings, 1834 to 1853.
    for (WORD i = 0; i < 20; ++i) o->insertedSheetNumbers[i] = Word(pdev, static_cast<WORD>(1834 + i));
  }
  return 0;
}
