/*
 * Implements the stored form, comparison and byte arithmetic of the colours. Operands are widened
 * to unsigned 32-bit values, go through one of four small functors, and come back as the low byte
 * of the result. The compound operators reach the functors through Apply, which changes the colour
 * in place, and the free operators through Combine, which builds a new one; both use the same
 * functors, so a + b and a += b agree.
 */
#include "graphics/color.h"

#include "core/vstream.h"

namespace {
constexpr uint32_t kColorVersion = 1;

// Arithmetic modulo 256 on unsigned values, so that no operation overflows a signed int.
uint8_t Low(uint32_t v) { return static_cast<uint8_t>(v & 0xFFu); }
// A negative int wraps modulo 2^32, which keeps its low byte right: -1 becomes 0xFFFFFFFF, and 10
// plus that gives 9.
uint32_t U(int v) { return static_cast<uint32_t>(v); }

// 200 + 100 is 300, which is stored as 44.
struct Add {
  uint8_t operator()(uint32_t a, uint32_t b) const { return Low(a + b); }
};
// 10 - 20 wraps to 2^32 - 10, whose low byte is 246.
struct Sub {
  uint8_t operator()(uint32_t a, uint32_t b) const { return Low(a - b); }
};
struct Mul {
  uint8_t operator()(uint32_t a, uint32_t b) const { return Low(a * b); }
};
// Both operands are cut to their low byte first, because division, unlike the other three, gives
// another result when cut only afterwards: 200 / 260 becomes 200 / 4, which is 50, not 0. The
// divisor's low byte must not be 0, so an int of 256 is as invalid as 0.
struct Div {
  uint8_t operator()(uint32_t a, uint32_t b) const { return Low(Low(a) / Low(b)); }
};

// The first three values are the left operand and the next three the right; the order matters for
// Sub and Div.
template <typename Op>
GRGBColor Combine(uint32_t r1, uint32_t g1, uint32_t b1, uint32_t r2, uint32_t g2, uint32_t b2, Op op) {
  return GRGBColor(op(r1, r2), op(g1, g2), op(b1, b2), 255);
}
}  // namespace

// ---- GColor ---------------------------------------------------------------------------------------------

void GColor::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kColorVersion);
}

void GColor::Restore(GValueInStream& s) {
  GObject::Restore(s);
  uint32_t version;
  s.GetULong(version);  // any version goes on
}

// ---- GRGBColor ------------------------------------------------------------------------------------------

GRGBColor& GRGBColor::operator=(const GRGBColor& other) {
  if (this != &other) {
    GColor::operator=(other);
    red_ = other.red_;
    green_ = other.green_;
    blue_ = other.blue_;
    alpha_ = other.alpha_;
  }
  return *this;
}

// Adds 8 bytes to the base part, a 4-byte version and four colour bytes, as StoreSize counts them.
void GRGBColor::Store(GValueOutStream& s) const {
  GColor::Store(s);
  s.PutULong(kColorVersion);
  s.PutUChar(red_);
  s.PutUChar(green_);
  s.PutUChar(blue_);
  s.PutUChar(alpha_);
}

void GRGBColor::Restore(GValueInStream& s) {
  GColor::Restore(s);
  if (!RestoreVersion(s, kColorVersion)) return;
  uint8_t v[4];
  // The bytes go to a buffer first, so a stream that ends early leaves the colour's own four bytes
  // unchanged.
  if (s.GetUChar(v[0]) && s.GetUChar(v[1]) && s.GetUChar(v[2]) && s.GetUChar(v[3])) {
    red_ = v[0];
    green_ = v[1];
    blue_ = v[2];
    alpha_ = v[3];
  }
}

// Alpha counts too: adding 0 to (1, 2, 3, 0) gives (1, 2, 3, 255), which is not equal to the
// original.
bool GRGBColor::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || other->TypeId() != TypeId()) return false;
  const auto* o = dynamic_cast<const GRGBColor*>(other);
  return o != nullptr && o->red_ == red_ && o->green_ == green_ && o->blue_ == blue_ && o->alpha_ == alpha_;
}

void GRGBColor::Get(uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const {
  red = red_;
  green = green_;
  blue = blue_;
  // Alpha goes through the virtual accessor here and in Set, so a subclass that overrides it is
  // respected.
  alpha = GetAlpha();
}

void GRGBColor::Set(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  red_ = red;
  green_ = green;
  blue_ = blue;
  SetAlpha(alpha);
}

// This is the negative modulo 256, not the inverse 255 - c: 0 stays 0, 128 stays 128 and 100
// becomes 156.
GColorTriple GRGBColor::Negate() const {
  return GColorTriple(Low(256u - red_), Low(256u - green_), Low(256u - blue_));
}

// Each component is read and written before the next, so a colour may be its own operand: c += c
// turns a red of 200 into 144.
template <typename Op>
GRGBColor& GRGBColor::Apply(const GRGBColor& other, Op op) {
  red_ = op(red_, other.red_);
  green_ = op(green_, other.green_);
  blue_ = op(blue_, other.blue_);
  alpha_ = 255;
  return *this;
}

template <typename Op>
GRGBColor& GRGBColor::Apply(int v, Op op) {
  red_ = op(red_, U(v));
  green_ = op(green_, U(v));
  blue_ = op(blue_, U(v));
  alpha_ = 255;
  return *this;
}

GRGBColor& GRGBColor::operator+=(const GRGBColor& other) { return Apply(other, Add()); }
GRGBColor& GRGBColor::operator-=(const GRGBColor& other) { return Apply(other, Sub()); }
GRGBColor& GRGBColor::operator*=(const GRGBColor& other) { return Apply(other, Mul()); }
GRGBColor& GRGBColor::operator/=(const GRGBColor& other) { return Apply(other, Div()); }
GRGBColor& GRGBColor::operator+=(int v) { return Apply(v, Add()); }
GRGBColor& GRGBColor::operator-=(int v) { return Apply(v, Sub()); }
GRGBColor& GRGBColor::operator*=(int v) { return Apply(v, Mul()); }
GRGBColor& GRGBColor::operator/=(int v) { return Apply(v, Div()); }

// Defines the three operand forms for one symbol. In the third the int is the left operand, so 10
// - c with components 20, 5 and 10 gives 246, 5 and 0.
#define DRV_COLOR_OPERATORS(sym, Op)                                                                  \
  GRGBColor operator sym(const GRGBColor& a, const GRGBColor& b) {                                     \
    return Combine(a.GetRed(), a.GetGreen(), a.GetBlue(), b.GetRed(), b.GetGreen(), b.GetBlue(), Op()); \
  }                                                                                                    \
  GRGBColor operator sym(const GRGBColor& a, int v) {                                                  \
    return Combine(a.GetRed(), a.GetGreen(), a.GetBlue(), U(v), U(v), U(v), Op());                     \
  }                                                                                                    \
  GRGBColor operator sym(int v, const GRGBColor& a) {                                                  \
    return Combine(U(v), U(v), U(v), a.GetRed(), a.GetGreen(), a.GetBlue(), Op());                     \
  }

// Each symbol must be paired with the functor that its compound operator uses above, or the two
// forms would give different results.
DRV_COLOR_OPERATORS(+, Add)
DRV_COLOR_OPERATORS(-, Sub)
DRV_COLOR_OPERATORS(*, Mul)
DRV_COLOR_OPERATORS(/, Div)

#undef DRV_COLOR_OPERATORS
