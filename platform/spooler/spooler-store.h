// Where the spooler keeps its state in the registry, and small typed helpers
// over the Reg* functions. Every write under HKEY_LOCAL_MACHINE happens
// inside a RegistrySystemScope: the spooler has checked the caller's rights
// to the printer, form or driver before it gets here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win/registry.h"

namespace kemaro::platform::spooler {

// Keys under HKEY_LOCAL_MACHINE, as Windows names them.
inline constexpr std::u16string_view kPrintKey = u"SYSTEM\\CurrentControlSet\\Control\\Print";
inline constexpr std::u16string_view kPrintersKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
inline constexpr std::u16string_view kFormsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
inline constexpr std::u16string_view kDriversKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
inline constexpr std::u16string_view kTcpMonitorKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port";
inline constexpr std::u16string_view kTcpPortsKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";
inline constexpr std::u16string_view kLocalPortsKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Ports";
// Under HKEY_CURRENT_USER: the user's default printer, "Device" =
// "<printer>,winspool,<port>".
inline constexpr std::u16string_view kUserWindowsKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// The subkey of a printer that holds its plain printer data.
inline constexpr std::u16string_view kPrinterDataKey = u"PrinterDriverData";

std::u16string join_key(std::u16string_view parent, std::u16string_view child);

// An open registry key, closed when it goes.
class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(HKEY key) : key_(key) {}
  ~RegKey();
  RegKey(RegKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  HKEY get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

// Opens an existing key for reading (or for writing with `write`); the
// Windows error code on failure.
LONG open_key(HKEY root, std::u16string_view path, bool write, RegKey& out);
// Opens or creates a key (and its parents) with write access.
LONG create_key(HKEY root, std::u16string_view path, RegKey& out);

struct RegValue {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

std::optional<RegValue> read_value(HKEY key, std::u16string_view name);

// Every value of a key (all_values), then found by name without regard to
// case, as the registry finds them: a printer's or a driver's record is
// read whole at each use, a value at a time it took a transaction each.
class ValueSet {
 public:
  explicit ValueSet(HKEY key);
  const RegValue* find(std::u16string_view name) const;
  std::optional<std::u16string> string(std::u16string_view name) const;
  std::optional<DWORD> dword(std::u16string_view name) const;
  std::vector<std::u16string> multi_string(std::u16string_view name) const;

 private:
  std::vector<RegValue> values_;
  std::vector<std::u16string> folded_;  // the names, as the registry compares them
};

std::optional<std::u16string> read_string(HKEY key, std::u16string_view name);
std::optional<DWORD> read_dword(HKEY key, std::u16string_view name);
std::vector<std::u16string> read_multi_string(HKEY key, std::u16string_view name);

LONG write_value(HKEY key, std::u16string_view name, DWORD type, std::span<const BYTE> data);
LONG write_string(HKEY key, std::u16string_view name, std::u16string_view value);
LONG write_dword(HKEY key, std::u16string_view name, DWORD value);
LONG write_multi_string(HKEY key, std::u16string_view name, const std::vector<std::u16string>& values);
LONG delete_value(HKEY key, std::u16string_view name);

// Names of the subkeys, and the values, in the registry's order.
std::vector<std::u16string> subkey_names(HKEY key);
std::vector<RegValue> all_values(HKEY key);

// Deletes `name` under `parent` with every key below it.
LONG delete_tree(HKEY parent, std::u16string_view name);

// Bytes of a UTF-16 text with its terminator, as REG_SZ stores it, and the
// text of such bytes (an odd byte and a missing terminator are tolerated).
std::vector<BYTE> string_bytes(std::u16string_view text);
std::u16string bytes_string(std::span<const BYTE> bytes);
// A REG_MULTI_SZ image: each text with its terminator, then one more 0.
std::vector<BYTE> multi_string_bytes(const std::vector<std::u16string>& values);
std::vector<std::u16string> bytes_multi_string(std::span<const BYTE> bytes);

}  // namespace kemaro::platform::spooler
