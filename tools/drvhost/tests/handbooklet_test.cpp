// Booklets, with and without a front cover, printed through the host as a user prints them, on each model
// and in each page language, read as the interpreter that stands for the printer renders them: the plain
// 5150 turns the sheets by hand (the first half, then the backs on the stack put back), the 5150dt and the
// 5150dtn on the duplex unit, and the 5150dtn's job of the same choices is the reference of what the
// sheets hold. Every side the job line counts is rendered, every document page is found on its side once
// per copy, the cover is a sheet of its own, and each model's sheets are the reference's.
//
// CI runs a slice of the matrix (the page counts and covers the by-hand pass got wrong, against the
// 5150dtn); the whole of it, 1 to 9 pages without a cover, with one from tray 1 and with one from automatic
// selection, one copy and two collated, on the 5150dt too, runs with DRV_BOOKLET_MATRIX=full
// (docs/testing.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handstack.h"
#include "hostrun.h"
#include "sample.h"
#include "sidemarks.h"
#include "support/judge.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

// The sides are read at this resolution: a booklet's page, scaled to half a sheet, keeps its mark's
// squares some 6 pixels wide and 3 apart (the interpreters fill every pixel a shape touches: 7 or 8).
constexpr int kBookletReadDpi = 150;
// A booklet's page on a sheet of its own paper size: the half sheet's long side over the page's.
constexpr double kBookletPageScale = 0.6286;

struct BookletLanguage {
  const char* name;  // as --language names it
  drvtest::JobLanguage judged;
};
constexpr BookletLanguage kBookletLanguages[] = {
    {"pclxl", drvtest::JobLanguage::kPclXl},
    {"pcl5", drvtest::JobLanguage::kPcl5},
    {"ps", drvtest::JobLanguage::kPostScript},
};

struct BookletChoice {
  int pages = 1;
  const char* cover = nullptr;  // --front-cover, or none
  int copies = 1;               // collated
};

std::string BookletChoiceText(const BookletChoice& c) {
  return std::to_string(c.pages) + " pages" + (c.cover != nullptr ? std::string(", front cover ") + c.cover : "") +
         (c.copies > 1 ? ", " + std::to_string(c.copies) + " copies" : "");
}

using BookletSide = std::vector<int>;
using BookletSheet = std::pair<BookletSide, BookletSide>;

// A printed booklet job: what the host said, its job line's count, the sides as rendered and the copies
// the printer makes of the whole job (its QTY).
struct PrintedBooklet {
  Ran ran;
  int jobLine = -1;
  std::vector<BookletSide> sides;
  int printerCopies = 1;
  // The break between the halves, where the stream marks it.
  std::optional<HalfBreak> halfBreak;
  bool rendered = false;
  std::string renderError;
};

int JobLineCount(const std::string& output) {
  const size_t at = output.find("job file: ");
  const size_t open = at == std::string::npos ? at : output.find(" (", at);
  return open == std::string::npos ? -1 : std::atoi(output.c_str() + open + 2);
}

PrintedBooklet PrintBookletThroughHost(const std::string& file, const char* model, const BookletLanguage& language,
                                       const BookletChoice& c) {
  std::vector<std::string> args = {"--printer", model,        "--language", language.name, "--pages",
                                   std::to_string(c.pages), "--booklet", "left",        "-o",
                                   file};
  if (c.cover != nullptr) args.insert(args.end(), {"--front-cover", c.cover});
  if (c.copies > 1) args.insert(args.end(), {"--copies", std::to_string(c.copies), "--collate", "yes"});
  PrintedBooklet printed;
  printed.ran = RunHost(args);
  printed.jobLine = JobLineCount(printed.ran.output);
  const std::vector<uint8_t> job = ReadBytes(file);
  const std::string text(job.begin(), job.end());
  if (const size_t at = text.find("QTY="); at != std::string::npos) printed.printerCopies = std::atoi(text.c_str() + at + 4);
  printed.halfBreak = HalfBreakOf(job, language.judged);
  std::vector<drvtest::RenderedPage> pages;
  printed.rendered = !job.empty() && drvtest::RenderJob(job, language.judged, kBookletReadDpi, &pages, &printed.renderError);
  for (const drvtest::RenderedPage& page : pages)
    printed.sides.push_back(MarksOnSide(page, kBookletPageScale, kBookletReadDpi));
  return printed;
}

