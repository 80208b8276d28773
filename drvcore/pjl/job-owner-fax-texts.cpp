// The fax texts of the job-owner block: the recipient and number of one
// destination, with a note of how many more follow.
#include <cstring>
#include <string>

#include "job-owner-internal.h"
#include "kemaro/drvcore/fax-data.h"

using namespace job_owner;

namespace {

constexpr int kFieldBytes = 33;          // the block's fax fields
constexpr int kConvertedBytes = 32;      // each text converted to at most 32 bytes
constexpr int kRecipientBytes = 30;      // the recipient text keeps at most 30 bytes
constexpr int kRecipientCut = 20;        // where a suffix replaces the rest
constexpr int kShortRecipient = 25;      // below this the short suffix is used
constexpr int kNumberBytes = 31;
constexpr int kLongNumber = 29;          // from this length on the number is cut
constexpr int kLongNumberCut = 25;

bool IsLead(char c) { return IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(c)) != FALSE; }

// `text` cut to at most `bytes` bytes without splitting a double-byte
// character.
std::string CutAnsi(const std::string& text, size_t bytes) {
  size_t n = 0;
  while (n < text.size()) {
    const size_t width = IsLead(text[n]) && n + 1 < text.size() ? 2 : 1;
    if (n + width > bytes) break;
    n += width;
  }
  return text.substr(0, n);
}

std::string Ansi(const WCHAR* text) {
  char converted[kConvertedBytes + 1];
  ToAnsi(text, converted, sizeof(converted));
  return converted;
}

// A resource string with "%d" taking `count` ("%%" is a percent sign).
bool FormatWithCount(HMODULE module, UINT id, int count, std::string& out) {
  char format[128];
  if (!LoadAnsiString(module, id, format, sizeof(format))) return false;
  out.clear();
  bool counted = false;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out.push_back('%');
      ++p;
    } else if (p[0] == '%' && p[1] == 'd' && !counted) {
      out += std::to_string(count);
      counted = true;
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return true;
}

void Store(const std::string& text, LPSTR field) {
  const std::string cut = CutAnsi(text, kFieldBytes - 1);
  std::memcpy(field, cut.c_str(), cut.size() + 1);
}

}  // namespace

BOOL BuildFaxDestTexts(HMODULE module, WORD stringSet, const BYTE* faxRecord, WORD index, WORD count,
                       LPSTR recipient, LPSTR number) {
  if (!recipient || !number) return FALSE;
  recipient[0] = number[0] = 0;
  FaxDestination destination;
  if (!GetFaxDestination(faxRecord, index, &destination)) return FALSE;
  WCHAR recipientText[125] = {}, numberText[130] = {};
  std::memcpy(recipientText, destination.recipient, sizeof(destination.recipient));
  std::memcpy(numberText, destination.number, sizeof(destination.number));
  const FaxStringIds& ids = StringIds(stringSet);

  // The recipient: at most 30 bytes, never half a character; the cut point
  // for a suffix is byte 20, or 19 when a double-byte character starts there.
  const std::string convertedRecipient = Ansi(recipientText);
  std::string text = CutAnsi(convertedRecipient, kRecipientBytes);
  const size_t cut = CutAnsi(convertedRecipient, kRecipientCut).size();
  if (count > 1) {
    std::string suffix;
    const UINT id = convertedRecipient.size() < kShortRecipient ? ids.shortRecipientSuffix : ids.longRecipientSuffix;
    if (!FormatWithCount(module, id, count - 1, suffix)) return FALSE;
    if (text.size() >= static_cast<size_t>(kRecipientCut)) text.resize(cut);
    text += suffix;
  }
  Store(text, recipient);

  // The number: kind 1 with its prefix string, at most 31 bytes; a long
  // number gives room for the note of further destinations.
  std::string numberLine;
  if (destination.kind == 1) {
    char prefix[64];
    if (!LoadAnsiString(module, ids.quotedNumberPrefix, prefix, sizeof(prefix))) return FALSE;
    numberLine = prefix;
  }
  numberLine = CutAnsi(numberLine + Ansi(numberText), kNumberBytes);
  if (count > 1) {
    char suffix[64];
    if (numberLine.size() >= static_cast<size_t>(kLongNumber)) {
      numberLine = CutAnsi(numberLine, kLongNumberCut);
      if (!LoadAnsiString(module, ids.longNumberSuffix, suffix, sizeof(suffix))) return FALSE;
    } else if (!LoadAnsiString(module, ids.numberSuffix, suffix, sizeof(suffix))) {
      return FALSE;
    }
    numberLine += suffix;
  }
  Store(numberLine, number);
  return TRUE;
}
