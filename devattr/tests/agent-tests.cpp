// devattr against real agents (Debian's snmpd) that
// snmpopt/tests/agent/run-agents.sh starts in network namespaces: the
// printer at 127.0.0.1 (198.51.100.1 on the bridge), a second printer of the
// model at 198.51.100.2, another model at 198.51.100.3 (community
// "kemaro-private"); nothing answers at 198.51.100.9. Run outside that
// script every test is skipped.
//
// The wait dialogs run the window system's modal loop, which lets the test
// clock skip to the next timer only after a running worker went quiet for a
// while; most tests here set the time limit to 0 (no timer) anyway, the
// wizard's keep the default minute, and the tests of the time limit use an
// address nobody answers or a search longer than the limit.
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
  CancelWizardWhenShown();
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
  CancelWizardWhenShown();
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
    CancelWizardWhenShown();  // where the cancelled probe leads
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
  CancelWizardWhenShown();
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
  CancelWizardWhenShown();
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
  CancelWizardWhenShown();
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
  CancelWizardWhenShown();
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

// ---- the device-selection wizard, driven as a person drives it ---------------

class Wizard : public Agents {
 protected:
  void SetUp() override {
    Agents::SetUp();
    // A broadcast search collects answers for its whole find time-out (two
    // seconds): the idle wait dialog waits that long for its worker before
    // the test clock may skip to the wizard's time limit.
    kemaro::platform::set_worker_grace(10000);
  }

  // The list's lines, sorted (the agents answer a broadcast in any order).
  static std::vector<std::string> ListLines(HWND list) {
    std::vector<std::string> lines;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char text[512] = "";
      if (SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < static_cast<LRESULT>(sizeof text))
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      lines.push_back(text);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  // A click on the line of the list that starts with `prefix`.
  static void ClickLine(HWND list, const char* prefix) {
    const LRESULT line = SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(prefix));
    ASSERT_NE(line, LB_ERR) << prefix;
    RECT row{};
    SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&row));
    kemaro::platform::click_at(list, POINT{row.left + 4, (row.top + row.bottom) / 2});
  }
  // Types the four parts of an IPv4 address into the address page's edits.
  static void TypeIpAddress(HWND sheet, const std::u16string& a, const std::u16string& b, const std::u16string& c,
                            const std::u16string& d) {
    TypeInto(PageItem(sheet, 3301), a);
    TypeInto(PageItem(sheet, 3302), b);
    TypeInto(PageItem(sheet, 3303), c);
    TypeInto(PageItem(sheet, 3304), d);
  }
  void ExpectNothingLeft() {
    EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u) << "a page the test expected never showed";
    EXPECT_TRUE(kemaro::platform::stall_history().empty());
  }
  // After a wizard that selected nothing: the reads answer "no device", and
  // once the library is freed it is unloaded and no thread of it is left.
  void ExpectNothingSelectedAndNoThreadLeft(void* context, size_t threads_before) {
    LONG trays = 0;
    EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCNoDevice);
    ExpectNothingLeft();
    EXPECT_EQ(Close(context), kQVZADCSuccess);
    api_.Free();
    EXPECT_TRUE(WaitUntil([] { return GetModuleHandleA("devattr.dll") == nullptr; }));
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threads_before; }));
    ASSERT_TRUE(api_.Load());
  }
};

