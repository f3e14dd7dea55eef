// The page filters together: every combination of the host's options that order, place, pair and copy the
// pages, printed in this process and read back from the job by the pages' number marks. Whatever the
// combination, each page prints once per copy, the pages of a side stand in their reading order, a back
// side belongs to its front, the job is one well-formed job and the printer turns its sheets about the
// edge the pages are bound on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "handstack.h"
#include "hostrun.h"
#include "jobsheets.h"
#include "jobsettings.h"
#include "options.h"
#include "printjob.h"
#include "sample.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"
#include "winplat/control.h"
#include "winplat/modules.h"

namespace drvhost {
namespace {

// The printer and how it prints both sides: one side only, by the duplex unit, or in two halves
// around a break (the plain 5150 has no duplex unit). A booklet is always two-sided.
enum class Sides { kSimplexDtn, kUnitDtn, kSimplex5150, kManual5150 };
// Where the pages land: one or more to a sheet side in an n-up order, or a booklet by its binding edge
// and the sheet printed first.
enum class Layout { kOneUp, kTwoUp, kFourUpDownLeft, kBookletLeftOuter, kBookletLeftInner, kBookletRightOuter,
                    kBookletRightInner };
enum class Copies { kOne, kCollated, kUncollated };

struct Combination {
  Sides sides = Sides::kSimplexDtn;
  bool back = false;
  bool faceUp = false;
  Layout layout = Layout::kOneUp;
  Copies copies = Copies::kOne;
  bool frontCover = false;
  bool backCover = false;
  bool lastPage = false;
  int pages = 1;
};

bool IsBooklet(Layout layout) { return layout >= Layout::kBookletLeftOuter; }
bool RightEdge(Layout layout) {
  return layout == Layout::kBookletRightOuter || layout == Layout::kBookletRightInner;
}
int PerSide(Layout layout) {
  return layout == Layout::kOneUp ? 1 : layout == Layout::kFourUpDownLeft ? 4 : 2;
}
int CopyCount(const Combination& c) { return c.copies == Copies::kOne ? 1 : 2; }
bool Manual(const Combination& c) {
  return c.sides == Sides::kManual5150 || (c.sides == Sides::kSimplex5150 && IsBooklet(c.layout));
}
bool TwoSidedPagefilters(const Combination& c) {
  return c.sides == Sides::kUnitDtn || c.sides == Sides::kManual5150 || IsBooklet(c.layout);
}

std::vector<std::string> Arguments(const Combination& c) {
  std::vector<std::string> args = {"--pages", std::to_string(c.pages)};
  const bool dtn = c.sides == Sides::kSimplexDtn || c.sides == Sides::kUnitDtn;
  args.insert(args.end(), {"--printer", dtn ? "5150dtn" : "5150"});
  if (c.sides == Sides::kUnitDtn || c.sides == Sides::kManual5150) args.insert(args.end(), {"--duplex", "long"});
  if (c.back) args.insert(args.end(), {"--page-order", "back"});
  if (c.faceUp) args.push_back("--face-up");
  switch (c.layout) {
    case Layout::kOneUp:
      break;
    case Layout::kTwoUp:
      args.insert(args.end(), {"--pages-per-sheet", "2"});
      break;
    case Layout::kFourUpDownLeft:
      args.insert(args.end(), {"--pages-per-sheet", "4", "--nup-order", "down-left"});
      break;
    default:
      args.insert(args.end(), {"--booklet", RightEdge(c.layout) ? "right" : "left", "--booklet-order",
                               c.layout == Layout::kBookletLeftInner || c.layout == Layout::kBookletRightInner
                                   ? "inner"
                                   : "outer"});
  }
  if (c.copies != Copies::kOne) {
    args.insert(args.end(), {"--copies", "2", "--collate", c.copies == Copies::kCollated ? "yes" : "no"});
  }
  if (c.frontCover) args.insert(args.end(), {"--front-cover", "tray2,BrochPaper"});
  if (c.backCover) args.insert(args.end(), {"--back-cover", "envelope,MatteCoated"});
  if (c.lastPage) args.insert(args.end(), {"--last-page-source", "tray2", "--last-page-type", "InkjetPaper"});
  return args;
}

std::string Describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// What a printed job shows.
struct Printed {
  bool ok = false;
  std::string error;
  size_t jobs = 0;          // spooler jobs the print made
  std::string text;         // the job's bytes
  drvtest::XLTokens tokens;
  std::vector<Sheet> sides;
};

Printed PrintCombination(const Options& options) {
  Printed printed;
  const size_t before = winplat::control::Jobs().size();
  std::vector<int> pages(static_cast<size_t>(options.pages));
  for (size_t page = 0; page < pages.size(); ++page) pages[page] = static_cast<int>(page) % kSamplePages;
  std::vector<uint8_t> job;
  // The combinations are DEVMODEs an application may hand over, whatever the sheet takes together.
  Options devMode;
  printed.ok = WithSettingsDevMode(options, DRV_MODEL_FILE, winplat::control::Root(), &devMode, &printed.error) &&
               PrintSamplePages(devMode, DRV_MODEL_FILE, pages, &job, &printed.error);
  printed.jobs = winplat::control::Jobs().size() - before;
  printed.text.assign(job.begin(), job.end());
  printed.tokens = Tokens(job);
  printed.sides = Sheets(printed.tokens);
  return printed;
}

// The pages a side shows, in their order (blank cells left out).
std::vector<int> ShownPagefilters(const Sheet& side) {
  std::vector<int> shown;
  for (const Placed& p : side.pages)
    if (p.number != 0) shown.push_back(p.number);
  return shown;
}

// The cell (column, row) of the k-th page of a side in the n-up order.
std::pair<int, int> Cell(Layout layout, int k) {
  if (layout == Layout::kFourUpDownLeft) return {1 - k / 2, k % 2};
  return {k, 0};
}

int Sign(int v) { return (v > 0) - (v < 0); }

// The paper of the sides: the source and the media type each side's BeginPage names; a side that names
// none stays on the one before it, as the driver leaves out what does not change.
struct Paper {
  std::string source, type;  // as the side reads them, and as it names them itself ("" for none)
  std::string named;
};

std::string AttributeValue(const std::string& begin, const std::string& name) {
  const size_t at = begin.find(" " + name + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 2;
  return begin.substr(from, begin.find(' ', from) - from);
}

std::vector<Paper> Papers(const std::vector<Sheet>& sides) {
  std::vector<Paper> papers;
  Paper current;
  for (const Sheet& side : sides) {
    if (std::string source = AttributeValue(side.begin, "MediaSource"); !source.empty()) current.source = source;
    current.named = AttributeValue(side.begin, "MediaType");
    if (!current.named.empty()) current.type = current.named;
    papers.push_back(current);
  }
  return papers;
}

// The papers of Arguments: the last page's, the front cover's and the back cover's.
const Paper kLastPagePaper = {"ubyte(5)", "ubyte_array(\"InkjetPaper\")", ""};
const Paper kFrontCoverPaper = {"ubyte(5)", "ubyte_array(\"BrochPaper\")", ""};
// The back cover asks for the envelope feeder, which the 5150dtn as installed has not: it prints from
// automatic selection, as a sheet shows such a tray.
const Paper kBackCoverPaper = {"ubyte(1)", "ubyte_array(\"MatteCoated\")", ""};

// With a back cover and a last-page paper, the document's last sheet is on the last-page paper and the
// back cover on its own: the cover is no page of the document. The sheets are given as front and back
// sides in the order they print; the last sheet keeps the document's paper when it is also its first
// (by hand too: the document names its paper type, the model's plain paper, and a first sheet with a type
// of its own keeps it even on the automatic tray).
// A manual-duplex job's second half goes through the sheets printed with the first, so only the first
// half's sides are read.
void CheckPapers(const Combination& c, const std::vector<Sheet>& sides,
                 const std::vector<std::pair<const Sheet*, const Sheet*>>& sheets) {
  const std::vector<Paper> papers = Papers(sides);
  const auto shows = [](const Sheet* side, int page) {
    const std::vector<int> shown = side != nullptr ? ShownPagefilters(*side) : std::vector<int>{};
    return std::find(shown.begin(), shown.end(), page) != shown.end();
  };
  // The sides of the last sheet (of each copy a manual-duplex job prints).
  std::vector<const Sheet*> last;
  bool lastIsFirst = false;
  if (TwoSidedPagefilters(c)) {
    for (const auto& [front, back] : sheets) {
      if (!shows(front, c.pages) && !shows(back, c.pages)) continue;
      last.push_back(front);
      if (back != nullptr && !Manual(c)) last.push_back(back);
      lastIsFirst = lastIsFirst || shows(front, 1) || shows(back, 1);
    }
  } else {
    for (const Sheet& side : sides) {
      if (!shows(&side, c.pages)) continue;
      last.push_back(&side);
      lastIsFirst = lastIsFirst || shows(&side, 1);
    }
  }
  lastIsFirst = lastIsFirst && !c.frontCover;
  ASSERT_FALSE(last.empty());
  const bool onLastPaper = !lastIsFirst;
  int backCovers = 0;
  for (size_t s = 0; s < sides.size(); ++s) {
    if (sides[s].breaksBefore != 0) continue;
    const Paper& paper = papers[s];
    const bool onLast = std::find(last.begin(), last.end(), &sides[s]) != last.end();
    const std::string side = "side " + std::to_string(s) + ": " + sides[s].begin;
    if (onLast && onLastPaper) {
      // The 5150 of the manual-duplex rows has no second tray: its last sheet prints from automatic selection.
      EXPECT_EQ(paper.source, Manual(c) ? std::string("ubyte(1)") : kLastPagePaper.source) << side;
      EXPECT_EQ(paper.type, kLastPagePaper.type) << side;
    } else {
      EXPECT_NE(paper.named, kLastPagePaper.type) << side;
    }
    if (paper.named == kBackCoverPaper.type) {
      EXPECT_TRUE(ShownPagefilters(sides[s]).empty()) << side;
      EXPECT_EQ(paper.source, kBackCoverPaper.source) << side;
      ++backCovers;
    }
    if (!ShownPagefilters(sides[s]).empty()) {
      EXPECT_NE(paper.named, kFrontCoverPaper.type) << side;
    }
  }
  // The back cover names its paper each time it prints after another.
  EXPECT_GE(backCovers, 1) << "the back cover on its own paper";
}

// Checks the property on one printed combination; every failure names the combination.
void CheckProperty(const Combination& c, const Printed& printed, const std::string& name) {
  SCOPED_TRACE(name + " ->" + SidesText(printed.sides));
  ASSERT_TRUE(printed.ok) << printed.error;
  // One well-formed job: one PJL job with one PCL XL stream that ends.
  EXPECT_EQ(printed.jobs, 1u);
  EXPECT_EQ(Count(printed.text, "@PJL ENTER LANGUAGE"), 1u);
  EXPECT_EQ(Count(printed.text, "@PJL EOJ"), 1u);
  ASSERT_TRUE(printed.tokens.ok) << printed.tokens.error;
  int sessions = 0, ends = 0;
  for (const drvtest::XLCommand& command : printed.tokens.commands) {
    const std::string op = drvtest::XLOperatorName(command.op);
    sessions += op == "BeginSession";
    ends += op == "EndSession";
  }
  EXPECT_EQ(sessions, 1);
  EXPECT_EQ(ends, 1);
  ASSERT_FALSE(printed.tokens.commands.empty());
  EXPECT_EQ(drvtest::XLOperatorName(printed.tokens.commands.back().op), "EndSession");

  // Each page once per copy: the copies the printer makes (QTY) times the sides' own.
  const std::vector<Sheet>& sides = printed.sides;
  int printerCopies = 1;
  if (const size_t at = printed.text.find("QTY="); at != std::string::npos)
    printerCopies = std::stoi(printed.text.substr(at + 4));
  std::map<int, int> seen;
  for (const Sheet& side : sides)
    for (const int page : ShownPagefilters(side)) seen[page] += side.copies * printerCopies;
  std::map<int, int> expected;
  for (int page = 1; page <= c.pages; ++page) expected[page] = CopyCount(c);
  EXPECT_EQ(seen, expected);

  // The order the copies come out in. One-sided, uncollated copies are each side's own: it prints twice
  // before the next (1,1,2,2,3,3); collated ones are the printer's sets of the whole document
  // (1,2,3,1,2,3). On two-sided sheets a side's own copy would print on its back, so no side there has
  // copies of its own: the duplex unit prints sets, and a manual-duplex job repeats each half's sheets
  // itself (the pairing below checks those).
  if (c.copies != Copies::kOne) {
    const bool ownCopies = c.copies == Copies::kUncollated && !TwoSidedPagefilters(c);
    for (const Sheet& side : sides) EXPECT_EQ(side.copies, ownCopies ? CopyCount(c) : 1);
    if (!Manual(c)) {
      std::vector<std::vector<int>> printedOrder, expectedOrder;
      for (int set = 0; set < printerCopies; ++set)
        for (const Sheet& side : sides)
          for (int copy = 0; copy < side.copies; ++copy) printedOrder.push_back(ShownPagefilters(side));
      for (int set = 0; set < (ownCopies ? 1 : CopyCount(c)); ++set)
        for (const Sheet& side : sides)
          for (int copy = 0; copy < (ownCopies ? CopyCount(c) : 1); ++copy) expectedOrder.push_back(ShownPagefilters(side));
      EXPECT_EQ(printedOrder, expectedOrder) << (ownCopies ? "uncollated" : "collated");
    }
  }

  // Reading order on every side.
  const int padded = (c.pages + 3) / 4 * 4;
  for (size_t s = 0; s < sides.size(); ++s) {
    const std::vector<int> shown = ShownPagefilters(sides[s]);
    ASSERT_LE(static_cast<int>(sides[s].pages.size()), PerSide(c.layout)) << "side " << s;
    if (IsBooklet(c.layout)) {
      // A booklet side carries two pages that face each other across the fold: their numbers add up to
      // the padded count plus one.
      if (shown.size() == 2) {
        EXPECT_EQ(shown[0] + shown[1], padded + 1) << "side " << s;
      }
      continue;
    }
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i], shown[i - 1] + 1) << "side " << s;
    if (!shown.empty()) {
      EXPECT_EQ((shown[0] - 1) % PerSide(c.layout), 0) << "side " << s;
    }
    // Where the pages lie: the cells of the n-up order, compared pairwise.
    const std::vector<Placed>& placed = sides[s].pages;
    for (size_t a = 0; a < placed.size(); ++a) {
      for (size_t b = a + 1; b < placed.size(); ++b) {
        if (placed[a].number == 0 || placed[b].number == 0) continue;
        const auto ca = Cell(c.layout, (placed[a].number - 1) % PerSide(c.layout));
        const auto cb = Cell(c.layout, (placed[b].number - 1) % PerSide(c.layout));
        EXPECT_EQ(Sign(placed[b].x - placed[a].x), Sign(cb.first - ca.first)) << "side " << s;
        EXPECT_EQ(Sign(placed[b].y - placed[a].y), Sign(cb.second - ca.second)) << "side " << s;
      }
    }
  }

