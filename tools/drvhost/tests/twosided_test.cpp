// Two-sided printing as the user meets it through the host, in each page language: the document sheet
// makes the DEVMODE, the device sheet takes the duplex unit out (with or without manual duplex), the
// DEVMODE is checked, printed and the sheet reopened on it; the printed sides are read as the interpreter
// that stands for the printer renders them, each named by the page its number mark shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hoststate.h"
#include "sheetlisting.h"
#include "statejobs.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

using statejobs::LanguageCase;

constexpr int kOrderedPrinting = 1025;
constexpr char kBothSidesTwosided[] = "Finishing/Print on Both Sides=on";
constexpr char kBothSidesByHand[] = "Finishing/Print on Both Sides (Manually)=on";
constexpr char kOddHalfFirstTwosided[] = "The odd-numbered pages of your document are printing.";

std::string DescribeTwosided(const std::vector<int>& sides) {
  std::string text;
  for (const int side : sides) text += " (" + (side == 0 ? std::string() : std::to_string(side)) + ")";
  return text;
}

// A printer in a state folder of its own per page language, driven through the host.
class StateJobsTest : public drvtest::PlatformFixture {
 protected:
  std::string Path(const std::string& name) const { return Root() + "/" + name; }
  // A state folder with the model installed in the language, then the device sheet's steps, closed with
  // OK.
  std::string Installed(const std::string& name, const std::string& model, const std::vector<std::string>& device) {
    const std::string state = Path(name);
    RunHostIn(state, {"install", "--printer", model, "--language", language_.name});
    if (device.empty()) return state;
    std::vector<std::string> args = {"properties", "--device"};
    for (const std::string& step : device) args.insert(args.end(), {"--set", step});
    RunHostIn(state, args);
    return state;
  }
  // The DEVMODE the document sheet writes after the steps (and the copies, where more than one).
  std::string Made(const std::string& state, const std::string& name, std::vector<std::string> steps, int copies) {
    const std::string dm = Path(name + ".dm");
    std::vector<std::string> args = {"properties", "--out", dm};
    if (copies > 1) steps.push_back("Basics/1021=" + std::to_string(copies));
    for (const std::string& step : steps) args.insert(args.end(), {"--set", step});
    RunHostIn(state, args);
    return dm;
  }
  // The job of the DEVMODE's pages: the host's output and the job file.
  std::pair<std::string, std::string> Print(const std::string& state, const std::string& dm, int pages) {
    const std::string job = Path("job");
    std::remove(job.c_str());
    const std::string output = RunHostIn(state, {"--devmode", dm, "--pages", std::to_string(pages), "-o", job});
    return {output, job};
  }
  // The job's sides on paper.
  std::vector<int> Sides(const std::string& job) { return statejobs::SidesOnPaper(job, language_.judged); }

  LanguageCase language_ = statejobs::kLanguages[0];
};

class TwoSidedTest : public StateJobsTest, public ::testing::WithParamInterface<LanguageCase> {
 protected:
  void SetUp() override {
    StateJobsTest::SetUp();
    language_ = GetParam();
    if (!drvtest::CanRender(language_.judged)) GTEST_SKIP() << "no interpreter for " << language_.name;
  }
  // PCL XL, the printer's own language, over the whole matrix; the others with copies at one page count.
  bool Covers(int pages, int copies) const {
    return copies == 1 || pages == 3 || language_.judged == drvtest::JobLanguage::kPclXl;
  }
};

using PostScriptDuplexTest = StateJobsTest;

