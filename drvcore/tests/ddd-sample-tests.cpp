// The sample models of the package, as later parts rely on them: they open
// with their partner and preset files from the driver directory, every
// option value has its setting's reported type, every reference resolves.
#include "ddd-fixture.h"

#include <cstring>
#include <map>

namespace ddd_test {
namespace {

// A copy of a typed value whose value-table reference (type 128) is expanded.
WORD ExpandCopy(DddStream* model, const DddTypedValue& value, DddTypedValue* copy) {
  *copy = value;
  copy->owned = FALSE;  // the original keeps what it owns
  // The expansion works on the copy in place. After DDD_OK the caller hands the copy to
  // DddReleaseTypedValue, as the condition check below does.
  return DddExpandTableValue(model, copy);
}

// The reported type of every setting id, from the one settings table.
std::map<WORD, WORD> ReportedTypes() {
  // These names stand for the type numbers the table rows are written with and are local to this
  // function. Same is 0 and means the reported type equals the stored one: stored Word with
  // reported Same gives 3, stored Word with reported Long gives 1.
  enum { Long = 1, Short = 2, Word = 3, Int = 4, Dword = 5, Text = 6, Byte = 8, LogFont = 9, FontLong = 10, Same = 0 };
  // Rows are assigned by id, so if an id occurred twice the later row would decide its type.
  std::map<WORD, WORD> types;
#define KEMARO_SETTING(id, stored, reported, offset, length, note) \
  types[id] = (reported) == Same ? (stored) : (reported);
#include <kemaro/settings-table.def>
#undef KEMARO_SETTING
  return types;
}

struct SampleModel {
  const char* file;
  const char* partner;
  // Checked only for existence in the sample directory; these tests never open or parse it.
  const char* preset;
  const char* name;
  DWORD colorKind;
  DWORD fileVersion;
};

// Each row runs all four parameterized tests below, so a new model must also meet their fixed
// expectations, such as exactly 20 user papers and two commands per font.
const SampleModel kSamples[] = {
    {"VK4800QX.DDD", "VK4800QX.DPF", "VK4800QX.cfg", "Vosk Laser Printer 4800qx", 2, 0x1600},
    {"VK4200DN.DDD", "VK4200DN.DPF", "VK4200DN.cfg", "Vosk Laser Printer 4200dn", 1, 0x1500},
};

class DddSampleTest : public DddTest, public ::testing::WithParamInterface<SampleModel> {};

TEST_P(DddSampleTest, OpensFromTheDriverDirectoryWithItsPartnerAndPresetFile) {
  const SampleModel& s = GetParam();
  EXPECT_TRUE(fs::is_regular_file(Sample(s.partner)));
  EXPECT_TRUE(fs::is_regular_file(Sample(s.preset)));
  OpenModel open(Sample(s.file));
  ASSERT_EQ(open.status, DDD_OK);
  // Only the model file's path was passed in, so a set marker shows that opening the model also
  // found and opened its partner.
  ASSERT_NE(open.partner.openMarker, nullptr);
  EXPECT_EQ(open.model.fileVersion, s.fileVersion);
  HeldText name;
  void* result = nullptr;
  WORD kind = 0;
  // For setting 259 the result is wide text, the model's display name, and not a feature record;
  // hence the cast to LPWSTR.
  ASSERT_EQ(DddFindFeature(TRUE, &open.model, &open.partner, 259, nullptr, &kind, &result), DDD_OK);
  name.text = static_cast<LPWSTR>(result);
  EXPECT_EQ(name.narrow(), s.name);
  EXPECT_EQ(DddReadItemValue(&open.model, DDD_TABLE_COLOR_KIND, 1, 0), s.colorKind);
  // Companion files are plain names of the driver directory; registry paths
  // end in a backslash, as the stores append to them.
  for (WORD t : {17, 19, 20}) {
    HeldText file{DddGetTableString(&open.model, t, 0)};
    ASSERT_NE(file.text, nullptr) << t;
    EXPECT_TRUE(DddIsPlainFileName(file.text)) << t;
  }
  for (WORD i = 0; i < 3; ++i) {
    HeldText file{DddGetTableString(&open.model, DDD_TABLE_MORE_FILES, i)};
    EXPECT_TRUE(DddIsPlainFileName(file.text)) << i;
  }
  for (WORD t : {DDD_TABLE_MACHINE_KEY, DDD_TABLE_USER_KEY}) {
    HeldText path{DddGetTableString(&open.model, t, 0)};
    ASSERT_NE(path.text, nullptr);
    EXPECT_EQ(path.narrow().back(), '\\');
  }
  HeldText module{DddGetTableString(&open.model, DDD_TABLE_RESOURCE_MODULES, 0)};
  EXPECT_EQ(module.narrow(), "kemaroir.xrs");
}

TEST_P(DddSampleTest, EveryOptionHasItsSettingsReportedTypeAndResolves) {
  const std::map<WORD, WORD> types = ReportedTypes();
  OpenModel open(Sample(GetParam().file));
  ASSERT_EQ(open.status, DDD_OK);
  DddStream* m = &open.model;
  DddStream* p = &open.partner;
  // Both tables are walked by record number, which starts at 1 and includes the count. The setting
  // id is not that number: it is read from each record's key.
  for (WORD kind : {DDD_KIND_FEATURE_OPTION, DDD_KIND_FEATURE}) {
    for (WORD n = 1; n <= DddCountEntries(m, kind); ++n) {
      Held<DddFeatureRecord> feature;
      ASSERT_EQ(DddReadRecord(TRUE, m, p, kind, n, feature.out()), DDD_OK);
      WORD id = feature->key;
      SCOPED_TRACE("setting " + std::to_string(id));
      WORD classKind = 0, key = 0;
      // The class derived from the id must be the table the record was found in, so a feature
      // stored under the wrong kind fails here even though it reads without error.
      DddSettingClass(id, 0, &classKind, &key);
      EXPECT_EQ(classKind, kind);
      EXPECT_NE(feature->name, nullptr);
      ASSERT_GT(feature->optionKeys.count, 0);
      // The default is a position in the option list, counted from 1, not an option key. With five
      // options 1 to 5 are valid and 0 or 6 fail, which is why an empty list is ruled out first.
      EXPECT_GE(feature->defaultOption, 1);
      EXPECT_LE(feature->defaultOption, feature->optionKeys.count);
      void* value = nullptr;
      WORD type = 0, length = 0;
      // Only the status matters here. The value comes back in a buffer of its own that has to be
      // freed.
      ASSERT_EQ(DddReadDefaultValue(m, p, id, &value, &type, &length), DDD_OK);
      DddFreeBuffer(value);
      for (WORD c = 1; c <= feature->optionKeys.count; ++c) {
        Held<DddOptionRecord> option;
        ASSERT_EQ(DddFeatureOptionAt(TRUE, m, p, feature.record, FALSE, c, nullptr, option.out()), DDD_OK) << c;
        EXPECT_NE(option->name, nullptr);
        auto reported = types.find(id);
        // Text settings list their length limits (options 1 and 2) and
        // their default text; ids outside the table are the model's own.
        if (reported != types.end() && reported->second != DDD_TYPE_TEXT) {
          EXPECT_EQ(option->value.type, reported->second) << "option " << c;
        }
        // A linkedKind of 0 means the option links to nothing. Otherwise the kind varies by
        // option, so the holder is untyped.
        if (option->linkedKind != 0) {
          Held<> linked;
          EXPECT_EQ(DddOptionLinkedRecord(TRUE, m, p, option.record, linked.out(), nullptr), DDD_OK) << c;
        }
        // The list is indexed from 0, but its items are record numbers of the constraint table and
        // go to the read unchanged.
        for (WORD i = 0; i < option->constraints.count; ++i) {
          Held<> constraint;
          EXPECT_EQ(DddReadRecord(TRUE, m, p, DDD_KIND_CONSTRAINT, option->constraints.items[i], constraint.out()),
                    DDD_OK);
        }
        // These numbers count in a separate table: the same number under the other constraint kind
        // is a different record.
        for (WORD i = 0; i < option->constraints8.count; ++i) {
          Held<> constraint;
          EXPECT_EQ(DddReadRecord(TRUE, m, p, DDD_KIND_CONSTRAINT8, option->constraints8.items[i], constraint.out()),
                    DDD_OK);
        }
        // An option may have no picture, so DDD_NOT_FOUND is accepted. The pointer starts as null
        // because the free below runs in either case.
        DddDataBlock* picture = nullptr;
        WORD status = DddReadPicture(m, p, option.record, &picture);
        EXPECT_TRUE(status == DDD_OK || status == DDD_NOT_FOUND);
        DddFreeRecord(picture, -1);
      }
    }
  }
}

TEST_P(DddSampleTest, ConstraintConditionsUseTheReportedTypes) {
  const std::map<WORD, WORD> types = ReportedTypes();
  OpenModel open(Sample(GetParam().file));
  ASSERT_EQ(open.status, DDD_OK);
  // A failed ASSERT leaves only this lambda, not the test, so the walk goes on with the next
  // condition.
  auto check = [&](const DddCondition& c) {
    if (!c.hasValue) return;
    DddTypedValue value{};
    // A reference has type 128 until it is expanded, so comparing it directly would fail. A
    // reference to a table entry of type 3 is compared as 3.
    ASSERT_EQ(ExpandCopy(&open.model, c.value, &value), DDD_OK);
    auto reported = types.find(c.settingId);
    // Stricter than the option test: a condition on an id outside the settings table is an error
    // here, and text settings are compared too.
    ASSERT_NE(reported, types.end()) << c.settingId;
    EXPECT_EQ(value.type, reported->second) << "setting " << c.settingId;
    DddReleaseTypedValue(&value);
  };
  for (WORD kind : {DDD_KIND_CONSTRAINT, DDD_KIND_CONSTRAINT8, DDD_KIND_TEMPLATE}) {
    for (WORD n = 1; n <= DddCountEntries(&open.model, kind); ++n) {
      Held<> record;
      ASSERT_EQ(DddReadRecord(TRUE, &open.model, &open.partner, kind, n, record.out()), DDD_OK);
      // The kind decides the record's layout. Templates must be handled and left here, before the
      // cast to a constraint record below.
      if (kind == DDD_KIND_TEMPLATE) {
        auto* t = static_cast<DddTemplateRecord*>(record.record);
        EXPECT_NE(t->text, nullptr);
        for (WORD i = 0; i < t->conditions.count; ++i) check(t->conditions.items[i].condition);
        continue;
      }
      auto* c = static_cast<DddConstraintRecord*>(record.record);
      check(c->trigger);
      for (WORD i = 0; i < c->conditions.count; ++i) check(c->conditions.items[i].condition);
      // Actions are conditions themselves, while the entries of the conditions list wrap theirs in
      // a member.
      for (WORD i = 0; i < c->actions.count; ++i) check(c->actions.items[i]);
    }
  }
}

TEST_P(DddSampleTest, PapersSourcesFontsAndPicturesRead) {
  OpenModel open(Sample(GetParam().file));
  ASSERT_EQ(open.status, DDD_OK);
  DddStream* m = &open.model;
  DddStream* p = &open.partner;
  int userPapers = 0;
  for (WORD n = 1; n <= DddCountEntries(m, DDD_KIND_PAPER); ++n) {
    Held<DddPaperRecord> paper;
    ASSERT_EQ(DddReadRecord(TRUE, m, p, DDD_KIND_PAPER, n, paper.out()), DDD_OK) << n;
    EXPECT_GT(paper->a1.x, 0);
    // Equal widths are allowed, as for a paper of fixed size; only the user papers below must span
    // a range.
    EXPECT_LE(paper->a1.x, paper->a2.x);
    WORD code = paper->key;
    // The two code ranges hold 5 and 15 codes, which gives the 20 expected after the loop.
    if ((code >= 262 && code <= 266) || (code >= 287 && code <= 301)) {
      ++userPapers;
      EXPECT_NE(paper->a1.x, paper->a2.x);  // user papers are size ranges
    }
  }
  EXPECT_EQ(userPapers, 20);
  for (WORD kind : {DDD_KIND_LIST_SOURCE, DDD_KIND_LIST}) {
    // An empty table would pass the loop without reading anything, so it is ruled out first.
    ASSERT_GT(DddCountEntries(m, kind), 0);
    for (WORD n = 1; n <= DddCountEntries(m, kind); ++n) {
      Held<> list;
      EXPECT_EQ(DddReadRecord(TRUE, m, p, kind, n, list.out()), DDD_OK);
    }
  }
  ASSERT_GT(DddCountEntries(m, DDD_KIND_FONT), 0);
  for (WORD n = 1; n <= DddCountEntries(m, DDD_KIND_FONT); ++n) {
    Held<DddFontRecord> font;
    ASSERT_EQ(DddReadRecord(TRUE, m, p, DDD_KIND_FONT, n, font.out()), DDD_OK);
    EXPECT_GT(font->dataLength, 87u);  // a metrics block
    WORD count = 0;
    EXPECT_EQ(DddCommandCount(font.record, &count), DDD_OK);
    EXPECT_EQ(count, 2);  // the PCL XL name and the symbol set
    LPCWSTR face = nullptr;
    EXPECT_EQ(DddFontListString(font.record, 1, &face), DDD_OK);
  }
  SHORT x = 0, y = 0;
  DddPictureRecord* picture = nullptr;
  // The same three variables serve the layers below. Each picture is freed before the next read
  // overwrites the pointer.
  ASSERT_EQ(DddReadPair(m, p, &x, &y, &picture), DDD_OK);
  EXPECT_GT(picture->dibLength, 40u);
  DddFreeRecord(picture, -1);
  // No minimum count is asked for, so a model without conditional pictures passes.
  for (WORD n = 1; n <= DddCountEntries(m, DDD_KIND_CONDITIONAL_PICTURE); ++n) {
    Held<> layer;
    ASSERT_EQ(DddReadRecord(TRUE, m, p, DDD_KIND_CONDITIONAL_PICTURE, n, layer.out()), DDD_OK);
    ASSERT_EQ(DddReadLinkedRecords(m, p, layer.record, &x, &y, &picture), DDD_OK);
    DddFreeRecord(picture, -1);
  }
  // Predefined favorites: every option but the last names a value list.
  Held<DddFeatureRecord> favorites;
  // Unlike the reads by record number above, this looks the feature up by its key, the setting id
  // 36888.
  ASSERT_EQ(DddFindRecord(TRUE, m, p, DDD_KIND_FEATURE, 36888, 0, favorites.out()), DDD_OK);
  for (WORD c = 1; c < favorites->optionKeys.count; ++c) {
    Held<DddOptionRecord> option;
    ASSERT_EQ(DddFeatureOptionAt(TRUE, m, p, favorites.record, FALSE, c, nullptr, option.out()), DDD_OK);
    WORD key = 0;
    // The option's value holds the key of a value list in its first two bytes. Copying them avoids
    // any assumption about alignment.
    std::memcpy(&key, option->value.value, sizeof key);
    Held<> list;
    EXPECT_EQ(DddFindRecord(TRUE, m, p, DDD_KIND_VALUE_LIST, key, 0, list.out()), DDD_OK) << c;
  }
}

// The instances are numbered in row order: suffix /0 is the 4800qx and /1 the 4200dn.
INSTANTIATE_TEST_SUITE_P(Samples, DddSampleTest, ::testing::ValuesIn(kSamples));

}  // namespace
}  // namespace ddd_test
