// The band controller over the engine stand-in's bitmaps, clips and paths: band heights and counts of
// pages, the walk through the bands, clips cut to the band, and the driver's scaling until the engine
// takes it over.
#include <gtest/gtest.h>

#include <vector>

#include "winnt/bandnt.h"
#include "winplat/gdicontrol.h"

namespace {

using winplat::gdi::control::MakeClip;
using winplat::gdi::control::MakePath;

constexpr SIZEL kLetter1Bit{5100, 6600};

// A controller of a rasterized page without a device (nothing is sent), its page started at the scales.
struct Page {
  Page(SIZEL size, ULONG format, bool noBanding = false, GPageScale scales = {}) {
    bands.Setup(nullptr, nullptr, size, format, noBanding);
    started = bands.StartPage(scales);
  }
  GBandControllerNT bands;
  int started = 0;
};

TEST(BandController, BandHeightsAndCountsOfPages) {
  struct Case {
    const char* what;
    SIZEL size;
    ULONG format;
    bool noBanding;
    GPageScale scales;
    SIZEL scaled;
    int64_t stride;
    LONG bandHeight;
    LONG bands;
    bool banded;
  };
  const Case cases[] = {
      {"1-bit letter", kLetter1Bit, BMF_1BPP, false, {1.0f, 1.0f}, {5100, 6600}, 640, 2192, 4, true},
      {"1-bit letter at half size", kLetter1Bit, BMF_1BPP, false, {0.5f, 0.5f}, {2550, 3300}, 320, 1088, 4, true},
      {"no banding", kLetter1Bit, BMF_1BPP, true, {1.0f, 1.0f}, {5100, 6600}, 640, 6600, 1, false},
      {"colour letter", {4950, 6450}, BMF_24BPP, false, {1.0f, 1.0f}, {4950, 6450}, 14852, 2144, 4, true},
      {"grey letter", {4950, 6450}, BMF_8BPP, false, {1.0f, 1.0f}, {4950, 6450}, 4952, 2144, 4, true},
      {"a page of 40 rows", {5100, 40}, BMF_1BPP, false, {1.0f, 1.0f}, {5100, 40}, 640, 40, 1, false},
      {"a page of 48 rows", {5100, 48}, BMF_1BPP, false, {1.0f, 1.0f}, {5100, 48}, 640, 16, 3, true},
  };
  for (const Case& c : cases) {
    Page page(c.size, c.format, c.noBanding, c.scales);
    const GBandControllerNT& b = page.bands;
    EXPECT_EQ(b.IsBanding(), c.banded) << c.what;
    EXPECT_EQ(b.GetScaledPageSize().cx, c.scaled.cx) << c.what;
    EXPECT_EQ(b.GetScaledPageSize().cy, c.scaled.cy) << c.what;
    EXPECT_EQ(GBandControllerNT::StrideOf(c.format, c.scaled.cx), c.stride) << c.what;
    EXPECT_EQ(b.GetBandHeight(), c.bandHeight) << c.what;
    EXPECT_EQ(b.GetBandCount(), c.bands) << c.what;
    EXPECT_TRUE(b.HasBandSurface()) << c.what;
    // The band bitmap is the band and spare rows, as wide as the scaled page.
    EXPECT_EQ(page.bands.GetBandRect().right, c.scaled.cx) << c.what;
    // A banded page waits for the engine's first band; one that is not banded has it open.
    EXPECT_EQ(page.started, c.banded ? bandstep::kNothingNew : bandstep::kBandReady) << c.what;
  }
}

TEST(BandController, TheWalkThroughTheBandsEndsWithTheLastBandAndNoPoint) {
  struct Case {
    const char* what;
    GPageScale scales;
    std::vector<LONG> tops;  // the engine's point of each band, in its unscaled page
  };
  const Case cases[] = {
      {"at full size", {1.0f, 1.0f}, {0, 2192, 4384, 6576}},
      {"at half size", {0.5f, 0.5f}, {0, 2176, 4352, 6528}},
  };
  for (const Case& c : cases) {
    Page page(kLetter1Bit, BMF_1BPP, false, c.scales);
    GBandControllerNT& b = page.bands;
    b.BeginBanding();
    POINTL point{9, 9};
    EXPECT_EQ(b.AdvanceBand(&point, c.scales), bandstep::kBandReady) << c.what;
    for (size_t band = 0; band < c.tops.size(); ++band) {
      EXPECT_EQ(point.x, 0) << c.what << " band " << band;
      EXPECT_EQ(point.y, c.tops[band]) << c.what << " band " << band;
      EXPECT_EQ(b.GetBandIndex(), static_cast<LONG>(band + 1)) << c.what;
      const int step = b.AdvanceBand(&point, c.scales);
      EXPECT_EQ(step, band + 1 < c.tops.size() ? bandstep::kNothingNew : bandstep::kLastBandDone) << c.what;
    }
    EXPECT_EQ(point.x, -1) << c.what;
    EXPECT_EQ(point.y, -1) << c.what;
    EXPECT_EQ(b.GetBandIndex(), 0) << c.what;
  }
}

TEST(BandController, APageWithoutBandsIsOneBandFlushedWhenThePageEnds) {
  for (const bool noBanding : {true, false}) {
    // With the flag, and a page too short to split.
    Page page(noBanding ? kLetter1Bit : SIZEL{5100, 40}, BMF_1BPP, noBanding);
    EXPECT_EQ(page.bands.GetBandIndex(), 1) << noBanding;
    EXPECT_EQ(page.bands.FinishPage(GPageScale{}), bandstep::kLastBandDone) << noBanding;
    EXPECT_EQ(page.bands.FinishPage(GPageScale{}), bandstep::kNothingNew) << "once a page: " << noBanding;
  }
  // A page that is not banded stays one band at another scale, with a bitmap of the scaled size.
  Page half(kLetter1Bit, BMF_1BPP, true, GPageScale{0.5f, 0.5f});
  EXPECT_EQ(half.bands.GetScaledPageSize().cy, 3300);
  EXPECT_EQ(half.bands.GetBandHeight(), 3300);
  EXPECT_EQ(half.bands.GetBandCount(), 1);
}

TEST(BandController, ClipsAreCutToTheBandAndPutBackWhenTheCallEnds) {
  struct Case {
    const char* what;
    std::vector<RECTL> rects;  // none: a trivial clip
    bool drawn;
    RECTL during;
  };
  const Case cases[] = {
      {"trivial: the band", {}, true, {0, 0, 5100, 2192}},
      {"inside", {{10, 20, 30, 40}}, true, {10, 20, 30, 40}},
      {"across the band's bottom", {{0, 2000, 100, 3000}}, true, {0, 2000, 100, 2192}},
      {"above the band", {{0, -50, 100, -1}}, false, {0, -50, 100, -1}},
      {"below the band", {{0, 2192, 100, 2300}}, false, {0, 2192, 100, 2300}},
      {"left of the band", {{-30, 10, -5, 20}}, false, {-30, 10, -5, 20}},
  };
  Page page(kLetter1Bit, BMF_1BPP);
  GBandControllerNT& b = page.bands;
  b.BeginBanding();
  b.AdvanceBand(nullptr, GPageScale{});
  for (const Case& c : cases) {
    CLIPOBJ* made = c.rects.empty() ? nullptr : MakeClip(c.rects);
    ASSERT_TRUE(c.rects.empty() || made != nullptr) << c.what;
    const CLIPOBJ before = made != nullptr ? *made : CLIPOBJ{};
    CLIPOBJ* clip = made;
    b.GetBandSurface();
    EXPECT_EQ(b.ClipToBand(clip), c.drawn) << c.what;
    ASSERT_TRUE(clip != nullptr) << c.what;
    EXPECT_EQ(clip->rclBounds.left, c.during.left) << c.what;
    EXPECT_EQ(clip->rclBounds.top, c.during.top) << c.what;
    EXPECT_EQ(clip->rclBounds.right, c.during.right) << c.what;
    EXPECT_EQ(clip->rclBounds.bottom, c.during.bottom) << c.what;
    b.EndDrawing();
    {
      // Nothing of a clip that misses the band reaches the engine.
      GBandClipIteratorNT pieces(b, made);
      EXPECT_EQ(pieces.Next() != nullptr, c.drawn) << c.what;
      EXPECT_EQ(pieces.Next(), nullptr) << c.what;
    }
    b.EndDrawing();
    if (made != nullptr) {
      EXPECT_EQ(made->rclBounds.bottom, before.rclBounds.bottom) << c.what;
      EXPECT_EQ(made->rclBounds.right, before.rclBounds.right) << c.what;
      EXPECT_EQ(made->fjOptions, before.fjOptions) << c.what;
      EngDeleteClip(made);
    }
  }
}

TEST(BandController, TheDriverScalesRectanglesPathsAndClipsUntilTheEngineAsksForTheBands) {
  Page page(kLetter1Bit, BMF_1BPP, false, GPageScale{0.5f, 0.5f});
  GBandControllerNT& b = page.bands;
  b.BeginBanding();
  b.AdvanceBand(nullptr, GPageScale{0.5f, 0.5f});
  ASSERT_TRUE(b.IsScaling());

  RECTL rect{101, 50, 301, 151};
  EXPECT_TRUE(b.ScaleRect(rect));
  EXPECT_EQ(rect.left, 50);
  EXPECT_EQ(rect.top, 25);
  EXPECT_EQ(rect.right, 150);
  EXPECT_EQ(rect.bottom, 75);

  // The path handed to the engine is an engine path of the scaled points, curves kept.
  PATHOBJ* given = MakePath({{{{160, 320}, {640, 320}, {640, 960}}, false, true},
                             {{{0, 0}, {32, 0}, {32, 32}, {0, 32}}, true, false}});
  PATHOBJ* path = given;
  b.GetBandSurface();
  ASSERT_TRUE(b.ScalePath(path));
  ASSERT_NE(path, given);
  EXPECT_NE(path->fl & PO_BEZIERS, 0u);
  std::vector<POINTFIX> points;
  std::vector<FLONG> flags;
  PATHOBJ_vEnumStart(path);
  PATHDATA record{};
  BOOL more = TRUE;
  while (more) {
    more = PATHOBJ_bEnum(path, &record);
    flags.push_back(record.flags);
    for (ULONG i = 0; i < record.count; ++i) points.push_back(record.pptfx[i]);
  }
  const std::vector<POINTFIX> expected = {{80, 160}, {320, 160}, {320, 480}, {0, 0}, {16, 0}, {16, 16}, {0, 16}};
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(points[i].x, expected[i].x) << i;
    EXPECT_EQ(points[i].y, expected[i].y) << i;
  }
  EXPECT_NE(flags.front() & PD_CLOSEFIGURE, 0u);
  b.EndDrawing();
  EngDeletePath(given);

