// The host's PostScript job: the sample document printed through the engine on the PostScript model and
// run whole by the renderer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compare.h"

#include "options.h"
#include "pagejudge.h"
#include "printjob.h"
#include "sample.h"
#include "samplecolors.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"
#include "winplat/control.h"

namespace drvhost {
namespace {

TEST(HostPostScriptOption, PicksThePostScriptModelAndItsJobFile) {
  std::string error;
  auto ps = ParseOptions({"--language", "ps"}, &error);
  ASSERT_TRUE(ps.has_value()) << error;
  EXPECT_EQ(ps->language, Language::kPostScript);
  EXPECT_STREQ(kDefaultPostScriptOutput, "drvhost-job.ps");
  EXPECT_NE(UsageText().find("pclxl|pcl5|ps"), std::string::npos);
}

// Every page of the sample printed with the options (their language PostScript): the job's text; false,
// with the message, when the driver fails the job.
bool PrintWholeSample(const Options& options, std::string* text, std::string* error) {
  std::vector<int> all;
  for (int page = 0; page < kSamplePages; ++page) all.push_back(page);
  std::vector<uint8_t> bytes;
  if (!PrintSamplePages(options, DRV_MODEL_FILE_PS, all, &bytes, error)) return false;
  text->assign(bytes.begin(), bytes.end());
  return true;
}

class HostPostScriptJobTest : public drvtest::PlatformFixture {};

// Through the engine: the page of text in the engine's fonts, which the printer does not hold.
TEST_F(HostPostScriptJobTest, PrintsTheSampleAsAPostScriptJobTheRendererRuns) {
  Options options;
  options.language = Language::kPostScript;
  std::string text, error;
  ASSERT_TRUE(PrintWholeSample(options, &text, &error)) << error;
  EXPECT_NE(text.find("@PJL ENTER LANGUAGE=POSTSCRIPT"), std::string::npos);
  EXPECT_NE(text.find("%!PS-Adobe-3.0\r\n"), std::string::npos);
  EXPECT_EQ(drvtest::CountOf(text, "%%Page: "), static_cast<size_t>(kSamplePages));
  EXPECT_NE(text.find("%%Pages: " + std::to_string(kSamplePages) + "\r\n"), std::string::npos);

  // The text page's fonts the printer does not hold are downloaded.
  EXPECT_GT(drvtest::CountOf(text, " DefineNewType1Font\r\n"), 0u);
  EXPECT_GT(drvtest::CountOf(text, " t3mF \r\n"), 0u);
  // The spooler holds one page end per page.
  const std::vector<winplat::control::Job> jobs = winplat::control::Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].pageEnds.size(), static_cast<size_t>(kSamplePages));

  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  const drvtest::GhostscriptRun run = drvtest::RunGhostscript(text);
  EXPECT_TRUE(run.Clean()) << run.output.substr(0, 4000);
  EXPECT_EQ(run.png_pages.size(), static_cast<size_t>(kSamplePages));
  ASSERT_EQ(run.ink.size(), static_cast<size_t>(kSamplePages)) << run.output.substr(0, 4000);
  for (size_t page = 0; page < run.ink.size(); ++page) EXPECT_GT(run.ink[page], 0.0) << "page " << page + 1;
}

// A job of twelve pages, the sample twice, cut into its parts as a page extractor cuts it: everything before
// the first page (header, prolog, set-up), each page, and everything from the trailer on.
struct CutJob {
  std::string text;
  std::string head;
  std::vector<std::string> pages;
  std::string trailer;
  // The job with only the page given (from 0).
  std::string Alone(size_t page) const { return head + pages[page] + trailer; }
};

