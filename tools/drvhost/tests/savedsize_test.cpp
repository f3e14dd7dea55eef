// A DEVMODE on a size saved in the Custom Paper Size dialog, through the host as a user runs it (each run
// a process of its own): after the saved sizes change, on another printer and in a run that does not
// share the state it was made in, the job, the check and the reopened sheet all keep that size.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hoststate.h"
#include "support/judge.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

// The Custom Paper Size dialog's steps that save a size of that name (inches).
std::vector<std::string> SaveSteps(const std::string& name, const std::string& width, const std::string& height) {
  return {"--click", "Paper/Custom...", "--set", "Custom Paper Size/Name=" + name, "--set",
          "Custom Paper Size/Width=" + width, "--set", "Custom Paper Size/Height=" + height,
          "--click", "Custom Paper Size/Save", "--click", "Custom Paper Size/Close"};
}

// The steps that pick a saved size in the dialog's name list and press its button (Delete, or Rename
// after a new name is typed).
std::vector<std::string> DeleteSteps(const std::string& name) {
  return {"--click", "Paper/Custom...", "--set", "Custom Paper Size/2050=" + name, "--answer", "ok",
          "--click", "Custom Paper Size/2051", "--click", "Custom Paper Size/Close"};
}
std::vector<std::string> RenameSteps(const std::string& name, const std::string& to) {
  return {"--click", "Paper/Custom...", "--set", "Custom Paper Size/2050=" + name, "--set",
          "Custom Paper Size/2050=" + to, "--click", "Custom Paper Size/2051", "--click", "Custom Paper Size/Close"};
}

// Choices the item is not about, which the DEVMODE carries along.
const std::vector<std::string> kOtherChoices = {"--set", "Color/Print In Grayscale=1", "--set",
                                                "Effects/Watermarks=Draft"};

class SavedSizeTest : public drvtest::PlatformFixture {
 protected:
  // The document sheet in the state folder with the steps, closed with OK.
  void Steps(const std::string& state, std::vector<std::string> steps) {
    steps.insert(steps.begin(), "properties");
    Host(state, steps);
  }
  // drvhost in a state folder ("" for a run of its own); what it printed.
  std::string Host(const std::string& state, std::vector<std::string> args) {
    if (!state.empty()) return RunHostIn(state, std::move(args));
    args.insert(args.begin(), DRVHOST_FILE);
    std::string output;
    EXPECT_EQ(drvtest::RunProgram(args, &output), 0) << output;
    return output;
  }
  // A state folder with the printer installed and the sizes saved in turn.
  std::string StateWith(const std::string& name, const std::vector<std::vector<std::string>>& sizes) {
    const std::string state = Root() + "/" + name;
    Host(state, {"install"});
    for (const auto& size : sizes) Steps(state, SaveSteps(size[0], size[1], size[2]));
    return state;
  }
  // The sheet closed with OK after the steps: the DEVMODE file it wrote.
  std::string Sheet(const std::string& state, std::vector<std::string> steps, const std::string& name) {
    const std::string dm = Root() + "/" + name + ".dm";
    steps.insert(steps.begin(), {"properties", "--out", dm});
    steps.insert(steps.end(), kOtherChoices.begin(), kOtherChoices.end());
    Host(state, steps);
    return dm;
  }
};

