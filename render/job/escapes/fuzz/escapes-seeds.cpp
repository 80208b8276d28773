// Writes the seeds of the escapes' fuzz target into the folder given as the
// last argument: the escapes the user-interface library sends during a job,
// application escapes with their sub-functions, a job header table, a fax
// destination record and a JPEG transfer in three chunks (the JPEG made
// with libjpeg from generated pixels).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, as the fuzz target's Get16 reads it: 0x5020 becomes the bytes 20 50.
void Put16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One escape of the target's input.
void Escape(Bytes& out, uint16_t code, const Bytes& in, uint16_t outSize) {
  // Three words make the six-byte head the fuzz target expects before the input bytes. The input
  // size is cut to 16 bits, so an input over 65535 bytes would be recorded with a wrong length and
  // the escapes after it would be misread.
  Put16(out, code);
  Put16(out, static_cast<uint16_t>(in.size()));
  Put16(out, outSize);
  out.insert(out.end(), in.begin(), in.end());
}

// Builds an eight-byte input whose leading DWORD is its own size, followed by the function and
// value words.
Bytes Sub(uint16_t function, uint16_t value) {
  Bytes b;
  Put32(b, 8);
  Put16(b, function);
  Put16(b, value);
  return b;
}

Bytes Jpeg(int width, int height) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as needed;
  // both variables are only reliable after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The cast keeps the value modulo 256, so the pattern wraps: byte 40 of row 0 is 280, stored
    // as 24.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>(i * 7 + cinfo.next_scanline * 3);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  // jpeg_destroy_compress does not release the memory destination's buffer, so it is freed here,
  // after the copy into out.
  std::free(buffer);
  return out;
}

// One chunk buffer of escape 0x1072.
Bytes Chunk(const Bytes& jpeg, uint32_t offset, uint32_t length, uint16_t id, uint16_t rotation, int width,
            int height) {
  // The fields are written strictly in order, and the offsets stored among them depend on that: 40
  // for the descriptor, 72 for the BITMAPINFOHEADER, 112 for the clip and 120 for the data. Adding
  // or resizing a field means changing each offset behind it.
  Bytes b;
  // The size of the whole buffer, head included: a chunk of 30 JPEG bytes gives 150.
  Put32(b, 120 + length);
  Put32(b, 0);
  Put32(b, 40);  // descriptor
  // Each chunk repeats the size of the complete JPEG; the next two fields say which part of it
  // this chunk carries.
  Put32(b, static_cast<uint32_t>(jpeg.size()));
  Put32(b, offset);
  Put32(b, length);
  Put16(b, id);
  Put16(b, rotation);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 112);  // clip
  Put32(b, 0);
  Put16(b, 100);
  Put16(b, 100);
  Put16(b, static_cast<uint16_t>(width));
  Put16(b, static_cast<uint16_t>(height));
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, static_cast<uint16_t>(width));
  Put16(b, static_cast<uint16_t>(height));
  Put32(b, 120);  // data
  Put32(b, 72);   // BITMAPINFOHEADER
  Put32(b, 0x00CC0020);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(width));
  Put32(b, static_cast<uint32_t>(height));
  Put16(b, 1);
  Put16(b, 24);
  // BI_JPEG as the compression; the 20 zero bytes after it fill the header's five remaining DWORD
  // fields and bring the position to 112.
  Put32(b, 4);
  for (int i = 0; i < 20; ++i) b.push_back(0);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 1000);
  Put16(b, 1000);
  // The caller must keep offset + length within the JPEG, as nothing is checked here.
  b.insert(b.end(), jpeg.begin() + offset, jpeg.begin() + offset + length);
  return b;
}

