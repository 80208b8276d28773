// libFuzzer target: the model database reader and every record kind, over a
// damaged model database (the partner file the sample's) or a damaged
// partner file (the model database the sample's). The first input byte
// chooses which file the rest replaces: even the model database, odd the
// partner file. Every reader is called on every table, kind, record and
// feature, as the driver's queries call them.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include <kemaro/drvcore/ddd-records.h>

#include "kemaro/fuzzing.h"
#include "../tests/ddd-read-everything.h"

namespace {

namespace fs = std::filesystem;

fs::path modelPath, partnerPath;
std::string sampleModel, samplePartner;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fs::path dir = kemaro::fuzzing::use_scratch_root() / "model";
  fs::create_directories(dir);
  // The sample colour model, and the partner files of the test models the
  // seeds come from, so that a header naming one of them finds it.
  for (const auto& entry : fs::directory_iterator(kemaro::fuzzing::bin_dir() / "fuzz-models"))
    fs::copy_file(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing);
  modelPath = dir / "VK4800QX.DDD";
  partnerPath = dir / "VK4800QX.DPF";
  sampleModel = kemaro::fuzzing::read_file(modelPath);
  samplePartner = kemaro::fuzzing::read_file(partnerPath);
  if (sampleModel.empty() || samplePartner.empty()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool partner = data[0] & 1;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  kemaro::fuzzing::write_file(partner ? partnerPath : modelPath, bytes);
  DddStream model{}, partnerStream{};
  if (DddOpenFiles(Wide(modelPath.string()).c_str(), &model, &partnerStream) == DDD_OK) {
    // A quarter of each kind's records at each input, chosen by the
    // input's bytes: reading a record decodes its names, and all of them
    // at every input cost four times the rest.
    const WORD share = static_cast<WORD>(kemaro::fuzzing::input_share(bytes.data(), bytes.size(), 4));
    ddd_exercise::ReadEverything(&model, &partnerStream,
                                 {.recordsPerKind = 32, .searchesPerKind = 4, .parts = 4, .share = share},
                                 [](WORD) {});
    DddCloseFiles(&model, &partnerStream);
  }
  kemaro::fuzzing::write_file(partner ? partnerPath : modelPath, partner ? samplePartner : sampleModel);
  return 0;
}
