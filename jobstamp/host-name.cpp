// The host-name string "@CNAM=": the computer name, checked and cut like an
// owner text of the given type. A name that cannot be read or is invalid
// gives way to "UnknownHost"; the call still succeeds and keeps the reason
// (6 or 1) in its error.
#include "jobstamp-internal.h"
#include "kemaro/jobstamp.h"

namespace kemaro::jobstamp {
namespace {

constexpr std::string_view kAttribute = "@CNAM=";
constexpr std::string_view kUnknownHost = "UnknownHost";

}  // namespace

BOOL BuildHostNameString(DWORD owner_type, const StringResult& result, WORD charset_flags) {
  if (!StartResult(result)) return FALSE;
  if (!OwnerTypeMaximum(owner_type)) return FailResult(result, kErrorInvalidArgument);
  WORD warning = kErrorNone;
  std::string name;
  std::optional<std::string> computer = GetComputerNameText();
  if (!computer) {
    warning = kErrorHostName;
    computer = std::string(kUnknownHost);
  }
  WORD check_error = kErrorNone;
  if (!ValidateJobOwnerString(owner_type, computer->c_str(), name, charset_flags, check_error)) {
    warning = kErrorInvalidText;
    name = kUnknownHost;
  }
  std::string text(kAttribute);
  text += name;
  *result.error = warning;
  return DeliverString(result, text);
}

}  // namespace kemaro::jobstamp
