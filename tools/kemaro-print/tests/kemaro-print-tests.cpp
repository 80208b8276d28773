// kemaro-print run as a process on the test's data root: the sample printer
// installed on first use, jobs to a file, to the sample printer's port and
// to a raw TCP printer on loopback, settings checked by name, and each kind
// of input (page scripts, PNG, JPEG, text, PDF made here from code).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kemaro/platform.h"
#include "kemaro/testing.h"
#include "pxl-decoder.h"
#include "sample-printer.h"
#include "win/spooler.h"

namespace fs = std::filesystem;

namespace {

using Outcome = kemaro::testing::ProgramRun;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The job decoded by the tree's decoder; a job it refuses fails the test.
std::vector<std::string> Decode(const std::string& bytes) {
  auto result = kemaro::pxl::DecodeJob({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_TRUE(result.ok) << "offset " << result.error_offset << ": " << result.error;
  return result.lines;
}

int CountLines(const std::vector<std::string>& lines, const std::string& item) {
  int count = 0;
  for (const auto& line : lines) count += Contains(line, " " + item);
  return count;
}

// The decoded lines without their offsets, the time of day and the log
// comments' stamps (the clock's elapsed milliseconds) put aside: what two
// jobs of the same document share.
std::vector<std::string> Comparable(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::string item = line.substr(line.find(' ') + 1);
    if (item.rfind("PJL @PJL COMMENT DATE=", 0) == 0 || item.rfind("PJL @PJL COMMENT TIME=", 0) == 0) {
      item = item.substr(0, item.find('='));
    } else if (item.rfind("Comment CommentData=ubyte_array[", 0) == 0 && Contains(item, "]{34,91,")) {
      item = "Comment (log stamp)";
    }
    out.push_back(item);
  }
  return out;
}

// Runs a program of the bin directory on the test's data root (through
// $KEMARO_ROOT), as a user who is not an administrator unless asked. The
// wait is bounded: a program still running after 90 s is killed.
Outcome RunTool(const std::string& program, std::vector<std::string> args, bool administrator = false) {
  return kemaro::testing::run_program(program, std::move(args),
                                      {administrator ? "KEMARO_ADMIN=1" : "KEMARO_ADMIN=0"});
}

Outcome Print(std::vector<std::string> args) { return RunTool("kemaro-print", std::move(args)); }

fs::path Script(const std::string& name, const std::string& text) {
  fs::path file = kemaro::testing::test_root() / name;
  Write(file, text);
  return file;
}

// Empty and simple pages.
constexpr char kSimplePages[] =
    "# an empty page, then shapes and text\n"
    "page\n"
    "page\n"
    "pen 0.5 #000000\n"
    "brush #FF0000\n"
    "rect 10 10 60 40\n"
    "ellipse 70 10 120 40\n"
    "line 10 50 120 50\n"
    "font \"DejaVu Sans\" 12\n"
    "text 10 70 \"Kemaro\"\n"
    "page\n";

// A loopback printer: accepts one connection and keeps what arrives until
// the peer closes. Every wait is bounded (30 s).
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, 30000) <= 0) return;
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      connected_ = true;
      char buffer[65536];
      for (;;) {
        pollfd entry{client, POLLIN, 0};
        if (::poll(&entry, 1, 30000) <= 0) break;
        ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        data_.append(buffer, static_cast<size_t>(got));
      }
      ::close(client);
    });
  }
  ~Listener() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  std::string Received() {
    if (thread_.joinable()) thread_.join();
    return data_;
  }
  bool connected() const { return connected_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::string data_;
  bool connected_ = false;
};

