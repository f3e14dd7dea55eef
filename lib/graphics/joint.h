#pragma once
// How line segments meet. A plain joint never says miter: a miter joint is always a GMiterJoint, which
// carries the miter limit. Both belong to the family 351.
#include <cstdint>

#include "core/gfxattr.h"

class GJoint : public GGraphicAttribute {
  DRV_PERSISTENT_CLASS(GJoint, GGraphicAttribute, classid::kJoint)

 public:
  enum : int32_t { kMiter = 0, kRound = 1, kBevel = 2, kNone = 3 };

  GJoint() = default;
  // Style miter (0) is kept as none (3).
  GJoint(int32_t joint, const int32_t& id) : GGraphicAttribute(id), joint_(joint == kMiter ? kNone : joint) {}
  GJoint(const GJoint&) = default;

  uint32_t StoreSize() const override { return GGraphicAttribute::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, attribute id and joint style.
  bool Equals(const GObject* other) const override;
  ClassId GetClassId() const override { return kClassId; }
  int16_t Accept(MPeripheralHooks& visitor) override;

  virtual void SetJoint(int32_t joint) { joint_ = joint; }
  virtual int32_t GetJoint() const { return joint_; }

 private:
  int32_t joint_ = kNone;
};

class GMiterJoint : public GJoint {
  DRV_PERSISTENT_CLASS(GMiterJoint, GJoint, classid::kMiterJoint)

 public:
  GMiterJoint() : GMiterJoint(0.0f, 0) {}
  GMiterJoint(float limit, const int32_t& id) : GJoint(kNone, id), limit_(limit) { GJoint::SetJoint(kMiter); }
  GMiterJoint(const GMiterJoint&) = default;

  uint32_t StoreSize() const override { return GJoint::StoreSize() + 8; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Joint equality and the same miter limit.
  bool Equals(const GObject* other) const override;
  int16_t Accept(MPeripheralHooks& visitor) override;

  float GetMiterLimit() const { return limit_; }

 private:
  float limit_ = 0.0f;
};
