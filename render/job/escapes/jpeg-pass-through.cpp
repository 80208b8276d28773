// Escape 0x1072: a JPEG image handed over in chunks and written into the
// page as a JPEG-compressed PCL XL image, unchanged.
//
// The buffer is outside input. Every part the handler reads (the transfer
// header, the image descriptor, the BITMAPINFOHEADER, the chunk's data and
// the clip rectangle) must lie wholly inside the size GDI handed over (and
// inside the buffer's own size word when it gives one); a buffer that fails
// that is refused with -4 before anything changes.
#include "escapes.h"

#include "controller/job-controller.h"
#include "paths/path-output.h"
#include "pxl-encoder.h"

#include <cstring>
#include <utility>
#include <initializer_list>

namespace {

constexpr LONG kFailed = -1;
constexpr DWORD kHeaderOffset = 4;
constexpr DWORD kHeaderBytes = 36;
constexpr DWORD kDescriptorBytes = 32;
constexpr DWORD kClipBytes = 8;
constexpr DWORD kBiJpeg = 4;
constexpr WORD kResolutionX = 20, kResolutionY = 21;

#pragma pack(push, 1)
struct TransferHeader {
  DWORD unused;
  DWORD descriptorOffset;
  DWORD total;
  DWORD offset;
  DWORD length;
  WORD id;
  WORD rotation;
  BYTE unused2[8];
  DWORD clipOffset;
};
struct ImageDescriptor {
  BYTE unused[4];
  SHORT x;
  SHORT y;
  WORD width;
  WORD height;
  WORD sourceX;
  WORD sourceY;
  WORD sourceWidth;
  WORD sourceHeight;
  DWORD dataOffset;
  DWORD headerOffset;
  DWORD rop;
};
struct ClipRectangle {
  SHORT left, top, right, bottom;
};
#pragma pack(pop)
static_assert(sizeof(TransferHeader) == kHeaderBytes);
static_assert(sizeof(ImageDescriptor) == kDescriptorBytes);
static_assert(sizeof(ClipRectangle) == kClipBytes);
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Every part of one chunk's buffer, read into copies.
struct Chunk {
  TransferHeader header;
  ImageDescriptor descriptor;
  BITMAPINFOHEADER info;
  bool hasClip;
  ClipRectangle clip;
  const BYTE* data;
};

bool Inside(DWORD offset, DWORD length, DWORD bound) {
  return static_cast<ULONGLONG>(offset) + length <= bound;
}

// -4 unless every part lies inside the buffer.
LONG ReadChunk(const BYTE* in, ULONG inSize, Chunk* chunk) {
  if (inSize < kHeaderOffset + kHeaderBytes) return ESC_RESULT_BAD_SIZE;
  DWORD declared = 0;
  std::memcpy(&declared, in, sizeof declared);
  const DWORD bound = declared != 0 && declared < inSize ? declared : inSize;
  if (!Inside(kHeaderOffset, kHeaderBytes, bound)) return ESC_RESULT_BAD_SIZE;
  std::memcpy(&chunk->header, in + kHeaderOffset, kHeaderBytes);
  const TransferHeader& h = chunk->header;
  if (h.descriptorOffset == 0 || !Inside(h.descriptorOffset, kDescriptorBytes, bound)) return ESC_RESULT_BAD_SIZE;
  std::memcpy(&chunk->descriptor, in + h.descriptorOffset, kDescriptorBytes);
  const ImageDescriptor& d = chunk->descriptor;
  if (d.headerOffset == 0 || !Inside(d.headerOffset, sizeof(BITMAPINFOHEADER), bound)) return ESC_RESULT_BAD_SIZE;
  std::memcpy(&chunk->info, in + d.headerOffset, sizeof(BITMAPINFOHEADER));
  if (d.dataOffset == 0 || !Inside(d.dataOffset, h.length, bound)) return ESC_RESULT_BAD_SIZE;
  chunk->data = in + d.dataOffset;
  chunk->hasClip = h.clipOffset != 0;
  if (chunk->hasClip) {
    if (!Inside(h.clipOffset, kClipBytes, bound)) return ESC_RESULT_BAD_SIZE;
    std::memcpy(&chunk->clip, in + h.clipOffset, kClipBytes);
  }
  return 0;
}

bool ValidRotation(WORD rotation) { return rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270; }

LONG TenthsToDots(LONG tenths, LONG dpi) { return tenths * dpi / 254; }

// What the open transfer wrote: its image was begun and still needs the
// rest of its declared data and its end.
struct OpenImage {
  DWORD begun;
  DWORD remaining;
  WORD rotation;
};
static_assert(sizeof(OpenImage) <= sizeof(JobState::rest) - 64, "kept in the job state's free room");

OpenImage* ImageOf(Pdev* pdev) {
  // The last bytes of the job state's free room; the controller's values
  // take its first bytes.
  return reinterpret_cast<OpenImage*>(pdev->jobState.rest + sizeof(JobState::rest) - sizeof(OpenImage));
}

// Ends an image whose transfer will not go on: the stream declared the whole
// data length, so the missing bytes are sent as zeros before EndImage and
// the rest of the page is not read as image data.
int FinishImage(Pdev* pdev) {
  OpenImage* image = ImageOf(pdev);
  if (!image->begun) return 0;
  int result = 0;
  // The image's data ends at an end-of-image marker, so that the printer's
  // decoder stops there; zeros fill the rest of the declared length.
  static const BYTE kEnd[2] = {0xFF, 0xD9};
  if (image->remaining >= sizeof kEnd) {
    result = PxlImageData(pdev, sizeof kEnd, kEnd);
    image->remaining -= sizeof kEnd;
  }
  static const BYTE kZeros[4096] = {};
  while (image->remaining > 0 && result == 0) {
    const DWORD piece = image->remaining < sizeof kZeros ? image->remaining : static_cast<DWORD>(sizeof kZeros);
    result = PxlImageData(pdev, piece, kZeros);
    image->remaining -= piece;
  }
  if (result == 0) result = PxlEndImage(pdev);
  if (result == 0 && image->rotation != 0) result = PxlSetPageRotation(pdev, static_cast<SHORT>(image->rotation));
  *image = OpenImage{};
  return result;
}

int EmitImageStart(Pdev* pdev, const Chunk& chunk) {
  const TransferHeader& h = chunk.header;
  const ImageDescriptor& d = chunk.descriptor;
  const LONG x = d.x, y = d.y, width = d.width, height = d.height;
  POINTL origin{x, y};
  switch (h.rotation) {
    case 90: origin = {y, -(x + height)}; break;
    case 180: origin = {-(x + width), -(y + height)}; break;
    case 270: origin = {-(y + width), x}; break;
    default: break;
  }
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  clip.iFComplexity = FC_RECT;
  clip.iMode = TC_RECTANGLES;
  if (chunk.hasClip) {
    clip.rclBounds = RECTL{chunk.clip.left, chunk.clip.top, chunk.clip.right, chunk.clip.bottom};
  } else {
    if (!EmitClip(pdev, nullptr, nullptr, nullptr)) return -1;
    const LogicalPage& page = pdev->layout.page;
    LONG w = page.printableWidth, l = page.printableHeight;
    if (pdev->documentPaper.landscape) std::swap(w, l);
    const LONG dpiX = GetPdevSettingShort(pdev, kResolutionX), dpiY = GetPdevSettingShort(pdev, kResolutionY);
    clip.rclBounds = RECTL{0, 0, TenthsToDots(w, dpiX) + 1, TenthsToDots(l, dpiY) + 1};
  }
  int components = 0;
  const bool scanned = JpegScanMarkers(chunk.data, h.length, &components) == 0;
  int result = EmitClip(pdev, &clip, nullptr, nullptr) ? 0 : -1;
  if (result == 0) result = PxlSetFillMode(pdev, 1);
  if (result == 0) result = PxlSetPatternTxMode(pdev, 0);
  if (result == 0) result = PxlSetSourceTxMode(pdev, 0);
  if (result == 0) result = PxlSetRop(pdev, static_cast<BYTE>(d.rop >> 16));
  if (result == 0) result = PxlSetColorSpace(pdev, scanned && components == 1 ? 1 : 6);
  if (result != 0 || !scanned) return -1;
  if (h.rotation != 0) result = PxlSetPageRotation(pdev, static_cast<SHORT>(360 - h.rotation));
  if (result == 0) result = PxlSetCursor(pdev, &origin);
  if (result == 0) result = PxlBeginImage(pdev, 0, 2, d.sourceWidth, d.sourceHeight, d.width, d.height);
  if (result == 0) result = PxlReadImage(pdev, 0, d.sourceHeight, 2, 3, h.total);
  if (result != 0) return -1;
  *ImageOf(pdev) = OpenImage{1, h.total, h.rotation};
  return 0;
}

// Writes one accepted chunk: the image's start with the first, its data,
// and the image's end with the last. 0, or -1.
LONG JpegEmitImage(Pdev* pdev, const Chunk& chunk, bool closed) {
  const TransferHeader& h = chunk.header;
  if (h.offset == 0 && EmitImageStart(pdev, chunk) != 0) return kFailed;
  OpenImage* image = ImageOf(pdev);
  if (!image->begun) return kFailed;
  // A chunk longer than one data block goes in several, so that the image
  // receives every byte its ReadImage declared.
  int result = 0;
  for (DWORD done = 0; done < h.length && result == 0;) {
    const DWORD piece = h.length - done < JPEG_DATA_BLOCK_MAX ? h.length - done : JPEG_DATA_BLOCK_MAX;
    result = PxlImageData(pdev, piece, chunk.data + done);
    done += piece;
  }
  if (result == 0) image->remaining -= h.length;
  if (result == 0 && closed) {
    result = PxlEndImage(pdev);
    if (result == 0 && h.rotation != 0) result = PxlSetPageRotation(pdev, static_cast<SHORT>(h.rotation));
    *image = OpenImage{};
  }
  return result == 0 ? 0 : kFailed;
}

}  // namespace

