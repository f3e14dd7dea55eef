/*
 * Checks which sink receives a line while two are nested, and how much of a long line arrives.
 */
#include "core/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Trace, LinesReachTheInstalledSinkAndTheSinkIsPutBack) {
  std::vector<std::string> outer_lines;
  drvtrace::ScopedSink outer([&](std::string_view line) { outer_lines.emplace_back(line); });
  {
    std::vector<std::string> lines;
    drvtrace::ScopedSink inner([&](std::string_view line) { lines.emplace_back(line); });
    DRV_TRACE("refused %s of %d bytes", "DEVMODE", 1172);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "refused DEVMODE of 1172 bytes");
  }
  DRV_TRACE("after");
  // One line also shows that the inner scope's line did not reach this sink.
  ASSERT_EQ(outer_lines.size(), 1u);
  EXPECT_EQ(outer_lines[0], "after");
}

TEST(Trace, ALongLineIsCutNotOverrun) {
  std::string seen;
  drvtrace::ScopedSink sink([&](std::string_view line) { seen = line; });
  const std::string long_text(2000, 'x');
  DRV_TRACE("%s", long_text.c_str());
  // Of the 512-byte buffer in Trace, one byte goes to the terminating null.
  EXPECT_EQ(seen.size(), 511u);
}
