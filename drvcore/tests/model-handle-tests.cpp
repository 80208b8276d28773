// Opening a printer's model through the spooler: the model database named
// as the driver's data file, its partner file and its preset file beside
// it; closing; handles over borrowed streams; printers whose model cannot
// be opened.
#include <gtest/gtest.h>

#include <fstream>

#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/preset-config.h"
#include "ddd-internal.h"
#include "model-fixture.h"

using namespace model_testing;

namespace {

TEST(ModelHandle, APrinterOfTheSampleModelOpensWithItsPartnerAndPresetFile) {
  struct Row {
    const char* stem;
    const char* name;
    WORD colour;
    WORD duplexFlags;  // the sample preset files show duplex on the colour model only
  };
  const Row rows[] = {{"VK4800QX", "Vosk Laser Printer 4800qx", MODEL_COLOR_COLOR, PRESET_FLAG_SHOW},
                      {"VK4200DN", "Vosk Laser Printer 4200dn", MODEL_COLOR_MONO, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stem);
    ModelPrinter printer(Sample(std::string(row.stem) + ".DDD"), SampleFiles(row.stem),
                         Wide(std::string("Printer ") + row.stem));
    ModelHandle* handle = ModelOpen(printer.handle());
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(handle->model->openMarker, nullptr);
    EXPECT_NE(handle->partner->openMarker, nullptr);
    WORD error = 9;
    Block name(ModelGetModelName(handle, &error));
    EXPECT_EQ(error, MODEL_ERROR_NONE);
    EXPECT_EQ(Narrow(static_cast<LPCWSTR>(name.p)), row.name);
    EXPECT_EQ(ModelColorKind(handle), row.colour);
    ASSERT_NE(handle->presets, nullptr);
    WORD flags = 0xFFFF;
    GetPresetFlags(16, handle->presets, &flags);
    EXPECT_EQ(flags, row.duplexFlags);
    EXPECT_TRUE(ModelClose(handle));
  }
}

TEST(ModelHandle, ThePresetFileIsFoundBesideTheModelUnderThePartnersName) {
  // A preset file of the test's own in place of the sample's.
  const fs::path preset = WriteFile("VK4800QX.cfg", "[Vosk_Laser_Printer_4800qx]\nMONOCOLOR_PRINT=on\n");
  ModelPrinter printer(Sample("VK4800QX.DDD"), {Sample("VK4800QX.DPF"), preset, Sample("kemaroir.xrs")});
  ModelHandle* handle = ModelOpen(printer.handle());
  ASSERT_NE(handle, nullptr);
  WORD flags = 0;
  EXPECT_TRUE(GetPresetFlags(270, handle->presets, &flags));
  EXPECT_EQ(flags, PRESET_FLAG_ENFORCED | PRESET_FLAG_DIMOUT);
  Block path(GetPresetConfigPath(handle));
  ASSERT_NE(path.p, nullptr);
  const std::string text = Narrow(static_cast<LPCWSTR>(path.p));
  EXPECT_EQ(text.substr(text.rfind('\\') + 1), "VK4800QX.cfg");
  EXPECT_TRUE(ModelClose(handle));
}

TEST(ModelHandle, WithoutAPresetFileTheModelHasNoRules) {
  ModelPrinter printer(Sample("VK4800QX.DDD"), {Sample("VK4800QX.DPF"), Sample("kemaroir.xrs")});
  ModelHandle* handle = ModelOpen(printer.handle());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->presets, nullptr);
  EXPECT_TRUE(ModelClose(handle));
}

TEST(ModelHandle, AModelWithoutPartnerClosesWithZeroAndFreesEverything) {
  ModelPrinter printer(Fixture("odd", "ODD.DDD"), {});
  ModelHandle* handle = ModelOpen(printer.handle());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->partner->openMarker, nullptr);
  // No partner name, so no preset file name either.
  EXPECT_EQ(GetPresetConfigPath(handle), nullptr);
  EXPECT_FALSE(ModelClose(handle));
  EXPECT_FALSE(ModelClose(nullptr));
}

