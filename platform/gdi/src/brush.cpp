// Colour translations and brushes. A brush that is not a solid colour is realized by the driver of its
// target's device, with the hatch or pattern surface and a translation into the target's palette.
#include <cstring>
#include <unordered_map>

#include "engine.h"
#include "raster.h"
#include "winplat/errors.h"
#include "winplat/gdicontrol.h"

namespace wingdi {
namespace {

// A request of exactly 64 MiB (67108864 bytes) is still accepted by BRUSHOBJ_pvAllocRbrush; one
// byte more is refused.
constexpr ULONG kMaxRealization = 64u << 20;

// Maps the public XLATEOBJ address to its Translation without owning it, so an entry has to be
// removed before its Translation is freed. The table is allocated once and not destroyed at exit.
std::unordered_map<const XLATEOBJ*, Translation*>& Translations() {
  static auto* table = new std::unordered_map<const XLATEOBJ*, Translation*>();
  return *table;
}

// Owns the translations handed out by MakeTranslation. Those made for a brush belong to the Brush
// instead, so DeleteTranslation can't free one from under its brush.
std::unordered_map<const XLATEOBJ*, std::unique_ptr<Translation>>& OwnedTranslations() {
  static auto* table = new std::unordered_map<const XLATEOBJ*, std::unique_ptr<Translation>>();
  return *table;
}

// The shared pointers keep the target and pattern surfaces alive for as long as the brush exists,
// even if their other owners let go.
struct Brush {
  BRUSHOBJ bo{};  // first: the engine hands out its address
  std::shared_ptr<Surface> target;
  std::shared_ptr<Surface> pattern;  // the hatch bitmap, or the pattern brush's bitmap
  ULONG hatch = HS_DDI_MAX;          // below HS_DDI_MAX for a hatch brush
  std::unique_ptr<Translation> translation;
  std::unique_ptr<BYTE[]> realization;
};

std::unordered_map<const BRUSHOBJ*, std::unique_ptr<Brush>>& Brushes() {
  static auto* table = new std::unordered_map<const BRUSHOBJ*, std::unique_ptr<Brush>>();
  return *table;
}

// Compares the address without reading through it, so null or a stale pointer simply isn't found.
// The caller holds the engine lock, as for the other Locked functions.
Brush* FindBrushLocked(const BRUSHOBJ* brush) {
  const auto it = Brushes().find(brush);
  return it == Brushes().end() ? nullptr : it->second.get();
}

Brush* NewBrushLocked(const std::shared_ptr<Surface>& target) {
  auto brush = std::make_unique<Brush>();
  brush->target = target;
  // Taken before the move empties the unique_ptr. The Brush stays at one heap address when the
  // table rehashes, so &raw->bo remains a valid key.
  Brush* raw = brush.get();
  Brushes()[&raw->bo] = std::move(brush);
  return raw;
}

}  // namespace

// The 8x8 hatch of each HS_ style, most significant bit leftmost; 0 bits are the hatch lines (entry 0).
// They are the rows the driver paints for the same styles, so that both hatches agree.
void HatchRows(ULONG style, BYTE rows[8]) {
  static constexpr BYTE kRows[HS_DDI_MAX][8] = {
      {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // HS_HORIZONTAL
      {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},  // HS_VERTICAL
      {0x3F, 0x9F, 0xCF, 0xE7, 0xF3, 0xF9, 0xFC, 0x7E},  // HS_FDIAGONAL
      {0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F, 0x3F, 0x7E},  // HS_BDIAGONAL
      {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},  // HS_CROSS
      {0x27, 0x8F, 0x8F, 0x27, 0x72, 0xF8, 0xF8, 0x72},  // HS_DIAGCROSS
  };
  // A style out of range falls back to the cross hatch rather than reading past the table.
  std::memcpy(rows, kRows[style < HS_DDI_MAX ? style : HS_CROSS], 8);
}

// A solid brush also returns true, with a null pattern and hatch HS_DDI_MAX. On false the output
// arguments are left untouched.
bool BrushPatternLocked(const BRUSHOBJ* bo, std::shared_ptr<Surface>& pattern, ULONG& hatch) {
  const Brush* brush = FindBrushLocked(bo);
  if (brush == nullptr) return false;
  pattern = brush->pattern;
  hatch = brush->hatch;
  return true;
}

Translation* FindTranslationLocked(const XLATEOBJ* translation) {
  const auto it = Translations().find(translation);
  return it == Translations().end() ? nullptr : it->second;
}

void RegisterTranslationLocked(Translation* translation) { Translations()[&translation->xo] = translation; }
void UnregisterTranslationLocked(const Translation* translation) { Translations().erase(&translation->xo); }

// Builds the translation but doesn't register it; the caller must do that before XLATEOBJ_iXlate
// can find its views.
std::unique_ptr<Translation> MakeTranslationLocked(const Palette& source, const Palette& destination) {
  auto t = std::make_unique<Translation>();
  t->source = source.View();
  t->destination = destination.View();
  t->xo.iUniq = NextUniq();
  t->xo.iSrcType = static_cast<USHORT>(source.mode);
  t->xo.iDstType = static_cast<USHORT>(destination.mode);
  // Compares identity, not contents: two separate palettes with equal colours still get a full
  // translation.
  if (&source == &destination) t->xo.flXlate |= XO_TRIVIAL;
  // An indexed source gets one ready destination colour per source entry. An entry 0x00FF8000 is
  // split into the bytes 0xFF, 0x80 and 0x00 and encoded for the destination.
  if (source.mode == PAL_INDEXED) {
    for (ULONG entry : source.colors) {
      t->vector.push_back(Encode(t->destination, Rgb{static_cast<BYTE>(entry >> 16), static_cast<BYTE>(entry >> 8),
                                                     static_cast<BYTE>(entry)}));
    }
    t->xo.flXlate |= XO_TABLE;
  } else if (destination.mode == PAL_INDEXED) {
    // Here the vector lists the destination's own colours, not results by source index. XO_TABLE
    // stays clear so that XLATEOBJ_iXlate can tell the two meanings apart.
    t->vector = destination.colors;
  }
  t->xo.cEntries = static_cast<ULONG>(t->vector.size());
  // Points into the vector's storage, so the vector must not grow or be reassigned after this.
  t->xo.pulXlate = t->vector.empty() ? nullptr : t->vector.data();
  // The views keep pointers into the palettes; the translation holds what it needs by value.
  t->source.entries = nullptr;
  t->source.count = 0;
  t->destination.entries = nullptr;
  t->destination.count = 0;
  return t;
}

BRUSHOBJ* NewSolidBrushLocked(const std::shared_ptr<Surface>& target, ULONG deviceColor) {
  Brush* brush = NewBrushLocked(target);
  brush->bo.iSolidColor = deviceColor;
  return &brush->bo;
}

BRUSHOBJ* NewPatternBrushLocked(const std::shared_ptr<Surface>& target, const std::shared_ptr<Surface>& pattern) {
  Brush* brush = NewBrushLocked(target);
  // Marks a brush without a solid colour; BRUSHOBJ_ulGetBrushColor passes the same value on.
  brush->bo.iSolidColor = 0xFFFFFFFF;
  brush->pattern = pattern;
  brush->hatch = HS_DDI_MAX;
  brush->translation = MakeTranslationLocked(*pattern->EffectivePalette(), *target->EffectivePalette());
  RegisterTranslationLocked(brush->translation.get());
  return &brush->bo;
}

}  // namespace wingdi

using namespace wingdi;

ULONG XLATEOBJ_iXlate(XLATEOBJ* xo, ULONG color) {
  if (xo == nullptr || (xo->flXlate & XO_TRIVIAL) != 0) return color;
  // With a table the colour is an index: for two entries, 0 and 1 are looked up and 2 yields
  // 0xFFFFFFFF.
  if (xo->iSrcType == PAL_INDEXED || (xo->flXlate & XO_TABLE) != 0) {
    return xo->pulXlate != nullptr && color < xo->cEntries ? xo->pulXlate[color] : 0xFFFFFFFF;
  }
  PaletteView source, destination;
  bool toMono = false;
  Rgb monoBackground{};
  {
    // The views are copied under the lock so that the conversion below can run without it. If the
    // object isn't registered they keep their defaults, and just the types from the public fields
    // apply.
    std::lock_guard lock(EngineLock());
    if (const Translation* t = FindTranslationLocked(xo)) {
      source = t->source;
      destination = t->destination;
      toMono = t->toMono;
      monoBackground = t->monoBackground;
    }
  }
  source.type = xo->iSrcType;
  destination.type = xo->iDstType;
  if (source.type == PAL_CMYK || destination.type == PAL_CMYK) return 0xFFFFFFFF;
  const Rgb rgb = Decode(source, color);
  // For a monochrome result, an exact match with the background colour gives 1 and any other
  // colour gives 0.
  if (toMono) return rgb.r == monoBackground.r && rgb.g == monoBackground.g && rgb.b == monoBackground.b ? 1 : 0;
  if (destination.type == PAL_INDEXED) {
    if (xo->pulXlate == nullptr || xo->cEntries == 0) return 0xFFFFFFFF;
    // MakeTranslationLocked cleared the view's entries, so the destination colours come from the
    // translation's own copy.
    destination.entries = xo->pulXlate;
    destination.count = xo->cEntries;
  }
  return Encode(destination, rgb);
}

ULONG* XLATEOBJ_piVector(XLATEOBJ* xo) { return xo == nullptr ? nullptr : xo->pulXlate; }

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* bo, ULONG size) {
  std::lock_guard lock(EngineLock());
  Brush* brush = FindBrushLocked(bo);
  if (brush == nullptr || size == 0 || size > kMaxRealization) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The buffer is zero-filled and replaces an earlier realization, whose pointer becomes invalid.
  // If allocation fails, both realization and pvRbrush end up null.
  brush->realization.reset(new (std::nothrow) BYTE[size]());
  brush->bo.pvRbrush = brush->realization.get();
  return brush->bo.pvRbrush;
}

