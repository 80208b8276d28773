// Merging an application's DEVMODE into the driver's: the public fields
// taken and the checks they pass, the private part of the driver's own
// DEVMODE, the fields by OS, resolution, default source and the fields that
// follow private settings; and DEVMODEs shorter than they claim.
#include <gtest/gtest.h>

#include "defaults-fixture.h"
#include "kemaro/base-config.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/devmode-merge.h"

using namespace defaults_testing;

namespace {

// An application's DEVMODE of another driver: the public part and a private
// part of its own.
struct ForeignDevmode {
  // The 220 bytes match dmSize and the 64 match dmDriverExtra, so the buffer is as large as its
  // header says. The alignment makes the cast in dm() valid, and the zero fill means that a field
  // which a test does not set reads as 0.
  alignas(8) BYTE bytes[220 + 64] = {};
  ForeignDevmode() {
    dm()->dmSpecVersion = 0x0401;
    dm()->dmSize = 220;
    dm()->dmDriverExtra = 64;
    std::memset(bytes + 220, 0x5A, 64);
  }
  DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes); }
};

class Merge : public ::testing::Test {
 protected:
  // The tests compare against these model defaults: copies, orientation and duplex 1, source 7,
  // paper 9, scale 100. A field that is refused must still show its default afterwards. A failed
  // assertion here keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(InitDefaultSettings(printer.model(), target.dm(), target.pd(), printer.name())); }
  // The OS identity outlives a single test, so it is put back here, where it also happens after an
  // assertion has ended a test early.
  void TearDown() override { kemaro::platform::reset_os_identity(); }
  // The target is changed in place, so several calls within one test build on each other's results
  // unless the test initialises the target again.
  BOOL Run(const DEVMODEW* application, WORD mode = MERGE_MODE_MODEL) {
    return MergePublicDevmode(printer.model(), target.dm(), application, target.pd(), printer.handle(), mode);
  }
  SamplePrinter printer;
  Settings target;
};

TEST_F(Merge, AForeignDevmodeGivesItsMarkedFieldsButNotItsPrivatePart) {
  ForeignDevmode app;
  app.dm()->dmFields = DM_COPIES | DM_ORIENTATION;
  app.dm()->dmCopies = 3;
  app.dm()->dmOrientation = 2;
  app.dm()->dmDuplex = 3;  // not marked: not taken
  // Setting 263 lies in the private part, so its value is kept to show that the merge left it
  // alone.
  LONG before263 = target.Get(263);
  ASSERT_TRUE(Run(app.dm()));
  EXPECT_EQ(target.Get(12), 3);
  EXPECT_EQ(target.Get(7), 2);
  EXPECT_EQ(target.Get(16), 1);
  EXPECT_TRUE(static_cast<DWORD>(target.Get(6)) & DM_COPIES);
  EXPECT_EQ(target.Get(263), before263);
  EXPECT_NE(target.bytes()[300], 0x5A);
}

// One field offered to the merge: its dmFields flag, the setting id that carries the value, and
// the mode whose checks apply.
struct FieldCase {
  const char* what;
  DWORD field;
  WORD id;
  LONG value;
  WORD mode;
  LONG expected;  // the target's value after the merge
};

