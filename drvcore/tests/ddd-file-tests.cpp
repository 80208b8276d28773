// The model database file: opening with the partner file, the header and
// its version text, the numbered tables, the kind indexes, stored strings
// (complemented texts and resource references) and the stream primitives.
#include "ddd-fixture.h"

#include <cstring>

namespace ddd_test {
namespace {

// Both fixtures are shared by the tests here, so a test that patches bytes works on a copy made by
// ModelCopy or placed under test_root. This model needs KINDS.DPF beside it and has file version
// 0x1600.
const fs::path kKinds = Fixture("kinds", "KINDS.DDD");
// This model opens without a partner and has file version 0x1500, which makes it the short route
// for tests that patch only one file.
const fs::path kNoPartner = Fixture("nopartner", "NOPARTNER.ddd");

using DddFileTest = DddTest;

// --- Opening ----------------------------------------------------------------

struct ExtensionCase {
  const char* name;
  WORD status;
};

// The same bytes are opened under every name, so only the extension can change the result: it is
// matched without regard to case and must come last in the name.
TEST_F(DddFileTest, OpensOnlyFilesWithTheModelDatabaseExtension) {
  const ExtensionCase cases[] = {
      {"KINDS.DDD", DDD_OK}, {"kinds.ddd", DDD_OK}, {"Kinds.DdD", DDD_OK},
      {"KINDS.DDX", DDD_ERROR}, {"KINDS", DDD_ERROR}, {"KINDS.DDD.bak", DDD_ERROR},
  };
  ModelCopy copy(kKinds, "KINDS.DPF");
  for (const ExtensionCase& c : cases) {
    fs::path renamed = copy.dir / "named" / c.name;
    fs::create_directories(renamed.parent_path());
    fs::copy_file(copy.model, renamed, fs::copy_options::overwrite_existing);
    // The partner lies beside each renamed model, so a refusal cannot come from a missing partner.
    // Each pass writes the same target, and without overwrite_existing the second copy would
    // throw.
    fs::copy_file(copy.partner, renamed.parent_path() / "KINDS.DPF", fs::copy_options::overwrite_existing);
    OpenModel open(renamed);
    EXPECT_EQ(open.status, c.status) << c.name;
    EXPECT_EQ(open.model.openMarker != nullptr, c.status == DDD_OK) << c.name;
  }
}

TEST_F(DddFileTest, OpensTheModelDatabaseAndItsPartner) {
  OpenModel open(kKinds);
  ASSERT_EQ(open.status, DDD_OK);
  EXPECT_EQ(open.model.role, DDD_ROLE_MODEL);
  EXPECT_EQ(open.partner.role, DDD_ROLE_PARTNER);
  EXPECT_EQ(open.model.fileVersion, 0x1600u);
  EXPECT_EQ(open.partner.fileVersion, 0x1600u);
  // The partner stream keeps a pointer back to the model and works on the model's string pool.
  // Only the model is flagged as the pool's owner.
  EXPECT_EQ(open.partner.modelStream, &open.model);
  EXPECT_EQ(open.partner.pool, open.model.pool);
  EXPECT_TRUE(open.model.poolOwner);
  EXPECT_FALSE(open.partner.poolOwner);
  EXPECT_EQ(DddModelFileVersion(&open.model), 0x1600u);
  EXPECT_EQ(DddModelFileVersion(&open.partner), 0x1600u);
}

TEST_F(DddFileTest, ModelWithoutPartnerOpensAndClosesWithResultOne) {
  // Plain zeroed streams instead of OpenModel, because the test closes them itself to check the
  // result of the close.
  DddStream model{}, partner{};
  ASSERT_EQ(DddOpenFiles(WidePath(kNoPartner).c_str(), &model, &partner), DDD_OK);
  EXPECT_EQ(partner.openMarker, nullptr);
  EXPECT_EQ(partner.role, DDD_ROLE_PARTNER);
  EXPECT_EQ(DddModelFileVersion(&model), 0x1500u);
  // The close answers 1 although the partner stream was never opened.
  EXPECT_EQ(DddCloseFiles(&model, &partner), 1);
  EXPECT_EQ(model.openMarker, nullptr);
  // Closing a stream that is already closed also answers 1, so a second close is harmless.
  EXPECT_EQ(DddCloseFile(&model), 1);
}

TEST_F(DddFileTest, RecordSelectingAMissingPartnerCannotBeRead) {
  ModelCopy copy(kNoPartner);
  Bytes image = ReadAll(copy.model);
  // An index entry begins with its selector byte, so for entry 1 the patched byte lies at the kind
  // index offset + 6 + 7 * 0.
  image.at(IndexEntryOffset(image, DDD_KIND_PAPER, 1)) = 1;  // the partner file
  WriteAll(copy.model, image);
  OpenModel open(copy.model);
  ASSERT_EQ(open.status, DDD_OK);
  Held<> paper;
  // The open above still succeeds with the bad selector; the error shows only when the record is
  // read, and the output pointer stays null.
  EXPECT_EQ(DddReadRecord(TRUE, &open.model, &open.partner, DDD_KIND_PAPER, 1, paper.out()), DDD_ERROR);
  EXPECT_EQ(paper.record, nullptr);
}

TEST_F(DddFileTest, MissingPartnerFailsAndLeavesNothingOpen) {
  ModelCopy copy(kKinds);  // the partner is not copied
  OpenModel open(copy.model);
  EXPECT_EQ(open.status, DDD_ERROR);
  // The model file itself is intact, yet its stream must end up closed too: a failed open leaves
  // neither of the two open.
  EXPECT_EQ(open.model.openMarker, nullptr);
  EXPECT_EQ(open.partner.openMarker, nullptr);
}

TEST_F(DddFileTest, PartnerNameMustNameAFileOfTheModelsDirectory) {
  const char* names[] = {"..\\KINDS.DPF", "sub/KINDS.DPF", "c:KINDS.DPF", "\\KINDS.DPF", "..", "."};
  for (const char* name : names) {
    ModelCopy copy(kKinds, "KINDS.DPF");
    fs::create_directories(copy.dir / "sub");
    // Real partner files are put in the subdirectory and in the parent directory, so a reader that
    // followed such a name could find one. The refusal then comes from the name and not from a
    // missing file.
    fs::copy_file(copy.partner, copy.dir / "sub" / "KINDS.DPF");
    fs::copy_file(copy.partner, copy.dir.parent_path() / "KINDS.DPF", fs::copy_options::overwrite_existing);
    Bytes image = ReadAll(copy.model);
    // The whole 64-byte field is cleared first, because a shorter name would keep the old tail:
    // ".." written over "KINDS.DPF" would read "..NDS.DPF".
    std::fill(image.begin() + DDD_HEADER_PARTNER_OFFSET, image.begin() + DDD_HEADER_PARTNER_OFFSET + 64, 0);
    std::memcpy(image.data() + DDD_HEADER_PARTNER_OFFSET, name, std::strlen(name));
    WriteAll(copy.model, image);
    OpenModel open(copy.model);
    EXPECT_EQ(open.status, DDD_ERROR) << name;
    EXPECT_EQ(open.model.openMarker, nullptr) << name;
    // ModelCopy uses the same directory on every pass, and the copy into "sub" has no overwrite
    // option, so a leftover file would make the next pass throw. The copy in the parent directory
    // stays and is overwritten.
    fs::remove_all(copy.dir);
  }
}

TEST_F(DddFileTest, PartnerPathLongerThanItsBufferIsRefused) {
  // The partner path is the model's directory and the partner name; it must
  // fit 264 UTF-16 units.
  fs::path deep = kemaro::testing::test_root();
  while (deep.string().size() < 240) deep /= "directory";
  // Each round of the loop adds 10 characters, so starting from a root shorter than 240 the
  // directory path ends at 240 to 249 characters.
  fs::create_directories(deep);
  fs::copy_file(kKinds, deep / "KINDS.DDD");
  fs::copy_file(Fixture("kinds", "KINDS.DPF"), deep / "KINDS.DPF");
  // The separator and "KINDS.DPF" add 10 characters, giving at most 259 and a NUL, which still
  // fits 264.
  OpenModel near(deep / "KINDS.DDD");
  EXPECT_EQ(near.status, DDD_OK);

  Bytes image = ReadAll(deep / "KINDS.DDD");
  std::string longName(60, 'P');
  longName += ".DPF";  // 64 bytes: the field's NUL is missing, the field ends it
  std::memcpy(image.data() + DDD_HEADER_PARTNER_OFFSET, longName.data(), 64);
  WriteAll(deep / "LONG.DDD", image);
  // The partner does exist under its long name, so only the length can make the open fail.
  fs::copy_file(Fixture("kinds", "KINDS.DPF"), deep / longName);
  // The directory has at least 240 characters; with a separator and the 64-character name the
  // partner path needs at least 305 units, well over 264.
  OpenModel open(deep / "LONG.DDD");
  EXPECT_EQ(open.status, DDD_ERROR);
}

// --- Header ---------------------------------------------------------------------

TEST_F(DddFileTest, HeaderGivesTextsVersionTripleAndFileVersion) {
  OpenModel open(kKinds);
  ASSERT_EQ(open.status, DDD_OK);
  DddHeaderRecord* header = nullptr;
  // The reader allocates the header record and the caller owns it, hence the DddFreeRecord at the
  // end of the test.
  ASSERT_EQ(DddReadHeader(&open.model, &header), DDD_OK);
  EXPECT_EQ(header->kind, DDD_KIND_HEADER);
  EXPECT_EQ(Narrow(header->text), "Kinds test model");
  EXPECT_EQ(Narrow(header->versionText), "KINDS:1.2.300");
  EXPECT_EQ(Narrow(header->modelName), "Kinds Model A/B-2");
  EXPECT_EQ(header->versionA, 1);
  EXPECT_EQ(header->versionB, 2);
  EXPECT_EQ(header->versionC, 300);
  EXPECT_EQ(header->packedVersion, DddPackVersion(1, 2, 300));
  EXPECT_EQ(header->fileVersion, 0x1600u);
  EXPECT_TRUE(DddFreeRecord(header, -1));
}

struct VersionTextCase {
  const char* text;
  // One flag serves two checks: whether the model opens and whether DddParseVersionText accepts
  // the text.
  bool readable;
  // Rows with an unreadable text leave the numbers out; they become zero and are not compared.
  BYTE a, b;
  WORD c;
};

TEST_F(DddFileTest, VersionTextIsParsedOrMakesTheHeaderUnreadable) {
  // The first two numbers must fit a byte and the third a WORD, so 255 and 65535 pass while 256
  // and 65536 fail. A dash separates as well as a dot, text after the third number is ignored, and
  // an empty number, as in "1..3", is an error.
  const VersionTextCase cases[] = {
      {"PFX:1.2.300", true, 1, 2, 300},
      {"a:b:1.2.3", false},  // the numbers follow the first colon
      {":255.255.65535", true, 255, 255, 65535},
      {"X:1-2-3 build", true, 1, 2, 3},
      {"X:1.2.3", true, 1, 2, 3},
      {"X:1.2", false},
      {"X:1..3", false},
      {"X:256.0.0", false},
      {"X:1.256.0", false},
      {"X:1.2.65536", false},
      {"1.2.3", false},
      {"", false},
  };
  for (const VersionTextCase& c : cases) {
    ModelCopy copy(kKinds, "KINDS.DPF");
    Bytes image = ReadAll(copy.model);
    // The 24 bytes from 64 to 87 are zeroed so that nothing of the old text follows a shorter one.
    // The longest text in the table has 14 characters, so a NUL always remains behind it.
    std::fill(image.begin() + 64, image.begin() + 88, 0);
    std::memcpy(image.data() + 64, c.text, std::strlen(c.text));
    WriteAll(copy.model, image);
    OpenModel open(copy.model);
    bool readable = c.readable;
    // A version text that cannot be parsed fails the whole open, not just a later read of the
    // header.
    EXPECT_EQ(open.status == DDD_OK, readable) << c.text;
    BYTE a = 0, b = 0;
    WORD v = 0;
    std::u16string wide = Wide(c.text);
    // The same text goes straight to the parser, so the open and the parser have to agree on every
    // row.
    EXPECT_EQ(DddParseVersionText(wide.c_str(), &a, &b, &v) != FALSE, readable) << c.text;
    if (readable) {
      EXPECT_EQ(a, c.a) << c.text;
      EXPECT_EQ(b, c.b) << c.text;
      EXPECT_EQ(v, c.c) << c.text;
    }
    fs::remove_all(copy.dir);
  }
}

TEST_F(DddFileTest, FileVersionBytesAreBigEndianAndSigned) {
  struct Case {
    uint8_t bytes[4];
    DWORD version;
  };
  // The bytes are added up as signed values, highest first. In the first row 0x16 is 22 and 22 x
  // 256 is 0x1600; in the last row 0xFF counts as -1, which is 0xFFFFFFFF in a DWORD.
  const Case cases[] = {
      {{0, 0, 0x16, 0}, 0x1600},
      {{0, 0, 1, 0}, 0x100},
      {{0, 0, 1, 0x80}, 0x80},  // 1 x 256 - 128
      {{0, 0, 0, 0xFF}, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    ModelCopy copy(kNoPartner);
    Bytes image = ReadAll(copy.model);
    std::memcpy(image.data() + DDD_HEADER_FILE_VERSION_OFFSET, c.bytes, 4);
    WriteAll(copy.model, image);
    OpenModel open(copy.model);
    ASSERT_EQ(open.status, DDD_OK);
    EXPECT_EQ(open.model.fileVersion, c.version);
    EXPECT_EQ(DddModelFileVersion(&open.model), c.version);
  }
}

TEST_F(DddFileTest, EachOpenModelKeepsItsOwnFileVersion) {
  OpenModel kinds(kKinds);
  ASSERT_EQ(kinds.status, DDD_OK);
  OpenModel older(kNoPartner);
  ASSERT_EQ(older.status, DDD_OK);
  // The versions are compared only after both models are open, so a version kept in one shared
  // variable would show here as 0x1500 for the first model.
  EXPECT_EQ(DddModelFileVersion(&kinds.model), 0x1600u);
  EXPECT_EQ(DddModelFileVersion(&kinds.partner), 0x1600u);
  EXPECT_EQ(DddModelFileVersion(&older.model), 0x1500u);
  // A null stream is accepted and answers 0.
  EXPECT_EQ(DddModelFileVersion(nullptr), 0u);
}

// --- Tables ---------------------------------------------------------------------

TEST_F(DddFileTest, TableElementsArraysAndCounts) {
  OpenModel open(kKinds);
  ASSERT_EQ(open.status, DDD_OK);
  DddStream* m = &open.model;
  EXPECT_EQ(DddReadItemValue(m, 1, 2, 0), 7u);
  EXPECT_EQ(DddReadItemValue(m, 4, 2, 0), 250u);
  EXPECT_EQ(DddReadItemValue(m, 5, 1, 0), 2u);
  EXPECT_EQ(DddReadItemValue(m, 26, 4, 0), 0x80400004u);
  // Table 3 holds 10, 20, 30. An index past the end falls back to the first element and does not
  // wrap round: index 4 gives 10, where 4 modulo 3 would give 20.
  EXPECT_EQ(DddReadItemValue(m, 3, 2, 1), 20u);
  EXPECT_EQ(DddReadItemValue(m, 3, 2, 2), 30u);
  EXPECT_EQ(DddReadItemValue(m, 3, 2, 3), 10u);  // index = count: the first element
  EXPECT_EQ(DddReadItemValue(m, 3, 2, 4), 10u);
  EXPECT_EQ(DddReadItemValue(m, 26, 4, 4), 0x80400004u);
  EXPECT_EQ(DddReadItemValue(m, 39, 4, 1), 5u);
  EXPECT_EQ(DddReadItemValue(m, 27, 2, 0), 0u);  // an empty table
  // One byte is enough only because the three calls below must fail before they write an element
  // of 2 or 4 bytes.
  BYTE byte = 0;
  // DddReadItemValue turns this case into a plain 0; the status here tells an empty table (not
  // found) from a wrong size or table number (error).
  EXPECT_EQ(DddReadTableElement(m, 27, 2, 0, &byte), DDD_NOT_FOUND);
  EXPECT_EQ(DddReadTableElement(m, 26, 2, 0, &byte), DDD_ERROR);  // not the table's element size
  EXPECT_EQ(DddReadTableElement(m, 40, 4, 0, &byte), DDD_ERROR);

  WORD count = 0;
  void* array = nullptr;
  // The array is allocated by the reader and must be released with DddFreeBuffer.
  ASSERT_EQ(DddReadTableArray(m, 14, 1, &count, &array), DDD_OK);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(std::memcmp(array, "\x01\x02\x03\x04", 4), 0);
  DddFreeBuffer(array);

  struct CountCase {
    WORD table;
    WORD count;
  };
  // Table 40, refused with an error above, counts 0 just like the empty table 27, so a count of 0
  // does not prove that a table exists.
  const CountCase counts[] = {{0, 1}, {3, 3}, {13, 1}, {14, 4}, {27, 0}, {28, 4}, {35, 3}, {36, 3}, {39, 2}, {40, 0}};
  for (const CountCase& c : counts) EXPECT_EQ(DddTableCount(m, c.table), c.count) << c.table;
}

TEST_F(DddFileTest, TableThirtyNineExistsFromFileVersion1600) {
  OpenModel open(kNoPartner);  // 0x1500, with table 39 written all the same
  ASSERT_EQ(open.status, DDD_OK);
  EXPECT_EQ(DddTableCount(&open.model, 39), 0);
  EXPECT_EQ(DddReadItemValue(&open.model, 39, 4, 0), 0u);
  // The file does contain the table's bytes, so it is the version 0x1500 that hides them, and the
  // seek reports not found instead of an error.
  EXPECT_EQ(DddTableSeek(&open.model, 39), DDD_NOT_FOUND);
  // Another table of the same file still gives its value, which shows that the zeros above belong
  // to table 39 alone.
  EXPECT_EQ(DddReadItemValue(&open.model, 26, 4, 0), 0x10u);
}

TEST_F(DddFileTest, TableStringsByIndex) {
  OpenModel open(kKinds);
  ASSERT_EQ(open.status, DDD_OK);
  const char* expected[] = {"first", "second", "third", "AB"};
  for (WORD i = 0; i < 4; ++i) {
    HeldText text;
    WORD length = 0;
    ASSERT_EQ(DddReadTableString(&open.model, 28, i, &text.text, &length), DDD_OK) << i;
    EXPECT_EQ(text.narrow(), expected[i]);
    // The length is in bytes and includes the NUL: "first" gives (5 + 1) * 2 = 12.
    EXPECT_EQ(length, (std::strlen(expected[i]) + 1) * 2);
  }
  HeldText none;
  // Index 4 equals the table's count. For texts this is an error, unlike numbers, where such an
  // index falls back to the first element.
  EXPECT_EQ(DddReadTableString(&open.model, 28, 4, &none.text, nullptr), DDD_ERROR);
  EXPECT_EQ(none.text, nullptr);
  EXPECT_EQ(DddReadTableString(&open.model, 26, 0, &none.text, nullptr), DDD_ERROR);  // not a text table
  // This variant returns the text itself, which the caller owns; HeldText frees it.
  HeldText fileName{DddGetTableString(&open.model, 36, 1)};
  EXPECT_EQ(fileName.narrow(), "portaddr32.dll");
  // Null can therefore mean an empty text, and callers must test for it before using the result.
  EXPECT_EQ(DddGetTableString(&open.model, 22, 0), nullptr);  // an empty text
}

// --- Directory and kind indexes ----------------------------------------------------

TEST_F(DddFileTest, KindIndexesCountAndLocateRecords) {
  OpenModel open(kKinds);
  ASSERT_EQ(open.status, DDD_OK);
  struct CountCase {
    WORD kind;
    WORD count;
  };
  const CountCase counts[] = {{3, 3},  {4, 7},  {5, 1},  {6, 1},  {7, 2},  {8, 1},  {9, 1},  {10, 3},
                              {11, 1}, {12, 3}, {13, 4}, {14, 18}, {15, 2}, {16, 1}, {17, 9}, {18, 1},
                              {19, 1}, {20, 10}, {21, 1}, {22, 1}, {23, 1}, {1, 0},  {2, 0},  {24, 0}, {0, 0}};
  for (const CountCase& c : counts) EXPECT_EQ(DddCountEntries(&open.model, c.kind), c.count) << c.kind;
  // 522 is 0x20A; cut to one byte it would be 10, a kind that does have an index, so the number
  // must be compared in full width.
  for (WORD kind : {1, 2, 24, 522}) EXPECT_EQ(DddSeekKindIndex(&open.model, kind), DDD_NOT_FOUND) << kind;

  WORD selector = 0;
  DddStream* stream = nullptr;
  // With TRUE the number is a record's key and with FALSE its position counted from 1. That is why
  // 9 is found here, while position 4 below is past the end and position 0 is an error.
  ASSERT_EQ(DddLocateRecord(TRUE, &open.model, &open.partner, DDD_KIND_PAPER, 9, &selector, &stream), DDD_OK);
  EXPECT_EQ(selector, DDD_ROLE_PARTNER);
  EXPECT_EQ(stream, &open.partner);
  ASSERT_EQ(DddLocateRecord(FALSE, &open.model, &open.partner, DDD_KIND_PAPER, 1, &selector, &stream), DDD_OK);
  EXPECT_EQ(selector, DDD_SELECT_MODEL);
  EXPECT_EQ(stream, &open.model);
  // The selector and stream outputs may be null when only the status matters.
  EXPECT_EQ(DddLocateRecord(TRUE, &open.model, &open.partner, DDD_KIND_PAPER, 4, nullptr, nullptr), DDD_NOT_FOUND);
  EXPECT_EQ(DddLocateRecord(FALSE, &open.model, &open.partner, DDD_KIND_PAPER, 4, nullptr, nullptr), DDD_NOT_FOUND);
  EXPECT_EQ(DddLocateRecord(FALSE, &open.model, &open.partner, DDD_KIND_PAPER, 0, nullptr, nullptr), DDD_ERROR);
  EXPECT_EQ(DddLocateRecord(TRUE, &open.model, &open.partner, DDD_KIND_LIST, 1, nullptr, nullptr), DDD_NOT_FOUND);
  EXPECT_EQ(DddLocateRecord(TRUE, &open.model, &open.partner, 24, 1, nullptr, nullptr), DDD_NOT_FOUND);

  // An option by number within its feature: option 3 of setting 8.
  ASSERT_EQ(DddLocateOption(&open.model, &open.partner, DDD_KIND_FEATURE, 8, 3, &selector, &stream), DDD_OK);
  HeldText name;
  // This call gets no record number or offset: it reads where DddLocateOption left the stream, so
  // nothing may move the stream between the two calls.
  ASSERT_EQ(DddReadRecordNameAt(stream, DDD_KIND_OPTION, &name.text), DDD_OK);
  EXPECT_EQ(name.narrow(), "Big");
  EXPECT_EQ(DddLocateOption(&open.model, &open.partner, DDD_KIND_FEATURE, 8, 4, nullptr, nullptr), DDD_NOT_FOUND);
  // Options are looked up only under a feature kind, so another kind is an error and not merely a
  // missing entry.
  EXPECT_EQ(DddLocateOption(&open.model, &open.partner, DDD_KIND_PAPER, 8, 1, nullptr, nullptr), DDD_ERROR);
}

// --- Stored strings ---------------------------------------------------------------

struct StringCase {
  WORD table;
  WORD index;
  std::string text;
};

TEST_F(DddFileTest, StoredStringsAreComplementedTextsOrResourceReferences) {
  OpenModel open(kKinds);
  ASSERT_EQ(open.status, DDD_OK);
  std::string longest(511, ' ');
  const std::string pattern = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The 62-character pattern repeats over 511 characters (8 * 62 + 15), so a lost, shifted or cut
  // part changes the comparison, and the last character is 'e'.
  for (size_t i = 0; i < longest.size(); ++i) longest[i] = pattern[i % pattern.size()];
  // A reference that cannot be resolved, through a missing module or a missing string, is not an
  // error: the read succeeds with a fallback text.
  const StringCase cases[] = {
      {28, 3, "AB"},                            // the bytes BE BD FF
      {29, 0, "Resource Paper Size"},           // module 1, string 100
      {31, 0, "Text of module two"},            // module 2 of the model database
      {32, 0, "module three is missing"},       // module 3 cannot be loaded
      {33, 0, "module zero"},                   // module number 0: complemented text
      {37, 0, longest},                         // at most 511 characters
      {38, 0, "no such string"},                // module 1 has no string 999
      {13, 0, "KINDS.icc"},
  };
  for (const StringCase& c : cases) {
    HeldText text;
    WORD length = 0;
    ASSERT_EQ(DddReadTableString(&open.model, c.table, c.index, &text.text, &length), DDD_OK) << c.table;
    EXPECT_EQ(text.narrow(), c.text) << c.table;
    EXPECT_EQ(length, c.text.size() * 2 + 2) << c.table;
  }
  // The failures of module 3 and of string 999 must leave references on; only a missing module 1
  // switches them off, as a later test shows.
  EXPECT_TRUE(open.model.pool->resourceRefsEnabled);
  EXPECT_NE(open.model.pool->resourceModule1, nullptr);
}

TEST_F(DddFileTest, PartnerStringsReferToThePartnersOwnModules) {
  OpenModel open(kKinds);
  ASSERT_EQ(open.status, DDD_OK);
  Held<DddPaperRecord> paper;
  ASSERT_EQ(DddFindRecord(TRUE, &open.model, &open.partner, DDD_KIND_PAPER, 9, 0, paper.out()), DDD_OK);
  // Module numbers belong to the stream that holds the string: module 2 gives "Text of module two"
  // in the model and a different text here.
  EXPECT_EQ(Narrow(paper->name), "Partner text of module two");
}

TEST_F(DddFileTest, MissingModuleOneSwitchesReferencesOffForThePool) {
  ModelCopy copy(kKinds, "KINDS.DPF");
  Bytes image = ReadAll(copy.model);
  // Table 35 element 0 names module 1: make it a name that does not exist
  // ("ddd-strings.xrs" -> "ddd-strinGs.xrs" complemented is still a file name,
  // "ddd-strings.xrx" is not there).
  const char stored[] = "ddd-strings.xrs";
  Bytes complemented;
  for (char ch : std::string(stored)) complemented.push_back(static_cast<uint8_t>(ch ^ 0xFF));
  // The name is stored with every bit inverted, so the search uses inverted bytes. Only the last
  // of its 15 letters is changed, which keeps every offset in the file valid.
  auto at = std::search(image.begin(), image.end(), complemented.begin(), complemented.end());
  ASSERT_NE(at, image.end());
  *(at + 14) = static_cast<uint8_t>('x' ^ 0xFF);
  WriteAll(copy.model, image);
  OpenModel open(copy.model);
  ASSERT_EQ(open.status, DDD_OK);
  HeldText text;
  ASSERT_EQ(DddReadTableString(&open.model, 29, 0, &text.text, nullptr), DDD_OK);
  // The same table entry reads "Resource Paper Size" when module 1 can be loaded.
  EXPECT_EQ(text.narrow(), "fallback document");
  EXPECT_FALSE(open.model.pool->resourceRefsEnabled);
  // Module 2 would load, but references are off for the pool now.
  HeldText second;
  // This read has to come after the one of table 29, whose failed load of module 1 has switched
  // the references off.
  ASSERT_EQ(DddReadTableString(&open.model, 31, 0, &second.text, nullptr), DDD_OK);
  EXPECT_NE(second.narrow(), "Text of module two");
}

TEST_F(DddFileTest, ResourceModuleIsReadAsDataAndNothingOfItRuns) {
  // Module 1 becomes a library with code (and the same strings).
  ModelCopy copy(kKinds, "KINDS.DPF");
  Bytes image = ReadAll(copy.model);
  const std::string stored = "ddd-strings.xrs", library = "ddd-code-mod.so";
  // The new name overwrites the old one in place, so both must have the same length, here 15, or
  // the bytes behind the name would be damaged.
  ASSERT_EQ(stored.size(), library.size());
  Bytes complemented;
  for (char ch : stored) complemented.push_back(static_cast<uint8_t>(ch ^ 0xFF));
  auto at = std::search(image.begin(), image.end(), complemented.begin(), complemented.end());
  ASSERT_NE(at, image.end());
  for (char ch : library) *at++ = static_cast<uint8_t>(ch ^ 0xFF);
  WriteAll(copy.model, image);
  OpenModel open(copy.model);
  ASSERT_EQ(open.status, DDD_OK);
  HeldText text;
  ASSERT_EQ(DddReadTableString(&open.model, 29, 0, &text.text, nullptr), DDD_OK);
  // The resource text, not the fallback, proves that the library was really read; without this
  // check the next one would also pass if the module had been skipped.
  EXPECT_EQ(text.narrow(), "Resource Paper Size");
  EXPECT_FALSE(fs::exists(kemaro::testing::test_root() / "code-module-ran")) << "the library's constructor ran";
}

TEST_F(DddFileTest, StringSlotsAreReusedAndLimitedToFour) {
  OpenModel open(kKinds);
  ASSERT_EQ(open.status, DDD_OK);
  BYTE* slots[4] = {};
  // The loop variable is a reference to the pointer, so the taken slots land in the array and can
  // be released later.
  for (BYTE*& slot : slots) {
    slot = DddTakeStringSlot(&open.model, 10);
    ASSERT_NE(slot, nullptr);
  }
  // A request for 10 bytes still gets the minimum capacity.
  EXPECT_EQ(open.model.pool->slots[0].capacity, static_cast<DWORD>(DDD_STRING_SLOT_MIN));
  EXPECT_EQ(DddTakeStringSlot(&open.partner, 10), nullptr);  // the partner shares the pool
  HeldText text;
  // Reading a text needs a slot of its own, so a caller that keeps all four makes every such read
  // fail until it releases one.
  EXPECT_EQ(DddReadTableString(&open.model, 28, 0, &text.text, nullptr), DDD_NO_MEMORY);
  DddReleaseStringSlot(&open.model, slots[2]);
  // Slot 2 is the only free one, so it must be the one taken again, and it grows to hold the 5000
  // bytes and one more.
  BYTE* big = DddTakeStringSlot(&open.model, 5000);
  ASSERT_NE(big, nullptr);
  EXPECT_GE(open.model.pool->slots[2].capacity, 5001u);
  for (BYTE* slot : {slots[0], slots[1], big, slots[3]}) DddReleaseStringSlot(&open.model, slot);
  EXPECT_EQ(DddReadTableString(&open.model, 28, 0, &text.text, nullptr), DDD_OK);
}

// --- Primitives ----------------------------------------------------------------------

TEST_F(DddFileTest, PrimitivesStayInsideTheImage) {
  OpenModel open(kNoPartner);
  ASSERT_EQ(open.status, DDD_OK);
  DddStream* m = &open.model;
  BYTE buffer[16] = {};
  LONG size = static_cast<LONG>(m->imageSize);
  // The end of the image is a valid position to seek to, but nothing can be read there.
  EXPECT_EQ(DddSeek(m, 0, size), DDD_OK);
  EXPECT_EQ(DddRead(m, buffer, 1), DDD_ERROR);
  EXPECT_EQ(DddSeek(m, 0, size + 1), DDD_ERROR);
  EXPECT_EQ(DddSeek(m, 0, -1), DDD_ERROR);
  EXPECT_EQ(DddSeek(m, 0, size - 4), DDD_OK);
  EXPECT_EQ(DddRead(m, buffer, 8), DDD_ERROR);  // only 4 bytes are left
  // A read that does not fit fails as a whole and leaves the position where it was.
  EXPECT_EQ(m->position, static_cast<DWORD>(size - 4));
  // Origin 1 counts from the current position: size - 4 + 2 is size - 2. Three more would be size
  // + 1, past the end, so the next seek fails.
  EXPECT_EQ(DddSeek(m, 1, 2), DDD_OK);
  EXPECT_EQ(m->position, static_cast<DWORD>(size - 2));
  EXPECT_EQ(DddSeek(m, 1, 3), DDD_ERROR);
  // A read of zero bytes is an error too, not an empty success.
  EXPECT_EQ(DddRead(m, buffer, 0), DDD_ERROR);
  EXPECT_EQ(DddRead(m, nullptr, 1), DDD_ERROR);
  EXPECT_EQ(DddSeek(m, 0, 0), DDD_OK);
  EXPECT_EQ(DddRead(m, buffer, 5), DDD_OK);
  EXPECT_EQ(std::memcmp(buffer, "Kemar", 5), 0);

  // On a zeroed, never opened stream the seek and the read report errors, while the counts answer
  // 0.
  DddStream empty{};
  EXPECT_EQ(DddSeek(&empty, 0, 0), DDD_ERROR);
  EXPECT_EQ(DddRead(&empty, buffer, 1), DDD_ERROR);
  EXPECT_EQ(DddTableCount(&empty, 3), 0);
  EXPECT_EQ(DddCountEntries(&empty, 10), 0);
  // A stream that is open is not loaded over.
  EXPECT_EQ(DddLoadFile(WidePath(kNoPartner).c_str(), m, nullptr), DDD_ERROR);
}

}  // namespace
}  // namespace ddd_test
