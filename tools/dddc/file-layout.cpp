// The two files of a compiled model: header, numbered tables, the
// directory and kind indexes (model database only), and the record bodies.
#include "dddc.h"

#include <fstream>

namespace dddc {

namespace {

constexpr size_t kHeaderSize = 224;
// The directory's kinds in their fixed order (as the reader finds them).
constexpr uint16_t kDirectoryKinds[] = {3, 4, 5, 6, 17, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23};
constexpr size_t kDirectorySize = 6 + 7 * std::size(kDirectoryKinds);
constexpr uint8_t kSelectModel = 2;
constexpr uint8_t kSelectPartner = 1;

void Field(Bytes& header, size_t offset, const Bytes& text) {
  std::copy(text.begin(), text.end(), header.begin() + offset);
}

Bytes Header(const CompiledHeader& h) {
  Bytes header(kHeaderSize, 0);
  Field(header, 0, h.text);
  Field(header, 64, h.versionText);
  // Big-endian, and the reader takes each byte as a signed value: the
  // bytes are the signed base-256 digits of the version, so that it reads
  // back the version given (0x1FF is stored as 00 00 02 FF).
  long long rest = h.fileVersion;
  for (int i = 95; i >= 92; --i) {
    long long digit = ((rest % 256) + 256) % 256;
    if (digit >= 128) {
      digit -= 256;
    }
    header[i] = static_cast<uint8_t>(digit);
    rest = (rest - digit) / 256;
  }
  Field(header, 96, h.modelName);
  Field(header, 160, h.partnerName);
  return header;
}

// Table 0 (the length L of tables 1..39), then the tables.
Bytes Tables(const CompiledTables& tables) {
  ByteWriter rest;
  for (const auto& [number, bytes] : tables.tables) {
    rest.append(bytes);
  }
  ByteWriter w;
  w.u32(static_cast<uint32_t>(rest.size()));
  w.append(rest.bytes());
  return w.take();
}

std::vector<const CompiledRecord*> RecordsOf(const CompiledModel& model, uint16_t kind) {
  std::vector<const CompiledRecord*> result;
  for (const CompiledRecord& record : model.records) {
    if (record.kind == kind) {
      result.push_back(&record);
    }
  }
  return result;
}

// Where each record's body lies in its file.
std::map<const CompiledRecord*, uint32_t> BodyOffsets(const CompiledModel& model, FileRole file, size_t start) {
  std::map<const CompiledRecord*, uint32_t> offsets;
  size_t at = start;
  for (uint16_t kind : kDirectoryKinds) {
    for (const CompiledRecord* record : RecordsOf(model, kind)) {
      if (record->file == file) {
        offsets[record] = static_cast<uint32_t>(at);
        at += record->body.size();
      }
    }
  }
  return offsets;
}

Bytes Bodies(const CompiledModel& model, FileRole file) {
  ByteWriter w;
  for (uint16_t kind : kDirectoryKinds) {
    for (const CompiledRecord* record : RecordsOf(model, kind)) {
      if (record->file == file) {
        w.append(record->body);
      }
    }
  }
  return w.take();
}

}  // namespace

Bytes LayoutModelDatabase(const CompiledModel& model) {
  Bytes header = Header(model.model);
  Bytes tables = Tables(model.modelTables);
  size_t indexStart = header.size() + tables.size() + kDirectorySize;
  // Kind indexes one after the other, then the bodies of this file.
  size_t indexesSize = 0;
  for (uint16_t kind : kDirectoryKinds) {
    indexesSize += 6 + 7 * RecordsOf(model, kind).size();
  }
  auto modelOffsets = BodyOffsets(model, FileRole::Model, indexStart + indexesSize);
  size_t partnerStart = kHeaderSize + Tables(model.partnerTables).size();
  auto partnerOffsets = BodyOffsets(model, FileRole::Partner, partnerStart);

  ByteWriter directory;
  directory.u32(0);
  directory.u16(static_cast<unsigned>(std::size(kDirectoryKinds)));
  ByteWriter indexes;
  for (uint16_t kind : kDirectoryKinds) {
    auto records = RecordsOf(model, kind);
    directory.u16(kind);
    directory.u8(0);
    directory.u32(static_cast<uint32_t>(indexStart + indexes.size()));
    indexes.u32(static_cast<uint32_t>(2 + 7 * records.size()));
    indexes.u16(static_cast<unsigned>(records.size()));
    for (const CompiledRecord* record : records) {
      bool inModel = record->file == FileRole::Model;
      indexes.u8(inModel ? kSelectModel : kSelectPartner);
      indexes.u16(record->key);
      indexes.u32(inModel ? modelOffsets.at(record) : partnerOffsets.at(record));
    }
  }
  ByteWriter file;
  file.append(header);
  file.append(tables);
  file.append(directory.bytes());
  file.append(indexes.bytes());
  file.append(Bodies(model, FileRole::Model));
  return file.take();
}

Bytes LayoutPartner(const CompiledModel& model) {
  ByteWriter file;
  file.append(Header(*model.partner));
  file.append(Tables(model.partnerTables));
  file.append(Bodies(model, FileRole::Partner));
  return file.take();
}

std::vector<std::string> WriteModel(const CompiledModel& model, const std::string& directory) {
  std::vector<std::string> written;
  auto write = [&](const std::string& name, const Bytes& bytes) {
    std::string path = directory.empty() ? name : directory + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + path);
    }
    written.push_back(path);
  };
  write(model.model.fileName, LayoutModelDatabase(model));
  if (model.partner) {
    write(model.partner->fileName, LayoutPartner(model));
  }
  return written;
}

}  // namespace dddc
