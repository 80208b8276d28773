// The JPEG coder's view of the job's image work file.
#include "raster/image-work-file.h"

#include "store/work-file.h"

bool JobImageWorkFile::IsOpen() const { return file_ && WorkFileIsOpen(file_) == 1; }

int JobImageWorkFile::Create() { return file_ ? WorkFileCreate(file_) : -1; }

long JobImageWorkFile::Seek(long position) {
  if (!IsOpen()) return -1;
  // The coder seeks before every buffer it writes; the file is usually
  // there already, and a seek is a system call.
  if (file_->position == position) return position;
  return WorkFileSeek(file_, static_cast<LONG>(position));
}

long JobImageWorkFile::Write(const void* bytes, long count) {
  if (count < 0) return -1;
  return WorkFileWrite(file_, bytes, static_cast<DWORD>(count));
}

long JobImageWorkFile::Read(void* buffer, long count) {
  if (count < 0) return -1;
  return WorkFileRead(file_, buffer, static_cast<DWORD>(count));
}