// With the default time limit of a minute, which a real printer beats.
TEST_F(Wizard, PicksAPrinterTheSearchFoundAndReadsIt) {
  void* context = Open();
  std::vector<std::string> lines;
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) {
    Screenshot(sheet, "wizard-3002-search-method.png");
    EXPECT_TRUE(IsDlgButtonChecked(CurrentPage(sheet), 3202));
    EXPECT_FALSE(IsWindowEnabled(PageItem(sheet, 3309))) << "no community was set";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, PSH_IDC_BACK)));
    EXPECT_NE(LoadIconW(reinterpret_cast<HINSTANCE>(api_.module), MAKEINTRESOURCEW(2001)), nullptr)
        << "the library carries the wizard's icon";
    Press(sheet, PSH_IDC_NEXT);
  });
  kemaro::platform::on_modal_idle(kListPage, [&](HWND sheet) {
    HWND list = PageItem(sheet, 3401);
    lines = ListLines(list);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0) << "the first line is chosen";
    Screenshot(sheet, "wizard-3003-printers-found.png");
    ClickLine(list, "198.51.100.1\t");
    Press(sheet, PSH_IDC_FINISH);
  });
  EXPECT_EQ(api_.Select(context, nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  EXPECT_EQ(lines, (std::vector<std::string>{"198.51.100.1\tKEMARO-PRN-01", "198.51.100.2\tKEMARO-PRN-02"}));
  EXPECT_EQ(Text(context, QVZADC_VALUE_NETWORK_ADDRESS), "198.51.100.1");
  EXPECT_EQ(Text(context, QVZADC_VALUE_DEVICE_NAME), "KEMARO-PRN-01");
  EXPECT_EQ(Integer(context, "NumberOfInputTray"), 3);
  EXPECT_TRUE(Boxes().empty());
  ExpectNothingLeft();
}

// The address page: digits beyond 255 are refused with a beep, the typed
// address is probed, and the printer selected.
TEST_F(Wizard, SelectsThePrinterAtATypedAddress) {
  void* context = Open();
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) {
    kemaro::platform::click(PageItem(sheet, 3203));
    Press(sheet, PSH_IDC_NEXT);
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    EXPECT_TRUE(IsDlgButtonChecked(CurrentPage(sheet), 3204));
    EXPECT_FALSE(IsWindowEnabled(PageItem(sheet, 3205))) << "no IPX on this machine";
    TypeInto(PageItem(sheet, 3301), u"300");
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    EXPECT_EQ(WindowText(PageItem(sheet, 3301)), "30");
    const auto beeps = kemaro::platform::beep_history();
    EXPECT_NE(std::find(beeps.begin(), beeps.end(), 0xFFFFFFFFu), beeps.end());
    EraseIn(PageItem(sheet, 3301), 2);
    TypeIpAddress(sheet, u"127", u"0", u"0", u"1");
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    Screenshot(sheet, "wizard-3004-printer-address.png");
    Press(sheet, PSH_IDC_FINISH);
  });
  EXPECT_EQ(api_.Select(context, nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  EXPECT_EQ(Text(context, QVZADC_VALUE_NETWORK_ADDRESS), kPrinter);
  EXPECT_EQ(Integer(context, "NumberOfInputTray"), 3);
  EXPECT_TRUE(Boxes().empty());
  ExpectNothingLeft();
}

// The other model answers its community but is not the supported printer:
// the typed address's warning, the wizard stays, and after Cancel nothing
// is selected. An incomplete address is refused before any probe; Back
// leads to the first page.
TEST_F(Wizard, RefusesTheOtherModelWithItsMessage) {
  void* context = OpenUnlimited();
  ASSERT_EQ(api_.Set(context, QVZADC_ATTR_COMMUNITY, "kemaro-private"), kQVZADCSuccess);
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) {
    kemaro::platform::click(PageItem(sheet, 3203));
    Press(sheet, PSH_IDC_NEXT);
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    TypeIpAddress(sheet, u"198", u"51", u"100", u"");
    Press(sheet, PSH_IDC_FINISH);
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "Printer Selection|The address is incomplete. Enter every part of the address.|10030"}));
    kemaro::platform::reset_message_boxes();
    TypeInto(PageItem(sheet, 3304), u"3");
    Press(sheet, PSH_IDC_FINISH);
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Printer Selection|No supported printer answered at the address "
                                                 "you entered. Check the address.|10030"}));
    Press(sheet, PSH_IDC_BACK);
  });
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) {
    EXPECT_TRUE(IsDlgButtonChecked(CurrentPage(sheet), 3203)) << "Back returns to the page as it was left";
    Press(sheet, IDCANCEL);
  });
  EXPECT_EQ(api_.Select(context, nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess)
      << "a cancelled wizard answers 0";
  LONG trays = 0;
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCNoDevice);
  ExpectNothingLeft();
}