TEST_F(Merge, AFieldIsTakenOnlyWhenItPassesItsCheck) {
  // A refused value leaves the default. The mode decides how strict the check is: 2000 copies stay
  // at 1 in mode 2 but are taken in mode 16. Mode 16 still has limits, since duplex 4 is refused
  // there and duplex stays 1.
  const FieldCase cases[] = {
      {"copies 0 in mode 2", DM_COPIES, 12, 0, MERGE_MODE_MODEL, 1},
      {"copies 2000 in mode 2", DM_COPIES, 12, 2000, MERGE_MODE_MODEL, 1},
      {"copies 2000 in mode 16", DM_COPIES, 12, 2000, MERGE_MODE_OWN, 2000},
      {"orientation 3", DM_ORIENTATION, 7, 3, MERGE_MODE_MODEL, 1},
      {"duplex of the model", DM_DUPLEX, 16, 3, MERGE_MODE_MODEL, 3},
      {"duplex 4 in mode 16", DM_DUPLEX, 16, 4, MERGE_MODE_OWN, 1},
      {"collate 1", DM_COLLATE, 18, 0, MERGE_MODE_MODEL, 0},
      {"a source the model lacks, mode 2", DM_DEFAULTSOURCE, 13, 2, MERGE_MODE_MODEL, 7},
      {"any source in mode 16", DM_DEFAULTSOURCE, 13, 2, MERGE_MODE_OWN, 2},
      {"media type without a check", DM_MEDIATYPE, 24, 4711, MERGE_MODE_MODEL, 4711},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a fresh target a value taken in one case would reach the next: duplex 3 from the
    // fifth row would still be there when the sixth expects 1.
    ASSERT_TRUE(InitDefaultSettings(printer.model(), target.dm(), target.pd(), printer.name()));
    Settings app;
    // Settings 2 and 4 get the same specification version and size that ForeignDevmode writes into
    // its header.
    app.Set(2, 0x0401);
    app.Set(4, 220);
    app.Set(c.id, c.value);
    // Setting 6 is dmFields. It is assigned whole, so the case's own field is the only one marked.
    app.Set(6, static_cast<LONG>(c.field));
    ASSERT_TRUE(Run(app.dm(), c.mode));
    EXPECT_EQ(target.Get(c.id), c.expected);
  }
}

TEST_F(Merge, TheDriversOwnDevmodeGivesItsPrivatePartAndItsScaleOnlyWithZoomOn) {
  Settings app;
  // Initialising the application's DEVMODE the same way as the target is what makes it the
  // driver's own, unlike ForeignDevmode.
  ASSERT_TRUE(InitDefaultSettings(printer.model(), app.dm(), app.pd(), printer.name()));
  app.Set(263, 150);
  app.Set(11, 50);
  // DM_SCALE is the only mark, so setting 263 can arrive only because the private part is taken
  // without regard to dmFields.
  app.Set(6, DM_SCALE);
  app.Set(1324, 0);
  ASSERT_TRUE(Run(app.dm()));
  EXPECT_EQ(target.Get(263), 150);  // the private part came along
  EXPECT_EQ(target.Get(11), 100);   // not taken: the model's default scale stays
  EXPECT_FALSE(static_cast<DWORD>(target.Get(6)) & DM_SCALE);

  // Nothing but setting 1324 differs from the first run, so the scale of 50 and its flag now being
  // taken is due to that switch alone.
  app.Set(1324, 1);
  ASSERT_TRUE(Run(app.dm()));
  EXPECT_EQ(target.Get(11), 50);
  EXPECT_TRUE(static_cast<DWORD>(target.Get(6)) & DM_SCALE);
}

// An OS identity and whether the form name and the media type are expected to be taken under it.
struct OsCase {
  const char* what;
  // 1 is the Windows 95 family and 2 is Windows NT, as in the Win32 platform ids.
  DWORD platform;
  DWORD major, minor;
  bool formName;
  bool mediaType;
};