// The PostScript job asks the printer for duplex only where its duplex unit turns the sheets, as the job
// header's DUPLEX line says: the plain 5150 and a 5150dtn without its unit print two-sided by hand.
TEST_F(PostScriptDuplexTest, TheJobAsksForDuplexOnlyWhereTheUnitTurnsTheSheets) {
  language_ = statejobs::kLanguages[2];
  struct Case {
    const char* name;
    const char* model;
    std::vector<std::string> device;
    const char* step;
    bool unit;
  } cases[] = {
      {"dtn", "5150dtn", {}, kBothSidesTwosided, true},
      {"plain", "5150", {}, kBothSidesByHand, false},
      {"dtnByHand", "5150dtn", {"Configure/Duplexing Unit=off", "Configure/Allow Manual Duplexing=on"},
       kBothSidesByHand, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string state = Installed(c.name, c.model, c.device);
    const auto [output, job] = Print(state, Made(state, c.name, {c.step}, 1), 3);
    const std::string text = ReadText(job);
    EXPECT_EQ(text.find("@PJL SET DUPLEX=ON") != std::string::npos, c.unit);
    EXPECT_EQ(text.find("/Duplex true") != std::string::npos, c.unit) << "the page device asks for duplex";
    EXPECT_EQ(output.find(kOddHalfFirstTwosided) == std::string::npos, c.unit) << output;
  }
}

// A DEVMODE made with Print on Both Sides, after the device sheet took the duplex unit out (manual
// duplex not allowed): two-sided printing counts as off. The check passes it, the job prints its pages
// in order, one side each, as the DEVMODE the sheet now makes prints them, and the reopened sheet shows
// Ordered Printing as a one-sided job has it, for the user to choose.
TEST_P(TwoSidedTest, WithNeitherUnitNorManualDuplexATwoSidedDevModePrintsOneSidedInOrder) {
  const std::string state = Installed("dtn", "5150dtn", {});
  const std::string made[] = {Made(state, "both1", {kBothSidesTwosided}, 1), Made(state, "both2", {kBothSidesTwosided}, 2)};
  RunHostIn(state, {"properties", "--device", "--set", "Configure/Duplexing Unit=off"});
  for (const int copies : {1, 2}) {
    SCOPED_TRACE("copies " + std::to_string(copies));
    const std::string& twoSided = made[copies - 1];
    const std::string oneSided = Made(state, "one" + std::to_string(copies), {}, copies);

    const Ran check = RunHostOn(state, {"check", "--devmode", twoSided});
    EXPECT_EQ(check.exit, 0) << check.output;
    EXPECT_NE(check.output.find("prints: yes"), std::string::npos) << check.output;
    const std::string sheet = ControlLine(RunHostIn(state, {"properties", "--devmode", twoSided}), kOrderedPrinting);
    EXPECT_NE(sheet.find("value 0 enabled"), std::string::npos) << sheet;

    for (int pages = 2; pages <= 5; ++pages) {
      if (!Covers(pages, copies)) continue;
      SCOPED_TRACE(std::to_string(pages) + " pages");
      std::vector<int> inOrder;
      for (int page = 1; page <= pages; ++page) inOrder.push_back(page);
      const std::string job = Print(state, twoSided, pages).second;
      // The printer makes the copies (the job header's count): each side once in the job.
      EXPECT_EQ(DescribeTwosided(Sides(job)), DescribeTwosided(inOrder));
      EXPECT_EQ(ReadText(job).find("QTY=2") != std::string::npos, copies == 2);
      if (pages == 3) {
        EXPECT_EQ(DescribeTwosided(Sides(Print(state, oneSided, pages).second)), DescribeTwosided(inOrder))
            << "as the sheet's own one-sided DEVMODE prints";
      }
    }
  }
  // The user ticks Ordered Printing: the pages print back to front, as a one-sided job does with it.
  const std::string ticked = Path("ticked.dm");
  RunHostIn(state, {"properties", "--devmode", made[0], "--set", "Basics/Ordered Printing=on", "--out", ticked});
  EXPECT_EQ(DescribeTwosided(Sides(Print(state, ticked, 3).second)), " (3) (2) (1)");
}

// Manual duplex on a 5150dtn whose unit the device sheet took out, allowing manual duplex, and on the
// plain 5150 (the same paper path): the first half is the odd pages, as the instructions the user reads
// say, then the even ones (a blank side behind an odd last page), both from the last one down, so that
// each back meets its front on the stack turned over; each half once per copy.
TEST_P(TwoSidedTest, ManualDuplexPrintsTheOddHalfFirstAsTheInstructionsSayOnEveryModel) {
  struct Model {
    const char* name;
    const char* model;
    std::vector<std::string> device;
  } models[] = {
      {"dtn", "5150dtn", {"Configure/Duplexing Unit=off", "Configure/Allow Manual Duplexing=on"}},
      {"plain", "5150", {}},
  };
  for (const Model& m : models) {
    // The plain 5150 as the reference in the printer's own language.
    if (std::string(m.name) == "plain" && language_.judged != drvtest::JobLanguage::kPclXl) continue;
    SCOPED_TRACE(m.name);
    const std::string state = Installed(m.name, m.model, m.device);
    for (const int copies : {1, 2}) {
      SCOPED_TRACE("copies " + std::to_string(copies));
      const std::string dm = Made(state, std::string(m.name) + std::to_string(copies), {kBothSidesByHand}, copies);
      for (int pages = 2; pages <= 5; ++pages) {
        if (!Covers(pages, copies) || (std::string(m.name) == "plain" && copies > 1 && pages != 3)) continue;
        SCOPED_TRACE(std::to_string(pages) + " pages");
        std::vector<int> odd;
        std::vector<int> even;
        for (int page = pages - (pages + 1) % 2; page >= 1; page -= 2) odd.push_back(page);
        for (int page = 2 * static_cast<int>(odd.size()); page >= 2; page -= 2) even.push_back(page > pages ? 0 : page);
        std::vector<int> expected;
        for (int copy = 0; copy < copies; ++copy) expected.insert(expected.end(), odd.begin(), odd.end());
        for (int copy = 0; copy < copies; ++copy) expected.insert(expected.end(), even.begin(), even.end());
        const auto [output, job] = Print(state, dm, pages);
        EXPECT_NE(output.find(kOddHalfFirstTwosided), std::string::npos) << output;
        EXPECT_EQ(DescribeTwosided(Sides(job)), DescribeTwosided(expected));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TwoSidedTest, ::testing::ValuesIn(statejobs::kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drvhost
