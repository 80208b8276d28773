// The record sections of a model description, each compiled into record
// bodies in exactly the reader's field order, widths and version gates.
#include "compiler.h"
#include "font-metrics.h"
#include "pixel-art.h"

namespace dddc {

namespace {

constexpr uint32_t kVersionSupportByte = 0x200;
constexpr uint32_t kVersionSecondName = 0x400;
constexpr uint32_t kVersionTrailingValue = 0x500;
constexpr uint32_t kVersionFontValue = 0x100;

// A body: a uint32 (its length, which the reader skips) and the key.
struct Body {
  // The length is not known until the fields are written, so the constructor puts 0 there and
  // finish() patches it. It leaves out its own four bytes: a size pair body has 4 + 2 + 8 = 14
  // bytes and stores 10.
  ByteWriter w;
  explicit Body(uint16_t key) {
    w.u32(0);
    w.u16(key);
  }
  Bytes finish() {
    w.patch32(0, static_cast<uint32_t>(w.size() - 4));
    // The bytes are moved out, so a body can be finished only once.
    return w.take();
  }
};

// The kind of a setting's feature: 3 for the printer option settings
// 4097..4360, 4 for the others.
uint16_t FeatureKindOf(long long setting) {
  return setting >= 4097 && setting <= 4360 ? 3 : 4;
}

// A second name, present from file version 0x400.
void SecondName(Compiler& c, Body& body, const Node& spec, FileRole file) {
  // From this version on the field is written even when the description has no second name,
  // because the reader expects it there.
  if (c.versionOf(file) >= kVersionSecondName) {
    c.name(body.w, spec.get("name2"));
  } else if (spec.has("name2") && !c.dropGatedFields()) {
    spec.get("name2").fail("a second name needs file version 0x400 or later");
  }
}

// A field present from a file version: refused in older files when given.
bool Gated(Compiler& c, const Node& spec, const char* key, FileRole file, uint32_t version) {
  // True tells the caller to write the field, with its default when the key is absent. False means
  // the field must not be written at all, or the reader would take its bytes for the next one.
  if (c.versionOf(file) >= version) {
    return true;
  }
  if (spec.has(key) && !c.dropGatedFields()) {
    spec.get(key).fail(std::string("\"") + key + "\" needs a later file version");
  }
  return false;
}

// The key of a record: given, or its place in its list.
uint16_t KeyOr(const Node& spec, size_t place) {
  return static_cast<uint16_t>(spec.integerOr("key", static_cast<long long>(place), 0, 0xFFFF));
}

// Compiles one option of a feature. The caller hands out the key and passes the feature's value
// type, which serves as the default type of "value"; the option has no "key" or "type" of its own.
void CompileOption(Compiler& c, const Node& spec, uint16_t kind, uint16_t key, int valueType, FileRole file) {
  spec.allowKeys({"name", "link", "paper-limit", "constraints", "constraints8", "value", "picture", "file"});
  Body body(key);
  c.name(body.w, spec.get("name"));
  // Without a link both numbers are written as 0.
  uint16_t linkKind = 0, linkKey = 0;
  if (spec.has("link")) {
    Node link = spec.get("link");
    link.allowKeys({"paper", "size-pair", "kind", "key"});
    // The first form found wins: "paper", then "size-pair", then an explicit kind and key. The
    // short forms fill in 10 and 17, the kinds under which papers and size pairs are added. Only
    // "size-pair" goes through sizeReference, so it can also be described inline.
    if (link.has("paper")) {
      linkKind = 10;
      linkKey = static_cast<uint16_t>(link.get("paper").integer(0, 0xFFFF));
    } else if (link.has("size-pair")) {
      linkKind = 17;
      linkKey = c.sizeReference(link.get("size-pair"));
    } else {
      linkKind = static_cast<uint16_t>(link.require("kind").integer(0, 0xFFFF));
      linkKey = static_cast<uint16_t>(link.require("key").integer(0, 0xFFFF));
    }
  }
  body.w.u16(linkKind);
  body.w.u16(linkKey);
  body.w.u16(c.sizeReference(spec.get("paper-limit")));
  c.constraintArray(body.w, spec.get("constraints"), 7);
  c.constraintArray(body.w, spec.get("constraints8"), 8);
  c.typedValue(body.w, spec.get("value"), valueType);
  body.w.u16(c.pictureReference(spec.get("picture")));
  c.add(kind, key, file, body.finish(), spec);
}

void CompileFeatures(Compiler& c, const Node& list) {
  for (const Node& spec : list.items()) {
    spec.allowKeys({"setting", "kind", "name", "name2", "list-kind", "default", "paper-limit", "constraints",
                    "constraints8", "picture", "type", "options", "file"});
    long long setting = spec.require("setting").integer(0, 0xFFFF);
    // The setting number only suggests the kind; a description may choose 3 or 4 itself. The
    // choice also decides whether the options go to kind 13 or 14.
    auto kind = static_cast<uint16_t>(spec.integerOr("kind", FeatureKindOf(setting), 3, 4));
    uint16_t optionKind = kind == 3 ? 13 : 14;
    FileRole file = c.fileOf(spec);
    int valueType = kNoType;
    if (spec.has("type")) {
      valueType = ValueTypeByName(spec.get("type").text());
      // A type that is not a known name is read as a number, so a misspelt name ends in the
      // "expected a number" error.
      if (valueType == kNoType) {
        valueType = static_cast<int>(spec.get("type").integer(0, 255));
      }
    }
    std::vector<uint16_t> optionKeys;
    for (const Node& option : spec.get("options").items()) {
      // Options are keyed by their place in their kind's index, so each key must be taken in the
      // same order as the options are added. Adding a kind 13 or 14 record elsewhere without
      // nextOptionKey would shift those places.
      uint16_t key = c.nextOptionKey(optionKind);
      // An option lies in its feature's file unless it names one itself.
      CompileOption(c, option, optionKind, key, valueType, option.has("file") ? c.fileOf(option) : file);
      optionKeys.push_back(key);
    }
    // The default is a place within this feature's own options, counted from 1, not an option key.
    // With three options 0 to 3 are accepted and 4 is refused; a feature without options gets 0.
    long long defaultOption = spec.integerOr("default", optionKeys.empty() ? 0 : 1, 0, 0xFFFF);
    if (defaultOption > static_cast<long long>(optionKeys.size())) {
      spec.get("default").fail("the default option number is above the option count");
    }
    Body body(static_cast<uint16_t>(setting));
    c.name(body.w, spec.get("name"));
    body.w.u8(static_cast<unsigned>(spec.integerOr("list-kind", 0, 0, 255)));
    body.w.u16(static_cast<unsigned>(defaultOption));
    body.w.u16(c.sizeReference(spec.get("paper-limit")));
    // The feature stores only the keys of its options, which is why the options are compiled
    // first. Three keys give an array length of 2 + 3 * 2 = 8: the count and the keys, without the
    // length field itself.
    size_t at = body.w.beginArray(optionKeys.size());
    for (uint16_t key : optionKeys) {
      body.w.u16(key);
    }
    body.w.endArray(at);
    c.constraintArray(body.w, spec.get("constraints"), 7);
    c.constraintArray(body.w, spec.get("constraints8"), 8);
    body.w.u16(c.pictureReference(spec.get("picture")));
    SecondName(c, body, spec, file);
    c.add(kind, static_cast<uint16_t>(setting), file, body.finish(), spec);
  }
}

// Serves both kind 5 ("sources") and kind 6 ("lists"), whose bodies have the same layout.
void CompileLists(Compiler& c, const Node& list, uint16_t kind) {
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "name", "name2", "size", "device-code", "items", "values", "support", "file"});
    FileRole file = c.fileOf(spec);
    auto key = static_cast<uint16_t>(spec.require("key").integer(0, 0xFFFF));
    Body body(key);
    c.name(body.w, spec.get("name"));
    // The reader copies the pairs of the size reference into every list.
    uint16_t size = spec.has("size") ? c.sizeReference(spec.get("size")) : c.sizePair(0, 0, 0, 0, spec);
    body.w.u16(size);
    body.w.u16(static_cast<unsigned>(spec.integerOr("device-code", 0, 0, 0xFFFF)));
    c.valueArray(body.w, spec.get("items"));
    c.valueArray(body.w, spec.get("values"));
    if (Gated(c, spec, "support", file, kVersionSupportByte)) {
      // An absent "support" is written as 1, unlike the other numbers of this body, which fall
      // back to 0.
      body.w.u8(static_cast<unsigned>(spec.integerOr("support", 1, 0, 255)));
    }
    SecondName(c, body, spec, file);
    c.add(kind, key, file, body.finish(), spec);
  }
}

