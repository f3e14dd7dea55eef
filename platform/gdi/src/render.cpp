// Turns one drawing of a DC into the driver's hook calls. A hook is called only when the surface hooks
// it; when it is not hooked or answers FALSE, the next form of the same drawing is sent: a stroke-and-
// fill as a fill then a stroke, a fill as its region painted (DrvPaint, else DrvBitBlt with the brush),
// a stroke as its widened outline filled, a picture at its size as DrvCopyBits or DrvBitBlt, a stretched
// one as DrvStretchBlt or DrvStretchBltROP, else stretched here and sent with DrvBitBlt. A bitmap surface
// that hooks nothing (a memory DC's) is drawn by the engine's own fall-backs, and so is one whose driver
// refuses every form.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "draw.h"
#include "raster.h"
#include "textrun.h"
#include "winplat/gdicontrol.h"

namespace wingdi {
namespace {

// Rows and columns of a driver's dither, at most.
constexpr ULONG kMaxDither = 256;

bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
// Rectangles that do not meet give an inverted result rather than zeros, so test it with Empty
// before using its size.
RECTL Intersect(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Spreads the four truth-table bits of a binary operation over a ternary one in which the source
// plays no part. R2_COPYPEN is 13: f is 12, the low pair 0 and the high pair 3, giving 0xF0
// (PATCOPY). R2_XORPEN is 7: f is 6, giving 0x0A + 0x50 = 0x5A (PATINVERT).
BYTE Rop3OfRop2(int rop2) {
  const int f = (rop2 - 1) & 15;
  return static_cast<BYTE>((f & 3) * 0x05 + ((f >> 2) & 3) * 0x50);
}

// ---- Transforms the driver may ask about -------------------------------------------------------
using Xform = EngineXform;

// Leads from the XFORMOBJ a driver holds back to the matrix behind it. It is read and changed
// under the engine lock, and never deleted, so it outlasts the objects that unregister from it.
std::unordered_map<const XFORMOBJ*, Xform*>& Xforms() {
  static auto* table = new std::unordered_map<const XFORMOBJ*, Xform*>();
  return *table;
}

// The transforms made through the control interface, which it deletes.
std::unordered_set<const XFORMOBJ*>& MadeXforms() {
  static auto* made = new std::unordered_set<const XFORMOBJ*>();
  return *made;
}

// Registers a transform for the length of one driver call, so that XFORMOBJ_iGetXform and
// XFORMOBJ_bApplyXform find it when the driver asks. The table holds the address of a member,
// hence no copying. It takes the engine lock itself, so it is made while the lock is free.
class ScopedXform {
 public:
  explicit ScopedXform(const Affine& matrix) {
    xform_.matrix = matrix;
    std::lock_guard lock(EngineLock());
    Xforms()[&xform_.xo] = &xform_;
  }
  ~ScopedXform() {
    std::lock_guard lock(EngineLock());
    Xforms().erase(&xform_.xo);
  }
  ScopedXform(const ScopedXform&) = delete;
  ScopedXform& operator=(const ScopedXform&) = delete;
  XFORMOBJ* get() { return &xform_.xo; }

 private:
  Xform xform_;
};

// ---- Placement of a journalled call -------------------------------------------------------------
class Placer {
 public:
  explicit Placer(const Placement& p) : p_(p) {}
  bool Moved() const { return p_.origin.x != 0 || p_.origin.y != 0 || p_.sx != 1 || p_.sy != 1; }
  // Moves a 28.4 coordinate by the origin, which is in whole pixels and so counts 16 times, then
  // scales it. With origin 100 and scale 1, 1700 (106.25 pixels) becomes 100 (6.25 pixels).
  FIX X(FIX x) const { return Fix((double(x) - 16.0 * p_.origin.x) * p_.sx); }
  FIX Y(FIX y) const { return Fix((double(y) - 16.0 * p_.origin.y) * p_.sy); }
  // The same placement for whole pixels: with origin 100 and scale 0.5, 130 becomes 15. Edges are
  // placed one by one, so rectangles that share an edge still share it after scaling.
  LONG PX(LONG x) const { return Pixel((double(x) - p_.origin.x) * p_.sx); }
  LONG PY(LONG y) const { return Pixel((double(y) - p_.origin.y) * p_.sy); }
  RECTL Rect(const RECTL& r) const { return RECTL{PX(r.left), PY(r.top), PX(r.right), PY(r.bottom)}; }
  std::vector<PathRecord> Path(std::vector<PathRecord> path) const {
    if (!Moved()) return path;
    for (auto& r : path) {
      for (auto& pt : r.points) pt = POINTFIX{X(pt.x), Y(pt.y)};
    }
    return path;
  }

 private:
  // Clamped before the cast, as converting a double outside the integer's range is undefined.
  static FIX Fix(double v) { return static_cast<FIX>(std::clamp(std::nearbyint(v), -kMaxFix * 16, kMaxFix * 16)); }
  // The limit is 2 to the 30th on either side. Two placed edges can then lie 2147483648 apart, one
  // more than a LONG holds, which is why sizes are taken in 64 bits where they matter.
  static LONG Pixel(double v) { return static_cast<LONG>(std::clamp(std::nearbyint(v), -1073741824.0, 1073741824.0)); }
  Placement p_;
};

// ---- Engine objects made for one call -----------------------------------------------------------
class ScopedClip {
 public:
  // Each clip gets a fresh iUniq, by which a driver can tell a clip it has already seen from a new
  // one.
  ScopedClip() {
    std::lock_guard lock(EngineLock());
    clip_ = NewClipLocked();
    clip_->co.iUniq = NextUniq();
    clip_->co.iMode = TC_RECTANGLES;
  }
  ~ScopedClip() { EngDeleteClip(&clip_->co); }
  ScopedClip(const ScopedClip&) = delete;
  ScopedClip& operator=(const ScopedClip&) = delete;
  CLIPOBJ* get() { return &clip_->co; }
  Clip& clip() { return *clip_; }
  // The clip of a region: DC_RECT for one rectangle, DC_COMPLEX for more.
  void SetRegion(pixman_region32_t* region) {
    std::lock_guard lock(EngineLock());
    pixman_region32_copy(&clip_->region, region);
    int count = 0;
    pixman_region32_rectangles(region, &count);
    const pixman_box32_t* e = pixman_region32_extents(region);
    clip_->co.rclBounds = RECTL{e->x1, e->y1, e->x2, e->y2};
    // No rectangles at all also gives DC_RECT, so emptiness has to be tested on the region and not
    // read from the complexity. Three rectangles give DC_COMPLEX with FC_RECT4, five give
    // FC_COMPLEX.
    clip_->co.iDComplexity = count <= 1 ? DC_RECT : DC_COMPLEX;
    clip_->co.iFComplexity = count <= 1 ? FC_RECT : count <= 4 ? FC_RECT4 : FC_COMPLEX;
  }

 private:
  Clip* clip_ = nullptr;
};

class ScopedPath {
 public:
  // Replays the records into an engine path. A record that begins a subpath spends its first point
  // on the move; one that continues hands over all its points, after a move to the last known
  // point if no figure is open.
  ScopedPath(const std::vector<PathRecord>& records, bool ellipse) {
    std::lock_guard lock(EngineLock());
    path_ = NewPathLocked();
    POINTFIX current{0, 0};
    for (const PathRecord& r : records) {
      size_t from = 0;
      if ((r.flags & PD_BEGINSUBPATH) != 0 && !r.points.empty()) {
        MoveToLocked(*path_, r.points.front());
        current = r.points.front();
        from = 1;
      } else if (!path_->figureOpen) {
        MoveToLocked(*path_, current);
      }
      // A record with only its starting point adds no line, and current then stays at the point
      // moved to.
      if (r.points.size() > from) {
        LineToLocked(*path_, r.points.data() + from, static_cast<ULONG>(r.points.size() - from),
                     (r.flags & PD_BEZIERS) != 0);
        current = r.points.back();
      }
      if ((r.flags & PD_CLOSEFIGURE) != 0) CloseFigureLocked(*path_);
    }
    if (ellipse) path_->po.fl |= PO_ELLIPSE;
  }
  ~ScopedPath() { EngDeletePath(&path_->po); }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;
  PATHOBJ* get() { return &path_->po; }

 private:
  Path* path_ = nullptr;
};

// Owns one realized brush and deletes it at the end of the scope or when Reset replaces it. Until
// Reset is called get() is null, which is what a drawing without a brush passes on.
class ScopedBrush {
 public:
  ScopedBrush() = default;
  ~ScopedBrush() {
    if (brush_ != nullptr) winplat::gdi::control::DeleteBrush(brush_);
  }
  ScopedBrush(const ScopedBrush&) = delete;
  ScopedBrush& operator=(const ScopedBrush&) = delete;
  void Reset(BRUSHOBJ* brush) {
    if (brush_ != nullptr) winplat::gdi::control::DeleteBrush(brush_);
    brush_ = brush;
  }
  BRUSHOBJ* get() { return brush_; }

 private:
  BRUSHOBJ* brush_ = nullptr;
};

class ScopedTranslation {
 public:
  // With a background colour and a one-bit target of a colour source: XO_TO_MONO, that colour 1, others 0.
  ScopedTranslation(const Surface& source, const Surface& target, std::optional<COLORREF> monoBackground = {}) {
    std::lock_guard lock(EngineLock());
    const auto from = source.EffectivePalette();
    translation_ = MakeTranslationLocked(*from, *target.EffectivePalette());
    // The colour-to-mono rule applies only when the target has one bit per pixel and the source
    // has more.
    if (monoBackground && target.so.iBitmapFormat == BMF_1BPP && source.so.iBitmapFormat != BMF_1BPP) {
      Translation& t = *translation_;
      const Rgb background = RgbOfColorRef(*monoBackground);
      t.xo.flXlate |= XO_TO_MONO;
      if (from->mode == PAL_INDEXED) {
        // An indexed source has its answer worked out once per palette entry. With a white
        // background, an entry 0xFFFFFF maps to 1 and the rest to 0.
        for (size_t i = 0; i < from->colors.size(); ++i) {
          const ULONG c = from->colors[i];
          t.vector[i] = ((c >> 16) & 0xFF) == background.r && ((c >> 8) & 0xFF) == background.g && (c & 0xFF) == background.b;
        }
      } else {
        // A source without a palette table has too many colours to list, so the background is
        // stored for a comparison per pixel.
        t.toMono = true;
        t.monoBackground = background;
      }
    }
    // Registered last, when the table is complete, so that a lookup does not meet a half-built
    // translation.
    RegisterTranslationLocked(translation_.get());
  }
  // This body runs before the member is destroyed, so the translation leaves the table while it is
  // still alive.
  ~ScopedTranslation() {
    std::lock_guard lock(EngineLock());
    UnregisterTranslationLocked(translation_.get());
  }
  ScopedTranslation(const ScopedTranslation&) = delete;
  ScopedTranslation& operator=(const ScopedTranslation&) = delete;
  XLATEOBJ* get() { return &translation_->xo; }

 private:
  std::unique_ptr<Translation> translation_;
};

// ---- One call ------------------------------------------------------------------------------------
class Renderer {
 public:
  // The shared pointer keeps the surface, and so the SURFOBJ in so_, alive for the drawing. The
  // device and the operation are held by reference and must outlive the renderer.
  Renderer(const Device& device, const std::shared_ptr<Surface>& surface, const DrawOp& op, const Placement& placement)
      : device_(device), surface_(surface), so_(&surface->so), op_(op), placer_(placement), placement_(placement) {}

  bool Run();

 private:
  template <class F>
  F Hook(ULONG index, FLONG hook) const {
    // Null when the surface does not hook the call or the library has no such function, so callers
    // treat both alike and go on to the next form. Calls without a HOOK_ flag, such as
    // DrvDrawEscape, are fetched from the library directly.
    return (surface_->hooks & hook) != 0 ? device_.library->Hook<F>(index) : nullptr;
  }
  bool Caps(FLONG caps) const { return (device_.devInfo.flGraphicsCaps & caps) != 0; }
  // A bitmap the engine can draw into itself; Own: one that hooks nothing, drawn by the engine alone.
  bool HasBits() const { return so_->iType == STYPE_BITMAP && so_->pvScan0 != nullptr; }
  bool Own() const { return HasBits() && surface_->hooks == 0; }
  RECTL Extent() const;
  // The clip of the call, cut to the band; false when nothing of it is left.
  bool MakeClip(ScopedClip& clip);
  bool Realize(const BrushSpec& spec, ScopedBrush& brush);
  // A colour the driver leaves to the engine's halftone: dithered on two colours, grey on a grey palette.
  BRUSHOBJ* HalftoneBrushLocked(const Palette& palette, Rgb rgb);
  // The low byte is the foreground mix, the next byte the background mix. With R2_COPYPEN, a hatch
  // on a transparent background gives 0x0B0D, so the gaps between its lines leave the target
  // alone; other brushes give 0x0D0D.
  MIX Mix(const BrushSpec& brush) const {
    const int background = op_.transparent && brush.kind == BrushSpec::Kind::Hatch ? R2_NOP : op_.rop2;
    return static_cast<MIX>(op_.rop2) | (static_cast<MIX>(background) << 8);
  }
  // Turns both halves of a mix into a ROP4 for DrvBitBlt: 0x0D0D becomes 0xF0F0 and 0x0B0D becomes
  // 0xAAF0, whose 0xAA half keeps the target.
  static ROP4 RopOfMix(MIX mix) { return Rop3OfRop2(mix & 0xFF) | (ROP4{Rop3OfRop2((mix >> 8) & 0xFF)} << 8); }

  bool DrawPath();
  bool Fill(const std::vector<PathRecord>& path, bool ellipse, FLONG mode, const BrushSpec& brush, CLIPOBJ* clip);
  bool Stroke(const std::vector<PathRecord>& path, CLIPOBJ* clip);
  // A region painted with a brush: DrvPaint, else DrvBitBlt over the region's bounds.
  bool Paint(pixman_region32_t* region, BRUSHOBJ* brush, MIX mix);
  bool PaintRegion();
  bool PatBlt();
  bool Picture();
  bool Escape();
  bool Text();
  // A rectangle painted with a brush through DrvBitBlt (PATCOPY), else by the engine on a bitmap.
  bool BltRect(const RECTL& rect, BRUSHOBJ* brush, CLIPOBJ* clip);
  void Lineattrs(LINEATTRS& la) const;
  // The world-to-device transform of the call, scaled with the placement (a band at another
  // resolution), by which a geometric pen's width and dashes reach the device.
  Affine PlacedToDevice() const {
    // A pen has one width, so where the two scales differ the larger is used. The offsets stay
    // unscaled, as they have no effect on a width or a dash.
    const double scale = std::max(std::fabs(placement_.sx), std::fabs(placement_.sy));
    Affine toDevice = op_.worldToDevice;
    toDevice.m11 *= scale;
    toDevice.m12 *= scale;
    toDevice.m21 *= scale;
    toDevice.m22 *= scale;
    return toDevice;
  }

  const Device& device_;
  std::shared_ptr<Surface> surface_;
  SURFOBJ* so_;
  const DrawOp& op_;
  Placer placer_;
  Placement placement_;
  POINTL brushOrigin_{};
  // Run initializes it empty and releases it, so it can be released even if no clip was made.
  // MakeClip builds it anew over that empty region, which holds no storage, and so is called at
  // most once in a run.
  pixman_region32_t clipRegion_;  // the clip as a region, for the painted forms
  bool clipTrivial_ = true;
};

RECTL Renderer::Extent() const {
  RECTL all{0, 0, so_->sizlBitmap.cx, so_->sizlBitmap.cy};
  if (placement_.band) all = *placement_.band;
  return all;
}

// Fills both forms of the clip: the CLIPOBJ for the hooks and clipRegion_ for the painted
// fall-backs. Callers take false as success, because a drawing with nothing visible is done.
bool Renderer::MakeClip(ScopedClip& clip) {
  const RECTL extent = Extent();
  std::lock_guard lock(EngineLock());
  Clip& c = clip.clip();
  if (op_.clip.trivial) {
    // A band turns even an unclipped drawing into a clipped one: the driver is given DC_RECT with
    // the band's rectangle, and DC_TRIVIAL only when the whole surface is open.
    clipTrivial_ = !placement_.band.has_value();
    c.co.rclBounds = extent;
    c.co.iDComplexity = clipTrivial_ ? DC_TRIVIAL : DC_RECT;
    c.co.iFComplexity = FC_RECT;
    // The sizes are unsigned, so an inverted extent is held at zero; a negative width would
    // otherwise turn into a huge one.
    pixman_region32_init_rect(&clipRegion_, extent.left, extent.top,
                              static_cast<unsigned>(std::max<int64_t>(0, int64_t{extent.right} - extent.left)),
                              static_cast<unsigned>(std::max<int64_t>(0, int64_t{extent.bottom} - extent.top)));
    return !Empty(extent);
  }
  clipTrivial_ = false;
  std::vector<RECTL> rects;
  // The clip is placed first and cut second, since the extent is already in the coordinates of the
  // target.
  for (const RECTL& r : op_.clip.rects) rects.push_back(Intersect(placer_.Rect(r), extent));
  RegionFromRects(rects, &clipRegion_);
  if (!pixman_region32_not_empty(&clipRegion_)) return false;
  clip.SetRegion(&clipRegion_);
  // A clip made from one path is handed over as that path when the band leaves all of it.
  const RECTL bounds = c.co.rclBounds;
  if (!op_.clip.path.empty() && !(placement_.band && !(bounds.left >= extent.left && bounds.top >= extent.top &&
                                                       bounds.right <= extent.right && bounds.bottom <= extent.bottom))) {
    c.co.iDComplexity = DC_COMPLEX;
    c.co.iFComplexity = FC_COMPLEX;
    c.co.iMode = TC_PATHOBJ;
    c.outline = placer_.Path(op_.clip.path);
  }
  return true;
}

// Runs with the engine lock held. A null answer, when the palette is neither two colours nor all
// grey or the bitmap cannot be made, sends Realize on to a plain solid colour.
BRUSHOBJ* Renderer::HalftoneBrushLocked(const Palette& palette, Rgb rgb) {
  const BYTE luminance = Luminance(rgb);
  if (palette.colors.size() == 2) {
    // A 16 x 16 ordered dither of the two colours.
    const PaletteView view = palette.View();
    // The two entries may be in either order, so the lighter one is found by luminance; 1 - light
    // is then the darker.
    const ULONG light = Luminance(Decode(view, 0)) > Luminance(Decode(view, 1)) ? 0 : 1;
    DWORD error = 0;
    auto bitmap = MakeBitmapLocked(SIZEL{16, 16}, BMF_1BPP, BMF_TOPDOWN, error);
    if (!bitmap) return nullptr;
    for (LONG y = 0; y < 16; ++y) {
      BYTE* row = static_cast<BYTE*>(bitmap->so.pvScan0) + static_cast<intptr_t>(bitmap->so.lDelta) * y;
      for (LONG x = 0; x < 16; ++x) SetPixel(row, BMF_1BPP, x, DitherLight(luminance, x, y) ? light : 1 - light);
    }
    // The pattern carries a copy of the surface's palette, so its indices 0 and 1 mean the same
    // colours there as on the target.
    bitmap->palette = std::make_shared<Palette>(palette);
    return NewPatternBrushLocked(surface_, bitmap);
  }
  const bool grey = std::all_of(palette.colors.begin(), palette.colors.end(), [](ULONG c) {
    return ((c >> 16) & 0xFF) == ((c >> 8) & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF);
  });
  if (grey) return NewSolidBrushLocked(surface_, Encode(palette.View(), Rgb{luminance, luminance, luminance}));
  return nullptr;
}

// Makes the brush for this surface, and on false nothing is drawn with it. A Null brush has no
// case of its own here, so DrawPath and Picture test for it before asking.
bool Renderer::Realize(const BrushSpec& spec, ScopedBrush& brush) {
  using Kind = BrushSpec::Kind;
  if (spec.kind == Kind::Hatch) {
    brush.Reset(winplat::gdi::control::MakeHatchBrush(so_, spec.hatch, spec.color, op_.background));
    return brush.get() != nullptr;
  }
  std::lock_guard lock(EngineLock());
  if (spec.kind == Kind::Pattern) {
    brush.Reset(NewPatternBrushLocked(surface_, spec.pattern));
    return true;
  }
  // A solid colour: an indexed surface offers the colours its palette lacks to the driver's dither.
  const auto palette = surface_->EffectivePalette();
  // Keeps the three colour bytes and drops the flag byte a COLORREF may carry.
  const ULONG rgb = spec.color & 0xFFFFFF;
  if (palette->mode == PAL_INDEXED) {
    // Encoded with a default palette view to compare with the palette's stored entries. A colour
    // found there exactly needs no dither.
    const ULONG wanted = Encode(PaletteView{}, RgbOfColorRef(rgb));
    const bool exact = std::find(palette->colors.begin(), palette->colors.end(), wanted) != palette->colors.end();
    const auto dither = device_.library->Hook<PFN_DrvDitherColor>(INDEX_DrvDitherColor);
    // The driver's indices name entries of its device's palette: a bitmap with other colours is not asked.
    const auto devicePalette = FindPaletteLocked(device_.devInfo.hpalDefault);
    const bool devicesColours = !devicePalette || devicePalette->colors == palette->colors;
    if (!exact && dither != nullptr && devicesColours) {
      // A reported size of 0 counts as 1, and 256 is the upper limit, so the buffer has between 1
      // and 65536 entries and colors[0] exists.
      const ULONG cx = std::clamp<ULONG>(device_.devInfo.cxDither, 1, kMaxDither);
      const ULONG cy = std::clamp<ULONG>(device_.devInfo.cyDither, 1, kMaxDither);
      std::vector<ULONG> colors(size_t{cx} * cy, 0);
      ULONG answer = 0;
      {
        // Unlocked and locked again by hand inside the guard's scope, so that the guard still
        // releases a lock it holds. This needs the lock to be held just once here; a caller
        // already holding it would break that.
        EngineLock().unlock();  // never held while the driver runs
        answer = dither(device_.pdev, DM_DEFAULT, rgb, colors.data());
        EngineLock().lock();
      }
      // For DCR_SOLID the driver's answer is a single device colour in the first entry.
      if (answer == DCR_SOLID) {
        brush.Reset(NewSolidBrushLocked(surface_, colors[0]));
        return true;
      }
      if (answer == DCR_HALFTONE) {
        // A null brush from the halftone is no failure: control passes the remaining answers and
        // ends at the solid colour below.
        if (BRUSHOBJ* halftone = HalftoneBrushLocked(*palette, RgbOfColorRef(rgb))) {
          brush.Reset(halftone);
          return true;
        }
      }
      if (answer == DCR_DRIVER) {
        DWORD error = 0;
        // The driver's colours are palette indices, one ULONG per pixel, row by row, and are
        // packed here into bytes. In an 8 x 8 dither the pixel at x 3, y 2 comes from entry 2 * 8
        // + 3 = 19.
        auto bitmap = MakeBitmapLocked(SIZEL{static_cast<LONG>(cx), static_cast<LONG>(cy)}, BMF_8BPP, BMF_TOPDOWN, error);
        if (bitmap) {
          for (ULONG y = 0; y < cy; ++y) {
            for (ULONG x = 0; x < cx; ++x) {
              static_cast<BYTE*>(bitmap->so.pvScan0)[y * bitmap->so.lDelta + x] = static_cast<BYTE>(colors[y * cx + x]);
            }
          }
          auto indexed = std::make_shared<Palette>(*palette);
          // An 8-bit pixel reaches 256 entries at most, so a longer palette is cut to that.
          if (indexed->colors.size() > 256) indexed->colors.resize(256);
          bitmap->palette = indexed;
          brush.Reset(NewPatternBrushLocked(surface_, bitmap));
          return true;
        }
      }
    }
  }
  // Reached by true-colour surfaces, exact palette colours, and dithers that were refused or could
  // not be built.
  brush.Reset(NewSolidBrushLocked(surface_, DeviceColorLocked(*surface_, rgb)));
  return true;
}

void Renderer::Lineattrs(LINEATTRS& la) const {
  const PenSpec& pen = op_.pen;
  la = LINEATTRS{};
  la.iJoin = pen.join;
  la.iEndCap = pen.cap;
  la.eMiterLimit = pen.miterLimit;
  if (pen.geometric) {
    la.fl |= LA_GEOMETRIC;
    // The width of a geometric pen is a float that the driver takes through the transform passed
    // beside it, which is why PlacedToDevice carries the band's scale. A cosmetic pen uses the
    // integer member of the same union, fixed at 1.
    la.elWidth.e = pen.width;
  } else {
    la.elWidth.l = 1;
  }
  if (pen.alternate) la.fl |= LA_ALTERNATE;
  if (!pen.style.empty()) {
    la.fl |= LA_STYLED;
    la.cstyle = static_cast<ULONG>(pen.style.size());
    // Points into the operation's own pen, so the LINEATTRS is valid only while the operation
    // lives.
    la.pstyle = const_cast<FLOAT_LONG*>(pen.style.data());
  }
}

// The last step for fills and regions. It tries DrvPaint, then DrvBitBlt over the bounds with the
// region as clip, then the engine's own painting. An empty region is a success without any call,
// which also keeps SetRegion from labelling it one rectangle.
bool Renderer::Paint(pixman_region32_t* region, BRUSHOBJ* brush, MIX mix) {
  if (!pixman_region32_not_empty(region)) return true;
  ScopedClip clip;
  clip.SetRegion(region);
  if (auto paint = Hook<PFN_DrvPaint>(INDEX_DrvPaint, HOOK_PAINT)) {
    if (paint(so_, clip.get(), brush, &brushOrigin_, mix)) return true;
  }
  if (auto blt = Hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt, HOOK_BITBLT)) {
    RECTL bounds = clip.get()->rclBounds;
    if (blt(so_, nullptr, nullptr, clip.get(), nullptr, &bounds, nullptr, nullptr, brush, &brushOrigin_,
            RopOfMix(mix))) {
      return true;
    }
  }
  if (HasBits()) return EngPaint(so_, clip.get(), brush, &brushOrigin_, mix) != FALSE;
  return false;  // a device surface has no bits for the engine to draw into
}

bool Renderer::Fill(const std::vector<PathRecord>& path, bool ellipse, FLONG mode, const BrushSpec& spec,
                    CLIPOBJ* clip) {
  ScopedBrush brush;
  if (!Realize(spec, brush)) return false;
  const MIX mix = Mix(spec);
  if (auto fill = Hook<PFN_DrvFillPath>(INDEX_DrvFillPath, HOOK_FILLPATH)) {
    // Curves are passed only to a driver that declares GCAPS_BEZIERS; others get them flattened to
    // lines.
    ScopedPath po(Caps(GCAPS_BEZIERS) ? path : Flatten(path), ellipse);
    if (fill(so_, po.get(), clip, brush.get(), &brushOrigin_, mix, mode)) return true;
  }
  if (Own()) {
    // The engine's own drawing flattens curves as it does for a device without them, so that a page
    // looks the same on a bitmap as in the bands of a driver that takes no curves.
    ScopedPath po(Flatten(path), ellipse);
    return EngFillPath(so_, po.get(), clip, brush.get(), &brushOrigin_, mix, mode) != FALSE;
  }
  // Reached when the surface has hooks but none took the path. The path then becomes a region, cut
  // to the clip.
  pixman_region32_t region;
  RECTL window;
  {
    const pixman_box32_t* e = pixman_region32_extents(&clipRegion_);
    window = RECTL{e->x1, e->y1, e->x2, e->y2};
  }
  // Rasterizes only within the clip's bounds, so a large path on a small band costs only the
  // band's rows. The exact clip is applied by the intersection that follows.
  RasterizePath(path, mode == FP_WINDINGMODE, window, &region);
  pixman_region32_intersect(&region, &region, &clipRegion_);
  const bool ok = Paint(&region, brush.get(), mix);
  pixman_region32_fini(&region);
  return ok;
}

// Tries the driver's stroke, then the engine's on a bitmap without hooks, and otherwise widens the
// line into an outline and lets Fill draw it.
bool Renderer::Stroke(const std::vector<PathRecord>& path, CLIPOBJ* clip) {
  if (auto stroke = Hook<PFN_DrvStrokePath>(INDEX_DrvStrokePath, HOOK_STROKEPATH)) {
    ScopedBrush brush;
    if (!Realize(op_.pen.brush, brush)) return false;
    ScopedPath po(Caps(GCAPS_BEZIERS) ? path : Flatten(path), op_.ellipse);
    ScopedXform xform(PlacedToDevice());
    LINEATTRS la;
    Lineattrs(la);
    if (stroke(so_, po.get(), clip, xform.get(), brush.get(), &brushOrigin_, &la, Mix(op_.pen.brush))) return true;
  }
  if (Own()) {
    ScopedBrush brush;
    if (!Realize(op_.pen.brush, brush)) return false;
    ScopedPath po(Flatten(path), op_.ellipse);
    ScopedXform xform(PlacedToDevice());
    LINEATTRS la;
    Lineattrs(la);
    return EngStrokePath(so_, po.get(), clip, xform.get(), brush.get(), &brushOrigin_, &la, Mix(op_.pen.brush)) != FALSE;
  }
  PenSpec pen = op_.pen;
  const double scale = std::max(std::fabs(placement_.sx), std::fabs(placement_.sy));
  // The path is already placed, so the width has to follow the same scale: 4 pixels at scale 0.5
  // becomes 2.
  pen.deviceWidth = pen.deviceWidth * scale;
  // The outline always needs winding fill, as the pieces of a widened line overlap at joins and
  // would cancel each other under alternate fill. It is no longer an ellipse, so that flag is off.
  return Fill(WidenPath(path, pen), false, FP_WINDINGMODE, op_.pen.brush, clip);
}

bool Renderer::DrawPath() {
  ScopedClip clip;
  if (!MakeClip(clip)) return true;
  const std::vector<PathRecord> path = placer_.Path(op_.path);
  {
    // A drawing that misses the clip (a band) is left out.
    RECTL bounds = PathPixelBounds(path);
    const double scale = std::max(std::fabs(placement_.sx), std::fabs(placement_.sy));
    // Half the pen reaches beyond the path, so the bounds grow by the full scaled width plus 2: a
    // pen 10 wide at scale 0.5 adds 7. The cap keeps the cast within a LONG.
    const LONG grow = static_cast<LONG>(std::min(op_.pen.deviceWidth * scale, 1e8)) + 2;
    bounds = RECTL{bounds.left - grow, bounds.top - grow, bounds.right + grow, bounds.bottom + grow};
    if (Empty(Intersect(bounds, clip.get()->rclBounds))) return true;
  }
  const bool fill = op_.fill && op_.brush.kind != BrushSpec::Kind::Null;
  const bool stroke = op_.stroke && !op_.pen.null;
  // The joint hook is tried only when both parts are wanted. If it is missing or refuses, the two
  // parts are drawn one after the other.
  if (fill && stroke) {
    if (auto both = Hook<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath, HOOK_STROKEANDFILLPATH)) {
      ScopedBrush strokeBrush, fillBrush;
      if (Realize(op_.pen.brush, strokeBrush) && Realize(op_.brush, fillBrush)) {
        ScopedPath po(Caps(GCAPS_BEZIERS) ? path : Flatten(path), op_.ellipse);
        ScopedXform xform(PlacedToDevice());
        LINEATTRS la;
        Lineattrs(la);
        if (both(so_, po.get(), clip.get(), xform.get(), strokeBrush.get(), &la, fillBrush.get(), &brushOrigin_,
                 Mix(op_.brush), op_.fillMode)) {
          return true;
        }
      }
    }
  }
  bool ok = true;
  // The fill comes first so that the stroke lies on top of it. With ok on the right of &&, the
  // stroke is drawn even when the fill failed, and the failure is still reported.
  if (fill) ok = Fill(path, op_.ellipse, op_.fillMode, op_.brush, clip.get()) && ok;
  if (stroke) ok = Stroke(path, clip.get()) && ok;
  return ok;
}

bool Renderer::PaintRegion() {
  ScopedClip clip;
  if (!MakeClip(clip)) return true;
  std::vector<RECTL> rects;
  for (const RECTL& r : op_.region) rects.push_back(placer_.Rect(r));
  pixman_region32_t region;
  RegionFromRects(rects, &region);
  // The region is cut to the clip here because Paint hands its region over as the only clip.
  pixman_region32_intersect(&region, &region, &clipRegion_);
  ScopedBrush brush;
  bool ok = Realize(op_.brush, brush);
  if (ok) ok = Paint(&region, brush.get(), Mix(op_.brush));
  pixman_region32_fini(&region);
  return ok;
}

bool Renderer::PatBlt() {
  ScopedClip clip;
  if (!MakeClip(clip)) return true;
  RECTL rect = placer_.Rect(op_.rect);
  if (Empty(Intersect(rect, clip.get()->rclBounds))) return true;
  ScopedBrush brush;
  if (!Realize(op_.brush, brush)) return false;
  // Both halves of the ROP4 are the same, as there is no mask to choose between them: 0xF0 becomes
  // 0xF0F0.
  const ROP4 rop4 = op_.rop3 | (ROP4{op_.rop3} << 8);
  if (auto blt = Hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt, HOOK_BITBLT)) {
    if (blt(so_, nullptr, nullptr, clip.get(), nullptr, &rect, nullptr, nullptr, brush.get(), &brushOrigin_, rop4)) {
      return true;
    }
  }
  // The same drawing as a painted region: a raster operation without a source is a binary one.
  const int rop2 = (((op_.rop3 >> 4) & 3) << 2) + (op_.rop3 & 3) + 1;
  pixman_region32_t region;
  RegionFromRects({rect}, &region);
  pixman_region32_intersect(&region, &region, &clipRegion_);
  ScopedClip painted;
  painted.SetRegion(&region);
  bool ok = false;
  if (auto paint = Hook<PFN_DrvPaint>(INDEX_DrvPaint, HOOK_PAINT)) {
    // An empty region counts as painted and the driver is not called.
    ok = !pixman_region32_not_empty(&region) ||
         paint(so_, painted.get(), brush.get(), &brushOrigin_, static_cast<MIX>(rop2 | (rop2 << 8))) != FALSE;
  }
  // The engine's blit takes the original rectangle, clip and raster operation, not the painted
  // region.
  if (!ok && HasBits()) {
    ok = EngBitBlt(so_, nullptr, nullptr, clip.get(), nullptr, &rect, nullptr, nullptr, brush.get(), &brushOrigin_,
                   rop4) != FALSE;
  }
  pixman_region32_fini(&region);
  return ok;
}

