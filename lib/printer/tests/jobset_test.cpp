#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/transform.h"
#include "jobtest.h"

namespace {

using Strings = std::vector<std::string>;
using namespace jobtest;

class JobSettingsTest : public JobTest {
 protected:
  GObject* Printing() { return settings->FindById(attrid::kPrinting); }
  GObject* Document() { return settings->FindById(attrid::kPrintingDocument); }
  // Runs a job of `pages` pages with one drawing each and ends it.
  void PrintPages(int pages) {
    ASSERT_EQ(Start(), 0);
    for (int i = 0; i < pages; ++i) {
      device->AnnouncePage();
      ASSERT_EQ(device->Draw(), 0);
      ASSERT_EQ(device->EndPage(), 0);
    }
    ASSERT_EQ(device->EndDocument(), 0);
  }
  static GMedia* MediaOf(const GCountedPtr& state) { return FindKind<GMedia>(state.Get(), attrid::kMedia); }
};

struct GeometryCase {
  int16_t paperId, orientation, marginFlag, margin501;
  int16_t width, height, printableWidth, printableHeight, originX, originY;
  int32_t rotation;
};

class PageGeometryTest : public JobSettingsTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(PageGeometryTest, PagesCarryTheMediaRecordOfTheirPaper) {
  const GeometryCase& c = GetParam();
  Setting(Printing(), attrid::kPaper)->SetValue(c.paperId);
  Setting(Printing(), attrid::kOrientation)->SetValue(c.orientation);
  if (c.marginFlag != 0) settings->AddChild(Value(attrid::kEdgeToEdge, 1));
  MakeDevice();
  Setting(device->GetPrinterSettings(), attrid::kHorizontalMargin)->SetValue(c.margin501);
  Setting(device->GetPrinterSettings(), attrid::kVerticalMargin)->SetValue(c.margin501);
  PrintPages(2);

  // The document start carries the media record in place of the paper id.
  GMedia* documentMedia = MediaOf(backEnd->documentState);
  ASSERT_NE(documentMedia, nullptr);
  EXPECT_EQ(backEnd->documentState->FindById(attrid::kPaper), nullptr);
  // No page transform in the document state.
  EXPECT_EQ(backEnd->documentState->FindByClassId(GTransformAttribute::kClassId), nullptr);
  ASSERT_EQ(backEnd->pageStates.size(), 2u);
  for (const GCountedPtr& state : backEnd->pageStates) {
    GMedia* media = MediaOf(state);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->GetId(), c.paperId);
    EXPECT_EQ(media->GetSize(), (GShortSize{c.width, c.height}));
    EXPECT_EQ(media->GetPrintableSize(), (GShortSize{c.printableWidth, c.printableHeight}));
    EXPECT_EQ(media->GetPrintableOrigin(), (GShortPoint{c.originX, c.originY}));
    EXPECT_EQ(media->GetRotation(), c.rotation);
    EXPECT_EQ(media->GetTypeName(), "Plain");
    // The page transform moves the origin to the printable area.
    auto* transform = dynamic_cast<GTransformAttribute*>(state->FindByClassId(GTransformAttribute::kClassId));
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->GetOffset(), (GShortPoint{c.originX, c.originY}));
    EXPECT_EQ(Setting(state.Get(), attrid::kOrientation)->GetValue(), c.orientation);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageGeometryTest,
    ::testing::Values(GeometryCase{1, 0, 0, 0, 5100, 6600, 4900, 6400, 100, 100, 0},       // Letter portrait
                      GeometryCase{1, 90, 0, 0, 6600, 5100, 6400, 4900, 100, 100, 90},     // Letter landscape
                      GeometryCase{23, 0, 0, 0, 4960, 7016, 4760, 6816, 100, 100, 0},      // A4 portrait
                      GeometryCase{5, 90, 0, 0, 8400, 5100, 8300, 5000, 50, 50, 90},       // Legal landscape
                      // Margins from the settings: 2500 / 10000 inch at 600 dpi = 150 dots each side.
                      GeometryCase{1, 0, 1, 2500, 5100, 6600, 4800, 6300, 150, 150, 0},
                      GeometryCase{23, 90, 1, 2500, 7016, 4960, 6716, 4660, 150, 150, 90}));

