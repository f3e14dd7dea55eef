#pragma once
// Colours: the plain RGB triple, the abstract colour and the RGB colour with alpha.
#include <cstdint>

#include "core/object.h"

// Red, green and blue bytes; a plain value.
class GColorTriple {
 public:
  GColorTriple() = default;
  GColorTriple(uint8_t red, uint8_t green, uint8_t blue) : red_(red), green_(green), blue_(blue) {}
  uint8_t GetRed() const { return red_; }
  uint8_t GetGreen() const { return green_; }
  uint8_t GetBlue() const { return blue_; }
  bool operator==(const GColorTriple&) const = default;

 private:
  uint8_t red_ = 0;
  uint8_t green_ = 0;
  uint8_t blue_ = 0;
};

class GRGBColor;

// A colour of any kind; every kind can present itself as an RGB colour.
class GColor : public GObject {
  DRV_ABSTRACT_CLASS(GColor, GObject, classid::kColor)

 public:
  GColor() = default;
  GColor(const GColor&) = default;
  GColor& operator=(const GColor&) = default;

  uint32_t StoreSize() const override { return GObject::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

  virtual void SetAlpha(uint8_t alpha) = 0;
  virtual uint8_t GetAlpha() const = 0;
  virtual GRGBColor AsRGBColor() const = 0;
};

// Red, green, blue and alpha bytes. Arithmetic works component by component on red, green and blue,
// modulo 256, and always leaves alpha 255. A divisor of 0 (a component, or the low byte of an int) is
// outside the domain of the division operators: callers never divide by it.
class GRGBColor : public GColor {
  DRV_PERSISTENT_CLASS(GRGBColor, GColor, classid::kRGBColor)

 public:
  GRGBColor() = default;
  GRGBColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
      : red_(red), green_(green), blue_(blue), alpha_(alpha) {}
  GRGBColor(const GColorTriple& triple, uint8_t alpha)
      : red_(triple.GetRed()), green_(triple.GetGreen()), blue_(triple.GetBlue()), alpha_(alpha) {}
  GRGBColor(const GRGBColor& other) = default;
  GRGBColor& operator=(const GRGBColor& other);

  uint32_t StoreSize() const override { return GColor::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same object, or the same class and all four bytes equal; object ids are not compared.
  bool Equals(const GObject* other) const override;

  void SetAlpha(uint8_t alpha) override { alpha_ = alpha; }
  uint8_t GetAlpha() const override { return alpha_; }
  GRGBColor AsRGBColor() const override { return *this; }

  void Get(uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const;
  void Set(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
  uint8_t GetRed() const { return red_; }
  uint8_t GetGreen() const { return green_; }
  uint8_t GetBlue() const { return blue_; }
  void SetRed(uint8_t v) { red_ = v; }
  void SetGreen(uint8_t v) { green_ = v; }
  void SetBlue(uint8_t v) { blue_ = v; }
  // Each component c becomes (256 - c) mod 256.
  GColorTriple Negate() const;

  GRGBColor& operator+=(const GRGBColor& other);
  GRGBColor& operator-=(const GRGBColor& other);
  GRGBColor& operator*=(const GRGBColor& other);
  GRGBColor& operator/=(const GRGBColor& other);
  GRGBColor& operator+=(int v);
  GRGBColor& operator-=(int v);
  GRGBColor& operator*=(int v);
  // Divides by the low byte of v.
  GRGBColor& operator/=(int v);

 private:
  template <typename Op>
  GRGBColor& Apply(const GRGBColor& other, Op op);
  template <typename Op>
  GRGBColor& Apply(int v, Op op);

  uint8_t red_ = 0;
  uint8_t green_ = 0;
  uint8_t blue_ = 0;
  uint8_t alpha_ = 0;
};

GRGBColor operator+(const GRGBColor& a, const GRGBColor& b);
GRGBColor operator-(const GRGBColor& a, const GRGBColor& b);
GRGBColor operator*(const GRGBColor& a, const GRGBColor& b);
GRGBColor operator/(const GRGBColor& a, const GRGBColor& b);
GRGBColor operator+(const GRGBColor& a, int v);
GRGBColor operator-(const GRGBColor& a, int v);
GRGBColor operator*(const GRGBColor& a, int v);
GRGBColor operator/(const GRGBColor& a, int v);
// The int is the left operand: v + c, v - c, v * c, and the low byte of v divided by each component.
GRGBColor operator+(int v, const GRGBColor& a);
GRGBColor operator-(int v, const GRGBColor& a);
GRGBColor operator*(int v, const GRGBColor& a);
GRGBColor operator/(int v, const GRGBColor& a);