// A pixel of a bitmap as 0x00RRGGBB through its palette.
ULONG ReadPixel(const SURFOBJ& so, const PaletteView& palette, LONG x, LONG y) {
  // lDelta is negative when rows are stored bottom-up, so the offset is computed with sign.
  const BYTE* row = static_cast<const BYTE*>(so.pvScan0) + static_cast<intptr_t>(so.lDelta) * y;
  ULONG value = 0;
  switch (so.iBitmapFormat) {
    // The leftmost pixel sits in the highest bit: x = 10 is in byte 1, shifted right by 7 - 2 = 5.
    case BMF_1BPP: value = (row[x >> 3] >> (7 - (x & 7))) & 1; break;
    // An even x is the high half of its byte, an odd x the low half.
    case BMF_4BPP: value = (x & 1) == 0 ? row[x >> 1] >> 4 : row[x >> 1] & 15; break;
    case BMF_8BPP: value = row[x]; break;
    // Built from single bytes, lowest first, so the row needs no 16-bit alignment; the 24-bit case
    // works alike.
    case BMF_16BPP: value = row[2 * x] | (ULONG{row[2 * x + 1]} << 8); break;
    case BMF_24BPP: value = row[3 * x] | (ULONG{row[3 * x + 1]} << 8) | (ULONG{row[3 * x + 2]} << 16); break;
    case BMF_32BPP: std::memcpy(&value, row + 4 * x, 4); break;
    default: break;
  }
  const Rgb rgb = Decode(palette, value);
  return (ULONG{rgb.r} << 16) | (ULONG{rgb.g} << 8) | rgb.b;
}

