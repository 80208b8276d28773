// Forms: the built-in forms in Windows' order (form n is paper code n) with
// their sizes, then the user's forms in the order they were added; built-in
// forms cannot be changed; changing forms needs administer rights.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/utf.h"
#include "spooler-fixture.h"
#include "win/spooler.h"

using namespace spooler_test;
using kemaro::platform::to_utf8;
using kemaro::platform::wide_view;

namespace {

// Holds copies, so the entries stay valid after the buffer they were read from is gone.
struct FormSeen {
  std::string name;
  DWORD flags;
  LONG width;
  LONG height;
};

// The call without a buffer is expected to fail for every handle, because the built-in forms keep
// the list from being empty.
std::vector<FormSeen> enum_forms(HANDLE handle) {
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumFormsW(handle, 1, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(needed);
  EXPECT_TRUE(EnumFormsW(handle, 1, buffer.data(), needed, &needed, &count));
  std::vector<FormSeen> forms;
  auto* info = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    forms.push_back({to_utf8(wide_view(info[i].pName)), info[i].Flags, info[i].Size.cx, info[i].Size.cy});
  }
  return forms;
}

// The record points into `name`, so the string must outlive it and stay unchanged. Sizes are in
// thousandths of a millimetre, 100000 being 100 mm, and the imageable area covers the whole sheet.
FORM_INFO_1W user_form(std::u16string& name, LONG width, LONG height) {
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = name.data();
  form.Size = {width, height};
  form.ImageableArea = {0, 0, width, height};
  return form;
}

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_test_driver();
    add_printer(u"Office", u"LPT1:");
  }
};

