// The font substitution dialog and the user paper sizes dialog of the
// sample printer's device pages, opened on a sheet session of a real UI
// session as a device page's button opens them, and driven as a person
// would: rows chosen and double-clicked, printer fonts picked, sizes and
// names typed in millimetres and inches, Defaults, OK and Cancel, with and
// without the permission to change the printer; then what the printer's
// "FontSubTable", its forms and its printer data hold.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/controls.h>
#include <win/spooler.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <pxl-decoder.h>
#include <win/gdi-draw.h>
#include <win/gdi-print.h>

#include "device-dialogs.h"
#include "kemaro/drvcore/devmode-convert.h"
#include "kemaro/drvcore/font-substitution.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/paper-slots.h"
#include "kemaro/ui/callback-context.h"
#include "kemaro/ui/generic-items.h"
#include "kemaro/ui/item-controls.h"
#include "kemaro/ui/page-list.h"
#include "kemaro/ui/ui-session.h"
#include "kemaro/ui/ui-utilities.h"
#include "page-test-support.h"

using namespace ui_testing;
using namespace page_testing;
namespace kp = kemaro::platform;

namespace {

// The row whose text begins with `prefix` followed by a tab; -1 when none.
LRESULT RowOf(HWND list, const std::u16string& prefix) {
  // The tab belongs to the match: without it "DejaVu Sans" would also find the rows of "DejaVu
  // Sans Mono".
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT row = 0; row < count; ++row)
    if (ListEntry(list, row).rfind(prefix + u"\t", 0) == 0) return row;
  return -1;
}

// Clicks into the edit, selects its text and types over it.
void TypeInto(HWND dialog, int id, const std::u16string& text) { TypeOver(GetDlgItem(dialog, id), text); }

std::vector<std::u16string> MessageTexts() {
  std::vector<std::u16string> texts;
  for (const auto& box : kp::message_box_history()) texts.push_back(box.text);
  return texts;
}

// A missing table and a missing key give the same "(none)", so a test can expect a removed pair
// without looking at the table itself. The text is copied, so the table may be freed afterwards.
std::u16string StoredValue(LPCWSTR table, const std::u16string& key) {
  LPCWSTR value = table ? MultiStringFind(table, key.c_str()) : nullptr;
  return value ? value : u"(none)";
}

// Holds one printer and one device-mode session per test. Run makes a new sheet session on top of
// them and leaves it alive after the dialog has ended, so that a test can still read the settings
// the dialog wrote into it.
class DeviceDialogTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // The device sheet's host has made the common controls' classes.
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_UPDOWN_CLASS};
    // A dialog cannot be created while the window class of one of its controls is unknown, and the
    // up-down class is registered by this call.
    ASSERT_TRUE(InitCommonControlsEx(&classes));
    printer_ = Open();
    main_ = OpenUiSession(printer_, UI_MODE_DEVICE);
    ASSERT_TRUE(main_);
    // Static because UsePageTables receives their addresses, and the tables must outlive SetUp if
    // the session keeps those.
    static const PageEntry kFonts{FONT_SUB_DIALOG_INDEX, &g_DialogItems23, nullptr};
    static const PageEntry kPapers{USER_PAPER_DIALOG_INDEX, &g_DialogItems24, nullptr};
    ASSERT_TRUE(UsePageTables(main_->ui, {&kFonts, &kPapers}));
  }
  void TearDown() override {
    // The sub session was made from main_'s UI session and working settings, so it goes first.
    if (sub_) FreeSheetSession(&sub_);
    if (main_) FreeUiSession(main_);
    PageTest::TearDown();
  }

  // The dialog on a new sheet session made from the sheet's working
  // settings, as a device page's push button opens it; `steps` run once it
  // is up, and a dialog the steps left open ends as Cancel would. The
  // dialog's answer.
  INT_PTR Run(const SubDialogRecord& dialog, const std::function<void(HWND)>& steps) {
    // The sub session of the previous Run is freed here and not at that Run's end, which is what
    // leaves it readable in between.
    if (sub_) FreeSheetSession(&sub_);
    sub_ = CreateSheetSession(nullptr, main_->ui, main_->working, nullptr);
    EXPECT_TRUE(sub_);
    // `steps` run while the modal loop is active, so an ASSERT inside them leaves just the lambda;
    // PostCancel then ends the dialog and the test goes on after Run.
    return RunModalDialog(dialog.templateId, dialog.procedure, nullptr, reinterpret_cast<LPARAM>(sub_), steps,
                          PostCancel);
  }

  // The raw bytes of the table, so that a comparison also covers the order of the pairs and the
  // terminators. No stored table gives an empty vector.
  std::vector<BYTE> StoredTable() {
    LPWSTR table = ReadStoredFontSubTable(printer_);
    std::vector<BYTE> bytes;
    if (table) {
      const DWORD size = MultiStringSize(table, 1 << 20);
      bytes.assign(reinterpret_cast<BYTE*>(table), reinterpret_cast<BYTE*>(table) + size);
      GlobalFree(table);
    }
    return bytes;
  }

  void StoreTable(const std::vector<std::u16string>& pairs) {
    std::u16string list;
    // Fonts and substitutes alternate, each with its own terminator, and one more null closes the
    // list: the pair A, B becomes A, 0, B, 0, 0.
    for (const auto& s : pairs) list += s + u'\0';
    list += u'\0';
    // Writing the table needs more access than the fixture's ordinary handle is opened with.
    HANDLE admin = Open(PRINTER_ALL_ACCESS);
    ASSERT_TRUE(WriteFontSubTable(admin, list.c_str()));
  }

  std::u16string Stored(const std::u16string& key) {
    LPWSTR table = ReadStoredFontSubTable(printer_);
    // StoredValue returns a copy, so the table can be freed before the value is returned.
    std::u16string value = StoredValue(table, key);
    if (table) GlobalFree(table);
    return value;
  }

  // The tests read the stored state through this handle, independently of the dialog's own handle
  // for writing.
  HANDLE printer_ = nullptr;
  // Tests that need another permission or measurement system set it in main_->ui before Run,
  // because the dialogs read it while they initialise.
  SheetSession* main_ = nullptr;
  SheetSession* sub_ = nullptr;
};