  // A clip is scaled with the page: its rectangles, merged where they touch on one row.
  CLIPOBJ* clip = MakeClip({{0, 0, 100, 10}, {101, 10, 200, 20}, {0, 20, 101, 30}, {300, 20, 400, 30}});
  {
    GBandClipIteratorNT pieces(b, clip);
    std::vector<RECTL> got;
    while (CLIPOBJ* piece = pieces.Next()) got.push_back(piece->rclBounds);
    const std::vector<RECTL> want = {{0, 0, 50, 5}, {50, 5, 100, 10}, {0, 10, 50, 15}, {150, 10, 200, 15}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].left, want[i].left) << i;
      EXPECT_EQ(got[i].top, want[i].top) << i;
      EXPECT_EQ(got[i].right, want[i].right) << i;
      EXPECT_EQ(got[i].bottom, want[i].bottom) << i;
    }
  }
  b.EndDrawing();

  // The engine takes the scaling over for good.
  BOOL repeat = 7;
  SIZEL band{};
  ULONG horizontal = 0, vertical = 0;
  b.QueryPerBandInfo(&repeat, &band, &horizontal, &vertical);
  EXPECT_EQ(repeat, 7) << "the repeat flag is left as it is";
  EXPECT_EQ(horizontal, 2550u);
  EXPECT_EQ(vertical, 3300u);
  EXPECT_EQ(band.cx, 5100);
  EXPECT_EQ(band.cy, 2178);
  EXPECT_FALSE(b.IsScaling());
  RECTL kept{101, 50, 301, 151};
  EXPECT_FALSE(b.ScaleRect(kept));
  EXPECT_EQ(kept.right, 301);
  PATHOBJ* unscaled = MakePath({{{{160, 320}, {640, 320}}, false, false}});
  PATHOBJ* same = unscaled;
  EXPECT_FALSE(b.ScalePath(same));
  EXPECT_EQ(same, unscaled);
  EngDeletePath(unscaled);
  // At a later page too.
  b.AdvanceBand(nullptr, GPageScale{0.5f, 0.5f});
  EXPECT_EQ(b.StartPage(GPageScale{0.5f, 0.5f}), bandstep::kNothingNew);
  EXPECT_FALSE(b.IsScaling());
  EngDeleteClip(clip);
}

