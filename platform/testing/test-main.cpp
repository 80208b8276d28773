#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kemaro/platform.h"
#include "kemaro/testing.h"

namespace kemaro::testing {
namespace {

std::filesystem::path current_root;

// Gives each test a data root of its own and removes it afterwards (kept
// when KEMARO_KEEP_TEST_ROOT is set, to look at after a failure).
class FreshRoot : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kemaro-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    current_root = pattern;
    setenv("KEMARO_ROOT", pattern.c_str(), 1);
    kemaro::platform::set_data_root(current_root);
    kemaro::platform::reset_administrator();
    kemaro::platform::set_ansi_code_page(0);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (!std::getenv("KEMARO_KEEP_TEST_ROOT")) {
      std::error_code ec;
      std::filesystem::remove_all(current_root, ec);
    }
  }
};

}  // namespace

std::filesystem::path test_root() { return current_root; }

}  // namespace kemaro::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new kemaro::testing::FreshRoot);
  return RUN_ALL_TESTS();
}
