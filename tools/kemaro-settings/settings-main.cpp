// kemaro-settings [OPTIONS] [PRINTER]
//
// Opens a printer's Printing Preferences (or, with --printer, its device
// properties) the way a user does: through the spooler, which shows the
// driver's property sheet. On a desktop (DISPLAY set, a terminal) the sheet
// is a window a person uses; headless, or with --set and --screenshot, the
// tool itself works the sheet: it finds each setting's control by its label,
// picks the value in it as a person would, and presses OK, so what is stored
// is what the user interface stores. docs/kemaro-settings.md describes it.
#include <windows.h>

#include <win/commctrl.h>
#include <win/controls.h>
#include <win/prsht.h>
#include <win/spooler.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/utf.h"
#include "kemaro/platform.h"
#include "kemaro/ui-driver.h"
#include "print-settings.h"
#include "sample-printer.h"

namespace fs = std::filesystem;
namespace kp = kemaro::platform;

namespace {

constexpr char kUsage[] =
    "usage: kemaro-settings [OPTIONS] [PRINTER]\n"
    "Opens the printer's Printing Preferences (default: the sample printer).\n"
    "  --printer             the printer's device properties instead\n"
    "  -s, --set NAME=VALUE  choose VALUE for the setting NAME in the sheet, then OK\n"
    "                        (the names of kemaro-print: paper, orientation, ... or the printer's own)\n"
    "  --screenshot FILE     save a PNG of each page (FILE, or FILE-1.png, FILE-2.png, ... for several)\n"
    "  --root DIR            the data root (default: $KEMARO_ROOT, ~/.local/share/kemaro)\n";

int Fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "kemaro-settings: %s\n", message.c_str());
  return status;
}

std::string Utf8(const std::u16string& text) { return kp::to_utf8(text); }

