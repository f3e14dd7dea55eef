// Clips: enumeration in four directions, in batches, against a limit and within bounds, and as a path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "winplat/errors.h"
#include "winplat/gdicontrol.h"

// Found by argument lookup, beside RECTL.
static bool operator==(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// gtest picks this up by argument lookup when an expectation fails, so a mismatch shows the four
// coordinates instead of the bytes of the struct.
static void PrintTo(const RECTL& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

using winplat::gdi::control::MakeClip;

// Every rectangle of an enumeration, read `batch` at a time; also the counts of the batches.
std::vector<RECTL> ReadAll(CLIPOBJ* clip, ULONG batch, std::vector<ULONG>* counts = nullptr) {
  // The engine writes a ULONG count and then the rectangles right behind it. With 4-byte ULONG and
  // LONG, a batch of 8 needs 4 + 8 * 16 = 132 bytes.
  std::vector<BYTE> buffer(sizeof(ULONG) + batch * sizeof(RECTL));
  std::vector<RECTL> all;
  // The bound ends the read after 1000 calls, so an enumeration that keeps answering TRUE fails
  // its expectation instead of hanging the test.
  for (int guard = 0; guard < 1000; ++guard) {
    const BOOL more = CLIPOBJ_bEnum(clip, static_cast<ULONG>(buffer.size()), reinterpret_cast<ULONG*>(buffer.data()));
    ULONG c = 0;
    std::memcpy(&c, buffer.data(), sizeof c);
    if (counts != nullptr) counts->push_back(c);
    for (ULONG i = 0; i < c; ++i) {
      RECTL r;
      std::memcpy(&r, buffer.data() + sizeof(ULONG) + i * sizeof(RECTL), sizeof r);
      all.push_back(r);
    }
    // Checked only after the batch is copied, because the call that answers FALSE can still
    // deliver the last rectangles.
    if (!more) break;
  }
  return all;
}

// Bands (0-10: two rectangles; 10-20: one) of three rectangles.
const RECTL kA{0, 0, 10, 10}, kB{20, 0, 30, 10}, kC{5, 10, 15, 20};

TEST(EngineClipTest, ThreeRectanglesEnumerateInEachDirection) {
  // The rectangles go in backwards, so the orders expected below can't come from the order in
  // which they were passed.
  CLIPOBJ* clip = MakeClip({kC, kB, kA});
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(clip->iFComplexity, FC_RECT4);
  EXPECT_EQ(clip->iMode, TC_RECTANGLES);
  // The bounds are the union of the three: the right edge 30 comes from kB and the bottom edge 20
  // from kC.
  EXPECT_EQ(clip->rclBounds, (RECTL{0, 0, 30, 20}));
  // Up or down orders the bands, and left or right orders the rectangles inside a band.
  // CD_LEFTDOWN therefore starts with the top band read from the right (kB, kA) and ends with kC.
  const struct {
    ULONG direction;
    std::vector<RECTL> order;
  } cases[] = {
      {CD_RIGHTDOWN, {kA, kB, kC}}, {CD_LEFTDOWN, {kB, kA, kC}}, {CD_RIGHTUP, {kC, kA, kB}},
      {CD_LEFTUP, {kC, kB, kA}},    {CD_ANY, {kA, kB, kC}},
  };
  for (const auto& c : cases) {
    // Each start rewinds the enumeration, which lets one clip serve every direction. A limit of 0
    // sets no limit, so the full count comes back.
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, c.direction, 0), 3u) << c.direction;
    EXPECT_THAT(ReadAll(clip, 8), ::testing::ElementsAreArray(c.order)) << c.direction;
  }
  EngDeleteClip(clip);
}

TEST(EngineClipTest, BatchesHoldWhatFitsAndSayWhetherMoreRemain) {
  std::vector<RECTL> row;
  // Each rectangle is 5 wide with a gap of 5 before the next (0-5, 10-15, up to 190-195), so all
  // twenty stay separate in a single band.
  for (LONG i = 0; i < 20; ++i) row.push_back(RECTL{i * 10, 0, i * 10 + 5, 5});
  CLIPOBJ* clip = MakeClip(row);
  EXPECT_EQ(clip->iFComplexity, FC_COMPLEX);
  // Twenty rectangles read 8 at a time give 8, 8 and 4. Read 10 at a time they give just two
  // batches: the call that empties the clip already answers FALSE, with no empty batch after it.
  const struct {
    ULONG batch;
    std::vector<ULONG> counts;
  } cases[] = {
      {1, std::vector<ULONG>(20, 1)},
      {8, {8, 8, 4}},
      {10, {10, 10}},
  };
  for (const auto& c : cases) {
    CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
    std::vector<ULONG> counts;
    EXPECT_THAT(ReadAll(clip, c.batch, &counts), ::testing::ElementsAreArray(row)) << c.batch;
    EXPECT_EQ(counts, c.counts) << c.batch;
  }
  // A buffer without room for a rectangle reads none and leaves them all.
  CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  // Eight bytes hold the count and 4 bytes more, too little for a 16-byte RECTL. The 99 shows that
  // the count is really written as 0.
  ULONG tiny[2] = {99, 99};
  EXPECT_TRUE(CLIPOBJ_bEnum(clip, sizeof tiny, tiny));
  EXPECT_EQ(tiny[0], 0u);
  // The failed read has not advanced the enumeration, so all twenty are still there without a new
  // start.
  EXPECT_EQ(ReadAll(clip, 20).size(), 20u);
  EngDeleteClip(clip);
}

