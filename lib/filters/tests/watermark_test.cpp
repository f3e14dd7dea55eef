/*
 * Drives the watermark filter in a chain ahead of a recording back-end and compares what lands on
 * each page. The test device supplies the watermark definition and, if asked, makes the font and
 * drawing, so a watermark shows as the left edge 4321 after the 0 of the job's own drawing.
 * MakeChain must run before Start, because it builds the device, filter and back-end that the
 * print helpers use. The factory, tint and halftone tests need no chain and call the code
 * directly.
 */
#include "filters/watermark.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "filters/filterclasses.h"
#include "graphics/cmdlist.h"
#include "graphics/palette.h"
#include "graphics/shape.h"
#include "printer/tests/jobtest.h"

namespace {

using jobtest::Group;
using jobtest::Text;
using jobtest::Value;
using Rgb = std::array<uint8_t, 3>;

// The left edge of the drawing that the making device answers for a watermark.
constexpr int16_t kWatermarkLeft = 4321;

// A device whose job settings carry a watermark definition; with `makes` it also makes the watermark's
// font and drawing (a rectangle at kWatermarkLeft), counting what it made and gave back.
class GWatermarkDevice : public jobtest::GTestDevice {
 public:
  using GTestDevice::GTestDevice;
  // Answers a copy, so the definition stays with the device and can be asked for again. Without
  // one the controller's own lookup decides, which is what MakeChain(nullptr) is for.
  GObject* GetWatermarkAttribute() override {
    return definition ? definition->DeepCopy() : GJobController::GetWatermarkAttribute();
  }
  uint32_t MakeWatermarkFont(const GWatermarkDescription& d, GShortSize size, int32_t& extent) override {
    // With `makes` off the controller's own answer counts, and the tests expect that to be no
    // font.
    if (!makes) return GJobController::MakeWatermarkFont(d, size, extent);
    ++fontsMade;
    // The filter must have worked out the height before it asks for the font; the page tests read
    // it from here.
    heights.push_back(d.height);
    // The extent 77 and the handle 5 are arbitrary marks. MakeWatermarkGraphic checks that the
    // filter passes both on unchanged.
    extent = 77;
    return 5;
  }
  void ReleaseWatermarkFont(uint32_t& font) override {
    // The handle comes by reference and is cleared, so releasing it again is not counted and the
    // filter asks for a new font on the next page it marks.
    if (font != 0) ++fontsReleased;
    font = 0;
  }
  GCommand* MakeWatermarkGraphic(const std::u16string& text, uint32_t font, int32_t extent, const GRGBColor& color,
                                 const GMedia& media, int32_t placement) override {
    if (!makes) return GJobController::MakeWatermarkGraphic(text, font, extent, color, media, placement);
    EXPECT_EQ(font, 5u);
    EXPECT_EQ(extent, 77);
    // Each call makes a new rectangle, since the filter gives the drawing away with the page it
    // belongs to.
    return new GRectangleGraphic(GShortRect{kWatermarkLeft, 0, 4400, 100}, nullptr, 0);
  }
  GCountedPtr definition;
  bool makes = false;
  int fontsMade = 0;
  // Equal to fontsMade once a job is over, whether it ended or was aborted.
  int fontsReleased = 0;
  std::vector<int32_t> heights;
};

// The back-end: for each page, the left edges of the rectangles drawn on it.
class GRectangleBackEnd : public jobtest::GRecordingBackEnd {
 public:
  int16_t OnPageStart(GPageStart* c) override {
    pages.emplace_back();
    return GRecordingBackEnd::OnPageStart(c);
  }
  int16_t DrawRectangle(GRectangleGraphic* g) override {
    // Edges are kept in drawing order, so {0, 4321} also shows that the watermark came after the
    // page's content. A rectangle before the first page start is not recorded.
    if (!pages.empty()) pages.back().push_back(g->GetBoundingBox().left);
    return GRecordingBackEnd::DrawRectangle(g);
  }
  std::vector<std::vector<int>> pages;
};

// The definition in the layout every reader shares: 381 a value (0: the definition itself), 382 the
// pages, then the watermark's text, font, style, size, colour and shade.
GAttributeComposite* Definition(GObject* name, int16_t pages) {
  // Style 3 is bold (1) plus italic (2). Blue 200 at shade 255 becomes the tint {232, 232, 255},
  // which the description tests expect.
  auto* d = Group(attrid::kWatermark, {Value(attrid::kWatermarkPages, pages), Text(attrid::kWatermarkChosenName, "Draft"),
                                       Text(attrid::kWatermarkText, "DRAFT"), Text(attrid::kWatermarkFont, "Arial"),
                                       Value(attrid::kWatermarkStyle, 3), Value(attrid::kWatermarkSize, 90),
                                       Value(attrid::kWatermarkAngleKind, 1), Value(attrid::kWatermarkRed, 0),
                                       Value(attrid::kWatermarkGreen, 0), Value(attrid::kWatermarkBlue, 200),
                                       Value(attrid::kWatermarkShade, 255)});
  // `name` is the 381 entry. Passing null leaves it out, which must keep the filter off.
  if (name != nullptr) d->AddChild(name);
  return d;
}

class WatermarkTest : public jobtest::JobTest {
 protected:
  void SetUp() override {
    jobtest::JobTest::SetUp();
    GClassFactory::Register(FilterClassEntries());
  }
  void TearDown() override {
    // The base fixture is torn down while the filter classes are still registered.
    jobtest::JobTest::TearDown();
    GClassFactory::Unregister(FilterClassEntries());
  }

