// Opening and closing a printer's model, and handles over borrowed streams.
#include <string>

#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/preset-config.h"
#include "kemaro/drvcore/spooler-info.h"
#include "model-internal.h"

namespace model_internal {

LPWSTR CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  const size_t length = std::char_traits<char16_t>::length(text);
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy) std::char_traits<char16_t>::copy(copy, text, length + 1);
  return copy;
}

}  // namespace model_internal

ModelHandle* ModelHandleAlloc() {
  auto* handle = static_cast<ModelHandle*>(GlobalAlloc(GPTR, sizeof(ModelHandle)));
  if (!handle) return nullptr;
  handle->model = static_cast<DddStream*>(GlobalAlloc(GPTR, sizeof(DddStream)));
  handle->partner = static_cast<DddStream*>(GlobalAlloc(GPTR, sizeof(DddStream)));
  if (!handle->model || !handle->partner) {
    ModelHandleFree(handle);
    return nullptr;
  }
  return handle;
}

void ModelHandleFree(ModelHandle* handle) {
  if (!handle) return;
  if (handle->model) GlobalFree(handle->model);
  if (handle->partner) GlobalFree(handle->partner);
  FreePresetRules(handle->presets);
  GlobalFree(handle);
}

LPWSTR GetDriverDataFile(HANDLE hPrinter) {
  auto* info = reinterpret_cast<DRIVER_INFO_2W*>(GetDriverInfo(hPrinter, 2));
  if (!info) return nullptr;
  LPWSTR path = model_internal::CopyText(info->pDataFile);
  GlobalFree(info);
  return path;
}

ModelHandle* ModelOpen(HANDLE hPrinter) {
  ModelHandle* handle = ModelHandleAlloc();
  if (!handle) return nullptr;
  LPWSTR path = GetDriverDataFile(hPrinter);
  if (!path) {
    ModelHandleFree(handle);
    return nullptr;
  }
  WORD status = DddOpenFiles(path, handle->model, handle->partner);
  GlobalFree(path);
  if (status != DDD_OK) {
    ModelHandleFree(handle);
    return nullptr;
  }
  // The settings take every option of a feature at one value type (the
  // defaults, checks and lists read them into slots of that type): a model
  // whose feature mixes types is refused here, once, for every printer.
  status = DddCheckOptionTypesKept(handle->model, handle->partner);
  if (status != DDD_OK) {
    DddCloseFiles(handle->model, handle->partner);
    ModelHandleFree(handle);
    return nullptr;
  }
  LPWSTR presetPath = GetPresetConfigPath(handle);
  WORD error = 0;
  LPWSTR modelName = ModelGetModelName(handle, &error);
  if (presetPath && modelName) handle->presets = LoadPresetConfig(modelName, presetPath);
  if (presetPath) GlobalFree(presetPath);
  if (modelName) GlobalFree(modelName);
  return handle;
}

BOOL ModelClose(ModelHandle* handle) {
  if (!handle) return FALSE;
  BOOL closed = FALSE;
  // A borrowed handle's files belong to the streams it was made from.
  if (!handle->borrowed) closed = DddCloseFiles(handle->model, handle->partner) == 0;
  ModelHandleFree(handle);
  return closed;
}

ModelHandle* ModelHandleFromStreams(const DddStream* model, const DddStream* partner) {
  if (!model) return nullptr;
  ModelHandle* handle = ModelHandleAlloc();
  if (!handle) return nullptr;
  *handle->model = *model;
  if (partner) {
    *handle->partner = *partner;
    if (handle->partner->modelStream == model) handle->partner->modelStream = handle->model;
  }
  // Neither copy owns the pool.
  handle->model->poolOwner = FALSE;
  handle->partner->poolOwner = FALSE;
  handle->borrowed = TRUE;
  return handle;
}
