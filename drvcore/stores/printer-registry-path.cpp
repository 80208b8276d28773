// The registry paths a printer's model database names.
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/user-key.h"

LPWSTR ReadPrinterRegistryPath(HANDLE hPrinter, WORD which) {
  ModelHandle* model = ModelOpen(hPrinter);
  if (!model) return nullptr;
  LPWSTR path = nullptr;
  if (DddReadRegistryPath(model->model, which, &path) != DDD_OK || (path && !*path)) {
    if (path) GlobalFree(path);
    path = nullptr;
  }
  ModelClose(model);
  return path;
}
