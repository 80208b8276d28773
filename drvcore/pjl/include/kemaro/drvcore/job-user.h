// The user name a job is printed under.
#pragma once

#include <windows.h>

// Where the name of the interactive user is read when the job runs under
// the system account.
#define WINLOGON_KEY u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\"
#define WINLOGON_DEFAULT_USER u"DefaultUserName"
#define UNKNOWN_USER_NAME u"UnknownUser"

// The account name (GetUserNameW); under the system account ("System",
// "SYSTEM") the value "DefaultUserName" of WINLOGON_KEY under
// HKEY_LOCAL_MACHINE; when that cannot be read (missing, not a text, empty,
// or longer than the buffer) "UnknownUser". `size` holds the buffer's size in
// characters and comes back as the characters written with the terminator.
// 1 with a name; 0 for a null argument or a buffer too small even for
// "UnknownUser" (`size` then holds the size needed).
BOOL GetJobUserName(LPWSTR buffer, LPDWORD size);
