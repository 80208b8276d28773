#include "controls-test-support.h"