// ---- font substitution -------------------------------------------------------------------

constexpr char16_t kSoftFont[] = u"Download as Soft Font";

// Uses both ways of choosing a substitute, the combo and the double click. What the rows show is
// collected while the dialog is up, and what the printer holds is read after OK.
TEST_F(DeviceDialogTest, SubstitutesChosenInTheListAreStoredByOk) {
  std::vector<std::u16string> printerFonts;
  std::u16string monoRows[6];
  const INT_PTR answer = Run(kFontSubstitutionDialog, [&](HWND dialog) {
    ScreenshotIfAsked(dialog, "font-substitution.png");
    HWND list = GetDlgItem(dialog, FONT_SUB_ID_LIST);
    HWND combo = GetDlgItem(dialog, FONT_SUB_ID_COMBO);
    printerFonts = ComboEntries(combo);
    // The TrueType fonts of the computer (fontconfig's DejaVu family).
    const LRESULT sans = RowOf(list, u"DejaVu Sans");
    ASSERT_GE(sans, 0) << "a row per TrueType font";
    // Before any choice the font has no matching substitute, so its row carries the text of combo
    // entry 0.
    EXPECT_EQ(ListEntry(list, sans), std::u16string(u"DejaVu Sans\t") + kSoftFont);
    ClickListRow(list, sans);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0) << "no substitute yet";
    EXPECT_TRUE(IsWindowEnabled(combo));
    ChooseComboEntry(dialog, combo, u"Univers");
    EXPECT_EQ(ListEntry(list, RowOf(list, u"DejaVu Sans")), u"DejaVu Sans\tUnivers");
    // A double click steps through every printer font and back to none.
    const LRESULT mono = RowOf(list, u"DejaVu Sans Mono");
    ASSERT_GE(mono, 0);
    // Six steps go once round the ring and one further: four printer fonts, "none", and the first
    // font again. The last step matters for the stored value, because OK then finds "Courier" in
    // this row.
    for (int k = 0; k < 6; ++k) {
      // The row is looked up by name for every click, since a change deletes it and inserts a new
      // one.
      DoubleClickListRow(list, RowOf(list, u"DejaVu Sans Mono"));
      monoRows[k] = ListEntry(list, RowOf(list, u"DejaVu Sans Mono"));
    }
    // One step from none: the first printer font, kept.
    DoubleClickListRow(list, RowOf(list, u"DejaVu Serif"));
    EXPECT_EQ(ListEntry(list, RowOf(list, u"DejaVu Serif")), u"DejaVu Serif\tCourier");
    ScreenshotIfAsked(dialog, "font-substitution-chosen.png");
    Press(dialog, FONT_SUB_ID_OK);
  });
  EXPECT_EQ(answer, IDOK);
  // Five entries for four printer fonts: the "none" text sits at index 0, which makes the combo
  // index equal to the substitute index.
  EXPECT_EQ(printerFonts, (std::vector<std::u16string>{kSoftFont, u"Courier", u"CG Times", u"Univers", u"Mincho"}));
  // Double clicks on a font without a substitute: each printer font in
  // model order, then none again, then the first one.
  const std::u16string expected[6] = {u"Courier", u"CG Times", u"Univers", u"Mincho", kSoftFont, u"Courier"};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(monoRows[k], u"DejaVu Sans Mono\t" + expected[k]) << "double click " << k + 1;
  EXPECT_EQ(Stored(u"DejaVu Sans"), u"Univers");
  EXPECT_EQ(Stored(u"DejaVu Serif"), u"Courier");
  EXPECT_EQ(Stored(u"DejaVu Sans Mono"), u"Courier");
  // This pair was not edited, so finding it shows that OK writes the whole table and not just the
  // changed rows.
  EXPECT_EQ(Stored(u"Courier New"), u"Courier") << "the model's pairs stay";
  EXPECT_TRUE(kp::message_box_history().empty());
}

// "Helvetica" is not among the model's fonts, so its row shows "none" while its pair remains in
// the table. Editing another row replaces that other pair alone, and OK must therefore write
// "Helvetica" back.
TEST_F(DeviceDialogTest, ASubstituteThatIsNoPrinterFontIsKeptUntilTheRowChanges) {
  StoreTable({u"DejaVu Sans", u"Helvetica", u"DejaVu Serif", u"CG Times", u"DejaVu Sans Mono", u"Courier"});
  std::u16string sansRow, serifRow;
  EXPECT_EQ(Run(kFontSubstitutionDialog,
                [&](HWND dialog) {
                  HWND list = GetDlgItem(dialog, FONT_SUB_ID_LIST);
                  // Taken before anything is changed, so both texts show what the first match of
                  // table and printer fonts produced.
                  sansRow = ListEntry(list, RowOf(list, u"DejaVu Sans"));
                  serifRow = ListEntry(list, RowOf(list, u"DejaVu Serif"));
                  // Choosing "none" removes the pair.
                  ClickListRow(list, RowOf(list, u"DejaVu Sans Mono"));
                  // This picks entry 0, which reaches the table as a null value and takes the pair
                  // out; the entry's text itself must not be stored.
                  ChooseComboEntry(dialog, GetDlgItem(dialog, FONT_SUB_ID_COMBO), kSoftFont);
                  Press(dialog, FONT_SUB_ID_OK);
                }),
            IDOK);
  EXPECT_EQ(sansRow, std::u16string(u"DejaVu Sans\t") + kSoftFont) << "Helvetica is none of the printer's fonts";
  EXPECT_EQ(serifRow, u"DejaVu Serif\tCG Times");
  EXPECT_EQ(Stored(u"DejaVu Sans"), u"Helvetica") << "a pair of an unedited row stays as stored";
  EXPECT_EQ(Stored(u"DejaVu Serif"), u"CG Times");
  EXPECT_EQ(Stored(u"DejaVu Sans Mono"), u"(none)");
}

