// The Paper page's paper type (with its key table), print quality, photo printing, page groups, covers
// and paper source, driven through platform controls.
#include <gtest/gtest.h>

#include "paperfix.h"
#include "runtime/formtray.h"
#include "ui/paperopts.h"

namespace drvtest {
namespace {

// The first number of each entry is a control id, which the Make() of the matching fixture has to
// put into the dialog before the wrapper is attached. {0, 0} closes each table.
constexpr GControlEntry kTypeControls[] = {{2018, 203}, {2017, 203}, {0, 0}};
constexpr GControlEntry kQualityControls[] = {{3031, 310}, {3046, 311}, {3048, 1218}, {3032, 315}, {3030, -1}, {0, 0}};
constexpr GControlEntry kPhotoControls[] = {{2302, 227}, {2303, 228}, {2301, -1}, {0, 0}};
constexpr GControlEntry kDifferentControls[] = {{2022, 230}, {11555, -1}, {0, 0}};
constexpr GControlEntry kPagesControlsPaperopts[] = {{11553, 231}, {0, 0}};
constexpr GControlEntry kCoverControls[] = {{11554, 232}, {0, 0}};
constexpr GControlEntry kSourceControls[] = {{2020, 205}, {2019, 205}, {0, 0}};

using MediaKeyTest = PaperTest;

TEST_F(MediaKeyTest, TheKeyTableIsTheModelsListOfPaperTypes) {
  GObject* configuration = context->GetConfiguration();
  // The ids 2499, 2500 and 11144 all give "Plain": an id outside the table's 2501 to 2522 falls
  // back to it.
  struct Case {
    uint16_t id;
    const char* key;
  } cases[] = {{2500, "Plain"},        {2503, "InkjetFilm"},  {2512, "Letterhead"}, {2513, "ThickPlain"},
               {2519, "Transparency"}, {2522, "BrochPaper"},  {11144, "Plain"},     {2499, "Plain"}};
  for (const Case& c : cases) {
    EXPECT_EQ(StringIdToMediaKey(configuration, c.id), c.key) << c.id;
    // The way back is checked inside the table only. Several ids share "Plain", so that key cannot
    // lead back to each of them.
    if (c.id >= 2501 && c.id <= 2522) {
      EXPECT_EQ(MediaKeyToStringId(configuration, c.key), c.id) << c.key;
    }
  }
  EXPECT_EQ(MediaKeyToStringId(configuration, "Plain"), 11101) << "the plain paper before the table";
  // An unknown key gets an id that itself reads as "Plain", as the cases above show.
  EXPECT_EQ(MediaKeyToStringId(configuration, "NoSuchPaper"), 11144);
  // Every key of the table is its own.
  for (uint16_t a = 2501; a <= 2522; ++a)
    for (uint16_t b = static_cast<uint16_t>(a + 1); b <= 2522; ++b)
      EXPECT_NE(StringIdToMediaKey(configuration, a), StringIdToMediaKey(configuration, b));
}

class MediaTypeTest : public PaperTest {
 protected:
  // Custom types and tray assignments go into the settings before this call, since the forced
  // refresh at its end fills the list from them.
  void Make() {
    dialog.Add(2018);
    dialog.Add(2017, u"Static");
    wrapper = std::make_unique<GMediaTypeWrapper>(std::make_unique<GMediaTypeFeature>(context.get()), kTypeControls);
    wrapper->Attach(dialog.Window());
    wrapper->Refresh(true);
  }
  // Selecting an entry from code sends no CBN_SELCHANGE, so the notification is passed on by hand
  // once the selection is in place. An answer of 1 means that the wrapper reports a change.
  void Choose(const std::u16string& text) {
    GDlgComboBox combo;
    combo.Attach(dialog.Window(), 2018);
    combo.SelectString(text);
    ASSERT_EQ(wrapper->OnMessage(WM_COMMAND, Command(2018, CBN_SELCHANGE), 0), 1);
  }
  std::unique_ptr<GMediaTypeWrapper> wrapper;
};

TEST_F(MediaTypeTest, TheComboShowsDisplayTextsAndWritesEveryGroupWhileDifferentPaperIsOff) {
  Make();
  const auto view = View(2018);
  // Plain paper and the 22 table entries 2501 to 2522 make 23. Entry 19 fits id 2519, whose key is
  // "Transparency".
  ASSERT_EQ(view.items.size(), 23u);
  EXPECT_EQ(view.items[0], u"Plain Paper");
  EXPECT_EQ(view.items[19], u"Other transparency film");
  EXPECT_EQ(view.items[static_cast<size_t>(view.selection)], u"Plain Paper");
  Choose(u"Other transparency film");
  for (int32_t id : {attrid::kMediaType, attrid::kOtherMediaType, attrid::kBackCoverMediaType,
                     attrid::kFrontCoverMediaType, attrid::kLastPageMediaType}) {
    EXPECT_EQ(Text(id), "Transparency") << id;
  }
  // Different paper on: the other pages' group writes only its own type.
  Set(attrid::kDifferentFirstPage, 1);
  // The page group decides which setting the combo reads and writes. Group 1 is the other pages,
  // so the combo now works on kOtherMediaType.
  context->GetUIStateView().SetValue(attrid::kUIPaperPageGroup, 1);
  wrapper->Refresh(false);
  // The earlier choice had also reached this group, which is why its film is still selected before
  // anything is chosen here.
  EXPECT_EQ(View(2018).items[static_cast<size_t>(View(2018).selection)], u"Other transparency film");
  Choose(u"Letterhead");
  EXPECT_EQ(Text(attrid::kOtherMediaType), "Letterhead");
  // The first and last page keep the film, which shows that the choice stayed inside its group.
  EXPECT_EQ(Text(attrid::kMediaType), "Transparency");
  EXPECT_EQ(Text(attrid::kLastPageMediaType), "Transparency");
}

TEST_F(MediaTypeTest, ACustomTypeKeepsItsOwnName) {
  auto* custom = dynamic_cast<GAttributeComposite*>(Settings()->FindById(attrid::kJobResources));
  // The string itself is the key and the name shown. The entries must be there before Make() fills
  // the list.
  custom->AddChild(new GStringAttribute("Recycled", 0));
  custom->AddChild(new GStringAttribute("Cardboard", 0));
  Make();
  // The 23 types of the model and the two custom ones.
  ASSERT_EQ(View(2018).items.size(), 25u);
  Choose(u"Cardboard");
  EXPECT_EQ(Text(attrid::kMediaType), "Cardboard");
  wrapper->Refresh(true);
  const auto view = View(2018);
  EXPECT_EQ(view.items[static_cast<size_t>(view.selection)], u"Cardboard") << "mapped back through the list";
  // A key that nothing names selects nothing.
  GSettingsView(context->GetSettingsView()).SetString(attrid::kMediaType, "Vanished");
  wrapper->Refresh(true);
  EXPECT_EQ(View(2018).selection, -1);
}

TEST_F(MediaTypeTest, TrayAssignmentsRestrictTheTypesToThoseOfTheSize) {
  auto* database = new GFormToTrayDatabase(attrid::kFormTrays);
  // The second argument is the paper size and the third the type's id in the key table. The
  // fixture's kPaper is 1, so only the first association applies at the start, and 2519 leaves the
  // transparency film as the single entry instead of all 23.
  database->SetAssociation(6, 1, 2519);   // Letter with transparencies
  database->SetAssociation(2, 23, 2504);  // A4 with matte photo paper
  Settings()->AddChild(database);
  Make();
  EXPECT_EQ(View(2018).items, std::vector<std::u16string>{u"Other transparency film"});
  // With fit to size on, the target paper picks the association instead of kPaper, which stays 1
  // throughout. Target 23 leads to id 2504.
  Set(attrid::kFitToSize, 1);
  Set(attrid::kFitTargetPaper, 23);
  wrapper->Refresh(true);
  EXPECT_EQ(View(2018).items, std::vector<std::u16string>{u"Trevan Matte Photo Paper"}) << "the fit-to size";
  // No association names size 6. The list becomes empty and does not go back to the full set of
  // types.
  Set(attrid::kFitTargetPaper, 6);
  wrapper->Refresh(true);
  EXPECT_TRUE(View(2018).items.empty()) << "a size no tray takes";
}

TEST_F(MediaTypeTest, TheCoverGroupsHideOrDisableTheType) {
  Set(attrid::kDifferentFirstPage, 1);
  Make();
  GMediaTypeFeature feature(context.get());
  // Groups are 0 first page, 1 other pages, 2 back cover, 3 front cover and 4 last page. A tip
  // message hides the type only for its own group: 5172 hides it for group 1 but not for group 0,
  // and 5173 hides it for group 2 but not for group 1. For the back cover, choice 0 hides the
  // type, 1 disables it and 2 shows it.
  struct Case {
    int16_t group;
    int16_t choice;
    int16_t message;
    int16_t expected;
  } cases[] = {
      {0, 0, 5172, uistate::kShown},   {1, 0, 0, uistate::kShown},      {1, 0, 5172, uistate::kHidden},
      {1, 0, 5173, uistate::kShown},   {2, 0, 0, uistate::kHidden},     {2, 1, 0, uistate::kDisabled},
      {2, 2, 0, uistate::kShown},      {2, 2, 5173, uistate::kHidden},  {3, 0, 0, uistate::kHidden},
      {3, 2, 5180, uistate::kShown},   {3, 2, 5174, uistate::kHidden},  {4, 0, 5388, uistate::kHidden},
      {4, 0, 5181, uistate::kShown},
  };
  // The tip state stays hidden for the whole table, so the results differ by group, choice and
  // message alone.
  context->GetUIStateView().SetValue(attrid::kUIMediaTypeTipState, uistate::kHidden);
  for (const Case& c : cases) {
    context->GetUIStateView().SetValue(attrid::kUIPaperPageGroup, c.group);
    context->GetUIStateView().SetValue(attrid::kUIMediaTypeTipMessage, c.message);
    // Both covers get the row's choice, so a row needs no column to say which cover it means.
    Set(attrid::kBackCoverChoice, c.choice);
    Set(attrid::kFrontCoverChoice, c.choice);
    EXPECT_EQ(feature.GetState(), c.expected) << c.group << " " << c.choice << " " << c.message;
  }
  context->GetUIStateView().SetValue(attrid::kUIPaperPageGroup, 2);
  Set(attrid::kBackCoverChoice, 0);
  wrapper->Refresh(false);
  EXPECT_FALSE(dialog.At(2018).visible);
  // Group 2 with choice 0 still asks for a hidden type. The disabled state wins over it: the combo
  // comes back, but greyed.
  context->GetUIStateView().SetValue(attrid::kUIMediaTypeDisabled, 1);
  wrapper->Refresh(false);
  EXPECT_TRUE(dialog.At(2018).visible);
  EXPECT_FALSE(dialog.At(2018).enabled);
}

// ---- print quality and photo printing -------------------------------------------------------------

class QualityTest : public PaperTest {
 protected:
  // The buttons stand for these stored qualities: 3031 is 1 (Best), 3046 is 0 (Normal), 3048 is -1
  // and 3032 is -2.
  void Make() {
    for (int id : {3031, 3046, 3048, 3032}) AddRadio(id);
    dialog.Add(3030, u"Button");
    wrapper = std::make_unique<GPrintQualityWrapper>(std::make_unique<GPrintQualityFeature>(context.get()),
                                                     kQualityControls);
    wrapper->Attach(dialog.Window());
    wrapper->Refresh(true);
  }
  void Choose(int id) {
    // Plain radio buttons do not clear each other, so all four marks are set here. The wrapper
    // then finds exactly one checked when the notification arrives.
    for (int radio : {3031, 3046, 3048, 3032}) Click(radio, radio == id);
    EXPECT_EQ(wrapper->OnMessage(WM_COMMAND, Command(id, BN_CLICKED), 0), 1);
  }
  std::unique_ptr<GPrintQualityWrapper> wrapper;
};

TEST_F(QualityTest, TheResolutionFollowsQualityPaperPhotoModeAndDifferentPaper) {
  Make();
  // Plain paper gives 600 at Best and 300 below it. GlossyPhoto1 already has 600 at Normal but 300
  // at -1, while InkjetFilm keeps 600 even at -2. Only Best on glossy paper with photo mode 2
  // reaches 1200. With different paper on, both rows give 600, although plain paper at those
  // qualities would otherwise give 300.
  struct Case {
    int radio;
    const char* key;
    int16_t photo;
    int16_t different;
    int16_t quality;
    int16_t resolution;
  } cases[] = {
      {3046, "Plain", 0, 0, 0, 300},       {3031, "Plain", 0, 0, 1, 600},       {3046, "GlossyPhoto1", 0, 0, 0, 600},
      {3048, "GlossyPhoto1", 0, 0, -1, 300}, {3032, "Plain", 0, 0, -2, 300},    {3032, "InkjetFilm", 0, 0, -2, 600},
      {3046, "Plain", 0, 1, 0, 600},       {3048, "Plain", 2, 1, -1, 600},
      // The photo modes count at Best only, where the page shows them; kept at another quality for a
      // return to Best, they leave that quality's resolution.
      {3031, "GlossyPhoto1", 2, 0, 1, 1200}, {3031, "GlossyPhoto1", 1, 0, 1, 600}, {3046, "GlossyPhoto1", 2, 0, 0, 600},
      {3046, "Plain", 2, 0, 0, 300},       {3032, "Plain", 1, 0, -2, 300},
  };
  // Nothing is reset between rows, so each row sets every input. Choose() comes last because the
  // resolution is worked out when the button's notification is handled, from the settings as they
  // are then.
  for (const Case& c : cases) {
    context->GetSettingsView().SetString(attrid::kMediaType, c.key);
    Set(attrid::kPhotoPrintingMode, c.photo);
    Set(attrid::kDifferentFirstPage, c.different);
    Choose(c.radio);
    EXPECT_EQ(Value(attrid::kPrintQuality), c.quality) << c.radio << " " << c.key;
    EXPECT_EQ(Resolution(attrid::kResolutionX), c.resolution) << c.radio << " " << c.key << " " << c.photo;
    EXPECT_EQ(Resolution(attrid::kResolutionY), c.resolution);
  }
  // Now the other direction: the stored quality is changed directly, and the refresh has to move
  // the mark.
  Set(attrid::kPrintQuality, -1);
  wrapper->Refresh(true);
  EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), 3048), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), 3046), static_cast<UINT>(BST_UNCHECKED));
  Set(attrid::kPrintQuality, 7);
  wrapper->Refresh(true);
  EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), 3046), static_cast<UINT>(BST_CHECKED)) << "unknown: Normal";
}

