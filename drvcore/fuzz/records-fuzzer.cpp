// libFuzzer target: the records the driver keeps per user and per printer,
// as they are found stored: the user setting record (versions 1 to 3) and
// the DFAX001 fax record with its destinations. The first input byte
// chooses the record; the rest is the stored record, exactly its size. A
// fax record's destinations are read and each one's job attribute line built
// in both forms, as the job header does.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz-printer.h"
#include "kemaro/drvcore/fax-data.h"
#include "kemaro/drvcore/user-settings-store.h"

using namespace drvcore_fuzz;

namespace {

SamplePrinter* printer;

void UserSettingRecord(const uint8_t* data, size_t size) {
  auto stored = std::make_unique<BYTE[]>(size ? size : 1);
  if (size) std::memcpy(stored.get(), data, size);
  auto record = std::make_unique<BYTE[]>(USER_SETTING_RECORD_BYTES);
  DefaultUserSettingInfo(printer->handle(), record.get());
  if (!ConvertUserSettingBlock(stored.get(), static_cast<DWORD>(size), record.get())) return;
  Settings s;
  ApplyUserSettingInfo(printer->handle(), s.pd(), record.get(), USER_SETTING_KIND_WHOLE);
}

void FaxRecord(const uint8_t* data, size_t size) {
  auto source = std::make_unique<BYTE[]>(size ? size : 1);
  if (size) std::memcpy(source.get(), data, size);
  WORD count = 0;
  LPBYTE record = ReadFaxRecord(printer->handle(), static_cast<DWORD>(size), source.get(), &count);
  if (!record) return;
  FaxRecordHeader header;
  GetFaxHeader(record, &header);
  FaxDialContext context{};
  std::memcpy(context.firstPrefix, u"0", 4);
  context.firstPrefixFlag = 1;
  for (WORD i = 0; i <= count; ++i) {
    FaxDestination destination;
    if (!GetFaxDestination(record, i, &destination)) continue;
    for (int mode : {FAX_LINE_PLAIN, FAX_LINE_ENCODED}) {
      for (BOOL encoded : {FALSE, TRUE}) {
        char line[1024];
        LONG length = 0;
        BuildFaxAttrLine(mode, &destination, &context, sizeof line, TRUE, encoded, line, &length);
        BuildFaxAttrLine(mode, &destination, &context, 0, FALSE, encoded, nullptr, &length);
        char small[16];
        BuildFaxAttrLine(mode, &destination, &context, sizeof small, TRUE, encoded, small, &length);
      }
    }
    WCHAR codes[FAX_CODE_LIST_MAX + 1];
    WCHAR list[61];
    std::memcpy(list, destination.item1Codes, sizeof destination.item1Codes);
    list[60] = 0;
    FormatFaxCodeList(list, codes, FAX_CODE_LIST_MAX + 1);
  }
  FreeFaxBuffer(record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  printer = new SamplePrinter();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 128 * 1024) return 0;
  if (data[0] & 1) FaxRecord(data + 1, size - 1);
  else UserSettingRecord(data + 1, size - 1);
  return 0;
}
