// The update wizard that the start-up runs once the configuration is read.
#pragma once

#include "config.h"

namespace romflash {

// Runs the wizard modally over the configuration (read-only).
void RunUpdateWizard(const RomflashConfig& config);

}  // namespace romflash