TEST_F(JobSettingsTest, APaperWithoutRecordStaysAPaperId) {
  Setting(Printing(), attrid::kPaper)->SetValue(77);
  MakeDevice();
  PrintPages(1);
  EXPECT_EQ(MediaOf(backEnd->pageStates[0]), nullptr);
  EXPECT_EQ(Setting(backEnd->pageStates[0].Get(), attrid::kPaper)->GetValue(), 77);
}

// The first sheet's pages take the first page's tray and type, the later ones the other pages': as many
// pages as the first sheet holds, as the job prints its sides. Two-sided on the printer's duplex unit, two
// pages a side: four pages; one-sided, the first page alone (the sheet of pages placed several to a side
// takes its first page's paper). A two-sided job whose first page is on paper no sheet of which is printed
// on both sides (photo paper, film, labels) or that the duplex unit does not take (thick plain paper) is
// one-sided: only its first page takes the first page's paper, and the other pages keep theirs, film too.
TEST_F(JobSettingsTest, DifferentFirstPageAppliesAfterTheFirstSheet) {
  const struct {
    const char* name;
    int16_t unit;  // the printer's duplex unit installed
    int16_t perSheet;
    const char* first;
    const char* other;
    size_t firstSheet;  // the pages on the first sheet's paper
  } cases[] = {
      {"two-sided, two a side", 1, 2, "Bond", "Recycled", 4},
      {"two-sided", 1, 1, "Bond", "Recycled", 2},
      {"no duplex unit", 0, 1, "Bond", "Recycled", 1},
      {"first page on photo paper", 1, 1, "GlossyPhoto1", "Plain", 1},
      {"first page on photo paper, two a side", 1, 2, "GlossyPhoto1", "Plain", 1},
      {"first page on film, other pages on film", 1, 1, "Transparency", "Transparency", 1},
      {"first page on labels, other pages on film", 1, 1, "MatteLabels", "InkjetFilm", 1},
      {"first page on thick plain paper", 1, 1, "ThickPlain", "Plain", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.Reset(BuildJobSettings());
    Setting(Printing(), attrid::kDuplex)->SetValue(1);
    Setting(Printing(), attrid::kPagesPerSheet)->SetValue(c.perSheet);
    Setting(Document(), attrid::kDifferentFirstPage)->SetValue(1);
    FindKind<GStringAttribute>(Document(), attrid::kMediaType)->SetString(c.first);
    FindKind<GStringAttribute>(Document(), attrid::kOtherMediaType)->SetString(c.other);
    MakeDevice();
    device->GetPrinterSettings()->AddChild(Value(attrid::kDuplexUnitInstalled, c.unit));
    PrintPages(5);
    ASSERT_EQ(backEnd->pageStates.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      const GCountedPtr& state = backEnd->pageStates[i];
      const bool firstSheet = i < c.firstSheet;
      EXPECT_EQ(Setting(state.Get(), attrid::kPaperSource)->GetValue(), firstSheet ? 6 : 1) << i;
      EXPECT_EQ(MediaOf(state)->GetTypeName(), firstSheet ? c.first : c.other) << i;
    }
  }

  // With the first-sheet override every page is one of the first sheet.
  MakeDevice();
  device->SetFirstSheetOverride(1);
  PrintPages(5);
  EXPECT_EQ(Setting(backEnd->pageStates[4].Get(), attrid::kPaperSource)->GetValue(), 6);
  EXPECT_EQ(MediaOf(backEnd->pageStates[4])->GetTypeName(), "ThickPlain");
}

TEST_F(JobSettingsTest, LetterheadPaperGetsABlankPageWithTheSamePageNumber) {
  Setting(settings->FindById(attrid::kPhysicalSettings), attrid::kLetterhead)->SetValue(1);
  FindKind<GStringAttribute>(Document(), attrid::kMediaType)->SetString("Letterhead");
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  device->AnnouncePage();
  ASSERT_EQ(device->Draw(), 0);
  EXPECT_EQ(device->IsLetterheadPageDue(), 1);
  ASSERT_EQ(device->EndPage(), 0);
  EXPECT_EQ(device->IsLetterheadPageDue(), 0);
  ASSERT_EQ(device->EndDocument(), 0);

  EXPECT_EQ(backEnd->Events(), (Strings{"OnDocumentStart", "OnPageStart", "DrawRectangle", "OnPageEnd", "OnPageStart",
                                     "OnPageEnd", "OnDocumentEnd"}));
  EXPECT_EQ(device->GetPageCount(), 1u);
  ASSERT_EQ(backEnd->pageStates.size(), 2u);
  // Both pages are printed simplex on the letterhead side: duplex 2.
  for (const GCountedPtr& state : backEnd->pageStates) EXPECT_EQ(Setting(state.Get(), attrid::kDuplex)->GetValue(), 2);
}

TEST_F(JobSettingsTest, LetterheadIsLeftAloneForDuplexOrNup) {
  Setting(settings->FindById(attrid::kPhysicalSettings), attrid::kLetterhead)->SetValue(1);
  FindKind<GStringAttribute>(Document(), attrid::kMediaType)->SetString("Preprinted");
  Setting(Printing(), attrid::kPagesPerSheet)->SetValue(2);
  MakeDevice();
  PrintPages(1);
  EXPECT_EQ(backEnd->Events().size(), 5u);
  EXPECT_EQ(Setting(backEnd->pageStates[0].Get(), attrid::kDuplex)->GetValue(), 0);
}

TEST_F(JobSettingsTest, PaperNoTrayTakesIsFittedToItsCategorysTarget) {
  // Paper 39 (a category-39 paper) is mapped but no tray takes it; the check is asked for.
  Setting(Printing(), attrid::kPaper)->SetValue(39);
  Setting(Printing(), attrid::kPagesPerSheet)->SetValue(4);
  Setting(Printing(), attrid::kScale)->SetValue(50);
  Setting(Document(), attrid::kScaleFromLarge)->SetValue(1);
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  const GObject* state = backEnd->documentState.Get();
  EXPECT_EQ(Setting(const_cast<GObject*>(state), attrid::kFitToSize)->GetValue(), 1);
  EXPECT_EQ(Setting(const_cast<GObject*>(state), attrid::kScaleToFit)->GetValue(), 1);
  EXPECT_EQ(Setting(const_cast<GObject*>(state), attrid::kPagesPerSheet)->GetValue(), 1);
  EXPECT_EQ(Setting(const_cast<GObject*>(state), attrid::kScale)->GetValue(), 100);
  // The target paper id became the target's media record: A4.
  EXPECT_EQ(const_cast<GObject*>(state)->FindById(attrid::kFitTargetPaper), nullptr);
  GMedia* target = FindKind<GMedia>(const_cast<GObject*>(state), attrid::kFitTargetMedia);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetId(), 23);
}

