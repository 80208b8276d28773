// Direct fax jobs printed through printer DCs of the sample colour printer
// on a raw TCP port to a loopback listener: the destinations handed over by
// escape 0x5024, one job per destination with its cover page, the common
// recipient's single job, cover-only jobs and the document-name cover. Each
// job the spooler delivers is read back with the tree's decoder.
// The loopback listener's sockets come before the platform's Windows
// headers, which define the socket constants again.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "render-fixture.h"

#include <pxl-decoder.h>

#include <kemaro/drvcore/fax-data.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace render_testing;

namespace {

using Bytes = std::vector<uint8_t>;

// Setting numbers as the driver knows them; 380 and 381 are the ones FaxJobState takes its count
// and coverOnly from. Numbers here up to 381 are set as words in the devmode, while those from
// 1806 on are texts and go through the settings buffer of a running job.
constexpr WORD kCoverOn = 376, kCoverKind = 377, kCommon = 379, kCount = 380, kCoverOnly = 381, kCommonText = 1806,
               kSenderName = 1820, kSenderPhone = 1822, kDocumentPath = 1830;

// A loopback printer: takes any number of jobs, one connection each, until
// stopped. Every wait is bounded.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address is bound with port 0, so the system picks a free port. getsockname has to come
    // after the bind to learn which one it was.
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 8), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket is listening and all members exist, because the thread uses
    // them at once.
    thread_ = std::thread([this] {
      // The 60 seconds run from construction and are looked at between connections; a job being
      // received is not cut off by them.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        pollfd waiting{fd_, POLLIN, 0};
        // Waiting in steps of 100 ms lets the loop notice stop_ soon, where a plain accept could
        // block for good.
        if (::poll(&waiting, 1, 100) <= 0) continue;
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) continue;
        std::string data;
        char buffer[65536];
        for (;;) {
          pollfd entry{client, POLLIN, 0};
          // A sender that stays silent for 30 seconds ends the job here; what has arrived until
          // then is still kept.
          if (::poll(&entry, 1, 30000) <= 0) break;
          ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
          // Zero means that the sender closed the connection, which is how a raw job ends. An
          // error ends it the same way, with the bytes so far kept as the job.
          if (got <= 0) break;
          data.append(buffer, static_cast<size_t>(got));
        }
        ::close(client);
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.emplace_back(data.begin(), data.end());
      }
    });
  }
  ~Listener() {
    // The thread must be joined before the socket is closed, or it would go on polling a
    // descriptor that is no longer its own.
    Stop();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  // The jobs received, once every connection so far has ended.
  std::vector<Bytes> Jobs() {
    // Joining the thread is what allows jobs_ to be read without the lock. It also ends the
    // listener: no job is taken after the first call.
    Stop();
    return jobs_;
  }

 private:
  void Stop() {
    stop_ = true;
    // Jobs and the destructor both come here; after the first join the thread is no longer
    // joinable, so the second call does nothing.
    if (thread_.joinable()) thread_.join();
  }
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Bytes> jobs_;
};

// A printer of the sample colour model's driver (installed by SamplePrinter)
// on a Standard TCP/IP port to the listener.
void AddNetworkPrinter(const std::u16string& name, uint16_t port) {
  // Adding a port and a printer needs administrator rights, which are given up again at the end of
  // the function.
  kemaro::platform::set_administrator(true);
  PORT_DATA_1 data{};
  // The TCP port is part of the name, so two listeners alive at the same time get different
  // printer ports.
  const std::u16string portName = u"IP_127.0.0.1_" + Wide(std::to_string(port));
  std::copy(portName.begin(), portName.end(), data.sztPortName);
  const std::u16string host = u"127.0.0.1";
  std::copy(host.begin(), host.end(), data.sztHostAddress);
  data.dwVersion = 1;
  data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  data.cbSize = sizeof data;
  data.dwPortNumber = port;
  HANDLE monitor = nullptr;
  // This form of name opens the port monitor itself instead of a printer; the AddPort command
  // needs it opened with SERVER_ACCESS_ADMINISTER.
  std::u16string monitorName = u",XcvMonitor Standard TCP/IP Port";
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  ASSERT_TRUE(OpenPrinterW(monitorName.data(), &monitor, &defaults));
  DWORD needed = 0, status = 0;
  ASSERT_TRUE(XcvDataW(monitor, u"AddPort", reinterpret_cast<PBYTE>(&data), sizeof data, nullptr, 0, &needed, &status));
  ClosePrinter(monitor);
  // PRINTER_INFO_2W takes pointers to writable text, hence the local copies, which must live until
  // AddPrinterW returns.
  std::u16string printer = name, driver = u"Kemaro " + Wide(kColorModel), processor(u"winprint"),
                 portCopy = portName;
  PRINTER_INFO_2W info{};
  info.pPrinterName = printer.data();
  info.pPortName = portCopy.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = processor.data();
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(added, nullptr) << GetLastError();
  ClosePrinter(added);
  kemaro::platform::reset_administrator();
}

