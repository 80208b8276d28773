// Rows, replies and tables.
#include "data-table.h"

#include "value-octets.h"
#include "value-oid.h"

namespace netcore {

using namespace NPmcResult;

// Implements the cursor of a row, the sender's address and the index-based positions of a table. A
// row keeps its own cells and hands out clones for the caller to release, one column per call. A
// table position is a plain index into the entries, so a caller steps forward until at gives null.
void VarBindRow::add(Oid name, ValuePtr value) { cells_.push_back(Cell{std::move(name), std::move(value)}); }

ECode VarBindRow::next_column(IPmcObjectId** oid, IPmcValue** value) {
  if (!value) return eInvalidArgument;
  *value = nullptr;
  if (oid) *oid = nullptr;
  if (cursor_ >= cells_.size()) return eIndexOutOfRange;
  const Cell& cell = cells_[cursor_];
  ECode code = eSuccess;
  IPmcValue* copy = cell.value->clone(&code);
  // The cursor has not moved yet, so a failed copy leaves the same column to be read again.
  if (!copy) return code;
  if (oid) {
    std::unique_ptr<ObjectIdValue> name(new (std::nothrow) ObjectIdValue);
    if (!name) {
      // The clone is still a raw pointer here and must be released by hand.
      copy->release();
      return eOutOfMemory;
    }
    name->set_text(oid_text(cell.name).c_str());
    *oid = name.release();
  }
  *value = copy;
  ++cursor_;
  return eSuccess;
}

NetworkAddress::NetworkAddress(const IpEndpoint& endpoint, bool owned) : endpoint_(endpoint), owned_(owned) {
  // High byte first: 0xC000020A gives 192, 0, 2, 10.
  uint8_t bytes[4] = {static_cast<uint8_t>(endpoint.address >> 24), static_cast<uint8_t>(endpoint.address >> 16),
                      static_cast<uint8_t>(endpoint.address >> 8), static_cast<uint8_t>(endpoint.address)};
  text_.set_text(format_dotted(bytes).c_str());
}

void NetworkAddress::release() {
  if (owned_) delete this;
}

IPmcNetworkAddress* NetworkAddress::clone(ECode* code) const {
  auto* copy = new (std::nothrow) NetworkAddress(endpoint_, true);
  set_code(code, copy ? eSuccess : eOutOfMemory);
  return copy;
}

IPmcDataTable::Position DataTable::begin(ECode* code) {
  set_code(code, eSuccess);
  return 0;
}

IPmcTableItem* DataTable::at(Position position) {
  return position < entries_.size() ? entries_[position]->item() : nullptr;
}

}  // namespace netcore
