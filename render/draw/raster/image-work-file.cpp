// The JPEG coder's view of the job's image work file.
#include "raster/image-work-file.h"

#include "store/work-file.h"

JobImageWorkFile::~JobImageWorkFile() { Flush(); }

bool JobImageWorkFile::IsOpen() const { return file_ && WorkFileIsOpen(file_) == 1; }

int JobImageWorkFile::Create() {
  staged_.clear();
  position_ = stagedAt_ = 0;
  return file_ ? WorkFileCreate(file_) : -1;
}

int JobImageWorkFile::Flush() {
  if (staged_.empty()) return 0;
  const long count = static_cast<long>(staged_.size());
  const bool written = IsOpen() &&
                       (file_->position == stagedAt_ || WorkFileSeek(file_, static_cast<LONG>(stagedAt_)) == stagedAt_) &&
                       WorkFileWrite(file_, staged_.data(), static_cast<DWORD>(count)) == count;
  staged_.clear();  // the buffer's room is kept for the next bytes
  return written ? 0 : -1;
}

long JobImageWorkFile::Seek(long position) {
  if (!IsOpen() || position < 0) return -1;
  // The coder seeks before every buffer it writes, to where the last one
  // ended: the staged bytes simply go on.
  if (position == position_) return position;
  if (Flush() != 0) return -1;
  position_ = position;
  if (file_->position == position) return position;
  return WorkFileSeek(file_, static_cast<LONG>(position));
}

long JobImageWorkFile::Write(const void* bytes, long count) {
  if (count < 0 || !IsOpen() || (!bytes && count > 0)) return -1;
  if (count == 0) return 0;
  if (staged_.size() + static_cast<size_t>(count) > kStagingBytes && Flush() != 0) return -1;
  if (staged_.empty()) stagedAt_ = position_;
  if (static_cast<size_t>(count) >= kStagingBytes) {
    // Larger than the staging buffer: straight to the file.
    if (file_->position != position_ && WorkFileSeek(file_, static_cast<LONG>(position_)) != position_) return -1;
    const long written = WorkFileWrite(file_, bytes, static_cast<DWORD>(count));
    if (written > 0) position_ += written;
    return written;
  }
  const auto* data = static_cast<const uint8_t*>(bytes);
  staged_.insert(staged_.end(), data, data + count);
  position_ += count;
  return count;
}

long JobImageWorkFile::Read(void* buffer, long count) {
  if (count < 0) return -1;
  if (Flush() != 0) return -1;
  if (file_->position != position_ && WorkFileSeek(file_, static_cast<LONG>(position_)) != position_) return -1;
  const long read = WorkFileRead(file_, buffer, static_cast<DWORD>(count));
  if (read > 0) position_ += read;
  return read;
}
