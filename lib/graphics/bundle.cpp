#include "graphics/bundle.h"

#include "core/vstream.h"
#include "graphics/brush.h"
#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/fillmode.h"
#include "graphics/joint.h"
#include "graphics/pen.h"
#include "graphics/rop.h"

void GGraphicBundle::Store(GValueOutStream& s) const {
  GState::Store(s);
  s.PutULong(1);
}

void GGraphicBundle::Restore(GValueInStream& s) {
  GState::Restore(s);
  uint32_t version;
  s.GetULong(version);  // any version goes on
}

void GGraphicBundle::Set(GObject* attribute, int32_t key) {
  if (attribute == nullptr) return;
  attribute->SetId(key);
  SetAttribute(attribute);
}

template <typename T>
T* GGraphicBundle::Remove(int32_t key) {
  GObject* found = FindById(key);
  if (found == nullptr) return nullptr;
  GObject* removed = RemoveChild(found);
  if (removed == nullptr) return nullptr;
  if (auto* typed = dynamic_cast<T*>(removed)) return typed;
  // Another class under the key (possible in a bundle read from a stream): not the caller's kind.
  DropObject(removed);
  return nullptr;
}

template <typename T>
T* GGraphicBundle::Get(int32_t key) {
  return dynamic_cast<T*>(FindById(key));
}

void GGraphicBundle::SetBrush(GBrush* brush) { Set(brush, kBrushKey); }
void GGraphicBundle::SetCap(GCap* cap) { Set(cap, kCapKey); }
void GGraphicBundle::SetClip(GClip* clip) { Set(clip, kClipKey); }
void GGraphicBundle::SetFillMode(GFillMode* mode) { Set(mode, kFillModeKey); }
void GGraphicBundle::SetJoint(GJoint* joint) { Set(joint, kJointKey); }
void GGraphicBundle::SetPen(GPen* pen) { Set(pen, kPenKey); }
void GGraphicBundle::SetRasterOperation(GRasterOperation* rop) { Set(rop, kRasterOperationKey); }

GBrush* GGraphicBundle::RemoveBrush() { return Remove<GBrush>(kBrushKey); }
GCap* GGraphicBundle::RemoveCap() { return Remove<GCap>(kCapKey); }
GClip* GGraphicBundle::RemoveClip() { return Remove<GClip>(kClipKey); }
GFillMode* GGraphicBundle::RemoveFillMode() { return Remove<GFillMode>(kFillModeKey); }
GJoint* GGraphicBundle::RemoveJoint() { return Remove<GJoint>(kJointKey); }
GPen* GGraphicBundle::RemovePen() { return Remove<GPen>(kPenKey); }
GRasterOperation* GGraphicBundle::RemoveRasterOperation() { return Remove<GRasterOperation>(kRasterOperationKey); }

GBrush* GGraphicBundle::GetBrush() { return Get<GBrush>(kBrushKey); }
GCap* GGraphicBundle::GetCap() { return Get<GCap>(kCapKey); }
GClip* GGraphicBundle::GetClip() { return Get<GClip>(kClipKey); }
GFillMode* GGraphicBundle::GetFillMode() { return Get<GFillMode>(kFillModeKey); }
GJoint* GGraphicBundle::GetJoint() { return Get<GJoint>(kJointKey); }
GPen* GGraphicBundle::GetPen() { return Get<GPen>(kPenKey); }
GRasterOperation* GGraphicBundle::GetRasterOperation() { return Get<GRasterOperation>(kRasterOperationKey); }
