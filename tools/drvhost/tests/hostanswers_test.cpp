// The host answers as the driver and the sheets answer: devmode and a print with --devmode refuse what
// check refuses; an --answer goes to the message box it answers, never to the box of a feature tip the
// listing opens; a paper source is refused for its true reason; and the run's report of what it kept says
// only what it wrote. Each run is the host as a process of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "classes.h"
#include "core/attrib.h"
#include "core/valattr.h"
#include "filebytes.h"
#include "hostrun.h"
#include "printer/jobutil.h"
#include "printjob.h"
#include "prnsetup.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

using Args = std::vector<std::string>;

class HostAnswersTest : public drvtest::PlatformFixture {
 protected:
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
  // A DEVMODE of devmode's whose Paper page choices are edited by hand: tray 2 with coated paper, which
  // the Paper page does not put together.
  std::string TrayTwoCoated() {
    const std::string made = Path("made.dm");
    const Ran ran = RunHost({"devmode", "--out", made});
    EXPECT_EQ(ran.exit, 0) << ran.output;
    std::vector<uint8_t> edited;
    std::string error;
    // The printer of the test's own platform state, set up by a job of no pages, whose settings the edit
    // reads the DEVMODE with.
    std::vector<uint8_t> none;
    EXPECT_TRUE(PrintSamplePages(Options(), DRV_MODEL_FILE, {}, &none, &error)) << error;
    {
      HostClasses classes;
      const std::vector<uint8_t> model = ReadFileBytes(DRV_MODEL_FILE);
      EXPECT_TRUE(ChangeDevMode(kPrinterName, model, ReadBytes(made), [](GObject* settings) {
        GObject* document = settings->FindById(attrid::kPrintingDocument);
        jobutil::SetOrAddValue(document, attrid::kPaperSource, 1);
        if (auto* type = FindKind<GStringAttribute>(document, attrid::kMediaType)) {
          type->SetString("CoatedPaper");
        } else {
          document->AddChild(new GStringAttribute("CoatedPaper", attrid::kMediaType));
        }
      }, &edited, &error)) << error;
    }
    const std::string file = Path("tray2-coated.dm");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(edited.data()), static_cast<std::streamsize>(edited.size()));
    return file;
  }
};

