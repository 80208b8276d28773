// The model database compiler's shared pieces: the error it reports, the
// little-endian byte writer, and the compiled records and tables that the
// file layout turns into the two files.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dddc {

// A fault in the description, with where it is (1-based line and column;
// 0 when unknown).
struct DescriptionError : std::runtime_error {
  DescriptionError(int line, int column, const std::string& what)
      : std::runtime_error(what), line(line), column(column) {}
  int line;
  int column;
};

using Bytes = std::vector<uint8_t>;

// Little-endian writer.
class ByteWriter {
 public:
  void u8(unsigned value) { bytes_.push_back(static_cast<uint8_t>(value)); }
  void u16(unsigned value) {
    u8(value & 0xFF);
    u8((value >> 8) & 0xFF);
  }
  void u32(uint32_t value) {
    u16(value & 0xFFFF);
    u16(value >> 16);
  }
  void append(const Bytes& data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  void zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // Starts an item array: a uint32 byte length (patched by endArray) and the
  // uint16 count.
  size_t beginArray(size_t count) {
    size_t at = bytes_.size();
    u32(0);
    u16(static_cast<unsigned>(count));
    return at;
  }
  void endArray(size_t at) { patch32(at, static_cast<uint32_t>(bytes_.size() - at - 4)); }
  void patch32(size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      bytes_[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
  size_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }
  Bytes take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
};

// Which file a record body lies in.
enum class FileRole { Model, Partner };

// One compiled record: its kind, its key in the kind index, its body.
struct CompiledRecord {
  uint16_t kind;
  uint16_t key;
  FileRole file;
  Bytes body;
  int line;
};

// The numbered tables 0..39 of one file (table 0 is computed).
struct CompiledTables {
  std::map<int, Bytes> tables;  // table number -> its bytes (count and elements)
  bool withTable39 = false;
};

struct CompiledHeader {
  std::string fileName;
  Bytes text;         // the header's text fields in the system code page
  Bytes versionText;
  Bytes modelName;
  Bytes partnerName;  // empty: no partner
  uint32_t fileVersion = 0;
};

struct CompiledModel {
  CompiledHeader model;
  CompiledTables modelTables;
  std::optional<CompiledHeader> partner;
  CompiledTables partnerTables;
  std::vector<CompiledRecord> records;  // in index order within each kind
};

// Compiles the description file into the model; `fileVersion`, when given,
// replaces the description's file versions (fields that version does not
// have are left out). Throws DescriptionError.
CompiledModel CompileDescription(const std::string& path, std::optional<uint32_t> fileVersion = std::nullopt);

// Lays out and writes the two files into `directory`; the paths written.
std::vector<std::string> WriteModel(const CompiledModel& model, const std::string& directory);

// The layouts of the files: the bytes of the model database and partner.
Bytes LayoutModelDatabase(const CompiledModel& model);
Bytes LayoutPartner(const CompiledModel& model);

}  // namespace dddc
