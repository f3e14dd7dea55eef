/*
 * Keeps the advances of a text run as two optional 16-bit arrays, one along x and one along y, and
 * turns advances along a slanted baseline into such a pair. A missing array stands for zeros:
 * Convert leaves one axis missing at the right angles, SetAdvance allocates on the first non-zero
 * value, and the stored form has just a flag for it. count_ decides how many entries are read and
 * written, whatever the buffers hold. StoreSize, Store and Restore share one layout and must
 * change together.
 */
#include "fonts/textesc.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/vstream.h"

namespace {

// Fields after the object part: version, count and the two presence flags.
constexpr uint32_t kFieldBytes = 4 + 2 + 4 + 4;

void Negate(GCodeBuffer<int16_t>& values) {
  if (int16_t* p = values.MutableData()) {
    for (uint32_t i = 0; i < values.Count(); ++i) p[i] = static_cast<int16_t>(-p[i]);
  }
}

}  // namespace

GTextEscapements::GTextEscapements(GCodeBuffer<int16_t> x, GCodeBuffer<int16_t> y, uint16_t count)
    : x_(std::move(x)), y_(std::move(y)), count_(count) {}

GTextEscapements::GTextEscapements(const GTextEscapements& other)
    : GObject(other),
      x_(GCodeBuffer<int16_t>::Copy(other.x_.Values())),
      y_(GCodeBuffer<int16_t>::Copy(other.y_.Values())),
      count_(other.count_) {}

std::unique_ptr<GTextEscapements> GTextEscapements::Convert(const GAngle& angle, GCodeBuffer<int16_t> advances) {
  // count_ has 16 bits, so a longer buffer is cut here: 70000 advances count as 65535.
  const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(advances.Count(), 0xFFFF));
  const float degrees = angle.GetDegrees();
  if (degrees == 0.0f) return std::make_unique<GTextEscapements>(std::move(advances), GCodeBuffer<int16_t>(), n);
  // The y advances run against the sine of the angle: at 90 degrees an advance of 10 becomes -10
  // in y, and x stays missing. The general path below uses the same sign.
  if (degrees == 90.0f) {
    Negate(advances);
    return std::make_unique<GTextEscapements>(GCodeBuffer<int16_t>(), std::move(advances), n);
  }
  if (degrees == 180.0f) {
    Negate(advances);
    return std::make_unique<GTextEscapements>(std::move(advances), GCodeBuffer<int16_t>(), n);
  }
  if (degrees == 270.0f) return std::make_unique<GTextEscapements>(GCodeBuffer<int16_t>(), std::move(advances), n);

  // Round the running position and take differences, so that rounding errors do not add up.
  const double cosine = angle.Cos();
  const double sine = angle.Sin();
  GCodeBuffer<int16_t> x = GCodeBuffer<int16_t>::Zeroed(n);
  GCodeBuffer<int16_t> y = GCodeBuffer<int16_t>::Zeroed(n);
  int16_t* px = x.MutableData();
  int16_t* py = y.MutableData();
  // At 45 degrees the advances 5, 5, 5 give the sums 5, 10, 15 and the x positions 4, 7, 11, so
  // the x advances are 4, 3, 4. Their total of 11 is the rounded 10.6; rounding each 3.54 by
  // itself would end at 12.
  int64_t sum = 0;
  int64_t lastX = 0;
  int64_t lastY = 0;
  // Without memory for either array the loop is skipped, and the result still carries the count n.
  for (uint32_t i = 0; i < n && px != nullptr && py != nullptr; ++i) {
    sum += advances.At(i);
    const auto posX = static_cast<int64_t>(std::trunc(static_cast<double>(sum) * cosine + 0.5));
    const auto posY = static_cast<int64_t>(std::trunc(-(static_cast<double>(sum) * sine + 0.5)));
    px[i] = static_cast<int16_t>(posX - lastX);
    py[i] = static_cast<int16_t>(posY - lastY);
    lastX = posX;
    lastY = posY;
  }
  return std::make_unique<GTextEscapements>(std::move(x), std::move(y), n);
}

