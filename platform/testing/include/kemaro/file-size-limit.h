// A full disk as a writer sees it, for one scope: no file the process writes
// may grow past a size. A write past it fails with EFBIG instead of raising
// SIGXFSZ (which would end the process, or which libFuzzer takes for a fault
// of its target).
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

namespace kemaro::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = std::min(old_.rlim_max, bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { Lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // The disk has room again (before the scope ends).
  void Lift() {
    if (lifted_) return;
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
    lifted_ = true;
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_ = SIG_DFL;
  bool lifted_ = false;
};

}  // namespace kemaro::testing
