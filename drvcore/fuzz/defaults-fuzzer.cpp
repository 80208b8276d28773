// libFuzzer target: the defaults built over a damaged model database, as
// every printer of a model builds them when it is opened: the input replaces
// the installed model database of the sample printer (its partner file
// stays the sample's); the model is opened, the defaults built
// into a settings buffer and a printer data block, and a share of the
// settings' defaults read on their own and their values checked in both
// check modes.
#include <cstddef>
#include <cstdint>

#include "fuzz-printer.h"
#include "kemaro/drvcore/default-settings.h"

using namespace drvcore_fuzz;

namespace {

SamplePrinter* printer;
std::vector<WORD> ids;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  printer = new SamplePrinter();
  ids = SettingIds();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteWindowsFile(printer->dataFile(), {data, size});
  ModelHandle* model = OpenModelFiles(printer->dataFile());
  if (!model) return 0;
  Settings s;
  InitDefaultSettings(model, s.dm(), s.pd(), printer->name());
  // A sixteenth of the settings are read and checked on their own at each
  // input, each setting's check finding its feature's records again (with
  // an eighth these checks were half of an input); the defaults above cover
  // them all.
  constexpr unsigned kParts = 16;
  const unsigned share = kemaro::fuzzing::input_share(data, size, kParts);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i % kParts != share) continue;
    const WORD id = ids[i];
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE value = 0;
    if (GetSettingDefault(model, id, &type, &length, &value) == SETTING_DEFAULT_OK) FreeSettingDefault(id, &value, type);
    CheckSettingValue(model, id, s.dm(), s.pd(), 2);
    CheckSettingValue(model, id, s.dm(), s.pd(), 16);
  }
  ModelClose(model);
  return 0;
}
