// libFuzzer target: the page script reader over any text. A refusal must
// name a line of the text; a script read must count its pages right, and
// each command's canonical line must read back as the same command.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "page-script.h"

namespace {

[[noreturn]] void Broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "page script fuzzer: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 262144) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = kemaro::print::ReadPageScript(text, error);
  if (!script) {
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    unsigned long line = 0;
    if (error.rfind("line ", 0) != 0 || std::sscanf(error.c_str(), "line %lu: ", &line) != 1 || line < 1 || line > lines) {
      Broken("a refusal names no line of the text", error);
    }
    return 0;
  }
  int pages = 0;
  for (const auto& command : script->commands) {
    if (command.kind == kemaro::print::CommandKind::Page) {
      ++pages;
      continue;
    }
    const std::string line = kemaro::print::WriteCommand(command);
    // Outside a page, a drawing reads back as the page it starts and itself.
    auto again = kemaro::print::ReadPageScript("page\n" + line + "\n", error);
    if (!again) Broken("a canonical line is refused", line + " -> " + error);
    if (again->commands.size() != 2) Broken("a canonical line reads as more than one command", line);
    auto copy = again->commands[1];
    copy.line = command.line;
    if (!(copy == command)) Broken("a canonical line reads as another command", line);
  }
  if (pages != script->pages) Broken("the page count is wrong", std::to_string(pages));
  return 0;
}
