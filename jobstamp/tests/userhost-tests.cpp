// The job-owner string from the logged-on user and the computer name: the
// names come from the platform's answers (set through the base area's
// overrides) and, for the system account, from Winlogon's default user.
#include <cstring>

#include "jobstamp-library.h"

namespace jobstamp_test {
namespace {

using namespace kemaro::jobstamp;

class UserHostOwner : public JobstampTest {
 protected:
  // The names are not arguments: the library asks the platform for them during the call, so a test
  // must set its overrides first. Without any, SetUp's alice and LOOPHOST apply.
  Answer FromUserHost(DWORD owner_type, WORD user_kind = 0, WORD client_kind = 0, WORD flags = 0) {
    return CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
      return jobstamp.DHGetTJCLStringOfJobOwnerStringFromUserHostNameEx(owner_type, user_kind, client_kind, buffer,
                                                                        length, flags, error);
    });
  }
  Answer FromUserHostWithIP(DWORD owner_type, const char* address, WORD user_kind = 0, WORD client_kind = 0) {
    return CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
      return jobstamp.DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIP(owner_type, user_kind, client_kind,
                                                                            buffer, address, length, error);
    });
  }

  // Winlogon's "DefaultUserName" under HKEY_LOCAL_MACHINE.
  void SetDefaultUserName(const char* name) {
    // The administrator override is held only around the write under HKEY_LOCAL_MACHINE and is
    // reset before the builders run again. The helper returns void because ASSERT_EQ leaves the
    // enclosing function with a plain return.
    kemaro::platform::set_administrator(true);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // REG_SZ data counts its terminating NUL, so "kiosk" is stored as 6 bytes.
    ASSERT_EQ(RegSetValueExA(key, "DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                             static_cast<DWORD>(std::strlen(name) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    kemaro::platform::reset_administrator();
  }
};

// Type 5 sends the user name alone; types 1, 2 and 3 join user and computer with a backslash. In
// types 2 and 3 the 14 bytes of "alice\LOOPHOST" become 18 Ascii85 characters: three full groups
// give 15, and the last 2 bytes give 3. Type 3 puts its kind character in front, here a space for
// user kind 1 and client kind 0.
TEST_F(UserHostOwner, UserAndComputerByType) {
  const struct {
    DWORD owner_type;
    WORD user_kind;
    WORD client_kind;
    std::string expected;
  } cases[] = {
      {5, 0, 0, "@JOAU=alice"},
      {1, 0, 0, "@JOAU=@alice\\LOOPHOST"},
      {2, 0, 0, "@JOAU=$@;KXfAR%o):JaSX;cE"},
      {3, 1, 0, "@JOAU=# @;KXfAR%o):JaSX;cE"},
  };
  for (const auto& c : cases) {
    Answer answer = FromUserHost(c.owner_type, c.user_kind, c.client_kind);
    EXPECT_EQ(answer.result, 1) << c.owner_type;
    EXPECT_EQ(answer.error, kErrorNone) << c.owner_type;
    EXPECT_EQ(answer.text, c.expected) << c.owner_type;
  }
  // The plain form passes the default flags.
  Answer plain = CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
    return jobstamp.DHGetTJCLStringOfJobOwnerStringFromUserHostName(1, 0, 0, buffer, length, error);
  });
  EXPECT_EQ(plain.text, "@JOAU=@alice\\LOOPHOST");
}

TEST_F(UserHostOwner, AddressTextOfTheCaller) {
  // The address is appended to the owner text before encoding, with nothing between: 14 bytes plus
  // 9 make 23, which encode to 29 characters. The first 15 match type 2 above, because the first
  // 12 bytes are the same. The "9" after "#" is character 57: 32 + 7 x 3 for client kind 3, + 4
  // for user kind 9.
  Answer answer = FromUserHostWithIP(4, "~7F000001", 9, 3);
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.text, "@JOAU=#9@;KXfAR%o):JaSX;cJ3)7PHMM0JG3");
  Answer ex = CallBuilder([&](LPSTR buffer, LPWORD length, LPWORD error) {
    // Type 255 builds the same string as type 4, and flags of 0 match the form without flags.
    return jobstamp.DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIPEx(255, 9, 3, buffer, "~7F000001", length,
                                                                            0, error);
  });
  EXPECT_EQ(ex.text, answer.text);
}

