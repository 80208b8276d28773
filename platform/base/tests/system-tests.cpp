/*
 * Checks what the layer tells a program about its system: Windows version, locale, user and
 * computer names, environment variables, processor data and MulDiv rounding. The answers come from
 * kemaro::platform setters, from process environment variables held by ScopedEnv, or from the host
 * through POSIX calls, and the tests compare the Windows calls with that source. Version, Locale
 * and Names are aliases of BaseTest, so they share one fixture under separate suite names. Much of
 * the work is in size rules, since the calls differ on whether a length counts the terminator.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "base-test.h"
#include "win/base.h"

using kemaro::platform::OsIdentity;

// ---- version ---------------------------------------------------------------

using Version = BaseTest;

TEST_F(Version, DefaultIsWindowsXpServicePack3) {
  OSVERSIONINFOEXW info = {};
  // The size field tells the call which structure it was given, so it has to be set before the
  // cast pointer is passed on. Here it announces the longer form with the service pack and product
  // fields.
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info)));
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(info.dwBuildNumber, 2600u);
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(std::u16string(info.szCSDVersion), u"Service Pack 3");
  EXPECT_EQ(info.wServicePackMajor, 3);
  EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);
  // The low byte is the major version 5, the next byte the minor version 1, and the high word
  // 0x0A28 is the build, 2600.
  EXPECT_EQ(GetVersion(), 0x0A280105u);

  OSVERSIONINFOA narrow = {};
  narrow.dwOSVersionInfoSize = sizeof(narrow);
  ASSERT_TRUE(GetVersionExA(&narrow));
  EXPECT_STREQ(narrow.szCSDVersion, "Service Pack 3");
  // The last size belongs to the wide structure, which is larger than the narrow one. It is
  // refused as well, so the size has to match a known structure and not merely be large enough.
  for (DWORD size : {0u, 100u, static_cast<DWORD>(sizeof(OSVERSIONINFOW))}) {
    narrow.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(&narrow)) << size;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  }
}

TEST_F(Version, EnvironmentChoosesAnotherRelease) {
  // The version text is read as major, minor and build: 4.10.1998 gives 0x04, 0x0A and 0x07CE in
  // the build number checked below.
  ScopedEnv version("KEMARO_OS_VERSION", "4.10.1998");
  ScopedEnv platform("KEMARO_OS_PLATFORM", "9x");
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
  EXPECT_EQ(info.dwMinorVersion, 10u);
  EXPECT_EQ(info.dwBuildNumber, 0x040A07CEu) << "9x keeps the version in the build's high word";
  // The top bit of GetVersion is clear on NT and set on the 9x line, where programs test it to
  // tell the two apart.
  EXPECT_NE(GetVersion() & 0x80000000u, 0u);
}

TEST_F(Version, VerifyVersionInfoComparesAsOneVersionNumber) {
  // Asks whether the current identity is at least the given version, with the same
  // greater-or-equal condition on all three parts.
  auto at_least = [](DWORD major, DWORD minor, WORD service_pack = 0) {
    OSVERSIONINFOEXW wanted = {};
    wanted.dwOSVersionInfoSize = sizeof(wanted);
    wanted.dwMajorVersion = major;
    wanted.dwMinorVersion = minor;
    wanted.wServicePackMajor = service_pack;
    ULONGLONG mask = 0;
    // The macro assigns the updated mask back to its first argument, so the three calls add up to
    // one mask.
    VER_SET_CONDITION(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    VER_SET_CONDITION(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    VER_SET_CONDITION(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask);
  };
  // The first three values are the identity to pretend, the next three the version asked for. 5.0
  // SP4 against 5.1 SP0 fails because the minor version decides before the service pack is looked
  // at, and 5.2 SP0 against 5.1 SP3 passes for the same reason. Comparing each field by itself
  // would get 5.2 SP0 and 6.0 wrong.
  struct Case {
    DWORD major, minor;
    WORD service_pack;
    DWORD want_major, want_minor;
    WORD want_service_pack;
    BOOL result;
  } cases[] = {
      {5, 1, 3, 5, 1, 0, TRUE},  {6, 0, 0, 5, 1, 0, TRUE},  // a higher major wins over a lower minor
      {5, 0, 4, 5, 1, 0, FALSE}, {5, 1, 2, 5, 1, 3, FALSE}, {10, 0, 0, 6, 3, 0, TRUE},
      {5, 2, 0, 5, 1, 3, TRUE},
  };
  for (const auto& c : cases) {
    OsIdentity identity;
    identity.major = c.major;
    identity.minor = c.minor;
    identity.service_pack_major = c.service_pack;
    kemaro::platform::set_os_identity(identity);
    SetLastError(0);
    EXPECT_EQ(at_least(c.want_major, c.want_minor, c.want_service_pack), c.result)
        << c.major << "." << c.minor << " SP" << c.service_pack << " >= " << c.want_major << "." << c.want_minor
        << " SP" << c.want_service_pack;
    // The last error is checked on a refusal alone; a successful call makes no promise about it.
    if (!c.result) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OLD_WIN_VERSION));
    }
  }
}

TEST_F(Version, VerifyVersionInfoOtherFields) {
  // No identity is set here, so the expectations rest on the default one: major version 5, build
  // 2600, NT platform.
  OSVERSIONINFOEXW wanted = {};
  wanted.dwOSVersionInfoSize = sizeof(wanted);
  wanted.dwMajorVersion = 5;
  wanted.dwPlatformId = VER_PLATFORM_WIN32_NT;
  wanted.dwBuildNumber = 2600;
  // Each call returns the old mask with one more condition, so the result has to be passed on to
  // the next. The mask says how to compare a field; the second argument of VerifyVersionInfoW
  // picks which fields are compared.
  ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_EQUAL);
  mask = VerSetConditionMask(mask, VER_PLATFORMID, VER_EQUAL);
  mask = VerSetConditionMask(mask, VER_BUILDNUMBER, VER_GREATER_EQUAL);
  EXPECT_TRUE(VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_PLATFORMID | VER_BUILDNUMBER, mask));
  wanted.dwBuildNumber = 2601;
  // Asks about the build alone: 2600 is below 2601. The same mask serves, because conditions for
  // fields that are not selected are ignored.
  EXPECT_FALSE(VerifyVersionInfoW(&wanted, VER_BUILDNUMBER, mask));
  wanted.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  EXPECT_FALSE(VerifyVersionInfoW(&wanted, VER_PLATFORMID, mask));

  SetLastError(0);
  // Selecting no field is a wrong call and not a comparison that trivially holds.
  EXPECT_FALSE(VerifyVersionInfoW(&wanted, 0, mask));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(VerifyVersionInfoW(&wanted, VER_MINORVERSION, mask)) << "no condition for the minor version";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---- locale ----------------------------------------------------------------

using Locale = BaseTest;

TEST_F(Locale, ComesFromPosixNames) {
  // A suffix after a dot or @ does not change the result. A bare language gets its default region,
  // as does an unknown region, so de_XX gives 0x0407 like de. An unknown language, an empty name,
  // C and POSIX fall back to 0x0409.
  struct Case {
    const char* name;
    LCID lcid;
  } cases[] = {
      {"ja_JP.UTF-8", 0x0411}, {"en_US", 0x0409}, {"C", 0x0409},      {"POSIX", 0x0409},
      {"", 0x0409},            {"de", 0x0407},    {"de_AT.UTF-8", 0x0C07}, {"fr_CA@euro", 0x0C0C},
      {"de_XX", 0x0407},       {"xx_YY", 0x0409}, {"no_NO", 0x0414},  {"en_GB.ISO-8859-1", 0x0809},
  };
  for (const auto& c : cases) EXPECT_EQ(kemaro::platform::locale_from_posix_name(c.name), c.lcid) << c.name;

  ScopedEnv all("LC_ALL", "ja_JP.UTF-8");
  EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetSystemDefaultLangID(), 0x0411);
  // LC_ALL takes precedence over LANG, so it has to be unset before LANG can decide. The
  // environment changes in the middle of the test, so a Japanese answer kept from the calls above
  // would fail here.
  ScopedEnv none("LC_ALL", std::nullopt);
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
}

TEST_F(Locale, InfoAnswers) {
  // The low ten bits of an LCID are the language and the bits above them the region, which is why
  // 0x0407 and 0x0C07 are both German, and 0x0009 is English with no region chosen.
  struct Case {
    LCID lcid;
    LCTYPE type;
    std::u16string answer;
  } cases[] = {
      {0x0409, LOCALE_ICOUNTRY, u"1"},
      {0x0411, LOCALE_ICOUNTRY, u"81"},
      {0x0C0C, LOCALE_ICOUNTRY, u"2"},
      {0x0409, LOCALE_IMEASURE, u"1"},
      {0x0407, LOCALE_IMEASURE, u"0"},
      {0x0407, LOCALE_SDECIMAL, u","},
      {0x0407, LOCALE_STHOUSAND, u"."},
      {0x040C, LOCALE_STHOUSAND, u"\u00A0"},
      {0x0411, LOCALE_IDEFAULTANSICODEPAGE, u"932"},
      {0x0409, LOCALE_IDEFAULTCODEPAGE, u"437"},
      {0x0409, LOCALE_SISO639LANGNAME, u"en"},
      {0x0809, LOCALE_SISO3166CTRYNAME, u"GB"},
      {0x0407, LOCALE_SENGLANGUAGE, u"German"},
      {0x0409, LOCALE_SLANGUAGE, u"English (United States)"},
      {0x0409, LOCALE_IDATE, u"0"},
      {0x0407, LOCALE_IDATE, u"1"},
      {0x0411, LOCALE_IDATE, u"2"},
      {0x0407, LOCALE_SDATE, u"."},
      {0x040E, LOCALE_SDATE, u". "},
      {0x0407, LOCALE_SLIST, u";"},
      {0x0411, LOCALE_ILANGUAGE, u"0411"},
      {0x040C, LOCALE_ILANGUAGE, u"040c"},
      {0x0009, LOCALE_SISO3166CTRYNAME, u"US"},  // a neutral sublanguage: the language's default
      {0x0409, LOCALE_ICOUNTRY | LOCALE_NOUSEROVERRIDE, u"1"},
  };
  for (const auto& c : cases) {
    WCHAR buffer[64] = {};
    int length = GetLocaleInfoW(c.lcid, c.type, buffer, 64);
    EXPECT_EQ(std::u16string(buffer), c.answer) << std::hex << c.lcid << " " << c.type;
    // The returned length counts the terminator: "81" gives 3.
    EXPECT_EQ(length, static_cast<int>(c.answer.size() + 1)) << std::hex << c.lcid << " " << c.type;
  }
}

TEST_F(Locale, UserDefaultFollowsTheConfiguredLocale) {
  kemaro::platform::set_user_locale(0x0411);
  WCHAR country[8];
  // The constant stands for whichever locale is configured and has to be resolved before the
  // lookup. The length is two digits and the terminator.
  ASSERT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, country, 8), 3);
  EXPECT_EQ(std::u16string(country), u"81");
  EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
  EXPECT_EQ(PRIMARYLANGID(GetUserDefaultLangID()), LANG_JAPANESE);
  kemaro::platform::set_user_locale(0x0409);
  WCHAR measure[4];
  // The system default is asked for although only the user locale was set, so both have to follow
  // the same setting.
  GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IMEASURE, measure, 4);
  EXPECT_EQ(std::u16string(measure), u"1");
}

TEST_F(Locale, BufferRulesAndErrors) {
  // Size 0 turns the call into a query, in which the null buffer is allowed. With a size of 8, as
  // at the end of this test, a null buffer is an error.
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_ICOUNTRY, nullptr, 0), 3) << "the size, terminator included";
  // Room for the two digits but not for the terminator, so the call fails rather than cutting the
  // text short.
  WCHAR small[2] = {u'x', u'x'};
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_ICOUNTRY, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // LOCALE_RETURN_NUMBER writes a binary DWORD into the text buffer. Sizes are still counted in
  // WCHARs, so the 4 bytes are passed as 2 and the answer is 2, with no terminator.
  DWORD number = 0;
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&number),
                           sizeof(number) / sizeof(WCHAR)),
            2);
  EXPECT_EQ(number, 81u);

  // An unknown locale is a bad parameter, while an unknown type is a bad flag. So is asking for a
  // number from a type whose answer is text, here the decimal separator.
  struct Case {
    LCID lcid;
    LCTYPE type;
    DWORD error;
  } cases[] = {
      {0x1234, LOCALE_ICOUNTRY, ERROR_INVALID_PARAMETER},
      {0x0409, 0x7777, ERROR_INVALID_FLAGS},
      {0x0409, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER, ERROR_INVALID_FLAGS},
  };
  for (const auto& c : cases) {
    WCHAR buffer[16];
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(c.lcid, c.type, buffer, 16), 0) << std::hex << c.lcid << " " << c.type;
    EXPECT_EQ(GetLastError(), c.error) << std::hex << c.lcid << " " << c.type;
  }
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_ICOUNTRY, nullptr, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Locale, AnsiAnswersAreInTheLocalesCodePage) {
  char thousand[4] = {};
  // U+00A0 is a single byte in code page 1252, so the length is 2 with the terminator. UTF-8 would
  // need two bytes and give 3.
  ASSERT_EQ(GetLocaleInfoA(0x040C, LOCALE_STHOUSAND, thousand, 4), 2);
  // Plain char may be signed, and then 0xA0 would compare as a negative number without the cast.
  EXPECT_EQ(static_cast<unsigned char>(thousand[0]), 0xA0) << "the no-break space of code page 1252";
  char country[4];
  EXPECT_EQ(GetLocaleInfoA(0x0411, LOCALE_ICOUNTRY, country, 4), 3);
  EXPECT_STREQ(country, "81");
}

// ---- names -----------------------------------------------------------------

using Names = BaseTest;

TEST_F(Names, ShortBuffersGetWindowsAnswers) {
  kemaro::platform::set_user_name(u"alice");
  kemaro::platform::set_computer_name(u"PRINTHOST");
  // The two calls count differently. For "alice" the size is 6 on success and on failure,
  // terminator included. For "PRINTHOST" a failure reports the 10 needed, terminator included, but
  // a success reports 9 without it. The error codes differ as well.
  struct Case {
    bool user;  // GetUserNameW, else GetComputerNameW
    DWORD size;
    BOOL result;
    DWORD size_after;
    DWORD error;
  } cases[] = {
      {true, 0, FALSE, 6, ERROR_INSUFFICIENT_BUFFER},  {true, 5, FALSE, 6, ERROR_INSUFFICIENT_BUFFER},
      {true, 6, TRUE, 6, 0},                           {true, 64, TRUE, 6, 0},
      {false, 9, FALSE, 10, ERROR_BUFFER_OVERFLOW},    {false, 10, TRUE, 9, 0},
      {false, 0, FALSE, 10, ERROR_BUFFER_OVERFLOW},
  };
  for (const auto& c : cases) {
    WCHAR buffer[64] = {};
    // A copy, because the call overwrites its size argument and the table's value is still needed
    // for the messages.
    DWORD size = c.size;
    SetLastError(0);
    BOOL result = c.user ? GetUserNameW(buffer, &size) : GetComputerNameW(buffer, &size);
    EXPECT_EQ(result, c.result) << c.user << " " << c.size;
    EXPECT_EQ(size, c.size_after) << c.user << " " << c.size;
    if (result) {
      EXPECT_EQ(std::u16string(buffer), c.user ? u"alice" : u"PRINTHOST");
    } else {
      EXPECT_EQ(GetLastError(), c.error) << c.user << " " << c.size;
    }
  }
  char narrow[40];
  DWORD size = sizeof(narrow);
  ASSERT_TRUE(GetUserNameA(narrow, &size));
  EXPECT_STREQ(narrow, "alice");
  EXPECT_EQ(size, 6u);
  // The call above left 6 in size, which would be too small for the computer name.
  size = sizeof(narrow);
  ASSERT_TRUE(GetComputerNameA(narrow, &size));
  EXPECT_STREQ(narrow, "PRINTHOST");
  EXPECT_EQ(size, 9u);
  EXPECT_FALSE(GetUserNameW(nullptr, nullptr));
}

TEST_F(Names, ComeFromTheSystem) {
  WCHAR user[UNLEN + 1];
  DWORD size = UNLEN + 1;
  ASSERT_TRUE(GetUserNameW(user, &size));
  // An account may have no passwd entry, for instance in a container, and then there is nothing to
  // compare with. The sizes are in bytes on one side and UTF-16 units on the other, which agree
  // for ASCII names.
  if (passwd* entry = getpwuid(geteuid())) {
    EXPECT_EQ(std::u16string(user), kemaro::platform::user_name());
    EXPECT_EQ(kemaro::platform::user_name().size(), std::string(entry->pw_name).size());
  }
  WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1];
  size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(computer, &size));
  std::u16string name(computer);
  EXPECT_FALSE(name.empty());
  // NetBIOS names have at most 15 characters, so a longer host name has to be shortened to fit. No
  // dot may remain either, which rules out a full domain name.
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(name.find(u'.'), std::u16string::npos);
  for (char16_t c : name) EXPECT_FALSE(c >= u'a' && c <= u'z') << "a NetBIOS name is in capitals";
}

// ---- environment -----------------------------------------------------------

TEST(Environment, VariablesIgnoreCaseAndReportSizes) {
  // The spellings the test sets are gone again however it ends.
  ScopedEnv spelled("KEMARO_Test_Var", std::nullopt), upper("KEMARO_TEST_VAR", std::nullopt),
      lower("kemaro_test_var", std::nullopt);
  // POSIX names are case-sensitive, so the layer has to search for a match itself. The variable
  // keeps the spelling of this first call, as the getenv checks below show.
  ASSERT_TRUE(SetEnvironmentVariableW(u"KEMARO_Test_Var", u"value"));
  WCHAR buffer[16];
  // Success returns the length without the terminator, 5 for "value". Too small a buffer returns
  // the size needed with it, 6, so a result at or above the buffer size means nothing usable was
  // written.
  EXPECT_EQ(GetEnvironmentVariableW(u"kemaro_test_var", buffer, 16), 5u);
  EXPECT_EQ(std::u16string(buffer), u"value");
  EXPECT_EQ(GetEnvironmentVariableW(u"KEMARO_TEST_VAR", buffer, 5), 6u) << "too small: the size needed";
  char narrow[16];
  EXPECT_EQ(GetEnvironmentVariableA("KEMARO_TEST_VAR", narrow, 16), 5u);
  EXPECT_STREQ(narrow, "value");

  ASSERT_TRUE(SetEnvironmentVariableW(u"KEMARO_TEST_VAR", u"other")) << "replaces the variable of any spelling";
  // Read past the layer, straight from the process environment: the old spelling carries the new
  // value and no second variable was made. Two spellings side by side would leave it open which
  // one a lookup finds.
  EXPECT_STREQ(getenv("KEMARO_Test_Var"), "other");
  EXPECT_EQ(getenv("KEMARO_TEST_VAR"), nullptr);

  WCHAR expanded[64];
  // A name that is not set stays in the text with its percent signs. In "100% %KEMARO_TEST_VAR%"
  // the first two signs enclose a single space, which names no variable, so the second sign has to
  // be free to open the next name.
  struct Case {
    const char16_t* text;
    std::u16string result;
  } cases[] = {
      {u"%KEMARO_TEST_VAR%\\x", u"other\\x"},
      {u"a%kemaro_test_var%b%KEMARO_TEST_VAR%", u"aotherbother"},
      {u"%NO_SUCH_KEMARO_VARIABLE%", u"%NO_SUCH_KEMARO_VARIABLE%"},
      {u"100% %KEMARO_TEST_VAR%", u"100% other"},
      {u"%%", u"%%"},
      {u"50%", u"50%"},
  };
  for (const auto& c : cases) {
    DWORD needed = ExpandEnvironmentStringsW(c.text, expanded, 64);
    EXPECT_EQ(std::u16string(expanded), c.result);
    // Unlike a successful GetEnvironmentVariable, this length includes the terminator.
    EXPECT_EQ(needed, c.result.size() + 1);
  }
  EXPECT_EQ(ExpandEnvironmentStringsW(u"%KEMARO_TEST_VAR%", nullptr, 0), 6u);

  // A null value deletes the variable, again under any spelling of its name.
  ASSERT_TRUE(SetEnvironmentVariableW(u"kemaro_test_var", nullptr));
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableW(u"KEMARO_TEST_VAR", buffer, 16), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND));
  // An equals sign separates name and value in the environment, so it cannot be part of a name
  // here.
  EXPECT_FALSE(SetEnvironmentVariableW(u"A=B", u"x"));
  EXPECT_FALSE(SetEnvironmentVariableW(nullptr, u"x"));
}

// ---- processor and arithmetic ----------------------------------------------

TEST(SystemInfo, DescribesThisMachine) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  // The granularity is the 64 KB of Windows whatever the host's page size, since programs align
  // their mappings to it.
  EXPECT_EQ(info.dwAllocationGranularity, 65536u);
  EXPECT_NE(info.dwActiveProcessorMask, 0u);
}

TEST(MulDiv, RoundsHalfAwayFromZeroAndRefusesOverflow) {
  // 10 * 3 / 4 is 7.5 and gives 8, and -7.5 gives -8. 0x7FFFFFFF * 2 / 2 fits again at the end, so
  // the product has to be formed in more than 32 bits. A result that does not fit, and a zero
  // denominator, give -1, which a caller cannot tell from a true result of -1.
  struct Case {
    int number, numerator, denominator, result;
  } cases[] = {
      {10, 3, 4, 8},     {-10, 3, 4, -8},    {10, -3, 4, -8},  {-10, -3, -4, -8}, {1, 1, 2, 1},
      {-1, 1, 2, -1},    {1, 1, 3, 0},       {600, 254, 100, 1524},               {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
      {0x7FFFFFFF, 2, 1, -1},                {5, 7, 0, -1},    {0, 9, 5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
        << c.number << "*" << c.numerator << "/" << c.denominator;
  }
}
