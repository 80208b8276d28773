// devattr against real agents (Debian's snmpd) that
// snmpopt/tests/agent/run-agents.sh starts in network namespaces: the
// printer at 127.0.0.1 (198.51.100.1 on the bridge), a second printer of the
// model at 198.51.100.2, another model at 198.51.100.3 (community
// "kemaro-private"); nothing answers at 198.51.100.9. Run outside that
// script every test is skipped.
//
// The wait dialogs run the window system's modal loop, which skips the test
// clock to the next timer when it has nothing to do: a probe that a real
// agent answers in milliseconds would lose against a time limit, so the tests
// that expect an answer set the time limit to 0 (no timer), and the tests of
// the time limit use an address nobody answers.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "device-context.h"
#include "devattr-fixture.h"
#include "devattr-module.h"
#include "wait-task.h"

namespace devattr_test {
namespace {

using devattr::CDeviceContext;
using devattr::CDiscoveryTask;
using Clock = std::chrono::steady_clock;

constexpr const char* kModel = "Vosk Laser Printer 4800qx";
constexpr const char* kFilter = "1.3.6.1.4.1.55108";
constexpr const char* kPrinter = "127.0.0.1";
constexpr const char* kSecond = "198.51.100.2";
constexpr const char* kOther = "198.51.100.3";
constexpr const char* kNobody = "198.51.100.9";

class Agents : public DevattrTest {
 protected:
  void SetUp() override {
    if (!std::getenv("KEMARO_SNMP_AGENTS")) GTEST_SKIP() << "needs the agents of run-agents.sh";
    DevattrTest::SetUp();
  }

  // A context that waits for its probes without a time limit.
  void* OpenUnlimited() {
    void* context = Open();
    EXPECT_EQ(api_.Set32(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, 0), kQVZADCSuccess);
    return context;
  }