// A printer of the sample printer's driver on a Standard TCP/IP port to
// 127.0.0.1:<port>, added in this process as an administrator.
void AddNetworkPrinter(const std::u16string& name, uint16_t port, DWORD attributes = 0) {
  kemaro::platform::set_administrator(true);
  PORT_DATA_1 data{};
  std::u16string portName = u"IP_127.0.0.1_" + std::u16string(name.begin(), name.begin() + 1);
  std::string number = std::to_string(port);
  portName += std::u16string(number.begin(), number.end());
  std::copy(portName.begin(), portName.end(), data.sztPortName);
  std::u16string host = u"127.0.0.1";
  std::copy(host.begin(), host.end(), data.sztHostAddress);
  data.dwVersion = 1;
  data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
  data.cbSize = sizeof data;
  data.dwPortNumber = port;
  HANDLE monitor = nullptr;
  std::u16string monitorName = u",XcvMonitor Standard TCP/IP Port";
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  ASSERT_TRUE(OpenPrinterW(monitorName.data(), &monitor, &defaults));
  DWORD needed = 0, status = 0;
  ASSERT_TRUE(XcvDataW(monitor, u"AddPort", reinterpret_cast<PBYTE>(&data), sizeof data, nullptr, 0, &needed, &status));
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
  ClosePrinter(monitor);
  std::u16string printer = name, driver(kemaro::sample::kDriverName), processor(u"winprint");
  PRINTER_INFO_2W info{};
  info.pPrinterName = printer.data();
  info.pPortName = portName.data();
  info.pDriverName = driver.data();
  info.pPrintProcessor = processor.data();
  info.Attributes = PRINTER_ATTRIBUTE_QUEUED | attributes;
  HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(added, nullptr) << GetLastError();
  ClosePrinter(added);
  kemaro::platform::reset_administrator();
}

std::string PrintedLine(int pages, const std::string& bytes, const fs::path& where) {
  return "printed " + std::to_string(pages) + (pages == 1 ? " page, " : " pages, ") + bytes + " bytes, to " +
         where.string() + "\n";
}

std::string Grouped(size_t number) {
  std::string digits = std::to_string(number), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

class KemaroPrint : public ::testing::Test {
 protected:
  fs::path root_ = kemaro::testing::test_root();
};

TEST_F(KemaroPrint, FirstUseInstallsTheSamplePrinterOnce) {
  const fs::path port = root_ / "drive_c" / "Kemaro" / "Output" / "sample-printer.pxl";
  fs::path script = Script("simple.kps", kSimplePages);
  Outcome first = Print({script.string()});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(Contains(first.err, "installed the sample printer \"Kemaro Sample Printer\"; its jobs go to " + port.string()))
      << first.err;
  ASSERT_TRUE(fs::is_regular_file(port));
  EXPECT_EQ(first.out, PrintedLine(3, Grouped(fs::file_size(port)), port));
  const std::vector<std::string> job = Decode(Slurp(port));
  EXPECT_EQ(CountLines(job, "BeginPage "), 3);
  EXPECT_EQ(CountLines(job, "EndSession"), 1);

  // The printer is there for everyone: kemaro-admin lists it with its port.
  Outcome listed = RunTool("kemaro-admin", {"list-printers"});
  EXPECT_TRUE(Contains(listed.out, "Kemaro Sample Printer")) << listed.out;

  Outcome second = Print({script.string()});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_FALSE(Contains(second.err, "installed")) << second.err;

  // A sample printer the user deleted stays deleted, until asked for.
  ASSERT_EQ(RunTool("kemaro-admin", {"delete-printer", "Kemaro Sample Printer"}, true).status, 0);
  Outcome gone = Print({script.string()});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err,
            "kemaro-print: no printer \"Kemaro Sample Printer\" (kemaro-admin add-sample-printer installs it again)\n");
  Outcome refused = RunTool("kemaro-admin", {"add-sample-printer"}, false);
  EXPECT_EQ(refused.status, 1) << "a user who is not an administrator installs no printer";
  Outcome again = RunTool("kemaro-admin", {"add-sample-printer"}, true);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "added printer \"Kemaro Sample Printer\" on C:\\Kemaro\\Output\\sample-printer.pxl\n");
  EXPECT_EQ(Print({script.string()}).status, 0);
}

TEST_F(KemaroPrint, OutputFileAndLoopbackPrinterGetTheSameBytes) {
  fs::path script = Script("simple.kps", kSimplePages);
  ASSERT_EQ(Print({"--list-settings"}).status, 0);  // installs the sample printer and its driver
  Listener printer;
  // The printer keeps its printed jobs, so the spooler's copy of what it
  // sent stays to compare with.
  AddNetworkPrinter(u"Loopback", printer.port(), PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS);

  Outcome toPort = Print({"-p", "Loopback", script.string()});
  ASSERT_EQ(toPort.status, 0) << toPort.err;
  EXPECT_EQ(toPort.out, "printed 3 pages to port IP_127.0.0.1_L" + std::to_string(printer.port()) +
                            " (127.0.0.1:" + std::to_string(printer.port()) + ")\n");
  std::vector<fs::path> spooled;
  for (const auto& entry : fs::directory_iterator(root_ / "spool")) {
    if (entry.path().extension() == ".SPL") spooled.push_back(entry.path());
  }
  ASSERT_EQ(spooled.size(), 1u);

  const fs::path file = root_ / "job.pxl";
  Outcome toFile = Print({"-p", "Loopback", "-o", file.string(), script.string()});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, PrintedLine(3, Grouped(fs::file_size(file)), file));

  const std::string received = printer.Received();
  EXPECT_TRUE(printer.connected());
  EXPECT_EQ(received, Slurp(spooled.front())) << "the printer got every byte of the job, unchanged";
  // The job in the file and the job on the wire are the same document:
  // equal but for the time of day and the log's elapsed milliseconds.
  const std::vector<std::string> fromFile = Decode(Slurp(file)), fromWire = Decode(received);
  EXPECT_EQ(CountLines(fromWire, "BeginPage "), 3);
  EXPECT_EQ(Comparable(fromWire), Comparable(fromFile));
}

