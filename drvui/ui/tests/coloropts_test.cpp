// The Color page's grayscale option: "High Quality" always, "Black Ink Only" only for one-sided plain
// paper, both off with grayscale.
#include <gtest/gtest.h>

#include "devtestctx.h"
#include "ui/coloropts.h"

namespace drvtest {
namespace {

// Lists grayscale, High Quality, Black Ink Only and the group box, closed by a zero pair. The
// tests store settings, let the wrapper refresh the buttons from them, and compare the three
// buttons as one short string. Clicks go the other way, through the wrapper's message handler into
// the settings.
constexpr GControlEntry kGrayControls[] = {{14116, 806}, {14515, 1203}, {14514, 1204}, {14005, -1}, {0, 0}};

class GrayscaleTest : public DeviceOptionTest {
 protected:
  void SetUp() override {
    DeviceOptionTest::SetUp();
    AddButton(14116, BS_AUTOCHECKBOX);
    AddButton(14515, BS_AUTORADIOBUTTON);
    AddButton(14514, BS_AUTORADIOBUTTON);
    dialog.Add(14005, u"Button");
    // A known start, one-sided and without black ink, so that a test sets only what it varies.
    Put(attrid::kGrayMethod, 0);
    Put(attrid::kDuplex, 0);
  }
  // Attaches the wrapper and fills the buttons from the settings as they stand, so a test that
  // cares about the opening state stores its values before calling this.
  std::unique_ptr<GGrayscaleWrapper> Make() {
    auto wrapper = std::make_unique<GGrayscaleWrapper>(std::make_unique<GGrayscaleFeature>(context.get()), kGrayControls);
    wrapper->Attach(dialog.Window());
    wrapper->OnAttach();
    wrapper->Refresh(true);
    return wrapper;
  }
  // Plays the part of the button: the check state changes first, because the handler is told just
  // that a click happened, and the refresh then runs inside the same change bracket.
  void Click(GGrayscaleWrapper& wrapper, int id, bool checked) {
    CheckDlgButton(dialog.Window(), id, checked ? BST_CHECKED : BST_UNCHECKED);
    // Clears the partner radio by hand, since checking one button here does not uncheck the other.
    if (id == 14514 && checked) CheckDlgButton(dialog.Window(), 14515, BST_UNCHECKED);
    context->BeginChange(dialog.Window());
    wrapper.OnMessage(WM_COMMAND, Command(id, BN_CLICKED), 0);
    wrapper.Refresh(false);
    context->EndChange();
  }
  // "checked/enabled" of the three buttons, e.g. "1e 1e 0d".
  std::string Shown() {
    std::string shown;
    for (int id : {14116, 14515, 14514}) {
      if (!shown.empty()) shown += ' ';
      shown += View(id).checked == BST_CHECKED ? '1' : '0';
      shown += dialog.At(id).enabled ? 'e' : 'd';
    }
    return shown;
  }
};

// Black Ink Only is enabled just with grayscale on, duplex 0 and Plain paper. A stored 1 that is
// not allowed shows as High Quality: gray 1, black ink 1, duplex 1 gives "1e 1e 0d". With
// grayscale off, High Quality stays checked but greyed.
TEST_F(GrayscaleTest, TheChoicesFollowTheSidesAndThePaperTypeOverEveryCombination) {
  struct Case {
    int16_t gray, blackInk, duplex;
    const char* key;
    const char* shown;
  } cases[] = {
      {0, 0, 0, "Plain", "0e 1d 0d"},        {0, 1, 0, "Plain", "0e 1d 0d"},
      {1, 0, 0, "Plain", "1e 1e 0e"},        {1, 1, 0, "Plain", "1e 0e 1e"},
      {1, 1, 1, "Plain", "1e 1e 0d"},        {1, 1, 2, "Plain", "1e 1e 0d"},
      {1, 0, 1, "Plain", "1e 1e 0d"},        {1, 1, 0, "Letterhead", "1e 1e 0d"},
      {1, 0, 0, "GlossyPhoto1", "1e 1e 0d"}, {0, 0, 1, "Letterhead", "0e 1d 0d"},
  };
  auto wrapper = Make();
  for (const Case& c : cases) {
    Set(attrid::kPrintColorAsGray, c.gray);
    Set(attrid::kGrayMethod, c.blackInk);
    Set(attrid::kDuplex, c.duplex);
    context->GetSettingsView().SetString(attrid::kMediaType, c.key);
    wrapper->Refresh(true);
    EXPECT_EQ(Shown(), c.shown) << c.gray << c.blackInk << c.duplex << c.key;
  }
}

// Walks through on, black ink and off; black ink is chosen before switching off so that its reset
// to 0 can be seen.
TEST_F(GrayscaleTest, TurningGrayscaleOnAndOffWritesBothSettings) {
  context->GetSettingsView().SetString(attrid::kMediaType, "Plain");
  auto wrapper = Make();
  Click(*wrapper, 14116, true);
  EXPECT_EQ(Value(attrid::kPrintColorAsGray), 1);
  EXPECT_EQ(Value(attrid::kGrayMethod), 0);
  EXPECT_EQ(Shown(), "1e 1e 0e");
  Click(*wrapper, 14514, true);
  EXPECT_EQ(Value(attrid::kGrayMethod), 1);
  EXPECT_EQ(Shown(), "1e 0e 1e");
  Click(*wrapper, 14116, false);
  EXPECT_EQ(Value(attrid::kPrintColorAsGray), 0);
  EXPECT_EQ(Value(attrid::kGrayMethod), 0) << "off writes black ink off too";
  EXPECT_EQ(Shown(), "0e 1d 0d") << "High Quality checked and greyed";
}

TEST_F(GrayscaleTest, WithDuplexOnlyHighQualityIsOfferedFromTheStart) {
  context->GetSettingsView().SetString(attrid::kMediaType, "Plain");
  Set(attrid::kDuplex, 1);
  Set(attrid::kPrintColorAsGray, 1);
  Set(attrid::kGrayMethod, 1);
  auto wrapper = Make();
  EXPECT_EQ(Shown(), "1e 1e 0d");
  // The stored black ink value is still 1 at this point, although High Quality shows; handling the
  // click writes what is shown and brings the setting to 0.
  Click(*wrapper, 14116, true);
  EXPECT_EQ(Value(attrid::kGrayMethod), 0) << "the greyed choice is not taken";
}

// The locks add up: the first greys Black Ink Only, the second greys High Quality as well while it
// stays checked. Hiding the option takes the group box along.
TEST_F(GrayscaleTest, TheRulesLocksGreyTheirChoiceAndTheStateHidesTheOption) {
  context->GetSettingsView().SetString(attrid::kMediaType, "Plain");
  Set(attrid::kPrintColorAsGray, 1);
  auto wrapper = Make();
  GSettingsView state = context->GetUIStateView();
  state.SetValue(attrid::kBlackInkLock, 1);
  wrapper->Refresh(false);
  EXPECT_EQ(Shown(), "1e 1e 0d");
  state.SetValue(attrid::kHighQualityLock, 1);
  wrapper->Refresh(false);
  EXPECT_EQ(Shown(), "1e 1d 0d");
  state.SetValue(attrid::kGrayscaleState, uistate::kHidden);
  wrapper->Refresh(false);
  EXPECT_FALSE(dialog.At(14116).visible);
  EXPECT_FALSE(dialog.At(14005).visible);
}

}  // namespace
}  // namespace drvtest
