/*
 * Moves bytes between callers and a fixed buffer, a growing vector or a file. The memory classes
 * keep their own positions, while GFileSource counts separately from its file, which a peek has
 * already moved one byte on.
 */
#include "core/bytes.h"

#include <algorithm>
#include <cstring>

bool GMemorySink::Write(const void* data, size_t n) {
  if (failed_) return false;
  // Subtracting cannot wrap, as pos_ stays within capacity_, whereas pos_ + n could.
  if (n > capacity_ - pos_) {
    failed_ = true;
    return false;
  }
  if (n != 0) std::memcpy(data_ + pos_, data, n);
  pos_ += n;
  // Seeking back to overwrite earlier bytes must not shorten Length().
  end_ = std::max(end_, pos_);
  return true;
}

bool GMemorySink::Seek(uint64_t offset) {
  if (failed_ || offset > capacity_) return false;
  pos_ = static_cast<size_t>(offset);
  return true;
}

bool GVectorSink::Write(const void* data, size_t n) {
  if (n == 0) return true;
  if (out_.size() < pos_ + n) out_.resize(pos_ + n);
  std::memcpy(out_.data() + pos_, data, n);
  pos_ += n;
  return true;
}

bool GVectorSink::Seek(uint64_t offset) {
  if (offset > out_.size()) return false;
  pos_ = static_cast<size_t>(offset);
  return true;
}

size_t GMemorySource::Read(void* data, size_t n) {
  const size_t take = std::min(n, data_.size() - pos_);
  if (take != 0) std::memcpy(data, data_.data() + pos_, take);
  pos_ += take;
  return take;
}

bool GFileSink::Write(const void* data, size_t n) {
  if (failed_) return false;
  if (!file_.Write(data, n)) failed_ = true;
  return !failed_;
}

GFileSource::GFileSource(GCFile& file) : file_(file), pos_(file.Tell()), size_(file.Size()) {}

size_t GFileSource::Read(void* data, size_t n) {
  if (n == 0) return 0;
  auto* out = static_cast<uint8_t*>(data);
  size_t got = 0;
  // A peeked byte has already left the file, so it is delivered first and counted only now.
  if (peeked_ >= 0) {
    out[got++] = static_cast<uint8_t>(peeked_);
    peeked_ = -1;
  }
  got += file_.Read(out + got, n - got);
  pos_ += got;
  return got;
}

int GFileSource::Peek() {
  if (peeked_ < 0) {
    uint8_t b;
    if (file_.Read(&b, 1) == 1) peeked_ = b;
  }
  return peeked_;
}

// The size dates from construction; the test keeps the subtraction from wrapping.
uint64_t GFileSource::Remaining() const { return size_ > pos_ ? size_ - pos_ : 0; }