TEST(ModelHandle, PrintersWhoseModelCannotBeOpenedGiveNoHandle) {
  struct Row {
    const char* name;
    const char* file;
    const char* text;
  };
  const Row rows[] = {{"another extension", "MODEL.DDX", nullptr},
                      {"no extension", "MODEL", nullptr},
                      {"not a model database", "TEXT.DDD", "a text file, not a model database"},
                      {"an empty file", "EMPTY.DDD", ""}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::path file = kemaro::testing::test_root() / row.file;
    if (row.text) {
      WriteFile(row.file, row.text);
    } else {
      fs::copy_file(Sample("VK4800QX.DDD"), file, fs::copy_options::overwrite_existing);
    }
    ModelPrinter printer(file, {Sample("VK4800QX.DPF")}, u"Broken " + Wide(std::to_string(n++)));
    EXPECT_EQ(ModelOpen(printer.handle()), nullptr);
  }
  EXPECT_EQ(ModelOpen(nullptr), nullptr);
  EXPECT_EQ(ModelOpen(reinterpret_cast<HANDLE>(0x1234)), nullptr);
  EXPECT_EQ(GetDriverDataFile(nullptr), nullptr);
}

// Every option of a feature is read at the feature's one value type: the
// mono sample with its third paper size option changed to a 32-bit value is
// refused, while the same files at the raw reader still open.
TEST(ModelHandle, AModelWhoseFeatureMixesValueTypesIsRefused) {
  const fs::path mixed = Fixture("mixed-paper", "VK4200DN.DDD");
  {
    ModelPrinter printer(mixed, {Fixture("mixed-paper", "VK4200DN.DPF"), Sample("VK4200DN.cfg")}, u"Mixed");
    EXPECT_EQ(ModelOpen(printer.handle()), nullptr);
  }
  OpenModel raw(mixed);
  EXPECT_EQ(raw.status(), DDD_OK);
  EXPECT_EQ(DddCheckOptionTypes(raw->model, raw->partner), DDD_ERROR);
  OpenModel intact(Sample("VK4200DN.DDD"));
  ASSERT_EQ(intact.status(), DDD_OK);
  EXPECT_EQ(DddCheckOptionTypes(intact->model, intact->partner), DDD_OK);
}

// An option that does not read whole is passed over by the type check,
// however its value reads: the mixed option of the mono sample under a name
// too long to hand out leaves the feature of one type.
TEST(ModelHandle, AnUnreadableOptionDoesNotMixAFeaturesTypes) {
  OpenModel raw(Fixture("long-name-paper", "VK4200DN.DDD"));
  ASSERT_EQ(raw.status(), DDD_OK);
  DddRecord* feature = nullptr;
  ASSERT_EQ(DddFindRecord(FALSE, raw->model, raw->partner, DDD_KIND_FEATURE, 8, 0, &feature), DDD_OK);
  DddRecord* option = nullptr;
  EXPECT_EQ(DddFeatureOptionAt(FALSE, raw->model, raw->partner, feature, FALSE, 3, nullptr, &option), DDD_ERROR);
  DddFreeRecord(feature, -1);
  EXPECT_EQ(DddCheckOptionTypes(raw->model, raw->partner), DDD_OK);
}

// A feature that does not read whole is passed over too, even when its
// options mix types: the two features with the mixed paper size options
// under a name too long to hand out.
TEST(ModelHandle, AnUnreadableFeatureIsNotRefusedForItsOptions) {
  OpenModel raw(Fixture("long-name-feature", "VK4200DN.DDD"));
  ASSERT_EQ(raw.status(), DDD_OK);
  DddRecord* feature = nullptr;
  for (WORD key : {WORD{8}, WORD{1824}})
    EXPECT_NE(DddFindRecord(FALSE, raw->model, raw->partner, DDD_KIND_FEATURE, key, 0, &feature), DDD_OK) << key;
  EXPECT_EQ(DddCheckOptionTypes(raw->model, raw->partner), DDD_OK);
}

