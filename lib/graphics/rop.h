#pragma once
// How source, paint and destination pixels combine: a four-operand raster operation (the foreground
// three-operand code in the low byte, the background one in the high byte) and how to read it.
#include <cstdint>

#include "core/gfxattr.h"

class GRasterOperation : public GGraphicAttribute {
  DRV_PERSISTENT_CLASS(GRasterOperation, GGraphicAttribute, classid::kRasterOperation)

 public:
  enum : int32_t {
    kPlain = 0,        // the code is a plain raster operation
    kTransparency = 1, // the code also tells transparency
    kNotGiven = 2,
  };

  GRasterOperation() = default;
  GRasterOperation(uint16_t code, int32_t kind, const int32_t& id) : GGraphicAttribute(id), code_(code), kind_(kind) {}
  GRasterOperation(const GRasterOperation&) = default;

  uint32_t StoreSize() const override { return GGraphicAttribute::StoreSize() + 10; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class, code and kind; the attribute id is not compared.
  bool Equals(const GObject* other) const override;
  ClassId GetClassId() const override { return kClassId; }
  int16_t Accept(MPeripheralHooks& visitor) override;

  uint16_t GetCode() const { return code_; }
  int32_t GetKind() const { return kind_; }
  // Whether the operation asks for transparent source and paint: kind 1 and a code from 0xA000 to 0xAFFF.
  bool IsTransparent() const { return kind_ == kTransparency && (code_ >> 12) == 0xA; }
  // Whether the result of the three-operand code depends on the destination (the page under the drawing):
  // some pair of operands gives different results for a black and a white destination.
  static constexpr bool ReadsDestination(uint8_t rop3) { return ((rop3 >> 1) & 0x55) != (rop3 & 0x55); }

 private:
  uint16_t code_ = 0;
  int32_t kind_ = kNotGiven;
};