// The folder must already exist, since ofstream does not create it; a seed of the same name is
// overwritten.
void Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[argc - 1];

  // The user-interface library's escapes of a job.
  Bytes job{1};
  Escape(job, 0x5020, {}, 0);
  Escape(job, 0x5002, {}, 5368);
  Escape(job, 0x5021, {0, 0}, 0);
  Escape(job, 0x5100, {2, 0}, 0);
  Bytes name;
  // Each character becomes one UTF-16 unit; with the terminating zero, the name takes 14 bytes.
  for (char c : std::string("Report")) Put16(name, static_cast<uint16_t>(c));
  Put16(name, 0);
  Escape(job, 0x5023, name, 0);
  Bytes annotation(768, 0);
  // Offsets 16 and 732 are userText and dateText of AnnotationBlock. Setting the low byte alone
  // gives a one-character string, because the zeros around it supply the high byte and the
  // terminator.
  annotation[16] = 'u';
  annotation[732] = '1';
  Escape(job, 0x5007, annotation, 0);
  Escape(job, 0x5021, {1, 0}, 0);
  // Five little-endian words: paper code 9, then four margins of 46, which is 4.6 mm each.
  Escape(job, 0x5010, {9, 0, 46, 0, 46, 0, 46, 0, 46, 0}, 0);
  Escape(job, 0x5001, {0, 0, 0, 0}, 44);
  Escape(job, 0x5003, {1, 0, 0, 0}, 4);
  // The code's low byte is 0x04, so the fuzz target draws a rectangle right after this escape,
  // here between the two 0x5003 calls.
  Escape(job, 0x5004, {100, 0, 0, 0, 50, 0, 0, 0}, 0);
  Escape(job, 0x5003, {0, 0, 0, 0}, 4);
  Escape(job, 0x5006, {}, 768);
  Write(folder, "job", job);

  // Application escapes.
  Bytes app{3};
  Escape(app, 0x1071, Sub(1, 0), 0);
  // 18 is the size of AppEscapeAnswer, the answer to sub-function 3.
  Escape(app, 0x1071, Sub(3, 0x1102), 18);
  Escape(app, 0x1071, Sub(0x6585, 0), 4);
  Escape(app, 0x1074, Sub(0x1304, 4), 0);
  Escape(app, 0x1074, Sub(0x1303, 0), 2);
  Escape(app, 0x1073, {0x01, 0x12}, 0);
  Bytes data;
  // A length of 4, then that many data bytes.
  Put32(data, 4);
  Put32(data, 0x01020304);
  Escape(app, 0x1078, data, 0);
  Escape(app, 0x502E, {0, 0}, 4);
  Escape(app, 17, {3, 0, 0, 0}, 4);
  // Asks whether escape 0x1072 is supported; the code is given low byte first.
  Escape(app, 8, {0x72, 0x10, 0, 0}, 0);
  Write(folder, "application", app);

  // A job header table of two entries.
  Bytes table{1};
  Bytes t;
  const std::string header = "\x1b%-12345X@PJL COMMENT SEED=1\n@PJL SET COPIES=1\n@PJL ENTER LANGUAGE=PCLXL\n";
  const uint32_t entrySize = 96;
  Put32(t, 2);
  Put32(t, entrySize);
  // The entries start right behind the 16-byte head, and the DWORD array follows them at 16 + 2 *
  // 96 = 208.
  Put32(t, 16);
  Put32(t, 16 + 2 * entrySize);
  for (int i = 0; i < 2; ++i) {
    Put32(t, static_cast<uint32_t>(header.size()));
    Bytes entry(header.begin(), header.end());
    // Zero padding brings the entry to 92 bytes, which with its length field makes the 96 of
    // entrySize. The header has 73 bytes; one longer than 92 would be cut off here while its
    // length field still gave the full size.
    entry.resize(entrySize - 4, 0);
    t.insert(t.end(), entry.begin(), entry.end());
  }
  // The DWORD array, one value per entry: 0 for the first, 10 for the second.
  Put32(t, 0);
  Put32(t, 10);
  Escape(table, 0x5025, t, 0);
  Write(folder, "header-table", table);

  // A fax destination record of two destinations.
  Bytes fax{1};
  Bytes record(1442 + 2 * 742, 0);
  const char16_t tag[] = u"DFAX001";
  // The tag is seven characters and a terminator, 16 bytes in all, so the destination count comes
  // directly after it at byte 16.
  std::memcpy(record.data(), tag, sizeof tag);
  record[16] = 2;
  for (int i = 0; i < 2; ++i) {
    const std::string number = i ? "0317654321" : "0311234567";
    // Destination records are 742 bytes apart from byte 1442, with the number two bytes in, so the
    // second number starts at 2186. Writing every other byte leaves the zero high bytes of UTF-16.
    for (size_t c = 0; c < number.size(); ++c) record[1442 + i * 742 + 2 + 2 * c] = static_cast<uint8_t>(number[c]);
  }
  Escape(fax, 0x5024, record, 0);
  Write(folder, "fax", fax);

  // A JPEG transfer in three chunks, the last two with the answer of the
  // first (transfer id 1 in a new DC).
  const int width = 40, height = 24;
  const Bytes jpeg = Jpeg(width, height);
  // The third chunk takes what these two leave. That length is an unsigned subtraction, so first +
  // second must not exceed the JPEG's size or it would wrap to a huge value.
  const uint32_t first = static_cast<uint32_t>(jpeg.size()) / 2, second = 30;
  Bytes transfer{1};
  Escape(transfer, 0x1071, Sub(1, 0), 0);
  Escape(transfer, 0x1072, Chunk(jpeg, 0, first, 0, 0, width, height), 0);
  Escape(transfer, 0x1072, Chunk(jpeg, first, second, 1, 0, width, height), 0);
  Escape(transfer, 0x1072, Chunk(jpeg, first + second, static_cast<uint32_t>(jpeg.size()) - first - second, 1, 0,
                                 width, height),
         0);
  Write(folder, "jpeg", transfer);
  Bytes rotated{3};
  Escape(rotated, 0x1071, Sub(1, 0), 0);
  // The whole JPEG goes in one chunk, offset 0 and length equal to the total, with a rotation of
  // 90.
  Escape(rotated, 0x1072, Chunk(jpeg, 0, static_cast<uint32_t>(jpeg.size()), 0, 90, width, height), 0);
  Escape(rotated, 0x5004, {10, 0, 0, 0, 10, 0, 0, 0}, 0);
  Write(folder, "jpeg-rotated", rotated);
  return 0;
}
