// The image work file of a job as the JPEG coder sees it: the job's
// WorkFile, created on first use, written from position 0 and read back.
//
// The coder hands its output over in 4,096-byte buffers. Written one by one
// each would be a system call of its own, so consecutive writes are
// gathered in a bounded staging buffer and reach the file together: before
// a seek elsewhere, before a read, when the buffer is full and when the
// view goes. A failed write of gathered bytes shows at that point (the seek
// or read reports it).
#pragma once

#include <cstdint>
#include <vector>

#include "raster/jpeg-band.h"

struct WorkFile;

class JobImageWorkFile : public ImageWorkFile {
 public:
  // At most this many bytes wait in memory.
  static constexpr size_t kStagingBytes = 64 * 1024;

  explicit JobImageWorkFile(WorkFile* file) : file_(file) {}
  ~JobImageWorkFile() override;
  JobImageWorkFile(const JobImageWorkFile&) = delete;
  JobImageWorkFile& operator=(const JobImageWorkFile&) = delete;

  bool IsOpen() const override;
  int Create() override;
  long Seek(long position) override;
  long Write(const void* bytes, long count) override;
  long Read(void* buffer, long count) override;
  // Writes what waits; 0, or -1 when the file refused it (the bytes are
  // dropped then).
  int Flush();

 private:
  WorkFile* file_;
  std::vector<uint8_t> staged_;
  long stagedAt_ = 0;   // file position of the first staged byte
  long position_ = 0;   // where the next write goes
};
