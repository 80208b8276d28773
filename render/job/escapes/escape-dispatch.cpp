// DrvEscape's dispatcher, GDI's standard queries and the private escapes of
// the user-interface library.
#include "escapes.h"

#include "controller/job-controller.h"
#include "fax/fax-job.h"
#include "imposition/layout-geometry.h"
#include "paper-geometry.h"
#include "renderer-helpers.h"
#include "transform-tracker.h"

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/devmode-convert.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include <cstring>
#include <utility>

#include <kemaro/drvcore/locale-region.h>

namespace {

// Routes each DrvEscape call to its handler and turns the outcome into GDI's return value.
// EscapeDispatch first makes null buffers count as empty, answers support queries even without a
// valid Pdev, and then switches on the escape code. The handlers check sizes and contents before
// they change the Pdev or the EscapeStore that hangs from it, where annotation texts, application
// data and margins wait for other calls. In general 1 means done, -1 failed and 0 not handled. A
// lock bit, set and cleared by 0x5021, makes several of the changing escapes report success
// without doing anything.
constexpr LONG kFailed = -1;
// While this bit is set, 0x5005, 0x5007, 0x500B, 0x5023, 0x5024 and 0x5025 return 1 and leave the
// job as it is, once any null check placed before the lock test has passed.
constexpr WORD kSettingsLockBit = 0x10;

constexpr WORD kResolutionX = 20;
constexpr WORD kOrientation = 7;
constexpr WORD kNupLandscape = 294;
constexpr WORD kFirstPageOnly = 1286;
constexpr WORD kSkipBlankPages = 1334;
// First of six consecutive settings, one for each annotation item: item 0 is 351 and item 5 is
// 356. A value of -1 means the item is off.
constexpr WORD kAnnotationFirst = 351;
constexpr WORD kDriverVersion = 257;
constexpr WORD kLayoutSignature = 258;
constexpr WORD kDataBlockSize = 8202;
constexpr WORD kDataBlockSignature = 8203;
constexpr WORD kDataBlockVersion = 8204;
constexpr DWORD kCapabilityAuthentication = 0x2000000;
constexpr DWORD kCapabilityPaperRegion = 0x400000;
constexpr WORD kOutputPaperSetting = 383;
constexpr DWORD kDocumentNameChars = 260;

Pdev* PdevOf(SURFOBJ* surface) { return surface ? reinterpret_cast<Pdev*>(surface->dhpdev) : nullptr; }

DWORD& Flags(Pdev* pdev) { return pdev->jobState.jobFlags; }
bool Locked(Pdev* pdev) { return (pdev->jobOptions.optionWord & kSettingsLockBit) != 0; }

DWORD ReadDword(const BYTE* in) {
  DWORD value = 0;
  // Escape buffers carry no alignment promise, so words are copied out instead of being read
  // through a cast pointer. The size must be checked beforehand.
  std::memcpy(&value, in, sizeof value);
  return value;
}

WORD ReadWord(const BYTE* in) {
  WORD value = 0;
  std::memcpy(&value, in, sizeof value);
  return value;
}

void WriteDword(BYTE* out, DWORD value) { std::memcpy(out, &value, sizeof value); }

// A setting of a candidate buffer as a number, or false when it cannot be
// read.
bool ReadNumberSetting(PDEVMODEW devmode, LPVOID printerData, WORD id, DWORD* value) {
  SETTING_VALUE slot = 0;
  WORD type = 0;
  DWORD length = 0;
  if (DeviceDataGetValue(id, devmode, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return false;
  // Text and font values have no numeric form. On every false return the caller's value stays
  // unchanged.
  if (type == SETTING_TYPE_TEXT || type == SETTING_TYPE_LOGFONT) return false;
  *value = ReadTypedUInt(type, &slot);
  return true;
}

// A settings buffer handed in by 0x5005 is taken only when it is one of this
// driver's current layout: a 220-byte public part, the private part that
// makes 1,532 bytes, and the driver version and layout signature words.
bool IsCurrentSettingsBuffer(Pdev* pdev, const BYTE* in) {
  // The caller must have checked the full buffer length, because the copy below reads all of it.
  // The public header is tested first, so that the setting reader is given only a buffer of the
  // expected shape.
  DEVMODEW head{};
  std::memcpy(&head, in, sizeof head);
  if (head.dmSize != sizeof(DEVMODEW) || head.dmDriverExtra != PLAIN_DRIVER_EXTRA) return false;
  // The words are read from a copy, so that a failing read changes nothing.
  BYTE copy[FULL_SETTINGS_BUFFER_BYTES];
  std::memcpy(copy, in, sizeof copy);
  auto* devmode = reinterpret_cast<PDEVMODEW>(copy);
  DWORD version = 0, signature = 0;
  return ReadNumberSetting(devmode, pdev->printerData, kDriverVersion, &version) &&
         ReadNumberSetting(devmode, pdev->printerData, kLayoutSignature, &signature) &&
         version == CURRENT_DRIVER_VERSION && signature == CURRENT_LAYOUT_SIGNATURE;
}

// A printer data block of 0x500B: its size, version and signature words.
bool IsCurrentPrinterData(Pdev* pdev, const BYTE* in) {
  // Here the candidate is the printer data, read together with the Pdev's own DEVMODE;
  // IsCurrentSettingsBuffer pairs them the other way round. The input must hold
  // PRINTER_DATA_BLOCK_BYTES bytes.
  BYTE copy[PRINTER_DATA_BLOCK_BYTES];
  std::memcpy(copy, in, sizeof copy);
  DWORD size = 0, version = 0, signature = 0;
  return ReadNumberSetting(PdevDevmode(pdev), copy, kDataBlockSize, &size) &&
         ReadNumberSetting(PdevDevmode(pdev), copy, kDataBlockVersion, &version) &&
         ReadNumberSetting(PdevDevmode(pdev), copy, kDataBlockSignature, &signature) &&
         size == PRINTER_DATA_BLOCK_BYTES && version == CURRENT_DRIVER_VERSION &&
         signature == CURRENT_LAYOUT_SIGNATURE;
}

bool AnyAnnotationItem(Pdev* pdev) {
  for (WORD i = 0; i < 6; ++i)
    if (GetPdevSettingShort(pdev, static_cast<WORD>(kAnnotationFirst + i)) != -1) return true;
  return false;
}

FLOAT Dots(Pdev* pdev, LONG units) {
  // The setting is read as a SHORT, so the cast to WORD keeps a value above 32767 from becoming a
  // huge DWORD through sign extension.
  const DWORD dpi = static_cast<WORD>(GetPdevSettingShort(pdev, kResolutionX));
  // The conversion works on unsigned values, so the sign is taken off first and put back
  // afterwards; -300 units give exactly the negative of what 300 give.
  const DWORD magnitude = InternalUnitsToDots(static_cast<DWORD>(units < 0 ? -units : units), dpi);
  return units < 0 ? -static_cast<FLOAT>(magnitude) : static_cast<FLOAT>(magnitude);
}

LONG TenthsToUnits(LONG tenths) {
  // A tenth of a millimetre is 100 microns, so 25 tenths are converted as 2,500 microns. Margin
  // differences can be negative, hence the separate sign.
  const LONG magnitude = static_cast<LONG>(MicronsToInternalUnits(static_cast<DWORD>((tenths < 0 ? -tenths : tenths) * 100)));
  return tenths < 0 ? -magnitude : magnitude;
}

// ---- Private escapes ----------------------------------------------------------------------------------

LONG EscStampPlacement(Pdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out) {
  if (!out || outSize != sizeof(StampPlacement)) return kFailed;
  // Input that is missing or not four bytes long counts as 0, the question about the page in
  // progress. Any other value asks about a sheet face that the pages already ended have left
  // partly filled.
  const DWORD v = inSize == 4 && in ? ReadDword(in) : 0;
  StampPlacement placement{};
  const DWORD needed = JOB_DOCUMENT_STARTED | JOB_HEADER_WRITTEN | JOB_SHEET_SET_UP;
  // Before the document, header and sheet set-up are all done there is nothing to place, which is
  // a valid answer: an all-zero placement with result 1.
  if ((Flags(pdev) & needed) != needed) {
    std::memcpy(out, &placement, sizeof placement);
    return 1;
  }
  const DWORD n = pdev->jobOptions.nup;
  // Guards the remainders below against division by zero.
  if (n == 0) return kFailed;
  const DWORD pages = pdev->jobState.pagesEnded;
  const DWORD faces = pdev->jobState.facesOutput;
  DWORD pagesNow, facesNow, front, behind;
  if (v == 0) {
    // The page in progress is counted as well. With four pages per sheet and three ended, pagesNow
    // is 4 and the remainder 0: this page completes the face, so the front stamp is due with it.
    pagesNow = pages + 1;
    const DWORD r = pagesNow % n;
    facesNow = r == 0 ? faces + 1 : faces;
    behind = 1;
    front = r == 0;
  } else {
    pagesNow = pages;
    // With four pages per sheet and six ended, the remainder is 2, so the unfinished face still
    // needs its front stamp. After eight pages the remainder is 0 and nothing is due.
    const DWORD r = pages % n;
    facesNow = r != 0 ? faces + 1 : faces;
    behind = 0;
    front = r != 0;
  }
  const bool firstOnly = GetPdevEffective(pdev, kFirstPageOnly) == 1;
  // First-page-only counts differently on the two sides: the stamp behind compares document pages,
  // the stamp in front compares sheet faces. With four pages per sheet the first goes with page 1
  // and the second with the face that page 4 completes.
  if (behind && (!pdev->jobOptions.stampBehind || (firstOnly && pagesNow != 1))) behind = 0;
  // Must be worked out before the next step clears front: annotations follow the completion of a
  // face, not the option for a stamp in front.
  DWORD annotation = front ? (AnyAnnotationItem(pdev) ? 1 : 0) : 0;
  if (front && (!pdev->jobOptions.stampInFront || (firstOnly && facesNow != 1))) front = 0;
  // When blank pages are skipped and no page has begun, the current page may produce no output, so
  // nothing is placed on it.
  if (v == 0 && !(Flags(pdev) & JOB_PAGE_BEGUN) && GetPdevEffective(pdev, kSkipBlankPages) == 1)
    front = behind = annotation = 0;
  placement.front = front;
  placement.behind = behind;
  placement.annotation = annotation;

  // The behind area is the document paper's printable rectangle moved in by
  // the page margins; the front area the output paper's.
  const PaperGeometry& document = pdev->documentPaper;
  const PaperGeometry& output = pdev->outputPaper;
  LONG back[4] = {static_cast<LONG>(document.left), static_cast<LONG>(document.top),
                  static_cast<LONG>(document.right), static_cast<LONG>(document.bottom)};
  if (behind) {
    const LogicalPage& page = pdev->layout.page;
    const LONG x = page.xOffset, y = page.yOffset;
    LONG d[4];
    // On landscape paper the margins move round by a quarter turn: the left edge takes the bottom
    // margin, the top edge the left one, the right edge the top one and the bottom edge the right
    // one. The vertical margins lose the y offset and the horizontal ones the x offset in both
    // cases.
    if (document.landscape) {
      d[0] = page.bottom - y;
      d[1] = page.left - x;
      d[2] = page.top - y;
      d[3] = page.right - x;
    } else {
      d[0] = page.left - x;
      d[1] = page.top - y;
      d[2] = page.right - x;
      d[3] = page.bottom - y;
    }
    // The left and top edges grow and the right and bottom edges shrink, so a positive difference
    // moves each side inwards and a negative one outwards.
    back[0] += TenthsToUnits(d[0]);
    back[1] += TenthsToUnits(d[1]);
    back[2] -= TenthsToUnits(d[2]);
    back[3] -= TenthsToUnits(d[3]);
  }
  // Both areas are filled in even when no stamp is due; the behind area then lacks the margin
  // correction.
  for (int i = 0; i < 4; ++i) placement.behindArea[i] = Dots(pdev, back[i]);
  placement.frontArea[0] = Dots(pdev, static_cast<LONG>(output.left));
  placement.frontArea[1] = Dots(pdev, static_cast<LONG>(output.top));
  placement.frontArea[2] = Dots(pdev, static_cast<LONG>(output.right));
  placement.frontArea[3] = Dots(pdev, static_cast<LONG>(output.bottom));
  // For a turned sheet the axes trade places: an area of 10, 20, 300, 400 becomes 20, 10, 400,
  // 300.
  if (IsSheetTurned(pdev)) {
    std::swap(placement.frontArea[0], placement.frontArea[1]);
    std::swap(placement.frontArea[2], placement.frontArea[3]);
  }
  std::memcpy(out, &placement, sizeof placement);
  return 1;
}

LONG EscSetDrawingOffset(Pdev* pdev, ULONG inSize, const BYTE* in) {
  // Input of any other size is ignored and reported as done.
  if (inSize != 8 || !in) return 1;
  LONG x = 0, y = 0;
  std::memcpy(&x, in, sizeof x);
  std::memcpy(&y, in + 4, sizeof y);
  // Failures are collected instead of returned at once, so the later steps still run after an
  // earlier one has failed.
  int failure = 0;
  // An open image has to be closed before the transform changes. A page is then begun if there is
  // none, since the overlay needs a sheet to be drawn on.
  if (EscapeFinishOpenImage(pdev) != 0) failure = -1;
  if (!(Flags(pdev) & JOB_PAGE_BEGUN) && JobStartPage(pdev) != 0) failure = -1;
  auto* tracker = static_cast<TransformTracker*>(pdev->transformTracker);
  if (!tracker) return kFailed;
  // The overlay is drawn on the sheet of the current face, moved by the
  // offset.
  PageTransform transform{};
  // The new transform is applied only when it could be computed. The pending page clip comes after
  // this step, so that it is set under the transform now in force.
  if (OverlayTransform(pdev, x, y, &transform) != 0 || ApplyTransformIfChanged(tracker, &transform) != 0)
    failure = -1;
  if (ClipToPageIfPending(tracker) != 0) failure = -1;
  return failure == 0 ? 1 : kFailed;
}

LONG EscGetAnnotation(Pdev* pdev, ULONG outSize, BYTE* out) {
  if (!out || outSize != sizeof(AnnotationBlock)) return kFailed;
  AnnotationBlock block{};
  EscapeStore* store = PdevEscapeStore(pdev, false);
  // Without a stored annotation the caller gets a zeroed block along with the failure result, so
  // its buffer is defined either way.
  if (!store || !store->annotationStore) {
    std::memcpy(out, &block, sizeof block);
    return kFailed;
  }
  block.on = AnyAnnotationItem(pdev) ? 1 : 0;
  for (WORD i = 0; i < 6; ++i) block.positions[i] = GetPdevSettingShort(pdev, static_cast<WORD>(kAnnotationFirst + i));
  // Copies a text only if its item is switched on and a block has been stored; otherwise the field
  // keeps the zeros of the initial block.
  auto item = [&](int index, void* field, const BYTE* source, size_t bytes) {
    if (block.positions[index] == -1 || !source) return;
    std::memcpy(field, source, bytes);
  };
  item(0, block.userText, store->userText, ANNOTATION_USER_BYTES);
  item(1, block.userHostText, store->userHostText, ANNOTATION_USER_HOST_BYTES);
  // The name comes from the job options, which 0x5023 can change, not from the name that
  // EscSetAnnotation stored.
  if (block.positions[2] != -1)
    std::memcpy(block.documentName, pdev->jobOptions.documentName, kDocumentNameChars * sizeof(WCHAR));
  // The face in progress: after three faces have been output this is 4. It is filled in whether or
  // not item 3 is on.
  block.pageNumber = static_cast<WORD>(pdev->jobState.facesOutput + 1);
  item(4, block.dateText, store->dateText, ANNOTATION_DATE_BYTES);
  item(5, block.timeText, store->timeText, ANNOTATION_TIME_BYTES);
  // Every text ends inside its field, whatever the sender stored.
  block.userText[63] = block.userHostText[31] = block.documentName[260] = 0;
  block.dateText[10] = block.timeText[5] = 0;
  std::memcpy(out, &block, sizeof block);
  return 1;
}

// Stores one annotation text in its block (created when missing); the block
// always ends in a zero character.
bool StoreAnnotationText(BYTE*& block, const void* source, size_t bytes) {
  // An existing block is reused without a size check, so every call for a given block must pass
  // the same byte count. False means that the allocation failed.
  if (!block) block = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes));
  if (!block) return false;
  std::memcpy(block, source, bytes);
  // Two bytes, because the texts are wide characters and the terminator fills one of them.
  block[bytes - 1] = block[bytes - 2] = 0;
  return true;
}

LPCWSTR SettingText(Pdev* pdev, WORD id) { return GetPdevSettingString(pdev, id); }

// Item 2 comes from the print-time authentication settings when they name
// a user, else from the block.
void UserHostSource(Pdev* pdev, const AnnotationBlock& block, WCHAR out[32]) {
  auto setting = [&](WORD id) { return GetPdevEffective(pdev, id); };
  LPCWSTR text = nullptr;
  bool fromBlock = false;
  // With the capability, settings 5165 or 5164 equal to 1 select text 5174 first, and 5178 or 5127
  // must be exactly 7 to select the user text. Without it, any non-zero value of 5178 or 5127 is
  // enough. Setting 5163 decides which of each pair is consulted.
  if (ModelHasCapability(pdev->modelStream, kCapabilityAuthentication)) {
    if (setting(5163) != 0) {
      if (setting(5165) == 1) text = SettingText(pdev, 5174);
      else if (setting(5178) == 7) text = SettingText(pdev, 5150);
      else fromBlock = true;
    } else {
      if (setting(5164) == 1) text = SettingText(pdev, 5174);
      else if (setting(5127) == 7) text = SettingText(pdev, 5121);
      else fromBlock = true;
    }
  } else if (setting(5163) != 0) {
    if (setting(5178) != 0) text = SettingText(pdev, 5150);
    else fromBlock = true;
  } else if (setting(5127) != 0) {
    text = SettingText(pdev, 5121);
  } else {
    fromBlock = true;
  }
  // Cleared first, so a selected setting without text yields an empty string. EscSetAnnotation
  // then stores nothing for this item and does not fall back to the block.
  std::memset(out, 0, 32 * sizeof(WCHAR));
  // This copy takes all 32 characters as they come; StoreAnnotationText puts the terminator in
  // place afterwards.
  if (fromBlock) std::memcpy(out, block.userHostText, 32 * sizeof(WCHAR));
  else if (text) CopyWideBounded(out, text, 32);
}

LONG EscSetAnnotation(Pdev* pdev, ULONG inSize, const BYTE* in) {
  if (!in) return kFailed;
  // The lock is tested before the size, so a locked job accepts a block of any size and ignores
  // it.
  if (Locked(pdev)) return 1;
  if (inSize != sizeof(AnnotationBlock)) return kFailed;
  EscapeStore* store = PdevEscapeStore(pdev, true);
  if (!store) return kFailed;
  // This mark is what EscGetAnnotation looks for; it stays set even if storing a text fails below.
  store->annotationStore = TRUE;
  AnnotationBlock block;
  std::memcpy(&block, in, sizeof block);
  bool ok = true;
  // An empty text leaves the one stored earlier in place. The &= form still evaluates the later
  // calls after a failure, so one failed allocation does not stop the other texts.
  if (block.userText[0]) ok &= StoreAnnotationText(store->userText, block.userText, ANNOTATION_USER_BYTES);
  WCHAR userHost[32];
  UserHostSource(pdev, block, userHost);
  if (userHost[0]) ok &= StoreAnnotationText(store->userHostText, userHost, ANNOTATION_USER_HOST_BYTES);
  if (block.documentName[0])
    ok &= StoreAnnotationText(store->documentName, block.documentName, ANNOTATION_DOCUMENT_BYTES);
  if (block.dateText[0]) ok &= StoreAnnotationText(store->dateText, block.dateText, ANNOTATION_DATE_BYTES);
  if (block.timeText[0]) ok &= StoreAnnotationText(store->timeText, block.timeText, ANNOTATION_TIME_BYTES);
  return ok ? 1 : kFailed;
}

// One entry of a job header table: its length within the entry, the UEL
// first, then nothing but lines that begin with "@" and end in a line feed,
// the last of them ENTER LANGUAGE,
// and the booklet attribute's place inside it.
bool IsPjlHeaderEntry(const BYTE* entry, DWORD entrySize, DWORD bookletOffset) {
  // The caller guarantees an entry size of at least 4; a smaller one would make the subtraction
  // below wrap round.
  LONG length = 0;
  std::memcpy(&length, entry, sizeof length);
  if (length < 0 || static_cast<DWORD>(length) > entrySize - 4) return false;
  static constexpr char kUel[] = "\x1b%-12345X";
  constexpr DWORD kUelLength = sizeof kUel - 1;
  const BYTE* bytes = entry + 4;
  const DWORD n = static_cast<DWORD>(length);
  if (n < kUelLength || std::memcmp(bytes, kUel, kUelLength) != 0) return false;
  // The 30 bytes from the booklet offset must lie within the text. The sum is formed in 64 bits,
  // since an offset near 0xFFFFFFFF would wrap to a small number in 32.
  if (static_cast<ULONGLONG>(bookletOffset) + 30 > n) return false;
  DWORD position = kUelLength;
  if (position == n) return false;
  // The last line must switch the printer's language: without it the
  // printer would read the page description as PJL.
  static constexpr char kEnter[] = "@PJL ENTER LANGUAGE";
  constexpr DWORD kEnterLength = sizeof kEnter - 1;
  bool entersLanguage = false;
  while (position < n) {
    if (bytes[position] != '@') return false;
    // Overwritten for every line, so after the loop it tells about the last line alone; an ENTER
    // LANGUAGE line followed by another command does not pass.
    entersLanguage = n - position >= kEnterLength && std::memcmp(bytes + position, kEnter, kEnterLength) == 0;
    while (position < n && bytes[position] != '\n') {
      const BYTE c = bytes[position];
      // Control characters other than carriage return and tab are refused. That also rules out a
      // second UEL, which begins with 0x1B.
      if (c < 0x20 && c != '\r' && c != '\t') return false;
      // A carriage return is accepted only directly before the line feed that ends the line.
      if (c == '\r' && (position + 1 >= n || bytes[position + 1] != '\n')) return false;
      ++position;
    }
    if (position == n) return false;  // a last line without its line feed
    ++position;
  }
  return entersLanguage;
}

LONG EscSetJobHeaderTable(Pdev* pdev, ULONG inSize, const BYTE* in) {
  if (Locked(pdev)) return 1;
  if (!in || inSize < sizeof(JobHeaderTableInput)) return kFailed;
  JobHeaderTableInput head;
  std::memcpy(&head, in, sizeof head);
  // Exactly 16 + count x (entry size + 4) bytes, computed without overflow.
  if (head.entrySize < 4) return kFailed;
  const ULONGLONG perEntry = static_cast<ULONGLONG>(head.entrySize) + 4;
  const ULONGLONG body = static_cast<ULONGLONG>(head.count) * perEntry;
  if (body > 0xFFFFFFFFull - sizeof head || sizeof head + body != inSize) return kFailed;
  const BYTE* entries = in + sizeof head;
  // The booklet offsets follow the last entry, one DWORD for each. With two entries of 100 bytes
  // the entries start at byte 16, the offsets at byte 216, and the input is 224 bytes long.
  const BYTE* values = entries + static_cast<size_t>(head.count) * head.entrySize;
  for (DWORD i = 0; i < head.count; ++i) {
    if (!IsPjlHeaderEntry(entries + static_cast<size_t>(i) * head.entrySize, head.entrySize,
                          ReadDword(values + static_cast<size_t>(i) * 4)))
      return kFailed;
  }
  // Header, entries and offsets share a single allocation, so one GlobalFree releases the whole
  // table and the inner pointers must not be freed separately.
  const size_t total = sizeof(JobHeaderTable) + static_cast<size_t>(body);
  auto* table = static_cast<JobHeaderTable*>(GlobalAlloc(GPTR, total));
  if (!table) return kFailed;
  table->count = head.count;
  table->entrySize = head.entrySize;
  table->entries = reinterpret_cast<BYTE*>(table + 1);
  table->values = table->entries + static_cast<size_t>(head.count) * head.entrySize;
  // Entries and offsets lie next to each other in the input in the same order, so one copy fills
  // both parts.
  std::memcpy(table->entries, entries, static_cast<size_t>(body));
  // The old table is given up only once the new one is complete; every failure above leaves it in
  // force. A count of zero installs an empty table.
  if (pdev->jobHeaderTable) GlobalFree(pdev->jobHeaderTable);
  pdev->jobHeaderTable = table;
  return 1;
}

LONG EscSetPaperRegion(Pdev* pdev, ULONG inSize, const BYTE* in) {
  if (!in || inSize < 1) return kFailed;
  const BYTE region = in[0];
  const DWORD capabilities = DddReadItemValue(pdev->modelStream, DDD_TABLE_CAPABILITIES, 4, 0);
  // Has to be read before SetPaperRegion, or the comparison below would see the new region.
  const WORD before = (capabilities & kCapabilityPaperRegion) ? RendererPaperRegion() : GetPaperRegion(0);
  SetPaperRegion(region);
  // Only a substituted output paper depends on the region's default. A paper that was really
  // selected, or an unchanged region, needs no new geometry.
  if (pdev->outputPaper.substituted && before != region) {
    DddPaperRecord* record = nullptr;
    if (FindDefaultPaperRecord(pdev->modelStream, pdev->partnerStream, &record) != PAPER_FOUND || !record)
      return kFailed;
    // Released after the new record has been found, so a missing record leaves the old geometry
    // usable.
    ReleasePaperGeometry(&pdev->outputPaper);
    const BOOL edgeToEdge = GetPdevEffective(pdev, kOutputPaperSetting) == 1;
    if (!SetGeometryFromPaperRecord(record, &pdev->outputPaper, edgeToEdge)) return kFailed;
    // Marks the new geometry as substituted too, so that the next change of region replaces it
    // again.
    pdev->outputPaper.substituted = 1;
  }
  return 1;
}

// Keeps a copy of the input in `block` (the old one freed first).
LONG KeepCopy(BYTE*& block, DWORD* length, ULONG inSize, const BYTE* in) {
  // The old copy goes first, so it is lost even when the allocation below fails. Empty input is
  // the way to clear a block and succeeds.
  if (block) GlobalFree(block);
  block = nullptr;
  if (length) *length = 0;
  if (inSize == 0) return 1;
  if (!in) return kFailed;
  block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, inSize));
  if (!block) return kFailed;
  std::memcpy(block, in, inSize);
  if (length) *length = inSize;
  return 1;
}

