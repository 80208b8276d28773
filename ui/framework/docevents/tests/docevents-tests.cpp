// Jobs printed through printer DCs of the sample printer, whose
// configuration file is kemaroiu: the document events hand the rendering
// library the job data through its private escapes (seen in the library's
// trace log, in the order they were sent) and draw the stamp and the
// annotation line on the DC; the printed job is read back with the tree's
// PCL XL decoder.
#include <gtest/gtest.h>

#include <windows.h>
#include <win/gdi-print.h>
#include <win/gdi-draw.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include <pxl-decoder.h>

#include "docevents/docevents-internal.h"
#include "kemaro/drvcore/ddd-records.h"
#include "kemaro/drvcore/margin-store.h"
#include "kemaro/drvcore/model-handle.h"
#include "kemaro/drvcore/record-store.h"
#include "kemaro/drvcore/settings-buffers.h"
#include "kemaro/testing.h"
#include "ui-test-support.h"

namespace fs = std::filesystem;
using namespace ui_testing;

namespace {

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The escapes kemaroiu sent, in order, from its trace log.
std::vector<std::string> SentEscapes(const std::string& log) {
  std::vector<std::string> codes;
  static const std::regex line("DocumentEvent escape (0x[0-9A-F]+\\([-0-9,]*\\)) = (-?\\d+)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    codes.push_back((*it)[1].str() + ((*it)[2].str() == "1" ? "" : "!" + (*it)[2].str()));
  return codes;
}

// The characters of each Text operator of the job.
std::vector<int> TextLengths(const std::vector<uint8_t>& job, std::string* all) {
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(job);
  EXPECT_TRUE(result.ok) << result.error;
  std::vector<int> lengths;
  static const std::regex text("Text TextData=u?s?int\\d+_array\\[(\\d+)\\]");
  for (const std::string& full : result.lines) {
    *all += full + "\n";
    std::smatch m;
    const std::string line = full.substr(full.find(' ') + 1);
    if (std::regex_search(line, m, text) && line.rfind("Text ", 0) == 0) lengths.push_back(std::stoi(m[1]));
  }
  return lengths;
}

class DocumentEventsTest : public SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // The trace log on, with kemaroiu's lines: the switch file lies beside
    // the configuration file.
    HANDLE printer = Open();
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed));
    std::u16string config(reinterpret_cast<DRIVER_INFO_3W*>(buffer.data())->pConfigFile);
    config.resize(config.rfind(u'\\') + 1);
    config += u"kemaro.cfg";
    HANDLE file = CreateFileW(config.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char text[] = "[DEFAULT]\r\nLog = 0x3\r\n";
    DWORD written = 0;
    WriteFile(file, text, sizeof text - 1, &written, nullptr);
    CloseHandle(file);
  }

  fs::path TraceFile() {
    return kemaro::testing::test_root() / "drive_c" / "DEBUG_LOG" / "WIN2000" / "DDI_PRNUI_TRACE_LOG.txt";
  }

  // Writes a number setting in the type the setting has.
  static void Set(std::vector<BYTE>& settings, WORD id, int value) {
    WORD type = 0;
    DWORD length = 0;
    SETTING_VALUE slot = 0;
    ASSERT_EQ(GetEffectiveSettingValue(id, Dm(settings), nullptr, &type, &length, &slot), 0) << id;
    ASSERT_EQ(SetSettingAs(Dm(settings), nullptr, id, type, value), 0) << id;
  }

  // The printer's settings with the stamp "DRAFT COPY"; the extension part
  // is stored with the printer, where the document events read it.
  std::vector<BYTE> StampedSettings(HANDLE printer) {
    std::vector<BYTE> settings = DefaultDevmode(printer);
    settings.resize(FULL_SETTINGS_BUFFER_BYTES);
    EXPECT_TRUE(GetDefaultExtension(printer, settings.data() + DRIVER_DEVMODE_BYTES));
    EXPECT_EQ(SetSettingAs(Dm(settings), nullptr, 297, SETTING_TYPE_TEXT, u"Draft"), 0);
    EXPECT_EQ(SetSettingAs(Dm(settings), nullptr, 299, SETTING_TYPE_TEXT, u"DRAFT COPY"), 0);
    // 24 points of DejaVu Sans, upright.
    LOGFONTW font{};
    font.lfHeight = 24;
    font.lfWeight = FW_NORMAL;
    std::u16string face = u"DejaVu Sans";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    SETTING_VALUE slot = reinterpret_cast<ULONG_PTR>(&font);
    EXPECT_TRUE(SetSettingValue(304, Dm(settings), nullptr, sizeof font, SETTING_TYPE_LOGFONT, &slot));
    return settings;
  }

  void StoreExtension(std::vector<BYTE>& settings) {
    HANDLE printer = Open(PRINTER_ALL_ACCESS);
    ASSERT_TRUE(WriteExtensionRecords(printer, nullptr, 2, nullptr, 0, settings.data() + DRIVER_DEVMODE_BYTES,
                                      nullptr, 0));
  }

  std::vector<uint8_t> Print(std::vector<BYTE>& settings, int pages) {
    std::u16string name(kPrinter);
    HDC dc = CreateDCW(nullptr, name.c_str(), nullptr, Dm(settings));
    EXPECT_TRUE(dc) << GetLastError();
    if (!dc) return {};
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Quarterly report";
    EXPECT_GT(StartDocW(dc, &doc), 0) << GetLastError();
    for (int i = 0; i < pages; ++i) {
      EXPECT_GT(StartPage(dc), 0);
      EXPECT_TRUE(Rectangle(dc, 100, 100, 400, 300));
      EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    return ReadBytes(kemaro::sample::PortFile());
  }

  std::vector<std::string> Sent() { return SentEscapes(ReadText(TraceFile())); }
};

