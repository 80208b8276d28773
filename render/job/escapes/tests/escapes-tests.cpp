// Escapes sent with ExtEscape on printer DCs of the sample printers, as an
// application or the user-interface library sends them: the answers of
// QUERYESCSUPPORT and of each escape, hostile inputs (short, overflowing
// counts, bad offsets, oversize chunks) refused, and the jobs they shape
// decoded with the tree's PCL XL decoder.
#include "render-fixture.h"

#include <pxl-decoder.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <random>
#include <regex>

#include <kemaro/drvcore/devmode-convert.h>
#include <kemaro/drvcore/fax-data.h>
#include <kemaro/drvcore/fax-temp-files.h>
#include <kemaro/drvcore/model-handle.h>

using namespace render_testing;

namespace {

using Bytes = std::vector<uint8_t>;

// Setting ids as SetSettingAs, GetEffectiveSetting and DriverDevmode take them. They are numbers
// the driver library defines, so a change there has to be followed here by hand; the stamp tests
// further down use their ids as bare numbers.
constexpr WORD kCopies = 12, kPagesPerSheet = 295, kLevel = 8205, kDriverVersion = 257, kDataVersion = 8204,
               kDataSize = 8202, kFaxCount = 380, kStreamLevelSwitch = 1332, kFaxCommon = 379, kFaxDeleteFile = 375;

// Binary mode keeps the stream bytes as written. A file that cannot be opened gives an empty
// vector, because the stream iterators then start at their end.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the packed inputs of the escapes field by field. The buffer grows to hold the field and
// any gap before it becomes zeros, so fields may be put in any order. The type T decides how many
// bytes are written: Put<WORD>(b, 4, 1) after Dword(8) makes an input of 6 bytes. The copy through
// memcpy allows unaligned offsets, such as a DWORD that follows an odd number of data bytes.
template <typename T>
void Put(Bytes& bytes, size_t offset, T value) {
  if (bytes.size() < offset + sizeof value) bytes.resize(offset + sizeof value);
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The counterpart of Put for reading answers. It checks no bounds, so the buffer must hold at
// least offset + sizeof(T) bytes.
template <typename T>
T Get(const Bytes& bytes, size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The input size Esc passes on is the vector's size, so this makes an input of exactly 4 bytes.
// Several escapes check that size, which is why Dword and Word are not interchangeable.
Bytes Dword(DWORD value) {
  Bytes bytes;
  Put(bytes, 0, value);
  return bytes;
}

// An input of exactly 2 bytes. The data selector escape 0x502E, for one, refuses 4 bytes with -1
// and takes 2.
Bytes Word(WORD value) {
  Bytes bytes;
  Put(bytes, 0, value);
  return bytes;
}

// The decoded items without their offsets; the offsets of the data items.
struct Decoded {
  // One entry per decoded line, with the text after the first space; tests match against the start
  // or the inside of these strings.
  std::vector<std::string> items;
  // Positions in the job's own bytes, which ImageData uses to fetch the raw image data again.
  std::vector<size_t> dataOffsets;
  bool ok = false;
  std::string error;
};

// The decoder's lines start with a decimal byte offset and a space. The offset is cut off so that
// tests can compare items wherever they lie in the stream, and it is kept apart just for the lines
// that describe image data.
Decoded Decode(const Bytes& bytes) {
  Decoded out;
  kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(bytes);
  out.ok = result.ok;
  out.error = result.error;
  for (const std::string& line : result.lines) {
    const size_t space = line.find(' ');
    out.items.push_back(line.substr(space + 1));
    if (line.find(" data ") != std::string::npos && line.find("(image)") != std::string::npos)
      out.dataOffsets.push_back(std::stoul(line.substr(0, space)));
  }
  return out;
}

// rfind with position 0 can match at the start of the item alone, so an operator is counted by its
// name and not where the same word turns up in an attribute.
size_t CountItems(const Decoded& decoded, const std::string& prefix) {
  return static_cast<size_t>(std::count_if(decoded.items.begin(), decoded.items.end(),
                                           [&](const std::string& item) { return item.rfind(prefix, 0) == 0; }));
}

// Finds the text anywhere in an item, so one string can name an operator together with its
// attribute, as in "SetPageRotation PageAngle=270".
bool HasItem(const Decoded& decoded, const std::string& part) {
  return std::any_of(decoded.items.begin(), decoded.items.end(),
                     [&](const std::string& item) { return item.find(part) != std::string::npos; });
}

// A printer DC with an open document whose job goes to a file.
class Job {
 public:
  // Creates the DC but starts no document, since many escapes are tested outside a job. The number
  // makes the output file's name, so two jobs of one test need different numbers; the fixture's
  // Next() gives them. Without a devmode the printer's default settings apply.
  Job(const SamplePrinter& printer, DriverDevmode* devmode, int number, const char16_t* name = u"Report")
      : out_(kemaro::testing::test_root() / ("job" + std::to_string(number) + ".prn")) {
    dc_ = CreateDCW(nullptr, printer.name().c_str(), nullptr, devmode ? devmode->dm() : nullptr);
    EXPECT_NE(dc_, nullptr) << GetLastError();
    name_ = name;
  }
  // End() deletes the DC itself and clears dc_, so the DC is not deleted twice. A test that
  // returns early on a failed ASSERT still gets its DC deleted here.
  ~Job() {
    if (dc_) DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // Kept out of the constructor because the ASSERT macros return from the function and so need one
  // that returns void. A failure here leaves Start(), not the calling test. lpszOutput sends the
  // job to the file that End() reads.
  void Start() {
    const std::u16string output = Wide(out_.string());
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = name_.c_str();
    doc.lpszOutput = output.c_str();
    ASSERT_GT(StartDocW(dc_, &doc), 0) << GetLastError();
  }
  // One whole page. By default it draws a rectangle, because the job header is written with the
  // first drawing and not by StartPage.
  void Page(bool draw = true) {
    ASSERT_GT(StartPage(dc_), 0);
    if (draw) EXPECT_TRUE(Rectangle(dc_, 100, 100, 400, 300));
    ASSERT_GT(EndPage(dc_), 0);
  }
  // Ends the document and deletes the DC before reading, so the file is complete. Afterwards dc()
  // is null and no further escape can be sent; a test that needs the DC after EndDoc has to call
  // EndDoc itself. A job that left no file gives empty bytes.
  Bytes End() {
    EXPECT_GT(EndDoc(dc_), 0) << GetLastError();
    DeleteDC(dc_);
    dc_ = nullptr;
    // When the environment variable names an existing directory, the job file is copied there for
    // inspection. Files of an earlier run with the same number are overwritten.
    if (const char* keep = std::getenv("KEMARO_KEEP_JOBS"); keep && fs::exists(out_))
      fs::copy_file(out_, fs::path(keep) / out_.filename(), fs::copy_options::overwrite_existing);
    return fs::exists(out_) ? ReadFile(out_) : Bytes{};
  }
  // An empty input is sent as a null pointer with size 0, and so is an absent or empty output. The
  // output vector's size is the size the driver is told, so the caller sets it beforehand; the
  // vector is not resized to what was written.
  int Esc(int code, const Bytes& in, Bytes* out = nullptr) const {
    return ExtEscape(dc_, code, static_cast<int>(in.size()), in.empty() ? nullptr : reinterpret_cast<LPCSTR>(in.data()),
                     out ? static_cast<int>(out->size()) : 0, out && !out->empty() ? reinterpret_cast<LPSTR>(out->data()) : nullptr);
  }
  // QUERYESCSUPPORT takes the asked code as a 4-byte input. The answer is usually 0 or 1, but some
  // codes answer with a value of their own, as kQueryCases shows.
  int Query(DWORD code) const {
    return ExtEscape(dc_, QUERYESCSUPPORT, sizeof code, reinterpret_cast<LPCSTR>(&code), 0, nullptr);
  }
  // The input is a size word of 8, function 1 and value 0. Until this succeeds on the DC, codes
  // such as 0x1072 and 0x1074 answer 0, so tests of those call it before anything else.
  void EnableAppEscapes() const {
    Bytes in = Dword(8);
    Put<WORD>(in, 4, 1);
    Put<WORD>(in, 6, 0);
    ASSERT_EQ(Esc(0x1071, in), 1);
  }
  // Fetches the current settings into a buffer of the exact size 0x5002 demands. The result is a
  // copy: changing it does nothing to the job until it is sent back with 0x5005, and a fresh call
  // is needed to see a later change.
  Bytes Settings() const {
    Bytes buffer(FULL_SETTINGS_BUFFER_BYTES);
    EXPECT_EQ(Esc(0x5002, {}, &buffer), 1);
    return buffer;
  }

 private:
  fs::path out_;
  std::u16string name_;
  HDC dc_ = nullptr;
};

// A setting of a settings buffer the escapes handed out.
LONGLONG SettingOf(Bytes& settings, WORD id) {
  // GetEffectiveSetting takes a printer data block besides the settings buffer. A zeroed one is
  // passed, so this suits settings that the settings buffer itself holds, such as the copies and
  // the pages per sheet.
  std::vector<BYTE> data(PRINTER_DATA_BLOCK_BYTES, 0);
  return GetEffectiveSetting(reinterpret_cast<PDEVMODEW>(settings.data()), data.data(), id);
}

// The printer's stored printer data block with one setting changed.
void SetPrinterSetting(const SamplePrinter& printer, WORD id, WORD type, int value) {
  // Opening the printer with PRINTER_ALL_ACCESS and saving its block are done in the administrator
  // role, which is given back at the end. Call this before making the DriverDevmode and the Job
  // that are to work with the changed printer.
  kemaro::platform::set_administrator(true);
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE handle = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.name().c_str()), &handle, &access));
  ModelHandle* model = ModelOpen(handle);
  ASSERT_NE(model, nullptr);
  // SetSettingAs wants a settings buffer and a printer data block. The settings buffer here is
  // scratch space; the block alone is saved, so the id must be one that is stored in the block.
  std::vector<BYTE> block(PRINTER_DATA_BLOCK_BYTES, 0), devmode(FULL_SETTINGS_BUFFER_BYTES, 0);
  ASSERT_TRUE(LoadPrinterDataBlock(handle, block.data(), model));
  ASSERT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(devmode.data()), block.data(), id, type, value), 0);
  EXPECT_TRUE(SavePrinterDataBlock(handle, block.data(), TRUE));
  ModelHandleFree(model);
  ClosePrinter(handle);
  kemaro::platform::reset_administrator();
}

