// The Basics and Finishing pages through the host program, as a person runs it: a printer installed into
// a state folder, its document sheet driven by --click and --set, the DEVMODE it writes printed, and
// what the job and the listing then show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "compare.h"
#include "hoststate.h"
#include "jobsheets.h"
#include "sheetlisting.h"
#include "support/judge.h"
#include "support/pclxl_tokenizer.h"
#include "support/platform_fixture.h"
#include "support/ps_support.h"

namespace drvhost {
namespace {

class HostPagesTest : public drvtest::PlatformFixture {
 protected:
  // drvhost as a program of its own with the arguments.
  static Ran Host(std::vector<std::string> args) { return RunHost(std::move(args)); }
  std::string State(const char* name) const { return Root() + "/" + name; }
  // Installs the printer into the state folder, with the configuration lines when given.
  static void Install(const std::string& state, const std::string& config = "") { InstallPrinter(state, config); }
  // The sheet closed with OK after the steps, its DEVMODE written; then the sample job printed with it.
  std::string PrintWithSheet(const std::string& state, const std::vector<std::string>& steps) {
    const std::string dm = Root() + "/sheet.dm";
    DocumentSheet(state, steps, dm);
    return PrintSample(state, {"--devmode", dm}, Root() + "/sheet.pxl");
  }
  static std::string Binding(const std::string& job) {
    const size_t at = job.find("BINDING=");
    if (at == std::string::npos) return "";
    const size_t end = job.find_first_of("\r\n", at);
    return job.substr(at + 8, end - at - 8);
  }
};

TEST_F(HostPagesTest, TheBindingEdgeFollowsTheOrientationAndTheFlip) {
  const std::string state = State("s");
  Install(state, "physical/DuplexUnit=Installed\n");
  struct Case {
    std::vector<std::string> steps;
    const char* binding;
  } cases[] = {
      {{"--click", "Basics/Landscape", "--set", "Finishing/Print on Both Sides=on"}, "SHORTEDGE"},
      {{"--set", "Finishing/Print on Both Sides=on"}, "LONGEDGE"},
      {{"--set", "Finishing/Print on Both Sides=on", "--set", "Finishing/Flip Pages Up=on"}, "SHORTEDGE"},
      {{"--click", "Basics/Landscape", "--set", "Finishing/Print on Both Sides=on", "--set",
        "Finishing/Flip Pages Up=on"},
       "LONGEDGE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Binding(PrintWithSheet(state, c.steps)), c.binding) << c.steps.back();
  }
}

int SheetsBasicspages(const std::string& job) {
  const drvtest::XLTokens tokens = StreamOf(job);
  EXPECT_TRUE(tokens.ok) << tokens.error;
  return static_cast<int>(std::count_if(tokens.commands.begin(), tokens.commands.end(), [](const auto& command) {
    return drvtest::XLOperatorName(command.op) == "BeginPage";
  }));
}

// The share of pixels that are not white in a part of a page.
double Ink(const drvtest::RenderedPage& page, int left, int top, int right, int bottom) {
  int64_t inked = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) inked += (page.At(x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
  return static_cast<double>(inked) / static_cast<double>(std::max(1, (right - left) * (bottom - top)));
}

TEST_F(HostPagesTest, FourPagesPerSheetPutTheSixSamplePagesOnTwoSheets) {
  const std::string state = State("s");
  Install(state);
  const std::string single = PrintWithSheet(state, {});
  const std::string fourUp = PrintWithSheet(state, {"--set", "Finishing/Pages per Sheet=4"});
  EXPECT_EQ(SheetsBasicspages(single), 6);
  EXPECT_EQ(SheetsBasicspages(fourUp), 2);

  // The page order is offered with four pages per sheet, greyed with one.
  const std::string dm = Root() + "/n.dm";
  const auto orderLine = [](const std::string& text) { return ControlLine(text, 3041); };
  Ran listing = Host({"--state", state, "properties", "--set", "Finishing/Pages per Sheet=4", "--out", dm});
  ASSERT_EQ(listing.exit, 0) << listing.output;
  EXPECT_TRUE(orderLine(listing.output).ends_with(" enabled")) << orderLine(listing.output);
  listing = Host({"--state", state, "properties", "--set", "Finishing/Pages per Sheet=1", "--out", dm});
  ASSERT_EQ(listing.exit, 0) << listing.output;
  EXPECT_TRUE(orderLine(listing.output).ends_with(" greyed")) << orderLine(listing.output);

  if (!drvtest::CanRender(drvtest::JobLanguage::kPclXl)) GTEST_SKIP() << "no PCL XL interpreter";
  std::vector<drvtest::RenderedPage> pages, sheets;
  std::string error;
  ASSERT_TRUE(drvtest::RenderJob(std::vector<uint8_t>(single.begin(), single.end()), drvtest::JobLanguage::kPclXl,
                                 50, &pages, &error)) << error;
  ASSERT_TRUE(drvtest::RenderJob(std::vector<uint8_t>(fourUp.begin(), fourUp.end()), drvtest::JobLanguage::kPclXl,
                                 50, &sheets, &error)) << error;
  ASSERT_EQ(pages.size(), 6u);
  ASSERT_EQ(sheets.size(), 2u);
  // Right, then down: each of the first four pages in its quarter of the first sheet, inked about as much
  // as the page itself; the second sheet holds pages 5 and 6 in its upper half.
  const auto quarter = [](const drvtest::RenderedPage& sheet, int i) {
    const int w = sheet.width / 2, h = sheet.height / 2;
    return Ink(sheet, (i % 2) * w, (i / 2) * h, (i % 2) * w + w, (i / 2) * h + h);
  };
  for (int i = 0; i < 6; ++i) {
    const double own = Ink(pages[static_cast<size_t>(i)], 0, 0, pages[0].width, pages[0].height);
    const double placed = quarter(sheets[static_cast<size_t>(i / 4)], i % 4);
    EXPECT_GT(placed, 0.0) << "page " << i + 1;
    EXPECT_NEAR(placed, own, own * 0.5 + 0.01) << "page " << i + 1;
  }
  EXPECT_EQ(quarter(sheets[1], 2), 0.0);
  EXPECT_EQ(quarter(sheets[1], 3), 0.0);
}

TEST_F(HostPagesTest, WithoutADuplexUnitTheFinishingPageOffersBothSidesByHand) {
  // The 5150dtn comes with its unit; without it, manual duplexing is what is left.
  const std::string state = State("u");
  Install(state, "physical/DuplexUnit=NotInstalled\nphysical/ManualDuplex=Enabled\n");
  const Ran listing = Host({"--state", state, "properties"});
  ASSERT_EQ(listing.exit, 0) << listing.output;
  EXPECT_NE(listing.output.find("\"Print on Both Sides (Manually)\""), std::string::npos) << listing.output;

  // The plain 5150's driver installed: its variant has no unit.
  const std::string plain = State("p");
  const Ran install = Host({"--state", plain, "install", "--printer", "5150"});
  ASSERT_EQ(install.exit, 0) << install.output;
  EXPECT_NE(install.output.find("installed duplex unit: 0"), std::string::npos) << install.output;
  const Ran plainListing = Host({"--state", plain, "properties"});
  ASSERT_EQ(plainListing.exit, 0) << plainListing.output;
  EXPECT_NE(plainListing.output.find("\"Print on Both Sides (Manually)\""), std::string::npos) << plainListing.output;
}

TEST_F(HostPagesTest, TheAboutButtonShowsTheDriversVersionAndTheInstallationsStatus) {
  const std::string state = State("s");
  Install(state);
  const Ran run = Host({"--state", state, "properties", "--click", "Basics/About..."});
  ASSERT_EQ(run.exit, 0) << run.output;
  const size_t box = run.output.find("\"About This Driver\"");
  ASSERT_NE(box, std::string::npos) << run.output;
  const std::string shown = run.output.substr(box);
  EXPECT_NE(shown.find("Version 4.26.5150.411"), std::string::npos) << shown;
  // The model's marks name the model line and the resource library's version.
  EXPECT_NE(shown.find("Static 11523 \"QX Trevan 5150 PCL"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Static 11524 \"4.26.5150.411 - Trevan 5150\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("Default Configuration"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Last Configured "), std::string::npos) << shown;
}

TEST_F(HostPagesTest, AManuallyDuplexedJobShowsTheInstructions) {
  // The plain 5150 has no duplex unit: its two-sided job is turned by hand.
  const std::string state = State("m");
  const Ran install = Host({"--state", state, "install", "--printer", "5150"});
  ASSERT_EQ(install.exit, 0) << install.output;
  const Ran run = Host({"--state", state, "--printer", "5150", "--duplex", "long", "-o", Root() + "/m.pxl"});
  ASSERT_EQ(run.exit, 0) << run.output;
  EXPECT_NE(run.output.find("dialog \"Print on Both Sides Instructions\" (7400)"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Press the Go or Select button to continue printing."), std::string::npos) << run.output;
}

TEST_F(HostPagesTest, TheFinishingPagePicturesItsOptionsAsSet) {
  const std::string state = State("s");
  Install(state, "physical/DuplexUnit=Installed\n");
  const std::string png = Root() + "/f.png";
  const Ran run = Host({"--state", state, "properties", "--set", "Finishing/Print on Both Sides=on", "--set",
                        "Finishing/Pages per Sheet=4", "--render", "Finishing", "--png", png});
  ASSERT_EQ(run.exit, 0) << run.output;
  EXPECT_GT(ReadText(png).size(), 1000u);
}

TEST_F(HostPagesTest, AQuickSetSavedOnTheBasicsPageIsListedAppliedToAJobAndDeleted) {
  const std::string state = State("s");
  Install(state);
  Ran run = Host({"--state", state, "properties", "--set", "Finishing/Pages per Sheet=4", "--set",
                  "Basics/Print Task Quick Sets=Office", "--click", "Basics/Save"});
  ASSERT_EQ(run.exit, 0) << run.output;
  // A new sheet lists it among the Quick Sets and starts on the defaults again.
  run = Host({"--state", state, "properties"});
  ASSERT_EQ(run.exit, 0) << run.output;
  const std::string quickSets = ControlLine(run.output, 1011);
  EXPECT_NE(quickSets.find("\"Print Task Quick Sets\" ComboBox"), std::string::npos) << quickSets;
  EXPECT_NE(quickSets.find("value \" Default Print Settings\" choices [\" Default Print Settings\", \"Office\"]"),
            std::string::npos)
      << quickSets;
  EXPECT_NE(ControlLine(run.output, 3015).find("value \"1\""), std::string::npos) << run.output;
  // Chosen on the next sheet, it prints the six sample pages four to a sheet.
  EXPECT_EQ(SheetsBasicspages(PrintWithSheet(state, {"--set", "Basics/Print Task Quick Sets=Office"})), 2);
  // Deleted (the question answered OK), the next sheet no longer lists it.
  run = Host({"--state", state, "properties", "--set", "Basics/Print Task Quick Sets=Office", "--answer", "ok",
              "--click", "Basics/Delete"});
  ASSERT_EQ(run.exit, 0) << run.output;
  EXPECT_NE(
      run.output.find(
          "message box \"Warning\": \"Are you sure you want to delete the selected item?\" (OK, Cancel) answered OK"),
      std::string::npos)
      << run.output;
  run = Host({"--state", state, "properties"});
  EXPECT_EQ(run.output.find("\"Office\""), std::string::npos) << ControlLine(run.output, 1011);
}

// The pictures of the sheet's preview as a person looks at them: the page numbers (blue glyphs on the
// sheet) stand in a grid of cells, and a chosen watermark lies along the sheet's diagonal.
class HostPreviewTest : public HostPagesTest {
 protected:
  struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  // The picture of the page after the steps.
  pagecmp::Image Render(const std::string& state, std::vector<std::string> steps, const std::string& page) {
    const std::string png = Root() + "/" + page + ".png";
    std::vector<std::string> args = {"--state", state, "properties"};
    args.insert(args.end(), steps.begin(), steps.end());
    args.insert(args.end(), {"--render", page, "--png", png});
    const Ran run = Host(args);
    EXPECT_EQ(run.exit, 0) << run.output;
    std::optional<pagecmp::Image> image = pagecmp::Load(png);
    EXPECT_TRUE(image.has_value()) << png;
    return image.value_or(pagecmp::Image{});
  }
  // The connected parts of pure blue at least `tall` pixels high and wider than a bar: the page numbers
  // (the first cell's emblem is smaller; its bar may join its number).
  static std::vector<Box> BlueGlyphs(const pagecmp::Image& image, int tall) {
    std::vector<Box> found;
    std::vector<bool> seen(image.pixels.size(), false);
    const auto blue = [&](int x, int y) { return image.At(x, y) == 0x0000FFu; };
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x);
        if (seen[at] || !blue(x, y)) continue;
        Box box{x, y, x, y};
        std::vector<std::pair<int, int>> stack{{x, y}};
        seen[at] = true;
        while (!stack.empty()) {
          const auto [px, py] = stack.back();
          stack.pop_back();
          box = Box{std::min(box.left, px), std::min(box.top, py), std::max(box.right, px), std::max(box.bottom, py)};
          for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
              const int qx = px + dx, qy = py + dy;
              if (qx < 0 || qy < 0 || qx >= image.width || qy >= image.height || !blue(qx, qy)) continue;
              const size_t q = static_cast<size_t>(qy) * static_cast<size_t>(image.width) + static_cast<size_t>(qx);
              if (seen[q]) continue;
              seen[q] = true;
              stack.push_back({qx, qy});
            }
          }
        }
        // The emblem's bar, two pixels wide, stands apart from the number where the cell's place parts them.
        if (box.bottom - box.top + 1 >= tall && box.right - box.left + 1 > 2) found.push_back(box);
      }
    }
    return found;
  }
  // How many distinct values (within the tolerance) the list holds.
  static size_t Distinct(std::vector<int> values, int tolerance) {
    std::sort(values.begin(), values.end());
    size_t count = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      if (i == 0 || values[i] - values[i - 1] > tolerance) ++count;
    }
    return count;
  }
};

