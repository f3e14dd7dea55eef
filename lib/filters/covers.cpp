#include "filters/covers.h"

#include "core/vstream.h"
#include "filters/diskcomp.h"
#include "filters/pagexfrm.h"
#include "filters/spool.h"
#include "graphics/cmdlist.h"
#include "graphics/command.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"
#include "printer/sides.h"
#include "runtime/media.h"

namespace {

void StoreVersion(GValueOutStream& s) { s.PutULong(1); }
void SkipVersion(GValueInStream& s) {
  uint32_t version = 0;
  s.GetULong(version);
}

// A copy of the page state for a cover: its paper gets the cover's media type and its source the cover's
// tray.
GState* CoverState(GObject* pageState, int16_t tray, const std::string& mediaType) {
  auto* state = pageState != nullptr && pageState->IsKindOf(GState::kClassId) ? static_cast<GState*>(pageState->DeepCopy())
                                                                              : new GState(attrid::kPageState);
  if (GMedia* media = pagexfrm::FindMedia(state)) media->SetTypeName(mediaType);
  DropObject(state->RemoveById(attrid::kPaperSource));
  state->SetAttribute(new GValueAttribute(tray, attrid::kPaperSource));
  return state;
}

// The duplex of the job as its sheets print it: none where two-sided printing is dropped (the paper the
// duplex unit cannot take, film or photo paper on any page group), as every node decides it.
int16_t SheetDuplex(GDocumentStart* command) {
  GObject* state = command->GetState();
  MJobOriginator* device = command->GetOriginator();
  GJobController* job = device != nullptr ? device->GetJobController() : nullptr;
  return jobsides::Decide(state, job) != jobsides::Sides::kOneSided ? jobutil::ValueOr(state, attrid::kDuplex, 0) : 0;
}

// A blank page: a page start with the state and a page end.
void AddBlankPage(GCommand& list, GState* state) {
  list.AddChild(new GPageStart(state, 0));
  list.AddChild(new GPageEnd(0));
}

}  // namespace

// ---- front cover ----------------------------------------------------------------------------------------

void GFrontCoverFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  StoreVersion(s);
}

void GFrontCoverFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  SkipVersion(s);
}

bool GFrontCoverFilter::Equals(const GObject* other) const {
  if (other == this) return true;
  return other != nullptr && other->TypeId() == TypeId() && GPeripheral::Equals(other);
}

int16_t GFrontCoverFilter::OnDocumentStart(GDocumentStart* command) {
  GObject* state = command != nullptr ? command->GetState() : nullptr;
  if (state != nullptr) {
    choice_ = jobutil::ValueOr(state, attrid::kFrontCoverChoice, 0);
    if (choice_ != 0 && (!jobutil::ReadValue(state, attrid::kFrontCoverSource, tray_) ||
                         !jobutil::ReadString(state, attrid::kFrontCoverMediaType, mediaType_)))
      choice_ = 0;
  }
  if (state != nullptr && choice_ != 0) {
    pages_ = 0;
    duplex_ = SheetDuplex(command);
    Activate();
  } else {
    Deactivate();
  }
  GPeripheral::OnDocumentStart(command);
  return 0;
}

void GFrontCoverFilter::AddCover(GCommand& list, GObject* pageState) const {
  AddBlankPage(list, CoverState(pageState, tray_, mediaType_));
  // The back of the cover.
  if (duplex_ != 0) AddBlankPage(list, CoverState(pageState, tray_, mediaType_));
}

GCountedPtr GFrontCoverFilter::Submit(const GCountedPtr& command) {
  auto* record = command.As<GCommandCompositeOnDisk>();
  if (record == nullptr || !IsActive() || choice_ == 0 || pages_ != 0 || record->HasFailed())
    return GPeripheral::Submit(command);
  const GHeldPageStart held = FindHeldPageStart(record);
  GCommand* start = held.Command();
  if (start == nullptr) {
    if (!record->HasFailed()) record->Close();
    return GPeripheral::Submit(command);
  }
  GCountedPtr list(new GCommandComposite(0));
  AddCover(*list.As<GCommand>(), start->GetState());
  if (!record->HasFailed()) record->Close();
  // The record's own page start is the job's first page: it passes, and the filter is done.
  pages_ = 1;
  GCountedPtr page = GPeripheral::Submit(command);
  if (page && page->TypeId() == GErrorCommand::kClassId) return page;
  list->AddChild(page.Get());
  return list;
}

