// The device information query against real agents (Debian's snmpd, which
// snmpopt/tests/agent/run-agents.sh starts in network namespaces): the
// sample printer on a Standard TCP/IP port whose device is the agent at
// 127.0.0.1 (the sample model with three inputs, 256 MB, a duplex unit),
// queried through the real devattr, snmpopt3 and portaddr32, which the
// query loads by name; a port whose device does not answer; and the web
// page link opened through the shell's stand-in. Run outside that script
// every test is skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "devattr-binding.h"
#include "devquery-fixture.h"
#include "kemaro/shell-driver.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/ui-utilities.h"

namespace devquery_test {
namespace {

constexpr char16_t kModel[] = u"Vosk Laser Printer 4800qx";

void AddTcpPort(const std::u16string& port, const std::u16string& host) {
  std::u16string name(u",XcvMonitor Standard TCP/IP Port");
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  HANDLE monitor = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &monitor, &defaults)) << GetLastError();
  PORT_DATA_1 data{};
  std::memcpy(data.sztPortName, port.c_str(), port.size() * 2);
  std::memcpy(data.sztHostAddress, host.c_str(), host.size() * 2);
  data.dwVersion = 1;
  data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  data.cbSize = sizeof data;
  data.dwPortNumber = 9100;
  DWORD needed = 0, status = 0;
  EXPECT_TRUE(XcvDataW(monitor, u"AddPort", reinterpret_cast<PBYTE>(&data), sizeof data, nullptr, 0, &needed, &status));
  ClosePrinter(monitor);
}

class Agents : public DeviceQueryTest {
 protected:
  void SetUp() override {
    if (!std::getenv("KEMARO_SNMP_AGENTS")) GTEST_SKIP() << "needs the agents of run-agents.sh";
    DeviceQueryTest::SetUp();
    if (HasFatalFailure()) return;
    // The probes' wait dialogs run in real time: a worker that waits for a
    // device is waited for, not skipped by the test clock.
    kemaro::platform::freeze_clock(false);
    kemaro::platform::set_stall_grace(30000);
    kemaro::platform::set_worker_grace(10000);
    kemaro::platform::reset_shell_history();
  }
  void TearDown() override {
    DeviceQueryTest::TearDown();
    // Every close thread of devattr ends: the library goes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (GetModuleHandleA("devattr.dll") && std::chrono::steady_clock::now() < end) Sleep(10);
    EXPECT_EQ(GetModuleHandleA("devattr.dll"), nullptr) << "devattr stays loaded after its contexts closed";
  }

  void OnPrinter(const std::u16string& port, const std::u16string& host) {
    AddTcpPort(port, host);
    ASSERT_TRUE(SetPort(port, false));
  }
  DeviceQueryResult* Query() {
    return QueryDeviceInformation(window_, main_->ui->model, main_->ui->portName, kModel, 0, nullptr);
  }
};

TEST_F(Agents, TheQueryFillsOptionsTraysAndTheAddressFromTheAgent) {
  OnPrinter(u"KEMARO_DQ1", u"127.0.0.1");
  DeviceQueryResult* result = Query();
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->address, nullptr);
  EXPECT_EQ(result->address->settingId, 8209);
  EXPECT_EQ(std::u16string(result->address->value.text), u"127.0.0.1");

  // The sample model's rules: the duplex unit (read as a boolean) and tray
  // 3 (three inputs: not installed) through the conflict checker; the
  // memory size class (256 MB: 2) directly.
  const TypedSettingValue* duplex = Find(result->optionCount, result->options, 4103);
  const TypedSettingValue* tray3 = Find(result->optionCount, result->options, 4097);
  ASSERT_TRUE(duplex && tray3);
  EXPECT_EQ(Number(duplex), 1);
  EXPECT_EQ(Number(tray3), 0);
  const TypedSettingValue* memory = Find(result->directCount, result->directOptions, 4357);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(memory->length, 1u);
  EXPECT_EQ(Number(memory), 2);
  EXPECT_EQ(Find(result->optionCount, result->options, 4101), nullptr) << "a name the device does not know";

  // Trays: Tray 1 is input 1 (A4, stationery), Tray 2 input 2 (Letter,
  // recycled); the bypass input 3 has no tray without tray 3.
  ASSERT_EQ(result->trayCount, 18u);
  struct Expect {
    WORD setting;
    LONG value;
  };
  for (const Expect& e : {Expect{6145, 9}, Expect{6190, 2100}, Expect{6205, 2970}, Expect{6175, 1},
                          Expect{6147, 1}, Expect{6192, 2159}, Expect{6207, 2794}, Expect{6177, 4}}) {
    const TypedSettingValue* record = Find(result->trayCount, result->trays, e.setting);
    ASSERT_NE(record, nullptr) << e.setting;
    EXPECT_EQ(Number(record), e.value) << e.setting;
  }
  const TypedSettingValue* direction1 = Find(result->trayCount, result->trays, 6160);
  const TypedSettingValue* direction2 = Find(result->trayCount, result->trays, 6162);
  ASSERT_TRUE(direction1 && direction2);
  // The agent's input 1 feeds 297 mm along 210 mm across (long edge first:
  // 1), input 2 feeds 215.9 mm along 279.4 mm (2).
  EXPECT_EQ(Number(direction1), 1);
  EXPECT_EQ(Number(direction2), 2);
  for (DWORD i = 12; i < 18; ++i) EXPECT_EQ(result->trays[i].settingId, 0) << "the bypass input has no tray";
  FreeDeviceQueryResult(result);
}

