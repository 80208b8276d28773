// Memory helpers of the settings user interface.
#include "kemaro/ui/ui-memory.h"

void FreeIfSet(LPVOID block) {
  if (block) GlobalFree(block);
}
