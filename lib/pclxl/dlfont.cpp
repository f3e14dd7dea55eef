/*
 * Keeps a device's printer-memory budget in step with the fonts sent to it, and reuses those fonts
 * for later text. Bytes charged to a font are charged to the device too, and are given back when
 * the font is released by eviction or with the whole list. Fonts are shared through counted
 * handles: a successful lookup gives the font object a clone, so a font can outlive its list. The
 * valid flag then keeps it from calling the device.
 */
#include "pclxl/dlfont.h"

#include "fonts/font.h"
#include "pclxl/oldevice.h"
#include "printer/devfont.h"

// ---- GDownloadedFont ----------------------------------------------------------------------------------------

void GDownloadedFont::AddBytesUsed(uint32_t n) {
  bytes_used_ += n;
  if (valid_) device_->ReservePrinterMemory(n);
}

void GDownloadedFont::Release() {
  // Makes a second release harmless: the memory is not given back twice and the printer is not
  // told again to remove the font.
  if (bytes_used_ == 0) return;
  if (valid_) {
    // A resident font belongs to the printer, so it is not removed there, but the bytes charged
    // for it are still returned.
    if (kind_ != GDownloadKind::kResident) device_->RemoveFont(name_);
    device_->ReleasePrinterMemory(bytes_used_);
  }
  bytes_used_ = 0;
  glyph_count_ = 0;
  sent_.Clear();
}

// ---- GFontHandle --------------------------------------------------------------------------------------------

GFontHandle::GFontHandle(GDownloadedFont* font) : font_(font) { font_->use_count_.fetch_add(1); }

GFontHandle::~GFontHandle() {
  // fetch_sub answers the count before the subtraction, so 1 means this was the last handle. With
  // two handles, the first to go sees 2 and leaves the font alone.
  if (font_->use_count_.fetch_sub(1) == 1) delete font_;
}

// ---- GDownloadedFontList ------------------------------------------------------------------------------------

GDownloadedFontList::~GDownloadedFontList() {
  for (Entry& e : entries_) e.handle->Invalidate();
}

uint32_t GDownloadedFontList::TotalBytes() const {
  uint32_t total = 0;
  for (const Entry& e : entries_) total += e.handle->GetBytesUsed();
  return total;
}

void GDownloadedFontList::Add(const GFontMetrics& metrics, const GFontRequest& request,
                              std::unique_ptr<GFontHandle> handle) {
  if (handle == nullptr) return;
  entries_.push_back(Entry{metrics, request, std::move(handle)});
}

uint32_t GDownloadedFontList::EvictLeastRecentlyUsed() {
  GFontHandle* oldest = nullptr;
  for (Entry& e : entries_) {
    GFontHandle* h = e.handle.get();
    const GDownloadKind kind = h->GetKind();
    if (kind != GDownloadKind::kBitmap && kind != GDownloadKind::kTrueType) continue;
    // A released font stays in the list with 0 bytes; choosing it would free nothing.
    if (h->GetBytesUsed() == 0) continue;
    if (oldest == nullptr || h->GetLastUse() < oldest->GetLastUse()) oldest = h;
  }
  if (oldest == nullptr) return 0;
  // Taken before the release, which sets the count to 0.
  const uint32_t bytes = oldest->GetBytesUsed();
  oldest->Release();
  return bytes;
}

void GDownloadedFontList::ReleaseAll() {
  for (Entry& e : entries_) e.handle->Release();
}

// ---- the PCL XL classes ---------------------------------------------------------------------------------

GOstrelFontHandle::GOstrelFontHandle(GPDLDevice* device) : GFontHandle(new GOstrelDownloadedFont(device)) {}

std::unique_ptr<GFontHandle> GOstrelFontHandle::Clone() const {
  // Uses the private constructor that takes an existing font, so the clone adds a use and creates
  // no second font.
  return std::unique_ptr<GFontHandle>(new GOstrelFontHandle(OstrelFont()));
}

namespace {

bool SameAngle(const GAngle& a, const GAngle& b) { return a.GetDegrees() == b.GetDegrees(); }

}  // namespace

GFontHandle* GOstrelDownloadedFontList::Find(GFont* font) {
  if (font == nullptr) return nullptr;
  const GFontMetrics& m = font->GetMetrics();
  const GFontRequest& q = font->GetRequest();
  const int16_t k = font->GetKind();
  GDownloadKind expected = GDownloadKind::kBitmap;
  // The resident flag is tested first and so wins over the TrueType bit of the font's kind.
  if ((q.fontFlags & fontflag::kResidentFont) != 0) {
    expected = GDownloadKind::kResident;
  } else if ((k & 2) != 0) {
    expected = GDownloadKind::kTrueType;
  }

  // Neither the bytes held nor the sent codes are looked at, so a released entry still matches and
  // can be used again.
  for (const Entry& e : Entries()) {
    const GFontMetrics& em = e.metrics;
    const GFontRequest& eq = e.request;
    GFontHandle* h = e.handle.get();
    if (em.typefaceName != m.typefaceName || em.italic != m.italic || em.weight != m.weight ||
        em.symbolSet != m.symbolSet) {
      continue;
    }
    if (h->GetKind() != expected) continue;
    const bool same_rendering = em.emHeight == m.emHeight && eq.requestedItalic == q.requestedItalic &&
                                eq.requestedWeight == q.requestedWeight && em.verticalFont == m.verticalFont &&
                                SameAngle(eq.charAngle, q.charAngle) && em.xScale == m.xScale &&
                                em.yScale == m.yScale;
    bool passes = false;
    switch (expected) {
      case GDownloadKind::kResident: {
        const GDeviceFontDescription* d = h->GetDescription();
        // A scalable resident font fits any requested size or angle; one that is not scalable, or
        // has no description, must match the full rendering.
        passes = (d != nullptr && d->IsScalable() != 0) || same_rendering;
        break;
      }
      case GDownloadKind::kTrueType:
        // Height, scale and angle are not compared, so one TrueType download serves, for example,
        // text of two heights.
        passes = (k & 2) != 0 && em.verticalFont == m.verticalFont;
        break;
      default:
        passes = (k & 1) != 0 && same_rendering;
        break;
    }
    if (!passes) continue;
    font->SetDeviceData(h->Clone().release());
    return h;
  }
  return nullptr;
}
