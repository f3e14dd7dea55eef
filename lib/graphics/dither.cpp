/*
 * Keeps a grid of one-byte cells with its resolutions, keys and extra value, and copies, stores,
 * compares and reads it out. The cells lie row after row, at row * width + column. A row is read
 * through a cursor: SetRow aims it, NextCell reads and wraps, CopyRow does both. The cursor points
 * into the cell array, so code that replaces the array must reset the cursor too. FindDitherMatrix
 * picks a matching matrix out of a composite.
 */
#include "graphics/dither.h"

#include <algorithm>
#include <cstring>

#include "core/vstream.h"

namespace {
// The constructors and getters treat a side as a byte, but the stream holds it as a short, so
// Restore checks it against this limit.
constexpr int16_t kMaxSide = 255;
}  // namespace

GDitherMatrix::GDitherMatrix(uint8_t width, uint8_t height, std::span<const uint8_t> cells,
                             uint16_t resolution, int32_t id)
    : GDitherMatrix(width, height, cells, resolution, resolution, 0, 0, 0, id) {}

GDitherMatrix::GDitherMatrix(uint8_t width, uint8_t height, std::span<const uint8_t> cells,
                             uint16_t x_resolution, uint16_t y_resolution, uint8_t key1, uint8_t key2,
                             int16_t key3, int32_t id)
    : GObject(id),
      width_(width),
      height_(height),
      x_resolution_(x_resolution),
      y_resolution_(y_resolution),
      key1_(key1),
      key2_(key2),
      key3_(key3) {
  CopyCellsFrom(cells);
}

GDitherMatrix::GDitherMatrix(const GDitherMatrix& other)
    : GObject(),
      width_(other.width_),
      height_(other.height_),
      x_resolution_(other.x_resolution_),
      y_resolution_(other.y_resolution_),
      key1_(other.key1_),
      key2_(other.key2_),
      key3_(other.key3_),
      extra_(other.extra_) {
  if (other.cells_) CopyCellsFrom({other.cells_.get(), other.CellCount()});
}

GDitherMatrix& GDitherMatrix::operator=(const GDitherMatrix& other) {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  x_resolution_ = other.x_resolution_;
  y_resolution_ = other.y_resolution_;
  key1_ = other.key1_;
  key2_ = other.key2_;
  key3_ = other.key3_;
  extra_ = other.extra_;
  cells_.reset();
  if (other.cells_) CopyCellsFrom({other.cells_.get(), other.CellCount()});
  // Needed even after CopyCellsFrom, which does not run when the source has no cells: the cursor
  // would then still point into the array just freed.
  last_column_ = -1;
  row_ = nullptr;
  return *this;
}

GDitherMatrix::~GDitherMatrix() = default;

// Takes the size from width_ and height_, so both must be set before the call. A 4 x 4 matrix
// given 10 cells copies those 10 and leaves the last 6 at 0; cells beyond the sixteenth are
// ignored.
void GDitherMatrix::CopyCellsFrom(std::span<const uint8_t> cells) {
  last_column_ = -1;
  row_ = nullptr;
  const uint32_t n = CellCount();
  cells_ = std::make_unique<uint8_t[]>(n);  // zeroed
  const size_t given = std::min<size_t>(n, cells.size());
  if (given != 0) std::memcpy(cells_.get(), cells.data(), given);
}

// The 22 bytes are the version (4), width and height (4), x resolution (2), extra value (4), y
// resolution (2) and three keys (6).
uint32_t GDitherMatrix::StoreSize() const { return GObject::StoreSize() + CellCount() + 22; }

void GDitherMatrix::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutShort(width_);
  s.PutShort(height_);
  if (CellCount() != 0) s.PutUChars(cells_.get(), CellCount());
  s.PutUShort(x_resolution_);
  s.PutInt(extra_);
  s.PutUShort(y_resolution_);
  s.PutShort(key1_);
  s.PutShort(key2_);
  s.PutShort(key3_);
}

// Version 1 ends after the x resolution, version 2 adds the extra value, and version 3 adds the y
// resolution and the keys.
void GDitherMatrix::Restore(GValueInStream& s) {
  GObject::Restore(s);
  uint32_t version;
  if (!s.GetULong(version) || version == 0) return;
  int16_t width;
  int16_t height;
  if (!s.GetShort(width) || !s.GetShort(height)) return;
  if (width < 0 || width > kMaxSide || height < 0 || height > kMaxSide) {
    s.SetError("[RANGE] Dither matrix size out of range");
    return;
  }
  const uint32_t n = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  // Asked before the array is allocated, so a count that is refused costs no memory.
  if (!s.CheckCount(n, 1)) return;
  auto cells = std::make_unique<uint8_t[]>(n);
  if (n != 0 && !s.GetUChars(cells.get(), n)) return;
  uint16_t x_resolution;
  if (!s.GetUShort(x_resolution)) return;
  // The matrix's own fields change only from here on; a failure above leaves the old size, cells
  // and resolutions together.
  width_ = width;
  height_ = height;
  cells_ = std::move(cells);
  last_column_ = -1;
  row_ = nullptr;
  // Before version 3 one resolution serves both directions; version 3 replaces the y value below.
  x_resolution_ = y_resolution_ = x_resolution;
  if (version < 2 || !s.GetInt(extra_)) return;
  if (version < 3) return;
  uint16_t y_resolution;
  int16_t keys[3];
  // Read into locals and taken together, so a stream that ends among these four values changes
  // none of them.
  if (s.GetUShort(y_resolution) && s.GetShort(keys[0]) && s.GetShort(keys[1]) && s.GetShort(keys[2])) {
    y_resolution_ = y_resolution;
    key1_ = keys[0];
    key2_ = keys[1];
    key3_ = keys[2];
  }
}

