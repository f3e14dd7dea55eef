/*
 * Holds a whole document and lets it go in folding order. The document start rewrites the job
 * settings to two pages a side, long-edge duplex and booklet paper; the page hooks count and hold
 * the pages; Release does the rest when the document end or the first-half command arrives.
 * Release pads, evens out the paper of the outer sheet, queues the pages by BookletOrder and
 * passes the queue through the private n-up in Impose. MatchSheetSides finds held pages by number,
 * so it runs before they are queued. counter_ is both the page count and the number of the latest
 * page, and a failed release ends in DiscardHeldPages.
 */
#include "filters/booklet.h"

#include <memory>

#include "core/modelrec.h"
#include "core/state.h"
#include "filters/diskcomp.h"
#include "filters/nup.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"
#include "runtime/media.h"

namespace {

// Long-edge duplex, which every booklet sheet is printed with.
constexpr int16_t kLongEdge = 2;

// Long-edge duplex into a state. The value it holds may be shared with the nodes that merged it: it is
// replaced, never changed.
void PutLongEdgeDuplex(GObject& state) {
  if (GObject* duplex = state.RemoveById(attrid::kDuplex)) DropObject(duplex);
  state.AddChild(new GValueAttribute(kLongEdge, attrid::kDuplex));
}

bool IsError(const GCountedPtr& command) { return command && command->TypeId() == GErrorCommand::kClassId; }

// Answers 0 for a null command or one that is no error, so callers test IsError first and then
// take the code from here.
int16_t ErrorCode(const GCountedPtr& command) {
  auto* error = command.As<GErrorCommand>();
  return error != nullptr ? static_cast<int16_t>(error->GetCode()) : 0;
}

}  // namespace

GBookletFilter::GBookletFilter() = default;

GBookletFilter::GBookletFilter(const GBookletFilter& other) : GSpoolingFilter(other) {}

GBookletFilter::~GBookletFilter() = default;

void GBookletFilter::Reset() {
  GSpoolingFilter::Reset();
  nup_.Reset();
  firstHalf_ = 0;
}

// Built on first use, by Impose or by GetPageScale, with the job known at that moment.
// OnDocumentStart and Release drop it, so no n-up carries placement state or a job pointer from
// one document into the next.
GNupFilter& GBookletFilter::InnerNup() {
  if (!nup_) nup_.Reset(new GNupFilter(kNupName, new GState(), new GConfiguration(), GNupFilter::kClassId, job_));
  return *nup_.As<GNupFilter>();
}

// ---- the booklet order ----------------------------------------------------------------------------------------

std::vector<uint32_t> GBookletFilter::BookletOrder(uint32_t n, int16_t choice, int16_t sheetOrder) {
  // A count of 0 or one that is no multiple of 4 gives an empty order, since each sheet takes four
  // pages. Otherwise the result has exactly n entries, each page once.
  std::vector<uint32_t> order;
  if (n == 0 || n % 4 != 0) return order;
  order.reserve(n);
  const bool right = choice == kRightEdge;
  const auto side = [&](uint32_t left, uint32_t rightPage) {
    order.push_back(left);
    order.push_back(rightPage);
  };
  // Half the pages lie before the fold, so m and m + 1 are the middle pair. With n = 8 and left
  // binding, the first pass (s = 0) has a = 6, b = 3, c = 4, d = 5 and gives the sides 6,3 and
  // 4,5; the second gives 8,1 and 2,7, the outermost sheet.
  const uint32_t m = n / 2;
  if (sheetOrder == kInnermostFirst) {
    for (uint32_t s = 0; s < n / 4; ++s) {
      const uint32_t a = m + 2 + 2 * s, b = m - 1 - 2 * s, c = m - 2 * s, d = m + 1 + 2 * s;
      if (right) {
        side(b, a);
        side(d, c);
      } else {
        side(a, b);
        side(c, d);
      }
    }
  } else {
    // Outermost sheet first: each side pairs a page from the front with its mirror from the back,
    // and the two always add up to n + 1. With n = 8 and left binding this gives 8,1 then 2,7 then
    // 6,3 then 4,5. The left and right places alternate because every second side is the back of a
    // sheet; right binding swaps them throughout, starting 1,8 then 7,2.
    for (uint32_t i = 0; i < m; ++i) {
      const uint32_t front = i + 1, back = n - i;
      if ((i % 2 == 0) != right) {
        side(back, front);
      } else {
        side(front, back);
      }
    }
  }
  return order;
}

