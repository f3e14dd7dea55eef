// The device's side of banding: the engine's walk through the bands of a page, and the drawing calls that
// go into the band bitmap instead of the job. Each drawing call is drawn by the engine, once per piece of
// its clip inside the band, with rectangles and paths scaled while the driver scales the page.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "devicent.h"
#include "pclxl/oldevice.h"

namespace {

// The raster operations of the band branch.
constexpr ROP4 kPatternCopy = 0xF0F0;
// Pattern where the source is 0 (ink), the destination where it is 1 (paper).
constexpr ROP4 kPatternThroughSource = 0xB8B8;
// The brush colour of a pattern brush.
constexpr ULONG kPatternBrush = 0xFFFFFFFF;

// A rectangle ordered and grown by `margin` dots.
RECTL Grown(const RECTL& r, LONG margin) {
  return RECTL{std::min(r.left, r.right) - margin, std::min(r.top, r.bottom) - margin,
               std::max(r.left, r.right) + margin, std::max(r.top, r.bottom) + margin};
}

// A scaled copy of a rectangle, and the size it had.
struct ScaledTarget {
  ScaledTarget(const GBandControllerNT& bands, const RECTL* rect) {
    if (rect == nullptr) return;
    given = rect;
    scaled = *rect;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    bands.ScaleRect(scaled);
  }
  // The scaled rectangle for one call (the callee may change it).
  RECTL* For() {
    if (given == nullptr) return nullptr;
    piece = scaled;
    return &piece;
  }
  // The scaled rectangle is not the size of the given one: a source must be stretched onto it.
  bool Stretched() const {
    return given != nullptr && (scaled.right - scaled.left != width || scaled.bottom - scaled.top != height);
  }
  // The source a blit of the given size reads from the point.
  RECTL SourceAt(const POINTL* point) const {
    const LONG x = point != nullptr ? point->x : 0, y = point != nullptr ? point->y : 0;
    return RECTL{x, y, x + width, y + height};
  }
  const RECTL* given = nullptr;
  RECTL scaled{};
  RECTL piece{};
  LONG width = 0;
  LONG height = 0;
};

// A geometric pen while the driver scales the page: its width and dash lengths scaled as the path is
// (by the larger scale, as the engine widens its own pens); otherwise the given pen.
class ScaledPen {
 public:
  ScaledPen(const GBandControllerNT& bands, LINEATTRS* given) : attributes_(given) {
    if (given == nullptr || (given->fl & LA_GEOMETRIC) == 0 || !bands.IsScaling()) return;
    const float scale = std::max(bands.GetScaleX(), bands.GetScaleY());
    copy_ = *given;
    copy_.elWidth.e = given->elWidth.e * scale;
    if ((given->fl & LA_STYLED) != 0 && given->pstyle != nullptr && given->cstyle > 0) {
      style_.assign(given->pstyle, given->pstyle + given->cstyle);
      for (FLOAT_LONG& length : style_) length.e *= scale;
      copy_.pstyle = style_.data();
    }
    attributes_ = &copy_;
  }
  LINEATTRS* Get() const { return attributes_; }

 private:
  LINEATTRS* attributes_ = nullptr;
  LINEATTRS copy_{};
  std::vector<FLOAT_LONG> style_;
};

// A brush origin while the driver scales the page: moved with the page; otherwise the given one.
class ScaledOrigin {
 public:
  ScaledOrigin(const GBandControllerNT& bands, POINTL* given) : origin_(given) {
    if (given == nullptr || !bands.IsScaling()) return;
    RECTL at{given->x, given->y, given->x, given->y};
    bands.ScaleRect(at);
    point_ = POINTL{at.left, at.top};
    origin_ = &point_;
  }
  POINTL* Get() const { return origin_; }