  // The sheets: a back side belongs to its front.
  std::vector<std::pair<const Sheet*, const Sheet*>> sheets;
  if (!TwoSidedPagefilters(c)) {
    int blanks = 0;
    for (const Sheet& side : sides) blanks += ShownPagefilters(side).empty();
    EXPECT_EQ(blanks, (c.frontCover ? 1 : 0) + (c.backCover ? 1 : 0));
  } else if (Manual(c)) {
    // The first half's fronts, the break, the backs on the stack put back (handstack.h). A document whose
    // backs are all blank has no second half: its sheets are printed once per copy without a break.
    size_t fronts = 0;
    for (const Sheet& side : sides) fronts += side.breaksBefore == 0;
    const size_t breaks = Count(printed.text, std::string(120, 'H'));
    EXPECT_LE(breaks, 1u);
    const handstack::Stack stack = handstack::FollowSheets(
        sides.size(), fronts, c.faceUp ? handstack::Delivery::kFaceUp : handstack::Delivery::kFaceDown);
    EXPECT_EQ(stack.freshSheets, 0u) << "backs on fresh paper";
    EXPECT_EQ(stack.leftInTray, 0u) << "sheets left in Tray 1";
    bool backsHoldPages = false;
    for (const handstack::StackSheet& sheet : stack.sheets) {
      const Sheet* back = sheet.back ? &sides[*sheet.back] : nullptr;
      backsHoldPages = backsHoldPages || (back != nullptr && !ShownPagefilters(*back).empty());
      sheets.emplace_back(&sides[sheet.front], back);
    }
    EXPECT_EQ(breaks == 1, backsHoldPages) << "a second half exactly where a back holds a page";
  } else {
    for (size_t s = 0; s < sides.size(); s += 2)
      sheets.emplace_back(&sides[s], s + 1 < sides.size() ? &sides[s + 1] : nullptr);
  }
  // Each cover is a sheet of its own, blank on both sides (checked below): it is never the back of a page.
  // A manual-duplex job repeats its sheets per copy, the covers with them.
  if (TwoSidedPagefilters(c) && !sheets.empty()) {
    int blankSheets = 0;
    for (const auto& [front, back] : sheets) blankSheets += ShownPagefilters(*front).empty();
    const int covers = (c.frontCover ? 1 : 0) + (c.backCover ? 1 : 0);
    EXPECT_EQ(blankSheets, covers * (Manual(c) ? CopyCount(c) : 1)) << "cover sheets";
  }
  for (const auto& [front, back] : sheets) {
    const std::vector<int> f = ShownPagefilters(*front);
    const std::vector<int> b = back != nullptr ? ShownPagefilters(*back) : std::vector<int>{};
    const std::string sheet = "sheet of front (" + (f.empty() ? std::string() : std::to_string(f.front())) + ")";
    if (f.empty()) {
      // Only a cover sheet is blank in front, and it is blank behind.
      EXPECT_TRUE(b.empty()) << sheet;
      continue;
    }
    if (IsBooklet(c.layout)) {
      // The four pages of one folded sheet: k, k + 1 and the two that face them.
      std::vector<int> all = f;
      all.insert(all.end(), b.begin(), b.end());
      const int low = *std::min_element(all.begin(), all.end());
      const int k = low % 2 == 1 ? low : padded + 1 - low - 1;
      const std::vector<int> fold = {k, k + 1, padded - k, padded + 1 - k};
      for (const int page : all) EXPECT_NE(std::find(fold.begin(), fold.end(), page), fold.end()) << sheet;
      continue;
    }
    if (b.empty()) {
      EXPECT_EQ(f.back(), c.pages) << sheet << ": a blank back only behind the last page";
    } else {
      EXPECT_EQ(b.front(), f.back() + 1) << sheet;
    }
  }

