// Substitution of device fonts for TrueType fonts.
#include "text/device-font-match.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include <kemaro/drvcore/font-substitution.h>

#include "pdev.h"
#include "text/device-fonts.h"

namespace {

constexpr int kStackScores = 80;

// The three groups of face names that stand for the same design, each
// ended by a null.
const WCHAR* const kAliasGroups[][11] = {
    {u"Arial", u"CS Triumvirate", u"Helv", u"Helvetica", u"Swiss", nullptr},
    {u"Courier New", u"CS Courier", u"Courier", nullptr},
    {u"Times New Roman", u"CS Times Roman", u"Tms Rmn", u"Times Roman", u"TimesRoman", u"Times", u"TmsRmn",
     u"Varitimes", u"Dutch", u"TimesNewRomanPS", nullptr},
};

// Null with a group count of 0 until SelectFontAliasTable runs. The alias search then loops zero
// times and never touches the pointer, so the two must be set together.
const WCHAR* const (*g_aliasTable)[11] = nullptr;
size_t g_aliasGroups = 0;

size_t Length(LPCWSTR s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Equal over the shorter of the two lengths, ignoring case.
bool PrefixMatch(LPCWSTR a, LPCWSTR b) { return _wcsnicmp(a, b, std::min(Length(a), Length(b))) == 0; }

// Exact and case-sensitive, unlike PrefixMatch. If b is the shorter string, its null differs from
// a[i] and stops the loop before it reads beyond b.
bool Same(LPCWSTR a, LPCWSTR b) {
  size_t i = 0;
  for (; a[i] && a[i] == b[i]; ++i) {
  }
  return a[i] == b[i];
}

// Scores of every device font: on the stack for up to 80, else allocated.
class Scores {
 public:
  // A failed allocation leaves data_ null instead of throwing, so callers must test ok() before
  // they use the scores.
  explicit Scores(DWORD count) : count_(count) {
    if (count > kStackScores) heap_.reset(new (std::nothrow) LONG[count]);
    data_ = count > kStackScores ? heap_.get() : stack_;
    if (data_) std::fill(data_, data_ + count, 0);
  }
  bool ok() const { return data_ != nullptr; }
  LONG& operator[](DWORD i) { return data_[i]; }
  LONG Best() const { return count_ ? *std::max_element(data_, data_ + count_) : 0; }
  // The lowest index wins a tie, so the order of the device-font table settles equal scores.
  LONG First(LONG best) const {
    for (DWORD i = 0; i < count_; ++i)
      if (data_[i] == best) return static_cast<LONG>(i);
    return -1;
  }

 private:
  DWORD count_;
  LONG stack_[kStackScores];
  std::unique_ptr<LONG[]> heap_;
  // Points into this object's own stack_ for small counts, so the object must stay where it was
  // built.
  LONG* data_ = nullptr;
};

// Adds style points only to the fonts tied at best. A device font no heavier than wanted is
// preferred: with matching slant, weight 400 for a wanted 700 gets 57 + 30 + 10 - 3 = 94, but 700
// for a wanted 400 gets 57 + 10 - 3 = 64.
void ScoreDeviceFontStyle(Pdev* pdev, Scores& scores, LONG best, const FONTOBJ* font, const IFIMETRICS* ifi) {
  const bool italicWanted = (font->flFontType & FO_SIM_ITALIC) || (ifi->fsSelection & FM_SEL_ITALIC);
  for (DWORD i = 0; i < pdev->deviceFontCount; ++i) {
    if (scores[i] != best) continue;
    const DeviceFontDescriptor* d = DeviceFontAt(pdev, static_cast<LONG>(i));
    const bool italic = d->italic != 0;
    // An upright font in place of an italic still earns 45; an italic in place of an upright earns
    // nothing.
    LONG points = italic == italicWanted ? 57 : italicWanted ? 45 : 0;
    if (d->weight <= ifi->usWinWeight) points += 30;
    points += 10;
    points -= std::abs(static_cast<LONG>(d->weight) - static_cast<LONG>(ifi->usWinWeight)) / 100;
    scores[i] += points;
  }
}

}  // namespace

// The argument is ignored: there is one table, and calling this again is harmless.
int SelectFontAliasTable(int) {
  g_aliasTable = kAliasGroups;
  g_aliasGroups = std::size(kAliasGroups);
  return 1;
}

LONG FontClassBonus(BYTE a, BYTE b, LPCWSTR face) {
  LONG bonus = 0;
  // The two sides code pitch differently. Bit 0 set means variable pitch in a, while in b the low
  // two bits hold FIXED_PITCH (1) or VARIABLE_PITCH (2), so a plain comparison of the bits would
  // be wrong.
  const bool variable = (a & 1) != 0;
  if ((variable && (b & 3) == VARIABLE_PITCH) || (!variable && (b & 3) == FIXED_PITCH)) bonus += 16;
  if ((a & 0xF0) == (b & 0xF0)) bonus += 8;
  // Only for a Swiss TrueType font whose device font is of another family, so these 4 points never
  // join the 8 above. The highest bonus is 16 + 8 = 24.
  if ((b & 0xF0) == FF_SWISS && face) {
    static const WCHAR* const roman[] = {u"Century", u"Century Gothic", u"Colonna MT", u"Footlight MT Light",
                                         u"Garamond"};
    static const WCHAR* const modern[] = {u"Arial", u"Arial Black", u"Arial Narrow", u"Arial Rounded MT Bold",
                                          u"Kino MT"};
    auto listed = [&](const WCHAR* const* names, size_t n) {
      for (size_t i = 0; i < n; ++i)
        if (_wcsicmp(face, names[i]) == 0) return true;
      return false;
    };
    if (((a & 0xF0) == FF_ROMAN && listed(roman, std::size(roman))) ||
        ((a & 0xF0) == FF_MODERN && listed(modern, std::size(modern))))
      bonus += 4;
  }
  return bonus;
}

int MatchDeviceFontByName(Pdev* pdev, FONTOBJ* font, LPCWSTR faceName, LONG* index) {
  // Set before the arguments are checked, so every result but a match leaves -1 in *index.
  if (index) *index = -1;
  if (!pdev || !font || !faceName || !pdev->printer || !index) return kDeviceFontBadArguments;
  if (pdev->deviceFontCount == 0 || !faceName[0]) return kDeviceFontNoMatch;
  // The table is read on first use and kept in the Pdev. If it cannot be had, the result is
  // kDeviceFontBadArguments, which also keeps MatchDeviceFont from falling back to scoring.
  if (!pdev->fontSubstitution) pdev->fontSubstitution = ReadFontSubTable(pdev->printer);
  if (!pdev->fontSubstitution) return kDeviceFontBadArguments;
  LPCWSTR entry = MultiStringFind(pdev->fontSubstitution, faceName);
  if (!entry) return kDeviceFontNoMatch;
  Scores scores(pdev->deviceFontCount);
  if (!scores.ok()) return kDeviceFontNoMemory;
  bool any = false;
  for (DWORD i = 0; i < pdev->deviceFontCount; ++i) {
    if (Same(DeviceFontAt(pdev, static_cast<LONG>(i))->faceName, entry)) {
      // 2 marks the fonts with the substituted name; the character set pass below picks them out
      // by this value.
      scores[i] = 2;
      any = true;
    }
  }
  if (!any) return kDeviceFontNoMatch;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (!ifi) return kDeviceFontNoMetrics;
  bool gained = false;
  for (DWORD i = 0; i < pdev->deviceFontCount; ++i) {
    if (scores[i] != 2) continue;
    const BYTE charSet = DeviceFontAt(pdev, static_cast<LONG>(i))->charSet;
    // Character sets 0 to 2 count as alike, and from 3 on they must be equal. A TrueType font of
    // set 0 may thus take a device font of set 2, but 128 needs 128.
    if ((charSet < 3 && ifi->jWinCharSet < 3) || (charSet >= 3 && charSet == ifi->jWinCharSet)) {
      scores[i] += 16;
      gained = true;
    }
  }
  if (!gained) return kDeviceFontNoMatch;
  // The best score is now 2 + 16 = 18, so fonts with the right name but another character set get
  // no style points.
  ScoreDeviceFontStyle(pdev, scores, scores.Best(), font, ifi);
  *index = scores.First(scores.Best());
  return kDeviceFontMatch;
}

int MatchDeviceFont(Pdev* pdev, FONTOBJ* font, LPCWSTR faceName, LONG* index) {
  const int byName = MatchDeviceFontByName(pdev, font, faceName, index);
  // Bad arguments end the search, so the pointers are known to be non-null from here on. The other
  // failures fall through to scoring.
  if (byName == kDeviceFontMatch || byName == kDeviceFontBadArguments) return byName;
  if (pdev->deviceFontCount == 0) return kDeviceFontNoMatch;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (!ifi) return kDeviceFontNoMetrics;
  Scores scores(pdev->deviceFontCount);
  if (!scores.ok()) return kDeviceFontNoMemory;
  for (DWORD i = 0; i < pdev->deviceFontCount; ++i)
    if (DeviceFontAt(pdev, static_cast<LONG>(i))->charSet == ifi->jWinCharSet) scores[i] += 16;
  // The best score from the character set alone, 16 or 0; it is compared later to see whether the
  // names decided anything.
  const LONG before = scores.Best();
  if (faceName[0]) {
    // The alias group that holds the face name.
    const WCHAR* const* group = nullptr;
    // The first group with a matching member wins. A prefix is enough in either direction, so
    // Arial Narrow finds the group of Arial.
    for (size_t g = 0; g < g_aliasGroups && !group; ++g)
      for (const WCHAR* const* member = g_aliasTable[g]; *member; ++member)
        if (PrefixMatch(*member, faceName)) {
          group = g_aliasTable[g];
          break;
        }
    const bool vertical = faceName[0] == u'@';
    for (DWORD i = 0; i < pdev->deviceFontCount; ++i) {
      LPCWSTR name = DeviceFontAt(pdev, static_cast<LONG>(i))->faceName;
      // Such fonts stay in the running with their character set points but earn none for the name.
      // A face starting with @ is compared only with device faces that also start with it.
      if (!name[0] || (name[0] == u'@') != vertical) continue;
      // Names give 4 for the same name, 2 for the same alias group and 1 otherwise. The character
      // set's 16 outweighs them: an exact name in the wrong set has 4, any named font in the right
      // set at least 17.
      LONG points = 1;
      if (_wcsicmp(name, faceName) == 0) {
        points = 4;
      } else if (group) {
        for (const WCHAR* const* member = group; *member; ++member)
          if (PrefixMatch(*member, name)) points = 2;
      }
      scores[i] += points;
    }
  }
  LONG best = scores.Best();
  // A gain of at most 1 means no name or alias lifted the best score, so pitch and family break
  // the tie. An exact name in the right set scores 20 against 16 and skips this step.
  if (best - before <= 1) {
    for (DWORD i = 0; i < pdev->deviceFontCount; ++i)
      if (scores[i] == best)
        scores[i] += FontClassBonus(DeviceFontAt(pdev, static_cast<LONG>(i))->pitchAndFamily, ifi->jWinPitchAndFamily,
                                    faceName);
    best = scores.Best();
  }
  ScoreDeviceFontStyle(pdev, scores, best, font, ifi);
  *index = scores.First(scores.Best());
  return kDeviceFontMatch;
}
