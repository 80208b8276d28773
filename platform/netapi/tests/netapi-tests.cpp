// Share enumeration through the NETAPI32 and SVRAPI system modules, bound by
// name as the system binds them, against shares configured in the registry.
#include <windows.h>
#include <win/netapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kemaro/base-config.h"
#include "kemaro/platform.h"

namespace {

using NetShareEnumFunction = NET_API_STATUS (*)(LMSTR, DWORD, LPBYTE*, DWORD, LPDWORD, LPDWORD, LPDWORD);
using NetApiBufferFreeFunction = NET_API_STATUS (*)(LPVOID);

// An export as its own function type (FARPROC is a generic pointer).
template <class Function>
Function bind(HMODULE module, const char* name) {
  // Nothing checks the signature here: Function has to match the export, or the call through it is
  // undefined.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Serves both ways: as what configure writes to the registry and as what the list helper reads
// back through the API.
struct Share {
  std::u16string server, name;
  DWORD type;
  std::u16string remark;
};

// Creating the share's key also creates the server and "Shares" keys above it when they are
// missing. A failed ASSERT leaves only this helper, not the test that called it.
void configure(const Share& share) {
  std::u16string path = u"SOFTWARE\\Kemaro\\Network\\Servers\\" + share.server + u"\\Shares\\" + share.name;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, u"Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&share.type), sizeof share.type);
  // The size is in bytes and includes the terminator: "Printer" is stored as 16.
  RegSetValueExW(key, u"Remark", 0, REG_SZ, reinterpret_cast<const BYTE*>(share.remark.c_str()),
                 static_cast<DWORD>((share.remark.size() + 1) * 2));
  RegCloseKey(key);
}

// Creates the server's key but no "Shares" below it, the case in which the server is known and
// offers nothing.
void configure_server_without_shares(const std::u16string& server) {
  HKEY key = nullptr;
  std::u16string path = u"SOFTWARE\\Kemaro\\Network\\Servers\\" + server;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

class NetApi32 : public ::testing::Test {
 protected:
  // The shares are written under HKEY_LOCAL_MACHINE, so administrator rights are set before the
  // first configure call.
  void SetUp() override {
    kemaro::platform::set_administrator(true);
    module_ = LoadLibraryA("NETAPI32.DLL");
    ASSERT_NE(module_, nullptr);
    enumerate_ = bind<NetShareEnumFunction>(module_, "NetShareEnum");
    free_ = bind<NetApiBufferFreeFunction>(module_, "NetApiBufferFree");
    ASSERT_NE(enumerate_, nullptr);
    ASSERT_NE(free_, nullptr);
    // Written in a different order from the one the tests expect back, which is by name: DATA,
    // IPC$, PRN01-P.
    configure({u"PRN01", u"IPC$", STYPE_IPC, u"0xxxx192.168.7.21"});
    configure({u"PRN01", u"PRN01-P", STYPE_PRINTQ, u"Printer"});
    configure({u"PRN01", u"DATA", STYPE_DISKTREE, u""});
  }
  void TearDown() override { FreeLibrary(module_); }

  // Every share of `server` at level 1, resuming with `preferred` bytes.
  std::vector<Share> list(const char16_t* server, DWORD preferred = MAX_PREFERRED_LENGTH) {
    std::vector<Share> shares;
    // Carried from round to round: each call starts at this position and stores the next one in
    // it.
    DWORD resume = 0;
    // The bound ends the test if the resume handle ever stops advancing; a plain endless loop
    // would hang instead.
    for (int round = 0; round < 20; ++round) {
      LPBYTE buffer = nullptr;
      DWORD read = 0, total = 0;
      NET_API_STATUS status =
          enumerate_(const_cast<LMSTR>(server), 1, &buffer, preferred, &read, &total, &resume);
      EXPECT_TRUE(status == NERR_Success || status == ERROR_MORE_DATA) << status;
      auto* records = reinterpret_cast<SHARE_INFO_1*>(buffer);
      for (DWORD i = 0; i < read; ++i)
        shares.push_back({server ? server : u"", records[i].shi1_netname, records[i].shi1_type,
                          records[i].shi1_remark});
      // Freed only after the texts were copied into Share, since the records point into this
      // buffer. A round without shares frees null, which also succeeds.
      EXPECT_EQ(free_(buffer), NERR_Success);
      if (status == NERR_Success) break;
    }
    return shares;
  }

  HMODULE module_ = nullptr;
  NetShareEnumFunction enumerate_ = nullptr;
  NetApiBufferFreeFunction free_ = nullptr;
};

TEST_F(NetApi32, ListsConfiguredSharesWithTypesAndRemarks) {
  // The second spelling has neither the backslashes nor the upper case of the configured key; it
  // matches because registry key names ignore case.
  for (const char16_t* server : {u"\\\\PRN01", u"prn01"}) {
    auto shares = list(server);
    ASSERT_EQ(shares.size(), 3u);
    EXPECT_EQ(shares[0].name, u"DATA");
    EXPECT_EQ(shares[1].name, u"IPC$");
    EXPECT_EQ(shares[1].type, static_cast<DWORD>(STYPE_IPC));
    EXPECT_EQ(shares[1].remark, u"0xxxx192.168.7.21");
    EXPECT_EQ(shares[2].name, u"PRN01-P");
    EXPECT_EQ(shares[2].remark, u"Printer");
  }
}

TEST_F(NetApi32, SmallPreferredLengthResumesWithoutLosingShares) {
  // No entry fits into 1 byte, so each call returns the single share it must and the helper needs
  // three rounds. A lost or repeated share would show in the count.
  auto shares = list(u"\\\\PRN01", 1);
  ASSERT_EQ(shares.size(), 3u);
  EXPECT_EQ(shares[2].name, u"PRN01-P");
}

TEST_F(NetApi32, NoNameMeansThisComputer) {
  kemaro::platform::set_computer_name(u"HOSTA");
  configure({u"HOSTA", u"ADMIN$", STYPE_DISKTREE | STYPE_SPECIAL, u"Remote Admin"});
  auto shares = list(nullptr);
  // Only the share of HOSTA may appear, although SetUp also configured three for PRN01.
  ASSERT_EQ(shares.size(), 1u);
  // The wide record keeps the full 32-bit type, so the special flag survives here, unlike in the
  // 16-bit type of SVRAPI.
  EXPECT_EQ(shares[0].type, STYPE_DISKTREE | STYPE_SPECIAL);
  EXPECT_EQ(list(u"").size(), 1u);
}

TEST_F(NetApi32, Failures) {
  configure_server_without_shares(u"EMPTY");
  // The outputs start out as neither null nor zero, so the checks below prove that the call
  // cleared them.
  LPBYTE buffer = reinterpret_cast<LPBYTE>(1);
  DWORD read = 7, total = 7;
  // A null resume handle is allowed: the enumeration then starts at the first share.
  EXPECT_EQ(enumerate_(const_cast<LMSTR>(u"\\\\EMPTY"), 1, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr),
            static_cast<DWORD>(NERR_Success));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(total, 0u);
  // This server has no key at all, which is an error, while EMPTY above has a key and succeeds.
  EXPECT_EQ(enumerate_(const_cast<LMSTR>(u"\\\\NOWHERE"), 1, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr),
            static_cast<DWORD>(ERROR_BAD_NETPATH));
  // Once the leading pair is gone a backslash still remains, so the name is refused before any
  // registry lookup.
  EXPECT_EQ(enumerate_(const_cast<LMSTR>(u"\\\\PRN01\\IPC$"), 1, &buffer, MAX_PREFERRED_LENGTH, &read, &total,
                       nullptr),
            static_cast<DWORD>(ERROR_INVALID_NAME));
  // The server exists, so the level is the only thing wrong with this call.
  EXPECT_EQ(enumerate_(const_cast<LMSTR>(u"\\\\PRN01"), 2, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr),
            static_cast<DWORD>(ERROR_INVALID_LEVEL));
  EXPECT_EQ(enumerate_(const_cast<LMSTR>(u"\\\\PRN01"), 1, nullptr, MAX_PREFERRED_LENGTH, &read, &total, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(NetApi32, LevelZeroGivesNames) {
  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0;
  ASSERT_EQ(enumerate_(const_cast<LMSTR>(u"\\\\PRN01"), 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr),
            static_cast<DWORD>(NERR_Success));
  ASSERT_EQ(read, 3u);
  // Reading the second record checks the spacing as well: level 0 records hold a name pointer
  // only, and a level 1 layout would put something else here.
  EXPECT_EQ(std::u16string(reinterpret_cast<SHARE_INFO_0*>(buffer)[1].shi0_netname), u"IPC$");
  free_(buffer);
}

TEST_F(NetApi32, BufferFreeRefusesWhatItDidNotHandOut) {
  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0;
  ASSERT_EQ(enumerate_(const_cast<LMSTR>(u"\\\\PRN01"), 1, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr),
            static_cast<DWORD>(NERR_Success));
  EXPECT_EQ(free_(buffer), static_cast<DWORD>(NERR_Success));
  // The stale address is only looked up in the table of live buffers and not dereferenced; the
  // first free removed its entry.
  EXPECT_EQ(free_(buffer), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "a second free";
  // A stack address was never in the table, so it gets the same refusal as a second free.
  int local = 0;
  EXPECT_EQ(free_(&local), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(free_(nullptr), static_cast<DWORD>(NERR_Success));
}

class SvrApi : public ::testing::Test {
 protected:
  void SetUp() override {
    kemaro::platform::set_administrator(true);
    module_ = LoadLibraryA("SVRAPI.DLL");
    ASSERT_NE(module_, nullptr);
    enumerate_ = bind<PFN_SVRAPI_NETSHAREENUM>(module_, "NetShareEnum");
    ASSERT_NE(enumerate_, nullptr);
    configure({u"PRN01", u"IPC$", STYPE_IPC, u"0xxxx10.1.2.3"});
    configure({u"PRN01", u"PRINTER", STYPE_PRINTQ, u"Laser"});
    // At 17 characters this name is over the limit of 12, so the tests below count two shares for
    // a server that has three.
    configure({u"PRN01", u"A-VERY-LONG-SHARE", STYPE_DISKTREE, u"not for 9x"});
  }
  void TearDown() override { FreeLibrary(module_); }

  HMODULE module_ = nullptr;
  PFN_SVRAPI_NETSHAREENUM enumerate_ = nullptr;
};

TEST_F(SvrApi, CountsFirstThenFillsTheCallersBuffer) {
  unsigned short read = 9, total = 0;
  // The size query: a null buffer of size 0 passes the parameter check, the total is filled in,
  // and the entry count goes from 9 to 0 because no record fits.
  EXPECT_EQ(enumerate_("\\\\PRN01", 1, nullptr, 0, &read, &total), static_cast<DWORD>(NERR_BufTooSmall));
  EXPECT_EQ(read, 0);
  ASSERT_EQ(total, 2) << "a name longer than 12 characters is not shown";

  // Sized from the total of the first call: 2 shares give 562 bytes.
  std::vector<char> buffer(total * 281);
  ASSERT_EQ(enumerate_("\\\\PRN01", 1, buffer.data(), static_cast<unsigned short>(buffer.size()), &read, &total),
            static_cast<DWORD>(NERR_Success));
  ASSERT_EQ(read, 2);
  auto* records = reinterpret_cast<share_info_1*>(buffer.data());
  EXPECT_STREQ(records[0].shi1_netname, "IPC$");
  EXPECT_EQ(records[0].shi1_type, STYPE_IPC);
  EXPECT_STREQ(records[0].shi1_remark, "0xxxx10.1.2.3");
  EXPECT_STREQ(records[1].shi1_netname, "PRINTER");
  EXPECT_STREQ(records[1].shi1_remark, "Laser");
  // The remark pointers have to lead into the caller's own buffer, as this interface has no
  // function to free anything.
  for (const auto& record : {records[0], records[1]}) {
    EXPECT_GE(record.shi1_remark, buffer.data());
    EXPECT_LT(record.shi1_remark, buffer.data() + buffer.size());
  }
}

TEST_F(SvrApi, ShortBufferHoldsWhatFits) {
  // The first share needs its record and 14 bytes of remark, terminator included. That leaves 6
  // bytes, too few for a second record.
  std::vector<char> buffer(sizeof(share_info_1) + 20);
  unsigned short read = 0, total = 0;
  EXPECT_EQ(enumerate_("\\\\PRN01", 1, buffer.data(), static_cast<unsigned short>(buffer.size()), &read, &total),
            static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(read, 1);
  // The total still counts both visible shares, so the caller can tell that one is missing from
  // the buffer.
  EXPECT_EQ(total, 2);
}

TEST_F(SvrApi, Failures) {
  unsigned short read = 0, total = 0;
  char buffer[64];
  EXPECT_EQ(enumerate_("\\\\NOWHERE", 1, buffer, sizeof buffer, &read, &total), static_cast<DWORD>(ERROR_BAD_NETPATH));
  EXPECT_EQ(enumerate_("\\\\PRN01", 50, buffer, sizeof buffer, &read, &total), static_cast<DWORD>(ERROR_INVALID_LEVEL));
  // A null buffer is refused only because its stated size is 10; with size 0 the same call would
  // be a size query.
  EXPECT_EQ(enumerate_("\\\\PRN01", 1, nullptr, 10, &read, &total), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(enumerate_("\\\\PRN01", 1, buffer, sizeof buffer, nullptr, &total),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