TEST_F(DeviceDialogTest, DefaultsBringBackTheModelsTable) {
  // Starts from a table that differs from the model's, so that Defaults has something to undo and
  // an unchanged table would be noticed.
  StoreTable({u"DejaVu Sans", u"Univers"});
  std::u16string before, after;
  EXPECT_EQ(Run(kFontSubstitutionDialog,
                [&](HWND dialog) {
                  HWND list = GetDlgItem(dialog, FONT_SUB_ID_LIST);
                  before = ListEntry(list, RowOf(list, u"DejaVu Sans"));
                  Press(dialog, FONT_SUB_ID_DEFAULTS);
                  // Read right after the button, before OK: Defaults has to refresh the rows and
                  // not just the table behind them.
                  after = ListEntry(list, RowOf(list, u"DejaVu Sans"));
                  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, FONT_SUB_ID_DEFAULTS));
                  Press(dialog, FONT_SUB_ID_OK);
                }),
            IDOK);
  EXPECT_EQ(before, u"DejaVu Sans\tUnivers");
  EXPECT_EQ(after, std::u16string(u"DejaVu Sans\t") + kSoftFont);
  // The expected bytes come from the model itself, so the test does not depend on which pairs the
  // sample model lists.
  LPWSTR defaults = ReadFontSubDefaults(main_->ui->model);
  ASSERT_TRUE(defaults);
  const DWORD size = MultiStringSize(defaults, 1 << 20);
  const std::vector<BYTE> expected(reinterpret_cast<BYTE*>(defaults), reinterpret_cast<BYTE*>(defaults) + size);
  GlobalFree(defaults);
  EXPECT_EQ(StoredTable(), expected) << "the model's default table stored";
}

TEST_F(DeviceDialogTest, CancelAndEscapeStoreNothing) {
  // The stored bytes are taken after this setup, and both ways of leaving the dialog are compared
  // with them.
  StoreTable({u"DejaVu Sans", u"Univers"});
  const std::vector<BYTE> stored = StoredTable();
  // The two ways run through different code. The button arrives with its own id at its item
  // handler, while Windows turns Escape into IDCANCEL, which DeviceDialogCommand catches before
  // the framework's handler.
  for (const bool escape : {false, true}) {
    EXPECT_EQ(Run(kFontSubstitutionDialog,
                  [&](HWND dialog) {
                    HWND list = GetDlgItem(dialog, FONT_SUB_ID_LIST);
                    // Both the double click and Defaults alter the table in memory, so there is
                    // something for Cancel to discard.
                    DoubleClickListRow(list, RowOf(list, u"DejaVu Sans"));
                    Press(dialog, FONT_SUB_ID_DEFAULTS);
                    if (escape) {
                      // The key goes to the window with the focus, so the focus has to be inside
                      // the dialog for Escape to reach it.
                      SetFocus(list);
                      kp::press_key(VK_ESCAPE);
                      kp::pump_until_idle();
                    } else {
                      Press(dialog, FONT_SUB_ID_CANCEL);
                    }
                  }),
              IDCANCEL)
        << (escape ? "Escape" : "Cancel");
    EXPECT_EQ(StoredTable(), stored) << (escape ? "Escape" : "Cancel");
    // Checked on the UI session because it outlives the dialog; a list left there would hold the
    // data of a closed window.
    EXPECT_EQ(main_->ui->fontList, nullptr) << "the dialog's data is freed";
  }
}

TEST_F(DeviceDialogTest, WithoutPermissionNothingChangesAndNothingIsWritten) {
  StoreTable({u"DejaVu Sans", u"Univers"});
  const std::vector<BYTE> stored = StoredTable();
  // Set before Run, because the dialog decides while it initialises whether the combo and the
  // Defaults button are enabled.
  main_->ui->mayChange = 0;
  std::u16string row;
  // Both start as true, so the checks below also fail if the steps did not get as far as reading
  // them.
  bool comboEnabled = true, defaultsEnabled = true;
  EXPECT_EQ(Run(kFontSubstitutionDialog,
                [&](HWND dialog) {
                  HWND list = GetDlgItem(dialog, FONT_SUB_ID_LIST);
                  ClickListRow(list, RowOf(list, u"DejaVu Sans"));
                  comboEnabled = IsWindowEnabled(GetDlgItem(dialog, FONT_SUB_ID_COMBO));
                  defaultsEnabled = IsWindowEnabled(GetDlgItem(dialog, FONT_SUB_ID_DEFAULTS));
                  DoubleClickListRow(list, RowOf(list, u"DejaVu Sans"));
                  // A disabled button's command, as a keyboard accelerator could send it.
                  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(FONT_SUB_ID_DEFAULTS, BN_CLICKED),
                               reinterpret_cast<LPARAM>(GetDlgItem(dialog, FONT_SUB_ID_DEFAULTS)));
                  // Read after the double click and the Defaults command, either of which would
                  // have changed the text of this row if it had been let through.
                  row = ListEntry(list, RowOf(list, u"DejaVu Sans"));
                  Press(dialog, FONT_SUB_ID_OK);
                }),
            IDOK);
  EXPECT_FALSE(comboEnabled);
  EXPECT_FALSE(defaultsEnabled);
  EXPECT_EQ(row, u"DejaVu Sans\tUnivers") << "double click and Defaults change nothing";
  // OK answers IDOK here without having written anything, so the unchanged bytes are what tells
  // the two apart.
  EXPECT_EQ(StoredTable(), stored);
  EXPECT_TRUE(kp::message_box_history().empty());
}