  // The device over a chain of the watermark filter and the rectangle back-end.
  GWatermarkDevice& MakeChain(GObject* definition, bool makes = false) {
    auto* wm = new GWatermarkDevice(u"USB001", settings.Get());
    wm->definition.Reset(definition);
    wm->makes = makes;
    // Replaces the device of an earlier call, so tests can loop over cases. `filter`, `pages` and
    // `backEnd` then point into the new chain, and pointers saved from the previous one must not
    // be used.
    device.reset(wm);
    auto* root = new GPeripheralComposite("root", nullptr, new GConfiguration(attrid::kConfiguration), 353, 0, 6, 2);
    filter = new GWatermarkFilter();
    // The filter goes in ahead of the back-end, so it can add to a page before the page end is
    // printed.
    root->AddChild(filter);
    pages = new GRectangleBackEnd();
    backEnd = pages;
    root->AddChild(pages);
    wm->chainRoot.Reset(root);
    wm->printerSettings.Reset(BuildPrinterSettings());
    GCountedPtr model(new MPersistentComposite());
    auto* mappings = new GResourceMappingList(attrid::kPaperMappings);
    mappings->AddUniqueKey(new GResourceMapping(0, 1, 1, 0));
    model->AddChild(mappings);
    // EXPECT is used because the ASSERT macros return without a value and this method answers a
    // reference.
    EXPECT_EQ(wm->InstallModel(*model), 1);
    return *wm;
  }
  int16_t PrintPage() {
    device->AnnouncePage();
    // A failing draw leaves the page without its end, and the caller gets the draw's code.
    if (const int16_t r = device->Draw(); r != 0) return r;
    return device->EndPage();
  }
  int16_t PrintDocument(int count) {
    if (const int16_t r = Start(); r != 0) return r;
    for (int i = 0; i < count; ++i) {
      if (const int16_t r = PrintPage(); r != 0) return r;
    }
    return device->EndDocument();
  }

  // Plain pointers into the chain, good until the next MakeChain or the teardown.
  GWatermarkFilter* filter = nullptr;
  GRectangleBackEnd* pages = nullptr;
};

TEST(WatermarkFilter, TheFactoryKnowsItAsWGWatermarkFilterUnderItsId) {
  // This test has no fixture, so it registers the classes itself and must unregister them at the
  // end to leave the factory as it found it.
  GClassFactory::Register(FilterClassEntries());
  std::unique_ptr<GObject> made(GClassFactory::Create("WGWatermarkFilter"));
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<GWatermarkFilter*>(made.get()), nullptr);
  EXPECT_EQ(made->TypeId(), classid::kWatermarkFilter);
  EXPECT_EQ(GClassFactory::IdOf("WGWatermarkFilter"), classid::kWatermarkFilter);
  EXPECT_EQ(GClassFactory::NameOf(classid::kWatermarkFilter), "WGWatermarkFilter");
  std::unique_ptr<GObject> byId(GClassFactory::Create(classid::kWatermarkFilter));
  EXPECT_NE(dynamic_cast<GWatermarkFilter*>(byId.get()), nullptr);
  // The class's own name is not a registered name.
  EXPECT_EQ(GClassFactory::Create("GWatermarkFilter"), nullptr);
  GClassFactory::Unregister(FilterClassEntries());
}

