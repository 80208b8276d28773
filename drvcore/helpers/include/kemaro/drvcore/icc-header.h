// The check of an ICC profile file's header before the colour management
// engine is given the file.
#pragma once

#include <windows.h>

#define ICC_PROFILE_OK 0
#define ICC_PROFILE_NO_PATH (-1)
#define ICC_PROFILE_CANNOT_OPEN (-2)
#define ICC_PROFILE_TOO_SHORT (-3)        // fewer than 132 bytes: the header and the tag count
#define ICC_PROFILE_CANNOT_CLOSE (-4)     // after an otherwise good check
#define ICC_PROFILE_NO_SIGNATURE (-5)     // no "acsp" at offset 36
#define ICC_PROFILE_WRONG_CLASS (-6)      // colour space not "RGB ", or class neither "mntr" nor "scnr"
#define ICC_PROFILE_WRONG_PCS (-7)        // connection space neither "XYZ " nor "Lab "

// Checks, in this order, the signature, the colour space, the connection
// space and the device class of the profile at the ANSI path `path`.
int CheckIccProfile(LPCSTR path);