TEST_F(QualityTest, TipStatesDisableTheirButtons) {
  Make();
  // Each state belongs to one button: the first disables 3032, the second 3048. Normal and Best
  // stay enabled.
  context->GetUIStateView().SetValue(attrid::kUIFastTipState, 1);
  context->GetUIStateView().SetValue(attrid::kUIFastNormalTipState, 1);
  wrapper->Refresh(false);
  EXPECT_FALSE(dialog.At(3032).enabled);
  EXPECT_FALSE(dialog.At(3048).enabled);
  EXPECT_TRUE(dialog.At(3046).enabled);
  EXPECT_TRUE(dialog.At(3031).enabled);
}

class PhotoTest : public PaperTest {
 protected:
  // The fixture's quality is 0, so the first refresh shows both modes disabled unless a test sets
  // Best beforehand.
  void Make() {
    AddRadio(2302);
    AddRadio(2303);
    dialog.Add(2301, u"Button");
    wrapper = std::make_unique<GPhotoPrintingWrapper>(std::make_unique<GPhotoPrintingFeature>(context.get()),
                                                      kPhotoControls);
    wrapper->Attach(dialog.Window());
    wrapper->Refresh(true);
  }
  std::unique_ptr<GPhotoPrintingWrapper> wrapper;
};

TEST_F(PhotoTest, ThePhotoModesNeedBestOnGlossyPhotoPaper) {
  context->GetSettingsView().SetString(attrid::kMediaType, "GlossyPhoto3");
  // Mode 2 is stored while the quality is still Normal. It is not lost while the buttons are
  // disabled, so raising the quality to Best is enough to check 2303 without a click.
  Set(attrid::kPhotoPrintingMode, 2);
  Make();
  EXPECT_FALSE(dialog.At(2302).enabled) << "Normal quality";
  EXPECT_FALSE(dialog.At(2303).enabled);
  Set(attrid::kPrintQuality, 1);
  wrapper->Refresh(true);
  EXPECT_TRUE(dialog.At(2303).enabled);
  EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), 2303), static_cast<UINT>(BST_CHECKED));

  // The optimised mode warns about memory at every click while it is checked.
  const size_t shown = winplat::control::MessageBoxes().size();
  // The button is already checked and the mode already 2, yet each click answers 1 and adds a box,
  // so two clicks add two. Boxes are counted from the number seen before, because the list also
  // holds earlier ones.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(wrapper->OnMessage(WM_COMMAND, Command(2303, BN_CLICKED), 0), 1);
  auto boxes = winplat::control::MessageBoxes();
  ASSERT_EQ(boxes.size(), shown + 2);
  EXPECT_EQ(boxes.back().caption, u"Warning");
  // MB_ICONWARNING is 0x30, two bits that the error icon (0x10) and the question icon (0x20) each
  // have in part. Comparing with the whole value keeps those from passing.
  EXPECT_EQ(boxes.back().type & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(Value(attrid::kPhotoPrintingMode), 2);
  // The marks are moved by hand before the notification, with the old one cleared first, as the
  // buttons do not do it themselves.
  Click(2303, false);
  Click(2302, true);
  wrapper->OnMessage(WM_COMMAND, Command(2302, BN_CLICKED), 0);
  EXPECT_EQ(Value(attrid::kPhotoPrintingMode), 1);
  // Choosing mode 1 adds no box: the warning belongs to mode 2.
  EXPECT_EQ(winplat::control::MessageBoxes().size(), shown + 2);

  // Back to Normal: both disabled and unchecked.
  Set(attrid::kPrintQuality, 0);
  wrapper->Refresh(true);
  EXPECT_FALSE(dialog.At(2302).enabled);
  EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), 2302), static_cast<UINT>(BST_UNCHECKED));
}

