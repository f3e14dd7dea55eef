/*
 * Hands out new codes on first sight through a two-level table whose pages are allocated when a
 * code first falls in them.
 */
#include "fonts/remapper.h"

GFontCodeRemapper::~GFontCodeRemapper() = default;

uint16_t GFontCodeRemapper::Map(uint16_t code) {
  if (code < 0x100 || (code >= 0x2000 && code < 0x2100) || code >= 0xFF00) return code;
  if (pages_ == nullptr) pages_ = std::make_unique<std::unique_ptr<uint16_t[]>[]>(kPages);
  // Code 0x3042 lands in page 0x2F, slot 0x42; codes below 0x100 have already returned, so the
  // index stays at 0 or above.
  std::unique_ptr<uint16_t[]>& page = pages_[(code >> 8) - 1];
  if (page == nullptr) page = std::make_unique<uint16_t[]>(kPageSize);  // value-initialised: zeros
  uint16_t& entry = page[code & 0xFF];
  if (entry == 0) {
    entry = next_;
    AdvanceNextCode();
  }
  return entry;
}

void GFontCodeRemapper::Reset() {
  pages_.reset();
  next_ = kFirstCode;
}