bool Renderer::Picture() {
  ScopedClip clip;
  if (!MakeClip(clip)) return true;
  RECTL target = placer_.Rect(op_.rect);
  RECTL source = op_.source;
  // Sizes in 64 bits: placed rectangles may span more than a LONG holds.
  const int64_t tw = int64_t{target.right} - target.left, th = int64_t{target.bottom} - target.top;
  const int64_t sw = int64_t{source.right} - source.left, sh = int64_t{source.bottom} - source.top;
  // A picture with no width or height on either side draws nothing, and leaving here also keeps
  // the stretching below from dividing by zero.
  if (tw == 0 || th == 0 || sw == 0 || sh == 0) return true;
  // The rectangle may be mirrored, so an ordered copy serves the clip tests while target keeps its
  // direction.
  RECTL ordered{std::min(target.left, target.right), std::min(target.top, target.bottom),
                std::max(target.left, target.right), std::max(target.top, target.bottom)};
  if (Empty(Intersect(ordered, clip.get()->rclBounds))) return true;
  SURFOBJ* src = &op_.picture->so;
  SURFOBJ* mask = op_.mask ? &op_.mask->so : nullptr;
  POINTL maskAt = op_.maskAt;
  ScopedTranslation xlate(*op_.picture, *surface_, op_.monoBackground);
  // The low byte applies where the mask is 1, the high byte where it is 0. A copy through a mask
  // that keeps the rest is 0xCC with background 0xAA, giving 0xAACC.
  const ROP4 rop4 = op_.rop3 | (ROP4{op_.backgroundRop3.value_or(op_.rop3)} << 8);
  // Signed sizes are compared, so a picture mirrored on one side only (10 against -10) is not at
  // size and takes the stretching way.
  const bool atSize = tw == sw && th == sh;
  auto bitBlt = Hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt, HOOK_BITBLT);
  ScopedBrush brush;
  if (op_.brush.kind != BrushSpec::Kind::Null && !Realize(op_.brush, brush)) return false;
  if (atSize) {
    if (tw < 0 || th < 0) {  // both inverted the same way: the same picture, ordered
      target = ordered;
      source = RECTL{std::min(source.left, source.right), std::min(source.top, source.bottom),
                     std::max(source.left, source.right), std::max(source.top, source.bottom)};
    }
    POINTL from{source.left, source.top};
    // DrvCopyBits has no parameter for a raster operation or a mask, so only a plain copy may go
    // to it.
    if (rop4 == 0xCCCC && mask == nullptr) {
      if (auto copy = Hook<PFN_DrvCopyBits>(INDEX_DrvCopyBits, HOOK_COPYBITS)) {
        if (copy(so_, src, clip.get(), xlate.get(), &target, &from)) return true;
      }
    }
    if (bitBlt != nullptr &&
        bitBlt(so_, src, mask, clip.get(), xlate.get(), &target, &from, &maskAt, brush.get(), &brushOrigin_, rop4)) {
      return true;
    }
    return HasBits() && EngBitBlt(so_, src, mask, clip.get(), xlate.get(), &target, &from, &maskAt, brush.get(),
                                  &brushOrigin_, rop4) != FALSE;
  }
  // A bitmap without hooks is stretched by the engine directly, since there is no driver to ask.
  if (Own()) {
    POINTL halftone{0, 0};
    return EngStretchBltROP(so_, src, mask, clip.get(), xlate.get(), nullptr, &halftone, &target, &source, &maskAt,
                            static_cast<ULONG>(op_.stretchMode), brush.get(), rop4) != FALSE;
  }
  POINTL halftone{0, 0};
  // DrvStretchBlt likewise takes no raster operation, so only the plain copy is offered;
  // DrvStretchBltROP gets the rest and whatever was refused.
  if (rop4 == 0xCCCC && mask == nullptr) {
    if (auto stretch = Hook<PFN_DrvStretchBlt>(INDEX_DrvStretchBlt, HOOK_STRETCHBLT)) {
      if (stretch(so_, src, nullptr, clip.get(), xlate.get(), nullptr, &halftone, &target, &source, nullptr,
                  static_cast<ULONG>(op_.stretchMode))) {
        return true;
      }
    }
  }
  if (auto stretchRop = Hook<PFN_DrvStretchBltROP>(INDEX_DrvStretchBltROP, HOOK_STRETCHBLTROP)) {
    if (stretchRop(so_, src, mask, clip.get(), xlate.get(), nullptr, &halftone, &target, &source, mask ? &maskAt : nullptr,
                   static_cast<ULONG>(op_.stretchMode), brush.get(), rop4)) {
      return true;
    }
  }
  // The stretch below makes only a picture, not a stretched mask, and needs the driver's DrvBitBlt
  // to deliver it. Without these it is left to the engine, which needs a bitmap.
  if (bitBlt == nullptr || mask != nullptr) {
    return HasBits() && EngStretchBltROP(so_, src, mask, clip.get(), xlate.get(), nullptr, &halftone, &target, &source,
                                         &maskAt, static_cast<ULONG>(op_.stretchMode), brush.get(), rop4) != FALSE;
  }
  // Stretched here: the part of the target that the clip lets through, nearest source pixel.
  const RECTL visible = Intersect(ordered, clip.get()->rclBounds);
  const LONG vw = visible.right - visible.left, vh = visible.bottom - visible.top;
  if (vw <= 0 || vh <= 0) return true;
  std::shared_ptr<Surface> stretched;
  {
    std::lock_guard lock(EngineLock());
    DWORD error = 0;
    stretched = MakeBitmapLocked(SIZEL{vw, vh}, BMF_32BPP, BMF_TOPDOWN, error);
    if (!stretched) return false;
    // A default palette fits the 0x00RRGGBB values that ReadPixel returns.
    stretched->palette = std::make_shared<Palette>();
    const auto palette = op_.picture->EffectivePalette();
    const PaletteView view = palette->View();
    for (LONG y = 0; y < vh; ++y) {
      // The pixel's centre is taken as a fraction of the target. With target rows 0 to 10 and
      // source rows 0 to 5, row 4 gives 0.45 and so source row 2. For a target turned upside down
      // th is negative: row 0 gives (0.5 - 10) / -10 = 0.95, source row 4.
      const double fy = (double(visible.top) + y + 0.5 - target.top) / double(th);
      // The clamp repeats the edge pixel where the source rectangle reaches outside its bitmap,
      // instead of reading beyond it.
      const LONG sy = static_cast<LONG>(std::clamp(std::floor(source.top + fy * double(sh)), 0.0, double(src->sizlBitmap.cy - 1)));
      BYTE* row = static_cast<BYTE*>(stretched->so.pvScan0) + static_cast<intptr_t>(stretched->so.lDelta) * y;
      for (LONG x = 0; x < vw; ++x) {
        const double fx = (double(visible.left) + x + 0.5 - target.left) / double(tw);
        const LONG sx = static_cast<LONG>(std::clamp(std::floor(source.left + fx * double(sw)), 0.0, double(src->sizlBitmap.cx - 1)));
        const ULONG color = ReadPixel(*src, view, sx, sy);
        std::memcpy(row + 4 * x, &color, 4);
      }
    }
  }
  // The pixels are no longer in the picture's format, so a new translation from the stretched
  // bitmap is needed.
  ScopedTranslation direct(*stretched, *surface_);
  RECTL at = visible;
  POINTL origin{0, 0};
  // The lock was released at the end of the block above, so the driver runs without it.
  return bitBlt(so_, &stretched->so, nullptr, clip.get(), direct.get(), &at, &origin, nullptr, brush.get(),
                &brushOrigin_, rop4) != FALSE;
}

