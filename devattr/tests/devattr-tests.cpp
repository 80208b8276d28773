// devattr.so through its exports, without a printer: the argument checks,
// the attributes, the selection's errors and the way a context goes.
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "devattr-fixture.h"
#include "kemaro/exports.h"

namespace devattr_test {
namespace {

constexpr const char* kModel = "Vosk Laser Printer 4800qx";
constexpr const char* kFilter = "1.3.6.1.4.1.55108";

TEST(DevattrModule, ExportsItsEightFunctionsAndTheEntryPoint) {
  auto names = kemaro::testing::exported_names(kemaro::testing::bin_dir() / "devattr.so");
  EXPECT_EQ(names, (std::set<std::string>{"QVZADC_OpenDevice", "QVZADC_SetAttribute", "QVZADC_SelectDevice",
                                          "QVZADC_GetValueBoolean", "QVZADC_GetValueInteger",
                                          "QVZADC_GetValueUInteger", "QVZADC_GetValueString",
                                          "QVZADC_CloseDevice", "DllMain"}));
}

TEST_F(DevattrTest, OpenRefusesMissingLibraryNames) {
  EXPECT_EQ(api_.Open(nullptr, "snmpopt3.dll"), nullptr);
  EXPECT_EQ(api_.Open("portaddr32.dll", nullptr), nullptr);
}

TEST_F(DevattrTest, NullArgumentsAndReadsWithoutADevice) {
  void* context = Open();
  uint16_t mode = 1;
  bool flag = true;
  LONG integer = 5;
  ULONG unsigned_value = 5;
  char text[256] = "unchanged";

  EXPECT_EQ(api_.Set(nullptr, QVZADC_ATTR_MODE, &mode), kQVZADCInvalidArgument);
  EXPECT_EQ(api_.Set(context, nullptr, &mode), kQVZADCInvalidArgument);
  EXPECT_EQ(api_.Set(context, QVZADC_ATTR_MODE, nullptr), kQVZADCInvalidArgument);
  EXPECT_EQ(api_.Set(context, "_QVZADC_NoSuchThing", &mode), kQVZADCNotSupported);
  EXPECT_EQ(api_.Set(context, "_qvzadc_mode", &mode), kQVZADCNotSupported) << "names compare whole and exact";

  EXPECT_EQ(api_.Select(nullptr, nullptr, "", kModel, kFilter), kQVZADCInvalidArgument);
  EXPECT_EQ(api_.Select(context, nullptr, "", nullptr, kFilter), kQVZADCInvalidArgument);
  EXPECT_EQ(api_.Select(context, nullptr, "", kModel, nullptr), kQVZADCInvalidArgument);

  EXPECT_EQ(api_.Boolean(context, nullptr, 0, &flag), kQVZADCInvalidArgument);
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, nullptr), kQVZADCInvalidArgument);
  EXPECT_EQ(api_.UInteger(nullptr, "NumberOfInputTray", 0, &unsigned_value), kQVZADCInvalidArgument);
  EXPECT_EQ(api_.String(context, "SysName", 0, nullptr), kQVZADCInvalidArgument);

  // Before a selection every read answers 7, the library's own names too.
  EXPECT_EQ(api_.Boolean(context, "DuplexModule", 0, &flag), kQVZADCNoDevice);
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &integer), kQVZADCNoDevice);
  EXPECT_EQ(api_.UInteger(context, "NumberOfInputTray", 0, &unsigned_value), kQVZADCNoDevice);
  EXPECT_EQ(api_.String(context, QVZADC_VALUE_NETWORK_ADDRESS, 0, text), kQVZADCNoDevice);
  EXPECT_EQ(api_.String(context, QVZADC_ATTR_COMMUNITY, 0, text), kQVZADCNoDevice);
  EXPECT_TRUE(flag);
  EXPECT_EQ(integer, 5);
  EXPECT_STREQ(text, "unchanged");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DevattrTest, EveryAttributeNameIsKnown) {
  void* context = Open();
  const uint32_t value32 = 3;
  const uint16_t value16 = 1;
  for (const char* name : {QVZADC_ATTR_WIZARD_TIME_LIMIT, QVZADC_ATTR_FIND_TIMEOUT, QVZADC_ATTR_FIND_RETRIES,
                           QVZADC_ATTR_DEVICE_TIMEOUT, QVZADC_ATTR_DEVICE_RETRIES}) {
    EXPECT_EQ(api_.Set(context, name, &value32), kQVZADCSuccess) << name;
  }
  for (const char* name : {QVZADC_ATTR_LANGID, QVZADC_ATTR_MODE})
    EXPECT_EQ(api_.Set(context, name, &value16), kQVZADCSuccess) << name;
  for (const char* name : {QVZADC_ATTR_TRY_ADDRESS, QVZADC_ATTR_COMMUNITY})
    EXPECT_EQ(api_.Set(context, name, "text"), kQVZADCSuccess) << name;
}

