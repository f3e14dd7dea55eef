/*
 * Turns a copy count into repeated list entries for one page record. The document start decides
 * whether the filter is on and takes the job's count over, a page start may replace that count,
 * and the page end closes the record and lists it. Pages that arrive already held are counted in
 * HoldAdoptedPage instead. counter_ counts pages and extraEntries_ their repeats; Unreleased adds
 * the two before a release, so its callers clear extraEntries_ afterwards. ClearCounts brings the
 * copy count back to 1 at the document end or when held pages are discarded.
 */
#include "filters/copypage.h"

#include <vector>

#include "filters/diskcomp.h"
#include "graphics/jobcmd.h"
#include "printer/jobctl.h"
#include "printer/jobutil.h"
#include "printer/pjlattr.h"

namespace {

// The unsigned 16-bit value of a setting of the tree, if it has one.
bool ReadCount(GObject* tree, int32_t id, uint16_t& value) {
  int16_t raw = 0;
  if (!jobutil::ReadValue(tree, id, raw)) return false;
  // The setting is stored signed, so the cast keeps counts above 32767: a stored -25536 reads as
  // 40000.
  value = static_cast<uint16_t>(raw);
  return true;
}

}  // namespace

int16_t GCopyPageFilter::OnDocumentStart(GDocumentStart* command) {
  if (command == nullptr || command->GetState() == nullptr) return 0;
  GObject* settings = command->GetState();
  MJobOriginator* device = command->GetOriginator();
  GJobController* job = device != nullptr ? device->GetJobController() : nullptr;
  bool on = false;
  int16_t key = 0;
  if (job != nullptr && jobutil::ReadValue(settings, attrid::kTray1Media, key)) {
    GObject* table = job->GetPrinterSettings() != nullptr
                         ? job->GetPrinterSettings()->FindById(attrid::kTray1MediaNames)
                         : nullptr;
    if (pjl::MapNumber(table, key) == std::string(kDriverCopiesText)) {
      uint16_t copies = 0, printerCopies = 0;
      // Both counts must be present and differ. With 3 copies against a printer count of 1 the
      // filter takes over; with 3 against 3, or with a single copy, it stays off and the settings
      // are left untouched.
      if (ReadCount(settings, attrid::kCopies, copies) && ReadCount(settings, attrid::kPrinterCopies, printerCopies) &&
          copies > 1 && copies != printerCopies) {
        // The count is saved before the setting is overwritten with 1, as copyCount_ is then the
        // only place that holds it.
        copyCount_ = copies;
        jobutil::SetValue(settings, attrid::kCopies, 1);
        jobutil::SetValue(settings, attrid::kDriverCopies, 1);
        on = true;
      }
    }
  }
  if (!on) {
    Deactivate();
    return 0;
  }
  Activate();
  BeginDocument(command);
  return 0;
}

uint16_t GCopyPageFilter::GetPageCopies(GCommand* command) {
  uint16_t copies = 0;
  if (command == nullptr || !ReadCount(command->GetState(), attrid::kDriverCopies, copies)) return copyCount_;
  // The count is handed out once: a state asking for 3 returns 3 here and holds 1 afterwards, so a
  // second call on it returns 1.
  if (copies > 1) jobutil::SetValue(command->GetState(), attrid::kDriverCopies, 1);
  return copies;
}

int16_t GCopyPageFilter::OnPageStart(GPageStart* command) {
  if (command == nullptr) return 0;
  GSpoolLockHold hold;
  ++counter_;
  // The page's own count becomes the copy count; the page itself is printed once each time.
  if (GObject* state = command->GetState()) {
    GCountedPtr copies(state->RemoveById(attrid::kDriverCopies));
    uint16_t count = 0;
    if (ReadCount(copies.Get(), attrid::kDriverCopies, count) && count > 1) {
      copyCount_ = count;
      jobutil::SetValue(copies.Get(), attrid::kDriverCopies, 1);
      // Only a count above 1 goes back into the state, now as 1. Otherwise the attribute stays
      // removed and copyCount_ keeps its value.
      state->AddChild(copies.Detach());
    }
  }
  return OpenPage(command, counter_);
}

