// Resolving the paper of a DEVMODE, given by size, code or name, against
// the spooler's forms and the model's papers, and writing the paper fields
// so that paper code, form name, length and width agree.
#include <cstring>
#include <memory>
#include <string>

#include "devmode-bounds.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/paper-forms.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/spooler-info.h"

namespace {

constexpr WORD kFields = 6;
constexpr DWORD kSizeFields = DM_PAPERLENGTH | DM_PAPERWIDTH;
constexpr DWORD kPaperFields = DM_PAPERSIZE | kSizeFields | DM_FORMNAME;

// Spooler sizes are thousandths of a millimetre; papers are tenths.
WORD ToTenths(LONG thousandths) { return static_cast<WORD>((thousandths + 50) / 100); }

LPWSTR CopyName(LPCWSTR text) {
  if (!text) return nullptr;
  size_t chars = std::char_traits<char16_t>::length(text);
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, (chars + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text, chars * sizeof(WCHAR));
  return copy;
}

// An exact comparison, case included. A null name equals nothing, not even another null, so
// unnamed forms cannot match.
bool NamesEqual(LPCWSTR a, LPCWSTR b) { return a && b && std::u16string_view(a) == std::u16string_view(b); }

// Holds the spooler's forms for one scope, with sizes given in tenths. `ok` is also true for an
// empty list, and the accessors do not check their index.
struct Forms {
  FORM_INFO_1W* list = nullptr;
  DWORD count = 0;
  bool ok = false;
  explicit Forms(HANDLE printer) {
    DWORD needed = 0;
    ok = EnumSpoolerForms(printer, &list, &needed, &count) == FORMS_OK;
  }
  ~Forms() {
    if (list) GlobalFree(list);
  }
  Forms(const Forms&) = delete;
  Forms& operator=(const Forms&) = delete;
  // A form 210,000 thousandths wide gives (210,000 + 50) / 100 = 2,100 tenths.
  WORD width(DWORD i) const { return ToTenths(list[i].Size.cx); }
  WORD length(DWORD i) const { return ToTenths(list[i].Size.cy); }
};

bool ModelKnowsName(ModelHandle* model, LPCWSTR name) {
  PaperQuery query{0, 0, 0, name};
  PaperMatch match{};
  WORD error = 0;
  // The null tests come first, so the lookup runs only with both a model and a name; without
  // either the answer is false.
  BOOL found = model && name && ModelFindPaper(model, 8, PAPER_QUERY_NAME, &query, &match, &error);
  FreePaperMatch(&match);
  return found;
}

// Whether a name is one of the user paper slots' names (their stored names
// and their default names).
bool IsUserPaperName(PDEVMODEW devmode, LPVOID printerData, LPCWSTR name) {
  if (!name) return false;
  for (WORD slot = 0; slot < USER_PAPER_SLOTS; ++slot) {
    WCHAR own[USER_DEFINED_NAME_CHARS] = {};
    // The slot's default name is tried first, then the name stored in the DEVMODE, so a renamed
    // slot is recognised under both.
    if (MakeUserDefinedName(slot, own) && NamesEqual(own, name)) return true;
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE text = 0;
    if (DeviceDataGetValue(USER_PAPER_NAME_SETTING(slot), devmode, printerData, &type, &length, &text) ==
            DEVICE_DATA_OK &&
        type == SETTING_TYPE_TEXT && NamesEqual(reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(text)), name))
      return true;
  }
  return false;
}

// The entry is 0-based and the paper code 1-based: entry 8 becomes code 9. False means the name
// could not be copied; the other fields are set by then, but `name` is null and there is nothing
// to free.
bool FromForm(const Forms& forms, DWORD i, PaperDescription* resolved) {
  resolved->paperCode = static_cast<WORD>(i + 1);
  resolved->width = forms.width(i);
  resolved->length = forms.length(i);
  resolved->name = CopyName(forms.list[i].pName);
  return resolved->name != nullptr;
}

// The null name matters later: ApplyPaperFields writes no form name for it and takes DM_FORMNAME
// out of the field word.
void UserSize(WORD width, WORD length, PaperDescription* resolved) {
  *resolved = {PAPER_CODE_USER_SIZE, width, length, nullptr};
}

