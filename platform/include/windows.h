// The umbrella header: the system's code includes <windows.h> and reads like
// the Windows code it is. Each area of the layer has one header under win/.
#pragma once

#include "win/types.h"
#include "win/errors.h"

#if __has_include("win/base.h")
#include "win/base.h"
#endif
#if __has_include("win/text.h")
#include "win/text.h"
#endif
#if __has_include("win/files.h")
#include "win/files.h"
#endif
#if __has_include("win/ioctl.h")
#include "win/ioctl.h"
#endif
#if __has_include("win/profile.h")
#include "win/profile.h"
#endif
#if __has_include("win/modules.h")
#include "win/modules.h"
#endif
#if __has_include("win/resources.h")
#include "win/resources.h"
#endif
#if __has_include("win/registry.h")
#include "win/registry.h"
#endif
#if __has_include("win/spooler.h")
#include "win/spooler.h"
#endif
#if __has_include("win/winsock.h")
#include "win/winsock.h"
#endif
#if __has_include("win/ui.h")
#include "win/ui.h"
#endif
#if __has_include("win/window.h")
#include "win/window.h"
#endif
#if __has_include("win/gdi.h")
#include "win/gdi.h"
#endif
#if __has_include("win/gdi-fonts.h")
#include "win/gdi-fonts.h"
#endif
#if __has_include("win/process.h")
#include "win/process.h"
#endif
#if __has_include("win/shell.h")
#include "win/shell.h"
#endif
#if __has_include("win/commdlg.h")
#include "win/commdlg.h"
#endif
