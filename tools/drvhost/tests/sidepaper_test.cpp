// Two-sided printing as applications ask for it: the print dialog's two-sided box and paper list set the
// public DEVMODE's duplex and paper themselves, whatever the paper or the page groups' types, so the
// driver meets two-sided jobs on paper the duplex unit does not take, covers and last sheets on film and
// photo paper, on the duplex unit and by hand. Each job is printed by the host as a process of its own, in
// each page language; its sides are read back as the interpreter renders them (the pages by their number
// marks) and as the job asks for their paper (each side's media type and source).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "hostrun.h"
#include "jobsettings.h"
#include "jobsheets.h"
#include "langjudge.h"
#include "options.h"
#include "printjob.h"
#include "sample.h"
#include "statejobs.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

using statejobs::LanguageCase;

// A run on the state folder that must succeed: what it printed.
std::string Succeeds(const std::string& state, std::vector<std::string> args) {
  const Ran ran = RunHostOn(state, std::move(args));
  EXPECT_EQ(ran.exit, 0) << ran.output;
  return ran.output;
}

constexpr char kOddHalfFirst[] = "The odd-numbered pages of your document are printing.";

// The paper a side asks for: its media type and its source, as the job names them (a side that names
// none keeps the one before it, as each language leaves out what does not change).
struct SidePaper {
  std::string type;
  std::string source;
};

