#pragma once
// GCodeBuffer: the counted buffer that holds the codes of a text run or the advances of its characters.
//
// A buffer either owns its memory or borrows memory that its creator keeps alive. A buffer made with
// count 0 has no data and is not owned. Writing into a borrowed buffer first copies it into owned memory
// (once). When memory for a copy cannot be had, the buffer is left missing (no data, count 0).
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>

template <typename T>
class GCodeBuffer {
 public:
  GCodeBuffer() = default;
  GCodeBuffer(GCodeBuffer&& other) noexcept { *this = std::move(other); }
  GCodeBuffer& operator=(GCodeBuffer&& other) noexcept {
    if (this != &other) {
      alloc_ = std::move(other.alloc_);
      data_ = other.data_;
      count_ = other.count_;
      other.data_ = nullptr;
      other.count_ = 0;
    }
    return *this;
  }
  GCodeBuffer(const GCodeBuffer&) = delete;
  GCodeBuffer& operator=(const GCodeBuffer&) = delete;

  // Borrows `count` values that the caller keeps alive while the buffer borrows them.
  static GCodeBuffer Borrowed(const T* data, uint32_t count) {
    GCodeBuffer b;
    if (data != nullptr && count != 0) {
      b.data_ = data;
      b.count_ = count;
    }
    return b;
  }
  // Takes over memory of `count` values.
  static GCodeBuffer Owned(std::unique_ptr<T[]> data, uint32_t count) {
    GCodeBuffer b;
    if (data != nullptr && count != 0) {
      b.alloc_ = std::move(data);
      b.data_ = b.alloc_.get();
      b.count_ = count;
    }
    return b;
  }
  // An owned copy of the values; missing when they are empty or memory cannot be had.
  static GCodeBuffer Copy(std::span<const T> values) {
    GCodeBuffer b = Allocate(static_cast<uint32_t>(values.size()));
    if (b.count_ != 0) std::memcpy(b.alloc_.get(), values.data(), values.size() * sizeof(T));
    return b;
  }
  // An owned buffer of `count` zeros; missing when count is 0 or memory cannot be had.
  static GCodeBuffer Zeroed(uint32_t count) {
    GCodeBuffer b = Allocate(count);
    if (b.count_ != 0) std::memset(b.alloc_.get(), 0, std::size_t{count} * sizeof(T));
    return b;
  }

  bool IsOwned() const { return alloc_ != nullptr; }
  bool IsMissing() const { return data_ == nullptr; }
  const T* Data() const { return data_; }
  uint32_t Count() const { return count_; }
  std::span<const T> Values() const { return std::span<const T>(data_, count_); }
  // The value at i, or 0 beyond the buffer.
  T At(uint32_t i) const { return i < count_ ? data_[i] : T{0}; }

  // Makes borrowed values owned; a buffer whose copy cannot be made becomes missing.
  void MakeOwned() {
    if (data_ != nullptr && alloc_ == nullptr) *this = Copy(Values());
  }
  // Writable values (made owned first), or none when the buffer is missing.
  T* MutableData() {
    MakeOwned();
    return alloc_.get();
  }

 private:
  static GCodeBuffer Allocate(uint32_t count) {
    GCodeBuffer b;
    if (count == 0) return b;
    b.alloc_.reset(new (std::nothrow) T[count]);
    if (b.alloc_ != nullptr) {
      b.data_ = b.alloc_.get();
      b.count_ = count;
    }
    return b;
  }

  std::unique_ptr<T[]> alloc_;
  const T* data_ = nullptr;
  uint32_t count_ = 0;
};