  LONG Integer(void* context, const char* name, unsigned index = 0) {
    LONG value = -12345;
    EXPECT_EQ(api_.Integer(context, name, index, &value), kQVZADCSuccess) << name;
    return value;
  }
  std::string Text(void* context, const char* name, unsigned index = 0) {
    char value[256] = "unset";
    EXPECT_EQ(api_.String(context, name, index, value), kQVZADCSuccess) << name;
    return value;
  }
};

TEST_F(Agents, SelectsThePrinterBehindAStandardTcpIpPortAndReadsItsOptions) {
  AddTcpPort("KEMARO_1", kPrinter);
  void* context = OpenUnlimited();
  ASSERT_EQ(api_.Select(context, nullptr, "KEMARO_1", kModel, kFilter), kQVZADCSuccess);

  EXPECT_EQ(Integer(context, "NumberOfInputTray"), 3);
  EXPECT_EQ(Integer(context, "MemorySizeInMByte"), 256);
  bool duplex = false;
  EXPECT_EQ(api_.Boolean(context, "DuplexModule", 0, &duplex), kQVZADCSuccess);
  EXPECT_TRUE(duplex);
  EXPECT_EQ(Text(context, "InputTrayName", 2), "Bypass");
  EXPECT_EQ(Text(context, QVZADC_VALUE_NETWORK_ADDRESS), kPrinter);
  EXPECT_EQ(Text(context, QVZADC_VALUE_DEVICE_NAME), "KEMARO-PRN-01");
  EXPECT_EQ(Text(context, QVZADC_ATTR_COMMUNITY), "");

  // What the option library refuses, mapped.
  struct Case {
    const char* name;
    unsigned index;
    int status;
  };
  for (const Case& c : {Case{"NoSuchOption", 0, kQVZADCNotSupported}, Case{"InputTrayName", 3, kQVZADCFailure}}) {
    char text[256];
    EXPECT_EQ(api_.String(context, c.name, c.index, text), c.status) << c.name;
  }
  ULONG kilobytes = 0;
  EXPECT_EQ(api_.UInteger(context, "MemorySizeInKByte", 0, &kilobytes), kQVZADCNotSupported);
  LONG value = 0;
  EXPECT_EQ(api_.Integer(context, "InputTrayMediaSize", 65536 + 1, &value), kQVZADCSuccess)
      << "the index is passed as 16 bits";
  EXPECT_TRUE(Boxes().empty());
}

// Another model, even with the community that makes it answer, is not
// selected; mode 1 goes on to the wizard without a message.
TEST_F(Agents, AnotherModelBehindThePortIsNotSelected) {
  AddTcpPort("OTHER_1", kOther);
  void* context = OpenUnlimited();
  ASSERT_EQ(api_.Set(context, QVZADC_ATTR_COMMUNITY, "kemaro-private"), kQVZADCSuccess);
  EXPECT_EQ(api_.Select(context, nullptr, "OTHER_1", kModel, kFilter), kQVZADCSuccess);
  LONG trays = 0;
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCNoDevice);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Agents, ModeTwoFindsTheAddressOfThePortOrTriesTheGivenOne) {
  AddTcpPort("KEMARO_1", kPrinter);
  void* context = OpenUnlimited();
  ASSERT_EQ(api_.Set16(context, QVZADC_ATTR_MODE, 2), kQVZADCSuccess);
  ASSERT_EQ(api_.Set(context, QVZADC_ATTR_TRY_ADDRESS, kSecond), kQVZADCSuccess);
  ASSERT_EQ(api_.Select(context, nullptr, "KEMARO_1", kModel, kFilter), kQVZADCSuccess);
  EXPECT_EQ(Text(context, QVZADC_VALUE_NETWORK_ADDRESS), kPrinter);

  // A port without an address: the try address is probed; the device
  // selected before is gone as soon as that probe starts.
  ASSERT_EQ(api_.Select(context, nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  EXPECT_EQ(Text(context, QVZADC_VALUE_NETWORK_ADDRESS), kSecond);
  LONG trays = 0;
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCSuccess);
  EXPECT_EQ(trays, 0) << "mode 2 reads no options";

  // A try address with two dots is not an address to try: no probe starts,
  // so the device selected before stays.
  ASSERT_EQ(api_.Set(context, QVZADC_ATTR_TRY_ADDRESS, "198.51.100"), kQVZADCSuccess);
  ASSERT_EQ(api_.Select(context, nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  EXPECT_EQ(Text(context, QVZADC_VALUE_NETWORK_ADDRESS), kSecond);
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
  EXPECT_TRUE(Boxes().empty());
}

// Cancel in the probe's wait dialog: nothing is selected, although the
// printer answers the worker a moment later. (A printer that answers before
// the dialog is first idle is selected before anyone could cancel; the
// stand-in library's test holds its device until after Cancel.)
TEST_F(Agents, CancelDuringAProbeLeavesNothingSelected) {
  AddTcpPort("KEMARO_1", kPrinter);
  void* context = OpenUnlimited();
  for (int round = 0; round < 3; ++round) {
    bool cancelled = false;
    kemaro::platform::on_modal_idle(kProbeDialog, [&](HWND) {
      cancelled = true;
      kemaro::platform::press_key(VK_ESCAPE);
    });
    EXPECT_EQ(api_.Select(context, nullptr, "KEMARO_1", kModel, kFilter), kQVZADCSuccess);
    LONG trays = 0;
    EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), cancelled ? kQVZADCNoDevice : kQVZADCSuccess)
        << round;
    kemaro::platform::reset_ui_driver();  // a step the wait never reached goes
    kemaro::platform::set_stall_grace(30000);
  }
}

// The time limit passes on the test clock while the worker still waits for
// a device that never answers: the call returns before the device time-out,
// nothing is selected, and closing waits for the worker before the library
// goes (the fixture checks that it goes).
TEST_F(Agents, TheTimeLimitEndsAWaitThatTheDeviceNeverAnswers) {
  const size_t threads_before = ThreadCount();
  AddTcpPort("NOBODY_1", kNobody);
  void* context = Open();
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, 1), kQVZADCSuccess);
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_DEVICE_TIMEOUT, 4), kQVZADCSuccess);
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_DEVICE_RETRIES, 0), kQVZADCSuccess);
  const auto start = Clock::now();
  EXPECT_EQ(api_.Select(context, nullptr, "NOBODY_1", kModel, kFilter), kQVZADCSuccess);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500));
  LONG trays = 0;
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCNoDevice);
  EXPECT_TRUE(Boxes().empty()) << "a probe of the port's address shows no message";
  EXPECT_EQ(Close(context), kQVZADCSuccess);
  api_.Free();
  EXPECT_TRUE(WaitUntil([] { return GetModuleHandleA("devattr.dll") == nullptr; }));
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threads_before; }));
  ASSERT_TRUE(api_.Load());
}

