/*
 * Wraps a shared font implementation in use-counted handles, and scales a font's metrics and glyph
 * bitmaps. A GFont passes its queries and settings on to the implementation, and a handle without
 * one answers with neutral values. Storing a handle writes only a reference and puts the
 * implementation into the owner's font database; restoring finds the owner through the driver
 * server and looks the font up there again. GScaledFont reads from a font and applies the absolute
 * values of its two scales, passing the data through unchanged when both are 1.
 */
#include "fonts/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/vstream.h"
#include "fonts/ftdtabse.h"
#include "fonts/textstr.h"
#include "runtime/drvrsrvr.h"

namespace {
// The getters below return references, so a handle without an implementation needs objects that
// outlive the call; these shared empty ones serve every such handle.
const GFontMetrics kNoMetrics;
const GFontRequest kNoRequest;
const std::string kNoName;
}  // namespace

// ---- GFont -----------------------------------------------------------------------------------------------

GFont::GFont(GFontImp* implementation, GJobController* owner) : implementation_(implementation), owner_(owner) {
  // Each handle counts as one use of the implementation, and the destructor gives that use back.
  if (implementation_ != nullptr) implementation_->AddUse();
}

GFont::GFont(const GFont& other) : GObject(other), implementation_(other.implementation_), owner_(other.owner_) {
  // A copied handle shares the implementation instead of duplicating it, so a change made through
  // one handle, such as a new download number, shows in the other. The copy needs a use of its own
  // because both destructors drop one.
  if (implementation_ != nullptr) implementation_->AddUse();
}

GFont::~GFont() {
  if (implementation_ == nullptr) return;
  // Cleared while this handle's use still keeps the implementation alive: once the use is dropped, another
  // thread's last handle may delete it.
  implementation_->SetNativeFont(nullptr);
  // The handle that brings the count down to zero deletes the implementation.
  if (implementation_->DropUse() <= 0) delete implementation_;
}

// Defines a const getter that forwards to the implementation's method of the same name, or answers
// Fallback when the handle has no implementation.
#define DRV_FONT_FORWARD(Type, Name, Fallback) \
  Type GFont::Name() const { return implementation_ != nullptr ? implementation_->Name() : Fallback; }

const GFontMetrics& GFont::GetMetrics() const { return implementation_ != nullptr ? implementation_->GetMetrics() : kNoMetrics; }
const GFontRequest& GFont::GetRequest() const { return implementation_ != nullptr ? implementation_->GetRequest() : kNoRequest; }
const std::string& GFont::GetTypefaceName() const {
  return implementation_ != nullptr ? implementation_->GetTypefaceName() : kNoName;
}
DRV_FONT_FORWARD(GNativeFont, GetNativeFont, nullptr)
DRV_FONT_FORWARD(int16_t, GetHorizontalResolution, 0)
DRV_FONT_FORWARD(int16_t, GetResolution, 0)
DRV_FONT_FORWARD(int16_t, GetAscender, 0)
DRV_FONT_FORWARD(int16_t, GetInternalLeading, 0)
DRV_FONT_FORWARD(int16_t, GetExternalLeading, 0)
DRV_FONT_FORWARD(bool, IsItalic, false)
DRV_FONT_FORWARD(bool, IsUnderline, false)
DRV_FONT_FORWARD(bool, IsStrikeout, false)
DRV_FONT_FORWARD(int16_t, GetWeight, 0)
DRV_FONT_FORWARD(int32_t, GetSymbolSet, 0)
DRV_FONT_FORWARD(float, GetXScale, 0.0f)
DRV_FONT_FORWARD(float, GetYScale, 0.0f)
DRV_FONT_FORWARD(int16_t, GetEmHeight, 0)
DRV_FONT_FORWARD(bool, IsFixedPitch, false)
DRV_FONT_FORWARD(int32_t, GetFamily, 0)
DRV_FONT_FORWARD(int16_t, GetAverageWidth, 0)
DRV_FONT_FORWARD(int16_t, GetMaximumWidth, 0)
DRV_FONT_FORWARD(uint16_t, GetFirstCode, 0)
DRV_FONT_FORWARD(uint16_t, GetLastCode, 0)
DRV_FONT_FORWARD(uint16_t, GetDefaultCode, 0)
DRV_FONT_FORWARD(uint16_t, GetBreakCode, 0)
DRV_FONT_FORWARD(bool, IsVerticalFont, false)
DRV_FONT_FORWARD(bool, GetRequestedItalic, false)
DRV_FONT_FORWARD(bool, GetRequestedUnderline, false)
DRV_FONT_FORWARD(bool, GetRequestedStrikeout, false)
DRV_FONT_FORWARD(int16_t, GetRequestedWeight, 0)
DRV_FONT_FORWARD(uint32_t, GetFontFlags, 0)
DRV_FONT_FORWARD(uint16_t, GetDownloadNumber, 0)
DRV_FONT_FORWARD(int32_t, GetDeviceValue, 0)
#undef DRV_FONT_FORWARD

