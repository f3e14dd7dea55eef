#pragma once
// The manual duplex filter: prints a duplex job on a printer that cannot turn the sheets itself (or on
// paper its duplex unit cannot take) in two passes. It holds the whole document; the first-half command
// releases one half of the pages (odd or even, as the output bin takes them), and the document end the
// other half, after the user has put the printed stack back. Both halves go the same way through the
// sheets: the user turns the stack out of the face-down bin over into Tray 1, which has the sheet printed
// first on top, and Tray 1 feeds from the top, so each back meets the sheet of its front. It gives the
// pages of each half their paper sources, turns the first half's pages where the sheets need it, and makes
// the copies of the document itself (each half released once per copy).
//
// A document end that comes without a first-half command runs the first half itself (with a first-half
// command of its own) before the second, so the job is always whole. A document whose backs are all blank
// (jobsides::BacksHoldPages: one page, a cover beside pages that fit one side) has no second half: it
// prints its fronts once, without a break.
#include <cstdint>
#include <string>
#include <vector>

#include "filters/spool.h"

class GManualDuplexFilter : public GSpoolingFilter {
  DRV_PERSISTENT_CLASS(GManualDuplexFilter, GPeripheral, classid::kManualDuplexFilter)

 public:
  // The order codes of a half: odd pages forwards, odd pages backwards, even pages forwards, even pages
  // backwards.
  enum Order : int32_t { kOddForward = 0, kOddBackward = 1, kEvenForward = 2, kEvenBackward = 3 };
  // The paper source of the tray the printer chooses, and of the manual-feed tray.
  static constexpr int16_t kAutomaticTray = 19;
  static constexpr int16_t kManualFeedTray = 6;
  static constexpr int16_t kFirstHalfManualSource = 18;
  // Manual duplex modes: 1 the model's own, 3 as the Configure page allows manual duplex (it stacks the
  // halves as mode 1 does: every model has the same paper path).
  static constexpr int32_t kModelMode = 1;
  static constexpr int32_t kConfiguredMode = 3;

  GManualDuplexFilter() = default;
  explicit GManualDuplexFilter(int16_t reinsertionTray) : reinsertionTray_(reinsertionTray) {}
  // A copy holds no document; it keeps the reinsertion tray.
  GManualDuplexFilter(const GManualDuplexFilter& other)
      : GSpoolingFilter(other), reinsertionTray_(other.reinsertionTray_) {}

  // Persisted: the chain-node part, the class version 1, the reinsertion tray (16-bit); a restore that
  // meets another version keeps the tray.
  uint32_t StoreSize() const override { return GSpoolingFilter::StoreSize() + 2; }
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnPageStart(GPageStart* command) override;
  int16_t OnPageEnd(GPageEnd* command) override;
  int16_t OnJobAbort(GJobAbort* command) override;

  // The pages (1-based) and their positions of an order code over `count` held pages.
  struct Release {
    uint32_t page;
    uint32_t position;
  };
  static std::vector<Release> HalfOrder(int32_t order, uint32_t count);

  // ---- for inspection ----
  int16_t GetReinsertionTray() const { return reinsertionTray_; }
  int32_t GetFirstHalfOrder() const { return firstOrder_; }
  int32_t GetSecondHalfOrder() const { return secondOrder_; }
  int32_t GetManualDuplexMode() const { return manualMode_; }
  uint32_t GetHalfTotal() const { return halfTotal_; }
  uint16_t GetCopies() const { return copies_; }

 protected:
  const char16_t* PageExtension() const override { return u".dpg"; }
  const char16_t* FontExtension() const override { return u".dft"; }
  // A document without a second half is held whole until its end, the first-half command swallowed.
  bool ReleasesAtFirstHalf() const override { return firstHalfDone_ || SecondHalfDue(); }
  int16_t ReleaseFirstHalf(GCommand* command) override;
  void HoldAdoptedPage(const GCountedPtr& page, bool whole) override;
  void AdoptedPageStarts(GObject* child) override;
  void DiscardHeldPages() override;

 private:
  // Whether manual duplex prints the document; may turn the job's automatic duplex off.
  bool Decide(GObject* settings, GJobController* job);
  // Trays and turning of the page about to be held (the pages held before it: the page counter).
  void PreparePage(GCommand* pageStart);
  // The order codes of the halves from the output bin.
  void SelectHalfOrders();
  GObject* PrinterSettings() const;
  GObject* PaperHandlingDevices() const;
  // The capacity of the installed tray of that id, as the first-tray capacity (-1 when none has it).
  void ReadTrayCapacity(int16_t tray);
  int32_t OutputBinKind(int16_t bin);
  bool HasManualFeedTray();
  // Whether the held document has a second half: backs that hold pages (asked of the document's settings
  // and the job's page count), on more than one held side.
  bool SecondHalfDue() const;
  // The first-half step: a blank page to even the count, then the first half of the held pages once per
  // copy and, where a second half follows, the command.
  void RunFirstHalf(GCommand* command);
  // Adds the held pages of the order code to the output, each with its paper source adjusted.
  void ReplayHalf(int32_t order);
  void AdjustHalfPageSource(const GCountedPtr& page, int32_t order, uint32_t position);
  // Gives a held page's start the last sheet's paper.
  void RetargetSpecialPage(const GCountedPtr& page);
  void ForgetDocument();

  int16_t reinsertionTray_ = 0;
  int16_t secondPageTray_ = 0;
  int16_t firstPageTray_ = 0;
  int16_t currentSource_ = 0;
  int16_t savedSource_ = 0;
  int16_t duplexMode_ = 0;
  int32_t manualMode_ = 0;
  int16_t outputBin_ = 0;
  int32_t firstOrder_ = 0;
  int32_t secondOrder_ = 0;
  int32_t firstTrayCapacity_ = -1;
  uint32_t halfTotal_ = 0;
  int32_t secondPhase_ = 0;
  int32_t specialPaper_ = 0;
  std::string lastPageMediaType_;
  int16_t lastPageTray_ = 0;
  std::string documentMediaType_;
  uint16_t copies_ = 1;
  GCountedPtr keptPageState_;
  // A copy of the document start's settings, for the question of the second half.
  GCountedPtr documentSettings_;
  bool firstHalfDone_ = false;
  bool secondHalf_ = false;
};
