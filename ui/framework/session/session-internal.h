// What the session folder shares with the exports.
#pragma once

#include <windows.h>
#include <win/spooler.h>

struct UiSession;

// Frees the UI session record with everything it owns, its main sheet
// session included.
void FreeUiSessionRecord(UiSession* ui);

// 1 when `path` is a direct-fax temporary file this library made: its name
// begins with "QVF", it lies in the user's temporary directory and it is
// registered under the TempFile key. Setting 374 travels in DEVMODEs that
// documents and applications hand in, so its text is never taken on trust.
BOOL IsOwnFaxTempFile(LPCWSTR path);

struct ModelHandle;

// The printer's PRINTER_INFO_2 (GlobalFree it) with its DEVMODE converted
// for the model into `settings` (GetPrinterInfoConverted); a printer that has
// no DEVMODE yet, as a new printer before the spooler stored its first
// default, gets the model's defaults there. Null when neither can be had.
PRINTER_INFO_2W* PrinterInfoWithDevmode(HANDLE printer, ModelHandle* model, PDEVMODEW settings, LPDWORD size);