std::u16string Lower(std::u16string text) {
  for (auto& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// A label's text as the user reads it: without the access key marker and
// the colour after the name.
std::u16string LabelText(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  std::u16string out;
  for (const WCHAR* c = text; *c; ++c)
    if (*c != u'&') out += *c;
  while (!out.empty() && (out.back() == u':' || out.back() == u' ')) out.pop_back();
  return out;
}

std::u16string ClassOf(HWND window) {
  WCHAR name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// One setting to choose in the sheet.
struct Choice {
  std::string name;   // as given
  std::string value;  // as given
  std::u16string feature;  // the model's name of the setting: its label on the page
  std::u16string option;   // the option's name as the model writes it
  bool done = false;
  std::string error;
};

bool IsGroupBox(HWND window) {
  return Lower(ClassOf(window)) == u"button" && (GetWindowLongW(window, GWL_STYLE) & 0xF) == BS_GROUPBOX;
}

// The control a label names on a page: the combo box or list box after a
// label whose text is the setting's name, or the group box of that name
// whose buttons are the choices.
HWND ControlOfLabel(HWND page, const std::u16string& feature) {
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (Lower(LabelText(child)) != Lower(feature)) continue;
    if (IsGroupBox(child)) return child;
    if (Lower(ClassOf(child)) != u"static") continue;
    for (HWND next = GetWindow(child, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT)) {
      std::u16string cls = Lower(ClassOf(next));
      if (cls == u"combobox" || cls == u"listbox") return next;
      if (cls != u"static") break;
    }
  }
  return nullptr;
}

// A page's list of further settings: a list box of "name<tab>value" lines.
// The line of the setting is chosen (as a click on it does), so that the
// box below the list, labelled with the setting's name, edits it.
bool ChooseListedSetting(HWND page, const std::u16string& feature) {
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (Lower(ClassOf(child)) != u"listbox" || !(GetWindowLongW(child, GWL_STYLE) & LBS_USETABSTOPS)) continue;
    const LRESULT count = SendMessageW(child, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR text[512] = {};
      if (SendMessageW(child, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= 512) continue;
      SendMessageW(child, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      std::u16string line = text;
      const size_t tab = line.find(u'\t');
      if (tab == std::u16string::npos || Lower(line.substr(0, tab)) != Lower(feature)) continue;
      SendMessageW(child, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), LBN_SELCHANGE), reinterpret_cast<LPARAM>(child));
      kp::pump_until_idle();
      return true;
    }
  }
  return false;
}

// A choice among the buttons of a group box: the button is clicked.
bool PickButton(HWND group, const std::u16string& option, std::string& error) {
  std::string offered;
  for (HWND next = GetWindow(group, GW_HWNDNEXT); next && !IsGroupBox(next); next = GetWindow(next, GW_HWNDNEXT)) {
    if (Lower(ClassOf(next)) != u"button") continue;
    std::u16string text = LabelText(next);
    offered += (offered.empty() ? "\"" : ", \"") + Utf8(text) + "\"";
    if (Lower(text) != Lower(option)) continue;
    if (!IsWindowEnabled(next) || !IsWindowVisible(next)) {
      error = "the sheet does not let \"" + Utf8(option) + "\" be chosen now";
      return false;
    }
    SendMessageW(next, BM_CLICK, 0, 0);
    if (SendMessageW(next, BM_GETCHECK, 0, 0) != BST_CHECKED) {
      error = "the printer refused it (a conflicting setting; the sheet shows why)";
      return false;
    }
    return true;
  }
  error = "the sheet does not offer \"" + Utf8(option) + "\" (it offers " + offered + ")";
  return false;
}

// Picks the option in the control as the user's choice: a list selects it
// and tells its dialog, as it does for a click in its list (a combo box
// reports the pick with CBN_SELENDOK, then the change of selection).
bool Pick(HWND page, HWND control, const std::u16string& option, std::string& error) {
  if (IsGroupBox(control)) return PickButton(control, option, error);
  bool combo = Lower(ClassOf(control)) == u"combobox";
  UINT count = combo ? CB_GETCOUNT : LB_GETCOUNT, getText = combo ? CB_GETLBTEXT : LB_GETTEXT;
  UINT setSel = combo ? CB_SETCURSEL : LB_SETCURSEL, getSel = combo ? CB_GETCURSEL : LB_GETCURSEL;
  LRESULT n = SendMessageW(control, count, 0, 0);
  LRESULT found = -1;
  std::string offered;
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    SendMessageW(control, getText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    std::u16string entry = text;
    offered += (offered.empty() ? "\"" : ", \"") + Utf8(entry) + "\"";
    // A paper's entry may carry its size after the name.
    if (found < 0 && (Lower(entry) == Lower(option) || Lower(entry).rfind(Lower(option) + u" ", 0) == 0)) found = i;
  }
  if (found < 0) {
    error = "the sheet does not offer \"" + Utf8(option) + "\" (it offers " + offered + ")";
    return false;
  }
  if (!IsWindowEnabled(control)) {
    error = "the sheet does not let it be changed now";
    return false;
  }
  if (SendMessageW(control, getSel, 0, 0) == found) return true;
  SendMessageW(control, setSel, static_cast<WPARAM>(found), 0);
  if (combo)
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), CBN_SELENDOK), reinterpret_cast<LPARAM>(control));
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), combo ? CBN_SELCHANGE : LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(control));
  if (SendMessageW(control, getSel, 0, 0) != found) {
    error = "the printer refused it (a conflicting setting; the sheet shows why)";
    return false;
  }
  return true;
}

fs::path ShotPath(const fs::path& file, int page, int pages) {
  if (pages <= 1) return file;
  fs::path stem = file.parent_path() / file.stem();
  return fs::path(stem.string() + "-" + std::to_string(page + 1) + (file.has_extension() ? file.extension().string() : ".png"));
}

// What the tool does in the sheet once it is up.
struct SheetWork {
  std::vector<Choice> choices;
  fs::path screenshot;
  std::vector<fs::path> shots;
  std::string error;
  bool ran = false;

