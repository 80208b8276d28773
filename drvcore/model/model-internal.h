// What the model handle's sources share.
#pragma once

#include <windows.h>

#include "kemaro/drvcore/model-handle.h"

namespace model_internal {

// The query error code of a reader status: 2 -> 2, 4 -> 3, other -> 1.
inline WORD ErrorOf(WORD status) {
  switch (status) {
    case DDD_OK:
      return MODEL_ERROR_NONE;
    case DDD_NOT_FOUND:
      return MODEL_ERROR_NOT_FOUND;
    case DDD_NO_MEMORY:
      return MODEL_ERROR_NO_MEMORY;
    default:
      return MODEL_ERROR_FAILED;
  }
}

inline void SetError(WORD* error, WORD code) {
  if (error) *error = code;
}

// A handle whose model database is open.
inline bool Usable(const ModelHandle* handle) {
  return handle && handle->model && handle->model->openMarker && handle->partner;
}

// A copy of a text in a new block, or null.
LPWSTR CopyText(LPCWSTR text);

}  // namespace model_internal
