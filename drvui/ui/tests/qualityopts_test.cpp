// The Print Quality Details options: the setting check boxes, the dry-time slider, the rendering mode
// and the raster compression, driven through platform controls.
#include <gtest/gtest.h>

#include "paperfix.h"
#include "ui/qualityopts.h"
#include "winplat/commctrl.h"

namespace drvtest {
namespace {

// Binds option wrappers to dialog controls and checks both directions: a stored setting shows in
// the control after Refresh, and a control message given to OnMessage changes the stored setting.
// Make adds the controls, attaches the wrapper to the dialog window and refreshes it; a test then
// alters a setting, a UI state or a control and looks at the other side. Settings, dialog and
// data.access are shared between fixture and wrapper, so a setting written directly needs another
// Refresh before the control can be compared.
constexpr GControlEntry kTrueTypeControls[] = {{3021, 313}, {9003, -1}, {0, 0}};
constexpr GControlEntry kDryTimeControls[] = {{14607, 950}, {14601, -1}, {14608, -1}, {14609, -1}, {0, 0}};
constexpr GControlEntry kRenderingControls[] = {{9020, 334}, {9021, 335}, {9022, 336},
                                                {9023, 337}, {9024, 338}, {9001, -1}, {0, 0}};
constexpr GControlEntry kCompressionControls[] = {{1002, 338}, {1005, 338}, {9001, -1}, {0, 0}};

class QualityDetailsTest : public PaperTest {
 protected:
  void SetUp() override {
    PaperTest::SetUp();
    // The pairs hold the id first, while GValueAttribute takes the value first and the id second.
    // Mind the swap when adding a setting.
    for (auto [id, value] : std::initializer_list<std::pair<int32_t, int16_t>>{
             {attrid::kDryTime, 0}, {attrid::kRenderMode, 1}, {attrid::kRasterCompression, 0},
             {attrid::kPatternScaling, 0}, {attrid::kWidthSensor, 0}, {attrid::kErrorReport, 0},
             {attrid::kTextAsBlack, 0}}) {
      Settings()->AddChild(new GValueAttribute(value, id));
    }
  }
  // Drops the existing entries before adding the new one, since a second call would otherwise
  // leave two entries under the same id. The entry goes into the printer settings, not into the
  // sheet's Settings().
  void Selectable(int16_t value) {
    GObject* configuration = env->GetPrinterSettings();
    RemoveAll(configuration, attrid::kRenderModeSelectable);
    configuration->AddChild(new GValueAttribute(value, attrid::kRenderModeSelectable));
  }
  // Controls of the class (a "Check" or "Radio" is a button of that kind).
  template <typename W, typename F>
  std::unique_ptr<W> Make(std::span<const GControlEntry> controls, std::initializer_list<std::pair<int, const char16_t*>> ids) {
    for (auto [id, cls] : ids) {
      if (std::u16string(cls) == u"Check") {
        AddCheck(id);
      } else if (std::u16string(cls) == u"Radio") {
        AddRadio(id);
      } else {
        dialog.Add(id, cls);
      }
    }
    // The wrapper takes over the feature, which receives a raw context pointer, so the returned
    // wrapper must not outlive the fixture's context. The controls are added beforehand, so they
    // exist when Attach and the first Refresh run.
    auto wrapper = std::make_unique<W>(std::make_unique<F>(context.get()), controls);
    wrapper->Attach(dialog.Window());
    wrapper->Refresh(true);
    return wrapper;
  }
};

TEST_F(QualityDetailsTest, ACheckBoxShowsOnlyTheValueOneAndWritesOneOrZero) {
  auto wrapper = Make<GTrueTypeAsBitmapWrapper, GTrueTypeAsBitmapFeature>(
      kTrueTypeControls, {{3021, u"Check"}, {9003, u"Button"}});
  // The value 2 must leave the box unchecked, so the display compares with 1 and does not merely
  // test for nonzero.
  for (auto [value, checked] : {std::pair{1, BST_CHECKED}, std::pair{2, BST_UNCHECKED}, std::pair{0, BST_UNCHECKED}}) {
    Set(attrid::kTrueTypeAsBitmaps, static_cast<int16_t>(value));
    wrapper->Refresh(true);
    EXPECT_EQ(IsDlgButtonChecked(dialog.Window(), 3021), static_cast<UINT>(checked)) << value;
  }
  // Click sets the check state, and the notification is then passed to the wrapper by hand. The
  // setting is written in response to that message.
  Click(3021, true);
  wrapper->OnMessage(WM_COMMAND, Command(3021, BN_CLICKED), 0);
  EXPECT_EQ(Value(attrid::kTrueTypeAsBitmaps), 1);
  Click(3021, false);
  wrapper->OnMessage(WM_COMMAND, Command(3021, BN_CLICKED), 0);
  EXPECT_EQ(Value(attrid::kTrueTypeAsBitmaps), 0);
  // The rules' state hides or disables the TrueType box.
  context->GetUIStateView().SetValue(attrid::kUIPrintTrueTypeState, uistate::kDisabled);
  wrapper->Refresh(false);
  EXPECT_FALSE(dialog.At(3021).enabled);
  context->GetUIStateView().SetValue(attrid::kUIPrintTrueTypeState, uistate::kHidden);
  wrapper->Refresh(false);
  EXPECT_FALSE(dialog.At(3021).visible);
}

TEST_F(QualityDetailsTest, TheSliderShowsTheStoredLevelAndOnlyAMoveWritesIt) {
  auto wrapper = Make<GDryTimeWrapper, GDryTimeFeature>(
      kDryTimeControls, {{14607, TRACKBAR_CLASSW}, {14601, u"Button"}, {14608, u"Static"}, {14609, u"Static"}});
  // SetUp stored 0, which lies outside the slider's range of 1 to 10, so the position falls back
  // to 4.
  EXPECT_EQ(View(14607).position, 4) << "no stored level";
  EXPECT_EQ(View(14607).minimum, 1);
  EXPECT_EQ(View(14607).maximum, 10);
  Set(attrid::kDryTime, 7);
  wrapper->Refresh(true);
  EXPECT_EQ(View(14607).position, 7);
  // Hovering writes nothing and marks nothing.
  SendMessageW(dialog.At(14607).window, TBM_SETPOS, TRUE, 2);
  EXPECT_EQ(wrapper->OnMessage(WM_SETCURSOR, 0, 0), 0);
  EXPECT_EQ(wrapper->OnMessage(WM_MOUSEMOVE, 0, 0), 0);
  EXPECT_EQ(Value(attrid::kDryTime), 7);
  // The high word of wParam is 0 here, so the 2 that is stored comes from the control's position.
  // TBM_SETPOS had moved the thumb there without sending a scroll message, which is why the
  // setting still read 7 until now.
  EXPECT_EQ(wrapper->OnMessage(WM_HSCROLL, TB_THUMBTRACK, reinterpret_cast<LPARAM>(dialog.At(14607).window)), 1);
  EXPECT_EQ(Value(attrid::kDryTime), 2);

  // Attach and Refresh run again after the access change, so that the slider is shown disabled.
  // The scroll message is then refused with 0, and the setting stays at 2 although the thumb
  // stands at 9.
  data.access = 1;  // a read-only sheet
  wrapper->Attach(dialog.Window());
  wrapper->Refresh(true);
  EXPECT_FALSE(dialog.At(14607).enabled);
  SendMessageW(dialog.At(14607).window, TBM_SETPOS, TRUE, 9);
  EXPECT_EQ(wrapper->OnMessage(WM_HSCROLL, TB_THUMBTRACK, reinterpret_cast<LPARAM>(dialog.At(14607).window)), 0);
  EXPECT_EQ(Value(attrid::kDryTime), 2);
}

class RenderingTest : public QualityDetailsTest {
 protected:
  // Hides the base class template of the same name, hence the qualified call inside.
  std::unique_ptr<GRenderingModeWrapper> Make() {
    return QualityDetailsTest::Make<GRenderingModeWrapper, GRenderingModeFeature>(
        kRenderingControls, {{9020, u"Static"}, {9021, u"Radio"}, {9022, u"Radio"}, {9023, u"Radio"},
                             {9024, u"Radio"}, {9001, u"Button"}});
  }
  int Checked() {
    for (int id : {9021, 9022, 9023, 9024})
      if (IsDlgButtonChecked(dialog.Window(), id) == BST_CHECKED) return id;
    return 0;
  }
};

TEST_F(RenderingTest, TheRadiosShowTheModeAndAnUnknownModeIsThePageAsRaster) {
  Selectable(1);
  auto wrapper = Make();
  // Modes 0 to 3 map to 9021 plus the mode, so mode 2 checks 9023. Values outside that range, 7
  // and -1, end at 9024 and still leave a radio checked.
  for (auto [mode, radio] : {std::pair{0, 9021}, std::pair{1, 9022}, std::pair{2, 9023}, std::pair{3, 9024},
                             std::pair{7, 9024}, std::pair{-1, 9024}}) {
    Set(attrid::kRenderMode, static_cast<int16_t>(mode));
    wrapper->Refresh(true);
    EXPECT_EQ(Checked(), radio) << mode;
  }
  CheckRadioButton(dialog.Window(), 9021, 9024, 9023);
  EXPECT_EQ(wrapper->OnMessage(WM_COMMAND, Command(9023, BN_CLICKED), 0), 1);
  EXPECT_EQ(Value(attrid::kRenderMode), 2);
  EXPECT_TRUE(dialog.At(9024).enabled);
  context->GetUIStateView().SetValue(attrid::kUIPageRasterState, 1);
  context->GetUIStateView().SetValue(attrid::kUIGraphicsRasterState, 1);
  wrapper->Refresh(false);
  EXPECT_FALSE(dialog.At(9024).enabled);
  EXPECT_FALSE(dialog.At(9023).enabled);
  EXPECT_TRUE(dialog.At(9022).enabled);
}

TEST_F(RenderingTest, WithoutTheChoiceEveryRadioIsDisabledAndShowsTheStoredMode) {
  Selectable(1);
  // The returned wrapper is destroyed at once, but its controls stay in the dialog for the loop
  // below.
  Make();  // the controls
  for (bool absent : {false, true}) {
    if (absent) {
      RemoveAll(env->GetPrinterSettings(), attrid::kRenderModeSelectable);
    } else {
      Selectable(0);
    }
    // The first round leaves the controls disabled. Without enabling them again, the second round
    // would pass even if its wrapper disabled nothing.
    for (int id : {9020, 9021, 9022, 9023, 9024}) EnableWindow(dialog.At(id).window, TRUE);
    Set(attrid::kRenderMode, 2);
    auto wrapper = std::make_unique<GRenderingModeWrapper>(std::make_unique<GRenderingModeFeature>(context.get()),
                                                           kRenderingControls);
    wrapper->Attach(dialog.Window());
    wrapper->Refresh(true);
    for (int id : {9020, 9021, 9022, 9023, 9024}) EXPECT_FALSE(dialog.At(id).enabled) << id << " " << absent;
    EXPECT_EQ(Checked(), 9023);
    CheckRadioButton(dialog.Window(), 9021, 9024, 9021);
    EXPECT_EQ(wrapper->OnMessage(WM_COMMAND, Command(9021, BN_CLICKED), 0), 0);
    EXPECT_EQ(Value(attrid::kRenderMode), 2);
  }
}

TEST_F(QualityDetailsTest, TheCompressionComboShowsItsChoicesAndNoSelectionIsAutomatic) {
  auto wrapper = Make<GRasterCompressionWrapper, GRasterCompressionFeature>(
      kCompressionControls, {{1002, u"Static"}, {1005, u"ComboBox"}, {9001, u"Button"}});
  EXPECT_EQ(View(1005).items, (std::vector<std::u16string>{u"Automatic", u"Best Quality", u"Maximum Compression"}));
  Set(attrid::kRasterCompression, 2);
  wrapper->Refresh(true);
  EXPECT_EQ(View(1005).selection, 2);
  // An index of -1 clears the selection. The wrapper must turn that into 0 and not store the -1;
  // the 2 stored before makes the write visible.
  SendMessageW(dialog.At(1005).window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  wrapper->OnMessage(WM_COMMAND, Command(1005, CBN_SELCHANGE), 0);
  EXPECT_EQ(Value(attrid::kRasterCompression), 0);
  SendMessageW(dialog.At(1005).window, CB_SETCURSEL, 1, 0);
  // Neither Attach nor Refresh follows this change, so the refusal depends on the access being
  // looked at when the message arrives.
  data.access = 1;
  EXPECT_EQ(wrapper->OnMessage(WM_COMMAND, Command(1005, CBN_SELCHANGE), 0), 0);
  EXPECT_EQ(Value(attrid::kRasterCompression), 0) << "a read-only sheet";
}

}  // namespace
}  // namespace drvtest
