// The stamp page of the sample printer's printing preferences, opened
// through the spooler and driven by the test driver as a person would: the
// document's stamp reconciled with the user's stamp store when the page
// opens, a stamp chosen in the list and printed, a user stamp deleted, and
// the stamp preview looked at.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/commctrl.h>
#include <win/commdlg.h>
#include <win/controls.h>
#include <win/gdi-print.h>
#include <win/gdi-draw.h>
#include <win/ui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <pxl-decoder.h>

#include <kemaro/comdlg-responder.h>

#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/record-store.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/drvcore/stamp-store.h"
#include "kemaro/ui/ui-session.h"
#include "page-test-support.h"
#include "ui-test-support.h"

namespace fs = std::filesystem;
namespace kp = kemaro::platform;
using namespace ui_testing;
using namespace page_testing;

namespace {

// The preview tests take a pixel for red when its red exceeds both green and blue by more than 60.
// This colour exceeds them by 220, so a blended edge pixel on white still counts once the stamp
// covers a little over a quarter of it (220 x 0.28 is about 62).
constexpr COLORREF kStampRed = RGB(220, 0, 0);

// Compares whole entries. A row with tab-separated columns is therefore found only by its full
// text, tabs included.
bool Contains(const std::vector<std::u16string>& items, const std::u16string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// A click on the list's row that shows `text`.
void ClickRow(HWND list, const std::u16string& text) {
  // The first row whose text equals `text` is clicked and the search ends there. When no row
  // matches, the failure is recorded without stopping the test, and nothing has been clicked.
  const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    if (ListEntry(list, i) != text) continue;
    // Scrolls the row into view first. The rectangle of a row scrolled out of sight lies outside
    // the list's visible area, and a click at its centre would miss the list.
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(i), 0);
    RECT row{};
    // The rectangle is in the list's client coordinates, the ones click_at is given. A failed
    // ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&row)), LB_ERR);
    ASSERT_TRUE(kp::click_at(list, POINT{(row.left + row.right) / 2, (row.top + row.bottom) / 2}));
    // The page has to handle the new selection before the caller reads the working settings or
    // clicks something else.
    kp::pump_until_idle();
    return;
  }
  ADD_FAILURE() << "no row " << std::string(text.begin(), text.end());
}

// Reads the settings the open page or dialog is working on, not the buffer the sheet gives back at
// OK. "(none)" stands for missing buffers or a null text and stays distinct from an empty string,
// which the tests expect once a stamp has been taken off.
std::u16string WorkingText(HWND page, WORD id) {
  LPBYTE settings = nullptr, printerData = nullptr;
  if (!GetWindowSettingsBuffers(page, &settings, &printerData)) return u"(none)";
  auto text = reinterpret_cast<LPCWSTR>(
      GetSettingAs(reinterpret_cast<PDEVMODEW>(settings), printerData, id, SETTING_TYPE_TEXT));
  // The text is copied at once because the pointer leads to text the driver holds, while the tests
  // compare the result after the window has closed.
  return text ? std::u16string(text) : u"(none)";
}

// A stamp as the document's settings carry it.
struct DocumentStamp {
  std::u16string name;
  std::u16string text;
  // The defaults let {name, text} alone describe a red stamp that is placed once.
  COLORREF color = kStampRed;
  // Written to the record's flag1288: 0 places the stamp once, 1 repeats it over the page.
  DWORD repeat = 0;
};

// Fixture for the tests that drive the sheet. A test prepares the user's store, opens the sheet
// through OnStampPage or OnAnnotationDialog with a callback that works on the open window, and
// then checks the returned settings, the store or the printed job. Windows exist only while the
// callback runs, so whatever is to be checked later has to be copied out of it.
class StampPageTest : public SamplePrinterTest {
 protected:
  // The model was opened from a printer handle that Open() gave, so it is closed before the base
  // fixture is torn down.
  void TearDown() override {
    if (model_) ModelClose(model_);
    SamplePrinterTest::TearDown();
  }
  // The printer's model, for the stamp store.
  ModelHandle* Model() {
    // Opened on first use and then shared by the store calls of the test. A failed open is
    // reported but still returns null, because EXPECT does not stop the test.
    if (!model_) model_ = ModelOpen(Open());
    EXPECT_NE(model_, nullptr);
    return model_;
  }
  // A stamp of the user's store: red, 48 points of DejaVu Sans, bold, in
  // the middle of the page or repeated over it.
  void StoreUserStamp(const DocumentStamp& stamp) {
    HANDLE printer = Open();
    StampRecord record{};
    // Starts from the record LoadStamp gives for a null name, so that the fields not set below
    // hold loaded values instead of zeros.
    ASSERT_EQ(LoadStamp(printer, nullptr, &record, TRUE, Model()), STAMP_OK);
    // std::copy writes no terminator, so the old characters must go first: "Mine" copied over a
    // loaded "SAMPLE" would otherwise read "MineLE". Nothing here checks lengths; the name and
    // text must be shorter than the record's arrays.
    std::fill(std::begin(record.name), std::end(record.name), 0);
    std::fill(std::begin(record.text), std::end(record.text), 0);
    std::copy(stamp.name.begin(), stamp.name.end(), record.name);
    std::copy(stamp.text.begin(), stamp.text.end(), record.text);
    record.color = stamp.color;
    record.colorChoice = 8;
    record.flag1288 = stamp.repeat;
    record.flag1287 = 0;
    // The middle of the page. For comparison, a stamp placed at the top left in the dialog is
    // stored as 0x0101.
    record.position = 0x202;
    record.frame = 0;
    record.font = LOGFONTW{};
    // A stamp record keeps the size in points as a positive number, unlike the negative pixel
    // height that StyleFont passes to GDI.
    record.font.lfHeight = 48;
    record.font.lfWeight = FW_BOLD;
    const std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), record.font.lfFaceName);
    // Saving under a name already in the user's store replaces that stamp. The tests rely on this
    // when they store "Mine" again with another text.
    ASSERT_EQ(SaveStamp(printer, &record, Model()), STAMP_OK);
  }
  void StoreUserStamp(const std::u16string& name, const std::u16string& text) { StoreUserStamp({name, text}); }

  // A document whose settings carry the stamp: chosen on the page of a
  // first sheet, whose settings come back.
  std::vector<BYTE> DocumentWithStamp(const std::u16string& name, const std::u16string& text) {
    // The stamp stays in the user's store after this returns. A test that wants the document and
    // the store to disagree must delete or overwrite it afterwards.
    StoreUserStamp(name, text);
    std::vector<BYTE> out;
    EXPECT_EQ(OnStampPage(out, [&](HWND, HWND page) { ClickRow(GetDlgItem(page, 1361), name); }), IDOK);
    // Setting 297 carries the stamp's name, so this shows that the click on the list reached the
    // settings the sheet gave back.
    EXPECT_EQ(TextSetting(out, 297), name);
    return out;
  }

  // STAMP_OK means a stamp of the user's store. A built-in stamp gives STAMP_BUILT_IN instead, so
  // comparing with STAMP_OK asks for a user stamp and not merely for a known name.
  WORD Find(const std::u16string& name) { return FindStamp(Open(), name.c_str(), Model()); }

  // "(none)" tells a stamp that cannot be loaded from one whose text is empty.
  std::u16string StoredText(const std::u16string& name) {
    StampRecord record{};
    if (LoadStamp(Open(), name.c_str(), &record, FALSE, Model()) != STAMP_OK) return u"(none)";
    return record.text;
  }

  // Opens the printing preferences, shows the stamp page and runs `step`
  // on it; then `button` of the sheet. The sheet's answer.
  LONG OnStampPage(std::vector<BYTE>& out, const std::function<void(HWND sheet, HWND page)>& step,
                   std::vector<BYTE>* in = nullptr) {
    // The handler has to be registered before DocumentPropertiesW is called. That call is modal
    // and returns only when the sheet closes, so the handler runs inside the sheet's own message
    // loop and must close it.
    kp::on_modal_idle(kPreferencesTitle, [&](HWND sheet) {
      HWND page = ShowPage(sheet, u"Stamp");
      ASSERT_TRUE(page) << "a tab Stamp";
      ASSERT_TRUE(GetDlgItem(page, 1361)) << "the stamp page";
      step(sheet, page);
      // The sheet is left with IDOK whatever the step did. An ASSERT that fails inside `step`
      // returns from `step` alone, so this click still ends the modal loop.
      ASSERT_TRUE(kp::click(GetDlgItem(sheet, IDOK)));
    });
    HANDLE printer = Open();
    std::u16string name(kPrinter);
    // This wipes `out` before the input is read, so `in` must be a different vector. Tests that
    // reopen a sheet with its own result therefore pass a second buffer for the output.
    out.assign(1532, 0);
    // Without an input buffer DM_IN_BUFFER is left out, and the sheet starts from the printer's
    // current settings instead of a document's.
    return DocumentPropertiesW(nullptr, printer, name.data(), Dm(out), in ? Dm(*in) : nullptr,
                               DM_IN_PROMPT | DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0));
  }

  // The stamp page's Annotation... button (1091), `step` on the annotation
  // dialog it opens (step closes the dialog); then OK of the sheet.
  LONG OnAnnotationDialog(std::vector<BYTE>& out, const std::function<void(HWND dialog)>& step,
                          std::vector<BYTE>* in = nullptr) {
    return OnStampPage(out, [&](HWND, HWND page) {
      // Registered while the sheet is already running and before the button is clicked, because
      // the click opens a second modal loop on top of the sheet's.
      kp::on_modal_idle(u"#536", [&](HWND dialog) { step(dialog); });
      ASSERT_TRUE(kp::click(GetDlgItem(page, 1091)));
      // The annotation dialog has to be answered and gone before OnStampPage clicks the sheet's
      // OK.
      kp::pump_until_idle();
    }, in);
  }

  // Prints one page with the sheet's settings; the job as the port got it.
  std::vector<uint8_t> Print(std::vector<BYTE>& settings) {
    std::u16string name(kPrinter);
    HDC dc = CreateDCW(nullptr, name.c_str(), nullptr, Dm(settings));
    EXPECT_TRUE(dc) << GetLastError();
    // The EXPECT above does not stop the test, so a missing device context ends here with an empty
    // job and no page is started on it.
    if (!dc) return {};
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Minutes";
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_GT(StartPage(dc), 0);
    // The page's own content is a rectangle and holds no text. Text operators found in the job
    // therefore come from the stamp, which is what the tests count.
    EXPECT_TRUE(Rectangle(dc, 100, 100, 400, 300));
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    // Read after EndDoc has ended the job, so that the decoder gets all of it.
    std::vector<uint8_t> job = ReadFileBytes(kemaro::sample::PortFile());
    // Kept beside the screenshots, to be rendered and looked at by hand: a
    // file for each job of the test (<test>-1.pxl, <test>-2.pxl ...).
    if (const char* directory = std::getenv("KEMARO_UI_SCREENSHOTS")) {
      std::ofstream(fs::path(directory) / (::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                           ("-" + std::to_string(++jobs_) + ".pxl")),
                    std::ios::binary)
          .write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
    }
    return job;
  }

  ModelHandle* model_ = nullptr;
  int jobs_ = 0;  // the jobs printed so far
};

