// Bitmaps (strides, flags, iUniq), handles that are refused, palettes and colour translations.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "winplat/errors.h"
#include "winplat/gdicontrol.h"

namespace {

using winplat::gdi::control::DeviceColor;
using winplat::gdi::control::MakeTranslation;

// A bitmap is also a surface, and the surface calls take the same handle under the other type.
HSURF Surf(HBITMAP bitmap) { return reinterpret_cast<HSURF>(bitmap); }

TEST(EngineBitmapTest, StridesFlagsAndRowOrderFollowTheFormatWidthAndFlags) {
  const struct {
    // `width` is the stride in bytes that the caller asks for. With 0 the engine rounds the row up
    // to 4 bytes: 33 pixels at 1 bit need 5 bytes and get 8. A given stride is taken as it is,
    // even 5, provided a row fits in it.
    LONG cx, cy, width;
    ULONG format;
    FLONG flags;
    LONG stride;  // 0: refused
  } cases[] = {
      {10, 3, 0, BMF_1BPP, 0, 4},          {33, 3, 0, BMF_1BPP, BMF_TOPDOWN, 8},
      {9, 2, 0, BMF_4BPP, 0, 8},           {5, 2, 0, BMF_8BPP, BMF_TOPDOWN | BMF_NOZEROINIT, 8},
      {3, 2, 0, BMF_16BPP, 0, 8},          {5, 2, 0, BMF_24BPP, BMF_TOPDOWN, 16},
      {3, 2, 0, BMF_32BPP, 0, 12},         {5, 2, 100, BMF_8BPP, 0, 100},
      {5, 2, 5, BMF_8BPP, BMF_TOPDOWN, 5}, {5, 2, 4, BMF_8BPP, 0, 0},  // narrower than a row
      {5, 2, 0, BMF_8RLE, 0, 0},           {5, 2, 0, 0, 0, 0},
      {0, 2, 0, BMF_8BPP, 0, 0},           {5, -1, 0, BMF_8BPP, 0, 0},
      {5, 2, 0, BMF_8BPP, 0x8000, 0},      {(1 << 20) + 1, 1, 0, BMF_1BPP, 0, 0},
  };
  // Gathers iUniq over all the bitmaps made here; each is deleted before the next is created, so a
  // number must not come back with a reused surface.
  std::set<ULONG> uniques;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << " width " << c.width << " format " << c.format);
    HBITMAP bitmap = EngCreateBitmap(SIZEL{c.cx, c.cy}, c.width, c.format, c.flags, nullptr);
    if (c.stride == 0) {
      EXPECT_EQ(bitmap, nullptr);
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
      continue;
    }
    ASSERT_NE(bitmap, nullptr);
    SURFOBJ* so = EngLockSurface(Surf(bitmap));
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->iType, STYPE_BITMAP);
    EXPECT_EQ(so->iBitmapFormat, c.format);
    EXPECT_EQ(so->fjBitmap, c.flags);
    // The size is positive in both row orders; only lDelta carries the sign.
    EXPECT_EQ(so->cjBits, static_cast<ULONG>(c.stride * c.cy));
    const bool topDown = (c.flags & BMF_TOPDOWN) != 0;
    EXPECT_EQ(so->lDelta, topDown ? c.stride : -c.stride);
    // pvScan0 is the top row. In a bottom-up bitmap that is the last row in memory: with 3 rows of
    // 4 bytes it lies at pvBits + 8, and lDelta is -4.
    EXPECT_EQ(so->pvScan0, static_cast<BYTE*>(so->pvBits) + (topDown ? 0 : c.stride * (c.cy - 1)));
    EXPECT_NE(so->iUniq, 0u);
    EXPECT_TRUE(uniques.insert(so->iUniq).second);
    EngUnlockSurface(so);
    EXPECT_TRUE(EngDeleteSurface(Surf(bitmap)));
  }
  // Sizes are worked out in 64 bits: 2^20 x 2^20 at 24 bits is refused for its size.
  EXPECT_EQ(EngCreateBitmap(SIZEL{1 << 20, 1 << 20}, 0, BMF_24BPP, 0, nullptr), nullptr);
  // Both sides are within the limit of 2^20, so this is not a bad parameter. The size is 3 * 2^40
  // bytes, which would come out as 0 in 32 bits.
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(EngineBitmapTest, ErasingChangesTheBitsAndTheUniqueNumber) {
  // Two rows of 8 bytes for 6 pixels each, which leaves 2 bytes of padding per row to check.
  BYTE memory[2 * 8] = {};
  HBITMAP bitmap = EngCreateBitmap(SIZEL{6, 2}, 8, BMF_8BPP, BMF_TOPDOWN, memory);
  SURFOBJ* so = EngLockSurface(Surf(bitmap));
  EXPECT_EQ(so->pvBits, memory);  // the caller's memory
  const ULONG before = so->iUniq;
  RECTL rect{1, 1, 40, 9};  // cut to the bitmap
  EXPECT_TRUE(EngEraseSurface(so, &rect, 0xAB));
  // Whoever caches a copy of the surface compares iUniq to see that the bits have changed. Zero is
  // reserved for surfaces that are not to be cached, so the new number must avoid it.
  EXPECT_NE(so->iUniq, before);
  EXPECT_NE(so->iUniq, 0u);
  // The rectangle is cut to x 1 to 5 on row 1, which is bytes 9 to 13. Bytes 14 and 15 are padding
  // and stay 0.
  const BYTE expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0, 0};
  EXPECT_EQ(std::vector<BYTE>(memory, memory + 16), std::vector<BYTE>(expected, expected + 16));
  EngUnlockSurface(so);
  EngDeleteSurface(Surf(bitmap));

  HBITMAP mono = EngCreateBitmap(SIZEL{12, 1}, 0, BMF_1BPP, 0, nullptr);
  SURFOBJ* m = EngLockSurface(Surf(mono));
  RECTL all{0, 0, 12, 1};
  EXPECT_TRUE(EngEraseSurface(m, &all, 1));
  EXPECT_EQ(static_cast<BYTE*>(m->pvScan0)[0], 0xFF);
  // Twelve pixels fill one byte and the top half of the next; the four bits past the width stay 0.
  EXPECT_EQ(static_cast<BYTE*>(m->pvScan0)[1], 0xF0);
  EngUnlockSurface(m);
  EngDeleteSurface(Surf(mono));

  HSURF device = EngCreateDeviceSurface(nullptr, SIZEL{100, 100}, BMF_24BPP);
  SURFOBJ* d = EngLockSurface(device);
  EXPECT_EQ(d->iType, STYPE_DEVICE);
  // The rectangle lies well inside the 100 x 100 surface, so the refusal comes from the surface's
  // kind.
  EXPECT_FALSE(EngEraseSurface(d, &all, 0));  // no bits
  EngUnlockSurface(d);
  EngDeleteSurface(device);
}

