// The answers of DrvDeviceCapabilities: the user-interface library opens
// the printer's model, builds the printer's settings buffer and loads its
// printer data block, then hands the request to CapabilityLookup, which
// answers from the model database, the spooler's forms, the settings and the
// conflict checker.
#pragma once

#include <windows.h>

struct ModelHandle;

// Context flags.
#define CAPABILITY_MODEL_OPEN 0x1
#define CAPABILITY_SETTINGS_VALID 0x2
#define CAPABILITY_PRINTER_DATA_VALID 0x4

// The answer failed or the capability is not supported.
#define CAPABILITY_NONE 0xFFFFFFFFu

// Characters of the name slots of the answers.
#define CAPABILITY_PAPER_NAME_CHARS 64
#define CAPABILITY_BIN_NAME_CHARS 24

// One listed paper: sizes in tenths of a millimetre.
struct PaperEntry {
  WORD paperCode;
  WCHAR name[CAPABILITY_PAPER_NAME_CHARS];
  DWORD width;
  DWORD length;
};

// One listed bin.
struct BinEntry {
  WORD value;
  WCHAR name[25];
};

// The 32-bit answer for a DC_ index: a count or a value, CAPABILITY_NONE
// (-1) for failure, a missing context bit or an index without a row. With
// an output buffer the list answers write their lists (the caller's buffer
// holds as many entries as the count query answered).
DWORD CapabilityLookup(HANDLE printer, WORD index, LPVOID output, DWORD flags, PDEVMODEW settings,
                       LPVOID printerData, ModelHandle* model);

// The papers of setting 8's options as the spooler knows them: the count of
// options with `entries` null, else the filled entries (`capacity` of them)
// and their count; 0 on any failure.
DWORD BuildPaperList(HANDLE printer, ModelHandle* model, PDEVMODEW settings, LPVOID printerData,
                     PaperEntry* entries, DWORD capacity);

// The sources of setting 13 that the conflict checker lets the current
// settings use, in option order, in a new block (GlobalAlloc) with their
// count; false on failure.
BOOL BuildBinList(HANDLE printer, ModelHandle* model, PDEVMODEW settings, LPVOID printerData, BinEntry** bins,
                  DWORD* count);