// ---- the document ---------------------------------------------------------------------------------------------

GObject* GBookletFilter::SheetPaper(const GObject& bookletObject, const GObject& mediaObject, int32_t orientation) {
  const auto& booklet = static_cast<const GMedia&>(bookletObject);
  const auto& media = static_cast<const GMedia&>(mediaObject);
  GMedia* sheet = nullptr;
  // With equal rotation a plain copy will do. Otherwise the media is built anew, and width and
  // height, with the printable area and its origin, change places only for a quarter turn: 90
  // against 0 swaps them, 180 against 0 does not.
  if (booklet.GetRotation() == orientation) {
    sheet = new GMedia(booklet);
  } else {
    GShortSize size = booklet.GetSize();
    GShortSize printable = booklet.GetPrintableSize();
    GShortPoint origin = booklet.GetPrintableOrigin();
    if ((booklet.GetRotation() - orientation) % 180 != 0) {
      size = GShortSize{size.height, size.width};
      printable = GShortSize{printable.height, printable.width};
      origin = GShortPoint{origin.y, origin.x};
    }
    sheet = new GMedia("", size, printable, origin, booklet.GetRotation(), booklet.GetId(), booklet.GetXResolution(),
                       booklet.GetYResolution(), attrid::kMediaRecord);
  }
  // The job keeps its own media type even though the sheet size comes from the booklet media. The
  // id must be kMedia, because the caller puts the result into the settings in place of the job's
  // media.
  sheet->SetTypeName(media.GetTypeName());
  sheet->GObject::SetId(attrid::kMedia);
  return sheet;
}

int16_t GBookletFilter::OnDocumentStart(GDocumentStart* command) {
  if (command == nullptr) return 0;
  MJobOriginator* device = command->GetOriginator();
  // Taken before the checks below, since the PostScript option is asked of the job and the n-up
  // built later is given the same pointer.
  job_ = device != nullptr ? device->GetJobController() : nullptr;
  GObject* settings = command->GetState();
  if (settings == nullptr) return 0;
  const int16_t choice = jobutil::ValueOr(settings, attrid::kBooklet, 0);
  // Without a booklet choice, or when the job has a PostScript option set, the filter steps out
  // and the settings stay as they came.
  if (choice == 0 || (job_ != nullptr && job_->GetPostScriptOption() != 0)) {
    Deactivate();
    return 0;
  }
  choice_ = choice;
  if (choice_ > 0) transformFlags_ = kBookletFlags;
  sheetOrder_ = jobutil::ValueOr(settings, attrid::kBookletSheetOrder, 0);
  Activate();
  // What an earlier document left behind goes first, so that its page state cannot dress this
  // document's blank pages and its n-up cannot place this document's pages.
  firstPageState_.Reset();
  documentState_.Reset();
  nup_.Reset();
  BeginDocument(command);

  // Two pages to a sheet side, in their plain order and without borders, long-edge duplex.
  auto* layout = new GAttributeComposite(attrid::kPageLayout);
  layout->AddChild(new GValueAttribute(2, attrid::kPagesPerSheet));
  layout->AddChild(new GValueAttribute(0, attrid::kPageOrder));
  layout->AddChild(new GValueAttribute(0, attrid::kPageBorders));
  if (GObject* old = settings->RemoveById(attrid::kPageLayout)) DropObject(old);
  settings->AddChild(layout);
  PutLongEdgeDuplex(*settings);
  // The sheets are of the booklet paper, with the job's media type.
  const int32_t orientation = jobutil::ValueOr(settings, attrid::kOrientation, 0);
  const GMedia* media = FindKind<GMedia>(settings, attrid::kMedia);
  const GMedia* booklet = FindKind<GMedia>(settings, attrid::kBookletMedia);
  if (media != nullptr && booklet != nullptr) {
    // The new sheet is made before the old media is dropped: media points into the settings and
    // SheetPaper still reads the type name from it. If either media is absent the job keeps the
    // paper it has.
    GObject* sheet = SheetPaper(*booklet, *media, orientation);
    if (GObject* old = settings->RemoveById(attrid::kMedia)) DropObject(old);
    settings->AddChild(sheet);
  }
  // Copied last, so that it holds the new layout, duplex and sheet paper. GetPageScale hands this
  // copy to the n-up, and an earlier copy would give the scale of the unchanged job.
  documentState_.Reset(settings->DeepCopy());
  return 0;
}

