#include "filters/spool.h"

#include <atomic>
#include <utility>

#include "core/objstream.h"
#include "core/valattr.h"
#include "core/vstream.h"
#include "filters/diskcomp.h"
#include "graphics/bundle.h"
#include "graphics/cmdlist.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "runtime/osfactry.h"
#include "winplat/crt.h"
#include "winplat/errors.h"
#include "winplat/sync.h"
#include "winplat/unicode.h"
#include "winplat/lockrank.h"

// ---- the spool lock ---------------------------------------------------------------------------------------

namespace {

winplat::RankedRecursiveMutex& SpoolMutex() {
  static winplat::RankedRecursiveMutex mutex{winplat::LockId::kSpool};
  return mutex;
}

thread_local int t_holds = 0;

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty() || folder.back() == u'\\' || folder.back() == u'/') return folder + name;
  return folder + u"\\" + name;
}

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Whether the command is, or holds somewhere below it, a command of the class. A page record inside a
// composite (a page collected from the records of several filters) is looked into, then closed again.
bool Holds(GObject* command, ClassId id, int depth = 0) {
  if (command == nullptr || depth > 64) return false;
  if (command->TypeId() == id) return true;
  if (command->AsComposite() == nullptr) return false;
  if (auto* record = dynamic_cast<GCommandCompositeOnDisk*>(command)) {
    if (depth == 0 || record->HasFailed()) return false;
    const bool found = static_cast<bool>(record->FindCountedByClassId(id));
    if (!record->HasFailed()) record->Close();
    return found;
  }
  std::unique_ptr<GIterator> it = command->CreateIterator();
  while (it && it->Next()) {
    if (Holds(it->Current(), id, depth + 1)) return true;
  }
  return false;
}

// How deep released documents are looked for inside the lists that carry them.
constexpr int kMaxReleaseNesting = 8;

// Whether the list holds a command that starts, ends or splits a document, as its own child or in a list
// inside it (page records are not opened: no page holds one).
bool HoldsDocumentCommand(GObject* list, int depth = 0) {
  if (depth > kMaxReleaseNesting) return false;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    GObject* child = it->Current();
    if (child == nullptr) continue;
    const ClassId type = child->TypeId();
    if (type == GDocumentStart::kClassId || type == GDocumentEnd::kClassId || type == GJobAbort::kClassId ||
        type == classid::kManualDuplexFirstHalf)
      return true;
    if (type == GCommandComposite::kClassId && HoldsDocumentCommand(child, depth + 1)) return true;
  }
  return false;
}

// Whether a list holds the starts or ends of more than one page, or a page's end before a page's start, as
// its own children or in lists inside it (page records are not opened: each holds one page or part of
// one): a node that put pages ahead of a page's start (a cover before the first page) answered with such a
// list. It is no one page, nor a part of one.
bool HoldsSeveralPages(GObject* list) {
  int starts = 0, ends = 0;
  bool endFirst = false;
  const auto count = [&](const auto& self, GObject* l, int depth) -> void {
    if (depth > kMaxReleaseNesting) return;
    std::unique_ptr<GIterator> it = l->CreateIterator();
    while (it && it->Next()) {
      GObject* child = it->Current();
      if (child == nullptr) continue;
      const ClassId type = child->TypeId();
      if (type == GPageStart::kClassId) ++starts;
      if (type == GPageEnd::kClassId) {
        endFirst = endFirst || starts == 0;
        ++ends;
      }
      if (type == GCommandComposite::kClassId) self(self, child, depth + 1);
    }
  };
  count(count, list, 0);
  return starts > 1 || ends > 1 || (starts == 1 && ends == 1 && endFirst);
}

// Whether the composite is what a holding filter releases: held pages (composites or records) between the
// document's commands, and nothing a node sends while it prints a page.
bool IsReleasedDocument(GObject* composite) {
  std::unique_ptr<GIterator> it = composite->CreateIterator();
  while (it && it->Next()) {
    GObject* child = it->Current();
    if (child == nullptr) continue;
    const ClassId type = child->TypeId();
    if (type != GCommandComposite::kClassId && type != GCommandCompositeOnDisk::kClassId &&
        type != GDocumentStart::kClassId && type != GDocumentEnd::kClassId && type != GJobAbort::kClassId &&
        type != classid::kManualDuplexFirstHalf)
      return false;
  }
  return true;
}

}  // namespace