bool GDitherMatrix::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId()) return false;
  const auto* o = dynamic_cast<const GDitherMatrix*>(other);
  if (o == nullptr || o->width_ != width_ || o->height_ != height_ || o->x_resolution_ != x_resolution_ ||
      o->y_resolution_ != y_resolution_ || o->key1_ != key1_ || o->key2_ != key2_ || o->key3_ != key3_ ||
      o->extra_ != extra_)
    return false;
  // Width and height are known to be equal here, so both arrays hold n bytes.
  const uint32_t n = CellCount();
  if (n != 0 && std::memcmp(cells_.get(), o->cells_.get(), n) != 0) return false;
  return GObject::Equals(other);
}

uint8_t GDitherMatrix::GetCell(uint8_t row, uint8_t column) const {
  if (row >= height_ || column >= width_) return 0;
  return cells_[static_cast<uint32_t>(row) * static_cast<uint32_t>(width_) + column];
}

void GDitherMatrix::SetCell(uint8_t row, uint8_t column, uint8_t value) {
  if (row >= height_ || column >= width_) return;
  cells_[static_cast<uint32_t>(row) * static_cast<uint32_t>(width_) + column] = value;
}

void GDitherMatrix::SetRow(uint8_t start_column, uint8_t row) {
  if (row >= height_ || start_column >= width_) {
    last_column_ = -1;
    row_ = nullptr;
    return;
  }
  last_column_ = width_ - 1;
  column_ = start_column;
  row_ = cells_.get() + static_cast<uint32_t>(row) * static_cast<uint32_t>(width_);
}

uint8_t GDitherMatrix::NextCell() {
  if (row_ == nullptr) return 0;
  const uint8_t cell = row_[column_];
  column_ = column_ == last_column_ ? 0 : column_ + 1;
  return cell;
}

uint32_t GDitherMatrix::CopyRow(std::span<uint8_t> buffer, int, uint8_t start_column, uint8_t row) {
  SetRow(start_column, row);
  if (row_ == nullptr) return 0;
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(width_), static_cast<uint32_t>(buffer.size()));
  // With width 4 and start column 2 the columns come out as 2, 3, 0, 1. A buffer of 3 bytes gets
  // 2, 3, 0 and the cursor stays on column 1.
  for (uint32_t i = 0; i < n; ++i) buffer[i] = NextCell();
  return n;
}

// Copies in storage order, so a and b only give a count: 2 x 3 from a matrix 4 wide takes the four
// cells of row 0 and the first two of row 1.
uint32_t GDitherMatrix::CopyCells(std::span<uint8_t> buffer, uint8_t a, uint8_t b) const {
  uint32_t n = static_cast<uint32_t>(a) * static_cast<uint32_t>(b);
  n = std::min<uint32_t>(n, CellCount());
  n = std::min<uint32_t>(n, static_cast<uint32_t>(buffer.size()));
  if (n != 0) std::memcpy(buffer.data(), cells_.get(), n);
  return n;
}

namespace {
bool KeyMatches(int16_t have, int16_t want) { return have == want || have == 0 || want == 0; }
}  // namespace

GDitherMatrix* FindDitherMatrix(uint16_t x_resolution, uint16_t y_resolution, int16_t key1, int16_t key2,
                                int16_t key3, GObject& composite, int32_t position, bool special,
                                int32_t* found_at) {
  auto it = composite.CreateIterator();
  int32_t index = -1;
  while (it->Next()) {
    // Counts children of other classes as well, so the index in found_at can be passed back as the
    // position to go on after that match.
    ++index;
    if (index <= position) continue;
    GCountedPtr child(it->Current());
    auto* m = child.As<GDitherMatrix>();
    if (m == nullptr || m->GetXResolution() != x_resolution || m->GetYResolution() != y_resolution) continue;
    if (!KeyMatches(m->GetKey1(), key1) || !KeyMatches(m->GetKey2(), key2)) continue;
    const bool key3_ok = special ? m->GetKey3() == GDitherMatrix::kSpecialKey : KeyMatches(m->GetKey3(), key3);
    if (!key3_ok) continue;
    if (found_at != nullptr) *found_at = index;
    // The local reference ends with the return, so the caller depends on the composite still
    // holding the matrix.
    return m;
  }
  return nullptr;
}