bool GBookletFilter::SpoolsIntoPage(const GCommand& command) const {
  // Pass-through data belongs to its page as the drawings do.
  return command.IsKindOf(classid::kPassThroughCommand) || GSpoolingFilter::SpoolsIntoPage(command);
}

GCountedPtr GBookletFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  const ClassId type = c->TypeId();
  if (type == GDocumentStart::kClassId) firstHalf_ = 0;
  // The job went on with the first half.
  if (type == GDocumentEnd::kClassId && firstHalf_ != 0) return command;
  GCountedPtr result = GSpoolingFilter::Process(command);
  // A result other than the command itself, and no error, means that the held pages were released.
  // If the command merely came back, the filter stays active and the document end does the
  // release.
  if (type == classid::kManualDuplexFirstHalf && result.Get() != command.Get() && !IsError(result)) {
    // Everything went with the first half: what still comes passes as it is.
    firstHalf_ = 1;
    Deactivate();
  }
  return result;
}

int16_t GBookletFilter::OnPageStart(GPageStart* command) {
  if (command == nullptr) return 0;
  GSpoolLockHold hold;
  // Counted before the page is opened, so pages are numbered from 1, as BookletOrder and
  // MatchSheetSides expect.
  ++counter_;
  if (GObject* state = command->GetState()) {
    PutLongEdgeDuplex(*state);
    // The first page's state is the pattern for the padding pages. It is copied after the duplex
    // is put in, so the blanks are long-edge duplex too.
    if (counter_ == 1) firstPageState_.Reset(state->DeepCopy());
  }
  return OpenPage(command, counter_);
}

int16_t GBookletFilter::OnPageEnd(GPageEnd* command) {
  GSpoolLockHold hold;
  return ClosePage(command);
}

// ---- the release ----------------------------------------------------------------------------------------------

