// The sample's PCL 5e job rendered by an independent PCL interpreter, page by page against the engine's
// own drawing (and, where the engine draws no reference of a sheet, against the same interpreter's
// rendering of the PCL XL job of the same options), judged as pagejudge.h judges pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "compare.h"
#include "hoststate.h"
#include "jobsettings.h"
#include "winplat/control.h"
#include "langjudge.h"
#include "options.h"
#include "pagejudge.h"
#include "printjob.h"
#include "sample.h"
#include "samplegdi.h"
#include "support/pcl5_tokenizer.h"
#include "support/platform_fixture.h"
#include "textpage.h"
#include "winplat/winddi.h"
#include "winplat/winddiui.h"

namespace drvhost {
namespace {

// The resolution at which the judge reads the hatch and watermark pages.
constexpr int kDpiPcl5judge = 150;

using pagejudge::ExpectSame;
using pagejudge::kJudgeDpi;
using pagejudge::kReduce;

bool HaveJudge() { return std::filesystem::exists(DRV_JUDGE); }

class Pcl5JudgeTest : public drvtest::PlatformFixture {
 protected:
  // The job's pages as the interpreter renders them; empty when it failed.
  // `count` pages: page k is the sample's page k mod 6. `job`, when given, receives the job's bytes.
  std::vector<pagecmp::Image> Render(const Options& options, const char* model, const std::string& name,
                                     int count = kSamplePages, std::vector<uint8_t>* bytes = nullptr) {
    std::vector<uint8_t> job;
    std::string error;
    std::vector<int> pages;
    for (int p = 0; p < count; ++p) pages.push_back(p % kSamplePages);
    EXPECT_TRUE(PrintSamplePages(options, model, pages, &job, &error)) << error;
    if (bytes != nullptr) *bytes = job;
    const std::string folder = Root() + "/" + name;
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/job";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(job.data()),
                                                 static_cast<std::streamsize>(job.size()));
    const std::string command = std::string("'") + DRV_JUDGE + "' -q -dNOPAUSE -dBATCH -sDEVICE=png16m -r" +
                                std::to_string(kJudgeDpi) + " '-sOutputFile=" + folder + "/page-%d.png' '" +
                                file + "' >'" + folder + "/log' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the interpreter refused " << name;
    std::vector<pagecmp::Image> images;
    for (int p = 1;; ++p) {
      auto image = pagecmp::Load(folder + "/page-" + std::to_string(p) + ".png");
      if (!image) break;
      images.push_back(std::move(*image));
    }
    return images;
  }
};

// The engine's drawing of `count` pages of the sample (page k the sample's page k mod 6 with the mark of
// number k + 1), reduced to the judge's pixels, with the boxes a comparison leaves out of each.
struct References {
  std::vector<pagecmp::Image> pages;
  std::vector<std::vector<pagecmp::Box>> leftOut;
};

bool DrawReferences(int count, References* references, std::string* error) {
  Options options;
  options.language = Language::kPcl5;
  std::vector<std::pair<int, int>> pages;
  for (int p = 0; p < count; ++p) pages.emplace_back(p % kSamplePages, p + 1);
  return DrawReferencePages(options, DRV_MODEL_FILE_PCL5, pages, [&](const ReferenceImage& drawn) {
    references->pages.push_back(pagecmp::Reduce(drawn.image, kReduce));
    std::vector<pagecmp::Box> boxes;
    for (const RECT& r : drawn.leftOut) {
      // In the reduced pixels.
      boxes.push_back(pagejudge::ReducedBox(static_cast<int>(r.left), static_cast<int>(r.top),
                                            static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top),
                                            kReduce));
    }
    references->leftOut.push_back(boxes);
  }, error);
}

// Every page, vector or rasterized, against the engine's own drawing of it (the hatch of the page of
// patterns left out: the printer's hatch cells are its own).
TEST_F(Pcl5JudgeTest, EveryPagePrintsAsTheEngineDrawsItInEachRenderMode) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  References drawn;
  std::string error;
  ASSERT_TRUE(DrawReferences(kSamplePages, &drawn, &error)) << error;
  const std::vector<pagecmp::Image>& references = drawn.pages;
  const std::vector<std::vector<pagecmp::Box>>& leftOut = drawn.leftOut;
  const struct {
    const char* name;
    std::optional<int16_t> mode;
  } modes[] = {{"vector", std::nullopt}, {"graphics", 2}, {"all", 3}};
  for (const auto& m : modes) {
    Options options;
    options.language = Language::kPcl5;
    options.renderMode = m.mode;
    const std::vector<pagecmp::Image> printed = Render(options, DRV_MODEL_FILE_PCL5, m.name);
    ASSERT_EQ(printed.size(), references.size()) << m.name;
    for (size_t p = 0; p < printed.size(); ++p) {
      ExpectSame(references[p], printed[p], leftOut[p], std::string(m.name) + " page " + std::to_string(p + 1));
    }
  }
}

// The sample printed twice in one job: the second printing of a page selects the soft fonts its first
// printing sent, so no font header follows the sixth page and each reaches the printer once, and every
// page of the twelve still prints as the engine draws it.
TEST_F(Pcl5JudgeTest, ARepeatedPagePrintsWithTheFontsOfItsFirstPrinting) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  constexpr int kPages = 2 * kSamplePages;
  References drawn;
  std::string error;
  ASSERT_TRUE(DrawReferences(kPages, &drawn, &error)) << error;
  Options options;
  options.language = Language::kPcl5;
  std::vector<uint8_t> job;
  const std::vector<pagecmp::Image> printed = Render(options, DRV_MODEL_FILE_PCL5, "twice", kPages, &job);
  ASSERT_EQ(printed.size(), drawn.pages.size());
  for (size_t p = 0; p < printed.size(); ++p) {
    ExpectSame(drawn.pages[p], printed[p], drawn.leftOut[p], "page " + std::to_string(p + 1));
  }
  // The font headers ("ESC *c#D" naming the font, then "ESC )s#W" with its header) by the page they are on.
  const drvtest::Pcl5Tokens tokens = drvtest::Pcl5Tokenize(job);
  ASSERT_TRUE(tokens.ok) << tokens.error;
  std::multiset<int32_t> first;
  std::multiset<int32_t> second;
  int32_t id = -1;
  int pages = 0;
  for (const drvtest::Pcl5Token& t : tokens.tokens) {
    if (t.kind == drvtest::Pcl5Token::Kind::kControl && t.name == "\f") ++pages;
    if (t.name == "*cD") id = t.Integer();
    if (t.name == ")sW") (pages < kSamplePages ? first : second).insert(id);
  }
  EXPECT_EQ(pages, kPages);
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(second.empty()) << second.size() << " fonts sent again";
  EXPECT_EQ(std::set<int32_t>(first.begin(), first.end()).size(), first.size()) << "a font sent twice";
}