 private:
  POINTL* origin_ = nullptr;
  POINTL point_{};
};

// A path drawn into the band (scaled while the driver scales), piece by piece of its clip within the
// path's reach (its bounds grown by `margin` dots); the last piece's answer, and the band call ended.
template <typename Call>
BOOL PathPieces(GBandControllerNT& bands, PATHOBJ* path, CLIPOBJ* clip, LONG margin, Call call) {
  BOOL result = TRUE;
  if (path != nullptr) {
    // The clip's pieces are scaled with the page by the iterator itself.
    bands.ScalePath(path);
    const RECTL reach = bandrect::PathReach(path, margin);
    GBandClipIteratorNT pieces(bands, clip, &reach);
    while (CLIPOBJ* piece = pieces.Next()) result = call(path, piece);
  }
  bands.EndDrawing();
  return result;
}

// A blit into the band, piece by piece of its clip within its scaled target; the last piece's answer, and
// the band call ended.
template <typename Call>
BOOL BlitPieces(GBandControllerNT& bands, CLIPOBJ* clip, RECTL* targetRect, Call call) {
  BOOL result = TRUE;
  {
    ScaledTarget target(bands, targetRect);
    const RECTL reach = Grown(target.scaled, 1);
    GBandClipIteratorNT pieces(bands, clip, targetRect != nullptr ? &reach : nullptr);
    while (CLIPOBJ* piece = pieces.Next()) result = call(piece, target);
  }
  bands.EndDrawing();
  return result;
}

// An engine bitmap of the text of one string, white, with the glyphs composed into it in black.
class TextBitmap {
 public:
  TextBitmap(LONG width, LONG height, ULONG format, FLONG topDown, HDEV device) : format_(format) {
    const int bits = GBandControllerNT::BitsOfBandFormat(format);
    const int64_t stride = GBandControllerNT::StrideOf(format, width);
    if (width <= 0 || height <= 0 || stride * height > std::numeric_limits<LONG>::max()) return;
    handle_ = EngCreateBitmap(SIZEL{width, height}, static_cast<LONG>(stride), format, topDown, nullptr);
    if (handle_ == nullptr) return;
    if (device != nullptr) EngAssociateSurface(reinterpret_cast<HSURF>(handle_), device, 0);
    so = EngLockSurface(reinterpret_cast<HSURF>(handle_));
    if (so == nullptr) return;
    bits_ = bits;
    for (LONG y = 0; y < height; ++y) std::memset(Row(y), 0xFF, static_cast<size_t>(stride));
  }
  ~TextBitmap() {
    if (so != nullptr) EngUnlockSurface(so);
    if (handle_ != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(handle_));
  }
  TextBitmap(const TextBitmap&) = delete;
  TextBitmap& operator=(const TextBitmap&) = delete;

  // The ink of a glyph whose top-left pixel lands at (x, y); what falls outside the bitmap is cut off.
  void Compose(const GLYPHBITS& glyph, LONG x, LONG y) {
    const LONG rowBytes = (glyph.sizlBitmap.cx + 7) / 8;
    for (LONG gy = 0; gy < glyph.sizlBitmap.cy; ++gy) {
      const LONG ty = y + gy;
      if (ty < 0 || ty >= so->sizlBitmap.cy) continue;
      const BYTE* source = glyph.aj + int64_t{rowBytes} * gy;
      BYTE* row = Row(ty);
      for (LONG gx = 0; gx < glyph.sizlBitmap.cx; ++gx) {
        if ((source[gx / 8] & (0x80 >> (gx % 8))) == 0) continue;
        const LONG tx = x + gx;
        if (tx >= 0 && tx < so->sizlBitmap.cx) InkPixel(row, tx);
      }
    }
  }
  // Ink over a rectangle of the bitmap (an underline or strike-out), cut to the bitmap.
  void Ink(const RECTL& r) {
    const LONG left = std::max<LONG>(r.left, 0), right = std::min<LONG>(r.right, so->sizlBitmap.cx);
    const LONG top = std::max<LONG>(r.top, 0), bottom = std::min<LONG>(r.bottom, so->sizlBitmap.cy);
    for (LONG y = top; y < bottom; ++y) {
      for (LONG x = left; x < right; ++x) InkPixel(Row(y), x);
    }
  }
  ULONG Format() const { return format_; }
  SURFOBJ* so = nullptr;

