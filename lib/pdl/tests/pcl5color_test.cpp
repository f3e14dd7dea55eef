// Colour of the PCL 5e back-end read back with the PCL 5 tokenizer: the colour mode of a page, the
// palettes and the colour options, pens in monochrome mode with their dither patterns, the pattern ids
// that come round again, the black paint of a raster operation that ignores the paint, and palette
// selections written once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/coloropt.h"
#include "graphics/brush.h"
#include "graphics/color.h"
#include "graphics/dither.h"
#include "graphics/paint.h"
#include "graphics/pen.h"
#include "graphics/rop.h"
#include "graphics/shape.h"
#include "pcl5test.h"
#include "support/gl2_reader.h"

namespace {

using pcl5test::CodeTable;
using pcl5test::Configuration;
using pcl5test::Job;
using pcl5test::ValueState;
using drvtest::Gl2Numbers;
using drvtest::Pcl5Tokens;
using xltest::Originator;

// Printer settings with the colour capability.
GState* PrinterSettings(int16_t colour, int16_t treatment_form = 0) {
  // The capability is passed even when it is 0, so a test can tell a printer that reports no
  // colour from one whose settings lack the attribute.
  auto* settings = ValueState(0, {{attrid::kColorCapability, colour}});
  // A form of 0 leaves the attribute out of the settings altogether; only a nonzero form such as 5
  // reaches the back-end.
  if (treatment_form != 0) settings->SetAttribute(new GValueAttribute(treatment_form, attrid::kColorTreatmentForm));
  return settings;
}

// The paint is opaque: alpha is fixed at 255, so only the three colour components vary between
// tests.
GColorPaint* Paint(uint8_t r, uint8_t g, uint8_t b) { return new GColorPaint(new GRGBColor(r, g, b, 255)); }

// Returns one inner vector for each token with the name, so comparing the result checks how often
// a command was written as well as its numbers. No match gives an empty outer vector.
std::vector<std::vector<double>> Arguments(const Pcl5Tokens& tokens, const std::string& name) {
  std::vector<std::vector<double>> out;
  for (size_t i : tokens.FindAll(name)) out.push_back(Gl2Numbers(tokens.tokens[i].value));
  return out;
}

// The counterpart of Arguments() for commands that carry binary data: it collects the payload
// bytes instead of the parsed numbers.
std::vector<std::vector<uint8_t>> Data(const Pcl5Tokens& tokens, const std::string& name) {
  std::vector<std::vector<uint8_t>> out;
  for (size_t i : tokens.FindAll(name)) out.push_back(tokens.tokens[i].data);
  return out;
}

// A job on a printer whose settings give the colour capability, with a page started.
struct ColourJob {
  // A negative print_colour_as_gray leaves that attribute out, which is a case of its own and not
  // the same as 0. A null document gives a plain state 246. The checks are EXPECT and not ASSERT
  // because the fatal form returns from its function and cannot be used in a constructor.
  ColourJob(int16_t print_colour_as_gray, int16_t capability, GState* document = nullptr,
            GConfiguration* configuration = nullptr, int16_t treatment_form = 0)
      : originator(PrinterSettings(capability, treatment_form)), job(configuration) {
    GState* doc = document != nullptr ? document : new GState(246);
    if (print_colour_as_gray >= 0) doc->SetAttribute(new GValueAttribute(print_colour_as_gray, attrid::kPrintColorAsGray));
    EXPECT_EQ(job.Start(doc, &originator), 0);
    job.Clear();
    EXPECT_EQ(job.Page(), 0);
  }
  // Declared before the job because Start() is given its address: members are built in this order
  // and destroyed in reverse, so the originator outlives the job.
  Originator originator;
  // Marks the output so far: Since() reads what comes after it (the tokenizer still reads the whole job,
  // so that it knows the mode).
  void Mark() { mark = job.Out().size(); }
  // Filters by byte offset, so a token that begins exactly at the mark counts as new. Until the
  // first Mark() the mark is 0 and whatever the job's output holds is returned. The filtered list
  // replaces the full one, so positions from Find() and FindAll() on the result index the filtered
  // tokens.
  Pcl5Tokens Since() {
    Pcl5Tokens tokens = job.Tokens();
    std::vector<drvtest::Pcl5Token> after;
    for (auto& t : tokens.tokens)
      if (t.offset >= mark) after.push_back(std::move(t));
    tokens.tokens = std::move(after);
    return tokens;
  }
  Job job;
  size_t mark = 0;
};

TEST(Pcl5eColour, PrintColourAsGrayAndTheColourCapabilityChooseTheMode) {
  struct Case {
    int16_t request;
    int16_t capability;
    GPcl5eColorMode mode;
    size_t gray_commands;
  };
  // Request 0 gives colour with either capability, and a missing request (-1) gives monochrome, as
  // 3 does. Request 1 gives grey both times, but "&bM" is written only if the capability is 1.
  const Case cases[] = {
      {0, 1, GPcl5eColorMode::kColor, 0},      {1, 1, GPcl5eColorMode::kGray, 1},
      {1, 0, GPcl5eColorMode::kGray, 0},       {3, 1, GPcl5eColorMode::kMonochrome, 0},
      {0, 0, GPcl5eColorMode::kColor, 0},      {-1, 1, GPcl5eColorMode::kMonochrome, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "296 = " << c.request << ", 339 = " << c.capability);
    ColourJob colour(c.request, c.capability);
    EXPECT_EQ(colour.job.device->GetColorMode(), c.mode);
    const Pcl5Tokens tokens = colour.Since();
    EXPECT_EQ(tokens.Count("&bM"), c.gray_commands);
    if (c.gray_commands != 0) { EXPECT_EQ(tokens.tokens[*tokens.Find("&bM")].Integer(), 1); }
    // Nine palettes in the colour modes, none in monochrome; then palette 1 is selected.
    const bool palettes = c.mode != GPcl5eColorMode::kMonochrome;
    EXPECT_EQ(tokens.Count("&pI"), palettes ? 9u : 0u);
    // The checks below read palette tokens, which a monochrome page does not have.
    if (!palettes) continue;
    const std::vector<std::vector<uint8_t>> configurations = Data(tokens, "*vW");
    ASSERT_EQ(configurations.size(), 9u);
    // The nine configurations come in groups of three: the first three are alike, the next three
    // differ only in their third byte (1, 4, 8), and the last three repeat those.
    const std::vector<std::vector<uint8_t>> expected = {
        {2, 3, 8, 8, 8, 8}, {2, 3, 8, 8, 8, 8}, {2, 3, 8, 8, 8, 8}, {2, 1, 1, 8, 8, 8}, {2, 1, 4, 8, 8, 8},
        {2, 1, 8, 8, 8, 8}, {2, 1, 1, 8, 8, 8}, {2, 1, 4, 8, 8, 8}, {2, 1, 8, 8, 8, 8}};
    EXPECT_EQ(configurations, expected);
    const auto ids = tokens.FindAll("&pI");
    for (size_t n = 0; n < ids.size(); ++n) EXPECT_EQ(tokens.tokens[ids[n]].Integer(), static_cast<int32_t>(n + 1));
    // Only the last selection is checked, since it is the one in force when the page starts;
    // earlier ones may belong to setting the palettes up.
    EXPECT_EQ(tokens.tokens[tokens.FindAll("&pS").back()].Integer(), 1);
    EXPECT_EQ(colour.job.device->GetPalette(), 1);
    // Without colour options in the document, one palette serves everything; the next test shows
    // the opposite.
    EXPECT_TRUE(colour.job.device->IsOnePalette());
  }
}

// The mapping tables of the colour options in the back-end's configuration.
GConfiguration* OptionTables() {
  // The keys of the tables do not overlap, and the codes differ from table to table except for
  // edge control's 2, which 22 also gives. A byte in the output can therefore be traced to its
  // option: 40 can only come out as 4, and 104 only as 13.
  GConfiguration* config = Configuration({1, 2});
  config->AddChild(CodeTable(attrid::kColorMapTable, {{15, 1}, {22, 2}, {31, 3}}));
  config->AddChild(CodeTable(attrid::kHalftoneTable, {{40, 4}, {52, 5}, {62, 6}}));
  config->AddChild(CodeTable(attrid::kNeutralGraysTable, {{70, 7}, {81, 8}, {90, 9}}));
  config->AddChild(CodeTable(attrid::kEdgeControlTable, {{95, 2}}));
  config->AddChild(CodeTable(attrid::kSRGBTable, {{99, 11}, {101, 12}, {104, 13}, {108, 14}}));
  return config;
}

TEST(Pcl5eColour, ColourOptionsOfEachGenerationGiveTheirPaletteCommands) {
  struct Case {
    const char* name;
    // A function and not a ready object, so that each run creates a fresh attribute for its own
    // document.
    GAttribute* (*options)();
    int16_t treatment_form;
    // Basic options: the data of "*oW" and the value of "*tJ" after each palette.
    std::vector<std::vector<uint8_t>> option_data;
    // Stays empty for the enhanced generations, which means that "*tJ" must not appear at all.
    std::vector<int32_t> render_values;
  };
  // In "basic" the values form pairs: 15/40 maps to 1/4, 22/52 to 2/5 and 31/62 to 3/6. Palette 1
  // takes the first pair, palettes 3 to 6 the third, and palettes 2 and 7 to 9 the second, so
  // palette 2 gets {6, 4, 2} and render value 5. In "enhanced" the third byte numbers the pairs 0
  // to 2: 81/52 gives {9, 4, 1, 8} and {9, 0, 1, 5}. Its single value 99 becomes {9, 1, 3, 11},
  // while version 2 has one such value for each group (12, 13, 14). Form 5 changes only the first
  // byte of those three, from 9 to 10.
  const Case cases[] = {
      {"basic", [] { return static_cast<GAttribute*>(new GChromalisAttribute(attrid::kColorOptions, 15, 40, 22, 52, 31, 62)); }, 0,
       {{6, 4, 1}, {6, 4, 2}, {6, 4, 3}, {6, 4, 3}, {6, 4, 3}, {6, 4, 3}, {6, 4, 2}, {6, 4, 2}, {6, 4, 2}},
       {4, 5, 6, 6, 6, 6, 5, 5, 5}},
      {"enhanced",
       [] { return static_cast<GAttribute*>(new GChromalisEnhancedAttribute(attrid::kColorOptions, 70, 40, 81, 52, 90, 62, 95, 99)); }, 0,
       {{9, 4, 0, 7}, {9, 0, 0, 4}, {9, 4, 1, 8}, {9, 0, 1, 5}, {9, 4, 2, 9}, {9, 0, 2, 6}, {9, 2, 3, 1}, {9, 3, 3, 2},
        {9, 1, 3, 11}},
       {}},
      {"enhanced 2",
       [] {
         return static_cast<GAttribute*>(
             new GChromalisEnhancedAttributeVer2(attrid::kColorOptions, 70, 40, 101, 81, 52, 104, 90, 62, 108, 95));
       },
       0,
       {{9, 4, 0, 7}, {9, 0, 0, 4}, {9, 4, 1, 8}, {9, 0, 1, 5}, {9, 4, 2, 9}, {9, 0, 2, 6}, {9, 2, 3, 1}, {9, 3, 3, 2},
        {9, 1, 0, 12}, {9, 1, 1, 13}, {9, 1, 2, 14}},
       {}},
      {"enhanced 2, wide form",
       [] {
         return static_cast<GAttribute*>(
             new GChromalisEnhancedAttributeVer2(attrid::kColorOptions, 70, 40, 101, 81, 52, 104, 90, 62, 108, 95));
       },
       5,
       {{9, 4, 0, 7}, {9, 0, 0, 4}, {9, 4, 1, 8}, {9, 0, 1, 5}, {9, 4, 2, 9}, {9, 0, 2, 6}, {9, 2, 3, 1}, {9, 3, 3, 2},
        {10, 1, 0, 12}, {10, 1, 1, 13}, {10, 1, 2, 14}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* doc = ValueState(246, {{attrid::kColorMode, 1}});
    doc->SetAttribute(c.options());
    ColourJob colour(0, 1, doc, OptionTables(), c.treatment_form);
    const Pcl5Tokens tokens = colour.Since();
    // The whole list is compared, so an extra, missing or reordered command fails too.
    EXPECT_EQ(Data(tokens, "*oW"), c.option_data);
    std::vector<int32_t> renders;
    for (size_t i : tokens.FindAll("*tJ")) renders.push_back(tokens.tokens[i].Integer());
    EXPECT_EQ(renders, c.render_values);
    // Text and graphics options differ: pens and brushes keep palettes of their own.
    EXPECT_FALSE(colour.job.device->IsOnePalette());
  }
}

TEST(Pcl5eColour, TheDefaultOptionsTakeThePlaceOfTheOptionsOnTheSidesTheColourModeNames) {
  for (const int16_t mode : {10, 1}) {
    SCOPED_TRACE(mode);
    auto* doc = ValueState(246, {{attrid::kColorMode, mode}});
    // The three pairs are equal within each attribute, so the first "*oW" is enough to show which
    // attribute was used: 15 maps to 1, the default's 22 maps to 2. Mode 10 takes the default,
    // mode 1 keeps the document's own options.
    doc->SetAttribute(new GChromalisAttribute(attrid::kColorOptions, 15, 40, 15, 40, 15, 40));
    doc->SetAttribute(new GChromalisAttribute(attrid::kDefaultColorOptions, 22, 52, 22, 52, 22, 52));
    ColourJob colour(0, 1, doc, OptionTables());
    const Pcl5Tokens tokens = colour.Since();
    const auto data = Data(tokens, "*oW");
    ASSERT_EQ(data.size(), 9u);
    EXPECT_EQ(data[0], (std::vector<uint8_t>{6, 4, static_cast<uint8_t>(mode == 10 ? 2 : 1)}));
  }
}

// A 16 x 16 matrix whose cells are 0 to 255 in order.
std::unique_ptr<GDitherMatrix> Ramp() {
  // With one cell for each value, raising the grey by one changes exactly one cell of the pattern,
  // so no two of the 256 levels can share one.
  std::vector<uint8_t> cells(256);
  for (int i = 0; i < 256; ++i) cells[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  return std::make_unique<GDitherMatrix>(16, 16, cells, 600, 0);
}

// A 4 x 4 matrix of thresholds in four bands.
std::unique_ptr<GDitherMatrix> Bands() {
  // The values present are 10, 60, 110, 160 and 210. A pattern changes only when the grey reaches
  // one of them, so greys 60 to 109 give the same bits.
  const std::vector<uint8_t> cells = {10, 60, 110, 160, 210, 10, 60, 110, 160, 210, 10, 60, 110, 160, 210, 10};
  return std::make_unique<GDitherMatrix>(4, 4, cells, 600, 0);
}

TEST(Pcl5eColour, MonochromePensAreScreenedVectorsAndGreysShareTheirDitherPattern) {
  ColourJob colour(3, 1);
  const auto matrix = Bands();
  colour.job.device->SetDitherMatrix(matrix.get());
  colour.Mark();
  struct Step {
    uint8_t level;
    std::vector<double> screen;
    size_t downloads;
  };
  // Grey 100 lies between the thresholds 60 and 110; grey 70 too; grey 120 does not.
  const Step steps[] = {
      {0, {1, 100}, 0}, {255, {1, 0}, 0}, {100, {22, 1}, 1}, {70, {22, 1}, 0}, {120, {22, 2}, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.level));
    GPen pen(1, Paint(s.level, s.level, s.level), 0);
    EXPECT_EQ(colour.job.device->VisitPen(&pen), 0);
    const Pcl5Tokens tokens = colour.Since();
    EXPECT_EQ(Arguments(tokens, "SV"), std::vector<std::vector<double>>{s.screen});
    const auto patterns = Data(tokens, "*cW");
    ASSERT_EQ(patterns.size(), s.downloads);
    if (s.downloads != 0) {
      // The id announced with the download must be the one that "SV" then refers to.
      EXPECT_EQ(tokens.tokens[*tokens.Find("*cG")].Integer(), s.screen[1]);
      // Format 20, one bit per pixel, 4 x 4 at 600 dots per inch; a bit is set where the threshold is
      // above the grey.
      const std::vector<uint8_t>& p = patterns[0];
      ASSERT_EQ(p.size(), 12u + 4u);
      EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 12),
                (std::vector<uint8_t>{20, 0, 1, 0, 0, 4, 0, 4, 0x02, 0x58, 0x02, 0x58}));
      for (uint8_t row = 0; row < 4; ++row) {
        uint8_t expected = 0;
        // The leftmost pixel is the highest bit, and the four pixels fill only the upper half of
        // the byte. If columns 2 and 3 are above the grey, the row is 0x20 + 0x10 = 0x30.
        for (uint8_t col = 0; col < 4; ++col)
          if (matrix->GetCell(row, col) > s.level) expected |= static_cast<uint8_t>(0x80 >> col);
        EXPECT_EQ(p[12 + row], expected) << "row " << static_cast<int>(row);
      }
    }
    // Moves the mark so that the next step counts only its own downloads.
    colour.Mark();
  }
}

TEST(Pcl5eColour, TheIdsOfShadePatternsComeRoundAfterTwoHundredAndFiftySix) {
  ColourJob colour(3, 1);
  const auto matrix = Ramp();
  colour.job.device->SetDitherMatrix(matrix.get());
  for (int level = 0; level < 256; ++level) {
    const auto v = static_cast<uint8_t>(level);
    // Ids start at 1, so grey 0 gets 1 and grey 255 gets 256. ASSERT is used because the checks
    // below rely on the slots being filled in this order.
    ASSERT_EQ(colour.job.device->ShadePattern(GRGBColor(v, v, v, 255)), level + 1);
  }
  // Every grey level has its pattern; white's range holds nothing, so white takes a new slot: the first.
  EXPECT_EQ(colour.job.device->ShadePattern(GRGBColor(10, 10, 10, 255)), 11);
  // Set after the lookup of grey 10, so the ids read below belong to the last two requests only.
  colour.Mark();
  EXPECT_EQ(colour.job.device->ShadePattern(GRGBColor(255, 255, 255, 255)), 1);
  // Pattern 1 is white's now: black is downloaded again.
  EXPECT_EQ(colour.job.device->ShadePattern(GRGBColor(0, 0, 0, 255)), 2);
  const Pcl5Tokens tokens = colour.Since();
  std::vector<int32_t> ids;
  for (size_t i : tokens.FindAll("*cG")) ids.push_back(tokens.tokens[i].Integer());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
}

// The colour a fill-only rectangle paints with: the arguments of the "PC" for pen 2.
std::vector<std::vector<double>> FillColours(ColourJob& colour, uint8_t r, uint8_t g, uint8_t b) {
  // The mark stays where it is after the return, so a caller's next Since() covers this same
  // rectangle.
  colour.Mark();
  GBrush brush(Paint(r, g, b), 0);
  colour.job.device->VisitBrush(&brush);
  GRectangleGraphic rect(GShortRect{100, 100, 200, 200}, nullptr, 0);
  EXPECT_EQ(colour.job.device->DrawRectangle(&rect), 0);
  return Arguments(colour.Since(), "PC");
}

TEST(Pcl5eColour, ARasterOperationThatIgnoresThePaintPaintsBlackWithoutLogicalOperations) {
  struct Case {
    bool logical_operations;
    uint16_t rop;
    std::vector<double> colour;
    size_t rop_commands;
  };
  // The high half of the code is the result where the paint is 1, the low half where it is 0. In
  // 0x5A the halves 5 and A differ, so the paint matters; in 0x00 they are equal, so it is ignored
  // and black is expected. With logical operations the printer applies the operation itself and
  // the paint keeps its colour.
  const Case cases[] = {
      {false, 0x00, {2, 0, 0, 0}, 0},
      {false, 0xF0, {2, 220, 30, 40}, 0},
      {false, 0x5A, {2, 220, 30, 40}, 0},
      {true, 0x00, {2, 220, 30, 40}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rop " << c.rop << (c.logical_operations ? " with" : " without"));
    GState* doc = new GState(246);
    // The list type is spelled out because a bare braced list cannot be an operand of the
    // conditional operator. The value 2 is the only difference between the two configurations.
    ColourJob colour(0, 1, doc, Configuration(c.logical_operations ? std::initializer_list<uint32_t>{1, 2, 8}
                                                                    : std::initializer_list<uint32_t>{1, 8}));
    GRasterOperation rop(c.rop, GRasterOperation::kPlain, 0);
    colour.job.device->VisitRasterOperation(&rop);
    const auto colours = FillColours(colour, 220, 30, 40);
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0], c.colour);
    // The test paint has red 220, so a red of 0 in the expected arguments identifies the black
    // cases.
    EXPECT_EQ(colour.job.device->IsBlackOverride(), c.colour[1] == 0);
    // The mark was set inside FillColours(), after the operation was visited, so "MC" is expected
    // with the fill and not at the visit.
    EXPECT_EQ(colour.Since().Count("MC"), c.rop_commands);
  }
  // Black until another operation is set.
  ColourJob colour(0, 1, new GState(246), Configuration({1, 8}));
  GRasterOperation black(0x00, GRasterOperation::kPlain, 0);
  colour.job.device->VisitRasterOperation(&black);
  EXPECT_EQ(FillColours(colour, 220, 30, 40), (std::vector<std::vector<double>>{{2, 0, 0, 0}}));
  // The colour is black both times, yet the second rectangle is expected to write "PC" for pen 2
  // again.
  EXPECT_EQ(FillColours(colour, 40, 160, 70), (std::vector<std::vector<double>>{{2, 0, 0, 0}}));
  GRasterOperation copy(0xF0, GRasterOperation::kPlain, 0);
  colour.job.device->VisitRasterOperation(&copy);
  EXPECT_EQ(FillColours(colour, 40, 160, 70), (std::vector<std::vector<double>>{{2, 40, 160, 70}}));
}