  if (c.backCover && c.lastPage) CheckPapers(c, sides, sheets);

  // The printer turns the sheets itself only on the duplex unit, about the edge its pages are bound on:
  // the portrait pages' long edge (the user's choice) lies along the sheet's long edge one or four to a
  // side, and along its short edge two to a side or in a booklet, whose sheets are turned. A job printed
  // in two halves, or on one side, asks the printer for one side only and names no binding.
  EXPECT_EQ(Count(printed.text, "@PJL SET DUPLEX="), 1u);
  EXPECT_LE(Count(printed.text, "@PJL SET BINDING="), 1u);
  if (c.sides == Sides::kUnitDtn) {
    const bool turned = c.layout == Layout::kTwoUp || IsBooklet(c.layout);
    EXPECT_NE(printed.text.find("@PJL SET DUPLEX=ON"), std::string::npos);
    EXPECT_NE(printed.text.find(turned ? "@PJL SET BINDING=SHORTEDGE" : "@PJL SET BINDING=LONGEDGE"),
              std::string::npos)
        << (turned ? "the sheet is turned: its short edge" : "the pages' long edge");
  } else {
    EXPECT_NE(printed.text.find("@PJL SET DUPLEX=OFF"), std::string::npos);
    EXPECT_EQ(printed.text.find("@PJL SET BINDING="), std::string::npos);
  }
}

// The driver's libraries stay loaded over the jobs of a test, as they stay in a spooler that prints job
// after job: each job's DC then finds them loaded.
class PageFiltersTest : public drvtest::PlatformFixture {
 protected:
  void SetUp() override {
    drvtest::PlatformFixture::SetUp();
    for (const char* file : {DRVGDI_LIBRARY, DRVUI_LIBRARY}) {
      const std::string path(file);
      const std::u16string wide(path.begin(), path.end());
      held_.push_back(LoadLibraryW(wide.c_str()));
    }
  }
  void TearDown() override {
    for (HMODULE module : held_)
      if (module != nullptr) FreeLibrary(module);
    held_.clear();
    drvtest::PlatformFixture::TearDown();
  }

