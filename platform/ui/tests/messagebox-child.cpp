// A second process for the message box tests: shows one box per argument
// (flags in hex, a colon, the text) and prints each answer on a line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    size_t colon = arg.find(':');
    UINT flags = static_cast<UINT>(std::strtoul(arg.substr(0, colon).c_str(), nullptr, 16));
    std::string text = colon == std::string::npos ? std::string() : arg.substr(colon + 1);
    std::printf("%d\n", MessageBoxA(nullptr, text.c_str(), "Child", flags));
  }
  return 0;
}
