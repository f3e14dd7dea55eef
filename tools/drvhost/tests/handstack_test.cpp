// Jobs printed by hand on the plain 5150, followed through the paper path as the user handles them: the
// host prints as a user runs it (a process of its own), the interpreter that stands for the printer
// renders the sides, each side is read by its pages' number marks, and the stack model (handstack.h) says
// which side lands on the back of which sheet, from the face-down bin turned over or the face-up bin as
// it lies. Every sheet holds the pages the document puts on it, front and back, in each page language
// and both deliveries; a job whose backs are all blank has no second half, and one whose backs hold pages
// breaks once between its halves.
//
// CI runs a slice (the odd page count, the one-page booklet and the cover beside one page, face up and
// face down); the whole matrix (1 to 9 pages; one side, long and short edge, booklet; no cover, a front
// cover, both; one copy and two; both deliveries) runs with DRV_HANDSTACK_MATRIX=full (docs/testing.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "handstack.h"
#include "hostrun.h"
#include "sidemarks.h"
#include "support/judge.h"
#include "support/platform_fixture.h"

namespace drvhost {
namespace {

// The sides are read at this resolution; a booklet's pages are scaled to half a sheet.
constexpr int kHandReadDpi = 150;
constexpr double kHandBookletScale = 0.6286;

struct HandLanguage {
  const char* name;  // as --language names it
  drvtest::JobLanguage judged;
};
constexpr HandLanguage kHandLanguages[] = {
    {"pclxl", drvtest::JobLanguage::kPclXl},
    {"pcl5", drvtest::JobLanguage::kPcl5},
    {"ps", drvtest::JobLanguage::kPostScript},
};

enum class HandLayout { kOneSided, kLongEdge, kShortEdge, kBooklet };
enum class HandCovers { kNone, kFront, kBoth };

struct HandChoice {
  int pages = 1;
  HandLayout layout = HandLayout::kLongEdge;
  HandCovers covers = HandCovers::kNone;
  int copies = 1;  // collated
  bool faceUp = false;
};

std::vector<std::string> HandArguments(const HandChoice& c) {
  std::vector<std::string> args = {"--printer", "5150", "--pages", std::to_string(c.pages)};
  switch (c.layout) {
    case HandLayout::kOneSided: break;
    case HandLayout::kLongEdge: args.insert(args.end(), {"--duplex", "long"}); break;
    case HandLayout::kShortEdge: args.insert(args.end(), {"--duplex", "short"}); break;
    case HandLayout::kBooklet: args.insert(args.end(), {"--booklet", "left"}); break;
  }
  if (c.covers != HandCovers::kNone) args.insert(args.end(), {"--front-cover", "tray1"});
  if (c.covers == HandCovers::kBoth) args.insert(args.end(), {"--back-cover", "first"});
  if (c.copies > 1) args.insert(args.end(), {"--copies", std::to_string(c.copies), "--collate", "yes"});
  if (c.faceUp) args.push_back("--face-up");
  return args;
}

std::string HandChoiceText(const HandChoice& c) {
  std::string text;
  for (const std::string& a : HandArguments(c)) text += (text.empty() ? "" : " ") + a;
  return text;
}

// A sheet by the pages on its two sides, the side that sorts first first: which side printed first is
// the paper path's, the pages that share the sheet are the document's.
using HandSide = std::vector<int>;
using HandSheet = std::pair<HandSide, HandSide>;

HandSheet MakeHandSheet(HandSide a, HandSide b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a <= b ? HandSheet{a, b} : HandSheet{b, a};
}

std::string HandSheetsText(std::vector<HandSheet> sheets) {
  std::string text;
  const auto side = [](const HandSide& s) {
    std::string t = "(";
    for (size_t i = 0; i < s.size(); ++i) t += (i ? "," : "") + std::to_string(s[i]);
    return t + ")";
  };
  for (const HandSheet& sheet : sheets) text += " " + side(sheet.first) + "/" + side(sheet.second);
  return text;
}

// The sheets the document's pages make, whatever prints them, each copy: a cover is a blank sheet; one
// side holds a page; two sides hold pages 2k + 1 and 2k + 2; a booklet's sheet, folded, holds the pages
// that face each other across the fold, its count padded to four. Sorted.
std::vector<HandSheet> HandDocumentSheets(const HandChoice& c) {
  std::vector<HandSheet> sheets;
  const auto page = [&](int p) { return p >= 1 && p <= c.pages ? HandSide{p} : HandSide{}; };
  const auto join = [](HandSide a, const HandSide& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  for (int copy = 0; copy < c.copies; ++copy) {
    if (c.covers != HandCovers::kNone) sheets.push_back(MakeHandSheet({}, {}));
    if (c.covers == HandCovers::kBoth) sheets.push_back(MakeHandSheet({}, {}));
    switch (c.layout) {
      case HandLayout::kOneSided:
        for (int p = 1; p <= c.pages; ++p) sheets.push_back(MakeHandSheet(page(p), {}));
        break;
      case HandLayout::kLongEdge:
      case HandLayout::kShortEdge:
        for (int p = 1; p <= c.pages; p += 2) sheets.push_back(MakeHandSheet(page(p), page(p + 1)));
        break;
      case HandLayout::kBooklet: {
        const int padded = (c.pages + 3) / 4 * 4;
        for (int k = 0; 2 * k < padded / 2; ++k) {
          sheets.push_back(MakeHandSheet(join(page(padded - 2 * k), page(2 * k + 1)), join(page(2 * k + 2), page(padded - 2 * k - 1))));
        }
        break;
      }
    }
  }
  std::sort(sheets.begin(), sheets.end());
  return sheets;
}

bool HandBacksHoldPages(const std::vector<HandSheet>& sheets) {
  return std::any_of(sheets.begin(), sheets.end(),
                     [](const HandSheet& s) { return !s.first.empty() && !s.second.empty(); });
}

// A printed job: what the host said, its job line's count, the sides as rendered in the order they print,
// the copies the printer makes of the whole job (its QTY) and the break between the halves.
struct HandJob {
  Ran ran;
  int jobLine = -1;
  std::vector<HandSide> sides;
  int printerCopies = 1;
  std::optional<HalfBreak> halfBreak;
  bool rendered = false;
  std::string renderError;
};

int HandJobLineSides(const std::string& output) {
  const size_t at = output.find("job file: ");
  const size_t open = at == std::string::npos ? at : output.find(" (", at);
  return open == std::string::npos ? -1 : std::atoi(output.c_str() + open + 2);
}

HandJob PrintByHand(const std::string& file, const HandLanguage& language, const HandChoice& c) {
  std::vector<std::string> args = HandArguments(c);
  args.insert(args.end(), {"--language", language.name, "-o", file});
  HandJob printed;
  printed.ran = RunHost(args);
  printed.jobLine = HandJobLineSides(printed.ran.output);
  const std::vector<uint8_t> job = ReadBytes(file);
  const std::string text(job.begin(), job.end());
  if (const size_t at = text.find("QTY="); at != std::string::npos) printed.printerCopies = std::atoi(text.c_str() + at + 4);
  printed.halfBreak = HalfBreakOf(job, language.judged);
  std::vector<drvtest::RenderedPage> pages;
  printed.rendered = !job.empty() && drvtest::RenderJob(job, language.judged, kHandReadDpi, &pages, &printed.renderError);
  const double scale = c.layout == HandLayout::kBooklet ? kHandBookletScale : 1.0;
  for (const drvtest::RenderedPage& page : pages) printed.sides.push_back(MarksOnSide(page, scale, kHandReadDpi));
  return printed;
}

// What holds of every job printed on the 5150: it prints, the job line counts the sides that render, and
// the sheets that come out of the paper path, every copy, are the document's. A job printed in two halves
// breaks once, exactly where a back holds a page; the printer makes no copies of it (each half is
// repeated instead), and every back finds a sheet of the first half and every sheet a back.
void ExpectSheetsOfTheDocument(const HandJob& printed, const HandChoice& c) {
  ASSERT_EQ(printed.ran.exit, 0) << printed.ran.output;
  ASSERT_TRUE(printed.rendered) << printed.renderError;
  EXPECT_EQ(printed.jobLine, static_cast<int>(printed.sides.size())) << printed.ran.output;
  const std::vector<HandSheet> expected = HandDocumentSheets(c);
  const bool secondHalf = c.layout != HandLayout::kOneSided && HandBacksHoldPages(expected);
  size_t firstHalf = printed.sides.size();
  if (printed.halfBreak) {
    EXPECT_EQ(printed.halfBreak->breaks, secondHalf ? 1u : 0u) << "a second half exactly where a back holds a page";
    if (printed.halfBreak->breaks != 0) firstHalf = printed.halfBreak->sidesBefore;
  } else if (secondHalf) {
    // The stream does not mark the break: the halves have a side for each sheet.
    firstHalf = printed.sides.size() / 2;
  }
  if (c.layout != HandLayout::kOneSided) {
    EXPECT_EQ(printed.printerCopies, 1);
  }
  const handstack::Stack stack = handstack::FollowSheets(
      printed.sides.size(), firstHalf, c.faceUp ? handstack::Delivery::kFaceUp : handstack::Delivery::kFaceDown);
  EXPECT_EQ(stack.freshSheets, 0u) << "backs printed on fresh paper";
  EXPECT_EQ(stack.leftInTray, 0u) << "sheets left in Tray 1";
  std::vector<HandSheet> sheets;
  for (int copy = 0; copy < printed.printerCopies; ++copy) {
    for (const handstack::StackSheet& sheet : stack.sheets)
      sheets.push_back(MakeHandSheet(printed.sides[sheet.front], sheet.back ? printed.sides[*sheet.back] : HandSide{}));
  }
  std::sort(sheets.begin(), sheets.end());
  EXPECT_EQ(HandSheetsText(sheets), HandSheetsText(expected));
}

bool FullHandStackMatrix() {
  const char* full = std::getenv("DRV_HANDSTACK_MATRIX");
  return full != nullptr && std::string(full) == "full";
}

std::vector<HandChoice> HandStackChoices() {
  if (!FullHandStackMatrix()) {
    return {
        {5, HandLayout::kLongEdge, HandCovers::kNone, 1, false},
        {5, HandLayout::kLongEdge, HandCovers::kNone, 1, true},
        {4, HandLayout::kShortEdge, HandCovers::kBoth, 2, true},
        {1, HandLayout::kBooklet, HandCovers::kNone, 1, false},
        {6, HandLayout::kBooklet, HandCovers::kFront, 1, true},
        {1, HandLayout::kLongEdge, HandCovers::kFront, 1, true},
        {3, HandLayout::kOneSided, HandCovers::kBoth, 2, false},
    };
  }
  std::vector<HandChoice> choices;
  for (int pages = 1; pages <= 9; ++pages) {
    for (const HandLayout layout : {HandLayout::kOneSided, HandLayout::kLongEdge, HandLayout::kShortEdge, HandLayout::kBooklet}) {
      for (const HandCovers covers : {HandCovers::kNone, HandCovers::kFront, HandCovers::kBoth}) {
        // A booklet takes a front cover only.
        if (layout == HandLayout::kBooklet && covers == HandCovers::kBoth) continue;
        for (const int copies : {1, 2})
          for (const bool faceUp : {false, true}) choices.push_back({pages, layout, covers, copies, faceUp});
      }
    }
  }
  return choices;
}

class HandStackTest : public drvtest::PlatformFixture, public ::testing::WithParamInterface<HandLanguage> {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    if (!drvtest::CanRender(GetParam().judged)) GTEST_SKIP() << "no interpreter for " << GetParam().name;
  }
};

TEST_P(HandStackTest, EveryBackLandsBehindItsOwnFront) {
  const std::string file = Root() + "/hand.job";
  for (const HandChoice& c : HandStackChoices()) {
    SCOPED_TRACE(HandChoiceText(c));
    const HandJob printed = PrintByHand(file, GetParam(), c);
    ExpectSheetsOfTheDocument(printed, c);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, HandStackTest, ::testing::ValuesIn(kHandLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drvhost