// The owner text is cut to the type's maximum; the computer name goes in
// only while the user name leaves room.
TEST_F(UserHostOwner, CutsToTheTypesMaximum) {
  // Type 1 holds 31 bytes and type 5 holds 32. With 31 bytes of user name not even the backslash
  // fits; with 30 the backslash takes the last byte and the computer name is dropped whole. A cut
  // is not an error, so each case still expects kErrorNone.
  const struct {
    std::u16string user;
    std::u16string computer;
    DWORD owner_type;
    std::string expected;
  } cases[] = {
      {std::u16string(31, u'u'), u"LOOPHOST", 1, "@JOAU=@" + std::string(31, 'u')},
      {std::u16string(33, u'u'), u"LOOPHOST", 1, "@JOAU=@" + std::string(31, 'u')},
      {std::u16string(30, u'u'), u"LOOPHOST", 1, "@JOAU=@" + std::string(30, 'u') + "\\"},
      {u"alice", u"VERYLONGHOSTNAME", 1, "@JOAU=@alice\\VERYLONGHOSTNAME"},
      {u"alice", u"VERYLONGHOSTNAME", 5, "@JOAU=alice"},
      {std::u16string(32, u'u'), u"LOOPHOST", 5, "@JOAU=" + std::string(32, 'u')},
  };
  for (const auto& c : cases) {
    kemaro::platform::set_user_name(c.user);
    kemaro::platform::set_computer_name(c.computer);
    Answer answer = FromUserHost(c.owner_type);
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.error, kErrorNone);
    EXPECT_EQ(answer.text, c.expected);
  }
  // Type 4 keeps 15 bytes before the address: "alice\VERYLONGH".
  kemaro::platform::set_computer_name(u"VERYLONGHOSTNAME");
  kemaro::platform::set_user_name(u"alice");
  // An empty address does not free its room: the owner text is still cut to 15 bytes. Those 15
  // plus a 9-byte address such as "~7F000001" fill exactly the 24 bytes the encoding takes.
  Answer with_address = FromUserHostWithIP(4, "", 9, 3);
  EXPECT_EQ(with_address.text, "@JOAU=#9@;KXfAR&8);HZ[h:.Ih");
}