// ---- page groups, covers and source -------------------------------------------------------------------

class PageGroupTest : public PaperTest {
 protected:
  // Controls 2065, 2017, 2063 and 2018 belong to no wrapper of this fixture. They are here because
  // switching different paper moves them, and the layout test measures their positions.
  void Make() {
    AddCheck(2022);
    dialog.Add(11555, u"Button");
    dialog.Add(11553, u"ListBox");
    AddCheck(11554);
    dialog.Add(2019, u"Static");
    dialog.Add(2020);
    dialog.Add(2065, u"Button");
    dialog.Add(2017, u"Static");
    dialog.Add(2063, u"Button");
    dialog.Add(2018);
    different = std::make_unique<GDifferentPaperWrapper>(std::make_unique<GDifferentPaperFeature>(context.get()),
                                                         kDifferentControls);
    pages = std::make_unique<GPaperPagesWrapper>(std::make_unique<GPaperPagesFeature>(context.get()), kPagesControlsPaperopts);
    cover = std::make_unique<GCoverWrapper>(std::make_unique<GCoverFeature>(context.get()), kCoverControls);
    source = std::make_unique<GPaperSourceWrapper>(std::make_unique<GPaperSourceFeature>(context.get()),
                                                   kSourceControls);
    for (GWrapper* w : All()) w->Attach(dialog.Window());
    RefreshAll(true);
  }
  std::vector<GWrapper*> All() { return {different.get(), pages.get(), cover.get(), source.get()}; }
  // Stands in for the sheet, which refreshes every wrapper after a change. A test needs it because
  // one option shows in the controls of another: the page group, for example, decides whether the
  // source combo is visible.
  void RefreshAll(bool force) {
    for (GWrapper* w : All()) w->Refresh(force);
  }
  void Group(int16_t group) {
    GDlgListBox list;
    list.Attach(dialog.Window(), 11553);
    // Selects by the entry's data, not its position, since the two differ: group 0 is the first
    // page but stands second in the list, below the front cover, which is group 3.
    list.SelectByData(static_cast<uint16_t>(group));
    EXPECT_EQ(pages->OnMessage(WM_COMMAND, Command(11553, LBN_SELCHANGE), 0), 1);
    RefreshAll(false);
  }
  void Source(int16_t tray) {
    GDlgComboBox combo;
    combo.Attach(dialog.Window(), 2020);
    // The selection is cleared first, so Source(0) reaches the wrapper with nothing selected.
    combo.SetCurSel(-1);
    if (tray != 0) combo.SelectByData(tray);
    EXPECT_EQ(source->OnMessage(WM_COMMAND, Command(2020, CBN_SELCHANGE), 0), 1);
  }
  int Top(int id) { return View(id).rect.top; }
  int Dlu(int units) {
    // MapDialogRect scales vertical units by the font's height and horizontal ones by its width,
    // so a height has to go through the bottom field.
    RECT rect{0, 0, 0, units};
    MapDialogRect(dialog.Window(), &rect);
    return rect.bottom;
  }
  // The first installed tray of the source list that is not "any tray".
  int16_t SomeTray() {
    std::vector<int16_t> codes;
    std::vector<std::u16string> names;
    GPaperSourceFeature(context.get()).CollectSources(codes, names);
    for (int16_t code : codes)
      if (code != 19) return code;
    // 0 means that the list offers nothing but any tray. Callers stop at it, because a test with
    // 19 could not tell a copied source from the starting value.
    return 0;
  }