std::string Join(const std::vector<std::string>& items, size_t from = 0, size_t count = std::string::npos) {
  std::string all;
  for (size_t i = from; i < items.size() && i - from < count; ++i) all += (i > from ? " " : "") + items[i];
  return all;
}

// The items of `sent` from the first one equal to `first`.
std::vector<std::string> From(const std::vector<std::string>& sent, const std::string& first) {
  auto it = std::find(sent.begin(), sent.end(), first);
  return std::vector<std::string>(it, sent.end());
}

TEST_F(DocumentEventsTest, AJobHandsItsDataToTheRendererInOrderAndPrintsThePlacedStamp) {
  HANDLE printer = Open();
  std::vector<BYTE> settings = StampedSettings(printer);
  Set(settings, 1288, 0);     // placed on the page, not over the sheet
  Set(settings, 303, 0x202);  // centred
  Set(settings, 302, 1);      // in a rectangle
  const std::vector<uint8_t> job = Print(settings, 1);
  ASSERT_FALSE(job.empty());
  const std::vector<std::string> sent = Sent();
  // The document start, then the job data block (document name, settings,
  // printer data, annotation texts, overrides) inside the settings lock,
  // then the page's margins and the stamp at its end, with its pass
  // switched on and off again around the drawing. A placed stamp on the
  // page's own area needs no overlay offset.
  EXPECT_EQ(Join(From(sent, "0x5020(1)"), 0, 21),
            "0x5020(1) 0x5002() 0x5028() 0x5009() 0x5005() "
            "0x502A() 0x5002() 0x5021(0) 0x5100(1) 0x5023() 0x5005() 0x500B() 0x5007() 0x5029() 0x5021(1) "
            "0x5002() 0x5010(9,46,46,46,46) "
            "0x5001(0) 0x5002() 0x5003(1) 0x5003(0)")
      << Join(sent);
  std::string decoded;
  const std::vector<int> texts = TextLengths(job, &decoded);
  // The stamp's text once, in its frame; the printer's defaults switch
  // every annotation field off, so no annotation line is printed.
  ASSERT_EQ(texts, std::vector<int>{10}) << decoded;
  EXPECT_NE(decoded.find("DNAME=Quarterly report"), std::string::npos);
  std::smatch m;
  static const std::regex cursor(
      "SetCursor Point=\\((\\d+),(\\d+)\\)[\\s\\S]*?NullBrush[\\s\\S]*?Rectangle BoundingBox=\\((\\d+),(\\d+),(\\d+),(\\d+)\\)");
  ASSERT_TRUE(std::regex_search(decoded, m, cursor)) << decoded;
  const int x = std::stoi(m[1]), y = std::stoi(m[2]);
  EXPECT_LT(std::stoi(m[3]), x);
  EXPECT_GT(std::stoi(m[5]), x);
  EXPECT_LT(std::stoi(m[4]), y);
  EXPECT_GT(std::stoi(m[6]), y);
}

