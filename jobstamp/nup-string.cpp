// The N-up string "@NLPP=": the code of the layout kind.
#include <array>

#include "jobstamp-internal.h"
#include "kemaro/jobstamp.h"

namespace kemaro::jobstamp {
namespace {

constexpr std::string_view kAttribute = "@NLPP=";

// By N-up kind 0 to 13.
constexpr std::array<std::string_view, 14> kNupCodes{
    "1", "N2", "N4", "N6", "N8", "N9", "N16", "P2", "P4", "P8", "P9", "P16", "N32", "P3",
};

}  // namespace

BOOL BuildNupString(DWORD nup_kind, const StringResult& result) {
  if (!StartResult(result)) return FALSE;
  if (nup_kind >= kNupCodes.size()) return FailResult(result, kErrorNupKind);
  std::string text(kAttribute);
  text += kNupCodes[nup_kind];
  return DeliverString(result, text);
}

}  // namespace kemaro::jobstamp