// A copy of a model database and its partner under a header text of the
// test's own, so that no other test has had its files checked.
fs::path MarkedCopy(const fs::path& model, const std::string& mark) {
  const fs::path dir = kemaro::testing::test_root() / mark;
  fs::create_directories(dir);
  fs::copy_file(model, dir / model.filename(), fs::copy_options::overwrite_existing);
  fs::path partner = model;
  partner.replace_extension(".DPF");
  fs::copy_file(partner, dir / partner.filename(), fs::copy_options::overwrite_existing);
  std::fstream file(dir / model.filename(), std::ios::in | std::ios::out | std::ios::binary);
  std::string text(DDD_HEADER_TEXT_SIZE, '\0');
  text.replace(0, mark.size(), mark);
  file.seekp(DDD_HEADER_TEXT_OFFSET);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  return dir / model.filename();
}

// The type check's verdict is given again only for byte-equal files: a
// model that differs from a checked one by its mixed option is checked and
// refused, and the intact one is answered again without a new check.
TEST(ModelHandle, TheTypeCheckVerdictIsKeptOnlyForTheSameFiles) {
  OpenModel intact(MarkedCopy(Sample("VK4200DN.DDD"), "verdict-intact"));
  OpenModel mixed(MarkedCopy(Fixture("mixed-paper", "VK4200DN.DDD"), "verdict-mixed"));
  ASSERT_EQ(intact.status(), DDD_OK);
  ASSERT_EQ(mixed.status(), DDD_OK);
  const DWORD runs = ddd::OptionTypeChecksRun();
  EXPECT_EQ(DddCheckOptionTypesKept(intact->model, intact->partner), DDD_OK);
  EXPECT_EQ(DddCheckOptionTypesKept(mixed->model, mixed->partner), DDD_ERROR);
  EXPECT_EQ(ddd::OptionTypeChecksRun(), runs + 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(DddCheckOptionTypesKept(intact->model, intact->partner), DDD_OK);
    EXPECT_EQ(DddCheckOptionTypesKept(mixed->model, mixed->partner), DDD_ERROR);
  }
  EXPECT_EQ(ddd::OptionTypeChecksRun(), runs + 2);

  // The same model database without its partner file is not the same.
  DddCloseFile(intact->partner);
  EXPECT_EQ(DddCheckOptionTypesKept(intact->model, intact->partner), DDD_OK);
  EXPECT_EQ(ddd::OptionTypeChecksRun(), runs + 3);
}

TEST(ModelHandle, AMissingPartnerFileFailsTheOpen) {
  ModelPrinter printer(Sample("VK4800QX.DDD"), {Sample("kemaroir.xrs")});
  EXPECT_EQ(ModelOpen(printer.handle()), nullptr);
}

TEST(ModelHandle, HandlesOverBorrowedStreamsShareTheFilesAndLeaveThemOpen) {
  OpenModel owner(Sample("VK4800QX.DDD"));
  ASSERT_EQ(owner.status(), DDD_OK);
  ModelHandle* borrowed = ModelHandleFromStreams(owner->model, owner->partner);
  ASSERT_NE(borrowed, nullptr);
  EXPECT_EQ(borrowed->model->image, owner->model->image);
  EXPECT_EQ(borrowed->partner->image, owner->partner->image);
  EXPECT_EQ(borrowed->presets, nullptr);
  EXPECT_EQ(ModelMaxCopies(borrowed), 999);
  WORD error = 0;
  DddOptionInfo* info = nullptr;
  // A record of the partner file, read through the copies.
  ASSERT_TRUE(ModelGetOption(borrowed, 7, 1, &info, &error));
  const DddDataBlock* picture = nullptr;
  ModelOptionInfo(info, nullptr, nullptr, nullptr, &picture);
  EXPECT_NE(picture, nullptr);
  ModelReleaseOption(&info);
  // Closing the borrowed handle leaves the owner's files open.
  EXPECT_FALSE(ModelClose(borrowed));
  EXPECT_NE(owner->model->openMarker, nullptr);
  EXPECT_EQ(ModelMaxCopies(owner.get()), 999);
  ModelHandle* again = ModelHandleFromStreams(owner->model, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(ModelColorKind(again), MODEL_COLOR_COLOR);
  ModelHandleFree(again);
  EXPECT_EQ(ModelHandleFromStreams(nullptr, owner->partner), nullptr);
}

}  // namespace