// The sheets of a job, each copy the printer makes in turn, sorted (the order the sheets stack in is the
// paper path's): by hand the first half's sides are the fronts and the second half's the backs of the
// stack put back (handstack.h: the face-down stack turned over into Tray 1), the break where the stream
// marks it, or else where the backs hold pages (a booklet of more than one page); on the duplex unit every
// two sides are a sheet.
std::vector<BookletSheet> SheetsOf(const PrintedBooklet& printed, bool byHand, int pages) {
  std::vector<BookletSheet> sheets;
  const std::vector<BookletSide>& sides = printed.sides;
  if (byHand) {
    size_t firstHalf = pages > 1 ? sides.size() / 2 : sides.size();
    if (printed.halfBreak) firstHalf = printed.halfBreak->breaks != 0 ? printed.halfBreak->sidesBefore : sides.size();
    const handstack::Stack stack = handstack::FollowSheets(sides.size(), firstHalf, handstack::Delivery::kFaceDown);
    EXPECT_EQ(stack.freshSheets, 0u) << "backs printed on fresh paper";
    EXPECT_EQ(stack.leftInTray, 0u) << "sheets left in Tray 1";
    for (const handstack::StackSheet& sheet : stack.sheets)
      sheets.emplace_back(sides[sheet.front], sheet.back ? sides[*sheet.back] : BookletSide{});
  } else {
    for (size_t i = 0; i + 1 < sides.size(); i += 2) sheets.emplace_back(sides[i], sides[i + 1]);
  }
  std::vector<BookletSheet> all;
  for (int copy = 0; copy < printed.printerCopies; ++copy) all.insert(all.end(), sheets.begin(), sheets.end());
  std::sort(all.begin(), all.end());
  return all;
}

std::string SheetsText(const std::vector<BookletSheet>& sheets) {
  std::string text;
  const auto side = [](const BookletSide& s) {
    std::string t = "(";
    for (size_t i = 0; i < s.size(); ++i) t += (i ? "," : "") + std::to_string(s[i]);
    return t + ")";
  };
  for (const BookletSheet& sheet : sheets) text += " " + side(sheet.first) + "/" + side(sheet.second);
  return text;
}

// What holds of any model's job of the choices: it prints, every side it counts renders, two sides to a
// sheet on the duplex unit, every document page once per copy, and a cover sheet per copy blank on both
// sides.
void ExpectWholeBooklet(const PrintedBooklet& printed, const BookletChoice& c, bool byHand) {
  ASSERT_EQ(printed.ran.exit, 0) << printed.ran.output;
  ASSERT_TRUE(printed.rendered) << printed.renderError;
  EXPECT_EQ(printed.jobLine, static_cast<int>(printed.sides.size())) << printed.ran.output;
  if (!byHand) {
    ASSERT_EQ(printed.sides.size() % 2, 0u) << "sides: " << printed.sides.size();
  }
  const std::vector<BookletSheet> sheets = SheetsOf(printed, byHand, c.pages);
  std::vector<int> found;
  int blankSheets = 0;
  for (const BookletSheet& sheet : sheets) {
    found.insert(found.end(), sheet.first.begin(), sheet.first.end());
    found.insert(found.end(), sheet.second.begin(), sheet.second.end());
    blankSheets += sheet.first.empty() && sheet.second.empty();
  }
  std::sort(found.begin(), found.end());
  std::vector<int> expected;
  for (int page = 1; page <= c.pages; ++page)
    for (int copy = 0; copy < c.copies; ++copy) expected.push_back(page);
  EXPECT_EQ(found, expected) << "sheets:" << SheetsText(sheets);
  EXPECT_EQ(blankSheets, c.cover != nullptr ? c.copies : 0) << "sheets:" << SheetsText(sheets);
}

class HandBookletTest : public drvtest::PlatformFixture, public ::testing::WithParamInterface<BookletLanguage> {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    if (!drvtest::CanRender(GetParam().judged)) GTEST_SKIP() << "no interpreter for " << GetParam().name;
  }
};

bool FullBookletMatrix() {
  const char* full = std::getenv("DRV_BOOKLET_MATRIX");
  return full != nullptr && std::string(full) == "full";
}

// The slice: a cover ahead of a sheet side that starts with a blank page (1 page) and with a document
// page (4 pages), the automatic tray's cover with collated copies; the 5150dt only in the whole matrix.
std::vector<BookletChoice> BookletChoices() {
  if (!FullBookletMatrix()) return {{1, "tray1", 1}, {3, "auto", 2}, {4, "tray1", 1}};
  std::vector<BookletChoice> choices;
  for (int pages = 1; pages <= 9; ++pages)
    for (const char* cover : {static_cast<const char*>(nullptr), "tray1", "auto"})
      for (const int copies : {1, 2}) choices.push_back({pages, cover, copies});
  return choices;
}

TEST_P(HandBookletTest, EveryModelPrintsTheSheetsOfTheDuplexUnitsBooklet) {
  const BookletLanguage language = GetParam();
  const std::string file = Root() + "/booklet.job";
  for (const BookletChoice& c : BookletChoices()) {
    SCOPED_TRACE(BookletChoiceText(c));
    const PrintedBooklet reference = PrintBookletThroughHost(file, "5150dtn", language, c);
    {
      SCOPED_TRACE("5150dtn");
      ExpectWholeBooklet(reference, c, false);
    }
    const std::vector<BookletSheet> expected = SheetsOf(reference, false, c.pages);
    for (const char* model : {"5150", "5150dt"}) {
      if (std::string(model) == "5150dt" && !FullBookletMatrix()) continue;
      SCOPED_TRACE(model);
      const bool byHand = std::string(model) == "5150";
      const PrintedBooklet printed = PrintBookletThroughHost(file, model, language, c);
      ExpectWholeBooklet(printed, c, byHand);
      EXPECT_EQ(SheetsText(SheetsOf(printed, byHand, c.pages)), SheetsText(expected));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, HandBookletTest, ::testing::ValuesIn(kBookletLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drvhost