TEST_F(HostPreviewTest, PagesPerSheetShowTheirNumberedCellsInRowsAndColumns) {
  const std::string state = State("s");
  Install(state);
  const struct {
    std::vector<std::string> steps;
    size_t rows, columns;
  } cases[] = {
      {{"--set", "Finishing/Pages per Sheet=4"}, 2, 2},
      {{"--click", "Basics/Landscape", "--set", "Finishing/Pages per Sheet=6"}, 3, 2},  // a portrait sheet
      {{"--set", "Finishing/Pages per Sheet=6"}, 2, 3},                                  // a landscape sheet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps.back());
    const std::vector<Box> glyphs = BlueGlyphs(Render(state, c.steps, "Finishing"), 8);
    ASSERT_EQ(glyphs.size(), c.rows * c.columns);
    std::vector<int> tops, lefts;
    for (const Box& glyph : glyphs) {
      tops.push_back(glyph.top);
      lefts.push_back(glyph.left);
    }
    EXPECT_EQ(Distinct(tops, 4), c.rows);
    EXPECT_EQ(Distinct(lefts, 4), c.columns);
  }
}

TEST_F(HostPreviewTest, AChosenWatermarkLiesAlongTheSheetsDiagonalAsPrinted) {
  const std::string state = State("s");
  Install(state);
  const pagecmp::Image plain = Render(state, {}, "Effects");
  const pagecmp::Image marked = Render(state, {"--set", "Effects/Watermarks=Draft"}, "Effects");
  ASSERT_EQ(plain.width, marked.width);
  ASSERT_EQ(plain.height, marked.height);
  // The watermark's pixels: light greys that only the marked picture has.
  std::vector<std::pair<double, double>> points;
  for (int y = 0; y < marked.height; ++y) {
    for (int x = 0; x < marked.width; ++x) {
      const uint32_t pixel = marked.At(x, y);
      const uint32_t r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
      if (pixel != plain.At(x, y) && r == g && g == b && r > 150 && r < 250) points.emplace_back(x, y);
    }
  }
  ASSERT_GE(points.size(), 100u);
  double mx = 0, my = 0;
  for (const auto& [x, y] : points) {
    mx += x;
    my += y;
  }
  mx /= static_cast<double>(points.size());
  my /= static_cast<double>(points.size());
  double sxx = 0, syy = 0, sxy = 0;
  for (const auto& [x, y] : points) {
    sxx += (x - mx) * (x - mx);
    syy += (y - my) * (y - my);
    sxy += (x - mx) * (y - my);
  }
  // The main direction of the text, rising to the right (rows grow downwards): the printed job's angle,
  // the diagonal of a Letter page, 52 degrees.
  const double degrees = -0.5 * std::atan2(2 * sxy, sxx - syy) * 180 / M_PI;
  EXPECT_NEAR(degrees, std::atan(11.0 / 8.5) * 180 / M_PI, 4.0);
}

