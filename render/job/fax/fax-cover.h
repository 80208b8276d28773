// The cover page of a direct fax job: an A4 page that carries the model's
// cover sheet file (or the document-name record), then the texts of the
// cover laid out from fixed tables as the printer's cover records.
//
// The cover records are the printer's own, written into the page as they
// are; all their numbers are big-endian, floats as their IEEE bits.
#pragma once

#include "pdev.h"

#include <kemaro/drvcore/fax-data.h>

#include <string>
#include <vector>

// One destination as the cover page shows it: the destination entry and
// the two texts of the record's header.
#pragma pack(push, 1)
struct FaxCoverRecord {
  FaxDestination destination;  // 742 bytes
  WCHAR textA[41];             // byte 742
  WCHAR textB[671];            // byte 824
};
#pragma pack(pop)
static_assert(sizeof(FaxCoverRecord) == 742 + 82 + 1342, "a cover record is a destination and the header's texts");
static_assert(offsetof(FaxCoverRecord, textA) == 742 && offsetof(FaxCoverRecord, textB) == 824,
              "the header's texts follow the destination");

// The cover settings of the job.
struct FaxCoverSettings {
  SHORT variant;               // setting 1804: 0 layout a, else b
  WCHAR title[5 + 1];          // 1805
  WORD commonRecipient;        // 379 (with at least 2 destinations)
  WCHAR commonText[29 + 1];    // 1806
  WORD markChoice;             // 1807
  WORD replyChoice;            // 1808
  WORD prefixNumber;           // 1809
  WCHAR senderName[41 + 1];    // 1820
  WCHAR senderAddress[209 + 1];  // 1821
  WCHAR senderPhone[31 + 1];   // 1822
  WCHAR senderFax[31 + 1];     // 1823
};

// The dialling context of the job.
struct FaxCoverDialContext {
  LONG bits;              // setting 4111
  WCHAR firstPrefix[6];   // 5141
  WORD firstFlag;         // 5142
  WCHAR secondPrefix[6];  // 5143
  WORD secondFlag;        // 5144
  WORD noPrefixFlag;      // 5145
};

// One row of the cover layout tables.
struct FaxCoverRow {
  BYTE kind;        // 0 title, 1 string, 2..10 texts (see FaxCoverTextList), 11 end
  WORD stringA, stringB;
  SHORT style;
  BYTE centred;
  BYTE baseline;
  SHORT size;       // tenths of a point
  WORD xA, xB;      // tenths of a millimetre
  WORD y;
  WORD width;       // wrap width in ANSI bytes
  WORD lines;       // at most
  WORD spacing;     // tenths of a millimetre
  BYTE variantAOnly;
};

enum FaxCoverTable { FAX_TABLE_TITLE, FAX_TABLE_RECIPIENT, FAX_TABLE_SENDER, FAX_TABLE_MESSAGE, FAX_TABLE_COUNT };
// The rows of one table, ending with a row of kind 11.
const FaxCoverRow* FaxCoverTableRows(int table);

// One text of the cover page.
struct FaxCoverItem {
  WORD x, y;    // tenths of a millimetre
  SHORT size;   // tenths of a point
  SHORT style;
  std::u16string text;  // at most 128 characters
};
inline constexpr size_t kFaxCoverItemsMax = 40;
inline constexpr size_t kFaxCoverTextMax = 128;

void FaxReadCoverSettings(Pdev* pdev, DWORD destinationCount, FaxCoverSettings* settings);
void FaxReadDialContext(Pdev* pdev, FaxCoverDialContext* context);

// Cuts a text into at most `lines` lines of at most `width` ANSI bytes (a
// double-byte character counts 2); CR LF ends a line; the rest is dropped.
std::vector<std::u16string> FaxSplitLines(const std::u16string& text, WORD width, WORD lines);
// The items of one text laid out by its row (appended to `items`).
void FaxCoverTextItem(const FaxCoverRow& row, const std::u16string& text, std::vector<FaxCoverItem>* items);
// The items of the whole page for a destination. `strings` loads a cover
// string by id (empty when missing).
using FaxStringLoader = std::u16string (*)(WORD id);
std::vector<FaxCoverItem> FaxCoverTextList(const FaxCoverSettings& settings, const FaxCoverDialContext& dial,
                                           const FaxCoverRecord& record, FaxStringLoader strings);

// The advance width (1,000 units to the em) of a character code of a style,
// -1 when the font has none.
using FaxWidthLookup = LONG (*)(void* context, SHORT style, DWORD code);
struct FaxCoverMetrics {
  WORD fontNumber[2];  // by style: style 2 uses element 1
  WORD resolutionX, resolutionY;
  FaxWidthLookup width;
  void* context;
};
// The bytes of the records (preamble, "AM", and per item the font, matrix
// and text records); -1 for a character without a width.
DWORD FaxCoverRecordsSize(const std::vector<FaxCoverItem>& items);
int FaxBuildCoverRecords(const std::vector<FaxCoverItem>& items, const FaxCoverMetrics& metrics,
                         std::vector<BYTE>* out);
// The document-name record of a name in the ANSI code page.
std::vector<BYTE> FaxDocNameRecord(const std::string& name);
// The file name without folder and extension of a document path.
std::u16string FaxDocumentBaseName(LPCWSTR path);

// The cover record of destination `index`; -1 when it cannot be read (the
// record is then all zeros).
int FaxBuildCoverRecord(Pdev* pdev, DWORD index, FaxCoverRecord* record);
// For jobs per destination: keeps the output media of the job's start for
// their cover pages.
int FaxPrepareCoverMedia(Pdev* pdev);
// Writes the cover page of a destination into the stream; -1 on any
// failure (the caller aborts the job).
int FaxWriteCoverPage(Pdev* pdev, const FaxCoverRecord* record);
// The end of a job per destination: one raw job per destination, each with
// its header, cover page, all recorded pages and trailer.
int FaxSendPerDestination(Pdev* pdev);
