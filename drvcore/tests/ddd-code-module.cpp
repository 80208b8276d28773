// A resource module that is a library with code: the strings of the
// reader's resource module 1, and a constructor that leaves a mark in the
// data root if the library is ever run rather than read.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

__attribute__((constructor)) void mark_run() {
  const char* root = std::getenv("KEMARO_ROOT");
  if (!root) return;
  std::string path = std::string(root) + "/code-module-ran";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

}  // namespace