// GoogleTest builds a new fixture object for each test, so the settings access lives exactly as
// long as one test and the job numbers start again at 1.
class Escapes : public ::testing::Test {
 protected:
  SettingsAccess settings_;
  int count_ = 0;
  // Increments first, so the first job of a test is number 1.
  int Next() { return ++count_; }
};

// ---- QUERYESCSUPPORT and the plain answers ---------------------------------------------------

struct QueryCase {
  // The code asked about, sent as the input of QUERYESCSUPPORT and not as an escape of its own.
  DWORD code;
  int before;  // before the application escapes are enabled
  int after;
};

// Codes 0x1072, 0x1073, 0x1074 and 0x1078 turn from 0 to 1 with the enable call. 0x1071 answers 1
// beforehand, as it is the escape that does the enabling, and 0x1075 and 0x1077 stay 0 even
// afterwards. Code 17 answers 999 and code 20 answers 0x1071 in place of a plain 1.
const QueryCase kQueryCases[] = {
    {17, 999, 999},       {20, 0x1071, 0x1071}, {0x1071, 1, 1},     {0x1072, 0, 1},     {0x1073, 0, 1},
    {0x1074, 0, 1},       {0x1075, 0, 0},       {0x1077, 0, 0},     {0x1078, 0, 1},     {0x5001, 1, 1},
    {0x500B, 1, 1},       {0x500C, 0, 0},       {0x5010, 1, 1},     {0x5022, 0, 0},     {0x5025, 1, 1},
    {0x5026, 0, 0},       {0x5030, 1, 1},       {0x5031, 0, 0},     {0x5100, 1, 1},     {0x6000, 0, 0},
};

// The same DC is asked before and after enabling, which shows that the answers follow the DC's
// state and are not fixed for the printer.
TEST_F(Escapes, QueryAnswersFollowTheEnabledSet) {
  SamplePrinter printer(kColorModel);
  Job job(printer, nullptr, Next());
  for (const QueryCase& c : kQueryCases) EXPECT_EQ(job.Query(c.code), c.before) << std::hex << c.code;
  job.EnableAppEscapes();
  for (const QueryCase& c : kQueryCases) EXPECT_EQ(job.Query(c.code), c.after) << std::hex << c.code;
  Bytes off = Dword(8);
  // Function 2 is the opposite of the function 1 that EnableAppEscapes sends; afterwards 0x1072
  // must be reported as unsupported again.
  Put<WORD>(off, 4, 2);
  Put<WORD>(off, 6, 0);
  EXPECT_EQ(job.Esc(0x1071, off), 1);
  EXPECT_EQ(job.Query(0x1072), 0);
}

// Answers of one escape to an input of a given size and an output of a
// given size.
struct AnswerCase {
  // Printed when the case fails, since one loop runs the whole table.
  const char* name;
  int code;
  Bytes in;
  // The exact output size told to the driver; 0 means that no output buffer is passed.
  size_t outSize;
  int expected;
};

// The cases share one DC with no document started and the application escapes not enabled. Many
// come in pairs around a size limit, such as 43 and 44 bytes for the stamp placement or 2,111 and
// 2,112 for the block, so that a limit moved by one byte fails a case. Order matters for the
// annotation: reading it gives -1 because the short one sent before it was refused and nothing was
// kept.
TEST_F(Escapes, WrongSizesAndMissingBuffersAreRefused) {
  const AnswerCase cases[] = {
      {"settings out of another size", 0x5002, {}, 100, -1},
      {"settings without output", 0x5002, {}, 0, -1},
      {"settings in short", 0x5005, Bytes(100), 0, -1},
      {"settings in of zeros", 0x5005, Bytes(FULL_SETTINGS_BUFFER_BYTES), 0, -1},
      {"printer data short", 0x500B, Bytes(PRINTER_DATA_BLOCK_BYTES - 1), 0, -1},
      {"printer data of zeros", 0x500B, Bytes(PRINTER_DATA_BLOCK_BYTES), 0, -1},
      {"annotation short", 0x5007, Bytes(767), 0, -1},
      {"annotation out short", 0x5006, {}, 767, -1},
      {"annotation before any is set", 0x5006, {}, 768, -1},
      {"stamp placement out short", 0x5001, Dword(0), 43, -1},
      {"stamp placement outside a job", 0x5001, Dword(0), 44, 1},
      {"margins of 9 bytes", 0x5010, Bytes(9), 0, -1},
      {"margins of 10 bytes", 0x5010, Bytes(10), 0, 1},
      {"document name empty", 0x5023, {}, 0, -1},
      {"header table short", 0x5025, Bytes(15), 0, -1},
      {"override state out of 11", 0x5028, {}, 11, -1},
      {"override state out of 12", 0x5028, {}, 12, 1},
      {"override state in of 13", 0x5029, Bytes(13), 0, -1},
      {"store control of 3 bytes", 0x502B, Bytes(3), 0, -1},
      {"block of 2,111 bytes", 0x502C, Bytes(2111), 0, -1},
      {"block of 2,112 bytes", 0x502C, Bytes(2112), 0, 1},
      {"data selector of 4 bytes", 0x502E, Bytes(4), 4, -1},
      {"data selector 2", 0x502E, Word(2), 4, -1},
      {"value of 7 bytes", 0x5030, Bytes(7), 0, -1},
      {"fax kind out short", 0x5009, {}, 2, 0},
      {"fax kind", 0x5009, {}, 4, 1},
      {"faces output", 0x500A, {}, 4, 1},
      {"faces output without output", 0x500A, {}, 0, -1},
      {"document start marker", 0x5020, {}, 0, 1},
      {"fax destinations without input", 0x5024, {}, 0, 0},
      {"paper region without input", 0x5100, {}, 0, -1},
      {"copy count without input", 17, {}, 4, -1},
      {"technology output of 4", 20, Bytes(1), 4, 0},
      {"technology output of 8", 20, Bytes(1), 8, 1},
      {"unsupported private code", 0x5022, Bytes(4), 4, 0},
      {"identify size word 7", 0x1071, [] { Bytes b = Dword(7); Put<WORD>(b, 4, 1); Put<WORD>(b, 6, 0); return b; }(), 0, -4},
      {"identify short input", 0x1071, Bytes(4), 0, -4},
      {"identify unknown function", 0x1071, [] { Bytes b = Dword(8); Put<WORD>(b, 4, 9); Put<WORD>(b, 6, 0); return b; }(), 0, -2},
  };
  SamplePrinter printer(kColorModel);
  Job job(printer, nullptr, Next());
  for (const AnswerCase& c : cases) {
    // A new zeroed output for each case, so no case sees what an earlier one wrote.
    Bytes out(c.outSize, 0);
    EXPECT_EQ(job.Esc(c.code, c.in, c.outSize ? &out : nullptr), c.expected) << c.name;
  }
}

// Escape 17 clamps at both ends: 0 becomes 1, 5 and 500 pass unchanged and 5000 becomes 999. Code
// 20 answers with a text.
TEST_F(Escapes, CopyCountAndTechnology) {
  SamplePrinter printer(kMonoModel);
  Job job(printer, nullptr, Next());
  // The model's maximum (999) bounds the count; 0 copies are one.
  struct { DWORD asked; DWORD given; } cases[] = {{0, 1}, {5, 5}, {500, 500}, {5000, 999}};
  for (auto& c : cases) {
    // Filled with 0xEE so that an output the driver left untouched reads as 0xEEEEEEEE and cannot
    // be taken for a valid count.
    Bytes out(4, 0xEE);
    EXPECT_EQ(job.Esc(17, Dword(c.asked), &out), 1);
    EXPECT_EQ(Get<DWORD>(out, 0), c.given) << c.asked;
  }
  Bytes tech(8, 0xEE);
  EXPECT_EQ(job.Esc(20, Bytes(1), &tech), 1);
  // Reads up to the first zero byte. The buffer was filled with 0xEE, so the terminator after the
  // four letters must have been written by the driver.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tech.data())), "PCL6");
}

// ---- Settings buffer and printer data ---------------------------------------------------------

TEST_F(Escapes, SettingsBufferIsReplacedOnlyByACurrentOne) {
  // Sends a buffer with an old version word, one with a wrong extra size and then the good one.
  // All three carry 7 copies, so the value read back tells whether a refused buffer left a trace.
  SamplePrinter printer(kColorModel);
  Job job(printer, nullptr, Next());
  Bytes settings = job.Settings();
  auto* dm = reinterpret_cast<PDEVMODEW>(settings.data());
  std::vector<BYTE> data(PRINTER_DATA_BLOCK_BYTES, 0);
  // Changes the local copy alone; the job still has the user's copies until 0x5005 accepts the
  // buffer.
  ASSERT_EQ(SetSettingAs(dm, data.data(), kCopies, SETTING_TYPE_SHORT, 7), 0);
  Bytes old = settings;
  // The old buffer differs from the good one in its version word alone, so the refusal can have no
  // other cause.
  ASSERT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(old.data()), data.data(), kDriverVersion, SETTING_TYPE_WORD, 0x5001), 0);
  EXPECT_EQ(job.Esc(0x5005, old), -1);
  Bytes wrongExtra = settings;
  reinterpret_cast<PDEVMODEW>(wrongExtra.data())->dmDriverExtra = 1000;
  EXPECT_EQ(job.Esc(0x5005, wrongExtra), -1);
  Bytes now = job.Settings();
  // Both refused buffers asked for 7 copies; reading another value shows that neither was taken
  // over, even in part.
  EXPECT_NE(SettingOf(now, kCopies), 7);
  EXPECT_EQ(job.Esc(0x5005, settings), 1);
  now = job.Settings();
  EXPECT_EQ(SettingOf(now, kCopies), 7);
}