 private:
  // Black: bit 0, index 0 of the grey table, or colour 0.
  void InkPixel(BYTE* row, LONG x) const {
    switch (bits_) {
      case 1: row[x / 8] = static_cast<BYTE>(row[x / 8] & ~(0x80 >> (x % 8))); break;
      case 8: row[x] = 0; break;
      default: std::memset(row + int64_t{x} * 3, 0, 3); break;
    }
  }
  BYTE* Row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + static_cast<intptr_t>(so->lDelta) * y; }

  HBITMAP handle_ = nullptr;
  ULONG format_ = 0;
  int bits_ = 0;
};

}  // namespace

namespace bandrect {

RECTL PathReach(PATHOBJ* path, LONG margin) {
  RECTFX b{};
  PATHOBJ_vGetBounds(path, &b);
  const auto dots = [](FIX v, bool up) { return static_cast<LONG>(up ? (int64_t{v} + 15) >> 4 : int64_t{v} >> 4); };
  return RECTL{dots(b.xLeft, false) - margin, dots(b.yTop, false) - margin, dots(b.xRight, true) + 1 + margin,
               dots(b.yBottom, true) + 1 + margin};
}

LONG StrokeMargin(XFORMOBJ* xform, const LINEATTRS* attributes) {
  constexpr LONG kCosmetic = 2;
  if (attributes == nullptr || (attributes->fl & LA_GEOMETRIC) == 0) return kCosmetic;
  double scale = 1.0;
  XFORML m{};
  if (xform != nullptr && XFORMOBJ_iGetXform(xform, &m) != 0) {
    scale = std::max(std::fabs(double{m.eM11}) + std::fabs(double{m.eM21}),
                     std::fabs(double{m.eM12}) + std::fabs(double{m.eM22}));
  }
  const double width = std::fabs(double{attributes->elWidth.e}) * scale;
  const double reach = width * std::max(1.0, std::fabs(double{attributes->eMiterLimit})) + kCosmetic;
  return static_cast<LONG>(std::min(reach, 1e8));
}

std::optional<RECTL> TextReach(const STROBJ* string, const RECTL* opaque, const RECTL* extra) {
  std::optional<RECTL> reach;
  const auto add = [&](const RECTL& r) {
    const RECTL o = Grown(r, 0);
    reach = reach ? Union(*reach, o) : o;
  };
  if (string != nullptr) add(string->rclBkGround);
  if (opaque != nullptr) add(*opaque);
  for (const RECTL* r = extra; r != nullptr && r->left < r->right && r->top < r->bottom; ++r) add(*r);
  if (reach) reach = Grown(*reach, std::max<LONG>(reach->bottom - reach->top, 0) + 2);
  return reach;
}

}  // namespace bandrect

// ---- the walk through the bands ------------------------------------------------------------------------

BOOL GDeviceNT::StartBanding(POINTL* point) {
  if (CheckState(devop::kStartBanding) != 0) return FALSE;
  heldBandText_.clear();
  bands_.BeginBanding();
  bands_.AdvanceBand(point, GetPageScalePair());
  flow_.banding = true;
  return TRUE;
}

BOOL GDeviceNT::NextBand(POINTL* point) {
  if (CheckState(devop::kNextBand) != 0) return FALSE;
  const int step = bands_.AdvanceBand(point, GetPageScalePair());
  // The band's image is out: the text drawn over it follows.
  SubmitHeldBandText();
  if (step == bandstep::kLastBandDone) {
    flow_.banding = false;
    SendPage();
  }
  return TRUE;
}

bool GDeviceNT::HoldsBandText() {
  const auto* backEnd = dynamic_cast<GPDLDevice*>(GetBackEnd());
  return backEnd != nullptr && !backEnd->AppliesEveryRop();
}

BOOL GDeviceNT::SubmitHeldBandText() {
  std::vector<GCountedPtr> held;
  held.swap(heldBandText_);
  for (GCountedPtr& text : held) {
    if (flow_.state == GDeviceFlow::kFailed) return FALSE;
    if (SubmitGraphic(static_cast<GCommand*>(text.Detach())) == FALSE) return FALSE;
  }
  return TRUE;
}