GSpoolLockHold::GSpoolLockHold() {
  SpoolMutex().lock();
  ++t_holds;
}

GSpoolLockHold::~GSpoolLockHold() {
  --t_holds;
  SpoolMutex().unlock();
}

int GSpoolLockHold::HeldByThisThread() { return t_holds; }

std::string HexText(uint32_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

// ---- job folders ------------------------------------------------------------------------------------------

int GSpoolFolder::RemoveStaleFolders(GOSFactory& os, const std::u16string& parent) {
  int removed = 0;
  const std::u16string prefix = kPrefix;
  for (const std::u16string& name : os.ListFolder(parent)) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::u16string path = Join(parent, name);
    // Only the user's own private folders; a folder whose lock is held, or that has no lock file yet (its
    // maker is still setting it up), stays.
    if (os.IsPrivateFolder(path) == 0) continue;
    HANDLE lock = os.TryLockFile(Join(path, kLockName));
    if (lock == nullptr) continue;
    if (os.RemovePrivateFolder(path) != 0) ++removed;
    os.CloseLockFile(lock);
  }
  return removed;
}

std::shared_ptr<GSpoolFolder> GSpoolFolder::Create(GOSFactory& os, const std::u16string& parent) {
  if (parent.empty()) return nullptr;
  RemoveStaleFolders(os, parent);
  static std::atomic<uint32_t> sequence{0};
  const std::string process = HexText(static_cast<uint32_t>(GetCurrentProcessId()));
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const uint32_t serial = sequence.fetch_add(1) * 0x8000u + static_cast<uint32_t>(os.Random() & 0x7FFF);
    const std::u16string path = Join(parent, kPrefix + Widen(process + "-" + HexText(serial)));
    if (os.CreatePrivateFolder(path) == 0) {
      // Another name is tried only when this one was taken.
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      return nullptr;
    }
    HANDLE lock = os.CreateLockFile(Join(path, kLockName));
    if (lock == nullptr) {
      os.RemovePrivateFolder(path);
      return nullptr;
    }
    return std::shared_ptr<GSpoolFolder>(new GSpoolFolder(os, path, lock));
  }
  return nullptr;
}

GSpoolFolder::~GSpoolFolder() {
  // The OS services that made the folder may be gone at the end of the process: the folder then stays,
  // and the next job folder made there removes it, its lock being free.
  GOSFactory* os = GetOSFactory();
  if (os != &os_) return;
  os_.RemovePrivateFolder(path_);
  os_.CloseLockFile(lock_);
}

// ---- held pages -------------------------------------------------------------------------------------------

GCountedPtr MakeBlankPage(const GObject* state) {
  GCountedPtr blank(new GCommandComposite(0));
  blank->AddChild(new GPageStart(state != nullptr ? state->DeepCopy() : nullptr, 0));
  blank->AddChild(new GPageEnd(0));
  return blank;
}

std::vector<uint32_t> LastSheetFirst(uint32_t first, uint32_t last, bool pairs) {
  std::vector<uint32_t> order;
  if (first == 0 || last < first) return order;
  order.reserve(last - first + 1);
  const uint32_t perSheet = pairs ? 2 : 1;
  // The first page of the last sheet, counted from `first`.
  uint32_t front = first + (last - first) / perSheet * perSheet;
  while (true) {
    for (uint32_t page = front; page < front + perSheet && page <= last; ++page) order.push_back(page);
    if (front < first + perSheet) break;
    front -= perSheet;
  }
  return order;
}

GCommand* GHeldPageStart::Command() const { return start.As<GCommand>(); }

void GHeldPageStart::WriteBack() const {
  if (record == nullptr || !start) return;
  record->ReplaceByClassIdOnDisk(GPageStart::kClassId, start.Get());
  record->Close();
}

