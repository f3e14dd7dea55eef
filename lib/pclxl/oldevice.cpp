/*
 * Gives a printer-language device its shared behaviour: a font memory budget, saving and restoring
 * its fields, command routing, state merging, the job's output channel and the visible area of a
 * raster. OnDocumentStart sets up what the later calls rely on: the driver context, the device
 * font list, a borrowed or owned channel, and the budget. Submit then plays each command on the
 * device itself and passes it to the composite base, in an order that depends on the command.
 * WriteToJobChannel sends bytes to the channel until a write fails, and ReleaseOwnChannel deletes
 * the channel only when the device owns it.
 */
#include "pclxl/oldevice.h"

#include <utility>

#include "core/attrib.h"
#include "core/trace.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "fonts/remapper.h"
#include "graphics/clip.h"
#include "graphics/cmdlist.h"
#include "graphics/graphic.h"
#include "graphics/jobcmd.h"
#include "graphics/raster.h"
#include "graphics/outstrm.h"
#include "graphics/transform.h"
#include "printer/fontlist.h"
#include "runtime/media.h"
#include "runtime/drvctx.h"

// ---- memory budget ----------------------------------------------------------------------------------------

uint32_t GMemoryBudget::Release(uint32_t n) {
  // Giving back more than was taken counts as giving back everything, so the unsigned subtraction
  // cannot wrap. With 100 used, releasing 150 leaves 0 used and returns the whole limit.
  if (used_ < n) {
    used_ = 0;
    return limit_;
  }
  used_ -= n;
  return limit_ - used_;
}

uint32_t GMemoryBudget::Take(uint32_t n) {
  // A budget already past its limit (a smaller limit set while fonts are held) has nothing left.
  const uint32_t left = GetRemaining();
  // A request that does not fit uses up the budget instead of leaving it as it was. With a limit
  // of 100 and 70 used, Take(40) sets the usage to 100 and returns 0. Take(30) fits exactly and
  // also returns 0, so the result alone does not tell the two apart.
  if (left < n) {
    used_ = limit_;
    return 0;
  }
  used_ += n;
  return limit_ - used_;
}

uint32_t GMemoryBudget::Reset(uint32_t limit) {
  used_ = 0;
  limit_ = limit;
  return limit_;
}

uint32_t GMemoryBudget::ResetUsage() {
  used_ = 0;
  return limit_;
}

// The comparison comes first because the values are unsigned: 120 used of 100 would otherwise wrap
// to a huge remainder.
uint32_t GMemoryBudget::GetRemaining() const { return used_ > limit_ ? 0 : limit_ - used_; }

// ---- construction -----------------------------------------------------------------------------------------

GPDLDevice::GPDLDevice() = default;

GPDLDevice::GPDLDevice(std::string name, GState* default_state, GObject* configuration, const int32_t& id)
    : GPeripheralComposite(std::move(name), default_state, configuration, id, 0, kDefaultAddOnKind, kNoAddOns) {}

// Fonts, remapper, context, originator and channel holder are left out of the list, so a copy
// starts with those members in their default state.
GPDLDevice::GPDLDevice(const GPDLDevice& other)
    : GPeripheralComposite(other),
      MPaintDevice(),
      started_(other.started_),
      in_scan_(other.in_scan_),
      path_depth_(other.path_depth_),
      defining_clip_(other.defining_clip_),
      budget_(other.budget_) {}

// Passing false deletes an owned channel without calling Close on it; a start command still
// pointing at it has its pointer cleared first.
GPDLDevice::~GPDLDevice() { ReleaseOwnChannel(false); }

void GPDLDevice::SetCodeRemapper(std::unique_ptr<GFontCodeRemapper> remapper) { remapper_ = std::move(remapper); }

// ---- persistence ------------------------------------------------------------------------------------------

uint32_t GPDLDevice::StoreSize() const { return GPeripheralComposite::StoreSize() + 18; }

