#pragma once
// GAngle: an angle in degrees, kept in [0, 360).

class GAngle {
 public:
  GAngle() = default;
  explicit GAngle(float degrees) { Assign(degrees); }
  // Normalises into [0, 360): 360 and more is reduced by 360, a negative value raised by 360.
  void Assign(float degrees);
  float GetDegrees() const { return degrees_; }
  // Sine and cosine of the angle, with degrees x 0.017453292 as radians.
  double Sin() const;
  double Cos() const;

 private:
  float degrees_ = 0.0f;
};