// The binding edge the preview ticks is the edge the job binds: the ticks along a side of the sheet as the
// page shows it, read as the paper's long or short edge for the orientation shown. With a booklet the
// picture shows the folded sheet with its fold line and no edge ticks.
class HostBindingPreviewTest : public HostPreviewTest {
 protected:
  // Rows (or columns) of a picture that cross a binding tick: from the page's background, a short gray stroke, then a black
  // one of 4 to 8 pixels across the sheet's outline into its white (or the same from the other side).
  static int Crossings(const pagecmp::Image& image, bool rows) {
    constexpr uint32_t kGray = 0x808080u, kWhite = 0xFFFFFFu, kBlack = 0u;
    const int lines = rows ? image.height : image.width;
    const int length = rows ? image.width : image.height;
    int found = 0;
    for (int line = 0; line < lines; ++line) {
      std::vector<std::pair<uint32_t, int>> runs;
      for (int i = 0; i < length; ++i) {
        const uint32_t pixel = (rows ? image.At(i, line) : image.At(line, i)) & 0xFFFFFFu;
        if (!runs.empty() && runs.back().first == pixel) {
          ++runs.back().second;
        } else {
          runs.emplace_back(pixel, 1);
        }
      }
      const auto background = [&](size_t k) {
        return runs[k].first != kGray && runs[k].first != kWhite && runs[k].first != kBlack;
      };
      const auto is = [&](size_t k, uint32_t colour, int least, int most) {
        return runs[k].first == colour && runs[k].second >= least && runs[k].second <= most;
      };
      bool crossed = false;
      for (size_t i = 0; i + 3 < runs.size() && !crossed; ++i) {
        crossed = (background(i) && is(i + 1, kGray, 1, 3) && is(i + 2, kBlack, 4, 8) && is(i + 3, kWhite, 1, length)) ||
                  (is(i, kWhite, 1, length) && is(i + 1, kBlack, 4, 8) && is(i + 2, kGray, 1, 3) && background(i + 3));
      }
      found += crossed ? 1 : 0;
    }
    return found;
  }