// Asked to keep the device's resolution, the controller answers the whole page and goes on scaling; the
// bands lie in the engine's unscaled page one after the other, each from the top it was given.
TEST(BandController, KeepingTheDeviceResolutionLeavesTheScalingToTheDriver) {
  Page page(kLetter1Bit, BMF_1BPP, false, GPageScale{0.5f, 0.5f});
  GBandControllerNT& b = page.bands;
  b.BeginBanding();
  POINTL top{};
  b.AdvanceBand(&top, GPageScale{0.5f, 0.5f});
  SIZEL band{};
  ULONG horizontal = 0, vertical = 0;
  b.KeepDeviceResolution(&band, &horizontal, &vertical);
  EXPECT_EQ(horizontal, 5100u);
  EXPECT_EQ(vertical, 6600u);
  EXPECT_EQ(band.cx, 5100);
  EXPECT_EQ(band.cy, 2178);
  EXPECT_TRUE(b.IsScaling());
  LONG below = 0;
  for (LONG index = 1; top.y != -1; ++index) {
    SCOPED_TRACE(index);
    const RECTL rows = b.GetEngineBandRect();
    EXPECT_EQ(rows.top, top.y);
    EXPECT_EQ(rows.top, below);
    EXPECT_EQ(rows.bottom, index * 1088 * 2);
    EXPECT_EQ(rows.right, 5100);
    below = rows.bottom;
    b.AdvanceBand(&top, GPageScale{0.5f, 0.5f});
  }
  EXPECT_GE(below, 6600);
}

