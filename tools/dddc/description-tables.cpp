// The numbered tables of a model description, in the layout the reader
// walks (one source with the reader: drvcore/ddd-table-layout.h).
#include "compiler.h"
#include "ddd-table-layout.h"

namespace dddc {

namespace {

// Turns the tables section of a description into one byte string per numbered table, starting at
// table 1. The shared layout decides the shape of each: a stored count puts a 16-bit item count
// first, a stored size makes each element a text with its 16-bit length, and otherwise an element
// is a number of fixed width, low byte first. CompileTables walks all table numbers in order,
// whether described or not.
void Number(ByteWriter& w, const Node& spec, uint16_t size) {
  // Signed and unsigned spellings are both accepted: size 1 takes -128 to 255, and -1 and 255 both
  // end up as the byte FF.
  long long value = spec.integer(size == 4 ? -2147483648LL : -(1LL << (8 * size - 1)),
                                 size == 4 ? 4294967295LL : (1LL << (8 * size)) - 1);
  for (uint16_t i = 0; i < size; ++i) {
    w.u8(static_cast<unsigned>(static_cast<unsigned long long>(value) >> (8 * i)) & 0xFF);
  }
}

void Text(ByteWriter& w, const Node& spec, const TextEncoder& encoder) {
  Bytes stored = StoredString(spec, encoder);
  if (stored.size() > 0xFFFF) {
    spec.fail("a text holds at most 65,535 bytes");
  }
  w.u16(static_cast<unsigned>(stored.size()));
  w.append(stored);
}

}  // namespace

CompiledTables CompileTables(Compiler& compiler, const Node& tables, uint32_t fileVersion) {
  CompiledTables result;
  std::map<int, Node> given;
  if (tables.present()) {
    for (const std::string& key : tables.keys()) {
      Node value = tables.get(key);
      // The key is wrapped in a node carrying the value's position, so a bad table number is
      // reported at its place in the description. Table 0 can't be given.
      long long number = Node(YAML::Node(key), value.line(), value.column()).integer(1, ddd::kTableCount - 1);
      given[static_cast<int>(number)] = value;
    }
  }
  // Describing table 39 is enough to have it written, even below the version that requires it.
  result.withTable39 = fileVersion >= ddd::kTable39Version || given.count(39);
  int last = result.withTable39 ? 39 : 38;
  for (int t = 1; t <= last; ++t) {
    const ddd::TableLayout& layout = ddd::kTableLayout[t];
    auto found = given.find(t);
    Node spec = found != given.end() ? found->second : Node();
    ByteWriter w;
    if (layout.count != ddd::kStored) {
      // One element.
      if (layout.size != ddd::kStored) {
        if (spec.present()) {
          Number(w, spec, layout.size);
        } else {
          // An absent number still takes its full width, because the tables follow one another
          // without gaps and a shorter one would shift all that come after.
          w.zeros(layout.size);
        }
      } else {
        Text(w, spec, compiler.encoder());
      }
    } else {
      // An absent counted table becomes a count of 0 with no items.
      std::vector<Node> items = spec.present() ? spec.itemsOrOne() : std::vector<Node>{};
      w.u16(static_cast<unsigned>(items.size()));
      for (const Node& item : items) {
        if (layout.size != ddd::kStored) {
          Number(w, item, layout.size);
        } else {
          Text(w, item, compiler.encoder());
        }
      }
    }
    result.tables[t] = w.take();
  }
  return result;
}

}  // namespace dddc
