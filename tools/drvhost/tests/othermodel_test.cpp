// A DEVMODE made on one model of the driver, printed and reopened on the others, through the host as a
// user runs it (each run a process of its own, without a state folder, so that every run sets its printer
// up from the model it names): the job and the sheet are those of the same choices made on that model.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "hostrun.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

// The job without its accounting lines (the time and the job's own UUID differ from run to run).
std::string WithoutAccounting(const std::string& job) {
  std::istringstream lines(job);
  std::string line;
  std::string out;
  while (std::getline(lines, line)) {
    if (line.find("JobAcct") == std::string::npos) out += line + "\n";
  }
  return out;
}

// The sheets of a PCL XL job: its BeginPage operators.
int SheetsOthermodel(const std::string& job) {
  const size_t start = job.find(") ");
  const size_t end = job.find("\x1b%-12345X", start == std::string::npos ? 0 : start);
  if (start == std::string::npos || end == std::string::npos) return -1;
  const drvtest::XLTokens tokens = drvtest::XLTokenize(std::vector<uint8_t>(
      job.begin() + static_cast<std::ptrdiff_t>(start), job.begin() + static_cast<std::ptrdiff_t>(end)));
  if (!tokens.ok) return -1;
  return static_cast<int>(std::count_if(tokens.commands.begin(), tokens.commands.end(), [](const auto& command) {
    return drvtest::XLOperatorName(command.op) == "BeginPage";
  }));
}

class OtherModelDevModeTest : public drvtest::PlatformFixture {
 protected:
  // drvhost run to its end for the model; what it printed.
  std::string Host(const std::string& model, std::vector<std::string> args) {
    args.insert(args.begin(), {DRVHOST_FILE, "--printer", model});
    std::string output;
    EXPECT_EQ(drvtest::RunProgram(args, &output), 0) << output;
    return output;
  }
  // The DEVMODE the model's document sheet writes after the steps.
  std::string MakeOn(const std::string& model, const std::vector<std::string>& steps, const std::string& name) {
    const std::string dm = Root() + "/" + name + ".dm";
    std::vector<std::string> args = {"properties", "--out", dm};
    args.insert(args.end(), steps.begin(), steps.end());
    Host(model, args);
    return dm;
  }
  std::string PrintOn(const std::string& model, const std::string& dm, const std::string& name) {
    const std::string job = Root() + "/" + name + ".pxl";
    Host(model, {"--devmode", dm, "--pages", "5", "-o", job});
    return ReadText(job);
  }
  // The document sheet reopened on the DEVMODE, with the Print Quality Details dialog it opens.
  std::string Reopen(const std::string& model, const std::string& dm) {
    return Host(model, {"properties", "--devmode", dm, "--click", "Paper/Details..."});
  }
};

TEST_F(OtherModelDevModeTest, ADevModeOfTheDtnPrintsAndReopensOnTheOtherModelsAsTheirOwn) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    int sheets;                         // of the five sample pages
    std::vector<std::string> shown;     // lines of the reopened sheet
    std::vector<std::string> jobLines;  // lines of the job
  } cases[] = {
      {"nup",
       {"--set", "Finishing/Pages per Sheet=4", "--click", "Basics/Landscape", "--set", "Effects/Watermarks=Draft",
        "--click", "Paper/Details...", "--set", "Print Quality Details/14607=9", "--click",
        "Print Quality Details/OK"},
       2,
       {"\"4\" ComboBox (id 3015) value \"4\"", "\"Landscape\" Button (id 1032) value 1",
        "\"Draft\" ComboBox (id 6011) value \"Draft\"", "msctls_trackbar32 14607 \"\" position 9 of 1..10"},
       {"@PJL SET TRVEXTRADRYTIME=25"}},
      {"booklet",
       {"--set", "Finishing/3011=1", "--set", "Finishing/3025=Letter (Left Binding)",
        "--click", "Paper/Best"},
       -1,
       {"\"Letter (Left Binding)\" ComboBox (id 3025) value \"Letter (Left Binding)\"",
        "\"Best\" Button (id 3031) value 1"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string made = MakeOn("5150dtn", c.steps, std::string(c.name) + "-dtn");
    for (const std::string model : {"5150", "5150dt"}) {
      SCOPED_TRACE(model);
      const std::string own = MakeOn(model, c.steps, std::string(c.name) + "-" + model);
      const std::string job = PrintOn(model, made, "made");
      EXPECT_TRUE(WithoutAccounting(job) == WithoutAccounting(PrintOn(model, own, "own")))
          << "the job of the other model's DEVMODE is the model's own job";
      if (c.sheets > 0) {
        EXPECT_EQ(SheetsOthermodel(job), c.sheets);
      }
      for (const std::string& line : c.jobLines) EXPECT_NE(job.find(line), std::string::npos) << line;
      const std::string sheet = Reopen(model, made);
      EXPECT_EQ(sheet, Reopen(model, own)) << "the reopened sheet is the one of the model's own DEVMODE";
      for (const std::string& line : c.shown) EXPECT_NE(sheet.find(line), std::string::npos) << line << "\n" << sheet;
      EXPECT_NE(Host(model, {"check", "--devmode", made}).find("prints: yes"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace drvhost