bool Renderer::Escape() {
  auto escape = device_.library->Hook<PFN_DrvDrawEscape>(INDEX_DrvDrawEscape);
  // Without the hook the escape is answered with 0, and the drawing still counts as done.
  if (escape == nullptr) {
    if (op_.escapeAnswer != nullptr) *op_.escapeAnswer = 0;
    return true;
  }
  ScopedClip clip;
  // With nothing of the clip left the driver is not called, and escapeAnswer keeps the value its
  // owner gave it.
  if (!MakeClip(clip)) return true;
  RECTL rect = Extent();
  const ULONG answer = escape(so_, op_.escape, clip.get(), &rect, static_cast<ULONG>(op_.data.size()),
                              op_.data.empty() ? nullptr : const_cast<BYTE*>(op_.data.data()));
  if (op_.escapeAnswer != nullptr) *op_.escapeAnswer = static_cast<int>(answer);
  return true;
}

bool Renderer::BltRect(const RECTL& rect, BRUSHOBJ* brush, CLIPOBJ* clip) {
  // A copy, because the hook takes a pointer it could write through.
  RECTL r = rect;
  if (Empty(Intersect(r, clip->rclBounds))) return true;
  if (auto blt = Hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt, HOOK_BITBLT)) {
    if (blt(so_, nullptr, nullptr, clip, nullptr, &r, nullptr, nullptr, brush, &brushOrigin_, 0xF0F0)) return true;
  }
  return HasBits() &&
         EngBitBlt(so_, nullptr, nullptr, clip, nullptr, &r, nullptr, nullptr, brush, &brushOrigin_, 0xF0F0) != FALSE;
}

