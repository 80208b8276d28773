// Settings by name (see print-settings.h).
#include "print-settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include <kemaro/drvcore/devdata-binding.h>
#include <kemaro/drvcore/devmode-convert.h>
#include <kemaro/drvcore/model-handle.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/drvcore/paper-forms.h>
#include <kemaro/drvcore/setting-groups.h>
#include <kemaro/drvcore/setting-ids.h>
#include <kemaro/drvcore/setting-values.h>
#include <kemaro/drvcore/settings-buffers.h>

#include "core/utf.h"
#include "win/spooler.h"

namespace kemaro::print {

// Finds a printer's settings by name and writes chosen values into a DEVMODE held in memory. The
// constructor binds the settings library, Open then gets the printer, its model and a starting
// DEVMODE, and Apply changes that buffer one setting at a time. Lookup turns a setting id into its
// name and choices from the model; List and Apply both build on it. Apply and Value work on the
// same two buffers, devmode_ and printerData_, which are empty until Open has filled them.
const NamedSetting kNamedSettings[] = {
    {"paper", kSettingPaperSize},     {"orientation", kSettingOrientation}, {"copies", kSettingCopies},
    {"duplex", kSettingDuplex},       {"nup", kSettingPagesPerSheet},       {"color-mode", kSettingColorMode},
    {"source", kSettingDefaultSource}, {"resolution", 14},                   {"color", 15},
    {"collate", 18},                  {"paper-type", 24},                   {"output-tray", 266},
    {"page-order", kSettingPageOrder}, {"staple", 320},                      {"layout", kSettingLayoutKind},
};
// The count is taken here because the header declares the array without a length, so sizeof would
// not work on it elsewhere.
const size_t kNamedSettingCount = sizeof kNamedSettings / sizeof kNamedSettings[0];

namespace {

std::string Lower(std::string text) {
  // Works byte by byte, so this is no Unicode case folding. The lambda takes unsigned char because
  // std::tolower is undefined for negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Utf8(const char16_t* text) { return text ? kemaro::platform::to_utf8(text) : std::string(); }

// A setting a document carries lies in the DEVMODE: the public fields
// (ids 1-25) and the driver's private part.
bool InDevmode(WORD id) {
  for (DWORD group = 0; group < SETTING_GROUP_COUNT; ++group) {
    WORD place = 0xFFFF;
    // Place 0 stands for the DEVMODE; groups kept elsewhere are passed over. Within a group, an id
    // of 0 ends the list.
    if (!GetSettingGroupPlace(group, &place) || place != 0) continue;
    for (DWORD i = 0;; ++i) {
      WORD member = GetSettingGroupId(group, i);
      if (!member) break;
      if (member == id) return true;
    }
  }
  return false;
}

// The option's number, read in its own width and sign.
long long OptionNumber(const DddOptionInfo* info, WORD type) {
  // Starts at zero so that a value shorter than eight bytes leaves the upper ones clear. The bytes
  // FF FF give -1 as SETTING_TYPE_SHORT, but 65535 for a type that is not read as signed.
  unsigned long long raw = 0;
  const size_t length = std::min<size_t>(info->value.length, sizeof raw);
  if (info->value.value) std::memcpy(&raw, info->value.value, length);
  if (type == SETTING_TYPE_SHORT && length >= 2) return static_cast<int16_t>(raw & 0xFFFF);
  if ((type == SETTING_TYPE_LONG || type == SETTING_TYPE_INT) && length >= 4) return static_cast<int32_t>(raw & 0xFFFFFFFF);
  // Eight bytes are left out because shifting a 64-bit number by 64 is undefined.
  if (length < 8 && length > 0) raw &= (1ull << (length * 8)) - 1;
  return static_cast<long long>(raw);
}

std::string ChoiceList(const SettingInfo& info) {
  // For a range the first two choices are the limits, not options: values 1 and 999 read "a number
  // from 1 to 999".
  if (info.range && info.choices.size() >= 2) {
    return "a number from " + std::to_string(info.choices[0].value) + " to " + std::to_string(info.choices[1].value);
  }
  std::string list;
  for (const auto& choice : info.choices) list += (list.empty() ? "" : ", ") + ("\"" + choice.name + "\"");
  return list;
}

}  // namespace

PrinterSettings::PrinterSettings() {
  // The driver core reads and writes settings through kemarodm, found by
  // the driver strings of this program, in the program's directory.
  HMODULE self = GetModuleHandleW(nullptr);
  InitModulePaths(self, nullptr);
  // A constructor has no way to return a failure, so the result is kept for Open to report and for
  // the destructor to know whether there is a binding to release.
  bound_ = LoadDeviceDataModule(self) != FALSE;
}

PrinterSettings::~PrinterSettings() {
  // Undone in the reverse order of opening, since the model was opened on the printer handle. Each
  // step is guarded because Open may have stopped halfway.
  if (model_) ModelClose(model_);
  if (printer_) ClosePrinter(printer_);
  if (bound_) ReleaseDeviceDataModule();
  FreeResourceModule();
}

bool PrinterSettings::Open(const std::u16string& printer, std::string& error) {
  if (!bound_) {
    error = "the driver's settings library kemarodm cannot be loaded";
    return false;
  }
  // A copy, because the spooler calls below take a writable string.
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &printer_, nullptr)) {
    error = "no printer \"" + Utf8(printer.c_str()) + "\"";
    printer_ = nullptr;
    return false;
  }
  model_ = ModelOpen(printer_);
  if (!model_) {
    error = "the model database of \"" + Utf8(printer.c_str()) + "\" cannot be read (is its driver this package's?)";
    return false;
  }
  devmode_.assign(FULL_SETTINGS_BUFFER_BYTES, 0);
  printerData_.assign(PRINTER_DATA_BLOCK_BYTES, 0);
  // The user's own settings of the printer, as an application asks the
  // driver for them (what the Printing Preferences stored); the driver's
  // defaults when the driver gives none.
  LONG need = DocumentPropertiesW(nullptr, printer_, name.data(), nullptr, nullptr, 0);
  // The first call, without an output buffer, only asks for the size. A DEVMODE larger than
  // devmode_ is never fetched, as it would run past the end; the driver's defaults are used
  // instead.
  if (need > 0 && static_cast<size_t>(need) <= devmode_.size() &&
      DocumentPropertiesW(nullptr, printer_, name.data(), reinterpret_cast<PDEVMODEW>(devmode_.data()), nullptr,
                          DM_OUT_BUFFER) == IDOK)
    return true;
  // The failed call may have left part of a DEVMODE behind, so the defaults start from a cleared
  // buffer.
  std::fill(devmode_.begin(), devmode_.end(), 0);
  DWORD size = DRIVER_DEVMODE_BYTES;
  if (ConvertDevmode(name.c_str(), nullptr, reinterpret_cast<PDEVMODEW>(devmode_.data()), &size, CDM_DRIVER_DEFAULT) <
      CONVERT_DEVMODE_CONVERTED) {
    error = "the driver gave no default settings for \"" + Utf8(printer.c_str()) + "\"";
    return false;
  }
  return true;
}

