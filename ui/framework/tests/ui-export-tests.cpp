// The exports the spooler calls without a sheet.
#include "ui-test-support.h"
