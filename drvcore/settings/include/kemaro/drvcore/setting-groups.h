// Setting ids by group.
//
// - Enumeration groups 0-11: the twelve ranges of the setting table (the
//   core's copy comes from the same source as kemarodm's), to walk every id
//   of a place.
// - The setting group table: twelve groups of descriptors, one per setting
//   that has a default of its own, in the order defaults are set. Groups 0-3
//   are the printer data block, 4 the public DEVMODE fields, 5-10 the
//   private DEVMODE part (10 its bit settings), 11 the settings extension.
#pragma once

#include <windows.h>

// A setting's default source (fixed value, default function, flags); the
// default settings define it.
struct DefaultSource;

// One setting of a group: its id and its default source (null: the model
// database gives the default).
struct SettingDescriptor {
  WORD id;
  const DefaultSource* source;
};

// One row of the setting group table; the row with group number
// SETTING_GROUP_END ends the table.
struct SettingGroupRow {
  DWORD group;
  const SettingDescriptor* descriptors;
  WORD count;
  WORD place;  // 0 DEVMODE, 1 extension, 2 printer data block
};

#define SETTING_GROUP_COUNT 12
#define SETTING_GROUP_END 12

// The table: SETTING_GROUP_COUNT rows and the ending row.
extern const SettingGroupRow SettingGroupTable[SETTING_GROUP_COUNT + 1];

// Enumeration group i (0..11): 1 and the place of range i; 0 for i > 11.
BOOL GetSettingGroupPlace(DWORD group, PWORD pPlace);
// The j-th id of range i; 0 after its last id and for i > 11.
WORD GetSettingGroupId(DWORD group, DWORD index);

// Group number n of the table: 1 with its descriptors, count and place; 0
// when no row has that number, and then the outputs of the ending row (no
// descriptors, count 0, place 0). Null outputs are skipped.
BOOL GetSettingGroup(DWORD group, const SettingDescriptor** pDescriptors, PWORD pCount, PWORD pPlace);

// The descriptor of a setting, or null when it has none.
const SettingDescriptor* FindSettingDescriptor(WORD settingId);

// 1 for the stamp settings 297-320 and 1286-1288, else 0.
BOOL IsStampSettingId(WORD settingId);
