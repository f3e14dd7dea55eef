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
#include <string>
#include <utility>
#include <vector>

#include "hostrun.h"
#include "sample.h"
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

// The page numbers a rendered side shows: the mark of each page on it (a row of as many solid black
// squares as its number, pages 1 to 9), found as squares of the mark's size scaled to the booklet's page,
// the squares of one mark standing a pitch apart, whatever way the side is turned. Sorted; empty for a
// blank side.
std::vector<int> MarksOnSide(const drvtest::RenderedPage& side) {
  const int w = side.width, h = side.height;
  const double square = kMarkSize * kBookletPageScale * kBookletReadDpi / 600.0;
  const double pitch = kMarkPitch * kBookletPageScale * kBookletReadDpi / 600.0;
  std::vector<uint8_t> dark(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = side.At(x, y);
      dark[static_cast<size_t>(y) * w + x] = ((p >> 16) & 0xFF) < 80 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
    }
  }
  // The centres of the dark areas of a square's size, nearly filled.
  std::vector<std::pair<double, double>> squares;
  std::vector<std::pair<int, int>> stack;
  for (int y0 = 0; y0 < h; ++y0) {
    for (int x0 = 0; x0 < w; ++x0) {
      if (dark[static_cast<size_t>(y0) * w + x0] == 0) continue;
      int left = x0, right = x0, top = y0, bottom = y0;
      long area = 0;
      stack.assign(1, {x0, y0});
      dark[static_cast<size_t>(y0) * w + x0] = 0;
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        ++area;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        const std::pair<int, int> next[] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& [nx, ny] : next) {
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || dark[static_cast<size_t>(ny) * w + nx] == 0) continue;
          dark[static_cast<size_t>(ny) * w + nx] = 0;
          stack.push_back({nx, ny});
        }
      }
      const int bw = right - left + 1, bh = bottom - top + 1;
      const auto sized = [&](int extent) { return extent >= square - 0.5 && extent <= square + 2.5; };
      if (sized(bw) && sized(bh) && std::abs(bw - bh) <= 1 && area * 10 >= static_cast<long>(bw) * bh * 8)
        squares.push_back({(left + right) / 2.0, (top + bottom) / 2.0});
    }
  }
  // Squares a pitch apart (or nearly) belong to one mark.
  std::vector<int> mark(squares.size(), -1);
  std::vector<int> numbers;
  for (size_t first = 0; first < squares.size(); ++first) {
    if (mark[first] >= 0) continue;
    const int id = static_cast<int>(numbers.size());
    numbers.push_back(0);
    std::vector<size_t> open = {first};
    mark[first] = id;
    while (!open.empty()) {
      const size_t s = open.back();
      open.pop_back();
      ++numbers.back();
      for (size_t t = 0; t < squares.size(); ++t) {
        if (mark[t] >= 0) continue;
        const double d = std::hypot(squares[t].first - squares[s].first, squares[t].second - squares[s].second);
        if (d > pitch * 1.4) continue;
        mark[t] = id;
        open.push_back(t);
      }
    }
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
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
  std::vector<drvtest::RenderedPage> pages;
  printed.rendered = !job.empty() && drvtest::RenderJob(job, language.judged, kBookletReadDpi, &pages, &printed.renderError);
  for (const drvtest::RenderedPage& page : pages) printed.sides.push_back(MarksOnSide(page));
  return printed;
}

// The sheets of a job, in the order they come out, each copy the printer makes in turn: by hand the first
// half's sides are the fronts and the second half's, on the stack put back, the backs of the same sheets
// from the last; on the duplex unit every two sides are a sheet.
std::vector<BookletSheet> SheetsOf(const PrintedBooklet& printed, bool byHand) {
  std::vector<BookletSheet> sheets;
  const std::vector<BookletSide>& sides = printed.sides;
  const size_t half = sides.size() / 2;
  for (size_t i = 0; i < half; ++i)
    sheets.emplace_back(sides[byHand ? i : 2 * i], sides[byHand ? sides.size() - 1 - i : 2 * i + 1]);
  std::vector<BookletSheet> all;
  for (int copy = 0; copy < printed.printerCopies; ++copy) all.insert(all.end(), sheets.begin(), sheets.end());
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
// sheet, every document page once per copy, and a cover sheet per copy blank on both sides.
void ExpectWholeBooklet(const PrintedBooklet& printed, const BookletChoice& c, bool byHand) {
  ASSERT_EQ(printed.ran.exit, 0) << printed.ran.output;
  ASSERT_TRUE(printed.rendered) << printed.renderError;
  EXPECT_EQ(printed.jobLine, static_cast<int>(printed.sides.size())) << printed.ran.output;
  ASSERT_EQ(printed.sides.size() % 2, 0u) << "sides: " << printed.sides.size();
  const std::vector<BookletSheet> sheets = SheetsOf(printed, byHand);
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
    const std::vector<BookletSheet> expected = SheetsOf(reference, false);
    for (const char* model : {"5150", "5150dt"}) {
      if (std::string(model) == "5150dt" && !FullBookletMatrix()) continue;
      SCOPED_TRACE(model);
      const bool byHand = std::string(model) == "5150";
      const PrintedBooklet printed = PrintBookletThroughHost(file, model, language, c);
      ExpectWholeBooklet(printed, c, byHand);
      EXPECT_EQ(SheetsText(SheetsOf(printed, byHand)), SheetsText(expected));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, HandBookletTest, ::testing::ValuesIn(kBookletLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drvhost
