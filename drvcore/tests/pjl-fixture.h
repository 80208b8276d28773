// Test fixture of the PJL job header: a compiled test model opened as the
// driver opens it, a job's settings, and a header built into a buffer
// whose bytes beyond its capacity are guarded.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <kemaro/jobstamp.h>

#include "core-fixture.h"
#include "kemaro/drvcore/ddd-file.h"
#include "kemaro/drvcore/pjl-header.h"
#include "kemaro/base-config.h"
#include "kemaro/platform.h"

namespace pjl_testing {

// The Windows form of a Linux path (Z: is the root).
inline std::u16string WindowsPath(const std::filesystem::path& path) {
  std::u16string text = u"Z:";
  for (char c : path.string()) text.push_back(c == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(c)));
  return text;
}

// A model database with its partner file, open for the test.
class PjlModel {
 public:
  // A test model of bin/pjl-models.
  explicit PjlModel(const char* file) : PjlModel(std::filesystem::path(PJL_MODEL_DIR) / file) {}
  // Any model database, by its Linux path.
  explicit PjlModel(const std::filesystem::path& file) {
    const std::u16string path = WindowsPath(file);
    opened_ = DddOpenFiles(path.c_str(), &model_, &partner_) == DDD_OK;
  }
  ~PjlModel() {
    if (opened_) DddCloseFiles(&model_, &partner_);
  }
  PjlModel(const PjlModel&) = delete;
  PjlModel& operator=(const PjlModel&) = delete;

  bool opened() const { return opened_; }
  DddStream* model() { return &model_; }
  DddStream* partner() { return partner_.openMarker ? &partner_ : nullptr; }

 private:
  DddStream model_{};
  DddStream partner_{};
  bool opened_ = false;
};

// What a header build gave.
struct BuiltHeader {
  int result = 0;
  std::string bytes;       // the bytes written (result of them)
  bool zeroAfter = false;  // a zero byte follows them
  bool guardIntact = true; // nothing was written beyond the capacity
  DWORD bookletOffset = 0;
};

// A job: settings, printer data block and the context of the header.
class PjlJob : public drvcore_testing::Buffers {
 public:
  PjlJob() {
    context_.settings = dm();
    context_.printerData = pd();
    context_.documentName = document_.c_str();
    context_.tjclOn = 1;
  }
  JobHeaderContext& context() { return context_; }
  void SetDocument(std::u16string name) {
    document_ = std::move(name);
    context_.documentName = document_.c_str();
  }
  void SetOwnerText(const char* text) {
    context_.ownerTextOn = 1;
    strncpy(context_.ownerText, text, sizeof context_.ownerText - 1);
  }

  // Builds the header into a buffer of `capacity` bytes (-1: the bound plus
  // one).
  BuiltHeader Build(PjlModel& model, int capacity = -1) {
    if (capacity < 0) {
      const int bound = PjlHeaderLength(model.model(), model.partner());
      EXPECT_GT(bound, 0);
      capacity = bound + 1;
    }
    constexpr BYTE kGuard = 0xA5;
    std::vector<BYTE> buffer(static_cast<size_t>(capacity) + 64, kGuard);
    BuiltHeader built;
    built.result = BuildPjlHeader(model.model(), model.partner(), &context_, buffer.data(), capacity);
    if (built.result >= 0) {
      built.bytes.assign(reinterpret_cast<const char*>(buffer.data()), built.result);
      built.zeroAfter = buffer[built.result] == 0;
    }
    for (size_t i = capacity; i < buffer.size(); ++i)
      if (buffer[i] != kGuard) built.guardIntact = false;
    built.bookletOffset = context_.bookletOffset;
    return built;
  }

 private:
  std::u16string document_ = u"Report";
  JobHeaderContext context_{};
};

// The header with the date and time values replaced by placeholders, so it
// can be compared byte for byte.
inline std::string MaskDateTime(const std::string& header) {
  static const std::regex date("DATE=[0-9]{2}/[0-9]{2}/[0-9]{4}\n");
  static const std::regex time("TIME=[0-9]{2}:[0-9]{2}:[0-9]{2}\n");
  return std::regex_replace(std::regex_replace(header, date, "DATE=<date>\n"), time, "TIME=<time>\n");
}

// The lines of the header after its comment lines.
inline std::vector<std::string> TemplateLines(const std::string& header) {
  std::vector<std::string> lines;
  const size_t start = header.find("DNAME=");
  if (start == std::string::npos) return lines;
  size_t at = header.find('\n', start);
  while (at != std::string::npos && at + 1 < header.size()) {
    const size_t end = header.find('\n', at + 1);
    lines.push_back(header.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    at = end;
  }
  return lines;
}

// What jobstamp32 itself answers ("" on failure): the header must carry
// exactly that.
class JobstampAnswer {
 public:
  static std::string HostAddress() {
    JobstampAnswer library;
    auto function = library.Bind<PFN_DHGetTJCLStringOfHostAddress>("DHGetTJCLStringOfHostAddress");
    char buffer[48] = {};
    WORD length = 47;
    WORD error = 0;
    return function && function(buffer, &length, &error) ? std::string(buffer) : std::string();
  }
  static std::string OwnerFromUser(DWORD ownerType, WORD userKind, WORD clientKind) {
    JobstampAnswer library;
    auto function = library.Bind<PFN_DHGetTJCLStringOfJobOwnerStringFromUserHostName>(
        "DHGetTJCLStringOfJobOwnerStringFromUserHostName");
    char buffer[48] = {};
    WORD length = 47;
    WORD error = 0;
    return function && function(ownerType, userKind, clientKind, buffer, &length, &error) ? std::string(buffer)
                                                                                          : std::string();
  }
  static std::string OwnerFromText(DWORD ownerType, const char* text, WORD userKind, WORD clientKind) {
    JobstampAnswer library;
    auto function = library.Bind<PFN_DHGetTJCLStringOfJobOwnerFromInputA>("DHGetTJCLStringOfJobOwnerFromInputA");
    char buffer[48] = {};
    WORD length = 47;
    WORD error = 0;
    return function && function(ownerType, text, userKind, clientKind, buffer, &length, &error)
               ? std::string(buffer)
               : std::string();
  }

 private:
  JobstampAnswer() : module_(LoadLibraryW(u"jobstamp32.dll")) {}
  ~JobstampAnswer() {
    if (module_) FreeLibrary(module_);
  }
  template <typename Function>
  Function Bind(const char* name) {
    return module_ ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }
  HMODULE module_;
};

// The names the job sees: user "alice" on computer "PRINTHOST", ANSI code
// page 1252.
class PjlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kemaro::platform::set_user_name(u"alice");
    kemaro::platform::set_computer_name(u"PRINTHOST");
    kemaro::platform::set_ansi_code_page(1252);
  }
  void TearDown() override {
    kemaro::platform::reset_user_name();
    kemaro::platform::reset_computer_name();
    kemaro::platform::set_ansi_code_page(1252);
  }
};

}  // namespace pjl_testing
