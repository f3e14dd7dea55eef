/*
 * Keeps track of the fonts a PostScript document uses, so that one that comes again can be reused.
 * The remapper hands out printer-side codes on demand, a font writes its own removal when
 * released, and cloned handles let the list and the job fonts share one font. Releasing the list
 * also forgets the encodings, which must stay in step with the fonts.
 */
#include "pdl/psfont.h"

#include "fonts/font.h"
#include "pdl/postscript.h"
#include "printer/devfont.h"

// ---- GPSFontCodeRemapper ------------------------------------------------------------------------------------

uint16_t GPSFontCodeRemapper::Map(uint16_t code) {
  if (code < kFirstCode) return code;
  if (pages_ == nullptr) pages_ = std::make_unique<std::unique_ptr<uint16_t[]>[]>(255);
  std::unique_ptr<uint16_t[]>& page = pages_[(code >> 8) - 1];
  if (page == nullptr) page = std::make_unique<uint16_t[]>(256);  // zeros
  uint16_t& entry = page[code & 0xFF];
  // Zero can mark a free entry because a code given out has a low byte of at least 33. A code seen
  // before keeps its answer even when the capacity is used up.
  if (entry != 0) return entry;
  if (given_ >= kCapacity) return 0;
  AdvanceNextCode();
  entry = GetNextCode();
  SetNextCode(static_cast<uint16_t>(entry + 1));
  ++given_;
  return entry;
}

// After 511 the next code would be 512, which is moved on to 545.
void GPSFontCodeRemapper::AdvanceNextCode() {
  // Low bytes 0 to 32 of a block are never given out.
  if ((GetNextCode() & 0xFF) == 0) SetNextCode(static_cast<uint16_t>(GetNextCode() + 33));
}

void GPSFontCodeRemapper::Reset() {
  GFontCodeRemapper::Reset();
  pages_.reset();
  given_ = 0;
}

// ---- GPSDownloadedFont --------------------------------------------------------------------------------------

GPSDownloadedFont::GPSDownloadedFont(GPDLDevice* device)
    : GDownloadedFont(device), ps_(dynamic_cast<GPostScript*>(device)) {}

void GPSDownloadedFont::Release() {
  if (GetBytesUsed() == 0) return;
  // The removal goes out first, because the base Release forgets which glyphs were sent.
  if (IsValid() && ps_ != nullptr && GetKind() != psfontkind::kResident) {
    ps_->WriteFontRemoval(font_number_, GetKind());
  }
  GDownloadedFont::Release();
}

// ---- GPSFontHandle ------------------------------------------------------------------------------------------

GPSFontHandle::GPSFontHandle(GPDLDevice* device) : GFontHandle(new GPSDownloadedFont(device)) {}

std::unique_ptr<GFontHandle> GPSFontHandle::Clone() const {
  // The clone refers to the same font, so a number set through one handle is seen through the
  // others. The constructor is private, out of make_unique's reach.
  return std::unique_ptr<GFontHandle>(new GPSFontHandle(PSFont()));
}

// ---- GPSDownloadedFontList ----------------------------------------------------------------------------------

GFontHandle* GPSDownloadedFontList::Find(GFont* font) {
  if (font == nullptr) return nullptr;
  const GFontMetrics& m = font->GetMetrics();
  const GFontRequest& q = font->GetRequest();
  const int16_t download = font->GetKind();
  const bool outline = (download & 2) != 0;
  const bool device_font = (q.fontFlags & fontflag::kResidentFont) != 0;
  GDownloadKind expected = psfontkind::kType3;
  if (device_font) {
    expected = psfontkind::kResident;
  } else if (outline) {
    expected = psfontkind::kType1;
  }

  for (const Entry& e : Entries()) {
    const GFontMetrics& em = e.metrics;
    const GFontRequest& eq = e.request;
    GFontHandle* h = e.handle.get();
    if (em.typefaceName != m.typefaceName || em.italic != m.italic || em.weight != m.weight ||
        em.symbolSet != m.symbolSet || h->GetKind() != expected) {
      continue;
    }
    const bool asked_same = eq.requestedItalic == q.requestedItalic && eq.requestedWeight == q.requestedWeight;
    const bool same_rendering = asked_same && em.emHeight == m.emHeight &&
                                eq.charAngle.GetDegrees() == q.charAngle.GetDegrees() && em.xScale == m.xScale &&
                                em.yScale == m.yScale;
    bool passes = false;
    // A scalable printer font or an outline serves any size, so height, scales and angle are
    // compared just for fixed printer fonts and bitmaps.
    if (expected == psfontkind::kResident) {
      const GDeviceFontDescription* d = h->GetDescription();
      passes = (d != nullptr && d->IsScalable() != 0) || same_rendering;
    } else if (expected == psfontkind::kType1) {
      passes = outline && asked_same;
    } else {
      passes = (download & 1) != 0 && same_rendering;
    }
    if (!passes) continue;
    // The font receives a clone of its own; the returned handle still belongs to the list.
    font->SetDeviceData(h->Clone().release());
    return h;
  }
  return nullptr;
}

void GPSDownloadedFontList::ReleaseAll() {
  GDownloadedFontList::ReleaseAll();
  encodings_.Clear();
}