// A mode other than 1 and 2 is an error before anything reaches the network
// (no wait dialog runs: the stall history stays empty).
TEST_F(DevattrTest, AModeOtherThanOneOrTwoIsAnError) {
  void* context = Open();
  ASSERT_EQ(api_.Set16(context, QVZADC_ATTR_MODE, 3), kQVZADCSuccess);
  EXPECT_EQ(api_.Select(context, nullptr, "IP_127.0.0.1", kModel, kFilter), kQVZADCFailure);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Printer Selection Error|The printer could not be selected because of "
                                               "an error.|10010"}));
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
}

TEST_F(DevattrTest, AnOptionLibraryThatDoesNotLoadIsAnError) {
  void* context = Open("no-such-option-library.dll");
  EXPECT_EQ(api_.Select(context, nullptr, "IP_127.0.0.1", kModel, kFilter), kQVZADCFailure);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].substr(0, 24), "Printer Selection Error|");
}

// A port without an address goes to the wizard; until the wizard's pages
// exist that is a wizard the user cancelled: 0, and the reads answer 7.
TEST_F(DevattrTest, APortWithoutAnAddressEndsAsACancelledWizard) {
  void* context = Open();
  for (uint16_t mode : {1, 2}) {
    ASSERT_EQ(api_.Set16(context, QVZADC_ATTR_MODE, mode), kQVZADCSuccess);
    CancelWizardWhenShown();
    CancelWizardWhenShown();
    EXPECT_EQ(api_.Select(context, nullptr, "LPT1:", kModel, kFilter), kQVZADCSuccess) << mode;
    EXPECT_EQ(api_.Select(context, nullptr, nullptr, kModel, kFilter), kQVZADCSuccess) << mode;
    LONG trays = -1;
    EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCNoDevice);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DevattrTest, CloseAnswersTwoForAContextThatIsNotLive) {
  EXPECT_EQ(api_.Close(nullptr), kQVZADCInvalidArgument);
  void* context = Open();
  EXPECT_EQ(Close(context), kQVZADCSuccess);
  EXPECT_EQ(api_.Close(context), kQVZADCInvalidArgument) << "closed already";
  uint16_t mode = 1;
  LONG value = 0;
  EXPECT_EQ(api_.Set(context, QVZADC_ATTR_MODE, &mode), kQVZADCInvalidArgument);
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &value), kQVZADCInvalidArgument);
  int forged = 0;
  EXPECT_EQ(api_.Close(&forged), kQVZADCInvalidArgument);
}

// The context holds a load of the library; closing it frees that load on
// the close thread, which is the last thing of the library to run.
TEST_F(DevattrTest, TheCloseThreadUnloadsTheLibraryAndEnds) {
  const size_t threads_before = ThreadCount();
  void* context = Open();
  // The test keeps its own load while it calls into the library (a caller
  // that let go first could still be returning from the close when the
  // close thread unmaps the code), and lets go right after: from then on
  // only the context's load, which the close thread gives back, keeps it.
  EXPECT_EQ(Close(context), kQVZADCSuccess);
  api_.Free();
  EXPECT_TRUE(WaitUntil([] { return GetModuleHandleA("devattr.dll") == nullptr; }));
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threads_before; })) << ThreadCount() << " " << threads_before;
  ASSERT_TRUE(api_.Load());
}