TEST_F(KemaroPrint, DeliveryFailureIsAFailure) {
  fs::path script = Script("simple.kps", kSimplePages);
  ASSERT_EQ(Print({"--list-settings"}).status, 0);
  // A port on which nothing listens: the connection is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  AddNetworkPrinter(u"Nowhere", ntohs(address.sin_port));
  Outcome run = Print({"-p", "Nowhere", script.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kemaro-print: the job was not delivered (error 1225)\n");
  EXPECT_EQ(run.out, "");
}

// A table of settings and what they do; the valid ones and the refused ones
// run as two tests.
class KemaroPrintSettings : public KemaroPrint, public ::testing::WithParamInterface<bool> {};

TEST_P(KemaroPrintSettings, SettingsAreCheckedAgainstThePrintersOptions) {
  ASSERT_EQ(Print({"--list-settings"}).status, 0);  // installs the sample printer
  fs::path script = Script("simple.kps", kSimplePages);
  const fs::path file = root_ / "job.pxl";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;  // for a job, lines it holds; else the start of the one line on stderr
  } cases[] = {
      // Collated by default: the driver prints the three copies itself and
      // asks the printer for one.
      {{"--paper=letter", "--orientation", "landscape", "--copies", "3"},
       0,
       {"PJL @PJL SET PAPER=LETTER", "PJL @PJL SET ORIENTATION=LANDSCAPE", "PJL @PJL SET COPIES=1"}},
      {{"--copies", "3", "--collate", "off"}, 0, {"PJL @PJL SET COPIES=3"}},
      {{"--duplex", "Long Edge", "--nup", "4", "-s", "Paper Type=Thick Paper"},
       0,
       {"PJL @PJL SET DUPLEX=ON", "PJL @PJL SET JOBATTR=\"@NLPP=N4\"", "PJL @PJL SET MEDIATYPE=THICK"}},
      {{"--paper", "a4", "--color-mode", "Grayscale", "--set", "zoom=50"},
       0,
       {"PJL @PJL SET PAPER=A4", "PJL @PJL SET RENDERMODE=GRAYSCALE", "EndSession"}},
      // The printer renders in colour unless the colour mode is grey,
      // whatever the colour detection of automatic pages is set to.
      {{"--color-mode", "Color"}, 0, {"PJL @PJL SET RENDERMODE=COLOR"}},
      {{"--color-mode", "Auto Color"}, 0, {"PJL @PJL SET RENDERMODE=COLOR"}},
      {{"--color-mode", "Color", "-s", "Color Detection=Off"}, 0, {"PJL @PJL SET RENDERMODE=COLOR"}},
      {{"--color-mode", "Grayscale", "-s", "Color Detection=On"}, 0, {"PJL @PJL SET RENDERMODE=GRAYSCALE"}},
      // An option whose text carries a description is named by the part
      // before it, as the sheet's entry shows it.
      {{"-s", "Color Management=no matching"}, 0, {"EndSession"}},
      {{"--paper", "A9"}, 1, {"kemaro-print: unknown paper \"A9\" (valid: \"Letter\", \"Legal\", \"Executive\", \"A3\", \"A4\","}},
      {{"--copies", "0"}, 1, {"kemaro-print: unknown copies \"0\" (valid: a number from 1 to 999)"}},
      {{"--copies", "2x"}, 1, {"kemaro-print: unknown copies \"2x\" (valid: a number from 1 to 999)"}},
      {{"--duplex", "both"}, 1, {"kemaro-print: unknown duplex \"both\" (valid: \"Off\", \"Long Edge\", \"Short Edge\")"}},
      {{"-s", "Sparkle=On"}, 1, {"kemaro-print: unknown setting \"Sparkle\" (the printer's settings: \"paper\", \"orientation\","}},
      {{"-s", "novalue"}, 2, {"kemaro-print: -s needs NAME=VALUE, not \"novalue\""}},
      {{"--sparkle", "on"}, 2, {"kemaro-print: unknown option \"--sparkle\""}},
  };
  for (const auto& c : cases) {
    if ((c.status == 0) != GetParam()) continue;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", file.string(), script.string()});
    fs::remove(file);
    Outcome run = Print(args);
    EXPECT_EQ(run.status, c.status) << c.args.front() << ": " << run.err;
    if (c.status == 0) {
      const std::vector<std::string> job = Decode(Slurp(file));
      for (const auto& line : c.lines) EXPECT_EQ(CountLines(job, line), 1) << c.args.front() << ": " << line;
      continue;
    }
    EXPECT_EQ(run.err.rfind(c.lines.front(), 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(file)) << "a refused setting prints nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(TakenThenRefused, KemaroPrintSettings, ::testing::Bool());

// The pages are of the paper asked for: a paper given by name brings its
// form along, whose size the pages take (the default DEVMODE names A4).
TEST_F(KemaroPrint, ThePagesAreOfThePaperAskedFor) {
  ASSERT_EQ(Print({"--list-settings"}).status, 0);  // installs the sample printer
  const fs::path script = Script("simple.kps", kSimplePages);
  const fs::path file = root_ / "paper.pxl";
  const std::pair<const char*, const char*> cases[] = {
      {"Letter", "MediaSize=0"}, {"legal", "MediaSize=1"}, {"A3", "MediaSize=5"}, {"A4", "MediaSize=2"}};
  for (const auto& [paper, size] : cases) {
    fs::remove(file);
    Outcome run = Print({"--paper", paper, "-o", file.string(), script.string()});
    ASSERT_EQ(run.status, 0) << paper << ": " << run.err;
    int pages = 0;
    for (const std::string& line : Decode(Slurp(file))) {
      if (!Contains(line, " BeginPage ")) continue;
      ++pages;
      EXPECT_NE(line.find(size), std::string::npos) << paper << ": " << line;
    }
    EXPECT_EQ(pages, 3) << paper;  // the script's three pages
  }
}

TEST_F(KemaroPrint, ListsTheSettingsWithTheirCurrentValues) {
  Outcome run = Print({"--list-settings"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "duplex (Two-sided Printing): \"Off\"* \"Long Edge\" \"Short Edge\"\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "copies (Copies): 1 to 999 [1]\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\"Color Management\": \"Printer Matching\"* \"Rendering Intent\"")) << run.out;
  EXPECT_FALSE(Contains(run.out, "\r")) << "option descriptions are not part of their names";
  EXPECT_TRUE(Contains(run.out, "\"Paper Type\"") || Contains(run.out, "paper-type (Paper Type)")) << run.out;
}

// A PNG whose header claims width x height, with no pixels after it.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
  auto crc = [](const std::string& bytes) {
    uint32_t value = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
      value ^= byte;
      for (int k = 0; k < 8; ++k) value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1u)));
    }
    return value ^ 0xFFFFFFFFu;
  };
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  std::string header = be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", "") + chunk("IEND", "");
}