bool GBookletFilter::MatchSheetSides(int step, uint32_t a, uint32_t b) {
  // The remembered first and second side papers carry over from step to step, so in step 2 this
  // tells whether page 2 wanted other paper than page 1. Step 0 overwrites both pairs, and its
  // answer is not used.
  const bool differedOnEntry = firstSideSource_ != secondSideSource_ || firstSideType_ != secondSideType_;
  bool differs = differedOnEntry;
  GCountedPtr pageA = HeldPage(a);
  if (const GHeldPageStart held = FindHeldPageStart(pageA.Get()); held.record != nullptr && held.start) {
    GObject* state = held.Command()->GetState();
    const int16_t source = jobutil::ValueOr(state, attrid::kPaperSource, 0);
    auto* media = FindKind<GMedia>(state, attrid::kMedia);
    const std::string type = media != nullptr ? media->GetTypeName() : std::string();
    bool changed = false;
    // Both sides of a sheet share one piece of paper, so page 1 decides for the outer sheet. Say
    // page 1 has source 1 and page 2 source 2: step 0 remembers 1 for both, step 1 remembers 2 as
    // the second and sets page 2 back to 1, and step 2 gives the 2 to page 3, on the next sheet.
    if (step == 0) {
      firstSideSource_ = secondSideSource_ = source;
      firstSideType_ = secondSideType_ = type;
    } else if (step == 1) {
      differs = source != firstSideSource_ || type != firstSideType_;
      secondSideSource_ = source;
      secondSideType_ = type;
      if (source != firstSideSource_) {
        jobutil::SetOrAddValue(state, attrid::kPaperSource, firstSideSource_);
        changed = true;
      }
      if (type != firstSideType_ && media != nullptr) {
        media->SetTypeName(firstSideType_);
        changed = true;
      }
    } else if (differedOnEntry) {
      jobutil::SetOrAddValue(state, attrid::kPaperSource, secondSideSource_);
      if (media != nullptr) media->SetTypeName(secondSideType_);
      changed = true;
    }
    // The page start was changed in memory only; the record on disk has to be given the new one,
    // and is left alone when nothing changed.
    if (changed) held.record->ReplaceByClassIdOnDisk(GPageStart::kClassId, held.start.Get());
    held.record->Close();
  }
  GCountedPtr pageB = HeldPage(b);
  const GHeldPageStart held = FindHeldPageStart(pageB.Get());
  if (GCommand* start = held.Command(); start != nullptr && start->GetState() != nullptr) {
    GObject* state = start->GetState();
    const int16_t source = step == 2 ? secondSideSource_ : firstSideSource_;
    const std::string& type = step == 2 ? secondSideType_ : firstSideType_;
    const bool spooled = held.record != nullptr;
    // Page b is the partner on the same side and takes the same paper. A page outside a record
    // takes it unconditionally, one in a record only if it already states a paper source.
    if (!spooled || FindKind<GValueAttribute>(state, attrid::kPaperSource) != nullptr) {
      jobutil::SetOrAddValue(state, attrid::kPaperSource, source);
      if (auto* media = FindKind<GMedia>(state, attrid::kMedia)) media->SetTypeName(type);
      if (spooled) held.record->ReplaceByClassIdOnDisk(GPageStart::kClassId, start);
    }
    if (spooled) held.record->Close();
  }
  // Only step 1 reports the fresh comparison of page 2 with page 1, which Release uses to decide
  // on step 2.
  return step == 1 ? differs : differedOnEntry;
}

int16_t GBookletFilter::Impose(GCommand& output, uint32_t pages) {
  // The children go through in queue order, so the n-up meets the document start, with its
  // two-page layout, before any page.
  GNupFilter& nup = InnerNup();
  uint32_t written = 0;
  std::unique_ptr<GIterator> it = output.CreateIterator();
  while (it && it->Next()) {
    GCountedPtr child(it->Current());
    if (!child) continue;
    auto* record = child.As<GCommandCompositeOnDisk>();
    if (record == nullptr) {
      GCountedPtr placed = nup.Submit(child);
      if (IsError(placed)) return ErrorCode(placed);
      if (placed && placed.Get() != child.Get()) it->ReplaceCurrent(placed.Get());
      continue;
    }
    // A held page is placed command by command into a record of its own, the lists the n-up answers
    // taken apart, so that the nodes behind find its page start and end as they find those of any held
    // page.
    if (record->HasFailed()) return GCommandCompositeOnDisk::kUnreadable;
    GSpoolLockHold hold;
    // The new records are numbered after the held pages, so with 8 pages they get 9 to 16 and do
    // not take the number of a page still waiting to be read.
    GCountedPtr imposed = MakePageRecord(pages + ++written, record->GetState());
    auto* target = imposed.As<GCommandCompositeOnDisk>();
    if (target == nullptr) return kSpoolFailure;
    std::unique_ptr<GIterator> r = record->CreateIterator();
    while (r && r->Next()) {
      GCountedPtr element = r->CurrentCounted();
      // An element that cannot be read ends the release with an error, so that no page goes on
      // with part of its content lost.
      if (!element) return static_cast<int16_t>(GPeripheral::kHeldPageUnreadable);
      GCountedPtr placed = nup.Submit(element);
      if (IsError(placed)) return ErrorCode(placed);
      AddFlat(*target, placed.Get());
    }
    // The iterator is let go before the record it reads from is closed.
    r.reset();
    record->Close();
    if (!target->HasFailed()) target->Close();
    // Asked again after the close, so that a failure in the close itself counts as well.
    if (target->HasFailed()) return kSpoolFailure;
    it->ReplaceCurrent(imposed.Get());
  }
  return 0;
}

