// The spooler's forms as the paper fields see them, the model's papers by
// form, and the user paper slots.
#include <cstring>
#include <memory>
#include <string>

#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/paper-forms.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/setting-values.h"

namespace {

// The block is zeroed, so the extra character is already the terminator: "A4" takes 3 characters,
// 6 bytes, of which 4 are copied. Whoever receives the copy releases it with GlobalFree.
LPWSTR CopyName(LPCWSTR text) {
  if (!text) return nullptr;
  size_t chars = std::char_traits<char16_t>::length(text);
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, (chars + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text, chars * sizeof(WCHAR));
  return copy;
}

// The forms, freed with the object.
struct Forms {
  FORM_INFO_1W* list = nullptr;
  DWORD count = 0;
  WORD status = FORMS_FAILED;
  explicit Forms(HANDLE printer) {
    DWORD needed = 0;
    status = EnumSpoolerForms(printer, &list, &needed, &count);
  }
  ~Forms() {
    if (list) GlobalFree(list);
  }
  Forms(const Forms&) = delete;
  Forms& operator=(const Forms&) = delete;
  // True also for a printer without forms, where `list` is null and `count` is 0, so an index must
  // be checked against `count` before `list` is touched.
  bool ok() const { return status == FORMS_OK; }
};

// Holds the printer's model open for one scope and closes it on every return path.
struct ModelOfPrinter {
  ModelHandle* handle;
  explicit ModelOfPrinter(HANDLE printer) : handle(ModelOpen(printer)) {}
  ~ModelOfPrinter() { ModelClose(handle); }
  ModelOfPrinter(const ModelOfPrinter&) = delete;
  ModelOfPrinter& operator=(const ModelOfPrinter&) = delete;
};

}  // namespace

WORD EnumSpoolerForms(HANDLE printer, FORM_INFO_1W** forms, LPDWORD needed, LPDWORD count) {
  if (!forms || !needed || !count) return FORMS_FAILED;
  *forms = nullptr;
  *needed = *count = 0;
  DWORD bytes = 0, returned = 0;
  // Success with no buffer means there was nothing to return. The caller then sees FORMS_OK with a
  // null list and a count of 0.
  if (EnumFormsW(printer, 1, nullptr, 0, &bytes, &returned)) return FORMS_OK;  // no forms at all
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0) return FORMS_FAILED;
  auto* block = static_cast<FORM_INFO_1W*>(GlobalAlloc(GPTR, bytes));
  if (!block) return FORMS_NO_MEMORY;
  // If the list grew after the size query, this second call fails and the result is FORMS_FAILED;
  // there is no second try.
  if (!EnumFormsW(printer, 1, reinterpret_cast<LPBYTE>(block), bytes, needed, &returned)) {
    GlobalFree(block);
    return FORMS_FAILED;
  }
  *forms = block;
  *count = returned;
  return FORMS_OK;
}

BOOL IsBuiltinForm(HANDLE printer, DWORD index) {
  Forms forms(printer);
  // The range test must come before the access: index 0 would wrap around when 1 is subtracted.
  // With 3 forms, index 3 reads entry 2 and index 4 answers false.
  return forms.ok() && index >= 1 && index <= forms.count && (forms.list[index - 1].Flags & FORM_BUILTIN) != 0;
}

DWORD PaperCodeToFormIndex(WORD paperCode) { return paperCode; }

WORD GetFormNameRecord(HANDLE printer, DWORD index, LPWSTR* name) {
  // On this return `*name` is left as it was; on the later ones it is null or a copy the caller
  // owns.
  if (!name || index == 0) return FORM_NAME_BAD;
  *name = nullptr;
  Forms forms(printer);
  // Running out of memory is reported as FORM_NAME_BAD, while an empty or unreadable list gives
  // FORM_NAME_FAILED.
  if (forms.status == FORMS_NO_MEMORY) return FORM_NAME_BAD;
  if (!forms.ok() || forms.count == 0) return FORM_NAME_FAILED;
  if (index > forms.count) return FORM_NAME_BEYOND;
  *name = CopyName(forms.list[index - 1].pName);
  return *name ? FORM_NAME_OK : FORM_NAME_BAD;
}

// Folds every failure into null, so a caller who must tell an index past the end from other
// failures needs GetFormNameRecord.
LPWSTR GetFormName(HANDLE printer, DWORD index) {
  LPWSTR name = nullptr;
  return GetFormNameRecord(printer, index, &name) == FORM_NAME_OK ? name : nullptr;
}