void CompileConstraints(Compiler& c, const Node& list, uint16_t kind) {
  // Constraints take no key: the number is the place in the list, from 1, and is what
  // constraintNumber gives for a label. Inserting an entry renumbers those after it, so references
  // by plain number must then change, while labels keep working.
  uint16_t number = 0;
  for (const Node& spec : list.items()) {
    ++number;
    spec.allowKeys({"label", "trigger", "flags", "message", "conditions", "actions", "file"});
    Body body(number);
    c.condition(body.w, spec.require("trigger"));
    body.w.u16(static_cast<unsigned>(spec.integerOr("flags", 0, 0, 0xFFFF)));
    c.name(body.w, spec.get("message"));
    // The two lists use different forms: "conditions" are chained, "actions" are a plain condition
    // array. Swapping the writers would change the bytes the reader expects.
    c.chainedConditions(body.w, spec.get("conditions"));
    c.conditionArray(body.w, spec.get("actions"));
    c.add(kind, number, c.fileOf(spec), body.finish(), spec);
  }
}

void CompileConditionalPictures(Compiler& c, const Node& list) {
  size_t place = 0;
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "conditions", "x", "y", "picture", "file"});
    // The place advances for entries with a key of their own as well. Three entries of which only
    // the second has a key, 10, get the keys 1, 10 and 3.
    uint16_t key = KeyOr(spec, ++place);
    Body body(key);
    c.chainedConditions(body.w, spec.get("conditions"));
    // Signed coordinates are stored as their low 16 bits, so -2 becomes 0xFFFE.
    body.w.u16(static_cast<unsigned>(spec.integerOr("x", 0, -32768, 32767)) & 0xFFFF);
    body.w.u16(static_cast<unsigned>(spec.integerOr("y", 0, -32768, 32767)) & 0xFFFF);
    // A plain number is needed here; the inline pictures that pictureReference takes for features
    // and options are not accepted.
    body.w.u16(static_cast<unsigned>(spec.require("picture").integer(0, 0xFFFF)));
    c.add(9, key, c.fileOf(spec), body.finish(), spec);
  }
}

