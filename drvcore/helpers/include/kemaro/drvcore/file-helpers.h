// File helpers of both driver libraries: a file's age, a whole-file
// read-only view, moving to a file's end, deleting by name.
#pragma once

#include <windows.h>

// 1 when the file's last write time lies at least `seconds` before now; 0
// when it is younger, in the future, missing, or `path` is null or holds a
// wildcard (the test names one file, never a pattern).
BOOL IsFileOlderThan(LPCWSTR path, DWORD seconds);

// What MapWholeFile hands out about its view.
struct MappedFileView {
  LPCVOID view;  // the read-only view of the whole file; UnmapViewOfFile releases it
  DWORD size;    // the file's size in bytes
};

// Maps the whole file read-only (opened with read sharing): 1 with the view
// in `*view` (and `*record` when given, and its size in `*size` when asked
// for); the file and mapping handles are closed at once and the caller
// unmaps the view. 0 when the file is missing, empty, 4 GiB or larger, or
// cannot be mapped, and for a null path or view place.
BOOL MapWholeFile(LPCWSTR path, MappedFileView* record, LPCVOID* view, LPDWORD size);

// Moves the file pointer to the end plus `distance`: the new position (its
// low 32 bits), INVALID_SET_FILE_POINTER on failure and for an invalid
// handle.
DWORD SeekFileEnd(HANDLE file, LONG distance);

// DeleteFileW's answer; 0 for a null path.
BOOL DeleteFileByName(LPCWSTR path);
