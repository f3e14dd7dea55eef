#pragma once
// The fonts that an output-language device has sent to the printer, or selected there as resident
// fonts. A GDownloadedFont records a font's printer-side name, kind, declared and sent characters, the
// printer memory it holds and when text last used it; a GFontHandle is a counted reference on one, so
// that the device's GDownloadedFontList and the font object of the font model can both hold it. The list
// finds an already sent font for a new text, evicts the least recently used download when printer memory
// runs short, and releases every font at the end of a document.
//
// A released font stays in its list: it holds no printer memory and no sent codes, and its next use sends
// its header again. When its list goes, a font is marked invalid and from then on never calls its device.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fonts/bitset.h"
#include "fonts/fontimp.h"
#include "fonts/fontmetr.h"

class GDeviceFontDescription;
class GFont;
class GPDLDevice;

// What a downloaded font is at the printer.
enum class GDownloadKind : int32_t { kNone = 0, kResident = 1, kBitmap = 2, kTrueType = 3 };

class GDownloadedFont {
 public:
  explicit GDownloadedFont(GPDLDevice* device) : device_(device) {}
  GDownloadedFont(const GDownloadedFont&) = delete;
  GDownloadedFont& operator=(const GDownloadedFont&) = delete;
  virtual ~GDownloadedFont() = default;

  virtual void Invalidate() { valid_ = false; }
  virtual void SetKind(GDownloadKind kind) { kind_ = kind; }
  // Charges n more bytes of printer memory to the font and to the device's budget.
  virtual void AddBytesUsed(uint32_t n);
  virtual void SetDescription(const GDeviceFontDescription* description) { description_ = description; }
  // Removes a downloaded font from the printer and gives its memory back; nothing for a font that holds
  // no memory.
  virtual void Release();
  virtual void SetCharCount(int16_t count) { char_count_ = count; }
  virtual void AddGlyphCount(int16_t n) { glyph_count_ = static_cast<int16_t>(glyph_count_ + n); }
  virtual void SetLastUse(uint32_t stamp) { last_use_ = stamp; }
  virtual void SetDownloadType(int32_t type) { download_type_ = type; }
  // Codes are character codes; TrueType glyph indexes are marked as index + 0x10000.
  virtual void MarkSent(uint32_t code) { sent_.Set(code); }
  virtual void UnmarkSent(uint32_t code) { sent_.Reset(code); }
  virtual GDownloadKind GetKind() const { return kind_; }
  virtual uint32_t GetBytesUsed() const { return bytes_used_; }
  virtual bool IsValid() const { return valid_; }
  virtual const GDeviceFontDescription* GetDescription() const { return description_; }
  virtual uint32_t GetLastUse() const { return last_use_; }
  virtual int16_t GetCharCount() const { return char_count_; }
  virtual int16_t GetGlyphCount() const { return glyph_count_; }
  virtual int32_t GetDownloadType() const { return download_type_; }
  virtual bool IsSent(uint32_t code) const { return sent_.Test(code) != 0; }
  // Visits the sent codes in ascending order; answers the last call's result, 0 when none was sent.
  virtual int ForEachSent(GSparseBitSet::Callback callback, void* context) const {
    return sent_.ForEach(callback, context);
  }

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

 private:
  friend class GFontHandle;

  GPDLDevice* device_;
  std::string name_;
  const GDeviceFontDescription* description_ = nullptr;
  bool valid_ = true;
  int16_t char_count_ = -1;
  int16_t glyph_count_ = 0;
  uint32_t bytes_used_ = 0;
  uint32_t last_use_ = 0;
  GDownloadKind kind_ = GDownloadKind::kNone;
  int32_t download_type_ = 0;
  GSparseBitSet sent_;
  std::atomic<int16_t> use_count_{0};
};

// A counted reference on a downloaded font: the font is deleted with its last handle.
class GFontHandle : public GFontDeviceData {
 public:
  GFontHandle(const GFontHandle&) = delete;
  GFontHandle& operator=(const GFontHandle&) = delete;
  ~GFontHandle() override;