TEST_F(UserHostOwner, CutAtADoubleByteBoundary) {
  // SetUp chose 1252, which has no double-byte characters; under 932 each character of this
  // computer name converts to two bytes.
  kemaro::platform::set_ansi_code_page(932);
  // 15 double-byte characters: "alice\" and 12 of them fill 30 of type 1's 31 bytes.
  kemaro::platform::set_computer_name(
      u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8\u65E5");
  // The whole name is 30 bytes, so it stays under the 40-byte limit of the name query and is cut
  // rather than replaced by "UnknownHost". A 13th character would need bytes 31 and 32.
  Answer answer = FromUserHost(1);
  EXPECT_EQ(answer.result, 1);
  EXPECT_EQ(answer.text,
            "@JOAU=@alice\\\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67\x93\xfa\x96\x7b\x8c\xea\x83\x65"
            "\x83\x4c");
  // Type 4: "alice\" and 4 of them are 14 bytes; the fifth would split.
  Answer type4 = FromUserHostWithIP(4, "~7F000001", 9, 3);
  // The byte left free by the cut is not padded. The address starts right after byte 14, as it
  // does after "alice\LOOPHOST", so the last 9 characters are the same in both strings.
  EXPECT_EQ(type4.text, "@JOAU=#9@;KXfAR(GqQ@\"SUK4TKj7PHMM0JG3");
}

TEST_F(UserHostOwner, InvalidNamesGiveWayToTheFallbacks) {
  // User and computer name are checked separately, so a bad one is replaced while the other is
  // kept, and the call still succeeds with no error to tell the caller. The flags decide what
  // counts as bad: byte E9 fails under kCharsetPrintableAscii and passes under kCharsetLatin.
  const struct {
    std::u16string user;
    std::u16string computer;
    WORD flags;
    std::string expected;
  } cases[] = {
      {u"bad\tuser", u"LOOPHOST", 0, "@JOAU=@UnknownUser\\LOOPHOST"},
      {u"alice", u"BAD\tHOST", 0, "@JOAU=@alice\\UnknownHost"},
      {u"", u"LOOPHOST", 0, "@JOAU=@UnknownUser\\LOOPHOST"},
      {u"alice", u"", 0, "@JOAU=@alice\\UnknownHost"},
      {u"alice", u"   ", 0, "@JOAU=@alice\\UnknownHost"},
      {u"\u00E9mile", u"LOOPHOST", kCharsetPrintableAscii, "@JOAU=@UnknownUser\\LOOPHOST"},
      {u"\u00E9mile", u"LOOPHOST", kCharsetLatin, "@JOAU=@\xE9mile\\LOOPHOST"},
      // A computer name GetComputerName cannot give in 40 bytes.
      {u"alice", std::u16string(45, u'H'), 0, "@JOAU=@alice\\UnknownHost"},
  };
  for (const auto& c : cases) {
    kemaro::platform::set_user_name(c.user);
    kemaro::platform::set_computer_name(c.computer);
    Answer answer = FromUserHost(1, 0, 0, c.flags);
    EXPECT_EQ(answer.result, 1);
    EXPECT_EQ(answer.error, kErrorNone);
    EXPECT_EQ(answer.text, c.expected);
  }
}

// The system account, and a name GetUserName cannot give in 40 bytes, send
// the user Winlogon logs on by default.
TEST_F(UserHostOwner, SystemAccountUsesWinlogonsDefaultUser) {
  // 45 characters and a NUL exceed the 40 bytes. A name of 33, as in the cut test, can still be
  // read and is only shortened.
  const std::u16string too_long(45, u'u');
  for (const std::u16string& account : {std::u16string(u"SYSTEM"), std::u16string(u"System"), too_long}) {
    kemaro::platform::set_user_name(account);
    // With no default user to be found, the lookup ends in the usual fallback. This loop has to
    // come before SetDefaultUserName, which changes the answer for the same three accounts.
    EXPECT_EQ(FromUserHost(1).text, "@JOAU=@UnknownUser\\LOOPHOST");
  }
  SetDefaultUserName("kiosk");
  for (const std::u16string& account : {std::u16string(u"SYSTEM"), std::u16string(u"System"), too_long}) {
    kemaro::platform::set_user_name(account);
    EXPECT_EQ(FromUserHost(1).text, "@JOAU=@kiosk\\LOOPHOST");
  }
  // Only those two spellings are the system account.
  kemaro::platform::set_user_name(u"system");
  // The default user is still "kiosk" here, so getting "system" back proves that the comparison is
  // case-sensitive and the name was taken as an ordinary user.
  EXPECT_EQ(FromUserHost(1).text, "@JOAU=@system\\LOOPHOST");
}

TEST_F(UserHostOwner, OwnerTypesWithoutAnOwnerString) {
  // The user and computer names are valid here, so the type alone causes the refusal.
  for (DWORD owner_type : {32u, 0u, 6u, 99u}) {
    Answer answer = FromUserHost(owner_type);
    EXPECT_EQ(answer.result, 0) << owner_type;
    EXPECT_EQ(answer.error, kErrorInvalidArgument) << owner_type;
  }
}

TEST_F(UserHostOwner, ShortBufferGivesTheSizeNeeded) {
  // "@JOAU=@alice\LOOPHOST" is 21 bytes.
  Answer answer = CallBuilder(
      [&](LPSTR buffer, LPWORD length, LPWORD error) {
        // The capacity of 21 holds the text but not its NUL, the largest size that must still
        // fail.
        return jobstamp.DHGetTJCLStringOfJobOwnerStringFromUserHostName(1, 0, 0, buffer, length, error);
      },
      21);
  EXPECT_EQ(answer.result, 0);
  EXPECT_EQ(answer.error, kErrorBufferTooSmall);
  EXPECT_EQ(answer.length, 22);
}

}  // namespace
}  // namespace jobstamp_test