// The characters of each Text operator of a job.
std::vector<int> TextLengths(const std::vector<uint8_t>& job, std::string* all) {
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(job);
  EXPECT_TRUE(result.ok) << result.error;
  std::vector<int> lengths;
  // The captured number is the element count of the array: "Text TextData=uint16_array[8]" gives
  // 8. Only arrays named as integers of a given width match; a ubyte_array does not.
  static const std::regex text("Text TextData=u?s?int\\d+_array\\[(\\d+)\\]");
  for (const std::string& full : result.lines) {
    *all += full + "\n";
    std::smatch m;
    // Drops what stands before the first space, so that the operator's name can be tested at the
    // start of the line. In a line without a space, find gives npos, npos + 1 wraps to 0 and the
    // whole line is kept. The prefix test then rejects operators that merely contain "Text"
    // further on.
    const std::string line = full.substr(full.find(' ') + 1);
    if (std::regex_search(line, m, text) && line.rfind("Text ", 0) == 0) lengths.push_back(std::stoi(m[1]));
  }
  return lengths;
}

// The document carries "Mine" with the text KEEP OUT while the store has no such stamp or one with
// another text. Opening the page must bring up exactly one box, and afterwards the page and the
// store must agree on the text the answer stands for. The last part leaves both alike and expects
// no box.
TEST_F(StampPageTest, TheDocumentsStampIsReconciledWithTheUsersStoreWhenThePageOpens) {
  struct Case {
    const char* what;
    bool storedBefore;        // a stamp "Mine" with text "STORED" in the store
    std::vector<int> answers; // to the boxes
    std::u16string message;   // the start of the box's text, empty: no box
    std::u16string working;   // the page's stamp text afterwards
    std::u16string stored;    // the store's text of "Mine" afterwards
  } const cases[] = {
      {"a stamp the store does not know is added", false, {}, u"The stamp of this document was not among",
       u"KEEP OUT", u"KEEP OUT"},
      {"a different stamp, OK stores the document's", true, {IDOK}, u"The stamp of this document differs",
       u"KEEP OUT", u"KEEP OUT"},
      {"a different stamp, Cancel takes the stored one", true, {IDCANCEL}, u"The stamp of this document differs",
       u"STORED", u"STORED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> document = DocumentWithStamp(u"Mine", u"KEEP OUT");
    // DocumentWithStamp has just put "Mine" into the store. It is overwritten to make the two
    // differ, or deleted to make the document's stamp unknown.
    if (c.storedBefore)
      StoreUserStamp(u"Mine", u"STORED");
    else
      ASSERT_EQ(DeleteStamp(Open(), u"Mine", Model()), STAMP_OK);
    // Cleared after the document is made, because making it opens the sheet as well. Only the box
    // of the opening below may be in the history.
    kp::reset_message_boxes();
    kp::script_message_box_answers(c.answers);
    std::u16string working;
    std::vector<std::u16string> rows;
    std::vector<BYTE> out;
    // The callback clicks nothing: the reconciling is done by the time the page can be looked at.
    // Text and rows are copied here because the windows are gone when the call returns.
    EXPECT_EQ(OnStampPage(out, [&](HWND, HWND page) {
                working = WorkingText(page, 299);
                rows = ListEntries(GetDlgItem(page, 1361));
              }, &document),
              IDOK);
    const auto boxes = kp::message_box_history();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 is a prefix test, so the rest of the message may change without
    // breaking the test.
    EXPECT_EQ(boxes[0].text.rfind(c.message, 0), 0u) << Narrow(boxes[0].text);
    EXPECT_EQ(boxes[0].caption, u"Printer Settings");
    EXPECT_EQ(working, c.working);
    EXPECT_EQ(StoredText(u"Mine"), c.stored);
    EXPECT_TRUE(Contains(rows, u"Mine")) << "the page lists the stamp";
  }
  // The same stamp as the stored one opens without a word.
  std::vector<BYTE> document = DocumentWithStamp(u"Mine", u"KEEP OUT");
  // DocumentWithStamp left the same stamp in the document and in the store, so this opening has
  // nothing to ask.
  kp::reset_message_boxes();
  std::vector<BYTE> out;
  EXPECT_EQ(OnStampPage(out, [](HWND, HWND) {}, &document), IDOK);
  EXPECT_TRUE(kp::message_box_history().empty());
}

// "Mine" is first put into a document, then removed from the store, and its place and all others
// are filled. The page then meets an unknown stamp it has no room for: it reports that once and
// clears the stamp's name and text.
TEST_F(StampPageTest, WhenTheStampCannotBeStoredItIsTakenOffTheDocument) {
  // The store holds its 32 user stamps (six built-in ones among them).
  std::vector<BYTE> document = DocumentWithStamp(u"Mine", u"KEEP OUT");
  ASSERT_EQ(DeleteStamp(Open(), u"Mine", Model()), STAMP_OK);
  HANDLE printer = Open();
  WORD count = 0;
  ASSERT_EQ(CountUserStamps(printer, &count, Model()), STAMP_OK);
  // Fills the places from the current count up to the limit. The index added to 'A' makes the
  // names differ, so that no filler replaces another: index 6 gives "Filler G", index 7 "Filler
  // H".
  for (int i = count; i < MAX_USER_STAMPS; ++i) StoreUserStamp(u"Filler " + std::u16string(1, u'A' + i), u"X");
  kp::reset_message_boxes();
  // The question marks show whether the callback ran: an untouched variable fails the comparison
  // with the empty string below.
  std::u16string name = u"?", text = u"?";
  std::vector<BYTE> out;
  EXPECT_EQ(OnStampPage(out, [&](HWND, HWND page) {
              name = WorkingText(page, 297);
              text = WorkingText(page, 299);
            }, &document),
            IDOK);
  const auto boxes = kp::message_box_history();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"cannot be stored"), std::u16string::npos) << Narrow(boxes[0].text);
  EXPECT_EQ(name, u"");
  EXPECT_EQ(text, u"");
  EXPECT_NE(Find(u"Mine"), STAMP_OK);
}

