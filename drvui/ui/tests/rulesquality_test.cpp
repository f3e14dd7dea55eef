// The rules of print quality, black ink, TrueType as bitmaps, the PCL 5e rendering modes and the user's
// right to change shared lists, registered as the sheet registers them and seen through the real option
// controls and their feature tips.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/attrids.h"
#include "core/modelrec.h"
#include "core/valattr.h"
#include "pagetest.h"
#include "ui/coloropts.h"
#include "ui/finishopts.h"
#include "ui/paperopts.h"
#include "ui/qspool.h"
#include "ui/qualityopts.h"
#include "ui/rule.h"
#include "ui/tips.h"
#include "winplat/control.h"
#include "winplat/user.h"

namespace drvtest {
namespace {

using winplat::control::Action;

constexpr GControlEntry kMediaTypeControls[] = {{2018, 203}, {2017, 203}, {0, 0}};
constexpr GControlEntry kQualityControlsRulesquality[] = {{3031, 310}, {3046, 311}, {3048, 1218}, {3032, 315}, {3030, -1}, {0, 0}};
constexpr GControlEntry kPhotoControlsRulesquality[] = {{2302, 227}, {2303, 228}, {2301, -1}, {0, 0}};
constexpr GControlEntry kGrayControlsRulesquality[] = {{14116, 806}, {14515, 1203}, {14514, 1204}, {14005, -1}, {0, 0}};
constexpr GControlEntry kDuplexControlsRulesquality[] = {{3011, 302}, {3012, 303}, {0, 0}};
constexpr GControlEntry kPagesControlsRulesquality[] = {{3015, 323}, {3017, 323}, {3019, 324}, {3040, 325}, {3041, 325}, {0, 0}};
constexpr GControlEntry kRenderingControlsRulesquality[] = {{9020, 334}, {9021, 335}, {9022, 336}, {9023, 337},
                                                {9024, 338}, {9001, -1},  {0, 0}};
constexpr GControlEntry kTrueTypeControlsRulesquality[] = {{3021, 313}, {9003, -1}, {0, 0}};

// Quality radios.
constexpr int kBest = 3031;
constexpr int kNormal = 3046;
constexpr int kFastNormal = 3048;
constexpr int kFast = 3032;

const std::u16string kNotForThisMedia = u"This feature is not available with the media type selected.";

std::u16string Load(uint32_t id) {
  std::u16string text;
  uihelp::LoadResourceString(id, text);
  return text;
}

// A page of option controls with the sheet's option rules registered for the output device.
class RulePage : public OptionsTest {
 protected:
  void AddTip(int button, int32_t state, int32_t message) {
    page->Add(button, u"Button", BS_OWNERDRAW, u"Feature Tip");
    const GControlEntry controls[] = {{button, -1}, {0, 0}};
    page->Bind(std::make_unique<GFeatureTipWrapper>(std::make_unique<GFeatureTipFeature>(context.get(), state, message),
                                                    controls, 0));
  }
  void Register(GObject* outputDevice) { RegisterOptionRules(*context, outputDevice); }
  // What a click on the tip shows; empty when the tip cannot be clicked (hidden or disabled).
  std::u16string TipText(int button) {
    const size_t before = winplat::control::MessageBoxes().size();
    if (!page->Do({Action::Press(std::u16string(u"") + Number(button))}).empty()) return u"";
    const auto boxes = winplat::control::MessageBoxes();
    if (boxes.size() != before + 1) return u"?";
    EXPECT_EQ(boxes.back().caption, u"Feature Tip");
    return boxes.back().text;
  }
  static std::u16string Number(int id) {
    const std::string text = std::to_string(id);
    return std::u16string(text.begin(), text.end());
  }
  std::string Text(int32_t id) {
    std::string text;
    context->GetSettingsView().GetString(id, text);
    return text;
  }
  // A change made outside the page's controls, routed as the dialog layer routes a control message.
  template <typename F>
  void Change(F&& change) {
    context->BeginChange(page->Window());
    change();
    context->Resolve(context->IsModified());
    page->RefreshAll(true);
    context->EndChange();
    context->SetModified(false);
  }
};

// ---- print quality and photo printing ------------------------------------------------------------------

class QualityRuleTest : public RulePage {
 protected:
  void SetUp() override {
    RulePage::SetUp();
    Put(attrid::kPhotoPrintingMode, 0);
    page->Add(2017, u"Static", 0, u"&Type is:");
    page->AddCombo(2018);
    page->Add(3030, u"Button", BS_GROUPBOX, u"Print Quality");
    page->AddRadio(kBest, u"&Best");
    page->AddRadio(kNormal, u"No&rmal");
    page->AddRadio(kFastNormal, u"Fast Norma&l");
    page->AddRadio(kFast, u"&Fast");
    page->Add(2301, u"Button", BS_GROUPBOX, u"Photo Paper Printing");
    page->AddCheckBox(2302, u"Lumidot");
    page->AddCheckBox(2303, u"4800x1200-optimized dpi");
    page->Bind(std::make_unique<GMediaTypeWrapper>(std::make_unique<GMediaTypeFeature>(context.get()),
                                                   kMediaTypeControls));
    page->Bind(std::make_unique<GPhotoPrintingWrapper>(std::make_unique<GPhotoPrintingFeature>(context.get()),
                                                       kPhotoControlsRulesquality));
    page->Bind(std::make_unique<GPrintQualityWrapper>(std::make_unique<GPrintQualityFeature>(context.get()),
                                                      kQualityControlsRulesquality));
    AddTip(2067, attrid::kUIBestTipState, attrid::kUIBestTipMessage);
    AddTip(2027, attrid::kUINormalTipState, attrid::kUINormalTipMessage);
    AddTip(2029, attrid::kUIFastNormalTipState, attrid::kUIFastNormalTipMessage);
    AddTip(2025, attrid::kUIFastTipState, attrid::kUIFastTipMessage);
    Register(env->GetOutputDevice());
    page->Open();
  }
  std::string PickType(uint16_t stringId) { return page->Do({Action::Pick(u"2018", Load(stringId))}); }
  // The radio that shows the quality.
  int CheckedQuality() {
    for (int id : {kBest, kNormal, kFastNormal, kFast}) {
      if (page->Checked(id)) return id;
    }
    return 0;
  }
};

TEST_F(QualityRuleTest, TransparencyFilmBringsNormalGreysFastNormalWithItsTipAndThePhotoModes) {
  ASSERT_EQ(PickType(2519), "");  // "Other transparency film"
  EXPECT_EQ(Text(attrid::kMediaType), "Transparency");
  EXPECT_EQ(Value(attrid::kPrintQuality), 0) << "Normal";
  EXPECT_EQ(CheckedQuality(), kNormal);
  EXPECT_FALSE(page->Enabled(kFastNormal));
  EXPECT_TRUE(page->Enabled(kFast)) << "transparencies print Fast";
  EXPECT_TRUE(page->Enabled(kBest));
  EXPECT_TRUE(page->Enabled(kNormal));
  EXPECT_EQ(TipText(2029), kNotForThisMedia);
  for (int tip : {2025, 2027, 2067}) EXPECT_FALSE(page->Visible(tip)) << tip;
  EXPECT_FALSE(page->Enabled(2302));
  EXPECT_FALSE(page->Enabled(2303));
  EXPECT_EQ(State(attrid::kUIPhotoFirstDisabled), 1);
  EXPECT_EQ(State(attrid::kUIPhotoSecondDisabled), 1);

  // Fast stays a choice of its own, and the type keeps the quality chosen after it.
  EXPECT_EQ(page->Do({Action::Press(u"3032")}), "");
  EXPECT_EQ(Value(attrid::kPrintQuality), -2);
  EXPECT_EQ(CheckedQuality(), kFast);
  EXPECT_FALSE(page->Enabled(kFastNormal));

  // Glossy photo paper brings Best and the first photo mode, and offers both modes.
  ASSERT_EQ(PickType(2507), "");
  EXPECT_EQ(CheckedQuality(), kBest);
  EXPECT_EQ(Value(attrid::kPhotoPrintingMode), 1);
  EXPECT_TRUE(page->Enabled(2302));
  EXPECT_TRUE(page->Enabled(2303));
  EXPECT_FALSE(page->Enabled(kFast));
  EXPECT_FALSE(page->Enabled(kFastNormal));
  EXPECT_EQ(TipText(2025), kNotForThisMedia);

  // Back on plain paper every quality is offered again and the photo mode is off.
  ASSERT_EQ(PickType(2500), "");
  EXPECT_EQ(CheckedQuality(), kFastNormal);
  EXPECT_EQ(Value(attrid::kPhotoPrintingMode), 0);
  for (int id : {kBest, kNormal, kFastNormal, kFast}) EXPECT_TRUE(page->Enabled(id)) << id;
  for (int tip : {2025, 2027, 2029, 2067}) EXPECT_FALSE(page->Visible(tip)) << tip;
  EXPECT_FALSE(page->Enabled(2302));
}

TEST_F(QualityRuleTest, EveryPaperTypeBringsItsQualityAndOffersItsChoices) {
  struct Case {
    uint16_t type;
    int16_t quality;  // 901 after the type was chosen
    bool fast;        // Fast offered
    bool fastNormal;  // Fast Normal offered
    bool photo;       // the photo modes offered
  };
  const Case cases[] = {
      {2500, -1, true, true, false},   {2512, -1, true, true, false},   {2513, -1, true, true, false},
      {2501, 1, false, false, false},  {2502, 1, false, false, false},  {2504, 1, false, false, false},
      {2505, 1, false, false, false},  {2514, 1, false, false, false},  {2515, 1, false, false, false},
      {2520, 1, false, false, false},  {2521, 1, false, false, false},  {2506, 1, false, false, true},
      {2507, 1, false, false, true},   {2508, 1, false, false, true},   {2509, 1, false, false, true},
      {2516, 1, false, false, true},   {2503, 0, true, false, false},   {2519, 0, true, false, false},
      {2510, 0, false, false, false},  {2511, 0, false, false, false},  {2517, 0, false, false, false},
      {2518, 0, false, false, false},  {2522, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    // From a type that brings another quality, so that the case's quality is the rule's doing.
    ASSERT_EQ(PickType(c.quality == 0 ? 2500 : 2519), "");
    ASSERT_EQ(PickType(c.type), "");
    EXPECT_EQ(Value(attrid::kPrintQuality), c.quality);
    EXPECT_EQ(Value(attrid::kPhotoPrintingMode), c.photo ? 1 : 0);
    EXPECT_EQ(page->Enabled(kFast), c.fast);
    EXPECT_EQ(page->Enabled(kFastNormal), c.fastNormal);
    EXPECT_EQ(page->Visible(2025), !c.fast);
    EXPECT_EQ(page->Visible(2029), !c.fastNormal);
    EXPECT_EQ(State(attrid::kUIPhotoFirstDisabled), c.photo ? 0 : 1);
    EXPECT_EQ(State(attrid::kUIPhotoSecondDisabled), c.photo ? 0 : 1);
    EXPECT_TRUE(page->Enabled(kBest));
    EXPECT_TRUE(page->Enabled(kNormal));
  }
}

TEST_F(QualityRuleTest, AChosenQuickSetKeepsTheQualityItBroughtAndGetsTheTipsOfItsType) {
  ASSERT_EQ(PickType(2500), "");
  if (context->GetSettingsView().FindString(attrid::kPresetName) == nullptr)
    data.settings->AddChild(new GStringAttribute("", attrid::kPresetName));
  // What choosing a Quick Set does: its name is written, its settings arrive at once as a change list.
  Change([this] {
    context->GetSettingsView().SetString(attrid::kPresetName, "Slides");
    GChangeList preset;
    preset.push_back(std::make_unique<GSettingChange>(
        std::make_unique<GStringAttribute>("Transparency", attrid::kMediaType), std::nullopt, GChangePath{}));
    preset.push_back(std::make_unique<GSettingChange>(std::make_unique<GValueAttribute>(1, attrid::kPrintQuality),
                                                      std::nullopt, GChangePath{}));
    context->ApplyChangeList(preset);
  });
  EXPECT_EQ(Text(attrid::kMediaType), "Transparency");
  EXPECT_EQ(Value(attrid::kPrintQuality), 1) << "the Quick Set's Best stays";
  EXPECT_EQ(CheckedQuality(), kBest);
  EXPECT_FALSE(page->Enabled(kFastNormal));
  EXPECT_TRUE(page->Enabled(kFast));
  EXPECT_EQ(TipText(2029), kNotForThisMedia);
  EXPECT_FALSE(page->Enabled(2302));
}

TEST_F(QualityRuleTest, AQuickSetKeepsTheQualityItHoldsAndTakesTheTypesWhereItLeavesOneTheTypeRefuses) {
  GQuickSetFeature quickSets(context.get());
  const struct {
    uint16_t setType;    // the type the set was saved with
    int setQuality;      // and its quality button
    bool holdsQuality;   // false: a set stored when sets kept no quality
    uint16_t startType;  // the sheet's type when the set is chosen
    int startQuality;    // and its quality button
    int16_t quality;     // the quality that results
  } cases[] = {
      {2512, kBest, true, 2500, kFast, 1},           // Letterhead at Best stays at Best
      {2519, kFast, true, 2500, kBest, -2},          // transparency film at Fast
      {2500, kNormal, true, 2519, kFast, 0},         // plain paper at Normal
      {2519, kFast, false, 2500, kFast, -2},         // no quality held: Fast stays, the type takes it
      {2519, kBest, false, 2500, kFastNormal, 0},    // Fast Normal the type does not take: its Normal
      {2520, kBest, false, 2500, kFast, 1},          // Fast the type does not take: its Best
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "Set " + std::to_string(++n);
    SCOPED_TRACE(name);
    ASSERT_EQ(PickType(c.setType), "");
    page->Do({Action::Press(Number(c.setQuality))});
    const std::string setKey = Text(attrid::kMediaType);
    ASSERT_TRUE(quickSets.AddQuickSet(name));
    if (!c.holdsQuality) {
      GAttributeComposite* entry = quickSets.FindQuickSet(name);
      ASSERT_NE(entry, nullptr);
      while (GObject* removed = entry->RemoveById(attrid::kPrintQuality)) DropObject(removed);
    }
    ASSERT_EQ(PickType(c.startType), "");
    page->Do({Action::Press(Number(c.startQuality))});
    ASSERT_NE(Text(attrid::kMediaType), setKey);
    Change([&] { quickSets.ApplyQuickSet(name); });
    EXPECT_EQ(Text(attrid::kMediaType), setKey);
    EXPECT_EQ(Value(attrid::kPrintQuality), c.quality);
  }
}

TEST_F(QualityRuleTest, AStoredTypeTheModelDoesNotKnowTakesBestAndNormalOnly) {
  // The user's own type is a name the model does not know; the tray and media rule keeps it because the
  // job's custom types name it.
  auto* custom = dynamic_cast<GAttributeComposite*>(data.settings->FindById(attrid::kJobResources));
  if (custom == nullptr) {
    custom = new GAttributeComposite(attrid::kJobResources);
    data.settings->AddChild(custom);
  }
  custom->AddChild(new GStringAttribute("Somebody's own paper", 0));
  ASSERT_EQ(PickType(2500), "");
  Change([this] { context->GetSettingsView().SetString(attrid::kMediaType, "Somebody's own paper"); });
  EXPECT_EQ(Text(attrid::kMediaType), "Somebody's own paper");
  EXPECT_EQ(Value(attrid::kPrintQuality), 0) << "Normal";
  EXPECT_FALSE(page->Enabled(kFast));
  EXPECT_FALSE(page->Enabled(kFastNormal));
  EXPECT_EQ(TipText(2025), kNotForThisMedia);

  // A stored key that names no type at all is turned into plain paper by the tray and media rule before
  // the quality rule reads it: every quality is offered and plain paper's Fast Normal is brought.
  for (const char* key : {"Nobody's paper", "", "\xff\xfe"}) {
    SCOPED_TRACE(key);
    ASSERT_EQ(PickType(2519), "");  // transparency film: Normal, Fast Normal greyed
    Change([this, key] { context->GetSettingsView().SetString(attrid::kMediaType, key); });
    EXPECT_EQ(Text(attrid::kMediaType), "Plain");
    EXPECT_EQ(CheckedQuality(), kFastNormal);
    EXPECT_TRUE(page->Enabled(kFast));
    EXPECT_TRUE(page->Enabled(kFastNormal));
    EXPECT_FALSE(page->Visible(2025));
    EXPECT_FALSE(page->Visible(2029));
  }
}

// ---- black ink only ------------------------------------------------------------------------------------

class BlackInkRuleTest : public RulePage {
 protected:
  void SetUp() override {
    RulePage::SetUp();
    Put(attrid::kDuplexUnit, 1);
    Put(attrid::kPrintColorAsGray, 0);
    Put(attrid::kGrayMethod, 0);
    page->Add(14005, u"Button", BS_GROUPBOX, u"Grayscale");
    page->AddCheckBox(14116, u"Print In &Grayscale");
    page->AddRadio(14515, u"High Q&uality");
    page->AddRadio(14514, u"&Black Ink Only");
    page->AddCheckBox(3011, u"Print &on Both Sides");
    page->AddCheckBox(3012, u"Flip Pages &Up");
    page->Bind(std::make_unique<GGrayscaleWrapper>(std::make_unique<GGrayscaleFeature>(context.get()), kGrayControlsRulesquality));
    page->Bind(std::make_unique<GDuplexWrapper>(std::make_unique<GDuplexFeature>(context.get()), kDuplexControlsRulesquality));
    AddTip(14516, attrid::kBlackInkLock, attrid::kBlackInkTipMessage);
    Register(env->GetOutputDevice());
    page->Open();
  }
};

TEST_F(BlackInkRuleTest, DuplexClearsBlackInkOnlyAndItsTipSaysToTurnDuplexOff) {
  ASSERT_EQ(page->Do({Action::Press(u"14116"), Action::Press(u"14514")}), "");
  ASSERT_EQ(Value(attrid::kGrayMethod), 1);
  EXPECT_FALSE(page->Visible(14516));

  ASSERT_EQ(page->Do({Action::Press(u"3011")}), "");
  EXPECT_NE(Value(attrid::kDuplex), 0);
  EXPECT_EQ(Value(attrid::kGrayMethod), 0) << "black ink only is cleared";
  EXPECT_EQ(Value(attrid::kPrintColorAsGray), 1) << "grayscale stays";
  EXPECT_FALSE(page->Enabled(14514));
  EXPECT_FALSE(page->Checked(14514));
  EXPECT_TRUE(page->Checked(14515));
  EXPECT_EQ(TipText(14516),
            u"To use this feature, turn off the \"Print On Both Sides\" setting (see \"Finishing\" tab\").");

  // One-sided again: black ink is offered (not chosen back) and the tip goes.
  ASSERT_EQ(page->Do({Action::Press(u"3011")}), "");
  EXPECT_EQ(Value(attrid::kDuplex), 0);
  EXPECT_TRUE(page->Enabled(14514));
  EXPECT_EQ(Value(attrid::kGrayMethod), 0);
  EXPECT_FALSE(page->Visible(14516));
}

TEST_F(BlackInkRuleTest, BlackInkOnlyNeedsPlainPaperAndOneSidedPrinting) {
  struct Case {
    const char* type;
    int16_t duplex;
    int16_t unit;    // duplex unit installed
    int16_t manual;  // manual duplex allowed
    bool offered;
    uint16_t message;  // the tip's text, 0 none
  };
  const Case cases[] = {
      {"Plain", 0, 1, 0, true, 0},        {"Plain", 1, 1, 0, false, 5408},       {"Plain", 2, 0, 1, false, 5408},
      {"Plain", 1, 0, 0, true, 0},  // a duplex value the printer cannot print greys nothing
      {"Transparency", 0, 1, 0, false, 5171}, {"Letterhead", 1, 1, 0, false, 5408},  // two-sided speaks first
      {"Letterhead", 0, 1, 0, false, 5171},
      // Glossy photo paper cannot be printed on both sides: the duplex rule turns two-sided printing off
      // before this rule runs, and the paper type is what is left in the way.
      {"GlossyPhoto2", 1, 1, 0, false, 5171},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " duplex " << c.duplex << " unit " << c.unit << " manual "
                                    << c.manual);
    Put(attrid::kDuplexUnit, c.unit);
    Put(attrid::kManualDuplex, c.manual);
    Put(attrid::kPrintColorAsGray, 1);
    Put(attrid::kGrayMethod, 1);
    Change([&] {
      context->GetSettingsView().SetString(attrid::kMediaType, c.type);
      context->GetSettingsView().SetValue(attrid::kDuplex, c.duplex);
    });
    EXPECT_EQ(State(attrid::kBlackInkLock), c.offered ? 0 : 1);
    EXPECT_EQ(State(attrid::kBlackInkTipMessage), c.message);
    EXPECT_EQ(Value(attrid::kGrayMethod), c.type == std::string("Plain") && c.duplex == 0 ? 1 : 0)
        << "black ink only is kept only on plain paper printed on one side";
    if (c.message != 0) { EXPECT_EQ(TipText(14516), Load(c.message)); }
    if (c.type == std::string("GlossyPhoto2")) { EXPECT_EQ(Value(attrid::kDuplex), 0); }
  }
}

// ---- TrueType as bitmaps -------------------------------------------------------------------------------

class TrueTypeRuleTest : public RulePage {
 protected:
  void SetUp() override {
    RulePage::SetUp();
    for (auto [id, value] : std::initializer_list<std::pair<int32_t, int16_t>>{
             {attrid::kScale, 100}, {attrid::kFitToSize, 0}, {attrid::kBooklet, 0}, {attrid::kTrueTypeAsBitmaps, 1},
             {attrid::kRenderMode, 0}}) {
      Put(id, value);
    }
    page->Add(9003, u"Button", BS_GROUPBOX, u"Fonts");
    page->AddCheckBox(3021, u"Send &TrueType as Bitmaps");
    page->Bind(std::make_unique<GTrueTypeAsBitmapWrapper>(
        std::make_unique<GTrueTypeAsBitmapFeature>(context.get()), kTrueTypeControlsRulesquality));
    AddTip(3023, attrid::kUIPrintTrueTypeState, attrid::kUIPrintTrueTypeTipMessage);
    Register(env->GetOutputDevice());
    page->Open();
  }
  GCapabilities* PageScaling() {
    GObject* list = context->GetConfiguration()->FindById(attrid::kCapabilityList);
    return dynamic_cast<GCapabilities*>(list != nullptr ? list->FindById(attrid::kCapabilityPageScaling) : nullptr);
  }
  void SetLayout(int16_t scale, int16_t pages, int16_t fit, int16_t booklet, int16_t render) {
    Change([&] {
      GSettingsView view = context->GetSettingsView();
      view.SetValue(attrid::kScale, scale);
      view.SetValue(attrid::kPagesPerSheet, pages);
      view.SetValue(attrid::kFitToSize, fit);
      view.SetValue(attrid::kBooklet, booklet);
      // A booklet is printed on both sides; without two-sided printing the booklet rule turns it off.
      view.SetValue(attrid::kDuplex, booklet);
      view.SetValue(attrid::kRenderMode, render);
    });
  }
};

TEST_F(TrueTypeRuleTest, TheLayoutOptionsThePrinterDoesNotDoTurnItOffAndNameTheFirstInTheWay) {
  ASSERT_NE(PageScaling(), nullptr);
  ASSERT_FALSE(PageScaling()->IsSupported(0)) << "the model leaves the layout to the driver";
  EXPECT_TRUE(page->Checked(3021));
  EXPECT_TRUE(page->Enabled(3021));
  struct Case {
    int16_t scale, pages, fit, booklet;
    uint16_t message;
  };
  const Case cases[] = {
      {100, 1, 0, 0, 0},    {50, 2, 1, 1, 5108}, {100, 2, 1, 1, 5109},
      {100, 1, 1, 1, 5135}, {100, 1, 0, 1, 5115}, {100, 1, 2, 0, 0},  // only 1 prints on another size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << "% " << c.pages << " up, fit " << c.fit << ", booklet "
                                    << c.booklet);
    SetLayout(100, 1, 0, 0, 0);
    if (!page->Checked(3021)) { ASSERT_EQ(page->Do({Action::Press(u"3021")}), ""); }
    ASSERT_EQ(Value(attrid::kTrueTypeAsBitmaps), 1);
    SetLayout(c.scale, c.pages, c.fit, c.booklet, 3);
    if (c.scale == 100 && c.pages == 1 && c.fit != 1) { EXPECT_EQ(Value(attrid::kBooklet), c.booklet) << "printable"; }
    EXPECT_EQ(Value(attrid::kTrueTypeAsBitmaps), c.message == 0 ? 1 : 0);
    EXPECT_EQ(page->Enabled(3021), c.message == 0);
    if (c.message != 0) {
      EXPECT_FALSE(page->Checked(3021));
      EXPECT_EQ(TipText(3023), Load(c.message));
    } else {
      EXPECT_FALSE(page->Visible(3023));
    }
  }
}

TEST_F(TrueTypeRuleTest, APrinterThatLaysOutPagesItselfOnlyRefusesAPageSentAsRaster) {
  PageScaling()->Set(0);
  SetLayout(50, 4, 1, 1, 0);
  EXPECT_EQ(Value(attrid::kTrueTypeAsBitmaps), 1);
  EXPECT_TRUE(page->Enabled(3021));
  SetLayout(100, 1, 0, 0, 3);
  EXPECT_EQ(Value(attrid::kTrueTypeAsBitmaps), 0);
  EXPECT_EQ(TipText(3023), u"To use this feature, turn off the \"Send Page as Raster\" option.");
}

// ---- rendering modes (PCL 5e) --------------------------------------------------------------------------

class RenderingRuleTest : public RulePage {
 protected:
  void SetUp() override {
    RulePage::SetUp();
    winplat::control::PrinterSetup setup;
    setup.name = u"Trevan 5150 PCL 5e";
    setup.driverName = u"Trevan 5150 PCL 5e";
    setup.port = u"LPT1:";
    setup.dataFile = Wide(DRV_MODEL_FILE_PCL5);
    setup.driverFolder = Wide(DriverFolder());
    ASSERT_TRUE(winplat::control::AddPrinter(setup));
    std::u16string name = setup.name;
    ASSERT_TRUE(OpenPrinterW(name.data(), &pcl5Printer_, nullptr));
    pcl5_ = std::make_unique<GPrinterEnvironmentUI>(pcl5Printer_, setup.name, setup.driverName, u"LPT1:");
    ASSERT_EQ(GDriverServer::LoadModelData(*pcl5_), 1);
    // A model that offers the choice of rendering mode.
    if (!GSettingsView(pcl5_->GetPrinterSettings(), nullptr, true).Contains(attrid::kRenderModeSelectable))
      pcl5_->GetPrinterSettings()->AddChild(new GValueAttribute(1, attrid::kRenderModeSelectable));
  }
  void TearDown() override {
    page.reset();
    context.reset();
    pcl5Tree_.Reset();
    pcl5_.reset();
    if (pcl5Printer_ != nullptr) ClosePrinter(pcl5Printer_);
    RulePage::TearDown();
  }
  // The sheet of the environment (the PCL 5e one unless said) with the quality details and the pages
  // per sheet.
  void OpenSheet(bool pcl5 = true) {
    page.reset();
    context.reset();
    GPrinterEnvironmentUI* environment = pcl5 ? pcl5_.get() : env;
    pcl5Tree_ = GCountedPtr(environment->BuildPrinterSettings());
    ASSERT_NE(pcl5Tree_.Get(), nullptr);
    data.context = environment;
    data.settings = pcl5Tree_.As<GAttributeComposite>();
    data.settingsRoot = environment->GetSettingsRoot();
    context = std::make_unique<GUIContext>(&data);
    page = std::make_unique<TestPage>(*context);
    Put(attrid::kRenderMode, 0);
    Put(attrid::kTextAsBlack, 0);
    page->Add(9020, u"Button", BS_GROUPBOX, u"Rendering Mode");
    page->AddRadio(9021, u"Automat&ic");
    page->AddRadio(9022, u"&Send Graphics as Vector");
    page->AddRadio(9023, u"S&end Graphics as Raster");
    page->AddRadio(9024, u"Se&nd Page as Raster");
    page->Add(3017, u"Static", 0, u"Pages per &Sheet:");
    page->AddCombo(3015);
    page->AddCheckBox(3019, u"Print Page &Borders");
    page->Add(3040, u"Static", 0, u"Pa&ge Order:");
    page->AddCombo(3041);
    page->Bind(std::make_unique<GRenderingModeWrapper>(std::make_unique<GRenderingModeFeature>(context.get()),
                                                       kRenderingControlsRulesquality));
    page->Bind(std::make_unique<GPagesPerSheetWrapper>(std::make_unique<GPagesPerSheetFeature>(context.get()),
                                                       kPagesControlsRulesquality));
    AddTip(9033, attrid::kUIPageRasterState, attrid::kUIPageRasterTipMessage);
    AddTip(9034, attrid::kUIGraphicsRasterState, attrid::kUIGraphicsRasterTipMessage);
    Register(environment->GetOutputDevice());
    page->Open();
  }
  int16_t Pages() {
    GSettingsView view = context->GetSettingsView();
    int16_t value = 0;
    if (view.EnterComposite(attrid::kPageLayout)) view.GetValue(attrid::kPagesPerSheet, value);
    return value;
  }

