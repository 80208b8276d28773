// Damaged model databases: truncated at each structure, counts beyond the
// end, offsets out of range, lengths that contradict each other, and bytes
// changed at random. Every reader must give an error or a sound result and
// never read outside the file image (the tests run under AddressSanitizer
// and UndefinedBehaviorSanitizer).
#include "ddd-fixture.h"
#include "ddd-read-everything.h"

#include <algorithm>
#include <random>
#include <set>

namespace ddd_test {
namespace {

const fs::path kKinds = Fixture("kinds", "KINDS.DDD");
const fs::path kSample = Sample("VK4800QX.DDD");

// The results the reader documents: success, a refusal, nothing found, no
// memory. Anything else from a damaged file is a fault.
bool Documented(WORD status) {
  return status == DDD_OK || status == DDD_ERROR || status == DDD_NOT_FOUND || status == DDD_NO_MEMORY;
}

size_t ReadEverything(DddStream* m, DddStream* p) {
  return ddd_exercise::ReadEverything(m, p, {}, [](WORD status) { EXPECT_TRUE(Documented(status)) << "status " << status; });
}

// Opens a damaged copy and reads everything; the open may fail, with a
// refusal (or for lack of memory), and leaves nothing open then. The
// successful reads plus one for the open, 0 when it failed.
size_t OpenAndReadEverything(const fs::path& model) {
  OpenModel open(model);
  if (open.status != DDD_OK) {
    EXPECT_TRUE(open.status == DDD_ERROR || open.status == DDD_NO_MEMORY) << "open status " << open.status;
    EXPECT_EQ(open.model.openMarker, nullptr);
    EXPECT_EQ(open.partner.openMarker, nullptr);
    return 0;
  }
  return ReadEverything(&open.model, &open.partner) + 1;
}

class DddDamageTest : public DddTest {};

TEST_F(DddDamageTest, IntactModelsReadCompletely) {
  for (const fs::path& path : {kKinds, kSample, Sample("VK4200DN.DDD")}) {
    OpenModel open(path);
    ASSERT_EQ(open.status, DDD_OK) << path;
    EXPECT_GT(ReadEverything(&open.model, &open.partner), 100u) << path;
  }
}

// Offsets where a structure of the file begins: the header fields, each
// table, the directory, each kind index and each record body (and one byte
// after each), so that a cut falls at every boundary and inside each.
std::set<size_t> StructureOffsets(const Bytes& image) {
  std::set<size_t> cuts = {0, 1, 63, 64, 88, 92, 95, 96, 160, 223, 224, 226, 228};
  size_t directory = DirectoryOffset(image);
  for (size_t at = 228; at < directory && at < image.size(); at += 11) cuts.insert(at);
  for (size_t at = directory; at < directory + 6 + 7 * DDD_DIRECTORY_KINDS; at += 5) cuts.insert(at);
  const WORD* kinds = DddDirectoryKinds();
  for (int k = 0; k < DDD_DIRECTORY_KINDS; ++k) {
    size_t index = KindIndexOffset(image, kinds[k]);
    WORD n = Get16(image, index + 4);
    for (size_t at : {index, index + 4, index + 5, index + 6, index + 9}) cuts.insert(at);
    cuts.insert(index + 6 + 7 * static_cast<size_t>(n) - 1);
    for (WORD i = 1; i <= n; ++i) {
      if (image[IndexEntryOffset(image, kinds[k], i)] != DDD_SELECT_MODEL) continue;
      size_t body = BodyOffset(image, kinds[k], i);
      for (size_t at : {body, body + 5, body + 7, body + 10}) cuts.insert(at);
    }
  }
  std::set<size_t> inside;
  for (size_t cut : cuts) {
    if (cut < image.size()) inside.insert(cut);
  }
  return inside;
}

TEST_F(DddDamageTest, ModelTruncatedAtEachStructure) {
  for (const fs::path& source : {kKinds}) {
    ModelCopy copy(source, "KINDS.DPF");
    const Bytes image = ReadAll(copy.model);
    for (size_t cut : StructureOffsets(image)) {
      WriteAll(copy.model, Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut)));
      size_t read = OpenAndReadEverything(copy.model);
      if (cut < DDD_TABLES_OFFSET) EXPECT_EQ(read, 0u) << "cut at " << cut;  // the header is short
    }
    WriteAll(copy.model, image);
    EXPECT_GT(OpenAndReadEverything(copy.model), 0u);
  }
}