// Follows a stamp from the list to the port: the click loads its text into the working settings,
// OK passes its name to the document, and the job carries its characters. Choosing "None"
// afterwards must remove it from both the settings and the job.
TEST_F(StampPageTest, AStampChosenInTheListIsWhatTheJobPrints) {
  StoreUserStamp(u"Mine", u"KEEP OUT");
  std::u16string working;
  std::vector<BYTE> out;
  ASSERT_EQ(OnStampPage(out, [&](HWND sheet, HWND page) {
              ClickRow(GetDlgItem(page, 1361), u"Mine");
              working = WorkingText(page, 299);
              ScreenshotIfAsked(sheet, "stamp-page-chosen.png");
            }),
            IDOK);
  EXPECT_EQ(working, u"KEEP OUT") << "the chosen stamp is loaded from the store";
  EXPECT_EQ(TextSetting(out, 297), u"Mine");
  const std::vector<uint8_t> job = Print(out);
  ASSERT_FALSE(job.empty());
  std::string decoded;
  const std::vector<int> texts = TextLengths(job, &decoded);
  ASSERT_FALSE(texts.empty()) << decoded;
  // "KEEP OUT" is 4 + 1 + 3 characters, the space included. The stamp may be written more than
  // once, for instance in two passes, and each Text operator has to hold the whole text.
  for (int length : texts) EXPECT_EQ(length, 8) << "the stamp's eight characters\n" << decoded;

  // "None" takes the stamp off: nothing is printed over the page.
  ASSERT_EQ(OnStampPage(out, [&](HWND, HWND page) { ClickRow(GetDlgItem(page, 1361), u"None"); }), IDOK);
  EXPECT_EQ(TextSetting(out, 297), u"");
  // TextLengths appends to the string it is given, so the first job's lines would otherwise show
  // up in the second job's failure message.
  decoded.clear();
  // With the stamp off, the rectangle is all that is left on the page and no Text operator may
  // remain.
  EXPECT_TRUE(TextLengths(Print(out), &decoded).empty()) << decoded;
}

// Presses the page's delete button, 1360, on a user stamp and answers the question both ways.
// Cancel must leave the store, the list and the chosen name as they were. OK must remove the stamp
// from all three and put the focus on the list.
TEST_F(StampPageTest, DeleteRemovesOnlyAUserStampAndOnlyWhenConfirmed) {
  struct Case {
    const char* what;
    std::u16string row;
    int answer;
    bool asked;
    bool stays;
  } const cases[] = {
      {"Cancel keeps it", u"Mine", IDCANCEL, true, true},
      {"OK deletes it", u"Mine", IDOK, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stored anew for each case, so that no case depends on what the one before left behind.
    StoreUserStamp(u"Mine", u"KEEP OUT");
    kp::reset_message_boxes();
    kp::script_message_box_answers({c.answer});
    std::vector<std::u16string> rows;
    std::u16string name;
    HWND focus = nullptr, list = nullptr;
    std::vector<BYTE> out;
    ASSERT_EQ(OnStampPage(out, [&](HWND, HWND page) {
                list = GetDlgItem(page, 1361);
                ClickRow(list, c.row);
                ASSERT_TRUE(kp::click(GetDlgItem(page, 1360)));
                kp::pump_until_idle();
                rows = ListEntries(list);
                name = WorkingText(page, 297);
                // Focus, rows and name are read while the page is open. After the sheet has
                // closed, `list` serves only as a value to compare the focus with.
                focus = GetFocus();
              }),
              IDOK);
    const auto boxes = kp::message_box_history();
    ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(boxes[0].text, u"Delete the stamp \"Mine\"?");
    EXPECT_EQ(Find(u"Mine") == STAMP_OK, c.stays);
    EXPECT_EQ(Contains(rows, u"Mine"), c.stays);
    EXPECT_EQ(name, c.stays ? u"Mine" : u"");
    if (!c.stays) EXPECT_EQ(focus, list);
  }
}

TEST_F(StampPageTest, ABuiltInStampIsNeverDeleted) {
  HANDLE printer = Open();
  WCHAR names[512] = {};
  WORD count = 0;
  // The size is passed in bytes, not characters: 512 characters of two bytes make 1024.
  DWORD size = sizeof names;
  ASSERT_EQ(ListBuiltInStampNames(names, &count, &size), STAMP_OK);
  // The conversion stops at the first terminator, so this takes the first name in the buffer.
  const std::u16string builtIn = names;
  ASSERT_FALSE(builtIn.empty());
  std::vector<BYTE> out;
  ASSERT_EQ(OnStampPage(out, [&](HWND, HWND page) {
              ClickRow(GetDlgItem(page, 1361), builtIn);
              ASSERT_TRUE(kp::click(GetDlgItem(page, 1360)));
              kp::pump_until_idle();
            }),
            IDOK);
  EXPECT_TRUE(kp::message_box_history().empty());
  // The distinct result for a built-in stamp shows that it is still found as one, not as a user
  // copy.
  EXPECT_EQ(FindStamp(printer, builtIn.c_str(), Model()), STAMP_BUILT_IN);
  EXPECT_EQ(TextSetting(out, 297), builtIn);
}

// The preview as a person sees it: the stamp's red inside the small sheet,
// nowhere outside it, more of it when the stamp is repeated, none without a
// text.
TEST_F(StampPageTest, ThePreviewShowsTheStampOnTheSmallSheet) {
  struct Case {
    const char* what;
    DocumentStamp stamp;
    bool red;
  } const cases[] = {
      {"placed once", {u"Mine", u"KEEP OUT", kStampRed, 0}, true},
      {"repeated over the page", {u"Mine", u"KEEP OUT", kStampRed, 1}, true},
      {"without a text", {u"Mine", u"", kStampRed, 0}, false},
  };
  // Carries the red count of the single stamp over to the repeated case. The order of the table
  // matters: the single stamp has to come first.
  size_t placedRed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreUserStamp(c.stamp);
    size_t red = 0, redOutside = 0, white = 0;
    std::vector<BYTE> out;
    ASSERT_EQ(OnStampPage(out, [&](HWND sheet, HWND page) {
                ClickRow(GetDlgItem(page, 1361), u"Mine");
                HWND preview = GetDlgItem(page, 1451);
                ASSERT_TRUE(preview);
                ScreenshotIfAsked(sheet, std::string("stamp-preview-") + (c.stamp.repeat ? "repeated" : "placed") +
                                           (c.stamp.text.empty() ? "-empty" : "") + ".png");
                // Forces the preview to paint now, so that the capture shows the stamp just chosen
                // and not an earlier picture.
                RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
                kp::pump_until_idle();
                const kp::WindowCapture picture = kp::capture_window(preview);
                // The upright sheet: 106 x 151 pixels from (42, 7).
                for (int y = 0; y < picture.height; ++y) {
                  for (int x = 0; x < picture.width; ++x) {
                    // A captured pixel holds red in bits 16 to 23 and blue in the lowest byte, the
                    // reverse of a COLORREF.
                    const uint32_t p = picture.at(x, y);
                    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                    // The ranges are half open: columns 42 to 147 and rows 7 to 157 belong to the
                    // sheet.
                    const bool inside = x >= 42 && x < 42 + 106 && y >= 7 && y < 7 + 151;
                    // Asking for a margin over the other channels, not for the exact stamp colour,
                    // keeps blended letter edges in the count. Greys and white have equal channels
                    // and cannot match.
                    if (r > g + 60 && r > b + 60) (inside ? red : redOutside) += 1;
                    if (inside && p == 0xFFFFFF) ++white;
                  }
                }
              }),
              IDOK);
    EXPECT_EQ(red > 0, c.red) << red;
    EXPECT_EQ(redOutside, 0u) << "the stamp is clipped to the sheet";
    // The sheet has 106 x 151 = 16006 pixels and more than a third of them (5335) must be pure
    // white. The rest leaves room for the stamp and its blended edges.
    EXPECT_GT(white, 106u * 151u / 3) << "the sheet is drawn";
    if (!c.stamp.repeat && c.red) placedRed = red;
    if (c.stamp.repeat) EXPECT_GT(red, placedRed * 2) << "copies over the whole sheet";
  }
}

}  // namespace