struct Destination {
  std::u16string number, name, company;
};

// A DFAX001 record of the destinations, with a subject and a message.
Bytes FaxRecord(const std::vector<Destination>& destinations) {
  // The whole record starts as zeros. The header comes first and destination i follows at
  // FAX_RECORD_HEADER_BYTES + i * FAX_DESTINATION_BYTES.
  Bytes record(FAX_RECORD_HEADER_BYTES + FAX_DESTINATION_BYTES * destinations.size(), 0);
  FaxRecordHeader header{};
  // 14 bytes are the tag's seven UTF-16 characters without a terminator.
  std::memcpy(header.tag, u"DFAX001", 14);
  header.count = static_cast<WORD>(destinations.size());
  const std::u16string subject = u"Quarterly figures", message = u"Please find the figures attached.";
  std::copy(subject.begin(), subject.end(), header.textA);
  std::copy(message.begin(), message.end(), header.textB);
  std::memcpy(record.data(), &header, sizeof header);
  for (size_t i = 0; i < destinations.size(); ++i) {
    FaxDestination d{};
    std::copy(destinations[i].number.begin(), destinations[i].number.end(), d.number);
    std::copy(destinations[i].name.begin(), destinations[i].name.end(), d.recipient);
    // The company shares the recipient field and starts at index 41, so a name may have at most 40
    // characters to stay terminated. None of these copies is bounded; the texts must fit their
    // fields.
    std::copy(destinations[i].company.begin(), destinations[i].company.end(), d.recipient + 41);
    std::memcpy(record.data() + FAX_RECORD_HEADER_BYTES + i * FAX_DESTINATION_BYTES, &d, sizeof d);
  }
  return record;
}

// A decoded job: its items without offsets.
struct Decoded {
  bool ok = false;
  std::string error;
  std::vector<std::string> items;
  std::string header;  // the PJL header as text
};

Decoded Decode(const Bytes& bytes) {
  Decoded out;
  const kemaro::pxl::DecodeResult result = kemaro::pxl::DecodeJob(bytes);
  out.ok = result.ok;
  out.error = result.error;
  // Cuts the offset up to the first space. A line without a space stays whole, since npos + 1 is
  // 0.
  for (const std::string& line : result.lines) out.items.push_back(line.substr(line.find(' ') + 1));
  const std::string text(bytes.begin(), bytes.end());
  // Everything before the stream header is the PJL part, where the fax numbers are looked for. If
  // the stream header is absent, the whole job ends up here.
  out.header = text.substr(0, text.find(") HP-PCL XL"));
  return out;
}

size_t Count(const Decoded& d, const std::string& prefix) {
  // rfind with position 0 can match only at the start, so this is a prefix test: "BeginPage" also
  // counts items that go on with the page's attributes.
  return static_cast<size_t>(std::count_if(d.items.begin(), d.items.end(),
                                           [&](const std::string& item) { return item.rfind(prefix, 0) == 0; }));
}

// Index of the first item starting with the prefix at or after `from`.
size_t IndexOf(const Decoded& d, const std::string& prefix, size_t from = 0) {
  for (size_t i = from; i < d.items.size(); ++i)
    if (d.items[i].rfind(prefix, 0) == 0) return i;
  // Not found gives the size of the list, an index past all items. That is why the tests can write
  // "less than the end of the page" and have a missing item fail.
  return d.items.size();
}

