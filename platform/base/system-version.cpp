// The OS version answers (GetVersion, GetVersionEx, VerifyVersionInfo),
// all from one configurable OS identity.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "core/utf.h"
#include "kemaro/base-config.h"
#include "text/codepage.h"
#include "win/base.h"

namespace kemaro::platform {
namespace {

// Guards identity_override, which takes precedence over the environment while it is set.
std::mutex identity_lock;
std::optional<OsIdentity> identity_override;

// $KEMARO_OS_VERSION = "major.minor[.build]", $KEMARO_OS_PLATFORM = "nt" or "9x".
OsIdentity identity_from_environment() {
  // Starts from the defaults of OsIdentity; each variable replaces only the parts it covers, so
  // the two can be combined.
  OsIdentity identity;
  if (const char* version = std::getenv("KEMARO_OS_VERSION"); version && *version) {
    unsigned major = 0, minor = 0, build = 0;
    int fields = std::sscanf(version, "%u.%u.%u", &major, &minor, &build);
    // At least major and minor must parse. "5.1" gives two fields and build 0, "5.1.2600" gives
    // three, and "5" is ignored as a whole.
    if (fields >= 2) {
      identity.major = major;
      identity.minor = minor;
      identity.build = fields == 3 ? build : 0;
      // The default service pack belongs to the default version, so it must not survive under
      // another one.
      identity.service_pack.clear();
      identity.service_pack_major = identity.service_pack_minor = 0;
    }
  }
  // Only the exact text "9x" has an effect; "nt" or anything else keeps the default platform.
  if (const char* platform = std::getenv("KEMARO_OS_PLATFORM"); platform && std::strcmp(platform, "9x") == 0) {
    identity.platform_id = VER_PLATFORM_WIN32_WINDOWS;
    identity.suite_mask = 0;
    identity.product_type = 0;
  }
  return identity;
}

// What dwBuildNumber holds: the build, and on the Windows 9x family also
// the major and minor version in the high word.
DWORD build_number(const OsIdentity& identity) {
  if (identity.platform_id != VER_PLATFORM_WIN32_WINDOWS) return identity.build;
  // Version 4.10 build 2222 gives 0x040A08AE: 4 in the top byte, 10 in the next, and 2222 = 0x08AE
  // in the low word.
  return (identity.major << 24) | ((identity.minor & 0xFF) << 16) | (identity.build & 0xFFFF);
}

// A template because the W and A structures share these field names but are separate types. The
// service pack text differs in character type and is left to the callers.
template <typename Info>
void fill_common(Info* info, const OsIdentity& identity) {
  info->dwMajorVersion = identity.major;
  info->dwMinorVersion = identity.minor;
  info->dwBuildNumber = build_number(identity);
  info->dwPlatformId = identity.platform_id;
}

// For the EX structures only: the caller must have checked the size first, as these fields lie
// beyond the end of the plain ones.
template <typename InfoEx>
void fill_extended(InfoEx* info, const OsIdentity& identity) {
  info->wServicePackMajor = identity.service_pack_major;
  info->wServicePackMinor = identity.service_pack_minor;
  info->wSuiteMask = identity.suite_mask;
  info->wProductType = identity.product_type;
  info->wReserved = 0;
}

BYTE condition_of(ULONGLONG mask, DWORD type_bit) {
  // Each type bit owns three bits of the mask, placed by its bit position: 0x20 is bit 5, so its
  // condition sits at shift 15. type_bit must not be zero, for which the builtin is undefined.
  // VerSetConditionMask writes the same layout.
  int index = __builtin_ctz(type_bit);
  return static_cast<BYTE>((mask >> (index * 3)) & 7);
}

bool compare(ULONGLONG system, ULONGLONG wanted, BYTE condition) {
  switch (condition) {
    case VER_EQUAL: return system == wanted;
    case VER_GREATER: return system > wanted;
    case VER_GREATER_EQUAL: return system >= wanted;
    case VER_LESS: return system < wanted;
    case VER_LESS_EQUAL: return system <= wanted;
    // VER_AND and VER_OR end up here too: they have no meaning for an ordered value, so the test
    // fails.
    default: return false;
  }
}

// One value to test: its type bit, what the system has and what the caller wants. ULONGLONG holds
// the WORD, DWORD and BYTE fields alike.
struct VersionLevel {
  DWORD type_bit;
  ULONGLONG system;
  ULONGLONG wanted;
};

// mismatch and invalid both make VerifyVersionInfo return FALSE, but with different last errors.
enum class Verdict { match, mismatch, invalid };

// Major version, minor version, service pack major and minor form one
// version number: the first tested level whose values differ decides, with
// its own condition; when all tested levels are equal the last one's
// condition decides. So "5.1 or later" holds on 6.0.
Verdict verify(const OSVERSIONINFOEXW& wanted, DWORD type_mask, ULONGLONG conditions, const OsIdentity& system) {
  if (type_mask == 0 || conditions == 0) return Verdict::invalid;
  // Every tested type needs a condition of its own. This runs before any comparison, so a
  // malformed request is reported as invalid even where a mismatch would also be found.
  for (DWORD bit = 1; bit <= VER_PRODUCT_TYPE; bit <<= 1) {
    if ((type_mask & bit) && condition_of(conditions, bit) == 0) return Verdict::invalid;
  }
  const VersionLevel levels[] = {
      {VER_MAJORVERSION, system.major, wanted.dwMajorVersion},
      {VER_MINORVERSION, system.minor, wanted.dwMinorVersion},
      {VER_SERVICEPACKMAJOR, system.service_pack_major, wanted.wServicePackMajor},
      {VER_SERVICEPACKMINOR, system.service_pack_minor, wanted.wServicePackMinor},
  };
  // Stays null when none of the four levels is tested; the loop after it then skips them all.
  const VersionLevel* last = nullptr;
  for (const auto& level : levels) {
    if (type_mask & level.type_bit) last = &level;
  }
  for (const auto& level : levels) {
    if (!(type_mask & level.type_bit)) continue;
    // Wanting 5.1 with VER_GREATER_EQUAL on both levels: on 6.0 the major versions differ, 6 >= 5
    // holds and the minor is never looked at. On 5.0 the majors are equal, so the minor decides,
    // and 0 >= 1 fails.
    if (level.system != level.wanted || &level == last) {
      if (!compare(level.system, level.wanted, condition_of(conditions, level.type_bit))) return Verdict::mismatch;
      break;
    }
  }
  // These do not form one number with the version: each tested value must hold by itself. The
  // build goes through build_number, so on the 9x platform it is compared with the version in its
  // high word.
  const VersionLevel others[] = {
      {VER_BUILDNUMBER, build_number(system), wanted.dwBuildNumber},
      {VER_PLATFORMID, system.platform_id, wanted.dwPlatformId},
      {VER_PRODUCT_TYPE, system.product_type, wanted.wProductType},
  };
  for (const auto& level : others) {
    if ((type_mask & level.type_bit) && !compare(level.system, level.wanted, condition_of(conditions, level.type_bit))) {
      return Verdict::mismatch;
    }
  }
  if (type_mask & VER_SUITENAME) {
    BYTE condition = condition_of(conditions, VER_SUITENAME);
    WORD have = system.suite_mask & wanted.wSuiteMask;
    // With wanted 0x0300 and a system that has only 0x0100, VER_OR succeeds on the shared bit,
    // while other conditions demand all wanted bits and fail. An empty wanted mask passes either
    // way.
    bool ok = condition == VER_OR ? (have != 0 || wanted.wSuiteMask == 0) : have == wanted.wSuiteMask;
    if (!ok) return Verdict::mismatch;
  }
  return Verdict::match;
}

}  // namespace

// Returns a copy, so a caller fills its whole answer from one identity even if another thread
// changes the override meanwhile.
OsIdentity os_identity() {
  std::lock_guard guard(identity_lock);
  return identity_override ? *identity_override : identity_from_environment();
}

void set_os_identity(const OsIdentity& identity) {
  std::lock_guard guard(identity_lock);
  identity_override = identity;
}

void reset_os_identity() {
  std::lock_guard guard(identity_lock);
  identity_override.reset();
}

}  // namespace kemaro::platform