// The page placements the engine draws no reference of: pages four to a sheet, at half scale and in
// landscape print as the PCL XL job of the same options does.
TEST_F(Pcl5JudgeTest, PlacedPagesPrintAsThePclXlJobOfTheSameOptions) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  const struct {
    const char* name;
    int pagesPerSheet;
    int scale;
    bool landscape;
  } cases[] = {{"4-up", 4, 100, false}, {"half", 1, 50, false}, {"landscape", 1, 100, true}};
  for (const auto& c : cases) {
    Options options;
    options.pagesPerSheet = c.pagesPerSheet;
    options.scale = c.scale;
    options.landscape = c.landscape;
    const std::vector<pagecmp::Image> xl = Render(options, DRV_MODEL_FILE, std::string(c.name) + "-xl");
    options.language = Language::kPcl5;
    const std::vector<pagecmp::Image> pcl5 = Render(options, DRV_MODEL_FILE_PCL5, std::string(c.name) + "-pcl5");
    ASSERT_EQ(pcl5.size(), xl.size()) << c.name;
    ASSERT_FALSE(pcl5.empty()) << c.name;
    for (size_t p = 0; p < pcl5.size(); ++p) {
      ExpectSame(xl[p], pcl5[p], {}, std::string(c.name) + " sheet " + std::to_string(p + 1));
    }
  }
}

// One sample page of each job, at the same resolution, in blocks of `factor` x `factor` pixels.
void ExpectSameAs(const pagecmp::Image& xl, const pagecmp::Image& pcl5, int factor, const std::string& what) {
  pagecmp::Options compare;
  compare.factor = factor;
  compare.tolerance = pagejudge::kTolerance;
  const auto result = pagecmp::Compare(xl, pcl5, compare);
  ASSERT_TRUE(result.has_value()) << what << ": sizes " << xl.width << "x" << xl.height << " and " << pcl5.width
                                  << "x" << pcl5.height;
  EXPECT_LE(result->share, pagejudge::kLimit) << what;
}

// The sample page lands where the PCL XL job puts it on every paper the PCL 5e model takes, in both
// orientations: each paper's logical page is its own.
TEST_F(Pcl5JudgeTest, EveryPapersPagePrintsAsThePclXlJob) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  const struct {
    const char* paper;
    bool landscape;
  } cases[] = {{"letter", false}, {"a4", false}, {"a4", true}, {"legal", false}, {"executive", true}};
  for (const auto& c : cases) {
    const std::string what = std::string(c.paper) + (c.landscape ? " landscape" : "");
    Options options;
    options.paper = c.paper;
    options.landscape = c.landscape;
    std::vector<pagecmp::Image> printed[2];
    for (const Language language : {Language::kPclXl, Language::kPcl5}) {
      options.language = language;
      std::vector<uint8_t> job;
      std::string error;
      const int pages[] = {0};
      ASSERT_TRUE(PrintSamplePages(options, langjudge::ModelOf(language), pages, &job, &error)) << what << error;
      printed[language == Language::kPcl5 ? 1 : 0] =
          langjudge::RenderJob(job, language, kDpiPcl5judge, Root() + "/" + what + std::to_string(static_cast<int>(language)));
    }
    ASSERT_EQ(printed[0].size(), 1u) << what;
    ASSERT_EQ(printed[1].size(), 1u) << what;
    // Single pixels: a shape moved by two dots at 600 dpi shows.
    ExpectSameAs(printed[0][0], printed[1][0], 1, what);
  }
}

// A binary PPM file (as the interpreter writes it: "P6", width, height, 255, then the pixels); nullopt
// when the file is missing or not such a file.
std::optional<pagecmp::Image> LoadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string magic;
  in >> magic;
  const auto number = [&]() -> int {
    int value = -1;
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 16, '\n');
    in >> value;
    return value;
  };
  const int width = number(), height = number(), top = number();
  if (magic != "P6" || width <= 0 || height <= 0 || top != 255 || width > 1 << 15 || height > 1 << 15) return std::nullopt;
  in.get();
  std::vector<unsigned char> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  pagecmp::Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(bytes.size() / 3);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = (uint32_t{bytes[3 * i]} << 16) | (uint32_t{bytes[3 * i + 1]} << 8) | bytes[3 * i + 2];
  return image;
}

// The job of one sheet, rendered by the interpreter at `dpi` into an uncompressed picture (a page at
// 600 dpi is written and read ten times faster so than as PNG); nullopt when it failed (a failure of the test).
std::optional<pagecmp::Image> RenderSheet(const std::vector<uint8_t>& job, int dpi, const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/job";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(job.data()),
                                               static_cast<std::streamsize>(job.size()));
  const std::string command = std::string("'") + DRV_JUDGE + "' -q -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r" +
                              std::to_string(dpi) + " -dFirstPage=1 -dLastPage=1 '-sOutputFile=" + folder +
                              "/sheet.ppm' '" + file + "' >'" + folder + "/log' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "the interpreter refused the job in " << folder;
  std::optional<pagecmp::Image> sheet = LoadPpm(folder + "/sheet.ppm");
  // A sheet at 600 dpi is a hundred megabytes: the picture in memory is all that is kept.
  std::error_code ignored;
  std::filesystem::remove(folder + "/sheet.ppm", ignored);
  return sheet;
}

// How finely a picture is hatched inside a box: the changes between ink and paper met along every row and
// every column of the box, per thousand dots of line. A hatch of cells twice as large meets half as many;
// paper or a solid fill meets none.
double HatchChanges(const pagecmp::Image& image, const pagecmp::Box& box) {
  const auto ink = [&](int x, int y) {
    const uint32_t p = image.At(x, y);
    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 160;
  };
  const int right = std::min(image.width, box.x + box.width), bottom = std::min(image.height, box.y + box.height);
  const int left = std::max(0, box.x), top = std::max(0, box.y);
  if (right - left < 2 || bottom - top < 2) return 0;
  long long changes = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left + 1; x < right; ++x) changes += ink(x, y) != ink(x - 1, y);
  for (int x = left; x < right; ++x)
    for (int y = top + 1; y < bottom; ++y) changes += ink(x, y) != ink(x, y - 1);
  const long long dots = static_cast<long long>(bottom - top) * (right - left - 1) +
                         static_cast<long long>(right - left) * (bottom - top - 1);
  return 1000.0 * static_cast<double>(changes) / static_cast<double>(dots);
}