void GBookletFilter::AddFlat(GCommandCompositeOnDisk& record, GObject* command, int depth) {
  if (command == nullptr) return;
  // Only plain command lists are opened, down to 16 levels; a list nested deeper is written as one
  // element, which bounds the recursion.
  if (command->TypeId() == GCommandComposite::kClassId && depth < kMaxListDepth) {
    std::unique_ptr<GIterator> it = command->CreateIterator();
    while (it && it->Next()) AddFlat(record, it->Current(), depth + 1);
    return;
  }
  if (!record.HasFailed()) record.AddChildOnDisk(command);
}

int16_t GBookletFilter::Release(GCommand* command) {
  GCommand* output = OutputComposite();
  if (output == nullptr) return 0;
  // Padded with blank pages to whole sheets.
  while (counter_ % 4 != 0) {
    HoldPage(MakeBlankPage(firstPageState_.Get()));
    ++counter_;
  }
  firstPageState_.Reset();
  const uint32_t n = counter_;
  if (n >= 4) {
    MatchSheetSides(0, 1, n);
    const bool differs = MatchSheetSides(1, 2, n - 1);
    // Needs a second sheet, hence 8 pages. With the innermost sheet first, the step is taken only
    // if page 2 differed from page 1.
    if (n >= 8 && (sheetOrder_ != kInnermostFirst || differs)) MatchSheetSides(2, 3, n - 2);
  }
  GCountedPtr released(output);
  // Looked up before the n-up runs and kept, since the layout is taken out of this document start
  // only after Impose has used it.
  GCountedPtr start(output->FindByClassId(GDocumentStart::kClassId));
  AppendHeld(BookletOrder(n, choice_, sheetOrder_), command);
  const int16_t result = Impose(*released.As<GCommand>(), n);
  // By now the pages sit in the output as newly written records, so the held ones are given up
  // before the result is looked at, whether the imposing worked or not.
  ReleasePages({}, nullptr);
  nup_.Reset();
  if (result != 0) return result;
  // No node behind places the pages again. The document states the binding edge of its sheets, the one
  // the n-up gave the document start and every sheet side when it turned the sheet: the fold.
  if (auto* documentStart = start.As<GCommand>(); documentStart != nullptr && documentStart->GetState() != nullptr) {
    GObject* state = documentStart->GetState();
    if (GObject* layout = state->RemoveById(attrid::kPageLayout)) DropObject(layout);
  }
  job_ = nullptr;
  return 0;
}

int16_t GBookletFilter::OnDocumentEnd(GDocumentEnd* command) {
  const int16_t result = Release(command);
  if (result != 0) DiscardHeldPages();
  return result;
}

// The same release as at the document end, with the first-half command queued behind the pages
// instead.
int16_t GBookletFilter::ReleaseFirstHalf(GCommand* command) {
  const int16_t result = Release(command);
  if (result != 0) DiscardHeldPages();
  return result;
}

GPageScale GBookletFilter::GetPageScale(GPageScale& result, const GObject*, GState* page_state,
                                        int32_t page_number, int32_t& mode) {
  // Mode 3 marks a scale already given. It is set after the n-up's answer, so a further call with
  // the same mode variable gets 0 by 0 instead of a second scaling, as does a call without a
  // booklet document.
  if (mode == 3 || !documentState_) {
    result = GPageScale{0.0f, 0.0f};
    return result;
  }
  InnerNup().GetPageScale(result, documentState_.Get(), page_state, page_number, mode);
  mode = 3;
  return result;
}

int16_t GBookletFilter::OnJobAbort(GJobAbort* command) {
  const int16_t result = GSpoolingFilter::OnJobAbort(command);
  firstHalf_ = 0;
  return result;
}

void GBookletFilter::DiscardHeldPages() {
  firstPageState_.Reset();
  documentState_.Reset();
  nup_.Reset();
  GSpoolingFilter::DiscardHeldPages();
}