void GFont::GetEscapementAngle(GAngle& angle) const {
  // Reset first, so that a handle without an implementation gives 0 degrees and not the caller's
  // old angle. The two methods below do the same.
  angle = GAngle();
  if (implementation_ != nullptr) implementation_->GetEscapementAngle(angle);
}

void GFont::GetOrientationAngle(GAngle& angle) const {
  angle = GAngle();
  if (implementation_ != nullptr) implementation_->GetOrientationAngle(angle);
}

void GFont::GetCharAngle(GAngle& angle) const {
  angle = GAngle();
  if (implementation_ != nullptr) implementation_->GetCharAngle(angle);
}

bool GFont::MapTextToGlyphs(const GTextString& text, std::vector<uint16_t>& glyphs) {
  if (implementation_ == nullptr) {
    // Emptied so that a caller who overlooks the false result does not go on with glyphs from an
    // earlier call.
    glyphs.clear();
    return false;
  }
  return implementation_->MapTextToGlyphs(text, glyphs);
}

bool GFont::MapRangeToGlyphs(uint16_t first, uint16_t last, std::vector<uint16_t>& glyphs) {
  if (implementation_ == nullptr) {
    glyphs.clear();
    return false;
  }
  return implementation_->MapRangeToGlyphs(first, last, glyphs);
}

bool GFont::GetUnderlineMetrics(int16_t& position, int16_t& thickness) {
  return implementation_ != nullptr && implementation_->GetUnderlineMetrics(position, thickness);
}

bool GFont::GetStrikeoutMetrics(int16_t& position, int16_t& thickness) {
  return implementation_ != nullptr && implementation_->GetStrikeoutMetrics(position, thickness);
}

void GFont::SetDownloadNumber(uint16_t number) {
  if (implementation_ != nullptr) implementation_->SetDownloadNumber(number);
}

void GFont::SetDeviceValue(int32_t value) {
  if (implementation_ != nullptr) implementation_->SetDeviceValue(value);
}

GJobController* GFont::SetOwner(GJobController* owner) {
  // The owner belongs to this handle and not to the shared implementation, so other handles of the
  // same font keep theirs.
  GJobController* previous = owner_;
  owner_ = owner;
  return previous;
}

void GFont::SetNativeFont(GNativeFont font) {
  if (implementation_ != nullptr) implementation_->SetNativeFont(font);
}

GFontDeviceData* GFont::GetDeviceData() const {
  return implementation_ != nullptr ? implementation_->GetDeviceData() : nullptr;
}

void GFont::SetDeviceData(GFontDeviceData* data) {
  if (implementation_ != nullptr) {
    implementation_->SetDeviceData(data);
  } else {
    // The caller gives up the data with this call; with no implementation to take it, it would
    // leak if it were not deleted here.
    delete data;
  }
}

std::unique_ptr<GFontDeviceData> GFont::DetachDeviceData() {
  return implementation_ != nullptr ? implementation_->DetachDeviceData() : nullptr;
}

uint32_t GFont::MarkGlyphsSent(const GTextString& text) {
  return implementation_ != nullptr ? implementation_->MarkGlyphsSent(text) : 0;
}