// Whether `printed` is hatched as finely as `expected` inside the box: within a sixth, and `expected` a hatch.
::testing::AssertionResult HatchedAlike(const pagecmp::Image& expected, const pagecmp::Image& printed,
                                        const pagecmp::Box& box) {
  const double want = HatchChanges(expected, box), got = HatchChanges(printed, box);
  if (want < 20) return ::testing::AssertionFailure() << "the expected picture shows no hatch (" << want << ")";
  if (std::abs(got - want) > want / 6)
    return ::testing::AssertionFailure() << got << " changes per 1000 dots where " << want << " are expected";
  return ::testing::AssertionSuccess() << got << " changes per 1000 dots, " << want << " expected";
}

// The hatched square of the page of patterns, read at 600 dpi: the PCL 5e job's hatch repeats as the
// PCL XL job's does, in colour and in greys, and at the draft and high qualities' 300 and 1200 dpi. The
// measure itself refuses a square left white, filled solid or hatched in cells of twice the size.
TEST_F(Pcl5JudgeTest, TheHatchRepeatsAsInThePclXlJobInColourAndGrey) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  constexpr int kHatchDpi = 600;
  constexpr int kHatchPage = 1;
  const struct {
    const char* name;
    bool grey;
    std::vector<std::string> args;
  } cases[] = {{"colour", false, {}},
               {"grey", true, {}},
               {"colour draft", false, {"--quality", "draft"}},
               {"colour high", false, {"--quality", "high"}}};
  for (const auto& c : cases) {
    const std::string what = c.name;
    std::string error;
    std::optional<Options> parsed = ParseOptions(c.args, &error);
    ASSERT_TRUE(parsed) << what << ": " << error;
    Options options = *parsed;
    options.grey = c.grey;
    pagecmp::Image printed[2];
    for (const Language language : {Language::kPclXl, Language::kPcl5}) {
      options.language = language;
      std::vector<uint8_t> job;
      std::string error;
      const int pages[] = {kHatchPage};
      ASSERT_TRUE(PrintSamplePages(options, langjudge::ModelOf(language), pages, &job, &error)) << what << error;
      std::optional<pagecmp::Image> rendered =
          RenderSheet(job, kHatchDpi, Root() + "/hatch-" + what + std::to_string(static_cast<int>(language)));
      ASSERT_TRUE(rendered) << what;
      printed[language == Language::kPcl5 ? 1 : 0] = std::move(*rendered);
    }
    // The square on the physical page (the page's (0, 0) at the printable origin, an eighth of an inch in),
    // less a border where the two printers' edges of the hatch may differ.
    const RECT hatch = SampleLeftOut(kHatchPage).at(0);
    const int origin = kHatchDpi / 8, inset = kHatchDpi / 20;
    const pagecmp::Box box{static_cast<int>(hatch.left) * kHatchDpi / kSampleDpi + origin + inset,
                           static_cast<int>(hatch.top) * kHatchDpi / kSampleDpi + origin + inset,
                           static_cast<int>(hatch.right - hatch.left) * kHatchDpi / kSampleDpi - 2 * inset,
                           static_cast<int>(hatch.bottom - hatch.top) * kHatchDpi / kSampleDpi - 2 * inset};
    const pagecmp::Image& xl = printed[0];
    EXPECT_TRUE(HatchedAlike(xl, printed[1], box)) << what;

    // What the measure must refuse, made from the PCL XL picture: the square white, the square solid in the
    // hatch's ink, the hatch's cells doubled in size.
    pagecmp::Image white = xl, solid = xl, doubled = xl;
    uint32_t inkColour = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x) {
        const uint32_t p = xl.At(x, y);
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 160) inkColour = p;
      }
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(xl.width) + static_cast<size_t>(x);
        white.pixels[at] = 0xFFFFFF;
        solid.pixels[at] = inkColour;
        doubled.pixels[at] = xl.At(box.x + (x - box.x) / 2, box.y + (y - box.y) / 2);
      }
    EXPECT_FALSE(HatchedAlike(xl, white, box)) << what << ": a white square passes";
    EXPECT_FALSE(HatchedAlike(xl, solid, box)) << what << ": a solid square passes";
    EXPECT_FALSE(HatchedAlike(xl, doubled, box)) << what << ": cells of twice the size pass";
  }
}

// Where a picture's ink starts and how much of it there is: the leftmost and topmost dots that are not
// paper, and the sum of every dot's darkness (1 for black).
struct InkPcl5judge {
  int left = -1, top = -1, right = -1, bottom = -1;
  double amount = 0;
};

InkPcl5judge InkOf(const pagecmp::Image& image) {
  InkPcl5judge ink;
  int left = image.width, top = image.height, right = -1, bottom = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, y);
      const int sum = static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
      if (sum >= 3 * 250) continue;
      ink.amount += (765.0 - sum) / 765.0;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (ink.amount > 0) {
    ink.left = left;
    ink.top = top;
    ink.right = right;
    ink.bottom = bottom;
  }
  return ink;
}

// Where the ink starts and ends along the lines of a page of text, in every strip of `strip` lines of
// dots across them: the leftmost and rightmost dot of each strip of rows, or with `turned` (a landscape
// page on the portrait sheet) the topmost and bottommost dot of each strip of columns.
std::map<int, std::pair<int, int>> LineEnds(const pagecmp::Image& image, int strip, bool turned) {
  std::map<int, std::pair<int, int>> ends;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t p = image.At(x, y);
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) >= 3 * 250) continue;
      const int key = (turned ? x : y) / strip, at = turned ? y : x;
      auto [it, fresh] = ends.try_emplace(key, at, at);
      if (!fresh) it->second = {std::min(it->second.first, at), std::max(it->second.second, at)};
    }
  }
  return ends;
}

// The largest distance between two pictures' line ends over all strips; INT_MAX when a strip has ink in
// one picture only.
int LargestLineEndDistance(const std::map<int, std::pair<int, int>>& a, const std::map<int, std::pair<int, int>>& b) {
  if (a.size() != b.size()) return INT_MAX;
  int largest = 0;
  for (const auto& [key, ends] : a) {
    const auto it = b.find(key);
    if (it == b.end()) return INT_MAX;
    largest = std::max({largest, std::abs(ends.first - it->second.first), std::abs(ends.second - it->second.second)});
  }
  return largest;
}

// The image turned a quarter turn clockwise: a landscape sheet that one interpreter draws upright and the
// other on the portrait sheet.
pagecmp::Image TurnedClockwise(const pagecmp::Image& image) {
  pagecmp::Image turned;
  turned.width = image.height;
  turned.height = image.width;
  turned.pixels.resize(image.pixels.size());
  for (int y = 0; y < turned.height; ++y)
    for (int x = 0; x < turned.width; ++x)
      turned.pixels[static_cast<size_t>(y) * static_cast<size_t>(turned.width) + static_cast<size_t>(x)] =
          image.At(y, image.height - 1 - x);
  return turned;
}