// Contexts of two threads select and read at the same time; their calls
// into the resolver share one lock, their option handles are their own.
TEST_F(Agents, TwoThreadsSelectAtOnce) {
  AddTcpPort("KEMARO_1", kPrinter);
  AddTcpPort("KEMARO_2", kSecond);
  std::atomic<int> ok{0};
  auto run = [&](const char* port, const char* address) {
    void* context = api_.Open("portaddr32.dll", "snmpopt3.dll");
    uint32_t unlimited = 0;
    api_.Set(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, &unlimited);
    char text[256] = "";
    if (api_.Select(context, nullptr, port, kModel, kFilter) == kQVZADCSuccess &&
        api_.String(context, QVZADC_VALUE_NETWORK_ADDRESS, 0, text) == kQVZADCSuccess && std::string(text) == address)
      ++ok;
    api_.Close(context);
  };
  std::thread first(run, "KEMARO_1", kPrinter), second(run, "KEMARO_2", kSecond);
  first.join();
  second.join();
  EXPECT_EQ(ok.load(), 2);
}

// ---- the device search and the wizard's use of the probe, on a context of
// the library's own classes --------------------------------------------------

class Search : public Agents {
 protected:
  void SetUp() override {
    Agents::SetUp();
    if (IsSkipped()) return;
    static bool attached = devattr::AttachModule(GetModuleHandleA(nullptr));
    ASSERT_TRUE(attached);
    context_ = new CDeviceContext(devattr::ModuleInstance(), "portaddr32.dll", "snmpopt3.dll");
    ASSERT_NE(context_, nullptr);
    uint32_t unlimited = 0;
    context_->SetAttribute(QVZADC_ATTR_WIZARD_TIME_LIMIT, &unlimited);
  }
  void TearDown() override {
    devattr::SetDeviceWizard(nullptr);
    delete context_;
    Agents::TearDown();
  }

  // A search over the context, its lines afterwards.
  std::vector<std::string> Lines(CDiscoveryTask* task) {
    std::vector<std::string> lines;
    for (int i = 0; i < task->LineCount(); ++i) {
      lines.push_back(task->Line(i));
      EXPECT_EQ(task->LineProtocol(i), 1);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  CDeviceContext* context_ = nullptr;
};

TEST_F(Search, ABroadcastFindsThePrintersOfTheModelWithTheirNames) {
  ASSERT_EQ(context_->SelectDevice(nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  CDiscoveryTask* task = context_->NewDiscoveryTask("255.255.255.255", 1);
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(task->RunInList(nullptr));
  EXPECT_EQ(Lines(task), (std::vector<std::string>{"198.51.100.1\tKEMARO-PRN-01", "198.51.100.2\tKEMARO-PRN-02"}));
  EXPECT_EQ(context_->Status(), 0);
  context_->KeepTask(task);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Search, ASearchThatFindsNothingWarnsWithTheModelName) {
  ASSERT_EQ(context_->SelectDevice(nullptr, "LPT1:", kModel, "1.3.6.1.4.1.9999"), kQVZADCSuccess);
  CDiscoveryTask* task = context_->NewDiscoveryTask("255.255.255.255", 1);
  EXPECT_FALSE(task->RunInList(nullptr));
  EXPECT_EQ(task->LineCount(), 0);
  context_->KeepTask(task);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Printer Selection|No Vosk Laser Printer 4800qx was found. Check that "
                                               "the printer is switched on and connected to the network.|10030"}));
}

TEST_F(Search, ACancelledSearchListsNothing) {
  CancelWhenIdle(kSearchDialog);
  CDiscoveryTask* task = context_->NewDiscoveryTask("255.255.255.255", 1);
  EXPECT_FALSE(task->RunInList(nullptr));
  EXPECT_EQ(task->LineCount(), 0);
  EXPECT_EQ(context_->Status(), kQVZADCCancelled);
  context_->KeepTask(task);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Search, TheTimeLimitEndsASearchWithTheWarning) {
  ASSERT_EQ(context_->SelectDevice(nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  uint32_t one_second = 1, five_seconds = 5;
  context_->SetAttribute(QVZADC_ATTR_WIZARD_TIME_LIMIT, &one_second);
  context_->SetAttribute(QVZADC_ATTR_FIND_TIMEOUT, &five_seconds);
  CDiscoveryTask* task = context_->NewDiscoveryTask("255.255.255.255", 1);
  const auto start = Clock::now();
  EXPECT_FALSE(task->RunInList(nullptr));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(4000));
  EXPECT_EQ(task->LineCount(), 0);
  context_->KeepTask(task);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Printer Selection|No Vosk Laser Printer 4800qx was found. Check that "
                                               "the printer is switched on and connected to the network.|10030"}));
}

