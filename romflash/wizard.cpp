// The update wizard.
#include "wizard.h"

namespace romflash {

void RunUpdateWizard(const RomflashConfig&) {}

}  // namespace romflash
