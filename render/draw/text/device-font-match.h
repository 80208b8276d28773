// The device font that stands in for a TrueType font: by the printer's font
// substitution table, or chosen by character set, alias group, pitch and
// family and style.
#pragma once

#include <windows.h>
#include <win/ddi.h>

struct Pdev;

// Results of the matchers.
inline constexpr int kDeviceFontNoMatch = 1, kDeviceFontMatch = 2, kDeviceFontNoMemory = 3,
                     kDeviceFontNoMetrics = 4, kDeviceFontBadArguments = 5;

// The substitution table's device font for the face name (exact names):
// *index is its index in the full device-font table on kDeviceFontMatch.
int MatchDeviceFontByName(Pdev* pdev, FONTOBJ* font, LPCWSTR faceName, LONG* index);
// The table first, then the best-scoring device font; with at least one
// device font there is always a match.
int MatchDeviceFont(Pdev* pdev, FONTOBJ* font, LPCWSTR faceName, LONG* index);

// Makes the alias table current (kind 2, at every DrvStartDoc): the groups
// of face names that stand for one design. 1.
int SelectFontAliasTable(int kind);

// The pitch and family bonus of a device font (its metrics block's pitch
// and family) for a TrueType font's jWinPitchAndFamily and face name.
LONG FontClassBonus(BYTE devicePitchAndFamily, BYTE trueTypePitchAndFamily, LPCWSTR faceName);