// After the base part come 4 + 4 + 4 + 2 + 4 = 18 bytes, the number StoreSize adds. A new field
// must change that number and be read in the same position by Restore.
void GPDLDevice::Store(GValueOutStream& s) const {
  GPeripheralComposite::Store(s);
  s.PutULong(kVersion);
  s.PutLong(started_);
  s.PutLong(in_scan_);
  s.PutShort(path_depth_);
  s.PutLong(defining_clip_);
}

void GPDLDevice::Restore(GValueInStream& s) {
  GPeripheralComposite::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  int32_t started = 0, in_scan = 0, clip = 0;
  int16_t depth = 0;
  // The values are read into locals first, so a stream that ends early leaves this class's own
  // fields as they were.
  if (!s.GetLong(started) || !s.GetLong(in_scan) || !s.GetShort(depth) || !s.GetLong(clip)) return;
  started_ = started;
  in_scan_ = in_scan;
  path_depth_ = depth;
  defining_clip_ = clip;
  // Fonts and remapper are not in the stream, so those of the earlier state are dropped once all
  // the fields have been read.
  fonts_.reset();
  remapper_.reset();
}

// Only the stored fields are compared; budget, fonts and output channel do not count.
bool GPDLDevice::Equals(const GObject* other) const {
  if (other == this) return true;
  const auto* o = dynamic_cast<const GPDLDevice*>(other);
  return o != nullptr && GPeripheralComposite::Equals(other) && started_ == o->started_ &&
         in_scan_ == o->in_scan_ && path_depth_ == o->path_depth_ && defining_clip_ == o->defining_clip_;
}

// ---- device operations ------------------------------------------------------------------------------------

uint8_t GPDLDevice::QueryFontDownload(GFont*) { return 1; }

uint8_t GPDLDevice::QueryFontFormat(const GFontMetrics*, int32_t, int32_t, int32_t* value, int32_t, int32_t,
                                    const GDeviceFontDescription**) {
  if (value != nullptr) *value = 0;
  return 1;
}

uint8_t GPDLDevice::MixModeToRop3(int32_t mix) {
  // The pen is the pattern: R2 mix n maps to the ROP3 that combines pattern and destination alike.
  static constexpr uint8_t kTable[16] = {0, 5, 10, 15, 80, 85, 90, 95, 160, 165, 170, 175, 240, 245, 250, 255};
  // Mixes 1 to 16 become indexes 0 to 15, and the mask keeps other values inside the table. Mix 13
  // (copy pen) reads entry 12, which is 240 or 0xF0, the plain pattern copy. In each entry both
  // bits of a pair with the same pattern and destination are equal, so the source has no effect.
  return kTable[static_cast<uint32_t>(mix - 1) & 15u];
}

int GPDLDevice::AcceptPassThrough(std::string_view) { return 0; }

// Best effort: it stops when there is no font store or nothing more can be evicted, so a need
// above the whole limit does not loop forever. The caller gets no result and has to look at the
// budget itself.
void GPDLDevice::MakeRoomForFonts(uint32_t need) {
  while (budget_.GetRemaining() < need) {
    if (fonts_ == nullptr || fonts_->EvictLeastRecentlyUsed() == 0) break;
  }
}

GObject* GPDLDevice::GetDeviceFontList() {
  GObject* config = GetConfiguration();
  GObject* found = config != nullptr ? config->FindById(attrid::kDeviceFontLists) : nullptr;
  if (found == nullptr && context_ != nullptr) {
    // The model keeps the printer's font lists with the printer settings, where the driver puts the
    // lists of the storage devices before a job.
    GObject* settings = context_->GetPrinterSettings();
    found = settings != nullptr ? settings->FindById(attrid::kDeviceFontLists) : nullptr;
  }
  if (found != nullptr) {
    // The list is looked up again on each call, so one that appears later replaces an empty
    // stand-by list. When nothing is found, a list already held with the right id is kept, and a
    // new empty one is made only without it.
    device_fonts_.Reset(found);
  } else if (!device_fonts_ || device_fonts_->GetId() != attrid::kDeviceFontLists) {
    device_fonts_.Reset(new GDeviceFontListComposite());
  }
  return device_fonts_.Get();
}

