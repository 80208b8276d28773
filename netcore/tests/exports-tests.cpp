// netcore3.so exports exactly the pmc_ functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

std::set<std::string> exported_names(const std::string& library) {
  std::set<std::string> names;
  std::string command = "nm -D --defined-only '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    auto last = text.find_last_of(' ');
    std::string name = text.substr(last + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(Netcore3, ExportsExactlyItsNames) {
  auto names = exported_names(NETCORE3_PATH);
  const std::set<std::string> expected = {"pmc_create_get_data", "pmc_create_find_device_snmp",
                                          "pmc_create_data_gram_socket", "pmc_create_data_table", "pmc_log_write"};
  EXPECT_EQ(names, expected);
}

}  // namespace