std::optional<CutJob> TwelvePageJob(std::string* error) {
  Options options;
  options.language = Language::kPostScript;
  std::vector<int> pages;
  for (int page = 0; page < 12; ++page) pages.push_back(page % kSamplePages);
  std::vector<uint8_t> bytes;
  if (!PrintSamplePages(options, DRV_MODEL_FILE_PS, pages, &bytes, error)) return std::nullopt;
  CutJob job;
  job.text.assign(bytes.begin(), bytes.end());
  std::vector<size_t> starts;
  for (size_t at = job.text.find("\r\n%%Page: "); at != std::string::npos; at = job.text.find("\r\n%%Page: ", at + 2))
    starts.push_back(at + 2);
  const size_t trailer = job.text.find("\r\n%%Trailer\r\n");
  if (starts.size() != 12 || trailer == std::string::npos) {
    *error = "the job has no twelve pages and a trailer";
    return std::nullopt;
  }
  starts.push_back(trailer + 2);
  job.head = job.text.substr(0, starts[0]);
  for (size_t p = 0; p < 12; ++p) job.pages.push_back(job.text.substr(starts[p], starts[p + 1] - starts[p]));
  job.trailer = job.text.substr(trailer + 2);
  return job;
}

// The pages that the renderer draws of the job, at a low resolution, with the options given.
struct Rendered {
  drvtest::GhostscriptRun run;
  std::vector<pagecmp::Image> pages;
};
Rendered Render(const std::string& job, std::vector<std::string> options = {}, int dpi = 20) {
  options.insert(options.begin(), {"-sDEVICE=png16m", "-r" + std::to_string(dpi)});
  Rendered rendered;
  rendered.run = drvtest::RunGhostscriptWith(job, options, "png");
  for (const std::string& file : rendered.run.png_pages) {
    if (auto image = pagecmp::Load(file)) rendered.pages.push_back(std::move(*image));
  }
  drvtest::RemoveRunFolder(rendered.run);
  return rendered;
}

bool SamePixels(const pagecmp::Image& a, const pagecmp::Image& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

class HostPostScriptStructureTest : public drvtest::PlatformFixture {};

// The pages of the sample whose drawing the printer can follow with its own means (page 6 prints in the
// printer's fonts), rendered from the whole job, against the engine's own drawing of them. Page 4 masks the
// page with a cyan paint over a red shape: a PostScript printer cannot read its page, so that fill goes as
// the engine's picture of its area, and the overlap prints black as the engine draws it.
TEST_F(HostPostScriptJobTest, ThePagesOfShapesPrintAsTheEngineDrawsThem) {
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  Options options;
  options.language = Language::kPostScript;
  std::string text, error;
  ASSERT_TRUE(PrintWholeSample(options, &text, &error)) << error;
  constexpr int kPages = 5;
  const Rendered printed = Render(text, {"-dLastPage=" + std::to_string(kPages)}, pagejudge::kJudgeDpi);
  ASSERT_EQ(printed.pages.size(), static_cast<size_t>(kPages)) << printed.run.output.substr(0, 2000);
  std::vector<std::pair<int, int>> drawn;
  for (int page = 1; page <= kPages; ++page) drawn.emplace_back(page - 1, page);
  size_t page = 0;
  ASSERT_TRUE(DrawReferencePages(options, DRV_MODEL_FILE_PS, drawn, [&](const ReferenceImage& reference) {
    std::vector<pagecmp::Box> leftOut;
    for (const RECT& r : reference.leftOut) {
      leftOut.push_back(pagejudge::ReducedBox(static_cast<int>(r.left), static_cast<int>(r.top),
                                              static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top),
                                              pagejudge::kReduce));
    }
    pagejudge::ExpectSame(pagecmp::Reduce(reference.image, pagejudge::kReduce), printed.pages[page], leftOut,
                          "page " + std::to_string(page + 1));
    ++page;
  }, &error)) << error;
  EXPECT_EQ(page, static_cast<size_t>(kPages));
}

