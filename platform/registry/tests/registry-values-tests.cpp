// Values: types, sizes, terminators, names.
#include <gtest/gtest.h>

#include "registry-test-support.h"

using namespace registry_test;

namespace {

std::vector<BYTE> bytes(std::initializer_list<int> list) {
  std::vector<BYTE> out;
  for (int b : list) out.push_back(static_cast<BYTE>(b));
  return out;
}

}  // namespace

// Every type comes back as it was stored: same type, same bytes, same size;
// REG_EXPAND_SZ is not expanded, and a type Windows does not name is kept.
TEST_F(RegistryTest, ValuesOfEveryTypeRoundTrip) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {"text", REG_SZ, wide_bytes(u"Kemaro Printer")},
      {"empty text", REG_SZ, wide_bytes(u"")},
      {"unexpanded", REG_EXPAND_SZ, wide_bytes(u"%SystemRoot%\\system32")},
      {"multi", REG_MULTI_SZ, wide_bytes(std::u16string(u"one\0two\0", 8))},
      {"dword", REG_DWORD, bytes({0x78, 0x56, 0x34, 0x12})},
      {"qword", REG_QWORD, bytes({1, 2, 3, 4, 5, 6, 7, 8})},
      {"binary with zeros", REG_BINARY, bytes({0, 0xff, 0, 0x10, 0})},
      {"none, empty", REG_NONE, {}},
      {"none, with data", REG_NONE, bytes({9, 8, 7})},
      {"unnamed type", 0x12345678u, bytes({42})},
  };
  Key key = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Types");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string name(c.what, c.what + std::strlen(c.what));
    ASSERT_EQ(set(key, name.c_str(), c.type, c.data), ERROR_SUCCESS);
    Read got = read(key, name.c_str());
    EXPECT_EQ(got.result, ERROR_SUCCESS);
    EXPECT_EQ(got.type, c.type);
    EXPECT_EQ(got.data, c.data);
  }
}