// An option library without QTNIsSupportedOID cannot prove a device: the
// probe fails and no device is selected, whatever the rest answers.
TEST_F(DevattrTest, ADeviceIsNotSupportedWithoutTheSupportCheck) {
  const std::filesystem::path log = kemaro::testing::test_root() / "fake-qtn.log";
  kemaro::testing::ScopedEnv env("DEVATTR_FAKE_QTN_LOG", log.string());
  AddTcpPort("IP_127.0.0.1", "127.0.0.1");
  void* context = Open("devattr_fake_qtn.dll");
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, 0), kQVZADCSuccess);
  ASSERT_EQ(api_.Set(context, QVZADC_ATTR_COMMUNITY, "abcdefghijklmnopqrstuvwxyz0123456789"), kQVZADCSuccess);
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_DEVICE_TIMEOUT, 3), kQVZADCSuccess);
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_DEVICE_RETRIES, 10), kQVZADCSuccess);
  CancelWizardWhenShown();
  EXPECT_EQ(api_.Select(context, nullptr, "IP_127.0.0.1", kModel, kFilter), kQVZADCSuccess);
  LONG trays = -1;
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCNoDevice);
  EXPECT_EQ(trays, -1);
  Close(context);
  api_.Free();
  ASSERT_TRUE(WaitUntil([] { return GetModuleHandleA("devattr.dll") == nullptr; }));
  ASSERT_TRUE(api_.Load());

  std::ifstream file(log);
  std::stringstream calls;
  calls << file.rdbuf();
  // The probe went to the port's address with its community cut to 32
  // characters and the time-out in milliseconds, and released its handle.
  EXPECT_EQ(calls.str(),
            "init\n"
            "command CmdSetCommunityGetOption\n"
            "value abcdefghijklmnopqrstuvwxyz012345\n"
            "device 127.0.0.1 1 3000 10\n"
            "uninit\n");
}

}  // namespace
}  // namespace devattr_test

namespace devattr_test {
namespace {

constexpr const char* kModelName = "Vosk Laser Printer 4800qx";

// Tests over the stand-in libraries: the fake resolver gives every port the
// address and kind of the environment, the fake option library proves every
// device (slowly, when asked) and logs its calls.
class FakeLibraries : public DevattrTest {
 protected:
  void SetUp() override {
    DevattrTest::SetUp();
    log_ = kemaro::testing::test_root() / "calls.log";
  }
  void* OpenFakes(const char* qtn = "devattr_fake_qtn_full.dll") {
    void* context = api_.Open("devattr_fake_addr.dll", qtn);
    EXPECT_NE(context, nullptr);
    if (context) open_.push_back(context);
    return context;
  }
  std::string Calls() {
    std::ifstream file(log_);
    std::stringstream calls;
    calls << file.rdbuf();
    return calls.str();
  }
  // Closes the context and waits until the library is gone, so that every
  // worker and the close thread have ended.
  void CloseAndUnload(void* context) {
    EXPECT_EQ(Close(context), kQVZADCSuccess);
    api_.Free();
    EXPECT_TRUE(WaitUntil([] { return GetModuleHandleA("devattr.dll") == nullptr; }));
    ASSERT_TRUE(api_.Load());
  }

  // From now on the fake device answers only once the gate is open.
  void HoldDevice() { gate_env_.emplace("DEVATTR_FAKE_QTN_GATE", gate_.string()); }
  void OpenGate() { std::ofstream(gate_) << "open"; }

  std::filesystem::path log_;
  std::filesystem::path gate_ = kemaro::testing::test_root() / "gate";
  kemaro::testing::ScopedEnv log_env_{"DEVATTR_FAKE_QTN_LOG", std::nullopt};
  std::optional<kemaro::testing::ScopedEnv> gate_env_;
};

// The resolver's kinds become protocols: 0 IP (1), 1 IPX (2), 2 NetWare IPX
// (4), 3 (3); the probe gets the address's own protocol. Kind 4 is no
// address: no probe runs.
TEST_F(FakeLibraries, EachKindOfAddressIsProbedWithItsProtocol) {
  struct Case {
    const char* kind;
    const char* address;
    const char* probe;  // the fake's line, "" for none
  };
  const Case cases[] = {
      {"0", "10.0.0.7", "device 10.0.0.7 1 3000 1\n"},
      {"1", "0000000A:00000000000B", "device 0000000A:00000000000B 2 3000 1\n"},
      {"2", "0000000a:00000000000b", "device 0000000a:00000000000b 4 3000 1\n"},
      {"3", "x", "device x 3 3000 1\n"},
      {"4", "", ""},
      {"7", "10.0.0.8", ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log_);
    kemaro::testing::ScopedEnv log("DEVATTR_FAKE_QTN_LOG", log_.string());
    kemaro::testing::ScopedEnv kind("DEVATTR_FAKE_KIND", c.kind);
    kemaro::testing::ScopedEnv address("DEVATTR_FAKE_ADDRESS", c.address);
    void* context = OpenFakes();
    ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, 0), kQVZADCSuccess);
    if (!*c.probe) CancelWizardWhenShown();
    EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), kQVZADCSuccess) << c.kind;
    char text[256] = "";
    const int status = api_.String(context, QVZADC_VALUE_NETWORK_ADDRESS, 0, text);
    CloseAndUnload(context);
    const std::string calls = Calls();
    if (*c.probe) {
      EXPECT_EQ(status, kQVZADCSuccess) << c.kind;
      EXPECT_STREQ(text, c.address);
      EXPECT_EQ(calls, std::string("address\ninit\n") + c.probe +
                           "supported 1.3\n"
                           "uninit\n"
                           "wait\n")
          << c.kind;
    } else {
      EXPECT_EQ(status, kQVZADCNoDevice) << c.kind;
      EXPECT_EQ(calls, "address\nwait\n") << c.kind;
    }
  }
}