// ---- configuration ----------------------------------------------------------------------------------------

GCountedPtr GPDLDevice::Submit(const GCountedPtr& command) {
  GCountedPtr hold(command);
  if (!hold || !IsActive()) return hold;
  // A command with command children goes only through GPeripheral::Submit, not to the composite
  // base as well.
  if (HasCommandChildren(hold.Get())) return GPeripheral::Submit(hold);
  // An error command counts as a failure only when it is a different object from the one
  // submitted; submitting an error command is not itself a failure.
  auto failed = [&hold](const GCountedPtr& played) {
    return played && played.Get() != hold.Get() && played->TypeId() == GErrorCommand::kClassId;
  };
  const ClassId type = hold->TypeId();
  // At the end of a page or document the composite base goes first and the device's own handling
  // last, the reverse of the order below. An error from the device still takes precedence over the
  // base's result.
  if (type == GDocumentEnd::kClassId || type == GPageEnd::kClassId) {
    GCountedPtr passed = GPeripheralComposite::Submit(hold);
    GCountedPtr played = GPeripheral::Submit(hold);
    return failed(played) ? played : passed;
  }
  GCountedPtr played = GPeripheral::Submit(hold);
  // When the device itself fails, the composite base does not get the command.
  if (failed(played)) return played;
  return GPeripheralComposite::Submit(hold);
}

int16_t GPDLDevice::DrawTextGraphic(GTextGraphic* graphic) {
  if (graphic == nullptr) return 0;
  const MPersistentComposite& children = graphic->Children();
  for (uint32_t i = 0; i < children.GetCount(); ++i) {
    GCountedPtr child(children.ChildAt(i));
    auto* c = child.As<GCommand>();
    if (c == nullptr) continue;
    if (GState* state = c->GetStateBag()) {
      GCountedPtr held(state);
      // The child's state is merged and flushed before the child is played, so it draws with its
      // own attributes. The first nonzero code ends the loop, and states merged up to then stay
      // merged.
      MergeStateAttribute(state);
      FlushStateChanges(state->GetId());
    }
    if (const int16_t code = c->PlayOn(*this); code != 0) return code;
  }
  return 0;
}

void GPDLDevice::WriteToJobChannel(const uint8_t* bytes, uint32_t count, int32_t& enabled, int16_t& error,
                                   const char* language) {
  // The enabled flag works as a latch: the first failed write clears it and records the error, and
  // later calls return here without touching the channel or overwriting that error.
  if (count == 0 || bytes == nullptr || enabled == 0) return;
  GOutputStream* channel = GetOutputStream();
  if (channel == nullptr) return;
  uint32_t written = 0;
  const int16_t result = channel->WriteBytes(bytes, count, written);
  if (result != 0) {
    DRV_TRACE("%s back-end: writing %u bytes to the output channel failed (%d); the job's output stops",
              language, count, result);
    enabled = 0;
    error = result;
  }
}

void GPDLDevice::OnConfigurationChanged(GPeripheral* source) {
  const MPersistentComposite& children = ConfiguredChildren();
  if (children.GetCount() > 0) {
    // The node's states merged with each child's; every child then works on the merged states.
    GCountedPtr current(new GState(attrid::kNodeState));
    GCountedPtr defaults(new GState(attrid::kNodeState));
    auto* cur = current.As<GState>();
    auto* def = defaults.As<GState>();
    if (GState* own = GetCurrentState()) cur->AssignFrom(own);
    if (GState* own = GetDefaultState()) def->AssignFrom(own);
    // This loop has to finish before any child is given a state, so that the first child also
    // receives what the last one contributed.
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
      auto* child = static_cast<GPeripheral*>(children.ChildAt(i));
      if (GState* s = child->GetCurrentState()) cur->AssignFrom(s);
      if (GState* s = child->GetDefaultState()) def->AssignFrom(s);
    }
    SetCurrentState(cur);
    SetDefaultState(def);
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
      auto* child = static_cast<GPeripheral*>(children.ChildAt(i));
      // Each child gets its own deep copies, so a change in one child's state does not reach its
      // siblings or this node.
      child->SetDefaultState(static_cast<GState*>(def->DeepCopy()));
      child->SetCurrentState(static_cast<GState*>(cur->DeepCopy()));
    }
  }
  ForgetSubStates();
  GPeripheralComposite::OnConfigurationChanged(source);
}

