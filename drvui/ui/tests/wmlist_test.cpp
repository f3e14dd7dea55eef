// The watermark list's editing model: the built-in records, unique names, the limit, the working copy
// and its states, and how changes of the list and of the working copy are undone.
#include <gtest/gtest.h>

#include "core/strconv.h"
#include "ui/wmlist.h"
#include "wmtestctx.h"

namespace drvtest {
namespace {

// A number in place of a window handle, for calls that want a handle to tell change scopes apart.
// There is no window behind it.
HWND FakeWindowWmlist(uintptr_t n) { return reinterpret_cast<HWND>(n); }

using WatermarkListTest = WatermarkTest;

// Each case starts from an emptied list. The face depends on the code page and the category
// together: 932 gives different faces for the categories 4 and 2, and 1250 gives "Arial CE" only
// for 2. The character set depends on the code page alone.
TEST_F(WatermarkListTest, AnEmptyListGetsTheBuiltInRecordsInTheirOrderInTheUICodePagesFont) {
  struct Case {
    uint16_t codePage;
    int32_t category;
    int16_t charSet;
    std::u16string face;
  };
  const Case cases[] = {
      {1252, 4, 0, u"Arial"},
      {1200, 4, 0, u"Arial"},
      {932, 4, 128, u"\uFF2D\uFF33 \uFF30\u660E\u671D"},
      {932, 2, 128, u"\uFF2D\uFF33 \u660E\u671D"},
      {949, 2, 129, u"\uBC14\uD0D5\uCCB4"},
      {1250, 2, 238, u"Arial CE"},
      {1250, 4, 238, u"Arial"},
      {0, 4, 255, u"Arial"},
  };
  for (const Case& c : cases) {
    // Without this only the first case would make records, since EnsureDefaults leaves a list with
    // records alone.
    RemoveAll(List(), attrid::kWatermarkRecord);
    GWatermarkListFeature feature(context.get());
    feature.EnsureDefaults(c.codePage, c.category);
    EXPECT_EQ(wmrecord::BuiltInFont(c.codePage, c.category).face, c.face);
    ASSERT_EQ(Names(), (std::vector<std::string>{"", "Confidential", "SAMPLE", "Draft"})) << c.codePage;
    auto* list = dynamic_cast<GAttributeComposite*>(List());
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
      GObject* record = list->ChildAt(i);
      EXPECT_EQ(FindKind<GValueAttribute>(record, attrid::kWatermarkCharSet)->GetValue(), c.charSet) << c.codePage;
      // The runtime's encoding of these tests holds the Latin faces only.
      if (c.face.find_first_not_of(u"ArialCEy ") == std::u16string::npos) {
        EXPECT_EQ(NarrowToWide(FindKind<GStringAttribute>(record, attrid::kWatermarkFont)->GetString()), c.face);
      }
    }
    EXPECT_EQ(FindKind<GStringAttribute>(list->ChildAt(0), attrid::kWatermarkText)->GetString(), " (none)");
    EXPECT_EQ(FindKind<GValueAttribute>(list->ChildAt(3), attrid::kWatermarkSize)->GetValue(), 220);
    // The numbers do not follow the list's order: SAMPLE is third in the list, at index 2, and has
    // number 3, while Draft comes after it with number 2.
    EXPECT_EQ(FindKind<GValueAttribute>(list->ChildAt(2), attrid::kWatermarkNumber)->GetValue(), 3);
    feature.EnsureDefaults(c.codePage, c.category);
    EXPECT_EQ(Names().size(), 4u) << "a list that has records keeps them";
  }
}

TEST_F(WatermarkListTest, ANewRecordIsNamedUnlikeEveryOtherWithinTheNameLimit) {
  GWatermarkListFeature feature(context.get());
  feature.EnsureDefaults(1252, 4);
  feature.LoadWorkingCopy();
  struct Case {
    std::string message;
    std::string name;
  };
  const std::string longText(40, 'x');
  // The cases build on each other, as each one stores its record. The second "Draft" therefore
  // gets #3. Names differ by case, so "draft" needs no number. A name has at most 31 characters:
  // the 40 are cut to 31, and the second time to 28 to make room for the three of " #2".
  const Case cases[] = {
      {"Draft", "Draft #2"},
      {"Draft", "Draft #3"},
      {"draft", "draft"},
      {"Memo", "Memo"},
      {longText, std::string(31, 'x')},
      {longText, std::string(28, 'x') + " #2"},
  };
  for (const Case& c : cases) {
    // The steps in the order they depend on: the state makes the working copy a new record, the
    // name is derived from the message, and the commit stores the record under that name and
    // chooses it.
    feature.SetEditState(wmlist::kNewRecord);
    feature.SetMessage(c.message);
    feature.SetUniqueName();
    EXPECT_EQ(feature.GetWorkingString(attrid::kWatermarkEntryName), c.name);
    feature.CommitWorkingCopy();
    EXPECT_EQ(Chosen(), c.name);
    EXPECT_EQ(feature.GetEditState(), wmlist::kStored);
  }
  EXPECT_EQ(Value(attrid::kWatermarkNumber), wmrecord::kOtherNumber);
}

TEST_F(WatermarkListTest, AChangedStoredRecordKeepsItsNameWhileItsMessageStays) {
  GWatermarkListFeature feature(context.get());
  AddRecord("Memo", "Memo");
  feature.SelectByName("Memo");
  feature.LoadWorkingCopy();
  ASSERT_EQ(feature.GetEditState(), wmlist::kStored);
  feature.SetSize(100);
  EXPECT_EQ(feature.GetEditState(), wmlist::kStoredEdited);
  // The record's own stored name does not count as taken while the message is unchanged; otherwise
  // this would give "Memo #2".
  feature.SetUniqueName();
  EXPECT_EQ(feature.GetWorkingString(attrid::kWatermarkEntryName), "Memo");
  feature.CommitWorkingCopy();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Memo"})) << "changed in place of the stored record";
  EXPECT_EQ(FindKind<GValueAttribute>(feature.FindByName("Memo"), attrid::kWatermarkSize)->GetValue(), 100);
}

TEST_F(WatermarkListTest, TheListIsFullAt31RecordsOrAt30WithAnUnsavedNewOne) {
  GWatermarkListFeature feature(context.get());
  feature.EnsureDefaults(1252, 4);
  // With the four built-in records this makes 30, one below the limit.
  for (int i = 0; i < 26; ++i) AddRecord("W" + std::to_string(i), "W");
  ASSERT_EQ(List()->GetCount(), 30u);
  feature.LoadWorkingCopy();
  EXPECT_FALSE(feature.IsListFull());
  EXPECT_EQ(State(attrid::kNewWatermarkTipState), 2);
  // Only the state changes here, not the list: a pending new record takes the last free place in
  // advance.
  feature.SetEditState(wmlist::kNewRecord);
  EXPECT_TRUE(feature.IsListFull()) << "30 and a new one";
  EXPECT_EQ(State(attrid::kNewWatermarkTipState), 1);
  EXPECT_EQ(State(attrid::kNewWatermarkTipText), 11081);
  feature.SetEditState(wmlist::kNewTyped);
  EXPECT_TRUE(feature.IsListFull());
  feature.SetEditState(wmlist::kStored);
  EXPECT_FALSE(feature.IsListFull());
  // The 31st record fills the list by itself, without a pending one.
  AddRecord("W31", "W");
  EXPECT_TRUE(feature.IsListFull());
}

TEST_F(WatermarkListTest, AVanishedChoiceLoadsTheNoneRecordAndChoosesNothing) {
  GWatermarkListFeature feature(context.get());
  GSettingsView view = context->GetSettingsView();
  // Neither the name nor the number belongs to a record of the list, as when the chosen watermark
  // has been removed.
  view.SetString(attrid::kWatermarkChosenName, "Gone");
  view.SetValue(attrid::kWatermarkNumber, 999);
  feature.LoadWorkingCopy();
  EXPECT_EQ(Names().size(), 4u) << "defaults made on load";
  EXPECT_EQ(Chosen(), "");
  EXPECT_EQ(Value(attrid::kWatermarkNumber), 0);
  EXPECT_EQ(feature.GetEditState(), wmlist::kNothing);
  EXPECT_EQ(feature.GetWorkingString(attrid::kWatermarkText), " (none)");
  // Set by hand so that the state no longer says that nothing is chosen. The empty chosen name
  // alone must then keep DeleteSelected from taking out a record.
  feature.SetEditState(wmlist::kStored);
  feature.DeleteSelected();
  EXPECT_EQ(Names().size(), 4u) << "nothing chosen, nothing deleted";
}

TEST_F(WatermarkListTest, NamesChooseTheirNumbersExactlyAndPagesFollowTheName) {
  GWatermarkListFeature feature(context.get());
  struct Case {
    std::string name;
    int16_t number;
    int16_t pagesBefore;
    int16_t pagesAfter;
  };
  // The number needs an exact match, so "CONFIDENTIAL" is not the built-in record. For a
  // watermark, pages 2 becomes 0, while 0 and 1 stay as they are. For no watermark, whether named
  // "" or " (none)", pages becomes 2 from any value in the table.
  const Case cases[] = {{"Confidential", 1, 2, 0}, {"CONFIDENTIAL", 999, 1, 1}, {"Draft", 2, 0, 0},
                        {"SAMPLE", 3, 2, 0},       {"", 0, 0, 2},             {" (none)", 0, 1, 2}};
  for (const Case& c : cases) {
    Set(attrid::kWatermarkPages, c.pagesBefore);
    feature.SelectByName(c.name);
    EXPECT_EQ(Value(attrid::kWatermarkNumber), c.number) << c.name;
    feature.SetPagesFromName();
    EXPECT_EQ(Value(attrid::kWatermarkPages), c.pagesAfter) << c.name;
  }
}

TEST_F(WatermarkListTest, TheStateIsSharedByTheSheetsFeaturesAndGoesWithTheLast) {
  auto first = std::make_unique<GWatermarkListFeature>(context.get());
  {
    // Lives only in this block. What it loaded and set has to remain afterwards, because the first
    // feature still uses the shared state.
    GWatermarkListFeature second(context.get());
    second.LoadWorkingCopy();
    second.SetEditState(wmlist::kNewTyped);
    EXPECT_EQ(first->GetEditState(), wmlist::kNewTyped);
    EXPECT_EQ(first->GetWorkingCopy(), second.GetWorkingCopy());
  }
  EXPECT_NE(first->GetWorkingCopy(), nullptr);
  // The last feature takes the working copy and the shared object out of the context, so a feature
  // made later starts with nothing loaded.
  first.reset();
  EXPECT_EQ(context->FindUIState(attrid::kWatermarkWorkingCopy), nullptr);
  EXPECT_EQ(context->FindShared(attrid::kWatermarkListShared), nullptr);
  GWatermarkListFeature fresh(context.get());
  EXPECT_EQ(fresh.GetEditState(), wmlist::kNothing);
}

TEST_F(WatermarkListTest, UndoRestoresTheListAndTheWorkingCopyEachInItsPlace) {
  GWatermarkListFeature feature(context.get());
  feature.EnsureDefaults(1252, 4);
  // Choosing and loading happen before the change scope opens, so this is the state that the undo
  // has to bring back.
  feature.SelectByName("Draft");
  feature.LoadWorkingCopy();
  context->BeginChange(FakeWindowWmlist(1));
  feature.SetFontName("Courier New");
  // Style, shade and colour are passed as string ids and stored as values: 11063 becomes style 2,
  // 11097 shade 0, and 11087 a colour with blue 255 and red 0.
  feature.SetStyle(11063);
  feature.SetShade(11097);
  feature.SetColor(11087);
  feature.SetAngleKind(wmlist::kCustomAngle);
  feature.SetAngle(45);
  EXPECT_TRUE(feature.IsWorkingCopyChanged());
  EXPECT_EQ(feature.GetWorkingValue(attrid::kWatermarkStyle), 2);
  EXPECT_EQ(feature.GetWorkingValue(attrid::kWatermarkShade), 0);
  EXPECT_EQ(feature.GetWorkingValue(attrid::kWatermarkBlue), 255);
  EXPECT_EQ(feature.GetWorkingValue(attrid::kWatermarkRed), 0);
  feature.SetMessage("Other");
  feature.SetUniqueName();
  feature.CommitWorkingCopy();
  // The changed message renames the record, and it replaces "Draft" at the same place in the list
  // instead of being added at the end.
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "Confidential", "SAMPLE", "Other"}));
  context->CommitChanges();
  context->EndChange();
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "Confidential", "SAMPLE", "Draft"}));
  EXPECT_EQ(Chosen(), "Draft");
  EXPECT_EQ(feature.GetWorkingString(attrid::kWatermarkFont), "Arial");
  EXPECT_EQ(feature.GetWorkingString(attrid::kWatermarkEntryName), "Draft");
  EXPECT_EQ(feature.GetWorkingValue(attrid::kWatermarkAngle), 0);
  // Looked up again after the undo, not kept from before, because the commit and the undo may have
  // replaced the record.
  auto* draft = feature.FindByName("Draft");
  ASSERT_NE(draft, nullptr);
  EXPECT_EQ(FindKind<GStringAttribute>(draft, attrid::kWatermarkFont)->GetString(), "Arial");
}

