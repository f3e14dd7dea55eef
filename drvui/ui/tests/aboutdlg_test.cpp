// The About box: the lines it gathers (extensions, configuration status), what it shows (driver, model
// and resource version lines) over a page of real controls, and the two buttons that open it.
#include <gtest/gtest.h>

#include "core/attrids.h"
#include "core/dispstr.h"
#include "core/valattr.h"
#include "pagetest.h"
#include "runtime/osfactry.h"
#include "ui/aboutdlg.h"

namespace drvtest {
namespace {

using winplat::control::Action;

// Each test sets up settings, printer data or the model first, then looks at the result in one of
// two ways. The line builders are called directly and their vectors compared. For the box itself,
// QueueLook leaves a script for the modal dialog, a button press, a logo press or a direct
// ShowAbout call opens it, and the script copies the texts into a Shown before pressing OK. The
// script must be queued before the opening call, because that call does not return until the box
// has closed.
class AboutTest : public OptionsTest {
 protected:
  // Writes a named value to the printer's data, a store apart from the settings that Put changes;
  // the status lines draw on both.
  void SetData(const std::u16string& name, const std::u16string& value) {
    GetOSFactory()->SetPrinterDataString(env, name, value);
  }
  void DropData(const std::u16string& name) { GetOSFactory()->DeletePrinterDataValue(env, name); }
  // The vector starts with a stale line, so a builder that appended without clearing would fail
  // every comparison made through this helper.
  std::vector<std::u16string> Status() {
    std::vector<std::u16string> lines = {u"left over"};
    GHalvardAboutFeature::BuildStatusLines(lines, *context);
    return lines;
  }

