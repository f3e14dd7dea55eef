/*
 * Holds the defaults of a row pipeline stage: bounds, depth, palette and buffer size are answered
 * by the source when one is linked, so a stage overrides just what it changes, while skipping does
 * nothing and out-of-order reading is declined.
 */
#include "pclxl/rowfilter.h"

GRowFilter::~GRowFilter() = default;

void GRowFilter::SkipRows(uint16_t) {}

bool GRowFilter::ReadsRowsAt() { return false; }

std::optional<GRowInfo> GRowFilter::RowAt(int32_t, uint8_t*) const { return std::nullopt; }

std::optional<GRowInfo> GRowFilter::RowInPlace(int32_t, const uint8_t*&, bool&) const { return std::nullopt; }

bool GRowFilter::Start() {
  started_ = true;
  return true;
}

int32_t GRowFilter::GetMaxRowBytes() { return source_ != nullptr ? source_->GetMaxRowBytes() : 0; }

void GRowFilter::GetBounds(GShortRect& rect) {
  if (source_ != nullptr) {
    source_->GetBounds(rect);
  } else {
    rect = GShortRect{};
  }
}

uint8_t GRowFilter::GetBitsPerPixel() { return source_ != nullptr ? source_->GetBitsPerPixel() : 0; }

const GPaletteTable* GRowFilter::GetPalette() {
  return source_ != nullptr ? source_->GetPalette() : nullptr;
}

int32_t GRowFilterWithSource::SourceRowBytes() {
  if (source_ == nullptr) return 0;
  GShortRect r;
  source_->GetBounds(r);
  const int64_t width = static_cast<int64_t>(r.right) - r.left;
  if (width <= 0) return 0;
  // Rounds up to whole bytes: 13 pixels of 1 bit give (13 + 7) / 8 = 2.
  return static_cast<int32_t>((source_->GetBitsPerPixel() * width + 7) / 8);
}
