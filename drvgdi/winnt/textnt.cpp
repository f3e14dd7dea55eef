// The device's text: a text call of the engine as one text composite (the opaque box, the run, the
// extra rectangles), and the run built from the engine's string object.
#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "devicent.h"
#include "fontobjnt.h"
#include "fonts/font.h"
#include "fonts/fontmetr.h"
#include "fonts/symset.h"
#include "fonts/textgfx.h"
#include "graphics/bundle.h"
#include "graphics/geom.h"
#include "graphics/graphic.h"
#include "graphics/rop.h"
#include "graphics/shape.h"

namespace {

// The private-use page of a symbol font's characters, masked off for the printer.
constexpr uint16_t kSymbolCodeMask = 0x0FFF;

// The string's glyph positions: its own array, or a copy of what the enumeration hands out (empty with
// `failed` set when the enumeration reports an error). Enumerated positions move down by `bandTop`.
std::vector<GLYPHPOS> EnumerateGlyphs(STROBJ* string, ULONG count, LONG bandTop, bool& failed) {
  failed = false;
  std::vector<GLYPHPOS> glyphs(count, GLYPHPOS{});
  ULONG filled = 0;
  STROBJ_vEnumStart(string);
  BOOL more = TRUE;
  while (more && filled < count) {
    ULONG got = 0;
    GLYPHPOS* positions = nullptr;
    more = STROBJ_bEnum(string, &got, &positions);
    if (more == static_cast<BOOL>(DDI_ERROR)) {
      failed = true;
      return {};
    }
    if (positions == nullptr) got = 0;
    const ULONG take = std::min(got, count - filled);
    std::copy(positions, positions + take, glyphs.begin() + filled);
    filled += take;
  }
  if (bandTop != 0) {
    for (GLYPHPOS& g : glyphs) g.ptl.y += bandTop;
  }
  return glyphs;
}

}  // namespace