  void Run(HWND sheet) {
    ran = true;
    HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
    int pages = tabs ? static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) : 1;
    for (int i = 0; i < pages; ++i) {
      SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
      HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
      if (!page) continue;
      for (Choice& choice : choices) {
        if (choice.done || !choice.error.empty()) continue;
        HWND control = ControlOfLabel(page, choice.feature);
        if (!control && ChooseListedSetting(page, choice.feature)) control = ControlOfLabel(page, choice.feature);
        if (!control) continue;
        if (!Pick(page, control, choice.option, choice.error)) continue;
        choice.done = true;
      }
    }
    for (Choice& choice : choices)
      if (!choice.done && choice.error.empty())
        choice.error = "no page of the sheet shows \"" + Utf8(choice.feature) + "\"";
    if (!screenshot.empty()) {
      for (int i = 0; i < pages; ++i) {
        SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
        // The page just shown is painted whole before the picture is taken.
        RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        kp::pump_until_idle();
        fs::path path = ShotPath(screenshot, i, pages);
        if (!kp::screenshot(sheet, path)) {
          error = "cannot write " + path.string();
          break;
        }
        shots.push_back(path);
      }
      SendMessageW(sheet, PSM_SETCURSEL, 0, 0);
    }
    bool failed = !error.empty();
    for (const Choice& choice : choices) failed = failed || !choice.error.empty();
    // OK stores the choices; with nothing chosen (or a choice that failed)
    // the sheet is closed without storing anything.
    HWND button = GetDlgItem(sheet, (!failed && !choices.empty()) ? IDOK : IDCANCEL);
    if (!button || !kp::click(button)) PostMessageW(sheet, WM_COMMAND, (!failed && !choices.empty()) ? IDOK : IDCANCEL, 0);
  }
};