// What each raster operation makes of the page: a red square, then a cyan fill or a blit over its corner
// and the paper beside it. The operations that read the page go as the engine's picture of their area (no
// trace of their own operation in the page), those that do not, and a 1-bit blit that masks the page, stay
// vectors; either way the rendered page shows the operation's result over the red and over the paper.
TEST_F(HostPostScriptJobTest, OperationsThatReadThePageGoAsItsPictureTheOthersAsVectors) {
  struct Case {
    const char* name;
    int rop2;         // a fill with this binary operation, or 0 for a blit
    DWORD rop3;       // the blit's operation (the fill's three-operand code for the page check)
    int sourceBits;   // the blit's source: 1 (black, white, black, white) or 24 bits
    bool picture;     // sent as the picture of its area
  };
  const Case cases[] = {
      {"fill MASKPEN", R2_MASKPEN, 0xA0, 0, true},        {"fill MERGEPEN", R2_MERGEPEN, 0xFA, 0, true},
      {"fill XORPEN", R2_XORPEN, 0x5A, 0, true},          {"fill NOT", R2_NOT, 0x55, 0, true},
      {"fill MASKNOTPEN", R2_MASKNOTPEN, 0x0A, 0, true},  {"fill NOP", R2_NOP, 0xAA, 0, false},
      {"fill COPYPEN", R2_COPYPEN, 0xF0, 0, false},       {"blit SRCCOPY", 0, SRCCOPY, 24, false},
      {"blit SRCPAINT", 0, SRCPAINT, 24, true},           {"blit SRCINVERT", 0, SRCINVERT, 24, true},
      {"blit SRCAND 24 bits", 0, SRCAND, 24, true},       {"blit SRCAND 1 bit (mask)", 0, SRCAND, 1, false},
  };
  constexpr SampleRgb kUnder = sample::kRed, kPaint = sample::kCyan;
  // The blit's source, four columns over [800, 1400) x [800, 1400): two over the red, two over the paper.
  constexpr std::array<SampleRgb, 2> kSource24 = {SampleRgb{250, 200, 20}, SampleRgb{40, 90, 160}};
  constexpr std::array<SampleRgb, 2> kSource1 = {SampleRgb{0, 0, 0}, SampleRgb{255, 255, 255}};
  POINT origin{};
  const DcPageDrawer draw = [&](HDC dc, int page) {
    const Case& c = cases[page];
    origin = POINT{GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY)};
    SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH under = CreateSolidBrush(RGB(kUnder.red, kUnder.green, kUnder.blue));
    HBRUSH paint = CreateSolidBrush(RGB(kPaint.red, kPaint.green, kPaint.blue));
    HGDIOBJ kept = SelectObject(dc, under);
    bool ok = Rectangle(dc, 500, 500, 1101, 1101) != 0;
    SelectObject(dc, paint);
    if (c.rop2 != 0) {
      SetROP2(dc, c.rop2);
      ok = ok && Rectangle(dc, 800, 800, 1401, 1401) != 0;
      SetROP2(dc, R2_COPYPEN);
    } else {
      struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
      } info{};
      info.header.biSize = sizeof(BITMAPINFOHEADER);
      info.header.biWidth = 4;
      info.header.biHeight = -1;
      info.header.biPlanes = 1;
      info.header.biBitCount = static_cast<WORD>(c.sourceBits);
      info.header.biCompression = BI_RGB;
      std::array<uint8_t, 12> bits{};
      if (c.sourceBits == 1) {
        info.header.biClrUsed = 2;
        for (int i = 0; i < 2; ++i) info.colors[i] = RGBQUAD{kSource1[i].blue, kSource1[i].green, kSource1[i].red, 0};
        bits[0] = 0x50;  // 0 1 0 1
      } else {
        for (int x = 0; x < 4; ++x) {
          const SampleRgb& v = kSource24[x % 2];
          bits[x * 3] = v.blue;
          bits[x * 3 + 1] = v.green;
          bits[x * 3 + 2] = v.red;
        }
      }
      ok = ok && StretchDIBits(dc, 800, 800, 600, 600, 0, 0, 4, 1, bits.data(),
                               reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, c.rop3) != 0;
    }
    SelectObject(dc, kept);
    DeleteObject(under);
    DeleteObject(paint);
    return ok;
  };
  Options options;
  options.language = Language::kPostScript;
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(PrintDrawnThroughEngine(options, DRV_MODEL_FILE_PS, static_cast<int>(std::size(cases)), draw, &bytes,
                                      &error))
      << error;
  const std::string text(bytes.begin(), bytes.end());
  std::vector<std::string> pages;
  for (size_t at = text.find("\r\n%%Page: "); at != std::string::npos;) {
    const size_t next = text.find("\r\n%%Page: ", at + 2);
    pages.push_back(text.substr(at, (next == std::string::npos ? text.find("\r\n%%Trailer", at) : next) - at));
    at = next;
  }
  ASSERT_EQ(pages.size(), std::size(cases));

  // A three-operand operation applied to each bit of paint, source and destination.
  const auto apply = [](uint8_t rop3, SampleRgb p, SampleRgb s, SampleRgb d) {
    const auto channel = [rop3](uint8_t pc, uint8_t sc, uint8_t dc) {
      uint8_t out = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int index = ((pc >> bit) & 1) << 2 | ((sc >> bit) & 1) << 1 | ((dc >> bit) & 1);
        out = static_cast<uint8_t>(out | ((rop3 >> index) & 1) << bit);
      }
      return out;
    };
    return SampleRgb{channel(p.red, s.red, d.red), channel(p.green, s.green, d.green), channel(p.blue, s.blue, d.blue)};
  };
  constexpr int kDpi = 50, kDots = 600 / kDpi;
  const Rendered printed = Render(text, {}, kDpi);
  EXPECT_TRUE(printed.run.Clean()) << printed.run.output.substr(0, 2000);
  ASSERT_EQ(printed.pages.size(), std::size(cases)) << printed.run.output.substr(0, 2000);
  const SampleRgb white{255, 255, 255};
  for (size_t p = 0; p < std::size(cases); ++p) {
    const Case& c = cases[p];
    const auto rop3 = static_cast<uint8_t>(c.rop2 != 0 ? c.rop3 : c.rop3 >> 16);
    // Its own operation on the page, or an image of its area and none of its operation.
    const bool ownOperation = pages[p].find("\r\n" + std::to_string(rop3) + " R3\r\n") != std::string::npos;
    const bool image = pages[p].find(" AP\r\n") != std::string::npos;
    EXPECT_EQ(!ownOperation && image, c.picture) << c.name;
    // The pixels: the red alone, and the four columns over the red and over the paper.
    const auto expect = [&](int x, int y, SampleRgb wanted, const std::string& where) {
      const uint32_t got = printed.pages[p].At((x + origin.x) / kDots, (y + origin.y) / kDots);
      const int channels[3][2] = {{wanted.red, static_cast<int>(got >> 16 & 0xFF)},
                                  {wanted.green, static_cast<int>(got >> 8 & 0xFF)},
                                  {wanted.blue, static_cast<int>(got & 0xFF)}};
      for (const auto& [w, g] : channels) {
        EXPECT_LE(std::abs(w - g), pagejudge::kTolerance)
            << c.name << " " << where << ": wanted " << int{wanted.red} << "," << int{wanted.green} << ","
            << int{wanted.blue} << " got " << std::hex << got;
      }
    };
    expect(650, 650, kUnder, "red alone");
    for (int column = 0; column < 4; ++column) {
      const SampleRgb source = c.sourceBits == 1 ? kSource1[column % 2] : kSource24[column % 2];
      const SampleRgb under = column < 2 ? kUnder : white;
      expect(875 + 150 * column, 1000, apply(rop3, kPaint, source, under), "column " + std::to_string(column));
    }
  }
}

