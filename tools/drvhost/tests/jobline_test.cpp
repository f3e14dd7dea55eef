// The print command's last line, "job file: X (N pages, ...)", says what the job it wrote holds: its
// pages as the job itself counts them, whatever the document's count (pages placed on a sheet, two
// sides, booklets, sheets turned by hand, copies the driver or the printer makes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostrun.h"
#include "jobsheets.h"

namespace drvhost {
namespace {

// The number before " pages" on the job line; -1 without one.
int JobLinePages(const std::string& output) {
  const size_t at = output.find("job file: ");
  const size_t open = at == std::string::npos ? at : output.find(" (", at);
  if (open == std::string::npos) return -1;
  return std::atoi(output.c_str() + open + 2);
}

TEST(HostJobLine, TheJobLineCountsThePagesOfTheJob) {
  const std::string job = testing::TempDir() + "/jobline.pxl";
  const struct {
    const char* name;
    std::vector<std::string> args;
    int document;  // the document's pages
  } cases[] = {
      {"the document", {}, 6},
      {"4 pages per sheet", {"--pages-per-sheet", "4"}, 6},
      {"4 pages per sheet on two sides", {"--pages-per-sheet", "4", "--duplex", "long"}, 6},
      {"2 pages per sheet on two sides, 5 pages", {"--pages-per-sheet", "2", "--duplex", "long", "--pages", "5"}, 5},
      {"a booklet", {"--booklet", "left", "--pages", "5"}, 5},
      {"by hand", {"--printer", "5150", "--duplex", "long", "--pages", "5"}, 5},
      {"copies the printer collates", {"--copies", "3", "--collate", "yes", "--pages", "2"}, 2},
      {"copies uncollated", {"--copies", "2", "--collate", "no", "--pages", "2"}, 2},
      {"copies by hand", {"--printer", "5150", "--duplex", "long", "--copies", "2", "--collate", "yes", "--pages", "3"},
       3},
      {"9 pages per sheet, copies", {"--pages-per-sheet", "9", "--copies", "2", "--pages", "10"}, 10},
      {"PostScript, 4 pages per sheet", {"--language", "ps", "--pages-per-sheet", "4", "--pages", "5"}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", job});
    const Ran ran = RunHost(args);
    ASSERT_EQ(ran.exit, 0) << ran.output;
    // The job's own count: its PCL XL pages, or the pages its PostScript structure names.
    const std::vector<uint8_t> bytes = ReadBytes(job);
    const bool postscript = c.args.size() > 1 && c.args[1] == "ps";
    const size_t pages = postscript ? Count(std::string(bytes.begin(), bytes.end()), "\n%%Page: ")
                                    : Commands(bytes, "BeginPage").size();
    ASSERT_GT(pages, 0u);
    EXPECT_EQ(JobLinePages(ran.output), static_cast<int>(pages)) << ran.output;
    EXPECT_NE(ran.output.find("the document's " + std::to_string(c.document) + " pages)"), std::string::npos)
        << ran.output;
  }
}

}  // namespace
}  // namespace drvhost