TEST_F(DocumentEventsTest, ASheetStampIsTiledWithAnOffsetBeforeEachCopyAndTheAnnotationJoinsItsFields) {
  HANDLE printer = Open();
  std::vector<BYTE> settings = StampedSettings(printer);
  Set(settings, 1288, 1);  // over the whole sheet, in a grid
  Set(settings, 302, 0);
  // User and document name on one line at the top left; the rest off.
  for (WORD id = 351; id <= 356; ++id) Set(settings, id, -1);
  Set(settings, 351, 0x101);
  Set(settings, 353, 0x101);
  Set(settings, 1296, 1);
  Set(settings, 1298, 1);
  StoreExtension(settings);
  const std::vector<uint8_t> job = Print(settings, 1);
  ASSERT_FALSE(job.empty());
  const std::vector<std::string> sent = From(Sent(), "0x5001(0)");
  ASSERT_GE(sent.size(), 4u) << Join(Sent());
  EXPECT_EQ(Join(sent, 0, 3), "0x5001(0) 0x5002() 0x5003(1)");
  // Every copy of the grid gets its offset first; the first one is none.
  size_t i = 3, copies = 0;
  EXPECT_EQ(sent[i], "0x5004(0,0)");
  while (i < sent.size() && sent[i].rfind("0x5004(", 0) == 0) ++i, ++copies;
  EXPECT_GT(copies, 1u);
  ASSERT_LT(i, sent.size());
  EXPECT_EQ(Join(sent, i, 5), "0x5003(0) 0x5006() 0x5008(1) " + sent[i + 3] + " 0x5008(0)");
  EXPECT_EQ(sent[i + 3].rfind("0x5004(", 0), 0u) << Join(sent);

  std::string decoded;
  const std::vector<int> texts = TextLengths(job, &decoded);
  ASSERT_EQ(texts.size(), copies + 1) << decoded;
  for (size_t c = 0; c < copies; ++c) EXPECT_EQ(texts[c], 10);
  // "<user> : Quarterly report"
  WCHAR user[257] = {};
  GetDocumentUserName(user, 257);
  EXPECT_EQ(texts.back(), static_cast<int>(std::u16string(user).size() + 3 + 16)) << decoded;
}

TEST_F(DocumentEventsTest, ReadyJobHeadersGoToTheRendererWhichPrintsThem) {
  HANDLE printer = Open();
  std::vector<BYTE> settings = StampedSettings(printer);
  Set(settings, 1333, 1);
  StoreExtension(settings);
  const std::vector<uint8_t> job = Print(settings, 1);
  ASSERT_FALSE(job.empty());
  const std::string sent = Join(Sent());
  EXPECT_NE(sent.find("0x5007() 0x5029() 0x5025() 0x5021(1)"), std::string::npos) << sent;
  std::string decoded;
  TextLengths(job, &decoded);
  EXPECT_NE(decoded.find("DNAME=Quarterly report"), std::string::npos) << decoded;
}

