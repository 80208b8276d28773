// Pieces of the printer web page link the tests reach directly.
#pragma once

#include <windows.h>

// Strings of the resource module naming the status utility's registration:
// the key under HKEY_LOCAL_MACHINE, the separator before the model's key,
// and the value holding the utility's path.
#define IDS_STATUS_UTILITY_KEY 9400
#define IDS_STATUS_UTILITY_SEPARATOR 9401
#define IDS_STATUS_UTILITY_VALUE 9402
// The key path is held in this many code units with the terminator.
#define STATUS_UTILITY_KEY_CHARS 100
// The command line may be this much longer than the utility's path.
#define STATUS_UTILITY_EXTRA_CHARS 100

// 1 when the text is a dotted IPv4 address (four numbers 0 to 255 of one to
// three digits) or a host name (labels of letters, digits and hyphens, 1 to
// 63 characters each, not starting or ending with a hyphen, 253 characters
// at most).
BOOL IsUsableDeviceAddress(LPCWSTR address);

// One argument quoted so that the command line splits it back into exactly
// that argument (the rules of CommandLineToArgvW).
void AppendQuotedArgument(LPCWSTR argument, LPWSTR* line, size_t* length, size_t capacity, BOOL* fits);
