// The device query where the model's devattr is missing: this program runs
// from a directory of its own, which is its driver directory, and devattr
// is not there. The query and the address query fail without a message,
// the first devattr path is kept for the process, and nothing loads.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/spooler.h>

#include <string>

#include "devattr-binding.h"
#include "device-query.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/platform.h"
#include "kemaro/testing.h"
#include "kemaro/ui-responder.h"
#include "sample-printer.h"

namespace {

TEST(AbsentDevattr, TheQueryFailsQuietlyAndKeepsTheFirstPath) {
  InitModulePaths(GetModuleHandleW(nullptr), nullptr);
  kemaro::platform::set_administrator(true);
  const auto installed = kemaro::sample::InstallSamplePrinter(kemaro::testing::bin_dir(), true);
  ASSERT_NE(installed.status, kemaro::sample::SampleStatus::Failed) << installed.error;
  kemaro::platform::reset_message_boxes();

  // A path too long is never kept.
  EXPECT_FALSE(SetDevAttrDllName(std::string(DEVATTR_PATH_MAX + 1, 'a').c_str()));
  EXPECT_FALSE(SetDevAttrDllName(nullptr));

  std::u16string name(u"Kemaro Sample Printer");
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  ModelHandle* model = ModelOpen(printer);
  ASSERT_NE(model, nullptr);
  DevAttrParams* params = BuildDevAttrParams(model, u"KEMARO_ABSENT", u"Vosk Laser Printer 4800qx");
  ASSERT_NE(params, nullptr);
  const std::string kept = params->devattrPath;
  EXPECT_NE(kept.find("devquery-absent\\devattr.dll"), std::string::npos) << kept;
  FreeDevAttrParams(params);

  EXPECT_EQ(QueryDeviceInformation(nullptr, model, u"KEMARO_ABSENT", u"Vosk Laser Printer 4800qx", 0, nullptr),
            nullptr);
  WCHAR address[256] = {};
  EXPECT_FALSE(QueryDeviceNetworkAddress(nullptr, model, u"KEMARO_ABSENT", u"Vosk Laser Printer 4800qx",
                                         u"127.0.0.1", address));
  EXPECT_TRUE(kemaro::platform::message_box_history().empty()) << "no message of its own";
  EXPECT_EQ(GetModuleHandleA("devattr.dll"), nullptr);

  // The path of the first query is the process's: the same path again is
  // taken, another one refused.
  EXPECT_TRUE(SetDevAttrDllName(kept.c_str()));
  const std::string other = (kemaro::testing::bin_dir() / "devattr.dll").string();
  EXPECT_FALSE(SetDevAttrDllName(other.c_str()));
  EXPECT_EQ(DevAttrOpenDevice("portaddr32.dll", "snmpopt3.dll"), nullptr);
  LONG value = 0;
  EXPECT_EQ(DevAttrGetValueInteger(nullptr, "NumberOfInputTray", 0, &value), 1) << "a wrapper without its library";

  ModelClose(model);
  ClosePrinter(printer);
}

}  // namespace