// Every device request is a feature of the set-up, framed and protected; the pages of a job whose settings
// never change hold none. A renderer asked for page 3 alone draws it as the whole job draws it.
TEST_F(HostPostScriptStructureTest, APageRangeOfTheJobDrawsItsPages) {
  std::string error;
  const auto job = TwelvePageJob(&error);
  ASSERT_TRUE(job.has_value()) << error;
  const std::vector<std::string> lines = drvtest::PsLines(job->text);
  size_t requests = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("setpagedevice") == std::string::npos) continue;
    ++requests;
    EXPECT_TRUE(i > 0 && lines[i - 1].rfind("%%BeginFeature: *", 0) == 0 && i + 1 < lines.size() &&
                lines[i + 1] == "%%EndFeature" && lines[i].rfind("[{", 0) == 0 &&
                lines[i].ends_with("} stopped cleartomark"))
        << "line " << i + 1 << ": " << lines[i];
  }
  EXPECT_GT(requests, 6u);
  for (size_t p = 0; p < job->pages.size(); ++p)
    EXPECT_EQ(drvtest::CountOf(job->pages[p], "setpagedevice"), 0u) << "page " << p + 1;

  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  const Rendered whole = Render(job->text);
  ASSERT_EQ(whole.pages.size(), 12u) << whole.run.output.substr(0, 2000);
  for (const auto& [first, last] : std::vector<std::pair<int, int>>{{3, 3}, {11, 12}}) {
    const Rendered range =
        Render(job->text, {"-dFirstPage=" + std::to_string(first), "-dLastPage=" + std::to_string(last)});
    EXPECT_TRUE(range.run.Clean()) << range.run.output.substr(0, 2000);
    ASSERT_EQ(range.pages.size(), static_cast<size_t>(last - first + 1)) << first << "-" << last;
    for (int p = first; p <= last; ++p)
      EXPECT_TRUE(SamePixels(range.pages[static_cast<size_t>(p - first)], whole.pages[static_cast<size_t>(p - 1)]))
          << "page " << p;
  }
}

