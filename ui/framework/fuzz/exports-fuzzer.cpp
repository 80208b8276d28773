// libFuzzer target: the DEVMODE an application hands kemaroiu, through the
// merge of DrvDocumentPropertySheets without a sheet (into an output of a
// size the input chooses: nothing may be written past it) and through
// DrvDeviceCapabilities (a list may not outgrow the count it answered); and
// the input as the start command text of PRINTER_EVENT_INITIALIZE, whose
// program must be an absolute path quoted at its start.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exports/exports-internal.h"
#include "fuzz-printer.h"

using namespace drvcore_fuzz;

namespace {

SamplePrinter* printer;
constexpr BYTE kGuard = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  printer = new SamplePrinter();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<BYTE> claimed = ClaimedDevmode(data, size);
  auto* devmode = reinterpret_cast<PDEVMODEW>(claimed.data());

  if (RunsWholePath(data, size)) {
    // The output's size and the mode come from the input.
    const DWORD capacities[] = {0, 100, 220, 1000, 1532};
    const DWORD capacity = capacities[size ? data[0] % 5 : 0];
    const DWORD modes[] = {DM_COPY, DM_COPY | DM_UPDATE, DM_COPY | DM_USER_DEFAULT, DM_PROMPT, 0};
    std::vector<BYTE> out(1600, kGuard);
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof(header);
    header.hPrinter = printer->handle();
    header.pdmIn = devmode;
    header.pdmOut = reinterpret_cast<PDEVMODEW>(out.data());
    header.cbOut = capacity;
    header.fMode = modes[size > 1 ? data[1] % 5 : 0];
    const LONG result = DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header));
    for (size_t i = capacity; i < out.size(); ++i) {
      if (out[i] != kGuard) Fail("the merge wrote past the output the caller sized");
    }
    if (result == 1 && header.cbOut != 1532) Fail("cbOut is the DEVMODE's size");

    const DWORD count = DrvDeviceCapabilities(printer->handle(), const_cast<PWSTR>(printer->name()), DC_PAPERS, nullptr, devmode);
    if (count != 0xFFFFFFFFu && count < 1000) {
      std::vector<WORD> codes(count + 4, 0xBEEF);
      DrvDeviceCapabilities(printer->handle(), const_cast<PWSTR>(printer->name()), DC_PAPERS, codes.data(), devmode);
      for (size_t i = count; i < codes.size(); ++i) {
        if (codes[i] != 0xBEEF) Fail("the paper list outgrew its count");
      }
    }
  }

  // The input as a command text.
  std::u16string text(size / 2, 0);
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  std::u16string program;
  if (ParseInitializeCommand(text.c_str(), &program)) {
    const std::u16string line(text.c_str());
    if (line.size() < program.size() + 2 || line[0] != u'"' || line.compare(1, program.size(), program) != 0 ||
        line[program.size() + 1] != u'"') {
      Fail("the program is not the quoted start of the command");
    }
    if (!(program[0] == u'/' || (program.size() >= 3 && program[1] == u':'))) Fail("a program path that is not absolute");
  }
  return 0;
}