bool GFont::PrepareSentGlyphs() { return implementation_ != nullptr && implementation_->PrepareSentGlyphs(); }

bool GFont::EnsureGlyphs(const GTextString& text, uint32_t flags) {
  if (implementation_ == nullptr) return false;
  // Asked before IsUsable: a resident font counts as ready without any glyph being prepared, even
  // if the implementation is not usable.
  if ((implementation_->GetFontFlags() & fontflag::kResidentFont) != 0) return true;
  if (!implementation_->IsUsable()) return false;
  return implementation_->PrepareTextGlyphs(text, flags);
}

bool GFont::EnsureAllGlyphs(uint32_t flags, int32_t value) {
  if (implementation_ == nullptr) return false;
  // The same order of tests as in EnsureGlyphs: resident fonts succeed at once, unusable ones
  // fail, and only the rest prepare glyphs.
  if ((implementation_->GetFontFlags() & fontflag::kResidentFont) != 0) return true;
  if (!implementation_->IsUsable()) return false;
  return implementation_->PrepareAllGlyphs(flags, value);
}

uint16_t GFont::GetUnitsPerEm() const { return implementation_ != nullptr ? implementation_->GetUnitsPerEm() : 0; }

void GFont::SetUnitsPerEm(uint16_t units) {
  if (implementation_ != nullptr) implementation_->SetUnitsPerEm(units);
}

bool GFont::Equals(const GObject* other) const {
  if (other == this) return true;
  if (other == nullptr || !GObject::Equals(other)) return false;
  const auto* o = dynamic_cast<const GFont*>(other);
  if (o == nullptr) return false;
  // Handles that share an implementation, or that both have none, are equal without the deeper
  // comparison. The owner takes no part in it.
  if (implementation_ == o->implementation_) return true;
  return implementation_ != nullptr && o->implementation_ != nullptr && implementation_->Equals(o->implementation_);
}

// Answers 0 unless the handle has both an owner and an implementation; Store and Restore take 0 as
// the mark of a handle that refers to no font.
uint32_t GFont::StoredOwnerId() const {
  return owner_ != nullptr && implementation_ != nullptr ? owner_->GetServerCookie() : 0;
}

// The 16 bytes are four values of 4 bytes: version, owner id, font id and generation. Store writes
// all four in either branch, so the size holds for an empty handle too.
uint32_t GFont::StoreSize() const { return GObject::StoreSize() + 16; }

void GFont::Store(GValueOutStream& s) const {
  GObject::Store(s);
  s.PutULong(kVersion);
  const uint32_t ownerId = StoredOwnerId();
  s.PutULong(ownerId);
  // Zeros fill the places of the font id and generation, which keeps the record's layout the same
  // for Restore.
  if (ownerId == 0) {
    s.PutULong(0);
    s.PutLong(0);
    return;
  }
  implementation_->MarkForSave(static_cast<int32_t>(ownerId));
  s.PutULong(implementation_->GetFontId());
  s.PutLong(implementation_->GetGeneration());
  // The stream holds only the id and generation, so the implementation has to be in the owner's
  // database for Restore to find it.
  if (GFontDatabase* database = owner_->GetFontDatabase()) database->Add(implementation_);
}

void GFont::Restore(GValueInStream& s) {
  GObject::Restore(s);
  if (!RestoreVersion(s, kVersion)) return;
  uint32_t ownerId = 0;
  uint32_t fontId = 0;
  int32_t generation = 0;
  // All three values are read before the handle changes, so a stream that ends early leaves it
  // with its old font and owner.
  if (!s.GetULong(ownerId) || !s.GetULong(fontId) || !s.GetLong(generation)) return;
  // The handle gives back its use of the old font before it takes on the stored one, and is empty
  // from here until the lookups succeed.
  if (implementation_ != nullptr && implementation_->DropUse() <= 0) delete implementation_;
  implementation_ = nullptr;
  owner_ = nullptr;
  if (ownerId == 0) return;
  GDriverServer* server = GetDriverServer();
  // The owner id is valid only while its originator is known to the driver server. If the server,
  // the originator or its controller is not found, the handle stays without owner and font.
  MJobOriginator* originator = server != nullptr ? server->LookupOriginator(ownerId) : nullptr;
  owner_ = originator != nullptr ? originator->GetJobController() : nullptr;
  if (owner_ == nullptr) return;
  if (GFontDatabase* database = owner_->GetFontDatabase()) implementation_ = database->Find(fontId, generation);
}