GHeldPageStart FindHeldPageStart(GObject* page) {
  GHeldPageStart found;
  if (auto* record = dynamic_cast<GCommandCompositeOnDisk*>(page)) {
    if (record->HasFailed()) return found;
    found.record = record;
    found.start = record->FindCountedByClassId(GPageStart::kClassId);
  } else if (page != nullptr) {
    found.start = GCountedPtr(page->FindByClassId(GPageStart::kClassId));
    // A page collected from several records starts in one of them.
    std::unique_ptr<GIterator> it = found.start ? nullptr : page->CreateIterator();
    while (it && it->Next() && !found.start) {
      if (dynamic_cast<GCommandCompositeOnDisk*>(it->Current()) != nullptr) found = FindHeldPageStart(it->Current());
    }
  }
  return found;
}

// ---- the spooling filter ----------------------------------------------------------------------------------

GSpoolingFilter::~GSpoolingFilter() {
  openPage_.Reset();
  output_.Reset();
  held_.clear();
}

uint32_t GSpoolingFilter::StoreSize() const { return GPeripheral::StoreSize() + 4; }

void GSpoolingFilter::Store(GValueOutStream& s) const {
  GPeripheral::Store(s);
  s.PutULong(1);
}

void GSpoolingFilter::Restore(GValueInStream& s) {
  GPeripheral::Restore(s);
  uint32_t version = 0;
  s.GetULong(version);
}

bool GSpoolingFilter::Equals(const GObject* other) const {
  if (other == this) return true;
  return other != nullptr && other->TypeId() == TypeId() && GPeripheral::Equals(other);
}

GJobController* GSpoolingFilter::GetJob() const { return device_ != nullptr ? device_->GetJobController() : nullptr; }

void GSpoolingFilter::Reset() {
  GPeripheral::Reset();
  openPage_.Reset();
  output_.Reset();
  held_.clear();
  device_ = nullptr;
  inDocument_ = 0;
  firstHalfOut_ = 0;
  counter_ = 0;
  ownFolder_.reset();
  jobFolder_.reset();
}

GCountedPtr GSpoolingFilter::Submit(const GCountedPtr& command) {
  GCountedPtr hold(command);
  auto* c = hold.As<GCommand>();
  if (c == nullptr || !IsActive()) return hold;
  c->SetChanged(0);
  if (c->TypeId() == GCommandComposite::kClassId && AdoptsNow() && (inDocument_ == 0 || IsReleasedDocument(c)))
    return Adopt(hold);
  if (c->TypeId() == GCommandComposite::kClassId && inDocument_ != 0) NoteClosingPages(c);
  if (c->TypeId() == GNoCommand::kClassId || c->TypeId() == GErrorCommand::kClassId) return hold;
  // A drawing is held whole, even one made of drawings.
  if (!c->IsKindOf(classid::kGraphic) && HasCommandChildren(c)) return ProcessComposite(hold);
  return Process(hold);
}

namespace {

// Adds what a release answered to a composite: the elements of a released composite, else the command.
void AppendReleased(GCommand& to, const GCountedPtr& answer) {
  if (answer && answer->TypeId() == GCommandComposite::kClassId) {
    std::unique_ptr<GIterator> it = answer->CreateIterator();
    while (it && it->Next())
      if (it->Current() != nullptr) to.AddChild(it->Current());
    return;
  }
  if (answer) to.AddChild(answer.Get());
}

}  // namespace

