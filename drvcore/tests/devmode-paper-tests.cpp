// Papers against the spooler's forms and the model's papers: resolving by
// size (within 1 mm), code and name, forms of the user's own, the paper
// fields written, the consistency check of a DEVMODE's paper, the form
// helpers and the user paper slots.
#include <gtest/gtest.h>

#include "defaults-fixture.h"
#include "kemaro/drvcore/default-settings.h"
#include "kemaro/drvcore/paper-forms.h"
#include "kemaro/drvcore/paper-slots.h"
#include "store-fixture.h"

using namespace defaults_testing;

namespace {

class Papers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitDefaultSettings(printer.model(), s.dm(), s.pd(), printer.name())); }

  // Adds a form of the user's own (sizes in tenths of a millimetre).
  void AddUserForm(const std::u16string& name, LONG width, LONG length) {
    // The administrator identity lasts until the function returns, so it covers both opening the
    // printer with full access and adding the form. The fixture's own handle is not used for this.
    store_testing::AsAdministrator admin;
    HANDLE full = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.name()), &full, &defaults));
    // FORM_INFO_1W takes a writable name pointer, so the name is copied into a string that lives
    // through the AddFormW call.
    std::u16string text = name;
    // The spooler counts in thousandths of a millimetre, hence the factor 100: a width of 5000
    // tenths, 500 mm, becomes 500000. The printable area is given as the whole sheet.
    FORM_INFO_1W form{0, text.data(), {width * 100, length * 100}, {0, 0, width * 100, length * 100}};
    EXPECT_TRUE(AddFormW(full, 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
    ClosePrinter(full);
  }

  // The name is held as a string of its own, because the buffer that came with the description is
  // freed before the result is returned.
  struct Resolved {
    BOOL ok;
    PaperDescription paper;
    std::u16string name;
  };
  Resolved Resolve(WORD code, WORD width, WORD length, LPCWSTR name, DWORD fields) {
    PaperDescription paper{code, width, length, const_cast<LPWSTR>(name)};
    Resolved r{};
    // The fields argument decides which of the code, size and name are looked at, so a test can
    // fill in all of them and still pick one way of resolving.
    r.ok = ResolvePaperSelection(printer.model(), s.dm(), s.pd(), printer.handle(), &paper, &r.paper, fields);
    // The resolved name belongs to the caller and must be released with GlobalFree. A size without
    // a form has no name, which leaves the string empty. Clearing the pointer keeps the returned
    // copy from carrying a freed address.
    if (r.paper.name) {
      r.name = r.paper.name;
      GlobalFree(r.paper.name);
      r.paper.name = nullptr;
    }
    return r;
  }

  SamplePrinter printer;
  Settings s;
};

// The resolved values matter only when ok is TRUE. A null resolvedName then means that no name is
// expected.
struct ResolveCase {
  const char* what;
  WORD code, width, length;
  const char16_t* name;
  DWORD fields;
  BOOL ok;
  WORD resolvedCode;
  const char16_t* resolvedName;
  WORD resolvedWidth, resolvedLength;
};

TEST_F(Papers, ResolvingBySizeCodeAndName) {
  constexpr DWORD kSize = DM_PAPERLENGTH | DM_PAPERWIDTH;
  // Sizes are in tenths of a millimetre, so 2105 by 2975 is half a millimetre off A4 on each side
  // and still matches, and the result carries the form's exact 2100 by 2970. A turned sheet
  // matches too and comes back upright. With both marked, the code wins over the name.
  const ResolveCase cases[] = {
      {"a size of the user's own that is A4", 256, 2100, 2970, nullptr, DM_PAPERSIZE, TRUE, 9, u"A4", 2100, 2970},
      {"A4 within a millimetre", 0, 2105, 2975, nullptr, kSize, TRUE, 9, u"A4", 2100, 2970},
      {"A4 turned", 0, 2970, 2100, nullptr, kSize, TRUE, 9, u"A4", 2100, 2970},
      {"a size no form has", 0, 1234, 2345, nullptr, kSize, TRUE, 256, nullptr, 1234, 2345},
      // A4 Small has A4's size, but the model knows only A4 by name.
      {"the code's form, unknown to the model", 10, 2100, 2970, nullptr, kSize | DM_PAPERSIZE, TRUE, 9, u"A4", 2100,
       2970},
      {"by code", 9, 0, 0, nullptr, DM_PAPERSIZE, TRUE, 9, u"A4", 2100, 2970},
      {"a built-in form the model lacks stands", 2, 0, 0, nullptr, DM_PAPERSIZE, TRUE, 2, u"Letter Small", 2159,
       2794},
      {"by name", 0, 0, 0, u"Letter", DM_FORMNAME, TRUE, 1, u"Letter", 2159, 2794},
      {"code before name", 9, 0, 0, u"Letter", DM_PAPERSIZE | DM_FORMNAME, TRUE, 9, u"A4", 2100, 2970},
      {"no form of that name", 0, 0, 0, u"No Such Form", DM_FORMNAME, FALSE, 0, nullptr, 0, 0},
      {"no form of that code", 5000, 0, 0, nullptr, DM_PAPERSIZE, FALSE, 0, nullptr, 0, 0},
      {"no paper fields", 9, 2100, 2970, u"A4", DM_COPIES, FALSE, 0, nullptr, 0, 0},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.what);
    Resolved r = Resolve(c.code, c.width, c.length, c.name, c.fields);
    ASSERT_EQ(r.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.paper.paperCode, c.resolvedCode);
    // A string cannot be built from a null pointer, so a null expectation is turned into an empty
    // string first.
    EXPECT_EQ(r.name, c.resolvedName ? std::u16string(c.resolvedName) : std::u16string());
    EXPECT_EQ(r.paper.width, c.resolvedWidth);
    EXPECT_EQ(r.paper.length, c.resolvedLength);
  }
}