// Fails when no model is open, the model lacks the feature, an option cannot be read, or the
// setting is text. On failure info may be partly filled, so callers use it only after true.
bool PrinterSettings::Lookup(WORD id, SettingInfo& info) {
  WORD listKind = 0, count = 0, error = 0;
  LPCWSTR name = nullptr;
  DddRecord* feature = nullptr;
  if (!model_ || !ModelGetFeature(model_, id, &listKind, &count, &name, &feature, &error)) return false;
  info = SettingInfo{};
  info.id = id;
  info.feature = Utf8(name);
  info.range = listKind == 4;
  ModelReleaseRecord(feature);
  // The model numbers options from 1. Each one is released on every way out of the loop body,
  // which an added return must also do.
  for (WORD c = 1; c <= count; ++c) {
    DddOptionInfo* option = nullptr;
    const void* value = nullptr;
    LPCWSTR optionName = nullptr;
    WORD type = 0;
    if (!ModelGetOption(model_, id, c, &option, &error) || !ModelOptionInfo(option, &value, &optionName, &type, nullptr)) {
      ModelReleaseOption(&option);
      return false;
    }
    // Text settings are not set from the command line.
    if (type == SETTING_TYPE_TEXT || type == SETTING_TYPE_LOGFONT || !value) {
      ModelReleaseOption(&option);
      return false;
    }
    info.type = type;
    // An option's text may carry a description after its last carriage
    // return; its name is what the sheet's entry shows, the part before.
    std::string shown = Utf8(optionName);
    if (const size_t cr = shown.rfind('\r'); cr != std::string::npos) shown.resize(cr);
    info.choices.push_back({shown, OptionNumber(option, type)});
    ModelReleaseOption(&option);
  }
  // A feature without options counts as not found, so a successful lookup has at least one choice.
  return !info.choices.empty();
}