GCountedPtr GSpoolingFilter::Adopt(const GCountedPtr& composite) {
  GCountedPtr result;
  // A composite that carries both halves of a manual-duplex document releases twice: the first half
  // with the first-half command, the rest with the document end. Both go on, in their order.
  GCountedPtr released;
  const auto take = [&](const GCountedPtr& answer) {
    if (!result || !answer) {
      result = answer;
      return;
    }
    if (!released) {
      released.Reset(new GCommandComposite(0));
      AppendReleased(*released.As<GCommand>(), result);
      result = released;
    }
    AppendReleased(*released.As<GCommand>(), answer);
  };
  GCountedPtr collecting;
  // The answer to a first-half command the filter holds its document through.
  GCountedPtr swallowed;
  // Walks a list's children; false when the whole incoming composite was expanded instead (its answer is
  // the result).
  const auto walk = [&](const auto& self, GObject* list, int depth) -> bool {
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (IsActive() && it && it->Next()) {
      GCountedPtr child(it->Current());
      if (!child) continue;
      const ClassId type = child->TypeId();
      if (type == GCommandComposite::kClassId && inDocument_ == 0) {
        const OutsideDocument outside = CompositeOutsideDocument();
        if (outside == OutsideDocument::kWholeComposite) {
          result = ProcessComposite(composite);
          return false;
        }
        if (outside == OutsideDocument::kExpandChild) {
          take(ProcessComposite(child));
          continue;
        }
      }
      // A holder that released inside a list it was given answers with that list, its release nested in
      // it: the released document is walked where it stands, never taken for one page.
      // So is a list of several pages, each of its pages held on its own.
      if (type == GCommandComposite::kClassId && depth < kMaxReleaseNesting &&
          (HoldsDocumentCommand(child.Get()) || HoldsSeveralPages(child.Get()))) {
        if (!self(self, child.Get(), depth + 1)) return false;
        continue;
      }
      // Inside such a list, a page's own commands: its start begins a page, its end ends it, and what
      // comes between belongs to it.
      if (depth > 0 && type == GPageStart::kClassId) {
        collecting.Reset(new GCommandComposite(0));
        collecting->AddChild(child.Get());
        AdoptedPageStarts(collecting.Get());
        continue;
      }
      if (depth > 0 && collecting && type != GCommandComposite::kClassId && type != GCommandCompositeOnDisk::kClassId &&
          type != GDocumentStart::kClassId && type != GDocumentEnd::kClassId && type != GJobAbort::kClassId &&
          type != classid::kManualDuplexFirstHalf) {
        collecting->AddChild(child.Get());
        if (type == GPageEnd::kClassId) {
          HoldAdoptedPage(collecting, false);
          collecting.Reset();
        }
        continue;
      }
      if (type == GCommandComposite::kClassId || type == GCommandCompositeOnDisk::kClassId) {
        auto* onDisk = dynamic_cast<GCommandCompositeOnDisk*>(child.Get());
        const bool start = onDisk != nullptr ? static_cast<bool>(onDisk->FindCountedByClassId(GPageStart::kClassId))
                                             : Holds(child.Get(), GPageStart::kClassId);
        const bool end = onDisk != nullptr ? static_cast<bool>(onDisk->FindCountedByClassId(GPageEnd::kClassId))
                                           : Holds(child.Get(), GPageEnd::kClassId);
        if (onDisk != nullptr && !onDisk->HasFailed()) onDisk->Close();
        if (start && end) {
          HoldAdoptedPage(child, true);
        } else if (start) {
          AdoptedPageStarts(child.Get());
          collecting.Reset(new GCommandComposite(0));
          collecting->AddChild(child.Get());
        } else if (collecting) {
          collecting->AddChild(child.Get());
          if (end) {
            HoldAdoptedPage(collecting, false);
            collecting.Reset();
          }
        } else if (StopsAtPagelessComposite()) {
          Deactivate();
          break;
        }
      } else if (type == GDocumentStart::kClassId) {
        GCountedPtr dropped = Process(child);
      } else if (type == GDocumentEnd::kClassId || type == GJobAbort::kClassId ||
                 (type == classid::kManualDuplexFirstHalf && ReleasesAtFirstHalf())) {
        take(Process(child));
        AdoptedRelease(type);
      } else if (type == classid::kManualDuplexFirstHalf && inDocument_ != 0) {
        // Held through the first half: the command stops here, as it does when it comes alone, and the
        // pages adopted with it stay held.
        swallowed = Process(child);
      }
    }
    return true;
  };
  if (!walk(walk, composite.Get(), 0)) return result;
  if (!result && swallowed) return swallowed;
  return result ? result : composite;
}

void GSpoolingFilter::NoteClosingPages(GObject* list) {
  uint32_t starts = 0;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it && it->Next()) {
    GObject* child = it->Current();
    if (child == nullptr) continue;
    const ClassId type = child->TypeId();
    if (type == GPageStart::kClassId) ++starts;
    if (type == GDocumentEnd::kClassId || type == classid::kManualDuplexFirstHalf) {
      closing_ = starts;
      return;
    }
  }
}