TEST_F(KemaroPrint, BadInputPrintsNothing) {
  ASSERT_EQ(Print({"--list-settings"}).status, 0);
  const fs::path file = root_ / "job.pxl";
  struct Case {
    std::string name;
    std::string content;
    std::string error;
  } cases[] = {
      {"bad.kps", "page\nrect 1 2 3\n", "bad.kps: line 2: rect takes x1 y1 x2 y2\n"},
      {"empty.kps", "# nothing\n", "the input has no pages; nothing was printed\n"},
      {"missing.kps", "page\nimage \"nowhere.png\" 0 0 10 10\n", "nowhere.png: not a PNG or JPEG file; nothing was printed\n"},
      {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), "cut.png: not a readable PNG file"},
      {"cut.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "cut.jpg: the JPEG data is damaged"},
      {"bad.pdf", "%PDF-1.4\ngarbage\n", "bad.pdf: not a readable PDF file"},
      // 400 million pixels asked for by a header alone are refused before any memory is taken.
      {"huge.png", PngHeaderOnly(20000, 20000), "huge.png: the picture is too large"},
  };
  for (const auto& c : cases) {
    fs::path input = Script(c.name, c.content);
    fs::remove(file);
    Outcome run = Print({"-o", file.string(), input.string()});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_TRUE(Contains(run.err, c.error)) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(file) && fs::file_size(file) > 0) << c.name;
  }
  Outcome none = Print({"-o", file.string(), (root_ / "absent.txt").string()});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "kemaro-print: " + (root_ / "absent.txt").string() + ": no such file\n");
}

