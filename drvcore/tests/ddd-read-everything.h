// Test support shared by the model database's damage tests and its fuzz
// target: every reader called on an open model.
#pragma once

#include <cstddef>
#include <set>

#include <kemaro/drvcore/ddd-records.h>

namespace ddd_exercise {

// Calls every reader on every table, kind and record of an open model, as
// the driver's queries call them; answers how many reads succeeded. Each
// result is handed to `check` first. The damage tests read up to 64 records
// of a kind and search each by its key; the fuzz target, which must stay
// fast, reads 32 and searches only the first 4 (the search walks the whole
// index).
// With `parts` above 1 only the records whose number falls in `share` are
// read (numbers n with n % parts == share), so that each fuzz input reads
// a share and other inputs the rest.
struct ReadLimits {
  WORD recordsPerKind = 64;
  WORD searchesPerKind = 0xFFFF;
  WORD parts = 1;
  WORD share = 0;
};

template <class Check>
size_t ReadEverything(DddStream* m, DddStream* p, ReadLimits limits, Check check) {
  size_t ok = 0;
  auto count = [&ok, &check](WORD status) {
    check(status);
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
    for (WORD i = 1; i <= n + 1 && i <= limits.recordsPerKind; ++i) {
      if (limits.parts > 1 && i % limits.parts != limits.share) continue;
      for (BOOL full : {TRUE, FALSE}) {
        DddRecord* record = nullptr;
        if (count(DddReadRecord(full, m, p, kind, i, &record)) != DDD_OK) continue;
        if (kind == DDD_KIND_FEATURE || kind == DDD_KIND_FEATURE_OPTION) featureKeys.insert(record->key);
        DddRecord* again = nullptr;
        if (i <= limits.searchesPerKind && count(DddFindRecord(full, m, p, kind, record->key, 0, &again)) == DDD_OK)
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

}  // namespace ddd_exercise