LONG SetCopyCount(Pdev* pdev, ULONG inSize, const BYTE* in, ULONG outSize, BYTE* out) {
  if (!in || inSize < 4) return kFailed;
  DWORD copies = ReadDword(in);
  const DWORD maximum = DddReadItemValue(pdev->modelStream, DDD_TABLE_MAX_COPIES, 2, 0);
  // A table value of 0 leaves the current count alone and ignores the request. With a maximum of
  // 99, a request for 150 gives 99, and a request for 0 is raised to 1 by the next step.
  if (maximum != 0) pdev->copies = copies < maximum ? copies : maximum;
  if (pdev->copies == 0) pdev->copies = 1;
  if (out && outSize >= 4) WriteDword(out, pdev->copies);
  return 1;
}

LONG QueryAnswer(Pdev* pdev, WORD code) {
  // The dispatcher calls this before its own validity test, so the Pdev may be invalid here; the
  // application escapes then answer -1 instead of reading its state.
  const bool valid = IsValidPdev(pdev);
  auto enabled = [&]() -> LONG { return valid ? (pdev->escapeState.enabled ? 1 : 0) : -1; };
  switch (code) {
    case ESC_SETCOPYCOUNT:
      return 999;
    case ESC_GETTECHNOLOGY:
      return 0x1071;
    case ESC_APP_IDENTIFY:
      return 1;
    case ESC_APP_JPEG:
    case ESC_APP_COLOR_MODE:
    case ESC_APP_DUPLEX_NUP:
    case ESC_APP_DATA:
      return enabled();
    case 0x5100:
      return 1;
    default:
      break;
  }
  // These ranges mirror the private cases of the dispatcher, leaving gaps such as 0x5022, 0x5026
  // and 0x5027. A new private escape has to be added in both places, or callers that ask first
  // will be told it is missing.
  if ((code >= 0x5001 && code <= 0x500B) || code == 0x5010 || code == 0x5020 || code == 0x5021 ||
      (code >= 0x5023 && code <= 0x5025) || (code >= 0x5028 && code <= 0x5030))
    return 1;
  return 0;
}

}  // namespace