// Each page cut out with the prolog, the set-up and the trailer renders without error and as it renders in
// the whole job: the fonts it uses that earlier pages downloaded come with it.
TEST_F(HostPostScriptStructureTest, EveryPageOfTheJobRendersAlone) {
  std::string error;
  const auto job = TwelvePageJob(&error);
  ASSERT_TRUE(job.has_value()) << error;
  // The font procedures are resources of the prolog, every downloaded font a resource of the page that
  // sends it.
  const size_t prolog_end = job->head.find("%%EndProlog");
  ASSERT_NE(prolog_end, std::string::npos);
  for (const char* name : {"/t1mF", "/t3mF", "/DefineNewFont", "/t42CSB"})
    EXPECT_LT(job->head.find(name), prolog_end) << name;
  for (size_t p = 0; p < job->pages.size(); ++p) {
    EXPECT_EQ(drvtest::CountOf(job->pages[p], "/t1mF {"), 0u) << "page " << p + 1;
    const std::string& page = job->pages[p];
    EXPECT_EQ(drvtest::CountOf(page, " t1mF \r\n") + drvtest::CountOf(page, " t3mF \r\n") +
                  drvtest::CountOf(page, " t42mF\r\n"),
              drvtest::CountOf(page, "%%BeginResource: font "))
        << "page " << p + 1;
  }
  if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
  const Rendered whole = Render(job->text);
  ASSERT_EQ(whole.pages.size(), 12u) << whole.run.output.substr(0, 2000);
  for (size_t p = 0; p < job->pages.size(); ++p) {
    const Rendered alone = Render(job->Alone(p));
    EXPECT_TRUE(alone.run.Clean()) << "page " << p + 1 << ": " << alone.run.output.substr(0, 2000);
    ASSERT_EQ(alone.pages.size(), 1u) << "page " << p + 1;
    EXPECT_TRUE(SamePixels(alone.pages[0], whole.pages[p])) << "page " << p + 1;
  }
}