TEST(Pcl5eColour, APaletteSelectedTwiceIsWrittenOnce) {
  ColourJob colour(0, 1);
  colour.Mark();
  // The page starts with palette 1 selected, so 2 is a real change and must be written.
  colour.job.device->SetPalette(2);
  colour.job.device->SetPalette(2);
  colour.job.device->SetPalette(3);
  colour.job.device->SetPalette(3);
  const Pcl5Tokens tokens = colour.Since();
  std::vector<int32_t> selected;
  for (size_t i : tokens.FindAll("&pS")) selected.push_back(tokens.tokens[i].Integer());
  EXPECT_EQ(selected, (std::vector<int32_t>{2, 3}));
  // Monochrome mode has no palettes.
  ColourJob mono(3, 1);
  mono.Mark();
  mono.job.device->SetPalette(2);
  EXPECT_EQ(mono.Since().Count("&pS"), 0u);
}

TEST(Pcl5eColour, PenColoursAreWrittenOnceAndAsGreyInGreyMode) {
  struct Case {
    int16_t request;
    std::vector<std::vector<double>> colours;
  };
  const uint8_t kOrange[3] = {250, 120, 20};
  // Computed with the library's own converter, so the test checks that pens go through it and not
  // what its formula is.
  const uint8_t grey = static_cast<uint8_t>(GGrayConverter::GrayLuminance(250, 120, 20) & 0xFF);
  const Case cases[] = {
      {0, {{1, 250, 120, 20}}},
      {1, {{1, static_cast<double>(grey), static_cast<double>(grey), static_cast<double>(grey)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    ColourJob colour(c.request, 1);
    colour.Mark();
    for (int twice = 0; twice < 2; ++twice) {
      // A new pen object is made on each pass, so the single "PC" shows that the colour value is
      // compared and not the pen's address.
      GPen pen(1, Paint(kOrange[0], kOrange[1], kOrange[2]), 0);
      colour.job.device->VisitPen(&pen);
    }
    EXPECT_EQ(Arguments(colour.Since(), "PC"), c.colours);
  }
}

}  // namespace
