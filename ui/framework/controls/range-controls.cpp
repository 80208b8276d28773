// The range controls: scroll bar, up-down and trackbar.
#include <windows.h>

#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/control-types.h"

LONG ScrollBarHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                      ControlDescriptor* control, LPVOID params) {
  (void)context, (void)message, (void)wParam, (void)lParam, (void)control, (void)params;
  return 0;
}

LONG UpDownHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                   ControlDescriptor* control, LPVOID params) {
  (void)context, (void)message, (void)wParam, (void)lParam, (void)control, (void)params;
  return 0;
}

LONG TrackbarHandler(CallbackContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                     ControlDescriptor* control, LPVOID params) {
  (void)context, (void)message, (void)wParam, (void)lParam, (void)control, (void)params;
  return 0;
}
