// libFuzzer target of the escapes: the input is a flag byte and a sequence
// of escapes, each a little-endian code word, input size word and output
// size word followed by its input bytes. They are sent with ExtEscape on a
// new printer DC of the sample printer (made with the printer's default
// DEVMODE, as an application passes the one its print dialog gave), inside
// a document with an open page when flag bit 0 is set (the page is drawn on
// first when bit 1 is set).
//
// Every input and output buffer has exactly its size on the heap, so that a
// read or write past it is a sanitizer report. A job that results must
// still decode: no escape may break the stream it writes into.
//
// The escapes run on a small disk: no file may pass kLargestFile. A JPEG
// pass-through that declares gigabytes and stops is filled with zeros up to
// the work file's 2 GB bound; the scratch root is in memory, and a few
// workers filling at once took the whole machine's. With the bound such a
// transfer meets a full disk instead, which the driver must survive too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include <pxl-decoder.h>

#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/file-size-limit.h"
#include "kemaro/fuzzing.h"
#include "kemaro/platform.h"
#include "kemaro/ui-responder.h"

namespace {

namespace fs = std::filesystem;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "escapes fuzzer: %s (error %u)\n", what, GetLastError());
  std::abort();
}

const char16_t* kPrinter = u"Fuzz Printer";
fs::path g_output;
// The printer's default DEVMODE, built once: without one the driver builds
// the defaults of every setting for each DC, which is most of a DC's making
// and none of the escapes'.
std::vector<BYTE> g_devmode;
// The disk's room for one file, far beyond what a page of escapes writes
// unless a transfer is filled with zeros.
constexpr rlim_t kLargestFile = 64u << 20;
// A full disk asks the user to make room and write again; the person at the
// fuzzer tries a few times, then cancels (otherwise the box would come back
// for ever).
constexpr int kBoxesAnsweredByDefault = 4;
int g_boxesThisInput = 0;
// Held for the whole run, never deleted (see LLVMFuzzerInitialize).
HDC g_driverKeeper = nullptr;

void InstallPrinter() {
  const fs::path bin = kemaro::fuzzing::bin_dir();
  kemaro::platform::set_administrator(true);
  const std::u16string driverFile = Wide((bin / "kemaroim.so").string());
  const std::u16string dataFile = Wide((bin / "VK4800QX.DDD").string());
  std::u16string files;
  for (const char* name : {"kemarodm.so", "kemaroir.xrs", "jobstamp32.so", "VK4800QX.DPF", "VK4800QX.cfg", "FAXCOVER.PXL"})
    files += Wide((bin / name).string()) + u'\0';
  files += u'\0';
  std::u16string driverName = u"Kemaro VK4800QX";
  DRIVER_INFO_3W driver{};
  driver.cVersion = 3;
  driver.pName = driverName.data();
  driver.pDriverPath = const_cast<LPWSTR>(driverFile.c_str());
  driver.pConfigFile = const_cast<LPWSTR>(driverFile.c_str());
  driver.pDataFile = const_cast<LPWSTR>(dataFile.c_str());
  driver.pDependentFiles = files.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) Fail("AddPrinterDriver");
  std::u16string name(kPrinter), port(u"FILE:"), processor(u"winprint");
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driverName.data();
  info.pPrintProcessor = processor.data();
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!added) Fail("AddPrinter");
  ClosePrinter(added);
  kemaro::platform::reset_administrator();
}

uint16_t Get16(const uint8_t* data) { return static_cast<uint16_t>(data[0] | (data[1] << 8)); }