// The community edit shows "*" for every character, also once it was
// emptied and a new name typed; a name with a character a community may
// not hold is refused, and a good one is what the probe sends.
TEST_F(Wizard, TheCommunityEditKeepsItsPasswordCharacterAndItsNameIsUsed) {
  void* context = OpenUnlimited();
  ASSERT_EQ(api_.Set(context, QVZADC_ATTR_COMMUNITY, "kemaro-private"), kQVZADCSuccess);
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) {
    HWND edit = PageItem(sheet, 3309);
    EXPECT_TRUE(IsWindowEnabled(edit));
    EXPECT_EQ(WindowText(edit), "kemaro-private");
    EraseIn(edit, 14);
    kemaro::platform::type_text(u"caf\u00e9");
  });
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) {
    HWND edit = PageItem(sheet, 3309);
    EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), '*') << "emptied and typed again";
    Screenshot(sheet, "wizard-3002-community.png");
    Press(sheet, PSH_IDC_NEXT);
  });
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) {
    HWND edit = PageItem(sheet, 3309);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "Printer Selection|The community name holds a character that is not allowed.|10030"}));
    EXPECT_EQ(WindowText(edit), "kemaro-private") << "the name the page opened with comes back";
    EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
    kemaro::platform::reset_message_boxes();
    EraseIn(edit, 14);
    kemaro::platform::type_text(u"kemaro-bare");
    kemaro::platform::click(PageItem(sheet, 3203));
    Press(sheet, PSH_IDC_NEXT);
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    TypeIpAddress(sheet, u"198", u"51", u"100", u"5");
    Press(sheet, PSH_IDC_FINISH);
  });
  EXPECT_EQ(api_.Select(context, nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  EXPECT_EQ(Text(context, QVZADC_VALUE_NETWORK_ADDRESS), "198.51.100.5");
  EXPECT_EQ(Text(context, QVZADC_ATTR_COMMUNITY), "kemaro-bare");
  EXPECT_TRUE(Boxes().empty());
  ExpectNothingLeft();
}

// Cancel in the search's wait dialog: the wizard goes back to its first
// page without a message; Cancel there leaves nothing selected, and once
// the library is freed no thread of it is left.
TEST_F(Wizard, ACancelledSearchReturnsToTheFirstPage) {
  const size_t threads_before = ThreadCount();
  void* context = Open();
  bool searched = false;
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) { Press(sheet, PSH_IDC_NEXT); });
  kemaro::platform::on_modal_idle(kSearchDialog, [&](HWND dialog) {
    searched = true;
    Screenshot(dialog, "wizard-3102-searching.png");
    kemaro::platform::press_key(VK_ESCAPE);
  });
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) { Press(sheet, IDCANCEL); });
  EXPECT_EQ(api_.Select(context, nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  EXPECT_TRUE(searched);
  EXPECT_TRUE(Boxes().empty());
  ExpectNothingSelectedAndNoThreadLeft(context, threads_before);
}

// The time limit passes on the test clock, first in a search that would
// go on for ten seconds, then in a probe of an address nobody answers:
// each ends with its warning and the wizard stays; nothing is selected,
// and no thread is left once the library is freed.
TEST_F(Wizard, TheTimeLimitEndsASearchAndAProbe) {
  const size_t threads_before = ThreadCount();
  void* context = Open();
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, 1), kQVZADCSuccess);
  // Each wait alone would take ten seconds: far above what the two limited
  // waits and the pages take on a loaded machine.
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_FIND_TIMEOUT, 10), kQVZADCSuccess);
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_DEVICE_TIMEOUT, 10), kQVZADCSuccess);
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_DEVICE_RETRIES, 0), kQVZADCSuccess);
  const std::string nothing_found =
      "Printer Selection|No Vosk Laser Printer 4800qx was found. Check that the printer is switched on and "
      "connected to the network.|10030";
  const std::string nobody_answered =
      "Printer Selection|No supported printer answered at the address you entered. Check the address.|10030";
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) { Press(sheet, PSH_IDC_NEXT); });
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) {
    EXPECT_EQ(Boxes(), (std::vector<std::string>{nothing_found}));
    kemaro::platform::click(PageItem(sheet, 3203));
    Press(sheet, PSH_IDC_NEXT);
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    TypeIpAddress(sheet, u"198", u"51", u"100", u"9");
    Press(sheet, PSH_IDC_FINISH);
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) { Press(sheet, IDCANCEL); });
  const auto start = Clock::now();
  EXPECT_EQ(api_.Select(context, nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(9000)) << "neither wait ran to its own time-out";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{nothing_found, nobody_answered}));
  ExpectNothingSelectedAndNoThreadLeft(context, threads_before);
}

// The search settings: a search at one given address lists only the
// printer there.
TEST_F(Wizard, SearchesAtTheAddressGivenInTheSearchSettings) {
  void* context = OpenUnlimited();
  std::vector<std::string> lines;
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) { kemaro::platform::click(PageItem(sheet, 3201)); });
  kemaro::platform::on_modal_idle(kSettingsDialog, [&](HWND dialog) {
    EXPECT_TRUE(IsDlgButtonChecked(dialog, 3204));
    EXPECT_FALSE(IsDlgButtonChecked(dialog, 3206));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 3301))) << "no given address yet";
    EXPECT_EQ(WindowText(GetDlgItem(dialog, 3304)), "255");
    kemaro::platform::click(GetDlgItem(dialog, 3206));
  });
  kemaro::platform::on_modal_idle(kSettingsDialog, [&](HWND dialog) {
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 3301)));
    const std::u16string parts[] = {u"198", u"51", u"100", u"2"};
    for (int i = 0; i < 4; ++i) {
      EraseIn(GetDlgItem(dialog, 3301 + i), 3);
      kemaro::platform::type_text(parts[i]);
    }
  });
  kemaro::platform::on_modal_idle(kSettingsDialog, [&](HWND dialog) {
    Screenshot(dialog, "wizard-3101-search-settings.png");
    kemaro::platform::click(GetDlgItem(dialog, IDOK));
  });
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) { Press(sheet, PSH_IDC_NEXT); });
  kemaro::platform::on_modal_idle(kListPage, [&](HWND sheet) {
    lines = ListLines(PageItem(sheet, 3401));
    Press(sheet, PSH_IDC_FINISH);
  });
  EXPECT_EQ(api_.Select(context, nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess);
  EXPECT_EQ(lines, (std::vector<std::string>{"198.51.100.2\tKEMARO-PRN-02"}));
  EXPECT_EQ(Text(context, QVZADC_VALUE_NETWORK_ADDRESS), kSecond);
  EXPECT_TRUE(Boxes().empty());
  ExpectNothingLeft();
}

}  // namespace
}  // namespace devattr_test
