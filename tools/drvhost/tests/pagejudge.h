#pragma once
// How an independent interpreter's rendering of a job is judged against the engine's own drawing of the
// page: the pages are rendered at 200 dots per inch and compared in blocks of 2 x 2 of those pixels (the
// reference reduced to match), which keeps the tests affordable and still finds a shape moved by a few dots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare.h"

namespace drvhost::pagejudge {

constexpr int kJudgeDpi = 200;
constexpr int kReduce = 600 / kJudgeDpi;
// Per channel, after averaging blocks of 2 x 2: antialiased edges and the printer's own fonts differ a
// little; a shape out of place differs in whole blocks.
constexpr int kTolerance = 48;
constexpr int kFactor = 2;
// The share of differing blocks a page may have: the printer's resident faces and its dash patterns are
// not the engine's.
constexpr double kLimit = 0.0015;

// A box of the page in pixels `reduce` times smaller: its corner rounded down, its size up, so that the
// reduced box still covers all of it.
inline pagecmp::Box ReducedBox(int x, int y, int width, int height, int reduce) {
  return {x / reduce, y / reduce, (width + reduce - 1) / reduce, (height + reduce - 1) / reduce};
}

// The rendering of a page against the expected one, in blocks of kFactor x kFactor pixels, what `leftOut`
// covers not compared: the share of differing blocks is at most kLimit. Pages of other sizes are a fatal
// failure.
inline void ExpectSame(const pagecmp::Image& expected, const pagecmp::Image& printed,
                       const std::vector<pagecmp::Box>& leftOut, const std::string& what) {
  pagecmp::Options compare;
  compare.factor = kFactor;
  compare.tolerance = kTolerance;
  compare.leaveOut = leftOut;
  const auto result = pagecmp::Compare(expected, printed, compare);
  ASSERT_TRUE(result.has_value()) << what << ": sizes " << expected.width << "x" << expected.height << " and "
                                  << printed.width << "x" << printed.height;
  EXPECT_LE(result->share, kLimit) << what;
}

}  // namespace drvhost::pagejudge