// Cancel while the device is still answering: the worker's late success is
// not selected, its handle is released, and closing waits for that worker
// before the resolver is freed.
TEST_F(FakeLibraries, ADeviceThatAnswersAfterCancelIsNotSelected) {
  HoldDevice();
  kemaro::testing::ScopedEnv log("DEVATTR_FAKE_QTN_LOG", log_.string());
  kemaro::testing::ScopedEnv kind("DEVATTR_FAKE_KIND", "0");
  kemaro::testing::ScopedEnv address("DEVATTR_FAKE_ADDRESS", "10.0.0.7");
  void* context = OpenFakes();
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, 0), kQVZADCSuccess);
  kemaro::platform::on_modal_idle(kProbeDialog, [this](HWND) {
    kemaro::platform::press_key(VK_ESCAPE);
    OpenGate();
  });
  CancelWizardWhenShown();
  EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), kQVZADCSuccess);
  LONG trays = 0;
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCNoDevice);
  CloseAndUnload(context);
  EXPECT_EQ(Calls(), "address\ninit\ndevice 10.0.0.7 1 3000 1\nsupported 1.3\nuninit\nwait\n");
}

// The probe's wait dialog comes from the library's resources in the
// context's language, with its text and a Cancel button, over no owner.
TEST_F(FakeLibraries, TheWaitDialogShowsItsTextAndCancel) {
  HoldDevice();
  kemaro::testing::ScopedEnv kind("DEVATTR_FAKE_KIND", "0");
  kemaro::testing::ScopedEnv address("DEVATTR_FAKE_ADDRESS", "10.0.0.7");
  void* context = OpenFakes();
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, 0), kQVZADCSuccess);
  std::string tree;
  kemaro::platform::on_modal_idle(kProbeDialog, [&](HWND dialog) {
    tree = kemaro::platform::window_tree(dialog);
    OpenGate();
  });
  EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), kQVZADCSuccess);
  EXPECT_NE(tree.find("Connecting to the Printer"), std::string::npos) << tree;
  EXPECT_NE(tree.find("Reading the printer's settings. Please wait."), std::string::npos) << tree;
  EXPECT_NE(tree.find("#2 \"Cancel\""), std::string::npos) << tree;
  LONG trays = 0;
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCSuccess) << "the worker ended the wait";
}

// The time limit runs on the test clock: the default minute passes at once
// while the worker waits for a slow device, and nothing is selected. With
// no time limit the same device is selected.
TEST_F(FakeLibraries, TheTimeLimitPassesOnTheTestClock) {
  HoldDevice();
  kemaro::testing::ScopedEnv kind("DEVATTR_FAKE_KIND", "0");
  kemaro::testing::ScopedEnv address("DEVATTR_FAKE_ADDRESS", "10.0.0.7");
  void* context = OpenFakes();
  CancelWizardWhenShown();
  EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), kQVZADCSuccess);
  LONG trays = 0;
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCNoDevice);
  OpenGate();

  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, 0), kQVZADCSuccess);
  EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), kQVZADCSuccess);
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCSuccess);
  EXPECT_EQ(trays, 42);
  EXPECT_TRUE(Boxes().empty());
}

