// The paper and bin lists of the capability answers.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kemaro/drvcore/conflict-checker.h"
#include "kemaro/drvcore/device-capabilities.h"
#include "kemaro/drvcore/devdata-binding.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/module-paths.h"
#include "kemaro/drvcore/paper-forms.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/drvcore/setting-values.h"

namespace {

// Builds the paper and bin lists of a model from its options and the spooler's forms. For papers,
// BuildPaperList fills one entry per option of feature 8, and the option's code decides whether
// the entry comes from the user's paper settings or from the model's paper record. For bins,
// BuildBinList copies the options of setting 13, runs a conflict check on each and keeps those
// that pass. Both give up the whole list when one step fails, so a caller does not receive a
// partial list as a success.
constexpr UINT kUserFormText = 5174;

// Owns the block of forms for the length of one list build and frees it with GlobalFree. Copying
// is disabled because two owners would free the block twice. Test ok before relying on the list.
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
  // The 1-based number of the first form of that name, or 0.
  DWORD Named(LPCWSTR name) const {
    // A null name ends the loop at once and gives 0. The comparison is exact, including upper and
    // lower case.
    for (DWORD i = 0; name && i < count; ++i)
      if (list[i].pName && std::u16string_view(list[i].pName) == name) return i + 1;
    return 0;
  }
};

// Cuts the name to chars - 1 characters and always terminates it, so chars must be at least 1.
// With 25, at most 24 characters are kept; a null name gives an empty text.
void CopyName(WCHAR* slot, size_t chars, LPCWSTR name) {
  size_t i = 0;
  for (; name && i + 1 < chars && name[i]; ++i) slot[i] = name[i];
  slot[i] = 0;
}

// A user paper: the spooler form of the slot's name gives code and size;
// without one, the slot's own code and size.
bool UserPaperEntry(const Forms& forms, HMODULE resources, PDEVMODEW settings, LPVOID printerData, WORD code,
                    PaperEntry* entry) {
  WORD slot = UserPaperSlot(code);
  if (slot == USER_PAPER_NO_SLOT) return false;
  SHORT value = static_cast<SHORT>(code);
  WCHAR name[USER_DEFINED_NAME_CHARS] = {};
  PaperDescription paper{};
  if (!ReadUserPaperSize(settings, printerData, &value, SETTING_TYPE_SHORT, &paper, name)) return false;
  DWORD form = forms.Named(name);
  if (!form) {
    entry->paperCode = code;
    entry->width = paper.width;
    entry->length = paper.length;
    CopyName(entry->name, CAPABILITY_PAPER_NAME_CHARS, name);
    return true;
  }
  const FORM_INFO_1W& f = forms.list[form - 1];
  // The form's 1-based position in the spooler's list replaces the option's own code.
  entry->paperCode = static_cast<WORD>(form);
  // Form sizes are in thousandths of a millimetre and entries in tenths: 210000 becomes 2100 here,
  // and the name text below shows 2100 / 10 = 210.
  entry->width = static_cast<DWORD>(f.Size.cx) / 100;
  entry->length = static_cast<DWORD>(f.Size.cy) / 100;
  WCHAR format[128] = {};
  WCHAR text[256] = {};
  if (resources && LoadStringW(resources, kUserFormText, format, 128) > 0) {
    // The resource string must take a text and two ints in this order, since wsprintfW cannot
    // check its arguments.
    wsprintfW(text, format, f.pName, static_cast<int>(entry->width / 10), static_cast<int>(entry->length / 10));
    CopyName(entry->name, CAPABILITY_PAPER_NAME_CHARS, text);
  } else {
    CopyName(entry->name, CAPABILITY_PAPER_NAME_CHARS, f.pName);
  }
  return true;
}

// A paper of the model: its smallest size, the option's name, and the code
// of the built-in form of its code or of the form of its name.
bool ModelPaperEntry(const Forms& forms, HANDLE printer, ModelHandle* model, const void* value, LPCWSTR name,
                     PaperEntry* entry) {
  WORD kind = 0, error = 0;
  DddRecord* record = ModelGetLinkedRecord(model, 8, value, &kind, &error);
  if (!record) return false;
  const DddPair* smallest = DddPaperSize(record);
  // Size and code are copied out because smallest points into the record, which is released before
  // they are used. The null test waits until after the release so that this path releases the
  // record too.
  const DddPair size = smallest ? *smallest : DddPair{};
  WORD code = record->key;
  ModelReleaseRecord(record);
  if (!smallest) return false;
  entry->width = static_cast<DWORD>(size.x);
  entry->length = static_cast<DWORD>(size.y);
  CopyName(entry->name, CAPABILITY_PAPER_NAME_CHARS, name);
  // The code stands only if it lies within the form list and names a built-in form. Otherwise a
  // form with the option's name supplies its number, and without one the code is kept after all.
  if (code >= 1 && code <= forms.count && IsBuiltinForm(printer, code)) {
    entry->paperCode = code;
  } else {
    DWORD form = forms.Named(name);
    entry->paperCode = form ? static_cast<WORD>(form) : code;
  }
  return true;
}

}  // namespace