// The size of a long job: the sample's six pages printed once and twice; the second six pages, whose fonts
// and pictures are those a page of a long job sends, show what every further six pages add. A job of 300
// pages stays within 70 MB (the pictures of the pages that read the page go in the prolog's tightest
// encoding). That each page of such a job renders alone when cut out by its comments is the test above.
TEST_F(HostPostScriptStructureTest, AThreeHundredPageJobStaysWithin70Megabytes) {
  std::vector<size_t> sizes;
  for (const int count : {kSamplePages, 2 * kSamplePages}) {
    Options options;
    options.language = Language::kPostScript;
    std::vector<int> pages;
    for (int page = 0; page < count; ++page) pages.push_back(page % kSamplePages);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(PrintSamplePages(options, DRV_MODEL_FILE_PS, pages, &bytes, &error)) << error;
    sizes.push_back(bytes.size());
  }
  ASSERT_GT(sizes[1], sizes[0]);
  const size_t perSample = sizes[1] - sizes[0];
  const size_t projected = sizes[0] + (300 / kSamplePages - 1) * perSample;
  EXPECT_LE(projected, size_t{70} * 1000 * 1000) << sizes[0] << " bytes for six pages, " << perSample
                                                 << " for each further six";
}

// The trailer keeps the header's promises: a bounding box of four numbers (the pages' media boxes), each
// page its own box, every font the job downloads among the supplied resources and every printer font it
// uses among the needed ones.
TEST_F(HostPostScriptStructureTest, TheTrailerParsesAsDocumentStructure) {
  std::string error;
  const auto job = TwelvePageJob(&error);
  ASSERT_TRUE(job.has_value()) << error;
  const std::vector<std::string> trailer = drvtest::PsLines(job->trailer);
  auto section = [&trailer](const std::string& comment) {
    std::vector<std::string> entries;
    auto at = std::find(trailer.begin(), trailer.end(), comment);
    if (at == trailer.end()) return entries;
    for (++at; at != trailer.end() && at->rfind("%%+ ", 0) == 0; ++at) entries.push_back(at->substr(4));
    return entries;
  };
  int llx = -1, lly = -1, urx = -1, ury = -1;
  char end = 0;
  const auto box = std::find_if(trailer.begin(), trailer.end(),
                                [](const std::string& l) { return l.rfind("%%BoundingBox:", 0) == 0; });
  ASSERT_NE(box, trailer.end());
  EXPECT_EQ(std::sscanf(box->c_str(), "%%%%BoundingBox: %d %d %d %d%c", &llx, &lly, &urx, &ury, &end), 4) << *box;
  EXPECT_EQ(std::vector<int>({llx, lly, urx, ury}), std::vector<int>({0, 0, 612, 792}));
  for (size_t p = 0; p < job->pages.size(); ++p) {
    const std::vector<std::string> lines = drvtest::PsLines(job->pages[p]);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "%%PageBoundingBox: 0 0 612 792") << "page " << p + 1;
  }

  const std::vector<std::string> supplied = section("%%DocumentSuppliedResources:");
  const std::vector<std::string> needed = section("%%DocumentNeededResources:");
  for (const std::string& line : drvtest::PsLines(job->text)) {
    if (line.rfind("%%BeginResource: ", 0) != 0) continue;
    const std::string resource = line.substr(17);
    EXPECT_NE(std::find(supplied.begin(), supplied.end(), resource), supplied.end()) << resource;
  }
  EXPECT_GT(std::count_if(supplied.begin(), supplied.end(), [](const std::string& r) { return r.rfind("font ", 0) == 0; }), 0);
  // The printer's own fonts the text selects by name.
  size_t resident = 0;
  for (size_t at = job->text.find("000) DF\r\n"); at != std::string::npos; at = job->text.find("000) DF\r\n", at + 1)) {
    const size_t open = job->text.rfind('(', at);
    ASSERT_NE(open, std::string::npos);
    const std::string name = "font " + job->text.substr(open + 1, at - open - 1);
    EXPECT_NE(std::find(needed.begin(), needed.end(), name), needed.end()) << name;
    ++resident;
  }
  EXPECT_GT(resident, 0u);
}