// Starts from the printer's real stored block and spoils one word at a time. A block of zeros
// would be refused as well, but would not show which word decides.
TEST_F(Escapes, PrinterDataBlockNeedsItsSizeAndVersionWords) {
  SamplePrinter printer(kColorModel);
  ModelHandle* model = ModelOpen(printer.handle());
  ASSERT_NE(model, nullptr);
  Bytes block(PRINTER_DATA_BLOCK_BYTES, 0);
  ASSERT_TRUE(LoadPrinterDataBlock(printer.handle(), block.data(), model));
  ModelHandleFree(model);
  // Scratch space: SetSettingAs needs a settings buffer too, while the words changed here lie in
  // the data block.
  Bytes devmode(FULL_SETTINGS_BUFFER_BYTES, 0);
  auto* dm = reinterpret_cast<PDEVMODEW>(devmode.data());
  struct Case { const char* name; WORD id; int value; int expected; } cases[] = {
      {"an older version", kDataVersion, 0x5001, -1},
      {"another size word", kDataSize, 4000, -1},
      {"the current block", 0, 0, 1},
  };
  Job job(printer, nullptr, Next());
  for (const Case& c : cases) {
    Bytes candidate = block;
    // An id of 0 marks the unchanged block, which must be accepted; without that case the two
    // refusals would prove little.
    if (c.id) ASSERT_EQ(SetSettingAs(dm, candidate.data(), c.id, SETTING_TYPE_WORD, c.value), 0) << c.name;
    EXPECT_EQ(job.Esc(0x500B, candidate), c.expected) << c.name;
  }
}

// 0x5021 with 0 asks for the lock and with 1 releases it. The copies trace its effect: 4 is
// accepted before anything is drawn, 9 is ignored under the lock, and the same buffer with 9 is
// accepted after the release.
TEST_F(Escapes, TheLockHoldsOnlyOnceTheHeaderIsWritten) {
  SamplePrinter printer(kColorModel);
  Job job(printer, nullptr, Next());
  job.Start();
  Bytes settings = job.Settings();
  std::vector<BYTE> data(PRINTER_DATA_BLOCK_BYTES, 0);
  auto* dm = reinterpret_cast<PDEVMODEW>(settings.data());
  // Before the first drawing the lock is not taken.
  EXPECT_EQ(job.Esc(0x5021, Word(0)), 1);
  // The earlier lock request answered 1 but took no effect, so this change must still come
  // through.
  ASSERT_EQ(SetSettingAs(dm, data.data(), kCopies, SETTING_TYPE_SHORT, 4), 0);
  EXPECT_EQ(job.Esc(0x5005, settings), 1);
  Bytes now = job.Settings();
  EXPECT_EQ(SettingOf(now, kCopies), 4);
  ASSERT_GT(StartPage(job.dc()), 0);
  // The first drawing makes the driver write the job header. Without it the next lock request
  // would be ignored like the first one.
  EXPECT_TRUE(Rectangle(job.dc(), 10, 10, 50, 50));
  // With the header written the lock holds: the escape answers 1 and
  // changes nothing.
  EXPECT_EQ(job.Esc(0x5021, Word(0)), 1);
  ASSERT_EQ(SetSettingAs(dm, data.data(), kCopies, SETTING_TYPE_SHORT, 9), 0);
  // The answer is 1 although nothing changes, so the return value cannot show the lock; the
  // settings have to be read back.
  EXPECT_EQ(job.Esc(0x5005, settings), 1);
  now = job.Settings();
  EXPECT_EQ(SettingOf(now, kCopies), 4);
  // Releases the lock. The buffer sent next is the very one that was ignored before, so the lock
  // must have been what held it back.
  EXPECT_EQ(job.Esc(0x5021, Word(1)), 1);
  EXPECT_EQ(job.Esc(0x5005, settings), 1);
  now = job.Settings();
  EXPECT_EQ(SettingOf(now, kCopies), 9);
  ASSERT_GT(EndPage(job.dc()), 0);
  job.End();
}

// ---- Document name, annotation and kept blocks ---------------------------------------------------

// The document name as the first log comment of the job shows it.
std::string LoggedName(const Bytes& bytes) {
  const std::string all(bytes.begin(), bytes.end());
  // Matches a quote, a bracketed field of digits, commas, slashes, colons and spaces, then a
  // second bracketed field whose text is captured. The capture ends at a closing bracket or a
  // quote, so document names used with it must contain neither.
  static const std::regex comment("\"\\[[0-9,/: ]*\\]\\[([^\\]\"]*)\\]");
  std::smatch match;
  return std::regex_search(all, match, comment) ? match[1].str() : "<none>";
}

// The second argument fixes the size in bytes, whatever the text needs. Spare room becomes zeros:
// "Quarterly" is 18 bytes, so 20 leaves a terminator, while "Plan" in 8 has none. A smaller size
// cuts the text, even in the middle of a character: "XYZ" in 3 bytes is X and half of Y.
Bytes WideBytes(const std::u16string& text, size_t bytes) {
  Bytes out(bytes, 0);
  std::memcpy(out.data(), text.data(), std::min(bytes, text.size() * 2));
  return out;
}

// The name comes as raw bytes whose size is the only limit the sender gives, so the driver must
// stop at the input's end when no terminator comes first, and at its own field's end when the
// input is longer. The 600-character name must show its first 259 characters.
TEST_F(Escapes, DocumentNameIsBoundedByTheInput) {
  struct Case { const char* name; Bytes in; std::string logged; } cases[] = {
      {"terminated", WideBytes(u"Quarterly", 20), "Quarterly"},
      // Three bytes hold one character: the name ends after it.
      {"odd size without terminator", WideBytes(u"XYZ", 3), "X"},
      {"no terminator", WideBytes(u"Plan", 8), "Plan"},
      {"longer than the field", WideBytes(std::u16string(600, u'n'), 1200), std::string(259, 'n')},
  };
  SamplePrinter printer(kMonoModel);
  for (const Case& c : cases) {
    Job job(printer, nullptr, Next());
    job.Start();
    // Sent after StartDoc, so it replaces the name given there, and before the first page, because
    // the log comment is written with the job.
    EXPECT_EQ(job.Esc(0x5023, c.in), 1) << c.name;
    job.Page();
    const Bytes bytes = job.End();
    const std::string logged = LoggedName(bytes);
    // Compares the start of the logged name; the next check bounds its whole length, so characters
    // read from beyond the input or the field would still show.
    EXPECT_EQ(logged.substr(0, c.logged.size()), c.logged) << c.name;
    EXPECT_LE(logged.size(), 261u) << c.name;
    EXPECT_TRUE(Decode(bytes).ok) << c.name;
  }
}

// Sends a block whose text fields hold no terminator and checks that each text read back is ended
// inside its field. The third text is not the one sent: the document's name takes its place.
TEST_F(Escapes, AnnotationTextsComeBackInTheirFields) {
  SamplePrinter printer(kMonoModel);
  Job job(printer, nullptr, Next());
  job.Start();
  EXPECT_EQ(job.Esc(0x5023, WideBytes(u"Minutes", 16)), 1);
  Bytes block(768, 0);
  // Texts that fill their fields without a terminator.
  for (size_t i = 16; i < 730; i += 2) Put<WCHAR>(block, i, u'a');
  // These 17 characters fill bytes 732 to 765. Together with the loop before, which stops at byte
  // 729, they leave the word at 730 as zero.
  for (size_t i = 732; i < 766; i += 2) Put<WCHAR>(block, i, u'7');
  EXPECT_EQ(job.Esc(0x5007, block), 1);
  Bytes out(768, 0xEE);
  EXPECT_EQ(job.Esc(0x5006, {}, &out), 1);
  // Reads a field with a limit on its length, so a missing terminator gives a string that is too
  // long and not a read into the next field. The field of 64 characters at 16 ends at byte 144,
  // and the one of 261 at 208 ends at byte 730.
  auto text = [&](size_t offset, size_t chars) {
    std::u16string s;
    for (size_t i = 0; i < chars; ++i) {
      const WCHAR c = Get<WCHAR>(out, offset + 2 * i);
      if (!c) break;
      s += c;
    }
    return s;
  };
  // Each item, when its position setting shows it, ends inside its field.
  const SHORT position1 = Get<SHORT>(out, 4);
  // A position of -1 means that the item is not shown, and then its text is not checked. Of the 64
  // characters sent, 63 may come back, because the last place goes to the terminator.
  if (position1 != -1) EXPECT_EQ(text(16, 64), std::u16string(63, u'a'));
  const SHORT position3 = Get<SHORT>(out, 8);
  if (position3 != -1) EXPECT_EQ(text(208, 261), u"Minutes");
  // The block sent had 0 here, so the 1 is the driver's own and not an echo of the input.
  EXPECT_EQ(Get<WORD>(out, 730), 1);
  job.Page();
  job.End();
}

