#pragma once
// GPagePictureNT: the engine's own picture of a page that goes to the printer as vectors, kept for a
// back-end whose language cannot apply the raster operations that read the page. The engine draws every
// drawing call of the page into it as well (as it draws a rasterized page into the band bitmap), so that a
// call whose operation reads the page can go to the printer as the picture of its area, which holds what
// the operation made of the page under it.
#include <cstdint>

#include "winplat/winddi.h"

class GPagePictureNT {
 public:
  GPagePictureNT() = default;
  ~GPagePictureNT() { Drop(); }
  GPagePictureNT(const GPagePictureNT&) = delete;
  GPagePictureNT& operator=(const GPagePictureNT&) = delete;

  // A new page of that size (the engine's page, 24 bits per pixel in the device's colours): the bitmap is
  // made when there is none of that size and painted white, or what the last page drew into is painted
  // white again. False (and no picture) when it cannot be made.
  bool StartPage(HDEV engineDevice, SIZEL size);
  // Something was drawn into the rectangle of the picture.
  void MarkDrawn(const RECTL& rect);
  // Each pixel of the rectangle (cut to the picture) becomes its grey level, as a job in greys prints it.
  void MakeGrey(const RECTL& rect);
  // The picture goes (a page that does not need one, the surface disabled).
  void Drop();
  // The bitmap's surface while a page has one.
  SURFOBJ* Surface() const { return surface_; }
  // The part of the page that a call reaching over `reach` can draw into: cut to the bounds of its clip
  // (none or a trivial one cuts nothing) and to the page; empty (left >= right or top >= bottom) when none.
  RECTL AreaOf(const RECTL& reach, const CLIPOBJ* clip) const;

 private:
  HBITMAP bitmap_ = nullptr;
  SURFOBJ* surface_ = nullptr;
  // What the page drew into (empty: nothing).
  RECTL drawn_{0, 0, 0, 0};
};
