#pragma once
// The n-up filter: prints several pages of a job on one sheet, in one of four page orders, optionally
// framed by a thin border. It holds nothing back: the page start and page end of every page but the first
// and last of a sheet become placeholders, every page gets a transform that scales, turns and moves it
// into its cell, drawings clipped to the page are clipped to it, and each page end draws its cell's
// border. All geometry is in device dots of the job's resolution.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/geom.h"
#include "graphics/transform.h"
#include "printer/peripheral.h"
#include "runtime/media.h"

class GCommand;
class GJobController;

// A rectangle with a rotation: a cell of the sheet (rotation 0), or a page with its paper's printable
// origin, its paper size and its orientation relative to the document.
class GPagePlacement {
 public:
  GPagePlacement() = default;
  // The rotation is brought into 0 to 359 degrees.
  GPagePlacement(GShortPoint origin, GShortSize extent, int32_t rotation);
  GPagePlacement(const GPagePlacement&) = default;
  GPagePlacement& operator=(const GPagePlacement&) = default;
  virtual ~GPagePlacement() = default;

  // Equal rotation, origin and extent.
  virtual bool Equals(const GPagePlacement& other) const;
  bool operator==(const GPagePlacement& other) const { return Equals(other); }

  GShortPoint GetOrigin() const { return origin_; }
  GShortSize GetExtent() const { return extent_; }
  int32_t GetRotation() const { return rotation_; }

 private:
  GShortPoint origin_;
  GShortSize extent_;
  int32_t rotation_ = 0;
};

class GNupFilter : public GPeripheral {
  DRV_PERSISTENT_CLASS(GNupFilter, GPeripheral, classid::kNupFilter)

 public:
  static constexpr uint32_t kVersion = 3;
  // The page orders of the settings.
  enum Order : int16_t { kRightThenDown = 0, kDownThenRight = 1, kLeftThenDown = 2, kDownThenLeft = 3 };
  // The flags it answers while it places pages.
  static constexpr uint32_t kFlagsWorking = 42;
  static constexpr int16_t kDefaultMargin = 120;
  static constexpr int32_t kDefaultGap = 30;

  GNupFilter();
  GNupFilter(std::string name, GState* default_state, GObject* configuration, const int32_t& id, GJobController* job);
  GNupFilter(const GNupFilter&) = default;

  // Persisted (version 3): the chain-node part, the version, the four margins, the two gaps, pages per
  // sheet and page order, the document and page orientation, the borders flag, the page and sheet media.
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  void Reset() override;
  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  void FlushStateChanges(int32_t) override {}
  int SupportsPageScaling() override { return 1; }
  GPageScale GetPageScale(GPageScale& result, const GObject* page_settings, GState* page_state, int32_t page_number,
                          int32_t& mode) override;
  uint32_t GetTransformFlags() override { return configured_ != 0 && perSheet_ != 1 ? kFlagsWorking : 0u; }

  // Back to one page per sheet, unconfigured, with the default margins and gaps.
  virtual void ResetLayout();
  // Pages per sheet, page order and borders from the job's n-up settings (329); one page per sheet
  // without them or for a PostScript n-up job.
  virtual void ReadNupSettings(GObject* settings);
  // The sheet's paper, the document orientation and the margins from the job's media (259).
  virtual void ReadPaperSettings(GObject* settings);
  // Sets the filter up for the job: inactive for one page per sheet or a layout that leaves no room,
  // else the layout, the sheet orientation and the cells.
  virtual void Configure(GObject* settings);

  // The transform that puts the page, scaled uniformly to fit and centred, turned by its rotation, into
  // the cell.
  static GTransformAttribute PlaceInto(const GPagePlacement& cell, const GPagePlacement& page);

  void SetMargins(int16_t left, int16_t right, int16_t top, int16_t bottom);
  void SetLeftMargin(int16_t v) { left_ = v; }
  void SetRightMargin(int16_t v) { right_ = v; }
  void SetTopMargin(int16_t v) { top_ = v; }
  void SetBottomMargin(int16_t v) { bottom_ = v; }
  void SetVerticalGap(int32_t v) { vgap_ = v; }
  void SetHorizontalGap(int32_t v) { hgap_ = v; }

  // ---- for inspection ----
  bool IsConfigured() const { return configured_ != 0; }
  int16_t GetPagesPerSheet() const { return perSheet_; }
  int16_t GetPageOrder() const { return order_; }
  int16_t GetPageCounter() const { return counter_; }
  int16_t GetRows() const { return rows_; }
  int16_t GetColumns() const { return columns_; }
  int32_t GetSheetOrientation() const { return sheetOrientation_; }
  int32_t GetDocumentOrientation() const { return documentOrientation_; }
  int32_t GetPageOrientation() const { return pageOrientation_; }
  bool HasBorders() const { return borders_ != 0; }
  int32_t GetLayoutCandidate() const { return candidate_; }
  const GTransformAttribute& GetNupTransform() const { return transform_; }
  const GMedia& GetSheetMedia() const { return sheetMedia_; }
  const GMedia& GetPageMedia() const { return pageMedia_; }
  const std::vector<GPagePlacement>& GetCells() const { return cells_; }
  GShortSize GetMargins(GShortSize& trailing) const {
    trailing = GShortSize{right_, bottom_};
    return GShortSize{left_, top_};
  }

 private:
  // One page per sheet: inactive, 1235 set to the document orientation.
  void StayInactive(GObject* settings);
  // The margins from the sheet media.
  void TakeMargins();
  // Chooses the grid and the sheet orientation; false when no arrangement fits the sheet.
  bool ChooseLayout();
  // Fills the cells in page order; false when a cell has no room.
  bool BuildCells();
  // Duplex 1 becomes 2 and any other non-zero value 1: the binding edge follows the turned sheet.
  static void FlipDuplex(GObject* state);
  void TurnMedia(GMedia& media, int32_t orientation);
  // The placement of a page on its paper, relative to the document orientation.
  GPagePlacement PagePlacement(const GMedia& media) const;
  GCountedPtr OnPageStartCommand(const GCountedPtr& command);
  GCountedPtr OnPageEndCommand(const GCountedPtr& command);
  // Rewrites the transform and a page clip of the command's state.
  void RewriteState(GCommand* command);
  // The command that resets the graphic state after a page and draws the border of the cell.
  GCountedPtr MakeBorderCommand(size_t cell) const;

  int32_t configured_ = 0;
  int16_t left_ = kDefaultMargin, right_ = kDefaultMargin, top_ = kDefaultMargin, bottom_ = kDefaultMargin;
  int32_t vgap_ = kDefaultGap;
  int32_t hgap_ = kDefaultGap;
  int16_t perSheet_ = 2;
  int16_t order_ = kRightThenDown;
  int16_t counter_ = 0;
  int16_t rows_ = 0, columns_ = 0;
  int32_t sheetOrientation_ = 0;
  GTransformAttribute transform_;
  int32_t documentOrientation_ = 0;
  int32_t pageOrientation_ = 0;
  int32_t borders_ = 0;
  GMedia pageMedia_;
  GMedia sheetMedia_;
  GMedia outputMedia_;
  std::vector<GPagePlacement> cells_;
  GJobController* job_ = nullptr;
  int32_t candidate_ = -1;
  // The current page's cell placement without what the filters before this one did to the page, and the
  // printable origin of the paper their transforms were made for: a transform that a later command brings
  // for the page (the page scale's own) is placed on the sheet from them.
  GTransformAttribute cellPlacement_;
  GShortPoint paperOrigin_;
  int32_t placing_ = 0;
};
