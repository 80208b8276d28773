// Where the driver library lives, and its resource module.
//
// Each driver library (kemaroiu, kemaroim) links the driver core and keeps
// one copy of this state: its own instance, its file path, the driver
// directory (the path up to and including the last backslash) and the
// resource module "kemaroir.xrs" (named by string resource 32767 of the
// library), loaded as data on first use. Users of the paths are counted;
// the last one unloads the resource module. Thread-safe.
#pragma once

#include <windows.h>

// String resources every driver library carries in its own resources.
#define IDS_DEVICE_DATA_MODULE 32766  // "kemarodm.dll"
#define IDS_RESOURCE_MODULE 32767     // "kemaroir.xrs"

// The longest path the module paths hold, in characters with the terminator.
#define DRIVER_PATH_CHARS 260
// GetDriverDirectory refuses buffers smaller than this many bytes.
#define DRIVER_DIRECTORY_BYTES (DRIVER_PATH_CHARS * sizeof(WCHAR))

// Counts one user. The first one remembers the instance and takes the module
// file path from GetModuleFileNameW (or, when that fails or the directory is
// already known, from `fallbackPath`), the driver directory and the resource
// module path.
void InitModulePaths(HINSTANCE hInstance, LPCWSTR fallbackPath);

// The instance remembered by the first InitModulePaths (null before, and
// after the last FreeResourceModule).
HINSTANCE GetModuleInstance();

// Copies the driver directory with its trailing backslash into `buffer`:
// 0 when `cbBuffer` is below DRIVER_DIRECTORY_BYTES (or the buffer is null),
// else 1. An unknown directory copies as an empty text.
BOOL GetDriverDirectory(LPWSTR buffer, DWORD cbBuffer);

// Loads the resource module as data when the paths are counted and it is
// not loaded yet.
void LoadResourceModule();

// The resource module, loaded on first use; null when it cannot be loaded.
HMODULE GetResourceModule();

// Drops one user of the module paths; the last one unloads the resource
// module and forgets the instance.
void FreeResourceModule();

// At process detach: drops every user at once.
void ForceUnloadResourceModule();
