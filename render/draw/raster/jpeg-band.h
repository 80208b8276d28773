// JPEG coding of image bands through libjpeg (6b interface), staged in the
// job's image work file, and the choice of JPEG for an image.
#pragma once

#include <cstddef>
#include <cstdint>

struct jpeg_compress_struct;

// The file the JPEG coder stages its output in: the image work file of the
// job's image work context. The coder creates it on first use, writes the
// coded bytes from position 0 through a 4,096-byte buffer and reads them
// back from position 0. Results follow the work file: -1 on failure.
class ImageWorkFile {
 public:
  virtual ~ImageWorkFile() = default;
  virtual bool IsOpen() const = 0;
  virtual int Create() = 0;                                  // 0 or -1
  virtual long Seek(long position) = 0;                      // the position or -1
  virtual long Write(const void* bytes, long count) = 0;     // bytes written or -1
  virtual long Read(void* buffer, long count) = 0;           // bytes read or -1
};

// Colour types of the image description (the colour engine's codes).
enum ImageColourType : uint8_t {
  kColourTypeGreyDirect = 3,
  kColourTypeRgbDirect = 4,
  kColourTypeJpeg = 5,
  kColourTypeGreyPalette = 10,
  kColourTypeRgbPalette = 11,
};

// Coding markers of the image description.
enum ImageCodingMarker : uint8_t {
  kCodingPlain = 1,
  kCodingJpeg = 4,
};

// Results of JpegCompressBand.
enum JpegBandResult : int {
  kJpegCoded = 0,
  kJpegNotSmaller = 3,
  kJpegWorkFileError = 5,
  kJpegReadBackFailed = 0x1005,
  kJpegBadArguments = 16,
};

// What ChooseCompression looks at of an image.
struct CompressionChoiceInput {
  bool sourcePresent = false;
  uint8_t colourType = 0;
  size_t rawBytes = 0;
  int bltKind = 2;
  uint8_t rop3 = 0xCC;
};

constexpr int kCompressionMethodJpeg = 4;
constexpr size_t kJpegMinimumRawBytes = 1024;

// Sets `*method` to 4 (JPEG) for an image with a source of at least 1,024
// raw bytes that is 24-bit RGB direct, 8-bit grey direct or 8-bit grey
// palette, drawn as a plain copy (kind 2, ROP3 0xCC); returns 0 then.
// Returns 1 (and leaves `*method` 0) when no compression is chosen.
int ChooseCompression(const CompressionChoiceInput& image, const uint8_t* rows, int* method);

// JPEG codes `rows` rows of `width` pixels held in `data` (`*length` raw
// bytes; RGB rows in the renderer's blue, green, red order, grey rows one
// byte a pixel). When the JPEG is smaller it is read back into `data`,
// `*length` becomes its size, `*colourType` 5 and `*codingMarker` 4 (0).
// A JPEG no smaller leaves everything as it was (3). The work file is
// created when it is not open (5 when that fails). A JPEG that cannot be
// read back whole gives 0x1005; `data` may then hold part of it, so callers
// hand the coder a copy of rows they still need.
int JpegCompressBand(ImageWorkFile* workFile, uint8_t* colourType, uint32_t width, uint32_t rows,
                     uint8_t* codingMarker, size_t* length, uint8_t* data);

// The destination manager that writes the coder's output into the work
// file; installed on a compression object before jpeg_start_compress.
void SetJpegWorkFileDestination(jpeg_compress_struct* cinfo, ImageWorkFile* workFile);