// RegQueryValueEx's size results: a null buffer asks for the size, a short
// buffer gets ERROR_MORE_DATA with the size needed and the type, a missing
// value ERROR_FILE_NOT_FOUND.
TEST_F(RegistryTest, SizeQueriesAndShortBuffers) {
  Key key = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Sizes");
  ASSERT_EQ(set(key, u"Name", REG_SZ, wide_bytes(u"abc")), ERROR_SUCCESS);  // 8 bytes
  struct Case {
    bool with_buffer;
    DWORD buffer_size;
    LONG result;
    DWORD size_after;
  } cases[] = {
      {false, 0, ERROR_SUCCESS, 8},
      {false, 100, ERROR_SUCCESS, 8},
      {true, 0, ERROR_MORE_DATA, 8},
      {true, 7, ERROR_MORE_DATA, 8},
      {true, 8, ERROR_SUCCESS, 8},
      {true, 64, ERROR_SUCCESS, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "buffer " << c.with_buffer << " size " << c.buffer_size);
    std::vector<BYTE> buffer(64, 0xCC);
    DWORD size = c.buffer_size;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"name", nullptr, &type, c.with_buffer ? buffer.data() : nullptr, &size),
              c.result);
    EXPECT_EQ(size, c.size_after);
    EXPECT_EQ(type, REG_SZ);
    if (c.result == ERROR_SUCCESS && c.with_buffer) EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer.data())), u"abc");
  }
  DWORD size = 8;
  EXPECT_EQ(RegQueryValueExW(key, u"Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Only the existence is asked.
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // A buffer without a size is a caller's fault, not a crash.
  BYTE buffer[8];
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  DWORD reserved = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Name", &reserved, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExW(key, u"Name", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
}

// Text stored without its terminator keeps its stored size, and gets the
// terminator after the data when the caller's buffer has room; without
// room nothing is written past the stored size.
TEST_F(RegistryTest, TextWithoutTerminatorIsTerminatedWhenThereIsRoom) {
  Key key = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Terminators");
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> stored;
    DWORD buffer_size;
    std::vector<BYTE> expected;  // the buffer afterwards, sentinel 0xCC
  } cases[] = {
      {u"sz room", REG_SZ, wide_bytes(u"ab", false), 8, bytes({'a', 0, 'b', 0, 0, 0, 0xCC, 0xCC})},
      {u"sz no room", REG_SZ, wide_bytes(u"ab", false), 4, bytes({'a', 0, 'b', 0, 0xCC, 0xCC, 0xCC, 0xCC})},
      {u"sz terminated", REG_SZ, wide_bytes(u"ab"), 8, bytes({'a', 0, 'b', 0, 0, 0, 0xCC, 0xCC})},
      {u"expand room", REG_EXPAND_SZ, wide_bytes(u"%x", false), 6, bytes({'%', 0, 'x', 0, 0, 0, 0xCC, 0xCC})},
      {u"odd size", REG_SZ, bytes({'a', 0, 'b'}), 6, bytes({'a', 0, 'b', 0, 0, 0, 0xCC, 0xCC})},
      {u"multi one nul", REG_MULTI_SZ, wide_bytes(u"a"), 8, bytes({'a', 0, 0, 0, 0, 0, 0xCC, 0xCC})},
      {u"multi no room", REG_MULTI_SZ, wide_bytes(u"a"), 5, bytes({'a', 0, 0, 0, 0xCC, 0xCC, 0xCC, 0xCC})},
      {u"binary untouched", REG_BINARY, bytes({1, 2}), 8, bytes({1, 2, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    ASSERT_EQ(set(key, c.name, c.type, c.stored), ERROR_SUCCESS);
    std::vector<BYTE> buffer(8, 0xCC);
    DWORD size = c.buffer_size;
    EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, c.stored.size());
    EXPECT_EQ(buffer, c.expected);
  }
}

// Value names match without regard to case and keep the case they were
// first written in; setting a value again replaces it in place.
TEST_F(RegistryTest, ValueNamesIgnoreCaseAndKeepTheirSpelling) {
  Key key = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Names");
  ASSERT_EQ(set(key, u"PortNumber", REG_DWORD, bytes({1, 0, 0, 0})), ERROR_SUCCESS);
  ASSERT_EQ(set(key, u"PORTNUMBER", REG_DWORD, bytes({2, 0, 0, 0})), ERROR_SUCCESS);
  ASSERT_EQ(set(key, u"Ψηφίο", REG_SZ, wide_bytes(u"greek")), ERROR_SUCCESS);
  EXPECT_EQ(read(key, u"portnumber").data, bytes({2, 0, 0, 0}));
  EXPECT_EQ(read(key, u"ΨΗΦΊΟ").data, wide_bytes(u"greek"));

  DWORD count = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(count, 2u);
  WCHAR name[32];
  DWORD length = 32;
  ASSERT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, length), u"PortNumber");

  // The default value: a null name and an empty name are the same value.
  ASSERT_EQ(set(key, nullptr, REG_SZ, wide_bytes(u"default")), ERROR_SUCCESS);
  EXPECT_EQ(read(key, u"").data, wide_bytes(u"default"));
  EXPECT_EQ(RegDeleteValueW(key, u""), ERROR_SUCCESS);
  EXPECT_EQ(read(key, nullptr).result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, u"Absent"), ERROR_FILE_NOT_FOUND);

  // Names the store cannot keep exactly are refused, not altered.
  const char16_t lone_surrogate[] = {u'a', 0xD800, u'b', 0};
  EXPECT_EQ(set(key, lone_surrogate, REG_DWORD, bytes({1, 0, 0, 0})), ERROR_INVALID_PARAMETER);
  std::u16string too_long(REG_MAX_VALUE_NAME_LENGTH + 1, u'v');
  EXPECT_EQ(set(key, too_long.c_str(), REG_DWORD, bytes({1, 0, 0, 0})), ERROR_INVALID_PARAMETER);
  std::u16string longest(REG_MAX_VALUE_NAME_LENGTH, u'v');
  EXPECT_EQ(set(key, longest.c_str(), REG_DWORD, bytes({1, 0, 0, 0})), ERROR_SUCCESS);
}

// A value large enough to need many database pages is kept whole.
TEST_F(RegistryTest, LargeValuesAreKeptWhole) {
  Key key = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Large");
  std::vector<BYTE> data(3 * 1024 * 1024 + 17);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + i / 251);
  ASSERT_EQ(set(key, u"Blob", REG_BINARY, data), ERROR_SUCCESS);
  EXPECT_EQ(read(key, u"Blob").data, data);
}