namespace {

// Types `text` into the edit `id` of `dialog` over what it holds.
void TypeInto(HWND dialog, int id, const std::u16string& text) {
  HWND edit = GetDlgItem(dialog, id);
  ASSERT_TRUE(edit) << id;
  // Typed text goes to the focused window, so the edit needs the focus first.
  SetFocus(edit);
  // Selects the whole content, so that the first character typed replaces it instead of being
  // added to it.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  // The text is only typed here. Callers then press Tab or click another control, so that the edit
  // loses the focus and the dialog takes the text over.
  kp::type_text(text);
}

// The new-stamp dialog opened with New: the name and text typed, OK.
TEST_F(StampPageTest, NewStoresTheStampUnderItsNameAndTheListShowsIt) {
  struct Case {
    const char* what;
    bool taken;                // a user stamp "Mine" is stored before
    std::vector<int> answers;  // to the boxes
    std::u16string stored;     // the store's text of "Mine" afterwards
  } const cases[] = {
      {"a free name", false, {}, u"KEEP OUT"},
      {"a taken name, replaced", true, {IDOK}, u"KEEP OUT"},
      {"a taken name, kept", true, {IDCANCEL}, u"STORED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Brings each case to the same start, whatever the previous one or an earlier test stored. The
    // check comes first because there may be nothing to delete.
    if (Find(u"Mine") == STAMP_OK) DeleteStamp(Open(), u"Mine", Model());
    if (c.taken) StoreUserStamp(u"Mine", u"STORED");
    kp::reset_message_boxes();
    kp::script_message_box_answers(c.answers);
    std::u16string title;
    bool stayedOpen = false;
    std::vector<std::u16string> rows;
    std::vector<BYTE> out;
    ASSERT_EQ(OnStampPage(out, [&](HWND sheet, HWND page) {
                // The person's steps in the dialog, each when its loop is idle.
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  title = WindowText(dialog);
                  TypeInto(dialog, 1369, u"Mine");
                  kp::press_key(VK_TAB);
                });
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  TypeInto(dialog, 1388, u"KEEP OUT");
                  kp::press_key(VK_TAB);
                });
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  ScreenshotIfAsked(dialog, "stamp-new-dialog.png");
                  // 1408 is the dialog's OK. With a free name it closes the dialog; with a taken
                  // one it first asks whether to replace the stamp.
                  ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1408)));
                });
                // Answering Cancel returns to the dialog, so one more handler has to leave it or
                // its modal loop would go on. It is registered for that case alone, since in the
                // others the dialog has closed by then.
                if (c.answers == std::vector<int>{IDCANCEL}) {
                  kp::on_modal_idle(u"#525", [&](HWND dialog) {
                    stayedOpen = true;
                    // In this dialog 1091 leaves without storing. On the stamp page the same
                    // number is the Annotation... button, so an id has a meaning only together
                    // with its window.
                    ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091)));
                  });
                }
                // The handlers are queued before this click because it opens the modal dialog.
                // They run in the order they were added.
                ASSERT_TRUE(kp::click(GetDlgItem(page, 1358)));
                kp::pump_until_idle();
                rows = ListEntries(GetDlgItem(page, 1361));
                (void)sheet;
              }),
              IDOK);
    EXPECT_EQ(title, u"New Stamp");
    // One box is expected for each scripted answer: none for a free name, one for a taken name.
    EXPECT_EQ(kp::message_box_history().size(), c.answers.size());
    EXPECT_EQ(StoredText(u"Mine"), c.stored);
    EXPECT_TRUE(Contains(rows, u"Mine"));
    EXPECT_EQ(stayedOpen, c.answers == std::vector<int>{IDCANCEL}) << "Cancel on the question keeps the dialog";
  }
}

}  // namespace

#include "exports/exports-internal.h"
#include "stamp-internal.h"

namespace {

// With the setting at 1, an application's document sheet is locked even for someone who may write
// the machine's settings. The printing defaults are locked only for someone who may not, and the
// device sheet stays open. With the setting at 0, the application's sheet is not locked either.
TEST(AnnotationLock, SettingFiftyOneThirtyEightLocksAnApplicationsDocumentSheet) {
  struct Case {
    const char* what;
    // 1 is a document sheet and 2 the device sheet, as the cases use them.
    WORD sheetMode;
    WORD host;
    BOOL writable;
    LONG setting;
    BOOL locked;
  } const cases[] = {
      {"an application's document sheet", 1, HOST_APPLICATION, TRUE, 1, TRUE},
      {"an application's sheet, setting off", 1, HOST_APPLICATION, TRUE, 0, FALSE},
      {"printing defaults of an administrator", 1, HOST_BUILT_IN_TITLE, TRUE, 1, FALSE},
      {"printing defaults of a user", 1, HOST_BUILT_IN_TITLE, FALSE, 1, TRUE},
      {"an unrecognised host, administrator", 1, HOST_UNRECOGNISED, TRUE, 1, FALSE},
      {"the device sheet", 2, HOST_APPLICATION, FALSE, 1, FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(AnnotationLockFor(c.sheetMode, c.host, c.writable, c.setting), c.locked) << c.what;
}

// Whether the user may write the machine's settings is asked without
// writing anything under HKEY_LOCAL_MACHINE.
TEST(AnnotationLock, TheMachinesSettingsAreTestedWithoutWritingThem) {
  // Counts the values and the subkeys directly under SOFTWARE. A test value or test key created
  // there and left behind would change one of the numbers.
  auto values = [] {
    HKEY key = nullptr;
    DWORD count = 0, subkeys = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                       nullptr);
      RegCloseKey(key);
    }
    return std::make_pair(count, subkeys);
  };
  const auto before = values();
  for (bool administrator : {true, false}) {
    // The platform layer plays the part of an administrator or a plain user, so both answers can
    // be had from the same account.
    kp::set_administrator(administrator);
    EXPECT_EQ(CanWriteMachineSettings(), administrator ? TRUE : FALSE) << administrator;
  }
  // The role is global to the test process and would otherwise carry over into the tests that
  // follow.
  kp::reset_administrator();
  EXPECT_EQ(values(), before) << "nothing was written to find out";
}

}  // namespace

namespace {

// Annotation... opens the annotation dialog over the page; OK closes it.
TEST_F(StampPageTest, AnnotationOpensItsDialog) {
  std::u16string title;
  bool fontShown = false;
  std::vector<BYTE> out;
  ASSERT_EQ(OnAnnotationDialog(out, [&](HWND dialog) {
              title = WindowText(dialog);
              // Read while the dialog is open: a window that has been destroyed is reported as not
              // visible.
              fontShown = IsWindowVisible(GetDlgItem(dialog, 1581));
              ScreenshotIfAsked(dialog, "annotation-dialog.png");
              ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1092)));
            }),
            IDOK);
  EXPECT_EQ(title, u"Annotation");
  EXPECT_TRUE(fontShown);
  EXPECT_TRUE(kp::stall_history().empty());
}

}  // namespace