// A cut copy of the sample either fails to open or reads less than the
// whole file: what lies past the cut is refused, never read.
TEST_F(DddDamageTest, SampleTruncatedAtEvenSteps) {
  ModelCopy copy(kSample, "VK4800QX.DPF");
  const Bytes image = ReadAll(copy.model);
  const size_t whole = OpenAndReadEverything(copy.model);
  ASSERT_GT(whole, 100u);
  for (size_t cut = 0; cut < image.size(); cut += image.size() / 40 + 1) {
    SCOPED_TRACE(cut);
    WriteAll(copy.model, Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_LT(OpenAndReadEverything(copy.model), whole);
  }
}

TEST_F(DddDamageTest, PartnerTruncatedAnywhere) {
  ModelCopy copy(kKinds, "KINDS.DPF");
  const Bytes image = ReadAll(copy.partner);
  for (size_t cut = 0; cut < image.size(); cut += cut < 300 ? 3 : 11) {
    WriteAll(copy.partner, Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut)));
    size_t read = OpenAndReadEverything(copy.model);
    if (cut < DDD_TABLES_OFFSET) EXPECT_EQ(read, 0u) << "cut at " << cut;
  }
}

// A patch of a model database image: what to change, and what the reader
// must then say.
struct Patch {
  const char* what;
  void (*apply)(Bytes& image);
};

void SetIndexCount(Bytes& b, WORD kind, WORD count) { Put16(b, KindIndexOffset(b, kind) + 4, count); }
void SetBodyOffset(Bytes& b, WORD kind, WORD n, DWORD offset) { Put32(b, IndexEntryOffset(b, kind, n) + 3, offset); }
// The body of paper 1 (code 1, in the model database): head, name, byte,
// references A, B, C, media size, F, range mode, reference D, G.
size_t PaperField(const Bytes& b, size_t skip) {
  size_t body = BodyOffset(b, DDD_KIND_PAPER, 1);
  return body + 6 + 2 + Get16(b, body + 6) + skip;
}
// The option key array of feature 8: head, name, list kind, default, paper limit.
size_t FeatureKeys(const Bytes& b) {
  WORD n = Get16(b, KindIndexOffset(b, DDD_KIND_FEATURE) + 4);
  for (WORD i = 1; i <= n; ++i) {
    if (Get16(b, IndexEntryOffset(b, DDD_KIND_FEATURE, i) + 1) == 8) {
      size_t body = BodyOffset(b, DDD_KIND_FEATURE, i);
      return body + 6 + 2 + Get16(b, body + 6) + 1 + 2 + 2;
    }
  }
  ADD_FAILURE() << "no feature 8";
  return 0;
}

const Patch kPatches[] = {
    {"table area length beyond the file", [](Bytes& b) { Put32(b, 224, 0xFFFFFF00); }},
    {"table area length cut short", [](Bytes& b) { Put32(b, 224, 10); }},
    {"table area length zero", [](Bytes& b) { Put32(b, 224, 0); }},
    {"stored count of table 3 beyond the end", [](Bytes& b) { Put16(b, 228 + 2 + 4 + 0, 0xFFFF); }},
    {"every kind index count 0xFFFF",
     [](Bytes& b) {
       for (int k = 0; k < DDD_DIRECTORY_KINDS; ++k) SetIndexCount(b, DddDirectoryKinds()[k], 0xFFFF);
     }},
    {"directory entries beyond the file",
     [](Bytes& b) {
       for (int k = 0; k < DDD_DIRECTORY_KINDS; ++k) Put32(b, DirectoryOffset(b) + 6 + 7 * k + 3, 0xFFFFFFF0u - k);
     }},
    {"directory entries at the last bytes",
     [](Bytes& b) {
       for (int k = 0; k < DDD_DIRECTORY_KINDS; ++k) Put32(b, DirectoryOffset(b) + 6 + 7 * k + 3, static_cast<DWORD>(b.size() - 3));
     }},
    {"record bodies beyond the file",
     [](Bytes& b) {
       for (WORD kind : {DDD_KIND_FEATURE, DDD_KIND_PAPER, DDD_KIND_SIZE_PAIR, DDD_KIND_OPTION, DDD_KIND_VALUE_TABLE})
         SetBodyOffset(b, kind, 1, 0x7FFFFFFF);
     }},
    {"record bodies at the end of the file",
     [](Bytes& b) {
       for (WORD kind : {DDD_KIND_FEATURE, DDD_KIND_PAPER, DDD_KIND_SIZE_PAIR, DDD_KIND_OPTION, DDD_KIND_TEMPLATE})
         SetBodyOffset(b, kind, 1, static_cast<DWORD>(b.size() - 2));
     }},
    {"record bodies pointing at the header",
     [](Bytes& b) {
       for (WORD kind : {DDD_KIND_FEATURE, DDD_KIND_PAPER, DDD_KIND_CONSTRAINT, DDD_KIND_OPTION, DDD_KIND_FONT})
         SetBodyOffset(b, kind, 1, 0);
     }},
    {"name length beyond the file", [](Bytes& b) { Put16(b, BodyOffset(b, DDD_KIND_PAPER, 1) + 6, 0xFFFF); }},
    {"option key count beyond its array", [](Bytes& b) { Put16(b, FeatureKeys(b) + 4, 0xFFFF); }},
    {"option key array length beyond the file", [](Bytes& b) { Put32(b, FeatureKeys(b), 0xFFFFFFF0u); }},
    {"option key array length contradicting its count", [](Bytes& b) { Put32(b, FeatureKeys(b), 4); }},
    {"option keys naming options that do not exist",
     [](Bytes& b) {
       size_t keys = FeatureKeys(b);
       for (WORD i = 0; i < Get16(b, keys + 4); ++i) Put16(b, keys + 6 + 2 * i, static_cast<WORD>(0xFFF0 + i));
     }},
    {"paper references to missing size pairs", [](Bytes& b) { Put16(b, PaperField(b, 1), 0xFFFF); }},
    {"index entries selecting the partner for every record",
     [](Bytes& b) {
       for (int k = 0; k < DDD_DIRECTORY_KINDS; ++k) {
         WORD kind = DddDirectoryKinds()[k];
         WORD n = Get16(b, KindIndexOffset(b, kind) + 4);
         for (WORD i = 1; i <= n; ++i) b[IndexEntryOffset(b, kind, i)] = 1;
       }
     }},
};