WORD AppEscapeChunkStep(AppEscapeState* state, DWORD total, DWORD offset, DWORD length, WORD id) {
  const bool open = state->transferId != 0;
  if (open && id != state->transferId) {
    // A chunk of another transfer drops the open one.
    state->transferId = 0;
    state->transferReceived = 0;
    return 0;
  }
  if (!open && (offset != 0 || id != 0)) return 0;
  const DWORD received = open ? state->transferReceived : 0;
  const DWORD expected = open ? state->transferTotal : total;
  if (offset != received) return 0;
  const ULONGLONG grown = static_cast<ULONGLONG>(received) + length;
  // A chunk that does not fit changes nothing, not even a transfer it would
  // have opened.
  if (grown > expected) return 0;
  if (!open) {
    state->transferCounter = state->transferCounter >= 0x3FFF ? 1 : static_cast<WORD>(state->transferCounter + 1);
    state->transferId = state->transferCounter;
    state->transferTotal = total;
  }
  const WORD current = state->transferId;
  state->transferReceived = static_cast<DWORD>(grown);
  if (grown == expected) {
    state->transferId = 0;
    state->transferReceived = 0;
  }
  return current;
}

int JpegScanMarkers(const BYTE* data, DWORD length, int* components) {
  *components = 0;
  int soi = 0;
  ULONGLONG position = 0;
  while (position < length) {
    if (data[position] != 0xFF) {
      // The next 0xFF that is not a stuffed zero.
      ULONGLONG next = position;
      while (next < length && !(data[next] == 0xFF && (next + 1 >= length || data[next + 1] != 0x00))) ++next;
      if (next >= length) return -1;
      position = next;
      continue;
    }
    if (position + 1 >= length) return -1;
    const BYTE code = data[position + 1];
    if (code == 0xD8) {
      if (position != 0) return soi;
      soi = 1;
      position = 2;
    } else if (code >= 0xD0 && code <= 0xD7) {
      position += 2;
    } else if ((code >= 0xC0 && code <= 0xC3) || (code >= 0xC5 && code <= 0xC7) || (code >= 0xC9 && code <= 0xCB) ||
               (code >= 0xCD && code <= 0xCF)) {
      if (position + 9 >= length) return -1;
      *components = data[position + 9];
      return 0;
    } else if (code == 0xD9) {
      return soi + 2;
    } else {
      if (position + 3 >= length) return -1;
      const DWORD segment = (static_cast<DWORD>(data[position + 2]) << 8) | data[position + 3];
      position += 2 + segment;
    }
  }
  return -1;
}