ULONG GDeviceNT::QueryPerBandInfo(PERBANDINFO* info) {
  if (info == nullptr) return FALSE;
  const bool scaled = bands_.GetScaleX() != 1.0f || bands_.GetScaleY() != 1.0f;
  const bool enlarged = bands_.GetScaleX() > 1.0f || bands_.GetScaleY() > 1.0f;
  if (scaled && (IsRasterized(1) == 0 || enlarged)) {
    // The text that the printer draws is placed by the page's transform, which scales it with the page:
    // the engine hands it over unscaled, and the driver goes on scaling the band's graphics itself. The
    // engine renders a page at lower resolutions only: an enlarged page is the driver's to scale as well.
    bands_.KeepDeviceResolution(&info->szlBand, &info->ulHorzRes, &info->ulVertRes);
    return TRUE;
  }
  bands_.QueryPerBandInfo(&info->bRepeatThisBand, &info->szlBand, &info->ulHorzRes, &info->ulVertRes);
  return TRUE;
}

// ---- drawing into the band ----------------------------------------------------------------------------

BOOL GDeviceNT::StrokePathOnBitmap(SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                                   POINTL* brushOrigin, LINEATTRS* attributes, MIX mix) {
  const ScaledPen pen(bands_, attributes);
  const ScaledOrigin origin(bands_, brushOrigin);
  return PathPieces(bands_, path, clip, bandrect::StrokeMargin(xform, pen.Get()), [&](PATHOBJ* scaled, CLIPOBJ* piece) {
    return EngStrokePath(band, scaled, piece, xform, brush, origin.Get(), pen.Get(), mix);
  });
}

BOOL GDeviceNT::FillPathOnBitmap(SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                                 MIX mix, FLONG options) {
  const ScaledOrigin origin(bands_, brushOrigin);
  return PathPieces(bands_, path, clip, 0, [&](PATHOBJ* scaled, CLIPOBJ* piece) {
    return EngFillPath(band, scaled, piece, brush, origin.Get(), mix, options);
  });
}

BOOL GDeviceNT::StrokeAndFillPathOnBitmap(SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                                          BRUSHOBJ* stroke, LINEATTRS* attributes, BRUSHOBJ* fill,
                                          POINTL* brushOrigin, MIX mix, FLONG options) {
  const ScaledPen pen(bands_, attributes);
  const ScaledOrigin origin(bands_, brushOrigin);
  return PathPieces(bands_, path, clip, bandrect::StrokeMargin(xform, pen.Get()), [&](PATHOBJ* scaled, CLIPOBJ* piece) {
    return EngStrokeAndFillPath(band, scaled, piece, xform, stroke, pen.Get(), fill, origin.Get(), mix, options);
  });
}

BOOL GDeviceNT::PaintOnBitmap(SURFOBJ* band, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
  BOOL result = TRUE;
  const ScaledOrigin origin(bands_, brushOrigin);
  const bool wholeBand = clip == nullptr || clip->iDComplexity == DC_TRIVIAL;
  if (!bands_.IsScaling() || wholeBand) {
    CLIPOBJ* piece = clip;
    if (bands_.ClipToBand(piece)) {
      bands_.MarkDirty();
      result = EngPaint(band, piece, brush, origin.Get(), mix);
    }
  } else if (brush != nullptr && brush->iSolidColor == kPatternBrush) {
    GBandClipIteratorNT pieces(bands_, clip);
    while (CLIPOBJ* piece = pieces.Next()) result = EngPaint(band, piece, brush, origin.Get(), mix);
  } else {
    // A solid paint through a scaled clip: the clip's outline, scaled, filled within its scaled bounds.
    RECTL bounds = clip->rclBounds;
    bands_.ScaleRect(bounds);
    if (bands_.ClipRectToBand(bounds)) {
      CLIPOBJ* rectangle = EngCreateClip();
      PATHOBJ* outline = rectangle != nullptr ? CLIPOBJ_ppoGetPath(clip) : nullptr;
      if (outline != nullptr) {
        GBandControllerNT::SetRectangleClip(rectangle, bounds);
        PATHOBJ* path = outline;
        if (bands_.ScalePath(path)) EngDeletePath(outline);
        bands_.MarkDirty();
        result = EngFillPath(band, path, rectangle, brush, origin.Get(), mix, FP_ALTERNATEMODE);
        if (path == outline) EngDeletePath(outline);
      }
      if (rectangle != nullptr) EngDeleteClip(rectangle);
    }
  }
  bands_.EndDrawing();
  return result;
}

