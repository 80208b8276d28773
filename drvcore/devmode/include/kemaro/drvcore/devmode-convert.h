// DEVMODEs and printer data blocks of earlier driver versions: kept when
// current, converted when they come from a known older layout, reset to
// defaults otherwise. Also the body of DrvConvertDevMode, the export
// GetUpgradedPrinterData, the loading and saving of a printer's printer data
// block and the DEVMODE header test of DevQueryPrintEx.
//
// Version words: DEVMODE settings 257 (driver version, 0x5010), 258 (layout
// signature, 0x1010), 259 (model name); printer data block settings 8202
// (size, 4,472), 8204 (version, 0x5010), 8203 (signature, 0x1010), 5137
// (model family code).
//
// A DEVMODE handed in is outside input: it is read only within its own
// dmSize + dmDriverExtra (and the buffer its caller gave, where known), and
// a DEVMODE too short for what its version promises is reset to defaults.
// Converting a DEVMODE never writes the printer's data; only the printer
// data block paths (LoadPrinterDataBlock, SavePrinterDataBlock,
// SetUserModeDriverName) store anything.
#pragma once

#include <windows.h>

struct ModelHandle;

// fMode of DrvConvertDevMode.
#ifndef CDM_CONVERT
#define CDM_CONVERT 0x01
#define CDM_CONVERT351 0x02
#define CDM_DRIVER_DEFAULT 0x04
#endif

#define CURRENT_DRIVER_VERSION 0x5010
#define CURRENT_LAYOUT_SIGNATURE 0x1010

// Results of ConvertDevmode.
#define CONVERT_DEVMODE_CONVERTED 1
#define CONVERT_DEVMODE_COPIED 2
#define CONVERT_DEVMODE_DEFAULTS 3
#define CONVERT_DEVMODE_TOO_SMALL (-1)
#define CONVERT_DEVMODE_FAILED (-2)

// Results of ConvertDevmodeVersion and ConvertPrinterDataBlock.
#define CONVERT_VERSION_CONVERTED 0
#define CONVERT_VERSION_COPIED 1
#define CONVERT_VERSION_DEFAULTS 2
#define CONVERT_VERSION_FAILED (-1)

// The body of DrvConvertDevMode: `size` is the target's size in bytes.
// CDM_CONVERT converts `source` into `target` (1 converted, 2 copied, 3
// defaults); CDM_DRIVER_DEFAULT writes the printer's defaults (3). -1 when
// the target is smaller than 1,532 bytes (`*size` set to 1,532, last error
// ERROR_INSUFFICIENT_BUFFER); -2 on failure or for another mode.
LONG ConvertDevmode(LPCWSTR printerName, const DEVMODEW* source, PDEVMODEW target, LPDWORD size, DWORD mode);

// Converts a DEVMODE into the current layout (1,532 bytes at `target`).
// `sourceCapacity` (0: unknown) bounds the source besides its own dmSize +
// dmDriverExtra.
int ConvertDevmodeVersion(const DEVMODEW* source, PDEVMODEW target, LPCWSTR printerName, ModelHandle* model,
                          DWORD sourceCapacity = 0);

// Converts a printer data block (`source` of 4,472 bytes) into `target`.
int ConvertPrinterDataBlock(LPCVOID source, LPVOID target, ModelHandle* model);

// The printer's current printer data block (4,472 bytes): the stored one
// with the user's setting record applied, converted when older, with the
// preset rules; defaults when none is stored or it cannot be read. 1 with a
// block, 0 when not even defaults could be built.
BOOL LoadPrinterDataBlock(HANDLE printer, LPVOID block, ModelHandle* model);

// The stored block, converted when older, with the preset rules, as
// LoadPrinterDataBlock reads it but without storing anything (no printer id
// is made, no user setting record written): what converting a document's
// DEVMODE reads of the printer.
BOOL ReadPrinterDataBlock(HANDLE printer, LPVOID block, ModelHandle* model);

// Stores the block as "PrinterData" (when `store` is set) with the per-user
// fields kept in the user's record; registers the user-mode driver name
// first. 1 when stored.
BOOL SavePrinterDataBlock(HANDLE printer, LPVOID block, BOOL store);

// Writes the user-mode driver file name of the model (companion file kind 2)
// as the printer data value "SPLUserModePrinterDriver" (REG_SZ): 1 when
// written.
BOOL SetUserModeDriverName(HANDLE printer);

// The printer's PRINTER_INFO_2 (GetPrinterInfo, GlobalFree it) whose
// DEVMODE pointer points at `settings`, the printer's DEVMODE converted
// into it (at most `*size` bytes, at least 1,532), with the preset rules;
// null when the printer has no DEVMODE or it cannot be converted. `*flag`
// (may be null) gets the ConvertDevmode result.
PRINTER_INFO_2W* GetPrinterInfoConverted(HANDLE printer, ModelHandle* model, PDEVMODEW settings, LPDWORD size,
                                         LPLONG flag);

// 1 when settings 2, 4, 5 and 258 of the DEVMODE pass CheckSettingValue in
// mode 2 (the DEVMODE must hold at least its public part and the 4 bytes of
// 257 and 258: shorter ones are refused).
BOOL ValidateDevmodeHeader(const DEVMODEW* devmode);

// Nothing to do on first use: 0.
int FirstUseCheck(HANDLE printer, HMODULE resources);

// The export GetUpgradedPrinterData of the user-interface library: a size
// query (null buffer, size 0) answers 1 and 4,472; a buffer of at least
// 4,472 bytes gets the printer's block (LoadPrinterDataBlock); 0 otherwise.
KEMARO_API BOOL GetUpgradedPrinterData(HANDLE printer, LPBYTE buffer, LPDWORD size);
