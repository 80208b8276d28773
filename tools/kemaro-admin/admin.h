// kemaro-admin: the administration tool of the spooler. Each command is a
// function over the parsed command line; a failure throws AdminError, which
// main() prints as one line on stderr.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "win/types.h"

namespace kemaro::admin {

struct AdminError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The command line after the command's name: positional arguments and
// --options (each option may be given more than once).
class Arguments {
 public:
  Arguments(std::vector<std::string> positional, std::multimap<std::string, std::string> options)
      : positional_(std::move(positional)), options_(std::move(options)) {}

  // The n-th positional argument; AdminError naming `what` when missing.
  const std::string& at(size_t index, const char* what) const;
  size_t count() const { return positional_.size(); }
  bool has(const std::string& option) const { return options_.count(option) > 0; }
  // The option's value, or `fallback`.
  std::string get(const std::string& option, const std::string& fallback = "") const;
  // The option's value; AdminError when it is missing.
  std::string need(const std::string& option) const;
  std::vector<std::string> all(const std::string& option) const;

 private:
  std::vector<std::string> positional_;
  std::multimap<std::string, std::string> options_;
};

// Options that take no value.
bool is_flag(const std::string& option);

// An AdminError for a failed Windows call: "<what>: <Windows error text>".
[[noreturn]] void fail_with(const std::string& what, DWORD error);
std::string error_text(DWORD error);

std::u16string wide(const std::string& utf8);
std::string narrow(const WCHAR* text);

// The directory of the kemaro-admin program (where the build puts the
// driver libraries too).
std::string program_directory();

// The commands.
void add_printer(const Arguments& args);
void add_sample_printer(const Arguments& args);
void delete_printer(const Arguments& args);
void list_printers(const Arguments& args);
void add_driver(const Arguments& args);
void list_drivers(const Arguments& args);
void add_tcp_port(const Arguments& args);
void add_local_port(const Arguments& args);
void delete_port(const Arguments& args);
void list_ports(const Arguments& args);
void list_forms(const Arguments& args);
void show_data(const Arguments& args);
void set_data(const Arguments& args);
void delete_data(const Arguments& args);
void list_jobs(const Arguments& args);

}  // namespace kemaro::admin