  // What the box showed when it opened over the page: its caption, the text of the controls asked for and
  // the items of both lists.
  struct Shown {
    std::u16string caption;
    std::u16string driverLine;
    std::u16string modelLine;
    std::u16string resourceLine;
    std::vector<std::u16string> extensions;
    std::vector<std::u16string> status;
  };
  // The queued action keeps a reference to the caller's Shown, so that object has to outlive the
  // box. The look comes before the OK press because the controls are gone once the dialog ends.
  static void QueueLook(Shown& shown) {
    winplat::control::QueueDialogActions(about::kDialog, {Action::Run([&shown](HWND box) {
      // Returns the whole view of a control, so the same helper serves the three text lines
      // through their text and the two lists through their items.
      const auto text = [box](int id) {
        winplat::control::WindowView view;
        winplat::control::ViewWindow(GetDlgItem(box, id), view);
        return view;
      };
      winplat::control::WindowView self;
      winplat::control::ViewWindow(box, self);
      shown.caption = self.text;
      shown.driverLine = text(11521).text;
      shown.modelLine = text(11523).text;
      shown.resourceLine = text(11524).text;
      shown.extensions = text(11522).items;
      shown.status = text(11539).items;
    }),
                                                                    Action::Press(u"OK")});
  }
};

// Covers the status lines in two stages: first with automatic configuration and configuration
// exchange off, which gives two lines, then with both on, which puts one line for each in front of
// those two.
TEST_F(AboutTest, TheStatusLinesFollowTheSettingsAndThePrintersData) {
  Put(attrid::kAutoConfiguration, 0);
  Put(attrid::kConfigExchange, 0);
  // Both values are removed rather than set empty, since a missing date is what produces the
  // FAILED line.
  DropData(u"LastUpdated");
  DropData(u"LastUpdateType");
  EXPECT_EQ(Status(), (std::vector<std::u16string>{u"Last Configured FAILED", u"Default Configuration"}));

  // The odd spacing is deliberate test input: the stored text must reach the line unchanged, not
  // parsed and formatted again as a date.
  SetData(u"LastUpdated", u"07/ 15/ 2004");
  struct Kind {
    const char16_t* stored;
    const char16_t* line;
  } kinds[] = {{u"User", u"User-Configured"},       {u"Auto", u"Auto-Configured"},
               {u"Admin", u"Administrator-Configured"}, {u"Default", u"Default Configuration"},
               {u"auto", u"Default Configuration"}, {u"", u"Default Configuration"}};
  // The stored word is matched with its case: "Auto" gives Auto-Configured, while "auto" and the
  // empty text fall back to Default Configuration, as any unmatched word in this table does.
  for (const Kind& k : kinds) {
    SetData(u"LastUpdateType", k.stored);
    EXPECT_EQ(Status(), (std::vector<std::u16string>{u"Last Configured 07/ 15/ 2004", k.line}));
  }

  Put(attrid::kAutoConfiguration, 1);
  Put(attrid::kConfigExchange, 1);
  SetData(u"LastUpdateType", u"Admin");
  struct Pair {
    const char16_t* auto_;  // null: missing
    const char16_t* admin;
    const char16_t* autoLine;
    const char16_t* adminLine;
  } pairs[] = {
      {nullptr, nullptr, u"Not Auto-Configured", u"Administrator Preferences Not Applied"},
      {u"ERROR", u"ERROR", u"Auto-Configuration Not Attempted", u"No Administrator Preferences"},
      {u"07/ 16/ 2004", u"07/ 17/ 2004", u"Auto-Configured 07/ 16/ 2004", u"Administrator Preferences 07/ 17/ 2004"},
  };
  // The date and the Admin type set above stay in place through all three rounds, so the last two
  // lines remain constant and just the first two vary: missing, the word ERROR, or a date that is
  // appended to the line.
  for (const Pair& p : pairs) {
    // A null in the table stands for a value that does not exist, which gives a different line
    // from a stored "ERROR", so it has to be deleted and cannot be written as empty text.
    p.auto_ != nullptr ? SetData(u"OLTLastUpdate", p.auto_) : DropData(u"OLTLastUpdate");
    p.admin != nullptr ? SetData(u"RVXLastUpdate", p.admin) : DropData(u"RVXLastUpdate");
    EXPECT_EQ(Status(), (std::vector<std::u16string>{p.autoLine, p.adminLine, u"Last Configured 07/ 15/ 2004",
                                                     u"Administrator-Configured"}));
  }
}

// Checks the layout of the extension list, first with no entries registered and then with four,
// one of which has an empty name.
TEST_F(AboutTest, EveryNamedExtensionGivesFiveLines) {
  std::vector<std::u16string> lines = {u"left over"};
  GHalvardAboutFeature::BuildExtensionLines(lines, *context);
  EXPECT_TRUE(lines.empty()) << "no extensions";

  GAttributeComposite* list = context->GetSettingsView().FindComposite(attrid::kRegisteredExtensions);
  ASSERT_NE(list, nullptr) << "the printer-wide data hold the list";
  // The nameless entry sits between two named ones, so the test also shows that skipping it does
  // not end the walk: Stamps and Covers still follow.
  for (const char* name : {"Pages", "", "Stamps", "Covers"}) {
    auto* entry = new GAttributeComposite(0);
    entry->AddChild(new GStringAttribute(name, attrid::kExtensionName));
    entry->AddChild(new GStringAttribute(std::string(name) + " 1.0", attrid::kExtensionText3));
    entry->AddChild(new GStringAttribute("Vendor", attrid::kExtensionVendor));
    entry->AddChild(new GStringAttribute("2.0", attrid::kExtensionText5));
    entry->AddChild(new GStringAttribute("Sixth", attrid::kExtensionText6));
    list->AddChild(entry);
  }
  GHalvardAboutFeature::BuildExtensionLines(lines, *context);
  // Three named entries of five lines each make 15; the nameless entry would have brought it to
  // 20.
  ASSERT_EQ(lines.size(), 15u) << "the entry without a name adds nothing";
  EXPECT_EQ(lines[0], u"Pages   Pages 1.0");
  EXPECT_EQ(lines[1], u"   Vendor");
  EXPECT_EQ(lines[2], u"   Extension support: 2.0");
  EXPECT_EQ(lines[3], u"   Sixth");
  EXPECT_EQ(lines[4], std::u16string(70, u'-'));
  EXPECT_EQ(lines[5], u"Stamps   Stamps 1.0");
  // The third block starts at index 2 * 5 = 10, directly after the dashes that close the second.
  EXPECT_EQ(lines[10], u"Covers   Covers 1.0");
}

// Opens the box twice from the same button to show that the wrapper can be used again, that the
// lines are gathered anew at each opening, and that the focus returns to the button afterwards.
TEST_F(AboutTest, TheAboutButtonOpensTheBoxOnceEachTimeAndGetsTheFocusBack) {
  constexpr GControlEntry kButton[] = {{1050, 105}, {0, 0}};
  HWND button = page->Add(1050, u"Button", WS_TABSTOP, u"A&bout...");
  page->Bind(std::make_unique<GAboutButtonWrapper>(std::make_unique<GHalvardAboutFeature>(context.get()), kButton));
  page->Open();
  // These values are written after the page has opened, yet the box shows them, so its status
  // lines must be read when the box opens and not when the page does.
  Put(attrid::kAutoConfiguration, 0);
  Put(attrid::kConfigExchange, 0);
  SetData(u"LastUpdated", u"07/ 15/ 2004");
  SetData(u"LastUpdateType", u"Default");
  for (int opening = 0; opening < 2; ++opening) {
    if (opening == 1) {
      // Without the second model mark and the version string's name the box leaves those lines out.
      GObject* model = context->GetConfigurationView().GetComposite();
      // The marks are taken out of the model for the second round only, after the first has
      // checked the full lines. Each removed object is handed back by RemoveById and dropped here.
      for (int32_t id : {attrid::kAboutModelMark2, attrid::kResourceVersionString}) {
        GObject* removed = model->RemoveById(id);
        ASSERT_NE(removed, nullptr) << "the model holds " << id;
        DropObject(removed);
      }
    }
    // A fresh Shown in each round keeps the texts of the first opening from passing as those of
    // the second.
    Shown shown;
    QueueLook(shown);
    EXPECT_EQ(page->Do({Action::Press(u"About...")}), "");
    EXPECT_EQ(shown.caption, u"About This Driver");
    EXPECT_EQ(shown.driverLine, u"Version 4.26.5150.411 (PCL XL) (VXK 2.0)") << "the model allows extensions";
    if (opening == 0) {
      // The model's marks: the model line names the PCL XL model's language, whatever its code (8001).
      EXPECT_EQ(shown.resourceLine, u"4.26.5150.411 - Trevan 5150");
      EXPECT_EQ(shown.modelLine, u"QX Trevan 5150 PCL6");
    } else {
      // With the version string gone the separator and the model name remain, so the line begins
      // with a blank.
      EXPECT_EQ(shown.resourceLine, u" - Trevan 5150");
      EXPECT_EQ(shown.modelLine, u"") << "the settings name no model line";
    }
    EXPECT_TRUE(shown.extensions.empty());
    EXPECT_EQ(shown.status,
              (std::vector<std::u16string>{u"Last Configured 07/ 15/ 2004", u"Default Configuration"}))
        << "opening " << opening;
    EXPECT_EQ(GetFocus(), button);
  }
  // The recorded dialogs prove that each press opened exactly one box, and the second one's result
  // comes from the scripted OK.
  const auto dialogs = winplat::control::Dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].result, IDOK);
}

