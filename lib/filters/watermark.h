#pragma once
// The watermark filter: collects the job's watermark definition at each document start, turns its shade
// into a tint of its colour and asks the job controller for the watermark's font and drawing, which it
// appends to the end of every page or of the first page only. A controller that makes no font gets no
// drawing appended: the filter then reads and prepares everything and changes no page.
//
// The same unit makes the 16 x 16 two-colour halftone pattern of a colour, with which overlay brushes
// paint.
#include <cstdint>

#include "core/object.h"
#include "graphics/bitmap.h"
#include "graphics/color.h"
#include "printer/peripheral.h"
#include "printer/wmdesc.h"

class GJobController;
class GMedia;

// A 16 x 16 bitmap of 1 bit per pixel (rows of 2 bytes, most significant bit first) that owns its pixels:
// the colour's darkness, 255 minus its smallest channel, thresholded against a fixed dither matrix. Index
// 0 of its palette is the colour reduced to full channels (255 where the colour's channel is 255, else 0),
// index 1 white.
GBitmap MakeHalftonePatternBitmap(const GRGBColor& color);

class GWatermarkFilter : public GPeripheral {
  DRV_PERSISTENT_CLASS_NAMED(GWatermarkFilter, GPeripheral, classid::kWatermarkFilter, "WGWatermarkFilter")

 public:
  enum PagesMode : int32_t { kNoPages = 0, kFirstPageOnly = 1, kAllPages = 2 };
  // The level of the lightest shade.
  static constexpr int kLightestLevel = 232;

  GWatermarkFilter() = default;
  // A copy holds no job.
  GWatermarkFilter(const GWatermarkFilter& other) : GPeripheral(other) {}
  ~GWatermarkFilter() override;

  // Persisted: the chain-node part, then the class version 1; a restore holds no job.
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  GCountedPtr Process(const GCountedPtr& command) override;
  void MergeStateAttribute(GState*) override {}
  void FlushStateChanges(int32_t) override {}
  uint32_t GetTransformFlags() override { return 0; }
  int16_t OnDocumentStart(GDocumentStart* command) override;
  int16_t OnDocumentEnd(GDocumentEnd* command) override;
  int16_t OnManualDuplexFirstHalf(GManualDuplexFirstHalf*) override { return 0; }
  int16_t OnJobAbort(GJobAbort* command) override;

  // The tint of the colour at the shade (0 darkest to 255 lightest; 255 is taken as the lightest colour
  // level 232): a channel of the colour that is not 0 becomes 255 and a channel that is 0 becomes the
  // level, except that a colour with no channel or every channel set becomes the level's grey, and so does
  // every colour when the job prints text as black.
  virtual void ChooseTint(int shade, uint8_t& red, uint8_t& green, uint8_t& blue);
  // Pages mode and enabled flag from the definition (none: no pages), then the description.
  virtual void ReadWatermarkSettings(GObject* definition);
  // Asks the job controller for the page's watermark drawing.
  virtual void PrepareWatermarkGraphic();
  // Drops the drawing; gives the font back.
  virtual void ReleaseWatermarkGraphic();
  // Drops the drawing, gives the font back and forgets both media copies.
  virtual void EndWatermarkJob();
  // Fills the description from the definition; answers 1.
  virtual int LoadWatermark(GObject* definition);

  // ---- for inspection ----
  int32_t GetPagesMode() const { return pagesMode_; }
  int32_t IsEnabled() const { return enabled_; }
  uint32_t GetPageCounter() const { return pageCounter_; }
  uint32_t GetFont() const { return font_; }
  const GWatermarkDescription& GetDescription() const { return description_; }
  GMedia* GetCurrentMedia() const;
  GMedia* GetNextMedia() const;

 private:
  bool WatchesPage() const;

  GJobController* job_ = nullptr;
  uint32_t pageCounter_ = 0;
  int32_t pagesMode_ = kNoPages;
  int32_t enabled_ = 0;
  GCountedPtr graphic_;
  GCountedPtr currentMedia_;
  GCountedPtr nextMedia_;
  GWatermarkDescription description_;
  uint32_t font_ = 0;
  int32_t extent_ = 0;
};