// Stores a DEVMODE as the user's own settings of the printer (the per-user
// default, level 9), which every later job and sheet of this user starts
// from. Any user may set it; the printer's default for everybody else stays.
bool StoreDevmode(std::u16string printer, PDEVMODEW devmode, std::string& error) {
  HANDLE handle = nullptr;
  if (!OpenPrinterW(printer.data(), &handle, nullptr)) {
    error = "cannot open \"" + Utf8(printer) + "\" (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  PRINTER_INFO_9W info{devmode};
  bool ok = SetPrinterW(handle, 9, reinterpret_cast<LPBYTE>(&info), 0);
  if (!ok) error = "the settings of \"" + Utf8(printer) + "\" could not be stored (error " + std::to_string(GetLastError()) + ")";
  ClosePrinter(handle);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string printerName, root, screenshot;
  bool deviceSheet = false;
  std::vector<std::pair<std::string, std::string>> sets;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto eq = arg.find('=');
    std::string name = arg.rfind("--", 0) == 0 ? arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2) : "";
    auto value = [&](std::string& into) {
      if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        into = arg.substr(eq + 1);
        return true;
      }
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--printer") {
      deviceSheet = true;
    } else if (name == "root") {
      if (!value(root)) return Fail("--root needs a directory", 2);
    } else if (name == "screenshot") {
      if (!value(screenshot)) return Fail("--screenshot needs a file", 2);
    } else if (arg == "-s" || name == "set") {
      std::string pair;
      if (!value(pair)) return Fail(arg + " needs NAME=VALUE", 2);
      auto at = pair.find('=');
      if (at == std::string::npos || at == 0) return Fail(arg + " needs NAME=VALUE, not \"" + pair + "\"", 2);
      sets.emplace_back(pair.substr(0, at), pair.substr(at + 1));
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail("unknown option \"" + arg + "\" (kemaro-settings --help lists them)", 2);
    } else if (printerName.empty()) {
      printerName = arg;
    } else {
      return Fail("one printer only (\"" + printerName + "\" and \"" + arg + "\")", 2);
    }
  }
  if (deviceSheet && !sets.empty()) return Fail("--set changes document settings; it does not go with --printer", 2);
  if (!root.empty()) {
    setenv("KEMARO_ROOT", root.c_str(), 1);
    kp::set_data_root(root);
  }
  std::u16string printer = printerName.empty() ? std::u16string(kemaro::sample::kPrinterName) : kp::to_utf16(printerName);
  if (printer == kemaro::sample::kPrinterName) {
    auto result = kemaro::sample::EnsureSamplePrinter(kemaro::sample::ProgramDirectory());
    if (result.status == kemaro::sample::SampleStatus::Failed)
      return Fail("cannot install the sample printer: " + result.error);
  }

  SheetWork work;
  work.screenshot = screenshot;
  {
    // The names and values are checked against the printer's model first,
    // so that a wrong one is reported before any sheet opens.
    kemaro::print::PrinterSettings model;
    std::string error;
    if (!model.Open(printer, error)) return Fail(error);
    auto all = model.List();
    for (const auto& [name, value] : sets) {
      if (!model.Apply(name, value, error)) return Fail(error);
      Choice choice{name, value, {}, {}, false, {}};
      std::u16string lowered = Lower(kp::to_utf16(name));
      for (const auto& [label, info] : all) {
        if (Lower(kp::to_utf16(label)) != lowered && Lower(kp::to_utf16(info.feature)) != lowered) continue;
        choice.feature = kp::to_utf16(info.feature);
        for (const auto& option : info.choices)
          if (Lower(kp::to_utf16(option.name)) == Lower(kp::to_utf16(value))) choice.option = kp::to_utf16(option.name);
        if (choice.option.empty()) choice.option = kp::to_utf16(value);
      }
      if (choice.feature.empty()) return Fail("unknown setting \"" + name + "\"");
      work.choices.push_back(choice);
    }
  }

  HANDLE handle = nullptr;
  std::u16string writable = printer;
  if (!OpenPrinterW(writable.data(), &handle, nullptr))
    return Fail("no printer \"" + Utf8(printer) + "\"");
  bool scripted = !work.choices.empty() || !screenshot.empty();
  if (scripted) kp::on_modal_idle(u"#32770", [&work](HWND sheet) { work.Run(sheet); });

  bool stored = false;
  if (deviceSheet) {
    if (!PrinterPropertiesW(nullptr, handle)) {
      ClosePrinter(handle);
      return Fail("the printer's properties could not be shown (error " + std::to_string(GetLastError()) + ")");
    }
  } else {
    LONG size = DocumentPropertiesW(nullptr, handle, writable.data(), nullptr, nullptr, 0);
    if (size <= 0) {
      ClosePrinter(handle);
      return Fail("the printer's driver gives no settings (error " + std::to_string(GetLastError()) + ")");
    }
    std::vector<BYTE> devmode(static_cast<size_t>(size));
    LONG answer = DocumentPropertiesW(nullptr, handle, writable.data(), reinterpret_cast<PDEVMODEW>(devmode.data()),
                                      nullptr, DM_IN_PROMPT | DM_OUT_BUFFER);
    if (answer < 0) {
      ClosePrinter(handle);
      return Fail("the Printing Preferences could not be shown (error " + std::to_string(GetLastError()) + ")");
    }
    stored = answer == IDOK;
    if (stored) {
      // The driver has stored its own part (the settings extension, where
      // its host window says); the DEVMODE it hands back becomes the
      // printer's settings, as the spooler's preferences window stores it.
      std::string error;
      if (!StoreDevmode(writable, reinterpret_cast<PDEVMODEW>(devmode.data()), error)) {
        ClosePrinter(handle);
        return Fail(error);
      }
    }
  }
  ClosePrinter(handle);

  if (scripted && !work.ran) return Fail("the sheet did not open");
  for (const Choice& choice : work.choices)
    if (!choice.error.empty()) return Fail(choice.name + " \"" + choice.value + "\": " + choice.error);
  if (!work.error.empty()) return Fail(work.error);
  for (const fs::path& shot : work.shots) std::printf("saved %s\n", shot.string().c_str());
  if (!work.choices.empty()) {
    if (!stored) return Fail("the sheet was closed without storing the settings");
    std::string list;
    for (const Choice& choice : work.choices)
      list += (list.empty() ? "" : ", ") + choice.name + "=" + Utf8(choice.option);
    std::printf("stored %s for \"%s\"\n", list.c_str(), Utf8(printer).c_str());
  } else if (!scripted) {
    std::printf(deviceSheet ? "closed the properties of \"%s\"\n"
                            : (stored ? "stored the settings of \"%s\"\n" : "closed without changes: \"%s\"\n"),
                Utf8(printer).c_str());
  }
  return 0;
}