TEST_F(Agents, RulesOfEveryKindOverTheDevicesValues) {
  OnPrinter(u"KEMARO_DQ2", u"127.0.0.1");
  FileModel rules("DQRULES.DDD");
  ASSERT_NE(rules.handle, nullptr);
  DevAttrParams* params = BuildDevAttrParams(main_->ui->model, main_->ui->portName, kModel);
  ASSERT_NE(params, nullptr);
  LPVOID device = DevAttrOpenSession(window_, params, DEVATTR_MODE_OPTIONS, nullptr);
  FreeDevAttrParams(params);
  ASSERT_NE(device, nullptr);
  DWORD firstCount = 0, secondCount = 0;
  TypedSettingValue *first = nullptr, *second = nullptr;
  ASSERT_TRUE(MapDeviceOptions(nullptr, device, rules.handle, &firstCount, &first, &secondCount, &second));
  DevAttrCloseDevice(device);

  struct Case {
    const char* what;
    WORD setting;
    bool firstList;
    LONG value;  // -1: absent
  };
  const Case cases[] = {
      {"kind 1", 4103, true, 1},
      {"kind 4", 4357, false, 256},
      {"kind 5 the device does not have", 4358, false, -1},
      {"flag bit 3: a record, its value zero", 4359, false, 0},
      {"exact: three inputs", 4097, true, 1},
      {"exact without an equal pair", 4098, true, -1},
      {"threshold over names the device does not have", 4360, false, -1},
      {"threshold (1, 1, 1) below the first pair", 4354, false, 5},
      {"threshold (1, 3, 3): the last pair", 4355, false, 6},
      {"threshold at index 1 (2, 2, 2)", 4356, false, 6},
      {"two names for a direct rule", 4353, false, -1},
  };
  for (const Case& c : cases) {
    const TypedSettingValue* record =
        c.firstList ? Find(firstCount, first, c.setting) : Find(secondCount, second, c.setting);
    if (c.value < 0) {
      EXPECT_EQ(record, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(record, nullptr) << c.what;
    EXPECT_EQ(Number(record), c.value) << c.what;
  }
  const TypedSettingValue* name = Find(secondCount, second, 8209);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name->value.text), u"KEMARO-PRN-01") << "kind 6: the device's name";
  FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, firstCount, first);
  FreeTypedSettingValues(DQ_FREE_WITH_TEXTS, secondCount, second);
}

TEST_F(Agents, APrinterThatDoesNotAnswerEndsInTheWizardAndTheQueryFails) {
  OnPrinter(u"KEMARO_DQ3", u"198.51.100.9");
  bool wizard = false;
  kemaro::platform::on_modal_idle(u"Find the Printer", [&](HWND sheet) {
    wizard = true;
    kemaro::platform::click(GetDlgItem(sheet, IDCANCEL));
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Query(), nullptr);
  EXPECT_TRUE(wizard) << "a device that is not proved leads to the device-selection wizard";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "the probe's time-out bounds it";
}

TEST_F(Agents, TheWebPageLinkOpensThePrintersAddress) {
  OnPrinter(u"KEMARO_DQ4", u"127.0.0.1");
  CallbackContext context{};
  context.window = window_;
  context.model = main_->ui->model;
  context.settings = Settings();
  context.printerData = PrinterData();
  ASSERT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(Settings()), PrinterData(), 8209, SETTING_TYPE_TEXT, u""), 0);
  EXPECT_TRUE(OpenPrinterWebPage(&context));
  auto opened = kemaro::platform::shell_execute_history();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].operation, u"open");
  EXPECT_EQ(opened[0].file, u"http://127.0.0.1/");
  EXPECT_EQ(opened[0].show, SW_SHOW);

  // A bidirectional USB printer without a registered status utility goes
  // on to the address query, with the address of the last query to try.
  kemaro::platform::reset_shell_history();
  ASSERT_TRUE(SetPort(u"USB001", true));
  context.settings = Settings();
  context.printerData = PrinterData();
  context.model = main_->ui->model;
  ASSERT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(Settings()), PrinterData(), 8209, SETTING_TYPE_TEXT,
                         u"198.51.100.2"),
            0);
  EXPECT_TRUE(OpenPrinterWebPage(&context));
  opened = kemaro::platform::shell_execute_history();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].file, u"http://198.51.100.2/");
  EXPECT_TRUE(kemaro::platform::process_history().empty());
}

}  // namespace
}  // namespace devquery_test
