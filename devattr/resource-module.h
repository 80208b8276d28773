// CResourceModule: the library's own resources in the language of one device
// context: dialog templates, string-table texts and the message boxes made of
// them.
#pragma once

#include <windows.h>

namespace devattr {

class CResourceModule {
 public:
  CResourceModule(HINSTANCE module, LANGID language) : m_hModule(module), m_wLanguage(language) {}

  void SetLanguage(LANGID language) { m_wLanguage = language; }
  LANGID Language() const { return m_wLanguage; }
  HINSTANCE Module() const { return m_hModule; }

  // Runs dialog `id` modally from its template in memory. The template is
  // looked for in the context's language, then its primary language, then by
  // the default search. -1 when no template is found or the dialog cannot
  // be made.
  INT_PTR RunDialog(WORD id, HWND parent, DLGPROC procedure, LPARAM object) const;

  // A copy of dialog template `id`, looked for as RunDialog looks, in the
  // library's private heap (free it with FreeTemplate); NULL when missing.
  void* CopyTemplate(WORD id, DWORD* size) const;
  static void FreeTemplate(void* copy);

  // String `id`, cut to 511 characters, in the ANSI code page; a missing
  // string is the empty text.
  void LoadText(UINT id, char* buffer, size_t size) const;

  int MessageBox(HWND parent, UINT text_id, UINT caption_id, UINT style) const;
  // The text is a format with one text argument; a NULL argument shows nothing.
  int MessageBoxFormat(HWND parent, UINT text_id, UINT caption_id, UINT style, const char* argument) const;

 private:
  // The resource in the language order above; NULL when missing.
  HRSRC Find(LPCWSTR type, WORD name) const;

  HINSTANCE m_hModule;
  LANGID m_wLanguage;
};

}  // namespace devattr
