// Seeds of the driver core's fuzz targets, made from the sample models:
//   drvcore-seeds <kind> [files...] <seed dir>
// kinds: model (each file given, as model database "\0" + bytes or, for a
// .DPF, partner file "\1" + bytes), devmode (the sample printer's DEVMODE at
// each version word, its public part alone, its whole settings buffer),
// printer-data (its printer data block at each version word), text-codec
// (encoded texts), records (user setting records of each version, DFAX001
// fax records).
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz-printer.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/fax-data.h"
#include "kemaro/drvcore/setting-values.h"
#include "kemaro/drvcore/text-codec.h"
#include "kemaro/drvcore/user-settings-store.h"

using namespace drvcore_fuzz;

namespace {

fs::path out;
// Counts the seeds written; main turns a count of zero into exit status 1.
int seeds = 0;

// Takes an explicit size because seeds hold zero bytes, a leading one included. `out` must be set
// before the first call, which main does ahead of looking at the kind.
void Seed(const std::string& name, const void* bytes, size_t size) {
  kemaro::fuzzing::write_seed(out, name, std::string_view(static_cast<const char*>(bytes), size));
  ++seeds;
}

// Writes a number setting in its own type.
void Set(const Settings& s, WORD id, LONG value) {
  WORD type = 0;
  DWORD length = 0;
  SETTING_VALUE slot = 0;
  // This read is only for the setting's type; the value it returns is dropped, and the slot is
  // cleared so that none of it remains beside the new value.
  if (DeviceDataGetValue(id, s.dm(), s.pd(), &type, &length, &slot) != DEVICE_DATA_OK) Fail("a version setting");
  slot = 0;
  StoreTypedValue(type, &slot, &value);
  if (!SetSettingValue(id, s.dm(), s.pd(), -1, type, &slot)) Fail("a version setting");
}

// Used for setting 257 of the DEVMODE and for setting 8204 of the printer data block. Only that
// word changes in a seed; the size and signature words keep their current values.
const LONG kVersions[] = {0x0100, 0x3000, 0x4007, 0x5000, 0x5002, 0x5003, 0x5010, 0x6000};

void Defaults(SamplePrinter& printer, Settings& s) {
  ModelHandle* model = ModelOpen(printer.handle());
  if (!model || !InitDefaultSettings(model, s.dm(), s.pd(), printer.name())) Fail("the sample model's defaults");
  ModelClose(model);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string kind = argv[1];
  out = argv[argc - 1];
  if (kind == "model") {
    // The last argument is the seed directory, so the loop stops before it: with argc 5 the files
    // are argv[2] and argv[3].
    for (int i = 2; i + 1 < argc; ++i) {
      fs::path file = argv[i];
      std::string bytes = kemaro::fuzzing::read_file(file);
      if (bytes.empty()) Fail("an empty model file");
      std::string ext = file.extension().string();
      bool partner = ext == ".DPF" || ext == ".dpf";
      // The prefix is built by count because a "\0" literal would make an empty string. The joined
      // temporary lives until Seed returns, so its data pointer stays valid for the call.
      Seed(file.filename().string(), (std::string(1, partner ? '\1' : '\0') + bytes).data(), bytes.size() + 1);
    }
  } else if (kind == "devmode" || kind == "printer-data") {
    SamplePrinter printer;
    Settings s;
    Defaults(printer, s);
    if (kind == "devmode") {
      Seed("settings-buffer", s.bytes(), FULL_SETTINGS_BUFFER_BYTES);
      Seed("public", s.bytes(), 220);
      for (LONG version : kVersions) {
        // A fresh copy each round keeps one version's change out of the next seed.
        Settings v;
        std::memcpy(v.bytes(), s.bytes(), FULL_SETTINGS_BUFFER_BYTES);
        Set(v, 257, version);
        // The name carries the version in decimal: 0x0100 gives version-256 and 0x5000 gives
        // version-20480.
        Seed("version-" + std::to_string(version), v.bytes(), DRIVER_DEVMODE_BYTES);
      }
    } else {
      Seed("current", s.block(), PRINTER_DATA_BLOCK_BYTES);
      for (LONG version : kVersions) {
        Settings v;
        std::memcpy(v.block(), s.block(), PRINTER_DATA_BLOCK_BYTES);
        Set(v, 8204, version);
        Seed("version-" + std::to_string(version), v.block(), PRINTER_DATA_BLOCK_BYTES);
      }
    }
  } else if (kind == "text-codec") {
    for (const char* text : {"secret", "1234", "a much longer account code text", "x"}) {
      char encoded[128];
      int length = 0;
      if (TextCodecEncode(reinterpret_cast<const BYTE*>(text), static_cast<int>(std::strlen(text)), encoded, &length,
                          sizeof encoded) != TEXT_CODEC_OK)
        Fail("the text codec");
      // First byte: the caller's room, as the target reads it.
      std::string seed = std::string(1, '\0') + std::string(encoded, length);
      Seed(std::string("encoded-") + text, seed.data(), seed.size());
      // Position 5 is after the lead byte and four encoded characters. insert throws if the seed
      // is shorter than that, so a new text must encode to at least four characters.
      seed.insert(5, " \r\n");
      Seed(std::string("spaced-") + text, seed.data(), seed.size());
    }
  } else if (kind == "records") {
    SamplePrinter printer;
    Settings s;
    Defaults(printer, s);
    std::vector<BYTE> record(USER_SETTING_RECORD_BYTES);
    BuildUserSettingInfo(printer.handle(), s.pd(), record.data());
    // The lead byte tells the record kinds apart: 0 before user setting records, 1 before fax
    // records.
    std::string v3 = std::string(1, '\0') + std::string(record.begin(), record.end());
    Seed("user-setting-v3", v3.data(), v3.size());
    for (WORD version : {WORD{1}, WORD{2}}) {
      // Versions 1 and 2 are both cut to the version 2 length, then get their number written over
      // the first two bytes, where the version word lies.
      std::vector<BYTE> older(record.begin(), record.begin() + USER_SETTING_V2_BYTES);
      std::memcpy(older.data(), &version, 2);
      std::string seed = std::string(1, '\0') + std::string(older.begin(), older.end());
      Seed("user-setting-v" + std::to_string(version), seed.data(), seed.size());
    }
    for (WORD count : {WORD{0}, WORD{1}, WORD{3}}) {
      // A count of 0 leaves the header alone, with no destinations behind it.
      std::vector<BYTE> fax(FAX_RECORD_HEADER_BYTES + size_t{count} * FAX_DESTINATION_BYTES, 0);
      FaxRecordHeader header{};
      // The byte counts of these text copies include the terminating zero: 7 characters and the
      // zero are 8 units of 2 bytes, 16 in all. Changing a text means changing its count.
      std::memcpy(header.tag, u"DFAX001", 16);
      header.count = count;
      std::memcpy(header.textA, u"Sender", 14);
      std::memcpy(fax.data(), &header, sizeof header);
      for (WORD i = 0; i < count; ++i) {
        FaxDestination d{};
        // The selectors vary with the index so that three destinations differ: kind runs 0, 1, 0,
        // item3Selector 0, 1, 2 and itemSelector 1, 2, 1.
        d.kind = i % 2;
        std::memcpy(d.number, u"0123456789", 22);
        d.prefixKind = 2;
        std::memcpy(d.recipient, u"Recipient", 20);
        d.item3Selector = i % 3;
        d.itemSelector = 1 + i % 2;
        d.item4Number = 42;
        std::memcpy(d.item4Text, u"code", 10);
        d.item1Number = 7;
        d.item1Flag = 1;
        std::memcpy(d.item1Codes, u"1,23,", 12);
        std::memcpy(d.item5Text, u"five", 10);
        std::memcpy(d.item6Text, u"six", 8);
        std::memcpy(fax.data() + FAX_RECORD_HEADER_BYTES + size_t{i} * FAX_DESTINATION_BYTES, &d, sizeof d);
      }
      std::string seed = std::string(1, '\1') + std::string(fax.begin(), fax.end());
      Seed("fax-" + std::to_string(count), seed.data(), seed.size());
    }
  } else {
    std::fprintf(stderr, "drvcore-seeds: unknown kind %s\n", kind.c_str());
    return 2;
  }
  // A model run given only the seed directory writes nothing and so ends with 1.
  return seeds > 0 ? 0 : 1;
}
