// A document printed through a printer DC of a spooler printer: the DC, its
// document and pages, and the inputs drawn on them with GDI (page scripts,
// pictures, plain text, PDF).
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "image-files.h"
#include "page-script.h"

namespace kemaro::print {

// The page as the DC describes it: the printable area in dots.
struct PageGeometry {
  int width = 0;
  int height = 0;
  int dpiX = 0;
  int dpiY = 0;
};

struct JobRequest {
  std::u16string printer;
  const DEVMODEW* devmode = nullptr;  // or null: the printer's defaults
  std::filesystem::path output;       // empty: the printer's port
  std::u16string title;
};

class PrintJob {
 public:
  PrintJob() = default;
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // Opens the DC and starts the document.
  bool Start(const JobRequest& request, std::string& error);
  bool BeginPage(std::string& error);
  bool EndPage(std::string& error);
  // Ends the document: the spooler delivers the job.
  bool Finish(std::string& error);
  // Abandons the document (after a failure).
  void Abort();

  HDC dc() const { return dc_; }
  const PageGeometry& geometry() const { return geometry_; }
  int pages() const { return pages_; }
  // Called after each page with its number.
  std::function<void(int)> onPage;

 private:
  HDC dc_ = nullptr;
  bool document_ = false;
  bool page_ = false;
  int pages_ = 0;
  PageGeometry geometry_;
};

// Draws a picture into the rectangle, in bands of rows so that no copy of
// the whole scaled picture is ever made. 1 when every band was drawn.
bool DrawPicture(HDC dc, const Picture& picture, int x, int y, int width, int height, std::string& error);

// The inputs. Each prints its pages into the started job; `error` says what
// failed.
bool PrintScript(PrintJob& job, const Script& script, const std::filesystem::path& baseDirectory, std::string& error);
bool PrintPictureFile(PrintJob& job, const std::filesystem::path& file, std::string& error);
bool PrintTextFile(PrintJob& job, const std::filesystem::path& file, std::string& error);
bool PrintPdfFile(PrintJob& job, const std::filesystem::path& file, std::string& error);

// The text layout: the font and size plain text is printed in.
inline constexpr char16_t kTextFace[] = u"DejaVu Sans Mono";
inline constexpr double kTextPoints = 10;

}  // namespace kemaro::print
