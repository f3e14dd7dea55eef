// Two sides asked on every printer of the driver (its duplex unit, manual two-sided printing beside it or
// alone, neither) on plain paper, sizes and types the duplex unit does not take and a size the pages are
// fitted to: the command line is refused with the sheet's reason, or the job prints with the sides asked;
// a DEVMODE is refused by check, or prints with a note where the job prints otherwise than it asks, on
// check, devmode and the print alike. The job's sides are read from the job itself. Each run is the host
// as a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hivelines.h"
#include "hostrun.h"
#include "jobshown.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"
#include "winplat/spooler.h"

namespace drvhost {
namespace sidesnote {
namespace {

using Args = std::vector<std::string>;

constexpr char kSizeTip[] = "This feature is not available with the currently selected paper size (see \"Paper\" tab).";
constexpr char kTypeTip[] = "This feature is not available with the currently selected paper type (see \"Paper\" tab).";

std::string Greyed(const char* tip) {
  return std::string("The Finishing page greys \"Print on Both Sides\": \"") + tip + "\"";
}

// The notes of a DEVMODE whose two sides the job prints one-sided, and check's refusal of two sides on a
// size the duplex unit does not take.
const std::string kTypeNote =
    "The DEVMODE asks for two-sided printing on paper that is printed on one side only: the job prints one-sided. " +
    Greyed(kTypeTip);
const std::string kSizeNote =
    "The DEVMODE asks for two-sided printing on a paper size that the duplex unit does not take: the job prints "
    "one-sided. " +
    Greyed(kSizeTip);
const std::string kNoMeansNote =
    "The DEVMODE asks for two-sided printing, and this printer has neither its duplex unit nor manual two-sided "
    "printing: the job prints one-sided.";
const std::string kSizeRefused =
    "Mismatch: User selected duplexing on a paper size that the duplex unit does not take. " + Greyed(kSizeTip);

// The sides a job prints, as its stream has them: the duplex unit's (the PJL header's DUPLEX=ON), by hand
// (two halves around the break, a comment of 120 bytes), or one.
enum class Sides { kRefused, kOne, kUnit, kHand };

const char* Name(Sides sides) {
  switch (sides) {
    case Sides::kRefused: return "refused";
    case Sides::kOne: return "one-sided";
    case Sides::kUnit: return "two-sided by the unit";
    case Sides::kHand: return "two-sided by hand";
  }
  return "?";
}

void PrintTo(Sides sides, std::ostream* out) { *out << Name(sides); }

// The job's sides; a page that claims a second side of its own in a job printed one-sided fails the test.
Sides SidesOfJob(const std::string& path) {
  const std::string text = ReadText(path);
  EXPECT_FALSE(text.empty()) << path;
  const drvtest::XLTokens tokens = Tokens(ReadBytes(path));
  EXPECT_TRUE(tokens.ok) << tokens.error;
  bool broken = false;
  int claims = 0;
  for (const drvtest::XLCommand& command : tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    for (const drvtest::XLAttribute& attribute : command.attributes) {
      const std::string name = drvtest::XLAttributeName(attribute.id);
      if (op == "Comment" && name == "CommentData" && attribute.value.values.size() == 120) broken = true;
      if (op == "BeginPage" && name == "DuplexPageMode") ++claims;
    }
  }
  const bool unit = text.find("@PJL SET DUPLEX=ON") != std::string::npos;
  EXPECT_NE(unit, text.find("@PJL SET DUPLEX=OFF") != std::string::npos) << "one DUPLEX line";
  if (broken) return Sides::kHand;
  if (unit) return Sides::kUnit;
  EXPECT_EQ(claims, 0) << "a page of a one-sided job claims a second side";
  return Sides::kOne;
}

// The printers: the 5150dtn with its duplex unit, with manual duplex allowed beside it, the 5150 that
// prints two sides by hand, and one whose configuration turns manual duplex off.
struct PrinterCase {
  const char* name;
  const char* model;
  std::vector<Args> set;  // device sheet steps after install
};

// A paper: the print options that choose it, and how a DEVMODE of it is made (one-sided, its sides asked
// afterwards as an application writes them).
struct PaperCase {
  const char* name;
  Args print;     // the print command's options for it
  Args made;      // the command that makes a one-sided DEVMODE of it (its --out added)
};

const PaperCase kPapers[] = {
    {"plain", {"--paper", "letter"}, {"devmode", "--paper", "letter"}},
    {"a5", {"--paper", "a5"}, {"devmode", "--paper", "a5"}},
    {"fitted", {"--fit-to", "a5"}, {"properties", "--set", "Effects/Print Document On=1", "--set", "Effects/6033=A5"}},
    {"transparency", {"--media-type", "Transparency"}, {"devmode", "--media-type", "Transparency"}},
    {"thick", {"--media-type", "ThickPlain"}, {"devmode", "--media-type", "ThickPlain"}},
};

// What each printer does with each paper of kPapers, in order: the command line's --duplex long (refused,
// with the words that follow the options; or the job's sides), and a DEVMODE of the paper with dmDuplex 2
// (check refuses it with its words, or it prints with the note, or none, and these sides).
struct Expected {
  Sides line;
  std::string refusal;  // after "drvhost: ", with the options refused
  Sides devmode;
  std::string words;  // check's refusal or note; empty: it prints as it asks
};

struct MatrixCase {
  PrinterCase printer;
  std::vector<Expected> papers;
};

const std::string kGreysSize = " is refused: the Finishing page greys \"Print on Both Sides\": \"" + std::string(kSizeTip);
const std::string kGreysType = " is refused: the Finishing page greys \"Print on Both Sides\": \"" + std::string(kTypeTip);
const std::string kHides =
    " is refused: the Finishing page hides \"Print on Both Sides\", as the printer has neither its duplex unit nor "
    "manual two-sided printing";
const std::string kFitRefused =
    "--fit-to a5 is refused: the document sheet answers it with the message box \"Incompatible Options\"";

std::vector<MatrixCase> Matrix() {
  const Expected unitPlain{Sides::kUnit, "", Sides::kUnit, ""};
  const Expected handAny{Sides::kHand, "", Sides::kHand, ""};
  const Expected transparency{Sides::kRefused, "--media-type Transparency --duplex long" + kGreysType, Sides::kOne,
                              kTypeNote};
  const auto none = [](const std::string& options) {
    return Expected{Sides::kRefused, options + kHides, Sides::kOne, kNoMeansNote};
  };
  return {
      {{"unit", "5150dtn", {}},
       {unitPlain,
        {Sides::kRefused, "--paper a5 --duplex long" + kGreysSize, Sides::kRefused, kSizeRefused},
        {Sides::kRefused, kFitRefused, Sides::kOne, kSizeNote},
        transparency,
        {Sides::kRefused, "--media-type ThickPlain --duplex long" + kGreysType, Sides::kOne, kTypeNote}}},
      {{"unit-and-hand", "5150dtn", {{"--set", "Configure/Allow Manual Duplexing=on"}}},
       {unitPlain, handAny, handAny, transparency, handAny}},
      {{"hand", "5150", {}}, {handAny, handAny, handAny, transparency, handAny}},
      {{"neither", "5150", {{"--set", "Configure/Allow Manual Duplexing=off"}}},
       {none("--duplex long"), none("--duplex long"), none("--duplex long"),
        none("--media-type Transparency --duplex long"), none("--media-type ThickPlain --duplex long")}},
  };
}

void PrintTo(const PrinterCase& printer, std::ostream* out) { *out << printer.name; }
void PrintTo(const MatrixCase& matrix, std::ostream* out) { *out << matrix.printer.name; }

class TwoSidedMatrixTest : public drvtest::PlatformFixture, public ::testing::WithParamInterface<MatrixCase> {
 protected:
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
  std::string State() const { return Path("state"); }
  Ran On(Args args) { return RunHostOn(State(), std::move(args)); }
};

// Writes dmDuplex 2 (with its dmFields bit) into the DEVMODE file.
void AskTwoSides(const std::string& file) {
  std::vector<uint8_t> bytes = ReadBytes(file);
  ASSERT_GE(bytes.size(), sizeof(DEVMODEW));
  DEVMODEW pub{};
  std::memcpy(&pub, bytes.data(), sizeof pub);
  pub.dmFields |= DM_DUPLEX;
  pub.dmDuplex = DMDUP_VERTICAL;
  std::memcpy(bytes.data(), &pub, sizeof pub);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_P(TwoSidedMatrixTest, TwoSidesAreRefusedOrPrintedAsTheNoteSays) {
  const MatrixCase& matrix = GetParam();
  const Ran installed = On({"install", "--printer", matrix.printer.model});
  ASSERT_EQ(installed.exit, 0) << installed.output;
  for (Args steps : matrix.printer.set) {
    steps.insert(steps.begin(), {"properties", "--device"});
    const Ran set = On(steps);
    ASSERT_EQ(set.exit, 0) << set.output;
  }
  ASSERT_EQ(matrix.papers.size(), std::size(kPapers));
  for (size_t i = 0; i < std::size(kPapers); ++i) {
    const PaperCase& paper = kPapers[i];
    const Expected& expected = matrix.papers[i];
    SCOPED_TRACE(std::string(matrix.printer.name) + " on " + paper.name);

    // The command line.
    const std::string job = Path(std::string("line-") + paper.name + ".pxl");
    Args line = paper.print;
    line.insert(line.end(), {"--duplex", "long", "--pages", "3", "-o", job});
    const Ran printed = On(line);
    if (expected.line == Sides::kRefused) {
      EXPECT_EQ(printed.exit, 2) << printed.output;
      EXPECT_EQ(printed.Said().rfind("drvhost: " + expected.refusal, 0), 0u) << printed.output;
      EXPECT_FALSE(std::filesystem::exists(job));
    } else {
      ASSERT_EQ(printed.exit, 0) << printed.output;
      EXPECT_EQ(printed.output.find("note:"), std::string::npos) << printed.output;
      EXPECT_EQ(SidesOfJob(job), expected.line);
    }

    // A DEVMODE of the paper that asks for two sides: check, devmode and the print.
    const std::string dm = Path(std::string(paper.name) + ".dm");
    Args made = paper.made;
    made.insert(made.end(), {"--printer", "5150dtn", "--out", dm});
    const Ran making = RunHost(made);
    ASSERT_EQ(making.exit, 0) << making.output;
    AskTwoSides(dm);
    const Ran checked = On({"check", "--devmode", dm});
    const std::string dmJob = Path(std::string("devmode-") + paper.name + ".pxl");
    const Ran fromDevMode = On({"--devmode", dm, "--pages", "3", "-o", dmJob});
    if (expected.devmode == Sides::kRefused) {
      EXPECT_EQ(checked.exit, 3) << checked.output;
      EXPECT_NE(checked.output.find("prints: no: " + expected.words + "\n"), std::string::npos) << checked.output;
      EXPECT_EQ(fromDevMode.exit, 2) << fromDevMode.output;
      EXPECT_NE(fromDevMode.Said().find("does not print, as check answers: " + expected.words), std::string::npos)
          << fromDevMode.output;
      EXPECT_FALSE(std::filesystem::exists(dmJob));
      continue;
    }
    EXPECT_EQ(checked.exit, 0) << checked.output;
    const Ran made2 = On({"devmode", "--devmode", dm});
    EXPECT_EQ(made2.exit, 0) << made2.output;
    ASSERT_EQ(fromDevMode.exit, 0) << fromDevMode.output;
    for (const Ran* ran : {&checked, &made2, &fromDevMode}) {
      if (expected.words.empty()) {
        EXPECT_EQ(ran->output.find("note:"), std::string::npos) << ran->output;
      } else {
        EXPECT_NE(ran->output.find("note: " + expected.words + "\n"), std::string::npos) << ran->output;
      }
    }
    // The note says one-sided where the job prints so; without one the job prints the sides asked.
    EXPECT_EQ(SidesOfJob(dmJob), expected.devmode);
  }
}

INSTANTIATE_TEST_SUITE_P(Printers, TwoSidedMatrixTest, ::testing::ValuesIn(Matrix()),
                         [](const ::testing::TestParamInfo<MatrixCase>& info) {
                           std::string name = info.param.printer.name;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// A print from the printer's own default DEVMODE, whose defaults ask for two sides on a paper the job
// prints one-sided (here its pages fitted to A5, on the duplex unit alone), says so as a DEVMODE file does.
class DefaultSidesTest : public drvtest::PlatformFixture {};

TEST_F(DefaultSidesTest, APrintOfThePrintersDefaultsThatPrintsOneSidedSaysSo) {
  const std::string state = Root() + "/state", dm = Root() + "/fitted.dm", job = Root() + "/job.pxl";
  ASSERT_EQ(RunHostOn(state, {"install", "--printer", "5150dtn"}).exit, 0);
  const Ran made = RunHost({"properties", "--set", "Effects/Print Document On=1", "--set", "Effects/6033=A5", "--out", dm});
  ASSERT_EQ(made.exit, 0) << made.output;
  AskTwoSides(dm);
  // The printer's default DEVMODE, as an administrator's printing defaults store it.
  const std::string hive = state + "/registry/HKLM.hive";
  std::string text = ReadText(hive);
  const std::string line = ValueLine(text, "Default DevMode");
  ASSERT_FALSE(line.empty()) << text;
  text.replace(text.find(line), line.size(), CheckedLine(WithBytes(line, ReadBytes(dm))));
  std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;

  const Ran printed = RunHostOn(state, {"--pages", "2", "-o", job});
  ASSERT_EQ(printed.exit, 0) << printed.output;
  EXPECT_NE(printed.output.find("note: " + kSizeNote + "\n"), std::string::npos) << printed.output;
  EXPECT_EQ(SidesOfJob(job), Sides::kOne);
  const Ran made2 = RunHostOn(state, {"devmode"});
  EXPECT_NE(made2.output.find("note: " + kSizeNote + "\n"), std::string::npos) << made2.output;
}

// The printer's default DEVMODE asks for two sides on transparencies; the command line's paper type and
// sides go over it. devmode, the print and check of the DEVMODE that devmode wrote say one note, of the
// DEVMODE the job prints, and the job prints the sides that the note says: on every printer, for every
// paper type and sides chosen (or left to the defaults).
class DefaultsAndChoicesTest : public drvtest::PlatformFixture, public ::testing::WithParamInterface<PrinterCase> {};

TEST_P(DefaultsAndChoicesTest, TheNoteIsOfTheDevModeTheJobPrints) {
  const PrinterCase& printer = GetParam();
  const std::string state = Root() + "/state", base = Root() + "/base.dm";
  const Ran installed = RunHostOn(state, {"install", "--printer", printer.model});
  ASSERT_EQ(installed.exit, 0) << installed.output;
  for (Args steps : printer.set) {
    steps.insert(steps.begin(), {"properties", "--device"});
    const Ran set = RunHostOn(state, steps);
    ASSERT_EQ(set.exit, 0) << set.output;
  }
  const Ran made = RunHost({"devmode", "--printer", "5150dtn", "--media-type", "Transparency", "--out", base});
  ASSERT_EQ(made.exit, 0) << made.output;
  AskTwoSides(base);
  const std::string hive = state + "/registry/HKLM.hive";
  std::string text = ReadText(hive);
  const std::string line = ValueLine(text, "Default DevMode");
  ASSERT_FALSE(line.empty()) << text;
  text.replace(text.find(line), line.size(), CheckedLine(WithBytes(line, ReadBytes(base))));
  std::ofstream(hive, std::ios::binary | std::ios::trunc) << text;

  const std::string model = printer.model;
  const bool unit = model == "5150dtn", neither = printer.name == std::string("neither");
  for (const char* type : {"", "Plain", "ThickPlain", "Transparency"}) {
    for (const char* sides : {"", "none", "long"}) {
      SCOPED_TRACE(std::string("--media-type ") + (*type ? type : "(default)") + " --duplex " + (*sides ? sides : "(default)"));
      Args choices;
      if (*type) choices.insert(choices.end(), {"--media-type", type});
      if (*sides) choices.insert(choices.end(), {"--duplex", sides});
      // What the job prints: the type and sides chosen, else the defaults'. A paper the printer prints on
      // one side only turns two sides into one with a note, and so does a printer with no means of them
      // (whose driver may have taken the defaults' two sides out of the DEVMODE: the note is of the
      // DEVMODE); the command line's two sides are refused on either.
      const std::string printedType = *type ? type : "Transparency";
      const bool oneSidedPaper = printedType == "Transparency" || (unit && printedType == "ThickPlain");
      const bool refused = std::string(sides) == "long" && (neither || oneSidedPaper);
      const std::string dm = Root() + "/choices.dm", job = Root() + "/job.pxl";
      std::filesystem::remove(dm);
      std::filesystem::remove(job);
      Args devmode{"devmode"}, print = choices;
      devmode.insert(devmode.end(), choices.begin(), choices.end());
      devmode.insert(devmode.end(), {"--out", dm});
      print.insert(print.end(), {"--pages", "3", "-o", job});
      const Ran wrote = RunHostOn(state, devmode);
      const Ran printed = RunHostOn(state, print);
      if (refused) {
        EXPECT_EQ(wrote.exit, 2) << wrote.output;
        EXPECT_EQ(printed.exit, 2) << printed.output;
        EXPECT_NE(printed.Said().find(" is refused: the Finishing page "), std::string::npos) << printed.output;
        EXPECT_EQ(wrote.Said(), printed.Said());
        EXPECT_FALSE(std::filesystem::exists(job));
        continue;
      }
      ASSERT_EQ(wrote.exit, 0) << wrote.output;
      ASSERT_EQ(printed.exit, 0) << printed.output;
      std::vector<uint8_t> written = ReadBytes(dm);
      ASSERT_GE(written.size(), sizeof(DEVMODEW));
      DEVMODEW pub{};
      std::memcpy(&pub, written.data(), sizeof pub);
      const bool two = *sides ? std::string(sides) == "long" : pub.dmDuplex != DMDUP_SIMPLEX;
      EXPECT_EQ(two, pub.dmDuplex != DMDUP_SIMPLEX) << "the DEVMODE's sides are those chosen";
      EXPECT_TRUE(two || *sides || neither) << "the defaults' two sides are kept where the printer has the means";
      std::string words;
      Sides expected = Sides::kOne;
      if (two && neither) {
        words = kNoMeansNote;
      } else if (two && oneSidedPaper) {
        words = kTypeNote;
      } else if (two) {
        expected = unit ? Sides::kUnit : Sides::kHand;
      }
      const Ran checked = RunHostOn(state, {"check", "--devmode", dm});
      EXPECT_EQ(checked.exit, 0) << checked.output;
      for (const Ran* ran : {&wrote, &printed, &checked}) {
        if (words.empty()) {
          EXPECT_EQ(ran->output.find("note:"), std::string::npos) << ran->output;
        } else {
          EXPECT_NE(ran->output.find("note: " + words + "\n"), std::string::npos) << ran->output;
        }
      }
      EXPECT_EQ(SidesOfJob(job), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Printers, DefaultsAndChoicesTest,
                         ::testing::Values(PrinterCase{"unit", "5150dtn", {}}, PrinterCase{"hand", "5150", {}},
                                           PrinterCase{"neither", "5150", {{"--set", "Configure/Allow Manual Duplexing=off"}}}),
                         [](const ::testing::TestParamInfo<PrinterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sidesnote
}  // namespace drvhost
