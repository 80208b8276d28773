// The option type check of a model open, kept by the files it was made on.
// Every model open checks every feature's options (a walk of the whole
// database), and a printer's model is opened again for nearly every call
// the driver answers; the files rarely change. A verdict is kept with a
// copy of both files and given again only for byte-equal files, and only
// when the check read no name from a module (such a name depends on a file
// not compared here).
#include "ddd-internal.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>
#include <span>
#include <vector>

namespace {

// Enough for the models of the printers one machine has; each entry holds
// its two files (some tens of kilobytes).
constexpr size_t kKeptVerdicts = 4;

struct Verdict {
  std::vector<BYTE> model;
  std::vector<BYTE> partner;
  WORD status;
};

struct Verdicts {
  std::mutex lock;
  std::list<Verdict> kept;  // most recently used first
};

// An object of the library, not of the heap: the libraries that hold it
// are loaded and unloaded again by their hosts, and the copies go with
// each unload.
Verdicts& verdicts() {
  static Verdicts v;
  return v;
}

std::atomic<DWORD> g_checksRun{0};

// The loaded bytes of a stream; none for one that is not open.
std::span<const BYTE> ImageOf(const DddStream* stream) {
  if (!ddd::IsOpen(stream)) return {};
  return {stream->image, stream->imageSize};
}

bool Same(const std::vector<BYTE>& kept, const DddStream* stream) {
  const std::span<const BYTE> image = ImageOf(stream);
  return std::equal(kept.begin(), kept.end(), image.begin(), image.end());
}

}  // namespace

DWORD ddd::OptionTypeChecksRun() { return g_checksRun.load(); }

WORD DddCheckOptionTypesKept(DddStream* model, DddStream* partner) {
  if (!ddd::IsOpen(model)) return DddCheckOptionTypes(model, partner);
  Verdicts& v = verdicts();
  {
    std::lock_guard guard(v.lock);
    for (auto it = v.kept.begin(); it != v.kept.end(); ++it) {
      if (Same(it->model, model) && Same(it->partner, partner)) {
        v.kept.splice(v.kept.begin(), v.kept, it);
        return it->status;
      }
    }
  }
  const DWORD lookupsBefore = ddd::ModuleStringLookups();
  const WORD status = DddCheckOptionTypes(model, partner);
  ++g_checksRun;
  if (ddd::ModuleStringLookups() != lookupsBefore) return status;
  const std::span<const BYTE> modelBytes = ImageOf(model), partnerBytes = ImageOf(partner);
  Verdict verdict{{modelBytes.begin(), modelBytes.end()}, {partnerBytes.begin(), partnerBytes.end()}, status};
  std::lock_guard guard(v.lock);
  v.kept.push_front(std::move(verdict));
  if (v.kept.size() > kKeptVerdicts) v.kept.pop_back();
  return status;
}
