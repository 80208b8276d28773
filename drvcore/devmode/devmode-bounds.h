// An application's DEVMODE is outside input: it is read only through a
// bounded copy. The copy holds at most the DEVMODE's own dmSize +
// dmDriverExtra bytes (and no more than the caller's buffer, when the caller
// knows its size), in a zero-filled full settings buffer, so that every
// setting read of it stays inside memory the copy owns; what the DEVMODE
// does not have reads as zero.
#pragma once

#include <windows.h>

#include "kemaro/drvcore/settings-buffers.h"

struct DevmodeCopy {
  alignas(8) BYTE bytes[FULL_SETTINGS_BUFFER_BYTES];
  DWORD length;  // bytes taken from the DEVMODE
  DWORD declared;  // its dmSize + dmDriverExtra
  PDEVMODEW dm() { return reinterpret_cast<PDEVMODEW>(bytes); }
};

// dmSize + dmDriverExtra of a DEVMODE.
DWORD DeclaredDevmodeBytes(const DEVMODEW* devmode);

// Copies `source` (null: false) into `copy`: at most its declared bytes,
// `capacity` (0: unknown) and `limit` (the driver DEVMODE or the full
// settings buffer). The dmFields bits of public fields that lie beyond the
// source's dmSize are cleared in the copy.
bool CopyOutsideDevmode(const DEVMODEW* source, DWORD capacity, DWORD limit, DevmodeCopy* copy);

// Whether a DEVMODE of `length` bytes holds the current field of setting
// `id` (of the DEVMODE or, in a full settings buffer, of the extension).
bool HoldsCurrentField(DWORD length, WORD id);