TEST(EngineClipTest, ALimitBelowTheCountAnswersAllOnes) {
  CLIPOBJ* clip = MakeClip({kA, kB, kC});
  // Only a limit smaller than the count gives all ones: 2 is below 3, while a limit of exactly 3
  // still gets the count.
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 2), 0xFFFFFFFFu);
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 3), 3u);
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_ANY, 0), 3u);
  EngDeleteClip(clip);
}

TEST(EngineClipTest, TheDriversBoundsAndComplexityDecideWhatIsEnumerated) {
  CLIPOBJ* clip = MakeClip({kA, kB, kC});
  clip->rclBounds = RECTL{0, 0, 25, 10};  // as a band loop narrows a clip
  // FALSE takes the driver's bounds into account. kB is cut from right edge 30 to 25, and kC drops
  // out because it begins at y 10, where the exclusive bottom edge of the bounds lies.
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0), 2u);
  EXPECT_THAT(ReadAll(clip, 8), ::testing::ElementsAre(kA, (RECTL{20, 0, 25, 10})));
  // TRUE enumerates the whole clip, whatever rclBounds has been narrowed to.
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0), 3u);
  clip->iDComplexity = DC_RECT;  // a rectangle clip is its bounds
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0), 1u);
  EXPECT_THAT(ReadAll(clip, 8), ::testing::ElementsAre((RECTL{0, 0, 25, 10})));
  EngDeleteClip(clip);

  CLIPOBJ* band = EngCreateClip();
  band->iDComplexity = DC_RECT;
  band->iFComplexity = FC_RECT;
  band->rclBounds = RECTL{0, 100, 4800, 200};
  EXPECT_THAT(ReadAll(band, 4), ::testing::ElementsAre(band->rclBounds));  // without cEnumStart: right-down
  EngDeleteClip(band);
}

TEST(EngineClipTest, BoundsAtTheEndsOfTheCoordinateRangeAreTaken) {
  // Coordinates are cut to +-2^30.
  CLIPOBJ* clip = MakeClip({kA, kB, kC, RECTL{INT32_MIN, INT32_MIN, -(1 << 30) + 5, -(1 << 30) + 5}});
  // The fourth rectangle reaches from INT32_MIN to -2^30 + 5. Cutting its left and top to -2^30
  // leaves a 5 by 5 rectangle, so it is not lost and counts below.
  EXPECT_EQ(clip->rclBounds.left, -(1 << 30));
  // Bounds wider than the cut range must neither overflow nor drop a rectangle: all four remain.
  clip->rclBounds = RECTL{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0), 4u);
  clip->iDComplexity = DC_RECT;
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0), 1u);
  EngDeleteClip(clip);
}

TEST(EngineClipTest, ItsPathIsOneClosedSubPathPerRectangle) {
  CLIPOBJ* clip = MakeClip({kA, kB, kC});
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
  ASSERT_NE(path, nullptr);
  PATHOBJ_vEnumStart(path);
  std::vector<RECTL> outlines;
  PATHDATA data;
  BOOL more = TRUE;
  while (more) {
    // The call that answers FALSE still fills data with the last sub-path, so the checks run
    // before the loop condition is looked at again.
    more = PATHOBJ_bEnum(path, &data);
    EXPECT_EQ(data.flags, PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE);
    ASSERT_EQ(data.count, 4u);
    const POINTFIX* p = data.pptfx;
    // The corners run around the rectangle with horizontal and vertical edges in turn.
    // PD_CLOSEFIGURE supplies the fourth edge, so the first point is not repeated.
    EXPECT_TRUE(p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x);
    // Path coordinates are 28.4 fixed point, 16 units to a pixel; points 0 and 2 are opposite
    // corners.
    outlines.push_back(RECTL{p[0].x / 16, p[0].y / 16, p[2].x / 16, p[2].y / 16});
  }
  EXPECT_THAT(outlines, ::testing::ElementsAre(kA, kB, kC));
  RECTFX bounds;
  PATHOBJ_vGetBounds(path, &bounds);
  EXPECT_EQ(bounds.xRight, 30 * 16);
  EXPECT_EQ(bounds.yBottom, 20 * 16);
  EngDeletePath(path);
  EngDeleteClip(clip);
}

TEST(EngineClipTest, ClipsThatAreNotTheEnginesAreRefused) {
  CLIPOBJ mine{};
  EXPECT_EQ(CLIPOBJ_cEnumStart(&mine, TRUE, CT_RECTANGLES, CD_ANY, 0), 0u);
  // Five ULONGs make room for the count and one rectangle, so the refusal is not due to a buffer
  // that is too small.
  ULONG buffer[5];
  EXPECT_FALSE(CLIPOBJ_bEnum(&mine, sizeof buffer, buffer));
  EXPECT_EQ(CLIPOBJ_ppoGetPath(&mine), nullptr);
  CLIPOBJ* clip = MakeClip({kA});
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, 1, CD_ANY, 0), 0u);  // not CT_RECTANGLES
  EXPECT_EQ(CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, 9, 0), 0u);
  EngDeleteClip(clip);
  EXPECT_EQ(CLIPOBJ_ppoGetPath(clip), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