// The PCL 5e job's picture of a sheet side against the PCL XL job's (turned first when one interpreter
// draws the landscape sheet on the portrait one): a sheet of the same size (the sizes of a custom sheet go
// to the printer in decipoints, rounded up: a dot more at most), the ink's left and top edges, and with
// `farEdges` its right and bottom ones, within `dots`, and from 0.9 to `most` times as much ink.
void ExpectInkWhereThePclXlJobPrintsIt(const pagecmp::Image& xl, pagecmp::Image& pcl5, int dots, double most,
                                       bool farEdges, const std::string& what) {
  if (xl.width != pcl5.width && xl.width == pcl5.height) pcl5 = TurnedClockwise(pcl5);
  EXPECT_NEAR(pcl5.width, xl.width, 1) << what << ": the sheet";
  EXPECT_NEAR(pcl5.height, xl.height, 1) << what << ": the sheet";
  const InkPcl5judge want = InkOf(xl), got = InkOf(pcl5);
  ASSERT_GT(want.amount, 0) << what << ": the PCL XL job printed nothing";
  EXPECT_NEAR(got.left, want.left, dots) << what;
  EXPECT_NEAR(got.top, want.top, dots) << what;
  if (farEdges) {
    EXPECT_NEAR(got.right, want.right, dots) << what;
    EXPECT_NEAR(got.bottom, want.bottom, dots) << what;
  }
  EXPECT_GE(got.amount, 0.9 * want.amount) << what;
  EXPECT_LE(got.amount, most * want.amount) << what;
}

// The language's default DEVMODE, made by the host, in landscape or portrait, with the paper changed to
// `paper` (of `width` x `length` tenths of a millimetre when both are given) and, when given, two-sided
// printing `duplex` (a DMDUP_ value); false when it failed.
bool WriteDevModePcl5judge(Language language, const std::string& file, bool landscape, WORD paper, SHORT width = 0,
                  SHORT length = 0, SHORT duplex = 0) {
  std::string output;
  if (drvtest::RunProgram({DRVHOST_FILE, "devmode", "--language", language == Language::kPcl5 ? "pcl5" : "pclxl",
                           "--out", file},
                          &output) != 0)
    return false;
  std::vector<uint8_t> bytes = ReadBytes(file);
  if (bytes.size() < sizeof(DEVMODEW)) return false;
  DEVMODEW dm;
  std::memcpy(&dm, bytes.data(), sizeof dm);
  dm.dmPaperSize = static_cast<int16_t>(paper);
  dm.dmFields = (dm.dmFields | DM_PAPERSIZE) & ~DWORD{DM_FORMNAME | DM_PAPERWIDTH | DM_PAPERLENGTH};
  if (landscape) {
    dm.dmOrientation = DMORIENT_LANDSCAPE;
    dm.dmFields |= DM_ORIENTATION;
  }
  if (width != 0 && length != 0) {
    dm.dmPaperWidth = width;
    dm.dmPaperLength = length;
    dm.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  }
  if (duplex != 0) {
    dm.dmDuplex = duplex;
    dm.dmFields |= DM_DUPLEX;
  }
  std::memcpy(bytes.data(), &dm, sizeof dm);
  return WriteJobFile(file, bytes);
}

// The lines of the sample's page of text, each ending a few dots short of the printable area's right
// edge: their last characters lie right of where the printer's logical page ends. The lines in the
// printer's resident fonts are left out: the two languages' resident faces are not the workstation's,
// and their lines end elsewhere.
bool TextAtTheRightEdge(HDC dc, int) {
  const int right = GetDeviceCaps(dc, HORZRES) - 4;
  SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  bool ok = true;
  for (const TextLine& line : TextPageLines()) {
    if (!line.faceName.empty()) continue;
    LOGFONTW font{};
    if (!TextLineFont(line, GetDeviceCaps(dc, LOGPIXELSX), &font)) return false;
    const SelectedFont selected(dc, font);
    if (!selected.Made()) return false;
    std::vector<INT> advances;
    if (line.spacing != 0) advances.assign(line.text.size(), line.spacing);
    ok = ExtTextOutW(dc, right, line.y, 0, nullptr, line.text.data(), static_cast<UINT>(line.text.size()),
                     advances.empty() ? nullptr : advances.data()) &&
         ok;
  }
  return ok;
}

