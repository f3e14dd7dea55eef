#pragma once
// GFontImp: the shared, persistent description of one font as the job uses it (metrics, the request,
// the native font of the platform, a process-wide font id and a generation, the glyphs already sent and
// two values a back-end may keep), and GGlyphSource, through which an implementation maps character
// codes to glyphs. Handles (GFont) share one implementation and count their uses in it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/object.h"
#include "fonts/bitset.h"
#include "fonts/fontclasses.h"
#include "fonts/fontmetr.h"
#include "fonts/ttftfile.h"

class GTextString;

// The next process-wide font id; the counter then grows by one (the job's font database keeps it,
// ftdtabse.h).
uint32_t NextFontId();

// Maps character codes of a native font to glyphs. The platform supplies it (GOSFactory::CreateFontMetrics).
class GGlyphSource : public GObject {
  DRV_ABSTRACT_CLASS(GGlyphSource, GObject, classid::kGlyphSource)

 public:
  static constexpr uint32_t kVersion = 1;

  GGlyphSource() = default;
  GGlyphSource(const GGlyphSource& other) : GObject(other) {}

  // True when every code from first to last was mapped; glyphs holds one entry per code.
  virtual bool MapCodeRange(GNativeFont font, uint16_t first, uint16_t last, std::span<uint16_t> glyphs) = 0;
  // True when the font has the code.
  virtual bool MapCode(GNativeFont font, uint16_t code, uint16_t& glyph) = 0;
  virtual bool GetUnderlineMetrics(GNativeFont font, int16_t cellHeight, int16_t& position, int16_t& thickness) = 0;
  virtual bool GetStrikeoutMetrics(GNativeFont font, int16_t cellHeight, int16_t& position, int16_t& thickness) = 0;

  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;
};

// What a back-end keeps on a font.
class GFontDeviceData {
 public:
  virtual ~GFontDeviceData() = default;
};

class GFontImp : public GObject {
  DRV_ABSTRACT_CLASS(GFontImp, GObject, classid::kFontImp)

 public:
  static constexpr uint32_t kVersion = 1;
  // A generation of -1 no longer advances.
  static constexpr int32_t kFrozenGeneration = -1;
  enum Kind : int16_t { kBitmapKind = 1, kTrueTypeKind = 3 };

  // Empty, for restoring.
  GFontImp();
  // Takes the three values, makes the glyph source through the OS services and takes the next font id.
  GFontImp(GNativeFont font, const GFontMetrics& metrics, const GFontRequest& request);
  // A copy carries the object part only and starts as the default constructor leaves it.
  GFontImp(const GFontImp& other);
  GFontImp& operator=(const GFontImp&) = delete;
  // Deletes the device data; the glyph source goes with its last holder.
  ~GFontImp() override;

  // ---- the virtual interface ------------------------------------------------------------------------
  virtual int16_t GetKind() const = 0;
  virtual bool IsFontDataValid() = 0;
  virtual const GFontMetrics& GetMetrics() const { return metrics_; }
  virtual const GFontRequest& GetRequest() const { return request_; }
  virtual GNativeFont GetNativeFont() const { return native_.load(); }
  virtual int16_t GetHorizontalResolution() const { return metrics_.horizontalResolution; }
  virtual int16_t GetResolution() const { return metrics_.verticalResolution; }
  virtual int16_t GetAscender() const { return metrics_.ascender; }
  virtual int16_t GetInternalLeading() const { return metrics_.internalLeading; }
  virtual int16_t GetExternalLeading() const { return metrics_.externalLeading; }
  virtual bool IsItalic() const { return metrics_.italic; }
  virtual bool IsUnderline() const { return metrics_.underline; }
  virtual bool IsStrikeout() const { return metrics_.strikeout; }
  virtual int16_t GetWeight() const { return metrics_.weight; }
  virtual int32_t GetSymbolSet() const { return metrics_.symbolSet; }
  virtual float GetXScale() const { return metrics_.xScale; }
  virtual float GetYScale() const { return metrics_.yScale; }
  virtual int16_t GetEmHeight() const { return metrics_.emHeight; }
  virtual bool IsFixedPitch() const { return metrics_.fixedPitch; }
  virtual int32_t GetFamily() const { return metrics_.family; }
  virtual int16_t GetAverageWidth() const { return metrics_.averageWidth; }
  virtual int16_t GetMaximumWidth() const { return metrics_.maximumWidth; }
  virtual uint16_t GetFirstCode() const { return metrics_.firstChar; }
  virtual uint16_t GetLastCode() const { return metrics_.lastChar; }
  virtual uint16_t GetDefaultCode() const { return metrics_.defaultChar; }
  virtual uint16_t GetBreakCode() const { return metrics_.breakChar; }
  virtual const std::string& GetTypefaceName() const { return metrics_.typefaceName; }
  virtual bool IsVerticalFont() const { return metrics_.verticalFont; }
  virtual void GetEscapementAngle(GAngle& angle) const { angle = request_.escapementAngle; }
  virtual void GetCharAngle(GAngle& angle) const { angle = request_.charAngle; }
  virtual void GetOrientationAngle(GAngle& angle) const { angle = request_.orientationAngle; }
  virtual bool GetRequestedItalic() const { return request_.requestedItalic; }
  virtual bool GetRequestedUnderline() const { return request_.requestedUnderline; }
  virtual bool GetRequestedStrikeout() const { return request_.requestedStrikeout; }
  virtual int16_t GetRequestedWeight() const { return request_.requestedWeight; }
  virtual uint32_t GetFontFlags() const { return request_.fontFlags; }
  // Sets the save mark; a TrueType implementation also registers its reader for the owner.
  virtual void MarkForSave(int32_t owner);
  // Nothing here; subclasses take over what the other has and this one lacks.
  virtual void MergeFrom(GFontImp& other);
  // Advances the generation (unless frozen) and answers it.
  virtual int32_t NextSerial();
  // One glyph per code of the run; a code that the font lacks gets the default character's glyph.
  // False when neither a code nor the default character can be mapped.
  virtual bool MapTextToGlyphs(const GTextString& text, std::vector<uint16_t>& glyphs);
  // One glyph per code from first to last (see the source for the rule outside the font's range).
  virtual bool MapRangeToGlyphs(uint16_t first, uint16_t last, std::vector<uint16_t>& glyphs);
  // Through the glyph source with the native font and the cell height.
  virtual bool GetUnderlineMetrics(int16_t& position, int16_t& thickness);
  virtual bool GetStrikeoutMetrics(int16_t& position, int16_t& thickness);
  virtual bool IsUsable() { return true; }
  virtual bool PrepareGlyphForCode(uint16_t code, int32_t symbolSet) = 0;
  virtual bool PrepareAllGlyphs(uint32_t flags, int32_t value) = 0;
  virtual bool PrepareTextGlyphs(const GTextString& text, uint32_t flags) = 0;
  virtual uint16_t GetDownloadNumber() const { return downloadNumber_; }
  virtual void SetDownloadNumber(uint16_t number) { downloadNumber_ = number; }
  virtual int32_t GetDeviceValue() const { return deviceValue_; }
  virtual void SetDeviceValue(int32_t value) { deviceValue_ = value; }