std::vector<std::pair<std::string, SettingInfo>> PrinterSettings::List() {
  std::vector<std::pair<std::string, SettingInfo>> list;
  std::vector<WORD> named;
  for (size_t i = 0; i < kNamedSettingCount; ++i) {
    SettingInfo info;
    if (Lookup(kNamedSettings[i].id, info)) list.emplace_back(kNamedSettings[i].name, info);
    // Recorded even when the lookup failed, so that the second pass neither repeats a named
    // setting nor tries it again.
    named.push_back(kNamedSettings[i].id);
  }
  for (DWORD group = 0; group < SETTING_GROUP_COUNT; ++group) {
    WORD place = 0xFFFF;
    if (!GetSettingGroupPlace(group, &place) || place != 0) continue;
    for (DWORD i = 0;; ++i) {
      WORD id = GetSettingGroupId(group, i);
      if (!id) break;
      if (std::find(named.begin(), named.end(), id) != named.end()) continue;
      SettingInfo info;
      if (!Lookup(id, info)) continue;
      // Features several settings share (the image shifts) are named once.
      bool seen = false;
      for (const auto& [label, known] : list) seen = seen || known.feature == info.feature;
      // The first setting with a feature name keeps it. Apply searches this list by feature, so
      // that first one is also the one the name reaches.
      if (!seen) list.emplace_back(info.feature, info);
    }
  }
  return list;
}

bool PrinterSettings::Apply(const std::string& name, const std::string& value, std::string& error) {
  const std::string key = Lower(name);
  SettingInfo info;
  bool found = false;
  for (size_t i = 0; i < kNamedSettingCount && !found; ++i) {
    // Only the user's name is lowered, so the names in the table must be written in lower case to
    // match.
    if (key == kNamedSettings[i].name) {
      // A short name is final: when the model lacks it, feature names are not tried.
      if (!Lookup(kNamedSettings[i].id, info)) {
        error = "the printer has no " + name + " setting";
        return false;
      }
      found = true;
    }
  }
  std::vector<std::pair<std::string, SettingInfo>> all;
  if (!found) {
    // Reads the whole model, so it waits until the short names have failed. The list is kept
    // outside this block to name the valid settings in the error.
    all = List();
    for (const auto& [label, candidate] : all) {
      // Compares the feature, not the label, so a setting with a short name also answers to the
      // model's name for it.
      if (Lower(candidate.feature) == key) {
        info = candidate;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    std::string names;
    for (const auto& [label, candidate] : all) names += (names.empty() ? "" : ", ") + ("\"" + label + "\"");
    error = "unknown setting \"" + name + "\" (the printer's settings: " + names + ")";
    return false;
  }
  // List's second pass already keeps to the DEVMODE's groups, but short names come straight from
  // Lookup, so they are tested here.
  if (!InDevmode(info.id)) {
    error = "\"" + info.feature + "\" is a setting of the printer, not of a document";
    return false;
  }
  long long number = 0;
  bool matched = false;
  if (info.range) {
    auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), number);
    // The number must use up the whole text: "2x" parses as 2 but stops at the x and is refused.
    // With limits 1 and 999, "0" parses fully and fails the range.
    matched = status == std::errc() && end == value.data() + value.size() && info.choices.size() >= 2 &&
              number >= info.choices[0].value && number <= info.choices[1].value;
  } else {
    for (const auto& choice : info.choices) {
      if (Lower(choice.name) == Lower(value)) {
        number = choice.value;
        matched = true;
        break;
      }
    }
  }
  if (!matched) {
    error = "unknown " + name + " \"" + value + "\" (valid: " + ChoiceList(info) + ")";
    return false;
  }
  auto* devmode = reinterpret_cast<PDEVMODEW>(devmode_.data());
  // The paper check runs only after the value was written, because it works from the DEVMODE that
  // now holds the new paper.
  if (SetSettingAs(devmode, printerData_.data(), info.id, info.type, static_cast<int>(number)) != 0 ||
      // The page size follows the paper's form name: a new paper brings its
      // name, length and width along, as the settings sheet does at OK.
      (info.id == kSettingPaperSize && !ValidatePaperSelection(model_, printer_, devmode, printerData_.data()))) {
    error = "the driver did not take " + name + " \"" + value + "\"";
    return false;
  }
  return true;
}

long long PrinterSettings::Value(WORD id) {
  return GetEffectiveSetting(reinterpret_cast<PDEVMODEW>(devmode_.data()), printerData_.data(), id);
}

}  // namespace kemaro::print