// Draws a text run in this order of choice: DrvTextOut, EngTextOut on a bitmap without hooks, and
// at last the opaque rectangle, the composed text and the extra rectangles as separate blits.
bool Renderer::Text() {
  ScopedClip clip;
  if (!MakeClip(clip)) return true;
  // A band the engine scales gets the text at the band's scale: the font realized at that scale, the
  // glyphs, the string's box and its rectangles placed as every other call is.
  std::optional<TextRun> scaledRun;
  if (placement_.sx != 1 || placement_.sy != 1) {
    const TextRun& given = *op_.text;
    // Realized anew at the band's scale so that the glyphs have their proper shapes there instead
    // of being stretched bitmaps.
    auto font = RealizeScaled(*given.font, placement_.sx, placement_.sy);
    if (!font) return false;
    scaledRun = given;
    scaledRun->font = std::move(font);
    for (POINTL& at : scaledRun->positions) at = POINTL{placer_.PX(at.x), placer_.PY(at.y)};
    scaledRun->background = placer_.Rect(given.background);
    if (given.opaque) scaledRun->opaque = placer_.Rect(*given.opaque);
    for (RECTL& r : scaledRun->extra) r = placer_.Rect(r);
    // A fixed increment between glyphs scales with them.
    scaledRun->charInc = static_cast<ULONG>(std::lround(std::clamp(given.charInc * placement_.sx, 0.0, 1e9)));
  }
  const TextRun& run = scaledRun ? *scaledRun : *op_.text;
  // A banded page moves the text by the band's origin (a scaled run is placed already).
  const LONG dx = scaledRun || placer_.PX(0) == 0 ? 0 : -placer_.PX(0);
  const LONG dy = scaledRun || placer_.PY(0) == 0 ? 0 : -placer_.PY(0);
  auto moved = [&](const RECTL& r) { return RECTL{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy}; };
  {
    RECTL reach = moved(run.background);
    if (run.opaque) {
      const RECTL o = moved(*run.opaque);
      reach = RECTL{std::min(reach.left, o.left), std::min(reach.top, o.top), std::max(reach.right, o.right),
                    std::max(reach.bottom, o.bottom)};
    }
    // Glyphs may reach outside the string's box, so it is widened by the font's largest advance
    // plus 2. Extra rectangles are not part of this box; with any of them the run is drawn
    // regardless.
    const LONG grow = std::max<LONG>(static_cast<LONG>(FontObjectOf(*run.font)->cxMax), 0) + 2;
    reach = RECTL{reach.left - grow, reach.top - grow, reach.right + grow, reach.bottom + grow};
    if (Empty(Intersect(reach, clip.get()->rclBounds)) && run.extra.empty()) return true;
  }
  ScopedBrush foreground, background;
  if (!Realize(BrushSpec{BrushSpec::Kind::Solid, run.color, 0, nullptr}, foreground)) return false;
  if (run.opaque && !Realize(BrushSpec{BrushSpec::Kind::Solid, run.backgroundColor, 0, nullptr}, background)) return false;
  std::optional<RECTL> opaque;
  if (run.opaque) opaque = moved(*run.opaque);
  std::vector<RECTL> extra;
  for (const RECTL& r : run.extra) extra.push_back(moved(r));
  extra.push_back(RECTL{0, 0, 0, 0});  // the list ends with an empty rectangle
  // Without extra rectangles the driver gets null, not a list holding just the closing empty one.
  RECTL* extraList = run.extra.empty() ? nullptr : extra.data();
  FONTOBJ* fo = FontObjectOf(*run.font);
  STROBJ* string = NewStringObject(run, dx, dy);
  // Frees the string object on each of the returns below, and before the run it was made from goes
  // away.
  struct Release {
    STROBJ* s;
    ~Release() { DeleteStringObject(s); }
  } release{string};
  const MIX mix = R2_COPYPEN | (R2_COPYPEN << 8);
  // Tracks whether the opaque rectangle is drawn, so that if DrvTextOut refuses after the separate
  // blit, the later forms do not draw it again.
  bool opaqueDone = !opaque.has_value();
  if (auto textOut = Hook<PFN_DrvTextOut>(INDEX_DrvTextOut, HOOK_TEXTOUT)) {
    // Without GCAPS_OPAQUERECT the opaque rectangle goes first, as a blit of its own.
    if (!opaqueDone && !Caps(GCAPS_OPAQUERECT)) {
      if (!BltRect(*opaque, background.get(), clip.get())) return false;
      opaqueDone = true;
    }
    // Done before the hook is called, so that the font is tied to the library that is about to use
    // it.
    HandOverFont(*run.font, device_.library);
    RECTL opaqueRect = opaque.value_or(RECTL{});
    if (textOut(so_, string, fo, clip.get(), extraList, opaqueDone ? nullptr : &opaqueRect, foreground.get(),
                opaqueDone ? nullptr : background.get(), &brushOrigin_, mix)) {
      return true;
    }
  }
  if (Own()) {
    RECTL opaqueRect = opaque.value_or(RECTL{});
    return EngTextOut(so_, string, fo, clip.get(), extraList, opaqueDone ? nullptr : &opaqueRect, foreground.get(),
                      background.get(), &brushOrigin_, mix) != FALSE;
  }
  // The text as a bitmap: ink 0 on white, the foreground brush where the ink is (ROP4 0xB8B8).
  bool ok = opaqueDone || BltRect(*opaque, background.get(), clip.get());
  RECTL at{};
  const RECTL window = clip.get()->rclBounds;
  if (auto bitmap = ComposeText(run, dx, dy, window, at)) {
    ScopedTranslation xlate(*bitmap, *surface_);
    POINTL from{0, 0};
    bool drawn = false;
    if (auto blt = Hook<PFN_DrvBitBlt>(INDEX_DrvBitBlt, HOOK_BITBLT)) {
      // 0xB8 takes the brush where the source is 0 and keeps the target where it is 1, so the
      // white around the glyphs changes nothing.
      drawn = blt(so_, &bitmap->so, nullptr, clip.get(), xlate.get(), &at, &from, nullptr, foreground.get(),
                  &brushOrigin_, 0xB8B8) != FALSE;
    }
    if (!drawn && HasBits()) {
      drawn = EngBitBlt(so_, &bitmap->so, nullptr, clip.get(), xlate.get(), &at, &from, nullptr, foreground.get(),
                        &brushOrigin_, 0xB8B8) != FALSE;
    }
    ok = ok && drawn;
  }
  // These rectangles are drawn in the text colour. The driver's and the engine's text calls got
  // them as extraList, so only this path draws them by hand.
  for (const RECTL& r : run.extra) ok = BltRect(moved(r), foreground.get(), clip.get()) && ok;
  return ok;
}

