// The values of regular template lines: what each template setting writes
// after its keyword, and the plain setting value by reported type.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "kemaro/drvcore/codepage-helpers.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/job-user.h"
#include "kemaro/drvcore/paper-slots.h"
#include "pjl-internal.h"

namespace {

using pjl::HeaderBuild;

// ---- paper names ---------------------------------------------------------------------

struct PjlPaperNameRow {
  WORD code;
  const char16_t* name;
};
// Searched from the start by PjlPaperName, so the order of rows carries no meaning. User paper
// codes are sorted out by WritePaperName before the lookup.
constexpr PjlPaperNameRow kPjlPaperNameTable[] = {
    {8, u"A3"},           {9, u"A4"},         {11, u"A5"},           {70, u"A6"},        {12, u"B4"},
    {13, u"B5"},          {1, u"INCH85_11"},  {14, u"INCH85_13"},    {5, u"INCH85_14"},  {6, u"INCH55_85"},
    {259, u"INCH8_10"},   {260, u"INCH12_18"}, {261, u"SRA3"},       {257, u"8KAI"},     {258, u"16KAI"},
    {43, u"HAGAKI"},      {3, u"INCH11_17"},
};
// Row 262 of the table: user paper sizes, width and length in millimetres.
constexpr char kUserPaperFormat[] = "UNFIXED:%hu:%hu";

constexpr WORD kFeedSetting = 438;
constexpr WORD kFeedShortEdge = 2;
// Base id of the user paper names: UserPaperSlot(code) is added to it to get the setting that
// holds the form name.
constexpr WORD kUserPaperNameSetting = 5929;

// ---- small helpers -----------------------------------------------------------------------

// A value inside double quotes (the quoted attribute form, or a template
// whose keyword opens a quote) may not hold a double quote of its own.
bool InQuotes(const HeaderBuild& build, const std::u16string& keyword) {
  // The second test catches keywords that already carry an opening quote, such as those
  // WriteTemplateLine builds, or a template text with a quote of its own.
  return build.Quoted() || keyword.find(u'"') != std::u16string::npos;
}

// The keyword, then an outside text cleaned for its place.
int AppendOutsideValue(HeaderBuild& build, const std::u16string& keyword, std::u16string value) {
  PjlCleanText(value.data(), InQuotes(build, keyword));
  return PjlAppendPair(&build.out, keyword.c_str(), value.c_str());
}

// The keyword, then a value of the driver's own (numbers, fixed words).
int AppendOwnValue(HeaderBuild& build, const std::u16string& keyword, const std::u16string& value) {
  // No cleaning is done here, so a text from the job or the system must go through
  // AppendOutsideValue instead.
  return PjlAppendPair(&build.out, keyword.c_str(), value.c_str());
}

// An empty input and a failed conversion both give an empty text; the caller cannot tell them
// apart.
std::u16string AnsiToWide(const std::string& ansi) {
  if (ansi.empty()) return {};
  LPWSTR wide = CodePageToWideAlloc(CP_ACP, ansi.c_str(), nullptr);
  if (!wide) return {};
  std::u16string text(wide);
  GlobalFree(wide);
  return text;
}

// Null, empty and unconvertible texts all give an empty string, which WriteDocumentNameAttr then
// rejects as a name.
std::string WideToAnsi(LPCWSTR text) {
  if (!text || !*text) return {};
  LPSTR narrow = WideToCodePageAlloc(CP_ACP, text);
  if (!narrow) return {};
  std::string bytes(narrow);
  GlobalFree(narrow);
  return bytes;
}

template <typename... Args>
std::u16string Format(const char* format, Args... args) {
  // snprintf cuts at 63 characters, enough for the short numbers and times formatted here. The
  // output must be ASCII, since Widen does no conversion.
  char text[64];
  std::snprintf(text, sizeof text, format, args...);
  return pjl::Widen(text);
}

// The size of the spooler form `name` in millimetres.
bool FormSizeInMillimetres(HANDLE printer, const std::u16string& name, WORD* width, WORD* length) {
  if (!printer || name.empty()) return false;
  std::u16string formName = name;
  DWORD needed = 0;
  // The first call has no buffer and serves only to learn the size needed; the second fetches the
  // form. If the first sets no size, needed stays 0 and the next test ends the attempt.
  GetFormW(printer, formName.data(), 1, nullptr, 0, &needed);
  if (needed < sizeof(FORM_INFO_1W)) return false;
  std::vector<BYTE> block(needed);
  if (!GetFormW(printer, formName.data(), 1, block.data(), needed, &needed)) return false;
  FORM_INFO_1W form;
  std::memcpy(&form, block.data(), sizeof form);
  // A form without a positive size is refused before the rounding. For 215900 thousandths the
  // steps give 2159 tenths and then 216 millimetres; 210000 gives 210.
  if (form.Size.cx <= 0 || form.Size.cy <= 0) return false;
  // Thousandths of a millimetre to tenths, then to millimetres, each rounded.
  auto millimetres = [](LONG size) { return static_cast<WORD>(((size + 50) / 100 + 5) / 10); };
  *width = millimetres(form.Size.cx);
  *length = millimetres(form.Size.cy);
  return true;
}

// The document name's test: single bytes 0x20-0x7E and 0xA1-0xDF, double-
// byte characters 0x8140-0xFCFC only when allowed; not empty, not spaces
// only.
bool IsValidPjlText(const std::string& bytes, bool doubleByte) {
  const UINT codePage = GetACP();
  bool onlySpaces = true;
  for (size_t i = 0; i < bytes.size();) {
    const BYTE lead = static_cast<BYTE>(bytes[i]);
    if (IsDBCSLeadByteEx(codePage, lead)) {
      // A double-byte character fails the whole name when the model does not allow it or when its
      // second byte is missing.
      if (!doubleByte || i + 1 >= bytes.size()) return false;
      // Lead byte high, trail byte low: 0x82 and 0xA0 give 0x82A0, which is within the range.
      const WORD character = static_cast<WORD>(lead << 8 | static_cast<BYTE>(bytes[i + 1]));
      if (character < 0x8140 || character > 0xFCFC) return false;
      if (character != 0x8140) onlySpaces = false;
      i += 2;
    } else {
      if (!((lead >= 0x20 && lead <= 0x7E) || (lead >= 0xA1 && lead <= 0xDF))) return false;
      if (lead != 0x20) onlySpaces = false;
      i += 1;
    }
  }
  // The emptiness test is stated separately, though an empty text would also leave onlySpaces set.
  return !bytes.empty() && !onlySpaces;
}

// The longest prefix of whole characters within `limit` bytes.
std::string CutAtCharacter(const std::string& bytes, size_t limit) {
  const UINT codePage = GetACP();
  size_t end = 0;
  for (size_t i = 0; i < bytes.size();) {
    // A lead byte with nothing after it counts as one byte, so the loop always moves on and never
    // reads past the end.
    const size_t width = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
    // With a limit of 24 and 23 single bytes before a double-byte character, the sum is 25, so the
    // result ends at 23 bytes.
    if (i + width > limit) break;
    i += width;
    end = i;
  }
  return bytes.substr(0, end);
}

// ---- the template settings with a writer of their own ---------------------------------------

int WriteCopies(HeaderBuild& build, WORD id, const std::u16string& keyword) {
  // Copies the driver makes itself: the printer is asked for one.
  const LONGLONG control = pjl::Effective(build, 8205);
  // All conditions must hold for the fixed "1"; otherwise the setting's own value is written. The
  // sign of control is tested before the cast because a negative value would turn into a large
  // DWORD and pass the comparison: -1 becomes 0xFFFFFFFF.
  if (build.Has(pjl::kCapDriverCopies1) && build.Has(pjl::kCapDriverCopies2) && pjl::Effective(build, 4099) == 0 &&
      pjl::Effective(build, 4123) == 0 && control >= 0 && static_cast<DWORD>(control) >= 0x01010903 &&
      pjl::Effective(build, 18) == 1)
    return AppendOwnValue(build, keyword, u"1");
  return pjl::WriteSettingValue(build, id, keyword);
}

int WriteOneTimeText(HeaderBuild& build, WORD id, const std::u16string& keyword) {
  // The line is written only when setting 1321 can be read and is 0. A failed read means no line,
  // not an error.
  DWORD suppressed = 1;
  if (!pjl::ReadNumber(build, 1321, &suppressed) || suppressed != 0) return 0;
  std::string narrow;
  if (!pjl::ReadNarrowText329(build, &narrow) || narrow.empty()) return 0;
  const int written = AppendOutsideValue(build, keyword, AnsiToWide(narrow));
  // The setting is emptied only after the append succeeded, so a failed append leaves the text in
  // place.
  if (written > 0) {
    // The text goes into one header only.
    const WCHAR empty = 0;
    // A text setting is passed as the address of a pointer to the text, the same form in which a
    // read leaves it in the slot.
    const WCHAR* pointer = &empty;
    DeviceDataSetValue(id, build.context->settings, build.context->printerData, SETTING_TYPE_TEXT, sizeof empty,
                       &pointer);
  }
  return written;
}

int WritePaperName(HeaderBuild& build, WORD id, const std::u16string& keyword) {
  pjl::SettingRead read;
  if (const int status = pjl::ReadSetting(build, id, &read); status < 0) return status;
  // The reported type decides how the slot is read, so the code may be stored in more than one
  // number type.
  const WORD code = ReadTypedShort(read.type, &read.slot);
  if (!IsUserPaperCode(code)) {
    const char16_t* name = pjl::PjlPaperName(code);
    // A code that is neither a user size nor in the table has no name to write, and the line
    // fails.
    if (!name) return PJL_ERROR_JOB_DATA;
    return AppendOwnValue(build, keyword, name);
  }
  DWORD feed = 0;
  if (!pjl::ReadNumber(build, kFeedSetting, &feed)) return PJL_ERROR_JOB_DATA;
  std::u16string formName;
  WORD width = 0;
  WORD length = 0;
  // The form name is read first and the spooler is asked only if that worked. A missing name,
  // printer or form fails the line, since the size cannot be written without it.
  if (!pjl::ReadText(build, static_cast<WORD>(kUserPaperNameSetting + UserPaperSlot(code)), &formName) ||
      !FormSizeInMillimetres(build.context->printer, formName, &width, &length))
    return PJL_ERROR_JOB_DATA;
  // Feed 2 puts the width first: a form of 210 by 297 gives UNFIXED:210:297, and with another feed
  // UNFIXED:297:210.
  const bool widthFirst = feed == kFeedShortEdge;
  return AppendOwnValue(build, keyword, Format(kUserPaperFormat, widthFirst ? width : length, widthFirst ? length : width));
}

int WriteFeedDirection(HeaderBuild& build, WORD id, const std::u16string& keyword) {
  // Setting 412 holds the feed of a tray that is set to a user paper size.
  struct TrayPair {
    WORD kind;
    WORD size;
  };
  constexpr TrayPair kTrayPairs[] = {{404, 407}, {405, 408}, {406, 409}};
  bool fromTray = false;
  // Only setting 412 looks at the trays, and one tray with kind 1 and size 4 is enough. A tray
  // setting that cannot be read counts as 0 and so does not match.
  if (id == 412) {
    for (const TrayPair& pair : kTrayPairs) {
      if (pjl::NumberOr(build, pair.kind, 0) == 1 && pjl::NumberOr(build, pair.size, 0) == 4) {
        fromTray = true;
        break;
      }
    }
  }
  DWORD feed = 0;
  // Without such a tray, setting 412 also takes its feed from 438.
  if (!pjl::ReadNumber(build, fromTray ? WORD{412} : kFeedSetting, &feed)) return PJL_ERROR_JOB_DATA;
  // Feed 2 gives SEF; all other values give LEF.
  return AppendOwnValue(build, keyword, feed == kFeedShortEdge ? u"SEF" : u"LEF");
}

int WriteNumberText(HeaderBuild& build, WORD id, const std::u16string& keyword) {
  std::u16string text;
  if (!pjl::ReadText(build, id, &text)) return PJL_ERROR_SETTING_READ;
  if (text.empty()) return 0;  // nothing given: no line
  // Leading zeros are stripped as text, without turning it into a number: "007" gives "7" and
  // "000" gives "0". Length is therefore no concern, and since the digits are not checked the
  // result is still cleaned as an outside text.
  const size_t first = text.find_first_not_of(u'0');
  // Only zeros: the number zero.
  text = first == std::u16string::npos ? std::u16string(u"0") : text.substr(first);
  return AppendOutsideValue(build, keyword, text);
}

// Declared ahead because WriteDocumentNameOrText calls it before its definition.
int WriteDocumentNameAttr(HeaderBuild& build, WORD id, const std::u16string& keyword);

int WriteDocumentNameOrText(HeaderBuild& build, WORD id, const std::u16string& keyword) {
  DWORD mode = 0;
  if (!pjl::ReadNumber(build, 335, &mode)) return PJL_ERROR_SETTING_READ;
  if (mode == 0) {
    const int written = pjl::WriteSettingValue(build, id, keyword);
    // Failures to read the setting are reported as bad job data; other errors and the byte count
    // pass through unchanged.
    return written == PJL_ERROR_SETTING_READ || written == PJL_ERROR_UNKNOWN_SETTING ? PJL_ERROR_JOB_DATA : written;
  }
  // The document name writer ignores its id argument, so 0x9026 only names the setting it is
  // listed under.
  if (mode == 1) return WriteDocumentNameAttr(build, 0x9026, keyword);
  return PJL_ERROR_SETTING_335;
}

int WriteInsertedSheets(HeaderBuild& build, WORD, const std::u16string& keyword) {
  std::vector<DWORD> numbers;
  // Twenty consecutive settings hold one sheet number each. Unreadable ones and values outside 2
  // to 9998 are skipped without failing the line.
  for (WORD id = 1834; id <= 1853; ++id) {
    DWORD value = 0;
    if (pjl::ReadNumber(build, id, &value) && value >= 2 && value <= 9998) numbers.push_back(value);
  }
  if (numbers.empty()) return 0;
  // Sorting must come first, because unique removes only equal neighbours: 7, 3, 7 becomes 3, 7
  // and is written as "3:7".
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::u16string list;
  for (DWORD number : numbers) {
    if (!list.empty()) list += u':';
    // The range test above keeps each number within an unsigned short.
    list += Format("%hu", static_cast<unsigned short>(number));
  }
  return AppendOwnValue(build, keyword, list);
}

int WriteLogonUser(HeaderBuild& build, WORD, const std::u16string& keyword) {
  WCHAR name[257] = {};
  DWORD size = 257;
  // A failed call may leave anything in the buffer, so it is emptied; ValidateOwnerText then
  // refuses it and the fixed name is used.
  if (!GetJobUserName(name, &size)) name[0] = 0;
  std::string ansi;
  if (!pjl::ValidateOwnerText(name, &ansi)) ansi = "UnknownUser";
  std::u16string user = AnsiToWide(ansi);
  // ValidateOwnerText lets a double quote through, since 0x22 is in its range, so the name is
  // still cleaned for a quoted place.
  PjlCleanText(user.data(), InQuotes(build, keyword));
  // Keyword and name as one text.
  return PjlAppendText(&build.out, (keyword + user).c_str());
}

int WriteOwnerText(HeaderBuild& build, WORD, const std::u16string& keyword) {
  const JobHeaderContext* context = build.context;
  if (context->ownerTextOn != 1) return 0;
  const CHAR* text = context->ownerText;
  // strnlen stops at the field's size, so a text that fills the field without a zero is read no
  // further.
  const std::string owner(text, strnlen(text, PJL_OWNER_TEXT_BYTES));
  return AppendOutsideValue(build, keyword, AnsiToWide(owner));
}

int WriteDelayedPrintTime(HeaderBuild& build, WORD, const std::u16string& keyword) {
  DWORD hour = 0;
  DWORD minute = 0;
  if (!pjl::ReadNumber(build, 451, &hour) || !pjl::ReadNumber(build, 452, &minute)) return PJL_ERROR_SETTING_READ;
  // The range is tested on the full DWORD before the casts to BYTE; otherwise an hour of 256 would
  // become 0 and look valid.
  if (hour > 23 || minute > 59) return 0;  // no such time of day
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::u16string text;
  if (!pjl::FormatDelayedPrintTime(now, static_cast<BYTE>(hour), static_cast<BYTE>(minute), &text)) return 0;
  return AppendOwnValue(build, keyword, text);
}

int WriteDocumentNameAttr(HeaderBuild& build, WORD, const std::u16string& keyword) {
  const bool doubleByte = build.Has(pjl::kCapDbcsDocumentName);
  std::string name = WideToAnsi(build.context->documentName);
  // With double-byte names allowed, a long name is cut to 24 bytes at a character boundary.
  // Without them, a name over 12 bytes is not cut: the line is left out.
  if (doubleByte)
    name = CutAtCharacter(name, 24);
  else if (name.size() > 12)
    return 0;
  // Checked after the cut, so only the part that would be written has to pass. A missing document
  // name arrives here empty and gives no line.
  if (!IsValidPjlText(name, doubleByte)) return 0;
  return AppendOutsideValue(build, keyword, AnsiToWide(name));
}

int WriteStartTime(HeaderBuild& build, WORD id, const std::u16string& keyword) {
  // The time is put together from settings 1801 and 1802 only for this kind of job with the
  // setting on: 9 and 5 give "09:05". An unreadable part counts as 0. In other cases the setting's
  // plain value is written.
  if (build.jobControlKind == 2 && pjl::Effective(build, id) == 1) {
    const DWORD hour = pjl::NumberOr(build, 1801, 0);
    const DWORD minute = pjl::NumberOr(build, 1802, 0);
    return AppendOwnValue(build, keyword, Format("%02d:%02d", static_cast<int>(hour), static_cast<int>(minute)));
  }
  return pjl::WriteSettingValue(build, id, keyword);
}

using ValueWriter = int (*)(HeaderBuild& build, WORD id, const std::u16string& keyword);
struct ValueWriterRow {
  WORD settingId;
  ValueWriter writer;
};
// Settings that need more than their plain value. All writers share one signature so that
// WriteTemplateValue can call them through the table, which is why some leave the id unnamed. A
// new row takes effect without further changes.
constexpr ValueWriterRow kValueWriters[] = {
    {12, WriteCopies},
    {329, WriteOneTimeText},
    {410, WritePaperName},
    {411, WritePaperName},
    {412, WriteFeedDirection},
    {438, WriteFeedDirection},
    {435, WriteNumberText},
    {1831, WriteDocumentNameOrText},
    {1834, WriteInsertedSheets},
    {8193, WriteLogonUser},
    {8201, WriteOwnerText},
    {0x8010, WriteDelayedPrintTime},
    {0x9026, WriteDocumentNameAttr},
    {1800, WriteStartTime},
};

// Bytes of a value of each writable reported type (0: no size check).
struct ValueTypeRow {
  WORD type;
  DWORD size;
};
// A type without a row is refused by WriteSettingValue. Type 7 has a row only to reach its own
// branch there; the sizes guard the typed reads.
constexpr ValueTypeRow kValueTypes[] = {
    {SETTING_TYPE_LONG, 4}, {SETTING_TYPE_SHORT, 2}, {SETTING_TYPE_WORD, 2},     {SETTING_TYPE_INT, 4},
    {SETTING_TYPE_DWORD, 4}, {SETTING_TYPE_TEXT, 0}, {7, 0},                    {SETTING_TYPE_BYTE, 1},
    {SETTING_TYPE_FONTLONG, 4},
};

}  // namespace