  std::unique_ptr<GDifferentPaperWrapper> different;
  std::unique_ptr<GPaperPagesWrapper> pages;
  std::unique_ptr<GCoverWrapper> cover;
  std::unique_ptr<GPaperSourceWrapper> source;
};

TEST_F(PageGroupTest, DifferentPaperOnShowsTheGroupsAndMovesTheControlsBelowTheCoverBox) {
  Make();
  EXPECT_FALSE(dialog.At(11553).visible);
  // While different paper is off, the source label sits right below its check box. Once it is on,
  // the label moves below the cover box 11554.
  EXPECT_EQ(Top(2019), Top(2022) + Dlu(16));
  Click(2022, true);
  EXPECT_EQ(different->OnMessage(WM_COMMAND, Command(2022, BN_CLICKED), 0), 1);
  RefreshAll(false);
  EXPECT_TRUE(dialog.At(11553).visible);
  EXPECT_EQ(View(11553).items,
            (std::vector<std::u16string>{u"Front Cover", u"First Page", u"Other Pages", u"Last Page", u"Back Cover"}));
  // Six controls, each below its reference by 16 or 12 dialog units.
  EXPECT_EQ(Top(2019), Top(11554) + Dlu(16));
  // Each control is measured from its neighbour above. 2020 and 2065 share a row, as do 2063 and
  // 2018, so the last row ends 16 + 12 + 16 + 12 = 56 units below the cover box. The steps are
  // checked one by one because each conversion to pixels rounds for itself.
  EXPECT_EQ(Top(2020), Top(2019) + Dlu(12));
  EXPECT_EQ(Top(2065), Top(2019) + Dlu(12));
  EXPECT_EQ(Top(2017), Top(2020) + Dlu(16));
  EXPECT_EQ(Top(2063), Top(2017) + Dlu(12));
  EXPECT_EQ(Top(2018), Top(2017) + Dlu(12));
}