TEST_F(Merge, TheFieldsTakenFollowTheOsAndTheModelsFieldSet) {
  // The two fields follow different rules. The form name depends on the platform and is taken on
  // NT only, while the media type is refused by version 4.0 of either platform and taken by 4.10
  // and 5.1.
  const OsCase cases[] = {
      {"Windows 95", 1, 4, 0, false, false},
      {"Windows 98", 1, 4, 10, false, true},
      {"Windows NT 4", 2, 4, 0, true, false},
      {"Windows XP", 2, 5, 1, true, true},
  };
  for (const OsCase& c : cases) {
    SCOPED_TRACE(c.what);
    kemaro::platform::OsIdentity os;
    os.platform_id = c.platform;
    os.major = c.major;
    os.minor = c.minor;
    kemaro::platform::set_os_identity(os);
    // This comes after the identity is set and is repeated for each case. Otherwise media type
    // 257, taken under Windows 98, would still be in the target when the NT 4 case expects 1.
    ASSERT_TRUE(InitDefaultSettings(printer.model(), target.dm(), target.pd(), printer.name()));
    ForeignDevmode app;
    // DM_PAPERSIZE is left out, so paper code 1 in the target can come only from looking up the
    // name "Letter". Where the name is ignored, the default code 9 stays.
    app.dm()->dmFields = DM_FORMNAME | DM_MEDIATYPE;
    std::u16string letter = u"Letter";
    // The count includes the terminator: 7 characters of 2 bytes, 14 bytes in all.
    std::memcpy(app.dm()->dmFormName, letter.c_str(), (letter.size() + 1) * 2);
    app.dm()->dmMediaType = 257;
    ASSERT_TRUE(Run(app.dm()));
    EXPECT_EQ(target.Get(8), c.formName ? 1 : 9);
    EXPECT_EQ(target.Get(24), c.mediaType ? 257 : 1);
  }
}

TEST_F(Merge, ResolutionFields) {
  // Mode 16: a square resolution from dmPrintQuality; a negative quality
  // (a draft code) changes nothing.
  ForeignDevmode app;
  // Only the quality is marked, yet both resolutions become 600 and DM_YRESOLUTION is set as well,
  // because one number stands for both directions.
  app.dm()->dmFields = DM_PRINTQUALITY;
  app.dm()->dmPrintQuality = 600;
  ASSERT_TRUE(Run(app.dm(), MERGE_MODE_OWN));
  EXPECT_EQ(target.Get(20), 600);
  EXPECT_EQ(target.Get(21), 600);
  EXPECT_EQ(static_cast<DWORD>(target.Get(6)) & (DM_PRINTQUALITY | DM_YRESOLUTION), DM_PRINTQUALITY | DM_YRESOLUTION);
  app.dm()->dmPrintQuality = -3;
  ASSERT_TRUE(Run(app.dm(), MERGE_MODE_OWN));
  EXPECT_EQ(target.Get(20), 600);

  // Mode 2: setting 14 when the model has it.
  Settings own;
  own.Set(2, 0x0401);
  own.Set(4, 220);
  own.Set(6, DM_PRINTQUALITY | DM_YRESOLUTION);
  // Both halves of the value are 0x04B0, which is 1200.
  own.Set(14, 0x04B004B0);
  ASSERT_TRUE(Run(own.dm(), MERGE_MODE_MODEL));
  EXPECT_EQ(static_cast<DWORD>(target.Get(14)), 0x04B004B0u);
  // Both halves are now 256, a resolution that is refused. What stays is the 1200 from the
  // previous merge, since the target was not initialised again.
  own.Set(14, 0x01000100);
  ASSERT_TRUE(Run(own.dm(), MERGE_MODE_MODEL));
  EXPECT_EQ(static_cast<DWORD>(target.Get(14)), 0x04B004B0u);
}

TEST_F(Merge, TheSourceOverrideFollowsTheDefaultSource) {
  target.Set(457, 1);
  // The override starts at a value other than 7, so that its change to 7 can be seen.
  target.Set(265, 1);
  ForeignDevmode app;
  app.dm()->dmFields = DM_DEFAULTSOURCE;
  app.dm()->dmDefaultSource = 7;
  ASSERT_TRUE(Run(app.dm(), MERGE_MODE_OWN));
  EXPECT_EQ(target.Get(13), 7);
  EXPECT_EQ(target.Get(265), 7);
  // Putting the override back to 1 makes the second half meaningful, as a leftover 7 would hide
  // whether the merge touched it. Source 15 is taken as the default source but is not passed on to
  // the override.
  target.Set(265, 1);
  app.dm()->dmDefaultSource = 15;
  ASSERT_TRUE(Run(app.dm(), MERGE_MODE_OWN));
  EXPECT_EQ(target.Get(13), 15);
  EXPECT_EQ(target.Get(265), 1);
}

