// Stored strings of a model database: complemented ANSI texts and resource
// string references, decoded through the pool's four reusable slots.
#include "ddd-internal.h"

#include <kemaro/drvcore/codepage-helpers.h>
#include <kemaro/drvcore/module-paths.h>

#include <cstring>
#include <string>

namespace {

thread_local DWORD t_moduleStringLookups = 0;

// The smallest slot buffer, with one byte more for a terminator.
DWORD SlotBytes(DWORD n) {
  return n + 1 > DDD_STRING_SLOT_MIN ? n + 1 : DDD_STRING_SLOT_MIN;
}

// Loads a resource module named by table 35 of `file` as data: the
// driver directory followed by the element's name.
HMODULE LoadNamedModule(DddStream* file, WORD element) {
  DWORD saved = file->position;
  LPWSTR name = nullptr;
  WORD status = ddd::ReadTableStringImpl(file, DDD_TABLE_RESOURCE_MODULES, element, &name, nullptr, false);
  file->position = saved;
  if (status != DDD_OK) {
    return nullptr;
  }
  HMODULE module = nullptr;
  WCHAR directory[DRIVER_PATH_CHARS] = {};
  // The name comes from the file: only a plain file name of the driver
  // directory is loaded.
  if (DddIsPlainFileName(name) && GetDriverDirectory(directory, sizeof directory)) {
    std::u16string path = directory;
    path += name;
    if (path.size() <= DDD_MODULE_PATH_CHARS) {
      // As data: only its resources are read, nothing of the file runs.
      module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_AS_DATAFILE);
    }
  }
  GlobalFree(name);
  return module;
}

// The string `id` of `module`, at most 511 characters, in a new text.
LPWSTR LoadReferencedString(DddStream* stream, HMODULE module, WORD id) {
  BYTE* slot = DddTakeStringSlot(stream, (DDD_RESOURCE_STRING_CHARS + 1) * sizeof(WCHAR));
  if (!slot) {
    return nullptr;
  }
  LPWSTR buffer = reinterpret_cast<LPWSTR>(slot);
  int count = LoadStringW(module, id, buffer, DDD_RESOURCE_STRING_CHARS + 1);
  LPWSTR text = nullptr;
  if (count > 0) {
    text = static_cast<LPWSTR>(ddd::AllocBlock((static_cast<SIZE_T>(count) + 1) * sizeof(WCHAR)));
    if (text) {
      std::memcpy(text, buffer, static_cast<SIZE_T>(count) * sizeof(WCHAR));
    }
  }
  DddReleaseStringSlot(stream, slot);
  return text;
}

// Tries the n bytes in `bytes` as a resource string reference.
LPWSTR ResolveReference(DddStream* stream, const BYTE* bytes, WORD n) {
  DddStringPool* pool = stream->pool;
  if (!pool || !pool->resourceRefsEnabled || n < 6 || bytes[n - 1] != 0) {
    return nullptr;
  }
  WORD module = static_cast<WORD>(bytes[n - 5] | bytes[n - 4] << 8);
  WORD id = static_cast<WORD>(bytes[n - 3] | bytes[n - 2] << 8);
  if (module == 0 || id == 0) {
    return nullptr;
  }
  ++t_moduleStringLookups;
  if (module == 1) {
    // Module 1 is named by the model database and kept with the pool.
    if (!pool->resourceModule1) {
      DddStream* model = stream->modelStream ? stream->modelStream : stream;
      pool->resourceModule1 = LoadNamedModule(model, 0);
      if (!pool->resourceModule1) {
        pool->resourceRefsEnabled = FALSE;
        return nullptr;
      }
    }
    return LoadReferencedString(stream, pool->resourceModule1, id);
  }
  // Other modules are named by the file that holds the string and loaded
  // for this one string.
  HMODULE handle = LoadNamedModule(stream, static_cast<WORD>(module - 1));
  if (!handle) {
    return nullptr;
  }
  LPWSTR text = LoadReferencedString(stream, handle, id);
  FreeLibrary(handle);
  return text;
}

