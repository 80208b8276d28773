// Document settings given by name, checked against the printer's own
// options: the feature and option tables of its model database, read
// through the driver core, written into a driver DEVMODE of the printer.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

struct ModelHandle;

namespace kemaro::print {

// The tool's short names of the settings a user changes most.
struct NamedSetting {
  const char* name;  // e.g. "paper"
  WORD id;           // the driver's setting id
};
extern const NamedSetting kNamedSettings[];
extern const size_t kNamedSettingCount;

// One choice of a setting as the model offers it.
struct SettingChoice {
  std::string name;  // the option's name ("A4", "Long Edge")
  long long value = 0;
};

// A setting of the printer's model that a document may change.
struct SettingInfo {
  WORD id = 0;
  std::string feature;       // the model's name of it ("Paper Size")
  bool range = false;        // a number between choices[0] and choices[1]
  WORD type = 0;             // the setting value type written
  std::vector<SettingChoice> choices;
};

// The settings of one printer. Holds the driver core's binding to kemarodm
// (the program must carry the driver strings in its resources) and the
// printer's model for its life.
class PrinterSettings {
 public:
  PrinterSettings();
  ~PrinterSettings();
  PrinterSettings(const PrinterSettings&) = delete;
  PrinterSettings& operator=(const PrinterSettings&) = delete;

  // Opens the printer's model and makes the driver's default DEVMODE of it.
  bool Open(const std::u16string& printer, std::string& error);

  // Sets the setting `name` (a short name or the model's feature name, in
  // any case) to `value` (an option's name in any case; a number for
  // ranges). On a fault one line naming the valid names or values.
  bool Apply(const std::string& name, const std::string& value, std::string& error);

  // Every setting of the model a document may change, short names first.
  std::vector<std::pair<std::string, SettingInfo>> List();

  // The DEVMODE to hand CreateDCW (1,532 bytes, room behind it).
  const DEVMODEW* Devmode() const { return reinterpret_cast<const DEVMODEW*>(devmode_.data()); }
  // The value a setting has now (the DEVMODE's), or -1.
  long long Value(WORD id);

 private:
  bool Lookup(WORD id, SettingInfo& info);

  bool bound_ = false;
  HANDLE printer_ = nullptr;
  ModelHandle* model_ = nullptr;
  std::vector<BYTE> devmode_;
  std::vector<BYTE> printerData_;
};

}  // namespace kemaro::print