// Permission is checked in two places. The sheet's mayChange is still set, so the row can be
// edited and OK tries to store; opening the printer with full access is what fails.
TEST_F(DeviceDialogTest, APrinterThatCannotBeWrittenIsReported) {
  const std::vector<BYTE> stored = StoredTable();
  // The sheet allows changes, but this user cannot open the printer with
  // full access.
  kp::set_administrator(false);
  bool open = false;
  EXPECT_EQ(Run(kFontSubstitutionDialog,
                [&](HWND dialog) {
                  HWND list = GetDlgItem(dialog, FONT_SUB_ID_LIST);
                  ClickListRow(list, RowOf(list, u"DejaVu Sans"));
                  ChooseComboEntry(dialog, GetDlgItem(dialog, FONT_SUB_ID_COMBO), u"Univers");
                  Press(dialog, FONT_SUB_ID_OK);
                  // Read between OK and Cancel: a failed store must leave the dialog open, and
                  // Cancel then ends it with IDCANCEL.
                  open = IsWindow(dialog);
                  Press(dialog, FONT_SUB_ID_CANCEL);
                }),
            IDCANCEL);
  EXPECT_TRUE(open) << "the dialog stays open after the message";
  const auto boxes = kp::message_box_history();
  // Exactly one message: OK reports the failure once, and the Cancel after it adds none.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"could not be stored"), std::u16string::npos);
  EXPECT_EQ(boxes[0].caption, u"Printer Settings");
  EXPECT_EQ(StoredTable(), stored);
}

// ---- user paper sizes --------------------------------------------------------------------