// The size way: a spooler form of that size (within 1 mm) that the model
// knows by name, preferring the form of the paper's code, then the form of
// its name; otherwise the size as the user's own.
bool MatchFormBySize(ModelHandle* model, PDEVMODEW devmode, LPVOID printerData, const Forms& forms,
                     const PaperDescription& paper, bool byCode, bool byName, PaperDescription* resolved) {
  // The size is compared first, so the model is searched only for forms that already fit.
  auto matches = [&](DWORD i) {
    return PaperSizeMatches(forms.width(i), forms.length(i), paper.width, paper.length) &&
           ModelKnowsName(model, forms.list[i].pName);
  };
  // The range test guards the access inside `matches`. Code 9 in a list of 120 forms tests entry
  // 8; code 0 or 121 goes on to the name.
  if (byCode && paper.paperCode >= 1 && paper.paperCode <= forms.count && matches(paper.paperCode - 1u))
    return FromForm(forms, paper.paperCode - 1u, resolved);
  // A user slot's name gives no preference among the spooler's forms; such a paper is matched by
  // size alone in the loop below.
  if (byName && paper.name && *paper.name && !IsUserPaperName(devmode, printerData, paper.name)) {
    for (DWORD i = 0; i < forms.count; ++i)
      if (NamesEqual(forms.list[i].pName, paper.name) && matches(i)) return FromForm(forms, i, resolved);
  }
  // Without a usable preference the first fitting form in the spooler's order wins.
  for (DWORD i = 0; i < forms.count; ++i)
    if (matches(i)) return FromForm(forms, i, resolved);
  // A size that no form fits is still resolved, so this function fails only when a form's name
  // cannot be copied.
  UserSize(paper.width, paper.length, resolved);
  return true;
}

// The code or name way. 1 resolved, 0 no such form (the next way is tried),
// -1 failure.
int MatchSpoolerForm(ModelHandle* model, const Forms& forms, const PaperDescription& paper, bool byName,
                     PaperDescription* resolved) {
  // The form count stands for "not found", as no valid entry has that number. An empty list
  // therefore answers 0 at once.
  DWORD candidate = forms.count;
  if (byName) {
    for (DWORD i = 0; i < forms.count && candidate == forms.count; ++i)
      if (NamesEqual(forms.list[i].pName, paper.name)) candidate = i;
  } else if (paper.paperCode >= 1 && paper.paperCode <= forms.count) {
    candidate = paper.paperCode - 1u;
  }
  if (candidate == forms.count) return 0;

  // A built-in form is taken without asking the model. The size way is stricter: there the model
  // must know the name of any form it takes.
  if ((forms.list[candidate].Flags & FORM_BUILTIN) || ModelKnowsName(model, forms.list[candidate].pName))
    return FromForm(forms, candidate, resolved) ? 1 : -1;

  // The model's paper of that size, by its name among the forms.
  PaperQuery query{0, forms.width(candidate), forms.length(candidate), nullptr};
  PaperMatch match{};
  WORD error = 0;
  if (model && ModelFindPaper(model, 8, PAPER_QUERY_SIZE, &query, &match, &error)) {
    for (DWORD i = 0; i < forms.count; ++i) {
      if (NamesEqual(forms.list[i].pName, match.name)) {
        // The match can go here because its name has done its work: the result is built from the
        // spooler's entry, not from the model's.
        FreePaperMatch(&match);
        return FromForm(forms, i, resolved) ? 1 : -1;
      }
    }
  }
  FreePaperMatch(&match);
  // Reached when the model has no paper of that size, or when that paper's name is not among the
  // forms. Once a form was found the answer is thus never 0, and a code that names a form keeps
  // the name from being tried.
  UserSize(forms.width(candidate), forms.length(candidate), resolved);
  return 1;
}

bool ReadNumber(PDEVMODEW devmode, LPVOID printerData, WORD id, LONG* value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, devmode, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return false;
  *value = ReadTypedInt(type, &slot);
  return true;
}

// As with any typed write here, the setting is read first for its type and the slot cleared before
// the new value goes in. `value` is cut to that type.
bool WriteNumber(PDEVMODEW devmode, LPVOID printerData, WORD id, LONG value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  if (DeviceDataGetValue(id, devmode, printerData, &type, &length, &slot) != DEVICE_DATA_OK) return false;
  slot = 0;
  return StoreTypedValue(type, &slot, &value) && SetSettingValue(id, devmode, printerData, -1, type, &slot);
}

