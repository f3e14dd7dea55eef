#pragma once
// GTextEscapements: the advance of each character of a text run along x and y, in device units. A
// missing array means that all advances along its axis are 0.
#include <cstdint>
#include <memory>

#include "core/object.h"
#include "fonts/angle.h"
#include "fonts/codebuf.h"

class GTextEscapements : public GObject {
  DRV_PERSISTENT_CLASS(GTextEscapements, GObject, classid::kTextEscapements)

 public:
  static constexpr uint32_t kVersion = 1;

  GTextEscapements() = default;
  // Takes over the buffers (owned or borrowed; a missing one stands for zeros).
  GTextEscapements(GCodeBuffer<int16_t> x, GCodeBuffer<int16_t> y, uint16_t count);
  // The copy owns copies of both arrays.
  GTextEscapements(const GTextEscapements& other);
  GTextEscapements& operator=(const GTextEscapements&) = delete;

  // The advances of a run written along the angle, from its advances along the baseline; the count is
  // the buffer's (at most 65535).
  static std::unique_ptr<GTextEscapements> Convert(const GAngle& angle, GCodeBuffer<int16_t> advances);

  // The number of characters (this leaf answers it in place of the object count of one).
  uint32_t GetCount() const override { return count_; }
  // The advance at i; 0 when the array is missing or empty.
  int16_t GetXAdvance(uint32_t i) const { return i < count_ ? x_.At(i) : 0; }
  int16_t GetYAdvance(uint32_t i) const { return i < count_ ? y_.At(i) : 0; }
  // The array, or none when missing or empty.
  const int16_t* GetXAdvances() const { return x_.Data(); }
  const int16_t* GetYAdvances() const { return y_.Data(); }
  // Makes a missing array (of zeros) only for a non-zero value; stores the value when i < count.
  void SetXAdvance(uint32_t i, int16_t value) { SetAdvance(x_, i, value); }
  void SetYAdvance(uint32_t i, int16_t value) { SetAdvance(y_, i, value); }
  // Copies borrowed arrays into owned memory.
  void MakeOwned();

  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 private:
  void SetAdvance(GCodeBuffer<int16_t>& axis, uint32_t i, int16_t value);
  bool SameAxis(const GCodeBuffer<int16_t>& a, const GCodeBuffer<int16_t>& b) const;
  void StoreAxis(GValueOutStream& s, const GCodeBuffer<int16_t>& axis) const;
  static bool RestoreAxis(GValueInStream& s, uint16_t count, GCodeBuffer<int16_t>& axis);

  GCodeBuffer<int16_t> x_;
  GCodeBuffer<int16_t> y_;
  uint16_t count_ = 0;
};