  struct Case {
    std::vector<std::string> steps;
    const char* binding;  // the job's; "" for a booklet
  };
  void Check(bool landscape, const std::vector<Case>& cases) {
    const std::string state = State("s");
    Install(state, "physical/DuplexUnit=Installed\n");
    for (const Case& c : cases) {
      std::vector<std::string> steps = c.steps;
      if (landscape) steps.insert(steps.begin(), {"--click", "Basics/Landscape"});
      std::string what;
      for (const std::string& step : steps) what += step + " ";
      SCOPED_TRACE(what);
      // One sheet: its DEVMODE and the picture of its Finishing page; then the job printed with it.
      const std::string dm = Root() + "/b.dm", png = Root() + "/b.png", job = Root() + "/b.pxl";
      std::vector<std::string> args = {"--state", state, "properties", "--out", dm, "--render", "Finishing", "--png", png};
      args.insert(args.end(), steps.begin(), steps.end());
      Ran run = Host(args);
      ASSERT_EQ(run.exit, 0) << run.output;
      run = Host({"--state", state, "--devmode", dm, "-o", job});
      ASSERT_EQ(run.exit, 0) << run.output;
      const std::string binding = Binding(ReadText(job));
      const std::optional<pagecmp::Image> picture = pagecmp::Load(png);
      ASSERT_TRUE(picture.has_value());
      // Ticks along a side cross rows; ticks along the top or bottom cross columns.
      const int side = Crossings(*picture, true);
      const int top = Crossings(*picture, false);
      if (*c.binding == '\0') {
        // The booklet's fold is its binding: the sheets turn on their short edge, and no edge is ticked.
        EXPECT_EQ(binding, "SHORTEDGE");
        EXPECT_EQ(side + top, 0);
        continue;
      }
      EXPECT_EQ(binding, c.binding);
      ASSERT_TRUE((side >= 5) != (top >= 5)) << "side " << side << ", top " << top;
      // The sheet's sides are its long edges in portrait, its short edges in landscape.
      const bool alongSide = side >= 5;
      EXPECT_EQ(alongSide != landscape ? "LONGEDGE" : "SHORTEDGE", binding);
    }
  }
};

