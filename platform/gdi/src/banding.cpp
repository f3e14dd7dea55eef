// Banded pages: the page's journal is played once per band, moved by the band's origin, scaled when the
// driver asks for other resolutions, with every clip cut to the band.
#include <algorithm>
#include <atomic>

#include "draw.h"
#include "winplat/gdicontrol.h"

namespace wingdi {
namespace {

std::atomic<bool>& QueryFlag() {
  static std::atomic<bool> query{true};
  return query;
}

}  // namespace

bool QueryPerBandInfoEnabled() { return QueryFlag().load(); }

bool PlayBandedPage(const Device& device, const std::vector<DrawOp>& journal) {
  SURFOBJ* so = nullptr;
  SIZEL size{};
  {
    std::lock_guard lock(EngineLock());
    const auto surface = FindSurfaceLocked(device.surface);
    if (!surface) return false;
    so = &surface->so;
    size = surface->so.sizlBitmap;
  }
  const auto start = device.library->Hook<PFN_DrvStartBanding>(INDEX_DrvStartBanding);
  const auto next = device.library->Hook<PFN_DrvNextBand>(INDEX_DrvNextBand);
  const auto query = QueryPerBandInfoEnabled() ? device.library->Hook<PFN_DrvQueryPerBandInfo>(INDEX_DrvQueryPerBandInfo)
                                               : nullptr;
  if (start == nullptr || next == nullptr) {
    // A driver without banding hooks gets its page whole.
    bool ok = true;
    for (const DrawOp& op : journal) ok = Execute(device, op, Placement{}) && ok;
    const auto send = device.library->Hook<PFN_DrvSendPage>(INDEX_DrvSendPage);
    return (send == nullptr || send(so)) && ok;
  }
  POINTL origin{0, 0};
  if (!start(so, &origin)) return false;
  // A driver whose bands never end is stopped after one band per page row.
  const int64_t maxBands = std::max<int64_t>(size.cy, 1);
  int64_t bands = 0;
  while (!(origin.x == -1 && origin.y == -1)) {
    if (++bands > maxBands) return false;
    PERBANDINFO info{FALSE, size, device.gdiInfo.ulHorzRes, device.gdiInfo.ulVertRes};
    Placement placement;
    placement.origin = origin;
    placement.band = RECTL{0, 0, size.cx, size.cy};
    bool draw = true;
    if (query != nullptr) {
      const ULONG answer = query(so, &info);
      if (answer == DDI_ERROR) {
        draw = false;
      } else if (answer > 0) {
        // Resolutions below the device's scale the page down (never up).
        if (info.ulHorzRes > 0 && info.ulHorzRes < device.gdiInfo.ulHorzRes) {
          placement.sx = double(info.ulHorzRes) / device.gdiInfo.ulHorzRes;
        }
        if (info.ulVertRes > 0 && info.ulVertRes < device.gdiInfo.ulVertRes) {
          placement.sy = double(info.ulVertRes) / device.gdiInfo.ulVertRes;
        }
        if (info.szlBand.cx > 0 && info.szlBand.cy > 0) {
          placement.band = RECTL{0, 0, std::min(info.szlBand.cx, size.cx), std::min(info.szlBand.cy, size.cy)};
        }
      } else {
        info.bRepeatThisBand = FALSE;
      }
    }
    if (draw) {
      for (const DrawOp& op : journal) Execute(device, op, placement);
      if (info.bRepeatThisBand) continue;
    }
    if (!next(so, &origin)) return false;
  }
  return true;
}

}  // namespace wingdi

void winplat::gdi::control::SetQueryPerBandInfo(bool query) { wingdi::QueryFlag().store(query); }
