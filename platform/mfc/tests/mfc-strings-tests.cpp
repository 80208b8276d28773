// CStringA and CStringW: the operations the package uses, double-byte text
// of the ANSI code page stepped over whole.
#include <win/mfc.h>

#include <gtest/gtest.h>

#include "kemaro/platform.h"

namespace {

TEST(CStringA, BuildsComparesAndCuts) {
  CStringA text("\\\\PRN01");
  text += "\\";
  text += CStringA("share");
  EXPECT_EQ(text, "\\\\PRN01\\share");
  // Two backslashes, "PRN01", one backslash and "share" make 2 + 5 + 1 + 5 = 13. "PRN01" starts at
  // 2, the last backslash is at 7 and "share" starts at 8.
  EXPECT_EQ(text.GetLength(), 13);
  EXPECT_EQ(text.Left(2), "\\\\");
  EXPECT_EQ(text.Mid(2, 5), "PRN01");
  EXPECT_EQ(text.Mid(8), "share");
  EXPECT_EQ(text.Right(5), "share");
  // Mid and Left clamp a position or count out of range and give an empty string, while GetAt
  // throws for the index just past the end.
  EXPECT_EQ(text.Mid(40), "");
  EXPECT_EQ(text.Left(-3), "");
  EXPECT_EQ(text.Find('\\', 2), 7);
  EXPECT_EQ(text.Find("PRN"), 2);
  EXPECT_EQ(text.Find("zz"), -1);
  EXPECT_EQ(text.ReverseFind('\\'), 7);
  EXPECT_EQ(CStringA("prn01-p").CompareNoCase("PRN01-P"), 0);
  EXPECT_LT(CStringA("abc").CompareNoCase("ABD"), 0);
  EXPECT_GT(CStringA("b").Compare("a"), 0);
  EXPECT_EQ(CStringA("ab").Compare("abc"), -1);
  EXPECT_TRUE(CStringA().IsEmpty());
  EXPECT_THROW(text.GetAt(13), std::out_of_range);
}

TEST(CStringA, TrimsAndChangesCase) {
  CStringA tree("SALES_TREE______");
  tree.TrimRight('_');
  EXPECT_EQ(tree, "SALES_TREE");
  CStringA padded("  x y \t");
  EXPECT_EQ(padded.Trim(), "x y");
  CStringA name("Queue1");
  EXPECT_EQ(name.MakeUpper(), "QUEUE1");
  EXPECT_EQ(name.MakeLower(), "queue1");
}

TEST(CStringA, FormatFollowsTheWindowsRunTime) {
  CStringA text;
  unsigned char b[] = {0x0a, 0x6e, 0x51};
  // ULONG has 32 bits under Windows rules, so %lu must take 32 bits wherever the tests run.
  // 4000000000 is above the signed maximum of 2147483647 and would show a signed reading as a
  // negative number.
  text.Format("%02x%02X:%lu, %s", b[0], b[1], static_cast<ULONG>(4000000000u), "end");
  EXPECT_EQ(text, "0a6E:4000000000, end");
  CStringW wide;
  wide.Format(u"%d-%s", 7, u"w");
  EXPECT_EQ(wide, u"7-w");
}

TEST(CStringA, DoubleByteCharactersAreNeverSplit) {
  kemaro::platform::set_ansi_code_page(932);
  // 0x95 0x5C is one character whose trail byte is a backslash; 0x83 0x5F
  // one whose trail byte is an underscore.
  CStringA text("\x95\x5C\\x\x83\x5F");
  // The result counts bytes: the first character fills bytes 0 and 1, so the real backslash is at
  // 2. A plain byte search would stop at 1.
  EXPECT_EQ(text.Find('\\'), 2);
  EXPECT_EQ(text.ReverseFind('\\'), 2);
  EXPECT_EQ(text.Find("\\x"), 2);
  CStringA trail("A\x83\x5F");
  trail.TrimRight('_');
  EXPECT_EQ(trail, "A\x83\x5F") << "a trail byte is not an underscore";
  CStringW wide(text.GetString());
  EXPECT_EQ(wide, u"\u8868\\x\u30C0") << "converted through the ANSI code page";
  CStringA back(wide.GetString());
  EXPECT_EQ(back, text);
}

TEST(CStringA, BufferAccess) {
  CStringA text("abc");
  // Asks for room for 10 characters; "longer!" needs 7. ReleaseBuffer without an argument then
  // takes the length from the terminating null, while ReleaseBuffer(2) further down cuts at the
  // given length.
  char* buffer = text.GetBuffer(10);
  std::strcpy(buffer, "longer!");
  text.ReleaseBuffer();
  EXPECT_EQ(text, "longer!");
  buffer = text.GetBufferSetLength(3);
  text.ReleaseBuffer(2);
  EXPECT_EQ(text, "lo");
}

TEST(CString, LoadsTheModulesOwnStrings) {
  CString text;
  ASSERT_TRUE(text.LoadString(7));
  EXPECT_EQ(text, u"seven");
  CStringA ansi;
  ASSERT_TRUE(ansi.LoadString(8));
  // The literal is split so that the "e" is not read as another digit of the hexadecimal escape.
  EXPECT_EQ(ansi, "Gr\xFC\xDF" "e") << "in code page 1252";
  EXPECT_FALSE(text.LoadString(9));
  EXPECT_EQ(text, u"seven") << "unchanged";
}

}  // namespace
