// The blits into engine bitmaps: with a one-rectangle clip folded into the target and the source adapted to
// the target's format, they leave the target as the engine's own drawing leaves it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "winnt/devicent.h"
#include "winplat/wingdi.h"

namespace {

// An engine bitmap, locked, its rows filled by the test.
class BitmapTobitmap {
 public:
  // The member so stays null when creating or locking fails. The 0 passed as row length leaves the
  // stride to the engine.
  BitmapTobitmap(LONG width, LONG height, ULONG format, FLONG flags = BMF_TOPDOWN) {
    handle_ = EngCreateBitmap(SIZEL{width, height}, 0, format, flags, nullptr);
    so = handle_ != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(handle_)) : nullptr;
  }
  ~BitmapTobitmap() {
    if (so != nullptr) EngUnlockSurface(so);
    if (handle_ != nullptr) EngDeleteSurface(reinterpret_cast<HSURF>(handle_));
  }
  BitmapTobitmap(const BitmapTobitmap&) = delete;
  BitmapTobitmap& operator=(const BitmapTobitmap&) = delete;
  // lDelta is signed and pvScan0 is the top row, so the same sum finds row y in a bottom-up
  // bitmap, where the stride is negative.
  BYTE* Row(LONG y) const { return static_cast<BYTE*>(so->pvScan0) + static_cast<intptr_t>(so->lDelta) * y; }
  // Every byte of every row set from its position.
  void Pattern() const {
    // The whole stride is filled, padding included, so Bytes never compares undefined bytes.
    // Values wrap to a byte: x = 35, y = 8 gives 1295 + 88 + 5 = 1388, stored as 108.
    const LONG bytes = so->lDelta < 0 ? -so->lDelta : so->lDelta;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < bytes; ++x) Row(y)[x] = static_cast<BYTE>(x * 37 + y * 11 + 5);
  }
  void Fill(BYTE value) const {
    const LONG bytes = so->lDelta < 0 ? -so->lDelta : so->lDelta;
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y) std::memset(Row(y), value, static_cast<size_t>(bytes));
  }
  std::vector<BYTE> Bytes() const {
    // pvBits is the lowest address whichever way the rows run, so the copy covers the whole buffer
    // in both directions.
    const auto* p = static_cast<const BYTE*>(so->pvBits);
    return std::vector<BYTE>(p, p + so->cjBits);
  }
  SURFOBJ* so = nullptr;

 private:
  HBITMAP handle_ = nullptr;
};

// A clip of one rectangle, deleted with this.
struct RectClip {
  explicit RectClip(const RECTL& bounds) : clip(EngCreateClip()) {
    clip->rclBounds = bounds;
    clip->iDComplexity = DC_RECT;
    clip->iFComplexity = FC_RECT;
  }
  ~RectClip() { EngDeleteClip(clip); }
  RectClip(const RectClip&) = delete;
  RectClip& operator=(const RectClip&) = delete;
  CLIPOBJ* clip;
};

// An indexed translation of 256 entries to 0x00RRGGBB colours.
struct Translation {
  Translation() {
    // Index 1 gives 0x010203. Only index 255 overflows 24 bits: its product 0x010100FD is masked
    // to 0x0100FD.
    for (ULONG i = 0; i < 256; ++i) colors[i] = (i * 0x010203u) & 0x00FFFFFFu;
    // The record points at this object's own colors, so a Translation has to stay in place while
    // its record is in use.
    record = XLATEOBJ{1, XO_TABLE, static_cast<USHORT>(PAL_INDEXED), static_cast<USHORT>(PAL_RGB), 256, colors};
  }
  ULONG colors[256];
  XLATEOBJ record;
};

struct Case {
  std::string name;
  ULONG sourceFormat;
  bool clipped;
};

