// Hosts that run at once on one state folder (--state): each prints its job whole, as if it ran alone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "hostrun.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

// Creates eight host processes on one state folder before waiting for the first, so their runs can
// overlap. Each gets its own job and stderr file, which leaves the state folder as the only path
// they share. The hosts are then waited for in turn, and each job is cut down to its PCL XL stream
// and tokenized to count page starts and session ends.
class HostSharedStateTest : public drvtest::PlatformFixture {};

TEST_F(HostSharedStateTest, EightHostsPrintAtOnceOnOneStateFolder) {
  constexpr int kHosts = 8;
  const std::string state = Root() + "/state";
  std::vector<std::unique_ptr<HostProcess>> hosts;
  for (int host = 0; host < kHosts; ++host) {
    const std::string n = std::to_string(host);
    hosts.push_back(std::make_unique<HostProcess>(
        std::vector<std::string>{"--state", state, "--pages", "1", "-o", Root() + "/job" + n + ".pxl"},
        Root() + "/stderr" + n + ".txt"));
  }
  for (int host = 0; host < kHosts; ++host) {
    SCOPED_TRACE("host " + std::to_string(host));
    HostProcess& run = *hosts[static_cast<size_t>(host)];
    // The job file is read only after the host has exited, so a half-written stream is not judged.
    EXPECT_EQ(run.Wait(), 0) << run.Errors();
    // Each job is whole: its one page, and the stream ends.
    const std::vector<uint8_t> job = ReadBytes(Root() + "/job" + std::to_string(host) + ".pxl");
    const std::string text(job.begin(), job.end());
    const size_t start = text.find(") ");
    ASSERT_NE(start, std::string::npos);
    // Searching from start matters: a PJL job can open with this same sequence, and a match there
    // would put end before start and make end - start wrap.
    size_t end = text.find("\x1b%-12345X", start);
    if (end == std::string::npos) end = text.size();
    const drvtest::XLTokens tokens =
        drvtest::XLTokenize(std::span<const uint8_t>(job.data() + start, end - start));
    ASSERT_TRUE(tokens.ok) << tokens.error;
    int pages = 0, sessions = 0;
    for (const drvtest::XLCommand& command : tokens.commands) {
      pages += drvtest::XLOperatorName(command.op) == "BeginPage" ? 1 : 0;
      sessions += drvtest::XLOperatorName(command.op) == "EndSession" ? 1 : 0;
    }
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(sessions, 1);
  }
}

}  // namespace
}  // namespace drvhost