  HANDLE pcl5Printer_ = nullptr;
  std::unique_ptr<GPrinterEnvironmentUI> pcl5_;
  GCountedPtr pcl5Tree_;
};

TEST_F(RenderingRuleTest, PageRasterWithTwoPagesPerSheetBecomesAutomaticWithoutABox) {
  OpenSheet();
  ASSERT_EQ(page->Do({Action::Press(u"9024")}), "");
  ASSERT_EQ(Value(attrid::kRenderMode), 3);
  const size_t boxes = winplat::control::MessageBoxes().size();

  ASSERT_EQ(page->Do({Action::Pick(u"3015", u"2")}), "");
  EXPECT_EQ(Pages(), 2);
  EXPECT_EQ(Value(attrid::kRenderMode), 0) << "Automatic";
  EXPECT_TRUE(page->Checked(9021));
  EXPECT_EQ(winplat::control::MessageBoxes().size(), boxes) << "no box";
  // Both raster modes are greyed while two pages share a sheet, the tips saying why.
  EXPECT_FALSE(page->Enabled(9023));
  EXPECT_FALSE(page->Enabled(9024));
  EXPECT_EQ(TipText(9033), u"To use this feature, set \"Pages Per Sheet\" to 1 (see \"Finishing\" tab).");
  EXPECT_EQ(TipText(9034), u"To use this feature, set \"Pages Per Sheet\" to 1 (see \"Finishing\" tab).");

  ASSERT_EQ(page->Do({Action::Pick(u"3015", u"1")}), "");
  EXPECT_TRUE(page->Enabled(9023));
  EXPECT_TRUE(page->Enabled(9024));
  EXPECT_FALSE(page->Visible(9033));
}

TEST_F(RenderingRuleTest, TheRasterModesAgainstTheLayoutAndTextAsBlack) {
  OpenSheet();
  struct Case {
    int16_t mode, pages, scale, booklet, fit, textAsBlack;
    const char* watermark;
    int16_t modeAfter, textAsBlackAfter;
    int16_t pageRaster, graphicsRaster, textAsBlackState;  // states
    uint16_t pageMessage, graphicsMessage, textMessage;
  };
  const Case cases[] = {
      {0, 1, 100, 0, 0, 0, "", 0, 0, 0, 0, 0, 0, 0, 0},
      {2, 1, 50, 0, 0, 0, "", 0, 0, 1, 1, 0, 14124, 14124, 14124},
      {3, 1, 100, 1, 0, 0, "", 0, 0, 1, 1, 0, 5115, 5115, 5115},
      {1, 1, 100, 0, 1, 0, "", 1, 0, 1, 1, 0, 5135, 5135, 5135},
      {0, 1, 100, 0, 0, 0, "Draft", 0, 0, 1, 1, 0, 14121, 14121, 14121},
      {0, 4, 50, 0, 0, 0, "Draft", 0, 0, 1, 1, 0, 14122, 14122, 14122},
      // Page raster takes text as black off and greys it; the page-raster tip stays hidden.
      {3, 1, 100, 0, 0, 1, "", 3, 0, 0, 0, 1, 14123, 14123, 14123},
      // Text as black greys page raster.
      {2, 1, 100, 0, 0, 1, "", 2, 1, 1, 0, 0, 14120, 0, 14120},
      {0, 1, 100, 0, 0, 1, "", 0, 1, 1, 0, 0, 14120, 0, 14120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.pages << " up, " << c.scale << "%, booklet "
                                    << c.booklet << ", fit " << c.fit << ", text as black " << c.textAsBlack
                                    << ", watermark '" << c.watermark << "'");
    Change([&] {
      GSettingsView view = context->GetSettingsView();
      view.SetValue(attrid::kPagesPerSheet, c.pages);
      view.SetValue(attrid::kScale, c.scale);
      view.SetValue(attrid::kBooklet, c.booklet);
      // A booklet is printed on both sides; without two-sided printing the booklet rule turns it off.
      view.SetValue(attrid::kDuplex, c.booklet);
      view.SetValue(attrid::kFitToSize, c.fit);
      view.SetValue(attrid::kTextAsBlack, c.textAsBlack);
      view.SetString(attrid::kWatermarkChosenName, c.watermark);
      view.SetValue(attrid::kRenderMode, c.mode);
    });
    EXPECT_EQ(Value(attrid::kRenderMode), c.modeAfter);
    if (c.scale == 100 && c.pages == 1 && c.fit != 1) { EXPECT_EQ(Value(attrid::kBooklet), c.booklet) << "printable"; }
    EXPECT_EQ(Value(attrid::kTextAsBlack), c.textAsBlackAfter);
    EXPECT_EQ(State(attrid::kUIPageRasterState), c.pageRaster);
    EXPECT_EQ(State(attrid::kUIGraphicsRasterState), c.graphicsRaster);
    EXPECT_EQ(State(attrid::kUITextAsBlackState), c.textAsBlackState);
    EXPECT_EQ(State(attrid::kUIPageRasterTipMessage), c.pageMessage);
    EXPECT_EQ(State(attrid::kUIGraphicsRasterTipMessage), c.graphicsMessage);
    EXPECT_EQ(State(attrid::kUITextAsBlackTipMessage), c.textMessage);
    EXPECT_EQ(page->Enabled(9024), c.pageRaster == 0);
    EXPECT_EQ(page->Enabled(9023), c.graphicsRaster == 0);
    if (c.pageRaster != 0) { EXPECT_EQ(TipText(9033), Load(c.pageMessage)); }
  }
}

TEST_F(RenderingRuleTest, OnlyThePcl5eSheetHasTheRule) {
  OpenSheet(false);
  Change([this] {
    GSettingsView view = context->GetSettingsView();
    view.SetValue(attrid::kPagesPerSheet, 2);
    view.SetValue(attrid::kRenderMode, 3);
  });
  EXPECT_EQ(Value(attrid::kRenderMode), 3) << "no rendering modes to correct on the PCL XL sheet";
  EXPECT_EQ(State(attrid::kUIPageRasterState), 0);
}

// ---- the user's right to change the shared lists -------------------------------------------------------

using PermissionRuleTest = RulePage;

TEST_F(PermissionRuleTest, ARestrictedSheetGreysTheSharedListsAndAPerUserSheetKeepsItsQuickSets) {
  const std::u16string noPermission =
      u"This feature is not available because you do not have permission \nto save system settings on this computer.";
  EXPECT_EQ(Load(5137), noPermission);
  EXPECT_EQ(Load(5168), noPermission);
  AddTip(2028, attrid::kNoPermissionState, attrid::kNoPermissionMessage);
  AddTip(1013, attrid::kNoPermissionTip, attrid::kNoPermissionTipMessage);
  AddTip(6533, attrid::kWatermarkFontState, attrid::kWatermarkFontTipMessage);
  Put(attrid::kWatermarkEditMark, 0);
  Register(env->GetOutputDevice());
  struct Case {
    uint32_t access;  // the sheet's access word
    int16_t editMark;
    bool lists;       // custom paper and watermarks barred
    bool quickSets;   // Save and Delete barred
    bool watermarkList;
  };
  const Case cases[] = {
      {0, 0, false, false, false},
      {2, 0, true, true, true},
      {2 | uiext::kPerUserMark, 0, true, false, true},
      {1 | uiext::kPerUserMark, 0, true, true, true},
      {uiext::kOpenMark, 0, false, false, true},   // the open mark alone bars the watermark list
      {2, 1, true, true, false},                   // a watermark of the user's own stays editable
      {uiext::kOpenMark, 1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "access " << c.access << ", edit mark " << c.editMark);
    data.access = c.access;
    Put(attrid::kWatermarkEditMark, c.editMark);
    page->Open();
    EXPECT_EQ(State(attrid::kNoPermissionState), c.lists ? 1 : 0);
    EXPECT_EQ(State(attrid::kNoPermissionMessage), c.lists ? 5137 : 0);
    EXPECT_EQ(State(attrid::kNoPermissionTip), c.quickSets ? 1 : 0);
    EXPECT_EQ(State(attrid::kNoPermissionTipMessage), c.quickSets ? 5137 : 0);
    EXPECT_EQ(State(attrid::kWatermarkFontState), c.watermarkList ? 1 : 0);
    EXPECT_EQ(State(attrid::kWatermarkFontTipMessage), c.watermarkList ? 5168 : 0);
    // Tips show only on a sheet that may change something: bit 0 makes every tip hide.
    if ((c.access & 1u) == 0) {
      EXPECT_EQ(page->Visible(2028), c.lists);
      EXPECT_EQ(page->Visible(1013), c.quickSets);
      if (c.quickSets) { EXPECT_EQ(TipText(1013), noPermission); }
    }
  }
}

}  // namespace
}  // namespace drvtest
