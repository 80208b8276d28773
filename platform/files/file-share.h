// Sharing between open handles, as Windows checks it when a file is opened:
// a new handle's access must be allowed by the share modes of the handles
// already open, and its own share mode must allow their access.
//
// The rights and denials are kept as open-file-description locks on bytes
// far beyond any real data, so that every process of the layer sees them
// and the kernel drops them when the last descriptor goes away.
#pragma once

#include "win/types.h"

namespace kemaro::platform {

// Rights use the FILE_SHARE_* bits: read 1, write 2, delete 4.
constexpr DWORD kShareRightsMask = 0x7;

// Records that `fd` uses `rights` and lets others share only `share`; fails
// with ERROR_SHARING_VIOLATION (and records nothing) when an open handle
// conflicts. A descriptor that cannot carry the records (a device opened
// write-only) gets a carrier from open_share_carrier; a file system without
// locks lets the handle through unchecked.
DWORD acquire_share(int fd, DWORD rights, DWORD share);

// Whether records can be placed on `fd` (it must be open for reading).
bool can_carry_share(int fd);

// A descriptor that carries the records for the file behind `fd`: a small
// file named after the file's device and inode under locks/ in the data
// root, so that every process finds the same one. -1 when none can be made.
int open_share_carrier(int fd);

// Drops the records of `fd` (before the descriptor is closed, so that a
// mapping that still holds a duplicate does not keep them).
void release_share(int fd);

// Whether another open handle of the file behind `fd` refuses `rights`
// (used to delete or rename a file by name).
bool share_denied(int fd, DWORD rights);

}  // namespace kemaro::platform