void GPDLDevice::RestoreDefaultGraphicState() {
  GState* defaults = GetDefaultState();
  if (defaults == nullptr) return;
  GState* graphics = nullptr;
  const GOrderedPtrVector& v = defaults->Children();
  for (uint32_t i = 0; i < v.Count() && graphics == nullptr; ++i) {
    GObject* child = v.At(i);
    if (child->GetId() == attrid::kGraphicState && child->IsKindOf(classid::kState))
      graphics = static_cast<GState*>(child);
  }
  if (graphics != nullptr && GetCurrentState() != nullptr) {
    // A copy goes into the current state, because later changes to it must not alter the defaults.
    // The substates are then forgotten, since they may belong to the graphic state just replaced.
    GetCurrentState()->SetAttribute(graphics->DeepCopy());
    ForgetSubStates();
    OnConfigurationChanged(this);
  }
}

// ---- document start ---------------------------------------------------------------------------------------

int16_t GPDLDevice::OnDocumentStart(GDocumentStart* command) {
  started_ = 1;
  originator_ = command != nullptr ? command->GetOriginator() : nullptr;
  context_ = GetJobDriverContext(originator_);
  // Called for its effect on device_fonts_; it has to follow the assignment of context_, through
  // which it reaches the printer settings.
  GetDeviceFontList();
  if (command != nullptr && command->GetOutputChannel() != nullptr) {
    // An owned channel is released only if the command brings a different one; otherwise the
    // release would delete the very channel about to be used.
    if (command->GetOutputChannel() != GetOutputStream()) ReleaseOwnChannel(false);
    SetOutputStream(command->GetOutputChannel(), false);
  } else {
    // A channel left over from a job that never ended goes first.
    ReleaseOwnChannel(false);
    const std::u16string port = command != nullptr ? command->GetPortName() : std::u16string();
    std::unique_ptr<GOutputStream> channel(CreateJobChannel(originator_, port));
    // On this return the unique_ptr still owns an unusable channel and deletes it; ownership
    // passes to the device only below.
    if (!channel || channel->IsUsable() == 0) return kNoOutputChannel;
    SetOutputStream(channel.release(), true);
    if (command != nullptr) {
      command->SetOutputChannel(GetOutputStream());
      // Held so that the command can be told when the channel goes; a command nobody holds is the
      // caller's to manage.
      if (command->RefCount() >= 0) channel_holder_.Reset(command);
    }
  }
  // Only an owned channel is opened here; a borrowed one is used as it comes. If opening fails,
  // the channel stays set until ReleaseOwnChannel runs.
  if (OwnsOutputStream() != 0) {
    const std::u16string name = command != nullptr ? command->GetDocumentName() : std::u16string();
    const int16_t opened = GetOutputStream()->Open(name);
    if (opened != 0) return opened;
  }
  const auto* memory = FindKind<GValueAttribute>(GetConfiguration(), attrid::kPrinterMemory);
  // A missing or non-positive memory attribute keeps the previous limit and clears only the usage.
  if (memory != nullptr && memory->GetValue() > 0) {
    budget_.Reset(static_cast<uint32_t>(memory->GetValue()) * kMemoryUnit);
  } else {
    budget_.ResetUsage();
  }
  return 0;
}

