// The fax destination lines of a fax job's header: one job attribute line
// per selected destination of the DFAX001 record, made by the fax data of
// the core library from destination texts cleaned for the header.
#include <cstring>
#include <string>
#include <string_view>

#include "kemaro/drvcore/fax-data.h"
#include "pjl-internal.h"

namespace {

using pjl::HeaderBuild;

constexpr DWORD kFaxLineBytes = 512;
constexpr char16_t kFaxRecordTag[] = u"DFAX001";

// Cleans a text field in place, never reading past the field.
template <size_t N>
void CleanField(WCHAR (&field)[N], bool quoted) {
  field[N - 1] = 0;
  PjlCleanText(field, quoted);
}

// A text setting into a field of the dial context (cut to the field).
template <size_t N>
bool ReadPrefix(const HeaderBuild& build, WORD id, WCHAR (&field)[N], bool quoted) {
  std::u16string text;
  if (!pjl::ReadText(build, id, &text)) return false;
  PjlCleanText(text.data(), quoted);
  const size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), length * sizeof(WCHAR));
  field[length] = 0;
  return true;
}

bool ReadDialContext(const HeaderBuild& build, bool quoted, FaxDialContext* context) {
  *context = FaxDialContext{};
  DWORD flag = 0;
  if (!ReadPrefix(build, 5141, context->firstPrefix, quoted) || !pjl::ReadNumber(build, 5142, &flag)) return false;
  context->firstPrefixFlag = flag;
  if (!ReadPrefix(build, 5143, context->secondPrefix, quoted) || !pjl::ReadNumber(build, 5144, &flag)) return false;
  context->secondPrefixFlag = flag;
  if (!pjl::ReadNumber(build, 5145, &flag)) return false;
  context->noPrefixFlag = flag;
  return true;
}

}  // namespace

namespace pjl {

int WriteFaxLines(HeaderBuild& build) {
  const FaxDestinationRange* range = build.context->faxRange;
  if (!range) return 0;
  const LONGLONG count = Effective(build, 380);
  if (count < 0 || range->first > range->last || range->last >= count) return PJL_ERROR_JOB_DATA;

  FaxRecordHeader header;
  if (!range->record || !GetFaxHeader(range->record, &header)) return PJL_ERROR_JOB_DATA;
  header.tag[7] = 0;
  if (std::u16string_view(header.tag) != kFaxRecordTag) return PJL_ERROR_JOB_DATA;
  if (header.count != count) return 0;  // the record is not the one the settings describe

  const bool quoted = build.Quoted();
  FaxDialContext dial;
  if (!ReadDialContext(build, quoted, &dial)) return PJL_ERROR_JOB_DATA;
  const int mode = build.Has(kCapFaxLineVariant2) ? FAX_LINE_ENCODED : FAX_LINE_PLAIN;

  int total = 0;
  for (DWORD index = range->first; index <= range->last; ++index) {
    FaxDestination destination;
    if (!GetFaxDestination(range->record, static_cast<WORD>(index), &destination)) return PJL_ERROR_JOB_DATA;
    // The destination's texts are outside input.
    CleanField(destination.number, quoted);
    CleanField(destination.item4Text, quoted);
    CleanField(destination.item1Codes, quoted);
    CleanField(destination.item5Text, quoted);
    CleanField(destination.item6Text, quoted);
    char line[kFaxLineBytes] = {};
    LONG length = 0;
    if (!BuildFaxAttrLine(mode, &destination, &dial, kFaxLineBytes, quoted, FALSE, line, &length))
      return PJL_ERROR_JOB_DATA;
    line[kFaxLineBytes - 1] = 0;
    const int written = PjlAppendAnsiText(&build.out, line);
    if (written < 0) return written;
    total += written;
  }
  return total;
}

}  // namespace pjl
