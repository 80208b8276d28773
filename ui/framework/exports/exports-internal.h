// The exports of kemaroiu and the operations behind them that tests and the
// other exports reach.
#pragma once

#include <windows.h>
#include <win/compstui.h>
#include <win/spooler.h>

#include <string>

struct SheetSession;
struct ModelHandle;

// The printer-driver records the spooler hands over.
typedef struct _DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
} DEVQUERYPRINT_INFO, *PDEVQUERYPRINT_INFO;
static_assert(sizeof(DEVQUERYPRINT_INFO) == 40);

typedef struct _DRIVER_UPGRADE_INFO_1 {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
} DRIVER_UPGRADE_INFO_1, *PDRIVER_UPGRADE_INFO_1;
static_assert(sizeof(DRIVER_UPGRADE_INFO_1) == 16);

// Host classes of DetectHostDialog.
#define HOST_UNRECOGNISED 0
#define HOST_APPLICATION 1
#define HOST_OWN_TITLE 2
#define HOST_BUILT_IN_TITLE 3
#define HOST_PRINTUI_TITLE 4

KEMARO_API BOOL WINAPI DllInitialize(HINSTANCE instance, DWORD reason, LPVOID reserved);
KEMARO_API LONG WINAPI DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);
KEMARO_API LONG WINAPI DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM lParam);
KEMARO_API BOOL WINAPI PrinterProperties(HWND window, HANDLE printer);
KEMARO_API LONG WINAPI DrvDocumentProperties(HWND window, HANDLE printer, PWSTR deviceName, PDEVMODEW out,
                                             PDEVMODEW in, DWORD fMode);
KEMARO_API BOOL WINAPI DrvAdvancedDocumentProperties(HWND window, HANDLE printer, PWSTR deviceName, PDEVMODEW out,
                                                     PDEVMODEW in);
KEMARO_API BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM lParam);
KEMARO_API BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info);
KEMARO_API BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, PDEVMODEW in, PDEVMODEW out, PLONG needed, DWORD mode);
KEMARO_API BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO info);
KEMARO_API DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, PWSTR deviceName, WORD index, VOID* output,
                                              PDEVMODEW devmode);
KEMARO_API BOOL WINAPI DrvQueryColorProfile(HANDLE printer, PDEVMODEW devmode, ULONG queryMode, VOID* profile,
                                            ULONG* size, ULONG* type);

LONG MergeDocumentDevMode(DOCUMENTPROPERTYHEADER* header);
LONG DocumentPropertiesCore(HWND window, HANDLE printer, LPWSTR deviceName, PDEVMODEW out, PDEVMODEW in, DWORD fMode);
WORD DetectHostDialog(HWND parent, LPCWSTR printerName, WORD sheetMode);
BOOL TitleHasPattern(LPCWSTR title, LPCWSTR pattern, LPCWSTR printerName);
BOOL LoadPrintUiPreferencesTitle(LPWSTR buffer, DWORD capacity);

BOOL SaveDeviceSheetResult(SheetSession* main);
BOOL PublishDsProperties(HANDLE printer, LPVOID printerData);
BOOL InitPrinterPrivateData(HANDLE printer, ModelHandle* model, BOOL full);
// Formats into a bounded buffer: "%!" a resource string (id argument), "%s",
// "%c", "%d", "%u", "%x", "%X"; `*needed` the full length plus one.
DWORD FormatBoundedText(HMODULE module, LPWSTR buffer, DWORD capacity, DWORD* needed, LPCWSTR format, ...);
// The start command of PRINTER_EVENT_INITIALIZE (a registry text): its
// program when it begins with an absolute, quoted program path followed by
// nothing or a blank; 0 otherwise.
BOOL ParseInitializeCommand(LPCWSTR command, std::u16string* program);
// Starts it with that program as the application name and no inherited
// handles; 1 when started.
BOOL StartInitializeCommand(LPCWSTR command);