TEST(ToBitmapBlits, BitBltAndCopyBitsDrawWhatTheEngineDrawsWithAFoldedClipAndAnAdaptedSource) {
  const std::vector<Case> cases = {{"24 bits, unclipped", BMF_24BPP, false},
                                   {"24 bits, clipped", BMF_24BPP, true},
                                   {"8 bits, unclipped", BMF_8BPP, false},
                                   {"8 bits, clipped", BMF_8BPP, true},
                                   {"1 bit, clipped", BMF_1BPP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapTobitmap source(12, 9, c.sourceFormat);
    ASSERT_NE(source.so, nullptr);
    source.Pattern();
    // The clip lies inside the target (3, 2)-(13, 10). Folding leaves 8 by 5 pixels at (5, 4), so
    // the source start moves by (2, 2), from (1, 1) to (3, 3).
    RectClip clip(RECTL{5, 4, 13, 9});
    Translation palette;
    XLATEOBJ* translation = c.sourceFormat == BMF_24BPP ? nullptr : &palette.record;
    for (const bool copy : {false, true}) {
      BitmapTobitmap twin(20, 14, BMF_24BPP), direct(20, 14, BMF_24BPP);
      twin.Fill(0xFF);
      direct.Fill(0xFF);
      RECTL target{3, 2, 13, 10};
      POINTL from{1, 1};
      CLIPOBJ* passed = c.clipped ? clip.clip : nullptr;
      const LONG width = target.right - target.left, height = target.bottom - target.top;
      if (copy) {
        EXPECT_TRUE(GDeviceNT::CopyBitsToBitmap(twin.so, source.so, passed, translation, &target, &from, width, height));
      } else {
        EXPECT_TRUE(GDeviceNT::BitBltToBitmap(twin.so, source.so, nullptr, passed, translation, &target, &from, width,
                                              height, nullptr, nullptr, nullptr, 0xCCCC));
      }
      // The reference drawing gets its own rectangle and point, so it does not depend on what the
      // call above did with its arguments.
      RECTL again{3, 2, 13, 10};
      POINTL at{1, 1};
      if (c.sourceFormat == BMF_8BPP) {
        // An 8-bit source reaches a 24-bit target halftoned, as the engine's own halftone stretch at 1:1.
        RECTL region{1, 1, 11, 9};
        EXPECT_TRUE(EngStretchBlt(direct.so, source.so, nullptr, passed, translation, nullptr, nullptr, &again,
                                  &region, nullptr, HALFTONE));
      } else {
        EXPECT_TRUE(EngBitBlt(direct.so, source.so, nullptr, passed, translation, &again, &at, nullptr, nullptr,
                              nullptr, 0xCCCC));
      }
      EXPECT_EQ(twin.Bytes(), direct.Bytes()) << (copy ? "CopyBits" : "BitBlt");
      // Guards against a pass in which neither call drew: both bitmaps would still be white, and
      // equal.
      BitmapTobitmap blank(20, 14, BMF_24BPP);
      blank.Fill(0xFF);
      EXPECT_NE(twin.Bytes(), blank.Bytes());
      // The caller's rectangle and clip are not changed.
      EXPECT_EQ(target.left, 3);
      EXPECT_EQ(target.right, 13);
      EXPECT_EQ(clip.clip->rclBounds.left, 5);
      EXPECT_EQ(clip.clip->rclBounds.bottom, 9);
    }
  }
}

TEST(ToBitmapBlits, AMaskKeepsItsBitsAndIsReadFromWhereTheFoldedTargetStarts) {
  BitmapTobitmap source(12, 9, BMF_8BPP), mask(12, 9, BMF_1BPP);
  source.Pattern();
  mask.Pattern();
  Translation palette;
  RectClip clip(RECTL{5, 4, 13, 9});
  BitmapTobitmap twin(20, 14, BMF_24BPP), direct(20, 14, BMF_24BPP);
  twin.Fill(0xFF);
  direct.Fill(0xFF);
  RECTL target{3, 2, 13, 10};
  POINTL from{1, 1}, maskFrom{2, 0};
  // The low byte of 0xAACC copies the source where the mask bit is 1, and the high byte leaves the
  // target where it is 0. Target pixel (5, 4) has to read mask bit (4, 2), which is maskFrom (2,
  // 0) plus the fold's (2, 2).
  EXPECT_TRUE(GDeviceNT::BitBltToBitmap(twin.so, source.so, mask.so, clip.clip, &palette.record, &target, &from, 10,
                                        8, &maskFrom, nullptr, nullptr, 0xAACC));
  // The engine's own drawing of the 8-bit source through the 24-bit copy the twin makes of it.
  BitmapTobitmap copy(10, 8, BMF_24BPP);
  RECTL whole{0, 0, 10, 8}, region{1, 1, 11, 9};
  ASSERT_TRUE(EngStretchBlt(copy.so, source.so, nullptr, nullptr, &palette.record, nullptr, nullptr, &whole, &region,
                            nullptr, HALFTONE));
  // The copy already starts at source pixel (1, 1) and holds translated colours, so it is drawn
  // from (0, 0) and without a translation.
  POINTL origin{0, 0};
  EXPECT_TRUE(EngBitBlt(direct.so, copy.so, mask.so, clip.clip, nullptr, &target, &origin, &maskFrom, nullptr,
                        nullptr, 0xAACC));
  EXPECT_EQ(twin.Bytes(), direct.Bytes());
}

TEST(ToBitmapBlits, ASourceIsCopiedOnlyWhenItsFormatOrTheTargetSizeDiffers) {
  // The indexed bitmap is bottom-up and the deep one top-down, so the orientation check below
  // shows that a copy follows its source and not the target.
  BitmapTobitmap deep(12, 9, BMF_24BPP), indexed(12, 9, BMF_8BPP, 0), wide(12, 9, BMF_32BPP);
  indexed.Pattern();
  const RECTL target{3, 2, 13, 10};
  const POINTL from{1, 1};
  struct Adapt {
    std::string name;
    SURFOBJ* target;
    SURFOBJ* source;
    RECTL rect;
    bool copied;
  };
  // The rectangle's size is held against the 10 by 8 given to the call, so the folded 8 by 5
  // forces a copy even between equal formats. A 32-bit target takes the 8-bit source as it is.
  const std::vector<Adapt> cases = {{"same format, same size", deep.so, deep.so, target, false},
                                    {"same format, a folded target", deep.so, deep.so, RECTL{5, 4, 13, 9}, true},
                                    {"8 bits onto 24 bits", deep.so, indexed.so, target, true},
                                    {"a 32-bit target", wide.so, indexed.so, target, false}};
  for (const Adapt& c : cases) {
    SCOPED_TRACE(c.name);
    // The call replaces this pointer when it makes a copy, so a local is passed and c.source stays
    // for comparison.
    SURFOBJ* source = c.source;
    HBITMAP made = GDeviceNT::ConvertSourceSurface(c.target, &source, nullptr, c.rect, from, 10, 8);
    EXPECT_EQ(made != nullptr, c.copied);
    if (made == nullptr) {
      EXPECT_EQ(source, c.source);
      continue;
    }
    ASSERT_NE(source, c.source);
    EXPECT_EQ(source->iBitmapFormat, c.target->iBitmapFormat);
    EXPECT_EQ(source->sizlBitmap.cx, 10);
    EXPECT_EQ(source->sizlBitmap.cy, 8);
    EXPECT_EQ(source->fjBitmap & BMF_TOPDOWN, c.source->fjBitmap & BMF_TOPDOWN);
    // The copy comes back locked and belongs to the caller, who unlocks it and then deletes it.
    // When none was made, source is still the test's own bitmap and must not be released here,
    // hence the continue above.
    EngUnlockSurface(source);
    EngDeleteSurface(reinterpret_cast<HSURF>(made));
  }
}

TEST(ToBitmapBlits, AStretchNarrowsARectangleClipOnlyForTheCallAndHalftonesAcrossFormats) {
  BitmapTobitmap source(6, 4, BMF_8BPP);
  source.Pattern();
  // The clip encloses the target, so narrowing it to (2, 3)-(15, 13) changes no pixel. It would
  // show only in the bounds, which have to read 30 again after the call.
  RectClip clip(RECTL{0, 0, 30, 30});
  for (const bool rop : {false, true}) {
    BitmapTobitmap twin(30, 20, BMF_24BPP), direct(30, 20, BMF_24BPP);
    twin.Fill(0xFF);
    direct.Fill(0xFF);
    RECTL target{2, 3, 15, 13};
    RECTL from{0, 0, 6, 4};
    if (rop) {
      EXPECT_TRUE(GDeviceNT::StretchBltROPToBitmap(twin.so, source.so, nullptr, clip.clip, nullptr, nullptr, nullptr,
                                                   &target, &from, nullptr, COLORONCOLOR, nullptr, 0xCCCC));
    } else {
      EXPECT_TRUE(GDeviceNT::StretchBltToBitmap(twin.so, source.so, nullptr, clip.clip, nullptr, nullptr, nullptr,
                                                &target, &from, nullptr, COLORONCOLOR));
    }
    EXPECT_EQ(clip.clip->rclBounds.right, 30);
    EXPECT_EQ(clip.clip->rclBounds.bottom, 30);
    // The reference uses HALFTONE although the calls above were given COLORONCOLOR: from 8 to 24
    // bits the mode passed in is overridden.
    EXPECT_TRUE(EngStretchBlt(direct.so, source.so, nullptr, clip.clip, nullptr, nullptr, nullptr, &target, &from,
                              nullptr, HALFTONE));
    EXPECT_EQ(twin.Bytes(), direct.Bytes()) << rop;
  }
}

}  // namespace
