// The job-owner string "@JOAU=": the owner text (given, or made of the
// logged-on user and the computer name) behind a marker that tells the
// printer how it is written.
#include <array>

#include "jobstamp-internal.h"
#include "kemaro/jobstamp.h"

namespace kemaro::jobstamp {
namespace {

constexpr std::string_view kAttribute = "@JOAU=";
constexpr std::string_view kUnknownUser = "UnknownUser";
constexpr std::string_view kUnknownHost = "UnknownHost";
// The user and host parts of a composed owner text add up to this many bytes
// at most before the cut to the type's maximum.
constexpr size_t kUserHostBudget = 35;

// What follows the owner text before it is encoded.
enum class AddressSuffix {
  none,
  optional,  // this host's address, or 8 spaces when it cannot be found
  required,  // this host's address; a failed lookup fails the call
};

struct OwnerStringRule {
  DWORD owner_type;
  std::string_view marker;
  bool kind_code;  // the kind code character follows the marker
  bool base85;     // the owner text is sent in Ascii85
  AddressSuffix suffix;
};

constexpr std::array kOwnerStrings{
    OwnerStringRule{1, "@", false, false, AddressSuffix::none},
    OwnerStringRule{2, "$", false, true, AddressSuffix::none},
    OwnerStringRule{3, "#", true, true, AddressSuffix::none},
    OwnerStringRule{4, "#", true, true, AddressSuffix::optional},
    OwnerStringRule{255, "#", true, true, AddressSuffix::required},
    OwnerStringRule{5, "", false, false, AddressSuffix::none},
};

// User kinds and their classes; any other kind is class 4.
struct UserKindClass {
  WORD low;
  WORD high;
  int user_class;
};

constexpr std::array kUserKindClasses{
    UserKindClass{1, 1, 0}, UserKindClass{2, 2, 1}, UserKindClass{3, 4, 2},
    UserKindClass{5, 8, 3}, UserKindClass{100, 100, 5},
};
constexpr int kOtherUserClass = 4;
// Client kinds 0 to 10 are their own class; any other is class 11.
constexpr WORD kLastClientKind = 10;
constexpr int kOtherClientClass = 11;

int UserClass(WORD user_kind) {
  for (const UserKindClass& entry : kUserKindClasses)
    if (user_kind >= entry.low && user_kind <= entry.high) return entry.user_class;
  return kOtherUserClass;
}

int ClientClass(WORD client_kind) { return client_kind <= kLastClientKind ? client_kind : kOtherClientClass; }

const OwnerStringRule* FindOwnerString(DWORD owner_type) {
  for (const OwnerStringRule& rule : kOwnerStrings)
    if (rule.owner_type == owner_type) return &rule;
  return nullptr;
}

}  // namespace

char KindCodeCharacter(WORD user_kind, WORD client_kind) {
  return static_cast<char>(32 + 7 * ClientClass(client_kind) + UserClass(user_kind));
}

BOOL BuildJobOwnerString(DWORD owner_type, std::string_view owner_text, WORD user_kind, WORD client_kind,
                         const StringResult& result, const char* address) {
  const OwnerStringRule* rule = FindOwnerString(owner_type);
  if (!rule) return FailResult(result, kErrorInvalidArgument);

  std::string text(owner_text);
  if (rule->suffix != AddressSuffix::none) {
    if (address) {
      text += address;
    } else {
      WORD lookup_error = kErrorNone;
      if (std::optional<std::string> hex = GetLocalIPAddressHex(lookup_error)) {
        text += "~" + *hex;
      } else if (rule->suffix == AddressSuffix::required) {
        return FailResult(result, lookup_error);
      } else {
        text += "~        ";
      }
    }
  }

  std::string owner_string(kAttribute);
  owner_string += rule->marker;
  if (rule->kind_code) owner_string += KindCodeCharacter(user_kind, client_kind);
  if (rule->base85) {
    // Only a caller's address text can make the text too long to encode; an
    // owner string with nothing behind its marker would name nobody.
    std::optional<std::string> encoded = EncodeBase85(text);
    if (!encoded) return FailResult(result, kErrorInvalidArgument);
    owner_string += *encoded;
  } else {
    owner_string += text;
  }
  *result.error = kErrorNone;
  return DeliverString(result, owner_string);
}

BOOL OwnerStringFromInput(DWORD owner_type, const char* owner_text, WORD user_kind, WORD client_kind,
                          const StringResult& result, const char* address, WORD charset_flags) {
  if (!StartResult(result)) return FALSE;
  if (!owner_text || !OwnerTypeMaximum(owner_type)) return FailResult(result, kErrorInvalidArgument);
  // An invalid text gives way to the fallback; one that was only too long is
  // used cut.
  std::string checked;
  WORD check_error = kErrorNone;
  if (!ValidateJobOwnerString(owner_type, owner_text, checked, charset_flags, check_error))
    checked = kUnknownUser;
  return BuildJobOwnerString(owner_type, checked, user_kind, client_kind, result, address);
}

BOOL OwnerStringFromUserHost(DWORD owner_type, WORD user_kind, WORD client_kind, const StringResult& result,
                             const char* address, WORD charset_flags) {
  if (!StartResult(result)) return FALSE;
  std::optional<size_t> maximum = OwnerTypeMaximum(owner_type);
  if (!maximum) return FailResult(result, kErrorInvalidArgument);
  const UINT code_page = OwnerTextCodePage(charset_flags);

  const std::string logon_user = GetLogonUserName();
  std::string user;
  WORD check_error = kErrorNone;
  if (!ValidateJobOwnerString(owner_type, logon_user.c_str(), user, charset_flags, check_error)) user = kUnknownUser;

  std::string owner_text = user;
  // Type 5 names the user alone; the others add the computer while there is
  // room after the user name.
  if (owner_type != 5 && user.size() < *maximum) {
    std::string host;
    std::optional<std::string> computer = GetComputerNameText();
    if (!computer || !ValidateJobOwnerString(owner_type, computer->c_str(), host, charset_flags, check_error))
      host = kUnknownHost;
    host = TruncateOwnerText(host, kUserHostBudget - user.size(), code_page);
    owner_text = user + "\\" + host;
    owner_text = TruncateOwnerText(owner_text, *maximum, code_page);
  }
  return BuildJobOwnerString(owner_type, owner_text, user_kind, client_kind, result, address);
}

}  // namespace kemaro::jobstamp