TEST_F(DddDamageTest, PatchedCountsOffsetsAndLengthsFailCleanly) {
  size_t intact = 0;
  {
    ModelCopy copy(kKinds, "KINDS.DPF");
    intact = OpenAndReadEverything(copy.model);
    ASSERT_GT(intact, 100u);
    fs::remove_all(copy.dir);
  }
  for (const Patch& patch : kPatches) {
    ModelCopy copy(kKinds, "KINDS.DPF");
    Bytes image = ReadAll(copy.model);
    patch.apply(image);
    WriteAll(copy.model, image);
    SCOPED_TRACE(patch.what);
    // Each patch damages what some read needs: that read is refused.
    EXPECT_LT(OpenAndReadEverything(copy.model), intact);
    fs::remove_all(copy.dir);
  }
}

TEST_F(DddDamageTest, OptionKeyCountBeyondItsArrayIsRefused) {
  ModelCopy copy(kKinds, "KINDS.DPF");
  Bytes image = ReadAll(copy.model);
  Put16(image, FeatureKeys(image) + 4, 0xFFFF);
  WriteAll(copy.model, image);
  OpenModel open(copy.model);
  ASSERT_EQ(open.status, DDD_OK);
  Held<> feature;
  EXPECT_EQ(DddFindRecord(TRUE, &open.model, &open.partner, DDD_KIND_FEATURE, 8, 0, feature.out()), DDD_ERROR);
  EXPECT_EQ(feature.record, nullptr);
  // Option 4 of the three is now "in" the array: the keys after it are read
  // from the next fields, but every read stays inside the image.
  LPWSTR name = nullptr;
  WORD status = DddReadOptionName(&open.model, &open.partner, DDD_KIND_FEATURE, 8, 40000, &name);
  EXPECT_NE(status, DDD_OK);
  DddFreeBuffer(name);
}