// The PCL XL model's line names PCL6 whatever the configuration code and the driver's name say.
TEST_F(AboutTest, TheModelLineNamesTheModelsLanguageWhateverTheCodeAndTheDriversName) {
  // These entries with empty texts are put into the settings, and the full model and resource
  // lines are still expected in every case below.
  data.settings->AddChild(new GDisplayStringAttribute(attrid::kAboutModelMark, 0, "", ""));
  data.settings->AddChild(new GDisplayStringAttribute(attrid::kAboutModelMark2, 0, "", ""));
  data.settings->AddChild(new GDisplayStringAttribute(attrid::kResourceVersionString, 11016, "", ""));
  struct Case {
    const char16_t* driver;
    int16_t model;
    const char16_t* line;
  } cases[] = {
      {u"Trevan 5150 pcl6", 14113, u"QX Trevan 5150 PCL6"}, {u"Trevan 5150 PCL5", 14113, u"QX Trevan 5150 PCL6"},
      {u"Trevan 5150 PCL5", 0, u"QX Trevan 5150 PCL6"},     {u"Trevan 5150 PCL XL", 8001, u"QX Trevan 5150 PCL6"},
      {u"Trevan 5150 PCL XL", 8004, u"QX Trevan 5150 PCL6"},
  };
  for (const Case& c : cases) {
    // Each case needs an environment of its own because the driver name is fixed when it is
    // constructed. The model data is loaded into it before any context uses it.
    GPrinterEnvironmentUI named(printer_, kUIPrinter, c.driver, u"LPT1:");
    ASSERT_EQ(GDriverServer::LoadModelData(named), 1);
    // The copy differs from the fixture's data just in its environment. Its settings are the same
    // object, so the model code that Put writes next is visible through it. These locals point at
    // one another and are destroyed in reverse order, the feature first.
    GUIData other = data;
    other.context = &named;
    Put(attrid::kPrinterModel, c.model);
    GUIContext otherContext(&other);
    GHalvardAboutFeature feature(&otherContext);
    Shown shown;
    QueueLook(shown);
    // Calls the feature directly, without a button wrapper; the box is modal, so the texts are
    // complete when this returns.
    feature.ShowAbout(page->Window(), about::kDialog);
    EXPECT_EQ(shown.modelLine, c.line) << c.model;
    EXPECT_EQ(shown.resourceLine, u"4.26.5150.411 - Trevan 5150");
  }
}