// Goes from string id to value and back for each listed choice. The other checks cover what is not
// listed: an unknown shade, style or string id falls back to a fixed choice, so shade 100 gives
// 11090 and style 7 gives 11061.
TEST_F(WatermarkListTest, ChoicesMapBothWays) {
  for (uint32_t id = 11089; id <= 11097; ++id) EXPECT_EQ(wmlist::StringOfShade(wmlist::ShadeOfString(id)), id);
  EXPECT_EQ(wmlist::StringOfShade(100), 11090u);
  EXPECT_EQ(wmlist::ShadeOfString(5), 224);
  for (uint32_t id = 11061; id <= 11064; ++id) EXPECT_EQ(wmlist::StringOfStyle(wmlist::StyleOfString(id)), id);
  EXPECT_EQ(wmlist::StringOfStyle(7), 11061u);
  for (uint32_t id : wmlist::ColorStrings()) EXPECT_EQ(wmlist::StringOfColor(wmlist::ColorOfString(id)), id);
  EXPECT_EQ(wmlist::StringOfColor({224, 224, 224}), 11067u);
}

TEST_F(WatermarkListTest, OwnMarksAndEditingNeedTheOpenMarkWhereBarred) {
  GWatermarkListFeature feature(context.get());
  feature.LoadWorkingCopy();
  // Without the open mark this leaves the record's origin at 0, though editing is allowed. The two
  // are separate: the permission state bars editing, and the open mark lifts that bar and also
  // lets records be marked as own.
  feature.MarkOwn();
  EXPECT_EQ(feature.GetWorkingValue(attrid::kWatermarkOrigin), 0) << "no open mark";
  EXPECT_TRUE(feature.CanEdit());
  context->GetUIStateView().SetValue(attrid::kNoPermissionState, 1);
  EXPECT_FALSE(feature.CanEdit());
  // Set after the feature was made and still effective, so the access flags are read at each call
  // and not kept by the feature.
  data.access |= uiext::kOpenMark;
  EXPECT_TRUE(feature.CanEdit());
  feature.MarkOwn();
  EXPECT_EQ(feature.GetWorkingValue(attrid::kWatermarkOrigin), wmlist::kOwnRecord);
}

}  // namespace
}  // namespace drvtest
