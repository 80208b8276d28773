// The numeric edit: a number or short text of one setting.
#include <windows.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"

LONG NumericEditHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                        ControlDescriptor* control, LPVOID params) {
  (void)context, (void)message, (void)wParam, (void)lParam, (void)control, (void)params;
  return 0;
}