void CompilePapers(Compiler& c, const Node& list) {
  for (const Node& spec : list.items()) {
    spec.allowKeys({"code", "name", "value", "size", "printable", "margins", "media-size", "value-f", "range-mode",
                    "range", "value-g", "file"});
    FileRole file = c.fileOf(spec);
    auto code = static_cast<uint16_t>(spec.require("code").integer(0, 0xFFFF));
    Body body(code);
    c.name(body.w, spec.get("name"));
    body.w.u8(static_cast<unsigned>(spec.integerOr("value", 0, 0, 255)));
    // Resolved once and kept, because an inline description becomes a new record on each call. A
    // paper without "printable" then points to the same size pair again.
    uint16_t size = c.sizeReference(spec.require("size"));
    body.w.u16(size);
    body.w.u16(spec.has("printable") ? c.sizeReference(spec.get("printable")) : size);
    // Absent margins still need a real record, so a pair of zeros is made instead of writing
    // reference 0.
    body.w.u16(spec.has("margins") ? c.sizeReference(spec.get("margins")) : c.sizePair(0, 0, 0, 0, spec));
    body.w.u16(static_cast<unsigned>(spec.integerOr("media-size", 0, 0, 0xFFFF)));
    body.w.u16(static_cast<unsigned>(spec.integerOr("value-f", 0, 0, 0xFFFF)));
    // One gate covers two fields, the mode byte and the range reference. Gated checks only
    // "range-mode", so the branch below is needed to refuse a "range" given alone to an older
    // file.
    if (Gated(c, spec, "range-mode", file, kVersionSupportByte)) {
      body.w.u8(static_cast<unsigned>(spec.integerOr("range-mode", 0, 0, 255)));
      body.w.u16(c.sizeReference(spec.get("range")));
    } else if (spec.has("range") && !c.dropGatedFields()) {
      spec.get("range").fail("\"range\" needs file version 0x200 or later");
    }
    if (Gated(c, spec, "value-g", file, kVersionTrailingValue)) {
      body.w.u16(static_cast<unsigned>(spec.integerOr("value-g", 0, 0, 0xFFFF)));
    }
    c.add(10, code, file, body.finish(), spec);
  }
}

