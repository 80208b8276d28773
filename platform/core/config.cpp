// Process-wide answers that several areas share: the administrator test and
// the ANSI code page. Each starts from the environment and can be set by tests.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "kemaro/platform.h"

namespace kemaro::platform {
namespace {

// -1: not decided yet, taken from the environment on first use.
std::atomic<int> admin_override{-1};
std::atomic<unsigned> acp_override{0};

bool admin_from_environment() {
  if (const char* env = std::getenv("KEMARO_ADMIN"); env && *env) return std::string(env) != "0";
  return geteuid() == 0;
}

}  // namespace

bool is_administrator() {
  int value = admin_override.load();
  return value < 0 ? admin_from_environment() : value != 0;
}

void set_administrator(bool admin) { admin_override = admin ? 1 : 0; }

void reset_administrator() { admin_override = -1; }

unsigned ansi_code_page() {
  if (unsigned value = acp_override.load()) return value;
  if (const char* env = std::getenv("KEMARO_ACP"); env && *env) {
    unsigned value = static_cast<unsigned>(std::strtoul(env, nullptr, 10));
    if (value) return value;
  }
  return 1252;
}

void set_ansi_code_page(unsigned code_page) { acp_override = code_page; }

}  // namespace kemaro::platform
