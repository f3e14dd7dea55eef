#include "fonts/angle.h"

#include <cmath>

namespace {
constexpr double kRadiansPerDegree = 0.017453292;
// Beyond this many turns a step-by-step reduction would take too long (or never end, once 360 is below
// the value's precision); the remainder is exact and equal for every value a turn at a time reaches.
constexpr float kStepLimit = 360.0f * 64.0f;
}  // namespace

void GAngle::Assign(float degrees) {
  if (std::fabs(degrees) > kStepLimit) degrees = std::fmod(degrees, 360.0f);
  while (degrees >= 360.0f) degrees -= 360.0f;
  while (degrees < 0.0f) degrees += 360.0f;
  // A tiny negative value raised by 360 can round to exactly 360.
  if (degrees >= 360.0f) degrees = 0.0f;
  degrees_ = degrees;
}

double GAngle::Sin() const { return std::sin(static_cast<double>(degrees_) * kRadiansPerDegree); }
double GAngle::Cos() const { return std::cos(static_cast<double>(degrees_) * kRadiansPerDegree); }