// Writes the count, then all the lengths, then all the bytes, so every string is encoded before
// the first length goes out. Strings of 3 and 5 stored bytes give 2, 3, 5 and then 8 bytes.
void StringList(Compiler& c, Body& body, const Node& list) {
  std::vector<Node> items = list.items();
  std::vector<Bytes> stored;
  for (const Node& item : items) {
    stored.push_back(StoredString(item, c.encoder()));
  }
  body.w.u16(static_cast<unsigned>(items.size()));
  for (const Bytes& s : stored) {
    body.w.u16(static_cast<unsigned>(s.size()));
  }
  for (const Bytes& s : stored) {
    body.w.append(s);
  }
}

void CompileFonts(Compiler& c, const Node& list) {
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "name", "name2", "strings", "strings2", "skipped", "metrics", "data", "value-h",
                    "attributes", "file"});
    FileRole file = c.fileOf(spec);
    auto key = static_cast<uint16_t>(spec.require("key").integer(0, 0xFFFF));
    Body body(key);
    c.name(body.w, spec.get("name"));
    // Unlike the second names written by SecondName, a font's second name has no version gate and
    // is part of every font body.
    c.name(body.w, spec.get("name2"));
    StringList(c, body, spec.get("strings"));
    StringList(c, body, spec.get("strings2"));
    Bytes skipped = spec.has("skipped") ? HexBytes(spec.get("skipped")) : Bytes{};
    // The length is written even when there are no bytes, so that the fields after it stay in
    // place.
    body.w.u16(static_cast<unsigned>(skipped.size()));
    body.w.append(skipped);
    Bytes data;
    // "metrics" takes precedence over raw "data"; with neither, the block is empty and its length
    // 0. This length is 32 bits wide, while that of "skipped" is 16.
    if (spec.has("metrics")) {
      data = FontMetricsBlock(spec.get("metrics"), c.encoder());
    } else if (spec.has("data")) {
      data = HexBytes(spec.get("data"));
    }
    body.w.u32(static_cast<uint32_t>(data.size()));
    body.w.append(data);
    if (Gated(c, spec, "value-h", file, kVersionFontValue)) {
      body.w.u16(static_cast<unsigned>(spec.integerOr("value-h", 0, 0, 0xFFFF)));
    }
    // The attributes share the gate of the second names, 0x400. They have a count but no byte
    // length, so they are not written through beginArray.
    if (Gated(c, spec, "attributes", file, kVersionSecondName)) {
      std::vector<Node> attributes = spec.get("attributes").items();
      body.w.u16(static_cast<unsigned>(attributes.size()));
      for (const Node& attribute : attributes) {
        c.typedValue(body.w, attribute, kNoType);
      }
    }
    c.add(11, key, file, body.finish(), spec);
  }
}

void CompilePictures(Compiler& c, const Node& list) {
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "format", "p", "q", "skipped", "image", "hex", "file"});
    auto key = static_cast<uint16_t>(spec.require("key").integer(0, 0xFFFF));
    Body body(key);
    body.w.u8(static_cast<unsigned>(spec.integerOr("format", 1, 0, 255)));
    // The range takes both signed and unsigned 16-bit notation: -1 and 65535 are both stored as
    // 0xFFFF.
    body.w.u16(static_cast<unsigned>(spec.integerOr("p", 0, -32768, 65535)) & 0xFFFF);
    body.w.u16(static_cast<unsigned>(spec.integerOr("q", 0, -32768, 65535)) & 0xFFFF);
    Bytes skipped = spec.has("skipped") ? HexBytes(spec.get("skipped")) : Bytes{};
    body.w.u16(static_cast<unsigned>(skipped.size()));
    body.w.append(skipped);
    // Without "image", "hex" must be given, so a picture cannot be empty by oversight. The 32-bit
    // length below leaves room for files larger than a data block of kind 18 can hold.
    Bytes file = spec.has("image") ? BitmapFile(spec.get("image")) : HexBytes(spec.require("hex"));
    body.w.u32(static_cast<uint32_t>(file.size()));
    body.w.append(file);
    c.add(12, key, c.fileOf(spec), body.finish(), spec);
  }
}

