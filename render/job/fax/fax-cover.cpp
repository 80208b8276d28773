// The cover page of direct fax jobs and the broadcast of one raw job per
// destination.
#include "fax-cover.h"

#include "controller/job-controller.h"
#include "fax-job.h"
#include "framing/stream-framing.h"
#include "imposition/layout-geometry.h"
#include "imposition/page-replay.h"
#include "output/output-channel.h"
#include "page-media.h"
#include "renderer-helpers.h"
#include "text/device-fonts.h"
#include "transform-tracker.h"

#include <kemaro/drvcore/ddd-file.h>
#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/setting-values.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Builds the cover page of a fax from job settings, one destination's record and the fixed row
// tables, and sends one raw job per destination. FaxSendPerDestination drives a broadcast: for
// each destination it builds the record, writes the cover page if one is chosen, then replays the
// document. FaxWriteCoverPage swaps an A4 layout into pdev->layout for the length of the page and
// puts the job's own back. The text goes from settings to FaxCoverItem list to binary records, and
// is written only once the whole buffer has been built. Positions are tenths of a millimetre and
// sizes tenths of a point until FaxBuildCoverRecords turns them into dots.
constexpr WORD kVariant = 1804, kTitle = 1805, kCommonFlag = 379, kCommonText = 1806, kMarkChoice = 1807,
               kReplyChoice = 1808, kPrefixNumber = 1809, kSenderName = 1820, kSenderAddress = 1821,
               kSenderPhone = 1822, kSenderFax = 1823, kDocumentPath = 1830, kDialBits = 4111,
               kFirstPrefix = 5141, kFirstFlag = 5142, kSecondPrefix = 5143, kSecondFlag = 5144,
               kNoPrefixFlag = 5145, kResolutionX = 20, kResolutionY = 21;
constexpr WORD kFontTable = 27, kCoverFileTable = 28, kA4 = 9, kPaperKind = 10, kFontKind = 11;
constexpr DWORD kCopyBlock = 16384, kReadChunk = 512;

