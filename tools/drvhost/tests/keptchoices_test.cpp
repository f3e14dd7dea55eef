// What the user chose on the Paper page survives every path through the host, run as a person runs it: a
// Quick Set applied on a later sheet, the units its sizes are shown in, the envelope feeder, the photo
// printing modes in any order of clicks, and the types of the page groups. Each DEVMODE the sheet writes
// is printed and a sheet is opened on it again; the job and the reopened sheet show what was chosen.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hoststate.h"
#include "jobsheets.h"
#include "sheetlisting.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

// The BeginPage of each sheet side of the job.
std::vector<std::string> SheetBegins(const std::string& job) {
  std::vector<std::string> begins;
  for (const Sheet& side : Sheets(Tokens(std::vector<uint8_t>(job.begin(), job.end())))) begins.push_back(side.begin);
  return begins;
}

// The listing's line of the control with that id on the Paper page ("" without one).
std::string PaperLine(const std::string& listing, int id) { return PageControlLine(listing, "Paper", id); }

// Controls of the Paper page.
constexpr int kSizeButton = 2014;
constexpr int kPhotoFirst = 2302;
constexpr int kPhotoSecond = 2303;

// The four quality buttons, best first, with the name of their quality in the job's header.
struct QualityButton {
  int id;
  const char* label;
  const char* pjl;
};
constexpr QualityButton kQualityButtons[] = {
    {3031, "Best", "BEST"}, {3046, "Normal", "NORMAL"}, {3048, "Fast Normal", "FASTNORMAL"}, {3032, "Fast", "DRAFT"}};

bool Checked(const std::string& line) { return line.find(" value 1 ") != std::string::npos; }

class KeptChoicesTest : public drvtest::PlatformFixture {
 protected:
  std::string State() const { return Root() + "/state"; }
  // Installs the printer, with the configuration lines when given.
  void Install(const std::string& config = "") { InstallPrinter(State(), config); }
  std::string Dm(const std::string& name) const { return Root() + "/" + name + ".dm"; }
  // The document sheet (opened on the DEVMODE when one is named) after the steps, closed with OK and its
  // DEVMODE written to `out`: its listing.
  std::string Sheet(const std::vector<std::string>& steps, const std::string& out, const std::string& on = "") {
    return DocumentSheet(State(), steps, out, on);
  }
  // The sample job's first pages printed with the DEVMODE.
  std::string Print(const std::string& devmode, int pages = 1) {
    return PrintWith({"--devmode", devmode, "--pages", std::to_string(pages)});
  }
  std::string PrintWith(std::vector<std::string> args) {
    return PrintSample(State(), std::move(args), Root() + "/job.pxl");
  }
};

// Fixtures of their own, so that the cases run side by side.
class QuickSetUnitsTest : public KeptChoicesTest {};
class EnvelopeFeederTest : public KeptChoicesTest {};
class PhotoClickOrderTest : public KeptChoicesTest {};
class PageGroupTypeTest : public KeptChoicesTest {};
class QuickSetGroupTypeTest : public KeptChoicesTest {};

// ---- a Quick Set keeps its quality ----------------------------------------------------------------------

