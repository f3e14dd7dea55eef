#pragma once
// A key object of one integer, for keyed lookups.
#include <cstdint>

class GIntKey {
 public:
  explicit GIntKey(int32_t value) : value_(value) {}
  virtual ~GIntKey() = default;

  // The same object or an equal value.
  bool Equals(const GIntKey& other) const { return &other == this || other.value_ == value_; }
  int32_t GetValue() const { return value_; }

 private:
  int32_t value_;
};