// Rows: kind, string a / b, style, centred, baseline, size, x a / b, y, width, lines, spacing, variant a only.
constexpr FaxCoverRow kTitleRows[] = {
    {1, 1774, 1775, 1, 1, 0, 100, 1750, 1750, 518, 0, 1, 0, 0},
    {0, 0, 0, 1, 1, 0, 100, 1397, 1715, 518, 0, 1, 0, 0},
    {11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
// A row of kind 11 ends each table, as FaxCoverTextList has no other stop. The width counts ANSI
// bytes and matters only where lines is above 1: the kind 4 row wraps at 40 bytes into at most 2
// lines, at y 762 and 802, while the width of a one-line row has no effect.
constexpr FaxCoverRow kRecipientRows[] = {
    {1, 1776, 1777, 1, 0, 0, 110, 350, 350, 680, 0, 1, 0, 0},
    {2, 0, 0, 1, 0, 0, 145, 680, 680, 669, 40, 1, 0, 0},
    {3, 0, 0, 1, 0, 0, 120, 1708, 1708, 676, 0, 1, 0, 1},
    {4, 0, 0, 1, 0, 0, 90, 680, 680, 762, 40, 2, 40, 0},
    {5, 0, 0, 1, 1, 0, 90, 1750, 1750, 762, 0, 1, 0, 1},
    {7, 1778, 1779, 1, 0, 0, 90, 350, 350, 870, 0, 1, 0, 0},
    {8, 0, 0, 1, 0, 0, 120, 680, 680, 864, 100, 1, 0, 0},
    {11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr FaxCoverRow kSenderRows[] = {
    {1, 1780, 1781, 1, 0, 0, 110, 350, 350, 1021, 0, 1, 0, 0},
    {2, 0, 0, 1, 0, 0, 145, 680, 680, 1010, 40, 1, 0, 0},
    {4, 0, 0, 1, 0, 0, 90, 680, 680, 1101, 40, 5, 40, 0},
    {1, 1782, 1783, 1, 0, 0, 90, 350, 350, 1335, 0, 1, 0, 0},
    {6, 0, 0, 1, 0, 0, 140, 680, 680, 1323, 30, 1, 0, 0},
    {1, 1784, 1785, 1, 0, 0, 90, 350, 350, 1418, 0, 1, 0, 0},
    {8, 0, 0, 1, 0, 0, 140, 680, 680, 1406, 30, 1, 0, 0},
    {11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr FaxCoverRow kMessageRows[] = {
    {1, 1786, 1787, 1, 0, 0, 100, 350, 350, 1650, 0, 1, 0, 0},
    {9, 0, 0, 1, 0, 0, 130, 680, 680, 1640, 40, 1, 0, 0},
    {1, 1788, 1789, 1, 0, 0, 90, 350, 350, 1744, 0, 1, 0, 0},
    {10, 0, 0, 1, 0, 0, 110, 680, 680, 1744, 40, 16, 49, 0},
    {11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// A text of at most `limit` characters, ended at its terminator.
std::u16string Bounded(const WCHAR* text, size_t limit) {
  // A null pointer gives an empty string, so callers can pass a setting or field without testing
  // it first.
  if (!text) return {};
  size_t n = 0;
  while (n < limit && text[n]) ++n;
  return std::u16string(text, n);
}

// The field is cleared first and at most N - 1 characters are copied, so it is zero-terminated
// even when the setting is absent or too long.
template <size_t N>
void CopySetting(Pdev* pdev, WORD id, WCHAR (&field)[N]) {
  std::memset(field, 0, sizeof field);
  const auto text = reinterpret_cast<LPCWSTR>(GetSettingAs(PdevDevmode(pdev), pdev->printerData, id, SETTING_TYPE_TEXT));
  const std::u16string value = Bounded(text, N - 1);
  std::copy(value.begin(), value.end(), field);
}

WORD WordSetting(Pdev* pdev, WORD id) {
  // Negative values become 0; a value above 65535 keeps only its low 16 bits.
  const LONGLONG value = GetEffectiveSetting(PdevDevmode(pdev), pdev->printerData, id);
  return value < 0 ? 0 : static_cast<WORD>(value);
}

// The length is passed explicitly, so no terminator is counted and size() of the result is the
// byte count the layout and record code relies on. A failed conversion gives an empty string.
std::string ToAnsi(const std::u16string& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
  return out;
}

std::u16string FromAnsi(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::u16string out(static_cast<size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

// Numbers go out high byte first whatever the byte order of the machine; PutDword and PutFloat are
// built on this, so the rule holds for them too.
void PutWord(std::vector<BYTE>& out, WORD value) {
  out.push_back(static_cast<BYTE>(value >> 8));
  out.push_back(static_cast<BYTE>(value));
}

void PutDword(std::vector<BYTE>& out, DWORD value) {
  PutWord(out, static_cast<WORD>(value >> 16));
  PutWord(out, static_cast<WORD>(value));
}

void PutFloat(std::vector<BYTE>& out, float value) {
  DWORD bits = 0;
  // Copies the bit pattern of the float rather than converting its value, so PutDword sends the
  // four bytes of the float itself.
  std::memcpy(&bits, &value, sizeof bits);
  PutDword(out, bits);
}

// Only the two letters are written; the third array element is the terminator of the literal.
void PutTag(std::vector<BYTE>& out, const char tag[3]) {
  out.push_back(static_cast<BYTE>(tag[0]));
  out.push_back(static_cast<BYTE>(tag[1]));
}

WORD ToTenths(double value) {
  // Written as a negated test so that NaN also becomes 0. Larger values stop at 65535 instead of
  // wrapping, and fractions are dropped: 1573.6 becomes 1573.
  if (!(value > 0)) return 0;
  return value >= 65535 ? 65535 : static_cast<WORD>(value);
}

std::u16string LoadCoverString(WORD id) {
  WCHAR buffer[256] = {};
  const int length = LoadStringW(GetResourceModule(), id, buffer, 256);
  // A string that cannot be loaded comes back empty, and FaxCoverTextItem then leaves its row off
  // the page.
  return length > 0 ? std::u16string(buffer, static_cast<size_t>(length)) : std::u16string();
}

// ---- The model's cover data ----------------------------------------------------------------

// The A4 paper of the model as an output medium, with its media size code.
bool CoverMedia(Pdev* pdev, OutputMedia* media, BYTE* sizeCode) {
  DddRecord* raw = nullptr;
  if (DddFindRecord(FALSE, pdev->modelStream, pdev->partnerStream, kPaperKind, kA4, 0, &raw) != DDD_OK || !raw)
    return false;
  // This is a view into the record, not a copy, so every value taken from it, the size code
  // included, has to be read before DddFreeRecord.
  const auto* paper = static_cast<const DddPaperRecord*>(raw);
  DddPair leftTop{}, rightBottom{};
  DddPaperMargins(raw, &leftTop, &rightBottom);
  *media = OutputMedia{};
  media->paperCode = kA4;
  media->width = static_cast<WORD>(paper->a1.x);
  media->height = static_cast<WORD>(paper->a1.y);
  media->printableWidth = static_cast<WORD>(paper->b1.x);
  media->printableHeight = static_cast<WORD>(paper->b1.y);
  // Half of the unprintable width, rounded up: a difference of 5 gives an offset of 3. The
  // vertical offset follows the same rule.
  media->xOffset = static_cast<WORD>((media->width - media->printableWidth + 1) / 2);
  media->yOffset = static_cast<WORD>((media->height - media->printableHeight + 1) / 2);
  media->left = static_cast<WORD>(leftTop.x);
  media->top = static_cast<WORD>(leftTop.y);
  media->right = static_cast<WORD>(rightBottom.x);
  media->bottom = static_cast<WORD>(rightBottom.y);
  media->sizeAccepted = 1;
  *sizeCode = static_cast<BYTE>(DddPaperValue(raw));
  DddFreeRecord(raw, -1);
  return media->width > 0 && media->height > 0;
}

// The glyph widths of the cover fonts, read once per page.
struct CoverFonts {
  // Slot 0 serves the normal style and slot 1 style 2. The struct owns the blocks and frees them
  // when it goes out of scope, so it must outlive the FaxBuildCoverRecords call that gets its
  // address as context.
  Pdev* pdev;
  WORD numbers[2];
  BYTE* blocks[2] = {nullptr, nullptr};
  GlyphWidthReader readers[2] = {};
  bool open[2] = {false, false};
  bool tried[2] = {false, false};

  ~CoverFonts() {
    for (BYTE*& block : blocks)
      if (block) GlobalFree(block);
  }

  bool Open(int slot) {
    // The first attempt is remembered even when it fails, so a missing font costs one scan of the
    // records and not one per character.
    if (tried[slot]) return open[slot];
    tried[slot] = true;
    // The font record whose key is the font number, found by reading the
    // kind's records in turn.
    for (WORD n = 1; n != 0; ++n) {
      DddRecord* raw = nullptr;
      if (DddReadRecord(TRUE, pdev->modelStream, pdev->partnerStream, kFontKind, n, &raw) != DDD_OK || !raw) break;
      const auto* font = static_cast<const DddFontRecord*>(raw);
      if (font->key == numbers[slot] && font->data && DeviceFontBlockIsSound(font->data, font->dataLength)) {
        // The font data belongs to the record, which is freed just below, so the width table is
        // opened on a copy that stays until the destructor runs.
        blocks[slot] = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, font->dataLength));
        if (blocks[slot]) {
          std::memcpy(blocks[slot], font->data, font->dataLength);
          open[slot] = GlyphWidthTableOpen(blocks[slot], font->dataLength, &readers[slot]) != FALSE;
        }
        DddFreeRecord(raw, -1);
        break;
      }
      DddFreeRecord(raw, -1);
    }
    return open[slot];
  }

  static LONG Width(void* context, SHORT style, DWORD code) {
    auto* fonts = static_cast<CoverFonts*>(context);
    // The mapping from style to slot must match the font choice in FaxBuildCoverRecords; otherwise
    // characters would be spaced with the widths of the other font. A result of -1 makes that
    // function give up.
    const int slot = style == 2 ? 1 : 0;
    if (!fonts->Open(slot)) return -1;
    return GlyphWidthLookup(&fonts->readers[slot], code);
  }
};

// Separators would lead out of the driver directory, and a colon could name a drive or a file
// stream. The two dot names contain none of these characters and so need their own test.
bool PlainFileName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(u"\\/:") == std::u16string::npos;
}

// The cover sheet file of the model, copied into the stream.
int CopyCoverFile(Pdev* pdev) {
  HANDLE printer = pdev->jobOptions.printer ? pdev->jobOptions.printer : pdev->printer;
  LPWSTR directory = DriverDirectoryOfPrinter(printer);
  if (!directory) return -1;
  LPWSTR stored = DddGetTableString(pdev->modelStream, kCoverFileTable, 0);
  const std::u16string name = stored ? std::u16string(stored) : std::u16string();
  if (stored) DddFreeBuffer(stored);
  // The name is joined on with no separator added, so the directory string has to end with one
  // already.
  const std::u16string path = std::u16string(directory) + name;
  GlobalFree(directory);
  // The model names a file beside the driver, never one elsewhere.
  if (!PlainFileName(name)) return -1;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  std::vector<BYTE> block(kCopyBlock);
  int result = 0;
  for (;;) {
    DWORD filled = 0;
    bool end = false;
    // Short reads are gathered until the block is full or the file ends, so only the last write
    // can be smaller. A file of 20000 bytes goes out as 16384 and then 3616.
    while (filled < kCopyBlock) {
      DWORD got = 0;
      if (!ReadFile(file, block.data() + filled, std::min(kReadChunk, kCopyBlock - filled), &got, nullptr)) {
        result = -1;
        end = true;
        break;
      }
      if (got == 0) {
        end = true;
        break;
      }
      filled += got;
    }
    // After a read error the partly filled block is dropped. An empty file writes nothing and
    // still counts as success.
    if (result == 0 && filled > 0 && OutputWriteIfOpen(pdev, filled, block.data()) != 0) result = -1;
    if (end || result != 0) break;
  }
  CloseHandle(file);
  return result;
}

// The destination count goes to FaxReadCoverSettings because the common recipient applies only to
// a broadcast. Nothing reaches the output if a glyph width is missing, since the records are
// complete before the single write.
int WriteCoverText(Pdev* pdev, const FaxCoverRecord* record) {
  FaxCoverSettings settings{};
  FaxReadCoverSettings(pdev, PdevFaxState(pdev)->count, &settings);
  FaxCoverDialContext dial{};
  FaxReadDialContext(pdev, &dial);
  const std::vector<FaxCoverItem> items = FaxCoverTextList(settings, dial, *record, LoadCoverString);
  CoverFonts fonts{pdev, {static_cast<WORD>(DddReadItemValue(pdev->modelStream, kFontTable, 2, 0)),
                          static_cast<WORD>(DddReadItemValue(pdev->modelStream, kFontTable, 2, 1))}};
  FaxCoverMetrics metrics{};
  metrics.fontNumber[0] = fonts.numbers[0];
  metrics.fontNumber[1] = fonts.numbers[1];
  const SHORT x = GetPdevSettingShort(pdev, kResolutionX), y = GetPdevSettingShort(pdev, kResolutionY);
  // Without a positive horizontal resolution 600 is used, and a missing vertical one takes the
  // horizontal value, so neither scale can be zero.
  metrics.resolutionX = static_cast<WORD>(x > 0 ? x : 600);
  metrics.resolutionY = static_cast<WORD>(y > 0 ? y : metrics.resolutionX);
  metrics.width = CoverFonts::Width;
  metrics.context = &fonts;
  std::vector<BYTE> bytes;
  if (FaxBuildCoverRecords(items, metrics, &bytes) != 0) return -1;
  return OutputWriteIfOpen(pdev, static_cast<DWORD>(bytes.size()), bytes.data());
}

// Keeps the first error. As a function call it evaluates both arguments, so in Combine(result,
// Step()) the step runs even after an earlier failure; FaxWriteCoverPage needs that to close a
// page it has begun.
int Combine(int a, int b) { return a != 0 ? a : b; }

}  // namespace

// ---- Tables and layout -----------------------------------------------------------------------

const FaxCoverRow* FaxCoverTableRows(int table) {
  switch (table) {
    case FAX_TABLE_TITLE: return kTitleRows;
    case FAX_TABLE_RECIPIENT: return kRecipientRows;
    case FAX_TABLE_SENDER: return kSenderRows;
    case FAX_TABLE_MESSAGE: return kMessageRows;
    default: return nullptr;
  }
}

void FaxReadCoverSettings(Pdev* pdev, DWORD destinationCount, FaxCoverSettings* settings) {
  *settings = FaxCoverSettings{};
  settings->variant = static_cast<SHORT>(WordSetting(pdev, kVariant));
  CopySetting(pdev, kTitle, settings->title);
  // With a single destination the flag is ignored, so that destination's own name and number are
  // printed even if the setting is on.
  settings->commonRecipient = destinationCount >= 2 ? WordSetting(pdev, kCommonFlag) : 0;
  CopySetting(pdev, kCommonText, settings->commonText);
  settings->markChoice = WordSetting(pdev, kMarkChoice);
  settings->replyChoice = WordSetting(pdev, kReplyChoice);
  settings->prefixNumber = WordSetting(pdev, kPrefixNumber);
  CopySetting(pdev, kSenderName, settings->senderName);
  CopySetting(pdev, kSenderAddress, settings->senderAddress);
  CopySetting(pdev, kSenderPhone, settings->senderPhone);
  CopySetting(pdev, kSenderFax, settings->senderFax);
}

void FaxReadDialContext(Pdev* pdev, FaxCoverDialContext* context) {
  *context = FaxCoverDialContext{};
  context->bits = static_cast<LONG>(GetEffectiveSetting(PdevDevmode(pdev), pdev->printerData, kDialBits));
  CopySetting(pdev, kFirstPrefix, context->firstPrefix);
  context->firstFlag = WordSetting(pdev, kFirstFlag);
  CopySetting(pdev, kSecondPrefix, context->secondPrefix);
  context->secondFlag = WordSetting(pdev, kSecondFlag);
  context->noPrefixFlag = WordSetting(pdev, kNoPrefixFlag);
}

// Lines are measured in ANSI bytes, so a double-byte character takes two of the width. With width
// 4, "ABCDEF" gives "ABCD" and "EF". A width of 0 breaks only at CR LF, and text beyond the
// allowed number of lines is dropped.
std::vector<std::u16string> FaxSplitLines(const std::u16string& text, WORD width, WORD lines) {
  std::vector<std::u16string> out;
  if (lines == 0) return out;
  const std::string ansi = ToAnsi(text);
  std::string line;
  size_t i = 0;
  bool open = false;  // a line has begun (also an empty one before a CR LF)
  while (i < ansi.size() && out.size() < lines) {
    // Tested before the width, so a line that exactly fills the width and is followed by CR LF
    // gives one line, without an empty one after it. Two CR LF pairs in a row do give an empty
    // line, which keeps the blank row on the page. A lone CR or LF is treated as an ordinary
    // character.
    if (ansi[i] == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n') {
      out.push_back(FromAnsi(line));
      line.clear();
      open = false;
      i += 2;
      continue;
    }
    // A lead byte moves together with its second byte, so a double-byte character is never cut in
    // two by a line break.
    const size_t step = IsDBCSLeadByte(static_cast<BYTE>(ansi[i])) && i + 1 < ansi.size() ? 2 : 1;
    // The character that does not fit is not consumed; the loop comes back to it with an empty
    // line. The test for an empty line lets a two-byte character through at width 1, where the
    // loop would otherwise never advance.
    if (width > 0 && line.size() + step > width && !line.empty()) {
      out.push_back(FromAnsi(line));
      line.clear();
      open = false;
      continue;
    }
    line.append(ansi, i, step);
    open = true;
    i += step;
  }
  // Text that ends in CR LF has no line open here and so gets no extra empty one.
  if (open && out.size() < lines) out.push_back(FromAnsi(line));
  return out;
}

void FaxCoverTextItem(const FaxCoverRow& row, const std::u16string& text, std::vector<FaxCoverItem>* items) {
  if (text.empty()) return;
  std::vector<std::u16string> lines;
  if (row.lines <= 1)
    lines.push_back(text);
  else
    lines = FaxSplitLines(text, row.width, row.lines);
  const size_t wholeLength = ToAnsi(text).size();
  SHORT size = row.size;
  // A long fax number is set smaller, so that it fits 107 mm.
  if (row.kind == 8 && wholeLength >= 52)
    size = static_cast<SHORT>(107.0 / static_cast<double>(wholeLength) * 2.0 / 0.35277777777777775 * 10.0);
  const double point = row.size / 10.0 * 25.4 / 72.0;  // a point of the row's size, in mm
  for (size_t k = 0; k < lines.size() && items->size() < kFaxCoverItemsMax; ++k) {
    // An empty line makes no item, but k still counts it, so the lines below keep their places.
    if (lines[k].empty()) continue;
    FaxCoverItem item;
    double x = row.xA;
    // The shift is half the type size for each byte, in tenths of a millimetre. Ten bytes at 10
    // points move x left by 3.528 * 5 * 10 = 176.4, so 1750 becomes 1573.
    if (row.centred) x -= point * (static_cast<double>(ToAnsi(lines[k]).size()) * 0.5) * 10.0;
    double y = row.y + static_cast<double>(k) * row.spacing;
    if (row.baseline == 2) y -= point * 0.86 * 10.0;
    item.x = ToTenths(x);
    item.y = ToTenths(y);
    item.size = size;
    item.style = row.style;
    item.text = lines[k].substr(0, kFaxCoverTextMax);
    items->push_back(std::move(item));
  }
}

std::vector<FaxCoverItem> FaxCoverTextList(const FaxCoverSettings& settings, const FaxCoverDialContext& dial,
                                           const FaxCoverRecord& record, FaxStringLoader strings) {
  std::vector<FaxCoverItem> items;
  const bool b = settings.variant != 0;
  const bool common = settings.commonRecipient == 1;
  const FaxDestination& d = record.destination;
  for (int table = 0; table < FAX_TABLE_COUNT; ++table) {
    for (const FaxCoverRow* row = FaxCoverTableRows(table); row->kind != 11; ++row) {
      if (row->variantAOnly && b) continue;
      // The row is copied because the tables are constant. FaxCoverTextItem reads only xA, so the
      // x of the chosen variant is put there.
      FaxCoverRow placed = *row;
      placed.xA = b ? row->xB : row->xA;
      std::u16string text;
      const WORD id = b ? row->stringB : row->stringA;
      switch (row->kind) {
        case 0: text = Bounded(settings.title, 5); break;
        case 1: text = strings(id); break;
        case 2:
          if (table == FAX_TABLE_SENDER)
            text = Bounded(settings.senderName, 41);
          else
            text = common ? Bounded(settings.commonText, 29) : Bounded(d.recipient, 41);
          break;
        case 3:
          if (!common && settings.markChoice == 1) text = strings(1770);
          if (!common && settings.markChoice == 2) text = strings(1771);
          break;
        case 4:
          if (table == FAX_TABLE_SENDER)
            text = Bounded(settings.senderAddress, 209);
          else if (!common)
            text = Bounded(d.recipient + 41, 83);
          break;
        case 5:
          if (!common && settings.replyChoice == 1) text = strings(1772);
          if (!common && settings.replyChoice == 2) text = strings(1773);
          break;
        case 6: text = Bounded(settings.senderPhone, 31); break;
        case 7:
          // Must use the same condition as the number in case 8, or the page would show a label
          // without a number or the reverse.
          if (!common && d.kind != 1) text = strings(id);
          break;
        case 8:
          if (table == FAX_TABLE_SENDER) {
            text = Bounded(settings.senderFax, 31);
          } else if (!common && d.kind != 1) {
            text = Bounded(d.number, 129);
            if (settings.prefixNumber == 1 && !text.empty()) {
              // Kind 2 takes the first prefix and kind 1 the second; other kinds print the bare
              // number. With firstPrefix "0" and kind 2, "5550100" becomes "05550100". An empty
              // number gets no prefix, so a prefix is never printed alone.
              if (d.prefixKind == 2) text = Bounded(dial.firstPrefix, 5) + text;
              else if (d.prefixKind == 1) text = Bounded(dial.secondPrefix, 5) + text;
            }
          }
          break;
        case 9: text = Bounded(record.textA, 41); break;
        case 10: text = Bounded(record.textB, 671); break;
        default: break;
      }
      FaxCoverTextItem(placed, text, &items);
    }
  }
  return items;
}

DWORD FaxCoverRecordsSize(const std::vector<FaxCoverItem>& items) {
  // The sizes mirror what FaxBuildCoverRecords emits and have to change with it: 19 for the
  // preamble, 4 for a font, 26 for a size matrix, 15 per text plus 5 per byte. A single item "Fax"
  // needs 19 + 4 + 26 + 15 + 15 = 79. Double-byte characters share one advance, so for them the
  // result is an upper bound, which is enough for reserve.
  DWORD size = 19;
  SHORT style = -1, points = -1;
  for (const FaxCoverItem& item : items) {
    if (item.style != style) size += 4;
    if (item.size != points) size += 26;
    size += 15 + 5 * static_cast<DWORD>(ToAnsi(item.text).size());
    style = item.style;
    points = item.size;
  }
  return size;
}

// Fonts and sizes are written only when they change from the item before, so the order of items
// matters. On -1 the buffer holds an unfinished sequence and must not be sent.
int FaxBuildCoverRecords(const std::vector<FaxCoverItem>& items, const FaxCoverMetrics& metrics,
                         std::vector<BYTE>* out) {
  std::vector<BYTE>& r = *out;
  r.clear();
  r.reserve(FaxCoverRecordsSize(items));
  // The preamble and "AM".
  PutTag(r, "AR");
  PutTag(r, "AK");
  r.push_back(2);
  PutTag(r, "AL");
  r.push_back(1);
  PutDword(r, 13);
  PutTag(r, "AM");
  r.insert(r.end(), {2, 4, 0, 0, 0});
  const float xres = metrics.resolutionX, yres = metrics.resolutionY;
  // No item is expected to carry -1, so the first one writes both its font and its size.
  SHORT style = -1, points = -1;
  for (const FaxCoverItem& item : items) {
    if (item.style != style) {
      PutTag(r, "DA");
      PutWord(r, static_cast<WORD>(metrics.fontNumber[item.style == 2 ? 1 : 0] | 0x2));
    }
    if (item.size != points) {
      PutTag(r, "Db");
      // Size is in tenths of a point, hence 720 to the inch: size 100 at 600 dots per inch gives
      // 83.33. The vertical scale is negative, which flips the glyphs against the y axis of the
      // page.
      for (float v : {xres * item.size / 720.0f, 0.0f, 0.0f, -(yres * item.size / 720.0f), 0.0f, 0.0f}) PutFloat(r, v);
    }
    style = item.style;
    points = item.size;
    const std::string ansi = ToAnsi(item.text);
    std::vector<float> advances;
    for (size_t i = 0; i < ansi.size(); ++i) {
      DWORD code = static_cast<BYTE>(ansi[i]);
      if (IsDBCSLeadByte(static_cast<BYTE>(ansi[i])) && i + 1 < ansi.size()) code = code << 8 | static_cast<BYTE>(ansi[++i]);
      const LONG width = metrics.width ? metrics.width(metrics.context, item.style, code) : -1;
      if (width < 0) return -1;
      // Widths are thousandths of the type size. A width of 500 at size 100 and 600 dots per inch
      // gives 500 * 100 / 1000 * 600 / 72 / 10 = 41.67 dots.
      advances.push_back(static_cast<float>(width) * item.size / 1000.0f * xres / 72.0f / 10.0f);
    }
    PutTag(r, "Dd");
    // There are 254 tenths of a millimetre to the inch, so x 350 at 600 dots per inch lands at dot
    // 826.8.
    PutFloat(r, item.x * xres / 254.0f);
    PutFloat(r, item.y * yres / 254.0f);
    r.push_back(2);
    // This counts characters, while the later word counts bytes; the two differ as soon as the
    // text has a double-byte character.
    PutWord(r, static_cast<WORD>(advances.size()));
    for (float a : advances) PutFloat(r, a);
    PutWord(r, static_cast<WORD>(ansi.size()));
    r.insert(r.end(), ansi.begin(), ansi.end());
  }
  return 0;
}

std::vector<BYTE> FaxDocNameRecord(const std::string& name) {
  std::vector<BYTE> r;
  PutTag(r, "Eg");
  // The length field is one word, so a longer name is cut to 65535 bytes and the count still
  // matches the bytes that follow.
  const WORD n = static_cast<WORD>(std::min<size_t>(name.size(), 0xFFFF));
  PutWord(r, n);
  r.insert(r.end(), name.begin(), name.begin() + n);
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) PutFloat(r, v);
  r.push_back(0);
  return r;
}

std::u16string FaxDocumentBaseName(LPCWSTR path) {
  std::u16string name = Bounded(path, MAX_PATH);
  const size_t slash = name.find_last_of(u"\\/");
  // The folder goes first, so a dot in a folder name cannot cut the result: "dir.v2\report" gives
  // "report". Only the last extension is removed, "a.b.txt" giving "a.b". A name such as ".txt"
  // ends up empty, and FaxWriteCoverPage then writes no name record.
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  return name;
}

// ---- The cover page in the job ----------------------------------------------------------------

int FaxBuildCoverRecord(Pdev* pdev, DWORD index, FaxCoverRecord* record) {
  *record = FaxCoverRecord{};
  FaxRecordHeader header{};
  if (FaxGetDestination(pdev, index, &record->destination, &header) != 0) {
    *record = FaxCoverRecord{};
    return -1;
  }
  std::memcpy(record->textA, header.textA, sizeof record->textA);
  std::memcpy(record->textB, header.textB, sizeof record->textB);
  // Forces a terminator into the last element of each text, whatever the destination header held.
  record->textA[40] = 0;
  record->textB[670] = 0;
  return 0;
}

// Keeps the medium that pdev->layout holds at the time of the call, so it has to run while the
// wanted medium is still there. FaxWriteCoverPage uses it unless the job is cover-only or has the
// document-name cover.
int FaxPrepareCoverMedia(Pdev* pdev) {
  FaxJobState* fax = PdevFaxState(pdev);
  fax->coverMedia = pdev->layout.media;
  fax->coverMediaKept = 1;
  return 0;
}

int FaxWriteCoverPage(Pdev* pdev, const FaxCoverRecord* record) {
  if (!pdev || !record) return -1;
  FaxJobState* fax = PdevFaxState(pdev);
  DWORD& flags = pdev->jobState.jobFlags;

  // The working layout: an A4 portrait page, one per sheet, simplex, at
  // 600 dots per inch.
  OutputMedia a4{};
  BYTE a4Size = 0;
  if (!CoverMedia(pdev, &a4, &a4Size)) return -1;
  // A full copy, as the settings and page below are rewritten. The returns before the page begins
  // leave pdev->layout and the job flags unchanged, so they have nothing to restore.
  const LayoutRecord saved = pdev->layout;
  LayoutRecord working = saved;
  LogicalPage& page = working.page;
  page = LogicalPage{};
  page.paperCode = a4.paperCode;
  page.paperWidth = a4.width;
  page.paperHeight = a4.height;
  page.printableWidth = a4.printableWidth;
  page.printableHeight = a4.printableHeight;
  page.xOffset = a4.xOffset;
  page.yOffset = a4.yOffset;
  page.left = a4.left;
  page.right = a4.right;
  page.top = a4.top;
  page.bottom = a4.bottom;
  LayoutSettings* s = GetLayoutSettings(&working);
  s->pageLandscape = 0;
  s->duplexKind = 0;
  s->shiftKind = 0;
  s->scalingOn = 0;
  s->nupOrder = 0;
  s->nupCount = 1;
  s->columns = s->rows = 1;
  s->mediaTurned = 0;
  s->resolutionX = s->resolutionY = 600;

  // The medium: A4 for a cover-only job or the document-name cover, the
  // medium kept for jobs per destination, else the job's own.
  BYTE mediaSize = a4Size;
  float width = 0, height = 0;
  if (fax->coverOnly || fax->coverKind == 2) {
    working.media = a4;
  } else {
    working.media = fax->coverMediaKept ? fax->coverMedia : saved.media;
    if (MediaSizeForBeginPage(pdev, &working.media, &mediaSize, &width, &height) != 0) return -1;
  }

  // From here on there is no early return. Later failures are carried in result, so the page is
  // still ended, the flags cleared and the saved layout put back.
  flags |= JOB_SHEET_SET_UP;
  int result = EmitOrRecordBeginPage(pdev, 1, 0, mediaSize, width, height);
  result = Combine(result, EmitJobOptionComment(pdev));
  flags |= JOB_PAGE_BEGUN;
  LogJobEvent(pdev, JOB_EVENT_START_PAGE);
  // A new page: the printer holds none of the state of the one before.
  result = Combine(result, JobResetGraphicsState(pdev, FALSE));

  if (result == 0 && fax->coverKind == 2) {
    const std::string name = ToAnsi(FaxDocumentBaseName(GetPdevSettingString(pdev, kDocumentPath)));
    if (!name.empty()) {
      const std::vector<BYTE> bytes = FaxDocNameRecord(name);
      result = OutputWriteIfOpen(pdev, static_cast<DWORD>(bytes.size()), bytes.data());
    }
  }
  // Installed by copy, so s and page no longer refer to the layout in use; the resolution changes
  // below go through pdev->layout for that reason.
  pdev->layout = working;
  if (result == 0) result = ApplyLogicalPageTransform(pdev);
  // The sheet file is sent while the 600 dots per inch transform is in force, so it has to come
  // before the resolution is switched back for the texts.
  if (result == 0 && fax->coverKind == 1) result = CopyCoverFile(pdev);
  // The texts are placed at the job's resolution.
  GetLayoutSettings(&pdev->layout)->resolutionX = GetLayoutSettings(&saved)->resolutionX;
  GetLayoutSettings(&pdev->layout)->resolutionY = GetLayoutSettings(&saved)->resolutionY;
  if (result == 0) result = ApplyLogicalPageTransform(pdev);
  if (result == 0) result = WriteCoverText(pdev, record);

  LogJobEvent(pdev, JOB_EVENT_END_LOGICAL);
  flags &= ~(JOB_PAGE_BEGUN | JOB_PAGE_SETUP_PENDING);
  result = Combine(result, EmitOrRecordEndPage(pdev));
  result = Combine(result, RecordSheetMark(pdev));
  LogJobEvent(pdev, JOB_EVENT_END_PHYSICAL);
  // Restored whether or not the page succeeded, since the document pages that follow are laid out
  // from it.
  pdev->layout = saved;
  flags &= ~JOB_SHEET_SET_UP;
  // The next page sets its own state again.
  result = Combine(result, JobResetGraphicsState(pdev, FALSE));
  return result;
}

int FaxSendPerDestination(Pdev* pdev) {
  FaxJobState* fax = PdevFaxState(pdev);
  TransformTracker* tracker = static_cast<TransformTracker*>(pdev->transformTracker);
  if (!tracker) return -1;
  // The former state is kept and put back after the loop. The break below also reaches that line,
  // so a failed broadcast restores it too.
  const LONG valid = SetTransformValid(tracker, 0);
  int failure = 0;
  for (DWORD i = 0; i < fax->count && failure == 0; ++i) {
    FaxCoverRecord record{};
    // A destination that cannot be read fails the job; its cover stays
    // empty.
    if (fax->coverKind != 0 && FaxBuildCoverRecord(pdev, i, &record) != 0) failure = -1;
    // The first destination uses the raw job that is already open; each later one opens its own.
    // If that fails, the break skips the closing steps, as there is no new job to close.
    if (i > 0 && failure == 0) {
      HANDLE printer = pdev->jobOptions.printer ? pdev->jobOptions.printer : pdev->printer;
      if (OutputOpenSecondJob(pdev, printer, nullptr, pdev->jobOptions.documentName, pdev->jobOptions.value) != 0) {
        failure = -1;
        break;
      }
    }
    if (failure == 0) failure = EmitJobHeader(pdev, static_cast<int>(i));
    if (failure == 0 && fax->coverKind != 0) failure = FaxWriteCoverPage(pdev, &record);
    // The recorded document is replayed in full for every destination, after its own header and
    // cover.
    if (failure == 0) failure = ReplayWithCopies(pdev);
    if (failure == 0) failure = EmitJobTrailer(pdev);
    OutputChannel* channel = PdevOutputChannel(pdev);
    // Asked before the job is closed, so that a failed write also makes it close as not sent. The
    // failure then ends the loop, and the remaining destinations get no job.
    if (failure == 0 && channel && OutputWriteFailed(channel)) failure = -1;
    // The raw job counts as sent only when nothing of the broadcast failed.
    if (OutputCloseJobByKind(pdev, failure == 0) != 0) failure = -1;
    ReleaseJobOwnerHandle(pdev);
  }
  SetTransformValid(tracker, valid);
  return failure;
}
