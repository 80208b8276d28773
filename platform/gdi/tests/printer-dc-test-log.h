// What the printer DC's test libraries (a rendering library and a printer
// interface DLL) share with the tests: one log file in the data root where
// each library writes a line per call it gets (the libraries are loaded and
// freed by GDI, so their memory does not last), and a settings file the
// tests write to steer their answers.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/utf.h"
#include "kemaro/platform.h"

namespace printer_dc_test {

inline std::filesystem::path log_path() { return kemaro::platform::data_root() / "printer-dc-test.log"; }
inline std::filesystem::path settings_path() { return kemaro::platform::data_root() / "printer-dc-test.ini"; }

// Appends one line; a single write() with O_APPEND keeps lines of several
// threads whole.
inline void record(const std::string& line) {
  int fd = ::open(log_path().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  std::string text = line + '\n';
  ssize_t ignored = ::write(fd, text.data(), text.size());
  (void)ignored;
  ::close(fd);
}

inline std::vector<std::string> read_log() {
  std::ifstream in(log_path());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline void clear_log() { std::filesystem::remove(log_path()); }

// key=value lines.
inline std::map<std::string, std::string> read_settings() {
  std::map<std::string, std::string> settings;
  std::ifstream in(settings_path());
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    if (eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return settings;
}

inline std::string setting(const std::string& key, const std::string& fallback = "") {
  auto settings = read_settings();
  auto it = settings.find(key);
  return it == settings.end() ? fallback : it->second;
}

inline void write_settings(const std::map<std::string, std::string>& settings) {
  std::ofstream out(settings_path(), std::ios::trunc);
  for (const auto& [key, value] : settings) out << key << '=' << value << '\n';
}

inline std::string narrow(const char16_t* text) {
  return text ? kemaro::platform::to_utf8(kemaro::platform::wide_view(text)) : std::string("(null)");
}

}  // namespace printer_dc_test
