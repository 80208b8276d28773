// netcore3.so exports exactly the pmc_ functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include "kemaro/exports.h"

namespace {

// Set equality fails on a missing name as well as on an extra one, so a new export has to be added
// to this list too.
TEST(Netcore3, ExportsExactlyItsNames) {
  auto names = kemaro::testing::exported_names(NETCORE3_PATH);
  const std::set<std::string> expected = {"pmc_create_get_data", "pmc_create_find_device_snmp",
                                          "pmc_create_data_gram_socket", "pmc_create_data_table", "pmc_log_write"};
  EXPECT_EQ(names, expected);
}

}  // namespace