TEST_F(Merge, WithoutAnApplicationDevmodeNothingIsDone) {
  EXPECT_TRUE(Run(nullptr));
  // A missing target or private block fails even though the application's DEVMODE is null too, so
  // the early success above holds only when both of those are present.
  EXPECT_FALSE(MergePublicDevmode(printer.model(), nullptr, nullptr, target.pd(), printer.handle(), 2));
  EXPECT_FALSE(MergePublicDevmode(printer.model(), target.dm(), nullptr, nullptr, printer.handle(), 2));
}

// A DEVMODE of an old application: 156 bytes, as large as it says, with
// bits set for fields it does not have. Nothing past its end is read, and
// those fields are not taken.
TEST_F(Merge, FieldsBeyondAShortDevmodeAreNotRead) {
  const WORD size = 156;
  // The heap block is exactly as long as the DEVMODE, so a read past its end leaves the
  // allocation, where a memory checker can notice it.
  auto bytes = std::make_unique<BYTE[]>(size);
  std::memset(bytes.get(), 0, size);
  auto* app = reinterpret_cast<DEVMODEW*>(bytes.get());
  app->dmSpecVersion = 0x0300;
  app->dmSize = size;
  app->dmDriverExtra = 0;
  // In the DEVMODEW layout dmCopies lies at byte 86, well inside the 156. dmFormName runs from
  // byte 102 to 166 and is cut off, and dmMediaType at byte 196 is wholly outside. A field
  // therefore has to fit completely, not just begin, before the end.
  app->dmFields = DM_COPIES | DM_FORMNAME | DM_ICMINTENT | DM_MEDIATYPE | DM_DITHERTYPE;
  app->dmCopies = 4;
  ASSERT_TRUE(Run(app));
  EXPECT_EQ(target.Get(12), 4);
  EXPECT_EQ(target.Get(8), 9);
  EXPECT_EQ(target.Get(24), 1);

  // One that claims a private part it does not have.
  const WORD claimed = 224;
  auto lying = std::make_unique<BYTE[]>(claimed);
  std::memset(lying.get(), 0, claimed);
  auto* liar = reinterpret_cast<DEVMODEW*>(lying.get());
  liar->dmSpecVersion = 0x0401;
  liar->dmSize = 220;
  liar->dmDriverExtra = 4;
  liar->dmFields = DM_COPIES;
  liar->dmCopies = 5;
  ASSERT_TRUE(Run(liar));
  EXPECT_EQ(target.Get(12), 5);
}