const std::vector<std::string> kBothSides = {"--set", "Finishing/Print on Both Sides=on"};
const std::vector<std::string> kFlipUp = {"--set", "Finishing/Print on Both Sides=on", "--set",
                                          "Finishing/Flip Pages Up=on"};
const std::vector<std::string> kBooklet = {"--set", "Finishing/Print on Both Sides=on", "--set",
                                           "Finishing/Booklet Printing=Letter (Left Binding)"};

TEST_F(HostBindingPreviewTest, InPortraitThePreviewTicksTheEdgeTheJobBinds) {
  Check(false, {{kBothSides, "LONGEDGE"}, {kFlipUp, "SHORTEDGE"}, {kBooklet, ""}});
}

TEST_F(HostBindingPreviewTest, InLandscapeThePreviewTicksTheEdgeTheJobBinds) {
  Check(true, {{kBothSides, "SHORTEDGE"}, {kFlipUp, "LONGEDGE"}, {kBooklet, ""}});
}

TEST_F(HostPagesTest, ADuplexLockedByTheAdministratorIsGreyedAndKeptThroughTheOrientation) {
  // Landscape turns the stored binding edge with the page (the flip stays); the lock keeps the printer's.
  const std::string free = State("f");
  const std::string locked = State("l");
  Install(free, "physical/DuplexUnit=Installed\nprinting/Duplex=TRUE\n");
  Install(locked, "physical/DuplexUnit=Installed\nprinting/Duplex=TRUE;lock=TRUE\n");
  const Ran listing = Host({"--state", locked, "properties"});
  ASSERT_EQ(listing.exit, 0) << listing.output;
  EXPECT_NE(listing.output.find("\"Print on Both Sides\" Button (id 3011) value 1 greyed"), std::string::npos)
      << listing.output;
  EXPECT_NE(listing.output.find("This feature was set and locked by the system administrator."), std::string::npos)
      << listing.output;
  EXPECT_EQ(Binding(PrintWithSheet(free, {"--click", "Basics/Landscape"})), "SHORTEDGE");
  EXPECT_EQ(Binding(PrintWithSheet(locked, {"--click", "Basics/Landscape"})), "LONGEDGE");
}