 private:
  std::vector<HMODULE> held_;
};

// Hand-checked cases: the sides each prints, "|" marking the break between the halves of a manual-duplex
// job and 0 a blank side.
struct Expected {
  std::vector<std::string> args;
  std::string sides;
};

TEST_F(PageFiltersTest, HandCheckedCombinationsPrintTheirSides) {
  const Expected cases[] = {
      // A booklet of three pages, face up, on the plain 5150: one sheet in two halves.
      {{"--printer", "5150", "--booklet", "left", "--face-up", "--pages", "3"}, " (1) | (2,3)"},
      // A booklet back to front in two halves: the sheets reversed, each page once, each back in its
      // front's order (the face-down stack is turned over into Tray 1).
      {{"--printer", "5150", "--duplex", "long", "--booklet", "left", "--page-order", "back", "--pages", "8"},
       " (8,1) (6,3) | (2,7) (4,5)"},
      {{"--printer", "5150", "--booklet", "left", "--page-order", "back", "--pages", "8"},
       " (8,1) (6,3) | (2,7) (4,5)"},
      // Back to front in two halves: both halves' sheets reversed; face up, the backs come to the stack
      // as it lies, the sheet printed last first.
      {{"--printer", "5150", "--duplex", "long", "--page-order", "back", "--pages", "4"}, " (1) (3) | (2) (4)"},
      {{"--printer", "5150", "--duplex", "long", "--face-up", "--pages", "3"}, " (3) (1) | (2) ()"},
      // The duplex unit: the sheets reversed, each keeping its front and back.
      {{"--face-up", "--duplex", "long", "--pages", "3"}, " (3) () (1) (2)"},
      {{"--face-up", "--duplex", "long", "--pages", "4"}, " (3) (4) (1) (2)"},
      {{"--page-order", "back", "--duplex", "long", "--pages", "3"}, " (3) () (1) (2)"},
      // Both covers: each a sheet of its own, blank behind; the other sheets reversed whole. A last sheet on
      // the last page's own paper still gets its blank back.
      {{"--pages", "8", "--duplex", "long", "--page-order", "back", "--pages-per-sheet", "2", "--front-cover",
        "tray2,BrochPaper", "--back-cover", "envelope,MatteCoated", "--last-page-source", "tray2",
        "--last-page-type", "InkjetPaper"},
       " () () (5,6) (7,8) (1,2) (3,4) () ()"},
      {{"--face-up", "--duplex", "long", "--pages", "3", "--last-page-source", "tray2", "--last-page-type",
        "InkjetPaper"},
       " (3) () (1) (2)"},
      // Both covers in two halves: the fronts of the cover sheets with the first half, their blank backs
      // with the second; pages that fit one side leave every back blank: no second half.
      {{"--printer", "5150", "--duplex", "long", "--pages", "3", "--front-cover", "tray2,BrochPaper",
        "--back-cover", "envelope,MatteCoated"},
       " () (3) (1) () | () () (2) ()"},
      {{"--printer", "5150", "--duplex", "long", "--pages", "3", "--pages-per-sheet", "4", "--front-cover",
        "tray2,BrochPaper", "--back-cover", "envelope,MatteCoated"},
       " () (1,2,3) ()"},
      {{"--pages", "8", "--booklet", "left"}, " (8,1) (2,7) (6,3) (4,5)"},
      // Uncollated copies: each page twice before the next; collated ones, the printer's sets of the
      // document (QTY); two-sided, uncollated copies print as sets too.
      {{"--pages", "3", "--copies", "2", "--collate", "no"}, " (1)x2 (2)x2 (3)x2"},
      {{"--pages", "3", "--copies", "2", "--collate", "no", "--face-up"}, " (3)x2 (2)x2 (1)x2"},
      {{"--pages", "3", "--copies", "2", "--collate", "yes"}, " (1) (2) (3) QTY=2"},
      {{"--pages", "3", "--copies", "2"}, " (1) (2) (3) QTY=2"},
      {{"--pages", "3", "--copies", "2", "--collate", "no", "--duplex", "long"}, " (1) (2) (3) QTY=2"},
  };
  for (const Expected& c : cases) {
    std::string error;
    std::optional<Options> options = ParseOptions(c.args, &error);
    ASSERT_TRUE(options) << error;
    const Printed printed = PrintCombination(*options);
    EXPECT_TRUE(printed.ok) << Describe(c.args) << ": " << printed.error;
    EXPECT_EQ(printed.jobs, 1u) << Describe(c.args);
    std::string shown = SidesText(printed.sides);
    if (const size_t at = printed.text.find("QTY="); at != std::string::npos)
      shown += " QTY=" + std::to_string(std::stoi(printed.text.substr(at + 4)));
    EXPECT_EQ(shown, c.sides) << Describe(c.args);
  }
}

// The sides with the paper each names where it changes: "@" the source, ":" the media type.
std::string PaperText(const std::vector<Sheet>& sides) {
  std::ostringstream out;
  for (const Sheet& side : sides) {
    out << " (";
    const std::vector<int> shown = ShownPagefilters(side);
    for (size_t i = 0; i < shown.size(); ++i) out << (i ? "," : "") << shown[i];
    out << ")";
    if (std::string source = AttributeValue(side.begin, "MediaSource"); !source.empty())
      out << "@" << source.substr(source.find('(') + 1, source.find(')') - source.find('(') - 1);
    if (std::string type = AttributeValue(side.begin, "MediaType"); !type.empty())
      out << ":" << type.substr(type.find('"') + 1, type.rfind('"') - type.find('"') - 1);
  }
  return out.str();
}

// A back cover with a last-page paper: the document's last sheet takes the last-page paper (tray2 is
// source 5) and the back cover keeps its own type; it asks for the envelope feeder, which the 5150dtn as
// installed has not, so it prints from automatic selection (source 1); one-sided, by the duplex unit and
// by hand.
TEST_F(PageFiltersTest, TheBackCoverKeepsItsPaperBehindTheLastSheet) {
  const std::vector<std::string> both = {"--back-cover", "envelope,MatteCoated", "--last-page-source", "tray2",
                                         "--last-page-type", "BrochPaper"};
  // The document's own sheets are of the model's plain paper, which the first of them names.
  const Expected cases[] = {
      {{"--pages", "5"}, " (1)@1:Plain (2) (3) (4) (5)@5:BrochPaper ()@1:MatteCoated"},
      // Two sides: an odd last page alone on its sheet, with its blank back; an even count, both sides.
      {{"--pages", "5", "--duplex", "long"}, " (1)@1:Plain (2) (3) (4) (5)@5:BrochPaper () ()@1:MatteCoated"},
      {{"--pages", "4", "--duplex", "long"}, " (1)@1:Plain (2) (3)@5:BrochPaper (4) ()@1:MatteCoated"},
      {{"--pages", "3", "--duplex", "long", "--face-up"},
       " ()@1:MatteCoated () (3)@5:BrochPaper () (1)@1:Plain (2)"},
      // By hand: the front of the last sheet with the first half, the cover ahead of it as the halves go
      // from the last sheet; the last sheet's blank back asks for the last sheet's paper, as its front did.
      {{"--pages", "5", "--printer", "5150", "--duplex", "long"},
       " ()@1:MatteCoated (5):BrochPaper (3):Plain (1) () ():BrochPaper (4):Plain (2)"},
  };
  for (const Expected& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), both.begin(), both.end());
    std::string error;
    std::optional<Options> options = ParseOptions(args, &error);
    ASSERT_TRUE(options) << error;
    const Printed printed = PrintCombination(*options);
    EXPECT_TRUE(printed.ok) << Describe(args) << ": " << printed.error;
    EXPECT_EQ(PaperText(printed.sides), c.sides) << Describe(args);
  }
}

