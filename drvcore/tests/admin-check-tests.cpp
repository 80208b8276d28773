// The administrator test: only an enabled Administrators group counts.
#include <gtest/gtest.h>

#include "kemaro/drvcore/admin-check.h"
#include "kemaro/platform.h"

namespace {

TEST(IsUserAdmin, EnabledGroupOnly) {
  kemaro::platform::set_administrator(true);
  EXPECT_TRUE(IsUserAdmin());
  // A user who is not elevated has the group for deny only.
  kemaro::platform::set_administrator(false);
  EXPECT_FALSE(IsUserAdmin());
  kemaro::platform::reset_administrator();
}

}  // namespace