// Nothing of the printable area is lost in PCL 5e: pages so small that they lie in its first eighth of an
// inch, the page-number squares of small pages, the borders of the left column of n-up sheets, the page
// on each paper, in landscape, on the envelopes and on custom sizes, and text that ends at the printable
// area's right edge print on a sheet of the PCL XL job's size, their ink where the PCL XL job prints it
// (its four edges within two dots at 600 dpi) and as much of it (within a tenth).
TEST_F(Pcl5JudgeTest, EveryDotOfThePrintableAreaPrintsWhereThePclXlJobPrintsIt) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  constexpr int kInkDpi = 600;
  // PCL 5e's thinnest pen is two dots wide where the other languages draw one: on the smallest pages,
  // which are little but hairlines, it prints up to half as much ink again (never less).
  constexpr double kHairlinePages = 1.5;
  const struct {
    const char* name;
    std::vector<std::string> args;
    double most = 1.1;  // the most ink PCL 5e may print, as a share of PCL XL's
    WORD dmPaper = 0;   // a paper the DEVMODE chooses: an envelope or a custom size, which the host names none of
    bool edgeText = false;  // the page is TextAtTheRightEdge, not the sample
    SHORT width = 0, length = 0;  // the size of DMPAPER_USER, in tenths of a millimetre
    // Whether the right and bottom ink edges are compared too: the two models' envelopes are printed to
    // different right edges (the PCL XL job's to the sheet's edge).
    bool farEdges = true;
  } cases[] = {
      {"scale 1", {"--scale", "1", "--pages", "1"}, kHairlinePages},
      {"scale 2", {"--scale", "2", "--pages", "1"}, kHairlinePages},
      {"scale 3", {"--scale", "3", "--pages", "1"}, kHairlinePages},
      {"scale 5", {"--scale", "5", "--pages", "1"}},
      {"scale 10", {"--scale", "10", "--pages", "1"}},
      {"4-up borders", {"--pages", "4", "--pages-per-sheet", "4", "--borders"}},
      {"9-up borders", {"--pages", "9", "--pages-per-sheet", "9", "--borders"}},
      {"16-up borders", {"--pages", "16", "--pages-per-sheet", "16", "--borders"}},
      {"letter", {"--paper", "letter", "--pages", "1"}},
      {"a4", {"--paper", "a4", "--pages", "1"}},
      {"legal", {"--paper", "legal", "--pages", "1"}},
      {"letter landscape", {"--paper", "letter", "--orientation", "landscape", "--pages", "1"}},
      {"a4 landscape", {"--paper", "a4", "--orientation", "landscape", "--pages", "1"}},
      {"envelope #10", {"--pages", "1"}, 1.1, DMPAPER_ENV_10, false, 0, 0, false},
      {"envelope monarch", {"--pages", "1"}, 1.1, DMPAPER_ENV_MONARCH, false, 0, 0, false},
      {"envelope DL", {"--pages", "1"}, 1.1, DMPAPER_ENV_DL, false, 0, 0, false},
      {"envelope C5", {"--pages", "1"}, 1.1, DMPAPER_ENV_C5, false, 0, 0, false},
      {"envelope B5", {"--pages", "1"}, 1.1, DMPAPER_ENV_B5, false, 0, 0, false},
      {"right-edge text letter", {"--paper", "letter"}, 1.1, 0, true},
      {"right-edge text a4", {"--paper", "a4"}, 1.1, 0, true},
      {"right-edge text letter landscape", {"--paper", "letter", "--orientation", "landscape"}, 1.1, 0, true},
      {"right-edge text a4 landscape", {"--paper", "a4", "--orientation", "landscape"}, 1.1, 0, true},
      {"custom 200 x 250 mm", {"--pages", "1"}, 1.1, DMPAPER_USER, false, 2000, 2500},
      {"custom 200 x 250 mm landscape", {"--orientation", "landscape", "--pages", "1"}, 1.1, DMPAPER_USER, false, 2000, 2500},
      {"custom 150 x 220 mm", {"--pages", "1"}, 1.1, DMPAPER_USER, false, 1500, 2200},
      {"right-edge text custom 200 x 250 mm", {}, 1.1, DMPAPER_USER, true, 2000, 2500},
      {"right-edge text custom 200 x 250 mm landscape", {"--orientation", "landscape"}, 1.1, DMPAPER_USER, true, 2000, 2500},
  };
  for (const auto& c : cases) {
    std::string error;
    std::optional<Options> options = ParseOptions(c.args, &error);
    ASSERT_TRUE(options) << c.name << ": " << error;
    std::vector<int> pages;
    for (int p = 0; p < options->pages; ++p) pages.push_back(p % kSamplePages);
    pagecmp::Image printed[2];
    for (const Language language : {Language::kPclXl, Language::kPcl5}) {
      options->language = language;
      if (c.dmPaper != 0) {
        options->devmode = Root() + "/" + c.name + std::to_string(static_cast<int>(language)) + ".dm";
        ASSERT_TRUE(WriteDevModePcl5judge(language, options->devmode, options->landscape, c.dmPaper, c.width, c.length)) << c.name;
      }
      std::vector<uint8_t> job;
      if (c.edgeText) {
        ASSERT_TRUE(PrintDrawnThroughEngine(*options, langjudge::ModelOf(language), 1, TextAtTheRightEdge, &job,
                                            &error))
            << c.name << error;
      } else if (options->scale != 100) {
        // Scales below the sheet's range: the DEVMODE carries them, as an application may hand it over.
        Options printing;
        ASSERT_TRUE(WithSettingsDevMode(*options, langjudge::ModelOf(language), winplat::control::Root(), &printing,
                                        &error))
            << c.name << error;
        ASSERT_TRUE(PrintSamplePages(printing, langjudge::ModelOf(language), pages, &job, &error)) << c.name << error;
      } else {
        ASSERT_TRUE(PrintSamplePages(*options, langjudge::ModelOf(language), pages, &job, &error)) << c.name << error;
      }
      std::optional<pagecmp::Image> sheet =
          RenderSheet(job, kInkDpi, Root() + "/ink " + c.name + std::to_string(static_cast<int>(language)));
      ASSERT_TRUE(sheet) << c.name;
      printed[language == Language::kPcl5 ? 1 : 0] = std::move(*sheet);
    }
    pagecmp::Image& xl = printed[0];
    pagecmp::Image& pcl5 = printed[1];
    ExpectInkWhereThePclXlJobPrintsIt(xl, pcl5, 2, c.most, c.farEdges, c.name);
    if (c.edgeText) {
      // Every line starts and ends where the PCL XL job's does (their glyphs may differ by a few dots).
      constexpr int kStrip = 64, kLineEnds = 8;
      const bool turned = xl.width < xl.height && options->landscape;
      EXPECT_LE(LargestLineEndDistance(LineEnds(xl, kStrip, turned), LineEnds(pcl5, kStrip, turned)), kLineEnds)
          << c.name;
    }
  }
}

// Bands a tenth of an inch wide along the four edges of the printable area: a page moved on its sheet
// shows in where its ink starts and ends, a page cut by the sheet's edge in how much ink it has.
bool PrintableAreaBands(HDC dc, int) {
  const int width = GetDeviceCaps(dc, HORZRES), length = GetDeviceCaps(dc, VERTRES);
  const int band = GetDeviceCaps(dc, LOGPIXELSX) / 10;
  const RECT bands[] = {{0, 0, width, band},
                        {0, length - band, width, length},
                        {0, 0, band, length},
                        {width - band, 0, width, length}};
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (const RECT& r : bands)
    if (FillRect(dc, &r, black) == 0) return false;
  return true;
}

// A case's name as a test's name: its letters and digits, the rest as underscores.
std::string TestNameOf(const char* name) {
  std::string made = name;
  for (char& c : made)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return made;
}

// Two-sided sheets: what the job header tells the printer of them, and, for a custom size, the DEVMODE that
// chooses it with its two-sided printing (a DMDUP_ value).
struct SheetSides {
  const char* name;
  std::vector<std::string> args;
  const char* told;
  WORD dmPaper = 0;
  SHORT width = 0, length = 0;  // the custom size, in tenths of a millimetre
  SHORT dmDuplex = 0;
};