// Returns the cached realization, or asks the driver to make one. The driver is expected to call
// BRUSHOBJ_pvAllocRbrush on the same brush, which is how the result gets back here.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* bo) {
  PFN_DrvRealizeBrush realize = nullptr;
  SURFOBJ *target = nullptr, *pattern = nullptr;
  XLATEOBJ* translation = nullptr;
  ULONG hatch = 0;
  {
    // The lock covers just the gathering of arguments. It must be released before the driver runs,
    // because BRUSHOBJ_pvAllocRbrush takes it again.
    std::lock_guard lock(EngineLock());
    Brush* brush = FindBrushLocked(bo);
    if (brush == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (brush->realization) return brush->bo.pvRbrush;
    if (!brush->pattern) return nullptr;  // a solid colour needs no realization
    const auto device = FindDeviceLocked(brush->target->so.hdev);
    if (!device) return nullptr;
    realize = device->library->Hook<PFN_DrvRealizeBrush>(INDEX_DrvRealizeBrush);
    target = &brush->target->so;
    pattern = &brush->pattern->so;
    translation = brush->translation ? &brush->translation->xo : nullptr;
    hatch = brush->hatch;
  }
  // The null argument means that no mask surface is passed. A driver without the hook, or one that
  // reports failure, gives null.
  if (realize == nullptr || !realize(bo, target, pattern, nullptr, translation, hatch)) return nullptr;
  std::lock_guard lock(EngineLock());
  // Looked up afresh, since the brush may have been deleted while the lock was free. A driver that
  // reports success without allocating also yields null.
  Brush* brush = FindBrushLocked(bo);
  return brush != nullptr && brush->realization ? brush->bo.pvRbrush : nullptr;
}

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* bo) { return bo == nullptr ? 0xFFFFFFFF : bo->iSolidColor; }

