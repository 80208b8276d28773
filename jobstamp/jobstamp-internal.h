// The parts the exports of jobstamp32 are made of: the owner text rules, the
// result contract shared by every string builder, and the builders of the
// four TJCL strings. Plain C++ inside; the exports translate.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "windows.h"

namespace kemaro::jobstamp {

// ---- owner texts (owner-text.cpp) ---------------------------------------------
// The maximum length in bytes of an owner type's text; nullopt for a type
// outside the table.
std::optional<size_t> OwnerTypeMaximum(DWORD owner_type);

// The code page whose lead bytes a check with these flags recognises: 932
// when the katakana or double-byte class is enabled, 1252 otherwise, and
// the system's ANSI code page when the check is switched off.
UINT OwnerTextCodePage(WORD charset_flags);

// The text check. A valid text goes to `output`, cut to the owner type's
// maximum at a character boundary (error 2 when it was cut). Invalid: error
// 1 (a character outside the enabled classes, or nothing but spaces) or 9
// (null text, owner type outside the table).
bool ValidateJobOwnerString(DWORD owner_type, const char* text, std::string& output, WORD charset_flags,
                            WORD& error);

// The longest prefix of `text` of at most `maximum` bytes that ends on a
// character boundary of `code_page`.
std::string_view TruncateOwnerText(std::string_view text, size_t maximum, UINT code_page);

// ---- the result contract (string-result.cpp) ----------------------------------
struct StringResult {
  LPSTR buffer;
  LPWORD length;  // in: capacity in bytes; out: length written, or size needed
  LPWORD error;
};

// Whether a builder can go on: a null error pointer stops it untouched; a
// null buffer or length stops it with error 9. Sets the error to 0.
bool StartResult(const StringResult& result);

// Hands a finished string to the caller under the contract: written with
// its NUL when it fits (1; the error is left as the builder set it), else
// nothing written, the size needed in the length and error 3 (0).
BOOL DeliverString(const StringResult& result, std::string_view text);

// A failure: the error set, 0 answered, the buffer untouched.
BOOL FailResult(const StringResult& result, WORD error);

// ---- names of this machine (logon-names.cpp) ---------------------------------
// The logged-on user (GetUserNameA; for "System", "SYSTEM" or a failure the
// Winlogon "DefaultUserName"; else "UnknownUser").
std::string GetLogonUserName();
// The computer name (GetComputerNameA); nullopt when it cannot be read.
std::optional<std::string> GetComputerNameText();

// ---- the strings -------------------------------------------------------------
// owner-string.cpp
BOOL OwnerStringFromInput(DWORD owner_type, const char* owner_text, WORD user_kind, WORD client_kind,
                          const StringResult& result, const char* address, WORD charset_flags);
BOOL OwnerStringFromUserHost(DWORD owner_type, WORD user_kind, WORD client_kind, const StringResult& result,
                             const char* address, WORD charset_flags);
BOOL BuildJobOwnerString(DWORD owner_type, std::string_view owner_text, WORD user_kind, WORD client_kind,
                         const StringResult& result, const char* address);
char KindCodeCharacter(WORD user_kind, WORD client_kind);

// base85-encode.cpp: Ascii85 of a text of 1 to 24 bytes; nullopt otherwise.
inline constexpr size_t kBase85MaximumInput = 24;
std::optional<std::string> EncodeBase85(std::string_view text);

// host-address.cpp: this host's IPv4 address as 8 upper-case hexadecimal
// digits; nullopt with error 5 to 8 when the lookup fails.
std::optional<std::string> GetLocalIPAddressHex(WORD& error);
BOOL BuildHostAddressString(const StringResult& result);

// host-name.cpp
BOOL BuildHostNameString(DWORD owner_type, const StringResult& result, WORD charset_flags);

// nup-string.cpp
BOOL BuildNupString(DWORD nup_kind, const StringResult& result);

// ---- UTF-16 input of the W forms (wide-text.cpp) ------------------------------
// The text in the ANSI code page; nullopt when it cannot be converted.
std::optional<std::string> WideToAnsi(LPCWSTR text);

// The body of an export: an allocation that fails inside answers 0 with
// error 9 instead of leaving the library as an exception.
template <typename Body>
BOOL Guarded(LPWORD error, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    if (error) *error = 9;
    return FALSE;
  }
}

}  // namespace kemaro::jobstamp
