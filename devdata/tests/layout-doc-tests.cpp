// docs/settings-layout.md is what the generator writes from the table now:
// regenerate it (target settings-layout-md) whenever the table changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kemaro/testing.h"

namespace {

// Gives what the generator prints on standard output, or an empty string when the pipe cannot be
// opened. A failing exit status marks the test as failed, but the output read so far is still
// returned.
std::string RunGenerator() {
  const std::string command = (kemaro::testing::bin_dir() / "settings-layout-doc").string();
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  return out;
}

TEST(SettingsLayoutDocument, MatchesTheTable) {
  std::ifstream file(kemaro::testing::source_dir() / "docs" / "settings-layout.md", std::ios::binary);
  ASSERT_TRUE(file) << "docs/settings-layout.md is missing";
  std::ostringstream committed;
  committed << file.rdbuf();
  const std::string generated = RunGenerator();
  // Without this check an empty committed file would equal the empty output of a generator that
  // did not run.
  ASSERT_FALSE(generated.empty());
  EXPECT_TRUE(committed.str() == generated)
      << "docs/settings-layout.md differs from the settings table: build the target settings-layout-md";
}

TEST(SettingsLayoutDocument, ListsEveryRow) {
  const std::string generated = RunGenerator();
  // The last byte is inclusive: 298 starts at 382 and is 66 bytes long, so it ends at 447.
  for (const char* row : {"| 14 | 90-91, 96-97 |", "| 393 | 357 |", "| 298 | 382-447 |", "| 8211 | 3154 |"})
    EXPECT_NE(generated.find(row), std::string::npos) << row;
}

}  // namespace