// On a page of a real job: a stamp that cannot be drawn still switches the
// renderer's stamp pass off again.
TEST_F(DocumentEventsTest, AFailedStampLeavesThePassSwitchedOff) {
  HANDLE printer = Open();
  std::vector<BYTE> settings = StampedSettings(printer);
  std::u16string name(kPrinter);
  HDC dc = CreateDCW(nullptr, name.c_str(), nullptr, Dm(settings));
  ASSERT_TRUE(dc);
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Pass";
  ASSERT_GT(StartDocW(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  // No stamp text: nothing can be drawn.
  std::vector<BYTE> job(FULL_SETTINGS_BUFFER_BYTES);
  ASSERT_EQ(ExtEscape(dc, 0x5002, 0, nullptr, static_cast<int>(job.size()), reinterpret_cast<LPSTR>(job.data())), 1);
  ASSERT_EQ(SetSettingAs(Dm(job), nullptr, 299, SETTING_TYPE_TEXT, u""), 0);
  StampPlacement placement{};
  placement.stampThisPage = 1;
  placement.stampArea[2] = placement.stampArea[3] = 1000;
  EXPECT_EQ(DrawStampOnPage(dc, Dm(job), &placement), -1);
  DWORD passOn = 7;
  EXPECT_EQ(ExtEscape(dc, 0x5003, 0, nullptr, sizeof passOn, reinterpret_cast<LPSTR>(&passOn)), 1);
  EXPECT_EQ(passOn, 0u);
  // Areas the renderer might get wrong (not a number, beyond any page) are
  // drawn or refused, never turned into coordinates that overflow.
  ASSERT_EQ(SetSettingAs(Dm(job), nullptr, 299, SETTING_TYPE_TEXT, u"DRAFT COPY"), 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const StampPlacement odd[] = {
      {0, 1, 0, {nan, 0, 1000, 1000}, {0, 0, 0, 0}},
      {0, 1, 0, {-3e38f, -3e38f, 3e38f, 3e38f}, {0, 0, 0, 0}},
      {1, 0, 0, {0, 0, 0, 0}, {0, 0, 1e30f, 1e30f}},
  };
  for (const StampPlacement& p : odd) {
    const int drawn = DrawStampOnPage(dc, Dm(job), &p);
    EXPECT_TRUE(drawn == 1 || drawn == -1);
    passOn = 7;
    EXPECT_EQ(ExtEscape(dc, 0x5003, 0, nullptr, sizeof passOn, reinterpret_cast<LPSTR>(&passOn)), 1);
    EXPECT_EQ(passOn, 0u);
  }
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
}

// The paper's margins as the user or the printer stored them: on every page
// in 0x5010, and in the tail of the DEVMODE the DC gets when setting 387 asks
// for it; the user's own only when setting 463 says so.
class PaperMarginsTest : public DocumentEventsTest {
 protected:
  void StoreMargins(bool perUser, const LONG stored[4]) {
    HANDLE printer = Open(PRINTER_ALL_ACCESS);
    LONG copy[4] = {stored[0], stored[1], stored[2], stored[3]};
    if (perUser) {
      ModelHandle* model = ModelOpen(printer);
      ASSERT_NE(model, nullptr);
      LPWSTR machinePath = nullptr;
      DddReadRegistryPath(model->model, MODEL_REGISTRY_MACHINE_KEY, &machinePath);
      ASSERT_EQ(StoreUserMarginValue(printer, machinePath, kA4, copy), MARGIN_OK);
      if (machinePath) GlobalFree(machinePath);
      ModelClose(model);
    } else {
      PaperMarginTable* table = ReadMarginTable(printer);
      ASSERT_NE(table, nullptr);
      ASSERT_EQ(PutMarginTableEntry(printer, table, kA4, copy), MARGIN_OK);
      ASSERT_EQ(SaveMarginTable(printer, table), MARGIN_OK);
      FreeMarginTable(table);
    }
  }
  static constexpr WORD kA4 = 9;
};

struct MarginCase {
  const char* what;
  int perUserSetting;                // setting 463 of the job
  bool storedPerUser, storedInTable;
  std::string sent;                  // 0x5010 as the job sent it
  std::vector<SHORT> tail;           // the DEVMODE tail with setting 387 on
};

TEST_F(PaperMarginsTest, AJobSendsThePapersStoredMarginsOnEveryPageAndInTheDevmodeTail) {
  // Stored as 10, 20, 30, 40 (per user) or 50, 60, 70, 80 (the printer's
  // table); the renderer takes the third and fourth first.
  const LONG userStored[4] = {10, 20, 30, 40};
  const LONG tableStored[4] = {50, 60, 70, 80};
  const MarginCase cases[] = {
      {"nothing stored", 1, false, false, "0x5010(9,46,46,46,46)", {9, 46, 46, 46, 46}},
      {"the printer's table", 0, true, true, "0x5010(9,70,80,50,60)", {9, 70, 80, 50, 60}},
      {"the user's own first", 1, true, true, "0x5010(9,30,40,10,20)", {9, 30, 40, 10, 20}},
      {"the user's own only when asked for", 0, true, false, "0x5010(9,46,46,46,46)", {9, 46, 46, 46, 46}},
  };
  auto dde = Export<PFN_DrvDocumentEvent>("DrvDocumentEvent");
  ASSERT_TRUE(dde);
  for (const MarginCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.storedPerUser) StoreMargins(true, userStored);
    if (c.storedInTable) StoreMargins(false, tableStored);
    HANDLE printer = Open();
    std::vector<BYTE> settings = DefaultDevmode(printer);
    Set(settings, 8, kA4);
    Set(settings, 463, c.perUserSetting);

    // The DEVMODE of the DC, as GDI asks for it at CreateDC.
    Set(settings, 387, 1);
    std::u16string device(kPrinter);
    DOCEVENT_CREATEDCPRE pre{};
    pre.pszDevice = device.data();
    pre.pdm = Dm(settings);
    PDEVMODEW converted = nullptr;
    ASSERT_EQ(dde(printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof converted, &converted), 1);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->dmDriverExtra, 1322);
    std::vector<SHORT> tail(5);
    std::memcpy(tail.data(), reinterpret_cast<BYTE*>(converted) + 1532, 10);
    EXPECT_EQ(tail, c.tail);
    dde(printer, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof converted, &converted, 0, nullptr);
    dde(printer, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    Set(settings, 387, 0);

    // A printed job of two pages: each page sends the margins.
    DeleteFileW(TraceFile().u16string().c_str());
    ASSERT_FALSE(Print(settings, 2).empty());
    const std::vector<std::string> sent = Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), c.sent), 2) << Join(sent);

    // Nothing left for the next case.
    HANDLE full = Open(PRINTER_ALL_ACCESS);
    ASSERT_EQ(ClearMargins(full, FALSE, nullptr), MARGIN_OK);
    ASSERT_EQ(ClearMargins(full, TRUE, nullptr), MARGIN_OK);
  }
}

