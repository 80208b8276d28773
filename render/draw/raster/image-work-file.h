// The image work file of a job as the JPEG coder sees it: the job's
// WorkFile, created on first use, written from position 0 and read back.
#pragma once

#include "raster/jpeg-band.h"

struct WorkFile;

class JobImageWorkFile : public ImageWorkFile {
 public:
  explicit JobImageWorkFile(WorkFile* file) : file_(file) {}
  bool IsOpen() const override;
  int Create() override;
  long Seek(long position) override;
  long Write(const void* bytes, long count) override;
  long Read(void* buffer, long count) override;

 private:
  WorkFile* file_;
};