TEST_F(JobSettingsTest, PaperATrayTakesIsLeftAlone) {
  Setting(Document(), attrid::kScaleFromLarge)->SetValue(1);
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Setting(backEnd->documentState.Get(), attrid::kFitToSize)->GetValue(), 0);
  EXPECT_EQ(Setting(backEnd->documentState.Get(), attrid::kFitTargetPaper)->GetValue(), 1);
}

TEST_F(JobSettingsTest, FitToSizeOrBookletWithoutTargetRecordIsSwitchedOff) {
  Setting(Printing(), attrid::kFitToSize)->SetValue(1);
  Setting(Printing(), attrid::kFitTargetPaper)->SetValue(88);
  Setting(Printing(), attrid::kBooklet)->SetValue(1);
  Printing()->AddChild(Value(attrid::kBookletPaper, 89));
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Setting(backEnd->documentState.Get(), attrid::kFitToSize)->GetValue(), 0);
  EXPECT_EQ(Setting(backEnd->documentState.Get(), attrid::kBooklet)->GetValue(), 0);
  EXPECT_EQ(backEnd->documentState->FindById(attrid::kFitTargetPaper), nullptr);
  EXPECT_EQ(backEnd->documentState->FindById(attrid::kBookletPaper), nullptr);

  // With a known booklet paper the record takes its place.
  Setting(Printing(), attrid::kBooklet)->SetValue(2);
  Setting(Printing(), attrid::kBookletPaper)->SetValue(5);
  MakeDevice();
  ASSERT_EQ(Start(), 0);
  GMedia* booklet = FindKind<GMedia>(backEnd->documentState.Get(), attrid::kBookletMedia);
  ASSERT_NE(booklet, nullptr);
  EXPECT_EQ(booklet->GetId(), 5);
}

