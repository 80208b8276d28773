// What the conflict resolution sources share.
#pragma once

#include <windows.h>

#include <cstddef>

#include "kemaro/ui/conflict-resolution.h"

// Room of a setting or value text, and of one message line.
#define CONFLICT_TEXT_CHARS 256
#define CONFLICT_LINE_CHARS 600
// At most this many settings are listed in one part of a message.
#define CONFLICT_MAX_LINES 20

// One line of a setting and its current value with message 706 (wsprintf)
// or 707 (numbered placeholders); an empty line for a setting whose model
// name begins with "!". 1 ok.
BOOL FormatSettingValueLine(LPWSTR out, size_t capacity, HMODULE module, const ConflictContext* context,
                            WORD settingId, UINT messageId, const DWORD unitFlags[2]);

// The unit flags of the window's UI session: 1 with them, 0 without a session.
BOOL GetWindowUnitFlags(HWND window, DWORD flags[2]);

// Shows a message box with caption 265; 0 when the caption or text is missing.
int ShowConflictBox(HWND window, HMODULE module, LPCWSTR text, UINT style);
