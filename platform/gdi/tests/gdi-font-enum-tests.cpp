// EnumFontFamiliesW over the fonts installed on the machine: the DejaVu
// fonts (Debian's fonts-dejavu-core) are known to be there.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Walks the installed fonts with EnumFontFamiliesW and checks what the callback is told and what
// the call returns. The caller's vector travels as the LPARAM; Collect appends one record per font
// to it, and the fixture's Enumerate hands the filled vector to the test. A fresh display DC is
// opened before each test and deleted after it.
struct Seen {
  std::u16string face;
  std::u16string fullName;
  std::u16string style;
  DWORD type;
  BYTE charSet;
  BYTE pitchAndFamily;
  LONG weight;
  DWORD ntmFlags;
  UINT sizeEm;
};

int CALLBACK Collect(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type, LPARAM data) {
  const auto* logical = reinterpret_cast<const ENUMLOGFONTW*>(font);
  // The longer structure is there only for TrueType fonts, so its fields are read below behind a
  // check of the type and are 0 otherwise.
  const auto* extended = reinterpret_cast<const NEWTEXTMETRICW*>(metric);
  reinterpret_cast<std::vector<Seen>*>(data)->push_back(
      {font->lfFaceName, logical->elfFullName, logical->elfStyle, type, font->lfCharSet, font->lfPitchAndFamily,
       font->lfWeight, type & TRUETYPE_FONTTYPE ? extended->ntmFlags : 0,
       type & TRUETYPE_FONTTYPE ? extended->ntmSizeEM : 0});
  // A nonzero answer asks for the next font.
  return 1;
}

int CALLBACK StopAtOnce(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return 0;
}

class FontEnumeration : public ::testing::Test {
 protected:
  void SetUp() override { dc_ = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr); }
  void TearDown() override {
    if (dc_) DeleteDC(dc_);
  }
  std::vector<Seen> Enumerate(LPCWSTR family) {
    std::vector<Seen> seen;
    EnumFontFamiliesW(dc_, family, Collect, reinterpret_cast<LPARAM>(&seen));
    return seen;
  }
  HDC dc_ = nullptr;
};

// The result points into the vector passed in, so that vector must outlive it and stay unchanged.
// The name has to match exactly, and nullptr means it was not found.
const Seen* Find(const std::vector<Seen>& seen, const std::u16string& fullName) {
  for (const Seen& s : seen)
    if (s.fullName == fullName) return &s;
  return nullptr;
}

TEST_F(FontEnumeration, GivesOneFontOfEachFamily) {
  ASSERT_NE(dc_, nullptr);
  const std::vector<Seen> families = Enumerate(nullptr);
  int sans = 0;
  // Each match adds 1, so a second style listed for the family would make the sum 2.
  for (const Seen& s : families) sans += s.face == u"DejaVu Sans";
  EXPECT_EQ(sans, 1);
  bool mono = false;
  for (const Seen& s : families) {
    if (s.face != u"DejaVu Sans Mono") continue;
    mono = true;
    // The low two bits hold the pitch; the mask drops the family kept above them.
    EXPECT_EQ(s.pitchAndFamily & 3, FIXED_PITCH);
    EXPECT_EQ(s.type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
  }
  EXPECT_TRUE(mono);
}

TEST_F(FontEnumeration, GivesEveryStyleOfAFamilyWithItsRealNames) {
  // The lower-case name must still find the family, while the faces reported keep their real
  // spelling.
  const std::vector<Seen> styles = Enumerate(u"dejavu sans");
  ASSERT_FALSE(styles.empty());
  const Seen* regular = Find(styles, u"DejaVu Sans");
  const Seen* bold = Find(styles, u"DejaVu Sans Bold");
  ASSERT_NE(regular, nullptr);
  ASSERT_NE(bold, nullptr);
  for (const Seen* s : {regular, bold}) {
    EXPECT_EQ(s->face, u"DejaVu Sans");
    EXPECT_EQ(s->type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
    EXPECT_EQ(s->charSet, ANSI_CHARSET);
    EXPECT_EQ(s->sizeEm, 2048u);
  }
  EXPECT_EQ(regular->weight, FW_NORMAL);
  EXPECT_TRUE(regular->ntmFlags & NTM_REGULAR);
  EXPECT_EQ(bold->weight, FW_BOLD);
  EXPECT_TRUE(bold->ntmFlags & NTM_BOLD);
  EXPECT_EQ(bold->style, u"Bold");
  for (const Seen& s : styles) EXPECT_EQ(s.face, u"DejaVu Sans");
}

TEST_F(FontEnumeration, StopsWhenTheCallbackSaysSoAndAnswersItsLastValue) {
  int calls = 0;
  EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, StopAtOnce, reinterpret_cast<LPARAM>(&calls)), 0);
  EXPECT_EQ(calls, 1);
  std::vector<Seen> seen;
  // An unknown family is no failure: the callback never runs and the answer is 1, unlike the 0 for
  // a bad DC.
  EXPECT_EQ(EnumFontFamiliesW(dc_, u"No Such Family Anywhere", Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  EXPECT_TRUE(seen.empty());
}

TEST_F(FontEnumeration, NeedsADeviceContext) {
  std::vector<Seen> seen;
  EXPECT_EQ(EnumFontFamiliesW(nullptr, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  // A brush is a live handle of the wrong kind, so a check for null alone would not refuse it.
  EXPECT_EQ(EnumFontFamiliesW(reinterpret_cast<HDC>(brush), nullptr, Collect, reinterpret_cast<LPARAM>(&seen)), 0);
  DeleteObject(brush);
  EXPECT_EQ(EnumFontFamiliesW(dc_, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(seen.empty());

  HDC memory = CreateCompatibleDC(nullptr);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(EnumFontFamiliesW(memory, u"DejaVu Sans", Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  EXPECT_FALSE(seen.empty());
  DeleteDC(memory);
}

}  // namespace