// Messages come in the context's language, else its primary language, else
// the library's default; an unknown language falls back to English.
TEST_F(FakeLibraries, MessagesFollowTheLanguageAttribute) {
  struct Case {
    LANGID language;
    const char* caption;
  };
  for (const Case& c : {Case{0x0407, "Fehler bei der Druckerauswahl"}, Case{0x0C07, "Fehler bei der Druckerauswahl"},
                        Case{0x0411, "Printer Selection Error"}, Case{0x0409, "Printer Selection Error"}}) {
    kemaro::platform::reset_message_boxes();
    void* context = OpenFakes();
    ASSERT_EQ(api_.Set16(context, QVZADC_ATTR_LANGID, c.language), kQVZADCSuccess);
    ASSERT_EQ(api_.Set16(context, QVZADC_ATTR_MODE, 0), kQVZADCSuccess);
    EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), kQVZADCFailure);
    auto boxes = kemaro::platform::message_box_history();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Utf8(boxes[0].caption), c.caption) << c.language;
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_ICONERROR | MB_SETFOREGROUND));
    Close(context);
  }
}

// Without a transport mode 1 is error 5 (message 4005), without IP mode 2
// is (4006); with IPX alone, an IP address found for the port is still
// probed over IP.
TEST_F(FakeLibraries, TheTransportsDecideWhetherTheSelectionCanStart) {
  struct Case {
    const char* transports;
    uint16_t mode;
    int status;
    const char* box;    // "" for none
    const char* probe;  // the fake's probe line, "" for none
  };
  const Case cases[] = {
      {"", 1, kQVZADCNoTransport,
       "Printer Selection Error|Neither TCP/IP nor IPX/SPX is available on this computer, so the printer cannot be "
       "reached.|10010",
       ""},
      {"", 2, kQVZADCNoTransport,
       "Printer Selection Error|TCP/IP is not available on this computer, so the printer cannot be reached.|10010", ""},
      {"2", 2, kQVZADCNoTransport,
       "Printer Selection Error|TCP/IP is not available on this computer, so the printer cannot be reached.|10010", ""},
      {"2", 1, kQVZADCSuccess, "", "device 10.0.0.7 1 3000 1\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log_);
    kemaro::platform::reset_message_boxes();
    kemaro::testing::ScopedEnv log("DEVATTR_FAKE_QTN_LOG", log_.string());
    kemaro::testing::ScopedEnv transports("DEVATTR_FAKE_TRANSPORTS", c.transports);
    kemaro::testing::ScopedEnv kind("DEVATTR_FAKE_KIND", "0");
    kemaro::testing::ScopedEnv address("DEVATTR_FAKE_ADDRESS", "10.0.0.7");
    void* context = OpenFakes();
    ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, 0), kQVZADCSuccess);
    ASSERT_EQ(api_.Set16(context, QVZADC_ATTR_MODE, c.mode), kQVZADCSuccess);
    EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), c.status) << c.transports << c.mode;
    EXPECT_EQ(Boxes(), *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    CloseAndUnload(context);
    EXPECT_EQ(Calls().find("device") != std::string::npos, *c.probe != 0) << Calls();
    if (*c.probe) EXPECT_NE(Calls().find(c.probe), std::string::npos);
  }
}

// A library name with a drive is the path as it stands; a bare name is
// looked for beside devattr; a name too long for a path never loads.
TEST_F(FakeLibraries, LibraryNamesBecomePaths) {
  kemaro::testing::ScopedEnv kind("DEVATTR_FAKE_KIND", "0");
  kemaro::testing::ScopedEnv address("DEVATTR_FAKE_ADDRESS", "10.0.0.7");
  const std::filesystem::path libs = kemaro::testing::test_root() / "drive_c" / "libs";
  std::filesystem::create_directories(libs);
  std::filesystem::copy_file(kemaro::testing::bin_dir() / "devattr_fake_qtn_full.so", libs / "optlib.so");
  std::filesystem::copy_file(kemaro::testing::bin_dir() / "devattr_fake_addr.so", libs / "addrlib.so");

  void* context = api_.Open("c:\\libs\\addrlib.dll", "C:\\libs\\optlib.dll");
  ASSERT_NE(context, nullptr);
  open_.push_back(context);
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, 0), kQVZADCSuccess);
  EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), kQVZADCSuccess);
  LONG trays = 0;
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCSuccess);
  EXPECT_EQ(trays, 42);

  // Beside devattr there is no optlib.dll, and a drive path elsewhere finds
  // nothing either.
  for (const char* missing : {"optlib.dll", "d:\\libs\\optlib.dll"}) {
    void* other = OpenFakes(missing);
    EXPECT_EQ(api_.Select(other, nullptr, "PORT1", kModelName, "1.3"), kQVZADCFailure) << missing;
  }
  // The directory (in its Windows form "Z:\\...\\bin\\"), the name and a
  // terminator: 259 characters load, 260 never do.
  const size_t directory = 2 + (kemaro::testing::bin_dir() / "").string().size();
  for (size_t total : {MAX_PATH - 1, MAX_PATH}) {
    const std::string stem(total - 1 - directory - 4, 'x');
    const auto file = kemaro::testing::bin_dir() / (stem + ".so");
    std::filesystem::copy_file(kemaro::testing::bin_dir() / "devattr_fake_qtn_full.so", file,
                               std::filesystem::copy_options::overwrite_existing);
    void* long_name = OpenFakes((stem + ".dll").c_str());
    EXPECT_EQ(api_.Select(long_name, nullptr, "PORT1", kModelName, "1.3"),
              total < MAX_PATH ? kQVZADCSuccess : kQVZADCFailure)
        << total;
    Close(long_name);
    std::filesystem::remove(file);
  }
}

