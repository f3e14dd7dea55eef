#pragma once
// The area that receives a JPEG stream: one per job, grown when an image needs more than it holds (up to
// its limit) and released at the job's end, so that photo after photo reuses the memory of the first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class GJpegOutputArea {
 public:
  static constexpr size_t kDefaultLimit = 0x7FFFFFFF;

  GJpegOutputArea() = default;
  // With largePages, the area asks the system for large pages: an area whose megabytes are written in one
  // sweep (the stream of a page-sized image) then costs one fault per large page instead of one per page.
  explicit GJpegOutputArea(bool largePages) : largePages_(largePages) {}

  // The first size bytes of the area, which grows to size when it is smaller; empty when size is 0 or
  // above the limit, or when the memory for it cannot be had (the area is then released).
  std::span<uint8_t> Reserve(size_t size);
  void Release();
  size_t GetCapacity() const { return capacity_; }
  const uint8_t* GetData() const { return bytes_.get(); }
  // The most bytes the area may hold; a smaller limit than the area holds releases it.
  void SetLimit(size_t limit);
  size_t GetLimit() const { return limit_; }

 private:
  struct Free {
    void operator()(uint8_t* bytes) const;
  };
  std::unique_ptr<uint8_t, Free> bytes_;
  size_t capacity_ = 0;
  size_t limit_ = kDefaultLimit;
  bool largePages_ = false;
};
