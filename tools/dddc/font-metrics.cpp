// Device-font metrics blocks from their description.
#include "font-metrics.h"

#include <cctype>

namespace dddc {

namespace {

// Block offsets of the header fields (the metrics header's offsets less 60).
constexpr size_t kHeaderSize = 87;
// Every offset kept inside the block is reduced by this base. Positions used by the code itself
// still count from byte 0, so the two must not be mixed.
constexpr size_t kOffsetBase = 6;
constexpr size_t kExtTextMetricsSize = 52;

// One row of either table below. In the header table the offset counts from the start of the block
// and the width is used. In the extended table the offset counts from the start of that part, and
// the writer always stores two bytes there.
struct HeaderField {
  const char* key;
  size_t offset;
  int width;  // 1 or 2 bytes
};

// Fields written from the description, with their defaults.
constexpr HeaderField kHeaderFields[] = {
    {"type", 6, 2},
    {"points", 8, 2},
    {"vertical-resolution", 10, 2},
    {"horizontal-resolution", 12, 2},
    {"ascent", 14, 2},
    {"internal-leading", 16, 2},
    {"external-leading", 18, 2},
    {"italic", 20, 1},
    {"underline", 21, 1},
    {"strike-out", 22, 1},
    {"weight", 23, 2},
    {"charset", 25, 1},
    {"pixel-width", 26, 2},
    {"pixel-height", 28, 2},
    {"pitch-family", 30, 1},
    {"average-width", 31, 2},
    {"max-width", 33, 2},
    {"first-char", 35, 1},
    {"last-char", 36, 1},
    {"default-char", 37, 1},
    {"break-char", 38, 1},
};

// Extended text metrics fields and their byte offsets.
constexpr HeaderField kEtmFields[] = {
    {"min-scale", 8, 2},       {"cap-height", 14, 2},      {"x-height", 16, 2},       {"lowercase-ascent", 18, 2},
    {"slant", 22, 2},          {"superscript", 24, 2},     {"subscript", 26, 2},      {"superscript-size", 28, 2},
    {"subscript-size", 30, 2}, {"underline-width", 34, 2}, {"strikeout-width", 46, 2},
};

// Writes the low `width` bytes, least significant first: 0x1234 in two bytes becomes 34 12. It
// overwrites bytes that are already there and never grows the block, so the space must exist
// first. Higher bits are dropped, which is how a negative number cast to uint32_t ends up as
// 16-bit two's complement.
void Put(Bytes& block, size_t offset, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Turns a position in the block into the offset the header stores. The face name starts right
// after the 87-byte header, so its position 87 is stored as 81.
uint32_t Stored(size_t position) {
  return static_cast<uint32_t>(position - kOffsetBase);
}

}  // namespace

// Fills the fixed header first, then appends the variable parts one after another. Each part's
// offset is taken from the block size just before the part is appended, so every Put of an offset
// has to stay ahead of its insert or resize. The offsets of widths, kerning and double-byte tables
// stay zero when the description leaves them out.
Bytes FontMetricsBlock(const Node& spec, const TextEncoder& encoder) {
  spec.allowKeys({"type", "points", "vertical-resolution", "horizontal-resolution", "ascent", "internal-leading",
                  "external-leading", "italic", "underline", "strike-out", "weight", "charset", "pixel-width",
                  "pixel-height", "pitch-family", "average-width", "max-width", "first-char", "last-char",
                  "default-char", "break-char", "face", "family", "etm", "widths", "kerning", "font-id", "dbcs"});
  Bytes block(kHeaderSize, 0);
  Put(block, 0, 0x100, 2);  // version
  for (const HeaderField& field : kHeaderFields) {
    // The bounds follow the field's width, so a number within them loses no bits in Put.
    long long limit = field.width == 1 ? 255 : 65535;
    long long fallback = 0;
    // Fields without a case here default to zero. With neither character given the range is 32 to
    // 255, so a width list then needs 224 entries.
    if (std::string(field.key) == "first-char") {
      fallback = 32;
    } else if (std::string(field.key) == "last-char") {
      fallback = 255;
    } else if (std::string(field.key) == "vertical-resolution" || std::string(field.key) == "horizontal-resolution") {
      fallback = 600;
    } else if (std::string(field.key) == "weight") {
      fallback = 400;
    }
    Put(block, field.offset, static_cast<uint32_t>(spec.integerOr(field.key, fallback, 0, limit)), field.width);
  }
  // Read back from the header bytes written above (offsets 35 and 36 of the field table), so the
  // defaults are already applied.
  int first = block[35];
  int last = block[36];
  if (last < first) {
    spec.fail("the last character comes before the first");
  }
  // Face and family names, one after the other.
  Put(block, 45, Stored(block.size()), 4);
  Bytes face = encoder.ansi(spec.require("face").text(), spec.get("face"));
  block.insert(block.end(), face.begin(), face.end());
  block.push_back(0);
  // Without a family the face's bytes are stored a second time. Only the face's offset goes into
  // the header; the family is reached by passing the face's NUL, so the two must stay adjacent.
  Bytes family = spec.has("family") ? encoder.ansi(spec.get("family").text(), spec.get("family")) : face;
  block.insert(block.end(), family.begin(), family.end());
  block.push_back(0);
  // Extended text metrics.
  Put(block, 59, Stored(block.size()), 4);
  // The start is kept because the block grows by the next line, and all field offsets of this part
  // count from here.
  size_t etm = block.size();
  block.resize(block.size() + kExtTextMetricsSize, 0);
  // The part begins with its own size. It is written even when the description has no \"etm\";
  // then all its other bytes stay zero.
  Put(block, etm, kExtTextMetricsSize, 2);
  if (spec.has("etm")) {
    Node etmSpec = spec.get("etm");
    for (const HeaderField& field : kEtmFields) {
      // The bounds cover both the signed and the unsigned reading of 16 bits: -1 and 65535 both
      // end up as FF FF.
      Put(block, etm + field.offset, static_cast<uint32_t>(etmSpec.integerOr(field.key, 0, -32768, 65535)), 2);
    }
  }
  // Width table: one width per character from the first to the last.
  if (spec.has("widths")) {
    Put(block, 63, Stored(block.size()), 4);
    Node widths = spec.get("widths");
    // The widths are either a list or one number for all characters. For a single number the list
    // stays empty and is not indexed below.
    std::vector<Node> list = widths.isSequence() ? widths.items() : std::vector<Node>{};
    if (widths.isSequence() && static_cast<int>(list.size()) != last - first + 1) {
      widths.fail("the width table has one width per character from the first to the last (" +
                  std::to_string(last - first + 1) + ")");
    }
    // The counter is an int so that it can pass 255 and end the loop when the last character is
    // 255.
    for (int c = first; c <= last; ++c) {
      // The list starts at the first character: with first 32, the width of character 65 is entry
      // 33.
      long long width = widths.isSequence() ? list[c - first].integer(0, 65535) : widths.integer(0, 65535);
      block.push_back(static_cast<uint8_t>(width));
      block.push_back(static_cast<uint8_t>(width >> 8));
    }
  }
  if (spec.has("kerning")) {
    Put(block, 71, Stored(block.size()), 4);
    std::vector<Node> pairs = spec.get("kerning").items();
    ByteWriter w;
    // The number of pairs comes first, then four bytes for each pair.
    w.u16(static_cast<unsigned>(pairs.size()));
    for (const Node& pair : pairs) {
      std::vector<Node> parts = pair.items();
      if (parts.size() != 3) {
        pair.fail("a kerning pair is [first, second, amount]");
      }
      w.u8(static_cast<unsigned>(parts[0].integer(0, 255)));
      w.u8(static_cast<unsigned>(parts[1].integer(0, 255)));
      // The mask keeps the low 16 bits of a negative amount: -10 is stored as 0xFFF6.
      w.u16(static_cast<unsigned>(parts[2].integer(-32768, 32767)) & 0xFFFF);
    }
    block.insert(block.end(), w.bytes().begin(), w.bytes().end());
  }
  // Font id: hexadecimal digits.
  std::string id = spec.require("font-id").text();
  for (char c : id) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      spec.get("font-id").fail("a font id is hexadecimal digits");
    }
  }
  // The id is kept as its digit characters with a NUL, not converted to the bytes they spell.
  Put(block, 79, Stored(block.size()), 4);
  block.insert(block.end(), id.begin(), id.end());
  block.push_back(0);
  if (spec.has("dbcs")) {
    Node dbcs = spec.get("dbcs");
    dbcs.allowKeys({"ranges", "pairs"});
    size_t header = block.size();
    // The header field for these tables is 16 bits wide, unlike the 32-bit offsets above, so their
    // start must lie no further than position 65541.
    if (Stored(header) > 0xFFFF) {
      dbcs.fail("the block is too long for double-byte tables");
    }
    Put(block, 83, Stored(header), 2);
    // Reserves a zeroed 16-byte table header. The words at 6, 10 and 14 are filled in as each
    // table's start becomes known.
    block.resize(block.size() + 16, 0);
    Put(block, header + 6, Stored(block.size()), 2);
    std::vector<Node> ranges = dbcs.get("ranges").items();
    ByteWriter w;
    w.u16(static_cast<unsigned>(ranges.size()));
    for (const Node& range : ranges) {
      std::vector<Node> parts = range.items();
      if (parts.size() != 3) {
        range.fail("a width range is [first code, last code, width]");
      }
      for (const Node& part : parts) {
        w.u16(static_cast<unsigned>(part.integer(0, 65535)));
      }
    }
    block.insert(block.end(), w.bytes().begin(), w.bytes().end());
    Put(block, header + 10, Stored(block.size()), 2);
    block.resize(block.size() + 6, 0);  // range-array table: uint32, count 0
    Put(block, header + 14, Stored(block.size()), 2);
    std::vector<Node> pairs = dbcs.get("pairs").items();
    ByteWriter p;
    p.u16(static_cast<unsigned>(pairs.size()));
    // Starting at -1 lets code 0 come first. The comparison below then demands strictly rising
    // codes, so a code given twice is refused as well.
    long long previous = -1;
    for (const Node& pair : pairs) {
      std::vector<Node> parts = pair.items();
      if (parts.size() != 2) {
        pair.fail("a code width is [code, width]");
      }
      long long code = parts[0].integer(0, 65535);
      if (code <= previous) {
        pair.fail("code widths come in ascending code order");
      }
      previous = code;
      p.u16(static_cast<unsigned>(code));
      p.u16(static_cast<unsigned>(parts[1].integer(0, 65535)));
    }
    block.insert(block.end(), p.bytes().begin(), p.bytes().end());
  }
  // Written last because only now is the length final. It counts the whole block from byte 0, not
  // from the offset base.
  Put(block, 2, static_cast<uint32_t>(block.size()), 4);  // size
  return block;
}

}  // namespace dddc