TEST(JobHeaderTable, ItsSizeIsBoundedByTheFaxRecordsLimitAndNeverWraps) {
  struct Case {
    DWORD count, entrySize, bytes;
  } cases[] = {
      {1, 4096, 16 + 4100},
      {86, 4096, 16 + 86 * 4100},
      {0, 4096, 0},            // no header
      {87, 4096, 0},           // more destinations than a fax record holds
      {0xFFFFFFFF, 4096, 0},
      {2, 0xFFFFFFF0u, 0},     // wraps 32 bits
      {1, 2, 0},               // no room for the length
  };
  for (const Case& c : cases)
    EXPECT_EQ(JobHeaderTableBytes(c.count, c.entrySize), c.bytes) << c.count << " x " << c.entrySize;
}

TEST(FitTextToAnsiChars, KeepsWhatTheAnsiFormHoldsWithinTheLimit) {
  struct Case {
    const char16_t* text;
    int limit;
    const char16_t* fitted;
  } cases[] = {
      {u"alice", 63, u"alice"},
      {u"alice\\host", 5, u"alice"},
      {u"", 31, u""},
      {u"a", 0, u""},
  };
  for (const Case& c : cases) {
    WCHAR out[1024] = {};
    FitTextToAnsiChars(c.text, out, c.limit);
    EXPECT_EQ(std::u16string(out), std::u16string(c.fitted)) << c.limit;
  }
}

}  // namespace
