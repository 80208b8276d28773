// The shares a server offers, as the platform registry configures them:
//
//   HKEY_LOCAL_MACHINE\SOFTWARE\Kemaro\Network\Servers\<server>\Shares\<share>
//     "Type"   REG_DWORD  STYPE_* (missing: STYPE_DISKTREE)
//     "Remark" REG_SZ     (missing: empty)
//
// A server without a key is not on the network; one without "Shares" has
// none. The server of a null or empty name is this computer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace kemaro::platform::netapi {

struct ShareRecord {
  std::u16string name;
  DWORD type = 0;
  std::u16string remark;
};

struct ShareList {
  DWORD status = 0;  // NERR_Success, or the error the enumeration answers
  std::vector<ShareRecord> shares;
};

// `server` as the caller wrote it: null, "", "name" or "\\name".
ShareList configured_shares(const char16_t* server);

}  // namespace kemaro::platform::netapi