// The texts of the cover text records between two items.
std::vector<std::string> CoverTexts(const Decoded& d, size_t from, size_t to) {
  std::vector<std::string> texts;
  for (size_t i = from; i < to && i < d.items.size(); ++i) {
    const std::string& item = d.items[i];
    if (item.rfind("CoverText ", 0) != 0) continue;
    // The text stands between the item's first two quotation marks: CoverText (1606.3,1580.31) 2
    // "John Doe" gives John Doe.
    const size_t open = item.find('"');
    texts.push_back(item.substr(open + 1, item.find('"', open + 1) - open - 1));
  }
  return texts;
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The cover sheet file's operators, decoded behind a stream header.
std::vector<std::string> CoverSheetItems() {
  std::ifstream in(kemaro::testing::bin_dir() / "FAXCOVER.PXL", std::ios::binary);
  // The file holds bare operators, so a stream header is put in front for the decoder. Its decoded
  // line is taken off again below, leaving items that can be compared with part of a job.
  const std::string header = ") HP-PCL XL;2;1\n";
  Bytes bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  Decoded decoded = Decode(bytes);
  EXPECT_TRUE(decoded.ok) << decoded.error;
  decoded.items.erase(decoded.items.begin());  // the header line
  return decoded.items;
}

class FaxJobs : public ::testing::Test {
 protected:
  // The order of these members matters: the driver is installed before SetUp adds a printer that
  // uses it, and on the way out the listener stops before the driver's object goes.
  SettingsAccess settings_;
  SamplePrinter driver_{kColorModel};
  Listener listener_;
  const std::u16string name_ = u"Fax Printer";

  void SetUp() override { AddNetworkPrinter(name_, listener_.port()); }

  // Prints a document of `pages` pages on the network printer with the
  // destinations handed over after StartDoc; the jobs the printer got.
  std::vector<Decoded> Print(DriverDevmode& devmode, const std::vector<Destination>& destinations, int pages,
                             bool draw = true) {
    HDC dc = CreateDCW(nullptr, name_.c_str(), nullptr, devmode.dm());
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (!dc) return {};
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Quarterly report";
    EXPECT_GT(StartDocW(dc, &doc), 0) << GetLastError();
    // The cover texts of the settings extension come with the settings
    // buffer, as the user interface hands it over.
    Bytes settings(FULL_SETTINGS_BUFFER_BYTES);
    // Reads the running job's settings first, so that the buffer handed back by 0x5005 differs
    // from them only in the texts set here.
    EXPECT_EQ(ExtEscape(dc, 0x5002, 0, nullptr, static_cast<int>(settings.size()), reinterpret_cast<LPSTR>(settings.data())), 1);
    std::vector<BYTE> data(PRINTER_DATA_BLOCK_BYTES, 0);
    for (const auto& [id, text] : texts_)
      EXPECT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(settings.data()), data.data(), id, SETTING_TYPE_TEXT, text.c_str()), 0) << id;
    EXPECT_EQ(ExtEscape(dc, 0x5005, static_cast<int>(settings.size()), reinterpret_cast<LPCSTR>(settings.data()), 0, nullptr), 1);
    const Bytes record = FaxRecord(destinations);
    // The list goes to the driver while the document is open and before its first page starts.
    EXPECT_EQ(ExtEscape(dc, 0x5024, static_cast<int>(record.size()), reinterpret_cast<LPCSTR>(record.data()), 0,
                        nullptr),
              1);
    for (int page = 0; page < pages; ++page) {
      EXPECT_GT(StartPage(dc), 0);
      // The rectangles give the tests something to count on the document's pages; with draw false
      // the pages stay blank.
      if (draw) EXPECT_TRUE(Rectangle(dc, 100 + page * 10, 100, 400, 300));
      EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0) << GetLastError();
    DeleteDC(dc);
    std::vector<Decoded> jobs;
    // Jobs() stops the fixture's listener, so Print can be used once in a test.
    for (const Bytes& bytes : listener_.Jobs()) {
      jobs.push_back(Decode(bytes));
      // KEMARO_KEEP_JOBS=DIR keeps the jobs for looking at them.
      if (const char* keep = std::getenv("KEMARO_KEEP_JOBS"))
        std::ofstream(fs::path(keep) / (::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                        std::to_string(jobs.size()) + ".pxl"),
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return jobs;
  }

  // The cover page is on in all these jobs. Kind 0 puts the cover sheet file on it and kind 1 the
  // document's name; common 1 sends one job with the common recipient's text in place of a job per
  // destination.
  DriverDevmode Fax(int count, int common, int kind = 0) {
    DriverDevmode devmode(driver_);
    devmode.Set(kCoverOn, SETTING_TYPE_WORD, 1);
    devmode.Set(kCoverKind, SETTING_TYPE_WORD, kind);
    devmode.Set(kCommon, SETTING_TYPE_WORD, common);
    devmode.Set(kCount, SETTING_TYPE_WORD, count);
    return devmode;
  }

  // Print sets these in each job, the common text too, so a cover without it shows that the
  // setting was off and not that the text was missing.
  std::vector<std::pair<WORD, std::u16string>> texts_ = {
      {kCommonText, u"All branch offices"}, {kSenderName, u"Jane Smith"}, {kSenderPhone, u"0113 496 0000"}};
};

const std::vector<Destination> kTwo = {{u"0311234567", u"John Doe", u"Acme Corporation"},
                                       {u"0317654321", u"Mary Major", u"Globex Ltd"}};

TEST_F(FaxJobs, EachDestinationGetsItsOwnJobWithItsCoverPageFirst) {
  DriverDevmode devmode = Fax(2, 0);
  const std::vector<Decoded> jobs = Print(devmode, kTwo, 2);
  ASSERT_EQ(jobs.size(), 2u);
  const std::vector<std::string> sheet = CoverSheetItems();
  // An empty sheet has to stop the test here, because std::search finds an empty sequence anywhere
  // and the check below would pass without a cover sheet.
  ASSERT_FALSE(sheet.empty());
  for (const Destination& destination : kTwo) {
    const std::string number = Narrow(destination.number);
    // A job is recognised by the fax number in its PJL header, so the order in which the jobs
    // arrive does not matter.
    const auto job = std::find_if(jobs.begin(), jobs.end(),
                                  [&](const Decoded& d) { return d.header.find(number) != std::string::npos; });
    ASSERT_NE(job, jobs.end()) << number;
    ASSERT_TRUE(job->ok) << job->error;
    // Only this destination's fax line.
    for (const Destination& other : kTwo)
      if (other.number != destination.number)
        EXPECT_EQ(job->header.find(Narrow(other.number)), std::string::npos) << job->header;
    // The cover page, then both pages of the document.
    EXPECT_EQ(Count(*job, "BeginPage"), 3u);
    EXPECT_EQ(Count(*job, "EndSession"), 1u);
    // The first page of the job is the cover; begin and end bound the searches so that items of
    // the document's pages are not taken for it.
    const size_t begin = IndexOf(*job, "BeginPage"), end = IndexOf(*job, "EndPage", begin);
    ASSERT_LT(end, job->items.size());
    // The cover sheet file as it is, inside the cover page.
    const auto at = std::search(job->items.begin() + begin, job->items.begin() + end, sheet.begin(), sheet.end());
    EXPECT_NE(at, job->items.begin() + end) << "the cover sheet file is not on the cover page";
    const size_t records = IndexOf(*job, "CoverRecords", begin);
    EXPECT_LT(records, end);
    // The text records come after the start of the cover sheet file's operators on the page.
    EXPECT_GT(records, static_cast<size_t>(at - job->items.begin()));
    const std::vector<std::string> texts = CoverTexts(*job, begin, end);
    for (const std::string& text : {std::string("FAX COVER SHEET"), std::string("To:"), Narrow(destination.name),
                                    Narrow(destination.company), std::string("Fax:"), number, std::string("From:"),
                                    std::string("Jane Smith"), std::string("0113 496 0000"),
                                    std::string("Quarterly figures"), std::string("Please find the figures attached.")})
      EXPECT_TRUE(Has(texts, text)) << number << ": " << text;
    for (const Destination& other : kTwo)
      if (other.number != destination.number) EXPECT_FALSE(Has(texts, Narrow(other.name)));
    EXPECT_FALSE(Has(texts, "All branch offices"));
    // The recipient's name sits at its place: 68 mm, 66.9 mm at 600 dpi.
    const size_t name = IndexOf(*job, "CoverText (1606.3,1580.31) 2 \"" + Narrow(destination.name) + "\"", begin);
    // In dots, 680 * 600 / 254 = 1606.30 and 669 * 600 / 254 = 1580.31, the place FaxCoverTextList
    // gives the name.
    EXPECT_LT(name, end);
    // The document's pages follow the cover page.
    size_t drawn = 0;
    for (size_t i = end; i < job->items.size(); ++i) drawn += job->items[i].rfind("Rectangle ", 0) == 0 ? 1 : 0;
    // One rectangle from each of the two pages, counted after the cover's EndPage.
    EXPECT_EQ(drawn, 2u);
  }
}

TEST_F(FaxJobs, TheCommonRecipientSendsOneJobToAllDestinations) {
  DriverDevmode devmode = Fax(2, 1);
  const std::vector<Decoded> jobs = Print(devmode, kTwo, 2);
  // Two destinations but a single job: both numbers stand in its header, and its three pages are
  // one cover and the two of the document.
  ASSERT_EQ(jobs.size(), 1u);
  const Decoded& job = jobs[0];
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_NE(job.header.find("0311234567"), std::string::npos) << job.header;
  EXPECT_NE(job.header.find("0317654321"), std::string::npos) << job.header;
  EXPECT_EQ(Count(job, "BeginPage"), 3u);
  const size_t begin = IndexOf(job, "BeginPage"), end = IndexOf(job, "EndPage", begin);
  const std::vector<std::string> texts = CoverTexts(job, begin, end);
  EXPECT_TRUE(Has(texts, "All branch offices"));
  // The number is in the job's header for dialling but must not be printed on the cover all
  // recipients get.
  for (const char* hidden : {"John Doe", "Acme Corporation", "0311234567"})
    EXPECT_FALSE(Has(texts, hidden)) << hidden;
  EXPECT_TRUE(Has(texts, "Jane Smith"));
}

TEST_F(FaxJobs, ACoverOnlyJobIsItsCoverPage) {
  DriverDevmode devmode = Fax(1, 0);
  devmode.Set(kCoverOnly, SETTING_TYPE_WORD, 1);
  // Three blank pages are printed, yet the job must hold one page, the cover: the document's pages
  // leave no trace in it.
  const std::vector<Decoded> jobs = Print(devmode, {kTwo[0]}, 3, false);
  ASSERT_EQ(jobs.size(), 1u);
  const Decoded& job = jobs[0];
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_NE(job.header.find("0311234567"), std::string::npos);
  EXPECT_EQ(Count(job, "BeginPage"), 1u);
  EXPECT_EQ(Count(job, "CoverRecords"), 1u);
  EXPECT_EQ(Count(job, "EndSession"), 1u);
  // The cover of a cover-only job is A4 whatever the document's paper.
  EXPECT_NE(job.items[IndexOf(job, "BeginPage")].find("MediaSize=2"), std::string::npos)
      << job.items[IndexOf(job, "BeginPage")];
}

TEST_F(FaxJobs, TheDocumentNameCoverNamesTheDocumentFile) {
  struct Case { const char16_t* path; const char* record; } cases[] = {
      {u"C:\\Users\\jane\\Documents\\Budget 2027.xls", "CoverDocumentName \"Budget 2027\" (1,0,0,1,0,0) 0"},
      {u"", nullptr},
  };
  for (const Case& c : cases) {
    DriverDevmode devmode = Fax(1, 0, 1);
    // Each case needs a listener of its own, since reading the jobs ends it. The port in the
    // printer's name keeps the two printers apart.
    Listener listener;
    const std::u16string name = u"Fax Printer " + Wide(std::to_string(listener.port()));
    AddNetworkPrinter(name, listener.port());
    HDC dc = CreateDCW(nullptr, name.c_str(), nullptr, devmode.dm());
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Budget";
    ASSERT_GT(StartDocW(dc, &doc), 0);
    Bytes settings(FULL_SETTINGS_BUFFER_BYTES);
    ASSERT_EQ(ExtEscape(dc, 0x5002, 0, nullptr, static_cast<int>(settings.size()), reinterpret_cast<LPSTR>(settings.data())), 1);
    std::vector<BYTE> data(PRINTER_DATA_BLOCK_BYTES, 0);
    // The document's path travels in the settings buffer and not in the devmode, so it has to be
    // set between 0x5002 and 0x5005. The second case sets it to an empty text.
    ASSERT_EQ(SetSettingAs(reinterpret_cast<PDEVMODEW>(settings.data()), data.data(), kDocumentPath, SETTING_TYPE_TEXT, c.path), 0);
    ASSERT_EQ(ExtEscape(dc, 0x5005, static_cast<int>(settings.size()), reinterpret_cast<LPCSTR>(settings.data()), 0, nullptr), 1);
    const Bytes record = FaxRecord({kTwo[0]});
    ASSERT_EQ(ExtEscape(dc, 0x5024, static_cast<int>(record.size()), reinterpret_cast<LPCSTR>(record.data()), 0, nullptr), 1);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(Rectangle(dc, 10, 10, 100, 100));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    const std::vector<Bytes> jobs = listener.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const Decoded job = Decode(jobs[0]);
    ASSERT_TRUE(job.ok) << job.error;
    const size_t begin = IndexOf(job, "BeginPage"), end = IndexOf(job, "EndPage", begin);
    // No cover sheet file on this cover, and the name only when there is one.
    EXPECT_EQ(IndexOf(job, "PushGS", begin) < IndexOf(job, "CoverRecords", begin), false);
    // The expected record includes the file's name without folder and extension and the identity
    // matrix. Without a path the record is left out altogether, not written with an empty name.
    if (c.record)
      EXPECT_LT(IndexOf(job, c.record, begin), end);
    else
      EXPECT_EQ(Count(job, "CoverDocumentName"), 0u);
    // The cover's text records are there in both cases, with or without a document name.
    EXPECT_LT(IndexOf(job, "CoverRecords", begin), end);
    EXPECT_EQ(Count(job, "BeginPage"), 2u);
  }
}

}  // namespace