  // ---- the rest ----------------------------------------------------------------------------------------
  // The engine's thread that ends a realisation clears the handle while job threads use the font, so
  // the handle is read and written whole; a call that maps codes reads it once.
  void SetNativeFont(GNativeFont font) { native_.store(font); }
  // Adds every code of the run to the sent glyphs; answers the number of codes.
  uint32_t MarkGlyphsSent(const GTextString& text);
  bool IsGlyphSent(uint16_t code) const { return sent_.Test(code) != 0; }
  // Prepares every sent code in ascending order; when the last one succeeded, IsUsable, else false
  // (also with nothing sent).
  bool PrepareSentGlyphs();
  uint16_t GetUnitsPerEm() const { return metrics_.unitsPerEm; }
  void SetUnitsPerEm(uint16_t units) { metrics_.unitsPerEm = units; }

  bool IsMarkedForSave() const { return saveMark_; }
  void ClearSaveMark() { saveMark_ = false; }
  int32_t GetGeneration() const { return generation_; }
  void SetGeneration(int32_t generation) { generation_ = generation; }
  uint32_t GetFontId() const { return fontId_; }
  GGlyphSource* GetGlyphSource() const { return static_cast<GGlyphSource*>(glyphSource_.Get()); }

  // Uses by handles and font-database entries.
  int16_t GetUseCount() const { return static_cast<int16_t>(uses_.load()); }
  void AddUse() { uses_.fetch_add(1); }
  // Answers the uses left.
  int16_t DropUse() { return static_cast<int16_t>(uses_.fetch_sub(1) - 1); }

  GFontDeviceData* GetDeviceData() const { return deviceData_.get(); }
  // Keeps the object; a different object that it replaces is deleted, the same one again changes nothing.
  void SetDeviceData(GFontDeviceData* data);
  std::unique_ptr<GFontDeviceData> DetachDeviceData() { return std::move(deviceData_); }

  // The metrics and request fields compared, the typeface name, the vertical flag, the units per em, the
  // escapement and character angles, the requested weight, italic, underline and strikeout, request
  // values A and B, and glyph sources that are the same or equal. Font flags and the orientation angle
  // do not take part.
  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  void Restore(GValueInStream& s) override;

 protected:
  GFontMetrics& MutableMetrics() { return metrics_; }
  GFontRequest& MutableRequest() { return request_; }

 private:
  // The default character's glyph, mapped once.
  bool DefaultGlyph(GNativeFont font, bool& mapped, uint16_t& glyph);

  bool saveMark_ = false;
  std::atomic<GNativeFont> native_{nullptr};
  int32_t generation_ = 0;
  uint32_t fontId_ = 0;
  std::atomic<int32_t> uses_{0};
  GFontMetrics metrics_;
  GFontRequest request_;
  GCountedPtr glyphSource_;
  std::unique_ptr<GFontDeviceData> deviceData_;
  GSparseBitSet sent_;
  uint16_t downloadNumber_ = 0;
  int32_t deviceValue_ = 0;
};
