// The defaults that come from the stamp store: the stored stamps' names for
// the stamp list (298), and the default stamp font for the annotation font
// (357) and its face name (358).
#include <cstring>

#include "default-internal.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/stamp-store.h"

LPWSTR ReadStampNames(HANDLE printer, ModelHandle* model) {
  WORD count = 0;
  DWORD size = 0;
  // The size query asks for no count (the built-in list answers its size
  // only then).
  WORD status = ListStampNames(printer, nullptr, nullptr, &size, model);
  if ((status != STAMP_OK && status != STAMP_NO_ROOM) || size < 2 * sizeof(WCHAR)) return nullptr;
  auto* names = static_cast<LPWSTR>(GlobalAlloc(GPTR, size + sizeof(WCHAR)));
  if (!names) return nullptr;
  if (ListStampNames(printer, names, &count, &size, model) != STAMP_OK || count == 0 || !names[0]) {
    GlobalFree(names);
    return nullptr;
  }
  return names;
}

BOOL DefaultAnnotationFont(ModelHandle*, WORD mode, WORD, LPVOID request) {
  if (mode != DEFAULT_MODE_GIVE) return FALSE;
  auto* give = static_cast<DefaultRequest*>(request);
  auto* font = static_cast<LOGFONTW*>(GlobalAlloc(GPTR, sizeof(LOGFONTW)));
  if (!font) return FALSE;
  DefaultStampFont(font);
  *give->value = reinterpret_cast<ULONG_PTR>(font);
  *give->type = SETTING_TYPE_LOGFONT;
  *give->size = sizeof(LOGFONTW);
  return TRUE;
}

BOOL DefaultAnnotationFaceName(ModelHandle* model, WORD mode, WORD settingId, LPVOID request) {
  if (mode != DEFAULT_MODE_GIVE) return FaceNameList(model, mode, settingId, request);
  auto* give = static_cast<DefaultRequest*>(request);
  LOGFONTW font{};
  DefaultStampFont(&font);
  auto* text = static_cast<LPWSTR>(GlobalAlloc(GPTR, 64));
  if (!text) return FALSE;
  for (int i = 0; i < 31 && font.lfFaceName[i]; ++i) text[i] = font.lfFaceName[i];
  *give->value = reinterpret_cast<ULONG_PTR>(text);
  *give->type = SETTING_TYPE_TEXT;
  *give->size = 64;
  return TRUE;
}
