// What the base tests share: a fixture that puts every override back, and
// a scoped environment variable.
#pragma once

#include <gtest/gtest.h>


#include "kemaro/base-config.h"
#include "kemaro/platform.h"
#include "kemaro/testing.h"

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
using kemaro::testing::ScopedEnv;