TEST_F(JobSettingsTest, RotateMediaRefetchesTheRecordKeepingItsKey) {
  MakeDevice();
  device->PrepareJob();
  std::unique_ptr<GMedia> media(device->FindMedia(1));
  ASSERT_NE(media, nullptr);
  media->GObject::SetId(attrid::kFitTargetMedia);
  device->RotateMedia(*media, 90);
  EXPECT_EQ(media->GetRotation(), 90);
  EXPECT_EQ(media->GetSize(), (GShortSize{6600, 5100}));
  EXPECT_EQ(media->GObject::GetId(), attrid::kFitTargetMedia);
}

TEST_F(JobSettingsTest, MapSettingThroughTableReplacesEntry330) {
  settings->FindById(attrid::kPhysicalSettings)->AddChild(Value(attrid::kDitherTableKey, 41));
  MakeDevice();
  GState state;
  state.AddChild(Group(attrid::kDitherTable, {Value(0, 40), Value(0, 41)}));
  state.AddChild(Group(attrid::kDitherMatrices, {Value(1, 1)}));
  state.AddChild(Group(41, {Value(2, 2), Value(3, 3)}));
  EXPECT_EQ(device->MapSettingThroughTable(state), 1);
  GObject* entry = state.FindById(attrid::kDitherMatrices);
  EXPECT_EQ(entry->GetCount(), 2u);
  EXPECT_EQ(Setting(entry, 3)->GetValue(), 3);
  // A key the table does not list changes nothing.
  Setting(Sub(attrid::kPhysicalSettings), attrid::kDitherTableKey)->SetValue(42);
  EXPECT_EQ(device->MapSettingThroughTable(state), 0);
}

// The set a key names is found depth first: inside the entry it replaces, or holding that entry.
TEST_F(JobSettingsTest, MapSettingThroughTableWithTheSetAndTheEntryInsideEachOther) {
  settings->FindById(attrid::kPhysicalSettings)->AddChild(Value(attrid::kDitherTableKey, 41));
  MakeDevice();
  {
    GState state;
    state.AddChild(Group(attrid::kDitherTable, {Value(0, 41)}));
    state.AddChild(Group(attrid::kDitherMatrices, {Group(41, {Value(2, 2), Value(3, 3)})}));
    EXPECT_EQ(device->MapSettingThroughTable(state), 1);
    GObject* entry = state.FindById(attrid::kDitherMatrices);
    EXPECT_EQ(entry->GetCount(), 2u);
    EXPECT_EQ(Setting(entry, 3)->GetValue(), 3);
  }
  {
    GState state;
    state.AddChild(Group(attrid::kDitherTable, {Value(0, 41)}));
    state.AddChild(Group(41, {Value(2, 2), Group(attrid::kDitherMatrices, {Value(1, 1)})}));
    EXPECT_EQ(device->MapSettingThroughTable(state), 1);
    GObject* entry = state.FindById(attrid::kDitherMatrices);
    ASSERT_EQ(entry->GetCount(), 1u);
    EXPECT_EQ(Setting(entry, 2)->GetValue(), 2);
  }
}

TEST_F(JobSettingsTest, JobInformationMovesBetweenControllers) {
  Printing()->AddChild(Text(975, "alice"));
  Printing()->AddChild(Text(1022, "budget"));
  MakeDevice();
  GTestDevice other(u"USB001", settings.Get());
  FindKind<GStringAttribute>(other.GetOrCreateJobSettings(), 975)->SetString("bob");
  GJobController::CopyJobInformation(other, *device);
  EXPECT_EQ(FindKind<GStringAttribute>(other.GetOrCreateJobSettings(), 975)->GetString(), "alice");
  EXPECT_EQ(FindKind<GStringAttribute>(other.GetOrCreateJobSettings(), 1022)->GetString(), "budget");
  EXPECT_EQ(FindKind<GStringAttribute>(Sub(attrid::kPrinting), 975), nullptr);
}

}  // namespace
