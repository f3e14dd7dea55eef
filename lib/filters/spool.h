#pragma once
// Page spooling: what the page filters that hold a document's pages share.
//
// A spooling filter that is active for a document keeps the document start in an output composite,
// writes every page into a page record file of its own (one file per page, a GCommandCompositeOnDisk),
// answers every command with a no-command so that nothing reaches the nodes behind it, and at the
// document end hands downstream one command composite: the document start, the held pages in the
// filter's order, the document end. A spooling filter behind another one adopts the held pages of that
// composite by reference instead of writing them again.
//
// Spool files live in a private folder of the job (GSpoolFolder), made under the OS services' temporary
// folder when the first page is held and removed with everything in it when the job ends or aborts. A
// lock file inside it stays locked while its job lives: making a job folder removes the same user's
// folders whose lock is free, left by a process that died.
//
// The spool lock is one process-wide recursive lock; each user holds it through a GSpoolLockHold of its
// own, so every path gives back exactly what it took.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/object.h"
#include "printer/peripheral.h"
#include "winplat/types.h"

class GCommandCompositeOnDisk;
class GDocumentStart;
class GJobController;
class GOSFactory;
class MJobOriginator;

// The spool lock, held for the life of the object.
class GSpoolLockHold {
 public:
  GSpoolLockHold();
  ~GSpoolLockHold();
  GSpoolLockHold(const GSpoolLockHold&) = delete;
  GSpoolLockHold& operator=(const GSpoolLockHold&) = delete;
  // How many holds the calling thread has (for tests).
  static int HeldByThisThread();
};

// One job's private spool folder.
class GSpoolFolder {
 public:
  // Names of job folders in the temporary folder begin with it.
  static constexpr const char16_t* kPrefix = u"drvspool-";
  // The lock file in a job folder.
  static constexpr const char16_t* kLockName = u"job.lock";
  // Attempts at a fresh folder name.
  static constexpr int kNameTries = 64;

  // Removes the stale job folders in `parent`, then makes a new job folder there and locks it; none when
  // no folder can be made.
  static std::shared_ptr<GSpoolFolder> Create(GOSFactory& os, const std::u16string& parent);
  // Removes the job folders in `parent` that belong to the user and whose lock is free; answers how many.
  static int RemoveStaleFolders(GOSFactory& os, const std::u16string& parent);
  // Removes the folder with its files and gives the lock up.
  ~GSpoolFolder();
  GSpoolFolder(const GSpoolFolder&) = delete;
  GSpoolFolder& operator=(const GSpoolFolder&) = delete;

  // The folder, in the Windows form with "\" separators.
  const std::u16string& GetPath() const { return path_; }

 private:
  GSpoolFolder(GOSFactory& os, std::u16string path, HANDLE lock) : os_(os), path_(std::move(path)), lock_(lock) {}

  GOSFactory& os_;
  std::u16string path_;
  HANDLE lock_;
};

// The lower-case hexadecimal text of a number, without leading zeros ("0" for zero).
std::string HexText(uint32_t value);

// A page with nothing on it: a page start with a copy of the state (none: an empty page state) and a page
// end, both of object id 0.
GCountedPtr MakeBlankPage(const GObject* state);

// The held pages first..last (1-based) sheet by sheet from the last sheet: with `pairs` every sheet
// carries two pages (first and first + 1 on one sheet, front then back), else one.
std::vector<uint32_t> LastSheetFirst(uint32_t first, uint32_t last, bool pairs);

// The page start of a held page (a page record, or a page composite searched through its children), with
// the record it was read from; none for a record that has failed.
struct GHeldPageStart {
  GCountedPtr start;
  GCommandCompositeOnDisk* record = nullptr;
  // The start as a command, or none.
  GCommand* Command() const;
  // Writes the start back into its record in place of the stored one and closes the record (nothing for
  // a page composite, whose start was changed in place).
  void WriteBack() const;
};
GHeldPageStart FindHeldPageStart(GObject* page);

// The mechanism of the spooling filters. A concrete filter names its two extensions, counts its pages
// and orders the release; the rest is here.
class GSpoolingFilter : public GPeripheral {
 public:
  GSpoolingFilter() = default;
  // A copy holds no document: the chain-node part only.
  GSpoolingFilter(const GSpoolingFilter& other) : GPeripheral(other) {}
  ~GSpoolingFilter() override;

  // Persisted: the chain-node part, then the class version 1 (another version is read and ignored).
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  // Same class and equal chain-node parts.
  bool Equals(const GObject* other) const override;

  // An inactive filter passes every command. An active one outside a document adopts a released
  // composite (page by page, by reference); otherwise a no-command or error passes, a composite is
  // expanded and anything else goes to Process. The command state is never merged.
  GCountedPtr Submit(const GCountedPtr& command) override;
  // Spools drawing and null commands into the open page, plays any other command on the filter and, while
  // it is active, answers a no-command, or at the document end the output composite.
  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  void FlushStateChanges(int32_t) override {}
  uint32_t GetTransformFlags() override { return inDocument_ != 0 ? 4u : 0u; }
  // Active again, holding nothing.
  void Reset() override;
  int16_t OnJobAbort(GJobAbort* command) override;

  // ---- what the filter holds, for inspection ----
  bool IsHoldingDocument() const { return inDocument_ != 0; }
  uint32_t GetPageCounter() const { return counter_; }
  size_t GetHeldCount() const { return held_.size(); }
  const std::u16string& GetFolder() const { return folder_; }
  const std::u16string& GetPageRecordPath() const { return pagePath_; }
  const std::u16string& GetCompanionPath() const { return companionPath_; }