TEST(UserPaperLengths, ParseAndFormat) {
  // Millimetres are counted in tenths, so "150.5" is 1505 and a second decimal has no place.
  // Inches are counted in hundredths, so "8.5" is filled up to 850 and a third decimal is refused.
  // Digits may be missing on one side of the point, as in ".5" and "150.". The long row of nines
  // does not fit a LONG and gives -1 like the malformed texts.
  const struct {
    const char16_t* text;
    WORD unit;
    LONG expected;
  } cases[] = {
      {u"150", DISPLAYED_UNIT_MM, 1500},     {u"150.5", DISPLAYED_UNIT_MM, 1505},
      {u"150.55", DISPLAYED_UNIT_MM, -1},    {u".5", DISPLAYED_UNIT_MM, 5},
      {u"150.", DISPLAYED_UNIT_MM, 1500},    {u"1.2.3", DISPLAYED_UNIT_MM, -1},
      {u"-10", DISPLAYED_UNIT_MM, -1},       {u"15 0", DISPLAYED_UNIT_MM, -1},
      {u"8.5", DISPLAYED_UNIT_INCH, 850},    {u"8.50", DISPLAYED_UNIT_INCH, 850},
      {u"8.505", DISPLAYED_UNIT_INCH, -1},   {u"11", DISPLAYED_UNIT_INCH, 1100},
      {u"99999999999999", DISPLAYED_UNIT_MM, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseTenths(c.text, c.unit), c.expected) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  WCHAR text[16];
  ASSERT_TRUE(FormatTenths(1505, text, 16, DISPLAYED_UNIT_MM));
  EXPECT_EQ(std::u16string(text), u"150.5");
  ASSERT_TRUE(FormatTenths(850, text, 16, DISPLAYED_UNIT_INCH));
  EXPECT_EQ(std::u16string(text), u"8.50");
  // "150.5" needs six characters with its terminator, and the call announces room for three.
  EXPECT_FALSE(FormatTenths(1505, text, 3, DISPLAYED_UNIT_MM)) << "bounded by the buffer";
}

// Adds readers for the three places where a slot's size can be found: the printer data, the
// spooler's forms and the settings of the last sheet session.
class UserPaperTest : public DeviceDialogTest {
 protected:
  // Reads the stored data anew on each call, so the value is the one in the printer and not one
  // the dialog still holds.
  WORD PrinterDataSize(HANDLE printer, WORD id) {
    StoredPrinterData stored = ReadStoredPrinterData(printer);
    LONG value = -1;
    EXPECT_TRUE(ReadSettingLong(stored.settings.data(), stored.block.data(), id, &value));
    return WORD(value);
  }
  std::u16string PrinterDataName(HANDLE printer, WORD slot) {
    return ReadStoredPrinterData(printer).Text(WORD(USER_PAPER_NAME_SETTING(slot)));
  }
  // Forms count thousandths of a millimetre while the settings count tenths, so a width of 150.5
  // mm is 150500 here and 1505 in the settings. A form that cannot be read gives -1 for both
  // sides, which no test expects.
  SIZE FormSize(WORD slot) {
    WCHAR name[USER_DEFINED_NAME_CHARS] = {};
    MakeUserDefinedName(slot, name);
    // GetFormW places the form's name in the same buffer behind the structure, hence a size well
    // above that of FORM_INFO_1W.
    BYTE buffer[1024] = {};
    DWORD needed = 0;
    if (!GetFormW(printer_, name, 1, buffer, sizeof buffer, &needed)) return SIZE{-1, -1};
    return reinterpret_cast<FORM_INFO_1W*>(buffer)->Size;
  }
  // The settings of the sheet session made by the last Run. OK must update them along with the
  // printer, and Cancel must leave them alone; -1 means that the setting was not found.
  LONG Working(WORD id) {
    LONG value = -1;
    ReadSettingLong(sub_->working->settings, sub_->working->printerData, id, &value);
    return value;
  }
};

TEST_F(UserPaperTest, TypedSizesAndANameAreStoredByOk) {
  std::u16string firstRow, editedRow, widthRange;
  const INT_PTR answer = Run(kUserPaperDialog, [&](HWND dialog) {
    HWND list = GetDlgItem(dialog, USER_PAPER_ID_LIST);
    // One row for each of the twenty user paper slots.
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 20);
    firstRow = ListEntry(list, 0);
    widthRange = ControlText(dialog, USER_PAPER_ID_WIDTH_RANGE);
    EXPECT_EQ(ControlText(dialog, USER_PAPER_ID_WIDTH), u"210.0");
    EXPECT_EQ(ControlText(dialog, USER_PAPER_ID_HEIGHT), u"297.0");
    EXPECT_EQ(IsDlgButtonChecked(dialog, USER_PAPER_ID_MM), BST_CHECKED) << "a metric session";
    ScreenshotIfAsked(dialog, "user-paper.png");
    // Rows and slots count from 0, the paper names from 1, so row 2 is "User Paper 3" and its
    // settings are those of slot 2.
    ClickListRow(list, 2);
    TypeInto(dialog, USER_PAPER_ID_WIDTH, u"150.5");
    TypeInto(dialog, USER_PAPER_ID_HEIGHT, u"200");  // the width's focus loss validates it
    // The slot is named (its default name): the name edit is open.
    EXPECT_EQ(IsDlgButtonChecked(dialog, USER_PAPER_ID_NAME_CHECK), BST_CHECKED);
    TypeInto(dialog, USER_PAPER_ID_NAME, u"Half Letter");
    // Read directly after the typing, before OK is pressed, so the row has to follow the edits
    // without waiting for the store.
    editedRow = ListEntry(list, 2);
    ScreenshotIfAsked(dialog, "user-paper-edited.png");
    Press(dialog, USER_PAPER_ID_OK);
  });
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(firstRow, u"User Paper 1\t210 x 297 mm\tUser Paper 1") << "form name, size, display name";
  EXPECT_EQ(widthRange, u"&Width (90.0 - 297.0 mm):");
  // The row shows whole millimetres and cuts the rest: 150.5 appears as 150, although 1505 tenths
  // are stored.
  EXPECT_EQ(editedRow, u"User Paper 3\t150 x 200 mm\tHalf Letter");
  EXPECT_EQ(FormSize(2).cx, 150500);
  EXPECT_EQ(FormSize(2).cy, 200000);
  // Slot 0 was selected when the dialog opened, so this also shows that selecting another row did
  // not carry the typed size over to it.
  EXPECT_EQ(FormSize(0).cx, 210000) << "the other slots keep their size";
  EXPECT_EQ(PrinterDataSize(printer_, USER_PAPER_WIDTH_SETTING(2)), 1505);
  EXPECT_EQ(PrinterDataSize(printer_, USER_PAPER_LENGTH_SETTING(2)), 2000);
  EXPECT_EQ(PrinterDataName(printer_, 2), u"Half Letter");
  // The printer and the open sheet hold separate copies of the size, and OK has to bring both up
  // to date.
  EXPECT_EQ(Working(USER_PAPER_WIDTH_SETTING(2)), 1505) << "the sheet's settings get them too";
  EXPECT_TRUE(kp::message_box_history().empty());
}

