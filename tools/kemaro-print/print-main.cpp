// kemaro-print [OPTIONS] FILE...
//
// Prints page scripts, PNG and JPEG pictures, plain text and PDF files
// through a printer DC of a spooler printer (the built-in sample printer by
// default), with document settings by name, to the printer's port or to a
// file. docs/kemaro-print.md describes it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/utf.h"
#include "files/path-map.h"
#include "kemaro/platform.h"
#include "print-job.h"
#include "print-settings.h"
#include "sample-printer.h"
#include "win/registry.h"
#include "win/spooler.h"

namespace fs = std::filesystem;
using namespace kemaro::print;

namespace {

constexpr char kUsage[] =
    "usage: kemaro-print [OPTIONS] FILE...\n"
    "Prints page scripts (.kps), PNG and JPEG pictures, plain text and PDF files.\n"
    "  -p, --printer NAME    the spooler printer (default: the sample printer)\n"
    "  -o, --output FILE     write the job to FILE instead of the printer's port\n"
    "  --paper, --orientation, --copies, --duplex, --nup, --color-mode, --source,\n"
    "  --resolution, --color, --collate, --paper-type, --output-tray, --page-order,\n"
    "  --staple, --layout VALUE\n"
    "                        a document setting, checked against the printer's options\n"
    "  -s, --set NAME=VALUE  any document setting by the printer's own name (\"Paper Type=Thick Paper\")\n"
    "  --list-settings       list the printer's document settings and their values\n"
    "  --type KIND           read every FILE as script, picture, text or pdf\n"
    "  --title TEXT          the document's name (default: the first file's name)\n"
    "  --root DIR            the data root (default: $KEMARO_ROOT, ~/.local/share/kemaro)\n"
    "  -q, --quiet           no report\n";

// Prints the message and hands back the exit status, so callers can return it directly: 1 when the
// work fails, 2 for a mistake on the command line.
int Fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "kemaro-print: %s\n", message.c_str());
  return status;
}

std::string Narrow(const char16_t* text) { return text ? kemaro::platform::to_utf8(text) : std::string(); }

enum class InputKind { Script, Picture, Text, Pdf };

// Nothing for an unknown name. The command line is checked with this, which is why the forced kind
// can be dereferenced without a test later.
std::optional<InputKind> KindNamed(const std::string& name) {
  if (name == "script") return InputKind::Script;
  if (name == "picture" || name == "png" || name == "jpeg") return InputKind::Picture;
  if (name == "text") return InputKind::Text;
  if (name == "pdf") return InputKind::Pdf;
  return std::nullopt;
}

// Decides by the .kps extension first, then by PictureKindOf, then by the first bytes. Whatever is
// left counts as text, including a file too short to hold the PDF mark.
InputKind KindOf(const fs::path& file) {
  std::string extension = file.extension().string();
  // tolower is undefined for negative values, so the character goes through unsigned char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".kps") return InputKind::Script;
  if (PictureKindOf(file) != PictureKind::Unknown) return InputKind::Picture;
  std::ifstream in(file, std::ios::binary);
  char magic[5] = {};
  in.read(magic, sizeof magic);
  if (in.gcount() == 5 && std::memcmp(magic, "%PDF-", 5) == 0) return InputKind::Pdf;
  return InputKind::Text;
}

// Where the printer's jobs go, for the report: a file's Linux path, or the
// port and its address.
struct Destination {
  std::string text;
  fs::path file;  // empty when the job did not go to a file
};

// Used only for the report after the job has been finished, so failures here do not stop anything:
// they just leave a less exact text.
Destination PortDestination(const std::u16string& printer) {
  Destination where;
  HANDLE handle = nullptr;
  // OpenPrinterW takes a pointer to writable text, hence the copy.
  std::u16string name = printer;
  if (!OpenPrinterW(name.data(), &handle, nullptr)) return {"the printer's port", {}};
  DWORD needed = 0;
  // The first call has no buffer and only tells the size needed; the second one fills it.
  GetPrinterW(handle, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  std::u16string port;
  if (needed && GetPrinterW(handle, 2, buffer.data(), needed, &needed)) {
    // pPortName points into the buffer, so the name is copied out while the buffer still exists.
    port = kemaro::platform::wide_view(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pPortName);
  }
  ClosePrinter(handle);
  where.text = "port " + kemaro::platform::to_utf8(port);
  // A drive letter, colon and slash mean that the port is a file, as in C:\jobs\out.prn. A port
  // like LPT1: does not match, since its second character is not a colon.
  if (port.size() > 2 && port[1] == u':' && (port[2] == u'\\' || port[2] == u'/')) {
    if (auto file = kemaro::platform::map_windows_path(port)) {
      where.file = *file;
      where.text = file->string();
    }
    // If the path could not be mapped, the port's name stays as the text and no file is set, so
    // the report leaves out the size.
    return where;
  }
  // The standard TCP/IP port monitor keeps a key for each of its ports under the port's name. When
  // there is no such key, the text is just the name.
  std::u16string key = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\" + port;
  HKEY monitor = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &monitor) == ERROR_SUCCESS) {
    auto text = [&](const char16_t* value) {
      char16_t data[260] = {};
      // One unit is held back, so the zeroed array still ends in a zero if the stored value has no
      // terminator. A value that does not fit makes the query fail and gives an empty string.
      DWORD size = sizeof data - sizeof(char16_t), type = 0;
      if (RegQueryValueExW(monitor, value, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size) != ERROR_SUCCESS) return std::string();
      return Narrow(data);
    };
    std::string host = text(u"IPAddress");
    if (host.empty()) host = text(u"HostName");
    DWORD number = 0, size = sizeof number, type = 0;
    RegQueryValueExW(monitor, u"PortNumber", nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size);
    RegCloseKey(monitor);
    where.text += " (" + host + ":" + std::to_string(number) + ")";
  }
  return where;
}

