// devattr.so through its exports, without a printer: the argument checks,
// the attributes, the selection's errors and the way a context goes.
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
  api_.Free();  // only the context keeps the library now
  ASSERT_NE(GetModuleHandleA("devattr.dll"), nullptr);
  EXPECT_EQ(Close(context), kQVZADCSuccess);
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
  ASSERT_EQ(api_.Set(context, QVZADC_ATTR_COMMUNITY, "abcdefghijklmnopqrstuvwxyz0123456789"), kQVZADCSuccess);
  EXPECT_EQ(api_.Select(context, nullptr, "IP_127.0.0.1", kModel, kFilter), kQVZADCSuccess);
  LONG trays = -1;
  EXPECT_EQ(api_.Integer(context, "NumberOfInputTray", 0, &trays), kQVZADCNoDevice);
  EXPECT_EQ(trays, -1);

  std::ifstream file(log);
  std::stringstream calls;
  calls << file.rdbuf();
  // The probe went to the port's address with its community cut to 32
  // characters, and released its handle.
  EXPECT_EQ(calls.str(),
            "init0\n"
            "command CmdSetCommunityGetOption 0\n"
            "value abcdefghijklmnopqrstuvwxyz0123450\n"
            "device 127.0.0.1 1\n"
            "uninit0\n");
}

}  // namespace
}  // namespace devattr_test