TEST_F(Papers, FormsOfTheUsersOwn) {
  // Both forms are looked up by name below, and only their sizes tell them apart: the model has a
  // paper of 2100 by 2970 but none of 5000 by 7000.
  AddUserForm(u"Poster Sheet", 5000, 7000);
  AddUserForm(u"My A4", 2100, 2970);
  // Neither built in nor known to the model, and no paper of its size: a
  // size of the user's own.
  Resolved poster = Resolve(0, 0, 0, u"Poster Sheet", DM_FORMNAME);
  ASSERT_TRUE(poster.ok);
  EXPECT_EQ(poster.paper.paperCode, PAPER_CODE_USER_SIZE);
  EXPECT_EQ(poster.name, u"");
  EXPECT_EQ(poster.paper.width, 5000);
  // The model has a paper of its size: the form of that paper's name.
  Resolved a4 = Resolve(0, 0, 0, u"My A4", DM_FORMNAME);
  ASSERT_TRUE(a4.ok);
  EXPECT_EQ(a4.paper.paperCode, 9);
  EXPECT_EQ(a4.name, u"A4");
  // A user paper name is not taken as a form's name in the size way.
  Resolved user = Resolve(0, 2100, 2970, u"User Paper 1", DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
  ASSERT_TRUE(user.ok);
  // The measurements decide here although DM_FORMNAME is marked as well, and 2100 by 2970 gives
  // A4.
  EXPECT_EQ(user.paper.paperCode, 9);
}

TEST_F(Papers, ThePaperFieldsWritten) {
  Settings app;
  app.Set(8, 256);
  // Setting 10 is the width and setting 9 the length, so their ids run opposite to the
  // width-then-length order used by Resolve.
  app.Set(10, 1234);
  app.Set(9, 2345);
  app.Set(1331, 0);
  ASSERT_TRUE(ApplyPaperFields(printer.model(), s.dm(), app.dm(), s.pd(), printer.handle(),
                               DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME));
  EXPECT_EQ(s.Get(8), 256);
  EXPECT_EQ(s.Get(10), 1234);
  EXPECT_EQ(s.Get(9), 2345);
  DWORD fields = static_cast<DWORD>(s.Get(6));
  EXPECT_EQ(fields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
  // A size of the user's own has no form behind it, so the name flag is dropped even though the
  // call asked for it.
  EXPECT_FALSE(fields & DM_FORMNAME);

  app.Set(8, 1);
  // The application still holds 1234 by 2345, but only the code is marked, so the width written is
  // Letter's own 2159.
  ASSERT_TRUE(ApplyPaperFields(printer.model(), s.dm(), app.dm(), s.pd(), printer.handle(), DM_PAPERSIZE));
  EXPECT_EQ(s.Get(8), 1);
  EXPECT_EQ(s.Text(19), u"Letter");
  EXPECT_EQ(s.Get(10), 2159);

  // Not resolved, with a target: nothing changes.
  app.Set(8, 5000);
  // The call succeeds even when the paper cannot be resolved, so its return value does not tell
  // whether the target was changed.
  ASSERT_TRUE(ApplyPaperFields(printer.model(), s.dm(), app.dm(), s.pd(), printer.handle(), DM_PAPERSIZE));
  EXPECT_EQ(s.Get(8), 1);
}

TEST_F(Papers, ValidatingAPaperSelection) {
  s.Set(8, 1);
  // The name and the width contradict code 1 on purpose. The code leads, and the name, width and
  // length are all rewritten from its form.
  s.SetText(19, u"Something Else");
  s.Set(10, 1);
  ASSERT_TRUE(ValidatePaperSelection(printer.model(), printer.handle(), s.dm(), s.pd()));
  EXPECT_EQ(s.Text(19), u"Letter");
  EXPECT_EQ(s.Get(10), 2159);
  EXPECT_EQ(s.Get(9), 2794);
  // A code that is neither a form nor a paper of the model.
  s.Set(8, 5000);
  EXPECT_FALSE(ValidatePaperSelection(printer.model(), printer.handle(), s.dm(), s.pd()));
}

TEST_F(Papers, FormHelpers) {
  AddUserForm(u"Poster Sheet", 5000, 7000);
  FORM_INFO_1W* forms = nullptr;
  DWORD needed = 0, count = 0;
  // The array is allocated by the call and is the caller's to release with GlobalFree.
  ASSERT_EQ(EnumSpoolerForms(printer.handle(), &forms, &needed, &count), FORMS_OK);
  ASSERT_GT(count, 100u);
  // Form indexes start at 1, so the count is itself the index of the last form, while 0 and user +
  // 1 are both out of range.
  DWORD user = count;  // the user's form comes last
  GlobalFree(forms);

  EXPECT_TRUE(IsBuiltinForm(printer.handle(), 9));
  EXPECT_FALSE(IsBuiltinForm(printer.handle(), 0));
  EXPECT_FALSE(IsBuiltinForm(printer.handle(), user));
  EXPECT_FALSE(IsBuiltinForm(printer.handle(), user + 1));
  EXPECT_EQ(PaperCodeToFormIndex(9), 9u);

  LPWSTR name = nullptr;
  ASSERT_EQ(GetFormNameRecord(printer.handle(), 9, &name), FORM_NAME_OK);
  EXPECT_EQ(std::u16string(name), u"A4");
  GlobalFree(name);
  EXPECT_EQ(GetFormNameRecord(printer.handle(), 0, &name), FORM_NAME_BAD);
  // An index past the end has a result of its own here, different from the one for index 0.
  EXPECT_EQ(GetFormNameRecord(printer.handle(), user + 1, &name), FORM_NAME_BEYOND);
  Block poster(GetFormName(printer.handle(), user));
  EXPECT_EQ(std::u16string(static_cast<LPCWSTR>(poster.p)), u"Poster Sheet");

  EXPECT_TRUE(ModelHasPaperCode(printer.handle(), 9));
  // Code 2 is a form the spooler knows, Letter Small, but the model has no such paper. Having a
  // form for a code does not mean that the model supports it.
  EXPECT_FALSE(ModelHasPaperCode(printer.handle(), 2));
  DWORD index = 0;
  EXPECT_EQ(ResolveFormIndex(printer.handle(), 9, &index), 1);
  EXPECT_EQ(index, 9u);
  EXPECT_NE(ResolveFormIndex(printer.handle(), 2, &index), 1);
  // The same index past the end that gave FORM_NAME_BEYOND from GetFormNameRecord gives
  // FORM_NAME_BAD here, so the two calls' results cannot be handled alike.
  EXPECT_EQ(ResolveFormIndex(printer.handle(), user + 1, &index), FORM_NAME_BAD);
}

TEST_F(Papers, UserPaperSlots) {
  WORD width = 0, length = 0, nameId = 0;
  WCHAR name[USER_DEFINED_NAME_CHARS] = {};
  const WORD code = 287;
  // The numbers returned are setting ids and not measurements: 5894 holds the slot's width, 5914
  // its length and 5934 its name. Only the text is a value, the slot's standard name.
  ASSERT_TRUE(FindUserPaperSlot(&code, SETTING_TYPE_WORD, &width, &length, &nameId, name));
  EXPECT_EQ(width, 5894);
  EXPECT_EQ(length, 5914);
  EXPECT_EQ(nameId, 5934);
  EXPECT_EQ(std::u16string(name), u"User Paper 6");
  const WORD notUser = 267;
  // The outputs may be null here because a code without a slot has nothing to return.
  EXPECT_FALSE(FindUserPaperSlot(&notUser, SETTING_TYPE_WORD, nullptr, nullptr, nullptr, nullptr));

  s.Set(5894, 1500);
  s.Set(5914, 2500);
  // The buffer still holds "User Paper 6" from the lookup above, so getting "Flyer" back shows
  // that the stored name takes the place of the standard one.
  s.SetText(5934, u"Flyer");
  PaperDescription paper{};
  ASSERT_TRUE(ReadUserPaperSize(s.dm(), s.pd(), &code, SETTING_TYPE_WORD, &paper, name));
  EXPECT_EQ(paper.paperCode, 287);
  EXPECT_EQ(paper.width, 1500);
  EXPECT_EQ(paper.length, 2500);
  EXPECT_EQ(std::u16string(paper.name), u"Flyer");
}

}  // namespace
