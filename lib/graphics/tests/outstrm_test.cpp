/*
 * Tests the state machine of the output stream through GMemoryOutputStream, which collects what is
 * written in its bytes member. A stream moves between closed, open and in-page, and Abort takes it
 * from any of these to aborted, which none of the operations here leaves. An operation answers 0
 * when accepted and 1 when the state forbids it, while an error from the sink is passed on as it
 * is.
 */
#include "graphics/outstrm.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cmdtest.h"

namespace {

using S = GOutputStream;

// Six operations from four states make 24 rows, each with the start state, the state expected
// afterwards and the answer. A refused operation leaves the state as it was.
TEST(OutputStream, EveryOperationInEveryStateMovesAndAnswersAsTheTableSays) {
  const struct {
    const char* op;
    std::function<int16_t(GMemoryOutputStream&)> call;
    int32_t from;
    int32_t to;
    int16_t result;
  } cases[] = {
      {"Open", [](auto& s) { return s.Open(u"doc"); }, S::kClosed, S::kOpen, 0},
      {"Open", [](auto& s) { return s.Open(u"doc"); }, S::kOpen, S::kOpen, 1},
      {"Open", [](auto& s) { return s.Open(u"doc"); }, S::kInPage, S::kInPage, 1},
      {"Open", [](auto& s) { return s.Open(u"doc"); }, S::kAborted, S::kAborted, 1},
      {"BeginPage", [](auto& s) { return s.BeginPage(); }, S::kOpen, S::kInPage, 0},
      {"BeginPage", [](auto& s) { return s.BeginPage(); }, S::kInPage, S::kInPage, 0},
      {"BeginPage", [](auto& s) { return s.BeginPage(); }, S::kClosed, S::kClosed, 1},
      {"BeginPage", [](auto& s) { return s.BeginPage(); }, S::kAborted, S::kAborted, 1},
      {"Write", [](auto& s) { uint32_t n; return s.Write("ab", n); }, S::kOpen, S::kInPage, 0},
      {"Write", [](auto& s) { uint32_t n; return s.Write("ab", n); }, S::kInPage, S::kInPage, 0},
      {"Write", [](auto& s) { uint32_t n; return s.Write("ab", n); }, S::kClosed, S::kClosed, 1},
      {"Write", [](auto& s) { uint32_t n; return s.Write("ab", n); }, S::kAborted, S::kAborted, 1},
      {"EndPage", [](auto& s) { return s.EndPage(); }, S::kInPage, S::kOpen, 0},
      {"EndPage", [](auto& s) { return s.EndPage(); }, S::kOpen, S::kOpen, 0},
      {"EndPage", [](auto& s) { return s.EndPage(); }, S::kClosed, S::kClosed, 1},
      {"EndPage", [](auto& s) { return s.EndPage(); }, S::kAborted, S::kAborted, 1},
      {"Close", [](auto& s) { return s.Close(); }, S::kInPage, S::kClosed, 0},
      {"Close", [](auto& s) { return s.Close(); }, S::kOpen, S::kClosed, 0},
      {"Close", [](auto& s) { return s.Close(); }, S::kClosed, S::kClosed, 1},
      {"Close", [](auto& s) { return s.Close(); }, S::kAborted, S::kAborted, 1},
      {"Abort", [](auto& s) { return s.Abort(); }, S::kClosed, S::kAborted, 0},
      {"Abort", [](auto& s) { return s.Abort(); }, S::kOpen, S::kAborted, 0},
      {"Abort", [](auto& s) { return s.Abort(); }, S::kInPage, S::kAborted, 0},
      {"Abort", [](auto& s) { return s.Abort(); }, S::kAborted, S::kAborted, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " from " + std::to_string(c.from));
    GMemoryOutputStream s;
    // Puts the stream straight into the start state, so a row does not depend on other operations
    // working.
    s.Force(c.from);
    EXPECT_EQ(c.call(s), c.result);
    EXPECT_EQ(s.GetState(), c.to);
    // A stream inside a page counts as open, and an aborted one as closed.
    EXPECT_EQ(s.IsOpen(), c.to == S::kOpen || c.to == S::kInPage ? 1 : 0);
    EXPECT_EQ(s.IsClosed(), 1 - s.IsOpen());
    // Bytes arrive just from an accepted Write, which ends in-page; BeginPage ends there too but
    // writes nothing.
    EXPECT_EQ(s.bytes, c.to == S::kInPage && std::string(c.op) == "Write" ? "ab" : "");
  }
}

TEST(OutputStream, WritingAfterOpenBeginsOnePageAndCountsTheBytes) {
  GMemoryOutputStream s(u"LPT1:");
  EXPECT_EQ(s.GetName(), u"LPT1:");
  ASSERT_EQ(s.Open(u"doc"), 0);
  uint32_t n = 0;
  // No BeginPage came before, so this write starts the page itself.
  EXPECT_EQ(s.Write("abc", n), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(s.GetState(), S::kInPage);
  EXPECT_EQ(s.Write("de", n), 0);
  EXPECT_EQ(s.GetState(), S::kInPage);
  EXPECT_EQ(s.bytes, "abcde");
  // The count runs over both writes: 3 + 2.
  EXPECT_EQ(s.GetCount(), 5u);
}

TEST(OutputStream, SinkErrorsComeBackUnchanged) {
  GMemoryOutputStream s;
  s.Open(u"doc");
  s.sink_result = 5;
  // Starts at 9, so the 0 below shows that a failed write resets it.
  uint32_t n = 9;
  EXPECT_EQ(s.Write("abc", n), 5);
  EXPECT_EQ(n, 0u);
}

TEST(OutputStream, AbortedStreamCannotBeOpenedAgain) {
  GMemoryOutputStream s;
  // Abort is accepted even on a stream that was never opened, and it is final.
  EXPECT_EQ(s.Abort(), 0);
  EXPECT_EQ(s.GetState(), S::kAborted);
  EXPECT_EQ(s.Open(u"doc"), 1);
}

}  // namespace