namespace winplat::gdi::control {

BRUSHOBJ* MakeSolidBrush(SURFOBJ* so, COLORREF color) {
  std::lock_guard lock(EngineLock());
  const auto target = FindSurfaceLocked(so);
  if (!target) return nullptr;
  Brush* brush = NewBrushLocked(target);
  brush->bo.iSolidColor = DeviceColorLocked(*target, color);
  return &brush->bo;
}

BRUSHOBJ* MakeHatchBrush(SURFOBJ* so, ULONG style, COLORREF foreground, COLORREF background) {
  std::lock_guard lock(EngineLock());
  const auto target = FindSurfaceLocked(so);
  if (!target || style >= HS_DDI_MAX) return nullptr;
  DWORD error = 0;
  auto bitmap = MakeBitmapLocked(SIZEL{8, 8}, BMF_1BPP, BMF_TOPDOWN, error);
  if (!bitmap) return nullptr;
  BYTE rows[8];
  HatchRows(style, rows);
  // Eight pixels at one bit each fill one byte, but scan lines lie lDelta bytes apart, so the rows
  // are stored one by one.
  for (int y = 0; y < 8; ++y) static_cast<BYTE*>(bitmap->so.pvScan0)[y * bitmap->so.lDelta] = rows[y];
  Palette two;
  two.mode = PAL_INDEXED;
  // Entry 0 is the foreground because 0 bits are the hatch lines. An HS_VERTICAL row 0x3F
  // (00111111) thus paints two foreground pixels, then six of background.
  two.colors = {Encode(PaletteView{}, RgbOfColorRef(foreground)), Encode(PaletteView{}, RgbOfColorRef(background))};
  bitmap->palette = std::make_shared<Palette>(two);
  Brush* brush = NewBrushLocked(target);
  brush->bo.iSolidColor = 0xFFFFFFFF;
  brush->pattern = bitmap;
  brush->hatch = style;
  brush->translation = MakeTranslationLocked(*bitmap->palette, *target->EffectivePalette());
  RegisterTranslationLocked(brush->translation.get());
  return &brush->bo;
}

BRUSHOBJ* MakePatternBrush(SURFOBJ* so, HSURF patternHandle) {
  std::lock_guard lock(EngineLock());
  const auto target = FindSurfaceLocked(so);
  const auto pattern = FindSurfaceLocked(patternHandle);
  // A pattern surface without directly addressable bits is refused.
  if (!target || !pattern || pattern->so.pvScan0 == nullptr) return nullptr;
  Brush* brush = NewBrushLocked(target);
  brush->bo.iSolidColor = 0xFFFFFFFF;
  brush->pattern = pattern;
  brush->hatch = HS_DDI_MAX;
  brush->translation = MakeTranslationLocked(*pattern->EffectivePalette(), *target->EffectivePalette());
  RegisterTranslationLocked(brush->translation.get());
  return &brush->bo;
}

void DeleteBrush(BRUSHOBJ* bo) {
  std::lock_guard lock(EngineLock());
  Brush* brush = FindBrushLocked(bo);
  if (brush == nullptr) return;
  // Must come before the erase, which frees the translation that the lookup table still points to.
  // The erase also frees the realization, so pointers from BRUSHOBJ_pvGetRbrush end here.
  if (brush->translation) UnregisterTranslationLocked(brush->translation.get());
  Brushes().erase(bo);
}

XLATEOBJ* MakeTranslation(HPALETTE sourceHandle, HPALETTE destinationHandle) {
  std::lock_guard lock(EngineLock());
  const auto source = FindPaletteLocked(sourceHandle);
  const auto destination = FindPaletteLocked(destinationHandle);
  if (!source || !destination) return nullptr;
  auto t = MakeTranslationLocked(*source, *destination);
  Translation* raw = t.get();
  RegisterTranslationLocked(raw);
  // Registration made it findable; this entry keeps it alive until DeleteTranslation.
  OwnedTranslations()[&raw->xo] = std::move(t);
  return &raw->xo;
}

void DeleteTranslation(XLATEOBJ* xo) {
  std::lock_guard lock(EngineLock());
  const auto it = OwnedTranslations().find(xo);
  // Null, unknown objects and translations owned by a brush are ignored.
  if (it == OwnedTranslations().end()) return;
  UnregisterTranslationLocked(it->second.get());
  OwnedTranslations().erase(it);
}

}  // namespace winplat::gdi::control