// What check refuses is refused alike by devmode (choices merged into a DEVMODE check would refuse) and by
// a print with --devmode (exit 2, no job); what check takes is taken.
TEST_F(HostAnswersTest, DevModeAndDevModePrintsAnswerAsCheckDoes) {
  const std::string coated = TrayTwoCoated();
  const Ran checked = RunHost({"check", "--devmode", coated});
  ASSERT_EQ(checked.exit, 3) << "check refuses the hand-edited DEVMODE:\n" << checked.output;
  const std::string job = Path("job.pxl");
  const Ran printed = RunHost({"--devmode", coated, "--pages", "1", "-o", job});
  EXPECT_EQ(printed.exit, 2) << printed.output;
  EXPECT_NE(printed.Said().find("does not print, as check answers"), std::string::npos) << printed.output;
  EXPECT_FALSE(std::filesystem::exists(job));
  const struct {
    Args args;
    bool refused;
  } cases[] = {
      {{"--paper", "a5", "--duplex", "long"}, true},
      {{"--devmode", coated}, true},
      {{"--paper", "a5"}, false},
      {{"--paper", "a4", "--duplex", "long"}, false},
  };
  for (const auto& c : cases) {
    Args args = {"devmode", "--out", Path("out.dm")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::filesystem::remove(Path("out.dm"));
    const Ran made = RunHost(args);
    SCOPED_TRACE(made.output);
    if (!c.refused) {
      EXPECT_EQ(made.exit, 0);
      EXPECT_EQ(RunHost({"check", "--devmode", Path("out.dm")}).exit, 0);
      continue;
    }
    EXPECT_EQ(made.exit, 2);
    EXPECT_EQ(made.Said().rfind("drvhost: the choices are refused, as check refuses their DEVMODE: ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(Path("out.dm")));
  }
}

// The listing of a page opens its feature tips' message boxes: they take none of the user's answers. An
// answer no box takes fails the run; an answer given before any step goes to the box the sheet shows as
// it opens (a DEVMODE whose tray cannot take its paper type), and fails the run where that box does not
// offer it.
TEST_F(HostAnswersTest, AnAnswerIsTakenOnlyByTheBoxItAnswers) {
  const std::string fourUp = Path("p4.dm");
  ASSERT_EQ(RunHost({"properties", "--set", "Finishing/Pages per Sheet=4", "--out", fourUp}).exit, 0);
  const std::string out = Path("t.dm");
  const Ran unanswered = RunHost({"properties", "--devmode", fourUp, "--answer", "no", "--out", out});
  EXPECT_EQ(unanswered.exit, 1) << unanswered.output;
  EXPECT_NE(unanswered.Said().find("--answer no was taken by no message box"), std::string::npos) << unanswered.output;
  EXPECT_FALSE(std::filesystem::exists(out));

  // The box the sheet shows as it opens on the DEVMODE has OK alone: it takes the answer, and one it does
  // not offer fails the run.
  const std::string coated = TrayTwoCoated();
  const Ran taken = RunHost({"properties", "--devmode", coated, "--answer", "ok", "--out", out});
  EXPECT_EQ(taken.exit, 0) << taken.output;
  EXPECT_NE(taken.output.find("message box \"Incompatible Options\""), std::string::npos) << taken.output;
  std::filesystem::remove(out);
  const Ran cancelled = RunHost({"properties", "--devmode", coated, "--answer", "cancel", "--out", out});
  EXPECT_EQ(cancelled.exit, 1) << cancelled.output;
  EXPECT_NE(cancelled.Said().find("--answer cancel does not fit the message box \"Incompatible Options\""),
            std::string::npos)
      << cancelled.output;
  EXPECT_FALSE(std::filesystem::exists(out));
}

// With a form assigned to a tray in the device sheet, the Paper page greys its source at automatic
// selection: --source auto is what it shows and is taken; another tray is refused, named, for that reason,
// not as a tray the printer has not installed.
TEST_F(HostAnswersTest, FormSelectRefusesATrayForItsTrueReason) {
  const std::string state = Path("state");
  ASSERT_EQ(RunHost({"--state", state, "install"}).exit, 0);
  ASSERT_EQ(RunHost({"--state", state, "properties", "--device", "--set", "NT Forms/Size (Forms)=Letter"}).exit, 0);
  const Ran automatic = RunHost({"--state", state, "devmode", "--source", "auto", "--out", Path("auto.dm")});
  EXPECT_EQ(automatic.exit, 0) << automatic.output;
  for (const char* tray : {"tray1", "tray2"}) {
    const Ran ran = RunHost({"--state", state, "devmode", "--source", tray, "--out", Path("tray.dm")});
    EXPECT_EQ(ran.exit, 2) << ran.output;
    EXPECT_EQ(ran.Said().rfind("drvhost: --source " + std::string(tray) + " is refused: ", 0), 0u) << ran.output;
    EXPECT_NE(ran.Said().find("(Form Select)"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.Said().find("has not installed"), std::string::npos) << ran.output;
  }
}

// When the report cannot be written (its output goes to a full disk), the run fails and its last message
// says what the command kept for good: the DEVMODE file where it was written, nothing more where the sheet
// was cancelled, refused a step or met an answer no box takes (whose own message comes first). A DEVMODE
// that opens the sheet with a message box is written when the answer goes to that box.
TEST_F(HostAnswersTest, TheReportOfWhatWasKeptNamesOnlyWhatWasWritten) {
  const std::string out = Path("kept.dm");
  const std::string coated = TrayTwoCoated();
  const std::string fourUp = Path("p4.dm");
  ASSERT_EQ(RunHost({"properties", "--set", "Finishing/Pages per Sheet=4", "--out", fourUp}).exit, 0);
  const struct {
    Args args;
    bool written;
    const char* said;  // a part of the command's own message before the report's, where it failed
  } cases[] = {
      {{"devmode", "--out", out}, true, nullptr},
      {{"properties", "--out", out}, true, nullptr},
      {{"properties", "--devmode", coated, "--answer", "ok", "--out", out}, true, nullptr},
      {{"properties", "--cancel", "--out", out}, false, nullptr},
      {{"properties", "--set", "Finishing/Pages per Sheet=5", "--out", out},
       false,
       "no item \"5\" in \"Pages per Sheet\""},
      {{"properties", "--devmode", coated, "--answer", "cancel", "--out", out}, false,
       "--answer cancel does not fit the message box \"Incompatible Options\""},
      {{"properties", "--devmode", fourUp, "--answer", "no", "--out", out}, false,
       "--answer no was taken by no message box"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(out);
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", DRVHOST_FILE};
    command.insert(command.end(), c.args.begin(), c.args.end());
    std::string errors;
    const int code = drvtest::RunProgram(command, &errors);
    SCOPED_TRACE(errors);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(std::filesystem::exists(out), c.written);
    std::vector<std::string> said;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("drvhost: ", 0) == 0) said.push_back(line);
    }
    ASSERT_FALSE(said.empty());
    // The output's cause, where the run still knows it, then what was kept.
    const std::string kept =
        c.written ? "; the DEVMODE is written to " + out + " all the same, only its report is lost" : "";
    EXPECT_TRUE(said.back() == "drvhost: cannot write the output" + kept ||
                said.back() == "drvhost: cannot write the output: No space left on device" + kept)
        << said.back();
    if (c.said == nullptr) {
      EXPECT_EQ(said.size(), 1u);
    } else {
      ASSERT_EQ(said.size(), 2u);
      EXPECT_NE(said.front().find(c.said), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace drvhost
