// jobstamp32: the job-owner string library. It builds the TJCL job attribute
// strings of a job header -- "@JOAU=" (job owner), "@CNAM=" (host name),
// "@HOAD=" (host address), "@NLPP=" (N-up layout) -- and checks owner texts
// against the printer's rules (a maximum length per owner type, an allowed
// character set). It keeps no state: every call stands on its own.
//
// Callers load the library by name (LoadLibraryW(u"jobstamp32.dll")) and bind
// the exports with GetProcAddress; the PFN_ types below are the exports'
// types. Texts are ANSI texts of the system's code page, except in the W
// forms, which take UTF-16 and convert it with the ANSI code page.
//
// Every string builder shares one result contract: the caller gives a
// buffer, a 16-bit in/out length (in: the buffer's capacity in bytes; out:
// the length written, without the terminating NUL) and a 16-bit error. A
// string that does not fit with its NUL leaves the buffer untouched, puts the
// size needed (NUL included) into the length and answers 0 with error 3. A
// null buffer or length answers 0 with error 9; a null error pointer answers
// 0 and touches nothing. Success answers 1 with error 0 (the host name keeps
// its warnings 6 and 1 with success).
#pragma once

#include "win/export.h"
#include "win/types.h"

namespace kemaro::jobstamp {

// Error codes.
inline constexpr WORD kErrorNone = 0;
inline constexpr WORD kErrorInvalidText = 1;    // a character outside the set, or only spaces
inline constexpr WORD kErrorTooLong = 2;        // longer than the owner type's maximum
inline constexpr WORD kErrorBufferTooSmall = 3; // the length holds the size needed
inline constexpr WORD kErrorNupKind = 4;        // N-up kind outside 0 to 13
inline constexpr WORD kErrorSocketStartup = 5;  // WSAStartup failed or gave another version than 2.2
inline constexpr WORD kErrorHostName = 6;       // the host name could not be read
inline constexpr WORD kErrorHostLookup = 7;     // the host name did not resolve to an address
inline constexpr WORD kErrorSocketLibrary = 8;  // Ws2_32 or one of its functions is missing
inline constexpr WORD kErrorInvalidArgument = 9;

// Character-set flags of the Ex forms (0 stands for kCharsetDefault).
inline constexpr WORD kCharsetPrintableAscii = 0x01;  // 0x20-0x7E
inline constexpr WORD kCharsetLatin = 0x02;           // 0x20-0x7E, 0xA0-0xFF
inline constexpr WORD kCharsetAnySingleByte = 0x04;   // 0x20 and above
inline constexpr WORD kCharsetKatakana = 0x08;        // half-width katakana 0xA1-0xDF
inline constexpr WORD kCharsetDoubleByte = 0x10;      // code page 932 double-byte characters
inline constexpr WORD kCharsetDefault = 0x19;
inline constexpr WORD kCharsetUnchecked = 0xFFFF;     // every character accepted

// Owner types with their maximum text length in bytes: 1 (31), 2 and 3 (24),
// 4 and 255 (15), 5 and 32 (32). Type 32 is accepted by the text check only.

}  // namespace kemaro::jobstamp

// ---- text check ----------------------------------------------------------------
KEMARO_API BOOL WINAPI DHIsValidJobOwnerStringCodeAndLengthA(DWORD ownerType, LPCSTR text, LPWORD error);
KEMARO_API BOOL WINAPI DHIsValidJobOwnerStringCodeAndLengthExA(DWORD ownerType, LPCSTR text, WORD charsetFlags,
                                                               LPWORD error);
KEMARO_API BOOL WINAPI DHIsValidJobOwnerStringCodeAndLengthW(DWORD ownerType, LPCWSTR text, LPWORD error);
KEMARO_API BOOL WINAPI DHIsValidJobOwnerStringCodeAndLengthExW(DWORD ownerType, LPCWSTR text, WORD charsetFlags,
                                                               LPWORD error);

// ---- job owner from a given text ---------------------------------------------------
KEMARO_API BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputA(DWORD ownerType, LPCSTR ownerText, WORD userKind,
                                                           WORD clientKind, LPSTR buffer, LPWORD length,
                                                           LPWORD error);
KEMARO_API BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputExA(DWORD ownerType, LPCSTR ownerText, WORD userKind,
                                                             WORD clientKind, LPSTR buffer, LPWORD length,
                                                             WORD charsetFlags, LPWORD error);
KEMARO_API BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputWithIPA(DWORD ownerType, LPCSTR ownerText, WORD userKind,
                                                                 WORD clientKind, LPSTR buffer, LPCSTR address,
                                                                 LPWORD length, LPWORD error);