// The value after "Name=" in a BeginPage's text, up to the next blank.
std::string BeginValue(const std::string& begin, const std::string& name) {
  const size_t at = begin.find(" " + name + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 2;
  return begin.substr(from, begin.find(' ', from) - from);
}

// The first group of the last match of `pattern` in `text`, or "".
std::string LastMatch(const std::string& text, const std::regex& pattern) {
  std::string found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    found = (*it)[1].str();
  return found;
}

// The paper of each side in the job's order: PCL XL's BeginPage media type and source; PCL 5e's media
// type (by its code, or by name) and paper source ahead of each side's start; PostScript's page-device
// media type and position in force on each page.
std::vector<SidePaper> PapersAsked(const std::string& job, drvtest::JobLanguage language) {
  std::vector<SidePaper> papers;
  SidePaper current;
  if (language == drvtest::JobLanguage::kPclXl) {
    for (const Sheet& side : Sheets(StreamOf(job))) {
      if (std::string type = BeginValue(side.begin, "MediaType"); !type.empty()) {
        const size_t quote = type.find('"');
        current.type = quote == std::string::npos ? type : type.substr(quote + 1, type.rfind('"') - quote - 1);
      }
      if (std::string source = BeginValue(side.begin, "MediaSource"); !source.empty()) current.source = source;
      papers.push_back(current);
    }
    return papers;
  }
  if (language == drvtest::JobLanguage::kPcl5) {
    // A side ends with its copies and the form feed.
    static const std::regex code("\x1b&l([0-9]+)M"), named("\x1b&n[0-9]+Wd([A-Za-z0-9]+)"),
        source("\x1b&l([0-9]+)H"), end("\x1b&l[0-9]+X\x0c");
    size_t from = 0;
    for (auto it = std::sregex_iterator(job.begin(), job.end(), end); it != std::sregex_iterator(); ++it) {
      const size_t at = static_cast<size_t>(it->position());
      const std::string side = job.substr(from, at - from);
      from = at + static_cast<size_t>(it->length());
      // The later of a code and a name is the one in force.
      const size_t lastCode = side.rfind("\x1b&l" + LastMatch(side, code) + "M"), lastName = side.rfind("\x1b&n");
      const std::string byCode = LastMatch(side, code), byName = LastMatch(side, named);
      if (!byCode.empty() && (byName.empty() || lastCode > lastName)) current.type = "code " + byCode;
      if (!byName.empty() && (byCode.empty() || lastName > lastCode)) current.type = byName;
      if (std::string s = LastMatch(side, source); !s.empty()) current.source = s;
      papers.push_back(current);
    }
    return papers;
  }
  static const std::regex type("/MediaType \\(([^)]*)\\)"), position("/MediaPosition ([0-9a-z]+)");
  const std::string page = "\n%%Page: ";
  const size_t first = job.find(page);
  if (first == std::string::npos) return papers;
  const std::string setup = job.substr(0, first);
  current = {LastMatch(setup, type), LastMatch(setup, position)};
  for (size_t at = first; at != std::string::npos;) {
    const size_t next = job.find(page, at + 1);
    const std::string part = job.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (std::string t = LastMatch(part, type); !t.empty()) current.type = t;
    if (std::string p = LastMatch(part, position); !p.empty()) current.source = p;
    papers.push_back(current);
    at = next;
  }
  return papers;
}

// A media type as the language names it: PCL 5e sends the types of its table by their code.
std::string TypeAsked(const std::string& name, drvtest::JobLanguage language) {
  static const std::map<std::string, int> kPcl5Codes = {{"Plain", 0},      {"ThickPlain", 0},  {"InkjetPaper", 2},
                                                        {"PhotoPaper", 3}, {"ThickPhoto", 3},  {"Transparency", 4}};
  if (language != drvtest::JobLanguage::kPcl5) return name;
  const auto it = kPcl5Codes.find(name);
  return it != kPcl5Codes.end() ? "code " + std::to_string(it->second) : name;
}

// One printed job: the host's output, each side's page number (0: a blank side) and paper.
struct PrintedSidepaper {
  std::string output;
  std::string text;
  std::vector<int> pages;
  std::vector<SidePaper> papers;
};

std::string DescribeSidepaper(const std::vector<int>& pages) {
  std::string text;
  for (const int page : pages) text += " (" + (page == 0 ? std::string() : std::to_string(page)) + ")";
  return text;
}

// The installed printers of the suite, made once per language and printer and copied for each job, so
// that every job starts from the state a user has after installing it.
class SidePaperTest : public drvtest::PlatformFixture, public ::testing::WithParamInterface<LanguageCase> {
 protected:
  static void SetUpTestSuite() {
    char folder[] = "/tmp/sidepaper-XXXXXX";
    if (mkdtemp(folder) != nullptr) suiteFolder_ = folder;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (!suiteFolder_.empty()) std::filesystem::remove_all(suiteFolder_, ignored);
    suiteFolder_.clear();
  }
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    language_ = GetParam();
    if (suiteFolder_.empty()) GTEST_SKIP() << "no folder for the installed printers";
    if (!drvtest::CanRender(language_.judged)) GTEST_SKIP() << "no interpreter for " << language_.name;
  }

  // A copy of the installed printer: the 5150dtn with its duplex unit ("unit"), or with the unit taken out
  // and manual duplex allowed by the device sheet ("hand").
  std::string Printer(const std::string& kind) {
    const std::string installed = suiteFolder_ + "/" + kind + "-" + language_.name;
    if (!std::filesystem::exists(installed)) {
      Succeeds(installed, {"install", "--printer", "5150dtn", "--language", language_.name});
      if (kind == "hand") {
        Succeeds(installed, {"properties", "--device", "--set", "Configure/Duplexing Unit=off", "--set",
                             "Configure/Allow Manual Duplexing=on"});
      }
    }
    const std::string copy = Root() + "/" + kind + std::to_string(++copies_);
    std::filesystem::copy(installed, copy, std::filesystem::copy_options::recursive);
    return copy;
  }

  // The DEVMODE an application makes with its print dialog: two-sided on, the paper and type chosen.
  std::string DialogDevMode(const std::string& state, const std::string& paper, const std::string& type) {
    const std::string dm = Root() + "/dialog" + std::to_string(++copies_) + ".dm";
    std::vector<std::string> args = {"devmode", "--duplex", "long", "--paper", paper, "--out", dm};
    if (!type.empty()) args.insert(args.end(), {"--media-type", type});
    Succeeds(state, args);
    return dm;
  }

  // The DEVMODE's job of `pages` sample pages with the print options, printed by the host.
  PrintedSidepaper Print(const std::string& state, const std::string& dm, int pages, const std::vector<std::string>& options) {
    const std::string job = Root() + "/job" + std::to_string(++copies_);
    std::vector<std::string> args = {"--devmode", dm, "--pages", std::to_string(pages), "-o", job};
    args.insert(args.end(), options.begin(), options.end());
    const std::string output = Succeeds(state, args);
    return ReadBack(job, output);
  }

  // A DEVMODE an application made itself: the print dialog's choices of `args` with the print command's
  // own ones written straight into its settings, whatever the sheet would take together; its job of
  // `pages` sample pages printed through the engine on the suite's printer with the duplex unit.
  PrintedSidepaper PrintThroughEngine(const std::vector<std::string>& args, int pages) {
    std::vector<std::string> all = {"--language", language_.name, "--pages", std::to_string(pages)};
    all.insert(all.end(), args.begin(), args.end());
    std::string error;
    std::optional<Options> options = ParseOptions(all, &error);
    EXPECT_TRUE(options) << error;
    Options printing;
    std::vector<uint8_t> bytes;
    std::vector<int> sample;
    for (int page = 0; page < pages; ++page) sample.push_back(page % kSamplePages);
    const char* model = langjudge::ModelOf(options ? options->language : Language::kPclXl);
    if (!options || !WithSettingsDevMode(*options, model, Root(), &printing, &error) ||
        !PrintSamplePages(printing, model, sample, &bytes, &error)) {
      ADD_FAILURE() << error;
      return {};
    }
    const std::string job = Root() + "/engine" + std::to_string(++copies_);
    std::ofstream(job, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return ReadBack(job, "");
  }

  std::string Type(const std::string& name) const { return TypeAsked(name, language_.judged); }

  // The job's sides: each side's page number as rendered, and the paper each asks for.
  PrintedSidepaper ReadBack(const std::string& job, const std::string& output) const {
    PrintedSidepaper printed;
    printed.output = output;
    printed.text = ReadText(job);
    printed.pages = statejobs::SidesOnPaper(job, language_.judged);
    printed.papers = PapersAsked(printed.text, language_.judged);
    EXPECT_EQ(printed.papers.size(), printed.pages.size()) << "every rendered side is a side the job asks paper for";
    return printed;
  }

  LanguageCase language_ = statejobs::kLanguages[0];

 private:
  static std::string suiteFolder_;
  int copies_ = 0;
};

std::string SidePaperTest::suiteFolder_;

// A5, which the duplex unit does not take, with two-sided on: the sheet greys two-sided on A5 and the
// check refuses such a DEVMODE, so the host refuses to make one (as it refuses to print one the check
// refuses), naming both options with the tip the sheet shows, and writes nothing.
TEST_P(SidePaperTest, PaperTheUnitDoesNotTakeIsRefusedAsTheCheckRefusesIt) {
  const std::string state = Printer("unit");
  const std::string dm = Root() + "/a5.dm";
  const Ran made = RunHostOn(state, {"devmode", "--duplex", "long", "--paper", "a5", "--out", dm});
  EXPECT_EQ(made.exit, 2) << made.output;
  EXPECT_NE(made.output.find("--paper a5 --duplex long is refused: the Finishing page greys \"Print on Both Sides\": "
                             "\"This feature is not available with the currently selected paper size"),
            std::string::npos)
      << made.output;
  EXPECT_FALSE(std::filesystem::exists(dm));
}

// Two-sided printing that the job drops for its paper, set by an application in a DEVMODE that the
// driver's check passes (two-sided on thick plain paper, which the duplex unit does not take, or on film),
// printed through the engine on the printer with the duplex unit: the job is one-sided, its pages in the
// order chosen as a one-sided job of that choice prints them, each side on the type chosen.
TEST_P(SidePaperTest, TwoSidedDroppedForThePaperPrintsOneSidedInTheOrderChosen) {
  const struct {
    const char* type;
    const char* order;
    const char* sides;
  } cases[] = {
      {"ThickPlain", "front", " (1) (2) (3) (4)"},
      {"ThickPlain", "back", " (4) (3) (2) (1)"},
      {"Transparency", "front", " (1) (2) (3) (4)"},
      {"Transparency", "back", " (4) (3) (2) (1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + ", page order " + c.order);
    const PrintedSidepaper printed = PrintThroughEngine(
        {"--duplex", "long", "--paper", "letter", "--media-type", c.type, "--page-order", c.order}, 4);
    EXPECT_EQ(DescribeSidepaper(printed.pages), c.sides);
    for (size_t side = 0; side < printed.papers.size(); ++side) EXPECT_EQ(printed.papers[side].type, Type(c.type)) << side;
  }
}

// The sheet's first page on paper no sheet of which is printed on both sides (glossy photo paper) and the
// other and the last pages on film, then two-sided set by an application in the DEVMODE's public fields:
// the job prints one-sided, so its first sheet is its first page alone: only page 1 on the photo paper,
// pages 2 and 3 on the film.
TEST_P(SidePaperTest, AJobTurnedOneSidedByItsFirstPagesPaperPutsOnlyPageOneOnThatPaper) {
  const std::string state = Printer("unit");
  const std::string chosen = Root() + "/first.dm";
  Succeeds(state, {"properties", "--out", chosen, "--set", "Paper/Use Different Paper/Covers=1", "--set",
                   "Paper/11553=First Page", "--set", "Paper/Type is=Trevan Glossy Photo Paper", "--set",
                   "Paper/11553=Other Pages", "--set", "Paper/Type is=Other transparency film", "--set",
                   "Paper/11553=Last Page", "--set", "Paper/Type is=Other transparency film"});
  std::vector<uint8_t> bytes = ReadBytes(chosen);
  ASSERT_GE(bytes.size(), sizeof(DEVMODEW));
  DEVMODEW pub;
  std::memcpy(&pub, bytes.data(), sizeof pub);
  pub.dmDuplex = DMDUP_VERTICAL;
  pub.dmFields |= DM_DUPLEX;
  std::memcpy(bytes.data(), &pub, sizeof pub);
  const std::string dm = Root() + "/first-duplex.dm";
  std::ofstream(dm, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  const PrintedSidepaper printed = Print(state, dm, 3, {});
  EXPECT_EQ(DescribeSidepaper(printed.pages), " (1) (2) (3)");
  ASSERT_EQ(printed.papers.size(), 3u);
  EXPECT_EQ(printed.papers[0].type, Type("GlossyPhoto1")) << "page 1";
  EXPECT_EQ(printed.papers[1].type, Type("Transparency")) << "page 2";
  EXPECT_EQ(printed.papers[2].type, Type("Transparency")) << "page 3";
}

// Covers and last sheets on film and photo paper beside two-sided printing set in the DEVMODE, on the
// duplex unit and by hand: the print command sets them on the document sheet, which answers each with its
// "Incompatible Options" box, so each is refused with that message and no job is written.
TEST_P(SidePaperTest, CoversAndLastSheetsOnFilmOrPhotoPaperBesideTwoSidedAreRefusedAsTheSheetRefusesThem) {
  const struct {
    const char* name;
    const char* printer;
    std::vector<std::string> options;
  } cases[] = {
      {"front cover on film", "unit", {"--front-cover", "tray1,Transparency"}},
      {"front cover on glossy photo paper", "unit", {"--front-cover", "tray1,GlossyPhoto1"}},
      {"last page on film", "unit", {"--last-page-source", "tray1", "--last-page-type", "Transparency"}},
      {"last page on thick photo paper", "unit", {"--last-page-source", "tray1", "--last-page-type", "ThickPhoto"}},
      {"last page on the branded film", "unit", {"--last-page-source", "tray1", "--last-page-type", "InkjetFilm"}},
      {"front cover on film by hand", "hand", {"--front-cover", "tray1,Transparency"}},
      {"last page on the branded film by hand", "hand",
       {"--last-page-source", "tray1", "--last-page-type", "InkjetFilm"}},
  };
  std::map<std::string, std::string> states;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (states.count(c.printer) == 0) states[c.printer] = Printer(c.printer);
    const std::string& state = states[c.printer];
    const std::string job = Root() + "/refused.job";
    std::vector<std::string> args = {"--devmode", DialogDevMode(state, "letter", "Plain"), "--pages", "3", "-o", job};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Ran tried = RunHostOn(state, args);
    EXPECT_EQ(tried.exit, 2) << tried.output;
    EXPECT_NE(tried.output.find("is refused: the document sheet answers it with the message box \"Incompatible Options\""),
              std::string::npos)
        << tried.output;
    EXPECT_FALSE(std::filesystem::exists(job));
  }
}

// Both sides by hand: a one-page document has no second side, so no instructions ask the user to turn
// its sheet; a three-page document with its last sheet on coated paper from tray 1 asks for that paper
// for the sheet's blank back too, which is the same sheet put back.
TEST_P(SidePaperTest, ByHandTheLastSheetsBackIsAskedOnItsPaperAndOneSideNeedsNoTurning) {
  const std::string state = Printer("hand");
  const std::string dm = DialogDevMode(state, "letter", "Plain");
  const PrintedSidepaper single = Print(state, dm, 1, {});
  EXPECT_EQ(DescribeSidepaper(single.pages), " (1)");
  EXPECT_EQ(single.output.find(kOddHalfFirst), std::string::npos) << single.output;

  const PrintedSidepaper printed = Print(state, dm, 3, {"--last-page-source", "tray1", "--last-page-type", "CoatedPaper"});
  // The odd half from the last sheet, then the backs of the stack put back in the same order: the last
  // sheet's blank back first.
  EXPECT_NE(printed.output.find(kOddHalfFirst), std::string::npos) << printed.output;
  ASSERT_EQ(DescribeSidepaper(printed.pages), " (3) (1) () (2)");
  EXPECT_EQ(printed.papers[2].type, Type("CoatedPaper")) << "the back of the last sheet";
  EXPECT_EQ(printed.papers[2].source, printed.papers[0].source) << "the back of the last sheet";
  EXPECT_EQ(printed.papers[0].type, Type("CoatedPaper")) << "the front of the last sheet";
  EXPECT_NE(printed.papers[3].type, Type("CoatedPaper")) << "the back of the first sheet";
}

// A booklet DEVMODE made on the sheet, printed after the device sheet took the duplex unit out (manual
// duplex not allowed): the sheet opened on it turns the booklet off, so the check does not pass it, and
// the job is what the sheet shows: each page once, one to a side, in order.
TEST_P(SidePaperTest, ABookletWithoutTheMeansToPrintBothSidesIsWhatTheSheetShows) {
  const std::string state = Printer("unit");
  const std::string dm = Root() + "/booklet.dm";
  Succeeds(state, {"properties", "--out", dm, "--set", "Finishing/Print on Both Sides=on", "--set",
                   "Finishing/Booklet Printing=Letter (Left Binding)"});
  Succeeds(state, {"properties", "--device", "--set", "Configure/Duplexing Unit=off"});

  const Ran check = RunHostOn(state, {"check", "--devmode", dm});
  EXPECT_EQ(check.exit, 3) << check.output;
  EXPECT_NE(check.output.find("prints: no"), std::string::npos) << check.output;
  const std::string shown = Root() + "/shown.dm";
  const std::string sheet = Succeeds(state, {"properties", "--devmode", dm, "--out", shown});

  // The DEVMODE the check refuses does not print; the one the sheet shows prints each page once, in order.
  const Ran refused = RunHostOn(state, {"--devmode", dm, "--pages", "4", "-o", Root() + "/refused.job"});
  EXPECT_EQ(refused.exit, 2) << refused.output;
  EXPECT_NE(refused.output.find("as check answers"), std::string::npos) << refused.output;
  EXPECT_EQ(DescribeSidepaper(Print(state, shown, 4, {}).pages), " (1) (2) (3) (4)") << "as the sheet's DEVMODE prints";
}

// The DEVMODE's own custom size (paper code 256) with two sides on, as an application writes one: a size
// the duplex unit turns prints on both sides of each sheet, as does one without its width and length,
// which prints on the default paper's size; a size the unit does not turn is refused as the check
// refuses it.
TEST_P(SidePaperTest, TwoSidesOnTheDevModesOwnCustomSizeFollowWhatTheUnitTakes) {
  constexpr short kOwnCustomSize = 256;
  const std::string state = Printer("unit");
  const std::vector<uint8_t> base = ReadBytes(DialogDevMode(state, "letter", ""));
  ASSERT_GE(base.size(), sizeof(DEVMODEW));
  const struct {
    const char* name;
    short width, length;  // tenths of a millimetre; none where 0
    bool prints;
  } cases[] = {
      {"8 by 10.5 inches", 2032, 2667, true},
      {"no width and length", 0, 0, true},
      {"5 by 7 inches", 1270, 1778, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = base;
    DEVMODEW pub;
    std::memcpy(&pub, bytes.data(), sizeof pub);
    pub.dmFields |= DM_PAPERSIZE;
    pub.dmPaperSize = kOwnCustomSize;
    pub.dmFields &= ~static_cast<DWORD>(DM_PAPERWIDTH | DM_PAPERLENGTH);
    if (c.width != 0) {
      pub.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
      pub.dmPaperWidth = c.width;
      pub.dmPaperLength = c.length;
    }
    std::memcpy(bytes.data(), &pub, sizeof pub);
    const std::string dm = Root() + "/own" + std::to_string(++n) + ".dm";
    std::ofstream(dm, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const Ran check = RunHostOn(state, {"check", "--devmode", dm});
    EXPECT_EQ(check.exit, c.prints ? 0 : 3) << check.output;
    // The check's note is of the job printed: no word of one side where the job prints both.
    if (c.prints) {
      EXPECT_EQ(check.output.find("one-sided"), std::string::npos) << check.output;
    }
    if (!c.prints) {
      EXPECT_NE(check.output.find("a paper size that the duplex unit does not take"), std::string::npos) << check.output;
      const Ran refused = RunHostOn(state, {"--devmode", dm, "--pages", "4", "-o", Root() + "/own-refused.job"});
      EXPECT_EQ(refused.exit, 2) << refused.output;
      continue;
    }
    const PrintedSidepaper printed = Print(state, dm, 4, {});
    EXPECT_EQ(DescribeSidepaper(printed.pages), " (1) (2) (3) (4)");
    EXPECT_NE(printed.text.find("@PJL SET DUPLEX=ON"), std::string::npos) << "the job asks for both sides";
    EXPECT_EQ(printed.output.find(kOddHalfFirst), std::string::npos) << printed.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, SidePaperTest, ::testing::ValuesIn(statejobs::kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drvhost