// ---- GScaledFont -----------------------------------------------------------------------------------------

namespace {
// A scale of 0 is taken as 1, which also lets the exact comparisons with 1.0f below recognise it
// as unscaled.
float OneForZero(float scale) { return scale == 0.0f ? 1.0f : scale; }

// trunc(value x scale) toward zero, or false when it does not fit in 0..32767.
bool ScaledSize(int32_t value, float scale, int32_t& out) {
  const float product = static_cast<float>(value) * scale;
  // Written as a negated range test so that NaN, for which every comparison is false, is refused
  // as well.
  if (!(product >= 0.0f && product < 32768.0f)) return false;
  out = static_cast<int32_t>(product);
  return true;
}

int16_t Truncated(int16_t value, float scale) {
  const float product = static_cast<float>(value) * scale;
  // Truncation is toward zero, so a product such as -32768.5 still fits as -32768. A product
  // outside the range, or NaN, gives 0 instead of an undefined conversion.
  if (!(product > -32769.0f && product < 32768.0f)) return 0;
  return static_cast<int16_t>(product);
}
}  // namespace

GScaledFont::GScaledFont(GFont* font, float xScale, float yScale)
    : font_(font), xScale_(OneForZero(xScale)), yScale_(OneForZero(yScale)) {}

int16_t GScaledFont::GetHeight() const {
  const int16_t em = font_->GetEmHeight();
  if (yScale_ == 1.0f) return em;
  // The sign of the scale is dropped, so the height stays positive for a positive em: 50 at a
  // scale of -1.5 gives 75.
  return Truncated(em, std::fabs(yScale_));
}

void GScaledFont::GetMetrics(GFontMetrics& metrics) const {
  metrics = font_->GetMetrics();
  // At unit scale the copy is already right. Otherwise heights and leadings follow the y scale and
  // widths the x scale, while the remaining fields keep the font's own values.
  if (xScale_ == 1.0f && yScale_ == 1.0f) return;
  const float x = std::fabs(xScale_);
  const float y = std::fabs(yScale_);
  metrics.ascender = Truncated(metrics.ascender, y);
  metrics.internalLeading = Truncated(metrics.internalLeading, y);
  metrics.externalLeading = Truncated(metrics.externalLeading, y);
  metrics.emHeight = Truncated(metrics.emHeight, y);
  metrics.averageWidth = Truncated(metrics.averageWidth, x);
  metrics.maximumWidth = Truncated(metrics.maximumWidth, x);
}

