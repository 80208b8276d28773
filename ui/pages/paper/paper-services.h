// The framework services and neighbouring pages the paper page's files call.
#pragma once

#include <windows.h>

#include "../jobtype/job-type-dialogs.h"
#include "kemaro/ui/button-controls.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"
#include "kemaro/ui/generic-items.h"
#include "kemaro/ui/picture-controls.h"
#include "kemaro/ui/settings-report.h"
#include "kemaro/ui/ui-utilities.h"
