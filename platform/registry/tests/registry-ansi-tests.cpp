// The A forms: names and string data through the ANSI code page.
#include <gtest/gtest.h>

#include "registry-test-support.h"

using namespace registry_test;

namespace {

// Each case writes through the A calls and checks the result from both sides: the W calls show
// what was stored, and the A calls show what a caller gets back. set_a and read_a carry the value
// data as counted bytes, so nulls inside it survive. The code page is process state set through
// set_ansi_code_page, so it has to be chosen before the first A call whose names or text depend on
// it.
std::vector<BYTE> ansi_bytes(std::string_view text) { return std::vector<BYTE>(text.begin(), text.end()); }

// The size passed is exactly data.size(): a terminator is counted only if the caller put it in the
// text.
LONG set_a(HKEY key, const char* name, DWORD type, std::string_view data) {
  return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()));
}

// Asks for the size with a null buffer first, then fetches the data. A failure of either call
// gives an empty vector, the same as an empty value; size_query is written only when the first
// call succeeds.
std::vector<BYTE> read_a(HKEY key, const char* name, DWORD* size_query = nullptr) {
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
  if (size_query) *size_query = size;
  std::vector<BYTE> data(size);
  if (RegQueryValueExA(key, name, nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS) return {};
  data.resize(size);
  return data;
}

}  // namespace

// Text written through the A forms is kept as Unicode and reads back the
// same through them; sizes are those of the ANSI text.
TEST_F(RegistryTest, AnsiFormsConvertThroughTheCodePage) {
  // Strings holding nulls are built with an explicit length, since a bare literal would stop at
  // its first null. In the 932 case the data is four two-byte characters and a null: 9 ANSI bytes,
  // but 5 UTF-16 units, or 10 bytes.
  struct Case {
    unsigned code_page;
    const char* key;           // ANSI
    const char16_t* key_wide;  // the same name in Unicode
    const char* name;
    const char16_t* name_wide;
    DWORD type;
    std::string data;          // ANSI data as stored through the A form
    std::u16string data_wide;  // what the W form reads
  } cases[] = {
      {1252, "Software\\Caf\xE9", u"Software\\Caf\u00E9", "R\xE9sum\xE9", u"R\u00E9sum\u00E9", REG_SZ,
       std::string("na\xEFve\0", 6), std::u16string(u"na\u00EFve\0", 6)},
      {1252, "Software\\Multi", u"Software\\Multi", "List", u"List", REG_MULTI_SZ, std::string("a\0\xFC\0\0", 5),
       std::u16string(u"a\0\u00FC\0\0", 5)},
      {1252, "Software\\Plain", u"Software\\Plain", "NoTerminator", u"NoTerminator", REG_EXPAND_SZ,
       std::string("%TEMP%"), std::u16string(u"%TEMP%")},
      {932, "Software\\\x93\xFA\x96\x7B", u"Software\\\u65E5\u672C", "\x83\x76\x83\x8A", u"\u30D7\u30EA", REG_SZ,
       std::string("\x83\x76\x83\x8A\x83\x93\x83\x5E\0", 9), std::u16string(u"\u30D7\u30EA\u30F3\u30BF\0", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    kemaro::platform::set_ansi_code_page(c.code_page);
    HKEY raw = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, c.key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, &disposition),
              ERROR_SUCCESS);
    Key key(raw);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(set_a(key, c.name, c.type, c.data), ERROR_SUCCESS);

    Key wide;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, c.key_wide, 0, KEY_READ, wide.out()), ERROR_SUCCESS);
    Read stored = read(wide, c.name_wide);
    EXPECT_EQ(stored.type, c.type);
    // data_wide spells out its own nulls, so the NoTerminator case also checks that storing adds
    // none.
    EXPECT_EQ(stored.data, wide_bytes(c.data_wide, false));

    DWORD size_query = 0;
    EXPECT_EQ(read_a(key, c.name, &size_query), ansi_bytes(c.data));
    EXPECT_EQ(size_query, c.data.size());

    // One byte short of the whole: for the 6-byte value the call gets 5, must fail, and must set
    // small back to 6.
    DWORD small = static_cast<DWORD>(c.data.size()) - 1;
    std::vector<BYTE> buffer(c.data.size());
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, nullptr, buffer.data(), &small), ERROR_MORE_DATA);
    EXPECT_EQ(small, c.data.size());

    char name[64];
    // On input the length counts the terminator; on success it comes back without it.
    DWORD length = sizeof name;
    ASSERT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, length), c.name);
    length = static_cast<DWORD>(std::strlen(c.name));  // no room for the terminator
    EXPECT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    DWORD max_name = 0, max_value = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &max_name,
                               &max_value, nullptr, nullptr),
              ERROR_SUCCESS);
    // Lengths are in ANSI bytes, not characters: the two-character name of the 932 case gives 4.
    EXPECT_EQ(max_name, std::strlen(c.name));
    EXPECT_EQ(max_value, c.data.size());

    HKEY parent_raw = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &parent_raw), ERROR_SUCCESS);
    Key parent(parent_raw);
    bool listed = false;
    for (DWORD i = 0;; ++i) {
      char sub[64];
      // Reset on each pass, because the call overwrites it with the length of the name it
      // returned.
      DWORD sub_length = sizeof sub;
      if (RegEnumKeyExA(parent, i, sub, &sub_length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      listed |= std::string("Software\\") + std::string(sub, sub_length) == c.key;
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(RegDeleteValueA(key, c.name), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, c.key), ERROR_SUCCESS);
  }
}

