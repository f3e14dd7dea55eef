#pragma once
// The output-language device: the chain node at the end of the chain that turns the commands of a job
// into a page-description language. Every back-end derives from GPDLDevice, which opens the job's output
// channel at document start, keeps the printer-memory budget for downloaded fonts, the downloaded-font
// list and code remapper that the back-end makes, the printer-resident font list, and the path nesting
// that tells a shape hook whether it paints or only adds to a path being built.
//
// A channel the device makes itself is closed and deleted by the back-end at document end or abort; a
// channel the document start already carries belongs to whoever made it and is never opened, closed or
// deleted here.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "graphics/geom.h"
#include "graphics/paint.h"
#include "pclxl/dlfont.h"
#include "printer/periphcomp.h"
#include "printer/printer.h"

class GDeviceFontDescription;
class GDocumentStart;
class GDriverContext;
class GFont;
class GFontCodeRemapper;
class GMedia;
struct GFontMetrics;
class GRasterGraphic;
class GRasterPaint;
class GTransformAttribute;
class MJobOriginator;

// The printer memory that downloaded fonts may use. Sizes in bytes; all comparisons unsigned.
class GMemoryBudget {
 public:
  static constexpr uint32_t kDefaultLimit = 0x100000;

  GMemoryBudget() = default;
  explicit GMemoryBudget(uint32_t limit) : limit_(limit) {}
  bool operator==(const GMemoryBudget&) const = default;

  // Gives n bytes back; answers what remains (the limit when more was given back than used).
  uint32_t Release(uint32_t n);
  // Charges n bytes; answers what remains. A request larger than what remains is refused with 0 and
  // leaves the budget exhausted.
  uint32_t Take(uint32_t n);
  // A new limit and nothing used; answers the limit.
  uint32_t Reset(uint32_t limit);
  // Nothing used; answers the limit.
  uint32_t ResetUsage();
  // Limit less use, 0 when more is used than the limit.
  uint32_t GetRemaining() const;
  uint32_t GetLimit() const { return limit_; }
  uint32_t GetUsed() const { return used_; }
  // The budget itself never looks at the flag; its users do.
  void SetEnabled(int16_t enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_ != 0; }

 private:
  uint32_t used_ = 0;
  uint32_t limit_ = kDefaultLimit;
  int16_t enabled_ = 1;
};

// What the device needs of the job that issued a document (the document start's originator): its
// driver context, an output channel for the port, and the mapping of the job's dither matrices.
GDriverContext* GetJobDriverContext(MJobOriginator* originator);
GOutputStream* CreateJobChannel(MJobOriginator* originator, const std::u16string& port_name);
int MapJobSettingThroughTable(MJobOriginator* originator, GObject* configuration);

class GPDLDevice : public GPeripheralComposite, public MPaintDevice {
  DRV_ABSTRACT_CLASS(GPDLDevice, GPeripheralComposite, classid::kPdlDevice)

 public:
  static constexpr uint32_t kVersion = 1;
  // Bytes per unit of the printer-memory setting.
  static constexpr uint32_t kMemoryUnit = 10485;
  // The resolution at which every back-end prints a hatch or a scaled pattern's cells: a cell grows by
  // the job's resolution over it, so hatches look alike in every page language.
  static constexpr int32_t kPatternResolution = 150;

  GPDLDevice();
  GPDLDevice(std::string name, GState* default_state, GObject* configuration, const int32_t& id);
  // Copies the started, in-scan, path-depth and clip flags; no font list, remapper or driver context.
  GPDLDevice(const GPDLDevice& other);
  GPDLDevice& operator=(const GPDLDevice&) = delete;
  ~GPDLDevice() override;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  // Version 1 also drops the font list and remapper (the back-end makes new ones); another version
  // leaves the fields as they were.
  void Restore(GValueInStream& s) override;
  bool Equals(const GObject* other) const override;

  // ---- operations the device adds to the chain node ---------------------------------------------------
  virtual uint32_t ReleasePrinterMemory(uint32_t bytes) { return budget_.Release(bytes); }
  virtual uint32_t ReservePrinterMemory(uint32_t bytes) { return budget_.Take(bytes); }
  virtual void RemoveFont(const std::string& font_name) = 0;
  // Evicts downloaded fonts, least recently used first, until the budget has `need` bytes left or no
  // font holds memory any more.
  void MakeRoomForFonts(uint32_t need);
  int16_t VisitRasterPaintAsPen(GRasterPaint* paint) override = 0;
  int16_t VisitColorPaintAsPen(GColorPaint* paint) override = 0;
  int16_t VisitRasterPaintAsBrush(GRasterPaint* paint) override = 0;
  int16_t VisitColorPaintAsBrush(GColorPaint* paint) override = 0;
  virtual uint8_t QueryFontDownload(GFont* font);
  // Writes 0 to the value and answers 1.
  virtual uint8_t QueryFontFormat(const GFontMetrics* metrics, int32_t mode, int32_t option, int32_t* value,
                                  int32_t italic, int32_t weight, const GDeviceFontDescription** description);
  // The character coverage of a resident font that QueryFontFormat matched, as 16-bit words (its size in
  // words, then the fields of a format-4 character map from the doubled segment count on); the words
  // stay the device's. None here: the back-ends know no coverage of their resident fonts.
  virtual std::span<const uint16_t> GetFontCoverage(const GDeviceFontDescription*) { return {}; }
  // ROP3 of a binary raster mix (1 to 16; taken modulo 16).
  virtual uint8_t MixModeToRop3(int32_t mix);
  // Whether the printer applies the three-operand raster operation itself to a drawing sent as vectors
  // (`sourceBits`: the bits per pixel of a raster graphic's source, 0 for a shape, path or text). Every
  // operation here; a language that cannot read the page answers no for those that read it, and the
  // drawing must come as the picture of its area.
  virtual bool AppliesRop(uint8_t /*rop3*/, int /*sourceBits*/) const { return true; }
  // Whether AppliesRop answers yes to every operation.
  virtual bool AppliesEveryRop() const { return true; }
  virtual int AcceptPassThrough(std::string_view text);