// Every paper type of the list (each of them brings a quality of its own when chosen), saved in a Quick
// Set at each quality it allows, and the set applied on a fresh sheet of a later run.
class QuickSetQualityTest : public KeptChoicesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(QuickSetQualityTest, AppliedOnAFreshSheetTheSetPrintsAndShowsTheQualityItWasSavedWith) {
  const std::string type = GetParam();
  Install();
  // Best first: every type takes it, and the sheet that saves it tells which other qualities the type
  // allows (the buttons it leaves enabled).
  std::vector<QualityButton> allowed = {kQualityButtons[0]};
  for (size_t i = 0; i < allowed.size(); ++i) {
    const QualityButton quality = allowed[i];  // a copy: the list grows below
    SCOPED_TRACE(type + " at " + quality.label);
    const std::string set = "Set " + std::to_string(i + 1);
    // Saved with the Finishing page's two pages per sheet as well, which the set also carries.
    const std::string saving =
        Sheet({"--set", "Paper/Type is=" + type, "--click", std::string("Paper/") + quality.label, "--set",
               "Finishing/Pages per Sheet=2", "--set", "Paper/Print Task Quick Sets=" + set, "--click", "Paper/Save"},
              Dm("saved"));
    ASSERT_NE(PaperLine(saving, kTypeCombo).find("value \"" + type + "\""), std::string::npos)
        << PaperLine(saving, kTypeCombo);
    if (i == 0) {
      for (const QualityButton& other : kQualityButtons) {
        if (other.id != quality.id && PaperLine(saving, other.id).ends_with(" enabled")) allowed.push_back(other);
      }
      ASSERT_GE(allowed.size(), 2u) << "every type takes Best and Normal";
    }
    const std::string saved = Print(Dm("saved"));
    ASSERT_EQ(Pjl(saved, "PRINTQUALITY"), quality.pjl) << "the sheet that saved the set prints its quality";

    const std::string applied = Sheet({"--set", "Paper/Print Task Quick Sets=" + set}, Dm("applied"));
    EXPECT_TRUE(Checked(PaperLine(applied, quality.id))) << PaperLine(applied, quality.id);
    const std::string job = Print(Dm("applied"));
    EXPECT_EQ(Pjl(job, "PRINTQUALITY"), quality.pjl);
    EXPECT_EQ(Pjl(job, "RESOLUTION"), Pjl(saved, "RESOLUTION"));
    EXPECT_TRUE(Comparable(job) == Comparable(saved)) << "the set prints the job of the sheet that saved it";

    // A sheet opened on the applied set's DEVMODE shows the type and the quality that print.
    const std::string reopened = Sheet({}, Dm("reopened"), Dm("applied"));
    EXPECT_NE(PaperLine(reopened, kTypeCombo).find("value \"" + type + "\""), std::string::npos)
        << PaperLine(reopened, kTypeCombo);
    EXPECT_TRUE(Checked(PaperLine(reopened, quality.id))) << PaperLine(reopened, quality.id);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPaperType, QuickSetQualityTest,
    ::testing::Values("Plain Paper", "Trevan Coated Paper", "Trevan Heavy Coated Paper",
                      "Trevan Inkjet Transparency Film", "Trevan Matte Photo Paper", "Trevan Semi-Gloss Photo Paper",
                      "Trevan Glossy Photo Paper", "Trevan Premium Glossy Photo Paper",
                      "Trevan Ultra Glossy Photo Paper", "Trevan Studio Glossy Photo Paper",
                      "Trevan Glossy Brochure Paper", "Trevan Matte Brochure Paper", "Letterhead",
                      "Thick Plain Paper", "Trevan Matte Coated Paper", "Trevan Photo-Quality Coated Paper",
                      "Thick Photo Paper", "Trevan Matte Labels", "Trevan Glossy Labels", "Other transparency film",
                      "Other inkjet paper", "Other photo paper", "Other brochure paper"),
    [](const ::testing::TestParamInfo<const char*>& info) {
      std::string name;
      for (const char* c = info.param; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    });

// ---- sizes in the locale's units ------------------------------------------------------------------------

// A Quick Set shows its sizes in the user's locale's units (inches for the US English of the platform)
// unless the user chose the other unit before saving it. Each set is applied on a sheet that stands on
// another set, so that applying it changes the sheet.
TEST_F(QuickSetUnitsTest, AQuickSetShowsItsSizesInTheLocalesUnitsUnlessTheUserChoseOthers) {
  Install();
  Sheet({"--set", "Paper/Size is=Executive", "--set", "Paper/Print Task Quick Sets=Start", "--click", "Paper/Save"},
        Dm("start"));
  const struct {
    const char* name;
    std::vector<std::string> saving;  // empty: the default set
    const char* set;
    const char* shown;  // the size button's text
    const char* paper;  // the host's paper option of the same size
  } cases[] = {
      {"the default set", {}, " Default Print Settings", "8.5 x 11 inches", "letter"},
      {"a set saved on A5", {"--set", "Paper/Size is=A5"}, "Booklets", "5.83 x 8.27 inches", "a5"},
      {"a set saved after the user chose millimetres",
       {"--set", "Paper/Size is=Legal", "--click", "Paper/8.5 x 14 inches"},
       "Legal in mm",
       "216 x 356 mm.",
       "legal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.saving.empty()) {
      std::vector<std::string> steps = c.saving;
      steps.insert(steps.end(), {"--set", std::string("Paper/Print Task Quick Sets=") + c.set, "--click", "Paper/Save"});
      Sheet(steps, Dm("saved"));
    }
    const std::string applied =
        Sheet({"--set", "Paper/Print Task Quick Sets=Start", "--set", std::string("Paper/Print Task Quick Sets=") + c.set},
              Dm("applied"));
    EXPECT_TRUE(PaperLine(applied, kSizeButton).starts_with(std::string("    \"") + c.shown + "\""))
        << PaperLine(applied, kSizeButton);
    // The set's paper prints: the page's size is that of a job printed on the same paper.
    const std::vector<std::string> printed = SheetBegins(Print(Dm("applied")));
    const std::vector<std::string> expected = SheetBegins(PrintWith({"--paper", c.paper, "--pages", "1"}));
    ASSERT_FALSE(printed.empty());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Attribute(printed[0], "MediaSize"), Attribute(expected[0], "MediaSize")) << printed[0];
    // A sheet opened on the DEVMODE shows the same size in the same unit.
    const std::string reopened = Sheet({}, Dm("reopened"), Dm("applied"));
    EXPECT_EQ(PaperLine(reopened, kSizeButton), PaperLine(applied, kSizeButton));
  }
}

// ---- the envelope feeder -----------------------------------------------------------------------------

// The installed envelope feeder takes the sizes the printer has, chosen before or after the size; the
// DEVMODE prints from the feeder and a sheet opened on it stays there without a word. The second tray
// still refuses an envelope.
TEST_F(EnvelopeFeederTest, TheInstalledEnvelopeFeederTakesTheSizesOfThePrinterAndKeepsThem) {
  Install("physical/EnvFeeder=Installed\n");
  const std::string box = "message box \"Incompatible Options\"";
  const std::string offered = Sheet({}, Dm("offered"));
  ASSERT_NE(PaperLine(offered, kSourceCombo).find("\"Envelope Feeder\"]"), std::string::npos)
      << PaperLine(offered, kSourceCombo);
  const std::vector<std::string> feederJob = SheetBegins(PrintWith({"--source", "envelope", "--pages", "1"}));
  const std::vector<std::string> tray1Job = SheetBegins(PrintWith({"--source", "tray1", "--pages", "1"}));
  ASSERT_FALSE(feederJob.empty());
  ASSERT_FALSE(tray1Job.empty());
  const std::string feeder = Attribute(feederJob[0], "MediaSource");
  ASSERT_FALSE(feeder.empty()) << feederJob[0];
  ASSERT_NE(feeder, Attribute(tray1Job[0], "MediaSource"));

  const struct {
    const char* size;
    bool sourceFirst;
  } cases[] = {{"Envelope DL", false}, {"Envelope C5", true}, {"Envelope Monarch", false}, {"A4", true},
               {"Legal", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.size) + (c.sourceFirst ? ", the feeder chosen first" : ", the size chosen first"));
    std::vector<std::string> steps = {"--set", std::string("Paper/Size is=") + c.size};
    const std::vector<std::string> source = {"--set", "Paper/Source is=Envelope Feeder"};
    steps.insert(c.sourceFirst ? steps.begin() : steps.end(), source.begin(), source.end());
    const std::string listing = Sheet(steps, Dm("feeder"));
    EXPECT_EQ(listing.find(box), std::string::npos) << listing.substr(listing.find(box) == std::string::npos ? 0 : listing.find(box));
    EXPECT_NE(PaperLine(listing, kSourceCombo).find("value \"Envelope Feeder\""), std::string::npos)
        << PaperLine(listing, kSourceCombo);
    EXPECT_NE(PaperLine(listing, 2015).find(std::string("value \"") + c.size + "\""), std::string::npos);
    const std::vector<std::string> printed = SheetBegins(Print(Dm("feeder")));
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(Attribute(printed[0], "MediaSource"), feeder) << printed[0];
    const std::string reopened = Sheet({}, Dm("reopened"), Dm("feeder"));
    EXPECT_EQ(reopened.find(box), std::string::npos);
    EXPECT_NE(PaperLine(reopened, kSourceCombo).find("value \"Envelope Feeder\""), std::string::npos)
        << PaperLine(reopened, kSourceCombo);
  }

