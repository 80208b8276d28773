// The entry point of a program built on the classes: main() hands the
// command line after the program's name (arguments joined by blanks, those
// holding a blank in double quotes, as Windows' command line carries them)
// to wWinMain. Linked into each such program through `mfc_exe`.
#include <string>

#include "win/mfc.h"

int main(int argc, char** argv) {
  std::u16string line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    int units = MultiByteToWideChar(CP_UTF8, 0, arg.c_str(), static_cast<int>(arg.size()), nullptr, 0);
    std::u16string wide(static_cast<size_t>(units > 0 ? units : 0), u'\0');
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, arg.c_str(), static_cast<int>(arg.size()), wide.data(), units);
    if (i > 1) line += u' ';
    bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    if (quote) line += u'"';
    line += wide;
    if (quote) line += u'"';
  }
  return wWinMain(GetModuleHandleW(nullptr), nullptr, line.data(), SW_SHOWDEFAULT);
}