// Fresh boxes for each input: the history of every box shown would
// otherwise grow through the whole run.
void ResetMessageBoxes() {
  kemaro::platform::reset_message_boxes();
  g_boxesThisInput = 0;
  // IDCANCEL is taken as the default button by a box without Cancel.
  kemaro::platform::set_message_box_responder([](const kemaro::platform::MessageBoxRecord&) {
    return ++g_boxesThisInput > kBoxesAnsweredByDefault ? IDCANCEL : 0;
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kemaro::fuzzing::use_scratch_root();
  HMODULE self = GetModuleHandleW(nullptr);
  InitModulePaths(self, nullptr);
  if (!LoadDeviceDataModule(self)) Fail("kemarodm is not beside the fuzz target");
  InstallPrinter();
  g_devmode.assign(DRIVER_DEVMODE_BYTES, 0);
  DWORD devmodeSize = DRIVER_DEVMODE_BYTES;
  if (ConvertDevmode(kPrinter, nullptr, reinterpret_cast<PDEVMODEW>(g_devmode.data()), &devmodeSize,
                     CDM_DRIVER_DEFAULT) != CONVERT_DEVMODE_DEFAULTS)
    Fail("the printer's default DEVMODE");
  // An information context held for the whole run keeps the driver loaded
  // between the inputs' DCs, as a spooler keeps it between jobs; otherwise
  // every DC loads it, and its resources, afresh.
  g_driverKeeper = CreateICW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(g_devmode.data()));
  if (!g_driverKeeper) Fail("the information context");
  // Inside the scratch root, so that it goes with the run.
  g_output = kemaro::fuzzing::scratch_root() / "escapes-fuzz.prn";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  ResetMessageBoxes();
  // The small disk, while the escapes write; lifted again to read the job.
  kemaro::testing::FileSizeLimit smallDisk(kLargestFile);
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(g_devmode.data()));
  if (!dc) Fail("CreateDC");
  std::error_code ignored;
  fs::remove(g_output, ignored);
  const std::u16string output = Wide(g_output.string());
  bool document = false;
  if (flags & 1) {
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Fuzz";
    doc.lpszOutput = output.c_str();
    if (StartDocW(dc, &doc) <= 0) Fail("StartDoc");
    if (StartPage(dc) <= 0) Fail("StartPage");
    if (flags & 2) Rectangle(dc, 10, 10, 200, 100);
    document = true;
  }
  size_t position = 1;
  int count = 0;
  while (position + 6 <= size && count++ < 64) {
    const int code = Get16(data + position);
    const size_t inSize = std::min<size_t>(Get16(data + position + 2), size - position - 6);
    const size_t outSize = Get16(data + position + 4);
    position += 6;
    std::unique_ptr<uint8_t[]> in(inSize ? new uint8_t[inSize] : nullptr);
    if (inSize) std::memcpy(in.get(), data + position, inSize);
    position += inSize;
    std::unique_ptr<uint8_t[]> out(outSize ? new uint8_t[outSize] : nullptr);
    if (outSize) std::memset(out.get(), 0xA5, outSize);
    ExtEscape(dc, code, static_cast<int>(inSize), reinterpret_cast<LPCSTR>(in.get()), static_cast<int>(outSize),
              reinterpret_cast<LPSTR>(out.get()));
    // A drawing between escapes, as the user-interface library draws stamps.
    if (document && (code & 0xFF) == 0x04) Rectangle(dc, 20, 20, 60, 60);
  }
  if (document) {
    EndPage(dc);
    EndDoc(dc);
  }
  DeleteDC(dc);
  smallDisk.Lift();
  if (document && fs::exists(g_output)) {
    // Read in one call: a character at a time through a stream iterator cost
    // more than some of the escapes themselves.
    const std::uintmax_t length = fs::file_size(g_output, ignored);
    if (ignored) Fail("the job file's size");
    std::vector<uint8_t> job(length);
    std::ifstream file(g_output, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(job.data()), static_cast<std::streamsize>(job.size())))
      Fail("the job file");
    if (!job.empty()) {
      const kemaro::pxl::DecodeResult decoded = kemaro::pxl::DecodeJob(job);
      if (!decoded.ok) {
        std::fprintf(stderr, "offset %zu: %s\n", decoded.error_offset, decoded.error.c_str());
        Fail("the job the escapes shaped does not decode");
      }
    }
  }
  return 0;
}
