// Devices played from the device directory of the data root, for tests and
// for trying the tools without a printer: $KEMARO_ROOT/usb/<name>/device.ini
// describes one device (docs/usb.md); what is written to its pipe is
// recorded beside it.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "kemaro/platform.h"
#include "usb/usb-devices.h"
#include "win/errors.h"

namespace fs = std::filesystem;

namespace kemaro::platform::usb {
namespace {

// Text made of blanks alone is emptied by the first loop, and substr(0) then returns the empty
// string.
std::string trim(std::string text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

using Settings = std::map<std::string, std::string>;

// key=value lines; ';' or '#' start a comment line, [sections] are ignored.
Settings read_settings(const fs::path& file) {
  // A file that cannot be opened yields no lines and so an empty map, which leaves every setting
  // at its fallback.
  Settings settings;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    // Only the first '=' splits the line, so a value may contain more of them. A ';' inside a
    // value is kept too, as device ids need it.
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Keys are lowered, so lookups must use lower-case names; values keep their case. When a key
    // is repeated, the last line wins.
    settings[lower(trim(line.substr(0, eq)))] = trim(line.substr(eq + 1));
  }
  return settings;
}

// The fallback stands in for a missing key only; a key with nothing after '=' returns the empty
// text.
std::string text_of(const Settings& settings, const std::string& key, std::string fallback = {}) {
  auto found = settings.find(key);
  return found == settings.end() ? fallback : found->second;
}

// Unlike text_of, an empty value also gives the fallback, and so does one with anything left after
// the digits: "12ms" is not read as 12. In base 16 an 0x prefix is accepted.
long number_of(const Settings& settings, const std::string& key, long fallback, int base = 10) {
  auto found = settings.find(key);
  if (found == settings.end() || found->second.empty()) return fallback;
  char* end = nullptr;
  long value = std::strtol(found->second.c_str(), &end, base);
  return end && *end == '\0' ? value : fallback;
}

// Waits `ms` milliseconds (forever when negative); false when cancelled first.
bool pause_unless_cancelled(int cancel_fd, int ms) {
  // With no descriptor to watch, poll serves as a plain sleep; a negative time returns false at
  // once, since nothing could end the wait.
  if (cancel_fd < 0) {
    if (ms > 0) poll(nullptr, 0, ms);
    return ms >= 0;
  }
  pollfd fd{cancel_fd, POLLIN, 0};
  for (;;) {
    int count = poll(&fd, 1, ms);
    // A signal interrupting poll is not a cancellation, so the wait is started again.
    if (count < 0 && errno == EINTR) continue;
    // Zero means the time ran out with nothing to read; a readable descriptor means the caller
    // gave up.
    return count == 0;
  }
}

// The stream is opened and closed on each call, so the bytes have left its buffer when this
// returns and earlier records are kept.
void append(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  out << bytes;
}

// Holds its own copy of the settings and its own write count, so the call numbers in stall_write,
// fail_write and short_write start afresh with each opened connection.
class DirectoryConnection : public Connection {
 public:
  DirectoryConnection(fs::path dir, Settings settings) : dir_(std::move(dir)), settings_(std::move(settings)) {}

  DWORD open_pipe(int) override {
    return number_of(settings_, "fail_pipe", 0) ? static_cast<DWORD>(ERROR_FILE_NOT_FOUND) : 0u;
  }

  IoResult device_id(int, std::span<BYTE> out) override {
    if (number_of(settings_, "fail_device_id", 0)) return {ERROR_GEN_FAILURE, 0};
    std::string id = text_of(settings_, "device_id");
    // By default the length counts its own two bytes: an id of 300 characters gives 302, sent as
    // 01 2E. device_id_length overrides the announced number alone; the id itself is sent
    // unchanged.
    long length = number_of(settings_, "device_id_length", static_cast<long>(id.size() + 2));
    std::string reply;
    reply += static_cast<char>((length >> 8) & 0xFF);
    reply += static_cast<char>(length & 0xFF);
    reply += id;
    // A reply longer than the caller's buffer is cut to fit, and the count returned is what was
    // copied.
    size_t count = std::min(reply.size(), out.size());
    std::copy_n(reply.begin(), count, out.begin());
    return {0, count};
  }

  IoResult vendor_set(int, BYTE request, WORD value, std::span<const BYTE> data, int) override {
    if (number_of(settings_, "fail_vendor", 0)) return {ERROR_GEN_FAILURE, 0};
    char head[16];
    // One log line per command: request 0x10, value 2 and the data "A" become "10 0002 41".
    std::snprintf(head, sizeof head, "%02x %04x ", request, value);
    std::string line = head;
    for (BYTE b : data) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", b);
      line += hex;
    }
    append(dir_ / "vendor.log", line + "\n");
    // The three extra bytes stand for the request byte and the two value bytes that precede the
    // data in the caller's command.
    return {0, data.size() + 3};
  }

