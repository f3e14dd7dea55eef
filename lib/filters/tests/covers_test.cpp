#include "filters/covers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/pagexfrm.h"
#include "placetest.h"

namespace {

using placetest::Paper;
using placetest::PlaceTest;

struct PageOn {
  int16_t tray;
  const char* type;
};

// A page or the cover the filters sent on: its source and media type, and whether anything was drawn.
struct Sheet {
  int tray;
  std::string type;
  bool blank;
  bool operator==(const Sheet&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sheet& s) {
  return os << "{" << s.tray << ", " << s.type << (s.blank ? ", blank}" : "}");
}

class CoverTest : public PlaceTest {
 protected:
  // The document through the filter: each page a page start on its paper, one rectangle, a page end.
  // Answers the pages that come out of it. With `byHand` the pages end with the first-half command of a
  // manual-duplex job before the document end. With `then`, what the filter sends on goes through that
  // filter too, as the chain passes it.
  std::vector<Sheet> Run(GPeripheral& filter, std::initializer_list<GObject*> document, const std::vector<PageOn>& pages,
                         int16_t duplex = 0, bool byHand = false, GPeripheral* then = nullptr) {
    std::vector<GCountedPtr> out;
    auto through = [](GPeripheral& node, const GCountedPtr& command, std::vector<GCountedPtr>& into) {
      GCountedPtr answer = node.Submit(command);
      if (answer && answer->TypeId() == GCommandComposite::kClassId) {
        for (uint32_t i = 0; i < answer->GetCount(); ++i) into.emplace_back(answer.As<GCommandComposite>()->Elements().ChildAt(i));
      } else {
        into.push_back(answer);
      }
    };
    auto submit = [&](GCommand* command) {
      if (then == nullptr) {
        through(filter, GCountedPtr(command), out);
        return;
      }
      std::vector<GCountedPtr> between;
      through(filter, GCountedPtr(command), between);
      for (const GCountedPtr& c : between) through(*then, c, out);
    };
    auto* docState = placetest::State(attrid::kDocumentState, {jobtest::Value(attrid::kDuplex, duplex)});
    for (GObject* setting : document) docState->AddChild(setting);
    submit(new GDocumentStart(u"doc", "job", u"USB001", device.get(), docState, 0));
    for (const PageOn& page : pages) {
      GMedia* paper = Paper("Letter", 1, 5100, 6600, 0);
      paper->GObject::SetId(attrid::kMedia);
      paper->SetTypeName(page.type);
      auto* state = placetest::State(attrid::kPageState, {paper, jobtest::Value(attrid::kPaperSource, page.tray),
                                                       jobtest::Value(attrid::kDuplex, duplex)});
      auto* start = new GPageStart(state, 0);
      firstStates.emplace_back(state);
      submit(start);
      submit(new GRectangleGraphic(GShortRect{0, 0, 10, 10}, nullptr, 0));
      submit(new GPageEnd(0));
    }
    if (byHand) submit(new GManualDuplexFirstHalf(0));
    submit(new GDocumentEnd(0));
    std::vector<Sheet> sheets;
    for (const GCountedPtr& c : out) {
      if (c->TypeId() == classid::kManualDuplexFirstHalf) sheetsBeforeFirstHalf = sheets.size();
      if (c->TypeId() == GPageStart::kClassId) {
        GObject* state = c.As<GCommand>()->GetState();
        GMedia* media = pagexfrm::FindMedia(state);
        sheets.push_back({jobtest::Setting(state, attrid::kPaperSource)->GetValue(),
                          media != nullptr ? media->GetTypeName() : std::string(), true});
      } else if (c->TypeId() == GRectangleGraphic::kClassId && !sheets.empty()) {
        sheets.back().blank = false;
      }
    }
    return sheets;
  }
  std::vector<GCountedPtr> firstStates;
  size_t sheetsBeforeFirstHalf = 0;
};

TEST_F(CoverTest, AFrontCoverComesBeforeTheFirstPageOnItsOwnPaper) {
  MakeChain({});
  GFrontCoverFilter filter;
  const std::vector<Sheet> sheets =
      Run(filter, {jobtest::Value(attrid::kFrontCoverChoice, 1), jobtest::Value(attrid::kFrontCoverSource, 5),
                   jobtest::Text(attrid::kFrontCoverMediaType, "Card")},
          {{6, "Plain"}, {6, "Plain"}, {6, "Plain"}});
  EXPECT_EQ(sheets, (std::vector<Sheet>{{5, "Card", true}, {6, "Plain", false}, {6, "Plain", false}, {6, "Plain", false}}));
  // The first page itself keeps its own state.
  EXPECT_EQ(jobtest::Setting(firstStates[0].Get(), attrid::kPaperSource)->GetValue(), 6);
  EXPECT_EQ(pagexfrm::FindMedia(firstStates[0].Get())->GetTypeName(), "Plain");
  EXPECT_FALSE(filter.IsActive());
}

TEST_F(CoverTest, ADuplexFrontCoverHasABlankBackOnTheSamePaper) {
  MakeChain({}, 1);
  GFrontCoverFilter filter;
  const std::vector<Sheet> sheets =
      Run(filter, {jobtest::Value(attrid::kFrontCoverChoice, 1), jobtest::Value(attrid::kFrontCoverSource, 5),
                   jobtest::Text(attrid::kFrontCoverMediaType, "Card")},
          {{6, "Plain"}, {6, "Plain"}}, 2);
  EXPECT_EQ(sheets, (std::vector<Sheet>{{5, "Card", true}, {5, "Card", true}, {6, "Plain", false}, {6, "Plain", false}}));
}

TEST_F(CoverTest, AFrontCoverWithoutItsTrayOrTypeIsNotPrinted) {
  MakeChain({});
  for (auto settings : {std::vector<GObject*>{jobtest::Value(attrid::kFrontCoverChoice, 1),
                                               jobtest::Text(attrid::kFrontCoverMediaType, "Card")},
                        std::vector<GObject*>{jobtest::Value(attrid::kFrontCoverChoice, 1),
                                              jobtest::Value(attrid::kFrontCoverSource, 5)}}) {
    GFrontCoverFilter filter;
    GObject* first = settings[0];
    GObject* second = settings[1];
    EXPECT_EQ(Run(filter, {first, second}, {{6, "Plain"}}), (std::vector<Sheet>{{6, "Plain", false}}));
    EXPECT_FALSE(filter.IsActive());
  }
}

struct BackCase {
  const char* name;
  int16_t choice;
  bool withTray;
  int16_t duplex;
  std::vector<PageOn> pages;
  std::vector<Sheet> sheets;
};

class BackCoverTest : public CoverTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackCoverTest, PutsTheBackCoverAfterTheLastPage) {
  const BackCase& c = GetParam();
  MakeChain({}, 1);
  GBackCoverFilter filter;
  std::initializer_list<GObject*> withTray = {jobtest::Value(attrid::kBackCoverChoice, c.choice),
                                              jobtest::Value(attrid::kBackCoverSource, 1),
                                              jobtest::Text(attrid::kBackCoverMediaType, "Card")};
  std::initializer_list<GObject*> without = {jobtest::Value(attrid::kBackCoverChoice, c.choice),
                                             jobtest::Text(attrid::kBackCoverMediaType, "Card")};
  EXPECT_EQ(Run(filter, c.withTray ? withTray : without, c.pages, c.duplex), c.sheets);
  if (!c.withTray) {
    for (GObject* o : withTray) DropObject(o);
  } else {
    for (GObject* o : without) DropObject(o);
  }
}

// Printed in two halves, the back cover goes out with the first half, where the sheets of the document
// end; an odd last sheet gets its blank back first, so that the cover is a sheet of its own as it is on a
// duplex unit, not the back of the last page.
TEST_F(CoverTest, ADocumentPrintedByHandGetsTheBackCoverOnASheetOfItsOwnWithTheFirstHalf) {
  MakeChain({});
  // A printer without a duplex unit that prints two-sided by hand.
  device->printerSettings->AddChild(jobtest::Value(attrid::kManualDuplex, 1));
  device->printerSettings->AddChild(jobtest::Value(attrid::kManualDuplexLine, 1));
  for (const size_t pages : {3u, 2u}) {
    SCOPED_TRACE(pages);
    GBackCoverFilter filter;
    const std::vector<PageOn> plain(pages, PageOn{6, "Plain"});
    std::vector<Sheet> expected(pages, Sheet{6, "Plain", false});
    if (pages % 2 == 1) expected.push_back({6, "Plain", true});
    expected.push_back({1, "Card", true});
    EXPECT_EQ(Run(filter,
                  {jobtest::Value(attrid::kBackCoverChoice, 2), jobtest::Value(attrid::kBackCoverSource, 1),
                   jobtest::Text(attrid::kBackCoverMediaType, "Card")},
                  plain, 2, true),
              expected);
    EXPECT_EQ(sheetsBeforeFirstHalf, expected.size());
  }
}

// A back cover on the first page's paper takes the document's first page, not the front cover's sheet
// that the front cover filter puts before it (both sides of it on a duplex job).
TEST_F(CoverTest, ABackCoverOnTheFirstPagesPaperPassesOverTheFrontCover) {
  MakeChain({}, 1);
  for (const int16_t duplex : {0, 1}) {
    SCOPED_TRACE(duplex);
    GFrontCoverFilter front;
    GBackCoverFilter back;
    std::vector<Sheet> expected{{5, "Card", true}};
    if (duplex != 0) expected.push_back({5, "Card", true});
    for (const Sheet& page : {Sheet{6, "Plain", false}, Sheet{1, "Bond", false}}) expected.push_back(page);
    if (duplex != 0) expected.push_back({1, "Bond", true});
    expected.push_back({6, "Plain", true});
    EXPECT_EQ(Run(front,
                  {jobtest::Value(attrid::kFrontCoverChoice, 1), jobtest::Value(attrid::kFrontCoverSource, 5),
                   jobtest::Text(attrid::kFrontCoverMediaType, "Card"), jobtest::Value(attrid::kBackCoverChoice, 1)},
                  {{6, "Plain"}, {1, "Bond"}}, duplex, false, &back),
              expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackCoverTest,
    ::testing::Values(
        BackCase{"FirstPagePaper", 1, true, 0, {{6, "Plain"}, {1, "Bond"}},
                 {{6, "Plain", false}, {1, "Bond", false}, {6, "Plain", true}}},
        BackCase{"OtherSource", 2, true, 0, {{6, "Plain"}}, {{6, "Plain", false}, {1, "Card", true}}},
        BackCase{"DuplexOddPagesGetABlankBack", 2, true, 1, {{6, "Plain"}, {6, "Plain"}, {6, "Plain"}},
                 {{6, "Plain", false}, {6, "Plain", false}, {6, "Plain", false}, {6, "Plain", true}, {1, "Card", true}}},
        BackCase{"DuplexEvenPagesEndTheSheet", 2, true, 1, {{6, "Plain"}, {6, "Plain"}},
                 {{6, "Plain", false}, {6, "Plain", false}, {1, "Card", true}}},
        BackCase{"DuplexPaperChangeStartsASheet", 2, true, 1, {{6, "Plain"}, {1, "Plain"}},
                 {{6, "Plain", false}, {1, "Plain", false}, {1, "Plain", true}, {1, "Card", true}}},
        BackCase{"OtherSourceWithoutTrayIsOff", 2, false, 0, {{6, "Plain"}}, {{6, "Plain", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