  // Sets up the job: the output channel and the memory budget. 0, 601 without a usable channel, or the
  // result of opening a channel the device made.
  int16_t OnDocumentStart(GDocumentStart* command) override;
  // The node's states merged with each configured child's; every child then works on copies of the
  // merged states.
  void OnConfigurationChanged(GPeripheral* source) override;
  // A command list comes back here element by element. The device plays a command before its children
  // see it, except a document or page end, which the children see first; an error command the device
  // plays is what the submit answers.
  GCountedPtr Submit(const GCountedPtr& command) override;
  // A text composite played whole: each child in order, its bundle merged and flushed as a submit would,
  // then played on the device; the first failing child's code ends it.
  int16_t DrawTextGraphic(GTextGraphic* graphic) override;

 protected:
  // The part of the page a raster graphic may show: the printable size of `media` (a 32767-dot square
  // without one) divided by the graphic state's scale (not divided for a pre-scaled graphic, whose
  // rectangles are in the page's device units), cut to the bounds of its clip unless the clip is
  // exterior; false when nothing of the page is left.
  bool RasterVisibleArea(const GMedia* media, const GRasterGraphic& graphic, GShortRect& visible);
  // The graphic state's page transform; none without one.
  GTransformAttribute* GetPageTransform();
  // The page transform whose scale a raster graphic must be drawn without: the graphic state's transform
  // when the graphic is pre-scaled (its rectangles already at the page's final scale, counted from the
  // transform's offset) and the transform's scale is not (1, 1); none otherwise.
  GTransformAttribute* PreScaledPageTransform(const GRasterGraphic& graphic);
  // Writes to the job's output channel while `enabled` is not 0. A failed write stops the job's output
  // (`enabled` becomes 0) and keeps the channel's result in `error`; `language` names the back-end in
  // the trace.
  void WriteToJobChannel(const uint8_t* bytes, uint32_t count, int32_t& enabled, int16_t& error,
                         const char* language);

 public:
  // ---- state ---------------------------------------------------------------------------------------------
  bool IsBuildingPath() const { return path_depth_ > 0; }
  bool IsDefiningClipPath() const { return defining_clip_ != 0; }
  void SetDefiningClipPath(int32_t flag) { defining_clip_ = flag; }
  bool IsDocumentStarted() const { return started_ != 0; }
  bool IsInScan() const { return in_scan_ != 0; }
  // Attribute 414 of the configuration, else that of the printer settings of the job's driver context
  // (from the document start on), else an empty list made for the device; kept for later calls.
  GObject* GetDeviceFontList();
  GMemoryBudget& GetMemoryBudget() { return budget_; }
  const GMemoryBudget& GetMemoryBudget() const { return budget_; }
  GDownloadedFontList* GetDownloadedFonts() const { return fonts_.get(); }
  GFontCodeRemapper* GetCodeRemapper() const { return remapper_.get(); }
  // The driver context of the job, taken from the document start; none outside a job.
  GDriverContext* GetDriverContext() const { return context_; }
  MJobOriginator* GetOriginator() const { return originator_; }

 protected:
  // At a page start: the graphic state of the defaults becomes the current one (and the node's
  // configuration is shared again).
  void RestoreDefaultGraphicState();
  void SetDownloadedFonts(std::unique_ptr<GDownloadedFontList> fonts) { fonts_ = std::move(fonts); }
  void SetCodeRemapper(std::unique_ptr<GFontCodeRemapper> remapper);
  // Closes (when asked) and deletes a channel the device made, and makes the document start that the
  // channel was handed to forget it. Answers the close's result (0 when nothing was closed).
  int16_t ReleaseOwnChannel(bool close);

  int32_t started_ = 0;
  int32_t in_scan_ = 0;
  int32_t font_name_counter_ = 0;
  int32_t use_clock_ = 0;
  int16_t path_depth_ = 0;
  int32_t defining_clip_ = 0;

 private:
  std::unique_ptr<GDownloadedFontList> fonts_;
  std::unique_ptr<GFontCodeRemapper> remapper_;
  GDriverContext* context_ = nullptr;
  MJobOriginator* originator_ = nullptr;
  GCountedPtr device_fonts_;
  GMemoryBudget budget_;
  // The document start that a channel made by the device was handed to.
  GCountedPtr channel_holder_;
};