  IoResult write_pipe(int, std::span<const BYTE> data, int cancel_fd) override {
    // Counted from 1, so the fallback 0 in the comparisons below matches no call. Stalled,
    // cancelled and failed writes use up a number too.
    long call = ++writes_;
    if (number_of(settings_, "stall_write", 0) == call) {
      // Written before the wait begins, so whoever watches for this file knows the write is in
      // progress and can cancel it.
      append(dir_ / "stalled", std::to_string(call) + "\n");
      pause_unless_cancelled(cancel_fd, -1);
      return {ERROR_OPERATION_ABORTED, 0};
    }
    if (long delay = number_of(settings_, "write_delay_ms", 0); delay > 0) {
      // A write cancelled during the delay returns before anything is recorded.
      if (!pause_unless_cancelled(cancel_fd, static_cast<int>(delay))) return {ERROR_OPERATION_ABORTED, 0};
    }
    if (number_of(settings_, "fail_write", 0) == call) return {ERROR_GEN_FAILURE, 0};
    // A short write takes half, rounded down: 5 bytes become 2. pipe.bin gets the bytes taken,
    // while writes.log notes the size asked for.
    size_t taken = number_of(settings_, "short_write", 0) == call ? data.size() / 2 : data.size();
    append(dir_ / "pipe.bin", std::string(reinterpret_cast<const char*>(data.data()), taken));
    append(dir_ / "writes.log", std::to_string(data.size()) + "\n");
    return {0, taken};
  }

 private:
  fs::path dir_;
  Settings settings_;
  long writes_ = 0;
};

// Turns the settings into the description once, at construction. Later edits to device.ini show
// only in devices listed afresh, though open still checks that the file exists.
class DirectoryDevice : public Device {
 public:
  DirectoryDevice(fs::path dir, Settings settings) : dir_(std::move(dir)), settings_(std::move(settings)) {
    info_.vid = static_cast<uint16_t>(number_of(settings_, "vid", 0, 16));
    info_.pid = static_cast<uint16_t>(number_of(settings_, "pid", 0, 16));
    info_.instance = text_of(settings_, "serial");
    if (info_.instance.empty()) {
      // No serial number: Windows makes the instance id from the port.
      char made[32];
      // Hashing the directory's name gives the same id at every listing, for as long as the
      // directory is not renamed.
      std::snprintf(made, sizeof made, "5&%08x&0&1",
                    stable_hash(dir_.filename().string()));
      info_.instance = made;
    }
    // Keeps a missing key apart from an empty value, as the description requires; text_of would
    // merge the two.
    auto property = [this](const char* key) -> std::optional<std::string> {
      auto found = settings_.find(key);
      if (found == settings_.end()) return std::nullopt;
      return found->second;
    };
    info_.description = property("description");
    info_.location = property("location");
    info_.service = property("service");
    // Only a missing key gets the default; "service=" stays an empty text.
    if (!info_.service) info_.service = "usbprint";
    info_.interface_count = static_cast<int>(std::max(1L, number_of(settings_, "interfaces", 1)));
    // Without the key, interface 0 is the printer; an empty value means no printer interface.
    // Items that are not whole numbers from 0 to 255 are dropped: "1, x, 300" leaves just 1.
    std::stringstream printers(text_of(settings_, "printer_interfaces", "0"));
    std::string item;
    while (std::getline(printers, item, ',')) {
      item = trim(item);
      if (item.empty()) continue;
      char* end = nullptr;
      long number = std::strtol(item.c_str(), &end, 10);
      if (end && *end == '\0' && number >= 0 && number < 256) info_.printer_interfaces.push_back(static_cast<int>(number));
    }
    info_.fail_detail = number_of(settings_, "fail_detail", 0) != 0;
  }

  const DeviceDescription& description() const override { return info_; }

  // error is written only on the failing paths, so it has meaning only when the result is null.
  std::unique_ptr<Connection> open(DWORD& error) override {
    if (!fs::exists(dir_ / "device.ini")) {
      error = ERROR_FILE_NOT_FOUND;  // unplugged since it was listed
      return nullptr;
    }
    if (number_of(settings_, "fail_open", 0)) {
      error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    return std::make_unique<DirectoryConnection>(dir_, settings_);
  }

 private:
  fs::path dir_;
  Settings settings_;
  DeviceDescription info_;
};

}  // namespace

DeviceList directory_devices() {
  DeviceList devices;
  std::error_code ec;
  fs::path root = data_root() / "usb";
  std::vector<fs::path> dirs;
  // The error code overloads keep a missing usb directory from throwing; the loop then ends at
  // once and the list is empty.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory() && fs::exists(it->path() / "device.ini")) dirs.push_back(it->path());
  }
  // Directory iteration has no defined order, so sorting is what makes the listing order stable.
  std::sort(dirs.begin(), dirs.end());
  for (const auto& dir : dirs) devices.push_back(std::make_shared<DirectoryDevice>(dir, read_settings(dir / "device.ini")));
  return devices;
}

}  // namespace kemaro::platform::usb