ULONG EscapeDispatch(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID input, ULONG outSize, PVOID output) {
  if (!surface) return static_cast<ULONG>(kFailed);
  Pdev* pdev = PdevOf(surface);
  const auto* in = static_cast<const BYTE*>(input);
  auto* out = static_cast<BYTE*>(output);
  // A null pointer with a non-zero size is treated as empty, so the handlers' size tests also
  // protect them from the null pointer.
  if (!in) inSize = 0;
  if (!out) outSize = 0;
  // Answered before the Pdev is checked, so support can be asked about even when the Pdev is not
  // valid.
  if (escape == ESC_QUERYESCSUPPORT) {
    if (inSize < 2) return static_cast<ULONG>(kFailed);
    return static_cast<ULONG>(QueryAnswer(pdev, ReadWord(in)));
  }
  if (!IsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LONG result = 0;
  // Only the low word selects the handler; the high word is ignored.
  switch (escape & 0xFFFFu) {
    case ESC_SETCOPYCOUNT:
      result = SetCopyCount(pdev, inSize, in, outSize, out);
      break;
    case ESC_GETTECHNOLOGY:
      if (!in) return 0;
      // Five bytes are needed, four letters and the terminator, so a buffer of exactly four is
      // refused.
      if (outSize > 4) {
        std::memcpy(out, "PCL6", 5);
        result = 1;
      } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        result = 0;
      }
      break;
    case ESC_APP_IDENTIFY:
      result = EscIdentify(pdev, inSize, in, outSize, out);
      break;
    case ESC_APP_JPEG:
      result = EscJpegPassThrough(pdev, inSize, in);
      break;
    case ESC_APP_COLOR_MODE:
      result = EscColorModeOverride(pdev, inSize, in);
      break;
    case ESC_APP_DUPLEX_NUP:
      result = EscDuplexNupOverride(pdev, inSize, in, outSize, out);
      break;
    case ESC_APP_DATA:
      result = EscStoreAppData(pdev, inSize, in);
      break;
    case 0x5001:
      result = EscStampPlacement(pdev, inSize, in, outSize, out);
      break;
    case 0x5002:
      if (!out || outSize != SettingsBufferSize(SETTINGS_KIND_FULL)) return static_cast<ULONG>(kFailed);
      std::memcpy(out, pdev->settings, FULL_SETTINGS_BUFFER_BYTES);
      result = 1;
      break;
    case 0x5003:
    case 0x5008: {
      const bool stamp = (escape & 0xFFFFu) == 0x5003;
      // The current state is written before the new one is set, so a call with both buffers
      // returns the previous mode and changes it in one step.
      if (out && outSize == 4)
        WriteDword(out, stamp ? (IsStampDrawing(pdev) ? 1 : 0) : pdev->jobState.annotationPass);
      result = 1;
      if (in && inSize == 4) {
        // 1 switches the mode on, and any other value switches it off. The other overlay mode is
        // passed as FALSE in both cases.
        const bool on = ReadDword(in) == 1;
        const int set = stamp ? SetOverlayDrawingMode(pdev, on, FALSE) : SetOverlayDrawingMode(pdev, FALSE, on);
        if (set != 0) result = kFailed;
      }
      break;
    }
    case 0x5004:
      result = EscSetDrawingOffset(pdev, inSize, in);
      break;
    case 0x5005:
      if (Locked(pdev)) return 1;
      if (!in || inSize != FULL_SETTINGS_BUFFER_BYTES || !IsCurrentSettingsBuffer(pdev, in))
        return static_cast<ULONG>(kFailed);
      // Reached only after the size and version checks, so a refused buffer leaves the settings as
      // they were.
      std::memcpy(pdev->settings, in, FULL_SETTINGS_BUFFER_BYTES);
      result = 1;
      break;
    case 0x5006:
      result = EscGetAnnotation(pdev, outSize, out);
      break;
    case 0x5007:
      result = EscSetAnnotation(pdev, inSize, in);
      break;
    case 0x5009:
      if (!out || outSize < 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      WriteDword(out, ModelJobControlKind(pdev->modelStream) == 2 ? 1 : 0);
      result = 1;
      break;
    case 0x500A:
      if (!out || outSize < 4) return static_cast<ULONG>(kFailed);
      WriteDword(out, pdev->jobState.facesOutput);
      result = 1;
      break;
    case 0x500B:
      if (Locked(pdev)) return 1;
      if (!in || inSize != PRINTER_DATA_BLOCK_BYTES || !IsCurrentPrinterData(pdev, in))
        return static_cast<ULONG>(kFailed);
      std::memcpy(pdev->printerData, in, PRINTER_DATA_BLOCK_BYTES);
      result = 1;
      break;
    case 0x5010: {
      if (!in || inSize != 10) return static_cast<ULONG>(kFailed);
      EscapeStore* store = PdevEscapeStore(pdev, true);
      if (!store) return static_cast<ULONG>(kFailed);
      // The margins arrive as five 16-bit words. The casts to WORD keep the bit patterns, so -1 is
      // stored as 0xFFFF.
      SHORT values[5];
      std::memcpy(values, in, sizeof values);
      store->pageMargins = MarginTail{static_cast<WORD>(values[0]), static_cast<WORD>(values[1]),
                                      static_cast<WORD>(values[2]), static_cast<WORD>(values[3]),
                                      static_cast<WORD>(values[4])};
      store->hasPageMargins = TRUE;
      result = 1;
      break;
    }
    case 0x5020:
      // This mark changes what 0x502A answers.
      pdev->jobStartMarker = 1;
      result = 1;
      break;
    case 0x5021: {
      if (!in || inSize < 2) return static_cast<ULONG>(kFailed);
      const WORD value = ReadWord(in);
      if (value == 0) {
        const bool started = (Flags(pdev) & JOB_DOCUMENT_STARTED) != 0;
        // Between the start of the document and the writing of its header, the request to lock has
        // no effect, yet the answer is still 1. Values other than 0 and 1 change nothing either.
        if (!started || IsJobHeaderWritten(pdev)) pdev->jobOptions.optionWord |= kSettingsLockBit;
      } else if (value == 1) {
        pdev->jobOptions.optionWord &= static_cast<WORD>(~kSettingsLockBit);
      }
      result = 1;
      break;
    }
    case 0x5023: {
      if (Locked(pdev)) return 1;
      if (!in || inSize < 2) return static_cast<ULONG>(kFailed);
      // At most 260 characters, and never more than the input holds.
      const DWORD available = inSize / 2;
      const DWORD limit = available < kDocumentNameChars ? available : kDocumentNameChars;
      WCHAR* name = pdev->jobOptions.documentName;
      DWORD i = 0;
      for (; i < limit; ++i) {
        WCHAR c;
        std::memcpy(&c, in + i * 2, sizeof c);
        if (c == 0) break;
        name[i] = c;
      }
      // The field holds 260 characters; the last one is its terminator.
      if (i >= kDocumentNameChars) i = kDocumentNameChars - 1;
      // Clears the rest of the field, so nothing of a longer earlier name remains. A name of 260
      // characters loses its last one to the terminator, leaving 259.
      std::memset(name + i, 0, (kDocumentNameChars - i) * sizeof(WCHAR));
      result = 1;
      break;
    }
    case 0x5024:
      if (!in) return 0;
      if (Locked(pdev)) return 1;
      result = FaxLoadDestinations(pdev, inSize, in) == 0 ? 1 : kFailed;
      break;
    case 0x5025:
      result = EscSetJobHeaderTable(pdev, inSize, in);
      break;
    case 0x5028: {
      if (!out || outSize != sizeof(EscapeOverrideState)) return static_cast<ULONG>(kFailed);
      // Together with 0x5029 this lets a caller save the override state and put it back. Index 6
      // is the colour mode word, and the casts between WORD and SHORT carry -1 through unchanged.
      EscapeOverrideState state{};
      state.enabled = pdev->escapeState.enabled;
      state.colorOverride = pdev->escapeState.colorOverride;
      state.colorMode = static_cast<WORD>(pdev->escapeState.overrides[6]);
      std::memcpy(out, &state, sizeof state);
      result = 1;
      break;
    }
    case 0x5029: {
      if (!in || inSize != sizeof(EscapeOverrideState)) return static_cast<ULONG>(kFailed);
      EscapeOverrideState state;
      std::memcpy(&state, in, sizeof state);
      pdev->escapeState.enabled = state.enabled;
      pdev->escapeState.colorOverride = state.colorOverride;
      pdev->escapeState.overrides[6] = static_cast<SHORT>(state.colorMode);
      result = 1;
      break;
    }
    case 0x502A: {
      if (!out || outSize != 4) return static_cast<ULONG>(kFailed);
      const bool started = (pdev->ddiFlags & DDI_DOCUMENT_STARTED) != 0;
      // With the mark from 0x5020 set, the value is 1 while the document has not started, and the
      // call succeeds either way. Without the mark the value is 1 once it has started, and the
      // call fails before that.
      if (pdev->jobStartMarker) {
        WriteDword(out, started ? 0 : 1);
        result = 1;
      } else {
        WriteDword(out, started ? 1 : 0);
        result = started ? 1 : kFailed;
      }
      break;
    }
    case 0x502B:
      if (!in || inSize != 4) return static_cast<ULONG>(kFailed);
      pdev->jobOptions.storeToFileControl = static_cast<LONG>(ReadDword(in));
      result = 1;
      break;
    case 0x502C: {
      if (!in || inSize != 2112) return static_cast<ULONG>(kFailed);
      EscapeStore* store = PdevEscapeStore(pdev, true);
      if (!store) return static_cast<ULONG>(kFailed);
      // The size is fixed at 2112 bytes, so no length is kept with the copy.
      result = KeepCopy(store->block502C, nullptr, inSize, in);
      break;
    }
    case 0x502D: {
      EscapeStore* store = PdevEscapeStore(pdev, true);
      if (!store) return static_cast<ULONG>(kFailed);
      // Fills the same block as the application data escape, but the whole input is data, with no
      // length word in front. Empty input clears the block.
      result = KeepCopy(store->appData, &store->appDataLength, inSize, in);
      break;
    }
    case 0x502E: {
      if (!in || inSize != 2) return static_cast<ULONG>(kFailed);
      EscapeStore* store = PdevEscapeStore(pdev, false);
      const DWORD length = store ? store->appDataLength : 0;
      const WORD selector = ReadWord(in);
      // Meant to be called twice: selector 0 returns the length, then selector 1 the data into a
      // buffer of exactly that size. With nothing stored, selector 0 gives 0 and selector 1 fails.
      if (selector == 0 && out && outSize == 4) {
        WriteDword(out, length);
        result = 1;
      } else if (selector == 1 && out && outSize == length && store && store->appData) {
        std::memcpy(out, store->appData, length);
        result = 1;
      } else {
        result = kFailed;
      }
      break;
    }
    case 0x502F: {
      EscapeStore* store = PdevEscapeStore(pdev, true);
      if (!store) return static_cast<ULONG>(kFailed);
      result = KeepCopy(store->block502F, &store->block502FLength, inSize, in);
      break;
    }
    case 0x5030: {
      if (!in || inSize != 8) return static_cast<ULONG>(kFailed);
      EscapeStore* store = PdevEscapeStore(pdev, true);
      if (!store) return static_cast<ULONG>(kFailed);
      // The eight bytes are kept uninterpreted, and a later call replaces them.
      std::memcpy(store->value5030, in, 8);
      result = 1;
      break;
    }
    case 0x5100:
      result = EscSetPaperRegion(pdev, inSize, in);
      break;
    default:
      // An unknown escape returns 0 rather than -1, which tells the caller that it is not
      // supported.
      result = 0;
      break;
  }
  // GDI takes an unsigned value, so a failure of -1 leaves here as 0xFFFFFFFF.
  return static_cast<ULONG>(result);
}
