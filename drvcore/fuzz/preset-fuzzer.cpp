// libFuzzer target: the preset file an administrator writes beside the
// model database, read for the sample printer's model as the driver reads
// it at every printer open: the input replaces the installed preset file;
// the rules are loaded, every setting's preset value and flags asked for,
// and the rules applied over the defaults in both modes.
#include <cstddef>
#include <cstdint>

#include "fuzz-printer.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/preset-config.h"
#include "kemaro/drvcore/setting-values.h"

using namespace drvcore_fuzz;

namespace {

SamplePrinter* printer;
std::vector<WORD> ids;
Settings* defaults;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  printer = new SamplePrinter();
  ids = SettingIds();
  // The defaults of the sample model without its preset file.
  defaults = new Settings();
  WriteWindowsFile(printer->preset(), {});
  ModelHandle* model = ModelOpen(printer->handle());
  if (!model || !InitDefaultSettings(model, defaults->dm(), defaults->pd(), printer->name()))
    Fail("the sample model's defaults");
  ModelClose(model);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteWindowsFile(printer->preset(), {data, size});
  // The model's own reading of its preset file (on some inputs: see
  // RunsWholePath).
  if (ModelHandle* model = RunsWholePath(data, size) ? ModelOpen(printer->handle()) : nullptr) {
    Settings s;
    InitDefaultSettings(model, s.dm(), s.pd(), printer->name());
    ModelClose(model);
  }
  // The rules themselves, for the model name the sample's preset file uses
  // and for another.
  for (LPCWSTR modelName : {u"Vosk_Laser_Printer_4800qx", u"Other Model"}) {
    PresetRuleList* list = LoadPresetConfig(modelName, printer->preset().c_str());
    if (!list) continue;
    for (WORD id : ids) {
      WORD flags = 0;
      GetPresetFlags(id, list, &flags);
      for (WORD type : {WORD{SETTING_TYPE_BYTE}, WORD{SETTING_TYPE_SHORT}, WORD{SETTING_TYPE_LONG}}) {
        SETTING_VALUE slot = 0;
        GetPresetValue(id, list, &slot, type);
      }
    }
    for (WORD mode : {WORD{PRESET_APPLY_DEFAULTS}, WORD{PRESET_APPLY_ENFORCED}}) {
      Settings s;
      std::memcpy(s.bytes(), defaults->bytes(), FULL_SETTINGS_BUFFER_BYTES);
      std::memcpy(s.block(), defaults->block(), PRINTER_DATA_BLOCK_BYTES);
      ApplyPresetRules(list, s.dm(), s.pd(), mode);
    }
    FreePresetRules(list);
  }
  return 0;
}