namespace {

// A choice in a combo box of `dialog`: the entry selected in its list; the
// box reports the pick and the change.
void Choose(HWND dialog, int id, const std::u16string& entry) {
  HWND combo = GetDlgItem(dialog, id);
  ASSERT_TRUE(combo) << id;
  // Starting at -1 searches the list from its first entry. The exact search needs the whole entry
  // to match, so "Red" cannot land on a longer name that begins with it.
  const LRESULT n = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(entry.c_str()));
  ASSERT_GE(n, 0) << "no entry " << Narrow(entry);
  // CB_SETCURSEL changes the selection without notifying the parent. The two notifications are
  // therefore sent by hand, in the order a real pick gives them; without them the dialog would not
  // take over the choice.
  SendMessageW(combo, CB_SETCURSEL, n, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  kp::pump_until_idle();
}

std::vector<std::u16string> ComboItems(HWND combo) {
  std::vector<std::u16string> items;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    // CB_GETLBTEXT is not told how large the buffer is. Entries have to be shorter than 128
    // characters, terminator included.
    WCHAR text[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(text);
  }
  return items;
}

// The decoded job's lines.
std::vector<std::string> DecodedLines(const std::vector<uint8_t>& job) {
  // A decoding error is reported without stopping the test, and the lines decoded so far are still
  // returned for the messages that follow.
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(job);
  EXPECT_TRUE(result.ok) << result.error;
  return result.lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// The font lists of the stamp dialog: the computer's families (no vertical
// "@" faces) and the printer's fonts; the face, colour, place and angle
// chosen in the new-stamp dialog are what the store keeps and the job prints.
TEST_F(StampPageTest, TheChosenFontColourPlaceAndAngleAreStoredAndPrinted) {
  if (Find(u"Mine") == STAMP_OK) DeleteStamp(Open(), u"Mine", Model());
  std::vector<std::u16string> faces;
  std::u16string textColorShown;
  std::vector<BYTE> out;
  ASSERT_EQ(OnStampPage(out, [&](HWND, HWND page) {
              // The steps are spread over several handlers so that the dialog can finish handling
              // one before the next begins. The font list is read in the first, before anything
              // has been chosen.
              kp::on_modal_idle(u"#525", [&](HWND dialog) {
                faces = ComboItems(GetDlgItem(dialog, 1371));
                TypeInto(dialog, 1369, u"Mine");
                kp::press_key(VK_TAB);
              });
              kp::on_modal_idle(u"#525", [&](HWND dialog) {
                TypeInto(dialog, 1388, u"KEEP OUT");
                kp::press_key(VK_TAB);
              });
              kp::on_modal_idle(u"#525", [&](HWND dialog) {
                Choose(dialog, 1371, u"DejaVu Serif");
                Choose(dialog, 1372, u"Blue");
                ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1437)));  // top left
                kp::pump_until_idle();
                TypeInto(dialog, 1397, u"90");  // degrees
                kp::press_key(VK_TAB);
              });
              kp::on_modal_idle(u"#525", [&](HWND dialog) {
                ScreenshotIfAsked(dialog, "stamp-new-dialog-chosen.png");
                ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1408)));
              });
              ASSERT_TRUE(kp::click(GetDlgItem(page, 1358)));
              kp::pump_until_idle();
            }),
            IDOK);
  EXPECT_TRUE(kp::stall_history().empty());
  EXPECT_TRUE(Contains(faces, u"DejaVu Serif"));
  EXPECT_TRUE(Contains(faces, u"Courier")) << "the printer's fonts follow the computer's";
  for (const std::u16string& face : faces) EXPECT_NE(face.rfind(u"@", 0), 0u) << Narrow(face);

  // The store keeps the stamp as chosen; the document carries it.
  StampRecord record{};
  ASSERT_EQ(LoadStamp(Open(), u"Mine", &record, FALSE, Model()), STAMP_OK);
  EXPECT_EQ(std::u16string(record.font.lfFaceName), u"DejaVu Serif");
  // A COLORREF holds blue, green and red from its high byte down: 0xCC is 204, 0x66 is 102 and
  // 0x33 is 51. The job's palette below lists the same colour the other way round, as 51,102,204.
  EXPECT_EQ(record.color, 0xCC6633u) << "blue of the colour table";
  // The choice's number is in the low 16 bits, so the rest is masked off before comparing.
  EXPECT_EQ(record.colorChoice & 0xFFFF, 5u);
  EXPECT_EQ(record.position, 0x0101) << "top left";
  // lfEscapement counts tenths of a degree, so the 90 typed into the dialog becomes 900.
  EXPECT_EQ(record.font.lfEscapement, 900);
  EXPECT_EQ(TextSetting(out, 297), u"Mine");
  EXPECT_EQ(TextSetting(out, 305), u"DejaVu Serif");

  // The job: the stamp's text in its font and in blue, lightened (the new
  // stamp's lighter colour is on: the text is written twice, through the
  // two passes of the screen, the second in blue), turned by 90 degrees so
  // that it runs up the page's left edge from below its top.
  EXPECT_EQ(record.flag1287, 1u);
  const std::vector<std::string> lines = DecodedLines(Print(out));
  const std::string all = Joined(lines);
  EXPECT_NE(all.find("SetROP ROP3=160"), std::string::npos) << all;
  EXPECT_NE(all.find("SetROP ROP3=250"), std::string::npos) << all;
  EXPECT_NE(all.find("PaletteData=ubyte_array[6]{51,102,204,0,0,0}"), std::string::npos) << all;
  EXPECT_NE(all.find("SetFont FontName=ubyte_array[24]\"DejaVu Serif"), std::string::npos) << all;
  EXPECT_NE(all.find("SetCharAngle CharAngle=90"), std::string::npos) << all;
  static const std::regex cursor("SetCursor Point=\\((\\d+),(\\d+)\\)");
  // Matches a run of exactly eight characters that carries vertical steps, and captures the list
  // of those steps. Text written without vertical spacing does not count as a run.
  static const std::regex steps("Text TextData=uint16_array\\[8\\]\\{[^}]*\\} YSpacingData=sint16_array\\[8\\]\\{([^}]*)\\}");
  int x = -1, y = -1, rise = 0, runs = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    // The cursor of the last match is kept, so after the loop x and y hold the last position the
    // job set.
    if (std::regex_search(line, m, cursor)) x = std::stoi(m[1]), y = std::stoi(m[2]);
    if (std::regex_search(line, m, steps)) {
      ++runs;
      // Reset for each run, so that the two passes are not added together and `rise` describes the
      // last one.
      rise = 0;
      std::stringstream list(m[1]);
      // The page's y grows downwards and the text climbs, so its steps are negative. Subtracting
      // them gives a positive height: eight steps of -200 make a rise of 1600.
      for (std::string step; std::getline(list, step, ',');) rise -= std::stoi(step);
    }
  }
  ASSERT_EQ(runs, 2) << "the text steps up the page, once a pass\n" << all;
  // A4 at 600 dots per inch: 4960 x 7016 dots.
  EXPECT_LT(x, 4960 / 4) << "at the left edge";
  // 72 points are 600 dots here. Eight characters must climb more than 1500 dots, an average of
  // about 188 each, which text of a much smaller size would not reach.
  EXPECT_GT(rise, 1500) << "eight characters of 72 points";
  // y is where the run starts and y - rise where it ends, since it is written upwards. A negative
  // value would lie beyond the top edge.
  EXPECT_GE(y - rise, 0) << "within the page";
  // The end must be in the top eighth of the page, above dot 877. That ties the turned stamp to
  // the chosen corner and not just to the left edge.
  EXPECT_LT(y - rise, 7016 / 8) << "its end near the top";
}

}  // namespace

namespace {

DWORD WorkingNumber(HWND window, WORD id, WORD type) {
  LPBYTE settings = nullptr, printerData = nullptr;
  // 0xDEAD marks missing buffers and equals none of the values the tests expect, so that case
  // fails the comparison instead of passing for a zero setting.
  if (!GetWindowSettingsBuffers(window, &settings, &printerData)) return 0xDEADu;
  return static_cast<DWORD>(GetSettingAs(reinterpret_cast<PDEVMODEW>(settings), printerData, id, type));
}

// The colour choice gives the text colour (301): a colour of the table, or
// "Custom", the colour picked with Custom... (1855) that the colour dialog
// opens with.
TEST_F(StampPageTest, TheColourChoiceAndTheCustomColourGiveTheTextColour) {
  constexpr COLORREF kPicked = RGB(10, 120, 30);
  kp::reset_common_dialogs();
  // The answers are used in order: the first click on Custom... picks the colour, the second
  // cancels. The calls in the callback have to keep that order.
  kp::script_common_dialog_answers({kp::CommonDialogAnswer::colour_of(kPicked), kp::CommonDialogAnswer::cancel()});
  struct Seen {
    const char* after;
    DWORD text, custom;
  };
  std::vector<Seen> seen;
  std::vector<BYTE> out;
  ASSERT_EQ(OnStampPage(out, [&](HWND, HWND page) {
              kp::on_modal_idle(u"#525", [&](HWND dialog) {
                // Records the text colour and the custom colour after each step. The order of
                // these calls has to match the table of expected values below.
                auto look = [&](const char* after) {
                  seen.push_back({after, WorkingNumber(dialog, 301, SETTING_TYPE_DWORD),
                                  WorkingNumber(dialog, 1855, SETTING_TYPE_DWORD)});
                };
                Choose(dialog, 1372, u"Green");
                look("Green");
                ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1424)));
                kp::pump_until_idle();
                look("a colour picked");
                Choose(dialog, 1372, u"Red");
                look("Red");
                Choose(dialog, 1372, u"Custom");
                look("Custom");
                ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1424)));  // cancelled
                kp::pump_until_idle();
                look("the colour dialog cancelled");
                ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091)));
              });
              ASSERT_TRUE(kp::click(GetDlgItem(page, 1358)));
              kp::pump_until_idle();
            }),
            IDOK);
  // Picking a colour sets both values. Choosing Red then changes the text colour alone, which is
  // why "Custom" can bring the picked colour back, and cancelling the colour dialog changes
  // neither. The table's colours are COLORREFs: 0x0033FF is red 255, green 51, blue 0.
  const Seen expected[] = {
      {"Green", 0x658963, 0},
      {"a colour picked", kPicked, kPicked},
      {"Red", 0x0033FF, kPicked},
      {"Custom", kPicked, kPicked},
      {"the colour dialog cancelled", kPicked, kPicked},
  };
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].after);
    EXPECT_EQ(seen[i].text, expected[i].text);
    // The custom colour is compared only from the first pick on. Before that it is whatever the
    // new stamp started with.
    if (i > 0) EXPECT_EQ(seen[i].custom, expected[i].custom);
  }
  const auto dialogs = kp::common_dialog_history();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].kind, kp::CommonDialogRecord::Kind::colour);
  // The colour dialog must open with a starting colour already chosen and with its custom part
  // unfolded. Other flags are masked off and may change.
  EXPECT_EQ(dialogs[0].flags & (CC_RGBINIT | CC_FULLOPEN), static_cast<DWORD>(CC_RGBINIT | CC_FULLOPEN));
  EXPECT_EQ(dialogs[1].result, FALSE);
  EXPECT_TRUE(kp::stall_history().empty());
}