BOOL GDeviceNT::BitBltOnBitmap(SURFOBJ* band, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                               RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
                               POINTL* brushOrigin, ROP4 rop4) {
  if (IsOverlayMode()) {
    // Overlay text is never rasterized: it goes to the job as it came.
    bands_.EndDrawing();
    return BitBlt(source, mask, clip, translation, targetRect, sourcePoint, maskPoint, brush, brushOrigin, rop4);
  }
  return BlitPieces(bands_, clip, targetRect, [&](CLIPOBJ* piece, ScaledTarget& target) {
    if (source != nullptr && target.Stretched()) {
      // A blit the driver scales is a stretch of its source onto the scaled target.
      RECTL from = target.SourceAt(sourcePoint);
      return StretchBltROPToBitmap(band, source, mask, piece, translation, nullptr, nullptr, target.For(), &from,
                                   maskPoint, HALFTONE, brush, rop4);
    }
    const ScaledOrigin origin(bands_, brushOrigin);
    return BitBltToBitmap(band, source, mask, piece, translation, target.For(), sourcePoint, target.width,
                          target.height, maskPoint, brush, origin.Get(), rop4);
  });
}

BOOL GDeviceNT::StretchBltOnBitmap(SURFOBJ* band, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                   RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint) {
  return BlitPieces(bands_, clip, targetRect, [&](CLIPOBJ* piece, ScaledTarget& target) {
    return StretchBltToBitmap(band, source, mask, piece, translation, adjustment, halftoneOrigin, target.For(),
                              sourceRect, maskPoint, HALFTONE);
  });
}

BOOL GDeviceNT::CopyBitsOnBitmap(SURFOBJ* band, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                                 RECTL* targetRect, POINTL* sourcePoint) {
  return BlitPieces(bands_, clip, targetRect, [&](CLIPOBJ* piece, ScaledTarget& target) {
    if (source != nullptr && target.Stretched()) {
      RECTL from = target.SourceAt(sourcePoint);
      return StretchBltToBitmap(band, source, nullptr, piece, translation, nullptr, nullptr, target.For(), &from,
                                nullptr, HALFTONE);
    }
    return CopyBitsToBitmap(band, source, piece, translation, target.For(), sourcePoint, target.width,
                            target.height);
  });
}

BOOL GDeviceNT::StretchBltROPOnBitmap(SURFOBJ* band, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                      XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                      RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, BRUSHOBJ* brush,
                                      ROP4 rop4) {
  return BlitPieces(bands_, clip, targetRect, [&](CLIPOBJ* piece, ScaledTarget& target) {
    return StretchBltROPToBitmap(band, source, mask, piece, translation, adjustment, halftoneOrigin, target.For(),
                                 sourceRect, maskPoint, HALFTONE, brush, rop4);
  });
}