// A text cut to its 64-byte field.
bool WriteName(PDEVMODEW devmode, LPVOID printerData, WORD id, LPCWSTR name) {
  // 31 characters and a terminator fill the 64 bytes. The whole zeroed field is handed over, not
  // just the text, and a null name becomes an empty one.
  WCHAR field[32] = {};
  for (size_t i = 0; name && i < 31 && name[i]; ++i) field[i] = name[i];
  SETTING_VALUE slot = reinterpret_cast<ULONG_PTR>(field);
  return SetSettingValue(id, devmode, printerData, sizeof field, SETTING_TYPE_TEXT, &slot) != FALSE;
}

// The paper fields 8, 9, 10 and 19 of the printer's default DEVMODE.
bool ResetPaperFromPrinter(PDEVMODEW devmode, LPVOID printerData, HANDLE printer) {
  LPBYTE info = GetPrinterInfo(printer, 2);
  if (!info) return false;
  auto* printerInfo = reinterpret_cast<PRINTER_INFO_2W*>(info);
  bool ok = false;
  if (printerInfo->pDevMode) {
    auto copy = std::make_unique<DevmodeCopy>();
    // The printer's DEVMODE is read through a bounded copy, like an application's in the merge.
    CopyOutsideDevmode(printerInfo->pDevMode, 0, DRIVER_DEVMODE_BYTES, copy.get());
    ok = true;
    for (WORD id : {WORD{8}, WORD{9}, WORD{10}, WORD{19}}) {
      WORD type = 0;
      DWORD length = 0;
      SETTING_VALUE slot = 0;
      // After the first failure nothing more is read or written, but settings already taken over
      // stay. The field word, setting 6, is not part of the reset.
      ok = ok && DeviceDataGetValue(id, copy->dm(), printerData, &type, &length, &slot) == DEVICE_DATA_OK &&
           SetSettingValue(id, devmode, printerData, -1, type, &slot);
    }
  }
  GlobalFree(info);
  return ok;
}

}  // namespace

BOOL ResolvePaperSelection(ModelHandle* model, PDEVMODEW devmode, LPVOID printerData, HANDLE printer,
                           const PaperDescription* paper, PaperDescription* resolved, DWORD fields) {
  if (!paper || !resolved) return FALSE;
  *resolved = PaperDescription{};
  if (!(fields & kPaperFields)) return FALSE;
  if (paper->paperCode == PAPER_CODE_USER_SIZE && paper->width && paper->length) fields = kSizeFields;

  // One size bit is enough, but both sides must be non-zero. DM_PAPERWIDTH with 2,100 by 2,970
  // goes the size way; with a length of 0 the code or name decides.
  const bool bySize = (fields & kSizeFields) && paper->width && paper->length;
  const bool byCode = (fields & DM_PAPERSIZE) != 0;
  const bool byName = (fields & DM_FORMNAME) && paper->name && *paper->name;
  Forms forms(printer);

  // The size way is final: when it applies, its answer is returned and neither the code nor the
  // name gets a turn of its own.
  if (bySize) {
    if (!forms.ok) return FALSE;
    return MatchFormBySize(model, devmode, printerData, forms, *paper, byCode, byName, resolved);
  }
  if (!forms.ok) return FALSE;
  if (byCode) {
    int found = MatchSpoolerForm(model, forms, *paper, false, resolved);
    // Only 0, no such form, lets the name be tried; a failed copy (-1) ends the search.
    if (found != 0) return found > 0;
  }
  if (byName) {
    int found = MatchSpoolerForm(model, forms, *paper, true, resolved);
    if (found != 0) return found > 0;
  }
  return FALSE;
}

