// Whether the user runs with administrator rights.
#pragma once

#include <windows.h>

// True when the process token holds BUILTIN\Administrators (S-1-5-32-544) as
// an enabled group. A group listed for deny only (an administrator running
// without elevation) does not count. False also when the token cannot be
// read.
BOOL IsUserAdmin();
