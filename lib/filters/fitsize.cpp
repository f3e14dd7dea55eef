/*
 * Moves a document's pages onto a target paper. OnDocumentStart takes the target and the scale
 * mode from the settings and puts the target in place of the document's paper. At a page start
 * Process compares the page's paper with the target, swaps in a turned copy and works out
 * transform_, which is then composed into the commands up to the next page start. GetPageScale
 * reports the scale from the same FitTransform without touching the stored page or transform, but
 * it relies on the job and scale mode of the last document start.
 */
#include "filters/fitsize.h"

#include <algorithm>

#include "core/objstream.h"
#include "core/vstream.h"
#include "filters/pagexfrm.h"
#include "graphics/command.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"

using pagexfrm::Trunc;

// Has to match what Store writes: the 4 bytes are the version, followed by the nested target.
uint32_t GFitToSizeFilter::StoreSize() const { return GPeripheral::StoreSize() + 4 + NestedStoreSize(&target_); }

void GFitToSizeFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(1);
  WriteObject(s, &target_);
}

void GFitToSizeFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  uint32_t version = 0;
  if (!s.GetULong(version) || version != 1) return;
  transform_ = GTransformAttribute();
  page_ = GMedia();
  scaleMode_ = kFitWithoutScaling;
  GMedia target;
  // Read into a local first, so a failed read leaves target_ as it was.
  if (ReadObjectInto(s, target)) target_ = target;
}

bool GFitToSizeFilter::Equals(const GObject* other) const {
  if (other == this) return true;
  return other != nullptr && other->TypeId() == TypeId() && GPeripheral::Equals(other) &&
         target_.Equals(&static_cast<const GFitToSizeFilter*>(other)->target_);
}

GTransformAttribute GFitToSizeFilter::FitTransform(const GMedia& target, const GMedia& page, int32_t scaleMode) {
  const int32_t aw = target.GetSize().width, ah = target.GetSize().height;
  const int32_t aox = target.GetPrintableOrigin().x, aoy = target.GetPrintableOrigin().y;
  const int32_t apw = target.GetPrintableSize().width, aph = target.GetPrintableSize().height;
  const int32_t bw = page.GetSize().width, bh = page.GetSize().height;
  const int32_t box = page.GetPrintableOrigin().x, boy = page.GetPrintableOrigin().y;
  const int32_t bpw = page.GetPrintableSize().width, bph = page.GetPrintableSize().height;
  // The formulas divide by the page's sizes: a page without them stays where it is.
  if (bw == 0 || bh == 0 || bpw == 0 || bph == 0) return GTransformAttribute();
  if (scaleMode == kFitWithoutScaling) {
    // Centres the sheets, then allows for both printable origins: widths 1000 and 800 with origins
    // 50 and 20 give x = 100 - 50 + 20 = 70.
    const int32_t x = (aw - bw) / 2 - aox + box;
    const int32_t y = (ah - bh) / 2 - aoy + boy;
    return GTransformAttribute(0, GShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)}, 1.0f, 1.0f);
  }
  float s = 0.0f;
  int32_t x = 0, y = 0;
  // True when the height is the tighter fit, that is apw / bpw > aph / bph without dividing. The
  // scale may exceed 1, so a small page is enlarged.
  if (apw * bph > aph * bpw) {
    s = static_cast<float>(aph) / static_cast<float>(bph);
    x = std::min((aw - Trunc(static_cast<float>(bw) * s)) >> 1, apw - Trunc(static_cast<float>(bpw) * s)) -
        Trunc(static_cast<float>(box) * s) + aox;
    y = aoy - Trunc(static_cast<float>(boy) * s);
  } else {
    s = static_cast<float>(apw) / static_cast<float>(bpw);
    x = aox - Trunc(static_cast<float>(box) * s);
    // Takes the centred offset unless the printable area would then run past the far edge.
    // Example: a fully printable 800 x 1600 page on a 500 x 1100 target with 400 x 900 printable
    // at (50, 50) gives s = 0.5 and y = min(150, 100) + 50 = 150, ending at 950.
    y = std::min((ah - Trunc(static_cast<float>(bh) * s)) >> 1, aph - Trunc(static_cast<float>(bph) * s)) -
        Trunc(static_cast<float>(boy) * s) + aoy;
  }
  return GTransformAttribute(0, GShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)}, s, s);
}