bool Renderer::Run() {
  // The pattern's origin is placed like the drawing itself, so that a pattern lines up from one
  // band to the next.
  brushOrigin_ = POINTL{placer_.PX(op_.brushOrigin.x), placer_.PY(op_.brushOrigin.y)};
  // Must come before the switch: the release below needs a valid region even when the drawing ends
  // without making a clip, as an escape without a hook does.
  pixman_region32_init(&clipRegion_);
  bool ok = true;
  switch (op_.kind) {
    case DrawOp::Kind::Path: ok = DrawPath(); break;
    case DrawOp::Kind::Region: ok = PaintRegion(); break;
    case DrawOp::Kind::PatBlt: ok = PatBlt(); break;
    case DrawOp::Kind::Picture: ok = Picture(); break;
    case DrawOp::Kind::Escape: ok = Escape(); break;
    case DrawOp::Kind::Text: ok = Text(); break;
  }
  pixman_region32_fini(&clipRegion_);
  return ok;
}

}  // namespace

// For code that already holds the engine lock. Only the address is stored, so the transform must
// stay in place until it is unregistered.
void RegisterXformLocked(EngineXform* xform) { Xforms()[&xform->xo] = xform; }
void UnregisterXformLocked(const EngineXform* xform) { Xforms().erase(&xform->xo); }