// What the wizard's pages do once they exist: search and pick a found
// printer, or probe a typed address, each with its own warning.
std::string g_wizard_address;
int g_wizard_message = 0;
bool g_wizard_selected = false;

INT_PTR PickFirstFound(CDeviceContext& context, HWND parent) {
  CDiscoveryTask* task = context.NewDiscoveryTask("255.255.255.255", 1);
  if (!task) return -1;
  if (task->RunInList(nullptr) && task->LineCount() > 0) {
    std::string line = task->Line(0);
    g_wizard_address = line.substr(0, line.find('\t'));
    g_wizard_selected = context.ProbeAddress(parent, g_wizard_address.c_str(), task->LineProtocol(0), 4101);
  }
  context.KeepTask(task);
  return g_wizard_selected ? 1 : 0;
}

INT_PTR TypeAddress(CDeviceContext& context, HWND parent) {
  g_wizard_selected = context.ProbeAddress(parent, g_wizard_address.c_str(), 1, g_wizard_message);
  return g_wizard_selected ? 1 : 0;
}

TEST_F(Search, TheWizardSelectsAFoundPrinterAndReadsIt) {
  devattr::SetDeviceWizard(PickFirstFound);
  g_wizard_selected = false;
  ASSERT_EQ(context_->SelectDevice(nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  ASSERT_TRUE(g_wizard_selected);
  char address[256];
  ASSERT_EQ(context_->GetValueString(QVZADC_VALUE_NETWORK_ADDRESS, 0, address), kQVZADCSuccess);
  EXPECT_EQ(address, g_wizard_address);
  LONG trays = 0;
  EXPECT_EQ(context_->GetValueInteger("NumberOfInputTray", 0, &trays), kQVZADCSuccess);
  EXPECT_EQ(trays, g_wizard_address == kSecond ? 0 : 3);
}

TEST_F(Search, TheWizardSelectsATypedAddressAndRefusesTheOtherModel) {
  devattr::SetDeviceWizard(TypeAddress);
  g_wizard_address = kPrinter;
  g_wizard_message = 4102;
  ASSERT_EQ(context_->SelectDevice(nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  EXPECT_TRUE(g_wizard_selected);
  LONG trays = 0;
  EXPECT_EQ(context_->GetValueInteger("NumberOfInputTray", 0, &trays), kQVZADCSuccess);
  EXPECT_EQ(trays, 3);
  EXPECT_TRUE(Boxes().empty());

  // The other model answers its own community but is not the supported
  // printer: the warning of a typed address, and the device selected
  // before is gone.
  context_->SetAttribute(QVZADC_ATTR_COMMUNITY, "kemaro-private");
  g_wizard_address = kOther;
  ASSERT_EQ(context_->SelectDevice(nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  EXPECT_FALSE(g_wizard_selected);
  EXPECT_EQ(context_->GetValueInteger("NumberOfInputTray", 0, &trays), kQVZADCNoDevice);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Printer Selection|No supported printer answered at the address you "
                                               "entered. Check the address.|10030"}));
}

}  // namespace
}  // namespace devattr_test
