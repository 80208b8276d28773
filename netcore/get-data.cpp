// IPmcGetData: gets of scalars and instances, and table walks by
// GetNextRequest that end with the first answer outside the first column.
#include <algorithm>
#include <cstring>

#include "data-table.h"
#include "request-target.h"
#include "requests.h"
#include "value-factory.h"

namespace netcore {
namespace {

using namespace NPmcResult;

// Reads values from one agent, either by a single GetRequest for the added names or by walking
// table columns row by row. The single-value calls go through get_one to get_all, which sends all
// names together and decodes the answers; get_data goes to walk, which derives each request from
// the instance of the last row. Both paths share the engine, which init must open first, and the
// list of names, which grows until clear_oids.
constexpr int32_t no_such_name = 2;

// A name counts as starting with itself. The size test comes first because std::equal would
// otherwise read past the end of a shorter name.
bool starts_with(const Oid& name, const Oid& prefix) {
  return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

Oid concat(const Oid& head, const Oid& tail) {
  Oid joined = head;
  joined.insert(joined.end(), tail.begin(), tail.end());
  return joined;
}

// Maps an agent's status into the result range: 2 gives -200 - 2 = -202, which is eSnmpNoSuchName.
ECode status_code(int32_t error_status) {
  return static_cast<ECode>(eSnmpErrorBase - error_status);
}

// The SNMPv2 exception values, which mean the instance is not there.
bool is_exception(uint8_t tag) { return tag >= 0x80 && tag <= 0x82; }

class GetData final : public IPmcGetData {
 public:
  void release() override { delete this; }

  ECode set_community(const char* community) override {
    if (ECode result = check_community(community); result != eSuccess) return result;
    engine_.set_community(community);
    return eSuccess;
  }

  ECode init(const char* address, IPmcNetworkAddress::EProtocol protocol, uint16_t port, uint32_t timeout_ms,
             uint32_t retries, uint32_t) override {
    Target target;
    if (ECode result = make_target(address, protocol, port, timeout_ms, retries, target); result != eSuccess)
      return result;
    return engine_.open(target, false);
  }

  ECode add_oid_string(const char* oid, bool scalar) override {
    Oid name;
    if (ECode result = parse_request_oid(oid, name); result != eSuccess) return result;
    if (scalar) name.push_back(0);  // a scalar is read as its instance 0
    names_.push_back(std::move(name));
    return eSuccess;
  }

  void clear_oids() override { names_.clear(); }

  ECode get_string(char* buffer) override {
    if (!buffer) return eInvalidArgument;
    // Emptied first, so the buffer holds a valid string even when the request fails.
    buffer[0] = '\0';
    ValuePtr value;
    if (ECode result = get_one(value); result != eSuccess) return result;
    ECode code = eSuccess;
    // This is a new string that must be released after the copy.
    IPmcString* text = value->as_string(&code);
    if (!text) return code;
    // At most 255 characters and the NUL: never more than the 256 bytes.
    size_t length = std::min<size_t>(text->length(), 255);
    if (length) std::memcpy(buffer, text->text(), length);
    buffer[length] = '\0';
    text->release();
    return eSuccess;
  }

  ECode get_integer(int32_t* value) override {
    if (!value) return eInvalidArgument;
    ValuePtr got;
    if (ECode result = get_one(got); result != eSuccess) return result;
    ECode code = eSuccess;
    int32_t number = got->as_integer(&code);
    // On a failed conversion the caller's variable keeps its old value.
    if (code == eSuccess) *value = number;
    return code;
  }

  ECode get_integers(int32_t* values, uint32_t count) override {
    // The count must match the added names exactly, since result i belongs to name i.
    if (!values || count == 0 || count != names_.size()) return eInvalidArgument;
    std::vector<ValuePtr> got;
    if (ECode result = get_all(got); result != eSuccess) return result;
    // One bad value does not stop the others: each number that converts is stored, a failed slot
    // is left as it was, and the first failure is returned.
    ECode first_failure = eSuccess;
    for (uint32_t i = 0; i < count; ++i) {
      ECode code = eSuccess;
      int32_t number = got[i]->as_integer(&code);
      if (code == eSuccess)
        values[i] = number;
      else if (first_failure == eSuccess)
        first_failure = code;
    }
    return first_failure;
  }

  ECode get_data(IPmcDataTable* table, const char* first_column) override {
    // Rows are added through the concrete class, so a table of another implementation is refused.
    // A null table gives a null cast and is refused as well.
    auto* rows = dynamic_cast<DataTable*>(table);
    if (!rows || !first_column) return eInvalidArgument;
    // The walk ends when the first column's answer leaves either this bound or the first added
    // name.
    Oid bound;
    if (ECode result = parse_request_oid(first_column, bound); result != eSuccess) return result;
    if (!engine_.is_open()) return eEmptyObjectId;
    if (names_.empty()) return eEmptyObjectId;
    return walk(*rows, bound);
  }

 private:
  ECode get_all(std::vector<ValuePtr>& values) {
    if (!engine_.is_open() || names_.empty()) return eEmptyObjectId;
    SnmpMessage reply;
    if (ECode result = engine_.exchange(ber::get_request, names_, reply); result != eSuccess) return result;
    // The status is tested before the bindings, so the agent's own error is reported rather than a
    // malformed reply.
    if (reply.error_status != 0) return status_code(reply.error_status);
    // Answers are matched to names by position, which needs equal counts.
    if (reply.bindings.size() != names_.size()) return eMalformedReply;
    for (const auto& binding : reply.bindings) {
      if (is_exception(binding.tag)) return eSnmpNoSuchName;
      ECode code = eSuccess;
      ValuePtr value(decode_value(binding.tag, binding.value, &code));
      if (!value) return code;
      values.push_back(std::move(value));
    }
    return eSuccess;
  }

  ECode get_one(ValuePtr& value) {
    // With no name at all, get_all returns eEmptyObjectId, so values[0] exists whenever it
    // succeeds.
    if (names_.size() > 1) return eInvalidArgument;
    std::vector<ValuePtr> values;
    if (ECode result = get_all(values); result != eSuccess) return result;
    value = std::move(values[0]);
    return eSuccess;
  }

  // Walks the added columns together: each GetNextRequest asks every column
  // for the instance after the row before. A column without an instance in
  // a row gives a NULL there; a column the agent ends early (noSuchName at
  // the end of its view) gives NULLs from then on.
  ECode walk(DataTable& table, const Oid& bound) {
    const size_t count = names_.size();
    // Indexed by column as added, not by place in the request; once set, a flag stays for the rest
    // of the walk.
    std::vector<bool> exhausted(count, false);
    // The empty suffix makes the first request ask for what follows the bare column names.
    // Starting from the first column's name, the order check below also covers the first answer.
    Oid suffix, previous = names_[0];
    // Only finished rows count towards the limit, and reaching it ends the walk with success. A
    // repeated request cannot loop forever, because each one drops a further column.
    for (size_t rows = 0; rows < walk_row_limit;) {
      // Maps each place in the request to its column, since exhausted columns are left out.
      std::vector<size_t> asked;
      std::vector<Oid> request;
      for (size_t i = 0; i < count; ++i) {
        if (exhausted[i]) continue;
        asked.push_back(i);
        request.push_back(concat(names_[i], suffix));
      }
      if (exhausted[0]) break;
      SnmpMessage reply;
      if (ECode result = engine_.exchange(ber::get_next_request, request, reply); result != eSuccess) return result;
      if (reply.error_status == no_such_name) {
        int32_t index = reply.error_index;
        if (index <= 1 || static_cast<size_t>(index) > asked.size()) break;  // the first column ended
        // The index counts from 1 within the request. With columns 0, 1 and 2 and column 1
        // exhausted, asked is {0, 2}, so an index of 2 marks column 2.
        exhausted[asked[static_cast<size_t>(index) - 1]] = true;
        // Asks again for the same row without that column, as the suffix has not changed.
        continue;
      }
      if (reply.error_status != 0) return status_code(reply.error_status);
      if (reply.bindings.size() != asked.size()) return eMalformedReply;
      const Oid& first = reply.bindings[0].name;
      // The first column decides where the table ends; a name equal to the column itself has no
      // instance and ends it too.
      if (is_exception(reply.bindings[0].tag) || !starts_with(first, bound) || !starts_with(first, names_[0]) ||
          first.size() == names_[0].size())
        break;
      // Names must keep rising; an agent that repeats an answer would otherwise fill the table up
      // to the row limit.
      if (!(previous < first)) return eWalkOutOfOrder;
      previous = first;
      // What follows the column name identifies the row: for column 1.3.6.1.2.1.43.5.1.1.16 and
      // answer 1.3.6.1.2.1.43.5.1.1.16.1 it is 1.
      Oid instance(first.begin() + static_cast<long>(names_[0].size()), first.end());

      auto row = std::make_unique<VarBindRow>();
      size_t position = 0;
      for (size_t i = 0; i < count; ++i) {
        Oid name = concat(names_[i], instance);
        ECode code = eSuccess;
        ValuePtr value;
        if (!exhausted[i]) {
          // The place advances for each column asked, even if its answer is then rejected, which
          // keeps later columns aligned.
          const VarBind& binding = reply.bindings[position++];
          // GetNextRequest skips a missing cell and answers with a later instance, so only the
          // exact name belongs in this row.
          if (binding.name == name && !is_exception(binding.tag)) {
            value.reset(decode_value(binding.tag, binding.value, &code));
            if (!value) return code;
          }
        }
        // Keeps the row at full width, so a cell's position always tells its column.
        if (!value) value.reset(new_value(IPmcValue::eTagNull, &code));
        if (!value) return code;
        row->add(std::move(name), std::move(value));
      }
      // Rows added before a later failure stay in the caller's table.
      table.add(std::move(row));
      suffix = std::move(instance);
      ++rows;
    }
    return eSuccess;
  }

  SnmpEngine engine_;
  // The order of adding matters: the first name leads the walk, and results follow this order.
  std::vector<Oid> names_;
};

}  // namespace

IPmcGetData* create_get_data(ECode* code) {
  auto* object = new (std::nothrow) GetData;
  set_code(code, object ? eSuccess : eOutOfMemory);
  return object;
}

}  // namespace netcore