  // A DEVMODE of an application that asks for the feeder opens on it.
  const Ran application = RunHost(
      {"--state", State(), "devmode", "--source", "envelope", "--paper", "executive", "--out", Dm("application")});
  ASSERT_EQ(application.exit, 0);
  const std::string opened = Sheet({}, Dm("opened"), Dm("application"));
  EXPECT_EQ(opened.find(box), std::string::npos);
  EXPECT_NE(PaperLine(opened, kSourceCombo).find("value \"Envelope Feeder\""), std::string::npos)
      << PaperLine(opened, kSourceCombo);

  // The second tray takes no envelope.
  const std::string tray2 = Sheet({"--set", "Paper/Size is=Envelope DL", "--set", "Paper/Source is=Tray 2"}, Dm("tray2"));
  EXPECT_NE(tray2.find(box + ": \"The selected tray cannot be used with the current paper size.\""), std::string::npos)
      << tray2;
}

// ---- the photo printing modes --------------------------------------------------------------------------

// On a glossy photo paper, the sheets that end in the same state print one job, whatever the order of
// the clicks that led there; the reopened sheet shows that state.
TEST_F(PhotoClickOrderTest, OneSheetStateGivesOneJobWhateverTheOrderOfThePhotoAndQualityClicks) {
  Install();
  const std::string type = "Trevan Studio Glossy Photo Paper";
  const std::string best = "Paper/Best", normal = "Paper/Normal", lumidot = "Paper/Lumidot",
                    optimized = "Paper/4800x1200-optimized dpi";
  const struct {
    const char* state;
    int checked;        // the quality button checked
    int photoChecked;   // the photo button checked (0: none, both greyed)
    const char* resolution;
    std::vector<std::vector<std::string>> orders;
  } states[] = {
      {"Best, 4800x1200-optimized dpi", 3031, kPhotoSecond, "1200",
       {{optimized}, {optimized, best}, {normal, best, optimized}, {optimized, lumidot, optimized}}},
      {"Best, Lumidot", 3031, kPhotoFirst, "600", {{}, {optimized, lumidot}, {normal, best}}},
      {"Normal", 3046, 0, "600", {{normal}, {optimized, normal}, {optimized, best, normal}}},
  };
  std::set<std::string> jobs;
  for (const auto& state : states) {
    SCOPED_TRACE(state.state);
    std::string first;
    for (const std::vector<std::string>& clicks : state.orders) {
      std::vector<std::string> steps = {"--set", "Paper/Type is=" + type};
      std::string order;
      for (const std::string& click : clicks) {
        steps.insert(steps.end(), {"--click", click});
        order += " " + click.substr(6) + ";";
      }
      SCOPED_TRACE("clicks:" + order);
      const std::string listing = Sheet(steps, Dm("photo"));
      EXPECT_TRUE(Checked(PaperLine(listing, state.checked))) << PaperLine(listing, state.checked);
      for (const int photo : {kPhotoFirst, kPhotoSecond}) {
        EXPECT_EQ(Checked(PaperLine(listing, photo)), photo == state.photoChecked) << PaperLine(listing, photo);
      }
      const std::string job = Comparable(Print(Dm("photo")));
      EXPECT_EQ(Pjl(job, "RESOLUTION"), state.resolution);
      if (first.empty()) {
        first = job;
        jobs.insert(job);
        const std::string reopened = Sheet({}, Dm("reopened"), Dm("photo"));
        EXPECT_TRUE(Checked(PaperLine(reopened, state.checked))) << PaperLine(reopened, state.checked);
        for (const int photo : {kPhotoFirst, kPhotoSecond}) {
          EXPECT_EQ(Checked(PaperLine(reopened, photo)), photo == state.photoChecked) << PaperLine(reopened, photo);
        }
        EXPECT_TRUE(Comparable(Print(Dm("reopened"))) == job) << "the reopened sheet prints the same";
      } else {
        EXPECT_TRUE(job == first) << "the same state prints the same job";
      }
    }
  }
  EXPECT_EQ(jobs.size(), std::size(states)) << "each state prints a job of its own";
}

