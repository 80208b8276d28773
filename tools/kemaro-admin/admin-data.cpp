// Printer data: show-data, set-data, delete-data. Plain printer data is the
// key "PrinterDriverData"; --key names another (e.g. DsDriver).
#include <cctype>
#include <cstdio>
#include <cstring>

#include "admin.h"
#include "win/spooler.h"

namespace kemaro::admin {
namespace {

constexpr char kPlainKey[] = "PrinterDriverData";

// Keeps a printer open for as long as the object lives. A failed open throws from the constructor,
// and the destructor does not run then, so only handles that were opened are closed.
class Printer {
 public:
  Printer(const std::string& name, DWORD access) {
    std::u16string wide_name = wide(name);
    // The caller picks the access: reading asks for PRINTER_ACCESS_USE, changing data for
    // PRINTER_ALL_ACCESS.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (!OpenPrinterW(wide_name.data(), &handle_, &defaults)) fail_with("cannot open \"" + name + "\"", GetLastError());
  }
  ~Printer() { ClosePrinter(handle_); }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

struct TypeName {
  DWORD type;
  const char* name;
};
constexpr TypeName kTypeNames[] = {
    {REG_NONE, "REG_NONE"},     {REG_SZ, "REG_SZ"},       {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"}, {REG_DWORD, "REG_DWORD"}, {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

std::string type_name(DWORD type) {
  for (const auto& entry : kTypeNames) {
    if (entry.type == type) return entry.name;
  }
  return "type " + std::to_string(type);
}

// Copies the bytes instead of casting the pointer, so the data need not be aligned. An odd last
// byte is dropped, and the text ends at the first NUL or, without one, at the end of the data.
std::string text_of(const BYTE* data, DWORD size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  if (auto end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  return narrow(text.c_str());
}

// The value as one line; binary data cut after `limit` bytes (0: all).
std::string format_value(DWORD type, const BYTE* data, DWORD size, size_t limit) {
  char number[64];
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return "\"" + text_of(data, size) + "\"";
    case REG_DWORD:
      // A REG_DWORD of any other size leaves the switch and is shown as bytes.
      if (size == 4) {
        DWORD value;
        std::memcpy(&value, data, 4);
        std::snprintf(number, sizeof number, "%u (0x%08X)", static_cast<unsigned>(value), static_cast<unsigned>(value));
        return number;
      }
      break;
    case REG_MULTI_SZ: {
      std::string out;
      const auto* text = reinterpret_cast<const WCHAR*>(data);
      size_t units = size / 2, at = 0;
      // An empty string ends the list, and so does the end of the data when the closing NUL is
      // missing. The units a, NUL, b, NUL, NUL give \"a\", \"b\".
      while (at < units && text[at]) {
        std::u16string item;
        while (at < units && text[at]) item += text[at++];
        ++at;
        out += (out.empty() ? "\"" : ", \"") + narrow(item.c_str()) + "\"";
      }
      return out;
    }
    default:
      break;
  }
  std::string hex;
  // With a limit of 32, a value of 40 bytes shows 32 of them and then \" ...\"; a value of exactly
  // 32 is shown whole.
  size_t shown = limit && size > limit ? limit : size;
  for (size_t i = 0; i < shown; ++i) {
    std::snprintf(number, sizeof number, "%s%02X", i ? " " : "", data[i]);
    hex += number;
  }
  if (shown < size) hex += " ...";
  return hex;
}

// Separators are dropped before the digits are paired, so they may stand anywhere: \"DE:AD\" and
// \"D EA D\" both give DE AD. An empty text gives no bytes.
std::vector<BYTE> parse_binary(const std::string& text) {
  std::vector<BYTE> bytes;
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else if (!std::isspace(static_cast<unsigned char>(c)) && c != ',' && c != ':') {
      throw AdminError("--binary takes hexadecimal digits, not \"" + std::string(1, c) + "\"");
    }
  }
  if (digits.size() % 2) throw AdminError("--binary needs two digits per byte");
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Adds no terminator; callers append the NULs to the text first. \"ab\" with its NUL becomes 6
// bytes.
std::vector<BYTE> wide_bytes(const std::u16string& text) {
  std::vector<BYTE> bytes(text.size() * 2);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}

}  // namespace

// With a value name it prints that one value in full; without one it lists all values of the key,
// with binary data cut after 32 bytes.
void show_data(const Arguments& args) {
  std::string name = args.at(0, "printer name");
  std::u16string key = wide(args.get("key", kPlainKey));
  Printer printer(name, PRINTER_ACCESS_USE);
  if (args.count() > 1) {
    std::u16string value = wide(args.at(1, "value name"));
    DWORD type = 0, needed = 0;
    // Called without a buffer to learn the size. ERROR_MORE_DATA then leads to the second call
    // with a buffer of that size; any other status is judged as it stands.
    DWORD status = GetPrinterDataExW(printer.get(), key.c_str(), value.c_str(), &type, nullptr, 0, &needed);
    std::vector<BYTE> data(needed);
    if (status == ERROR_MORE_DATA) {
      status = GetPrinterDataExW(printer.get(), key.c_str(), value.c_str(), &type, data.data(), needed, &needed);
    }
    if (status != ERROR_SUCCESS) fail_with("no value \"" + args.at(1, "value name") + "\"", status);
    std::printf("%s (%s, %u bytes) = %s\n", args.at(1, "value name").c_str(), type_name(type).c_str(),
                static_cast<unsigned>(needed), format_value(type, data.data(), needed, 0).c_str());
    return;
  }
  DWORD size = 0, count = 0;
  DWORD status = EnumPrinterDataExW(printer.get(), key.c_str(), nullptr, 0, &size, &count);
  if (status == ERROR_FILE_NOT_FOUND) return;  // no such key: nothing stored
  std::vector<BYTE> buffer(size);
  // A key without values can succeed on the first call; the count then decides that nothing is
  // printed.
  if (status == ERROR_MORE_DATA) {
    status = EnumPrinterDataExW(printer.get(), key.c_str(), buffer.data(), size, &size, &count);
  }
  if (status != ERROR_SUCCESS) fail_with("cannot read the printer data", status);
  // The buffer starts with an array of `count` entries whose name and data pointers lead into the
  // same buffer, so it must stay alive and unmoved during the loop.
  auto* values = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const auto& v = values[i];
    std::printf("%s (%s, %u bytes) = %s\n", narrow(v.pValueName).c_str(), type_name(v.dwType).c_str(),
                static_cast<unsigned>(v.cbData), format_value(v.dwType, v.pData, v.cbData, 32).c_str());
  }
}

// The value is built completely before the printer is opened, so a malformed one is reported
// without touching the printer. When several value options are given, the first in the order of
// these tests counts and the others are ignored.
void set_data(const Arguments& args) {
  std::string name = args.at(0, "printer name");
  std::string value_name = args.at(1, "value name");
  std::u16string key = wide(args.get("key", kPlainKey)), value = wide(value_name);
  DWORD type = 0;
  std::vector<BYTE> data;
  if (args.has("dword")) {
    char* end = nullptr;
    std::string text = args.get("dword");
    // Base 0 takes the base from the prefix: 0x10 is 16 and 010 is 8.
    unsigned long number = std::strtoul(text.c_str(), &end, 0);
    // `end` must have reached the end of the text, which refuses \"12x\".
    if (text.empty() || *end || number > 0xFFFFFFFFul) throw AdminError("--dword takes a 32-bit number");
    DWORD dword = static_cast<DWORD>(number);
    type = REG_DWORD;
    data.resize(4);
    std::memcpy(data.data(), &dword, 4);
  } else if (args.has("string")) {
    type = REG_SZ;
    // The closing NUL is stored as part of the value, as is usual for REG_SZ.
    data = wide_bytes(wide(args.get("string")) + u'\0');
  } else if (args.has("binary")) {
    type = REG_BINARY;
    data = parse_binary(args.get("binary"));
  } else if (args.has("multi-string")) {
    type = REG_MULTI_SZ;
    std::u16string list;
    // Each item gets its own NUL and the list one more: items a and b make 5 units, or 10 bytes.
    // An empty item would look like the end of the list when shown.
    for (const auto& item : args.all("multi-string")) list += wide(item) + u'\0';
    data = wide_bytes(list + u'\0');
  } else {
    throw AdminError("give the value as --dword, --string, --binary or --multi-string");
  }
  Printer printer(name, PRINTER_ALL_ACCESS);
  DWORD status = SetPrinterDataExW(printer.get(), key.c_str(), value.c_str(), type, data.data(),
                                   static_cast<DWORD>(data.size()));
  if (status != ERROR_SUCCESS) fail_with("cannot set \"" + value_name + "\"", status);
  // Shows the bytes that were sent; the value is not read back from the printer.
  std::printf("set %s = %s\n", value_name.c_str(), format_value(type, data.data(), static_cast<DWORD>(data.size()), 32).c_str());
}

// Removes one value and leaves the key's others alone. Both names are required, and any status
// other than success becomes an AdminError.
void delete_data(const Arguments& args) {
  std::string name = args.at(0, "printer name");
  std::string value_name = args.at(1, "value name");
  std::u16string key = wide(args.get("key", kPlainKey)), value = wide(value_name);
  Printer printer(name, PRINTER_ALL_ACCESS);
  DWORD status = DeletePrinterDataExW(printer.get(), key.c_str(), value.c_str());
  if (status != ERROR_SUCCESS) fail_with("cannot delete \"" + value_name + "\"", status);
  std::printf("deleted %s\n", value_name.c_str());
}

}  // namespace kemaro::admin