TEST_F(FormsTest, BuiltinFormsComeInPaperCodeOrder) {
  HANDLE printer = open_printer(u"Office", PRINTER_ACCESS_USE);
  auto forms = enum_forms(printer);
  ASSERT_EQ(forms.size(), 118u);
  const char* first[] = {"Letter", "Letter Small", "Tabloid",      "Ledger",    "Legal",       "Statement",
                         "Executive", "A3",         "A4",           "A4 Small",  "A5",          "B4 (JIS)",
                         "B5 (JIS)",  "Folio",      "Quarto",       "10x14",     "11x17",       "Note",
                         "Envelope #9", "Envelope #10"};
  // Entry i belongs to paper code i + 1: "A4" stands at index 8 and has code 9. Programs pass
  // these codes on, so a form out of place would select another paper.
  for (size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(forms[i].name, first[i]) << "paper code " << i + 1;
  for (const auto& form : forms) EXPECT_EQ(form.flags, FORM_BUILTIN) << form.name;
  // Sizes in thousandths of a millimetre; paper code n is entry n - 1.
  struct Size {
    int code;
    const char* name;
    LONG width;
    LONG height;
  } sizes[] = {
      {1, "Letter", 215900, 279400},   {9, "A4", 210000, 297000},         {11, "A5", 148000, 210000},
      {13, "B5 (JIS)", 182000, 257000}, {20, "Envelope #10", 104775, 241300}, {27, "Envelope DL", 110000, 220000},
      {70, "A6", 105000, 148000},      {118, "PRC Envelope #10 Rotated", 458000, 324000},
  };
  for (const auto& s : sizes) {
    // Code 9 reads entry 8, and code 118 reads entry 117, the last of the list.
    const auto& form = forms[s.code - 1];
    EXPECT_EQ(form.name, s.name);
    EXPECT_EQ(form.width, s.width) << s.name;
    EXPECT_EQ(form.height, s.height) << s.name;
  }
  ClosePrinter(printer);
}

TEST_F(FormsTest, UserFormsFollowInTheOrderAdded) {
  AsAdministrator admin;
  HANDLE printer = open_printer(u"Office", PRINTER_ALL_ACCESS);
  // `second` is the name added first. Zeta goes in before Alpha, so a list sorted by name would
  // fail the test.
  std::u16string second(u"Zeta Paper"), first(u"Alpha Paper");
  FORM_INFO_1W a = user_form(second, 100000, 200000);
  FORM_INFO_1W b = user_form(first, 120000, 180000);
  ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&a))) << GetLastError();
  ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&b))) << GetLastError();
  auto forms = enum_forms(printer);
  // 118 built-in forms and 2 of the user's; the user's begin at index 118.
  ASSERT_EQ(forms.size(), 120u);
  EXPECT_EQ(forms[118].name, "Zeta Paper");
  EXPECT_EQ(forms[119].name, "Alpha Paper");
  EXPECT_EQ(forms[118].flags, FORM_USER);

  // SetForm changes the size, keeps the place.
  FORM_INFO_1W bigger = user_form(second, 150000, 250000);
  ASSERT_TRUE(SetFormW(printer, second.data(), 1, reinterpret_cast<LPBYTE>(&bigger)));
  DWORD needed = 0;
  std::vector<BYTE> buffer(256);
  ASSERT_TRUE(GetFormW(printer, second.data(), 1, buffer.data(), 256, &needed));
  auto* got = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
  EXPECT_EQ(got->Size.cx, 150000);
  // The imageable area has to follow the new size as well, not just the sheet.
  EXPECT_EQ(got->ImageableArea.bottom, 250000);
  EXPECT_EQ(enum_forms(printer)[118].name, "Zeta Paper");

  ASSERT_TRUE(DeleteFormW(printer, second.data()));
  EXPECT_FALSE(GetFormW(printer, second.data(), 1, buffer.data(), 256, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
  // Deleting closes the gap: "Alpha Paper" moves up from index 119 to 118.
  EXPECT_EQ(enum_forms(printer)[118].name, "Alpha Paper");
  ClosePrinter(printer);
}

TEST_F(FormsTest, RefusesWhatWindowsRefuses) {
  AsAdministrator admin;
  HANDLE printer = open_printer(u"Office", PRINTER_ALL_ACCESS);
  std::u16string a4(u"A4"), name(u"Custom"), empty(u"");
  FORM_INFO_1W builtin = user_form(a4, 1000, 1000);
  // A built-in name counts as taken, so this is the same error as for a user form added twice.
  EXPECT_FALSE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&builtin)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_FALSE(SetFormW(printer, a4.data(), 1, reinterpret_cast<LPBYTE>(&builtin)));
  EXPECT_FALSE(DeleteFormW(printer, a4.data()));
  // A width of 0 is refused even though the height is valid.
  FORM_INFO_1W zero = user_form(name, 0, 1000);
  EXPECT_FALSE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&zero)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_SIZE));
  FORM_INFO_1W outside = user_form(name, 1000, 1000);
  // The area now ends at 2000 on a sheet 1000 wide, so it reaches beyond the paper.
  outside.ImageableArea.right = 2000;
  EXPECT_FALSE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&outside)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_SIZE));
  FORM_INFO_1W unnamed = user_form(empty, 1000, 1000);
  EXPECT_FALSE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&unnamed)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FORM_NAME));
  FORM_INFO_1W good = user_form(name, 1000, 1000);
  // This name was used in two refused calls above; that it can be added now shows that they stored
  // nothing.
  ASSERT_TRUE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&good)));
  // Form names match without regard to case, so "CUSTOM" collides with "Custom".
  std::u16string shouting(u"CUSTOM");
  FORM_INFO_1W again = user_form(shouting, 1000, 1000);
  EXPECT_FALSE(AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&again)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  ClosePrinter(printer);

  // Nested inside `admin`: it ends first and gives the administrator's standing back, and `admin`
  // then restores the original one.
  AsAdministrator user(false);
  HANDLE plain = open_printer(u"Office", PRINTER_ACCESS_USE);
  std::u16string other(u"Other");
  FORM_INFO_1W form = user_form(other, 1000, 1000);
  EXPECT_FALSE(AddFormW(plain, 1, reinterpret_cast<LPBYTE>(&form)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // "Custom" does exist, so the refusal is about the rights and not about the name.
  EXPECT_FALSE(DeleteFormW(plain, name.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Reading is for everybody, also through the print server's handle.
  HANDLE server = nullptr;
  // No printer name opens the print server itself.
  ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
  // 118 built-in forms and "Custom": the refused "Other" was not added, and the refused delete
  // left "Custom" in place.
  EXPECT_EQ(enum_forms(server).size(), 119u);
  ClosePrinter(server);
  ClosePrinter(plain);
}

}  // namespace