TEST_F(DddDamageTest, LengthsInTheFontAndPictureRecordsAreChecked) {
  // Font data length (uint32) and bitmap file length of the partner's
  // records: beyond the file, or a bitmap shorter than its file header.
  struct Case {
    const char* what;
    WORD kind;
    WORD key;
    DWORD length;
  };
  const Case cases[] = {
      {"font data beyond the file", DDD_KIND_FONT, 1, 0xFFFFFFF0u},
      {"font data of 65,536 bytes", DDD_KIND_FONT, 1, 0x10000},
      {"picture beyond the file", DDD_KIND_PICTURE, 5, 0x7FFFFFFF},
      {"picture shorter than a bitmap file header", DDD_KIND_PICTURE, 5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelCopy copy(kKinds, "KINDS.DPF");
    Bytes model = ReadAll(copy.model);
    Bytes partner = ReadAll(copy.partner);
    // Find the record's body in the partner through the model's index.
    WORD n = Get16(model, KindIndexOffset(model, c.kind) + 4);
    size_t body = 0;
    for (WORD i = 1; i <= n; ++i) {
      if (Get16(model, IndexEntryOffset(model, c.kind, i) + 1) == c.key) body = BodyOffset(model, c.kind, i);
    }
    ASSERT_NE(body, 0u);
    size_t at = body + 6;
    if (c.kind == DDD_KIND_FONT) {
      at += 2 + Get16(partner, at);                    // name
      at += 2 + Get16(partner, at);                    // second name
      for (int list = 0; list < 2; ++list) {           // the two string lists
        WORD count = Get16(partner, at);
        size_t lengths = at + 2;
        at = lengths + 2 * count;
        for (WORD i = 0; i < count; ++i) at += Get16(partner, lengths + 2 * i);
      }
      at += 2 + Get16(partner, at);                    // passed-over bytes
    } else {
      at += 1 + 2 + 2;                                 // format, P, Q
      at += 2 + Get16(partner, at);                    // passed-over bytes
    }
    Put32(partner, at, c.length);
    WriteAll(copy.partner, partner);
    OpenModel open(copy.model);
    ASSERT_EQ(open.status, DDD_OK);
    Held<> record;
    EXPECT_EQ(DddFindRecord(TRUE, &open.model, &open.partner, c.kind, c.key, 0, record.out()), DDD_ERROR);
    EXPECT_EQ(record.record, nullptr);
  }
}

TEST_F(DddDamageTest, FontDataBlockOf64KiBAndMoreIsReadWhole) {
  // The font data block's length is 32-bit: a block of 70,010 bytes is kept
  // whole, in a block of that size (not of its low 16 bits).
  ModelCopy copy(kKinds, "KINDS.DPF");
  Bytes model = ReadAll(copy.model);
  Bytes partner = ReadAll(copy.partner);
  size_t body = BodyOffset(model, DDD_KIND_FONT, 1);
  // The block of ten bytes 00..09 follows its uint32 length.
  const uint8_t block[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  auto at = std::search(partner.begin() + static_cast<std::ptrdiff_t>(body), partner.end(), std::begin(block),
                        std::end(block));
  ASSERT_NE(at, partner.end());
  size_t data = static_cast<size_t>(at - partner.begin());
  ASSERT_EQ(Get32(partner, data - 4), 10u);
  const size_t extra = 70000;
  Bytes grown(extra);
  for (size_t i = 0; i < extra; ++i) grown[i] = static_cast<uint8_t>(i * 7);
  partner.insert(partner.begin() + static_cast<std::ptrdiff_t>(data + 10), grown.begin(), grown.end());
  Put32(partner, data - 4, static_cast<uint32_t>(10 + extra));
  // Partner records after the font move by the bytes inserted.
  for (int k = 0; k < DDD_DIRECTORY_KINDS; ++k) {
    WORD kind = DddDirectoryKinds()[k];
    WORD n = Get16(model, KindIndexOffset(model, kind) + 4);
    for (WORD i = 1; i <= n; ++i) {
      size_t entry = IndexEntryOffset(model, kind, i);
      if (model[entry] != DDD_SELECT_MODEL && Get32(model, entry + 3) > data) {
        Put32(model, entry + 3, static_cast<uint32_t>(Get32(model, entry + 3) + extra));
      }
    }
  }
  WriteAll(copy.model, model);
  WriteAll(copy.partner, partner);
  OpenModel open(copy.model);
  ASSERT_EQ(open.status, DDD_OK);
  Held<DddFontRecord> font;
  ASSERT_EQ(DddReadRecord(TRUE, &open.model, &open.partner, DDD_KIND_FONT, 1, font.out()), DDD_OK);
  ASSERT_EQ(DddFontRecordSize(font.record), 10 + extra);
  EXPECT_EQ(font->data[9], 9);
  EXPECT_EQ(font->data[10 + extra - 1], static_cast<uint8_t>((extra - 1) * 7));
  EXPECT_EQ(font->valueH, 42);  // the fields after the block still read
  Held<> picture;
  EXPECT_EQ(DddFindRecord(TRUE, &open.model, &open.partner, DDD_KIND_PICTURE, 5, 0, picture.out()), DDD_OK);
}

TEST_F(DddDamageTest, RandomlyChangedBytes) {
  for (const fs::path& source : {kKinds, kSample}) {
    std::string partnerName = source == kKinds ? "KINDS.DPF" : "VK4800QX.DPF";
    ModelCopy copy(source, partnerName);
    const Bytes model = ReadAll(copy.model);
    const Bytes partner = ReadAll(copy.partner);
    std::mt19937 random(20240501);
    for (int round = 0; round < (source == kKinds ? 120 : 30); ++round) {
      Bytes damaged = model;
      Bytes damagedPartner = partner;
      Bytes& target = round % 3 == 2 ? damagedPartner : damaged;
      int changes = 1 + static_cast<int>(random() % 8);
      for (int i = 0; i < changes; ++i) {
        size_t at = DDD_TABLES_OFFSET + random() % (target.size() - DDD_TABLES_OFFSET);
        target[at] = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
      }
      WriteAll(copy.model, damaged);
      WriteAll(copy.partner, damagedPartner);
      OpenAndReadEverything(copy.model);
    }
  }
}

}  // namespace
}  // namespace ddd_test