BOOL GDeviceNT::TextOutOnBitmap(SURFOBJ* band, SURFOBJ* target, BlitHook blit, STROBJ* string, FONTOBJ* font,
                                CLIPOBJ* clip, RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground,
                                BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix) {
  // Text as black: every colour but white (and a pattern) is black for the call.
  const ULONG white = GBandControllerNT::WhiteOfFormat(bands_.GetFormat());
  ULONG savedColor = 0;
  const bool recolored = IsTextAsBlack() != 0 && foreground != nullptr && foreground->iSolidColor != white &&
                         foreground->iSolidColor != kPatternBrush;
  if (recolored) {
    savedColor = foreground->iSolidColor;
    foreground->iSolidColor = 0;
  }
  BOOL result = TRUE;
  std::optional<RECTL> reach = bandrect::TextReach(string, opaque, extra);
  if (!bands_.IsScaling()) {
    GBandClipIteratorNT pieces(bands_, clip, reach ? &*reach : nullptr);
    if (CLIPOBJ* piece = pieces.Next()) {
      result = EngTextOut(band, string, font, piece, extra, opaque, foreground, opaqueBrush, brushOrigin, mix);
    }
    bands_.EndDrawing();
  } else {
    bands_.EndDrawing();
    result = string != nullptr ? FALSE : TRUE;
    RECTL scaledReach = reach.value_or(RECTL{});
    bands_.ScaleRect(scaledReach);
    if (string != nullptr && (string->rclBkGround.right <= string->rclBkGround.left ||
                              string->rclBkGround.bottom <= string->rclBkGround.top ||
                              !bands_.ClipRectToBand(scaledReach))) {
      result = TRUE;  // nothing to compose, or nothing of it in this band
    } else if (string != nullptr) {
      // The string's text at the engine's resolution, blitted through the band branch, which scales it.
      const RECTL background = string->rclBkGround;
      const LONG width = background.right - background.left;
      const LONG height = background.bottom - background.top;
      TextBitmap text(width, height, bands_.GetFormat(), band != nullptr ? (band->fjBitmap & BMF_TOPDOWN) : BMF_TOPDOWN,
                      band != nullptr ? band->hdev : nullptr);
      if (text.so != nullptr) {
        ULONG count = 0;
        GLYPHPOS* positions = nullptr;
        const bool enumerated = string->pgp == nullptr;
        if (enumerated) STROBJ_vEnumStart(string);
        BOOL more = TRUE;
        ULONG index = 0;
        POINTL first{0, 0};
        while (more) {
          if (enumerated) {
            more = STROBJ_bEnum(string, &count, &positions);
          } else {
            count = string->cGlyphs;
            positions = string->pgp;
            more = FALSE;
          }
          for (ULONG i = 0; positions != nullptr && i < count; ++i, ++index) {
            POINTL at = positions[i].ptl;
            // Fixed-pitch text places every glyph from the first by the increment.
            if (index == 0) first = at;
            if (index > 0 && string->ulCharInc != 0) {
              at = POINTL{static_cast<LONG>(first.x + int64_t{string->ulCharInc} * index), first.y};
            }
            HGLYPH glyph = positions[i].hg;
            void* data = nullptr;
            if (font == nullptr || FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &glyph, &data) != 1 || data == nullptr) {
              continue;
            }
            const GLYPHBITS* bits = static_cast<GLYPHDATA*>(data)->gdf.pgb;
            if (bits == nullptr) continue;
            text.Compose(*bits, at.x + bits->ptlOrigin.x - background.left, at.y + bits->ptlOrigin.y - background.top);
          }
          if (count == 0) break;
        }
        // Underlines and strike-outs: a list ended by an empty rectangle.
        for (const RECTL* r = extra; r != nullptr && r->left < r->right && r->top < r->bottom; ++r) {
          text.Ink(RECTL{r->left - background.left, r->top - background.top, r->right - background.left,
                         r->bottom - background.top});
        }
        RECTL destination = background;
        POINTL sourcePoint{0, 0};
        if (destination.left < 0) {
          sourcePoint.x = -destination.left;
          destination.left = 0;
        }
        if (destination.top < 0) {
          sourcePoint.y = -destination.top;
          destination.top = 0;
        }
        result = TRUE;
        if (opaque != nullptr && opaqueBrush != nullptr) {
          result = blit(target, nullptr, nullptr, clip, nullptr, opaque, nullptr, nullptr, opaqueBrush, brushOrigin,
                        kPatternCopy);
        }
        // Ink (0) takes the foreground brush, paper (1) leaves the page.
        ULONG mono[2] = {0, 1};
        XLATEOBJ toMono{0, XO_TRIVIAL | XO_TO_MONO, static_cast<USHORT>(PAL_INDEXED),
                        static_cast<USHORT>(PAL_INDEXED), 2, mono};
        XLATEOBJ same{0, XO_TRIVIAL, 0, 0, 0, nullptr};
        POINTL origin{0, 0};
        if (destination.right > destination.left && destination.bottom > destination.top) {
          result = blit(target, text.so, nullptr, clip, text.Format() == BMF_1BPP ? &toMono : &same, &destination,
                        &sourcePoint, nullptr, foreground, &origin, kPatternThroughSource);
        }
      }
    }
  }
  if (recolored) foreground->iSolidColor = savedColor;
  return result;
}