TEST(PublicFields, FieldsThatFollowPrivateSettings) {
  Settings s;
  struct TrueType {
    LONG option;
    LONG before;
    LONG after;
  };
  // Option 1 sets setting 292 to 1. Option 3 turns a 1 into 2 but leaves 0 alone, so the result
  // depends on the earlier value and not only on the option.
  const TrueType truetype[] = {{1, 0, 1}, {3, 1, 2}, {3, 0, 0}, {2, 2, 2}};
  for (const TrueType& t : truetype) {
    s.Set(17, t.option);
    s.Set(292, t.before);
    // The last argument names the setting that was changed and leads: 17 carries dmTTOption over
    // to setting 292, and 292 carries it back, with 1 giving option 1 and 2 giving option 3.
    ASSERT_TRUE(SyncTrueTypeOption(s.dm(), s.pd(), 17));
    EXPECT_EQ(s.Get(292), t.after) << "dmTTOption " << t.option;
  }
  s.Set(292, 1);
  ASSERT_TRUE(SyncTrueTypeOption(s.dm(), s.pd(), 292));
  EXPECT_EQ(s.Get(17), 1);
  s.Set(292, 2);
  ASSERT_TRUE(SyncTrueTypeOption(s.dm(), s.pd(), 292));
  EXPECT_EQ(s.Get(17), 3);

  // Clearing dmFields first lets the later check prove that the colour and ICM calls add exactly
  // their own two flags.
  s.Set(6, 0);
  s.Set(345, 1);
  // The sense is reversed: setting 345 at 1 gives dmColor 1, which is monochrome, and 0 gives 2,
  // which is colour.
  ASSERT_TRUE(SyncColorField(s.dm(), s.pd()));
  EXPECT_EQ(s.Get(15), 1);
  s.Set(345, 0);
  ASSERT_TRUE(SyncColorField(s.dm(), s.pd()));
  EXPECT_EQ(s.Get(15), 2);
  s.Set(293, 3);
  ASSERT_TRUE(SyncIcmMethod(s.dm(), s.pd()));
  EXPECT_EQ(s.Get(22), 2);
  EXPECT_EQ(static_cast<DWORD>(s.Get(6)), DM_COLOR | DM_ICMMETHOD);

  s.Set(1324, 1);
  s.Set(1331, 1);
  ASSERT_TRUE(SetScaleFieldFlag(s.dm(), s.pd()));
  ASSERT_TRUE(SetPaperLengthWidthFlags(s.dm(), s.pd()));
  EXPECT_EQ(static_cast<DWORD>(s.Get(6)) & (DM_SCALE | DM_PAPERLENGTH | DM_PAPERWIDTH),
            DM_SCALE | DM_PAPERLENGTH | DM_PAPERWIDTH);
  // The flags must also be removed when the switches go off. Setting 1324 governs the scale flag
  // and 1331 governs both paper size flags.
  s.Set(1324, 0);
  s.Set(1331, 0);
  ASSERT_TRUE(SetScaleFieldFlag(s.dm(), s.pd()));
  ASSERT_TRUE(SetPaperLengthWidthFlags(s.dm(), s.pd()));
  EXPECT_EQ(static_cast<DWORD>(s.Get(6)) & (DM_SCALE | DM_PAPERLENGTH | DM_PAPERWIDTH), 0u);

  // The default source follows the override unless it is "same as source".
  s.Set(457, 1);
  s.Set(13, 1);
  // 258 is the "same as source" value, so the default source keeps its 1. An ordinary value such
  // as 4 is copied.
  s.Set(265, 258);
  ASSERT_TRUE(SyncDefaultSource(s.dm(), s.pd()));
  EXPECT_EQ(s.Get(13), 1);
  s.Set(265, 4);
  ASSERT_TRUE(SyncDefaultSource(s.dm(), s.pd()));
  EXPECT_EQ(s.Get(13), 4);
}

TEST(PublicFields, ColourAdjustFlags) {
  Settings s;
  s.Set(1314, 1);
  s.Set(275, 0);
  s.Set(280, 5);
  // A negative adjustment counts as much as a positive one: 277 and 280 together give the bits 2
  // and 4, while 275 at 0 adds nothing.
  s.Set(277, -3);
  ASSERT_TRUE(UpdateColorAdjustFlags(s.dm(), s.pd()));
  EXPECT_EQ(s.Get(273), 2 | 4);
  // The adjustments keep their values, but with 1314 off none of them counts and the flags drop to
  // 0.
  s.Set(1314, 0);
  ASSERT_TRUE(UpdateColorAdjustFlags(s.dm(), s.pd()));
  EXPECT_EQ(s.Get(273), 0);
  // Setting 282 raises all three bits by itself, although 1314 is still off and 275 is still 0.
  s.Set(282, 1);
  ASSERT_TRUE(UpdateColorAdjustFlags(s.dm(), s.pd()));
  EXPECT_EQ(s.Get(273), 7);
}

}  // namespace