// Meant to be called twice: with null entries it returns the number of options, then with a buffer
// of at least that capacity it fills the entries and returns the same number. A return of 0 means
// failure, and entries before the failing one may already have been written.
DWORD BuildPaperList(HANDLE printer, ModelHandle* model, PDEVMODEW settings, LPVOID printerData,
                     PaperEntry* entries, DWORD capacity) {
  WORD listKind = 0, options = 0, error = 0;
  LPCWSTR featureName = nullptr;
  DddRecord* feature = nullptr;
  if (!ModelGetFeature(model, 8, &listKind, &options, &featureName, &feature, &error)) return 0;
  ModelReleaseRecord(feature);
  if (!entries) return options;
  if (capacity < options) return 0;

  Forms forms(printer);
  // Gives null unless InitModulePaths has been called and not yet balanced by FreeResourceModule,
  // and the list then fails.
  HMODULE resources = GetResourceModule();
  if (!forms.ok || !resources) return 0;
  for (WORD i = 1; i <= options; ++i) {
    DddOptionInfo* info = nullptr;
    const void* value = nullptr;
    LPCWSTR name = nullptr;
    WORD type = 0;
    bool ok = ModelGetOption(model, 8, i, &info, &error) && ModelOptionInfo(info, &value, &name, &type, nullptr) &&
              value;
    PaperEntry& entry = entries[i - 1];
    entry = PaperEntry{};
    if (ok) {
      WORD code = ReadTypedShort(type, value);
      ok = IsUserPaperCode(code) ? UserPaperEntry(forms, resources, settings, printerData, code, &entry)
                                 : ModelPaperEntry(forms, printer, model, value, name, &entry);
    }
    // Released after the entry is built, because value and name were obtained through info, and
    // before the test of ok so that a failed option is released as well.
    ModelReleaseOption(&info);
    if (!ok) return 0;
  }
  return options;
}

// On success the caller owns the block, which comes from GlobalAlloc. A model without usable bins
// is also a success, with a null block and a count of 0.
BOOL BuildBinList(HANDLE printer, ModelHandle* model, PDEVMODEW settings, LPVOID printerData, BinEntry** bins,
                  DWORD* count) {
  if (!bins || !count || !model) return FALSE;
  *bins = nullptr;
  *count = 0;
  struct Source {
    WORD value;
    WORD type;
    std::u16string name;
    bool marked = false;
  };
  // Collects options from 1 upwards until DDD_NOT_FOUND, the normal end. Name and value are
  // separate copies, freed on each path once their contents are in the list.
  auto readOptions = [&](WORD settingId, std::vector<Source>* list) {
    for (WORD c = 1;; ++c) {
      LPWSTR name = nullptr;
      void* value = nullptr;
      WORD type = 0, length = 0;
      WORD status = DddOptionValueCopy(model->model, model->partner, settingId, c, &name, &value, &type, &length);
      if (status == DDD_NOT_FOUND) return true;
      if (status != DDD_OK || !value) {
        DddFreeBuffer(name);
        DddFreeBuffer(value);
        return false;
      }
      list->push_back({ReadTypedShort(type, value), type, name ? std::u16string(name) : std::u16string()});
      DddFreeBuffer(name);
      DddFreeBuffer(value);
    }
  };
  std::vector<Source> sources, overrides;
  if (!readOptions(13, &sources) || !readOptions(265, &overrides)) return FALSE;
  // A source whose value also occurs under setting 265 is checked as that setting in built-in
  // mode; the others are checked as setting 13 in verify mode.
  for (Source& source : sources)
    for (const Source& other : overrides)
      if (other.value == source.value) source.marked = true;

  const ConflictContext context{model->model, model->partner, settings, printerData};
  // Points into sources, which must not grow or be reordered from here on.
  std::vector<const Source*> usable;
  for (const Source& source : sources) {
    ConflictList* list = AllocConflictList();
    if (!list) return FALSE;
    SETTING_VALUE value = source.value;
    WORD status = source.marked ? CheckConflicts(CONFLICT_MODE_BUILTIN, printer, model, &context, nullptr, 265,
                                                 source.type, &value, list, nullptr, 0)
                                : CheckConflicts(CONFLICT_MODE_VERIFY, printer, model, &context, nullptr, 13,
                                                 source.type, &value, list, nullptr, 0);
    // The kind has to be read before the list is freed. Kinds 1 and 6 drop just this bin, while a
    // failed check ends the whole call.
    bool bin = status == CONFLICT_OK && list->kind != 1 && list->kind != 6;
    FreeConflictList(list);
    if (status != CONFLICT_OK) return FALSE;
    if (bin) usable.push_back(&source);
  }
  if (usable.empty()) return TRUE;
  auto* block = static_cast<BinEntry*>(GlobalAlloc(GPTR, sizeof(BinEntry) * usable.size()));
  if (!block) return FALSE;
  for (size_t i = 0; i < usable.size(); ++i) {
    block[i].value = usable[i]->value;
    CopyName(block[i].name, 25, usable[i]->name.c_str());
  }
  *bins = block;
  *count = static_cast<DWORD>(usable.size());
  return TRUE;
}
