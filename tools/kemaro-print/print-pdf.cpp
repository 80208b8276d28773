// PDF files: each page rendered by Poppler at the printer's resolution
// (scaled down to fit the printable area when the page is larger), in bands
// of rows, each band printed as a picture.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "print-job.h"

namespace kemaro::print {
namespace {

// Prints a PDF as pages of the job, one for each PDF page, and stops at the first failure with the
// reason in error. A page's size in points decides a scale, the scale sets the resolution Poppler
// renders at, and the result goes to the job's DC in strips of at most 256 rows. So memory holds a
// strip at a time, not a whole page at printer resolution.
constexpr int kBandRows = 256;

}  // namespace

bool PrintPdfFile(PrintJob& job, const std::filesystem::path& file, std::string& error) {
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.string()));
  if (!document) {
    error = file.string() + ": not a readable PDF file";
    return false;
  }
  if (document->is_locked()) {
    error = file.string() + ": the PDF file is protected by a password";
    return false;
  }
  const PageGeometry& geometry = job.geometry();
  poppler::page_renderer renderer;
  // Three bytes a pixel, blue first: the row copy below and the bgr buffer of Picture both count
  // on this layout.
  renderer.set_image_format(poppler::image::format_bgr24);
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  renderer.set_paper_color(0xFFFFFFFF);
  const int count = document->pages();
  if (count <= 0) {
    error = file.string() + ": the PDF file has no pages";
    return false;
  }
  for (int index = 0; index < count; ++index) {
    std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) {
      error = file.string() + ": page " + std::to_string(index + 1) + " cannot be read";
      return false;
    }
    const poppler::rectf box = page->page_rect();
    if (box.width() <= 0 || box.height() <= 0) {
      error = file.string() + ": page " + std::to_string(index + 1) + " has no size";
      return false;
    }
    // Dots at the printer's resolution, scaled down to fit when needed.
    const double scale = std::min({1.0, geometry.width / (box.width() * geometry.dpiX / 72.0),
                                   geometry.height / (box.height() * geometry.dpiY / 72.0)});
    // A page 720 points wide takes 6000 dots at 600 dpi; if 4500 are printable, the scale is 0.75,
    // xres is 450 and the width 720 * 450 / 72 = 4500. The 1.0 in the minimum keeps small pages
    // from being enlarged.
    const double xres = geometry.dpiX * scale, yres = geometry.dpiY * scale;
    const int width = std::max(1, static_cast<int>(std::floor(box.width() * xres / 72.0)));
    const int height = std::max(1, static_cast<int>(std::floor(box.height() * yres / 72.0)));
    const int left = (geometry.width - width) / 2, top = (geometry.height - height) / 2;
    if (!job.BeginPage(error)) return false;
    for (int y = 0; y < height; y += kBandRows) {
      // A height of 600 gives strips of 256, 256 and 88 rows.
      const int rows = std::min(kBandRows, height - y);
      poppler::image band = renderer.render_page(page.get(), xres, yres, 0, y, width, rows);
      if (!band.is_valid() || band.width() < width || band.height() < rows) {
        error = file.string() + ": page " + std::to_string(index + 1) + " could not be rendered";
        return false;
      }
      Picture picture;
      picture.width = width;
      picture.height = rows;
      // Rows are padded to a multiple of four bytes: a width of 5 needs 15 and gets 16. Poppler's
      // rows may be padded differently, so they are copied one by one, each side with its own
      // stride.
      picture.stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
      picture.bgr.assign(picture.stride * rows, 0xFF);
      const char* data = band.const_data();
      for (int r = 0; r < rows; ++r) {
        std::memcpy(picture.bgr.data() + picture.stride * r, data + static_cast<size_t>(band.bytes_per_row()) * r,
                    static_cast<size_t>(width) * 3);
      }
      if (!DrawPicture(job.dc(), picture, left, top + y, width, rows, error)) return false;
    }
    if (!job.EndPage(error)) return false;
  }
  return true;
}

}  // namespace kemaro::print