// Answers the size in bytes of the glyph's bitmap and hands the bitmap over in block. A font that
// supplies no glyph bitmaps gives 0, empty metrics and no block.
uint32_t GScaledFont::GetGlyph(uint16_t code, bool cache, GGlyphBitmapMetrics& metrics,
                               std::unique_ptr<GByteBlock>& block) {
  block.reset();
  auto* bitmaps = dynamic_cast<MGlyphBitmapFont*>(font_);
  if (bitmaps == nullptr) {
    metrics = GGlyphBitmapMetrics();
    return 0;
  }
  // Without scaling the font's own bitmap and result go straight to the caller.
  if (xScale_ == 1.0f && yScale_ == 1.0f) return bitmaps->GetGlyphBitmap(code, cache, metrics, block);

  std::unique_ptr<GByteBlock> source;
  // Here metrics receives the unscaled values, which are then replaced step by step; the returned
  // size is not needed because the source block is examined below.
  bitmaps->GetGlyphBitmap(code, cache, metrics, source);
  const float x = std::fabs(xScale_);
  const float y = std::fabs(yScale_);
  int32_t strideBits = 0;
  int32_t height = 0;
  // Negative sizes count as 0. The stride is tested after rounding up to 32 bits because it must
  // fit in 16 signed bits: 32740 would pass by itself but rounds to 32768 and is refused.
  if (!ScaledSize(std::max<int32_t>(metrics.strideBits, 0), x, strideBits) ||
      !ScaledSize(std::max<int32_t>(metrics.height, 0), y, height) || (strideBits + 31) / 32 * 32 > 32767) {
    metrics = GGlyphBitmapMetrics();
    return 0;
  }
  // Rows are padded to whole 32-bit units: 40 source bits at a scale of 1.5 make 60, stored as 64.
  strideBits = (strideBits + 31) / 32 * 32;
  // The source's stride and row count must be saved before the lines below overwrite them in
  // metrics.
  const int32_t sourceStride = std::max<int32_t>(metrics.strideBits, 0) / 8;
  const int32_t sourceRows = std::max<int32_t>(metrics.height, 0);
  metrics.xOrigin = Truncated(metrics.xOrigin, x);
  metrics.yOrigin = Truncated(metrics.yOrigin, y);
  metrics.strideBits = static_cast<int16_t>(strideBits);
  metrics.height = static_cast<int16_t>(height);
  // The cell's width grows with the columns: a width left unscaled would cut off every column the scale
  // adds when the rows are packed to the width.
  metrics.width = static_cast<int16_t>(std::min<int32_t>(Truncated(std::max<int16_t>(metrics.width, 0), x), strideBits));
  // The metrics are already scaled at this point, so a glyph without pixels still gives the caller
  // its origin and cell size along with the result 0.
  if (source == nullptr || source->GetData() == nullptr) return 0;

  const uint32_t stride = static_cast<uint32_t>(strideBits) / 8;
  const uint32_t size = stride * static_cast<uint32_t>(height);
  // A small scale can truncate the height to nothing, as 3 rows at 0.3 do, and then no block is
  // made.
  if (size == 0) return 0;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
  if (!bytes) return 0;
  // The loops below only set bits, so the background and the padding have to start as zeros.
  std::memset(bytes.get(), 0, size);
  // Only the rows that the source block really holds are read.
  const int32_t rows = sourceStride == 0 ? 0 : std::min<int64_t>(sourceRows, source->GetSize() / sourceStride);
  const uint8_t* in = source->GetData();
  for (int32_t r = 0; r < rows; ++r) {
    // Source row r covers the output rows from trunc(r x y) up to, but not including, trunc((r +
    // 1) x y). At 1.5, row 0 fills row 0 and row 1 fills rows 1 and 2; at 0.5, row 0 fills nothing
    // and row 1 fills row 0. Each range starts where the previous one ends, so there are no gaps.
    const auto rowFirst = static_cast<int32_t>(static_cast<float>(r) * y);
    const int32_t rowEnd = std::min(static_cast<int32_t>(static_cast<float>(r + 1) * y), height);
    for (int32_t c = 0; c < sourceStride * 8; ++c) {
      // Pixels are packed with the most significant bit leftmost; clear ones are skipped because
      // the output is already zero.
      if (((in[r * sourceStride + c / 8] >> (7 - c % 8)) & 1) == 0) continue;
      const auto columnFirst = static_cast<int32_t>(static_cast<float>(c) * x);
      // Columns are spread by the same rule as rows, and the limit keeps every write inside its
      // own output row.
      const int32_t columnEnd = std::min(static_cast<int32_t>(static_cast<float>(c + 1) * x), strideBits);
      for (int32_t row = rowFirst; row < rowEnd; ++row) {
        uint8_t* out = bytes.get() + static_cast<size_t>(row) * stride;
        for (int32_t column = columnFirst; column < columnEnd; ++column) {
          out[column / 8] = static_cast<uint8_t>(out[column / 8] | (0x80 >> (column % 8)));
        }
      }
    }
  }
  block = std::make_unique<GByteBlock>(bytes.release(), size, true);
  return size;
}
