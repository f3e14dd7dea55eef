#pragma once
// GFontCodeRemapper: gives the 16-bit character codes of a downloaded font new compact codes. Codes
// 0-255, 8192-8447 and 0xFF00-0xFFFF pass through unchanged; every other code gets the next free code on
// first sight and keeps it until Reset. Each back-end decides how the next code moves on.
#include <cstdint>
#include <memory>

class GFontCodeRemapper {
 public:
  static constexpr uint16_t kFirstCode = 256;

  GFontCodeRemapper() = default;
  GFontCodeRemapper(const GFontCodeRemapper&) = delete;
  GFontCodeRemapper& operator=(const GFontCodeRemapper&) = delete;
  virtual ~GFontCodeRemapper();

  virtual uint16_t Map(uint16_t code);
  // Frees the table and its pages; the next code is 256 again.
  virtual void Reset();
  // Moves the next code on after it was given out.
  virtual void AdvanceNextCode() = 0;

  uint16_t GetNextCode() const { return next_; }

 protected:
  void SetNextCode(uint16_t code) { next_ = code; }

 private:
  static constexpr int kPages = 255;
  static constexpr int kPageSize = 256;
  // Page p holds the codes (p + 1) * 256 ... (p + 1) * 256 + 255; made on first use, zero-filled.
  std::unique_ptr<std::unique_ptr<uint16_t[]>[]> pages_;
  uint16_t next_ = kFirstCode;
};