// The set-up asks for the colour model as it asks for every device key, protected; converted to PDF the job
// draws its pages and the converter has nothing to warn of, in colour and in grey.
TEST_F(HostPostScriptStructureTest, ConvertingTheJobToPdfWarnsOfNothing) {
  for (const bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    Options options;
    options.language = Language::kPostScript;
    options.grey = grey;
    std::string text, error;
    ASSERT_TRUE(PrintWholeSample(options, &text, &error)) << error;
    const size_t setup = text.find("%%BeginSetup\r\n"), setup_end = text.find("%%EndSetup\r\n");
    ASSERT_LT(setup, setup_end);
    const std::vector<std::string> lines = drvtest::PsLines(text.substr(setup, setup_end - setup));
    size_t models = 0;
    for (const std::string& line : lines) {
      if (line.find("setpagedevice") == std::string::npos) continue;
      EXPECT_TRUE(line.rfind("[{", 0) == 0 && line.ends_with("} stopped cleartomark")) << line;
      if (line.find("/ProcessColorModel") != std::string::npos) ++models;
    }
    EXPECT_EQ(models, 1u);

    if (!drvtest::HaveGhostscript()) GTEST_SKIP() << "no renderer";
    const drvtest::GhostscriptRun pdf = drvtest::RunGhostscriptWith(text, {"-sDEVICE=pdfwrite"}, "pdf");
    drvtest::RemoveRunFolder(pdf);
    EXPECT_EQ(pdf.exit_code, 0);
    EXPECT_EQ(pdf.png_pages.size(), static_cast<size_t>(kSamplePages));
    // Nothing but what the job prints itself, its page marks.
    std::istringstream output(pdf.output);
    std::string said;
    for (std::string line; std::getline(output, line);) {
      if (line.rfind("%%[", 0) != 0) said += line + "\n";
    }
    EXPECT_EQ(said, "");
  }
}

// The document's copies are asked for once: a printer that honoured the job header's count and the page
// device's both would print their product. Uncollated copies are each page's own, asked by the page device
// alone.
TEST_F(HostPostScriptJobTest, TheCopiesAreCountedOnce) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    size_t headerCounts, deviceCounts;
  } cases[] = {
      {"collated", {"--copies", "3"}, 1, 0},
      {"uncollated", {"--copies", "3", "--collate", "no"}, 0, 1},
      {"one copy", {}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--language", "ps"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string error;
    auto options = ParseOptions(args, &error);
    ASSERT_TRUE(options.has_value()) << error;
    std::vector<uint8_t> bytes;
    const int pages[] = {0, 1};
    ASSERT_TRUE(PrintSamplePages(*options, DRV_MODEL_FILE_PS, pages, &bytes, &error)) << error;
    const std::string text(bytes.begin(), bytes.end());
    const size_t start = text.find("%!PS-Adobe-3.0");
    ASSERT_NE(start, std::string::npos);
    const std::string header = text.substr(0, start), job = text.substr(start);
    // Every request of a count, whatever its number: the header's QTY lines and the page device's key.
    EXPECT_EQ(drvtest::CountOf(header, "@PJL SET QTY="), c.headerCounts);
    EXPECT_EQ(drvtest::CountOf(header, "@PJL SET QTY=3\r\n"), c.headerCounts);
    EXPECT_EQ(drvtest::CountOf(job, "/NumCopies ") > 0 ? 1u : 0u, c.deviceCounts);
    if (c.deviceCounts > 0) {
      EXPECT_EQ(drvtest::CountOf(job, "/NumCopies "), drvtest::CountOf(job, "/NumCopies 3 "));
    }
  }
}

