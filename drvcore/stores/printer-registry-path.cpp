// The registry paths a printer's model database names.
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/user-key.h"

LPWSTR ReadPrinterRegistryPath(HANDLE hPrinter, WORD which) {
  // Only the model database's table of registry paths is read, so its files
  // are opened without what a whole model open adds (the check of every
  // feature's option types, the preset rules): every per-user value read or
  // written asks for this path.
  LPWSTR file = GetDriverDataFile(hPrinter);
  if (!file) return nullptr;
  DddStream model{}, partner{};
  const WORD status = DddOpenFiles(file, &model, &partner);
  GlobalFree(file);
  if (status != DDD_OK) return nullptr;
  LPWSTR path = nullptr;
  if (DddReadRegistryPath(&model, which, &path) != DDD_OK || (path && !*path)) {
    if (path) GlobalFree(path);
    path = nullptr;
  }
  DddCloseFiles(&model, &partner);
  return path;
}