TEST(EngineBitmapTest, DeletedAndUnknownHandlesAreRefused) {
  HBITMAP bitmap = EngCreateBitmap(SIZEL{4, 4}, 0, BMF_8BPP, 0, nullptr);
  // Locked before the deletion, to show that the handle dies at once while the locked surface
  // lives on.
  SURFOBJ* locked = EngLockSurface(Surf(bitmap));
  EXPECT_TRUE(EngDeleteSurface(Surf(bitmap)));
  // From here on each call that takes the handle must refuse it, although the surface behind it is
  // still locked.
  EXPECT_FALSE(EngDeleteSurface(Surf(bitmap)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(EngLockSurface(Surf(bitmap)), nullptr);
  EXPECT_FALSE(EngMarkBandingSurface(Surf(bitmap)));
  EXPECT_FALSE(EngAssociateSurface(Surf(bitmap), nullptr, 0));
  RECTL rect{0, 0, 4, 4};
  EXPECT_TRUE(EngEraseSurface(locked, &rect, 1));  // a lock keeps the surface until it is undone
  EngUnlockSurface(locked);
  // A SURFOBJ that the engine did not make is refused, whatever its fields say.
  SURFOBJ stranger{};
  EXPECT_FALSE(EngEraseSurface(&stranger, &rect, 1));
  EXPECT_FALSE(EngCheckAbort(&stranger));
  EXPECT_EQ(EngLockSurface(reinterpret_cast<HSURF>(uintptr_t{12345})), nullptr);

  HPALETTE palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  EXPECT_TRUE(EngDeletePalette(palette));
  EXPECT_FALSE(EngDeletePalette(palette));
  EXPECT_EQ(MakeTranslation(palette, palette), nullptr);
}

TEST(EnginePaletteTest, BadPalettesAreRefused) {
  ULONG colors[2] = {0, 0xFFFFFF};
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 0, colors, 0, 0, 0), nullptr);
  EXPECT_EQ(EngCreatePalette(PAL_INDEXED, 2, nullptr, 0, 0, 0), nullptr);
  // 0xF800 and 0x0FE0 share the bit 0x0800.
  EXPECT_EQ(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x0FE0, 0x001F), nullptr);  // overlapping
  // These masks do not overlap; the red one is refused because its bits form two separate runs.
  EXPECT_EQ(EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF0F0, 0x0700, 0x000F), nullptr);  // not one run
  EXPECT_EQ(EngCreatePalette(0x40, 0, nullptr, 0, 0, 0), nullptr);
}