// The annotation dialog's font list is the stamp dialogs'.
TEST_F(StampPageTest, TheAnnotationDialogListsTheSameFonts) {
  std::vector<std::u16string> faces;
  std::vector<BYTE> out;
  ASSERT_EQ(OnAnnotationDialog(out, [&](HWND dialog) {
              faces = ComboItems(GetDlgItem(dialog, 1581));
              ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1092)));
            }),
            IDOK);
  EXPECT_TRUE(Contains(faces, u"DejaVu Sans"));
  EXPECT_TRUE(Contains(faces, u"Courier"));
}

}  // namespace

namespace {

// The row of a list whose text begins with `start`, or -1.
LRESULT RowStarting(HWND list, const std::u16string& start) {
  // A search by prefix, because the columns after the item's name change while the dialog is used:
  // "Date\tOff\t" becomes "Date\tOn\tTop Left". Ending `start` with the tab keeps it from matching
  // a longer name.
  const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (ListEntry(list, i).rfind(start, 0) == 0) return i;
  return -1;
}

POINT RowCentre(HWND list, LRESULT row) {
  RECT r{};
  // The centre is in client coordinates. Unlike ClickRow, this path does not scroll, so the row
  // has to be in view already.
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ClickRowStarting(HWND list, const std::u16string& start, bool twice = false) {
  const LRESULT row = RowStarting(list, start);
  // Stops before the click when RowStarting gave -1, which is no row with a rectangle to click.
  ASSERT_GE(row, 0) << "no row " << Narrow(start);
  ASSERT_TRUE(twice ? kp::double_click_at(list, RowCentre(list, row)) : kp::click_at(list, RowCentre(list, row)));
  kp::pump_until_idle();
}

// Only the ticked state counts. A clear box and one in the third, undetermined state both give
// false.
bool Checked(HWND dialog, int id) { return SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

std::u16string ComboText(HWND dialog, int id) {
  HWND combo = GetDlgItem(dialog, id);
  // Takes the entry selected in the list. A combo box without a selection gives CB_ERR, a negative
  // index, and is reported as "(none)".
  const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (at < 0) return u"(none)";
  WCHAR text[64] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  return text;
}

// The annotation dialog's list: a row per item with its state and place;
// the check box and the place radios below it show the row chosen, and what
// they change shows in the row; OK keeps it in the document.
TEST_F(StampPageTest, TheAnnotationListShowsEachItemAndTheControlsBelowFollowTheChosenRow) {
  struct Seen {
    std::vector<std::u16string> rows;
    std::u16string selected;
    bool printed = false;
    int place = -1;  // the checked one of radios 1603 to 1608
    std::u16string size;
  };
  // Takes one picture of the whole dialog: the rows, the chosen row and the controls below it.
  // Comparing pictures from before and after a step shows what that step changed.
  auto look = [](HWND dialog) {
    Seen seen;
    HWND list = GetDlgItem(dialog, 1578);
    seen.rows = ListEntries(list);
    const LRESULT at = SendMessageW(list, LB_GETCURSEL, 0, 0);
    seen.selected = at >= 0 ? ListEntry(list, at) : u"(none)";
    seen.printed = Checked(dialog, 1369);
    for (int id = 1603; id <= 1608; ++id)
      if (Checked(dialog, id)) seen.place = id;
    seen.size = ComboText(dialog, 1583);
    return seen;
  };
  std::vector<Seen> seen;
  std::vector<BYTE> out;
  ASSERT_EQ(OnAnnotationDialog(out, [&](HWND dialog) {
              HWND list = GetDlgItem(dialog, 1578);
              seen.push_back(look(dialog));                       // 0: as it opens
              ClickRowStarting(list, u"Date\t");
              seen.push_back(look(dialog));                       // 1: the date's row
              ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1369)));  // printed
              kp::pump_until_idle();
              seen.push_back(look(dialog));                       // 2
              ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1608)));  // bottom right
              kp::pump_until_idle();
              seen.push_back(look(dialog));                       // 3
              ClickRowStarting(list, u"User Name\t");
              seen.push_back(look(dialog));                       // 4: another row
              ClickRowStarting(list, u"Time\t", true);            // a double click switches it on
              seen.push_back(look(dialog));                       // 5
              ScreenshotIfAsked(dialog, "annotation-dialog-rows.png");
              ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1092)));
            }),
            IDOK);
  ASSERT_EQ(seen.size(), 6u);
  const std::vector<std::u16string> opened = {u"User Name\tOff\t", u"Computer Name\tOff\t", u"Document Name\tOff\t",
                                              u"Page Number\tOff\t", u"Date\tOff\t", u"Time\tOff\t"};
  EXPECT_EQ(seen[0].rows, opened);
  EXPECT_EQ(seen[0].selected, u"User Name\tOff\t");
  EXPECT_FALSE(seen[0].printed);
  EXPECT_EQ(seen[0].place, 1603);
  EXPECT_EQ(seen[0].size, u"10") << "the annotation's size list";
  EXPECT_EQ(seen[1].selected, u"Date\tOff\t");
  // Ticking the check box fills in the third column, which stays empty while an item is off.
  EXPECT_EQ(seen[2].selected, u"Date\tOn\tTop Left") << "a printed item shows its place";
  EXPECT_TRUE(seen[2].printed);
  EXPECT_EQ(seen[3].selected, u"Date\tOn\tBottom Right");
  EXPECT_EQ(seen[3].place, 1608);
  EXPECT_EQ(seen[4].selected, u"User Name\tOff\t");
  EXPECT_FALSE(seen[4].printed) << "the check box shows the chosen row's item";
  EXPECT_EQ(seen[4].place, 1603) << "the radios show the chosen row's place";
  // The chosen row has moved on to the user name, yet the date's row keeps its state and place.
  // The controls below must change the row they were used on and no other.
  EXPECT_EQ(seen[4].rows[4], u"Date\tOn\tBottom Right");
  EXPECT_EQ(seen[5].selected, u"Time\tOn\tTop Left");
  EXPECT_TRUE(seen[5].printed);
  EXPECT_TRUE(kp::stall_history().empty());
  // The date is on and its place is 6, as 1608 is the sixth of the radios starting at 1603. The
  // time was switched on by the double click and the user name was never touched.
  EXPECT_EQ(Setting(out, 1300, SETTING_TYPE_BYTE), 1u);
  EXPECT_EQ(Setting(out, 355, SETTING_TYPE_WORD), 6u);
  EXPECT_EQ(Setting(out, 1301, SETTING_TYPE_BYTE), 1u);
  EXPECT_EQ(Setting(out, 1296, SETTING_TYPE_BYTE), 0u);

  // The document's items open the dialog again as they were left.
  std::vector<std::u16string> again;
  // A second buffer is needed because OnStampPage clears its output before it reads the input, and
  // the input here is the first result.
  std::vector<BYTE> second;
  ASSERT_EQ(OnAnnotationDialog(second, [&](HWND dialog) {
              again = ListEntries(GetDlgItem(dialog, 1578));
              ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091)));
            }, &out),
            IDOK);
  ASSERT_EQ(again.size(), 6u);
  EXPECT_EQ(again[4], u"Date\tOn\tBottom Right");
  EXPECT_EQ(again[5], u"Time\tOn\tTop Left");
}

