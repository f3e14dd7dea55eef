/*
 * Works out a paper's size, printable size and origin in dots for one orientation. The two
 * variants that take job settings read the values they lack from them and pass on to
 * ComputePrintableArea. That function takes the size in dots, turns it, fetches the margins, and
 * fills the result after all values have passed the range check.
 */
#include "runtime/prtarea.h"

#include <optional>

#include "core/custsize.h"
#include "core/valattr.h"

namespace {

struct Margins {
  uint64_t left = 0, top = 0, right = 0, bottom = 0;  // in dots
};

// Accepts either value class; an empty result keeps a missing margin apart from one that is 0.
std::optional<int64_t> ValueOf(GObject* tree, int32_t id) {
  if (auto* v = FindKind<GValueAttribute>(tree, id)) return v->GetValue();
  if (auto* v = FindKind<GValue32Attribute>(tree, id)) return v->GetValue();
  return std::nullopt;
}

// A margin pool takes precedence: once one is found the device margins are not consulted, even if
// its record is missing or the orientation is not a quarter turn. Both of those give zero margins.
Margins FindMargins(GObject* settings, uint16_t xRes, uint16_t yRes, int32_t orientation) {
  Margins m;
  if (settings == nullptr) return m;
  if (auto* pool = FindKind<GMarginPool>(settings, attrid::kMarginPool)) {
    const GMarginRecord* record = pool->GetAt(0);
    int index = -1;
    switch (orientation) {
      case 0: index = 0; break;
      case 90: index = 1; break;
      case 180: index = 2; break;
      case 270: index = 3; break;
      default: break;
    }
    if (record == nullptr || index < 0) return m;
    // The products are formed in 64 bits and the division drops the fraction: 4233 micrometres at
    // 600 dpi give 2539800 / 25400 = 99 dots, not 100.
    const GMarginRecord::Set& set = record->rotation[index];
    // Micrometres to dots.
    m.left = uint64_t{set.left} * xRes / 25400;
    m.top = uint64_t{set.top} * yRes / 25400;
    m.right = uint64_t{set.right} * xRes / 25400;
    m.bottom = uint64_t{set.bottom} * yRes / 25400;
    return m;
  }
  // The caller may pass the device margins node itself or a tree that contains it.
  GObject* device = settings->GetId() == attrid::kDeviceMargins ? settings : settings->FindById(attrid::kDeviceMargins);
  if (device == nullptr) return m;
  const auto left = ValueOf(device, attrid::kLeftMargin), top = ValueOf(device, attrid::kTopMargin),
             right = ValueOf(device, attrid::kRightMargin), bottom = ValueOf(device, attrid::kBottomMargin);
  // One missing or negative value leaves all four margins at 0, so a partial set is not applied.
  if (!left || !top || !right || !bottom || *left < 0 || *top < 0 || *right < 0 || *bottom < 0) return m;
  // Ten-thousandths of an inch to dots.
  m.left = static_cast<uint64_t>(*left) * xRes / 10000;
  m.top = static_cast<uint64_t>(*top) * yRes / 10000;
  m.right = static_cast<uint64_t>(*right) * xRes / 10000;
  m.bottom = static_cast<uint64_t>(*bottom) * yRes / 10000;
  return m;
}

// The result's fields are int16_t, so 32767 is the largest dot count that survives the casts.
bool Fits(uint64_t v) { return v <= 0x7FFF; }

// Gives 0 when the pair or the value is missing, or when the value is not positive.
uint16_t Resolution(GObject* settings, int32_t id) {
  GObject* pair = settings != nullptr ? settings->FindById(attrid::kResolution) : nullptr;
  auto* value = FindKind<GValueAttribute>(pair, id);
  return value != nullptr && value->GetValue() > 0 ? static_cast<uint16_t>(value->GetValue()) : 0;
}

int32_t Orientation(GObject* settings) {
  auto* value = FindKind<GValueAttribute>(settings, attrid::kOrientation);
  return value != nullptr ? value->GetValue() : 0;
}

}  // namespace

bool ComputePrintableArea(const GCustomMediaSize& size, GObject* printerSettings, uint16_t xResolution,
                          uint16_t yResolution, int32_t orientation, GPrintableArea& area) {
  uint32_t width = 0, height = 0;
  if (!size.GetSizeInDots(xResolution, yResolution, width, height)) return false;
  // Only the size is turned here; the pool's margin sets are already chosen by orientation.
  if (orientation == 90 || orientation == 270) std::swap(width, height);
  const Margins m = FindMargins(printerSettings, xResolution, yResolution, orientation);
  // This check comes before the first write to area, so a false result leaves the caller's
  // structure as it was.
  if (!Fits(width) || !Fits(height) || !Fits(m.left) || !Fits(m.top) || !Fits(m.right) || !Fits(m.bottom)) {
    return false;
  }
  area.name = size.GetName();
  area.width = static_cast<int16_t>(width);
  area.height = static_cast<int16_t>(height);
  area.originX = static_cast<int16_t>(m.left);
  area.originY = static_cast<int16_t>(m.top);
  area.printableWidth = static_cast<int16_t>(static_cast<int64_t>(width) - m.left - m.right);
  area.printableHeight = static_cast<int16_t>(static_cast<int64_t>(height) - m.top - m.bottom);
  area.rotation = orientation;
  area.id = size.GetPaperCode();
  area.xResolution = xResolution;
  area.yResolution = yResolution;
  return true;
}

bool ComputePrintableAreaForMedia(const GCustomMediaSize& size, GObject* jobSettings, GObject* printerSettings,
                                  GPrintableArea& area) {
  return ComputePrintableArea(size, printerSettings, Resolution(jobSettings, attrid::kResolutionX),
                              Resolution(jobSettings, attrid::kResolutionY), Orientation(jobSettings), area);
}

bool ComputePrintableAreaForSize(const GCustomMediaSize& size, GObject* jobSettings, GObject* printerSettings,
                                 uint16_t xResolution, uint16_t yResolution, GPrintableArea& area) {
  return ComputePrintableArea(size, printerSettings, xResolution, yResolution, Orientation(jobSettings), area);
}
