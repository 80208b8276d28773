// What the base tests share: a fixture that puts every override back, and
// a scoped environment variable.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "kemaro/base-config.h"
#include "kemaro/platform.h"

class BaseTest : public ::testing::Test {
 protected:
  void TearDown() override {
    using namespace kemaro::platform;
    reset_os_identity();
    reset_user_locale();
    reset_user_name();
    reset_computer_name();
    reset_debug_sink();
    set_tick_count_offset(0);
  }
};

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};