// The new stamp's name follows its text while the person has not named it:
// at most 32 bytes of the ANSI code page, a double-byte character never cut
// in two.
TEST_F(StampPageTest, TheNewStampsNameFollowsItsTextUntilItIsNamed) {
  // Exactly 40 characters, so a limit of 32 cuts it inside "COPIED" and the name ends in "COPIE".
  // In code page 1252 each of these characters is one byte.
  const std::u16string forty = u"THIS DOCUMENT IS NOT TO BE COPIED OR SHO";
  // In code page 932 the nine characters take 18 bytes. After 15 single-byte letters eight of them
  // reach byte 31 and the ninth would cross byte 32, so it is dropped. After 14 letters all nine
  // end exactly at byte 32 and stay.
  const std::u16string kanji = u"\u6587\u66f8\u306e\u8907\u5199\u7981\u6b62\u793e\u5916";  // nine double-byte characters
  struct Case {
    const char* what;
    unsigned codePage;
    std::u16string name;  // typed first, when not empty
    std::u16string text;
    bool leaveForDefaults;
    std::u16string expected;
  } const cases[] = {
      {"a short text", 1252, u"", u"KEEP OUT", false, u"KEEP OUT"},
      {"a 40-character text", 1252, u"", forty, false, forty.substr(0, 32)},
      {"a double-byte character over byte 32", 932, u"", u"AAAAAAAAAAAAAAA" + kanji, false,
       u"AAAAAAAAAAAAAAA" + kanji.substr(0, 8)},
      {"a double-byte character ending at byte 32", 932, u"", u"AAAAAAAAAAAAAA" + kanji, false,
       u"AAAAAAAAAAAAAA" + kanji.substr(0, 9)},
      {"the stamp named first", 1252, u"Mine", u"KEEP OUT", false, u"Mine"},
      {"the text left for Defaults", 1252, u"", u"KEEP OUT", true, u"Default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kp::set_ansi_code_page(c.codePage);
    std::u16string shown, working;
    std::vector<BYTE> out;
    ASSERT_EQ(OnStampPage(out, [&](HWND, HWND page) {
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  // With no name to type this handler does nothing but still uses up its turn, so
                  // the text is typed by the second handler in every case.
                  if (!c.name.empty()) {
                    TypeInto(dialog, 1369, c.name);
                    kp::press_key(VK_TAB);
                  }
                });
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  TypeInto(dialog, 1388, c.text);
                  // Here the focus goes from the text straight to Defaults and the name ends as
                  // "Default". In the other cases Tab leaves the edit, and an unnamed stamp takes
                  // its name from the text.
                  if (c.leaveForDefaults)
                    ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1406)));
                  else
                    kp::press_key(VK_TAB);
                });
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  // Both the edit and the working setting are read, because the name is derived by
                  // the dialog and has to reach the screen as well as the settings.
                  shown = WindowText(GetDlgItem(dialog, 1369));
                  working = WorkingText(dialog, 297);
                  ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091)));
                });
                ASSERT_TRUE(kp::click(GetDlgItem(page, 1358)));
                kp::pump_until_idle();
              }),
              IDOK);
    // The code page is global to the test process. It is set back before the next case or test
    // converts text.
    kp::set_ansi_code_page(1252);
    EXPECT_EQ(working, c.expected) << Narrow(working);
    EXPECT_EQ(shown, c.expected) << "the name edit shows it";
  }

  // OK stores the stamp under the name the text gave it.
  if (Find(forty.substr(0, 32)) == STAMP_OK) DeleteStamp(Open(), forty.substr(0, 32).c_str(), Model());
  std::vector<BYTE> out;
  ASSERT_EQ(OnStampPage(out, [&](HWND, HWND page) {
              kp::on_modal_idle(u"#525", [&](HWND dialog) {
                TypeInto(dialog, 1388, forty);
                kp::press_key(VK_TAB);
              });
              kp::on_modal_idle(u"#525", [&](HWND dialog) { ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1408))); });
              ASSERT_TRUE(kp::click(GetDlgItem(page, 1358)));
              kp::pump_until_idle();
            }),
            IDOK);
  // Only the name is shortened: the stamp is found under its first 32 characters, while the stored
  // text keeps all 40.
  EXPECT_EQ(Find(forty.substr(0, 32)), STAMP_OK);
  EXPECT_EQ(StoredText(forty.substr(0, 32)), forty);
}

// Defaults (1406) loads the built-in stamp of the name, or the default
// stamp, and keeps the name the dialog shows.
TEST_F(StampPageTest, DefaultsReloadsTheBuiltInStampUnderTheShownName) {
  StoreUserStamp(u"Mine", u"KEEP OUT");
  struct Case {
    const char* what;
    // The row also decides the button: an empty one leads to New (1358), a name to Edit (1359)
    // after that row has been clicked.
    std::u16string row;  // chosen for Edit; empty: New
    std::u16string name, text;
    DWORD colorChoice;
  } const cases[] = {
      // The name followed the text typed before.
      {"the new-stamp dialog", u"", u"CHANGED", u"SAMPLE", 1},
      {"a built-in stamp edited", u"Draft", u"Draft", u"DRAFT", 1},
      {"a user stamp edited", u"Mine", u"Mine", u"SAMPLE", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string name, text, textShown;
    DWORD choice = 0;
    std::vector<BYTE> out;
    ASSERT_EQ(OnStampPage(out, [&](HWND, HWND page) {
                if (!c.row.empty()) ClickRow(GetDlgItem(page, 1361), c.row);
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  TypeInto(dialog, 1388, u"CHANGED");
                  kp::press_key(VK_TAB);
                });
                // Changes something besides the text, so that the test can see whether Defaults
                // loads the stamp's colour choice again too.
                kp::on_modal_idle(u"#525", [&](HWND dialog) { Choose(dialog, 1372, u"Green"); });
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  // Makes sure the edit had reached the settings. Without this a dialog that
                  // ignored the typing could pass as one that had restored the text.
                  ASSERT_EQ(WorkingText(dialog, 299), u"CHANGED");
                  ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1406)));
                  kp::pump_until_idle();
                  name = WorkingText(dialog, 297);
                  text = WorkingText(dialog, 299);
                  textShown = WindowText(GetDlgItem(dialog, 1388));
                  choice = WorkingNumber(dialog, 300, SETTING_TYPE_WORD);
                  ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091)));
                });
                ASSERT_TRUE(kp::click(GetDlgItem(page, c.row.empty() ? 1358 : 1359)));
                kp::pump_until_idle();
              }),
              IDOK);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(textShown, c.text);
    EXPECT_EQ(choice, c.colorChoice);
  }
  EXPECT_TRUE(kp::stall_history().empty());
}

// The bold box shows the weight the stamp prints with: a built-in stamp of
// weight 0 (any weight, printed regular) shows it clear, not ticked; the
// size list shows the stamp's size.
TEST_F(StampPageTest, TheStyleBoxesAndTheSizeListShowTheStampsFont) {
  struct Case {
    std::u16string row;
    bool bold;
    std::u16string size;
  } const cases[] = {
      {u"Confidential", false, u"60"},  // weight 0
      {u"Draft", true, u"36"},          // weight 700
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.row));
    // The variables start out as the opposite of what is expected. If the dialog never opened, the
    // comparisons below would fail instead of passing by chance.
    bool bold = !c.bold, italic = true, boldAfterClick = false;
    DWORD weight = 0;
    std::u16string size;
    LONG boldFontWeight = 0, italicFontItalic = 0;
    std::vector<BYTE> out;
    ASSERT_EQ(OnStampPage(out, [&](HWND, HWND page) {
                ClickRow(GetDlgItem(page, 1361), c.row);
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  // Confidential's weight 0 matches neither the bold nor the regular option, so
                  // ShowWeightCheck decides: 0 is not above kHeaviestRegularWeight and the box is
                  // cleared. Draft's 700 shows as ticked.
                  bold = Checked(dialog, 1435);
                  italic = Checked(dialog, 1436);
                  size = ComboText(dialog, 1390);
                  LOGFONTW font{};
                  // The boxes' fonts are looked at while the dialog is open, since
                  // DeleteStampStyleFonts takes them off the boxes and deletes them when the
                  // dialog is left.
                  if (GetObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, 1435, WM_GETFONT, 0, 0)),
                                 sizeof font, &font))
                    boldFontWeight = font.lfWeight;
                  if (GetObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, 1436, WM_GETFONT, 0, 0)),
                                 sizeof font, &font))
                    italicFontItalic = font.lfItalic;
                  ScreenshotIfAsked(dialog, "stamp-edit-" + Narrow(c.row) + ".png");
                  ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1435)));
                  kp::pump_until_idle();
                  boldAfterClick = Checked(dialog, 1435);
                  // Read after the click has been handled. The weight moves from 0 to 700 for
                  // Confidential and from 700 to 400 for Draft, so a click on a box shown clear
                  // gives bold and not another kind of regular.
                  weight = WorkingNumber(dialog, 307, SETTING_TYPE_LONG);
                  // Leaves without storing, so the weight changed by the click does not end up in
                  // the store.
                  ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1091)));
                });
                ASSERT_TRUE(kp::click(GetDlgItem(page, 1359)));
                kp::pump_until_idle();
              }),
              IDOK);
    EXPECT_EQ(bold, c.bold);
    EXPECT_FALSE(italic);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(boldAfterClick, !c.bold);
    EXPECT_EQ(weight, c.bold ? 400u : 700u) << "a click gives the other style";
    EXPECT_EQ(boldFontWeight, FW_BOLD) << "the box's caption is drawn bold";
    EXPECT_EQ(italicFontItalic, TRUE) << "the italic box's caption is drawn italic";
  }
}

