// libFuzzer target: the conflict checker over a damaged model database: the
// input replaces the installed model database of the sample printer; over
// the defaults built from it, a share of the model's features is checked
// with its current value in each mode of the checker, as the user interface
// checks a sheet it opens, and the automatic actions of its rules are
// applied.
#include <cstddef>
#include <cstdint>
#include <set>

#include "fuzz-printer.h"
#include "kemaro/drvcore/conflict-checker.h"
#include "kemaro/drvcore/default-settings.h"

using namespace drvcore_fuzz;

namespace {

SamplePrinter* printer;

// The keys of a share of the model's feature records: of the first 64 of
// each kind, those whose number falls in the input's share
// (kemaro::fuzzing::input_share). Reading a record decodes its names, so reading all of them
// at every input cost more than the checks.
std::set<WORD> FeatureKeys(ModelHandle* model, unsigned share, unsigned parts) {
  std::set<WORD> keys;
  for (WORD kind : {WORD{DDD_KIND_FEATURE}, WORD{DDD_KIND_FEATURE_OPTION}}) {
    WORD n = DddCountEntries(model->model, kind);
    for (WORD i = 1; i <= n && i <= 64; ++i) {
      if (i % parts != share) continue;
      DddRecord* record = nullptr;
      if (DddReadRecord(FALSE, model->model, model->partner, kind, i, &record) != DDD_OK) continue;
      keys.insert(record->key);
      DddFreeRecord(record, -1);
    }
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  printer = new SamplePrinter();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteWindowsFile(printer->dataFile(), {data, size});
  ModelHandle* model = OpenModelFiles(printer->dataFile());
  if (!model) return 0;
  Settings s;
  InitDefaultSettings(model, s.dm(), s.pd(), printer->name());
  ConflictContext context{model->model, model->partner, s.dm(), s.pd()};
  // A quarter of the features are checked at each input; each check reads
  // the feature's rules and options again.
  for (WORD key : FeatureKeys(model, kemaro::fuzzing::input_share(data, size, 4), 4)) {
    for (WORD mode : {WORD{CONFLICT_MODE_CHECK}, WORD{CONFLICT_MODE_CURRENT_FIRST}, WORD{CONFLICT_MODE_VERIFY},
                      WORD{CONFLICT_MODE_BUILTIN}}) {
      ConflictList list{};
      LPWORD conflicting = nullptr;
      CheckConflicts(mode, printer->handle(), model, &context, nullptr, key, 0, nullptr, &list, &conflicting, 0);
      if (conflicting) GlobalFree(conflicting);
      ClearConflictList(&list);
    }
    ConflictList list{};
    CheckConflicts(CONFLICT_MODE_CHECK, printer->handle(), model, &context, nullptr, key, 0, nullptr, &list, nullptr,
                   1);
    ClearConflictList(&list);
  }
  ConflictIdSet changed{};
  ApplyAllConstraintActions(&context, &changed);
  FreeConflictSet(&changed);
  ModelClose(model);
  return 0;
}