 protected:
  // The extensions of the filter's page record and companion files (".fpg", ".fft", ...).
  virtual const char16_t* PageExtension() const = 0;
  virtual const char16_t* FontExtension() const = 0;
  // Whether a child composite without a page start, while nothing is being collected, ends adoption and
  // deactivates the filter (else it is skipped).
  virtual bool StopsAtPagelessComposite() const { return false; }
  // Whether the manual-duplex first-half command releases what is held, as the document end does (else
  // it is swallowed while a document is held). A filter that keeps holding after it gets a new, empty
  // output composite for the rest of the document.
  virtual bool ReleasesAtFirstHalf() const { return false; }
  // What such a filter does with the first-half command, in place of playing it; 0 or a failure code.
  virtual int16_t ReleaseFirstHalf(GCommand*) { return 0; }
  // Whether the command belongs in the open page's record (by default: drawings and null commands).
  virtual bool SpoolsIntoPage(const GCommand& command) const;
  // Whether a released composite that arrives now is adopted (by default: outside a document, or after
  // the first half went out, when the rest of the document comes released by a filter ahead).
  virtual bool AdoptsNow() const { return inDocument_ == 0 || firstHalfOut_ != 0; }
  // What adoption does with a command composite child that comes while no document is held.
  enum class OutsideDocument {
    kAsOtherComposites,  // a page, part of one, or skipped
    kWholeComposite,     // the whole incoming composite is expanded and that is the answer
    kExpandChild,        // the child is expanded and that result becomes the answer
  };
  virtual OutsideDocument CompositeOutsideDocument() const { return OutsideDocument::kAsOtherComposites; }
  // Holds an adopted page: `whole` for a child that held a whole page, else a page collected from several
  // children. By default the page is held once and counted.
  virtual void HoldAdoptedPage(const GCountedPtr& page, bool whole);
  // Adoption met a child that starts a page without ending it.
  virtual void AdoptedPageStarts(GObject*) {}
  // Adoption processed a releasing child of that class (document end, job abort, first-half command).
  virtual void AdoptedRelease(ClassId) {}

  // Starts holding a document: remembers its device, forgets what an earlier document left, fetches the
  // temporary folder and makes the output composite holding the document start.
  void BeginDocument(GDocumentStart* command);
  // Opens the page record of the page `number` (the counter before the XOR with the cookie) and writes the
  // page start into it; 0, or 2 after a failed store (the filter has discarded).
  int16_t OpenPage(GPageStart* command, uint32_t number);
  // Writes the page end, closes the page record, holds it and saves the job's fonts beside it; 0, or 2.
  // With `keepOpen` the open page stays the filter's and the fonts are not saved (the caller does both).
  int16_t ClosePage(GPageEnd* command, bool keepOpen = false);
  // Releases the held pages in the order given (1-based), then the document end; the filter stops
  // holding the document.
  void ReleasePages(const std::vector<uint32_t>& order, GCommand* documentEnd);
  // Adds the held pages in the order given (1-based), then the command, to the output composite.
  void AppendHeld(const std::vector<uint32_t>& order, GCommand* command);
  // Holds a page (a page record or a page composite).
  void HoldPage(const GCountedPtr& page) { held_.push_back(page); }
  // Holds a blank back side for the sheet of the page held last, on that page's paper (an empty page
  // state when its start cannot be read back).
  void HoldBlankBack();
  // The held page (1-based), or none.
  GCountedPtr HeldPage(uint32_t index) const {
    return index >= 1 && index <= held_.size() ? held_[index - 1] : GCountedPtr();
  }
  void ForgetHeld() { held_.clear(); }
  // Gives up the open page (the held-page list keeps it).
  void ForgetOpenPage() { openPage_.Reset(); }
  // The page record being written, or none.
  GCommandCompositeOnDisk* OpenPageRecord() const;
  // A new, empty page record for a page the filter writes again, named as the held page `number` (the
  // counter before the XOR with the cookie), with a copy of `state` (the companion-file state of the page
  // it replaces); none when the file cannot be made.
  GCountedPtr MakePageRecord(uint32_t number, const GObject* state);
  // Saves the job's fonts beside the page record last opened; 0, or 2 when the save failed.
  int16_t SaveCompanionFonts();
  // Lets every held page go, forgets the output composite and the open page, and deactivates.
  virtual void DiscardHeldPages();
  bool HasOutput() const { return static_cast<bool>(output_); }
  // What will be released, or none.
  GCommand* OutputComposite() const;
  MJobOriginator* GetDevice() const { return device_; }
  // The job of the held document's device, or none.
  GJobController* GetJob() const;
  void EndHolding() { inDocument_ = 0; }
  uint32_t counter_ = 0;

 private:
  GCountedPtr Adopt(const GCountedPtr& composite);
  bool EnsureFolder();

  std::u16string temp_;
  std::u16string folder_;
  std::u16string separator_ = u"\\";
  std::u16string number_;
  std::u16string pagePath_;
  std::u16string companionPath_;
  std::vector<GCountedPtr> held_;
  GCountedPtr output_;
  GCountedPtr openPage_;
  MJobOriginator* device_ = nullptr;
  int32_t inDocument_ = 0;
  // The first half of the held document was released.
  int32_t firstHalfOut_ = 0;
  // The job keeps its folder; without a job the filter does, until its next document.
  std::weak_ptr<GSpoolFolder> jobFolder_;
  std::shared_ptr<GSpoolFolder> ownFolder_;
};
