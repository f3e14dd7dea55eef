#pragma once
// Custom paper size setting, the size-unit conversions, and the margin pool of the printer model.
#include <cstdint>
#include <string>
#include <vector>

#include "core/attrib.h"

// Units of a paper size.
enum : int32_t {
  kUnitHundredthInch = 0,
  kUnitMillimetre = 1,
  kUnitTenThousandthInch = 2,
  kUnitMicrometre = 3,
};

// Converts width and height from one unit to another with the fixed multiplier and divisor of the
// pair, rounding half up. Same or unknown units leave the values as they are. The arithmetic is wide
// enough for every 32-bit input; when a converted value does not fit in 32 bits the call answers false
// and leaves both values unchanged.
bool ConvertMediaSize(int32_t from, int32_t to, uint32_t& width, uint32_t& height);

class GCustomMediaSize : public GAttribute {
  DRV_PERSISTENT_CLASS(GCustomMediaSize, GAttribute, classid::kCustomMediaSize)

 public:
  GCustomMediaSize() = default;
  explicit GCustomMediaSize(const int32_t& id) : GAttribute(id) {}
  GCustomMediaSize(int16_t paper_code, const std::string& name, int32_t unit, uint32_t width, uint32_t height,
                   const int32_t& id);
  // From a size in dots: first hundredths of an inch (dots x 100 / resolution, truncated), then
  // converted to the unit. A zero resolution or a size that does not fit gives 0 by 0.
  GCustomMediaSize(int16_t paper_code, const std::string& name, uint32_t x_resolution, uint32_t y_resolution,
                   int32_t unit, uint32_t width_dots, uint32_t height_dots, const int32_t& id);
  GCustomMediaSize(const GCustomMediaSize&) = default;
  GCustomMediaSize& operator=(const GCustomMediaSize&) = default;

  uint32_t StoreSize() const override { return GAttribute::StoreSize() + 22 + static_cast<uint32_t>(name_.size()); }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks&) override { return 0; }

  int16_t GetPaperCode() const { return paper_code_; }
  void SetPaperCode(int16_t code) { paper_code_ = code; }
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  int32_t GetUnit() const { return unit_; }
  void GetSize(uint32_t& width, uint32_t& height) const {
    width = width_;
    height = height_;
  }
  void SetSize(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
  }
  void SetUnitAndSize(int32_t unit, uint32_t width, uint32_t height) {
    unit_ = unit;
    SetSize(width, height);
  }
  // Converts the stored size to the unit; false, with nothing changed, when it does not fit in 32 bits.
  bool ConvertToUnit(int32_t unit);
  // The size in a unit; false, with the outputs untouched, when it does not fit in 32 bits.
  bool GetSizeInUnit(int32_t unit, uint32_t& width, uint32_t& height) const;
  // The size in dots (truncated); false, with the outputs untouched, when it does not fit in 32 bits.
  bool GetSizeInDots(uint32_t x_resolution, uint32_t y_resolution, uint32_t& width, uint32_t& height) const;

 private:
  int16_t paper_code_ = 0;
  std::string name_;
  int32_t unit_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

// Unprintable margins, in micrometres, for one paper size in each of the four paper rotations.
struct GMarginRecord {
  struct Set {
    uint32_t left, top, right, bottom;
  };
  Set rotation[4];  // 0, 90, 180 and 270 degrees
};
static_assert(sizeof(GMarginRecord) == 64, "a margin record is 16 32-bit values");

class GMarginPool : public GObject {
  DRV_PERSISTENT_CLASS(GMarginPool, GObject, classid::kMarginPool)

 public:
  GMarginPool() = default;
  explicit GMarginPool(const int32_t& id) : GObject(id) {}
  GMarginPool(const GMarginPool&) = default;
  GMarginPool& operator=(const GMarginPool&) = default;

  uint32_t StoreSize() const override {
    return GObject::StoreSize() + 8 + 64 * static_cast<uint32_t>(records_.size());
  }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

  // Appends a copy of the record and answers its index; -1 for none.
  int32_t Add(const GMarginRecord* record);
  // The record at the index, or none.
  const GMarginRecord* GetAt(uint32_t index) const {
    return index < records_.size() ? &records_[index] : nullptr;
  }
  uint32_t GetRecordCount() const { return static_cast<uint32_t>(records_.size()); }

 private:
  std::vector<GMarginRecord> records_;
};