// ---- the types of the page groups ------------------------------------------------------------------------

using GroupTypes = std::vector<std::pair<std::string, std::string>>;
const GroupTypes kFullCovers = {
    {"First Page", "Trevan Heavy Coated Paper"}, {"Other Pages", "Trevan Matte Brochure Paper"},
    {"Last Page", "Trevan Glossy Labels"},      {"Back Cover", "Thick Plain Paper"},
    {"Front Cover", "Letterhead"},
};

// The Paper page's steps that choose different paper and each group's type (a cover added).
std::vector<std::string> GroupTypeSteps(const GroupTypes& groups) {
  std::vector<std::string> steps = {"--set", "Paper/Use Different Paper/Covers=1"};
  for (const auto& [group, type] : groups) {
    steps.insert(steps.end(), {"--set", "Paper/11553=" + group});
    if (group.ends_with("Cover")) steps.insert(steps.end(), {"--set", "Paper/Add Blank or Preprinted Cover=1"});
    steps.insert(steps.end(), {"--set", "Paper/Type is=" + type});
  }
  return steps;
}

// With different paper, each page group's type as chosen: the job prints it, and a sheet opened on the
// DEVMODE shows it for its group (and, closed with OK, prints the same job).
TEST_F(PageGroupTypeTest, ASheetOpenedOnTheDevmodeShowsEachPageGroupsTypeThatPrints) {
  Install();
  const GroupTypes& groups = kFullCovers;
  const std::vector<std::string> steps = GroupTypeSteps(groups);
  const std::string chosen = Sheet(steps, Dm("groups"));
  EXPECT_EQ(chosen.find("message box"), std::string::npos) << chosen;
  const std::string job = Comparable(Print(Dm("groups"), 4));
  // Every group's type reaches the job: the sheets carry as many media types as there are groups.
  std::set<std::string> media;
  for (const std::string& begin : SheetBegins(job)) {
    if (const std::string type = Attribute(begin, "MediaType"); !type.empty()) media.insert(type);
  }
  std::string names;
  for (const std::string& m : media) names += " [" + m + "]";
  EXPECT_EQ(media.size(), groups.size()) << names;

  for (const auto& [group, type] : groups) {
    SCOPED_TRACE(group);
    const std::string reopened = Sheet({"--set", "Paper/11553=" + group}, Dm("reopened"), Dm("groups"));
    EXPECT_NE(PaperLine(reopened, kTypeCombo).find("value \"" + type + "\""), std::string::npos)
        << PaperLine(reopened, kTypeCombo);
    if (group == groups.front().first) {
      EXPECT_TRUE(Comparable(Print(Dm("reopened"), 4)) == job) << "the reopened sheet prints the same";
    }
  }
}

