// The NT Forms page: the trays of the installed devices, the forms and types each tray takes (tray 1 and
// duplex printing filter them), the coupling of form and type, Clear All, and the clean-ups the other
// pages call.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/assoc.h"
#include "core/strconv.h"
#include "devtestctx.h"
#include "runtime/formtray.h"
#include "ui/configopts.h"
#include "ui/formsopts.h"
#include "winplat/forms.h"

namespace drvtest {
namespace {

constexpr GControlEntry kFormsControls[] = {{12003, 701}, {12006, 702}, {12008, 703}, {12009, 704}, {12002, 701},
                                            {12005, 702}, {12007, 703}, {12004, -1},  {12010, -1},  {12011, -1},
                                            {12012, -1},  {12001, -1},  {0, 0}};

class FormsTest : public DeviceOptionTest {
 protected:
  void SetUp() override {
    DeviceOptionTest::SetUp();
    for (int id : {12003, 12006, 12008}) dialog.Add(id);
    dialog.Add(12009, u"Button");
  }
  void TearDown() override {
    wrapper.reset();
    DeviceOptionTest::TearDown();
  }
  // Installs the second tray as the Configure page does.
  void InstallSecondTray() {
    context->GetSettingsView().SetString(attrid::kInputAccessory, "K4710B");
    context->SaveSettings();
  }
  // A user form of that size in inches; the settings are made again, so that their custom sizes hold it.
  void AddForm(const std::u16string& name, double width, double height) {
    std::u16string text = name;
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    form.pName = text.data();
    form.Size = {static_cast<LONG>(width * 25400), static_cast<LONG>(height * 25400)};
    form.ImageableArea = {0, 0, form.Size.cx, form.Size.cy};
    ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
    Rebuild();
  }
  void Make() {
    wrapper = std::make_unique<GFormToTrayLinkWrapper>(std::make_unique<GFormToTrayLinkFeature>(context.get()), kFormsControls);
    wrapper->Attach(dialog.Window());
    wrapper->OnAttach();
    wrapper->Refresh(true);
  }
  void Pick(int id, const std::u16string& item) {
    GDlgComboBox combo;
    combo.Attach(dialog.Window(), static_cast<int16_t>(id));
    combo.SelectString(item);
    ASSERT_EQ(Selected(id), item);
    context->BeginChange(dialog.Window());
    EXPECT_EQ(wrapper->OnMessage(WM_COMMAND, Command(id, CBN_SELCHANGE), 0), 1);
    context->EndChange();
  }
  std::u16string Selected(int id) {
    const auto view = View(id);
    return view.selection >= 0 ? view.items[static_cast<size_t>(view.selection)] : u"";
  }
  bool Offers(int id, const std::u16string& item) {
    const auto items = View(id).items;
    return std::find(items.begin(), items.end(), item) != items.end();
  }
  GFormToTrayDatabase& Database() {
    return *dynamic_cast<GFormToTrayDatabase*>(data.settings->FindById(attrid::kFormTrays));
  }