// The UTF-16 length in bytes with the terminator; 0 when it does not fit
// the 16-bit length.
WORD TextByteLength(LPCWSTR text) {
  size_t units = std::char_traits<char16_t>::length(text);
  size_t bytes = units * sizeof(WCHAR) + sizeof(WCHAR);
  return bytes <= 0xFFFF ? static_cast<WORD>(bytes) : 0;
}

}  // namespace

BYTE* DddTakeStringSlot(DddStream* stream, DWORD n) {
  if (!stream || !stream->pool) {
    return nullptr;
  }
  DWORD needed = SlotBytes(n);
  for (DddStringSlot& slot : stream->pool->slots) {
    if (slot.inUse) {
      continue;
    }
    if (!slot.buffer || slot.capacity < needed) {
      BYTE* buffer = static_cast<BYTE*>(ddd::AllocBlock(needed));
      if (!buffer) {
        return nullptr;
      }
      ddd::FreeAndClear(slot.buffer);
      slot.buffer = buffer;
      slot.capacity = needed;
    }
    slot.inUse = TRUE;
    return slot.buffer;
  }
  return nullptr;
}

void DddReleaseStringSlot(DddStream* stream, BYTE* buffer) {
  if (!stream || !stream->pool || !buffer) {
    return;
  }
  for (DddStringSlot& slot : stream->pool->slots) {
    if (slot.buffer == buffer) {
      slot.inUse = FALSE;
    }
  }
}

namespace ddd {

WORD ReadStringImpl(DddStream* stream, WORD n, LPWSTR* text, WORD* byteLength, bool references) {
  if (text) {
    *text = nullptr;
  }
  if (byteLength) {
    *byteLength = 0;
  }
  if (!IsOpen(stream) || !text || n == 0) {
    return DDD_ERROR;
  }
  if (n > Remaining(stream)) {
    return DDD_ERROR;
  }
  BYTE* slot = DddTakeStringSlot(stream, n);
  if (!slot) {
    return DDD_NO_MEMORY;
  }
  if (DddRead(stream, slot, n) != DDD_OK) {
    DddReleaseStringSlot(stream, slot);
    return DDD_ERROR;
  }
  slot[n] = 0;
  LPWSTR result = references ? ResolveReference(stream, slot, n) : nullptr;
  if (!result) {
    for (WORD i = 0; i < n; ++i) {
      slot[i] = static_cast<BYTE>(slot[i] ^ 0xFF);
    }
    result = CodePageToWideAlloc(CP_ACP, reinterpret_cast<LPCSTR>(slot), nullptr);
  }
  DddReleaseStringSlot(stream, slot);
  if (!result) {
    return DDD_NO_MEMORY;
  }
  WORD length = TextByteLength(result);
  if (length == 0) {
    GlobalFree(result);
    return DDD_ERROR;
  }
  *text = result;
  if (byteLength) {
    *byteLength = length;
  }
  return DDD_OK;
}

WORD ReadNameField(DddStream* stream, WORD* length, LPWSTR* text) {
  *length = 0;
  *text = nullptr;
  WORD n = 0;
  DDD_CHECK(DddReadWord(stream, &n));
  if (n == 0) {
    return DDD_OK;
  }
  return ReadStringImpl(stream, n, text, length, true);
}

DWORD ModuleStringLookups() { return t_moduleStringLookups; }

}  // namespace ddd

WORD DddReadString(DddStream* stream, WORD n, LPWSTR* text, WORD* byteLength) {
  return ddd::ReadStringImpl(stream, n, text, byteLength, true);
}

WORD DddReadName(DddStream* stream, LPWSTR* text, WORD* byteLength) {
  WORD length = 0;
  if (!text) {
    return DDD_ERROR;
  }
  WORD status = ddd::ReadNameField(stream, &length, text);
  if (byteLength) {
    *byteLength = length;
  }
  return status;
}