GTextStringGraphic* GDeviceNT::MakeTextRun(STROBJ* string, GFont* font, int generation, LONG bandTop) {
  if (string == nullptr || font == nullptr) return nullptr;
  const int32_t symbolSet = font->GetSymbolSet();
  const int16_t kind = font->GetKind();
  const uint32_t fontFlags = font->GetFontFlags();
  // The run's codes are 16-bit and counted in 16 bits.
  const ULONG count = std::min<ULONG>(string->cGlyphs, 0xFFFF);

  std::vector<GLYPHPOS> enumerated;
  const GLYPHPOS* glyphs = string->pgp;
  if (glyphs == nullptr && count != 0) {
    bool failed = false;
    enumerated = EnumerateGlyphs(string, count, bandTop, failed);
    if (failed) return nullptr;
    glyphs = enumerated.data();
  }

  // Codes: glyph handles for glyph-index strings, bitmap fonts and fonts that send glyph indices; for a
  // symbol font the private-use characters (generation 5) or the glyph handles (generation 4); else the
  // string's own characters, borrowed.
  const bool glyphIndices = (string->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0 || kind == GFontImp::kBitmapKind ||
                            (fontFlags & fontflag::kGlyphIndices) != 0;
  const bool symbolCharacters = !glyphIndices && symbolSet == symset::kSymbol && generation >= 5;
  const bool handles = glyphIndices || (symbolSet == symset::kSymbol && !symbolCharacters);
  std::unique_ptr<uint16_t[]> own;
  uint16_t* codes = nullptr;
  if (handles || symbolCharacters) {
    if (count != 0 && (handles ? glyphs == nullptr : string->pwszOrg == nullptr)) return nullptr;
    own.reset(new (std::nothrow) uint16_t[count != 0 ? count : 1]);
    if (own == nullptr) return nullptr;
    for (ULONG i = 0; i < count; ++i) {
      own[i] = handles ? static_cast<uint16_t>(glyphs[i].hg)
                       : static_cast<uint16_t>(string->pwszOrg[i] & kSymbolCodeMask);
    }
    codes = own.get();
  } else {
    if (count != 0 && string->pwszOrg == nullptr) return nullptr;
    codes = reinterpret_cast<uint16_t*>(string->pwszOrg);
  }

  // Positions: a fixed pitch steps from the first glyph along the baseline; otherwise the glyphs' own,
  // with the other coordinate of a horizontal or vertical string held at the first glyph's.
  std::vector<GShortPoint> points(count);
  if (count != 0 && glyphs != nullptr) {
    const POINTL first = glyphs[0].ptl;
    LONG step = static_cast<LONG>(string->ulCharInc);
    if ((string->flAccel & SO_REVERSED) != 0) step = -step;
    for (ULONG i = 0; i < count; ++i) {
      LONG x = glyphs[i].ptl.x;
      LONG y = glyphs[i].ptl.y;
      if (string->ulCharInc != 0) {
        x = first.x;
        y = first.y;
        if ((string->flAccel & SO_HORIZONTAL) != 0) {
          x = static_cast<LONG>(first.x + static_cast<int64_t>(step) * i);
        } else {
          y = static_cast<LONG>(first.y + static_cast<int64_t>(step) * i);
        }
      } else if ((string->flAccel & SO_HORIZONTAL) != 0) {
        y = first.y;
      } else if ((string->flAccel & SO_VERTICAL) != 0) {
        x = first.x;
      }
      points[i] = GShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    }
  }

  int32_t runSet = symbolSet == symset::kSymbol ? symset::kSymbol : symset::kUnicode;
  // Glyph indices go as such unless a printer-resident font, and nothing else, replaces the font.
  if (glyphIndices && fontFlags != fontflag::kResidentFont) runSet = symset::kGlyphIndex;
  const GPointList list{0, points.data(), points.data(), static_cast<uint32_t>(points.size())};
  const int32_t owned = own != nullptr ? 1 : 0;
  auto* run = new (std::nothrow) GTextStringGraphic(font, own != nullptr ? own.release() : codes, owned, runSet, list,
                                                    static_cast<int32_t>(string->flAccel & SO_FLAG_DEFAULT_PLACEMENT),
                                                    static_cast<uint16_t>(count), nullptr);
  return run;
}

// ---- the text call --------------------------------------------------------------------------------------

namespace {

// The raster operation of a text run's background: the page stays (ROP2 9, the destination).
constexpr MIX kRunBackground = 9;
// The opaque box copies its brush; the extra rectangles paint the brush over the page.
constexpr uint16_t kOpaqueRop = 0xF0;
constexpr uint16_t kExtraRop = 0xFC;
// A mix that asks the bundle builder for no raster operation.
constexpr MIX kNoMix = 0xFFFF;

// A rectangle of the engine as 16-bit coordinates, each pair put in order.
GShortRect Normalised(const RECTL& r) {
  int16_t left = static_cast<int16_t>(r.left), right = static_cast<int16_t>(r.right);
  int16_t top = static_cast<int16_t>(r.top), bottom = static_cast<int16_t>(r.bottom);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return GShortRect{left, top, right, bottom};
}

}  // namespace

GTextStringGraphic* GDeviceNT::BuildTextRun(STROBJ* string, GFont* font) {
  // The text of a band comes moved to the page (TextOutOnBand).
  return MakeTextRun(string, font, GetOSGeneration(), 0);
}

GCountedPtr GDeviceNT::FontForText(STROBJ* string, FONTOBJ* font) {
  const int bitmapWanted = GetFontKind(font) == 1 ? GetOption293() : 0;
  const int kind = ClassifyTextRun(font, string);
  bool made = false;
  return KeptFont(font, kind, [&] { return CreateFontForFontObj(font, kind, bitmapWanted); }, made);
}

BOOL GDeviceNT::TextOut(STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                        BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL*, MIX mix) {
  if (CheckState(devop::kDraw) != 0 || ignoreOutput_) return TRUE;
  if (string == nullptr || font == nullptr) return FALSE;
  // On a page whose graphics are rasterized the engine plays a text call once for every band it crosses,
  // relative to that band and clipped to it: the call goes to the page moved by the band's top.
  if (IsRasterized(0) != 0 && IsRasterized(1) == 0) {
    return TextOutOnBand(string, font, clip, extra, opaque, foreground, opaqueBrush, mix);
  }
  return SubmitText(string, string, font, clip, extra, opaque, foreground, opaqueBrush, mix);
}

BOOL GDeviceNT::TextOutOnBand(STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                              BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, MIX mix) {
  // A complex clip is enumerated from the engine's own object, in band coordinates: the engine draws it.
  if (clip != nullptr && clip->iDComplexity == DC_COMPLEX) return FALSE;
  // The engine's band coordinates count from the band's top in its page; the run goes to the page.
  const RECTL engineBand = CurrentEngineBand();
  const LONG top = engineBand.top;
  auto down = [top](RECTL r) {
    r.top += top;
    r.bottom += top;
    return r;
  };
  // The engine's objects are played again for the next band: the moved string, positions and clip are
  // copies.
  const ULONG count = std::min<ULONG>(string->cGlyphs, 0xFFFF);
  std::vector<GLYPHPOS> glyphs;
  if (string->pgp != nullptr) {
    glyphs.assign(string->pgp, string->pgp + count);
  } else if (count != 0) {
    bool failed = false;
    glyphs = EnumerateGlyphs(string, count, 0, failed);
    if (failed) return FALSE;
  }
  for (GLYPHPOS& g : glyphs) g.ptl.y += top;
  STROBJ moved = *string;
  moved.cGlyphs = count;
  moved.pgp = glyphs.empty() ? nullptr : glyphs.data();
  moved.rclBkGround = down(string->rclBkGround);
  // The call is clipped to its band, so that text crossing bands is printed once.
  CLIPOBJ bandClip{};
  if (clip != nullptr && clip->iDComplexity == DC_RECT) {
    bandClip = *clip;
    bandClip.rclBounds = down(clip->rclBounds);
    // Within the band's own rows: the engine's band may reach a row into the next.
    bandClip.rclBounds.top = std::max(bandClip.rclBounds.top, engineBand.top);
    bandClip.rclBounds.bottom = std::min(bandClip.rclBounds.bottom, engineBand.bottom);
    if (bandClip.rclBounds.bottom <= bandClip.rclBounds.top) return TRUE;
  } else {
    bandClip.iDComplexity = DC_RECT;
    bandClip.iFComplexity = FC_RECT;
    bandClip.rclBounds = RECTL{engineBand.left, engineBand.top, engineBand.right, engineBand.bottom};
  }
  RECTL movedOpaque{};
  if (opaque != nullptr) movedOpaque = down(*opaque);
  std::vector<RECTL> movedExtra;
  for (const RECTL* e = extra; e != nullptr; ++e) {
    movedExtra.push_back(down(*e));
    if ((e->left | e->top | e->right | e->bottom) == 0) {
      movedExtra.back() = RECTL{0, 0, 0, 0};
      break;
    }
  }
  // A solid colour of a paletted band surface is an index of the device's colour table.
  auto mapped = [this](BRUSHOBJ* brush, BRUSHOBJ& local) {
    if (brush == nullptr || brush->iSolidColor == 0xFFFFFFFF) return brush;
    local = *brush;
    local.iSolidColor = MapPaletteIndex(brush->iSolidColor);
    return &local;
  };
  BRUSHOBJ localForeground{}, localOpaque{};
  return SubmitText(string, &moved, font, &bandClip, movedExtra.empty() ? nullptr : movedExtra.data(),
                    opaque != nullptr ? &movedOpaque : nullptr, mapped(foreground, localForeground),
                    mapped(opaqueBrush, localOpaque), mix);
}

BOOL GDeviceNT::SubmitText(STROBJ* classified, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                           RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, MIX mix) {
  // The first text call of the process settles the operating-system generation.
  GetOSGeneration();
  if (GetFontKind(font) == -1) return FALSE;
  // The run is classified on the engine's string (its code page); the glyph-index flag the choice sets
  // goes to the string the run is built from.
  const FLONG accel = classified->flAccel;
  GCountedPtr textFont = FontForText(classified, font);
  if (classified != string) {
    string->flAccel = classified->flAccel;
    classified->flAccel = accel;
  }
  auto* f = textFont.As<GFont>();
  // A font that cannot be made leaves the text to the engine.
  if (f == nullptr) return FALSE;
  f->SetNativeFont(font);
  GCountedPtr run(BuildTextRun(string, f));
  auto* r = run.As<GTextStringGraphic>();
  if (r == nullptr) return FALSE;
  GGraphicBundle* runBundle = MakeFillBundle(clip, foreground);
  runBundle->SetRasterOperation(MakeDeviceRasterOperation(static_cast<MIX>((kRunBackground << 8) | (mix & 0xFF))));
  r->SetState(runBundle);

  GCountedPtr text(new (std::nothrow) GTextGraphic());
  auto* composite = text.As<GTextGraphic>();
  if (composite == nullptr) return TRUE;
  if (opaque != nullptr) {
    GGraphicBundle* bundle = MakeDrawingBundle(clip, opaqueBrush, nullptr, nullptr, nullptr, nullptr, nullptr, kNoMix);
    bundle->SetRasterOperation(MakeRasterOperationFromRop(kOpaqueRop));
    composite->AddChild(new GRectangleGraphic(Normalised(*opaque), bundle, 0));
  }
  composite->AddChild(r);
  for (const RECTL* e = extra; e != nullptr && (e->left | e->top | e->right | e->bottom) != 0; ++e) {
    GGraphicBundle* bundle = MakeFillBundle(clip, foreground);
    bundle->SetRasterOperation(MakeRasterOperationFromRop(kExtraRop));
    composite->AddChild(new GRectangleGraphic(Normalised(*e), bundle, 0));
  }

  if (IsRasterized(0) != 0 && IsRasterized(1) == 0 && HoldsBandText()) {
    r->MakeSelfContained();
    heldBandText_.push_back(std::move(text));
    return TRUE;
  }
  const BOOL submitted = SubmitGraphic(static_cast<GCommand*>(text.Detach()));
  // The run borrows the string's characters: a run that the chain keeps takes its own copy now.
  if (r->RefCount() > 0) r->MakeSelfContained();
  return submitted ? TRUE : static_cast<BOOL>(DDI_ERROR);
}