  GDownloadKind GetKind() const { return font_->GetKind(); }
  uint32_t GetBytesUsed() const { return font_->GetBytesUsed(); }
  const GDeviceFontDescription* GetDescription() const { return font_->GetDescription(); }
  int16_t GetCharCount() const { return font_->GetCharCount(); }
  int16_t GetGlyphCount() const { return font_->GetGlyphCount(); }
  uint32_t GetLastUse() const { return font_->GetLastUse(); }
  int32_t GetDownloadType() const { return font_->GetDownloadType(); }
  bool IsSent(uint32_t code) const { return font_->IsSent(code); }
  int ForEachSent(GSparseBitSet::Callback callback, void* context) const {
    return font_->ForEachSent(callback, context);
  }
  bool IsValid() const { return font_->IsValid(); }
  void Invalidate() { font_->Invalidate(); }
  // A new handle on the same font.
  virtual std::unique_ptr<GFontHandle> Clone() const = 0;
  void SetKind(GDownloadKind kind) { font_->SetKind(kind); }
  void AddBytesUsed(uint32_t n) { font_->AddBytesUsed(n); }
  void SetDescription(const GDeviceFontDescription* description) { font_->SetDescription(description); }
  void Release() { font_->Release(); }
  void SetCharCount(int16_t count) { font_->SetCharCount(count); }
  void AddGlyphCount(int16_t n) { font_->AddGlyphCount(n); }
  void SetLastUse(uint32_t stamp) { font_->SetLastUse(stamp); }
  void SetDownloadType(int32_t type) { font_->SetDownloadType(type); }
  void MarkSent(uint32_t code) { font_->MarkSent(code); }
  void UnmarkSent(uint32_t code) { font_->UnmarkSent(code); }
  const std::string& GetName() const { return font_->GetName(); }
  void SetName(const std::string& name) { font_->SetName(name); }

  // Handles that hold the font.
  int16_t GetUseCount() const { return font_->use_count_.load(); }

 protected:
  // Takes a use of the font (a new font is taken over by its first handle).
  explicit GFontHandle(GDownloadedFont* font);
  GDownloadedFont* Font() const { return font_; }

 private:
  GDownloadedFont* font_;
};

// The downloaded fonts of a device, in the order they were added.
class GDownloadedFontList {
 public:
  GDownloadedFontList() = default;
  GDownloadedFontList(const GDownloadedFontList&) = delete;
  GDownloadedFontList& operator=(const GDownloadedFontList&) = delete;
  // Marks every font invalid before letting go of its handle: a font object that still holds one finds
  // it invalid at its next use.
  virtual ~GDownloadedFontList();

  // Printer memory held by the fonts of the list.
  virtual uint32_t TotalBytes() const;
  // The entry already sent for the font, or none. The handle stays the list's.
  virtual GFontHandle* Find(GFont* font) = 0;
  // Appends an entry with copies of the font's metrics and request.
  virtual void Add(const GFontMetrics& metrics, const GFontRequest& request, std::unique_ptr<GFontHandle> handle);
  // Releases the bitmap or TrueType download that holds memory and was used least recently (on equal
  // stamps the earlier entry); answers the bytes it held, 0 when no download holds memory.
  virtual uint32_t EvictLeastRecentlyUsed();
  // Releases every font, in list order.
  virtual void ReleaseAll();

 protected:
  struct Entry {
    GFontMetrics metrics;
    GFontRequest request;
    std::unique_ptr<GFontHandle> handle;
  };
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// ---- the PCL XL classes ------------------------------------------------------------------------------------

class GOstrelDownloadedFont : public GDownloadedFont {
 public:
  using GDownloadedFont::GDownloadedFont;
  // Set when the font's vhea and vmtx tables were found.
  bool HasVerticalMetrics() const { return vertical_metrics_; }
  void SetVerticalMetrics(bool found) { vertical_metrics_ = found; }

 private:
  bool vertical_metrics_ = false;
};

class GOstrelFontHandle : public GFontHandle {
 public:
  // A handle on a new font for the device.
  explicit GOstrelFontHandle(GPDLDevice* device);
  std::unique_ptr<GFontHandle> Clone() const override;

  bool HasVerticalMetrics() const { return OstrelFont()->HasVerticalMetrics(); }
  void SetVerticalMetrics(bool found) { OstrelFont()->SetVerticalMetrics(found); }

 private:
  explicit GOstrelFontHandle(GOstrelDownloadedFont* font) : GFontHandle(font) {}
  GOstrelDownloadedFont* OstrelFont() const { return static_cast<GOstrelDownloadedFont*>(Font()); }
};

class GOstrelDownloadedFontList : public GDownloadedFontList {
 public:
  // The first entry that stands for the font: same typeface, italic, weight and symbol set, the kind the
  // font needs (resident when its request asks for a resident font, else TrueType or bitmap by the
  // font's kind), and the same rendering for that kind. A clone of its handle becomes the font's device
  // data.
  GFontHandle* Find(GFont* font) override;
};