void CompileTemplates(Compiler& c, const Node& list) {
  size_t place = 0;
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "setting", "conditions", "text", "text2", "flags", "file"});
    FileRole file = c.fileOf(spec);
    // Templates without a key are numbered by their place, counted from 1.
    uint16_t key = KeyOr(spec, ++place);
    Body body(key);
    body.w.u16(static_cast<unsigned>(spec.integerOr("setting", 0, 0, 0xFFFF)));
    c.chainedConditions(body.w, spec.get("conditions"));
    c.name(body.w, spec.get("text"));
    c.name(body.w, spec.get("text2"));
    // The last field of the body and the only gated one: files before 0x500 end after the second
    // text.
    if (Gated(c, spec, "flags", file, kVersionTrailingValue)) {
      body.w.u16(static_cast<unsigned>(spec.integerOr("flags", 0, 0, 0xFFFF)));
    }
    c.add(15, key, file, body.finish(), spec);
  }
}

void CompileConditionalData(Compiler& c, const Node& list) {
  size_t place = 0;
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "conditions", "value1", "value2", "data", "file"});
    uint16_t key = KeyOr(spec, ++place);
    Body body(key);
    // The conditions come straight after the key, before the two value bytes and the data; the
    // order is part of the format.
    c.chainedConditions(body.w, spec.get("conditions"));
    body.w.u8(static_cast<unsigned>(spec.integerOr("value1", 0, 0, 255)));
    body.w.u8(static_cast<unsigned>(spec.integerOr("value2", 0, 0, 255)));
    Bytes data = spec.has("data") ? HexBytes(spec.get("data")) : Bytes{};
    body.w.u16(static_cast<unsigned>(data.size()));
    body.w.append(data);
    c.add(16, key, c.fileOf(spec), body.finish(), spec);
  }
}

void CompileSizePairs(Compiler& c, const Node& list) {
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "first", "second", "file"});
    // Keys start at 1 because a reference of 0 means that no size pair is given.
    auto key = static_cast<uint16_t>(spec.require("key").integer(1, 0xFFFF));
    Body body(key);
    // Both pairs are required and written in this fixed order, giving eight bytes: x and y of the
    // first, then x and y of the second.
    for (const char* which : {"first", "second"}) {
      std::vector<Node> xy = spec.require(which).items();
      if (xy.size() != 2) {
        spec.get(which).fail("a pair is [x, y]");
      }
      body.w.u16(static_cast<unsigned>(xy[0].integer(-32768, 32767)) & 0xFFFF);
      body.w.u16(static_cast<unsigned>(xy[1].integer(-32768, 32767)) & 0xFFFF);
    }
    c.add(17, key, c.fileOf(spec), body.finish(), spec);
  }
}

void CompileDataBlocks(Compiler& c, const Node& list) {
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "icon", "hex", "file"});
    // As with size pairs, 0 is kept for "no picture" in references to data blocks.
    auto key = static_cast<uint16_t>(spec.require("key").integer(1, 0xFFFF));
    Bytes data = spec.has("icon") ? IconDib(spec.get("icon")) : HexBytes(spec.require("hex"));
    // The length field below has only 16 bits; 65,536 bytes would be stored as length 0.
    if (data.size() > 0xFFFF) {
      spec.fail("a data block holds at most 65,535 bytes");
    }
    Body body(key);
    body.w.u16(static_cast<unsigned>(data.size()));
    body.w.append(data);
    c.add(18, key, c.fileOf(spec), body.finish(), spec);
  }
}

