#pragma once
// GFont: the font as text commands and back-ends hold it, a small handle on a shared GFontImp that
// forwards every font question to it. GScaledFont: a transient wrapper that prints a handle's font at
// another size.
//
// A handle without an implementation (made for restoring, or restored without one) answers failure from
// every operation (0, false, empty metrics, no block) and releases nothing.
//
// A handle is stored as a reference into its owner's font database: the owner id (the owner's server
// cookie), the implementation's font id and generation. Storing marks the implementation for the
// database's next save and enters it there; restoring finds the owner through the driver server by its
// cookie and asks its database for the implementation. A handle without an owner or an implementation
// is stored with owner id 0, registers nothing, and comes back empty.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/object.h"
#include "fonts/fontclasses.h"
#include "fonts/fontimp.h"
#include "fonts/fontsrc.h"

class GJobController;
class GTextString;

class GFont : public GObject {
  DRV_ABSTRACT_CLASS(GFont, GObject, classid::kFont)

 public:
  static constexpr uint32_t kVersion = 1;

  // No implementation, no owner.
  GFont() = default;
  // The implementation gains one use.
  GFont(GFontImp* implementation, GJobController* owner);
  // Shares the implementation (one more use) and the owner.
  GFont(const GFont& other);
  GFont& operator=(const GFont&) = delete;
  // The implementation loses one use: it is deleted at 0; while uses remain, its native font is cleared
  // (the platform object that this handle brought is no longer valid).
  ~GFont() override;

  // ---- the virtual interface ------------------------------------------------------------------------
  virtual int16_t GetKind() = 0;
  virtual bool IsFontDataValid() = 0;
  virtual const GFontMetrics& GetMetrics() const;
  virtual const GFontRequest& GetRequest() const;
  virtual GNativeFont GetNativeFont() const;
  virtual int16_t GetHorizontalResolution() const;
  virtual int16_t GetResolution() const;
  virtual int16_t GetAscender() const;
  virtual int16_t GetInternalLeading() const;
  virtual int16_t GetExternalLeading() const;
  virtual bool IsItalic() const;
  virtual bool IsUnderline() const;
  virtual bool IsStrikeout() const;
  virtual int16_t GetWeight() const;
  virtual int32_t GetSymbolSet() const;
  virtual float GetXScale() const;
  virtual float GetYScale() const;
  virtual int16_t GetEmHeight() const;
  virtual bool IsFixedPitch() const;
  virtual int32_t GetFamily() const;
  virtual int16_t GetAverageWidth() const;
  virtual int16_t GetMaximumWidth() const;
  virtual uint16_t GetFirstCode() const;
  virtual uint16_t GetLastCode() const;
  virtual uint16_t GetDefaultCode() const;
  virtual uint16_t GetBreakCode() const;
  virtual const std::string& GetTypefaceName() const;
  virtual bool IsVerticalFont() const;
  virtual void GetEscapementAngle(GAngle& angle) const;
  virtual void GetOrientationAngle(GAngle& angle) const;
  virtual void GetCharAngle(GAngle& angle) const;
  virtual bool GetRequestedItalic() const;
  virtual bool GetRequestedUnderline() const;
  virtual bool GetRequestedStrikeout() const;
  virtual int16_t GetRequestedWeight() const;
  virtual uint32_t GetFontFlags() const;
  virtual bool MapTextToGlyphs(const GTextString& text, std::vector<uint16_t>& glyphs);
  virtual bool MapRangeToGlyphs(uint16_t first, uint16_t last, std::vector<uint16_t>& glyphs);
  virtual bool GetUnderlineMetrics(int16_t& position, int16_t& thickness);
  virtual bool GetStrikeoutMetrics(int16_t& position, int16_t& thickness);
  virtual uint16_t GetDownloadNumber() const;
  virtual void SetDownloadNumber(uint16_t number);
  virtual int32_t GetDeviceValue() const;
  virtual void SetDeviceValue(int32_t value);

  // ---- the rest ----------------------------------------------------------------------------------------
  GFontImp* GetImplementation() const { return implementation_; }
  GJobController* GetOwner() const { return owner_; }
  // Answers the previous owner.
  GJobController* SetOwner(GJobController* owner);
  void SetNativeFont(GNativeFont font);
  GFontDeviceData* GetDeviceData() const;
  // The implementation keeps the object (a different one that it replaces is deleted). Without an
  // implementation the object is deleted.
  void SetDeviceData(GFontDeviceData* data);
  std::unique_ptr<GFontDeviceData> DetachDeviceData();
  uint32_t MarkGlyphsSent(const GTextString& text);
  bool PrepareSentGlyphs();
  // True when a printer-resident font replaces this one (flag bit 1); false when the implementation is
  // not usable; else the implementation's preparation.
  bool EnsureGlyphs(const GTextString& text, uint32_t flags);
  bool EnsureAllGlyphs(uint32_t flags, int32_t value);
  uint16_t GetUnitsPerEm() const;
  void SetUnitsPerEm(uint16_t units);

  // Equal object parts and the same implementation, or implementations that compare equal.
  bool Equals(const GObject* other) const override;
  uint32_t StoreSize() const override;
  void Store(GValueOutStream& s) const override;
  // Another version stops after the version and leaves the handle as it was.
  void Restore(GValueInStream& s) override;

 private:
  // The owner id that a store writes: 0 without an owner or an implementation.
  uint32_t StoredOwnerId() const;

  GFontImp* implementation_ = nullptr;
  GJobController* owner_ = nullptr;
};

class GScaledFont {
 public:
  // A scale of +0.0 or -0.0 is taken as 1.0. Sizes scale by the magnitudes of the factors (a mirrored
  // font has negative ones; the mirroring is the transform's business, not the bitmap's).
  GScaledFont(GFont* font, float xScale, float yScale);
  GScaledFont(const GScaledFont&) = delete;
  GScaledFont& operator=(const GScaledFont&) = delete;
  virtual ~GScaledFont() = default;

  GFontDeviceData* GetDeviceData() const { return font_->GetDeviceData(); }
  int16_t GetHorizontalResolution() const { return font_->GetHorizontalResolution(); }
  int16_t GetResolution() const { return font_->GetResolution(); }
  uint16_t GetFirstCode() const { return font_->GetFirstCode(); }
  uint16_t GetLastCode() const { return font_->GetLastCode(); }
  void GetCharAngle(GAngle& angle) const { font_->GetCharAngle(angle); }
  const std::string& GetTypefaceName() const { return font_->GetTypefaceName(); }
  float GetXScale() const { return xScale_; }
  float GetYScale() const { return yScale_; }

  // The em height, scaled when the y scale is not 1.
  int16_t GetHeight() const;
  // The font's metrics with the heights scaled by y and the widths by x, each truncated toward zero.
  void GetMetrics(GFontMetrics& metrics) const;
  // The glyph bitmap of the wrapped font (which must offer glyph bitmaps) at the scaled size, each
  // source pixel a block of pixels; answers its size in bytes, 0 without a bitmap, and 0 (no block, an
  // empty record) when the scaled stride or height would pass 32767.
  uint32_t GetGlyph(uint16_t code, bool cache, GGlyphBitmapMetrics& metrics, std::unique_ptr<GByteBlock>& block);

 private:
  GFont* font_;
  float xScale_;
  float yScale_;
};