KEMARO_API BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputWithIPExA(DWORD ownerType, LPCSTR ownerText,
                                                                   WORD userKind, WORD clientKind, LPSTR buffer,
                                                                   LPCSTR address, LPWORD length,
                                                                   WORD charsetFlags, LPWORD error);
KEMARO_API BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputW(DWORD ownerType, LPCWSTR ownerText, WORD userKind,
                                                           WORD clientKind, LPSTR buffer, LPWORD length,
                                                           LPWORD error);
KEMARO_API BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputExW(DWORD ownerType, LPCWSTR ownerText, WORD userKind,
                                                             WORD clientKind, LPSTR buffer, LPWORD length,
                                                             WORD charsetFlags, LPWORD error);

// ---- job owner from the logged-on user and the computer name --------------------------
KEMARO_API BOOL WINAPI DHGetTJCLStringOfJobOwnerStringFromUserHostName(DWORD ownerType, WORD userKind,
                                                                       WORD clientKind, LPSTR buffer,
                                                                       LPWORD length, LPWORD error);
KEMARO_API BOOL WINAPI DHGetTJCLStringOfJobOwnerStringFromUserHostNameEx(DWORD ownerType, WORD userKind,
                                                                         WORD clientKind, LPSTR buffer,
                                                                         LPWORD length, WORD charsetFlags,
                                                                         LPWORD error);
KEMARO_API BOOL WINAPI DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIP(DWORD ownerType, WORD userKind,
                                                                             WORD clientKind, LPSTR buffer,
                                                                             LPCSTR address, LPWORD length,
                                                                             LPWORD error);
KEMARO_API BOOL WINAPI DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIPEx(DWORD ownerType, WORD userKind,
                                                                               WORD clientKind, LPSTR buffer,
                                                                               LPCSTR address, LPWORD length,
                                                                               WORD charsetFlags, LPWORD error);

// ---- host and layout ------------------------------------------------------------------
KEMARO_API BOOL WINAPI DHGetTJCLStringOfHostNameEx(DWORD ownerType, LPSTR buffer, LPWORD length, WORD charsetFlags,
                                                   LPWORD error);
KEMARO_API BOOL WINAPI DHGetTJCLStringOfHostAddress(LPSTR buffer, LPWORD length, LPWORD error);
KEMARO_API BOOL WINAPI DHGetTJCLStringOfNup(DWORD nupKind, LPSTR buffer, LPWORD length, LPWORD error);

// ---- the exports' types, for binding by name --------------------------------------------
typedef BOOL(WINAPI* PFN_DHIsValidJobOwnerStringCodeAndLengthA)(DWORD, LPCSTR, LPWORD);
typedef BOOL(WINAPI* PFN_DHIsValidJobOwnerStringCodeAndLengthExA)(DWORD, LPCSTR, WORD, LPWORD);
typedef BOOL(WINAPI* PFN_DHIsValidJobOwnerStringCodeAndLengthW)(DWORD, LPCWSTR, LPWORD);
typedef BOOL(WINAPI* PFN_DHIsValidJobOwnerStringCodeAndLengthExW)(DWORD, LPCWSTR, WORD, LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfJobOwnerFromInputA)(DWORD, LPCSTR, WORD, WORD, LPSTR, LPWORD, LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfJobOwnerFromInputExA)(DWORD, LPCSTR, WORD, WORD, LPSTR, LPWORD, WORD,
                                                                 LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfJobOwnerFromInputWithIPA)(DWORD, LPCSTR, WORD, WORD, LPSTR, LPCSTR,
                                                                     LPWORD, LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfJobOwnerFromInputWithIPExA)(DWORD, LPCSTR, WORD, WORD, LPSTR, LPCSTR,
                                                                       LPWORD, WORD, LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfJobOwnerFromInputW)(DWORD, LPCWSTR, WORD, WORD, LPSTR, LPWORD, LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfJobOwnerFromInputExW)(DWORD, LPCWSTR, WORD, WORD, LPSTR, LPWORD, WORD,
                                                                 LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfJobOwnerStringFromUserHostName)(DWORD, WORD, WORD, LPSTR, LPWORD,
                                                                           LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfJobOwnerStringFromUserHostNameEx)(DWORD, WORD, WORD, LPSTR, LPWORD, WORD,
                                                                             LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIP)(DWORD, WORD, WORD, LPSTR, LPCSTR,
                                                                                 LPWORD, LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIPEx)(DWORD, WORD, WORD, LPSTR,
                                                                                   LPCSTR, LPWORD, WORD, LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfHostNameEx)(DWORD, LPSTR, LPWORD, WORD, LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfHostAddress)(LPSTR, LPWORD, LPWORD);
typedef BOOL(WINAPI* PFN_DHGetTJCLStringOfNup)(DWORD, LPSTR, LPWORD, LPWORD);