LONG EscJpegPassThrough(Pdev* pdev, ULONG inSize, const BYTE* in) {
  if (!pdev || !in) return kFailed;
  AppEscapeRow row{};
  if (!pdev->escapeState.enabled || AppEscapeLookup(pdev, 0x1102, &row) != 0) return 0;
  Chunk chunk{};
  const LONG read = ReadChunk(in, inSize, &chunk);
  if (read != 0) return read;
  const TransferHeader& h = chunk.header;
  const ImageDescriptor& d = chunk.descriptor;
  if (d.rop != SRCCOPY) return 0;
  // The image's own checks come before the chunk joins a transfer, so that a
  // refused chunk changes nothing.
  const bool consistent = d.sourceX == 0 && d.sourceY == 0 && chunk.info.biWidth == d.sourceWidth &&
                          chunk.info.biHeight == d.sourceHeight;
  if (!consistent) return ESC_RESULT_OUT_OF_RANGE;
  if (chunk.info.biCompression != kBiJpeg) return kFailed;
  if (h.offset == 0 && !ValidRotation(h.rotation)) return ESC_RESULT_OUT_OF_RANGE;
  if (JobEnsurePage(pdev) != 0) return kFailed;
  AppEscapeState& state = pdev->escapeState;
  const WORD before = state.transferId;
  const WORD id = AppEscapeChunkStep(&state, h.total, h.offset, h.length, h.id);
  if (before != 0 && state.transferId == 0 && id == 0) {
    // The open transfer was dropped: its image is ended here.
    if (FinishImage(pdev) != 0) return kFailed;
  }
  if (id == 0) return ESC_RESULT_BAD_SIZE;
  const bool closed = state.transferId == 0;
  if (JpegEmitImage(pdev, chunk, closed) != 0) {
    // The transfer cannot go on: the image the stream declared is ended.
    state.transferId = 0;
    state.transferReceived = 0;
    FinishImage(pdev);
    return kFailed;
  }
  if (!IsPageColorDecided(pdev)) MarkPageColor(pdev);
  return id;
}

int EscapeFinishOpenImage(Pdev* pdev) {
  if (!pdev) return -1;
  pdev->escapeState.transferId = 0;
  pdev->escapeState.transferReceived = 0;
  return FinishImage(pdev);
}