// Pictures written here with libpng and libjpeg: a colour gradient.
void WritePng(const fs::path& file, int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / width);
      p[1] = static_cast<uint8_t>(y * 255 / height);
      p[2] = 128;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr));
}

void WriteJpeg(const fs::path& file, int width, int height) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<uint8_t>(x);
      row[x * 3 + 1] = static_cast<uint8_t>(info.next_scanline);
      row[x * 3 + 2] = 200;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(out);
}

// A PDF of `pages` pages drawn with cairo.
void WritePdf(const fs::path& file, int pages) {
  // Small pages (2 x 1.5 inches) keep the rendering at 600 dpi quick.
  cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 144, 108);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < pages; ++i) {
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    cairo_rectangle(cr, 10, 10 + 10 * i, 60, 30);
    cairo_fill(cr);
    cairo_move_to(cr, 10, 90);
    cairo_set_font_size(cr, 12);
    cairo_show_text(cr, "Kemaro PDF page");
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Each kind of input prints its pages: pictures and scripts, then PDF and
// text files (two halves, so that each stays well inside the test's time).
class KemaroPrintInputs : public KemaroPrint, public ::testing::WithParamInterface<bool> {};

TEST_P(KemaroPrintInputs, EachKindOfInputPrintsItsPages) {
  ASSERT_EQ(Print({"--list-settings"}).status, 0);
  const fs::path png = root_ / "gradient.png", jpeg = root_ / "gradient.jpg", pdf = root_ / "three.pdf";
  WritePng(png, 640, 480);
  WriteJpeg(jpeg, 256, 200);
  WritePdf(pdf, 3);
  const fs::path formFeed = Script("two.txt", "first page\n\fsecond page\n");
  const fs::path wide = Script("wide.txt", std::string(2000, 'x') + "\n");
  const fs::path script = Script("picture.kps", "page\nimage \"gradient.png\" 10 10 50 0\nimage \"gradient.jpg\" 10 80 0 40\n");
  struct Case {
    std::vector<std::string> inputs;
    int pages;
  };
  const std::vector<Case> pictures = {
      {{png.string()}, 1},
      {{jpeg.string()}, 1},
      {{script.string()}, 1},
  };
  const std::vector<Case> documents = {
      {{pdf.string()}, 3},
      {{formFeed.string()}, 2},
      {{wide.string()}, 1},  // 2,000 characters wrap into lines of one page
      {{png.string(), script.string(), formFeed.string()}, 4},  // one job of every file
  };
  const fs::path file = root_ / "job.pxl";
  for (const auto& c : GetParam() ? documents : pictures) {
    std::vector<std::string> args = {"-o", file.string()};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    Outcome run = Print(args);
    ASSERT_EQ(run.status, 0) << c.inputs.front() << ": " << run.err;
    EXPECT_EQ(run.out, PrintedLine(c.pages, Grouped(fs::file_size(file)), file)) << c.inputs.front();
    EXPECT_EQ(CountLines(Decode(Slurp(file)), "BeginPage "), c.pages) << c.inputs.front();
  }
}

INSTANTIATE_TEST_SUITE_P(PicturesThenDocuments, KemaroPrintInputs, ::testing::Bool());

// The bundled examples as the build leaves them (beside the photograph it
// draws) print: the sample document's first page in downloaded DejaVu
// outlines with its photograph, its second page in IPA Gothic and IPA
// Mincho.
TEST_F(KemaroPrint, TheExamplesPrint) {
  const fs::path examples = kemaro::testing::bin_dir().parent_path() / "examples";
  struct Case {
    const char* script;
    int pages;
    std::vector<std::vector<std::string>> fontsByPage;  // the faces of the fonts downloaded on each page
  };
  const Case cases[] = {
      {"sample.kps", 2, {{"DejaVu Sans Bold", "DejaVu Serif", "DejaVu Sans", "DejaVu Serif Italic"}, {"IPAGothic", "IPAMincho"}}},
      {"shapes.kps", 2, {{"DejaVu Sans Bold", "DejaVu Serif Italic"}, {}}},
      // Courier is whatever monospaced face fontconfig gives for it ("*").
      {"mixed.kps", 2, {{"*"}, {}}},
  };
  const fs::path file = root_ / "example.pxl";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Outcome run = Print({"-o", file.string(), (examples / c.script).string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Decode(Slurp(file));
    EXPECT_EQ(CountLines(lines, "BeginPage "), c.pages);
    std::vector<std::vector<std::string>> fonts(1);
    int images = 0;
    for (const std::string& line : lines) {
      if (Contains(line, " EndPage")) fonts.emplace_back();
      images += Contains(line, " BeginImage ");
      const size_t name = line.find(" BeginFontHeader FontName=ubyte_array[");
      if (name == std::string::npos) continue;
      const size_t open = line.find('"', name), colon = line.find(':', open);
      fonts.back().push_back(line.substr(open + 1, colon - open - 1));
    }
    fonts.pop_back();
    for (size_t page = 0; page < fonts.size() && page < c.fontsByPage.size(); ++page)
      for (size_t i = 0; i < fonts[page].size() && i < c.fontsByPage[page].size(); ++i)
        if (c.fontsByPage[page][i] == "*") fonts[page][i] = "*";
    EXPECT_EQ(fonts, c.fontsByPage);
    if (std::string(c.script) != "shapes.kps") EXPECT_GT(images, 0);
  }
}

// A styled pen prints its style at any width: one pixel wide with the
// cosmetic dashes, wider as a geometric pen whose dashes grow with its width
// and whose ends are flat (so a dotted line keeps its gaps); a solid pen of
// any width stays solid.
TEST_F(KemaroPrint, StyledPensPrintTheirDashesAtAnyWidth) {
  const fs::path script = Script("pens.kps",
                                 "units dots\n"
                                 "pen 12 black dash\nline 100 100 2000 100\n"
                                 "pen 12 black dot\nline 100 200 2000 200\n"
                                 "pen 1 black dot\nline 100 300 2000 300\n"
                                 "pen 12 black solid\nline 100 400 2000 400\n");
  const fs::path file = root_ / "pens.pxl";
  Outcome run = Print({"-o", file.string(), script.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> got;
  for (const std::string& line : Decode(Slurp(file))) {
    for (const char* item : {" SetLineDash ", " SetPenWidth ", " SetLineCap "}) {
      if (Contains(line, item)) got.push_back(line.substr(line.find(item) + 1));
    }
  }
  // What each line is stroked with, in order (an operator already in force
  // is not sent again).
  const std::vector<std::string> want = {
      "SetLineCap LineCapStyle=0",  // flat ends
      "SetPenWidth PenWidth=12",
      "SetLineDash LineDashStyle=uint16_array[2]{72,24}",
      "SetLineDash LineDashStyle=uint16_array[2]{12,12}",
      "SetPenWidth PenWidth=1",
      "SetLineDash LineDashStyle=uint16_array[2]",  // the cosmetic dots (their steps are the renderer's)
      "SetLineCap LineCapStyle=1",  // CreatePen's round ends
      "SetPenWidth PenWidth=12",
      "SetLineDash SolidLine=0",
  };
  // The page's set-up may come first.
  ASSERT_GE(got.size(), want.size());
  got.erase(got.begin(), got.end() - static_cast<long>(want.size()));
  got[5] = got[5].substr(0, got[5].find('{'));
  EXPECT_EQ(got, want);
}

TEST_F(KemaroPrint, PlainTextIsPaginated) {
  ASSERT_EQ(Print({"--list-settings"}).status, 0);
  std::string longText;
  for (int i = 0; i < 100; ++i) longText += "line " + std::to_string(i) + "\tof a text long enough to need pages\n";
  const fs::path text = Script("long.txt", longText);
  const fs::path file = root_ / "job.pxl";
  // 100 lines of 10-point text need two pages or more, and not 100.
  Outcome run = Print({"-o", file.string(), text.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  int pages = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str(), "printed %d pages", &pages), 1) << run.out;
  EXPECT_GE(pages, 2);
  EXPECT_LT(pages, 10);
  EXPECT_EQ(CountLines(Decode(Slurp(file)), "BeginPage "), pages);
}

}  // namespace