TEST_F(PageGroupTest, DifferentPaperOffCopiesTheFirstPageAndClearsTheCovers) {
  Make();
  const int16_t tray = SomeTray();
  ASSERT_NE(tray, 0);
  Click(2022, true);
  different->OnMessage(WM_COMMAND, Command(2022, BN_CLICKED), 0);
  RefreshAll(false);
  Group(2);  // back cover
  EXPECT_FALSE(dialog.At(2020).visible) << "no back cover: no source";
  Click(11554, true);
  // The one cover box works for the group selected in the list. With group 2 selected, ticking it
  // sets the back cover's choice to 2, paper of its own.
  EXPECT_EQ(cover->OnMessage(WM_COMMAND, Command(11554, BN_CLICKED), 0), 1);
  RefreshAll(false);
  EXPECT_EQ(Value(attrid::kBackCoverChoice), 2);
  EXPECT_TRUE(dialog.At(2020).visible) << "a cover of its own shows the source";
  Source(tray);
  EXPECT_EQ(Value(attrid::kBackCoverSource), tray);
  Group(1);
  Source(tray);
  // Written straight into the settings, as this fixture has no paper type wrapper.
  context->GetSettingsView().SetString(attrid::kOtherMediaType, "Letterhead");
  // Makes sure that group 1 really differs before the option is switched off. Otherwise the checks
  // below would pass on the starting values.
  EXPECT_TRUE(GPaperPagesFeature(context.get()).IsGroupMarked(1));

  Click(2022, false);
  different->OnMessage(WM_COMMAND, Command(2022, BN_CLICKED), 0);
  RefreshAll(false);
  // The group goes back to the first page, since the list that could change it is hidden now.
  EXPECT_EQ(State(attrid::kUIPaperPageGroup), 0);
  // The first page was never touched and still has source 19 and type "Plain", so these are the
  // values that every other group receives.
  for (int32_t id : {attrid::kOtherPaperSource, attrid::kLastPageTray, attrid::kBackCoverSource,
                     attrid::kFrontCoverSource})
    EXPECT_EQ(Value(id), 19) << id;
  for (int32_t id : {attrid::kOtherMediaType, attrid::kLastPageMediaType, attrid::kBackCoverMediaType,
                     attrid::kFrontCoverMediaType})
    EXPECT_EQ(Text(id), "Plain") << id;
  EXPECT_EQ(Value(attrid::kBackCoverChoice), 0);
  EXPECT_FALSE(dialog.At(11553).visible);
  EXPECT_EQ(Top(2019), Top(2022) + Dlu(16));
}

