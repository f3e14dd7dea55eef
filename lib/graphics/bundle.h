#pragma once
// The graphic bundle: the graphics state that travels with every drawing command. A state bag that holds
// at most one attribute of each of seven kinds, each under a fixed key.
#include <cstdint>

#include "core/state.h"

class GBrush;
class GCap;
class GClip;
class GFillMode;
class GJoint;
class GPen;
class GRasterOperation;

class GGraphicBundle : public GState {
  DRV_PERSISTENT_CLASS(GGraphicBundle, GState, classid::kGraphicBundle)

 public:
  GGraphicBundle() : GState(attrid::kGraphicState) {}
  // The argument is ignored: a bundle is always keyed 244.
  explicit GGraphicBundle(const int32_t&) : GState(attrid::kGraphicState) {}
  // Shares the children; attribute id and changed flag are copied.
  GGraphicBundle(const GGraphicBundle&) = default;

  uint32_t StoreSize() const override { return GState::StoreSize() + 4; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

  // Each set takes ownership of the attribute, keys it and puts it in place of the held one of its family
  // (an equal one already held keeps its place and the new one is dropped). None does nothing.
  virtual void SetBrush(GBrush* brush);
  virtual void SetCap(GCap* cap);
  virtual void SetClip(GClip* clip);
  virtual void SetFillMode(GFillMode* mode);
  virtual void SetJoint(GJoint* joint);
  virtual void SetPen(GPen* pen);
  virtual void SetRasterOperation(GRasterOperation* rop);

  // Each remove takes the attribute of its kind out and hands it to the caller (a copy when it is still
  // held elsewhere), or none.
  virtual GBrush* RemoveBrush();
  virtual GCap* RemoveCap();
  virtual GClip* RemoveClip();
  virtual GFillMode* RemoveFillMode();
  virtual GJoint* RemoveJoint();
  virtual GPen* RemovePen();
  virtual GRasterOperation* RemoveRasterOperation();

  // The attribute of the kind (kept by the bundle), or none.
  virtual GBrush* GetBrush();
  virtual GCap* GetCap();
  virtual GClip* GetClip();
  virtual GFillMode* GetFillMode();
  virtual GJoint* GetJoint();
  virtual GPen* GetPen();
  virtual GRasterOperation* GetRasterOperation();

 private:
  void Set(GObject* attribute, int32_t key);
  template <typename T>
  T* Remove(int32_t key);
  template <typename T>
  T* Get(int32_t key);
};
