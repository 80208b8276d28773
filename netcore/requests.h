// The request objects behind the factories.
#pragma once

#include "pmc.h"

namespace netcore {

IPmcGetData* create_get_data(NPmcResult::ECode* code);
IPmcFindDeviceSnmp* create_find_device(NPmcResult::ECode* code);

// The largest walk: rows past it are not read (an agent that answers
// forever ends here).
inline constexpr size_t walk_row_limit = 10000;

}  // namespace netcore
