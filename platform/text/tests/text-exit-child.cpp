// The second process of the exit test: a thread that converts text while
// the process exits, stopped only by an exit handler registered before the
// process's first conversion (the display thread is stopped this way).
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {
std::atomic<bool> stopping{false};
std::atomic<bool> converting{false};
std::thread* worker = nullptr;
}  // namespace

int main() {
  std::atexit([] {
    stopping = true;
    worker->join();
  });
  worker = new std::thread([] {
    const char text[] = "abc";
    WCHAR out[8];
    // Code pages in turn, so that every call looks its page up again.
    const UINT pages[] = {1252, 932, 936, 949};
    for (unsigned i = 0; !stopping; ++i) {
      MultiByteToWideChar(pages[i % 4], 0, text, -1, out, 8);
      converting = true;
    }
  });
  while (!converting) std::this_thread::yield();
  return 0;
}