void CompileNamedBytes(Compiler& c, const Node& list) {
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "name", "name2", "value", "file"});
    FileRole file = c.fileOf(spec);
    auto key = static_cast<uint16_t>(spec.require("key").integer(0, 0xFFFF));
    Body body(key);
    c.name(body.w, spec.get("name"));
    body.w.u8(static_cast<unsigned>(spec.integerOr("value", 0, 0, 255)));
    // The second name follows the value byte, not the first name, so it stays at the end of the
    // body where older versions simply stop.
    SecondName(c, body, spec, file);
    c.add(19, key, file, body.finish(), spec);
  }
}

int ElementSizeOf(int type) {
  switch (type) {
    case kBool:
    case kByte:
      return 1;
    case kInt16:
    case kUint16:
      return 2;
    case kInt32:
    case kUint32:
    case kFloat:
    case kDword:
      return 4;
    // Texts, tables, the log font type and unknown numbers have no fixed width here and give 0.
    default:
      return 0;
  }
}

void CompileValueTables(Compiler& c, const Node& list) {
  // Like constraints, value tables are numbered by their place from 1, and valueTableNumber refers
  // to them by that number or by label.
  uint16_t number = 0;
  for (const Node& spec : list.items()) {
    ++number;
    spec.allowKeys({"label", "value", "type", "size", "elements", "hex", "file"});
    Node typeNode = spec.require("type");
    int type = ValueTypeByName(typeNode.text());
    if (type == kNoType) {
      type = static_cast<int>(typeNode.integer(0, 255));
    }
    int size = static_cast<int>(spec.integerOr("size", ElementSizeOf(type), 1, 0xFFFF));
    Bytes elements;
    size_t count = 0;
    if (spec.has("hex")) {
      elements = HexBytes(spec.get("hex"));
      // The count is worked out from the bytes, so they must divide evenly: with elements of 4
      // bytes, 12 bytes make 3 elements and 10 are refused.
      if (elements.size() % size != 0) {
        spec.get("hex").fail("the bytes are a whole number of elements");
      }
      count = elements.size() / size;
    } else {
      for (const Node& element : spec.get("elements").items()) {
        // The range spans signed and unsigned 32-bit values, so one check serves all the
        // whole-number types up to four bytes.
        long long value = element.integer(-2147483648LL, 4294967295LL);
        for (int i = 0; i < size; ++i) {
          // Elements are written low byte first: 300 in two bytes becomes 2C 01. Bytes past the
          // eighth are filled with 0, since shifting a 64-bit value by 64 or more is undefined.
          elements.push_back(i < 8 ? static_cast<uint8_t>(static_cast<unsigned long long>(value) >> (8 * i)) : 0);
        }
        ++count;
      }
    }
    Body body(number);
    body.w.u16(static_cast<unsigned>(spec.integerOr("value", 0, 0, 0xFFFF)));
    body.w.u8(static_cast<unsigned>(type));
    body.w.u16(static_cast<unsigned>(size));
    body.w.u32(0);
    body.w.u16(static_cast<unsigned>(count));
    body.w.append(elements);
    c.add(20, number, c.fileOf(spec), body.finish(), spec);
  }
}

void CompileValueLists(Compiler& c, const Node& list) {
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "name", "items", "file"});
    auto key = static_cast<uint16_t>(spec.require("key").integer(0, 0xFFFF));
    Body body(key);
    c.name(body.w, spec.get("name"));
    std::vector<Node> items = spec.get("items").items();
    // The same layout as beginArray and endArray, done by hand. The typed values can differ in
    // size, so the length is patched in after the last item.
    size_t at = body.w.size();
    body.w.u32(0);
    body.w.u16(static_cast<unsigned>(items.size()));
    for (const Node& item : items) {
      item.allowKeys({"id", "value"});
      body.w.u16(static_cast<unsigned>(item.require("id").integer(0, 0xFFFF)));
      c.typedValue(body.w, item.require("value"), kNoType);
    }
    body.w.patch32(at, static_cast<uint32_t>(body.w.size() - at - 4));
    c.add(21, key, c.fileOf(spec), body.finish(), spec);
  }
}

