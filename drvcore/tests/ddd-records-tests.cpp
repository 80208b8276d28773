// Records of the model database: every kind as the reader takes it, the
// version gates on both sides, the typed readers (feature by setting id,
// option by number or by value, defaults with their adjustments) and the
// accessors.
#include "ddd-fixture.h"
#include "ddd-internal.h"

#include <kemaro/base-config.h>
#include <kemaro/drvcore/locale-region.h>

#include <cstring>
#include <optional>

namespace ddd_test {
namespace {

// Several tests depend on its exact contents (keys, counts, versions), so a change to this model
// moves their expected numbers. The test that damages a size reference writes to a ModelCopy,
// which keeps this file as the others expect it.
const fs::path kKinds = Fixture("kinds", "KINDS.DDD");

// Opens the model afresh for each test, since GoogleTest builds a new fixture object each time.
// Records carry a pointer to the stream they came from, and raw values point into its image, so
// nothing read through m() or p() may be used after open_ is reset.
class DddRecordsTest : public DddTest {
 protected:
  // The base set-up runs first. A failed ASSERT here leaves SetUp with a fatal failure, and
  // GoogleTest then skips the test body, so m() and p() are not reached with a model that did not
  // open.
  void SetUp() override {
    DddTest::SetUp();
    open_ = std::make_unique<OpenModel>(kKinds);
    ASSERT_EQ(open_->status, DDD_OK);
  }
  // Undoes SetUp in reverse order: the model closes before the base cleans up. Holders declared in
  // a test body are already destroyed by now, so no local record outlives the image its values
  // point into.
  void TearDown() override {
    open_.reset();
    DddTest::TearDown();
  }
  DddStream* m() { return &open_->model; }
  DddStream* p() { return &open_->partner; }
  // Reads the n-th record of a kind by position, counted from 1, where Find goes by the record's
  // key. The ASSERTs leave this helper but not the calling test, so after a failure the test goes
  // on with whatever is in held.
  template <class T>
  void Read(WORD kind, WORD n, Held<T>& held, BOOL full = TRUE) {
    ASSERT_EQ(DddReadRecord(full, m(), p(), kind, n, held.out()), DDD_OK) << "kind " << kind << " #" << n;
    ASSERT_EQ(held.record->kind, kind);
  }
  // Looks a record up by key. The fixed 0 is the option number and asks for the record itself; a
  // test that wants an option calls DddFindRecord directly with 1 or more in that place.
  template <class T>
  void Find(WORD kind, WORD key, Held<T>& held, BOOL full = TRUE) {
    ASSERT_EQ(DddFindRecord(full, m(), p(), kind, key, 0, held.out()), DDD_OK) << "kind " << kind << " key " << key;
  }
  std::unique_ptr<OpenModel> open_;
};

// Copies the array so that EXPECT_EQ compares length and contents at once and prints both on
// failure. A count of 0 gives an empty vector.
std::vector<WORD> Items(const DddItemArray<WORD>& a) { return std::vector<WORD>(a.items, a.items + a.count); }
// Copies the bytes instead of casting, because a raw value lies in the file image at any
// alignment. Neither type nor length is looked at, so the caller must know that at least 2 bytes
// are there. The result is unsigned; signed values need a cast.
WORD Word(const DddTypedValue& v) {
  WORD w = 0;
  std::memcpy(&w, v.value, sizeof w);
  return w;
}
// Like Word, but takes 4 bytes from a plain pointer, so the caller must be sure that 4 bytes can
// be read there.
DWORD Dword(const void* p) {
  DWORD d = 0;
  std::memcpy(&d, p, sizeof d);
  return d;
}
// Tells a borrowed value from a copied one. The range is half open: the address just past the
// image counts as outside.
bool Points(const DddStream* s, const void* p) { return p >= s->image && p < s->image + s->imageSize; }

// --- Every record kind --------------------------------------------------------

TEST_F(DddRecordsTest, FeatureAndItsOptions) {
  Held<DddFeatureRecord> f;
  Find(DDD_KIND_FEATURE, 8, f);
  EXPECT_EQ(f->key, 8);
  EXPECT_EQ(f->fileSelector, DDD_SELECT_MODEL);
  EXPECT_EQ(f->stream, m());
  EXPECT_EQ(Narrow(f->name), "Resource Paper Size");
  // The length is in bytes and includes the terminator: 19 UTF-16 characters take 38 bytes and the
  // null 2 more, 40 in all.
  EXPECT_EQ(f->nameLength, 2 * 19 + 2);
  EXPECT_EQ(Narrow(f->name2), "Paper Size 2");
  EXPECT_EQ(f->listKind, 2);
  EXPECT_EQ(f->defaultOption, 2);
  EXPECT_EQ(f->paperLimitKey, 2);
  EXPECT_EQ(Items(f->optionKeys), (std::vector<WORD>{1, 2, 3}));
  EXPECT_EQ(Items(f->constraints), (std::vector<WORD>{1}));
  EXPECT_EQ(Items(f->constraints8), (std::vector<WORD>{1}));
  EXPECT_EQ(f->pictureKey, 1);

  Held<DddOptionRecord> o;
  // Kind and key name the feature, and the 1 picks its first option. The record that comes back
  // therefore has the option kind, not the kind that was asked for.
  ASSERT_EQ(DddFindRecord(TRUE, m(), p(), DDD_KIND_FEATURE, 8, 1, o.out()), DDD_OK);
  EXPECT_EQ(o->kind, DDD_KIND_OPTION);
  EXPECT_EQ(Narrow(o->name), "Letter");
  EXPECT_EQ(o->linkedKind, DDD_KIND_PAPER);
  EXPECT_EQ(o->linkedKey, 1);
  EXPECT_EQ(o->paperLimitKey, 3);
  EXPECT_EQ(Items(o->constraints), (std::vector<WORD>{1, 2}));
  EXPECT_EQ(Items(o->constraints8), (std::vector<WORD>{1}));
  EXPECT_EQ(o->value.type, DDD_TYPE_SHORT);
  EXPECT_EQ(o->value.length, 2);
  EXPECT_EQ(Word(o->value), 1);
  EXPECT_FALSE(o->value.owned);  // a raw value points into the image
  EXPECT_TRUE(Points(m(), o->value.value));
  EXPECT_EQ(o->pictureKey, 1);

  // A short read passes over the constraint arrays and still has the value.
  Held<DddOptionRecord> shortRead;
  ASSERT_EQ(DddFindRecord(FALSE, m(), p(), DDD_KIND_FEATURE, 8, 1, shortRead.out()), DDD_OK);
  EXPECT_EQ(shortRead->constraints.count, 0);
  EXPECT_EQ(Word(shortRead->value), 1);
  EXPECT_EQ(shortRead->pictureKey, 1);

  // An option of a kind 3 feature in the partner file.
  Held<DddOptionRecord> partnerOption;
  ASSERT_EQ(DddFindRecord(TRUE, m(), p(), DDD_KIND_FEATURE_OPTION, 4200, 2, partnerOption.out()), DDD_OK);
  // Options of this feature kind have a record kind of their own, distinct from DDD_KIND_OPTION,
  // so code that tests for options has to accept both.
  EXPECT_EQ(partnerOption->kind, DDD_KIND_OPTION_OPTION);
  EXPECT_EQ(partnerOption->fileSelector, DDD_ROLE_PARTNER);
  EXPECT_EQ(partnerOption->stream, p());
  EXPECT_EQ(partnerOption->value.type, DDD_TYPE_BOOL);
  // A bool is widened to 32 bits, which the image does not hold in that form, so the value lives
  // in memory of its own. The short above needed no conversion and stayed in the image.
  EXPECT_TRUE(partnerOption->value.owned);
  EXPECT_EQ(Dword(partnerOption->value.value), 1u);
  // Two different failures: feature 8 has options 1 to 3, so number 4 is merely not found, while
  // asking a paper for an option is a wrong request and gives DDD_ERROR.
  EXPECT_EQ(DddFindRecord(TRUE, m(), p(), DDD_KIND_FEATURE, 8, 4, o.out()), DDD_NOT_FOUND);
  EXPECT_EQ(DddFindRecord(TRUE, m(), p(), DDD_KIND_PAPER, 1, 1, o.out()), DDD_ERROR);
}

TEST_F(DddRecordsTest, ListsCopyTheirSizePairs) {
  Held<DddListRecord> source;
  Find(DDD_KIND_LIST_SOURCE, 1, source);
  EXPECT_EQ(Narrow(source->name), "Tray 1");
  EXPECT_EQ(Narrow(source->name2), "Tray one");
  EXPECT_EQ(source->sizeRef, 1);
  EXPECT_EQ(source->first.x, 100);
  EXPECT_EQ(source->first.y, 200);
  EXPECT_EQ(source->second.x, 300);
  EXPECT_EQ(source->second.y, 400);
  EXPECT_EQ(Items(source->items), (std::vector<WORD>{1, 9, 262}));
  EXPECT_EQ(Items(source->values), (std::vector<WORD>{500, 600}));
  EXPECT_EQ(source->support, 0);

  WORD value = 0;
  // Items count from 1. With {1, 9, 262}, index 3 gives 262 and index 4 is past the end, hence
  // DDD_NOT_FOUND. Index 0 is not a valid position at all and gives DDD_ERROR.
  EXPECT_EQ(DddListItem(source.record, 3, &value), DDD_OK);
  EXPECT_EQ(value, 262);
  EXPECT_EQ(DddListItem(source.record, 4, &value), DDD_NOT_FOUND);
  EXPECT_EQ(DddListItem(source.record, 0, &value), DDD_ERROR);
  EXPECT_EQ(DddListValue(source.record, 2, &value), DDD_OK);
  EXPECT_EQ(value, 600);
  EXPECT_EQ(DddListValue(source.record, 3, &value), DDD_NOT_FOUND);
  EXPECT_EQ(DddListDeviceCode(source.record, &value), DDD_OK);
  EXPECT_EQ(value, 0x0104);
  // Starts at 9 so that the 0 expected below proves the accessor wrote its result; starting from 0
  // would hide a call that stores nothing.
  BYTE flag = 9;
  EXPECT_EQ(DddListFlag(source.record, &flag), DDD_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(DddListFirstPair(source.record)->x, 100);
  EXPECT_EQ(DddListSecondPair(source.record)->y, 400);

  Held<DddListRecord> bin;
  Find(DDD_KIND_LIST, 2, bin);
  EXPECT_EQ(bin->stream, p());
  EXPECT_EQ(bin->first.x, 10);
  EXPECT_EQ(bin->second.y, 40);
  EXPECT_EQ(DddListDeviceCode(bin.record, &value), DDD_ERROR);  // paper sources only
}

TEST_F(DddRecordsTest, ConstraintsWithConditionsAndActions) {
  Held<DddConstraintRecord> c;
  Read(DDD_KIND_CONSTRAINT, 1, c);
  EXPECT_EQ(c->key, 1);
  EXPECT_EQ(c->trigger.field, 7);
  EXPECT_EQ(c->trigger.compare, 2);
  EXPECT_EQ(c->trigger.settingId, 16);
  EXPECT_TRUE(c->trigger.hasValue);
  EXPECT_EQ(c->trigger.value.type, DDD_TYPE_SHORT);
  EXPECT_EQ(c->flags, 0x0102);
  EXPECT_EQ(Narrow(c->name), "First constraint");
  // An ASSERT rather than an EXPECT, because the lines below index into the array and would read
  // past its end if the count were smaller.
  ASSERT_EQ(c->conditions.count, 2);
  EXPECT_EQ(c->conditions.items[0].condition.settingId, 4103);
  EXPECT_EQ(c->conditions.items[0].connective, 2);
  EXPECT_EQ(c->conditions.items[0].condition.value.type, DDD_TYPE_BOOL);
  // Reading a constraint leaves a table value as a reference with type DDD_TYPE_TABLE. Turning it
  // into the table's elements is a separate step, done by DddExpandTableValue.
  EXPECT_EQ(c->conditions.items[1].condition.value.type, DDD_TYPE_TABLE);
  ASSERT_EQ(c->actions.count, 2);
  EXPECT_EQ(c->actions.items[1].settingId, 8);
  // Word returns the bits 0x8000 as 32768; the cast to SHORT gives back the stored -32768.
  EXPECT_EQ(static_cast<SHORT>(Word(c->actions.items[1].value)), -32768);

  Held<DddConstraintRecord> second;
  Read(DDD_KIND_CONSTRAINT, 2, second);
  // A trigger may come without a value, so hasValue has to be looked at before trigger.value is
  // used.
  EXPECT_FALSE(second->trigger.hasValue);
  EXPECT_EQ(second->conditions.count, 0);
  // The two constraint kinds are numbered separately: number 1 here is a different record from
  // number 1 of DDD_KIND_CONSTRAINT, as its flags show (6 against 0x0102).
  Held<DddConstraintRecord> eight;
  Read(DDD_KIND_CONSTRAINT8, 1, eight);
  EXPECT_EQ(eight->flags, 6);
  EXPECT_EQ(DddReadRecord(TRUE, m(), p(), DDD_KIND_CONSTRAINT, 3, second.out()), DDD_NOT_FOUND);
}

TEST_F(DddRecordsTest, PaperWithItsSizesMarginsAndRange) {
  Held<DddPaperRecord> paper;
  Find(DDD_KIND_PAPER, 1, paper);
  EXPECT_EQ(Narrow(paper->name), "Letter");
  EXPECT_EQ(paper->byteValue, 3);
  EXPECT_EQ(paper->a1.x, 2159);
  EXPECT_EQ(paper->a1.y, 2794);
  EXPECT_EQ(paper->a2.x, 2159);  // a fixed size: both pairs equal
  EXPECT_EQ(DddPaperPrintableArea(paper.record)->x, 10);
  EXPECT_EQ(DddPaperPrintableLimit(paper.record)->y, 40);
  DddPair leftTop{}, rightBottom{};
  EXPECT_EQ(DddPaperMargins(paper.record, &leftTop, &rightBottom), DDD_OK);
  EXPECT_EQ(leftTop.x, 1);
  EXPECT_EQ(rightBottom.y, 4);
  EXPECT_EQ(DddPaperValue(paper.record), 0);
  EXPECT_EQ(paper->valueF, 11);
  BYTE mode = 0;
  DddPair lower{}, upper{};
  EXPECT_EQ(DddPaperRange(paper.record, &mode, &lower, &upper), DDD_OK);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(lower.x, -5);
  EXPECT_EQ(upper.y, 8);
  // This field depends on the file version, and the accessor reports through its status whether
  // the version has it. The gate tests further down cover both answers.
  WORD g = 0;
  EXPECT_EQ(DddRecordVersionedValue(paper.record, &g), DDD_OK);
  EXPECT_EQ(g, 12);

  Held<DddPaperRecord> custom;
  Find(DDD_KIND_PAPER, 275, custom);
  EXPECT_NE(DddPaperSize(custom.record)->x, DddPaperArea(custom.record)->x);  // a size range
  EXPECT_EQ(DddPaperValue(custom.record), 96);
  EXPECT_EQ(custom->refD, 0);
  // A null record gives 0, the same answer as for paper 1 above, so a 0 from DddPaperValue does
  // not say whether there was a record.
  EXPECT_EQ(DddPaperValue(nullptr), 0);
  EXPECT_EQ(DddPaperSize(custom.record) == nullptr, false);
}

TEST_F(DddRecordsTest, PaperWithAMissingSizeReferenceCannotBeRead) {
  // The model is changed on disk, so the test needs its own pair of files, and the bytes must be
  // written before OpenModel reads them.
  ModelCopy copy(kKinds, "KINDS.DPF");
  Bytes image = ReadAll(copy.model);
  size_t body = BodyOffset(image, DDD_KIND_PAPER, 1);
  // Head (6), name length and name, the byte value: then reference A.
  size_t refA = body + 6 + 2 + Get16(image, body + 6) + 1;
  // Checks that the computed offset really lands on the reference before overwriting it. If the
  // layout or the fixture changed, the test stops here instead of damaging some other field and
  // failing for an unrelated reason. The name has variable length: a stored length of 14, say,
  // puts reference A at 6 + 2 + 14 + 1 = 23 bytes into the body, and reference B 2 bytes after it.
  ASSERT_EQ(Get16(image, refA + 2), 2);  // reference B is size pair 2
  Put16(image, refA + 2, 999);
  WriteAll(copy.model, image);
  OpenModel open(copy.model);
  ASSERT_EQ(open.status, DDD_OK);
  Held<> paper;
  // A size reference that leads nowhere fails the whole read with DDD_NOT_FOUND, and no partly
  // filled record is handed out, as the null check after it shows.
  EXPECT_EQ(DddReadRecord(TRUE, &open.model, &open.partner, DDD_KIND_PAPER, 1, paper.out()), DDD_NOT_FOUND);
  EXPECT_EQ(paper.record, nullptr);
}

TEST_F(DddRecordsTest, DeviceFontEntry) {
  Held<DddFontRecord> font;
  Read(DDD_KIND_FONT, 1, font);
  EXPECT_EQ(font->stream, p());
  EXPECT_EQ(Narrow(font->name), "Courier");
  EXPECT_EQ(Narrow(font->name2), "Courier Two");
  LPCWSTR text = nullptr;
  EXPECT_EQ(DddFontListString(font.record, 1, &text), DDD_OK);
  EXPECT_EQ(Narrow(text), "Courier New");
  // An empty entry succeeds with a null text, so callers must check the pointer as well as the
  // status. Only a position past the list, 4 here, gives DDD_NOT_FOUND.
  EXPECT_EQ(DddFontListString(font.record, 2, &text), DDD_OK);
  EXPECT_EQ(text, nullptr);  // an empty entry
  EXPECT_EQ(DddFontListString(font.record, 3, &text), DDD_OK);
  EXPECT_EQ(Narrow(text), "Courier 10");
  EXPECT_EQ(DddFontListString(font.record, 4, &text), DDD_NOT_FOUND);
  EXPECT_EQ(Narrow(font->strings2.items[0].text), "second list");
  // The size is asserted first because index 9 below is the last byte of a 10-byte block.
  ASSERT_EQ(DddFontRecordSize(font.record), 10u);
  EXPECT_EQ(DddRecordLink(font.record)[9], 9);
  WORD h = 0;
  EXPECT_EQ(DddRecordVersionedValue(font.record, &h), DDD_OK);
  EXPECT_EQ(h, 42);

  WORD count = 0, length = 0, type = 0;
  const void* value = nullptr;
  EXPECT_EQ(DddCommandCount(font.record, &count), DDD_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(DddCommandItem(font.record, 1, &length, &type, &value), DDD_OK);
  EXPECT_EQ(type, DDD_TYPE_TEXT);
  // The trailing blanks are part of the stored value and must survive the read; nothing trims the
  // text.
  EXPECT_EQ(Narrow(static_cast<LPCWSTR>(value)), "Courier         ");
  EXPECT_EQ(DddCommandItem(font.record, 2, &length, &type, &value), DDD_OK);
  EXPECT_EQ(type, DDD_TYPE_USHORT);
  EXPECT_EQ(*static_cast<const WORD*>(value), 629);
  EXPECT_EQ(DddCommandItem(font.record, 3, &length, &type, &value), DDD_OK);
  EXPECT_EQ(length, 4);
  // All 4 bytes are compared, so the upper half must be zero as well.
  EXPECT_EQ(Dword(value), 0xCAFEu);
  EXPECT_EQ(DddCommandItem(font.record, 4, &length, &type, &value), DDD_NOT_FOUND);
  EXPECT_EQ(DddCommandItem(font.record, 0, &length, &type, &value), DDD_ERROR);

  // A short read leaves the data block out, yet the versioned value and the attributes still
  // arrive. Callers that need data must ask for a full read.
  Held<DddFontRecord> shortRead;
  Read(DDD_KIND_FONT, 1, shortRead, FALSE);
  EXPECT_EQ(shortRead->data, nullptr);
  EXPECT_EQ(shortRead->valueH, 42);
  EXPECT_EQ(shortRead->attributes.count, 3);
}

TEST_F(DddRecordsTest, PicturesAndTheirPackedDibs) {
  Held<DddPictureRecord> picture;
  Find(DDD_KIND_PICTURE, 5, picture);
  EXPECT_EQ(picture->format, 2);
  // The field is unsigned in the record; the cast recovers the negative number.
  EXPECT_EQ(static_cast<SHORT>(picture->valueP), -2);
  EXPECT_EQ(picture->valueQ, 3);
  // Guards the two reads below, which reach up to byte 8 of the block. A BITMAPINFOHEADER is 40
  // bytes long and begins with its own size, followed by the width at offset 4.
  ASSERT_GE(picture->dibLength, 40u);
  EXPECT_EQ(Dword(picture->dib), 40u);       // the DIB header follows the file header
  EXPECT_EQ(Dword(picture->dib + 4), 2u);    // width
  Held<DddPictureRecord> shortRead;
  Find(DDD_KIND_PICTURE, 5, shortRead, FALSE);
  EXPECT_EQ(shortRead->dib, nullptr);
  // A format other than 1 or 2 is refused by a full read only.
  Held<> bad;
  EXPECT_EQ(DddFindRecord(TRUE, m(), p(), DDD_KIND_PICTURE, 8, 0, bad.out()), DDD_ERROR);
  EXPECT_EQ(DddFindRecord(FALSE, m(), p(), DDD_KIND_PICTURE, 8, 0, bad.out()), DDD_OK);

  SHORT pValue = 0, qValue = 0;
  DddPictureRecord* model = nullptr;
  ASSERT_EQ(DddReadPair(m(), p(), &pValue, &qValue, &model), DDD_OK);  // table 1 names picture 7
  EXPECT_EQ(model->key, 7);
  EXPECT_EQ(pValue, 11);
  EXPECT_EQ(qValue, 12);
  // The picture belongs to the caller. It can be freed by naming its kind, as here, or with -1,
  // which goes by the kind stored in the record, as for the linked picture below.
  DddFreeRecord(model, DDD_KIND_PICTURE);

  Held<DddConditionalPictureRecord> layer;
  Read(DDD_KIND_CONDITIONAL_PICTURE, 1, layer);
  EXPECT_EQ(layer->conditions.items[0].connective, 3);
  SHORT x = 0, y = 0;
  DddPictureRecord* linked = nullptr;
  ASSERT_EQ(DddReadLinkedRecords(m(), p(), layer.record, &x, &y, &linked), DDD_OK);
  EXPECT_EQ(x, -3);
  EXPECT_EQ(y, 17);
  EXPECT_EQ(linked->key, 5);
  DddFreeRecord(linked, -1);
  // A picture is not a conditional picture, so the call is refused. It also sets linked to null,
  // which matters because the variable still held the address of the record freed on the line
  // before.
  EXPECT_EQ(DddReadLinkedRecords(m(), p(), picture.record, &x, &y, &linked), DDD_ERROR);
  EXPECT_EQ(linked, nullptr);
}

TEST_F(DddRecordsTest, FeatureAndOptionPicturesAreCopiedDataBlocks) {
  Held<> feature;
  Find(DDD_KIND_FEATURE, 8, feature);
  // The block is separate from the feature record and has to be freed on its own, under the kind
  // DDD_KIND_COPIED_BLOCK.
  DddDataBlock* block = nullptr;
  ASSERT_EQ(DddReadPicture(m(), p(), feature.record, &block), DDD_OK);
  EXPECT_EQ(block->kind, DDD_KIND_COPIED_BLOCK);
  ASSERT_GE(block->length, 40);
  // At offset 8 of the header lies the height: an image of 3 rows with its 3 mask rows gives 6.
  EXPECT_EQ(Dword(block->data + 8), 6u);  // an icon: the height counts the mask too
  EXPECT_TRUE(DddFreeRecord(block, DDD_KIND_COPIED_BLOCK));
  Held<> noPicture;
  ASSERT_EQ(DddFindRecord(TRUE, m(), p(), DDD_KIND_FEATURE, 8, 2, noPicture.out()), DDD_OK);
  // An option that could have a picture but has none gives DDD_NOT_FOUND; a paper, whose kind has
  // no picture here, gives DDD_ERROR. The block pointer ends up null even though it held the freed
  // block before.
  EXPECT_EQ(DddReadPicture(m(), p(), noPicture.record, &block), DDD_NOT_FOUND);
  Held<> paper;
  Find(DDD_KIND_PAPER, 1, paper);
  EXPECT_EQ(DddReadPicture(m(), p(), paper.record, &block), DDD_ERROR);
  EXPECT_EQ(block, nullptr);
}

TEST_F(DddRecordsTest, TemplatesConditionalDataNamedBytes) {
  Held<DddTemplateRecord> t;
  Read(DDD_KIND_TEMPLATE, 1, t);
  EXPECT_EQ(t->settingId, 12);
  EXPECT_EQ(Narrow(DddTemplateText(t.record)), "@PJL SET COPIES=");
  // Template 1 has no second text, and the accessor says so with null instead of an empty string.
  // Template 2 below shows the other case.
  EXPECT_EQ(DddTemplateText2(t.record), nullptr);
  ASSERT_EQ(t->conditions.count, 1);
  EXPECT_EQ(t->conditions.items[0].condition.settingId, 16);
  WORD flags = 0;
  EXPECT_EQ(DddRecordVersionedValue(t.record, &flags), DDD_OK);
  EXPECT_EQ(flags, 1);
  Held<DddTemplateRecord> t2;
  Read(DDD_KIND_TEMPLATE, 2, t2);
  EXPECT_EQ(Narrow(DddTemplateText2(t2.record)), "OFF");
  EXPECT_EQ(DddReadRecord(TRUE, m(), p(), DDD_KIND_TEMPLATE, 3, t2.out()), DDD_NOT_FOUND);

  Held<DddConditionalDataRecord> data;
  Read(DDD_KIND_CONDITIONAL_DATA, 1, data);
  EXPECT_EQ(data->value1, 4);
  EXPECT_EQ(data->value2, 5);
  ASSERT_EQ(data->dataLength, 3);
  EXPECT_EQ(data->data[2], 0x0C);

  Held<DddNamedByteRecord> named;
  Find(DDD_KIND_NAMED_BYTE, 3, named);
  EXPECT_EQ(Narrow(named->name), "Named");
  EXPECT_EQ(Narrow(named->name2), "Named Two");
  BYTE value = 0;
  EXPECT_EQ(DddReadByteField(named.record, &value), DDD_OK);
  EXPECT_EQ(value, 77);
  // The accessor checks the record's kind and refuses conditional data instead of reading a byte
  // from a record laid out differently.
  EXPECT_EQ(DddReadByteField(data.record, &value), DDD_ERROR);
}

TEST_F(DddRecordsTest, ValueListsStringValuesAndTriples) {
  Held<DddValueListRecord> list;
  Find(DDD_KIND_VALUE_LIST, 1, list);
  WORD count = 0, id = 0, length = 0, type = 0;
  const void* value = nullptr;
  EXPECT_EQ(DddKind21Count(list.record, &count), DDD_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(DddKind21Item(list.record, 2, &id, &length, &type, &value), DDD_OK);
  EXPECT_EQ(id, 259);
  EXPECT_EQ(type, DDD_TYPE_TEXT);
  EXPECT_EQ(Narrow(static_cast<LPCWSTR>(value)), "A text");
  EXPECT_EQ(DddKind21Item(list.record, 3, &id, &length, &type, &value), DDD_OK);
  EXPECT_EQ(length, 4);  // a bool is kept as 32 bits
  EXPECT_EQ(Dword(value), 1u);
  EXPECT_EQ(DddKind21Item(list.record, 4, &id, &length, &type, &value), DDD_NOT_FOUND);

  Held<DddStringValuesRecord> rule;
  Find(DDD_KIND_STRING_VALUES, 4, rule);
  EXPECT_EQ(rule->value1, 3);
  EXPECT_EQ(rule->value2, 4103);
  EXPECT_EQ(rule->valueType, DDD_TYPE_BOOL);
  EXPECT_EQ(rule->valueLength, 4);  // read as 4 for type 1
  EXPECT_EQ(rule->value3, 129);
  EXPECT_EQ(rule->value5, 2);
  WORD flags = 0;
  EXPECT_EQ(DddRecordVersionedValue(rule.record, &flags), DDD_OK);
  EXPECT_EQ(flags, 0x81);
  LPCWSTR text = nullptr;
  EXPECT_EQ(DddItemString(rule.record, 1, &text), DDD_OK);
  EXPECT_EQ(Narrow(text), "Attribute");
  EXPECT_EQ(DddItemString(rule.record, 3, &text), DDD_NOT_FOUND);
  EXPECT_EQ(DddCommandCount(rule.record, &count), DDD_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(DddCommandItem(rule.record, 3, &length, &type, &value), DDD_OK);
  EXPECT_EQ(Narrow(static_cast<LPCWSTR>(value)), "word");

  Held<DddConditionTriplesRecord> triples;
  Find(DDD_KIND_CONDITION_TRIPLES, 9, triples);
  ASSERT_EQ(triples->triples.count, 2);
  EXPECT_EQ(triples->triples.items[1].c, 6);
  ASSERT_EQ(triples->conditions.count, 2);
  // Conditions without a value occur here as well as in triggers.
  EXPECT_FALSE(triples->conditions.items[1].condition.hasValue);
}

TEST_F(DddRecordsTest, ValueTablesExpandTypedValues) {
  Held<DddValueTableRecord> table;
  Read(DDD_KIND_VALUE_TABLE, 2, table);
  EXPECT_EQ(table->elementType, DDD_TYPE_USHORT);
  EXPECT_EQ(table->elementSize, 2);
  EXPECT_EQ(table->count, 3);
  // The raw table record borrows its elements from the file image; copies are made when a
  // reference is expanded, and then only if the elements need converting.
  EXPECT_TRUE(Points(m(), table->elements));

  struct Case {
    WORD number;
    WORD type;
    WORD length;
    std::vector<DWORD> values;
    bool owned;
  };
  // Expected results per table. Bools become 0 or 1 in 32 bits, so the byte 5 gives 1. Elements
  // that change width, like the 2-byte ones of table 5, need new memory and come back owned, while
  // the unchanged 16-bit ones of table 2 stay in the image.
  const Case cases[] = {
      {1, DDD_TYPE_BOOL, 4, {0, 1, 0}, true},          // bytes 0, 5, 0
      {2, DDD_TYPE_USHORT, 2, {9, 11, 13}, false},     // points into the image
      {3, DDD_TYPE_DWORD, 4, {1, 70000}, true},
      {5, DDD_TYPE_DWORD, 4, {7, 65535}, true},        // 2-byte elements widened
  };
  for (const Case& c : cases) {
    // A reference is the table's number in two bytes, low byte first, wrapped in a typed value of
    // type DDD_TYPE_TABLE, length 2 and count 1. Expansion replaces that value in place, so a new
    // one is built each round.
    BYTE reference[2] = {static_cast<BYTE>(c.number), 0};
    DddTypedValue value{DDD_TYPE_TABLE, 2, 1, reference, FALSE};
    ASSERT_EQ(DddExpandTableValue(m(), &value), DDD_OK) << c.number;
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.length, c.length);
    // Has to hold before the loop, which indexes value by the expected number of elements.
    ASSERT_EQ(value.count, c.values.size());
    EXPECT_EQ(value.owned != FALSE, c.owned);
    for (size_t i = 0; i < c.values.size(); ++i) {
      // The 4-byte elements are in memory of their own and can be read as DWORD. The 2-byte ones
      // lie in the image at any alignment, so their low byte alone is taken at offset 2 * i. That
      // is enough for 9, 11 and 13; a case above 255 would need both bytes.
      DWORD got = c.length == 4 ? static_cast<const DWORD*>(value.value)[i]
                                : static_cast<const BYTE*>(value.value)[2 * i];
      EXPECT_EQ(got, c.values[i]) << c.number << " " << i;
    }
    DddReleaseTypedValue(&value);
  }
  BYTE missing[2] = {40, 0};
  DddTypedValue value{DDD_TYPE_TABLE, 2, 1, missing, FALSE};
  EXPECT_EQ(DddExpandTableValue(m(), &value), DDD_NOT_FOUND);
  // A value that is no table reference passes through with DDD_OK and its pointer unchanged, so a
  // caller can expand any typed value without testing its type first.
  WORD plain = 5;
  DddTypedValue other{DDD_TYPE_USHORT, 2, 1, &plain, FALSE};
  EXPECT_EQ(DddExpandTableValue(m(), &other), DDD_OK);
  EXPECT_EQ(other.value, &plain);
}

// A table whose elements are narrower than their type would be read past
// its last element, and a text element without its terminator past the
// table: both are refused. Terminated texts expand, each element its own
// text.
TEST_F(DddRecordsTest, ValueTablesNarrowerThanTheirTypeOrWithOpenTextsAreRefused) {
  struct Case {
    const char* name;
    BYTE number;
    WORD status;
  };
  // Each refused table breaks one rule: the element must be at least as wide as its type (4 bytes
  // for 32-bit numbers and floats, 2 for 16-bit numbers), and a text element must contain its
  // terminator and be a whole number of 2-byte characters, which 3 bytes are not.
  const Case cases[] = {
      {"32-bit numbers in 2 bytes", 4, DDD_ERROR},  {"floats in 2 bytes", 6, DDD_ERROR},
      {"16-bit numbers in 1 byte", 7, DDD_ERROR},   {"terminated texts", 8, DDD_OK},
      {"an unterminated text", 9, DDD_ERROR},       {"texts of 3 bytes", 10, DDD_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE reference[2] = {c.number, 0};
    DddTypedValue value{DDD_TYPE_TABLE, 2, 1, reference, FALSE};
    ASSERT_EQ(DddExpandTableValue(m(), &value), c.status);
    if (c.status != DDD_OK) {
      EXPECT_EQ(value.type, DDD_TYPE_TABLE);  // the reference is left as it was
      continue;
    }
    ASSERT_EQ(value.type, DDD_TYPE_TEXT);
    ASSERT_EQ(value.count, 2);
    // The elements lie in the file image, at any alignment.
    auto element = [&](WORD i) {
      // Copies one fixed-size element into aligned storage; element i starts at i * length bytes.
      // Narrow stops at the first null, so a short text such as "C" comes out right although its
      // element is as wide as that of "AB".
      std::u16string text(value.length / 2, u'\0');
      std::memcpy(text.data(), static_cast<const BYTE*>(value.value) + i * value.length, value.length);
      return Narrow(text.c_str());
    };
    EXPECT_EQ(element(0), "AB");
    EXPECT_EQ(element(1), "C");
    DddReleaseTypedValue(&value);
  }
}

TEST_F(DddRecordsTest, KindsOutsideTheReaderAreRefused) {
  for (WORD kind : {0, 1, 2, 24, 517, 522, 523}) {
    Held<> record;
    // The refusal must leave the result null, which is checked next. Otherwise a caller that frees
    // on failure would be handed a stray pointer.
    EXPECT_EQ(DddReadRecordAt(TRUE, m(), m(), p(), kind, record.out()), DDD_ERROR) << kind;
    EXPECT_EQ(record.record, nullptr);
  }
  // Must come back with an error and not store a record through the null result pointer.
  EXPECT_EQ(DddReadRecord(TRUE, m(), p(), DDD_KIND_PAPER, 0, nullptr), DDD_ERROR);
}

TEST_F(DddRecordsTest, FreeRecordByItsOwnKind) {
  Held<> paper;
  Find(DDD_KIND_PAPER, 1, paper);
  // A mismatched kind returns FALSE and leaves the record alive, which is why the next line can
  // still free it without a double free.
  EXPECT_FALSE(DddFreeRecord(paper.record, DDD_KIND_FEATURE));  // another kind's routine does nothing
  EXPECT_TRUE(DddFreeRecord(paper.record, -1));
  // The record was freed by hand above, so the holder must let go of the address before it goes
  // out of scope.
  paper.record = nullptr;
  EXPECT_FALSE(DddFreeRecord(nullptr, -1));
  EXPECT_FALSE(DddFreeBuffer(nullptr));
}

// --- Setting ids, features and options ------------------------------------------

TEST(DddSettingClassTest, SettingIdsMapToKindsAndKeys) {
  struct Case {
    WORD id;
    WORD callerKey;
    WORD kind;
    WORD key;
  };
  // Expected classes, with both edges of a range where there is one. Ids 276 and 277 fold into
  // 274, 281 into 278 and 285 into 282, while 273 keeps its own key. Ids 4097 to 4360 give kind 3,
  // and their neighbours 4096 and 4361 give kind 4. For 0x8001, 0x8002, 0x8003 and 0x800B the key
  // is the caller's, even when it is 0; 0x8004 and 36888 fall back to kind 4 with the id as key.
  const Case cases[] = {
      {1, 0, 1, 1},          {259, 0, 1, 259},       {274, 0, 4, 274},     {276, 0, 4, 274},
      {277, 0, 4, 274},      {278, 0, 4, 278},       {281, 0, 4, 278},     {282, 0, 4, 282},
      {285, 0, 4, 282},      {286, 0, 4, 286},       {273, 0, 4, 273},     {4096, 0, 4, 4096},
      {4097, 0, 3, 4097},    {4200, 0, 3, 4200},     {4360, 0, 3, 4360},   {4361, 0, 4, 4361},
      {300, 0, 4, 300},      {0x8001, 9, 10, 9},     {0x8001, 0, 10, 0},   {0x8002, 4, 5, 4},
      {0x8003, 2, 6, 2},     {0x800B, 3, 19, 3},     {0x8004, 0, 4, 0x8004}, {36888, 0, 4, 36888},
  };
  for (const Case& c : cases) {
    WORD kind = 0, key = 0;
    DddSettingClass(c.id, c.callerKey, &kind, &key);
    EXPECT_EQ(kind, c.kind) << c.id;
    EXPECT_EQ(key, c.key) << c.id;
  }
}

TEST_F(DddRecordsTest, FindFeatureBySettingId) {
  struct Case {
    WORD id;
    WORD kind;
    const char* name;
  };
  // With a null value the search stops at the feature itself. Id 276 ends at feature 274 because
  // DddSettingClass folds it into that group.
  const Case cases[] = {
      {276, DDD_KIND_FEATURE, "Shift"},  // the group's feature 274
      {274, DDD_KIND_FEATURE, "Shift"},
      {4200, DDD_KIND_FEATURE_OPTION, "Option 4200"},
      {300, DDD_KIND_FEATURE, "Texts"},
      {8, DDD_KIND_FEATURE, "Resource Paper Size"},
  };
  for (const Case& c : cases) {
    void* result = nullptr;
    WORD kind = 0;
    ASSERT_EQ(DddFindFeature(TRUE, m(), p(), c.id, nullptr, &kind, &result), DDD_OK) << c.id;
    EXPECT_EQ(kind, c.kind) << c.id;
    EXPECT_EQ(Narrow(DddRecordName(static_cast<DddRecord*>(result))), c.name) << c.id;
    DddFreeRecord(static_cast<DddRecord*>(result), -1);
  }
  void* result = nullptr;
  WORD kind = 0;
  // For these ids the result is the model's name as a plain text, not a record. The returned kind
  // is what tells them apart: DDD_KIND_HEADER means DddFreeBuffer, the record kinds mean
  // DddFreeRecord.
  for (WORD id : {1, 259}) {
    ASSERT_EQ(DddFindFeature(TRUE, m(), p(), id, nullptr, &kind, &result), DDD_OK);
    EXPECT_EQ(kind, DDD_KIND_HEADER);
    EXPECT_EQ(Narrow(static_cast<LPCWSTR>(result)), "Kinds Model A/B-2");
    DddFreeBuffer(result);
  }
  // A value pointer turns the search from the feature to the option holding that value. It is a
  // SHORT because the options of feature 8 are of that type; the pointer itself carries no type.
  SHORT a4 = 9;
  ASSERT_EQ(DddFindFeature(TRUE, m(), p(), 8, &a4, &kind, &result), DDD_OK);
  EXPECT_EQ(kind, DDD_KIND_OPTION);
  EXPECT_EQ(Narrow(DddRecordName(static_cast<DddRecord*>(result))), "A4");
  DddFreeRecord(static_cast<DddRecord*>(result), -1);
  // For this class the value is the key of the record wanted, here paper 9, which lies in the
  // partner file.
  WORD code = 9;
  ASSERT_EQ(DddFindFeature(TRUE, m(), p(), DDD_SETTING_PAPER, &code, &kind, &result), DDD_OK);
  EXPECT_EQ(kind, DDD_KIND_PAPER);
  EXPECT_EQ(static_cast<DddRecord*>(result)->stream, p());
  DddFreeRecord(static_cast<DddRecord*>(result), -1);
  code = 3;
  ASSERT_EQ(DddFindFeature(TRUE, m(), p(), DDD_SETTING_NAMED_BYTE, &code, &kind, &result), DDD_OK);
  EXPECT_EQ(kind, DDD_KIND_NAMED_BYTE);
  DddFreeRecord(static_cast<DddRecord*>(result), -1);
  // An unknown value in a known feature and an unknown feature give the same status, so
  // DDD_NOT_FOUND does not tell which of the two was missing. Either way the result is null.
  SHORT none = 77;
  EXPECT_EQ(DddFindFeature(TRUE, m(), p(), 8, &none, &kind, &result), DDD_NOT_FOUND);
  EXPECT_EQ(DddFindFeature(TRUE, m(), p(), 9999, nullptr, &kind, &result), DDD_NOT_FOUND);
  EXPECT_EQ(result, nullptr);
}

// The value has the option's type; the options of feature 301 differ in
// type, so each wanted value sits in a zero-filled 8-byte cell.
struct Cell {
  BYTE bytes[8] = {};
  // Puts the bytes of v at the start of the cell and leaves the rest zero. T must be trivially
  // copyable and at most 8 bytes, or the copy would run past the array.
  template <class T>
  explicit Cell(T v) {
    std::memcpy(bytes, &v, sizeof v);
  }
};

TEST_F(DddRecordsTest, FindOptionByValueComparesByTheOptionsType) {
  Held<> texts, numbers, empty;
  Find(DDD_KIND_FEATURE, 300, texts);
  Find(DDD_KIND_FEATURE, 301, numbers);
  Find(DDD_KIND_FEATURE, 5000, empty);
  struct Case {
    const DddRecord* feature;
    const void* value;
    const char* option;  // null: none matches
  };
  // The cases below keep pointers into these strings and cells, so they must stay alive and
  // unchanged until the loop ends.
  std::u16string ab = u"AB", abc = u"ABC", a = u"A", abcd = u"ABCD";
  // Each cell is compared with options of several types in turn, so its bytes may match one of
  // them at most. The Dword cell begins with 0x78, which is 120 and not the Byte option's 200; -2
  // begins with 0xFE, which is 254, and 4000000000 with 0x00. A new value has to be checked
  // against the other types in the same way.
  Cell onePointFive(1.5f), other(1.25f), b200(BYTE{200}), dword(DWORD{0x12345678}),
      minusTwo(static_cast<DWORD>(-2)), big(DWORD{4000000000u}), raw(DWORD{0x030201});
  const Case cases[] = {
      {texts.record, ab.c_str(), "Text AB"},
      {texts.record, abc.c_str(), "Text ABC"},  // "AB" is only a prefix
      {texts.record, a.c_str(), "Text A"},
      {texts.record, abcd.c_str(), nullptr},
      {numbers.record, onePointFive.bytes, "Float"},
      {numbers.record, other.bytes, nullptr},
      {numbers.record, b200.bytes, "Byte"},
      {numbers.record, dword.bytes, "Dword"},
      {numbers.record, minusTwo.bytes, "Long"},
      {numbers.record, big.bytes, "Ulong"},
      {numbers.record, raw.bytes, nullptr},  // type 9 has no comparison
      {empty.record, dword.bytes, nullptr},
  };
  for (const Case& c : cases) {
    Held<> option;
    WORD kind = 0;
    WORD status = DddFindOptionByValue(TRUE, m(), p(), c.feature, c.value, DDD_VALUE_SLOT, 8, &kind, option.out());
    if (c.option) {
      ASSERT_EQ(status, DDD_OK) << c.option;
      EXPECT_EQ(kind, DDD_KIND_OPTION);
      EXPECT_EQ(Narrow(DddRecordName(option.record)), c.option);
    } else {
      // Covers three reasons for no match: no equal value, an option type without a comparison,
      // and a feature with no options. All look alike to the caller.
      EXPECT_EQ(status, DDD_NOT_FOUND);
      EXPECT_EQ(option.record, nullptr);
    }
  }
}

TEST_F(DddRecordsTest, OptionsByNumberAndTheirLinkedRecords) {
  Held<> option, paper, feature;
  WORD kind = 0;
  // Number 0 is an error here, unlike in DddGetOptionInfo and DddReadOptionName, where 0 stands
  // for the feature itself.
  EXPECT_EQ(DddGetOption(TRUE, m(), p(), 8, 0, &kind, option.out()), DDD_ERROR);
  EXPECT_EQ(DddGetOption(TRUE, m(), p(), 8, 4, &kind, option.out()), DDD_NOT_FOUND);
  ASSERT_EQ(DddGetOption(TRUE, m(), p(), 8, 3, &kind, option.out()), DDD_OK);
  EXPECT_EQ(kind, DDD_KIND_OPTION);
  ASSERT_EQ(DddOptionLinkedRecord(TRUE, m(), p(), option.record, paper.out(), &kind), DDD_OK);
  EXPECT_EQ(kind, DDD_KIND_PAPER);
  EXPECT_EQ(paper->key, 275);
  EXPECT_EQ(DddOptionLinkedRecord(TRUE, m(), p(), paper.record, feature.out(), &kind), DDD_ERROR);

  Held<> secondPaper;
  // For the paper class the number counts paper records, not options of a feature: the second is
  // the one with key 9.
  ASSERT_EQ(DddGetOption(TRUE, m(), p(), DDD_SETTING_PAPER, 2, &kind, secondPaper.out()), DDD_OK);
  EXPECT_EQ(kind, DDD_KIND_PAPER);
  EXPECT_EQ(secondPaper->key, 9);
  Held<> list;
  ASSERT_EQ(DddGetOption(TRUE, m(), p(), DDD_SETTING_SOURCE_LIST, 1, &kind, list.out()), DDD_OK);
  EXPECT_EQ(kind, DDD_KIND_LIST_SOURCE);
  // DDD_NOT_FOUND although named byte 3 exists and DddFindFeature reaches it by key: this class is
  // not listed by number.
  EXPECT_EQ(DddGetOption(TRUE, m(), p(), DDD_SETTING_NAMED_BYTE, 1, &kind, feature.out()), DDD_NOT_FOUND);

  Find(DDD_KIND_FEATURE, 8, feature);
  Held<> byDefault;
  // With the flag TRUE the default option is taken and the number 1 is ignored. Feature 8 has
  // default option 2, so the answer is A4 and not Letter. With FALSE, as below, the number counts.
  ASSERT_EQ(DddFeatureOptionAt(TRUE, m(), p(), feature.record, TRUE, 1, &kind, byDefault.out()), DDD_OK);
  EXPECT_EQ(Narrow(DddRecordName(byDefault.record)), "A4");
  Held<> third;
  ASSERT_EQ(DddFeatureOptionAt(TRUE, m(), p(), feature.record, FALSE, 3, &kind, third.out()), DDD_OK);
  EXPECT_EQ(Narrow(DddRecordName(third.record)), "Big");
}

TEST_F(DddRecordsTest, OptionInfoNamesAndValueCopies) {
  DddOptionInfo* info = nullptr;
  ASSERT_EQ(DddGetOptionInfo(m(), p(), 8, 1, &info), DDD_OK);
  EXPECT_EQ(info->kind, DDD_KIND_OPTION_INFO);
  EXPECT_EQ(Narrow(info->name), "Letter");
  EXPECT_EQ(info->valueType, DDD_TYPE_SHORT);
  EXPECT_TRUE(info->value.owned);  // a copy, valid after the file is closed
  EXPECT_EQ(Word(info->value), 1);
  ASSERT_NE(info->picture, nullptr);
  EXPECT_GE(info->picture->length, 40);
  DddFreeRecord(info, -1);

  // The feature has a name and a picture but no value, hence type 0 and a null value pointer.
  ASSERT_EQ(DddGetOptionInfo(m(), p(), 8, 0, &info), DDD_OK);  // the feature itself
  EXPECT_EQ(Narrow(info->name), "Resource Paper Size");
  EXPECT_EQ(info->valueType, 0);
  EXPECT_EQ(info->value.value, nullptr);
  EXPECT_NE(info->picture, nullptr);
  DddFreeRecord(info, -1);

  // Papers have no typed value of their own, so the info carries the key as a 16-bit number and no
  // picture.
  ASSERT_EQ(DddGetOptionInfo(m(), p(), DDD_SETTING_PAPER, 3, &info), DDD_OK);  // a paper: its key
  EXPECT_EQ(info->valueType, DDD_TYPE_USHORT);
  EXPECT_EQ(Word(info->value), 275);
  EXPECT_EQ(info->picture, nullptr);
  DddFreeRecord(info, -1);
  EXPECT_EQ(DddGetOptionInfo(m(), p(), 8, 9, &info), DDD_NOT_FOUND);

  LPWSTR name = nullptr;
  void* value = nullptr;
  WORD type = 0, length = 0;
  ASSERT_EQ(DddOptionValueCopy(m(), p(), 300, 2, &name, &value, &type, &length), DDD_OK);
  EXPECT_EQ(Narrow(name), "Text ABC");
  EXPECT_EQ(type, DDD_TYPE_TEXT);
  EXPECT_EQ(Narrow(static_cast<LPCWSTR>(value)), "ABC");
  // Bytes with the terminator: three characters and a null make 4 * 2 = 8. Name and value are two
  // separate buffers, and the caller frees both.
  EXPECT_EQ(length, 8);
  DddFreeBuffer(name);
  DddFreeBuffer(value);

  HeldText optionName, featureName, byValue, plain, model;
  EXPECT_EQ(DddReadOptionName(m(), p(), DDD_KIND_FEATURE, 8, 2, &optionName.text), DDD_OK);
  EXPECT_EQ(optionName.narrow(), "A4");
  EXPECT_EQ(DddReadOptionName(m(), p(), DDD_KIND_FEATURE, 8, 0, &featureName.text), DDD_OK);
  EXPECT_EQ(featureName.narrow(), "Resource Paper Size");
  SHORT letter = 1;
  EXPECT_EQ(DddFeatureText(m(), p(), 8, &letter, &byValue.text), DDD_OK);
  EXPECT_EQ(byValue.narrow(), "Letter");
  EXPECT_EQ(DddFeatureText(m(), p(), 276, nullptr, &plain.text), DDD_OK);
  EXPECT_EQ(plain.narrow(), "Shift");
  EXPECT_EQ(DddFeatureText(m(), p(), 259, nullptr, &model.text), DDD_OK);
  EXPECT_EQ(model.narrow(), "Kinds Model A/B-2");
  HeldText none;
  // Without a value there is no key to look up in this class, so no text can be found.
  EXPECT_EQ(DddFeatureText(m(), p(), DDD_SETTING_NAMED_BYTE, nullptr, &none.text), DDD_NOT_FOUND);
}

// --- Defaults --------------------------------------------------------------------------

TEST_F(DddRecordsTest, DefaultValuesReadStraightFromTheFile) {
  struct Case {
    WORD id;
    WORD status;
    WORD type;
    DWORD number;  // the value's first bytes as a number
    const char* text;
  };
  // The negative defaults are written as 16-bit patterns: -100 is 65436. The check copies just the
  // value's 2 bytes into a zeroed DWORD, so no sign extension takes place.
  const Case cases[] = {
      {8, DDD_OK, DDD_TYPE_SHORT, 9, nullptr},                  // default option 2 of 3
      {274, DDD_OK, DDD_TYPE_SHORT, static_cast<WORD>(-100), nullptr},
      {276, DDD_OK, DDD_TYPE_SHORT, static_cast<WORD>(-100), nullptr},
      {300, DDD_OK, DDD_TYPE_TEXT, 0, "A"},                     // default = the option count: the last
      {4200, DDD_OK, DDD_TYPE_BOOL, 0, nullptr},
      {301, DDD_ERROR, 0, 0, nullptr},                          // default option number 0
      {5000, DDD_ERROR, 0, 0, nullptr},                         // no options
      {8201, DDD_NOT_FOUND, 0, 0, nullptr},                     // no feature
      {DDD_SETTING_PAPER, DDD_ERROR, 0, 0, nullptr},            // not a feature class
      {1, DDD_ERROR, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    void* value = nullptr;
    WORD type = 0, length = 0;
    ASSERT_EQ(DddReadDefaultValue(m(), p(), c.id, &value, &type, &length), c.status) << c.id;
    if (c.status != DDD_OK) {
      // On failure the value must be null, so there is nothing to free before going on.
      EXPECT_EQ(value, nullptr);
      continue;
    }
    EXPECT_EQ(type, c.type) << c.id;
    if (c.text) {
      EXPECT_EQ(Narrow(static_cast<LPCWSTR>(value)), c.text);
    } else {
      DWORD number = 0;
      std::memcpy(&number, value, length < 4 ? length : 4);
      EXPECT_EQ(number, c.number) << c.id;
      // The block holds at least 8 bytes, zeros beyond the value.
      for (WORD i = length; i < 8; ++i) EXPECT_EQ(static_cast<BYTE*>(value)[i], 0) << c.id;
    }
    DddFreeBuffer(value);
  }
}

TEST_F(DddRecordsTest, FeatureDefaultsFollowTheLocaleWhereTheModelSaysSo) {
  // The answers of the locale are computed once per process: take them as
  // they come and check that the adjustments follow them.
  kemaro::platform::set_user_locale(0x0409);  // en-US
  // modelDefault is what the file alone gives, before any adjustment for the locale.
  struct Case {
    WORD id;
    DWORD modelDefault;
  };
  for (const Case& c : {Case{8, 9}, Case{1824, 9}, Case{4356, 7}, Case{4358, 8}}) {
    void* value = nullptr;
    WORD type = 0, length = 0;
    ASSERT_EQ(DddGetFeatureDefault(m(), p(), c.id, &value, &type, &length), DDD_OK) << c.id;
    DWORD expected = c.modelDefault;
    // The expectation is built from the same region call the locale answers come from, because a
    // fixed number would depend on which test asked first in this process. The adjusted value 1 is
    // the option Letter, and the unadjusted 9 is A4.
    if ((c.id == 8 || c.id == 1824) && GetPaperRegion(1) == PAPER_REGION_LETTER) {
      expected = 1;  // capability bit 22 is set
    }
    if (c.id == 4356 && GetCountryValueA() != COUNTRY_VALUE_UNREADABLE) {
      expected = GetCountryValueA();  // capability bit 32 is set
    }
    // Bit 33 is clear: 4358 keeps the model's default.
    BYTE* bytes = static_cast<BYTE*>(value);
    // The length decides how much may be read: two bytes, low byte first, or a single byte for a
    // one-byte value.
    DWORD got = length >= 2 ? static_cast<DWORD>(bytes[0] | bytes[1] << 8) : bytes[0];
    EXPECT_EQ(got, expected) << c.id;
    DddFreeBuffer(value);
  }
}

TEST_F(DddRecordsTest, CapabilityWordsAndTests) {
  DWORD words[2] = {};
  DddCapabilityWords(m(), words);
  EXPECT_EQ(words[0], 0x80400004u);
  EXPECT_EQ(words[1], 0x81u);
  struct Case {
    DWORD value;
    BOOL set;
  };
  // Two forms of argument. With 0xFFFF in the upper half the lower half is a bit number across
  // both words: 0x16 is bit 22 of the first word, 0x27 is 39 and so bit 7 of the second, and 0x40
  // is beyond both and gives FALSE. Other values are masks on the first word, where one common bit
  // is enough: 6 covers bits 1 and 2, and bit 2 is set in 0x80400004.
  const Case cases[] = {
      {0xFFFF0002, TRUE},  {0xFFFF0003, FALSE}, {0xFFFF0016, TRUE},  {0xFFFF001F, TRUE},
      {0xFFFF0020, TRUE},  {0xFFFF0021, FALSE}, {0xFFFF0027, TRUE},  {0xFFFF0040, FALSE},
      {0x00400000, TRUE},  {0x04000000, FALSE}, {0x00000006, TRUE},
  };
  for (const Case& c : cases) EXPECT_EQ(DddTestCapability(words, c.value) != FALSE, c.set != FALSE) << std::hex << c.value;

  OpenModel older(Fixture("nopartner", "NOPARTNER.ddd"));
  ASSERT_EQ(older.status, DDD_OK);
  // words still holds the first model's results, so the 0 expected in the second word shows that
  // the call clears it and does not merely leave it alone.
  DddCapabilityWords(&older.model, words);
  EXPECT_EQ(words[0], 0x10u);
  EXPECT_EQ(words[1], 0u);  // version 0x1500: no second word, table 39 or not
}

TEST_F(DddRecordsTest, PrinterOptionBits) {
  struct Case {
    WORD id;
    DWORD bit;
    WORD clear;
  };
  // The bit number is the id minus 4097: 4103 gives bit 6 and 4128 bit 31. Ids on either side,
  // 4096 and 4129, have no bit and give 0, and DddOptionBitClear then answers 1, the same as for a
  // bit that is clear.
  const Case cases[] = {
      {4097, 1u << 0, 0}, {4098, 1u << 1, 1}, {4103, 1u << 6, 0}, {4128, 1u << 31, 1},
      {4129, 0, 1},       {4200, 0, 1},       {300, 0, 1},        {4096, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DddSettingBit(c.id), c.bit) << c.id;
    EXPECT_EQ(DddOptionBitClear(m(), p(), c.id), c.clear) << c.id;
  }
}

// --- Version gates ------------------------------------------------------------------

using DddVersionTest = DddTest;

// One model folder and the version its file must have; the expectations are computed from the
// version.
struct GateCase {
  const char* dir;
  DWORD version;
};

// Derives from DddTest and not from DddRecordsTest, because each parameter opens a model of its
// own.
class DddGatesTest : public DddTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(DddGatesTest, FieldsAndAccessorsFollowTheFileVersion) {
  const GateCase& g = GetParam();
  OpenModel open(Fixture(g.dir, "GATES.DDD"));
  ASSERT_EQ(open.status, DDD_OK);
  // The expectations below are worked out from g.version, so the file has to carry that version
  // before any of them means something.
  ASSERT_EQ(open.model.fileVersion, g.version);
  DddStream* m = &open.model;
  DddStream* p = &open.partner;
  const DWORD v = g.version;

  Held<DddFeatureRecord> feature;
  ASSERT_EQ(DddFindRecord(TRUE, m, p, DDD_KIND_FEATURE, 7, 0, feature.out()), DDD_OK);
  EXPECT_EQ(feature->name2 != nullptr, v >= 0x400);

  Held<DddListRecord> list;
  ASSERT_EQ(DddFindRecord(TRUE, m, p, DDD_KIND_LIST_SOURCE, 1, 0, list.out()), DDD_OK);
  // Below its gate a field reads as 0, which a file could also have stored. The accessor settles
  // it: DDD_ERROR means that the version has no such field, so code that must know the difference
  // should use the accessor.
  EXPECT_EQ(list->support, v >= 0x200 ? 7 : 0);
  EXPECT_EQ(list->name2 != nullptr, v >= 0x400);
  BYTE flag = 0;
  EXPECT_EQ(DddListFlag(list.record, &flag), v >= 0x200 ? DDD_OK : DDD_ERROR);

  for (WORD code : {9, 1}) {  // one paper in each file
    Held<DddPaperRecord> paper;
    ASSERT_EQ(DddFindRecord(TRUE, m, p, DDD_KIND_PAPER, code, 0, paper.out()), DDD_OK) << code;
    EXPECT_EQ(paper->rangeMode != 0, v >= 0x200) << code;
    EXPECT_EQ(paper->refD != 0, v >= 0x200) << code;
    EXPECT_EQ(paper->valueG != 0, v >= 0x500) << code;
    WORD g16 = 0;
    EXPECT_EQ(DddRecordVersionedValue(paper.record, &g16), v >= 0x500 ? DDD_OK : DDD_ERROR);
    // All three outputs may be null, so the call can serve as a plain test of whether the version
    // has a range.
    EXPECT_EQ(DddPaperRange(paper.record, nullptr, nullptr, nullptr), v >= 0x200 ? DDD_OK : DDD_ERROR);
  }

  Held<DddFontRecord> font;
  ASSERT_EQ(DddFindRecord(TRUE, m, p, DDD_KIND_FONT, 1, 0, font.out()), DDD_OK);
  EXPECT_EQ(font->valueH, v >= 0x100 ? 42 : 0);
  EXPECT_EQ(font->attributes.count, v >= 0x400 ? 2 : 0);
  WORD h = 0;
  EXPECT_EQ(DddRecordVersionedValue(font.record, &h), v >= 0x100 ? DDD_OK : DDD_ERROR);

  Held<DddTemplateRecord> templ;
  ASSERT_EQ(DddReadRecord(TRUE, m, p, DDD_KIND_TEMPLATE, 1, templ.out()), DDD_OK);
  EXPECT_EQ(templ->flags, v >= 0x500 ? 5 : 0);

  Held<DddNamedByteRecord> named;
  WORD status = DddFindRecord(TRUE, m, p, DDD_KIND_NAMED_BYTE, 1, 0, named.out());
  // Here the gate applies to the whole kind, not to one field: below 0x200 the lookup itself
  // fails, so the fields are checked only after a successful read.
  EXPECT_EQ(status, v >= 0x200 ? DDD_OK : DDD_ERROR);
  if (status == DDD_OK) {
    EXPECT_EQ(named->value, 66);
    EXPECT_EQ(named->name2 != nullptr, v >= 0x400);
    BYTE byte = 0;
    EXPECT_EQ(DddReadByteField(named.record, &byte), DDD_OK);
  }

  Held<DddValueListRecord> valueList;
  ASSERT_EQ(DddFindRecord(TRUE, m, p, DDD_KIND_VALUE_LIST, 1, 0, valueList.out()), DDD_OK);
  WORD count = 0;
  // The record can be read at each of these versions, but its count is refused below 0x300.
  EXPECT_EQ(DddKind21Count(valueList.record, &count), v >= 0x300 ? DDD_OK : DDD_ERROR);

  Held<DddStringValuesRecord> rule;
  ASSERT_EQ(DddFindRecord(TRUE, m, p, DDD_KIND_STRING_VALUES, 1, 0, rule.out()), DDD_OK);
  EXPECT_EQ(rule->versioned, 99);  // always stored
  WORD value = 0;
  // The field is filled at each version, yet the accessor gives it out from 0x1000 on, so reading
  // the field directly bypasses the gate.
  EXPECT_EQ(DddRecordVersionedValue(rule.record, &value), v >= 0x1000 ? DDD_OK : DDD_ERROR);

  DWORD words[2] = {};
  DddCapabilityWords(m, words);
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(words[1], v >= 0x1600 ? 2u : 0u);
}

// The versions come in pairs around each gate, such as 0x1FF and 0x200, so a comparison that is
// off by one fails on one side. A new gate needs both its neighbours here and a fixture folder for
// each.
INSTANTIATE_TEST_SUITE_P(Versions, DddGatesTest,
                         ::testing::Values(GateCase{"gates-0x0FF", 0xFF}, GateCase{"gates-0x100", 0x100},
                                           GateCase{"gates-0x1FF", 0x1FF}, GateCase{"gates-0x200", 0x200},
                                           GateCase{"gates-0x2FF", 0x2FF}, GateCase{"gates-0x300", 0x300},
                                           GateCase{"gates-0x3FF", 0x3FF}, GateCase{"gates-0x400", 0x400},
                                           GateCase{"gates-0x4FF", 0x4FF}, GateCase{"gates-0x500", 0x500},
                                           GateCase{"gates-0xFFF", 0xFFF}, GateCase{"gates-0x1000", 0x1000},
                                           GateCase{"gates-0x15FF", 0x15FF}, GateCase{"gates-0x1600", 0x1600}));

// Two models at different versions open side by side, in both orders: each
// record's gated accessors answer by the version of its own model database,
// whichever was opened last.
TEST_F(DddVersionTest, AccessorsFollowTheModelTheRecordWasReadFrom) {
  for (bool newerFirst : {true, false}) {
    SCOPED_TRACE(newerFirst ? "newer opened first" : "older opened first");
    // Held in an optional so that it can be closed before the end of the round; in_place builds
    // the model inside it, with no copy or move.
    std::optional<OpenModel> first(std::in_place, Fixture(newerFirst ? "gates-0x1600" : "gates-0x1FF", "GATES.DDD"));
    OpenModel second(Fixture(newerFirst ? "gates-0x1FF" : "gates-0x1600", "GATES.DDD"));
    // Names the two by version whatever the order of opening. One of them refers into first and
    // dangles once that is reset.
    OpenModel& newer = newerFirst ? *first : second;
    OpenModel& older = newerFirst ? second : *first;
    ASSERT_EQ(newer.status, DDD_OK);
    ASSERT_EQ(older.status, DDD_OK);
    for (WORD code : {9, 1}) {  // one paper in the model database, one in its partner
      Held<DddPaperRecord> newPaper, oldPaper;
      ASSERT_EQ(DddFindRecord(TRUE, &newer.model, &newer.partner, DDD_KIND_PAPER, code, 0, newPaper.out()), DDD_OK);
      ASSERT_EQ(DddFindRecord(TRUE, &older.model, &older.partner, DDD_KIND_PAPER, code, 0, oldPaper.out()), DDD_OK);
      WORD g = 0;
      EXPECT_EQ(DddRecordVersionedValue(newPaper.record, &g), DDD_OK) << code;
      EXPECT_EQ(DddPaperRange(newPaper.record, nullptr, nullptr, nullptr), DDD_OK) << code;
      EXPECT_EQ(DddRecordVersionedValue(oldPaper.record, &g), DDD_ERROR) << code;
      EXPECT_EQ(DddPaperRange(oldPaper.record, nullptr, nullptr, nullptr), DDD_ERROR) << code;
    }
    Held<DddListRecord> newList;
    ASSERT_EQ(DddFindRecord(TRUE, &newer.model, &newer.partner, DDD_KIND_LIST_SOURCE, 1, 0, newList.out()), DDD_OK);
    BYTE flag = 0;
    // Only when the older model was opened first: otherwise first is the newer one, whose stream
    // newList still needs. The records read from the older model went out of scope with the loop
    // above.
    if (!newerFirst) {
      first.reset();  // closing the older model changes nothing either
    }
    EXPECT_EQ(DddListFlag(newList.record, &flag), DDD_OK);
  }
}

TEST_F(DddVersionTest, RecordsAreReadWithTheVersionOfTheFileThatHoldsThem) {
  OpenModel open(Fixture("mixed", "MIXED.DDD"));
  ASSERT_EQ(open.status, DDD_OK);
  EXPECT_EQ(open.partner.fileVersion, 0x100u);
  Held<DddPaperRecord> inModel, inPartner;
  ASSERT_EQ(DddFindRecord(TRUE, &open.model, &open.partner, DDD_KIND_PAPER, 9, 0, inModel.out()), DDD_OK);
  // This field exists from version 0x500 on, so reading 77 shows the model's own version was used
  // and not the partner's 0x100.
  EXPECT_EQ(inModel->valueG, 77);
  ASSERT_EQ(DddFindRecord(TRUE, &open.model, &open.partner, DDD_KIND_PAPER, 1, 0, inPartner.out()), DDD_OK);
  // The partner's version lies below 0x200, so no range is expected. Had its record been read by
  // the model's version, bytes of another field would have been taken for one.
  EXPECT_EQ(inPartner->rangeMode, 0);
  EXPECT_EQ(Narrow(inPartner->name), "Letter");
  Held<DddListRecord> tray;
  ASSERT_EQ(DddFindRecord(TRUE, &open.model, &open.partner, DDD_KIND_LIST_SOURCE, 1, 0, tray.out()), DDD_OK);
  EXPECT_EQ(tray->support, 0);
  // The pair is still right, which shows that skipping the gated field did not shift the fields
  // around it.
  EXPECT_EQ(tray->second.y, 4);
}

// The type check of a model whose option names are string resources of its
// module reads that module too: its verdict is not kept, so every call
// checks again (and a changed module would be seen).
TEST_F(DddRecordsTest, TheTypeCheckOfOptionsNamedFromAModuleIsNotKept) {
  OpenModel open(Fixture("named", "NAMED.DDD"));
  ASSERT_EQ(open.status, DDD_OK);
  Held<DddOptionRecord> letter;
  ASSERT_EQ(DddFindRecord(FALSE, &open.model, &open.partner, DDD_KIND_FEATURE, 8, 1, letter.out()), DDD_OK);
  EXPECT_EQ(Narrow(letter->name), "Resource Paper Size");
  // Taken just before the calls and compared as a difference, since earlier checks may already
  // have raised the counter. Two calls must add 2; a kept verdict would add 1 at most.
  const DWORD runs = ddd::OptionTypeChecksRun();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(DddCheckOptionTypesKept(&open.model, &open.partner), DDD_OK);
  EXPECT_EQ(ddd::OptionTypeChecksRun(), runs + 2);
}

}  // namespace
}  // namespace ddd_test