TEST_F(FakeLibraries, AContextKeepsOneLoadOfTheLibraryUntilItsCloseThreadEnds) {
  HoldDevice();
  const size_t threads_before = ThreadCount();
  kemaro::testing::ScopedEnv kind("DEVATTR_FAKE_KIND", "0");
  kemaro::testing::ScopedEnv address("DEVATTR_FAKE_ADDRESS", "10.0.0.7");
  std::vector<void*> contexts;
  for (int i = 0; i < 3; ++i) {
    void* context = OpenFakes();
    // The time limit leaves a worker running in each context's chain.
    CancelWizardWhenShown();
    EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), kQVZADCSuccess);
    contexts.push_back(context);
  }
  api_.Free();
  ASSERT_NE(GetModuleHandleA("devattr.dll"), nullptr);
  for (void* context : contexts) EXPECT_EQ(Close(context), kQVZADCSuccess);
  OpenGate();
  EXPECT_TRUE(WaitUntil([] { return GetModuleHandleA("devattr.dll") == nullptr; }));
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threads_before; }));
  ASSERT_TRUE(api_.Load());
}

// The wizard over the stand-in option library, whose transports the test
// chooses. With IPX alone the address page starts on IPX with the IP radio
// disabled; the IPX edits take hexadecimal digits only, an address of 7
// network digits is incomplete, and a whole one is probed over IPX.
TEST_F(FakeLibraries, TheWizardTakesAnIpxAddressWhenOnlyIpxIsAvailable) {
  kemaro::testing::ScopedEnv log("DEVATTR_FAKE_QTN_LOG", log_.string());
  kemaro::testing::ScopedEnv transports("DEVATTR_FAKE_TRANSPORTS", "2");
  kemaro::testing::ScopedEnv kind("DEVATTR_FAKE_KIND", "4");
  void* context = OpenFakes();
  ASSERT_EQ(api_.Set32(context, QVZADC_ATTR_WIZARD_TIME_LIMIT, 0), kQVZADCSuccess);
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) {
    kemaro::platform::click(PageItem(sheet, 3203));
    Press(sheet, PSH_IDC_NEXT);
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    HWND page = CurrentPage(sheet);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 3204)));
    EXPECT_TRUE(IsDlgButtonChecked(page, 3205));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 3301)));
    TypeInto(GetDlgItem(page, 3305), u"000g");
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    EXPECT_EQ(WindowText(PageItem(sheet, 3305)), "000");
    const auto beeps = kemaro::platform::beep_history();
    EXPECT_NE(std::find(beeps.begin(), beeps.end(), 0xFFFFFFFFu), beeps.end());
    TypeInto(PageItem(sheet, 3305), u"0000");  // seven digits
    TypeInto(PageItem(sheet, 3306), u"00000000000b");
    Press(sheet, PSH_IDC_FINISH);
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "Printer Selection|The address is incomplete. Enter every part of the address.|10030"}));
    EXPECT_EQ(Calls().find("device"), std::string::npos) << "nothing was probed";
    TypeInto(PageItem(sheet, 3305), u"a");
    Press(sheet, PSH_IDC_FINISH);
  });
  EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), kQVZADCSuccess);
  char text[256] = "";
  EXPECT_EQ(api_.String(context, QVZADC_VALUE_NETWORK_ADDRESS, 0, text), kQVZADCSuccess);
  EXPECT_STREQ(text, "0000000A:00000000000B");
  EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u);
  CloseAndUnload(context);
  EXPECT_NE(Calls().find("device 0000000A:00000000000B 2 3000 1\n"), std::string::npos) << Calls();
}

