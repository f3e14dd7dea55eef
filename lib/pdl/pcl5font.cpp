/*
 * Gives downloaded fonts their PCL ids and lets font objects share a download that already exists.
 * A handle forwards to one GPclDownloadedFont, which asks for ids only when they are first needed,
 * drawing them from a process-wide counter and registering them as held with its device. The list
 * searches match a font against earlier entries and hang a clone of the found handle on it, so
 * both reach the same ids and block marks. Release sends the printer its delete commands, while
 * destruction just gives up the holds. The code remapper stands apart and shares no state with the
 * fonts.
 */
#include "pdl/pcl5font.h"

#include <atomic>

#include "fonts/font.h"
#include "pdl/pcl5e.h"
#include "printer/devfont.h"

namespace {

constexpr int32_t kFirstFontId = 1001;
constexpr int32_t kLastFontId = 32767;

// Holds the id taken last, not the next one, so it starts at 1000 to make the first id 1001.
std::atomic<int32_t> g_last_font_id{kFirstFontId - 1};

int32_t TakeNextId() {
  int32_t last = g_last_font_id.load();
  int32_t next = 0;
  do {
    // Past either end of the range the count restarts: 32767 is followed by 1001, and so is a
    // value below 1000 set from outside. A failed exchange reloads last, so next has to be worked
    // out again inside the loop.
    next = last >= kLastFontId || last < kFirstFontId - 1 ? kFirstFontId : last + 1;
  } while (!g_last_font_id.compare_exchange_weak(last, next));
  return next;
}

}  // namespace

// ---- code remapper -------------------------------------------------------------------------------------------

void GPclFontCodeRemapper::SetMode(int32_t mode) {
  mode_ = mode;
  // Table slots are counted from the base, so numbers given under one mode belong to other codes
  // under the other until Reset clears them.
  base_ = mode == 1 ? 128 : 256;
}

uint16_t GPclFontCodeRemapper::Map(uint16_t code) {
  if (code < base_) return code;
  // In mode 1 code 0x2022 lies 0x1FA2 above the base 128, which is page 0x1F, slot 0xA2. If it is
  // the first such code it becomes 0x7F00.
  const uint32_t d = static_cast<uint32_t>(code) - base_;
  if (table_ == nullptr) table_ = std::make_unique<std::unique_ptr<uint16_t[]>[]>(256);
  std::unique_ptr<uint16_t[]>& page = table_[d >> 8];
  if (page == nullptr) page = std::make_unique<uint16_t[]>(256);  // zeros
  uint16_t& entry = page[d & 0xFF];
  // Zero marks a code without a number; numbering starts at 0x7F00 or 256, which leaves zero free
  // for this.
  if (entry != 0) return entry;
  entry = mode_ == 1 ? static_cast<uint16_t>(kWideCodeBase + count_) : static_cast<uint16_t>(count_ + 256);
  ++count_;
  return entry;
}

void GPclFontCodeRemapper::Reset() {
  GFontCodeRemapper::Reset();
  table_.reset();
  count_ = 0;
}

// ---- font ids ---------------------------------------------------------------------------------------------------

int32_t NextPclFontId(const std::function<bool(int32_t)>& held) {
  int32_t id = TakeNextId();
  // Every id held: the last one taken is used again rather than none.
  for (int32_t tries = kFirstFontId; tries < kLastFontId && held && held(id); ++tries) id = TakeNextId();
  return id;
}

void SetLastPclFontId(int32_t last) { g_last_font_id.store(last); }

// ---- downloaded font ------------------------------------------------------------------------------------------------

GPclDownloadedFont::GPclDownloadedFont(GPcl5e* device) : GDownloadedFont(device), pcl_(device) {}

GPclDownloadedFont::~GPclDownloadedFont() {
  if (!IsValid() || pcl_ == nullptr) return;
  DropId(font_id_);
  for (const Block& b : blocks_) DropId(b.id);
}

int32_t GPclDownloadedFont::NewId() {
  if (pcl_ == nullptr) return NextPclFontId(nullptr);
  GPcl5e* device = pcl_;
  const int32_t id = NextPclFontId([device](int32_t candidate) { return device->HoldsFontId(candidate); });
  // Held at once, so that the next search on this device passes over it.
  device->HoldFontId(id);
  return id;
}

void GPclDownloadedFont::DropId(int32_t id) {
  if (id != 0 && pcl_ != nullptr) pcl_->DropFontId(id);
}

int32_t GPclDownloadedFont::FontId() {
  if (font_id_ == 0) font_id_ = NewId();
  return font_id_;
}

int32_t GPclDownloadedFont::BlockFontId(uint16_t code) {
  // The high byte picks the block: codes 0x1200 to 0x12FF share the id of block 0x12.
  Block& b = blocks_[code >> 8];
  if (b.id == 0) b.id = NewId();
  return b.id;
}