// ---- a Quick Set keeps the page groups' types ------------------------------------------------------------

// Different paper with a type of the last page's own (alone, and in a set with covers), saved in a Quick
// Set and applied on the sheet of a later run: the set prints the job of the sheet that saved it, the last
// page on its own type, and a sheet opened on its DEVMODE shows each group's type.
TEST_F(QuickSetGroupTypeTest, AppliedOnALaterSheetTheSetPrintsEachGroupsType) {
  Install();
  const struct {
    const char* set;
    GroupTypes groups;
  } cases[] = {
      {"Last coated", {{"Last Page", "Trevan Coated Paper"}}},
      {"Full covers", kFullCovers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    std::vector<std::string> steps = GroupTypeSteps(c.groups);
    steps.insert(steps.end(), {"--set", std::string("Paper/Print Task Quick Sets=") + c.set, "--click", "Paper/Save"});
    Sheet(steps, Dm("saved"));
    const std::string saved = Comparable(Print(Dm("saved"), 4));
    // The last page's sheet carries a type of its own.
    const std::vector<std::string> savedBegins = SheetBegins(saved);
    ASSERT_GE(savedBegins.size(), 2u);
    // With covers the back cover's sheet comes after it.
    const size_t last = savedBegins.size() - (c.groups.size() > 1 ? 2 : 1);
    const std::string lastType = Attribute(savedBegins[last], "MediaType");
    ASSERT_FALSE(lastType.empty()) << savedBegins.back();

    Sheet({"--set", std::string("Paper/Print Task Quick Sets=") + c.set}, Dm("applied"));
    const std::string applied = Comparable(Print(Dm("applied"), 4));
    std::string begins;
    for (const std::string& begin : SheetBegins(applied)) begins += "\n" + begin;
    EXPECT_TRUE(applied == saved) << "the set prints the job of the sheet that saved it:" << begins;
    for (const auto& [group, type] : c.groups) {
      const std::string reopened = Sheet({"--set", "Paper/11553=" + group}, Dm("reopened"), Dm("applied"));
      EXPECT_NE(PaperLine(reopened, kTypeCombo).find("value \"" + type + "\""), std::string::npos)
          << group << ": " << PaperLine(reopened, kTypeCombo);
    }
  }
}

}  // namespace
}  // namespace drvhost