// In mode 2 the wizard offers no IPX, neither in the search settings nor
// on the address page, even where the transport exists.
TEST_F(FakeLibraries, InModeTwoTheWizardOffersNoIpx) {
  kemaro::testing::ScopedEnv transports("DEVATTR_FAKE_TRANSPORTS", "12");
  kemaro::testing::ScopedEnv kind("DEVATTR_FAKE_KIND", "4");
  void* context = OpenFakes();
  ASSERT_EQ(api_.Set16(context, QVZADC_ATTR_MODE, 2), kQVZADCSuccess);
  bool settings_shown = false, page_shown = false;
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) { kemaro::platform::click(PageItem(sheet, 3201)); });
  kemaro::platform::on_modal_idle(kSettingsDialog, [&](HWND dialog) {
    settings_shown = true;
    EXPECT_TRUE(IsDlgButtonChecked(dialog, 3204));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 3205)));
    kemaro::platform::click(GetDlgItem(dialog, IDCANCEL));
  });
  kemaro::platform::on_modal_idle(kMethodPage, [&](HWND sheet) {
    kemaro::platform::click(PageItem(sheet, 3203));
    Press(sheet, PSH_IDC_NEXT);
  });
  kemaro::platform::on_modal_idle(kAddressPage, [&](HWND sheet) {
    page_shown = true;
    EXPECT_TRUE(IsDlgButtonChecked(CurrentPage(sheet), 3204));
    EXPECT_FALSE(IsWindowEnabled(PageItem(sheet, 3205)));
    Press(sheet, IDCANCEL);
  });
  EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), kQVZADCSuccess);
  EXPECT_TRUE(settings_shown);
  EXPECT_TRUE(page_shown);
  EXPECT_TRUE(kemaro::platform::stall_history().empty());
}

// A wizard that cannot be shown (its owner is no window) is an error with
// its message, not the 0 of a cancelled wizard.
TEST_F(FakeLibraries, AWizardThatCannotBeShownIsAnError) {
  kemaro::testing::ScopedEnv kind("DEVATTR_FAKE_KIND", "4");
  void* context = OpenFakes();
  HWND forged = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF1234));
  EXPECT_EQ(api_.Select(context, forged, "PORT1", kModelName, "1.3"), kQVZADCFailure);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("The printer could not be selected because of an error."), std::string::npos);
}

// The wizard's pages and dialogs come in the context's language, else its
// primary language (Austrian German gets the German ones).
TEST_F(FakeLibraries, TheWizardComesInTheContextsLanguage) {
  kemaro::testing::ScopedEnv kind("DEVATTR_FAKE_KIND", "4");
  for (LANGID language : {LANGID{0x0407}, LANGID{0x0C07}}) {
    kemaro::platform::reset_ui_driver();
    void* context = OpenFakes();
    ASSERT_EQ(api_.Set16(context, QVZADC_ATTR_LANGID, language), kQVZADCSuccess);
    std::string title;
    kemaro::platform::on_modal_idle(u"Drucker suchen", [&](HWND sheet) {
      title = WindowText(PageItem(sheet, 2103));
      if (language == 0x0407) Screenshot(sheet, "wizard-3002-german.png");
      kemaro::platform::click(PageItem(sheet, 3201));
    });
    kemaro::platform::on_modal_idle(u"Sucheinstellungen",
                                    [](HWND dialog) { kemaro::platform::click(GetDlgItem(dialog, IDCANCEL)); });
    kemaro::platform::on_modal_idle(u"Drucker suchen", [](HWND sheet) {
      kemaro::platform::click(PageItem(sheet, 3203));
      Press(sheet, PSH_IDC_NEXT);
    });
    kemaro::platform::on_modal_idle(u"Druckeradresse", [](HWND sheet) { Press(sheet, IDCANCEL); });
    EXPECT_EQ(api_.Select(context, nullptr, "PORT1", kModelName, "1.3"), kQVZADCSuccess) << language;
    EXPECT_EQ(title, "Wie soll der Drucker gefunden werden?") << language;
    EXPECT_EQ(kemaro::platform::pending_modal_steps(), 0u) << language;
    EXPECT_TRUE(kemaro::platform::stall_history().empty()) << language;
  }
}

}  // namespace
}  // namespace devattr_test
