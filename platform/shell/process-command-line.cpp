// Command lines split into arguments by Windows' rules, as CommandLineToArgvW
// and the C runtime of a started program split them:
//   - the program name (the first argument) ends at the first white space,
//     or, when it starts with a quote, at the next quote; backslashes in it
//     are plain characters;
//   - in every later argument, 2n backslashes before a quote give n
//     backslashes and the quote opens or closes a quoted part; 2n+1 give n
//     backslashes and a literal quote; backslashes before anything else are
//     plain; inside a quoted part, two quotes give one literal quote.
#include "shell/process-command-line.h"

#include <cstring>

#include "win/base.h"
#include "win/modules.h"
#include "win/process.h"

namespace kemaro::platform {

namespace {
bool is_space(char16_t c) { return c == u' ' || c == u'\t'; }
}  // namespace

std::vector<std::u16string> split_command_line(std::u16string_view line) {
  std::vector<std::u16string> args;
  size_t i = 0;
  const size_t n = line.size();
  // The program name.
  {
    std::u16string name;
    if (i < n && line[i] == u'"') {
      ++i;
      while (i < n && line[i] != u'"') name += line[i++];
      if (i < n) ++i;
    } else {
      while (i < n && !is_space(line[i])) name += line[i++];
    }
    args.push_back(std::move(name));
  }
  while (true) {
    while (i < n && is_space(line[i])) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    while (i < n && (quoted || !is_space(line[i]))) {
      if (line[i] == u'\\') {
        size_t slashes = 0;
        while (i < n && line[i] == u'\\') {
          ++slashes;
          ++i;
        }
        if (i < n && line[i] == u'"') {
          arg.append(slashes / 2, u'\\');
          if (slashes % 2) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(slashes, u'\\');
        }
        continue;
      }
      if (line[i] == u'"') {
        if (quoted && i + 1 < n && line[i + 1] == u'"') {
          arg += u'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace kemaro::platform

using kemaro::platform::split_command_line;

LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs) {
  if (!pNumArgs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> args;
  if (!lpCmdLine || !*lpCmdLine) {
    // An empty line gives the path of the running program, as on Windows.
    WCHAR self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    args.emplace_back(reinterpret_cast<const char16_t*>(self), length);
  } else {
    args = split_command_line(reinterpret_cast<const char16_t*>(lpCmdLine));
  }
  // One block for LocalFree: the pointer array, then the strings.
  size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
  for (const auto& a : args) bytes += (a.size() + 1) * sizeof(WCHAR);
  auto* block = static_cast<LPWSTR*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* text = reinterpret_cast<WCHAR*>(block + args.size() + 1);
  for (size_t k = 0; k < args.size(); ++k) {
    block[k] = text;
    std::memcpy(text, args[k].data(), args[k].size() * sizeof(WCHAR));
    text += args[k].size();
    *text++ = 0;
  }
  block[args.size()] = nullptr;
  *pNumArgs = static_cast<int>(args.size());
  return block;
}
