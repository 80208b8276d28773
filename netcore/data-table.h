// The lists handed out by walks and discoveries: rows of variable bindings,
// discovery replies with their sender, and the table that owns them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datagram-socket.h"
#include "snmp-message.h"
#include "value-string.h"

namespace netcore {

// Holds the results that walks and discoveries hand to callers. A DataTable owns its items through
// TableEntry, whose virtual destructor lets it delete rows and responses alike; the public item
// interfaces have protected, non-virtual destructors. A response embeds its sender's address and
// one row, so pointers to these are borrowed and end with the response. Cell values are ended
// through release, not delete.
struct ReleaseValue {
  void operator()(IPmcValue* value) const { value->release(); }
};
using ValuePtr = std::unique_ptr<IPmcValue, ReleaseValue>;

// What a table owns, whatever kind of item it is.
class TableEntry {
 public:
  virtual ~TableEntry() = default;
  // The caller's view of the entry, as at returns it; the pointer is borrowed and ends with the
  // entry.
  virtual IPmcTableItem* item() = 0;
};

class VarBindRow final : public IPmcVarBindRow, public TableEntry {
 public:
  void add(Oid name, ValuePtr value);
  NPmcResult::ECode next_column(IPmcObjectId** oid, IPmcValue** value) override;
  uint32_t column_count() const override { return static_cast<uint32_t>(cells_.size()); }
  void rewind() override { cursor_ = 0; }
  IPmcVarBindRow* as_row() override { return this; }
  IPmcSnmpResponse* as_response() override { return nullptr; }
  IPmcTableItem* item() override { return this; }

 private:
  struct Cell {
    Oid name;
    ValuePtr value;
  };
  std::vector<Cell> cells_;
  // The one read position of the row: a second reader goes on where the first stopped, unless
  // rewind is called.
  size_t cursor_ = 0;
};

class NetworkAddress final : public IPmcNetworkAddress {
 public:
  NetworkAddress(const IpEndpoint& endpoint, bool owned);
  void release() override;
  IPmcNetworkAddress* address_value() override { return this; }
  IPmcString* address_text() override { return &text_; }
  EProtocol protocol() const override { return eIp; }
  uint16_t port() const override { return endpoint_.port; }
  IPmcNetworkAddress* clone(NPmcResult::ECode* code) const override;

 private:
  IpEndpoint endpoint_;
  // True for clones, which release deletes; false for the address embedded in a response, which
  // must not be deleted by itself.
  bool owned_;
  PmcString text_;
};

class SnmpResponse final : public IPmcSnmpResponse, public TableEntry {
 public:
  explicit SnmpResponse(const IpEndpoint& source) : source_(source, false) {}
  IPmcNetworkAddress* source() override { return &source_; }
  IPmcVarBindRow* bindings() override { return &row_; }
  VarBindRow& row() { return row_; }
  IPmcVarBindRow* as_row() override { return nullptr; }
  IPmcSnmpResponse* as_response() override { return this; }
  IPmcTableItem* item() override { return this; }

 private:
  NetworkAddress source_;
  VarBindRow row_;
};

class DataTable final : public IPmcDataTable {
 public:
  Position begin(NPmcResult::ECode* code) override;
  void end(Position) override {}
  IPmcTableItem* at(Position position) override;
  // There is no bound here; at answers null for a position past the end.
  void next(Position& position) override { ++position; }
  void release() override { delete this; }
  uint32_t size() const override { return static_cast<uint32_t>(entries_.size()); }

  void add(std::unique_ptr<TableEntry> entry) { entries_.push_back(std::move(entry)); }
  // Deletes the entries, so item pointers taken from at are dangling afterwards.
  void clear() { entries_.clear(); }

 private:
  std::vector<std::unique_ptr<TableEntry>> entries_;
};

}  // namespace netcore