bool Execute(const Device& device, const DrawOp& op, const Placement& placement) {
  std::shared_ptr<Surface> surface;
  {
    std::lock_guard lock(EngineLock());
    // The lock covers the lookup only; the shared pointer then keeps the surface alive while the
    // driver runs without the lock. A device whose surface is not found gives false.
    surface = FindSurfaceLocked(device.surface);
  }
  if (!surface) return false;
  Renderer renderer(device, surface, op, placement);
  return renderer.Run();
}

}  // namespace wingdi

using namespace wingdi;

XFORMOBJ* winplat::gdi::control::MakeXform(const XFORML& matrix) {
  auto* xform = new EngineXform();
  xform->matrix = Affine{matrix.eM11, matrix.eM12, matrix.eM21, matrix.eM22, matrix.eDx, matrix.eDy};
  std::lock_guard lock(EngineLock());
  Xforms()[&xform->xo] = xform;
  // Entered in both tables: one lets the driver's questions find it, the other marks it as one
  // that DeleteXform may delete.
  MadeXforms().insert(&xform->xo);
  return &xform->xo;
}

void winplat::gdi::control::DeleteXform(XFORMOBJ* xo) {
  EngineXform* xform = nullptr;
  {
    std::lock_guard lock(EngineLock());
    // Only the transforms made here: the engine's own belong to their drawing or realization.
    if (MadeXforms().erase(xo) == 0) return;
    const auto it = Xforms().find(xo);
    if (it == Xforms().end()) return;
    xform = it->second;
    Xforms().erase(it);
  }
  // Deleted once it is out of both tables and the lock is released, so no later lookup can reach
  // it.
  delete xform;
}

