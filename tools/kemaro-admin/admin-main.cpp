// kemaro-admin [--root DIR] COMMAND [ARGUMENTS]
//
// The data root is --root, else $KEMARO_ROOT, else ~/.local/share/kemaro.
// Errors are one line on stderr and exit status 1 (2 for a wrong command
// line).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "admin.h"
#include "kemaro/platform.h"

namespace {

using namespace kemaro::admin;

// One row of the command table. The name must match the command word exactly, and run reports
// failure by throwing AdminError, since it returns nothing.
struct Command {
  const char* name;
  void (*run)(const Arguments&);
  const char* usage;
};

// Both the dispatch in main() and the help text read this table, so a new command needs only a row
// here. The rows are printed in this order.
const Command kCommands[] = {
    {"add-printer", add_printer,
     "add-printer NAME --port PORT (--driver DRIVER | --driver DRIVER --model FILE.DDD [--files DIR] [--file F]...)\n"
     "              [--comment TEXT] [--location TEXT] [--default]"},
    {"add-sample-printer", add_sample_printer, "add-sample-printer [--files DIR]   (installs or repairs the built-in sample printer)"},
    {"delete-printer", delete_printer, "delete-printer NAME"},
    {"list-printers", list_printers, "list-printers"},
    {"add-driver", add_driver,
     "add-driver NAME --driver-file F --config-file F --data-file F [--help-file F] [--file F]..."},
    {"list-drivers", list_drivers, "list-drivers"},
    {"add-port", add_tcp_port, "add-port NAME --host HOST [--port-number N] [--snmp-community TEXT] [--snmp]"},
    {"add-local-port", add_local_port, "add-local-port NAME   (a file path such as c:\\out\\job.prn, NUL:)"},
    {"delete-port", delete_port, "delete-port NAME"},
    {"list-ports", list_ports, "list-ports"},
    {"list-forms", list_forms, "list-forms"},
    {"show-data", show_data, "show-data PRINTER [VALUE] [--key KEY]"},
    {"set-data", set_data,
     "set-data PRINTER VALUE (--dword N | --string TEXT | --binary HEX | --multi-string TEXT...) [--key KEY]"},
    {"delete-data", delete_data, "delete-data PRINTER VALUE [--key KEY]"},
    {"list-jobs", list_jobs, "list-jobs [PRINTER]"},
};

void usage(std::FILE* out) {
  std::fprintf(out, "usage: kemaro-admin [--root DIR] COMMAND [ARGUMENTS]\ncommands:\n");
  for (const auto& command : kCommands) std::fprintf(out, "  %s\n", command.usage);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::multimap<std::string, std::string> options;
  std::string root;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A bare "help" counts only as the first word, so a printer may be called help. An option's
    // value never gets here, because the code below has already consumed it.
    if (arg == "--help" || arg == "-h" || (positional.empty() && arg == "help")) {
      usage(stdout);
      return 0;
    }
    // A lone "--" and words with a single dash are positional arguments.
    if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
      std::string name = arg.substr(2);
      std::string value;
      // Only the first '=' splits, so --comment=a=b gives the option comment the value "a=b".
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      } else if (!is_flag(name)) {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "kemaro-admin: --%s needs a value\n", name.c_str());
          return 2;
        }
        // The next word is the value whatever it looks like, even when it begins with "--".
        value = argv[++i];
      }
      // --root may stand before or after the command, and the last one wins. It is kept out of the
      // options that the command sees.
      if (name == "root") {
        root = value;
      } else {
        // The multimap keeps repeated options such as --file in the order they were given.
        options.emplace(name, value);
      }
      continue;
    }
    positional.push_back(arg);
  }
  if (positional.empty()) {
    usage(stderr);
    return 2;
  }
  if (!root.empty()) {
    // Child processes (a driver's start command) share the root.
    setenv("KEMARO_ROOT", root.c_str(), 1);
    // This has to happen before the command runs, so that everything the command opens lies under
    // the chosen root.
    kemaro::platform::set_data_root(root);
  }
  std::string name = positional.front();
  positional.erase(positional.begin());
  for (const auto& command : kCommands) {
    if (name != command.name) continue;
    try {
      // Moving inside the loop is fine because this path does not come round again: a return or
      // the handler ends main().
      command.run(Arguments(std::move(positional), std::move(options)));
      return 0;
    } catch (const AdminError& error) {
      std::fprintf(stderr, "kemaro-admin: %s: %s\n", name.c_str(), error.what());
      return 1;
    }
  }
  std::fprintf(stderr, "kemaro-admin: unknown command \"%s\" (kemaro-admin --help lists them)\n", name.c_str());
  return 2;
}
