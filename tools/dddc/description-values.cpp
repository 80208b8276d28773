// The value forms of the description: typed values, conditions, item
// arrays, names, and references to other records.
#include "compiler.h"
#include "pixel-art.h"

#include <cctype>
#include <cstring>

namespace dddc {

namespace {

// Encodes the parts that record descriptions share: typed values, conditions, arrays, names and
// references. The Compiler constructor first gathers the labels, counts and keys of the whole
// description, and the reference methods resolve against them. A size pair or picture written in
// place becomes a record of its own through add(), and the caller gets its new key back. The other
// methods append bytes to the writer they are handed, with typedValue and ValueData doing the
// encoding that conditions rely on.
struct TypeName {
  const char* name;
  int type;
};

constexpr TypeName kTypeNames[] = {
    {"bool", kBool},   {"int16", kInt16}, {"uint16", kUint16}, {"int32", kInt32},     {"uint32", kUint32},
    {"text", kText},   {"float", kFloat}, {"byte", kByte},     {"logfont", kLogFont}, {"dword", kDword},
    {"table", kTable},
};

constexpr uint16_t kSizePairKind = 17;
constexpr uint16_t kDataBlockKind = 18;

// Kinds whose records are found by key (a key may appear once); the others
// are found by number.
bool IsKeyedKind(uint16_t kind) {
  return kind != 7 && kind != 8 && kind != 20 && kind != 13 && kind != 14;
}

// Looks at the first character only. It decides whether a text that matched no label is tried as a
// number or reported as an unknown label.
bool IsNumberText(const std::string& text) {
  return !text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-');
}

long long NumberOfType(const Node& spec, int type) {
  switch (type) {
    case kBool:
      if (spec.isScalar() && (spec.text() == "true" || spec.text() == "on")) {
        return 1;
      }
      if (spec.isScalar() && (spec.text() == "false" || spec.text() == "off")) {
        return 0;
      }
      // A bool may also be given as a number, so the stored byte isn't limited to 0 and 1.
      return spec.integer(0, 255);
    case kInt16:
    case kUint16:
      // Signed and unsigned types share one range, since only the low bits are stored: -1 and
      // 65535 both give FFFF.
      return spec.integer(-32768, 65535);
    case kInt32:
    case kUint32:
    case kDword:
      return spec.integer(-2147483648LL, 4294967295LL);
    case kByte:
      return spec.integer(-128, 255);
    default:
      return spec.integer(0, 0xFFFFFFFFLL);
  }
}

// The data of a value of `type` from its description.
Bytes ValueData(Compiler& compiler, const Node& spec, int type) {
  ByteWriter w;
  switch (type) {
    case kBool:
    case kByte:
      w.u8(static_cast<unsigned>(NumberOfType(spec, type)) & 0xFF);
      break;
    case kInt16:
    case kUint16:
      w.u16(static_cast<unsigned>(NumberOfType(spec, type)) & 0xFFFF);
      break;
    case kInt32:
    case kUint32:
    case kDword:
      w.u32(static_cast<uint32_t>(NumberOfType(spec, type)));
      break;
    case kFloat: {
      float value = static_cast<float>(spec.real());
      uint32_t bits = 0;
      // Copies the bit pattern instead of converting the number: 1.0 is written as 0x3F800000, not
      // as 1.
      std::memcpy(&bits, &value, sizeof bits);
      w.u32(bits);
      break;
    }
    case kText:
      w.append(StoredString(spec, compiler.encoder()));
      break;
    case kTable:
      w.u16(compiler.valueTableNumber(spec));
      break;
    default:
      // Types without a written form here, such as logfont, have to come as hex, which typedValue
      // writes without calling this function.
      spec.fail("a value of type " + std::to_string(type) + " is written as {type: " + std::to_string(type) +
                ", hex: \"...\"}");
  }
  return w.take();
}

}  // namespace

int ValueTypeByName(const std::string& name) {
  for (const TypeName& entry : kTypeNames) {
    if (name == entry.name) {
      return entry.type;
    }
  }
  return kNoType;
}

Compiler::Compiler(const Node& root, int codePage, bool hasPartner) : encoder_(codePage), hasPartner_(hasPartner) {
  // Labels, counts and keys are gathered before any reference is resolved, so a record may refer
  // to one that is described further down.
  collectLabels(root.get("constraints"), constraintLabels_);
  constraintCount_ = static_cast<uint16_t>(root.get("constraints").items().size());
  collectLabels(root.get("constraints8"), constraint8Labels_);
  constraint8Count_ = static_cast<uint16_t>(root.get("constraints8").items().size());
  collectLabels(root.get("value-tables"), tableLabels_);
  tableCount_ = static_cast<uint16_t>(root.get("value-tables").items().size());
  collectKeys(root.get("size-pairs"), sizePairKeys_);
  collectKeys(root.get("data-blocks"), dataBlockKeys_);
}

void Compiler::collectLabels(const Node& list, std::map<std::string, uint16_t>& labels) {
  uint16_t number = 0;
  for (const Node& item : list.items()) {
    // Items without a label are counted too, so a label on the third item stands for 3 even if the
    // first two have none. Numbers start at 1.
    ++number;
    if (item.isMap() && item.has("label")) {
      std::string label = item.get("label").text();
      if (!labels.emplace(label, number).second) {
        item.get("label").fail("the label \"" + label + "\" is used twice");
      }
    }
  }
}

void Compiler::collectKeys(const Node& list, std::set<uint16_t>& keys) {
  for (const Node& item : list.items()) {
    // A repeated key simply merges in the set; add() is where a second record of a keyed kind is
    // refused.
    keys.insert(static_cast<uint16_t>(item.require("key").integer(1, 0xFFFF)));
  }
}

// Returns the first unused key from next onwards and marks it used. With 1, 2 and 4 taken and next
// at 1, the first call gives 3 and the second gives 5, so generated keys never collide with
// described ones.
uint16_t Compiler::freshKey(std::set<uint16_t>& used, uint16_t& next) {
  while (used.count(next)) {
    ++next;
  }
  used.insert(next);
  return next++;
}

FileRole Compiler::fileOf(const Node& spec) const {
  Node file = spec.get("file");
  if (!file.present() || file.text() == "model") {
    return FileRole::Model;
  }
  if (file.text() != "partner") {
    file.fail("a record lies in the \"model\" or the \"partner\" file");
  }
  if (!hasPartner_) {
    file.fail("the description has no partner file");
  }
  return FileRole::Partner;
}

void Compiler::add(uint16_t kind, uint16_t key, FileRole file, Bytes body, const Node& where) {
  if (IsKeyedKind(kind)) {
    // The line of the first record is kept so that the message about a duplicate can point to it.
    // Kinds found by number skip this check and may repeat a key.
    auto [at, inserted] = seenKeys_.emplace(std::make_pair(kind, key), where.line());
    if (!inserted) {
      where.fail("a record of kind " + std::to_string(kind) + " with the key " + std::to_string(key) +
                 " is already described on line " + std::to_string(at->second));
    }
  }
  records_.push_back(CompiledRecord{kind, key, file, std::move(body), where.line()});
}

// Accepts a key, one pair for both sizes, two pairs in a list, or a map with first and second.
// Anything but a key creates a new record; an absent node gives 0.
uint16_t Compiler::sizeReference(const Node& spec) {
  if (!spec.present()) {
    return 0;
  }
  if (spec.isScalar()) {
    auto key = static_cast<uint16_t>(spec.integer(0, 0xFFFF));
    // Key 0 means no reference and is let through without a lookup.
    if (key != 0 && !sizePairKeys_.count(key)) {
      spec.fail("no size pair with the key " + std::to_string(key) + " is described");
    }
    return key;
  }
  auto pairOf = [](const Node& node) {
    std::vector<Node> xy = node.items();
    if (xy.size() != 2) {
      node.fail("a pair is [x, y]");
    }
    return std::make_pair(xy[0].integer(-32768, 32767), xy[1].integer(-32768, 32767));
  };
  std::pair<long long, long long> first, second;
  if (spec.isMap()) {
    spec.allowKeys({"first", "second"});
    first = pairOf(spec.require("first"));
    second = pairOf(spec.require("second"));
  } else {
    std::vector<Node> parts = spec.items();
    // The type of the first part tells the two list forms apart: [[4, 6], [8, 6]] holds two pairs,
    // while [4, 6] is a single pair used for both.
    if (parts.size() == 2 && parts[0].isSequence()) {
      first = pairOf(parts[0]);
      second = pairOf(parts[1]);
    } else {
      first = second = pairOf(spec);
    }
  }
  return sizePair(first.first, first.second, second.first, second.second, spec);
}

uint16_t Compiler::sizePair(long long x1, long long y1, long long x2, long long y2, const Node& where) {
  uint16_t key = freshKey(sizePairKeys_, nextSizePair_);
  ByteWriter w;
  // The length covers the four 16-bit coordinates but not the key that follows it.
  w.u32(8);
  w.u16(key);
  w.u16(static_cast<unsigned>(x1) & 0xFFFF);
  w.u16(static_cast<unsigned>(y1) & 0xFFFF);
  w.u16(static_cast<unsigned>(x2) & 0xFFFF);
  w.u16(static_cast<unsigned>(y2) & 0xFFFF);
  add(kSizePairKind, key, FileRole::Model, w.take(), where);
  return key;
}

uint16_t Compiler::pictureReference(const Node& spec) {
  if (!spec.present()) {
    return 0;
  }
  if (spec.isScalar()) {
    auto key = static_cast<uint16_t>(spec.integer(0, 0xFFFF));
    if (key != 0 && !dataBlockKeys_.count(key)) {
      spec.fail("no data block with the key " + std::to_string(key) + " is described");
    }
    return key;
  }
  Bytes data;
  FileRole file = FileRole::Model;
  if (spec.has("hex")) {
    spec.allowKeys({"hex", "file"});
    data = HexBytes(spec.get("hex"));
  } else {
    // Without a file entry the node itself is the picture; with one, the picture sits under icon
    // so that the two don't mix.
    Node picture = spec;
    if (spec.has("file")) {
      // {file: partner, icon: {...}}
      spec.allowKeys({"file", "icon"});
      picture = spec.require("icon");
    }
    data = IconDib(picture);
  }
  file = fileOf(spec);
  if (data.size() > 0xFFFF) {
    spec.fail("a data block holds at most 65,535 bytes");
  }
  uint16_t key = freshKey(dataBlockKeys_, nextDataBlock_);
  ByteWriter w;
  // The length counts the 16-bit size field as well as the data, but not the key: 100 bytes of
  // data give 102, then the key, then 100.
  w.u32(static_cast<uint32_t>(data.size() + 2));
  w.u16(key);
  w.u16(static_cast<unsigned>(data.size()));
  w.append(data);
  add(kDataBlockKind, key, file, w.take(), spec);
  return key;
}

// Labels are tried before numbers, so a label that looks like a number wins over the constraint at
// that position. Numbers run from 1 to the count of the chosen list. Kind 7 uses one set of labels
// and any other kind the second.
uint16_t Compiler::constraintNumber(const Node& spec, uint16_t kind) const {
  const auto& labels = kind == 7 ? constraintLabels_ : constraint8Labels_;
  uint16_t count = kind == 7 ? constraintCount_ : constraint8Count_;
  if (spec.isScalar()) {
    auto found = labels.find(spec.text());
    if (found != labels.end()) {
      return found->second;
    }
    if (!IsNumberText(spec.text())) {
      spec.fail("no constraint of kind " + std::to_string(kind) + " is labelled \"" + spec.text() + "\"");
    }
  }
  long long number = spec.integer(1, 0xFFFF);
  if (number > count) {
    spec.fail("there is no constraint " + std::to_string(number) + " of kind " + std::to_string(kind));
  }
  return static_cast<uint16_t>(number);
}

uint16_t Compiler::valueTableNumber(const Node& spec) const {
  if (spec.isScalar()) {
    auto found = tableLabels_.find(spec.text());
    if (found != tableLabels_.end()) {
      return found->second;
    }
    if (!IsNumberText(spec.text())) {
      spec.fail("no value table is labelled \"" + spec.text() + "\"");
    }
  }
  long long number = spec.integer(1, 0xFFFF);
  // The upper limit is the number of described tables, so a reference can't point past the end of
  // the list.
  if (number > tableCount_) {
    spec.fail("there is no value table " + std::to_string(number));
  }
  return static_cast<uint16_t>(number);
}

uint16_t Compiler::nextOptionKey(uint16_t kind) {
  // Each kind has a counter of its own, so keys of kinds 13 and 14 may coincide. Unlike freshKey,
  // nothing is compared with keys already in use.
  return kind == 13 ? nextOption13_++ : nextOption14_++;
}

// Writes a type byte, a 16-bit size and the data. The type comes from an explicit type entry, from
// a single key that is a type name, as in {int16: 5}, or else from defaultType.
void Compiler::typedValue(ByteWriter& w, const Node& spec, int defaultType) {
  int type = defaultType;
  Node data = spec;
  if (spec.isMap()) {
    std::vector<std::string> keys = spec.keys();
    if (spec.has("type")) {
      spec.allowKeys({"type", "hex", "value"});
      Node typeNode = spec.get("type");
      // A name is tried first, then a number from 0 to 255, so types missing from the name table
      // can still be written.
      type = ValueTypeByName(typeNode.text());
      if (type == kNoType) {
        type = static_cast<int>(typeNode.integer(0, 255));
      }
      // Hex data goes out exactly as given, with no check that its length suits the type.
      if (spec.has("hex")) {
        Bytes raw = HexBytes(spec.get("hex"));
        w.u8(static_cast<unsigned>(type));
        w.u16(static_cast<unsigned>(raw.size()));
        w.append(raw);
        return;
      }
      data = spec.get("value");
    } else if (keys.size() == 1 && ValueTypeByName(keys[0]) != kNoType) {
      type = ValueTypeByName(keys[0]);
      data = spec.get(keys[0]);
    } else if (defaultType == kText) {
      data = spec;  // a resource reference or hex stored string
    } else {
      spec.fail("a typed value is {<type>: value}, {type: <type>, value: ...} or {type: <n>, hex: \"...\"}");
    }
  }
  if (type == kNoType) {
    if (!spec.present()) {
      w.u8(0);  // no type, no value
      w.u16(0);
      return;
    }
    spec.fail("the value's type is not given");
  }
  w.u8(static_cast<unsigned>(type));
  // A type without a value keeps its type byte and gets size 0, unlike the case above, where the
  // type is 0 as well.
  if (!data.present()) {
    w.u16(0);  // no value
    return;
  }
  Bytes bytes = ValueData(*this, data, type);
  // The size field has 16 bits, so longer data could not be described by it.
  if (bytes.size() > 0xFFFF) {
    data.fail("a value holds at most 65,535 bytes");
  }
  w.u16(static_cast<unsigned>(bytes.size()));
  w.append(bytes);
}

void Compiler::condition(ByteWriter& w, const Node& spec) {
  // The connective is accepted here but not written; chainedConditions adds it after each
  // condition, and conditionArray refuses it beforehand.
  spec.allowKeys({"field", "compare", "setting", "value", "connective"});
  w.u16(static_cast<unsigned>(spec.integerOr("field", 0, 0, 0xFFFF)));
  w.u8(static_cast<unsigned>(spec.integerOr("compare", 0, 0, 255)));
  w.u16(static_cast<unsigned>(spec.require("setting").integer(0, 0xFFFF)));
  if (spec.has("value")) {
    typedValue(w, spec.get("value"), kNoType);
  } else {
    // The same three zero bytes that typedValue writes for an absent value without a default type.
    w.u8(0);
    w.u16(0);
  }
}

void Compiler::chainedConditions(ByteWriter& w, const Node& list) {
  std::vector<Node> items = list.items();
  size_t at = w.beginArray(items.size());
  for (const Node& item : items) {
    condition(w, item);
    // Each item ends with this byte, the last one included, and it is 0 when not given.
    w.u8(static_cast<unsigned>(item.integerOr("connective", 0, 0, 255)));
  }
  w.endArray(at);
}

void Compiler::conditionArray(ByteWriter& w, const Node& list) {
  std::vector<Node> items = list.items();
  size_t at = w.beginArray(items.size());
  for (const Node& item : items) {
    // Without this check the key would pass condition() and be dropped silently.
    if (item.has("connective")) {
      item.get("connective").fail("the items of this list have no connective");
    }
    condition(w, item);
  }
  w.endArray(at);
}

void Compiler::valueArray(ByteWriter& w, const Node& list) {
  std::vector<Node> items = list.items();
  size_t at = w.beginArray(items.size());
  for (const Node& item : items) {
    // Takes signed and unsigned spellings alike; -2 is stored as FFFE.
    w.u16(static_cast<unsigned>(item.integer(-32768, 65535)) & 0xFFFF);
  }
  w.endArray(at);
}

void Compiler::constraintArray(ByteWriter& w, const Node& list, uint16_t kind) {
  std::vector<Node> items = list.items();
  size_t at = w.beginArray(items.size());
  for (const Node& item : items) {
    w.u16(constraintNumber(item, kind));
  }
  w.endArray(at);
}

// Stored as a 16-bit length and the text, without the type byte that typedValue puts in front.
void Compiler::name(ByteWriter& w, const Node& spec) {
  Bytes stored = StoredString(spec, encoder_);
  if (stored.size() > 0xFFFF) {
    spec.fail("a text holds at most 65,535 bytes");
  }
  w.u16(static_cast<unsigned>(stored.size()));
  w.append(stored);
}

}  // namespace dddc
