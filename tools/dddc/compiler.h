// The state of one compilation: the text encoder, the labels records are
// referred to by, the keys handed out to records made from inline
// descriptions, and the records compiled so far.
#pragma once

#include "description-node.h"
#include "stored-strings.h"

#include <map>
#include <set>
#include <string>

namespace dddc {

// Setting value types and the extra types of the format.
enum ValueType : int {
  kNoType = -1,
  kBool = 1,
  kInt16 = 2,
  kUint16 = 3,
  kInt32 = 4,
  kUint32 = 5,
  kText = 6,
  kFloat = 7,
  kByte = 8,
  kLogFont = 9,
  kDword = 10,
  kTable = 128,
};

// The type named by a description ("uint16", "text", ...) or given as a
// number; kNoType for an unknown name.
int ValueTypeByName(const std::string& name);

class Compiler {
 public:
  Compiler(const Node& root, int codePage, bool hasPartner);

  const TextEncoder& encoder() const { return encoder_; }

  // The file versions that gate the fields of records in each file.
  void setVersions(uint32_t model, uint32_t partner) {
    modelVersion_ = model;
    partnerVersion_ = partner;
  }
  uint32_t versionOf(FileRole file) const { return file == FileRole::Model ? modelVersion_ : partnerVersion_; }
  // With an overridden file version, fields of later versions are dropped
  // instead of refused.
  void setDropGatedFields(bool drop) { dropGated_ = drop; }
  bool dropGatedFields() const { return dropGated_; }

  // "file: partner" or "file: model" (default) of a record description.
  FileRole fileOf(const Node& spec) const;

  // Adds a compiled record; keyed kinds refuse a second record with the
  // same key.
  void add(uint16_t kind, uint16_t key, FileRole file, Bytes body, const Node& where);

  // A reference to a kind 17 size pair: its key, or an inline pair
  // description ([x, y], [[x, y], [x, y]], {first:, second:}) made into a
  // record of its own. Not present: 0.
  uint16_t sizeReference(const Node& spec);
  // A new kind 17 record with these two pairs.
  uint16_t sizePair(long long x1, long long y1, long long x2, long long y2, const Node& where);
  // A reference to a kind 18 data block: its key, or an inline picture
  // (an icon in pixel art, or {hex:}) made into a record. Not present: 0.
  uint16_t pictureReference(const Node& spec);
  // The number of a constraint record (kind 7 or 8) by label or number.
  uint16_t constraintNumber(const Node& spec, uint16_t kind) const;
  // The number of a value table (kind 20) by label or number.
  uint16_t valueTableNumber(const Node& spec) const;
  // The next option number of kind 13 or 14 (options are keyed by their
  // place in their kind's index).
  uint16_t nextOptionKey(uint16_t kind);

  // Writers of the value forms of the format.
  void typedValue(ByteWriter& w, const Node& spec, int defaultType);
  void condition(ByteWriter& w, const Node& spec);
  void chainedConditions(ByteWriter& w, const Node& list);
  void conditionArray(ByteWriter& w, const Node& list);
  void valueArray(ByteWriter& w, const Node& list);
  void constraintArray(ByteWriter& w, const Node& list, uint16_t kind);
  void name(ByteWriter& w, const Node& spec);  // uint16 length + stored string

  std::vector<CompiledRecord>& records() { return records_; }

 private:
  void collectLabels(const Node& list, std::map<std::string, uint16_t>& labels);
  void collectKeys(const Node& list, std::set<uint16_t>& keys);
  uint16_t freshKey(std::set<uint16_t>& used, uint16_t& next);

  TextEncoder encoder_;
  bool hasPartner_;
  uint32_t modelVersion_ = 0;
  uint32_t partnerVersion_ = 0;
  bool dropGated_ = false;
  std::map<std::string, uint16_t> constraintLabels_;
  std::map<std::string, uint16_t> constraint8Labels_;
  std::map<std::string, uint16_t> tableLabels_;
  uint16_t constraintCount_ = 0;
  uint16_t constraint8Count_ = 0;
  uint16_t tableCount_ = 0;
  std::set<uint16_t> sizePairKeys_;
  std::set<uint16_t> dataBlockKeys_;
  uint16_t nextSizePair_ = 1;
  uint16_t nextDataBlock_ = 1;
  uint16_t nextOption13_ = 1;
  uint16_t nextOption14_ = 1;
  std::map<std::pair<uint16_t, uint16_t>, int> seenKeys_;
  std::vector<CompiledRecord> records_;
};

// The record sections of the description (description-records.cpp).
void CompileRecords(Compiler& compiler, const Node& root);

// The numbered tables of one file (description-tables.cpp).
CompiledTables CompileTables(Compiler& compiler, const Node& tables, uint32_t fileVersion);

}  // namespace dddc