// Pure red in each kind of palette: index 1 of the indexed one, and each direct form.
struct Kind {
  const char* name;
  HPALETTE palette;
  // Pure red as this palette writes it: an index for the indexed kind, a colour value for the
  // others.
  ULONG red;
};

TEST(EngineTranslationTest, RedTranslatesBetweenEachPairOfPaletteKinds) {
  // Palette entries keep red in the high byte, so entry 1 is red and entry 3 is blue, the reverse
  // of the PAL_RGB form below.
  ULONG entries[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  const Kind kinds[] = {
      {"indexed", EngCreatePalette(PAL_INDEXED, 5, entries, 0, 0, 0), 1},
      {"bitfields", EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0xF800, 0x07E0, 0x001F), 0xF800},
      {"rgb", EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0), 0x0000FF},
      {"bgr", EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0), 0xFF0000},
  };
  for (const auto& from : kinds) {
    for (const auto& to : kinds) {
      XLATEOBJ* xo = MakeTranslation(from.palette, to.palette);
      ASSERT_NE(xo, nullptr);
      // All 16 pairs are tried, including each kind to itself, where the value must come back
      // unchanged.
      EXPECT_EQ(XLATEOBJ_iXlate(xo, from.red), to.red) << from.name << " to " << to.name;
      winplat::gdi::control::DeleteTranslation(xo);
    }
  }
  // Into an indexed palette the nearest entry is taken; from it, an index past its end is refused.
  XLATEOBJ* toIndexed = MakeTranslation(kinds[3].palette, kinds[0].palette);
  // Read as BGR this is red 0x10, green 0x20, blue 0xF0, which is closest to the blue entry 3.
  EXPECT_EQ(XLATEOBJ_iXlate(toIndexed, 0x1020F0), 3u);
  EXPECT_EQ(XLATEOBJ_iXlate(toIndexed, 0xE0E0E0), 4u);
  winplat::gdi::control::DeleteTranslation(toIndexed);
  XLATEOBJ* fromIndexed = MakeTranslation(kinds[0].palette, kinds[2].palette);
  EXPECT_EQ(fromIndexed->flXlate & XO_TABLE, XO_TABLE);
  // The vector holds the entries already converted to the target's form: 0x0000FF becomes
  // 0xFF0000.
  EXPECT_EQ(XLATEOBJ_piVector(fromIndexed)[3], 0xFF0000u);  // blue as a COLORREF
  // The five entries end at index 4; an index past them gives all ones instead of a colour.
  EXPECT_EQ(XLATEOBJ_iXlate(fromIndexed, 5), 0xFFFFFFFFu);
  winplat::gdi::control::DeleteTranslation(fromIndexed);
  // The palettes go last, after the translations made from them.
  for (const auto& k : kinds) EngDeletePalette(k.palette);
}

