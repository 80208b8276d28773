// A second process for the job tests: prints one RAW job of the text given
// to the printer given, in the data root of $KEMARO_ROOT, and says how
// EndDocPrinter ended ("delivered" or "failed <error>").
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/utf.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: spooler-job-child PRINTER TEXT\n");
    return 2;
  }
  std::u16string name = kemaro::platform::to_utf16(argv[1]);
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(name.data(), &printer, &defaults)) {
    std::printf("failed %u\n", static_cast<unsigned>(GetLastError()));
    return 1;
  }
  std::u16string document(u"child document");
  DOC_INFO_1W info{document.data(), nullptr, nullptr};
  DWORD written = 0;
  if (!StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)) ||
      !WritePrinter(printer, argv[2], static_cast<DWORD>(std::strlen(argv[2])), &written)) {
    std::printf("failed %u\n", static_cast<unsigned>(GetLastError()));
    return 1;
  }
  BOOL ok = EndDocPrinter(printer);
  if (ok) {
    std::printf("delivered\n");
  } else {
    std::printf("failed %u\n", static_cast<unsigned>(GetLastError()));
  }
  ClosePrinter(printer);
  return ok ? 0 : 1;
}