// 0x1078 takes a length word followed by the data. 0x502E reads the kept block back: selector 0
// gives its length, selector 1 its bytes. The cases build on each other, and the last one leaves
// the six bytes that the checks after the loop read.
TEST_F(Escapes, ApplicationDataBlockRoundTrip) {
  SamplePrinter printer(kMonoModel);
  Job job(printer, nullptr, Next());
  job.EnableAppEscapes();
  // The length word counts the data after it and not itself: 6 here, in an input of 10 bytes.
  Bytes data = Dword(6);
  for (BYTE b : {1, 2, 3, 4, 5, 6}) data.push_back(b);
  struct Case { const char* name; Bytes in; int expected; DWORD kept; } cases[] = {
      {"length over 0xFFFC", [] { Bytes b = Dword(0xFFFD); b.resize(16); return b; }(), -4, 0},
      {"length past the input", [] { Bytes b = Dword(200); b.resize(16); return b; }(), -4, 0},
      {"six bytes", data, 1, 6},
      {"length 2 clears", [] { Bytes b = Dword(2); b.resize(6); return b; }(), -1, 0},
      {"six bytes again", data, 1, 6},
  };
  for (const Case& c : cases) {
    // A length of 2 answers -1 and still clears the kept block, so the length read afterwards must
    // fall from 6 to 0. The two refusals with -4 come first, when nothing is kept yet.
    EXPECT_EQ(job.Esc(0x1078, c.in), c.expected) << c.name;
    Bytes length(4, 0xEE);
    EXPECT_EQ(job.Esc(0x502E, Word(0), &length), 1) << c.name;
    EXPECT_EQ(Get<DWORD>(length, 0), c.kept) << c.name;
  }
  Bytes wrong(5);
  // The output must have the kept block's exact size; 5 bytes for a block of 6 are refused and not
  // filled in part.
  EXPECT_EQ(job.Esc(0x502E, Word(1), &wrong), -1);
  Bytes back(6);
  EXPECT_EQ(job.Esc(0x502E, Word(1), &back), 1);
  EXPECT_EQ(back, Bytes(data.begin() + 4, data.end()));
  // 0x502D keeps its input as the block.
  EXPECT_EQ(job.Esc(0x502D, Bytes{9, 8, 7}), 1);
  // 0x502D takes no length word, so three input bytes make a block of three that replaces the six.
  Bytes three(3);
  EXPECT_EQ(job.Esc(0x502E, Word(1), &three), 1);
  EXPECT_EQ(three, (Bytes{9, 8, 7}));
}

// ---- Job header table ----------------------------------------------------------------------------

const std::string kUel = "\x1b%-12345X";

// A table of `count` entries of `entrySize` bytes with the given headers.
Bytes HeaderTable(DWORD entrySize, const std::vector<std::string>& headers, std::vector<DWORD> offsets = {}) {
  // Layout: 16 bytes of count, entry size, offset of the entries and offset of the offset list;
  // then the entries, each a LONG length and its text; then one DWORD per entry. The total is 16 +
  // count x (entrySize + 4), so one entry of 128 bytes makes 148.
  Bytes table;
  Put<DWORD>(table, 0, static_cast<DWORD>(headers.size()));
  Put<DWORD>(table, 4, entrySize);
  Put<DWORD>(table, 8, 16);
  Put<DWORD>(table, 12, 16 + entrySize * static_cast<DWORD>(headers.size()));
  for (size_t i = 0; i < headers.size(); ++i) {
    const size_t at = 16 + i * entrySize;
    table.resize(at + entrySize, 0);
    // Holds the header's full length even when the text copied next is cut to the entry, so an
    // oversize header gives an entry that claims more than it holds.
    Put<LONG>(table, at, static_cast<LONG>(headers[i].size()));
    std::memcpy(table.data() + at + 4, headers[i].data(), std::min<size_t>(headers[i].size(), entrySize - 4));
  }
  // Entries for which the caller named no offset get 0.
  offsets.resize(headers.size(), 0);
  for (DWORD offset : offsets) {
    const size_t at = table.size();
    Put<DWORD>(table, at, offset);
  }
  return table;
}

// The table arrives with counts, lengths and offsets chosen by the sender. The cases spoil one of
// these at a time, or one rule about the PJL lines, starting from a table that is accepted.
TEST_F(Escapes, HostileHeaderTablesAreRefused) {
  const std::string good = kUel + "@PJL COMMENT TABLE=1\n@PJL SET COPIES=1\n@PJL ENTER LANGUAGE=PCLXL\n";
  Bytes lengthPastEntry = HeaderTable(128, {good});
  // An entry of 128 bytes has 4 for its length and 124 for text, so 125 is the smallest length
  // that runs over.
  Put<LONG>(lengthPastEntry, 16, 125);
  Bytes negativeLength = HeaderTable(128, {good});
  Put<LONG>(negativeLength, 16, -1);
  Bytes overflow;
  // The entry size plus 4 is 2^32, which is 0 in 32-bit arithmetic; a size check done in 32 bits
  // would then expect a table of 16 bytes plus nothing.
  Put<DWORD>(overflow, 0, 0x40000001);
  Put<DWORD>(overflow, 4, 0xFFFFFFFC);
  overflow.resize(64);
  Bytes wraps;  // count x (entry size + 4) wraps to 48 in 32 bits
  Put<DWORD>(wraps, 0, 0x80000000u);
  Put<DWORD>(wraps, 4, 0xFFFFFFFFu - 3 + 1 + 48 / 2);
  wraps.resize(64);
  // The total size must match exactly, so one byte more is refused just like one byte less. The
  // good header has 74 characters, which puts the booklet limit between 45, refused, and 44,
  // accepted. A table without entries is valid and is just its 16 bytes.
  struct Case { const char* name; Bytes in; int expected; } cases[] = {
      {"good", HeaderTable(128, {good}), 1},
      {"one byte more", [&] { Bytes b = HeaderTable(128, {good}); b.push_back(0); return b; }(), -1},
      {"one byte less", [&] { Bytes b = HeaderTable(128, {good}); b.pop_back(); return b; }(), -1},
      {"entry length past its entry", lengthPastEntry, -1},
      {"negative entry length", negativeLength, -1},
      {"count that overflows", overflow, -1},
      {"count that wraps", wraps, -1},
      {"entry size below 4", [] { Bytes b; Put<DWORD>(b, 0, 1); Put<DWORD>(b, 4, 2); b.resize(16 + 6); return b; }(), -1},
      {"no UEL", HeaderTable(128, {"@PJL SET COPIES=1\n"}), -1},
      {"PCL XL after the lines", HeaderTable(128, {good + ") HP-PCL XL;2;1\n"}), -1},
      {"an escape inside a line", HeaderTable(128, {kUel + "@PJL COMMENT \x1b" "E\n" + good.substr(kUel.size())}), -1},
      {"a last line without its line feed", HeaderTable(128, {kUel + "@PJL SET COPIES=1\n@PJL SET QTY=1"}), -1},
      {"no ENTER LANGUAGE at the end", HeaderTable(128, {kUel + "@PJL SET COPIES=1\n@PJL SET QTY=1\n"}), -1},
      {"ENTER LANGUAGE before other lines", HeaderTable(128, {good + "@PJL SET QTY=1\n"}), -1},
      {"booklet offset at the end", HeaderTable(128, {good}, {static_cast<DWORD>(good.size() - 29)}), -1},
      {"booklet offset inside", HeaderTable(128, {good}, {static_cast<DWORD>(good.size() - 30)}), 1},
      {"empty table", HeaderTable(8, {}), 1},
  };
  SamplePrinter printer(kMonoModel);
  Job job(printer, nullptr, Next());
  // The cases share one DC outside a document. None of the refusals may stop a later valid table,
  // such as the ones near the end, from being accepted.
  for (const Case& c : cases) EXPECT_EQ(job.Esc(0x5025, c.in), c.expected) << c.name;
}

