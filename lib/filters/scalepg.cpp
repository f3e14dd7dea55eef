/*
 * Scales a document's pages by the percentage in its settings. OnDocumentStart turns the setting
 * into scale_ and switches the node on or off, each page start loads that scale into transform_,
 * and the commands that follow have their own transforms composed with it. A page start therefore
 * has to come before the drawings it governs.
 */
#include "filters/scalepg.h"

#include "core/vstream.h"
#include "filters/pagexfrm.h"
#include "graphics/command.h"
#include "graphics/jobcmd.h"
#include "printer/jobutil.h"

namespace {
// A percentage as a factor, in single precision.
constexpr float kPercent = 0.01f;
}  // namespace

void GScalePageFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(1);
}

void GScalePageFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  uint32_t version = 0;
  if (s.GetULong(version) && version == 1) {
    transform_ = GTransformAttribute();
    scale_ = 1.0f;
  }
}

bool GScalePageFilter::Equals(const GObject* other) const {
  if (other == this) return true;
  return other != nullptr && other->TypeId() == TypeId() && GPeripheral::Equals(other);
}

int16_t GScalePageFilter::OnDocumentStart(GDocumentStart* command) {
  // Clears what the previous document left; scaling_ is not cleared here and stays set.
  transform_ = GTransformAttribute();
  scale_ = 1.0f;
  int16_t percent = 0;
  if (command != nullptr && jobutil::ReadValue(command->GetState(), attrid::kScale, percent)) {
    scale_ = static_cast<float>(percent) * kPercent;
    // The exact comparison works for 100 %, because 100 * 0.01f rounds to 1.0f in single
    // precision.
    if (scale_ != 1.0f) scaling_ = 1;
  }
  if (scale_ != 1.0f) Activate();
  else Deactivate();
  return GPeripheral::OnDocumentStart(command);
}

GCountedPtr GScalePageFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  switch (c->TypeId()) {
    case GDocumentStart::kClassId:
      return GPeripheral::Process(command);
    case GPageStart::kClassId: {
      transform_.SetScale(scale_, scale_);
      GTransformAttribute result = transform_;
      if (GState* state = c->GetStateBag()) {
        if (GTransformAttribute* own = pagexfrm::FindTransform(state)) {
          // Here the page's own transform is the outer one: the scale is applied first, then the
          // page is placed. Drawings in the default case take the opposite order, with transform_
          // outside.
          result = pagexfrm::ComposeTransforms(*own, transform_);
          result.SetId(own->GetId());
        }
        // The state takes over a separate object, while result is still needed for the
        // placeholder.
        pagexfrm::PutTransform(*state, new GTransformAttribute(result));
      }
      return pagexfrm::FollowWithPlaceholder(command, result);
    }
    default:
      pagexfrm::ComposeInto(c, transform_);
      return command;
  }
}

// Reads the given settings instead of scale_, so the answer does not depend on a document having
// started.
GPageScale GScalePageFilter::GetPageScale(GPageScale& result, const GObject* page_settings, GState*, int32_t,
                                          int32_t& mode) {
  if (mode == 3) {
    result = GPageScale{0.0f, 0.0f};
    return result;
  }
  int16_t percent = 0;
  if (jobutil::ReadValue(const_cast<GObject*>(page_settings), attrid::kScale, percent)) {
    const float factor = static_cast<float>(percent) * kPercent;
    result = GPageScale{factor, factor};
  } else {
    result = GPageScale{1.0f, 1.0f};
  }
  return result;
}
