// The QTN functions without an agent: handles, arguments, commands,
// filters, the device object's absence and the device-status functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "snmpopt.h"
#include "kemaro/exports.h"

namespace {

using namespace NPmcResult;

// Owns a handle for one scope, so that it is given back even when a fatal assertion leaves the
// test early. The constructor uses EXPECT_EQ because fatal assertions can't be used in
// constructors.
struct Handle {
  Handle() { EXPECT_EQ(QTNInit(&h), eSuccess); }
  ~Handle() { QTNUnInit(h); }
  CQTNHandle* h = nullptr;
};

TEST(QtnHandle, InitAndUnInit) {
  EXPECT_EQ(QTNInit(nullptr), eInvalidArgument);
  CQTNHandle* handle = nullptr;
  ASSERT_EQ(QTNInit(&handle), eSuccess);
  ASSERT_NE(handle, nullptr);
  QTNUnInit(handle);
  // Giving back a null handle is allowed, so cleanup code needs no check of its own.
  QTNUnInit(nullptr);
}

TEST(QtnCommands, CommunitiesAndUnknownCommands) {
  Handle handle;
  EXPECT_EQ(QTNCommandString(handle.h, "CmdSetCommunityGetOption", "secret"), eSuccess);
  EXPECT_EQ(QTNCommandString(handle.h, "CmdSetCommunityFind", "secret"), eSuccess);
  // Command names are compared with their case.
  EXPECT_EQ(QTNCommandString(handle.h, "cmdsetcommunityfind", "secret"), eNotSupported);
  // 256 characters need 257 bytes with the NUL; a community that is too long is refused and not
  // cut.
  EXPECT_EQ(QTNCommandString(handle.h, "CmdSetCommunityFind", std::string(256, 'c').c_str()), eInvalidArgument);
  EXPECT_EQ(QTNCommandString(handle.h, nullptr, "x"), eInvalidArgument);
  EXPECT_EQ(QTNCommandString(nullptr, "CmdSetCommunityFind", "x"), eInvalidArgument);
  int32_t value = 1;
  EXPECT_EQ(QTNCommandInteger(handle.h, "Anything", &value), eNotSupported);
  // The name is unknown in both calls, so the different code shows that the null output is checked
  // before the name.
  EXPECT_EQ(QTNCommandInteger(handle.h, "Anything", nullptr), eInvalidArgument);
}

TEST(QtnDevice, NothingToAskBeforeInitDevice) {
  Handle handle;
  int32_t number;
  uint32_t unsigned_number;
  uint16_t flag;
  char text[256];
  // A new handle has no device object yet; the calls that need one answer eEmptyObjectId until
  // QTNInitDevice has created it.
  EXPECT_EQ(QTNRefreshOptions(handle.h), eEmptyObjectId);
  EXPECT_EQ(QTNGetOptionValueInteger(handle.h, "NumberOfInputTray", 0, &number), eEmptyObjectId);
  EXPECT_EQ(QTNGetOptionValueUInteger(handle.h, "MemorySizeInKByte", 0, &unsigned_number), eEmptyObjectId);
  EXPECT_EQ(QTNGetOptionValueBoolean(handle.h, "RamDisk", 0, &flag), eEmptyObjectId);
  EXPECT_EQ(QTNGetOptionValueString(handle.h, "SysName", 0, text), eEmptyObjectId);
  // A null output is reported even though the device object is missing as well: arguments are
  // checked first.
  EXPECT_EQ(QTNGetOptionValueString(handle.h, "SysName", 0, nullptr), eInvalidArgument);
  EXPECT_EQ(QTNIsSupportedOID(handle.h, "1.3.6.1.4.1.55108"), 0);
  // The function answers 1, 0 or an error code, so a caller should compare with 1 and not just
  // test for nonzero.
  EXPECT_EQ(QTNIsSupportedOID(nullptr, "1.3"), eInvalidArgument);
  EXPECT_EQ(QTNRefreshOptions(nullptr), eInvalidArgument);
}

TEST(QtnDevice, AddressFormsAgainstTheProtocol) {
  struct Case {
    const char* address;
    int32_t protocol;
    int32_t result;
  };
  // The code shows how far a text got: eInvalidArgument means that it was refused for the
  // protocol, eSocket that it was accepted and the transport failed afterwards.
  const Case cases[] = {
      {"10.0.0.256", 1, eInvalidArgument},
      {"10.0.-1.2", 1, eInvalidArgument},
      {"10.0.0.1", 2, eInvalidArgument},
      {"printer.example", 1, eInvalidArgument},
      {"0000abcd:00a0c9123456", 1, eInvalidArgument},
      {"0000abcd:00a0c9123456", 2, eSocket},  // a valid IPX text reaches the device: no IPX here
      // Texts are read exactly: nothing before or after, no long digit runs.
      {"10.0.0.1x", 1, eInvalidArgument},
      {"10.0.0.1 ", 1, eInvalidArgument},
      {" 10.0.0.1", 1, eInvalidArgument},
      {"10.0.0.1.5", 1, eInvalidArgument},
      {"10.0.0", 1, eInvalidArgument},
      {"10..0.1", 1, eInvalidArgument},
      {"10.0.0.+1", 1, eInvalidArgument},
      {"4294967306.0.0.1", 1, eInvalidArgument},  // 2^32 + 10 wraps to 10 in an int
      {"99999999999999999999999.0.0.1", 1, eInvalidArgument},
      {"0010.0.0.1", 1, eInvalidArgument},
      {"0000abcd:00a0c9123456x", 2, eInvalidArgument},
      {"0000abcd:00a0c9123456:0451", 2, eInvalidArgument},
      {"000abcd:00a0c91234567", 2, eInvalidArgument},
      {" 000abcd:00a0c9123456", 2, eInvalidArgument},
      {"+000abcd:00a0c9123456", 2, eInvalidArgument},
      {"0000abcd-00a0c9123456", 2, eInvalidArgument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // A new handle for each row keeps a device object of an earlier row from affecting the result.
    Handle handle;
    EXPECT_EQ(QTNInitDevice(handle.h, c.address, c.protocol, 100, 0), c.result);
  }
  Handle handle;
  EXPECT_EQ(QTNInitDevice(handle.h, nullptr, 1, 100, 0), eInvalidArgument);
  ASSERT_EQ(QTNInitDevice(handle.h, "0000abcd:00a0c9123456", 2, 100, 0), eSocket);
  // The device object stays after a failed model check.
  EXPECT_EQ(QTNIsSupportedOID(handle.h, ""), 1);
  EXPECT_EQ(QTNIsSupportedOID(handle.h, "1.3.6.1.4.1.55108"), 0) << "nothing was read";
  uint32_t value;
  // eNotSupported instead of eEmptyObjectId shows that a device object exists. The name is known
  // as a signed number only, so asking for an unsigned one fails.
  EXPECT_EQ(QTNGetOptionValueUInteger(handle.h, "MemorySizeInKByte", 0, &value), eNotSupported);
  int32_t trays = -1;
  // Counts can be read without a refresh and are 0 then; the start value -1 proves that the output
  // was written.
  EXPECT_EQ(QTNGetOptionValueInteger(handle.h, "NumberOfInputTray", 0, &trays), eSuccess);
  EXPECT_EQ(trays, 0);
}

TEST(QtnTransport, UdpYesIpxNo) {
  EXPECT_EQ(QTNTransportAvailable(1), 1);
  EXPECT_EQ(QTNTransportAvailable(2), 0);  // this machine has no IPX
  // A number that is neither protocol counts as not available and is no error.
  EXPECT_EQ(QTNTransportAvailable(3), 0);
}

TEST(QtnFind, ArgumentsFiltersAndAnEmptyResult) {
  Handle handle;
  int32_t count = 5;
  EXPECT_EQ(QTNFindDeviceSNMP(handle.h, "10.0.0.1", 1, 100, 0, nullptr), eInvalidArgument);
  // A search answers an unknown protocol with eNotSupported, while Init of the option object
  // answers eInvalidArgument.
  EXPECT_EQ(QTNFindDeviceSNMP(handle.h, "10.0.0.1", 3, 100, 0, &count), eNotSupported);
  EXPECT_EQ(QTNFindDeviceSNMP(handle.h, "10.0.0.300", 1, 100, 0, &count), eInvalidArgument);
  // The same filter is accepted 51 times: repeats are no error, and the list takes more than 50
  // entries.
  for (int i = 0; i < 51; ++i) EXPECT_EQ(QTNFindAddFilter(handle.h, "1.3.6.1.4.1.55108"), eSuccess);
  // 64 characters would need 65 bytes with the NUL; the filter is refused and not cut, since a
  // shortened prefix would match more devices.
  EXPECT_EQ(QTNFindAddFilter(handle.h, std::string(64, '1').c_str()), eInvalidArgument);
  EXPECT_EQ(QTNFindAddFilter(handle.h, nullptr), eInvalidArgument);
  QTNFindClearFilter(handle.h);
  char address[32], model[64], reserved[256], object_id[64];
  QTNFindResetPosition(handle.h);
  EXPECT_EQ(QTNGetDeviceNext(handle.h, address, model, reserved, object_id), 0) << "never searched";
  // A null buffer also ends the walk with 0, so this result can't be told from the end of the
  // list.
  EXPECT_EQ(QTNGetDeviceNext(handle.h, nullptr, model, reserved, object_id), 0);
  // A search over IPX fails while preparing (no IPX): no result list.
  EXPECT_EQ(QTNFindDeviceSNMP(handle.h, "0000abcd:00a0c9123456", 2, 100, 0, &count), eSocket);
  // The failed search left no list to walk, so the first call already reports the end.
  EXPECT_EQ(QTNGetDeviceNext(handle.h, address, model, reserved, object_id), 0);
}

TEST(QtnStatus, EveryStatusFunctionHasNoObject) {
  Handle handle;
  int32_t count;
  char record[512];
  using CountFunction = int32_t (*)(CQTNHandle*, int32_t*);
  // The functions share one signature, so a single loop can hold them all to the same order of
  // checks: handle and output first, then the device object.
  for (CountFunction f : {QTNGetNumberOfStorageInfo, QTNGetNumberOfDeviceInfo, QTNGetNumberOfInputTrayInfo,
                          QTNGetNumberOfOutputTrayInfo, QTNGetNumberOfTonerInfo, QTNGetNumberOfAlertInfo}) {
    EXPECT_EQ(f(handle.h, &count), eEmptyObjectId);
    EXPECT_EQ(f(handle.h, nullptr), eInvalidArgument);
    EXPECT_EQ(f(nullptr, &count), eInvalidArgument);
  }
  using RecordFunction = int32_t (*)(CQTNHandle*, uint16_t, void*);
  for (RecordFunction f : {QTNGetStorageInfo, QTNGetDeviceInfo, QTNGetInputTrayInfo, QTNGetOutputTrayInfo,
                           QTNGetTonerInfo, QTNGetAlertInfo, QTNGetJobInfo}) {
    EXPECT_EQ(f(handle.h, 0, record), eEmptyObjectId);
    // The missing record is reported before the missing device object, as with the counts above.
    EXPECT_EQ(f(handle.h, 0, nullptr), eInvalidArgument);
  }
  EXPECT_EQ(QTNGetPrinterInfo(handle.h, record), eEmptyObjectId);
  EXPECT_EQ(QTNGetNumberOfJobInfo(handle.h, 2, &count), eEmptyObjectId);
  // The kind of job list is checked before the device object: 2 gets as far as eEmptyObjectId, 3
  // is refused at once.
  EXPECT_EQ(QTNGetNumberOfJobInfo(handle.h, 3, &count), eInvalidArgument);
  EXPECT_EQ(QTNGetCharSet(handle.h, 1, record), eEmptyObjectId);
  // The same order applies here: 1 is a valid choice that only lacks a device, 2 is refused as an
  // argument.
  EXPECT_EQ(QTNGetCharSet(handle.h, 2, record), eInvalidArgument);
}

TEST(Snmpopt3, ExportsTheQtnFunctionsAndTheOptionClasses) {
  std::set<std::string> qtn, others;
  // Names are compared in demangled form, so members can be recognised by their class and
  // signature.
  for (const std::string& name : kemaro::testing::exported_names(SNMPOPT3_PATH, {.demangled = true})) {
    // rfind with position 0 matches only at the start of the name. Class members begin with "CQTN"
    // and therefore go to the other set.
    if (name.rfind("QTN", 0) == 0)
      qtn.insert(name);
    else
      others.insert(name);
  }
  // An exact number, so adding or removing an exported QTN function means changing it here too.
  EXPECT_EQ(qtn.size(), 33u);
  for (const auto& name : others) {
    // The class name may stand anywhere, because demangled entries such as "vtable for
    // CQTNDevCommOption" don't begin with it.
    bool of_a_class = name.find("CQTNDevCommOption") != std::string::npos ||
                      name.find("CQTNTessarokuOption") != std::string::npos;
    EXPECT_TRUE(of_a_class) << name;
  }
  EXPECT_TRUE(others.count("CQTNDevCommOption::refresh_options()"));
  // The trailing const is part of the exported name; dropping it from the method would break
  // programs linked against the library.
  EXPECT_TRUE(others.count("CQTNTessarokuOption::is_supported_OID(char const*) const"));
}

}  // namespace