bool GSpoolingFilter::SpoolsIntoPage(const GCommand& command) const {
  return command.IsKindOf(classid::kGraphic) || command.TypeId() == GNullCommand::kClassId;
}

GCountedPtr GSpoolingFilter::Process(const GCountedPtr& command) {
  auto* c = command.As<GCommand>();
  if (c == nullptr) return command;
  if (SpoolsIntoPage(*c)) {
    auto* page = openPage_.As<GCommandCompositeOnDisk>();
    // Drawings belong in pages: one outside a page goes no further.
    if (page == nullptr) return GCountedPtr(new GNoCommand(0));
    if (!page->HasFailed()) page->AddChildOnDisk(c);
    if (page->HasFailed()) {
      DiscardHeldPages();
      return GCountedPtr(new GErrorCommand(2, c, 0));
    }
    return GCountedPtr(new GNoCommand(0));
  }
  const bool firstHalf = c->TypeId() == classid::kManualDuplexFirstHalf && ReleasesAtFirstHalf();
  const int16_t code = firstHalf ? ReleaseFirstHalf(c) : c->PlayOn(*this);
  if (code != 0) return GCountedPtr(new GErrorCommand(static_cast<uint16_t>(code), c, 0));
  if (!IsActive()) return command;
  if (c->TypeId() == GDocumentEnd::kClassId || firstHalf) {
    if (!output_) return command;
    GCountedPtr released = std::move(output_);
    output_.Reset();
    // The rest of a document that is still held goes out with its end.
    if (firstHalf && inDocument_ != 0) {
      output_.Reset(new GCommandComposite(0));
      firstHalfOut_ = 1;
    }
    return released;
  }
  return GCountedPtr(new GNoCommand(0));
}

int16_t GSpoolingFilter::OnJobAbort(GJobAbort*) {
  DiscardHeldPages();
  inDocument_ = 0;
  return 0;
}

void GSpoolingFilter::DiscardHeldPages() {
  firstHalfOut_ = 0;
  held_.clear();
  output_.Reset();
  openPage_.Reset();
  Deactivate();
}

void GSpoolingFilter::BeginDocument(GDocumentStart* command) {
  device_ = command->GetOriginator();
  held_.clear();
  output_.Reset();
  openPage_.Reset();
  counter_ = 0;
  GOSFactory* os = GetOSFactory();
  temp_ = os != nullptr ? os->GetTempDirectory(GetJob()) : std::u16string();
  folder_.clear();
  ownFolder_.reset();
  jobFolder_.reset();
  number_.clear();
  pagePath_.clear();
  companionPath_.clear();
  output_.Reset(new GCommandComposite(0));
  output_->AddChild(command);
  inDocument_ = 1;
  firstHalfOut_ = 0;
  closing_ = 0;
}

bool GSpoolingFilter::EnsureFolder() {
  if (!folder_.empty() && (ownFolder_ || !jobFolder_.expired())) return true;
  folder_.clear();
  GOSFactory* os = GetOSFactory();
  if (os == nullptr) return false;
  // One folder per job, shared by the job's filters.
  constexpr const char* kResource = "spool folder";
  GJobController* job = GetJob();
  std::shared_ptr<GSpoolFolder> folder =
      job != nullptr ? std::static_pointer_cast<GSpoolFolder>(job->GetJobResource(kResource)) : nullptr;
  if (!folder) {
    folder = GSpoolFolder::Create(*os, temp_);
    if (!folder) return false;
    if (job != nullptr) job->SetJobResource(kResource, folder);
  }
  if (job != nullptr) {
    jobFolder_ = folder;
  } else {
    ownFolder_ = folder;
  }
  folder_ = folder->GetPath();
  return true;
}