TEST_F(HostPagesTest, DuplexChecksAndGreysOrderedPrintingWithItsTip) {
  const std::string state = State("d");
  Install(state, "physical/DuplexUnit=Installed\n");
  Ran run = Host({"--state", state, "properties"});
  ASSERT_EQ(run.exit, 0) << run.output;
  EXPECT_NE(ControlLine(run.output, 1025).find("value 0 enabled"), std::string::npos) << ControlLine(run.output, 1025);
  EXPECT_NE(ControlLine(run.output, 2066).find(" hidden"), std::string::npos) << ControlLine(run.output, 2066);

  run = Host({"--state", state, "properties", "--set", "Finishing/Print on Both Sides=on"});
  ASSERT_EQ(run.exit, 0) << run.output;
  const std::string ordered = ControlLine(run.output, 1025);
  EXPECT_NE(ordered.find("\"Ordered Printing\""), std::string::npos) << ordered;
  EXPECT_NE(ordered.find("value 1 greyed"), std::string::npos) << ordered;
  EXPECT_NE(ControlLine(run.output, 2066)
                .find(" enabled message \"To use this feature, turn off the \"Print On Both Sides\" setting (see "
                      "\"Finishing\" tab\").\""),
            std::string::npos)
      << ControlLine(run.output, 2066);
}

}  // namespace
}  // namespace drvhost