TEST(EngineTranslationTest, ADriversOwnTranslationWorksFromItsPublicFields) {
  ULONG greys[2] = {0x000000, 0xFFFFFF};
  XLATEOBJ trivial{0, XO_TRIVIAL, PAL_RGB, PAL_RGB, 2, greys};
  // The trivial flag wins over the table: the index 1 comes back, not the white that greys[1]
  // holds.
  EXPECT_EQ(XLATEOBJ_iXlate(&trivial, 1), 1u);
  XLATEOBJ table{0, 0, PAL_INDEXED, PAL_BGR, 2, greys};
  // XO_TABLE is not set here, yet the table is used because the source is indexed and entries are
  // present.
  EXPECT_EQ(XLATEOBJ_iXlate(&table, 1), 0xFFFFFFu);
  EXPECT_EQ(XLATEOBJ_iXlate(&table, 2), 0xFFFFFFFFu);
  XLATEOBJ direct{0, 0, PAL_RGB, PAL_BGR, 0, nullptr};
  EXPECT_EQ(XLATEOBJ_iXlate(&direct, 0x112233), 0x332211u);
  XLATEOBJ bitfields{0, 0, PAL_BGR, PAL_BITFIELDS, 0, nullptr};
  // The structure has no room for masks, so a bitfields target is taken as 5-6-5: full green is
  // 0x07E0.
  EXPECT_EQ(XLATEOBJ_iXlate(&bitfields, 0x00FF00), 0x07E0u);  // 5-6-5
  XLATEOBJ toMono{0, 0, PAL_BGR, PAL_INDEXED, 2, greys};
  // With an indexed target the table is the list of target colours, and the result is the index of
  // the nearest one.
  EXPECT_EQ(XLATEOBJ_iXlate(&toMono, 0x202020), 0u);
  EXPECT_EQ(XLATEOBJ_iXlate(&toMono, 0xC0C0C0), 1u);
  // Without a translation the colour passes through unchanged.
  EXPECT_EQ(XLATEOBJ_iXlate(nullptr, 77), 77u);
}

TEST(EngineTranslationTest, AColorRefBecomesADeviceColourThroughTheSurfacesPalette) {
  const struct {
    ULONG format;
    COLORREF color;
    ULONG device;
  } cases[] = {
      {BMF_24BPP, RGB(1, 2, 3), 0x010203}, {BMF_32BPP, RGB(255, 0, 0), 0xFF0000},
      {BMF_8BPP, RGB(200, 200, 200), 200}, {BMF_1BPP, RGB(10, 10, 10), 0},
      {BMF_1BPP, RGB(250, 240, 250), 1},   {BMF_16BPP, RGB(0, 0, 255), 0x001F},
  };
  for (const auto& c : cases) {
    HBITMAP bitmap = EngCreateBitmap(SIZEL{2, 2}, 0, c.format, 0, nullptr);
    SURFOBJ* so = EngLockSurface(Surf(bitmap));
    // No palette is attached, so each format's default applies. A COLORREF has red in the low
    // byte, RGB(1, 2, 3) being 0x030201, while the 24-bit device value has it in the high byte;
    // one bit takes the nearer of black and white.
    EXPECT_EQ(DeviceColor(so, c.color), c.device) << c.format;
    EngUnlockSurface(so);
    EngDeleteSurface(Surf(bitmap));
  }
}

}  // namespace
