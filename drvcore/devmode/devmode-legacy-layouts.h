// The layouts of DEVMODEs written by earlier driver versions: two families,
// each a list of steps {first version, field map}. A DEVMODE of version v
// of a family holds the rows of every step whose first version is not above
// v. This is the one place outside the device data manager that knows byte
// offsets, and only of those old layouts.
#pragma once

#include <windows.h>

#include <span>

// One field of an old DEVMODE: the setting it carries, the type it is
// written with (the setting's stored type), where it lies in the old DEVMODE
// and its bytes. A single-bit setting names the 32-bit word that holds it and
// its bit (0..31); every other row has bit -1.
struct LegacyRow {
  WORD id;
  WORD type;
  WORD offset;
  WORD length;
  SHORT bit;
};

struct LegacyStep {
  WORD firstVersion;
  std::span<const LegacyRow> rows;
};

struct LegacyFamily {
  WORD number;  // 1 or 2
  WORD firstVersion;
  WORD lastVersion;
  std::span<const LegacyStep> steps;
};

// Family 1 covers versions 0x0100-0x4007, family 2 versions 0x5000-0x5002.
extern const LegacyFamily OldDevmodeLayouts[2];

// The last family whose version range holds `version`, or null.
const LegacyFamily* FindLegacyFamily(WORD version);

// The row of setting `id` in a DEVMODE of `version` of the family, or null
// when that version does not carry the setting.
const LegacyRow* FindLegacyRow(const LegacyFamily& family, WORD version, WORD id);

// The bytes a DEVMODE of that version spans (dmSize + dmDriverExtra): the end
// of its last field.
DWORD LegacyDevmodeBytes(const LegacyFamily& family, WORD version);