TEST_F(AboutTest, TheLogoOpensTheBoxAndAnswersItsPaint) {
  constexpr GControlEntry kLogo[] = {{11525, -1}, {0, 0}};
  HWND logo = page->Add(11525, u"Button", BS_OWNERDRAW);
  auto* wrapper =
      page->Bind(std::make_unique<GAboutLogoWrapper>(std::make_unique<GHalvardAboutFeature>(context.get()), kLogo));
  Shown shown;
  QueueLook(shown);
  // The logo button has no caption to press it by, so the script names it by its control id.
  EXPECT_EQ(page->Do({Action::Press(u"11525")}), "");
  EXPECT_EQ(shown.caption, u"About This Driver");

  // The structure carries a null device context; the check below counts coloured pixels on the
  // logo's own window.
  DRAWITEMSTRUCT item{ODT_BUTTON, 11525, 0, ODA_DRAWENTIRE, 0, logo, nullptr, {0, 0, 60, 30}, 0};
  Cover(logo);
  constexpr uint32_t kLogoBlue = 0x143C8C;
  // Counting zero beforehand makes sure that the blue found later was painted by the message.
  EXPECT_EQ(Count(logo, kLogoBlue), 0);
  EXPECT_EQ(wrapper->OnMessage(WM_DRAWITEM, 11525, reinterpret_cast<LPARAM>(&item)), 1) << "a paint counts as changed";
  EXPECT_GT(Count(logo, kLogoBlue), 20) << "the logo is drawn";
  // A focus change alone asks for no full drawing, so the wrapper reports nothing handled.
  item.itemAction = ODA_FOCUS;
  EXPECT_EQ(wrapper->OnMessage(WM_DRAWITEM, 11525, reinterpret_cast<LPARAM>(&item)), 0);
  EXPECT_EQ(wrapper->OnMessage(WM_DRAWITEM, 1050, reinterpret_cast<LPARAM>(&item)), 0) << "not its control";
}

}  // namespace
}  // namespace drvtest
