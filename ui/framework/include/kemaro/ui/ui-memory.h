// Memory helpers of the settings user interface.
#pragma once

#include <windows.h>

// Frees a GlobalAlloc block when it is not null.
void FreeIfSet(LPVOID block);