ULONG XFORMOBJ_iGetXform(XFORMOBJ* xo, XFORML* matrix) {
  std::lock_guard lock(EngineLock());
  const auto it = Xforms().find(xo);
  if (it == Xforms().end()) return DDI_ERROR;
  const Affine& m = it->second->matrix;
  if (matrix != nullptr) {
    *matrix = XFORML{static_cast<FLOATL>(m.m11), static_cast<FLOATL>(m.m12), static_cast<FLOATL>(m.m21),
                     static_cast<FLOATL>(m.m22), static_cast<FLOATL>(m.dx), static_cast<FLOATL>(m.dy)};
  }
  // Tested from the most general form down, and the first match is the answer. A scale with an
  // offset is GX_SCALE; GX_OFFSET means that the offset is all there is.
  if (m.m12 != 0 || m.m21 != 0) return GX_GENERAL;
  if (m.m11 != 1 || m.m22 != 1) return GX_SCALE;
  return m.dx != 0 || m.dy != 0 ? GX_OFFSET : GX_IDENTITY;
}

BOOL XFORMOBJ_bApplyXform(XFORMOBJ* xo, ULONG mode, ULONG count, PVOID input, PVOID output) {
  Affine m;
  {
    std::lock_guard lock(EngineLock());
    const auto it = Xforms().find(xo);
    if (it == Xforms().end() || input == nullptr || output == nullptr || mode > XF_INV_FXTOL) return FALSE;
    // The matrix is copied, so the points are worked on without the lock.
    m = it->second->matrix;
  }
  if (mode == XF_INV_LTOL || mode == XF_INV_FXTOL) {
    Affine inverse;
    if (!m.Invert(inverse)) return FALSE;
    m = inverse;
  }
  // 28.4 comes in for XF_INV_FXTOL and goes out for XF_LTOFX. Under the identity, 3 leaves
  // XF_LTOFX as 48, and 48 leaves XF_INV_FXTOL as 3.
  const double in = mode == XF_INV_FXTOL ? 1.0 / 16 : 1.0;
  const double out = mode == XF_LTOFX ? 16.0 : 1.0;
  for (ULONG i = 0; i < count; ++i) {
    POINTL p;
    // Each point is read whole before its result is written, so input and output may be the same
    // array, and neither has to be aligned.
    std::memcpy(&p, static_cast<BYTE*>(input) + i * sizeof(POINTL), sizeof p);
    const auto [x, y] = m.Apply(p.x * in, p.y * in);
    const double rx = std::nearbyint(x * out), ry = std::nearbyint(y * out);
    // A result that does not fit a LONG ends the call with FALSE. Points before it have already
    // been written, so output is then only partly filled.
    if (!std::isfinite(rx) || !std::isfinite(ry) || std::fabs(rx) > 2147483647.0 || std::fabs(ry) > 2147483647.0) {
      return FALSE;
    }
    const POINTL q{static_cast<LONG>(rx), static_cast<LONG>(ry)};
    std::memcpy(static_cast<BYTE*>(output) + i * sizeof(POINTL), &q, sizeof q);
  }
  return TRUE;
}
