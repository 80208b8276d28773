// The TrueType fonts the stamp and font substitution pages offer: the full
// names of the fonts of every TrueType family on the session's device
// context, in the order of enumeration, kept in the UI session's font list
// record (kemaro/ui/ui-session.h).
#pragma once

#include <windows.h>

struct UiSession;

// EnumFontFamiliesW callback over the families (lParam: the
// TrueTypeFontList): for a TrueType family, enumerates the family's fonts
// with AddTrueTypeFontProc on the list's device context. 1 to go on.
int CALLBACK EnumTrueTypeFamilyProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM list);

// EnumFontFamiliesW callback over a family's fonts: appends a TrueType
// font's full name unless the list holds it already (exact comparison),
// counting it and its bytes with the terminator. 0 with the list's status
// cleared when memory runs out, else 1.
int CALLBACK AddTrueTypeFontProc(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType, LPARAM list);

// Frees the session's font list: every node and its name, the substitution
// table, the printer font names and the record; clears the session's
// pointer.
void FreeFontList(UiSession* session);