BOOL ApplyPaperFields(ModelHandle* model, PDEVMODEW target, PDEVMODEW source, LPVOID printerData, HANDLE printer,
                      DWORD fields) {
  if (!source) return FALSE;
  LONG length = 0, width = 0, code = 0, custom = 0;
  WORD type = 0;
  DWORD bytes = 0;
  SETTING_VALUE name = 0;
  // Everything is read before anything is written, since without a target the results go back into
  // this same DEVMODE.
  if (!ReadNumber(source, printerData, 9, &length) || !ReadNumber(source, printerData, 10, &width) ||
      !ReadNumber(source, printerData, 8, &code) || !ReadNumber(source, printerData, 1331, &custom) ||
      DeviceDataGetValue(19, source, printerData, &type, &bytes, &name) != DEVICE_DATA_OK)
    return FALSE;
  // The name is copied out because setting 19 may be overwritten below. At most 31 characters are
  // read, so a field without a terminator does no harm.
  WCHAR formName[32] = {};
  for (size_t i = 0; name && i < 31; ++i) {
    formName[i] = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(name))[i];
    if (!formName[i]) break;
  }
  PaperDescription paper{static_cast<WORD>(code), static_cast<WORD>(width), static_cast<WORD>(length), formName};
  PaperDescription resolved{};
  if (!ResolvePaperSelection(model, source, printerData, printer, &paper, &resolved, fields)) {
    // A merge keeps the target's paper when the source's cannot be resolved. Without a target the
    // DEVMODE itself is being corrected and gets the printer's paper instead.
    if (target) return TRUE;
    return ResetPaperFromPrinter(source, printerData, printer);
  }

  PDEVMODEW into = target ? target : source;
  // Length and width are written too when the paper came by code or name, so all the fields
  // describe one paper. The writes stop at the first failure, and earlier ones stay.
  bool ok = WriteNumber(into, printerData, 9, resolved.length) && WriteNumber(into, printerData, 10, resolved.width) &&
            WriteNumber(into, printerData, 8, resolved.paperCode) &&
            (!resolved.name || WriteName(into, printerData, 19, resolved.name));
  LONG targetFields = 0;
  ok = ok && ReadNumber(into, printerData, kFields, &targetFields);
  if (ok) {
    // Of the caller's bits only code and name are passed on. With DM_PAPERSIZE and both size bits
    // given, code 9 resolved and setting 1331 at 0, only DM_PAPERSIZE is added; size bits the
    // target already had stay.
    DWORD f = static_cast<DWORD>(targetFields) | (fields & (DM_PAPERSIZE | DM_FORMNAME));
    if (custom == 1) f |= kSizeFields;
    // This comes last so that it also removes a DM_FORMNAME added just above: a user size has no
    // form name, and its length and width must count.
    if (resolved.paperCode == PAPER_CODE_USER_SIZE) f = (f & ~DWORD{DM_FORMNAME}) | kSizeFields;
    ok = WriteNumber(into, printerData, kFields, static_cast<LONG>(f));
  }
  // Reached after failed writes too, so the resolved name is released on each path that has one.
  if (resolved.name) GlobalFree(resolved.name);
  return ok;
}

BOOL ValidatePaperSelection(ModelHandle* model, HANDLE printer, PDEVMODEW devmode, LPVOID printerData) {
  LONG code = 0;
  if (!ReadNumber(devmode, printerData, 8, &code)) return FALSE;
  WORD type = 0;
  DWORD bytes = 0;
  SETTING_VALUE current = 0;
  if (DeviceDataGetValue(19, devmode, printerData, &type, &bytes, &current) != DEVICE_DATA_OK) return FALSE;

  const SHORT paperCode = static_cast<SHORT>(code);
  WCHAR userName[USER_DEFINED_NAME_CHARS] = {};
  PaperDescription user{};
  LPWSTR modelName = nullptr;
  LPCWSTR formName = nullptr;
  // User slots are asked first, so a code that belongs to one is handled by its stored name even
  // if a form has the same number.
  if (ReadUserPaperSize(devmode, printerData, &paperCode, SETTING_TYPE_SHORT, &user, userName)) {
    formName = userName;
  } else if (paperCode > 0 && IsBuiltinForm(printer, static_cast<DWORD>(paperCode))) {
    // A built-in form is resolved by its code, and the name, length and width in the DEVMODE are
    // rewritten from it.
    return ApplyPaperFields(model, nullptr, devmode, printerData, printer, DM_PAPERSIZE);
  } else {
    PaperQuery query{static_cast<WORD>(paperCode), 0, 0, nullptr};
    PaperMatch match{};
    WORD error = 0;
    if (!ModelFindPaper(model, 8, PAPER_QUERY_CODE, &query, &match, &error)) {
      FreePaperMatch(&match);
      // A code that is no user slot, no built-in form and no paper of the model fails, and the
      // DEVMODE is left unchanged.
      return FALSE;
    }
    modelName = match.name;
    // The name now belongs to `modelName`, which is freed at the end; clearing the match leaves a
    // single owner.
    match.name = nullptr;
    formName = modelName;
  }
  // The name must be written first, because ApplyPaperFields reads setting 19 back from this
  // DEVMODE and looks the paper up by it. If that finds nothing, the paper fields of the printer's
  // default DEVMODE take over.
  BOOL ok = WriteName(devmode, printerData, 19, formName) &&
            ApplyPaperFields(model, nullptr, devmode, printerData, printer, DM_FORMNAME);
  if (modelName) GlobalFree(modelName);
  return ok;
}