const SheetSides kSheetSides[] = {
    {"letter long edge", {"--duplex", "long"}, "BINDING=LONGEDGE"},
    {"letter short edge", {"--duplex", "short"}, "BINDING=SHORTEDGE"},
    {"letter landscape long edge", {"--duplex", "long", "--orientation", "landscape"}, "BINDING=LONGEDGE"},
    {"letter landscape short edge", {"--duplex", "short", "--orientation", "landscape"}, "BINDING=SHORTEDGE"},
    {"a4 long edge", {"--duplex", "long", "--paper", "a4"}, "BINDING=LONGEDGE"},
    {"a4 landscape short edge", {"--duplex", "short", "--paper", "a4", "--orientation", "landscape"},
     "BINDING=SHORTEDGE"},
    // 200 x 280 mm: a custom size the duplex unit takes (its short side 7.2 to 13 inches, its long side 10.1 to 19)
    {"custom 200 x 280 mm long edge", {}, "BINDING=LONGEDGE", DMPAPER_USER, 2000, 2800, DMDUP_VERTICAL},
    {"custom 200 x 280 mm landscape short edge", {"--orientation", "landscape"}, "BINDING=SHORTEDGE", DMPAPER_USER,
     2000, 2800, DMDUP_VERTICAL},
    {"2-up long edge", {"--duplex", "long", "--pages-per-sheet", "2", "--pages", "4"}, "BINDING=SHORTEDGE"},
    {"booklet", {"--booklet", "left", "--pages", "4"}, "BINDING=SHORTEDGE"},
    {"by hand", {"--duplex", "long", "--printer", "5150"}, "DUPLEX=OFF"},
};

class Pcl5SheetSidesTest : public drvtest::PlatformFixture, public ::testing::WithParamInterface<int> {};

// Both sides of a two-sided sheet print where the PCL XL job prints them, bands along the printable area's
// edges on every page: the printer mirrors the registration on the back of a sheet that it turns over,
// along the axis about which it turns. Long- and short-edge binding, portrait and landscape, on a
// standard, a metric and a custom paper, pages placed two to a side, a booklet, and sheets turned by hand
// on the printer without a duplex unit (which prints every side as a front).
TEST_P(Pcl5SheetSidesTest, EverySideOfATwoSidedSheetPrintsWhereThePclXlJobPrintsIt) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  constexpr int kSideDpi = 300;
  const SheetSides& c = kSheetSides[GetParam()];
  std::vector<std::string> args = c.args;
  if (std::find(args.begin(), args.end(), "--pages") == args.end()) args.insert(args.end(), {"--pages", "2"});
  std::string error;
  std::optional<Options> options = ParseOptions(args, &error);
  ASSERT_TRUE(options) << error;
  std::vector<pagecmp::Image> printed[2];
  for (const Language language : {Language::kPclXl, Language::kPcl5}) {
    options->language = language;
    if (c.dmPaper != 0) {
      options->devmode = Root() + "/" + std::to_string(static_cast<int>(language)) + ".dm";
      ASSERT_TRUE(
          WriteDevModePcl5judge(language, options->devmode, options->landscape, c.dmPaper, c.width, c.length, c.dmDuplex));
    }
    std::vector<uint8_t> job;
    ASSERT_TRUE(PrintDrawnThroughEngine(*options, langjudge::ModelOf(language), options->pages, PrintableAreaBands,
                                        &job, &error))
        << error;
    EXPECT_NE(std::string(job.begin(), job.end()).find(c.told), std::string::npos) << langjudge::LanguageName(language);
    printed[language == Language::kPcl5 ? 1 : 0] = langjudge::RenderJob(
        job, language, kSideDpi, Root() + "/sides" + std::to_string(static_cast<int>(language)));
  }
  ASSERT_EQ(printed[0].size(), 2u);
  ASSERT_EQ(printed[1].size(), printed[0].size());
  for (size_t s = 0; s < printed[0].size(); ++s)
    ExpectInkWhereThePclXlJobPrintsIt(printed[0][s], printed[1][s], 1, 1.1, true, s % 2 == 0 ? "front" : "back");
}

INSTANTIATE_TEST_SUITE_P(Sheets, Pcl5SheetSidesTest, ::testing::Range(0, static_cast<int>(std::size(kSheetSides))),
                         [](const auto& info) { return TestNameOf(kSheetSides[info.param].name); });

// The printable area filled with a blue diagonal-cross hatch.
bool HatchedPrintableArea(HDC dc, int) {
  const int saved = SaveDC(dc);
  const HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(30, 80, 200));
  const bool ok = hatch != nullptr && SelectObject(dc, GetStockObject(NULL_PEN)) != nullptr &&
                  SelectObject(dc, hatch) != nullptr &&
                  Rectangle(dc, 0, 0, GetDeviceCaps(dc, HORZRES) + 1, GetDeviceCaps(dc, VERTRES) + 1) != 0;
  RestoreDC(dc, saved);
  if (hatch != nullptr) DeleteObject(hatch);
  return ok;
}

// Whether a dot is ink: darker than a light grey.
bool IsInk(const pagecmp::Image& image, int x, int y) {
  const uint32_t p = image.At(x, y);
  return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 160;
}

// The share of a box's dots that are ink.
double InkShare(const pagecmp::Image& image, const pagecmp::Box& box) {
  long long ink = 0;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) ink += IsInk(image, x, y);
  return static_cast<double>(ink) / (static_cast<double>(box.width) * box.height);
}

// The repeat period of the ink in a box, along its rows (or with `down`, its columns): the least shift of
// two dots or more that carries the ink of every line onto itself but for a twentieth of its dots; 0 when
// none does up to half the box, or when the box is not hatched (paper, or ink but for a fiftieth).
int RepeatPeriod(const pagecmp::Image& image, const pagecmp::Box& box, bool down = false) {
  const double share = InkShare(image, box);
  if (share < 0.02 || share > 0.98) return 0;
  const auto ink = [&](int along, int across) {
    return down ? IsInk(image, box.x + across, box.y + along) : IsInk(image, box.x + along, box.y + across);
  };
  const int length = down ? box.height : box.width, lines = down ? box.width : box.height;
  for (int shift = 2; shift <= length / 2; ++shift) {
    const long long dots = static_cast<long long>(lines) * (length - shift);
    long long differing = 0;
    for (int line = 0; line < lines && 20 * differing <= dots; ++line)
      for (int at = 0; at + shift < length; ++at) differing += ink(at, line) != ink(at + shift, line);
    if (20 * differing <= dots) return shift;
  }
  return 0;
}

// The first `sides` sheet sides of a job, rendered by the interpreter at `dpi`: only the square of `size`
// dots at the sheet's top left corner, where the first page of each side lies, or with `size` 0 the whole
// sheet. Empty when it failed (a failure of the test).
std::vector<pagecmp::Image> RenderCorners(const std::vector<uint8_t>& job, int dpi, int size, int sides,
                                          const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/job";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(job.data()),
                                               static_cast<std::streamsize>(job.size()));
  const std::string command = std::string("'") + DRV_JUDGE + "' -q -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r" +
                              std::to_string(dpi) +
                              (size > 0 ? " -g" + std::to_string(size) + "x" + std::to_string(size) + " -dFIXEDMEDIA"
                                        : std::string()) +
                              " -dFirstPage=1 -dLastPage=" + std::to_string(sides) +
                              " '-sOutputFile=" + folder + "/side-%d.ppm' '" + file + "' >'" + folder +
                              "/log' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "the interpreter refused the job in " << folder;
  std::vector<pagecmp::Image> corners;
  for (int side = 1; side <= sides; ++side) {
    std::optional<pagecmp::Image> corner = LoadPpm(folder + "/side-" + std::to_string(side) + ".ppm");
    if (!corner) break;
    corners.push_back(std::move(*corner));
  }
  return corners;
}