namespace pjl {

// Returns a pointer to a constant text that the caller must not free, or null for a code without a
// row.
const char16_t* PjlPaperName(WORD paperCode) {
  for (const PjlPaperNameRow& row : kPjlPaperNameTable)
    if (row.code == paperCode) return row.name;
  return nullptr;
}

bool FormatDelayedPrintTime(const SYSTEMTIME& now, BYTE hour, BYTE minute, std::u16string* text) {
  std::tm when{};
  when.tm_year = now.wYear - 1900;
  when.tm_mon = now.wMonth - 1;
  when.tm_mday = now.wDay;
  when.tm_hour = hour;
  when.tm_min = minute;
  // Lets the C library work out whether daylight saving applies on that day.
  when.tm_isdst = -1;
  // Hours and minutes compare as one number. At 22:15, a request for 06:00 compares 2215 with 600
  // and moves to the next day; a request for the current minute stays today.
  if (now.wHour * 100 + now.wMinute > hour * 100 + minute) when.tm_mday += 1;  // passed today: tomorrow
  // mktime also normalises the fields, so it must run before they are formatted: day 32 of a
  // 31-day month becomes day 1 of the next, with the year carried along if needed.
  if (std::mktime(&when) == static_cast<std::time_t>(-1)) return false;
  *text = Format("%04d:%02d:%02d:%02d:%02d", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour,
                 when.tm_min);
  return true;
}

int WriteSettingValue(HeaderBuild& build, WORD settingId, const std::u16string& keyword) {
  SettingRead read;
  if (const int status = ReadSetting(build, settingId, &read); status < 0) return status;
  const ValueTypeRow* row = nullptr;
  for (const ValueTypeRow& candidate : kValueTypes)
    if (candidate.type == read.type) row = &candidate;
  // Checked before anything is appended, so an unlisted type leaves the buffer as it was.
  if (!row) return PJL_ERROR_SETTING_TYPE;
  if (read.type == SETTING_TYPE_TEXT) {
    std::u16string text;
    // The text is read again through ReadText, which handles the byte text of setting 329 and
    // bounds the copy by the reported length.
    if (!ReadText(build, settingId, &text)) return PJL_ERROR_SETTING_READ;
    return AppendOutsideValue(build, keyword, text);
  }
  if (read.type == 7) {
    // The keyword goes out although the result is an error. In the quoted form, WriteTemplateLine
    // rewinds it.
    const int written = PjlAppendText(&build.out, keyword.c_str());
    return written < 0 ? written : PJL_ERROR_VALUE_TYPE;
  }
  if (read.length != row->size) return PJL_ERROR_VALUE_SIZE;

  std::u16string value;
  switch (read.type) {
    case SETTING_TYPE_LONG:
      // This type is written as a switch: exactly 1 is ON, and every other value, negative ones
      // included, is OFF.
      value = ReadTypedInt(read.type, &read.slot) == 1 ? u"ON" : u"OFF";
      break;
    case SETTING_TYPE_SHORT:
      value = Format("%hd", static_cast<short>(ReadTypedShort(read.type, &read.slot)));
      break;
    case SETTING_TYPE_WORD:
    case SETTING_TYPE_BYTE:
      // Unsigned, in contrast to the short above: the same 16 bits 0xFFFF give 65535 here and -1
      // there.
      value = Format("%hu", static_cast<unsigned short>(ReadTypedShort(read.type, &read.slot)));
      break;
    case SETTING_TYPE_DWORD:
      value = Format("%lu", static_cast<unsigned long>(ReadTypedUInt(read.type, &read.slot)));
      break;
    default:  // 4 and 10: signed 32-bit numbers
      value = Format("%ld", static_cast<long>(ReadTypedInt(read.type, &read.slot)));
      break;
  }
  return AppendOwnValue(build, keyword, value);
}

// Special writers come first, then the plain value. Writers that want the plain value call
// WriteSettingValue directly; calling this function with their own id would lead back to
// themselves without end.
int WriteTemplateValue(HeaderBuild& build, WORD settingId, const std::u16string& keyword) {
  for (const ValueWriterRow& row : kValueWriters)
    if (row.settingId == settingId) return row.writer(build, settingId, keyword);
  return WriteSettingValue(build, settingId, keyword);
}

}  // namespace pjl
