/*
 * Evens out opposite page margins on duplex jobs by shrinking and centring the page. The document
 * start decides from the printer settings and the document state whether the filter is active. A
 * page start then works out the shrink in transform_, merges it into the page's own transform, and
 * later commands get the same transform_ until the next page start. backSide_ flips with each
 * duplex page, so that one sheet keeps one duplex value.
 */
#include "filters/symdup.h"

#include <algorithm>
#include <cstdlib>

#include "core/vstream.h"
#include "filters/pagexfrm.h"
#include "graphics/command.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"
#include "runtime/media.h"

using pagexfrm::Trunc;

// The working fields are not written, only the version number, which accounts for the 4 bytes
// StoreSize adds to the base part.
void GSymetricalDuplexFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(1);
}

void GSymetricalDuplexFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  uint32_t version = 0;
  // With a missing or different version the working fields stay as they are; with version 1 they
  // return to their defaults, since the stream holds no values for them.
  if (!s.GetULong(version) || version != 1) return;
  transform_ = GTransformAttribute();
  duplex_ = 0;
  preserveLayout_ = 0;
  backSide_ = 0;
}

// Compares the class and the base part only, so two filters in the middle of different pages can
// still be equal.
bool GSymetricalDuplexFilter::Equals(const GObject* other) const {
  if (other == this) return true;
  return other != nullptr && other->TypeId() == TypeId() && GPeripheral::Equals(other);
}

int16_t GSymetricalDuplexFilter::OnDocumentStart(GDocumentStart* command) {
  GJobController* job = nullptr;
  if (command != nullptr && command->GetOriginator() != nullptr) job = command->GetOriginator()->GetJobController();
  GObject* printer = job != nullptr ? job->GetPrinterSettings() : nullptr;
  GObject* state = command != nullptr ? command->GetState() : nullptr;
  bool works = false;
  if (jobutil::ValueOr(printer, attrid::kDuplexUnitInstalled, 0) != 0 && state != nullptr) {
    jobutil::ReadValue(state, attrid::kDuplex, duplex_);
    // Being able to read the margins attribute is what activates the filter, not its value. A
    // simplex document activates it too, because a later page may switch duplex on.
    works = jobutil::ReadValue(state, attrid::kSymmetricDuplexMargins, preserveLayout_);
  }
  if (works) Activate();
  else Deactivate();
  return GPeripheral::OnDocumentStart(command);
}

// dx and dy are the far margin less the near one. For width 1060, origin 80 and printable width
// 800 the margins are 80 and 180, so dx is 100 and sx is 1 - 100/800 = 0.875. The printable width
// becomes 700, and x is (1060 - 700) / 2 - 80 * 0.875 = 110, which leaves 180 on both sides.
GTransformAttribute GSymetricalDuplexFilter::SymmetricShrink(const GMedia& paper) {
  const int32_t w = paper.GetSize().width, h = paper.GetSize().height;
  const int32_t pw = paper.GetPrintableSize().width, ph = paper.GetPrintableSize().height;
  const int32_t ox = paper.GetPrintableOrigin().x, oy = paper.GetPrintableOrigin().y;
  // The shrink divides by the printable size: a paper without one stays as it is.
  if (w == 0 || h == 0 || pw == 0 || ph == 0) return GTransformAttribute();
  const auto dx = static_cast<int16_t>(w - 2 * ox - pw);
  const auto dy = static_cast<int16_t>(h - 2 * oy - ph);
  const float sx = dx != 0 ? 1.0f - static_cast<float>(std::abs(dx)) / static_cast<float>(pw) : 1.0f;
  const float sy = dy != 0 ? 1.0f - static_cast<float>(std::abs(dy)) / static_cast<float>(ph) : 1.0f;
  // One scale for both axes keeps the page's proportions; the axis that needed less shrinking is
  // still centred, with wider margins.
  const float s = std::min(sx, sy);
  const int32_t x = Trunc((static_cast<float>(w) - static_cast<float>(pw) * s) * 0.5f) - Trunc(static_cast<float>(ox) * s);
  const int32_t y = Trunc((static_cast<float>(h) - static_cast<float>(ph) * s) * 0.5f) - Trunc(static_cast<float>(oy) * s);
  return GTransformAttribute(0, GShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)}, s, s);
}

GCountedPtr GSymetricalDuplexFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  switch (c->TypeId()) {
    case GDocumentStart::kClassId:
      return GPeripheral::Process(command);
    case GPageStart::kClassId: {
      transform_ = GTransformAttribute();
      GState* state = c->GetStateBag();
      if (state != nullptr) {
        int16_t duplex = 0;
        // A nonzero backSide_ here means the sheet's first side has already gone by, so a new
        // binding edge waits for the next sheet. Switching duplex off takes effect at once.
        if (jobutil::ReadValue(state, attrid::kDuplex, duplex) && (duplex == 0 || backSide_ == 0)) duplex_ = duplex;
      }
      if (state == nullptr || duplex_ == 0) {
        // The next duplex page then starts a fresh sheet, and transform_ stays the identity for
        // this page's commands.
        backSide_ = 0;
        return command;
      }
      if (preserveLayout_ == 0) {
        GMedia* paper = pagexfrm::FindMedia(state);
        transform_ = SymmetricShrink(paper != nullptr ? *paper : GMedia());
      }
      backSide_ = backSide_ == 0 ? 1 : 0;
      GTransformAttribute* own = pagexfrm::FindTransform(state);
      GTransformAttribute result = transform_;
      if (own != nullptr) {
        result = pagexfrm::ComposeTransforms(transform_, *own);
        result.SetId(own->GetId());
      }
      pagexfrm::PutTransform(*state, new GTransformAttribute(result));
      return pagexfrm::FollowWithPlaceholder(command, result);
    }
    default:
      // Changes the command in place with the transform of the last page start.
      if (duplex_ != 0 && !pagexfrm::IsIdentity(transform_)) pagexfrm::ComposeInto(c, transform_);
      return command;
  }
}

GPageScale GSymetricalDuplexFilter::GetPageScale(GPageScale& result, const GObject*, GState* page_state, int32_t,
                                                 int32_t& mode) {
  if (mode == 3) {
    result = GPageScale{0.0f, 0.0f};
    return result;
  }
  result = GPageScale{1.0f, 1.0f};
  if (page_state == nullptr || preserveLayout_ != 0) return result;
  jobutil::ReadValue(page_state, attrid::kDuplex, duplex_);
  if (duplex_ == 0) return result;
  GMedia* paper = pagexfrm::FindMedia(page_state);
  float sx = 1.0f, sy = 1.0f;
  // Only the scale of the shrink that Process applies is reported, without its centring offset.
  SymmetricShrink(paper != nullptr ? *paper : GMedia()).GetScale(sx, sy);
  result = GPageScale{sx, sy};
  return result;
}