int16_t GSpoolingFilter::OpenPage(GPageStart* command, uint32_t number) {
  if (inDocument_ == 0 || !output_) return 0;
  openPage_.Reset();
  const uint32_t cookie = device_ != nullptr ? device_->GetServerCookie() : 0;
  number_ = Widen(HexText(number ^ cookie));
  if (!EnsureFolder()) {
    DiscardHeldPages();
    return 2;
  }
  pagePath_ = folder_ + separator_ + number_ + PageExtension();
  companionPath_ = folder_ + separator_ + number_ + FontExtension();
  // A file of the name is left from before: the record store would take it as a record file.
  _wremove(pagePath_.c_str());
  auto* page = new GCommandCompositeOnDisk(pagePath_, 1, 0);
  openPage_.Reset(page);
  _wremove(companionPath_.c_str());
  auto* bundle = new GGraphicBundle();
  bundle->AddChild(new GStringAttribute(NativeSpoolPath(companionPath_), attrid::kCompanionFontFile));
  bundle->AddChild(new GStringAttribute(HexText(cookie), attrid::kOriginatorCookie));
  GCountedPtr state(bundle);
  if (!page->HasFailed()) page->SetState(bundle);
  if (!page->HasFailed()) page->AddChildOnDisk(command);
  if (!page->HasFailed()) {
    GCountedPtr placeholder(new GNullCommand(0));
    page->AddChildOnDisk(placeholder.Get());
  }
  if (page->HasFailed()) {
    DiscardHeldPages();
    return 2;
  }
  return 0;
}

GCountedPtr GSpoolingFilter::MakePageRecord(uint32_t number, const GObject* state) {
  const uint32_t cookie = device_ != nullptr ? device_->GetServerCookie() : 0;
  if (!EnsureFolder()) return GCountedPtr();
  const std::u16string path = folder_ + separator_ + Widen(HexText(number ^ cookie)) + PageExtension();
  _wremove(path.c_str());
  GCountedPtr record(new GCommandCompositeOnDisk(path, state != nullptr ? state->DeepCopy() : nullptr, 1, 0));
  if (record.As<GCommandCompositeOnDisk>()->HasFailed()) return GCountedPtr();
  return record;
}

int16_t GSpoolingFilter::ClosePage(GPageEnd* command, bool keepOpen) {
  auto* page = openPage_.As<GCommandCompositeOnDisk>();
  if (page == nullptr) return 0;
  if (!page->HasFailed()) page->AddChildOnDisk(command);
  if (!page->HasFailed()) page->Close();
  if (!keepOpen) HoldPage(openPage_);
  if (page->HasFailed()) {
    DiscardHeldPages();
    return 2;
  }
  if (keepOpen) return 0;
  openPage_.Reset();
  return SaveCompanionFonts();
}

int16_t GSpoolingFilter::SaveCompanionFonts() {
  GJobController* job = GetJob();
  if (job != nullptr && job->SaveHeldPageFonts(companionPath_) == 0) return 2;
  return 0;
}

GCommand* GSpoolingFilter::OutputComposite() const { return output_.As<GCommand>(); }

GCommandCompositeOnDisk* GSpoolingFilter::OpenPageRecord() const { return openPage_.As<GCommandCompositeOnDisk>(); }

void GSpoolingFilter::HoldAdoptedPage(const GCountedPtr& page, bool) {
  HoldPage(page);
  ++counter_;
}

void GSpoolingFilter::HoldBlankBack() {
  const GHeldPageStart front = FindHeldPageStart(HeldPage(static_cast<uint32_t>(held_.size())).Get());
  GCommand* start = front.Command();
  HoldPage(MakeBlankPage(start != nullptr ? start->GetState() : nullptr));
  if (front.record != nullptr && !front.record->HasFailed()) front.record->Close();
}

void GSpoolingFilter::AppendHeld(const std::vector<uint32_t>& order, GCommand* command) {
  if (!output_) return;
  for (const uint32_t page : order) {
    if (page >= 1 && page <= held_.size()) output_->AddChild(held_[page - 1].Get());
  }
  if (command != nullptr) output_->AddChild(command);
}

void GSpoolingFilter::ReleasePages(const std::vector<uint32_t>& order, GCommand* documentEnd) {
  AppendHeld(order, documentEnd);
  device_ = nullptr;
  held_.clear();
  inDocument_ = 0;
  firstHalfOut_ = 0;
}
