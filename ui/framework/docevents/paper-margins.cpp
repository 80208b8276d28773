// The margins of one paper as the rendering library takes them with a job:
// the user's own when the settings say so, else the printer's margin table,
// else the defaults.
#include <windows.h>

#include <memory>

#include "docevents-internal.h"
#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/model-handle.h"

LONG GetPaperMargins(HANDLE printer, WORD paperCode, BOOL perUser, LONG margins[4]) {
  if (!margins) return -1;
  for (int i = 0; i < 4; ++i) margins[i] = DEFAULT_PAPER_MARGIN;
  LONG stored[4] = {};
  bool found = false;
  if (perUser) {
    // The per-user store starts from the machine-wide key the model names;
    // the model is opened only for it, as this runs on every page.
    std::unique_ptr<ModelHandle, decltype(&ModelClose)> model(ModelOpen(printer), &ModelClose);
    if (!model) return -1;
    LPWSTR machinePath = nullptr;
    if (DddReadRegistryPath(model->model, MODEL_REGISTRY_MACHINE_KEY, &machinePath) == DDD_OK) {
      found = ReadUserMargins(printer, machinePath, paperCode, stored) == MARGIN_OK;
      GlobalFree(machinePath);
    }
  }
  if (!found) {
    PaperMarginTable* table = ReadMarginTable(printer);
    if (!table) return -1;
    if (GetMarginEntry(printer, table, paperCode, stored) != MARGIN_OK) CopyDefaultMargins(stored);
    FreeMarginTable(table);
  }
  // The renderer's order: the stored third and fourth, then first and second.
  const LONG ordered[4] = {stored[2], stored[3], stored[0], stored[1]};
  for (int i = 0; i < 4; ++i) margins[i] = ordered[i];
  return 0;
}
