// The host answers as the driver and the sheets answer: devmode and a print with --devmode refuse what
// check refuses; an --answer goes to the message box it answers, never to the box of a feature tip the
// listing opens; a paper source is refused for its true reason; and the run's report of what it kept says
// only what it wrote. Each run is the host as a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
#include "jobsheets.h"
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
    std::string said = "drvhost: the choices are refused, as check refuses their DEVMODE: ";
  } cases[] = {
      {{"--paper", "a5", "--duplex", "long"}, true, "drvhost: --paper a5 --duplex long is refused: the Finishing page "},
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
    EXPECT_EQ(made.Said().rfind(c.said, 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(Path("out.dm")));
  }
}

// devmode's DEVMODE of these options, as bytes.
std::vector<uint8_t> MadeDevMode(const std::string& file, Args options) {
  Args args = {"devmode", "--out", file};
  args.insert(args.end(), options.begin(), options.end());
  const Ran made = RunHost(args);
  EXPECT_EQ(made.exit, 0) << made.output;
  return ReadBytes(file);
}

void WriteDevMode(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Two-sided on a custom size that the duplex unit does not take, set by an application in the public
// fields: the saved sizes of 3 x 5 inches (paper codes 120, 122 and 124) and the job's own size (256) of
// A6's measurements, refused as A6 (70) is: check refuses each for its duplex, and the print refuses it
// as check answers (no job). A saved size of 13 x 19 inches and a job's own size of 8 x 10.5 inches, which
// the unit takes, print two-sided through it.
TEST_F(HostAnswersTest, TwoSidedOnACustomSizeTheDuplexUnitDoesNotTakeIsRefusedAsCheckRefusesIt) {
  const std::vector<uint8_t> made = MadeDevMode(Path("two-sided.dm"), {"--duplex", "long"});
  ASSERT_GE(made.size(), sizeof(DEVMODEW));
  const struct {
    const char* what;
    int16_t paper;
    int16_t width, length;  // tenths of a millimetre (0: none given)
    bool prints;
  } cases[] = {
      {"saved size 120 (3 x 5 in)", 120, 0, 0, false},     {"saved size 122 (3 x 5 in)", 122, 0, 0, false},
      {"saved size 124 (3 x 5 in)", 124, 0, 0, false},     {"A6", 70, 0, 0, false},
      {"the job's own size of A6", 256, 1050, 1480, false}, {"saved size 119 (13 x 19 in)", 119, 0, 0, true},
      {"the job's own size of 8 x 10.5 in", 256, 2032, 2667, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = made;
    DEVMODEW pub;
    std::memcpy(&pub, bytes.data(), sizeof pub);
    pub.dmPaperSize = c.paper;
    pub.dmFields = (pub.dmFields | DM_PAPERSIZE | DM_DUPLEX) & ~DWORD{DM_FORMNAME | DM_PAPERWIDTH | DM_PAPERLENGTH};
    if (c.width != 0) {
      pub.dmPaperWidth = c.width;
      pub.dmPaperLength = c.length;
      pub.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
    }
    pub.dmDuplex = DMDUP_VERTICAL;
    std::memcpy(bytes.data(), &pub, sizeof pub);
    const std::string file = Path("custom.dm"), job = Path("custom.pxl");
    WriteDevMode(file, bytes);
    std::filesystem::remove(job);
    const Ran checked = RunHost({"check", "--devmode", file});
    const Ran printed = RunHost({"--devmode", file, "--pages", "2", "-o", job});
    if (c.prints) {
      EXPECT_EQ(checked.exit, 0) << checked.output;
      EXPECT_EQ(printed.exit, 0) << printed.output;
      EXPECT_NE(ReadText(job).find("@PJL SET DUPLEX=ON"), std::string::npos);
      continue;
    }
    EXPECT_EQ(checked.exit, 3) << checked.output;
    EXPECT_NE(checked.output.find("prints: no: Mismatch: User selected duplexing"), std::string::npos) << checked.output;
    EXPECT_EQ(printed.exit, 2) << printed.output;
    EXPECT_NE(printed.Said().find("does not print, as check answers"), std::string::npos) << printed.output;
    EXPECT_FALSE(std::filesystem::exists(job));
  }
}

// A DEVMODE's header: a public part shorter than the oldest (76 to 155 bytes) or more than 64 KB in all
// does not start a job, so check refuses it, with a message that names the header, and the print and
// convert refuse it as check answers; 156 bytes and 64 KB in all print.
TEST_F(HostAnswersTest, CheckAndThePrintAnswerEveryHeaderAlike) {
  const std::vector<uint8_t> made = MadeDevMode(Path("made.dm"), {});
  ASSERT_EQ(made.size(), size_t{1172});
  const struct {
    size_t size;
    size_t extra;
    bool prints;
  } cases[] = {{76, 952, false},    {100, 952, false},      {148, 952, false}, {155, 952, false},
               {156, 952, true},   {220, 65536 - 220, true}, {220, 65317, false}};
  constexpr char kHeader[] = "The DEVMODE's header does not print";
  for (const auto& c : cases) {
    SCOPED_TRACE("dmSize " + std::to_string(c.size) + ", dmDriverExtra " + std::to_string(c.extra));
    std::vector<uint8_t> bytes(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(c.size));
    bytes.insert(bytes.end(), made.begin() + 220, made.end());
    bytes.resize(c.size + c.extra, 0);
    DEVMODEW pub{};
    std::memcpy(&pub, bytes.data(), offsetof(DEVMODEW, dmFields));
    pub.dmSize = static_cast<WORD>(c.size);
    pub.dmDriverExtra = static_cast<WORD>(c.extra);
    std::memcpy(bytes.data(), &pub, offsetof(DEVMODEW, dmFields));
    const std::string file = Path("header.dm"), job = Path("header.pxl");
    WriteDevMode(file, bytes);
    std::filesystem::remove(job);
    const Ran checked = RunHost({"check", "--devmode", file});
    const Ran printed = RunHost({"--devmode", file, "--pages", "1", "-o", job});
    EXPECT_EQ(checked.exit, c.prints ? 0 : 3) << checked.output;
    EXPECT_EQ(printed.exit, c.prints ? 0 : 2) << printed.output;
    EXPECT_EQ(std::filesystem::exists(job), c.prints);
    if (!c.prints) {
      EXPECT_NE(checked.output.find(std::string("prints: no: ") + kHeader), std::string::npos) << checked.output;
      EXPECT_NE(printed.Said().find(std::string("as check answers: ") + kHeader), std::string::npos) << printed.output;
      // convert takes only this driver's own header, and names the header that it refuses as check does
      const Ran converted = RunHost({"convert", "--devmode", file, "--out", Path("header-converted.dm")});
      EXPECT_EQ(converted.exit, 1) << converted.output;
      EXPECT_NE(converted.Said().find(std::string("did not convert the DEVMODE: ") + kHeader), std::string::npos)
          << converted.output;
    }
  }
}

// A DEVMODE whose private part is damaged (one bit of its settings) on A5: the printer's settings stand
// for the private part, and check, devmode and the print say so; the public fields are kept (devmode's,
// convert's and the job's paper is A5), and convert converts it as check passes it.
TEST_F(HostAnswersTest, ADevModeWithADamagedPrivatePartKeepsItsPublicFieldsAndSaysSo) {
  std::vector<uint8_t> bytes = MadeDevMode(Path("a5.dm"), {"--paper", "a5"});
  ASSERT_EQ(bytes.size(), size_t{1172});
  // The middle of the compressed settings (their length is the word at 266; they start at 270).
  const size_t length = bytes[266] | (bytes[267] << 8);
  ASSERT_GT(length, 10u);
  bytes[270 + length / 2] ^= 0x08;
  const std::string damaged = Path("damaged.dm");
  WriteDevMode(damaged, bytes);
  constexpr char kNote[] = "note: The DEVMODE's private part is damaged";
  const auto paperOf = [](const std::vector<uint8_t>& dm) {
    DEVMODEW pub{};
    std::memcpy(&pub, dm.data(), std::min(dm.size(), sizeof pub));
    return pub.dmPaperSize;
  };

  const Ran checked = RunHost({"check", "--devmode", damaged});
  EXPECT_EQ(checked.exit, 0) << checked.output;
  EXPECT_NE(checked.output.find("prints: yes\n" + std::string(kNote)), std::string::npos) << checked.output;

  const Ran made = RunHost({"devmode", "--devmode", damaged, "--out", Path("out.dm")});
  EXPECT_EQ(made.exit, 0) << made.output;
  EXPECT_NE(made.output.find(kNote), std::string::npos) << made.output;
  EXPECT_EQ(paperOf(ReadBytes(Path("out.dm"))), int16_t{11}) << "A5";

  const Ran converted = RunHost({"convert", "--devmode", damaged, "--out", Path("converted.dm")});
  EXPECT_EQ(converted.exit, 0) << converted.output;
  EXPECT_EQ(paperOf(ReadBytes(Path("converted.dm"))), int16_t{11}) << "A5";

  const std::string job = Path("damaged.pxl");
  const Ran printed = RunHost({"--devmode", damaged, "--pages", "1", "-o", job});
  EXPECT_EQ(printed.exit, 0) << printed.output;
  EXPECT_NE(printed.output.find(kNote), std::string::npos) << printed.output;
  const Ran intact = RunHost({"--devmode", Path("a5.dm"), "--pages", "1", "-o", Path("a5.pxl")});
  ASSERT_EQ(intact.exit, 0) << intact.output;
  const std::vector<Sheet> sheets = Sheets(StreamOf(ReadText(job))), a5 = Sheets(StreamOf(ReadText(Path("a5.pxl"))));
  ASSERT_EQ(sheets.size(), 1u);
  ASSERT_EQ(a5.size(), 1u);
  EXPECT_EQ(sheets[0].begin, a5[0].begin) << "the page on A5, as the intact DEVMODE prints it";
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