TEST_F(PageGroupTest, TheFirstPagesSourceGoesEverywhereAndNoSelectionStoresAnyTray) {
  Make();
  const int16_t tray = SomeTray();
  ASSERT_NE(tray, 0);
  Source(tray);
  // Different paper is off, so one choice fills all five groups and the last chosen source as
  // well.
  for (int32_t id : {attrid::kPaperSource, attrid::kOtherPaperSource, attrid::kLastPageTray,
                     attrid::kBackCoverSource, attrid::kFrontCoverSource, attrid::kLastChosenSource})
    EXPECT_EQ(Value(id), tray) << id;
  // An empty selection is stored as 19, which replaces the tray chosen above.
  Source(0);
  EXPECT_EQ(Value(attrid::kPaperSource), 19);
  EXPECT_EQ(Value(attrid::kLastChosenSource), 19);
  // A back cover from the first page's paper always reads the first page's source.
  Set(attrid::kDifferentFirstPage, 1);
  Set(attrid::kBackCoverChoice, 1);
  Set(attrid::kBackCoverSource, tray);
  context->GetUIStateView().SetValue(attrid::kUIPaperPageGroup, 2);
  // Reading has a side effect that the next line relies on. The back cover's own source was set to
  // the tray, but choice 1 takes the first page's 19, and GetValue() also writes that back to
  // kBackCoverSource. The two checks must stay in this order.
  EXPECT_EQ(GPaperSourceFeature(context.get()).GetValue(), 19);
  EXPECT_EQ(Value(attrid::kBackCoverSource), 19);
}

