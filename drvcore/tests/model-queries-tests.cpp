// The model queries on the compiled sample models and a test model:
// defaults, features, options, small tables, capability flags, companion
// files, registry paths and papers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kemaro/base-config.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/setting-values.h"
#include "model-fixture.h"

using namespace model_testing;

namespace {

// Holds the three models that the fixture's tests query: the colour sample, the mono sample and
// the "odd" test model with its unusual table values. GoogleTest builds a new fixture for each
// test, so the models are opened afresh and nothing a test does to them reaches the next. Tests
// hand `get()` to the queries that take a whole handle and `->model` to those that read one
// stream. Texts, records and options that a query hands out are released by the test with the
// matching call.
class SampleModel : public ::testing::Test {
 protected:
  OpenModel colour_{Sample("VK4800QX.DDD")};
  OpenModel mono_{Sample("VK4200DN.DDD")};
  OpenModel odd_{Fixture("odd", "ODD.DDD")};
  // The models are opened by the member initialisers, where an assertion cannot stop a test. A
  // fatal failure here makes GoogleTest skip the test body, so the bodies use the handles without
  // checking them again.
  void SetUp() override {
    ASSERT_EQ(colour_.status(), DDD_OK);
    ASSERT_EQ(mono_.status(), DDD_OK);
    ASSERT_EQ(odd_.status(), DDD_OK);
  }
};

// A default comes back in one ULONG_PTR that holds either a number or the address of a text; only
// the type handed out with it tells which, so the two have to be kept together.
TEST_F(SampleModel, DefaultValuesOfEachKind) {
  struct Row {
    const char* name;
    ModelHandle* handle;
    WORD setting;
    BOOL ok;
    WORD type;
    ULONG_PTR value;
    WORD error;
  };
  // The resolution row has 0x0258 in both halves, so a read cut to 16 bits would give 0x0258 and
  // fail. The negative row is -2 as a SHORT, 0xFFFE; sign extension would set the bits above it
  // and fail as well.
  const Row rows[] = {
      {"paper size", colour_.get(), 8, TRUE, DDD_TYPE_SHORT, 9, 0},
      {"resolution, 32 bits", colour_.get(), 14, TRUE, DDD_TYPE_ULONG, 0x02580258, 0},
      {"a printer option", colour_.get(), 4097, TRUE, DDD_TYPE_BOOL, 0, 0},
      {"a negative 16-bit value has its upper bits zero", odd_.get(), 11, TRUE, DDD_TYPE_SHORT, 0xFFFE, 0},
      {"no feature", colour_.get(), 999, FALSE, 0, 0, MODEL_ERROR_NOT_FOUND},
      {"the model name is no feature", colour_.get(), 259, FALSE, 0, 0, MODEL_ERROR_FAILED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // No row expects 0x55, so the two failing rows pass only if the query itself sets the value to
    // 0. The type is compared on success only.
    ULONG_PTR value = 0x55;
    WORD type = 0, error = 9;
    EXPECT_EQ(ModelGetDefaultValue(row.handle, row.setting, &value, &type, &error), row.ok);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(value, row.value);
    if (row.ok) {
      EXPECT_EQ(type, row.type);
    }
  }
  // A text default is handed out as an allocated text.
  ULONG_PTR value = 0;
  WORD type = 0, error = 0;
  // This default is an empty text, which still comes as an allocated, non-null address. The caller
  // owns it and has to give it back with its type.
  ASSERT_TRUE(ModelGetDefaultValue(colour_.get(), 5174, &value, &type, &error));
  EXPECT_EQ(type, DDD_TYPE_TEXT);
  ASSERT_NE(value, 0u);
  EXPECT_EQ(Narrow(reinterpret_cast<LPCWSTR>(value)), "");
  EXPECT_TRUE(ModelFreeValue(value, type));
  // A null text is refused, while 5 as a SHORT is a plain number: the call succeeds and must not
  // take the 5 for an address.
  EXPECT_FALSE(ModelFreeValue(0, DDD_TYPE_TEXT));
  EXPECT_TRUE(ModelFreeValue(5, DDD_TYPE_SHORT));
  EXPECT_FALSE(ModelGetDefaultValue(nullptr, 8, &value, &type, &error));
  EXPECT_EQ(error, MODEL_ERROR_FAILED);
}

TEST_F(SampleModel, FeaturesAndOptions) {
  WORD kind = 0, count = 0, error = 9;
  LPCWSTR name = nullptr;
  DddRecord* feature = nullptr;
  ASSERT_TRUE(ModelGetFeature(colour_.get(), 8, &kind, &count, &name, &feature, &error));
  // The count of 32 is also the highest option index: the rows below read option 32 and find
  // nothing at 33.
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(count, 32);
  EXPECT_EQ(Narrow(name), "Paper Size");
  EXPECT_TRUE(ModelReleaseRecord(feature));
  // Pseudo settings and unknown ids have no feature.
  for (WORD id : {WORD(0x8001), WORD(999), WORD(1)}) {
    EXPECT_FALSE(ModelGetFeature(colour_.get(), id, &kind, &count, &name, &feature, &error)) << id;
    // A failed query has to leave null here, so that a caller cannot go on to use or release a
    // record from an earlier call.
    EXPECT_EQ(feature, nullptr);
  }

  struct Row {
    // The option's index within feature 8, not its value: index 5 is A4, whose value is 9.
    WORD c;
    BOOL ok;
    const char* name;
    WORD type;
    int value;  // -1: none
  };
  // Index 0 stands for the feature itself, so it gives the feature's name with type 0 and no
  // value. Real options run from 1 to 32, and 33 is one past the end.
  const Row rows[] = {{0, TRUE, "Paper Size", 0, -1}, {5, TRUE, "A4", DDD_TYPE_SHORT, 9},
                      {32, TRUE, "User Paper 20", DDD_TYPE_SHORT, 301}, {33, FALSE, nullptr, 0, -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.c);
    DddOptionInfo* info = nullptr;
    EXPECT_EQ(ModelGetOption(colour_.get(), 8, row.c, &info, &error), row.ok);
    if (!row.ok) {
      EXPECT_EQ(error, MODEL_ERROR_NOT_FOUND);
      EXPECT_EQ(info, nullptr);
      continue;
    }
    const void* value = nullptr;
    LPCWSTR optionName = nullptr;
    WORD type = 0xFF;
    // Address 1 is never valid, so finding null afterwards shows that the call writes this result
    // even for an option without a picture. The 0xFF in the type does the same for index 0, which
    // has to come back as 0.
    const DddDataBlock* picture = reinterpret_cast<const DddDataBlock*>(1);
    ASSERT_TRUE(ModelOptionInfo(info, &value, &optionName, &type, &picture));
    EXPECT_EQ(Narrow(optionName), row.name);
    EXPECT_EQ(type, row.type);
    EXPECT_EQ(picture, nullptr);
    if (row.value < 0) {
      EXPECT_EQ(value, nullptr);
    } else {
      ASSERT_NE(value, nullptr);
      // The value is handed out as an address into typed data. Reading it as a SHORT is right only
      // because the type was compared first.
      EXPECT_EQ(*static_cast<const SHORT*>(value), row.value);
    }
    EXPECT_TRUE(ModelReleaseOption(&info));
    EXPECT_EQ(info, nullptr);
    // Releasing takes the address of the caller's pointer and clears it, so a second release finds
    // null and still succeeds. Only a null address of the pointer itself is refused, as checked
    // after the loop.
    EXPECT_TRUE(ModelReleaseOption(&info));
  }
  EXPECT_FALSE(ModelReleaseOption(nullptr));
  EXPECT_FALSE(ModelOptionInfo(nullptr, nullptr, nullptr, nullptr, nullptr));

  // Option pictures come from the partner file.
  DddOptionInfo* portrait = nullptr;
  ASSERT_TRUE(ModelGetOption(colour_.get(), 7, 1, &portrait, &error));
  const DddDataBlock* picture = nullptr;
  ModelOptionInfo(portrait, nullptr, nullptr, nullptr, &picture);
  ASSERT_NE(picture, nullptr);
  // The block has to be longer than a bare bitmap header, so that something follows the header.
  EXPECT_GT(picture->length, sizeof(BITMAPINFOHEADER));
  ModelReleaseOption(&portrait);
}

TEST_F(SampleModel, AcceptedValuesAreTheOptionsValues) {
  // 10 is a value that setting 8 has no option for. 269 is a tray of the colour model only, so the
  // same value is accepted for one model and refused for the other.
  const SETTING_VALUE a4 = 9, none = 10, tray3 = 269;
  EXPECT_TRUE(ModelHasOptionValue(colour_.get(), 8, &a4));
  EXPECT_FALSE(ModelHasOptionValue(colour_.get(), 8, &none));
  EXPECT_TRUE(ModelHasOptionValue(colour_.get(), 13, &tray3));
  EXPECT_FALSE(ModelHasOptionValue(mono_.get(), 13, &tray3));
  // Without a value: whether the setting has a feature at all.
  EXPECT_TRUE(ModelHasOptionValue(colour_.get(), 8, nullptr));
  EXPECT_FALSE(ModelHasOptionValue(colour_.get(), 999, nullptr));
  EXPECT_FALSE(ModelHasOptionValue(nullptr, 8, &a4));
}

// Options are looked for by the caller's value type and length, never read
// past them: over the mono sample whose "Executive" option holds a 32-bit
// value, a 2-byte value is read as two bytes, a text only matches texts.
TEST(OptionLookup, ByTheCallersTypeAndLength) {
  // ModelOpen refuses this model because its paper feature mixes value types. The test therefore
  // opens it through OpenModel and calls the lookup on the streams directly.
  OpenModel mixed(Fixture("mixed-paper", "VK4200DN.DDD"));
  ASSERT_EQ(mixed.status(), DDD_OK);
  struct Case {
    const char* name;
    std::vector<BYTE> value;  // exactly the caller's bytes, on the heap
    WORD type;
    const char* option;       // null: none
  };
  // Bytes are in little-endian order. {7, 0} is 7 and matches the 32-bit option by its low two
  // bytes. {7, 0, 1, 0} is 0x00010007, or 65543: a comparison of two bytes would wrongly find
  // Executive, four bytes find nothing. The float bytes are 9.0, which must not match A4's integer
  // 9.
  const Case cases[] = {
      {"a 2-byte A4", {9, 0}, DDD_TYPE_SHORT, "A4"},
      {"a 2-byte Executive against the 32-bit option", {7, 0}, DDD_TYPE_SHORT, "Executive"},
      {"a 4-byte Executive", {7, 0, 0, 0}, DDD_TYPE_LONG, "Executive"},
      {"a 1-byte Letter", {1}, DDD_TYPE_BYTE, "Letter"},
      {"the 32-bit option compares four bytes", {7, 0, 1, 0}, DDD_TYPE_LONG, nullptr},
      {"an empty text", {0, 0}, DDD_TYPE_TEXT, nullptr},
      {"a float", {0, 0, 0x10, 0x41}, DDD_TYPE_FLOAT, nullptr},
      {"no bytes", {}, DDD_TYPE_SHORT, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The array is exactly as long as the value, so a memory checker can catch a read past its
    // end. The empty case gets one byte to point at, while the length passed on stays 0.
    auto bytes = std::make_unique<BYTE[]>(c.value.size() + (c.value.empty() ? 1 : 0));
    std::copy(c.value.begin(), c.value.end(), bytes.get());
    void* found = nullptr;
    WORD kind = 0;
    const WORD status = DddFindFeatureByValue(FALSE, mixed->model, mixed->partner, 8, bytes.get(), c.type,
                                              static_cast<WORD>(c.value.size()), &kind, &found);
    if (!c.option) {
      EXPECT_EQ(status, DDD_NOT_FOUND);
      continue;
    }
    ASSERT_EQ(status, DDD_OK);
    // The lookup hands its result out as an untyped pointer. Here it is an option record that the
    // caller owns and frees; the cases that find nothing have left the loop before this.
    auto* option = static_cast<DddRecord*>(found);
    EXPECT_EQ(Narrow(DddRecordName(option)), c.option);
    DddFreeRecord(option, -1);
  }
}

TEST_F(SampleModel, SmallTables) {
  EXPECT_EQ(ModelMaxCopies(colour_.get()), 999);
  EXPECT_EQ(ModelMaxCopies(odd_.get()), 50);
  EXPECT_EQ(ModelMaxCopies(nullptr), 0);
  EXPECT_EQ(ModelColorKind(colour_.get()), MODEL_COLOR_COLOR);
  EXPECT_EQ(ModelColorKind(mono_.get()), MODEL_COLOR_MONO);
  EXPECT_EQ(ModelColorKind(odd_.get()), MODEL_COLOR_MONO);  // 18: neither 0 nor 2
  EXPECT_EQ(ModelColorKind(nullptr), MODEL_COLOR_UNKNOWN);
  // The settings model answers the same through its own name.
  EXPECT_EQ(GetModelColorKind(colour_.get()), 2);
  EXPECT_EQ(GetModelColorKind(mono_.get()), 1);
  // Without a model the answer is 0xFFFF, which stays apart from 1 for mono and 2 for colour.
  EXPECT_EQ(GetModelColorKind(nullptr), 0xFFFF);
  EXPECT_EQ(ModelFieldSetSelector(colour_.get()), 1);
  EXPECT_EQ(ModelFieldSetSelector(odd_.get()), 0);
  // 0 is a real answer here, as the odd model shows, so a missing model has to give -1 instead.
  EXPECT_EQ(ModelFieldSetSelector(nullptr), -1);
  // Table 23: 1 gives 2, 0 gives 1, 5 gives 0.
  EXPECT_EQ(ModelJobControlKind(colour_->model), 2);
  EXPECT_EQ(ModelJobControlKind(mono_->model), 1);
  EXPECT_EQ(ModelJobControlKind(odd_->model), 0);
  // A missing model answers 1, the same as the mono sample, so a caller cannot tell the two apart
  // by this result.
  EXPECT_EQ(ModelJobControlKind(nullptr), 1);
}

TEST_F(SampleModel, CapabilityFlagsNameBitsOfTwoWords) {
  CapabilityFlags flags{};
  ASSERT_TRUE(ModelGetCapabilityFlags(colour_->model, &flags));
  // Word 0 has bits 2, 3, 16, 17, 18, 21, 26 and 27 set. Word 1 has bits 2, 3, 6 and 7, which are
  // numbered 34, 35, 38 and 39 across both words. The rows below follow from these two values.
  EXPECT_EQ(flags.words[0], 0x0C27000Cu);
  EXPECT_EQ(flags.words[1], 0x000000CCu);
  struct Row {
    DWORD value;
    BOOL set;
  };
  // A value with 0xFFFF in its upper half names one bit by number: 0x27 is 39, and 39 - 32 = 7
  // picks bit 7 of word 1. Any other value is a mask over word 0, and one common bit is enough:
  // 0x104 asks for bits 2 and 8, of which only bit 2 is set.
  const Row rows[] = {
      {0xFFFF0027, TRUE},   // bit 39: bit 7 of word 1
      {0xFFFF0026, TRUE},   // bit 38
      {0xFFFF0020, FALSE},  // bit 32
      {0xFFFF0002, TRUE},   // bit 2 of word 0
      {0xFFFF0016, FALSE},  // bit 22
      {0x04000000, TRUE},   // a mask: bit 26 of word 0
      {0x00400000, FALSE},  // a mask: bit 22
      {0x00000104, TRUE},   // any bit of the mask
  };
  // Each value is tested on the words read above and again straight from the model stream; both
  // ways have to agree.
  for (const Row& row : rows) {
    EXPECT_EQ(TestCapabilityFlag(&flags, row.value), row.set) << std::hex << row.value;
    EXPECT_EQ(ModelHasCapability(colour_->model, row.value), row.set) << std::hex << row.value;
  }
  // A file of version 0x1500 has no second word, though table 39 is there.
  ASSERT_TRUE(ModelGetCapabilityFlags(odd_->model, &flags));
  // The structure still holds the colour model's words from above, so 0 here shows that the second
  // word is cleared and not left as it was.
  EXPECT_EQ(flags.words[1], 0u);
  EXPECT_FALSE(ModelHasCapability(odd_->model, 0xFFFF0027));
  EXPECT_TRUE(ModelHasCapability(odd_->model, 0xFFFF0004));
  EXPECT_FALSE(ModelHasCapability(nullptr, 0xFFFF0004));
  EXPECT_FALSE(TestCapabilityFlag(nullptr, 1));
}

TEST_F(SampleModel, CompanionFilesStayInsideTheDriverDirectory) {
  struct Row {
    ModelHandle* handle;
    WORD kind;
    WORD status;
    const char* name;
  };
  // The kinds are numbers with gaps: 5 is there but empty, and 9 and 14 give no name. An empty
  // name counts as an error, so a caller that gets DDD_OK has a name to work with.
  const Row rows[] = {
      {colour_.get(), 1, DDD_OK, "VK4800QX.kce"},   {colour_.get(), 2, DDD_OK, "kemaroim.dll"},
      {colour_.get(), 3, DDD_OK, "jobstamp32.dll"}, {colour_.get(), 4, DDD_OK, "kce32.dll"},
      {colour_.get(), 6, DDD_OK, "devattr.dll"},    {colour_.get(), 7, DDD_OK, "portaddr32.dll"},
      {colour_.get(), 8, DDD_OK, "snmpopt3.dll"},   {colour_.get(), 5, DDD_ERROR, nullptr},  // empty
      {colour_.get(), 9, DDD_ERROR, nullptr},       {colour_.get(), 14, DDD_ERROR, nullptr},
      {odd_.get(), 1, DDD_OK, "odd.kce"},
      // Names that would lead out of the driver directory.
      {odd_.get(), 2, DDD_ERROR, nullptr},          {odd_.get(), 3, DDD_ERROR, nullptr},
      {odd_.get(), 4, DDD_ERROR, nullptr},          {odd_.get(), 6, DDD_ERROR, nullptr},
      {odd_.get(), 7, DDD_OK, "portaddr32.dll"},
  };
  for (const Row& row : rows) {
    // The invalid start address shows that a failed read sets the text to null. On success the
    // text belongs to the caller, who frees it with DddFreeBuffer.
    LPWSTR text = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(DddReadFileName(row.handle->model, row.kind, &text), row.status) << row.kind;
    if (row.name) {
      EXPECT_EQ(Narrow(text), row.name);
      DddFreeBuffer(text);
    } else {
      EXPECT_EQ(text, nullptr) << row.kind;
    }
  }
  LPWSTR text = nullptr;
  ASSERT_EQ(DddReadRegistryPath(colour_->model, MODEL_REGISTRY_MACHINE_KEY, &text), DDD_OK);
  // Both registry paths end in a backslash, so a key name can be appended without adding one.
  EXPECT_EQ(Narrow(text), "SOFTWARE\\Kemaro\\Vosk Laser Printer 4800qx\\");
  DddFreeBuffer(text);
  ASSERT_EQ(DddReadRegistryPath(colour_->model, MODEL_REGISTRY_USER_BASE, &text), DDD_OK);
  EXPECT_EQ(Narrow(text), "Software\\Kemaro\\Vosk Laser Printer 4800qx\\Printers\\");
  DddFreeBuffer(text);
  EXPECT_EQ(DddReadRegistryPath(colour_->model, 2, &text), DDD_ERROR);
  EXPECT_EQ(DddReadFileName(nullptr, 1, &text), DDD_ERROR);
}

TEST_F(SampleModel, PaperSizesAndNames) {
  WORD w1 = 0, l1 = 0, w2 = 0, l2 = 0, error = 9;
  const SHORT a4 = 9, custom = 275, none = 10;
  // Sizes are in tenths of a millimetre: 2100 by 2970 is A4's 210 by 297 mm. The two pairs are the
  // smallest and the largest size, which are equal for a fixed paper.
  ASSERT_TRUE(ModelGetPaperSize(colour_.get(), 8, &a4, &w1, &l1, &w2, &l2, &error));
  EXPECT_EQ(w1, 2100);
  EXPECT_EQ(l1, 2970);
  EXPECT_EQ(w2, 2100);
  EXPECT_EQ(l2, 2970);
  // The custom size of a tray is a range.
  ASSERT_TRUE(ModelGetPaperSize(colour_.get(), 6145, &custom, &w1, &l1, &w2, &l2, &error));
  // The range runs from 90.0 by 148.0 mm to 297.0 by 431.8 mm.
  EXPECT_EQ(w1, 900);
  EXPECT_EQ(l1, 1480);
  EXPECT_EQ(w2, 2970);
  EXPECT_EQ(l2, 4318);
  EXPECT_FALSE(ModelGetPaperSize(colour_.get(), 8, &none, &w1, &l1, nullptr, nullptr, &error));
  EXPECT_EQ(error, MODEL_ERROR_NOT_FOUND);
  // An option that links to something else than a paper.
  const SHORT tray1 = 1;
  // Tray 1 is a valid option of setting 13, so the failure comes from what it links to. The linked
  // record read next proves that: it exists, but its kind is a source.
  EXPECT_FALSE(ModelGetPaperSize(colour_.get(), 13, &tray1, &w1, &l1, nullptr, nullptr, &error));
  WORD kind = 0;
  DddRecord* source = ModelGetLinkedRecord(colour_.get(), 13, &tray1, &kind, &error);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(kind, DDD_KIND_LIST_SOURCE);
  EXPECT_EQ(Narrow(DddRecordName(source)), "Tray 1");
  ModelReleaseRecord(source);

  ASSERT_TRUE(ModelGetDefaultPaperSize(colour_.get(), 8, &w1, &l1, &error));
  EXPECT_EQ(w1, 2100);
  EXPECT_EQ(l1, 2970);
  Block name(ModelGetDefaultPaperName(colour_.get(), 8, &error));
  EXPECT_EQ(Narrow(static_cast<LPCWSTR>(name.p)), "A4");
  void* raw = nullptr;
  // The raw default is a copy in global memory that the caller frees with GlobalFree. It has to be
  // read at the setting's own type, a SHORT for paper sizes.
  ASSERT_TRUE(ModelGetDefaultRaw(colour_.get(), 8, &raw, &error));
  EXPECT_EQ(*static_cast<SHORT*>(raw), 9);
  GlobalFree(raw);
  EXPECT_FALSE(ModelGetDefaultPaperSize(colour_.get(), 999, &w1, &l1, &error));
  EXPECT_EQ(ModelGetDefaultPaperName(colour_.get(), 999, &error), nullptr);
}

// The monochrome model has capability bit 22: in a Letter country its
// default paper is Letter, and its size and name are Letter's too. The
// paper region is read once per process, so each locale is a test of its
// own.
void ExpectDefaultPaper(ModelHandle* mono, ModelHandle* colour, LCID locale, SHORT code, WORD width,
                        const char* name) {
  // The locale has to be set before the first query that asks for the paper region, because the
  // process keeps the region it read first.
  kemaro::platform::set_user_locale(locale);
  ULONG_PTR value = 0;
  WORD type = 0, error = 0, paperWidth = 0, length = 0;
  ASSERT_TRUE(ModelGetDefaultValue(mono, 8, &value, &type, &error));
  EXPECT_EQ(value, static_cast<ULONG_PTR>(code));
  ASSERT_TRUE(ModelGetDefaultPaperSize(mono, 8, &paperWidth, &length, &error));
  // The width alone tells the two papers apart: 2159 for Letter, 2100 for A4. Value, size and name
  // come from three separate queries, and each has to apply the country rule.
  EXPECT_EQ(paperWidth, width);
  Block paperName(ModelGetDefaultPaperName(mono, 8, &error));
  EXPECT_EQ(Narrow(static_cast<LPCWSTR>(paperName.p)), name);
  // The colour model has no such bit: A4 everywhere.
  ASSERT_TRUE(ModelGetDefaultValue(colour, 8, &value, &type, &error));
  EXPECT_EQ(value, 9u);
  kemaro::platform::reset_user_locale();
}

TEST_F(SampleModel, TheDefaultPaperIsLetterInALetterCountry) {
  // 0x0409 is English (United States). The expected value changes to 1 although the model's own
  // default is 9, as the next test shows.
  ExpectDefaultPaper(mono_.get(), colour_.get(), 0x0409, 1, 2159, "Letter");
}

TEST_F(SampleModel, TheDefaultPaperIsTheModelsElsewhere) {
  // 0x0407 is German (Germany), where the capability bit changes nothing.
  ExpectDefaultPaper(mono_.get(), colour_.get(), 0x0407, 9, 2100, "A4");
}

TEST_F(SampleModel, FindingPapersByCodeSizeAndName) {
  struct Row {
    const char* name;
    WORD mode;
    // The mode decides which of the fields count: the code, then width and length, then the name.
    // The others stay 0 or null.
    PaperQuery query;
    BOOL found;
    WORD code;
    WORD error;
  };
  // 2105 by 2975 is half a millimetre off A4 on both sides and still finds it, as does A4 turned
  // by 90 degrees. A usable question without an answer gives MODEL_ERROR_NOT_FOUND; a missing name
  // or an unknown mode gives MODEL_ERROR_FAILED.
  const Row rows[] = {
      {"by code", PAPER_QUERY_CODE, {5, 0, 0, nullptr}, TRUE, 5, 0},
      {"an unknown code", PAPER_QUERY_CODE, {6, 0, 0, nullptr}, FALSE, 0, MODEL_ERROR_NOT_FOUND},
      {"by size", PAPER_QUERY_SIZE, {0, 2105, 2975, nullptr}, TRUE, 9, 0},
      {"by size crosswise", PAPER_QUERY_SIZE, {0, 2970, 2100, nullptr}, TRUE, 9, 0},
      {"by name", PAPER_QUERY_NAME, {0, 0, 0, u"B5 (JIS)"}, TRUE, 13, 0},
      {"a name in part", PAPER_QUERY_NAME, {0, 0, 0, u"B5"}, FALSE, 0, MODEL_ERROR_NOT_FOUND},
      {"by name without a name", PAPER_QUERY_NAME, {0, 0, 0, nullptr}, FALSE, 0, MODEL_ERROR_FAILED},
      {"another mode", 4, {5, 0, 0, nullptr}, FALSE, 0, MODEL_ERROR_FAILED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The match starts zeroed, so FreePaperMatch can be called after failing rows too. It frees
    // the name and clears the pointer.
    PaperMatch match{};
    WORD error = 9;
    EXPECT_EQ(ModelFindPaper(colour_.get(), 8, row.mode, &row.query, &match, &error), row.found);
    EXPECT_EQ(error, row.error);
    if (row.found) {
      EXPECT_EQ(match.paperCode, row.code);
      EXPECT_NE(match.name, nullptr);
    }
    FreePaperMatch(&match);
    EXPECT_EQ(match.name, nullptr);
  }
  PaperMatch match{};
  WORD error = 0;
  const PaperQuery letter{1, 0, 0, nullptr};
  ASSERT_TRUE(ModelFindPaper(colour_.get(), 8, PAPER_QUERY_CODE, &letter, &match, &error));
  EXPECT_EQ(match.width, 2159);
  EXPECT_EQ(match.length, 2794);
  EXPECT_EQ(Narrow(match.name), "Letter");
  FreePaperMatch(&match);
  // A setting whose options are no papers finds none.
  EXPECT_FALSE(ModelFindPaper(colour_.get(), 13, PAPER_QUERY_CODE, &letter, &match, &error));
  EXPECT_EQ(error, MODEL_ERROR_NOT_FOUND);
}

TEST(PaperSizes, MatchWithinOneMillimetreInEitherOrientation) {
  struct Row {
    int w1, l1, w2, l2;
    BOOL match;
  };
  // The limit is 10 units on each side, and 10 itself still counts: 2110 matches 2100, 2111 does
  // not. Both sides have to fit in the same orientation, so 2100 by 2100 fails against A4 with its
  // length 870 units off.
  const Row rows[] = {{2100, 2970, 2970, 2100, TRUE}, {2100, 2970, 2105, 2975, TRUE}, {2100, 2970, 2112, 2970, FALSE},
                      {2100, 2970, 2110, 2980, TRUE}, {2100, 2970, 2111, 2970, FALSE}, {2970, 2100, 2975, 2095, TRUE},
                      {2100, 2100, 2105, 2095, TRUE}, {2100, 2970, 2100, 2100, FALSE}};
  for (const Row& row : rows)
    EXPECT_EQ(PaperSizeMatches(row.w1, row.l1, row.w2, row.l2), row.match)
        << row.w1 << "x" << row.l1 << " " << row.w2 << "x" << row.l2;
}

}  // namespace