TEST_F(SavedSizeTest, ADevModeOnASavedSizeKeepsItsSizeWhereverItPrints) {
  const std::vector<std::vector<std::string>> threeSizes = {{"AAA", "4", "6"}, {"BBB", "5", "7"}, {"CCC", "6", "9"}};
  struct Case {
    const char* name;
    // The saved sizes of the printer the DEVMODE is made on; none: a run of its own.
    std::vector<std::vector<std::string>> madeWith;
    // How the DEVMODE is made there.
    std::vector<std::string> make;
    // The printer it prints on: the same one after these steps, or another with these saved sizes.
    bool samePrinter;
    std::vector<std::vector<std::string>> steps;
    const char* shownName;  // in the reopened sheet's size list
  } cases[] = {
      {"delete the size before it", threeSizes, {"--set", "Paper/Size is=BBB"}, true, {DeleteSteps("AAA")}, "BBB"},
      {"rename the size before it", threeSizes, {"--set", "Paper/Size is=BBB"}, true, {RenameSteps("AAA", "Aye")},
       "BBB"},
      {"rename the size itself", threeSizes, {"--set", "Paper/Size is=BBB"}, true, {RenameSteps("BBB", "Bee")},
       "Custom Size"},
      {"another printer with the size elsewhere", threeSizes, {"--set", "Paper/Size is=BBB"}, false,
       {{"BBB", "5", "7"}, {"ZZZ", "8", "10"}}, "BBB"},
      {"another printer with another size there", threeSizes, {"--set", "Paper/Size is=BBB"}, false,
       {{"ZZZ", "8", "10"}, {"YYY", "3", "5"}}, "Custom Size"},
      {"a run of its own", {}, SaveSteps("BBB", "5", "7"), false, {}, "Custom Size"},
  };
  const bool render = drvtest::CanRender(drvtest::JobLanguage::kPclXl);
  constexpr int kDpi = 20;
  int count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::to_string(++count);
    const std::string made = c.madeWith.empty() ? "" : StateWith("made" + id, c.madeWith);
    const std::string dm = Sheet(made, c.make, "size" + id);
    std::string printer;
    if (c.samePrinter) {
      printer = made;
      for (const auto& step : c.steps) Steps(printer, step);
    } else if (!c.steps.empty()) {
      printer = StateWith("other" + id, c.steps);
    }
    EXPECT_NE(Host(printer, {"check", "--devmode", dm}).find("prints: yes"), std::string::npos);
    const std::string sheet = Host(printer, {"properties", "--devmode", dm});
    EXPECT_NE(sheet.find("\"" + std::string(c.shownName) + "\" ComboBox (id 2015) value \"" + c.shownName + "\""),
              std::string::npos)
        << sheet;
    EXPECT_NE(sheet.find("\"5 x 7 inches\" Button (id 2014)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("\"Print In Grayscale\" Button (id 14116) value 1"), std::string::npos);
    EXPECT_NE(sheet.find("\"Draft\" ComboBox (id 6011) value \"Draft\""), std::string::npos);
    // The sheet closed with OK keeps the size.
    const std::string again = Root() + "/again" + id + ".dm";
    Host(printer, {"properties", "--devmode", dm, "--out", again});
    for (const std::string& file : {dm, again}) {
      const std::string job = Root() + "/job" + id + ".pxl";
      Host(printer, {"--devmode", file, "--pages", "1", "-o", job});
      if (!render) continue;
      std::vector<drvtest::RenderedPage> pages;
      std::string error;
      ASSERT_TRUE(drvtest::RenderJob(ReadBytes(job), drvtest::JobLanguage::kPclXl, kDpi, &pages, &error)) << error;
      ASSERT_EQ(pages.size(), 1u);
      EXPECT_NEAR(pages[0].width, 5 * kDpi, 1.5) << file;
      EXPECT_NEAR(pages[0].height, 7 * kDpi, 1.5) << file;
    }
  }
  if (!render) GTEST_SKIP() << "no PCL XL interpreter: the sheets of the jobs were not measured";
}

// The paper names applications read mark each form of the driver's by where it comes from: the sizes the
// user saved in the Custom Paper Size dialog as the user's, the custom-size limits as the installation's;
// the server's own forms are not marked.
TEST_F(SavedSizeTest, ThePaperNamesMarkTheUsersSavedSizesAsTheUsers) {
  const std::string state = StateWith("names", {{"Alpha", "5.5", "8.5"}, {"Beta", "6.25", "9.75"}});
  const std::string caps = Host(state, {"caps", "papernames"});
  for (const char* line : {"  \"Alpha\" (a size the user saved)\n", "  \"Beta\" (a size the user saved)\n",
                           "  \"Custom (largest)\" (added at installation)\n",
                           "  \"Custom, first tray (smallest)\" (added at installation)\n", "  \"Letter\"\n"}) {
    EXPECT_NE(caps.find(line), std::string::npos) << line << caps;
  }
}

}  // namespace
}  // namespace drvhost
