// The commands of the user-interface library: a DEVMODE made with print options, converted, checked and
// printed with, read back from the job.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hostrun.h"
#include "printjob.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"
#include "uirun.h"
#include "winplat/spooler.h"

namespace drvhost {
namespace {

// A refused command line fails the test here but does not stop it: the empty optional is still
// returned, so a caller has to test it before reading through it.
std::optional<Options> Parse(std::vector<std::string> args) {
  std::string error;
  auto options = ParseOptions(args, &error);
  EXPECT_TRUE(options.has_value()) << error;
  return options;
}

// Runs the commands inside the test process through RunUICommand, so that a command's text and its
// error come back as separate strings; the files the tests write go under the fixture's Root().
class HostUICommandTest : public drvtest::PlatformFixture {
 protected:
  // `succeeds` is the outcome the test expects, and it also picks the string returned: the printed
  // text for true, the error for false. Arguments that ParseOptions refuses fail the test in
  // either case and give an empty string, so a parse error cannot pass for the expected failure of
  // a command.
  std::string Run(std::vector<std::string> args, bool succeeds = true) {
    auto options = Parse(std::move(args));
    if (!options) return {};
    std::string text, error;
    EXPECT_EQ(RunUICommand(*options, DRV_MODEL_FILE, DRVUI_LIBRARY_FILE, &text, &error), succeeds) << error;
    return succeeds ? text : error;
  }
};

TEST_F(HostUICommandTest, ADevModeOfTheOptionsPrintsAnA4Job) {
  const std::string file = Root() + "/a4.dm";
  const std::string text = Run({"devmode", "--paper", "a4", "--orientation", "landscape", "--out", file});
  EXPECT_NE(text.find("DEVMODE: 1172 bytes"), std::string::npos) << text;
  const std::vector<uint8_t> dm = ReadBytes(file);
  // Fatal, because the memcpy below reads sizeof pub bytes from the buffer and a short file would
  // be read past its end.
  ASSERT_EQ(dm.size(), 1172u);
  DEVMODEW pub;
  std::memcpy(&pub, dm.data(), sizeof pub);
  EXPECT_EQ(pub.dmPaperSize, DevModePaperCode("a4"));
  EXPECT_EQ(pub.dmOrientation, DMORIENT_LANDSCAPE);

  // Only the DEVMODE is given here, no paper or orientation option, so A4 and landscape can reach
  // the job only through the file.
  auto options = Parse({"--devmode", file});
  ASSERT_TRUE(options);
  std::vector<uint8_t> job;
  std::string error;
  const int pages[] = {0, 1};
  ASSERT_TRUE(PrintSamplePages(*options, DRV_MODEL_FILE, pages, &job, &error)) << error;
  const std::string bytes(job.begin(), job.end());
  // The PCL XL stream opens with a header whose first character, ')', declares low-byte-first
  // binary data. The tokenizer is given the bytes from there on, without the job text in front.
  const size_t start = bytes.find(") ");
  ASSERT_NE(start, std::string::npos);
  // The stream ends at the Universal Exit Language sequence. The search begins at `start`, so that
  // such a sequence standing before the stream is not taken for its end.
  const size_t end = bytes.find("\x1b%-12345X", start);
  const drvtest::XLTokens tokens = drvtest::XLTokenize(std::vector<uint8_t>(
      job.begin() + static_cast<std::ptrdiff_t>(start), job.begin() + static_cast<std::ptrdiff_t>(end)));
  ASSERT_TRUE(tokens.ok) << tokens.error;
  // Counts the BeginPage commands: without the count, a job with no pages would pass, as the
  // checks inside the loop would not run at all.
  int seen = 0;
  for (const drvtest::XLCommand& command : tokens.commands) {
    if (drvtest::XLOperatorName(command.op) != "BeginPage") continue;
    ++seen;
    for (const drvtest::XLAttribute& attribute : command.attributes) {
      const std::string attributeName = drvtest::XLAttributeName(attribute.id);
      if (attributeName == "MediaSize") {
        EXPECT_EQ(attribute.value.Text(), "ubyte_array(\"A4\")");
      }
      if (attributeName == "Orientation") {
        // PCL XL numbers its orientations from 0, portrait, so landscape is 1 here, while the
        // DEVMODE's DMORIENT_LANDSCAPE is 2.
        EXPECT_EQ(attribute.value.Text(), "ubyte(1)");
      }
    }
  }
  EXPECT_EQ(seen, 2);
}

TEST_F(HostUICommandTest, ConvertAndCheck) {
  const std::string file = Root() + "/default.dm";
  // With no --devmode to start from, convert still writes a full-sized DEVMODE, which the rest of
  // the test takes as its valid starting point.
  EXPECT_NE(Run({"convert", "--out", file}).find("DEVMODE: 1172 bytes"), std::string::npos);
  EXPECT_NE(Run({"check", "--devmode", file}).find("prints: yes"), std::string::npos);
  // A paper the printer does not have.
  std::vector<uint8_t> dm = ReadBytes(file);
  ASSERT_EQ(dm.size(), 1172u);
  DEVMODEW pub;
  std::memcpy(&pub, dm.data(), sizeof pub);
  pub.dmPaperSize = 9999;
  // dmFields tells which public members count; the bit is added so that the changed paper size is
  // one of them, and the other bits stay as they were.
  pub.dmFields |= DM_PAPERSIZE;
  // Only the public part at the front is overwritten; the bytes behind it stay as convert wrote
  // them, so the paper size is what sets this DEVMODE apart from the one that passed.
  std::memcpy(dm.data(), &pub, sizeof pub);
  const std::string bad = Root() + "/bad.dm";
  ASSERT_TRUE(WriteJobFile(bad, dm));
  // A DEVMODE that cannot print is an answer of check, not a failure of the command: Run expects
  // success here and the verdict is in the text.
  EXPECT_NE(Run({"check", "--devmode", bad}).find("prints: no: Paper size not supported on the device"),
            std::string::npos);
  const std::string converted = Root() + "/converted.dm";
  EXPECT_NE(Run({"convert", "--devmode", file, "--out", converted}).find("written to"), std::string::npos);
  EXPECT_EQ(ReadBytes(converted).size(), 1172u);
}

// Refusals come from ParseOptions itself, before a command runs: a missing --devmode or --out, and
// options that do not go with the command, such as --paper beside --devmode.
TEST_F(HostUICommandTest, OptionsBelongToTheirCommands) {
  std::string error;
  EXPECT_FALSE(ParseOptions({"check"}, &error));
  EXPECT_FALSE(ParseOptions({"convert"}, &error));
  EXPECT_FALSE(ParseOptions({"--devmode", "x.dm", "--paper", "a4"}, &error));
  EXPECT_FALSE(ParseOptions({"convert", "--out", "x", "--paper", "a4"}, &error));
  EXPECT_FALSE(ParseOptions({"check", "--devmode", "x", "--device"}, &error));
  EXPECT_TRUE(ParseOptions({"properties", "--device"}, &error)) << error;
}

TEST_F(HostUICommandTest, PropertiesRunsTheSheets) {
  // The model names the user-interface library as its UI extension: both sheets open on its pages.
  EXPECT_NE(Run({"properties"}).find("document sheet: OK\ntitle: "), std::string::npos);
  EXPECT_NE(Run({"properties"}).find("pages: 5\n"), std::string::npos);
  EXPECT_NE(Run({"properties", "--device"}).find("pages: 2\n"), std::string::npos);
}

// The steps of the sheet keep the order given, split PAGE/CONTROL=VALUE at the first '/' and '=', and
// refuse what is not a step.
TEST_F(HostUICommandTest, SheetStepsParseInTheirOrder) {
  // The value 14/2 holds a '/' of its own: splitting at the last one would give the page "Custom
  // Paper Size/Width=14". Both spellings, "--set X" and "--set=X", are used. --cancel is a flag
  // and not a step, so the five options give four steps.
  auto options = Parse({"properties", "--click", "Paper/Custom...", "--set", "Custom Paper Size/Width=14/2",
                        "--answer", "cancel", "--set=Basics/Copies=3", "--cancel"});
  ASSERT_TRUE(options);
  using Kind = Options::SheetStep::Kind;
  // Fatal, since the loop below indexes four steps.
  ASSERT_EQ(options->sheetSteps.size(), 4u);
  const struct {
    Kind kind;
    const char* page;
    const char* control;
    const char* value;
  } expected[] = {{Kind::kClick, "Paper", "Custom...", ""},
                  {Kind::kSet, "Custom Paper Size", "Width", "14/2"},
                  {Kind::kAnswer, "", "", "cancel"},
                  {Kind::kSet, "Basics", "Copies", "3"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(options->sheetSteps[i].kind, expected[i].kind) << i;
    EXPECT_EQ(options->sheetSteps[i].page, expected[i].page) << i;
    EXPECT_EQ(options->sheetSteps[i].control, expected[i].control) << i;
    EXPECT_EQ(options->sheetSteps[i].value, expected[i].value) << i;
  }
  EXPECT_TRUE(options->cancel);

  const std::vector<std::vector<std::string>> refused = {
      {"properties", "--set", "Paper/Width"},        // no value
      {"properties", "--set", "Width=3"},            // no page
      {"properties", "--set", "Paper/=3"},           // no control
      {"properties", "--click", "/OK"},              // no page
      {"properties", "--answer", "maybe"},           // ok, cancel, yes or no only
      {"properties", "--cancel=1"},                  // takes no value
      {"properties", "--render", "Basics"},          // without --png
      {"properties", "--png", "b.png"},              // without --render
      {"devmode", "--set", "Paper/Width=3"},         // steps belong to properties
      {"print", "--click", "Paper/OK"},
  };
  for (const auto& args : refused) {
    std::string error;
    // Some rows have only two arguments, such as "--cancel=1", so the third is named only where
    // there is one.
    EXPECT_FALSE(ParseOptions(args, &error)) << args[1] << " " << (args.size() > 2 ? args[2] : "");
  }
  const std::string usage = UsageText();
  for (const char* option : {"--set", "--click", "--answer", "--cancel", "--render", "--png"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// A cancelled sheet or a step that cannot be done writes no DEVMODE, and says why.
TEST_F(HostUICommandTest, PropertiesWithoutADoneSheetWritesNoDevMode) {
  const std::string file = Root() + "/c.dm";
  const std::string cancelled = Run({"properties", "--cancel", "--out", file});
  EXPECT_NE(cancelled.find("document sheet: cancelled"), std::string::npos) << cancelled;
  EXPECT_FALSE(std::ifstream(file).good());

  // The page does not exist, so the run is expected to fail and `refused` holds the error text,
  // which has to name the page asked for and list those there are.
  const std::string refused = Run({"properties", "--set", "Nowhere/Width=3", "--out", file}, false);
  EXPECT_NE(refused.find("\"Nowhere\""), std::string::npos) << refused;
  EXPECT_NE(refused.find("the pages:"), std::string::npos) << refused;
  EXPECT_NE(refused.find("not written"), std::string::npos) << refused;
  // The cancelled run used the same path, so the file is missing only if neither run wrote it.
  EXPECT_FALSE(std::ifstream(file).good());

  // A misspelt control is answered with each shown control by the name that finds it (a list by the label
  // before it, not by its value) and its id: after the pages per sheet changed, the name offered still
  // finds the list, and none of the lists' values is offered as a name.
  const std::vector<std::vector<std::string>> misspelt = {
      {"properties", "--set", "Finishing/Pages per Shet=4", "--out", file},
      {"properties", "--set", "Finishing/Pages per Sheet=4", "--set", "Finishing/Pages per Shet=2", "--out", file},
  };
  for (const auto& args : misspelt) {
    const std::string said = Run(args, false);
    EXPECT_NE(said.find("the controls offered on \"Finishing\", by name and id: "), std::string::npos) << said;
    for (const char* name : {"\"Pages per Sheet\" (id 3015)", "\"Booklet Printing\" (id 3025)", "\"Page Order\" (id 3041)",
                             "\"Print on Both Sides\" (id 3011)", "id 1070"})
      EXPECT_NE(said.find(name), std::string::npos) << name << ": " << said;
    // The quotes belong to the search: a bare 1 or 4 would be found in ids such as 3041, while "4"
    // in quotes appears only where the value is offered as a name.
    for (const char* value : {"\"1\"", "\"4\"", "\"Off\"", "\"Right, then Down\""})
      EXPECT_EQ(said.find(value), std::string::npos) << value << ": " << said;
    EXPECT_FALSE(std::ifstream(file).good());
  }
  // The name offered above is used twice, the second time when the list's value is already 4; Run
  // fails the test if either step is refused.
  Run({"properties", "--set", "Finishing/Pages per Sheet=4", "--set", "Finishing/Pages per Sheet=2"});

  // A page that cannot be drawn fails the command as well: the error names it and the pages there
  // are, and no picture file is left.
  const std::string render = Run({"properties", "--render", "Nowhere", "--png", Root() + "/b.png"}, false);
  EXPECT_NE(render.find("no picture of \"Nowhere\""), std::string::npos) << render;
  EXPECT_NE(render.find("\"Basics\""), std::string::npos) << render;
  EXPECT_FALSE(std::ifstream(Root() + "/b.png").good());
}

}  // namespace
}  // namespace drvhost
