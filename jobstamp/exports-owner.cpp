// The job-owner exports: from a given text (ANSI or UTF-16) or from the
// logged-on user and the computer name, with or without character-set flags
// and a caller's address text.
#include "jobstamp-internal.h"
#include "kemaro/jobstamp.h"

using namespace kemaro::jobstamp;

namespace {

// Routes the job-owner exports into two builders: OwnerStringFromInput when the caller gives a
// text, OwnerStringFromUserHost when the names come from the system. ANSI texts go there directly,
// while UTF-16 texts pass through FromWideInput for conversion. The exports differ in what they
// fill in: a null address where the form has no address parameter and flags of 0 where it has no
// flags. Buffer, length and error travel together as one StringResult.
constexpr const char* kUnknownUser = "UnknownUser";

// Converts the owner text to ANSI and then takes the same builder as the ANSI forms. A null text
// is an error, but a text that fails to convert is replaced by kUnknownUser and the call goes on.
BOOL FromWideInput(DWORD owner_type, LPCWSTR owner_text, WORD user_kind, WORD client_kind, LPSTR buffer,
                   LPWORD length, WORD charset_flags, LPWORD error) {
  const StringResult result{buffer, length, error};
  if (!owner_text) {
    // FailResult runs only once StartResult has accepted the caller's pointers; if StartResult
    // refuses them, nothing more is reported here.
    if (StartResult(result)) FailResult(result, kErrorInvalidArgument);
    return FALSE;
  }
  // A text that cannot be converted gives way to the fallback, as an
  // invalid one does.
  std::optional<std::string> ansi;
  // Running out of memory during conversion leaves ansi empty, the same state as a failed
  // conversion, so both take the fallback below. Other exceptions leave this function.
  try {
    ansi = WideToAnsi(owner_text);
  } catch (const std::bad_alloc&) {
  }
  // The pointer may refer to ansi's own storage, so ansi is declared outside the try block and has
  // to live until the builder returns. A text that converts to an empty string is still a value
  // and is passed on as it is, without the fallback.
  const char* text = ansi ? ansi->c_str() : kUnknownUser;
  return OwnerStringFromInput(owner_type, text, user_kind, client_kind, result, nullptr, charset_flags);
}

}  // namespace

// A null ownerText is not tested here but handed on to OwnerStringFromInput, whereas the wide
// forms refuse it themselves.
BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputA(DWORD ownerType, LPCSTR ownerText, WORD userKind, WORD clientKind,
                                                LPSTR buffer, LPWORD length, LPWORD error) {
  return Guarded(error, [&] {
    return OwnerStringFromInput(ownerType, ownerText, userKind, clientKind, {buffer, length, error}, nullptr, 0);
  });
}

// Here charsetFlags stands between length and error. Callers bind by name through the PFN_ types,
// so a changed parameter order would still load and then misread the arguments.
BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputExA(DWORD ownerType, LPCSTR ownerText, WORD userKind,
                                                  WORD clientKind, LPSTR buffer, LPWORD length, WORD charsetFlags,
                                                  LPWORD error) {
  return Guarded(error, [&] {
    return OwnerStringFromInput(ownerType, ownerText, userKind, clientKind, {buffer, length, error}, nullptr,
                                charsetFlags);
  });
}

// The address comes between buffer and length in the parameter list but is a separate argument of
// the builder, outside the StringResult.
BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputWithIPA(DWORD ownerType, LPCSTR ownerText, WORD userKind,
                                                      WORD clientKind, LPSTR buffer, LPCSTR address, LPWORD length,
                                                      LPWORD error) {
  return Guarded(error, [&] {
    return OwnerStringFromInput(ownerType, ownerText, userKind, clientKind, {buffer, length, error}, address, 0);
  });
}

BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputWithIPExA(DWORD ownerType, LPCSTR ownerText, WORD userKind,
                                                        WORD clientKind, LPSTR buffer, LPCSTR address,
                                                        LPWORD length, WORD charsetFlags, LPWORD error) {
  return Guarded(error, [&] {
    return OwnerStringFromInput(ownerType, ownerText, userKind, clientKind, {buffer, length, error}, address,
                                charsetFlags);
  });
}

// Flags of 0 stand for kCharsetDefault, 0x19, which combines printable ASCII (0x01), katakana
// (0x08) and double-byte characters (0x10).
BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputW(DWORD ownerType, LPCWSTR ownerText, WORD userKind, WORD clientKind,
                                                LPSTR buffer, LPWORD length, LPWORD error) {
  return Guarded(error,
                 [&] { return FromWideInput(ownerType, ownerText, userKind, clientKind, buffer, length, 0, error); });
}

BOOL WINAPI DHGetTJCLStringOfJobOwnerFromInputExW(DWORD ownerType, LPCWSTR ownerText, WORD userKind,
                                                  WORD clientKind, LPSTR buffer, LPWORD length, WORD charsetFlags,
                                                  LPWORD error) {
  return Guarded(error, [&] {
    return FromWideInput(ownerType, ownerText, userKind, clientKind, buffer, length, charsetFlags, error);
  });
}

// There is no text parameter, and so no ANSI and wide pair: the conversion concerns only texts
// that a caller supplies.
BOOL WINAPI DHGetTJCLStringOfJobOwnerStringFromUserHostName(DWORD ownerType, WORD userKind, WORD clientKind,
                                                            LPSTR buffer, LPWORD length, LPWORD error) {
  return Guarded(error, [&] {
    return OwnerStringFromUserHost(ownerType, userKind, clientKind, {buffer, length, error}, nullptr, 0);
  });
}

BOOL WINAPI DHGetTJCLStringOfJobOwnerStringFromUserHostNameEx(DWORD ownerType, WORD userKind, WORD clientKind,
                                                              LPSTR buffer, LPWORD length, WORD charsetFlags,
                                                              LPWORD error) {
  return Guarded(error, [&] {
    return OwnerStringFromUserHost(ownerType, userKind, clientKind, {buffer, length, error}, nullptr, charsetFlags);
  });
}

BOOL WINAPI DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIP(DWORD ownerType, WORD userKind, WORD clientKind,
                                                                  LPSTR buffer, LPCSTR address, LPWORD length,
                                                                  LPWORD error) {
  return Guarded(error, [&] {
    return OwnerStringFromUserHost(ownerType, userKind, clientKind, {buffer, length, error}, address, 0);
  });
}

// The fullest form of this group; the other three equal it with a null address, flags of 0, or
// both.
BOOL WINAPI DHGetTJCLStringOfJobOwnerStringFromUserHostNameWithIPEx(DWORD ownerType, WORD userKind,
                                                                    WORD clientKind, LPSTR buffer, LPCSTR address,
                                                                    LPWORD length, WORD charsetFlags,
                                                                    LPWORD error) {
  return Guarded(error, [&] {
    return OwnerStringFromUserHost(ownerType, userKind, clientKind, {buffer, length, error}, address, charsetFlags);
  });
}
