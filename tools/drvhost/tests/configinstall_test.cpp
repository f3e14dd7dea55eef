// Installing from a configuration tree, as an administrator does with `install --config`: the host runs as
// a process of its own on a fresh state folder, and the runs after the installation read what it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hivelines.h"
#include "hostsetup.h"
#include "hostrun.h"
#include "hoststate.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

class ConfigInstallTest : public drvtest::PlatformFixture {
 protected:
  std::string Tree(const std::string& name, const std::string& lines) const {
    const std::string path = Root() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << lines;
    return path;
  }
  static std::string Hive(const std::string& state) { return ReadText(state + "/registry/HKLM.hive"); }
  // The folder's entries with their paths below it, in order.
  static std::vector<std::string> TreeOf(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      entries.push_back(std::filesystem::relative(it->path(), folder).string());
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  // The listing's watermark lines ("watermark N: ...").
  static std::string WatermarkLines(const std::string& listing) {
    std::string lines;
    for (const std::string& line : SplitLines(listing))
      if (line.rfind("watermark ", 0) == 0 && line.rfind("watermark number", 0) != 0) lines += line + "\n";
    return lines;
  }
};

// What an installation from a tree wrote reads back whole: the runs after it read every store without a
// word of damage and keep no damaged copy, and the watermark list is the plain installation's but for the
// look the tree gave the watermark it chose.
TEST_F(ConfigInstallTest, WhatATreeInstallsReadsBackWhole) {
  const std::string plainState = Root() + "/plain";
  const Ran plain = RunHostOn(plainState, {"install"});
  ASSERT_EQ(plain.exit, 0) << plain.output;
  const std::string plainList = StoreLines(Hive(plainState), "366");
  ASSERT_FALSE(plainList.empty());
  ASSERT_EQ(Count(WatermarkLines(plain.output), "\n"), 4u) << plain.output;

  const std::string physical = "physical/DuplexUnit=Installed\n";
  const struct {
    const char* name;
    std::string lines;
    bool sameList;  // the stored list is the plain installation's, byte for byte
    bool sameListing;  // the listing's watermark lines are the plain installation's
  } cases[] = {
      {"the project's sample", ReadText(DRVHOST_CONFIG_SAMPLE), false, true},
      {"a watermark in the look it has", physical + "printing/Watermarks=Sample\nprinting/Watermarks/WMFontStyle=Bold\n",
       true, true},
      {"a watermark's whole look",
       physical + "printing/Watermarks=Confidential\nprinting/Watermarks/WMShadeLevel=Dark\n"
                  "printing/Watermarks/WMFontEscapement=Custom\nprinting/Watermarks/WMFontEscapement/WMCustomAngle=45\n"
                  "printing/Watermarks/WMFont=Courier New\nprinting/Watermarks/WMColor=Red\n"
                  "printing/Watermarks/WMFirstPageOnly=AllPages\n",
       false, false},
      {"no watermark", physical + "printing/Watermarks=None\nprinting/Orientation=Landscape\n", false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = Root() + "/state" + std::to_string(++n);
    const Ran install = RunHostOn(state, {"install", "--config", Tree("tree" + std::to_string(n) + ".txt", c.lines)});
    ASSERT_EQ(install.exit, 0) << install.output;
    EXPECT_NE(install.output.find("configuration import: "), std::string::npos) << install.output;
    // The installation's own listing read the list it wrote.
    EXPECT_EQ(Count(WatermarkLines(install.output), "\n"), 4u) << install.output;
    if (c.sameListing) {
      EXPECT_EQ(WatermarkLines(install.output), WatermarkLines(plain.output));
    }
    const std::string list = StoreLines(Hive(state), "366");
    EXPECT_TRUE(!c.sameList || list == plainList) << "the stored list is not a plain installation's";
    // The runs after it: the document sheet closed with OK, and a DEVMODE.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"properties"}, {"devmode", "--out", Root() + "/next.dm"}}) {
      SCOPED_TRACE(Joined(args));
      const Ran next = RunHostOn(state, args);
      EXPECT_EQ(next.exit, 0) << next.output;
      EXPECT_EQ(next.Said(), "") << next.output;
      EXPECT_EQ(Count(next.output, "did not read"), 0u) << next.output;
    }
    EXPECT_EQ(Count(Hive(state), ".damaged"), 0u);
    EXPECT_TRUE(StoreLines(Hive(state), "366") == list) << "the list was written anew";
  }
}

// Job defaults that the sheet does not put together (a tray that cannot take the paper type) are
// refused, as a user's choice of them on the sheet or the command line is: install names the tree's lines
// that set them, exits 2 and leaves no printer and no folder; the project's sample installs a printer that
// prints as it is set up.
TEST_F(ConfigInstallTest, JobDefaultsThatDoNotPrintRefuseTheTree) {
  const std::string physical = "physical/DuplexUnit=Installed\n";
  const struct {
    const char* name;
    std::string lines;
    std::vector<std::string> named;  // the lines the refusal names
    std::vector<std::string> unnamed;  // lines of the tree it does not name
  } cases[] = {
      {"a tray that cannot take the type",
       physical + "printing/InputBin=Tray2\nprinting/MediaType=GLOSS\nprinting/PaperSize=A4\nprinting/Copies=2\n",
       {"printing/InputBin=Tray2", "printing/MediaType=GLOSS"}, {"printing/PaperSize", "printing/Copies"}},
      {"the sample as it was",
       physical + "printing/Duplex=LongEdge\nprinting/InputBin=Tray2\nprinting/MediaType=GLOSS\n",
       {"printing/MediaType=GLOSS"}, {"printing/Duplex"}},
      {"coated paper from tray 2, lines in another order",
       "printing/MediaType=COATED_PAPER\n" + physical + "printing/InputBin=Tray2\n",
       {"printing/InputBin=Tray2", "printing/MediaType=COATED_PAPER"}, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = Root() + "/refused" + std::to_string(++n) + "/state";
    const Ran install = RunHostOn(state, {"install", "--config", Tree("bad" + std::to_string(n) + ".txt", c.lines)});
    EXPECT_EQ(install.exit, 2) << install.output;
    EXPECT_NE(install.Said().find("The selected tray cannot be used with the current paper type."), std::string::npos)
        << install.output;
    for (const std::string& line : c.named) EXPECT_NE(install.Said().find(line), std::string::npos) << install.output;
    for (const std::string& line : c.unnamed) EXPECT_EQ(install.Said().find(line), std::string::npos) << install.output;
    EXPECT_NE(install.Said().find("nothing is installed"), std::string::npos) << install.output;
    EXPECT_FALSE(std::filesystem::exists(Root() + "/refused" + std::to_string(n)));
  }

  // The sample installs, and a plain print and a DEVMODE of its defaults are not refused.
  const std::string state = Root() + "/sample";
  const Ran install = RunHostOn(state, {"install", "--config", DRVHOST_CONFIG_SAMPLE});
  ASSERT_EQ(install.exit, 0) << install.output;
  const Ran devmode = RunHostOn(state, {"devmode", "--out", Root() + "/sample.dm"});
  EXPECT_EQ(devmode.exit, 0) << devmode.output;
  const Ran check = RunHostOn(state, {"check", "--devmode", Root() + "/sample.dm"});
  EXPECT_EQ(check.exit, 0) << check.output;
  const Ran print = RunHostOn(state, {"-o", Root() + "/sample.pxl"});
  EXPECT_EQ(print.exit, 0) << print.output;
  const std::string job = ReadText(Root() + "/sample.pxl");
  EXPECT_NE(job.find("DUPLEX=ON"), std::string::npos);
  EXPECT_NE(job.find("PAPER=A4"), std::string::npos);
}

// Every line of a tree is taken, or the tree is refused: install exits 2, installs nothing and names each
// line it did not take by its number and text, with why; the lines it took are not named.
TEST_F(ConfigInstallTest, LinesNotTakenAreNamedAndRefuseTheTree) {
  const std::string physical = "physical/DuplexUnit=Installed\n";
  const std::string agent = Tree("agent.txt", "MODEL_NAME = text Trevan 5150dtn\nhrMemorySize = number 294912\n");
  const struct {
    const char* name;
    std::vector<std::string> printer;  // --printer or --agent, where the case needs them
    std::string lines;
    std::vector<std::string> named;    // each refused line, as the refusal names it, and why
    std::vector<std::string> unnamed;  // lines of the tree it does not name
  } cases[] = {
      {"copies out of range", {}, physical + "printing/Copies=1000\nprinting/Orientation=Landscape\n",
       {"line 2 \"printing/Copies=1000\": the driver does not take that value there"}, {"Orientation", "line 1 "}},
      // A number is the whole value: the first digits of a text are not taken for it.
      {"copies with text after the number", {}, physical + "printing/Copies=2x\n",
       {"line 2 \"printing/Copies=2x\": the driver does not take that value there"}, {}},
      {"copies with a word after the number", {}, physical + "printing/Copies = 7 apples\n",
       {"line 2 \"printing/Copies = 7 apples\": the driver does not take that value there"}, {}},
      // The values a translator reads below its feature and refuses, the feature itself taken.
      {"a custom watermark angle out of its range", {},
       physical + "printing/Watermarks=Confidential\nprinting/Watermarks/WMFontEscapement=Custom\n"
                  "printing/Watermarks/WMFontEscapement/WMCustomAngle=400\n",
       {"line 4 \"printing/Watermarks/WMFontEscapement/WMCustomAngle=400\": the driver does not take that value"},
       {"line 2 ", "line 3 "}},
      {"a custom watermark angle with text after the number", {},
       physical + "printing/Watermarks=Confidential\nprinting/Watermarks/WMFontEscapement=Custom\n"
                  "printing/Watermarks/WMFontEscapement/WMCustomAngle=45deg\n",
       {"line 4 \"printing/Watermarks/WMFontEscapement/WMCustomAngle=45deg\": the driver does not take that value"},
       {"line 2 ", "line 3 "}},
      {"a booklet edge of no name", {}, physical + "printing/BookletPrintingChoice=TopEdge\n",
       {"line 2 \"printing/BookletPrintingChoice=TopEdge\": the driver does not take that value there"}, {}},
      {"a paper of no name", {}, physical + "printing/PaperSize=BOGUS\n",
       {"line 2 \"printing/PaperSize=BOGUS\": the driver does not take that value there"}, {}},
      {"pages per sheet of no name", {}, physical + "printing/NUpChoice=SeventeenUp\n",
       {"line 2 \"printing/NUpChoice=SeventeenUp\": the driver does not take that value there"}, {}},
      {"a watermark the list has not", {}, physical + "printing/Watermarks=NoSuchMark\n",
       {"line 2 \"printing/Watermarks=NoSuchMark\": the driver does not take that value there"}, {}},
      {"a quality of no name", {}, physical + "printing/PrintQuality=Ultra\n",
       {"line 2 \"printing/PrintQuality=Ultra\": the driver does not take that value there"}, {}},
      {"a tray the printer has not", {"--printer", "5150"}, "physical/Bundles=QX Trevan 5150\nprinting/InputBin=Tray2\n",
       {"line 2 \"printing/InputBin=Tray2\": the printer has not installed that tray"}, {"line 1 "}},
      {"a bad physical value", {}, "physical/DuplexUnit=Maybe\nprinting/Copies=2\n",
       {"line 1 \"physical/DuplexUnit=Maybe\": the driver does not take that value there"}, {"line 2 "}},
      {"a malformed line", {}, physical + "# a note\nprinting/Copies 2\n",
       {"line 3 \"printing/Copies 2\": not a feature line (path=token)"}, {"line 2 ", "line 1 "}},
      {"a value of UTF-8 text the driver does not take", {}, physical + "printing/PaperSize=L\xC3\xA9gal\n",
       {"line 2 \"printing/PaperSize=L\xC3\xA9gal\": the driver does not take that value there"}, {}},
      {"a feature the driver has not", {}, physical + "printing/NoSuchFeature=1\n",
       {"line 2 \"printing/NoSuchFeature=1\": the driver has no feature of that name"}, {}},
      {"a subtree the import does not read", {}, physical + "printng/Copies=2\n",
       {"line 2 \"printng/Copies=2\": the import reads only the features below physical/ and printing/"}, {}},
      {"a feature set twice", {}, physical + "printing/Copies=2\nprinting/Copies=3\n",
       {"line 3 \"printing/Copies=3\": line 2 sets the same feature"}, {"line 2 \""}},
      {"printing lines without physical ones", {}, "printing/Copies=3\n",
       {"line 1 \"printing/Copies=3\": not imported: the tree has no physical settings"}, {}},
      {"physical lines where the agent answers", {"--agent", agent}, physical + "printing/Copies=3\n",
       {"line 1 \"physical/DuplexUnit=Installed\": the agent's answers set the installed options"}, {"line 2 "}},
      {"every bad line of one tree", {}, physical + "printing/Copies=1000\nprinting/PaperSize=A4\n"
                                                  "printing/PaperSize/Bogus=1\nprinting/PrintQuality=Ultra\n",
       {"3 lines are not taken: line 2 \"printing/Copies=1000\"",
        "; line 4 \"printing/PaperSize/Bogus=1\": not read", "; line 5 \"printing/PrintQuality=Ultra\""},
       {"line 3 "}},
      // Lines below a feature taken that no translator reads; the grey options, below a name of no
      // translator of its own, are read by the grey setting's translator and taken.
      {"lines below taken features that nothing reads", {},
       physical + "physical/DuplexUnit/Extra=1\nprinting/PrintColorAsGray=Enable\n"
                  "printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions=BlackOnly\nprinting/Watermarks=Sample\n"
                  "printing/Watermarks/WMBogus=1\n",
       {"2 lines are not taken: line 2 \"physical/DuplexUnit/Extra=1\": not read: the driver reads no line of that "
        "path below physical/DuplexUnit",
        "; line 6 \"printing/Watermarks/WMBogus=1\": not read: the driver reads no line of that path below "
        "printing/Watermarks as the tree sets it"},
       {"line 1 ", "line 3 ", "line 4 ", "line 5 "}},
      // Lines below taken features that are read and whose values are not taken.
      {"values below taken features not taken", {},
       physical + "printing/Duplex=TRUE\nprinting/Duplex/DuplexEdge=Sideways\nprinting/Watermarks=Sample\n"
                  "printing/Watermarks/WMFont=NoSuchFont\nprinting/PrintColorAsGray=Enable\n"
                  "printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions=Sepia\n",
       {"3 lines are not taken: line 3 \"printing/Duplex/DuplexEdge=Sideways\": the driver does not take that value",
        "; line 5 \"printing/Watermarks/WMFont=NoSuchFont\": the driver does not take that value",
        "; line 7 \"printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions=Sepia\": the driver does not take that value"},
       {"line 1 ", "line 2 ", "line 4 ", "line 6 "}},
      // Lines that a translator reads only with another value of their feature.
      {"lines their feature's value leaves unread", {},
       physical + "printing/Duplex=FALSE\nprinting/Duplex/DuplexEdge=ShortEdge\nprinting/PrintColorAsGray=Disable\n"
                  "printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions=BlackOnly\n",
       {"line 3 \"printing/Duplex/DuplexEdge=ShortEdge\": not read: the driver reads no line of that path below "
        "printing/Duplex as the tree sets it",
        "; line 5 \"printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions=BlackOnly\": not read: the driver reads "
        "no line of that path below printing/PrintColorAsGray as the tree sets it"},
       {"line 2 ", "line 4 "}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = Root() + "/untaken" + std::to_string(++n);
    std::vector<std::string> args = c.printer;
    args.insert(args.end(), {"install", "--config", Tree("untaken" + std::to_string(n) + ".txt", c.lines)});
    const Ran install = RunHostOn(top + "/state", args);
    EXPECT_EQ(install.exit, 2) << install.output;
    for (const std::string& named : c.named) EXPECT_NE(install.Said().find(named), std::string::npos) << install.output;
    for (const std::string& line : c.unnamed) EXPECT_EQ(install.Said().find(line), std::string::npos) << install.output;
    EXPECT_NE(install.Said().find("; nothing is installed"), std::string::npos) << install.output;
    EXPECT_FALSE(std::filesystem::exists(top)) << install.output;
  }
}

// A tree whose every line is taken installs, and each of its printing lines is then the printer's default
// as the runs after it see it: in the DEVMODE an application gets, and in the job a plain print writes.
TEST_F(ConfigInstallTest, EveryLineOfATreeTakenIsThePrintersDefault) {
  const std::string state = Root() + "/taken";
  const Ran install = RunHostOn(state, {"install", "--config", DRVHOST_CONFIG_SAMPLE});
  ASSERT_EQ(install.exit, 0) << install.output;
  EXPECT_EQ(install.Said(), "") << install.output;
  const Ran devmode = RunHostOn(state, {"devmode"});
  ASSERT_EQ(devmode.exit, 0) << devmode.output;
  // A4 (9), landscape (2), two copies, two sides bound on the landscape page's long edge (3).
  EXPECT_NE(devmode.output.find("paper 9, orientation 2, copies 2, duplex 3\n"), std::string::npos) << devmode.output;
  const Ran print = RunHostOn(state, {"-o", Root() + "/taken.pxl"});
  ASSERT_EQ(print.exit, 0) << print.output;
  // Two pages a side: the sample's 6 pages on 3 sides, 4 with the last sheet's back.
  EXPECT_NE(print.output.find("(4 pages, "), std::string::npos) << print.output;
  const std::string job = ReadText(Root() + "/taken.pxl");
  const struct {
    const char* line;  // the tree's line
    const char* seen;  // what the job holds of it
  } lines[] = {
      {"printing/Copies=2", "@PJL SET QTY=2\r\n"},       {"printing/Duplex=LongEdge", "@PJL SET DUPLEX=ON\r\n"},
      {"printing/PaperSize=A4", "@PJL SET PAPER=A4\r\n"}, {"printing/PrintQuality=Best", "@PJL SET PRINTQUALITY=BEST\r\n"},
      {"printing/PrintColorAsGray=Enable", "@PJL SET GRAYSCALE=COMPOSITE\r\n"},
      {"printing/MediaType=LETTERHEAD", "Letterhead"},
  };
  for (const auto& line : lines) EXPECT_NE(job.find(line.seen), std::string::npos) << line.line;
  // The physical lines, as applications see the printer: its duplex unit and the second tray's bins.
  const Ran caps = RunHostOn(state, {"caps", "duplex", "bins"});
  ASSERT_EQ(caps.exit, 0) << caps.output;
  for (const char* line : {"DC_DUPLEX (7): 1\n", "DC_BINS (6): 3\n"})
    EXPECT_NE(caps.output.find(line), std::string::npos) << line << caps.output;
  // What the job does not spell out, the printer's defaults name.
  for (const char* line : {"default pages per sheet: 2\n", "default watermark: \"SAMPLE\"\n", "default output bin: 1\n"})
    EXPECT_NE(install.output.find(line), std::string::npos) << line << install.output;
}

// Two sides that a tree's defaults ask for on a paper type the Finishing page refuses them for are
// refused by the sheet's rule, as `--duplex long` on the command line is, on either edge and orientation:
// the tree names the lines that set them.
TEST_F(ConfigInstallTest, TwoSidesOnAPaperThatCannotTakeThemRefuseTheTree) {
  const struct {
    const char* sides;
    const char* orientation;
  } cases[] = {{"LongEdge", "Portrait"}, {"ShortEdge", "Landscape"}, {"ShortEdge", "Portrait"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sides) + " " + c.orientation);
    const std::string top = Root() + "/sides";
    const Ran install = RunHostOn(top + "/state", {"install", "--config",
                                                   Tree("sides.txt", "physical/DuplexUnit=Installed\n"
                                                                     "printing/MediaType=OTHER_TRANSPARENCY_FILMS\n"
                                                                     "printing/Orientation=" + std::string(c.orientation) +
                                                                     "\nprinting/Duplex=" + c.sides +
                                                                     "\nprinting/Copies=2\n")});
    EXPECT_EQ(install.exit, 2) << install.output;
    EXPECT_NE(install.Said().find("two-sided printing is refused: the Finishing page greys \"Print on Both Sides\""),
              std::string::npos)
        << install.output;
    for (const std::string& line : {std::string("printing/MediaType=OTHER_TRANSPARENCY_FILMS"),
                                   std::string("printing/Duplex=") + c.sides})
      EXPECT_NE(install.Said().find(line), std::string::npos) << install.output;
    EXPECT_EQ(install.Said().find("printing/Copies"), std::string::npos) << install.output;
    EXPECT_FALSE(std::filesystem::exists(top)) << install.output;
  }
}

// An install that does not install the printer leaves no folder that was not there: a new state folder
// (and the folders above it that it made) is gone, and a folder that was there holds what it held.
TEST_F(ConfigInstallTest, ARefusedInstallLeavesNoFolderItMade) {
  const std::string big = Root() + "/big.txt";
  {
    std::ofstream out(big, std::ios::binary);
    const std::string line = "printing/Copies=2\n";
    for (size_t written = 0; written <= 17u << 20; written += line.size()) out << line;
  }
  std::filesystem::create_directory(Root() + "/folder");
  const std::string badAgent = Tree("agent.txt", "MODEL_NAME = text\nnot a line\n");
  const std::string refusedTree = Tree("refused.txt", "physical/DuplexUnit=Installed\nprinting/InputBin=Tray2\n"
                                                      "printing/MediaType=GLOSS\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exit;
  } cases[] = {
      {"a tree of more than 16 MB", {"--config", big}, 1},
      {"a tree that is not there", {"--config", Root() + "/missing.txt"}, 1},
      {"a tree that is a folder", {"--config", Root() + "/folder"}, 1},
      {"an agent file that does not read", {"--agent", badAgent}, 1},
      {"an agent file that is not there", {"--agent", Root() + "/missing-agent.txt"}, 1},
      {"job defaults that do not print", {"--config", refusedTree}, 2},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A state folder two levels below a folder that is not there.
    const std::string top = Root() + "/new" + std::to_string(++n);
    std::vector<std::string> args = {"install"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran made = RunHostOn(top + "/below/state", args);
    EXPECT_EQ(made.exit, c.exit) << made.output;
    EXPECT_FALSE(std::filesystem::exists(top)) << made.output;
    // A folder that was there, with a file of the user's: kept with that file alone.
    const std::string kept = Root() + "/kept" + std::to_string(n);
    std::filesystem::create_directory(kept);
    std::ofstream(kept + "/notes.txt") << "mine\n";
    const Ran there = RunHostOn(kept, args);
    EXPECT_EQ(there.exit, c.exit) << there.output;
    std::vector<std::string> held;
    for (const auto& entry : std::filesystem::directory_iterator(kept)) held.push_back(entry.path().filename().string());
    EXPECT_EQ(held, std::vector<std::string>{"notes.txt"}) << there.output;
    // A folder that holds folders of the names the platform gives its own (no registry, so no state): kept
    // with what they hold.
    const std::string named = Root() + "/named" + std::to_string(n);
    std::filesystem::create_directories(named + "/temp");
    std::filesystem::create_directories(named + "/drives/c");
    std::ofstream(named + "/temp/mine.txt") << "mine\n";
    const Ran over = RunHostOn(named, args);
    EXPECT_EQ(over.exit, c.exit) << over.output;
    EXPECT_EQ(TreeOf(named), (std::vector<std::string>{"drives", "drives/c", "temp", "temp/mine.txt"})) << over.output;
  }
  // A printer there already: the folder and its printer stay.
  const std::string installed = Root() + "/installed";
  ASSERT_EQ(RunHostOn(installed, {"install"}).exit, 0);
  const Ran again = RunHostOn(installed, {"install", "--config", refusedTree});
  EXPECT_EQ(again.exit, 1) << again.output;
  EXPECT_EQ(RunHostOn(installed, {"devmode"}).exit, 0);
}


// A run of the host under the tracer, stopped at its first opening of a path (`-P path`): the id of the
// stopped process once the tracer's log says it stopped, 0 while it has not.
pid_t TracedStop(const std::string& log) {
  const std::string traced = ReadText(log);
  return traced.find("--- stopped by SIGSTOP ---") != std::string::npos ? std::stoi(traced) : 0;
}

// The tracer's options that stop the host at its first opening of the path, or its first look at it.
std::vector<std::string> StopAtOpening(const std::string& path) {
  return {"-P", path, "-e", "trace=openat", "-e", "inject=openat:signal=STOP:when=1"};
}
std::vector<std::string> StopAtLook(const std::string& path) {
  return {"-P", path, "-e", "trace=newfstatat", "-e", "inject=newfstatat:signal=STOP:when=1"};
}

// Whether a process waits for the lock of the file (the kernel's list of locks names the waiters).
bool AWaiterOn(const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  for (const std::string& line : SplitLines(ReadText("/proc/locks")))
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}


// Waits for the run to stop under the tracer (its log in `log`); the stopped process, or 0.
pid_t WaitForStop(HostProcess& run, const std::string& log) {
  pid_t stopped = 0;
  for (int waited = 0; waited < kHostStopSeconds * 100 && stopped == 0 && run.Running(); ++waited) {
    stopped = TracedStop(log);
    if (stopped == 0) ::usleep(10 * 1000);
  }
  return stopped;
}

// A process the tracer stopped, sent on when the scope ends unless it was sent on before: a failed
// assertion leaves no run stopped (its HostProcess would wait for it for good). Declared after the
// HostProcess of the run, so that it goes first.
class StoppedRun {
 public:
  explicit StoppedRun(pid_t pid) : pid_(pid) {}
  ~StoppedRun() { GoOn(); }
  StoppedRun(const StoppedRun&) = delete;
  StoppedRun& operator=(const StoppedRun&) = delete;
  void GoOn() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

// An install refused for its --config (a folder) on a new state folder, and a second install on that folder
// started while the first has made the folder and opened the platform's state in it (the first is stopped
// there by the tracer, not by timing). The second reaches its set-up (where the tracer stops it, at the
// spooler's set-up lock) or waits for the first; then the first goes on, is refused, and leaves the
// second's installation whole: the second installs the printer, which later runs use. Before, the first
// removed the platform's folders the second had made, and the second failed "the spooler did not add the
// printer (error 1011)", leaving no state.
TEST_F(ConfigInstallTest, ARefusedInstallLeavesAnotherInstallOnItsNewFolderWhole) {
  if (!HostTracing()) GTEST_SKIP() << "strace cannot trace the host on this system";
  const std::string state = Root() + "/new/state";
  const std::string folder = Root() + "/a-folder";
  std::filesystem::create_directory(folder);
  const std::string refusedLog = Root() + "/refused.log";
  HostProcess refused(HostProcess::Command{TracedHostCommand(state, StopAtLook(folder), {"install", "--config", folder},
                                                             refusedLog)},
                      Root() + "/refused.err");
  StoppedRun refusedStop(WaitForStop(refused, refusedLog));
  ASSERT_GT(TracedStop(refusedLog), 0) << "the refused install did not stop at its look at the tree: "
                                    << refused.Errors();
  const std::string installLog = Root() + "/install.log";
  HostProcess install(HostProcess::Command{TracedHostCommand(state, StopAtOpening(state + "/spooler/setup.lock"),
                                                             {"install"}, installLog)},
                      Root() + "/install.err");
  const std::string lock = state + "/" + RunState::kInstallLockFile;
  bool waits = false;
  pid_t installStop = 0;
  for (int waited = 0; waited < kHostStopSeconds * 100 && !waits && installStop == 0 && install.Running(); ++waited) {
    installStop = TracedStop(installLog);
    waits = AWaiterOn(lock);
    if (!waits && installStop == 0) ::usleep(10 * 1000);
  }
  // (No assertion may end the test before the refused install goes on: the second may wait for it.)
  EXPECT_TRUE(waits || installStop != 0) << "the second install neither waited nor reached its set-up: "
                                         << install.Errors();
  refusedStop.GoOn();
  EXPECT_EQ(refused.Wait(), 1) << refused.Errors();
  EXPECT_NE(refused.Errors().find("cannot use the configuration tree " + folder + ": it is a folder"), std::string::npos)
      << refused.Errors();
  // The second install goes on (it reaches its set-up now, if it waited).
  StoppedRun(installStop != 0 ? installStop : WaitForStop(install, installLog)).GoOn();
  EXPECT_EQ(install.Wait(), 0) << install.Errors();
  const Ran devmode = RunHostOn(state, {"devmode"});
  EXPECT_EQ(devmode.exit, 0) << devmode.output;
  EXPECT_EQ(devmode.output.find("is not installed"), std::string::npos) << devmode.output;
}

// An install refused for its --config (a folder) on a new state folder, stopped by the tracer once it has
// made the folder and opened the platform's state in it, while another run puts its own in the folder: a
// file of its own, or a printer installed there (an installed state copied in). The refused install then
// removes only what it made: the other run's file stays, with the folder (and the folders above it) that
// holds it, and the printer stays installed.
TEST_F(ConfigInstallTest, ARefusedInstallRemovesOnlyWhatItMadeInItsNewFolder) {
  if (!HostTracing()) GTEST_SKIP() << "strace cannot trace the host on this system";
  const std::string folder = Root() + "/a-folder";
  std::filesystem::create_directory(folder);
  const std::string installed = Root() + "/installed";
  const Ran install = RunHostOn(installed, {"install"});
  ASSERT_EQ(install.exit, 0) << install.output;
  const auto copyInstalled = [&](const std::string& state) {
    // Every file but the install lock file, which the refused run holds locked (the registry's lock file
    // is copied with its count of changes, so that the refused run reads the hives again).
    for (const auto& entry : std::filesystem::recursive_directory_iterator(installed)) {
      const std::filesystem::path to = state / std::filesystem::relative(entry.path(), installed);
      if (entry.is_directory()) {
        std::filesystem::create_directories(to);
      } else if (entry.path().filename() != RunState::kInstallLockFile) {
        std::filesystem::copy_file(entry.path(), to, std::filesystem::copy_options::overwrite_existing);
      }
    }
  };
  const struct {
    const char* name;
    bool printer;  // a printer is installed meanwhile, else a file of another run's is put there
  } cases[] = {{"a file of another run", false}, {"a printer installed meanwhile", true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = Root() + "/new" + std::to_string(++n);
    const std::string state = top + "/below/state";
    const std::string log = Root() + "/refused" + std::to_string(n) + ".log";
    HostProcess refused(HostProcess::Command{TracedHostCommand(state, StopAtLook(folder),
                                                               {"install", "--config", folder}, log)},
                        Root() + "/refused.err");
    StoppedRun stopped(WaitForStop(refused, log));
    ASSERT_GT(TracedStop(log), 0) << "the refused install did not stop at its look at the tree: " << refused.Errors();
    ASSERT_TRUE(std::filesystem::is_directory(state + "/registry"));
    if (c.printer) {
      copyInstalled(state);
    } else {
      std::ofstream(state + "/notes.txt") << "another run's\n";
    }
    stopped.GoOn();
    EXPECT_EQ(refused.Wait(), 1) << refused.Errors();
    if (c.printer) {
      const Ran devmode = RunHostOn(state, {"devmode"});
      EXPECT_EQ(devmode.exit, 0) << devmode.output;
      EXPECT_EQ(devmode.output.find("is not installed"), std::string::npos) << devmode.output;
    } else {
      EXPECT_EQ(TreeOf(top), (std::vector<std::string>{"below", "below/state", "below/state/notes.txt"}));
    }
  }
}

// A Quick Set's Save started on a folder while an install is on its way there (stopped by the tracer at its
// spooler set-up, its install lock held): the run waits for the install, says so, and saves on the printer
// installed, where later runs find the Quick Set. Before, it found no printer yet, saved on a printer of its
// own and exited 0, the Quick Set lost with it.
TEST_F(ConfigInstallTest, ARunOnAFolderBeingInstalledWaitsForTheInstall) {
  if (!HostTracing()) GTEST_SKIP() << "strace cannot trace the host on this system";
  const std::string state = Root() + "/installing";
  const std::string log = Root() + "/installing.log";
  HostProcess install(HostProcess::Command{TracedHostCommand(state, StopAtOpening(state + "/spooler/setup.lock"),
                                                             {"install"}, log)},
                      Root() + "/installing.err");
  // Declared before the stop, so that the install goes on before the scope waits for this run.
  std::optional<HostProcess> save;
  StoppedRun stopped(WaitForStop(install, log));
  ASSERT_GT(TracedStop(log), 0) << "the install did not stop at its set-up: " << install.Errors();
  save.emplace(std::vector<std::string>{"--state", state, "properties", "--set", "Basics/Print Task Quick Sets=Zulu",
                                        "--click", "Basics/Save"},
               Root() + "/save.err");
  const std::string lock = state + "/" + RunState::kInstallLockFile;
  bool waits = false;
  for (int waited = 0; waited < kHostStopSeconds * 100 && !waits && save->Running(); ++waited) {
    waits = AWaiterOn(lock);
    if (!waits) ::usleep(10 * 1000);
  }
  EXPECT_TRUE(waits) << "the run did not wait for the install: " << save->Errors();
  stopped.GoOn();
  EXPECT_EQ(install.Wait(), 0) << install.Errors();
  EXPECT_EQ(save->Wait(), 0) << save->Errors();
  EXPECT_NE(save->Errors().find("drvhost: an install is running on " + state + "; waiting for it to end\n"),
            std::string::npos)
      << save->Errors();
  const Ran listing = RunHostOn(state, {"properties", "--cancel"});
  EXPECT_EQ(listing.exit, 0) << listing.output;
  EXPECT_NE(listing.output.find("\"Zulu\""), std::string::npos) << listing.output;
}

// Whether the process holds the lock of the file (the kernel's list of locks names the holder).
bool HoldsLock(pid_t pid, const std::string& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  const std::string holder = " " + std::to_string(pid) + " ";
  for (const std::string& line : SplitLines(ReadText("/proc/locks"))) {
    if (line.find("->") == std::string::npos && line.find("FLOCK") != std::string::npos &&
        line.find(holder) != std::string::npos && line.find(inode) != std::string::npos)
      return true;
  }
  return false;
}

// An install whose folder's lock file goes between its first opening of it (the file is there) and the
// next (as an install that installed nothing removes the lock file it made when it lets go; here the test
// removes it, while the tracer holds the install after that first opening) still takes the folder's lock:
// it holds the lock of the folder's install.lock when it sets the printer up, and installs. Before, it
// went on without any lock.
TEST_F(ConfigInstallTest, AnInstallWhoseLockFileGoesBetweenItsOpeningsStillTakesTheLock) {
  if (!HostTracing()) GTEST_SKIP() << "strace cannot trace the host on this system";
  const std::string state = Root() + "/state";
  std::filesystem::create_directories(state);
  const std::string lock = state + "/" + RunState::kInstallLockFile;
  std::ofstream(lock).close();
  const std::string setupLock = state + "/spooler/setup.lock";
  const std::string log = Root() + "/install.log";
  // The install stops at every opening of the two lock files and goes on when the test sends it on.
  HostProcess install(HostProcess::Command{TracedHostCommand(
                          state, {"-P", lock, "-P", setupLock, "-e", "trace=openat", "-e", "inject=openat:signal=STOP:when=1+"},
                          {"install"}, log)},
                      Root() + "/install.err");
  bool removed = false;
  int setUps = 0, lockedSetUps = 0;
  size_t stopsSeen = 0;
  for (int waited = 0; waited < kHostStopSeconds * 200 && install.Running(); ++waited) {
    const std::vector<std::string> lines = SplitLines(ReadText(log));
    std::vector<size_t> stops;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find("--- stopped by SIGSTOP ---") != std::string::npos) stops.push_back(i);
    if (stops.size() == stopsSeen) {
      ::usleep(5 * 1000);
      continue;
    }
    stopsSeen = stops.size();
    const size_t at = stops.back();
    const pid_t pid = std::stoi(lines[at]);
    std::string opened;
    for (size_t i = at; i-- > 0 && opened.empty();)
      if (lines[i].find("openat(") != std::string::npos) opened = lines[i];
    if (!removed) {
      EXPECT_NE(opened.find(lock), std::string::npos) << "the first stop is at the install lock: " << opened;
      std::filesystem::remove(lock);
      removed = true;
    } else if (opened.find(setupLock) != std::string::npos) {
      ++setUps;
      lockedSetUps += HoldsLock(pid, lock) ? 1 : 0;
    }
    ::kill(pid, SIGCONT);
  }
  EXPECT_EQ(install.Wait(), 0) << install.Errors();
  EXPECT_TRUE(removed);
  EXPECT_GT(setUps, 0) << "the install never opened the spooler's set-up lock";
  EXPECT_EQ(lockedSetUps, setUps) << "the install set the printer up without the folder's lock";
}

// An install refused for its --config on a folder where an earlier install left its lock file (the
// printer removed since, so that the refused install takes out what it made) leaves that lock file: the
// same file, which other runs on the folder may hold or wait for.
TEST_F(ConfigInstallTest, ARefusedInstallLeavesTheLockFileAnEarlierInstallMade) {
  const std::string state = Root() + "/state";
  ASSERT_EQ(RunHostOn(state, {"install"}).exit, 0);
  ASSERT_EQ(RunHostOn(state, {"remove"}).exit, 0);
  const std::string lock = state + "/" + RunState::kInstallLockFile;
  struct stat before {};
  ASSERT_EQ(::stat(lock.c_str(), &before), 0) << "the install left no lock file";
  const std::string folder = Root() + "/a-folder";
  std::filesystem::create_directory(folder);
  const Ran refused = RunHostOn(state, {"install", "--config", folder});
  EXPECT_EQ(refused.exit, 1) << refused.output;
  struct stat after {};
  ASSERT_EQ(::stat(lock.c_str(), &after), 0) << "the refused install removed the lock file: " << refused.output;
  EXPECT_EQ(after.st_ino, before.st_ino);
}

}  // namespace
}  // namespace drvhost
