// JPEG band coder: libjpeg compresses the rows into the image work file
// through a destination manager of our own, and the coded bytes are read
// back over the rows when they are smaller.
//
// libjpeg reports fatal errors through error_exit, which must not return
// into the library; ours jumps back to the coder with longjmp, which then
// destroys the compression object and reports the failure.
#include "raster/jpeg-band.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

constexpr size_t kDestinationBufferBytes = 4096;
constexpr int kJpegQuality = 83;

// The destination record: libjpeg's public part first, so the compression
// object's dest pointer is the record.
struct WorkFileDestination {
  jpeg_destination_mgr pub;
  long total;  // bytes written to the work file
  ImageWorkFile* file;
  long position;  // next write position in the work file
  JOCTET* buffer;
};

struct CoderErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf resume;
};

[[noreturn]] void CoderErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<CoderErrorManager*>(cinfo->err);
  std::longjmp(manager->resume, 1);
}

// libjpeg's warnings and trace messages are of no use inside a printer
// driver and would go to standard error.
void CoderOutputMessage(j_common_ptr) {}

[[noreturn]] void FailWrite(j_compress_ptr cinfo) {
  cinfo->err->msg_code = JERR_FILE_WRITE;
  cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
  // error_exit never returns (ours jumps back to the coder).
  std::abort();
}

void WriteBufferAt(j_compress_ptr cinfo, WorkFileDestination* destination, long count) {
  if (destination->file->Seek(destination->position) != destination->position) FailWrite(cinfo);
  if (destination->file->Write(destination->buffer, count) != count) FailWrite(cinfo);
  destination->position += count;
  destination->total += count;
}

void JpegDestInit(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<WorkFileDestination*>(cinfo->dest);
  destination->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kDestinationBufferBytes));
  destination->pub.next_output_byte = destination->buffer;
  destination->pub.free_in_buffer = kDestinationBufferBytes;
  destination->total = 0;
}

boolean JpegDestEmpty(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<WorkFileDestination*>(cinfo->dest);
  WriteBufferAt(cinfo, destination, static_cast<long>(kDestinationBufferBytes));
  destination->pub.next_output_byte = destination->buffer;
  destination->pub.free_in_buffer = kDestinationBufferBytes;
  return TRUE;
}

void JpegDestTerm(j_compress_ptr cinfo) {
  auto* destination = reinterpret_cast<WorkFileDestination*>(cinfo->dest);
  const size_t pending = kDestinationBufferBytes - destination->pub.free_in_buffer;
  if (pending) WriteBufferAt(cinfo, destination, static_cast<long>(pending));
}

}  // namespace

void SetJpegWorkFileDestination(jpeg_compress_struct* cinfo, ImageWorkFile* workFile) {
  if (!cinfo->dest) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(WorkFileDestination)));
  }
  auto* destination = reinterpret_cast<WorkFileDestination*>(cinfo->dest);
  destination->pub.init_destination = JpegDestInit;
  destination->pub.empty_output_buffer = JpegDestEmpty;
  destination->pub.term_destination = JpegDestTerm;
  destination->total = 0;
  destination->file = workFile;
  destination->position = 0;
  destination->buffer = nullptr;
}

int ChooseCompression(const CompressionChoiceInput& image, const uint8_t* rows, int* method) {
  if (!method) return 1;
  *method = 0;
  if (!image.sourcePresent || !rows || image.bltKind != 2 || image.rop3 != 0xCC) return 1;
  if (image.rawBytes < kJpegMinimumRawBytes) return 1;
  switch (image.colourType) {
    case kColourTypeRgbDirect:
    case kColourTypeGreyDirect:
    case kColourTypeGreyPalette:
      *method = kCompressionMethodJpeg;
      return 0;
    default:
      return 1;
  }
}

namespace {

// The part of the coder between setjmp and the end of compression. Kept
// apart so that nothing the longjmp skips over owns resources: the
// compression object is created and destroyed by the caller.
bool CompressRows(jpeg_compress_struct* cinfo, CoderErrorManager* errors, ImageWorkFile* workFile, bool rgb,
                  uint32_t width, uint32_t rows, const uint8_t* data, size_t rowBytes, long* total) {
  if (setjmp(errors->resume)) return false;
  SetJpegWorkFileDestination(cinfo, workFile);
  cinfo->image_width = width;
  cinfo->image_height = rows;
  cinfo->input_components = rgb ? 3 : 1;
  // Rows inside the renderer hold blue, green, red.
  cinfo->in_color_space = rgb ? JCS_EXT_BGR : JCS_GRAYSCALE;
  jpeg_set_defaults(cinfo);
  cinfo->dct_method = JDCT_IFAST;
  jpeg_set_quality(cinfo, kJpegQuality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  for (uint32_t row = 0; row < rows; ++row) {
    JSAMPROW line = const_cast<JSAMPROW>(data + row * rowBytes);
    jpeg_write_scanlines(cinfo, &line, 1);
  }
  jpeg_finish_compress(cinfo);
  *total = reinterpret_cast<WorkFileDestination*>(cinfo->dest)->total;
  return true;
}

}  // namespace

int JpegCompressBand(ImageWorkFile* workFile, uint8_t* colourType, uint32_t width, uint32_t rows,
                     uint8_t* codingMarker, size_t* length, uint8_t* data) {
  if (!workFile || !colourType || !codingMarker || !length || !data || width == 0 || rows == 0 ||
      width > JPEG_MAX_DIMENSION || rows > JPEG_MAX_DIMENSION)
    return kJpegBadArguments;
  bool rgb;
  if (*colourType == kColourTypeRgbDirect)
    rgb = true;
  else if (*colourType == kColourTypeGreyDirect || *colourType == kColourTypeGreyPalette)
    rgb = false;
  else
    return kJpegBadArguments;
  const size_t rowBytes = static_cast<size_t>(width) * (rgb ? 3 : 1);
  if (*length != rowBytes * rows) return kJpegBadArguments;

  if (!workFile->IsOpen() && workFile->Create() != 0) return kJpegWorkFileError;

  jpeg_compress_struct cinfo;
  CoderErrorManager errors;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = CoderErrorExit;
  errors.pub.output_message = CoderOutputMessage;
  if (setjmp(errors.resume)) {
    // Creating the object itself failed (no memory).
    jpeg_destroy_compress(&cinfo);
    return kJpegWorkFileError;
  }
  jpeg_create_compress(&cinfo);

  long total = 0;
  const bool coded = CompressRows(&cinfo, &errors, workFile, rgb, width, rows, data, rowBytes, &total);
  jpeg_destroy_compress(&cinfo);
  // A failure inside libjpeg (a refused write of the work file) leaves the
  // rows untouched, so the image can still go out in another form.
  if (!coded) return kJpegWorkFileError;
  if (total <= 0 || static_cast<size_t>(total) >= *length) return kJpegNotSmaller;

  if (workFile->Seek(0) != 0) return kJpegWorkFileError;
  if (workFile->Read(data, total) != total) return kJpegReadBackFailed;
  *length = static_cast<size_t>(total);
  *colourType = kColourTypeJpeg;
  *codingMarker = kCodingJpeg;
  return kJpegCoded;
}
