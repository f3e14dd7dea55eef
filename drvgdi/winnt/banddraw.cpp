// The device's side of banding: the engine's walk through the bands of a page, and the drawing calls that
// go into the band bitmap instead of the job. Each drawing call is drawn by the engine, once per piece of
// its clip inside the band, with rectangles and paths scaled while the driver scales the page.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "devicent.h"

namespace {

// The raster operations of the band branch.
constexpr ROP4 kPatternCopy = 0xF0F0;
// Pattern where the source is 0 (ink), the destination where it is 1 (paper).
constexpr ROP4 kPatternThroughSource = 0xB8B8;
// The brush colour of a pattern brush.
constexpr ULONG kPatternBrush = 0xFFFFFFFF;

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
  const RECTL* given = nullptr;
  RECTL scaled{};
  RECTL piece{};
  LONG width = 0;
  LONG height = 0;
};

// An engine bitmap of the text of one string, white, with the glyphs composed into it in black.
class TextBitmap {
 public:
  TextBitmap(LONG width, LONG height, ULONG format, FLONG topDown, HDEV device) : format_(format) {
    const int bits = GBandControllerNT::BitsOfBandFormat(format);
    const int64_t stride = ((int64_t{bits} * width + 31) / 32) * 4;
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

// ---- the walk through the bands ------------------------------------------------------------------------

BOOL GDeviceNT::StartBanding(POINTL* point) {
  if (CheckState(devop::kStartBanding) != 0) return FALSE;
  bands_.BeginBanding();
  bands_.AdvanceBand(point, GetPageScalePair());
  flow_.banding = true;
  return TRUE;
}

BOOL GDeviceNT::NextBand(POINTL* point) {
  if (CheckState(devop::kNextBand) != 0) return FALSE;
  if (bands_.AdvanceBand(point, GetPageScalePair()) == bandstep::kLastBandDone) {
    flow_.banding = false;
    SendPage();
  }
  return TRUE;
}

ULONG GDeviceNT::QueryPerBandInfo(PERBANDINFO* info) {
  if (info == nullptr) return FALSE;
  bands_.QueryPerBandInfo(&info->bRepeatThisBand, &info->szlBand, &info->ulHorzRes, &info->ulVertRes);
  return TRUE;
}

// ---- drawing into the band ----------------------------------------------------------------------------

BOOL GDeviceNT::StrokePathOnBitmap(SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                                   POINTL* brushOrigin, LINEATTRS* attributes, MIX mix) {
  BOOL result = TRUE;
  {
    // The pieces are scaled with the page, so they are cut before the path is.
    GBandClipIteratorNT pieces(bands_, clip);
    bands_.ScalePath(path);
    while (CLIPOBJ* piece = pieces.Next()) {
      result = EngStrokePath(band, path, piece, xform, brush, brushOrigin, attributes, mix);
    }
  }
  bands_.EndDrawing();
  return result;
}

BOOL GDeviceNT::FillPathOnBitmap(SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                                 MIX mix, FLONG options) {
  BOOL result = TRUE;
  {
    GBandClipIteratorNT pieces(bands_, clip);
    bands_.ScalePath(path);
    while (CLIPOBJ* piece = pieces.Next()) result = EngFillPath(band, path, piece, brush, brushOrigin, mix, options);
  }
  bands_.EndDrawing();
  return result;
}

BOOL GDeviceNT::StrokeAndFillPathOnBitmap(SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                                          BRUSHOBJ* stroke, LINEATTRS* attributes, BRUSHOBJ* fill,
                                          POINTL* brushOrigin, MIX mix, FLONG options) {
  BOOL result = TRUE;
  {
    GBandClipIteratorNT pieces(bands_, clip);
    bands_.ScalePath(path);
    while (CLIPOBJ* piece = pieces.Next()) {
      result = EngStrokeAndFillPath(band, path, piece, xform, stroke, attributes, fill, brushOrigin, mix, options);
    }
  }
  bands_.EndDrawing();
  return result;
}

BOOL GDeviceNT::PaintOnBitmap(SURFOBJ* band, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
  BOOL result = TRUE;
  const bool wholeBand = clip == nullptr || clip->iDComplexity == DC_TRIVIAL;
  if (!bands_.IsScaling() || wholeBand) {
    CLIPOBJ* piece = clip;
    if (bands_.ClipToBand(piece)) {
      bands_.MarkDirty();
      result = EngPaint(band, piece, brush, brushOrigin, mix);
    }
  } else if (brush != nullptr && brush->iSolidColor == kPatternBrush) {
    GBandClipIteratorNT pieces(bands_, clip);
    while (CLIPOBJ* piece = pieces.Next()) result = EngPaint(band, piece, brush, brushOrigin, mix);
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
        result = EngFillPath(band, path, rectangle, brush, brushOrigin, mix, FP_ALTERNATEMODE);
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
  BOOL result = TRUE;
  if (IsOverlayMode()) {
    // Overlay text is never rasterized: it goes to the job as it came.
    bands_.EndDrawing();
    return BitBlt(source, mask, clip, translation, targetRect, sourcePoint, maskPoint, brush, brushOrigin, rop4);
  }
  {
    ScaledTarget target(bands_, targetRect);
    GBandClipIteratorNT pieces(bands_, clip);
    while (CLIPOBJ* piece = pieces.Next()) {
      result = BitBltToBitmap(band, source, mask, piece, translation, target.For(), sourcePoint, target.width,
                              target.height, maskPoint, brush, brushOrigin, rop4);
    }
  }
  bands_.EndDrawing();
  return result;
}

BOOL GDeviceNT::StretchBltOnBitmap(SURFOBJ* band, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                   RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint) {
  BOOL result = TRUE;
  {
    ScaledTarget target(bands_, targetRect);
    GBandClipIteratorNT pieces(bands_, clip);
    while (CLIPOBJ* piece = pieces.Next()) {
      result = StretchBltToBitmap(band, source, mask, piece, translation, adjustment, halftoneOrigin, target.For(),
                                  sourceRect, maskPoint, HALFTONE);
    }
  }
  bands_.EndDrawing();
  return result;
}

BOOL GDeviceNT::CopyBitsOnBitmap(SURFOBJ* band, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                                 RECTL* targetRect, POINTL* sourcePoint) {
  BOOL result = TRUE;
  {
    ScaledTarget target(bands_, targetRect);
    GBandClipIteratorNT pieces(bands_, clip);
    while (CLIPOBJ* piece = pieces.Next()) {
      result = CopyBitsToBitmap(band, source, piece, translation, target.For(), sourcePoint, target.width,
                                target.height);
    }
  }
  bands_.EndDrawing();
  return result;
}

BOOL GDeviceNT::StretchBltROPOnBitmap(SURFOBJ* band, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                                      XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                                      RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, BRUSHOBJ* brush,
                                      ROP4 rop4) {
  BOOL result = TRUE;
  {
    ScaledTarget target(bands_, targetRect);
    GBandClipIteratorNT pieces(bands_, clip);
    while (CLIPOBJ* piece = pieces.Next()) {
      result = StretchBltROPToBitmap(band, source, mask, piece, translation, adjustment, halftoneOrigin, target.For(),
                                     sourceRect, maskPoint, HALFTONE, brush, rop4);
    }
  }
  bands_.EndDrawing();
  return result;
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
  if (!bands_.IsScaling()) {
    CLIPOBJ* piece = clip;
    if (bands_.ClipToBand(piece)) {
      bands_.MarkDirty();
      result = EngTextOut(band, string, font, piece, extra, opaque, foreground, opaqueBrush, brushOrigin, mix);
    }
    bands_.EndDrawing();
  } else {
    bands_.EndDrawing();
    result = string != nullptr ? FALSE : TRUE;
    if (string != nullptr && (string->rclBkGround.right <= string->rclBkGround.left ||
                              string->rclBkGround.bottom <= string->rclBkGround.top)) {
      result = TRUE;  // nothing to compose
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
        result = blit(target, text.so, nullptr, clip, text.Format() == BMF_1BPP ? &toMono : &same, &destination,
                      &sourcePoint, nullptr, foreground, &origin, kPatternThroughSource);
      }
    }
  }
  if (recolored) foreground->iSolidColor = savedColor;
  return result;
}