// Bold, italic and the size chosen in the new-stamp dialog are what the
// store keeps, what the preview draws and what the job prints.
TEST_F(StampPageTest, TheChosenStyleAndSizeAreStoredPreviewedAndPrinted) {
  struct Case {
    const char* what;
    bool bold, italic;
    std::u16string size;
    LONG points;
    const char* face;  // the downloaded font's name begins with it
  } const cases[] = {
      {"regular, 120 points", false, false, u"120", 120, "DejaVu Serif:"},
      {"bold italic, 36 points", true, true, u"36", 36, "DejaVu Serif Bold Italic:"},
  };
  // Collects the dark pixels of each case, because the two sizes can be compared only after the
  // loop.
  std::vector<size_t> inks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (Find(u"Styled") == STAMP_OK) DeleteStamp(Open(), u"Styled", Model());
    size_t ink = 0;
    std::vector<BYTE> out;
    ASSERT_EQ(OnStampPage(out, [&](HWND, HWND page) {
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  TypeInto(dialog, 1369, u"Styled");
                  kp::press_key(VK_TAB);
                });
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  TypeInto(dialog, 1388, u"KEEP OUT");
                  kp::press_key(VK_TAB);
                });
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  Choose(dialog, 1371, u"DejaVu Serif");
                  Choose(dialog, 1390, c.size);
                  Choose(dialog, 1372, u"Black");
                  // A lightened stamp would not be drawn in black, and the count of dark pixels
                  // below depends on black.
                  if (Checked(dialog, 1368)) ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1368)));  // not lighter
                  // A click toggles the box, so it is clicked only when it does not already show
                  // the wanted style. The new stamp may start with either.
                  if (Checked(dialog, 1435) != c.bold) ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1435)));
                  if (Checked(dialog, 1436) != c.italic) ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1436)));
                  kp::pump_until_idle();
                });
                kp::on_modal_idle(u"#525", [&](HWND dialog) {
                  HWND preview = GetDlgItem(dialog, 1453);
                  RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
                  kp::pump_until_idle();
                  const kp::WindowCapture picture = kp::capture_window(preview);
                  // Counts the pixels with all three channels below 80. Blended letter edges are
                  // mostly brighter and fall outside, which is enough for comparing two sizes.
                  for (uint32_t p : picture.pixels)
                    if (((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80) ++ink;
                  ScreenshotIfAsked(dialog, std::string("stamp-style-") + (c.bold ? "bold" : "regular") + ".png");
                  ASSERT_TRUE(kp::click(GetDlgItem(dialog, 1408)));
                });
                ASSERT_TRUE(kp::click(GetDlgItem(page, 1358)));
                kp::pump_until_idle();
              }),
              IDOK);
    StampRecord record{};
    ASSERT_EQ(LoadStamp(Open(), u"Styled", &record, FALSE, Model()), STAMP_OK);
    // The size picked from the list is stored as points, without conversion to dots.
    EXPECT_EQ(record.font.lfHeight, c.points);
    EXPECT_EQ(record.font.lfWeight, c.bold ? FW_BOLD : FW_NORMAL);
    EXPECT_EQ(record.font.lfItalic, c.italic ? 1 : 0);
    EXPECT_GT(ink, 0u) << "the preview draws the text";
    inks.push_back(ink);

    // The job: the font of that style, at that size (600 dots per inch).
    const std::vector<std::string> lines = DecodedLines(Print(out));
    const std::string all = Joined(lines);
    // The stamp is turned by 45 degrees: the size comes out of the turned
    // font's matrix, within a fraction of a dot.
    static const std::regex size("CharSize=([0-9.]+)");
    // Stays 0 when no matching font is found, and the comparison below then fails.
    double charSize = 0;
    for (const std::string& line : lines) {
      std::smatch m;
      // The quote before the name and the colon ending c.face enclose the full style name. "DejaVu
      // Serif:" therefore does not match the font "DejaVu Serif Bold Italic:", and a job with the
      // wrong style leaves the size at 0.
      if (line.find(" SetFont FontName=") != std::string::npos &&
          line.find(std::string("\"") + c.face) != std::string::npos && std::regex_search(line, m, size))
        charSize = std::stod(m[1]);
    }
    // At 600 dots per inch 120 points are 1000 dots and 36 points are 300. One percent of that is
    // allowed, 10 and 3 dots, for the rounding in the turned matrix.
    EXPECT_NEAR(charSize, c.points * 600.0 / 72, c.points * 600.0 / 72 / 100) << all;
  }
  // Both cases must have got this far before the two counts are indexed.
  ASSERT_EQ(inks.size(), 2u);
  EXPECT_GT(inks[0], inks[1]) << "the larger size draws larger";
}

}  // namespace

namespace {

// The preview follows the document: a sideways sheet for landscape, and
// every colour grey when the document prints in grey.
TEST_F(StampPageTest, ThePreviewFollowsTheOrientationAndTheGreyMode) {
  struct Case {
    const char* what;
    WORD setting;
    ULONG_PTR value;
    // The sheet keeps its size of 106 x 151 and lies on its side for landscape: columns 7 to 157
    // and rows 42 to 147 instead of 42 to 147 and 7 to 157.
    RECT sheet;  // in the preview control
    bool red;
  } const cases[] = {
      {"landscape", 7, 2 /* landscape */, {7, 42, 7 + 151, 42 + 106}, true},
      {"grey", 270, 1, {42, 7, 42 + 106, 7 + 151}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> document = DocumentWithStamp(u"Mine", u"KEEP OUT");
    SETTING_VALUE slot = c.value;
    // The setting is written into a document that already carries the stamp, so the page meets
    // both when it opens. The type has to fit the setting: a short for 7, a word for 270.
    ASSERT_TRUE(SetSettingValue(c.setting, Dm(document), nullptr, -1,
                                c.setting == 7 ? SETTING_TYPE_SHORT : SETTING_TYPE_WORD, &slot));
    size_t red = 0, grey = 0, outside = 0, white = 0;
    std::vector<BYTE> out;
    ASSERT_EQ(OnStampPage(out, [&](HWND sheet, HWND page) {
                // No row is clicked here. The stamp comes from the document and is still in the
                // store with the same text, so the page opens on it without a question.
                HWND preview = GetDlgItem(page, 1451);
                ASSERT_TRUE(preview);
                ScreenshotIfAsked(sheet, std::string("stamp-preview-") + c.what + ".png");
                RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
                kp::pump_until_idle();
                const kp::WindowCapture picture = kp::capture_window(preview);
                for (int y = 0; y < picture.height; ++y) {
                  for (int x = 0; x < picture.width; ++x) {
                    const uint32_t p = picture.at(x, y);
                    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                    const bool inside = x >= c.sheet.left && x < c.sheet.right && y >= c.sheet.top &&
                                        y < c.sheet.bottom;
                    // Red is counted over the whole control. In the grey case a single red pixel
                    // anywhere fails the test, and in landscape one off the sheet does.
                    if (r > g + 60 && r > b + 60) {
                      ++red;
                      if (!inside) ++outside;
                    }
                    // Equal channels make a grey. The limit of 200 leaves out the white sheet and
                    // very light edges, so what is counted is the drawn stamp.
                    if (inside && r == g && g == b && r < 200) ++grey;
                    if (inside && p == 0xFFFFFF) ++white;
                  }
                }
              }, &document),
              IDOK);
    EXPECT_EQ(red > 0, c.red) << red;
    EXPECT_EQ(outside, 0u) << "the stamp stays on the sheet";
    // More than a third of the 16006 pixels must be white. An upright sheet would cover only part
    // of the landscape rectangle, so this checks the place and direction as well.
    EXPECT_GT(white, 151u * 106u / 3) << "the sheet is where it belongs";
    if (!c.red) EXPECT_GT(grey, 0u) << "the red stamp drawn in grey";
  }
}

}  // namespace
