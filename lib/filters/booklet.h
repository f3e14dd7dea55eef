#pragma once
// The booklet filter: prints a job as a booklet. It holds the whole job (every page in a record file of
// its own), pads it with blank pages to a multiple of four, puts the pages into booklet order and has a
// private n-up filter place them two to a sheet side, duplex on the long edge, on the booklet paper, so
// that the stack of sheets folded in the middle reads in page order. The first sheet's paper (source and
// media type) is carried over to both sides of the outer sheet.
//
// Everything goes downstream at once, at the document end or at the manual-duplex first-half command;
// pages that come after the first-half command pass unimposed, in order, and the document end after it
// passes as it is.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "filters/spool.h"

class GCommandCompositeOnDisk;
class GNupFilter;

class GBookletFilter : public GSpoolingFilter {
  DRV_PERSISTENT_CLASS(GBookletFilter, GPeripheral, classid::kBookletFilter)

 public:
  // The booklet choices: bound on the left edge, on the right edge.
  static constexpr int16_t kLeftEdge = 1;
  static constexpr int16_t kRightEdge = 2;
  // Sheet order 1: the innermost sheet first.
  static constexpr int16_t kInnermostFirst = 1;
  // The transform flags of a booklet document.
  static constexpr uint32_t kBookletFlags = 62;
  // The name of the private n-up filter.
  static constexpr const char* kNupName = "Booklet::NupFilter";

  GBookletFilter();
  // A copy holds no document and has no n-up of its own.
  GBookletFilter(const GBookletFilter& other);
  ~GBookletFilter() override;

  void Reset() override;
  GCountedPtr Process(const GCountedPtr& command) override;
  int SupportsPageScaling() override { return 1; }
  GPageScale GetPageScale(GPageScale& result, const GObject* page_settings, GState* page_state, int32_t page_number,
                          int32_t& mode) override;
  uint32_t GetTransformFlags() override { return transformFlags_; }

  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnPageStart(GPageStart* command) override;
  int16_t OnPageEnd(GPageEnd* command) override;
  int16_t OnJobAbort(GJobAbort* command) override;

  // The page numbers (1-based) of a booklet of `count` pages (a multiple of 4) in print order, each pair
  // one sheet side, left then right.
  static std::vector<uint32_t> BookletOrder(uint32_t count, int16_t choice, int16_t sheetOrder);

  // ---- for inspection ----
  int16_t GetBookletChoice() const { return choice_; }
  int16_t GetSheetOrder() const { return sheetOrder_; }
  bool HasInnerNup() const { return static_cast<bool>(nup_); }

 protected:
  const char16_t* PageExtension() const override { return u".pg"; }
  const char16_t* FontExtension() const override { return u".fnt"; }
  // It never adopts a released job: it stands ahead of the filters that hold pages.
  bool AdoptsNow() const override { return false; }
  bool SpoolsIntoPage(const GCommand& command) const override;
  bool ReleasesAtFirstHalf() const override { return true; }
  int16_t ReleaseFirstHalf(GCommand* command) override;
  void DiscardHeldPages() override;

 private:
  // Pads, orders and imposes the held pages and queues them with the command; 0 or the n-up's error.
  int16_t Release(GCommand* command);
  // The sheet paper for the booklet: the booklet media turned to the orientation, with the media type of
  // the job's media.
  static GObject* SheetPaper(const GObject& booklet, const GObject& media, int32_t orientation);
  // Gives the outer sheet the paper of the first pages (step 0, 1 or 2); answers whether the sides differ.
  bool MatchSheetSides(int step, uint32_t a, uint32_t b);
  // Runs the released job through the private n-up; each of the `pages` page records is written again,
  // placed, into a record of its own. 0, the n-up's error or a spool failure.
  int16_t Impose(GCommand& output, uint32_t pages);
  // Adds the command to the record, a command list element by element.
  static void AddFlat(GCommandCompositeOnDisk& record, GObject* command, int depth = 0);
  static constexpr int kMaxListDepth = 16;
  static constexpr int16_t kSpoolFailure = 2;
  GNupFilter& InnerNup();

  int16_t choice_ = 0;
  int16_t sheetOrder_ = 0;
  uint32_t transformFlags_ = 0;
  int32_t firstHalf_ = 0;
  GCountedPtr firstPageState_;
  GCountedPtr documentState_;
  GCountedPtr nup_;
  GJobController* job_ = nullptr;
  int16_t firstSideSource_ = 0;
  int16_t secondSideSource_ = 0;
  std::string firstSideType_;
  std::string secondSideType_;
};
