// What the model database reader's tests share: the compiled test models,
// an open pair of streams, copies of a model to damage, and a look into a
// file's layout (where a kind's index and a record's body lie) so that a
// test can patch a count or an offset.
#pragma once

#include <kemaro/drvcore/ddd-records.h>
#include <kemaro/drvcore/module-paths.h>
#include <kemaro/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ddd_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline fs::path FixtureDir() { return DDD_FIXTURE_DIR; }
inline fs::path Fixture(const std::string& sub, const std::string& name) { return FixtureDir() / sub / name; }
inline fs::path Sample(const std::string& name) { return kemaro::testing::bin_dir() / name; }

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
inline std::u16string WidePath(const fs::path& p) { return Wide(p.string()); }
inline std::string Narrow(LPCWSTR text) {
  std::string s;
  for (; text && *text; ++text) s.push_back(static_cast<char>(*text));
  return s;
}

inline Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
inline uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16; }
inline void Put16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// The layout of a model database image.
inline size_t DirectoryOffset(const Bytes& b) { return 228 + Get32(b, 224); }
inline size_t KindIndexOffset(const Bytes& b, WORD kind) {
  const WORD* kinds = DddDirectoryKinds();
  for (int p = 0; p < DDD_DIRECTORY_KINDS; ++p) {
    if (kinds[p] == kind) return Get32(b, DirectoryOffset(b) + 6 + 7 * p + 3);
  }
  ADD_FAILURE() << "kind " << kind << " has no index";
  return 0;
}
// The count N of a kind's index lies at its offset + 4; entry n (1-based)
// at offset + 6 + 7 (n - 1): {selector, key, body offset}.
inline size_t IndexEntryOffset(const Bytes& b, WORD kind, WORD n) { return KindIndexOffset(b, kind) + 6 + 7 * (n - 1); }
inline size_t BodyOffset(const Bytes& b, WORD kind, WORD n) { return Get32(b, IndexEntryOffset(b, kind, n) + 3); }

// A pair of streams, opened from a path and closed at the end.
struct OpenModel {
  DddStream model{};
  DddStream partner{};
  WORD status = DDD_ERROR;
  explicit OpenModel(const fs::path& path) { status = DddOpenFiles(WidePath(path).c_str(), &model, &partner); }
  ~OpenModel() { DddCloseFiles(&model, &partner); }
  OpenModel(const OpenModel&) = delete;
  OpenModel& operator=(const OpenModel&) = delete;
};

// A record freed at the end of the scope.
template <class T = DddRecord>
struct Held {
  T* record = nullptr;
  ~Held() { DddFreeRecord(record, -1); }
  DddRecord** out() { return reinterpret_cast<DddRecord**>(&record); }
  T* operator->() const { return record; }
};

// A text of the reader freed at the end of the scope.
struct HeldText {
  LPWSTR text = nullptr;
  ~HeldText() { DddFreeBuffer(text); }
  std::string narrow() const { return Narrow(text); }
};

// Copies a compiled model (and its partner, when it has one) into the test's
// own data root, where a test may damage it.
struct ModelCopy {
  fs::path dir;
  fs::path model;
  fs::path partner;
  ModelCopy(const fs::path& source, const std::string& partnerName = "") {
    dir = kemaro::testing::test_root() / "models";
    fs::create_directories(dir);
    model = dir / source.filename();
    fs::copy_file(source, model, fs::copy_options::overwrite_existing);
    if (!partnerName.empty()) {
      partner = dir / partnerName;
      fs::copy_file(source.parent_path() / partnerName, partner, fs::copy_options::overwrite_existing);
    }
  }
};

// Every test here needs the driver directory (the bin directory of the
// tests), where the resource modules of stored strings are looked for.
class DddTest : public ::testing::Test {
 protected:
  void SetUp() override { InitModulePaths(nullptr, nullptr); }
  void TearDown() override { FreeResourceModule(); }
};

}  // namespace ddd_test