int16_t GCopyPageFilter::OnPageEnd(GPageEnd* command) {
  GSpoolLockHold hold;
  GCommandCompositeOnDisk* open = OpenPageRecord();
  if (open == nullptr) return 0;
  GCountedPtr page(open);
  // Read before ClosePage receives the command, because this call lowers a count above 1 to 1 in
  // the command's state.
  const uint16_t copies = GetPageCopies(command);
  if (const int16_t r = ClosePage(command, true); r != 0) return r;
  HoldPage(page);
  // The same record is listed again for each further copy: 3 copies give three entries and add 2
  // to extraEntries_. A count of 0 or 1 still leaves the one entry made above.
  for (uint16_t copy = 1; copy < copies; ++copy) {
    HoldPage(page);
    ++extraEntries_;
  }
  ForgetOpenPage();
  return SaveCompanionFonts();
}

std::vector<uint32_t> GCopyPageFilter::Unreleased() {
  counter_ += extraEntries_;
  std::vector<uint32_t> order;
  // Entries are numbered from 1. With 2 released and 5 held the order is 3, 4, 5; with nothing new
  // it is empty.
  for (uint32_t entry = releasedEntries_ + 1; entry <= GetHeldCount(); ++entry) order.push_back(entry);
  return order;
}

int16_t GCopyPageFilter::ReleaseFirstHalf(GCommand* command) {
  if (HasOutput()) {
    AppendHeld(Unreleased(), command);
    // The entries released here are not released again at the document end.
    releasedEntries_ = static_cast<uint32_t>(GetHeldCount());
    firstHalfReleased_ = 1;
    // Unreleased has already added the repeats to counter_, so keeping them here would count them
    // twice at the document end.
    extraEntries_ = 0;
  }
  return 0;
}

int16_t GCopyPageFilter::OnDocumentEnd(GDocumentEnd* command) {
  if (HasOutput()) ReleasePages(Unreleased(), command);
  ClearCounts();
  return 0;
}

void GCopyPageFilter::ClearCounts() {
  extraEntries_ = 0;
  releasedEntries_ = 0;
  firstHalfReleased_ = 0;
  firstHalfAdopted_ = 0;
  copyCount_ = 1;
}

uint16_t GCopyPageFilter::AdoptedPageCopies(GObject* page) {
  uint16_t copies = 1;
  for (const ClassId id : {GPageStart::kClassId, GPageEnd::kClassId}) {
    if (auto* record = dynamic_cast<GCommandCompositeOnDisk*>(page)) {
      GCountedPtr found = record->FindCountedByClassId(id);
      auto* command = found.As<GCommand>();
      if (command == nullptr) continue;
      uint16_t asked = 0;
      // Looked up before GetPageCopies, which sets the count to 1 and so hides that a change was
      // made.
      const bool has = ReadCount(command->GetState(), attrid::kDriverCopies, asked);
      copies = GetPageCopies(command);
      // The command was read back from the file, so its lowered count has to be written to the
      // record or it would be lost.
      if (has && asked > 1) record->ReplaceByClassIdOnDisk(id, command);
    } else if (page != nullptr) {
      copies = GetPageCopies(dynamic_cast<GCommand*>(page->FindByClassId(id)));
    }
  }
  if (auto* record = dynamic_cast<GCommandCompositeOnDisk*>(page); record != nullptr && !record->HasFailed())
    record->Close();
  return copies;
}

void GCopyPageFilter::HoldAdoptedPage(const GCountedPtr& page, bool whole) {
  // A page that is not whole is listed once, without reading its copies or counting it in
  // counter_.
  if (!whole) {
    HoldPage(page);
    return;
  }
  const uint16_t copies = AdoptedPageCopies(page.Get());
  ++counter_;
  HoldPage(page);
  for (uint16_t copy = 1; copy < copies; ++copy) {
    HoldPage(page);
    ++extraEntries_;
  }
}

void GCopyPageFilter::AdoptedRelease(ClassId type) {
  // Once set, this lets AdoptsNow answer true even while a document is held.
  if (type == classid::kManualDuplexFirstHalf) firstHalfAdopted_ = 1;
}

int16_t GCopyPageFilter::OnJobAbort(GJobAbort* command) {
  const int16_t result = GSpoolingFilter::OnJobAbort(command);
  firstHalfAdopted_ = 0;
  return result;
}

void GCopyPageFilter::DiscardHeldPages() {
  GSpoolingFilter::DiscardHeldPages();
  ClearCounts();
}