// Non-text data passes unchanged; a character the code page lacks comes out
// as its default character.
TEST_F(RegistryTest, AnsiFormsLeaveBinaryAloneAndSubstituteMissingCharacters) {
  kemaro::platform::set_ansi_code_page(1252);
  Key key = make_key(HKEY_CURRENT_USER, u"Software\\Kemaro\\Ansi");
  // These bytes are 9100 in little-endian order. 0x8C is a letter in code page 1252, so treating
  // them as text would change them.
  ASSERT_EQ(set_a(key, "Port", REG_DWORD, std::string("\x8C\x23\0\0", 4)), ERROR_SUCCESS);
  EXPECT_EQ(read(key, u"Port").data, ansi_bytes(std::string("\x8C\x23\0\0", 4)));
  ASSERT_EQ(set(key, u"Greek", REG_SZ, wide_bytes(u"\u03A9")), ERROR_SUCCESS);
  // Two UTF-16 units, 4 bytes as stored, become 2 bytes: the substitute and the terminator.
  EXPECT_EQ(read_a(key, "Greek"), ansi_bytes(std::string("?\0", 2)));

  // The old forms too.
  ASSERT_EQ(RegSetValueA(key, "Sub\xE9", REG_SZ, "valeur \xE9t\xE9", 0), ERROR_SUCCESS);
  char text[32];
  LONG size = sizeof text;
  // 0xC9 is the capital of 0xE9 in code page 1252, so this lookup succeeds only if case is ignored
  // beyond ASCII.
  ASSERT_EQ(RegQueryValueA(key, "SUB\xC9", text, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(text), "valeur \xE9t\xE9");
  // Ten characters and the terminator, although the size given to RegSetValueA was 0.
  EXPECT_EQ(size, 11);
  char name[16];
  // Index 0 is enough while this is the only subkey; "Other" is made later.
  ASSERT_EQ(RegEnumKeyA(key, 0, name, sizeof name), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name), "Sub\xE9");
  HKEY sub = nullptr;
  ASSERT_EQ(RegOpenKeyA(key, "sub\xE9", &sub), ERROR_SUCCESS);
  // Closed here because the next call stores a new handle in the same variable.
  RegCloseKey(sub);
  ASSERT_EQ(RegCreateKeyA(key, "Other", &sub), ERROR_SUCCESS);
  RegCloseKey(sub);
}