BOOL ModelHasPaperCode(HANDLE printer, WORD paperCode) {
  ModelOfPrinter model(printer);
  if (!model.handle) return FALSE;
  PaperQuery query{paperCode, 0, 0, nullptr};
  PaperMatch match{};
  WORD error = 0;
  BOOL found = ModelFindPaper(model.handle, 8, PAPER_QUERY_CODE, &query, &match, &error);
  // The match is released whether or not a paper was found.
  FreePaperMatch(&match);
  return found;
}

WORD ResolveFormIndex(HANDLE printer, DWORD index, LPDWORD out) {
  if (!out) return FORM_NAME_BAD;
  // The limit is tested before the cast, since a cut index could name another paper: 65545 would
  // turn into 9.
  if (IsBuiltinForm(printer, index) && index <= 0xFFFF && ModelHasPaperCode(printer, static_cast<WORD>(index))) {
    *out = index;
    return 1;
  }
  LPWSTR name = GetFormName(printer, index);
  // An index past the end also ends here with FORM_NAME_BAD, because GetFormName does not pass its
  // status on.
  if (!name) return FORM_NAME_BAD;
  ModelOfPrinter model(printer);
  WORD status = FORM_NAME_BAD;
  if (model.handle) {
    PaperQuery query{0, 0, 0, name};
    PaperMatch match{};
    WORD error = 0;
    if (ModelFindPaper(model.handle, 8, PAPER_QUERY_NAME, &query, &match, &error)) {
      *out = match.paperCode;
      status = 1;
    } else {
      // FORM_NAME_BEYOND means here that the model has no paper of that name; other lookup errors
      // give FORM_NAME_BAD.
      status = error == MODEL_ERROR_NOT_FOUND ? FORM_NAME_BEYOND : FORM_NAME_BAD;
    }
    FreePaperMatch(&match);
  }
  GlobalFree(name);
  return status;
}

// `type` says how the bytes at `codeValue` are read. Each output may be null, and nothing is
// written to any of them when no slot has the code.
BOOL FindUserPaperSlot(LPCVOID codeValue, WORD type, PWORD widthId, PWORD lengthId, PWORD nameId, LPWSTR name) {
  if (!codeValue) return FALSE;
  LONG code = ReadTypedInt(type, codeValue);
  for (WORD slot = 0; slot < USER_PAPER_SLOTS; ++slot) {
    if (UserPaperCode(slot) != code) continue;
    if (widthId) *widthId = static_cast<WORD>(USER_PAPER_WIDTH_SETTING(slot));
    if (lengthId) *lengthId = static_cast<WORD>(USER_PAPER_LENGTH_SETTING(slot));
    if (nameId) *nameId = static_cast<WORD>(USER_PAPER_NAME_SETTING(slot));
    if (name) MakeUserDefinedName(slot, name);
    return TRUE;
  }
  return FALSE;
}

BOOL ReadUserPaperSize(PDEVMODEW devmode, LPVOID printerData, LPCVOID codeValue, WORD type, PaperDescription* paper,
                       LPWSTR name) {
  WORD widthId = 0, lengthId = 0, nameId = 0;
  if (!paper || !name || !FindUserPaperSlot(codeValue, type, &widthId, &lengthId, &nameId, nullptr)) return FALSE;
  WORD t = 0;
  DWORD length = 0;
  SETTING_VALUE w = 0, l = 0, n = 0;
  if (DeviceDataGetValue(widthId, devmode, printerData, &t, &length, &w) != DEVICE_DATA_OK) return FALSE;
  // The fields are filled as the reads succeed, so after a FALSE `paper` may hold a new width or
  // length and must not be used.
  paper->width = ReadTypedShort(t, &w);
  if (DeviceDataGetValue(lengthId, devmode, printerData, &t, &length, &l) != DEVICE_DATA_OK) return FALSE;
  paper->length = ReadTypedShort(t, &l);
  // The type is tested first because the slot of a text setting holds a pointer, and a number must
  // not be followed as one.
  if (DeviceDataGetValue(nameId, devmode, printerData, &t, &length, &n) != DEVICE_DATA_OK || t != SETTING_TYPE_TEXT)
    return FALSE;
  auto* text = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(n));
  size_t i = 0;
  // One place is kept for the terminator, so a longer text is cut; a null text gives an empty
  // name.
  for (; text && i + 1 < USER_DEFINED_NAME_CHARS && text[i]; ++i) name[i] = text[i];
  name[i] = 0;
  paper->paperCode = static_cast<WORD>(ReadTypedInt(type, codeValue));
  // This name is the caller's own buffer, not an allocated block, so it must not go to GlobalFree
  // as a resolved paper's name does.
  paper->name = name;
  return TRUE;
}
