// The job controller's graphic state: the bundle that the next drawing command carries, the line
// attributes made from the job's line values (handed out only when they change), saved graphic states,
// the clip set from a path, and the paths being built.
#include "graphics/bundle.h"
#include "graphics/cap.h"
#include "graphics/clip.h"
#include "graphics/graphic.h"
#include "graphics/joint.h"
#include "printer/jobctl.h"

// Line values, clips and paths pass through here on their way into the graphic bundle. Caps and
// joins come from small caches, and a null result from their getters means that the attribute
// handed out last still holds. A restore or a new clip writes its attributes into the current
// bundle and clears clipSent_. Paths nest: a finished inner path becomes a child of the path
// around it, and the outermost one stays in path_ until a clip uses it up or a new path replaces
// it.
GPathGraphic* GJobController::GetCurrentPath() const { return path_.As<GPathGraphic>(); }

GGraphicBundle* GJobController::GetBundle() const { return bundle_.As<GGraphicBundle>(); }

GClip* GJobController::GetKeptClip() const { return clip_.As<GClip>(); }

void GJobController::ReleaseGraphicState() {
  scalePageSettings_.Reset();
  path_.Reset();
  outerPaths_.clear();
  pathNesting_ = 0;
  savedStates_.clear();
  clip_.Reset();
  clipSent_ = false;
  lastCap_ = nullptr;
  lastJoin_ = nullptr;
}

GGraphicBundle* GJobController::GetCurrentBundle() {
  // Held by the controller alone: nothing refers to its attributes any more, so it is reused.
  if (bundle_ && bundle_->RefCount() == 0) {
    // Attributes that nobody took up since the last call are lost here, so a caller fills the
    // bundle and passes it on before asking again.
    bundle_->RemoveAll();
  } else {
    bundle_.Reset(new GGraphicBundle());
  }
  return bundle_.As<GGraphicBundle>();
}

GCap* GJobController::GetCapAttribute(int32_t cap) {
  GCap* cached = cachedCap_.As<GCap>();
  if (cached == nullptr || cached->GetCap() != cap) {
    cachedCap_.Reset(new GCap(cap, 0));
    cached = cachedCap_.As<GCap>();
  }
  // Compared by address: starting from a null lastCap_, caps 1, 1, 2 give an object, null, then a
  // new object.
  if (cached == lastCap_) return nullptr;
  lastCap_ = cached;
  return cached;
}

GJoint* GJobController::GetJoinAttribute(int32_t join, float miterLimit) {
  GJoint* result = nullptr;
  // Mitred joins have their own cache because the limit is part of the match; for other joins
  // miterLimit is ignored.
  if (join != GJoint::kMiter) {
    GJoint* cached = cachedJoint_.As<GJoint>();
    if (cached == nullptr || cached->GetJoint() != join) {
      cachedJoint_.Reset(new GJoint(join, 0));
      cached = cachedJoint_.As<GJoint>();
    }
    result = cached;
  } else {
    GMiterJoint* cached = cachedMiter_.As<GMiterJoint>();
    if (cached == nullptr || cached->GetMiterLimit() != miterLimit) {
      cachedMiter_.Reset(new GMiterJoint(miterLimit, 0));
      cached = cachedMiter_.As<GMiterJoint>();
    }
    result = cached;
  }
  if (result == lastJoin_) return nullptr;
  lastJoin_ = result;
  return result;
}

void GJobController::PushGraphicState() {
  GCountedPtr clip;
  if (clip_) clip.Reset(clip_->Copy());
  savedStates_.push_back(SavedGraphicState{lineCap_, lineJoin_, miterLimit_, savedInt_, std::move(clip)});
}

void GJobController::PopGraphicState() {
  GGraphicBundle* bundle = GetCurrentBundle();
  // With nothing saved, the line values stay as they are and only the clip falls back to the page.
  if (!savedStates_.empty()) {
    SavedGraphicState top = std::move(savedStates_.back());
    savedStates_.pop_back();
    lineCap_ = top.lineCap;
    lineJoin_ = top.lineJoin;
    miterLimit_ = top.miterLimit;
    savedInt_ = top.savedInt;
    clip_ = std::move(top.clip);
    // The bundle shares the cached line attributes with the controller.
    if (GCap* cap = GetCapAttribute(lineCap_)) bundle->SetCap(cap);
    if (GJoint* joint = GetJoinAttribute(lineJoin_, miterLimit_)) bundle->SetJoint(joint);
    if (clip_)
      bundle->SetClip(static_cast<GClip*>(clip_->Copy()));
    else
      bundle->SetClip(new GClipToPage(attrid::kClipKey));
  } else {
    clip_.Reset();
    bundle->SetClip(new GClipToPage(attrid::kClipKey));
  }
  clipSent_ = false;
}

int32_t GJobController::BeginPath() {
  // With A open at depth 1, a second begin stores A and makes B at depth 2; EndPath then returns
  // to depth 1 with B as a child of A.
  if (pathNesting_ > 0 && path_) outerPaths_.push_back(std::move(path_));
  path_.Reset(new GPathGraphic(nullptr, 0));
  ++pathNesting_;
  return pathNesting_;
}

int32_t GJobController::EndPath(int flag) {
  if (pathNesting_ > 0) --pathNesting_;
  GPathGraphic* path = GetCurrentPath();
  if (path == nullptr) return pathNesting_;
  if (pathNesting_ == 0) {
    OnEndPath(flag);
  } else if (ShouldClosePath(flag)) {
    path->SetClosed();
  }
  if (!outerPaths_.empty()) {
    GCountedPtr inner = std::move(path_);
    path_ = std::move(outerPaths_.back());
    outerPaths_.pop_back();
    if (path_) path_->AddChild(inner.Get());
  }
  return pathNesting_;
}

int GJobController::SetClipPath(int fillMode, int operation) {
  switch (operation) {
    case 0:
      PushGraphicState();
      return 1;
    case 1:
      PopGraphicState();
      return 1;
    case 2:
    case 3:
      break;
    default:
      return 0;
  }
  GGraphicBundle* bundle = GetCurrentBundle();
  if (GPathGraphic* path = GetCurrentPath()) {
    const int32_t exterior = operation == 3 ? GClip::kOutside : GClip::kInside;
    // Operation 3 clips to the outside and uses even-odd whatever fillMode says; operation 2 uses
    // even-odd only for fillMode 1.
    const int32_t winding = operation == 3 || fillMode == 1 ? GClip::kEvenOdd : GClip::kWinding;
    clip_.Reset(new GClipToPath(static_cast<GPathGraphic*>(path->Copy()), exterior, winding, attrid::kClipKey));
    bundle->SetClip(static_cast<GClip*>(clip_->Copy()));
    // The clip holds a copy, so the path is used up: a second call without a new path clips to the
    // page.
    path_.Reset();
  } else {
    clip_.Reset();
    bundle->SetClip(new GClipToPage(attrid::kClipKey));
  }
  clipSent_ = false;
  return 1;
}
