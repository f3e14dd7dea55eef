/*
 * Wraps an engine bitmap so that a test can set pixels, pass the surface to an engine call and
 * compare the outcome as text. The constructor creates and locks the surface, and the lock lasts
 * until the destructor, so `so` can be handed to the engine throughout the object's life. Pixel
 * access goes straight to the surface's memory through its scan pointer and stride, without bounds
 * checks, and needs a surface that was created and locked successfully. Pixel values are in the
 * bitmap's own format; only the picture view starts from a COLORREF.
 */
#pragma once
// Bitmaps for the raster tests: made by the engine, filled and read back as hex rows or pictures.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "winplat/gdicontrol.h"
#include "winplat/winddi.h"

namespace rastertest {

inline std::string Hex(unsigned value) {
  // Two digits and the terminator; the mask keeps larger values to two digits, so 0x1AB gives
  // "AB".
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

class Bitmap {
 public:
  Bitmap(LONG width, LONG height, ULONG format) : width_(width), height_(height), format_(format) {
    handle_ = EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr);
    so = handle_ != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(handle_)) : nullptr;
  }
  ~Bitmap() {
    // The lock is undone before the surface it refers to is deleted.
    if (so != nullptr) EngUnlockSurface(so);
    if (handle_ != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(handle_));
  }
  // A copy would unlock and delete the same surface a second time.
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  HSURF Handle() const { return reinterpret_cast<HSURF>(handle_); }
  int Bpp() const {
    switch (format_) {
      case BMF_1BPP: return 1;
      case BMF_4BPP: return 4;
      case BMF_8BPP: return 8;
      case BMF_16BPP: return 16;
      case BMF_24BPP: return 24;
      default: return 32;
    }
  }
  BYTE* RowBits(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + static_cast<intptr_t>(so->lDelta) * y; }
  // Rounds up to whole bytes and leaves out the stride's padding: 3 pixels at 24 bits are 9 bytes,
  // even if the stride is 12.
  size_t RowBytes() const { return (static_cast<size_t>(width_) * Bpp() + 7) / 8; }
  void FillBytes(BYTE value) {
    for (LONG y = 0; y < height_; ++y) std::memset(RowBits(y), value, RowBytes());
  }
  ULONG Get(LONG x, LONG y) const {
    const BYTE* row = RowBits(y);
    switch (Bpp()) {
      // The leftmost pixel is the top bit: x = 10 is byte 1, shifted right by 5.
      case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
      case 4: return (x & 1) == 0 ? row[x >> 1] >> 4 : row[x >> 1] & 15;
      case 8: return row[x];
      case 16: return row[2 * x] | (ULONG{row[2 * x + 1]} << 8);
      case 24: return row[3 * x] | (ULONG{row[3 * x + 1]} << 8) | (ULONG{row[3 * x + 2]} << 16);
      default: {
        ULONG v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
      }
    }
  }
  void Set(LONG x, LONG y, ULONG value) {
    BYTE* row = RowBits(y);
    switch (Bpp()) {
      case 1:
        // Clears the pixel's bit and then sets it from the value, so the other seven pixels in the
        // byte keep theirs.
        row[x >> 3] = static_cast<BYTE>((row[x >> 3] & ~(0x80 >> (x & 7))) | ((value & 1) << (7 - (x & 7))));
        break;
      case 4:
        // The even pixel is the high nibble. The cast drops whatever the shift pushes past 8 bits,
        // so only the low nibble of the value counts.
        row[x >> 1] = (x & 1) == 0 ? static_cast<BYTE>((row[x >> 1] & 0x0F) | (value << 4))
                                   : static_cast<BYTE>((row[x >> 1] & 0xF0) | (value & 15));
        break;
      case 8: row[x] = static_cast<BYTE>(value); break;
      case 16: row[2 * x] = static_cast<BYTE>(value); row[2 * x + 1] = static_cast<BYTE>(value >> 8); break;
      case 24:
        for (int i = 0; i < 3; ++i) row[3 * x + i] = static_cast<BYTE>(value >> (8 * i));
        break;
      default: std::memcpy(row + 4 * x, &value, 4); break;
    }
  }
  std::string Row(LONG y) const {
    std::string text;
    for (size_t i = 0; i < RowBytes(); ++i) text += Hex(RowBits(y)[i]);
    return text;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (LONG y = 0; y < height_; ++y) rows.push_back(Row(y));
    return rows;
  }
  // '#' where the pixel is the device colour of `ink`, '.' elsewhere.
  std::vector<std::string> Picture(COLORREF ink) const {
    // On an indexed format several colours can share the nearest entry, so '#' means the same
    // device value, not the exact colour.
    const ULONG value = winplat::gdi::control::DeviceColor(so, ink);
    std::vector<std::string> rows;
    for (LONG y = 0; y < height_; ++y) {
      std::string row;
      for (LONG x = 0; x < width_; ++x) row += Get(x, y) == value ? '#' : '.';
      rows.push_back(row);
    }
    return rows;
  }

  SURFOBJ* so = nullptr;

 private:
  LONG width_, height_;
  ULONG format_;
  HBITMAP handle_ = nullptr;
};

}  // namespace rastertest