// White has darkness 0, below the lowest threshold of 1, so no bit is cleared and each byte stays
// 0xFF. Black has darkness 255, which reaches even the highest threshold of 255, so each byte
// becomes 0x00.
TEST(HalftonePattern, WhiteIsAllOnesAndBlackAllIndexZero) {
  struct Case {
    GRGBColor color;
    uint8_t fill;
    Rgb first;
  } cases[] = {
      {GRGBColor(255, 255, 255, 255), 0xFF, {255, 255, 255}},
      {GRGBColor(0, 0, 0, 255), 0x00, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const GBitmap pattern = MakeHalftonePatternBitmap(c.color);
    ASSERT_FALSE(pattern.IsNull());
    EXPECT_EQ(pattern.GetBounds(), (GShortRect{0, 0, 16, 16}));
    EXPECT_EQ(pattern.GetBitsPerPixel(), 1u);
    // Sixteen pixels at one bit each take 2 bytes a row, and 16 rows make the 32 bytes checked
    // below.
    EXPECT_EQ(pattern.GetStride(), 2u);
    ASSERT_EQ(pattern.GetDataSize(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(pattern.GetBits(), pattern.GetBits() + 32), std::vector<uint8_t>(32, c.fill));
    const GPaletteTable* palette = pattern.GetPalette();
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(palette->GetCount(), 2u);
    // Index 0 is the ink and index 1 is white. For the white case both entries are white.
    const GRGBColor ink = palette->At(0)->AsRGBColor(), white = palette->At(1)->AsRGBColor();
    EXPECT_EQ((Rgb{ink.GetRed(), ink.GetGreen(), ink.GetBlue()}), c.first);
    EXPECT_EQ(ink.GetAlpha(), 255);
    EXPECT_EQ((std::array<uint8_t, 4>{white.GetRed(), white.GetGreen(), white.GetBlue(), white.GetAlpha()}),
              (std::array<uint8_t, 4>{255, 255, 255, 255}));
  }
}

TEST(HalftonePattern, DarknessClearsTheDotsWhoseThresholdItReaches) {
  // (0, 0, 255): darkness 255 clears every dot; the palette keeps only the full blue channel.
  const GBitmap blue = MakeHalftonePatternBitmap(GRGBColor(0, 0, 255, 255));
  EXPECT_EQ(std::vector<uint8_t>(blue.GetBits(), blue.GetBits() + 32), std::vector<uint8_t>(32, 0x00));
  const GRGBColor ink = blue.GetPalette()->At(0)->AsRGBColor();
  EXPECT_EQ((Rgb{ink.GetRed(), ink.GetGreen(), ink.GetBlue()}), (Rgb{0, 0, 255}));
  // Darkness 4 (smallest channel 251) clears the dots of thresholds up to 4: row 0 has one (column 5,
  // threshold 4) and another (column 13, threshold 3).
  const GBitmap light = MakeHalftonePatternBitmap(GRGBColor(251, 252, 253, 255));
  // Column 5 is bit 0x04 of the first byte, and 0xFF without it is 0xFB. Column 13 is the same bit
  // of the second byte.
  EXPECT_EQ(light.GetBits()[0], 0xFB);
  EXPECT_EQ(light.GetBits()[1], 0xFB);
}

// A channel that is not zero goes to 255 and a zero one to the shade, so {200, 90, 0} at 128 gives
// {255, 255, 128}. Channels that are all zero or all non-zero, such as {1, 2, 3}, give grey. Shade
// 255 is replaced by 232, as the last case shows.
TEST(WatermarkFilter, ChoosesTheTintOfTheColourAtTheShade) {
  struct Case {
    Rgb color;
    int shade;
    Rgb tint;
  } cases[] = {
      {{200, 0, 0}, 128, {255, 128, 128}},   {{200, 90, 0}, 128, {255, 255, 128}}, {{0, 90, 0}, 128, {128, 255, 128}},
      {{0, 90, 10}, 128, {128, 255, 255}},   {{0, 0, 200}, 128, {128, 128, 255}},  {{5, 0, 200}, 128, {255, 128, 255}},
      {{0, 0, 0}, 128, {128, 128, 128}},     {{1, 2, 3}, 128, {128, 128, 128}},    {{0, 0, 200}, 255, {232, 232, 255}},
  };
  // This filter has seen no document start, so no job setting plays a part.
  GWatermarkFilter filter;
  for (const Case& c : cases) {
    // ChooseTint overwrites its arguments, so it works on a copy and the message can still name
    // the input.
    Rgb color = c.color;
    filter.ChooseTint(c.shade, color[0], color[1], color[2]);
    EXPECT_EQ(color, c.tint) << int{c.color[0]} << "," << int{c.color[1]} << "," << int{c.color[2]};
  }
}

TEST_F(WatermarkTest, TextAsBlackTintsEveryColourGrey) {
  // Set before Start, because the filter already picks the tint of the definition's colour when
  // the document starts.
  settings->FindById(attrid::kPrintingDocument)->AddChild(Value(attrid::kTextAsBlack, 1));
  MakeChain(Definition(Value(attrid::kWatermarkSource, 0), 0));
  ASSERT_EQ(Start(), 0);
  Rgb color{200, 0, 0};
  filter->ChooseTint(128, color[0], color[1], color[2]);
  EXPECT_EQ(color, (Rgb{128, 128, 128}));
  // The definition's blue of 200 would otherwise have become 255. Grey at shade 255 gives 232 in
  // the blue channel too.
  EXPECT_EQ(filter->GetDescription().color.GetBlue(), 232);
}

// The filter works only if the pages value is 0 or 1 and the 381 entry is a value of 0. In the
// last three cases the pages value alone would switch it on, so they show that 381 can still turn
// it off.
TEST_F(WatermarkTest, WorksOnlyForADefinitionThatHoldsItsWatermark) {
  struct Case {
    const char* name;
    GObject* watermarkName;
    int16_t pages;
    int32_t mode;
  } cases[] = {
      {"all pages", Value(attrid::kWatermarkSource, 0), 0, GWatermarkFilter::kAllPages},
      {"first page only", Value(attrid::kWatermarkSource, 0), 1, GWatermarkFilter::kFirstPageOnly},
      {"no pages", Value(attrid::kWatermarkSource, 0), 2, GWatermarkFilter::kNoPages},
      {"no 381", nullptr, 0, GWatermarkFilter::kNoPages},
      {"381 not 0", Value(attrid::kWatermarkSource, 3), 0, GWatermarkFilter::kNoPages},
      {"381 not a value", Text(attrid::kWatermarkSource, "Draft"), 0, GWatermarkFilter::kNoPages},
  };
  for (const Case& c : cases) {
    MakeChain(Definition(c.watermarkName, c.pages));
    ASSERT_EQ(Start(), 0) << c.name;
    EXPECT_EQ(filter->GetPagesMode(), c.mode) << c.name;
    // An unwanted filter deactivates itself at document start, so the mode, the active state and
    // the enabled flag must agree.
    EXPECT_EQ(filter->IsActive(), c.mode != GWatermarkFilter::kNoPages) << c.name;
    EXPECT_EQ(filter->IsEnabled(), c.mode != GWatermarkFilter::kNoPages ? 1 : 0) << c.name;
    // The job is closed before the next round replaces its device.
    EXPECT_EQ(device->EndDocument(), 0) << c.name;
  }
}

TEST_F(WatermarkTest, CollectsTheDescriptionAndAppendsNothingWithThisController) {
  MakeChain(Definition(Value(attrid::kWatermarkSource, 0), 0));
  ASSERT_EQ(PrintDocument(3), 0);
  const GWatermarkDescription& d = filter->GetDescription();
  EXPECT_EQ(d.text, u"DRAFT");
  EXPECT_EQ(d.textLength, 5);
  EXPECT_EQ(d.faceName, u"Arial");
  // 700 comes from the bold bit of style 3, and the italic flag from its second bit. The underline
  // bit, 4, is not set.
  EXPECT_EQ(d.weight, 700);
  EXPECT_EQ(d.italic, 1);
  EXPECT_EQ(d.underline, 0);
  EXPECT_EQ(d.pointSize, 90);
  EXPECT_EQ(d.angleKind, 1);
  EXPECT_EQ((Rgb{d.color.GetRed(), d.color.GetGreen(), d.color.GetBlue()}), (Rgb{232, 232, 255}));
  // The controller makes no font: no page carries a watermark.
  EXPECT_EQ(filter->GetFont(), 0u);
  // The filter is enabled here, yet a font handle of 0 means no drawing, so the page ends pass
  // without an addition.
  EXPECT_EQ(pages->pages, (std::vector<std::vector<int>>{{0}, {0}, {0}}));
}

// The job's choice of a list record reaches the filter through the controller's own lookup: the filter
// takes it up, and as this controller makes no drawing, the pages carry only what the job drew (the
// watermark the user sees is the one the user-interface library draws).
TEST_F(WatermarkTest, TheJobsChosenRecordEnablesTheFilterAndAddsNoSecondWatermark) {
  // Text and size stand only in this list record, while the job's choice below just names "Draft".
  // A point size of 220 in the description therefore proves that the record was looked up.
  settings->FindById(attrid::kSharedUIData)
      ->FindById(attrid::kWatermarkList)
      ->AddChild(Group(attrid::kWatermarkRecord, {Text(attrid::kWatermarkEntryName, "Draft"), Text(attrid::kWatermarkText, "Draft"),
                                                  Value(attrid::kWatermarkSize, 220), Value(attrid::kWatermarkAngleKind, 1)}));
  settings->FindById(attrid::kPrintingDocument)
      ->AddChild(Group(attrid::kWatermark, {Value(attrid::kWatermarkSource, 0), Value(attrid::kWatermarkPages, 0),
                                            Text(attrid::kWatermarkChosenName, "Draft"), Value(attrid::kWatermarkNumber, 2)}));
  MakeChain(nullptr);
  ASSERT_EQ(PrintDocument(2), 0);
  EXPECT_EQ(filter->GetPagesMode(), GWatermarkFilter::kAllPages);
  EXPECT_EQ(filter->IsEnabled(), 1);
  EXPECT_EQ(filter->GetDescription().text, u"Draft");
  EXPECT_EQ(filter->GetDescription().pointSize, 220);
  EXPECT_EQ(filter->GetFont(), 0u);
  EXPECT_EQ(pages->pages, (std::vector<std::vector<int>>{{0}, {0}}));
}

// With pages 0 the filter marks all three pages; with 1 it marks only the first, and the later
// pages keep just the job's own 0.
TEST_F(WatermarkTest, AppendsTheControllersDrawingToTheChosenPages) {
  struct Case {
    int16_t pages;
    std::vector<std::vector<int>> printed;
  } cases[] = {
      {0, {{0, kWatermarkLeft}, {0, kWatermarkLeft}, {0, kWatermarkLeft}}},
      {1, {{0, kWatermarkLeft}, {0}, {0}}},
  };
  for (const Case& c : cases) {
    GWatermarkDevice& wm = MakeChain(Definition(Value(attrid::kWatermarkSource, 0), c.pages), true);
    ASSERT_EQ(PrintDocument(3), 0);
    EXPECT_EQ(pages->pages, c.printed) << c.pages;
    // A font is made and released for each marked page: three in the first case and one in the
    // second.
    EXPECT_EQ(wm.fontsReleased, wm.fontsMade);
    // 90 points at 600 dots per inch.
    ASSERT_FALSE(wm.heights.empty());
    // 90 * 600 / 72 is 750, and the filter hands it over negated.
    EXPECT_EQ(wm.heights.front(), -750);
    // The document end must drop both media copies.
    EXPECT_EQ(filter->GetCurrentMedia(), nullptr);
    EXPECT_EQ(filter->GetNextMedia(), nullptr);
  }
}

TEST_F(WatermarkTest, AnAbortGivesTheMediaAndTheFontBack) {
  GWatermarkDevice& wm = MakeChain(Definition(Value(attrid::kWatermarkSource, 0), 0), true);
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(PrintPage(), 0);
  // The second page is announced and drawn but not ended, so the abort arrives while the filter
  // holds the media of both pages.
  device->AnnouncePage();
  ASSERT_EQ(device->Draw(), 0);
  // The current media dates from the first page; the next media was copied at the second page's
  // start.
  EXPECT_NE(filter->GetCurrentMedia(), nullptr);
  EXPECT_NE(filter->GetNextMedia(), nullptr);
  device->SubmitCommand(new GJobAbort(0));
  EXPECT_EQ(filter->GetCurrentMedia(), nullptr);
  EXPECT_EQ(filter->GetNextMedia(), nullptr);
  // Page one's font was already released at its page end, and the abort must neither leave one
  // over nor release one twice.
  EXPECT_EQ(wm.fontsReleased, wm.fontsMade);
}

}  // namespace
