/*
 * Swaps a page's paper for the definition that the job's media list holds and, in emulation mode,
 * scales and shifts the page to lie inside that definition's margins. OnDocumentStart picks the
 * mode and the job and clears the results of the previous document. At a page start Process hands
 * the paper to ComputeEmulation, which fills emulated_ and transform_; later commands are composed
 * with that transform, so a page start has to come before its drawing commands. GetPageScale goes
 * through ComputeEmulation too and shares those fields.
 */
#include "filters/emulmarg.h"

#include <algorithm>

#include "core/vstream.h"
#include "filters/pagexfrm.h"
#include "graphics/command.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"

using pagexfrm::Trunc;

void GEmulateMarginsFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(1);
}

void GEmulateMarginsFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  uint32_t version = 0;
  // A failed read or another version leaves the fields as they are; with version 1 they start
  // over, since none of them is stored.
  if (!s.GetULong(version) || version != 1) return;
  transform_ = GTransformAttribute();
  page_ = GMedia();
  emulated_ = GMedia();
  mode_ = kEmulateMargins;
}

bool GEmulateMarginsFilter::Equals(const GObject* other) const {
  if (other == this) return true;
  // Mode, media and transform are left out of the comparison: they are working values set anew at
  // document start.
  return other != nullptr && other->TypeId() == TypeId() && GPeripheral::Equals(other);
}

int16_t GEmulateMarginsFilter::OnDocumentStart(GDocumentStart* command) {
  job_ = nullptr;
  if (command != nullptr && command->GetOriginator() != nullptr) job_ = command->GetOriginator()->GetJobController();
  mode_ = kEmulateMargins;
  transform_ = GTransformAttribute();
  page_ = GMedia();
  emulated_ = GMedia();
  GObject* state = command != nullptr ? command->GetState() : nullptr;
  // Margin emulation wins when both settings are 1.
  if (jobutil::ValueIs(state, attrid::kMarginEmulation, 1)) {
    // Looked up as the model does; the margins are widened whatever it says.
    (void)jobutil::ValueIs(state, attrid::kMarginWidening, 1);
    flags_ = kFlagsWorking;
    mode_ = kEmulateMargins;
    Activate();
  } else if (jobutil::ValueIs(state, attrid::kSymmetricMargins, 1)) {
    flags_ = kFlagsWorking;
    mode_ = kSymmetricalMargins;
    Activate();
  } else {
    flags_ = 0;
    Deactivate();
  }
  return GPeripheral::OnDocumentStart(command);
}

int16_t GEmulateMarginsFilter::OnDocumentEnd(GDocumentEnd* command) {
  flags_ = kFlagsOutsideDocument;
  return GPeripheral::OnDocumentEnd(command);
}

