/*
 * Maps typed set, remove and get calls for seven kinds of attribute onto one keyed state bag. A
 * set stamps the fixed key on the attribute before the bag takes it; a remove or get looks the
 * child up by that key and then checks its class at run time. The bundle's own part of the stream
 * is one version word after the base state.
 */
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
  // The id goes on before the bag sees the attribute, so that FindById finds it under the fixed
  // key whatever id it was built with.
  attribute->SetId(key);
  SetAttribute(attribute);
}

// Defined here and not in bundle.h, which only declares the attribute classes forward:
// dynamic_cast needs them complete.
template <typename T>
T* GGraphicBundle::Remove(int32_t key) {
  GObject* found = FindById(key);
  if (found == nullptr) return nullptr;
  // The result may be a copy and not `found` itself, so only `removed` is used from here on.
  GObject* removed = RemoveChild(found);
  if (removed == nullptr) return nullptr;
  if (auto* typed = dynamic_cast<T*>(removed)) return typed;
  // Another class under the key (possible in a bundle read from a stream): not the caller's kind.
  DropObject(removed);
  // The child has left the bundle by now, although the caller gets none.
  return nullptr;
}

template <typename T>
T* GGraphicBundle::Get(int32_t key) {
  // A missing key and a child of another class both answer none; unlike Remove, a mismatch leaves
  // the child in the bundle.
  return dynamic_cast<T*>(FindById(key));
}

void GGraphicBundle::SetBrush(GBrush* brush) { Set(brush, attrid::kBrushKey); }
void GGraphicBundle::SetCap(GCap* cap) { Set(cap, attrid::kCapKey); }
void GGraphicBundle::SetClip(GClip* clip) { Set(clip, attrid::kClipKey); }
void GGraphicBundle::SetFillMode(GFillMode* mode) { Set(mode, attrid::kFillModeKey); }
void GGraphicBundle::SetJoint(GJoint* joint) { Set(joint, attrid::kJointKey); }
void GGraphicBundle::SetPen(GPen* pen) { Set(pen, attrid::kPenKey); }
void GGraphicBundle::SetRasterOperation(GRasterOperation* rop) { Set(rop, attrid::kRasterOperationKey); }

GBrush* GGraphicBundle::RemoveBrush() { return Remove<GBrush>(attrid::kBrushKey); }
GCap* GGraphicBundle::RemoveCap() { return Remove<GCap>(attrid::kCapKey); }
GClip* GGraphicBundle::RemoveClip() { return Remove<GClip>(attrid::kClipKey); }
GFillMode* GGraphicBundle::RemoveFillMode() { return Remove<GFillMode>(attrid::kFillModeKey); }
GJoint* GGraphicBundle::RemoveJoint() { return Remove<GJoint>(attrid::kJointKey); }
GPen* GGraphicBundle::RemovePen() { return Remove<GPen>(attrid::kPenKey); }
GRasterOperation* GGraphicBundle::RemoveRasterOperation() {
  return Remove<GRasterOperation>(attrid::kRasterOperationKey);
}

// A no-brush derives from GBrush, so it passes the cast and is answered here too.
GBrush* GGraphicBundle::GetBrush() { return Get<GBrush>(attrid::kBrushKey); }
GCap* GGraphicBundle::GetCap() { return Get<GCap>(attrid::kCapKey); }
GClip* GGraphicBundle::GetClip() { return Get<GClip>(attrid::kClipKey); }
GFillMode* GGraphicBundle::GetFillMode() { return Get<GFillMode>(attrid::kFillModeKey); }
GJoint* GGraphicBundle::GetJoint() { return Get<GJoint>(attrid::kJointKey); }
GPen* GGraphicBundle::GetPen() { return Get<GPen>(attrid::kPenKey); }
GRasterOperation* GGraphicBundle::GetRasterOperation() { return Get<GRasterOperation>(attrid::kRasterOperationKey); }