std::string Grouped(uintmax_t number) {
  std::string digits = std::to_string(number), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes wherever the digits left are a multiple of three, except at the start: 1234567
    // gets one before the 2 and one before the 5, giving 1,234,567.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

// Works in stages: options, printer, settings, reading the inputs, one job for all of them,
// report. Everything that can be checked is checked before the job starts.
int main(int argc, char** argv) {
  std::string printerName, output, title, root, forced;
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<fs::path> files;
  bool listSettings = false, quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Fetches an option's value, either the part after = in a long option or the next argument, in
    // which case i moves on so that the loop does not take it for a file. False when there is no
    // value left.
    auto value = [&](std::string& into) {
      // Only the first = separates, so --set=Paper Type=Thick Paper passes on the whole pair.
      // Short options do not accept this form.
      if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        into = arg.substr(eq + 1);
        return true;
      }
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    // The long option's name without dashes or value: in --copies=2 the = is at 8, so six
    // characters from position 2 give copies. It is empty for short options and files.
    std::string name = arg.rfind("--", 0) == 0 ? arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2) : "";
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--list-settings") {
      listSettings = true;
    } else if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else if (arg == "-p" || name == "printer") {
      if (!value(printerName)) return Fail(arg + " needs a printer name", 2);
    } else if (arg == "-o" || name == "output") {
      if (!value(output)) return Fail(arg + " needs a file", 2);
    } else if (name == "title") {
      if (!value(title)) return Fail("--title needs a text", 2);
    } else if (name == "root") {
      if (!value(root)) return Fail("--root needs a directory", 2);
    } else if (name == "type") {
      if (!value(forced)) return Fail("--type needs script, picture, text or pdf", 2);
      if (!KindNamed(forced)) return Fail("unknown --type \"" + forced + "\" (valid: script, picture, text, pdf)", 2);
    } else if (arg == "-s" || name == "set") {
      std::string pair;
      if (!value(pair)) return Fail(arg + " needs NAME=VALUE", 2);
      auto eq = pair.find('=');
      // The pair is split at its first =, so a value may contain more of them. The name must not
      // be empty, but the value may be.
      if (eq == std::string::npos || eq == 0) return Fail(arg + " needs NAME=VALUE, not \"" + pair + "\"", 2);
      settings.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    } else if (!name.empty()) {
      bool known = false;
      // Remaining long options are looked up in the table of named settings, so an entry added
      // there is accepted without a change here. The value itself is checked later, once the
      // printer is open.
      for (size_t k = 0; k < kNamedSettingCount; ++k) known = known || name == kNamedSettings[k].name;
      if (!known) return Fail("unknown option \"" + arg + "\" (kemaro-print --help lists them)", 2);
      std::string setting;
      if (!value(setting)) return Fail(arg + " needs a value", 2);
      settings.emplace_back(name, setting);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail("unknown option \"" + arg + "\" (kemaro-print --help lists them)", 2);
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty() && !listSettings) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!root.empty()) {
    // Programs the platform starts share the root.
    setenv("KEMARO_ROOT", root.c_str(), 1);
    kemaro::platform::set_data_root(root);
  }

  std::u16string printer = printerName.empty() ? std::u16string(kemaro::sample::kPrinterName) : kemaro::platform::to_utf16(printerName);
  // Also true when the sample printer is named explicitly, so it gets installed on first use
  // either way.
  if (printer == kemaro::sample::kPrinterName) {
    auto result = kemaro::sample::EnsureSamplePrinter(kemaro::sample::ProgramDirectory());
    if (result.status == kemaro::sample::SampleStatus::Failed) return Fail("cannot install the sample printer: " + result.error);
    if (result.status == kemaro::sample::SampleStatus::Installed && !quiet) {
      std::fprintf(stderr, "kemaro-print: installed the sample printer \"%s\"; its jobs go to %s\n",
                   Narrow(kemaro::sample::kPrinterName).c_str(), kemaro::sample::PortFile().c_str());
    }
  }

  PrinterSettings printerSettings;
  std::string error;
  if (!printerSettings.Open(printer, error)) {
    if (printer == kemaro::sample::kPrinterName) error += " (kemaro-admin add-sample-printer installs it again)";
    return Fail(error);
  }
  if (listSettings) {
    for (const auto& [label, info] : printerSettings.List()) {
      // A label that is the printer's own feature name is shown in quotes; otherwise the label is
      // followed by the feature in brackets.
      std::string line = (label == info.feature ? "\"" + label + "\"" : label + " (" + info.feature + ")") + ":";
      const long long now = printerSettings.Value(info.id);
      // For a range the first two choices are its limits and the current value follows in square
      // brackets, for example 1 to 99 [1]. Other settings list their choices with a star after the
      // current one.
      if (info.range && info.choices.size() >= 2) {
        line += " " + std::to_string(info.choices[0].value) + " to " + std::to_string(info.choices[1].value) + " [" +
                std::to_string(now) + "]";
      } else {
        for (const auto& choice : info.choices) line += " \"" + choice.name + "\"" + (choice.value == now ? "*" : "");
      }
      std::printf("%s\n", line.c_str());
    }
    // With files given, the program goes on to print. The list shows the values before the command
    // line's settings, which are applied only below.
    if (files.empty()) return 0;
  }
  // Applied in the order given; the first one refused ends the program before a job exists.
  for (const auto& [name, setting] : settings) {
    if (!printerSettings.Apply(name, setting, error)) return Fail(error);
  }

  // Read every input before the job starts, so that a bad file prints
  // nothing.
  struct Input {
    fs::path file;
    InputKind kind;
    // Filled only for scripts; other kinds are read again when they are printed.
    Script script;
  };
  std::vector<Input> inputs;
  // The total for the progress messages, or -1 once an input's page count cannot be known ahead. A
  // script of 3 pages and a picture make 4; a text file turns that into -1, and later inputs leave
  // it so.
  int expected = 0;
  for (const auto& file : files) {
    if (!fs::is_regular_file(file)) return Fail(file.string() + ": no such file");
    Input input{file, forced.empty() ? KindOf(file) : *KindNamed(forced), {}};
    if (input.kind == InputKind::Script) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      auto script = ReadPageScript(text.str(), error);
      if (!script) return Fail(file.string() + ": " + error);
      input.script = std::move(*script);
      expected = expected >= 0 ? expected + input.script.pages : expected;
    } else if (input.kind == InputKind::Picture) {
      expected = expected >= 0 ? expected + 1 : expected;
    } else {
      expected = -1;  // known once printed
    }
    inputs.push_back(std::move(input));
  }

  JobRequest request;
  request.printer = printer;
  // The request holds only a pointer, so printerSettings has to outlive the call to Start.
  request.devmode = printerSettings.Devmode();
  if (!output.empty()) request.output = fs::absolute(output);
  // There is at least one file here, because a run without files has already returned.
  request.title = kemaro::platform::to_utf16(title.empty() ? files.front().filename().string() : title);
  PrintJob job;
  // Progress is shown only when stderr is a terminal, which keeps it out of logs.
  if (isatty(STDERR_FILENO) && !quiet) {
    // The total is captured by value and is final by now. Without a known positive total only the
    // page number is shown.
    job.onPage = [expected](int page) {
      if (expected > 0) std::fprintf(stderr, "kemaro-print: page %d of %d\n", page, expected);
      else std::fprintf(stderr, "kemaro-print: page %d\n", page);
    };
  }
  // All inputs share this one document, so their pages follow one another in a single job.
  if (!job.Start(request, error)) return Fail(error);
  for (const auto& input : inputs) {
    bool ok = false;
    switch (input.kind) {
      case InputKind::Script:
        // Made absolute so that the script's relative image names resolve beside the script.
        ok = PrintScript(job, input.script, fs::absolute(input.file).parent_path(), error);
        break;
      case InputKind::Picture:
        ok = PrintPictureFile(job, input.file, error);
        break;
      case InputKind::Text:
        ok = PrintTextFile(job, input.file, error);
        break;
      case InputKind::Pdf:
        ok = PrintPdfFile(job, input.file, error);
        break;
    }
    if (!ok) {
      // Aborting drops the whole document, with the pages that earlier inputs had already drawn.
      job.Abort();
      return Fail(input.file.string() + ": " + error + "; nothing was printed");
    }
  }
  // A script may contain no Page command; the job is then dropped instead of being delivered
  // empty.
  if (job.pages() == 0) {
    job.Abort();
    return Fail("the input has no pages; nothing was printed");
  }
  if (!job.Finish(error)) return Fail(error);

  // With an output file given the destination is known already; otherwise the printer is asked for
  // its port.
  Destination where = request.output.empty() ? PortDestination(printer) : Destination{request.output.string(), request.output};
  if (!quiet) {
    std::string report = "printed " + std::to_string(job.pages()) + (job.pages() == 1 ? " page" : " pages");
    std::error_code ec;
    if (!where.file.empty()) {
      // The error code form does not throw; if the size cannot be read, the report simply leaves
      // it out. Otherwise it looks like: printed 2 pages, 48,213 bytes, to out.prn.
      auto size = fs::file_size(where.file, ec);
      if (!ec) report += ", " + Grouped(size) + " bytes,";
    }
    std::printf("%s to %s\n", report.c_str(), where.text.c_str());
  }
  return 0;
}
