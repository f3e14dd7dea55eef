#pragma once
// The leaf settings: a signed 16-bit value, a 32-bit value, a narrow string and a bounded number with a
// step.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/attrib.h"
#include "core/vstream.h"

class GValueAttribute : public GAttribute {
  DRV_PERSISTENT_CLASS(GValueAttribute, GAttribute, classid::kValueAttribute)

 public:
  GValueAttribute() = default;
  GValueAttribute(int16_t value, const int32_t& id) : GAttribute(id), value_(value) {}
  GValueAttribute(const GValueAttribute&) = default;

  uint32_t StoreSize() const override { return GAttribute::StoreSize() + 6; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks& visitor) override;

  int16_t GetValue() const { return value_; }
  void SetValue(int16_t value) { value_ = value; }
  void SetBool(int value) { value_ = value != 0 ? 1 : 0; }
  bool IsTrue() const { return value_ != 0; }
  bool IsFalse() const { return value_ == 0; }

 private:
  int16_t value_ = 0;
};

class GValue32Attribute : public GAttribute {
  DRV_PERSISTENT_CLASS(GValue32Attribute, GAttribute, classid::kValue32Attribute)

 public:
  GValue32Attribute() = default;
  GValue32Attribute(uint32_t value, const int32_t& id) : GAttribute(id), value_(value) {}
  GValue32Attribute(const GValue32Attribute&) = default;

  uint32_t StoreSize() const override { return GAttribute::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  // A 32-bit value is never visited.
  int16_t Accept(MPeripheralHooks&) override { return 0; }

  uint32_t GetValue() const { return value_; }
  void SetValue(uint32_t value) { value_ = value; }

 private:
  uint32_t value_ = 0;
};

class GStringAttribute : public GAttribute {
  DRV_PERSISTENT_CLASS(GStringAttribute, GAttribute, classid::kStringAttribute)

 public:
  GStringAttribute() = default;
  GStringAttribute(const char* text, const int32_t& id) : GAttribute(id), text_(text != nullptr ? text : "") {}
  GStringAttribute(const std::string& text, const int32_t& id) : GAttribute(id), text_(text) {}
  GStringAttribute(const GStringAttribute&) = default;
  GStringAttribute& operator=(const GStringAttribute& other);

  uint32_t StoreSize() const override { return GAttribute::StoreSize() + 4 + NarrowStringSize(text_.size()); }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks& visitor) override;

  const std::string& GetString() const { return text_; }
  void SetString(const std::string& text) { text_ = text; }
  // None gives the empty text.
  void SetText(const char* text) { text_ = text != nullptr ? text : ""; }

 private:
  std::string text_;
};

class GRangeAttribute : public GAttribute {
  DRV_PERSISTENT_CLASS(GRangeAttribute, GAttribute, classid::kRangeAttribute)

 public:
  GRangeAttribute() = default;
  // A maximum below the minimum becomes the minimum, the value is brought into the range and a step of
  // 0 becomes 1.
  GRangeAttribute(int16_t minimum, int16_t maximum, int16_t step, int16_t value, const int32_t& id);
  GRangeAttribute(const GRangeAttribute&) = default;

  uint32_t StoreSize() const override { return GAttribute::StoreSize() + 12; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks& visitor) override;

  int16_t GetMin() const { return min_; }
  int16_t GetMax() const { return max_; }
  int16_t GetStep() const { return step_; }
  int16_t GetValue() const { return value_; }
  // Neither setter of a bound re-clamps the value.
  void SetMin(int16_t v) { min_ = v > max_ ? max_ : v; }
  void SetMax(int16_t v) { max_ = v < min_ ? min_ : v; }
  void SetStep(int16_t v) { step_ = v; }
  void SetValue(int16_t v);
  // Move the value by one step; a move past either end stops at the bound it was heading for.
  void Increment();
  void Decrement();
  bool Contains(int16_t v) const { return min_ <= v && v <= max_; }

 private:
  void MoveTo(int32_t target);

  int16_t min_ = 0;
  int16_t max_ = 0;
  int16_t step_ = 1;
  int16_t value_ = 0;
};
