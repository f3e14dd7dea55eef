/*
 * Checks how the n-up filter lays several pages on one sheet: the cell grid, the filling order,
 * the transform of a page into its cell, the commands sent on, and the stored form. Some tests
 * configure a standalone filter from a hand-made document state or feed it commands one by one.
 * Others put the filter in a chain, print a whole document and read what the recording back-end
 * received. The cell positions follow from paper size, margins of 120 dots, a gap of 30 and a
 * 2-dot inset, so a change to any of these moves the expected numbers in several tests.
 */
#include "filters/nup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/objstream.h"
#include "graphics/clip.h"
#include "placetest.h"

namespace {

using placetest::Paper;
using placetest::PlaceTest;
using placetest::ScaleOf;
using NupTest = PlaceTest;

// A flat copy of a placement's origin and extent, so a test can name the four numbers directly.
struct Cell {
  int16_t x, y, w, h;
};

// Keeps the filter's own cell order, so index i is the cell that page i of a sheet goes into.
std::vector<Cell> CellsOf(const GNupFilter& f) {
  std::vector<Cell> cells;
  for (const GPagePlacement& p : f.GetCells())
    cells.push_back({p.GetOrigin().x, p.GetOrigin().y, p.GetExtent().width, p.GetExtent().height});
  return cells;
}

// Widens the coordinates to int pairs, which compare with == against the literal lists in the
// order cases. The sequence matters as much as the positions.
std::vector<std::pair<int, int>> Origins(const GNupFilter& f) {
  std::vector<std::pair<int, int>> origins;
  for (const GPagePlacement& p : f.GetCells()) origins.emplace_back(p.GetOrigin().x, p.GetOrigin().y);
  return origins;
}

// A document state as the job controller makes it: the n-up settings, the job's paper and orientation.
GState* DocumentState(int16_t perSheet, int16_t order, int16_t orientation = 0, GMedia* paper = nullptr) {
  // Returned as a bare pointer: the caller must take it into a GCountedPtr or hand it to a command
  // such as GDocumentStart. A paper passed in becomes a child of this state.
  auto* state = new GState(attrid::kDocumentState);
  state->AddChild(jobtest::Group(attrid::kPageLayout, {jobtest::Value(attrid::kPagesPerSheet, perSheet),
                                                      jobtest::Value(attrid::kPageOrder, order),
                                                      jobtest::Value(attrid::kPageBorders, 0)}));
  state->AddChild(paper != nullptr ? paper : Paper("Letter", 1, 5100, 6600, 0));
  state->AddChild(jobtest::Value(attrid::kOrientation, orientation));
  // Starts at -1, which is no orientation, so a test that later reads 90 knows the filter wrote
  // it.
  state->AddChild(jobtest::Value(attrid::kContentAngle, -1));
  state->AddChild(jobtest::Value(attrid::kDuplex, 0));
  return state;
}

TEST_F(NupTest, OnePagePerSheetStepsAsideWritesTheDocumentOrientationAndAnswersUnitScale) {
  MakeChain({});
  GNupFilter filter("n-up", nullptr, nullptr, 0, device.get());
  // One page per sheet with a document orientation of 90. There is no grid to turn the sheet for,
  // so the 90 expected in the content angle below can only come from the document.
  GCountedPtr state(DocumentState(1, 0, 90));
  filter.Configure(state.Get());
  EXPECT_FALSE(filter.IsActive());
  // Configured and active are separate states: a filter that steps aside has still read its
  // settings.
  EXPECT_TRUE(filter.IsConfigured());
  EXPECT_EQ(jobtest::Setting(state.Get(), attrid::kContentAngle)->GetValue(), 90);
  EXPECT_EQ(filter.GetTransformFlags(), 0u);
  GPageScale scale;
  int32_t mode = 0;
  filter.GetPageScale(scale, state.Get(), nullptr, 1, mode);
  EXPECT_EQ(scale.x, 1.0f);
  EXPECT_EQ(scale.y, 1.0f);
  // The same scale object is used again and still holds 1.0 from the call before, so the 0 below
  // shows that this call wrote it. The mode must come back unchanged.
  mode = 3;
  filter.GetPageScale(scale, state.Get(), nullptr, 1, mode);
  EXPECT_EQ(scale.x, 0.0f);
  EXPECT_EQ(mode, 3);
}

TEST_F(NupTest, TwoUpOnPortraitLetterTurnsTheSheetAndPutsTwoCellsInOneRow) {
  MakeChain({});
  GNupFilter filter("n-up", nullptr, nullptr, 0, device.get());
  GCountedPtr state(DocumentState(2, 0));
  filter.Configure(state.Get());
  ASSERT_TRUE(filter.IsActive());
  EXPECT_EQ(filter.GetLayoutCandidate(), 3);
  EXPECT_EQ(filter.GetSheetOrientation(), 90);
  EXPECT_EQ(filter.GetRows(), 1);
  EXPECT_EQ(filter.GetColumns(), 2);
  // Width and height are swapped against the 5100 x 6600 paper in the state, and the cells below
  // are measured on this turned sheet.
  EXPECT_EQ(filter.GetSheetMedia().GetSize(), (GShortSize{6600, 5100}));
  EXPECT_EQ(jobtest::Setting(state.Get(), attrid::kContentAngle)->GetValue(), 90);
  EXPECT_EQ(filter.GetTransformFlags(), 42u);
  // (6600 - 240 - 30) / 2 - 4 wide and 5100 - 240 - 4 high, 2 dots in from the margins, 30 apart.
  const std::vector<Cell> cells = CellsOf(filter);
  // Stops the test here on a wrong count, since the next lines index both cells.
  ASSERT_EQ(cells.size(), 2u);
  // Cell has no equality operator, so its fields are compared as a vector, which also prints all
  // four numbers on failure.
  EXPECT_EQ((std::vector<int>{cells[0].x, cells[0].y, cells[0].w, cells[0].h}), (std::vector<int>{122, 122, 3161, 4856}));
  // The second x is 122 + 3161 + 30 = 3313: the gap is counted from the inset edge of the first
  // cell. The right cell therefore ends at 6474, 6 dots short of the margin at 6480, not 2.
  EXPECT_EQ((std::vector<int>{cells[1].x, cells[1].y, cells[1].w, cells[1].h}), (std::vector<int>{3313, 122, 3161, 4856}));
}

// One page order with the cell origins it must give. Entry i of origins is where page i goes.
// Orders 0 and 2 fill row by row, from the left and from the right; orders 1 and 3 fill column by
// column, from the left and from the right.
struct OrderCaseNup {
  const char* name;
  int16_t perSheet;
  int16_t order;
  int32_t sheetOrientation;
  std::vector<std::pair<int, int>> origins;
};

class NupOrderTest : public PlaceTest, public ::testing::WithParamInterface<OrderCaseNup> {};

// The 4-up numbers come from (5100 - 240 - 30) / 2 - 4 = 2411 for the width, with the second
// column at 122 + 2411 + 30 = 2563. At 6-up the long side has two gaps: (6600 - 240 - 60) / 3 - 4
// = 2096, so columns are 2126 apart.
TEST_P(NupOrderTest, FillsTheCellsInThePageOrder) {
  const OrderCaseNup& c = GetParam();
  MakeChain({});
  GNupFilter filter("n-up", nullptr, nullptr, 0, device.get());
  GCountedPtr state(DocumentState(c.perSheet, c.order));
  filter.Configure(state.Get());
  ASSERT_TRUE(filter.IsActive());
  EXPECT_EQ(filter.GetSheetOrientation(), c.sheetOrientation);
  // Comparing whole vectors checks the number of cells, their positions and their order at once.
  EXPECT_EQ(Origins(filter), c.origins);
}

// 4-up stays on the portrait sheet: cells 2411 x 3161 at x 122 and 2563, y 122 and 3313. 6-up turns the
// sheet: cells 2096 x 2411 at x 122, 2248 and 4374, y 122 and 2563.
INSTANTIATE_TEST_SUITE_P(
    Cases, NupOrderTest,
    ::testing::Values(
        OrderCaseNup{"FourRightThenDown", 4, 0, 0, {{122, 122}, {2563, 122}, {122, 3313}, {2563, 3313}}},
        OrderCaseNup{"FourDownThenRight", 4, 1, 0, {{122, 122}, {122, 3313}, {2563, 122}, {2563, 3313}}},
        OrderCaseNup{"FourLeftThenDown", 4, 2, 0, {{2563, 122}, {122, 122}, {2563, 3313}, {122, 3313}}},
        OrderCaseNup{"FourDownThenLeft", 4, 3, 0, {{2563, 122}, {2563, 3313}, {122, 122}, {122, 3313}}},
        OrderCaseNup{"SixRightThenDown",
                  6, 0, 90, {{122, 122}, {2248, 122}, {4374, 122}, {122, 2563}, {2248, 2563}, {4374, 2563}}},
        OrderCaseNup{"SixDownThenRight",
                  6, 1, 90, {{122, 122}, {122, 2563}, {2248, 122}, {2248, 2563}, {4374, 122}, {4374, 2563}}},
        OrderCaseNup{"SixLeftThenDown",
                  6, 2, 90, {{4374, 122}, {2248, 122}, {122, 122}, {4374, 2563}, {2248, 2563}, {122, 2563}}},
        OrderCaseNup{"SixDownThenLeft",
                  6, 3, 90, {{4374, 122}, {4374, 2563}, {2248, 122}, {2248, 2563}, {122, 122}, {122, 2563}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A page rotation and the offset the page's transform must then have.
struct PlaceCase {
  int32_t rotation;
  int16_t x, y;
};

// At 0 the offset is the cell origin plus centring plus the scaled page origin: x = 100 + 250 + 10
// = 360, y = 200 + 0 + 20 = 220. At 90 the page runs up the sheet, so x = 100 + 20 = 120 and y =
// 200 + 1000 - 250 - 10 = 940. Cutting only the final sum, 939.75, would give 939, so the fraction
// has to go from the scaled origin before it is subtracted.
TEST(PlaceInto, ScalesCentresAndTurnsThePageIntoTheCellTruncatingTowardZero) {
  // A 1000-dot cell at (100, 200); a 2000 x 4000 page whose printable origin (41, 81) scales to
  // (10.25, 20.25): a quarter of the page fills the cell one way and leaves 250 dots the other.
  const GPagePlacement cell(GShortPoint{100, 200}, GShortSize{1000, 1000}, 0);
  for (const PlaceCase& c : {PlaceCase{0, 360, 220}, PlaceCase{90, 120, 940}, PlaceCase{180, 840, 1180},
                             PlaceCase{270, 1080, 460}}) {
    // The rotation belongs to the page; the cell stays at 0. At 180 both axes run backwards: x =
    // 1100 - 250 - 10 = 840, y = 1200 - 20 = 1180. At 270, x = 1100 - 20 = 1080 and y = 200 + 250
    // + 10 = 460.
    const GPagePlacement page(GShortPoint{41, 81}, GShortSize{2000, 4000}, c.rotation);
    const GTransformAttribute t = GNupFilter::PlaceInto(cell, page);
    EXPECT_EQ(t.GetAngle(), c.rotation);
    EXPECT_EQ(t.GetOffset(), (GShortPoint{c.x, c.y})) << c.rotation;
    EXPECT_EQ(ScaleOf(t), 0.25f);
  }
  // The rotation of a placement is brought into 0..359.
  EXPECT_EQ(GPagePlacement(GShortPoint{}, GShortSize{}, -90).GetRotation(), 270);
  // One full turn comes off: 450 - 360 = 90. For the negative angle above, the C++ remainder alone
  // would leave -90, so a turn has to be added.
  EXPECT_EQ(GPagePlacement(GShortPoint{}, GShortSize{}, 450).GetRotation(), 90);
}

TEST_F(NupTest, FivePagesAtFourUpCloseTheSecondSheetWithAGeneratedPageEnd) {
  SetLayout(4, 0, 1);
  // The chain takes the filter; the bare pointer is kept to read its cells once the document has
  // been printed.
  auto* filter = new GNupFilter();
  MakeChain({filter});
  ASSERT_EQ(PrintDocument(5), 0);
  ASSERT_EQ(device->GetJobState(), GJobController::kRunning);
  // Two sheets: the first and the fifth page start go on, the fourth page end and the generated one.
  const std::vector<placetest::Seen> starts = placed->OfKind(GPageStart::kClassId);
  const std::vector<placetest::Seen> ends = placed->OfKind(GPageEnd::kClassId);
  EXPECT_EQ(starts.size(), 2u);
  EXPECT_EQ(ends.size(), 2u);
  const std::vector<ClassId> kinds = placed->Kinds();
  // Guards the subtractions below, which would wrap around on a shorter list because size() is
  // unsigned.
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds[kinds.size() - 1], GDocumentEnd::kClassId);
  EXPECT_EQ(kinds[kinds.size() - 2], GPageEnd::kClassId);
  // After the fifth page's border comes nothing but the generated page end.
  EXPECT_EQ(kinds[kinds.size() - 3], GNullCommand::kClassId);
  // Each page's placeholder carries its cell's transform: the pages in the cells' order, 1-4 then 5.
  std::vector<GShortPoint> offsets;
  for (const placetest::Seen& s : placed->OfKind(GNullCommand::kClassId)) {
    // Other null commands may appear in the stream, so only unturned ones that shrink are taken as
    // page placeholders. Here a page shrinks to about 2411 / 5100 = 0.47.
    if (s.transform && s.transform->GetAngle() == 0 && ScaleOf(*s.transform) < 1.0f) offsets.push_back(s.transform->GetOffset());
  }
  ASSERT_EQ(offsets.size(), 5u);
  const std::vector<GPagePlacement>& cells = filter->GetCells();
  for (size_t i = 0; i < offsets.size(); ++i) {
    const GPagePlacement page(GShortPoint{120, 120}, GShortSize{5100, 6600}, 0);
    // The fifth page has i = 4, and 4 % 4 = 0 puts it into the first cell again, now on the second
    // sheet.
    EXPECT_EQ(offsets[i], GNupFilter::PlaceInto(cells[i % 4], page).GetOffset()) << i;
  }
  // Five borders of 2 dots around the cells, drawn from the sheet's printable origin.
  const std::vector<placetest::Seen> borders = placed->OfKind(GRectangleGraphic::kClassId);
  std::vector<GShortRect> frames;
  // A 4-up cell is 2411 dots wide, so its border passes the limit of 1000 while small drawings on
  // the pages do not.
  for (const placetest::Seen& s : borders)
    if (s.box.right - s.box.left > 1000) frames.push_back(s.box);
  ASSERT_EQ(frames.size(), 5u);
  // The frame lies 1 dot outside the cell, half of the 2-dot line, and is measured from the
  // printable origin: 122 - 1 - 120 = 1.
  EXPECT_EQ(frames[0].left, cells[0].GetOrigin().x - 1 - 120);
  // The fifth frame belongs to the first cell of the second sheet, hence cells[0] and not
  // cells[4].
  EXPECT_EQ(frames[4].top, cells[0].GetOrigin().y - 1 - 120);
}

TEST_F(NupTest, DrawingsGetTheCellTransformAndPageClipsBecomeThePrintableArea) {
  MakeChain({});
  GNupFilter filter("n-up", nullptr, nullptr, 0, device.get());
  GCountedPtr state(DocumentState(2, 0));
  filter.Configure(state.Get());
  GMedia* paper = Paper("Letter", 1, 5100, 6600, 0);
  const GShortPoint origin = paper->GetPrintableOrigin();
  GCountedPtr start(new GPageStart(placetest::State(attrid::kPageState, {paper, jobtest::Value(attrid::kOrientation, 0)}),
                                   0));
  // The page start has to go through first: the transform read next is the one for this page, and
  // the drawing is placed with it.
  filter.Process(start);
  const GTransformAttribute cell = filter.GetNupTransform();
  // The drawing holds the bundle and the filter changes it in place, so the bare pointer can be
  // used for the checks after Process.
  auto* bundle = new GGraphicBundle();
  bundle->SetAttribute(new GTransformAttribute(0, GShortPoint{100, 200}, 1.0f, 1.0f));
  bundle->SetClip(new GClipToPage());
  GCountedPtr draw(new GRectangleGraphic(GShortRect{0, 0, 10, 10}, bundle, 0));
  filter.Process(draw);
  auto* t = static_cast<GTransformAttribute*>(bundle->FindByClassId(GTransformAttribute::kClassId));
  ASSERT_NE(t, nullptr);
  // The drawing's transform puts its (0, 0) at the paper's point (100, 200): on the sheet, where the cell
  // puts that point of the paper (the cell's transform takes the page's (0, 0), at the paper's printable
  // origin).
  const float s = ScaleOf(cell);
  // With a printable origin of 120 the differences are -20 and 80. At a scale of 3161 / 5100,
  // about 0.62, the point lands 12 dots left of the cell's offset and 49 below it.
  const GShortPoint expected{static_cast<int16_t>(cell.GetOffset().x + static_cast<int32_t>(s * static_cast<float>(100 - origin.x))),
                             static_cast<int16_t>(cell.GetOffset().y + static_cast<int32_t>(s * static_cast<float>(200 - origin.y)))};
  // One dot of slack, because the filter may cut fractions at other steps than the sum above.
  EXPECT_NEAR(t->GetOffset().x, expected.x, 1);
  EXPECT_NEAR(t->GetOffset().y, expected.y, 1);
  EXPECT_EQ(ScaleOf(*t), ScaleOf(cell));
  EXPECT_EQ(bundle->FindByClassId(classid::kClipToPage), nullptr);
  auto* clip = dynamic_cast<GClipToSingleRectangle*>(bundle->FindByClassId(classid::kClipToSingleRectangle));
  ASSERT_NE(clip, nullptr);
  // The new rectangle clip carries the clip key as its id, so a lookup by that id finds it in the
  // bundle.
  EXPECT_EQ(clip->GetId(), attrid::kClipKey);
}

TEST_F(NupTest, APageInRotatedLandscapeTurnsTheSheetsToTwoSeventy) {
  MakeChain({});
  auto* filter = new GNupFilter();
  // This filter is not put into the chain, so the test has to hold a reference to it itself.
  GCountedPtr keep(filter);
  GCountedPtr doc(new GDocumentStart(u"doc", "job", u"USB001", device.get(), DocumentState(2, 0), 0));
  // Here the settings arrive with the document start instead of a direct Configure call. The sheet
  // is first turned to 90, as for any 2-up on portrait Letter, which makes the later change to 270
  // visible.
  filter->Process(doc);
  ASSERT_TRUE(filter->IsActive());
  ASSERT_EQ(filter->GetSheetOrientation(), 90);
  auto* pageState = placetest::State(attrid::kPageState, {Paper("Letter", 1, 6600, 5100, 90),
                                                       jobtest::Value(attrid::kOrientation, 270)});
  GCountedPtr start(new GPageStart(pageState, 0));
  GCountedPtr answer = filter->Process(start);
  EXPECT_EQ(filter->GetSheetOrientation(), 270);
  EXPECT_EQ(filter->GetPageOrientation(), 270);
  // The sheet's page start says 270 and carries no transform; the placeholder after it does.
  ASSERT_EQ(answer->GetCount(), 2u);
  auto* sheetStart = static_cast<GCommand*>(answer.As<GCommandComposite>()->Elements().ChildAt(0));
  EXPECT_EQ(jobtest::Setting(sheetStart->GetState(), attrid::kOrientation)->GetValue(), 270);
  EXPECT_EQ(sheetStart->GetState()->FindByClassId(GTransformAttribute::kClassId), nullptr);
  auto* placeholder = static_cast<GCommand*>(answer.As<GCommandComposite>()->Elements().ChildAt(1));
  EXPECT_EQ(placeholder->TypeId(), GNullCommand::kClassId);
  EXPECT_NE(placeholder->GetState()->FindByClassId(GTransformAttribute::kClassId), nullptr);
}

TEST_F(NupTest, APostScriptNupJobLeavesTheFilterInactive) {
  SetLayout(4);
  auto* filter = new GNupFilter();
  MakeChain({filter});
  placed->kind = classid::kPostScript;
  device->SetFlags(0x20000);
  ASSERT_EQ(PrintDocument(2), 0);
  EXPECT_NE(device->GetPostScriptOption(), 0);
  EXPECT_FALSE(filter->IsActive());
  // At 4-up both pages would share a sheet and only the first page start would go on. Two starts
  // show that the pages passed through unmerged.
  EXPECT_EQ(placed->OfKind(GPageStart::kClassId).size(), 2u);
}

TEST_F(NupTest, StoresVersionThreeWithItsLayoutAndMedia) {
  MakeChain({});
  GNupFilter filter("n-up", nullptr, nullptr, 0, device.get());
  GCountedPtr state(DocumentState(4, 1, 90));
  filter.Configure(state.Get());
  // Set after Configure, with a different value for each field, so a swapped or skipped field
  // shows up in the stored bytes.
  filter.SetMargins(100, 110, 120, 130);
  filter.SetVerticalGap(30);
  filter.SetHorizontalGap(40);
  const std::vector<uint8_t> bytes = StoreToBytes(&filter, 1);
  // Version 3, margins 100 110 120 130, gaps 30 and 40, 4 per sheet in order 1, document orientation 90,
  // page orientation 0, no borders; then the two media.
  const std::vector<uint8_t> own = {0x03, 0x00, 0x00, 0x00, 0x64, 0x00, 0x6e, 0x00, 0x78, 0x00, 0x82, 0x00,
                                    0x1e, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00,
                                    0x5a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The filter's fields do not start the stream, so they are searched for as one unbroken run.
  auto at = std::search(bytes.begin(), bytes.end(), own.begin(), own.end());
  ASSERT_NE(at, bytes.end());
  // The qualified call runs the base class's StoreSize without virtual dispatch. The difference is
  // what the filter adds itself: its fixed fields plus the two nested media.
  EXPECT_EQ(filter.StoreSize() - static_cast<GPeripheral&>(filter).GPeripheral::StoreSize(),
            own.size() + NestedStoreSize(&filter.GetPageMedia()) + NestedStoreSize(&filter.GetSheetMedia()));
  std::string error;
  GCountedPtr back = RestoreFromBytes(bytes, 1, &error);
  ASSERT_TRUE(back) << error;
  auto* restored = back.As<GNupFilter>();
  ASSERT_NE(restored, nullptr);
  GShortSize trailing;
  // The four margins come back in two pairs: the first and third are returned, the second and
  // fourth go into the argument.
  EXPECT_EQ(restored->GetMargins(trailing), (GShortSize{100, 120}));
  EXPECT_EQ(trailing, (GShortSize{110, 130}));
  EXPECT_EQ(restored->GetPagesPerSheet(), 4);
  EXPECT_EQ(restored->GetPageOrder(), 1);
  EXPECT_EQ(restored->GetDocumentOrientation(), 90);
  EXPECT_TRUE(restored->GetSheetMedia().Equals(&filter.GetSheetMedia()));
  // Nothing of the running layout is stored.
  EXPECT_EQ(restored->GetRows(), 0);
  // The stored filter had been configured and had a grid, so these empty values show that a
  // restored one starts unconfigured.
  EXPECT_EQ(restored->GetSheetOrientation(), 0);
  EXPECT_TRUE(restored->GetCells().empty());
  EXPECT_FALSE(restored->IsConfigured());
}

// A layout that cannot be placed, either from the count or order or from the paper's size and
// margin in dots.
struct BadCase {
  const char* name;
  int16_t perSheet;
  int16_t order;
  int16_t w, h, margin;
};

class NupBadLayoutTest : public PlaceTest, public ::testing::WithParamInterface<BadCase> {};

// A bad layout falls back to one page per sheet. With no printable area, 240 - 2 * 120 leaves 0.
// With 16000 pages on 580 printable dots, gaps of 30 allow at most 20 cells in a row, far too few.
// With 16 pages in a 4 by 4 grid on 100 printable dots, (100 - 90) / 4 gives 2, less than the 4
// dots of inset.
TEST_P(NupBadLayoutTest, PrintsOnePagePerSheet) {
  const BadCase& c = GetParam();
  MakeChain({});
  GNupFilter filter("n-up", nullptr, nullptr, 0, device.get());
  GCountedPtr state(DocumentState(c.perSheet, c.order, 0, Paper("Odd", 77, c.w, c.h, 0, c.margin)));
  filter.Configure(state.Get());
  EXPECT_FALSE(filter.IsActive());
  // The count itself is put back to 1, so later callers see an ordinary single-page job and not
  // the rejected number.
  EXPECT_EQ(filter.GetPagesPerSheet(), 1);
  EXPECT_EQ(filter.GetTransformFlags(), 0u);
  GPageScale scale;
  int32_t mode = 0;
  filter.GetPageScale(scale, state.Get(), nullptr, 1, mode);
  EXPECT_EQ(scale.x, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, NupBadLayoutTest,
                         ::testing::Values(BadCase{"NoPages", 0, 0, 5100, 6600, 120},
                                           BadCase{"NegativeCount", -4, 0, 5100, 6600, 120},
                                           BadCase{"OrderBelowRange", 4, -1, 5100, 6600, 120},
                                           BadCase{"OrderAboveRange", 4, 4, 5100, 6600, 120},
                                           BadCase{"NoPaperWidth", 4, 0, 0, 6600, 0},
                                           BadCase{"NoPaperHeight", 4, 0, 5100, 0, 0},
                                           BadCase{"NoPrintableArea", 4, 0, 240, 240, 120},
                                           BadCase{"TooManyCellsForThePaper", 16000, 0, 600, 600, 10},
                                           BadCase{"CellsNarrowerThanTheirInset", 16, 0, 120, 120, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NupTest, OtherCountsThanTheSixOfferedStillWork) {
  MakeChain({});
  GNupFilter filter("n-up", nullptr, nullptr, 0, device.get());
  GCountedPtr state(DocumentState(3, 0));
  filter.Configure(state.Get());
  EXPECT_TRUE(filter.IsActive());
  // There are as many cells as pages asked for; 3 is not rounded up to a full grid of 4.
  EXPECT_EQ(filter.GetCells().size(), 3u);
}

}  // namespace