void CompileStringValues(Compiler& c, const Node& list) {
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "value1", "value2", "value-type", "value-length", "value3", "versioned", "value5",
                    "texts", "values", "file"});
    auto key = static_cast<uint16_t>(spec.require("key").integer(0, 0xFFFF));
    Body body(key);
    body.w.u16(static_cast<unsigned>(spec.integerOr("value1", 0, 0, 0xFFFF)));
    body.w.u16(static_cast<unsigned>(spec.integerOr("value2", 0, 0, 0xFFFF)));
    // An absent type is written as 0 here, not as kNoType, and its default length below is then 0
    // too.
    int type = 0;
    if (spec.has("value-type")) {
      type = ValueTypeByName(spec.get("value-type").text());
      if (type == kNoType) {
        type = static_cast<int>(spec.get("value-type").integer(0, 255));
      }
    }
    body.w.u8(static_cast<unsigned>(type));
    // The length follows from the type unless given: "uint32" gives 4 and "text" gives 0.
    body.w.u16(static_cast<unsigned>(spec.integerOr("value-length", ElementSizeOf(type), 0, 0xFFFF)));
    body.w.u8(static_cast<unsigned>(spec.integerOr("value3", 0, 0, 255)));
    body.w.u16(static_cast<unsigned>(spec.integerOr("versioned", 0, 0, 0xFFFF)));
    body.w.u16(static_cast<unsigned>(spec.integerOr("value5", 0, 0, 0xFFFF)));
    std::vector<Node> texts = spec.get("texts").items();
    size_t at = body.w.beginArray(texts.size());
    for (const Node& text : texts) {
      c.name(body.w, text);
    }
    body.w.endArray(at);
    std::vector<Node> values = spec.get("values").items();
    // The variable is used again for the second array, so the first must be closed before this
    // line; otherwise its length would stay 0.
    at = body.w.beginArray(values.size());
    for (const Node& value : values) {
      c.typedValue(body.w, value, kNoType);
    }
    body.w.endArray(at);
    c.add(22, key, c.fileOf(spec), body.finish(), spec);
  }
}

void CompileConditionTriples(Compiler& c, const Node& list) {
  size_t place = 0;
  for (const Node& spec : list.items()) {
    spec.allowKeys({"key", "conditions", "triples", "file"});
    uint16_t key = KeyOr(spec, ++place);
    Body body(key);
    c.chainedConditions(body.w, spec.get("conditions"));
    std::vector<Node> triples = spec.get("triples").items();
    // Each triple takes six bytes, so two triples give an array length of 2 + 2 * 6 = 14.
    size_t at = body.w.beginArray(triples.size());
    for (const Node& triple : triples) {
      std::vector<Node> parts = triple.items();
      // The count stands for whole triples, so a short or long one would shift everything read
      // after it.
      if (parts.size() != 3) {
        triple.fail("a triple is [a, b, c]");
      }
      for (const Node& part : parts) {
        body.w.u16(static_cast<unsigned>(part.integer(-32768, 65535)) & 0xFFFF);
      }
    }
    body.w.endArray(at);
    c.add(23, key, c.fileOf(spec), body.finish(), spec);
  }
}

}  // namespace

// Sections that are absent add nothing. The order of the calls also sets the order in which
// records are added. Features are compiled before the constraints they may name, so a constraint
// label has to resolve without that constraint's record being there yet.
void CompileRecords(Compiler& c, const Node& root) {
  // Explicit size pairs and data blocks first: other records refer to them.
  CompileSizePairs(c, root.get("size-pairs"));
  CompileDataBlocks(c, root.get("data-blocks"));
  CompileFeatures(c, root.get("features"));
  CompileLists(c, root.get("sources"), 5);
  CompileLists(c, root.get("lists"), 6);
  CompileConstraints(c, root.get("constraints"), 7);
  CompileConstraints(c, root.get("constraints8"), 8);
  CompileConditionalPictures(c, root.get("conditional-pictures"));
  CompilePapers(c, root.get("papers"));
  CompileFonts(c, root.get("fonts"));
  CompilePictures(c, root.get("pictures"));
  CompileTemplates(c, root.get("templates"));
  CompileConditionalData(c, root.get("conditional-data"));
  CompileNamedBytes(c, root.get("named-bytes"));
  CompileValueTables(c, root.get("value-tables"));
  CompileValueLists(c, root.get("value-lists"));
  CompileStringValues(c, root.get("string-values"));
  CompileConditionTriples(c, root.get("condition-triples"));
}

}  // namespace dddc