GCountedPtr GFrontCoverFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  switch (c->TypeId()) {
    case GDocumentStart::kClassId:
      return GPeripheral::Process(command);
    case GPageStart::kClassId: {
      if (!IsActive()) return command;
      ++pages_;
      if (pages_ != 1 || choice_ == 0) {
        Deactivate();
        return command;
      }
      GCountedPtr list(new GCommandComposite(0));
      auto& cover = *list.As<GCommand>();
      AddCover(cover, c->GetState());
      cover.AddChild(c);
      return list;
    }
    case GDocumentEnd::kClassId:
      Deactivate();
      return command;
    default:
      return command;
  }
}

// ---- back cover -----------------------------------------------------------------------------------------

void GBackCoverFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  StoreVersion(s);
}

void GBackCoverFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  SkipVersion(s);
}

bool GBackCoverFilter::Equals(const GObject* other) const {
  if (other == this) return true;
  return other != nullptr && other->TypeId() == TypeId() && GPeripheral::Equals(other);
}

int16_t GBackCoverFilter::OnDocumentStart(GDocumentStart* command) {
  covered_ = 0;
  GObject* state = command != nullptr ? command->GetState() : nullptr;
  if (state != nullptr) {
    choice_ = jobutil::ValueOr(state, attrid::kBackCoverChoice, kNone);
    if (choice_ == kOtherSource && (!jobutil::ReadValue(state, attrid::kBackCoverSource, tray_) ||
                                    !jobutil::ReadString(state, attrid::kBackCoverMediaType, mediaType_)))
      choice_ = kNone;
  }
  if (state != nullptr && choice_ != kNone) {
    duplex_ = SheetDuplex(command);
    // The front cover filter, before this one, puts its blank sheet (both sides on a duplex job) ahead of
    // the document's first page under the same settings.
    int16_t frontTray = 0;
    std::string frontType;
    const bool front = jobutil::ValueOr(state, attrid::kFrontCoverChoice, 0) != 0 &&
                       jobutil::ReadValue(state, attrid::kFrontCoverSource, frontTray) &&
                       jobutil::ReadString(state, attrid::kFrontCoverMediaType, frontType);
    frontCoverPages_ = front ? (duplex_ != 0 ? 2u : 1u) : 0u;
    pagesSeen_ = 0;
    lastMediaId_ = 0;
    parity_ = 0;
    lastSource_ = 0;
    lastMediaType_.clear();
    Activate();
  } else {
    Deactivate();
  }
  GPeripheral::OnDocumentStart(command);
  return 0;
}

GCountedPtr GBackCoverFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  switch (c->TypeId()) {
    case GDocumentStart::kClassId:
      return GPeripheral::Process(command);
    case GPageStart::kClassId: {
      if (!IsActive()) return command;
      ++parity_;
      pageState_.Reset(c->GetState());
      GMedia* media = pagexfrm::FindMedia(c->GetState());
      const int16_t source = jobutil::ValueOr(c->GetState(), attrid::kPaperSource, 0);
      ++pagesSeen_;
      if (pagesSeen_ == frontCoverPages_ + 1 && choice_ == kFirstPagePaper) {
        tray_ = source;
        mediaType_ = media != nullptr ? media->GetTypeName() : std::string();
      }
      // A change of paper starts a new sheet: the page lies on a front side.
      if (media != nullptr) {
        if (media->GetId() != lastMediaId_) parity_ |= 1;
        if (media->GetTypeName() != lastMediaType_) {
          lastMediaType_ = media->GetTypeName();
          parity_ |= 1;
        }
      }
      if (source != lastSource_) parity_ |= 1;
      lastSource_ = source;
      lastMediaId_ = media != nullptr ? media->GetId() : 0;
      return command;
    }
    case GDocumentEnd::kClassId:
    case classid::kManualDuplexFirstHalf: {
      // A document printed in two halves ends its pages before the first half goes out: the cover comes
      // with it, and the document end passes.
      if (!IsActive() || covered_ != 0) return command;
      covered_ = 1;
      GCountedPtr list(new GCommandComposite(0));
      auto& end = *list.As<GCommand>();
      if ((parity_ & 1) != 0 && duplex_ != 0) {
        // The back of the last sheet stays blank, so that the cover is a sheet of its own: by the duplex
        // unit as by hand, where the sheets of the first half are put back for their backs.
        GObject* copy = pageState_ ? pageState_->DeepCopy() : new GState(attrid::kPageState);
        AddBlankPage(end, static_cast<GState*>(copy));
      }
      AddBlankPage(end, CoverState(pageState_.Get(), tray_, mediaType_));
      end.AddChild(c);
      pageState_.Reset();
      return list;
    }
    case GJobAbort::kClassId:
      pageState_.Reset();
      return command;
    default:
      return command;
  }
}
