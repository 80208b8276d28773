// Configuration of the base answers, outside the Windows API: the OS
// identity the version functions report, the user locale, the user and
// computer names, the debug sink and the tick count's starting point. Each
// starts from the system or the environment; tests and tools override it.
// The system's code never calls these.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace kemaro::platform {

// ---- OS identity -----------------------------------------------------------
// What GetVersion, GetVersionEx and VerifyVersionInfo answer. The default is
// Windows XP Professional with Service Pack 3 (NT 5.1, build 2600), a
// member of the Windows 2000-and-later NT class. $KEMARO_OS_VERSION
// ("major.minor" or "major.minor.build") and $KEMARO_OS_PLATFORM ("nt" or
// "9x") change it for a whole process.
struct OsIdentity {
  DWORD major = 5;
  DWORD minor = 1;
  DWORD build = 2600;
  DWORD platform_id = 2;  // VER_PLATFORM_WIN32_NT; 1 is the Windows 9x family
  std::u16string service_pack = u"Service Pack 3";
  WORD service_pack_major = 3;
  WORD service_pack_minor = 0;
  WORD suite_mask = 0x0100;  // VER_SUITE_SINGLEUSERTS
  BYTE product_type = 1;     // VER_NT_WORKSTATION
};

KEMARO_EXPORT OsIdentity os_identity();
KEMARO_EXPORT void set_os_identity(const OsIdentity& identity);
KEMARO_EXPORT void reset_os_identity();

// ---- locale ----------------------------------------------------------------
// The user (and system, and thread) locale as a Windows LCID. Default: from
// $LC_ALL, else $LANG ("ja_JP.UTF-8" -> 0x0411); "C", "POSIX", an empty or
// unknown name give en-US (0x0409).
KEMARO_EXPORT LCID user_locale();
KEMARO_EXPORT void set_user_locale(LCID locale);
KEMARO_EXPORT void reset_user_locale();
// The LCID of a POSIX locale name, by the rule above.
KEMARO_EXPORT LCID locale_from_posix_name(std::string_view name);

// ---- names -----------------------------------------------------------------
// The account name GetUserName answers (default: the effective user's login
// name) and the computer name GetComputerName answers (default: the host
// name up to its first dot, in capitals, at most 15 characters, as a
// NetBIOS name is).
KEMARO_EXPORT std::u16string user_name();
KEMARO_EXPORT void set_user_name(std::u16string_view name);
KEMARO_EXPORT void reset_user_name();
KEMARO_EXPORT std::u16string computer_name();
KEMARO_EXPORT void set_computer_name(std::u16string_view name);
KEMARO_EXPORT void reset_computer_name();

// ---- debug sink ------------------------------------------------------------
// Receives OutputDebugString text as UTF-8, in place of the default sink
// (the file named by $KEMARO_DEBUG_LOG, else standard error).
using DebugSink = std::function<void(std::string_view text)>;
KEMARO_EXPORT void set_debug_sink(DebugSink sink);
KEMARO_EXPORT void reset_debug_sink();

// ---- tick count ------------------------------------------------------------
// Milliseconds added to the time since boot that GetTickCount and
// GetTickCount64 report, so that a test can put the 32-bit count just
// before its wrap.
KEMARO_EXPORT void set_tick_count_offset(LONGLONG milliseconds);

}  // namespace kemaro::platform