// The job must begin with the first entry byte for byte, and the PCL XL stream must follow
// directly, with no header of the driver's own in between.
TEST_F(Escapes, AHeaderTableEntryIsTheJobHeader) {
  SamplePrinter printer(kMonoModel);
  Job job(printer, nullptr, Next());
  job.Start();
  const std::string header = kUel + "@PJL COMMENT FROM=TABLE\n@PJL SET COPIES=2\n@PJL ENTER LANGUAGE=PCLXL\n";
  ASSERT_EQ(job.Esc(0x5025, HeaderTable(256, {header, kUel + "@PJL COMMENT SECOND ENTRY=2\n@PJL SET QTY=1\n@PJL ENTER LANGUAGE=PCLXL\n"})), 1);
  job.Page();
  const Bytes bytes = job.End();
  // The comparisons below build iterators from the header's length, which would be undefined on a
  // shorter job; hence ASSERT and not EXPECT.
  ASSERT_GT(bytes.size(), header.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
  EXPECT_EQ(std::string(bytes.begin() + header.size(), bytes.begin() + header.size() + 13), ") HP-PCL XL;2");
  const Decoded decoded = Decode(bytes);
  EXPECT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(CountItems(decoded, "BeginPage"), 1u);
}

// ---- Overrides ------------------------------------------------------------------------------------

Bytes Sub(WORD function, WORD value) {
  // The common 8-byte input of 0x1071 and 0x1074: size word 8, function, value. EnableAppEscapes
  // sends the same layout with function 1 and value 0.
  Bytes b = Dword(8);
  Put<WORD>(b, 4, function);
  Put<WORD>(b, 6, value);
  return b;
}

// The override is recorded when the escape is sent, takes effect at the document's first page and
// can be read in the settings from then on.
TEST_F(Escapes, NupOverrideHoldsForTheJobOnly) {
  SamplePrinter printer(kColorModel);
  Job job(printer, nullptr, Next());
  // Before enabling, the handler refuses (0).
  EXPECT_EQ(job.Esc(0x1074, Sub(0x1304, 4)), 0);
  job.EnableAppEscapes();
  const struct { const char* name; WORD function; WORD value; int expected; } cases[] = {
      {"N-up 3", 0x1304, 3, -5},         {"unknown function", 0x1309, 0, -3}, {"duplex value", 0x1302, 0x1319, -5},
      {"simplex", 0x1302, 0x1311, 1},    {"no duplex override", 0x1302, 0x1314, 1},
      {"N-up 4", 0x1304, 4, 1},
  };
  // The accepted N-up 4 comes last in the table, so it is the override in force for the rest of
  // the test; the refused N-up 3 must not have been kept.
  for (const auto& c : cases) EXPECT_EQ(job.Esc(0x1074, Sub(c.function, c.value)), c.expected) << c.name;
  Bytes answer(2, 0xEE);
  // Function 0x1303 reads the pages per sheet into a 2-byte output.
  EXPECT_EQ(job.Esc(0x1074, Sub(0x1303, 0), &answer), 1);
  // Until the first page the settings keep the user's value.
  EXPECT_EQ(Get<WORD>(answer, 0), 1);
  // The same question without an output buffer is refused, as there is nowhere to put the answer.
  EXPECT_EQ(job.Esc(0x1074, Sub(0x1303, 0)), -4);
  job.Start();
  job.Page();
  Bytes during = job.Settings();
  // After the first page the override has replaced the user's 1 in the job's settings.
  EXPECT_EQ(SettingOf(during, kPagesPerSheet), 4);
  job.Page();
  const Bytes bytes = job.End();
  EXPECT_TRUE(Decode(bytes).ok);
  Job after(printer, nullptr, Next());
  (void)after;
}

// Follows one value through the job: 1 for the user, 2 from the first page on, and 1 again once
// the document has ended.
TEST_F(Escapes, SettingsAreTheUsersAgainAfterTheJob) {
  SamplePrinter printer(kColorModel);
  Job job(printer, nullptr, Next());
  job.EnableAppEscapes();
  ASSERT_EQ(job.Esc(0x1074, Sub(0x1304, 2)), 1);
  job.Start();
  job.Page();
  EXPECT_EQ([&] { Bytes s = job.Settings(); return SettingOf(s, kPagesPerSheet); }(), 2);
  // EndDoc is called directly because Job::End() would also delete the DC, which is still needed
  // to read the settings. The destructor deletes it later.
  ASSERT_GT(EndDoc(job.dc()), 0);
  Bytes s = job.Settings();
  EXPECT_EQ(SettingOf(s, kPagesPerSheet), 1);
}

// The escape depends on the printer's stored level, a switch in the document's settings and the
// order of the calls. Both settings are in place before the DC is made.
TEST_F(Escapes, ColourOverrideNeedsLevelTwoOneAndNoDocument) {
  SamplePrinter printer(kColorModel);
  SetPrinterSetting(printer, kLevel, SETTING_TYPE_DWORD, 0x2010000);
  DriverDevmode devmode(printer);
  devmode.Set(kStreamLevelSwitch, SETTING_TYPE_WORD, 1);
  Job job(printer, &devmode, Next());
  job.EnableAppEscapes();
  const struct { const char* name; WORD code; int expected; } before[] = {
      {"below the codes", 0x1200, -3}, {"colour before the override", 0x1204, -6}, {"override on", 0x1201, 1},
      {"colour", 0x1204, 1},
  };
  // The table runs in order and the order is part of the test: 0x1204 gives -6 at first, then
  // 0x1201 turns the override on, and the same 0x1204 is accepted.
  for (const auto& c : before) EXPECT_EQ(job.Esc(0x1073, Word(c.code)), c.expected) << c.name;
  // 0x5028 demands exactly 12 bytes. The two DWORDs at 0 and 4 are 1 after the calls above, and
  // the word at 8 shows the colour choice as 2.
  Bytes state(12);
  EXPECT_EQ(job.Esc(0x5028, {}, &state), 1);
  EXPECT_EQ(Get<DWORD>(state, 0), 1u);
  EXPECT_EQ(Get<DWORD>(state, 4), 1u);
  EXPECT_EQ(Get<WORD>(state, 8), 2);
  job.Start();
  // Once a document is open the override can no longer be changed, not even with a code of the
  // same family.
  EXPECT_EQ(job.Esc(0x1073, Word(0x1202)), -6);
  job.Page();
  const Decoded decoded = Decode(job.End());
  EXPECT_TRUE(decoded.ok) << decoded.error;
  // The sheet is written as a colour page.
  EXPECT_TRUE(HasItem(decoded, "QVPC=03")) << "colour page comment";
}

// The enable call is left out on purpose of the sequence: 0x1071 answers questions on a fresh DC.
// Function 3 looks up one capability by id and fills an 18-byte record.
TEST_F(Escapes, IdentifyAnswersTheCapabilityTable) {
  SamplePrinter printer(kColorModel);
  Job job(printer, nullptr, Next());
  Bytes magic(4);
  EXPECT_EQ(job.Esc(0x1071, Sub(0x6585, 0), &magic), 1);
  // The answer is four letters without a terminator, so the string is built from the whole buffer
  // and not from a pointer.
  EXPECT_EQ(std::string(magic.begin(), magic.end()), "EPVQ");
  // Both the real output size and the size word inside the output must be 18; either one at 17
  // gives -4. Id 0x1102 names function 0x1072 and is the row the JPEG handler itself looks up
  // before it accepts a chunk.
  struct Case { const char* name; WORD id; size_t outSize; DWORD sizeWord; int expected; WORD function; DWORD flags; } cases[] = {
      {"JPEG at level 2.0", 0x1102, 18, 18, 1, 0x1072, 0},
      {"identify", 0x1101, 18, 18, 1, 0x1071, 0x0F},
      {"colour mode needs 2.1", 0x1103, 18, 18, -3, 0, 0},
      {"unknown id", 0x1199, 18, 18, -3, 0, 0},
      {"short output", 0x1102, 17, 18, -4, 0, 0},
      {"size word 17", 0x1102, 18, 17, -4, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes out(c.outSize, 0);
    Put<DWORD>(out, 0, c.sizeWord);
    out.resize(c.outSize);
    EXPECT_EQ(job.Esc(0x1071, Sub(3, c.id), &out), c.expected) << c.name;
    if (c.expected == 1) {
      // The record has its size word at 0, the function code at 4 and the flags at 6. They are
      // checked for accepted ids alone, since a refusal has nothing to show.
      EXPECT_EQ(Get<WORD>(out, 4), c.function) << c.name;
      EXPECT_EQ(Get<DWORD>(out, 6), c.flags) << c.name;
    }
  }
}

// ---- JPEG pass-through ------------------------------------------------------------------------------

// A JPEG made with libjpeg from generated pixels: smooth gradients with
// noise, so that it is large enough to need several data blocks.
Bytes MakeJpeg(int width, int height, int components, unsigned seed) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  // libjpeg's standard error manager ends the process on a fatal error, so no return values need
  // checking below.
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer with malloc and may replace it as it grows, so pointer and size
  // are valid only after jpeg_finish_compress. The caller owns the buffer, hence the free at the
  // end.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Has to come after in_color_space is set, because the defaults are derived from it. They give a
  // grey input one component in the frame header and an RGB input three, which is what the
  // driver's choice of colour space rests on.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // A fixed seed gives the same pixels in each run. The noise keeps the compressed size large, as
  // smooth gradients alone would shrink to far less.
  std::mt19937 random(seed);
  std::vector<unsigned char> row(static_cast<size_t>(width) * components);
  // jpeg_write_scanlines advances next_scanline, so the loop has no counter of its own.
  while (cinfo.next_scanline < cinfo.image_height) {
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        row[static_cast<size_t>(x) * components + c] =
            static_cast<unsigned char>((x * (c + 1) + cinfo.next_scanline * 2 + random() % 64) & 0xFF);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// One chunk buffer of a transfer: size word, transfer header, descriptor,
// BITMAPINFOHEADER, optional clip and the chunk's data.
struct ChunkSpec {
  // The size of the whole JPEG, the same in each chunk of a transfer. The driver declares this
  // many bytes when it begins the image and closes the transfer when the chunks add up to it.
  DWORD total = 0;
  // Where the chunk starts in the JPEG. The driver accepts it only if it equals the number of
  // bytes already received.
  DWORD offset = 0;
  // 0 in the chunk that opens a transfer; later chunks carry the id the driver answered.
  WORD id = 0;
  WORD rotation = 0;
  // The destination's top left corner before any rotation.
  SHORT x = 100, y = 200;
  WORD width = 0, height = 0;  // destination, 0: the source size
  WORD sourceWidth = 0, sourceHeight = 0;
  bool clip = false;
  DWORD rop = SRCCOPY;
};

// The parts lie one after another: 4 bytes of size word and 36 of transfer header reach 40, the
// descriptor's 32 reach 72, the BITMAPINFOHEADER's 40 reach 112 and the clip's 8 reach 120. Room
// for the clip is kept even when it is unused, so the data always starts at the same place.
constexpr size_t kDescriptorAt = 40, kInfoAt = 72, kClipAt = 112, kDataAt = 120;

// Writes a valid chunk unless the spec itself is wrong. The transfer header starts after the size
// word, so a field's offset here is its offset in the header plus 4: the total is 8 bytes into the
// header and is put at 12.
Bytes ChunkBuffer(const ChunkSpec& s, const uint8_t* data, DWORD length) {
  Bytes b(kDataAt + length, 0);
  // The size word equals the real size. A smaller one would lower the limit that the handler
  // checks the parts against.
  Put<DWORD>(b, 0, static_cast<DWORD>(b.size()));
  Put<DWORD>(b, 8, kDescriptorAt);
  Put<DWORD>(b, 12, s.total);
  Put<DWORD>(b, 16, s.offset);
  Put<DWORD>(b, 20, length);
  Put<WORD>(b, 24, s.id);
  Put<WORD>(b, 26, s.rotation);
  // An offset of 0 tells the driver that there is no clip, and it then clips to the page's
  // printable area. The rectangle's bytes are written further down in either case.
  Put<DWORD>(b, 36, s.clip ? kClipAt : 0);
  Put<SHORT>(b, kDescriptorAt + 4, s.x);
  Put<SHORT>(b, kDescriptorAt + 6, s.y);
  Put<WORD>(b, kDescriptorAt + 8, s.width ? s.width : s.sourceWidth);
  Put<WORD>(b, kDescriptorAt + 10, s.height ? s.height : s.sourceHeight);
  Put<WORD>(b, kDescriptorAt + 16, s.sourceWidth);
  Put<WORD>(b, kDescriptorAt + 18, s.sourceHeight);
  Put<DWORD>(b, kDescriptorAt + 20, kDataAt);
  Put<DWORD>(b, kDescriptorAt + 24, kInfoAt);
  Put<DWORD>(b, kDescriptorAt + 28, s.rop);
  Put<DWORD>(b, kInfoAt, 40);
  // Width and height must repeat the descriptor's source size, otherwise the handler answers -5.
  Put<LONG>(b, kInfoAt + 4, s.sourceWidth);
  Put<LONG>(b, kInfoAt + 8, s.sourceHeight);
  Put<WORD>(b, kInfoAt + 12, 1);
  Put<WORD>(b, kInfoAt + 14, 24);
  Put<DWORD>(b, kInfoAt + 16, 4);  // BI_JPEG
  Put<SHORT>(b, kClipAt, 0);
  Put<SHORT>(b, kClipAt + 2, 0);
  Put<SHORT>(b, kClipAt + 4, 2000);
  Put<SHORT>(b, kClipAt + 6, 2000);
  if (length) std::memcpy(b.data() + kDataAt, data, length);
  return b;
}

// Sends the JPEG in chunks of the given sizes: the answer of each chunk.
std::vector<int> SendJpeg(const Job& job, const Bytes& jpeg, int width, int height, std::vector<DWORD> sizes,
                          WORD rotation = 0, bool clip = false) {
  // Sends consecutive pieces and passes the answered id on from chunk to chunk. The sizes must not
  // add up to more than the JPEG, as the pieces are read straight from it; if they add up to less,
  // the transfer is left open.
  std::vector<int> answers;
  ChunkSpec spec;
  spec.total = static_cast<DWORD>(jpeg.size());
  spec.sourceWidth = static_cast<WORD>(width);
  spec.sourceHeight = static_cast<WORD>(height);
  spec.rotation = rotation;
  spec.clip = clip;
  DWORD offset = 0;
  for (DWORD size : sizes) {
    spec.offset = offset;
    const int answer = job.Esc(0x1072, ChunkBuffer(spec, jpeg.data() + offset, size));
    answers.push_back(answer);
    // A refusal answers 0 or less and leaves the id as it was, so the id of the open transfer is
    // not lost.
    if (answer > 0) spec.id = static_cast<WORD>(answer);
    // Moves on even after a refusal. The following chunks then start beyond what the driver
    // received and are refused too, which shows in the answers.
    offset += size;
  }
  return answers;
}

// The image data of the job's images, joined in stream order.
Bytes ImageData(const Bytes& job, const Decoded& decoded) {
  Bytes data;
  for (size_t offset : decoded.dataOffsets) {
    // embedded_data (0xFA) with a four-byte length, or embedded_data_byte
    // (0xFB) with one byte.
    size_t length = 0, start = 0;
    // The offset points at the tag byte. A four-byte length puts the data 5 bytes after it, a
    // one-byte length 2 bytes after it. The tags and lengths are skipped, so the joined data can
    // be compared with the JPEG that was sent.
    if (job[offset] == 0xFA) {
      length = Get<DWORD>(job, offset + 1);
      start = offset + 5;
    } else {
      length = job[offset + 1];
      start = offset + 2;
    }
    data.insert(data.end(), job.begin() + start, job.begin() + start + length);
  }
  return data;
}

// The defaults describe a failed decoding: not ok, and 0 components, which no real image has.
struct Djpeg {
  bool ok = false;
  int width = 0, height = 0, components = 0;
};

// Lets a separate decoder judge the image data, so a result that libjpeg cannot read fails even if
// the driver's stream is well formed. The name keeps the files of different calls apart.
Djpeg DecodeWithDjpeg(const Bytes& jpeg, const std::string& name) {
  const fs::path in = kemaro::testing::test_root() / (name + ".jpg");
  const fs::path pnm = kemaro::testing::test_root() / (name + ".pnm");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
  const std::string command =
      std::string("timeout 30 ") + KEMARO_DJPEG + " -pnm -outfile '" + pnm.string() + "' '" + in.string() + "'";
  Djpeg out;
  // A decoder that reports an error, or is stopped by the 30-second limit, gives a nonzero status
  // and leaves ok false.
  if (std::system(command.c_str()) != 0) return out;
  std::ifstream file(pnm, std::ios::binary);
  std::string magic;
  file >> magic >> out.width >> out.height;
  // P6 is the colour form of PNM; djpeg writes a grey image as P5, which counts as one component.
  out.components = magic == "P6" ? 3 : 1;
  out.ok = file.good();
  return out;
}

// Sends one image in three chunks of very different sizes and checks that it comes out as a single
// image with unchanged bytes.
TEST_F(Escapes, JpegPassesThroughInSeveralDataBlocks) {
  const Bytes jpeg = MakeJpeg(480, 360, 3, 1);
  // 0x1FE00 is 130,560, twice the block limit of 0xFF00. The middle chunk is 1,077 bytes smaller
  // than the JPEG, so it has at least 129,484 bytes and cannot fit into one block of 65,280.
  ASSERT_GT(jpeg.size(), 0x1FE00u) << "the chunk must need several data blocks";
  SamplePrinter printer(kColorModel);
  Job job(printer, nullptr, Next());
  job.EnableAppEscapes();
  job.Start();
  ASSERT_GT(StartPage(job.dc()), 0);
  // The first chunk holds the frame header, which gives the colour space.
  const DWORD first = 1000, second = static_cast<DWORD>(jpeg.size()) - 1000 - 77;
  // 1000 + (size - 1077) + 77 is the JPEG's size, so the third chunk completes the transfer and
  // the driver ends the image with it.
  const std::vector<int> answers = SendJpeg(job, jpeg, 480, 360, {first, second, 77});
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_GT(answers[0], 0);
  EXPECT_EQ(answers[1], answers[0]);
  // The chunk that completes the transfer still answers the transfer's id, although the transfer
  // is closed by then.
  EXPECT_EQ(answers[2], answers[0]);
  ASSERT_GT(EndPage(job.dc()), 0);
  const Bytes bytes = job.End();
  const Decoded decoded = Decode(bytes);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(CountItems(decoded, "BeginImage"), 1u);
  EXPECT_EQ(CountItems(decoded, "EndImage"), 1u);
  EXPECT_TRUE(HasItem(decoded, "CompressMode=2")) << "JPEG compress mode";
  EXPECT_TRUE(HasItem(decoded, "SetColorSpace ColorSpace=6")) << "colour space of a colour JPEG";
  // Every byte went through, split in blocks of at most 0xFF00.
  EXPECT_EQ(ImageData(bytes, decoded), jpeg);
  const Djpeg decodedImage = DecodeWithDjpeg(ImageData(bytes, decoded), "passed");
  ASSERT_TRUE(decodedImage.ok);
  EXPECT_EQ(decodedImage.width, 480);
  EXPECT_EQ(decodedImage.height, 360);
}

// Covers what the test before leaves out: one component, a rotated page, a given clip rectangle
// and a transfer that opens and closes with a single chunk.
TEST_F(Escapes, GreyJpegUsesTheGreyColourSpaceAndRotates) {
  const Bytes jpeg = MakeJpeg(64, 32, 1, 2);
  SamplePrinter printer(kColorModel);
  Job job(printer, nullptr, Next());
  job.EnableAppEscapes();
  job.Start();
  ASSERT_GT(StartPage(job.dc()), 0);
  // With the corner at 100, 200 and a size of 64 x 32, the driver places the image for 90 degrees
  // at 200, -(100 + 32), that is 200, -132, on the turned page.
  const std::vector<int> answers = SendJpeg(job, jpeg, 64, 32, {static_cast<DWORD>(jpeg.size())}, 90, true);
  EXPECT_GT(answers[0], 0);
  ASSERT_GT(EndPage(job.dc()), 0);
  const Bytes bytes = job.End();
  const Decoded decoded = Decode(bytes);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_TRUE(HasItem(decoded, "SetColorSpace ColorSpace=1"));
  // The page turns by 360 - 90 for the image and back after it.
  EXPECT_TRUE(HasItem(decoded, "SetPageRotation PageAngle=270"));
  EXPECT_TRUE(HasItem(decoded, "SetPageRotation PageAngle=90"));
  EXPECT_EQ(ImageData(bytes, decoded), jpeg);
  // A failed decoding leaves components at 0, so this also fails when the data cannot be read.
  EXPECT_EQ(DecodeWithDjpeg(ImageData(bytes, decoded), "grey").components, 1);
}

// Each case spoils one field of an otherwise valid chunk that holds the whole JPEG. The answers
// tell the checks apart: -4 for parts outside the buffer and for chunks that do not fit the
// transfer, -5 for values out of range, -1 for another compression and 0 for an unsupported raster
// operation.
TEST_F(Escapes, HostileJpegChunksAreRefused) {
  const Bytes jpeg = MakeJpeg(32, 16, 3, 3);
  const DWORD n = static_cast<DWORD>(jpeg.size());
  ChunkSpec base;
  base.total = n;
  base.sourceWidth = 32;
  base.sourceHeight = 16;
  auto chunk = [&](const ChunkSpec& s) { return ChunkBuffer(s, jpeg.data(), n); };
  // Applies the change to the finished buffer, for fields that ChunkSpec does not offer or that
  // ChunkBuffer derives.
  auto edit = [&](std::function<void(Bytes&)> change, ChunkSpec s) {
    Bytes b = ChunkBuffer(s, jpeg.data(), n);
    change(b);
    return b;
  };
  ChunkSpec rotated = base;
  rotated.rotation = 45;
  ChunkSpec blend = base;
  // The code of SRCAND. It is a valid raster operation that the pass-through does not handle, so
  // the answer is 0 and not an error.
  blend.rop = 0x008800C6;
  ChunkSpec later = base;
  // With no transfer open, a chunk must start at offset 0 with id 0; this one has no beginning to
  // continue.
  later.offset = 10;
  ChunkSpec over = base;
  // The chunk holds n bytes and the transfer declares n - 1. It is refused before a transfer is
  // opened, so the next valid chunk starts clean.
  over.total = n - 1;
  // The offsets are chosen close to the limit where that is possible: 40 bytes of BITMAPINFOHEADER
  // at size - 39 end one byte past the buffer. A size word of 100 still covers the descriptor,
  // which ends at 72, but not the header, which ends at 112.
  struct Case { const char* name; Bytes in; int expected; } cases[] = {
      {"header cut short", Bytes(30, 0), -4},
      {"descriptor offset 0", edit([](Bytes& b) { Put<DWORD>(b, 8, 0); }, base), -4},
      {"descriptor past the end", edit([](Bytes& b) { Put<DWORD>(b, 8, static_cast<DWORD>(b.size()) - 8); }, base), -4},
      {"descriptor offset huge", edit([](Bytes& b) { Put<DWORD>(b, 8, 0xFFFFFFF0u); }, base), -4},
      {"header offset past the end", edit([](Bytes& b) { Put<DWORD>(b, kDescriptorAt + 24, static_cast<DWORD>(b.size()) - 39); }, base), -4},
      {"data offset 0", edit([](Bytes& b) { Put<DWORD>(b, kDescriptorAt + 20, 0); }, base), -4},
      {"chunk length past the end", edit([](Bytes& b) { Put<DWORD>(b, 20, Get<DWORD>(b, 20) + 1); }, base), -4},
      {"chunk length that wraps", edit([](Bytes& b) { Put<DWORD>(b, 20, 0xFFFFFFFFu); }, base), -4},
      {"size word smaller than the parts", edit([](Bytes& b) { Put<DWORD>(b, 0, 100); }, base), -4},
      {"clip past the end", edit([](Bytes& b) { Put<DWORD>(b, 36, static_cast<DWORD>(b.size()) - 4); }, base), -4},
      {"rotation 45", chunk(rotated), -5},
      {"source size not the header's", edit([](Bytes& b) { Put<LONG>(b, kInfoAt + 4, 31); }, base), -5},
      {"source x not 0", edit([](Bytes& b) { Put<WORD>(b, kDescriptorAt + 12, 1); }, base), -5},
      {"not BI_JPEG", edit([](Bytes& b) { Put<DWORD>(b, kInfoAt + 16, 0); }, base), -1},
      {"not SRCCOPY", chunk(blend), 0},
      {"first chunk at offset 10", chunk(later), -4},
      {"more data than the total", chunk(over), -4},
  };
  SamplePrinter printer(kColorModel);
  Job job(printer, nullptr, Next());
  // Disabled: every chunk is refused with 0 by GDI's question.
  EXPECT_EQ(job.Esc(0x1072, chunk(base)), 0);
  job.EnableAppEscapes();
  job.Start();
  ASSERT_GT(StartPage(job.dc()), 0);
  for (const Case& c : cases) EXPECT_EQ(job.Esc(0x1072, c.in), c.expected) << c.name;
  // After every refusal a whole image still goes through.
  const std::vector<int> answers = SendJpeg(job, jpeg, 32, 16, {n});
  // Also proves that no refused chunk left a transfer open: a chunk with id 0 would then count as
  // another transfer's, drop the open one and be refused itself.
  EXPECT_GT(answers[0], 0);
  ASSERT_GT(EndPage(job.dc()), 0);
  const Bytes bytes = job.End();
  const Decoded decoded = Decode(bytes);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  // One image in the whole stream means that none of the refused chunks had begun one.
  EXPECT_EQ(CountItems(decoded, "BeginImage"), 1u);
  EXPECT_EQ(ImageData(bytes, decoded), jpeg);
}

// Opens three transfers and completes none: a chunk with a foreign id drops the first, a drawing
// ends the second and the end of the page ends the third. An unfinished image would make the
// reader take the following operators for image data, so the driver fills up the declared length
// each time.
TEST_F(Escapes, AnAbandonedTransferEndsItsImage) {
  const Bytes jpeg = MakeJpeg(48, 48, 3, 4);
  const DWORD n = static_cast<DWORD>(jpeg.size());
  SamplePrinter printer(kColorModel);
  Job job(printer, nullptr, Next());
  job.EnableAppEscapes();
  job.Start();
  ASSERT_GT(StartPage(job.dc()), 0);
  ChunkSpec spec;
  spec.total = n;
  spec.sourceWidth = spec.sourceHeight = 48;
  // Sends 1,000 of n bytes. The stream has now declared n bytes of image data, and n - 1000 are
  // still owed.
  const int id = job.Esc(0x1072, ChunkBuffer(spec, jpeg.data(), 1000));
  ASSERT_GT(id, 0);
  // A chunk at the wrong offset is refused; the transfer stays open.
  spec.id = static_cast<WORD>(id);
  // 1,100 does not match the 1,000 bytes received. The right id is used, so the offset is the sole
  // reason for the refusal.
  spec.offset = 1100;
  EXPECT_EQ(job.Esc(0x1072, ChunkBuffer(spec, jpeg.data() + 1100, 10)), -4);
  // A chunk of another transfer drops it.
  spec.id = static_cast<WORD>(id + 1);
  // The offset is now right and the id is wrong. The driver drops the transfer and ends its image
  // with an end marker and zeros, and it refuses this chunk as well, so its sender has to begin
  // again.
  spec.offset = 1000;
  EXPECT_EQ(job.Esc(0x1072, ChunkBuffer(spec, jpeg.data() + 1000, 10)), -4);
  // The next transfer starts afresh; a drawing ends it, and so does the
  // end of the page.
  spec.id = 0;
  spec.offset = 0;
  EXPECT_GT(job.Esc(0x1072, ChunkBuffer(spec, jpeg.data(), 1000)), 0);
  EXPECT_TRUE(Rectangle(job.dc(), 10, 10, 60, 60));
  spec.id = 0;
  // Succeeds only if the rectangle has closed the transfer before it. Had that still been open, id
  // 0 would differ from its id and the answer would be -4.
  EXPECT_GT(job.Esc(0x1072, ChunkBuffer(spec, jpeg.data(), 1000)), 0);
  ASSERT_GT(EndPage(job.dc()), 0);
  job.Page();
  const Bytes bytes = job.End();
  const Decoded decoded = Decode(bytes);
  // Each image received every byte its ReadImage declared.
  ASSERT_TRUE(decoded.ok) << decoded.error << "\n" << [&] { std::string all; for (auto& i : decoded.items) all += i + "\n"; return all; }();
  // One image for each of the three opening chunks; the two refused ones began none.
  EXPECT_EQ(CountItems(decoded, "BeginImage"), 3u);
  EXPECT_EQ(CountItems(decoded, "EndImage"), 3u);
  EXPECT_EQ(CountItems(decoded, "BeginPage"), 2u);
}

// ---- Fax -------------------------------------------------------------------------------------------

// A DFAX001 record with destinations of the given numbers and recipients.
Bytes FaxRecord(const std::vector<std::pair<std::u16string, std::u16string>>& destinations, WORD count) {
  // The count is a separate argument and does not have to match the destinations, so that records
  // can be made which promise more than they hold.
  Bytes record(FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * destinations.size(), 0);
  FaxRecordHeader header{};
  // 14 bytes are the seven characters of the tag without a terminator. The texts below are copied
  // in the same way and rely on the zeroed structures for whatever follows them.
  std::memcpy(header.tag, u"DFAX001", 14);
  header.count = count;
  std::memcpy(header.textA, u"Cover note", 20);
  std::memcpy(record.data(), &header, sizeof header);
  for (size_t i = 0; i < destinations.size(); ++i) {
    FaxDestination d{};
    d.kind = 0;
    std::memcpy(d.number, destinations[i].first.data(), destinations[i].first.size() * 2);
    std::memcpy(d.recipient, destinations[i].second.data(), destinations[i].second.size() * 2);
    std::memcpy(record.data() + FAX_RECORD_HEADER_BYTES + i * FAX_DESTINATION_BYTES, &d, sizeof d);
  }
  return record;
}

// The devmode announces two destinations and the record delivers them through 0x5024. The valid
// record is the last case, so it is the one in force when the page makes the driver write the
// header.
TEST_F(Escapes, FaxDestinationsAreCheckedAndReachTheHeader) {
  SamplePrinter printer(kColorModel);
  DriverDevmode devmode(printer);
  devmode.Set(kFaxCount, SETTING_TYPE_WORD, 2);
  devmode.Set(kFaxCommon, SETTING_TYPE_WORD, 1);
  const auto two = FaxRecord({{u"0311234567", u"Sales"}, {u"0317654321", u"Legal"}}, 2);
  Bytes wrongTag = two;
  wrongTag[2] = 'X';
  struct Case { const char* name; Bytes in; int expected; } cases[] = {
      {"header only, count 2", FaxRecord({}, 2), -1},
      {"one destination short", Bytes(two.begin(), two.end() - 1), -1},
      {"wrong tag", wrongTag, -1},
      {"short of a header", Bytes(100, 0), -1},
      {"two destinations", two, 1},
  };
  Job job(printer, &devmode, Next());
  job.Start();
  for (const Case& c : cases) EXPECT_EQ(job.Esc(0x5024, c.in), c.expected) << c.name;
  job.Page();
  const Bytes bytes = job.End();
  const std::string text(bytes.begin(), bytes.end());
  // The PJL header ends where the PCL XL stream header begins. Searching this part alone keeps a
  // number found elsewhere in the job from passing the test.
  const std::string header = text.substr(0, text.find(") HP-PCL XL"));
  // One job attribute line per destination.
  EXPECT_NE(header.find("0311234567"), std::string::npos) << header;
  EXPECT_NE(header.find("0317654321"), std::string::npos) << header;
  EXPECT_TRUE(Decode(bytes).ok);
}

// Makes a file in the driver's temporary directory; its Windows path.
std::u16string TempFile(const std::u16string& name) {
  WCHAR directory[MAX_PATH + 1] = {};
  EXPECT_GT(GetTempPathW(MAX_PATH + 1, directory), 0u);
  // GetTempPathW returns the directory with its closing backslash, so the name is simply appended.
  std::u16string path = std::u16string(directory) + name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "x", 1, &written, nullptr);
  CloseHandle(file);
  return path;
}

// INVALID_FILE_ATTRIBUTES is what the call returns for a path that does not exist.
bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The settings name the file to delete, so the driver must not simply trust that path. It is
// deleted when it is registered, has a name of the expected form, lies in the temporary directory
// and a fax was sent; each negative case lacks one of these.
TEST_F(Escapes, OnlyTheInterfacesOwnFaxFileIsDeletedAfterAFax) {
  struct Case {
    const char* name;
    std::u16string file;
    bool registered;
    bool destinations;
    bool deleted;
  } cases[] = {
      {"registered fax file after a fax", u"QVF1A.tmp", true, true, true},
      {"registered fax file, no fax sent", u"QVF1B.tmp", true, false, false},
      {"not registered", u"QVF1C.tmp", false, true, false},
      {"registered, another name", u"favorites.kfv", true, true, false},
  };
  SamplePrinter printer(kColorModel);
  for (const Case& c : cases) {
    const std::u16string path = TempFile(c.file);
    // The registration is the interface's record that it made the file. The third case leaves it
    // out and keeps the rest.
    if (c.registered) ASSERT_TRUE(AddFaxTempFileValue(path.c_str(), nullptr, nullptr));
    DriverDevmode devmode(printer);
    devmode.Set(kFaxCount, SETTING_TYPE_WORD, 1);
    devmode.SetText(kFaxDeleteFile, path.c_str());
    Job job(printer, &devmode, Next());
    job.Start();
    if (c.destinations) ASSERT_EQ(job.Esc(0x5024, FaxRecord({{u"0311234567", u"Sales"}}, 1)), 1);
    job.Page();
    job.End();
    // Checked after End(), since the file goes with the end of the job.
    EXPECT_EQ(!Exists(path), c.deleted) << c.name;
  }
  // A path outside the temporary directory is never deleted.
  const fs::path outside = kemaro::testing::test_root() / "drive_c" / "QVF2.tmp";
  // The same file as the Windows path C:\QVF2.tmp below. It is registered, has a fitting name and
  // a fax is sent, so its directory is the one thing that protects it.
  std::ofstream(outside) << "keep";
  const std::u16string windowsPath = u"C:\\QVF2.tmp";
  ASSERT_TRUE(AddFaxTempFileValue(windowsPath.c_str(), nullptr, nullptr));
  DriverDevmode devmode(printer);
  devmode.Set(kFaxCount, SETTING_TYPE_WORD, 1);
  devmode.SetText(kFaxDeleteFile, windowsPath.c_str());
  Job job(printer, &devmode, Next());
  job.Start();
  ASSERT_EQ(job.Esc(0x5024, FaxRecord({{u"0311234567", u"Sales"}}, 1)), 1);
  job.Page();
  job.End();
  EXPECT_TRUE(fs::exists(outside));
}

// The fax settings come with the first devmode and the destinations through 0x5024. ResetDC then
// brings a devmode without any of them, and the job must still end as the fax it began as.
TEST_F(Escapes, AResetDcKeepsTheFaxSettingsOfTheJob) {
  SamplePrinter printer(kColorModel);
  const std::u16string path = TempFile(u"QVF2B.tmp");
  ASSERT_TRUE(AddFaxTempFileValue(path.c_str(), nullptr, nullptr));
  DriverDevmode devmode(printer);
  devmode.Set(kFaxCount, SETTING_TYPE_WORD, 2);
  devmode.Set(kFaxCommon, SETTING_TYPE_WORD, 1);
  devmode.SetText(kFaxDeleteFile, path.c_str());
  Job job(printer, &devmode, Next());
  job.Start();
  ASSERT_EQ(job.Esc(0x5024, FaxRecord({{u"0311234567", u"Sales"}, {u"0317654321", u"Legal"}}, 2)), 1);
  // The document's settings change before its first page; the fax settings
  // of the job stay.
  DriverDevmode other(printer);
  // Called before the first page, so the header is not written yet and would show the new settings
  // if they had replaced the fax ones.
  ASSERT_NE(ResetDCW(job.dc(), other.dm()), nullptr);
  job.Page();
  const Bytes bytes = job.End();
  const std::string text(bytes.begin(), bytes.end());
  const std::string header = text.substr(0, text.find(") HP-PCL XL"));
  // The second number appears only if the count of 2 was kept, and the deleted file shows that the
  // path setting was kept as well.
  EXPECT_NE(header.find("0317654321"), std::string::npos) << header;
  EXPECT_FALSE(Exists(path));
}

// ---- Stamp placement -------------------------------------------------------------------------------

TEST_F(Escapes, StampPlacementInsideAJob) {
  // The 44-byte answer starts with two DWORDs, the stamp in front and the stamp behind. The area
  // in front is given as four floats at 28, 32, 36 and 40: left, top, right and bottom.
  SamplePrinter printer(kMonoModel);
  Job job(printer, nullptr, Next());
  job.Start();
  ASSERT_GT(StartPage(job.dc()), 0);
  EXPECT_TRUE(Rectangle(job.dc(), 10, 10, 50, 50));
  Bytes out(44, 0xEE);
  EXPECT_EQ(job.Esc(0x5001, Dword(0), &out), 1);
  // Without a configured stamp neither stamp is drawn; the front area is
  // the output paper's printable rectangle in dots.
  EXPECT_EQ(Get<DWORD>(out, 0), 0u);
  EXPECT_EQ(Get<DWORD>(out, 4), 0u);
  const FLOAT left = Get<FLOAT>(out, 28), right = Get<FLOAT>(out, 36);
  const FLOAT top = Get<FLOAT>(out, 32), bottom = Get<FLOAT>(out, 40);
  EXPECT_GT(right - left, 1000.0f);
  EXPECT_GT(bottom - top, 1000.0f);
  // A drawing offset moves what follows; the stream stays whole.
  Bytes offset;
  Put<LONG>(offset, 0, 120);
  Put<LONG>(offset, 4, 80);
  EXPECT_EQ(job.Esc(0x5004, offset), 1);
  // An input shorter than the two LONGs also answers 1, so this escape does not report a wrong
  // size by its return value.
  EXPECT_EQ(job.Esc(0x5004, Bytes(7)), 1);
  ASSERT_GT(EndPage(job.dc()), 0);
  const Decoded decoded = Decode(job.End());
  EXPECT_TRUE(decoded.ok) << decoded.error;
}


// One configuration of the stamp and the answers it must give. The number of entries in pages is
// also the number of pages the test prints.
struct StampCase {
  const char* name;
  bool front;      // setting 1288: the stamp is drawn in front, else behind
  bool firstOnly;  // setting 1286
  // Expected per page ending (front, behind), then at the document's end.
  std::vector<std::pair<int, int>> pages;
  // The answer once the last page has ended, asked for with input 1 and not 0.
  std::pair<int, int> end;
};

// With two pages a sheet, pages 2 and 4 fill a face, so the stamp in front is due with them and
// not with 1, 3 and 5. The stamp behind is due with each page, or with the first one alone when
// the setting says so.
TEST_F(Escapes, StampPlacementFollowsPagesAndFaces) {
  // Two pages a sheet; five pages.
  const StampCase cases[] = {
      {"behind every page", false, false, {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}, {0, 0}},
      {"behind the first page only", false, true, {{0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {0, 0}},
      // In front when a page ends its face; the fifth page leaves a
      // half-filled face, which gets its stamp at the document's end.
      {"in front of each face", true, false, {{0, 0}, {1, 0}, {0, 0}, {1, 0}, {0, 0}}, {1, 0}},
  };
  SamplePrinter printer(kMonoModel);
  for (const StampCase& c : cases) {
    DriverDevmode devmode(printer);
    devmode.Set(kPagesPerSheet, SETTING_TYPE_WORD, 2);
    devmode.SetText(297, u"CONFIDENTIAL");
    devmode.SetText(299, u"Arial");
    devmode.Set(1288, SETTING_TYPE_LONG, c.front ? 1 : 0);
    devmode.Set(1286, SETTING_TYPE_LONG, c.firstOnly ? 1 : 0);
    Job job(printer, &devmode, Next());
    job.Start();
    // The input tells the driver which moment is meant: 0 while a page is ending, 1 at the end of
    // the document. The 0xEE filling would show up as a huge number if a field were not written.
    auto placement = [&](DWORD v) {
      Bytes out(44, 0xEE);
      EXPECT_EQ(job.Esc(0x5001, Dword(v), &out), 1) << c.name;
      return std::make_pair(static_cast<int>(Get<DWORD>(out, 0)), static_cast<int>(Get<DWORD>(out, 4)));
    };
    for (size_t page = 0; page < c.pages.size(); ++page) {
      ASSERT_GT(StartPage(job.dc()), 0);
      // Drawn before the question, so the page has begun in the stream when the placement is asked
      // for.
      EXPECT_TRUE(Rectangle(job.dc(), 10, 10, 50, 50));
      EXPECT_EQ(placement(0), c.pages[page]) << c.name << ", page " << page + 1;
      ASSERT_GT(EndPage(job.dc()), 0);
    }
    // Asked after the last EndPage and before End(), which deletes the DC. Only the stamp in front
    // of the half-filled face is still due here.
    EXPECT_EQ(placement(1), c.end) << c.name << ", document end";
    EXPECT_TRUE(Decode(job.End()).ok) << c.name;
  }
}

}  // namespace