void GEmulateMarginsFilter::ComputeEmulation(const GMedia& paper) {
  // The cached result also depends on mode_ and job_, so OnDocumentStart must reset page_ whenever
  // it changes them.
  if (paper.Equals(&page_)) return;
  page_ = paper;
  auto* pool = job_ != nullptr ? dynamic_cast<GMediaPool*>(job_->GetMediaSettings()) : nullptr;
  const GMedia* entry = nullptr;
  const bool custom = paper.GetId() >= mediaid::kFirstCustom;
  if (pool != nullptr) {
    entry = pool->FindMediaById(custom ? mediaid::kCustomMaximum : paper.GetId(), paper.GetRotation(),
                                paper.GetXResolution(), paper.GetYResolution());
  }
  // Without a media list or a matching entry the page keeps its own paper and the identity
  // transform.
  if (entry == nullptr) {
    emulated_ = paper;
    transform_ = GTransformAttribute();
    return;
  }
  if (!custom) {
    emulated_ = *entry;
    emulated_.SetTypeName(paper.GetTypeName());
  } else {
    const GShortSize size = paper.GetSize();
    // A custom paper takes over the unprintable border of the custom maximum entry: if that entry
    // is 3000 wide with 2900 printable, a paper 2000 wide gets 1900.
    const GShortSize printable{
        static_cast<int16_t>(size.width - entry->GetSize().width + entry->GetPrintableSize().width),
        static_cast<int16_t>(size.height - entry->GetSize().height + entry->GetPrintableSize().height)};
    emulated_ = GMedia(paper.GetName().c_str(), size, printable, entry->GetPrintableOrigin(), paper.GetRotation(),
                       paper.GetId(), paper.GetXResolution(), paper.GetYResolution(), attrid::kMedia, paper.GetCode(),
                       paper.GetFirstName().c_str(), paper.GetTypeName().c_str());
  }
  // Process does not apply transform_ in this mode, so the new paper is all it needs.
  if (mode_ == kSymmetricalMargins) return;

  const int32_t w = paper.GetSize().width, h = paper.GetSize().height;
  const int32_t pox = paper.GetPrintableOrigin().x, poy = paper.GetPrintableOrigin().y;
  const int32_t apw = paper.GetPrintableSize().width, aph = paper.GetPrintableSize().height;
  // The formulas divide by the printable size: a paper without one stays where it is.
  if (w == 0 || h == 0 || apw == 0 || aph == 0) {
    transform_ = GTransformAttribute();
    return;
  }
  const int32_t er = emulated_.GetSize().width - emulated_.GetPrintableSize().width - emulated_.GetPrintableOrigin().x;
  const int32_t eb =
      emulated_.GetSize().height - emulated_.GetPrintableSize().height - emulated_.GetPrintableOrigin().y;
  // The wider of two opposite margins counts for both sides, which keeps the box bw by bh centred
  // on the paper.
  const int32_t eox = std::max<int32_t>(emulated_.GetPrintableOrigin().x, er);
  const int32_t eoy = std::max<int32_t>(emulated_.GetPrintableOrigin().y, eb);
  const int32_t bw = w - 2 * eox, bh = h - 2 * eoy;
  float s = 0.0f;
  int32_t x = 0, y = 0;
  // Compares bw / apw with bh / aph by cross-multiplying; the smaller ratio becomes the scale, so
  // both directions fit.
  if (bw * aph > bh * apw) {
    s = static_cast<float>(bh) / static_cast<float>(aph);
    x = std::min((w - Trunc(static_cast<float>(w) * s)) >> 1, bw - Trunc(static_cast<float>(apw) * s)) -
        Trunc(static_cast<float>(pox) * s) + eox;
    y = eoy - Trunc(static_cast<float>(poy) * s);
  } else {
    // Example: a fully printable 800 x 1600 paper with emulated margins of 100 gives bw = 600, bh
    // = 1400 and s = 0.75. Then x = 100 and y = min(200, 200) + 100 = 300, so the page ends at
    // 1500, right on the bottom margin.
    s = static_cast<float>(bw) / static_cast<float>(apw);
    x = eox - Trunc(static_cast<float>(pox) * s);
    y = std::min((h - Trunc(static_cast<float>(h) * s)) >> 1, bh - Trunc(static_cast<float>(aph) * s)) -
        Trunc(static_cast<float>(poy) * s) + eoy;
  }
  transform_ = GTransformAttribute(0, GShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)}, s, s);
}

GCountedPtr GEmulateMarginsFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  switch (c->TypeId()) {
    case GDocumentStart::kClassId:
    case GDocumentEnd::kClassId:
      return GPeripheral::Process(command);
    case GPageStart::kClassId: {
      GState* state = c->GetStateBag();
      if (state == nullptr) return command;
      GObject* taken = state->RemoveById(attrid::kMedia);
      // Holds the removed media while ComputeEmulation reads it through paper.
      GCountedPtr keep(taken);
      auto* paper = dynamic_cast<GMedia*>(taken);
      ComputeEmulation(paper != nullptr ? *paper : GMedia());
      auto* emulated = new GMedia(emulated_);
      emulated->GObject::SetId(attrid::kMedia);
      state->AddChild(emulated);
      GTransformAttribute* own = pagexfrm::FindTransform(state);
      // The default comes from page_, the paper the page was made for, and not from the emulated
      // one put into the state above.
      GTransformAttribute inner = own != nullptr ? *own : pagexfrm::DefaultTransform(&page_);
      GTransformAttribute result = mode_ == kEmulateMargins ? pagexfrm::ComposeTransforms(transform_, inner) : inner;
      result.SetId(inner.GetId());
      pagexfrm::PutTransform(*state, new GTransformAttribute(result));
      return command;
    }
    default:
      // Uses the transform of the latest page start; in symmetrical mode the command passes
      // unchanged.
      if (mode_ == kEmulateMargins) pagexfrm::ComposeInto(c, transform_);
      return command;
  }
}

GPageScale GEmulateMarginsFilter::GetPageScale(GPageScale& result, const GObject* page_settings, GState* page_state,
                                               int32_t, int32_t& mode) {
  if (mode == 3) {
    result = GPageScale{0.0f, 0.0f};
    return result;
  }
  result = GPageScale{1.0f, 1.0f};
  if (!jobutil::ValueIs(const_cast<GObject*>(page_settings), attrid::kMarginEmulation, 1)) return result;
  GMedia* paper = pagexfrm::FindMedia(page_state);
  // A paper other than the last one replaces page_, emulated_ and transform_ here, just as a page
  // start does.
  ComputeEmulation(paper != nullptr ? *paper : GMedia());
  float sx = 1.0f, sy = 1.0f;
  transform_.GetScale(sx, sy);
  result = GPageScale{sx, sy};
  return result;
}