TEST_F(PageGroupTest, TheListMarksGroupsWithPaperOfTheirOwn) {
  GPaperPagesFeature feature(context.get());
  // An id of 0 changes no setting. The rows build on each other: the other pages get tray 6 and
  // are marked, then the last page gets 6 and is not, although the first page still has 19. The
  // last page is thus compared with the other pages, and tray 2 marks it. Group 0 is marked even
  // with the starting values, and 6, which is no group, is not.
  struct Case {
    int32_t id;
    int16_t value;
    int16_t group;
    bool marked;
  } cases[] = {
      {0, 0, 0, true},
      {0, 0, 1, false},
      {attrid::kOtherPaperSource, 6, 1, true},
      {attrid::kLastPageTray, 6, 4, false},  // the same as the other pages
      {attrid::kLastPageTray, 2, 4, true},
      {attrid::kBackCoverChoice, 1, 2, true},
      {attrid::kFrontCoverChoice, 0, 3, false},
      {0, 0, 6, false},
  };
  for (const Case& c : cases) {
    // Values stay set for the following rows, so moving a row changes what later ones test.
    if (c.id != 0) Set(c.id, c.value);
    EXPECT_EQ(feature.IsGroupMarked(c.group), c.marked) << c.id << " group " << c.group;
  }
}

}  // namespace
}  // namespace drvtest
