// libFuzzer target: the model database reader and every record kind, over a
// damaged model database (the partner file the sample's) or a damaged
// partner file (the model database the sample's). The first input byte
// chooses which file the rest replaces: even the model database, odd the
// partner file. Every reader is called on every table, kind, record and
// feature, as the driver's queries call them.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>

#include <kemaro/drvcore/ddd-records.h>

#include "kemaro/fuzzing.h"

namespace {

namespace fs = std::filesystem;

fs::path modelPath, partnerPath;
std::string sampleModel, samplePartner;

// Calls every reader on every table, kind and record of an open model;
// answers how many reads succeeded.
size_t ReadEverything(DddStream* m, DddStream* p) {
  size_t ok = 0;
  auto count = [&ok](WORD status) {
    if (status == DDD_OK) ++ok;
    return status;
  };
  DddHeaderRecord* header = nullptr;
  if (count(DddReadHeader(m, &header)) == DDD_OK) DddFreeRecord(header, -1);
  for (WORD t = 0; t <= DDD_TABLE_COUNT; ++t) {
    WORD n = DddTableCount(m, t);
    for (WORD size : {1, 2, 4}) {
      BYTE element[4];
      count(DddReadTableElement(m, t, size, 0, element));
      DddReadItemValue(m, t, size, 1);
      void* array = nullptr;
      WORD elements = 0;
      if (count(DddReadTableArray(m, t, size, &elements, &array)) == DDD_OK) DddFreeBuffer(array);
    }
    for (WORD i = 0; i <= n && i < 8; ++i) {
      LPWSTR text = nullptr;
      if (count(DddReadTableString(m, t, i, &text, nullptr)) == DDD_OK) DddFreeBuffer(text);
    }
  }
  DWORD words[2];
  DddCapabilityWords(m, words);
  std::set<WORD> featureKeys;
  for (WORD kind = 3; kind <= 23; ++kind) {
    WORD n = DddCountEntries(m, kind);
    for (WORD i = 1; i <= n + 1 && i <= 32; ++i) {
      for (BOOL full : {TRUE, FALSE}) {
        DddRecord* record = nullptr;
        if (count(DddReadRecord(full, m, p, kind, i, &record)) != DDD_OK) continue;
        if (kind == DDD_KIND_FEATURE || kind == DDD_KIND_FEATURE_OPTION) featureKeys.insert(record->key);
        // The search by key walks the whole index: only for the first few
        // records of a kind, to keep the run fast.
        DddRecord* again = nullptr;
        if (i <= 4 && count(DddFindRecord(full, m, p, kind, record->key, 0, &again)) == DDD_OK)
          DddFreeRecord(again, -1);
        // Accessors of every kind on every record.
        WORD w = 0;
        BYTE b = 0;
        LPCWSTR text = nullptr;
        const void* value = nullptr;
        DddRecordName(record);
        DddListFirstPair(record);
        DddListItem(record, 1, &w);
        DddListFlag(record, &b);
        DddPaperSize(record);
        DddPaperRange(record, &b, nullptr, nullptr);
        DddRecordVersionedValue(record, &w);
        DddFontListString(record, 1, &text);
        DddCommandItem(record, 1, &w, &w, &value);
        DddKind21Item(record, 1, &w, &w, &w, &value);
        DddItemString(record, 1, &text);
        DddDataBlock* picture = nullptr;
        if (count(DddReadPicture(m, p, record, &picture)) == DDD_OK) DddFreeRecord(picture, -1);
        DddRecord* linked = nullptr;
        if (count(DddOptionLinkedRecord(full, m, p, record, &linked, &w)) == DDD_OK) DddFreeRecord(linked, -1);
        SHORT x, y;
        DddPictureRecord* layer = nullptr;
        if (count(DddReadLinkedRecords(m, p, record, &x, &y, &layer)) == DDD_OK) DddFreeRecord(layer, -1);
        if (kind == DDD_KIND_CONSTRAINT || kind == DDD_KIND_CONSTRAINT8) {
          auto* c = static_cast<DddConstraintRecord*>(record);
          count(DddExpandTableValue(m, &c->trigger.value));
          for (WORD j = 0; j < c->conditions.count; ++j) count(DddExpandTableValue(m, &c->conditions.items[j].condition.value));
        }
        DddFreeRecord(record, -1);
      }
    }
  }
  for (WORD key : featureKeys) {
    for (WORD c = 0; c <= 4; ++c) {
      DddOptionInfo* info = nullptr;
      if (count(DddGetOptionInfo(m, p, key, c, &info)) == DDD_OK) DddFreeRecord(info, -1);
      LPWSTR name = nullptr;
      void* value = nullptr;
      WORD type = 0, length = 0;
      if (count(DddOptionValueCopy(m, p, key, c, &name, &value, &type, &length)) == DDD_OK) {
        DddFreeBuffer(name);
        DddFreeBuffer(value);
      }
      WORD kind = key >= 4097 && key <= 4360 ? DDD_KIND_FEATURE_OPTION : DDD_KIND_FEATURE;
      if (count(DddReadOptionName(m, p, kind, key, c, &name)) == DDD_OK) DddFreeBuffer(name);
    }
    void* value = nullptr;
    WORD type = 0, length = 0;
    if (count(DddGetFeatureDefault(m, p, key, &value, &type, &length)) == DDD_OK) DddFreeBuffer(value);
    LPWSTR text = nullptr;
    if (count(DddFeatureText(m, p, key, nullptr, &text)) == DDD_OK) DddFreeBuffer(text);
    BYTE wanted[8] = {9, 0, 0, 0, 0, 0, 0, 0};
    void* found = nullptr;
    WORD kind = 0;
    if (count(DddFindFeature(TRUE, m, p, key, wanted, &kind, &found)) == DDD_OK) DddFreeRecord(static_cast<DddRecord*>(found), -1);
  }
  SHORT pValue, qValue;
  DddPictureRecord* picture = nullptr;
  if (count(DddReadPair(m, p, &pValue, &qValue, &picture)) == DDD_OK) DddFreeRecord(picture, -1);
  return ok;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fs::path dir = kemaro::fuzzing::use_scratch_root() / "model";
  fs::create_directories(dir);
  // The sample colour model, and the partner files of the test models the
  // seeds come from, so that a header naming one of them finds it.
  for (const auto& entry : fs::directory_iterator(kemaro::fuzzing::bin_dir() / "fuzz-models"))
    fs::copy_file(entry.path(), dir / entry.path().filename(), fs::copy_options::overwrite_existing);
  modelPath = dir / "VK4800QX.DDD";
  partnerPath = dir / "VK4800QX.DPF";
  sampleModel = kemaro::fuzzing::read_file(modelPath);
  samplePartner = kemaro::fuzzing::read_file(partnerPath);
  if (sampleModel.empty() || samplePartner.empty()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool partner = data[0] & 1;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  kemaro::fuzzing::write_file(partner ? partnerPath : modelPath, bytes);
  DddStream model{}, partnerStream{};
  if (DddOpenFiles(Wide(modelPath.string()).c_str(), &model, &partnerStream) == DDD_OK) {
    ReadEverything(&model, &partnerStream);
    DddCloseFiles(&model, &partnerStream);
  }
  kemaro::fuzzing::write_file(partner ? partnerPath : modelPath, partner ? samplePartner : sampleModel);
  return 0;
}