TEST_F(UserPaperTest, TypedLengthsAreCheckedWhenTheEditLosesTheFocus) {
  // Each case runs in a dialog of its own that ends with Cancel, so the cases do not build on one
  // another.
  struct Case {
    const char* what;
    bool inches;
    std::vector<std::pair<int, std::u16string>> typed;  // edit, text, in order
    std::u16string warning;                              // part of the one message expected, or empty
    std::u16string width, height;                        // the edits afterwards
    std::u16string row;                                  // slot 1's row afterwards
  };
  // A refused text gives way to the last accepted value. In the fourth case 150 and 200 are
  // accepted in turn, then 250 lies within the width's range but above the height of 200, so the
  // width returns to 150.0 and not to the initial 210.0. In inches 8.5 is 215.9 mm, which the row
  // shows as 215, and the untouched height of 297 mm reads 11.69.
  const Case cases[] = {
      {"two decimals in millimetres", false, {{USER_PAPER_ID_WIDTH, u"150.55"}}, u"from 90.0 to 297.0",
       u"210.0", u"297.0", u"User Paper 1\t210 x 297 mm\tUser Paper 1"},
      {"below the minimum", false, {{USER_PAPER_ID_WIDTH, u"50"}}, u"Width: enter a value from 90.0 to 297.0",
       u"210.0", u"297.0", u"User Paper 1\t210 x 297 mm\tUser Paper 1"},
      {"above the maximum height", false, {{USER_PAPER_ID_HEIGHT, u"500"}}, u"Height: enter a value",
       u"210.0", u"297.0", u"User Paper 1\t210 x 297 mm\tUser Paper 1"},
      {"a width above the height",
       false,
       {{USER_PAPER_ID_WIDTH, u"150"}, {USER_PAPER_ID_HEIGHT, u"200"}, {USER_PAPER_ID_WIDTH, u"250"}},
       u"width must not be greater",
       u"150.0",
       u"200.0",
       u"User Paper 1\t150 x 200 mm\tUser Paper 1"},
      {"a height below the width", false, {{USER_PAPER_ID_HEIGHT, u"150"}}, u"height must not be less",
       u"210.0", u"297.0", u"User Paper 1\t210 x 297 mm\tUser Paper 1"},
      {"eight point five inches", true, {{USER_PAPER_ID_WIDTH, u"8.5"}}, u"", u"8.50", u"11.69",
       u"User Paper 1\t215 x 297 mm\tUser Paper 1"},
      {"three decimals in inches", true, {{USER_PAPER_ID_WIDTH, u"8.505"}}, u"from 3.50 to 11.70", u"8.27",
       u"11.69", u"User Paper 1\t210 x 297 mm\tUser Paper 1"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so the number of messages checked below belongs to this case alone.
    kp::reset_message_boxes();
    const SIZE before = FormSize(0);
    std::u16string width, height, row;
    Run(kUserPaperDialog, [&](HWND dialog) {
      // The unit is switched before anything is typed, because the text is read in the unit that
      // is selected at the time.
      if (c.inches) Press(dialog, USER_PAPER_ID_INCH);
      for (const auto& [id, text] : c.typed) TypeInto(dialog, id, text);
      // The focus moves on to the list.
      ClickListRow(GetDlgItem(dialog, USER_PAPER_ID_LIST), 0);
      // Read after the focus has left the edit, since the check and the return to the old value
      // happen at that moment.
      width = ControlText(dialog, USER_PAPER_ID_WIDTH);
      height = ControlText(dialog, USER_PAPER_ID_HEIGHT);
      row = ListEntry(GetDlgItem(dialog, USER_PAPER_ID_LIST), 0);
      Press(dialog, USER_PAPER_ID_CANCEL);
    });
    const auto texts = MessageTexts();
    // An accepted value must raise no message; a refused one must raise exactly one, even though
    // the focus moves several times.
    if (c.warning.empty()) {
      EXPECT_TRUE(texts.empty()) << c.what;
    } else {
      ASSERT_EQ(texts.size(), 1u) << c.what;
      EXPECT_NE(texts[0].find(c.warning), std::u16string::npos) << c.what;
    }
    EXPECT_EQ(width, c.width) << c.what;
    EXPECT_EQ(height, c.height) << c.what;
    EXPECT_EQ(row, c.row) << c.what;
    EXPECT_EQ(FormSize(0).cx, before.cx) << c.what << ": Cancel stores nothing";
    // 2100 tenths are the 210 mm the slot starts with. The sheet's copy must be as untouched as
    // the form.
    EXPECT_EQ(Working(USER_PAPER_WIDTH_SETTING(0)), 2100) << c.what << ": nor in the sheet's settings";
  }
}

// The limit counts ANSI bytes, not characters. Fourteen Latin letters take 14 bytes and fit. In
// code page 932 these characters take two bytes each, so seven of them also fill the 14 bytes, and
// an eighth would make 16.
TEST_F(UserPaperTest, NamesAreCheckedByTheirAnsiBytes) {
  struct Case {
    const char* what;
    unsigned codePage;
    std::u16string typed, stored;
  } const cases[] = {
      {"fourteen bytes", 1252, u"ABCDEFGHIJKLMN", u"ABCDEFGHIJKLMN"},
      {"seven double-byte characters", 932, u"用紙名前用紙名", u"用紙名前用紙名"},
      // The eighth character makes sixteen bytes: the edit goes back to the stored name.
      {"eight double-byte characters", 932, u"用紙名前用紙名前", u"用紙名前用紙名"},
  };
  // The cases share one printer and their order matters: the third expects the edit to return to
  // the stored name, which is the one the second case has just stored.
  for (const Case& c : cases) {
    kp::set_ansi_code_page(c.codePage);
    std::u16string shown;
    Run(kUserPaperDialog, [&](HWND dialog) {
      TypeInto(dialog, USER_PAPER_ID_NAME, c.typed);
      // Read before OK, so this is the edit's own answer to the typed text and not the result of
      // storing it.
      shown = ControlText(dialog, USER_PAPER_ID_NAME);
      Press(dialog, USER_PAPER_ID_OK);
    });
    // Put back before the checks, so that a failing expectation cannot leave the next case with
    // the wrong code page.
    kp::set_ansi_code_page(1252);
    EXPECT_EQ(shown, c.stored) << c.what;
    EXPECT_EQ(PrinterDataName(printer_, 0), c.stored) << c.what;
  }
}

TEST_F(UserPaperTest, WithoutAdministratorRightsNothingCanBeChanged) {
  // Unlike the font dialog's test, mayChange is left alone here: the user's rights by themselves
  // must be enough to close the edits.
  kp::set_administrator(false);
  bool widthEnabled = true, nameEnabled = true;
  // Starts as unchecked, so the later comparison with BST_CHECKED cannot pass unless the steps
  // have read the button.
  UINT checkAfterClick = 0;
  EXPECT_EQ(Run(kUserPaperDialog,
                [&](HWND dialog) {
                  widthEnabled = IsWindowEnabled(GetDlgItem(dialog, USER_PAPER_ID_WIDTH));
                  nameEnabled = IsWindowEnabled(GetDlgItem(dialog, USER_PAPER_ID_NAME));
                  // The click tries to switch the slot's name off; without the rights the check
                  // mark has to remain.
                  Press(dialog, USER_PAPER_ID_NAME_CHECK);
                  checkAfterClick = IsDlgButtonChecked(dialog, USER_PAPER_ID_NAME_CHECK);
                  Press(dialog, USER_PAPER_ID_OK);
                }),
            IDOK);
  EXPECT_FALSE(widthEnabled);
  EXPECT_FALSE(nameEnabled);
  EXPECT_EQ(checkAfterClick, BST_CHECKED) << "the name stays";
  EXPECT_EQ(PrinterDataName(printer_, 0), u"User Paper 1");
  EXPECT_TRUE(kp::message_box_history().empty()) << "nothing to store, nothing failed";
}

TEST_F(UserPaperTest, DefaultsResetSizesAndNames) {
  // A first run stores a size and a name.
  Run(kUserPaperDialog, [&](HWND dialog) {
    // 250 is not below the width of 210, so the height is accepted and there is a changed size for
    // Defaults to reset.
    TypeInto(dialog, USER_PAPER_ID_HEIGHT, u"250");
    TypeInto(dialog, USER_PAPER_ID_NAME, u"Short");
    Press(dialog, USER_PAPER_ID_OK);
  });
  // Makes sure that the first run really stored its size. Otherwise the checks after Defaults
  // would pass on values that were never changed.
  ASSERT_EQ(FormSize(0).cy, 250000);
  std::u16string row;
  Run(kUserPaperDialog, [&](HWND dialog) {
    Press(dialog, USER_PAPER_ID_DEFAULTS);
    // The row must show the reset values as soon as the button is pressed, before OK stores them.
    row = ListEntry(GetDlgItem(dialog, USER_PAPER_ID_LIST), 0);
    Press(dialog, USER_PAPER_ID_OK);
  });
  EXPECT_EQ(row, u"User Paper 1\t210 x 297 mm\tUser Paper 1");
  // 297 mm in the forms' thousandths of a millimetre.
  EXPECT_EQ(FormSize(0).cy, 297000);
  EXPECT_EQ(PrinterDataName(printer_, 0), u"User Paper 1");
}

TEST_F(UserPaperTest, SteppingTheWidthStopsAtTheHeight) {
  std::vector<std::u16string> widths;
  Run(kUserPaperDialog, [&](HWND dialog) {
    TypeInto(dialog, USER_PAPER_ID_HEIGHT, u"250");
    // A tenth of a millimetre below the height, which is one step of the arrows: the first click
    // reaches 250.0 exactly, and the second would give 250.1.
    TypeInto(dialog, USER_PAPER_ID_WIDTH, u"249.9");
    HWND spin = GetDlgItem(dialog, USER_PAPER_ID_WIDTH_SPIN);
    RECT box{};
    GetClientRect(spin, &box);
    // The arrows lie one above the other in one control, so a quarter of its height hits the upper
    // one and three quarters the lower one.
    const POINT up{box.right / 2, box.bottom / 4}, down{box.right / 2, box.bottom * 3 / 4};
    // The up arrow twice: the second step would pass the height.
    for (int k = 0; k < 2; ++k) {
      kp::click_at(spin, up);
      kp::pump_until_idle();
      widths.push_back(ControlText(dialog, USER_PAPER_ID_WIDTH));
    }
    // Steps down after the refusal, which shows that the refused 250.1 was not kept: from it the
    // step would end at 250.0.
    kp::click_at(spin, down);
    kp::pump_until_idle();
    widths.push_back(ControlText(dialog, USER_PAPER_ID_WIDTH));
    Press(dialog, USER_PAPER_ID_CANCEL);
  });
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_EQ(widths[0], u"250.0");
  EXPECT_EQ(widths[1], u"250.0") << "a width above the height is refused";
  EXPECT_EQ(widths[2], u"249.9");
  const auto texts = MessageTexts();
  // One message for three clicks, since a width equal to the height is allowed and just the second
  // click goes past it.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(u"width must not be greater"), std::u16string::npos);
}

// The size stored by the dialog is what the driver offers for the slot's
// paper and the page size of a printer DC on that paper.
TEST_F(UserPaperTest, AStoredSizeIsOfferedAndPrinted) {
  ASSERT_EQ(Run(kUserPaperDialog,
                [&](HWND dialog) {
                  TypeInto(dialog, USER_PAPER_ID_WIDTH, u"150.5");
                  TypeInto(dialog, USER_PAPER_ID_HEIGHT, u"200");
                  Press(dialog, USER_PAPER_ID_OK);
                }),
            IDOK);
  const std::u16string name(kPrinter);
  // Without an output buffer the call returns the number of papers, which sizes the three arrays
  // below.
  const int count = DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
  ASSERT_GT(count, 0);
  std::vector<WORD> papers(static_cast<size_t>(count));
  std::vector<POINT> sizes(static_cast<size_t>(count));
  // DC_PAPERNAMES writes names in fixed fields of 64 characters, so paper i begins at i * 64.
  std::vector<WCHAR> names(static_cast<size_t>(count) * 64);
  DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(papers.data()), nullptr);
  // The three lists are parallel: one index gives a paper's code, its size in tenths of a
  // millimetre and its name.
  DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERSIZE, reinterpret_cast<LPWSTR>(sizes.data()), nullptr);
  DeviceCapabilitiesW(name.c_str(), nullptr, DC_PAPERNAMES, names.data(), nullptr);
  int offered = -1;
  // "User Paper 1" is also the beginning of "User Paper 10" to "User Paper 19". A name therefore
  // counts if it ends after its 12 characters or goes on with something other than a digit.
  for (int i = 0; i < count; ++i) {
    const std::u16string paper(names.data() + i * 64, std::char_traits<char16_t>::length(names.data() + i * 64));
    if (paper.rfind(u"User Paper 1", 0) == 0 && paper.rfind(u"User Paper 1", 0) == 0 &&
        (paper.size() == 12 || paper[12] < u'0' || paper[12] > u'9'))
      offered = i;
  }
  // Stops the test here if the paper was not found, because -1 must not be used as an index below.
  ASSERT_GE(offered, 0) << "the first user paper is offered";
  EXPECT_EQ(sizes[size_t(offered)].x, 1505);
  EXPECT_EQ(sizes[size_t(offered)].y, 2000);

  std::vector<BYTE> settings = DefaultDevmode(printer_);
  // The paper as an application picks it: the offered code and its form.
  Dm(settings)->dmPaperSize = SHORT(papers[size_t(offered)]);
  lstrcpynW(Dm(settings)->dmFormName, u"User Paper 1", CCHFORMNAME);
  // A driver takes notice of the members whose bits are set in dmFields, so the two assignments
  // above need these flags to count.
  Dm(settings)->dmFields |= DM_PAPERSIZE | DM_FORMNAME;
  // The output size follows the paper (setting 262, option 267).
  ASSERT_EQ(SetSettingAs(Dm(settings), nullptr, 262, SETTING_TYPE_WORD, 267), 0);
  HDC dc = CreateDCW(nullptr, name.c_str(), nullptr, Dm(settings));
  ASSERT_TRUE(dc) << GetLastError();
  // 150.5 x 200 mm at 600 dots per inch.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 3555);
  // 200 / 25.4 * 600 is 4724.4 and 150.5 / 25.4 * 600 is 3555.1; the device reports both as whole
  // dots.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 4724);
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Half sheet";
  ASSERT_GT(StartDocW(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  // Gives the page some content, so the job holds more than an empty sheet.
  EXPECT_TRUE(Rectangle(dc, 100, 100, 400, 300));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  // Read after EndDoc and after the DC is gone, when the job has been finished.
  const std::vector<uint8_t> job = ReadFileBytes(kemaro::sample::PortFile());
  const kemaro::pxl::DecodeResult decoded = kemaro::pxl::DecodeJob(job);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  int pages = 0;
  // Adds 1 for each decoded line that contains the operator. The spaces around the name keep
  // longer names that merely contain it from being counted.
  for (const std::string& line : decoded.lines) pages += line.find(" BeginPage ") != std::string::npos;
  EXPECT_EQ(pages, 1);
}

TEST_F(UserPaperTest, APrinterThatCannotBeOpenedIsReported) {
  bool open = false;
  EXPECT_EQ(Run(kUserPaperDialog,
                [&](HWND dialog) {
                  // Changes a size first, so that OK has something to store and must open the
                  // printer for it.
                  TypeInto(dialog, USER_PAPER_ID_WIDTH, u"150");
                  // The printer goes away while the dialog is open.
                  HANDLE admin = Open(PRINTER_ALL_ACCESS);
                  // If the deletion fails, the assertion leaves the steps at once and the dialog
                  // is cancelled for them.
                  ASSERT_TRUE(DeletePrinter(admin)) << GetLastError();
                  Press(dialog, USER_PAPER_ID_OK);
                  // Visibility is read before Cancel, since a dialog that had ended with OK would
                  // no longer be visible.
                  open = IsWindowVisible(dialog) != FALSE;
                  Press(dialog, USER_PAPER_ID_CANCEL);
                }),
            IDCANCEL);
  EXPECT_TRUE(open) << "the dialog stays open after the message";
  const auto texts = MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(u"user paper sizes could not be stored"), std::u16string::npos);
  // 2100 tenths are the size the session was opened with. The typed 150 mm must not reach the
  // sheet when the printer could not take it.
  EXPECT_EQ(Working(USER_PAPER_WIDTH_SETTING(0)), 2100) << "Cancel leaves the sheet's settings as they came";
}