using namespace kemaro::platform;

DWORD WINAPI GetVersion(void) {
  OsIdentity identity = os_identity();
  // Major in the low byte, minor in the next, build in the high word: 5.1.2600 on NT gives
  // 0x0A280105.
  DWORD version = (identity.major & 0xFF) | ((identity.minor & 0xFF) << 8);
  if (identity.platform_id == VER_PLATFORM_WIN32_NT) return version | ((identity.build & 0xFFFF) << 16);
  // The top bit marks a platform other than NT, which leaves 15 bits for the build.
  return version | 0x80000000u | ((identity.build & 0x7FFF) << 16);
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  // The caller's size field tells which structure it passed. Any other size is refused before a
  // byte is written.
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  OsIdentity identity = os_identity();
  fill_common(lpVersionInformation, identity);
  // The text field holds 128 characters. Cutting at 127 keeps the last one zero, and the memset
  // supplies the terminator that copy() does not add.
  std::u16string csd = identity.service_pack.substr(0, 127);
  std::memset(lpVersionInformation->szCSDVersion, 0, sizeof(lpVersionInformation->szCSDVersion));
  csd.copy(lpVersionInformation->szCSDVersion, csd.size());
  if (size == sizeof(OSVERSIONINFOEXW)) fill_extended(reinterpret_cast<LPOSVERSIONINFOEXW>(lpVersionInformation), identity);
  return TRUE;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  OsIdentity identity = os_identity();
  fill_common(lpVersionInformation, identity);
  // Converted first and cut afterwards, since the limit applies to bytes here.
  std::string csd = wide_to_multibyte(identity.service_pack, CP_ACP).substr(0, 127);
  std::memset(lpVersionInformation->szCSDVersion, 0, sizeof(lpVersionInformation->szCSDVersion));
  csd.copy(lpVersionInformation->szCSDVersion, csd.size());
  if (size == sizeof(OSVERSIONINFOEXA)) fill_extended(reinterpret_cast<LPOSVERSIONINFOEXA>(lpVersionInformation), identity);
  return TRUE;
}

BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW lpVersionInformation, DWORD dwTypeMask,
                               DWORDLONG dwlConditionMask) {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  switch (verify(*lpVersionInformation, dwTypeMask, dwlConditionMask, os_identity())) {
    case Verdict::match:
      return TRUE;
    case Verdict::mismatch:
      SetLastError(ERROR_OLD_WIN_VERSION);
      return FALSE;
    case Verdict::invalid:
      break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL WINAPI VerifyVersionInfoA(LPOSVERSIONINFOEXA lpVersionInformation, DWORD dwTypeMask,
                               DWORDLONG dwlConditionMask) {
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // verify takes the wide structure. The service pack text is not copied because no test reads it.
  OSVERSIONINFOEXW wide = {};
  wide.dwOSVersionInfoSize = sizeof(wide);
  wide.dwMajorVersion = lpVersionInformation->dwMajorVersion;
  wide.dwMinorVersion = lpVersionInformation->dwMinorVersion;
  wide.dwBuildNumber = lpVersionInformation->dwBuildNumber;
  wide.dwPlatformId = lpVersionInformation->dwPlatformId;
  wide.wServicePackMajor = lpVersionInformation->wServicePackMajor;
  wide.wServicePackMinor = lpVersionInformation->wServicePackMinor;
  wide.wSuiteMask = lpVersionInformation->wSuiteMask;
  wide.wProductType = lpVersionInformation->wProductType;
  return VerifyVersionInfoW(&wide, dwTypeMask, dwlConditionMask);
}

ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition) {
  // A zero type mask or condition leaves the mask as it was.
  if (TypeMask == 0 || Condition == 0) return ConditionMask;
  for (DWORD bit = 1; bit <= VER_PRODUCT_TYPE; bit <<= 1) {
    if (!(TypeMask & bit)) continue;
    int shift = __builtin_ctz(bit) * 3;
    // The old three bits are cleared first, so a later call replaces a condition instead of mixing
    // with it. Starting from 0, VER_GREATER_EQUAL (3) for the major version gives 3 << 3 = 0x18;
    // adding it for the minor gives 0x1B.
    ConditionMask = (ConditionMask & ~(ULONGLONG{7} << shift)) | (ULONGLONG{Condition & 7u} << shift);
  }
  return ConditionMask;
}