// Where the PCL 5e job's hatch lies against the PCL XL job's: the shift (across, down), each within half a
// cell, that carries the PCL XL job's ink in a window of two cells at the box's corner onto the PCL 5e
// job's with the fewest differing dots (the nearer shift of two as good). Both hatches of one period,
// lines laid from the same anchor show no shift.
std::pair<int, int> HatchShift(const pagecmp::Image& xl, const pagecmp::Image& pcl5, const pagecmp::Box& box,
                               int across, int down) {
  const int width = std::min(box.width, 2 * across), height = std::min(box.height, 2 * down);
  std::pair<int, int> best{0, 0};
  long long fewest = -1;
  for (int dy = -down / 2; dy <= down / 2; ++dy) {
    for (int dx = -across / 2; dx <= across / 2; ++dx) {
      if (box.x + dx < 0 || box.y + dy < 0 || box.x + width + dx > pcl5.width || box.y + height + dy > pcl5.height)
        continue;
      long long differing = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          differing += IsInk(xl, box.x + x, box.y + y) != IsInk(pcl5, box.x + x + dx, box.y + y + dy);
      const bool nearer = std::abs(dx) + std::abs(dy) < std::abs(best.first) + std::abs(best.second);
      if (fewest < 0 || differing < fewest || (differing == fewest && nearer)) {
        fewest = differing;
        best = {dx, dy};
      }
    }
  }
  return best;
}

// Pages placed and scaled, with their colour and quality, under which a hatch's cells are judged, on the
// first `sides` sides of the job, read at `dpi` in the sheet's top left corner, or on the whole sheet
// where the first page lies elsewhere (`whole`: pages turned on the sheet). `placed`: pages several to a
// sheet, whose hatch's phase is not judged (the PCL XL job lays each placed page's pattern from the page's
// own origin, the PCL 5e job from the printable area's corner). `tiny`: a page so small that the PCL XL
// job's cells are under a dot; the PCL 5e job keeps cells of two dots, which stay a hatch.
struct HatchLayout {
  const char* name;
  std::vector<std::string> args;
  bool grey = false;
  int sides = 1;
  int dpi = 600;
  bool whole = false;
  bool placed = false;
  bool tiny = false;
};

const HatchLayout kHatchLayouts[] = {
    {"2-up", {"--pages-per-sheet", "2"}, false, 1, 600, true, true},
    {"4-up grey", {"--pages-per-sheet", "4"}, true, 1, 600, false, true},
    {"scale 25", {"--scale", "25"}},
    {"scale 150 grey", {"--scale", "150"}, true, 1, 300},
    {"2-up draft", {"--pages-per-sheet", "2", "--quality", "draft"}, false, 1, 600, true, true},
    {"scale 25 high", {"--scale", "25", "--quality", "high"}},
    {"scale 10", {"--scale", "10"}},
    {"scale 10 grey", {"--scale", "10"}, true},
    {"scale 12", {"--scale", "12"}},
    {"scale 15 grey", {"--scale", "15"}, true},
    {"scale 18", {"--scale", "18"}},
    {"scale 30", {"--scale", "30"}},
    {"scale 70 grey", {"--scale", "70"}, true},
    {"scale 400", {"--scale", "400"}, false, 1, 300},
    {"scale 5", {"--scale", "5"}, false, 1, 600, false, false, true},
    {"scale 3 high grey", {"--scale", "3", "--quality", "high"}, true, 1, 600, false, false, true},
    {"4-up scale 30", {"--pages-per-sheet", "4", "--scale", "30"}, false, 1, 600, false, true},
    {"4-up scale 50 grey", {"--pages-per-sheet", "4", "--scale", "50"}, true, 1, 600, false, true},
    {"6-up", {"--pages-per-sheet", "6"}, false, 1, 600, true, true},
    {"9-up grey", {"--pages-per-sheet", "9"}, true, 1, 600, false, true},
    {"16-up", {"--pages-per-sheet", "16"}, false, 1, 600, false, true},
    {"16-up scale 70", {"--pages-per-sheet", "16", "--scale", "70"}, false, 1, 600, false, true},
    {"two-sided", {"--duplex", "long", "--pages", "2"}, false, 2},
    {"6-up two-sided grey", {"--pages-per-sheet", "6", "--duplex", "long", "--pages", "7"}, true, 2, 600, true, true},
    {"16-up two-sided", {"--pages-per-sheet", "16", "--duplex", "short", "--pages", "17"}, false, 2, 600, false, true},
};

class Pcl5HatchCellsTest : public drvtest::PlatformFixture, public ::testing::WithParamInterface<int> {};