void GPclDownloadedFont::Release() {
  if (GetBytesUsed() == 0) return;
  if (IsValid() && pcl_ != nullptr && GetKind() != GDownloadKind::kResident) {
    if (font_id_ != 0) {
      pcl_->DeleteSoftFont(font_id_);
      DropId(font_id_);
      // Zero makes the next FontId call draw a fresh id, since the old one is no longer held.
      font_id_ = 0;
    } else {
      for (Block& b : blocks_) {
        if (b.id == 0) continue;
        pcl_->DeleteSoftFont(b.id);
        // Block fonts keep their ids and holds; clearing the mark alone records that the block is
        // no longer at the printer.
        b.marked = 0;
      }
    }
  }
  SetCharCount(-1);
  GDownloadedFont::Release();
}

// ---- handle ----------------------------------------------------------------------------------------------------------

GPclFontHandle::GPclFontHandle(GPcl5e* device) : GFontHandle(new GPclDownloadedFont(device)) {}

std::unique_ptr<GFontHandle> GPclFontHandle::Clone() const {
  // The clone points at the same downloaded font rather than a copy of it.
  return std::unique_ptr<GFontHandle>(new GPclFontHandle(Pcl()));
}

// ---- list -------------------------------------------------------------------------------------------------------------

GFontHandle* GPclDownloadedFontList::Find(GFont* font) {
  if (font == nullptr || font->GetImplementation() == nullptr) return nullptr;
  const GFontMetrics& m = font->GetMetrics();
  const bool device_font = (font->GetRequest().fontFlags & fontflag::kResidentFont) != 0;
  const bool outline = (font->GetKind() & 2) != 0;
  GDownloadKind expected = GDownloadKind::kBitmap;
  if (device_font) {
    expected = GDownloadKind::kResident;
  } else if (outline) {
    expected = GDownloadKind::kTrueType;
  }
  for (const Entry& e : Entries()) {
    const GFontMetrics& em = e.metrics;
    GFontHandle* h = e.handle.get();
    // Glyph fonts are left to FindGlyphFont, because their codes can mean glyph handles and only
    // the key tells.
    if (const auto* pcl = dynamic_cast<const GPclFontHandle*>(h); pcl != nullptr && pcl->IsGlyphFont()) continue;
    if (em.typefaceName != m.typefaceName || em.italic != m.italic || em.weight != m.weight ||
        em.symbolSet != m.symbolSet || h->GetKind() != expected) {
      continue;
    }
    const bool same_size = em.emHeight == m.emHeight && em.averageWidth == m.averageWidth &&
                           em.maximumWidth == m.maximumWidth && em.xScale == m.xScale && em.yScale == m.yScale;
    bool passes = false;
    switch (expected) {
      case GDownloadKind::kResident: {
        const GDeviceFontDescription* d = h->GetDescription();
        passes = (d != nullptr && d->IsScalable() != 0) || same_size;
        break;
      }
      case GDownloadKind::kTrueType:
        passes = true;  // outlines serve every size
        break;
      default:
        passes = same_size;
        break;
    }
    if (!passes) continue;
    // The font receives the clone, while the caller gets the list's own handle and must not delete
    // it.
    font->SetDeviceData(h->Clone().release());
    return h;
  }
  return nullptr;
}

namespace {

// Whether two realizations draw the same glyph bitmaps: what underline and strike-out add is drawn apart.
bool SameGlyphs(const GFontMetrics& a, const GFontRequest& ar, const GFontMetrics& b, const GFontRequest& br) {
  return a.typefaceName == b.typefaceName && a.verticalFont == b.verticalFont && a.italic == b.italic &&
         a.weight == b.weight && a.symbolSet == b.symbolSet && a.emHeight == b.emHeight &&
         a.averageWidth == b.averageWidth && a.maximumWidth == b.maximumWidth && a.xScale == b.xScale &&
         a.yScale == b.yScale && a.ascender == b.ascender && a.internalLeading == b.internalLeading &&
         a.verticalResolution == b.verticalResolution && a.horizontalResolution == b.horizontalResolution &&
         a.firstChar == b.firstChar && a.lastChar == b.lastChar && a.unitsPerEm == b.unitsPerEm &&
         ar.requestedWeight == br.requestedWeight && ar.requestedItalic == br.requestedItalic &&
         ar.fontFlags == br.fontFlags && ar.escapementAngle.GetDegrees() == br.escapementAngle.GetDegrees() &&
         ar.charAngle.GetDegrees() == br.charAngle.GetDegrees() &&
         ar.orientationAngle.GetDegrees() == br.orientationAngle.GetDegrees();
}

}  // namespace

GFontHandle* GPclDownloadedFontList::FindGlyphFont(GFont* font, const GPclGlyphFontKey& key) {
  if (font == nullptr || font->GetImplementation() == nullptr) return nullptr;
  for (const Entry& e : Entries()) {
    const auto* pcl = dynamic_cast<const GPclFontHandle*>(e.handle.get());
    if (pcl == nullptr || !pcl->IsValid() || !pcl->IsGlyphFont() || pcl->GetKind() != GDownloadKind::kBitmap) continue;
    // Both tests are needed: the key tells apart face files and page scales that equal metrics
    // would hide.
    if (!(pcl->GlyphKey() == key) || !SameGlyphs(e.metrics, e.request, font->GetMetrics(), font->GetRequest())) {
      continue;
    }
    font->SetDeviceData(pcl->Clone().release());
    return e.handle.get();
  }
  return nullptr;
}
