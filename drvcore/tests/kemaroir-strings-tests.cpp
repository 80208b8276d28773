// The texts of kemaroir.xrs that the driver core loads: each is there, fits
// the room its reader gives it, and takes exactly the arguments its caller
// passes, in the way the caller formats it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "kemaro/drvcore/positional-format.h"
#include "kemaro/testing.h"

namespace {

// Loads the resource module for each test and checks its strings by id against what their callers
// expect. Text fetches a string, and the formatting tests fill it with recognisable markers and
// search the result for them. The remaining tests check lengths and number formats. An edit to the
// resource texts that drops a placeholder or outgrows a buffer fails here.
class KemaroirStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading as a data file gives access to the resources without running the module's entry
    // point.
    module_ = LoadLibraryExW((kemaro::testing::bin_dir() / "kemaroir.xrs").u16string().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there is no module to free.
    if (module_) FreeLibrary(module_);
  }

  std::u16string Text(UINT id) {
    WCHAR text[1024] = {};
    const int length = LoadStringW(module_, id, text, 1024);
    // A missing string is recorded as a failure and the test goes on with an empty text, so one
    // run can report several ids.
    EXPECT_GT(length, 0) << "string " << id << " is missing";
    return std::u16string(text, static_cast<size_t>(std::max(length, 0)));
  }

  HMODULE module_ = nullptr;
};

// Works for a single digit: Marker(2) gives "<2>". The brackets keep a digit in the message itself
// from passing as an argument.
std::u16string Marker(int n) { return u"<" + std::u16string(1, static_cast<char16_t>(u'0' + n)) + u">"; }

// Messages formatted with numbered placeholders, and how many arguments
// their callers pass.
struct PositionalMessage {
  UINT id;
  int arguments;
};
constexpr PositionalMessage kPositional[] = {
    {700, 3}, {701, 3}, {705, 4}, {707, 2}, {708, 2}, {709, 4}, {710, 2}, {711, 1}, {712, 1},
    {713, 1}, {714, 1}, {715, 3}, {716, 3}, {724, 2}, {725, 3}, {4733, 2},
};

TEST_F(KemaroirStrings, PositionalMessagesUseEachArgument) {
  for (const PositionalMessage& m : kPositional) {
    const std::u16string format = Text(m.id);
    std::vector<std::u16string> markers;
    std::vector<ULONG_PTR> args;
    for (int n = 1; n <= m.arguments; ++n) markers.push_back(Marker(n));
    // The pointers are taken after all markers are stored, because growing the vector could move
    // the strings and leave earlier pointers stale.
    for (const auto& marker : markers) args.push_back(reinterpret_cast<ULONG_PTR>(marker.c_str()));
    WCHAR out[1024] = {};
    FormatPositionalArgs(out, 1024, format.c_str(), args.data(), m.arguments);
    const std::u16string result(out);
    for (const auto& marker : markers)
      EXPECT_NE(result.find(marker), std::u16string::npos) << "string " << m.id << " leaves out an argument";
    EXPECT_EQ(result.find(u'%'), std::u16string::npos) << "string " << m.id << " has a placeholder without argument";
  }
}

// Messages formatted with wsprintfW and text arguments.
struct TextMessage {
  UINT id;
  int arguments;
};
constexpr TextMessage kWsprintf[] = {{703, 2}, {9247, 2}, {704, 4}, {706, 2}};

TEST_F(KemaroirStrings, WsprintfMessagesTakeTheirTexts) {
  for (const TextMessage& m : kWsprintf) {
    const std::u16string format = Text(m.id);
    WCHAR out[1024] = {};
    const std::u16string a = Marker(1), b = Marker(2), c = Marker(3), d = Marker(4);
    // Four texts are passed whatever the message takes, since wsprintfW ignores the surplus. For a
    // message with 2 arguments, "<1>" and "<2>" must appear, and "<3>" or "<4>" would reveal a
    // placeholder too many.
    wsprintfW(out, format.c_str(), a.c_str(), b.c_str(), c.c_str(), d.c_str());
    const std::u16string result(out);
    for (int n = 1; n <= 4; ++n)
      EXPECT_EQ(result.find(Marker(n)) != std::u16string::npos, n <= m.arguments) << "string " << m.id;
  }
  WCHAR out[256] = {};
  wsprintfW(out, Text(5174).c_str(), u"Envelope", 110, 220);
  EXPECT_EQ(std::u16string(out), u"Envelope (110 x 220 mm)");
  for (UINT id : {5139u, 5140u}) {
    wsprintfW(out, Text(id).c_str(), 3);
    EXPECT_NE(std::u16string(out).find(u'3'), std::u16string::npos) << id;
  }
}

TEST_F(KemaroirStrings, TextsFitTheirRoom) {
  struct Room {
    UINT id;
    size_t chars;
  };
  // The limits count characters without the terminator. An empty text would meet them all, but
  // Text already reports a missing string.
  for (const Room& r : {Room{16, 31}, Room{389, 107}, Room{5052, 32}, Room{265, 127}, Room{302, 63}, Room{426, 63}}) {
    const std::u16string text = Text(r.id);
    EXPECT_LE(text.size(), r.chars) << "string " << r.id;
  }
}

TEST_F(KemaroirStrings, StampNumbersAreDecimal) {
  std::vector<UINT> ids = {1790};
  // Id 5157 lies between the two ranges and is left out; with 1790 that makes 1 + 8 + 16 = 25
  // numbers.
  for (UINT id = 5149; id <= 5156; ++id) ids.push_back(id);
  for (UINT id = 5158; id <= 5173; ++id) ids.push_back(id);
  for (UINT id : ids) {
    const std::u16string text = Text(id);
    WCHAR back[16] = {};
    // The round trip gives back the same text just for plain decimal: "007" would return as "7"
    // and "12 mm" as "12". The longest 32-bit value, -2147483648, takes 11 characters.
    _itow(_wtoi(text.c_str()), back, 10);
    EXPECT_EQ(text, std::u16string(back)) << "string " << id;
    EXPECT_LE(text.size(), 11u) << "string " << id;
  }
  // Names, texts and face names of the default and the six built-in stamps.
  for (UINT id = 1791; id <= 1812; ++id) EXPECT_LE(Text(id).size(), 31u) << "string " << id;
}

}  // namespace
