// The UI session: the state of one open property sheet of the user
// interface library. This header holds the members that the driver core
// reads and fills (the fax data, the TrueType font list) and those the
// framework's own services here use (capability words, measurement system);
// the members of the other framework and page parts join it with those
// parts.
#pragma once

#include <windows.h>

#include "kemaro/ui/keyed-list.h"

// Texts A and B of the session's fax data, in characters with the
// terminator: text A holds at most 40 characters; text B fills the rest of
// the fax record's header (offsets 100 to 1,442).
#define UI_FAX_TEXT_A_CHARS 41
#define UI_FAX_TEXT_B_CHARS 671
#define UI_FAX_DESTINATION_BYTES 742

// The fax data of a session: two texts and the destinations, each an
// allocated 742-byte copy (GlobalAlloc) that the list owns, the last one
// added at the front.
struct UiFaxData {
  WCHAR textA[UI_FAX_TEXT_A_CHARS];
  WCHAR textB[UI_FAX_TEXT_B_CHARS];
  KeyedList* destinations;
};

// One TrueType font of the list, in the order of enumeration.
struct TrueTypeFontNode {
  TrueTypeFontNode* next;
  LPWSTR name;      // allocated full font name
  WORD substitute;  // the font substitution dialog's choice: 0 none, n printer font n - 1
};

// Printer font names of the font substitution dialog, 33 units each.
#define UI_PRINTER_FONT_NAME_CHARS 33

// The TrueType font list of a session, with the font substitution table and
// the printer font names that are freed with it.
struct TrueTypeFontList {
  HDC dc;                    // the device context of the enumeration
  WORD count;
  TrueTypeFontNode* first;
  DWORD status;              // 1 while names could be added; cleared when one could not
  WORD totalBytes;           // bytes of the names with their terminators
  LPWSTR substitutionTable;  // font substitution list (multi-string), freed with FreeIfSet
  WORD printerFontCount;
  LPWSTR printerFontNames;   // printerFontCount x UI_PRINTER_FONT_NAME_CHARS units
};

struct UiSession {
  // The model's two capability words (table 26 and element 0 of table 39).
  DWORD capabilityWords[2];
  // 0 metric, 1 U.S.
  WORD measurementSystem;
  UiFaxData fax;
  TrueTypeFontList* fontList;
};