// A hatch's cells grow and shrink with the page as in the PCL XL job: the printable area filled with a
// hatch repeats, across and down, with the PCL XL job's period within a dot or a tenth (the printer lays
// PCL 5e's colour and grey patterns at 300 dpi, PCL XL's at the job's resolution) and prints as much of
// the hatch's ink. Pages from a tenth to four times their size, two to sixteen to a sheet, the back of a
// two-sided sheet, colour and grey, the normal, draft and high qualities.
TEST_P(Pcl5HatchCellsTest, HatchCellsScaleWithThePageAsInThePclXlJob) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  const HatchLayout& c = kHatchLayouts[GetParam()];
  std::vector<std::string> args = c.args;
  if (std::find(args.begin(), args.end(), "--pages") == args.end()) args.insert(args.end(), {"--pages", "1"});
  std::string error;
  std::optional<Options> options = ParseOptions(args, &error);
  ASSERT_TRUE(options) << error;
  options->grey = c.grey;
  // Two inches: the first page's hatch starts within an inch of the corner where the pages stand upright.
  const int corner = c.whole ? 0 : 2 * c.dpi;
  std::vector<pagecmp::Image> printed[2];
  for (const Language language : {Language::kPclXl, Language::kPcl5}) {
    options->language = language;
    std::vector<uint8_t> job;
    // Scales the sheet keeps out of its range or greys beside pages per sheet: the DEVMODE carries them, as
    // an application may hand it over.
    Options printing;
    ASSERT_TRUE(WithSettingsDevMode(*options, langjudge::ModelOf(language), winplat::control::Root(), &printing, &error))
        << error;
    ASSERT_TRUE(PrintDrawnThroughEngine(printing, langjudge::ModelOf(language), options->pages, HatchedPrintableArea,
                                        &job, &error))
        << error;
    printed[language == Language::kPcl5 ? 1 : 0] =
        RenderCorners(job, c.dpi, corner, c.sides, Root() + "/cells" + std::to_string(static_cast<int>(language)));
    ASSERT_EQ(printed[language == Language::kPcl5 ? 1 : 0].size(), static_cast<size_t>(c.sides));
  }
  for (int side = 0; side < c.sides; ++side) {
    const std::string what = side == 0 ? "front" : "back";
    const pagecmp::Image& xl = printed[0][static_cast<size_t>(side)];
    const pagecmp::Image& pcl5 = printed[1][static_cast<size_t>(side)];
    if (c.tiny) {
      const InkPcl5judge printedInk = InkOf(pcl5);
      ASSERT_GE(printedInk.left, 0) << what << ": the PCL 5e job printed nothing";
      // Cells of two pattern dots, as small as a cell stays a hatch: half the dots ink, repeating every two
      // of the printer's 300 dpi pattern dots.
      const pagecmp::Box small{printedInk.left + 2, printedInk.top + 2,
                               std::min(64, printedInk.right - printedInk.left - 4),
                               std::min(64, printedInk.bottom - printedInk.top - 4)};
      ASSERT_GT(small.width, 8) << what << ": the page's hatch is too small to judge";
      ASSERT_GT(small.height, 8) << what << ": the page's hatch is too small to judge";
      EXPECT_EQ(RepeatPeriod(pcl5, small), 2 * c.dpi / 300) << what << " across";
      EXPECT_EQ(RepeatPeriod(pcl5, small, true), 2 * c.dpi / 300) << what << " down";
      EXPECT_NEAR(InkShare(pcl5, small), 0.5, 0.1) << what << ": the share of the hatch's ink";
      continue;
    }
    // A square of 192 dots, a quarter inch in from where the PCL XL job's hatch starts: inside the first
    // page's hatch in every layout, six cells across at 600 dpi and the normal size.
    const InkPcl5judge hatch = InkOf(xl);
    ASSERT_GE(hatch.left, 0) << what << ": the PCL XL job printed nothing";
    const pagecmp::Box box{hatch.left + c.dpi / 4, hatch.top + c.dpi / 4, 192, 192};
    for (const pagecmp::Image* image : {&xl, &pcl5}) {
      ASSERT_LE(box.x + box.width, image->width) << what;
      ASSERT_LE(box.y + box.height, image->height) << what;
    }
    int cell = 0;
    int periods[2] = {0, 0};
    for (const bool down : {false, true}) {
      const int want = RepeatPeriod(xl, box, down), got = RepeatPeriod(pcl5, box, down);
      ASSERT_GT(want, 0) << what << ": the PCL XL job's hatch does not repeat";
      EXPECT_NEAR(got, want, std::max(1.0, want / 10.0)) << what << (down ? " down" : " across");
      cell = std::max(cell, want);
      periods[down ? 1 : 0] = want;
    }
    // The lines fall where the PCL XL job's fall, on a scaled or placed page too: both printers lay the
    // pattern from the printable area's corner (within a dot of the printer's 300 dpi patterns). Cells of
    // fewer than eight dots show no phase of their own to tell apart.
    if (cell >= 8 && !c.placed) {
      const auto [dx, dy] = HatchShift(xl, pcl5, box, periods[0], periods[1]);
      EXPECT_LE(std::abs(dx), 1) << what << ": the PCL 5e hatch lies " << dx << " dots across from the PCL XL job's";
      EXPECT_LE(std::abs(dy), 1) << what << ": the PCL 5e hatch lies " << dy << " dots down from the PCL XL job's";
    }
    // Where a cell has two dots or more for each of the hatch's eight pixels, both printers print every
    // pixel and the share of ink is the hatch's own. In a smaller cell each keeps some of the pixels: the
    // PCL XL job's share itself swings from a fifth to more than a half with the scale and between colour
    // and grey, while PCL 5e's stays near the hatch's.
    const bool everyPixel = cell >= 16;
    const double want = InkShare(xl, box), got = InkShare(pcl5, box);
    EXPECT_NEAR(got, want, everyPixel ? 0.05 : 0.3) << what << ": the share of the hatch's ink";
    if (everyPixel) {
      EXPECT_TRUE(HatchedAlike(xl, pcl5, box)) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Pcl5HatchCellsTest, ::testing::Range(0, static_cast<int>(std::size(kHatchLayouts))),
                         [](const auto& info) { return TestNameOf(kHatchLayouts[info.param].name); });

// The watermarks that the user-interface library draws over the page (a light grey halftone of the
// printer's list) print light grey over the page's drawing, as the PCL XL job prints them: not solid black.
TEST_F(Pcl5JudgeTest, WatermarksPrintLightGreyAsInThePclXlJob) {
  if (!HaveJudge()) GTEST_SKIP() << "no PCL interpreter at " << DRV_JUDGE;
  constexpr int kHalftoneCell = 4;
  // A state keeps the language it was installed with: one printer of each.
  const auto stateOf = [&](Language language) { return Root() + (language == Language::kPcl5 ? "/pcl5" : "/pclxl"); };
  for (const Language language : {Language::kPclXl, Language::kPcl5})
    RunHostIn(stateOf(language), {"install", "--language", language == Language::kPcl5 ? "pcl5" : "pclxl"});
  for (const char* watermark : {"Confidential", "Draft"}) {
    std::vector<pagecmp::Image> printed[2];
    for (const Language language : {Language::kPclXl, Language::kPcl5}) {
      const std::string name = std::string(watermark) + (language == Language::kPcl5 ? "-pcl5" : "-xl");
      const std::string file = Root() + "/" + name + ".job";
      RunHostIn(stateOf(language), {"--watermark", watermark, "--pages", "2", "-o", file});
      const std::vector<uint8_t> job = ReadBytes(file);
      printed[language == Language::kPcl5 ? 1 : 0] = langjudge::RenderJob(job, language, kDpiPcl5judge, Root() + "/" + name);
    }
    ASSERT_EQ(printed[0].size(), 2u) << watermark;
    ASSERT_EQ(printed[1].size(), printed[0].size()) << watermark;
    // Blocks of a halftone cell: the two printers' halftone dots need not lie in the same phase.
    for (size_t p = 0; p < printed[0].size(); ++p)
      ExpectSameAs(printed[0][p], printed[1][p], kHalftoneCell, std::string(watermark) + " page " + std::to_string(p + 1));
  }
}

}  // namespace
}  // namespace drvhost