void GTextEscapements::SetAdvance(GCodeBuffer<int16_t>& axis, uint32_t i, int16_t value) {
  if (axis.IsMissing()) {
    // A missing array already reads as 0, so writing 0 needs no memory.
    if (value == 0) return;
    axis = GCodeBuffer<int16_t>::Zeroed(count_);
  }
  int16_t* p = axis.MutableData();
  // A buffer passed to the constructor may be shorter than count_, so the index must pass both
  // limits.
  if (p != nullptr && i < count_ && i < axis.Count()) p[i] = value;
}

void GTextEscapements::MakeOwned() {
  x_.MakeOwned();
  y_.MakeOwned();
}

bool GTextEscapements::SameAxis(const GCodeBuffer<int16_t>& a, const GCodeBuffer<int16_t>& b) const {
  // Two missing arrays both give a null pointer and match here. A missing array and one filled
  // with zeros do not match, although both read as 0.
  if (a.Data() == b.Data()) return true;
  if (a.IsMissing() || b.IsMissing() || a.Count() != b.Count()) return false;
  return std::equal(a.Values().begin(), a.Values().end(), b.Values().begin());
}

bool GTextEscapements::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId() || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GTextEscapements*>(other);
  return o != nullptr && o->count_ == count_ && SameAxis(x_, o->x_) && SameAxis(y_, o->y_);
}

uint32_t GTextEscapements::StoreSize() const {
  // With a count of 3 and only x present, the fields take 14 bytes and the array 6, which makes 20
  // after the object part.
  const uint32_t axis = 2 * uint32_t{count_};
  return GObject::StoreSize() + kFieldBytes + (x_.IsMissing() ? 0 : axis) + (y_.IsMissing() ? 0 : axis);
}

void GTextEscapements::StoreAxis(GValueOutStream& s, const GCodeBuffer<int16_t>& axis) const {
  s.PutLong(axis.IsMissing() ? 0 : 1);
  if (axis.IsMissing()) return;
  // Writes count_ values, not the buffer's own number, because StoreSize and RestoreAxis both
  // reckon with count_.
  for (uint32_t i = 0; i < count_; ++i) s.PutShort(axis.At(i));
}

void GTextEscapements::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  s.PutUShort(count_);
  StoreAxis(s, x_);
  StoreAxis(s, y_);
}

bool GTextEscapements::RestoreAxis(GValueInStream& s, uint16_t count, GCodeBuffer<int16_t>& axis) {
  int32_t present = 0;
  if (!s.GetLong(present)) return false;
  if (present == 0) return true;
  // The count comes from the stream, so it is checked against the input before memory is taken for
  // it.
  if (!s.CheckCount(count, 2)) return false;
  if (count == 0) return true;
  GCodeBuffer<int16_t> values = GCodeBuffer<int16_t>::Zeroed(count);
  if (values.IsMissing()) {
    s.SetError("[MEMORY] No memory for the advances of text escapements");
    return false;
  }
  if (!s.GetShorts(values.MutableData(), count)) return false;
  axis = std::move(values);
  return true;
}

void GTextEscapements::Restore(GValueInStream& s) {
  x_ = GCodeBuffer<int16_t>();
  y_ = GCodeBuffer<int16_t>();
  count_ = 0;
  GObject::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  uint16_t count = 0;
  // Both axes are read into locals and moved in together, so a failure in the second one leaves an
  // empty object, not one with x alone.
  GCodeBuffer<int16_t> x;
  GCodeBuffer<int16_t> y;
  if (!s.GetUShort(count) || !RestoreAxis(s, count, x) || !RestoreAxis(s, count, y)) return;
  x_ = std::move(x);
  y_ = std::move(y);
  count_ = count;
}