GMedia GFitToSizeFilter::TurnedTarget(int32_t orientation, const std::string& typeName) {
  // Turns a copy, so target_ keeps its original orientation for the next page; without a job the
  // copy stays unturned.
  GMedia turned = target_;
  if (job_ != nullptr) job_->RotateMedia(turned, orientation);
  turned.SetTypeName(typeName);
  return turned;
}

int16_t GFitToSizeFilter::OnDocumentStart(GDocumentStart* command) {
  transform_ = GTransformAttribute();
  page_ = GMedia();
  target_ = GMedia();
  job_ = nullptr;
  if (command != nullptr && command->GetOriginator() != nullptr) job_ = command->GetOriginator()->GetJobController();
  GObject* state = command != nullptr ? command->GetState() : nullptr;
  GMedia* target = FindKind<GMedia>(state, attrid::kFitTargetMedia);
  if (jobutil::ValueIs(state, attrid::kFitToSize, 1) && target != nullptr) {
    target_ = *target;
    // The setting is stored under another id; as the document's paper it must carry kMedia, the id
    // a page's media is looked up by.
    target_.GObject::SetId(attrid::kMedia);
    DropObject(state->RemoveById(attrid::kMedia));
    state->AddChild(new GMedia(target_));
    scaleMode_ = jobutil::ValueOr(state, attrid::kScaleToFit, 0);
    Activate();
  } else {
    Deactivate();
  }
  return GPeripheral::OnDocumentStart(command);
}

GCountedPtr GFitToSizeFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  switch (c->TypeId()) {
    case GDocumentStart::kClassId:
      return GPeripheral::Process(command);
    case GPageStart::kClassId: {
      GState* state = c->GetStateBag();
      GMedia* media = pagexfrm::FindMedia(state);
      // Has to be a copy, because the media it comes from is dropped from the state below.
      page_ = media != nullptr ? *media : GMedia();
      if (page_.Equals(&target_) || state == nullptr) {
        // Clears the previous page's transform, which would otherwise be applied to this page's
        // commands.
        transform_ = GTransformAttribute();
        return command;
      }
      const int32_t orientation = NormalizeAngle(jobutil::ValueOr(state, attrid::kOrientation, 0));
      GMedia turned = TurnedTarget(orientation, page_.GetTypeName());
      turned.GObject::SetId(attrid::kMedia);
      DropObject(state->RemoveById(attrid::kMedia));
      state->AddChild(new GMedia(turned));
      transform_ = FitTransform(turned, page_, scaleMode_);
      GTransformAttribute* own = pagexfrm::FindTransform(state);
      // The default is built from the page's original paper, since the state already holds the
      // turned target.
      GTransformAttribute inner = own != nullptr ? *own : pagexfrm::DefaultTransform(&page_);
      auto* result = new GTransformAttribute(pagexfrm::ComposeTransforms(transform_, inner));
      result->SetId(inner.GetId());
      pagexfrm::PutTransform(*state, result);
      return command;
    }
    default:
      pagexfrm::ComposeInto(c, transform_);
      return command;
  }
}

GPageScale GFitToSizeFilter::GetPageScale(GPageScale& result, const GObject* page_settings, GState* page_state,
                                          int32_t, int32_t& mode) {
  if (mode == 3) {
    result = GPageScale{0.0f, 0.0f};
    return result;
  }
  result = GPageScale{1.0f, 1.0f};
  auto* settings = const_cast<GObject*>(page_settings);
  GMedia* target = FindKind<GMedia>(settings, attrid::kFitTargetMedia);
  GMedia* media = pagexfrm::FindMedia(page_state);
  if (!jobutil::ValueIs(settings, attrid::kFitToSize, 1) || target == nullptr || media == nullptr) return result;
  GMedia turned = *target;
  turned.GObject::SetId(attrid::kMedia);
  // Compared before turning, as Process does, so a page already on the target reports scale 1.
  if (media->Equals(&turned)) return result;
  if (job_ != nullptr)
    job_->RotateMedia(turned, NormalizeAngle(jobutil::ValueOr(page_state, attrid::kOrientation, 0)));
  float sx = 1.0f, sy = 1.0f;
  FitTransform(turned, *media, scaleMode_).GetScale(sx, sy);
  result = GPageScale{sx, sy};
  return result;
}