TEST_F(UserPaperTest, AUsSessionStartsInInchesAndTheListFollowsTheSession) {
  // Set before Run, because the dialog takes its starting unit from the session when it opens.
  main_->ui->measurementSystem = 1;
  std::u16string width, row, range, widthInMm, rowInMm;
  UINT inchRadio = 0;
  Run(kUserPaperDialog, [&](HWND dialog) {
    inchRadio = IsDlgButtonChecked(dialog, USER_PAPER_ID_INCH);
    width = ControlText(dialog, USER_PAPER_ID_WIDTH);
    range = ControlText(dialog, USER_PAPER_ID_WIDTH_RANGE);
    row = ListEntry(GetDlgItem(dialog, USER_PAPER_ID_LIST), 0);
    ScreenshotIfAsked(dialog, "user-paper-inches.png");
    // Switches the edits to millimetres; the row is read again afterwards to see whether it
    // changed with them.
    Press(dialog, USER_PAPER_ID_MM);
    widthInMm = ControlText(dialog, USER_PAPER_ID_WIDTH);
    rowInMm = ListEntry(GetDlgItem(dialog, USER_PAPER_ID_LIST), 0);
    Press(dialog, USER_PAPER_ID_CANCEL);
  });
  EXPECT_EQ(inchRadio, BST_CHECKED);
  // 210 mm are 8.267 inches, which the edit rounds to two decimals.
  EXPECT_EQ(width, u"8.27");
  // The sample model rounds inch sizes to tenths (capability bit 35).
  EXPECT_EQ(range, u"&Width (3.50 - 11.70 inch):");
  // The row cuts to one decimal and does not round: 8.267 becomes 8.2 and 11.69 becomes 11.6. This
  // is why it differs from the 8.27 in the edit.
  EXPECT_EQ(row, u"User Paper 1\t 8.2 x 11.6 in\tUser Paper 1");
  EXPECT_EQ(widthInMm, u"210.0");
  EXPECT_EQ(rowInMm, row) << "the list keeps the session's unit";
}

}  // namespace