int16_t GPDLDevice::ReleaseOwnChannel(bool close) {
  GOutputStream* channel = GetOutputStream();
  int16_t result = 0;
  if (OwnsOutputStream() != 0 && channel != nullptr) {
    if (close) result = channel->Close();
    // The command's pointer is cleared before the channel is deleted, or it would dangle. The
    // comparison leaves alone a command that has since been given another channel.
    if (auto* start = channel_holder_.As<GDocumentCommand>(); start != nullptr && start->GetOutputChannel() == channel)
      start->SetOutputChannel(nullptr);
    DeleteOutputStream();
  }
  channel_holder_.Reset();
  return result;
}

namespace {

// The page extent at a scale: the quotient truncated to 16 bits, 32767 when that is negative.
int16_t PageExtent(int16_t printable, float scale) {
  const double q = static_cast<double>(printable) / scale;
  int64_t whole = 0;
  // Converting a double outside the integer range is undefined, so such a quotient, or NaN, gives
  // 0. A printable 10200 at scale 0.25 gives 40800, which is negative as 16 bits and so becomes
  // 32767.
  if (q >= -2147483648.0 && q <= 2147483647.0) whole = static_cast<int64_t>(q);
  const auto extent = static_cast<int16_t>(static_cast<uint16_t>(whole & 0xFFFF));
  return extent < 0 ? int16_t{32767} : extent;
}

}  // namespace

GTransformAttribute* GPDLDevice::GetPageTransform() {
  GState* sub = GetSubState(attrid::kGraphicState);
  return sub != nullptr ? dynamic_cast<GTransformAttribute*>(sub->FindIsA(GTransformAttribute::kClassId)) : nullptr;
}

GTransformAttribute* GPDLDevice::PreScaledPageTransform(const GRasterGraphic& graphic) {
  if (graphic.IsPreScaled() == 0) return nullptr;
  GTransformAttribute* transform = GetPageTransform();
  if (transform == nullptr) return nullptr;
  float sx = 1.0f, sy = 1.0f;
  transform->GetScale(sx, sy);
  // Null also covers a scale of exactly 1 in both directions, so callers get a transform only when
  // its scale changes something.
  return sx != 1.0f || sy != 1.0f ? transform : nullptr;
}

bool GPDLDevice::RasterVisibleArea(const GMedia* media, const GRasterGraphic& graphic, GShortRect& visible) {
  GState* sub = GetSubState(attrid::kGraphicState);
  float sx = 1.0f, sy = 1.0f;
  // The printable size is divided by the scale only for a graphic that is not pre-scaled; a
  // pre-scaled one keeps 1. A scale of 0 is treated as 1, which keeps PageExtent from dividing by
  // zero.
  if (GTransformAttribute* transform = GetPageTransform(); transform != nullptr && graphic.IsPreScaled() == 0) {
    transform->GetScale(sx, sy);
    if (sx == 0.0f) sx = 1.0f;
    if (sy == 0.0f) sy = 1.0f;
  }
  visible = GShortRect{0, 0, 32767, 32767};
  if (media != nullptr) {
    const GShortSize printable = media->GetPrintableSize();
    visible = {0, 0, PageExtent(printable.width, sx), PageExtent(printable.height, sy)};
  }
  auto* clip = sub != nullptr ? dynamic_cast<GClip*>(sub->FindIsA(GClip::kClassId)) : nullptr;
  GShortRect bounds;
  // A clip whose exterior is kOutside, or one that reports no bounds, does not narrow the area.
  if (clip != nullptr && clip->GetExterior() != GClip::kOutside && clip->GetBounds(bounds) != 0) {
    visible = bounds.Intersect(visible);
    // Touching edges count as empty: a clip starting at x = 500 on a page 500 wide leaves nothing,
    // and the result is false.
    if (visible.left >= visible.right || visible.top >= visible.bottom) return false;
  }
  return true;
}
