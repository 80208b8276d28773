// The PJL writer: every append checked against the buffer's capacity, the
// text mode kept per writer, and the cleaning of outside texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <string>

#include "kemaro/drvcore/pjl-header.h"
#include "kemaro/platform.h"

namespace {

constexpr BYTE kGuard = 0xA5;

// A buffer whose bytes beyond `capacity` are guard bytes, so a write past the
// capacity shows.
struct GuardedBuffer {
  explicit GuardedBuffer(DWORD capacity, BOOL utf8 = PJL_TEXT_ANSI) : capacity(capacity) {
    bytes.fill(kGuard);
    PjlWriterInit(&writer, bytes.data(), capacity, utf8);
  }
  std::string Text() const { return std::string(reinterpret_cast<const char*>(bytes.data()), writer.length); }
  bool GuardIntact() const {
    for (size_t i = capacity; i < bytes.size(); ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }
  std::array<BYTE, 256> bytes{};
  DWORD capacity;
  PjlWriter writer{};
};

TEST(PjlWriter, UelAndLineEnd) {
  GuardedBuffer out(10);
  EXPECT_EQ(PjlWriteUel(&out.writer), PJL_UEL_BYTES);
  EXPECT_EQ(out.Text(), "\x1b%-12345X");
  EXPECT_EQ(out.bytes[9], 0);

  WCHAR end[2] = {u'x', u'x'};
  EXPECT_EQ(PjlLineEnd(end, 2), 1);
  EXPECT_EQ(end[0], u'\n');
  EXPECT_EQ(end[1], 0);
  EXPECT_EQ(PjlLineEnd(nullptr, 2), PJL_ERROR_NULL_BUFFER);
  EXPECT_EQ(PjlLineEnd(end, 1), PJL_ERROR_NO_ROOM);

  EXPECT_EQ(PjlWriteUel(nullptr), PJL_ERROR_NULL_BUFFER);
  PjlWriter none{};
  EXPECT_EQ(PjlAppendText(&none, u"x"), PJL_ERROR_NULL_BUFFER);
}

// A piece fits only with the zero after it; one that does not fit is not
// written at all, and nothing beyond the capacity is ever touched.
TEST(PjlWriter, EveryAppendIsChecked) {
  struct Case {
    DWORD capacity;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {6, 5, "@PJL "},  // exactly: five bytes and the zero
      {5, PJL_ERROR_NO_ROOM, ""},
      {1, PJL_ERROR_NO_ROOM, ""},
      {0, PJL_ERROR_NO_ROOM, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    GuardedBuffer out(c.capacity);
    EXPECT_EQ(PjlAppendText(&out.writer, u"@PJL "), c.result);
    EXPECT_EQ(out.Text(), c.text);
    EXPECT_TRUE(out.GuardIntact());
  }

  // A second piece that does not fit leaves the first one whole.
  GuardedBuffer out(12);
  EXPECT_EQ(PjlWriteUel(&out.writer), 9);
  EXPECT_EQ(PjlAppendPair(&out.writer, u"@P", u"JL"), PJL_ERROR_NO_ROOM);
  EXPECT_EQ(out.Text(), "\x1b%-12345X@P");
  EXPECT_EQ(out.bytes[11], 0);
  EXPECT_TRUE(out.GuardIntact());
}

TEST(PjlWriter, TextModeBelongsToTheWriter) {
  kemaro::platform::set_ansi_code_page(1252);
  GuardedBuffer utf8(64, PJL_TEXT_UTF8);
  GuardedBuffer ansi(64, PJL_TEXT_ANSI);
  EXPECT_TRUE(PjlUsesUtf8(&utf8.writer));
  EXPECT_FALSE(PjlUsesUtf8(&ansi.writer));

  // Interleaved appends: each writer keeps its own mode.
  EXPECT_EQ(PjlAppendText(&utf8.writer, u"Gr\u00f6\u00dfe"), 7);
  EXPECT_EQ(PjlAppendText(&ansi.writer, u"Gr\u00f6\u00dfe"), 5);
  EXPECT_EQ(PjlAppendAnsiText(&utf8.writer, "\xe9"), 2);
  EXPECT_EQ(PjlAppendAnsiText(&ansi.writer, "\xe9"), 1);
  EXPECT_EQ(utf8.Text(), "Gr\xc3\xb6\xc3\x9f" "e\xc3\xa9");
  EXPECT_EQ(ansi.Text(), "Gr\xf6\xdf" "e\xe9");

  SetPjlUtf8Mode(&ansi.writer, PJL_TEXT_UTF8);
  EXPECT_TRUE(PjlUsesUtf8(&ansi.writer));
  EXPECT_TRUE(PjlUsesUtf8(&utf8.writer));
  EXPECT_FALSE(PjlUsesUtf8(nullptr));
}

TEST(PjlWriter, DoubleByteTextInAnsiMode) {
  kemaro::platform::set_ansi_code_page(932);
  GuardedBuffer out(8, PJL_TEXT_ANSI);
  // Two double-byte characters: four bytes.
  EXPECT_EQ(PjlAppendText(&out.writer, u"\u65e5\u672c"), 4);
  EXPECT_EQ(out.Text(), "\x93\xfa\x96\x7b");
  // Two more do not fit (four bytes and the zero in three): none is written.
  EXPECT_EQ(PjlAppendText(&out.writer, u"\u65e5\u672c"), PJL_ERROR_NO_ROOM);
  EXPECT_EQ(out.writer.length, 4u);
  EXPECT_TRUE(out.GuardIntact());
  kemaro::platform::set_ansi_code_page(1252);
}

TEST(PjlCleanText, ControlCharactersAndQuotes) {
  struct Case {
    const char16_t* text;
    BOOL quoted;
    const char16_t* cleaned;
  };
  const Case cases[] = {
      {u"report\r\n@PJL SET X=1", FALSE, u"report  @PJL SET X=1"},
      {u"a\x1b%-12345Xb", FALSE, u"a %-12345Xb"},
      {u"tab\there\x7f\x85|", FALSE, u"tab here  |"},
      {u"say \"hi\"", FALSE, u"say \"hi\""},
      {u"say \"hi\"", TRUE, u"say 'hi'"},
      {u"\u65e5\u672c \u00e9", TRUE, u"\u65e5\u672c \u00e9"},
      {u"", TRUE, u""},
  };
  for (const Case& c : cases) {
    std::u16string text = c.text;
    PjlCleanText(text.data(), c.quoted);
    EXPECT_EQ(text, c.cleaned);
  }
  PjlCleanText(nullptr, TRUE);
}

}  // namespace