TEST(BandController, ACallThatCannotReachTheBandLeavesItClean) {
  struct Case {
    const char* what;
    std::vector<RECTL> clip;  // none: a trivial clip
    RECTL reach;
    std::vector<RECTL> pieces;
  };
  const Case cases[] = {
      {"below the band", {}, {100, 2300, 200, 2400}, {}},
      {"across the band's bottom", {}, {100, 2100, 200, 2400}, {{100, 2100, 200, 2192}}},
      {"inside a clip", {{0, 0, 1000, 1000}}, {100, 100, 200, 200}, {{100, 100, 200, 200}}},
      // A complex clip inside the band is handed over whole, its bounds cut to the reach.
      {"over a complex clip", {{0, 0, 100, 10}, {300, 0, 400, 10}}, {50, 0, 350, 10}, {{50, 0, 350, 10}}},
      {"beside a complex clip", {{0, 0, 100, 10}, {300, 0, 400, 10}}, {500, 0, 600, 10}, {}},
  };
  Page page(kLetter1Bit, BMF_1BPP);
  GBandControllerNT& b = page.bands;
  b.BeginBanding();
  b.AdvanceBand(nullptr, GPageScale{});
  for (const Case& c : cases) {
    b.EraseBand();
    CLIPOBJ* clip = c.clip.empty() ? nullptr : MakeClip(c.clip);
    std::vector<RECTL> got;
    {
      GBandClipIteratorNT pieces(b, clip, &c.reach);
      while (CLIPOBJ* piece = pieces.Next()) got.push_back(piece->rclBounds);
    }
    b.EndDrawing();
    EXPECT_EQ(b.IsDirty(), !c.pieces.empty()) << c.what;
    ASSERT_EQ(got.size(), c.pieces.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].left, c.pieces[i].left) << c.what;
      EXPECT_EQ(got[i].top, c.pieces[i].top) << c.what;
      EXPECT_EQ(got[i].right, c.pieces[i].right) << c.what;
      EXPECT_EQ(got[i].bottom, c.pieces[i].bottom) << c.what;
    }
    if (clip != nullptr) {
      EXPECT_EQ(clip->rclBounds.left, c.clip.front().left) << "put back: " << c.what;
      EngDeleteClip(clip);
    }
  }
}

TEST(BandController, SuspendedScalingScalesNothingUntilResumed) {
  Page page(kLetter1Bit, BMF_1BPP, false, GPageScale{0.5f, 0.5f});
  GBandControllerNT& b = page.bands;
  b.SuspendScaling();
  b.SuspendScaling();
  EXPECT_FALSE(b.IsScaling());
  b.ResumeScaling();
  EXPECT_FALSE(b.IsScaling()) << "still suspended once";
  b.ResumeScaling();
  EXPECT_TRUE(b.IsScaling());
  const SIZEL size = b.ScaleSize(SIZEL{101, 99});
  EXPECT_EQ(size.cx, 50);
  EXPECT_EQ(size.cy, 49);
}

}  // namespace
