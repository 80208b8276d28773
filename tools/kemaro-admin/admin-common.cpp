// The command line, error texts and text conversion shared by the commands.
#include <unistd.h>

#include <filesystem>

#include "admin.h"
#include "core/utf.h"
#include "win/spooler.h"

namespace kemaro::admin {
namespace {

// The errors the spooler gives, in words.
struct ErrorText {
  DWORD error;
  const char* text;
};

// Searched from the top by error_text. The texts follow a prefix and a colon in the final message,
// so they are written as fragments without a capital or a full stop.
constexpr ErrorText kErrorTexts[] = {
    {ERROR_FILE_NOT_FOUND, "not found"},
    {ERROR_PATH_NOT_FOUND, "the path does not exist"},
    {ERROR_ACCESS_DENIED, "access denied (an administrator may do this: run as root or with KEMARO_ADMIN=1)"},
    {ERROR_INVALID_HANDLE, "invalid handle"},
    {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {ERROR_INVALID_DATA, "the driver refused the printer"},
    {ERROR_NOT_SUPPORTED, "not supported"},
    {ERROR_BAD_NETPATH, "the printer's address cannot be found"},
    {ERROR_FILE_EXISTS, "it exists already"},
    {ERROR_INVALID_PARAMETER, "invalid argument"},
    {ERROR_INVALID_NAME, "invalid name"},
    {ERROR_INVALID_LEVEL, "invalid level"},
    {ERROR_MOD_NOT_FOUND, "the driver's library cannot be loaded"},
    {ERROR_BUSY, "it is in use"},
    {ERROR_ALREADY_EXISTS, "it exists already"},
    {ERROR_MORE_DATA, "more data than expected"},
    {ERROR_CONNECTION_REFUSED, "the printer refused the connection"},
    {ERROR_UNKNOWN_PORT, "unknown port"},
    {ERROR_UNKNOWN_PRINTER_DRIVER, "unknown printer driver"},
    {ERROR_INVALID_PRINTER_NAME, "no such printer"},
    {ERROR_PRINTER_ALREADY_EXISTS, "the printer exists already"},
    {ERROR_INVALID_DATATYPE, "invalid data type"},
    {ERROR_INVALID_ENVIRONMENT, "invalid environment"},
    {ERROR_INVALID_FORM_NAME, "no such form"},
    {ERROR_INVALID_FORM_SIZE, "invalid form size"},
    {ERROR_PRINTER_DELETED, "the printer has been deleted"},
    {ERROR_PRINTER_DRIVER_IN_USE, "the driver is in use by a printer"},
};

}  // namespace

// `what` completes the message: asking for index 1 as \"value name\" when only one argument was
// given throws \"missing value name\". The result refers into this object, so it must not outlive
// it.
const std::string& Arguments::at(size_t index, const char* what) const {
  if (index >= positional_.size()) throw AdminError(std::string("missing ") + what);
  return positional_[index];
}

// A missing option is no error here and yields the fallback; need() is the variant that throws.
std::string Arguments::get(const std::string& option, const std::string& fallback) const {
  auto it = options_.find(option);
  return it == options_.end() ? fallback : it->second;
}

std::string Arguments::need(const std::string& option) const {
  auto it = options_.find(option);
  if (it == options_.end()) throw AdminError("missing --" + option);
  return it->second;
}

// An option may be given more than once, and this collects all its values. The result is empty
// when the option was not given.
std::vector<std::string> Arguments::all(const std::string& option) const {
  std::vector<std::string> values;
  auto [begin, end] = options_.equal_range(option);
  for (auto it = begin; it != end; ++it) values.push_back(it->second);
  return values;
}

bool is_flag(const std::string& option) { return option == "default" || option == "snmp"; }

// A code outside the table still gives a usable text, its decimal number after \"error\".
std::string error_text(DWORD error) {
  for (const auto& entry : kErrorTexts) {
    if (entry.error == error) return entry.text;
  }
  return "error " + std::to_string(error);
}

// Does not return. For the prefix \"cannot open\" and ERROR_INVALID_PRINTER_NAME the message is
// \"cannot open: no such printer\".
void fail_with(const std::string& what, DWORD error) { throw AdminError(what + ": " + error_text(error)); }

std::u16string wide(const std::string& utf8) { return kemaro::platform::to_utf16(utf8); }

// Null is accepted and gives an empty text, so callers can pass optional string fields directly.
std::string narrow(const WCHAR* text) {
  return text ? kemaro::platform::to_utf8(kemaro::platform::wide_view(text)) : std::string();
}

// Linux keeps a link to the running program at this path. The error_code form does not throw on a
// failed read; the result is then \".\", the current directory.
std::string program_directory() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace kemaro::admin