// Thick plain paper, which the duplex unit does not feed, on any page group of a two-sided job: the cover
// sheet too passes through the unit for its blank back, so on the 5150dtn (unit alone) the whole job prints
// one side per sheet; on the plain 5150 it is turned by hand in two halves.
TEST_F(PageFiltersTest, ThickPlainOnAnyPageGroupKeepsTheJobOffTheDuplexUnit) {
  const Expected cases[] = {
      {{"--front-cover", "tray2,ThickPlain"}, " () (1) (2) (3) (4)"},
      {{"--back-cover", "tray2,ThickPlain"}, " (1) (2) (3) (4) ()"},
      {{"--last-page-source", "tray2", "--last-page-type", "ThickPlain"}, " (1) (2) (3) (4)"},
      {{"--printer", "5150", "--front-cover", "tray2,ThickPlain"}, " (3) (1) () | (4) (2) ()"},
  };
  for (const Expected& c : cases) {
    std::vector<std::string> args = {"--pages", "4", "--duplex", "long"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string error;
    std::optional<Options> options = ParseOptions(args, &error);
    ASSERT_TRUE(options) << error;
    const Printed printed = PrintCombination(*options);
    EXPECT_TRUE(printed.ok) << Describe(args) << ": " << printed.error;
    EXPECT_EQ(SidesText(printed.sides), c.sides) << Describe(args);
  }
}

// Combinations the command line refuses on purpose, with a message and without printing (what the document
// sheet refuses together is its own to say: sheetoptions_test).
TEST(PageFilterOptions, RefusedCombinations) {
  const std::vector<std::string> refused[] = {
      // The booklet's own options without a booklet.
      {"--booklet-order", "inner"},
      {"--booklet-paper", "a4"},
  };
  for (const std::vector<std::string>& args : refused) {
    std::string error;
    EXPECT_FALSE(ParseOptions(args, &error)) << Describe(args);
    EXPECT_FALSE(error.empty()) << Describe(args);
  }
}

// The whole matrix for one way of printing the sides: every page order, face-up choice and layout, with
// the page count, the copies, the covers and the last page's paper walked through the combinations so
// that each of them meets every other option. A booklet is two-sided whatever the duplex choice, so the
// simplex 5150dtn leaves booklets to the duplex one; the plain 5150 prints one side alike, so it is
// printed simplex only with booklets, which it prints in two halves.
std::string SidesName(const ::testing::TestParamInfo<Sides>& info) {
  constexpr const char* kNames[] = {"SimplexDtn", "DuplexUnitDtn", "Simplex5150", "ManualDuplex5150"};
  return kNames[static_cast<int>(info.param)];
}

class PageFilterMatrixTest : public PageFiltersTest, public ::testing::WithParamInterface<Sides> {};

TEST_P(PageFilterMatrixTest, EveryPageOncePerCopyOnSidesThatPair) {
  const Sides sides = GetParam();
  int row = 0;
  for (const bool back : {false, true}) {
    for (const bool faceUp : {false, true}) {
      for (int l = 0; l <= static_cast<int>(Layout::kBookletRightInner); ++l) {
        const auto layout = static_cast<Layout>(l);
        if (sides == Sides::kSimplexDtn && IsBooklet(layout)) continue;
        if (sides == Sides::kSimplex5150 && !IsBooklet(layout)) continue;
        Combination c;
        c.sides = sides;
        c.back = back;
        c.faceUp = faceUp;
        c.layout = layout;
        // The other options by the row and the way of printing, so that every value meets every other.
        const int walk = row + 7 * static_cast<int>(sides);
        c.pages = 1 + (walk * 4) % 9;
        c.copies = static_cast<Copies>(walk % 3);
        // Covers do not go with a booklet (RefusedCombinations).
        c.frontCover = !IsBooklet(layout) && (walk / 3) % 2 == 1;
        c.backCover = !IsBooklet(layout) && (walk / 2) % 2 == 1;
        c.lastPage = (walk / 6) % 2 == 1;
        ++row;
        const std::vector<std::string> args = Arguments(c);
        std::string error;
        std::optional<Options> options = ParseOptions(args, &error);
        ASSERT_TRUE(options) << Describe(args) << ": " << error;
        CheckProperty(c, PrintCombination(*options), Describe(args));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sides, PageFilterMatrixTest,
                         ::testing::Values(Sides::kSimplexDtn, Sides::kUnitDtn, Sides::kSimplex5150,
                                           Sides::kManual5150),
                         SidesName);

}  // namespace
}  // namespace drvhost
