// User paper slots: the 20 paper sizes of the user's own.
//
// Slot i (0..19) has paper code 262 + i for i = 0..4 and 282 + i for
// i = 5..19 (codes 262-266 and 287-301), and the printer data settings
// 5889 + i (width), 5909 + i (length) and 5929 + i (name).
#pragma once

#include <windows.h>

#define USER_PAPER_SLOTS 20
#define USER_PAPER_NO_SLOT 0xFFFF
#define USER_PAPER_WIDTH_SETTING(slot) (5889 + (slot))
#define USER_PAPER_LENGTH_SETTING(slot) (5909 + (slot))
#define USER_PAPER_NAME_SETTING(slot) (5929 + (slot))

// The resource string with the base of a user paper's name, and the text
// used when the resource module does not have it.
#define IDS_USER_DEFINED_PAPER 16
#define USER_DEFINED_PAPER_FALLBACK u"ユーザー定義"
// Room MakeUserDefinedName needs: 33 characters and the terminator.
#define USER_DEFINED_NAME_CHARS 34

// 1 for the paper codes of the user slots.
BOOL IsUserPaperCode(WORD paperCode);
// 1 for the width and length settings of the user slots (5889-5928).
BOOL IsUserPaperSettingId(WORD settingId);
// The slot of a paper code, or USER_PAPER_NO_SLOT.
WORD UserPaperSlot(WORD paperCode);
// The paper code of a slot; -1 for slots of 20 and above.
int UserPaperCode(WORD slot);

// The default name of slot `slot`: string 16 of the resource module (at most
// 31 characters; the built-in text when it is missing) without its trailing
// digits, followed by the slot number + 1. `name` must hold
// USER_DEFINED_NAME_CHARS characters. 1 with the name; 0 for a null buffer or
// a slot of 20 and above (the buffer is then left alone).
BOOL MakeUserDefinedName(WORD slot, LPWSTR name);
