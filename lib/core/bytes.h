#pragma once
// Byte streams under the typed value streams: a sink that takes bytes and a source that gives them, over
// a caller's memory buffer, a growing vector or a file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/cfile.h"

class GByteSink {
 public:
  virtual ~GByteSink() = default;
  // Writes all n bytes or fails (a full buffer, a failing file); a failed sink stays failed.
  virtual bool Write(const void* data, size_t n) = 0;
  // Current write position from the start of the sink.
  virtual uint64_t Tell() const = 0;
  // Sets the write position to an absolute offset; answers false when it cannot.
  virtual bool Seek(uint64_t offset) = 0;
  virtual bool Flush() { return true; }
};

class GByteSource {
 public:
  virtual ~GByteSource() = default;
  // Reads up to n bytes; answers how many were read (fewer only at the end of the input).
  virtual size_t Read(void* data, size_t n) = 0;
  // The next byte without taking it, or -1 at the end of the input.
  virtual int Peek() = 0;
  // Bytes left to read. Readers compare stored counts with it before they allocate.
  virtual uint64_t Remaining() const = 0;
  virtual uint64_t Tell() const = 0;
};

// Writes into a caller's buffer of fixed capacity; writing past it fails the sink.
class GMemorySink final : public GByteSink {
 public:
  GMemorySink(void* buffer, size_t capacity) : data_(static_cast<uint8_t*>(buffer)), capacity_(capacity) {}
  bool Write(const void* data, size_t n) override;
  uint64_t Tell() const override { return pos_; }
  bool Seek(uint64_t offset) override;
  size_t Length() const { return end_; }

 private:
  uint8_t* data_;
  size_t capacity_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool failed_ = false;
};

// Appends to (or overwrites in) a caller's vector, growing it as needed.
class GVectorSink final : public GByteSink {
 public:
  explicit GVectorSink(std::vector<uint8_t>& out) : out_(out) {}
  bool Write(const void* data, size_t n) override;
  uint64_t Tell() const override { return pos_; }
  bool Seek(uint64_t offset) override;

 private:
  std::vector<uint8_t>& out_;
  size_t pos_ = 0;
};

class GMemorySource final : public GByteSource {
 public:
  explicit GMemorySource(std::span<const uint8_t> data) : data_(data) {}
  GMemorySource(const void* data, size_t n) : data_(static_cast<const uint8_t*>(data), n) {}
  size_t Read(void* data, size_t n) override;
  int Peek() override { return pos_ < data_.size() ? data_[pos_] : -1; }
  uint64_t Remaining() const override { return data_.size() - pos_; }
  uint64_t Tell() const override { return pos_; }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// A sink or source over a file the object owns (or borrows).
class GFileSink final : public GByteSink {
 public:
  explicit GFileSink(GCFile& file) : file_(file) {}
  bool Write(const void* data, size_t n) override;
  uint64_t Tell() const override { return file_.Tell(); }
  bool Seek(uint64_t offset) override { return !failed_ && file_.Seek(offset); }
  bool Flush() override { return file_.Flush(); }

 private:
  GCFile& file_;
  bool failed_ = false;
};

class GFileSource final : public GByteSource {
 public:
  explicit GFileSource(GCFile& file);
  size_t Read(void* data, size_t n) override;
  int Peek() override;
  uint64_t Remaining() const override;
  uint64_t Tell() const override { return pos_; }

 private:
  GCFile& file_;
  uint64_t pos_;
  uint64_t size_;
  int peeked_ = -1;
};