  std::unique_ptr<GFormToTrayLinkWrapper> wrapper;
};

TEST_F(FormsTest, TheTraysAreThoseOfTheInstalledDevicesWithoutAutomaticSelection) {
  Make();
  EXPECT_EQ(View(12003).items, std::vector<std::u16string>{u"Tray 1"});
  EXPECT_EQ(Selected(12003), u"Tray 1") << "a tray not offered falls back to tray 6";
  EXPECT_EQ(Value(attrid::kFormTraySelected), 6);
  InstallSecondTray();
  wrapper->Refresh(true);
  EXPECT_EQ(View(12003).items, (std::vector<std::u16string>{u"Tray 1", u"Tray 2"}));
  Pick(12003, u"Tray 2");
  EXPECT_EQ(Value(attrid::kFormTraySelected), 1);
}

TEST_F(FormsTest, TrayOneRefusesSmallCustomSizesAndOffersOnlyPlainTypesWhileTraySixTakesThemAll) {
  AddForm(u"Index 4x6", 4, 6);
  AddForm(u"Office 8x13", 8, 13);
  InstallSecondTray();
  Make();
  // Tray id 6, the printer's own tray: every form and type.
  EXPECT_TRUE(Offers(12006, u"Index 4x6"));
  EXPECT_TRUE(Offers(12006, u"Office 8x13"));
  EXPECT_TRUE(Offers(12006, u"Envelope #10"));
  EXPECT_TRUE(Offers(12008, u"Other transparency film"));
  Pick(12003, u"Tray 2");  // tray id 1
  EXPECT_FALSE(Offers(12006, u"Index 4x6")) << "short side under 7.2 inches";
  EXPECT_TRUE(Offers(12006, u"Office 8x13"));
  EXPECT_FALSE(Offers(12006, u"Envelope #10"));
  EXPECT_TRUE(Offers(12006, u"Letter"));
  EXPECT_EQ(View(12006).items.front(), u"Unspecified");
  EXPECT_EQ(View(12008).items,
            (std::vector<std::u16string>{u"Unspecified", u"Plain Paper", u"Letterhead", u"Thick Plain Paper"}));
}

TEST_F(FormsTest, FormAndTypeStayCoupledAndTheAssignmentIsWrittenAsAChangeOfTheDatabase) {
  Make();
  Pick(12006, u"Letter");
  EXPECT_EQ(Selected(12008), u"Plain Paper") << "a form with no type takes plain paper";
  EXPECT_EQ(Database().GetFormForTray(6), 1);
  EXPECT_EQ(Database().GetMediaForTray(6), 2500);
  Pick(12008, u"Letterhead");
  EXPECT_EQ(Database().GetMediaForTray(6), 2512);
  Pick(12008, u"Unspecified");
  EXPECT_EQ(Selected(12006), u"Unspecified") << "no type, no form";
  EXPECT_FALSE(Database().HasAssignments());
  Pick(12008, u"Thick Plain Paper");
  EXPECT_EQ(Selected(12006), Load(10000 + context->GetPlatformCode())) << "a type brings the default form";
  Pick(12006, u"Unspecified");
  EXPECT_EQ(Selected(12008), u"Unspecified");

  // Written as a copy, so that the change can be undone.
  Pick(12006, u"Legal");
  context->BeginChange(dialog.Window());
  GDlgComboBox forms;
  forms.Attach(dialog.Window(), 12006);
  forms.SelectString(u"A4");
  wrapper->OnMessage(WM_COMMAND, Command(12006, CBN_SELCHANGE), 0);
  EXPECT_EQ(Database().GetFormForTray(6), 23);
  context->CommitChanges();
  context->EndChange();
  EXPECT_EQ(Database().GetFormForTray(6), 6) << "undone to Legal";
}

TEST_F(FormsTest, ClearAllEmptiesTheDatabaseRefreshesThePageAndKeepsTheFocus) {
  InstallSecondTray();
  Database().SetAssociation(1, 1, 2512);
  Database().SetAssociation(6, 23, 2500);
  Make();
  EXPECT_EQ(Selected(12006), u"A4");
  context->BeginChange(dialog.Window());
  EXPECT_EQ(wrapper->OnMessage(WM_COMMAND, Command(12009, BN_CLICKED), 0), 1);
  context->EndChange();
  EXPECT_FALSE(Database().HasAssignments());
  EXPECT_EQ(Selected(12006), u"Unspecified");
  EXPECT_EQ(Selected(12008), u"Unspecified");
  EXPECT_TRUE(View(12009).focused);
}

TEST_F(FormsTest, TheAssignmentsReachThePaperListsOfTheDocument) {
  Make();
  Pick(12006, u"Legal");
  // The paper list of the document takes only assigned forms now.
  std::vector<int16_t> offered;
  context->EnumPaperSizes(
      [](int32_t, int16_t code, const std::u16string&, void* user) {
        static_cast<std::vector<int16_t>*>(user)->push_back(code);
        return 1;
      },
      &offered, 0);
  EXPECT_EQ(offered, std::vector<int16_t>{6});
  EXPECT_EQ(Database().GetMediaForForm(6), 2500);
}

TEST_F(FormsTest, DuplexPrintingFiltersTypesAndFormsAndTheCleanUpsDropWhatItCannotTake) {
  AddForm(u"Index 4x6", 4, 6);
  AddForm(u"Office 8x13", 8, 13);
  InstallSecondTray();
  struct Case {
    int16_t unit, manual, duplex;
    bool thickPlain, transparency, envelope, tabloidExtra;
  } cases[] = {
      {0, 0, 1, true, true, true, true},     // neither unit nor manual duplexing: no filter
      {1, 0, 0, true, true, true, true},     // one-sided
      {1, 0, 1, false, false, false, true},  // the unit
      {0, 3, 1, true, false, false, true},   // by hand
  };
  GFormToTrayLinkFeature feature(context.get());
  for (const Case& c : cases) {
    Set(attrid::kDuplexUnit, c.unit);
    Set(attrid::kManualDuplex, c.manual);
    Put(attrid::kDuplex, c.duplex);
    Make();
    EXPECT_EQ(Offers(12008, u"Thick Plain Paper"), c.thickPlain) << c.unit << c.manual << c.duplex;
    EXPECT_EQ(Offers(12008, u"Other transparency film"), c.transparency) << c.unit << c.manual << c.duplex;
    EXPECT_EQ(Offers(12006, u"Envelope #10"), c.envelope) << c.unit << c.manual << c.duplex;
    EXPECT_EQ(feature.IsFormAllowedWithDuplex(21, 6), true);
    EXPECT_EQ(feature.IsFormAllowedWithDuplex(27, 6), !(c.unit == 1 && c.manual == 0 && c.duplex != 0));
  }
  // Duplex by the unit: the trays holding what it cannot turn lose their assignments.
  Set(attrid::kDuplexUnit, 1);
  Set(attrid::kManualDuplex, 0);
  Set(attrid::kDuplex, 1);
  Database().SetAssociation(1, 1, 2519);  // transparencies
  Database().SetAssociation(6, 8, 2500);  // an envelope
  Database().SetAssociation(5, 1, 2500);
  feature.RebuildLinks();
  EXPECT_FALSE(Database().HasTray(1));
  EXPECT_TRUE(Database().HasTray(6));
  feature.DropFormsNotAllowedWithDuplex();
  EXPECT_FALSE(Database().HasTray(6));
  EXPECT_TRUE(Database().HasTray(5));
  feature.RemoveStaleTrays();
  EXPECT_FALSE(Database().HasTray(5)) << "the envelope feeder is not installed";
}

TEST_F(FormsTest, StaleAssignmentsInTheSettingsAreCleanedNotUsed) {
  // A database naming a tray the printer does not have, a form and a type no list has.
  Database().SetAssociation(77, 0x7000, 31000);
  Database().SetAssociation(6, 0x7001, 31001);
  Make();
  EXPECT_EQ(Selected(12003), u"Tray 1");
  EXPECT_EQ(Selected(12006), u"") << "a form the list does not offer is not selected";
  EXPECT_EQ(Selected(12008), u"");
  GFormToTrayLinkFeature(context.get()).RemoveStaleTrays();
  EXPECT_FALSE(Database().HasTray(77));
  EXPECT_TRUE(Database().HasTray(6));
  // Without paper handling devices nothing is dropped.
  GObject* installed = env->GetPrinterSettings()->FindById(attrid::kInstalledOptions);
  GObject* devices = installed->RemoveById(attrid::kPaperHandlingDevices);
  GFormToTrayLinkFeature(context.get()).RemoveStaleTrays();
  EXPECT_TRUE(Database().HasTray(6));
  installed->AddChild(devices);
}

// A saved custom size named after a standard size is that size on this page too, as the paper rules judge
// it: the second tray and the duplex unit refuse it as they refuse the standard size.
TEST_F(FormsTest, ACustomSizeNamedAfterAStandardSizeIsJudgedAsThatSize) {
  // A standard size of the driver's own, 36, known by the name "Postcard"; the form of that name is 8 x 11
  // in, which by its size alone the tray and the unit would take.
  ASSERT_NE(env->GetPaperMappings(), nullptr);
  ASSERT_EQ(env->GetPaperMappings()->AddUniqueKey(new GResourceMapping(10055, 0, 36, 0)), 1);
  AddForm(u"Postcard", 8, 11);
  AddForm(u"Office 8x11", 8, 11);
  InstallSecondTray();
  const struct {
    const char16_t* form;
    bool inTray2;      // offered for the second tray
    bool withDuplex;   // offered while the duplex unit prints both sides
  } cases[] = {
      {u"Postcard", false, false},
      {u"Office 8x11", true, true},
  };
  Make();
  Pick(12003, u"Tray 2");
  for (const auto& c : cases) EXPECT_EQ(Offers(12006, c.form), c.inTray2) << WideToNarrow(c.form);
  Set(attrid::kDuplexUnit, 1);
  Set(attrid::kManualDuplex, 0);
  Put(attrid::kDuplex, 1);
  Make();
  Pick(12003, u"Tray 1");  // takes every size one-sided
  for (const auto& c : cases) EXPECT_EQ(Offers(12006, c.form), c.withDuplex) << WideToNarrow(c.form);
}

}  // namespace
}  // namespace drvtest