// The device keys in force for each page when it is printed alone, cut out by its DSC comments: those of
// the set-up, then those of its own page set-up.
std::vector<std::map<std::string, std::string>> KeysOfEachPage(const std::string& text) {
  const auto keys = [](const std::string& part, std::map<std::string, std::string>& into) {
    for (const std::string& line : drvtest::PsLines(part)) {
      const size_t open = line.find("<< /"), close = line.find(" >> setpagedevice");
      if (open == std::string::npos || close == std::string::npos || close < open) continue;
      const std::string entry = line.substr(open + 3, close - open - 3);
      const size_t space = entry.find(' ');
      if (space != std::string::npos) into[entry.substr(0, space)] = entry.substr(space + 1);
    }
  };
  std::map<std::string, std::string> setup;
  const size_t first = text.find("\r\n%%Page: ");
  keys(text.substr(0, first), setup);
  std::vector<std::map<std::string, std::string>> pages;
  for (size_t at = first; at != std::string::npos;) {
    const size_t next = text.find("\r\n%%Page: ", at + 2);
    std::map<std::string, std::string> page = setup;
    keys(text.substr(at, (next == std::string::npos ? text.find("\r\n%%Trailer", at) : next) - at), page);
    pages.push_back(std::move(page));
    at = next;
  }
  return pages;
}

// A front cover from its own tray: the cover alone takes that tray; the document's pages after it, each
// printed alone or in the whole job, go back to the document's source (the printer's choice or a tray).
TEST_F(HostPostScriptJobTest, TheFrontCoversTrayFeedsTheCoverOnly) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string documentPosition;  // the pages' MediaPosition; empty: none asked for
  } cases[] = {
      {"the printer's choice", {}, "null"},
      {"tray 1", {"--source", "tray1"}, "0"},
      {"the cover's own tray", {"--source", "tray2"}, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--language", "ps", "--front-cover", "tray2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string error;
    auto options = ParseOptions(args, &error);
    ASSERT_TRUE(options.has_value()) << error;
    std::vector<uint8_t> bytes;
    const int pages[] = {0, 1, 2};
    ASSERT_TRUE(PrintSamplePages(*options, DRV_MODEL_FILE_PS, pages, &bytes, &error)) << error;
    const auto keys = KeysOfEachPage(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].count("/MediaPosition") ? keys[0].at("/MediaPosition") : "", "1") << "the cover";
    for (size_t page = 1; page < keys.size(); ++page) {
      const auto position = keys[page].find("/MediaPosition");
      EXPECT_EQ(position != keys[page].end() ? position->second : "", c.documentPosition) << "page " << page;
      const auto manual = keys[page].find("/ManualFeed");
      if (manual != keys[page].end()) {
        EXPECT_EQ(manual->second, "false") << "page " << page;
      }
    }
  }
}

// The host's peak resident memory (KB) printing the sample as a PostScript job of `pages` pages, the host
// run as its own process in a state folder of the fixture's; -1 when it fails.
long HostPeakMemory(const std::string& folder, int pages) {
  const std::string state = folder + "/state-" + std::to_string(pages);
  const std::string job = folder + "/job-" + std::to_string(pages) + ".ps";
  const std::string count = std::to_string(pages);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Freed memory is handed back at once, so that the peak is what the host holds.
    setenv("ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0", 1);
    setenv("WINPLAT_ROOT", state.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execl(DRVHOST_FILE, DRVHOST_FILE, "--language", "ps", "--pages", count.c_str(), "-o", job.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// The host copies the spooled job to its file a piece at a time: a job ten times longer (the fonts in
// place after the first pages) takes no more memory.
TEST_F(HostPostScriptStructureTest, TheHostsMemoryStaysFlatHoweverLongTheJob) {
  // Each page of the sample adds some 150 KB to the job: a host that held it would grow by 16 MB.
  const long short_job = HostPeakMemory(Root(), 12);
  const long long_job = HostPeakMemory(Root(), 120);
  ASSERT_GT(short_job, 0);
  ASSERT_GT(long_job, 0);
  EXPECT_LT(long_job - short_job, 4096) << short_job << " KB at 12 pages, " << long_job << " KB at 120";
}

}  // namespace
}  // namespace drvhost
